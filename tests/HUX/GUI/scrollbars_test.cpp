// The tree's and the text view's own scroll bars at sizes near their content: a bar that
// shows narrows the area, which must not hide it again (nor lay the control out without end).
#include "MultiTest.h"
#include "NEB_CEdit.h"

using namespace multitest;

namespace {

struct Shown {
  bool horizontal, vertical;
};

Shown barsOf(HWND window) {
  const DWORD style = DWORD(GetWindowLong(window, GWL_STYLE));
  return Shown{(style & WS_HSCROLL) != 0, (style & WS_VSCROLL) != 0};
}

SIZE windowSize(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

class ScrollBarsNearContent : public MultiTest {};

// Every size within a bar's width of a one-item tree's content, each entered from a size
// where both bars show: each bar shows exactly when the area it leaves is not larger than the
// content, and a tree that fits whole shows none.
TEST_F(ScrollBarsNearContent, TreeBarsMatchTheContentAtEverySize) {
  make(0, 300, 300);
  add(TEXT("Only item of the tree"));
  uihost::pump();
  const SIZE extent = tree->getContentSize();
  ASSERT_GT(extent.cx, 20);
  ASSERT_GT(extent.cy, 10);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  for (int cx = extent.cx - bar - 2; cx <= extent.cx + bar + 2; ++cx)
    for (int cy = extent.cy - bar - 2; cy <= extent.cy + bar + 2; ++cy) {
      tree->MoveWindow(10, 10, extent.cx / 2, extent.cy / 2, TRUE);
      ASSERT_TRUE(barsOf(tree->m_hWnd).horizontal && barsOf(tree->m_hWnd).vertical);
      tree->MoveWindow(10, 10, cx, cy, TRUE);
      RECT client;
      tree->GetClientRect(&client);
      const Shown shown = barsOf(tree->m_hWnd);
      EXPECT_EQ(shown.horizontal, client.right <= extent.cx) << cx << " x " << cy;
      EXPECT_EQ(shown.vertical, client.bottom <= extent.cy) << cx << " x " << cy;
      const SIZE outer = windowSize(tree->m_hWnd);
      if (outer.cx > extent.cx && outer.cy > extent.cy) {
        EXPECT_FALSE(shown.horizontal || shown.vertical) << cx << " x " << cy << ": the tree fits whole";
      }
    }
}

class TextViewNearContent : public guitest::GuiTest {
protected:
  void TearDown() override {
    if (view.m_hWnd) view.DestroyWindow();
    guitest::GuiTest::TearDown();
  }
  NEB_CEdit view;
};

// The text view from 5 to 40 pixels wide, each width entered from a wide view with its bar
// showing: the text keeps wrapping, and the bar shows exactly when the wrapped text is not
// shorter than the view.
TEST_F(TextViewNearContent, NarrowViewsWrapAndDecideTheirBarOnce) {
  HWND owner = guitest::makeParent(300, 200);
  ASSERT_TRUE(view.Create(0, WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 40), CWnd::FromHandle(owner), 7));
  view.setText(TEXT("one two three four five six seven eight nine ten eleven twelve"), FALSE);
  for (const int height : {30, 45}) {
    for (int width = 5; width <= 40; ++width) {
      view.MoveWindow(10, 10, 60, height, TRUE);
      ASSERT_TRUE(barsOf(view.m_hWnd).vertical) << "the text overflows a view 60 pixels wide";
      view.MoveWindow(10, 10, width, height, TRUE);
      EXPECT_GT(view.textFormat().getWidth(), 4) << width << ": a narrow view still wraps";
      EXPECT_GT(view.textFormat().getLineCount(), 1) << width;
      SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
      GetScrollInfo(view.m_hWnd, SB_VERT, &si);
      RECT client;
      view.GetClientRect(&client);
      EXPECT_EQ(barsOf(view.m_hWnd).vertical, si.nMax > 0 && client.bottom <= si.nMax) << width << " x " << height;
    }
  }
}

} // namespace
