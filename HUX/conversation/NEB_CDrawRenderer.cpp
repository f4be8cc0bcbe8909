/*
 * Paints a page with GDI: renderPage fills the area, draws the page's actions from oldest to
 * newest so that later ones cover earlier ones, and puts the stroke in progress on top. Points are
 * stored in page coordinates and moved by a shift into those of the device context. drawAction
 * chooses the shape and leaves single dots and text boxes to helpers. Each of them puts back what
 * it selected into the context before deleting its own pens, brushes or fonts.
 */
#include "NEB_CDrawRenderer.h"

#include <algorithm>
#include <cstdint>

namespace {

DWORD penStyleBits(int style) {
  switch (style) {
  case 1: return PS_DASH;
  case 2: return PS_DOT;
  case 3: return PS_DASHDOT;
  case 4: return PS_DASHDOTDOT;
  default: return PS_SOLID;
  }
}

// Whether any of the action's pen can fall inside the area: drawing outside it costs the same
// as drawing inside, and a large board shows little of itself at a time.
bool touches(const _DC_ACTIONINFO &action, POINT shift, const RECT &area) {
  // The next line reads the first point, so there must be one.
  if (action.points.empty()) return false;
  LONG left = action.points[0].x, top = action.points[0].y, right = left, bottom = top;
  for (const POINT &p : action.points) {
    left = std::min(left, p.x);
    top = std::min(top, p.y);
    right = std::max(right, p.x);
    bottom = std::max(bottom, p.y);
  }
  // Computed in 64 bits so that a large shift cannot overflow. With points from x 100 to 200,
  // width 3 and shift -210, the right edge is at -7, so an area starting at 0 skips the action;
  // with shift -202 it is at 1 and gets drawn.
  const int64_t w = action.attributes.penWidth;
  return int64_t(left) + shift.x - w < area.right && int64_t(right) + shift.x + w >= area.left &&
         int64_t(top) + shift.y - w < area.bottom && int64_t(bottom) + shift.y + w >= area.top;
}

// The box two corner points span, whichever corner came first.
RECT boxOf(const POINT &a, const POINT &b) {
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

} // namespace

// The caller's colour wins over the page's own, and the system's window colour is the last resort.
COLORREF NEB_CDrawRenderer::backgroundOf(COLORREF given, const _DC_IMAGEINFO &page) {
  if (given != DC_COLOR_NONE) return given;
  if (page.background != DC_COLOR_NONE) return page.background;
  return GetSysColor(COLOR_WINDOW);
}

void NEB_CDrawRenderer::renderPage(HDC dc, const RECT &area, POINT shift, COLORREF background,
                                   const _DC_IMAGEINFO &page, const _DC_ACTIONINFO *stroke) {
  HBRUSH fill = CreateSolidBrush(backgroundOf(background, page));
  FillRect(dc, &area, fill);
  DeleteObject(fill);
  for (const _DC_ACTIONINFO &action : page.actions)
    if (touches(action, shift, area)) drawAction(dc, action, shift);
  if (stroke) drawAction(dc, *stroke, shift);
}

void NEB_CDrawRenderer::drawAction(HDC dc, const _DC_ACTIONINFO &action, POINT shift) {
  // Undone actions remain in the page's list, so they have to be passed over here.
  if (action.hidden || action.points.empty()) return;
  const _DC_ATTRIBUTES &a = action.attributes;
  // Shifted in a copy, since the action must keep its page coordinates.
  std::vector<POINT> pts(action.points);
  for (POINT &p : pts) {
    p.x += shift.x;
    p.y += shift.y;
  }
  LOGBRUSH penBrush{BS_SOLID, a.penColor, 0};
  // A geometric pen is needed for dashes wider than one pixel and for the choice of end cap.
  const DWORD style = PS_GEOMETRIC | penStyleBits(a.penStyle) | (a.endCap == 1 ? PS_ENDCAP_SQUARE : PS_ENDCAP_ROUND);
  HPEN pen = ExtCreatePen(style, DWORD(std::max(a.penWidth, 1)), &penBrush, 0, nullptr);
  HBRUSH brush = CreateSolidBrush(a.fillColor);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  const int n = int(pts.size());
  switch (a.kind) {
  case DC_KIND_FREEHAND:
    // A click may leave one point or several equal ones; both go to drawDot.
    if (std::all_of(pts.begin(), pts.end(), [&](const POINT &p) { return p.x == pts[0].x && p.y == pts[0].y; }))
      drawDot(dc, a, pts[0]);
    else
      Polyline(dc, pts.data(), n);
    break;
  case DC_KIND_LINE:
    if (n >= 2) Polyline(dc, pts.data(), 2);
    break;
  case DC_KIND_TEXTBOX:
    if (n >= 2) drawTextBox(dc, action, boxOf(pts[0], pts[1]));
    break;
  case DC_KIND_RECTANGLE:
    if (n < 2) break;
    if (a.filled) {
      Rectangle(dc, pts[0].x, pts[0].y, pts[1].x, pts[1].y);
    } else {
      // Drawn as a line so that the inside stays untouched. Corners (10, 10) and (50, 30) give
      // (10, 10), (50, 10), (50, 30), (10, 30) and back to (10, 10).
      const POINT outline[5] = {pts[0], {pts[1].x, pts[0].y}, pts[1], {pts[0].x, pts[1].y}, pts[0]};
      Polyline(dc, outline, 5);
    }
    break;
  case DC_KIND_ELLIPSE:
    if (n < 2) break;
    // Keeps the inside clear. oldBrush still holds the context's first brush, so the restore below
    // is unaffected.
    if (!a.filled) SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, pts[0].x, pts[0].y, pts[1].x, pts[1].y);
    break;
  case DC_KIND_POLYGON:
    // Polyline does not close a figure by itself, so the first point is repeated; n no longer
    // matches the count after this.
    pts.push_back(pts[0]);
    if (a.filled)
      Polygon(dc, pts.data(), int(pts.size()));
    else
      Polyline(dc, pts.data(), int(pts.size()));
    break;
  default: break;
  }
  // The old objects go back first, because GDI does not delete a pen or brush that is still
  // selected.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

void NEB_CDrawRenderer::drawDot(HDC dc, const _DC_ATTRIBUTES &a, POINT p) {
  // a line that goes nowhere draws nothing, yet a click must leave the pen's shape behind:
  // a disc for round ends, a square for square ones
  const int w = std::max(a.penWidth, 1);
  // Width 3 at x 10 starts at 9 and covers pixels 9 to 11, centred on the point.
  const int left = p.x - w / 2, top = p.y - w / 2;
  HBRUSH ink = CreateSolidBrush(a.penColor);
  // The pen drawAction selected would add its own width around the disc.
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, ink);
  if (a.endCap == 1) {
    const RECT square{left, top, left + w, top + w};
    FillRect(dc, &square, ink);
  } else {
    // Without an outline the ellipse comes out one pixel short at the right and bottom, which the
    // extra 1 makes up for.
    Ellipse(dc, left, top, left + w + 1, top + w + 1);
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(ink);
}

void NEB_CDrawRenderer::drawTextBox(HDC dc, const _DC_ACTIONINFO &action, const RECT &box) {
  const _DC_ATTRIBUTES &a = action.attributes;
  // RestoreDC at the end brings back font, colours, background mode, alignment and clipping
  // together.
  const int saved = SaveDC(dc);
  if (a.filled) {
    HBRUSH fill = CreateSolidBrush(a.fillColor);
    FillRect(dc, &box, fill);
    DeleteObject(fill);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, a.fillColor);
  } else {
    SetBkMode(dc, TRANSPARENT);
  }
  HFONT font = CreateFontIndirect(&a.font);
  // If the font cannot be created, the text still appears in a stock font, which must not be
  // deleted.
  SelectObject(dc, font ? HGDIOBJ(font) : GetStockObject(DEFAULT_GUI_FONT));
  SetTextColor(dc, a.textColor);
  // Cuts off text larger than the box, and narrows any clipping the caller has set instead of
  // replacing it.
  IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
  SIZE extent{};
  GetTextExtentPoint32(dc, action.text.c_str(), int(action.text.size()), &extent);
  const int width = box.right - box.left, height = box.bottom - box.top;
  int x = box.left;
  // 0 is left, 1 is centred and any other value is right. In a box from 100 to 300, text 60 wide
  // starts at 100, 170 or 240.
  if (a.alignment == 1)
    x = box.left + (width - extent.cx) / 2;
  else if (a.alignment != 0)
    x = box.right - extent.cx;
  const int y = box.top + (height - extent.cy) / 2;
  // x and y were worked out for the text's top left corner, whatever alignment the context came
  // with.
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  TextOut(dc, x, y, action.text.c_str(), int(action.text.size()));
  RestoreDC(dc, saved);
  if (font) DeleteObject(font);
}
