/*
 * Replaces secrets in plain texts and in whole error chains. The chain version works from the
 * innermost reason outwards: it masks the reason first, then tests the record's own message and
 * text parameters, and rebuilds the record only when one of the two changed. Narrow texts are
 * masked as UTF-8, wide ones with the secrets and the mask converted first. The helpers share a
 * Masking that only refers to the caller's secrets and mask, so both must outlive it.
 */
#include "registration/web/secret_mask.h"

#include <algorithm>

#include "core/text/string_helpers.h"
#include "core/text/utf.h"

namespace Registration {
namespace {

template <typename Text>
Text ReplaceAll(Text text, const Text& secret, const Text& mask) {
  // An empty secret would be found at every position, and the loop below would insert masks
  // without end.
  if (secret.empty()) return text;
  for (std::size_t at = text.find(secret); at != Text::npos; at = text.find(secret, at)) {
    text.replace(at, secret.size(), mask);
    // The search goes on behind the inserted mask, so a mask that contains the secret is not
    // replaced again. With "ab" and "***", "xabab" becomes "x***ab", the search resumes at 4, and
    // the result is "x******".
    at += mask.size();
  }
  return text;
}

// The secrets and their mask, as the texts of the records hold them.
struct Masking {
  const std::vector<std::string>& secrets;
  const std::string& mask;
};

Common::String MaskWide(Common::String text, const Masking& masking) {
  const Common::String mask = WideFromUtf8(masking.mask);
  for (const std::string& secret : masking.secrets)
    text = ReplaceAll(text, WideFromUtf8(secret), mask);
  return text;
}

// The parameter names of a record, "$module" left out (every record answers it anyway).
std::vector<std::string> ParamNames(const Common::Error& record) {
  std::vector<std::string> names;
  std::string list = record.Names();
  std::size_t start = 0;
  while (start <= list.size()) {
    // The last name has no comma after it, so the end of the list stands in. For "a,b" the commas
    // are taken at 1 and 3; start then becomes 4, past the size, and the loop ends.
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string name = list.substr(start, comma - start);
    if (!name.empty() && name != "$module") names.push_back(name);
    start = comma + 1;
  }
  return names;
}

// One parameter of the head record with its secrets masked. The names live in `names`,
// which outlives the rebuilt record's construction.
Common::ErrorParam MaskedParam(const Common::Error& record, const std::string& name,
                               const Masking& masking) {
  // The lookups decide the kind: a narrow text first, then a wide one, and what is neither is
  // copied as a number, unmasked.
  if (const char* narrow = record.FindNarrow(name.c_str())) {
    return Common::ErrorParam::Narrow(name.c_str(),
                                      MaskSecrets(narrow, masking.secrets, masking.mask));
  }
  if (const char16_t* wide = record.FindWide(name.c_str())) {
    return Common::ErrorParam::Wide(name.c_str(), MaskWide(wide, masking));
  }
  return Common::ErrorParam::Number(name.c_str(), record.FindNumber(name.c_str()));
}

// Masks on trial and compares with the original, so the test and the rebuild follow the same
// rules. Numbers are not compared.
bool HoldsSecret(const Common::Error& record, const Masking& masking) {
  if (MaskWide(record.Message(), masking) != record.Message()) return true;
  for (const std::string& name : ParamNames(record)) {
    const Common::ErrorParam param = MaskedParam(record, name, masking);
    if (const char* narrow = record.FindNarrow(name.c_str()); narrow && param.narrow != narrow) {
      return true;
    }
    if (const char16_t* wide = record.FindWide(name.c_str()); wide && param.wide != wide) {
      return true;
    }
  }
  return false;
}

// The head record alone, rebuilt with its secrets masked.
Common::Error RebuildHead(const Common::Error& record, const Masking& masking) {
  const std::vector<std::string> names = ParamNames(record);
  std::vector<Common::ErrorParam> params;
  for (const std::string& name : names) params.push_back(MaskedParam(record, name, masking));
  const Common::ErrorSite site{record.SiteId(), record.File(), record.Function(), record.Line()};
  const Common::String message = MaskWide(record.Message(), masking);
  return Common::Error(record.Code(), message.c_str(), params, site);
}

}  // namespace

std::string MaskSecrets(std::string text, const std::vector<std::string>& secrets,
                        const std::string& mask) {
  // Each secret is replaced in the result of the previous ones, so the order of the list matters
  // when one secret contains another.
  for (const std::string& secret : secrets) text = ReplaceAll(text, secret, mask);
  return text;
}

Common::Error MaskSecrets(const Common::Error& error, const std::vector<std::string>& secrets,
                          const std::string& mask) {
  // A record that is no failure marks the end of the chain and stops the recursion.
  if (!error.Failed()) return error;
  const Common::Error reason = MaskSecrets(error.Reason(), secrets, mask);
  const bool reasonChanged = reason.Head() != error.Reason().Head();
  const Masking masking{secrets, mask};
  // A changed reason forces a rebuild even when this record holds no secret, since it would
  // otherwise still lead to the unmasked reason.
  if (!reasonChanged && !HoldsSecret(error, masking)) return error;
  Common::Error head = RebuildHead(error, masking);
  head.SetReason(reason);
  return head;
}

}  // namespace Registration
