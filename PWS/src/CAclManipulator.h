// The peer account's entries in access lists: of a shared folder and everything below it (POSIX
// access lists: a named-user entry for the account's uid, also in each folder's default list so
// that new files inherit it), and of a share or a printer (their lists in the share store). Every
// edit concerns that one account, matched by uid, and leaves every other entry as it was.
// One object per process, made on first use and dropped when the service's last client has gone.
//
// Folders are given as open descriptors: the caller has opened and checked the folder, and the
// edits walk below it through descriptors, never following a link, so nothing a link points at
// (or a folder swapped for one meanwhile) is changed.
#pragma once

#include "LUM_CString.h"

#include <memory>
#include <sys/types.h>

enum CAclManipulator_EKind { CAclManipulator_SHARE = 0, CAclManipulator_FILE = 1, CAclManipulator_PRINTER = 2 };

enum {
  CAclManipulator_SET_FAILED = 3102,
  CAclManipulator_REMOVE_FAILED = 3103,
  CAclManipulator_ENTRY_FAILED = 3104
};

class CAclManipulator {
public:
  static std::shared_ptr<CAclManipulator> getInstance();
  static void releaseInstance();
  virtual ~CAclManipulator() = default;

  // Shares and printers, by name.
  int setSecurityInfo(const LUM_CString &name, CAclManipulator_EKind kind, int rights, bool createdOutside);
  int removeUserFromACL(const LUM_CString &name, CAclManipulator_EKind kind);
  int modifyACL(const LUM_CString &name, CAclManipulator_EKind kind, int rights);

  // A folder (or file) and everything below it, by descriptor; `name` is for the traces.
  int setFileSecurityInfo(int fd, const LUM_CString &name, int rights);
  int removeUserFromFileACL(int fd, const LUM_CString &name);
  int modifyFileACL(int fd, const LUM_CString &name, int rights);

  // Takes every entry of the account (by uid) out of every share, printer and shared folder tree
  // the share store knows, before the account goes: a later account of the same uid must find
  // none. 0, or 3103 when an entry could not be taken out (what could be is taken out).
  int removeAccountEverywhere(uid_t account);

  // The access mask of the account's share and printer entries for the rights.
  static unsigned long accessMask(int rights);

  int setShareSecurityInfo(const LUM_CString &share, int rights, bool createdOutside) {
    return setSecurityInfo(share, CAclManipulator_SHARE, rights, createdOutside);
  }
  int setPrinterSecurityInfo(const LUM_CString &printer, int rights) {
    return setSecurityInfo(printer, CAclManipulator_PRINTER, rights, false);
  }
  int removeUserFromShareACL(const LUM_CString &share) { return removeUserFromACL(share, CAclManipulator_SHARE); }
  int removeUserFromPrinterACL(const LUM_CString &printer) {
    return removeUserFromACL(printer, CAclManipulator_PRINTER);
  }
};
