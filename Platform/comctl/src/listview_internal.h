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
  COLORREF bkColor = 0, textColor = 0;
  u16 empty;
  long long rowsPainted = 0; // rows drawn since the control was made
};

LRESULT listViewProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
} // namespace lv
