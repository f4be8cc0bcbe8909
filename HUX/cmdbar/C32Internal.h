// Records and operations shared by the command bar module's sources.
#pragma once

#include "NEBCmdBar32.h"

#include <mutex>

#define C32_SOURCE "HUX/cmdbar/NEBCmdBar32"
#define TT32_SOURCE "HUX/cmdbar/NEBToolTip32"
#define C32_TIMER_SUBMENU 1212
#define C32_TIMER_TOOLTIP 220
#define C32_TIMER_PRESS 1213

enum C32Cause { C32C_KEYBOARD = 0, C32C_POINTER = 1, C32C_PROGRAM = 2 };

// Geometry of one item, in the order the layout fills it.
struct C32ITEM {
  int image;
  int command;
  char *text;
  char *text2;
  char *text3;
  UINT flags;
  HMENU submenu;
  LONG_PTR data;
  int mnemonic;
  RECT rcItem;
  RECT rcImage; // button image, separator line, or a popup's check box
  RECT rcText;
  RECT rcText2;
  RECT rcArrowPart; // a button's submenu part, or a popup's shortcut text
  RECT rcArrow;
  POINT ptIcon;
};

struct C32ControlContext {
  HWND window;
  HINSTANCE instance;
  HWND owner;
  HWND parentBar;
  HWND childPopup;
  HFONT font;
  HFONT boldFont;
  HDC memDC;
  HBITMAP backBuffer;
  HBITMAP prevBitmap;
  HIMAGELIST imageList;
  int iconWidth, iconHeight;
  int isBar;
  int registered;
  int isMenuBar;
  HMENU menu;
  HWND tooltip;
  int tooltipItem;
  UINT_PTR tooltipTimer;
  int width, height;
  RECT band;
  int border;
  int spacing;
  int iconColumn;
  int joinedWidth;
  C32ITEM *items;
  int count;
  int capacity;
  int hotItem;
  int hotState;
  UINT_PTR submenuTimer;
  int inMenuLoop;
  int trackingCapture;
  int captureHeld;
  int mouseIn;
  POINT lastPointer;
  HCURSOR arrowCursor;
  HWND focusToRestore;
  int altConsumed;
  int pressTimerCommand; // the command an Enter on a button bar executes after its 100 ms
  int childItem;         // the item whose submenu the child popup shows
  int closing;           // a popup on its way out ignores further requests
};

// Module state (NEBCmdBar32.cpp).
void C32Trace(const char *source, int line, const char *module, const char *function, const char *text);
#define C32TRACE(fn, text) C32Trace(C32_SOURCE, __LINE__, "NEBCmdBar32", fn, text)
#define TT32TRACE(fn, text) C32Trace(TT32_SOURCE, __LINE__, "NEBToolTip32", fn, text)
std::recursive_mutex &C32RegistryMutex();
HICON C32LookupCommandIcon(int command, bool washed);
C32ControlContext *C32Context(HWND hwnd);
void C32Redraw(C32ControlContext *c);
void C32BuildItemsFromMenu(C32ControlContext *c);
bool C32IsExecutable(const C32ITEM &it);
bool C32IsSelectable(const C32ITEM &it);
bool C32IsHidden(const C32ITEM &it);
// Text rules.
int C32GetMnemonic(const char *text);
void C32StripAmpersands(char *text);
char *C32StrDup(const char *text);
int C32FindMnemonic(C32ControlContext *c, int key);

// Scheme (C32Scheme.cpp).
bool C32SetupScheme(HINSTANCE instance);
void C32TeardownScheme(HINSTANCE instance);
void C32UpdateScheme();
void C32CopyColors(COLORREF *out17);
void C32CopyMenuFont(LOGFONTA *out);
COLORREF C32ShadeColor(COLORREF color, int change);
DWORD C32RGBtoHLS(COLORREF color);
COLORREF C32HLStoRGB(DWORD hls);
void C32VerticalGradient(HDC dc, const RECT *r, COLORREF top, COLORREF bottom);
void C32HorizontalGradient(HDC dc, const RECT *r, COLORREF left, COLORREF right);
HICON C32WashedOutIcon(HICON icon);
void C32DrawImageDisabled(HIMAGELIST list, int index, HDC dc, int x, int y);
void C32DrawCheckMark(HDC dc, HMENU menu, int position, const RECT *box, COLORREF color);
void C32SoftenPixel(HDC dc, int x, int y, int right, int down);
// The rectangle of the monitor nearest the point, where popups are kept.
RECT C32MonitorOf(POINT p);
// A drop-down or context menu's window: above every other window, the always-on-top ones
// (pagers) included, so that what it shows is what the clicks on it reach.
constexpr DWORD kC32PopupExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
void C32ShowPopup(HWND hwnd, int animate);
void C32ShowTip(HWND hwnd, int show, int animate);
void C32CreateFonts(C32ControlContext *c);

// Layout and drawing (C32Layout.cpp).
void C32Layout(C32ControlContext *c);
void C32Draw(C32ControlContext *c, HDC dc);

// Menu loop (C32MenuLoop.cpp).
void C32SetHotItem(C32ControlContext *c, int index, int state, int cause);
void C32TrackCapture(C32ControlContext *c, int want);
void C32EnterMenuLoop(C32ControlContext *c);
void C32ExitMenuLoop(C32ControlContext *c);
void C32AbandonLoop(C32ControlContext *c);
int C32OpenSubmenu(C32ControlContext *c, int index, int animate, int selectFirst);
void C32ExecuteCommand(C32ControlContext *c, int command);
bool C32IsRoot(C32ControlContext *c);
LRESULT C32OnPointer(C32ControlContext *c, UINT msg, WPARAM wp, POINT screen, bool fromChain);
LRESULT C32OnKeyDown(C32ControlContext *c, WPARAM vk);
LRESULT C32OnKeyUp(C32ControlContext *c, WPARAM vk);
LRESULT C32OnSysKeyDown(C32ControlContext *c, WPARAM vk);
LRESULT C32OnSysKeyUp(C32ControlContext *c, WPARAM vk, LPARAM lp);
void C32OnKeyMenu(C32ControlContext *c, int ch);
void C32OnTimer(C32ControlContext *c, UINT_PTR id);
void C32OnCaptureChanged(C32ControlContext *c);
void C32RegisterBar(HWND bar, HWND owner);
void C32UnregisterBar(HWND bar);
HWND C32NextBar(HWND bar);
HWND C32FirstBarOfOwner(HWND owner);
void C32AddThreadHooks(HINSTANCE instance);
void C32ReleaseThreadHooks();
void C32FreeTables();
// Uses of the thread's hook pair (0: none), and the thread's menu-loop window.
int C32ThreadHookUses(DWORD thread);
HWND C32LoopWindow(DWORD thread);
int C32NextSelectable(C32ControlContext *c, int from, int step);

// Tooltip (NEBToolTip32.cpp).
bool TT32Register(HINSTANCE instance);
bool TT32Unregister(HINSTANCE instance);
void C32UpdateTooltip(C32ControlContext *c, int index);
void C32ShowTooltip(C32ControlContext *c, int animate);
void C32HideTooltip(C32ControlContext *c);
