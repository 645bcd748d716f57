// For tests only: install.xml replaced by a text of the test's while the object lives (an
// empty optional: no install.xml at all), so that product elements, features and registry
// values can be varied without another resource archive. The definitions are in the
// engine's test hooks, which the program does not link.
//
//   ScopedInstallXml xml("<msidb><product_short>P</product_short></msidb>");
#pragma once

#include <optional>
#include <string>

class ScopedInstallXml {
 public:
  explicit ScopedInstallXml(std::optional<std::string> text);
  ~ScopedInstallXml();
  ScopedInstallXml(const ScopedInstallXml&) = delete;
  ScopedInstallXml& operator=(const ScopedInstallXml&) = delete;

 private:
  std::optional<std::optional<std::string>> previous_;
};
