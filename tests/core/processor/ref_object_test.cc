// Counted objects and the processor singletons: release, creation under
// contention, the shutdown list (newest first, held singletons, singletons
// made after shutdown) and the exit steps. Tests that need a process without
// other singletons run as threadsafe death tests, in a fresh process.
#include "core/processor/ref_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "core/diag/trace.h"
#include "core/processor/singleton.h"

namespace {

using Processor::Singleton;

// Follows counted objects from creation to the last release, first alone and then as singletons
// that the shutdown list also holds. Counted reports its end through a flag, which must outlive
// it; Probe writes to stderr instead, so that a death test can match the order of destruction as
// text. Each death test keeps its steps in a lambda that ends the process itself, by std::_Exit
// where exit handlers must stay out of the result.
class Counted : public Processor::RefObject {
 public:
  explicit Counted(bool* destroyed) : destroyed_(destroyed) {}

 protected:
  // Protected, so outside code cannot delete the object or put it on the stack; it has to go
  // through Release.
  ~Counted() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

TEST(RefObjectTest, LastReleaseDestroys) {
  bool destroyed = false;
  auto* object = new Counted(&destroyed);
  // A new object already carries its creator's reference, so the count runs 1, 2, 1 and then 0.
  EXPECT_EQ(object->RefCount(), 1);
  object->AddRef();
  object->Release();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(object->RefCount(), 1);
  object->Release();
  EXPECT_TRUE(destroyed);
}

TEST(RefObjectTest, AllocationMarksTheLibraryActive) {
  bool destroyed = false;
  Processor::Release(new Counted(&destroyed));
  // The object is already gone here: the flag stays set after its release.
  EXPECT_TRUE(Processor::IsProcessorActive());
  Processor::Release(nullptr);  // a null release does nothing
}

// Singleton probes that write their letter to stderr when destroyed.
template <char Letter>
class Probe : public Processor::RefObject {
 public:
  int Value() const { return 42; }

 protected:
  Probe() = default;
  ~Probe() override {
    // The level printed tells whether the object went before or after shutdown raised the trace
    // threshold.
    std::fprintf(stderr, "~%c(level %d) ", Letter, GetTraceLevel());
    std::fflush(stderr);
  }
};
using A = Probe<'A'>;
using B = Probe<'B'>;
using C = Probe<'C'>;

class Throwing : public Processor::RefObject {
 protected:
  Throwing() { throw std::runtime_error("cannot build"); }
};

TEST(SingletonTest, ThrowingConstructorLeavesNoInstance) {
  using ThrowingSingleton = Singleton<Throwing, true>;
  EXPECT_THROW(ThrowingSingleton::GetInstance(), std::runtime_error);
  // The failed first call must leave neither a half-built instance nor a blocked creation path:
  // this call runs the constructor again and gets its exception.
  EXPECT_THROW(ThrowingSingleton::GetInstance(), std::runtime_error);  // tried again
}

class SingletonDeathTest : public testing::Test {
 protected:
  // In this style GoogleTest starts the test binary again for the death test, so singletons made
  // by earlier tests do not exist in the child.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SingletonDeathTest, ConcurrentFirstUseMakesOneInstance) {
  auto scenario = [] {
    std::atomic<int> ready{0};
    A* got[2] = {};
    auto take = [&](int i) {
      ready.fetch_add(1);
      // A spin barrier: neither thread goes on until both have arrived, so that the two first
      // calls overlap as closely as possible.
      while (ready.load() < 2) {
      }
      got[i] = Singleton<A, true>::GetInstance();
    };
    std::thread first(take, 0);
    std::thread second(take, 1);
    first.join();
    second.join();
    // Two callers and the head link of the shutdown list.
    const bool ok = got[0] == got[1] && got[0]->RefCount() == 3;
    std::fprintf(stderr, ok ? "one instance, count 3" : "unexpected");
    std::_Exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "one instance, count 3");
}

TEST_F(SingletonDeathTest, ShutdownDestroysNewestFirst) {
  auto scenario = [] {
    // GetInstance gives the caller a reference of its own. Releasing it leaves the one of the
    // shutdown list, so the shutdown below drops the last reference and destroys the object.
    Singleton<A, true>::GetInstance()->Release();
    Singleton<B, true>::GetInstance()->Release();
    Singleton<C, true>::GetInstance()->Release();
    Processor::ShutdownSingletons();
    std::fprintf(stderr, "state %d ", Processor::ShutdownListState());
    std::_Exit(0);
  };
  EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "~C.* ~B.* ~A.* state 1");
}

TEST_F(SingletonDeathTest, HeldSingletonOutlivesShutdown) {
  auto scenario = [] {
    // This reference is kept over the shutdown: the count goes from 2 to 1 there, and A stays
    // usable until the release below. B, held by the list alone, is destroyed during shutdown.
    A* held = Singleton<A, true>::GetInstance();
    Singleton<B, true>::GetInstance()->Release();
    Processor::ShutdownSingletons();
    std::fprintf(stderr, "shut down, still %d ", held->Value());
    held->Release();
    std::fprintf(stderr, "released");
    std::_Exit(0);
  };
  EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "~B.*shut down, still 42 ~A.*released");
}

TEST_F(SingletonDeathTest, InstanceAfterShutdownIsUnlinked) {
  auto scenario = [] {
    // Once shutdown has run, a new singleton gets no link in the list. Its count is therefore 1
    // rather than 2, and its caller is the one who must release it.
    Processor::ShutdownSingletons();
    A* late = Singleton<A, true>::GetInstance();
    std::fprintf(stderr, "count %lld ", static_cast<long long>(late->RefCount()));
    late->Release();  // the only reference: destroyed at once
    std::fprintf(stderr, "after release");
    std::_Exit(0);
  };
  EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "count 1 ~A.*after release");
}

TEST_F(SingletonDeathTest, GetInstanceAfterDestructionBuildsANewOne) {
  auto scenario = [] {
    A* first = Singleton<A, true>::GetInstance();
    first->Release();
    Processor::ShutdownSingletons();  // destroys it
    // Destruction has to clear the stored instance, or this call would return a dangling pointer.
    // The new object comes after shutdown and is unlinked, so its release destroys it and prints
    // the second "~A".
    A* second = Singleton<A, true>::GetInstance();
    std::fprintf(stderr, "value %d ", second->Value());
    second->Release();
    std::_Exit(0);
  };
  EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "~A.*value 42 ~A");
}

// At process exit the singletons go newest first, while the trace threshold
// is still the normal one; the processor shutdown raises it afterwards.
TEST_F(SingletonDeathTest, ExitDestroysNewestFirstThenRaisesTraceLevel) {
  auto scenario = [] {
    SetTraceLevel(2);
    Singleton<A, true>::GetInstance()->Release();
    Singleton<B, true>::GetInstance()->Release();
    // Unlike std::_Exit this runs the exit handlers, and they alone destroy the singletons here,
    // as the scenario makes no shutdown call.
    std::exit(0);
  };
  EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "~B\\(level 2\\) ~A\\(level 2\\)");
}

TEST_F(SingletonDeathTest, ProcessorShutdownRaisesTraceLevelAndClearsTheFlag) {
  auto scenario = [] {
    SetTraceLevel(2);
    Singleton<A, true>::GetInstance()->Release();
    // Called directly, it raises the threshold before the singletons go, so A prints level 6,
    // where the plain exit above prints 2. Starting from level 2 makes the change visible.
    Processor::ProcessorShutdown();
    std::fprintf(stderr, "level %d active %d state %d", GetTraceLevel(),
                 Processor::IsProcessorActive() ? 1 : 0, Processor::ShutdownListState());
    std::_Exit(0);
  };
  EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "~A\\(level 6\\) level 6 active 0 state 1");
}

}  // namespace
