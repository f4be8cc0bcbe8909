// Stand-ins of the windows of database replication and meeting invitations: each prints its calls as "gui <class>::<call> <values>" and answers
// modal runs from the test's script (FakeGui.h).
#include "CAppEngine.h"
#include "CfrmDBPicker.h"
#include "FakeGui.h"
#include "NEB_CClockSyncDlg.h"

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

CDBListStore *g_store = nullptr;
CfrmDBPicker *g_picker = nullptr;
NEB_CClockSyncDlg *g_clockSync = nullptr;
} // namespace

// ---- database replication ----
CDBListStore *CDBListStore::getInstance(int &error) {
  error = 0;
  if (g_store == nullptr)
    g_store = new CDBListStore;
  return g_store;
}
void CDBListStore::release() {
  delete g_store;
  g_store = nullptr;
}
void CDBListStore::getDatabaseList(NEB_CDBInfoList &databases) {
  databases.RemoveAll();
  for (POSITION at = m_databases.GetHeadPosition(); at != nullptr;)
    databases.AddTail(m_databases.GetNext(at));
}
void CDBListStore::saveDatabaseList(const NEB_CDBInfoList &databases) {
  m_databases.RemoveAll();
  for (POSITION at = databases.GetHeadPosition(); at != nullptr;)
    m_databases.AddTail(const_cast<NEB_CDBInfoList &>(databases).GetNext(at));
  outsideLine("CDBListStore", "saveDatabaseList", std::to_string(databases.GetCount()));
}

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

NEB_CClockSyncDlg::NEB_CClockSyncDlg(HWND engine, WPARAM countdown, void *) : m_hEngine(engine), m_countdown(countdown) {}
BOOL NEB_CClockSyncDlg::Create(UINT templateId, CWnd *) {
  outsideLine("NEB_CClockSyncDlg", "Create", std::to_string(templateId) + " " + std::to_string(m_countdown));
  if (!outsideHidden(this, "Clock", 300, 100))
    return FALSE;
  g_clockSync = this;
  return TRUE;
}
void NEB_CClockSyncDlg::PostNcDestroy() {
  if (g_clockSync == this)
    g_clockSync = nullptr;
  delete this;
}

namespace fakegui {
bool answerClockSync(bool proceed) {
  NEB_CClockSyncDlg *dialog = g_clockSync;
  if (dialog == nullptr)
    return false;
  HWND engine = dialog->m_hEngine;
  ::PostMessageA(engine, RegisterWindowMessageA(proceed ? "WM_CLOCKSYNC_PROCEED" : "WM_CLOCKSYNC_CANCEL"), 0, 0);
  dialog->DestroyWindow();
  return true;
}
} // namespace fakegui

