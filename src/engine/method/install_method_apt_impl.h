// Inside the apt install method: the run's consent answer, which a new run forgets, and the
// reader of apt-get's output that turns dpkg's database reading into progress.
#pragma once

#include <cstddef>
#include <string>

class rpmProgress;

// -1 not asked yet, 0 refused, 1 agreed.
int& AptConsentAnswer();

// Fed apt-get's output piece by piece: every "Reading database ... N" with N from 6 to 99
// moves the progress to N - 5; the last bytes of a piece are kept, so that a marker split
// between two pieces is found.
class AptProgressScanner {
 public:
  // A null progress only reads.
  explicit AptProgressScanner(rpmProgress* progress) : progress_(progress) {}
  void Feed(const char* data, std::size_t size);

 private:
  rpmProgress* progress_;
  std::string pending_;
};
