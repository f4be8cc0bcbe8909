// A chat of 2,000 lines as the chat window builds it: each line linked, appended to the live
// transcript file and the whole file reloaded into the HTML view and scrolled to its end. The
// cost of a line grows with the conversation; this prints ms per line around line 100 and
// around line 2,000, offscreen.
#include "CfrmChatLines.h"
#include "htmlview.h"
#include "ui_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

CString lineNumber(int i) {
  SYSTEMTIME now{};
  now.wHour = 9;
  const CString stamp = CfrmChatLines::timeStamp(true, now);
  CString text;
  if (i % 10 == 0)
    text.Format("see www.example.org/%d or mail a%d@example.org", i, i);
  else
    text.Format("message number %d with a few more words & an entity", i);
  return CfrmChatLines::messageLine(stamp, "Anna", CfrmChatLines::escapeHtml(text), false, "[Unauthenticated Source]");
}

// One line as the window shows it: linked, appended, the file reloaded and scrolled down.
void appendAndShow(HWND view, const std::string &path, const std::u16string &widePath, int i) {
  const std::string bytes = std::string(static_cast<LPCTSTR>(CfrmChatLines::linkLine(lineNumber(i)))) + "\r\n\r\n";
  std::ofstream(path, std::ios::binary | std::ios::app).write(bytes.data(), std::streamsize(bytes.size()));
  SendMessageW(view, HTMLVIEW_LOADFILE, 0, reinterpret_cast<LPARAM>(widePath.c_str()));
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE;
  GetScrollInfo(view, SB_VERT, &info);
  SendMessageW(view, HTMLVIEW_SETVPOS, WPARAM(info.nMax), 0);
  InvalidateRect(view, nullptr, FALSE);
  UpdateWindow(view);
}

} // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  uihost::start(640, 480);
  InitHtmlViewKit(nullptr);
  char folder[] = "/tmp/chattranscript-bench-XXXXXX";
  if (!mkdtemp(folder))
    return 1;
  const std::string path = std::string(folder) + "/Transcript.html";
  const std::u16string wide(path.begin(), path.end());
  std::ofstream(path, std::ios::binary | std::ios::trunc);
  HWND view = CreateWindowExW(0, HTMLVIEW_CLASSW, u"", WS_POPUP | WS_VISIBLE, 0, 0, 302, 200, nullptr, nullptr,
                              nullptr, nullptr);
  const int window = 20;
  double early = 0, late = 0;
  const auto start = Clock::now();
  for (int i = 1; i <= 2000; ++i) {
    const auto t = Clock::now();
    appendAndShow(view, path, wide, i);
    const double ms = msSince(t);
    if (i > 100 - window / 2 && i <= 100 + window / 2)
      early += ms;
    if (i > 2000 - window)
      late += ms;
  }
  std::printf("2000 lines in %.0f ms | per line at 100: %.2f ms | at 2000: %.2f ms (mean of %d lines)\n",
              msSince(start), early / window, late / window, window);
  DestroyWindow(view);
  unlink(path.c_str());
  rmdir(folder);
  return 0;
}
