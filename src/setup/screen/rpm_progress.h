// The text interface's package progress windows: a full window with the package's name,
// size and summary and two bars (the package and the whole transaction), or a status
// window naming the package. With the screen off both print a few plain lines.
//
//   std::unique_ptr<rpmProgress> progress = CreateRpmProgressWindow(title, totalBytes);
//   progress->StartItem(size, name, summary);   // once per package
//   progress->Update(42, 100);                  // within the package
#pragma once

#include <cstdint>
#include <memory>

#include "run/operator/package_progress.h"

// The progress window of a transaction of `total` bytes; screen off: prints the title, then
// each package's name on a line.
std::unique_ptr<rpmProgress> CreateRpmProgressWindow(const char* title, std::uint64_t total);
// A status window per package; screen off: the title, then "name..." and "Done" per package.
std::unique_ptr<rpmProgress> CreateStatusProgress(const char* title);
