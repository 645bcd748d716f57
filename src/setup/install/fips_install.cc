/*
 * Runs the fipsinstall operation of one directory's openssl command and waits for it.
 * RunFipsInstall builds the paths, then the command twice: as one line of text for messages and as
 * separate arguments for the child. The output is gathered in memory, and the caller's variables
 * are filled before a failing exit code is thrown, so they can be used in both cases.
 */
#include "setup/install/fips_install.h"

#include <memory>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/error/error.h"
#include "core/text/format_string.h"
#include "core/text/string_helpers.h"
#include "core/text/utf.h"
#include "files/child/child_process.h"
#include "files/util/memory_file.h"
#include "setup/install/openssl_names.h"

namespace {

constexpr const char* kSource = "install/openssl/fips_install/impl/run_fips_install";

// Avoids a doubled slash: "/a/" and "/a" both give "/a/fips.so" for "fips.so". An empty directory
// gives a path from the root.
std::string JoinDir(const std::string& directory, const std::string& name) {
  if (directory.empty()) return "/" + name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

}  // namespace

void RunFipsInstall(const std::string& directory, std::string* command, int* exitCode,
                    std::string* output) {
  const std::string openssl = JoinDir(directory, OpenSslCommandName());
  const std::string module = JoinDir(directory, FipsModuleName());
  const std::string config = JoinDir(directory, FipsModuleConfigName());
  // For reading only, in logs and in the error; it is not what gets executed. A change to the
  // arguments has to be made here and in the list below.
  const std::string line =
      FormatStringA("\"{0}\" fipsinstall -self_test_oninstall -module \"{1}\" -out \"{2}\"",
                    {openssl, module, config});
  // Set before the start, so the caller has the command line even when the child cannot be
  // started; the other two results are then left untouched.
  if (command != nullptr) *command = line;

  // The arguments are passed as they are: a path holding a quote cannot change them.
  std::shared_ptr<Common::MemoryFile> sink = Common::MemoryFile::Create();
  ChildProcess::CreateParams params;
  for (const std::string& argument :
       {openssl, std::string("fipsinstall"), std::string("-self_test_oninstall"),
        std::string("-module"), module, std::string("-out"), config}) {
    params.argv.push_back(WideFromUtf8(argument));
  }
  params.workingDirectory = WideFromUtf8(directory);
  params.stdIn = ChildProcess::MakeNullHandle();
  params.stdOut = ChildProcess::MakePipeHandle(sink);
  params.mergeStdErrToStdOut = true;
  // The sink is read only after the wait, when the child has ended.
  const int result = ChildProcess::Create(params)->Wait();
  const std::uint8_t* data = sink->GetData();
  // A null buffer goes with length 0, so a command that printed nothing gives an empty text.
  const std::string printed(reinterpret_cast<const char*>(data),
                            data != nullptr ? sink->Size() : 0);

  if (exitCode != nullptr) *exitCode = result;
  if (output != nullptr) *output = printed;
  if (result == 0) return;
  throw Common::Error(
      kFipsInstallFailed, GetMessageStringW(MSG_FIPS_INSTALL_FAILED),
      {Common::ErrorParam::Wide("command", WideFromUtf8(line)),
       Common::ErrorParam::Number("result", result), Common::ErrorParam::Narrow("output", printed)},
      MV_SITE("RunFipsInstall"));
}
