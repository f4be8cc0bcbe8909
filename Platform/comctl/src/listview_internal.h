// The list view's state, shared by its drawing and its messages.
#pragma once

#include "commctrl.h"

#include <string>
#include <vector>

namespace lv {
using u16 = std::u16string;

struct Item {
  std::vector<u16> texts; // the item's text, then its subitems'
  int image = -1;
  LPARAM param = 0;
  UINT state = 0;
  int indent = 0;
};

struct Column {
  u16 text;
  int cx = 60;
  int fmt = LVCFMT_LEFT;
  int subItem = 0;
};

struct ListView {
  std::vector<Item> items;
  std::vector<Column> columns;
  HIMAGELIST small = nullptr, normal = nullptr, stateList = nullptr;
  HFONT font = nullptr;
  DWORD exStyle = 0;
  int top = 0;
  int scrollX = 0;
  int focus = -1;
  int anchor = -1; // the selection mark
  int rowHeight = 17;
  int headerHeight = 0;
  UINT pressed = 0; // the button pressed in the control, until it is released
  int pressItem = -1;
  POINT pressPoint{0, 0};
  int track = -1;      // the column whose header divider is being dragged
  int trackWidth = 0;  // its width where the pointer is
  int trackGrab = 0;   // from the pointer to the divider when the drag began
  int trackLine = -1;  // where the drag line is drawn (client x), -1 when not drawn
  int headerPress = -1; // the header button held down, and whether the pointer is over it
  bool headerOver = false;
  u16 typed;           // the prefix typed so far, and when its last character came
  DWORD typedAt = 0;
  COLORREF bkColor = 0, textColor = 0;
  u16 empty;
  long long rowsPainted = 0; // rows drawn since the control was made
};

LRESULT listViewProc(HWND h, UINT m, WPARAM wp, LPARAM lp);

// Columns and the header (listview_header.cpp).
HFONT fontOf(const ListView *v);
int totalWidth(const ListView *v);
int columnLeft(const ListView *v, int column); // in client coordinates, scrolled
void updateScrollBars(HWND h, ListView *v);
void setScrollX(HWND h, ListView *v, int x);
LRESULT hscroll(HWND h, ListView *v, WPARAM code);
// The column whose right divider is under client x in the header, or -1.
int dividerAt(const ListView *v, int x);
// A column's width changed by the user: HDN_ITEMCHANGING (which may refuse), the change, HDN_ITEMCHANGED.
bool userSetWidth(HWND h, ListView *v, int column, int cx);
void setWidth(HWND h, ListView *v, int column, int cx);
int fittingWidth(HWND h, ListView *v, int column, bool useHeader);
void beginTrack(HWND h, ListView *v, int column, int x);
void moveTrack(HWND h, ListView *v, int x);
void endTrack(HWND h, ListView *v, bool cancel);
void dividerDoubleClick(HWND h, ListView *v, int column);
void drawTrackLine(HWND h, ListView *v, HDC dc);
// A header button pressed: released over it, HDN_ITEMCLICK then LVN_COLUMNCLICK.
void pressHeader(HWND h, ListView *v, int column);
void moveHeaderPress(HWND h, ListView *v, int x, int y);
void releaseHeader(HWND h, ListView *v, bool cancel);
} // namespace lv
