// Fuzz target of the EFI load-option and device-path readers: arbitrary bytes as the data
// of a Boot#### variable. Reading must never crash or read past the input, and an option
// that reads must read again, unchanged, from its own written form.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "kmod/uefi/device_path_node.h"
#include "kmod/uefi/load_options.h"

namespace {

void ReadNodes(const std::vector<std::uint8_t>& bytes) {
  Uefi::DataCursor cursor(bytes.data(), bytes.size());
  std::vector<std::uint8_t> out;
  std::shared_ptr<Uefi::EfiDevicePathNode> node;
  while (!Uefi::GetEfiDevicePathNode(node, cursor)) {
    const std::size_t before = out.size();
    node->Serialize(out);
    if (out.size() - before < node->GetLength()) std::abort();
  }
}

void ReadOption(const std::vector<std::uint8_t>& bytes) {
  auto option = std::make_shared<Uefi::LoadOptionsImpl>();
  Uefi::DataCursor cursor(bytes.data(), bytes.size());
  if (option->Fill(cursor)) return;
  if (cursor.remaining < 0) std::abort();
  Common::String text;
  option->Dump(text);
  option->Verify();
  std::vector<std::uint8_t> written;
  option->Serialize(written);

  Uefi::LoadOptionsImpl again;
  Uefi::DataCursor second(written.data(), written.size());
  if (again.Fill(second) || second.remaining != 0) std::abort();
  std::vector<std::uint8_t> rewritten;
  again.Serialize(rewritten);
  if (rewritten != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that a read past the end is caught by the sanitizer.
  const std::vector<std::uint8_t> bytes(data, data + size);
  ReadNodes(bytes);
  ReadOption(bytes);
  return 0;
}
