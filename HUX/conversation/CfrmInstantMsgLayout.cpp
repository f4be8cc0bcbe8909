/*
 * Computes the Sticky Note window's control rectangles, drag limits and preview size by plain
 * arithmetic, without keeping state or touching a window. The picture size that compute takes is
 * that of the preview area, as previewFor returns it, not the picture's own pixels. The picture's
 * height is counted alike on both sides: sizeLimits adds it together with kPictureGap, and
 * storedHeight takes the same sum off again.
 */
#include "CfrmInstantMsgLayout.h"

namespace {
RECT at(int x, int y, int width, int height) { return RECT{x, y, x + width, y + height}; }
int roundUpDiv(int value, int by) { return (value + by - 1) / by; }
} // namespace

CfrmInstantMsgLayout CfrmInstantMsgLayout::compute(const RECT &c, bool inkShown, bool inkAvailable, SIZE picture) {
  CfrmInstantMsgLayout l;
  l.list = at(c.left + 5, c.top + 20, 175, 80);
  l.addUsers = at(c.left + 190, c.top + 20, 85, 23);
  l.removeUsers = at(c.left + 190, c.top + 48, 85, 23);
  l.broadcast = at(c.left + 190, c.top + 76, 85, 23);

  int y0 = c.top + 100;
  l.pictureShown = picture.cx > 0 && picture.cy > 0;
  if (l.pictureShown) {
    l.preview = at(c.left + 5, c.top + 120, picture.cx - 1, picture.cy - 1);
    // The two buttons span 28 + 23 = 51 pixels and are centred on the preview. At the minimum
    // preview height of 51 the offset (51 - 52) / 2 truncates to 0, so they still fit.
    const int buttonsX = c.left + picture.cx + 14, buttonsY = c.top + 120 + (picture.cy - 52) / 2;
    l.change = at(buttonsX, buttonsY, 85, 23);
    l.remove = at(buttonsX, buttonsY + 28, 85, 23);
    // The preview's bottom edge, 120 + (cy - 1), so that the pane below moves down with the
    // picture.
    y0 = c.top + picture.cy + 119;
  }

  l.send = at(c.right - 95, c.bottom - 28, 90, 23);
  l.pane = RECT{c.left + 5, y0 + 20, c.left + 5 + (c.right - c.left - 110), c.bottom - 5};

  // The ink buttons take the lower row; the other icon buttons move up above them.
  int rowTop = c.bottom - 57, rowBottom = c.bottom - 33;
  l.inkButtonsShown = inkShown;
  if (inkShown) {
    l.eraseInk = at(c.right - 77, c.bottom - 57, 24, 24);
    l.transcribe = at(c.right - 48, c.bottom - 57, 24, 24);
    rowTop = c.bottom - 86;
    rowBottom = c.bottom - 62;
  }
  const int rowHeight = rowBottom - rowTop;
  l.inkToggleShown = inkAvailable;
  if (inkAvailable) {
    l.inkToggle = at(c.right - 91, rowTop, 24, rowHeight);
    l.draw = at(c.right - 62, rowTop, 24, rowHeight);
    l.import = at(c.right - 33, rowTop, 24, rowHeight);
  } else {
    l.draw = at(c.right - 77, rowTop, 24, rowHeight);
    l.import = at(c.right - 48, rowTop, 24, rowHeight);
  }
  return l;
}

void CfrmInstantMsgLayout::sizeLimits(bool inkShown, int pictureHeight, POINT &minTrack, POINT &maxTrack) {
  minTrack = inkShown ? POINT{390, 290} : POINT{290, 200};
  maxTrack = inkShown ? POINT{600, 510} : POINT{500, 420};
  if (pictureHeight > 0) {
    minTrack.y += pictureHeight + kPictureGap;
    maxTrack.y += pictureHeight + kPictureGap;
  }
}

CfrmInstantMsgLayout::Preview CfrmInstantMsgLayout::previewFor(SIZE picture, int border) {
  Preview p;
  const SIZE full{picture.cx + border, picture.cy + border};
  p.size = full;
  // Each round divides the full size again, not the last result, so rounding does not add up. A
  // 400 x 300 picture with border 2 starts at 402 x 302, gives 203 x 153 at scale 2 and stops at
  // 136 x 103 with scale 3.
  while (p.size.cx > kPreviewWidthLimit) {
    ++p.scale;
    p.size = SIZE{roundUpDiv(full.cx, p.scale) + border, roundUpDiv(full.cy, p.scale) + border};
  }
  if (p.size.cx < kPreviewMinWidth)
    p.size.cx = kPreviewMinWidth;
  if (p.size.cy < kPreviewMinHeight)
    p.size.cy = kPreviewMinHeight;
  return p;
}

int CfrmInstantMsgLayout::storedHeight(int windowHeight, int pictureHeight) {
  return pictureHeight > 0 ? windowHeight - (pictureHeight + kPictureGap) : windowHeight;
}
