// Named string resources: the `string` elements of "resource.xml" in the UI language
// (the language folder's copy, else the root copy), reloaded after every language
// change. Addresses handed out stay valid until exit: documents loaded earlier are
// kept.
//
//   Common::String name = GetStringResource("product_short_name");   // throws error 25
//   const char16_t* brand = FindStringResource("brand_name");        // null when absent
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/text/common_string.h"
#include "core/threads/mutex.h"
#include "files/xml/xml_tag.h"
#include "resource/resource_archive.h"

// An XML member of the archive that follows the UI language.
class DynamicXmlResource {
 public:
  // Loads the member at once; null when that gives no document.
  static std::unique_ptr<DynamicXmlResource> Create(const char* member,
                                                    ResourceArchive::Archive* archive);

  // The address of the value of the first `string` element named `name` in the newest
  // document (reloaded first when the language changed), or null.
  const char16_t* FindString(const char* name);

  // How many times the member was loaded (tests follow the reloads with it).
  std::size_t LoadCount();

 private:
  DynamicXmlResource(const char* member, ResourceArchive::Archive* archive);
  // Under mutex_: reads the member again when the language generation moved on.
  void LoadIfNeeded();

  std::string member_;
  ResourceArchive::Archive* archive_;
  std::vector<std::unique_ptr<XmlTag>> documents_;  // newest last; null for a failed load
  std::size_t loads_ = 0;
  std::uint64_t generationSeen_ = 0;
  Common::Mutex mutex_;
};

// The process resource of "resource.xml" over the process archive, made on first use;
// null (after a failed check) when it could not be loaded then.
DynamicXmlResource* ResourceLoader();

// The value of the named string in the current language, or null (after a failed
// check) when it is absent.
const char16_t* FindStringResource(const char* name);

// The value as UTF-8, or `fallback` when the name is absent.
std::string FindStringResourceUtf8(const char* name, const char* fallback);

// The value; an absent name throws error 25 "The string resource is not found." with
// the name as its "token" parameter.
Common::String GetStringResource(const char* name);
