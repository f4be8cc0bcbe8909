#include "CPrinterSharing.h"

#include "CCupsPrinters.h"
#include "CMarvaneUser.h"
#include "NEB_PWS_Trace.h"

#include "win32_account.h"
#include "win32_share.h"
#include "win32_svc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <strings.h>

namespace {
// The right to print (the spooler's PRINTER_ACCESS_USE).
const DWORD kPrinterUse = 0x8;

bool plainUserName(const std::string &name) {
  return !name.empty() && name[0] != '-' && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-' || c == '.';
  });
}
// A name as a message may hold it: printable ASCII as it is, any other byte as \xNN, at most 40.
std::string shown(const std::string &name) {
  std::string text;
  for (size_t i = 0; i < name.size() && i < 40; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    char escaped[8];
    snprintf(escaped, sizeof escaped, "\\x%02x", c);
    text += c >= 0x20 && c < 0x7F && c != '\\' && c != '"' ? std::string(1, char(c)) : std::string(escaped);
  }
  return name.size() > 40 ? text + "..." : text;
}

void reportBadRecord(const char *method, const std::string &text) {
  if (LUM_CError::m_pcErrorHandlerGlb)
    LUM_CError::m_pcErrorHandlerGlb->reportError(_T(__FILE__), __LINE__, _T("CPrinterSharing"), method,
                                                 CPrinterSharing_BAD_RECORD, 0, LUM_CString(text.c_str()).c_str(), 0);
  NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CPrinterSharing", method, LUM_CString(text.c_str()));
}
} // namespace

std::string CPrinterSharing::badRecord(const win32::shares::PrinterRecord &printer, const std::string &name) {
  return "The record of the printer \"" + printer.name + "\" (" + win32::machineStateFolder() + "/printers/" +
         printer.name + ".printer) keeps a user name the print server would not take (\"" + shown(name) + "\", " +
         std::to_string(name.size()) + " bytes)";
}

bool CPrinterSharing::takeBack(const win32::shares::PrinterRecord &printer,
                               const std::function<void(const std::string &)> &report) {
  const std::string *bad = CCupsPrinters::unacceptableName(printer.queueUsers);
  if (!bad)
    return CCupsPrinters::unpublish(printer.name, printer.queueUsers);
  report(badRecord(printer, *bad) + ": its user lists are not given back; the queue keeps the lists the print server "
                                    "has, without the share's accounts");
  return CCupsPrinters::unpublishLeavingOut(printer.name, admittedAccounts(printer.access));
}

std::vector<std::string> CPrinterSharing::admittedAccounts(const win32::shares::AccessList &list) {
  if (!list.present)
    return {CMarvaneUser::kAccountName};
  std::set<std::string> names;
  for (const win32::shares::AccessEntry &entry : list.entries) {
    if ((entry.mask & kPrinterUse) == 0)
      continue;
    if (entry.trustee == "everyone")
      return {"all"};
    std::string name;
    if (entry.trustee.rfind("user:", 0) == 0 &&
        win32::account::nameOf(uid_t(strtoul(entry.trustee.c_str() + 5, nullptr, 10)), name) && plainUserName(name))
      names.insert(name);
  }
  return std::vector<std::string>(names.begin(), names.end());
}

bool CPrinterSharing::publishAccess(const win32::shares::PrinterRecord &printer) {
  if (!printer.shared || !CCupsPrinters::hasQueue(printer.name))
    return true;
  return CCupsPrinters::publish(printer.name, admittedAccounts(printer.access), printer.queueUsers);
}

int CPrinterSharing::sharePrinter(const LUM_CString &shareName, const LUM_CString &printerName, uid_t owner) {
  NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CPrinterSharing", "sharePrinter",
                LUM_CString(_T("Sharing printer, share name = '")) + shareName + _T("', printer path = '") +
                    printerName + _T("'"));
  win32::shares::PrinterRecord printer;
  DWORD result = win32::shares::getPrinter(printerName.c_str(), printer);
  bool queue = CCupsPrinters::hasQueue(printerName.c_str());
  if (result != ERROR_SUCCESS && !queue) {
    NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CPrinterSharing", "sharePrinter",
                  LUM_CString(_T("OpenPrinter failed, error code = ")) + int(result));
    return CPrinterSharing_PRINTER_FAILED;
  }
  if (printer.shared)
    return strcasecmp(printer.shareName.c_str(), shareName.c_str()) == 0 ? CPrinterSharing_ALREADY_SHARED
                                                                           : CPrinterSharing_SHARED_ELSEWHERE;
  // The queue's own user lists, kept to be given back when the share goes.
  if (queue && !CCupsPrinters::readUsers(printer.name, printer.queueUsers))
    return CPrinterSharing_PRINTER_FAILED;
  printer.shared = true;
  printer.shareName = shareName.c_str();
  printer.owner = owner;
  if (queue && !CCupsPrinters::publish(printer.name, admittedAccounts(printer.access), printer.queueUsers))
    return CPrinterSharing_PRINTER_FAILED;
  if (win32::shares::setPrinter(printer) == ERROR_SUCCESS)
    return 0;
  // Not recorded, so not published either: the record is what start-up brings the server in line with.
  if (queue)
    CCupsPrinters::unpublish(printer.name, printer.queueUsers);
  return CPrinterSharing_PRINTER_FAILED;
}

int CPrinterSharing::removeSharedPrinter(const LUM_CString &shareName, const LUM_CString &printerName) {
  NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CPrinterSharing", "removeSharedPrinter",
                LUM_CString(_T("Removing shared printer, shareName = ")) + shareName + _T(", printer path = ") +
                    printerName);
  win32::shares::PrinterRecord printer;
  DWORD result = win32::shares::getPrinter(printerName.c_str(), printer);
  bool queue = CCupsPrinters::hasQueue(printerName.c_str());
  if (result != ERROR_SUCCESS && !queue) {
    NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CPrinterSharing", "removeSharedPrinter",
                  LUM_CString(_T("OpenPrinter failed, error code = ")) + int(result));
    return CPrinterSharing_REMOVE_FAILED;
  }
  if (!printer.shared)
    return 0;
  auto report = [](const std::string &text) { reportBadRecord("removeSharedPrinter", text); };
  if (queue && !takeBack(printer, report)) {
    NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CPrinterSharing", "removeSharedPrinter",
                  _T("SetPrinter failed: the print server keeps the printer shared"));
    return CPrinterSharing_REMOVE_FAILED;
  }
  printer.shared = false;
  printer.shareName.clear();
  printer.owner = 0;
  // Lists the print server would not take stay in the record for whoever looks into it.
  if (!CCupsPrinters::unacceptableName(printer.queueUsers))
    printer.queueUsers = win32::shares::QueueUsers();
  result = win32::shares::setPrinter(printer);
  if (result != ERROR_SUCCESS) {
    NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CPrinterSharing", "removeSharedPrinter",
                  LUM_CString(_T("SetPrinter failed, error code = ")) + int(result));
    return CPrinterSharing_REMOVE_FAILED;
  }
  return 0;
}

void CPrinterSharing::bringInLine(const std::function<void(const std::string &)> &report) {
  std::vector<win32::shares::PrinterRecord> printers;
  if (!CCupsPrinters::reachable() || win32::shares::enumPrinters(printers) != ERROR_SUCCESS)
    return;
  for (const win32::shares::PrinterRecord &printer : printers) {
    if (!printer.shared)
      continue;
    const std::string *bad = CCupsPrinters::unacceptableName(printer.queueUsers);
    if (!CCupsPrinters::hasQueue(printer.name))
      report("The shared printer \"" + printer.name + "\" is gone from the print server: it is left out");
    else if (bad)
      report(badRecord(printer, *bad) + ": the queue is not shared again and keeps the lists the print server has");
    else if (!CCupsPrinters::publish(printer.name, admittedAccounts(printer.access), printer.queueUsers))
      report("The print server did not share the printer \"" + printer.name + "\" again");
  }
}

bool CPrinterSharing::withdraw(const std::function<void(const std::string &)> &report) {
  std::vector<win32::shares::PrinterRecord> printers;
  if (win32::shares::enumPrinters(printers) != ERROR_SUCCESS)
    return true;
  bool ok = true;
  for (const win32::shares::PrinterRecord &printer : printers) {
    if (!printer.shared || !CCupsPrinters::hasQueue(printer.name))
      continue;
    if (takeBack(printer, report)) {
      report("The printer \"" + printer.name + "\" is no longer shared");
    } else {
      report("The print server keeps the printer \"" + printer.name + "\" shared");
      ok = false;
    }
  }
  return ok;
}
