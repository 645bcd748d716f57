// Plain path-string helpers ('/' is the only separator); nothing touches the disk.
//
//   FileUtils::JoinPath(u"/a", u"b")        // "/a/b"
//   FileUtils::GetParentPath(u"a/b/c")      // "a/b"
#pragma once

#include "core/text/common_string.h"

namespace FileUtils {

// directory, '/' unless it already ends with one, then name; an empty
// directory gives "/" + name.
Common::String JoinPath(const Common::String& directory, const Common::String& name);
// The zero-terminated prefix (null or empty allowed) followed by text.
Common::String ConcatPath(const char16_t* prefix, const Common::String& text);
Common::String CopyPathString(const Common::String& path);
// The text before the last '/'; the whole text without one; empty when the
// last '/' is the first character.
Common::String GetParentPath(const Common::String& path);

}  // namespace FileUtils
