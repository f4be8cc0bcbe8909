// The text view and the edit boxes, driven through the input path.
#include "GuiTest.h"
#include "NEB_CEdit.h"
#include "NEB_CPlaceholderEdit.h"
#ifndef UNICODE
#include "NEB_CEntryEdit.h"
#include "NEB_CFilteredEdit.h"
#endif

#include <windows.h>

namespace {

struct Log {
  std::vector<std::string> entries;
  std::string url;
  POINT click{};
  HWND placeholder = nullptr;
  CString textAtPlaceholder;
};
Log &log() {
  static Log l;
  return l;
}

LRESULT ownerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
  case WM_NOTIFY: {
    const NMHDR *hdr = reinterpret_cast<const NMHDR *>(lp);
    if (hdr->code == NEB_EN_LINKCLICK) {
      const NEB_NMEDITLINK *nm = reinterpret_cast<const NEB_NMEDITLINK *>(lp);
      log().url = guitest::u8(CString(nm->url));
      log().entries.push_back("link " + std::to_string(nm->link));
    }
    return 0;
  }
  case WM_LBUTTONDOWN:
    log().click = POINT{short(LOWORD(lp)), short(HIWORD(lp))};
    log().entries.push_back("click");
    return 0;
  case NEB_WM_PLACEHOLDER_GONE: {
    HWND edit = HWND(lp);
    TCHAR text[64] = {};
    GetWindowText(edit, text, 64);
    log().textAtPlaceholder = text;
    log().entries.push_back("placeholder gone");
    if (auto *e = static_cast<NEB_CPlaceholderEdit *>(CWnd::FromHandlePermanent(edit))) e->setPlaceholderMode(FALSE);
    return 0;
  }
  case WM_KEYDOWN: log().entries.push_back("key " + std::to_string(wp)); return 0;
  default: return DefWindowProc(h, m, wp, lp);
  }
}

HWND makeOwner() {
  static bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = ownerProc;
    wc.lpszClassName = TEXT("EditTestOwner");
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    return RegisterClass(&wc) != 0;
  }();
  (void)registered;
  log() = Log();
  HWND h = CreateWindowEx(0, TEXT("EditTestOwner"), TEXT("O"), WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                          nullptr, nullptr, nullptr);
  SetActiveWindow(h);
  return h;
}

class Edit : public guitest::GuiTest {
protected:
  void SetUp() override {
    guitest::GuiTest::SetUp();
    owner = makeOwner();
    font = CreateFont(-13, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, TEXT("Tahoma"));
    win32::setSoundSink([this](const win32::SoundEvent &e) { beeps.push_back(e.beepType); });
  }
  void TearDown() override {
    win32::setSoundSink(nullptr);
    if (view.m_hWnd) view.DestroyWindow();
    guitest::GuiTest::TearDown();
    DeleteObject(font);
  }
  void makeView(DWORD style, const CString &text, int cy = 100) {
    ASSERT_TRUE(view.Create(0, WS_CHILD | WS_VISIBLE | style, CRect(10, 10, 290, 10 + cy), CWnd::FromHandle(owner), 7));
    view.SendMessage(WM_SETFONT, WPARAM(font), 0);
    view.setText(text, FALSE);
    uihost::pump();
  }
  // A client point on the first line over the given half of a character.
  POINT pointOf(int position, int side, int line = 0) {
    RECT r{};
    view.textFormat().getLineRect(line, r, 0);
    HDC dc = GetDC(view.m_hWnd);
    for (int x = 0; x < 280; ++x) {
      int after = 0;
      if (view.textFormat().charFromPoint(POINT{x, r.top + 2}, dc, &after) == position && after == side) {
        ReleaseDC(view.m_hWnd, dc);
        return POINT{x, r.top + 2};
      }
    }
    ReleaseDC(view.m_hWnd, dc);
    ADD_FAILURE() << "no point over " << position << "/" << side;
    return POINT{0, 0};
  }
  void drag(POINT from, POINT to) {
    guitest::mouse(WM_LBUTTONDOWN, guitest::screenPoint(view.m_hWnd, from.x, from.y));
    guitest::mouse(WM_MOUSEMOVE, guitest::screenPoint(view.m_hWnd, to.x, to.y));
    guitest::mouse(WM_LBUTTONUP, guitest::screenPoint(view.m_hWnd, to.x, to.y));
  }
  std::pair<int, int> selection() {
    int s = 0, e = 0;
    view.textFormat().getSelection(s, e);
    return {s, e};
  }
  HWND owner = nullptr;
  HFONT font = nullptr;
  NEB_CEdit view;
  std::vector<UINT> beeps;
};

TEST_F(Edit, DragSelection) {
  makeView(0, TEXT("0123456789 abc"));
  drag(pointOf(5, 1), pointOf(9, 0));
  EXPECT_EQ(selection(), std::make_pair(6, 9));
  drag(pointOf(9, 0), pointOf(5, 1));
  EXPECT_EQ(selection(), std::make_pair(6, 8));
  drag(pointOf(3, 0), pointOf(3, 1)); // the other half of the pressed character: just it
  EXPECT_EQ(selection(), std::make_pair(3, 3));
  // a click released on the same half clears the selection
  drag(pointOf(4, 0), pointOf(4, 0));
  EXPECT_EQ(selection(), std::make_pair(-1, -1));
  EXPECT_EQ(GetFocus(), view.m_hWnd);
}

TEST_F(Edit, DoubleClickTakesWordAndBlanks) {
  makeView(0, TEXT("one two  three"));
  POINT p = guitest::screenPoint(view.m_hWnd, pointOf(5, 0).x, pointOf(5, 0).y);
  for (int i = 0; i < 2; ++i) {
    guitest::mouse(WM_LBUTTONDOWN, p);
    guitest::mouse(WM_LBUTTONUP, p);
  }
  EXPECT_EQ(selection(), std::make_pair(4, 8));
}

TEST_F(Edit, LinkClickNotifiesTheParent) {
  makeView(0, TEXT("see ^hwww.example.com^h now"));
  drag(pointOf(6, 0), pointOf(6, 0));
  ASSERT_EQ(log().entries, std::vector<std::string>{"link 0"});
  EXPECT_EQ(log().url, "http://www.example.com");
  EXPECT_EQ(selection(), std::make_pair(-1, -1));
}

TEST_F(Edit, CopyAndRefusedKeys) {
  makeView(0, TEXT("alpha beta"));
  drag(pointOf(0, 0), pointOf(4, 0));
  ASSERT_EQ(selection(), std::make_pair(0, 4));
  uitest::Input::withKey(VK_CONTROL, 'C');
  EXPECT_EQ(win32::toUtf8(win32ui::clipboardText()), "alpha");
  EXPECT_TRUE(beeps.empty());
  uitest::Input::withKey(VK_CONTROL, 'X');
  uitest::Input::withKey(VK_CONTROL, 'V');
  EXPECT_EQ(beeps, (std::vector<UINT>{UINT(-1), UINT(-1)}));
  EXPECT_EQ(win32::toUtf8(win32ui::clipboardText()), "alpha");
}

#ifndef UNICODE
TEST_F(Edit, ContextMenuOnlyInsideTheSelection) {
  makeView(0, TEXT("alpha beta gamma"));
  drag(pointOf(6, 0), pointOf(9, 1));
  ASSERT_EQ(selection(), std::make_pair(6, 9));
  int opened = 0;
  win32ui::setMessageObserver([&](HWND h, UINT m, WPARAM, LPARAM) {
    if (h != view.m_hWnd) return;
    if (m == WM_INITMENUPOPUP) ++opened;
    if (m == WM_ENTERIDLE) EndMenu();
  });
  POINT outside = pointOf(2, 0), inside = pointOf(7, 0);
  guitest::mouse(WM_RBUTTONDOWN, guitest::screenPoint(view.m_hWnd, outside.x, outside.y));
  guitest::mouse(WM_RBUTTONUP, guitest::screenPoint(view.m_hWnd, outside.x, outside.y));
  EXPECT_EQ(opened, 0);
  guitest::mouse(WM_RBUTTONDOWN, guitest::screenPoint(view.m_hWnd, inside.x, inside.y));
  guitest::mouse(WM_RBUTTONUP, guitest::screenPoint(view.m_hWnd, inside.x, inside.y));
  win32ui::setMessageObserver(nullptr);
  EXPECT_GE(opened, 1);
}
#endif

TEST_F(Edit, FollowTheEnd) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\n";
  makeView(NEB_ES_FOLLOWEND | WS_VSCROLL, CString(TEXT("")), 80);
#ifdef UNICODE
  CString first(win32::toUtf16(text).c_str());
  CString longer(win32::toUtf16(text + "more\nmore\n").c_str());
  CString longest(win32::toUtf16(text + "more\nmore\nmore\nmore\n").c_str());
#else
  CString first(text.c_str()), longer((text + "more\nmore\n").c_str()), longest((text + "more\nmore\nmore\nmore\n").c_str());
#endif
  view.setText(first, TRUE);
  CRect client;
  view.GetClientRect(&client);
  const int bottom = view.textFormat().getSize().cy + 4 - client.Height() + 1;
  ASSERT_EQ(view.getScrollPos(), bottom);
  // at the end: stays at the (new) end
  view.setText(longer, FALSE);
  const int newBottom = view.textFormat().getSize().cy + 4 - client.Height() + 1;
  EXPECT_GT(newBottom, bottom);
  EXPECT_EQ(view.getScrollPos(), newBottom);
  // ten pixels above it: keeps its place
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  view.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, newBottom - 10), 0);
  ASSERT_EQ(view.getScrollPos(), newBottom - 10);
  GetScrollInfo(view.m_hWnd, SB_VERT, &si);
  EXPECT_EQ(si.nPos, newBottom - 10);
  view.setText(longest, FALSE);
  EXPECT_EQ(view.getScrollPos(), newBottom - 10);
}

#ifndef MARVANE_HANDHELD // the handheld has no wheel
// The wheel over the text view with the focus in it: three lines a notch, up for a positive
// distance, held at the top and the bottom.
TEST_F(Edit, TheWheelScrollsThreeLinesANotch) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\n";
#ifdef UNICODE
  makeView(WS_VSCROLL, CString(win32::toUtf16(text).c_str()), 80);
#else
  makeView(WS_VSCROLL, CString(text.c_str()), 80);
#endif
  view.SetFocus();
  uihost::pump();
  const int line = view.textFormat().getTallestLineHeight();
  ASSERT_GT(line, 0);
  POINT over{40, 40};
  view.ClientToScreen(&over);
  const int steps[][2] = {{-120, 3}, {-120, 6}, {120, 3}, {240, 0}};
  for (const auto &step : steps) {
    win32ui::injectWheel(step[0], over);
    uihost::pump();
    EXPECT_EQ(view.getScrollPos(), step[1] * line) << "after a wheel of " << step[0];
  }
  for (int i = 0; i < 40; ++i) win32ui::injectWheel(-120, over);
  uihost::pump();
  CRect client;
  view.GetClientRect(&client);
  EXPECT_EQ(view.getScrollPos(), view.textFormat().getSize().cy + 4 - client.Height() + 1) << "the bottom";
}
#endif

TEST_F(Edit, PassThroughClickReachesTheParent) {
  makeView(NEB_ES_PASSTHROUGH, TEXT("plain ^hlink^h"));
  POINT p = pointOf(1, 0);
  drag(p, p);
  ASSERT_EQ(log().entries, std::vector<std::string>{"click"});
  EXPECT_EQ(log().click.x, p.x + 10);
  EXPECT_EQ(log().click.y, p.y + 10);
  EXPECT_EQ(selection(), std::make_pair(-1, -1));
  EXPECT_NE(GetFocus(), view.m_hWnd);
  // a link still works
  drag(pointOf(7, 0), pointOf(7, 0));
  EXPECT_EQ(log().entries.back(), "link 0");
}

TEST_F(Edit, Sizes) {
  NEB_CEdit none;
  EXPECT_EQ(none.getIdealSize(), CSize(0, 0));
  EXPECT_EQ(none.getHeightForLines(3), 0);
  makeView(NEB_ES_KEEPPLAIN, TEXT("^b^b"));
  EXPECT_FALSE(view.isEmpty()); // the plain copy holds the codes
  view.setText(TEXT(""), FALSE);
  EXPECT_TRUE(view.isEmpty());
  view.setText(TEXT("ab"), FALSE);
  const int line = view.getLineHeight();
  EXPECT_GT(line, 0);
  EXPECT_EQ(view.getHeightForLines(3), 3 * line + 4);
  CSize ideal = view.getIdealSize();
  EXPECT_EQ(ideal.cy, line + 4);
}

// -- appending

CString T(const std::string &utf8) {
#ifdef UNICODE
  return CString(win32::toUtf16(utf8).c_str());
#else
  return CString(utf8.c_str());
#endif
}

// A chat-like line: a name, words, every fifth a link, every seventh long enough to wrap.
std::string chatLine(int i) {
  std::string line = "^bAnn:^b line " + std::to_string(i);
  if (i % 5 == 0) line += " see ^hwww.example.org/" + std::to_string(i) + "^h";
  if (i % 7 == 0) line += " and a few more words that wrap in a narrow view";
  return line + "\n";
}

// Where two pictures of a size differ: the count and the box of the pixels, or "".
std::string differences(const uihost::Image &a, const uihost::Image &b) {
  if (a.width != b.width || a.height != b.height) return "sizes differ";
  int count = 0;
  RECT box{a.width, a.height, -1, -1};
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.at(x, y) != b.at(x, y)) {
        ++count;
        box = RECT{std::min(int(box.left), x), std::min(int(box.top), y), std::max(int(box.right), x), std::max(int(box.bottom), y)};
      }
  if (count == 0) return "";
  return std::to_string(count) + " pixels in " + std::to_string(box.left) + "," + std::to_string(box.top) + " - " +
         std::to_string(box.right) + "," + std::to_string(box.bottom);
}

// Two views one above the other (the handheld's screen is narrow): the one under test given its text piece by piece, the other given the
// same text whole each time.
class EditAppend : public Edit {
protected:
  void TearDown() override {
    if (whole.m_hWnd) whole.DestroyWindow();
    Edit::TearDown();
  }
  void makeViews(DWORD style, int cy) {
    // the owner paints before its views, and never over them: what a view painted stays
    SetWindowLong(owner, GWL_STYLE, GetWindowLong(owner, GWL_STYLE) | WS_CLIPCHILDREN);
    uihost::pump();
    for (int i = 0; i < 2; ++i) {
      NEB_CEdit &v = i ? whole : view;
      ASSERT_TRUE(v.Create(0, WS_CHILD | WS_VISIBLE | style, CRect(5, 5 + (cy + 5) * i, 145, 5 + (cy + 5) * i + cy),
                           CWnd::FromHandle(owner), 7 + i));
      v.SendMessage(WM_SETFONT, WPARAM(font), 0);
    }
    uihost::pump();
  }
  // The two views show the same: place, range, pixels and what lies under a grid of points.
  void expectSame(const std::string &when) {
    SCOPED_TRACE(when);
    uihost::pump();
    ASSERT_EQ(view.getScrollPos(), whole.getScrollPos());
    SCROLLINFO a{sizeof a, SIF_ALL, 0, 0, 0, 0, 0}, b = a;
    GetScrollInfo(view.m_hWnd, SB_VERT, &a);
    GetScrollInfo(whole.m_hWnd, SB_VERT, &b);
    EXPECT_EQ(a.nMax, b.nMax);
    EXPECT_EQ(a.nPos, b.nPos);
    EXPECT_EQ(differences(uihost::captureWindow(view.m_hWnd), uihost::captureWindow(whole.m_hWnd)), "");
    NEB_CTextFormat &x = view.textFormat(), &y = whole.textFormat();
    HDC dc = GetDC(view.m_hWnd);
    for (int py = 0; py < 90; py += 6)
      for (int px = 0; px < 130; px += 9) {
        int sa = 0, sb = 0;
        ASSERT_EQ(x.charFromPoint(POINT{px, py}, dc, &sa), y.charFromPoint(POINT{px, py}, dc, &sb)) << px << "," << py;
        ASSERT_EQ(x.linkFromPoint(POINT{px, py}), y.linkFromPoint(POINT{px, py})) << px << "," << py;
        const int link = x.linkFromPoint(POINT{px, py});
        if (link >= 0) {
          EXPECT_EQ(guitest::u8(x.getLinkUrl(link)), guitest::u8(y.getLinkUrl(link)));
        }
      }
    ReleaseDC(view.m_hWnd, dc);
  }
  NEB_CEdit whole;
};

// Lines appended one by one show as the same text set whole at every step: the view following
// the end scrolls what it showed and paints only the new line, the bar appears when the text
// first passes the page, a view scrolled up stays where the reader left it, a forced line takes
// it to the end, and a new font lays out all that was appended.
TEST_F(EditAppend, AppendedLinesShowAsTheTextSetWhole) {
  for (DWORD style : {DWORD(WS_BORDER | WS_VSCROLL | NEB_ES_FOLLOWEND), DWORD(WS_VSCROLL | NEB_ES_FOLLOWEND | NEB_ES_TRANSPARENT)}) {
    SCOPED_TRACE(style);
    if (view.m_hWnd) view.DestroyWindow();
    if (whole.m_hWnd) whole.DestroyWindow();
    makeViews(style, 90);
    std::string all;
    auto add = [&](int i, BOOL toEnd) {
      all += chatLine(i);
      view.appendText(T(chatLine(i)), toEnd);
      whole.setText(T(all), toEnd);
    };
    for (int i = 1; i <= 24; ++i) {
      add(i, FALSE);
      expectSame("line " + std::to_string(i));
    }
    ASSERT_GT(view.getScrollPos(), 0);
    // scrolled up: a peer's lines leave the view where it is
    const int up = view.getScrollPos() / 2;
    for (NEB_CEdit *v : {&view, &whole}) v->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, up), 0);
    for (int i = 25; i <= 27; ++i) add(i, FALSE);
    EXPECT_EQ(view.getScrollPos(), up);
    expectSame("scrolled up");
    add(28, TRUE);
    expectSame("forced to the end");
    LOGFONT lf{};
    GetObject(font, sizeof lf, &lf);
    lf.lfHeight = -16;
    HFONT bigger = CreateFontIndirect(&lf);
    for (NEB_CEdit *v : {&view, &whole}) v->SendMessage(WM_SETFONT, WPARAM(bigger), 0);
    add(29, FALSE);
    expectSame("in a new font");
    view.DestroyWindow();
    whole.DestroyWindow();
    DeleteObject(bigger);
  }
}

// Where the view goes on an append: to the end when forced or when it follows the end and shows
// it; else it stays, also without NEB_ES_FOLLOWEND (where setting the text whole starts at the
// top). A selection stays on the characters it covered.
TEST_F(Edit, AppendPlacesTheViewAndKeepsTheSelection) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\n";
  struct Case {
    const char *what;
    DWORD style;
    bool atEnd;
    BOOL toEnd;
    bool expectEnd;
  } cases[] = {
      {"following, at the end", NEB_ES_FOLLOWEND, true, FALSE, true},
      {"following, scrolled up", NEB_ES_FOLLOWEND, false, FALSE, false},
      {"following, scrolled up, forced", NEB_ES_FOLLOWEND, false, TRUE, true},
      {"not following, at the end", 0, true, FALSE, false},
      {"not following, scrolled up", 0, false, FALSE, false},
      {"not following, forced", 0, false, TRUE, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (view.m_hWnd) view.DestroyWindow();
    makeView(WS_VSCROLL | c.style, T(text), 80);
    const int end = view.textFormat().getSize().cy + 4 - 80 + 1;
    view.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, c.atEnd ? end : 20), 0);
    const int before = view.getScrollPos();
    ASSERT_EQ(before, c.atEnd ? end : 20);
    view.textFormat().setSelection(2, 8);
    view.appendText(TEXT("more\nand more\n"), c.toEnd);
    const int newEnd = view.textFormat().getSize().cy + 4 - 80 + 1;
    ASSERT_GT(newEnd, end);
    EXPECT_EQ(view.getScrollPos(), c.expectEnd ? newEnd : before);
    int s = 0, e = 0;
    view.textFormat().getSelection(s, e);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(2, 8));
  }
  // nothing to add changes nothing; the plain copy follows the appended text
  view.DestroyWindow();
  makeView(NEB_ES_KEEPPLAIN, TEXT(""));
  view.appendText(TEXT(""), TRUE);
  view.appendText(nullptr, TRUE);
  EXPECT_TRUE(view.isEmpty());
  view.appendText(TEXT("^b^b"), FALSE);
  EXPECT_FALSE(view.isEmpty());
}

// -- the edit boxes

template <class T> struct Box {
  T edit;
  explicit Box(HWND owner, DWORD style = 0) {
    // an edit box made as an owner's template or code makes it, then subclassed
    edit.SubclassWindow(CreateWindowEx(0, TEXT("Edit"), TEXT(""), WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | style, 5,
                                       5, 195, 25, owner, HMENU(9), nullptr, nullptr));
  }
  std::string text() {
    CString s;
    edit.GetWindowText(s);
    return guitest::u8(s);
  }
};

void setClipboard(const char *utf8) { win32ui::setClipboardText(win32::toUtf16(utf8)); }

#ifndef UNICODE
TEST_F(Edit, EntryAndFilteredPaste) {
  setClipboard("a\tb");
  Box<NEB_CEntryEdit> entry(owner);
  entry.edit.SendMessage(WM_PASTE);
  EXPECT_EQ(entry.text(), "ab");
  Box<NEB_CFilteredEdit> filtered(owner);
  EXPECT_EQ(filtered.edit.SendMessage(WM_PASTE), 1);
  EXPECT_EQ(filtered.text(), "a b");
  // names in other scripts pass the filtered box, not the entry box
  setClipboard("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\r\n");
  filtered.edit.SetWindowText(TEXT(""));
  filtered.edit.SendMessage(WM_PASTE);
  EXPECT_EQ(filtered.text(), "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD  ");
  entry.edit.SetWindowText(TEXT(""));
  entry.edit.SendMessage(WM_PASTE);
  EXPECT_EQ(entry.text(), "");
}

TEST_F(Edit, EntryTyping) {
  Box<NEB_CEntryEdit> entry(owner);
  entry.edit.SetFocus();
  uitest::Input::key('A');
  uitest::Input::key(VK_SPACE);
  entry.edit.SendMessage(WM_CHAR, 0xE9, 0); // refused with a beep
  entry.edit.SendMessage(WM_CHAR, 9, 0);
  EXPECT_EQ(entry.text(), "a ");
  EXPECT_EQ(beeps, (std::vector<UINT>{MB_ICONEXCLAMATION, MB_ICONEXCLAMATION}));
}

TEST_F(Edit, FilteredRefusesAndForwards) {
  Box<NEB_CFilteredEdit> filtered(owner);
  filtered.edit.refuseChar('x');
  filtered.edit.refuseKey(VK_DELETE);
  filtered.edit.setForwardEnter(true);
  filtered.edit.SetFocus();
  uitest::Input::key('X');
  uitest::Input::key('Y');
  EXPECT_EQ(filtered.text(), "y");
  uitest::Input::key(VK_HOME);
  uitest::Input::key(VK_DELETE); // refused: the letter stays
  EXPECT_EQ(filtered.text(), "y");
  uitest::Input::key(VK_RETURN);
  EXPECT_EQ(log().entries, std::vector<std::string>{"key 13"});
}
#endif

TEST_F(Edit, Placeholder) {
  Box<NEB_CPlaceholderEdit> box(owner);
  box.edit.SetWindowText(TEXT("Type here"));
  box.edit.setPlaceholderMode(TRUE);
  box.edit.SetFocus();
  // the parent learns of the first letter before it shows, which replaces the whole text
  uitest::Input::key('Q');
  EXPECT_EQ(log().entries, std::vector<std::string>{"placeholder gone"});
  EXPECT_EQ(guitest::u8(log().textAtPlaceholder), "Type here");
  EXPECT_EQ(box.text(), "q");
  EXPECT_FALSE(box.edit.getPlaceholderMode());
  // locked: typing and pasting only beep
  box.edit.SetWindowText(TEXT("Locked"));
  box.edit.setPlaceholderMode(TRUE);
  box.edit.setPlaceholderLocked(TRUE);
  uitest::Input::key('W');
  setClipboard("pasted");
  box.edit.SendMessage(WM_PASTE);
  EXPECT_EQ(box.text(), "Locked");
  EXPECT_EQ(beeps, (std::vector<UINT>{UINT(-1), UINT(-1)}));
  EXPECT_EQ(box.edit.SendMessage(WM_GETDLGCODE) & DLGC_WANTARROWS, 0);
  // a click selects the whole placeholder
  box.edit.SendMessage(EM_SETSEL, 2, 2);
  POINT p = guitest::screenPoint(box.edit.m_hWnd, 5, 5);
  guitest::mouse(WM_LBUTTONDOWN, p);
  guitest::mouse(WM_LBUTTONUP, p);
  DWORD s = 0, e = 0;
  box.edit.SendMessage(EM_GETSEL, WPARAM(&s), LPARAM(&e));
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(e, 6u);
}

} // namespace
