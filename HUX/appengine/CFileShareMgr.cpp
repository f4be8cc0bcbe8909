/*
 * Opens shared-folder windows and files each under its peer's user id, so that listings, progress
 * and failures find the window again. The on... handlers share one pattern: they look the peer up
 * and forward the event, or drop it when the peer has no window. An entry stays until removeWindow
 * is called for the peer.
 */
#include "CFileShareMgr.h"

#include "CAppEngine.h"
#include "CfrmSharedFiles.h"
#include "GUI_Utils.h"

#include <new>

CFileShareMgr::CFileShareMgr(CUIScheme *scheme, CAppEngine *engine, CString *documents)
    : m_pScheme(scheme), m_pEngine(engine), m_pDocuments(documents) {
}

CfrmSharedFiles *CFileShareMgr::getWindow(UINT peer) const {
  CfrmSharedFiles *window = nullptr;
  return m_windows.Lookup(peer, window) ? window : nullptr;
}

HWND CFileShareMgr::openSharedFilesWindow(const CUserInfo &peer, int x, int y, int width, int height) {
  // The same unsigned id that the handlers receive as `peer`, so both sides meet on one key.
  UINT key = UINT(peer.m_nUserId);
  if (CfrmSharedFiles *open = getWindow(key)) {
    ::SetForegroundWindow(open->GetSafeHwnd());
    // SW_SHOWNORMAL also restores a minimized window, which raising it to the foreground alone
    // would not do.
    open->ShowWindow(SW_SHOWNORMAL);
    // Null stands for a raised window as well as for a failed creation; a caller that must tell
    // them apart asks getWindow.
    return nullptr;
  }
  auto *window = new (std::nothrow) CfrmSharedFiles(m_pScheme, m_pDocuments);
  // A window that could not be made is gone already: nothing is filed for the peer, and the
  // next request makes a new one rather than raising none.
  if (window == nullptr || !window->create(m_pEngine, peer))
    return nullptr;
  m_windows.SetAt(key, window);
  // Placed and corrected while not yet shown by this method; show comes last.
  restoreWindowPlacement(window, x, y, width, height);
  if (m_pEngine != nullptr)
    keepWindowOnScreen(window);
  window->show(SW_SHOW);
  return window->GetSafeHwnd();
}

void CFileShareMgr::onFolderContents(UINT peer, const CString &folder,
                                     const CList<CFileAttributes, const CFileAttributes &> &entries, BYTE writeable) {
  if (CfrmSharedFiles *window = getWindow(peer))
    window->onFolderContents(folder, entries, writeable);
}

void CFileShareMgr::onListProgress(UINT peer, LPARAM progress) {
  if (CfrmSharedFiles *window = getWindow(peer))
    window->onListProgress(progress);
}

void CFileShareMgr::onFolderMissing(UINT peer, const CString &folder) {
  if (CfrmSharedFiles *window = getWindow(peer))
    window->onFolderMissing(folder);
}

void CFileShareMgr::onNoPermission(UINT peer) {
  if (CfrmSharedFiles *window = getWindow(peer))
    window->onNoPermission();
}

void CFileShareMgr::onListReset(UINT peer) {
  if (CfrmSharedFiles *window = getWindow(peer))
    window->onListReset();
}

void CFileShareMgr::onUserOffline(UINT peer) {
  if (CfrmSharedFiles *window = getWindow(peer))
    window->onUserOffline();
}
