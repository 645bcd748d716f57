// The run's temporary directory: the --tmp-dir value with symbolic links resolved, or
// "/var/tmp". Settled once by the program entry after the options are parsed; every
// temporary file and extraction of the run goes below it.
//
//   ResolveTempDirOption();                       // FatalError when --tmp-dir is unusable
//   std::string pattern = MakeTempPath("mvsetup.XXXXXX");
//   std::FILE* capture = CreateAnonymousTempFile();  // a tool's output, nameless
#pragma once

#include <cstdio>
#include <string>

// Replaces --tmp-dir by its real path, or sets it to "/var/tmp" when it was not given.
void ResolveTempDirOption();
// The temporary directory ("/var/tmp" while it is not settled).
std::string GetTempDir();
// The temporary directory, "/" and the name.
std::string MakeTempPath(const char* name);
// A read-write stream on a new temporary file below the temporary directory whose name
// is already removed; raises FatalError when it cannot be made.
std::FILE* CreateAnonymousTempFile();
