/*
 * Composes the shell line that opens a page and hands it to the command runner.
 */
#include "registration/strategy/browser_launch.h"

#include <strings.h>

#include <cstdlib>

#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"

std::string BrowserCommandLine(const std::string& xdgOpen, const std::string& url) {
  std::string line;
  // With SUDO_USER set to "ann" the line begins "sudo -i -u 'ann' "; unset, it begins with the
  // opener.
  if (const char* user = std::getenv("SUDO_USER")) line = "sudo -i -u " + ShellQuote(user) + " ";
  return line + ShellQuote(xdgOpen) + " " + ShellQuote(url) + " &";
}

bool LaunchBrowser(const std::string& xdgOpen, const std::string& url) {
  Common::CommandOptions options;
  options.cleanLibraryEnvironment = true;
  // The shell puts the browser in the background and ends at once.
  return Common::CommandRunner::Current().Run(BrowserCommandLine(xdgOpen, url), options, nullptr) >=
         0;
}

bool IsHttpsUrl(const std::string& url) {
  static constexpr char kScheme[] = "https://";
  return url.size() > sizeof kScheme - 1 &&
         strncasecmp(url.c_str(), kScheme, sizeof kScheme - 1) == 0;
}
