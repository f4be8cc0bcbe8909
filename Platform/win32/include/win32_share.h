// Network shares and printers the system shares: a narrow stand-in for the NetAPI share functions
// and the print spooler's printer information. Each share and each printer is one small file
// under the machine folder:
//   <machine folder>/shares/<share name in lower case>.share
//   <machine folder>/printers/<printer name>.printer
// A share file holds its name, path, remark, type, the uid that made it, and its access list; a
// printer file its shared flag, share name, the uid that shared it, its access list, and the
// print queue's own user lists from before it was shared. Share names compare without case.
// A file is replaced whole (a new file beside it, flushed to the disk, renamed over it), so that
// a write stopped at any point leaves the old record or the new one.
// Nothing of the machine's own sharing (Samba, the printing system) is touched.
#pragma once

#include "win32_types.h"

#include <string>
#include <sys/types.h>
#include <vector>

#define NERR_DuplicateShare 2118L
#define NERR_NetNameNotFound 2310L
#define ERROR_INVALID_PRINTER_NAME 1801L

#define STYPE_DISKTREE 0
#define STYPE_PRINTQ 1

namespace win32::shares {

// One entry of an access list: a user by uid ("user:1001") or everyone ("everyone"), and the
// access mask it grants.
struct AccessEntry {
  std::string trustee;
  DWORD mask = 0;
};

struct AccessList {
  bool present = false; // a share made outside the system may have none at all
  std::vector<AccessEntry> entries;
};

struct ShareRecord {
  std::string name;
  std::string path;
  std::string remark;
  DWORD type = STYPE_DISKTREE;
  uid_t owner = 0;
  AccessList access;
};

// The user lists a print queue had of its own (its administrator's) before the system shared
// it, kept so that taking the share back gives them back. Both empty: everyone may print.
struct QueueUsers {
  bool saved = false; // files written before the lists were kept have none
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
};

struct PrinterRecord {
  std::string name;
  bool shared = false;
  std::string shareName;
  uid_t owner = 0; // who shared it; files written before owners were kept read as root's
  AccessList access;
  QueueUsers queueUsers;
  // Written with the share before the print queue is published and cleared once the share is
  // done: a record still pending names a share that was stopped halfway. Files written before
  // it was kept read as done.
  bool pending = false;
};

// ERROR_SUCCESS, NERR_DuplicateShare when a share of the name exists (compared without case),
// ERROR_INVALID_NAME for a name that cannot be stored, or ERROR_CANTWRITE.
DWORD addShare(const ShareRecord &share);
// ERROR_SUCCESS or NERR_NetNameNotFound.
DWORD getShare(const std::string &name, ShareRecord &share);
// Writes back an existing share (its access list); NERR_NetNameNotFound when it is gone.
DWORD setShare(const ShareRecord &share);
DWORD deleteShare(const std::string &name);
// The folder shares, then the shared printers (type STYPE_PRINTQ, the printer name as path),
// each in name order.
DWORD enumShares(std::vector<ShareRecord> &shares);

// ERROR_SUCCESS or ERROR_INVALID_PRINTER_NAME.
DWORD getPrinter(const std::string &name, PrinterRecord &printer);
// Every printer record, shared or not, in name order.
DWORD enumPrinters(std::vector<PrinterRecord> &printers);
DWORD setPrinter(const PrinterRecord &printer);

} // namespace win32::shares
