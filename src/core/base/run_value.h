// The values a run keeps from their first use to its end (a decision made once, an
// operator's answer, an object made on first use, a flag, a replaced seam) register where
// they are declared how they go back to their start. The program never calls the resets:
// they let one process begin a new run, which is how a test starts from a clean one.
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

// Every registered reset, in the order of registration.
void ResetRunValues();

}  // namespace Common
