// NEB_CTimeSlotSelect: the hours and minutes of a duration, typed or stepped.
#include "NEB_CTimeSlotSelect.h"

#include "win32_locale.h"

#include <algorithm>
#include <cstdlib>

// Both maps are empty because the two classes handle their messages in DefWindowProc overrides.
BEGIN_MESSAGE_MAP(__CTSEdit, CEdit)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(NEB_CTimeSlotSelect, CWnd)
END_MESSAGE_MAP()

namespace {

const TCHAR kPickerClass[] = TEXT("NEB_CTimeSlotSelect");
const UINT kHourEditId = 1000, kMinuteEditId = 1001, kSpinId = 1002;
// Sent by an edit to its parent with the key in wParam and the control id in lParam; an answer of
// 0 means the key was used up.
const UINT kEditKey = WM_USER + 10;
const int kSteps[] = {5, 6, 10, 15, 30, 60};

SIZE textSize(HDC dc, LPCTSTR text) {
  SIZE sz{0, 0};
  GetTextExtentPoint32(dc, text, int(lstrlen(text)), &sz);
  return sz;
}

} // namespace

__CTSEdit::~__CTSEdit() = default;

LRESULT __CTSEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_KEYDOWN: {
    HWND parent = ::GetParent(m_hWnd);
    // The picker sees each key first, and an answer of 0 keeps it from the edit, so up and down
    // step the value instead of moving the caret.
    if (parent && !::SendMessage(parent, kEditKey, wParam, LPARAM(GetDlgCtrlID()))) return 0;
    break;
  }
  case WM_KEYUP:
    if (wParam == VK_UP || wParam == VK_DOWN) return 0;
    break;
  case WM_GETDLGCODE:
    return CEdit::DefWindowProc(message, wParam, lParam) | DLGC_DEFPUSHBUTTON;
  default: break;
  }
  return CEdit::DefWindowProc(message, wParam, lParam);
}

NEB_CTimeSlotSelect::NEB_CTimeSlotSelect() { m_font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT)); }

NEB_CTimeSlotSelect::~NEB_CTimeSlotSelect() {
  // The window is destroyed while this class's members still exist, because its WM_DESTROY
  // handling uses the child controls.
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL NEB_CTimeSlotSelect::Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  WNDCLASS wc{};
  wc.style = CS_PARENTDC;
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.lpszClassName = kPickerClass;
  if (!AfxRegisterClass(&wc)) return FALSE;
  return CreateEx(exStyle, kPickerClass, TEXT(""), style, rect, parent, id);
}

// The index counts from 1, so 4 gives 15 minutes. Any index outside 1 to 6 gives 0, which callers
// take as no snapping.
int NEB_CTimeSlotSelect::step() const {
  return m_stepIndex >= 1 && m_stepIndex <= 6 ? kSteps[m_stepIndex - 1] : 0;
}

// Typed minutes go to the nearest step. A value that would round up to the full hour takes
// the last step below it instead: the picker cannot carry into the hours, and 0 would turn
// an almost full hour into none.
int NEB_CTimeSlotSelect::snapTyped(int minutes) const {
  const int s = step();
  if (s && minutes > 0) {
    const int r = minutes % s;
    // With a step of 15, 37 leaves 7, which is not above 15 / 2 = 7, and becomes 30; 38 leaves 8
    // and becomes 45. 53 would become 60, so the next line returns 45.
    const int snapped = minutes - r + (r > s / 2 ? s : 0);
    if (snapped == 60 && minutes < 60) return 60 - s;
    minutes = snapped;
  }
  // Out-of-range input is not clamped to the nearest end: 75 gives 0, as does a negative number.
  return minutes < 0 || minutes >= 60 ? 0 : minutes;
}

// The current minutes are fitted to the new step at once, and the parent is notified if that
// changes them: 37 becomes 30 under index 4.
void NEB_CTimeSlotSelect::setMinuteStep(int index) {
  m_stepIndex = index;
  setMinutes(snapTyped(m_minutes), true);
}

// Gives the stored values; digits typed but not yet committed are not included. Either pointer may
// be null.
void NEB_CTimeSlotSelect::getDuration(int *hours, int *minutes) const {
  if (hours) *hours = m_hours;
  if (minutes) *minutes = m_minutes;
}

// Relies on the measurements of the last layout(), so it must follow creation to be useful; the
// window's borders are added to them.
SIZE NEB_CTimeSlotSelect::getIdealSize() const {
  RECT r{0, 0, m_idealWidth, m_idealHeight};
  if (m_hWnd) AdjustWindowRectEx(&r, GetStyle(), FALSE, GetExStyle());
  return SIZE{r.right - r.left, r.bottom - r.top};
}

void NEB_CTimeSlotSelect::layout(BOOL repaint) {
  if (!m_hourEdit.m_hWnd || !m_minuteEdit.m_hWnd || !m_spin.m_hWnd) return;
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ old = SelectObject(dc, m_font);
  int w = 0, h = 0;
  // Digit widths can differ in a proportional font, so the widest doubled digit sets the width of
  // both fields.
  for (int d = 0; d <= 9; ++d) {
    TCHAR digits[3] = {TCHAR('0' + d), TCHAR('0' + d), 0};
    const SIZE sz = textSize(dc, digits);
    w = std::max(w, int(sz.cx));
    h = std::max(h, int(sz.cy));
  }
  const SIZE sep = textSize(dc, m_separator);
  SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);

  // Each field gets a third of the text size as padding on either side, in whole pixels: a text
  // width of 16 gives 16 + 5 * 2 = 26. With a separator of 4 and a bar of 17, the ideal width is 4
  // + 52 + 17 = 73.
  const int W = w + (w / 3) * 2, H = h + (h / 3) * 2;
  const int sw = sep.cx, sh = sep.cy, bar = GetSystemMetrics(SM_CXVSCROLL);
  m_idealWidth = sw + 2 * W + bar;
  m_idealHeight = std::max(H, sh) - sh / 3;
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  if (IsRectEmpty(&client)) {
    m_rcHour = m_rcMinute = m_rcSpin = m_rcSeparator = RECT{};
  } else {
    const int top = h / 3 + (m_idealHeight - H) / 2;
    m_rcHour = RECT{0, top, W, top + H};
    const int sepTop = (m_idealHeight - sh) / 2;
    m_rcSeparator = RECT{W, sepTop, W + sw, sepTop + sh};
    m_rcMinute = RECT{W + sw, top, 2 * W + sw, top + H};
    m_rcSpin = RECT{2 * W + sw, 0, 2 * W + sw + bar, m_idealHeight};
  }
  m_hourEdit.MoveWindow(&m_rcHour, repaint);
  m_minuteEdit.MoveWindow(&m_rcMinute, repaint);
  m_spin.MoveWindow(&m_rcSpin, repaint);
}

void NEB_CTimeSlotSelect::paint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  // The child areas are clipped out, and the separator after it is drawn, so the final background
  // fill cannot paint over them.
  for (const RECT *r : {&m_rcHour, &m_rcMinute, &m_rcSpin})
    ExcludeClipRect(dc, r->left, r->top, r->right, r->bottom);
  HGDIOBJ old = SelectObject(dc, m_font);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  ExtTextOut(dc, m_rcSeparator.left, m_rcSeparator.top, ETO_OPAQUE | ETO_CLIPPED, &m_rcSeparator, m_separator,
             UINT(lstrlen(m_separator)), nullptr);
  SelectObject(dc, old);
  ExcludeClipRect(dc, m_rcSeparator.left, m_rcSeparator.top, m_rcSeparator.right, m_rcSeparator.bottom);
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  ::EndPaint(m_hWnd, &ps);
}

void NEB_CTimeSlotSelect::showValue(__CTSEdit &edit, int value, bool twoDigits) {
  if (!edit.m_hWnd) return;
  TCHAR want[16], have[32] = {};
  wsprintf(want, twoDigits ? TEXT("%02d") : TEXT("%d"), value);
  ::GetWindowText(edit.m_hWnd, have, 32);
  // Matching text is left alone, which spares the user's caret and selection a needless reset.
  if (lstrcmp(want, have) == 0) return;
  // While this flag is set, a focus loss reported by an edit does not start a commit, so the
  // picker's own text change cannot re-enter commit().
  m_updating = TRUE;
  edit.SetWindowText(want);
  m_updating = FALSE;
}

void NEB_CTimeSlotSelect::showValues() {
  showValue(m_hourEdit, m_hours, false);
  showValue(m_minuteEdit, m_minutes, true);
}

// The structure lives on the stack and the send is synchronous, so the parent may use it only
// during the call.
void NEB_CTimeSlotSelect::notify(UINT code) {
  HWND parent = ::GetParent(m_hWnd);
  if (!parent) return;
  NMHDR nm{m_hWnd, UINT_PTR(GetDlgCtrlID()), code};
  ::SendMessage(parent, WM_NOTIFY, WPARAM(nm.idFrom), LPARAM(&nm));
}

// The value is stored before the parent is told, so a handler that calls getDuration() gets the
// new one. The text is refreshed even for an equal value, which turns a typed "007" back into "7".
// No range check happens here; callers pass a valid hour.
void NEB_CTimeSlotSelect::setHours(int hours, bool notifyChange) {
  if (hours != m_hours) {
    m_hours = hours;
    if (notifyChange) notify(NEB_TSN_CHANGED);
  }
  showValue(m_hourEdit, m_hours, false);
}

void NEB_CTimeSlotSelect::setMinutes(int minutes, bool notifyChange) {
  if (minutes != m_minutes) {
    m_minutes = minutes;
    if (notifyChange) notify(NEB_TSN_CHANGED);
  }
  showValue(m_minuteEdit, m_minutes, true);
}

// Steps from the stored value, so uncommitted digits are overwritten. Hours wrap between 0 and 12,
// and minutes wrap without carrying into the hours.
void NEB_CTimeSlotSelect::stepField(int edit, bool up) {
  if (edit == 0) {
    int h = m_hours + (up ? 1 : -1);
    if (h > 12) h = 0;
    if (h < 0) h = 12;
    setHours(h, true);
  } else {
    const int s = step();
    int m = m_minutes + (up ? 1 : -1);
    // Moving by one and then going to the step boundary in that direction also handles values off
    // the grid. With a step of 15, 30 up goes through 31 to 45, and 30 down through 29 to 15; 45
    // up reaches 60 and wraps to 0, while 0 down gives 45.
    if (s && m > 0 && m % s) m = m - m % s + (up ? s : 0);
    if (m >= 60) m = 0;
    if (m < 0) m = s ? 60 - s : 59;
    setMinutes(m, true);
  }
  __CTSEdit &e = editAt(edit);
  e.SetSel(0, -1);
  e.SendMessage(EM_SCROLLCARET);
}

void NEB_CTimeSlotSelect::commit(int edit) {
  __CTSEdit &e = editAt(edit);
  TCHAR text[25] = {};
  ::GetWindowText(e.m_hWnd, text, 25);
#ifdef UNICODE
  char narrow[25] = {};
  // Characters beyond ASCII become '?', where atoi stops, so they cannot be cut down to a byte
  // that looks like a digit.
  for (int i = 0; i < 24 && text[i]; ++i) narrow[i] = text[i] < 0x80 ? char(text[i]) : '?';
  const int value = atoi(narrow);
#else
  const int value = atoi(text);
#endif
  // Hours are clamped, so 99 becomes 12, while minutes go through snapTyped(). Text without a
  // leading number reads as 0.
  if (edit == 0) setHours(std::clamp(value, 0, 12), true);
  else setMinutes(snapTyped(value), true);
  HWND focus = ::GetFocus();
  // Moving between the two fields, or committing with Enter, keeps the focus inside the picker;
  // the parent hears of a loss only when it has gone elsewhere.
  if (focus != m_hWnd && focus != m_hourEdit.m_hWnd && focus != m_minuteEdit.m_hWnd && m_hasFocus) {
    m_hasFocus = FALSE;
    notify(NM_KILLFOCUS);
  }
}

void NEB_CTimeSlotSelect::editGotFocus(int edit) {
  m_activeEdit = edit;
  __CTSEdit &e = editAt(edit);
  e.SetSel(0, -1);
  e.SendMessage(EM_SCROLLCARET);
  // Removes the selection from the other field, so only the active one is highlighted.
  editAt(1 - edit).SetSel(-1, 0);
  // The flag makes the parent see one focus gain for the whole picker, not one for each field.
  if (!m_hasFocus) {
    m_hasFocus = TRUE;
    notify(NM_SETFOCUS);
  }
}

LRESULT NEB_CTimeSlotSelect::keyFromEdit(UINT key, int id) {
  const int edit = id == int(kHourEditId) ? 0 : 1;
  switch (key) {
  case VK_UP:
  case VK_DOWN:
    stepField(edit, key == VK_UP);
    return 0;
  case VK_RETURN:
    commit(edit);
    return 0;
  default:
    return 1;
  }
}

LRESULT NEB_CTimeSlotSelect::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_CREATE: {
    if (CWnd::DefWindowProc(message, wParam, lParam) == -1) return -1;
    const DWORD editStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_RIGHT;
    m_hourEdit.CreateEx(0, TEXT("EDIT"), TEXT(""), editStyle, RECT{}, this, kHourEditId);
    m_minuteEdit.CreateEx(0, TEXT("EDIT"), TEXT(""), editStyle, RECT{}, this, kMinuteEditId);
    for (__CTSEdit *e : {&m_hourEdit, &m_minuteEdit}) {
      e->SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
      e->SendMessage(WM_SETFONT, WPARAM(m_font), 0);
    }
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES}; // the up-down class
    InitCommonControlsEx(&icc);
    m_spin.CreateEx(0, UPDOWN_CLASS, TEXT(""), WS_CHILD | WS_VISIBLE | UDS_NOTHOUSANDS, RECT{}, this, kSpinId);
    m_spin.SetRange32(0, 10);
    // The spin control holds no time; it rests mid-range so that either arrow has room to move.
    // WM_VSCROLL reads the direction from the new position and puts it back to 5.
    m_spin.SetPos32(5);
    m_stepIndex = 4;
    m_idealWidth = m_idealHeight = 0;
    m_rcHour = m_rcMinute = m_rcSpin = m_rcSeparator = RECT{};
    // The separator follows the system locale's time format, with a colon if the lookup fails. It
    // must be set before layout(), which measures it.
    if (!GetLocaleInfo(LOCALE_SYSTEM_DEFAULT, LOCALE_STIME, m_separator, 11)) lstrcpy(m_separator, TEXT(":"));
    layout(FALSE);
    showValues();
    return 0;
  }
  case WM_SIZE:
    layout(TRUE);
    Invalidate();
    return 0;
  case WM_SETFONT:
    // The font is borrowed: it is never deleted here, so the sender must keep it alive while the
    // picker uses it.
    m_font = wParam ? HFONT(wParam) : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    for (__CTSEdit *e : {&m_hourEdit, &m_minuteEdit})
      if (e->m_hWnd) e->SendMessage(WM_SETFONT, WPARAM(m_font), 0);
    layout(FALSE);
    if (LOWORD(lParam)) Invalidate();
    return 0;
  case WM_GETFONT:
    return LRESULT(m_font);
  case WM_PAINT:
    paint();
    return 0;
#ifdef MARVANE_HANDHELD
  case WM_ERASEBKGND:
    // Erasing is reported as done because paint() fills the whole background itself.
    return 1;
#endif
  case WM_SETFOCUS:
    // The picker passes focus on to the field used last, so a click on the spin arrows steps that
    // field.
    editAt(m_activeEdit).SetFocus();
    return 0;
  case WM_COMMAND: {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id != kHourEditId && id != kMinuteEditId) break;
    const int edit = id == kHourEditId ? 0 : 1;
    if (code == EN_SETFOCUS) editGotFocus(edit);
    else if (code == EN_KILLFOCUS && !m_updating) commit(edit);
    // Other edit notifications end here too, so typing alone does not change the stored value
    // until focus leaves or Enter is pressed.
    return 0;
  }
  case WM_VSCROLL:
    if (LOWORD(wParam) == SB_THUMBPOSITION && HWND(lParam) == m_spin.m_hWnd) {
      SetFocus();
      // From the rest position of 5, a move to 6 steps up and a move to 4 steps down.
      stepField(m_activeEdit, short(HIWORD(wParam)) > 4);
      m_spin.SetPos32(5);
      return 0;
    }
    break;
  case kEditKey:
    return keyFromEdit(UINT(wParam), int(lParam));
  case WM_DESTROY:
    for (CWnd *w : {static_cast<CWnd *>(&m_spin), static_cast<CWnd *>(&m_hourEdit), static_cast<CWnd *>(&m_minuteEdit)})
      if (w->m_hWnd) w->DestroyWindow();
    break;
  default: break;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}
