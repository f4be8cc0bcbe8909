// The Organize Rooms dialog.
#include "CfrmNetworksManager.h"

#include "CAppEngine.h"
#include "CAppPreferences.h"
#include "CUIScheme.h"
#include "NEB_CListCtrl.h"
#include "frmDialogs_Text.h"

namespace {
// Shows the engine's rooms in a list and lets the user create, rename or delete them, with the
// engine doing the work and the list following its result. The list control is built in code: the
// constructor allocates it, OnCreate gives it a window, OnInitDialog fills and places it, and
// OnDestroy frees it. The button handlers wait on engine calls, so they find rows again by room
// name afterwards, and deletion also checks that the list still exists.
constexpr UINT kTextId = 2070, kCreateId = 2160, kRenameId = 2161, kDeleteId = 2162, kListId = 2163;
} // namespace

BEGIN_MESSAGE_MAP(CfrmNetworksManager, CDialog)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_BN_CLICKED(kCreateId, &CfrmNetworksManager::OnCreateRoom)
ON_BN_CLICKED(kRenameId, &CfrmNetworksManager::OnRenameRoom)
ON_BN_CLICKED(kDeleteId, &CfrmNetworksManager::OnDeleteRooms)
ON_NOTIFY(NEB_LCN_SELCHANGED, kListId, &CfrmNetworksManager::OnListSelChanged)
END_MESSAGE_MAP()

INT_PTR CfrmNetworksManager::DoModal() { return CDialog::DoModal(); }

CfrmNetworksManager::CfrmNetworksManager(CWnd *parent, CAppEngine *engine, CUIScheme *scheme)
    : CDialog(IDD_ORGANIZE_ROOMS, parent), m_pEngine(engine), m_pScheme(scheme), m_pList(new NEB_CListCtrl) {}

// Frees the list if no window was ever destroyed; after OnDestroy the pointer is null and the
// delete does nothing.
CfrmNetworksManager::~CfrmNetworksManager() { delete m_pList; }

void CfrmNetworksManager::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDOK, m_close);
  DDX_Control(dx, kTextId, m_text);
  DDX_Control(dx, kRenameId, m_rename);
  DDX_Control(dx, kDeleteId, m_delete);
  DDX_Control(dx, kCreateId, m_create);
}

int CfrmNetworksManager::OnCreate(CREATESTRUCT *cs) {
  if (CDialog::OnCreate(cs) == -1)
    return -1;
  // The 1 by 1 size is a placeholder until OnInitDialog can measure the other controls. Returning
  // -1 on failure stops the dialog's creation.
  if (!m_pList->Create(WS_EX_CLIENTEDGE, WS_CHILD | WS_VISIBLE | WS_TABSTOP | NEB_LCS_MULTISELECT, CRect(0, 0, 1, 1),
                       this, kListId))
    return -1;
  m_pList->enableSelChangeNotify(TRUE);
  return 0;
}

BOOL CfrmNetworksManager::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_pScheme != nullptr) {
    HFONT normal = m_pScheme->getFont(CUIScheme::FontNormal);
    SendMessage(WM_SETFONT, WPARAM(normal), FALSE);
    for (CWnd *control : {static_cast<CWnd *>(&m_text), static_cast<CWnd *>(&m_create),
                          static_cast<CWnd *>(&m_rename), static_cast<CWnd *>(&m_delete),
                          static_cast<CWnd *>(&m_close)})
      control->SendMessage(WM_SETFONT, WPARAM(normal), FALSE);
    m_pList->SendMessage(WM_SETFONT, WPARAM(normal), TRUE);
  }
  fill();
  CRect client, text, close;
  GetClientRect(&client);
  m_text.GetWindowRect(&text);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&text), 2);
  m_close.GetWindowRect(&close);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&close), 2);
  // Fills the space right of the text and above the Close button, with margins of 5. With a client
  // width of 400 and text ending at 100, the list starts at 105 and is 290 wide, ending at 395.
  m_pList->MoveWindow(text.right + 5, client.top + 5, client.right - 5 - (text.right + 5),
                      close.top - 5 - (client.top + 5));
  m_pList->SetFocus();
  updateButtons();
  return FALSE;
}

// Rebuilds all rows but leaves the buttons alone, so callers run updateButtons afterwards. Without
// an engine the list ends up empty.
void CfrmNetworksManager::fill() {
  CStringList rooms;
  if (m_pEngine != nullptr)
    m_pEngine->getNetworkList(rooms, false);
  m_pList->lockUpdate(TRUE);
  m_pList->deleteAllItems();
  for (POSITION at = rooms.GetHeadPosition(); at != nullptr;)
    m_pList->insertItemText(-1, rooms.GetNext(at), 0);
  m_pList->lockUpdate(FALSE);
}

void CfrmNetworksManager::updateButtons() {
  const int selected = m_pList->getSelectedCount();
  CAppPreferences *preferences = CAppPreferences::getInstance();
  // Under forced membership a sole remaining room cannot be deleted, even when selected; missing
  // preferences count as not forced.
  const bool lastForcedRoom =
      preferences != nullptr && preferences->getForceRoomMembership() && m_pList->getItemCount() == 1;
  m_rename.EnableWindow(selected == 1);
  m_delete.EnableWindow(selected >= 1 && !lastForcedRoom);
}

void CfrmNetworksManager::OnListSelChanged(NMHDR *, LRESULT *result) {
  updateButtons();
  *result = 0;
}

void CfrmNetworksManager::OnCreateRoom() {
  if (m_pEngine == nullptr)
    return;
  CString name;
  if (m_pEngine->runCreateNetworkDialog(this, name, 0)) {
    fill();
    updateButtons();
  }
}

void CfrmNetworksManager::OnRenameRoom() {
  if (m_pEngine == nullptr || m_pList->getSelectedCount() != 1)
    return;
  const CString old = m_pList->getItemText(m_pList->getNextItem(-1, NEB_LCIS_SELECTED));
  CString renamed;
  if (!m_pEngine->runEditNetworkDialog(this, old, renamed))
    return;
  // Looked up again by the old name, since the row may have moved or gone while the dialog was
  // open.
  const int index = m_pList->findItemText(-1, old);
  if (index != -1)
    m_pList->setItemText(index, renamed);
}

bool CfrmNetworksManager::listAlive() const { return m_pList != nullptr && ::IsWindow(m_pList->GetSafeHwnd()); }

void CfrmNetworksManager::OnDeleteRooms() {
  if (m_pEngine == nullptr)
    return;
  // Names are copied before anything is deleted because row numbers shift: once row 1 goes, the
  // old row 2 is row 1.
  CUIntArray chosen;
  m_pList->getSelectedItems(chosen);
  CStringArray rooms;
  for (INT_PTR i = 0; i < chosen.GetSize(); ++i)
    rooms.Add(m_pList->getItemText(int(chosen[i])));
  for (INT_PTR i = 0; i < rooms.GetSize() && listAlive(); ++i) {
    // The engine call can outlast this window, so both windows are checked before the list is
    // touched. If the call fails, the row stays and the next room is tried.
    if (!m_pEngine->chooseNetwork(this, rooms[i]) || !::IsWindow(m_hWnd) || !listAlive())
      continue;
    const int index = m_pList->findItemText(-1, rooms[i]);
    if (index != -1)
      m_pList->deleteItem(index);
  }
  if (listAlive())
    updateButtons();
}

void CfrmNetworksManager::OnDestroy() {
  if (listAlive())
    m_pList->DestroyWindow();
  // Clearing the pointer makes listAlive return false for an OnDeleteRooms loop still running, and
  // keeps the destructor from deleting twice.
  delete m_pList;
  m_pList = nullptr;
  CDialog::OnDestroy();
}
