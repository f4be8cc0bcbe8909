// Where the items of a command bar window go, and how each kind is drawn.
#include "C32Internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Measures in the font currently selected into dc, so the caller selects the right one first.
// Stripping ampersands changes the string in place, hence the copy. Null or empty text is 0 wide.
int textWidth(HDC dc, const char *text, bool strip) {
  if (!text || !*text) return 0;
  char *copy = C32StrDup(text);
  if (strip) C32StripAmpersands(copy);
  SIZE sz{0, 0};
  GetTextExtentPoint32A(dc, copy, int(strlen(copy)), &sz);
  free(copy);
  return sz.cx;
}

RECT rectAt(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

// Stacks the rows and takes the width from the widest pair of text and text3. Paddings are
// thirteenths of the text height T, so they grow with the font: 8 * T / 13 is 8 at T = 13 and 16
// at T = 26.
void layoutPopup(C32ControlContext *c, HDC dc, int T) {
  // With border and spacing both 1, box is 16 + 2 * 2 = 20 and the icon column below is 16 + 4 * 2
  // = 24.
  const int b = c->border, sp = c->spacing, box = 16 + 2 * (b + sp), M = 8 * T / 13;
  c->iconColumn = 16 + 4 * (b + sp);
  int widest = 0;
  for (int i = 0; i < c->count; ++i)
    widest = std::max(widest, 12 * T / 13 + textWidth(dc, c->items[i].text, true) + textWidth(dc, c->items[i].text3, false));
  const int W = c->iconColumn + 2 * b + 20 * T / 13 + M + widest, R = W - b;
  int y = b;
  for (int i = 0; i < c->count; ++i) {
    C32ITEM &it = c->items[i];
    if (C32IsHidden(it)) continue;
    y += sp;
    const int top = y;
    // A separator is one border high and starts right of the icon column, so the column's gradient
    // runs on unbroken beside it.
    if (it.flags & MF_SEPARATOR) {
      it.rcItem = RECT{b + c->iconColumn + M, top, R, top + b};
    } else {
      // A row must hold both the padded text and the check box. At T = 13 both terms are 22 (4 + 2
      // + 3 + 13 and 20 + 2); at T = 26 the text wins with 42.
      const int h = std::max(4 * T / 13 + 2 * b + 3 * T / 13 + T, box + 2 * b);
      it.rcItem = RECT{b + sp, top, R - sp, top + h};
      it.rcImage = rectAt(b + sp + b, top + (h - box) / 2, box, box);
      // Two pixels in from the edge centres the 16 pixel icon in the 20 pixel box.
      it.ptIcon = POINT{it.rcImage.left + 2, it.rcImage.top + 2};
      it.rcText = rectAt(b + c->iconColumn + M, top + (h - T) / 2, textWidth(dc, it.text, true), T);
      const int sw = textWidth(dc, it.text3, false), right = R - 20 * T / 13;
      // In a popup rcArrowPart holds text3, right-aligned and clear of the submenu arrow. A button
      // bar uses the same field for the clickable arrow area.
      it.rcArrowPart = RECT{right - sw, top + (h - T) / 2, right, top + (h - T) / 2 + T};
      const int ah = 7 * T / 13, aw = ah / 2 + 1;
      it.rcArrow = RECT{R - M - aw, top + (h - ah) / 2, R - M, top + (h - ah) / 2 + ah};
    }
    y = it.rcItem.bottom + sp;
  }
  c->width = W;
  c->height = y + b;
}

// Hidden items and separators take no room and keep whatever rectangles they had, so code that
// reads the rectangles must skip them as drawMenuBar does.
void layoutMenuBar(C32ControlContext *c, HDC dc, int T) {
  const int b = c->border;
  int x = 3 * T / 13;
  for (int i = 0; i < c->count; ++i) {
    C32ITEM &it = c->items[i];
    if (C32IsHidden(it) || (it.flags & MF_SEPARATOR)) continue;
    const int top = 2 * T / 13;
    it.rcText = rectAt(x + 6 * T / 13 + b, top + 2 * T / 13 + b, textWidth(dc, it.text, true), T);
    it.rcItem = RECT{x, top, it.rcText.right + 7 * T / 13 + b, it.rcText.bottom + 2 * T / 13 + b};
    // Relies on C32Layout having zeroed the height. At T = 13 the text starts at y = 5, the item
    // ends at 21 and the bar is 23 high.
    c->height = std::max(c->height, int(it.rcItem.bottom) + 2 * T / 13);
    x = it.rcItem.right;
  }
  c->width = x;
}

// Empty rectangles are left alone, because emptiness marks a part the item does not have.
void offsetItem(C32ITEM &it, int u) {
  for (RECT *r : {&it.rcItem, &it.rcImage, &it.rcText, &it.rcText2, &it.rcArrowPart, &it.rcArrow})
    if (!IsRectEmpty(r)) OffsetRect(r, u, 0);
}

// Lets the first visible spring item absorb the difference between the client width and the
// laid-out width, while the items after it slide along. It needs finished rectangles and c->width,
// so it runs last in layoutButtonBar.
void applySpring(C32ControlContext *c) {
  int s = -1;
  for (int i = 0; i < c->count && s < 0; ++i)
    if ((c->items[i].flags & C32IF_SPRING) && !C32IsHidden(c->items[i])) s = i;
  if (s < 0) return;
  RECT client;
  GetClientRect(c->window, &client);
  int u = client.right - client.left - c->width;
  C32ITEM &it = c->items[s];
  const int tw = it.rcText.right - it.rcText.left, bw = it.rcText2.right - it.rcText2.left;
  // Shrinking stops when both texts are used up. With 50 pixels missing and texts 20 and 15 wide,
  // u becomes -35 and the bar stays 15 pixels wider than the window.
  if (u < 0) u = std::max(u, -(tw + bw));
  if (bw > 0) {
    it.rcText2.right += u;
    it.rcText.right += u;
    // When shrinking, text moves left into the room text2 gives up, but not past the point where
    // text2 starts.
    it.rcText.left = std::max(it.rcText.left + u, it.rcText2.left);
  } else if (tw > 0) {
    it.rcText.right += u;
  }
  it.rcItem.right += u;
  if (!IsRectEmpty(&it.rcArrowPart)) {
    // A part that begins at the item's left edge covers the whole item and stretches with it;
    // otherwise it is the piece at the right end and moves.
    if (it.rcArrowPart.left != it.rcItem.left) it.rcArrowPart.left += u;
    it.rcArrowPart.right += u;
  }
  if (!IsRectEmpty(&it.rcArrow)) OffsetRect(&it.rcArrow, u, 0);
  for (int i = s + 1; i < c->count; ++i) offsetItem(c->items[i], u);
  c->band.right += u;
  c->width += u;
}

// Places each button's image, text2, text and arrow from left to right, with w as the running edge
// that advances past each part present. At T = 13 with 16 pixel images, H is 16 + 2 + 4 = 22.
void layoutButtonBar(C32ControlContext *c, HDC dc, int T) {
  const int b = c->border, d = 3 * T / 13, e = 2 * T / 13, A = 5 * T / 13, U = T / 13;
  c->iconWidth = c->iconHeight = 0;
  if (c->imageList) ImageList_GetIconSize(c->imageList, &c->iconWidth, &c->iconHeight);
  const int H = std::max(T, c->iconHeight) + 2 * b + 2 * e, top = 2 * U;
  int x = 4 * T / 13 + d;
  HGDIOBJ old = nullptr;
  for (int i = 0; i < c->count; ++i) {
    C32ITEM &it = c->items[i];
    // Emptied on each pass, because an earlier layout may have filled them and applySpring and
    // offsetItem take a non-empty rectangle as a part that is there.
    SetRectEmpty(&it.rcImage);
    SetRectEmpty(&it.rcText);
    SetRectEmpty(&it.rcText2);
    SetRectEmpty(&it.rcArrowPart);
    SetRectEmpty(&it.rcArrow);
    if (C32IsHidden(it)) continue;
    if (it.flags & MF_SEPARATOR) {
      const int xs = x + e;
      // For a separator rcImage is the place of its line. At T = 13 and x = 7 the line spans 9 to
      // 11 and the item 7 to 13.
      it.rcImage = RECT{xs, top + 4 * T / 13, xs + 2, top + H - 4 * T / 13};
      it.rcItem = RECT{x, top, xs + e + 2, top + H};
      x = it.rcItem.right;
      continue;
    }
    int w = x + e + b;
    if (c->imageList && it.image >= 0) {
      it.rcImage = rectAt(w, top + (H - c->iconHeight) / 2, c->iconWidth, c->iconHeight);
      w += c->iconWidth + d;
    }
    if (it.text2 && *it.text2) {
      // text2 is drawn in the bold font, so it is measured in it; the normal font goes back before
      // text is measured.
      old = SelectObject(dc, c->boldFont);
      const int bw = textWidth(dc, it.text2, false);
      SelectObject(dc, old);
      it.rcText2 = rectAt(w, top + (H - T) / 2, bw, T);
      w += bw + d;
    }
    if (it.text && *it.text) {
      const int tw = textWidth(dc, it.text, true);
      it.rcText = rectAt(w, top + (H - T) / 2, tw, T);
      w += tw + d;
    }
    if (it.submenu) {
      if ((it.text && *it.text) || (it.text2 && *it.text2)) w += e;
      int partLeft = x;
      // A button with a command of its own is split: just the piece from w onwards opens the menu,
      // and leftDown tells the two apart by rcArrowPart. With command 0 or -1 the whole button
      // opens it.
      if (it.command != 0 && it.command != -1) {
        partLeft = w;
        w += e + b;
      }
      const int ah = A / 2 + 1;
      it.rcArrow = rectAt(w, top + (H - ah) / 2 + 1, A, ah);
      w += d + A;
      it.rcArrowPart = RECT{partLeft, top, w + b, top + H};
    }
    it.rcItem = RECT{x, top, w + b, top + H};
    x = it.rcItem.right;
  }
  // With T = 13 and H = 22 the band runs from y = 1 to 26 and the buttons from 2 to 24.
  c->band = RECT{d, U, x + 2 * d, H + 1 + 3 * U};
  c->width = c->band.right + d;
  c->height = c->band.bottom;
  applySpring(c);
}

// Drawing helpers: every pen and brush made here is deleted here.
void fillRect(HDC dc, const RECT &r, COLORREF color) {
  HBRUSH br = CreateSolidBrush(color);
  FillRect(dc, &r, br);
  DeleteObject(br);
}

void frameRect(HDC dc, const RECT &r, COLORREF color) {
  HBRUSH br = CreateSolidBrush(color);
  FrameRect(dc, &r, br);
  DeleteObject(br);
}

// LineTo leaves out the end point. The old pen goes back first because a pen still selected into a
// DC must not be deleted.
void line(HDC dc, int x0, int y0, int x1, int y1, COLORREF color, int width) {
  HPEN pen = CreatePen(PS_SOLID, width, color);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void triangle(HDC dc, POINT a, POINT b, POINT c, COLORREF color) {
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HBRUSH br = CreateSolidBrush(color);
  HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, br);
  POINT pts[3] = {a, b, c};
  Polygon(dc, pts, 3);
  SelectObject(dc, op);
  SelectObject(dc, ob);
  DeleteObject(pen);
  DeleteObject(br);
}

RECT shrunk(const RECT &r) { return RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}; }

// The rectangle is passed by value because DrawTextA wants one it may write to. DrawTextA turns an
// ampersand into an underline, which is why text is measured with the ampersands stripped.
void text(HDC dc, const char *s, RECT r, UINT extra) {
  if (s && *s) DrawTextA(dc, s, -1, &r, DT_NOCLIP | extra);
}

bool disabled(const C32ITEM &it) { return (it.flags & (MF_GRAYED | MF_DISABLED)) != 0; }

void drawPopup(C32ControlContext *c, HDC dc, const COLORREF *C) {
  RECT client;
  GetClientRect(c->window, &client);
  fillRect(dc, client, C[5]);
  frameRect(dc, client, C[6]);
  // Opens a gap in the top frame where the popup meets its bar title, so both look like one shape.
  // A joinedWidth of 38 clears x = 1 up to 39.
  if (c->joinedWidth) fillRect(dc, RECT{c->border, 0, c->border + c->joinedWidth, c->border}, C[5]);
  RECT col{c->border, c->spacing + c->border, c->border + c->iconColumn, client.bottom - c->spacing - c->border};
  C32HorizontalGradient(dc, &col, C[7], C[8]);
  for (int i = 0; i < c->count; ++i) {
    const C32ITEM &it = c->items[i];
    if (C32IsHidden(it)) continue;
    if (it.flags & MF_SEPARATOR) {
      fillRect(dc, it.rcItem, C[16]);
      continue;
    }
    COLORREF tc = C[9];
    const bool hot = i == c->hotItem, off = disabled(it);
    if (hot) {
      fillRect(dc, it.rcItem, off ? C[5] : C[12]);
      frameRect(dc, it.rcItem, C[13]);
      tc = C[14];
    }
    if (it.flags & MF_CHECKED) {
      fillRect(dc, it.rcImage, off ? C[5] : hot ? C[15] : C[10]);
      frameRect(dc, it.rcImage, C[13]);
    }
    // Comes after the hot case so that the disabled colour wins over the highlight's text colour.
    if (off) tc = C[11];
    // An icon takes the place of the check mark; a checked row with an icon still shows its state
    // by the box drawn behind it.
    HICON icon = C32LookupCommandIcon(it.command, off);
    if (icon) DrawIconEx(dc, it.ptIcon.x, it.ptIcon.y, icon, 16, 16, 0, nullptr, DI_NORMAL);
    else if (it.flags & MF_CHECKED) C32DrawCheckMark(dc, c->menu, it.image, &it.rcImage, tc);
    SetTextColor(dc, tc);
    text(dc, it.text, it.rcText, 0);
    text(dc, it.text3, it.rcArrowPart, 0);
    if (it.submenu) {
      const RECT &a = it.rcArrow;
      triangle(dc, POINT{a.left, a.top}, POINT{a.right - 1, a.top + (a.bottom - a.top) / 2}, POINT{a.left, a.bottom - 1},
               off ? C[11] : C[9]);
    }
  }
}

void drawMenuBar(C32ControlContext *c, HDC dc, const COLORREF *C) {
  RECT client;
  GetClientRect(c->window, &client);
  drawCmdBarGradient(dc, &client);
  for (int i = 0; i < c->count; ++i) {
    const C32ITEM &it = c->items[i];
    if (C32IsHidden(it) || (it.flags & MF_SEPARATOR)) continue;
    COLORREF tc = C[0];
    if (i == c->hotItem && c->hotState != C32HS_NONE) {
      RECT in = shrunk(it.rcItem);
      // An open title uses the colours of the popup's icon column and frame, so title and popup
      // look joined.
      if (c->hotState == C32HS_OPEN) {
        C32VerticalGradient(dc, &in, C[7], C[8]);
        frameRect(dc, it.rcItem, C[6]);
      } else {
        C32VerticalGradient(dc, &in, C[1], C[2]);
        frameRect(dc, it.rcItem, C[13]);
      }
      tc = C[14];
    }
    SetTextColor(dc, tc);
    text(dc, it.text, it.rcText, 0);
  }
}

void drawBand(C32ControlContext *c, HDC dc, const COLORREF *C) {
  const RECT &b = c->band;
  HRGN rgn = CreateRoundRectRgn(b.left, b.top, b.right, b.bottom, 3, 3);
  SelectClipRgn(dc, rgn);
  C32VerticalGradient(dc, &b, C[7], C[8]);
  // SelectClipRgn works with a copy, so the region can be deleted at once. Passing null lifts the
  // clip before the bottom edge is drawn.
  SelectClipRgn(dc, nullptr);
  DeleteObject(rgn);
  line(dc, b.left + 2, b.bottom - 1, b.right - 3, b.bottom - 1, C[4], c->border);
  // The last two arguments follow the corner: the first is 1 on the right side, the second is 1 at
  // the bottom.
  C32SoftenPixel(dc, b.left + 1, b.top, 0, 0);
  C32SoftenPixel(dc, b.left, b.top + 1, 0, 0);
  C32SoftenPixel(dc, b.left, b.bottom - 3, 0, 1);
  C32SoftenPixel(dc, b.left + 1, b.bottom - 2, 0, 1);
  C32SoftenPixel(dc, b.left + 2, b.bottom - 1, 0, 1);
  C32SoftenPixel(dc, b.right - 3, b.top, 1, 0);
  C32SoftenPixel(dc, b.right - 2, b.top + 1, 1, 0);
  C32SoftenPixel(dc, b.right - 2, b.bottom - 3, 1, 1);
  C32SoftenPixel(dc, b.right - 3, b.bottom - 2, 1, 1);
  C32SoftenPixel(dc, b.right - 4, b.bottom - 1, 1, 1);
}

// A checked button at rest runs from C[3] to C[2] in drawButton; when hot it runs the other way
// round, so the highlight still shows on it.
void hotGradient(int state, bool checked, const COLORREF *C, COLORREF *top, COLORREF *bottom) {
  switch (state) {
  case C32HS_PRESSEDOUT: *top = C[2], *bottom = C[1]; break;
  case C32HS_PRESSED: *top = C[3], *bottom = C[2]; break;
  case C32HS_OPEN: *top = C[7], *bottom = C[8]; break;
  default:
    if (checked) *top = C[2], *bottom = C[3];
    else *top = C[1], *bottom = C[2];
  }
}

void drawButton(C32ControlContext *c, HDC dc, const COLORREF *C, int i) {
  const C32ITEM &it = c->items[i];
  // An inert item is drawn in normal colours even with its disabled flag set, although hitTest
  // gives -1 for it.
  const bool inert = (it.flags & C32IF_INERT) != 0, off = (it.flags & MF_DISABLED) && !inert;
  const bool hasCommand = it.command != 0 && it.command != -1, checked = (it.flags & MF_CHECKED) && hasCommand;
  COLORREF tc = off ? C[11] : C[0];
  if (checked) {
    RECT in = shrunk(it.rcItem);
    if (!(it.flags & MF_DISABLED)) C32VerticalGradient(dc, &in, C[3], C[2]);
    frameRect(dc, it.rcItem, C[13]);
  }
  // Painted over the checked look, so this block has to follow it.
  if (i == c->hotItem && c->hotState != C32HS_NONE) {
    tc = C[14];
    COLORREF top, bottom;
    hotGradient(c->hotState, checked, C, &top, &bottom);
    RECT in = shrunk(it.rcItem);
    C32VerticalGradient(dc, &in, top, bottom);
    const bool open = c->hotState == C32HS_OPEN;
    frameRect(dc, it.rcItem, open ? C[6] : C[13]);
    // On a split button this frame draws the divide between command and arrow; elsewhere it
    // coincides with the item's own frame.
    if (it.submenu && !open) frameRect(dc, it.rcArrowPart, C[13]);
  }
  if (c->imageList && it.image >= 0) {
    if (!(it.flags & MF_DISABLED) || inert) ImageList_Draw(c->imageList, it.image, dc, it.rcImage.left, it.rcImage.top, ILD_TRANSPARENT);
    else C32DrawImageDisabled(c->imageList, it.image, dc, it.rcImage.left, it.rcImage.top);
  }
  SetTextColor(dc, tc);
  HGDIOBJ old = SelectObject(dc, c->boldFont);
  // The ellipsis shows when applySpring has squeezed the text rectangles below the width of their
  // text.
  text(dc, it.text2, it.rcText2, DT_END_ELLIPSIS);
  SelectObject(dc, old);
  text(dc, it.text, it.rcText, DT_END_ELLIPSIS);
  if (it.submenu) {
    const RECT &a = it.rcArrow;
    triangle(dc, POINT{a.left, a.top}, POINT{a.left + (a.right - a.left) / 2, a.bottom - 1}, POINT{a.right - 1, a.top}, tc);
  }
}

void drawButtonBar(C32ControlContext *c, HDC dc, const COLORREF *C) {
  RECT client;
  GetClientRect(c->window, &client);
  drawCmdBarGradient(dc, &client);
  drawBand(c, dc, C);
  for (int i = 0; i < c->count; ++i) {
    const C32ITEM &it = c->items[i];
    if (C32IsHidden(it)) continue;
    if (it.flags & MF_SEPARATOR) {
      const RECT &r = it.rcImage;
      line(dc, r.left, r.top, r.left, r.bottom, C[4], c->border);
      line(dc, r.left + 1, r.top + 1, r.left + 1, r.bottom + 1, C[7], c->border);
      continue;
    }
    drawButton(c, dc, C, i);
  }
}

} // namespace

// Popups and menu bars rebuild their items from the menu on each layout, while a button bar keeps
// the items it has.
void C32Layout(C32ControlContext *c) {
  if (!c->isBar || c->isMenuBar) C32BuildItemsFromMenu(c);
  // The font must be in memDC before the metrics are read, since T and the text widths depend on
  // it.
  HGDIOBJ old = SelectObject(c->memDC, c->font);
  c->width = c->height = 0;
  c->border = c->spacing = 1;
  TEXTMETRICA tm{};
  GetTextMetricsA(c->memDC, &tm);
  const int T = tm.tmHeight;
  if (!c->isBar) layoutPopup(c, c->memDC, T);
  else if (c->isMenuBar) layoutMenuBar(c, c->memDC, T);
  else layoutButtonBar(c, c->memDC, T);
  SelectObject(c->memDC, old);
}

// SaveDC and RestoreDC bracket the drawing, so the font, text colour, background mode and clip
// region changed by the helpers do not leak into the caller's DC.
void C32Draw(C32ControlContext *c, HDC dc) {
  const int saved = SaveDC(dc);
  COLORREF C[17];
  C32CopyColors(C);
  SelectObject(dc, c->font);
  SetBkMode(dc, TRANSPARENT);
  if (!c->isBar) drawPopup(c, dc, C);
  else if (c->isMenuBar) drawMenuBar(c, dc, C);
  else drawButtonBar(c, dc, C);
  RestoreDC(dc, saved);
}
