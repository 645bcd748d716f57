// Test helpers of the upgrade tool client: a notification sink that records every call as a
// line, report payloads (a serialized error in Base64), and fake upgrade tools (bash scripts)
// registered in a private registry.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "config/registry/reg_helpers.h"
#include "core/text/base64.h"
#include "core/text/utf.h"
#include "setup/upgrade/upgrade_client.h"
#include "support/scoped_registry.h"
#include "support/temp_dir.h"
#include "support/utf8_text.h"

namespace setup_test {

// Turns what the upgrade client does into text a test can compare, and gives it scripts to run.
// RecordingControl writes each callback as one line under a mutex, so callbacks and readers may be
// on different threads. Payload produces the encoded error that reports carry, and FakeTools
// writes a script and registers its path, which has to happen before the client looks for the
// tool.
inline std::string Hex(const Common::Error& error) {
  char text[16];
  // Upper-case digits without padding or prefix: no error gives "0", and 0x028C0004 gives
  // "28C0004". Eight digits and the terminator fit well within the buffer.
  std::snprintf(text, sizeof text, "%X", error.Code());
  return text;
}

using test_support::Utf8;

// Every call as "<callback> <action>/<workflow> <arguments>".
class RecordingControl final : public EnterpriseUpgrade::IpcControl {
 public:
  using Action = EnterpriseUpgrade::IpcActionInfo;

  void OnCompletion(std::uint32_t status, const Common::Error& error) override {
    // Add locks the same mutex, which is not recursive, so it has to finish before the lock below
    // is taken.
    Add("completion " + std::to_string(status) + " " + Hex(error));
    std::lock_guard<std::mutex> lock(mutex_);
    completions.push_back(error);
  }
  void OnActionScheduling(const Action& a) override { Add("scheduling " + Name(a)); }
  void OnActionSchedulingSkipped(const Action& a, const Common::Error& e) override {
    Add("skipped " + Name(a) + " " + Hex(e));
  }
  void OnActionInInterest(const Action& a, const Common::String& details) override {
    Add("interest " + Name(a) + " " + Utf8(details));
  }
  void OnActionOutOfInterest(const Action& a, std::uint32_t status,
                             const Common::Error& e) override {
    Add("out " + Name(a) + " " + std::to_string(status) + " " + Hex(e));
  }
  void OnActionProgress(const Action& a, const EnterpriseUpgrade::IpcProgress& p) override {
    Add("progress " + Name(a) + " " + std::to_string(p.current) + "/" + std::to_string(p.total));
  }
  void OnActionMessage(const Action& a, const Common::String& details) override {
    Add("message " + Name(a) + " " + Utf8(details));
  }
  void OnActionIssue(const Action& a, const Common::Error& e) override {
    Add("issue " + Name(a) + " " + Hex(e));
  }

  // Returns a copy made under the lock, so the caller can go through it while further callbacks
  // arrive.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // Read directly, without the lock, so look at it only after the run has ended.
  std::vector<Common::Error> completions;

 private:
  static std::string Name(const Action& a) { return a.Action + "/" + a.Workflow; }
  void Add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(line));
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// The Base64 text of a serialized error of `code`.
inline std::string Payload(std::uint32_t code) {
  const Common::Error error(code, u"boom", MV_ERROR_SITE("Payload"));
  const Common::SerializedError bytes = Common::SerializeError(error);
  // Room for the padded text: 10 bytes need 16 characters and get 16, while 9 need 12 and also get
  // 16. The end pointer cuts off the surplus below.
  std::u16string text(4 * (bytes.size / 3 + 1), u'\0');
  char16_t* end =
      EncodeBase64(text.data(), bytes.data, bytes.data + bytes.size, kBase64Alphabet, true);
  // The serialized bytes belong to the caller and are released once they have been encoded.
  std::free(bytes.data);
  return std::string(text.begin(), text.begin() + (end - text.data()));
}

// Upgrade tools as bash scripts in a temporary directory, registered where the client looks.
class FakeTools {
 public:
  // Writes the script; returns its path.
  std::string Script(const std::string& body, const std::string& name = "upgrade-tool") {
    const std::string path = dir_.File(name);
    test_support::WriteFileText(path, "#!/bin/bash\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  // The same, registered.
  std::string Tool(const std::string& body) {
    const std::string path = Script(body);
    Register(path);
    return path;
  }
  void Register(const std::string& path) {
    Common::String wide;
    Utf8ToUtf16(wide, path.c_str(), path.size());
    // ASSERT_FALSE needs a function returning void and leaves only this one, so after a failed
    // write Tool still returns its path and the test goes on, marked as failed.
    ASSERT_FALSE(Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE,
                                            u"Software\\Tolvane\\UpgradeTool", u"executable",
                                            Common::RegValueData(wide)));
  }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  // Registry and directory live as long as this object, so it must outlast the run of its tools.
  test_support::ScopedRegistryRoot registry_;
  test_support::TempDir dir_;
};

}  // namespace setup_test
