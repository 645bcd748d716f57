/*
 * Answers string lookups from an XML member that is parsed again when the language generation
 * changes. The free functions all go through FindStringResource to one process-wide loader, whose
 * FindString takes the mutex, reloads if needed and scans the newest document. The pointer it
 * returns leads into that document and is used after the mutex is released, so documents_ may only
 * grow: dropping an old entry would leave earlier callers with dangling addresses.
 */
#include "resource/string_resource.h"

#include "core/catalogue/message_ids.h"
#include "core/diag/safe_assert.h"
#include "core/error/error.h"
#include "core/text/utf.h"
#include "files/xml/xml_reader.h"
#include "resource/language.h"
#include "resource/resource_files.h"

namespace {

constexpr const char* kLookupSource = "core/common/resource/xml_resource_dynamic_impl";
constexpr std::uint32_t kStringResourceNotFound = 25;

// The member read into a new document, or null when it is missing or does not parse.
std::unique_ptr<XmlTag> LoadDocument(ResourceArchive::Archive* archive, const std::string& member) {
  // The wrapper below takes over the opened member and closes it on each way out, whether the
  // parse succeeds or not.
  ResourceArchive::File* file = ResourceArchive::OpenFile(archive, member.c_str(), nullptr);
  if (file == nullptr) return nullptr;
  SIFileWrapper input(file);
  std::unique_ptr<XmlTag> root;
  std::int32_t line = 0, column = 0;
  if (!LoadXml(root, input, line, column)) return nullptr;
  return root;
}

std::unique_ptr<DynamicXmlResource> CreateLoader() {
  std::unique_ptr<DynamicXmlResource> loader =
      DynamicXmlResource::Create("resource.xml", GetResourceArchive());
  if (!loader) MV_SAFE_ASSERT_AT("ResourceLoader", "core/common/xml_resource");
  return loader;
}

}  // namespace

// Starting one generation behind makes the first LoadIfNeeded load. With a generation of 0 the
// unsigned subtraction wraps to the largest value, which still differs.
DynamicXmlResource::DynamicXmlResource(const char* member, ResourceArchive::Archive* archive)
    : member_(member), archive_(archive), generationSeen_(LanguageGeneration() - 1) {}

std::unique_ptr<DynamicXmlResource> DynamicXmlResource::Create(const char* member,
                                                               ResourceArchive::Archive* archive) {
  std::unique_ptr<DynamicXmlResource> resource(new DynamicXmlResource(member, archive));
  AddLanguageListener(&GenerationListener);
  // The object is not shared yet, but LoadIfNeeded expects its caller to hold the mutex.
  Common::LockGuard<Common::Mutex> lock(resource->mutex_);
  resource->LoadIfNeeded();
  if (resource->documents_.empty() || !resource->documents_.back()) return nullptr;
  return resource;
}

void DynamicXmlResource::LoadIfNeeded() {
  const std::uint64_t generation = LanguageGeneration();
  if (generation == generationSeen_) return;
  // A failed load is stored as null and its generation counts as seen. Lookups then return null,
  // without falling back to the older document, until the language changes again.
  documents_.push_back(LoadDocument(archive_, member_));
  ++loads_;
  generationSeen_ = generation;
}

std::size_t DynamicXmlResource::LoadCount() {
  Common::LockGuard<Common::Mutex> lock(mutex_);
  return loads_;
}

const char16_t* DynamicXmlResource::FindString(const char* name) {
  Common::LockGuard<Common::Mutex> lock(mutex_);
  LoadIfNeeded();
  const XmlTag* root = documents_.empty() ? nullptr : documents_.back().get();
  if (root == nullptr || name == nullptr) return nullptr;
  Common::String wide;
  // Going through unsigned char keeps bytes from 0x80 up positive: 0xE9 becomes 0x00E9, where a
  // signed char would give 0xFFE9 and never match.
  for (const char* p = name; *p != 0; ++p) wide.push_back(static_cast<unsigned char>(*p));
  for (const XmlTag* tag : root->Children) {
    if (tag->Name != "string") continue;
    if (tag->Text.size() != 1) MV_SAFE_ASSERT_AT("(*iter)->Text.size() == 1", kLookupSource);
    const auto attribute = tag->Attributes.find("name");
    // An element with the right name but no text is passed over, and the scan goes on to later
    // ones.
    if (attribute != tag->Attributes.end() && attribute->second == wide && !tag->Text.empty())
      return tag->Text.front().c_str();
  }
  MV_SAFE_ASSERT_AT("false", kLookupSource);
  return nullptr;
}

DynamicXmlResource* ResourceLoader() {
  // Initialised once, so a null from a failed load stays for the rest of the run. The archive's
  // exit handler is registered during this initialisation or earlier, so at exit the loader is
  // destroyed before the archive is closed.
  static const std::unique_ptr<DynamicXmlResource> loader = CreateLoader();
  return loader.get();
}

const char16_t* FindStringResource(const char* name) {
  DynamicXmlResource* loader = ResourceLoader();
  return loader != nullptr ? loader->FindString(name) : nullptr;
}

std::string FindStringResourceUtf8(const char* name, const char* fallback) {
  const char16_t* value = FindStringResource(name);
  // A null fallback is turned into an empty string, because std::string cannot be built from a
  // null pointer.
  if (value == nullptr) return fallback != nullptr ? fallback : "";
  std::string text;
  Utf16ToUtf8(text, value, kNoLimit);
  return text;
}

Common::String GetStringResource(const char* name) {
  // The return type makes this a copy, so the caller does not depend on the document's lifetime.
  if (const char16_t* value = FindStringResource(name)) return value;
  throw Common::Error(kStringResourceNotFound, GetMessageStringW(MSG_STRING_RESOURCE_NOT_FOUND),
                      name != nullptr ? name : "",
                      MV_ERROR_SITE_IN("core/common/resource_str", "GetStringResource"));
}
