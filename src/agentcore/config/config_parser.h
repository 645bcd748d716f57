// The agent-core configuration documents: the YAML files below the home directory, each
// loaded whole by one of five names, read and changed by key path ("a/b", "list[2]") and
// written back whole. Every operation runs under one process-wide configuration mutex.
//
//   Osk::ConfigHandle reg = Osk::LoadOskConfig("reg");        // var/ostrel/reg.yml
//   if (!Osk::ConfigIsEmpty(*reg)) id = Osk::ConfigGetStringOr(*reg, "id", "");
//   Osk::ConfigSetString(*reg, "registration/server", server);
//   Osk::ConfigSave(*reg);                                      // temporary file and rename
//
// A missing key throws ConfigParserException (the *Or getters return their default); a
// value of another kind throws yaml-cpp's conversion error, a path through a scalar its
// YAML::BadSubscript; a failed save std::ios_base::failure, the old file left whole.
#pragma once

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace Osk {

class ConfigParserException : public std::exception {
 public:
  explicit ConfigParserException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// One loaded document, a snapshot of its file. A document whose root is undefined is empty
// (the file could not be opened, or everything was removed).
struct ConfigParser {
  std::string path;  // the home directory joined with the file of the name
  YAML::Node root;
  bool ownerOnly = false;  // the file holds a secret: written readable by its owner only
};

void FreeOskConfig(ConfigParser* config);

struct ConfigFree {
  void operator()(ConfigParser* config) const { FreeOskConfig(config); }
};
using ConfigHandle = std::unique_ptr<ConfigParser, ConfigFree>;

// "ostrel" etc/ostrel.yaml, "info" var/run/ostrel/ostrel.info, "reg" var/ostrel/reg.yml,
// "http-proxy" var/ostrel/http-proxy.yaml, "oauth" var/ostrel/oauth.yml; the name is the
// text before the first '/'. A missing file gives an empty document.
ConfigHandle LoadOskConfig(const std::string& name);
bool ConfigIsEmpty(const ConfigParser& config);

// The node at the key path (the root for an empty one). In read mode a missing component
// throws; in create mode missing map entries and the next sequence element are created.
// The caller holds the configuration mutex.
YAML::Node ResolveConfigPath(ConfigParser& config, const std::string& keyPath, bool create);

std::string ConfigGetString(const ConfigParser& config, const std::string& keyPath);
std::vector<std::string> ConfigGetStringList(const ConfigParser& config,
                                             const std::string& keyPath);
std::string ConfigGetStringOr(const ConfigParser& config, const std::string& keyPath,
                              const std::string& fallback);
bool ConfigGetBoolOr(const ConfigParser& config, const std::string& keyPath, bool fallback);
std::int32_t ConfigGetIntOr(const ConfigParser& config, const std::string& keyPath,
                            std::int32_t fallback);

// Each replaces the node at the key path whole, creating the path.
void ConfigSetString(ConfigParser& config, const std::string& keyPath, const std::string& text);
void ConfigSetStringList(ConfigParser& config, const std::string& keyPath,
                         const std::vector<std::string>& texts);
void ConfigSetBool(ConfigParser& config, const std::string& keyPath, bool value);
void ConfigSetInt(ConfigParser& config, const std::string& keyPath, std::int32_t value);

// Removes the entry or sequence element at the key path; the empty key path empties the
// document. A missing parent throws; a missing map entry is no error.
void ConfigRemove(ConfigParser& config, const std::string& keyPath);

// Rewrites the file from the document: through a temporary file beside it, synced and
// renamed over it, so that a failure or a crash leaves the old file or the new one. The
// missing directories are made (0755). An existing regular file keeps its owner and mode
// (a file holding a secret is made 0600); a new one, and one that replaces a link or
// anything else at the name, is the process's own with 0666 less the umask, or 0600.
void ConfigSave(const ConfigParser& config);

}  // namespace Osk
