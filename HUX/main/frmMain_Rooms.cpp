// Rooms and the user filter: which user rows show, the Rooms submenu and the room selector,
// and the room and filter commands.
#include "CfrmMain.h"

#include "CAppEngine.h"
#include "CAppPreferences.h"
#include "HUX_CMultiCtrl.h"
#include "frmMain_Text.h"

#include <memory>

namespace {
// Filter commands 3266 to 3271 and the filter values they stand for.
constexpr int kFilterValues[] = {0, 2, 3, 4, 6, 5};

// A room name as a menu entry shows it: '&' is no mnemonic there.
CString menuText(const CString &room) {
  CString text = room;
  text.Replace(TEXT("&"), TEXT("&&"));
  return text;
}
} // namespace

void CfrmMain::applyRoomFilter(const CString &room) {
  if (m_pcUserTree == nullptr || m_pcEngine == nullptr)
    return;
  m_pcUserTree->lockUpdate(TRUE);
  for (int row = m_pcUserTree->getNextItem(4, 0); row != 0; row = m_pcUserTree->getNextItem(0, row)) {
    const int id = int(m_pcUserTree->getItemData(row));
    const bool shown = m_pcEngine->checkUserAgainstFilter(id) && m_pcEngine->isUserInNetwork(id, room);
    NEB_MCItemInfo item;
    item.mask = NEB_MCIF_STATE;
    item.stateMask = NEB_MCIS_HIDDEN;
    item.state = shown ? 0 : NEB_MCIS_HIDDEN;
    m_pcUserTree->setItem(row, item);
    if (shown)
      stopDiscoveryTimer();
  }
  m_pcUserTree->lockUpdate(FALSE);
}

void CfrmMain::refreshRoomFilter() {
  if (m_pcEngine != nullptr)
    applyRoomFilter(m_pcEngine->getCurrentNetwork());
}

// The engine rebuilds after it switched rooms; the room in force is its current one.
void CfrmMain::refreshRoomsMenu() {
  if (m_pcEngine != nullptr)
    rebuildRoomsMenu(m_pcEngine->getCurrentNetwork());
}

void CfrmMain::rebuildRoomsMenu() { refreshRoomsMenu(); }

void CfrmMain::rebuildRoomsMenu(const CString &current) {
  HMENU rooms = m_ahManageMenus[1];
  if (rooms != nullptr)
    for (UINT id = ID_FIRST_ROOM; id <= ID_LAST_ROOM; ++id)
      ::DeleteMenu(rooms, id, MF_BYCOMMAND);
  m_astrRooms.RemoveAll();
  if (m_pcEngine == nullptr)
    return;
  CList<CString, LPCTSTR> list;
  if (!m_pcEngine->getNetworkList(list, true))
    return;
  CStringList names;
  for (POSITION at = list.GetHeadPosition(); at != nullptr;) {
    const CString room = list.GetNext(at);
    names.AddTail(room);
    // The menu has commands for eleven rooms; the selector lists every room.
    if (m_astrRooms.GetSize() > ID_LAST_ROOM - ID_FIRST_ROOM)
      continue;
    const UINT id = UINT(ID_FIRST_ROOM + m_astrRooms.GetSize());
    m_astrRooms.Add(room);
    if (rooms != nullptr)
      ::AppendMenu(rooms, MF_STRING, id, menuText(room));
  }
  if (m_cRoomSelector.GetSafeHwnd() == nullptr)
    return;
  m_cRoomSelector.SendMessage(WM_SETREDRAW, FALSE, 0);
  m_cRoomSelector.removeAllRooms();
  m_cRoomSelector.setRooms(names);
  m_cRoomSelector.addCommand(mainText(IDS_MAIN_CREATE_ROOM));
  m_cRoomSelector.addCommand(mainText(IDS_MAIN_ORGANIZE_ROOMS));
  m_cRoomSelector.selectRoom(current);
  m_cRoomSelector.SendMessage(WM_SETREDRAW, TRUE, 0);
  m_cRoomSelector.Invalidate();
}

// The selector posts the room as a heap string; it is deleted whatever becomes of it.
void CfrmMain::onNetworkChange(CString *room) {
  std::unique_ptr<CString> owned(room);
  if (owned == nullptr || m_pcEngine == nullptr)
    return;
  const CString publicRoom = mainText(IDS_MAIN_PUBLIC_ROOM);
  if (owned->IsEmpty() && m_pcEngine->getCurrentNetwork().CompareNoCase(publicRoom) == 0) {
    rebuildRoomsMenu(publicRoom);
    applyRoomFilter(publicRoom);
    updateStatusBar(publicRoom);
    return;
  }
  // The window follows when the engine reports the change.
  m_pcEngine->setCurrentNetwork(*owned);
}

void CfrmMain::onNetworkCommand(CString *command) {
  std::unique_ptr<CString> owned(command);
  if (owned == nullptr)
    return;
  if (owned->CompareNoCase(mainText(IDS_MAIN_CREATE_ROOM)) == 0)
    SendMessage(WM_COMMAND, ID_CREATE_ROOM, 0);
  else if (owned->CompareNoCase(mainText(IDS_MAIN_ORGANIZE_ROOMS)) == 0)
    SendMessage(WM_COMMAND, ID_ORGANIZE_ROOMS, 0);
}

// The room is taken from the list kept at the rebuild, not from the entry's shown text.
void CfrmMain::OnRoomCommand(UINT id) {
  const INT_PTR place = INT_PTR(id) - ID_FIRST_ROOM;
  if (m_pcEngine == nullptr || place < 0 || place >= m_astrRooms.GetSize() || m_astrRooms[place].IsEmpty())
    return;
  const CString room = m_astrRooms[place];
  m_pcEngine->setCurrentNetwork(room);
  if (m_cRoomSelector.GetSafeHwnd() != nullptr)
    m_cRoomSelector.selectRoom(room);
}

void CfrmMain::OnUpdateRoomCommand(CCmdUI *ui) {
  const INT_PTR place = INT_PTR(ui->m_nID) - ID_FIRST_ROOM;
  ui->Enable(TRUE);
  const bool current = m_pcEngine != nullptr && place >= 0 && place < m_astrRooms.GetSize() &&
                       m_astrRooms[place].CompareNoCase(m_pcEngine->getCurrentNetwork()) == 0;
  ui->SetCheck(current ? 1 : 0);
}

void CfrmMain::OnFilterCommand(UINT id) {
  if (m_pcEngine != nullptr)
    m_pcEngine->applyFilter(id);
}

void CfrmMain::OnUpdateFilterCommand(CCmdUI *ui) {
  const int place = int(ui->m_nID) - ID_FIRST_FILTER;
  if (m_pcEngine == nullptr || place < 0 || place > ID_LAST_FILTER - ID_FIRST_FILTER)
    return;
  CGSI *services = m_pcEngine->getGSI();
  const bool sharing = services != nullptr && services->isICSAvailable();
  ui->Enable(ui->m_nID != ID_LAST_FILTER || sharing ? TRUE : FALSE);
  const int stored = CAppPreferences::getInstance()->getFilterPref();
  ui->SetCheck(kFilterValues[place] == stored ? 1 : 0);
}

// A visible user ends the search for peers: the troubleshooting question is not needed.
void CfrmMain::stopDiscoveryTimer() {
  if (m_pcDiscoveryDialog != nullptr && m_pcDiscoveryDialog->GetSafeHwnd() != nullptr)
    m_pcDiscoveryDialog->EndDialog(IDCANCEL);
  if (m_nDiscoveryTimer != 0) {
    KillTimer(m_nDiscoveryTimer);
    m_nDiscoveryTimer = 0;
  }
}

void CfrmMain::OnDiscoveryActive(WPARAM active) {
  if (m_nDiscoveryTimer != 0) {
    KillTimer(m_nDiscoveryTimer);
    m_nDiscoveryTimer = 0;
  }
  if (active == 1)
    m_nDiscoveryTimer = SetTimer(1818, 150000, nullptr);
  else if (m_pcDiscoveryDialog != nullptr && m_pcDiscoveryDialog->GetSafeHwnd() != nullptr)
    m_pcDiscoveryDialog->EndDialog(IDCANCEL);
}
