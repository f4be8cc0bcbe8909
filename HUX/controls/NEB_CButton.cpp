// NEB_CButton: layout, off-screen drawing and the push, toggle and drop-down rules.
#include "NEB_CButton.h"

#include "GUI_Text.h"

#include <algorithm>

// The map is empty because DefWindowProc below handles the messages itself.
BEGIN_MESSAGE_MAP(NEB_CButton, CWnd)
END_MESSAGE_MAP()

namespace {

// The high byte is set, which RGB() never does, so this mark for "use the system colour" differs
// from real black.
const COLORREF kDefaultColour = 0xFF000000;

#ifdef UNICODE
const int kEdgeShadow = COLOR_3DDKSHADOW; // the handheld's 3-D edge
#else
const int kEdgeShadow = COLOR_BTNSHADOW;
#endif

int width(const RECT &r) { return r.right - r.left; }
int height(const RECT &r) { return r.bottom - r.top; }

CSize measure(HDC dc, const gui::tstring &s) {
  SIZE size{0, 0};
  GetTextExtentPoint32(dc, s.c_str(), int(s.size()), &size);
  return CSize(size);
}

// Top of an element of height h centred in the rectangle, or its top when h does not fit.
int centredTop(const RECT &r, int h) { return h > height(r) ? r.top : r.top + (height(r) - h) / 2; }

// The caller selects the old pen back and then deletes the new one, as a pen must not be deleted
// while it is selected.
void solidPen(HDC dc, COLORREF colour, HGDIOBJ &old, HPEN &pen) {
  pen = CreatePen(PS_SOLID, 1, colour);
  old = SelectObject(dc, pen);
}

void edge(HDC dc, const RECT &r, COLORREF topLeft, COLORREF bottomRight) {
  auto line = [dc](int l, int t, int w, int h, COLORREF c) {
    RECT x{l, t, l + w, t + h};
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &x, b);
    DeleteObject(b);
  };
  // The top and left lines stop one pixel short, which leaves the top right and bottom left
  // corners to the second colour. The lines at right - 1 and bottom - 1 are the last ones inside
  // the rectangle.
  line(r.left, r.top, width(r) - 1, 1, topLeft);
  line(r.left, r.top, 1, height(r) - 1, topLeft);
  line(r.right - 1, r.top, 1, height(r), bottomRight);
  line(r.left, r.bottom - 1, width(r), 1, bottomRight);
}

} // namespace

NEB_CButton::NEB_CButton() { m_hFont = static_cast<HFONT>(GetStockObject(SYSTEM_FONT)); }

// The window goes first, while this class can still handle its messages. WM_DESTROY already
// releases the icons; the second call covers a button without a window and otherwise finds nothing
// left to free.
NEB_CButton::~NEB_CButton() {
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  releaseIcons();
}

BOOL NEB_CButton::Create(LPCTSTR text, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  // The system border is traded for the frame that drawFace paints, so the client area covers the
  // whole button. The margins are set before the window exists because WM_CREATE already lays out
  // the contents with them.
  if (style & WS_BORDER) style = (style & ~DWORD(WS_BORDER)) | NEB_BS_FRAMED;
  m_margins = (style & NEB_BS_FRAMED) ? RECT{3, 1, 3, 1} : RECT{0, 0, 0, 0};
  return CWnd::Create(nullptr, text, style, rect, parent, id);
}

// Makes a button with the text, style, id, font, margins and images of an existing one, which must
// have a window. The fields are filled before the window is created, since WM_CREATE lays out from
// them.
BOOL NEB_CButton::CreateFrom(NEB_CButton *existing, const RECT &rect, CWnd *parent) {
  if (!existing || !existing->m_hWnd) return FALSE;
  releaseIcons();
  CString text;
  existing->GetWindowText(text);
  m_pImageList = existing->m_pImageList;
  m_nImage = existing->m_nImage;
  m_nPressedImage = existing->m_nPressedImage;
  m_nIconWidth = existing->m_nIconWidth;
  m_nIconHeight = existing->m_nIconHeight;
  m_nIconId = existing->m_nIconId;
  m_nPressedIconId = existing->m_nPressedIconId;
  m_bOwnsIcons = existing->m_bOwnsIcons;
  m_margins = existing->m_margins;
  m_nGap = existing->m_nGap;
  m_hFont = existing->m_hFont;
  // Owned icons are loaded again from their resource ids, because each button destroys its own and
  // a shared handle would be destroyed twice. Icons that are not owned are shared by handle.
  if (m_bOwnsIcons) {
    HINSTANCE module = AfxGetResourceHandle();
    m_hIcon = HICON(LoadImage(module, MAKEINTRESOURCE(m_nIconId), IMAGE_ICON, m_nIconWidth, m_nIconHeight,
                              LR_DEFAULTCOLOR));
    if (m_nPressedIconId)
      m_hPressedIcon = HICON(LoadImage(module, MAKEINTRESOURCE(m_nPressedIconId), IMAGE_ICON, m_nIconWidth,
                                       m_nIconHeight, LR_DEFAULTCOLOR));
  } else {
    m_hIcon = existing->m_hIcon;
    m_hPressedIcon = existing->m_hPressedIcon;
  }
  // Calls the base class directly, since this class's Create would replace the copied margins with
  // the defaults of the style.
  return CWnd::Create(nullptr, text, existing->GetStyle(), rect, parent, UINT(existing->GetDlgCtrlID()));
}

COLORREF NEB_CButton::setTextColor(COLORREF colour) {
  COLORREF previous = m_textColor;
  m_textColor = colour;
  redraw();
  return previous;
}

COLORREF NEB_CButton::setBackgroundColor(COLORREF colour) {
  COLORREF previous = m_faceColor;
  m_faceColor = colour;
  redraw();
  return previous;
}

void NEB_CButton::setIcon(CImageList *imageList, int image, int pressedImage) {
  // Releasing comes first because it also resets the image numbers and sizes set below. A null
  // list or a negative image therefore leaves the button without an icon. The list stays the
  // caller's and must outlive its use here.
  releaseIcons();
  if (imageList && image >= 0) {
    m_pImageList = imageList;
    m_nImage = image;
    m_nPressedImage = pressedImage;
    int cx = 0, cy = 0;
    ImageList_GetIconSize(imageList->GetSafeHandle(), &cx, &cy);
    m_nIconWidth = cx;
    m_nIconHeight = cy;
  }
  layoutContents();
  redraw();
}

#ifdef MARVANE_HANDHELD
void NEB_CButton::setIcons(int cx, int cy, UINT firstId, UINT secondId) {
  releaseIcons();
  if (firstId) {
    HINSTANCE module = AfxGetResourceHandle();
    m_hIcon = HICON(LoadImage(module, MAKEINTRESOURCE(firstId), IMAGE_ICON, cx, cy, 0));
    if (secondId) m_hPressedIcon = HICON(LoadImage(module, MAKEINTRESOURCE(secondId), IMAGE_ICON, cx, cy, 0));
    m_bOwnsIcons = 1;
    // The ids are kept so that CreateFrom can load a second set of the same icons.
    m_nIconId = WORD(firstId);
    m_nPressedIconId = WORD(secondId);
    m_nIconWidth = cx;
    m_nIconHeight = cy;
  }
  layoutContents();
  redraw();
}

void NEB_CButton::setIconHandles(int cx, int cy, HICON first, HICON second) {
  releaseIcons();
  if (first) {
    // The ownership flag stays 0 after releaseIcons, so these handles are never destroyed here;
    // the caller keeps them alive while the button shows them.
    m_hIcon = first;
    m_hPressedIcon = second;
    m_nIconWidth = cx;
    m_nIconHeight = cy;
  }
  layoutContents();
  redraw();
}

void NEB_CButton::setMargins(const RECT *margins) {
  // Only stores the margins; they take effect at the next layout, such as one caused by a new
  // size, text, font or icon.
  if (margins) m_margins = *margins;
}

void NEB_CButton::setToggleState(int on) {
  // Reduced to 0 or 1 so that the comparison with the latched state holds for any nonzero value.
  // The parent is not notified of a change made this way.
  on = on ? 1 : 0;
  if (on == m_bLatched) return;
  m_bLatched = m_bPressed = on;
  redraw();
}
#endif

// Returns all image fields to the empty state, so it may be called repeatedly. Only icons loaded
// by this class are destroyed; handles from a caller and the image list are just forgotten.
void NEB_CButton::releaseIcons() {
  if (m_bOwnsIcons) {
    if (m_hIcon) DestroyIcon(m_hIcon);
    if (m_hPressedIcon) DestroyIcon(m_hPressedIcon);
  }
  m_hIcon = m_hPressedIcon = nullptr;
  m_nIconId = m_nPressedIconId = 0;
  m_bOwnsIcons = 0;
  m_pImageList = nullptr;
  m_nIconWidth = m_nIconHeight = 0;
  m_nImage = m_nPressedImage = -1;
}

void NEB_CButton::redraw() {
  // InvalidateRect with a null window would repaint every window on the screen.
  if (!m_hWnd) return;
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  ::UpdateWindow(m_hWnd);
}

DWORD NEB_CButton::style() const { return m_hWnd ? GetStyle() : 0; }

// Measures the text without its mnemonic markers, which take no room on screen, and puts them back
// into the result. A negative limit measures the full text. Otherwise characters are taken off the
// end until the rest plus "..." fits, but at least one stays, so the returned width can still
// exceed a very small limit.
CSize NEB_CButton::fitText(HDC dc, const CString &text, int limit, CString &out) {
  gui::Mnemonics m = gui::stripMnemonics(text.str());
  gui::tstring s = m.plain;
  CSize size = measure(dc, s);
  bool shortened = false;
  while (limit >= 0 && size.cx > limit && gui::charCount(s) > 1) {
    gui::popChar(s);
    shortened = true;
    size = measure(dc, s + TEXT("..."));
  }
  out = CString(gui::restoreMnemonics(s, m.markers, shortened).c_str());
  return size;
}

// Computes the positions of icon, text and arrow, and the preferred size. Painting only reads
// these results, so whatever changes text, font, images or client size has to run this before the
// redraw.
void NEB_CButton::layoutContents() {
  m_iconPos = POINT{0, 0};
  m_textRect = m_arrowRect = RECT{0, 0, 0, 0};
  m_text.Empty();
  if (!m_hWnd) return;
  RECT avail;
  ::GetClientRect(m_hWnd, &avail);
  avail.left += m_margins.left;
  avail.top += m_margins.top;
  avail.right -= m_margins.right;
  avail.bottom -= m_margins.bottom;
  CString full;
  GetWindowText(full);
  HDC dc = ::GetDC(m_hWnd);
  // The text is measured with the font it will be drawn in; a fresh device context holds the
  // system font.
  HGDIOBJ oldFont = SelectObject(dc, m_hFont);
  CString ignored;
  const CSize fullSize = fitText(dc, full, -1, ignored);

  const bool hasIcon = m_nIconWidth > 0 || m_nIconHeight > 0;
  const bool hasArrow = (style() & NEB_BS_DROPDOWN) != 0;
  int arrowW = 0, arrowH = 0;
  if (hasArrow) {
    int h = std::max<int>(fullSize.cy, m_nIconHeight);
    if (fullSize.cy == 0 && m_nIconHeight == 0) h = height(avail);
    arrowH = h / 6;
    // Twice the rounded height rather than h / 3, so that the arrow's sides run at exactly 45
    // degrees. A height of 17 gives an arrow 2 high and 4 wide, where 17 / 3 would give 5.
    arrowW = 2 * (h / 6);
  }
  // The text gets what the icon, the arrow and their gaps leave over. With 100 available, an icon
  // of 16, an arrow of 4 and gaps of 4, that is 72. With no room left the text is dropped
  // altogether.
  const int room = width(avail) - m_nIconWidth - arrowW - (hasIcon ? m_nGap : 0) - (hasArrow ? m_nGap : 0);
  CSize textSize(0, 0);
  if (room > 0) textSize = fitText(dc, full, room, m_text);
  SelectObject(dc, oldFont);
  ::ReleaseDC(m_hWnd, dc);

  const bool hasText = !m_text.IsEmpty();
  auto gaps = [this](int count) { return count > 1 ? (count - 1) * m_nGap : 0; };
  const int fullParts = int(hasIcon) + int(fullSize.cx > 0) + int(hasArrow);
  // The preferred size uses the full text, not the shortened one, so it does not depend on the
  // current width. Margins of 3 and 3, an icon of 16, text of 40, an arrow of 4 and two gaps of 4
  // give 74.
  m_preferredWidth = m_margins.left + m_margins.right + m_nIconWidth + int(fullSize.cx) + arrowW + gaps(fullParts);
  m_preferredHeight = m_margins.top + m_margins.bottom + std::max({arrowH, int(fullSize.cy), m_nIconHeight});

  const int textW = hasText ? int(textSize.cx) : 0;
  const int parts = int(hasIcon) + int(hasText) + int(hasArrow);
  const int contents = m_nIconWidth + textW + arrowW + gaps(parts);
  int x = (style() & NEB_BS_LEFT) ? avail.left : avail.left + (width(avail) - contents) / 2;
  if (hasIcon) {
    m_iconPos = POINT{x, centredTop(avail, m_nIconHeight)};
    x += m_nIconWidth + m_nGap;
  }
  if (hasText) {
    const int top = centredTop(avail, int(textSize.cy));
    m_textRect = RECT{x, top, x + textW, top + int(textSize.cy)};
    x += textW + m_nGap;
  }
  if (hasArrow) {
    // On a left-aligned button the arrow leaves the row of contents and sits at the right margin.
    if (style() & NEB_BS_LEFT) x = avail.right - arrowW;
    const int top = centredTop(avail, arrowH);
    m_arrowRect = RECT{x, top, x + arrowW, top + arrowH};
  }
}

LRESULT NEB_CButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_CREATE: {
    LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
    // Passes a refusal on, as -1 from WM_CREATE stops the window from being made.
    if (r == -1) return -1;
    m_bCaptured = m_bPressed = m_bLatched = m_bTracking = 0;
    layoutContents();
    return 0;
  }
  case WM_DESTROY:
    m_preferredWidth = m_preferredHeight = 0;
    releaseIcons();
    break;
  case WM_SIZE:
    layoutContents();
    redraw();
    return 0;
  case WM_KILLFOCUS:
    if (m_bCaptured && ::GetCapture() == m_hWnd) ::ReleaseCapture();
    break;
  case WM_ENABLE:
    // A button disabled in the middle of a press gives up the mouse. Where WM_CAPTURECHANGED is
    // handled, the release ends the press without a command.
    if (!wParam && m_bCaptured && ::GetCapture() == m_hWnd) ::ReleaseCapture();
    redraw();
    return 0;
  case WM_PAINT: paint(); return 0;
#ifdef UNICODE
  // paint() covers the whole client area in one copy, so erasing beforehand would only flicker.
  case WM_ERASEBKGND: return 1;
#endif
  case WM_LBUTTONDOWN: onButtonDown(lParam); return 0;
  case WM_MOUSEMOVE: onMouseMove(lParam); return 0;
  case WM_LBUTTONUP: onButtonUp(lParam); return 0;
#ifndef UNICODE
  case WM_CAPTURECHANGED: onCaptureChanged(); return 0;
#endif
  case WM_SETTEXT: {
    // The text is stored first, because layoutContents reads it back from the window.
    LRESULT r = CWnd::DefWindowProc(message, wParam, lParam);
    layoutContents();
    redraw();
    return r;
  }
  case WM_SETFONT:
    // The font is not owned, so it must outlive its use here. A null handle selects the system
    // font.
    m_hFont = wParam ? reinterpret_cast<HFONT>(wParam) : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    layoutContents();
    if (LOWORD(lParam) == 1) redraw();
    break;
  default: break;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}

bool NEB_CButton::inside(LPARAM lParam) const {
  RECT r;
  ::GetClientRect(m_hWnd, &r);
  // The casts keep the sign, since captured mouse positions can lie left of or above the button.
  // An x of -5 arrives as 65531 and becomes -5 again.
  POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
  return PtInRect(&r, p) != 0;
}

void NEB_CButton::notifyParent(bool post) {
  HWND parent = ::GetParent(m_hWnd);
  if (!parent) return;
  // The high word of 0 is BN_CLICKED, so the parent can handle this as an ordinary button click.
  const WPARAM wp = MAKEWPARAM(GetDlgCtrlID(), 0);
  if (post) ::PostMessage(parent, WM_COMMAND, wp, reinterpret_cast<LPARAM>(m_hWnd));
  else ::SendMessage(parent, WM_COMMAND, wp, reinterpret_cast<LPARAM>(m_hWnd));
}

void NEB_CButton::onButtonDown(LPARAM lParam) {
  if (!inside(lParam)) return;
  const DWORD s = style();
  // A button with both styles behaves as a toggle and merely shows the arrow.
  const bool dropDown = (s & NEB_BS_DROPDOWN) && !(s & NEB_BS_TOGGLE);
  if (!dropDown) {
    m_bTracking = 1;
    ::SetCapture(m_hWnd);
    m_bCaptured = 1;
    if (!m_bPressed) {
      m_bPressed = 1;
      redraw();
    }
    return;
  }
  // While the parent handles the sent command the button stays pressed, so a further press
  // arriving in that time does not notify again.
  if (m_bPressed) return;
  // the owner opens its menu while the button shows pressed
  m_bPressed = 1;
  redraw();
  notifyParent(false);
  m_bPressed = 0;
  redraw();
}

void NEB_CButton::onMouseMove(LPARAM lParam) {
  if (!m_bTracking) return;
  // Off the button the look falls back to the latched state, so a toggle that is on stays pressed
  // wherever the mouse goes.
  const int pressed = inside(lParam) ? 1 : m_bLatched;
  if (pressed == m_bPressed) return;
  m_bPressed = pressed;
  redraw();
}

void NEB_CButton::onButtonUp(LPARAM lParam) {
  if (!m_bTracking) return;
  // Tracking and the pressed state are settled before the capture is released, because the release
  // sends WM_CAPTURECHANGED at once, and onCaptureChanged then finds nothing left to undo.
  m_bTracking = 0;
  if (m_bPressed && inside(lParam)) {
    if (style() & NEB_BS_TOGGLE) {
      m_bLatched = !m_bLatched;
      m_bPressed = m_bLatched;
    } else {
      m_bPressed = 0;
    }
    redraw();
    // Posted, so the parent acts after this method has finished with the button's members and the
    // capture.
    notifyParent(true);
  }
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  m_bCaptured = 0;
}

// Losing the mouse ends the press without a command, and the button returns to its latched look.
void NEB_CButton::onCaptureChanged() {
  m_bCaptured = 0;
  m_bTracking = 0;
  if (m_bPressed != m_bLatched) {
    m_bPressed = m_bLatched;
    redraw();
  }
}

void NEB_CButton::paint() {
  PAINTSTRUCT ps;
  HDC screen = ::BeginPaint(m_hWnd, &ps);
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  HDC dc = CreateCompatibleDC(screen);
  // At least one pixel each way, so that an empty client area still gets a usable bitmap.
  HBITMAP bits = CreateCompatibleBitmap(screen, std::max(1, width(client)), std::max(1, height(client)));
  HGDIOBJ oldBits = SelectObject(dc, bits);

  DWORD s = style();
  // The 3-D look needs a frame and excludes rounded corners. The local copy of the style is
  // adjusted so that the drawing methods all see the same combination.
  if (!(s & NEB_BS_FRAMED)) s &= ~DWORD(NEB_BS_3D);
  if (s & NEB_BS_3D) s &= ~DWORD(NEB_BS_ROUNDED);
  const bool pressed = m_bPressed != 0;

  // the parent's dialog background, aligned with the parent's client area; the parent is told
  // which control asks, so that it can answer the brush of the region the control sits in
  HWND parent = ::GetParent(m_hWnd);
  HBRUSH background = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  if (parent) {
    POINT origin{0, 0};
    ::MapWindowPoints(m_hWnd, parent, &origin, 1);
    // A button at (30, 10) in its parent gets the brush origin (-30, -10), so a patterned
    // background continues without a seam.
    SetBrushOrgEx(dc, -origin.x, -origin.y, nullptr);
    HBRUSH answer = reinterpret_cast<HBRUSH>(
        ::SendMessage(parent, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(m_hWnd)));
    if (answer) background = answer;
  }
  FillRect(dc, &client, background);
  if (!(s & NEB_BS_TRANSPARENT) || (s & NEB_BS_FRAMED)) {
    // drawFace relies on this brush being selected when it keeps the background, as it then
    // selects none of its own.
    HGDIOBJ oldBrush = SelectObject(dc, background);
    drawFace(dc, client, s, pressed);
    SelectObject(dc, oldBrush);
  }
  drawContents(dc, s, pressed);
  if (s & NEB_BS_3D) {
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(kEdgeShadow);
    edge(dc, client, pressed ? dark : light, pressed ? light : dark);
  }
  BitBlt(screen, 0, 0, width(client), height(client), dc, 0, 0, SRCCOPY);
  // The bitmap has to leave the device context before it can be deleted.
  SelectObject(dc, oldBits);
  DeleteObject(bits);
  DeleteDC(dc);
  ::EndPaint(m_hWnd, &ps);
}

void NEB_CButton::drawFace(HDC dc, const RECT &client, DWORD s, bool pressed) {
  const bool framed = (s & NEB_BS_FRAMED) != 0;
  // Without the 3-D edge a press shows as a face filled in the text colour; with it, the swapped
  // edge colours and the shifted contents show the press. A disabled button is never filled that
  // way.
  const bool inverted = pressed && !(s & NEB_BS_3D);
  const COLORREF face = m_faceColor == kDefaultColour ? GetSysColor(COLOR_BTNFACE) : m_faceColor;
  COLORREF penColour;
  COLORREF fill = face;
  if (!IsWindowEnabled()) {
    penColour = GetSysColor(framed ? COLOR_GRAYTEXT : COLOR_BTNFACE);
  } else {
    penColour = GetSysColor(framed || pressed ? COLOR_BTNTEXT : COLOR_BTNFACE);
    if (inverted) fill = GetSysColor(COLOR_BTNTEXT);
  }
  HPEN pen;
  HGDIOBJ oldPen;
  solidPen(dc, penColour, oldPen, pen);
  HBRUSH brush = nullptr;
  // a transparent framed face keeps the background showing unless it is inverted
  const bool keepBackground = (s & NEB_BS_TRANSPARENT) && !(IsWindowEnabled() && inverted);
  HGDIOBJ oldBrush = nullptr;
  if (!keepBackground) {
    brush = CreateSolidBrush(fill);
    oldBrush = SelectObject(dc, brush);
  }
  if (s & NEB_BS_ROUNDED) RoundRect(dc, client.left, client.top, client.right, client.bottom, 5, 5);
  else Rectangle(dc, client.left, client.top, client.right, client.bottom);
  if (brush) {
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
  }
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

void NEB_CButton::drawContents(HDC dc, DWORD s, bool pressed) {
  const int shift = (pressed && (s & NEB_BS_3D)) ? 1 : 0;
  const bool enabled = IsWindowEnabled() != 0;
  const COLORREF text = m_textColor == kDefaultColour ? GetSysColor(COLOR_BTNTEXT) : m_textColor;
  // On a plain button the pressed face has the button text colour, so text in that same default
  // colour switches to the highlight text colour. A colour set by the caller is kept.
  const bool plainPressed = m_textColor == kDefaultColour && !(s & (NEB_BS_TRANSPARENT | NEB_BS_3D));
  const COLORREF pressedText = plainPressed ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text;
  const COLORREF colour = pressed ? pressedText : text;

  if (m_nIconWidth > 0 || m_nIconHeight > 0) {
    if (enabled) drawImage(dc, m_iconPos.x + shift, m_iconPos.y + shift, pressed);
    else drawSilhouette(dc, m_iconPos.x + shift, m_iconPos.y + shift, pressed);
  }
  HGDIOBJ oldFont = SelectObject(dc, m_hFont);
  SetBkMode(dc, TRANSPARENT);
  auto drawText = [&](int dx, COLORREF c) {
    if (m_text.IsEmpty()) return;
    RECT r = m_textRect;
    OffsetRect(&r, dx + shift, dx + shift);
    SetTextColor(dc, c);
    DrawText(dc, m_text, m_text.GetLength(), &r, 0);
  };
  auto drawArrowAt = [&](int dx, COLORREF c) {
    if (IsRectEmpty(&m_arrowRect)) return;
    RECT r = m_arrowRect;
    OffsetRect(&r, dx + shift, dx + shift);
    drawArrow(dc, r, c);
  };
  if (!enabled) {
    // The light copy, one pixel down and right, is drawn first so that the gray one lies over it
    // and the text looks engraved.
    drawText(1, GetSysColor(COLOR_3DLIGHT));
    drawText(0, GetSysColor(COLOR_GRAYTEXT));
    drawArrowAt(1, GetSysColor(COLOR_3DLIGHT));
    drawArrowAt(0, GetSysColor(COLOR_GRAYTEXT));
  } else {
    drawText(0, colour);
    drawArrowAt(0, colour);
  }
  SelectObject(dc, oldFont);
}

void NEB_CButton::drawImage(HDC dc, int x, int y, bool pressed) {
  if (m_hIcon) {
    HICON icon = pressed && m_hPressedIcon ? m_hPressedIcon : m_hIcon;
    DrawIconEx(dc, x, y, icon, m_nIconWidth, m_nIconHeight, 0, nullptr, DI_NORMAL);
  } else if (m_pImageList) {
    const int image = pressed && m_nPressedImage != -1 ? m_nPressedImage : m_nImage;
    ImageList_Draw(m_pImageList->GetSafeHandle(), image, dc, x, y, ILD_TRANSPARENT);
  }
}

// The image drawn on white; every pixel darker than 175 in all three channels is part of
// the silhouette, drawn in the embossed colours. A picture with no such pixel (a bright red
// cross, say) is embossed by its pixels' brightness instead, so that it never turns blank.
void NEB_CButton::drawSilhouette(HDC dc, int x, int y, bool pressed) {
  const int w = m_nIconWidth, h = m_nIconHeight;
  if (w <= 0 || h <= 0) return;
  HDC work = CreateCompatibleDC(dc);
  HBITMAP bits = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old = SelectObject(work, bits);
  RECT all{0, 0, w, h};
  FillRect(work, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  drawImage(work, 0, 0, pressed);
  auto dark = [](COLORREF p) { return GetRValue(p) < 175 && GetGValue(p) < 175 && GetBValue(p) < 175; };
  // The weights add up to 100, hence the limit of 175 * 100. Pure red (255, 0, 0) fails dark() on
  // its red channel but gives 7650 here and is drawn; white gives 25500 and is left out.
  auto dim = [](COLORREF p) { return GetRValue(p) * 30 + GetGValue(p) * 59 + GetBValue(p) * 11 < 175 * 100; };
  bool anyDark = false;
  for (int py = 0; py < h && !anyDark; ++py)
    for (int px = 0; px < w && !anyDark; ++px) anyDark = dark(GetPixel(work, px, py));
  const COLORREF light = GetSysColor(COLOR_3DLIGHT), gray = GetSysColor(COLOR_GRAYTEXT);
  // The light pass, offset by one pixel, comes before the gray one. The pixels are tested in the
  // work bitmap, so what is already drawn on the target does not affect the test.
  for (int pass = 0; pass < 2; ++pass) {
    const int d = pass == 0 ? 1 : 0;
    const COLORREF c = pass == 0 ? light : gray;
    for (int py = 0; py < h; ++py)
      for (int px = 0; px < w; ++px) {
        COLORREF p = GetPixel(work, px, py);
        if (anyDark ? dark(p) : dim(p)) SetPixel(dc, x + px + d, y + py + d, c);
      }
  }
  SelectObject(work, old);
  DeleteObject(bits);
  DeleteDC(work);
}

void NEB_CButton::drawArrow(HDC dc, const RECT &r, COLORREF colour) {
  const int w = (r.right - r.left) / 2;
  // A rectangle 4 wide gives w = 2 and the points (0, 0), (4, 0) and (2, 2) from its corner, a
  // triangle pointing down.
  POINT points[3] = {{r.left, r.top}, {r.left + 2 * w, r.top}, {r.left + w, r.top + w}};
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
  Polygon(dc, points, 3);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}
