/*
 * Puts the fake tool in place, writes the scenario it answers from and turns what it recorded into
 * EnlisterCall values. The functions share no state in memory: `root` goes in front of absolute
 * paths, and the files below it are the only link between them. EnlisterCalls sees just what is on
 * disk at that moment, so call it after the tool has run.
 */
#include "support/fake_enlister.h"

#include <filesystem>

#include "support/temp_dir.h"

namespace test_support {
namespace fs = std::filesystem;

namespace {

// Joined as text because fs::path's `/` would drop `root` in front of an absolute path.
std::string Below(const std::string& root, const std::string& path) { return root + path; }

// A newline ends a line rather than separating two: "a\n\n" gives {"a", ""}, and an empty text
// gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string FirstLine(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  return lines.empty() ? "" : lines.front();
}

}  // namespace

bool EnlisterCall::HasVariable(const std::string& name) const {
  for (const std::string& variable : environment) {
    // The match is tried at position 0 only, and the "=" keeps "PATH" from matching "PATHS=x".
    if (variable.rfind(name + "=", 0) == 0) return true;
  }
  return false;
}

void InstallFakeEnlister(const std::string& root) {
  const std::string at = Below(root, kEnlisterPath);
  fs::create_directories(fs::path(at).parent_path());
  fs::copy_file(std::string(MV_SOURCE_DIR) + "/tests/support/fakes/enlister.sh", at,
                fs::copy_options::overwrite_existing);
  fs::permissions(at, fs::perms(0755));
}

void WriteEnlisterScenario(const std::string& root, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  WriteFileText(Below(root, "/mvtest/enlister/scenario"), text);
}

std::vector<EnlisterCall> EnlisterCalls(const std::string& root) {
  std::vector<EnlisterCall> calls;
  // Directories count from 1 and the first gap ends the list, so call n is at index n - 1.
  for (int n = 1;; ++n) {
    const std::string dir = Below(root, "/mvtest/enlister/" + std::to_string(n));
    if (!fs::is_directory(dir)) break;
    EnlisterCall call;
    call.argv = Lines(ReadFileText(dir + "/argv"));
    call.hasOptions = fs::exists(dir + "/options");
    call.options = ReadFileText(dir + "/options");
    call.mode = FirstLine(ReadFileText(dir + "/mode"));
    call.environment = Lines(ReadFileText(dir + "/env"));
    call.input = FirstLine(ReadFileText(dir + "/stdin"));
    calls.push_back(std::move(call));
  }
  return calls;
}

}  // namespace test_support
