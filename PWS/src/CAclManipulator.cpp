#include "CAclManipulator.h"

#include "CMarvaneUser.h"
#include "CPrinterSharing.h"
#include "CSambaShares.h"
#include "NEB_PWS_Trace.h"

#include "win32_share.h"

#include <algorithm>

#include <acl/libacl.h>
#include <sys/acl.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

std::mutex g_instanceLock;
std::shared_ptr<CAclManipulator> g_instance;

const char kEveryone[] = "everyone";
const unsigned long kFat32Magic = 0x4d44;
const unsigned long kFullControl = 0x1F01FF;

void trace(const char *method, const LUM_CString &text) {
  NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CAclManipulator", method, text);
}

std::string trusteeOf(uid_t uid) { return "user:" + std::to_string(uid); }

// A share's or printer's access list, read and written through the share store.
class StoredList {
public:
  StoredList(const LUM_CString &name, CAclManipulator_EKind kind) : m_kind(kind) {
    if (kind == CAclManipulator_SHARE) {
      m_found = win32::shares::getShare(name.c_str(), m_share) == ERROR_SUCCESS;
      m_before = m_share;
    } else {
      m_found = win32::shares::getPrinter(name.c_str(), m_printer) == ERROR_SUCCESS;
      m_printerBefore = m_printer;
    }
  }
  bool found() const { return m_found; }
  win32::shares::AccessList &list() { return m_kind == CAclManipulator_SHARE ? m_share.access : m_printer.access; }
  bool write() {
    DWORD result = m_kind == CAclManipulator_SHARE ? win32::shares::setShare(m_share) : win32::shares::setPrinter(m_printer);
    if (result == ERROR_SUCCESS && m_kind == CAclManipulator_SHARE && !CSambaShares::apply()) {
      // Samba did not take the new list: the share keeps its old one, in the store and in Samba.
      win32::shares::setShare(m_before);
      CSambaShares::apply();
      result = ERROR_CANTWRITE;
    }
    if (result == ERROR_SUCCESS && m_kind == CAclManipulator_PRINTER && !CPrinterSharing::publishAccess(m_printer)) {
      // Likewise for the print server: the printer keeps its old list.
      win32::shares::setPrinter(m_printerBefore);
      CPrinterSharing::publishAccess(m_printerBefore);
      result = ERROR_CANTWRITE;
    }
    if (result != ERROR_SUCCESS)
      trace("write", LUM_CString(_T("SetNamedSecurityInfo failed, errorcode = ")) + int(result));
    return result == ERROR_SUCCESS;
  }

private:
  CAclManipulator_EKind m_kind;
  bool m_found = false;
  win32::shares::ShareRecord m_share;
  win32::shares::ShareRecord m_before;
  win32::shares::PrinterRecord m_printer;
  win32::shares::PrinterRecord m_printerBefore;
};

// Takes every entry of the account out of a list; the list itself stays, also when it is left
// without entries (an empty list admits no one).
void removeFromAcl(win32::shares::AccessList &list, uid_t account) {
  trace("removeFromAcl", _T("Removing RMU from ACL"));
  std::erase_if(list.entries, [&](const win32::shares::AccessEntry &entry) { return entry.trustee == trusteeOf(account); });
}

void mergeEntry(win32::shares::AccessList &list, uid_t account, unsigned long mask) {
  removeFromAcl(list, account);
  list.present = true;
  list.entries.push_back({trusteeOf(account), DWORD(mask)});
}

// ---- POSIX access lists ----

acl_perm_t permissionsOf(int rights) {
  return rights == 0 ? ACL_READ | ACL_EXECUTE : ACL_READ | ACL_WRITE | ACL_EXECUTE;
}

std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The account's named-user entry of a list, or null.
acl_entry_t findUser(acl_t acl, uid_t account) {
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    if (acl_get_tag_type(entry, &tag) != 0 || tag != ACL_USER)
      continue;
    auto *qualifier = static_cast<uid_t *>(acl_get_qualifier(entry));
    bool match = qualifier && *qualifier == account;
    acl_free(qualifier);
    if (match)
      return entry;
  }
  return nullptr;
}

acl_entry_t findTag(acl_t acl, acl_tag_t wanted) {
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    if (acl_get_tag_type(entry, &tag) == 0 && tag == wanted)
      return entry;
  }
  return nullptr;
}

// Gives the account `perms` in the list; the mask only grows by what the account needs.
bool grant(acl_t &acl, uid_t account, acl_perm_t perms) {
  acl_entry_t entry = findUser(acl, account);
  if (!entry) {
    if (acl_create_entry(&acl, &entry) != 0 || acl_set_tag_type(entry, ACL_USER) != 0 ||
        acl_set_qualifier(entry, &account) != 0)
      return false;
  }
  acl_permset_t permset;
  if (acl_get_permset(entry, &permset) != 0 || acl_clear_perms(permset) != 0)
    return false;
  for (acl_perm_t perm : {ACL_READ, ACL_WRITE, ACL_EXECUTE})
    if ((perms & perm) && acl_add_perm(permset, perm) != 0)
      return false;
  acl_entry_t mask = findTag(acl, ACL_MASK);
  if (!mask)
    return acl_calc_mask(&acl) == 0 && acl_valid(acl) == 0;
  acl_permset_t maskset;
  if (acl_get_permset(mask, &maskset) != 0)
    return false;
  for (acl_perm_t perm : {ACL_READ, ACL_WRITE, ACL_EXECUTE})
    if ((perms & perm) && acl_add_perm(maskset, perm) != 0)
      return false;
  return acl_valid(acl) == 0;
}

// Takes the account's entry out; the mask stays as it was, so no one else gains access.
bool revoke(acl_t acl, uid_t account, bool &changed) {
  acl_entry_t entry = findUser(acl, account);
  changed = entry != nullptr;
  return !entry || acl_delete_entry(acl, entry) == 0;
}

enum class Edit { Grant, Revoke };

uid_t ownerOf(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 ? info.st_uid : 0;
}

// One file or folder, open as fd: its access list, and a folder's default list too.
bool editOne(int fd, bool folder, Edit edit, uid_t account, acl_perm_t perms) {
  acl_t acl = acl_get_fd(fd);
  if (!acl)
    return false;
  bool changed = true;
  bool done = edit == Edit::Grant ? grant(acl, account, perms) : revoke(acl, account, changed);
  done = done && (!changed || acl_set_fd(fd, acl) == 0);
  acl_free(acl);
  if (!done || !folder)
    return done;
  // Default lists have no descriptor call: the descriptor's own /proc name reaches this folder.
  std::string path = procPath(fd);
  acl_t defaults = acl_get_file(path.c_str(), ACL_TYPE_DEFAULT);
  if (!defaults)
    return false;
  if (edit == Edit::Grant && acl_entries(defaults) == 0) {
    struct stat info {};
    acl_free(defaults);
    if (fstat(fd, &info) != 0 || !(defaults = acl_from_mode(info.st_mode)))
      return false;
  }
  changed = true;
  done = edit == Edit::Grant ? grant(defaults, account, perms) : revoke(defaults, account, changed);
  done = done && (!changed || acl_set_file(path.c_str(), ACL_TYPE_DEFAULT, defaults) == 0);
  acl_free(defaults);
  return done;
}

// The folder open as fd and everything below it; links and other special files are left alone,
// and below a user's folder so is whatever belongs to someone else (a file root left there, a
// hard link to another's file): sharing a folder opens only what its owner owns.
bool editTree(int fd, Edit edit, uid_t account, acl_perm_t perms, uid_t owner) {
  struct stat info {};
  if (fstat(fd, &info) != 0)
    return false;
  if (owner != 0 && info.st_uid != owner)
    return true;
  bool folder = S_ISDIR(info.st_mode);
  bool ok = editOne(fd, folder, edit, account, perms);
  if (!folder)
    return ok;
  int listing = dup(fd);
  DIR *dir = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!dir) {
    if (listing >= 0)
      close(listing);
    return false;
  }
  while (struct dirent *item = readdir(dir)) {
    std::string name = item->d_name;
    if (name == "." || name == "..")
      continue;
    struct stat child {};
    if (fstatat(fd, name.c_str(), &child, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISDIR(child.st_mode) || S_ISREG(child.st_mode)))
      continue;
    int childFd = openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (childFd < 0) {
      ok = ok && errno == ELOOP; // replaced by a link meanwhile: left alone
      continue;
    }
    ok = editTree(childFd, edit, account, perms, owner) && ok;
    close(childFd);
  }
  closedir(dir);
  return ok;
}

// The account's entries out of a folder share's tree. A folder that is gone holds nothing.
bool revokeFolder(const std::string &path, uid_t account) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved))
    return errno == ENOENT || errno == ENOTDIR;
  int fd = open(resolved, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT || errno == ENOTDIR;
  // vfat keeps no access lists, so none of the account's either.
  struct statfs volume {};
  bool keepsLists = fstatfs(fd, &volume) != 0 || static_cast<unsigned long>(volume.f_type) != kFat32Magic;
  // Every file below, whoever owns it now: the uid is about to be handed to another account.
  bool done = !keepsLists || editTree(fd, Edit::Revoke, account, 0, 0);
  close(fd);
  return done;
}

} // namespace

std::shared_ptr<CAclManipulator> CAclManipulator::getInstance() {
  std::lock_guard guard(g_instanceLock);
  if (!g_instance)
    g_instance = std::make_shared<CAclManipulator>();
  return g_instance;
}

void CAclManipulator::releaseInstance() {
  std::shared_ptr<CAclManipulator> dropped;
  std::lock_guard guard(g_instanceLock);
  dropped.swap(g_instance);
}

unsigned long CAclManipulator::accessMask(int rights) {
  if (rights == 0)
    return 0x1200A9;
  if (rights == 1)
    return 0x1301BF;
  return kFullControl;
}

int CAclManipulator::setSecurityInfo(const LUM_CString &name, CAclManipulator_EKind kind, int rights,
                                     bool createdOutside) {
  trace("setSecurityInfo", LUM_CString(_T("Setting security info for object '")) + name + _T("', ACL type = ") +
                               int(kind) + _T(", rights = ") + rights + _T(", created outside = ") +
                               (createdOutside ? _T("true") : _T("false")));
  StoredList stored(name, kind);
  uid_t account = 0;
  if (!stored.found()) {
    trace("setSecurityInfo", _T("GetNamedSecurityInfo failed, errorcode = 2310"));
    return CAclManipulator_SET_FAILED;
  }
  if (!CMarvaneUser::accountUid(account)) {
    trace("setSecurityInfo", _T("SetEntriesInAcl failed, errorcode = 1332"));
    return CAclManipulator_SET_FAILED;
  }
  win32::shares::AccessList &list = stored.list();
  if (kind == CAclManipulator_SHARE && !list.present && createdOutside) {
    list.present = true;
    list.entries.push_back({kEveryone, DWORD(kFullControl)});
  }
  mergeEntry(list, account, accessMask(rights));
  return stored.write() ? 0 : CAclManipulator_SET_FAILED;
}

int CAclManipulator::removeUserFromACL(const LUM_CString &name, CAclManipulator_EKind kind) {
  trace("removeUserFromACL",
        LUM_CString(_T("Removing user from ACL, object name = ")) + name + _T(", ACL type = ") + int(kind));
  StoredList stored(name, kind);
  if (!stored.found()) {
    trace("removeUserFromACL", _T("GetNamedSecurityInfo failed, errorcode = 2310"));
    return CAclManipulator_REMOVE_FAILED;
  }
  uid_t account = 0;
  // Without the account there is no entry of it to take out.
  if (CMarvaneUser::accountUid(account))
    removeFromAcl(stored.list(), account);
  // A printer never given a list admits the account by being shared; taken out, it admits no one.
  if (kind == CAclManipulator_PRINTER)
    stored.list().present = true;
  return stored.write() ? 0 : CAclManipulator_REMOVE_FAILED;
}

int CAclManipulator::modifyACL(const LUM_CString &name, CAclManipulator_EKind kind, int rights) {
  trace("modifyACL", LUM_CString(_T("Modifying ACL for ")) + name + _T(", ACL type = ") + int(kind) +
                         _T(", new rights = ") + rights);
  StoredList stored(name, kind);
  uid_t account = 0;
  if (!stored.found())
    return CAclManipulator_REMOVE_FAILED;
  if (!CMarvaneUser::accountUid(account))
    return CAclManipulator_SET_FAILED;
  mergeEntry(stored.list(), account, accessMask(rights));
  return stored.write() ? 0 : CAclManipulator_SET_FAILED;
}

int CAclManipulator::setFileSecurityInfo(int fd, const LUM_CString &name, int rights) {
  trace("setSecurityInfo", LUM_CString(_T("Setting security info for object '")) + name +
                               _T("', ACL type = 1, rights = ") + rights + _T(", created outside = false"));
  uid_t account = 0;
  if (!CMarvaneUser::accountUid(account))
    return CAclManipulator_SET_FAILED;
  return editTree(fd, Edit::Grant, account, permissionsOf(rights), ownerOf(fd)) ? 0 : CAclManipulator_SET_FAILED;
}

int CAclManipulator::removeUserFromFileACL(int fd, const LUM_CString &name) {
  trace("removeUserFromACL", LUM_CString(_T("Removing user from ACL, object name = ")) + name + _T(", ACL type = 1"));
  uid_t account = 0;
  if (!CMarvaneUser::accountUid(account))
    return 0;
  return editTree(fd, Edit::Revoke, account, 0, ownerOf(fd)) ? 0 : CAclManipulator_REMOVE_FAILED;
}

int CAclManipulator::modifyFileACL(int fd, const LUM_CString &name, int rights) {
  trace("modifyACL", LUM_CString(_T("Modifying ACL for ")) + name + _T(", ACL type = 1, new rights = ") + rights);
  uid_t account = 0;
  if (!CMarvaneUser::accountUid(account))
    return CAclManipulator_SET_FAILED;
  // One named entry per uid: granting replaces what the account had.
  return editTree(fd, Edit::Grant, account, permissionsOf(rights), ownerOf(fd)) ? 0 : CAclManipulator_SET_FAILED;
}

int CAclManipulator::removeAccountEverywhere(uid_t account) {
  trace("removeAccountEverywhere", LUM_CString(_T("Removing every entry of uid ")) + int(account));
  const std::string trustee = trusteeOf(account);
  auto holdsAccount = [&](const win32::shares::AccessList &list) {
    return std::any_of(list.entries.begin(), list.entries.end(),
                       [&](const win32::shares::AccessEntry &entry) { return entry.trustee == trustee; });
  };
  bool done = true;
  bool sharesChanged = false;
  std::vector<win32::shares::ShareRecord> shares;
  if (win32::shares::enumShares(shares) != ERROR_SUCCESS)
    return CAclManipulator_REMOVE_FAILED;
  for (win32::shares::ShareRecord &share : shares) {
    if (share.type != STYPE_DISKTREE)
      continue; // printers follow, shared or not
    if (!revokeFolder(share.path, account)) {
      trace("removeAccountEverywhere", LUM_CString(_T("Entries stay below ")) + LUM_CString(share.path.c_str()));
      done = false;
    }
    if (holdsAccount(share.access)) {
      removeFromAcl(share.access, account);
      done = win32::shares::setShare(share) == ERROR_SUCCESS && done;
      sharesChanged = true;
    }
  }
  // Samba must stop naming the account before the account goes.
  if (sharesChanged && !CSambaShares::apply())
    done = false;
  std::vector<win32::shares::PrinterRecord> printers;
  if (win32::shares::enumPrinters(printers) != ERROR_SUCCESS)
    return CAclManipulator_REMOVE_FAILED;
  for (win32::shares::PrinterRecord &printer : printers) {
    if (holdsAccount(printer.access)) {
      removeFromAcl(printer.access, account);
      done = win32::shares::setPrinter(printer) == ERROR_SUCCESS && CPrinterSharing::publishAccess(printer) && done;
    }
  }
  return done ? 0 : CAclManipulator_REMOVE_FAILED;
}
