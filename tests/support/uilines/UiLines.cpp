// The window lines both client hosts share (UiLines.h).
#include "UiLines.h"

#include "commctrl.h"
#include "win32_ctl.h"
#include "ui_host.h"
#include "win32_string.h"
#include "win32_ui.h"
#include "win32_menuitems.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace uilines {

// Writes the handle as a decimal number, the form that handleOf reads back.
std::string handleText(HWND window) { return std::to_string(reinterpret_cast<uintptr_t>(window)); }

// Text that does not start with a number gives 0, a null handle, which the IsWindow checks then
// turn down.
HWND handleOf(const std::string &text) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(text.c_str(), nullptr, 10)));
}

// Keeps an answer on one line, since the reader takes one line at a time. Each break character is
// replaced singly, so "a\r\nb" becomes "a||b" and the length stays the same.
std::string oneLine(std::string text) {
  for (char &c : text)
    if (c == '\n' || c == '\r')
      c = '|';
  return text;
}

std::string textOf(HWND window) {
  const int length = ::GetWindowTextLengthA(window);
  // One more than the length, for the terminating null.
  std::string text(size_t(length > 0 ? length : 0) + 1, '\0');
  // Cut to the count really copied, because the length reported beforehand may be larger than the
  // text.
  text.resize(size_t(::GetWindowTextA(window, &text[0], length + 1)));
  return oneLine(text);
}

std::string classOf(HWND window) {
  char name[128] = {};
  ::GetClassNameA(window, name, sizeof name - 1);
  return name;
}

// Returns the first match in the order EnumWindows gives, or null. The comparison uses textOf, so
// a line break in a window's title must be written as "|" in the title searched for.
HWND windowTitled(const std::string &title) {
  // The callback is a plain function that cannot capture, so the title and the result travel
  // through its LPARAM.
  struct Search {
    const std::string *title;
    HWND found;
  } search{&title, nullptr};
  ::EnumWindows(
      [](HWND window, LPARAM out) -> BOOL {
        auto *search = reinterpret_cast<Search *>(out);
        // Only this thread's windows: asking another thread's for its text waits on that thread.
        if (::GetWindowThreadProcessId(window, nullptr) != ::GetCurrentThreadId() || !::IsWindowVisible(window) ||
            textOf(window) != *search->title)
          return TRUE;
        search->found = window;
        // FALSE ends the enumeration, which keeps the first match from being overwritten.
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// EnumChildWindows goes down through all levels, while GetDlgItem looks at direct children only.
// If an id occurs more than once, the first one met wins.
HWND descendantWithId(HWND window, int id) {
  struct Search {
    int id;
    HWND found;
  } search{id, nullptr};
  ::EnumChildWindows(
      window,
      [](HWND child, LPARAM out) -> BOOL {
        auto *search = reinterpret_cast<Search *>(out);
        if (::GetDlgCtrlID(child) != search->id)
          return TRUE;
        search->found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Id 0 stands for the window itself. Other ids are looked for among the direct children first, so
// a control there wins over one of the same id deeper down. Null means no such control, or a
// handle that is no longer a window.
HWND controlOf(HWND window, int id) {
  if (!::IsWindow(window))
    return nullptr;
  HWND control = id != 0 ? ::GetDlgItem(window, id) : window;
  // Pages placed on a window (the tabs of the calendar) hold controls of their own.
  return control != nullptr ? control : descendantWithId(window, id);
}

// Typed as keys reach an edit: focus, caret at the end, one character at a time. A control
// that holds its edit (the message pane) is typed into through that edit.
void typeInto(HWND control, const std::string &text) {
  // Only direct children are tried, and a hidden edit is passed over. Without a visible one the
  // keys go to the control itself.
  if (classOf(control) != "Edit")
    for (HWND child = ::GetWindow(control, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT))
      if (classOf(child) == "Edit" && ::IsWindowVisible(child)) {
        control = child;
        break;
      }
  ::SetFocus(control);
  ::SendMessageW(control, EM_SETSEL, WPARAM(-2), LPARAM(-1));
  // Sent as UTF-16 units, so a character beyond the 16-bit range takes two messages: U+1F600 goes
  // as D83D and then DE00.
  for (char16_t unit : win32::toUtf16(text))
    ::SendMessageW(control, WM_CHAR, WPARAM(unit), 1);
}

namespace {

// Ends with "window done" whether or not the window was found, so a reader can read on until that
// line.
void printWindow(const std::string &title, const Host &host) {
  HWND window = windowTitled(title);
  if (window == nullptr) {
    host.print("window none");
    host.print("window done");
    return;
  }
  RECT place{};
  ::GetWindowRect(window, &place);
  // Position in screen coordinates, then width and height: left 100 and right 500 print as 100 and
  // 400.
  host.print("window " + handleText(window) + " " + std::to_string(place.left) + " " + std::to_string(place.top) + " " +
             std::to_string(place.right - place.left) + " " + std::to_string(place.bottom - place.top));
  ::EnumChildWindows(
      window,
      [](HWND child, LPARAM out) -> BOOL {
        // Passing the address of host is sound because EnumChildWindows returns only after its
        // last callback.
        reinterpret_cast<const Host *>(out)->print(
            "control " + std::to_string(::GetDlgCtrlID(child)) + " " + classOf(child) + " " +
            std::to_string(::IsWindowEnabled(child) ? 1 : 0) + " " + std::to_string(::IsWindowVisible(child) ? 1 : 0) +
            " " + textOf(child));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&host));
  host.print("window done");
}

// A list view's rows with its columns after the first, each after " | "; a list box's texts.
void printStandardRows(HWND control, const Host &host) {
  if (classOf(control) == "SysListView32") {
    int columns = 1;
    // The column's mask is 0, so no data is asked for and just the success of the call counts.
    // With three columns, indexes 1 and 2 succeed and 3 fails, leaving 3. Column 0 is counted
    // without asking, so a list view that has no columns still prints its item texts.
    for (LVCOLUMNA column{}; ::SendMessageA(control, LVM_GETCOLUMNA, WPARAM(columns), reinterpret_cast<LPARAM>(&column));)
      ++columns;
    const int count = int(::SendMessageA(control, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
      std::string line = "row ";
      for (int column = 0; column < columns; ++column) {
        // Cleared for each cell, so a cell the control leaves unfilled prints as empty.
        char text[1024] = {};
        LVITEMA item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof text - 1;
        ::SendMessageA(control, LVM_GETITEMTEXTA, WPARAM(row), reinterpret_cast<LPARAM>(&item));
        line += std::string(column > 0 ? " | " : "") + text;
      }
      host.print(line);
    }
  } else if (classOf(control) == "ListBox") {
    const int count = int(::SendMessageA(control, LB_GETCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
      // LB_GETTEXTLEN does not count the terminating null, but LB_GETTEXT writes it, hence the 1.
      // The resize below drops it again.
      std::string text(size_t(::SendMessageA(control, LB_GETTEXTLEN, WPARAM(row), 0)) + 1, '\0');
      text.resize(size_t(::SendMessageA(control, LB_GETTEXT, WPARAM(row), reinterpret_cast<LPARAM>(&text[0]))));
      host.print("row " + text);
    }
  }
}

// The messages are sent, not posted, so the answer line is printed after the click's handlers have
// returned.
void click(HWND window, HWND control, int id, const Host &host) {
  if (control == nullptr || control == window) {
    // No control of that id: the command of a menu item or accelerator.
    ::SendMessageW(window, WM_COMMAND, WPARAM(id), 0);
    host.print("click command");
  } else if (!::IsWindowEnabled(control) || !::IsWindowVisible(control)) {
    // A mouse could not click such a control either, so nothing is sent and the test is told.
    host.print("click disabled");
  } else if (classOf(control) == "Button") {
    ::SendMessageW(control, BM_CLICK, 0, 0);
    host.print("click done");
  } else {
    // Buttons of their own class (icon buttons) report a click to their parent.
    ::SendMessageW(::GetParent(control), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
    host.print("click done");
  }
}

// The control takes the focus and the key is pressed and let go there, with Ctrl held when
// asked, as the keyboard delivers it.
void pressKey(HWND control, const std::string &argument, const Host &host) {
  // True only when the prefix stands at the start: "ctrl+c" gives Ctrl and the key "c".
  const bool ctrl = argument.rfind("ctrl+", 0) == 0;
  const std::string key = ctrl ? argument.substr(5) : argument;
  // Takes exactly one letter or digit; a name such as "enter" gives "key none" and sends nothing.
  // The cast is needed because isalnum is undefined for negative char values.
  if (key.size() != 1 || !std::isalnum(static_cast<unsigned char>(key[0]))) {
    host.print("key none");
    return;
  }
  // The virtual-key codes of letters and digits equal their uppercase ASCII codes, so "a" becomes
  // 0x41.
  const int vk = std::toupper(static_cast<unsigned char>(key[0]));
  ::SetFocus(control);
  if (ctrl)
    win32ui::injectKey(VK_CONTROL, true, u"");
  // Ctrl with a letter makes no text a control would type.
  win32ui::injectKey(vk, true, ctrl ? u"" : win32::toUtf16(key));
  // Let go in reverse order, the key before Ctrl, so that Ctrl is held for the whole stroke and
  // not left down afterwards.
  win32ui::injectKey(vk, false, u"");
  if (ctrl)
    win32ui::injectKey(VK_CONTROL, false, u"");
  host.print("key done");
}

// Returns true even when the window or control is missing: the command was recognised, and the
// failure is told in the printed line.
bool runControlLine(const std::string &what, std::istringstream &in, const Host &host) {
  std::string handle;
  // Stays 0 when the line gives no id, which controlOf takes as the window itself.
  int id = 0;
  in >> handle >> id;
  HWND window = handleOf(handle);
  if (!::IsWindow(window)) {
    host.print(what + " none");
    return true;
  }
  HWND control = controlOf(window, id);
  // Comes before the null check because click gives a missing control a meaning of its own, a menu
  // command.
  if (what == "click") {
    click(window, control, id, host);
    return true;
  }
  if (control == nullptr) {
    host.print(what + " none");
    return true;
  }
  if (what == "text") {
    host.print("text " + textOf(control));
  } else if (what == "rows") {
    // The host may print the rows of its own controls; the standard reading is used when it has no
    // such function or that function returns false.
    if (!host.ownRows || !host.ownRows(control))
      printStandardRows(control, host);
    host.print("rows done");
  } else if (what == "key") {
    std::string argument;
    in >> argument;
    if (argument.empty())
      host.print("key none");
    else
      pressKey(control, argument, host);
  } else {
    std::string text;
    // Takes the rest of the line: spaces inside the text are kept, those before it are dropped.
    std::getline(in >> std::ws, text);
    typeInto(control, text);
    host.print("type done");
  }
  return true;
}

// Each open popup menu's items, from the first level to the deepest, as the stylus finds them.
void printMenus(const Host &host) {
  // "#32768" is the window class of popup menus. Passing the last popup found makes the search go
  // on behind it.
  for (HWND popup = ::FindWindowExW(nullptr, nullptr, u"#32768", nullptr); popup != nullptr;
       popup = ::FindWindowExW(nullptr, popup, u"#32768", nullptr)) {
    if (!::IsWindowVisible(popup)) continue;
    const auto menu = reinterpret_cast<HMENU>(::SendMessageW(popup, MN_GETHMENU, 0, 0));
    for (int item = 0; menu != nullptr && item < ::GetMenuItemCount(menu); ++item) {
      RECT place{};
      // An item without a rectangle has no place to tap and is left out.
      if (!::GetMenuItemRect(nullptr, menu, UINT(item), &place)) continue;
      // The rectangle is in screen coordinates; the call below turns its middle into a point
      // relative to the popup, which matches the handle printed with it.
      POINT middle{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
      ::ScreenToClient(popup, &middle);
      char text[256] = {};
      ::GetMenuStringA(menu, UINT(item), text, sizeof text - 1, MF_BYPOSITION);
      const UINT state = ::GetMenuState(menu, UINT(item), MF_BYPOSITION);
      host.print("menuitem " + handleText(popup) + " " + std::to_string(middle.x) + " " + std::to_string(middle.y) +
                 " " + ((state & (MF_GRAYED | MF_DISABLED)) ? "0" : "1") + " " + text);
    }
  }
}

} // namespace

// Expects the command word already taken from the stream. False means the word is not handled here
// and nothing was printed, so the caller can try it itself; "pagers" counts as unknown when the
// host has no function for it.
bool run(const std::string &what, std::istringstream &in, const Host &host) {
  if (what == "window") {
    std::string title;
    std::getline(in >> std::ws, title);
    printWindow(title, host);
  } else if (what == "click" || what == "type" || what == "text" || what == "rows" || what == "key") {
    return runControlLine(what, in, host);
  } else if (what == "capture") {
    std::string path;
    in >> path;
    // Without a main window nothing is captured and the answer is "capture failed".
    HWND main = host.mainWindow ? host.mainWindow() : nullptr;
    const bool saved = main != nullptr && uihost::savePng(uihost::captureWindow(main), path);
    host.print(std::string("capture ") + (saved ? "saved" : "failed"));
  } else if (what == "answer") {
    std::string kind, value;
    in >> kind;
    std::getline(in >> std::ws, value);
    // A host without an answer function gives the same error line as a kind it refuses.
    host.print(host.answer && host.answer(kind, value) ? "answer queued" : "error unknown answer " + kind);
  } else if (what == "menus") {
    printMenus(host);
    host.print("menus done");
  } else if (what == "pagers" && host.pagers) {
    host.pagers();
    host.print("pagers shown");
  } else {
    return false;
  }
  return true;
}

} // namespace uilines
