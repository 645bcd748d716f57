/*
 * Finds a marked block at the end of the package bundle and hands out its fields. The first call
 * of InjectedData takes the bundle path from the options, has LoadInjectedData read the block and
 * keeps the result, even an empty one, so the options must be complete by then.
 * GetInjectedParameter cuts one field out of the kept block, still encoded, and the caller passes
 * it to Base64Decode. Problems are logged and give an empty text.
 */
#include "setup/install/injected_params.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/run_value.h"
#include "core/text/base64.h"
#include "core/text/utf.h"
#include "files/posix/posix_dir.h"
#include "run/log/trace_log.h"
#include "run/options/setup_options.h"

namespace {

constexpr std::uint32_t kWindow = 4096;
constexpr std::string_view kStart = "TOLVANESTARTINJ";
constexpr std::string_view kEnd = "TOLVANEENDINJ";

std::string ErrorText(const Common::Error& error) {
  std::string text;
  const Common::String wide = error.GetText();
  Utf16ToUtf8(text, wide.c_str(), wide.size());
  return text;
}

// The last 4096 bytes of the bundle, or empty with the reason logged.
std::string ReadWindow(const char* bundlePath) {
  std::unique_ptr<rio_dir> cwd(OpenCurrentDir());
  Common::String wide;
  Utf8ToUtf16(wide, bundlePath, kNoLimit);
  std::unique_ptr<ri_file> file(cwd ? cwd->OpenI(wide.c_str(), false) : nullptr);
  if (!file) {
    TraceLog::Info("LoadInjectedData: failed to open bundle. Error:\n%s",
                   cwd ? ErrorText(cwd->LastError()).c_str() : "");
    return {};
  }
  const std::uint64_t size = file->Size();
  // A smaller file has no full window to seek back to; one of exactly 4096 bytes is accepted.
  if (size < kWindow) {
    TraceLog::Info("LoadInjectedData: bundle is too small: %u < %u", static_cast<unsigned>(size),
                   kWindow);
    return {};
  }
  std::string window(kWindow, '\0');
  // The cast comes before the minus: negated as an unsigned 32-bit number, 4096 would become
  // 4294963200.
  file->SeekEnd(-static_cast<std::int64_t>(kWindow));
  std::uint64_t done = 0;
  if (!file->Failed()) file->Read(window.data(), kWindow, done);
  // A short read counts as a failure too, since the block is expected at a fixed place in the
  // window.
  if (file->Failed() || done != kWindow) {
    TraceLog::Info("LoadInjectedData: failed to read data. Error:\n%s",
                   ErrorText(file->LastError()).c_str());
    return {};
  }
  return window;
}

}  // namespace

std::string LoadInjectedData(const char* bundlePath) {
  TraceLog::Info("LoadInjectedData called with bundle %s", bundlePath ? bundlePath : "<NULL>");
  if (bundlePath == nullptr) {
    TraceLog::Info("LoadInjectedData: no bundle -> no data");
    return {};
  }
  const std::string window = ReadWindow(bundlePath);
  if (window.empty()) return {};
  TraceLog::Info("LoadInjectedData: read data OK, checking for header/footer");
  // The search starts behind the start marker, so the length computed below cannot go negative.
  const std::size_t end = window.find(kEnd, kStart.size());
  // The start marker must be the very first bytes of the window; it is not searched for further
  // in.
  if (window.compare(0, kStart.size(), kStart) != 0 || end == std::string::npos) {
    TraceLog::Info("LoadInjectedData: no data found");
    return {};
  }
  TraceLog::Info("LoadInjectedData: Success");
  // With "TOLVANESTARTINJab~cdTOLVANEENDINJ" the end marker is found at 20, and the 5 characters
  // from 15 on, "ab~cd", are returned.
  return window.substr(kStart.size(), end - kStart.size());
}

namespace {

// Read from the bundle once a run.
std::optional<std::string>& InjectedDataOfRun() {
  // Having no value means "not read yet", which differs from an empty string, "read and nothing
  // found"; a plain string would cause a new read on each call.
  static std::optional<std::string> data;
  return data;
}

// The reset destroys the string, so a reference obtained from InjectedData must not be kept beyond
// it.
const Common::RunValue kInjectedData([] { InjectedDataOfRun().reset(); });

}  // namespace

const std::string& InjectedData() {
  std::optional<std::string>& data = InjectedDataOfRun();
  if (!data) {
    const TextOption& bundle = Options().packagesBundle;
    data = LoadInjectedData(bundle ? bundle->c_str() : nullptr);
  }
  return *data;
}

std::string GetInjectedParameterOf(const std::string& data, unsigned index) {
  // 9 is the length of "incipiens" and has to follow any change of that word.
  const bool hasData = !data.empty() && data.compare(0, 9, "incipiens") != 0;
  TraceLog::Info("GetInjectedParameter called for index %u, hasData: %s", index,
                 hasData ? "true" : "false");
  if (!hasData) return {};
  std::string field;
  unsigned counter = 0;
  for (const char byte : data) {
    if (byte == '~') {
      // For "a~b~c" and index 1 the first "~" raises the counter to 1, "b" is collected, and the
      // second "~" raises it to 2 and ends the loop. An index past the last field collects
      // nothing, which looks the same as an empty field.
      if (++counter > index) break;
    } else if (counter == index) {
      field += byte;
    }
  }
  // The fields may hold a token: the value stays out of the log.
  TraceLog::Info("GetInjectedParameter returning %s for index %u", "***", index);
  return field;
}

std::string GetInjectedParameter(unsigned index) {
  return GetInjectedParameterOf(InjectedData(), index);
}

std::string Base64Decode(const std::string& text) {
  if (text.empty()) return {};
  // An upper bound, not the exact size: 4 characters get 4 bytes of room for 3 decoded ones. The
  // end pointer gives the real length.
  std::vector<std::uint8_t> bytes((3 * text.size() + 6) / 4);
  const std::uint8_t* end = DecodeBase64A(bytes.data(), text.data(), text.data() + text.size(),
                                          kBase64UrlDecodeTable, false);
  if (end == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(bytes.data()),
                     static_cast<std::size_t>(end - bytes.data()));
}
