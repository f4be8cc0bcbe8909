// The transfer progress list: what an entry's count, bar and status show, the lingering removal
// on the one-second timer, the stylus on an entry's button, long lines, key texts and scrolling,
// read back from the screen and from the parent's notifications.
#include "CETest.h"
#include "NEB_CProgressListCtrl.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A plain parent that records the list's notifications as "<code> <id>".
std::vector<std::string> g_notes;

// Each WM_NOTIFY becomes one string in arrival order, such as "-502" or "-500 1". The cast to the
// larger structure is made for each code, but nItem is read for a button click alone, so other
// notes carry no id. Tests compare the whole vector, which makes an extra or repeated notification
// fail as well as a missing one.
LRESULT listParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    const auto *note = reinterpret_cast<const NEB_NMPROGRESSLIST *>(lParam);
    const int code = int(note->hdr.code);
    g_notes.push_back(std::to_string(code) + (code == NEB_PLN_BUTTONCLICK ? " " + std::to_string(note->nItem) : ""));
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

// A COLORREF keeps red in its lowest byte while the captured image is compared as 0xRRGGBB, so the
// channels swap ends: RGB(255, 0, 0) is 0x0000FF as a COLORREF and 0xFF0000 here.
uint32_t rgb(COLORREF colour) {
  return (uint32_t(GetRValue(colour)) << 16) | (uint32_t(GetGValue(colour)) << 8) | GetBValue(colour);
}

// The parent sits 30 pixels below the top of the screen, so client and screen coordinates differ
// and points must go through screen() before they are clicked or read from a capture.
const int kTop = 30, kWidth = 240, kHeight = 200;

class ProgressList : public cetest::CETest {
protected:
  void SetUp() override {
    CETest::SetUp();
    // The notes are global and outlive a fixture, so they are cleared before the list exists to
    // notify anyone.
    g_notes.clear();
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = listParentProc;
    windowClass.lpszClassName = TEXT("ProgressListTestParent");
    RegisterClass(&windowClass);
    parent = CreateWindowEx(0, TEXT("ProgressListTestParent"), TEXT(""), WS_POPUP | WS_VISIBLE, 0, kTop, kWidth,
                            kHeight, nullptr, nullptr, nullptr, nullptr);
    list = std::make_unique<NEB_CProgressListCtrl>();
    // The popup style is passed on purpose: the first test checks that the list still ends up as a
    // child. A failed assertion leaves SetUp here with the font and image list still null, and
    // TearDown runs all the same.
    ASSERT_TRUE(list->create(0, WS_VISIBLE | WS_POPUP | WS_BORDER, RECT{0, 0, kWidth, kHeight}, CWnd::FromHandle(parent), 1024));
    // A negative height asks for 13-pixel characters rather than 13-pixel cells. The rows that
    // firstLineBottom() covers depend on this font.
    font = CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, TEXT("Tahoma"));
    list->SendMessage(WM_SETFONT, WPARAM(font), 1);
    buttons = ImageList_Create(12, 12, ILC_COLOR24, 1, 1);
    HDC screen = GetDC(nullptr);
    HBITMAP square = CreateCompatibleBitmap(screen, 12, 12);
    ReleaseDC(nullptr, screen);
    // ImageList_Add copies the bitmap, so the square can be deleted straight after. The copy has
    // index 0, which is the button image that running() names.
    ImageList_Add(buttons, square, nullptr);
    DeleteObject(square);
    list->setButtonImageList(buttons);
    uihost::pump();
  }
  // The list goes first, while the parent, image list and font it was given still exist.
  void TearDown() override {
    list.reset();
    DestroyWindow(parent);
    ImageList_Destroy(buttons);
    DeleteObject(font);
    CETest::TearDown();
  }
  // The baseline entry: started, nothing done out of 3, with an enabled button. Tests change
  // single fields from here, so changing a default shifts the expectations of many of them.
  CProgressItemInfo running(const TCHAR *first = TEXT("report.doc")) {
    CProgressItemInfo item;
    item.dwKey = 7;
    item.strText = first;
    item.strSubText = TEXT("to %s");
    item.nTotal = 3;
    item.bStarted = TRUE;
    item.nButtonImage = 0;
    item.bButtonEnabled = TRUE;
    return item;
  }
  // The screen point of a point in the list's client area.
  POINT screen(int x, int y) {
    POINT at{x, y};
    ClientToScreen(list->m_hWnd, &at);
    return at;
  }
  // Pending messages are handled before the capture, so that repaints caused by the preceding
  // calls are in the picture.
  uihost::Image shot() {
    uihost::pump();
    return uihost::captureScreen();
  }
  // Pixels of the colour in the first entry's rows [top, bottom) of the client area.
  int pixelsOf(const uihost::Image &image, COLORREF colour, int top, int bottom, int *leftmost = nullptr,
               int *rightmost = nullptr) {
    int count = 0;
    RECT client{};
    list->GetClientRect(&client);
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < client.right; ++x) {
        const POINT at = screen(x, y);
        // The match is exact, so a pixel blended between text and background colours is not
        // counted.
        if (image.at(at.x, at.y) != rgb(colour)) continue;
        ++count;
        // The first match sets leftmost whatever the caller stored there. The rightmost value has
        // no such start, so callers must pass it in as 0 or lower. With no match both stay
        // untouched.
        if (leftmost && (count == 1 || x < *leftmost)) *leftmost = x;
        if (rightmost && x > *rightmost) *rightmost = x;
      }
    return count;
  }
  // The colour at a point of the first entry's bar, from its left end in hundredths of its
  // length (the bar spans 3 to the button's left edge less 3, and its last row).
  uint32_t barAt(const uihost::Image &image, int hundredths) {
    // Id 0 is the first entry added, so this helper fits tests that measure that entry. An empty
    // rectangle means no button, and the bar then reaches towards the right edge: right is 240 - 3
    // - 3 = 234, and 5 hundredths falls at 3 + 231 * 5 / 100 = 14.
    const RECT button = list->buttonRect(0);
    const int left = 3, right = (button.right > button.left ? button.left : kWidth - 3) - 3;
    const POINT at = screen(left + (right - left) * hundredths / 100, list->entryHeight() - 4);
    return image.at(at.x, at.y);
  }
  // The exclusive lower bound of the first text line: 3 pixels of margin and 16 of text, so rows 0
  // to 18 are searched.
  int firstLineBottom() { return 3 + 16; }
  // Leaves the button held down, so slide() and lift() can continue the same gesture. Pumping
  // after each step lets the list react before the next one.
  void press(POINT at) {
    win32ui::injectMouse(WM_MOUSEMOVE, at);
    win32ui::injectMouse(WM_LBUTTONDOWN, at);
    uihost::pump();
  }
  void slide(POINT at) {
    win32ui::injectMouse(WM_MOUSEMOVE, at);
    uihost::pump();
  }
  void lift(POINT at) {
    win32ui::injectMouse(WM_LBUTTONUP, at);
    uihost::pump();
  }
  // The point is worked out from the current layout, so it must be taken again if the list scrolls
  // or entries above it go.
  POINT buttonCentre(int id) {
    const RECT button = list->buttonRect(id);
    return screen((button.left + button.right) / 2, (button.top + button.bottom) / 2);
  }

  HWND parent = nullptr;
  HFONT font = nullptr;
  HIMAGELIST buttons = nullptr;
  std::unique_ptr<NEB_CProgressListCtrl> list;
  // Holds the list's colours only after a test has called getColors().
  NEB_TProgressListColors colours;
};

TEST_F(ProgressList, TheListIsAChildWithAScrollBarAndTellsItsParentOfItsFirstEntryOnce) {
  const DWORD style = DWORD(GetWindowLong(list->m_hWnd, GWL_STYLE));
  EXPECT_EQ(DWORD(WS_CHILD), style & (WS_CHILD | WS_POPUP));
  // Ids count up from 0, and the two entries together cause a single -502.
  EXPECT_EQ(0, list->addItem(7));
  EXPECT_EQ(1, list->setItem(running()));
  EXPECT_EQ(std::vector<std::string>{"-502"}, g_notes);
  CProgressItemInfo empty;
  ASSERT_TRUE(list->getItem(0, empty));
  EXPECT_EQ(-1, empty.nIcon);
  EXPECT_EQ(-1, empty.nButtonImage);
  EXPECT_EQ(7u, empty.dwKey);
  // Ids 0 and 1 are the ones given so far. These checks come before the loop below, which brings
  // the list to six entries and could make 5 a real id.
  EXPECT_FALSE(list->getItem(5, empty)) << "ids never given";
  EXPECT_FALSE(list->setItemStatus(5, TEXT("x")));
  EXPECT_EQ(0, list->getItemTotal(5));
  EXPECT_FALSE(list->removeItem(5, FALSE));
  EXPECT_EQ(2, list->getItemCount());
  for (int i = 0; i < 4; ++i) list->addItem(7);
  EXPECT_TRUE(GetWindowLong(list->m_hWnd, GWL_STYLE) & WS_VSCROLL) << "the bar shows once the entries overflow";
}

// What one entry's count, bar and status show.
TEST_F(ProgressList, AnEntryShowsItsCountBarAndStatusAsItsFieldsSay) {
  // The colours must be fetched before the table is built, because its rows copy them.
  list->getColors(colours);
  const struct {
    const char *name;
    std::function<void(CProgressItemInfo &)> set;
    bool count;                 // count-colour pixels in the first line
    // Two samples tell the bar's states apart: at 40 percent the near one is filled and the far
    // one is not, while a full or empty bar gives the same colour twice. The bar follows the
    // percent and not the count, so 1 done of 3 at 0 percent stays empty. UINT(-5) is a huge
    // unsigned number and is therefore stored as 100.
    uint32_t near, far;         // bar colour at 5 and 95 hundredths
    UINT storedPercent;
  } cases[] = {
      {"total 3 done 0: no count", [](CProgressItemInfo &i) { i.nPercent = 40; }, false, rgb(colours.crBar),
       rgb(colours.crBarRemainder), 40},
      {"done 1: the count", [](CProgressItemInfo &i) { i.nDone = 1; }, true, rgb(colours.crBarRemainder),
       rgb(colours.crBarRemainder), 0},
      {"150 percent", [](CProgressItemInfo &i) { i.nPercent = 150; }, false, rgb(colours.crBar), rgb(colours.crBar), 100},
      {"a negative percent", [](CProgressItemInfo &i) { i.nPercent = UINT(-5); }, false, rgb(colours.crBar),
       rgb(colours.crBar), 100},
      {"not started", [](CProgressItemInfo &i) { i.nPercent = 80, i.bStarted = FALSE; }, false,
       rgb(colours.crBarRemainder), rgb(colours.crBarRemainder), 80},
      {"a status fills the bar", [](CProgressItemInfo &i) { i.strStatus = TEXT("Transfer Complete"); }, false,
       rgb(colours.crBar), rgb(colours.crBar), 0},
      {"a status with the flag", [](CProgressItemInfo &i) { i.strStatus = TEXT("Error In Transfer"), i.bError = TRUE; },
       false, rgb(colours.crErrorBar), rgb(colours.crErrorBar), 0},
      {"the flag without a status", [](CProgressItemInfo &i) { i.nPercent = 100, i.bError = TRUE; }, false,
       rgb(colours.crBar), rgb(colours.crBar), 100},
  };
  const int id = list->setItem(running());
  for (const auto &c : cases) {
    // Each case starts again from the baseline, so a status or error flag cannot leak into the
    // next row.
    CProgressItemInfo item = running();
    c.set(item);
    ASSERT_TRUE(list->updateItem(id, item)) << c.name;
    const uihost::Image image = shot();
    EXPECT_EQ(c.count, pixelsOf(image, colours.crCountText, 0, firstLineBottom()) > 0) << c.name;
    EXPECT_EQ(c.near, barAt(image, 5)) << c.name;
    EXPECT_EQ(c.far, barAt(image, 95)) << c.name;
    CProgressItemInfo stored;
    list->getItem(id, stored);
    EXPECT_EQ(c.storedPercent, stored.nPercent) << c.name;
  }
  list->setItemPercent(id, 1000);
  list->setItemStatus(id, TEXT(""));
  list->setItemError(id, FALSE);
  CProgressItemInfo stored;
  list->getItem(id, stored);
  EXPECT_EQ(100u, stored.nPercent) << "the setter keeps at most 100 too";
}

TEST_F(ProgressList, ADeferredRemovalLingersWithItsButtonDisabledThenTheLastOneEmptiesTheList) {
  list->setAutoRefresh(10);
  const int first = list->setItem(running()), second = list->setItem(running());
  // Drops the note about the first entry, leaving just what the removals send.
  g_notes.clear();
  ASSERT_TRUE(list->removeItem(first, TRUE));
  ASSERT_TRUE(list->removeItem(second, TRUE));
  CProgressItemInfo item;
  list->getItem(first, item);
  EXPECT_FALSE(item.bButtonEnabled);
  // The clock moves one second at a time with a pump between, so each timer tick is handled
  // separately. After nine ticks a linger of 10 has counted down to 1, and both entries are still
  // there.
  for (int tick = 1; tick < 10; ++tick) {
    uitest::Clock::advance(1000);
    uihost::pump();
    ASSERT_EQ(2, list->getItemCount()) << "after " << tick << " ticks";
  }
  EXPECT_EQ(1, list->countdown(first));
  uitest::Clock::advance(1000);
  uihost::pump();
  EXPECT_TRUE(list->isEmpty()) << "both go at the tenth tick";
  EXPECT_EQ(std::vector<std::string>{"-501"}, g_notes) << "the list empties once";
  // with no linger time a deferred removal is at once
  list->setAutoRefresh(0);
  const int third = list->setItem(running());
  // Adding to the emptied list may notify too, so the notes are cleared before the removal is
  // judged.
  g_notes.clear();
  ASSERT_TRUE(list->removeItem(third, TRUE));
  EXPECT_TRUE(list->isEmpty());
  EXPECT_EQ(std::vector<std::string>{"-501"}, g_notes);
}

TEST_F(ProgressList, AButtonReportsOnlyATapThatEndsOnIt) {
  // An entry above the tested one makes the button's rectangle depend on the entry's offset, not
  // just on its own layout.
  list->setItem(running());
  const int id = list->setItem(running());
  g_notes.clear();
  const RECT button = list->buttonRect(id);
  ASSERT_FALSE(IsRectEmpty(&button));
  RECT client{};
  list->GetClientRect(&client);
  EXPECT_EQ(client.right - 3, button.right) << "three pixels in from the right";
  EXPECT_EQ(2 * list->entryHeight() - 3, button.bottom) << "and from the bottom of the second entry";
  EXPECT_EQ(button.right - button.left, button.bottom - button.top) << "a square";
  // The off point keeps the height of the button's top row but lies far to its left, so it leaves
  // the button without leaving the entry.
  const POINT centre = buttonCentre(id), off = screen(20, button.top);
  press(centre);
  slide(off);
  lift(off);
  EXPECT_TRUE(g_notes.empty()) << "press, slide off, lift: nothing";
  press(centre);
  slide(off);
  slide(centre);
  lift(centre);
  EXPECT_EQ(std::vector<std::string>{"-500 " + std::to_string(id)}, g_notes) << "slide back: the tap";
  g_notes.clear();
  list->setItemButtonEnabled(id, FALSE);
  press(centre);
  lift(centre);
  EXPECT_TRUE(g_notes.empty()) << "a disabled button ignores taps";
  list->setItemButtonEnabled(id, TRUE);
  press(centre);
  // The entry goes while its button is held. The later lift must report nothing, and the mouse
  // capture must have been released.
  list->removeItem(id, FALSE);
  lift(centre);
  EXPECT_TRUE(g_notes.empty()) << "removing the pressed entry ends the tracking";
  EXPECT_EQ(nullptr, GetCapture());
}

TEST_F(ProgressList, ALongFirstLineEndsClearOfTheCountAndAKeyTextRedrawsItsEntries) {
  list->getColors(colours);
  // The %s stands for the text set for the entry's key, so setKeyText() can change this line
  // without an updateItem().
  CProgressItemInfo item = running(TEXT("%s a very long name of a file that goes on and on.doc"));
  item.nDone = 2;
  const int id = list->setItem(item);
  // The second entry differs in its key alone, which makes it the control for the key text change.
  item.dwKey = 8;
  list->setItem(item);
  list->setKeyText(7, TEXT(""));
  uihost::Image image = shot();
  int countLeft = 0, countRight = 0, textLeft = 0, textRight = 0;
  ASSERT_GT(pixelsOf(image, colours.crCountText, 0, firstLineBottom(), &countLeft, &countRight), 0);
  ASSERT_GT(pixelsOf(image, colours.crText, 0, firstLineBottom(), &textLeft, &textRight), 0);
  EXPECT_LT(textRight, countLeft) << "the shortened line stops before the count";
  RECT client{};
  list->GetClientRect(&client);
  EXPECT_LE(countRight, client.right - 3);
  // Both baselines come from the capture taken before the change. The second entry's first line
  // lies exactly one entry height lower.
  const int before = pixelsOf(image, colours.crText, 0, firstLineBottom());
  const int otherBefore = pixelsOf(image, colours.crText, list->entryHeight(), list->entryHeight() + firstLineBottom());
  list->setKeyText(7, TEXT("WWWW"));
  image = shot();
  EXPECT_NE(before, pixelsOf(image, colours.crText, 0, firstLineBottom())) << "the key's entry shows the new text";
  EXPECT_EQ(otherBefore, pixelsOf(image, colours.crText, list->entryHeight(), list->entryHeight() + firstLineBottom()))
      << "another key's entry is unchanged";
  (void)id;
}

TEST_F(ProgressList, ScrollingMovesByEntriesAndPagesAndStopsAtTheEnds) {
  for (int i = 0; i < 8; ++i) list->setItem(running());
  RECT client{};
  list->GetClientRect(&client);
  // The furthest position is one more than content minus client height: with entries 40 high and a
  // client of 198, 320 - 198 + 1 = 123.
  const int content = 8 * list->entryHeight(), largest = content - client.bottom + 1;
  ASSERT_GT(content, client.bottom);
  const struct {
    UINT code;
    int expected;
  } steps[] = {{SB_LINEDOWN, list->entryHeight()}, {SB_PAGEDOWN, list->entryHeight() + client.bottom},
               {SB_BOTTOM, largest},          {SB_LINEDOWN, largest},
               {SB_LINEUP, largest - list->entryHeight()}, {SB_TOP, 0}, {SB_LINEUP, 0}};
  // The steps run in sequence, each starting where the last one stopped, so their order matters.
  // The minimum covers a page down that would pass the end.
  for (const auto &step : steps) {
    list->SendMessage(WM_VSCROLL, MAKEWPARAM(step.code, 0), 0);
    EXPECT_EQ(std::min(step.expected, largest), list->scrollPosition()) << step.code;
  }
  // The thumb position travels in the high word of wParam, so this scrolls to pixel 30, which need
  // not be an entry boundary.
  list->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 30), 0);
  EXPECT_EQ(30, list->scrollPosition());
  const RECT button = list->buttonRect(0);
  EXPECT_EQ(list->entryHeight() - 3 - 30, button.bottom) << "button rectangles follow the scrolling";
}

} // namespace
