// Steps of the install road around the install driver that touch the machine outside the
// product: the RPM signing key, the scheduler section of root's crontab, and the console
// font configuration of the languages that need one; and the UI language kept for later
// runs.
//
//   InstallRpmSigningKey();       // "GPG key installed to ..." when /etc/pki/rpm-gpg exists
//   RemoveSchedulerSection();     // after a version change
#pragma once

#include <string>

// The archive's key named by "rpm_gpg_key_name" into /etc/pki/rpm-gpg, when that directory
// is searchable and has no readable key of that name.
void InstallRpmSigningKey();

// The crontab text without the product's scheduler section and without any "# DO NOT EDIT
// THIS FILE" line and the two lines after it.
std::string WithoutSchedulerSection(const std::string& crontab);
// Rewrites root's crontab through the crontab tool without the scheduler section.
void RemoveSchedulerSection();

// "korean", "japan", "chineset", "chineses", "thai" for the language codes that need a
// console font, else empty.
std::string ConsoleFontName(const std::string& language);
// Extracts "gui_config.<font>[.<distribution>]" as "/var/lib/<brand>/.default_config".
void InstallConsoleFont();

// Stores the language of the active catalogue as the operator's choice. A choice that cannot
// be stored (a full disk) is a warning in the trace log: the installation itself stands.
void SaveUiLanguage();
