/*
 * Keeps one scoped override for each entry pointed, in the order of pointing.
 */
#include "support/fake_machine.h"

namespace test_support {

FakeMachine::FakeMachine(std::initializer_list<Entry> entries) {
  for (const Entry& entry : entries) PointAt(entry.which, entry.place);
}

// Popped from the back by hand, since the language does not fix the order in which a vector
// destroys its elements.
FakeMachine::~FakeMachine() {
  while (!entries_.empty()) entries_.pop_back();
}

void FakeMachine::PointAt(Common::SystemPath which, const std::string& place) {
  entries_.push_back(std::make_unique<ScopedSystemPath>(which, File(place)));
}

void FakeMachine::PointAt(const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) PointAt(entry.which, entry.place);
}

}  // namespace test_support
