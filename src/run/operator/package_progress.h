// Progress of a package transaction as the transaction and the install methods report it,
// without knowing the screen: the operator (run/operator/operator.h) makes the
// window, the transaction names each package it starts and the package tool moves the bar.
//
//   std::unique_ptr<rpmProgress> progress = Setup::CurrentOperator().PackageProgress(title, total);
//   progress->StartItem(size, name, summary);   // once per package
//   progress->Update(42, 100);                  // within the package
#pragma once

#include <cstdint>

class rpmProgress {
 public:
  // Closes whatever window the progress opened (the top window of the screen).
  virtual ~rpmProgress() = default;
  // A new package begins; name and summary are local multibyte texts.
  virtual void StartItem(std::uint64_t size, const char* name, const char* summary) = 0;
  // Progress within the current package; a total of 0 stands for the package's size.
  virtual void Update(std::uint64_t done, std::uint64_t total) = 0;
};
