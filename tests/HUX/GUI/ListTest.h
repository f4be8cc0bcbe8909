// List control tests: a parent that writes down the list's notifications as short texts and
// answers the queries as the test asks, a font of a known height, and icons.
#pragma once

#include "GuiTest.h"
#include "NEB_CListCtrl.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace listtest {

// Hosts a list control for tests and logs what it tells its parent window. parentProc turns each
// WM_NOTIFY into a short text in the shared object that parent() returns, and answers from values
// the test put there; take() hands over the texts and empties the log. SetUp resets that object
// and creates the host, then make() builds the list, which the item, mouse and selection helpers
// need, so make() comes first.
struct Parent {
  std::vector<std::string> notes;
  std::map<int, LRESULT> refuseSelect; // item -> answer to SELCHANGING
  LRESULT keyAnswer = 0;
  LRESULT endEditAnswer = 0;
  bool recordFocus = false;
  std::function<void(NMHDR *)> onNotify; // runs after the note is written
  std::function<LRESULT(UINT, WPARAM, LPARAM)> onMessage; // other messages; -1 = not handled
};

// A window procedure has no object to work on, so the state lives in one static that parentProc
// and the tests both reach.
inline Parent &parent() {
  static Parent p;
  return p;
}

inline std::string noteFor(NMHDR *h) {
  const int code = int(h->code);
  auto num = [](long v) { return std::to_string(v); };
  switch (code) {
  case -2: return "CLICK";
  case -3: return "DBLCLK";
  case -4: return "RETURN";
  case -5: return "RCLICK";
  case -6: return "RDBLCLK";
  case -7: return "SETFOCUS";
  case -8: return "KILLFOCUS";
  case -510: {
    auto *n = reinterpret_cast<NEB_NMLCSELCHANGED *>(h);
    return "SEL " + num(n->item) + " " + num(n->selected) + " " + num(n->moreToFollow);
  }
  case -511: return "SELCHANGING " + num(reinterpret_cast<NEB_NMLCITEM *>(h)->item);
  case -512: {
    auto *n = reinterpret_cast<NEB_NMLCFOCUS *>(h);
    return "FOCUS " + num(n->item) + " " + num(n->focused);
  }
  case -513: return "CONTEXTMENU";
  case -514: return "BEGINDRAG " + num(reinterpret_cast<NEB_NMLCDRAG *>(h)->item);
  case -515: return "ENDEDIT " + num(reinterpret_cast<NEB_NMLCLABELEDIT *>(h)->item) + " " +
                    guitest::u8(CString(reinterpret_cast<NEB_NMLCLABELEDIT *>(h)->text));
  case -516: return "BEGINEDIT";
  case -517: return "EDITCLOSED";
  case -518: return "KEYDOWN " + num(reinterpret_cast<NEB_NMLCKEY *>(h)->vk);
  case -519: return "KEYUP " + num(reinterpret_cast<NEB_NMLCKEY *>(h)->vk);
  case -520: {
    auto *n = reinterpret_cast<NEB_NMLCHOVER *>(h);
    return "HOVER " + num(n->item) + " " + num(n->shown);
  }
  case -521: return "CLICKNOITEM";
  default: return "CODE " + num(code);
  }
}

inline LRESULT parentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Parent &p = parent();
  if (m == WM_NOTIFY) {
    auto *hdr = reinterpret_cast<NMHDR *>(lp);
    p.notes.push_back(noteFor(hdr));
    LRESULT answer = 0;
    if (int(hdr->code) == -511) {
      auto it = p.refuseSelect.find(reinterpret_cast<NEB_NMLCITEM *>(hdr)->item);
      // An item without an entry keeps the answer 0.
      if (it != p.refuseSelect.end()) answer = it->second;
    } else if (int(hdr->code) == -518 || int(hdr->code) == -519) {
      answer = p.keyAnswer;
    } else if (int(hdr->code) == -515) {
      answer = p.endEditAnswer;
    }
    // The answer is already chosen here, so a handler that changes refuseSelect or keyAnswer
    // affects later notifications, not this one.
    if (p.onNotify) p.onNotify(hdr);
    return answer;
  }
  if (p.onMessage) {
    LRESULT r = p.onMessage(m, wp, lp);
    // 0 counts as handled; only -1 passes the message on, so a handler cannot answer -1 itself.
    if (r != -1) return r;
  }
  return DefWindowProc(h, m, wp, lp);
}

// A font whose "QqPpJjYy" is 13 pixels high, as the scheme's fonts are.
inline HFONT listFont() {
  static HFONT font = [] {
    LOGFONT lf{};
    // A negative height asks for the character height without the internal leading, so the whole
    // line can be taller than 11 pixels.
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    lstrcpy(lf.lfFaceName, TEXT("Tahoma"));
    return CreateFontIndirect(&lf);
  }();
  return font;
}

// An image list of solid icons in the colours given, each with a transparent border.
inline std::unique_ptr<CImageList> images(int size, std::vector<COLORREF> colours, int border = 0) {
  auto list = std::make_unique<CImageList>();
  list->Create(size, size, ILC_COLOR32 | ILC_MASK, 4, 4);
  for (COLORREF c : colours) {
    HICON icon = guitest::solidIcon(size, c, border);
    list->Add(icon);
    DestroyIcon(icon);
  }
  return list;
}

class ListTest : public guitest::GuiTest {
protected:
  void SetUp() override {
    guitest::GuiTest::SetUp();
    // A class name can be registered once per process, so the static runs this for the first test
    // only.
    static bool reg = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = parentProc;
      wc.lpszClassName = TEXT("ListTestParent");
      wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
      return RegisterClass(&wc) != 0;
    }();
    (void)reg;
    // Comes before CreateWindowEx, which already sends messages to parentProc: a handler left by
    // an earlier test could refer to that test's dead locals.
    parent() = Parent{};
    host = CreateWindowEx(0, TEXT("ListTestParent"), TEXT("P"), WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                          screenWidth(), screenHeight(), nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(host);
  }
  void TearDown() override {
    list.reset();
    guitest::GuiTest::TearDown();
  }
  // A list at (10, 10) of the size given, with the test font and every switch on.
  template <typename L = NEB_CListCtrl, typename... A>
  L &make(DWORD style, int cx, int cy, A... args) {
    auto l = std::make_unique<L>(args...);
    // Taken before the move, which empties l; it also keeps the type L for the caller, while list
    // holds the base type.
    L &ref = *l;
    list = std::move(l);
    EXPECT_TRUE(ref.Create(0, WS_CHILD | WS_VISIBLE | style, RECT{10, 10, 10 + cx, 10 + cy}, CWnd::FromHandle(host), 77));
    ref.SendMessage(WM_SETFONT, WPARAM(listFont()), TRUE);
    ref.enableBasicNotify(TRUE);
    ref.enableSelChangeNotify(TRUE);
    ref.enableKeyNotify(TRUE);
    uihost::pump();
    return ref;
  }
  std::vector<int> addItems(std::vector<const TCHAR *> texts, int image = -1) {
    std::vector<int> out;
    // Positions start at 0 in each call, so a second call passes 0, 1 and so on again instead of
    // continuing.
    for (const TCHAR *t : texts) out.push_back(list->insertItemText(int(out.size()), t, image));
    uihost::pump();
    return out;
  }
  // The centre of an item's text in screen coordinates.
  POINT textPoint(int index) {
    const _LC_ITEM *item = list->item(index);
    POINT scroll = list->getScrollPos();
    // Item rectangles ignore scrolling: a text from y 40 to 53 has its centre at 46, and with the
    // list scrolled by 30 that is client y 16.
    POINT p{(item->rcText.left + item->rcText.right) / 2 - scroll.x, (item->rcText.top + item->rcText.bottom) / 2 - scroll.y};
    ::ClientToScreen(list->m_hWnd, &p);
    return p;
  }
  void press(UINT msg, POINT p) { guitest::mouse(msg, p); }
  void click(int index) {
    // Worked out once, so the release lands where the press did even if the press scrolls the
    // list.
    POINT p = textPoint(index);
    press(WM_LBUTTONDOWN, p);
    press(WM_LBUTTONUP, p);
  }
  void clickWith(BYTE key, int index) {
    keybd_event(key, 0, 0, 0);
    // Lets the key press take effect before the click, as the release below must before the next
    // one.
    uihost::pump();
    click(index);
    keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
    uihost::pump();
  }
  std::vector<std::string> take() {
    std::vector<std::string> n = parent().notes;
    parent().notes.clear();
    return n;
  }
  std::vector<int> selected() {
    CUIntArray a;
    list->getSelectedItems(a);
    std::vector<int> out;
    for (INT_PTR i = 0; i < a.GetSize(); ++i) out.push_back(int(a[i]));
    return out;
  }
  COLORREF pixel(int x, int y) { return guitest::pixelAt(list->m_hWnd, x, y); }

  HWND host = nullptr;
  std::unique_ptr<NEB_CListCtrl> list;
};

} // namespace listtest
