/*
 * Splits an address in one pass of separator searches, without checking it, and joins further
 * parameters to the query.
 */
#include "agentcore/uri/simple_uri.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace Http {

SimpleUri SimpleUri::ParseAddress(const std::string& address) {
  const std::size_t n = address.size();
  const std::size_t q = std::min(address.find('?'), n);
  std::size_t c = address.find(':');
  if (c > q) c = q;
  std::string scheme;
  std::size_t s = 0;
  if (c < q && n - c > 3 && address.compare(c, 3, "://") == 0) {
    scheme = address.substr(0, c);
    s = c + 3;
  }
  std::size_t p = address.find('/', s);
  if (p > q) p = q;
  Authority authority;
  std::size_t k = address.find(':', s);
  if (k > p) k = p;
  authority.host = address.substr(s, k - s);
  if (k < p)
    authority.port =
        static_cast<std::uint32_t>(std::atoi(address.substr(k + 1, p - k - 1).c_str()));
  PathRecord path;
  if (p < q) path.path = address.substr(p, q - p);
  std::string query;
  if (q < n) query = address.substr(q + 1);
  return SimpleUri(std::move(scheme), std::move(authority), std::move(path), std::move(query));
}

void SimpleUri::AddQueryParameter(const std::string& parameter) {
  if (!query_.empty()) query_ += '&';
  query_ += parameter;
}

}  // namespace Http
