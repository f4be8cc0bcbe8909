// The chat window's geometry without a window: every pane combination, the splitter's limits
// and its distance to the input, the smallest size and the draw frame kept on the screen.
#include "CfrmChatLayout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Rectangles are compared as text so that a failed check prints all four edges of both sides.
std::string str(const RECT &r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

int width(const RECT &r) { return r.right - r.left; }
int height(const RECT &r) { return r.bottom - r.top; }

constexpr int kBar = 22;
const RECT kClient{0, 0, 492, 366}; // the client area of a 500 x 400 window

// The four flags are positional bools, so their order matters at each call. An offset of -1 leaves
// the splitter to the split argument; the resize test passes a real offset, which then outweighs
// it.
CfrmChatLayout layout(const RECT &client, bool tabs, bool inkShown, bool inkAvailable, bool paste, int split = 200,
                      int offset = -1) {
  CfrmChatLayout::Panes panes;
  panes.tabs = tabs;
  panes.inkShown = inkShown;
  panes.inkAvailable = inkAvailable;
  panes.paste = paste;
  return CfrmChatLayout::compute(client, kBar, panes, split, offset);
}

TEST(ChatLayout, PanesGiveTheInputAndButtonsTheirPlaces) {
  // The expected places are written as sums to show their parts. 402 is the left edge of Send (492
  // - 5 - 85), 28 is a 23 high button with its gap of 5, and 29 is a 24 high image button with the
  // same gap. So 366 - 28 - 29 puts the default row at 309, and a second row takes another 29.
  struct Case {
    bool inkShown, inkAvailable, paste;
    int inputHeight;
    bool pasteShown, inkButtons, inkToggle;
    int drawLeft, buttonRowTop;
  } const cases[] = {
      // default: input 40 high, image buttons beside it
      {false, false, false, 40, false, false, false, 402 + 16, 366 - 28 - 29},
      // paste: the button above Send, input 28 taller
      {false, false, true, 68, true, false, false, 402 + 16, 366 - 56 - 29},
      // ink available: the toggle joins the row
      {false, true, false, 40, false, false, true, 402 + 30, 366 - 28 - 29},
      // ink shown: 90 more, ink buttons under the image buttons
      {true, true, false, 130, false, true, true, 402 + 30, 366 - 28 - 58},
      {true, true, true, 158, true, true, true, 402 + 30, 366 - 56 - 58},
  };
  for (const Case &c : cases) {
    const CfrmChatLayout l = layout(kClient, false, c.inkShown, c.inkAvailable, c.paste);
    // Names the failing case by its three flags, such as 011 for ink available with paste.
    SCOPED_TRACE(testing::Message() << c.inkShown << c.inkAvailable << c.paste);
    EXPECT_EQ(c.inputHeight, height(l.input));
    EXPECT_EQ(kClient.bottom - 5, l.input.bottom);
    EXPECT_EQ(5, l.input.left);
    EXPECT_EQ(kClient.right - 5, l.send.right);
    EXPECT_EQ(kClient.bottom - 5, l.send.bottom);
    EXPECT_EQ(85, width(l.send));
    EXPECT_EQ(23, height(l.send));
    EXPECT_EQ(l.send.left - 5, l.input.right);
    EXPECT_EQ(c.pasteShown, l.pasteShown);
    if (c.pasteShown) {
      // One fixed place serves both paste cases, since showing ink moves only what lies above: 333
      // is 5 over the top of Send at 338.
      EXPECT_EQ(str(RECT{402, 310, 487, 333}), str(l.paste));
    }
    EXPECT_EQ(c.inkButtons, l.inkButtonsShown);
    EXPECT_EQ(c.inkToggle, l.inkToggleShown);
    EXPECT_EQ(c.drawLeft, l.draw.left);
    EXPECT_EQ(c.drawLeft + 29, l.import.left);
    EXPECT_EQ(c.buttonRowTop, l.draw.top);
    EXPECT_EQ(24, height(l.draw));
    // without tabs the view spans above the input, the list beside it
    EXPECT_EQ(str(RECT{185, kBar + 20, 487, l.input.top - 25}), str(l.view));
    EXPECT_EQ(l.input.top - 25, l.addUsers.bottom);
    EXPECT_EQ(l.addUsers.top - 5, l.list.bottom);
    EXPECT_EQ(175, width(l.list));
  }
}

TEST(ChatLayout, TheSplitterStaysWithinItsLimits) {
  EXPECT_EQ(130, layout(kClient, true, false, false, false, 0).splitY) << "a stored 0 comes back as 130";
  EXPECT_EQ(kClient.bottom - kBar - 130, layout(kClient, true, false, false, false, 5000).splitY);
  // The limit here is 366 - 22 - 130 - 90 - 28 = 96, below the minimum of 130, so the upper limit
  // wins when the two conflict.
  EXPECT_EQ(kClient.bottom - kBar - 130 - 90 - 28, layout(kClient, true, true, true, true, 5000).splitY);
  EXPECT_EQ(180, layout(kClient, true, false, false, false, 180).splitY);
}

TEST(ChatLayout, WithToolsAResizeKeepsTheTranscriptsHeight) {
  const CfrmChatLayout first = layout(kClient, true, false, false, false, 180);
  EXPECT_EQ(first.splitY - 5, first.addUsers.bottom);
  EXPECT_EQ(str(RECT{185, kBar + 20, 487, first.addUsers.bottom}), str(first.tabControl));
  EXPECT_EQ(str(RECT{5, 180 + 18, 487, first.input.top - 20}), str(first.view));
  const RECT taller{0, 0, 600, 566};
  // Both results of the first layout are fed back, as a resize must do. The client grows by 200,
  // so the splitter goes from 180 to 380 and the view stays 103 high; 380 is still under the upper
  // limit of 414, which would otherwise shorten the move.
  const CfrmChatLayout second = layout(taller, true, false, false, false, first.splitY, first.splitOffset);
  EXPECT_EQ(height(first.view), height(second.view));
  EXPECT_EQ(first.splitOffset, second.splitOffset);
  EXPECT_EQ(first.splitY + 200, second.splitY);
}

TEST(ChatLayout, SmallestSizeAndTheDrawFrameOnScreen) {
  EXPECT_EQ(350, CfrmChatLayout::minimumSize(false).x);
  EXPECT_EQ(370, CfrmChatLayout::minimumSize(false).y);
  EXPECT_EQ(460, CfrmChatLayout::minimumSize(true).y);
  EXPECT_EQ(str(RECT{505, 20, 805, 370}), str(CfrmChatLayout::drawFramePlace(RECT{0, 20, 500, 420}, 1024)));
  // To the right of the window the frame would end at 1024 + 5 + 300 = 1329, so it is placed to
  // end at 1024 and overlaps the window.
  EXPECT_EQ(str(RECT{724, 20, 1024, 370}), str(CfrmChatLayout::drawFramePlace(RECT{524, 20, 1024, 420}, 1024)))
      << "at the right edge it shifts left";
  // On a screen narrower than the frame, 200 - 300 would give a left edge of -100; it stops at 0
  // and the right side runs off instead.
  EXPECT_EQ(str(RECT{0, 0, 300, 350}), str(CfrmChatLayout::drawFramePlace(RECT{0, 0, 500, 400}, 200)));
}

} // namespace
