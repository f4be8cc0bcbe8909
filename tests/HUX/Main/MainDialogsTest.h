// Helpers for the main window's dialogs with peers: a modal dialog found by its caption and
// driven step by step from inside its modal loop, and the rows of its lists as text.
#pragma once

#include "GuiTest.h"
#include "MainWindowPeers.h"

#include "NEB_CListCtrl.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace maintest {

using Texts = std::vector<std::string>;

// Steps run one by one from inside modal loops, each on the window with its caption, found by
// that caption (a nested dialog is not the active window until its loop shows it). The window
// is shown first, as its loop would show it. A window that never comes fails the test and the
// active dialog is cancelled.
class DialogScript {
public:
  using Step = std::pair<std::string, std::function<void(HWND)>>;
  explicit DialogScript(std::vector<Step> steps) : m_steps(std::move(steps)) {
    static bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = driverProc;
      wc.lpszClassName = "MainDialogsScript";
      return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    current() = this;
    m_driver = CreateWindowExA(0, "MainDialogsScript", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    PostMessage(m_driver, WM_APP, 0, 0);
  }
  ~DialogScript() {
    current() = nullptr;
    DestroyWindow(m_driver);
  }
  bool finished() const { return m_next == m_steps.size(); }

private:
  static DialogScript *&current() {
    static DialogScript *script = nullptr;
    return script;
  }
  static LRESULT driverProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    DialogScript *s = current();
    if (m != WM_APP || s == nullptr || s->m_next >= s->m_steps.size())
      return DefWindowProcA(h, m, wp, lp);
    const Step &step = s->m_steps[s->m_next];
    HWND found = ::FindWindowA(nullptr, step.first.c_str());
    if (found == nullptr || !::IsWindowEnabled(found)) {
      if (std::chrono::steady_clock::now() < s->m_deadline) {
        PostMessage(h, WM_APP, 0, 0);
      } else {
        ADD_FAILURE() << "no window \"" << step.first << "\"";
        s->m_next = s->m_steps.size();
        if (HWND active = ::GetActiveWindow())
          ::PostMessage(active, WM_COMMAND, IDCANCEL, 0);
      }
      return 0;
    }
    if (!::IsWindowVisible(found))
      ::ShowWindow(found, SW_SHOWNORMAL);
    ++s->m_next;
    step.second(found); // a step may pump; the next one is posted only when this one is done
    s->m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    PostMessage(h, WM_APP, 0, 0);
    return 0;
  }
  std::vector<Step> m_steps;
  size_t m_next = 0;
  HWND m_driver = nullptr;
  std::chrono::steady_clock::time_point m_deadline;
};

// One step on the dialog object with this caption.
template <class Dialog>
DialogScript::Step on(const std::string &caption, std::function<void(Dialog &)> step) {
  return {caption, [step](HWND h) { step(*static_cast<Dialog *>(CWnd::FromHandlePermanent(h))); }};
}

// Steps on one dialog.
template <class Dialog>
std::vector<DialogScript::Step> dialogSteps(const std::string &caption,
                                            std::vector<std::function<void(Dialog &)>> steps) {
  std::vector<DialogScript::Step> out;
  for (auto &step : steps)
    out.push_back(on<Dialog>(caption, step));
  return out;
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

// The client area as the screen shows it (the caption's icon differs between programs).
inline void expectClientGolden(HWND window, const std::string &name) {
  RECT client{};
  ::GetClientRect(window, &client);
  ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT *>(&client), 2);
  // One whole repaint: the picture does not depend on which partial repaints came before.
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  uihost::pump();
  uitest::expectGolden(uihost::captureRect(client), name, true);
}

inline RECT clientRect(HWND window) {
  RECT r{};
  ::GetClientRect(window, &r);
  return r;
}

} // namespace maintest
