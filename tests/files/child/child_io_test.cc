// The child's pipes: feeding standard input, writing after the child closed it (no
// SIGPIPE), large output in order, and a failing sink that must not block the child.
#include <gtest/gtest.h>
#include <signal.h>

#include "child_test_util.h"
#include "files/iface/file_errors.h"
#include "files/util/memory_file_testing.h"

namespace {

using ChildProcess::CreateParams;

TEST(ChildInputTest, WriterFeedsTheChildUntilDestroyed) {
  CreateParams p;
  p.argv = Args({"/bin/cat"});
  p.stdIn.mode = ChildProcess::Pipe;
  auto out = NewSink();
  p.stdOut = ChildProcess::MakePipeHandle(out);
  auto child = ChildProcess::Create(p);
  std::unique_ptr<o_file> writer = child->TakeStdinWriter();
  ASSERT_TRUE(writer);
  EXPECT_FALSE(child->TakeStdinWriter());
  std::uint64_t done = 0;
  writer->Write("hello\n", 6, done);
  EXPECT_EQ(done, 6u);
  writer.reset();  // end of input
  EXPECT_EQ(child->Wait(), 0);
  EXPECT_EQ(Text(*out), "hello\n");
}

TEST(ChildInputTest, NoWriterWithoutAPipe) {
  CreateParams p;
  p.argv = Args({"/bin/true"});
  auto child = ChildProcess::Create(p);
  EXPECT_FALSE(child->TakeStdinWriter());
  EXPECT_EQ(child->Wait(), 0);
}

TEST(ChildInputTest, WritingToAClosedInputFailsWithoutSigpipe) {
  CreateParams p;
  p.argv = Args({"/bin/true"});
  p.stdIn.mode = ChildProcess::Pipe;
  auto child = ChildProcess::Create(p);
  std::unique_ptr<o_file> writer = child->TakeStdinWriter();
  ASSERT_EQ(child->Wait(), 0);  // its read end is closed now
  std::uint64_t done = 7;
  writer->Write("data", 4, done);  // a delivered SIGPIPE would end this test process
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(writer->LastError().Code(), 0x40027u);
  writer->Write("more", 4, done);  // refused at once while the error is held
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(writer->LastError().Code(), 0x40027u);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

// Counts what the reader hands over, to see block sizes and the one Flush.
class CountingSink : public o_file {
 public:
  void Write(const void* buffer, std::uint64_t size, std::uint64_t& done) override {
    largest = std::max(largest, size);
    data.append(static_cast<const char*>(buffer), size);
    done = size;
  }
  void Flush() override { ++flushes; }
  std::string data;
  std::uint64_t largest = 0;
  int flushes = 0;
};

TEST(ChildOutputTest, LargeOutputArrivesInOrderInBoundedBlocks) {
  CreateParams p;
  p.argv = Args({"/usr/bin/seq", "1", "30000"});
  auto sink = std::make_shared<CountingSink>();
  p.stdOut = ChildProcess::MakePipeHandle(sink);
  EXPECT_EQ(ChildProcess::Create(p)->Wait(), 0);
  std::string expected;
  for (int i = 1; i <= 30000; ++i) expected += std::to_string(i) + "\n";
  EXPECT_EQ(sink->data, expected);
  EXPECT_LE(sink->largest, 4096u);
  EXPECT_EQ(sink->flushes, 1);
}

// The sink fills up after a few bytes; the reader goes on draining, so the child, which
// writes far more than a pipe holds, finishes by itself.
TEST(ChildOutputTest, AFailedSinkDoesNotBlockTheChild) {
  CreateParams p;
  p.argv = Args({"/bin/sh", "-c", "head -c 2000000 /dev/zero; echo done >&2"});
  std::shared_ptr<Common::MemoryFile> small = Common::MemoryFileTesting::CreateWithLimit(10);
  auto err = NewSink();
  p.stdOut = ChildProcess::MakePipeHandle(small);
  p.stdErr = ChildProcess::MakePipeHandle(err);
  EXPECT_EQ(ChildProcess::Create(p)->WaitFor(20000), 0);  // 9 would mean it had to be killed
  EXPECT_EQ(small->Size(), 10u);
  EXPECT_EQ(Text(*err), "done\n");
}

TEST(ChildOutputTest, DestroyingTheHandleWaitsAndCompletesTheSinks) {
  auto out = NewSink();
  {
    CreateParams p;
    p.argv = Args({"/bin/sh", "-c", "sleep 0.1; echo late"});
    p.stdOut = ChildProcess::MakePipeHandle(out);
    ChildProcess::Create(p);  // the handle goes at once
  }
  EXPECT_EQ(Text(*out), "late\n");
}

}  // namespace
