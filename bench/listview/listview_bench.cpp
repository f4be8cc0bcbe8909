// Report list views of 1,000 and 10,000 rows on the offscreen screen: the time to insert
// the rows, to paint the whole view, and to scroll it by one line, with the rows each
// paint drew. A full paint should cost the same for both sizes (only the rows in view
// are drawn) and a one-line scroll should draw one row.
#include "commctrl.h"
#include "ui_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

HWND makeView(HWND parent) {
  HWND l = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS, 0,
                           0, 230, 300, parent, nullptr, nullptr, nullptr);
  SendMessageW(l, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
  SendMessageW(l, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  const char16_t *heads[] = {u"Name", u"Size", u"Kind"};
  for (int c = 0; c < 3; ++c) {
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = const_cast<LPWSTR>(heads[c]);
    col.cx = 75;
    SendMessageW(l, LVM_INSERTCOLUMNW, WPARAM(c), reinterpret_cast<LPARAM>(&col));
  }
  return l;
}

// Each row goes in at index i, which is the end of the view as long as it started empty, so the
// later sends can use i to reach the row just added.
void insertRows(HWND l, int rows) {
  for (int i = 0; i < rows; ++i) {
    std::u16string name = u"file ", size = u" KB";
    for (char c : std::to_string(i)) name += char16_t(c);
    // The remainder keeps the number to three digits at most: row 1,000 takes the digits of 1,000
    // - 977 = 23.
    for (char c : std::to_string(i % 977)) size.insert(size.begin(), char16_t(c));
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = i;
    it.pszText = const_cast<LPWSTR>(name.c_str());
    it.lParam = i;
    SendMessageW(l, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    // LVM_SETITEMTEXTW takes the row from wParam and only the column and text from the structure,
    // so no mask is set and one structure serves columns 1 and 2.
    LVITEMW sub{};
    sub.iSubItem = 1;
    sub.pszText = const_cast<LPWSTR>(size.c_str());
    SendMessageW(l, LVM_SETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&sub));
    sub.iSubItem = 2;
    sub.pszText = const_cast<LPWSTR>(u"Document");
    SendMessageW(l, LVM_SETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&sub));
  }
}

// repeats must be at least 1, since the averages divide by it; main sees to that.
void run(HWND parent, int rows, int repeats) {
  HWND l = makeView(parent);
  // Messages left from creating the view are handled before the clock starts.
  uihost::pump();
  auto t0 = Clock::now();
  insertRows(l, rows);
  UpdateWindow(l);
  double insertMs = msSince(t0);
  // whole rows fill the view, so that a one-line scroll uncovers exactly one row
  RECT r{LVIR_BOUNDS, 0, 0, 0};
  // The message reads the wanted part (LVIR_BOUNDS) from r.left and then overwrites r with row 0's
  // rectangle. The view is not scrolled yet, so r.top is also the height of the header: a top of
  // 20 and a bottom of 37 mean a 20 px header and 17 px rows.
  SendMessageW(l, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  int rowHeight = r.bottom - r.top, header = r.top;
  RECT wr, cr;
  GetWindowRect(l, &wr);
  GetClientRect(l, &cr);
  int frame = (wr.bottom - wr.top) - cr.bottom;
  SetWindowPos(l, nullptr, 0, 0, wr.right - wr.left, frame + header + 18 * rowHeight, SWP_NOMOVE | SWP_NOZORDER);
  // Paints what the resize uncovered now, so that it counts towards neither measurement below.
  UpdateWindow(l);

  long long before = comctl::rowsPainted(l);
  t0 = Clock::now();
  for (int k = 0; k < repeats; ++k) {
    InvalidateRect(l, nullptr, TRUE);
    UpdateWindow(l);
  }
  double paintMs = msSince(t0) / repeats;
  // The counter only grows, so a difference is taken; 900 rows over 50 paints give 18.
  long long paintRows = (comctl::rowsPainted(l) - before) / repeats;

  before = comctl::rowsPainted(l);
  long long dirtyPixels = 0;
  t0 = Clock::now();
  for (int k = 0; k < repeats; ++k) {
    // The position carries over between passes. With 1,000 rows and 18 in view there are 982 lines
    // to scroll, and passes beyond that would pull the averages down.
    SendMessageW(l, WM_VSCROLL, SB_LINEDOWN, 0);
    RECT dirty{};
    // The dirty area has to be read before UpdateWindow, which paints it and leaves it empty.
    GetUpdateRect(l, &dirty, FALSE);
    dirtyPixels += dirty.bottom - dirty.top;
    UpdateWindow(l);
  }
  double scrollMs = msSince(t0) / repeats;
  double scrollRows = double(comctl::rowsPainted(l) - before) / repeats;
  std::printf("%6d rows: insert %8.1f ms | full paint %6.2f ms, %lld rows drawn | one-line scroll %6.2f ms, "
              "%.2f rows drawn, %.1f px dirty (row %d px)\n",
              rows, insertMs, paintMs, paintRows, scrollMs, scrollRows, double(dirtyPixels) / repeats, rowHeight);
  DestroyWindow(l);
}

} // namespace

int main(int argc, char **argv) {
  // Qt picks its platform plugin when the application object is made, so this comes before
  // uihost::start.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  uihost::start(240, 320);
  InitCommonControls();
  // atoi gives 0 for text that is no number, which becomes 1 here.
  int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  HWND top = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                             nullptr);
  run(top, 1000, repeats);
  run(top, 10000, repeats);
  DestroyWindow(top);
  return 0;
}
