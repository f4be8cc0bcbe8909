// Printer shares: switches a printer's shared attribute together with its share name. The
// printer records of win32_share.h keep what the service made; a queue of the print server is
// published or taken back with them (CCupsPrinters), and admits the accounts the record's access
// list lets print beside the queue's own users (a queue without lists of its own stays open to
// everyone). Sharing keeps the queue's own user lists in the record, and taking the share
// back (also when the service is unregistered) gives them back, unless the record keeps a name
// the print server would not take (disk damage, a hand edit). A share is recorded, pending,
// before the queue is published, and the record is marked done after it: a share stopped at any
// point leaves a record that names the queue, and the service's start takes a pending one back.
// Taking a share back is done once the print server says the queue is no longer shared. No state
// of its own.
#pragma once

#include "LUM_CString.h"

#include "win32_share.h"

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

enum {
  CPrinterSharing_ALREADY_SHARED = 3105,
  CPrinterSharing_PRINTER_FAILED = 3109,
  CPrinterSharing_SHARED_ELSEWHERE = 3110,
  CPrinterSharing_REMOVE_FAILED = 3111,
  CPrinterSharing_BAD_RECORD = 3112 // reported only: a record's kept user lists were not given back
};

class CPrinterSharing {
public:
  // `owner` is the uid the share belongs to: only that user (or root) may change it later.
  static int sharePrinter(const LUM_CString &shareName, const LUM_CString &printerName, uid_t owner);
  // The share name is only traced. Done (0) only once the print server says the queue is no
  // longer shared.
  static int removeSharedPrinter(const LUM_CString &shareName, const LUM_CString &printerName);
  // At the service's start: every printer the records call shared is published again, and every
  // share still pending taken back; a queue shared to the peer account that no record calls
  // shared is taken back too. A printer the print server no longer has, or does not take, is
  // handed to `report`, as is each share taken back.
  static void bringInLine(const std::function<void(const std::string &)> &report);
  // A shared printer's queue admits the list's accounts again; true also for a printer that is
  // not shared or has no queue. Called after its access list changed.
  static bool publishAccess(const win32::shares::PrinterRecord &printer);
  // The accounts the list lets print: "all" for everyone; a printer never given a list admits
  // the peer account alone, the one its sharing is for.
  static std::vector<std::string> admittedAccounts(const win32::shares::AccessList &list);
  // When the service is unregistered: every printer the records call shared is taken back from
  // the network with its own user lists; the records stay, so a service registered again shares
  // them again. False when
  // the print server kept one shared (each is handed to `report`).
  static bool withdraw(const std::function<void(const std::string &)> &report);

private:
  // Gives the queue its own lists back; true once the print server says it is no longer shared. A record keeping a name the print server would not take
  // is not applied: the queue leaves the network with the lists the server has, less the share's
  // accounts, and `report` is told which record it is.
  static bool takeBack(const win32::shares::PrinterRecord &printer,
                       const std::function<void(const std::string &)> &report);
  // Whether the print server says the queue is not shared (or is gone); false also when it cannot
  // be asked.
  static bool noLongerShared(const std::string &name);
  // A queue shared to the peer account without a record: it leaves the network, its allowed list
  // without the peer account.
  static bool takeBackUnrecorded(const std::string &name);
  // The record of a printer the system no longer shares.
  static win32::shares::PrinterRecord unshared(win32::shares::PrinterRecord printer);
  // A record still pending (a share stopped halfway): the queue is taken back with its own lists
  // and the record calls the printer unshared. False, the record left pending, when the print
  // server cannot be asked or keeps the queue shared.
  static bool settle(const win32::shares::PrinterRecord &printer,
                     const std::function<void(const std::string &)> &report);
  // What is said of a record keeping such a name, beginning with the record's name and path.
  static std::string badRecord(const win32::shares::PrinterRecord &printer, const std::string &name);
};
