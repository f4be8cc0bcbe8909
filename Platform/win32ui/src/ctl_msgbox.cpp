// Message boxes as our own dialog: text, icon, a button set with its default button,
// Escape where the set has a way to decline, topmost and task-modal boxes. A hook set
// with win32::setMessageBoxHook still answers before any box shows.
#include "ctl_internal.h"

#include "win32_msgboxdisplay.h"
#include "win32_system.h"

#include <algorithm>
#include <vector>

namespace ctl {
namespace {

struct ButtonDef {
  int id;
  const char16_t *text;
};

struct Box {
  u16 caption, text;
  UINT type;
  std::vector<ButtonDef> buttons;
  std::vector<HWND> heldOff; // the thread's windows a task-modal box disabled
};

// Enabled again before the box goes, so that activation returns to one of them.
void releaseHeldOff(Box &b) {
  for (HWND h : b.heldOff)
    if (IsWindow(h)) EnableWindow(h, TRUE);
  b.heldOff.clear();
}

constexpr int kMargin = 10, kButtonW = 75, kButtonH = 23, kGap = 6, kIcon = 32, kTextId = 0xFFFF, kIconId = 20;

// A set the box does not know shows OK rather than no button at all.
std::vector<ButtonDef> buttonsFor(UINT type) {
  switch (type & MB_TYPEMASK) {
  case MB_OKCANCEL: return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
  case MB_ABORTRETRYIGNORE: return {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
  case MB_YESNOCANCEL: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}};
  case MB_YESNO: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
  case MB_RETRYCANCEL: return {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}};
  case MB_CANCELTRYCONTINUE: return {{IDCANCEL, u"Cancel"}, {IDTRYAGAIN, u"&Try Again"}, {IDCONTINUE, u"&Continue"}};
  default: return {{IDOK, u"OK"}};
  }
}

// What Escape (or the close box) answers: Cancel where there is one, OK for a lone OK,
// else nothing, so that a yes-or-no question gets a real answer.
int escapeAnswer(const Box &b) {
  for (const ButtonDef &d : b.buttons)
    if (d.id == IDCANCEL) return IDCANCEL;
  return b.buttons.size() == 1 && b.buttons[0].id == IDOK ? IDOK : 0;
}

LPCWSTR iconFor(UINT type) {
  switch (type & MB_ICONMASK) {
  case MB_ICONHAND: return MAKEINTRESOURCEW(32513);
  case MB_ICONQUESTION: return MAKEINTRESOURCEW(32514);
  case MB_ICONEXCLAMATION: return MAKEINTRESOURCEW(32515);
  case MB_ICONASTERISK: return MAKEINTRESOURCEW(32516);
  default: return nullptr;
  }
}

SIZE measureText(HWND dlg, const u16 &text, int maxWidth) {
  HDC dc = GetDC(dlg);
  HGDIOBJ old = SelectObject(dc, fontOr(reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0))));
  RECT r{0, 0, maxWidth, 0};
  drawText(dc, text, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, old);
  ReleaseDC(dlg, dc);
  return SIZE{r.right, r.bottom};
}

HWND child(HWND dlg, const char16_t *cls, const u16 &text, DWORD style, int id, int x, int y, int cx, int cy) {
  HWND c = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(cls), reinterpret_cast<LPCWSTR>(text.c_str()),
                           WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, dlg, reinterpret_cast<HMENU>(intptr_t(id)),
                           nullptr, nullptr);
  SendMessageW(c, WM_SETFONT, SendMessageW(dlg, WM_GETFONT, 0, 0), 0);
  return c;
}

// The width a button needs for its text, at the least the classic 75 pixels when there is
// room for them.
int textWidth(HWND dlg, const char16_t *text) {
  u16 shown;
  for (const char16_t *c = text; *c; ++c)
    if (*c != u'&') shown.push_back(*c);
  return int(measureText(dlg, shown, 1000).cx);
}

void layout(HWND dlg, Box *b) {
  int screenW = GetSystemMetrics(SM_CXSCREEN);
  // the frame's share of the width: the client has what the screen leaves
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, DWORD(GetWindowLongW(dlg, GWL_STYLE)), FALSE, DWORD(GetWindowLongW(dlg, GWL_EXSTYLE)));
  int room = screenW - (frame.right - frame.left);
  LPCWSTR iconName = iconFor(b->type);
  int textLeft = kMargin + (iconName ? kIcon + 12 : 0);
  int n = int(b->buttons.size());
  // buttons narrower than the classic width where a small screen has no room for them
  int buttonW = std::min(kButtonW, (room - 2 * kMargin - (n - 1) * kGap) / n);
  for (const ButtonDef &d : b->buttons) buttonW = std::max(buttonW, textWidth(dlg, d.text) + 8);
  int rowW = n * buttonW + (n - 1) * kGap;
  int maxText = std::max(60, std::min(screenW * 3 / 4, room) - textLeft - kMargin);
  SIZE t = measureText(dlg, b->text, maxText);
  // a text too tall for the screen takes the screen's whole width before it grows taller
  int chrome = 2 * kMargin + 12 + kButtonH + (frame.bottom - frame.top);
  if (t.cy + chrome > GetSystemMetrics(SM_CYSCREEN)) {
    maxText = std::max(60, room - textLeft - kMargin);
    t = measureText(dlg, b->text, maxText);
  }
  t.cx = std::min<LONG>(t.cx, maxText); // a word longer than the line is cut, not the box
  int contentH = std::max<int>(t.cy, iconName ? kIcon : 0);
  if (iconName) {
    HWND icon = child(dlg, u"Static", u"", SS_ICON, kIconId, kMargin, kMargin, kIcon, kIcon);
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, iconName)), 0);
  }
  int textTop = kMargin + (contentH - t.cy) / 2;
  child(dlg, u"Static", b->text, SS_LEFT | SS_NOPREFIX, kTextId, textLeft, textTop, t.cx + 1, t.cy);
  int clientW = std::max(textLeft + t.cx + kMargin, rowW + 2 * kMargin);
  int rowY = kMargin + contentH + 12;
  int clientH = rowY + kButtonH + kMargin;
  int x = (clientW - rowW) / 2;
  for (size_t i = 0; i < b->buttons.size(); ++i) {
    child(dlg, u"Button", b->buttons[i].text, WS_TABSTOP | (i == 0 ? WS_GROUP : 0) | BS_PUSHBUTTON, b->buttons[i].id,
          x, rowY, buttonW, kButtonH);
    x += buttonW + kGap;
  }
  int w = clientW + (frame.right - frame.left), h = clientH + (frame.bottom - frame.top);
  // over the owner, or in the middle of the screen
  RECT over{0, 0, screenW, GetSystemMetrics(SM_CYSCREEN)};
  if (HWND owner = GetWindow(dlg, GW_OWNER)) GetWindowRect(owner, &over);
  int left = std::clamp<int>((over.left + over.right - w) / 2, 0, std::max(0, screenW - w));
  int top = std::clamp<int>((over.top + over.bottom - h) / 2, 0, std::max(0, int(GetSystemMetrics(SM_CYSCREEN)) - h));
  SetWindowPos(dlg, nullptr, left, top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR boxProc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
  Box *b = reinterpret_cast<Box *>(GetWindowLongPtrW(dlg, DWLP_USER));
  if (m == WM_INITDIALOG) {
    b = reinterpret_cast<Box *>(lp);
    SetWindowLongPtrW(dlg, DWLP_USER, lp);
    SetWindowTextW(dlg, reinterpret_cast<LPCWSTR>(b->caption.c_str()));
    layout(dlg, b);
    size_t def = std::min<size_t>((b->type & MB_DEFMASK) >> 8, b->buttons.size() - 1);
    int defId = b->buttons[def].id;
    SendMessageW(dlg, DM_SETDEFID, WPARAM(defId), 0);
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, defId)), TRUE);
    return FALSE; // the focus is set
  }
  if (!b) return FALSE;
  if (m == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
    int id = LOWORD(wp);
    if (id == IDCANCEL && !GetDlgItem(dlg, IDCANCEL)) id = escapeAnswer(*b); // Escape or the close box
    if (id) {
      releaseHeldOff(*b);
      EndDialog(dlg, id);
    }
    return TRUE;
  }
  return FALSE;
}

// An in-memory template: a captioned modal frame in the message font, no items.
std::vector<WORD> boxTemplate(UINT type) {
  std::vector<WORD> t;
  auto dword = [&](DWORD d) {
    t.push_back(WORD(d));
    t.push_back(WORD(d >> 16));
  };
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  DWORD ex = (type & (MB_TOPMOST | MB_SYSTEMMODAL)) ? WS_EX_TOPMOST : 0;
  dword(style);
  dword(ex);
  for (int i = 0; i < 5; ++i) t.push_back(0); // no items, at 0,0 sized 0 x 0
  t.push_back(0);                              // no menu
  t.push_back(0);                              // the dialog class
  t.push_back(0);                              // no title: set from the box's caption
  t.push_back(8);
  for (char16_t c : u"MS Shell Dlg") t.push_back(WORD(c)); // with its terminator
  return t;
}

// Task-modal boxes without an owner hold off the thread's other top-level windows.
std::vector<HWND> disableThreadWindows() {
  std::vector<HWND> off;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM lp) {
        if (IsWindowEnabled(h) && IsWindowVisible(h)) reinterpret_cast<std::vector<HWND> *>(lp)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&off));
  for (HWND h : off) EnableWindow(h, FALSE);
  return off;
}

int showBox(HWND owner, const std::string &caption, const std::string &text, UINT type) {
  Box b{wm::fromA(caption.c_str()), wm::fromA(text.c_str()), type, buttonsFor(type), {}};
  if (owner) owner = GetAncestor(owner, GA_ROOT);
  if (!owner && (type & MB_MODEMASK) == MB_TASKMODAL) b.heldOff = disableThreadWindows();
  std::vector<WORD> t = boxTemplate(type);
  INT_PTR r = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), owner, boxProc,
                                      reinterpret_cast<LPARAM>(&b));
  releaseHeldOff(b);
  return int(r);
}

} // namespace

void installMessageBox() { win32::setMessageBoxDisplay(showBox); }

} // namespace ctl
