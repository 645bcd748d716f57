// The reader of a started command's output: every way the file layer reads a child's
// output ends with the child, whole, although a process the child left holds the pipe; what
// such a process writes after the child's end is taken only up to a bound.
#include "files/process/child_output.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "files/process/command_runner.h"
#include "files/process/linux_process.h"
#include "support/left_running.h"

namespace {

using test_support::LeftRunning;

std::unique_ptr<Common::RunningCommand> Started(const std::string& line) {
  std::unique_ptr<Common::RunningCommand> child = Common::CommandRunner::Current().Start(line, {});
  EXPECT_TRUE(child);
  return child;
}

struct ReaderCase {
  const char* name;
  // Runs `line` and returns what the reader read of its output.
  std::function<std::string(const std::string& line)> read;
};

class ChildReaders : public ::testing::TestWithParam<ReaderCase> {};

// More than a pipe holds, so that the child is still writing while it is read.
std::string LongOutput() {
  return "first\n" + std::string(100000, 'x') + "\nlast line without its end";
}

TEST_P(ChildReaders, EndWithTheChildAndReadAllItWroteWhileAProcessItLeftHoldsTheOutput) {
  LeftRunning left;
  std::string text;
  const auto took =
      LeftRunning::Timed([&] { text = GetParam().read(left.Command(LongOutput(), 3)); });
  EXPECT_LT(took, LeftRunning::kPromptly);
  EXPECT_EQ(text, LongOutput());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChildReaders,
    ::testing::Values(ReaderCase{"ReadAllOutput",
                                 [](const std::string& line) {
                                   auto child = Started(line);
                                   const std::string text = Common::ReadAllOutput(*child);
                                   EXPECT_EQ(child->Wait(), 3);
                                   return text;
                                 }},
                      ReaderCase{"Lines",
                                 [](const std::string& line) {
                                   auto child = Started(line);
                                   Common::ChildOutput output(*child);
                                   std::string text;
                                   for (std::string piece; output.ReadLine(piece, 4096);) {
                                     EXPECT_LE(piece.size(), 4095u);
                                     text += piece;
                                   }
                                   EXPECT_TRUE(output.AtEnd());
                                   return text;
                                 }},
                      ReaderCase{"WaitsOfASecond",
                                 [](const std::string& line) {
                                   auto child = Started(line);
                                   Common::ChildOutput output(*child);
                                   std::string text;
                                   while (output.Read(text, 1000, 1000)) {
                                   }
                                   EXPECT_EQ(output.Error(), 0);
                                   return text;
                                 }},
                      ReaderCase{"RunProcessOutput",
                                 [](const std::string& line) {
                                   std::string text;
                                   EXPECT_EQ(
                                       LinuxExRunProcessOutput(text, line.c_str(), false, nullptr),
                                       3);
                                   return text;
                                 }},
                      ReaderCase{"RunnersRun",
                                 [](const std::string& line) {
                                   std::string text;
                                   EXPECT_EQ(Common::CommandRunner::Current().Run(line, {}, &text),
                                             3);
                                   return text;
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// What a process left behind writes after the child's end is not the child's: the reader
// takes it only up to its bound and then ends.
TEST(ChildOutput, WhatAProcessLeftWritesAfterTheChildsEndIsBounded) {
  std::string text;
  const auto took = LeftRunning::Timed([&] {
    auto child = Started("echo mine; head -c 50000000 /dev/zero & exit 0");
    text = Common::ReadAllOutput(*child);
    EXPECT_EQ(child->Wait(), 0);
  });
  EXPECT_LT(took, LeftRunning::kPromptly);
  EXPECT_EQ(text.substr(0, 5), "mine\n");
  EXPECT_LE(text.size(), Common::ChildOutput::kLeftOverLimit + 65536 + 5);
}

// A wait that brings nothing says the output goes on; the end says it once.
TEST(ChildOutput, ASilentWaitGoesOnAndTheEndIsFinal) {
  auto child = Started("sleep 0.3; echo late");
  Common::ChildOutput output(*child);
  std::string text;
  EXPECT_TRUE(output.Read(text, 0));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(output.AtEnd());
  while (output.Read(text, 50)) {
  }
  EXPECT_EQ(text, "late\n");
  EXPECT_TRUE(output.AtEnd());
  EXPECT_FALSE(output.Read(text));
  EXPECT_EQ(child->Wait(), 0);
}

}  // namespace
