/*
 * Publishes print queues as shared printers and takes them back, writing the printer record around
 * each change so that an interrupted one can be recognised later. sharePrinter stores a pending
 * record, publishes the queue, then stores the record as done; removeSharedPrinter clears the
 * queue first and the record last. Queues leave the network through takeBack, or through
 * takeBackUnrecorded when no record calls them shared, and both then ask the print server through
 * noLongerShared. bringInLine compares records and queues in both directions, while withdraw
 * unpublishes and leaves the records alone.
 */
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

// Accepts letters, digits, "_", "-" and "." but no leading "-". "anna.b" passes; an empty name,
// "-anna" and "anna b" do not. The unsigned char parameter matters, as std::isalnum is undefined
// for negative values.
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
    // The quote and the backslash are escaped too, since the result stands between quotes in a
    // message: a quote becomes \x22 and a newline \x0a. An escape takes five bytes with its end
    // mark, which fits the buffer of eight.
    text += c >= 0x20 && c < 0x7F && c != '\\' && c != '"' ? std::string(1, char(c)) : std::string(escaped);
  }
  return name.size() > 40 ? text + "..." : text;
}

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// The global error handler may be unset; the trace then carries the text alone.
void reportBadRecord(const char *method, const std::string &text) {
  if (LUM_CError::m_pcErrorHandlerGlb)
    LUM_CError::m_pcErrorHandlerGlb->reportError(_T(__FILE__), __LINE__, _T("CPrinterSharing"), method,
                                                 CPrinterSharing_BAD_RECORD, 0, LUM_CString(text.c_str()).c_str(), 0);
  NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CPrinterSharing", method, LUM_CString(text.c_str()));
}
} // namespace

// The full byte count is given because `shown` cuts the name: one of 50 bytes appears as its first
// 40, escaped where needed, then "..." and "50 bytes".
std::string CPrinterSharing::badRecord(const win32::shares::PrinterRecord &printer, const std::string &name) {
  return "The record of the printer \"" + printer.name + "\" (" + win32::machineStateFolder() + "/printers/" +
         printer.name + ".printer) keeps a user name the print server would not take (\"" + shown(name) + "\", " +
         std::to_string(name.size()) + " bytes)";
}

// Each path asks for confirmation only after its unpublish call succeeded, so false means either
// that the call failed or that the server did not confirm. The bad-record text is reported before
// the attempt, and so also when the attempt then fails.
bool CPrinterSharing::takeBack(const win32::shares::PrinterRecord &printer,
                               const std::function<void(const std::string &)> &report) {
  const std::string *bad = CCupsPrinters::unacceptableName(printer.queueUsers);
  if (!bad)
    return CCupsPrinters::unpublish(printer.name, printer.queueUsers) && noLongerShared(printer.name);
  report(badRecord(printer, *bad) + ": its user lists are not given back; the queue keeps the lists the print server "
                                    "has, without the share's accounts");
  return CCupsPrinters::unpublishLeavingOut(printer.name, admittedAccounts(printer.access)) &&
         noLongerShared(printer.name);
}

bool CPrinterSharing::noLongerShared(const std::string &name) {
  CCupsPrinters::Queue queue;
  // `queue` is read only after a kQueue answer, the one case in which a queue was found.
  const CCupsPrinters::Answer answer = CCupsPrinters::ask(name, queue);
  if (answer == CCupsPrinters::kQueue && queue.shared)
    NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CPrinterSharing", "noLongerShared",
                  LUM_CString(_T("The print server still shares ")) + LUM_CString(name.c_str()));
  return answer == CCupsPrinters::kNoQueue || (answer == CCupsPrinters::kQueue && !queue.shared);
}

// Without a record the queue's earlier user lists are unknown, so the server's present lists stay
// and only the peer account is taken out of them.
bool CPrinterSharing::takeBackUnrecorded(const std::string &name) {
  return CCupsPrinters::unpublishLeavingOut(name, {CMarvaneUser::kAccountName}) && noLongerShared(name);
}

// Works on its own copy, so the caller's record is unchanged. The access list is not cleared: it
// outlives the share and applies again if the printer is shared later.
win32::shares::PrinterRecord CPrinterSharing::unshared(win32::shares::PrinterRecord printer) {
  printer.shared = false;
  printer.pending = false;
  printer.shareName.clear();
  printer.owner = 0;
  // Lists the print server would not take stay in the record for whoever looks into it.
  if (!CCupsPrinters::unacceptableName(printer.queueUsers))
    printer.queueUsers = win32::shares::QueueUsers();
  return printer;
}

// With kNoQueue there is nothing to take back and only the record is rewritten. If that write
// fails the result is false, although the queue may already be off the network; the stored record
// then still says pending and can be settled again.
bool CPrinterSharing::settle(const win32::shares::PrinterRecord &printer,
                             const std::function<void(const std::string &)> &report) {
  CCupsPrinters::Queue queue;
  const CCupsPrinters::Answer answer = CCupsPrinters::ask(printer.name, queue);
  if (answer == CCupsPrinters::kNoAnswer || (answer == CCupsPrinters::kQueue && !takeBack(printer, report)))
    return false;
  return win32::shares::setPrinter(unshared(printer)) == ERROR_SUCCESS;
}

std::vector<std::string> CPrinterSharing::admittedAccounts(const win32::shares::AccessList &list) {
  // A list that was never given differs from one that is present but empty: the first admits the
  // peer account, the second yields no accounts at all.
  if (!list.present)
    return {CMarvaneUser::kAccountName};
  // The set drops repeated names and returns them sorted, so the result does not depend on the
  // order of the entries.
  std::set<std::string> names;
  for (const win32::shares::AccessEntry &entry : list.entries) {
    // Only the print bit counts: a mask of 0x8 or 0xC passes, 0x4 is skipped.
    if ((entry.mask & kPrinterUse) == 0)
      continue;
    // Returns at once and discards names already collected, since "all" covers them.
    if (entry.trustee == "everyone")
      return {"all"};
    std::string name;
    // "user:" has five characters, so for "user:1000" the number is read from "1000". A uid
    // without an account name, or with a name that plainUserName refuses, is left out without a
    // message.
    if (entry.trustee.rfind("user:", 0) == 0 &&
        win32::account::nameOf(uid_t(strtoul(entry.trustee.c_str() + 5, nullptr, 10)), name) && plainUserName(name))
      names.insert(name);
  }
  return std::vector<std::string>(names.begin(), names.end());
}

bool CPrinterSharing::publishAccess(const win32::shares::PrinterRecord &printer) {
  if (!printer.shared || !CCupsPrinters::hasQueue(printer.name))
    return true;
  // The queue's own lists come from the record, where sharePrinter saved them, because the lists
  // now on the server may already include accounts added for the share.
  return CCupsPrinters::publish(printer.name, admittedAccounts(printer.access), printer.queueUsers);
}

int CPrinterSharing::sharePrinter(const LUM_CString &shareName, const LUM_CString &printerName, uid_t owner) {
  NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CPrinterSharing", "sharePrinter",
                LUM_CString(_T("Sharing printer, share name = '")) + shareName + _T("', printer path = '") +
                    printerName + _T("'"));
  auto report = [](const std::string &text) { reportBadRecord("sharePrinter", text); };
  win32::shares::PrinterRecord printer;
  DWORD result = win32::shares::getPrinter(printerName.c_str(), printer);
  // A share that an earlier run left halfway is taken back before anything else.
  if (result == ERROR_SUCCESS && printer.pending) {
    if (!settle(printer, report))
      return CPrinterSharing_PRINTER_FAILED;
    // settle changed the stored record, not this copy. Without reading it again, `printer` would
    // still say shared and the call would end below as already shared.
    result = win32::shares::getPrinter(printerName.c_str(), printer);
  }
  CCupsPrinters::Queue queue;
  const CCupsPrinters::Answer answer = CCupsPrinters::ask(printerName.c_str(), queue);
  const bool queued = answer == CCupsPrinters::kQueue;
  // Either source is enough to go on: a stored record without a queue, or a queue without a stored
  // record.
  if (result != ERROR_SUCCESS && !queued) {
    NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CPrinterSharing", "sharePrinter",
                  LUM_CString(_T("OpenPrinter failed, error code = ")) + int(result));
    return CPrinterSharing_PRINTER_FAILED;
  }
  // Decided from the record alone, before the server's answer matters. For a printer shared as
  // "Laser", asking for "LASER" returns 3105 and asking for "Office" returns 3110.
  if (printer.shared)
    return strcasecmp(printer.shareName.c_str(), shareName.c_str()) == 0 ? CPrinterSharing_ALREADY_SHARED
                                                                           : CPrinterSharing_SHARED_ELSEWHERE;
  if (answer == CCupsPrinters::kNoAnswer)
    return CPrinterSharing_PRINTER_FAILED;
  // Copied before any field changes, as this is what the undo at the end writes back.
  const win32::shares::PrinterRecord before = printer;
  // The queue's own user lists, kept to be given back when the share goes.
  if (queued)
    printer.queueUsers = queue.users;
  printer.shared = true;
  printer.shareName = shareName.c_str();
  printer.owner = owner;
  // Recorded before the queue is published, so that a stop at any point leaves a record of it.
  printer.pending = queued;
  if (win32::shares::setPrinter(printer) != ERROR_SUCCESS)
    return CPrinterSharing_PRINTER_FAILED;
  // Here the server has said that it has no such queue. The record alone makes the share, and it
  // was stored with pending false, so no second write is needed.
  if (!queued)
    return 0;
  if (CCupsPrinters::publish(printer.name, admittedAccounts(printer.access), printer.queueUsers)) {
    printer.pending = false;
    // If this write fails, the queue is published while the stored record still says pending, so
    // control falls through to the undo as after a failed publish.
    if (win32::shares::setPrinter(printer) == ERROR_SUCCESS)
      return 0;
  }
  // Not done: the queue is taken back and the record put back as it was. A queue the print
  // server keeps shared keeps the pending record, which the service's start takes back.
  if (takeBack(printer, report) || noLongerShared(printer.name))
    win32::shares::setPrinter(before);
  return CPrinterSharing_PRINTER_FAILED;
}

// The record is rewritten only after the queue is off the network. A failure before that leaves
// the record saying shared, with the queue's own lists still in it, so the call can be repeated.
int CPrinterSharing::removeSharedPrinter(const LUM_CString &shareName, const LUM_CString &printerName) {
  NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CPrinterSharing", "removeSharedPrinter",
                LUM_CString(_T("Removing shared printer, shareName = ")) + shareName + _T(", printer path = ") +
                    printerName);
  win32::shares::PrinterRecord printer;
  DWORD result = win32::shares::getPrinter(printerName.c_str(), printer);
  CCupsPrinters::Queue queue;
  const CCupsPrinters::Answer answer = CCupsPrinters::ask(printerName.c_str(), queue);
  if (result != ERROR_SUCCESS && answer != CCupsPrinters::kQueue) {
    NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CPrinterSharing", "removeSharedPrinter",
                  LUM_CString(_T("OpenPrinter failed, error code = ")) + int(result));
    return CPrinterSharing_REMOVE_FAILED;
  }
  // Whether the queue is shared is the print server's to say: without its answer, no success.
  if (answer == CCupsPrinters::kNoAnswer)
    return CPrinterSharing_REMOVE_FAILED;
  if (!printer.shared) {
    // Not shared by its record; a queue shared to the peer account all the same (its record was
    // lost) is taken back.
    if (CCupsPrinters::sharedToAccount(queue) && !takeBackUnrecorded(printer.name)) {
      NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CPrinterSharing", "removeSharedPrinter",
                    _T("SetPrinter failed: the print server keeps the printer shared"));
      return CPrinterSharing_REMOVE_FAILED;
    }
    // A printer that is not shared counts as done, so a second removal returns 0 as long as the
    // print server answers.
    return 0;
  }
  auto report = [](const std::string &text) { reportBadRecord("removeSharedPrinter", text); };
  // When the server no longer has the queue, takeBack is skipped and only the record is updated.
  if (answer == CCupsPrinters::kQueue && !takeBack(printer, report)) {
    NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CPrinterSharing", "removeSharedPrinter",
                  _T("SetPrinter failed: the print server keeps the printer shared"));
    return CPrinterSharing_REMOVE_FAILED;
  }
  result = win32::shares::setPrinter(unshared(printer));
  if (result != ERROR_SUCCESS) {
    NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CPrinterSharing", "removeSharedPrinter",
                  LUM_CString(_T("SetPrinter failed, error code = ")) + int(result));
    return CPrinterSharing_REMOVE_FAILED;
  }
  return 0;
}

// The first pass goes through the records and settles or republishes their queues; the second goes
// through the server's queues and looks for shares that no record explains. The second relies on
// the names collected by the first.
void CPrinterSharing::bringInLine(const std::function<void(const std::string &)> &report) {
  std::vector<win32::shares::PrinterRecord> printers;
  // An unreadable store must end the call here: with `recorded` empty, the second pass would take
  // back each queue shared to the peer account as if it had no record.
  if (!CCupsPrinters::reachable() || win32::shares::enumPrinters(printers) != ERROR_SUCCESS)
    return;
  // The queues the records call shared, by name as the print server compares them (without case).
  std::set<std::string> recorded;
  for (const win32::shares::PrinterRecord &printer : printers) {
    // Added before the pending check on purpose: if settle fails, the name stays in the set and
    // the second pass leaves that queue alone, so its pending record can be settled at a later
    // start.
    if (printer.shared)
      recorded.insert(lowerCase(printer.name));
    if (printer.pending) {
      if (!settle(printer, report)) {
        report("The sharing of the printer \"" + printer.name +
               "\" was stopped before it was done, and the print server did not take it back");
        continue;
      }
      // The stored record no longer calls this printer shared, so its name must not protect the
      // queue in the second pass.
      recorded.erase(lowerCase(printer.name));
      report("The sharing of the printer \"" + printer.name + "\" was stopped before it was done: it is taken back");
      continue;
    }
    if (!printer.shared)
      continue;
    // Looked up first but used only if the queue exists. A bad name prevents publishing, because
    // the kept lists would have to be sent along with it.
    const std::string *bad = CCupsPrinters::unacceptableName(printer.queueUsers);
    if (!CCupsPrinters::hasQueue(printer.name))
      report("The shared printer \"" + printer.name + "\" is gone from the print server: it is left out");
    else if (bad)
      report(badRecord(printer, *bad) + ": the queue is not shared again and keeps the lists the print server has");
    else if (!CCupsPrinters::publish(printer.name, admittedAccounts(printer.access), printer.queueUsers))
      report("The print server did not share the printer \"" + printer.name + "\" again");
  }
  // A queue shared to the peer account that no record calls shared (its record was lost) leaves
  // the network.
  std::vector<std::pair<std::string, CCupsPrinters::Queue>> queues;
  // Only the second pass is lost here; what was settled or republished above stands.
  if (!CCupsPrinters::queues(queues)) {
    report("The print server did not list its queues: a queue shared without a record stays as it is");
    return;
  }
  for (const auto &[name, queue] : queues) {
    // Skips queues that are not shared to the peer account and those with a record. Both sides are
    // in lower case, so a record "Laser" matches a queue "LASER".
    if (!CCupsPrinters::sharedToAccount(queue) || recorded.count(lowerCase(name)))
      continue;
    // The condition does the work: the queue is taken back first, and the result picks the
    // message.
    report(takeBackUnrecorded(name)
               ? "The printer \"" + name + "\" was shared to the peer account without a record: it is taken back"
               : "The printer \"" + name +
                     "\" is shared to the peer account without a record, and the print server keeps it shared");
  }
}

bool CPrinterSharing::withdraw(const std::function<void(const std::string &)> &report) {
  std::vector<win32::shares::PrinterRecord> printers;
  if (win32::shares::enumPrinters(printers) != ERROR_SUCCESS)
    return true;
  bool ok = true;
  for (const win32::shares::PrinterRecord &printer : printers) {
    // Records still pending are included, since sharePrinter sets `shared` together with
    // `pending`.
    if (!printer.shared || !CCupsPrinters::hasQueue(printer.name))
      continue;
    if (takeBack(printer, report)) {
      report("The printer \"" + printer.name + "\" is no longer shared");
    } else {
      report("The print server keeps the printer \"" + printer.name + "\" shared");
      // Remembered without leaving the loop, so one printer that the server keeps shared does not
      // stop the others from being withdrawn.
      ok = false;
    }
  }
  return ok;
}
