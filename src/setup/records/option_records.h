// The records the program makes from its options for the libraries below it, which take
// the values they use and never read the command line: the operator's HTTP proxy, which
// the entry hands to the HTTP library once the options are read, the options of the
// registration strategy, made when the install driver makes the strategy (the injected
// parameters may have completed the cloud address and the enrollment token by then), and
// those of the kernel-module installer.
//
//   Http::SetUserProxySettings(GetUserProxySettings(Options()));
//   std::shared_ptr<RegisterHelper> helper =
//       CreateRegisterHelper(RegistrationOptionsOf(Options()));
//   KernelModuleInstaller::Instance().Init(transaction, KernelModuleOptionsOf(Options()));
#pragma once

#include <optional>

#include "http/proxy/http_proxy_settings.h"
#include "kmod/installer/kernel_module_installer.h"
#include "registration/strategy/registration_options.h"
#include "run/options/setup_options.h"

// The operator's proxy when --http-proxy-host was given (port 80 unless --http-proxy-port
// is not 0; login and password empty when not given), else none.
std::optional<HttpProxySettings> GetUserProxySettings(const SetupOptions& options);

// The registration strategies' values of the options, copied as they stand.
Registration::RegistrationOptions RegistrationOptionsOf(const SetupOptions& options);

// The kernel-module installer's values of the options.
KernelModuleOptions KernelModuleOptionsOf(const SetupOptions& options);
