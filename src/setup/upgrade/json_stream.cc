/*
 * Cuts a byte stream into top-level JSON objects and parses each one for the consumer. Write feeds
 * Scan byte by byte; Scan follows braces and strings, Append collects the text, and HandOn parses
 * it once the outermost brace closes. The state lives in members, so an object may end in a later
 * Write than it began.
 */
#include <json/reader.h>
#include <json/value.h>

#include <exception>
#include <memory>

#include "run/log/trace_log.h"
#include "setup/upgrade/upgrade_client_impl.h"

namespace EnterpriseUpgrade {

JsonStream::JsonStream(JsonConsumer& consumer, std::size_t maxObject)
    : consumer_(consumer), maxObject_(maxObject) {}

// Reports the whole buffer as written whatever it holds, so malformed output never looks like a
// failed write.
void JsonStream::Write(const void* buffer, std::uint64_t size, std::uint64_t& done) {
  done = size;
  const char* bytes = static_cast<const char*>(buffer);
  for (std::uint64_t i = 0; i < size; ++i) Scan(bytes[i]);
}

void JsonStream::Scan(char byte) {
  switch (state_) {
    case State::kBetween:
      if (byte != '{') return;
      state_ = State::kObject;
      depth_ = 1;
      Append(byte);
      return;
    case State::kObject:
      Append(byte);
      if (byte == '{') {
        ++depth_;
      } else if (byte == '"') {
        // Inside a string braces are not counted: {"a":"}"} ends at its last brace, not at the
        // quoted one.
        state_ = State::kString;
      } else if (byte == '}' && --depth_ == 0) {
        HandOn();
        state_ = State::kBetween;
      }
      return;
    case State::kString:
      Append(byte);
      if (escape_) {
        escape_ = false;
      } else if (byte == '\\') {
        // The next byte is taken literally, so \" does not end the string, while in \\" the second
        // backslash clears the flag and the quote does.
        escape_ = true;
      } else if (byte == '"') {
        state_ = State::kObject;
      }
      return;
  }
}

// An object that never ends would otherwise grow without bound: past the limit its bytes
// are no longer kept, but its braces are still followed to find where it ends.
void JsonStream::Append(char byte) {
  if (oversized_) return;
  if (buffer_.size() >= maxObject_) {
    TraceLog::Warning("Upgrade tool report longer than %zu bytes dropped", maxObject_);
    oversized_ = true;
    // Swapping with an empty string gives the memory back, which clear() need not do.
    std::string().swap(buffer_);
    return;
  }
  buffer_.push_back(byte);
}

void JsonStream::HandOn() {
  const bool complete = !oversized_;
  // Reset before any return, so that a dropped or malformed object leaves nothing behind for the
  // next one.
  oversized_ = false;
  std::string text;
  text.swap(buffer_);
  if (!complete) return;
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &value, nullptr)) return;
  } catch (const std::exception&) {
    return;  // too deeply nested for the reader: malformed for us
  }
  if (!value.isObject()) return;
  try {
    consumer_.Consume(value);
  } catch (const std::exception& e) {
    TraceLog::Warning("Upgrade tool report not handled: %s", e.what());
  } catch (const Common::Error& e) {
    TraceLog::Warning("Upgrade tool report not handled: error 0x%X", e.Code());
  }
}

}  // namespace EnterpriseUpgrade
