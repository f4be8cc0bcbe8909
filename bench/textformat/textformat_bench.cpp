// Marked-up text on the offscreen screen: the layout of 2,000 lines of chat markup (names in
// bold, colours, links) at a width of 300 px, drawing one screen of it, and the layout of a
// single word of 10 KB and of 100 KB at 200 px. The long word's cost must grow with its
// length, not with its square: the goal is the 100 KB word under 20 times the 10 KB one.
#include "NEB_CTextFormat.h"
#include "ui_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

std::string chat(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "^b^NAlex " + std::to_string(i % 60) + "^N^b: ";
    text += i % 7 == 0 ? "have a look at ^hwww.example.com/page" + std::to_string(i) + "^h before we meet"
                       : "the figures for the " + std::to_string(i) + "th week are in the ^Rshared^R folder now";
    text += "\n";
  }
  return text;
}

double layoutMs(NEB_CTextFormat &tf, HDC dc, const std::string &text, int width, int repeats) {
  double best = 1e9;
  for (int r = 0; r < repeats; ++r) {
    tf.setWidth(width, dc);
    const auto t = Clock::now();
    tf.setText(text.c_str(), dc);
    best = std::min(best, msSince(t));
  }
  return best;
}

} // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  uihost::start(640, 480);
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bits = CreateCompatibleBitmap(screen, 320, 480);
  ReleaseDC(nullptr, screen);
  HGDIOBJ oldBits = SelectObject(dc, bits);
  HFONT font = CreateFontA(-13, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
  NEB_CTextFormat tf;
  tf.setFont(font);

  const double chatMs = layoutMs(tf, dc, chat(2000), 300, repeats);
  const int lines = tf.getLineCount();
  RECT screenRect{0, 0, 320, 480};
  tf.setOrigin(POINT{0, -tf.getSize().cy / 2}); // a screen from the middle of the conversation
  double drawMs = 1e9;
  for (int r = 0; r < repeats; ++r) {
    const auto t = Clock::now();
    tf.draw(dc, &screenRect);
    drawMs = std::min(drawMs, msSince(t));
  }
  const double word10 = layoutMs(tf, dc, std::string(10 * 1024, 'w'), 200, repeats);
  const double word100 = layoutMs(tf, dc, std::string(100 * 1024, 'w'), 200, repeats);
  std::printf("chat markup, 2000 lines at 300 px: layout %.1f ms (%d lines laid out)\n", chatMs, lines);
  std::printf("one screen (320 x 480) drawn: %.2f ms\n", drawMs);
  std::printf("single word at 200 px: 10 KB %.1f ms, 100 KB %.1f ms, ratio %.1f (goal under 20)\n", word10, word100,
              word100 / std::max(word10, 0.001));

  SelectObject(dc, oldBits);
  DeleteObject(bits);
  DeleteDC(dc);
  DeleteObject(font);
  return 0;
}
