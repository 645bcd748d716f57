// Fixture machines for the UEFI library tests: a mount table that names (or not) a
// temporary efivarfs directory, and a sysfs-style tree of <Name>-<GUID>/raw_var records
// with plain new_var/del_var files that capture the records written. Each test starts
// with the library's once-per-run values forgotten and the system paths at fixtures, and
// puts the paths back afterwards.
//
//   class MyTest : public UefiTest::Machine {};
//   TEST_F(MyTest, Reads) { Efivarfs(); PutEvfs(u"SecureBoot", 6, {1}); ... }
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error/error.h"
#include "core/linux/system_paths.h"
#include "core/text/utf.h"
#include "kmod/uefi/uefi_testing.h"
#include "support/assert_recorder.h"
#include "support/fake_machine.h"
#include "support/run_reset.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace UefiTest {

using Bytes = std::vector<std::uint8_t>;

inline constexpr const char* kGlobalGuidText = "8be4df61-93ca-11d2-aa0d-00e098032b8c";
// The global GUID as the firmware stores it.
inline const Bytes kGlobalGuidBytes = {0x61, 0xDF, 0xE4, 0x8B, 0xCA, 0x93, 0xD2, 0x11,
                                       0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C};

// Sizes of the kernel record of a 64-bit and a 32-bit kernel.
inline constexpr std::size_t kRecordX64 = 2084;
inline constexpr std::size_t kRecordX86 = 2076;

inline std::string Utf8(const Common::String& text) { return Common::ConvertToUtf8(text); }

inline std::string FileName(const std::string& name) { return name + "-" + kGlobalGuidText; }

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  test_support::WriteFileText(path, std::string(bytes.begin(), bytes.end()));
}

inline Bytes ReadBytes(const std::string& path) {
  const std::string text = test_support::ReadFileText(path);
  return Bytes(text.begin(), text.end());
}

inline Bytes Cat(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

inline void PutLe(Bytes& out, std::size_t offset, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i)
    out[offset + i] = static_cast<std::uint8_t>(value >> 8 * i);
}

inline std::uint64_t GetLe(const Bytes& in, std::size_t offset, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = value << 8 | in[offset + i];
  return value;
}

// Field offsets of the two record layouts.
struct Layout {
  std::size_t size, data_size_width, data, attributes;
  static Layout Of(std::size_t size) {
    return size == kRecordX64 ? Layout{kRecordX64, 8, 1048, 2080}
                              : Layout{kRecordX86, 4, 1044, 2072};
  }
};

// A kernel record of `layout_size` bytes.
inline Bytes MakeRecord(std::size_t layout_size, const std::u16string& name, const Bytes& data,
                        std::uint32_t attributes) {
  const Layout layout = Layout::Of(layout_size);
  Bytes record(layout.size, 0);
  for (std::size_t i = 0; i < name.size(); ++i) PutLe(record, 2 * i, name[i], 2);
  std::copy(kGlobalGuidBytes.begin(), kGlobalGuidBytes.end(), record.begin() + 1024);
  PutLe(record, 1040, data.size(), layout.data_size_width);
  std::copy(data.begin(), data.end(), record.begin() + static_cast<std::ptrdiff_t>(layout.data));
  PutLe(record, layout.attributes, attributes, 4);
  return record;
}

// The fields of a record written to a control file.
struct RecordFields {
  std::u16string name;
  Bytes guid;
  std::uint64_t data_size = 0;
  Bytes data;
  std::uint32_t attributes = 0;
};

inline RecordFields ParseRecord(const Bytes& record) {
  RecordFields fields;
  if (record.size() != kRecordX64 && record.size() != kRecordX86) return fields;
  const Layout layout = Layout::Of(record.size());
  for (std::size_t i = 0; i < 512; ++i) {
    const auto unit = static_cast<char16_t>(GetLe(record, 2 * i, 2));
    if (unit == 0) break;
    fields.name.push_back(unit);
  }
  fields.guid.assign(record.begin() + 1024, record.begin() + 1040);
  fields.data_size = GetLe(record, 1040, layout.data_size_width);
  const auto data = record.begin() + static_cast<std::ptrdiff_t>(layout.data);
  fields.data.assign(
      data, data + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(fields.data_size, 1024)));
  fields.attributes = static_cast<std::uint32_t>(GetLe(record, layout.attributes, 4));
  return fields;
}

// Failed-check reports are recorded (Reports()) and kept off the test output.
class Machine : public test_support::CheckReportsTest {
 protected:
  void SetUp() override {
    CheckReportsTest::SetUp();
    WriteMounts("");
    PointAt(Common::SystemPath::kProcMounts, "mounts");
    PointAt(Common::SystemPath::kEfiSysfsVars, "no-vars");
  }
  // Points `which` at `place` below the machine's root.
  void PointAt(Common::SystemPath which, const std::string& place) { dir_.PointAt(which, place); }

  void WriteMounts(const std::string& efivarfs_lines) {
    test_support::WriteFileText(dir_.File("mounts"),
                                "proc /proc proc rw,nosuid,nodev,noexec 0 0\n"
                                "sysfs /sys sysfs rw,nosuid,nodev,noexec 0 0\n" +
                                    efivarfs_lines);
  }

  // A machine with efivarfs mounted at <tmp>/efivars; returns that directory.
  std::string Efivarfs() {
    const std::string path = dir_.File("efivars");
    std::filesystem::create_directories(path);
    WriteMounts("efivarfs " + path + " efivarfs rw,nosuid,nodev,noexec 0 0\n");
    return path;
  }
  std::string EvfsFile(const std::string& name) const {
    return dir_.File("efivars/" + FileName(name));
  }
  void PutEvfs(const std::string& name, std::uint32_t attributes, const Bytes& data) {
    Bytes image(4, 0);
    PutLe(image, 0, attributes, 4);
    image.insert(image.end(), data.begin(), data.end());
    WriteBytes(EvfsFile(name), image);
  }

  // A machine with the sysfs interface at <tmp>/vars and its control files.
  std::string Sysfs() {
    const std::string path = dir_.File("vars");
    std::filesystem::create_directories(path);
    test_support::WriteFileText(path + "/new_var", "");
    test_support::WriteFileText(path + "/del_var", "");
    PointAt(Common::SystemPath::kEfiSysfsVars, "vars");
    return path;
  }
  std::string SysfsDir(const std::string& name) const {
    return dir_.File("vars/" + FileName(name));
  }
  void PutSysfs(const std::string& name, const Bytes& data, std::uint32_t attributes,
                std::size_t layout = kRecordX64) {
    std::filesystem::create_directories(SysfsDir(name));
    WriteBytes(SysfsDir(name) + "/raw_var",
               MakeRecord(layout, Common::ConvertFromUtf8(name), data, attributes));
  }
  // A variable whose raw_var cannot be read (it is a directory: EISDIR).
  void PutUnreadableSysfs(const std::string& name) {
    std::filesystem::create_directories(SysfsDir(name) + "/raw_var");
  }
  Bytes Captured(const std::string& control) const {
    return ReadBytes(dir_.File("vars/" + control));
  }

  test_support::FreshRun run_;
  test_support::FakeMachine dir_;
};

}  // namespace UefiTest
