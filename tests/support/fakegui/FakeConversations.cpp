// Stand-ins for the conversation and calendar windows: hidden windows that print each
// call the engine makes ("gui <class>(<key>)::<call> <values>") and, like the real windows,
// tell the engine when they close and delete themselves after their last message.
#include "FakeGui.h"

#include "CAppEngine.h"
#include "CGSI.h"
#include "CfrmChat.h"
#include "CfrmSetChatSubject.h"
#include "GUI_Utils.h"
#include "NEB_CWhiteboard.h"

#include <cstdio>
#include <sstream>


// The class layer's lists walk only through a mutable GetNext.
template <class List> static List &walk(const List &list) { return const_cast<List &>(list); }

namespace {
std::string text(const CString &value) {
  std::string out = static_cast<LPCTSTR>(value);
  for (char &c : out)
    if (c == '\n')
      c = '|';
  return out;
}
std::string user(const CUserInfo &info) { return std::to_string(info.m_nUserId) + " " + text(info.m_strName); }
void line(const std::string &who, const std::string &call, const std::string &values = std::string()) {
  fakegui::print("gui " + who + "::" + call + (values.empty() ? "" : " " + values));
}
BOOL hidden(CWnd *window, const char *title, int width, int height) {
  return window->CreateEx(0, AfxRegisterWndClass(0), title, WS_POPUP, 0, 0, width, height, nullptr, nullptr);
}
} // namespace

// ---- helper functions of the control library ----
void findHyperlinks(CString &out, const CString &in, int) {
  std::string result;
  for (char c : std::string(static_cast<LPCTSTR>(in))) {
    result += c;
    if (c == '^')
      result += '^';
  }
  out = result.c_str();
}

// ---- chat ----
CfrmChat::CfrmChat(const CString &myName, UINT session, const CString &sessionText, CUIScheme *, const CString *)
    : m_strMyName(myName), m_uSession(session), m_strSessionText(sessionText) {}
static std::string chat(UINT session) { return "CfrmChat(" + std::to_string(session) + ")"; }
BOOL CfrmChat::create(CAppEngine *engine) {
  m_pEngine = engine;
  line(chat(m_uSession), "create", text(m_strMyName) + " | " + text(m_strSessionText));
  return hidden(this, "Chat", 500, 400);
}
void CfrmChat::addParticipant(const CUserInfo &info) { line(chat(m_uSession), "addParticipant", user(info)); }
void CfrmChat::showNotInvitedDnd(const CUserInfo &info) { line(chat(m_uSession), "showNotInvitedDnd", user(info)); }
void CfrmChat::showNotInvitedAway(const CUserInfo &info) { line(chat(m_uSession), "showNotInvitedAway", user(info)); }
void CfrmChat::showMaxUsersReached(const CUserInfo &info) {
  line(chat(m_uSession), "showMaxUsersReached", user(info) + " " + std::to_string(MAX_PARTICIPANTS));
}
void CfrmChat::onMessage(const CString &message, UINT sender) {
  line(chat(m_uSession), "onMessage", std::to_string(sender) + " " + text(message));
}
void CfrmChat::onImage(const CString &imagePath, const CString &message, UINT sender) {
  FILE *file = std::fopen(static_cast<LPCTSTR>(imagePath), "rb");
  long size = -1;
  if (file != nullptr) {
    std::fseek(file, 0, SEEK_END);
    size = std::ftell(file);
    std::fclose(file);
  }
  line(chat(m_uSession), "onImage",
       std::to_string(sender) + " " + text(message) + " bytes=" + std::to_string(size));
}
void CfrmChat::onMessageText(const CString &message, UINT value) {
  line(chat(m_uSession), "onMessageText", std::to_string(value) + " " + text(message));
}
void CfrmChat::onUserStatus(const CUserInfo &info, LUM_CHS_EChatUserStatuses status) {
  line(chat(m_uSession), "onUserStatus", user(info) + " " + std::to_string(int(status)));
}
void CfrmChat::onToolAdded(int tool) { line(chat(m_uSession), "onToolAdded", std::to_string(tool)); }
void CfrmChat::onSubjectChanged(UINT sender, const CString &subject) {
  line(chat(m_uSession), "onSubjectChanged", std::to_string(sender) + " " + text(subject));
}
void CfrmChat::setPlacement(int x, int y, int width, int height, int maximized, int splitter) {
  std::ostringstream out;
  out << x << " " << y << " " << width << " " << height << " " << maximized << " " << splitter;
  line(chat(m_uSession), "setPlacement", out.str());
  if (!maximized)
    restoreWindowPlacement(this, x, y, width, height);
}
void CfrmChat::onUserUpdate() { line(chat(m_uSession), "onUserUpdate"); }
void CfrmChat::sendImage(const CString &path) { line(chat(m_uSession), "sendImage", text(path)); }
void CfrmChat::showTools(int shown) { line(chat(m_uSession), "showTools", std::to_string(shown)); }
void CfrmChat::PostNcDestroy() {
  // Closing: the engine leaves the session and forgets the window, as the real window's close does.
  if (m_pEngine != nullptr)
    m_pEngine->closeChatWindow(m_hWnd, m_uSession, 0, 0, 500, 400, 0, 0);
  delete this;
}


CfrmSetChatSubject::CfrmSetChatSubject(CWnd *) {}
INT_PTR CfrmSetChatSubject::DoModal() {
  int result = fakegui::nextAnswer("CfrmSetChatSubject");
  m_strSubject = fakegui::text("CfrmSetChatSubject", "subject", CString());
  line("CfrmSetChatSubject", "DoModal", "-> " + std::to_string(result));
  return result;
}

// ---- whiteboard ----
NEB_CWhiteboard *NEB_CWhiteboard::getInstance() {
  static NEB_CWhiteboard s_whiteboard;
  return &s_whiteboard;
}
void NEB_CWhiteboard::onEvent(const CWBSEventRecord &record) {
  std::ostringstream out;
  out << record.hChatSession << " type=" << int(record.eType) << " user=" << record.hUser << " page=" << record.hPage
      << " action=" << record.hAction << " data=";
  for (unsigned i = 0; i < record.uActionDataBytes && record.pActionData != nullptr; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", record.pActionData[i]);
    out << hex;
  }
  line("NEB_CWhiteboard", "onEvent", out.str());
}

