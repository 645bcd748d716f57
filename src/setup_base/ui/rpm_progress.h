// Progress of a package transaction as the transaction and the install methods report it,
// without knowing the screen: a full window with the package's name, size and summary and
// two bars (the package and the whole transaction), or a status window naming the
// package. With the screen off both print a few plain lines.
//
//   std::unique_ptr<rpmProgress> progress = CreateRpmProgressWindow(title, totalBytes);
//   progress->StartItem(size, name, summary);   // once per package
//   progress->Update(42, 100);                  // within the package
#pragma once

#include <cstdint>
#include <memory>

class rpmProgress {
 public:
  // Closes whatever window the progress opened (the top window of the screen).
  virtual ~rpmProgress() = default;
  // A new package begins; name and summary are local multibyte texts.
  virtual void StartItem(std::uint64_t size, const char* name, const char* summary) = 0;
  // Progress within the current package; a total of 0 stands for the package's size.
  virtual void Update(std::uint64_t done, std::uint64_t total) = 0;
};

// The progress window of a transaction of `total` bytes; screen off: prints the title, then
// each package's name on a line.
std::unique_ptr<rpmProgress> CreateRpmProgressWindow(const char* title, std::uint64_t total);
// A status window per package; screen off: the title, then "name..." and "Done" per package.
std::unique_ptr<rpmProgress> CreateStatusProgress(const char* title);
