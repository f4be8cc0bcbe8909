// The main window: creation and teardown, layout and size limits, bars, the custom tool bar
// and input, through the real window layer.
#include "MainWindowFixture.h"

#include "CAppPreferences.h"
#include "HUX_CListCtrl.h"
#include "HUX_CMultiCtrl.h"
#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "LUM_CPreferences.h"
#include "LUM_CErrorClient.h"
#include "NEBCmdBar32.h"
#include "TempDir.h"

#include <commctrl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using maintest::MainWindowFixture;

namespace {

// Runs the main window through the real window layer and checks what can be seen from outside:
// child rectangles, heights, button data, cursors, trace lines and screen images. A typical test
// creates the window through the fixture, gives it a known size with place(), changes it through
// setters, sent commands or injected mouse input, and compares the result. Injected input is
// queued, so uihost::pump() has to run before its effect is checked. The message observer, the
// sound sink and the trace handler reach beyond one window, so the tests that install them take
// them out again.
POINT guiPointOf(HWND h, int x, int y) {
  POINT p{x, y};
  ::ClientToScreen(h, &p);
  return p;
}
// Turns client coordinates of the main window into the screen coordinates that injectMouse takes.
// It reads m_window, so it works only where the fixture's members are in reach, as in a test body
// or a lambda that captures this.
#define guiPoint(x, y) guiPointOf(m_window->GetSafeHwnd(), (x), (y))

std::string className(HWND h) {
  // The zeroed buffer makes the result an empty string if the class name cannot be read.
  char name[128] = {};
  ::GetClassNameA(h, name, sizeof(name));
  return name;
}

TEST_F(MainWindowFixture, StartUpCreatesTheChildrenInOrderWithTheirIds) {
  createWindow();
  // The walk starts at the top of the Z order and follows the siblings, so one comparison checks
  // the order and also that no further child exists. The ids used below are 2010 user tree, 2011
  // groups, 2012 members, 2164 room row, 2271 and 2272 the section headers, and 2270 the status
  // bar.
  std::vector<int> ids;
  for (HWND child = ::GetWindow(m_window->GetSafeHwnd(), GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT))
    ids.push_back(::GetDlgCtrlID(child));
  // The lists' windows come before the bars' contents; the tooltips are not children.
  EXPECT_EQ(ids, (std::vector<int>{2381, 2382, 2386, 2010, 2011, 2012, 2164, 2271, 2272, 2270}));
  EXPECT_EQ(CWnd::FromHandle(::GetDlgItem(m_window->GetSafeHwnd(), 2010)), m_window->userTree());
  EXPECT_EQ(m_window->userTree()->kind(), 1);
  EXPECT_EQ(m_window->groupList()->listKind(), 2);
  EXPECT_EQ(m_window->memberList()->listKind(), 3);
  EXPECT_EQ(className(::GetDlgItem(m_window->GetSafeHwnd(), 2381)), NEBCMDBAR32_CLASS);
  EXPECT_TRUE(m_window->userTree()->GetExStyle() & WS_EX_STATICEDGE);
  EXPECT_EQ(m_window->nameButtonId() >= 0, true);
  EXPECT_EQ(CfrmMain::getInstance(), m_window); // one main window per process
}


TEST_F(MainWindowFixture, EnterAndEscapeDoNothingAndTheCloseBoxHides) {
  createWindow();
  place(300, 500, 100, 100, -1);
  // A dialog turns Enter and Escape into these two commands, and the default handling would end
  // it. Pumping afterwards lets anything they posted take effect before the window is checked.
  m_window->SendMessage(WM_COMMAND, IDOK, 0);
  m_window->SendMessage(WM_COMMAND, IDCANCEL, 0);
  uihost::pump();
  ASSERT_TRUE(::IsWindow(m_window->GetSafeHwnd()));
  EXPECT_TRUE(m_window->IsWindowVisible());
  m_window->SendMessage(WM_CLOSE);
  uihost::pump();
  // The close box must leave the handle valid, because showAndActivate() brings the same window
  // back.
  EXPECT_TRUE(::IsWindow(m_window->GetSafeHwnd()));
  EXPECT_FALSE(m_window->IsWindowVisible());
  m_window->showAndActivate();
  EXPECT_TRUE(m_window->IsWindowVisible());
}

// Collects the trace lines whose mask has the bit 0x80 and drops the others. The error handler is
// given a pointer to this object, so it must be removed there before it goes out of scope.
class TraceLines : public LUM_CErrorClient {
public:
  void onTraceMessage(const LUM_CString &text, unsigned int mask) override {
    if (mask & 0x80)
      lines.push_back(static_cast<const char *>(text));
  }
  std::vector<std::string> lines;
};

TEST_F(MainWindowFixture, TeardownTracesItsStepsAndDestroysTheChildrenInOrder) {
  createWindow();
  place(300, 500, 100, 100, -1);
  // The handles are taken while the children still exist; once the window is destroyed, GetDlgItem
  // could no longer tell which handle had which id.
  std::vector<std::pair<HWND, std::string>> names;
  for (int id : {2010, 2011, 2012, 2271, 2272, 2270, 2386, 2382, 2381})
    names.push_back({::GetDlgItem(m_window->GetSafeHwnd(), id), std::to_string(id)});
  std::vector<std::string> destroyed;
  HWND tooltip = nullptr;
  // The observer sees messages of other windows too, so it keeps only WM_DESTROY and looks the
  // handle up among the remembered children.
  win32ui::setMessageObserver([&](HWND h, UINT m, WPARAM, LPARAM) {
    if (m != WM_DESTROY)
      return;
    // A subclassed control sees the message once per procedure of its chain.
    for (auto &name : names)
      if (name.first == h && (destroyed.empty() || destroyed.back() != name.second))
        destroyed.push_back(name.second);
    // A tooltip counts only if it goes before the first child. One destroyed later leaves no
    // entry, and the comparison at the end then fails because its first element is missing.
    if (className(h) == std::string(TOOLTIPS_CLASS) && tooltip == nullptr && destroyed.empty()) {
      tooltip = h;
      destroyed.push_back("tooltip");
    }
  });
  // The global handler may already exist. Only one made here is deleted again and the pointer set
  // back to null; an existing one stays in place for its owner.
  bool ownHandler = LUM_CError::m_pcErrorHandlerGlb == nullptr;
  if (ownHandler)
    LUM_CError::m_pcErrorHandlerGlb = new LUM_CError;
  TraceLines trace;
  LUM_CError::m_pcErrorHandlerGlb->addClient(&trace, 0x80);
  // Destruction is synchronous: WM_DESTROY has reached the window and its children when the call
  // returns, so the trace client and the observer can be removed straight after it.
  m_window->DestroyWindow();
  LUM_CError::m_pcErrorHandlerGlb->removeClient(&trace);
  win32ui::setMessageObserver(nullptr);
  if (ownHandler) {
    delete LUM_CError::m_pcErrorHandlerGlb;
    LUM_CError::m_pcErrorHandlerGlb = nullptr;
  }
  // Trace lines are matched by substring and reduced to the known step names, so other text in a
  // line, or other lines, does not matter. The order of the lines is kept, and it is the order
  // that is being tested.
  std::vector<std::string> steps;
  for (const std::string &line : trace.lines)
    for (const char *step :
         {"entering OnDestroy()", "killing discovery timer", "deleting tooltips", "deleting cursors",
          "revoking drop targets", "removing all listed users", "destroying user/group list controls",
          "destroying header controls", "destroying toolbars", "destroying toolbar image list",
          "calling base member CDialog::OnDestroy()", "deleting remaining menus", "leaving OnDestroy()"})
      if (line.find(step) != std::string::npos)
        steps.push_back(step);
  // Without a discovery timer that step is left out.
  EXPECT_EQ(steps, (std::vector<std::string>{"entering OnDestroy()", "deleting tooltips", "deleting cursors",
                                             "revoking drop targets", "removing all listed users",
                                             "destroying user/group list controls", "destroying header controls",
                                             "destroying toolbars", "destroying toolbar image list",
                                             "calling base member CDialog::OnDestroy()", "deleting remaining menus",
                                             "leaving OnDestroy()"}));
  EXPECT_EQ(destroyed, (std::vector<std::string>{"tooltip", "2010", "2011", "2012", "2271", "2272", "2270", "2386",
                                                 "2382", "2381"}));
}

TEST_F(MainWindowFixture, FiftyRoundsOfCreateAndDestroy) {
  // Even rounds end with the room row shown, odd rounds with it hidden, so both forms of teardown
  // run 25 times.
  for (int round = 0; round < 50; ++round) {
    createWindow();
    place(300, 500, 100, 100, -1);
    m_window->setToolbarShown(round % 2 == 0); // the Rooms submenu destroyed with and without the room row
    destroyWindow();
  }
}

// ---- layout ----

struct LayoutCase {
  const char *name;
  // Size of the client area without the frame. The heights in the table are built from the parts
  // of the layout, so that a known number of pixels is left for the lists.
  int clientWidth, clientHeight;
  bool users, groups, rooms;
  int tree, panes, groupWidth; // stored before the layout
  int expectTree, expectPanes, expectGroupWidth;
};

TEST_F(MainWindowFixture, LayoutPlacesEveryChild) {
  createWindow();
  const int bars = barHeights();
  // The fixed height is 63: two headers of 16 with 3 above each make 38, then 3 above the status
  // bar and 22 for the bar itself. An open section adds 3 for the gap above its list, and the room
  // row adds 24. With both sections open, base + 6 + 200 therefore leaves exactly 200 for the tree
  // and the panes.
  const int base = bars + 63;
  // Rules behind the numbers: a list height is at least 75, so stored heights 150 and 40 in 200
  // pixels become 125 and 75. Both lists keep a width of 90, and 16 pixels go to the two margins
  // of 3 and the gap of 10. A stored group width of 50 thus rises to 90, and 150 in a client width
  // of 200 falls to 200 - 16 - 90 = 94.
  const LayoutCase cases[] = {
      // both stored heights 0: the tree gets the extra pixel of an odd height
      {"first start, odd", 300, base + 6 + 201, true, true, false, 0, 0, 0, 101, 100, (300 - 16) / 2},
      {"narrow stored list", 300, base + 6 + 200, true, true, false, 100, 100, 50, 100, 100, 90},
      {"wide stored list", 200, base + 6 + 200, true, true, false, 100, 100, 150, 100, 100, 94},
      {"group pane below 75", 300, base + 6 + 200, true, true, false, 150, 40, 120, 125, 75, 120},
      {"tree below 75", 300, base + 6 + 200, true, true, false, 10, 190, 120, 75, 125, 120},
      {"room row", 300, base + 30 + 200, true, true, true, 100, 100, 120, 100, 100, 120},
      {"users closed", 300, base + 3 + 150, false, true, false, 100, 100, 120, 100, 150, 120},
      {"groups closed", 300, base + 3 + 150, true, false, false, 100, 100, 120, 150, 100, 120},
  };
  for (const LayoutCase &c : cases) {
    SCOPED_TRACE(c.name);
    m_window->setListOptions(c.users, c.groups);
    m_window->setToolbarShown(c.rooms);
    m_window->setSplitterPositions(0, 0, 400, 600, c.tree, c.panes, c.groupWidth);
    if (c.tree == 0 && c.panes == 0) {
      // Stored heights are raised to 75: only a window made with both sections closed has
      // never shared out its height when they open.
      destroyWindow();
      m_window = CfrmMain::getInstance();
      m_window->init(m_engine, m_scheme);
      // The sections have to be closed between init() and create(), so that the creation itself
      // already sees them closed; they are opened only once the window exists.
      m_window->setListOptions(false, false);
      ASSERT_TRUE(m_window->create());
      uihost::pump();
      m_window->setListOptions(c.users, c.groups);
    }
    setClientSize(c.clientWidth, c.clientHeight);
    m_window->ShowWindow(SW_SHOW);
    int tree = 0, panes = 0, width = 0;
    m_window->getSplitterPositions(tree, panes, width);
    // The stored numbers of a closed section are not compared, so its expected values in the table
    // have no effect.
    if (c.users) {
      EXPECT_EQ(tree, c.expectTree);
    }
    if (c.groups) {
      EXPECT_EQ(panes, c.expectPanes);
      EXPECT_EQ(width, c.expectGroupWidth);
    }
    const int w = c.clientWidth;
    const RECT userHeader = childRect(2271);
    EXPECT_EQ(userHeader.top, bars + 3);
    EXPECT_EQ(userHeader.left, 3);
    EXPECT_EQ(userHeader.right, w - 3);
    EXPECT_EQ(userHeader.bottom - userHeader.top, 16);
    // Holds the bottom of the user section, from which the group section is measured. With the
    // users open this is the tree's bottom; closed, it is bars + 19, the 3 pixel gap and the
    // header of 16. The group header follows 3 pixels further down in both cases.
    int below = bars;
    const RECT treeRect = childRect(2010);
    if (c.users) {
      // The tree starts below gap, header and gap, 3 + 16 + 3 = 22. The room row pushes it down by
      // 24 to 46.
      EXPECT_EQ(treeRect.top, bars + (c.rooms ? 46 : 22));
      EXPECT_EQ(treeRect.bottom - treeRect.top, c.expectTree);
      EXPECT_EQ(treeRect.left, 3);
      EXPECT_EQ(treeRect.right, w - 3);
      below = treeRect.bottom;
      const RECT room = childRect(2164);
      if (c.rooms) {
        EXPECT_EQ(room.top, bars + 22);
        EXPECT_EQ(room.right - room.left, 180);
      } else {
        EXPECT_TRUE(IsRectEmpty(&room));
      }
    } else {
      EXPECT_TRUE(IsRectEmpty(&treeRect));
      below = bars + 19;
    }
    const RECT groupHeader = childRect(2272);
    EXPECT_EQ(groupHeader.top, below + 3);
    const RECT groups = childRect(2011), members = childRect(2012);
    if (c.groups) {
      EXPECT_EQ(groups.top, below + 22);
      EXPECT_EQ(groups.left, 3);
      EXPECT_EQ(groups.right - groups.left, c.expectGroupWidth);
      EXPECT_EQ(groups.bottom - groups.top, c.expectPanes);
      EXPECT_EQ(members.left, groups.right + 10);
      EXPECT_EQ(members.right, w - 3);
      EXPECT_EQ(members.top, groups.top);
    } else {
      EXPECT_TRUE(IsRectEmpty(&groups));
      EXPECT_TRUE(IsRectEmpty(&members));
    }
    const RECT status = childRect(2270);
    EXPECT_EQ(status.bottom, c.clientHeight);
    EXPECT_EQ(status.bottom - status.top, 22);
    EXPECT_EQ(status.right - status.left, w);
  }
}

TEST_F(MainWindowFixture, MinusOneMinusOneCentresTheWindow) {
  createWindow();
  place(300, 500, 100, 100, -1);
  m_window->setSplitterPositions(-1, -1, 300, 500, 100, 100, -1);
  RECT r;
  m_window->GetWindowRect(&r);
  RECT work;
  CfrmMain::getWorkArea(work);
  // A tolerance of one pixel is needed because halving an odd sum of edges drops the remainder.
  EXPECT_NEAR((r.left + r.right) / 2, (work.left + work.right) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, (work.top + work.bottom) / 2, 1);
  int tree = 0, panes = 0, width = 0;
  m_window->getSplitterPositions(tree, panes, width);
  EXPECT_EQ(width, (300 - 16) / 2); // a negative stored width is half the window less 16
}

TEST_F(MainWindowFixture, SizeLimitsFollowTheSectionsAndTheRoomRow) {
  createWindow();
  // The 44 is the user header with its gaps, 3 + 16 + 3, plus the status bar of 22. The closed
  // group section adds 19, its gap and header.
  const int c = barHeights() + 44;
  // Adjusting an empty rectangle gives the thickness of the frame alone. The limits apply to the
  // outer window, so dx and dy are added to the client sizes.
  RECT frame{0, 0, 0, 0};
  ::AdjustWindowRectEx(&frame, DWORD(m_window->GetStyle()), FALSE, DWORD(m_window->GetExStyle()));
  const int dx = frame.right - frame.left, dy = frame.bottom - frame.top;
  struct Case {
    bool users, groups, rooms;
    int minHeight, maxHeight;
  };
  // An open list is between 75 and 500 high and brings a gap of 3: the users add 78 to 503, and
  // the groups 19 + 78 = 97 to 19 + 503 = 522. The room row adds 24 to both ends, giving 102 and
  // 527. With both sections open the maximum would be c + 1025, so the cap of 768 applies.
  const Case cases[] = {{false, false, false, c + 19, c + 19},   {true, false, false, c + 78 + 19, c + 503 + 19},
                        {true, false, true, c + 102 + 19, c + 527 + 19}, {false, true, false, c + 97, c + 522},
                        {true, true, false, c + 78 + 97, c + 503 + 522}};
  for (const Case &k : cases) {
    SCOPED_TRACE(std::to_string(k.users) + std::to_string(k.groups) + std::to_string(k.rooms));
    m_window->setListOptions(k.users, k.groups);
    m_window->setToolbarShown(k.rooms);
    m_window->computeSizeLimits();
    int minW, minH, maxW, maxH;
    m_window->getSizeLimits(minW, minH, maxW, maxH);
    EXPECT_EQ(minW, 281 + dx);
    EXPECT_EQ(maxW, 516 + dx);
    EXPECT_EQ(minH, k.minHeight + dy);
    EXPECT_EQ(maxH, std::min(k.maxHeight + dy, 768));
    MINMAXINFO info{};
    // The system asks for the limits through this message while the user sizes the window, so the
    // answer has to agree with the computed values.
    m_window->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.y, minH);
    EXPECT_EQ(info.ptMaxTrackSize.y, maxH);
  }
}

LRESULT plainProc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return ::DefWindowProc(h, m, wp, lp); }

TEST_F(MainWindowFixture, ATaskBarCutsTheMaximumHeight) {
  createWindow();
  m_window->setListOptions(true, true);
  WNDCLASSA wc{};
  wc.lpfnWndProc = plainProc;
  wc.lpszClassName = "Shell_TrayWnd";
  ::RegisterClassA(&wc);
  // The bar covers the rows 738 to 768, which leaves 738 above it. With both sections open the
  // uncapped maximum is more than 1000, so the task bar decides the result. The window is created
  // without WS_VISIBLE and must be taken into account all the same.
  HWND tray = ::CreateWindowExA(0, "Shell_TrayWnd", "", WS_POPUP, 0, 738, 1024, 30, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(tray, nullptr);
  m_window->computeSizeLimits();
  int minW, minH, maxW, maxH;
  m_window->getSizeLimits(minW, minH, maxW, maxH);
  EXPECT_EQ(maxH, 738);
  EXPECT_EQ(m_window->workArea().bottom, 738);
  ::DestroyWindow(tray);
  // The limits are computed on request, so they are computed again once the bar is gone.
  m_window->computeSizeLimits();
  m_window->getSizeLimits(minW, minH, maxW, maxH);
  RECT work{};
  ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(m_window->workArea().bottom, work.bottom);
  EXPECT_EQ(maxH, std::min(int(work.bottom - work.top), maxH));
}

// ---- section toggles ----

TEST_F(MainWindowFixture, SectionTogglesMoveTheBottomByThePane) {
  createWindow();
  place(300, 500, 100, 100, -1);
  auto height = [this] {
    RECT r;
    m_window->GetWindowRect(&r);
    return int(r.bottom - r.top);
  };
  int tree = 0, panes = 0, width = 0;
  // The pane heights are read while both sections are open, because they are the amounts by which
  // the window must shrink later.
  m_window->getSplitterPositions(tree, panes, width);
  const int start = height();
  // The header's icon is compared by handle, which relies on the scheme returning the same handle
  // for the same name and size. The up arrow belongs to an open section, the down arrow to a
  // closed one.
  HICON up = m_scheme->getIcon(TEXT("doubleup.ico"), 12), down = m_scheme->getIcon(TEXT("doubledown.ico"), 12);
  EXPECT_EQ(m_window->groupHeader().getButton(0), up);
  m_window->SendMessage(WM_COMMAND, CfrmMain::ID_TOGGLE_GROUPS);
  uihost::pump();
  // Closing takes away the pane and the 3 pixel gap above it, while the header stays. With a pane
  // of 100 the window gets 103 lower.
  EXPECT_EQ(height(), start - panes - 3);
  EXPECT_EQ(m_window->groupHeader().getButton(0), down);
  m_window->SendMessage(WM_COMMAND, CfrmMain::ID_TOGGLE_GROUPS);
  uihost::pump();
  EXPECT_EQ(height(), start);
  EXPECT_EQ(m_window->groupHeader().getButton(0), up);
  // With the room row the user section is the tree + 27.
  m_window->setToolbarShown(true);
  uihost::pump();
  const int withRooms = height();
  EXPECT_EQ(withRooms, start + 24);
  m_window->SendMessage(WM_COMMAND, CfrmMain::ID_TOGGLE_USERS);
  uihost::pump();
  // The 27 is the gap of 3 and the room row of 24, which disappears together with the tree.
  EXPECT_EQ(height(), withRooms - tree - 27);
  EXPECT_EQ(m_window->userHeader().getButton(0), down);
  // Reopening near the screen's bottom stops at the work area.
  RECT r;
  m_window->GetWindowRect(&r);
  // The window is put so low that the reopened section would reach past the work area. The bottom
  // edge must then stop at the work area's edge instead of moving by the full tree + 27.
  m_window->MoveWindow(r.left, 700, r.right - r.left, r.bottom - r.top);
  m_window->SendMessage(WM_COMMAND, CfrmMain::ID_TOGGLE_USERS);
  uihost::pump();
  m_window->GetWindowRect(&r);
  EXPECT_EQ(r.bottom, m_window->workArea().bottom);
}

TEST_F(MainWindowFixture, TheGroupHeaderDragMovesTheBorderWithinTheLimits) {
  createWindow();
  place(300, 500, 100, 100, -1);
  // Sends the notification the group header gives while it is dragged and returns the heights of
  // tree and panes afterwards. A positive delta moves the border down, so the tree grows by what
  // the panes lose.
  auto drag = [this](int delta) {
    NEB_NMHCSIZEDRAG nm{};
    nm.hdr.hwndFrom = m_window->groupHeader().GetSafeHwnd();
    nm.hdr.idFrom = CfrmMain::ID_GROUP_HEADER;
    nm.hdr.code = NEB_HCN_SIZEDRAG;
    nm.delta = delta;
    m_window->SendMessage(WM_NOTIFY, CfrmMain::ID_GROUP_HEADER, reinterpret_cast<LPARAM>(&nm));
    int tree = 0, panes = 0, width = 0;
    m_window->getSplitterPositions(tree, panes, width);
    return std::make_pair(tree, panes);
  };
  auto [tree, panes] = drag(0);
  const int sum = tree + panes;
  // A step that would bring either list below 75 is refused as a whole, not shortened. With a sum
  // of 200: the tree is set to 80, -6 would make it 74 and changes nothing, -5 gives 75, +50 gives
  // 125 and 75, and one more pixel is refused because the panes would have 74.
  EXPECT_EQ(drag(-(tree - 80)), std::make_pair(80, sum - 80));
  EXPECT_EQ(drag(-6), std::make_pair(80, sum - 80)); // the tree would be below 75
  EXPECT_EQ(drag(-5), std::make_pair(75, sum - 75));
  EXPECT_EQ(drag(sum - 150), std::make_pair(sum - 75, 75));
  EXPECT_EQ(drag(1), std::make_pair(sum - 75, 75));
  EXPECT_EQ(childRect(2011).bottom - childRect(2011).top, 75);
}

// ---- input ----

TEST_F(MainWindowFixture, TheSplitterDragStopsWhereBothListsKeep90) {
  createWindow();
  place(300, 500, 100, 100, 140);
  RECT groups = m_window->groupListRect();
  const int y = (groups.top + groups.bottom) / 2;
  // Four pixels right of the group list lies inside the gap of 10 between the two lists, where the
  // splitter is taken hold of.
  const int grab = groups.right + 4;
  POINT p = guiPoint(grab, y);
  win32ui::injectMouse(WM_MOUSEMOVE, p);
  uihost::pump();
  // Handles can be compared here because LoadCursor returns the same shared handle for a system
  // cursor on repeated calls.
  EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_SIZEWE));
  win32ui::injectMouse(WM_LBUTTONDOWN, p);
  uihost::pump();
  EXPECT_TRUE(m_window->splitterDragging());
  EXPECT_EQ(::GetCapture(), m_window->GetSafeHwnd());
  for (int x = grab; x > 0; x -= 7) {
    win32ui::injectMouse(WM_MOUSEMOVE, guiPoint(x, y));
    uihost::pump();
  }
  // The list shrinks in steps of 7 from 140 and stops at the last width that is not below 90: 140
  // - 7 * 7 = 91, which is 90 + 50 % 7. The next step would give 84 and is ignored, so the width
  // does not land on 90 itself.
  EXPECT_EQ(m_window->groupListRect().right - m_window->groupListRect().left, 90 + (140 - 90) % 7);
  EXPECT_GE(m_window->groupListRect().right - m_window->groupListRect().left, 90);
  EXPECT_EQ(childRect(2012).left, m_window->groupListRect().right + 10);
  win32ui::injectMouse(WM_LBUTTONUP, guiPoint(3, y));
  uihost::pump();
  EXPECT_FALSE(m_window->splitterDragging());
  EXPECT_EQ(::GetCapture(), nullptr);
  // Elsewhere the arrow.
  win32ui::injectMouse(WM_MOUSEMOVE, guiPoint(150, childRect(2270).top - 2));
  uihost::pump();
  EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_ARROW));
  // Losing the focus during a drag releases the capture.
  groups = m_window->groupListRect();
  win32ui::injectMouse(WM_LBUTTONDOWN, guiPoint(groups.right + 4, y));
  uihost::pump();
  ASSERT_EQ(::GetCapture(), m_window->GetSafeHwnd());
  // The message is sent directly, so the drag is broken off without another window having to take
  // the focus.
  m_window->SendMessage(WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(MainWindowFixture, APressOnEmptyClientAreaMovesTheWindow) {
  createWindow();
  place(300, 500, 100, 100, -1);
  uitest::Recorder recorder;
  recorder.watch(m_window->GetSafeHwnd());
  // With only this message recorded, the first entry is the caption press the window makes out of
  // the client press.
  recorder.only({WM_NCLBUTTONDOWN});
  recorder.start();
  RECT before;
  m_window->GetWindowRect(&before);
  // Between the group header and the lists: nothing but the window itself.
  const RECT header = childRect(2272);
  // Two pixels below the header is still inside the 3 pixel gap above the lists, so no child
  // window receives the press.
  const int y = header.bottom + 2;
  // The move loop runs inside the press and takes the rest of the drag from the queue.
  const POINT press = guiPoint(150, y);
  win32ui::injectMouse(WM_MOUSEMOVE, press);
  win32ui::injectMouse(WM_LBUTTONDOWN, press);
  // The move and the release must be queued before pumping starts, or the move loop would find no
  // end of the drag. The window has to follow by the same 40 and 30 pixels.
  win32ui::injectMouse(WM_MOUSEMOVE, POINT{press.x + 40, press.y + 30});
  win32ui::injectMouse(WM_LBUTTONUP, POINT{press.x + 40, press.y + 30});
  uihost::pump();
  recorder.stop();
  auto entries = recorder.entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].wp, WPARAM(HTCAPTION));
  RECT after;
  m_window->GetWindowRect(&after);
  EXPECT_EQ(after.left, before.left + 40);
  EXPECT_EQ(after.top, before.top + 30);
  EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(MainWindowFixture, TabBeeps) {
  createWindow();
  std::vector<UINT> beeps;
  // The sink writes into a local vector and is therefore reset before the test ends. The
  // comparison expects a single entry, so Tab beeps once and the letter key not at all.
  win32::setSoundSink([&](const win32::SoundEvent &e) {
    if (e.kind == win32::SoundEvent::Kind::Beep)
      beeps.push_back(e.beepType);
  });
  m_window->SendMessage(WM_KEYDOWN, VK_TAB, 0);
  m_window->SendMessage(WM_KEYDOWN, 'A', 0);
  win32::setSoundSink(nullptr);
  EXPECT_EQ(beeps, (std::vector<UINT>{0xFFFFFFFFu}));
}

// ---- bars ----

std::string buttonTexts(NEB_CCmdBar &bar, int index) {
  char text[128] = {}, bold[128] = {};
  C32BUTTONINFO info{};
  info.mask = C32BIF_TEXT | C32BIF_TEXT2;
  info.text = text;
  info.textSize = sizeof(text);
  info.text2 = bold;
  info.text2Size = sizeof(bold);
  bar.getButton(index, &info);
  // Both texts are joined into one string, the bold one first, so a single comparison covers them:
  // "Ann && Co|(Away)". A button without bold text gives a string that starts with the bar.
  return std::string(bold) + "|" + text;
}

TEST_F(MainWindowFixture, TheNameButtonShowsTheNameLiterallyAndTheStatus) {
  createWindow();
  place(300, 500, 100, 100, -1);
  m_window->setMyNameText("Ann & Co");
  m_window->showMyStatus(LUM_MMS_EUserStatus_AWAY);
  // The bold text is kept with one level of markers, which its drawing takes off ("Ann & Co"
  // on the screen; the goldens show it).
  EXPECT_EQ(buttonTexts(m_window->buttonBar(), m_window->nameButtonId()), "Ann && Co|(Away)");
  // The user's own offline status is shown like online, with the same text and image. The image
  // index is looked up by name in the scheme, so the test does not depend on the order of the
  // images.
  const struct {
    int status;
    const char *text;
    LPCTSTR image;
  } cases[] = {{LUM_MMS_EUserStatus_IDLE, "(Idle)", TEXT("statusidle")},
               {LUM_MMS_EUserStatus_DND, "(Do Not Disturb)", TEXT("statusdnd")},
               {LUM_MMS_EUserStatus_AWAY, "(Away)", TEXT("statusaway")},
               {LUM_MMS_EUserStatus_ONLINE, "(Online)", TEXT("desktopon")},
               {LUM_MMS_EUserStatus_OFFLINE, "(Online)", TEXT("desktopon")}};
  for (const auto &c : cases) {
    m_window->showMyStatus(c.status);
    EXPECT_EQ(std::string(static_cast<LPCTSTR>(m_window->myStatusText())), c.text);
    C32BUTTONINFO info{};
    info.mask = C32BIF_IMAGE;
    m_window->buttonBar().getButton(m_window->statusButtonId(), &info);
    EXPECT_EQ(info.image, m_scheme->getStatusIndex(c.image)) << c.text;
  }
}

TEST_F(MainWindowFixture, TheButtonBarWithoutOptionalFeaturesAndTheFilterPane) {
  createWindow();
  place(300, 500, 100, 100, -1);
  // status, name, separator, filter
  EXPECT_EQ(m_window->buttonBar().getButtonCount(), 4);
  // The ids are positions in the bar, and -1 stands for a button that is not there. The filter
  // button therefore moves with the optional ones: without them it is at 3, after status, name and
  // separator.
  EXPECT_EQ(m_window->statusButtonId(), 0);
  EXPECT_EQ(m_window->nameButtonId(), 1);
  EXPECT_EQ(m_window->filterButtonId(), 3);
  EXPECT_EQ(m_window->printButtonId(), -1);
  EXPECT_EQ(m_window->replicateButtonId(), -1);
  EXPECT_EQ(m_window->instantNetworkButtonId(), -1);
  const _SB_PANE *pane = m_window->statusBar().pane(1);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(std::string(static_cast<LPCTSTR>(pane->text)), "(No Filter)");
  EXPECT_EQ(pane->width, 120);
  EXPECT_EQ(std::string(static_cast<LPCTSTR>(pane->tooltip)), "Currently-active Filter");
  EXPECT_EQ(m_window->statusBar().trayIcon(2), nullptr); // no security installed
}

// ---- the custom tool bar ----

TEST_F(MainWindowFixture, ToolCommandsAreParsed) {
  createWindow();
  // A quoted program ends at the closing quote, or at the end of the text if there is none; an
  // unquoted one ends at the first blank. The arguments lose the blanks around them but keep those
  // inside, as in "-a  b". The folder is the program's path up to its last slash or backslash,
  // without that character, and is empty if there is none.
  const struct {
    const char *text, *program, *arguments, *folder;
  } cases[] = {
      {"\"/opt/My Tools/run tool\"  -a  b  ", "/opt/My Tools/run tool", "-a  b", "/opt/My Tools"},
      {"gedit notes.txt", "gedit", "notes.txt", ""},
      {"C:\\Tools\\calc.exe /x", "C:\\Tools\\calc.exe", "/x", "C:\\Tools"},
      {"C:\\calc.exe", "C:\\calc.exe", "", "C:"}, // no drive rule
      {"/usr/bin/xterm", "/usr/bin/xterm", "", "/usr/bin"},
      {"\"/opt/tool with blank -x", "/opt/tool with blank -x", "", "/opt"}, // no closing quote
      {"\"/opt/t\"", "/opt/t", "", "/opt"},
      {"   ", "", "", ""},
  };
  // Ids are handed out in order of parsing, and even the command made of blanks uses one up. The
  // eight cases run from ID_FIRST_TOOL to ID_FIRST_TOOL + 7.
  int expectedId = CfrmMain::ID_FIRST_TOOL;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    TBCommand *record = m_window->parseToolCommand(c.text);
    EXPECT_EQ(record->nCommand, expectedId++);
    EXPECT_EQ(std::string(static_cast<LPCTSTR>(record->strProgram)), c.program);
    EXPECT_EQ(std::string(static_cast<LPCTSTR>(record->strArguments)), c.arguments);
    EXPECT_EQ(std::string(static_cast<LPCTSTR>(record->strFolder)), c.folder);
    EXPECT_EQ(m_window->findToolCommand(record->nCommand), record);
  }
  m_window->clearToolCommands();
  EXPECT_EQ(m_window->toolCommandCount(), 0);
}

TEST_F(MainWindowFixture, AToolButtonRunsItsProgramWithItsArgumentsAndNoShell) {
  testsupport::TempDir dir;
  const std::string script = (dir.path() / "record tool").string();
  const std::string out = (dir.path() / "argv.txt").string();
  {
    std::ofstream f(script);
    // The script writes one argument per line to a side file and renames it at the end, so the
    // output file exists only once it is complete and the wait below cannot read half of it.
    f << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out << ".part'\nmv '" << out
      << ".part' '" << out << "'\n";
  }
  ::chmod(script.c_str(), 0755);
  createWindow();
  // The path contains a blank and needs its quotes. "two words" must arrive as one argument and
  // $HOME;x unchanged; a shell would have replaced the variable and split the line at the
  // semicolon.
  TBCommand *record = m_window->parseToolCommand(("\"" + script + "\" one \"two words\" $HOME;x").c_str());
  // Success here does not mean that the program has finished, so the test waits for its file, at
  // most 3000 times 10 ms, or 30 seconds.
  EXPECT_TRUE(m_window->launchToolCommand(record->nCommand));
  // The child writes its file and renames it when done.
  for (int i = 0; i < 3000 && !std::filesystem::exists(out); ++i)
    ::usleep(10000);
  std::ifstream f(out);
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "one\ntwo words\n$HOME;x\n");
}

} // namespace

namespace {

void setToolItem(int n, const char *label, const char *icon, const char *command) {
  LUM_CString application;
  LUM_CApp::getInstance()->getAppNameAndInstance(application);
  // Item 2, for example, is stored in the section ToolBarItems\2 of the application's preferences.
  // The tool bar takes the items up when the window is created, so they must be written before
  // createWindow().
  LUM_CPreferences section(static_cast<const TCHAR *>(application), ("ToolBarItems\\" + std::to_string(n)).c_str(), "");
  section.setPreference("Label", label);
  section.setPreference("Icon", icon);
  section.setPreference("ToolTip", "");
  section.setPreference("Command", command);
}

TEST_F(MainWindowFixture, TheToolBarFromThePreferences) {
  // An item with neither label nor icon adds nothing; one without command is inert; the spring
  // comes first.
  setToolItem(0, "Inert", "", "");
  // An icon that cannot be loaded counts as no icon, so without a label this item adds no button
  // although it has a command. It uses up no command id either: the Shell item after it still gets
  // ID_FIRST_TOOL.
  setToolItem(1, "", "no-such-icon.ico", "/bin/true");
  setToolItem(2, " Shell ", "", "/no/such/program -x");
  setToolItem(3, "", "", "");
  createWindow();
  NEB_CCmdBar &bar = m_window->toolBar();
  ASSERT_EQ(bar.getButtonCount(), 5); // spring, separator, inert, separator, the missing program
  C32BUTTONINFO info{};
  // The mask selects which fields getButton fills in. The structure is cleared between the queries
  // so that no value of the previous button is left in it.
  info.mask = C32BIF_SPRING | C32BIF_INERT;
  bar.getButton(0, &info);
  EXPECT_TRUE(info.spring);
  info = {};
  info.mask = C32BIF_INERT | C32BIF_COMMAND;
  bar.getButton(2, &info);
  EXPECT_TRUE(info.inert);
  info = {};
  info.mask = C32BIF_ENABLED | C32BIF_COMMAND;
  bar.getButton(4, &info);
  EXPECT_EQ(info.command, CfrmMain::ID_FIRST_TOOL);
  EXPECT_FALSE(info.enabled); // the program cannot be found
  destroyWindow();
  // Only item 0 is emptied; items 1 to 3 are not rewritten, and the bar is still expected to have
  // no buttons.
  setToolItem(0, "", "", "");
  createWindow();
  EXPECT_EQ(m_window->toolBar().getButtonCount(), 0); // no items: no spring, bar hidden
}

// ---- goldens ----

// The window as the screen shows it: at the first start's size and sections, with the room row,
// and with the user section closed.
TEST_F(MainWindowFixture, Goldens) {
  const struct {
    const char *golden;
    bool users, groups, rooms;
  } cases[] = {{"main_first_start", true, false, false},
               {"main_room_row", true, false, true},
               {"main_users_closed", false, true, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.golden);
    // A new window for each image keeps sizes and sections of one case out of the next. Name and
    // status are the same throughout, so the images differ only by the sections and the room row.
    createWindow();
    m_window->setMyNameText("Ann & Co");
    m_window->showMyStatus(LUM_MMS_EUserStatus_ONLINE);
    m_window->setToolbarShown(c.rooms);
    // Switching the room row on changes the window's height, so the size is set after it.
    place(250, 400, 150, 150, 80, c.users, c.groups);
    ::RedrawWindow(m_window->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    uihost::pump();
    uitest::expectGolden(uihost::captureWindow(m_window->GetSafeHwnd()), c.golden, true);
    destroyWindow();
  }
}

} // namespace
