// A machine of fixtures below one temporary directory: the entries of the system-path
// table (src/core/linux/system_paths.h) that a test points through it name files and
// directories below its root, so that the code under test reads and writes nothing of the
// real machine. It starts empty; a test makes what the machine should hold. When the
// machine goes, its entries go back, the latest first, and the directory is removed.
//
//   test_support::FakeMachine machine{{SystemPath::kUnameRelease, "release"},
//                                     {SystemPath::kReportLogDir, "var/log/reports/"}};
//   test_support::WriteFileText(machine.File("release"), "6.1.0-18-amd64\n");
//   machine.PointAt(SystemPath::kProcSwaps, "proc/swaps");
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/linux/system_paths.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace test_support {

class FakeMachine {
 public:
  // An entry of the table and its place below the root: "" is the root itself, and a
  // trailing '/' stays (for the entries the table holds with one).
  struct Entry {
    Common::SystemPath which;
    std::string place;
  };

  FakeMachine() = default;
  FakeMachine(std::initializer_list<Entry> entries);
  ~FakeMachine();
  FakeMachine(const FakeMachine&) = delete;
  FakeMachine& operator=(const FakeMachine&) = delete;

  // Points `which` at `place` below the root; pointed again, it goes back to the earlier
  // place first when the machine goes.
  void PointAt(Common::SystemPath which, const std::string& place);
  void PointAt(const std::vector<Entry>& entries);

  // The root, and a place below it, as TempDir gives them.
  const std::string& path() const { return root_.path(); }
  std::string File(const std::string& place) const {
    return place.empty() ? root_.path() : root_.File(place);
  }

 private:
  TempDir root_;
  std::vector<std::unique_ptr<ScopedSystemPath>> entries_;
};

}  // namespace test_support
