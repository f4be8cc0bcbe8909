// Stand-ins for the conversation and calendar windows: hidden windows that print each
// call the engine makes ("gui <class>(<key>)::<call> <values>") and, like the real windows,
// tell the engine when they close and delete themselves after their last message.
#include "FakeGui.h"

#include "CAppEngine.h"
#include "CGSI.h"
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

