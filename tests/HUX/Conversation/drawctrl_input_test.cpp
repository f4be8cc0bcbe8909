// The canvas driven by real mouse and key input: the notifications each gesture sends, in
// order, with their payloads; undo and redo; confinement; scrolling and the page's extent.
#include "DrawTest.h"

using namespace drawtest;
using uitest::Input;

namespace {

using Canvas = DrawCanvas;

// Action ids of the notifications with this code, in the order they were sent.
std::vector<int> ids(int code) {
  std::vector<int> out;
  for (const Note &n : notes())
    if (n.code == code) out.push_back(n.actionId);
  return out;
}

TEST_F(Canvas, AClickWithoutMovingIsADotOfThePensSize) {
  make(DCS_FOCUSONCLICK);
  press(WM_LBUTTONDOWN, 50, 40);
  // The page counts as not empty from the press on, before the stroke is finished; DCN_ACTIONDONE
  // waits for the release.
  EXPECT_EQ(codes(), (std::vector<int>{int(NM_SETFOCUS), DCN_PAGENOTEMPTY, int(NM_CLICK)}));
  press(WM_LBUTTONUP, 50, 40);
  EXPECT_EQ(codes().back(), DCN_ACTIONDONE);
  EXPECT_EQ(ids(DCN_ACTIONDONE), std::vector<int>{1});
  ASSERT_EQ(page().actions.size(), 1u);
  // The release at the same place adds no second point, which is what makes the action a dot.
  EXPECT_EQ(page().actions[0].points.size(), 1u);
  EXPECT_EQ(GetCapture(), nullptr);

  // pen width 3: the dot covers the point and its neighbours, no more
  EXPECT_EQ(guitest::pixelAt(canvas->m_hWnd, 50, 40), RGB(0, 0, 0));
  EXPECT_EQ(guitest::pixelAt(canvas->m_hWnd, 51, 40), RGB(0, 0, 0));
  EXPECT_EQ(guitest::pixelAt(canvas->m_hWnd, 53, 40), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(guitest::pixelAt(canvas->m_hWnd, 50, 43), GetSysColor(COLOR_WINDOW));
}

TEST_F(Canvas, UndoingTheOnlyStrokeEmptiesThePage) {
  make();
  stroke({{20, 20}, {60, 50}});
  notes().clear();
  canvas->undo();
  EXPECT_EQ(codes(), (std::vector<int>{DCN_ACTIONUNDONE, DCN_PAGEEMPTY}));
  EXPECT_EQ(ids(DCN_ACTIONUNDONE), std::vector<int>{1});
  // isEmpty looks at what is shown, while hasActions also counts undone actions, so both are true
  // until the undone stroke is thrown away.
  EXPECT_TRUE(canvas->isEmpty());
  EXPECT_TRUE(canvas->hasActions());
  EXPECT_TRUE(canvas->canRedo());
  // (40, 35) is the middle of the line from (20, 20) to (60, 50), so the undo must have repainted
  // it.
  EXPECT_EQ(guitest::pixelAt(canvas->m_hWnd, 40, 35), GetSysColor(COLOR_WINDOW));
  notes().clear();
  canvas->redo();
  EXPECT_EQ(codes(), (std::vector<int>{DCN_ACTIONREDONE, DCN_PAGENOTEMPTY}));
  EXPECT_EQ(beeps, 0);
}

TEST_F(Canvas, ANewStrokeAfterUndoingThrowsTheUndoneAwayAndRedoBeeps) {
  make();
  stroke({{20, 20}, {30, 30}});
  stroke({{40, 20}, {50, 30}});
  canvas->undo();
  canvas->undo();
  // Undo goes backwards from the newest action.
  EXPECT_EQ(ids(DCN_ACTIONUNDONE), (std::vector<int>{2, 1}));
  notes().clear();
  press(WM_LBUTTONDOWN, 70, 70);
  // Pressing the button already discards the undone actions, before the new stroke is finished.
  // NM_SETFOCUS is absent because the earlier strokes left the focus here.
  EXPECT_EQ(codes(), (std::vector<int>{DCN_REDODISCARDED, DCN_PAGENOTEMPTY, int(NM_CLICK)}));
  press(WM_LBUTTONUP, 70, 70);
  // Ids 1 and 2 aren't used again although their actions are gone.
  EXPECT_EQ(ids(DCN_ACTIONDONE), std::vector<int>{3});
  EXPECT_EQ(page().actions.size(), 1u);
  notes().clear();
  canvas->redo();
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(beepType, UINT(MB_OK)); // the default system sound
  EXPECT_TRUE(notes().empty());
}

TEST_F(Canvas, UndoLeavesReceivedActionsAndBeeps) {
  make();
  const std::vector<uint8_t> bytes = record(action(4, {{30, 30}, {80, 60}}));
  canvas->importAction(0, bytes.data(), UINT(bytes.size()), 12, 4, FALSE);
  notes().clear();
  canvas->undo();
  // Undo reaches only the user's own actions; with just a received one on the page there is
  // nothing to take back.
  EXPECT_EQ(beeps, 1);
  EXPECT_TRUE(notes().empty());
  EXPECT_FALSE(page().actions[0].hidden);
  EXPECT_FALSE(canvas->canUndo());
}

TEST_F(Canvas, RedoWithTheButtonDownDoesNothing) {
  make();
  stroke({{20, 20}, {30, 30}});
  canvas->undo();
  // This press throws the undone stroke away, so a redo would normally beep. While a stroke is
  // being drawn it returns silently instead, and the stroke goes on.
  press(WM_LBUTTONDOWN, 60, 60);
  notes().clear();
  canvas->redo();
  EXPECT_TRUE(notes().empty());
  EXPECT_EQ(beeps, 0);
  EXPECT_NE(canvas->model().stroke(), nullptr);
  press(WM_LBUTTONUP, 60, 60);
}

TEST_F(Canvas, FocusComingAndGoingIsNotified) {
  make(0);
  SetFocus(canvas->m_hWnd);
  EXPECT_EQ(codes(), std::vector<int>{int(NM_SETFOCUS)});
  SetFocus(parent);
  EXPECT_EQ(codes(), (std::vector<int>{int(NM_SETFOCUS), int(NM_KILLFOCUS)}));
  // The reply is masked, so other dialog codes may be set as well. This bit tells a dialog to
  // leave WM_CHAR messages to the canvas.
  EXPECT_EQ(SendMessage(canvas->m_hWnd, WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS, LRESULT(DLGC_WANTCHARS));
}

TEST_F(Canvas, WithoutFocusOnClickAClickLeavesTheFocus) {
  make(0);
  press(WM_LBUTTONDOWN, 30, 30);
  press(WM_LBUTTONUP, 30, 30);
  EXPECT_NE(GetFocus(), canvas->m_hWnd);
  // No NM_SETFOCUS or NM_KILLFOCUS appears; the rest of the click is reported as usual.
  EXPECT_EQ(codes(), (std::vector<int>{DCN_PAGENOTEMPTY, int(NM_CLICK), DCN_ACTIONDONE}));
}

TEST_F(Canvas, ARightClickEndsTheStrokeThenTellsWhere) {
  make();
  press(WM_LBUTTONDOWN, 20, 20);
  move(40, 30);
  notes().clear();
  press(WM_RBUTTONDOWN, 40, 30);
  // The stroke is finished before the click is reported, so a parent that reacts to NM_RCLICK
  // finds a completed action. The list must have both entries before notes()[1] is read.
  ASSERT_EQ(codes(), (std::vector<int>{DCN_ACTIONDONE, int(NM_RCLICK)}));
  EXPECT_EQ(notes()[1].point.x, 40);
  EXPECT_EQ(notes()[1].point.y, 30);
  EXPECT_EQ(canvas->model().stroke(), nullptr);
  // The right press at (40, 30) repeats the last point and adds none.
  EXPECT_EQ(page().actions.at(0).points.size(), 2u);
  press(WM_RBUTTONUP, 40, 30);
}

TEST_F(Canvas, TheMiddleButtonAndALostCaptureEndTheStroke) {
  make();
  for (UINT how : {UINT(WM_MBUTTONDOWN), UINT(WM_CAPTURECHANGED)}) {
    press(WM_LBUTTONDOWN, 20, 20);
    notes().clear();
    // Giving the capture to the parent makes Windows itself send WM_CAPTURECHANGED to the canvas.
    if (how == WM_CAPTURECHANGED)
      SetCapture(parent);
    else
      press(how, 25, 25);
    EXPECT_EQ(codes(), std::vector<int>{DCN_ACTIONDONE}) << how;
    EXPECT_EQ(canvas->model().stroke(), nullptr);
    // In the capture round the parent still holds the mouse; it must let go, or the releases below
    // would go to it and not to the canvas.
    ReleaseCapture();
    press(WM_LBUTTONUP, 20, 20);
    press(WM_MBUTTONUP, 20, 20);
  }
  // One action for each round: the left release after an interrupted stroke doesn't add another.
  EXPECT_EQ(page().actions.size(), 2u);
}

TEST_F(Canvas, ControlZAndControlYUndoAndRedo) {
  make();
  stroke({{20, 20}, {30, 30}});
  // Key input goes to the focused window, so the shortcuts below depend on the stroke having given
  // the canvas the focus.
  ASSERT_EQ(GetFocus(), canvas->m_hWnd);
  notes().clear();
  Input::withKey(VK_CONTROL, 'Z');
  Input::withKey(VK_CONTROL, 'Y');
  EXPECT_EQ(codes(), (std::vector<int>{DCN_ACTIONUNDONE, DCN_PAGEEMPTY, DCN_ACTIONREDONE, DCN_PAGENOTEMPTY}));
}

TEST_F(Canvas, AConfinedPenStaysWhollyInsideTheWindow) {
  make(DCS_FOCUSONCLICK | DCS_CONFINEPOINTER);
  // An odd width makes the two sides differ: 7 / 2 = 3 pixels are kept at the left and top, 7 - 3
  // = 4 at the right and bottom, hence 200 - 4 = 196 and 150 - 4 = 146.
  canvas->setPenAttributes(7, 0, 0, 0);
  press(WM_LBUTTONDOWN, 50, 50);
  struct Case {
    POINT to;
    POINT kept;
  } cases[] = {
    {{-20, 50}, {3, 50}},   // client left + 7/2
    {{250, 60}, {196, 60}}, // client right - (7 - 7/2)
    {{80, -9}, {80, 3}},
    {{90, 170}, {90, 146}},
    {{100, 100}, {100, 100}}, // inside: as it is
  };
  // The press has already put the first point into the stroke.
  size_t points = 1;
  for (const Case &c : cases) {
    move(c.to.x, c.to.y);
    ++points;
    // Putting the cursor back causes a mouse move of its own. It must not be taken as a new point,
    // or the count would run ahead by one.
    const auto &drawn = canvas->model().stroke()->points;
    // the cursor moved once and its own move added no point
    ASSERT_EQ(drawn.size(), points) << c.to.x << "," << c.to.y;
    EXPECT_EQ(drawn.back().x, c.kept.x);
    EXPECT_EQ(drawn.back().y, c.kept.y);
    POINT cursor;
    GetCursorPos(&cursor);
    // The cursor is moved too, not just the recorded point; GetCursorPos reports screen
    // coordinates, so the kept point is converted.
    const POINT expected = screen(c.kept.x, c.kept.y);
    EXPECT_EQ(cursor.x, expected.x);
    EXPECT_EQ(cursor.y, expected.y);
  }
  press(WM_LBUTTONUP, 100, 100);
}

TEST_F(Canvas, WithoutConfinementPointsLeaveTheWindow) {
  make();
  press(WM_LBUTTONDOWN, 50, 50);
  // The press captured the mouse, so moves outside the window still arrive, with negative client
  // coordinates.
  move(-20, 50);
  EXPECT_EQ(canvas->model().stroke()->points.back().x, -20);
  press(WM_LBUTTONUP, -20, 50);
}

class ScrolledCanvas : public DrawCanvas {
protected:
  void SetUp() override {
    DrawCanvas::SetUp();
    make(DCS_FOCUSONCLICK, 200, 150, TRUE);
    // a peer's drawing far beyond the window makes the page larger
    const std::vector<uint8_t> bytes = record(action(1, {{600, 500}}));
    canvas->importAction(0, bytes.data(), UINT(bytes.size()), 9, 1, FALSE);
    // Pending messages run before the client area is measured, so that cx and cy are the size left
    // beside the scroll bars.
    uihost::pump();
    CRect client;
    canvas->GetClientRect(&client);
    cx = client.Width();
    cy = client.Height();
  }
  // The vertical codes serve both directions, because SB_LINEDOWN and SB_LINERIGHT and the other
  // pairs have equal values. Returns the page's position along the scrolled axis.
  int scroll(UINT message, UINT code) {
    SendMessage(canvas->m_hWnd, message, MAKEWPARAM(code, 0), 0);
    return message == WM_HSCROLL ? page().scrollX : page().scrollY;
  }
  int cx = 0, cy = 0;
};

TEST_F(ScrolledCanvas, LinesPagesAndEndsMoveTheViewWithinThePage) {
  // The received point lies at (600, 500) and its pen adds 3 pixels, so the page ends at 603 and
  // 503.
  EXPECT_EQ(page().extent.right, 603);
  EXPECT_EQ(page().extent.bottom, 503);
  ASSERT_LT(cx, 200); // the scroll bars took their room
  struct Case {
    UINT code;
    // The cases build on each other, each starting where the one before ended. A line is 7 pixels,
    // a page is the client size, and positions stay between 0 and the extent minus the client
    // size.
    int horizontal, vertical; // the positions after it
  } cases[] = {
    {SB_LINEDOWN, 7, 7},
    {SB_LINEDOWN, 14, 14},
    {SB_PAGEDOWN, 14 + cx, 14 + cy},
    {SB_BOTTOM, 603 - cx, 503 - cy},
    {SB_LINEDOWN, 603 - cx, 503 - cy},
    {SB_PAGEDOWN, 603 - cx, 503 - cy},
    {SB_PAGEUP, 603 - 2 * cx, 503 - 2 * cy},
    {SB_TOP, 0, 0},
    {SB_LINEUP, 0, 0},
    {SB_PAGEUP, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(scroll(WM_HSCROLL, c.code), c.horizontal) << c.code;
    EXPECT_EQ(scroll(WM_VSCROLL, c.code), c.vertical) << c.code;
    SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, 0, 0};
    // The scroll bar must show the same position as the page, also where a step was cut short at
    // an end.
    GetScrollInfo(canvas->m_hWnd, SB_HORZ, &si);
    EXPECT_EQ(si.nPos, c.horizontal);
  }
}

TEST_F(ScrolledCanvas, AStrokeOnAScrolledPageLiesInPageCoordinates) {
  scroll(WM_HSCROLL, SB_LINEDOWN);
  scroll(WM_VSCROLL, SB_LINEDOWN);
  stroke({{20, 20}});
  ASSERT_EQ(page().actions.size(), 2u);
  // Client position 20 plus one line of 7 gives 27 on the page, yet the dot still appears at 20 in
  // the window.
  EXPECT_EQ(page().actions[1].points[0].x, 27);
  EXPECT_EQ(page().actions[1].points[0].y, 27);
  EXPECT_EQ(guitest::pixelAt(canvas->m_hWnd, 20, 20), RGB(0, 0, 0));
}

TEST_F(Canvas, ASmallerWindowKeepsTheExtentWhileDrawingLiesBeyond) {
  struct Case {
    POINT drawn;
    int extentAfter;
  } cases[] = {
    {{180, 20}, 200}, // the drawing reaches 183, beyond the new edge: the page keeps its width
    {{20, 20}, 100},  // nothing beyond 100: the page shrinks with the window
  };
  for (const Case &c : cases) {
    make(DCS_FOCUSONCLICK, 200, 150);
    stroke({c.drawn});
    EXPECT_EQ(page().extent.right, 200);
    canvas->SetWindowPos(nullptr, 0, 0, 100, 150, SWP_NOMOVE | SWP_NOZORDER);
    uihost::pump();
    // The page keeps its old width of 200 in the first case; it isn't trimmed to the 183 that the
    // drawing needs.
    EXPECT_EQ(page().extent.right, c.extentAfter) << c.drawn.x;
    canvas->SetWindowPos(nullptr, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER);
    // A window wider than the page widens it in both cases.
    EXPECT_EQ(page().extent.right, 300);
  }
}

TEST_F(Canvas, OperationsWithoutAWindowDoNothing) {
  // This control never gets a window. Undo and redo stay silent here, unlike with a window, where
  // having nothing to undo or redo beeps.
  NEB_CDrawCtrl loose;
  loose.undo();
  loose.redo();
  loose.clearCurrentPage();
  EXPECT_EQ(beeps, 0);
  EXPECT_FALSE(loose.copyToClipboard());
  EXPECT_EQ(loose.getPageCount(), 1);
  // The two values passed in are replaced, not added to: the result has exactly 16 colours.
  std::vector<COLORREF> colours{1, 2};
  EXPECT_EQ(NEB_CDrawCtrl::getPalette(colours), 1);
  ASSERT_EQ(colours.size(), 16u);
  EXPECT_EQ(colours[9], RGB(128, 64, 0));
  EXPECT_EQ(colours[15], RGB(255, 128, 0));
}

TEST_F(Canvas, ANewWindowStartsItsIdsAtOneWithTheDefaultPen) {
  make();
  // The starting values differ from the expected ones, so an output that is never written fails
  // its check.
  int width = 0, style = -1, cap = -1;
  COLORREF colour = 1;
  canvas->getPenAttributes(&width, &colour, &style, &cap);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(colour, RGB(0, 0, 0));
  EXPECT_EQ(style, 0);
  EXPECT_EQ(cap, 0);
  stroke({{5, 5}});
  EXPECT_EQ(page().actions[0].id, 1);
  EXPECT_EQ(canvas->model().nextActionId(), 2);
}

} // namespace
