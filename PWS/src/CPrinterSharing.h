// Printer shares: switches a printer's shared attribute together with its share name. The
// printer records of win32_share.h keep what the service made; a queue of the print server is
// published or taken back with them (CCupsPrinters), and admits the accounts the record's access
// list lets print beside the queue's own users (a queue without lists of its own stays open to
// everyone). Sharing keeps the queue's own user lists in the record, and taking the share
// back (also when the service is unregistered) gives them back, unless the record keeps a name
// the print server would not take (disk damage, a hand edit). No state of its own.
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
  // The share name is only traced.
  static int removeSharedPrinter(const LUM_CString &shareName, const LUM_CString &printerName);
  // At the service's start: every printer the records call shared is published again; one the
  // print server no longer has, or does not take, is handed to `report`.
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
  // Gives the queue its own lists back. A record keeping a name the print server would not take
  // is not applied: the queue leaves the network with the lists the server has, less the share's
  // accounts, and `report` is told which record it is.
  static bool takeBack(const win32::shares::PrinterRecord &printer,
                       const std::function<void(const std::string &)> &report);
  // What is said of a record keeping such a name, beginning with the record's name and path.
  static std::string badRecord(const win32::shares::PrinterRecord &printer, const std::string &name);
};
