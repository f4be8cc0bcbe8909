// The classic frames drawn by the window manager, against golden images.
#include "DlgBuilder.h"
#include "UiTest.h"

#include "win32_dlg.h"

#include <gtest/gtest.h>

using namespace uitest;

namespace {

// Windows with different frame styles are created, the message queue is pumped so that they paint,
// and one window is captured and compared with a golden image by name. plainProc passes its
// messages on to DefWindowProc, so the frames, captions and scroll bars in the images come from
// default handling, and the inside from the class brush. The tests share the window class that
// frameClass registers.
LRESULT plainProc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(h, m, wp, lp); }

// The static initialiser runs once, on the first call; registering the same class name again would
// fail.
const TCHAR *frameClass() {
  static bool reg = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = TEXT("MarvaneFrame");
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    return RegisterClass(&wc) != 0;
  }();
  (void)reg;
  return TEXT("MarvaneFrame");
}

// TRUE for WM_INITDIALOG lets the dialog manager set the focus; FALSE for the rest asks for its
// default handling.
INT_PTR quietProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

class FrameGolden : public UiTest {};

TEST_F(FrameGolden, CaptionedResizableWindow) {
  HWND w = CreateWindowEx(0, frameClass(), TEXT("Members"), WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE,
                          8, 8, 180, 120, nullptr, nullptr, nullptr, nullptr);
  uihost::pump();
  expectGolden(uihost::captureWindow(w), "captioned", true);
}

TEST_F(FrameGolden, ToolWindow) {
  HWND w = CreateWindowEx(WS_EX_TOOLWINDOW, frameClass(), TEXT("Tools"),
                          WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE, 8, 8, 120, 80, nullptr,
                          nullptr, nullptr, nullptr);
  uihost::pump();
  expectGolden(uihost::captureWindow(w), "tool", true);
}

TEST_F(FrameGolden, DialogFrameWithClientEdge) {
  DlgBuilder t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE, 0, 4, 4, 100, 50, u"Question", 8,
               u"MS Shell Dlg");
  HWND dlg = CreateDialogIndirectParam(nullptr, t.get(), nullptr, quietProc, 0);
  ASSERT_TRUE(dlg);
  HWND edge = CreateWindowEx(WS_EX_CLIENTEDGE, frameClass(), TEXT(""), WS_CHILD | WS_VISIBLE, 10, 10, 60, 30, dlg,
                             nullptr, nullptr, nullptr);
  ASSERT_TRUE(edge);
  uihost::pump();
  expectGolden(uihost::captureWindow(dlg), "dialog", true);
}

TEST_F(FrameGolden, InactiveCaptionRepaintsWithoutText) {
  // no text in the caption: this golden holds whatever fonts there are
  HWND a = CreateWindowEx(0, frameClass(), TEXT(""), WS_POPUP | WS_CAPTION | WS_VISIBLE, 8, 8, 100, 60, nullptr,
                          nullptr, nullptr, nullptr);
  HWND b = CreateWindowEx(0, frameClass(), TEXT(""), WS_POPUP | WS_CAPTION | WS_VISIBLE, 120, 8, 100, 60, nullptr,
                          nullptr, nullptr, nullptr);
  // Activating b makes a inactive, and the pump then lets a repaint its caption before the
  // capture.
  SetActiveWindow(b);
  uihost::pump();
  expectGolden(uihost::captureWindow(a), "inactive-caption", false);
}

} // namespace
