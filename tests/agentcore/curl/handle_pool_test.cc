/*
 * Tests the pool's limit, its draining and the life of a loan, using real threads and the captured
 * log. A loan gives its handle back when it is destroyed, so the tests hold loans in optionals or
 * blocks to choose that moment. A second thread shows when Borrow waits and what wakes it. The log
 * lines then confirm the counts and the kind of notification, which the pool's return values don't
 * show.
 */
#include "agentcore/curl/handle_pool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/osk_log_capture.h"

namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The level at which the tests read the lines about returned handles. The test that wants one
// warning and nothing else captures at 1.
constexpr int kDebug = 3;

std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

TEST(CURLEasyHandlePool, CapacityZeroIsRefused) {
  try {
    Osk::CURLEasyHandlePool pool(0);
    FAIL() << "made";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "CURLEasyHandlePool: pool capacity must be greater than zero");
  }
}

TEST(CURLEasyHandlePool, CapacityOneMakesTheSecondBorrowerWaitAndWarns) {
  test_support::OskLogCapture log(kDebug);
  Osk::CURLEasyHandlePool pool(1);
  // The optional lets the test end this loan with reset() while the pool and the waiting thread
  // live on.
  std::optional<Osk::BorrowedHandle> first(pool.Borrow());
  void* const handle = first->Get();
  std::atomic<bool> borrowed{false};
  void* second = nullptr;
  // The flag is atomic because the main thread reads it while this one runs. The plain pointer is
  // read only after join(), which makes the write visible.
  std::thread waiter([&] {
    Osk::BorrowedHandle loan = pool.Borrow();
    second = loan.Get();
    borrowed = true;
  });
  // Gives the thread time to reach Borrow and block there, since the only handle is still out.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(borrowed);
  first.reset();
  waiter.join();
  EXPECT_TRUE(borrowed);
  EXPECT_EQ(second, handle) << "the handle given back is lent out again";
  const std::vector<std::string> warnings = Matching(log.Lines(), "level=warn");
  // Exactly two warnings are allowed for the two loans, both with the full count of 1/1.
  EXPECT_THAT(warnings, ElementsAre("level=warn; message=CURLEasyHandlePool: pool capacity "
                                    "exhausted (1/1 handles are borrowed)",
                                    "level=warn; message=CURLEasyHandlePool: pool capacity "
                                    "exhausted (1/1 handles are borrowed)"));
  EXPECT_THAT(log.Lines(),
              Contains(StartsWith("level=inf; message=CURLEasyHandlePool: pool is created with "
                                  "capacity of 1 handles")));
  // The count in the line is taken after the return, so both loans end at 0/1.
  EXPECT_THAT(Matching(log.Lines(), "is returned to the pool (notify one) (0/1"),
              testing::SizeIs(2));
}

TEST(CURLEasyHandlePool, DrainingWaitsForEveryLoanThenWakesAll) {
  test_support::OskLogCapture log(kDebug);
  Osk::CURLEasyHandlePool pool(32);
  std::vector<std::optional<Osk::BorrowedHandle>> loans;
  for (int i = 0; i < 3; ++i) loans.emplace_back(pool.Borrow());
  // The request returns at once although three loans are out. Draining then goes on until the last
  // of them comes back.
  pool.RequestDraining();
  EXPECT_TRUE(pool.IsDraining());
  std::atomic<bool> borrowed{false};
  std::thread waiter([&] {
    Osk::BorrowedHandle loan = pool.Borrow();
    borrowed = true;
  });
  loans[0].reset();
  loans[1].reset();
  // Two of three loans are back and the pool has plenty of room, so only the draining can hold the
  // thread here.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(borrowed) << "no loan while the pool drains";
  loans[2].reset();
  waiter.join();
  EXPECT_FALSE(pool.IsDraining());
  const std::vector<std::string> lines = log.Lines();
  EXPECT_THAT(lines, Contains("level=inf; message=CURLEasyHandlePool: draining is requested "
                              "(3/32 handles are borrowed)"));
  const std::vector<std::string> returns = Matching(lines, "is returned to the pool");
  // The waiting thread's own loan adds a return line too, so three is the least and not the exact
  // number.
  ASSERT_GE(returns.size(), 3u);
  EXPECT_THAT(returns[0], EndsWith(" (notify none) (2/32 handles are borrowed (draining))"));
  EXPECT_THAT(returns[1], EndsWith(" (notify none) (1/32 handles are borrowed (draining))"));
  // The counts run 2, 1, 0. Nobody is woken before the last return, as no borrower could go on
  // until then; that return wakes them all and no longer says "draining".
  EXPECT_THAT(returns[2], EndsWith(" (notify all) (0/32 handles are borrowed)"));
  const auto completed = std::find(lines.begin(), lines.end(),
                                   "level=inf; message=CURLEasyHandlePool: draining is completed");
  ASSERT_NE(completed, lines.end());
  EXPECT_EQ(*(completed - 1), returns[2]) << "the drain ends with the last loan";
}

TEST(CURLEasyHandlePool, DrainingWithoutLoansChangesNothing) {
  test_support::OskLogCapture log(kDebug);
  Osk::CURLEasyHandlePool pool(2);
  // With no loan out there is no last return to end a drain. If the request still took effect, the
  // Borrow below would wait for ever.
  pool.RequestDraining();
  EXPECT_FALSE(pool.IsDraining());
  EXPECT_THAT(Matching(log.Lines(), "draining"), IsEmpty());
  Osk::BorrowedHandle loan = pool.Borrow();
  EXPECT_NE(loan.Get(), nullptr);
}

TEST(CURLEasyHandlePool, ALoanOutlivingItsPoolCleansItsHandleUp) {
  test_support::OskLogCapture log(1);
  // Declared outside the block so that the pool is destroyed first, while the loan still holds its
  // handle.
  std::optional<Osk::BorrowedHandle> loan;
  {
    Osk::CURLEasyHandlePool pool(4);
    loan.emplace(pool.Borrow());
  }
  // With its pool gone the loan must neither touch the pool nor leak the handle: it warns and
  // cleans the handle up itself.
  loan.reset();
  EXPECT_THAT(log.Lines(),
              ElementsAre(AllOf(StartsWith("level=warn; message=BorrowedHandle: origin pool has "
                                           "already been destroyed; cURL handle 0x"),
                                HasSubstr(" will be cleaned up"))));
}

TEST(CURLEasyHandlePool, AMovedLoanGivesItsHandleBackOnce) {
  test_support::OskLogCapture log(kDebug);
  Osk::CURLEasyHandlePool pool(1);
  {
    Osk::BorrowedHandle first = pool.Borrow();
    Osk::BorrowedHandle moved(std::move(first));
    // The moved-from loan is read on purpose. Its null handle is how it shows that it has nothing
    // left to give back.
    EXPECT_EQ(first.Get(), nullptr);
  }
  // Two loans are destroyed at the end of the block, but only the one that holds the handle may
  // return it. A second return would put the count of borrowed handles off.
  EXPECT_THAT(Matching(log.Lines(), "is returned to the pool"), testing::SizeIs(1));
  Osk::BorrowedHandle again = pool.Borrow();  // would wait for ever if the count were off
}

}  // namespace
