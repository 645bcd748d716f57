// The agent-core library's log lines captured in memory for the length of one test: the
// capture is the library's log sink, with the threshold it is given (0: errors only); the
// previous sink and threshold come back when it goes.
//
//   test_support::OskLogCapture log;
//   osk_error_free(osk_get_home_path(buffer, 1, &needed));
//   EXPECT_THAT(log.Lines(), ElementsAre(StartsWith("level=err; message=osk error: ")));
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "agentcore/capi/osk.h"
#include "agentcore/records/osk_records.h"

namespace test_support {

class OskLogCapture {
 public:
  explicit OskLogCapture(int threshold = 0)
      : sink_(Osk::GlobalSettings().logSink),
        context_(Osk::GlobalSettings().logSinkContext),
        threshold_(Osk::GlobalSettings().logThreshold) {
    osk_set_log_sink(&Collect, this);
    osk_set_log_threshold(threshold);
  }
  ~OskLogCapture() {
    osk_set_log_sink(sink_, context_);
    osk_set_log_threshold(threshold_);
  }
  OskLogCapture(const OskLogCapture&) = delete;
  OskLogCapture& operator=(const OskLogCapture&) = delete;

  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }
  // Every line joined with "\n", for a search through the whole log.
  std::string Text() const {
    std::string text;
    for (const std::string& line : Lines()) text += line + "\n";
    return text;
  }

 private:
  static void Collect(const char* line, void* self) {
    auto* capture = static_cast<OskLogCapture*>(self);
    std::lock_guard<std::mutex> hold(capture->lock_);
    capture->lines_.push_back(line);
  }

  osk_log_callback_t sink_;
  void* context_;
  int threshold_;
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

}  // namespace test_support
