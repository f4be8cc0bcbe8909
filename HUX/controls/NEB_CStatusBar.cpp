// NEB_CStatusBar in the classic look: there is no visual-styles library to draw it otherwise.
#include "NEB_CStatusBar.h"

#include "NEB_CCmdBar.h"
#include "NEB_TextUnits.h"

#include <algorithm>
#include <cstring>

// Draws a strip of panes, icons and an optional size grip, and turns mouse input on them into
// menus or notifications to the parent. Layout computes the rectangles that painting, tooltips and
// hit-testing read, so it must run after a change that moves anything. Slots in the two vectors
// may be null, and loops over them have to allow for that. Before the window exists the setters
// just store their data, and WM_CREATE does the first layout; WM_DESTROY empties the slots, so a
// bar created again starts blank.
BEGIN_MESSAGE_MAP(NEB_CStatusBar, CWnd)
END_MESSAGE_MAP()

namespace {

const TCHAR kClassName[] = TEXT("NEB_CStatusBar");

// Layout clears the rectangle of whatever has no room, and this test is how the other methods
// recognise it.
bool nonEmpty(const RECT &r) { return r.right > r.left && r.bottom > r.top; }

// One continuous path: shadow up the left side and along the top, then highlight down the right
// and back along the bottom. Changing the pen does not move the current position.
void sunken(HDC dc, RECT r) {
  HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  HGDIOBJ old = SelectObject(dc, shadow);
  MoveToEx(dc, r.left, r.bottom - 1, nullptr);
  LineTo(dc, r.left, r.top);
  LineTo(dc, r.right - 1, r.top);
  SelectObject(dc, light);
  LineTo(dc, r.right - 1, r.bottom - 1);
  LineTo(dc, r.left, r.bottom - 1);
  SelectObject(dc, old);
  DeleteObject(shadow);
  DeleteObject(light);
}

} // namespace

NEB_CStatusBar::NEB_CStatusBar() {
  m_font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  m_arrow = ::LoadCursor(nullptr, IDC_ARROW);
  m_sizing = ::LoadCursor(nullptr, IDC_SIZENWSE);
  m_smallCx = GetSystemMetrics(SM_CXSMICON);
  m_smallCy = GetSystemMetrics(SM_CYSMICON);
  NEB_CCmdBar::registerClass();
}

NEB_CStatusBar::~NEB_CStatusBar() {
  // Destroying the window first, while the object is still of this class, lets WM_DESTROY reach
  // the override, which releases the tooltip window and the bold font.
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  NEB_CCmdBar::unregisterClass();
  freeAll();
}

void NEB_CStatusBar::freeAll() {
  m_panes.clear();
  m_icons.clear();
}

BOOL NEB_CStatusBar::Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  WNDCLASS wc{};
  wc.style = CS_PARENTDC;
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.lpszClassName = kClassName;
  if (!AfxRegisterClass(&wc)) return FALSE;
  // The mask clears the top two style bits, among them WS_POPUP, which cannot be combined with
  // WS_CHILD.
  return CreateEx(exStyle, kClassName, TEXT(""), (style & 0x3FFFFFFFu) | WS_CHILD, rect, parent, id);
}

// Null stands for an empty slot as well as for an index out of range. A returned pane keeps its
// address when the vector grows, because the slot holds a pointer to it.
const _SB_PANE *NEB_CStatusBar::pane(int index) const {
  return index >= 0 && index < int(m_panes.size()) ? m_panes[size_t(index)].get() : nullptr;
}
const _SB_TRAYICON *NEB_CStatusBar::trayIcon(int index) const {
  return index >= 0 && index < int(m_icons.size()) ? m_icons[size_t(index)].get() : nullptr;
}

BOOL NEB_CStatusBar::setPane(int index, const _SB_PANE &desc) {
  if (index < 0) return FALSE;
  // Skipped indexes become null slots: setPane(3, ...) on an empty bar leaves 0 to 2 null, and
  // these take no room.
  if (index >= int(m_panes.size())) m_panes.resize(size_t(index) + 1);
  std::unique_ptr<_SB_PANE> &p = m_panes[size_t(index)];
  if (!p) p = std::make_unique<_SB_PANE>();
  // The icon and menu handles are stored as they are and never destroyed here, so the caller must
  // keep them valid while the pane uses them.
  p->icon = desc.icon;
  p->text = desc.text;
  p->tooltip = desc.tooltip;
  p->menu = desc.menu;
  p->width = desc.width;
  p->arrow = desc.arrow;
  p->bold = desc.bold;
  p->border = desc.border;
  // Rectangles in desc are ignored; these stay empty until layout fills them.
  p->rcPane = p->rcIcon = p->rcArrow = p->rcText = RECT{};
  if (m_hWnd) {
    layout();
    Invalidate();
  }
  return TRUE;
}

BOOL NEB_CStatusBar::setTrayIcon(int index, HICON icon, LPCTSTR tooltip, UINT_PTR data) {
  if (index < 0 || !icon) return FALSE;
  if (index >= int(m_icons.size())) m_icons.resize(size_t(index) + 1);
  std::unique_ptr<_SB_TRAYICON> &t = m_icons[size_t(index)];
  const bool existed = t != nullptr;
  if (!t) t = std::make_unique<_SB_TRAYICON>();
  t->icon = icon;
  t->tooltip = tooltip ? tooltip : TEXT("");
  t->data = data;
  if (!m_hWnd) return TRUE;
  // A replaced icon keeps its place, so repainting its rectangle is enough. A new one can shift
  // the others, since places are counted from the right end, and needs a full layout.
  if (existed) {
    ::InvalidateRect(m_hWnd, &t->rcIcon, TRUE);
    ::UpdateWindow(m_hWnd);
    rebuildTooltips();
  } else {
    layout();
    Invalidate();
  }
  return TRUE;
}

void NEB_CStatusBar::removeTrayIcon(int index) {
  if (index < 0 || index >= int(m_icons.size()) || !m_icons[size_t(index)]) return;
  // The slot is emptied rather than erased, so the icons after it keep their indexes.
  m_icons[size_t(index)].reset();
  if (m_hWnd) {
    layout();
    Invalidate();
  }
}

void NEB_CStatusBar::setTrayIconData(int index, UINT_PTR data) {
  // Needs no repaint, because data is read when the mouse is over the icon.
  if (index >= 0 && index < int(m_icons.size()) && m_icons[size_t(index)]) m_icons[size_t(index)]->data = data;
}

BOOL NEB_CStatusBar::PreTranslateMessage(MSG *msg) {
  // The tools are added without TTF_SUBCLASS, so the tooltip control learns of the mouse through
  // this relay.
  if (m_tips.m_hWnd) m_tips.SendMessage(TTM_RELAYEVENT, 0, LPARAM(msg));
  return CWnd::PreTranslateMessage(msg);
}

// Has to follow each change of m_font, since the bold font is a copy of its description with
// another weight.
void NEB_CStatusBar::makeBoldFont() {
  if (m_boldFont) DeleteObject(m_boldFont);
  LOGFONT lf{};
  GetObject(m_font, sizeof lf, &lf);
  lf.lfWeight = FW_BOLD;
  m_boldFont = CreateFontIndirect(&lf);
}

void NEB_CStatusBar::layout() {
  RECT C;
  ::GetClientRect(m_hWnd, &C);
  HWND parent = ::GetParent(m_hWnd);
  m_grip = RECT{};
  if ((GetStyle() & NEB_SBS_SIZEGRIP) && parent && (::GetWindowLong(parent, GWL_STYLE) & WS_THICKFRAME))
    m_grip = RECT{C.right - 15, C.bottom - 15, C.right, C.bottom};
  // The right limit for panes and tray: the grip's left edge when there is a grip, else the client
  // edge.
  const int R = nonEmpty(m_grip) ? m_grip.left : C.right;
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ old = SelectObject(dc, m_font);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  const int height = C.bottom - C.top;
  int x = C.left + 2;
  for (auto &p : m_panes) {
    if (!p) continue;
    p->rcPane = p->rcIcon = p->rcArrow = p->rcText = RECT{};
    // A pane that would start at or beyond the limit stays empty, and as x no longer moves, so do
    // the panes after it.
    if (x >= R) continue;
    // The 8 is 4 pixels of padding on each side. With x = 2, width 100 and a far limit, the pane
    // spans 2 to 110, its text without icon or arrow 6 to 106, and the next pane starts at 113.
    p->rcPane = RECT{x, C.top, std::min(x + p->width + 8, int(R)), C.bottom};
    int xi = x + 4;
    bool mark = false;
    if (p->icon) {
      const int top = C.top + (height - m_smallCy) / 2;
      p->rcIcon = RECT{xi, top, xi + m_smallCx, top + m_smallCy};
      xi += m_smallCx;
      mark = true;
    }
    if (p->arrow) {
      // For 16-pixel icons f is 2: the arrow is 4 wide and 2 high, and xi advances by 8, which
      // leaves 2 pixels on either side.
      const int f = m_smallCy / 6, top = C.top + (height - f) / 2;
      p->rcArrow = RECT{xi + 2, top, xi + 2 + 2 * f, top + f};
      xi += 2 * f + 4;
      mark = true;
    }
    if (mark) xi += 3;
    const int ty = C.top + (height - tm.tmHeight) / 2 + 1;
    p->rcText = RECT{xi, ty, p->rcPane.right - 4, ty + tm.tmHeight};
    x = p->rcPane.right + 3;
  }
  m_tray = x < R ? RECT{x, C.top, R, C.bottom} : RECT{};
  // every index keeps its slot, so an emptied slot leaves the other icons where they were
  int r = m_tray.right - 4;
  // Places run from the right, last index first: with the tray ending at 400 and 16-pixel icons,
  // the last spans 380 to 396 and the one before it 361 to 377. The step sits in the loop header
  // so that `continue` still makes it.
  for (int i = int(m_icons.size()) - 1; i >= 0; --i, r -= m_smallCx + 3) {
    _SB_TRAYICON *t = m_icons[size_t(i)].get();
    if (!t) continue;
    if (!nonEmpty(m_tray)) {
      t->rcIcon = RECT{};
      continue;
    }
    const int top = m_tray.top + 1 + (m_tray.bottom - m_tray.top - m_smallCy) / 2;
    t->rcIcon = RECT{r - m_smallCx, top, r, top + m_smallCy};
  }
  rebuildTooltips();
}

void NEB_CStatusBar::rebuildTooltips() {
  if (!m_tips.m_hWnd) return;
  // Switched off while the tools are replaced and on again at the end.
  m_tips.SendMessage(TTM_ACTIVATE, FALSE, 0);
  // Tools are found by window and id, and the ids run from 1 to m_toolCount without gaps because
  // `add` numbers them in turn.
  for (int id = 1; id <= m_toolCount; ++id) {
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = m_hWnd;
    ti.uId = UINT_PTR(id);
    m_tips.SendMessage(TTM_DELTOOL, 0, LPARAM(&ti));
  }
  m_toolCount = 0;
  auto add = [this](const RECT &r, const CString &text) {
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = m_hWnd;
    ti.uId = UINT_PTR(++m_toolCount);
    ti.rect = r;
    ti.hinst = AfxGetInstanceHandle();
    ti.lpszText = const_cast<LPTSTR>(static_cast<LPCTSTR>(text));
    m_tips.SendMessage(TTM_ADDTOOL, 0, LPARAM(&ti));
  };
  for (auto &p : m_panes)
    if (p && !p->tooltip.IsEmpty() && nonEmpty(p->rcPane)) add(p->rcPane, p->tooltip);
  for (auto &t : m_icons) {
    RECT clipped;
    // With too many icons the leftmost run out of the tray: a partly hidden one keeps a tip over
    // its visible part, a fully hidden one gets none.
    if (!t || t->tooltip.IsEmpty() || !IntersectRect(&clipped, &t->rcIcon, &m_tray)) continue;
    clipped.top = t->rcIcon.top;
    clipped.bottom = t->rcIcon.bottom;
    add(clipped, t->tooltip);
  }
  m_tips.SendMessage(TTM_ACTIVATE, TRUE, 0);
}

void NEB_CStatusBar::drawPane(HDC dc, const _SB_PANE &p) {
  // RestoreDC at the end takes back the clipping, colours and font, so that they do not carry over
  // to the next pane.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, p.rcPane.left, p.rcPane.top, p.rcPane.right, p.rcPane.bottom);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  SetBkMode(dc, TRANSPARENT);
  if (p.icon) DrawIconEx(dc, p.rcIcon.left, p.rcIcon.top, p.icon, m_smallCx, m_smallCy, 0, nullptr, DI_NORMAL);
  if (p.arrow) {
    const RECT &a = p.rcArrow;
    const int s = (a.right - a.left) / 2;
    HBRUSH br = CreateSolidBrush(GetSysColor(COLOR_BTNTEXT));
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ ob = SelectObject(dc, br), op = SelectObject(dc, pen);
    // An upward triangle: for an arrow 4 wide, s is 2, the base lies at top + 2 and the tip at
    // top.
    POINT pts[3] = {{a.left, a.top + s}, {a.left + 2 * s, a.top + s}, {a.left + s, a.top}};
    Polygon(dc, pts, 3);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(br);
    DeleteObject(pen);
  }
  SelectObject(dc, p.bold ? m_boldFont : m_font);
  RECT tr = p.rcText;
  // Works on the DC's current font, so the plain or bold font has to be selected before this call.
  CString shown(tfunits::cutWithEllipsis(dc, p.text.str(), tr.right - tr.left, 0).c_str());
  DrawText(dc, shown, -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (p.border) sunken(dc, p.rcPane);
  RestoreDC(dc, saved);
}

void NEB_CStatusBar::drawGrip(HDC dc) {
  HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  HGDIOBJ old = SelectObject(dc, shadow);
  const RECT &g = m_grip;
  // Lines across the corner in groups of five: one left out, three in shadow and one in highlight,
  // which gives three ridges for i from 0 to 14.
  for (int i = 0; i <= 14; ++i) {
    const int k = i % 5;
    if (k == 0) continue;
    SelectObject(dc, k == 4 ? light : shadow);
    MoveToEx(dc, g.right - i, g.bottom, nullptr);
    LineTo(dc, g.right, g.bottom - i);
  }
  SelectObject(dc, old);
  DeleteObject(shadow);
  DeleteObject(light);
}

void NEB_CStatusBar::paint() {
  PAINTSTRUCT ps;
  HDC screen = ::BeginPaint(m_hWnd, &ps);
  RECT C;
  ::GetClientRect(m_hWnd, &C);
  // Everything is drawn into a bitmap and copied in one step. As the whole client area is covered,
  // WM_ERASEBKGND can report success without erasing, which avoids flicker.
  HDC dc = CreateCompatibleDC(screen);
  // A zero size would yield a monochrome bitmap, hence the minimum of 1.
  HBITMAP bmp = CreateCompatibleBitmap(screen, std::max<LONG>(C.right, 1), std::max<LONG>(C.bottom, 1));
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(dc, &C, face);
  DeleteObject(face);
  for (auto &p : m_panes)
    if (p && nonEmpty(p->rcPane)) drawPane(dc, *p);
  if (nonEmpty(m_tray)) {
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, m_tray.left, m_tray.top, m_tray.right, m_tray.bottom);
    for (auto &t : m_icons)
      if (t && nonEmpty(t->rcIcon))
        DrawIconEx(dc, t->rcIcon.left, t->rcIcon.top, t->icon, m_smallCx, m_smallCy, 0, nullptr, DI_NORMAL);
    // Drawn after the icons, so that the frame stays visible over an icon cut off at the tray's
    // edge.
    sunken(dc, m_tray);
    RestoreDC(dc, saved);
  }
  if (nonEmpty(m_grip)) {
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, m_grip.left, m_grip.top, m_grip.right, m_grip.bottom);
    drawGrip(dc);
    RestoreDC(dc, saved);
  }
  BitBlt(screen, 0, 0, C.right, C.bottom, dc, 0, 0, SRCCOPY);
  // The bitmap must leave the DC before it can be deleted.
  SelectObject(dc, oldBmp);
  DeleteObject(bmp);
  DeleteDC(dc);
  ::EndPaint(m_hWnd, &ps);
}

void NEB_CStatusBar::onMouse(UINT message, WPARAM wParam, LPARAM lParam) {
  POINT p{SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))};
  POINT screen = p;
  ::ClientToScreen(m_hWnd, &screen);
  HWND parent = ::GetParent(m_hWnd);
  if (nonEmpty(m_grip) && PtInRect(&m_grip, p)) {
    ::SetCursor(m_sizing);
    // Passing the press on as a hit on the parent's bottom right corner lets the system run its
    // usual resizing; a parent that is itself a child window is left alone.
    if (message == WM_LBUTTONDOWN && parent && !(::GetWindowLong(parent, GWL_STYLE) & WS_CHILD))
      ::SendMessage(parent, WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, MAKELPARAM(WORD(SHORT(screen.x)), WORD(SHORT(screen.y))));
    return;
  }
  ::SetCursor(m_arrow);
  int paneIndex = -1, trayIndex = -1;
  HMENU menu = nullptr;
  POINT at{};
  UINT flags = 0;
  for (size_t i = 0; i < m_panes.size() && paneIndex < 0; ++i)
    if (m_panes[i] && PtInRect(&m_panes[i]->rcPane, p)) {
      paneIndex = int(i);
      menu = m_panes[i]->menu;
      // A pane's menu is placed from the pane's top left corner, an icon's menu from the mouse
      // position.
      at = POINT{m_panes[i]->rcPane.left, m_panes[i]->rcPane.top + 1};
      ::ClientToScreen(m_hWnd, &at);
      flags = 0x22;
    }
  if (paneIndex < 0 && nonEmpty(m_tray) && PtInRect(&m_tray, p))
    for (size_t i = 0; i < m_icons.size() && trayIndex < 0; ++i)
      if (m_icons[i] && PtInRect(&m_icons[i]->rcIcon, p)) {
        trayIndex = int(i);
        menu = reinterpret_cast<HMENU>(m_icons[i]->data);
        at = screen;
        flags = 0x2A;
      }
  // An item with a menu keeps its mouse messages to itself, and a left or right press opens the
  // menu. The parent is therefore notified just for items without one, moves included.
  if (menu) {
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) trackCmdBarPopupMenu(menu, flags, at.x, at.y, parent);
    return;
  }
  if (paneIndex < 0 && trayIndex < 0) return;
  NEB_NMSBMOUSE nm{};
  nm.hdr.hwndFrom = m_hWnd;
  nm.hdr.idFrom = UINT_PTR(GetDlgCtrlID());
  nm.hdr.code = NEB_SBN_MOUSE;
  nm.pane = paneIndex;
  nm.tray = trayIndex;
  nm.message = int(message);
  nm.keys = wParam;
  nm.pt = screen;
  ::SendMessage(parent, WM_NOTIFY, WPARAM(GetDlgCtrlID()), LPARAM(&nm));
}

LRESULT NEB_CStatusBar::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_CREATE: {
    LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
    makeBoldFont();
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), 0xFF}; // the tooltip class
    InitCommonControlsEx(&icc);
    // Must come before layout, whose last step adds the tools and does nothing while there is no
    // tooltip window.
    m_tips.Create(this, TTS_ALWAYSTIP);
    layout();
    return r;
  }
  case WM_SIZE:
    layout();
    Invalidate();
    return 0;
  case WM_DESTROY:
    freeAll();
    if (m_tips.m_hWnd) m_tips.DestroyWindow();
    if (m_boldFont) DeleteObject(m_boldFont);
    m_boldFont = nullptr;
    // The tools went with the tooltip window, so a later rebuild has none to delete.
    m_toolCount = 0;
    break;
  case WM_PAINT: paint(); return 0;
  case WM_ERASEBKGND: return 1;
  case WM_SETFONT:
    // The font remains the sender's and is not deleted here; the bold copy belongs to the bar and
    // is rebuilt from it.
    m_font = wParam ? HFONT(wParam) : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    makeBoldFont();
    layout();
    if (LOWORD(lParam)) Invalidate();
    return 0;
  case WM_GETFONT: return LRESULT(m_font);
  case WM_THEMECHANGED:
    layout();
    Invalidate();
    return 0;
  default:
    // This range covers moves and the left, right and middle buttons, but not the wheel; default
    // processing still follows.
    if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) onMouse(message, wParam, lParam);
    break;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}
