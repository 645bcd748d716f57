// The headers package of the running kernel, which module builds compile against and
// which carries the kernel's sign-file tool, installed through the distribution's package
// tool when it is missing. (Its name comes from the detection record: GetKernelHeadersPackage.)
//
//   if (!install_kernel_headers()) SetSecureBootStatus(SecureBootStatus::NoKernelHeaders);
#pragma once

// True when the package is present or was installed, or when the distribution uses
// neither yum nor apt. A failure is logged; with the operator's consent to the package
// tool it is also shown in an error box.
bool install_kernel_headers();
