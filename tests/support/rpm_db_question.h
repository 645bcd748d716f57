// The run's question where rpm keeps its own database (run/sysfacts/system_rpm_db.h),
// for tests that script the commands of a run: the line it runs, and an answer naming a
// directory, so that rpm's database counts as there or missing as that directory is.
//
//   test_support::AnswerRpmDbPath(runner, dir.path());   // an existing directory: read as ever
//   EXPECT_EQ(runner.Lines()[0], test_support::kRpmDbPathQuestion);
#pragma once

#include <string>

#include "support/recording_runner.h"

namespace test_support {

inline const std::string kRpmDbPathQuestion =
    "LD_LIBRARY_PATH=\"${TOLVANE_SAVED_LD_LIBRARY_PATH:-}\" rpm --eval '%{_dbpath}' 2>/dev/null";

inline void AnswerRpmDbPath(RecordingRunner& runner, const std::string& database) {
  runner.Answer(kRpmDbPathQuestion, 0, database + "\n");
}

}  // namespace test_support
