// The menu table shared by the menu calls and the popup loop.
#pragma once

#include "wm_internal.h"

namespace wm {

struct MenuItem {
  UINT type = 0, state = 0, id = 0;
  HMENU sub = nullptr;
  HBITMAP checked = nullptr, unchecked = nullptr, bmp = nullptr;
  ULONG_PTR data = 0;
  u16 text;
};

struct Menu {
  bool popup = false;
  std::vector<MenuItem> items;
};

Menu *menuOf(HMENU h); // under lock(); null for no menu
void destroyMenuTree(HMENU h);
bool itemAt(HMENU h, size_t index, MenuItem &out); // a copy, taken under the lock
size_t itemCount(HMENU h);

} // namespace wm
