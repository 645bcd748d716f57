#include "run/options/option_scan.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/cmdline/option_mask.h"
#include "run/options/option_table.h"

namespace {

// The secret option texts, matched anywhere in an argument.
constexpr const char* kSecretOptionTexts[] = {"-password", "-token", "-enrollment-token"};

// What one argument means to the parser, as far as value positions go.
struct ArgumentShape {
  bool endOfOptions = false;  // "--"
  bool valueFollows = false;  // the next argument is this option's value
  // A short option cluster whose value starts inside this argument: its position and
  // whether the option is secret.
  std::size_t inlineValueAt = 0;
  bool inlineSecret = false;
  bool nextIsSecret = false;
  // A secret option whose value in this argument is empty ("--password=", "-w="): the user
  // may have meant the next argument.
  bool emptyInlineSecret = false;
  // A mistyped secret option the parser refuses or reads as something else: where a value
  // the user meant starts inside this argument (0: none), and whether the next argument may
  // be one ("--passwordS3cret", "-xwS3cret", "-pw S3cret").
  std::size_t mistypedValueAt = 0;
  bool mistypedNext = false;
};

// The length of the secret option's name that an unknown long option starts with, or 0.
std::size_t SecretNamePrefix(std::string_view body) {
  for (const OptionDef& def : OptionTable()) {
    if (!def.secret || def.longName == nullptr) continue;
    const std::string_view name(def.longName);
    if (body.size() > name.size() && body.substr(0, name.size()) == name) return name.size();
  }
  return 0;
}

bool IsSecretLetter(char letter) {
  const OptionDef* def = FindShortOption(letter);
  return def != nullptr && def->secret;
}

// A cluster the parser stops in at the unknown letter `at`: a secret letter after it
// starts what the user most likely meant as its value.
void ShapeOfUnknownCluster(std::string_view entry, std::size_t at, ArgumentShape& shape) {
  for (std::size_t k = at + 1; k < entry.size(); ++k) {
    if (!IsSecretLetter(entry[k])) continue;
    if (k + 1 < entry.size()) {
      shape.mistypedValueAt = k + 1;
    } else {
      shape.mistypedNext = true;
    }
    return;
  }
}

ArgumentShape ShapeOfLong(std::string_view body) {
  ArgumentShape shape;
  if (body.empty()) {
    shape.endOfOptions = true;
    return shape;
  }
  const std::size_t equals = body.find('=');
  const OptionDef* known = FindLongOption(body.substr(0, equals));
  if (known == nullptr) {
    if (const std::size_t name = SecretNamePrefix(body)) {
      // "--password secret" on one options-file line keeps its blank.
      const bool blank = body[name] == ' ' || body[name] == '\t';
      shape.mistypedValueAt = 2 + name + (blank ? 1 : 0);
      shape.mistypedNext = equals == std::string_view::npos;
    }
    return shape;
  }
  if (equals != std::string_view::npos) {
    const OptionDef* def = known;
    shape.emptyInlineSecret = def != nullptr && def->secret && equals + 1 == body.size();
    return shape;
  }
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
    if (def == nullptr) {
      ShapeOfUnknownCluster(entry, i, shape);
      return shape;
    }
    if (!TakesValue(*def)) continue;
    if (i + 1 < entry.size()) {
      shape.inlineValueAt = i + 1 + (entry[i + 1] == '=' ? 1 : 0);
      shape.inlineSecret = def->secret;
      shape.emptyInlineSecret = def->secret && shape.inlineValueAt == entry.size();
      // "-pw": another option took the secret letter as its value.
      shape.mistypedNext =
          !def->secret && shape.inlineValueAt + 1 == entry.size() && IsSecretLetter(entry.back());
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

bool LooksLikeOption(const char* entry) { return entry != nullptr && entry[0] == '-'; }

// The parser took an empty value, or "--", for a secret option: the argument after it is
// most likely the value the user meant ("--password= S", "--password -- S").
void MaskIntendedValues(int count, char** entries) {
  for (int i = 1; i < count; ++i) {
    if (entries[i] == nullptr) continue;
    const ArgumentShape shape = ShapeOf(entries[i]);
    if (shape.endOfOptions) return;
    if (shape.emptyInlineSecret && i + 1 < count && !LooksLikeOption(entries[i + 1])) {
      MaskFrom(entries[i + 1], 0);
    }
    if (!shape.valueFollows) continue;
    ++i;
    if (!shape.nextIsSecret || i >= count || entries[i] == nullptr) continue;
    const std::string_view value(entries[i]);
    if ((value.empty() || value == "--") && i + 1 < count && !LooksLikeOption(entries[i + 1])) {
      MaskFrom(entries[i + 1], 0);
    }
  }
}

// The mistyped forms of a secret option: the rest of the argument after the secret name
// or letter, and a stray argument after it.
void MaskMistypedSecrets(int count, char** entries) {
  for (int i = 1; i < count; ++i) {
    if (entries[i] == nullptr) continue;
    const ArgumentShape shape = ShapeOf(entries[i]);
    if (shape.endOfOptions) return;
    if (shape.mistypedValueAt > 0) MaskFrom(entries[i], shape.mistypedValueAt);
    if (shape.mistypedNext && i + 1 < count && !LooksLikeOption(entries[i + 1])) {
      MaskFrom(entries[i + 1], 0);
      ++i;
    }
    if (shape.valueFollows) ++i;
  }
}

// An argument that holds a secret option text followed by other characters and then a
// '=' or a blank ("--password secret" on one options-file line, a mistyped
// "--passwordX=secret"): everything after that '=' or blank.
void MaskValuesInsideArguments(int count, char** entries) {
  for (int i = 1; i < count; ++i) {
    if (entries[i] == nullptr) continue;
    const std::string_view entry(entries[i]);
    std::size_t found = std::string_view::npos;
    for (const char* option : kSecretOptionTexts) found = std::min(found, entry.find(option));
    if (found == std::string_view::npos) continue;
    const std::size_t value = entry.find_first_of("= \t", found);
    if (value != std::string_view::npos) MaskFrom(entries[i], value + 1);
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
  // The values meant after an empty one first, while those still read as given; then the
  // mistyped forms, the substring rule ("-password" covers --password, --http-proxy-password and
  // --tms-password), the forms it does not see, and the passwords of URLs.
  MaskIntendedValues(count, entries);
  MaskMistypedSecrets(count, entries);
  for (const char* option : kSecretOptionTexts) MaskOptionValue(count, entries, option);
  MaskValuesInsideArguments(count, entries);
  MaskShortForms(count, entries);
  MaskUrlPasswords(count, entries);
}

bool EndsAwaitingSecretValue(int count, char** entries) {
  if (entries == nullptr) return false;
  bool awaiting = false;
  for (int i = 1; i < count; ++i) {
    if (entries[i] == nullptr) continue;
    const ArgumentShape shape = ShapeOf(entries[i]);
    if (shape.endOfOptions) return false;
    awaiting =
        (shape.valueFollows && shape.nextIsSecret) || shape.mistypedNext || shape.emptyInlineSecret;
    if (shape.valueFollows && i + 1 < count) {
      ++i;
      awaiting = false;
    }
  }
  return awaiting;
}

bool NamesOptionsFile(int count, char** entries) {
  constexpr std::string_view kOption = "--options-file";
  for (int i = 1; i < count && entries != nullptr; ++i) {
    if (entries[i] == nullptr) continue;
    const std::string_view entry(entries[i]);
    if (entry == "--") return false;
    if (entry.substr(0, kOption.size()) == kOption &&
        (entry.size() == kOption.size() || entry[kOption.size()] == '=')) {
      return true;
    }
    const ArgumentShape shape = ShapeOf(entries[i]);
    if (shape.valueFollows) ++i;
  }
  return false;
}

std::string ArgumentForMessage(int count, char** entries, const char* argument) {
  if (argument == nullptr) return std::string();
  std::vector<std::string> copy;
  for (int i = 0; i < count && entries != nullptr; ++i) {
    copy.emplace_back(entries[i] != nullptr ? entries[i] : "");
  }
  std::vector<char*> pointers;
  for (std::string& text : copy) pointers.push_back(text.data());
  MaskSecretArguments(static_cast<int>(pointers.size()), pointers.data());
  // The parser hands out copies: the argument is found by its text, and the most masked
  // of the places it stands at is shown.
  std::string shown = argument;
  for (std::size_t i = 1; i < copy.size(); ++i) {
    if (std::strcmp(entries[i] != nullptr ? entries[i] : "", argument) == 0 &&
        std::strcmp(pointers[i], argument) != 0) {
      shown = pointers[i];
      break;
    }
  }
  // Alone, it is masked by the rules that need no neighbours.
  std::string alone = shown;
  char* single[] = {const_cast<char*>(""), alone.data()};
  MaskSecretArguments(2, single);
  return alone;
}
