// The drawing canvas's records: one page, one drawing action and the attributes a new stroke
// copies, with the canvas's style bits, notification codes and standard colours. Window-free, so
// that the page model and the action record build and test on their own.
#pragma once

#include "win32_gdi.h"
#include "win32_types.h"

#include <string>
#include <vector>

// Canvas window styles.
#define DCS_FOCUSONCLICK 0x0001u
#define DCS_CONFINEPOINTER 0x0002u

// WM_NOTIFY codes the canvas sends its parent (besides NM_CLICK, NM_RCLICK, NM_SETFOCUS and
// NM_KILLFOCUS).
#define DCN_PAGEEMPTY (-510)
#define DCN_PAGENOTEMPTY (-511)
#define DCN_CONTENTRESTORED (-512)
#define DCN_ACTIONDONE (-513)
#define DCN_ACTIONUNDONE (-514)
#define DCN_ACTIONREDONE (-515)
#define DCN_REDODISCARDED (-516)
#define DCN_PAGECLEARED (-517)
#define DCN_PAGEADDED (-518)
#define DCN_PAGEREMOVED (-519)
#define DCN_PAGESELECTED (-520)

// 0xFF000000: no colour given (the page's background, then the system window colour).
#define DC_COLOR_NONE 0xFF000000u

// Action kinds.
#define DC_KIND_FREEHAND 0
#define DC_KIND_LINE 1
#define DC_KIND_TEXTBOX 2
#define DC_KIND_RECTANGLE 3
#define DC_KIND_ELLIPSE 4
#define DC_KIND_POLYGON 5

// The block of drawing attributes a page holds for its next stroke and every action keeps.
struct _DC_ATTRIBUTES {
  int kind = DC_KIND_FREEHAND;
  int filled = 0;
  int penWidth = 3;
  int penStyle = 0; // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot
  int endCap = 0;   // 0 round, 1 square
  COLORREF penColor = 0;
  COLORREF fillColor = 0xFFFFFF;
  COLORREF textColor = 0;
  LOGFONT font{};
  int alignment = 0; // 0 left, 1 centred, any other value right
};

// One drawing action, in page coordinates.
struct _DC_ACTIONINFO {
  int id = 0;
  bool received = false; // came from a peer
  UINT owner = 0;        // the peer's user handle; 0 for an own action
  bool hidden = false;   // undone
  _DC_ATTRIBUTES attributes;
  std::string text; // a text box's text (UTF-8)
  std::vector<POINT> points;
};

// One page: its actions oldest first, the scrollable extent and what the drawing covers.
struct _DC_IMAGEINFO {
  COLORREF background = DC_COLOR_NONE;
  _DC_ATTRIBUTES attributes;
  std::vector<_DC_ACTIONINFO> actions;
  RECT extent{};
  RECT boundingBox{}; // empty when the page holds no point
  int scrollX = 0;
  int scrollY = 0;
};

// The standard palette, in the order the colour buttons and the saved files' tables show it.
inline constexpr COLORREF kDrawPalette[16] = {
  RGB(0, 0, 0),     RGB(255, 255, 255), RGB(128, 128, 128), RGB(192, 192, 192),
  RGB(128, 0, 0),   RGB(128, 128, 0),   RGB(0, 128, 0),     RGB(0, 0, 128),
  RGB(128, 0, 128), RGB(128, 64, 0),    RGB(255, 0, 0),     RGB(255, 255, 0),
  RGB(0, 255, 0),   RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(255, 128, 0)};
