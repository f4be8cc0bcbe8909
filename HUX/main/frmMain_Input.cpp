// The main window's painting and input: a flicker-free background, the splitter between the
// group list and the member list, dragging the window by its client area, Tab and the close box.
#include "CfrmMain.h"

#include "CUIScheme.h"
#include "HUX_CListCtrl.h"
#include "HUX_CMultiCtrl.h"
#include "NEBCmdBar32.h"

namespace {
constexpr int kMinListWidth = 90;
// Width of the gap between the two lists. The layout code uses the same 10 pixels, and the two
// values must agree or the lists would jump at the next layout after a drag.
constexpr int kSplitter = 10;

// Takes a visible child's rectangle out of the paint region, so the background is not drawn over
// it and does not flicker. A hidden or uncreated child is skipped, and its area is painted as
// background.
void excludeChild(HDC dc, CWnd *parent, CWnd *child) {
  if (child == nullptr || child->GetSafeHwnd() == nullptr || !child->IsWindowVisible())
    return;
  RECT r;
  // The rectangle comes in screen coordinates, while the clip region is in the parent's client
  // coordinates. Both corners are converted in one call as two points.
  child->GetWindowRect(&r);
  ::MapWindowPoints(nullptr, parent->GetSafeHwnd(), reinterpret_cast<POINT *>(&r), 2);
  ::ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
}
} // namespace

void CfrmMain::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  // The tree and the two lists are pointers that may still be null; the cast keeps null as null
  // and excludeChild skips it.
  for (CWnd *child : {static_cast<CWnd *>(&m_cMenuBar), static_cast<CWnd *>(&m_cButtonBar),
                      static_cast<CWnd *>(&m_cToolBar), static_cast<CWnd *>(&m_cUserHeader),
                      static_cast<CWnd *>(&m_cGroupHeader), static_cast<CWnd *>(&m_cRoomSelector),
                      static_cast<CWnd *>(&m_cStatusBar), static_cast<CWnd *>(m_pcUserTree),
                      static_cast<CWnd *>(m_pcGroupList), static_cast<CWnd *>(m_pcMemberList)})
    excludeChild(dc, this, child);
  RECT client;
  GetClientRect(&client);
  HDC memory = ::CreateCompatibleDC(dc);
  HBITMAP bitmap = ::CreateCompatibleBitmap(dc, client.right, client.bottom);
  // The bitmap that was in the memory context is kept and selected back at the end, because a
  // bitmap cannot be deleted while it is selected.
  HGDIOBJ oldBitmap = ::SelectObject(memory, bitmap);
  drawCmdBarGradient(memory, &client);
  // The label's position is set by the layout only under these same two conditions.
  if (m_bRoomsShown && m_bShowUsers) {
    HGDIOBJ oldFont = nullptr;
    if (m_pcScheme != nullptr)
      oldFont = ::SelectObject(memory, m_pcScheme->getFont(CUIScheme::FontBold));
    ::SetTextColor(memory, ::GetSysColor(COLOR_BTNTEXT));
    ::SetBkMode(memory, TRANSPARENT);
    ::TextOut(memory, m_ptRoomLabel.x, m_ptRoomLabel.y, m_strRoomLabel, m_strRoomLabel.GetLength());
    // The bold font belongs to the scheme, so it is deselected and not deleted.
    if (oldFont != nullptr)
      ::SelectObject(memory, oldFont);
  }
  ::BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, oldBitmap);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::EndPaint(m_hWnd, &ps);
}

// The paint covers the whole client area.
BOOL CfrmMain::OnEraseBkgnd(CDC *) { return TRUE; }

// The close box hides the window; the program keeps running.
void CfrmMain::OnClose() { ShowWindow(SW_HIDE); }

void CfrmMain::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == VK_TAB)
    ::MessageBeep(0xFFFFFFFF);
  CDialog::OnKeyDown(key, repeat, flags);
}

void CfrmMain::OnKillFocus(CWnd *next) {
  CDialog::OnKillFocus(next);
  ::ReleaseCapture();
}

void CfrmMain::OnRButtonUp(UINT flags, CPoint point) { CDialog::OnRButtonUp(flags, point); }

// The comparisons are strict: with the group list ending at 100 and the member list starting at
// 110, x counts from 101 to 109.
bool CfrmMain::onSplitter(CPoint point) const {
  return m_bShowGroups && point.x > m_rcGroupList.right && point.x < m_rcMemberList.left &&
         point.y > m_rcGroupList.top && point.y < m_rcGroupList.bottom;
}

// A user drag comes first, then a splitter drag; with neither, the move merely picks the cursor
// shape.
void CfrmMain::OnMouseMove(UINT, CPoint point) {
  if (m_bDraggingUsers) {
    POINT screen = point;
    ClientToScreen(&screen);
    onDragMove(screen);
    return;
  }
  if (!m_bSplitterDrag) {
    ::SetCursor(onSplitter(point) ? m_hCurSplitter : m_hCurArrow);
    return;
  }
  ::SetCursor(m_hCurSplitter);
  // The grab offset keeps the splitter from jumping to the pointer. Pressed at 104 with the edge
  // at 100, the offset is 4, so a move to 124 puts the edge at 120.
  moveSplitter(point.x - m_nSplitterGrab);
}

// A splitter position that would leave either list narrower than 90 pixels is ignored.
void CfrmMain::moveSplitter(int right) {
  // With the group list starting at 3 and the member list ending at 278, edges from 93 to 178 are
  // accepted.
  if (right - m_rcGroupList.left < kMinListWidth || m_rcMemberList.right - (right + kSplitter) < kMinListWidth)
    return;
  m_rcGroupList.right = right;
  m_rcMemberList.left = right + kSplitter;
  // The width is stored so that the next layout and the saved settings keep the dragged position.
  m_nGroupListWidth = m_rcGroupList.right - m_rcGroupList.left;
  if (m_pcGroupList != nullptr)
    m_pcGroupList->MoveWindow(&m_rcGroupList, TRUE);
  if (m_pcMemberList != nullptr)
    m_pcMemberList->MoveWindow(&m_rcMemberList, TRUE);
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CfrmMain::OnLButtonDown(UINT flags, CPoint point) {
  if (m_bDraggingUsers) {
    CDialog::OnLButtonDown(flags, point);
    return;
  }
  if (onSplitter(point)) {
    // From here until the button is released, moves belong to the splitter. The capture set below
    // keeps them coming when the pointer leaves the client area.
    m_bSplitterDrag = true;
    m_nSplitterGrab = point.x - m_rcGroupList.right;
    ::SetCapture(m_hWnd);
    ::SetCursor(m_hCurSplitter);
    return;
  }
  // Anywhere else the client area moves the window as its caption would.
  POINT screen = point;
  // The non-client message carries screen coordinates, so the client point is converted first.
  ClientToScreen(&screen);
  SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
}

void CfrmMain::OnLButtonUp(UINT flags, CPoint point) {
  // The release ends whichever drag is running, in the same order of precedence as the move
  // handler, and reaches the base class when there is none.
  if (m_bDraggingUsers) {
    POINT screen = point;
    ClientToScreen(&screen);
    endUserDrag(true, screen);
    return;
  }
  if (!m_bSplitterDrag) {
    CDialog::OnLButtonUp(flags, point);
    return;
  }
  ::ReleaseCapture();
  m_nSplitterGrab = -1;
  m_bSplitterDrag = false;
}
