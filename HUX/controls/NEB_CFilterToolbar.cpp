// NEB_CFilterToolbar reads the current filter from the engine: a program that links it links
// the engine too.
#include "NEB_CFilterToolbar.h"

#include "CAppEngine.h"

#include <algorithm>
#include <cstring>

// Shows the engine's current filter as a single drop-down button, with a label to its left unless
// the bar is compact. WM_CREATE builds the children; after that a registered update message or a
// change of size leads to refresh, which asks the engine for the name, rebuilds the button and
// fits it to the bar. A press on the button is handed to the parent as a second registered
// message, and the parent is the one to show a menu. The label's text decides where the tool bar
// begins, so a change of either ends in placeChildren.
BEGIN_MESSAGE_MAP(NEB_CFilterToolbar, CWnd)
END_MESSAGE_MAP()

namespace {
const TCHAR kFilterClass[] = TEXT("NEB_CFiltersToolbar");
const UINT kToolBarId = 1000, kButtonId = 1001, kLabelId = 0xFFFF;
const size_t kButtonTextBytes = 20;

SIZE ftExtent(HDC dc, HFONT font, const CString &s) {
  // The font is selected only for the measurement; the old one goes back before the caller
  // releases the device context.
  HGDIOBJ old = SelectObject(dc, font);
  SIZE sz{0, 0};
  GetTextExtentPoint32(dc, s, s.GetLength(), &sz);
  SelectObject(dc, old);
  return sz;
}
} // namespace

// Registering the same string returns the same number throughout the session, so senders and this
// window agree without a shared constant.
UINT NEB_CFilterToolbar::filterUpdateMessage() { return RegisterWindowMessage(TEXT("WM_NEB_FILTERUPDATE")); }
UINT NEB_CFilterToolbar::showMenuMessage() { return RegisterWindowMessage(TEXT("WM_NEB_FILTERSHOWMENU")); }

NEB_CFilterToolbar::NEB_CFilterToolbar(CAppEngine *engine, HFONT font, HICON icon, bool compact)
    : m_engine(engine), m_font(font), m_compact(compact), m_updateMsg(filterUpdateMessage()),
      m_showMenuMsg(showMenuMessage()) {
  // The image list has to exist before the window, since WM_CREATE hands it to the tool bar.
  m_images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
  if (icon) m_iconIndex = m_images.Add(icon);
}

NEB_CFilterToolbar::~NEB_CFilterToolbar() {
  // Destroyed here, while the children and this class's message handling still exist; in the base
  // destructor they would be gone.
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL NEB_CFilterToolbar::Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  WNDCLASS wc{};
  wc.style = CS_PARENTDC;
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.lpszClassName = kFilterClass;
  if (!AfxRegisterClass(&wc)) return FALSE;
  return CreateEx(exStyle, kFilterClass, TEXT(""), style, rect, parent, id);
}

bool NEB_CFilterToolbar::layout(RECT &labelRect, RECT &barRect) {
  RECT c;
  GetClientRect(&c);
  if (m_compact) {
    labelRect = RECT{};
    barRect = RECT{c.left, c.top, c.right, c.bottom + 200};
    return true;
  }
  HDC dc = ::GetDC(m_hWnd);
  if (!dc) return false;
  CString current(TEXT(" : "));
  if (m_label.m_hWnd) m_label.GetWindowText(current);
  const SIZE a = ftExtent(dc, m_font, current), b = ftExtent(dc, m_font, CString(TEXT("Network: ")));
  ::ReleaseDC(m_hWnd, dc);
  // The label is never narrower than "Network: ", and it is centred vertically: in a client height
  // of 24 a text 16 high starts at 4.
  const int width = std::max(a.cx, b.cx), top = c.top + (c.bottom - c.top - a.cy) / 2;
  labelRect = RECT{c.left, top, c.left + width, top + a.cy};
  barRect = RECT{labelRect.right, c.top, c.right, c.bottom + 200};
  return true;
}

void NEB_CFilterToolbar::placeChildren() {
  RECT l, b;
  if (!layout(l, b)) return;
  if (!m_compact && m_label.m_hWnd) m_label.MoveWindow(&l);
  if (m_toolBar.m_hWnd) m_toolBar.MoveWindow(&b);
}

// The text is cut to 20 bytes on a whole character (a cut sequence would show as garbage).
void NEB_CFilterToolbar::setButtonText(const CString &text) {
  const std::string bytes = text.str();
  size_t n = std::min(bytes.size(), kButtonTextBytes);
  // Steps back while the first byte cut off continues a UTF-8 character. With 19 ASCII bytes and
  // then a two-byte character, n goes from 20 to 19 and the whole character is dropped.
  if (n < bytes.size())
    while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80) --n;
  std::memcpy(m_text, bytes.data(), n);
  m_text[n] = '\0';
  if (!m_toolBar.m_hWnd) return;
  while (m_toolBar.GetButtonCount() > 0) m_toolBar.SendMessage(TB_DELETEBUTTON, 0);
  // The button is built anew for each text. The whole of it acts as the drop-down, so a press
  // anywhere on it sends TBN_DROPDOWN.
  TBBUTTON button{};
  button.iBitmap = m_iconIndex;
  button.idCommand = int(kButtonId);
  button.fsState = TBSTATE_ENABLED;
  button.fsStyle = BTNS_SHOWTEXT | BTNS_WHOLEDROPDOWN;
  button.iString = reinterpret_cast<INT_PTR>(m_text);
  m_toolBar.AddButtons(1, &button);
}

void NEB_CFilterToolbar::refresh() {
  if (!m_engine) return;
  CString name;
  const int filter = m_engine->getCurrentFilter(name);
  // Only filters 2 to 6 show the name the engine returned; other values show "None".
  setButtonText(filter >= 2 && filter <= 6 ? name : CString(TEXT("None")));
  placeChildren();
  if (m_toolBar.m_hWnd) {
    RECT r;
    m_toolBar.GetClientRect(&r);
    // Measured after placeChildren, so the width is the bar's new one: 150 gives a button of 140,
    // and a bar under 10 wide gives 0.
    m_toolBar.SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(std::max(0, int(r.right) - 10), 16));
  }
}

void NEB_CFilterToolbar::setLabel(LPCTSTR text) {
  if (m_compact || !m_hWnd || !m_label.m_hWnd) return;
  m_label.SetWindowText(text ? text : TEXT(""));
  // The bar starts where the label ends, so a new text moves both.
  placeChildren();
}

void NEB_CFilterToolbar::paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  RECT c;
  GetClientRect(&c);
  HDC mem = CreateCompatibleDC(dc);
  // At least one pixel each way, so that an empty client area still gives a usable bitmap.
  HBITMAP bm = CreateCompatibleBitmap(dc, std::max(1, int(c.right)), std::max(1, int(c.bottom)));
  HGDIOBJ old = SelectObject(mem, bm);
  FillRect(mem, &c, GetSysColorBrush(COLOR_BTNFACE));
  BitBlt(dc, 0, 0, c.right, c.bottom, mem, 0, 0, SRCCOPY);
  // The bitmap must be out of the device context before it can be deleted.
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
  EndPaint(m_hWnd, &ps);
}

LRESULT NEB_CFilterToolbar::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Registered numbers are known only at run time, so this cannot be a case of the switch.
  if (message == m_updateMsg) {
    refresh();
    return 0;
  }
  switch (message) {
  case WM_CREATE: {
    if (CWnd::DefWindowProc(message, wParam, lParam) == -1) return -1;
    RECT l, b;
    layout(l, b);
    if (!m_compact) {
      m_label.CreateEx(0, TEXT("STATIC"), TEXT(""), WS_CHILD | WS_VISIBLE, l, this, kLabelId);
      m_label.SendMessage(WM_SETFONT, WPARAM(m_font), TRUE);
    }
    const DWORD style = WS_CHILD | WS_VISIBLE | TBSTYLE_LIST | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NOPARENTALIGN |
                        CCS_NORESIZE;
    InitCommonControls(); // the tool bar class, as the class layer's tool bar registers it on first use
    m_toolBar.CreateEx(0, TOOLBARCLASSNAME, TEXT(""), style, b, this, kToolBarId);
    // The tool bar needs the structure size before it is given its first button.
    m_toolBar.SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
    m_toolBar.SendMessage(WM_SETFONT, WPARAM(m_font), TRUE);
    m_toolBar.SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_images.GetSafeHandle()));
    m_toolBar.SendMessage(TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
    // Set before refresh, which returns at once without an engine; the button then keeps this
    // text.
    setButtonText(CString(TEXT("None")));
    m_toolBar.ShowWindow(SW_SHOW);
    refresh();
    setLabel(TEXT("Filter:     "));
    return 0;
  }
  case WM_WINDOWPOSCHANGED: {
    const LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
    // Needed although refresh places the children too, because refresh does nothing without an
    // engine.
    placeChildren();
    refresh();
    return r;
  }
  case WM_ERASEBKGND: {
    HDC dc = reinterpret_cast<HDC>(wParam);
    // The children's areas are cut out of the background erase to avoid flicker. Each rectangle is
    // converted from screen coordinates as two points, its top left and bottom right corners.
    for (CWnd *child : {static_cast<CWnd *>(&m_toolBar), static_cast<CWnd *>(&m_label)}) {
      if (!child->m_hWnd) continue;
      RECT r;
      child->GetWindowRect(&r);
      ScreenToClient(reinterpret_cast<LPPOINT>(&r));
      ScreenToClient(reinterpret_cast<LPPOINT>(&r) + 1);
      ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
    }
    break;
  }
  case WM_PAINT: paint(); return 0;
  case WM_NOTIFY: {
    auto *hdr = reinterpret_cast<NMHDR *>(lParam);
    if (hdr && hdr->idFrom == kToolBarId && hdr->code == TBN_DROPDOWN) {
      // SendMessage returns only when the parent has handled the message, so the button's
      // notification stays open for that long.
      if (HWND parent = ::GetParent(m_hWnd)) ::SendMessage(parent, m_showMenuMsg, 0, 0);
      return TBDDRET_DEFAULT;
    }
    break;
  }
  default: break;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}
