// NEB_CListCtrl: measuring, placing, scrolling and painting. Each item is drawn into one
// cell-sized bitmap and copied with one BitBlt; painted cells are clipped out before the
// background is filled, so nothing flickers.
#include "NEB_CListCtrl.h"
#include "NEB_TextUnits.h"

#include <algorithm>

namespace {

// Rectangles that merely touch at an edge, or are empty, do not count as meeting.
bool lcMeets(const RECT &a, const RECT &b) {
  RECT r;
  return IntersectRect(&r, &a, &b) != FALSE;
}

RECT lcMoved(RECT r, int dx, int dy) {
  OffsetRect(&r, dx, dy);
  return r;
}

SIZE lcExtent(HDC dc, const CString &s) {
  SIZE sz{0, 0};
  GetTextExtentPoint32(dc, s, s.GetLength(), &sz);
  return sz;
}

} // namespace

// The text cut from its end, by whole characters, while more than one remains, until the rest
// followed by "..." fits the text width.
CString NEB_CListCtrl::shortened(HDC dc, const CString &text) const {
  return CString(tfunits::cutWithEllipsis(dc, text.str(), m_textWidth, 1).c_str());
}

void NEB_CListCtrl::layoutItem(HDC dc, _LC_ITEM *item) {
  // Needs rcItem and the measures from recalcLayout, above all m_textWidth, to be set already. The
  // rectangles computed here are in layout coordinates, without the scroll offset.
  const RECT &cell = item->rcItem;
  int textLeft = cell.left;
  item->rcImage = RECT{};
  if (m_imageList) {
    const int top = cell.top + (cell.bottom - cell.top - m_imageHeight) / 2;
    item->rcImage = RECT{cell.left, top, cell.left + m_imageWidth, top + m_imageHeight};
    textLeft += m_imageWidth;
  }
  HGDIOBJ old = SelectObject(dc, fontFor(item->state)->GetSafeHandle());
  item->displayText = shortened(dc, item->text);
  const int width = lcExtent(dc, item->displayText).cx;
  SelectObject(dc, old);
  const int top = cell.top + (cell.bottom - cell.top - m_insetBottom - m_insetTop - m_textHeight) / 2;
  // The box follows the width of the shortened text, not the column, so the selection fill and
  // text hits end with the text. The left inset serves for both sides, which works because
  // recalcLayout gives the four insets one value.
  item->rcText = RECT{textLeft, top, textLeft + width + 2 * m_insetLeft, top + m_insetTop + m_insetBottom + m_textHeight};
  item->ptText = POINT{item->rcText.left + m_insetLeft, item->rcText.top + m_insetTop};
  item->rcStateImage = RECT{};
  if (m_stateWidth || m_stateHeight) {
    // The state image stands one pixel right of the text; recalcLayout adds that pixel to the item
    // width. Its height is cut to that of the text box.
    const int l = item->rcText.right + 1, t = item->rcText.top + 2;
    item->rcStateImage =
        RECT{l, t, l + m_stateWidth, t + std::min(m_stateHeight, int(item->rcText.bottom - item->rcText.top))};
  }
}

void NEB_CListCtrl::recalcLayout() {
  if (!m_hWnd || m_locked) return;
  m_itemWidth = m_itemHeight = m_imageWidth = m_imageHeight = m_stateWidth = m_stateHeight = 0;
  m_textWidth = m_textHeight = m_insetLeft = m_insetTop = m_insetRight = m_insetBottom = 0;
  m_columns = m_rows = m_totalWidth = m_totalHeight = 0;
  if (m_iconCx || m_iconCy) {
    m_imageWidth = m_iconCx;
    m_imageHeight = m_iconCy;
  } else if (m_imageList && m_imageList->GetSafeHandle()) {
    ImageList_GetIconSize(*m_imageList, &m_imageWidth, &m_imageHeight);
  }
  if (m_stateImageList && m_stateImageList->GetSafeHandle())
    ImageList_GetIconSize(*m_stateImageList, &m_stateWidth, &m_stateHeight);

  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ oldFont = SelectObject(dc, m_fonts[0].GetSafeHandle());
  for (CFont &f : m_fonts) {
    SelectObject(dc, f.GetSafeHandle());
    // The tallest font sets one common text height, so an item still fits its cell when its state
    // switches it to another font.
    m_textHeight = std::max(m_textHeight, int(lcExtent(dc, CString(TEXT("QqPpJjYy"))).cy));
  }
  m_insetLeft = m_insetTop = m_insetRight = m_insetBottom = std::max(1, m_textHeight / 6);
  // A text height of 16 gives insets of 2 and a height of 20; an image 32 high raises that to 33.
  m_itemHeight = std::max(m_insetTop + m_insetBottom + m_textHeight, m_imageHeight + 1);
  if (m_fitTextToWidth && !isColumns()) {
    RECT window{}, frame{0, 0, 0, 0};
    GetWindowRect(&window);
    // The frame is computed without the scroll bar styles, so the width does not depend on which
    // bars happen to be visible. Measuring the client area instead would let the text width change
    // with the bars it decides about.
    AdjustWindowRectEx(&frame, GetStyle() & ~(WS_HSCROLL | WS_VSCROLL), FALSE, GetExStyle());
    // the text gives way to the vertical bar only when the rows need one
    const int rowsInSight =
        ((window.bottom - window.top) - (frame.bottom - frame.top) - 2 * m_margin) / std::max(1, m_itemHeight);
    const int bar = int(m_display.size()) > rowsInSight ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    const int inside = (window.right - window.left) - (frame.right - frame.left) - bar;
    // Everything in a row except the text. It has to match the sums in m_itemWidth and
    // m_totalWidth below: then the row fills the available width exactly and calls for no
    // horizontal bar.
    const int around = m_leftIndent + m_bandWidth + 2 * m_margin + m_insetLeft + m_insetRight + m_imageWidth +
                       (m_stateWidth || m_stateHeight ? m_stateWidth + 1 : 0);
    m_textWidth = std::max(1, inside - around);
  } else if (m_fixedTextWidth > 4) {
    m_textWidth = m_fixedTextWidth;
  } else {
    // The full texts are measured with one font, and the longest sets the width, so that no column
    // depends on the current states.
    SelectObject(dc, m_fonts[3].GetSafeHandle());
    for (const _LC_ITEM *item : m_display) m_textWidth = std::max(m_textWidth, int(lcExtent(dc, item->text).cx));
  }
  m_itemWidth = m_textWidth + m_insetLeft + m_insetRight + m_imageWidth;
  if (m_stateWidth || m_stateHeight) m_itemWidth += m_stateWidth + 1;
  // Painting uses this single bitmap for every cell, so it must be rebuilt whenever the cell size
  // may have changed. At least one pixel each way keeps it creatable for an empty list.
  m_itemBitmap.DeleteObject();
  m_itemBitmap.Attach(CreateCompatibleBitmap(dc, std::max(1, m_itemWidth), std::max(1, m_itemHeight)));

  // Showing or hiding a bar sends a size message in the middle of this work; the flag makes
  // OnSizeMsg ignore it instead of starting the layout again.
  m_inLayout = 1;
  const int barCx = GetSystemMetrics(SM_CXVSCROLL), barCy = GetSystemMetrics(SM_CYHSCROLL);
  RECT cr;
  GetClientRect(&cr);
  // Space taken by visible bars is added back, so the decision starts from a window without bars:
  // a client width of 183 beside a bar of 17 gives 200.
  const int fullW = cr.right + (m_hBarShown ? barCx : 0), fullH = cr.bottom + (m_vBarShown ? barCy : 0);
  const int n = int(m_display.size());
  bool needH = false, needV = false;
  auto totals = [&] {
    m_totalWidth = m_leftIndent + m_columns * m_itemWidth + m_bandWidth + 2 * m_margin;
    m_totalHeight = m_rows * m_itemHeight + 2 * m_margin;
  };
  if (isColumns()) {
    int clientH = fullH;
    // The second round accounts for the height lost to a horizontal bar. With 50 items of height
    // 20, no margin and 200 pixels, there are 10 rows and 5 columns; if that is too wide, a bar of
    // 17 leaves 183, so 9 rows and 6 columns.
    for (int round = 0; round < 2; ++round) {
      m_rows = std::max(1, (clientH - 2 * m_margin) / std::max(1, m_itemHeight));
      // Division rounded up, so a partly filled last column counts; no items give no columns.
      m_columns = (n + m_rows - 1) / m_rows;
      totals();
      if (fullW < m_totalWidth) {
        needH = true;
        clientH = fullH - barCy;
      }
    }
    // At least one row is kept, so a vertical bar is needed only if the window is too low even for
    // that.
    needV = clientH < m_totalHeight;
  } else {
    m_columns = 1;
    m_rows = n;
    totals();
    // Each bar takes room from the other direction. With a height of 100, content 90 high and too
    // wide, round one adds the horizontal bar; round two sees 100 - 17 = 83 and adds the vertical
    // one too.
    for (int round = 0; round < 2; ++round) {
      needV = fullH - (needH ? barCy : 0) < m_totalHeight;
      if (fullW - (needV ? barCx : 0) < m_totalWidth) needH = true;
    }
  }
  totals();

  // place the cells, then the inner rectangles
  std::vector<RECT> moved;
  int x = m_leftIndent + m_bandWidth + m_margin, y = m_margin, row = 0;
  for (_LC_ITEM *item : m_display) {
    const RECT cell{x, y, x + m_itemWidth, y + m_itemHeight};
    // Only cells that moved are noted, with their old and new places, because both have to be
    // painted again.
    if (!EqualRect(&cell, &item->rcItem)) {
      moved.push_back(item->rcItem);
      moved.push_back(cell);
      item->rcItem = cell;
    }
    // Done even for a cell that stayed, since its text, font or the text width may have changed.
    layoutItem(dc, item);
    y += m_itemHeight;
    if (++row == m_rows && isColumns()) {
      row = 0;
      y = m_margin;
      x += m_itemWidth;
    }
  }
  SelectObject(dc, oldFont);
  ::ReleaseDC(m_hWnd, dc);

  bool all = false;
  // A bar is touched only when its need changes. One that disappears sets its scroll position back
  // to 0, which shifts the whole content and therefore forces a full repaint.
  auto showBar = [&](int bar, bool need, int &shown, int &pos) {
    if (need && !shown) {
      ShowScrollBar(m_hWnd, bar, TRUE);
      shown = 1;
    } else if (!need && shown) {
      ShowScrollBar(m_hWnd, bar, FALSE);
      shown = 0;
      SetScrollRange(m_hWnd, bar, 0, 0, FALSE);
      pos = 0;
      all = true;
    }
  };
  showBar(SB_HORZ, needH, m_hBarShown, m_hScroll);
  showBar(SB_VERT, needV, m_vBarShown, m_vScroll);
  // The bars may just have changed the client area, and the page sizes below must use the new one.
  GetClientRect(&cr);
  auto setBar = [&](int bar, int shown, int total, int page, int &pos) {
    if (shown) {
      // The range runs from 0 to total inclusive, hence the 1: a total of 500 with a page of 200
      // allows positions up to 301. onScroll clamps to the same limit.
      const int limit = std::max(0, total - page + 1);
      if (pos > limit) {
        pos = limit;
        all = true;
      }
      SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, total, UINT(std::max(0, page)), pos, 0};
      SetScrollInfo(m_hWnd, bar, &si, TRUE);
    }
  };
  setBar(SB_HORZ, m_hBarShown, m_totalWidth, cr.right, m_hScroll);
  setBar(SB_VERT, m_vBarShown, m_totalHeight, cr.bottom, m_vScroll);
  m_inLayout = 0;
  if (all) Invalidate(FALSE);
  else
    for (const RECT &r : moved) invalidateRectLayout(r);
  placeEditor();
}

void NEB_CListCtrl::invalidateRectLayout(const RECT &r) {
  // Takes layout coordinates and subtracts the scroll offsets; callers must not do so beforehand.
  if (!m_hWnd || IsRectEmpty(&r)) return;
  RECT c = lcMoved(r, -m_hScroll, -m_vScroll);
  ::InvalidateRect(m_hWnd, &c, FALSE);
}

void NEB_CListCtrl::invalidateCell(const _LC_ITEM *item) { invalidateRectLayout(item->rcItem); }

void NEB_CListCtrl::updateNow() {
  if (m_hWnd && !m_locked && IsWindowVisible()) UpdateWindow();
}

void NEB_CListCtrl::repaintAll() {
  if (!m_hWnd) return;
  Invalidate(FALSE);
  updateNow();
}

void NEB_CListCtrl::redrawItem(_LC_ITEM *item) {
  if (!m_hWnd || !IsWindowVisible()) return;
  // The value -1 means the whole cell and is tested first, because as a bit mask it would match
  // each part below. Otherwise 1 stands for the image, 2 for the text and 4 for the state image.
  if (item->repaint == -1) {
    invalidateCell(item);
  } else {
    if (item->repaint & 1) invalidateRectLayout(item->rcImage);
    // Reaches to the right edge of the cell, so that the remains of a longer earlier text and a
    // state image that has shifted are covered too.
    if (item->repaint & 2) invalidateRectLayout(RECT{item->rcText.left, item->rcItem.top, item->rcItem.right, item->rcItem.bottom});
    if (item->repaint & 4) invalidateRectLayout(item->rcStateImage);
  }
  item->repaint = 0;
  updateNow();
}

void NEB_CListCtrl::placeEditor() {
  if (!m_edit.m_hWnd) return;
  RECT r = lcMoved(m_editRect, -m_hScroll, -m_vScroll);
  m_edit.MoveWindow(&r);
}

// ---- painting

POINT NEB_CListCtrl::brushOrigin(int cellLeft, int cellTop) const {
  // Gives the brush origin relative to the cell, so that a pattern runs on unbroken across
  // separately drawn cells. With an aligning window the pattern stays fixed to that window;
  // without one it scrolls with the content, and a cell at (40,60) with no band gets the origin
  // (-40,-60).
  if (m_alignWindow && ::IsWindow(m_alignWindow)) {
    POINT p = m_alignPoint;
    MapWindowPoints(m_alignWindow, m_hWnd, &p, 1);
    return POINT{p.x - (cellLeft - m_hScroll), p.y - (cellTop - m_vScroll)};
  }
  return POINT{m_bandWidth - cellLeft, -cellTop};
}

LRESULT NEB_CListCtrl::OnPaintMsg(WPARAM, LPARAM) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  const int saved = SaveDC(dc);
  SetBkMode(dc, TRANSPARENT);
  SelectObject(dc, m_fonts[0].GetSafeHandle());
  CDC mem;
  mem.Attach(CreateCompatibleDC(dc));
  HGDIOBJ oldBitmap = SelectObject(mem, m_itemBitmap.GetSafeHandle());
  SetBkMode(mem, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(mem, m_fonts[0].GetSafeHandle());
  RECT client, area;
  GetClientRect(&client);
  // If the clip region is empty or cannot be read, the whole client area is taken.
  if (GetClipBox(dc, &area) == NULLREGION || IsRectEmpty(&area)) area = client;
  COLORREF colors[NEB_LCC_COUNT];
  getColors(colors);

  for (_LC_ITEM *item : m_display) {
    const RECT cell = lcMoved(item->rcItem, -m_hScroll, -m_vScroll);
    if (!lcMeets(cell, area)) continue;
    drawItem(mem, item, colors);
    BitBlt(dc, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, mem, 0, 0, SRCCOPY);
    // Kept in client coordinates for the focus handlers, which invalidate it; scrollBy shifts it
    // along with the content.
    if (item->state & NEB_LCIS_FOCUSED) m_focusRect = lcMoved(item->rcText, -m_hScroll, -m_vScroll);
    item->repaint = 0;
    // Takes the finished cell out of the clip region, so that the band and background fills below
    // cannot paint over it.
    ExcludeClipRect(dc, cell.left, cell.top, cell.right, cell.bottom);
  }
  if (m_bandWidth > 0 && m_bandBrush.GetSafeHandle()) {
    // Covers the content or the client area, whichever is taller, so the band does not stop short
    // below a few items or while scrolling.
    RECT band{0, 0, m_bandWidth, int(std::max(client.bottom, LONG(m_totalHeight))) + 1};
    band = lcMoved(band, -m_hScroll, -m_vScroll);
    RECT part;
    if (IntersectRect(&part, &band, &area)) {
      SetBrushOrgEx(dc, -m_hScroll, -m_vScroll, nullptr);
      FillRect(dc, &part, m_bandBrush);
      ExcludeClipRect(dc, part.left, part.top, part.right, part.bottom);
    }
  }
  if (m_backBrush.GetSafeHandle()) {
    // Passing the scroll offsets as the cell position cancels them for an aligned brush and
    // applies them for one that scrolls, so this background meets the one inside the cells.
    const POINT o = brushOrigin(m_hScroll, m_vScroll); // the cell at the client origin
    SetBrushOrgEx(dc, o.x, o.y, nullptr);
    FillRect(dc, &area, m_backBrush);
  } else {
    HBRUSH back = CreateSolidBrush(colors[NEB_LCC_BACK]);
    FillRect(dc, &area, back);
    DeleteObject(back);
  }
  if (m_display.empty() && !m_emptyText.IsEmpty()) {
    SetTextColor(dc, colors[NEB_LCC_TEXT]);
    RECT r = client;
    DrawText(dc, m_emptyText, m_emptyText.GetLength(), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  SelectObject(mem, oldFont);
  // The bitmap must be out of the memory context before recalcLayout deletes it, and before the
  // context itself goes.
  SelectObject(mem, oldBitmap);
  mem.DeleteDC();
  RestoreDC(dc, saved);
  EndPaint(m_hWnd, &ps);
  return 0;
}

void NEB_CListCtrl::drawItem(CDC &mem, _LC_ITEM *item, const COLORREF *colors) {
  const int w = item->rcItem.right - item->rcItem.left, h = item->rcItem.bottom - item->rcItem.top;
  // Item rectangles are in layout coordinates while the bitmap starts at 0,0, so these two are
  // subtracted from every position below.
  const int ox = item->rcItem.left, oy = item->rcItem.top; // layout position of the cell
  RECT whole{0, 0, w, h};
  // The bitmap still holds the previously drawn item, so the whole cell is filled first.
  if (m_backBrush.GetSafeHandle()) {
    const POINT o = brushOrigin(ox, oy);
    SetBrushOrgEx(mem, o.x, o.y, nullptr);
    FillRect(mem, &whole, m_backBrush);
  } else {
    HBRUSH back = CreateSolidBrush(colors[NEB_LCC_BACK]);
    FillRect(mem, &whole, back);
    DeleteObject(back);
  }
  const bool selected = item->state & NEB_LCIS_SELECTED, highlighted = item->state & NEB_LCIS_HIGHLIGHTED;
  if (m_imageList && m_imageList->GetSafeHandle() && item->image >= 0) {
    UINT style = ILD_TRANSPARENT | (selected && !highlighted ? ILD_BLEND50 : 0);
    const POINT at{item->rcImage.left - ox, item->rcImage.top - oy};
    drawImage(mem, item->image, at, style | (item->overlay > 0 ? INDEXTOOVERLAYMASK(item->overlay) : 0));
    // Lies on top of the main image at the same place, and without its overlay.
    if (item->extraImage >= 0) drawImage(mem, item->extraImage, at, style);
  }
  SelectObject(mem, fontFor(item->state)->GetSafeHandle());
  RECT text = lcMoved(item->rcText, -ox, -oy);
  const bool marked = selected || highlighted;
  if (marked) {
    // Without the keyboard focus a selection gets the weaker fill, unless the list style asks for
    // it to show regardless. A highlight takes precedence over both.
    const bool showSel = m_hasFocus || (style() & NEB_LCS_SHOWSELALWAYS);
    const COLORREF fill = highlighted ? colors[NEB_LCC_HIGHLIGHTBACK]
                                      : colors[showSel ? NEB_LCC_SELBACK : NEB_LCC_SELBACKNOFOCUS];
    HBRUSH b = CreateSolidBrush(fill);
    FillRect(mem, &text, b);
    DeleteObject(b);
    SetTextColor(mem, colors[NEB_LCC_SELTEXT]);
  } else if (item->state & NEB_LCIS_DISABLED) {
    SetTextColor(mem, GetSysColor(COLOR_GRAYTEXT));
  } else {
    SetTextColor(mem, item->color == NEB_LC_DEFAULTCOLOR ? colors[NEB_LCC_TEXT] : item->color);
  }
  ExtTextOut(mem, item->ptText.x - ox, item->ptText.y - oy, 0, nullptr, item->displayText,
             UINT(item->displayText.GetLength()), nullptr);
  if ((item->state & NEB_LCIS_FOCUSED) && m_hasFocus) {
    SetTextColor(mem, colors[marked ? NEB_LCC_BACK : NEB_LCC_TEXT]);
    SetBkColor(mem, colors[marked ? NEB_LCC_TEXT : NEB_LCC_BACK]);
    // DrawFocusRect combines with the pixels below by XOR, so drawing it twice would remove it;
    // here it falls on a freshly filled cell.
    DrawFocusRect(mem, &text);
  }
  if (m_stateImageList && m_stateImageList->GetSafeHandle() && item->stateImage >= 0)
    ImageList_Draw(*m_stateImageList, item->stateImage, mem, item->rcStateImage.left - ox, item->rcStateImage.top - oy,
                   ILD_TRANSPARENT);
}

void NEB_CListCtrl::drawImage(CDC &mem, int image, POINT at, UINT style) {
  if (m_iconCx || m_iconCy) drawStretched(mem, image, at, style);
  else ImageList_Draw(*m_imageList, image, mem, at.x, at.y, style);
}

// An image stretched to the icon size override: mask and colour image are taken through
// pattern brushes, stretched, the colour image dithered for a selected item, and put on the
// target through the mask (copy where the mask is 0, OR where it is 1).
void NEB_CListCtrl::drawStretched(HDC target, int image, POINT at, UINT style) {
  IMAGEINFO info{};
  if (!ImageList_GetImageInfo(*m_imageList, image, &info)) return;
  const int sw = info.rcImage.right - info.rcImage.left, sh = info.rcImage.bottom - info.rcImage.top;
  // A zero in one direction of the override means the image's own size in that direction.
  const int cx = m_iconCx ? m_iconCx : sw, cy = m_iconCy ? m_iconCy : sh;
  if (sw <= 0 || sh <= 0 || cx <= 0 || cy <= 0) return;
  HDC work = CreateCompatibleDC(target), big = CreateCompatibleDC(target);
  auto take = [&](HBITMAP from, bool mono, HBITMAP &stretched) {
    HBITMAP piece = mono ? CreateBitmap(sw, sh, 1, 1, nullptr) : CreateCompatibleBitmap(target, sw, sh);
    stretched = mono ? CreateBitmap(cx, cy, 1, 1, nullptr) : CreateCompatibleBitmap(target, cx, cy);
    HGDIOBJ o1 = SelectObject(work, piece);
    if (from) {
      // Reading through a brush avoids selecting the image list's own bitmap, which GDI allows in
      // only one device context at a time.
      HBRUSH brush = CreatePatternBrush(from);
      SetTextColor(work, RGB(0, 0, 0));
      SetBkColor(work, RGB(255, 255, 255));
      // The negative origin brings the wanted image to 0,0: for an image whose rcImage.top is 48,
      // row 48 of the bitmap lands in row 0 of the piece.
      SetBrushOrgEx(work, -info.rcImage.left, -info.rcImage.top, nullptr);
      HGDIOBJ ob = SelectObject(work, brush);
      PatBlt(work, 0, 0, sw, sh, PATCOPY);
      SelectObject(work, ob);
      DeleteObject(brush);
    } else {
      PatBlt(work, 0, 0, sw, sh, mono ? WHITENESS : BLACKNESS);
    }
    HGDIOBJ o2 = SelectObject(big, stretched);
    StretchBlt(big, 0, 0, cx, cy, work, 0, 0, sw, sh, SRCCOPY);
    // Deselected so that the result can be used again, as the source or as the mask. The caller
    // owns it and deletes it at the end.
    SelectObject(big, o2);
    SelectObject(work, o1);
    DeleteObject(piece);
  };
  HBITMAP colour = nullptr, mask = nullptr;
  take(info.hbmImage, false, colour);
  take(info.hbmMask, true, mask);
  HGDIOBJ old = SelectObject(big, colour);
  if (style & ILD_BLEND50) {
    const COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
    // A checkerboard: row 0 starts at x = 1, row 1 at x = 0. It is applied after stretching, so
    // the dots stay one pixel in size.
    for (int y = 0; y < cy; ++y)
      for (int x = (y + 1) % 2; x < cx; x += 2) SetPixel(big, x, y, hl);
  }
  MaskBlt(target, at.x, at.y, cx, cy, big, 0, 0, mask, 0, 0, 0xCCEE0086);
  SelectObject(big, old);
  DeleteObject(colour);
  DeleteObject(mask);
  DeleteDC(work);
  DeleteDC(big);
}

// ---- scrolling

void NEB_CListCtrl::scrollBy(int dx, int dy) {
  if (!m_hWnd || (!dx && !dy)) return;
  // A backdrop aligned to another window must stay put while the items move; shifting the pixels
  // would drag it along, so that case repaints everything.
  if (m_backBrush.GetSafeHandle() && m_alignWindow) Invalidate(FALSE);
  else ScrollWindow(m_hWnd, dx, dy, nullptr, nullptr);
  OffsetRect(&m_focusRect, dx, dy);
  // dx and dy say how far the content moves on screen, so the offsets change the other way:
  // scrolling from 100 to 140 passes dy = -40.
  m_hScroll -= dx;
  m_vScroll -= dy;
  if (m_hBarShown) SetScrollPos(m_hWnd, SB_HORZ, m_hScroll, TRUE);
  if (m_vBarShown) SetScrollPos(m_hWnd, SB_VERT, m_vScroll, TRUE);
  updateNow();
  if (m_edit.m_hWnd) {
    // Placed from its layout rectangle, so the position is right whether or not ScrollWindow has
    // already moved the child window.
    placeEditor();
    RedrawWindow(m_edit.m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
  }
}

void NEB_CListCtrl::onScroll(int bar, int code, int thumb) {
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(m_hWnd, bar, &si)) return;
  // Nothing to scroll while the page covers the range.
  if (int(si.nPage) >= si.nMax - si.nMin) return;
  const int pos = bar == SB_HORZ ? m_hScroll : m_vScroll;
  int next = pos;
  switch (code) {
  case SB_LINEUP: next = pos - m_itemHeight; break;
  case SB_LINEDOWN: next = pos + m_itemHeight; break;
  case SB_PAGEUP: next = pos - int(si.nPage); break;
  case SB_PAGEDOWN: next = pos + int(si.nPage); break;
  case SB_TOP: next = si.nMin; break;
  case SB_BOTTOM: next = si.nMax - int(si.nPage) + 1; break;
  case SB_THUMBPOSITION:
  case SB_THUMBTRACK: next = thumb; break;
  default: break;
  }
  // Keeps the target inside the range: with a maximum of 500 and a page of 200, paging on from 250
  // stops at 301 instead of 450.
  next = std::max(si.nMin, std::min(next, si.nMax - int(si.nPage) + 1));
  if (next == pos) return;
  if (bar == SB_HORZ) scrollBy(pos - next, 0);
  else scrollBy(0, pos - next);
}

LRESULT NEB_CListCtrl::OnHScrollMsg(WPARAM wParam, LPARAM) {
  onScroll(SB_HORZ, LOWORD(wParam), short(HIWORD(wParam)));
  return Default();
}

LRESULT NEB_CListCtrl::OnVScrollMsg(WPARAM wParam, LPARAM) {
  onScroll(SB_VERT, LOWORD(wParam), short(HIWORD(wParam)));
  return Default();
}

void NEB_CListCtrl::ensureVisible(int index) {
  _LC_ITEM *item = itemAt(index);
  if (!item || !m_hWnd || (item->state & NEB_LCIS_HIDDEN)) return;
  // Text and image have to be in view with a margin around them, not the whole cell.
  RECT r = lcMoved(item->rcText, -m_hScroll, -m_vScroll);
  InflateRect(&r, m_margin, m_margin);
  if (m_imageList) {
    RECT img = lcMoved(item->rcImage, -m_hScroll, -m_vScroll);
    InflateRect(&img, m_margin, m_margin);
    UnionRect(&r, &r, &img);
  }
  RECT client;
  GetClientRect(&client);
  if (r.left >= client.left && r.top >= client.top && r.right <= client.right && r.bottom <= client.bottom) return;
  // Works out the smallest move for one axis. In a client area from 0 to 200, a span of 180 to 220
  // gives -20. A span of 10 to 230 gives 0, because moving it by 30 would push its start out of
  // view.
  auto delta = [](int lo, int hi, int clientLo, int clientHi) {
    if (lo < clientLo) return clientLo - lo;
    if (hi > clientHi) {
      const int over = hi - clientHi;
      return lo - over >= clientLo ? -over : 0;
    }
    return 0;
  };
  scrollBy(delta(r.left, r.right, client.left, client.right), delta(r.top, r.bottom, client.top, client.bottom));
}

LRESULT NEB_CListCtrl::OnSizeMsg(WPARAM, LPARAM) {
  if (m_inLayout) return 0;
  recalcLayout();
  // Shrinking the window may hide the item being edited, so it is scrolled back into view.
  if (m_edit.m_hWnd) ensureVisible(m_editItem);
  repaintAll();
  return 0;
}

LRESULT NEB_CListCtrl::OnMoveMsg(WPARAM, LPARAM) {
  // The aligned pattern depends on where this window lies relative to the other one, so a move
  // alone makes the painted background stale.
  if (m_backBrush.GetSafeHandle() && m_alignWindow) repaintAll();
  return Default();
}

LRESULT NEB_CListCtrl::OnEnableMsg(WPARAM, LPARAM) {
  repaintAll();
  return Default();
}

int NEB_CListCtrl::hitTest(POINT p, UINT flags) const {
  if (!m_hWnd) return -1;
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  // Captured mouse moves can lie outside the window; without this test they could hit items that
  // are scrolled out of sight.
  if (!PtInRect(&client, p)) return -1;
  const POINT lp{p.x + m_hScroll, p.y + m_vScroll};
  for (const _LC_ITEM *item : m_display) {
    if (!lcMeets(lcMoved(item->rcItem, -m_hScroll, -m_vScroll), client)) continue;
    // The first match in display order wins. Without an image list rcImage is empty, and PtInRect
    // finds no point in it.
    if (((flags & NEB_LCHT_CELL) && PtInRect(&item->rcItem, lp)) ||
        ((flags & NEB_LCHT_TEXT) && PtInRect(&item->rcText, lp)) ||
        ((flags & NEB_LCHT_IMAGE) && PtInRect(&item->rcImage, lp)))
      return item->index;
  }
  return -1;
}
