// The "Connected Users" window.
#include "CfrmICSViewer.h"

#include "CAppEngine.h"
#include "CUIScheme.h"
#include "CUserInfo.h"
#include "NEB_CListCtrl.h"
#include "frmDialogs_Text.h"

#include "LUM_MMS_Types.h"

#include <vector>

namespace {
// Shows the connected clients in a list and lets the user disconnect the selected ones. Each row
// carries the user id as its item data, and disconnecting, client messages and user updates look
// their row up by that id. OnInitDialog loads the clients the engine reports; afterwards two
// registered window messages, caught in DefWindowProc, add, remove and refresh rows. The object
// must be made with new, since it deletes itself once its window is gone. OnDestroy sets m_pList
// to null, which the other methods take as the sign that the window is closing.
constexpr UINT kCloseId = 2190, kDisconnectId = 2188, kListId = 2191;
constexpr UINT kKeptFlags = 0x88;

_LC_ITEMINFO clientItem(const CString &name, int image, int overlay, int second, int state, int flags, UINT id) {
  _LC_ITEMINFO item;
  item.mask = NEB_LCIF_TEXT | NEB_LCIF_IMAGE | NEB_LCIF_OVERLAY | NEB_LCIF_EXTRAIMAGE | NEB_LCIF_STATEIMAGE |
              NEB_LCIF_STATE | NEB_LCIF_DATA;
  item.text = name;
  item.image = image;
  item.overlay = overlay;
  item.extraImage = second;
  item.stateImage = state;
  item.stateMask = kKeptFlags;
  item.state = UINT(flags) & kKeptFlags;
  item.data = id;
  return item;
}
} // namespace

BEGIN_MESSAGE_MAP(CfrmICSViewer, CDialog)
ON_BN_CLICKED(kDisconnectId, &CfrmICSViewer::OnDisconnect)
ON_BN_CLICKED(kCloseId, &CfrmICSViewer::OnClose2190)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
ON_NOTIFY(NEB_LCN_SELCHANGED, kListId, &CfrmICSViewer::OnListSelChanged)
END_MESSAGE_MAP()

CfrmICSViewer::CfrmICSViewer(CUIScheme *scheme)
    : m_pScheme(scheme), m_pList(new NEB_CListCtrl),
      m_uClientConnect(RegisterWindowMessage(TEXT("WM_ICS_CLIENT_CONNECT"))),
      m_uUserUpdate(RegisterWindowMessage(TEXT("WM_NEB_USERUPDATE"))) {}

// After a normal close OnDestroy has already set the pointer to null; this frees the list of a
// viewer whose window was never created.
CfrmICSViewer::~CfrmICSViewer() { delete m_pList; }

BOOL CfrmICSViewer::create(CAppEngine *engine) {
  m_pEngine = engine;
  return CDialog::Create(IDD_CONNECTED_USERS, CWnd::FromHandle(::GetDesktopWindow()));
}

void CfrmICSViewer::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kCloseId, m_close);
  DDX_Control(dx, kDisconnectId, m_disconnect);
}

int CfrmICSViewer::OnCreate(CREATESTRUCT *cs) {
  if (CDialog::OnCreate(cs) == -1)
    return -1;
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | NEB_LCS_MULTISELECT | NEB_LCS_SORTTEXT | NEB_LCS_DBLCLKS;
  // WM_CREATE comes before the template's buttons exist, so only the list is made here. layout()
  // replaces the 1 by 1 rectangle later.
  if (!m_pList->Create(WS_EX_CLIENTEDGE, style, CRect(0, 0, 1, 1), this, kListId))
    return -1;
  m_pList->enableSelChangeNotify(TRUE);
  return 0;
}

BOOL CfrmICSViewer::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_pScheme != nullptr) {
    SendMessage(WM_SETICON, ICON_BIG, LPARAM(m_pScheme->getAppIcon(false)));
    SendMessage(WM_SETICON, ICON_SMALL, LPARAM(m_pScheme->getAppIcon(true)));
    HFONT normal = m_pScheme->getFont(CUIScheme::FontNormal);
    SendMessage(WM_SETFONT, WPARAM(normal), FALSE);
    m_pList->SendMessage(WM_SETFONT, WPARAM(normal), TRUE);
    m_close.SendMessage(WM_SETFONT, WPARAM(normal), TRUE);
    m_disconnect.SendMessage(WM_SETFONT, WPARAM(normal), TRUE);
    m_pList->setImageList(&m_pScheme->getStatusImageList());
    m_pList->setStateImageList(&m_pScheme->getSecurityImageList());
  }
  if (m_pEngine != nullptr) {
    CUserInfoList clients;
    m_pEngine->setICSClients(clients);
    for (POSITION at = clients.GetHeadPosition(); at != nullptr;)
      addClient(clients.GetNext(at));
  }
  // Nothing is selected at the start. m_bLaidOut opens OnSize only now, as sizes reported earlier
  // can come before the buttons are attached.
  m_disconnect.EnableWindow(FALSE);
  m_bLaidOut = TRUE;
  layout();
  return TRUE;
}

// A client the engine cannot name (an unknown user) is not listed.
void CfrmICSViewer::addClient(CUserInfo client) {
  if (client.m_strName.IsEmpty() && m_pEngine != nullptr)
    client.m_strName = m_pEngine->getUserDisplayName(client.m_nUserId);
  if (client.m_strName.IsEmpty())
    return;
  // Only an entry that still has image -1 and overlay 0 asks the engine for icons; one that brings
  // its own keeps them.
  if (client.m_nDeviceImage == -1 && client.m_nStatusOverlayImage == 0 && m_pEngine != nullptr)
    m_pEngine->getUserIcons(client.m_nUserId, client.m_nDeviceImage, client.m_nStatusOverlayImage,
                            client.m_nThirdImage, client.m_nFourthImage, client.m_nFlags);
  m_pList->insertItem(-1, clientItem(client.m_strName, client.m_nDeviceImage, client.m_nStatusOverlayImage,
                                     client.m_nThirdImage, client.m_nFourthImage, client.m_nFlags,
                                     UINT(client.m_nUserId)));
  updateDisconnect();
}

void CfrmICSViewer::updateDisconnect() {
  if (m_pList != nullptr && m_disconnect.GetSafeHwnd() != nullptr)
    m_disconnect.EnableWindow(m_pList->getSelectedCount() > 0);
}

void CfrmICSViewer::OnListSelChanged(NMHDR *, LRESULT *result) {
  updateDisconnect();
  *result = 0;
}

// The selection is taken whole first: deleting a row changes it.
void CfrmICSViewer::OnDisconnect() {
  std::vector<int> rows;
  for (int row = m_pList->getNextItem(-1, NEB_LCIS_SELECTED); row != -1;
       row = m_pList->getNextItem(row, NEB_LCIS_SELECTED))
    rows.push_back(row);
  std::vector<UINT> users;
  for (int row : rows)
    users.push_back(UINT(m_pList->getItemData(row)));
  for (UINT user : users) {
    if (m_pEngine != nullptr)
      m_pEngine->disconnectICSClient(user);
    // The row is looked up anew because a deletion shifts the rows below: with rows 1 and 3
    // selected, the second is row 2 by the time it is removed. A result of -1 means that it is
    // already gone.
    const int row = m_pList->findItemData(-1, user);
    if (row != -1)
      m_pList->deleteItem(row);
  }
  m_pList->deselectAllExcept(-1);
  // Focus leaves the clicked button before updateDisconnect disables it; a disabled button holding
  // the focus would leave the keyboard without a target.
  m_pList->SetFocus();
  updateDisconnect();
}

// The template's Close button closes the window as Escape does.
void CfrmICSViewer::OnClose2190() { OnCancel(); }

// Registered message numbers are known only at run time and have no map entry here, so they arrive
// in this override. A number of 0 means that the registration failed; testing for it keeps WM_NULL
// from being taken for one of them.
LRESULT CfrmICSViewer::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pList == nullptr && message != 0 && (message == m_uClientConnect || message == m_uUserUpdate))
    return 0; // the window is going
  if (message != 0 && message == m_uClientConnect) {
    // lParam 1 announces a client that connected, any other value one that left; wParam is the
    // user id.
    if (lParam == 1) {
      CUserInfo client;
      client.m_nUserId = int(wParam);
      if (m_pEngine != nullptr)
        client.m_strName = m_pEngine->getUserDisplayName(client.m_nUserId);
      addClient(client);
    } else {
      const int row = m_pList->findItemData(-1, DWORD_PTR(UINT(wParam)));
      if (row != -1)
        m_pList->deleteItem(row);
      updateDisconnect();
    }
    return 0;
  }
  if (message != 0 && message == m_uUserUpdate) {
    // wParam points to the sender's record, which must stay valid while the message is handled;
    // nothing here keeps the pointer afterwards.
    const auto *record = reinterpret_cast<const LUM_MMS_TUserInfo *>(wParam);
    if (record == nullptr || m_pList->GetSafeHwnd() == nullptr)
      return 0;
    const int row = m_pList->findItemData(-1, DWORD_PTR(record->nId));
    if (row == -1)
      return 0;
    if (record->eStatus == LUM_MMS_EUserStatus_OFFLINE) {
      m_pList->deleteItem(row);
      updateDisconnect();
      return 0;
    }
    if (m_pEngine == nullptr)
      return 0;
    const CString name = m_pEngine->getDisplayName(*record);
    int image = -1, overlay = 0, second = -1, state = -1, flags = 0;
    m_pEngine->selectUserIcons(record->eStatus, record->eDeviceType, record->eSecurityStatus, image, overlay, second,
                               state, flags);
    _LC_ITEMINFO item = clientItem(name, image, overlay, second, state, flags, record->nId);
    // An unchanged name is left out, so that a mere status change rewrites no text. The id is left
    // out below because the row was just found by it.
    if (m_pList->getItemText(row) == name)
      item.mask &= ~NEB_LCIF_TEXT;
    item.mask &= ~NEB_LCIF_DATA;
    m_pList->setItem(row, item);
    return 0;
  }
  return CDialog::DefWindowProc(message, wParam, lParam);
}

void CfrmICSViewer::layout() {
  if (m_close.GetSafeHwnd() == nullptr || m_pList == nullptr)
    return;
  CRect client;
  GetClientRect(&client);
  // In a client area of 250 by 200 Disconnect spans 158 to 233 and Close 17 to 92, both from 172
  // down to 195; the list ends at 167, 5 above them.
  m_disconnect.MoveWindow(client.right - 92, client.bottom - 28, 75, 23);
  m_close.MoveWindow(client.left + 17, client.bottom - 28, 75, 23);
  m_pList->MoveWindow(client.left + 5, client.top + 20, client.Width() - 10,
                      client.bottom - 28 - 5 - (client.top + 20));
}

void CfrmICSViewer::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (m_bLaidOut)
    layout();
}

void CfrmICSViewer::OnGetMinMaxInfo(MINMAXINFO *info) {
  // These sizes are of the whole window, frame included. The buttons need a client width of 184,
  // twice 75 + 17, to stay apart.
  info->ptMinTrackSize = POINT{200, 130};
  info->ptMaxTrackSize = POINT{300, 390};
  CDialog::OnGetMinMaxInfo(info);
}

BOOL CfrmICSViewer::OnEraseBkgnd(CDC *dc) {
  // Leaves the list's area out of the erasing, so that it does not flicker when the dialog's
  // background is redrawn.
  if (m_pList != nullptr && m_pList->GetSafeHwnd() != nullptr) {
    CRect r;
    m_pList->GetWindowRect(&r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&r), 2);
    ::ExcludeClipRect(dc->GetSafeHdc(), r.left, r.top, r.right, r.bottom);
  }
  return CDialog::OnEraseBkgnd(dc);
}

void CfrmICSViewer::OnOK() {} // Enter never closes the window

// A modeless dialog must be destroyed; CDialog::OnCancel would call EndDialog, which only hides
// it.
void CfrmICSViewer::OnCancel() { DestroyWindow(); }

void CfrmICSViewer::OnDestroy() {
  if (m_pList != nullptr && m_pList->GetSafeHwnd() != nullptr)
    m_pList->DestroyWindow();
  delete m_pList;
  m_pList = nullptr;
  if (m_pEngine != nullptr)
    m_pEngine->closeICSViewer();
  CDialog::OnDestroy();
}

void CfrmICSViewer::PostNcDestroy() { delete this; }
