// mvsetup_agent: installs, upgrades and removes the backup agent.
#include "setup/entry/run_setup.h"

int main(int argc, char** argv) { return RunSetup(argc, argv); }
