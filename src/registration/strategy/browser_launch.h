// The web browser of the invoking user, opened on a page by xdg-open in the background:
// through "sudo -i -u <user>" when the program runs under sudo, each value quoted so that
// it stays one word, the loader variables removed. Only https pages are opened: xdg-open
// starts whatever handler a scheme has.
//
//   if (!IsHttpsUrl(url)) ...;   // show it, do not open it
//   if (!LaunchBrowser(FindExecutable("xdg-open"), url)) TraceLog::Info("...");
#pragma once

#include <string>

// "[sudo -i -u '<SUDO_USER>' ]'<xdg-open>' '<url>' &".
std::string BrowserCommandLine(const std::string& xdgOpen, const std::string& url);

// Runs the command line without waiting for the browser; false when it could not start.
bool LaunchBrowser(const std::string& xdgOpen, const std::string& url);

// Whether the URL starts with "https://" (any case of the scheme).
bool IsHttpsUrl(const std::string& url);
