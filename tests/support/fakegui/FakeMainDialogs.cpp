// Stand-ins of the main window's dialogs (user picker, properties, rooms, connection sharing)
// for the programs with the stand-in main window: each prints its calls as
// "gui <class>::<call> <values>" and answers modal runs from the test's script (FakeGui.h).
// Programs that link the real main window take the real dialogs.
#ifndef FAKEGUI_REAL_MAIN_WINDOW
#include "CAppEngine.h"
#include "CfrmAbout.h"
#include "CfrmICSViewer.h"
#include "CfrmJoinNetwork.h"
#include "CfrmModifyNetworks.h"
#include "CfrmNetworksManager.h"
#include "CfrmProperties.h"
#include "CfrmUserSelect.h"
#include "FakeGui.h"
#include "LUM_MMS_Types.h"
#include "NEB_CFilterToolbar.h"
#include "NEB_CListCtrl.h"
#include "NEB_CNetworksToolbar.h"
#include "frmDisplayIPAddresses.h"
#include "frmRemoteAddUser.h"
#include "psOptions.h"

#include <sstream>
#include <string>

namespace {
// Makes a text fit on one printed line: each newline becomes '|', so "a\nb" prints as "a|b".
// Without this, one call could spread over several lines of a test's output.
std::string dialogText(const CString &value) {
  std::string out = static_cast<LPCTSTR>(value);
  for (char &c : out)
    if (c == '\n')
      c = '|';
  return out;
}
// The space before the values is added only when there are some, so a call without values prints
// as "gui CfrmICSViewer::create" with nothing trailing.
void dialogLine(const std::string &who, const std::string &call, const std::string &values = std::string()) {
  fakegui::print("gui " + who + "::" + call + (values.empty() ? "" : " " + values));
}
// Joins the names with commas, as "Lan,Wifi"; an empty list gives an empty text. The cast is there
// to reach the mutable GetNext, and the loop only reads the list.
std::string dialogNames(const CList<CString, LPCTSTR> &names) {
  std::string out;
  for (POSITION at = names.GetHeadPosition(); at != nullptr;)
    out += (out.empty() ? "" : ",") + dialogText(const_cast<CList<CString, LPCTSTR> &>(names).GetNext(at));
  return out;
}
} // namespace

// ---- the user picker ----
BEGIN_MESSAGE_MAP(CfrmUserSelect, CDialog)
END_MESSAGE_MAP()
CfrmUserSelect::CfrmUserSelect(CWnd *, CAppEngine *engine, CUIScheme *, int filterBar, int roomRestriction,
                               int ignoreUpdates, int multipleSelection)
    : m_pEngine(engine), m_bFilterBar(BYTE(filterBar)), m_bRoomRestriction(BYTE(roomRestriction)),
      m_bIgnoreUpdates(BYTE(ignoreUpdates)), m_bMultipleSelection(BYTE(multipleSelection)) {}
CfrmUserSelect::~CfrmUserSelect() = default;
// Appends to m_offered without clearing it, so several calls before a run add up. DoModal empties
// the list.
void CfrmUserSelect::setUsers(const CUserInfoList &candidates) {
  for (POSITION at = candidates.GetHeadPosition(); at != nullptr;)
    m_offered.AddTail(const_cast<CUserInfoList &>(candidates).GetNext(at));
}
// The argument is dropped: the selection after an accepted run comes from the script alone.
void CfrmUserSelect::setPreselectedUsers(const CUserInfoList &) {}
// The mask is kept for the line DoModal prints; it filters none of the candidates here.
void CfrmUserSelect::setCapabilityFilter(int mask) { m_nCapabilities = mask; }
// The users chosen are the ids of the answer "CfrmUserSelect" "users" ("4,5"), named as the
// engine names them.
INT_PTR CfrmUserSelect::DoModal() {
  // The result is taken once, at the start of the run, because asking again would take the answer
  // meant for a later run. IDOK comes back when the test gave none.
  int result = fakegui::nextAnswer("CfrmUserSelect");
  std::ostringstream out;
  // With caption "Add", prompt "Pick", mask 3 and options 1, 0, 1, an accepted run prints "Add |
  // Pick filter=3 options=1,0,1 -> 1". The options are BYTE fields, and the casts to int make the
  // stream write numbers instead of raw characters.
  out << dialogText(m_strCaption) << " | " << dialogText(m_strPrompt) << " filter=" << m_nCapabilities
      << " options=" << int(m_bRoomRestriction) << "," << int(m_bIgnoreUpdates) << "," << int(m_bMultipleSelection)
      << " -> " << result;
  dialogLine("CfrmUserSelect", "DoModal", out.str());
  // m_offered holds the candidates before the run and the chosen users after it. It is emptied
  // before the result is tested, so a cancelled run leaves no candidate behind to pass for a
  // selection.
  m_offered.RemoveAll();
  if (result != IDOK)
    return result;
  // Without a "users" answer the fallback is empty and the run ends with IDOK and nobody selected.
  // The stream copies the characters, so the temporary CString may go at the end of this
  // statement.
  std::istringstream ids(static_cast<LPCTSTR>(fakegui::text("CfrmUserSelect", "users", "")));
  for (std::string id; std::getline(ids, id, ',');) {
    // Skips the empty piece in an answer such as "4,,5", since std::stoi throws on an empty text.
    if (id.empty())
      continue;
    CUserInfo user;
    // The piece has to start with a number; std::stoi throws otherwise. "4,5" gives two users,
    // with ids 4 and 5 in that order.
    user.m_nUserId = std::stoi(id);
    // Without an engine the user is still added, with an empty name.
    user.m_strName = m_pEngine != nullptr ? m_pEngine->getUserDisplayName(user.m_nUserId) : CString();
    m_offered.AddTail(user);
  }
  return result;
}
// Appends to the caller's list and leaves what is already in it. Call it after DoModal: before the
// run m_offered still holds the candidates given to setUsers.
void CfrmUserSelect::getSelectedUsers(CUserInfoList &users) {
  for (POSITION at = m_offered.GetHeadPosition(); at != nullptr;)
    users.AddTail(m_offered.GetNext(at));
}
void CfrmUserSelect::DoDataExchange(CDataExchange *dx) { CDialog::DoDataExchange(dx); }
LRESULT CfrmUserSelect::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CDialog::DefWindowProc(message, wParam, lParam);
}
BOOL CfrmUserSelect::OnInitDialog() { return CDialog::OnInitDialog(); }
void CfrmUserSelect::OnOK() { CDialog::OnOK(); }

// ---- properties ----
BEGIN_MESSAGE_MAP(CfrmProperties, CDialog)
END_MESSAGE_MAP()
CfrmProperties::CfrmProperties(CAppEngine *, CUIScheme *, CWnd *, const LUM_MMS_TUserInfo &record, int edition)
    : m_nUserId(record.nId), m_nEdition(edition) {}
LRESULT CfrmProperties::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CDialog::DefWindowProc(message, wParam, lParam);
}
BOOL CfrmProperties::OnInitDialog() { return CDialog::OnInitDialog(); }
INT_PTR CfrmProperties::DoModal() {
  // User 7 accepted prints "7 -> 1". The edition is kept in its field but is not part of the line.
  int result = fakegui::nextAnswer("CfrmProperties");
  dialogLine("CfrmProperties", "DoModal", std::to_string(m_nUserId) + " -> " + std::to_string(result));
  return result;
}

// ---- rooms ----
BEGIN_MESSAGE_MAP(CfrmJoinNetwork, CDialog)
END_MESSAGE_MAP()
CfrmJoinNetwork::CfrmJoinNetwork(CUIScheme *, CWnd *) {}
CfrmJoinNetwork::~CfrmJoinNetwork() = default;
INT_PTR CfrmJoinNetwork::DoModal() {
  int result = fakegui::nextAnswer("CfrmJoinNetwork");
  fakegui::print("gui CfrmJoinNetwork::DoModal -> " + std::to_string(result));
  return result;
}
void CfrmJoinNetwork::DoDataExchange(CDataExchange *dx) { CDialog::DoDataExchange(dx); }
LRESULT CfrmJoinNetwork::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CDialog::DefWindowProc(message, wParam, lParam);
}
BOOL CfrmJoinNetwork::OnInitDialog() { return CDialog::OnInitDialog(); }
void CfrmJoinNetwork::OnOK() { CDialog::OnOK(); }

BEGIN_MESSAGE_MAP(CfrmModifyNetworks, CDialog)
END_MESSAGE_MAP()
CfrmModifyNetworks::CfrmModifyNetworks(CWnd *, CAppEngine *, CUIScheme *, int mode, const CString &room,
                                       int switchAtOnce)
    : m_nMode(mode), m_strRoom(room), m_bSwitchAtOnce(BYTE(switchAtOnce)) {}
// The name entered is the answer "CfrmModifyNetworks" "room", else the name given.
INT_PTR CfrmModifyNetworks::DoModal() {
  int result = fakegui::nextAnswer("CfrmModifyNetworks");
  // The room is replaced whatever the result, so a scripted name is stored even when the run is
  // cancelled. Passing the present value as the fallback keeps the constructor's name when the
  // script has none.
  m_strRoom = fakegui::text("CfrmModifyNetworks", "room", m_strRoom);
  // Mode 2 with the switch flag set prints "2 1 -> 1" when accepted. The room name is not printed;
  // a test has to see it through what the caller does with it.
  dialogLine("CfrmModifyNetworks", "DoModal",
             std::to_string(m_nMode) + " " + std::to_string(int(m_bSwitchAtOnce)) + " -> " + std::to_string(result));
  return result;
}
void CfrmModifyNetworks::DoDataExchange(CDataExchange *dx) { CDialog::DoDataExchange(dx); }
BOOL CfrmModifyNetworks::OnInitDialog() { return CDialog::OnInitDialog(); }
void CfrmModifyNetworks::OnOK() { CDialog::OnOK(); }

BEGIN_MESSAGE_MAP(CfrmNetworksManager, CDialog)
END_MESSAGE_MAP()
CfrmNetworksManager::CfrmNetworksManager(CWnd *, CAppEngine *engine, CUIScheme *) : m_pEngine(engine) {}
CfrmNetworksManager::~CfrmNetworksManager() = default;
INT_PTR CfrmNetworksManager::DoModal() {
  int result = fakegui::nextAnswer("CfrmNetworksManager");
  dialogLine("CfrmNetworksManager", "DoModal", "-> " + std::to_string(result));
  return result;
}
void CfrmNetworksManager::DoDataExchange(CDataExchange *dx) { CDialog::DoDataExchange(dx); }
BOOL CfrmNetworksManager::OnInitDialog() { return CDialog::OnInitDialog(); }

// ---- connection sharing ----
BEGIN_MESSAGE_MAP(CfrmICSViewer, CDialog)
END_MESSAGE_MAP()
CfrmICSViewer::CfrmICSViewer(CUIScheme *) {}
CfrmICSViewer::~CfrmICSViewer() = default;
// The line is printed before the window is made, so it shows up even if CreateEx fails. The popup
// has no WS_VISIBLE style and stays hidden, but it has a real handle that can receive messages.
BOOL CfrmICSViewer::create(CAppEngine *engine) {
  m_pEngine = engine;
  dialogLine("CfrmICSViewer", "create");
  return CreateEx(0, AfxRegisterWndClass(0), TEXT("Connected Users"), WS_POPUP, 0, 0, 200, 200, nullptr, nullptr);
}
void CfrmICSViewer::DoDataExchange(CDataExchange *dx) { CDialog::DoDataExchange(dx); }
LRESULT CfrmICSViewer::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Windows assigns the number of a registered message at run time, so it can't be a case label.
  // The static keeps it after the first lookup, and whoever registers the same text gets the same
  // number.
  static const UINT clientConnect = RegisterWindowMessageA("WM_ICS_CLIENT_CONNECT");
  // Both parameters are printed as decimal numbers, and the message then goes on to the default
  // handling below.
  if (message == clientConnect)
    dialogLine("CfrmICSViewer", "clientConnect", std::to_string(wParam) + " " + std::to_string(lParam));
  // WM_DESTROY comes before PostNcDestroy deletes the object, so the engine is told while this
  // viewer still exists.
  if (message == WM_DESTROY && m_pEngine != nullptr)
    m_pEngine->closeICSViewer(); // the real window tells the engine as it closes
  return CDialog::DefWindowProc(message, wParam, lParam);
}
// The window owns itself: it must be created with new, and no one else may delete it or use the
// pointer once it is destroyed.
void CfrmICSViewer::PostNcDestroy() { delete this; }
BOOL CfrmICSViewer::OnInitDialog() { return CDialog::OnInitDialog(); }
// Does nothing, so an OK command such as the Enter key leaves the viewer open.
void CfrmICSViewer::OnOK() {}
// The viewer is modeless, so it has to be destroyed. CDialog::OnCancel would call EndDialog, which
// only hides such a window, and the engine would not hear of the close.
void CfrmICSViewer::OnCancel() { DestroyWindow(); }

// The chosen names are the answers "private" and "public" of each dialog, else the first of
// each list.
BEGIN_MESSAGE_MAP(CfrmSelectNetworks, CDialog)
END_MESSAGE_MAP()
CfrmSelectNetworks::CfrmSelectNetworks(CWnd *, const CList<CString, LPCTSTR> &publicNetworks,
                                       const CList<CString, LPCTSTR> &privateNetworks)
    : m_nPublic(int(publicNetworks.GetCount())), m_nPrivate(int(privateNetworks.GetCount())) {
  // GetHead needs a list with at least one entry, hence the test; an empty list gives an empty
  // default name.
  m_strPrivateNetwork =
      privateNetworks.IsEmpty() ? CString() : const_cast<CList<CString, LPCTSTR> &>(privateNetworks).GetHead();
  m_strPublicNetwork =
      publicNetworks.IsEmpty() ? CString() : const_cast<CList<CString, LPCTSTR> &>(publicNetworks).GetHead();
  // Public names come first, then the private ones, as "Lan,Wifi | Vpn". The constructor takes the
  // lists in that order too, and as both have the same type the compiler won't notice a swap.
  dialogLine("CfrmSelectNetworks", "lists", dialogNames(publicNetworks) + " | " + dialogNames(privateNetworks));
}
INT_PTR CfrmSelectNetworks::DoModal() {
  int result = fakegui::nextAnswer("CfrmSelectNetworks");
  // Both names are read even when the run is cancelled, so callers have to go by the result. The
  // current names serve as fallbacks and keep the defaults from the constructor.
  m_strPrivateNetwork = fakegui::text("CfrmSelectNetworks", "private", m_strPrivateNetwork);
  m_strPublicNetwork = fakegui::text("CfrmSelectNetworks", "public", m_strPublicNetwork);
  // The counts are those of the constructor's lists, public first: two public and one private
  // network give "2 1 -> 1". The chosen names are not printed.
  dialogLine("CfrmSelectNetworks", "DoModal",
             std::to_string(m_nPublic) + " " + std::to_string(m_nPrivate) + " -> " + std::to_string(result));
  return result;
}
void CfrmSelectNetworks::DoDataExchange(CDataExchange *dx) { CDialog::DoDataExchange(dx); }
BOOL CfrmSelectNetworks::OnInitDialog() { return CDialog::OnInitDialog(); }
void CfrmSelectNetworks::OnOK() { CDialog::OnOK(); }

BEGIN_MESSAGE_MAP(CfrmSelectPrivateNetwork, CDialog)
END_MESSAGE_MAP()
CfrmSelectPrivateNetwork::CfrmSelectPrivateNetwork(CWnd *, const CList<CString, LPCTSTR> &privateNetworks)
    : m_nPrivate(int(privateNetworks.GetCount())) {
  // The default is the first private network, or an empty name when there is none.
  m_strNetwork =
      privateNetworks.IsEmpty() ? CString() : const_cast<CList<CString, LPCTSTR> &>(privateNetworks).GetHead();
}
INT_PTR CfrmSelectPrivateNetwork::DoModal() {
  int result = fakegui::nextAnswer("CfrmSelectPrivateNetwork");
  // The answer is looked up under this dialog's own class name, so it is given separately from the
  // "private" answer of CfrmSelectNetworks.
  m_strNetwork = fakegui::text("CfrmSelectPrivateNetwork", "private", m_strNetwork);
  dialogLine("CfrmSelectPrivateNetwork", "DoModal", std::to_string(m_nPrivate) + " -> " + std::to_string(result));
  return result;
}
void CfrmSelectPrivateNetwork::DoDataExchange(CDataExchange *dx) { CDialog::DoDataExchange(dx); }
BOOL CfrmSelectPrivateNetwork::OnInitDialog() { return CDialog::OnInitDialog(); }
void CfrmSelectPrivateNetwork::OnOK() { CDialog::OnOK(); }

// ---- the About box and the remote-connect dialogs ----
BEGIN_MESSAGE_MAP(CfrmAbout, CDialog)
END_MESSAGE_MAP()
CfrmAbout::CfrmAbout(CWnd *, CUIScheme *scheme) : m_pScheme(scheme) {}
INT_PTR CfrmAbout::DoModal() {
  int result = fakegui::nextAnswer("CfrmAbout");
  // Prints whether a scheme was passed, not its address, which would differ from run to run. The
  // std::string around the choice is needed because two plain character pointers can't be added.
  dialogLine("CfrmAbout", "DoModal", std::string(m_pScheme != nullptr ? "scheme" : "no scheme") + " -> " +
                                         std::to_string(result));
  return result;
}
BOOL CfrmAbout::OnInitDialog() { return CDialog::OnInitDialog(); }

BEGIN_MESSAGE_MAP(frmDisplayIPAddresses, CDialog)
END_MESSAGE_MAP()
frmDisplayIPAddresses::frmDisplayIPAddresses(CWnd *) {}
INT_PTR frmDisplayIPAddresses::DoModal() {
  int result = fakegui::nextAnswer("frmDisplayIPAddresses");
  dialogLine("frmDisplayIPAddresses", "DoModal", "-> " + std::to_string(result));
  return result;
}
BOOL frmDisplayIPAddresses::OnCommand(WPARAM wParam, LPARAM lParam) { return CDialog::OnCommand(wParam, lParam); }
void frmDisplayIPAddresses::DoDataExchange(CDataExchange *dx) { CDialog::DoDataExchange(dx); }
BOOL frmDisplayIPAddresses::OnInitDialog() { return CDialog::OnInitDialog(); }

// ---- the options sheet ----
// The modal run prints whether the Security page was asked for first and answers from the script.
IMPLEMENT_DYNAMIC(CpsOptions, CTreePropSheet)
CpsOptions::CpsOptions(LPCTSTR caption, CAppEngine *engine, CUIScheme *scheme, CGSI *, CAppPreferences *preferences,
                       CWnd *parent, UINT startPage)
    : CTreePropSheet(caption, parent, startPage), m_pEngine(engine), m_pScheme(scheme), m_pPreferences(preferences) {}
CpsOptions::~CpsOptions() = default;
INT_PTR CpsOptions::DoModal() {
  int result = fakegui::nextAnswer("CpsOptions");
  // The caption passes through dialogText, so "Options" accepted prints "Options -> 1".
  dialogLine("CpsOptions", "DoModal", dialogText(m_strCaption) + " -> " + std::to_string(result));
  return result;
}
// Switches no page. The request is its own line, which stands before the DoModal line when the
// engine asks before the run.
void CpsOptions::selectSecurityPage() { dialogLine("CpsOptions", "selectSecurityPage"); }
CPropertyPage *CpsOptions::pageOfRow(int) const { return nullptr; }
LRESULT CpsOptions::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CTreePropSheet::DefWindowProc(message, wParam, lParam);
}

// The address typed is the answer's text "frmRemoteAddUser" "address".
BEGIN_MESSAGE_MAP(frmRemoteAddUser, CDialog)
END_MESSAGE_MAP()
frmRemoteAddUser::frmRemoteAddUser(CWnd *) {}
INT_PTR frmRemoteAddUser::DoModal() {
  int result = fakegui::nextAnswer("frmRemoteAddUser");
  // Read before the line is printed, so the line shows the scripted address: "host1 -> 1". It is
  // stored on a cancelled run as well, and without an answer the field keeps its value.
  m_strAddress = fakegui::text("frmRemoteAddUser", "address", m_strAddress);
  dialogLine("frmRemoteAddUser", "DoModal", dialogText(m_strAddress) + " -> " + std::to_string(result));
  return result;
}
void frmRemoteAddUser::DoDataExchange(CDataExchange *dx) { CDialog::DoDataExchange(dx); }
void frmRemoteAddUser::OnOK() { CDialog::OnOK(); }
#endif
