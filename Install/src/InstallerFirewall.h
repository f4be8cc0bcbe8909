// marvane-install's firewall steps: configure opens the machine's firewall for the client in the
// folder and lets the discovery broadcasts in; remove takes back what configure did. A step the
// firewall's administrator must complete is said as NOT DONE with what to accept.
#pragma once

#include "InstallerLibrary.h"
#include "InstallerSteps.h"

#include <string>

void openFirewall(const Installer &installer, const std::string &folder, Steps &steps);
void closeFirewall(const Installer &installer, const std::string &folder, Steps &steps);
