/*
 * Computes the chat window's child rectangles by arithmetic alone, working from the bottom edge
 * upwards. The button column and the input's top come first; the splitter is limited and set
 * against them, and the list, view and tab control then fill the space above the input. The
 * resulting splitter position and offset can be passed to the next call.
 */
#include "CfrmChatLayout.h"

#include <algorithm>

namespace {
constexpr int kGap = 5;
constexpr int kButtonWidth = 85, kButtonHeight = 23;
constexpr int kIconSize = 24;
constexpr int kListWidth = 175;
constexpr int kHeading = 20;

RECT box(int left, int top, int width, int height) { return RECT{left, top, left + width, top + height}; }
} // namespace

CfrmChatLayout CfrmChatLayout::compute(const RECT &c, int barHeight, const Panes &panes, int splitY, int splitOffset) {
  CfrmChatLayout out;
  out.bar = RECT{c.left, c.top, c.right, c.top + barHeight};
  const int top = c.top + barHeight;
  const int sendLeft = c.right - 90;
  out.send = box(sendLeft, c.bottom - 28, kButtonWidth, kButtonHeight);
  out.pasteShown = panes.paste;
  if (panes.paste)
    out.paste = box(sendLeft, c.bottom - 56, kButtonWidth, kButtonHeight);
  // Top edge of the highest text button; the icon rows stack upwards from it.
  const int column = panes.paste ? c.bottom - 56 : c.bottom - 28;
  const int inputTop = (panes.paste ? c.bottom - 73 : c.bottom - 45) - (panes.inkShown ? kInkHeight : 0);

  int rowTop = column - 29, rowBottom = column - 5;
  out.inkButtonsShown = panes.inkShown;
  if (panes.inkShown) {
    out.eraseInk = box(sendLeft + 16, column - 29, kIconSize, kIconSize);
    out.transcribe = box(sendLeft + 45, column - 29, kIconSize, kIconSize);
    // The ink buttons take the row next to the column, so the other icons move up by 29, one icon
    // plus the gap.
    rowTop = column - 58;
    rowBottom = column - 34;
  }
  out.input = RECT{c.left + kGap, inputTop, sendLeft - kGap, c.bottom - kGap};
  out.inkToggleShown = panes.inkAvailable;
  const int drawLeft = panes.inkAvailable ? sendLeft + 30 : sendLeft + 16;
  if (panes.inkAvailable)
    out.inkToggle = RECT{sendLeft + 1, rowTop, sendLeft + 1 + kIconSize, rowBottom};
  out.draw = RECT{drawLeft, rowTop, drawLeft + kIconSize, rowBottom};
  out.import = RECT{drawLeft + 29, rowTop, drawLeft + 29 + kIconSize, rowBottom};

  // The splitter keeps its distance to the input while the window is resized, within limits.
  if (splitOffset != -1)
    splitY = inputTop + splitOffset;
  splitY = std::max(splitY, kSplitMargin);
  const int margin = kSplitMargin + (panes.inkShown ? kInkHeight : 0) + (panes.paste ? kPasteHeight : 0);
  // The upper limit is applied last, so it wins in a window too small for both. With client top 0,
  // bottom 400, a bar of 30 and no extra panes it is 400 - 30 - 130 = 240; inputTop is 355, so the
  // offset is -115 and can't be taken for the -1 marker.
  splitY = std::min(splitY, c.bottom - top - margin);
  out.splitY = splitY;
  out.splitOffset = splitY - inputTop;

  const int addBottom = panes.tabs ? splitY - kGap : inputTop - 25;
  out.addUsers = RECT{c.left + kGap, addBottom - kButtonHeight, c.left + kGap + kListWidth, addBottom};
  out.list = RECT{c.left + kGap, top + kHeading, c.left + kGap + kListWidth, out.addUsers.top - kGap};
  if (!panes.tabs) {
    out.view = RECT{c.left + 185, top + kHeading, c.right - kGap, inputTop - 25};
    return out;
  }
  out.tabControl = RECT{c.left + 185, top + kHeading, c.right - kGap, addBottom};
  out.view = RECT{c.left + kGap, splitY + 18, c.right - kGap, inputTop - 20};
  return out;
}

POINT CfrmChatLayout::minimumSize(bool inkShown) { return POINT{kMinWidth, kMinHeight + (inkShown ? kInkHeight : 0)}; }

RECT CfrmChatLayout::drawFramePlace(const RECT &chat, int screenWidth) {
  const int width = 300, height = 350;
  int left = chat.right + kGap;
  left = std::min(left, screenWidth - width);
  // Applied last, so a screen narrower than the frame gives 0, not a negative left edge.
  left = std::max(left, 0);
  return box(left, chat.top, width, height);
}
