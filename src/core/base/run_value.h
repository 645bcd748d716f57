// The values a run keeps from their first use to its end (a decision made once, an
// operator's answer, an object made on first use, a flag, a replaced seam) register where
// they are declared how they go back to their start. The program never calls the resets:
// they let one process begin a new run, which is how a test starts from a clean one.
//
// A reset puts back its own value and nothing else, and may not depend on another value
// of the run (read it, call code that uses it, or expect it reset already or not yet):
// the resets run in the order the values were registered, which for values of different
// files is the order in which the linker placed their initialisers: no file controls it.
//
//   namespace { int consent = -1; const Common::RunValue kConsent([] { consent = -1; }); }
#pragma once

namespace Common {

class RunValue {
 public:
  using Reset = void (*)();
  // Adds `reset` to the resets of the process; made before main, on one thread.
  explicit RunValue(Reset reset);
  RunValue(const RunValue&) = delete;
  RunValue& operator=(const RunValue&) = delete;
};

// Every registered reset, in the order of registration (the linker's across files).
void ResetRunValues();

}  // namespace Common
