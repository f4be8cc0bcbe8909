// The system's standard icons and cursors, drawn once each: 32 x 32 pictures of our own in
// the usual shapes and colours (a red stop sign, a yellow warning triangle, blue information
// and question signs, arrows and beams), with their transparent parts in the mask.
#include "wm_internal.h"

#include "win32_gdi.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <vector>

namespace wm {
namespace {
// Width and height in pixels of the picture and both bitmaps. The drawing coordinates below are
// written out for 32 and do not scale with it.
constexpr int kSize = 32;

void sign(QPainter &p, QColor fill, QColor edge) {
  p.setPen(QPen(edge, 1.5));
  p.setBrush(fill);
  p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
}

void drawIcon(QPainter &p, uintptr_t id) {
  switch (id) {
  case 32513: // stop
    sign(p, QColor(0xD8, 0x20, 0x20), QColor(0x80, 0, 0));
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.5, 10.5), QPointF(21.5, 21.5));
    p.drawLine(QPointF(21.5, 10.5), QPointF(10.5, 21.5));
    break;
  case 32514: { // question
    sign(p, QColor(0x20, 0x60, 0xD0), QColor(0x10, 0x30, 0x80));
    p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap));
    // The disc's fill is still the current brush here, and drawPath would fill the open hook with
    // it.
    p.setBrush(Qt::NoBrush);
    QPainterPath hook;
    hook.moveTo(11.5, 12.5);
    // The first curve goes over the top to the right side, the second comes back to the centre
    // line at 19.5, just above the dot that starts at 22.
    hook.cubicTo(11.5, 6.5, 21, 6.5, 20.5, 12.5);
    hook.cubicTo(20.2, 16, 16, 16, 16, 19.5);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(14, 22, 4, 4));
    break;
  }
  case 32515: { // warning
    p.setPen(QPen(QColor(0x60, 0x50, 0), 1.5));
    p.setBrush(QColor(0xF8, 0xD0, 0x20));
    p.drawPolygon(QPolygonF({QPointF(16, 2.5), QPointF(30, 28.5), QPointF(2, 28.5)}));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(14.3, 10, 3.4, 11), 1.5, 1.5);
    p.drawEllipse(QRectF(14.2, 22.5, 3.6, 3.6));
    break;
  }
  case 32516: // information
    sign(p, QColor(0x20, 0x60, 0xD0), QColor(0x10, 0x30, 0x80));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(14, 7, 4, 4));
    p.drawRect(QRectF(14.3, 13, 3.4, 12));
    break;
  case 32517: // the system's logo: four panes
    p.setPen(Qt::NoPen);
    // The panes run from 4 to 15 and from 17 to 28, so a two-pixel transparent gap separates them.
    p.fillRect(QRectF(4, 4, 11, 11), QColor(0xE0, 0x40, 0x20));
    p.fillRect(QRectF(17, 4, 11, 11), QColor(0x40, 0xB0, 0x30));
    p.fillRect(QRectF(4, 17, 11, 11), QColor(0x20, 0x70, 0xE0));
    p.fillRect(QRectF(17, 17, 11, 11), QColor(0xF0, 0xC0, 0x20));
    break;
  case 32518: { // shield
    QPainterPath s;
    s.moveTo(16, 2.5);
    s.lineTo(28, 6.5);
    s.cubicTo(28, 18, 23, 25, 16, 29.5);
    s.cubicTo(9, 25, 4, 18, 4, 6.5);
    s.closeSubpath();
    p.setPen(QPen(QColor(0x20, 0x30, 0x60), 1.5));
    p.setBrush(QColor(0x30, 0x60, 0xC0));
    p.drawPath(s);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF0, 0xC0, 0x20));
    p.drawRect(QRectF(16, 6, 10, 10));
    p.drawRect(QRectF(6, 16, 10, 9));
    break;
  }
  default: // an application: a window with its caption
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.setBrush(Qt::white);
    // The half-pixel coordinates put the one-pixel border on whole pixels (2.5 covers column 2),
    // so antialiasing does not blur it, and the caption fill from 3, 5 lies just inside.
    p.drawRect(QRectF(2.5, 4.5, 27, 23));
    p.fillRect(QRectF(3, 5, 26, 5), QColor(0x00, 0x00, 0x80));
    break;
  }
}

// Outlined in white so each shows on any background; hot spot in draw order below.
void drawCursor(QPainter &p, uintptr_t id, QPoint &hot) {
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(Qt::black);
  // The black stroke of 2 over the white one of 4 leaves one white pixel on each side. Square caps
  // lengthen a line by half its width, so the ends keep their white edge too.
  auto thick = [&p](QPointF a, QPointF b) {
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(a, b);
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(a, b);
  };
  // The head is defined pointing right with its tip at the origin. The transform rotates it first
  // and then moves it, so the tip lands exactly on the given point; as y runs downwards, -90
  // points up.
  auto arrowHead = [&p](QPointF tip, double angle) {
    QPolygonF head({QPointF(0, 0), QPointF(-6, -5), QPointF(-6, 5)});
    QTransform t;
    t.translate(tip.x(), tip.y());
    t.rotate(angle);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::black);
    p.drawPolygon(t.map(head));
  };
  // The angle follows the line from a to b: 7, 7 to 25, 25 gives 45 degrees, and the head at a is
  // turned to 225. The heads come after the stroke so that they cover its ends.
  auto twoWay = [&](QPointF a, QPointF b) {
    thick(a, b);
    double angle = std::atan2(b.y() - a.y(), b.x() - a.x()) * 180 / M_PI;
    arrowHead(b, angle);
    arrowHead(a, angle + 180);
  };
  // The centre is the default; cases that point with another pixel overwrite it.
  hot = QPoint(16, 16);
  switch (id) {
  case 32513: // I-beam
    thick(QPointF(16, 6), QPointF(16, 26));
    thick(QPointF(12, 6), QPointF(20, 6));
    thick(QPointF(12, 26), QPointF(20, 26));
    break;
  case 32514:   // wait: an hourglass
  case 32650: { // working in the background
    QPolygonF glass({QPointF(9, 4), QPointF(23, 4), QPointF(16, 16), QPointF(23, 28), QPointF(9, 28), QPointF(16, 16)});
    // Scaled first and then moved: the corner 9, 4 lands on 17.4, 12.4 and 23, 28 on 25.8, 26.8,
    // clear of the arrow drawn next to it.
    if (id == 32650) glass = QTransform().translate(12, 10).scale(0.6, 0.6).map(glass);
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(0xF0, 0xE0, 0xA0));
    p.drawPolygon(glass);
    // The plain hourglass is finished and keeps the centre as hot spot. The other one goes on into
    // the arrow case, which moves the hot spot to the arrow's tip.
    if (id == 32514) break;
    [[fallthrough]];
  }
  case 32512: // arrow
  case 32651: // arrow with a question mark
  default: {
    hot = QPoint(0, 0);
    QPolygonF arrow({QPointF(0.5, 0.5), QPointF(0.5, 17), QPointF(4.5, 13), QPointF(7.5, 20), QPointF(10, 19),
                     QPointF(7, 12), QPointF(12.5, 12)});
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::black);
    p.drawPolygon(arrow);
    if (id == 32651) {
      p.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      QPainterPath hook;
      hook.moveTo(16, 8);
      hook.cubicTo(16, 3, 24, 3, 24, 8);
      hook.cubicTo(24, 11, 20, 11, 20, 14);
      p.drawPath(hook);
      // With a round-capped pen a single point comes out as a dot 2.5 wide.
      p.drawPoint(QPointF(20, 18));
    }
    break;
  }
  case 32515: // cross
    thick(QPointF(16, 4), QPointF(16, 28));
    thick(QPointF(4, 16), QPointF(28, 16));
    break;
  case 32516: // up arrow
    // The same point as the tip of the head drawn below.
    hot = QPoint(16, 1);
    thick(QPointF(16, 8), QPointF(16, 30));
    arrowHead(QPointF(16, 1), -90);
    break;
  case 32642: twoWay(QPointF(7, 7), QPointF(25, 25)); break;  // size north-west to south-east
  case 32643: twoWay(QPointF(25, 7), QPointF(7, 25)); break;  // size north-east to south-west
  case 32644: twoWay(QPointF(5, 16), QPointF(27, 16)); break; // size west to east
  case 32645: twoWay(QPointF(16, 5), QPointF(16, 27)); break; // size north to south
  case 32646: // size all
    twoWay(QPointF(5, 16), QPointF(27, 16));
    twoWay(QPointF(16, 5), QPointF(16, 27));
    break;
  case 32648: // no
    // The ring and the bar are both laid down in white before any red, so the bar's white edge
    // cannot cut through the red ring.
    p.setPen(QPen(Qt::white, 6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(6, 6, 20, 20));
    p.drawLine(QPointF(9, 23), QPointF(23, 9));
    p.setPen(QPen(QColor(0xD0, 0, 0), 3.5));
    p.drawEllipse(QRectF(6, 6, 20, 20));
    p.drawLine(QPointF(9, 23), QPointF(23, 9));
    break;
  case 32649: { // hand
    hot = QPoint(10, 1);
    QPainterPath hand;
    hand.addRoundedRect(QRectF(8, 1, 5, 17), 2.5, 2.5);
    hand.addRoundedRect(QRectF(8, 12, 16, 16), 4, 4);
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    // Merges finger and palm into one outline; otherwise the edges where they overlap would be
    // drawn across the hand.
    p.drawPath(hand.simplified());
    break;
  }
  }
}

// A 1-bit bitmap of the mask (set: transparent), rows padded to 16 bits.
HBITMAP maskOf(const QImage &picture) {
  // Bytes in a row: for 32 pixels, two 16-bit words, so 4.
  const int stride = ((kSize + 15) / 16) * 2;
  std::vector<BYTE> bits(size_t(stride) * kSize, 0);
  // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1 of the row. The
  // threshold of 128 must match the one in colorOf, or a pixel could be transparent in one bitmap
  // and coloured in the other.
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (qAlpha(picture.pixel(x, y)) < 128) bits[size_t(y * stride + x / 8)] |= BYTE(0x80 >> (x % 8));
  return CreateBitmap(kSize, kSize, 1, 1, bits.data());
}

// Transparent pixels stay 0, because a colour under a set mask bit would be combined with the
// background. The alpha byte is cleared, which leaves transparency to the mask.
HBITMAP colorOf(const QImage &picture) {
  std::vector<uint32_t> bits(size_t(kSize) * kSize, 0);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      QRgb c = picture.pixel(x, y); // not premultiplied: an edge pixel keeps its own colour
      if (qAlpha(c) >= 128) bits[size_t(y * kSize + x)] = uint32_t(c) & 0xFFFFFF;
    }
  return CreateBitmap(kSize, kSize, 1, 32, bits.data());
}
} // namespace

// Icons and cursors share their numbers, so the flag picks the set: 32513 is the stop sign as an
// icon and the I-beam as a cursor. Each call draws a new picture, and the handle belongs to the
// caller.
HICON drawStandardPicture(uintptr_t id, bool cursor) {
  QImage picture(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPoint hot(0, 0);
  {
    // The inner block ends the painter before the pixels are read back.
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    if (cursor) drawCursor(p, id, hot);
    else drawIcon(p, id);
  }
  HBITMAP mask = maskOf(picture), color = colorOf(picture);
  ICONINFO ii{!cursor, DWORD(hot.x()), DWORD(hot.y()), mask, color};
  HICON icon = CreateIconIndirect(&ii);
  // CreateIconIndirect makes its own copies, so these two bitmaps are still ours to delete.
  DeleteObject(color);
  DeleteObject(mask);
  return icon;
}

} // namespace wm
