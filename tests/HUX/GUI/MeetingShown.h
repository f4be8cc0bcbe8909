// A meeting request as a peer's pager shows it, in both clients alike: subjects in several
// scripts, and what the pager's text view shows of them, line by line as it paints them, with
// the screen under each label.
#pragma once

#include "NEB_CEdit.h"
#include "ui_host.h"
#include "win32_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace meetingshown {

struct Meeting {
  const char *what;
  const char *subject; // UTF-8
  const char *location;
};

// Letters of one or two bytes, of three (a long word with no blank, cut between characters), and
// of four (pairs outside the basic plane); the same words in ASCII beside them.
inline constexpr Meeting kMeetings[] = {
    {"ASCII", "Team meeting, Grosse M", "Room 2"},
    {"German", "Team meeting, Gr\u00f6\u00dfe M", "Room 2"},
    {"German place", "Team meeting, Gr\u00f6\u00dfe M", "Raum S\u00fcd 2"},
    {"Hungarian", "\u0150szi \u00e9rtekezlet: t\u0171zv\u00e9delmi szab\u00e1lyzat \u00e9s k\u00f6lts\u00e9gvet\u00e9s",
     "T\u00e1rgyal\u00f3 \u0150"},
    {"CJK", "\u6765\u9031\u306e\u4f1a\u8b70\u306e\u8b70\u984c\u3068\u8cc7\u6599\u306e\u78ba\u8a8d\u306b\u3064\u3044\u3066"
            "\u306e\u9023\u7d61\u3067\u3059",
     "\u4f1a\u8b70\u5ba4 2"},
    {"emoji", "Launch \U0001F680 review \U0001F389 Gr\u00f6\u00dfe M", "Room \U0001F3E2 2"},
};

inline std::string utf8(const std::basic_string<TCHAR> &text) {
#ifdef UNICODE
  return win32::toUtf8(reinterpret_cast<const char16_t *>(text.c_str()));
#else
  return text;
#endif
}

// A line as the view paints it: its text (its blanks and its line break too), whether its first
// run is bold, and where that run stands on the screen.
struct Line {
  std::string text;
  bool bold = false;
  RECT first{0, 0, 0, 0};
  int top = 0, bottom = 0;
};

inline std::vector<Line> linesShown(NEB_CEdit &view) {
  std::vector<Line> lines;
  NEB_CTextFormat &text = view.textFormat();
  const POINT origin = text.getOrigin();
  for (int l = 0; l < text.getLineCount(); ++l) {
    Line line;
    for (int i = 0; i < text.getRunCount(l); ++i) {
      const _TFRun *run = text.getRun(l, i);
      line.text += utf8(run->text);
      RECT r = run->rect;
      ::OffsetRect(&r, origin.x, origin.y);
      ::MapWindowPoints(view.m_hWnd, nullptr, reinterpret_cast<POINT *>(&r), 2);
      if (i == 0) {
        line.bold = (run->style.style & NEB_ETFStyle_BOLD) != 0;
        line.first = r;
        line.top = r.top;
        line.bottom = r.bottom;
      }
      line.top = std::min(line.top, int(r.top));
      line.bottom = std::max(line.bottom, int(r.bottom));
    }
    lines.push_back(line);
  }
  return lines;
}

// Whether the screen shows ink (a dark pixel) inside the rectangle.
inline bool inkIn(const uihost::Image &screen, const RECT &r) {
  for (int y = std::max(0, int(r.top)); y < std::min(screen.height, int(r.bottom)); ++y)
    for (int x = std::max(0, int(r.left)); x < std::min(screen.width, int(r.right)); ++x) {
      const uint32_t p = screen.at(x, y);
      if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 100) return true;
    }
  return false;
}

// The view shows "Subject:", "Location:" and "Time:" each in bold at the start of a line of its
// own and on the screen, the subject whole after its label (over as many lines as it wraps to)
// and "Location: <location>" on one line; no line stands over another.
inline void expectLabelsShown(NEB_CEdit &view, const Meeting &meeting) {
  SCOPED_TRACE(meeting.what);
  const std::vector<Line> lines = linesShown(view);
  std::string all;
  for (const Line &line : lines) all += line.text + " / ";
  SCOPED_TRACE(all);
  const uihost::Image screen = uihost::captureScreen();
  auto startingWith = [&](const std::string &label) {
    for (size_t l = 0; l < lines.size(); ++l)
      if (lines[l].text.rfind(label, 0) == 0) return l;
    return lines.size();
  };
  const size_t subject = startingWith("Subject:"), location = startingWith("Location:"), time = startingWith("Time:");
  ASSERT_LT(subject, lines.size()) << "no line starts with Subject:";
  ASSERT_LT(location, lines.size()) << "no line starts with Location:";
  ASSERT_LT(time, lines.size()) << "no line starts with Time:";
  for (size_t label : {subject, location, time}) {
    EXPECT_TRUE(lines[label].bold) << lines[label].text;
    EXPECT_TRUE(inkIn(screen, lines[label].first)) << "nothing on the screen where " << lines[label].text << " shows";
  }
  std::string subjectShown;
  for (size_t l = subject; l < location; ++l) subjectShown += lines[l].text;
  EXPECT_EQ(std::string("Subject: ") + meeting.subject + "\n", subjectShown);
  EXPECT_EQ(location + 1, time);
  EXPECT_EQ(std::string("Location: ") + meeting.location + "\n", lines[location].text);
  for (size_t l = 1; l < lines.size(); ++l) EXPECT_GE(lines[l].top, lines[l - 1].bottom) << "line " << l;
}

} // namespace meetingshown
