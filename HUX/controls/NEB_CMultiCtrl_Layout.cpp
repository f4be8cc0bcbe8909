// NEB_CMultiCtrl: rows, fonts, painting one row at a time, connector lines, expanders,
// scrolling and the expander animation.
#include "NEB_CMultiCtrl.h"
#include "NEB_ScrollBars.h"

#include <algorithm>

namespace {

// Places the rows of a tree control, paints them and scrolls them. recalcLayout settles
// visibility, then layoutSiblings walks the tree and stores rectangles on the items; drawItem,
// clientRect and invalidateRow read them later, so painting measures nothing. rowRect is in
// content coordinates, while the button, image and text rectangles are relative to the row's top
// left corner. m_scroll is subtracted when a row is turned into client coordinates, so scrolling
// needs no new layout. While m_locked is set, layout and drawing are put off and a pending flag is
// set instead.
RECT mcMoved(RECT r, int dx, int dy) {
  OffsetRect(&r, dx, dy);
  return r;
}

void mcFill(HDC dc, const RECT &r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

} // namespace

// Fonts are made on first use and cached by style bits and size delta. The cache owns them:
// callers select the handle but must not delete it.
HFONT NEB_CMultiCtrl::fontFor(UINT key, int sizeDelta) {
  for (const FontEntry &f : m_fonts)
    if (f.key == key && f.delta == sizeDelta) return f.font;
  LOGFONT lf = m_baseFont;
  // A zero width lets GDI pick the width that suits the changed height; the base width would
  // distort the glyphs.
  lf.lfWidth = 0;
  lf.lfWeight = (key & NEB_MCIS_BOLD) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (key & NEB_MCIS_ITALIC) ? TRUE : FALSE;
  lf.lfUnderline = (key & NEB_MCIS_UNDERLINE) ? TRUE : FALSE;
  lf.lfStrikeOut = (key & NEB_MCIS_STRIKEOUT) ? TRUE : FALSE;
  // The sign matters: on a base height of -12 a delta of -2 gives -14, a larger font, and on a
  // base of 12 it gives 10, a smaller one.
  lf.lfHeight = m_baseFont.lfHeight + sizeDelta;
  HFONT font = CreateFontIndirect(&lf);
  m_fonts.push_back(FontEntry{key, sizeDelta, font});
  return font;
}

// Handles handed out by fontFor are dead after this, so none may still be selected into a device
// context.
void NEB_CMultiCtrl::clearFonts() {
  for (const FontEntry &f : m_fonts) DeleteObject(f.font);
  m_fonts.clear();
}

// 0xFF000000 in m_colors marks a colour that was not set. System colours are read on each call, so
// paint picks up a changed scheme. The defaults stand in the order of the NEB_MCC_ indices, and
// out needs room for NEB_MCC_COUNT entries.
void NEB_CMultiCtrl::resolveColors(COLORREF *out) const {
  const COLORREF defaults[NEB_MCC_COUNT] = {GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_HIGHLIGHTTEXT),
                                            RGB(0, 0, 180),                GetSysColor(COLOR_HIGHLIGHT),
                                            GetSysColor(COLOR_GRAYTEXT),   GetSysColor(COLOR_HIGHLIGHT),
                                            GetSysColor(COLOR_BTNSHADOW),  GetSysColor(COLOR_WINDOW)};
  for (int i = 0; i < NEB_MCC_COUNT; ++i) out[i] = m_colors[i] == 0xFF000000 ? defaults[i] : m_colors[i];
}

// ---- layout

void NEB_CMultiCtrl::updateVisibility() {
  // Preorder reaches a parent before its children, so p->visible is already up to date when a
  // child reads it. One pass therefore carries a collapsed or hidden ancestor down the whole
  // branch.
  for (_MC_ITEM *i = m_first; i; i = nextPreorder(i)) {
    const _MC_ITEM *p = i->parent;
    const bool visible = !(i->state & NEB_MCIS_HIDDEN) && (!p || (p->visible && p->expanded));
    i->visible = visible;
    if (visible) continue;
    // Taking focus or selection away can call out to the parent window, which may delete the item.
    // The handle is kept so that the item can be looked up again after each such call instead of
    // trusting the old pointer.
    const int handle = i->handle;
    if (i->state & NEB_MCIS_FOCUSED) setFocusItem(i, false);
    if ((i = find(handle)) && (i->state & NEB_MCIS_SELECTED)) select(i, false, true, 0);
    if (m_editItem == handle) closeEditor();
    if (!(i = find(handle))) return; // the parent changed the tree while told; the next layout finishes
  }
}

// Without a window there is nothing to measure with, and under a lock the request is just noted.
// Visibility comes first because layoutSiblings relies on the visible flags.
void NEB_CMultiCtrl::recalcLayout() {
  if (!m_hWnd) return;
  if (m_locked) {
    m_layoutPending = 1;
    return;
  }
  updateVisibility();
  HDC dc = ::GetDC(m_hWnd);
  int y = m_spacing.cy, widest = 0;
  layoutSiblings(dc, m_first, m_bandWidth + m_spacing.cx, 0, y, widest);
  ::ReleaseDC(m_hWnd, dc);
  // Rows start one vertical spacing down and one more is added below the last. With a spacing of 2
  // and two rows of height 16, y runs 2, 19, 36 (each row takes an extra pixel) and the extent is
  // 38 high.
  m_extent = SIZE{widest + 2 * m_spacing.cx, y + m_spacing.cy};
  setScrollBars();
  Invalidate(FALSE);
  // The editor is placed last because setScrollBars may have clamped m_scroll, which decides where
  // the item now appears.
  placeEditor();
}

// Lays out one sibling list from y; returns nothing but moves y and the widest row edge.
int NEB_CMultiCtrl::layoutSiblings(HDC dc, _MC_ITEM *first, int x, int connectorX, int &y, int &widest) {
  const DWORD style = GetStyle();
  // x0 is the content x of the row origins. Each row begins there whatever its depth; the indent
  // lies inside the row, which leaves room for the ancestors' connector lines.
  const int x0 = m_bandWidth + m_spacing.cx;
  for (_MC_ITEM *item = first; item; item = item->next) {
    if (!item->visible) {
      // Empty rectangles make invalidateRow skip the item, and -1 means that no line is drawn.
      item->rowRect = item->buttonRect = item->imageRect = item->textRect = item->stateImageRect = RECT{};
      item->lineX = item->nextLineX = -1;
      // The branch is still walked so that the rectangles of its items, invisible too, are
      // cleared. The copies keep it from moving y or widest.
      int dummyY = y, dummyW = widest;
      layoutSiblings(dc, item->firstChild, x, connectorX, dummyY, dummyW);
      continue;
    }
    item->displayText = item->text;
    UINT key = item->state & 0x0F00u;
    // A link is measured underlined although drawItem underlines it just while hovered, so the row
    // keeps its size as the pointer comes and goes.
    if (item->state & NEB_MCIS_LINK) key |= NEB_MCIS_UNDERLINE;
    HGDIOBJ old = SelectObject(dc, fontFor(key, item->fontSize));
    SIZE text{0, 0};
    GetTextExtentPoint32(dc, item->text, item->text.GetLength(), &text);
    // An empty string measures zero high; the font height keeps such a row as tall as one with
    // text.
    if (!text.cy) {
      TEXTMETRIC tm{};
      GetTextMetrics(dc, &tm);
      text.cy = tm.tmHeight;
    }
    SelectObject(dc, old);
    // The side margin is a sixth of the text height, at least one pixel: 16 gives 2.
    const int m = std::max(1, int(text.cy) / 6);
    SIZE box{0, 0};
    if (style & NEB_MCS_BUTTONS) {
      box = SIZE{9, 9};
      SIZE themed{0, 0};
      if (m_theme.isThemeActive() && m_theme.getThemePartSize(dc, 2, 1, nullptr, 1, &themed)) box = themed;
    } else if (style & NEB_MCS_TRIANGLES) {
      box = SIZE{8, 8};
    }
    // Top-level items get no box when buttons and lines are on but lines at the root are off.
    // drawItem tests the same styles in skipTop, so the two conditions must change together.
    const bool noTopBox = !item->parent && (style & NEB_MCS_BUTTONS) && (style & NEB_MCS_LINES) &&
                          !(style & NEB_MCS_LINESATROOT);
    if (noTopBox) box = SIZE{0, 0};
    SIZE image{0, 0};
    CImageList *list = item->imageList >= 0 && item->imageList < int(m_imageLists.size())
                           ? m_imageLists[size_t(item->imageList)]
                           : nullptr;
    if (item->image >= 0 && list && list->GetSafeHandle()) {
      int cx = 0, cy = 0;
      ImageList_GetIconSize(*list, &cx, &cy);
      image = SIZE{cx, cy};
    }
    const SIZE textBox{text.cx + 2 * m, text.cy + 2};
    RECT stateBox{};
    int stateW = 0, stateH = 0;
    const bool hasState = m_stateImageList && m_stateImageList->GetSafeHandle() && item->stateImage >= 0;
    if (hasState) {
      ImageList_GetIconSize(*m_stateImageList, &stateW, &stateH);
      stateBox = RECT{0, 1, stateW, std::min(stateH, int(textBox.cy)) + 1};
    }
    const int h = std::max({int(box.cy), int(image.cy), int(textBox.cy)});
    // The box gets half its height as a gap on either side: 9 by 9 gives 9 + 2 * 4 = 17. Top-level
    // rows are shifted by this amount, whereas the box of a child hangs to the left of its x.
    const int s = box.cx + 2 * (box.cy / 2);
    int rowX = x;
    if (x == x0) rowX += s;
    const int rowRight = rowX + s + image.cx + textBox.cx + m + (hasState ? stateH + 1 : 0);
    widest = std::max(widest, rowRight + m_spacing.cx);
    auto centred = [h](int extent) { return (h - extent + 1) / 2; }; // an odd pixel goes above
    // the parts relative to the row origin (x0, y)
    if (box.cx) {
      // For a top-level 9 by 9 box rowX - x0 is 17, so the box starts at 17 - 9 - 4 = 4 and ends 4
      // pixels before the image.
      int bx = rowX - box.cx - box.cy / 2 - x0;
      int by = (h - box.cy) / 2;
      // In the tree look a child's box is centred on the connector that comes down from its parent
      // instead.
      if ((style & NEB_MCS_BUTTONS) && (style & NEB_MCS_LINES) && item->parent) bx = connectorX - box.cx / 2 - x0;
      item->buttonRect = RECT{bx, by, bx + box.cx, by + box.cy};
    } else {
      item->buttonRect = RECT{};
    }
    const int ix = rowX - x0;
    item->imageRect = RECT{ix, centred(image.cy), ix + image.cx, centred(image.cy) + image.cy};
    const int tx = ix + image.cx + m, textTop = centred(textBox.cy);
    item->textRect = RECT{tx, textTop, tx + textBox.cx, textTop + textBox.cy};
    // The text box was made 2 * m wider and 2 pixels higher than the text, so the text starts m in
    // and 1 down.
    item->textOrigin = POINT{tx + m, textTop + 1};
    item->stateImageRect = hasState ? mcMoved(stateBox, item->textRect.right + 1, (h - textBox.cy) / 2 + 1) : RECT{};
    // This is the one rectangle here in content coordinates; the parts above are offsets from its
    // top left corner.
    item->rowRect = RECT{x0, y, rowRight, y + h + 1};
    // connectors
    const int centre = item->buttonRect.left + (item->buttonRect.right - item->buttonRect.left) / 2 + x0;
    bool nextVisible = false;
    // Siblings share a parent, and this item is visible, so just their own hidden flag can still
    // hide them.
    for (_MC_ITEM *n = item->next; n && !nextVisible; n = n->next) nextVisible = !(n->state & NEB_MCIS_HIDDEN);
    // lineX is where the parent row draws its stub down to this item if it is the first visible
    // child. nextLineX is where the line runs on towards the next sibling, through the rows of all
    // descendants between them. Both are content coordinates.
    item->lineX = item->nextLineX = box.cx ? centre : (item->parent ? connectorX : -1);
    if (!nextVisible) item->nextLineX = -1;
    if (!item->parent && !(style & NEB_MCS_LINESATROOT)) item->lineX = -1;
    y = item->rowRect.bottom;
    // Children start under the parent's text. The compact style without lines moves them left, to
    // a third of the way into the parent's image.
    int childX = item->textRect.left + x0;
    if ((style & NEB_MCS_COMPACT) && !(style & NEB_MCS_LINES)) childX = item->imageRect.left + x0 + image.cx / 3;
    const int childConnector = item->imageRect.left + x0 + image.cx / 2 - 1;
    // y is passed by reference, so the children's rows follow directly below and the next sibling
    // starts after the last of them.
    layoutSiblings(dc, item->firstChild, childX, childConnector, y, widest);
  }
  return y;
}

// ---- painting

POINT NEB_CMultiCtrl::brushOrigin() const {
  // An anchor window pins the background pattern to a point of that window, so both can show one
  // continuous pattern. Otherwise the pattern stays put with the fixed style, or moves with the
  // content.
  if (m_anchorWindow && ::IsWindow(m_anchorWindow)) {
    POINT p = m_anchorPoint;
    MapWindowPoints(m_anchorWindow, m_hWnd, &p, 1);
    return p;
  }
  if (m_hWnd && (GetStyle() & NEB_MCS_FIXEDBACKGROUND)) return POINT{m_bandWidth, 0};
  return POINT{m_bandWidth - m_scroll.x, -m_scroll.y};
}

void NEB_CMultiCtrl::paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  // BeginPaint and EndPaint must still run, as they validate the region; without them Windows
  // would keep sending WM_PAINT. The flag remembers that the drawing is still owed.
  if (m_locked) {
    m_repaintPending = 1;
    EndPaint(m_hWnd, &ps);
    return;
  }
  COLORREF colors[NEB_MCC_COUNT];
  resolveColors(colors);
  HPEN pen = CreatePen(PS_SOLID, 1, colors[NEB_MCC_TEXT]);
  HBRUSH brush = CreateSolidBrush((GetStyle() & NEB_MCS_BUTTONS) ? colors[NEB_MCC_LINES] : colors[NEB_MCC_TEXT]);
  RECT client, area;
  GetClientRect(&client);
  if (GetClipBox(dc, &area) == NULLREGION || IsRectEmpty(&area)) area = client;
  HDC mem = CreateCompatibleDC(dc);
  for (_MC_ITEM *item = m_first; item; item = nextPreorder(item)) {
    if (!item->visible) continue;
    const RECT row = mcMoved(item->rowRect, -m_scroll.x, -m_scroll.y);
    RECT meet;
    if (!IntersectRect(&meet, &row, &area)) continue;
    const int w = row.right - row.left, h = row.bottom - row.top;
    // Each row is composed in its own bitmap and copied in one step, so its background never
    // flashes through.
    HBITMAP bm = CreateCompatibleBitmap(dc, std::max(1, w), std::max(1, h));
    HGDIOBJ old = SelectObject(mem, bm);
    drawItem(mem, item, colors, pen, brush, POINT{row.left, row.top});
    BitBlt(dc, row.left, row.top, w, h, mem, 0, 0, SRCCOPY);
    // A bitmap that is still selected into a device context cannot be deleted, so the old one goes
    // back first.
    SelectObject(mem, old);
    DeleteObject(bm);
    // Painted rows leave the clip region, so the band and background fills below touch just what
    // is left. This is why the rows must be painted first.
    ExcludeClipRect(dc, row.left, row.top, row.right, row.bottom);
  }
  DeleteDC(mem);
  if (m_bandWidth > 0 && m_bandBrush) {
    // The band scrolls with the content and is at least as tall as the client area, so it also
    // reaches below a short tree.
    RECT band = mcMoved(RECT{0, 0, m_bandWidth, int(std::max(client.bottom, LONG(m_extent.cy))) + 1}, -m_scroll.x,
                        -m_scroll.y);
    SetBrushOrgEx(dc, -m_scroll.x, -m_scroll.y, nullptr);
    FillRect(dc, &band, m_bandBrush);
    ExcludeClipRect(dc, band.left, band.top, band.right, band.bottom);
  }
  if (m_backBrush) {
    const POINT o = brushOrigin();
    SetBrushOrgEx(dc, o.x, o.y, nullptr);
    FillRect(dc, &area, m_backBrush);
  } else {
    mcFill(dc, area, colors[NEB_MCC_BACK]);
  }
  DeleteObject(pen);
  DeleteObject(brush);
  EndPaint(m_hWnd, &ps);
}

// A dotted line through every pixel whose content x + y is odd, so that dots line up across rows.
void NEB_CMultiCtrl::dottedLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF c, POINT rowContent) {
  if (x0 == x1) {
    // Ends may come in either order and both are drawn. With rowContent (10, 5) and x0 = 0, the
    // pixel at y = 0 has the sum 15 and is set, while y = 1 gives 16 and is left out.
    if (y0 > y1) std::swap(y0, y1);
    for (int y = y0; y <= y1; ++y)
      if ((x0 + rowContent.x + y + rowContent.y) & 1) SetPixel(dc, x0, y, c);
  } else {
    if (x0 > x1) std::swap(x0, x1);
    for (int x = x0; x <= x1; ++x)
      if ((x + rowContent.x + y0 + rowContent.y) & 1) SetPixel(dc, x, y0, c);
  }
}

// Draws one row into a bitmap whose origin is the row's top left corner, so the item's part
// rectangles are used as they are. rowClient serves just to line up the background brush. Later
// steps paint over earlier ones: background, button, lines, image, text.
void NEB_CMultiCtrl::drawItem(HDC dc, _MC_ITEM *item, const COLORREF *colors, HPEN pen, HBRUSH brush,
                              POINT rowClient) {
  const DWORD style = GetStyle();
  const RECT &row = item->rowRect;
  const int w = row.right - row.left, h = row.bottom - row.top;
  RECT whole{0, 0, w, h};
  if (m_backBrush) {
    const POINT o = brushOrigin();
    // Shifting the origin by the row's client position makes the pattern in the bitmap meet the
    // one paint lays around the rows.
    SetBrushOrgEx(dc, o.x - rowClient.x, o.y - rowClient.y, nullptr);
    FillRect(dc, &whole, m_backBrush);
  } else {
    mcFill(dc, whole, colors[NEB_MCC_BACK]);
  }
  const bool treeLook = (style & NEB_MCS_BUTTONS) && (style & NEB_MCS_LINES);
  const bool skipTop = !item->parent && treeLook && !(style & NEB_MCS_LINESATROOT);
  const bool children = hasVisibleChild(item);
  const RECT &b = item->buttonRect;
  const int bw = b.right - b.left, bh = b.bottom - b.top;
  if (!skipTop && children && bw > 0) {
    HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, brush);
    if (style & NEB_MCS_BUTTONS) {
      if (m_theme.isThemeActive()) {
        m_theme.drawThemeBackground(dc, 2, item->expanded ? 2 : 1, &b, nullptr);
      } else {
        FrameRect(dc, &b, brush);
        const int midY = b.top + (b.bottom - b.top) / 2, midX = b.left + (b.right - b.left) / 2;
        MoveToEx(dc, b.left + 2, midY, nullptr);
        // LineTo leaves out its end point, so in a box 9 wide the stroke covers pixels 2 to 6,
        // centred on 4. The vertical stroke is added just for a collapsed item, turning minus into
        // plus.
        LineTo(dc, b.right - 2, midY);
        if (!item->expanded) {
          MoveToEx(dc, midX, b.top + 2, nullptr);
          LineTo(dc, midX, b.bottom - 2);
        }
      }
    } else if (style & NEB_MCS_TRIANGLES) {
      POINT pts[3];
      if (item->animating) {
        // The step between the two triangles, a right-angled one pointing down and right. For an 8
        // by 8 box g is 90 / 14 = 6, px is 1 + 4 = 5 and py is 1 - 2 = -1, giving (5,-1), (5,5)
        // and (-1,5).
        const int g = ((bh + 1) * 10) / 14;
        const int px = b.left + (bw - g) / 2 + (2 * g) / 3, py = b.top + (bh - g) / 2 - ((bh + 1) * 10) / 42;
        pts[0] = POINT{px, py};
        pts[1] = POINT{px, py + g};
        pts[2] = POINT{px - g, py + g};
      } else if (item->expanded) {
        // For an 8 by 8 box this is (0,2), (8,2), (4,6), pointing down; the collapsed glyph below
        // is (2,0), (2,8), (6,4), pointing right.
        pts[0] = POINT{b.left, b.top + bh / 4};
        pts[1] = POINT{b.right, b.top + bh / 4};
        pts[2] = POINT{b.left + bw / 2, b.top + bh / 4 + bh / 2};
      } else {
        const int l = b.left + bw / 4;
        pts[0] = POINT{l, b.top};
        pts[1] = POINT{l, b.bottom};
        pts[2] = POINT{l + bw / 2, b.top + bh / 2};
      }
      Polygon(dc, pts, 3);
    }
    SelectObject(dc, op);
    SelectObject(dc, ob);
  }
  const POINT content{row.left, row.top};
  if (treeLook && !skipTop && bw > 0) {
    const COLORREF c = colors[NEB_MCC_LINES];
    const int cx = b.left + bw / 2, cy = b.top + bh / 2;
    // The first top-level item has nothing above to connect to. With a button the lines stop at
    // its edge; without one they meet at its centre.
    if (item->parent || item->previous) dottedLine(dc, cx, 0, cx, children ? b.top - 1 : cy, c, content);
    dottedLine(dc, children ? b.right : cx, cy, item->imageRect.left - 1, cy, c, content);
    if (item->nextLineX != -1) dottedLine(dc, cx, children ? b.bottom : cy, cx, h - 1, c, content);
    // Rows are drawn separately, so each must draw its own piece of every ancestor's line that
    // continues below it.
    for (const _MC_ITEM *a = item->parent; a; a = a->parent)
      if (a->nextLineX != -1) dottedLine(dc, a->nextLineX - row.left, 0, a->nextLineX - row.left, h - 1, c, content);
  }
  // The stub from under the image to the row's bottom meets the line of the first visible child,
  // which begins in the next row.
  if (treeLook && item->expanded)
    for (const _MC_ITEM *c = item->firstChild; c; c = c->next)
      if (c->visible) {
        if (c->lineX != -1)
          dottedLine(dc, c->lineX - row.left, item->imageRect.bottom, c->lineX - row.left, h - 1, colors[NEB_MCC_LINES],
                     content);
        break;
      }
  // image
  CImageList *list = item->imageList >= 0 && item->imageList < int(m_imageLists.size())
                         ? m_imageLists[size_t(item->imageList)]
                         : nullptr;
  const bool selected = item->state & NEB_MCIS_SELECTED, drop = item->state & NEB_MCIS_DROPHILITED;
  if (item->image >= 0 && list && list->GetSafeHandle()) {
    UINT flags = ILD_TRANSPARENT;
    int image = item->image;
    // A selected item with its own selected image shows that; otherwise the normal image is
    // blended with the highlight, unless the item is a drop target.
    if (selected && item->selectedImage >= 0) image = item->selectedImage;
    else if (selected && !drop) flags |= ILD_BLEND50;
    ImageList_Draw(*list, image, dc, item->imageRect.left, item->imageRect.top,
                   flags | (item->overlay > 0 ? INDEXTOOVERLAYMASK(item->overlay) : 0));
    if (item->extraImage >= 0)
      ImageList_Draw(*list, item->extraImage, dc, item->imageRect.left, item->imageRect.top, flags);
  }
  // text
  COLORREF fore = colors[NEB_MCC_TEXT], back = CLR_NONE;
  if (selected) {
    fore = colors[NEB_MCC_SELTEXT];
    back = colors[m_hasFocus ? NEB_MCC_SELBACK : NEB_MCC_SELBACKNOFOCUS];
  }
  // Tested after the selection, so a drop target that is also selected shows the drop colour.
  if (drop) {
    fore = colors[NEB_MCC_SELTEXT];
    back = colors[NEB_MCC_DROPBACK];
  }
  UINT key = item->state & 0x0F00u;
  if (item->state & NEB_MCIS_LINK) {
    key = (item->state & 0x0B00u) | (item->hovered ? NEB_MCIS_UNDERLINE : 0);
    if (!selected) fore = colors[NEB_MCC_LINK];
  }
  if (item->color != 0xFF000000 && !selected) fore = item->color;
  const COLORREF oldFore = SetTextColor(dc, fore);
  COLORREF oldBack = GetBkColor(dc);
  HGDIOBJ oldFont = SelectObject(dc, fontFor(key, item->fontSize));
  if (back != CLR_NONE) {
    // The text call fills just the cells of the characters; this also colours the margins around
    // them.
    mcFill(dc, item->textRect, back);
    SetBkColor(dc, back);
    SetBkMode(dc, OPAQUE);
  } else if (m_backBrush) {
    // Transparent text lets the background brush show between the letters.
    SetBkMode(dc, TRANSPARENT);
  } else {
    SetBkColor(dc, colors[NEB_MCC_BACK]);
    SetBkMode(dc, OPAQUE);
  }
  ExtTextOut(dc, item->textOrigin.x, item->textOrigin.y, 0, nullptr, item->displayText,
             UINT(item->displayText.GetLength()), nullptr);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, oldFore);
  SetBkColor(dc, oldBack);
  // The device context is reused for the next row, and a font left selected could not be deleted
  // by clearFonts.
  SelectObject(dc, oldFont);
  // DrawFocusRect inverts pixels, so a second call on the same spot would remove the frame. It
  // works here because the row has just been drawn afresh.
  if ((item->state & NEB_MCIS_FOCUSED) && m_hasFocus) DrawFocusRect(dc, &item->textRect);
  if (item->stateImage >= 0 && m_stateImageList && m_stateImageList->GetSafeHandle())
    ImageList_Draw(*m_stateImageList, item->stateImage, dc, item->stateImageRect.left, item->stateImageRect.top,
                   ILD_TRANSPARENT);
}

// ---- scrolling

void NEB_CMultiCtrl::setScrollBars() {
  // showing or hiding a bar resizes the window, which asks for this again: the bars are decided
  // once, here, from the area without them
  if (!m_hWnd || m_settingBars) return;
  m_settingBars = true;
  const SIZE area = NEB_clientWithoutBars(m_hWnd);
  const NEB_TScrollBars bars = NEB_barsFor(area, m_extent);
  const int sizes[2] = {int(area.cx) - (bars.vertical ? GetSystemMetrics(SM_CXVSCROLL) : 0),
                        int(area.cy) - (bars.horizontal ? GetSystemMetrics(SM_CYHSCROLL) : 0)};
  const int extents[2] = {int(m_extent.cx), int(m_extent.cy)};
  LONG *positions[2] = {&m_scroll.x, &m_scroll.y};
  for (int axis = 0; axis < 2; ++axis) {
    // pos refers to m_scroll itself, so the clamp below takes effect at once, for example when the
    // tree has shrunk.
    int &pos = reinterpret_cast<int &>(*positions[axis]);
    // With an extent of 500 and 200 visible, the largest position is 500 - 200 + 1 = 301, the
    // limit Windows itself uses for this range and page. If all fits, the position returns to 0.
    if (sizes[axis] >= extents[axis]) pos = 0;
    else pos = std::max(0, std::min(pos, extents[axis] - sizes[axis] + 1));
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, extents[axis], UINT(std::max(0, sizes[axis])), pos, 0};
    SetScrollInfo(m_hWnd, axis == 0 ? SB_HORZ : SB_VERT, &si, TRUE);
  }
  m_settingBars = false;
}

void NEB_CMultiCtrl::scrollTo(int bar, int pos) {
  LONG &current = bar == SB_HORZ ? m_scroll.x : m_scroll.y;
  if (pos == current) return;
  const int delta = int(current) - pos;
  // Must be set before the window is updated, since paint uses m_scroll to draw the strip that was
  // uncovered. Going from 30 to 20 gives a delta of 10, which moves the pixels down or right.
  current = pos;
  if (m_locked) {
    m_repaintPending = 1;
  } else if ((GetStyle() & NEB_MCS_FIXEDBACKGROUND) || (m_backBrush && m_anchorWindow)) {
    // A background that does not move with the content would be dragged along by ScrollWindow, so
    // everything is redrawn.
    update(true);
  } else {
    ScrollWindow(m_hWnd, bar == SB_HORZ ? delta : 0, bar == SB_HORZ ? 0 : delta, nullptr, nullptr);
    UpdateWindow();
  }
  SetScrollPos(m_hWnd, bar, pos, TRUE);
  if (m_edit.m_hWnd) {
    placeEditor();
    RedrawWindow(m_edit.m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
  }
}

void NEB_CMultiCtrl::onScroll(int bar, int code, int thumb) {
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(m_hWnd, bar, &si)) return;
  // The page covers the whole range, so there is nowhere to scroll.
  if (int(si.nPage) >= si.nMax - si.nMin) return;
  const int pos = bar == SB_HORZ ? m_scroll.x : m_scroll.y;
  int next = pos;
  // The horizontal codes have the same values as the vertical ones, so one switch serves both
  // bars.
  switch (code) {
  case SB_LINEUP: next = pos - 10; break;
  case SB_LINEDOWN: next = pos + 10; break;
  case SB_PAGEUP: next = pos - int(si.nPage); break;
  case SB_PAGEDOWN: next = pos + int(si.nPage); break;
  case SB_TOP: next = si.nMin; break;
  case SB_BOTTOM: next = si.nMax; break;
  case SB_THUMBPOSITION:
  case SB_THUMBTRACK: next = thumb; break;
  default: break;
  }
  // SB_BOTTOM asks for nMax itself; with a range of 0 to 500 and a page of 200 it ends at 301
  // here.
  next = std::max(si.nMin, std::min(next, si.nMax - int(si.nPage) + 1));
  scrollTo(bar, next);
}

// Brings the text and the button, widened by the spacing, into view with the smallest scroll. It
// fails for an unknown or invisible item; without a window it succeeds and does nothing.
BOOL NEB_CMultiCtrl::ensureVisible(int handle) {
  _MC_ITEM *item = find(handle);
  if (!item || !item->visible || (item->state & NEB_MCIS_HIDDEN)) return FALSE;
  if (!m_hWnd) return TRUE;
  RECT r = clientRect(item, item->textRect);
  if (!IsRectEmpty(&item->buttonRect)) {
    RECT b = clientRect(item, item->buttonRect);
    UnionRect(&r, &r, &b);
  }
  InflateRect(&r, m_spacing.cx, m_spacing.cy);
  RECT c;
  GetClientRect(&c);
  // Returns how far to scroll. In a client of 0 to 100, a part from 90 to 120 gives 20. The low
  // edge is tested first, so a part that sticks out on both sides is aligned by its start.
  auto axis = [](int lo, int hi, int clientLo, int clientHi) {
    if (lo < clientLo) return lo - clientLo;
    if (hi > clientHi) return hi - clientHi;
    return 0;
  };
  const int dx = axis(r.left, r.right, c.left, c.right), dy = axis(r.top, r.bottom, c.top, c.bottom);
  if (dx) scrollTo(SB_HORZ, std::max(0, int(m_scroll.x) + dx));
  if (dy) scrollTo(SB_VERT, std::max(0, int(m_scroll.y) + dy));
  return TRUE;
}

// part must be one of the row-relative rectangles; passing rowRect would add the row's position
// twice.
RECT NEB_CMultiCtrl::clientRect(const _MC_ITEM *item, const RECT &part) const {
  return mcMoved(part, item->rowRect.left - m_scroll.x, item->rowRect.top - m_scroll.y);
}

void NEB_CMultiCtrl::invalidateRow(const _MC_ITEM *item) {
  if (!m_hWnd || IsRectEmpty(&item->rowRect)) return;
  RECT r = mcMoved(item->rowRect, -m_scroll.x, -m_scroll.y);
  ::InvalidateRect(m_hWnd, &r, FALSE);
}

// The full form redraws everything at once; the other just paints what has already been
// invalidated.
void NEB_CMultiCtrl::update(bool full) {
  if (!m_hWnd) return;
  if (m_locked) {
    m_repaintPending = 1;
    return;
  }
  if (full) RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  else UpdateWindow();
}

// One item animates at a time, so a running animation is ended first. m_animItem is a bare
// pointer: the item must stay alive for as long as it is held there.
void NEB_CMultiCtrl::startAnimation(_MC_ITEM *item) {
  if (m_animItem) {
    m_animItem->animating = false;
    invalidateRow(m_animItem);
    KillTimer(NEB_MC_ANIMTIMER);
    UpdateWindow(); // the earlier item shows its final glyph first
  }
  m_animItem = item;
  item->animating = true;
  m_animTimer = SetTimer(NEB_MC_ANIMTIMER, 75, nullptr);
}
