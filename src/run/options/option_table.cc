/*
 * Holds the constant table that ties each option's name, letter and help text to the SetupOptions
 * field it fills, along with the process-wide option values and program identity. Rows store
 * member pointers rather than addresses, so one table can serve any SetupOptions object, not just
 * the shared one. The option scan uses the lookups here to tell which arguments take a value and
 * which values must be masked, so a row's kind and secret mark affect logging as well as parsing.
 * The shared values are created on first use and put back to their defaults by the reset function
 * registered at the end.
 */
#include "run/options/option_table.h"

#include <array>

#include "core/base/run_value.h"
#include "core/catalogue/message_ids.h"

namespace {

using K = OptionKind;
using S = SetupOptions;

// The braces fill OptionDef by position, so their order must follow its fields. Callers pass
// either a catalogue id or a fixed text, with 0 or nullptr for the other. Two rows may share a
// target, as uninstall and purge do.
constexpr OptionDef Flag(const char* name, char shortName, bool hidden, MessageId id,
                         const char* fixed, int S::*target) {
  return {name, shortName, K::Flag, hidden, id, fixed, target, nullptr, false};
}
// Pass true for secret on any option whose value must not reach a log. Masking of a value joined
// to a short letter, as in "-wabc", depends on this mark alone, and so does recognising mistyped
// forms.
constexpr OptionDef Text(const char* name, char shortName, bool hidden, MessageId id,
                         const char* fixed, TextOption S::*target, bool secret = false) {
  return {name, shortName, K::Text, hidden, id, fixed, nullptr, target, secret};
}
// Integer options have no short letter and are never hidden; their target is an int field, as for
// flags.
constexpr OptionDef Integer(const char* name, MessageId id, const char* fixed, int S::*target) {
  return {name, 0, K::Integer, false, id, fixed, target, nullptr, false};
}

// The order is the order of the help output.
constexpr std::array<OptionDef, kOptionTableSize> kTable = {{
    Flag("version", 'v', false, MSG_OPT_VERSION, nullptr, &S::version),
    Flag("product-info", 0, false, 0, "print product info", &S::productInfo),
    Flag("blkshot-list", 0, false, 0, "print binary blkshot versions", &S::blkshotList),
    Flag("fs-guard-list", 0, false, 0, "print binary fs guard versions", &S::fsGuardList),
    Flag("components-list", 0, false, 0, "print installer components", &S::componentsList),
    Flag("auto", 'a', false, MSG_OPT_AUTO, nullptr, &S::autoMode),
    Flag("skip-prereq-check", 0, false, 0, "skip prerequisites check", &S::skipPrereqCheck),
    Flag("force-weak-blkshot", 0, false, 0, "force weak blkshot (do not try to build)",
         &S::forceWeakBlkshot),
    Flag("force-weak-fs-guard", 0, false, 0, "force weak fsguard (do not try to build)",
         &S::forceWeakFsGuard),
    Flag("force-system-rpm-db", 0, true, 0,
         "bypass checks and force using system RPM DB even if it looks empty",
         &S::forceSystemRpmDb),
    Flag("skip-svc-start", 0, false, 0, "skip services start", &S::skipSvcStart),
    Flag("strict", 't', false, 0, "make all warnings into errors", &S::strict),
    Flag("nodeps", 'n', false, MSG_OPT_NODEPS, nullptr, &S::nodeps),
    Flag("uninstall", 'u', false, MSG_OPT_UNINSTALL, nullptr, &S::uninstall),
    Flag("purge", 0, false, MSG_OPT_PURGE, nullptr, &S::uninstall),
    Flag("no-purge", 0, false, MSG_OPT_NO_PURGE, nullptr, &S::noPurge),
    Flag("disable-native-shared", 's', false, MSG_OPT_DISABLE_NATIVE_SHARED, nullptr,
         &S::disableNativeShared),
    Flag("debug", 'd', false, 0, "verbose log information", &S::debug),
    Flag("auto-update", 0, true, 0, "auto update flag", &S::autoUpdate),
    Flag("remote-install", 0, true, 0, "remote installation flag", &S::remoteInstall),
    Text("tmp-dir", 0, false, MSG_OPT_TMP_DIR, nullptr, &S::tmpDir),
    Text("id", 'i', false, MSG_OPT_ID, nullptr, &S::id),
    Text("ud", 0, false, MSG_OPT_UD, nullptr, &S::ud),
    Text("ssl", 'e', false, 0, "use ssl", &S::ssl),
    Text("port", 'p', false, 0, "port address", &S::port),
    Flag("skip-tms-version-check", 0, true, 0, "skip tms version check", &S::skipTmsVersionCheck),
    Flag("skip-registration", 0, false, 0, "skip registration on zorat/tms", &S::skipRegistration),
    Text("zorat", 'C', false, MSG_OPT_ZORAT, nullptr, &S::zorat),
    Text("login", 'g', false, MSG_OPT_LOGIN, nullptr, &S::login),
    Text("password", 'w', false, MSG_OPT_PASSWORD, nullptr, &S::password, true),
    Text("token", 0, false, MSG_OPT_TOKEN, nullptr, &S::token, true),
    Text("tenant", 0, false, MSG_OPT_TENANT, nullptr, &S::tenant),
    Flag("register-with-credentials", 0, false, MSG_OPT_REGISTER_WITH_CREDENTIALS, nullptr,
         &S::registerWithCredentials),
    Text("tms-address", 0, true, 0, "tms address", &S::tmsAddress),
    Text("tms-login", 0, true, 0, "tms login", &S::tmsLogin),
    Text("tms-password", 0, true, 0, "tms password", &S::tmsPassword, true),
    Text("enrollment-token", 0, true, 0, "enrollment token", &S::enrollmentToken, true),
    Text("reg-transport", 0, false, MSG_OPT_REG_TRANSPORT, nullptr, &S::regTransport),
    Text("reg-transport-pinned-public-key", 0, false, MSG_OPT_REG_TRANSPORT_PINNED_KEY, nullptr,
         &S::regTransportPinnedPublicKey),
    Flag("dms", 'M', true, 0, "role dms", &S::dms),
    Text("http-proxy-host", 0, false, MSG_OPT_HTTP_PROXY_HOST, nullptr, &S::httpProxyHost),
    Integer("http-proxy-port", MSG_OPT_HTTP_PROXY_PORT, nullptr, &S::httpProxyPort),
    Text("http-proxy-login", 0, false, MSG_OPT_HTTP_PROXY_LOGIN, nullptr, &S::httpProxyLogin),
    Text("http-proxy-password", 0, false, MSG_OPT_HTTP_PROXY_PASSWORD, nullptr,
         &S::httpProxyPassword, true),
    Text("packages-bundle", 'B', false, 0, "bundle with packages file name", &S::packagesBundle),
    // The description is built at the first parse from the archive's language list.
    Text("language", 0, false, 0, nullptr, &S::language),
    Text("options-file", 0, false, 0, "options file, use it to hide sensitive info from ps",
         &S::optionsFile),
    Flag("allow-experimental-fs-guard", 0, false, 0,
         "Use less restrictive fs guard supported OS limitations", &S::allowExperimentalFsGuard),
    Flag("force-fs-guard", 0, false, 0, "Always install fs guard kernel module", &S::forceFsGuard),
    Flag("disable-fs-guard", 0, false, 0, "Disable fs guard kernel module", &S::disableFsGuard),
    Flag("skip-tvblk-unload", 0, false, 0, "Skip tvblk26 kernel module unload",
         &S::skipTvblkUnload),
    Integer("fips-mode", 0,
            "Enable(1) or disable(0) FIPS-compliant mode (auto-detected if option is omitted)",
            &S::fipsMode),
    {nullptr, 0, K::HelpTable, false, 0, "Help options:", nullptr, nullptr, false},
}};

// A missing row would leave a value-initialised entry before the help table.
static_assert(kTable[kOptionTableSize - 1].kind == OptionKind::HelpTable);
// Catches a short table whatever kind a value-initialised entry has. With one row too few, the
// help row moves up into this slot and its null longName stops the build. A row too many already
// fails as an excess initialiser, so kOptionTableSize must change together with the rows.
static_assert(kTable[kOptionTableSize - 2].longName != nullptr);

}  // namespace

// The span views static storage, so it and pointers to its rows stay valid for the whole run.
std::span<const OptionDef> OptionTable() { return kTable; }

// Matches the whole name, without dashes or "=value": "password" finds its row, "passwordS3cret"
// finds none. The null test is needed because the help row has no name, and comparing a
// string_view with a null pointer is undefined.
const OptionDef* FindLongOption(std::string_view name) {
  for (const OptionDef& def : kTable) {
    if (def.longName != nullptr && name == def.longName) return &def;
  }
  return nullptr;
}

// Rows without a letter store 0, so without this first test a zero character would return the
// first such row, product-info. Letters are case-sensitive: 'p' is port, while an uppercase 'P'
// matches nothing.
const OptionDef* FindShortOption(char name) {
  if (name == 0) return nullptr;
  for (const OptionDef& def : kTable) {
    if (def.kind != OptionKind::HelpTable && def.shortName == name) return &def;
  }
  return nullptr;
}

// The local static is built on the first call, so code running during static initialisation in
// another source file can use it too. Callers get the shared object itself, and writes through the
// reference are seen everywhere.
SetupOptions& Options() {
  static SetupOptions options;
  return options;
}

ProgramIdentity& Program() {
  static ProgramIdentity identity;
  return identity;
}

namespace {

// Resets by assigning fresh values to the existing objects, so references obtained earlier stay
// valid and see the defaults. Pointers or views into the old option strings do not survive this. A
// new field with a default initialiser in either struct is covered without a change here.
const Common::RunValue kOptions([] {
  Options() = SetupOptions{};
  Program() = ProgramIdentity{};
});

}  // namespace
