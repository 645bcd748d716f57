/*
 * Prepares answers of the service for quoting without the secrets in them. QuoteAnswer parses the
 * body and lets Mask replace members by name; a body that is not JSON is quoted whole or reduced
 * to its size. AnswerCarriesCredentials judges by the request's target and yields the kind of flag
 * that QuoteAnswer takes.
 */
#include "agentcore/util/masked_body.h"

#include <picojson.h>

#include <cctype>
#include <string_view>

#include "agentcore/util/json_fields.h"

namespace Osk {
namespace {

// Compared with folded text, so a word here must be lower case and hold no "_" or "-".
constexpr std::string_view kSecretWords[] = {"token", "secret", "password", "privatekey"};
constexpr std::string_view kCredentialPaths[] = {"/idp/clients", "/idp/token"};

// Whether the text in lower case without '_' and '-' holds a secret word: "client_secret",
// "clientSecret" and "Client-Secret" all hold "secret".
bool HoldsSecretWord(const std::string& text) {
  std::string folded;
  for (const char c : text) {
    if (c != '_' && c != '-')
      folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (const std::string_view word : kSecretWords) {
    if (folded.find(word) != std::string::npos) return true;
  }
  return false;
}

// Masks the secret members below `value`; true when there was one.
bool Mask(picojson::value& value) {
  bool masked = false;
  if (value.is<picojson::array>()) {
    // Mask stands left of the "||" so that it still runs on the items after the first hit.
    for (picojson::value& item : value.get<picojson::array>()) masked = Mask(item) || masked;
    return masked;
  }
  if (!value.is<picojson::object>()) return false;
  for (auto& [name, member] : value.get<picojson::object>()) {
    if (HoldsSecretWord(name)) {
      // Replaces the whole member, be it text, number, object or array, so nothing below it needs
      // a visit.
      member = picojson::value(std::string("***"));
      masked = true;
    } else {
      masked = Mask(member) || masked;
    }
  }
  return masked;
}

std::string_view PathOf(std::string_view target) {
  const std::size_t blank = target.find(' ');
  if (blank != std::string_view::npos) target.remove_prefix(blank + 1);
  const std::size_t scheme = target.find("://");
  if (scheme != std::string_view::npos) {
    target.remove_prefix(scheme + 3);
    const std::size_t slash = target.find('/');
    target.remove_prefix(slash == std::string_view::npos ? target.size() : slash);
  }
  return target.substr(0, target.find_first_of("?#"));
}

}  // namespace

std::string QuoteAnswer(const std::string& body, bool carriesCredentials) {
  picojson::value value;
  if (!ReadJson(value, body).empty()) {
    // A text that cannot be read cannot be masked member by member.
    if (!carriesCredentials && !HoldsSecretWord(body)) return body;
    return "(" + std::to_string(body.size()) + (body.size() == 1 ? " byte" : " bytes") +
           ", not JSON)";
  }
  // With nothing masked, the body goes back as received, keeping its own spacing and member order.
  if (!Mask(value)) return body;
  return value.serialize(false);
}

bool AnswerCarriesCredentials(const std::string& target) {
  const std::string_view path = PathOf(target);
  for (const std::string_view known : kCredentialPaths) {
    if (path.size() >= known.size() && path.substr(path.size() - known.size()) == known) {
      return true;
    }
  }
  return false;
}

// picojson puts the unread input after " near: "; without that mark, find gives npos and the whole
// text stays.
std::string ParseErrorWithoutInput(const std::string& error) {
  return error.substr(0, error.find(" near: "));
}

}  // namespace Osk
