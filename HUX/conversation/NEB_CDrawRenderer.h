// Draws a page of the drawing canvas onto a device context: the canvas's back buffer, the
// stroke while it is dragged, and the exported pictures share it, so that all show the same.
#pragma once

#include "NEB_DrawCtrlTypes.h"

class NEB_CDrawRenderer {
public:
  // Fills the area with the background (given; else the page's; else the system window
  // colour) and draws every action in order, then the stroke. Page points move by `shift`.
  static void renderPage(HDC dc, const RECT &area, POINT shift, COLORREF background, const _DC_IMAGEINFO &page,
                         const _DC_ACTIONINFO *stroke);
  // One action with its own pen, brush and font; hidden actions and unknown kinds draw nothing.
  static void drawAction(HDC dc, const _DC_ACTIONINFO &action, POINT shift);
  static COLORREF backgroundOf(COLORREF given, const _DC_IMAGEINFO &page);

private:
  static void drawDot(HDC dc, const _DC_ATTRIBUTES &attributes, POINT p);
  static void drawTextBox(HDC dc, const _DC_ACTIONINFO &action, const RECT &box);
};
