// UEFI variables: file names, the efivarfs mount point, a machine without any interface,
// the sysfs back end (layout detection, reads, the records written) and the efivarfs
// back end, all on fixture trees.
#include "kmod/uefi/uefi_variable.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/error/error.h"
#include "files/iface/file_errors.h"
#include "kmod/uefi/uefi_backend_impl.h"
#include "kmod/uefi/uefi_errors.h"
#include "kmod/uefi/uefi_test_util.h"

namespace {

using namespace UefiTest;

// Each test builds a fixture tree, makes a variable object and then checks an error code, the
// bytes read back or the bytes left on disk. Var goes through the factory, which picks the back
// end from that tree; some tests construct a back end directly to look at its record or to run it
// without a mount. Setting data writes it at once, but a variable that already exists must be read
// first, or the write is refused. Findings such as the mount point are kept for the whole process,
// so a test that changes the machine midway resets that state before looking again.
std::shared_ptr<Uefi::Variable> Var(const char16_t* name, std::uint64_t attributes = 0) {
  return Uefi::CreateVariable(Uefi::EfiGlobalVariableGuid(), name, attributes);
}

// GetData loads the variable on demand, so no Obtain call is needed first. A failed read becomes
// the single byte 0xEE, which no expected value here uses, so it shows up as a mismatch and cannot
// pass for an empty variable.
Bytes DataOf(Uefi::Variable& var) {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  if (var.GetData(data, size)) return {0xEE};
  return Bytes(data, data + size);
}

class UefiVariableTest : public Machine {};

TEST_F(UefiVariableTest, FileNamesCarryTheGuidInLowerCase) {
  // The GUID prints in upper case here but stands in lower case in the file name below, so the two
  // checks together pin the case conversion inside MakeVariableFileName.
  EXPECT_EQ(Common::Guid::ToString(Uefi::EfiGlobalVariableGuid()),
            "8BE4DF61-93CA-11D2-AA0D-00E098032B8C");
  EXPECT_EQ(Utf8(Uefi::Linux::MakeVariableFileName(u"SecureBoot", Uefi::EfiGlobalVariableGuid())),
            "SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c");
  Uefi::EfiGuid image;
  Uefi::CopyGuid(Uefi::EfiGlobalVariableGuid(), image);
  EXPECT_EQ(Bytes(image.begin(), image.end()), kGlobalGuidBytes);
}

TEST_F(UefiVariableTest, TheFirstEfivarfsMountCountsForTheWholeRun) {
  // The type in the first line merely begins with "efivarfs", so the type field has to match as a
  // whole. Of the two real entries the earlier line wins, which gives /first.
  WriteMounts(
      "efivarfs2 /x efivarfs2 rw 0 0\nnone /first efivarfs rw 0 0\nnone /second efivarfs rw 0 0\n");
  EXPECT_EQ(Utf8(Uefi::Linux::GetEfivarfsMountPoint()), "/first");
  EXPECT_TRUE(Uefi::Linux::IsEfivarfsPresent());
  // Emptying the table shows that the answer is remembered: the next call still gives /first.
  WriteMounts("");
  EXPECT_EQ(Utf8(Uefi::Linux::GetEfivarfsMountPoint()), "/first");
}

TEST_F(UefiVariableTest, NoMountTableOrNoEntryMeansNoEfivarfs) {
  PointAt(Common::SystemPath::kProcMounts, "missing");
  EXPECT_FALSE(Uefi::Linux::IsEfivarfsPresent());
  // A negative answer is remembered too, so without this reset the second half would repeat the
  // first answer and never look at the new table.
  Uefi::Testing::ResetProcessState();
  PointAt(Common::SystemPath::kProcMounts, "mounts");
  EXPECT_EQ(Uefi::Linux::GetEfivarfsMountPoint(), u"");
  // A mount that appears later is not seen in the same run.
  Efivarfs();
  EXPECT_FALSE(Uefi::Linux::IsEfivarfsPresent());
}

TEST_F(UefiVariableTest, WithoutAnyInterfaceEveryObtainAndSaveIsNotImplemented) {
  // The loop covers two ways to lack the sysfs interface: a path that this test never creates, and
  // a plain file where a directory is needed.
  test_support::WriteFileText(dir_.File("vars-file"), "");
  for (const char* sysfs : {"no-vars", "vars-file"}) {
    Uefi::Testing::ResetProcessState();
    PointAt(Common::SystemPath::kEfiSysfsVars, sysfs);
    auto var = Var(u"BootOrder");
    Common::Error e = var->Obtain();
    EXPECT_EQ(e.Code(), Uefi::kErrorNotImplemented) << sysfs;
    EXPECT_EQ(e.Message(), u"Not implemented.");
    EXPECT_EQ(var->Save().Code(), Uefi::kErrorNotImplemented);
    EXPECT_EQ(var->SetData(nullptr, 0).Code(), Uefi::kErrorNotImplemented);
    // The stated rule: only "not found" makes a variable not exist.
    EXPECT_TRUE(var->Exists());
    // Both out parameters start with recognizable values, so the checks below can tell that a
    // failed GetData leaves them as they were.
    const std::uint8_t marker = 0;
    const std::uint8_t* data = &marker;
    std::size_t size = 77;
    EXPECT_TRUE(var->GetData(data, size).Failed());
    EXPECT_EQ(data, &marker);
    EXPECT_EQ(size, 77u);
  }
}

TEST_F(UefiVariableTest, LayoutComesFromTheFirstReadableRawVar) {
  struct Case {
    const char* name;
    std::size_t raw_size;  // 0: no readable record besides the unreadable one
    std::size_t expected;  // record size of the layout, 0: detection fails
  } const cases[] = {
      {"32-bit kernel", kRecordX86, kRecordX86},
      {"64-bit kernel", kRecordX64, kRecordX64},
      {"longer record", kRecordX64 + 16, kRecordX64},
      {"too short", kRecordX86 - 1, 0},
      {"nothing readable", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Uefi::Testing::ResetProcessState();
    // Without this the last case, which writes no record of its own, would still find the Good
    // directory of the case before it.
    std::filesystem::remove_all(dir_.File("vars"));
    Sysfs();
    PutUnreadableSysfs("Broken");  // skipped wherever the listing puts it
    if (c.raw_size != 0) {
      std::filesystem::create_directories(SysfsDir("Good"));
      // The record is built once in the 32-bit layout and then padded or cut, so its length alone
      // decides the layout. Exactly kRecordX86 bytes mean the 32-bit one, kRecordX64 bytes or 16
      // more the 64-bit one, and one byte less than kRecordX86 gives no layout.
      Bytes record = MakeRecord(kRecordX86, u"Good", {5}, 7);
      record.resize(c.raw_size, 0);
      WriteBytes(SysfsDir("Good") + "/raw_var", record);
    }
    Uefi::LinuxVariable var(Uefi::EfiGlobalVariableGuid(), u"Good", 0);
    if (c.expected == 0) {
      EXPECT_EQ(var.Obtain().Code(), Uefi::kErrorAccess);
      EXPECT_EQ(var.Obtain().Message(), u"Cannot find boot entry '{0}'.");
      // Without a layout there is no record object, so a caller of Record() must be ready for
      // null.
      EXPECT_EQ(var.Record(), nullptr);
      continue;
    }
    // No Obtain has run yet: the layout is settled and the record allocated before the variable
    // itself is read.
    ASSERT_NE(var.Record(), nullptr);
    std::size_t size = 0;
    var.Record()->GetRecord(size);
    EXPECT_EQ(size, c.expected);
  }
}

TEST_F(UefiVariableTest, SysfsReadsTheRecordOnce) {
  Sysfs();
  PutSysfs("BootOrder", {3, 0, 1, 0}, 7);
  auto var = Var(u"BootOrder");
  EXPECT_EQ(DataOf(*var), (Bytes{3, 0, 1, 0}));
  EXPECT_EQ(var->Attributes(), 0u);  // the record keeps the attributes read
  // With the directory gone a new read would end in kErrorNotFound, so the success below proves
  // that the second Obtain answers from memory.
  std::filesystem::remove_all(SysfsDir("BootOrder"));
  EXPECT_FALSE(var->Obtain().Failed());
  EXPECT_EQ(DataOf(*var), (Bytes{3, 0, 1, 0}));
}

TEST_F(UefiVariableTest, SysfsReadFailures) {
  Sysfs();
  // This gives the layout detection a usable record, so that the failures below can come from each
  // variable's own files.
  PutSysfs("Good", {1}, 7);
  PutUnreadableSysfs("Vanished");
  // A directory without raw_var still counts as an existing variable, hence kErrorAccess and not
  // kErrorNotFound.
  std::filesystem::create_directories(SysfsDir("NoRaw"));
  PutSysfs("Short", {1}, 7);
  WriteBytes(SysfsDir("Short") + "/raw_var", Bytes(100, 0));
  PutSysfs("Oversized", {1}, 7);
  Bytes oversized = MakeRecord(kRecordX64, u"Oversized", {}, 7);
  // DataSize sits at offset 1040, behind a name field of 1024 bytes and a GUID of 16, and is 8
  // bytes wide in this layout. The value 1025 is one more than the data field holds, so accepting
  // it would let a reader run past the field.
  PutLe(oversized, 1040, 1025, 8);
  WriteBytes(SysfsDir("Oversized") + "/raw_var", oversized);
  struct Case {
    const char16_t* name;
    std::uint32_t code;
    bool exists;
  } const cases[] = {
      {u"Missing", Uefi::kErrorNotFound, false}, {u"Vanished", Uefi::kErrorNotFound, false},
      {u"NoRaw", Uefi::kErrorAccess, true},      {u"Short", Uefi::kErrorSize, true},
      {u"Oversized", Uefi::kErrorSize, true},
  };
  for (const Case& c : cases) {
    auto var = Var(c.name);
    EXPECT_EQ(var->Obtain().Code(), c.code) << Utf8(c.name);
    EXPECT_EQ(var->Exists(), c.exists) << Utf8(c.name);
  }
  // The message quotes the full file name, GUID included, and not just the variable's name.
  EXPECT_EQ(Var(u"Missing")->Obtain().Message(),
            u"Cannot find boot entry 'Missing-8be4df61-93ca-11d2-aa0d-00e098032b8c'.");
}

TEST_F(UefiVariableTest, SysfsSaveWritesWholeRecords) {
  Sysfs();
  PutSysfs("Old", {1, 2, 3}, 6);
  // The variable exists but this new object has never read it, and saving in that state is
  // refused. Each Var call makes a fresh, unread object, so the next line meets the same state
  // again.
  EXPECT_EQ(Var(u"Old")->Save().Code(), Uefi::kErrorInvalidState);
  EXPECT_EQ(Var(u"Old")->Save().Message(), u"State of UEFI variable is invalid.");

  // An update goes to the variable's own raw_var, keeping what was read.
  auto old = Var(u"Old", 0x1234);
  // This read is what makes the update below legal. It also replaces the constructor's attributes:
  // 0x1234 is dropped and the 6 from the file is written back.
  ASSERT_EQ(DataOf(*old), (Bytes{1, 2, 3}));
  const Bytes update = {9, 8};
  EXPECT_FALSE(old->SetData(update.data(), update.size()).Failed());
  // No Save call is needed in between, as SetData has already written the record.
  RecordFields written = ParseRecord(ReadBytes(SysfsDir("Old") + "/raw_var"));
  EXPECT_EQ(written.name, u"Old");
  EXPECT_EQ(written.data, update);
  EXPECT_EQ(written.attributes, 6u);

  // A delete of an existing variable goes to del_var with DataSize 0.
  EXPECT_FALSE(Var(u"Old")->Delete().Failed());
  written = ParseRecord(Captured("del_var"));
  EXPECT_EQ(Captured("del_var").size(), kRecordX64);
  EXPECT_EQ(written.data_size, 0u);
  EXPECT_EQ(written.name, u"");  // never loaded: as read, which is nothing

  // A missing variable is created through new_var, filled from the object; so is a
  // delete of one.
  auto fresh = Var(u"Fresh", 0x1'0000'0007);
  // Only the low 32 bits of the attributes fit the record, so 0x1'0000'0007 arrives as 7.
  EXPECT_FALSE(fresh->SetData(update.data(), update.size()).Failed());
  written = ParseRecord(Captured("new_var"));
  EXPECT_EQ(written.name, u"Fresh");
  EXPECT_EQ(written.guid, kGlobalGuidBytes);
  EXPECT_EQ(written.attributes, 7u);
  EXPECT_EQ(written.data, update);
  EXPECT_FALSE(Var(u"Gone", 7)->Delete().Failed());
  written = ParseRecord(Captured("new_var"));
  EXPECT_EQ(written.name, u"Gone");
  EXPECT_EQ(written.data_size, 0u);
}

TEST_F(UefiVariableTest, SysfsSaveFailures) {
  Sysfs();
  PutSysfs("Old", {1}, 7);
  const Bytes data = {1};
  // The rest of the tree stays, so what fails here is opening the file for a new variable.
  std::filesystem::remove(dir_.File("vars/new_var"));
  EXPECT_EQ(Var(u"Fresh")->SetData(data.data(), data.size()).Code(), Uefi::kErrorAccess);
  // A device that takes nothing more gives a short write.
  std::filesystem::create_symlink("/dev/full", dir_.File("vars/new_var"));
  // /dev/full can be opened but refuses the bytes, so the failure comes from the write and has a
  // different code than the failed open above.
  EXPECT_EQ(Var(u"Fresh")->SetData(data.data(), data.size()).Code(), Uefi::kErrorSize);
}

TEST(UefiRecordLayoutTest, LayoutsPlaceTheFields) {
  for (const auto layout : {Uefi::RecordLayout::kX64, Uefi::RecordLayout::kX86}) {
    auto record = Uefi::MakeEfiVariable(layout);
    record->SetName(u"Ab");
    Uefi::EfiGuid guid;
    Uefi::CopyGuid(Uefi::EfiGlobalVariableGuid(), guid);
    record->SetGuid(guid);
    record->SetData({1, 2, 3});
    // The top bit is set to show that the value goes through the record's field unchanged, without
    // being taken as negative.
    record->SetAttributes(0x80000007);
    std::size_t size = 0;
    const std::uint8_t* bytes = record->GetRecord(size);
    const Bytes image(bytes, bytes + size);
    // The record's own size tells MakeRecord which layout to build for the comparison, so the loop
    // needs no table of expected sizes.
    EXPECT_EQ(image, MakeRecord(size, u"Ab", {1, 2, 3}, 0x80000007));
    EXPECT_EQ(record->GetDataSize(), 3u);
    record->SetData({4});
    // The data follows the name (1024 bytes), the GUID (16) and DataSize, whose width depends on
    // the layout: 1024 + 16 + 8 = 1048 for 64-bit and 1024 + 16 + 4 = 1044 for 32-bit.
    EXPECT_EQ(image.size() == kRecordX64 ? 1048 : 1044,
              record->GetData() - record->GetRecord(size));
    // Index 1 held a 2 from the earlier, longer data, so a zero here means that the shorter
    // SetData cleared it.
    EXPECT_EQ(record->GetData()[1], 0);  // the rest of the field is zeroed
  }
}

class UefiRecordTest : public test_support::CheckReportsTest {};

TEST_F(UefiRecordTest, OverlongNamesAndDataAreCutAfterAFailedCheck) {
  auto record = Uefi::MakeEfiVariable(Uefi::RecordLayout::kX64);
  // The field takes 512 UTF-16 units, so 88 of the 600 are dropped. The cut name fills the field
  // to its last unit, at bytes 1022 and 1023, so a reader must not count on a terminating zero.
  record->SetName(std::u16string(600, u'n'));
  record->SetData(Bytes(1100, 0xAB));
  ASSERT_EQ(Reports().size(), 2u);
  EXPECT_NE(Reports()[0].find("name.length() < EfiVariableNameMaxLen"), std::string::npos);
  EXPECT_NE(Reports()[1].find("data.size() <= Uefi::BUFFER_LEN"), std::string::npos);
  std::size_t size = 0;
  const Bytes image(record->GetRecord(size), record->GetRecord(size) + size);
  EXPECT_EQ(image[1022], u'n');
  EXPECT_EQ(image[1024], 0);  // the GUID field is untouched
  EXPECT_EQ(record->GetDataSize(), 1024u);
  // The data field starts at 1048 and is 1024 bytes long, so 2071 is its last byte and 2072 the
  // first one behind it.
  EXPECT_EQ(image[2071], 0xAB);
  EXPECT_EQ(image[2072], 0);  // nor is the status
}

TEST_F(UefiVariableTest, EfivarfsFileSizes) {
  Efivarfs();
  // A file starts with four attribute bytes, so three bytes are too few, while four alone are a
  // valid variable with empty data. At the upper end 1024 data bytes pass and 1025 fail.
  WriteBytes(EvfsFile("Three"), {7, 0, 0});
  PutEvfs("Long", 7, Bytes(1025, 1));
  PutEvfs("Empty", 0x27, {});
  PutEvfs("Full", 6, Bytes(1024, 2));
  EXPECT_EQ(Var(u"Three")->Obtain().Code(), Uefi::kErrorSize);
  EXPECT_EQ(Var(u"Long")->Obtain().Code(), Uefi::kErrorSize);
  auto empty = Var(u"Empty");
  EXPECT_EQ(DataOf(*empty), Bytes());
  // Here the attributes read end up in the object itself; with the sysfs back end Attributes()
  // stays as constructed.
  EXPECT_EQ(empty->Attributes(), 0x27u);
  auto full = Var(u"Full");
  EXPECT_EQ(DataOf(*full), Bytes(1024, 2));
  EXPECT_EQ(full->Attributes(), 6u);
  auto missing = Var(u"Missing");
  EXPECT_EQ(missing->Obtain().Code(), Uefi::kErrorNotFound);
  EXPECT_EQ(missing->Obtain().Message(),
            u"Cannot find boot entry 'Missing-8be4df61-93ca-11d2-aa0d-00e098032b8c'.");
  EXPECT_FALSE(missing->Exists());
}

TEST_F(UefiVariableTest, EfivarfsSaveAndDelete) {
  Efivarfs();
  PutEvfs("Old", 6, {1, 2});
  EXPECT_EQ(Var(u"Old")->Save().Code(), Uefi::kErrorInvalidState);
  // The object is made with 7 while the file holds 6, so the write below shows which of the two
  // wins after a read.
  auto old = Var(u"Old", 7);
  ASSERT_EQ(DataOf(*old), (Bytes{1, 2}));
  const Bytes update = {3};
  EXPECT_FALSE(old->SetData(update.data(), update.size()).Failed());
  EXPECT_EQ(ReadBytes(EvfsFile("Old")), (Bytes{6, 0, 0, 0, 3}));  // the attributes read
  // New has no file yet, so it can be written without a read. The attributes come from the object,
  // cut to 32 bits and stored with the low byte first.
  EXPECT_FALSE(Var(u"New", 0x1'0000'0007)->SetData(update.data(), update.size()).Failed());
  EXPECT_EQ(ReadBytes(EvfsFile("New")), (Bytes{7, 0, 0, 0, 3}));
  // Deleting needs no read first, even though saving an unread variable is refused.
  EXPECT_FALSE(Var(u"Old")->Delete().Failed());
  EXPECT_FALSE(std::filesystem::exists(EvfsFile("Old")));

  // The file is already gone, and this back end reports that, while the sysfs one accepts the
  // delete of a missing variable. The outer code is kErrorAccess; the not-found cause has to be
  // looked up in the chain.
  const Common::Error missing = Var(u"Old")->Delete();
  EXPECT_EQ(missing.Code(), Uefi::kErrorAccess);
  EXPECT_TRUE(Common::ChainHoldsCode(missing, FileError::kNotFound));
}

TEST_F(UefiVariableTest, EfivarfsSaveFailures) {
  Efivarfs();
  PutEvfs("Kept", 7, {1});
  const Bytes big(1025, 9);
  // This object is unread as well, yet the error is about the size, so the length is checked
  // before the state. Nothing has been written by then, as the unchanged file shows.
  EXPECT_EQ(Var(u"Kept", 7)->SetData(big.data(), big.size()).Code(), Uefi::kErrorSize);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_NE(Reports()[0].find("data.size() <= Uefi::BUFFER_LEN"), std::string::npos);
  EXPECT_EQ(ReadBytes(EvfsFile("Kept")), (Bytes{7, 0, 0, 0, 1}));

  // A name taken by a non-empty directory can neither be created nor removed.
  std::filesystem::create_directories(EvfsFile("Dir") + "/inner");
  const Bytes one = {1};
  EXPECT_EQ(Var(u"Dir", 7)->SetData(one.data(), one.size()).Code(), Uefi::kErrorWrite);
  // A removal that fails for another reason than a missing file gets kErrorSize, with the
  // underlying error kept as its reason.
  const Common::Error removal = Var(u"Dir")->Delete();
  EXPECT_EQ(removal.Code(), Uefi::kErrorSize);
  EXPECT_TRUE(removal.Reason().Failed());
}

TEST_F(UefiVariableTest, EfivarfsObjectWithoutMountNeverUsesTheWorkingDirectory) {
  // The class is constructed directly because there is no mount here for the factory to find.
  // Without a mount point there is no directory to put the file in, so both calls must stop before
  // they touch a path.
  Uefi::LinuxVariableEvfs var(Uefi::EfiGlobalVariableGuid(), u"Stray", 7);
  EXPECT_EQ(var.Obtain().Code(), Uefi::kErrorNotImplemented);
  const Bytes data = {1};
  EXPECT_EQ(var.SetData(data.data(), data.size()).Code(), Uefi::kErrorNotImplemented);
  EXPECT_FALSE(std::filesystem::exists(FileName("Stray")));
  // Obtain and SetData each leave one report of the failed check.
  ASSERT_EQ(Reports().size(), 2u);
  EXPECT_NE(Reports()[0].find("Uefi::Linux::IsEfivarfsPresent()"), std::string::npos);
}

TEST_F(UefiVariableTest, EfivarfsMountPointThatIsNoDirectory) {
  test_support::WriteFileText(dir_.File("efivars"), "");
  // The table does list an efivarfs mount, but its path is a plain file. The entry alone is not
  // enough, and the result is the same as on a machine without any interface.
  WriteMounts("efivarfs " + dir_.File("efivars") + " efivarfs rw 0 0\n");
  EXPECT_EQ(Var(u"BootOrder")->Obtain().Code(), Uefi::kErrorNotImplemented);
  EXPECT_EQ(Var(u"BootOrder")->Obtain().Message(), u"Not implemented.");
}

}  // namespace
