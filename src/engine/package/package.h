// The package model: every package the engine handles (an RPM file of the package bundle,
// a package remembered in the uninstall metadata, a Debian or yum system package) answers
// through `Package`, and a requirement through `PackageDependency`. Answers are lazy: an
// RPM package asks `rpm -qp` about its file once, the first time anything is wanted, and
// serves every later question (attributes, size, requirement, conflict and obsolete lists)
// from that answer.
//
//   std::unique_ptr<Package> agent = CreatePackageRPM(u"KeepAndMendAgent-26.11-1.x86_64.rpm", dir);
//   DependencyList requirements;
//   agent->GetRequires(requirements);              // one NameDependency per REQUIRENAME
//   if (packages.HasSatisfying(*requirements[0])) ...
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/processor/processor_string.h"
#include "files/xml/xml_tag.h"

class Package;

// Set by the install transaction once it has handled the package.
class Processable {
 public:
  bool processed = false;
};

// A requirement of a package.
class PackageDependency {
 public:
  virtual ~PackageDependency() = default;
  virtual bool IsSatisfiedBy(const Package& package) const = 0;
  virtual std::unique_ptr<PackageDependency> Clone() const = 0;
  // A new "dependency" element.
  virtual std::unique_ptr<XmlTag> ToXml() const = 0;
  virtual Processor::String GetName() const = 0;
};

using DependencyList = std::vector<std::unique_ptr<PackageDependency>>;

// The query tags of the attributes, in attribute-index order.
enum PackageAttribute : int {
  kAttributeName,
  kAttributeSummary,
  kAttributeDescription,
  kAttributeVersion,
  kAttributeRelease,
  kAttributeVendor,
  kAttributeCount
};
// "NAME", "SUMMARY", "DESCRIPTION", "VERSION", "RELEASE", "VENDOR".
const char* PackageAttributeTag(int index);

class Package : public Processable {
 public:
  virtual ~Package() = default;
  virtual Processor::String GetName() const = 0;
  virtual Processor::String GetSummary() const = 0;
  virtual Processor::String GetDescription() const = 0;
  virtual Processor::String GetVersion() const = 0;
  virtual Processor::String GetRelease() const = 0;
  virtual Processor::String GetVendor() const = 0;
  // Appends one dependency per requirement (callers pass an empty list).
  virtual void GetRequires(DependencyList& list) const = 0;
  // Size in bytes.
  virtual std::uint64_t GetSize() const = 0;
  virtual void GetConflicts(std::vector<std::string>& list) const = 0;
  virtual void GetObsoletes(std::vector<std::string>& list) const = 0;
  // The package's file (owned by the package), or null.
  virtual const char* GetFilePath() const = 0;
  // name-version-release, leaving out the parts that are empty.
  virtual Processor::String GetFullName() const = 0;
  // A new "package" element: name, version, release and the requirements as children.
  virtual std::unique_ptr<XmlTag> ToXml() const = 0;
  virtual bool IsRpmFile() const = 0;
};

// The shared part: the six getters go through GetAttribute; conflicts and obsoletes leave
// the list untouched; no file.
class PackageImpl : public Package {
 public:
  Processor::String GetName() const override { return Attribute(kAttributeName); }
  Processor::String GetSummary() const override { return Attribute(kAttributeSummary); }
  Processor::String GetDescription() const override { return Attribute(kAttributeDescription); }
  Processor::String GetVersion() const override { return Attribute(kAttributeVersion); }
  Processor::String GetRelease() const override { return Attribute(kAttributeRelease); }
  Processor::String GetVendor() const override { return Attribute(kAttributeVendor); }
  void GetConflicts(std::vector<std::string>&) const override {}
  void GetObsoletes(std::vector<std::string>&) const override {}
  const char* GetFilePath() const override { return nullptr; }
  Processor::String GetFullName() const override;
  std::unique_ptr<XmlTag> ToXml() const override;
  bool IsRpmFile() const override { return false; }

  virtual void GetAttribute(int index, Processor::String& text) const = 0;

 private:
  Processor::String Attribute(int index) const {
    Processor::String text;
    GetAttribute(index, text);
    return text;
  }
};

// A requirement met by the package of exactly that name. On the way in, "tolvane-glibc"
// becomes "tolvane-glibc-compat" on a C library older than 2.3.2, and "dkms" becomes
// "dkms20" under a bash of major version 1 or 2.
class NameDependency final : public PackageDependency {
 public:
  explicit NameDependency(const Processor::String& name);
  // For a "dependency" element; null when its "name" is absent or empty.
  static std::unique_ptr<NameDependency> FromXml(const XmlTag& element);

  bool IsSatisfiedBy(const Package& package) const override;
  std::unique_ptr<PackageDependency> Clone() const override;
  std::unique_ptr<XmlTag> ToXml() const override;
  Processor::String GetName() const override { return name_; }

 private:
  // A name that has been through the substitutions already (a copy asks nothing again).
  struct Substituted {};
  NameDependency(const Processor::String& name, Substituted) : name_(name) {}

  Processor::String name_;
};

class PackageList {
 public:
  explicit PackageList(bool owns = false) : owns(owns) {}
  // The list of a package-list element (feature definition) read from `source`.
  PackageList(const PackageList& source, const XmlTag& element, bool owns);
  PackageList(const PackageList&) = delete;
  PackageList& operator=(const PackageList&) = delete;
  // With `owns`, deletes every package.
  virtual ~PackageList();

  // Appends the packages the element's children name (conditions evaluated): FatalError
  // "Cannot find package %s." for a name the source lacks, InternalError for an unknown
  // child and a bad condition.
  void Parse(const PackageList& source, const XmlTag& element);
  void ParseIf(const PackageList& source, const XmlTag& element);

  // The first package with exactly that name, or null; the 8-bit form widens each byte.
  Package* FindByName(const Processor::String& name) const;
  Package* FindByNameA(const char* name) const;
  Package* FindSatisfying(const PackageDependency& dependency) const;
  bool HasSatisfying(const PackageDependency& dependency) const;

  std::vector<Package*> packages;
  bool owns;
};

// The package of an entry of the resource archive or the package bundle, extracted into
// `directory` under its own name; the file goes with the package. FatalError for a name
// that is no plain file name, and the failures of the extraction.
std::unique_ptr<Package> CreatePackageRPM(std::u16string_view entryName,
                                          const std::string& directory);
// The package a "package" element of the uninstall metadata describes.
std::unique_ptr<Package> CreatePackageDescr(const XmlTag& element);
// A system package yum knows, asked for by a name, a capability or the path of a package
// file (the kinds kYumSpecName, kYumSpecCapability, kYumSpecPackageFile of
// run/yum/yum_query.h); `name` is null unless the caller knows it. Nothing runs
// until an attribute is asked.
std::unique_ptr<Package> CreatePackageYUM(const char* spec, std::int32_t kind, const char* name);
