// Painting costs of the window layer on screens of 640 x 480 and 1920 x 1080, offscreen: a
// full repaint and a one-line scroll of a 600 x 400 report list, a 16 x 16 blit from a
// 1024 x 1024 bitmap against one from a 16 x 16 bitmap, and a 1-pixel move of a dialog of
// eight windows (the dialog, the list and six buttons), in ms. A scroll should cost less than
// a repaint, and a blit should cost what its own pixels cost, whatever the size of its source.
#include "commctrl.h"
#include "ui_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

HWND makeReport(HWND parent) {
  HWND l = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, 5, 5, 600, 400,
                           parent, nullptr, nullptr, nullptr);
  SendMessageW(l, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
  const char16_t *heads[] = {u"Name", u"Size", u"Kind", u"Changed"};
  for (int c = 0; c < 4; ++c) {
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = const_cast<LPWSTR>(heads[c]);
    col.cx = 140;
    SendMessageW(l, LVM_INSERTCOLUMNW, WPARAM(c), reinterpret_cast<LPARAM>(&col));
  }
  for (int i = 0; i < 500; ++i) {
    std::u16string name = u"report line ";
    for (char ch : std::to_string(i)) name += char16_t(ch);
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    it.iItem = i;
    it.pszText = const_cast<LPWSTR>(name.c_str());
    SendMessageW(l, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    for (int c = 1; c < 4; ++c) {
      LVITEMW sub{};
      sub.iSubItem = c;
      sub.pszText = const_cast<LPWSTR>(c == 1 ? u"12 KB" : c == 2 ? u"Document" : u"13.12.2026 09:30");
      SendMessageW(l, LVM_SETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&sub));
    }
  }
  return l;
}

// The time of one blit of 16 x 16 pixels from a square bitmap of the given side.
double blitMs(int side, int repeats) {
  HDC screen = GetDC(nullptr);
  HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
  HBITMAP big = CreateCompatibleBitmap(screen, side, side), small = CreateCompatibleBitmap(screen, 64, 64);
  HGDIOBJ oldFrom = SelectObject(from, big), oldTo = SelectObject(to, small);
  auto t0 = Clock::now();
  for (int k = 0; k < repeats; ++k) BitBlt(to, k % 48, 0, 16, 16, from, side / 2, side / 2, SRCCOPY);
  double ms = msSince(t0) / repeats;
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteObject(big);
  DeleteObject(small);
  DeleteDC(from);
  DeleteDC(to);
  ReleaseDC(nullptr, screen);
  return ms;
}

void run(int cx, int cy, int repeats) {
  win32ui::setScreenSize(cx, cy);
  HWND dialog = CreateWindowExW(0, u"BenchDialog", u"Report", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 10, 10, 615,
                                470, nullptr, nullptr, nullptr, nullptr);
  HWND list = makeReport(dialog);
  for (int b = 0; b < 6; ++b)
    CreateWindowExW(0, u"Button", u"Button", WS_CHILD | WS_VISIBLE, 5 + b * 100, 410, 90, 24, dialog, nullptr, nullptr,
                    nullptr);
  uihost::pump();
  UpdateWindow(dialog);

  auto t0 = Clock::now();
  for (int k = 0; k < repeats; ++k) {
    InvalidateRect(list, nullptr, TRUE);
    UpdateWindow(list);
  }
  double repaint = msSince(t0) / repeats;

  t0 = Clock::now();
  for (int k = 0; k < repeats; ++k) {
    SendMessageW(list, WM_VSCROLL, SB_LINEDOWN, 0);
    UpdateWindow(list);
  }
  double scroll = msSince(t0) / repeats;

  t0 = Clock::now();
  for (int k = 0; k < repeats; ++k) {
    SetWindowPos(dialog, nullptr, 10 + (k % 2), 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    uihost::pump();
  }
  double move = msSince(t0) / repeats;
  if (SendMessageW(list, LVM_GETTOPINDEX, 0, 0) != repeats) std::printf("the list did not scroll\n");

  std::printf("%4d x %-4d  full repaint %7.3f ms | one-line scroll %7.3f ms | 1-px move %7.3f ms\n", cx, cy, repaint,
              scroll, move);
  DestroyWindow(dialog);
}

} // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("MARVANE_WINDOW_SESSION", "off", 1);
  uihost::start(640, 480);
  InitCommonControls();
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = reinterpret_cast<LPCWSTR>(u"BenchDialog");
  RegisterClassW(&wc);
  int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  run(640, 480, repeats);
  run(1920, 1080, repeats);
  const int blits = repeats * 200;
  std::printf("16 x 16 blit: from 1024 x 1024 %7.4f ms | from 16 x 16 %7.4f ms\n", blitMs(1024, blits),
              blitMs(16, blits));
  return 0;
}
