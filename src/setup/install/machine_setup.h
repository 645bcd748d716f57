// Small machine-level steps and facts of an installation: the product's group and the
// directory name of the compiler run-time libraries the product ships.
//
//   std::string output;
//   if (!CreateProductGroup(output)) TraceLog::Info("%s", output.c_str());
#pragma once

#include <string>

// "groupadd -f tolvane 2>&1" without LD_LIBRARY_PATH and LD_PRELOAD; its output in
// `output`. False when it exited with a code other than 0.
bool CreateProductGroup(std::string& output);
// "8.2.1": the directory of the run-time libraries below the system libraries directory.
std::string GetRuntimeLibsVersion();
