/*
 * Fills the pool of packages from XML elements or from the RPM entries of a directory, and owns
 * what it holds until destruction. Loading makes the temporary directory through GetTempDir only
 * when the first usable entry turns up, and passes its path to each RPM package it creates.
 * Teardown takes the packages first, then the directory.
 */
#include "engine/manager/package_manager.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "run/detect/system_detect.h"
#include "run/display/local_text.h"
#include "run/display/placeholder_text.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/util/run_directories.h"
#include "run/util/temp_dir.h"

namespace {

// Keeps the low byte of each UTF-16 unit, so ASCII names come through unchanged; a null name gives
// an empty string, which IsPackageFile turns down.
std::string NarrowName(const char16_t* name) {
  std::string narrow;
  for (const char16_t* p = name; p != nullptr && *p != 0; ++p) {
    narrow.push_back(static_cast<char>(*p & 0xFF));
  }
  return narrow;
}

bool IsPackageFile(i_dir::iterator& entry, const std::string& name) {
  return entry.GetType() < FileType::kDirectory && name.size() > 4 &&
         name.compare(name.size() - 4, 4, ".rpm") == 0;
}

}  // namespace

PackageManager::~PackageManager() {
  // rmdir removes only an empty directory, so the packages, whose extracted files lie in it, must
  // go first.
  for (Package* package : packages) delete package;
  packages.clear();
  if (!tempDir_.empty()) {
    ReleaseRunDirectory(tempDir_);
    rmdir(tempDir_.c_str());
  }
}

const std::string& PackageManager::GetTempDir() {
  if (!tempDir_.empty()) return tempDir_;
  std::string pattern = MakeTempPath("RPMS.XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) {
    // Saved at once, since the calls that build the message may change errno.
    const int error = errno;
    const std::string text =
        FormatTextArgs2(LocalText(GetMessageStringW(MSG_CREATE_TEMP_FILE_FAILED), kNoFitting),
                        MakeTempPath("RPMS.XXXXXX").c_str(), std::strerror(error));
    RaiseFatalError("%s", text.c_str());
  }
  // Set only after mkdtemp has replaced the X's in the pattern, so a failed attempt leaves the
  // field empty and the destructor has nothing to remove.
  tempDir_ = pattern;
  // It holds a copy of every package: a run killed meanwhile leaves it to the next one.
  MarkRunDirectoryAlive(tempDir_);
  return tempDir_;
}

void PackageManager::AddFromXml(const XmlTag& element) {
  for (const XmlTag* child : element.Children) {
    // release() hands ownership to the pool, whose destructor deletes the raw pointers.
    if (child->Name == "package") packages.push_back(CreatePackageDescr(*child).release());
  }
}

bool PackageManager::LoadFromDirectory(i_dir& directory) {
  bool loaded = false;
  std::unique_ptr<i_dir::iterator> entry(directory.GetIterator());
  for (; entry && !entry->Failed(); entry->Next()) {
    const char16_t* wide = entry->GetName();
    const std::string name = NarrowName(wide);
    if (!IsPackageFile(*entry, name)) continue;
    if (TestDefConfigFlag(LV_NO_DKMS_CLOUD_LINUX) && name.find("dkms") != std::string::npos) {
      TraceLog::Info("Skipping installation of dkms on CloudLinux");
      continue;
    }
    TraceLog::Debug("Found %s: loading", name.c_str());
    const std::string& dir = GetTempDir();
    packages.push_back(CreatePackageRPM(wide, dir).release());
    loaded = true;
  }
  return loaded;
}
