// Dragging users from the user tree or the member list into a group.
#include "CfrmMain.h"

#include "CAppEngine.h"
#include "HUX_CListCtrl.h"
#include "HUX_CMultiCtrl.h"
#include "frmMain_Text.h"

#include <new>

namespace {
// Item data of rows that stand for no user; such rows can neither start a drag nor be carried
// along in one.
constexpr UINT kNoUser = UINT(-2);
// Only the picture and the text of a row count as a hit, so pressing on the empty space beside
// them starts no drag.
constexpr int kTreeRowParts = NEB_MCHT_IMAGE | NEB_MCHT_TEXT;
constexpr UINT kListRowParts = NEB_LCHT_IMAGE | NEB_LCHT_TEXT;

// The results of hitTestLists, which returns them as int.
enum ETarget { TARGET_NONE, TARGET_TREE, TARGET_MEMBERS, TARGET_GROUPS };

bool inWindow(CWnd *window, POINT screen) {
  if (window == nullptr || window->GetSafeHwnd() == nullptr)
    return false;
  RECT rect;
  window->GetWindowRect(&rect);
  // Both the point and the rectangle are in screen coordinates. PtInRect leaves out the right and
  // bottom edges: with a right edge of 100, x = 99 is inside and x = 100 is not.
  return ::PtInRect(&rect, screen) != FALSE;
}
} // namespace

// Collects the users to drag, then loads the drag picture and takes the mouse capture. onDragMove
// and endUserDrag carry on from the state set here.
void CfrmMain::beginUserDrag(HWND list, POINT screen) {
  m_bDraggingUsers = false;
  m_cDraggedUsers.RemoveAll();
  if (m_pcEngine != nullptr && m_pcUserTree != nullptr && list == m_pcUserTree->GetSafeHwnd()) {
    POINT client = screen;
    m_pcUserTree->ScreenToClient(&client);
    const int row = m_pcUserTree->hitTest(client, kTreeRowParts);
    // The row under the pointer only decides whether a drag starts; what is dragged is the whole
    // selection. Row 0 means no row in the tree, while the member list uses negative values.
    if (row != 0 && m_pcUserTree->getItemData(row) != kNoUser) {
      CUIntArray rows;
      m_pcUserTree->getSelectedItems(rows);
      for (INT_PTR i = 0; i < rows.GetSize(); ++i) {
        const UINT id = m_pcUserTree->getItemData(int(rows[i]));
        if (id != kNoUser && !m_pcEngine->isUserSecure(int(id)))
          m_cDraggedUsers.AddTail(id);
      }
    }
  } else if (m_pcEngine != nullptr && m_pcMemberList != nullptr && list == m_pcMemberList->GetSafeHwnd()) {
    POINT client = screen;
    m_pcMemberList->ScreenToClient(&client);
    if (m_pcMemberList->hitTest(client, kListRowParts) >= 0) {
      CUIntArray rows;
      m_pcMemberList->getSelectedItems(rows);
      for (INT_PTR i = 0; i < rows.GetSize(); ++i) {
        const UINT id = UINT(m_pcMemberList->getItemData(int(rows[i])));
        if (id != kNoUser && !m_pcEngine->isUserSecure(int(id)))
          m_cDraggedUsers.AddTail(id);
      }
    }
  }
  // Nothing can be dragged: the flag stays false and no capture is taken, so OnCaptureChanged has
  // nothing to end.
  if (m_cDraggedUsers.IsEmpty()) {
    ::SetCursor(m_hCurArrow);
    delete m_pcDragImage;
    m_pcDragImage = nullptr;
    return;
  }
  m_bDraggingUsers = true;
  delete m_pcDragImage;
  m_pcDragImage = nullptr;
  HBITMAP bitmap = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDB_DRAG_USERS));
  BITMAP size{};
  // The picture is optional. If it cannot be loaded the drag goes on with the cursor alone.
  if (bitmap != nullptr && ::GetObjectA(bitmap, sizeof size, &size) != 0) {
    m_pcDragImage = new (std::nothrow) CImageList;
    if (m_pcDragImage != nullptr && m_pcDragImage->Create(size.bmWidth, size.bmHeight, ILC_MASK | ILC_COLOR24, 1, 0)) {
      // White is the picture's transparent colour.
      ImageList_AddMasked(*m_pcDragImage, bitmap, RGB(255, 255, 255));
      ImageList_BeginDrag(*m_pcDragImage, 0, 0, 0);
    }
  }
  // The image list keeps its own copy of the picture, so the bitmap can be deleted at once.
  if (bitmap != nullptr)
    ::DeleteObject(bitmap);
  ::SetCapture(m_hWnd);
}

// Which list the point is over and the group a drop there would reach.
int CfrmMain::hitTestLists(POINT screen, CString &group, bool &hasGroup) const {
  hasGroup = false;
  group.Empty();
  if (inWindow(m_pcUserTree, screen))
    return TARGET_TREE;
  if (inWindow(m_pcMemberList, screen)) {
    // A drop anywhere on the member list means the current group, whichever row is under the
    // pointer.
    const int current = currentGroup();
    if (current != -1) {
      hasGroup = true;
      group = m_pcGroupList->getItemText(current);
    }
    return TARGET_MEMBERS;
  }
  if (inWindow(m_pcGroupList, screen)) {
    POINT client = screen;
    m_pcGroupList->ScreenToClient(&client);
    const int row = m_pcGroupList->hitTest(client, kListRowParts);
    if (row >= 0) {
      hasGroup = true;
      group = m_pcGroupList->getItemText(row);
    }
    return TARGET_GROUPS;
  }
  return TARGET_NONE;
}

void CfrmMain::onDragMove(POINT screen) {
  // The drag picture is taken off the screen before highlights change, because drawing beneath it
  // would leave traces. It comes back below only over an allowed target.
  ImageList_DragLeave(m_hWnd);
  CString group;
  bool hasGroup = false;
  const int target = hitTestLists(screen, group, hasGroup);
  bool allowed = false;
  if (target == TARGET_TREE || (target == TARGET_MEMBERS && hasGroup)) {
    m_pcGroupList->clearHighlight();
    m_pcMemberList->clearHighlight();
    allowed = true;
  } else if (target == TARGET_GROUPS && hasGroup) {
    m_pcGroupList->setHighlightedItem(findGroupRow(group), TRUE);
    allowed = true;
  } else {
    m_pcGroupList->clearHighlight();
  }
  ::SetCursor(allowed ? m_hCurDropAllowed : m_hCurDropRefused);
  if (m_pcDragImage != nullptr && allowed) {
    RECT window;
    GetWindowRect(&window);
    // The position counts from the window's corner, not its client area: a pointer at x = 250 over
    // a window starting at 100 gives 150.
    ImageList_DragEnter(m_hWnd, screen.x - window.left, screen.y - window.top);
  }
}

void CfrmMain::addDraggedUsers(const CString &group) {
  // Empties the list as it goes. An untrusted user is skipped, but a refusal by addMember ends the
  // loop, and endUserDrag discards the users left over.
  while (!m_cDraggedUsers.IsEmpty()) {
    const UINT id = m_cDraggedUsers.RemoveHead();
    CUserInfo user;
    user.m_nUserId = int(id);
    user.m_strName = m_pcEngine->getUserDisplayName(int(id));
    int flags = 0;
    m_pcEngine->getUserIcons(int(id), user.m_nDeviceImage, user.m_nStatusOverlayImage, user.m_nThirdImage,
                             user.m_nFourthImage, flags);
    user.m_nFlags = flags;
    if (!m_pcEngine->isUserTrusted(int(id)))
      continue;
    if (!addMember(user))
      break;
    m_pcEngine->addMember(group, id);
  }
}

// A drop (or a drag that ends otherwise) always leaves no highlight, no drag image and no capture.
void CfrmMain::endUserDrag(bool drop, POINT screen) {
  if (drop && m_pcEngine != nullptr) {
    CString group;
    bool hasGroup = false;
    const int target = hitTestLists(screen, group, hasGroup);
    if ((target == TARGET_GROUPS || target == TARGET_MEMBERS) && hasGroup) {
      addDraggedUsers(group);
      m_pcUserTree->clearSelection();
      if (target == TARGET_GROUPS) {
        m_pcGroupList->SetFocus();
        // Selected and focused, not made current: the member list keeps the group it shows.
        m_bSyncingSelection = true;
        m_pcGroupList->setItemState(findGroupRow(group), NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED,
                                    NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED);
        m_bSyncingSelection = false;
      } else {
        m_pcMemberList->SetFocus();
        setCurrentGroup(findGroupRow(group));
      }
    }
  }
  // Must come before ReleaseCapture below: that call sends the window a capture change at once,
  // and OnCaptureChanged would start this method again.
  m_bDraggingUsers = false;
  if (m_pcUserTree != nullptr)
    m_pcUserTree->clearDropHighlight();
  if (m_pcGroupList != nullptr)
    m_pcGroupList->clearHighlight();
  if (m_pcMemberList != nullptr)
    m_pcMemberList->clearHighlight();
  ImageList_DragLeave(m_hWnd);
  ImageList_EndDrag();
  delete m_pcDragImage;
  m_pcDragImage = nullptr;
  m_cDraggedUsers.RemoveAll();
  ::SetCursor(m_hCurArrow);
  for (CWnd *list : {static_cast<CWnd *>(m_pcUserTree), static_cast<CWnd *>(m_pcGroupList),
                     static_cast<CWnd *>(m_pcMemberList)})
    if (list != nullptr && list->GetSafeHwnd() != nullptr)
      ::RedrawWindow(list->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // When another window has taken the capture, it is left alone.
  if (::GetCapture() == m_hWnd)
    ::ReleaseCapture();
}

// The capture taken away mid-drag ends the drag as a release outside the lists.
void CfrmMain::OnCaptureChanged(CWnd *window) {
  // The point is a filler: with drop false it is not read.
  if (m_bDraggingUsers && (window == nullptr || window->GetSafeHwnd() != m_hWnd))
    endUserDrag(false, POINT{0, 0});
}
