/*
 * Turns UTF-16 messages into bytes for the terminal and fits them to its width. One converter
 * serves the texts, chosen by whether it can convert a sample message, with English and then UTF-8
 * as fallbacks. LocalText converts a text once, keeps the bytes in a cache and, when asked to fit
 * a text that is too wide, has Shorten make a dotted copy. Converter and cache share one lock, and
 * a converter is made on demand when texts are needed before InitTextConverter has run.
 */
#include "run/display/local_text.h"

#include <cstring>
#include <cwchar>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/processor/converter.h"
#include "core/threads/mutex.h"
#include "resource/language.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"

namespace {

// The converter lock: every use of the default converter and of the cache holds it.
constinit Common::Mutex g_converter_mutex;
std::unique_ptr<Processor::Converter> g_converter;
// The language list the converter was chosen for.
std::vector<std::string> g_chosen_for;

// Both maps are keyed by the address of the source text, not by its content, so a text given to
// LocalText must stay in place and unchanged. Entries are not removed, and neither the maps nor
// the deque move their elements when they grow, so the pointers handed out stay good after the
// lock is released.
struct DisplayCache {
  std::unordered_map<const char16_t*, std::string> converted;
  std::unordered_map<const char16_t*, std::uint32_t> lengths;
  // Shortened texts: made anew per call, kept so that the pointers handed out stay valid.
  std::deque<std::string> fitted;
};

bool EnsureTextConverter();

// Made on first use and not deleted. Making it takes the converter lock through
// EnsureTextConverter, so LocalText calls it before it locks.
DisplayCache& Cache() {
  static DisplayCache* cache = [] {
    EnsureTextConverter();
    return new DisplayCache;
  }();
  return *cache;
}

std::size_t UnitLength(const char16_t* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// Converts with the default converter; empty when nothing came out.
std::string Convert(const char16_t* units, std::size_t count) {
  // LocalText calls this with the lock already held, so the mutex must let its owner lock it
  // again.
  Common::LockGuard<Common::Mutex> lock(g_converter_mutex);
  if (!g_converter) return {};
  const std::uint32_t capacity = g_converter->MaxByteCount(count) + 1;
  std::string bytes(capacity, '\0');
  const std::uint32_t written = g_converter->FromUnicode(bytes.data(), capacity, units, count);
  // A count that reaches the capacity is treated as a failure and gives an empty string, the same
  // result as having no converter.
  bytes.resize(written < capacity ? written : 0);
  return bytes;
}

std::unique_ptr<Processor::Converter> MakeTestedConverter() {
  std::unique_ptr<Processor::Converter> converter(Processor::Converter::Create(0));
  if (!converter) return nullptr;
  converter->SetErrorMode(2);
  // ChooseTextConverter takes null as the sign to try its next choice.
  if (!TextConverterCanShowSample(*converter)) return nullptr;
  return converter;
}

// The columns a text of the width mode may take on a screen of `columns`.
int FitLimit(int widthMode, int columns) {
  // On 80 columns kFitScreenLess6 gives 74; a mode that is neither constant is itself the number
  // of columns.
  if (widthMode == kFitScreen) return columns;
  if (widthMode == kFitScreenLess6) return columns - 6;
  return widthMode;
}

// With a limit of 5, "abcdefgh" has 5 fitting characters, is cut to "abcde" and becomes "ab...":
// the dots replace the last three characters instead of being added. The cut is made in the UTF-16
// text, which is then converted again, and not in the converted bytes.
const char* Shorten(const char16_t* text, const std::string& converted, int limit) {
  const int fitting = CountFittingChars(converted.c_str(), limit);
  std::u16string copy(text);
  if (fitting >= 0 && static_cast<std::size_t>(fitting) < copy.size()) copy.resize(fitting);
  for (std::size_t i = 0; i < 3 && i < copy.size(); ++i) copy[copy.size() - 1 - i] = u'.';
  std::string bytes = Convert(copy.data(), copy.size());
  Common::LockGuard<Common::Mutex> lock(g_converter_mutex);
  return Cache().fitted.emplace_back(std::move(bytes)).c_str();
}

}  // namespace

bool TextConverterCanShowSample(Processor::Converter& converter) {
  const char16_t* sample = GetMessageStringW(MSG_ALPHABET_SAMPLE);
  // Without a sample there is nothing to test with, and the converter counts as unfit.
  if (sample == nullptr || *sample == 0) return false;
  const std::size_t count = UnitLength(sample);
  const std::uint32_t needed = converter.MaxByteCount(count);
  std::string buffer(needed + 1, '\0');
  return converter.FromUnicode(buffer.data(), needed + 1, sample, count) > 0;
}

namespace {

// Chooses the default converter for the current language, under the converter lock.
bool ChooseTextConverter() {
  g_converter.reset();
  bool ok = true;
  if (auto converter = MakeTestedConverter()) {
    TraceLog::Info("Default text converter created OK.");
    g_converter = std::move(converter);
  } else {
    TraceLog::Info("Default text converter error. Switching to English.");
    // The language is switched before the second test, so that the test runs under English and not
    // under the language that failed.
    SetLanguage("en");
    if (auto english = MakeTestedConverter()) {
      TraceLog::Info("English texts are forced. Converter created OK.");
      g_converter = std::move(english);
    } else {
      g_converter.reset(Processor::Converter::Create(1));
      if (g_converter) g_converter->SetErrorMode(2);
      TraceLog::Info("Use UTF8 text converter.");
      ok = false;
    }
  }
  // Taken after a possible switch to English, so InitTextConverter compares against the language
  // in force and keeps the converter while that stays the same.
  g_chosen_for = CopyLanguageList();
  return ok;
}

// What display texts need before the run has chosen: a converter, made for the language
// of that moment.
bool EnsureTextConverter() {
  Common::LockGuard<Common::Mutex> lock(g_converter_mutex);
  return g_converter ? true : ChooseTextConverter();
}

}  // namespace

bool InitTextConverter() {
  Common::LockGuard<Common::Mutex> lock(g_converter_mutex);
  // Texts shown before the run's own step (the option descriptions) made a converter for
  // the language of that moment; a language forced since then is tested anew, so that one
  // the terminal cannot show still falls back to English.
  if (g_converter && g_chosen_for == CopyLanguageList()) return true;
  return ChooseTextConverter();
}

const char* LocalText(const char16_t* text, int widthMode) {
  DisplayCache& cache = Cache();
  if (text == nullptr || *text == 0) return "";
  const std::string* converted = nullptr;
  {
    Common::LockGuard<Common::Mutex> lock(g_converter_mutex);
    auto found = cache.converted.find(text);
    if (found == cache.converted.end()) {
      std::u16string copy(text);
      for (char16_t& unit : copy) {
        // One unit replaces one, so the length stored below is also that of the source text.
        if (unit == u'\u00A0') unit = u' ';
      }
      std::string bytes = Convert(copy.data(), copy.size());
      // A failure is not cached, so the next call for this text tries again.
      if (bytes.empty()) {
        TraceLog::Info("String  conversion failed");
        return "";
      }
      found = cache.converted.emplace(text, std::move(bytes)).first;
      cache.lengths[text] = static_cast<std::uint32_t>(copy.size());
    }
    converted = &found->second;
  }
  if (widthMode == kNoFitting) return converted->c_str();
  const int columns = Setup::CurrentOperator().TextColumns();
  // Zero columns means there is no width to fit to, and the text goes out whole.
  if (columns == 0) return converted->c_str();
  const int limit = FitLimit(widthMode, columns);
  if (TextDisplayWidthOrZero(converted->c_str(), converted->size()) <= limit) {
    return converted->c_str();
  }
  return Shorten(text, *converted, limit);
}

// The result counts UTF-16 units, not screen columns. The call to LocalText puts the length in the
// cache; a text that could not be converted has none there and gives 0.
std::size_t LocalTextWidth(const char16_t* text) {
  if (text == nullptr || *text == 0) return 0;
  LocalText(text, kNoFitting);
  Common::LockGuard<Common::Mutex> lock(g_converter_mutex);
  const auto found = Cache().lengths.find(text);
  return found != Cache().lengths.end() ? found->second : 0;
}

std::unique_ptr<char[]> ToLocalMultibyte(const Processor::String& text) {
  EnsureTextConverter();
  Common::LockGuard<Common::Mutex> lock(g_converter_mutex);
  // Without a converter the single byte is the terminator, so the caller gets an empty string and
  // not null. The caller owns the array; nothing is cached here.
  const std::uint32_t capacity =
      g_converter ? g_converter->MaxByteCount(static_cast<std::uint64_t>(text.length())) + 1 : 1;
  std::unique_ptr<char[]> bytes(new char[capacity]());
  if (g_converter) {
    const std::uint32_t written = g_converter->FromUnicode(
        bytes.get(), capacity, reinterpret_cast<const char16_t*>(text.getBuffer()),
        static_cast<std::uint64_t>(text.length()));
    bytes[written < capacity ? written : 0] = '\0';
  }
  return bytes;
}

// The limit is in bytes, the result in columns. mbrtowc decodes by the locale in force; the count
// stops at a terminator, an invalid sequence or a character cut off by the limit, and keeps what
// was summed up to there.
int TextDisplayWidth(const char* text, std::size_t limit) {
  if (text == nullptr) return 0;
  std::mbstate_t state{};
  int width = 0;
  std::size_t at = 0;
  while (at < limit) {
    wchar_t character = 0;
    const std::size_t used = std::mbrtowc(&character, text + at, limit - at, &state);
    if (used == 0 || used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
      break;
    }
    const int columns = wcwidth(character);
    // wcwidth gives -1 for characters that cannot be printed; these and zero-width ones add
    // nothing.
    if (columns > 0) width += columns;
    at += used;
  }
  return width;
}

int TextDisplayWidthOrZero(const char* text, std::size_t limit) {
  if (text == nullptr || limit == 0) return 0;
  return TextDisplayWidth(text, limit);
}

int CountFittingChars(const char* text, int width) {
  if (text == nullptr || *text == '\0' || width < 0) return -1;
  std::mbstate_t state{};
  const std::size_t length = std::strlen(text);
  int sum = 0;
  int count = 0;
  std::size_t at = 0;
  while (sum <= width && at < length) {
    wchar_t character = 0;
    const std::size_t used = std::mbrtowc(&character, text + at, length - at, &state);
    if (used == 0 || used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
      break;
    }
    const int columns = wcwidth(character);
    if (columns > 0) {
      sum += columns;
      ++count;
    }
    at += used;
  }
  // For width 5 and "abcdefgh" the loop ends with a sum and a count of 6, and taking off the
  // character that went past gives 5. Characters of two columns reach a sum of 6 at a count of 3
  // and give 2.
  return count - 1;
}
