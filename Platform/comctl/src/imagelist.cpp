// Image lists: equal-sized images with optional masks, drawn transparently, blended with
// the highlight colour, as a mask, or with an overlay image on top.
#include "commctrl.h"
#include "listview_internal.h"
#include "cc_common.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The images form one strip, stored row by row across all of them, so the place of a pixel depends
// on count and cx. Both vectors hold count * cx * cy entries; resize changes them together with
// count. Adding and replacing go through put, drawing reads the vectors directly, and GetImageInfo
// turns them into cached bitmaps. The list owns those two bitmaps, and code that changes pixels
// must drop them, or callers would get an old picture.
struct _IMAGELIST {
  int cx = 16, cy = 16;
  UINT flags = 0;
  COLORREF bk = CLR_NONE;
  std::vector<uint32_t> color;  // images side by side: count * cx by cy, 0x00RRGGBB
  std::vector<uint8_t> opaque;  // the same layout: 1 where the image shows
  int count = 0;
  // SetOverlayImage takes 1 to 15, so slot 0 stays unused. Storing the index plus one lets the
  // zeroed array mean that no overlay is set.
  int overlays[16] = {};        // overlay index -> image index + 1
  HBITMAP imageBitmap = nullptr, maskBitmap = nullptr; // handed out by GetImageInfo
};

namespace {

bool valid(HIMAGELIST h) { return h != nullptr; }
// Three images 16 wide make rows of 48, so x = 5, y = 1 of image 2 is at 1 * 48 + 2 * 16 + 5 = 85.
// The result holds for the current count alone.
size_t at(const _IMAGELIST *l, int i, int x, int y) { return size_t(y) * size_t(l->count * l->cx) + size_t(i * l->cx + x); }

// The next GetImageInfo builds the bitmaps anew. Handles a caller still keeps from an earlier
// GetImageInfo are dead after this.
void dropBitmaps(_IMAGELIST *l) {
  if (l->imageBitmap) DeleteObject(l->imageBitmap);
  if (l->maskBitmap) DeleteObject(l->maskBitmap);
  l->imageBitmap = l->maskBitmap = nullptr;
}

// Grows or shrinks the strip to n images, keeping the images that stay.
void resize(_IMAGELIST *l, int n) {
  std::vector<uint32_t> c(size_t(n) * size_t(l->cx) * size_t(l->cy), 0);
  // New images start black and fully transparent.
  std::vector<uint8_t> o(c.size(), 0);
  int keep = std::min(n, l->count);
  for (int y = 0; y < l->cy; ++y)
    for (int x = 0; x < keep * l->cx; ++x) {
      // The row length changes with the count, so pixels cannot move as one block: from 2 to 3
      // images of 16, row y begins at 32 * y in the old strip and at 48 * y in the new one.
      c[size_t(y) * size_t(n * l->cx) + size_t(x)] = l->color[size_t(y) * size_t(l->count * l->cx) + size_t(x)];
      o[size_t(y) * size_t(n * l->cx) + size_t(x)] = l->opaque[size_t(y) * size_t(l->count * l->cx) + size_t(x)];
    }
  l->color.swap(c);
  l->opaque.swap(o);
  // Set after the copy, which needs the old count to find the old rows.
  l->count = n;
  dropBitmaps(l);
}

// The pixels of a bitmap, top row first, 0x00RRGGBB; empty when it cannot be read.
std::vector<uint32_t> pixelsOf(HBITMAP bmp, int &w, int &h) {
  BITMAP bm{};
  if (!bmp || !GetObjectW(bmp, sizeof bm, &bm)) return {};
  w = bm.bmWidth;
  h = bm.bmHeight;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  // A negative height asks for the top row first, which is the order of the strip.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> px(size_t(w) * size_t(h), 0);
  HDC dc = GetDC(nullptr);
  // The screen DC only serves the conversion: whatever the bitmap's own depth, the pixels arrive
  // with 32 bits each.
  int got = GetDIBits(dc, bmp, 0, UINT(h), px.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (got <= 0) return {};
  // The high byte may hold alpha. Without it, the tests against white and against a key colour
  // compare colour alone.
  for (auto &p : px) p &= 0xFFFFFF;
  return px;
}

// A COLORREF has red in its low byte where these pixels have blue: RGB(255, 128, 0) is 0x000080FF
// and becomes 0xFF8000. colorOf goes the other way.
uint32_t rgbOf(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
COLORREF colorOf(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

// Copies images from a strip into the list from index first; opaqueAt decides the mask.
template <class Opaque>
int put(_IMAGELIST *l, int first, const std::vector<uint32_t> &px, int w, int h, Opaque opaqueAt) {
  // A bitmap 50 wide gives three images of 16, and its last 2 columns are left out; one only 10
  // wide still gives one image.
  int n = std::max(1, w / l->cx);
  if (first < 0) {
    // The old count is the index of the first new image, so it is taken before resize raises it.
    first = l->count;
    resize(l, l->count + n);
  } else if (first + n > l->count) {
    // Replacing does not grow the list: a strip that runs past the end is cut to the images that
    // exist.
    n = l->count - first;
  }
  for (int i = 0; i < n; ++i)
    for (int y = 0; y < l->cy; ++y)
      for (int x = 0; x < l->cx; ++x) {
        int sx = i * l->cx + x;
        // Parts of an image that the bitmap does not reach become black, and transparent if the
        // list has a mask.
        bool inside = sx < w && y < h;
        uint32_t c = inside ? px[size_t(y) * size_t(w) + size_t(sx)] : 0;
        bool o = inside && opaqueAt(sx, y, c);
        l->color[at(l, first + i, x, y)] = c;
        // Without ILC_MASK every pixel written here shows, whatever opaqueAt says.
        l->opaque[at(l, first + i, x, y)] = (l->flags & ILC_MASK) ? o : 1;
      }
  dropBitmaps(l);
  return first;
}

// Shared by Add, with first = -1, and Replace. Answers the index of the first image written, or -1
// when the image bitmap cannot be read.
int addBitmaps(_IMAGELIST *l, int first, HBITMAP image, HBITMAP mask) {
  int w = 0, h = 0, mw = 0, mh = 0;
  std::vector<uint32_t> px = pixelsOf(image, w, h);
  if (px.empty()) return -1;
  // A missing or unreadable mask leaves mk empty, and the whole image then counts as opaque.
  std::vector<uint32_t> mk = mask ? pixelsOf(mask, mw, mh) : std::vector<uint32_t>();
  return put(l, first, px, w, h, [&](int x, int y, uint32_t) {
    // a mask bit of 1 (white) is transparent
    return mk.empty() || x >= mw || y >= mh || mk[size_t(y) * size_t(mw) + size_t(x)] != 0xFFFFFF;
  });
}

// Each run of shown pixels of a row goes to the DC in one call instead of one call a pixel.
void drawRuns(_IMAGELIST *l, int i, HDC hdc, int x, int y, int cx, int cy, bool blend50, COLORREF blend) {
  const int width = std::min(cx, l->cx);
  std::vector<uint32_t> run(size_t(std::max(width, 1)));
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biHeight = -1;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  for (int py = 0; py < cy && py < l->cy; ++py)
    for (int px = 0; px < width;) {
      if (!l->opaque[at(l, i, px, py)]) {
        ++px;
        continue;
      }
      // With shown flags 0 1 1 1 0, start is 1 and px stops at 4: three pixels go to x + 1 in one
      // call.
      const int start = px;
      for (; px < width && l->opaque[at(l, i, px, py)]; ++px) {
        // a blended image shows the blend colour on every other pixel, by screen position
        bool tint = blend50 && ((x + px + y + py) & 1) == 0;
        run[size_t(px - start)] = tint ? rgbOf(blend) : l->color[at(l, i, px, py)];
      }
      bi.bmiHeader.biWidth = px - start;
      SetDIBitsToDevice(hdc, x + start, y + py, DWORD(px - start), 1, 0, 0, 0, 1, run.data(), &bi, DIB_RGB_COLORS);
    }
}

void drawPixels(_IMAGELIST *l, int i, HDC hdc, int x, int y, int cx, int cy, UINT style, COLORREF blend) {
  bool maskOnly = style & ILD_MASK;
  // Both blend styles give the same half-and-half pattern.
  bool blend50 = style & (ILD_BLEND50 | ILD_BLEND25);
  // A monochrome target takes each colour through its own black-or-white rule, pixel by pixel.
  if (!maskOnly && GetDeviceCaps(hdc, BITSPIXEL) != 1) {
    drawRuns(l, i, hdc, x, y, cx, cy, blend50, blend);
    return;
  }
  for (int py = 0; py < cy && py < l->cy; ++py)
    for (int px = 0; px < cx && px < l->cx; ++px) {
      bool o = l->opaque[at(l, i, px, py)];
      if (maskOnly) {
        // Black for shown pixels and white for transparent ones, the same sense as in the mask
        // bitmaps.
        SetPixelV(hdc, x + px, y + py, o ? RGB(0, 0, 0) : RGB(255, 255, 255));
        continue;
      }
      if (!o) continue;
      // a blended image shows the blend colour on every other pixel, by screen position
      bool tint = blend50 && ((x + px + y + py) & 1) == 0;
      SetPixelV(hdc, x + px, y + py, tint ? blend : colorOf(l->color[at(l, i, px, py)]));
    }
}

} // namespace

// The list starts empty whatever initial says. Sides outside 1 to 4096 are refused, so the later
// divisions by cx and cy never meet a zero.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int) {
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
  auto *l = new _IMAGELIST;
  l->cx = cx;
  l->cy = cy;
  l->flags = flags;
  (void)initial;
  return l;
}

BOOL ImageList_Destroy(HIMAGELIST himl) {
  if (!valid(himl)) return FALSE;
  dropBitmaps(himl);
  delete himl;
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST himl) { return valid(himl) ? himl->count : 0; }

// Added images are transparent until they are replaced; a smaller count drops images from the end.
// The limit also keeps the conversion to int in range.
BOOL ImageList_SetImageCount(HIMAGELIST himl, UINT count) {
  if (!valid(himl) || count > 100000) return FALSE;
  resize(himl, int(count));
  return TRUE;
}

int ImageList_Add(HIMAGELIST himl, HBITMAP image, HBITMAP mask) {
  return valid(himl) ? addBitmaps(himl, -1, image, mask) : -1;
}

// Pixels exactly equal to maskColor turn transparent. On a list without ILC_MASK the key has no
// effect, since put then shows every pixel.
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP image, COLORREF maskColor) {
  if (!valid(himl)) return -1;
  int w = 0, h = 0;
  std::vector<uint32_t> px = pixelsOf(image, w, h);
  if (px.empty()) return -1;
  uint32_t key = rgbOf(maskColor);
  return put(himl, -1, px, w, h, [&](int, int, uint32_t c) { return c != key; });
}

BOOL ImageList_Replace(HIMAGELIST himl, int i, HBITMAP image, HBITMAP mask) {
  // A negative index must stop here, because put would take it as a request to append.
  if (!valid(himl) || i < 0 || i >= himl->count) return FALSE;
  // A bitmap wider than one image also replaces the images after i, up to the end of the list.
  return addBitmaps(himl, i, image, mask) >= 0;
}

int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON icon) {
  if (!valid(himl) || !icon || i >= himl->count || i < -1) return -1;
  ICONINFO ii{};
  if (!GetIconInfo(icon, &ii)) return -1;
  int w = 0, h = 0, mw = 0, mh = 0;
  std::vector<uint32_t> px = pixelsOf(ii.hbmColor, w, h);
  std::vector<uint32_t> mk = pixelsOf(ii.hbmMask, mw, mh);
  // GetIconInfo makes both bitmaps for the caller, so they are released here, ahead of the early
  // return below.
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  if (px.empty()) return -1;
  // icons keep their own mask whatever the list's flags
  UINT flags = himl->flags;
  // put obeys the mask only with this flag set; the list's own flags return once it is done.
  himl->flags |= ILC_MASK;
  // For an icon 32 wide in a list of 16, column 5 is read from 5 * 32 / 16 = 10.
  std::vector<uint32_t> one(size_t(himl->cx) * size_t(himl->cy), 0);
  for (int y = 0; y < himl->cy; ++y) // scaled to the list's size by nearest pixel
    for (int x = 0; x < himl->cx; ++x) one[size_t(y) * size_t(himl->cx) + size_t(x)] = px[size_t(y * h / himl->cy) * size_t(w) + size_t(x * w / himl->cx)];
  int r = put(himl, i, one, himl->cx, himl->cy, [&](int x, int y, uint32_t) {
    // The same scaling as for the colours, so that mask and picture stay aligned.
    int sx = x * w / himl->cx, sy = y * h / himl->cy;
    return mk.empty() || sy >= mh || sx >= mw || mk[size_t(sy) * size_t(mw) + size_t(sx)] != 0xFFFFFF;
  });
  himl->flags = flags;
  return r;
}

BOOL ImageList_Remove(HIMAGELIST himl, int i) {
  if (!valid(himl) || i < -1 || i >= himl->count) return FALSE;
  if (i == -1) {
    resize(himl, 0);
    return TRUE;
  }
  // Each later image moves one place down, and resize then drops the last one, now a duplicate.
  // The shift must come first, as resize cuts from the end.
  for (int k = i; k + 1 < himl->count; ++k)
    for (int y = 0; y < himl->cy; ++y)
      for (int x = 0; x < himl->cx; ++x) {
        himl->color[at(himl, k, x, y)] = himl->color[at(himl, k + 1, x, y)];
        himl->opaque[at(himl, k, x, y)] = himl->opaque[at(himl, k + 1, x, y)];
      }
  resize(himl, himl->count - 1);
  return TRUE;
}

// Paints in layers: background, image, overlay. A dx or dy of 0 means the full size; larger values
// widen the background but do not stretch the image.
BOOL ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdc, int x, int y, int dx, int dy, COLORREF bk, COLORREF fg,
                      UINT style) {
  if (!valid(himl) || i < 0 || i >= himl->count || !hdc) return FALSE;
  int cx = dx > 0 ? dx : himl->cx, cy = dy > 0 ? dy : himl->cy;
  if (bk == CLR_DEFAULT) bk = himl->bk;
  // without ILD_TRANSPARENT a background colour fills what the mask leaves out
  if (!(style & (ILD_TRANSPARENT | ILD_MASK)) && bk != CLR_NONE) {
    RECT r{x, y, x + cx, y + cy};
    HBRUSH b = CreateSolidBrush(bk);
    FillRect(hdc, &r, b);
    DeleteObject(b);
  }
  COLORREF blend = (fg == CLR_DEFAULT || fg == CLR_NONE) ? GetSysColor(COLOR_HIGHLIGHT) : fg;
  drawPixels(himl, i, hdc, x, y, cx, cy, style, blend);
  // The overlay number sits in bits 8 to 11: a style with 0x300 asks for overlay 3.
  int overlay = int((style & ILD_OVERLAYMASK) >> 8);
  // The overlay is drawn without the blend, so it stays clear over a tinted image.
  if (overlay > 0 && overlay < 16 && himl->overlays[overlay] > 0 && !(style & ILD_MASK))
    drawPixels(himl, himl->overlays[overlay] - 1, hdc, x, y, cx, cy, style & ~UINT(ILD_BLEND50 | ILD_BLEND25), blend);
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdc, int x, int y, UINT style) {
  return ImageList_DrawEx(himl, i, hdc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

// Image 4 is stored as 5 and -1 as 0, which removes the overlay.
BOOL ImageList_SetOverlayImage(HIMAGELIST himl, int image, int overlay) {
  if (!valid(himl) || overlay < 1 || overlay > 15 || image < -1 || image >= himl->count) return FALSE;
  himl->overlays[overlay] = image + 1;
  return TRUE;
}

// The colour is used where DrawEx is given CLR_DEFAULT, as ImageList_Draw does. Answers the colour
// it replaces.
COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF bk) {
  if (!valid(himl)) return CLR_NONE;
  COLORREF old = himl->bk;
  himl->bk = bk;
  return old;
}
COLORREF ImageList_GetBkColor(HIMAGELIST himl) { return valid(himl) ? himl->bk : CLR_NONE; }

BOOL ImageList_GetIconSize(HIMAGELIST himl, int *cx, int *cy) {
  if (!valid(himl) || !cx || !cy) return FALSE;
  *cx = himl->cx;
  *cy = himl->cy;
  return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST himl, int cx, int cy) {
  if (!valid(himl) || cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return FALSE;
  // a new size empties the list
  resize(himl, 0);
  // The size changes once the strip is empty, so no pixel stored under the old width is read with
  // the new one.
  himl->cx = cx;
  himl->cy = cy;
  return TRUE;
}

namespace {
// The mask as a monochrome bitmap: 1 (white) where the image is transparent.
HBITMAP monoMask(_IMAGELIST *l) {
  int w = std::max(1, l->count * l->cx), h = l->cy;
  // A width of 17 needs (17 + 15) / 16 = 2 words, so 4 bytes a row.
  int stride = ((w + 15) / 16) * 2; // rows of whole words
  // Every bit starts as transparent, padding included, and the loop clears the bit of each shown
  // pixel. The leftmost pixel is the high bit: x = 10 clears 0x20 in byte 1.
  std::vector<uint8_t> bits(size_t(stride) * size_t(h), 0xFF);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < l->count * l->cx; ++x)
      if (l->opaque[size_t(y) * size_t(l->count * l->cx) + size_t(x)])
        bits[size_t(y) * size_t(stride) + size_t(x / 8)] &= uint8_t(~(0x80 >> (x % 8)));
  return CreateBitmap(w, h, 1, 1, bits.data());
}

HBITMAP stripBitmap(_IMAGELIST *l, bool mask) {
  if (mask) return monoMask(l);
  int w = std::max(1, l->count * l->cx), h = l->cy;
  std::vector<uint32_t> px(size_t(w) * size_t(h), 0);
  // opaque pixels carry full alpha, so that readers that honour alpha see them
  for (size_t k = 0; k < l->color.size(); ++k) px[k] = l->color[k] | (l->opaque[k] ? 0xFF000000u : 0);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  // The caller owns the result: GetImageInfo keeps it in the list, GetIcon deletes it after use.
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bmp && bits) std::memcpy(bits, px.data(), px.size() * 4);
  return bmp;
}
} // namespace

BOOL ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO *info) {
  if (!valid(himl) || !info || i < 0 || i >= himl->count) return FALSE;
  // Built on the first request and kept until pixels change. The bitmaps hold the whole strip and
  // stay the list's property, so the caller must not delete them.
  if (!himl->imageBitmap) himl->imageBitmap = stripBitmap(himl, false);
  if ((himl->flags & ILC_MASK) && !himl->maskBitmap) himl->maskBitmap = stripBitmap(himl, true);
  info->hbmImage = himl->imageBitmap;
  info->hbmMask = (himl->flags & ILC_MASK) ? himl->maskBitmap : nullptr;
  info->Unused1 = info->Unused2 = 0;
  // Places the image within the strip: image 2 of width 16 has left 32 and right 48.
  info->rcImage = RECT{i * himl->cx, 0, (i + 1) * himl->cx, himl->cy};
  return TRUE;
}

HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT) {
  if (!valid(himl) || i < 0 || i >= himl->count) return nullptr;
  // A list of one image on the stack lets stripBitmap make both bitmaps of the icon.
  _IMAGELIST one;
  one.cx = himl->cx;
  one.cy = himl->cy;
  one.flags = himl->flags | ILC_MASK;
  // Set before the copy, since at works out the row length from count.
  one.count = 1;
  one.color.resize(size_t(one.cx) * size_t(one.cy));
  one.opaque.resize(one.color.size());
  for (int y = 0; y < one.cy; ++y)
    for (int x = 0; x < one.cx; ++x) {
      // Transparent pixels go black, because an icon's colour bits can be combined with the screen
      // where the mask lets it through, and black leaves the screen unchanged.
      one.color[at(&one, 0, x, y)] = himl->opaque[at(himl, i, x, y)] ? himl->color[at(himl, i, x, y)] : 0;
      one.opaque[at(&one, 0, x, y)] = himl->opaque[at(himl, i, x, y)];
    }
  ICONINFO ii{TRUE, 0, 0, stripBitmap(&one, true), stripBitmap(&one, false)};
  HICON icon = CreateIconIndirect(&ii);
  // CreateIconIndirect copies the bitmaps, so these can go at once.
  DeleteObject(ii.hbmMask);
  DeleteObject(ii.hbmColor);
  return icon;
}

// Drag images: a topmost popup that shows the dragged image under the pointer.
namespace {
// There is one drag at a time. BeginDrag fills in list, image, hotspot and popup, DragEnter adds
// lock and shows the popup, and EndDrag resets it all. The list is held by pointer, not copied, so
// it must live until EndDrag.
struct Drag {
  HIMAGELIST list = nullptr;
  int image = 0;
  POINT hotspot{0, 0};
  HWND lock = nullptr;
  HWND popup = nullptr;
  // Kept so that DragMove can move a hidden popup without showing it.
  bool shown = false;
};
Drag g_drag;

LRESULT dragProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (g_drag.list) ImageList_DrawEx(g_drag.list, g_drag.image, dc, 0, 0, 0, 0, CLR_NONE, CLR_DEFAULT, ILD_TRANSPARENT);
    EndPaint(h, &ps);
    return 0;
  }
  // The popup lies under the pointer; this answer passes the mouse on to a window of the same
  // thread below it.
  if (m == WM_NCHITTEST) return HTTRANSPARENT;
  return DefWindowProcW(h, m, wp, lp);
}

void placeDrag(int x, int y) {
  if (!g_drag.popup) return;
  POINT p{x, y};
  // With a lock window the point is in its client area; otherwise it is already in screen
  // coordinates.
  if (g_drag.lock) ClientToScreen(g_drag.lock, &p);
  // The hotspot lies at the pointer: with the pointer at 500, 300 and a hotspot of 8, 8 the popup
  // goes to 492, 292.
  SetWindowPos(g_drag.popup, HWND_TOPMOST, p.x - g_drag.hotspot.x, p.y - g_drag.hotspot.y, 0, 0,
               SWP_NOSIZE | SWP_NOACTIVATE | (g_drag.shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}
} // namespace

BOOL ImageList_BeginDrag(HIMAGELIST himl, int track, int dxHotspot, int dyHotspot) {
  if (!valid(himl) || track < 0 || track >= himl->count) return FALSE;
  // Ends a drag still in progress, whose popup would otherwise be lost without being destroyed.
  ImageList_EndDrag();
  static bool reg = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = dragProc;
    wc.lpszClassName = u"MarvaneDragImage";
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    return RegisterClassW(&wc) != 0;
  }();
  (void)reg;
  g_drag.list = himl;
  g_drag.image = track;
  g_drag.hotspot = POINT{dxHotspot, dyHotspot};
  // Created hidden; DragEnter places and shows it. If this fails, popup stays null and the enter,
  // move, show and leave calls answer FALSE.
  g_drag.popup = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, u"MarvaneDragImage", u"", WS_POPUP, 0, 0, himl->cx,
                                 himl->cy, nullptr, nullptr, nullptr, nullptr);
  return g_drag.popup != nullptr;
}

BOOL ImageList_DragEnter(HWND lock, int x, int y) {
  if (!g_drag.popup) return FALSE;
  g_drag.lock = lock;
  g_drag.shown = true;
  placeDrag(x, y);
  return TRUE;
}

BOOL ImageList_DragMove(int x, int y) {
  if (!g_drag.popup) return FALSE;
  placeDrag(x, y);
  return TRUE;
}

BOOL ImageList_DragShowNolock(BOOL show) {
  if (!g_drag.popup) return FALSE;
  g_drag.shown = show;
  ShowWindow(g_drag.popup, show ? SW_SHOWNOACTIVATE : SW_HIDE);
  return TRUE;
}

BOOL ImageList_DragLeave(HWND) {
  if (!g_drag.popup) return FALSE;
  g_drag.shown = false;
  ShowWindow(g_drag.popup, SW_HIDE);
  return TRUE;
}

// May be called with no drag in progress. The image list itself is not destroyed.
void ImageList_EndDrag() {
  if (g_drag.popup) DestroyWindow(g_drag.popup);
  g_drag = Drag{};
}

// The common control classes exist once a program asks for them.
void InitCommonControls() {
  static bool done = [] {
    struct Class {
      const char16_t *name;
      WNDPROC proc;
    };
    const Class classes[] = {{WC_LISTVIEWW, lv::listViewProc},  {PROGRESS_CLASSW, cc::progressProc},
                             {WC_TABCONTROLW, cc::tabProc},     {UPDOWN_CLASSW, cc::upDownProc},
                             {TRACKBAR_CLASSW, cc::trackbarProc}, {TOOLTIPS_CLASSW, cc::tooltipProc},
                             {TOOLBARCLASSNAMEW, cc::toolbarProc},
                             {DATETIMEPICK_CLASSW, cc::dateTimeProc}};
    for (const Class &c : classes) {
      WNDCLASSW wc{};
      // Without CS_DBLCLKS the windows would get no double-click messages, which the list view
      // needs for NM_DBLCLK and for its header dividers.
      wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
      wc.lpfnWndProc = c.proc;
      // Room for one pointer in each window; the list view keeps its state there, at offset 0.
      wc.cbWndExtra = sizeof(void *);
      wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
      wc.lpszClassName = c.name;
      RegisterClassW(&wc);
    }
    return true;
  }();
  (void)done;
}
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *icc) {
  // The size is checked, but the class bits in icc are not read: the whole table is registered in
  // any case.
  if (!icc || icc->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  InitCommonControls();
  return TRUE;
}
