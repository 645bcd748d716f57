// Whether the machine boots by UEFI, and whether Secure Boot is on.
#include "core/base/run_value.h"
#include "kmod/uefi/boot_order.h"
#include "kmod/uefi/uefi_support_impl.h"

namespace Uefi {
namespace {

constinit Detail::ProcessOnce<bool> secure_boot;

bool ReadSecureBoot() {
  // Every failure on the way, from no UEFI to an unreadable variable, gives false, so false can
  // also mean that the state could not be determined.
  if (!IsUefiSystem()) return false;
  auto variable = CreateVariable(EfiGlobalVariableGuid(), u"SecureBoot", 0);
  if (!variable->Exists()) return false;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  if (variable->GetData(data, size)) return false;
  return size == 1 && data[0] == 1;
}

const Common::RunValue kRun(&Detail::ResetSecureBootState);

}  // namespace

// Not cached: each call tries to create a boot order and takes success as the answer.
bool IsUefiSystem() {
  std::shared_ptr<BootOrder> order;
  return !CreateBootOrder(order);
}

bool IsSecureBootEnabled() { return secure_boot.Get(ReadSecureBoot); }

void Detail::ResetSecureBootState() { secure_boot.Reset(); }

}  // namespace Uefi
