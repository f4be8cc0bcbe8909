// The headless host: an offscreen virtual screen that the window layer composes its
// top-level windows on, with capture, PNG files and a message pump for programs and
// tests that run without a display.
#pragma once

#include "win32_ui.h"

#include <cstdint>
#include <string>
#include <vector>

namespace uihost {

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels; // 0x00RRGGBB, rows top to bottom
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  bool operator==(const Image &o) const { return width == o.width && height == o.height && pixels == o.pixels; }
};

// Starts the window layer offscreen with a virtual screen of cx x cy pixels (the
// handheld's is 240 x 320). Call on the main thread before the first window. With a
// display named (DISPLAY) and QT_QPA_PLATFORM unset or "xcb", the windows show on that X
// display instead, and the virtual screen is the X screen (the handheld's stays cx x cy
// and shows whole in one window, enlarged by a whole number).
void start(int cx, int cy);
// Starts the window layer on the X display that DISPLAY names, as a program shown to the user
// needs it: false, with the reason, when none is named or it cannot be opened (the layer is then
// offscreen and the program should end).
bool startOnDisplay(int cx, int cy, std::string &reason);
// Serves the calling thread's queue until nothing is posted, due or left to paint.
void pump();
Image captureScreen();
Image captureRect(const RECT &screenRect);
Image captureWindow(HWND hwnd); // the window rectangle as the screen shows it
bool savePng(const Image &image, const std::string &path);
bool loadPng(const std::string &path, Image &out);
// The font files the layer draws text with and their SHA-256 sums, one "name sum" a line.
std::string fontChecksums();

} // namespace uihost
