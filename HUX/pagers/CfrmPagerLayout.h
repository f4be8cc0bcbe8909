// Where a notification window's controls go and how large it is: a function of the sizes its
// controls report, apart from the window, so that every case is checked without one. Also the
// position flags, the picture's scale divisor and the targets of the note's links.
#pragma once

#include <windows.h>
#include <afx.h>

#include <functional>
#include <vector>

struct CfrmPagerLayout {
  // The largest picture side shown, its frame included.
  static constexpr int kPictureLimit = 155;

  // One progress row: whether it has a label (its id is not -1).
  struct Row {
    bool labelled = true;
  };

  struct Input {
    int preferredWidth = 200;
    std::vector<int> buttonWidths; // preferred widths as the buttons report them
    SIZE banner{0, 0};             // preferred size of the warning banner's text
    bool infoShown = false;
    int infoWidth = 0;
    bool hasPicture = false;
    SIZE picture{0, 0}; // displayed size, frame included
    int headerExtent = 0;
    int lineHeight = 13;
    int countdownWidth = 60;
    // Message and detail texts: empty, or the line count (below 1: the whole text) and a
    // measure that gives the height of n lines (n >= 1) or of the whole text at a width (n < 1).
    bool hasMessage = false;
    int messageLines = -1;
    bool hasDetail = false;
    int detailLines = -1;
    std::function<int(int width, int lines)> measureMessage;
    std::function<int(int width, int lines)> measureDetail;
    std::vector<Row> rows;
    int itemTotal = 0;
    // The work area the window must stay inside (0: no limit).
    SIZE workArea{0, 0};
    // What the window's frame adds to the client size.
    SIZE frame{0, 0};
  };

  struct RowRects {
    RECT label{}, counter{}, status{}, bar{};
    bool labelShown = false, counterShown = false;
  };

  struct Result {
    int contentWidth = 0; // W
    SIZE client{0, 0};    // W + 6 by the final y
    RECT header{}, countdown{}, created{};
    bool bannerShown = false;
    RECT bannerRect{}, banner{};
    bool pictureShown = false;
    RECT picture{};
    bool messageShown = false;
    RECT message{};
    bool infoShown = false;
    RECT info{};
    std::vector<RowRects> rows;
    std::vector<int> separators;
    bool detailShown = false;
    RECT detail{};
    std::vector<RECT> buttons;
  };

  static Result compute(const Input &input);
  // The top left corner of a window of that size placed at (x, y) by the position flags.
  static POINT origin(int x, int y, UINT flags, int width, int height);
  // The smallest divisor that brings both sides, divided and rounded up, with the frame (both
  // edges together) within the limit.
  static int divisor(int width, int height, int frame);
  // The text link n of a note shows, the note marked up with its links as the pager shows it;
  // "^^" is a literal '^'. Empty when there is no such link.
  static CString noteLinkText(const CString &note, int n);

private:
  static int contentWidth(const Input &input);
  static Result place(const Input &input, int width, int messageCap, int detailCap);
};
