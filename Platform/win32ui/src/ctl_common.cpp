// Registration of the standard controls and what they share.
#include "ctl_internal.h"

#include <cstring>

namespace ctl {

namespace {
struct StandardClass {
  const char16_t *name; // as registered
  // Compared exactly, so callers of registerStandardClass must pass the name already in upper
  // case.
  const char16_t *folded;
  WNDPROC proc;
  UINT style;
  LPCWSTR cursor;
};

// ComboLBox is a popup, hence no CS_PARENTDC; CS_SAVEBITS lets the system restore what it covered.
const StandardClass kClasses[] = {
    {u"Button", u"BUTTON", buttonProc, CS_DBLCLKS | CS_PARENTDC, MAKEINTRESOURCEW(32512)},
    {u"Static", u"STATIC", staticProc, CS_DBLCLKS | CS_PARENTDC, MAKEINTRESOURCEW(32512)},
    {u"Edit", u"EDIT", editProc, CS_DBLCLKS | CS_PARENTDC, MAKEINTRESOURCEW(32513)},
    {u"ListBox", u"LISTBOX", listBoxProc, CS_DBLCLKS | CS_PARENTDC, MAKEINTRESOURCEW(32512)},
    {u"ComboBox", u"COMBOBOX", comboProc, CS_DBLCLKS | CS_PARENTDC, MAKEINTRESOURCEW(32512)},
    {u"ScrollBar", u"SCROLLBAR", scrollBarProc, CS_DBLCLKS | CS_PARENTDC, MAKEINTRESOURCEW(32512)},
    {u"ComboLBox", u"COMBOLBOX", comboListProc, CS_DBLCLKS | CS_SAVEBITS, MAKEINTRESOURCEW(32512)},
};
} // namespace

// Registers the one class asked for. False means the name is not in the table or RegisterClassW
// failed.
bool registerStandardClass(const u16 &foldedName) {
  for (const StandardClass &c : kClasses) {
    if (foldedName != c.folded) continue;
    WNDCLASSW wc{};
    // CS_GLOBALCLASS makes the class usable from every module of the process.
    wc.style = c.style | CS_GLOBALCLASS;
    wc.lpfnWndProc = c.proc;
    wc.cbWndExtra = sizeof(void *);
    wc.hCursor = LoadCursorW(nullptr, c.cursor);
    wc.lpszClassName = c.name;
    return RegisterClassW(&wc) != 0;
  }
  return false;
}

// The send is synchronous: the parent's handler runs, and may change the control, before this
// returns.
void notifyParent(HWND h, WORD code) {
  HWND parent = GetParent(h);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(h)), code), reinterpret_cast<LPARAM>(h));
}

// The parent chooses first and may also set colours in dc; a null answer falls back to the
// default. Callers do not delete the brush.
HBRUSH controlColors(HWND h, HDC dc, UINT ctlColorMsg) {
  HWND parent = GetParent(h);
  HBRUSH b = nullptr;
  if (parent) b = reinterpret_cast<HBRUSH>(SendMessageW(parent, ctlColorMsg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
  if (!b) b = reinterpret_cast<HBRUSH>(DefWindowProcW(h, ctlColorMsg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
  return b;
}

HFONT fontOr(HFONT f) { return f ? f : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)); }

UINT uiState(HWND h) { return UINT(SendMessageW(h, WM_QUERYUISTATE, 0, 0)); }

u16 windowText(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::u16string s(size_t(n) + 1, u'\0');
  int got = GetWindowTextW(h, reinterpret_cast<LPWSTR>(s.data()), n + 1);
  // Cut to what was really copied, which can be less than the announced length.
  s.resize(size_t(got));
  return s;
}

int drawText(HDC dc, const u16 &text, RECT *r, UINT format) {
  return DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), r, format);
}

SIZE textSize(HDC dc, const u16 &text) {
  SIZE s{0, 0};
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), &s);
  return s;
}

// The right and bottom edges are outside: a width of 100 accepts x from 0 to 99.
bool pointIn(HWND h, LPARAM lp) {
  RECT rc;
  GetClientRect(h, &rc);
  POINT p{xOf(lp), yOf(lp)};
  return PtInRect(&rc, p) != 0;
}

} // namespace ctl
