// The agent's registry settings the installation writes from the options (management
// service address, certificate use, server port) and the white-label setting of the
// injected parameters.
//
//   WriteAgentSettings();        // Common::Error when a value cannot be stored
//   WriteWhiteLabelSettings();   // failures only logged
#pragma once

// --zorat, --ssl and --port, each when given, as string values below HKEY_LOCAL_MACHINE
// ("Address_CMS", "UseCertificate", "ServerTCPPort"). A key or value that cannot be created
// is skipped; a value that cannot be stored, or a registry file that cannot be written
// back, is thrown.
void WriteAgentSettings();
// "WhiteLabeling" under Software\<brand>\Global: "1" or "0" by the white-label marker;
// nothing when the marker is neither.
void WriteWhiteLabelSettings();
