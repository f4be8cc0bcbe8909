/*
 * Files one chat window per session handle and passes later events for that session to it. Both
 * ways of opening a chat go through construct, which creates and files the window, and then place,
 * which positions and shows it; startChatWindow adds the participants and notices only after that.
 * The event handlers look the session up and answer 1 when a window took the event and 0 when none
 * is filed, so an event for a chat without an entry is dropped.
 */
#include "CChatManager.h"

#include "CAppEngine.h"
#include "CAppEngine_Internal.h"
#include "CfrmChat.h"

#include <new>

CChatManager::CChatManager(CUIScheme *scheme, CAppEngine *engine, const CString *documents)
    : m_pScheme(scheme), m_pEngine(engine), m_pDocuments(documents) {
}

// A session without an entry gives null, which every event handler tests before it uses the
// window.
CfrmChat *CChatManager::getWindow(UINT session) const {
  CfrmChat *window = nullptr;
  return m_windows.Lookup(session, window) ? window : nullptr;
}

CfrmChat *CChatManager::construct(const CString &myName, UINT session, const CString &sessionText) {
  auto *window = new (std::nothrow) CfrmChat(myName, session, sessionText, m_pScheme, m_pDocuments);
  // A window that could not be made is gone already: nothing is filed for the session.
  if (window == nullptr || !window->create(m_pEngine))
    return nullptr;
  // Filed only once the window exists, so a lookup cannot find a half-made one. An entry already
  // held for the session is overwritten, so a caller that wants to keep the earlier window asks
  // getWindow first.
  setWindow(session, window);
  return window;
}

// The stored placement and the on-screen correction come before ShowWindow, so that the window
// first appears where it is to stay.
HWND CChatManager::place(CfrmChat *window, int x, int y, int width, int height, int maximized, int splitter) {
  window->setPlacement(x, y, width, height, maximized, splitter);
  // A maximized window keeps its stored place; it is shown over the whole desktop anyway.
  if (maximized == 0 && m_pEngine != nullptr)
    keepWindowOnScreen(window);
  window->ShowWindow(SW_SHOW);
  return window->GetSafeHwnd();
}

HWND CChatManager::openChatWindow(const CString &myName, UINT session, const CString &sessionText, int x, int y,
                                  int width, int height, int maximized, int splitter) {
  CfrmChat *window = construct(myName, session, sessionText);
  if (window == nullptr)
    return nullptr;
  return place(window, x, y, width, height, maximized, splitter);
}

HWND CChatManager::startChatWindow(const CString &myName, UINT session, const CString &sessionText, int x, int y,
                                   int width, int height, int maximized, int splitter, int tools,
                                   const CUserInfoList &invited, const CUserInfoList &dnd, const CUserInfoList &away,
                                   const CUserInfoList &overLimit) {
  CfrmChat *window = construct(myName, session, sessionText);
  if (window == nullptr)
    return nullptr;
  // Comes before place, so the tools are already requested when the window is first shown.
  if (tools != 0)
    window->showTools(1);
  HWND handle = place(window, x, y, width, height, maximized, splitter);
  // An empty list has a null head position, so its loop does not run and its notice is not shown.
  for (POSITION at = invited.GetHeadPosition(); at != nullptr;)
    window->addParticipant(mutableList(invited).GetNext(at));
  for (POSITION at = dnd.GetHeadPosition(); at != nullptr;)
    window->showNotInvitedDnd(mutableList(dnd).GetNext(at));
  for (POSITION at = away.GetHeadPosition(); at != nullptr;)
    window->showNotInvitedAway(mutableList(away).GetNext(at));
  for (POSITION at = overLimit.GetHeadPosition(); at != nullptr;)
    window->showMaxUsersReached(mutableList(overLimit).GetNext(at));
  return handle;
}

// Only the entry goes; the window is neither closed nor deleted. FALSE means that the session had
// no entry.
BOOL CChatManager::removeChatWindow(UINT session) { return m_windows.RemoveKey(session); }

int CChatManager::onChatMessage(UINT session, UINT sender, const CString &text, BYTE status) {
  CfrmChat *window = getWindow(session);
  if (window == nullptr)
    return 0;
  // With a nonzero status the text goes in without its sender; only status 0 treats it as a
  // message from that user.
  if (status != 0)
    window->onMessageText(text, 0);
  else
    window->onMessage(text, sender);
  return 1;
}

int CChatManager::onChatImage(UINT session, UINT sender, const CString &text, const CString &imagePath) {
  CfrmChat *window = getWindow(session);
  if (window == nullptr)
    return 0;
  window->onImage(imagePath, text, sender);
  return 1;
}

int CChatManager::onChatUserStatus(UINT session, const CUserInfo &user, LUM_CHS_EChatUserStatuses status) {
  CfrmChat *window = getWindow(session);
  if (window == nullptr)
    return 0;
  window->onUserStatus(user, status);
  return 1;
}

int CChatManager::onChatToolAdded(UINT session, int tool) {
  CfrmChat *window = getWindow(session);
  if (window == nullptr)
    return 0;
  window->onToolAdded(tool);
  return 1;
}

int CChatManager::onChatSubjectChanged(UINT session, UINT user, const CString &subject) {
  CfrmChat *window = getWindow(session);
  if (window == nullptr)
    return 0;
  window->onSubjectChanged(user, subject);
  return 1;
}

void CChatManager::forEachWindow() {
  for (POSITION at = m_windows.GetStartPosition(); at != nullptr;) {
    UINT session = 0;
    CfrmChat *window = nullptr;
    // GetNextAssoc moves the position on before the window is called. The map has no defined
    // order, so nothing may depend on which window hears first.
    m_windows.GetNextAssoc(at, session, window);
    if (window != nullptr)
      window->onUserUpdate();
  }
}
