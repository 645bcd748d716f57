// The memory file: reads, writes, seeks and truncation with their edge cases, and the
// size limit, which fails a write instead of dropping bytes.
#include "files/util/memory_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/iface/file_errors.h"
#include "files/util/memory_file_testing.h"

namespace {

using Common::MemoryFile;

std::string Contents(MemoryFile& f) {
  const auto* data = reinterpret_cast<const char*>(f.GetData());
  return data != nullptr ? std::string(data, f.Size()) : std::string();
}

std::uint64_t Write(MemoryFile& f, const std::string& text) {
  std::uint64_t done = 99;
  f.Write(text.data(), text.size(), done);
  return done;
}

TEST(MemoryFileTest, WritesReadsAndSeeks) {
  auto f = MemoryFile::Create();
  EXPECT_EQ(f->GetData(), nullptr);
  EXPECT_EQ(Write(*f, "hello"), 5u);
  EXPECT_EQ(f->Seek(1), 1u);
  EXPECT_EQ(Write(*f, "EL"), 2u);
  EXPECT_EQ(Contents(*f), "hELlo");
  EXPECT_EQ(f->SeekCur(-3), 0u);
  char buffer[16] = {};
  std::uint64_t done = 0;
  f->Read(buffer, 3, done);
  EXPECT_EQ(std::string(buffer, done), "hEL");
  f->Read(buffer, sizeof buffer, done);
  EXPECT_EQ(std::string(buffer, done), "lo");
  for (std::int64_t at : {0, 10, -100}) {  // at the end, past it, before the start
    f->SeekEnd(at);
    f->Read(buffer, sizeof buffer, done);
    EXPECT_EQ(done, 0u) << at;
    EXPECT_FALSE(f->Failed());
  }
}

TEST(MemoryFileTest, WritingPastTheEndFillsWithZeros) {
  auto f = MemoryFile::Create();
  f->Seek(10);
  EXPECT_EQ(Write(*f, "abc"), 3u);
  EXPECT_EQ(f->Size(), 13u);
  EXPECT_EQ(Contents(*f), std::string(10, '\0') + "abc");
}

TEST(MemoryFileTest, TruncateCutsAndExtends) {
  auto f = Common::MemoryFileTesting::CreateWithLimit(64);
  Write(*f, "0123456789");
  f->Truncate(4);
  EXPECT_EQ(Contents(*f), "0123");
  EXPECT_EQ(f->SeekCur(0), 10u);  // the position stays
  f->Truncate(6);
  EXPECT_EQ(Contents(*f), std::string("0123\0\0", 6));
  f->Truncate(64);  // exactly the limit is allowed
  EXPECT_FALSE(f->Failed());
  f->Truncate(65);
  EXPECT_EQ(f->LastError().Code(), 0x40003u);
  EXPECT_EQ(f->Size(), 64u);
  f->TakeLastError();
  f->Truncate(0);
  EXPECT_EQ(f->GetData(), nullptr);
}

TEST(MemoryFileTest, FullSizeLimitOfTruncate) {
  auto f = MemoryFile::Create();
  f->Truncate(MemoryFile::kMaxSize + 1);
  EXPECT_EQ(f->LastError().Code(), 0x40003u);
  EXPECT_EQ(f->Size(), 0u);
}

// A write that passes the limit keeps what fits and says so: nothing is dropped silently.
TEST(MemoryFileTest, WritePastTheLimitFails) {
  auto f = Common::MemoryFileTesting::CreateWithLimit(100);
  f->Seek(100 - 16);
  EXPECT_EQ(Write(*f, std::string(40, 'x')), 16u);
  EXPECT_EQ(f->LastError().Code(), 0x40003u);
  EXPECT_EQ(f->Size(), 100u);
  f->TakeLastError();
  EXPECT_EQ(Write(*f, "y"), 0u);  // at the limit
  EXPECT_EQ(f->LastError().Code(), 0x40003u);
}

TEST(MemoryFileTest, AHeldErrorStopsDataOperationsButNotSeeks) {
  auto f = MemoryFile::Create();
  Write(*f, "data");
  f->LockShared(0, 1, false);  // not supported
  EXPECT_EQ(f->LastError().Code(), 0x4000Eu);
  EXPECT_EQ(Write(*f, "more"), 0u);
  f->Seek(0);
  char buffer[8];
  std::uint64_t done = 7;
  f->Read(buffer, sizeof buffer, done);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(f->Seek(2), 2u);
  f->Truncate(1);
  EXPECT_EQ(f->Size(), 4u);
  f->TakeLastError();
  f->Read(buffer, sizeof buffer, done);
  EXPECT_EQ(std::string(buffer, done), "ta");
}

}  // namespace
