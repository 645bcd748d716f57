/*
 * Builds and cuts paths purely as text, so ".", ".." and repeated slashes stay as given.
 */
#include "files/util/os_path.h"

namespace FileUtils {

Common::String JoinPath(const Common::String& directory, const Common::String& name) {
  Common::String joined = directory;
  // A leading slash of name is kept: "/a" and "/b" give "/a//b".
  if (joined.empty() || joined.back() != u'/') joined.push_back(u'/');
  return joined + name;
}

Common::String ConcatPath(const char16_t* prefix, const Common::String& text) {
  Common::String joined = prefix != nullptr ? Common::String(prefix) : Common::String();
  return joined + text;
}

Common::String CopyPathString(const Common::String& path) { return path; }

Common::String GetParentPath(const Common::String& path) {
  // A trailing slash is itself the last one: "a/b/" gives "a/b", not "a".
  const std::size_t slash = path.rfind(u'/');
  if (slash == Common::String::npos) return path;
  return path.substr(0, slash);
}

}  // namespace FileUtils
