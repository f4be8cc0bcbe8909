// The command bar module: menu bars, button bars and popup menus drawn by the module
// itself, with their own menu loop, and the tooltip window of the button bars.
#pragma once

#include "commctrl.h"
#include "win32_gdi.h"
#include "win32_ui.h"

#define NEBCMDBAR32_CLASS "NEBCmdBar32"
#define NEBTOOLTIP32_CLASS "NEBToolTip32"

// Messages for the users of a bar.
#define C32M_GETSIZE (WM_USER + 1)
#define C32M_GETMENU (WM_USER + 2)
#define C32M_SETMENU (WM_USER + 3)
#define C32M_UPDATEMENU (WM_USER + 4)
#define C32M_GETIMAGELIST (WM_USER + 5)
#define C32M_SETIMAGELIST (WM_USER + 6)
#define C32M_GETBUTTONCOUNT (WM_USER + 7)
#define C32M_DELETEALLBUTTONS (WM_USER + 8)
#define C32M_INSERTBUTTON (WM_USER + 9)
#define C32M_GETBUTTON (WM_USER + 10)
#define C32M_SETBUTTON (WM_USER + 11)
#define C32M_DELETEBUTTON (WM_USER + 12)
#define C32M_FINDBUTTON (WM_USER + 13)
#define C32M_ENABLEBUTTON (WM_USER + 14)
#define C32M_CHECKBUTTON (WM_USER + 15)
#define C32M_CHECKRADIOBUTTON (WM_USER + 16)

// Messages the windows of one chain send each other.
#define C32M_KEYMENU (WM_USER + 101)
#define C32M_EXITMENULOOP (WM_USER + 102)
#define C32M_SETPARENTBAR (WM_USER + 104)
#define C32M_SETPOSITION (WM_USER + 105)
#define C32M_SELECTFIRST (WM_USER + 106)
#define C32M_CLOSESUBMENU (WM_USER + 107)
#define C32M_HITTEST (WM_USER + 108)
#define C32M_ISBAR (WM_USER + 109)
#define C32M_MOUSE (WM_USER + 110)
#define C32M_SETMOUSEIN (WM_USER + 111)
#define C32M_GETMOUSEIN (WM_USER + 112)

// Messages of the tooltip window.
#define TT32M_SETPOS (WM_USER + 1)
#define TT32M_SHOW (WM_USER + 2)

// Style bit of a menu bar (with WS_CHILD).
#define C32S_MENUBAR 0x0001u

// Item flags of the bar's own.
#define C32IF_INERT 0x10000000u
#define C32IF_SPRING 0x20000000u

// Hot states.
#define C32HS_NONE 0
#define C32HS_HOT 1
#define C32HS_SELECTED 2
#define C32HS_OPEN 3
#define C32HS_PRESSEDOUT 4
#define C32HS_PRESSED 5

// Mask bits of C32BUTTONINFO.
#define C32BIF_TEXT 0x0001u
#define C32BIF_TEXT2 0x0002u
#define C32BIF_TOOLTIP 0x0004u
#define C32BIF_COMMAND 0x0008u
#define C32BIF_IMAGE 0x0010u
#define C32BIF_SUBMENU 0x0020u
#define C32BIF_ENABLED 0x0040u
#define C32BIF_INERT 0x0080u
#define C32BIF_CHECKED 0x0100u
#define C32BIF_SEPARATOR 0x0200u
#define C32BIF_SPRING 0x0400u
#define C32BIF_DATA 0x0800u

// The caller's description of a button; the texts are narrow (UTF-8). Pointers and
// handles keep their full width.
typedef struct tagC32BUTTONINFO {
  UINT mask;
  LPSTR text;
  int textSize;
  LPSTR text2;
  int text2Size;
  int command;
  LPSTR tooltip;
  int tooltipSize;
  int image;
  HMENU submenu;
  int enabled;
  int inert;
  int checked;
  int separator;
  int spring;
  LONG_PTR data;
} C32BUTTONINFO, *LPC32BUTTONINFO;

// The trace callback the application installs: source path, line, module, function, text.
typedef void (*C32TRACEPROC)(const char *source, int line, const char *module, const char *function,
                             const char *text);

#ifdef __cplusplus
extern "C" {
#endif
BOOL RegisterNEBCmdBarClass(HINSTANCE instance);
BOOL UnregisterNEBCmdBarClass(HINSTANCE instance);
BOOL TrackNEBCmdBarPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner);
void SetNEBCmdBarCommandIcon(int command, HICON icon);
void drawCmdBarGradient(HDC dc, const RECT *rect);
void SetNEBCmdBarTraceCallback(C32TRACEPROC callback);
#ifdef __cplusplus
}
#endif
