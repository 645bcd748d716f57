// The product's system services: stopped and started one by one through their System V
// init script or their systemd unit, a start checked two seconds later, and the start of
// the whole set, which records each outcome in the run's status word and looks for an
// active firewall and an R1Soft agent for the summary.
//
//   StopService("tolvane_agent");
//   StartServicesAndCheckEnvironment();
//   if (InstallStatus & 0x2) { /* the agent runs */ }
#pragma once

#include <string>

// By "/etc/init.d/<name> stop" when the script is executable, else by systemctl when its
// unit file is readable (thp-update-controller always by systemctl), else nothing.
void StopService(const std::string& name);
// Starts the service the same way and asks its status after two seconds: false when the
// status command failed. True without a script or unit, and with --skip-svc-start.
bool StartService(const std::string& name);
// Starts the product's services in their fixed order, writes their status bits, the
// firewall and the R1Soft flags of the summary.
void StartServicesAndCheckEnvironment();
// An active iptables/ip6tables table, firewalld running, or ufw active.
bool DetectFirewall();
// True when the list of IPv4 (or IPv6) netfilter tables names at least one table.
bool IsIpTablesActive(bool ipv6);
