/*
 * Builds the launcher's errors and the masked command text they carry. Masking works on a copy, so
 * the caller keeps the real values it still needs to start the program. A failed system call gives
 * an error with the arguments and the call's name; a broken report or pipe gives one that carries
 * only its cause.
 */
#include "files/child/child_errors.h"

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/cmdline/option_mask.h"

namespace ChildProcess {

// Masks while each argument is still an element of its own, then joins: {"rpm", "-qa"} gives
// "[rpm,-qa]" and an empty list "[]". Commas inside an argument are not escaped, so the text
// cannot be split back reliably.
Common::String CmdlineParameter(const std::vector<Common::String>& arguments) {
  std::vector<Common::String> masked = arguments;
  MaskSecretOptionValues(masked);
  Common::String text = u"[";
  for (std::size_t i = 0; i < masked.size(); ++i) {
    if (i != 0) text.push_back(u',');
    text += masked[i];
  }
  text.push_back(u']');
  return text;
}

Common::String MaskedCommandLine(const Common::String& commandLine) {
  Common::String masked = commandLine;
  MaskSecretsInCommandLine(masked);
  return masked;
}

Common::Error MakePlatformError(const Common::ErrorSite& site,
                                const std::vector<Common::String>& arguments, const char* libcCall,
                                const Common::String* file, int errnoValue) {
  using Common::ErrorParam;
  const char16_t* text = GetMessageStringW(MSG_CHILD_PLATFORM_API_ERROR);
  Common::String cmdline = CmdlineParameter(arguments);
  // Just one branch runs, so cmdline is moved from once.
  Common::Error error = file != nullptr
                            ? Common::Error(kPlatformApiError, text,
                                            {ErrorParam::Wide("cmdline", std::move(cmdline)),
                                             ErrorParam::Narrow("libcCall", libcCall),
                                             ErrorParam::Wide("file", *file)},
                                            site)
                            : Common::Error(kPlatformApiError, text,
                                            {ErrorParam::Wide("cmdline", std::move(cmdline)),
                                             ErrorParam::Narrow("libcCall", libcCall)},
                                            site);
  if (errnoValue != 0) Common::AddPosixError(error, errnoValue, site);
  return error;
}

Common::Error MakeCommunicationError(const Common::ErrorSite& site, int errnoValue,
                                     const Common::Error& reason) {
  Common::Error error(kCommunicationAborted, GetMessageStringW(MSG_CHILD_COMMUNICATION_ABORTED),
                      site);
  // errno wins over `reason`. With neither, as for a report of the wrong length, the error stays
  // without a reason.
  if (errnoValue != 0) {
    Common::AddPosixError(error, errnoValue, site);
  } else if (reason.Failed()) {
    error.SetReason(reason);
  }
  return error;
}

}  // namespace ChildProcess
