// Stand-ins of the windows of database replication and meeting invitations: each prints its calls as "gui <class>::<call> <values>" and answers
// modal runs from the test's script (FakeGui.h).
#include "CAppEngine.h"
#include "CfrmDBPicker.h"
#include "FakeGui.h"

#include <sstream>
#include <string>

namespace {
std::string outsideText(const CString &value) {
  std::string out = static_cast<LPCTSTR>(value);
  for (char &c : out)
    if (c == '\n')
      c = '|';
  return out;
}
void outsideLine(const std::string &who, const std::string &call, const std::string &values = std::string()) {
  fakegui::print("gui " + who + "::" + call + (values.empty() ? "" : " " + values));
}
std::string outsideUsers(const CUserInfoList &users) {
  std::string out;
  for (POSITION at = users.GetHeadPosition(); at != nullptr;) {
    const CUserInfo &user = const_cast<CUserInfoList &>(users).GetNext(at);
    out += (out.empty() ? "" : ", ") + std::to_string(user.m_nUserId) + " " + outsideText(user.m_strName);
  }
  return out;
}
BOOL outsideHidden(CWnd *window, const char *title, int width, int height) {
  return window->CreateEx(0, AfxRegisterWndClass(0), title, WS_POPUP, 0, 0, width, height, nullptr, nullptr);
}

CfrmDBPicker *g_picker = nullptr;
} // namespace

// ---- database replication (the list store's and the clock dialog's stand-ins are in FakeReplication.cpp) ----
CfrmDBPicker *CfrmDBPicker::getInstance(CUIScheme *, bool &created) {
  created = g_picker == nullptr;
  if (created)
    g_picker = new CfrmDBPicker;
  return g_picker;
}
BOOL CfrmDBPicker::create(CAppEngine *, CAppPreferences *, CGSI *gsi) {
  outsideLine("CfrmDBPicker", "create", gsi != nullptr ? "with facade" : "without facade");
  return outsideHidden(this, "Replicate Databases", 640, 330);
}
void CfrmDBPicker::addUsers(const CUserInfoList &users) { outsideLine("CfrmDBPicker", "addUsers", outsideUsers(users)); }
void CfrmDBPicker::setDatabases(const NEB_CDBInfoList &databases) {
  std::string out;
  for (POSITION at = databases.GetHeadPosition(); at != nullptr;) {
    const NEB_CDBInfo &database = const_cast<NEB_CDBInfoList &>(databases).GetNext(at);
    out += (out.empty() ? "" : ", ") + outsideText(database.m_strPath) + "=" + outsideText(database.m_strTitle);
  }
  outsideLine("CfrmDBPicker", "setDatabases", out);
}
void CfrmDBPicker::PostNcDestroy() {
  g_picker = nullptr;
  delete this;
}
