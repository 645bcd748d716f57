/*
 * Builds a Debian package by running dpkg and apt-cache through the current CommandRunner and
 * cutting strings out of what they print. CreatePackageAPT settles the name first, because
 * QueryAptCache puts that name into its command and then stores the size and attributes in the
 * same object. ParseAptCacheAttribute finds each field in the one captured output, so several
 * fields cost one command. Failures are logged and become empty strings or a zero size; the caller
 * receives a package either way.
 */
#include "engine/package/package_apt.h"

#include <cstdlib>
#include <regex>

#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "run/log/trace_log.h"

namespace {

// The package that owns the file, as dpkg names it before its first ":".
std::string OwnerOfFile(const char* path) {
  if (path == nullptr) {
    TraceLog::Error("Cannot get provided package of empty path");
    return {};
  }
  const std::string command = "LANG=C dpkg -S " + ShellQuote(path);
  std::string output;
  const int status = Common::CommandRunner::Current().Run(command, {}, &output);
  if (status != 0) {
    TraceLog::Error("Error after executing %s to get provided package %s:\n%sReturn value: %d",
                    command.c_str(), path, output.c_str(), status);
    return {};
  }
  // "libc6:amd64: /lib/x" gives "libc6", so the architecture is dropped along with the path.
  std::string name = output.substr(0, output.find(':'));
  TraceLog::Info("Provided package of %s is %s", path, name.c_str());
  return name;
}

}  // namespace

void PackageAPT::GetAttribute(int index, Processor::String& text) const {
  text = Processor::String();
  if (index < 0 || index >= kAttributeCount) return;
  Common::String wide;
  // Each byte becomes one code unit. The cast keeps 0xE9 at 0x00E9, where a signed char would
  // widen to 0xFFE9.
  for (char c : attributes[index]) wide.push_back(static_cast<unsigned char>(c));
  text = Processor::String(wide);
}

std::unique_ptr<PackageAPT> CreatePackageAPT(const char* text, int mode) {
  auto package = std::make_unique<PackageAPT>();
  if (mode == kAptByFilePath) {
    package->name = OwnerOfFile(text);
  } else if (text != nullptr) {
    package->name = text;
  }
  QueryAptCache(*package);
  return package;
}

void QueryAptCache(PackageAPT& package) {
  std::string output;
  if (package.name.empty()) {
    TraceLog::Error("Cannot get apt-cache info of empty package name");
  } else {
    const std::string command =
        "LANG=C apt-cache show --no-all-versions " + ShellQuote(package.name);
    const int status = Common::CommandRunner::Current().Run(command, {}, &output);
    if (status != 0) {
      TraceLog::Error("Error after executing %s to get %s package info:\n%sReturn value: %d",
                      command.c_str(), package.name.c_str(), output.c_str(), status);
      // What a failed command printed must not be parsed as fields, so the package ends up with
      // its name, empty attributes and size 0.
      output.clear();
    } else {
      TraceLog::Info("Apt-cache info of %s is:\n%s", package.name.c_str(), output.c_str());
    }
  }
  const std::string size = ParseAptCacheAttribute(output, "Size");
  package.size = size.empty() ? 0 : std::strtoull(size.c_str(), nullptr, 10);
  package.attributes[kAttributeName] = package.name;
  package.attributes[kAttributeSummary].clear();
  package.attributes[kAttributeDescription] = ParseAptCacheAttribute(output, "Description-en");
  package.attributes[kAttributeVersion] = ParseAptCacheAttribute(output, "Version");
  package.attributes[kAttributeRelease].clear();
  package.attributes[kAttributeVendor] = ParseAptCacheAttribute(output, "Maintainer");
}

std::string ParseAptCacheAttribute(const std::string& output, const std::string& field) {
  const std::string label = field + ": ";
  if (output.empty()) {
    TraceLog::Error("Cannot parse '%s' attribute in empty apt-cache", field.c_str());
    return {};
  }
  // The leading line end ties the match to a line start: "Size: " is not found inside
  // "Installed-Size: 120".
  const std::size_t at = output.find("\n" + label);
  if (at == std::string::npos) {
    TraceLog::Error("Cannot parse '%s' attribute in apt-cache:\n%s", label.c_str(), output.c_str());
    return {};
  }
  std::string value = output.substr(at + 1 + label.size());
  static const std::regex kNextField("\n[\\w\\d-]+: ");
  std::smatch next;
  // With field "Version", "\nVersion: 4.3-4\nSize: 9\n" leaves "4.3-4\nSize: 9\n" in value, and
  // the match at position 5 cuts it to "4.3-4". Continuation lines start with a blank, which the
  // pattern does not accept after the line end.
  if (std::regex_search(value, next, kNextField)) value.resize(next.position(0));
  TraceLog::Info("Parsed '%s' attribute result is '%s'", label.c_str(), value.c_str());
  return value;
}
