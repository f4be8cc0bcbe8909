// The Join Room dialog.
#include "CfrmJoinNetwork.h"

#include "CAppEngine.h"
#include "CGSI.h"
#include "NEB_CNetworksToolbar.h"
#include "frmDialogs_Text.h"

namespace {
// Lets the user pick or type a room, and closes with OK only while the name is usable. A room
// selector created at run time replaces the template's combo box. Its messages come through
// DefWindowProc, which passes them to the parent window and then refreshes the list and the OK
// button. Some of them carry a heap string that must be freed exactly once.
constexpr UINT kSelectorId = 2385;

// Null when there is no engine or it has no facade, so callers test the result.
CGSI *joinGSI() {
  CAppEngine *engine = CAppEngine::getInstance();
  return engine != nullptr ? engine->getGSI() : nullptr;
}
} // namespace

BEGIN_MESSAGE_MAP(CfrmJoinNetwork, CDialog)
ON_WM_DESTROY()
ON_CBN_EDITCHANGE(kSelectorId, &CfrmJoinNetwork::OnEditChange)
END_MESSAGE_MAP()

CfrmJoinNetwork::CfrmJoinNetwork(CUIScheme *scheme, CWnd *parent)
    : CDialog(IDD_JOIN_ROOM, parent), m_pScheme(scheme),
      m_uNetworkChange(NEB_CNetworksToolbar::networkChangeMessage()),
      m_uMaxLength(NEB_CNetworksToolbar::maxLengthMessage()) {}

CfrmJoinNetwork::~CfrmJoinNetwork() { delete m_pSelector; }

INT_PTR CfrmJoinNetwork::DoModal() { return CDialog::DoModal(); }

void CfrmJoinNetwork::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDOK, m_ok);
  DDX_Control(dx, IDCANCEL, m_exit);
}

BOOL CfrmJoinNetwork::OnInitDialog() {
  CDialog::OnInitDialog();
  CRect place;
  // The placeholder's position is read before it is destroyed. The selector takes over its id,
  // which the edit-change entry in the message map depends on.
  if (HWND combo = ::GetDlgItem(m_hWnd, kSelectorId)) {
    ::GetWindowRect(combo, &place);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&place), 2);
    ::DestroyWindow(combo);
  }
  place.bottom += 100; // the drop-down part
  m_pSelector = new NEB_CNetworksToolbar;
  m_pSelector->Create(place, this, kSelectorId);
  // A control created by hand does not receive the dialog's font by itself.
  m_pSelector->SendMessage(WM_SETFONT, WPARAM(SendMessage(WM_GETFONT)), TRUE);
  m_pSelector->ShowWindow(SW_SHOW);
  refill();
  validate();
  return TRUE;
}

void CfrmJoinNetwork::refill() {
  CAppEngine *engine = CAppEngine::getInstance();
  CStringList rooms;
  if (engine != nullptr)
    engine->getNetworkList(rooms, true);
  m_pSelector->removeAllRooms();
  m_pSelector->setRooms(rooms);
  if (CGSI *gsi = joinGSI())
    m_pSelector->selectRoom(gsi->getCurrentNetwork());
}

CString CfrmJoinNetwork::selectorText() const {
  CString text;
  if (m_pSelector != nullptr && m_pSelector->GetSafeHwnd() != nullptr)
    m_pSelector->GetWindowText(text);
  text.Trim();
  return text;
}

void CfrmJoinNetwork::validate() { m_ok.EnableWindow(isUsableRoomName(selectorText())); }

void CfrmJoinNetwork::OnEditChange() { validate(); }

LRESULT CfrmJoinNetwork::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The zero test keeps an unset message id from matching WM_NULL.
  if (message != 0 && message == m_uMaxLength) {
    CWnd *parent = GetParent();
    return parent != nullptr ? parent->SendMessage(message, wParam, lParam) : 0;
  }
  if (message != 0 && message == m_uNetworkChange) {
    validate();
    CWnd *parent = GetParent();
    if (parent != nullptr && parent->GetSafeHwnd() != nullptr)
      parent->SendMessage(message, wParam, lParam); // the main window takes the room and frees its name
    else
      delete reinterpret_cast<CString *>(lParam);
    // SendMessage has returned, so the parent has already handled the change when the list is read
    // again. The string is gone by now, which is why zero goes on in place of lParam.
    refill();
    return CDialog::DefWindowProc(message, wParam, 0);
  }
  if (message != 0 && message == NEB_CNetworksToolbar::networkCommandMessage()) {
    // The selector here lists rooms only; a command that still arrives is freed and dropped.
    delete reinterpret_cast<CString *>(lParam);
    return 0;
  }
  return CDialog::DefWindowProc(message, wParam, lParam);
}

void CfrmJoinNetwork::OnOK() {
  // The button's state doubles as the result of the last validation.
  if (!m_ok.IsWindowEnabled())
    return;
  if (CGSI *gsi = joinGSI())
    gsi->setCurrentNetwork(selectorText());
  EndDialog(IDOK);
}

void CfrmJoinNetwork::OnDestroy() {
  // Only the window goes here; the destructor deletes the object.
  if (m_pSelector != nullptr && m_pSelector->GetSafeHwnd() != nullptr)
    m_pSelector->DestroyWindow();
  CDialog::OnDestroy();
}
