// The main window's layout: where each child goes, the window's size limits, the stored pane
// sizes, the two section toggles and the room row.
#include "CfrmMain.h"

#include "CAppEngine.h"
#include "HUX_CListCtrl.h"
#include "HUX_CMultiCtrl.h"

#include <algorithm>

namespace {
constexpr int kMargin = 3;
// Together with the margin above it, a header takes 19 pixels, which is the full height of a
// closed section.
constexpr int kHeaderHeight = 16;
constexpr int kPaneGap = 22;       // a header bar's top to the pane below it
constexpr int kRoomRowHeight = 24; // with the room row the tree starts 46 below the header's top
constexpr int kRoomSelectorWidth = 180;
constexpr int kRoomSelectorDropped = 122;
constexpr int kSplitter = 10;
constexpr int kStatusHeight = 22;
constexpr int kMinPane = 75;
constexpr int kMinListWidth = 90;

// Positions, sizes and shows or hides a child in one call, without changing its z-order or
// activating it. A child whose window does not exist yet is skipped.
void place(CWnd &child, const RECT &r, bool shown) {
  if (child.GetSafeHwnd() == nullptr)
    return;
  child.SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}
} // namespace

// Stores the flags without moving anything; the size limits and the next layout read them.
void CfrmMain::setListOptions(bool online, bool groups) {
  m_bShowUsers = online;
  m_bShowGroups = groups;
}

void CfrmMain::getListOptions(bool &online, bool &groups) {
  online = m_bShowUsers;
  groups = m_bShowGroups;
}

void CfrmMain::getSplitterPositions(int &online, int &groups, int &groupWidth) {
  online = m_nUserTreeHeight;
  groups = m_nGroupPaneHeight;
  groupWidth = m_nGroupListWidth;
}

// These are whole window sizes, frame included, as last worked out by computeSizeLimits.
void CfrmMain::getSizeLimits(int &minWidth, int &minHeight, int &maxWidth, int &maxHeight) const {
  minWidth = m_nMinTrackWidth;
  minHeight = m_nMinTrackHeight;
  maxWidth = m_nMaxTrackWidth;
  maxHeight = m_nMaxTrackHeight;
}

void CfrmMain::setSplitterPositions(int x, int y, int width, int height, int online, int groups, int groupWidth) {
  // The limits depend on which sections are open and are consulted when the window is sized, so
  // they are renewed before the moves below.
  computeSizeLimits();
  m_nUserTreeHeight = std::max(online, kMinPane);
  m_nGroupPaneHeight = std::max(groups, kMinPane);
  // A negative width asks for an even split. The 16 is the 3-pixel margin on both sides plus the
  // 10-pixel splitter, so a width of 300 gives 142.
  m_nGroupListWidth = groupWidth < 0 ? (width - 16) / 2 : groupWidth;
  if (GetSafeHwnd() == nullptr)
    return;
  // The window is centred only when both coordinates are negative. A single negative one is a real
  // position, such as on a screen to the left of the main one.
  if (x < 0 && y < 0) {
    MoveWindow(0, 0, width, height);
    CenterWindow();
  } else {
    MoveWindow(x, y, width, height);
  }
}

// The desktop less the task bar: a "Shell_TrayWnd" window's rectangle when there is one, else
// what the system reports as its work area.
void CfrmMain::getWorkArea(RECT &area) {
  HWND desktop = ::GetDesktopWindow();
  if (desktop == nullptr) {
    area = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    return;
  }
  RECT screen;
  ::GetWindowRect(desktop, &screen);
  HWND tray = ::FindWindow(TEXT("Shell_TrayWnd"), nullptr);
  if (tray == nullptr) {
    if (!::SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0))
      area = screen;
    return;
  }
  RECT bar;
  ::GetWindowRect(tray, &bar);
  // The subtraction trims the screen when the bar spans a whole edge: on 1920 by 1080, a bar 40
  // high at the bottom leaves a bottom of 1040. An empty result falls back to the full screen.
  if (!::SubtractRect(&area, &screen, &bar))
    area = screen;
}

// Builds the smallest and largest window from the open sections, with 75 and 500 pixels for each
// open pane. The bar heights are those stored by the last layout. It also refreshes the work area,
// which toggleSection relies on.
void CfrmMain::computeSizeLimits() {
  const int bars = m_sizeMenuBar.cy + m_sizeButtonBar.cy + m_sizeToolBar.cy;
  // With both sections closed, 44 and the 19 added below make the same 63 fixed pixels that
  // sectionsHeight counts.
  const int c = bars + 44;
  int minHeight = c;
  int maxHeight = c;
  if (m_bShowUsers) {
    // 78 is the 3-pixel gap under the header plus a 75-pixel pane, and the room row adds 24. The
    // maxima have 500 in place of 75.
    minHeight = c + (m_bRoomsShown ? 102 : 78);
    maxHeight = c + (m_bRoomsShown ? 527 : 503);
  }
  if (m_bShowGroups) {
    // 97 is the group header's 19, the gap of 3 and a pane of 75. With both sections open and no
    // room row the minimum is the bars plus 44, 78 and 97, so 219.
    minHeight += 97;
    maxHeight += 522;
  } else {
    minHeight += 19;
    maxHeight += 19;
  }
  // These are client sizes; once the window exists, they are widened by its frame. The menu
  // argument stays FALSE because the menu bar here is a child window inside the client area.
  RECT minimum{0, 0, 281, minHeight};
  RECT maximum{0, 0, 516, maxHeight};
  if (GetSafeHwnd() != nullptr) {
    const DWORD style = DWORD(GetStyle());
    const DWORD exStyle = DWORD(GetExStyle());
    ::AdjustWindowRectEx(&minimum, style, FALSE, exStyle);
    ::AdjustWindowRectEx(&maximum, style, FALSE, exStyle);
  }
  m_nMinTrackWidth = minimum.right - minimum.left;
  m_nMinTrackHeight = minimum.bottom - minimum.top;
  getWorkArea(m_rcWorkArea);
  // The maximum is also held to the work area, so the window cannot be sized larger than the space
  // beside the task bar.
  m_nMaxTrackWidth = std::min(int(maximum.right - maximum.left), int(m_rcWorkArea.right - m_rcWorkArea.left));
  m_nMaxTrackHeight = std::min(int(maximum.bottom - maximum.top), int(m_rcWorkArea.bottom - m_rcWorkArea.top));
}

int CfrmMain::sectionsHeight(int barHeights) const {
  // The 63 is two headers of 19, the status bar's 22 and a margin of 3 at the bottom. An open pane
  // adds its height and the 3-pixel gap, and the room row another 24.
  int expected = barHeights + 63;
  if (m_bShowUsers)
    expected += m_nUserTreeHeight + (m_bRoomsShown ? 27 : 3);
  if (m_bShowGroups)
    expected += m_nGroupPaneHeight + 3;
  return expected;
}

// The client height less the fixed parts goes to the open panes; a pane keeps at least 75.
void CfrmMain::shareOutHeight(int height, int barHeights) {
  // What remains for the panes and their own gaps. With both sections closed, the stored heights
  // stay untouched for the next opening.
  const int h = height - (barHeights + 63);
  if (!m_bShowUsers && m_bShowGroups) {
    m_nGroupPaneHeight = h - 3;
  } else if (m_bShowUsers && m_bShowGroups) {
    // 6 is the gap of 3 for each pane; with the room row it is 27 and 3.
    const int panes = h - (m_bRoomsShown ? 30 : 6);
    if (m_nUserTreeHeight != 0 || m_nGroupPaneHeight != 0) {
      // The group pane keeps its height and the tree takes the change. With 400 to share and a
      // group pane of 150 the tree gets 250; at 200 it would get 50, so it is held at 75 and the
      // group pane drops to 125.
      m_nUserTreeHeight = panes - m_nGroupPaneHeight;
      if (m_nGroupPaneHeight < kMinPane) {
        m_nUserTreeHeight = panes - kMinPane;
        m_nGroupPaneHeight = kMinPane;
      } else if (m_nUserTreeHeight < kMinPane) {
        m_nGroupPaneHeight = panes - kMinPane;
        m_nUserTreeHeight = kMinPane;
      }
    } else {
      // With no stored heights the space is halved and an odd pixel goes to the tree: 301 becomes
      // 151 and 150.
      m_nUserTreeHeight = panes - panes / 2;
      m_nGroupPaneHeight = panes / 2;
    }
  } else if (m_bShowUsers) {
    m_nUserTreeHeight = h - (m_bRoomsShown ? 27 : 3);
  }
}

// Stacks the three bars from the top and pins the status bar to the bottom. A tool bar of height 0
// is hidden and takes no room, so its bottom edge is where the user section starts in either case.
void CfrmMain::placeBars(const RECT &client) {
  const int width = client.right - client.left;
  m_rcMenuBar = {client.left, client.top, client.right, client.top + m_sizeMenuBar.cy};
  m_rcButtonBar = {client.left, m_rcMenuBar.bottom, client.right, m_rcMenuBar.bottom + m_sizeButtonBar.cy};
  m_rcToolBar = {client.left, m_rcButtonBar.bottom, client.right, m_rcButtonBar.bottom + m_sizeToolBar.cy};
  place(m_cMenuBar, m_rcMenuBar, true);
  place(m_cButtonBar, m_rcButtonBar, true);
  place(m_cToolBar, m_rcToolBar, m_sizeToolBar.cy != 0);
  const RECT status{client.left, client.bottom - kStatusHeight, client.left + width, client.bottom};
  place(m_cStatusBar, status, true);
}

// Returns the y at which the group section starts, so this must run before placeGroupSection. The
// header stays visible when the section is closed.
int CfrmMain::placeUserSection(const RECT &client, int top) {
  const RECT header{client.left + kMargin, top + kMargin, client.right - kMargin, top + kMargin + kHeaderHeight};
  place(m_cUserHeader, header, true);
  if (!m_bShowUsers) {
    if (m_pcUserTree != nullptr)
      place(*m_pcUserTree, RECT{0, 0, 0, 0}, false);
    if (m_cRoomSelector.GetSafeHwnd() != nullptr)
      m_cRoomSelector.ShowWindow(SW_HIDE);
    SetRectEmpty(&m_rcUserTree);
    return top + 19;
  }
  int treeTop = top + kPaneGap;
  if (m_bRoomsShown) {
    // The label is centred in the 22 pixels of the row: text 13 high starts 4 pixels down.
    m_ptRoomLabel = {client.left + kMargin, top + kPaneGap + (kPaneGap - m_sizeRoomLabel.cy) / 2};
    // The label starts 3 pixels in, so the 8 leaves 5 pixels between its end and the selector.
    const int left = client.left + m_sizeRoomLabel.cx + 8;
    place(m_cRoomSelector, RECT{left, top + kPaneGap, left + kRoomSelectorWidth, top + kPaneGap + kRoomSelectorDropped},
          true);
    treeTop = top + kPaneGap + kRoomRowHeight;
  } else if (m_cRoomSelector.GetSafeHwnd() != nullptr) {
    m_cRoomSelector.ShowWindow(SW_HIDE);
  }
  m_rcUserTree = {client.left + kMargin, treeTop, client.right - kMargin, treeTop + m_nUserTreeHeight};
  if (m_pcUserTree != nullptr)
    place(*m_pcUserTree, m_rcUserTree, true);
  return m_rcUserTree.bottom;
}

// The stored list width is first brought into range: 0 means an even split, and otherwise it lies
// between 90 and the client width less 106. The 106 is 90 for the member list plus 16 for margins
// and splitter.
void CfrmMain::placeGroupSection(const RECT &client, int top) {
  const int width = client.right - client.left;
  const RECT header{client.left + kMargin, top + kMargin, client.right - kMargin, top + kMargin + kHeaderHeight};
  place(m_cGroupHeader, header, true);
  if (!m_bShowGroups) {
    for (HUX_CListCtrl *list : {m_pcGroupList, m_pcMemberList})
      if (list != nullptr)
        place(*list, RECT{0, 0, 0, 0}, false);
    SetRectEmpty(&m_rcGroupList);
    SetRectEmpty(&m_rcMemberList);
    return;
  }
  // The member list keeps at least 90 pixels as well.
  if (m_nGroupListWidth == 0)
    m_nGroupListWidth = (width - 16) / 2;
  else
    m_nGroupListWidth = std::min(std::max(m_nGroupListWidth, kMinListWidth), width - 106);
  const int paneTop = top + kPaneGap;
  m_rcGroupList = {client.left + kMargin, paneTop, client.left + kMargin + m_nGroupListWidth,
                   paneTop + m_nGroupPaneHeight};
  // In a client area 300 wide with a group list of 142, the group list runs from 3 to 145 and this
  // one from 155 to 297.
  m_rcMemberList = {m_rcGroupList.right + kSplitter, paneTop, client.right - kMargin, paneTop + m_nGroupPaneHeight};
  if (m_pcGroupList != nullptr)
    place(*m_pcGroupList, m_rcGroupList, true);
  if (m_pcMemberList != nullptr)
    place(*m_pcMemberList, m_rcMemberList, true);
}

// Measures the bars, fits the pane heights to the client height and then places everything from
// top to bottom. The texts and icons that depend on the new positions are refreshed last.
void CfrmMain::recalcLayout() {
  if (GetSafeHwnd() == nullptr)
    return;
  RECT client;
  GetClientRect(&client);
  // A minimised window has an empty client area; going on would squeeze the stored pane heights.
  if (IsRectEmpty(&client))
    return;
  CSize menu = m_cMenuBar.GetSafeHwnd() != nullptr ? m_cMenuBar.getBarSize() : CSize(0, 0);
  CSize buttons = m_cButtonBar.GetSafeHwnd() != nullptr ? m_cButtonBar.getBarSize() : CSize(0, 0);
  // A tool bar without buttons counts as height 0, which makes placeBars hide it.
  CSize tools = m_cToolBar.GetSafeHwnd() != nullptr && m_cToolBar.getButtonCount() > 0 ? m_cToolBar.getBarSize()
                                                                                        : CSize(0, 0);
  m_sizeMenuBar = {menu.cx, menu.cy};
  m_sizeButtonBar = {buttons.cx, buttons.cy};
  m_sizeToolBar = {tools.cx, tools.cy};
  const int bars = menu.cy + buttons.cy + tools.cy;
  const int height = client.bottom - client.top;
  // Heights that already fill the window are left alone, so stored sizes and those set by
  // toggleSection survive the layout exactly.
  if (sectionsHeight(bars) != height)
    shareOutHeight(height, bars);
  placeBars(client);
  const int below = placeUserSection(client, m_rcToolBar.bottom);
  placeGroupSection(client, below);
  refreshNameButton();
  updateHeaderIcons();
  if (m_cRoomSelector.GetSafeHwnd() != nullptr)
    m_cRoomSelector.clearEditSelection();
  updateToolTips();
}

void CfrmMain::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  // Size messages also arrive while the window is being created, before its children are ready to
  // be placed.
  if (!m_bCreated)
    return;
  recalcLayout();
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CfrmMain::OnGetMinMaxInfo(MINMAXINFO *info) {
  CDialog::OnGetMinMaxInfo(info);
  // The base class fills the structure first, so these limits have the last word.
  info->ptMinTrackSize = {m_nMinTrackWidth, m_nMinTrackHeight};
  info->ptMaxTrackSize = {m_nMaxTrackWidth, m_nMaxTrackHeight};
}

// Opening or closing a section moves the window's bottom by that section's height, never
// below the work area.
void CfrmMain::toggleSection(bool users) {
  RECT window;
  GetWindowRect(&window);
  if (users) {
    // The gap under the header, plus 24 when the room row is shown; it must match what
    // sectionsHeight adds.
    const int extra = m_bRoomsShown ? 27 : 3;
    if (m_bShowUsers) {
      m_bShowUsers = false;
      // The tree's height is kept while the section is closed, so that opening it again restores
      // the same size.
      window.bottom -= m_nUserTreeHeight + extra;
    } else {
      m_bShowUsers = true;
      m_nUserTreeHeight = std::max(m_nUserTreeHeight, kMinPane);
      window.bottom += m_nUserTreeHeight + extra;
    }
  } else if (m_bShowGroups) {
    m_bShowGroups = false;
    window.bottom -= m_nGroupPaneHeight + 3;
  } else {
    m_bShowGroups = true;
    m_nGroupPaneHeight = std::max(m_nGroupPaneHeight, kMinPane);
    window.bottom += m_nGroupPaneHeight + 3;
  }
  // This comes after the flag has changed and before the move: the limits depend on the open
  // sections, and the next line needs the fresh work area.
  computeSizeLimits();
  window.bottom = std::min(window.bottom, m_rcWorkArea.bottom);
  // The size change leads to OnSize and so to the layout. If the bottom was cut at the work area,
  // the layout shares out the smaller height.
  MoveWindow(&window, TRUE);
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  updateProfileFromSelection();
  updateReplicationButton();
}

void CfrmMain::OnToggleUsers() { toggleSection(true); }
void CfrmMain::OnToggleGroups() { toggleSection(false); }

// Shows or hides the room row, which is part of the user section. While that section is closed the
// flag and the menu change, but the window keeps its size.
void CfrmMain::setToolbarShown(bool shown) {
  if (m_bRoomsShown == shown)
    return;
  m_bRoomsShown = shown;
  rebuildManageMenu();
  if (m_bShowUsers && GetSafeHwnd() != nullptr) {
    computeSizeLimits();
    RECT window;
    GetWindowRect(&window);
    // The window grows or shrinks by the room row's 24 pixels, so the panes keep their heights.
    SetWindowPos(nullptr, 0, 0, window.right - window.left, window.bottom - window.top + (shown ? 24 : -24),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    updateProfileFromSelection();
    updateReplicationButton();
  }
}

void CfrmMain::setAlwaysOnTop(bool onTop) {
  if (GetSafeHwnd() != nullptr)
    ::SetWindowPos(m_hWnd, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CfrmMain::showAndActivate() {
  if (GetSafeHwnd() == nullptr)
    return;
  // The position is corrected before the window is shown, so it does not appear in one place and
  // then jump.
  if (m_pcEngine != nullptr)
    keepWindowOnScreen(this);
  ShowWindow(SW_SHOW);
  // A maximised window is brought back to its normal size too, not just a minimised one.
  if (::IsIconic(m_hWnd) || ::IsZoomed(m_hWnd))
    ShowWindow(SW_RESTORE);
  ::SetForegroundWindow(m_hWnd);
}
