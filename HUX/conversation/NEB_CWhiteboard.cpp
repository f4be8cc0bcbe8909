// The whiteboard tool: makes the sessions of the chat windows and hands them their events.
#include "NEB_CWhiteboard.h"

#include "CfrmChat.h"
#include "NEB_CWhiteboardSession.h"

#include <new>

NEB_CWhiteboard *NEB_CWhiteboard::s_pInstance = nullptr;

NEB_CWhiteboard *NEB_CWhiteboard::getInstance() {
  if (s_pInstance == nullptr)
    s_pInstance = new (std::nothrow) NEB_CWhiteboard;
  return s_pInstance;
}

// The sessions stay their chat windows'.
void NEB_CWhiteboard::release() {
  m_sessions.clear();
  if (s_pInstance == this)
    s_pInstance = nullptr;
  delete this;
}

CString NEB_CWhiteboard::getName() { return whiteboardText(IDS_WB_NAME); }

CString NEB_CWhiteboard::getMenuText() { return whiteboardText(IDS_WB_MENU_TEXT); }

NEB_IToolSession *NEB_CWhiteboard::createSession(CfrmChat *host, bool initiator) {
  if (host == nullptr)
    return nullptr;
  auto *session = new (std::nothrow) NEB_CWhiteboardSession(host, initiator);
  if (session != nullptr)
    m_sessions[session->getSessionHandle()] = session;
  return session;
}

void NEB_CWhiteboard::removeSessions(NEB_IToolSession *session) {
  if (session != nullptr)
    m_sessions.erase(session->getSessionHandle());
}

NEB_CWhiteboardSession *NEB_CWhiteboard::findSession(unsigned chatSession) const {
  const auto found = m_sessions.find(chatSession);
  return found != m_sessions.end() ? found->second : nullptr;
}

// An event of a chat session whose window has no whiteboard open is dropped: the board's
// hand-over brings the pages again when it opens.
void NEB_CWhiteboard::onEvent(const CWBSEventRecord &record) {
  if (NEB_CWhiteboardSession *session = findSession(record.hChatSession))
    session->onEvent(record);
}
