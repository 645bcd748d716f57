// What yum says about one system package: the package's name, settled from what it was
// asked for (a package name, a capability whose provider yum names, or a package file),
// then its summary, description, version, release and installed size from "yum info",
// asked of yum's cache first. The engine's yum packages and the Virtuozzo SDK test ask
// through it.
//
//   YumPackageQuery sdk("parallels-virtualization-sdk.x86_64", kYumSpecName, "");
//   Processor::String version;
//   if (sdk.Resolve()) sdk.GetAttribute(kYumVersion, version);   // "7.13"
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/processor/processor_string.h"

// What the package was asked for by.
inline constexpr std::int32_t kYumSpecName = 0;
inline constexpr std::int32_t kYumSpecCapability = 1;  // a file path, a soname, a provide
inline constexpr std::int32_t kYumSpecPackageFile = 2;

// The attribute indexes, as the package model numbers them.
inline constexpr int kYumName = 0;
inline constexpr int kYumSummary = 1;
inline constexpr int kYumDescription = 2;
inline constexpr int kYumVersion = 3;
inline constexpr int kYumRelease = 4;
inline constexpr int kYumVendor = 5;

class YumPackageQuery {
 public:
  // `name`: the package's name when the caller knows it ("" otherwise). Nothing runs yet.
  YumPackageQuery(std::string spec, std::int32_t specKind, std::string name);

  // ResolveSpec from the cache, and from the repositories when the cache cannot tell.
  bool Resolve();
  // Settles the name, then reads the attributes with "yum info" ("-C": the cache only);
  // false, to be tried again later, when yum could not tell. Once true it stays true and
  // nothing runs again.
  bool ResolveSpec(bool cacheOnly);

  // The attribute's text when yum gave one; `text` is left as it was otherwise.
  void GetAttribute(int index, Processor::String& text) const;
  // What was asked for with a name or a package file, the resolved name for a capability.
  const std::string& GetFilePath() const;
  // The installed size in bytes (0 until known).
  std::uint64_t GetSize() const { return size_; }
  const std::string& Name() const { return name_; }

 private:
  void SettleName(bool cacheOnly);
  void ReadInfo(const std::vector<std::string>& lines);

  std::string name_;
  std::uint64_t size_ = 0;
  std::map<int, Processor::String> attributes_;
  bool resolved_ = false;
  std::string spec_;
  std::int32_t specKind_;
  bool nameResolved_ = false;
};

// The command's output as lines read in pieces of at most 4095 bytes, each cut at its line
// end (a longer line gives several entries); empty when it cannot start. Logged.
std::vector<std::string> POpenLines(const std::string& command);
