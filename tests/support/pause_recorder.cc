/*
 * Waits arrive through a plain function hook, which carries no object, so they go into one
 * mutex-guarded list of the process that each new recorder empties.
 */
#include "support/pause_recorder.h"

#include <mutex>

namespace test_support {
namespace {

std::mutex g_mutex;
std::vector<std::uint32_t> g_pauses;

void Record(std::uint32_t milliseconds) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_pauses.push_back(milliseconds);
}

}  // namespace

PauseRecorder::PauseRecorder() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_pauses.clear();
  }
  // Hooked in after the clearing, so that no wait this installation records is wiped.
  previous_ = Common::SetPauseHook(&Record);
}

PauseRecorder::~PauseRecorder() { Common::SetPauseHook(previous_); }

std::vector<std::uint32_t> PauseRecorder::Pauses() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_pauses;
}

}  // namespace test_support
