// Inside install.xml: the text a test put in its place (an empty optional: no install.xml
// at all), which the test hooks of install_xml_testing.h set.
#pragma once

#include <optional>
#include <string>

std::optional<std::optional<std::string>>& InstallXmlReplacement();
