// A Debian system package as the engine sees it: its name (given, or the package owning a
// file, asked of dpkg) and what "apt-cache show" says of its version, description,
// maintainer and size, asked once when the package is made. It brings no requirements,
// conflicts or obsoletes into a transaction.
//
//   std::unique_ptr<PackageAPT> headers = CreatePackageAPT("linux-headers-amd64", 0);
//   std::unique_ptr<PackageAPT> owner = CreatePackageAPT("/usr/bin/make", kAptByFilePath);
//   std::string version = ParseAptCacheAttribute(output, "Version");
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/package/package.h"

class PackageAPT final : public PackageImpl {
 public:
  void GetAttribute(int index, Processor::String& text) const override;
  std::uint64_t GetSize() const override { return size; }
  // The package name, which apt-get installs.
  const char* GetFilePath() const override { return name.c_str(); }
  void GetRequires(DependencyList& list) const override { list.clear(); }
  void GetConflicts(std::vector<std::string>& list) const override { list.clear(); }
  void GetObsoletes(std::vector<std::string>& list) const override { list.clear(); }

  std::string name;  // empty when no package was found
  std::uint64_t size = 0;
  std::string attributes[kAttributeCount];
};

// The mode of CreatePackageAPT whose text is a file path: the package is the file's owner.
inline constexpr int kAptByFilePath = 1;

// A package for the name (any mode but kAptByFilePath) or for the owner of the file, with
// its apt-cache answers; a file no package owns gives a package with an empty name.
std::unique_ptr<PackageAPT> CreatePackageAPT(const char* text, int mode);
// Fills the package's size and attributes from apt-cache.
void QueryAptCache(PackageAPT& package);
// The value of the field in apt-cache's output: from after "<field>: " at the start of a
// line (not the first) up to the next line that starts a field; continuation lines and the
// output's last line ends stay. Empty (logged) when the field is not there.
std::string ParseAptCacheAttribute(const std::string& output, const std::string& field);
