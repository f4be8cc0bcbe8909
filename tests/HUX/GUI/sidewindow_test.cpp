// The side window under its owner and the info tip at its point.
#include "GuiTest.h"
#include "NEB_CInfoTip.h"
#include "NEB_CSideWindow.h"

namespace {

struct OwnerLog {
  std::vector<std::string> entries;
};
// The window procedure is a plain function with no access to the fixture, so it and the tests
// share this one log.
OwnerLog &ownerLog() {
  static OwnerLog l;
  return l;
}

LRESULT ownerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  static const UINT hyperlink = RegisterWindowMessage(TEXT("WM_NEB_HYPERLINK"));
  if (m == hyperlink) {
    // The message passes ownership of the string, so it is copied into the log and then deleted
    // here.
    CString *url = reinterpret_cast<CString *>(wp);
    ownerLog().entries.push_back("hyperlink " + guitest::u8(*url));
    delete url;
    return 0;
  }
  if (m == WM_NOTIFY) {
    const NEB_NMINFOTIPLINK *nm = reinterpret_cast<const NEB_NMINFOTIPLINK *>(lp);
    // Whether the tip is visible is recorded at the moment of the message. A later look could not
    // tell if the parent was told before or after the closing.
    if (nm->hdr.code == NEB_ITN_LINKCLICK)
      ownerLog().entries.push_back("tip link " + std::to_string(nm->link) + " " + guitest::u8(CString(nm->url)) +
                                   (IsWindowVisible(nm->hdr.hwndFrom) ? " open" : " closed"));
    return 0;
  }
  return DefWindowProc(h, m, wp, lp);
}

HWND makeOwner(int x, int y, int cx, int cy) {
  // Registering the same class name twice fails, so a static initialiser does it once for all the
  // tests.
  static bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = ownerProc;
    wc.lpszClassName = TEXT("SideTestOwner");
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    return RegisterClass(&wc) != 0;
  }();
  (void)registered;
  // The log outlives a test, so each new owner starts with an empty one.
  ownerLog().entries.clear();
  HWND h = CreateWindowEx(0, TEXT("SideTestOwner"), TEXT("O"), WS_POPUP | WS_VISIBLE | WS_CAPTION, x, y, cx, cy,
                          nullptr, nullptr, nullptr, nullptr);
  // Makes the owner active, so that a test can see whether a popup takes the activation away.
  SetActiveWindow(h);
  return h;
}

class Popups : public guitest::GuiTest {
protected:
  void SetUp() override {
    guitest::GuiTest::SetUp();
    font = CreateFont(-13, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, TEXT("Tahoma"));
  }
  // The font is deleted last, so that no window taken down by the base class is left with a
  // deleted font.
  void TearDown() override {
    guitest::GuiTest::TearDown();
    DeleteObject(font);
  }
  HFONT font = nullptr;
};

TEST_F(Popups, SideWindowHangsBelowItsOwner) {
  HWND owner = makeOwner(20, 30, 300, 120);
  NEB_CSideWindow side;
  ASSERT_TRUE(side.Create(TEXT("A note with ^hwww.example.com^h in it, long enough to wrap onto a second line."),
                          font, nullptr, CWnd::FromHandle(owner)));
  uihost::pump();
  RECT o{}, s{};
  GetWindowRect(owner, &o);
  GetWindowRect(side.m_hWnd, &s);
  // The side window takes its owner's width of 300, and the text wraps within it.
  EXPECT_EQ(s.right - s.left, 300);
  EXPECT_EQ(s.left, o.left);
  EXPECT_EQ(s.top, o.bottom + 4);
  EXPECT_TRUE(side.IsWindowVisible());
  EXPECT_EQ(GetActiveWindow(), owner); // shown without taking the activation
  // the text sits 7 pixels inside: the client height is the text's and 14
  RECT c{};
  side.GetClientRect(&c);
  EXPECT_EQ(c.bottom, side.textFormat().getSize().cy + 14);
  EXPECT_GE(side.textFormat().getLineCount(), 2);
  // it follows the owner when asked
  SetWindowPos(owner, nullptr, 60, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  side.updateLayout();
  GetWindowRect(owner, &o);
  GetWindowRect(side.m_hWnd, &s);
  EXPECT_EQ(s.left, 60);
  EXPECT_EQ(s.top, o.bottom + 4);
  // a click on the link tells the owner
  const _TFRun *link = side.textFormat().getRun(0, 6);
  ASSERT_TRUE(link && link->style.link == 0);
  // A run's rectangle is relative to the text, so the inset of 7 is added. The further 2 pixels
  // put the point inside the link rather than on its edge.
  POINT p = guitest::screenPoint(side.m_hWnd, 7 + link->rect.left + 2, 7 + link->rect.top + 2);
  guitest::mouse(WM_LBUTTONDOWN, p);
  guitest::mouse(WM_LBUTTONUP, p);
  EXPECT_EQ(ownerLog().entries, std::vector<std::string>{"hyperlink http://www.example.com"});
}

TEST_F(Popups, TipPlacement) {
  HWND owner = makeOwner(0, 0, 200, 100);
  struct Case {
    DWORD bits;
    int dx, dy; // where the tip's top left lies against the point, in halves of its size
  } cases[] = {{0x3 | 0xC, -1, -1}, {0x1, -2, 0}, {0x4, 0, -2}, {0x0, 0, 0}, {0x2 | 0x8, 0, 0}, {0x1 | 0x4, -2, -2}};
  // The bits are part of the creation style, so each case needs a tip of its own.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bits);
    NEB_CInfoTip tip;
    ASSERT_TRUE(tip.Create(WS_EX_TOOLWINDOW, WS_POPUP | WS_BORDER | c.bits, CWnd::FromHandle(owner), 4));
    tip.setFont(font);
    tip.setContent(TEXT("Busy ^b9:00^b to 10:00"), nullptr, CSize(0, 0));
    tip.showAt(TRUE, POINT{500, 400});
    RECT r{};
    GetWindowRect(tip.m_hWnd, &r);
    const int cx = r.right - r.left, cy = r.bottom - r.top;
    // The border adds one pixel on either side to the tip's own size.
    EXPECT_EQ(cx, tip.getTipSize().cx + 2);
    // With dx -2 the left edge is 500 - cx, so the tip ends at the point. With -1 it is centred on
    // it, and for an odd width of 101 the division gives -50.
    EXPECT_EQ(r.left, 500 + c.dx * cx / 2);
    EXPECT_EQ(r.top, 400 + c.dy * cy / 2);
    tip.showAt(FALSE, POINT{0, 0});
  }
}

TEST_F(Popups, TipSizeWithIcon) {
  HWND owner = makeOwner(0, 0, 200, 100);
  NEB_CInfoTip tip;
  ASSERT_TRUE(tip.Create(0, WS_POPUP, CWnd::FromHandle(owner), 4));
  tip.setFont(font);
  tip.setContent(TEXT("text"), guitest::solidIcon(16, RGB(200, 0, 0)), CSize(16, 16));
  // From left to right: margin 3, icon 16, gap 2, text, margin 3. The text therefore starts at 3 +
  // 16 + 2 = 21, as checked below.
  EXPECT_EQ(tip.getTipSize().cx, tip.textFormat().getSize().cx + 3 + 16 + 2 + 3);
  EXPECT_EQ(tip.getTipSize().cy, tip.textFormat().getSize().cy + 4);
  EXPECT_EQ(tip.textFormat().getOrigin().x, 21);
}

TEST_F(Popups, TipClosesOnClickAndGivesTheFocusBack) {
  HWND owner = makeOwner(0, 0, 300, 200);
  HWND field = CreateWindowEx(0, TEXT("Edit"), TEXT(""), WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, owner, nullptr,
                              nullptr, nullptr);
  // The tip takes the focus when it shows, so a known window must hold it beforehand for the
  // return to be visible.
  SetFocus(field);
  NEB_CInfoTip tip;
  ASSERT_TRUE(tip.Create(0, WS_POPUP | WS_BORDER, CWnd::FromHandle(owner), 4));
  tip.setFont(font);
  tip.setContent(TEXT("See ^hwww.example.com^h"), nullptr, CSize(0, 0));
  tip.showAt(TRUE, POINT{100, 100});
  EXPECT_TRUE(tip.isShown());
  EXPECT_EQ(GetFocus(), tip.m_hWnd);
  // a click anywhere closes it
#ifdef MARVANE_HANDHELD
  // the handheld's tip closes when the click takes its focus; the focus stays where it went
  uitest::Input::click(250, 180);
  // The point 250, 180 lies in the owner, outside the field, so the focus is expected on the owner
  // and is not handed back to the field.
  EXPECT_EQ(GetFocus(), owner);
#else
  EXPECT_EQ(GetCapture(), tip.m_hWnd); // so the click comes to it
  uitest::Input::click(250, 180);
  EXPECT_EQ(GetFocus(), field);
#endif
  EXPECT_FALSE(tip.isShown());
  EXPECT_FALSE(tip.IsWindowVisible());
  // A click that misses the link closes the tip without a message to the parent.
  EXPECT_TRUE(ownerLog().entries.empty());
  // a click on its link tells the parent first, while it is still open
  SetFocus(field);
  // The same tip is shown again with the content it already has, so closing hides it and does not
  // use it up.
  tip.showAt(TRUE, POINT{100, 100});
  const _TFRun *link = tip.textFormat().getRun(0, 2);
  ASSERT_TRUE(link && link->style.link == 0);
  // The text's own origin is asked for, because it moves with the tip's layout, for instance when
  // there is an icon.
  POINT origin = tip.textFormat().getOrigin();
  POINT p = guitest::screenPoint(tip.m_hWnd, origin.x + link->rect.left + 2, origin.y + link->rect.top + 2);
  uitest::Input::click(p.x, p.y);
  // The word "open" proves the order: the parent heard of the link while the tip was still
  // visible, and the tip closed afterwards.
  EXPECT_EQ(ownerLog().entries, std::vector<std::string>{"tip link 0 http://www.example.com open"});
  EXPECT_FALSE(tip.IsWindowVisible());
  EXPECT_EQ(GetFocus(), field);
  // a key closes it too
  SetFocus(field);
  tip.showAt(TRUE, POINT{100, 100});
  uitest::Input::key(VK_ESCAPE);
  EXPECT_FALSE(tip.isShown());
  EXPECT_EQ(GetFocus(), field);
}

} // namespace
