// The user picker every step that chooses users runs: the candidates are the users of the main
// window's list, less those already chosen.
#include "CAppEngine.h"

#include "CAppEngine_Internal.h"
#include "CUIScheme.h"
#include "CGSI.h"
#include "CfrmMain.h"
#include "CfrmUserSelect.h"

namespace {
bool alreadyChosen(const CUserInfoList &chosen, const CUserInfo &candidate) {
  for (POSITION at = chosen.GetHeadPosition(); at != nullptr;) {
    const CUserInfo &user = mutableList(chosen).GetNext(at);
    if (candidate.m_nUserId == -2 ? user.m_nUserId == -2 && user.m_strName == candidate.m_strName
                                  : user.m_nUserId == candidate.m_nUserId)
      return true;
  }
  return false;
}

// The window the user asked from (a chat, a sticky note, a calendar) owns its picker: the picker
// opens over it and hands the activation back to it. The main window when none of ours is active.
CWnd *askingWindow(CWnd *mainWindow) {
  HWND active = ::GetActiveWindow();
  if (active == nullptr || (::GetWindowLong(active, GWL_STYLE) & WS_CHILD) != 0 ||
      ::GetWindowThreadProcessId(active, nullptr) != ::GetCurrentThreadId())
    return mainWindow;
  return CWnd::FromHandle(active);
}
} // namespace

void CAppEngine::selectUsers(CUserInfoList &users, const CString &caption, const CString &prompt, int filter, int a,
                             int b, int c) {
  CUserInfoList listed;
  if (m_pMainWnd != nullptr)
    m_pMainWnd->getSelectedUsers(listed, 1, 1, -1, nullptr);
  runUserSelectDialog(askingWindow(m_pMainWnd), caption, prompt, filter, listed, users, a, b, c, 0);
}

void CAppEngine::selectUsersWithGroups(CWnd *parent, const CString &caption, const CString &prompt, int filter,
                                       CUserInfoList &users) {
  CUserInfoList listed;
  if (m_pMainWnd != nullptr)
    m_pMainWnd->getSelectedUsers(listed, 1, 1, -1, nullptr);
  CList<CString, LPCTSTR> groups;
  if (m_pGSI != nullptr && m_pGSI->listGroups(groups)) {
    for (POSITION at = groups.GetHeadPosition(); at != nullptr;) {
      CUserInfo group;
      group.m_strName = groups.GetNext(at);
      group.m_nUserId = -2;
      group.m_nDeviceImage = m_pScheme != nullptr ? m_pScheme->getStatusIndex(TEXT("group")) : -1;
      group.m_nStatusOverlayImage = 0;
      listed.AddTail(group);
    }
  }
  runUserSelectDialog(parent, caption, prompt, filter, listed, users, 0, 0, 1, 1);
}

void CAppEngine::runUserSelectDialog(CWnd *parent, const CString &caption, const CString &prompt, int filter,
                                     const CUserInfoList &candidates, CUserInfoList &users, int a, int b, int c,
                                     int) {
  CUserInfoList offered;
  for (POSITION at = candidates.GetHeadPosition(); at != nullptr;) {
    const CUserInfo &user = mutableList(candidates).GetNext(at);
    if (!alreadyChosen(users, user))
      offered.AddTail(user);
  }
  CfrmUserSelect dialog(parent, this, m_pScheme, 0, a, b, c);
  dialog.setUsers(offered);
  dialog.setPreselectedUsers(users);
  dialog.setCapabilityFilter(filter);
  dialog.setTexts(caption, prompt);
  users.RemoveAll();
  // The open picker gets the presence and filter updates while it runs.
  CWnd *outer = m_pUserSelectDlg;
  m_pUserSelectDlg = &dialog;
  const INT_PTR result = dialog.DoModal();
  m_pUserSelectDlg = outer;
  if (result == IDOK)
    dialog.getSelectedUsers(users);
}
