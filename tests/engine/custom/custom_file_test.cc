// The three kinds of custom file: what Install places, what Remove takes away and what the
// uninstall metadata records.
#include "engine/custom/custom_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/text/utf.h"
#include "resource/resource_files.h"
#include "run/errors/installer_error.h"
#include "support/raised_message.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadFileText;

// Runs the custom file classes against real directories below a TempDir. The tests build an object
// from a directory and a name, call Install or Remove, and then look at the disk, at the element
// ToXml gives or at the text of the FileError raised. The expected resource content is read from
// the program's own archive at run time, and a member that cannot be read becomes a marker text,
// so it differs from an empty member.
std::string Member(const char* name) {
  std::uint32_t size = 0;
  raw_data data = ReadResourceFile(name, size);
  return data ? std::string(reinterpret_cast<const char*>(data.get()), size) : "<none>";
}

// The default text keeps an attribute that is missing apart from one that is there but empty.
std::string Attribute(const XmlTag& element, const char* name) {
  return element.GetAttributeA(name, "<absent>");
}

TEST(CustomFilePlain, MakesTheDirectoryAndRecordsTheFile) {
  test_support::TempDir dir;
  const std::string target = dir.File("a/b/uninstall");
  CustomFile file(target.c_str(), "uninstall.xml");
  file.Install();
  EXPECT_TRUE(fs::is_directory(target));
  // Install makes only the directory for this kind. The file comes from elsewhere, here from the
  // test itself further down, and the object just knows where to find it for removal.
  EXPECT_FALSE(fs::exists(target + "/uninstall.xml"));
  const std::unique_ptr<XmlTag> xml = file.ToXml();
  EXPECT_EQ(xml->Name, "custom-file");
  EXPECT_EQ(Attribute(*xml, "dir"), target);
  EXPECT_EQ(Attribute(*xml, "name"), "uninstall.xml");
  test_support::WriteFileText(target + "/uninstall.xml", "record");
  // Removal works from the element alone: the directory and the name read back must lead to the
  // same file.
  const std::unique_ptr<CustomFile> back = CustomFile::FromXml(*xml);
  back->Remove();
  EXPECT_FALSE(fs::exists(target + "/uninstall.xml"));
  back->Remove();  // gone already: no error
  CustomFile(dir.File("missing").c_str(), "x").Remove();
}

TEST(CustomFilePlain, AnElementWithoutAttributesGivesEmptyTexts) {
  const std::unique_ptr<CustomFile> file = CustomFile::FromXml(XmlTag("custom-file"));
  EXPECT_TRUE(file->GetDir().isEmpty());
  EXPECT_TRUE(file->GetName().isEmpty());
}

TEST(CustomFileResourceKind, WritesTheMemberUnderItsOwnOrTheTargetName) {
  const std::string content = Member("resource.xml");
  ASSERT_NE(content, "<none>");
  test_support::TempDir dir;
  // The empty third argument makes the member's own name the target name.
  CustomFileResource own(dir.File("u").c_str(), "resource.xml", "");
  own.Install();
  EXPECT_EQ(ReadFileText(dir.File("u/resource.xml")), content);
  EXPECT_EQ(Attribute(*own.ToXml(), "name"), "resource.xml");

  CustomFileResource renamed(dir.File("u").c_str(), "resource.xml", "uninstall.conf");
  renamed.Install();
  EXPECT_EQ(ReadFileText(dir.File("u/uninstall.conf")), content);
  EXPECT_EQ(Attribute(*renamed.ToXml(), "name"), "uninstall.conf");
  // Both files lie in the same directory, so this shows that Remove goes by the target name and
  // leaves the file named like the member.
  renamed.Remove();
  EXPECT_FALSE(fs::exists(dir.File("u/uninstall.conf")));
  EXPECT_TRUE(fs::exists(dir.File("u/resource.xml")));
}

TEST(CustomFileResourceKind, AMissingMemberFailsAfterTheDirectoryIsMade) {
  test_support::TempDir dir;
  CustomFileResource file(dir.File("d").c_str(), "no-such-member", "target");
  EXPECT_EQ(test_support::RaisedMessage<FileError>([&] { file.Install(); }),
            "Data file no-such-member not found");
  // The directory made before the lookup stays after the failure.
  EXPECT_TRUE(fs::is_directory(dir.File("d")));
}

TEST(CustomFileResourceKind, AnUncreatableTargetFails) {
  test_support::TempDir dir;
  // This also makes the parent, so the directory step passes and only opening the output file can
  // fail.
  fs::create_directories(dir.File("d/resource.xml"));  // a directory where the file goes
  CustomFileResource file(dir.File("d").c_str(), "resource.xml", "");
  EXPECT_EQ(test_support::RaisedMessage<FileError>([&] { file.Install(); }),
            "Cannot create output file: resource.xml");
}

TEST(CustomFileResourceKind, ADirectoryThatCannotBeNamedFails) {
  // An unpaired surrogate has no form in the system's encoding.
  const char16_t bad[] = {u'/', u't', 0xD800, 0};
  CustomFile file(Processor::String(bad), "x");
  // rfind from position 0 can match only at the start, so this compares the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(
      test_support::RaisedMessage<FileError>([&] { file.Install(); }).rfind("Cannot open dir: ", 0),
      0u);
}

TEST(CustomFileExecKind, CopiesTheProgramExecutable) {
  test_support::TempDir dir;
  CustomFileExec file(dir.File("u").c_str(), "uninstall-bin");
  file.source = MV_SETUP_PROGRAM;
  file.Install();
  struct stat st {};
  ASSERT_EQ(stat(dir.File("u/uninstall-bin").c_str(), &st), 0);
  // The mask keeps the setuid, setgid and sticky bits too, so 0755 also shows that none of them is
  // set.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(Attribute(*file.ToXml(), "name"), "uninstall-bin");
}

TEST(CustomFileExecKind, AMissingSourceIsPassedOver) {
  test_support::TempDir dir;
  CustomFileExec file(dir.File("u").c_str(), "openssl");
  file.source = dir.File("no-openssl");
  file.Install();
  EXPECT_TRUE(fs::is_directory(dir.File("u")));
  EXPECT_FALSE(fs::exists(dir.File("u/openssl")));
}

TEST(CustomFileExecKind, AnExistingSourceThatCannotBeCopiedFails) {
  test_support::TempDir dir;
  // The source exists, so it is not passed over like a missing one; it is refused because it is no
  // ELF file.
  test_support::WriteFileText(dir.File("script"), "#!/bin/sh\necho not elf\n");
  CustomFileExec text(dir.File("u").c_str(), "uninstall-bin");
  text.source = dir.File("script");
  EXPECT_EQ(
      test_support::RaisedMessage<FileError>([&] { text.Install(); }),
      "Cannot copy executable file " + dir.File("script") + " to " + dir.File("u/uninstall-bin"));
  EXPECT_FALSE(fs::exists(dir.File("u/uninstall-bin")));

  fs::create_directories(dir.File("u/busy"));  // the target name is a directory
  CustomFileExec blocked(dir.File("u").c_str(), "busy");
  // The source is a good program here, so the failure comes from the target.
  blocked.source = MV_SETUP_PROGRAM;
  EXPECT_NE(test_support::RaisedMessage<FileError>([&] { blocked.Install(); }), "");
  // The failed copy must not take away what stood at the target before.
  EXPECT_TRUE(fs::is_directory(dir.File("u/busy")));
}

}  // namespace
