// Stand-ins of the windows of database replication, connection sharing and meeting invitations,
// and of the user picker: each prints its calls as "gui <class>::<call> <values>" and answers
// modal runs from the test's script (FakeGui.h).
#include "CAppEngine.h"
#include "CfrmDBPicker.h"
#include "CfrmICSViewer.h"
#include "CfrmUserSelect.h"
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
std::string outsideNames(const CList<CString, LPCTSTR> &names) {
  std::string out;
  for (POSITION at = names.GetHeadPosition(); at != nullptr;)
    out += (out.empty() ? "" : ",") + outsideText(const_cast<CList<CString, LPCTSTR> &>(names).GetNext(at));
  return out;
}
BOOL outsideHidden(CWnd *window, const char *title, int width, int height) {
  return window->CreateEx(0, AfxRegisterWndClass(0), title, WS_POPUP, 0, 0, width, height, nullptr, nullptr);
}

CDBListStore *g_store = nullptr;
CfrmDBPicker *g_picker = nullptr;
NEB_CClockSyncDlg *g_clockSync = nullptr;
} // namespace

// ---- the user picker ----
CfrmUserSelect::CfrmUserSelect(CWnd *, CAppEngine *engine, CUIScheme *, int a, int b, int c)
    : m_pEngine(engine), m_nOptions{a, b, c} {}
void CfrmUserSelect::setUsers(const CUserInfoList &candidates) { m_nCandidates = int(candidates.GetCount()); }
void CfrmUserSelect::setPreselectedUsers(const CUserInfoList &) {}
void CfrmUserSelect::setCapabilityFilter(int mask) { m_nFilter = mask; }
void CfrmUserSelect::setTexts(const CString &caption, const CString &prompt) {
  m_strCaption = caption;
  m_strPrompt = prompt;
}
// The users chosen are the ids of the answer "CfrmUserSelect" "users" ("4,5"), named as the
// engine names them.
INT_PTR CfrmUserSelect::DoModal() {
  int result = fakegui::nextAnswer("CfrmUserSelect");
  std::ostringstream out;
  out << outsideText(m_strCaption) << " | " << outsideText(m_strPrompt) << " filter=" << m_nFilter
      << " options=" << m_nOptions[0] << "," << m_nOptions[1] << "," << m_nOptions[2] << " -> " << result;
  outsideLine("CfrmUserSelect", "DoModal", out.str());
  if (result != IDOK)
    return result;
  std::istringstream ids(static_cast<LPCTSTR>(fakegui::text("CfrmUserSelect", "users", "")));
  for (std::string id; std::getline(ids, id, ',');) {
    if (id.empty())
      continue;
    CUserInfo user;
    user.m_nUserId = std::stoi(id);
    user.m_strName = m_pEngine != nullptr ? m_pEngine->getUserDisplayName(user.m_nUserId) : CString();
    m_selected.AddTail(user);
  }
  return result;
}
void CfrmUserSelect::getSelectedUsers(CUserInfoList &users) {
  for (POSITION at = m_selected.GetHeadPosition(); at != nullptr;)
    users.AddTail(m_selected.GetNext(at));
}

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

// ---- connection sharing ----
CfrmICSViewer::CfrmICSViewer(CUIScheme *) {}
BOOL CfrmICSViewer::create(CAppEngine *engine) {
  m_pEngine = engine;
  outsideLine("CfrmICSViewer", "create");
  return outsideHidden(this, "Connected Users", 200, 200);
}
LRESULT CfrmICSViewer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  static const UINT clientConnect = RegisterWindowMessageA("WM_ICS_CLIENT_CONNECT");
  if (message == clientConnect)
    outsideLine("CfrmICSViewer", "clientConnect", std::to_string(wParam) + " " + std::to_string(lParam));
  if (message == WM_DESTROY && m_pEngine != nullptr)
    m_pEngine->closeICSViewer(); // the real window tells the engine as it closes
  return CWnd::WindowProc(message, wParam, lParam);
}
void CfrmICSViewer::PostNcDestroy() { delete this; }

// The chosen names are the answers "private" and "public" of each dialog, else the first of
// each list.
CfrmSelectNetworks::CfrmSelectNetworks(CWnd *, const CList<CString, LPCTSTR> &publicNetworks,
                                       const CList<CString, LPCTSTR> &privateNetworks)
    : m_nPublic(int(publicNetworks.GetCount())), m_nPrivate(int(privateNetworks.GetCount())) {
  m_strPrivateNetwork = privateNetworks.IsEmpty() ? CString() : const_cast<CList<CString, LPCTSTR> &>(privateNetworks).GetHead();
  m_strPublicNetwork = publicNetworks.IsEmpty() ? CString() : const_cast<CList<CString, LPCTSTR> &>(publicNetworks).GetHead();
  outsideLine("CfrmSelectNetworks", "lists", outsideNames(publicNetworks) + " | " + outsideNames(privateNetworks));
}
INT_PTR CfrmSelectNetworks::DoModal() {
  int result = fakegui::nextAnswer("CfrmSelectNetworks");
  m_strPrivateNetwork = fakegui::text("CfrmSelectNetworks", "private", m_strPrivateNetwork);
  m_strPublicNetwork = fakegui::text("CfrmSelectNetworks", "public", m_strPublicNetwork);
  outsideLine("CfrmSelectNetworks", "DoModal", std::to_string(m_nPublic) + " " + std::to_string(m_nPrivate) + " -> " +
                                                   std::to_string(result));
  return result;
}

CfrmSelectPrivateNetwork::CfrmSelectPrivateNetwork(CWnd *, const CList<CString, LPCTSTR> &privateNetworks)
    : m_nPrivate(int(privateNetworks.GetCount())) {
  m_strNetwork = privateNetworks.IsEmpty() ? CString() : const_cast<CList<CString, LPCTSTR> &>(privateNetworks).GetHead();
}
INT_PTR CfrmSelectPrivateNetwork::DoModal() {
  int result = fakegui::nextAnswer("CfrmSelectPrivateNetwork");
  m_strNetwork = fakegui::text("CfrmSelectPrivateNetwork", "private", m_strNetwork);
  outsideLine("CfrmSelectPrivateNetwork", "DoModal", std::to_string(m_nPrivate) + " -> " + std::to_string(result));
  return result;
}
