// The peer account, its access-list entries, the folder and printer shares and the guest-only
// network log-on. Share names and folders come from local callers, so each is checked first: a
// share name is 1 to 80 letters, digits, blanks, '_' and '-' (never ending in "$", the hidden
// shares), a folder must exist, resolved, and belong to the caller, and a share (folder or
// printer) that a call changes must be the caller's own, and a folder share the share of the
// folder named with it (root may name any). A refused argument answers NEB_PWS_E_BAD_ARGUMENT and
// changes nothing.
#include "NEB_PWS_CService.h"

#include "CAclManipulator.h"
#include "CFolderSharing.h"
#include "CMarvaneUser.h"
#include "CPrinterSharing.h"

#include "LUM_CString.h"
#include "LUM_CSystem.h"

#include "com_local.h"
#include "win32_registry.h"
#include "win32_share.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

const unsigned long kFat32Magic = 0x4d44; // vfat keeps no access lists

HRESULT resultOf(int code) { return code == 0 ? S_OK : comServiceFailure(code); }

uid_t caller() {
  std::optional<uid_t> uid = com::local::currentCallerUid();
  return uid ? *uid : geteuid();
}

// The length is counted while the characters are checked, so one pass settles both. A null name is
// refused here, which lets the methods below pass the name on once this has answered true.
bool validShareName(LPCWSTR name) {
  if (!name)
    return false;
  size_t length = 0;
  for (LPCWSTR at = name; *at; ++at, ++length) {
    char16_t c = *at;
    bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ' ||
                   c == u'_' || c == u'-';
    if (!allowed)
      return false;
  }
  // The test for at least one character stands first, so name[length - 1] is not read for an empty
  // name. A name of 80 characters passes, one of 81 does not.
  return length >= 1 && length <= 80 && name[length - 1] != u'$';
}

// A folder of the caller's, open: resolved first, then opened without following a last link and
// checked on the descriptor, so what is checked is what gets changed.
class CheckedFolder {
public:
  // Each failure leaves m_fd at -1, so ok() answers false and the methods refuse the call. m_path
  // is set last, after the checks have passed.
  explicit CheckedFolder(LPCWSTR path) {
    if (!path || !*path)
      return;
    char resolved[PATH_MAX];
    // Resolves links, "." and ".." into one absolute path and fails when the folder does not
    // exist. That spelling is the one later stored with a share and compared in
    // callerOwnsFolderShare.
    if (!realpath(com::narrow(path).c_str(), resolved))
      return;
    // O_DIRECTORY refuses anything that is not a folder, and O_CLOEXEC keeps the descriptor out of
    // programs the service may start.
    m_fd = open(resolved, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    uid_t asking = caller();
    // The order matters: fstat is tried only on an open descriptor, and info is read only after
    // fstat has filled it. Uid 0 skips the owner test; uid 1000 passes only for a folder owned by
    // uid 1000.
    if (m_fd < 0 || fstat(m_fd, &info) != 0 || !S_ISDIR(info.st_mode) || (asking != 0 && info.st_uid != asking)) {
      closeFd();
      return;
    }
    m_path = resolved;
  }
  ~CheckedFolder() { closeFd(); }
  // A copy would hold the same descriptor, and the two destructors would close it twice.
  CheckedFolder(const CheckedFolder &) = delete;
  CheckedFolder &operator=(const CheckedFolder &) = delete;

  bool ok() const { return m_fd >= 0; }
  int fd() const { return m_fd; }
  LUM_CString path() const { return LUM_CString(m_path.c_str()); }
  bool keepsAccessLists() const {
    struct statfs info {};
    // When the file system cannot be asked, the folder counts as keeping access lists. The
    // access-list call is then tried, and its own error reaches the client instead of the step
    // being silently left out.
    return fstatfs(m_fd, &info) != 0 || static_cast<unsigned long>(info.f_type) != kFat32Magic;
  }

private:
  void closeFd() {
    if (m_fd >= 0)
      close(m_fd);
    // Back to -1 so the destructor does not close the number again after a failed check; by then
    // it could belong to another open file.
    m_fd = -1;
  }
  int m_fd = -1;
  std::string m_path;
};

// A share's own folder may be changed only by the one who shared it (or root).
bool callerOwnsShare(const std::string &name) {
  uid_t asking = caller();
  win32::shares::ShareRecord share;
  // A name whose record cannot be read passes, because there is no owner to compare with;
  // CFolderSharing::deleteShare then gives the answer for it.
  if (asking == 0 || win32::shares::getShare(name, share) != ERROR_SUCCESS)
    return true;
  return share.owner == asking;
}

// The access lists of a folder share: the share must be the caller's and name that very folder,
// or a caller could open someone else's share through a folder of its own.
bool callerOwnsFolderShare(LPCWSTR name, const CheckedFolder &folder) {
  uid_t asking = caller();
  if (asking == 0)
    return true;
  win32::shares::ShareRecord share;
  // Here a share that cannot be found is refused, unlike in callerOwnsShare. The paths are
  // compared as text, which works because shareFolder hands over the resolved path and
  // CheckedFolder resolves this one the same way.
  return win32::shares::getShare(com::narrow(name), share) == ERROR_SUCCESS && share.type == STYPE_DISKTREE &&
         share.owner == asking && share.path == folder.path().c_str();
}

// A printer's share may be changed only by the one who shared it (or root); a printer nobody
// shares has nothing a caller could change but root.
bool callerOwnsPrinterShare(LPCWSTR printerName, bool unsharedAllowed) {
  uid_t asking = caller();
  if (asking == 0)
    return true;
  win32::shares::PrinterRecord printer;
  // unsharedAllowed decides both for a printer without a record and for one that is not shared.
  // Removing a share passes true and leaves the answer to CPrinterSharing; the access-list methods
  // pass false, so there only root gets through.
  if (win32::shares::getPrinter(com::narrow(printerName), printer) != ERROR_SUCCESS)
    return unsharedAllowed;
  if (!printer.shared)
    return unsharedAllowed;
  return printer.owner == asking;
}

// Also used for the peer account's password, which is why the wide working copy is wiped before it
// is freed. The block returned is the receiver's to free with CoTaskMemFree; null means no memory.
LPWSTR taskCopy(const LUM_CString &text) {
  std::u16string wide = com::widen(text.c_str());
  auto *copy = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(WCHAR)));
  if (copy)
    memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
  // explicit_bzero is used because a plain memset just before the string dies may be optimized
  // away.
  explicit_bzero(wide.data(), wide.size() * sizeof(WCHAR));
  return copy;
}

void copyText(WCHAR *target, size_t capacity, const std::string &text) {
  std::u16string wide = com::widen(text);
  // Longer text is cut to leave room for the terminator: with capacity 128 at most 127 units are
  // copied. capacity must be at least 1, or the subtraction would wrap around.
  size_t length = std::min(wide.size(), capacity - 1);
  memcpy(target, wide.data(), length * sizeof(WCHAR));
  target[length] = 0;
}

const char kLsaKey[] = "SYSTEM\\CurrentControlSet\\Control\\Lsa";
const char kCfsKey[] = "Software\\Marvane Networks\\Marvane\\CFS";

// Guest-only network log-on ("forceguest"): off writes 0 unless it is 0 already; on writes 1
// only over a 0. False when a write failed.
bool setForceGuest(bool off, bool &changed) {
  changed = false;
  if (!LUM_CSystem::isWinXP())
    return false;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kLsaKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  DWORD value = 0, type = 0, size = sizeof value;
  // A missing value, or one that is not a REG_DWORD, counts as not 0: switching off then writes
  // it, switching on leaves it alone.
  bool isZero = RegQueryValueExA(key, "forceguest", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size) ==
                    ERROR_SUCCESS &&
                type == REG_DWORD && value == 0;
  // Traced with a stored 1: off finds isZero false and writes 0, on finds nothing to do. With a
  // stored 0 it is the other way round.
  bool write = off ? !isZero : isZero;
  bool ok = true;
  if (write) {
    DWORD wanted = off ? 0 : 1;
    ok = RegSetValueExA(key, "forceguest", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&wanted), sizeof wanted) ==
         ERROR_SUCCESS;
    // Tells the caller that this call altered the value, which a true return alone does not: that
    // also covers a value that was already right.
    changed = ok;
  }
  RegCloseKey(key);
  return ok;
}

void writeForceGuestState(const char *state) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kCfsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  // The size of a REG_SZ includes its terminator, so "Disabled" is stored as 9 bytes.
  RegSetValueExA(key, "ForceGuestState", 0, REG_SZ, reinterpret_cast<const BYTE *>(state), DWORD(strlen(state) + 1));
  RegCloseKey(key);
}

std::string readForceGuestState() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCfsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::string();
  char value[64] = {};
  // One byte less than the zeroed buffer is offered, so the text stays terminated even if it was
  // stored without its zero. A value longer than 63 bytes fails the query and reads as empty.
  DWORD size = sizeof value - 1, type = 0;
  bool read = RegQueryValueExA(key, "ForceGuestState", nullptr, &type, reinterpret_cast<BYTE *>(value), &size) ==
                  ERROR_SUCCESS &&
              type == REG_SZ;
  RegCloseKey(key);
  return read ? value : "";
}

} // namespace

// The outputs are set to an empty list before anything else. When the shares cannot be listed the
// answer is S_FALSE, which SUCCEEDED accepts, so a client that cares must compare with S_OK.
STDMETHODIMP NEB_PWS_CService::getNetworkShareList(int *pnNetShares, NEB_PWS_NetShareInfo **ppNetShares) {
  if (!pnNetShares || !ppNetShares)
    return E_POINTER;
  *pnNetShares = 0;
  *ppNetShares = nullptr;
  std::vector<win32::shares::ShareRecord> shares;
  if (win32::shares::enumShares(shares) != ERROR_SUCCESS)
    return S_FALSE;
  // Keeps folder and printer shares and drops nameless ones and those ending in "$". The empty
  // test stands before back(), which must not be called on an empty string.
  std::erase_if(shares, [](const win32::shares::ShareRecord &share) {
    return (share.type != STYPE_DISKTREE && share.type != STYPE_PRINTQ) || share.name.empty() ||
           share.name.back() == '$';
  });
  if (shares.empty())
    return S_OK;
  auto *records = static_cast<NEB_PWS_NetShareInfo *>(CoTaskMemAlloc(shares.size() * sizeof(NEB_PWS_NetShareInfo)));
  if (!records)
    return S_OK;
  // The fixed-size text fields are filled only up to their terminators; clearing first keeps
  // leftover memory from going to the client behind them.
  memset(records, 0, shares.size() * sizeof(NEB_PWS_NetShareInfo));
  for (const win32::shares::ShareRecord &share : shares) {
    // The client's counter doubles as the index, so it ends equal to the number of records filled.
    // The array is one block, freed as a whole with CoTaskMemFree.
    NEB_PWS_NetShareInfo &record = records[*pnNetShares];
    copyText(record.m_wszShareName, 128, share.name);
    copyText(record.m_wszSharePath, 512, share.path);
    copyText(record.m_wszShareComment, 256, share.remark);
    record.m_eNetShareType = share.type == STYPE_PRINTQ ? NEB_PWS_ENetShareType_PRINTER : NEB_PWS_ENetShareType_FOLDER;
    ++*pnNetShares;
  }
  *ppNetShares = records;
  return S_OK;
}

STDMETHODIMP NEB_PWS_CService::sharePrinter(LPCWSTR pShareName, LPCWSTR pPrinterPath) {
  if (!validShareName(pShareName) || !pPrinterPath)
    return NEB_PWS_E_BAD_ARGUMENT;
  // The caller's uid goes along with the request. The two special codes get results of their own,
  // so a client can tell a printer that is already shared from a plain failure.
  int code = CPrinterSharing::sharePrinter(LUM_CString(pShareName), LUM_CString(pPrinterPath), caller());
  if (code == CPrinterSharing_ALREADY_SHARED)
    return NEB_PWS_E_ALREADY_SHARED;
  if (code == CPrinterSharing_SHARED_ELSEWHERE)
    return NEB_PWS_E_PRINTER_SHARED_ELSEWHERE;
  return code == 0 ? S_OK : NEB_PWS_E_FAILED;
}

STDMETHODIMP NEB_PWS_CService::shareFolder(LPCWSTR pShareName, LPCWSTR pFolderPath) {
  CheckedFolder folder(pFolderPath);
  if (!validShareName(pShareName) || !folder.ok())
    return NEB_PWS_E_BAD_ARGUMENT;
  // What gets shared is the resolved path, not the client's spelling. The folder stays open until
  // the method returns, since CheckedFolder closes it in its destructor.
  int code = CFolderSharing::shareFolder(LUM_CString(pShareName), folder.path(), caller());
  if (code == CFolderSharing_ALREADY_SHARED)
    return NEB_PWS_E_ALREADY_SHARED;
  if (code == CFolderSharing_NAME_USED)
    return NEB_PWS_E_SHARE_NAME_USED;
  return code == 0 ? S_OK : NEB_PWS_E_FAILED;
}

STDMETHODIMP NEB_PWS_CService::removeSharedFolder(LPCWSTR pShareName) {
  // The name check comes first because it refuses null, and only then is the name narrowed for the
  // owner lookup.
  if (!validShareName(pShareName) || !callerOwnsShare(com::narrow(pShareName)))
    return NEB_PWS_E_BAD_ARGUMENT;
  return CFolderSharing::deleteShare(LUM_CString(pShareName)) == 0 ? S_OK : NEB_PWS_E_FAILED;
}

STDMETHODIMP NEB_PWS_CService::removeSharedPrinter(LPCWSTR pShareName, LPCWSTR pPrinterPath) {
  // The null test has to stand before the owner check, which narrows the printer's name.
  if (!validShareName(pShareName) || !pPrinterPath || !callerOwnsPrinterShare(pPrinterPath, true))
    return NEB_PWS_E_BAD_ARGUMENT;
  return CPrinterSharing::removeSharedPrinter(LUM_CString(pShareName), LUM_CString(pPrinterPath)) == 0
             ? S_OK
             : NEB_PWS_E_FAILED;
}

STDMETHODIMP NEB_PWS_CService::createRMU() { return resultOf(CMarvaneUser::getInstance()->addUser()); }

STDMETHODIMP NEB_PWS_CService::removeRMU() { return resultOf(CMarvaneUser::getInstance()->removeUser()); }

STDMETHODIMP NEB_PWS_CService::updateRMUPassword() { return resultOf(CMarvaneUser::getInstance()->setNewPassword()); }

STDMETHODIMP NEB_PWS_CService::getRMUCredentials(LPWSTR *pUserName, LPWSTR *pPassword) {
  if (!pUserName || !pPassword)
    return E_POINTER;
  std::shared_ptr<CMarvaneUser> user = CMarvaneUser::getInstance();
  std::string password = user->getPassword();
  LPWSTR userCopy = taskCopy(user->getUserName());
  LPWSTR passwordCopy = userCopy ? taskCopy(LUM_CString(password.c_str())) : nullptr;
  // The plain copy is wiped as soon as the wide one exists, before either result is looked at, so
  // the failure path clears it too.
  explicit_bzero(password.data(), password.size());
  // The client gets both strings or neither. The password is copied only after the user name, so
  // on failure the name is the only block there can be to free, and CoTaskMemFree accepts null.
  if (!userCopy || !passwordCopy) {
    CoTaskMemFree(userCopy);
    return E_OUTOFMEMORY;
  }
  *pUserName = userCopy;
  *pPassword = passwordCopy;
  return S_OK;
}

STDMETHODIMP NEB_PWS_CService::addRMUToSharedFolderACL(LPCWSTR pShareName, LPCWSTR pSharePath,
                                                       NEB_PWS_EShareRights eRights, char bShareCreatedOutside) {
  CheckedFolder folder(pSharePath);
  if (!validShareName(pShareName) || !folder.ok() || !callerOwnsFolderShare(pShareName, folder))
    return NEB_PWS_E_BAD_ARGUMENT;
  std::shared_ptr<CAclManipulator> acls = CAclManipulator::getInstance();
  bool folderChanged = false;
  // A folder on vfat skips this step and only the share's list is changed. folderChanged remembers
  // which case it was, so the undo below runs only after a change made here.
  if (folder.keepsAccessLists()) {
    int code = acls->setFileSecurityInfo(folder.fd(), folder.path(), eRights);
    if (code != 0)
      return comServiceFailure(code);
    folderChanged = true;
  }
  int code = acls->setShareSecurityInfo(LUM_CString(pShareName), eRights, bShareCreatedOutside != 0);
  // A folder opened to the account without its share would be reachable through no share.
  if (code != 0 && folderChanged)
    acls->removeUserFromFileACL(folder.fd(), folder.path());
  return resultOf(code);
}

STDMETHODIMP NEB_PWS_CService::removeRMUFromSharedFolderACL(LPCWSTR pShareName, LPCWSTR pSharePath) {
  CheckedFolder folder(pSharePath);
  if (!validShareName(pShareName) || !folder.ok() || !callerOwnsFolderShare(pShareName, folder))
    return NEB_PWS_E_BAD_ARGUMENT;
  std::shared_ptr<CAclManipulator> acls = CAclManipulator::getInstance();
  // Both lists are tried even when the first removal fails, so one failure does not keep the
  // account on the other list. If both fail, the share's code is the one reported.
  int folderCode = folder.keepsAccessLists() ? acls->removeUserFromFileACL(folder.fd(), folder.path()) : 0;
  int shareCode = acls->removeUserFromShareACL(LUM_CString(pShareName));
  return resultOf(shareCode != 0 ? shareCode : folderCode);
}

STDMETHODIMP NEB_PWS_CService::addRMUToSharedPrinterACL(LPCWSTR pPrinterPath) {
  // With false, a printer that is unknown or not shared is refused for everyone but root.
  if (!pPrinterPath || !callerOwnsPrinterShare(pPrinterPath, false))
    return NEB_PWS_E_BAD_ARGUMENT;
  return resultOf(
      CAclManipulator::getInstance()->setPrinterSecurityInfo(LUM_CString(pPrinterPath), NEB_PWS_EShareRights_READ_WRITE));
}

STDMETHODIMP NEB_PWS_CService::removeRMUFromSharedPrinterACL(LPCWSTR pPrinterPath) {
  if (!pPrinterPath || !callerOwnsPrinterShare(pPrinterPath, false))
    return NEB_PWS_E_BAD_ARGUMENT;
  return resultOf(CAclManipulator::getInstance()->removeUserFromPrinterACL(LUM_CString(pPrinterPath)));
}

STDMETHODIMP NEB_PWS_CService::modifySharedFolderACL(LPCWSTR pShareName, LPCWSTR pSharePath,
                                                     NEB_PWS_EShareRights eRights) {
  CheckedFolder folder(pSharePath);
  if (!validShareName(pShareName) || !folder.ok() || !callerOwnsFolderShare(pShareName, folder))
    return NEB_PWS_E_BAD_ARGUMENT;
  std::shared_ptr<CAclManipulator> acls = CAclManipulator::getInstance();
  if (folder.keepsAccessLists()) {
    // The folder goes first, and a failure there returns before the share's list is touched.
    int code = acls->modifyFileACL(folder.fd(), folder.path(), eRights);
    if (code != 0)
      return comServiceFailure(code);
  }
  return resultOf(acls->modifyACL(LUM_CString(pShareName), CAclManipulator_SHARE, eRights));
}

STDMETHODIMP NEB_PWS_CService::doesRMUExist(char *pExists) {
  if (!pExists)
    return E_POINTER;
  // The flag counts only together with a code of 0: a lookup that fails is reported as 0, the same
  // as a missing account, and the result is still S_OK.
  bool exists = false;
  *pExists = CMarvaneUser::getInstance()->exists(exists) == 0 && exists ? 1 : 0;
  return S_OK;
}

STDMETHODIMP NEB_PWS_CService::applySharedResourceConfig() {
  // Held to the end, as in restoreSharedResourceConfig, so that the setting and the note about it
  // are changed together and the two methods cannot interleave.
  ObjectLock lock(this);
  bool changed = false;
  // The note is written only when this call altered the setting. If it was off already, nothing is
  // noted and a later restore leaves it off; a repeated apply finds 0 and keeps the first note.
  if (LUM_CSystem::isWinXP() && setForceGuest(true, changed) && changed)
    writeForceGuestState("Disabled");
  return S_OK;
}

STDMETHODIMP NEB_PWS_CService::restoreSharedResourceConfig() {
  ObjectLock lock(this);
  // Without the note the setting was not switched off by applySharedResourceConfig, so it is not
  // touched.
  if (strcasecmp(readForceGuestState().c_str(), "Disabled") != 0)
    return S_OK;
  bool changed = false;
  // Writes 1 only if the value is still 0, so a value that was changed in the meantime stays. The
  // note is cleared next, which makes a second restore do nothing.
  setForceGuest(false, changed);
  writeForceGuestState("");
  return S_OK;
}
