/*
 * Exercises thread-local storage on three levels: slots addressed by a fixed index, slot objects
 * that take an index themselves, and raw keys. Slot values are small integers cast to pointers, so
 * a counting destructor can use the value itself as an index into one shared array of counters.
 * Thread exit is brought about by joining a short-lived thread. Process exit needs death tests,
 * whose child process is judged by its exit code and by what it wrote to stderr.
 */
#include "core/threads/tls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/error/error.h"
#include "core/threads/threads_test_util.h"

namespace {

using threads_test::AssertRecorder;

// Slot indexes of their own for these tests, far from any a TlsObject takes.
constexpr std::uint32_t kSlotA = 900001;
constexpr std::uint32_t kSlotB = 900002;
constexpr std::uint32_t kSlotC = 900003;

// Values are small counters; the destructor counts how often each is destroyed.
std::atomic<int> destroyed[4];
// The array has four entries, so only values 0 to 3 may be stored with this destructor. The
// counters are atomic because the destructor also runs on threads other than the one that reads
// them.
void CountDestruction(void* value) { ++destroyed[reinterpret_cast<std::uintptr_t>(value)]; }
void* Value(int i) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(i)); }

class TlsSlots : public testing::Test {
 protected:
  void SetUp() override {
    for (auto& d : destroyed) d.store(0);
  }
  // ResetSlot acts on the calling thread's values. The tests share one thread, so a value left
  // here would still be set when the next test starts.
  void TearDown() override {
    for (std::uint32_t slot : {kSlotA, kSlotB, kSlotC}) Common::Tls::ResetSlot(slot);
  }
};

TEST_F(TlsSlots, ASlotSetInOneThreadIsUnsetInAnother) {
  ASSERT_TRUE(Common::Tls::SetSlot(kSlotA, Value(1), nullptr));
  // Starts as non-null so that the null seen below can only come from the other thread's GetSlot.
  void* seen = Value(3);
  std::thread([&] { seen = Common::Tls::GetSlot(kSlotA); }).join();
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(Common::Tls::GetSlot(kSlotA), Value(1));
}

TEST_F(TlsSlots, ThreadExitDestroysEachNonNullValueOnce) {
  std::thread([] {
    Common::Tls::SetSlot(kSlotA, Value(1), &CountDestruction);
    Common::Tls::SetSlot(kSlotB, Value(2), &CountDestruction);
    Common::Tls::SetSlot(kSlotC, nullptr, &CountDestruction);  // null: no destructor call
  }).join();
  // A null value cast back is index 0, so a destructor call for kSlotC would show up in this
  // counter.
  EXPECT_EQ(destroyed[0].load(), 0);
  EXPECT_EQ(destroyed[1].load(), 1);
  EXPECT_EQ(destroyed[2].load(), 1);
}

TEST_F(TlsSlots, SetReplacesWithoutDestroyingAndResetDestroys) {
  ASSERT_TRUE(Common::Tls::SetSlot(kSlotA, Value(1), &CountDestruction));
  ASSERT_TRUE(Common::Tls::SetSlot(kSlotA, Value(2), &CountDestruction));
  EXPECT_EQ(Common::Tls::GetSlot(kSlotA), Value(2));
  EXPECT_EQ(destroyed[1].load(), 0) << "a replaced value is not destroyed";
  EXPECT_TRUE(Common::Tls::ResetSlot(kSlotA));
  EXPECT_EQ(destroyed[2].load(), 1);
  EXPECT_EQ(Common::Tls::GetSlot(kSlotA), nullptr);
  // Resetting an empty slot still succeeds; the count staying at 1 shows that the value was not
  // destroyed a second time.
  EXPECT_TRUE(Common::Tls::ResetSlot(kSlotA));  // nothing left to destroy
  EXPECT_EQ(destroyed[2].load(), 1);
}

TEST(TlsObject, InitialValueBelongsToTheConstructingThread) {
  // Static storage lets the thread's lambda use the object without capturing it.
  static Common::TlsObject object(&CountDestruction, Value(1));
  // This test does not use the TlsSlots fixture, so it clears the one counter it reads.
  destroyed[3].store(0);
  EXPECT_EQ(object.Get(), Value(1));
  std::thread([] {
    EXPECT_EQ(object.Get(), nullptr);
    EXPECT_TRUE(object.Set(Value(3)));
  }).join();
  EXPECT_EQ(destroyed[3].load(), 1) << "set with the object's destructor";
  Common::TlsObject second(nullptr, nullptr);
  // The first object still exists here, so the second cannot share its index and must get a higher
  // one.
  EXPECT_GT(second.Index(), object.Index());
}

// The invalid key is refused by every key operation.
struct InvalidKeyCase {
  const char* name;
  std::function<bool()> call;  // true when the call answered as a refusal
};

class TlsInvalidKey : public testing::TestWithParam<InvalidKeyCase> {};

TEST_P(TlsInvalidKey, IsReported) {
  // Must exist before the call, or the report of the failed check would not be recorded.
  AssertRecorder asserts;
  EXPECT_TRUE(GetParam().call());
  EXPECT_EQ(asserts.Count("key != Common::Tls::OUT_OF_INDEXES"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    TlsKeys, TlsInvalidKey,
    testing::Values(InvalidKeyCase{"FreeIndex",
                                   [] {
                                     Common::Tls::FreeIndex(Common::Tls::OUT_OF_INDEXES);
                                     // The result of FreeIndex is not examined, so this case rests
                                     // on the recorded report alone.
                                     return true;
                                   }},
                    InvalidKeyCase{"GetValue",
                                   [] {
                                     return Common::Tls::GetValue(Common::Tls::OUT_OF_INDEXES) ==
                                            nullptr;
                                   }},
                    InvalidKeyCase{"SetValue",
                                   [] {
                                     return !Common::Tls::SetValue(Common::Tls::OUT_OF_INDEXES,
                                                                   Value(1));
                                   }}),
    [](const auto& info) { return info.param.name; });

TEST(TlsKey, RoundTrip) {
  const Common::Tls::Key key = Common::Tls::AllocIndex(nullptr);
  // Stops the test here, since going on with the invalid key would only produce failed checks.
  ASSERT_NE(key, Common::Tls::OUT_OF_INDEXES);
  EXPECT_TRUE(Common::Tls::SetValue(key, Value(2)));
  EXPECT_EQ(Common::Tls::GetValue(key), Value(2));
  Common::Tls::FreeIndex(key);
}

// Writes to stderr because that is the stream EXPECT_EXIT matches its pattern against.
void PrintDestroyed(void*) { std::fputs("main thread value destroyed\n", stderr); }

TEST(TlsDeathTest, ProcessExitDestroysTheMainThreadsValues) {
  // The threadsafe style runs the test binary afresh for the child instead of only forking, which
  // matters after other tests have started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Common::Tls::SetSlot(kSlotA, Value(1), &PrintDestroyed);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "main thread value destroyed");
}

// After the exit-time shut-down nothing can be read or stored, and a new slot
// object cannot be made.
TEST(TlsDeathTest, NothingWorksAfterShutdown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child adds up its failures and exits with the sum, so code 0 means every call was refused.
  // The pattern also fixes the order: the value is destroyed by Shutdown, before the constructor's
  // error is printed.
  EXPECT_EXIT(
      {
        Common::Tls::SetSlot(kSlotA, Value(1), &PrintDestroyed);
        Common::Tls::Shutdown();
        int failures = 0;
        failures += Common::Tls::GetSlot(kSlotA) != nullptr;
        failures += Common::Tls::SetSlot(kSlotB, Value(2), nullptr);
        failures += Common::Tls::ResetSlot(kSlotA);
        try {
          Common::TlsObject object(nullptr, Value(1));
          // Reached only when the constructor did not throw, which counts as a failure.
          ++failures;
        } catch (const Common::Error& e) {
          failures += e.Code() != 6;
          failures += e.Message() != Common::String(GetMessageStringW(MSG_CREATION_FAILED));
          failures += std::string(e.Function()) != "TlsObject";
          std::fprintf(stderr, "code %u\n", static_cast<unsigned>(e.Code()));
        }
        std::exit(failures);
      },
      testing::ExitedWithCode(0), "main thread value destroyed\n(.|\n)*code 6");
}

}  // namespace
