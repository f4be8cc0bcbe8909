// The handheld's tab strip: its slots, the parent's say on the current tab, and the colours
// the page and the children take.
#include "CETest.h"
#include "NEB_CTabStrip.h"

#include <memory>
#include <vector>

namespace {

// A plain parent that records the strip's notifications, answers the question before a change
// as told, and hands out its own brush for the band's background.
struct Notice {
  // An index of -1 stands for no tab, as oldIndex does when the first tab is chosen.
  int code, oldIndex, newIndex;
  bool operator==(const Notice &o) const {
    return code == o.code && oldIndex == o.oldIndex && newIndex == o.newIndex;
  }
};
// The window procedure is a free function with no way to the fixture, so it shares these globals
// with the tests; SetUp sets them anew for each one.
std::vector<Notice> g_notices;
LRESULT g_refuse = 0;
HBRUSH g_parentBrush = nullptr;

// A nonzero answer to NEB_TSN_SELCHANGING refuses the change, so g_refuse decides there and the
// other codes get 0. Notices are recorded before the answer, so refused questions are in the list
// too.
LRESULT stripParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    const auto *notice = reinterpret_cast<const NEB_NMTABSTRIP *>(lParam);
    g_notices.push_back({int(notice->hdr.code), notice->oldIndex, notice->newIndex});
    return int(notice->hdr.code) == NEB_TSN_SELCHANGING ? g_refuse : 0;
  }
  if (message == WM_CTLCOLORDLG) return LRESULT(g_parentBrush);
  return DefWindowProc(window, message, wParam, lParam);
}

// lbColor is a plain colour only for a solid brush, so this is no use for pattern brushes.
COLORREF brushColour(HBRUSH brush) {
  LOGBRUSH logBrush{};
  GetObject(brush, sizeof logBrush, &logBrush);
  return logBrush.lbColor;
}

// A COLORREF has red in its low byte, while a captured pixel has it in bits 16 to 23. RGB(10, 200,
// 30) is 0x1EC80A as a COLORREF and becomes 0x0AC81E here.
uint32_t rgb(COLORREF colour) {
  return (uint32_t(GetRValue(colour)) << 16) | (uint32_t(GetGValue(colour)) << 8) | GetBValue(colour);
}

class TabStrip : public cetest::CETest {
protected:
  // The brush is made before the windows because the parent hands it out as soon as the strip
  // asks. Inserting the three tabs chooses none, so each test starts with -1 as the current tab.
  void SetUp() override {
    CETest::SetUp();
    g_notices.clear();
    g_refuse = 0;
    g_parentBrush = CreateSolidBrush(RGB(10, 200, 30));
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = stripParentProc;
    windowClass.lpszClassName = TEXT("TabStripTestParent");
    // The result is not checked: a class still registered by an earlier test has the same window
    // procedure and serves as well.
    RegisterClass(&windowClass);
    parent = CreateWindowEx(0, TEXT("TabStripTestParent"), TEXT(""), WS_POPUP | WS_VISIBLE, 0, 30, 240, 200, nullptr,
                            nullptr, nullptr, nullptr);
    strip = std::make_unique<NEB_CTabStrip>();
    // The popup and border styles are passed on purpose, so that the style test can see them
    // dropped. The strip is 240 wide and 180 high.
    ASSERT_TRUE(strip->create(0, WS_VISIBLE | WS_BORDER | WS_POPUP, RECT{0, 10, 240, 190}, CWnd::FromHandle(parent), 7));
    strip->insertItem(0, TEXT("File/Print Status"), -1, RGB(239, 244, 11));
    strip->insertItem(1, TEXT("Chat"), -1, RGB(148, 173, 239));
    strip->insertItem(2, TEXT("Info"), -1, NEB_TS_DEFAULTCOLOR);
    uihost::pump();
  }
  // The strip goes first, while its parent window still exists, and the brush last, since the
  // parent's procedure returns it.
  void TearDown() override {
    strip.reset();
    DestroyWindow(parent);
    DeleteObject(g_parentBrush);
    CETest::TearDown();
  }
  void tap(int index) {
    RECT tab = strip->itemRect(index);
    POINT at{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2};
    ClientToScreen(strip->m_hWnd, &at);
    uitest::Input::click(at.x, at.y);
  }
  // Pumping first lets pending painting finish before the capture. The centre of the page keeps
  // clear of its frame.
  uint32_t pagePixel() {
    uihost::pump();
    RECT page{};
    strip->getDisplayRect(page);
    POINT at{(page.left + page.right) / 2, (page.top + page.bottom) / 2};
    ClientToScreen(strip->m_hWnd, &at);
    return uihost::captureScreen().at(at.x, at.y);
  }

  HWND parent = nullptr;
  std::unique_ptr<NEB_CTabStrip> strip;
};

TEST_F(TabStrip, TheStripIsAChildWithoutBorderAndFramesItsPageBelowTheBand) {
  const DWORD style = DWORD(GetWindowLong(strip->m_hWnd, GWL_STYLE));
  EXPECT_EQ(DWORD(WS_CHILD), style & (WS_CHILD | WS_POPUP | WS_BORDER | WS_DLGFRAME));
  EXPECT_GT(strip->bandRect().bottom, 0);
  RECT page{};
  ASSERT_TRUE(strip->getDisplayRect(page));
  // From 240 by 180, a frame one pixel wide leaves 1, 239 and 179; the top has no extra pixel, as
  // the page starts right at the band's bottom.
  EXPECT_EQ(cetest::str(RECT{1, strip->bandRect().bottom, 239, 179}), cetest::str(page));
  const RECT first = strip->itemRect(0), second = strip->itemRect(1);
  EXPECT_EQ(0, first.left);
  EXPECT_EQ(first.right + 2, second.left) << "tabs two pixels apart";
  EXPECT_EQ(-1, strip->getCurSel());
}

TEST_F(TabStrip, TappingATabAsksTheParentAndTappingTheCurrentOneSendsNothing) {
  tap(1);
  EXPECT_EQ(1, strip->getCurSel());
  EXPECT_EQ((std::vector<Notice>{{NEB_TSN_SELCHANGING, -1, 1}, {NEB_TSN_SELCHANGE, -1, 1}}), g_notices);
  g_notices.clear();
  tap(1);
  EXPECT_TRUE(g_notices.empty());
  EXPECT_EQ(-1, strip->setCurSel(1)) << "the current tab again changes nothing";
  EXPECT_TRUE(g_notices.empty());
  // A change that goes through returns the tab that was current before, here 1; -1 above meant
  // that nothing changed.
  EXPECT_EQ(1, strip->setCurSel(0));
  EXPECT_EQ((std::vector<Notice>{{NEB_TSN_SELCHANGING, 1, 0}, {NEB_TSN_SELCHANGE, 1, 0}}), g_notices);
}

TEST_F(TabStrip, AParentThatRefusesKeepsTheCurrentTabAndHearsNoChange) {
  strip->setCurSel(0);
  g_notices.clear();
  // Set only after tab 0 has been chosen, as that choice would be refused too.
  g_refuse = 1;
  tap(2);
  EXPECT_EQ(0, strip->getCurSel());
  EXPECT_EQ(-1, strip->setCurSel(1));
  EXPECT_EQ(0, strip->getCurSel());
  // Both questions name 0 as the old tab, because the first refusal left it current.
  EXPECT_EQ((std::vector<Notice>{{NEB_TSN_SELCHANGING, 0, 2}, {NEB_TSN_SELCHANGING, 0, 1}}), g_notices);
}

TEST_F(TabStrip, ThePageAndTheChildrenTakeTheCurrentTabsColourOrTheStripsBackground) {
  // Tabs 0 and 1 have colours of their own; tab 2 was inserted with NEB_TS_DEFAULTCOLOR and so
  // falls back on the second colour given here.
  strip->setColors(NEB_TS_DEFAULTCOLOR, RGB(20, 40, 60));
  EXPECT_EQ(rgb(RGB(20, 40, 60)), pagePixel()) << "no current tab: the background colour";
  strip->setCurSel(1);
  EXPECT_EQ(rgb(RGB(148, 173, 239)), pagePixel());
  HDC dc = GetDC(strip->m_hWnd);
  EXPECT_EQ(RGB(148, 173, 239), brushColour(HBRUSH(SendMessage(strip->m_hWnd, WM_CTLCOLORSTATIC, WPARAM(dc), 0))));
  EXPECT_EQ(TRANSPARENT, GetBkMode(dc)) << "static text on a page draws without a background";
  ReleaseDC(strip->m_hWnd, dc);
  strip->setCurSel(2);
  EXPECT_EQ(rgb(RGB(20, 40, 60)), pagePixel()) << "0xFF000000 stands for the strip's colour";
  EXPECT_EQ(RGB(20, 40, 60), brushColour(HBRUSH(SendMessage(strip->m_hWnd, WM_CTLCOLORDLG, 0, 0))));
  strip->setColors(NEB_TS_DEFAULTCOLOR, NEB_TS_DEFAULTCOLOR);
  EXPECT_EQ(rgb(GetSysColor(COLOR_WINDOW)), pagePixel()) << "and the default background the window colour";
}

TEST_F(TabStrip, TheBandShowsTheParentsBackgroundBesideTheTabs) {
  uihost::pump();
  // Ten pixels right of the last tab is still in the band but on no tab, so the parent's brush
  // must show there.
  POINT beside{strip->itemRect(2).right + 10, 2};
  ClientToScreen(strip->m_hWnd, &beside);
  EXPECT_EQ(rgb(RGB(10, 200, 30)), uihost::captureScreen().at(beside.x, beside.y));
}

TEST_F(TabStrip, MarkingATabClearsTheMarkOnEveryOther) {
  strip->setItemState(0, NEB_TSIS_MARKED | NEB_TSIS_BOLD, NEB_TSIS_MARKED | NEB_TSIS_BOLD);
  strip->setItemState(2, NEB_TSIS_MARKED, NEB_TSIS_MARKED);
  EXPECT_EQ(0u, strip->getItemState(0, NEB_TSIS_MARKED));
  EXPECT_EQ(UINT(NEB_TSIS_BOLD), strip->getItemState(0, 0xFF)) << "only the mark goes";
  EXPECT_EQ(UINT(NEB_TSIS_MARKED), strip->getItemState(2, 0xFF));
  // The search starts after the given index: -1 takes in tab 0, while 2 leaves out the marked tab
  // itself.
  EXPECT_EQ(2, strip->getNextItem(-1, NEB_TSIS_MARKED));
  EXPECT_EQ(-1, strip->getNextItem(2, NEB_TSIS_MARKED));
  NEB_TTabItemInfo inserted;
  inserted.mask = NEB_TSIF_TEXT | NEB_TSIF_STATE;
  inserted.text = TEXT("New");
  inserted.stateMask = inserted.state = NEB_TSIS_MARKED;
  // The returned index is used rather than 3, since an insertion may land in another slot than the
  // one asked for.
  const int added = strip->insertItemInfo(3, inserted);
  EXPECT_EQ(added, strip->getNextItem(-1, NEB_TSIS_MARKED)) << "an inserted marked tab takes the mark too";
}

TEST_F(TabStrip, OverlaysOutsideOneToFourAreStoredAsNone) {
  // 4 and 5 stand on either side of the upper limit.
  const struct {
    int given, stored;
  } cases[] = {{7, 0}, {-1, 0}, {5, 0}, {4, 4}, {1, 1}, {0, 0}};
  for (const auto &c : cases) {
    strip->setItemOverlay(1, c.given);
    EXPECT_EQ(c.stored, strip->getItemOverlay(1)) << c.given;
  }
  EXPECT_EQ(-1, strip->getItemOverlay(9)) << "no tab";
  EXPECT_EQ(NEB_TS_DEFAULTCOLOR, strip->getItemColor(9));
  EXPECT_EQ(-1, strip->getItemImage(9));
  EXPECT_EQ(0u, strip->getItemData(9));
  EXPECT_TRUE(strip->getItemText(9).IsEmpty());
}

TEST_F(TabStrip, ADeletedMiddleTabLeavesAHoleThatTheNextInsertionAtOrBeforeItFills) {
  strip->setItemData(2, 0x2222);
  ASSERT_TRUE(strip->deleteItem(1));
  EXPECT_FALSE(strip->deleteItem(1)) << "already a hole";
  // The count is of slots, not tabs: two tabs and the hole make 3.
  EXPECT_EQ(3, strip->slotCount());
  EXPECT_EQ(2, strip->findItemText(-1, TEXT("Info"))) << "the others keep their indexes";
  EXPECT_EQ(2, strip->findItemData(-1, 0x2222));
  EXPECT_EQ(-1, strip->findItemText(-1, TEXT("Chat")));
  EXPECT_EQ(1, strip->insertItem(0, TEXT("Again"), -1, NEB_TS_DEFAULTCOLOR)) << "the hole at or after 0";
  EXPECT_EQ(3, strip->slotCount());
  const RECT again = strip->itemRect(1), info = strip->itemRect(2);
  EXPECT_EQ(again.right + 2, info.left) << "laid out again in slot order";
  // With the hole filled, the slots from 1 on move up: "Again" goes from 1 to 2 and "Info" from 2
  // to 3.
  EXPECT_EQ(1, strip->insertItem(1, TEXT("Pushed"), -1, NEB_TS_DEFAULTCOLOR)) << "no hole: in at the index";
  EXPECT_EQ(2, strip->findItemText(-1, TEXT("Again")));
  EXPECT_EQ(3, strip->findItemText(-1, TEXT("Info")));
}

TEST_F(TabStrip, HitTestsByPartAndBelowTheBand) {
  RECT chat = strip->itemRect(1);
  const POINT onTab{chat.left + 1, chat.top + 1}, below{5, strip->bandRect().bottom + 20};
  EXPECT_EQ(1, strip->hitTest(onTab, NEB_TSHT_ONITEM));
  EXPECT_EQ(-1, strip->hitTest(onTab, NEB_TSHT_ONTEXT)) << "the corner is outside the text";
  EXPECT_EQ(-1, strip->hitTest(below, NEB_TSHT_ONITEM));
  strip->setCurSel(2);
  // The point at x 5 lies under tab 0, yet the answer is 2: the area below the band belongs to the
  // current tab.
  EXPECT_EQ(2, strip->hitTest(below, NEB_TSHT_BELOW));
  EXPECT_EQ(-1, strip->hitTest(POINT{-3, 2}, NEB_TSHT_ONITEM | NEB_TSHT_BELOW)) << "outside the client area";
}

} // namespace
