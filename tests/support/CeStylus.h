// What a handheld's user does with the stylus on a handheld host (CeHost.h), and what the host
// then shows: a tap on a control, the open menus and a tap on one of their items, the pagers up,
// the first start's certificate dialog answered, and the authentication prompts of the hosts
// built with the real security windows.
#pragma once

#include "DeviceHost.h"

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A tap with the stylus on the control of that id below the window: "tap done", "control none".
inline std::string tapOn(DeviceHost &a, const std::string &window, int id) {
  const std::string control = a.command("ui control " + window + " " + std::to_string(id), "control");
  if (control == "control none") return control;
  return a.command("ui tap " + control.substr(8) + " 5 5", "tap");
}

// Taps on the input panel's keys, one for each character of `keys` (lower-case letters, digits,
// the symbols of the panel's symbols page, blanks, '\b' for the backspace and '\r' for Enter),
// given through a window whose client area starts at screen row `clientTop` (the host's taps land
// where the screen shows them, the panel over the window). A symbol is typed on the symbols page,
// turned to with the key before Space and back to the letters after it.
// The panel is the screen's width (240) and four rows of 20 above the bottom row of 26; the upper
// three rows hold ten keys of 24, the bottom row a key of 30, seven of 17, the page key (27),
// Space (34) and Enter (30).
inline bool typeOnPanel(DeviceHost &a, const std::string &window, int clientTop, const std::string &keys) {
  const int panelTop = 320 - 26 - 80;
  const std::string letters[] = {"1234567890", "qwertyuiop", "asdfghjkl\b", "zxcvbnm"};
  const std::string symbols[] = {"!@#$%&*()=", "-_/:;?'\"+~", ".,[]{}<>|\b", "^`"};
  auto tap = [&](int x, int row) {
    const int y = panelTop + row * 20 + 10 - clientTop;
    return a.command("ui tap " + window + " " + std::to_string(x) + " " + std::to_string(y), "tap") == "tap done";
  };
  const int pageKey = 30 + 7 * 17 + 13;
  // the key's place on a page: {x, row}, {-1, -1} when the page has none
  auto place = [](const std::string (&page)[4], char c) {
    for (int r = 0; r < 3; ++r)
      if (page[r].find(c) != std::string::npos) return std::pair<int, int>(int(page[r].find(c)) * 24 + 12, r);
    if (page[3].find(c) != std::string::npos) return std::pair<int, int>(30 + int(page[3].find(c)) * 17 + 8, 3);
    if (c == ' ') return std::pair<int, int>(190, 3);
    if (c == '\r') return std::pair<int, int>(225, 3);
    return std::pair<int, int>(-1, -1);
  };
  bool onSymbols = false;
  for (char c : keys) {
    std::pair<int, int> at = place(onSymbols ? symbols : letters, c);
    if (at.first < 0) {
      at = place(onSymbols ? letters : symbols, c);
      if (at.first < 0 || !tap(pageKey, 3)) return false;
      onSymbols = !onSymbols;
    }
    if (!tap(at.first, at.second)) return false;
  }
  return !onSymbols || tap(pageKey, 3);
}

// The command bar's button of that title tapped, once the bar shows it: "tap done", "bar none".
inline std::string tapBar(DeviceHost &a, const std::string &title) {
  std::vector<std::string> button;
  a.until([&] {
    const size_t from = a.lineCount();
    a.send("ui bar");
    a.waitFor([](const std::string &line) { return line == "bar done"; }, DeviceHost::WAIT_LIMIT, from);
    const std::vector<std::string> lines = a.lines();
    for (size_t i = from; i < lines.size() && lines[i] != "bar done"; ++i) {
      const std::vector<std::string> words = DeviceHost::split(lines[i], ' ');
      if (words.size() == 5 && words[0] == "barbutton" && words[4] == title) button = words;
    }
    return !button.empty();
  });
  if (button.empty()) return "bar none";
  return a.command("ui tap " + button[1] + " " + button[2] + " " + button[3], "tap");
}

// A tap with the stylus at a point of the screen, on whatever window shows there: "tap done",
// "at none".
inline std::string tapScreen(DeviceHost &a, int x, int y) {
  const std::string at = a.command("ui at " + std::to_string(x) + " " + std::to_string(y), "at");
  const std::vector<std::string> words = DeviceHost::split(at, ' ');
  if (words.size() != 5) return "at none";
  return a.command("ui tap " + words[1] + " " + words[2] + " " + words[3], "tap");
}

// The window the stylus meets at a point of the screen: {handle, control id}; empty where there
// is none.
inline std::vector<std::string> windowAt(DeviceHost &a, int x, int y) {
  const std::vector<std::string> words =
      DeviceHost::split(a.command("ui at " + std::to_string(x) + " " + std::to_string(y), "at"), ' ');
  if (words.size() != 5) return {};
  return {words[1], words[4]};
}

// The line of the open box whose caption and text begin so ("msgbox <hwnd> <caption>|<text>");
// empty when none comes.
inline std::string waitForBox(DeviceHost &a, const std::string &start) {
  std::string found;
  a.until([&] {
    const size_t from = a.lineCount();
    a.send("ui boxes");
    a.waitFor([](const std::string &line) { return line == "boxes done"; }, DeviceHost::WAIT_LIMIT, from);
    const std::vector<std::string> lines = a.lines();
    for (size_t i = from; i < lines.size() && lines[i] != "boxes done"; ++i) {
      const size_t caption = lines[i].find(' ', 7);
      if (lines[i].rfind("msgbox ", 0) == 0 && caption != std::string::npos && lines[i].compare(caption + 1, start.size(), start) == 0)
        found = lines[i];
    }
    return !found.empty();
  });
  return found;
}

// The items of the open menus, each {popup, x, y, enabled, text}.
inline std::vector<std::vector<std::string>> menuItems(DeviceHost &a) {
  const size_t from = a.lineCount();
  a.send("ui menus");
  std::vector<std::vector<std::string>> items;
  if (!a.waitFor([](const std::string &line) { return line == "menus done"; }, DeviceHost::WAIT_LIMIT, from))
    return items;
  const std::vector<std::string> lines = a.lines();
  for (size_t i = from; i < lines.size() && lines[i] != "menus done"; ++i) {
    if (lines[i].rfind("menuitem ", 0) != 0) continue;
    std::vector<std::string> words = DeviceHost::split(lines[i], ' ');
    std::string text;
    for (size_t w = 5; w < words.size(); ++w) text += (w > 5 ? " " : "") + words[w];
    items.push_back({words[1], words[2], words[3], words[4], text});
  }
  return items;
}

// The open menus' item of that text once it shows ({popup, x, y, enabled, text}); empty when it
// never did.
inline std::vector<std::string> menuItem(DeviceHost &a, const std::string &text) {
  std::vector<std::string> found;
  a.until([&] {
    for (const std::vector<std::string> &item : menuItems(a))
      if (item[4] == text) found = item;
    return !found.empty();
  });
  return found;
}

// A tap on the open menus' item of that text: "tap done", "menu none".
inline std::string tapMenu(DeviceHost &a, const std::string &text) {
  const std::vector<std::string> item = menuItem(a, text);
  if (item.empty()) return "menu none";
  return a.command("ui tap " + item[0] + " " + item[1] + " " + item[2], "tap");
}

// The host's first pager line of the kind ("pager <kind> <key> <hwnd> <shown> <seconds> <picture>
// <text>"), asked for again after each new line of the host until one is up (or, not wanted,
// until none is); empty when none.
inline std::string waitForCePager(DeviceHost &a, int kind, bool wanted = true) {
  const std::string start = "pager " + std::to_string(kind) + " ";
  std::string found;
  a.until([&] {
    found.clear();
    const size_t from = a.lineCount();
    a.send("ui pagers");
    a.send("clock 0");
    a.waitFor([](const std::string &line) { return line.rfind("clock ", 0) == 0; }, DeviceHost::WAIT_LIMIT, from);
    const std::vector<std::string> lines = a.lines();
    for (size_t i = from; i < lines.size() && found.empty(); ++i)
      if (lines[i].rfind(start, 0) == 0) found = lines[i];
    return found.empty() != wanted;
  });
  return found;
}

// The first start's Generate Certificate dialog: the full name it proposes; the typed name put in
// its place and Generate tapped. Empty when no dialog came.
inline std::string answerFirstStart(DeviceHost &a, const std::string &typed) {
  std::string dialog;
  a.until([&] {
    const std::string active = a.command("ui active", "active");
    dialog = active.substr(7);
    return active != "active none" && a.command("ui text " + dialog + " 1183", "text") != "text none";
  });
  const std::string proposed = a.command("ui text " + dialog + " 1183", "text");
  if (proposed == "text none") return {};
  a.command("ui type " + dialog + " 1183 " + std::string(64, '\b') + typed, "type");
  tapOn(a, dialog, 1); // Generate
  return proposed.substr(5);
}

// The open authentication prompt in that state: its fields before the words ("prompt <hwnd>
// <state> <transaction> <user>"), then its own words, the peer's words and its text; empty when
// none comes.
inline std::vector<std::string> waitForPrompt(DeviceHost &a, int state) {
  std::vector<std::string> found;
  a.until([&] {
    found.clear();
    const size_t from = a.lineCount();
    a.send("ui prompts");
    a.waitFor([](const std::string &line) { return line == "prompts done"; }, DeviceHost::WAIT_LIMIT, from);
    const std::vector<std::string> lines = a.lines();
    for (size_t i = from; i < lines.size() && lines[i] != "prompts done"; ++i) {
      if (lines[i].rfind("prompt ", 0) != 0) continue;
      std::vector<std::string> parts = DeviceHost::split(lines[i], '|');
      const std::vector<std::string> head = DeviceHost::split(parts[0], ' ');
      if (parts.size() >= 4 && head.size() == 5 && head[2] == std::to_string(state)) {
        found = head;
        std::string text = parts[3];
        for (size_t p = 4; p < parts.size(); ++p) text += "|" + parts[p];
        found.insert(found.end(), {parts[1], parts[2], text});
      }
    }
    return !found.empty();
  });
  return found;
}

} // namespace testsupport
