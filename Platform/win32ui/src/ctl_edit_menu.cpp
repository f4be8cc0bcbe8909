// The edit control's context menu: Undo, Cut, Copy, Paste, Delete and Select All, each
// enabled as the control's state allows, sent back to the control as its messages.
#include "ctl_internal.h"
#include "win32_ctl.h"

namespace ctl {
namespace {
const UINT kSelectAll = 0xB1; // EM_SETSEL's value, as the classic menu numbers it
}

void editContextMenu(HWND h, LPARAM lp) {
  if (GetFocus() != h) SetFocus(h);
  DWORD start = 0, end = 0;
  SendMessageW(h, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const LONG style = GetWindowLongW(h, GWL_STYLE);
  const bool readOnly = style & ES_READONLY, password = SendMessageW(h, EM_GETPASSWORDCHAR, 0, 0) != 0;
  const bool selection = start != end, length = GetWindowTextLengthW(h) > 0;
  auto on = [](bool b) { return b ? MF_ENABLED : MF_GRAYED; };
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING | on(SendMessageW(h, EM_CANUNDO, 0, 0) && !readOnly), WM_UNDO, u"&Undo");
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m, MF_STRING | on(selection && !readOnly && !password), WM_CUT, u"Cu&t");
  AppendMenuW(m, MF_STRING | on(selection && !password), WM_COPY, u"&Copy");
  AppendMenuW(m, MF_STRING | on(!readOnly && (IsClipboardFormatAvailable(CF_UNICODETEXT) || IsClipboardFormatAvailable(CF_TEXT))),
              WM_PASTE, u"&Paste");
  AppendMenuW(m, MF_STRING | on(selection && !readOnly), WM_CLEAR, u"&Delete");
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m, MF_STRING | on(length && !(start == 0 && end == DWORD(GetWindowTextLengthW(h)))), kSelectAll,
              u"Select &All");
  POINT p{short(LOWORD(lp)), short(HIWORD(lp))};
  if (lp == LPARAM(-1) || lp == LPARAM(0xFFFFFFFF)) {
    // from the keyboard: at the middle of the control
    RECT r;
    GetClientRect(h, &r);
    p = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(h, &p);
  }
  UINT cmd = UINT(TrackPopupMenu(m, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, p.x, p.y, 0, h, nullptr));
  DestroyMenu(m);
  if (!cmd || !IsWindow(h)) return;
  if (cmd == kSelectAll) SendMessageW(h, EM_SETSEL, 0, -1);
  else SendMessageW(h, cmd, 0, 0);
}
} // namespace ctl
