// Package lists of feature definitions: packages from the pool in document order, the
// "if"/"else" conditions on the kernel's and the C library's versions, and the errors of
// names the pool lacks, unknown tags and bad conditions.
#include <gnu/libc-version.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_test_util.h"
#include "engine/manager/package_manager.h"
#include "engine/manager/versions.h"
#include "run/errors/installer_error.h"
#include "support/captured_log.h"
#include "support/raised_message.h"

namespace {

using engine_test::EngineFixture;
using engine_test::Xml;

// Followed in the messages by a number and the text, as in "264: Unknown tag"; the number is
// compared as well.
constexpr const char* kUnit =
    "Internal error at products/vaultkit/install/msi/linux_install/mvsetup_utils/package_list:";

// Every test starts with the same kernel release and a pool of A to D. E is left out of the pool
// on purpose for the missing package case.
class Lists : public EngineFixture {
 protected:
  Lists() {
    Release("2.6.32-754.el6.x86_64");
    pool_.AddFromXml(
        *Xml("<m><package name=\"A\"/><package name=\"B\"/><package name=\"C\"/>"
             "<package name=\"D\"/></m>"));
  }
  std::vector<std::string> Read(const std::string& children) {
    // The parsed document lives only until the end of this statement, so the names below must come
    // from the packages of the pool.
    const PackageList list(pool_, *Xml("<feature_def>" + children + "</feature_def>"), false);
    std::vector<std::string> names;
    for (Package* package : list.packages) {
      std::string name;
      package->GetName().toUTF8String(name);
      names.push_back(name);
    }
    return names;
  }
  PackageManager pool_;
};

struct ListCase {
  // Becomes part of the test's name, so it must be unique and consist of letters, digits or
  // underscores.
  const char* name;
  const char* children;
  std::vector<std::string> packages;
};

class ListReading : public Lists, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListReading, FollowsTheConditions) {
  EXPECT_EQ(Read(GetParam().children), GetParam().packages);
}

// The release is compared in full: "2.6.32-754.el6.x86_64" ranks above "2.6.32", so "be" holds and
// gives A, while "le" fails and gives B. Without a condition the whole release has to be equal. An
// "else" outside an "if" is skipped, so C is missing from the first case. In the nested case "b" 2
// holds, "eq" 3 does not, and the inner "else" gives D.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListReading,
    ::testing::Values(
        ListCase{"PackagesAndSkippedTags",
                 "<title>t</title><package name=\"B\"/><description/><reg-value/>"
                 "<else><package name=\"C\"/></else><package name=\"A\"/>",
                 {"B", "A"}},
        ListCase{"KernelAtLeast",
                 "<if component=\"kernel\" condition=\"be\" version=\"2.6.32\">"
                 "<package name=\"A\"/><else><package name=\"B\"/></else></if>",
                 {"A"}},
        ListCase{"KernelAtMost",
                 "<if component=\"kernel\" condition=\"le\" version=\"2.6.32\">"
                 "<package name=\"A\"/><else><package name=\"B\"/></else></if>",
                 {"B"}},
        ListCase{"NoConditionIsEqual",
                 "<if component=\"kernel\" version=\"2.6.32-754.el6.x86_64\"><package name=\"C\"/>"
                 "</if>",
                 {"C"}},
        ListCase{"TwoElsesAreBothRead",
                 "<package name=\"D\"/><if component=\"kernel\" condition=\"l\" version=\"2.6\">"
                 "<package name=\"A\"/><else><package name=\"B\"/></else>"
                 "<else><package name=\"C\"/></else></if><package name=\"A\"/>",
                 {"D", "B", "C", "A"}},
        ListCase{"NestedConditions",
                 "<if component=\"kernel\" condition=\"b\" version=\"2\"><if component=\"kernel\" "
                 "condition=\"eq\" version=\"3\"><package name=\"A\"/><else><package "
                 "name=\"D\"/></else></if></if>",
                 {"D"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lists, TheGlibcConditionTakesTheRunningLibrary) {
  test_support::CapturedLog log;
  // The expectation is worked out from the C library the test runs with, so it holds on any host:
  // a version below 2.3.2 takes B, any other takes C.
  const std::vector<std::string> expected =
      CompareVersions(kConditionLess, gnu_get_libc_version(), "2.3.2")
          ? std::vector<std::string>{"A", "B"}
          : std::vector<std::string>{"A", "C"};
  EXPECT_EQ(Read("<package name=\"A\"/><if component=\"glibc\" condition=\"l\" version=\"2.3.2\">"
                 "<package name=\"B\"/><else><package name=\"C\"/></else></if>"),
            expected);
  EXPECT_NE(log.Text().find(std::string(":Used version of \"glibc\" is \"") +
                            gnu_get_libc_version() + "\"\n"),
            std::string::npos)
      << log.Text();
}

TEST_F(Lists, AnUnknownKernelVersionIsAWarningAndComparesAsLowest) {
  // Replaces the release set by the fixture. The empty version ranks below "2.6", so "l" holds and
  // A is read; the reading goes on and only the log tells of the problem.
  Release("");
  test_support::CapturedLog log;
  EXPECT_EQ(Read("<if component=\"kernel\" condition=\"l\" version=\"2.6\"><package name=\"A\"/>"
                 "</if>"),
            std::vector<std::string>{"A"});
  EXPECT_NE(log.Text().find(":Used version of \"kernel\" is \"\"\n"), std::string::npos);
  EXPECT_NE(log.Text().find(":Cannot determine version of used kernel\n"), std::string::npos);
}

struct BadCase {
  const char* name;
  const char* children;
  const char* message;  // after the unit prefix for internal errors
  bool internal;
};

class BadList : public Lists, public ::testing::WithParamInterface<BadCase> {};

// The flag picks both the expected error type and the form of the text: internal errors carry the
// unit prefix, fatal ones are compared as they stand.
TEST_P(BadList, EndsTheReadingWithItsError) {
  const BadCase& c = GetParam();
  if (c.internal) {
    EXPECT_EQ(test_support::RaisedMessage<InternalError>([&] { Read(c.children); }),
              std::string(kUnit) + c.message);
  } else {
    EXPECT_EQ(test_support::RaisedMessage<FatalError>([&] { Read(c.children); }), c.message);
  }
}

// A package without a name is looked up under an empty one, so its message ends in "package .". A
// missing component is treated like an unknown one. A missing condition means equality, but a
// condition that is present and empty is an error, as is a missing version, which the message
// shows as "".
INSTANTIATE_TEST_SUITE_P(
    Cases, BadList,
    ::testing::Values(
        BadCase{"MissingPackage", "<package name=\"E\"/>", "Cannot find package E.", false},
        BadCase{"NamelessPackage", "<package/>", "Cannot find package .", false},
        BadCase{"UnknownTag", "<pakage name=\"A\"/>", "264: Unknown tag \"pakage\"", true},
        BadCase{"UnknownComponent", "<if component=\"libc\" version=\"2\"/>",
                "73: Unknown component: \"libc\"", true},
        BadCase{"NoComponent", "<if version=\"2\"/>", "73: Unknown component: \"\"", true},
        BadCase{"UnknownCondition", "<if component=\"kernel\" condition=\"gt\" version=\"2.6\"/>",
                "280: Bad <if>: component=\"kernel\" condition=\"gt\" version=\"2.6\"", true},
        BadCase{"EmptyCondition", "<if component=\"kernel\" condition=\"\" version=\"2.6\"/>",
                "280: Bad <if>: component=\"kernel\" condition=\"\" version=\"2.6\"", true},
        BadCase{"NoVersion", "<if component=\"glibc\" condition=\"l\"/>",
                "280: Bad <if>: component=\"glibc\" condition=\"l\" version=\"\"", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
