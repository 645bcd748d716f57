// For tests only: forgets the tool paths FindExecutable remembered, so that a test that
// points the tool directories at fixtures sees its own files and not a path found earlier
// in the same process. The program never calls it.
//
//   test_support::ScopedSystemPath tools(Common::SystemPath::kToolDirectories, dir + "/");
//   ForgetFoundExecutables();
#pragma once

void ForgetFoundExecutables();
