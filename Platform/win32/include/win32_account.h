// Local accounts the system keeps: a narrow stand-in for the NetAPI user functions over the
// machine's own tools. An account is a system account made by /usr/sbin/useradd (no home, shell
// /usr/sbin/nologin, Unix password locked) and removed by /usr/sbin/userdel; its network password
// goes to Samba's password database (smbpasswd, on standard input, pointed at the main
// configuration of win32_samba.h) where Samba is installed and configured, and nowhere else;
// removing the account takes its Samba entry out first.
//
// MARVANE_ACCOUNT_ROOT moves everything into a folder of its own (passed as --prefix: its
// etc/passwd, etc/group and etc/shadow); Samba is then never touched. Tests use it.
#pragma once

#include "win32_types.h"

#include <string>
#include <sys/types.h>

#define NERR_UserNotFound 2221L
#define NERR_UserExists 2224L
#define NERR_GroupExists 2223L

namespace win32::account {

// The folder the account files live under ("" for the machine's own).
std::string root();

// Whether the account exists and its uid; false when the password file cannot be read.
bool find(const std::string &name, bool &exists, uid_t &uid);
// The name of the account with the uid; false when there is none.
bool nameOf(uid_t uid, std::string &name);
// ERROR_SUCCESS, NERR_UserExists, or another Windows error code.
DWORD add(const std::string &name, const std::string &comment);
// ERROR_SUCCESS, NERR_UserNotFound, or another Windows error code.
DWORD remove(const std::string &name);
// Makes a system group (/usr/sbin/groupadd --system): ERROR_SUCCESS, NERR_GroupExists, or
// another Windows error code.
DWORD addGroup(const std::string &name);
// Gives an existing account its network password. ERROR_SUCCESS (also where no Samba is
// installed: the password then lives only with its caller), NERR_UserNotFound, or another code.
DWORD setNetworkPassword(const std::string &name, const std::string &password);

} // namespace win32::account
