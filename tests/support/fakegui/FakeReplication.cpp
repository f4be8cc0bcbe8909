// Stand-ins of the database list store, the replicate-databases window and the clock dialog for
// the programs with the stand-in main window: the list stays in memory and each save prints
// "gui CDBListStore::saveDatabaseList <count>"; the window prints its calls as
// "gui CfrmDBPicker::<call> <values>"; the dialog prints its creation and answers through
// fakegui::answerClockSync.
// Programs that link the real main window take the real store and dialog.
#ifndef FAKEGUI_REAL_MAIN_WINDOW
#include "CfrmDBPicker.h"
#include "FakeGui.h"
#include "NEB_CClockSyncDlg.h"

#include <string>

namespace {
// Turns newlines into '|' so that a name, path or title with a line break still prints on one
// line.
std::string replicationText(const CString &value) {
  std::string out = static_cast<LPCTSTR>(value);
  for (char &c : out)
    if (c == '\n')
      c = '|';
  return out;
}
void pickerLine(const std::string &call, const std::string &values = std::string()) {
  fakegui::print("gui CfrmDBPicker::" + call + (values.empty() ? "" : " " + values));
}

// The one current window, set by getInstance and cleared by the destructor. It doesn't own the
// window, which deletes itself in PostNcDestroy.
CfrmDBPicker *g_picker = nullptr;
// Owned here: getInstance creates the store on demand and release deletes it.
CDBListStore *g_store = nullptr;
// The open clock dialog that answerClockSync acts on: set once its window exists, cleared when
// that window is gone.
NEB_CClockSyncDlg *g_clockSync = nullptr;
// The saved list lives outside the store object and is built on first use. Nothing is written to
// disk.
NEB_CDBInfoList &storedDatabases() {
  static NEB_CDBInfoList databases;
  return databases;
}
} // namespace

// Always reports error 0. A call after release makes a new store, so pointers obtained before the
// release must not be used again.
CDBListStore *CDBListStore::getInstance(int &error) {
  error = 0;
  if (g_store == nullptr)
    g_store = new CDBListStore;
  return g_store;
}
// Also works when no store exists, since deleting null does nothing. Emptying the list makes the
// next store start without databases.
void CDBListStore::release() {
  delete g_store;
  g_store = nullptr;
  storedDatabases().RemoveAll();
}
// The static gives the returned reference something lasting to point to.
const CString &CDBListStore::filePath() {
  static const CString none;
  return none;
}
// Appends to the caller's list without clearing it, so a caller that wants just the saved entries
// passes an empty one.
int CDBListStore::getDatabaseList(NEB_CDBInfoList &databases) {
  NEB_CDBInfoList &stored = storedDatabases();
  for (POSITION at = stored.GetHeadPosition(); at != nullptr;)
    databases.AddTail(stored.GetNext(at));
  return 0;
}
// Replaces the saved list as a whole; entries missing from the argument are gone afterwards.
void CDBListStore::saveDatabaseList(const NEB_CDBInfoList &databases) {
  NEB_CDBInfoList &stored = storedDatabases();
  stored.RemoveAll();
  for (POSITION at = databases.GetHeadPosition(); at != nullptr;)
    stored.AddTail(const_cast<NEB_CDBInfoList &>(databases).GetNext(at));
  fakegui::print("gui CDBListStore::saveDatabaseList " + std::to_string(databases.GetCount()));
}
// Copies the entry at the position and moves on; the position becomes null after the last entry.
// It must not be null on entry.
void getNextDBInfo(const NEB_CDBInfoList &databases, POSITION &at, NEB_CDBInfo &info) {
  info = const_cast<NEB_CDBInfoList &>(databases).GetNext(at);
}

// ---- the replicate-databases window ----
BEGIN_MESSAGE_MAP(CfrmDBPicker, CDialog)
END_MESSAGE_MAP()
CfrmDBPicker::CfrmDBPicker(CUIScheme *scheme) : m_pScheme(scheme) {}
CfrmDBPicker::~CfrmDBPicker() {
  // The test keeps the destruction of any other instance from clearing the registered one.
  if (g_picker == this)
    g_picker = nullptr;
}
// A true flag tells the caller that the object is new and has no window until create is called.
// For an existing window the scheme argument is ignored.
CfrmDBPicker *CfrmDBPicker::getInstance(CUIScheme *scheme, bool &created) {
  created = g_picker == nullptr;
  if (created)
    g_picker = new CfrmDBPicker(scheme);
  return g_picker;
}
CfrmDBPicker *CfrmDBPicker::current() { return g_picker; }
BOOL CfrmDBPicker::create(CAppEngine *, CAppPreferences *, CGSI *gsi) {
  // Printed before CreateEx, so the call shows even if the window can't be made. The facade is
  // only tested for null.
  pickerLine("create", gsi != nullptr ? "with facade" : "without facade");
  return CreateEx(0, AfxRegisterWndClass(0), "Replicate Databases", WS_POPUP, 0, 0, 640, 330, nullptr, nullptr);
}
// Two users print as "4 A, 5 B". The window keeps none of them, and an empty list prints the call
// without values.
void CfrmDBPicker::addUsers(const CUserInfoList &users) {
  std::string out;
  for (POSITION at = users.GetHeadPosition(); at != nullptr;) {
    const CUserInfo &user = const_cast<CUserInfoList &>(users).GetNext(at);
    out += (out.empty() ? "" : ", ") + std::to_string(user.m_nUserId) + " " + replicationText(user.m_strName);
  }
  pickerLine("addUsers", out);
}
// Each database prints as path=title, with ", " between entries; nothing is stored.
void CfrmDBPicker::setDatabases(const NEB_CDBInfoList &databases) {
  std::string out;
  for (POSITION at = databases.GetHeadPosition(); at != nullptr;) {
    const NEB_CDBInfo &database = const_cast<NEB_CDBInfoList &>(databases).GetNext(at);
    out += (out.empty() ? "" : ", ") + replicationText(database.m_strPath) + "=" + replicationText(database.m_strTitle);
  }
  pickerLine("setDatabases", out);
}
void CfrmDBPicker::DoDataExchange(CDataExchange *) {}
BOOL CfrmDBPicker::OnInitDialog() { return TRUE; }
// OK and Cancel are ignored, so the window stays until something destroys it.
void CfrmDBPicker::OnOK() {}
void CfrmDBPicker::OnCancel() {}
LRESULT CfrmDBPicker::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CWnd::DefWindowProc(message, wParam, lParam);
}
// The deletion runs the destructor, which clears g_picker; the next getInstance then creates a new
// window.
void CfrmDBPicker::PostNcDestroy() { delete this; }

// ---- the clock dialog ----
BEGIN_MESSAGE_MAP(NEB_CClockSyncDlg, CDialog)
END_MESSAGE_MAP()
NEB_CClockSyncDlg::NEB_CClockSyncDlg(HWND engine, WPARAM countdown, CWnd *)
    : m_hEngine(engine), m_nWait(int(countdown)), m_uCancel(0), m_uProceed(0) {}
// No dialog template is loaded: the id is only printed, followed by the countdown.
BOOL NEB_CClockSyncDlg::Create(UINT templateId, CWnd *) {
  fakegui::print("gui NEB_CClockSyncDlg::Create " + std::to_string(templateId) + " " + std::to_string(m_nWait));
  if (!CreateEx(0, AfxRegisterWndClass(0), "Clock", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr))
    return FALSE;
  // Registered only after success, so answerClockSync never finds a dialog whose creation failed.
  g_clockSync = this;
  return TRUE;
}
BOOL NEB_CClockSyncDlg::OnInitDialog() { return TRUE; }
void NEB_CClockSyncDlg::OnOK() {}
void NEB_CClockSyncDlg::OnCancel() {}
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
  // Everything needed from the dialog is read before DestroyWindow, which leads to PostNcDestroy
  // and deletes it. The answer is posted, not sent, so this function doesn't wait for the engine
  // to handle it. A second call finds g_clockSync null and returns false.
  HWND engine = dialog->m_hEngine;
  ::PostMessageA(engine, RegisterWindowMessageA(proceed ? "WM_CLOCKSYNC_PROCEED" : "WM_CLOCKSYNC_CANCEL"), 0, 0);
  dialog->DestroyWindow();
  return true;
}
} // namespace fakegui
#endif
