/*
 * Keeps two places in step for folder shares: the record in the share store and the configuration
 * that Samba serves from it. shareFolder and deleteShare each change the store first and then call
 * CSambaShares::apply, and return 0 only when both steps succeed. When the store took the change
 * but apply did not, the store change is reversed: a new record is deleted, a deleted one is added
 * again.
 */
#include "CFolderSharing.h"

#include "CSambaShares.h"
#include "NEB_PWS_Trace.h"

#include "win32_samba.h"

#include "win32_share.h"

int CFolderSharing::shareFolder(const LUM_CString &shareName, const LUM_CString &path, uid_t owner) {
  NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CFolderSharing", "shareFolder",
                LUM_CString(_T("Sharing folder, share name = ")) + shareName + _T(", folder path = ") + path);
  if (!win32::samba::installed()) {
    NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CFolderSharing", "shareFolder", _T("Samba is not installed"));
    return CFolderSharing_ADD_FAILED;
  }
  // Checked before the store is touched, so a name or path that Samba cannot take leaves no record
  // to undo.
  if (!CSambaShares::acceptsName(shareName.c_str()) || !CSambaShares::acceptsPath(path.c_str())) {
    NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CFolderSharing", "shareFolder", _T("Samba cannot take the name or the path"));
    return CFolderSharing_ADD_FAILED;
  }
  win32::shares::ShareRecord share;
  share.name = shareName.c_str();
  share.path = path.c_str();
  share.remark = "Marvane Folder Share";
  share.type = STYPE_DISKTREE;
  share.owner = owner;
  DWORD result = win32::shares::addShare(share);
  if (result == ERROR_SUCCESS && CSambaShares::apply())
    return 0;
  if (result == ERROR_SUCCESS) {
    // The record went in but Samba did not take it, so it comes out again; otherwise a retry would
    // meet it as a duplicate.
    win32::shares::deleteShare(share.name);
    return CFolderSharing_ADD_FAILED;
  }
  if (result != NERR_DuplicateShare) {
    NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CFolderSharing", "shareFolder",
                  LUM_CString(_T("Net Share Failed, errorcode = ")) + int(result));
    return CFolderSharing_ADD_FAILED;
  }
  // Only a taken name gets this far. If "docs" already stands for /srv/a, sharing /srv/a as "docs"
  // returns 3105 and sharing /srv/b as "docs" returns 3108.
  NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CFolderSharing", "shareFolder", _T("NetShareAdd returned NERR_DuplicateShare"));
  win32::shares::ShareRecord existing;
  // A share that cannot be read is neither the same folder nor another one: the add failed.
  if (win32::shares::getShare(share.name, existing) != ERROR_SUCCESS)
    return CFolderSharing_ADD_FAILED;
  // Paths arrive resolved; folders whose names differ only in case are different folders here.
  return existing.path == share.path ? CFolderSharing_ALREADY_SHARED : CFolderSharing_NAME_USED;
}

int CFolderSharing::deleteShare(const LUM_CString &shareName) {
  NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CFolderSharing", "deleteShare",
                LUM_CString(_T("Removing shared folder: ")) + shareName);
  // Read before the delete, because afterwards the path, owner and remark needed to restore the
  // share are gone.
  win32::shares::ShareRecord removed;
  bool known = win32::shares::getShare(shareName.c_str(), removed) == ERROR_SUCCESS;
  DWORD result = win32::shares::deleteShare(shareName.c_str());
  if (result == ERROR_SUCCESS && CSambaShares::apply())
    return 0;
  if (result == ERROR_SUCCESS) {
    // Samba would keep a share that the store no longer knows: the record comes back.
    if (known)
      win32::shares::addShare(removed);
    // The store's own result was ERROR_SUCCESS here; replacing it keeps the trace below from
    // reporting a failure with a success code.
    result = ERROR_CANTWRITE;
  }
  NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CFolderSharing", "deleteShare",
                LUM_CString(_T("Error removing share: ")) + int(result));
  return CFolderSharing_REMOVE_FAILED;
}
