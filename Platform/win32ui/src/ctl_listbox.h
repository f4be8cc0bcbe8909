// The list box's state, shared with the combo box that runs a dropped list.
#pragma once

#include "ctl_internal.h"

#include <vector>

namespace ctl {

struct ListItem {
  u16 text;
  LPARAM data = 0;
  bool selected = false; // multiple and extended selection
};

struct ListBox {
  std::vector<ListItem> items;
  int cur = -1;   // the selection of a single-selection list
  int caret = 0;  // the item with the focus
  int anchor = 0; // where an extended selection started
  int top = 0;
  int itemHeight = 0; // 0: the font's
  HFONT font = nullptr;
  bool focused = false;
  bool tracking = false;
  HWND combo = nullptr; // the combo box that owns a dropped list
  bool sorted = false;  // a combo box's list sorts by the combo's style
  bool vbar = false;    // made with WS_VSCROLL: the bar comes and goes with the items
};

// Sent by a dropped list to its combo box with the input message in wParam and its
// lParam; the combo answers nonzero when it took the input.
constexpr UINT kComboListInput = WM_USER + 0x7F0;


} // namespace ctl
