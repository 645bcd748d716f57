// The rules the program entry applies to the parsed options, in its order: implications,
// the uninstall-mode rule, the credential conflicts and the device-authorization decision
// first, then (after the arguments are logged) the proxy and registration-transport
// checks. Every refusal is a FatalError.
//
//   ApplyOptionRules(Options());
//   CheckProxyOptions(Options());
//   CheckRegistrationTransport(Options());
#pragma once

struct SetupOptions;

// --auto-update implies --auto; --no-purge needs --uninstall; credential conflicts;
// whether device authorization may be offered (oauth2Allowed).
void ApplyOptionRules(SetupOptions& options);

// A proxy port, login or password needs the proxy host.
void CheckProxyOptions(const SetupOptions& options);

// The transport must be known and agree with the pinned key; a pinned key alone selects
// "https-pinned-public-key".
void CheckRegistrationTransport(SetupOptions& options);

// FatalError "Options '<first>' and '<second>' are mutually exclusive.".
[[noreturn]] void RaiseOptionConflict(const char* first, const char* second);

// Automatic-update mode forced by the invoked name "linux_agent.inst".
void ForceAutoUpdateByName(SetupOptions& options, const char* invokedName);
