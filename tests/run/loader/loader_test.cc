// The run-time library loader in-process: generated entry points hand every kind of
// argument on and bind on the first call, data objects are found by name, a missing name
// or library ends the process as the program must, the handle table keeps the order of
// loading, and the program's list names what Debian's popt has.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "run/loader/bound_names.h"
#include "run/loader/library_loader.h"

extern "C" {
long mv_lazy_test_eight(long a, long b, long c, long d, long e, long f, long g, long h);
double mv_lazy_test_sum(int count, ...);
double mv_lazy_test_mixed(double x, int n, double y);
void mv_lazy_test_missing();
}

std::span<const BoundName> LazyTestNames();

namespace {

void LoadTestLibrary() {
  static const bool loaded = TryLoadLibrary(MV_LAZY_TEST_LIBRARY);
  ASSERT_TRUE(loaded) << dlerror();
}

TEST(BoundEntryPoints, HandEveryKindOfArgumentOnAndBindOnce) {
  LoadTestLibrary();
  // The first call of each takes the slow path, which must keep the vector-register count
  // of a variable list and the stack arguments.
  EXPECT_DOUBLE_EQ(mv_lazy_test_sum(3, 1.5, 2.25, 4.0), 7.75);
  EXPECT_EQ(mv_lazy_test_eight(1, 2, 3, 4, 5, 6, 7, 8), 87654321);
  EXPECT_DOUBLE_EQ(mv_lazy_test_mixed(1.5, 4, 0.25), 6.25);
  EXPECT_DOUBLE_EQ(mv_lazy_test_sum(2, 0.5, 0.25), 0.75);
  EXPECT_EQ(mv_lazy_test_eight(8, 7, 6, 5, 4, 3, 2, 1), 12345678);
  EXPECT_EQ(LazyTestNames().size(), 5u);
  EXPECT_TRUE(LazyTestNames()[4].data);
}

TEST(BoundEntryPoints, ADataObjectIsFoundByName) {
  LoadTestLibrary();
  const int* data = static_cast<const int*>(BoundData("mv_lazy_test_data"));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[0], 17);
  EXPECT_EQ(data[1], 42);
  EXPECT_EQ(BoundData("mv_lazy_test_data"), data);
}

TEST(BoundEntryPointsDeathTest, ANameNoLibraryHasEndsTheRunWith1) {
  LoadTestLibrary();
  EXPECT_EXIT(mv_lazy_test_missing(), ::testing::ExitedWithCode(1),
              "^Symbol not found: mv_lazy_test_missing\n$");
}

TEST(LibraryLoaderDeathTest, ALibraryThatMustLoadEndsTheRunWith255AndItsReason) {
  EXPECT_EXIT(ForceLoadLibrary("/nonexistent/libmv.so"), ::testing::ExitedWithCode(255),
              "^/nonexistent/libmv.so: cannot open shared object file: No such file or "
              "directory\n$");
}

TEST(LibraryLoader, AListStopsAtTheFirstThatLoadsAndTheTableKeepsTheOrder) {
  const std::size_t before = LoadedLibraryCount();
  EXPECT_FALSE(TryLoadLibraryList({"libmv-none.so", "libmv-none.so.1"}));
  EXPECT_EQ(LoadedLibraryCount(), before);
  ASSERT_TRUE(TryLoadLibraryList({"libmv-none.so", "libpopt.so.0", "libnewt.so.0.52"}));
  ASSERT_EQ(LoadedLibraryCount(), before + 1);
  EXPECT_NE(dlsym(LoadedLibraryHandle(before), "poptGetContext"), nullptr);
  EXPECT_EQ(dlsym(LoadedLibraryHandle(before), "newtInit"), nullptr) << "newt was not loaded";
  EXPECT_EQ(LoadedLibraryHandle(LoadedLibraryCount()), nullptr);
}

TEST(LibraryLoader, AMappedLibraryIsRecordedInsteadOfLoadedAgain) {
  EXPECT_EQ(RecordLoadedLibrary("libmv-none.so.3"), nullptr);
  const std::size_t before = LoadedLibraryCount();
  void* handle = RecordLoadedLibrary("libstdc++.so.6");  // linked into every test
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(LoadedLibraryHandle(before), handle);
  EXPECT_EQ(handle, dlopen("libstdc++.so.6", RTLD_LAZY | RTLD_NOLOAD));
}

// The screen's newt names: tests/setup/screen/newt_names_test.cc.
TEST(BoundNames, TheProgramsListIsWhatDebiansPoptProvides) {
  void* popt = dlopen("libpopt.so.0", RTLD_LAZY);
  ASSERT_NE(popt, nullptr);
  int functions = 0;
  for (const BoundName& bound : BoundNames()) {
    EXPECT_EQ(std::string(bound.library), "popt");
    EXPECT_NE(dlsym(popt, bound.name), nullptr) << bound.name;
    if (!bound.data) ++functions;
  }
  EXPECT_EQ(functions, 9);
}

}  // namespace
