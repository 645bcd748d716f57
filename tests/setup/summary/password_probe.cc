// A program for the password dialog's screen test: opens the text screen and runs the
// enhanced-security step against a fake service that has enhanced security on and accepts
// only the password "Correct-Horse-15x", then writes "result <0|1> set <password or ->"
// into the file named by its argument. It loads the machine's newt the way the setup
// program does.
//
//   password_probe /tmp/outcome
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

#include "core/text/utf.h"
#include "registration/standin/enhanced_security_testing.h"
#include "setup/summary/password_dialog.h"
#include "setup_base/loader/library_loader.h"
#include "setup_base/loader/run_time_libraries.h"
#include "setup_base/ui/text_screen.h"

namespace {

std::string g_set = "-";

class FakeService final : public EnhancedSecurity::EnhancedSecurityApi {
 public:
  bool IsEnhancedSecurityEnabled() override { return true; }
  bool ValidatePassword(const Common::String& password) override {
    return password == u"Correct-Horse-15x";
  }
  void SetPassword(const Common::String& password) override {
    g_set.clear();
    Utf16ToUtf8(g_set, password.c_str(), password.size());
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  if (argc != 2) return 2;
  if (!TryLoadLibraryList(kMachineNewtNames)) return 3;
  EnhancedSecurity::SetApiFactoryForTesting([] { return std::make_unique<FakeService>(); });
  OpenTextScreen();
  const bool result = AskEnhancedSecurityPassword();
  CloseTextScreen();
  if (std::FILE* out = std::fopen(argv[1], "w")) {
    std::fprintf(out, "result %d set %s\n", result ? 1 : 0, g_set.c_str());
    std::fclose(out);
  }
  return 0;
}
