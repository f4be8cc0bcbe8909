// Where the machine's file-sharing server (Samba) lives for the system: its programs and the main
// configuration that smbd reads. The machine's own Samba is used only by a process whose machine
// folder is the machine's own; a test device (MARVANE_HOME or MARVANE_MACHINE_DIR set) gets a
// main configuration of its own in its machine folder, so tests never reach the machine's Samba.
//
// MARVANE_SAMBA_CONFIG names another main configuration (a private smbd's); MARVANE_SAMBA_PROGRAMS
// names one folder that holds smbd, smbcontrol and smbpasswd in place of the machine's.
#pragma once

#include <string>

namespace win32::samba {

// The path of a Samba program ("smbd", "smbcontrol", "smbpasswd").
std::string program(const std::string &name);
// Whether smbd and the tools to reload it and to give accounts passwords are there.
bool installed();
// The configuration smbd reads (and that smbpasswd and smbcontrol are pointed at).
std::string mainConfig();
// Whether an smbd reads mainConfig(): the machine's, or the one MARVANE_SAMBA_CONFIG names. A
// test device's own configuration has none, and neither smbd nor its password database is
// reached for it.
bool serverReadsConfig();

} // namespace win32::samba
