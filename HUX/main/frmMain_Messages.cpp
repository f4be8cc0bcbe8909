// The registered messages of the main window: the engine's user, resource and filter events,
// the lists' drops, the room selector's choices, the support file's result and the power event.
#include "CfrmMain.h"

#include "CAppEngine.h"
#include "CUserAction.h"
#include "HUX_CListCtrl.h"
#include "HUX_CMultiCtrl.h"
#include "LUM_MMS_IResourceMgr.h"
#include "frmMain_Text.h"

#include <objbase.h>

#include <memory>
#include <vector>

namespace {
// Marks a row that stands for no user. Group rows carry it as their data. In the tree a resource
// row has it as data and its resource handle as extra data, while a flag row has it as extra data
// too.
constexpr UINT kNoUser = UINT(-2);
// Counted after the files that can't be printed have been dropped: five pass, a sixth cancels the
// drop.
constexpr int kMaxPrintedFiles = 5;
// The stream must be smaller than this: 1023 bytes are accepted, 1024 are not.
constexpr ULONGLONG kMaxContactBytes = 1024;
// These two are the wParam values of WM_POWERBROADCAST for waking after a critical suspend and
// after an ordinary one.
constexpr UINT kPowerResumeCritical = 6;
constexpr UINT kPowerResumeSuspend = 7;
// Files put into a peer's shared folder go to its root.
const CString kSharedFolderRoot(TEXT("\\"));
} // namespace

// Messages that the message map leaves unhandled arrive here. Power and cursor messages are dealt
// with first, then the registered ones, and the rest goes on to the dialog.
LRESULT CfrmMain::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_POWERBROADCAST) {
    if ((wParam == kPowerResumeCritical || wParam == kPowerResumeSuspend) && m_pcEngine != nullptr &&
        m_pcEngine->getGSI() != nullptr)
      m_pcEngine->getGSI()->processCardEvent(NEB_VREN_ECardEvent_POWER_RESUMED);
    // Each power event ends here, including those that need no action, so the base class sees none
    // of them.
    return 0;
  }
  // while a folder's opener decides, the wait cursor over the window and its lists
  if (message == WM_SETCURSOR && openersDeciding()) {
    ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    // A child window's cursor message is offered to its parent first. TRUE ends the matter there,
    // so the lists can't put their own cursor back.
    return TRUE;
  }
  // Registering a message yields 0 on failure, so message 0 is kept out; otherwise a WM_NULL would
  // match a member that is 0.
  if (message != 0 && dispatchRegistered(message, wParam, lParam))
    return 0;
  return CDialog::DefWindowProc(message, wParam, lParam);
}

// The ids are known only at run time, hence a chain of comparisons and not a switch. Which
// parameter carries the pointer depends on the message: the two network messages use lParam, the
// drops and the user update use wParam.
bool CfrmMain::dispatchRegistered(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == m_nWmShutdownAbort)
    onShutdownAbort();
  else if (message == m_nWmHuxLstDropFiles)
    onListDropFiles(reinterpret_cast<const _LC_DROPFILES *>(wParam));
  else if (message == m_nWmHuxMultiCtrlDropFiles)
    onTreeDropFiles(reinterpret_cast<const _MC_DROPFILES *>(wParam));
  else if (message == m_nWmHuxDropVCard)
    onDropVCard(reinterpret_cast<void *>(wParam));
  else if (message == m_nWmFilterUpdate)
    onFilterUpdate();
  else if (message == m_nWmUserUpdate)
    onUserUpdate(reinterpret_cast<const LUM_MMS_TUserInfo *>(wParam));
  else if (message == m_nWmNetworkChange)
    onNetworkChange(reinterpret_cast<CString *>(lParam));
  else if (message == m_nWmNetworkCommand)
    onNetworkCommand(reinterpret_cast<CString *>(lParam));
  else if (message == m_nWmMaxNetworkLength) {
    // DefWindowProc answers 0 for each registered message, so the length goes back through the int
    // that wParam points to. It is 24 when there is no engine.
    if (wParam != 0)
      *reinterpret_cast<int *>(wParam) = m_pcEngine != nullptr ? m_pcEngine->getMaxNetworkNameLength() : 24;
  } else if (message == m_nWmDiagInfoSuccess)
    onDiagInfo(wParam);
  else if (message == m_nWmResourceUpdate)
    onResourceUpdate(UINT(wParam));
  else if (message == openerEndedMessage())
    onOpenerEnded(UINT(lParam));
  else
    return false;
  return true;
}

void CfrmMain::onShutdownAbort() {
  showAndActivate();
  // The message box runs its own message loop, so the same message can arrive again while the box
  // is open. The window then comes to the front once more, but no second box is opened.
  if (m_bLogoffBoxShown)
    return;
  m_bLogoffBoxShown = true;
  MessageBox(mainText(IDS_MAIN_EXIT_BEFORE_LOGOFF), mainCaption(), MB_OK);
  m_bLogoffBoxShown = false;
}

// Files go only to users who can take them now.
bool CfrmMain::userAvailable(int userId) const {
  // Starts as offline, so a user whose status the engine doesn't fill in counts as unavailable.
  // The engine pointer isn't tested here; callers have to do that.
  LUM_MMS_EUserStatus status = LUM_MMS_EUserStatus_OFFLINE;
  m_pcEngine->getUserStatus(userId, status);
  return status != LUM_MMS_EUserStatus_DND && status != LUM_MMS_EUserStatus_OFFLINE &&
         status != LUM_MMS_EUserStatus_AWAY;
}

void CfrmMain::onListDropFiles(const _LC_DROPFILES *drop) {
  if (m_pcEngine == nullptr || drop == nullptr || drop->list == nullptr || drop->targetItems.GetSize() == 0)
    return;
  auto action = std::make_unique<CUserAction>();
  action->m_nType = 7;
  action->m_files.Copy(drop->paths);
  HUX_CListCtrl *list = drop->list;
  // The first target decides how the drop is read. If it is a group, that group's available
  // members receive the files and further targets aren't looked at; otherwise each target row is a
  // user of its own.
  const int first = int(drop->targetItems[0]);
  if (UINT(list->getItemData(first)) == kNoUser) {
    CUserInfoList members;
    m_pcEngine->getGroupMembers(list->getItemText(first), members, 1);
    for (POSITION at = members.GetHeadPosition(); at != nullptr;) {
      const CUserInfo &member = members.GetNext(at);
      if (userAvailable(member.m_nUserId))
        action->m_users.AddTail(member);
    }
  } else {
    for (INT_PTR i = 0; i < drop->targetItems.GetSize(); ++i) {
      const int row = int(drop->targetItems[i]);
      const int id = int(list->getItemData(row));
      if (!userAvailable(id))
        continue;
      CUserInfo user;
      user.m_nUserId = id;
      user.m_strName = list->getItemText(row);
      action->m_users.AddTail(user);
    }
  }
  // If nobody is available, the unique_ptr deletes the action here and nothing is sent. After
  // release this code no longer owns it.
  if (!action->m_users.IsEmpty())
    m_pcEngine->performUserAction(action.release());
}

// Builds one action across the targets: type 7 sends the files to users, 8 puts them into a shared
// folder and 9 prints them.
void CfrmMain::onTreeDropFiles(const _MC_DROPFILES *drop) {
  if (m_pcEngine == nullptr || drop == nullptr || m_pcUserTree == nullptr)
    return;
  auto action = std::make_unique<CUserAction>();
  action->m_files.Copy(drop->files);
  for (INT_PTR i = 0; i < drop->targets.GetSize(); ++i) {
    const int row = int(drop->targets[i]);
    CUserInfo target;
    if (!userFromTreeRow(row, target))
      continue;
    if (UINT(target.m_nUserId) != kNoUser) {
      action->m_nType = 7;
      action->m_strText.Empty();
      if (userAvailable(target.m_nUserId))
        action->m_users.AddTail(target);
      continue;
    }
    const EFlagRow kind = flagKindOf(row);
    CUserInfo owner;
    // In getNextItem of the tree, 3 asks for the parent, 2 for the first child and 0 for the next
    // sibling; 0 as the answer means there is none. A flag row stands under its user, so the
    // parent is who receives the files.
    const int parent = m_pcUserTree->getNextItem(3, row);
    if (parent == 0 || !userFromTreeRow(parent, owner) || !userAvailable(owner.m_nUserId))
      continue;
    if (kind == FLAG_ROW_FOLDER) {
      action->m_users.AddTail(owner);
      action->m_nType = 8;
      action->m_strText = kSharedFolderRoot;
    } else if (kind == FLAG_ROW_PRINTER) {
      action->m_users.AddTail(owner);
      action->m_nType = 9;
      action->m_strText.Empty();
      CStringArray printable;
      for (INT_PTR f = 0; f < drop->files.GetSize(); ++f)
        if (isPrintableFile(m_pcEngine, this, drop->files[f]))
          printable.Add(drop->files[f]);
      action->m_files.Copy(printable);
      // Of seven files with two unprintable, five are left and go through. With six printable ones
      // the box appears and the return drops the whole action, including targets already added.
      if (printable.GetSize() > kMaxPrintedFiles) {
        CString limit;
        limit.Format(TEXT("%d"), kMaxPrintedFiles);
        MessageBox(mainFormat(IDS_MAIN_PRINT_LIMIT, limit), mainText(IDS_MAIN_PRINTER_SHARING), MB_OK);
        return;
      }
    }
  }
  // The file list can be empty here even though files were dropped, namely when none of them was
  // printable.
  if (!action->m_users.IsEmpty() && action->m_files.GetSize() > 0)
    m_pcEngine->performUserAction(action.release());
}

// The record is always the window's to release and delete: the engine keeps the target ids in
// a table of its own and gives the calendar service only their number there.
void CfrmMain::onDropVCard(void *record) {
  if (record == nullptr)
    return;
  // Each record begins with its kind, which has to be read before the type is known: 1 comes from
  // the tree, 2 from the group list and 3 from the member list. The matching unique_ptr then
  // deletes it as its own type.
  const int kind = *static_cast<const int *>(record);
  std::unique_ptr<_MC_DROPVCARD> treeDrop;
  std::unique_ptr<_LC_DROPVCARD> listDrop;
  STGMEDIUM *medium;
  CUIntArray *ids;
  if (kind == 1) {
    treeDrop.reset(static_cast<_MC_DROPVCARD *>(record));
    medium = &treeDrop->medium;
    ids = &treeDrop->targets;
  } else {
    listDrop.reset(static_cast<_LC_DROPVCARD *>(record));
    medium = &listDrop->medium;
    ids = &listDrop->targetItems;
  }
  // The targets that came with the record are thrown away; the ids are gathered afresh from what
  // is selected now.
  ids->RemoveAll();
  if (kind == 1 && m_pcUserTree != nullptr) {
    // This first fills the array with row numbers, and the loop then replaces each by the data of
    // its row.
    m_pcUserTree->getSelectedItems(*ids);
    for (INT_PTR i = 0; i < ids->GetSize(); ++i)
      (*ids)[i] = m_pcUserTree->getItemData(int((*ids)[i]));
  } else if (kind == 2 && m_pcGroupList != nullptr && m_pcGroupList->getSelectedCount() == 1 &&
             m_pcEngine != nullptr) {
    // The selected group's own members: the member list may show another group.
    CUIntArray selected;
    m_pcGroupList->getSelectedItems(selected);
    CUserInfoList members;
    m_pcEngine->getGroupMembers(m_pcGroupList->getItemText(int(selected[0])), members, 1);
    for (POSITION at = members.GetHeadPosition(); at != nullptr;)
      ids->Add(UINT(members.GetNext(at).m_nUserId));
  } else if (kind == 3 && m_pcMemberList != nullptr) {
    CUIntArray selected;
    m_pcMemberList->getSelectedItems(selected);
    for (INT_PTR i = 0; i < selected.GetSize(); ++i)
      ids->Add(UINT(m_pcMemberList->getItemData(int(selected[i]))));
  }
  if (ids->GetSize() > 0 && medium->tymed == TYMED_ISTREAM && medium->pstm != nullptr && m_pcEngine != nullptr) {
    IStream *stream = medium->pstm;
    STATSTG stat{};
    LARGE_INTEGER start{};
    // The 1 asks Stat to leave out the stream's name, which would otherwise have to be freed. The
    // seek is needed because the stream may have been left at any position, even its end.
    if (SUCCEEDED(stream->Stat(&stat, 1)) && SUCCEEDED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) &&
        stat.cbSize.QuadPart < kMaxContactBytes) {
      // The buffer has the size of the limit, so a stream that passed the size test fits; only the
      // bytes actually read are handed on.
      std::vector<unsigned char> bytes(kMaxContactBytes);
      ULONG read = 0;
      if (SUCCEEDED(stream->Read(bytes.data(), ULONG(bytes.size()), &read)) && read > 0)
        m_pcEngine->transferVCardFromContact(bytes.data(), unsigned(read), *ids);
    }
  }
  // Reached whether or not anything was sent. It must run before the function ends, because the
  // medium is part of the record that the unique_ptr deletes then.
  ReleaseStgMedium(medium);
}

void CfrmMain::onFilterUpdate() {
  refreshRoomFilter();
  updateStatusBar(m_pcEngine != nullptr ? m_pcEngine->getCurrentNetwork() : CString());
  // The layout follows the filter and status texts, and the redraw after it paints at once instead
  // of waiting for the next paint message.
  recalcLayout();
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CfrmMain::onUserUpdate(const LUM_MMS_TUserInfo *info) {
  if (info == nullptr)
    return;
  if (info->eStatus == LUM_MMS_EUserStatus_OFFLINE)
    removeUser(*info);
  else
    updateUser(*info);
  // The profile is told about the change in either case; the replication button is refreshed only
  // when the profile reports that it was affected.
  if (m_cProfile.updateUser(*info))
    updateReplicationButton();
}

// Only the value 1 counts as success; any other shows the failure text.
void CfrmMain::onDiagInfo(WPARAM success) {
  const bool done = success == 1;
  MessageBox(mainText(done ? IDS_MAIN_SUPPORT_FILE_DONE : IDS_MAIN_SUPPORT_FILE_FAILED), mainText(IDS_MAIN_SUPPORT_FILE),
             done ? MB_ICONINFORMATION : MB_ICONERROR);
}

// A peer's resource rows follow its list: rows of resources it no longer shares go, the others
// keep their place and are brought up to date, new ones come in the list's order.
void CfrmMain::onResourceUpdate(UINT peer) {
  if (m_pcEngine == nullptr || m_pcUserTree == nullptr)
    return;
  CGSI *services = m_pcEngine->getGSI();
  const int user = findUserRow(int(peer));
  LUM_MMS_TUserInfo info{};
  UINT id = peer;
  // A peer without a row in the tree, or one the service doesn't know, is left alone.
  if (user == 0 || services == nullptr || !services->getRemoteUserInfo(id, info))
    return;
  const bool shown = m_pcEngine->checkUserAgainstCurrentFilter(info) && m_pcEngine->isMemberInCurrentNetwork(info);
  if (shown)
    stopDiscoveryTimer();
  NEB_MCItemInfo state;
  state.mask = NEB_MCIF_STATE;
  state.stateMask = NEB_MCIS_HIDDEN;
  // A peer outside the filter or the network is hidden, not deleted, and its resource rows are
  // still updated below, so they are current when it is shown again. The state mask confines the
  // change to the hidden bit.
  state.state = shown ? 0 : NEB_MCIS_HIDDEN;
  m_pcUserTree->setItem(user, state);

  std::vector<LUM_MMS_TSharedResource> resources;
  resources.reserve(8);
  // Copies the entries and then frees the list, which the caller therefore must not touch again. A
  // null list adds nothing.
  auto collect = [&resources](int count, LUM_MMS_TSharedResource *list) {
    for (int i = 0; list != nullptr && i < count; ++i)
      resources.push_back(list[i]);
    if (list != nullptr)
      CoTaskMemFree(list);
  };
  LUM_MMS_TSharedResource *list = nullptr;
  int count = services->getPeerResourceList(peer, LUM_MMS_EResourceType_WEB_PAGE, &list);
  collect(count, list);
  if (LUM_MMS_IResourceMgr *manager = services->getResourceManager())
    for (LUM_MMS_ENetworkShareType type : {LUM_MMS_ENetworkShareType_FOLDER, LUM_MMS_ENetworkShareType_PRINTER}) {
      // Both are reset before each call: the previous list has been freed by collect, and a stale
      // pointer left by a failing call would be freed again.
      list = nullptr;
      count = 0;
      if (FAILED(manager->getPeerNetShareList(peer, type, &count, &list)))
        count = 0;
      collect(count, list);
    }

  auto shared = [&resources](UINT handle) {
    for (const LUM_MMS_TSharedResource &resource : resources)
      if (resource.hResource == handle)
        return true;
    return false;
  };
  for (int child = m_pcUserTree->getNextItem(2, user); child != 0;) {
    // The next sibling is fetched before the row may be deleted, since a deleted row can't be
    // asked for it.
    const int next = m_pcUserTree->getNextItem(0, child);
    const UINT extra = m_pcUserTree->getItemExtraData(child);
    if (extra != kNoUser && !shared(extra))
      m_pcUserTree->deleteItem(child);
    child = next;
  }
  // After the leading flag rows, or first under the user when there are none.
  int after = 0;
  for (int child = m_pcUserTree->getNextItem(2, user);
       child != 0 && m_pcUserTree->getItemExtraData(child) == kNoUser; child = m_pcUserTree->getNextItem(0, child))
    after = child;
  for (const LUM_MMS_TSharedResource &resource : resources) {
    int row = 0;
    for (int child = m_pcUserTree->getNextItem(2, user); child != 0; child = m_pcUserTree->getNextItem(0, child))
      if (m_pcUserTree->getItemExtraData(child) == resource.hResource && m_pcUserTree->getItemData(child) == kNoUser) {
        row = child;
        break;
      }
    NEB_MCItemInfo item;
    fillResourceRow(resource, item);
    // Each resource goes directly behind the one before it. With rows flag, C, A and a list A, B,
    // C, A moves behind the flag, B is inserted behind A and C moves behind B.
    const int place = after != 0 ? after : NEB_MCI_FIRST;
    if (row != 0) {
      m_pcUserTree->moveItem(row, user, place);
      m_pcUserTree->setItem(row, item);
    } else {
      row = m_pcUserTree->insertItem(item, user, place);
    }
    // If an insert fails, the next resource takes its place behind the last row that succeeded.
    if (row != 0)
      after = row;
  }
}
