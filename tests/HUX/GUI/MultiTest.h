// Tree control tests: a parent that writes down the tree's notifications as short texts and
// answers its queries as the test asks.
#pragma once

#include "GuiTest.h"
#include "NEB_CMultiCtrl.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace multitest {

// Puts a tree control into a test window and keeps a text log of its notifications. The tree
// reports to parentProc, which stores noteFor's text in the object behind parent() and looks up
// its reply there; a test sets replies beforehand and reads the log through take(). A test calls
// make() once SetUp has run, fills the tree with add(), and passes the handles add() returns to
// the state and mouse helpers. The tree's scroll position is taken off item rectangles before they
// become screen points.
struct Parent {
  std::vector<std::string> notes;
  std::map<int, LRESULT> refuseSelect, refuseExpand;
  LRESULT endEditAnswer = 0;
  std::function<LRESULT(UINT, WPARAM, LPARAM)> onMessage; // other messages; -1 = not handled
};

inline Parent &parent() {
  static Parent p;
  return p;
}

inline std::string noteFor(NMHDR *h) {
  auto num = [](long v) { return std::to_string(v); };
  // The codes are the tree's own: -512 is an expansion here but a focus change in the list's
  // tests, so the two tables cannot be shared.
  switch (int(h->code)) {
  case -2: return "CLICK";
  case -3: return "DBLCLK";
  case -4: return "RETURN";
  case -5: return "RCLICK";
  case -7: return "SETFOCUS";
  case -8: return "KILLFOCUS";
  case -510: {
    auto *n = reinterpret_cast<NEB_NMMCSELCHANGED *>(h);
    return "SEL " + num(n->item) + " " + num(n->selected) + " " + num(n->cascaded);
  }
  case -511: return "SELCHANGING " + num(reinterpret_cast<NEB_NMMCITEM *>(h)->item);
  case -512: {
    auto *n = reinterpret_cast<NEB_NMMCEXPAND *>(h);
    return "EXPANDED " + num(n->item) + " " + num(n->expand);
  }
  case -513: {
    auto *n = reinterpret_cast<NEB_NMMCEXPAND *>(h);
    return "EXPANDING " + num(n->item) + " " + num(n->expand);
  }
  case -514: {
    auto *n = reinterpret_cast<NEB_NMMCFOCUS *>(h);
    return "FOCUS " + num(n->item) + " " + num(n->focused);
  }
  case -515: return "CONTEXTMENU";
  case -516: return "BEGINDRAG " + num(reinterpret_cast<NEB_NMMCITEMPOINT *>(h)->item);
  case -517: return "ENDEDIT " + num(reinterpret_cast<NEB_NMMCLABELEDIT *>(h)->item);
  case -518: return "BEGINEDIT";
  case -519: return "EDITCLOSED";
  case -520: return "KEYDOWN " + num(reinterpret_cast<NEB_NMMCKEY *>(h)->key);
  case -521: return "KEYUP " + num(reinterpret_cast<NEB_NMMCKEY *>(h)->key);
  case -522: {
    auto *n = reinterpret_cast<NEB_NMMCHOVER *>(h);
    return "HOVER " + num(n->item) + " " + num(n->show);
  }
  case -523: return "LINKCLICK " + num(reinterpret_cast<NEB_NMMCITEM *>(h)->item);
  case -524: return "MOUSEUP " + num(reinterpret_cast<NEB_NMMCITEMPOINT *>(h)->item);
  case -525: return "CLICKNOITEM";
  // An unexpected code still leaves a note, so it shows up when a test compares the whole log.
  default: return "CODE " + num(int(h->code));
  }
}

inline LRESULT parentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Parent &p = parent();
  if (m == WM_NOTIFY) {
    auto *hdr = reinterpret_cast<NMHDR *>(lp);
    p.notes.push_back(noteFor(hdr));
    if (int(hdr->code) == -511) {
      auto it = p.refuseSelect.find(reinterpret_cast<NEB_NMMCITEM *>(hdr)->item);
      return it == p.refuseSelect.end() ? 0 : it->second;
    }
    if (int(hdr->code) == -513) {
      auto it = p.refuseExpand.find(reinterpret_cast<NEB_NMMCEXPAND *>(hdr)->item);
      return it == p.refuseExpand.end() ? 0 : it->second;
    }
    if (int(hdr->code) == -517) return p.endEditAnswer;
    // Other notifications, key presses among them, get 0; only the note shows they came.
    return 0;
  }
  if (p.onMessage) {
    LRESULT r = p.onMessage(m, wp, lp);
    if (r != -1) return r;
  }
  return DefWindowProc(h, m, wp, lp);
}

// A font whose text boxes are 13 pixels high.
inline HFONT treeFont() {
  static HFONT font = [] {
    LOGFONT lf{};
    lf.lfHeight = -11;
    lstrcpy(lf.lfFaceName, TEXT("Tahoma"));
    return CreateFontIndirect(&lf);
  }();
  return font;
}

class MultiTest : public guitest::GuiTest {
protected:
  void SetUp() override {
    guitest::GuiTest::SetUp();
    static bool reg = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = parentProc;
      wc.lpszClassName = TEXT("MultiTestParent");
      wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
      return RegisterClass(&wc) != 0;
    }();
    (void)reg;
    parent() = Parent{};
    host = CreateWindowEx(0, TEXT("MultiTestParent"), TEXT("P"), WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                          screenWidth(), screenHeight(), nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(host);
  }
  void TearDown() override {
    // Destroys the tree before the base clean-up; the member alone would keep it until after
    // TearDown.
    tree.reset();
    guitest::GuiTest::TearDown();
  }
  template <typename T = NEB_CMultiCtrl, typename... A> T &make(DWORD style, int cx, int cy, A... args) {
    auto t = std::make_unique<T>(args...);
    T &ref = *t;
    tree = std::move(t);
    EXPECT_TRUE(ref.Create(0, WS_CHILD | WS_VISIBLE | style, RECT{10, 10, 10 + cx, 10 + cy}, CWnd::FromHandle(host), 88));
    ref.SendMessage(WM_SETFONT, WPARAM(treeFont()), TRUE);
    ref.setNotifyFlags(0x7F);
    uihost::pump();
    return ref;
  }
  int add(const TCHAR *text, int parentHandle = NEB_MCI_ROOT, int after = NEB_MCI_LAST, int image = -1) {
    NEB_MCItemInfo info;
    info.mask = NEB_MCIF_TEXT | NEB_MCIF_IMAGE;
    info.text = text;
    info.image = image;
    return tree->insertItem(info, parentHandle, after);
  }
  void setState(int handle, UINT mask, UINT state) {
    NEB_MCItemInfo info;
    // Names the state alone, so info's text and image are not offered as changes; a mask of 3 with
    // a state of 1 asks for bit 0 on and bit 1 off.
    info.mask = NEB_MCIF_STATE;
    info.stateMask = mask;
    info.state = state;
    tree->setItem(handle, info);
  }
  std::vector<std::string> texts(int parentHandle) {
    std::vector<std::string> out;
    // The root has its own starting code, 4 with handle 0, while other parents use 2 with their
    // handle; code 0 then steps on from each item. Handle 0 ends the walk, so a parent with no
    // children gives an empty vector.
    for (int h = parentHandle == NEB_MCI_ROOT ? tree->getNextItem(4, 0) : tree->getNextItem(2, parentHandle); h;
         h = tree->getNextItem(0, h))
      out.push_back(guitest::u8(tree->item(h)->text));
    return out;
  }
  std::vector<int> selected() {
    CUIntArray a;
    tree->getSelectedItems(a);
    std::vector<int> out;
    for (INT_PTR i = 0; i < a.GetSize(); ++i) out.push_back(int(a[i]));
    return out;
  }
  std::vector<std::string> take() {
    auto n = parent().notes;
    parent().notes.clear();
    return n;
  }
  // The centre of an item's text box in screen coordinates.
  POINT textPoint(int handle) {
    const _MC_ITEM *i = tree->item(handle);
    POINT s = tree->getScrollPos();
    // textRect is measured from the row's corner, not from the content's: a row top of 26 and a
    // text from 1 to 14 give 26 + 7 = 33, and a scroll of 10 leaves 23.
    POINT p{i->rowRect.left + (i->textRect.left + i->textRect.right) / 2 - s.x,
            i->rowRect.top + (i->textRect.top + i->textRect.bottom) / 2 - s.y};
    ::ClientToScreen(tree->m_hWnd, &p);
    return p;
  }
  // The centre of the item's button on the screen; the caller sends the mouse messages itself.
  POINT boxPoint(int handle) {
    const _MC_ITEM *i = tree->item(handle);
    POINT s = tree->getScrollPos();
    POINT p{i->rowRect.left + (i->buttonRect.left + i->buttonRect.right) / 2 - s.x,
            i->rowRect.top + (i->buttonRect.top + i->buttonRect.bottom) / 2 - s.y};
    ::ClientToScreen(tree->m_hWnd, &p);
    return p;
  }
  void click(int handle) {
    guitest::mouse(WM_LBUTTONDOWN, textPoint(handle));
    // Looks the item up again, so the release follows it if the press moved it; the item must
    // therefore still exist.
    guitest::mouse(WM_LBUTTONUP, textPoint(handle));
  }
  void clickWith(BYTE key, int handle) {
    keybd_event(key, 0, 0, 0);
    // The key has to be down before the click, and up again before the next helper runs, hence a
    // pump after each.
    uihost::pump();
    click(handle);
    keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
    uihost::pump();
  }
  COLORREF pixel(int x, int y) { return guitest::pixelAt(tree->m_hWnd, x, y); }

  HWND host = nullptr;
  std::unique_ptr<NEB_CMultiCtrl> tree;
};

} // namespace multitest
