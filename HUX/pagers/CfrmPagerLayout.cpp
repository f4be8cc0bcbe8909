/*
 * Turns the sizes a notification window's controls report into rectangles in client coordinates.
 * The width is settled first; then one pass from top to bottom stacks the parts by a running y,
 * skipping those that are absent. When the result is too tall for the work area, the same pass
 * runs again with caps on the two text heights, so the measuring callbacks can be called twice.
 * The client is 6 pixels wider than the content, which starts at x = 3. Nothing is kept between
 * calls.
 */
#include "CfrmPagerLayout.h"

#include "NEB_CTextFormat.h"

#include <algorithm>
#include <string>

namespace {
// The space the window keeps from the work area's edges (the stack's margins).
const int kWorkMargin = 20;

RECT rectAt(int x, int y, int width, int height) { return RECT{x, y, x + width, y + height}; }

// Each button is 4 pixels wider than it reports and 5 separate neighbours: 50 and 60 give 54 + 5 +
// 64 = 123.
int buttonRowWidth(const std::vector<int> &widths) {
  int total = 0;
  for (size_t i = 0; i < widths.size(); ++i)
    total += widths[i] + 4 + (i == 0 ? 0 : 5);
  return total;
}

// The height of a text control: n lines, or the whole text at the width; then one pixel more,
// and no more than the cap (0: none).
int textHeight(const std::function<int(int, int)> &measure, int width, int lines, int cap) {
  // Without a measure the text is 1 pixel high.
  int height = (measure ? measure(width, lines >= 1 ? lines : -1) : 0) + 1;
  return cap > 0 ? std::min(height, cap) : height;
}
} // namespace

// Grows the preferred width to fit the widest part; the work area's limit comes last and so
// overrides them all, though not below 60.
int CfrmPagerLayout::contentWidth(const Input &in) {
  int w = in.preferredWidth - 6;
  // With a label and a counter the bar starts at x = 133, so 294 leaves it 158 pixels.
  if (!in.rows.empty() && w <= 294)
    w = 294;
  if (!in.buttonWidths.empty()) {
    int buttons = buttonRowWidth(in.buttonWidths);
    if (buttons >= w)
      w = buttons;
  }
  if (in.banner.cx > 0 && in.banner.cx + 6 >= w)
    w = in.banner.cx + 6;
  if (in.infoShown && in.infoWidth > 0 && in.infoWidth >= w)
    w = in.infoWidth;
  if (in.hasPicture && in.picture.cx >= w)
    w = in.picture.cx;
  if (in.headerExtent >= w)
    w = in.headerExtent;
  // A long name or header must not carry the window off the work area.
  if (in.workArea.cx > 0)
    w = std::min(w, std::max(in.workArea.cx - kWorkMargin - 6 - int(in.frame.cx), 60));
  return w;
}

CfrmPagerLayout::Result CfrmPagerLayout::place(const Input &in, int w, int messageCap, int detailCap) {
  Result r;
  r.contentWidth = w;
  const int lh = in.lineHeight;
  r.header = rectAt(1, 1, w + 4, 16);
  int y = 17;
  r.countdown = rectAt(w - in.countdownWidth + 2, y, in.countdownWidth, lh);
  // Ends 5 pixels before the countdown on the same line: with w = 200 and a countdown of 60, 3 to
  // 137 and 142 to 202.
  r.created = rectAt(3, y, w - in.countdownWidth - 6, lh);
  y += lh;
  if (in.banner.cx > 0) {
    const int h = in.banner.cy;
    r.bannerShown = true;
    r.bannerRect = RECT{3, y + 1, w + 2, y + h + 3};
    r.banner = RECT{6, y + 2, w - 1, y + h + 2};
    y = y + h + 3;
  }
  if (in.hasPicture) {
    y += 4;
    r.pictureShown = true;
    r.picture = rectAt((w - in.picture.cx) / 2 + 3, y, in.picture.cx, in.picture.cy);
    y += in.picture.cy;
  }
  if (in.hasMessage) {
    y += 4;
    r.messageShown = true;
    r.message = rectAt(3, y, w, textHeight(in.measureMessage, w, in.messageLines, messageCap));
    y = r.message.bottom;
  }
  if (in.infoShown && in.infoWidth > 0) {
    y += 4;
    r.infoShown = true;
    r.info = rectAt(3, y, w, lh);
    y += lh;
  }
  if (!in.rows.empty())
    y += 4;
  for (const Row &row : in.rows) {
    r.separators.push_back(y);
    const int top = y;
    RowRects rects;
    rects.labelShown = row.labelled;
    if (row.labelled)
      rects.label = rectAt(3, top + 11, 90, lh);
    const int left = row.labelled ? 98 : 3;
    rects.counterShown = in.itemTotal > 0;
    if (rects.counterShown)
      rects.counter = rectAt(left, top + 11, 30, lh);
    int x = left + (rects.counterShown ? 35 : 0);
    if (x == 3)
      x = 6;
    rects.status = rectAt(x, top + 5, w - 3 - x, lh);
    rects.bar = rectAt(x, top + 5 + lh + 1, w - 3 - x, 12);
    r.rows.push_back(rects);
    // With a line height of 13 a row takes 34 pixels, the last 3 of them below the bar.
    y = top + 5 + lh + 16;
  }
  if (!in.rows.empty() && (in.hasDetail || !in.buttonWidths.empty())) {
    r.separators.push_back(y);
    y += 2;
  }
  if (in.hasDetail) {
    y += 4;
    r.detailShown = true;
    r.detail = rectAt(3, y, w, textHeight(in.measureDetail, w, in.detailLines, detailCap));
    y = r.detail.bottom;
  }
  if (!in.buttonWidths.empty()) {
    y += 4;
    int x = (w - buttonRowWidth(in.buttonWidths)) / 2 + 3;
    for (int width : in.buttonWidths) {
      r.buttons.push_back(rectAt(x, y, width + 4, 20));
      x += width + 4 + 5;
    }
    y += 20;
  }
  y += 3;
  r.client = SIZE{w + 6, y};
  return r;
}

CfrmPagerLayout::Result CfrmPagerLayout::compute(const Input &in) {
  const int w = contentWidth(in);
  Result r = place(in, w, 0, 0);
  if (in.workArea.cy <= 0)
    return r;
  // A text that would push the buttons off the work area gets the height that remains and
  // scrolls inside it; the message gives up its height first, then the detail text.
  const int limit = in.workArea.cy - kWorkMargin - int(in.frame.cy);
  // With a line height of 13, an excess of 50, a message of 40 and a detail of 60, the message
  // drops to 14, which leaves 24 to save, and the detail drops to 36.
  int excess = r.client.cy - limit;
  const int least = in.lineHeight + 1;
  int messageCap = 0, detailCap = 0;
  if (excess > 0 && r.messageShown) {
    const int height = r.message.bottom - r.message.top;
    messageCap = std::max(least, height - excess);
    excess -= height - messageCap;
  }
  if (excess > 0 && r.detailShown) {
    const int height = r.detail.bottom - r.detail.top;
    detailCap = std::max(least, height - excess);
  }
  if (messageCap > 0 || detailCap > 0)
    r = place(in, w, messageCap, detailCap);
  return r;
}

// Bits 1 and 2 place x, bits 4 and 8 place y: flags 15 centre the window, so 200 by 100 at (500,
// 400) starts at (400, 350).
POINT CfrmPagerLayout::origin(int x, int y, UINT flags, int width, int height) {
  POINT p{x, y};
  if ((flags & 3) == 3)
    p.x = x - width / 2;
  else if ((flags & 2) != 0)
    p.x = x - width;
  if ((flags & 12) == 12)
    p.y = y - height / 2;
  else if ((flags & 8) != 0)
    p.y = y - height;
  return p;
}

int CfrmPagerLayout::divisor(int width, int height, int frame) {
  // At least 1, since it divides below even when the frame uses up the whole limit.
  const long long limit = std::max(1, kPictureLimit - frame);
  const long long w = std::max(width, 0), h = std::max(height, 0);
  const long long byWidth = (w + limit - 1) / limit, byHeight = (h + limit - 1) / limit;
  return int(std::max<long long>(1, std::max(byWidth, byHeight)));
}

// "^h" opens and closes a link in turn and index counts the openings: "^ha^h ^hb^h" with n = 1
// gives "b".
CString CfrmPagerLayout::noteLinkText(const CString &note, int n) {
  const CString marked = toMarkupText(note, 1);
  CString text;
  int index = -1;
  bool inside = false;
  for (int i = 0; i < marked.GetLength(); ++i) {
    const TCHAR c = marked[i];
    if (c == '^' && i + 1 < marked.GetLength()) {
      const TCHAR code = marked[++i];
      if (code == 'h') {
        inside = !inside;
        if (inside)
          ++index;
        else if (index == n)
          return text;
      } else if (code == '^' && inside && index == n) {
        text += TCHAR('^');
      }
      // Any other code is dropped together with its '^'.
      continue;
    }
    if (inside && index == n)
      text += c;
  }
  // A link still open at the end of the note counts as well.
  return inside && index == n ? text : CString();
}
