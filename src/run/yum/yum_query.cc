/*
 * Finds a package's name, size and descriptive attributes by running yum and parsing its text
 * output. Resolve first tries yum's cache and then runs without that restriction; each pass
 * settles the name from the spec if that is still open, then reads the "info" answer for it. The
 * results stay in the object, and once resolved it runs no further command. A package file is the
 * exception: it gets placeholder attributes without asking yum.
 */
#include "run/yum/yum_query.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "files/linux/shell_quote.h"
#include "files/process/child_output.h"
#include "files/process/command_runner.h"
#include "run/log/trace_log.h"

namespace {

constexpr int kNoAttribute = -1;

Processor::String Widened(const std::string& text) {
  Processor::String wide;
  // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would widen to
  // 0xFFE9.
  for (unsigned char c : text) wide.append(static_cast<char16_t>(c));
  return wide;
}

bool StartsWith(const std::string& line, const char* prefix) {
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// A block of whatprovides' answer starts at a line like "kernel-devel-3.10.0.x86_64 : ...".
bool IsBlockHeader(const std::string& line) {
  if (line.empty() || std::isspace(static_cast<unsigned char>(line[0]))) return false;
  // Such error lines can hold a colon as well and would pass for a header.
  if (line.find("Could not retrieve mirrorlist") != std::string::npos ||
      line.find("PYCURL ERROR") != std::string::npos) {
    return false;
  }
  return line.find(':', 1) != std::string::npos;
}

// The last block's first word: yum lists the providers oldest first.
std::string LastProvider(const std::vector<std::string>& lines) {
  std::string candidate;
  // With a header at 0, details at 1 and 2 and an empty line at 3, the inner loop stops at 2, the
  // step after it reaches 3 and the loop's own step goes on to 4. Each later header replaces the
  // candidate, so the last one wins.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!IsBlockHeader(lines[i])) continue;
    candidate = lines[i].substr(0, lines[i].find_first_of(" \t\n:"));
    while (i + 1 < lines.size() && !lines[i + 1].empty()) ++i;
    ++i;  // the empty line that ends the block
  }
  return candidate;
}

// The value of a "Key : value" line: the text after its first ": ".
std::string ValueOf(const std::string& line) {
  const std::size_t colon = line.find(": ");
  return colon == std::string::npos ? std::string() : line.substr(colon + 2);
}

// "Size : 1.5 M" in bytes; only an upper-case K counts as kilobytes.
std::uint64_t SizeOf(const std::string& line, const std::string& value) {
  // atof stops at the blank before the unit, so "1.5 M" gives 1.5 and then 1572864 bytes. The unit
  // is looked for in the whole line, M before K.
  double size = std::atof(value.c_str());
  if (line.find('M') != std::string::npos) {
    size *= 1048576;
  } else if (line.find('K') != std::string::npos) {
    size *= 1024;
  }
  return static_cast<std::uint64_t>(size);
}

// The section of the first "Installed " or "Available " header: the installed package's
// answer when yum gives both.
bool FindSection(const std::vector<std::string>& lines, std::size_t& begin, std::size_t& end) {
  auto isHeader = [](const std::string& line) {
    return StartsWith(line, "Installed ") || StartsWith(line, "Available ");
  };
  std::size_t i = 0;
  while (i < lines.size() && !isHeader(lines[i])) ++i;
  if (i == lines.size()) return false;
  // The range leaves out both headers: with headers at 2 and 12, begin is 3 and end is 12. Without
  // a second header it runs to the last line.
  begin = ++i;
  while (i < lines.size() && !isHeader(lines[i])) ++i;
  end = i;
  return true;
}

}  // namespace

YumPackageQuery::YumPackageQuery(std::string spec, std::int32_t specKind, std::string name)
    : name_(std::move(name)), spec_(std::move(spec)), specKind_(specKind) {}

// A name settled in the cache pass is kept, so the second pass repeats only the "info" command. A
// capability without a provider in the cache is asked for again.
bool YumPackageQuery::Resolve() { return ResolveSpec(true) || ResolveSpec(false); }

void YumPackageQuery::SettleName(bool cacheOnly) {
  switch (specKind_) {
    case kYumSpecName:
      name_ = spec_;
      break;
    case kYumSpecCapability: {
      // LANG=C keeps yum's words in English, which the parsing here depends on.
      const std::string command = std::string("LANG=C yum -q") + (cacheOnly ? " -C" : "") +
                                  " whatprovides " + ShellQuote(spec_);
      const std::string provider = LastProvider(POpenLines(command));
      if (provider.empty()) return;  // asked again next time
      name_ = provider;
      TraceLog::Info("Resolved package that provides (%s), the name is %s ", spec_.c_str(),
                     name_.c_str());
      break;
    }
    case kYumSpecPackageFile:
      if (name_.empty()) {
        const std::size_t slash = spec_.rfind('/');
        const std::string file = slash == std::string::npos ? spec_ : spec_.substr(slash + 1);
        // Cut at the first dot of the file name: "/tmp/foo-1.2.rpm" gives "foo-1". A name handed
        // to the constructor takes precedence.
        name_ = file.substr(0, file.find('.'));
      }
      break;
    default:
      TraceLog::Info("PackageYUM::ResolveSpec(%s, %d) failed: unknown spec type", spec_.c_str(),
                     specKind_);
      // Marked as settled so that the second pass does not log the failure again; name_ stays as
      // the constructor got it.
      nameResolved_ = true;
      return;
  }
  attributes_[kYumName] = Widened(name_);
  nameResolved_ = true;
}

bool YumPackageQuery::ResolveSpec(bool cacheOnly) {
  if (resolved_) return true;
  if (!nameResolved_) SettleName(cacheOnly);
  if (name_.empty()) return false;
  if (specKind_ == kYumSpecPackageFile) {
    // Relies on the attribute indexes from kYumSummary to kYumVendor being consecutive.
    for (int index = kYumSummary; index <= kYumVendor; ++index) {
      attributes_[index] = Processor::String(u"?");
    }
    size_ = 1;
    resolved_ = true;
    return true;
  }
  // Without the cache flag the command keeps its two blanks after "yum".
  const std::vector<std::string> lines = POpenLines(
      std::string("LANG=C yum ") + (cacheOnly ? "-C" : "") + " info " + ShellQuote(name_));
  std::size_t begin = 0;
  std::size_t end = 0;
  // resolved_ stays false here, so the pass without the cache, or a later Resolve, can still
  // succeed.
  if (!FindSection(lines, begin, end)) return false;
  ReadInfo(std::vector<std::string>(lines.begin() + begin, lines.begin() + end));
  resolved_ = true;
  return true;
}

namespace {

// The attribute a "Summary", "Description", "Version" or "Release" line starts, tested in
// this order on the start of the line.
int KeyedAttribute(const std::string& line) {
  static constexpr struct {
    const char* key;
    int index;
  } kKeys[] = {{"Summary", kYumSummary},
               {"Description", kYumDescription},
               {"Version", kYumVersion},
               {"Release", kYumRelease}};
  for (const auto& key : kKeys) {
    if (StartsWith(line, key.key)) return key.index;
  }
  return kNoAttribute;
}

}  // namespace

void YumPackageQuery::ReadInfo(const std::vector<std::string>& lines) {
  // The attribute that following lines add to. "Description : foo" and then "    : bar" give "foo
  // bar", because the second line starts with a blank and leaves this unchanged. An unknown key
  // such as "Arch" resets it, so neither its value nor its continuation lines are stored.
  int current = kNoAttribute;
  for (const std::string& line : lines) {
    const std::string value = ValueOf(line);
    if (const int keyed = KeyedAttribute(line); keyed != kNoAttribute) {
      current = keyed;
    } else if (StartsWith(line, "Name")) {
      name_ = value;
      // SettleName has already stored a name; without the erase, yum's name would be appended to
      // it instead of replacing it.
      attributes_.erase(kYumName);
      current = kYumName;
    } else if (StartsWith(line, "Size") || StartsWith(line, "Download size")) {
      size_ = SizeOf(line, value);
      continue;
    } else if (!StartsWith(line, " ")) {
      current = kNoAttribute;  // a continuation line keeps the attribute it continues
    }
    if (current == kNoAttribute || value.empty()) continue;
    // A text over several lines is joined with single blanks.
    auto [entry, added] = attributes_.emplace(current, Widened(value));
    if (!added) entry->second.append(u' ').append(Widened(value));
  }
}

// Leaves text untouched when the attribute was not found, so the caller's earlier value remains.
void YumPackageQuery::GetAttribute(int index, Processor::String& text) const {
  const auto found = attributes_.find(index);
  if (found != attributes_.end()) text = found->second;
}

// For a capability this is the provider's name once one is found, as the spec itself names no
// package.
const std::string& YumPackageQuery::GetFilePath() const {
  return specKind_ == kYumSpecName || specKind_ == kYumSpecPackageFile ? spec_ : name_;
}

std::vector<std::string> POpenLines(const std::string& command) {
  std::vector<std::string> lines;
  Common::CommandOptions options;
  options.cleanLibraryEnvironment = true;
  std::unique_ptr<Common::RunningCommand> running =
      Common::CommandRunner::Current().Start(command, options);
  // The caller gets an empty list both for a command that did not start and for one that printed
  // nothing.
  if (running == nullptr) {
    TraceLog::Info("POpen(%s) - failed!", command.c_str());
    return lines;
  }
  TraceLog::Info("POpen(%s) success, result: ", command.c_str());
  Common::ChildOutput output(*running);
  for (std::string piece; output.ReadLine(piece, 4096);) {
    // The newline must go, since LastProvider recognises the end of a block by an empty string. A
    // piece without one is kept whole, as substr accepts npos for its length.
    lines.push_back(piece.substr(0, piece.find('\n')));
    TraceLog::Info(" %s", piece.c_str());
  }
  running->Wait();
  return lines;
}
