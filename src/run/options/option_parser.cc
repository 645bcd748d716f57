#include "run/options/option_parser.h"

#include <dirent.h>
#include <fcntl.h>
#include <popt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/system_paths.h"
#include "core/linux/unique_fd.h"
#include "resource/resource_files.h"
#include "run/display/local_text.h"
#include "run/display/placeholder_text.h"
#include "run/errors/installer_error.h"
#include "run/loader/library_loader.h"
#include "run/options/option_scan.h"
#include "run/options/option_table.h"
#include "run/options/options_file.h"
#include "run/options/setup_options.h"

namespace {

struct ContextDeleter {
  void operator()(poptContext context) const { poptFreeContext(context); }
};
using Context = std::unique_ptr<std::remove_pointer_t<poptContext>, ContextDeleter>;

// What the callback needs to route a text value to its target.
struct CallbackData {
  const poptOption* first;  // the popt row of OptionTable()[0]
  SetupOptions* target;
};

// The help descriptions, filled once in the language active at the first parse.
const std::vector<std::string>& Descriptions() {
  static const std::vector<std::string> descriptions = [] {
    std::vector<std::string> texts;
    for (const OptionDef& def : OptionTable()) {
      if (def.catalogueText != 0) {
        texts.emplace_back(LocalText(GetMessageStringW(def.catalogueText), 0));
      } else if (def.text == &SetupOptions::language) {
        texts.push_back(BuildLanguageDescription());
      } else {
        texts.emplace_back(def.fixedText != nullptr ? def.fixedText : "");
      }
    }
    return texts;
  }();
  return descriptions;
}

void OnOption(poptContext, enum poptCallbackReason reason, const poptOption* option,
              const char* argument, const void* data) {
  if (reason != POPT_CALLBACK_REASON_OPTION || option == nullptr || data == nullptr) return;
  const auto* routing = static_cast<const CallbackData*>(data);
  const std::ptrdiff_t index = option - routing->first;
  if (index < 0 || static_cast<std::size_t>(index) >= OptionTable().size()) return;
  const OptionDef& def = OptionTable()[static_cast<std::size_t>(index)];
  if (def.kind == OptionKind::Text && def.text != nullptr) {
    routing->target->*def.text = std::string(argument != nullptr ? argument : "");
  }
}

std::vector<poptOption> BuildPoptTable(SetupOptions& target, CallbackData& routing) {
  const std::vector<std::string>& descriptions = Descriptions();
  std::vector<poptOption> rows;
  rows.reserve(OptionTable().size() + 2);
  rows.push_back({nullptr, '\0', POPT_ARG_CALLBACK, reinterpret_cast<void*>(&OnOption), 0,
                  reinterpret_cast<const char*>(&routing), nullptr});
  std::size_t i = 0;
  for (const OptionDef& def : OptionTable()) {
    const char* description = descriptions[i++].c_str();
    unsigned int flags = def.hidden ? POPT_ARGFLAG_DOC_HIDDEN : 0;
    switch (def.kind) {
      case OptionKind::Flag:
        rows.push_back({def.longName, def.shortName, POPT_ARG_NONE | flags, &(target.*def.number),
                        0, description, nullptr});
        break;
      case OptionKind::Integer:
        rows.push_back({def.longName, def.shortName, POPT_ARG_INT | flags, &(target.*def.number), 0,
                        description, nullptr});
        break;
      case OptionKind::Text:
        rows.push_back({def.longName, def.shortName, POPT_ARG_STRING | flags, nullptr, 0,
                        description, nullptr});
        break;
      case OptionKind::HelpTable:
        // popt's own table, found in the loaded library like its functions.
        rows.push_back({nullptr, '\0', POPT_ARG_INCLUDE_TABLE, BoundData("poptHelpOptions"), 0,
                        description, nullptr});
        break;
    }
  }
  rows.push_back(POPT_TABLEEND);
  routing.first = &rows[1];
  return rows;
}

// A configuration file is read only when root owns it and nobody else can change it, so
// that the aliases of the user who called sudo cannot rewrite a root run. The checked file
// is the one read: popt is handed the open descriptor, so a name swapped after the check
// (the user owns the directory of ~/.popt) changes nothing.
void ReadTrustedConfigFile(poptContext context, const std::string& path) {
  const Common::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return;
  struct stat info {};
  if (fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == 0 &&
      (info.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
    const std::string opened =
        Common::GetSystemPath(Common::SystemPath::kProcSelfFd) + "/" + std::to_string(fd.get());
    poptReadConfigFile(context, opened.c_str());
  }
}

// The files of popt's default configuration, in its order.
void ReadTrustedDefaultConfig(poptContext context) {
  ReadTrustedConfigFile(context, Common::GetSystemPath(Common::SystemPath::kPoptConfig));
  const std::string& configDir = Common::GetSystemPath(Common::SystemPath::kPoptConfigDir);
  if (DIR* dir = opendir(configDir.c_str())) {
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) ReadTrustedConfigFile(context, configDir + "/" + name);
  }
  // A HOME root does not own (sudo -E, su -m) is another user's: nothing of it is read.
  const char* home = std::getenv("HOME");
  struct stat info {};
  if (home != nullptr && lstat(home, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 0) {
    ReadTrustedConfigFile(context, std::string(home) + "/.popt");
  }
}

[[noreturn]] void PrintUsageAndExit(poptContext context, int code) {
  poptPrintUsage(context, stdout, 0);
  std::fflush(stdout);
  throw ExitError(code);
}

std::string Quoted(const char* text) { return std::string("'") + (text ? text : "") + "'"; }

}  // namespace

std::string BuildLanguageDescription() {
  const std::vector<std::string> languages = GetAvailableLanguages();
  if (languages.empty()) return "force language, no languages available";
  std::string text = "force language, available languages:";
  for (std::size_t i = 0; i < languages.size(); ++i) {
    if (i > 0) text += ",";
    text += languages[i];
  }
  return text;
}

void ParseSetupOptionsInto(SetupOptions& target, int count, char** entries) {
  CallbackData routing{nullptr, &target};
  std::vector<poptOption> rows = BuildPoptTable(target, routing);
  Context context(
      poptGetContext("mvsetup", count, const_cast<const char**>(entries), rows.data(), 0));
  if (!context) throw ExitError(1);
  ReadTrustedDefaultConfig(context.get());
  const int result = poptGetNextOpt(context.get());
  const std::string& program = Program().programName;
  // The offending argument may be a mistyped secret: it is shown masked, as the trace log
  // would show it.
  if (result < -1) {
    const std::string bad = Quoted(
        ArgumentForMessage(count, entries, poptBadOption(context.get(), POPT_BADOPTION_NOALIAS))
            .c_str());
    const std::string text =
        FormatTextArgs3(LocalText(GetMessageStringW(MSG_INVALID_ARGUMENT_REASON), 0),
                        program.c_str(), bad.c_str(), poptStrerror(result));
    std::fputs(text.c_str(), stderr);
    PrintUsageAndExit(context.get(), 1);
  }
  if (const char* leftover = poptGetArg(context.get())) {
    std::string shown = ArgumentForMessage(count, entries, leftover);
    // The options file may end with a secret option whose value the user typed here.
    if (target.optionsFile && NamesOptionsFile(count, entries) &&
        OptionsFileAwaitsSecretValue(*target.optionsFile)) {
      shown.assign(shown.size(), 'X');
    }
    const std::string text = FormatTextArgs2(LocalText(GetMessageStringW(MSG_INVALID_ARGUMENT), 0),
                                             program.c_str(), Quoted(shown.c_str()).c_str());
    std::fputs(text.c_str(), stderr);
    PrintUsageAndExit(context.get(), 1);
  }
}

void ParseSetupOptions(int count, char** entries) {
  ParseSetupOptionsInto(Options(), count, entries);
}
