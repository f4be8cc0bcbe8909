// Sticky notes, chat and whiteboard: the services' events turned into pagers and chat-window
// updates, the user actions that start a note or a chat, and the thin operations through which
// the note and chat windows reach the services.
#include "CAppEngine.h"

#include "CAppEngine_Internal.h"
#include "CChatManager.h"
#include "CPagerManager.h"
#include "CfrmChat.h"
#include "CfrmInstantMsg.h"
#include "CfrmMain.h"
#include "CfrmSetChatSubject.h"
#include "GSI_Records.h"
#include "GUI_Utils.h"
#include "NEB_CWhiteboard.h"
#include "resource.h"

#include <memory>
#include <new>

// Moves messages between the services and the note and chat windows, in both directions. Incoming
// events arrive as records that their handler owns and frees, and go on to the pager manager, the
// chat manager or the whiteboard. Outgoing calls go to the service object and quietly do nothing
// when there is none. A chat started here first gets a session from the service and then a window,
// and closing the window leaves the session. Window placement is loaded from the preferences on
// opening and saved on closing.
void CAppEngine::onIMSUpdate() {
  if (m_pGSI == nullptr)
    return;
  UINT sender = 0;
  bool authenticated = false, obtained = false;
  CString text, image, thumbnail;
  // One note per message: the last queued note comes with the more-messages flag 0, and is
  // shown all the same.
  m_pGSI->getNextInstantMessage(sender, authenticated, text, image, thumbnail, &obtained);
  // The note has left the service's queue: it is shown whoever sent it, or it is lost.
  if (!obtained || m_pPagerManager == nullptr)
    return;
  // Reached only once a note was obtained and can be shown, so the sound never plays for nothing.
  playNotificationSound();
  showIncomingInstantMessage(sender, text, image, thumbnail);
}

void CAppEngine::showIncomingInstantMessage(UINT sender, const CString &text, const CString &image,
                                            const CString &thumbnail) {
  if (m_pPagerManager == nullptr)
    return;
  // a sender whose user information has not arrived yet has no display name
  CString name = getUserDisplayName(int(sender));
  if (name.IsEmpty())
    name = engineString(IDS_UNKNOWN_NAME);
  m_pPagerManager->showInstantMessage(int(sender), name, text, image, thumbnail);
}

void CAppEngine::onChatInvite(CChatInviteRecord *record) {
  std::unique_ptr<CChatInviteRecord> owned(record);
  CString name;
  // knownSender also returns false when there is no pager manager, which is why the pointer is
  // used below without a test. It plays the sound and fills in the name too.
  if (record == nullptr || !knownSender(record->m_hSender, name))
    return;
  m_pPagerManager->showChatInvitation(record->m_hSession, int(record->m_hSender), name, record->m_strSubject,
                                      record->m_bMultiParticipants, int(record->m_nSecTimeout));
}

void CAppEngine::onChatUserStatus(CChatUserStatusRecord *record) {
  std::unique_ptr<CChatUserStatusRecord> owned(record);
  if (record == nullptr)
    return;
  // Status 8 is handled before the chat manager is tested, so a withdrawal reaches its pager even
  // when no chat manager exists.
  if (record->m_eStatus == LUM_CHS_EChatUserStatuses(8)) {
    // The inviter withdrew: only the invitation pager knows, no window is involved.
    if (m_pPagerManager != nullptr)
      m_pPagerManager->setPagerValue(EPagerKind_CHAT, record->m_hSession, record->m_hUser);
    return;
  }
  if (m_pChatManager == nullptr)
    return;
  // The event carries only a user id, so the name and icons are looked up here to give the chat
  // window a complete entry.
  CUserInfo user;
  user.m_nUserId = int(record->m_hUser);
  user.m_strName = getUserDisplayName(int(record->m_hUser));
  getUserIcons(user.m_nUserId, user.m_nDeviceImage, user.m_nStatusOverlayImage, user.m_nThirdImage,
               user.m_nFourthImage, user.m_nFlags);
  m_pChatManager->onChatUserStatus(record->m_hSession, user, record->m_eStatus);
}

void CAppEngine::onChatMessage(CChatMessageRecord *record) {
  std::unique_ptr<CChatMessageRecord> owned(record);
  if (record != nullptr && m_pChatManager != nullptr)
    m_pChatManager->onChatMessage(record->m_hSession, record->m_hUser, record->m_strText, record->m_isStatusMessage);
}

void CAppEngine::onChatImage(CChatImageRecord *record) {
  std::unique_ptr<CChatImageRecord> owned(record);
  if (record != nullptr && m_pChatManager != nullptr)
    m_pChatManager->onChatImage(record->m_hSession, record->m_hUser, record->m_strText, record->m_strImageFile);
}

void CAppEngine::onChatToolAdded(CChatToolRecord *record) {
  std::unique_ptr<CChatToolRecord> owned(record);
  if (record != nullptr && m_pChatManager != nullptr)
    m_pChatManager->onChatToolAdded(record->m_hSession, int(record->m_eToolId));
}

void CAppEngine::onChatSubjectUpdate(CChatSubjectRecord *record) {
  std::unique_ptr<CChatSubjectRecord> owned(record);
  if (record == nullptr)
    return;
  // The new subject goes to both places, because a session may be open in a window or still be
  // waiting as an invitation.
  if (m_pChatManager != nullptr)
    m_pChatManager->onChatSubjectChanged(record->m_hSession, record->m_hUser, record->m_strSubject);
  if (m_pPagerManager != nullptr)
    m_pPagerManager->setChatSubject(record->m_hSession, record->m_strSubject);
}

void CAppEngine::onWBSEvent(CWBSEventRecord *record) {
  if (record == nullptr)
    return;
  if (NEB_CWhiteboard *whiteboard = NEB_CWhiteboard::getInstance())
    whiteboard->onEvent(*record);
  // The record does not free its data array itself, so the array goes first, while the pointer to
  // it can still be read. Both are freed after the whiteboard has handled the event, and also when
  // there is no whiteboard.
  delete[] record->pActionData;
  delete record;
}

CWnd *CAppEngine::openInstantMessageWindow(const CUserInfoList &users, const CString &text, int number) {
  auto *window = new (std::nothrow) CfrmInstantMsg(m_pMainWnd, m_pScheme);
  if (window == nullptr)
    return nullptr;
  // Text and number are set before create, so they are already in place while the window is being
  // built.
  window->m_strText = text;
  window->m_nNumber = number;
  window->create(this);
  int x = 0, y = 0, width = 280, height = 200;
  if (m_pPreferences != nullptr) {
    m_pPreferences->getIMWndPos(x, y);
    m_pPreferences->getIMWndSize(width, height);
  }
  // Placement needs an existing window, so it follows create. The window is shown last, after it
  // has its users and has been brought on screen, so it does not visibly jump.
  restoreWindowPlacement(window, x, y, width, height);
  window->addUsers(users);
  addOpenWindow(engineString(IDS_WINDOW_INSTANT_MESSAGE), window->GetSafeHwnd());
  keepWindowOnScreen(window);
  window->ShowWindow(SW_SHOW);
  return window;
}

// Sorts the users by status, creates a session for those who can be invited, then opens the window
// with all four lists so that it also knows who was left out.
void CAppEngine::startChat(const CUserInfoList &users, int number, CString text, BYTE flag, int showTools) {
  CString subject;
  // A chat that already has text is not held up by the subject prompt; it starts with an empty
  // subject. Cancelling the prompt starts nothing.
  if (m_pPreferences != nullptr && m_pPreferences->getCHS_PromptForSubject() && text.IsEmpty()) {
    CfrmSetChatSubject dialog(TRUE, m_pMainWnd);
    if (dialog.DoModal() != IDOK)
      return;
    subject = dialog.m_strSubject;
  }
  if (m_pChatManager == nullptr)
    return;
  CUserInfoList invited, dnd, away, overLimit;
  for (POSITION at = users.GetHeadPosition(); at != nullptr;) {
    const CUserInfo &user = mutableList(users).GetNext(at);
    // A nonzero flag skips the status lookup, so each user counts as online. With flag 0, a failed
    // lookup counts as offline, and such a user ends up in none of the lists.
    LUM_MMS_EUserStatus status = LUM_MMS_EUserStatus_ONLINE;
    if (flag == 0 && !getUserStatus(user.m_nUserId, status))
      status = LUM_MMS_EUserStatus_OFFLINE;
    // List order decides who fits: once invited holds MAX_PARTICIPANTS users, later online or idle
    // ones go to overLimit. Do-not-disturb and away users take up no place.
    if (status == LUM_MMS_EUserStatus_ONLINE || status == LUM_MMS_EUserStatus_IDLE)
      (invited.GetCount() < CfrmChat::MAX_PARTICIPANTS ? invited : overLimit).AddTail(user);
    else if (status == LUM_MMS_EUserStatus_DND)
      dnd.AddTail(user);
    else if (status == LUM_MMS_EUserStatus_AWAY)
      away.AddTail(user);
  }
  if (m_pGSI == nullptr)
    return;
  CList<UINT, UINT> ids;
  userIdsFromList(invited, ids);
  UINT session = 0;
  // The service fills in the session number, which the window and the first message below depend
  // on, so a failure ends the start here.
  if (!m_pGSI->createNewChatSession(ids, subject, session))
    return;
  int x = 0, y = 0, width = 500, height = 400, splitter = 0;
  bool maximized = false;
  if (m_pPreferences != nullptr) {
    m_pPreferences->getChatWndPos(x, y);
    m_pPreferences->getChatWndSize(width, height);
    maximized = m_pPreferences->getChatWndMaximized();
    splitter = m_pPreferences->getChatWndSplitterNS();
  }
  HWND window = m_pChatManager->startChatWindow(getMyDisplayName(), session, subject, x, y, width, height,
                                                maximized ? 1 : 0, splitter, showTools, invited, dnd, away, overLimit);
  if (window == nullptr) {
    // Nobody can take part in a chat without its window: the invited are told it is off.
    m_pGSI->exitChatSession(session);
    return;
  }
  // The given text is shown in the new window as a message from user number; it is not sent to the
  // service here. Number 17 with "Hello" appears as a line from user 17, while -2 shows nothing.
  if (number != -2 && !text.IsEmpty())
    m_pChatManager->onChatMessage(session, UINT(number), text, 0);
  addOpenWindow(engineString(IDS_WINDOW_CHAT), window);
}

// Takes the window off the list that openInstantMessageWindow put it on, and saves the placement
// the next note window will start from.
void CAppEngine::closeIMWindow(HWND window, int x, int y, int width, int height) {
  removeOpenWindow(window);
  if (m_pPreferences != nullptr) {
    m_pPreferences->setIMWndPos(x, y);
    m_pPreferences->setIMWndSize(width, height);
  }
}

void CAppEngine::sendInstantMsg(const CUIntArray &users, const CString &text, const CString &image,
                                const CString &thumbnail) {
  if (m_pGSI != nullptr)
    m_pGSI->sendInstantMsg(users, text, image, thumbnail);
}

bool CAppEngine::userCanViewEnhancedMsgs(UINT user) { return m_pGSI != nullptr && m_pGSI->userCanViewEnhancedMsgs(user); }

void CAppEngine::addUsersToChatSession(UINT session, const CUserInfoList &users) {
  if (m_pGSI == nullptr)
    return;
  CList<UINT, UINT> ids;
  userIdsFromList(users, ids);
  m_pGSI->addUsersToChatSession(session, ids);
}

// Opens a window for a session that already exists. Unlike startChat, it does not leave the
// session when the window fails to open; the caller sees null and decides.
HWND CAppEngine::openChatWindow(UINT session, const CString &subject) {
  if (m_pChatManager == nullptr)
    return nullptr;
  int x = 0, y = 0, width = 500, height = 400, splitter = 0;
  bool maximized = false;
  if (m_pPreferences != nullptr) {
    m_pPreferences->getChatWndPos(x, y);
    m_pPreferences->getChatWndSize(width, height);
    maximized = m_pPreferences->getChatWndMaximized();
    splitter = m_pPreferences->getChatWndSplitterNS();
  }
  HWND window = m_pChatManager->openChatWindow(getMyDisplayName(), session, subject, x, y, width, height,
                                               maximized ? 1 : 0, splitter);
  if (window != nullptr)
    addOpenWindow(engineString(IDS_WINDOW_CHAT), window);
  return window;
}

int CAppEngine::closeChatWindow(HWND window, UINT session, int x, int y, int width, int height, int maximized,
                                int splitter) {
  removeOpenWindow(window);
  // The session is left before the chat manager drops its window, and this happens even when there
  // are no preferences to save to.
  if (m_pGSI != nullptr)
    m_pGSI->exitChatSession(session);
  int removed = m_pChatManager != nullptr ? m_pChatManager->removeChatWindow(session) : 0;
  if (m_pPreferences == nullptr)
    return removed;
  m_pPreferences->setChatWndPos(x, y);
  m_pPreferences->setChatWndSize(width, height);
  m_pPreferences->setChatWndSplitterNS(splitter);
  m_pPreferences->setChatWndMaximized(maximized != 0);
  return 0;
}

void CAppEngine::sendChatMessage(UINT session, const CString &text) {
  if (m_pGSI != nullptr)
    m_pGSI->sendChatMessage(session, text);
}

void CAppEngine::sendChatStatusMsg(UINT session, const CString &text) {
  if (m_pGSI != nullptr)
    m_pGSI->sendChatStatusMsg(session, text);
}

void CAppEngine::sendChatImage(UINT session, const CString &image, const CString &text) {
  if (m_pGSI != nullptr)
    m_pGSI->sendChatImage(session, image, text);
}

void CAppEngine::setChatPresence(UINT session, int presence) {
  if (m_pGSI != nullptr)
    m_pGSI->setChatPresence(session, presence);
}

void CAppEngine::addChatTool(UINT session, int tool) {
  if (m_pGSI != nullptr)
    m_pGSI->addChatTool(session, _LUM_CHS_EToolIds(tool));
}

void CAppEngine::changeChatSubject(UINT session, const CString &subject) {
  if (m_pGSI != nullptr)
    m_pGSI->changeChatSubject(session, subject);
}

BYTE CAppEngine::getSessionImages(UINT session, int *count, LPWSTR **images) {
  // Without a service the result is 0 and count and images are left untouched, so a caller should
  // read them only after a result of 1.
  return m_pGSI != nullptr && m_pGSI->getSessionImages(session, count, images) ? 1 : 0;
}
