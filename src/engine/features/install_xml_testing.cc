/*
 * Sets the replacement and restores the previous one on destruction, so nested objects must end in
 * reverse order.
 */
#include "engine/features/install_xml_testing.h"

#include "engine/features/install_xml_impl.h"

ScopedInstallXml::ScopedInstallXml(std::optional<std::string> text)
    : previous_(InstallXmlReplacement()) {
  InstallXmlReplacement().emplace(std::move(text));
}

ScopedInstallXml::~ScopedInstallXml() { InstallXmlReplacement() = previous_; }
