/*
 * Loads the YAML configuration documents and reads, changes and removes their entries by key path.
 * LoadOskConfig finds the file in a fixed table; getters then walk the path with
 * ResolveForReading, which throws for a missing part, and setters with ResolveForWriting, which
 * creates it. A yaml-cpp node refers to shared data, so assigning to a resolved node changes the
 * document itself, in memory until it is saved. The loading, reading, changing and freeing
 * functions take ConfigMutex, which is not recursive, so none of them may call another.
 */
#include "agentcore/config/config_parser.h"

#include <array>

#include "agentcore/config/config_lock_impl.h"
#include "agentcore/config/home_path.h"
#include "agentcore/config/key_path.h"

namespace Osk {
namespace {

struct ConfigFile {
  const char* name;
  const char* relativePath;
  bool ownerOnly;  // oauth.yml holds the client secret, http-proxy.yaml the proxy password
};

constexpr std::array<ConfigFile, 5> kConfigFiles = {{
    {"ostrel", "etc/ostrel.yaml", false},
    {"info", "var/run/ostrel/ostrel.info", false},
    {"reg", "var/ostrel/reg.yml", false},
    {"http-proxy", "var/ostrel/http-proxy.yaml", true},
    {"oauth", "var/ostrel/oauth.yml", true},
}};

const ConfigFile* FindConfigFile(const std::string& name) {
  for (const ConfigFile& file : kConfigFiles) {
    if (name == file.name) return &file;
  }
  return nullptr;
}

[[noreturn]] void ThrowNotFound(const std::string& keyPath) {
  throw ConfigParserException("'" + keyPath + "' parameter is not found");
}

// The child of a component, through const subscripts so that reading creates nothing; an
// invalid node when it is missing.
YAML::Node ReadChild(const YAML::Node& node, const std::string& component,
                     const std::string& keyPath) {
  if (!component.ends_with(']')) return node[component];
  const IndexedKey key = ParseIndexedKey(component);
  const YAML::Node named = node[key.name];
  // Subscripting an invalid node would raise yaml-cpp's own InvalidNode, so a missing list is
  // reported here as a missing parameter.
  if (!named.IsDefined()) ThrowNotFound(keyPath);
  return named[key.index];
}

YAML::Node ResolveForReading(const YAML::Node& root, const std::string& keyPath) {
  YAML::Node current = root;
  for (const std::string& component : SplitKeyPath(keyPath)) {
    // An empty component leaves the position unchanged, so an empty path ends at the root.
    if (component.empty()) continue;
    if (component.ends_with(']') && ParseIndexedKey(component).name.empty()) continue;
    YAML::Node child = ReadChild(current, component, keyPath);
    if (!child.IsDefined()) ThrowNotFound(keyPath);
    // reset() makes current refer to the child. A plain assignment would instead overwrite the
    // node that current refers to, and so change the document during a read.
    current.reset(child);
  }
  return current;
}

YAML::Node ResolveForWriting(YAML::Node& root, const std::string& keyPath) {
  YAML::Node current = root;
  for (const std::string& component : SplitKeyPath(keyPath)) {
    if (component.empty()) continue;
    if (!component.ends_with(']')) {
      // The non-const subscript makes a missing entry, which becomes part of the document once a
      // value is assigned. For "registration/server" in an empty document, the caller's assignment
      // brings both levels into being.
      current.reset(current[component]);
      continue;
    }
    const IndexedKey key = ParseIndexedKey(component);
    if (key.name.empty()) continue;
    YAML::Node named = current[key.name];
    // An index equal to the length appends: with two elements present, "list[2]" makes the third.
    current.reset(named[key.index]);
  }
  return current;
}

// yaml-cpp reads a null value as the text "null"; a null is not a text here.
std::string ScalarText(const YAML::Node& node) {
  // Lists and maps are refused as well. Scalar() gives the text as written, so an unquoted 42 or
  // true reads as "42" or "true".
  if (!node.IsScalar()) throw YAML::TypedBadConversion<std::string>(node.Mark());
  return node.Scalar();
}

std::vector<std::string> ScalarList(const YAML::Node& node) {
  using List = std::vector<std::string>;
  if (!node.IsSequence()) throw YAML::TypedBadConversion<List>(node.Mark());
  List texts;
  for (const YAML::Node& element : node) {
    // One element that is not a scalar rejects the whole list; no partial result is returned.
    if (!element.IsScalar()) throw YAML::TypedBadConversion<List>(element.Mark());
    texts.push_back(element.Scalar());
  }
  return texts;
}

template <typename Read, typename Value>
Value ReadOr(const YAML::Node& root, const std::string& keyPath, Value fallback, Read read) {
  YAML::Node node;
  try {
    // Only the lookup is inside the try. A value that is present but of the wrong kind throws from
    // read() and is not hidden behind the fallback.
    node.reset(ResolveForReading(root, keyPath));
  } catch (const ConfigParserException&) {
    return fallback;
  }
  return read(node);
}

}  // namespace

std::mutex& ConfigMutex() {
  // A function-local static is initialised once, thread-safely, on first use, so the mutex is
  // ready even for calls made during static initialisation.
  static std::mutex mutex;
  return mutex;
}

void FreeOskConfig(ConfigParser* config) {
  // A ConfigHandle must not go out of scope while its thread holds this mutex, since its deleter
  // comes here and would deadlock.
  std::lock_guard<std::mutex> hold(ConfigMutex());
  delete config;
}

ConfigHandle LoadOskConfig(const std::string& name) {
  std::lock_guard<std::mutex> hold(ConfigMutex());
  if (name.empty()) throw ConfigParserException("config name is empty");
  // "reg/id" gives "reg", and a name without '/' is taken whole. A leading '/' leaves an empty
  // name, which matches no entry and is rejected below.
  const ConfigFile* file = FindConfigFile(name.substr(0, name.find('/')));
  if (file == nullptr) throw ConfigParserException("'" + name + "' config name is incorrect");
  auto config = std::make_unique<ConfigParser>();
  config->path = JoinHomePath(GetOskHomePath(), file->relativePath);
  config->ownerOnly = file->ownerOnly;
  try {
    // BadFile covers any failure to open, so a file without read permission ends up as an empty
    // document, just like a missing one.
    config->root.reset(YAML::LoadFile(config->path));
  } catch (const YAML::BadFile&) {
    config->root.reset(YAML::Node(YAML::NodeType::Undefined));
  } catch (const YAML::ParserException& e) {
    throw ConfigParserException("Failed to parse config at '" + config->path +
                                "' with error: " + e.what());
  }
  // Released only here: the handle's deleter takes the mutex this function holds.
  return ConfigHandle(config.release());
}

bool ConfigIsEmpty(const ConfigParser& config) {
  std::lock_guard<std::mutex> hold(ConfigMutex());
  // A file that exists without content loads as a null node, which counts as defined, so this
  // returns false for it.
  return !config.root.IsDefined();
}

YAML::Node ResolveConfigPath(ConfigParser& config, const std::string& keyPath, bool create) {
  return create ? ResolveForWriting(config.root, keyPath) : ResolveForReading(config.root, keyPath);
}

std::string ConfigGetString(const ConfigParser& config, const std::string& keyPath) {
  std::lock_guard<std::mutex> hold(ConfigMutex());
  return ScalarText(ResolveForReading(config.root, keyPath));
}

std::vector<std::string> ConfigGetStringList(const ConfigParser& config,
                                             const std::string& keyPath) {
  std::lock_guard<std::mutex> hold(ConfigMutex());
  return ScalarList(ResolveForReading(config.root, keyPath));
}

std::string ConfigGetStringOr(const ConfigParser& config, const std::string& keyPath,
                              const std::string& fallback) {
  std::lock_guard<std::mutex> hold(ConfigMutex());
  return ReadOr(config.root, keyPath, fallback, ScalarText);
}

bool ConfigGetBoolOr(const ConfigParser& config, const std::string& keyPath, bool fallback) {
  std::lock_guard<std::mutex> hold(ConfigMutex());
  // yaml-cpp's conversion takes yes/no and on/off besides true/false; other texts, such as "1",
  // throw.
  return ReadOr(config.root, keyPath, fallback, [](const YAML::Node& n) { return n.as<bool>(); });
}

std::int32_t ConfigGetIntOr(const ConfigParser& config, const std::string& keyPath,
                            std::int32_t fallback) {
  std::lock_guard<std::mutex> hold(ConfigMutex());
  // A number outside the 32-bit range, such as 2147483648, throws and is not wrapped.
  return ReadOr(config.root, keyPath, fallback,
                [](const YAML::Node& n) { return n.as<std::int32_t>(); });
}

void ConfigSetString(ConfigParser& config, const std::string& keyPath, const std::string& text) {
  std::lock_guard<std::mutex> hold(ConfigMutex());
  ResolveForWriting(config.root, keyPath) = text;
}

void ConfigSetStringList(ConfigParser& config, const std::string& keyPath,
                         const std::vector<std::string>& texts) {
  std::lock_guard<std::mutex> hold(ConfigMutex());
  // The explicit sequence type makes an empty list come out as a list and not as null.
  YAML::Node sequence(YAML::NodeType::Sequence);
  for (const std::string& text : texts) sequence.push_back(text);
  ResolveForWriting(config.root, keyPath) = sequence;
}

void ConfigSetBool(ConfigParser& config, const std::string& keyPath, bool value) {
  std::lock_guard<std::mutex> hold(ConfigMutex());
  ResolveForWriting(config.root, keyPath) = value;
}

void ConfigSetInt(ConfigParser& config, const std::string& keyPath, std::int32_t value) {
  std::lock_guard<std::mutex> hold(ConfigMutex());
  ResolveForWriting(config.root, keyPath) = value;
}

void ConfigRemove(ConfigParser& config, const std::string& keyPath) {
  std::lock_guard<std::mutex> hold(ConfigMutex());
  if (keyPath.empty()) {
    // Leaves the document in the same state as one whose file is missing.
    config.root.reset(YAML::Node(YAML::NodeType::Undefined));
    return;
  }
  const std::size_t slash = keyPath.rfind('/');
  // "a/b/c" splits into the parent "a/b" and the leaf "c"; a path without '/' has the root as its
  // parent.
  const std::string parentPath = slash == std::string::npos ? "" : keyPath.substr(0, slash);
  const std::string leaf = slash == std::string::npos ? keyPath : keyPath.substr(slash + 1);
  // Resolved for reading, so that removing below a missing parent throws and does not create that
  // parent.
  YAML::Node parent = ResolveForReading(config.root, parentPath);
  if (leaf.ends_with(']')) {
    const IndexedKey key = ParseIndexedKey(leaf);
    if (key.name.empty()) return;
    // An index past the end throws here, unlike a missing map entry, which is passed over
    // silently.
    if (!ReadChild(parent, leaf, keyPath).IsDefined()) ThrowNotFound(keyPath);
    // The cast selects the const subscript, which cannot add an entry to the parent.
    YAML::Node named = static_cast<const YAML::Node&>(parent)[key.name];
    // Later elements move down by one: after "list[1]" is removed from three, the former "list[2]"
    // is "list[1]". Removing several by index therefore has to go from the highest down.
    named.remove(key.index);
    return;
  }
  // A path ending in '/' names no entry: nothing is removed.
  if (!leaf.empty() && parent.IsMap()) parent.remove(leaf);
}

}  // namespace Osk
