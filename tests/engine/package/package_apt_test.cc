// Debian system packages: apt-cache's fields read from its output, packages made by name
// and by the file they own, against the recording runner.
#include "engine/package/package_apt.h"

#include <gtest/gtest.h>

#include <string>

#include "support/captured_log.h"
#include "support/has_text.h"
#include "support/recording_runner.h"

namespace {

// Scripts a recording runner with answers for apt-cache and dpkg, then checks the fields that a
// package made from them reports. The parser is tested by itself on the text below. After that,
// packages are made by name, which takes one apt-cache query, and by an owned path, where dpkg
// first names the package and apt-cache then describes it. Failures along the way show up as empty
// attributes and log lines, not as errors raised to the caller.
constexpr const char* kMake =
    "Package: make\n"
    "Version: 4.3-4.1\n"
    "Maintainer: Santiago Vila <sanvila@debian.org>\n"
    "Description-en: utility for directing compilation\n"
    " GNU Make is a utility which controls the generation of executables\n"
    " .\n"
    " and other target files of a program.\n"
    "Description-md5: 5a1f8ba1d5b4d7a7b0b2a6e0e7b6e9a3\n"
    "Size: 518012\n"
    "\n";

std::string Utf8(const Processor::String& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

using test_support::Has;

// A value runs until the next line that starts a field. The description therefore keeps its
// continuation lines, which begin with a space, and stops before Description-md5. Package heads
// the text, yet it reads as empty just like Depends, which is absent.
TEST(AptCache, FieldsAreReadToTheNextField) {
  test_support::CapturedLog log;
  struct Row {
    const char* field;
    const char* value;
  } rows[] = {
      {"Version", "4.3-4.1"},
      {"Maintainer", "Santiago Vila <sanvila@debian.org>"},
      {"Description-en",
       "utility for directing compilation\n GNU Make is a utility which controls the generation "
       "of executables\n .\n and other target files of a program."},
      {"Size", "518012\n\n"},
      {"Package", ""},
      {"Depends", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(ParseAptCacheAttribute(kMake, row.field), row.value);
  // The line end after the colon is a real one, while those inside the quoted apt-cache text are
  // logged as a backslash and an n.
  EXPECT_TRUE(
      Has(log.Text(), ":Cannot parse 'Package: ' attribute in apt-cache:\nPackage: make\\nVersion"))
      << log.Text();
  EXPECT_TRUE(Has(log.Text(), ":Parsed 'Version: ' attribute result is '4.3-4.1'\n"));
  EXPECT_EQ(ParseAptCacheAttribute("Package: x\nSize: 1\nVersion: 2.0\n\n", "Version"), "2.0\n\n")
      << "the last field keeps the line ends";
  EXPECT_EQ(ParseAptCacheAttribute("", "Version"), "");
  EXPECT_TRUE(Has(log.Text(), ":Cannot parse 'Version' attribute in empty apt-cache\n"));
}

TEST(AptPackage, ByNameFromApt) {
  test_support::RecordingRunner runner;
  // The command is matched as text, so a change to its options or quoting in the package code must
  // be repeated here.
  runner.Answer("LANG=C apt-cache show --no-all-versions 'make'", 0, kMake);
  const std::unique_ptr<PackageAPT> make = CreatePackageAPT("make", 0);
  EXPECT_EQ(Utf8(make->GetName()), "make");
  EXPECT_EQ(Utf8(make->GetVersion()), "4.3-4.1");
  EXPECT_EQ(Utf8(make->GetVendor()), "Santiago Vila <sanvila@debian.org>");
  EXPECT_EQ(Utf8(make->GetSummary()), "");
  EXPECT_EQ(Utf8(make->GetRelease()), "");
  EXPECT_TRUE(Has(Utf8(make->GetDescription()), "\n and other target files of a program."));
  // Size is the last field and its raw value is 518012 with two line ends, so the number
  // conversion has to put up with them.
  EXPECT_EQ(make->GetSize(), 518012u);
  // The Debian revision stays inside the version. With the release empty, the full name has no
  // third part.
  EXPECT_EQ(Utf8(make->GetFullName()), "make-4.3-4.1");
  EXPECT_STREQ(make->GetFilePath(), "make");
  EXPECT_FALSE(make->IsRpmFile());
  DependencyList requirements;
  // The list starts with an entry to show that the call empties it instead of leaving or appending
  // to it.
  requirements.push_back(std::make_unique<NameDependency>(Processor::String("x")));
  make->GetRequires(requirements);
  EXPECT_TRUE(requirements.empty());
  std::vector<std::string> names{"x"};
  make->GetObsoletes(names);
  EXPECT_TRUE(names.empty());
}

TEST(AptPackage, AFailedQueryLeavesTheAttributesEmpty) {
  test_support::RecordingRunner runner;
  test_support::CapturedLog log;
  runner.Answer("LANG=C apt-cache show --no-all-versions 'gone'", 100, "E: No packages found\n");
  const std::unique_ptr<PackageAPT> gone = CreatePackageAPT("gone", 0);
  // The name comes from the argument and so survives the failed query, while version and size fall
  // back to empty and zero.
  EXPECT_EQ(Utf8(gone->GetFullName()), "gone") << "no version, no release";
  EXPECT_EQ(gone->GetSize(), 0u);
  EXPECT_TRUE(
      Has(log.Text(), "to get gone package info:\nE: No packages found\nReturn value: 100\n"));
}

TEST(AptPackage, ByTheFileItOwns) {
  test_support::RecordingRunner runner;
  test_support::CapturedLog log;
  runner.Answer("LANG=C dpkg -S '/usr/bin/make'", 0, "make: /usr/bin/make\n");
  runner.Answer("LANG=C apt-cache show --no-all-versions 'make'", 0, kMake);
  EXPECT_EQ(CreatePackageAPT("/usr/bin/make", kAptByFilePath)->name, "make");
  EXPECT_TRUE(Has(log.Text(), ":Provided package of /usr/bin/make is make\n"));

  runner.Answer("LANG=C dpkg -S '/opt/own file'", 1, "dpkg-query: no path found\n");
  // Counted after the first lookup, so the difference below covers the unowned path alone: one
  // dpkg call.
  const std::size_t calls = runner.Lines().size();
  const std::unique_ptr<PackageAPT> nobody = CreatePackageAPT("/opt/own file", kAptByFilePath);
  EXPECT_EQ(nobody->name, "");
  EXPECT_EQ(Utf8(nobody->GetVersion()), "");
  EXPECT_EQ(runner.Lines().size(), calls + 1) << "apt-cache is not asked";
  EXPECT_TRUE(Has(log.Text(), ":Cannot get apt-cache info of empty package name\n"));
  // A null path gives a package with an empty name, and the log calls the path empty.
  EXPECT_EQ(CreatePackageAPT(nullptr, kAptByFilePath)->name, "");
  EXPECT_TRUE(Has(log.Text(), ":Cannot get provided package of empty path\n"));
}

}  // namespace
