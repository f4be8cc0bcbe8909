// The user's commands on other users: one record per command, through the security gate and
// the table of action types. The engine owns the record from the call on and frees it on
// every path.
#include "CAppEngine.h"

#include "CAppEngine_Internal.h"
#include "CPagerManager.h"
#include "CResourceConnectionManager.h"
#include "CSecurityManager.h"
#include "CUserAction.h"
#include "CfrmMain.h"

#include <shellapi.h>

#include <cctype>
#include <memory>
#include <string>

LRESULT CAppEngine::performUserAction(CUserAction *action) {
  if (action == nullptr)
    return 0;
  if (!isSecurityInstalled())
    return dispatchUserAction(action);
  int first = -1;
  for (POSITION at = action->m_users.GetHeadPosition(); at != nullptr && first < 0;) {
    int user = action->m_users.GetNext(at).m_nUserId;
    if (isUserSecure(user))
      first = user;
  }
  if (first < 0)
    return dispatchUserAction(action);
  // The command is not kept: once authenticated, the user gives it again.
  delete action;
  if (m_pSecurityManager != nullptr)
    m_pSecurityManager->askToAuthenticate(UINT(first), m_pMainWnd);
  return 0;
}

LRESULT CAppEngine::dispatchUserAction(CUserAction *action) {
  std::unique_ptr<CUserAction> owned(action);
  if (action == nullptr)
    return 0;
  CUserInfoList &users = action->m_users;
  switch (action->m_nType) {
  case 1:
    return reinterpret_cast<LRESULT>(openInstantMessageWindow(users, action->m_strSecondText, action->m_nNumber));
  case 2:
    return reinterpret_cast<LRESULT>(openFileTransferWindow(users));
  case 3:
    openSharedFilesWindows(users);
    return 0;
  case 4:
    openSharedPrinterWindows(users);
    return 0;
  case 5:
  case 6:
    startChat(users, action->m_nNumber, CString(action->m_strSecondText), action->m_bFlag, action->m_nType == 6);
    return 0;
  case 7:
    sendFiles(users, action->m_files, action->m_strSecondText);
    return 0;
  case 8:
    putFilesInSharedFolder(users, action->m_files, action->m_strText);
    return 0;
  case 9:
    printFiles(users, action->m_files);
    return 0;
  case 10:
    return openDBPicker(users);
  case 11:
    useSharedInternet(users);
    return 0;
  case 12:
    inviteToNetMeeting(users);
    return 0;
  case 13:
    openCalendar(users);
    return 0;
  case 14:
    return reinterpret_cast<LRESULT>(sendMyVCard(users));
  case 15:
    return openUserWebPage(users, action->m_strSecondText);
  case 16:
  case 17: {
    // A peer's shared folder (16) or printer (17): one peer's resource at a time.
    if (users.GetCount() != 1)
      return 0;
    CResourceConnectionManager *connections = CResourceConnectionManager::getInstance();
    if (connections == nullptr)
      return 0;
    return connections->connectToResource(UINT(users.GetHead().m_nUserId), action->m_hResource,
                                          action->m_nType == 16 ? 0 : 1);
  }
  default:
    // Any other type does nothing.
    return 0;
  }
}

namespace {
// Only a web address is opened from a user's page entry: other schemes would let the text a
// peer published start a program or an opener of its choosing.
bool isWebAddress(const CString &address) {
  std::string text = static_cast<LPCTSTR>(address), lowered;
  for (char c : text)
    lowered += char(std::tolower(static_cast<unsigned char>(c)));
  for (const char *scheme : {"http://", "https://"}) {
    std::string prefix = scheme;
    if (lowered.rfind(prefix, 0) == 0 && lowered.size() > prefix.size())
      return lowered.find_first_of(" \t\r\n\"") == std::string::npos;
  }
  return false;
}
} // namespace

LRESULT CAppEngine::openUserWebPage(const CUserInfoList &users, const CString &address) {
  if (users.GetCount() != 1 || !isWebAddress(address))
    return 0;
  return reinterpret_cast<LRESULT>(::ShellExecuteA(m_hWnd, "open", address, nullptr, nullptr, SW_SHOW));
}

void CAppEngine::notifyPagerManager(int kind, UINT id) {
  if (m_pPagerManager != nullptr)
    m_pPagerManager->closePagersFor(EPagerKind(kind), id);
}

// Pagers come only from senders the membership service knows by name; the sound plays first.
bool CAppEngine::knownSender(UINT sender, CString &name) {
  if (m_pPagerManager == nullptr)
    return false;
  name = getUserDisplayName(int(sender));
  if (name.IsEmpty())
    return false;
  playNotificationSound();
  return true;
}
