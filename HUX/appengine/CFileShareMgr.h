// Keeps one shared-folder browser per peer, so that the engine routes the folder listings and
// their progress to the window of the peer they came from. The windows are not owned.
// User-interface thread only.
#pragma once

#include <afxwin.h>
#include <afxcoll.h>

#include "CUserInfo.h"
#include "GSI_Records.h"

class CAppEngine;
class CUIScheme;
class CfrmSharedFiles;

class CFileShareMgr {
public:
  CFileShareMgr(CUIScheme *scheme, CAppEngine *engine, CString *documents);
  virtual ~CFileShareMgr() = default;

  // The new window's handle, or null when the peer's window existed and was raised.
  HWND openSharedFilesWindow(const CUserInfo &peer, int x, int y, int width, int height);
  void removeWindow(UINT peer) { m_windows.RemoveKey(peer); }
  void onFolderContents(UINT peer, const CString &folder,
                        const CList<CFileAttributes, const CFileAttributes &> &entries, BYTE writeable);
  void onListProgress(UINT peer, LPARAM progress);
  void onFolderMissing(UINT peer, const CString &folder);
  void onNoPermission(UINT peer);
  void onListReset(UINT peer);
  // The peer left before it answered the window's listing, or could not be reached.
  void onUserOffline(UINT peer);
  CfrmSharedFiles *getWindow(UINT peer) const;

private:
  CMap<UINT, UINT, CfrmSharedFiles *, CfrmSharedFiles *> m_windows;
  CUIScheme *m_pScheme;
  CAppEngine *m_pEngine;
  CString *m_pDocuments; // the folder the windows' file choosers open in; they update it
};
