// Inside the upgrade tool client: the splitter that cuts the tool's standard output into
// JSON objects, the bridge that decodes each object by its control type into IpcControl
// calls, and the running tool's handle that folds the outcome into one error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/child/child_process.h"
#include "files/iface/file.h"
#include "files/util/memory_file.h"
#include "setup/upgrade/upgrade_client.h"

namespace Json {
class Value;
}

namespace EnterpriseUpgrade {

class JsonConsumer {
 public:
  virtual ~JsonConsumer() = default;
  virtual void Consume(const Json::Value& object) = 0;
};

// The largest report object collected; a longer one is dropped with one log line.
inline constexpr std::size_t kMaxReportObject = 16u << 20;

// An output sink that hands every complete top-level JSON object of the bytes written into
// it to the consumer; text between objects is dropped, braces inside strings do not count,
// objects may be split over writes or share one. Not thread-safe: one writer.
class JsonStream final : public o_file {
 public:
  explicit JsonStream(JsonConsumer& consumer, std::size_t maxObject = kMaxReportObject);

  void Write(const void* buffer, std::uint64_t size, std::uint64_t& done) override;

 private:
  enum class State { kBetween, kObject, kString };
  void Scan(char byte);
  void Append(char byte);
  void HandOn();

  JsonConsumer& consumer_;
  std::size_t maxObject_;
  State state_ = State::kBetween;
  std::uint32_t depth_ = 0;
  bool escape_ = false;
  bool oversized_ = false;
  std::string buffer_;
};

// Decodes report objects into the caller's IpcControl; completion reports also go to the
// trap.
class IpcBridge final : public JsonConsumer {
 public:
  IpcBridge(std::shared_ptr<IpcControl> control, IpcCompletionTrap& trap);
  void Consume(const Json::Value& object) override;

 private:
  void ConsumeAction(std::uint32_t type, const Json::Value& object);

  std::shared_ptr<IpcControl> control_;
  IpcCompletionTrap& trap_;
};

// `cause` linked behind the last record of `chain` with a code other than 0; records shared
// with other holders are copied first. An empty chain gives `cause`.
Common::Error AppendInnermostCause(const Common::Error& chain, const Common::Error& cause);

class UpgradeControlImpl final : public UpgradeToolControl, public IpcCompletionTrap {
 public:
  explicit UpgradeControlImpl(std::shared_ptr<IpcControl> control);
  // Starts the tool with these arguments (the tool's path first).
  void Start(const std::vector<Common::String>& arguments);

  Common::Error Wait() override;
  void Interrupt() override;
  void SetCompletion(const Common::Error& error) override;

 private:
  Common::Error ProcessResult(int exitCode);

  // Declared in the reverse of the order they go: the process (which waits for the tool)
  // before the sinks it writes into.
  Common::Error completion_;
  IpcBridge bridge_;
  std::shared_ptr<JsonStream> stream_;
  std::shared_ptr<Common::MemoryFile> stderr_;
  std::shared_ptr<ChildProcess::Control> process_;
  std::vector<Common::String> commandLine_;
};

}  // namespace EnterpriseUpgrade
