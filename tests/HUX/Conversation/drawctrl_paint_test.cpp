// What the canvas paints: every kind filled and outlined, every dash style and end, text boxes
// in each alignment, and the stroke while it is dragged against the stroke painted afterwards.
#include "DrawTest.h"

using namespace drawtest;

namespace {

// Apart from the dragging test, the pictures here start from serialized records passed to
// importAction, so they depend on the record's reader as well as on the painting.
class CanvasPaint : public DrawCanvas {
protected:
  // Files the actions on the current page as a peer's and paints them.
  void show(std::vector<_DC_ACTIONINFO> actions) {
    // Each action gets its own id because a record with the same owner and id replaces the earlier
    // one. The id passed to importAction must also equal the one inside the bytes, so it is set
    // before record() runs.
    int id = 1;
    for (_DC_ACTIONINFO &a : actions) {
      a.id = id++;
      const std::vector<uint8_t> bytes = record(a);
      canvas->importAction(0, bytes.data(), UINT(bytes.size()), 1, a.id, FALSE);
    }
    // UpdateWindow has the pending paint handled at once, so a capture taken after show() contains
    // the new actions.
    UpdateWindow(canvas->m_hWnd);
    uihost::pump();
  }
  // Outline and fill get clearly different colours, so that a picture tells which of the two a
  // kind has drawn.
  static _DC_ACTIONINFO shape(int kind, bool filled, std::vector<POINT> points) {
    _DC_ACTIONINFO a = action(0, std::move(points), kind);
    a.attributes.filled = filled;
    a.attributes.penWidth = 3;
    a.attributes.penColor = RGB(0, 0, 128);
    a.attributes.fillColor = RGB(255, 255, 0);
    return a;
  }
  std::vector<_DC_ACTIONINFO> everyKind(bool filled) {
    // The single point is a dot, the shortest freehand stroke. The unknown kind comes last and
    // spans the width of the canvas, so anything drawn for it would lie over the other shapes.
    return {shape(DC_KIND_FREEHAND, filled, {{10, 10}, {40, 30}, {20, 50}}),
            shape(DC_KIND_FREEHAND, filled, {{55, 15}}),
            shape(DC_KIND_LINE, filled, {{70, 10}, {110, 50}}),
            shape(DC_KIND_RECTANGLE, filled, {{120, 10}, {170, 50}}),
            shape(DC_KIND_ELLIPSE, filled, {{10, 70}, {70, 110}}),
            shape(DC_KIND_POLYGON, filled, {{90, 70}, {140, 80}, {110, 115}}),
            shape(DC_KIND_TEXTBOX, filled, {{150, 70}, {190, 110}}),
            shape(9, filled, {{0, 0}, {199, 149}})}; // an unknown kind draws nothing
  }
};

TEST_F(CanvasPaint, EveryKindFilled) {
  make(0, 200, 130);
  show(everyKind(true));
  uitest::expectGolden(uihost::captureWindow(canvas->m_hWnd), "drawctrl_kinds_filled", false);
}

TEST_F(CanvasPaint, EveryKindOutlined) {
  make(0, 200, 130);
  show(everyKind(false));
  uitest::expectGolden(uihost::captureWindow(canvas->m_hWnd), "drawctrl_kinds_outlined", false);
}

TEST_F(CanvasPaint, EveryDashStyleWithBothEnds) {
  make(0, 200, 140);
  std::vector<_DC_ACTIONINFO> lines;
  for (int style = 0; style <= 5; ++style) // 5: an unknown style draws solid
    for (int cap = 0; cap <= 1; ++cap) {
      // One row for each style and one column for each end. Style 2 with end 1 runs from (110, 56)
      // to (185, 62); the slight slope keeps the lines from being purely horizontal.
      _DC_ACTIONINFO a = action(0, {{15 + 95 * cap, 12 + 22 * style}, {90 + 95 * cap, 18 + 22 * style}});
      a.attributes.penWidth = 5;
      a.attributes.penStyle = style;
      a.attributes.endCap = cap;
      a.attributes.penColor = RGB(128, 0, 0);
      lines.push_back(a);
    }
  show(lines);
  uitest::expectGolden(uihost::captureWindow(canvas->m_hWnd), "drawctrl_pens", false);
}

TEST_F(CanvasPaint, TextBoxesInEachAlignmentOpaqueAndTransparent) {
  make(0, 240, 130);
  std::vector<_DC_ACTIONINFO> boxes;
  for (int filled = 0; filled <= 1; ++filled)
    for (int alignment = 0; alignment <= 2; ++alignment) {
      // Alignments go down and fill goes across: the filled box with alignment 2 starts at (123,
      // 88) and ends at (228, 120), inside the 240 by 130 canvas.
      const int top = 8 + 40 * alignment, left = 8 + 115 * filled;
      _DC_ACTIONINFO a = action(0, {{left, top}, {left + 105, top + 32}}, DC_KIND_TEXTBOX);
      a.attributes.filled = filled;
      a.attributes.fillColor = RGB(192, 192, 192);
      a.attributes.textColor = RGB(0, 0, 128);
      a.attributes.alignment = alignment;
      // The font is zeroed first, so that the picture depends on the three font values set here
      // and not on those action() supplies.
      a.attributes.font = LOGFONT{};
      // A negative height asks for the height of the characters, a positive one for that of the
      // whole cell.
      a.attributes.font.lfHeight = -13;
      a.attributes.font.lfWeight = 400;
      strcpy(a.attributes.font.lfFaceName, "Tahoma");
      a.text = "Whiteboard text";
      boxes.push_back(a);
    }
  // a text longer than its box is cut at the box
  boxes.push_back(boxes.back());
  // The copy keeps the fill and alignment 2 of the last box but leaves just 52 by 6 pixels for a
  // font 13 high.
  boxes.back().points = {{8, 122}, {60, 128}};
  show(boxes);
  uitest::expectGolden(uihost::captureWindow(canvas->m_hWnd), "drawctrl_text", true);
}

TEST_F(CanvasPaint, TheStrokeWhileDraggingEqualsThePaintedOne) {
  make(0, 200, 150);
  for (int style : {0, 3}) {
    SCOPED_TRACE(style);
    // Without this the second pass would be captured with the first pass's stroke still on the
    // page.
    canvas->clearCurrentPage();
    canvas->setPenAttributes(6, RGB(255, 0, 0), style, 0);
    press(WM_LBUTTONDOWN, 20, 30);
    for (POINT p : std::vector<POINT>{{60, 40}, {90, 100}, {150, 70}, {180, 130}}) move(p.x, p.y);
    // Captured while the button is still down, so this is what the drag itself has put on the
    // screen.
    const uihost::Image dragging = uihost::captureWindow(canvas->m_hWnd);
    press(WM_LBUTTONUP, 180, 130);
    // Erasing and repainting the whole window makes the second picture come from the stored
    // action, not from pixels the drag left behind.
    InvalidateRect(canvas->m_hWnd, nullptr, TRUE);
    UpdateWindow(canvas->m_hWnd);
    uihost::pump();
    const uihost::Image painted = uihost::captureWindow(canvas->m_hWnd);
    if (!(dragging == painted)) {
      uihost::savePng(dragging, "/tmp/drawctrl-dragging.png");
      uihost::savePng(painted, "/tmp/drawctrl-painted.png");
    }
    EXPECT_TRUE(dragging == painted);
    // Two blank pictures would be equal too; the red pixel at the starting point shows that a
    // stroke was there.
    EXPECT_EQ(guitest::pixelAt(canvas->m_hWnd, 20, 30), RGB(255, 0, 0));
  }
}

} // namespace

namespace {

TEST_F(CanvasPaint, PeersLargestFontsDrawInsideTheirBox) {
  make(0, 200, 130);
  std::vector<_DC_ACTIONINFO> boxes;
  // 1024 either way is the largest font size a record may carry, and a height of 0 leaves the
  // choice to the font mapper.
  for (LONG height : {LONG(-1024), LONG(1024), LONG(0)}) {
    _DC_ACTIONINFO a = action(0, {{10, 10}, {190, 120}}, DC_KIND_TEXTBOX);
    a.attributes.font.lfHeight = height;
    a.attributes.font.lfWidth = height;
    a.text = "W";
    boxes.push_back(a);
  }
  show(boxes);
  // The point lies outside the box, which starts at (10, 10), so any part of a glyph leaving the
  // box there would replace the window colour.
  EXPECT_EQ(guitest::pixelAt(canvas->m_hWnd, 5, 5), GetSysColor(COLOR_WINDOW));
}

} // namespace

namespace {

TEST_F(CanvasPaint, PeersShapesLargerThanTheWindowDrawTheirVisiblePart) {
  make(0, 200, 130);
  std::vector<_DC_ACTIONINFO> huge;
  for (int kind : {DC_KIND_FREEHAND, DC_KIND_RECTANGLE, DC_KIND_ELLIPSE, DC_KIND_POLYGON, DC_KIND_TEXTBOX})
    for (int filled : {0, 1}) {
      // The corners stay within the 32767 a record allows and 64 is the widest pen it allows, so
      // these records are painted instead of refused.
      _DC_ACTIONINFO a = action(0, {{-20000, -20000}, {20000, 20000}}, kind);
      a.attributes.filled = filled;
      a.attributes.penWidth = 64;
      a.attributes.fillColor = RGB(255, 255, 0);
      huge.push_back(a);
    }
  show(huge);
  // the last one, a filled text box, covers the window with its fill
  EXPECT_EQ(guitest::pixelAt(canvas->m_hWnd, 100, 60), RGB(255, 255, 0));
}

} // namespace
