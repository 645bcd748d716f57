#include "setup_base/options/option_scan.h"

#include <cstring>
#include <string_view>

#include "core/cmdline/option_mask.h"
#include "setup_base/options/option_table.h"

namespace {

// What one argument means to the parser, as far as value positions go.
struct ArgumentShape {
  bool endOfOptions = false;  // "--"
  bool valueFollows = false;  // the next argument is this option's value
  // A short option cluster whose value starts inside this argument: its position and
  // whether the option is secret.
  std::size_t inlineValueAt = 0;
  bool inlineSecret = false;
  bool nextIsSecret = false;
};

ArgumentShape ShapeOfLong(std::string_view body) {
  ArgumentShape shape;
  if (body.empty()) {
    shape.endOfOptions = true;
    return shape;
  }
  if (body.find('=') != std::string_view::npos) return shape;
  const OptionDef* def = FindLongOption(body);
  if (def != nullptr && TakesValue(*def)) {
    shape.valueFollows = true;
    shape.nextIsSecret = def->secret;
  }
  return shape;
}

// Walks a cluster as the parser does: flags until the first option that takes a value,
// which takes the rest of the cluster (after one optional '=') or the next argument.
ArgumentShape ShapeOfCluster(std::string_view entry) {
  ArgumentShape shape;
  for (std::size_t i = 1; i < entry.size(); ++i) {
    const OptionDef* def = FindShortOption(entry[i]);
    if (def == nullptr) return shape;
    if (!TakesValue(*def)) continue;
    if (i + 1 < entry.size()) {
      shape.inlineValueAt = i + 1 + (entry[i + 1] == '=' ? 1 : 0);
      shape.inlineSecret = def->secret;
    } else {
      shape.valueFollows = true;
      shape.nextIsSecret = def->secret;
    }
    return shape;
  }
  return shape;
}

ArgumentShape ShapeOf(const char* entry) {
  const std::string_view text(entry);
  if (text.size() >= 2 && text[0] == '-' && text[1] == '-') return ShapeOfLong(text.substr(2));
  if (text.size() >= 2 && text[0] == '-') return ShapeOfCluster(text);
  return {};
}

void MaskFrom(char* entry, std::size_t from) {
  const std::size_t length = std::strlen(entry);
  for (std::size_t i = from; i < length; ++i) entry[i] = 'X';
}

// The forms the substring rule of the shared masking does not see: a secret short option
// with its value in the same argument, and one that closes a cluster.
void MaskShortForms(int count, char** entries) {
  for (int i = 1; i < count; ++i) {
    if (entries[i] == nullptr) continue;
    const ArgumentShape shape = ShapeOf(entries[i]);
    if (shape.endOfOptions) return;
    if (shape.inlineSecret && shape.inlineValueAt > 0) MaskFrom(entries[i], shape.inlineValueAt);
    if (shape.valueFollows) {
      if (shape.nextIsSecret && i + 1 < count && entries[i + 1] != nullptr) {
        MaskFrom(entries[i + 1], 0);
      }
      ++i;
    }
  }
}

}  // namespace

bool IsOptionPresent(int count, char** entries, const char* option) {
  if (entries == nullptr || option == nullptr) return false;
  for (int i = 1; i < count; ++i) {
    if (entries[i] == nullptr) continue;
    if (std::strcmp(entries[i], option) == 0) return true;
    const ArgumentShape shape = ShapeOf(entries[i]);
    if (shape.endOfOptions) return false;
    if (shape.valueFollows) ++i;
  }
  return false;
}

void MaskSecretArguments(int count, char** entries) {
  if (entries == nullptr || count <= 0) return;
  // The substring rule first ("-password" covers --password, --http-proxy-password and
  // --tms-password), then the short forms on what it left.
  for (const char* option : {"-password", "-token", "-enrollment-token"}) {
    MaskOptionValue(count, entries, option);
  }
  MaskShortForms(count, entries);
}
