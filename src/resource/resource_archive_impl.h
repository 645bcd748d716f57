// The handles behind the opaque types of the resource archive's plain-function
// interface; only the archive's own sources see them.
#pragma once

#include <memory>

#include "core/threads/mutex.h"
#include "files/iface/dir.h"
#include "resource/resource_archive.h"

namespace ResourceArchive {

struct Archive {
  std::unique_ptr<si_dir> dir;
  // The zip directory keeps the last error of a lookup: lookups from several threads
  // take turns.
  Common::Mutex mutex;
};

struct File {
  std::unique_ptr<si_file> member;
};

}  // namespace ResourceArchive
