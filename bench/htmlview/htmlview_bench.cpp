// The chat reloads its whole transcript into the HTML view for every line it adds. This
// measures one reload (read, layout) and the paint that follows, for transcripts of 500 and
// 2,000 lines of the chat's own kinds, on the offscreen screen.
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

std::string transcript(int lines) {
  std::string html = "<FONT FACE=Tahoma SIZE=2><b>[09:00:00] </b><i>* Chat started *</i></FONT>\r\n\r\n";
  for (int i = 1; i < lines; ++i) {
    std::string n = std::to_string(i);
    if (i % 10 == 0)
      html += "<br><FONT FACE=Tahoma SIZE=2><b>[09:00:00] Anna</b>: see <a href=http://example.org/" + n +
              ">http://example.org/" + n + "</a> line " + n + "</FONT>\r\n\r\n";
    else
      html += "<br><FONT FACE=Tahoma SIZE=2><b>[09:00:00] Anna</b>: message number " + n +
              " with a few more words &amp; an entity</FONT>\r\n\r\n";
  }
  return html;
}

} // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  uihost::start(240, 320);
  InitHtmlViewKit(nullptr);
  char folder[] = "/tmp/htmlview-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  HWND view = CreateWindowExW(0, HTMLVIEW_CLASSW, u"", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0, 230, 300, nullptr,
                              nullptr, nullptr, nullptr);
  for (int lines : {500, 2000}) {
    const std::string path = std::string(folder) + "/Transcript.html";
    std::ofstream(path, std::ios::binary) << transcript(lines);
    std::u16string wide(path.begin(), path.end());
    const int runs = 20;
    double load = 0, paint = 0;
    for (int r = 0; r < runs; ++r) {
      auto t = Clock::now();
      SendMessageW(view, HTMLVIEW_LOADFILE, 0, reinterpret_cast<LPARAM>(wide.c_str()));
      load += msSince(t);
      SendMessageW(view, HTMLVIEW_SETVPOS, 1 << 30, 0); // at the bottom, as the chat keeps it
      t = Clock::now();
      InvalidateRect(view, nullptr, FALSE);
      UpdateWindow(view);
      paint += msSince(t);
    }
    std::printf("%5d lines: reload %7.2f ms | paint %6.2f ms (mean of %d)\n", lines, load / runs, paint / runs, runs);
    unlink(path.c_str());
  }
  rmdir(folder);
  DestroyWindow(view);
  return 0;
}
