// CopyFile: block sizes with a real POSIX input, end of file, and the ways a
// read or a write can fail.
#include "files/util/file_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "files/iface/file_errors.h"
#include "files/posix/posix_file.h"
#include "support/temp_dir.h"

namespace {

// Drives Processor::CopyFile from a real POSIX file or a string in memory and checks the size of
// each write, the bytes that arrive and the returned result. The output in memory records its
// writes and can take half of one or store an error on it, while the input in memory counts its
// reads. The fixture puts the content into a temporary file and opens it for the tests that need a
// real input.
struct ErrorHolder : file_object {};

// An output that records each write; it can stop short on one write (as a
// full disk does, without an error) or fail it with a stored error.
class RecordingOutput : public o_file {
 public:
  int short_write_at = -1;    // index of the write that takes only half its bytes
  int failing_write_at = -1;  // index of the write that stores 0x40003
  std::vector<std::uint64_t> writes;
  std::string data;

  void Write(const void* buffer, std::uint64_t size, std::uint64_t& done) override {
    done = 0;
    // The index is taken before the size is recorded, so the first write is 0 and a short or
    // failing write is counted too. The default of -1 never matches.
    const int index = static_cast<int>(writes.size());
    writes.push_back(size);
    if (index == failing_write_at) {
      SetLastError(MakeFileError(FileError::kWrite, MV_ERROR_SITE("Write")));
      return;
    }
    done = index == short_write_at ? size / 2 : size;
    data.append(static_cast<const char*>(buffer), done);
  }
};

// An input over a string, reading in blocks of any size.
class StringInput : public i_file {
 public:
  explicit StringInput(std::string content) : content_(std::move(content)) {}
  int reads = 0;
  void Read(void* buffer, std::uint64_t size, std::uint64_t& done) override {
    ++reads;
    // At the end of the string this gives 0, which is how end of file is reported, with no error
    // stored. The limit also keeps the position from passing the end, where copy would throw.
    done = std::min<std::uint64_t>(size, content_.size() - position_);
    content_.copy(static_cast<char*>(buffer), done, position_);
    position_ += done;
  }

 private:
  std::string content_;
  std::size_t position_ = 0;
};

std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  // i * 7 alone repeats every 256 bytes, and a block of 102400 is 400 such periods, so all blocks
  // would look alike and a swapped one would pass. The second term shifts them: byte 0 is 0, while
  // byte 102400 adds 407, which is 151 modulo 256.
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

class CopyFileTest : public testing::Test {
 protected:
  std::unique_ptr<posix_file> OpenInput(const std::string& content) {
    const std::string path = dir_.File("input");
    test_support::WriteFileText(path, content);
    return std::unique_ptr<posix_file>(OpenPosixFile(holder_, path.c_str(), O_RDONLY, false, 0));
  }
  // The directory and the holder belong to the fixture and so outlive the opened files, which are
  // locals of the test bodies.
  test_support::TempDir dir_;
  ErrorHolder holder_;
};

struct BlockCase {
  const char* name;
  std::size_t size;
  std::vector<std::uint64_t> writes;
};

class CopyFileBlocks : public CopyFileTest, public testing::WithParamInterface<BlockCase> {};

TEST_P(CopyFileBlocks, WritesFullBlocksThenTheRest) {
  const BlockCase& c = GetParam();
  const std::string content = Pattern(c.size);
  auto input = OpenInput(content);
  ASSERT_NE(input, nullptr);
  RecordingOutput output;
  EXPECT_TRUE(Processor::CopyFile(output, *input));
  EXPECT_EQ(output.writes, c.writes);
  EXPECT_EQ(output.data, content);
  EXPECT_FALSE(output.Failed());
}

// 250000 bytes are two blocks of 102400 and a rest of 45200. An input of exactly one block must
// not add an empty write after it.
INSTANTIATE_TEST_SUITE_P(Table, CopyFileBlocks,
                         testing::Values(BlockCase{"Empty", 0, {}}, BlockCase{"OneByte", 1, {1}},
                                         BlockCase{"ExactlyOneBlock", 102400, {102400}},
                                         BlockCase{
                                             "TwoAndAHalfBlocks", 250000, {102400, 102400, 45200}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CopyFileTest, EmptyInputReadsOnceAndWritesNothing) {
  StringInput input("");
  RecordingOutput output;
  EXPECT_TRUE(Processor::CopyFile(output, input));
  EXPECT_EQ(input.reads, 1);
  EXPECT_TRUE(output.writes.empty());
}

TEST_F(CopyFileTest, RealOutputFileGetsTheWholeContent) {
  const std::string content = Pattern(250000);
  auto input = OpenInput(content);
  const std::string out_path = dir_.File("output");
  std::unique_ptr<posix_file> output(
      OpenPosixFile(holder_, out_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, false, 0644));
  ASSERT_NE(input, nullptr);
  ASSERT_NE(output, nullptr);
  EXPECT_TRUE(Processor::CopyFile(*output, *input));
  // The output object is destroyed before the file is read back, so the comparison sees what the
  // finished copy leaves on disk.
  output.reset();
  EXPECT_EQ(test_support::ReadFileText(out_path), content);
}

TEST_F(CopyFileTest, InputWithAnErrorWritesNothing) {
  StringInput input("data");
  // The string could still be read without trouble, so the copy fails only if it looks at the
  // error stored in the input and not just at the byte count.
  input.SetLastError(MakeFileError(FileError::kRead, MV_ERROR_SITE("Read")));
  RecordingOutput output;
  EXPECT_FALSE(Processor::CopyFile(output, input));
  EXPECT_TRUE(output.writes.empty());
}

TEST_F(CopyFileTest, ShortWriteStopsWithoutAStoredError) {
  const std::string content = Pattern(250000);
  auto input = OpenInput(content);
  ASSERT_NE(input, nullptr);
  RecordingOutput output;
  // Index 1 is the second write: the first takes 102400 bytes, this one 51200, and the third never
  // happens. As no error is stored, the returned false is the only sign of the loss.
  output.short_write_at = 1;
  EXPECT_FALSE(Processor::CopyFile(output, *input));
  EXPECT_EQ(output.writes.size(), 2u);
  EXPECT_EQ(output.data, content.substr(0, 102400 + 51200));
  EXPECT_FALSE(output.Failed());
}

TEST_F(CopyFileTest, StoredWriteErrorStaysWithTheOutput) {
  // 1000 bytes fit into one block, so write 0, the one set to fail, carries the whole content.
  StringInput input(Pattern(1000));
  RecordingOutput output;
  output.failing_write_at = 0;
  EXPECT_FALSE(Processor::CopyFile(output, input));
  EXPECT_EQ(output.LastError().Code(), FileError::kWrite);
}

}  // namespace
