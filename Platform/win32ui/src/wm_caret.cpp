// The caret: one per thread, owned by a window. Controls that edit text draw it where it
// stands while it is shown; it does not blink, so that screens compare exactly.
#include "ctl_internal.h"

namespace {
struct Caret {
  HWND owner = nullptr;
  int width = 1, height = 1;
  POINT pos{0, 0};
  int hidden = 1; // shown when it drops to 0
};
thread_local Caret t_caret;

void repaintCaret() {
  if (!t_caret.owner) return;
  RECT r{t_caret.pos.x, t_caret.pos.y, t_caret.pos.x + t_caret.width, t_caret.pos.y + t_caret.height};
  InvalidateRect(t_caret.owner, &r, FALSE);
}
} // namespace

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
  if (!IsWindow(hwnd)) return FALSE;
  DestroyCaret();
  t_caret.owner = hwnd;
  t_caret.width = width > 0 ? width : 1;
  t_caret.height = height > 0 ? height : 1;
  t_caret.pos = POINT{0, 0};
  t_caret.hidden = 1;
  return TRUE;
}

BOOL DestroyCaret() {
  if (!t_caret.owner) return FALSE;
  repaintCaret();
  t_caret = Caret{};
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  if (!t_caret.owner || (hwnd && hwnd != t_caret.owner) || t_caret.hidden == 0) return FALSE;
  if (--t_caret.hidden == 0) repaintCaret();
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  if (!t_caret.owner || (hwnd && hwnd != t_caret.owner)) return FALSE;
  if (t_caret.hidden++ == 0) repaintCaret();
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  if (!t_caret.owner) return FALSE;
  repaintCaret();
  t_caret.pos = POINT{x, y};
  repaintCaret();
  return TRUE;
}

BOOL GetCaretPos(LPPOINT pt) {
  if (!pt) return FALSE;
  *pt = t_caret.pos;
  return TRUE;
}

UINT GetCaretBlinkTime() { return 530; }

namespace ctl {
// Draws the caret into the owner's paint DC when it is shown there.
void drawCaret(HWND h, HDC dc) {
  if (t_caret.owner != h || t_caret.hidden != 0) return;
  PatBlt(dc, t_caret.pos.x, t_caret.pos.y, t_caret.width, t_caret.height, DSTINVERT);
}
} // namespace ctl
