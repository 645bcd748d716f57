// What the engine's tests share: XML elements written as text, and a fresh run whose state
// a test points at fixtures (temporary directory, detection root with release files, kernel
// release, package bundle), reset again when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "files/xml/xml_reader.h"
#include "run/detect/system_detect_override.h"
#include "run/options/setup_options.h"
#include "support/fake_machine.h"
#include "support/run_reset.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace engine_test {

// The root element of an XML text.
inline std::unique_ptr<XmlTag> Xml(const std::string& text) {
  std::unique_ptr<ri_file> file = test_support::ByteFile::Make(text);
  std::unique_ptr<XmlTag> root;
  std::int32_t line = 0;
  std::int32_t column = 0;
  EXPECT_TRUE(LoadXml(root, *file, line, column)) << line << ":" << column << " " << text;
  return root;
}

class EngineFixture : public ::testing::Test {
 protected:
  EngineFixture() { Release("5.10.0-28-amd64"); }
  // Release files below the detection root (the record is detected again).
  void System(const std::map<std::string, std::string>& files) {
    for (const auto& [path, text] : files) test_support::WriteFileText(root_.File(path), text);
    ForgetDetectedSystem();
  }
  void Release(const std::string& release) {
    test_support::WriteFileText(root_.File("uname"), release + "\n");
  }
  // A bundle file holding `bytes`, given as --packages-bundle.
  std::string UseBundle(const std::string& bytes) {
    const std::string path = state_.File("bundle" + std::to_string(++bundles_) + ".zip");
    test_support::WriteFileText(path, bytes);
    Options().packagesBundle = path;
    return path;
  }

  test_support::FreshRun run_;
  test_support::FakeMachine root_{{Common::SystemPath::kDetectRoot, ""},
                                  {Common::SystemPath::kUnameRelease, "uname"}};
  test_support::TempDir temp_;
  test_support::TempDir state_;
  test_support::ScopedSystemPath tempDir_{Common::SystemPath::kDefaultTempDir, temp_.path()};
  int bundles_ = 0;
};

// The release files of a Debian 12 machine and of a CloudLinux 7 one.
inline const std::map<std::string, std::string> kDebian = {
    {"etc/issue", "Debian GNU/Linux 12 \\n \\l\n"}, {"etc/debian_version", "12.11\n"}};
inline const std::map<std::string, std::string> kCloudLinux = {
    {"etc/redhat-release", "CloudLinux release 7.9 (Boris Yegorov)\n"}};

}  // namespace engine_test
