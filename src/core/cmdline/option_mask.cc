#include "core/cmdline/option_mask.h"

#include <cstring>
#include <utility>

namespace {

constexpr const char* kSecretOptions[] = {"-password", "-token", "-enrollment-token"};

// One entry seen as a window of characters that can be overwritten in place.
template <typename Char>
struct Entry {
  Char* data;
  std::size_t size;

  std::size_t Find(std::string_view option) const {
    if (option.size() > size) return std::string_view::npos;
    for (std::size_t i = 0; i + option.size() <= size; ++i) {
      bool same = true;
      for (std::size_t k = 0; k < option.size() && same; ++k) {
        same = data[i + k] == static_cast<Char>(static_cast<unsigned char>(option[k]));
      }
      if (same) return i;
    }
    return std::string_view::npos;
  }
  bool Equals(std::string_view text) const { return size == text.size() && Find(text) == 0; }
  void MaskFrom(std::size_t from) {
    for (std::size_t i = from; i < size; ++i) data[i] = static_cast<Char>('X');
  }
};

template <typename Char>
void MaskEntries(std::vector<Entry<Char>>& entries, std::string_view option) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Entry<Char>& entry = entries[i];
    const bool has_next = i + 1 < entries.size();
    const std::size_t at = entry.Find(option);
    if (at == std::string_view::npos) {
      if (entry.Equals("-w") && has_next) entries[i + 1].MaskFrom(0);
      continue;
    }
    const std::size_t after = at + option.size();
    if (after < entry.size && entry.data[after] == static_cast<Char>('=')) {
      entry.MaskFrom(after + 1);
    } else if (after == entry.size && has_next) {
      entries[i + 1].MaskFrom(0);
    }
  }
}

template <typename Char>
bool EndsAuthority(Char c) {
  return c == '/' || c == '?' || c == '#' || c == ' ' || c == '\t' || c == '\n' || c == '"' ||
         c == '\'';
}

// "scheme://user:password@host": the password of every URL in the entry (up to the last
// '@' of the authority, which may not hold an unencoded one otherwise).
template <typename Char>
void MaskUrlPasswords(Entry<Char>& entry) {
  for (std::size_t i = 0; i + 2 < entry.size; ++i) {
    if (entry.data[i] != ':' || entry.data[i + 1] != '/' || entry.data[i + 2] != '/') continue;
    const std::size_t start = i + 3;
    std::size_t end = start;
    std::size_t at = std::string_view::npos;
    for (; end < entry.size && !EndsAuthority(entry.data[end]); ++end) {
      if (entry.data[end] == '@') at = end;
    }
    if (at != std::string_view::npos) {
      std::size_t colon = start;
      while (colon < at && entry.data[colon] != ':') ++colon;
      for (std::size_t k = colon + 1; k < at; ++k) entry.data[k] = static_cast<Char>('X');
    }
    i = end;
  }
}

template <typename Char>
void MaskAllSecrets(std::vector<Entry<Char>>& entries) {
  for (const char* option : kSecretOptions) MaskEntries(entries, option);
  for (Entry<Char>& entry : entries) MaskUrlPasswords(entry);
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }

// Words of a command line: runs of non-blanks, where quoted stretches and backslash
// escapes keep blanks inside the word. Malformed quoting ends the word at the text's end.
std::vector<Entry<char16_t>> SplitWords(Common::String& line) {
  std::vector<Entry<char16_t>> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    const std::size_t start = i;
    char16_t quote = 0;
    for (; i < line.size() && (quote != 0 || !IsBlank(line[i])); ++i) {
      const char16_t c = line[i];
      if (c == u'\\' && quote != u'\'' && i + 1 < line.size()) {
        ++i;
      } else if (quote == 0 && (c == u'"' || c == u'\'')) {
        quote = c;
      } else if (c == quote) {
        quote = 0;
      }
    }
    words.push_back({line.data() + start, i - start});
  }
  return words;
}

bool HasBlank(const Common::String& text) {
  for (const char16_t c : text) {
    if (IsBlank(c)) return true;
  }
  return false;
}

}  // namespace

void MaskOptionValue(int count, char** entries, const char* option) {
  if (entries == nullptr || option == nullptr || count <= 0) return;
  std::vector<Entry<char>> list;
  for (int i = 0; i < count; ++i) {
    char* entry = entries[i];
    list.push_back({entry, entry != nullptr ? std::strlen(entry) : 0});
  }
  MaskEntries(list, option);
}

void MaskUrlPasswords(int count, char** entries) {
  if (entries == nullptr) return;
  for (int i = 0; i < count; ++i) {
    if (entries[i] == nullptr) continue;
    Entry<char> entry{entries[i], std::strlen(entries[i])};
    MaskUrlPasswords(entry);
  }
}

void MaskSecretOptionValues(int count, char** entries) {
  for (const char* option : kSecretOptions) MaskOptionValue(count, entries, option);
  MaskUrlPasswords(count, entries);
}

void MaskSecretsInCommandLine(Common::String& line) {
  std::vector<Entry<char16_t>> words = SplitWords(line);
  MaskAllSecrets(words);
}

void MaskSecretOptionValues(std::vector<Common::String>& entries) {
  for (Common::String& entry : entries) {
    if (HasBlank(entry)) MaskSecretsInCommandLine(entry);
  }
  std::vector<Entry<char16_t>> list;
  for (Common::String& entry : entries) list.push_back({entry.data(), entry.size()});
  MaskAllSecrets(list);
}
