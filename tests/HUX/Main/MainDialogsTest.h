// Helpers for the main window's dialogs with peers: a modal dialog found by its caption and
// driven step by step from inside its modal loop, and the rows of its lists as text.
#pragma once

#include "GuiTest.h"
#include "MainWindowPeers.h"

#include "NEB_CListCtrl.h"

#include <functional>
#include <string>
#include <vector>

namespace maintest {

using Texts = std::vector<std::string>;

// Steps run inside the modal loop of the dialog with this caption; each gets the dialog's
// object. The dialog is shown first, as its loop would show it.
template <class Dialog>
std::vector<std::function<void(HWND)>> dialogSteps(const std::string &caption,
                                                   std::vector<std::function<void(Dialog &)>> steps) {
  std::vector<std::function<void(HWND)>> wrapped;
  for (auto &step : steps)
    wrapped.push_back([caption, step](HWND) {
      HWND found = ::FindWindowA(nullptr, caption.c_str());
      ASSERT_NE(nullptr, found) << caption;
      if (!::IsWindowVisible(found))
        ::ShowWindow(found, SW_SHOWNORMAL);
      step(*static_cast<Dialog *>(CWnd::FromHandlePermanent(found)));
    });
  return wrapped;
}

// Every row of a list in index order: its text, " (hidden)" when hidden, " *" when selected.
inline Texts listRows(NEB_CListCtrl &list) {
  Texts rows;
  for (int i = list.getNextItem(-1, 0); i != -1; i = list.getNextItem(i, 0)) {
    std::string row = std::string(list.getItemText(i));
    if (list.getItemState(i, NEB_LCIS_HIDDEN) != 0)
      row += " (hidden)";
    if (list.getItemState(i, NEB_LCIS_SELECTED) != 0)
      row += " *";
    rows.push_back(row);
  }
  return rows;
}

// Selects the row with this text as a click with Ctrl would (the list tells its parent).
inline void selectRow(NEB_CListCtrl &list, const char *text, bool selected = true) {
  const int row = list.findItemText(-1, text);
  ASSERT_NE(-1, row) << text;
  list.setItemState(row, NEB_LCIS_SELECTED, selected ? NEB_LCIS_SELECTED : 0);
}

inline RECT childRect(HWND dialog, int id) {
  RECT r{};
  HWND child = ::GetDlgItem(dialog, id);
  if (child == nullptr)
    return r;
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

inline std::string rectText(const RECT &r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

inline RECT clientRect(HWND window) {
  RECT r{};
  ::GetClientRect(window, &r);
  return r;
}

} // namespace maintest
