// "ComboBox": a drop-down list (a field showing the selected item) or an editable
// drop-down (an edit child), with its list in a popup that holds the capture while open.
#include "ctl_listbox.h"

#include <algorithm>

namespace ctl {
namespace {

// Id given to the edit child. childCommand recognises the edit by the window handle in lParam, not
// by this number.
constexpr int kEditId = 1001;

// State of one combo box, allocated at WM_NCCREATE and freed at WM_NCDESTROY. The selection is not
// stored here: the list owns it, and the field asks for it through cur().
struct Combo {
  HWND list = nullptr;
  // Null for a drop-down list. The code tests this pointer, not the style, to choose between edit
  // and drawn field.
  HWND edit = nullptr;
  // The edit's own window procedure, saved when create() puts editChildProc in front of it.
  WNDPROC editProc = nullptr;
  bool dropped = false;
  bool ignoreUp = false; // the release of the press that opened the list
  // True while showSelection writes to the edit, so that childCommand does not report that change
  // to the parent as typing.
  bool settingText = false;
  // Covers the box and its edit together, so focus passing between the two is not reported as lost
  // and regained.
  bool focused = false;
  int dropHeight = 100; // of the list
  // Replaced by the measured height in layoutField; WM_WINDOWPOSCHANGING holds the window to it.
  int fieldHeight = 21;
  // A minimum for the list's width; 0 leaves the list as wide as the field.
  int droppedWidth = 0;
  // Selection when the list opened, put back if it is cancelled; -1 means nothing was selected.
  int selAtDrop = -1;
  HFONT font = nullptr;
};

DWORD styleOf(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }
// The low two bits hold CBS_SIMPLE (1), CBS_DROPDOWN (2) or CBS_DROPDOWNLIST (3), so they must be
// compared as a number, not tested as flags.
UINT kind(HWND h) { return styleOf(h) & 3u; }
LRESULT toList(Combo *c, UINT m, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageW(c->list, m, wp, lp); }
int cur(Combo *c) { return int(toList(c, LB_GETCURSEL)); }

// LB_GETTEXT also writes a terminating null, so the buffer is one longer than the text and cut
// back afterwards: "abc" needs 4 units and ends as 3. An index the list rejects gives an empty
// string.
u16 itemText(Combo *c, int i) {
  LRESULT n = toList(c, LB_GETTEXTLEN, WPARAM(i));
  if (n < 0) return u16();
  u16 s(size_t(n) + 1, u'\0');
  toList(c, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(s.data()));
  s.resize(size_t(n));
  return s;
}

int buttonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

// Client rectangle of the arrow button, 2 pixels inside the sunken edge. A client 100 wide with a
// 17 pixel button gives left 81 and right 98; in a very narrow box the button shrinks instead of
// crossing the left edge.
RECT buttonRect(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  InflateRect(&rc, -2, -2);
  rc.left = std::max(rc.left, rc.right - buttonWidth());
  return rc;
}

// The field shows the selection: the edit's text, or the drawn item.
void showSelection(HWND h, Combo *c) {
  if (c->edit) {
    int i = cur(c);
    c->settingText = true;
    SetWindowTextW(c->edit, reinterpret_cast<LPCWSTR>((i >= 0 ? itemText(c, i) : u16()).c_str()));
    // Selects the whole text, so that the next typed character replaces it.
    SendMessageW(c->edit, EM_SETSEL, 0, -1);
    c->settingText = false;
  }
  InvalidateRect(h, nullptr, TRUE);
}

// Updates the field before notifying, so a CBN_SELCHANGE handler already reads the new text.
// Changes made by program, such as CB_SETCURSEL, call showSelection alone and send no
// notification.
void selectionMoved(HWND h, Combo *c) {
  showSelection(h, c);
  notifyParent(h, CBN_SELCHANGE);
}

// Font height plus 8: a 13 pixel font gives 21. The edit, inset by 3 above and below, then gets
// 15.
int fieldHeightFor(HWND h, Combo *c) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, fontOr(c->font));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return int(tm.tmHeight) + 8;
}

void layoutField(HWND h, Combo *c) {
  // Must be stored before SetWindowPos: WM_WINDOWPOSCHANGING compares the requested height with
  // it, and with the old value would force the old height back.
  c->fieldHeight = fieldHeightFor(h, c);
  RECT r;
  GetWindowRect(h, &r);
  if (r.bottom - r.top != c->fieldHeight)
    SetWindowPos(h, nullptr, 0, 0, r.right - r.left, c->fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (c->edit) {
    RECT cr;
    GetClientRect(h, &cr);
    // With a client 100 wide and a 17 pixel button the edit is 77 wide and ends at 80, just before
    // the button at 81.
    MoveWindow(c->edit, 3, 3, std::max<int>(0, cr.right - buttonWidth() - 6), c->fieldHeight - 6, TRUE);
  }
}

// Opens the list below or above the field and gives it the capture. Does nothing when it is
// already open or the style is CBS_SIMPLE.
void drop(HWND h, Combo *c, bool byMouse) {
  if (c->dropped || kind(h) == CBS_SIMPLE) return;
  // Sent before the items are counted, so the parent can still fill the list in its handler.
  notifyParent(h, CBN_DROPDOWN);
  RECT r;
  GetWindowRect(h, &r);
  int width = std::max<int>(r.right - r.left, c->droppedWidth);
  // An empty list still opens one row tall.
  int rows = std::max(1, int(toList(c, LB_GETCOUNT)));
  int ih = int(toList(c, LB_GETITEMHEIGHT));
  // The 2 pixels are the list's top and bottom border. With a limit of 100 and 13 pixel rows, 3
  // items give 41, while 20 items give 100.
  int height = std::min(c->dropHeight, rows * ih + 2);
  // Rounds down to whole rows, but not below one: 100 becomes 98 / 13 = 7 rows, that is 93.
  if (!(styleOf(h) & CBS_NOINTEGRALHEIGHT)) height = std::max(ih + 2, ((height - 2) / ih) * ih + 2);
  // below the field, or above it where the screen ends
  int y = r.bottom;
  // Goes above only if the list fits there. On a 1080 pixel screen, a field from 1040 to 1061 with
  // a 93 pixel list puts it at 947.
  if (y + height > GetSystemMetrics(SM_CYSCREEN) && r.top - height >= 0) y = r.top - height;
  c->selAtDrop = cur(c);
  c->dropped = true;
  // After a mouse press the button is still down, and its release will reach the list. Without
  // this mark that release, outside the list, would close it at once.
  c->ignoreUp = byMouse;
  SetWindowPos(c->list, HWND_TOPMOST, r.left, y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  int i = cur(c);
  if (i >= 0) toList(c, LB_SETTOPINDEX, WPARAM(std::max(0, i)));
  // With the capture the list also receives presses outside itself, which is how listInput learns
  // that it should close.
  SetCapture(c->list);
  InvalidateRect(h, nullptr, TRUE);
}

// Closes the list, keeping the selection if ok is true and restoring selAtDrop if not. The parent
// gets CBN_SELCHANGE if the selection was put back, then CBN_SELENDOK or CBN_SELENDCANCEL, then
// CBN_CLOSEUP.
void closeUp(HWND h, Combo *c, bool ok) {
  if (!c->dropped) return;
  // Cleared first because releasing the capture sends WM_CAPTURECHANGED, which can lead back here
  // with ok false. The nested call then returns at the top instead of undoing an accepted choice.
  c->dropped = false;
  ShowWindow(c->list, SW_HIDE);
  if (GetCapture() == c->list) ReleaseCapture();
  // Hovering moves the real selection. Opened on item 2 and hovered to 5, a cancel selects 2 again
  // and reports that as one more change.
  if (!ok && cur(c) != c->selAtDrop) {
    toList(c, LB_SETCURSEL, WPARAM(c->selAtDrop));
    selectionMoved(h, c);
  }
  notifyParent(h, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  notifyParent(h, CBN_CLOSEUP);
  InvalidateRect(h, nullptr, TRUE);
}

// Moves the selection for a navigation key. False means the key was not used, because the list is
// empty or the key is another one; true is also returned at either end, where nothing moves.
bool moveBy(HWND h, Combo *c, WPARAM vk) {
  int n = int(toList(c, LB_GETCOUNT)), i = cur(c);
  if (n == 0) return false;
  // One row less than fits, so a page keeps a row in common: 100 / 13 = 7 rows gives steps of 6.
  int page = std::max(1, c->dropHeight / std::max(1, int(toList(c, LB_GETITEMHEIGHT))) - 1);
  // With no selection i is -1, and both Up and Down then arrive at item 0.
  int to = i;
  switch (vk) {
  case VK_UP: to = std::max(0, i - 1); break;
  case VK_DOWN: to = std::min(n - 1, i + 1); break;
  case VK_PRIOR: to = std::max(0, i - page); break;
  case VK_NEXT: to = std::min(n - 1, std::max(i, 0) + page); break;
  case VK_HOME: to = 0; break;
  case VK_END: to = n - 1; break;
  default: return false;
  }
  // A key that leads to the same item sends no CBN_SELCHANGE.
  if (to != i) {
    toList(c, LB_SETCURSEL, WPARAM(to));
    selectionMoved(h, c);
  }
  return true;
}

// Keys of the combo box (and of its edit child): answers whether it used the key.
bool key(HWND h, Combo *c, UINT m, WPARAM vk) {
  bool alt = m == WM_SYSKEYDOWN;
  // These keys toggle the list. Closing it this way accepts the current item, as Enter does.
  if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
    if (c->dropped) closeUp(h, c, true);
    else drop(h, c, false);
    return true;
  }
  // Other Alt combinations go back to the caller for default handling.
  if (alt) return false;
  if (c->dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
    closeUp(h, c, vk == VK_RETURN);
    return true;
  }
  // an editable combo keeps Home and End for its edit while the list is closed
  if (c->edit && !c->dropped && (vk == VK_HOME || vk == VK_END)) return false;
  return moveBy(h, c, vk);
}

// Stands in front of the edit's procedure, so that the combo box sees keys first: Up and Down move
// the list selection, while keys that key() declines, such as Left and Right, reach the edit.
LRESULT editChildProc(HWND e, UINT m, WPARAM wp, LPARAM lp) {
  HWND h = GetParent(e);
  Combo *c = stateOf<Combo>(h);
  if (c && (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) && key(h, c, m, wp)) return 0;
  if (c && m == WM_GETDLGCODE && c->dropped) {
    // Keeps the edit's own answer and, while the list is open, also claims Enter and Escape.
    // Otherwise a dialog would take them for its default and cancel buttons.
    LRESULT code = CallWindowProcW(c->editProc, e, m, wp, lp);
    auto *msg = reinterpret_cast<const MSG *>(lp);
    if (msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
      code |= DLGC_WANTMESSAGE;
    return code;
  }
  return c ? CallWindowProcW(c->editProc, e, m, wp, lp) : 0;
}

// Mouse input the dropped list holds by its capture.
LRESULT listInput(HWND h, Combo *c, UINT m, LPARAM lp) {
  if (!c->dropped) return 0;
  RECT lr;
  GetClientRect(c->list, &lr);
  POINT p{xOf(lp), yOf(lp)};
  // Because of the capture, the point, in the list's client coordinates, may lie outside the list.
  bool inside = PtInRect(&lr, p);
  switch (m) {
  case WM_MOUSEMOVE:
    if (inside) {
      LRESULT hit = SendMessageW(c->list, LB_ITEMFROMPOINT, 0, lp);
      // The low word is the item and a nonzero high word means the point is on none. Hovering
      // selects the item at once, and a cancel undoes it.
      int i = LOWORD(hit);
      if (!HIWORD(hit) && i != cur(c)) {
        toList(c, LB_SETCURSEL, WPARAM(i));
        selectionMoved(h, c);
      }
    }
    return 1;
  case WM_LBUTTONDOWN:
    // A new press means the opening click is over, so the next release outside counts.
    c->ignoreUp = false;
    if (!inside) closeUp(h, c, false);
    return 1;
  case WM_LBUTTONUP:
    // A release on an item accepts it even while ignoreUp is set, so one can press on the field,
    // drag to an item and let go.
    if (inside) {
      LRESULT hit = SendMessageW(c->list, LB_ITEMFROMPOINT, 0, lp);
      if (!HIWORD(hit) && int(LOWORD(hit)) != cur(c)) {
        toList(c, LB_SETCURSEL, LOWORD(hit));
        selectionMoved(h, c);
      }
      closeUp(h, c, true);
    } else if (!c->ignoreUp) {
      closeUp(h, c, false);
    }
    c->ignoreUp = false;
    return 1;
  case WM_CAPTURECHANGED:
    // Another window took the capture, so clicks outside can no longer be seen and the list is
    // cancelled.
    closeUp(h, c, false);
    return 1;
  default: return 0;
  }
}

void paint(HWND h, Combo *c, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  bool enabled = IsWindowEnabled(h);
  HFONT old = static_cast<HFONT>(SelectObject(dc, fontOr(c->font)));
  // The parent may set the text colour in dc while answering; it is read back below with
  // GetTextColor.
  HBRUSH bg = controlColors(h, dc, enabled ? (c->edit ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX) : WM_CTLCOLORSTATIC);
  RECT inner = rc;
  // BF_ADJUST shrinks inner to the area within the edge, so the fill leaves the edge intact.
  DrawEdge(dc, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  FillRect(dc, &inner, bg);
  RECT btn = buttonRect(h);
  DrawFrameControl(dc, &btn, DFC_SCROLL,
                   DFCS_SCROLLDOWN | (c->dropped ? DFCS_PUSHED | DFCS_FLAT : 0) | (enabled ? 0 : DFCS_INACTIVE));
  if (!c->edit) {
    RECT field{inner.left + 1, inner.top + 1, btn.left - 1, inner.bottom - 1};
    // While the list is open it shows the highlight itself, so the field drops its own.
    bool hot = c->focused && !c->dropped;
    if (hot) FillRect(dc, &field, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, !enabled ? GetSysColor(COLOR_GRAYTEXT) : hot ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetTextColor(dc));
    int i = cur(c);
    RECT t{field.left + 2, field.top, field.right, field.bottom};
    if (i >= 0) drawText(dc, itemText(c, i), &t, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (hot && !(uiState(h) & UISF_HIDEFOCUS)) DrawFocusRect(dc, &field);
  }
  SelectObject(dc, old);
}

void create(HWND h, Combo *c, const CREATESTRUCTW *cs) {
  // The creation height covers field and open list: 121 leaves 100 for the list, and small values
  // are raised to 24.
  c->dropHeight = std::max(cs->cy - 21, 24);
  DWORD st = styleOf(h);
  // A popup, not a child, so the list can reach beyond the parent's borders.
  DWORD listStyle = WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | (st & CBS_DISABLENOSCROLL ? LBS_DISABLENOSCROLL : 0);
  c->list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"ComboLBox", u"", listStyle, 0, 0, cs->cx, c->dropHeight,
                            h, nullptr, cs->hInstance, h);
  // Sorting is switched on in the list's state directly, as listStyle carries no LBS_SORT.
  if (ListBox *l = stateOf<ListBox>(c->list)) l->sorted = st & CBS_SORT;
  if (kind(h) == CBS_DROPDOWN || kind(h) == CBS_SIMPLE) {
    DWORD es = WS_CHILD | WS_VISIBLE | ((st & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0) |
               ((st & CBS_UPPERCASE) ? ES_UPPERCASE : 0) | ((st & CBS_LOWERCASE) ? ES_LOWERCASE : 0);
    c->edit = CreateWindowExW(0, u"Edit", u"", es, 0, 0, 10, 10, h, reinterpret_cast<HMENU>(intptr_t(kEditId)),
                              cs->hInstance, nullptr);
    // The 10 by 10 size above is provisional; layoutField below places the edit.
    c->editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(c->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editChildProc)));
  }
  layoutField(h, c);
}

// WM_COMMAND from the edit child and the list.
void childCommand(HWND h, Combo *c, WPARAM wp, LPARAM lp) {
  HWND from = reinterpret_cast<HWND>(lp);
  WORD code = HIWORD(wp);
  // Commands from the list are ignored, since listInput and moveBy report selection changes
  // themselves.
  if (from == c->edit) {
    if (code == EN_CHANGE && !c->settingText) notifyParent(h, CBN_EDITCHANGE);
    else if (code == EN_UPDATE && !c->settingText) notifyParent(h, CBN_EDITUPDATE);
    else if (code == EN_SETFOCUS && !c->focused) {
      c->focused = true;
      notifyParent(h, CBN_SETFOCUS);
    } else if (code == EN_KILLFOCUS && GetFocus() != h) {
      // Focus going to the box itself is skipped, since WM_SETFOCUS hands it straight back to the
      // edit.
      c->focused = false;
      closeUp(h, c, false);
      notifyParent(h, CBN_KILLFOCUS);
    }
  }
}

// Translates CB_ messages to their LB_ counterparts, as the list holds the items. Those that
// change the selection also refresh the field.
LRESULT comboMessages(HWND h, Combo *c, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
  case CB_ADDSTRING: return toList(c, LB_ADDSTRING, wp, lp);
  case CB_INSERTSTRING: return toList(c, LB_INSERTSTRING, wp, lp);
  case CB_DELETESTRING: {
    LRESULT r = toList(c, LB_DELETESTRING, wp, lp);
    // Repaints the drawn field; an edit child keeps the text it has.
    InvalidateRect(h, nullptr, TRUE);
    return r;
  }
  case CB_RESETCONTENT:
    toList(c, LB_RESETCONTENT);
    // Nothing is selected after a reset, so this also empties the edit.
    showSelection(h, c);
    return CB_OKAY;
  case CB_GETCOUNT: return toList(c, LB_GETCOUNT);
  case CB_GETCURSEL: return toList(c, LB_GETCURSEL);
  case CB_SETCURSEL: {
    LRESULT r = toList(c, LB_SETCURSEL, wp);
    showSelection(h, c);
    return r;
  }
  case CB_GETLBTEXT: return toList(c, LB_GETTEXT, wp, lp);
  case CB_GETLBTEXTLEN: return toList(c, LB_GETTEXTLEN, wp);
  case CB_FINDSTRING: return toList(c, LB_FINDSTRING, wp, lp);
  case CB_FINDSTRINGEXACT: return toList(c, LB_FINDSTRINGEXACT, wp, lp);
  case CB_SELECTSTRING: {
    LRESULT r = toList(c, LB_SELECTSTRING, wp, lp);
    // A failed search leaves the field as it was.
    if (r >= 0) showSelection(h, c);
    return r;
  }
  case CB_GETITEMDATA: return toList(c, LB_GETITEMDATA, wp);
  case CB_SETITEMDATA: return toList(c, LB_SETITEMDATA, wp, lp);
  case CB_GETTOPINDEX: return toList(c, LB_GETTOPINDEX);
  case CB_SETTOPINDEX: return toList(c, LB_SETTOPINDEX, wp);
  case CB_SHOWDROPDOWN:
    if (wp) drop(h, c, false);
    else closeUp(h, c, false);
    return TRUE;
  case CB_GETDROPPEDSTATE: return c->dropped;
  case CB_LIMITTEXT: return c->edit ? (SendMessageW(c->edit, EM_LIMITTEXT, wp, 0), TRUE) : CB_ERR;
  case CB_GETEDITSEL: return c->edit ? SendMessageW(c->edit, EM_GETSEL, wp, lp) : CB_ERR;
  // Both ends come packed as 16-bit values. SHORT keeps the sign, so 0xFFFF reaches the edit as
  // -1: 0 and -1 select everything.
  case CB_SETEDITSEL: return c->edit ? (SendMessageW(c->edit, EM_SETSEL, SHORT(LOWORD(lp)), SHORT(HIWORD(lp))), TRUE) : CB_ERR;
  // Index -1 asks for the field: its height without the 3 pixels above and below, so 21 answers
  // 15.
  case CB_GETITEMHEIGHT: return int(wp) == -1 ? c->fieldHeight - 6 : toList(c, LB_GETITEMHEIGHT, wp);
  case CB_SETITEMHEIGHT: return int(wp) == -1 ? CB_ERR : toList(c, LB_SETITEMHEIGHT, wp, lp);
  case CB_GETDROPPEDCONTROLRECT: {
    if (!lp) return FALSE;
    RECT r;
    GetWindowRect(h, &r);
    r.bottom += c->dropHeight;
    *reinterpret_cast<RECT *>(lp) = r;
    return TRUE;
  }
  case CB_GETDROPPEDWIDTH: return c->droppedWidth;
  case CB_SETDROPPEDWIDTH: c->droppedWidth = int(wp); return c->droppedWidth;
  default: return DefWindowProcW(h, m, wp, lp);
  }
}

// An edit child answers for its own text. Without one the text is that of the selected item, or
// empty if there is none.
LRESULT text(HWND h, Combo *c, UINT m, WPARAM wp, LPARAM lp) {
  if (c->edit) return SendMessageW(c->edit, m, wp, lp);
  int i = cur(c);
  u16 t = i >= 0 ? itemText(c, i) : u16();
  switch (m) {
  case WM_GETTEXT: return wm::copyOut(t, reinterpret_cast<LPWSTR>(lp), int(wp));
  case WM_GETTEXTLENGTH: return LRESULT(t.size());
  default: { // a drop-down list takes text by selecting the item that bears it
    LRESULT k = toList(c, LB_FINDSTRINGEXACT, WPARAM(-1), lp);
    if (k < 0) return CB_ERR;
    toList(c, LB_SETCURSEL, WPARAM(k));
    showSelection(h, c);
    return TRUE;
  }
  }
}

} // namespace

LRESULT comboProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Combo *c = stateOf<Combo>(h);
  if (!c) {
    // Messages may arrive before WM_NCCREATE, when there is no state yet.
    if (m != WM_NCCREATE) return DefWindowProcW(h, m, wp, lp);
    setState(h, c = new Combo);
    // the scroll bar styles are for the list, not for the field
    SetWindowLongW(h, GWL_STYLE, LONG(styleOf(h) & ~(WS_VSCROLL | WS_HSCROLL)));
    return DefWindowProcW(h, m, wp, lp);
  }
  switch (m) {
  case WM_NCDESTROY:
    // Detached before the delete, so a later message finds no state instead of freed memory.
    setState<Combo>(h, nullptr);
    delete c;
    return DefWindowProcW(h, m, wp, lp);
  case WM_CREATE: create(h, c, reinterpret_cast<CREATESTRUCTW *>(lp)); return 0;
  case WM_WINDOWPOSCHANGING: {
    // As on Windows, a drop-down combo box keeps the height of its field; a taller height given
    // to it is its height with the list dropped down.
    auto *pos = reinterpret_cast<WINDOWPOS *>(lp);
    if (kind(h) != CBS_SIMPLE && !(pos->flags & SWP_NOSIZE) && pos->cy != c->fieldHeight) {
      // With a 21 pixel field, a request for 121 sets the list to 100 and the window to 21; a
      // request for 15 changes only the window, back to 21.
      if (pos->cy > c->fieldHeight) c->dropHeight = std::max(pos->cy - c->fieldHeight, 24);
      pos->cy = c->fieldHeight;
    }
    return DefWindowProcW(h, m, wp, lp);
  }
  case WM_DESTROY:
    // The list is an owned popup, not a child, and is destroyed here explicitly.
    if (c->list) DestroyWindow(c->list);
    c->list = nullptr;
    return 0;
  case WM_SETFONT:
    c->font = reinterpret_cast<HFONT>(wp);
    SendMessageW(c->list, WM_SETFONT, wp, lp);
    if (c->edit) SendMessageW(c->edit, WM_SETFONT, wp, lp);
    // Comes after c->font is set, because the new field height is measured with that font.
    layoutField(h, c);
    if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
    return 0;
  case WM_GETFONT: return reinterpret_cast<LRESULT>(c->font);
  case WM_GETDLGCODE: {
    LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
    auto *msg = reinterpret_cast<const MSG *>(lp);
    if (c->dropped && msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
      code |= DLGC_WANTMESSAGE;
    return code;
  }
  case WM_SETTEXT:
  case WM_GETTEXT:
  case WM_GETTEXTLENGTH: return text(h, c, m, wp, lp);
  case WM_ENABLE:
    if (c->edit) EnableWindow(c->edit, BOOL(wp));
    InvalidateRect(h, nullptr, TRUE);
    return 0;
  // paint() covers the whole client area, so erasing first would only cause flicker.
  case WM_ERASEBKGND: return 1;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    paint(h, c, dc);
    EndPaint(h, &ps);
    return 0;
  }
  case WM_SETFOCUS:
    // The focused flag and CBN_SETFOCUS then follow from the edit's EN_SETFOCUS in childCommand.
    if (c->edit) {
      SetFocus(c->edit);
      return 0;
    }
    c->focused = true;
    InvalidateRect(h, nullptr, TRUE);
    notifyParent(h, CBN_SETFOCUS);
    return 0;
  case WM_KILLFOCUS:
    // wParam names the window gaining focus; the edit is still part of this combo box.
    if (c->edit && reinterpret_cast<HWND>(wp) == c->edit) return 0;
    c->focused = false;
    closeUp(h, c, false);
    InvalidateRect(h, nullptr, TRUE);
    notifyParent(h, CBN_KILLFOCUS);
    return 0;
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK: {
    RECT btn = buttonRect(h);
    POINT p{xOf(lp), yOf(lp)};
    if (GetFocus() != h && GetFocus() != c->edit) SetFocus(h);
    // Beside an edit, only the button opens the list.
    if (c->edit && !PtInRect(&btn, p)) return 0;
    if (c->dropped) closeUp(h, c, true);
    else drop(h, c, true);
    return 0;
  }
  case WM_KEYDOWN:
  case WM_SYSKEYDOWN:
    if (key(h, c, m, wp)) return 0;
    return DefWindowProcW(h, m, wp, lp);
  case WM_CHAR: {
    if (c->edit || wp < 0x20) return 0;
    // The search starts after the current item and wraps, so repeating a letter steps through the
    // items that begin with it.
    int i = int(toList(c, LB_FINDSTRING, WPARAM(cur(c)), reinterpret_cast<LPARAM>(u16(1, char16_t(wp)).c_str())));
    if (i >= 0 && i != cur(c)) {
      toList(c, LB_SETCURSEL, WPARAM(i));
      selectionMoved(h, c);
    }
    return 0;
  }
  case WM_MOUSEWHEEL: {
    // an open list scrolls; a closed box steps its selection a notch an item
    if (c->dropped) return toList(c, m, wp, lp);
    int count = int(toList(c, LB_GETCOUNT));
    // A notch is WHEEL_DELTA, 120. Turning by -240 gives -2 and moves two items down; less than a
    // full notch gives 0 and is ignored.
    int notches = short(HIWORD(wp)) / WHEEL_DELTA;
    if (!count || !notches) return 0;
    int i = std::clamp(cur(c) < 0 ? 0 : cur(c) - notches, 0, count - 1);
    if (i != cur(c)) {
      toList(c, LB_SETCURSEL, WPARAM(i));
      selectionMoved(h, c);
    }
    return 0;
  }
  case WM_COMMAND: childCommand(h, c, wp, lp); return 0;
  // wParam carries the original mouse message, lParam its point.
  case kComboListInput: return listInput(h, c, UINT(wp), lp);
  default: return comboMessages(h, c, m, wp, lp);
  }
}

} // namespace ctl
