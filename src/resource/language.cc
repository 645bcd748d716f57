/*
 * Keeps the process-wide language list and tells listeners when it changes. The first
 * GetLanguageState call detects the system language, normalizes it and adds a fallback code;
 * SetLanguage later replaces the whole list with one code. List, listeners and depth share one
 * recursive mutex, which stays held during listener calls, so a listener can read the list or
 * register another listener on the same thread.
 */
#include "resource/language.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/linux/system_paths.h"
#include "core/linux/unique_fd.h"

namespace {

struct Normalization {
  const char* prefix;
  const char* code;
};

// Looked at in this order; the first prefix the name begins with gives the code.
constexpr Normalization kNormalizations[] = {
    {"zh_TW", "zh_TW"}, {"zh_HK", "zh_TW"}, {"zh_MO", "zh_TW"}, {"zh_Hant", "zh_TW"},
    {"en_UK", "en_GB"}, {"es_MX", "es_MX"}, {"pt_BR", "pt_BR"}, {"en_GB", "en_GB"},
};

// The code that follows a detected code in the list, or null.
const char* Fallback(const std::string& code) {
  if (code == "zh_TW") return "zh";
  if (code == "es") return "es_ES";
  if (code == "pt_BR") return "pt";
  return nullptr;
}

// The read buffer has one byte more than this and starts zeroed, so the text from the file always
// ends in a NUL.
constexpr std::size_t kLanguageTextMax = 31;

// Up to 31 bytes of /etc/i18n after its first five ("LANG="); empty when the file
// cannot be read or gives at most one byte.
std::string ReadI18nFile() {
  const Common::UniqueFd fd(
      open(Common::GetSystemPathC(Common::SystemPath::kI18nConfig), O_RDONLY | O_CLOEXEC));
  if (!fd) return {};
  char buffer[kLanguageTextMax + 1] = {};
  ssize_t n = -1;
  // If the seek fails, n stays -1 and the file counts as giving no text, which sends
  // GetSystemLanguage on to LANG.
  if (lseek(fd.get(), 5, SEEK_SET) == 5) n = read(fd.get(), buffer, kLanguageTextMax);
  if (n <= 1) return {};
  return std::string(buffer, std::strlen(buffer));
}

std::string ReadLangVariable() {
  const char* value = std::getenv("LANG");
  if (value == nullptr) return {};
  return std::string(value, strnlen(value, kLanguageTextMax));
}

void AppendUnique(std::vector<std::string>& list, const std::string& code) {
  if (std::find(list.begin(), list.end(), code) == list.end()) list.push_back(code);
}

std::vector<std::string> DetectedLanguages() {
  std::vector<std::string> system = GetSystemLanguage();
  // LANG=C is shorter than two bytes and normalizes to an empty code, so a list can hold an entry
  // and still name no language; "en" then takes its place.
  const bool usable = std::any_of(system.begin(), system.end(),
                                  [](const std::string& code) { return !code.empty(); });
  if (!usable) system = {"en"};
  std::vector<std::string> list;
  for (const std::string& code : system) {
    AppendUnique(list, code);
    // The fallback goes right behind its code, so it is searched next: LANG=zh_HK.UTF-8 normalizes
    // to zh_TW and gives ["zh_TW", "zh"].
    if (const char* fallback = Fallback(code)) AppendUnique(list, fallback);
  }
  return list;
}

constinit std::atomic<std::uint64_t> g_generation{0};

}  // namespace

std::string NormalizeLanguageCode(const char* name) {
  if (name == nullptr) return {};
  const std::size_t length = std::strlen(name);
  if (length < 2) return {};
  for (const Normalization& row : kNormalizations) {
    const std::size_t prefix = std::strlen(row.prefix);
    // The length test keeps memcmp inside a short name. Names matching no row keep two bytes, so
    // zh_CN becomes "zh".
    if (length >= prefix && std::memcmp(name, row.prefix, prefix) == 0) return row.code;
  }
  return std::string(name, 2);
}

std::vector<std::string> GetSystemLanguage() {
  std::string text = ReadI18nFile();
  if (text.empty()) text = ReadLangVariable();
  if (text.empty()) return {};
  return {NormalizeLanguageCode(text.c_str())};
}

LanguageState& GetLanguageState() {
  static LanguageState state{DetectedLanguages()};
  return state;
}

std::vector<std::string> CopyLanguageList() {
  LanguageState& state = GetLanguageState();
  Common::LockGuard<Common::Mutex> lock(state.mutex);
  return state.languages;
}

bool SetLanguage(const char* name) {
  const std::string code = NormalizeLanguageCode(name);
  if (code.empty()) return false;
  LanguageState& state = GetLanguageState();
  Common::LockGuard<Common::Mutex> lock(state.mutex);
  // Only a list of exactly this code counts as unchanged. After detection gave ["zh_TW", "zh"],
  // SetLanguage("zh_TW") still drops the fallback and notifies.
  if (state.languages.size() == 1 && state.languages.front() == code) return true;
  // Replaced before the notification, so that listeners calling CopyLanguageList get the new code.
  state.languages.assign(1, code);
  // The listeners registered when the notification began, even if one of them
  // registers or removes another.
  const std::vector<LanguageListener> listeners = state.listeners;
  for (LanguageListener listener : listeners) listener();
  return true;
}

void AddLanguageListener(LanguageListener listener) {
  LanguageState& state = GetLanguageState();
  Common::LockGuard<Common::Mutex> lock(state.mutex);
  auto& list = state.listeners;
  if (std::find(list.begin(), list.end(), listener) != list.end()) return;
  // If A, in its first call, registers B, the list is [A] and depth is 1, so B goes one place
  // before the end: [B, A]. Later changes then reach B before A, which may depend on it. The
  // minimum matters when a listener removed itself during its first call, leaving depth larger
  // than the list.
  const std::size_t behind = std::min(state.depth, list.size());
  list.insert(list.end() - static_cast<std::ptrdiff_t>(behind), listener);
  // The destructor lowers depth even when the listener throws; a count left too high would
  // misplace later registrations.
  struct DepthHold {
    std::size_t& depth;
    explicit DepthHold(std::size_t& d) : depth(d) { ++depth; }
    ~DepthHold() { --depth; }
  } hold(state.depth);
  listener();
}

void RemoveLanguageListener(LanguageListener listener) {
  LanguageState& state = GetLanguageState();
  Common::LockGuard<Common::Mutex> lock(state.mutex);
  auto& list = state.listeners;
  list.erase(std::remove(list.begin(), list.end(), listener), list.end());
}

// Read without the mutex; acquire pairs with the increment below, so a reader seeing the new
// number also sees what was written before it.
std::uint64_t LanguageGeneration() { return g_generation.load(std::memory_order_acquire); }

void GenerationListener() { g_generation.fetch_add(1, std::memory_order_acq_rel); }
