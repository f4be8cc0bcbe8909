// What the standard controls share. Only the window layer's sources include this header.
#pragma once

#include "wm_internal.h"

#include "win32_ctl.h"
#include "win32_error.h"

#include <string>

namespace ctl {
using wm::u16;

// Every control keeps its state object in its first window extra bytes.
template <class T> T *stateOf(HWND h) { return reinterpret_cast<T *>(GetWindowLongPtrW(h, 0)); }
template <class T> void setState(HWND h, T *s) { SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(s)); }

// Registers a standard class on first use of its (folded) name; false for other names.
bool registerStandardClass(const u16 &foldedName);

// WM_COMMAND with the control's id and a notification code to its parent.
void notifyParent(HWND h, WORD code);
// The brush the parent chooses for the control with WM_CTLCOLOR* (colours set in dc).
HBRUSH controlColors(HWND h, HDC dc, UINT ctlColorMsg);
// The control's font, or the system font when none was set.
HFONT fontOr(HFONT f);
// WM_QUERYUISTATE of the control (UISF_ bits).
UINT uiState(HWND h);
u16 windowText(HWND h);
// Draws a control's text with DrawTextW.
int drawText(HDC dc, const u16 &text, RECT *r, UINT format);
SIZE textSize(HDC dc, const u16 &text);
// Draws the thread's caret into the paint DC of h when h owns it and it is shown.
void drawCaret(HWND h, HDC dc);
bool pointIn(HWND h, LPARAM lp); // a client mouse position inside the client area
inline int xOf(LPARAM lp) { return short(LOWORD(lp)); }
inline int yOf(LPARAM lp) { return short(HIWORD(lp)); }

LRESULT buttonProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
LRESULT staticProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
LRESULT editProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
void editContextMenu(HWND h, LPARAM lp); // at a screen point, or -1 for the keyboard
LRESULT listBoxProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
LRESULT comboProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
LRESULT comboListProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
LRESULT scrollBarProc(HWND h, UINT m, WPARAM wp, LPARAM lp);

// Shows message boxes as the layer's own dialog (called once at start-up).
void installMessageBox();

// Scroll bars, for the control and for the window bars the non-client area shows.
// owner and which (SB_HORZ, SB_VERT or SB_CTL) name the bar; bar is in dc's coordinates.
void drawScrollBar(HDC dc, HWND owner, int which, const RECT &bar, bool vertical, const SCROLLINFO &si, bool enabled);
// Runs the mouse on a bar pressed at pt (screen coordinates) until the button goes up;
// target gets the WM_HSCROLL / WM_VSCROLL codes.
void trackScrollBar(HWND hwnd, int which, HWND target, bool vertical, const RECT &barScreen, POINT pt);
} // namespace ctl
