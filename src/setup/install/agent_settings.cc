/*
 * Stores agent settings as string values below HKEY_LOCAL_MACHINE. WriteAgentSettings turns the
 * given options into a list, opens the registry tree once, stores the entries in it and then
 * collects the result of writing the files back. WriteWhiteLabelSettings writes its single value
 * through one helper call. The two share only the brand, which is part of each key; the first
 * throws when storing fails, the second just logs the result.
 */
#include "setup/install/agent_settings.h"

#include <memory>
#include <string>
#include <vector>

#include "config/registry/reg_helpers.h"
#include "config/registry/reg_mount.h"
#include "config/registry/write_status.h"
#include "core/text/string_helpers.h"
#include "core/text/utf.h"
#include "resource/string_resource.h"
#include "run/log/trace_log.h"
#include "run/options/setup_options.h"
#include "run/util/setup_utils.h"
#include "setup/summary/run_state.h"

namespace {

struct AgentSetting {
  std::string key;
  std::string name;
  std::string text;
};

std::string Brand() { return FindStringResourceUtf8("brand_name", "Tolvane"); }

// An option that was not given adds no entry, so a value already stored for it stays as it is.
std::vector<AgentSetting> SettingsFromOptions() {
  const SetupOptions& options = Options();
  const std::string brand = Brand();
  std::vector<AgentSetting> settings;
  if (options.zorat) {
    settings.push_back({"Software\\" + brand + "\\DeepMirror\\Settings\\MachineManager",
                        "Address_CMS", *options.zorat});
  }
  if (options.ssl) {
    settings.push_back(
        {"Software\\" + brand + "\\Encryption\\Server", "UseCertificate", *options.ssl});
  }
  // Unlike the other two, this key lies below Policies: the brand "Tolvane" gives
  // Software\Policies\Tolvane\Agent. The port is kept as text, not as a number.
  if (options.port) {
    settings.push_back(
        {"Software\\Policies\\" + brand + "\\Agent", "ServerTCPPort", *options.port});
  }
  return settings;
}

// Stores one setting; skipped when its key or value cannot be made.
void StoreSetting(Common::RegKey& root, const AgentSetting& setting) {
  TraceLog::Info("Writing setting %s / %s = %s", setting.key.c_str(), setting.name.c_str(),
                 setting.text.c_str());
  std::unique_ptr<Common::RegKey> key;
  // An error object that tests true means failure. Returning here gives up this setting only, and
  // the caller's loop goes on with the next.
  if (root.CreateSubkey(WideFromUtf8(setting.key).c_str(), key)) return;
  std::unique_ptr<Common::RegValue> value;
  if (key->CreateValue(WideFromUtf8(setting.name).c_str(), value)) return;
  const Common::Error error = value->SetValue(Common::RegValueData(WideFromUtf8(setting.text)));
  // Ends the caller's loop, so the settings after this one are not stored.
  if (error) throw error;
}

}  // namespace

void WriteAgentSettings() {
  TraceLog::Info("Writing agent settings.");
  const std::vector<AgentSetting> settings = SettingsFromOptions();
  // The files are written back when the tree goes; their failures are read afterwards.
  auto status = std::make_shared<Common::Registry::WriteBackStatus>(true);
  {
    // Must stay inside the inner block: leaving the block destroys the tree, and that is what
    // starts the writing back.
    std::unique_ptr<Common::RegKey> root;
    const Common::Error error =
        Common::Registry::OpenRegistryTree(root, Common::HKEY_LOCAL_MACHINE, status);
    if (error) throw error;
    for (const AgentSetting& setting : settings) StoreSetting(*root, setting);
  }
  // Read only after the block has ended, as the status could not hold write-back failures before.
  // When a setting throws, this is not reached and the setting's own error is the one reported.
  const Common::Error writeBack = status->Take();
  if (writeBack) throw writeBack;
}

void WriteWhiteLabelSettings() {
  const std::string key = "Software\\" + Brand() + "\\Global";
  const char* name = "WhiteLabeling";
  // Any marker other than 0 or 1 means there is nothing to apply, and returning keeps the stored
  // value instead of resetting it to "0".
  if (WhiteLabelMarker != 0 && WhiteLabelMarker != 1) {
    TraceLog::Info(
        "No whitelabeling info was found in the installer, preserving existing settings");
    return;
  }
  const char* value = WhiteLabelMarker == 1 ? "1" : "0";
  const Common::Error error =
      Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, WideFromUtf8(key), WideFromUtf8(name),
                                 Common::RegValueData(WideFromUtf8(value)));
  const std::string result = error ? GetErrorTextUtf8(error) : std::string("Success");
  TraceLog::Info("Writing %s to registry %s\\%s. Result:\n%s", value, key.c_str(), name,
                 result.c_str());
}
