// Packages read from an RPM file of the bundle, and packages described by the uninstall
// metadata.
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/processor/converter.h"
#include "core/text/utf.h"
#include "engine/package/package.h"
#include "engine/package/rpm_query.h"
#include "run/errors/installer_error.h"
#include "run/util/data_file.h"

namespace {

// The extracted file, removed with the package.
class ExtractedFile {
 public:
  explicit ExtractedFile(std::string path) : path_(std::move(path)) {}
  ~ExtractedFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  ExtractedFile(const ExtractedFile&) = delete;
  ExtractedFile& operator=(const ExtractedFile&) = delete;

 private:
  std::string path_;
};

Processor::String DecodeAnswer(const std::string& output) {
  Processor::String text;
  if (output.empty()) return text;
  std::unique_ptr<Processor::Converter> utf8(Processor::Converter::Create(1));
  if (utf8) utf8->ToUnicode(text, output.data(), output.size());
  // rpm's summaries may hold no-break spaces, which the screen shows badly.
  text.findAndReplace(Processor::String(u"\u00A0"), Processor::String(u" "));
  return text;
}

// A package file of the bundle. The first question asks rpm everything the engine uses of
// the file in one query and keeps the answer; every later one, lists and size included, is
// served from it.
class PackageRPM final : public PackageImpl {
 public:
  explicit PackageRPM(std::string path) : filePath_(path), extractedFile_(std::move(path)) {}

  void GetAttribute(int index, Processor::String& text) const override {
    if (index < 0 || index >= kAttributeCount) {
      text.remove();
      return;
    }
    text = Answer().attributes[index];
  }

  void GetRequires(DependencyList& list) const override {
    list.clear();
    if (!requirementsMade_) {
      for (const std::string& name : Answer().requirements) {
        requirements_.push_back(std::make_unique<NameDependency>(Processor::String(name.c_str())));
      }
      requirementsMade_ = true;
    }
    for (const std::unique_ptr<PackageDependency>& dependency : requirements_) {
      list.push_back(dependency->Clone());
    }
  }

  std::uint64_t GetSize() const override { return Answer().size; }

  void GetConflicts(std::vector<std::string>& list) const override { list = Answer().conflicts; }
  void GetObsoletes(std::vector<std::string>& list) const override { list = Answer().obsoletes; }
  const char* GetFilePath() const override { return filePath_.c_str(); }
  bool IsRpmFile() const override { return true; }

 private:
  struct Kept {
    Processor::String attributes[kAttributeCount];
    std::uint64_t size = 0;
    std::vector<std::string> requirements;
    std::vector<std::string> conflicts;
    std::vector<std::string> obsoletes;
  };

  const Kept& Answer() const {
    if (!answer_) {
      RpmFileAnswer read = ParseRpmFileAnswer(ReadCommandOutput(MakeRpmFileQueryCommand(*this)));
      auto kept = std::make_unique<Kept>();
      for (int index = 0; index < kAttributeCount; ++index) {
        kept->attributes[index] = DecodeAnswer(read.attributes[index]);
      }
      const long long size = std::atoll(read.size.c_str());
      kept->size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
      kept->requirements = std::move(read.requirements);
      kept->conflicts = std::move(read.conflicts);
      kept->obsoletes = std::move(read.obsoletes);
      answer_ = std::move(kept);
    }
    return *answer_;
  }

  std::string filePath_;
  ExtractedFile extractedFile_;
  mutable std::unique_ptr<const Kept> answer_;
  // Made from the kept names on the first GetRequires (a "dkms" requirement asks bash).
  mutable bool requirementsMade_ = false;
  mutable DependencyList requirements_;
};

class PackageDescr final : public PackageImpl {
 public:
  explicit PackageDescr(const XmlTag& element)
      : name_(element.GetAttribute("name", Common::String())),
        version_(element.GetAttribute("version", Common::String())),
        release_(element.GetAttribute("release", Common::String())) {
    for (const XmlTag* child : element.Children) {
      if (child->Name != "dependency") continue;
      if (std::unique_ptr<NameDependency> dependency = NameDependency::FromXml(*child)) {
        requires_.push_back(std::move(dependency));
      }
    }
  }

  void GetAttribute(int index, Processor::String& text) const override {
    switch (index) {
      case kAttributeName:
        text = name_;
        break;
      case kAttributeVersion:
        text = version_;
        break;
      case kAttributeRelease:
        text = release_;
        break;
      default:
        text = empty_;
    }
  }
  void GetRequires(DependencyList& list) const override {
    for (const std::unique_ptr<PackageDependency>& dependency : requires_) {
      list.push_back(dependency->Clone());
    }
  }
  std::uint64_t GetSize() const override { return 0; }

 private:
  Processor::String name_;
  Processor::String version_;
  Processor::String release_;
  Processor::String empty_;
  DependencyList requires_;
};

// A name the extraction can use as it is: one plain ASCII file name. Others could climb out
// of the directory (a root process writes there) once narrowed to bytes.
bool IsSafeEntryName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t unit : name) {
    if (unit == u'/' || unit == u'\\' || unit == 0 || unit > 0x7F) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<Package> CreatePackageRPM(std::u16string_view entryName,
                                          const std::string& directory) {
  if (!IsSafeEntryName(entryName)) {
    std::string shown;
    Utf16ToUtf8(shown, entryName.data(), entryName.size());
    RaiseFatalMessage(GetMessageStringW(MSG_BUNDLE_ENTRY_UNSAFE), shown.c_str());
  }
  const std::string name(entryName.begin(), entryName.end());
  return std::make_unique<PackageRPM>(ExtractResourceFile(directory, name.c_str(), nullptr));
}

std::unique_ptr<Package> CreatePackageDescr(const XmlTag& element) {
  return std::make_unique<PackageDescr>(element);
}
