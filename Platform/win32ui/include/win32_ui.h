// Our window manager: window classes and handles, the window tree and z-order, sending
// and posting messages (across threads too), focus, activation, capture, painting,
// input, hooks and the classic non-client area. Windows live on the Win32 layer's
// per-thread message queues. Narrow (A) and wide (W) forms side by side; narrow text is
// UTF-8.
#pragma once

#include "win32_gdi.h"
#include "win32_locale.h"
#include "win32_msgqueue.h"
#include "win32_types.h"

#include <cstdint>
#include <functional>
#include <string>

// Names a registered class in 16 bits, so it fits where a class name is expected when wrapped with
// MAKEINTRESOURCE.
typedef WORD ATOM;
// A pointer to a DWORD_PTR, as SendMessageTimeout needs for its result; not a pointer-sized DWORD.
typedef DWORD_PTR *PDWORD_PTR;
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// Each handle type points to its own undefined struct, so the compiler refuses an HHOOK where an
// HMENU is wanted. HMENU is declared here and not in win32_menu.h because the window structures
// below need it, and that header is included only at the end of this one.
typedef struct HMENU__ *HMENU;
typedef struct HHOOK__ *HHOOK;
typedef LRESULT (*HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);
// Called once per window by the Enum functions; answering FALSE ends the enumeration early.
typedef BOOL (*WNDENUMPROC)(HWND, LPARAM);

// Messages.
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_ACTIVATE 0x0006u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_ENABLE 0x000Au
#define WM_SETREDRAW 0x000Bu
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_PAINT 0x000Fu
#define WM_QUERYENDSESSION 0x0011u
#define WM_ERASEBKGND 0x0014u
#define WM_SYSCOLORCHANGE 0x0015u
#define WM_ENDSESSION 0x0016u
// The ENDSESSION_ values are bits in the lParam of WM_QUERYENDSESSION and WM_ENDSESSION, so test
// them with a mask.
#define ENDSESSION_CLOSEAPP 0x00000001u
#define ENDSESSION_CRITICAL 0x40000000u
#define ENDSESSION_LOGOFF 0x80000000u
#define WM_POWERBROADCAST 0x0218u
// The PBT_ values are the wParam of WM_POWERBROADCAST and are plain numbers, not bits: 0x0012 is
// not a combination of others.
#define PBT_APMSUSPEND 0x0004u
#define PBT_APMRESUMESUSPEND 0x0007u
#define PBT_APMRESUMEAUTOMATIC 0x0012u
#define WM_SHOWWINDOW 0x0018u
#define WM_SETTINGCHANGE 0x001Au
#define WM_ACTIVATEAPP 0x001Cu
#define WM_TIMECHANGE 0x001Eu
#define WM_CANCELMODE 0x001Fu
#define WM_SETCURSOR 0x0020u
#define WM_MOUSEACTIVATE 0x0021u
#define WM_GETMINMAXINFO 0x0024u
#define WM_NEXTDLGCTL 0x0028u
#define WM_DRAWITEM 0x002Bu
#define WM_SETFONT 0x0030u
#define WM_GETFONT 0x0031u
#define WM_WINDOWPOSCHANGING 0x0046u
#define WM_WINDOWPOSCHANGED 0x0047u
#define WM_NOTIFY 0x004Eu
#define WM_HELP 0x0053u
#define WM_STYLECHANGING 0x007Cu
#define WM_STYLECHANGED 0x007Du
#define WM_GETICON 0x007Fu
#define WM_SETICON 0x0080u
#define WM_NCCREATE 0x0081u
#define WM_NCDESTROY 0x0082u
#define WM_NCCALCSIZE 0x0083u
#define WM_NCHITTEST 0x0084u
#define WM_NCPAINT 0x0085u
#define WM_NCACTIVATE 0x0086u
#define WM_GETDLGCODE 0x0087u
// The non-client mouse messages run parallel to the client ones at a fixed distance of 0x0160:
// WM_NCLBUTTONDOWN 0x00A1 + 0x0160 is WM_LBUTTONDOWN 0x0201. Their wParam is a hit-test code and
// their point is in screen coordinates.
#define WM_NCMOUSEMOVE 0x00A0u
#define WM_NCLBUTTONDOWN 0x00A1u
#define WM_NCLBUTTONUP 0x00A2u
#define WM_NCLBUTTONDBLCLK 0x00A3u
#define WM_NCRBUTTONDOWN 0x00A4u
#define WM_NCRBUTTONUP 0x00A5u
// The bounds of the keyboard range for message filters. WM_KEYFIRST is WM_KEYDOWN itself, so both
// names cannot be cases of one switch.
#define WM_KEYFIRST 0x0100u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_DEADCHAR 0x0103u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_SYSCHAR 0x0106u
#define WM_KEYLAST 0x0109u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_HSCROLL 0x0114u
#define WM_VSCROLL 0x0115u
#define WM_INITMENU 0x0116u
#define WM_INITMENUPOPUP 0x0117u
#define WM_MENUSELECT 0x011Fu
#define WM_ENTERIDLE 0x0121u
#define WM_UNINITMENUPOPUP 0x0125u
#define WM_CHANGEUISTATE 0x0127u
#define WM_UPDATEUISTATE 0x0128u
#define WM_QUERYUISTATE 0x0129u
// The colour messages are consecutive, 0x0132 to 0x0138, so a range check covers them and the
// distance from the first one gives the kind of control.
#define WM_CTLCOLORMSGBOX 0x0132u
#define WM_CTLCOLOREDIT 0x0133u
#define WM_CTLCOLORLISTBOX 0x0134u
#define WM_CTLCOLORBTN 0x0135u
#define WM_CTLCOLORDLG 0x0136u
#define WM_CTLCOLORSCROLLBAR 0x0137u
#define WM_CTLCOLORSTATIC 0x0138u
// The bounds of the client mouse range, the wheel included. Each button has three consecutive
// messages, down, up and double click: WM_RBUTTONDOWN 0x0204 + 2 is WM_RBUTTONDBLCLK 0x0206.
#define WM_MOUSEFIRST 0x0200u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_LBUTTONDBLCLK 0x0203u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_RBUTTONDBLCLK 0x0206u
#define WM_MBUTTONDOWN 0x0207u
#define WM_MBUTTONUP 0x0208u
#define WM_MBUTTONDBLCLK 0x0209u
#define WM_MOUSEWHEEL 0x020Au
// One notch of the wheel. WM_MOUSEWHEEL carries the distance as a signed 16-bit number in the high
// word of wParam, so it must be read as a short for backward turns to come out negative.
#define WHEEL_DELTA 120
#define WM_MOUSELAST 0x020Au
#define WM_PARENTNOTIFY 0x0210u
#define WM_ENTERMENULOOP 0x0211u
#define WM_EXITMENULOOP 0x0212u
#define WM_SIZING 0x0214u
#define WM_CAPTURECHANGED 0x0215u
#define WM_MOVING 0x0216u
#define WM_ENTERSIZEMOVE 0x0231u
#define WM_EXITSIZEMOVE 0x0232u
#define WM_CUT 0x0300u
#define WM_COPY 0x0301u
#define WM_PASTE 0x0302u
#define WM_CLEAR 0x0303u
#define WM_UNDO 0x0304u
#define WM_PRINT 0x0317u
#define WM_PRINTCLIENT 0x0318u
#define WM_THEMECHANGED 0x031Au

// Window styles.
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
// WS_BORDER and WS_DLGFRAME together (0x00800000 | 0x00400000). A window has a caption only if
// (style & WS_CAPTION) == WS_CAPTION; a non-zero test would also accept a plain border.
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
// WS_GROUP and WS_TABSTOP share their bits with WS_MINIMIZEBOX and WS_MAXIMIZEBOX. On a control
// they steer keyboard movement, on a window with a caption they are the boxes, so check the kind
// of window before reading them.
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_SIZEBOX WS_THICKFRAME
// Comes to 0x00CF0000. WS_OVERLAPPED adds nothing, being 0, so it cannot be tested for; a window
// is overlapped when it has neither WS_POPUP nor WS_CHILD.
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_NOPARENTNOTIFY 0x00000004u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_ACCEPTFILES 0x00000010u
#define WS_EX_TRANSPARENT 0x00000020u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_CONTEXTHELP 0x00000400u
#define WS_EX_CONTROLPARENT 0x00010000u
#define WS_EX_STATICEDGE 0x00020000u
#define WS_EX_APPWINDOW 0x00040000u
#define WS_EX_NOACTIVATE 0x08000000u
// Extended styles have a bit space of their own: 0x80000000 is WS_POPUP in an ordinary style. This
// one comes from the handheld version of the API.
#define WS_EX_CAPTIONOKBTN 0x80000000u

// Class styles.
#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
// CS_OWNDC, CS_CLASSDC and CS_PARENTDC choose where a window's device context comes from, which
// decides whether its settings outlive a ReleaseDC.
#define CS_OWNDC 0x0020u
#define CS_CLASSDC 0x0040u
#define CS_PARENTDC 0x0080u
#define CS_NOCLOSE 0x0200u
#define CS_SAVEBITS 0x0800u
#define CS_GLOBALCLASS 0x4000u
#define CS_DROPSHADOW 0x00020000u

// The smallest int, so no sensible coordinate or size can be mistaken for it.
#define CW_USEDEFAULT ((int)0x80000000)
// These HWND values are markers to compare with, not windows. HWND_DESKTOP and HWND_TOP are both
// 0, and which one is meant depends on the parameter.
#define HWND_DESKTOP ((HWND)0)
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
// The cast through LONG_PTR widens -1 with its sign to the full width of a pointer, so comparisons
// hold on 64-bit builds.
#define HWND_TOPMOST ((HWND)(LONG_PTR)-1)
#define HWND_NOTOPMOST ((HWND)(LONG_PTR)-2)
#define HWND_BROADCAST ((HWND)0xFFFF)
// Given as the parent when a window is created, for a window that only receives messages.
#define HWND_MESSAGE ((HWND)(LONG_PTR)-3)

// Without cbSize and the small icon, unlike WNDCLASSEXA. Fields that are not used must be zeroed,
// since there is no mask to say which ones are set.
typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  // Bytes reserved in each window, reached through GetWindowLongPtr and SetWindowLongPtr with
  // indices from 0. Storing a pointer takes sizeof(LONG_PTR) bytes, not 4.
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  // May hold a system colour number plus one, cast to HBRUSH, instead of a real brush; the one is
  // added so that colour 0 differs from no brush.
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA;
typedef struct tagWNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASSW;
typedef struct tagWNDCLASSEXA {
  // Set it to sizeof(WNDCLASSEXA) before registering; it tells which form of the structure is
  // passed.
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXA;
typedef struct tagWNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXW;

typedef struct tagCREATESTRUCTA {
  // The param argument of CreateWindowEx. WM_NCCREATE and WM_CREATE bring it to the window
  // procedure, where a C++ object is usually tied to its window.
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  // The height stands before the width and y before x, the reverse of CreateWindowEx's arguments.
  // Fill the fields by name: a positional list in the usual order would compile and swap them.
  int cy;
  int cx;
  int y;
  int x;
  // Signed here though styles are DWORD elsewhere: WS_POPUP makes it negative, so test bits and do
  // not compare its size.
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTA;
// Field for field the same as CREATESTRUCTA except for the two text pointers; which of them lParam
// points to depends on whether the class was registered in the A or the W form.
typedef struct tagCREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTW;

// Sent with WM_WINDOWPOSCHANGING, where the window may still change the values, and with
// WM_WINDOWPOSCHANGED, where they report what was done. x, y, cx and cy count only if flags lacks
// SWP_NOMOVE and SWP_NOSIZE.
typedef struct tagWINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
} WINDOWPOS;
typedef struct tagNCCALCSIZE_PARAMS {
  // The meaning changes during WM_NCCALCSIZE: rgrc[0] comes in as the proposed window rectangle
  // and must go out as the client rectangle.
  RECT rgrc[3];
  WINDOWPOS *lppos;
} NCCALCSIZE_PARAMS;
// Arrives filled with defaults in WM_GETMINMAXINFO; a window overwrites just the limits it cares
// about.
typedef struct tagMINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
} MINMAXINFO;
typedef struct tagSTYLESTRUCT {
  DWORD styleOld;
  DWORD styleNew;
} STYLESTRUCT;
// Filled by BeginPaint and handed unchanged to the matching EndPaint, so it has to live for the
// whole of the painting.
typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT;
// WM_HELP's lParam: what help was asked for, and where the pointer was.
typedef struct tagHELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
} HELPINFO, *LPHELPINFO;
#define HELPINFO_WINDOW 0x0001
#define HELPINFO_MENUITEM 0x0002

// The main flags switch things off: with flags 0, SetWindowPos moves, sizes, restacks and
// activates. To change only the z-order pass SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE, which is
// 0x0013.
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
// Makes WM_NCCALCSIZE go out although the size stays the same; needed after a change of frame
// styles through SetWindowLong for the new frame to count.
#define SWP_FRAMECHANGED 0x0020u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u
#define SWP_NOCOPYBITS 0x0100u
#define SWP_NOOWNERZORDER 0x0200u
#define SWP_NOSENDCHANGING 0x0400u
#define SWP_DEFERERASE 0x2000u
#define SWP_ASYNCWINDOWPOS 0x4000u
#define SWP_NOCLIENTSIZE 0x0800u
#define SWP_NOCLIENTMOVE 0x1000u

// Plain numbers, not bits. SW_SHOWNORMAL and SW_NORMAL are both 1, SW_SHOWMAXIMIZED and
// SW_MAXIMIZE both 3, so a switch can list just one of each pair.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
// The wParam of WM_SIZE, numbered differently from the SW_ commands: maximised is 2 here and 3
// there.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4

// The fixed fields have negative indices, so that indices from 0 address the class's cbWndExtra
// bytes. GWL_ and GWLP_ names with the same number mean the same field.
#define GWL_WNDPROC (-4)
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWLP_USERDATA (-21)
#define GWL_ID (-12)
#define GWLP_ID (-12)
// Class indices are a separate set from the window ones: -12 is the cursor here and GWLP_ID there,
// -16 the module here and GWL_STYLE there. A GWL_ index in a class call compiles and reads the
// wrong field.
#define GCLP_MENUNAME (-8)
#define GCLP_HBRBACKGROUND (-10)
#define GCLP_HCURSOR (-12)
#define GCLP_HICON (-14)
#define GCLP_HMODULE (-16)
#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCLP_WNDPROC (-24)
#define GCL_STYLE (-26)
#define GCW_ATOM (-32)
#define GCLP_HICONSM (-34)

#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GW_ENABLEDPOPUP 6
// GA_PARENT follows only the parent, GA_ROOT climbs the parents to the top-level window, and
// GA_ROOTOWNER goes on through the owners.
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3
#define CWP_ALL 0x0000u
#define CWP_SKIPINVISIBLE 0x0001u
#define CWP_SKIPDISABLED 0x0002u
#define CWP_SKIPTRANSPARENT 0x0004u

// Hit-test codes.
#define HTERROR (-2)
// Answered to WM_NCHITTEST, it passes the point on to a window beneath of the same thread.
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTGROWBOX 4
#define HTSIZE HTGROWBOX
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
// The eight sizing edges and corners are consecutive, 10 to 17, so HTLEFT <= code && code <=
// HTBOTTOMRIGHT finds them all.
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18
#define HTCLOSE 20
#define HTHELP 21

// System commands.
#define SC_SIZE 0xF000u
// The low four bits of a WM_SYSCOMMAND wParam are used by the system, so mask before comparing:
// 0xF012 & 0xFFF0 is SC_MOVE, 0xF010.
#define SC_MOVE 0xF010u
#define SC_MINIMIZE 0xF020u
#define SC_MAXIMIZE 0xF030u
#define SC_NEXTWINDOW 0xF040u
#define SC_KEYMENU 0xF100u
#define SC_MOUSEMENU 0xF090u
#define SC_RESTORE 0xF120u
#define SC_CONTEXTHELP 0xF180u

// Hooks.
#define WH_MSGFILTER (-1)
#define WH_KEYBOARD 2
#define WH_GETMESSAGE 3
#define WH_CALLWNDPROC 4
#define WH_CBT 5
#define WH_MOUSE 7
// A hook that gets a code below 0 must not act on it, but hand it to CallNextHookEx and answer
// what that answers.
#define HC_ACTION 0
// The codes of a WH_CBT hook. A non-zero answer to most of them prevents the action, so a hook
// that only watches must answer 0 or what CallNextHookEx gives.
#define HCBT_MOVESIZE 0
#define HCBT_MINMAX 1
#define HCBT_QS 2
#define HCBT_CREATEWND 3
#define HCBT_DESTROYWND 4
#define HCBT_ACTIVATE 5
#define HCBT_CLICKSKIPPED 6
#define HCBT_KEYSKIPPED 7
#define HCBT_SYSCOMMAND 8
#define HCBT_SETFOCUS 9
// The lParam of HCBT_CREATEWND. lpcs points to the structure of the window being made, so a hook
// can change its position or size in place.
typedef struct tagCBT_CREATEWNDA {
  CREATESTRUCTA *lpcs;
  HWND hwndInsertAfter;
} CBT_CREATEWNDA;
typedef struct tagCBT_CREATEWNDW {
  CREATESTRUCTW *lpcs;
  HWND hwndInsertAfter;
} CBT_CREATEWNDW;
typedef struct tagCBTACTIVATESTRUCT {
  BOOL fMouse;
  HWND hWndActive;
} CBTACTIVATESTRUCT;

// Keys.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
// VK_SHIFT, VK_CONTROL and VK_MENU (the Alt key) stand for either side; VK_LSHIFT to VK_RMENU
// further down name one side each.
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
// The first of the ten keypad digits, which are consecutive: digit 5 is VK_NUMPAD0 + 5, 0x65.
// Letters and the digits of the main block have no names, their codes being the ASCII capitals and
// digits.
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
// Function keys are consecutive, so those without a name are VK_F1 + n - 1: F10 is 0x70 + 9 =
// 0x79, as defined below.
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F10 0x79
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
// The VK_OEM_ codes name keys, not characters; what most of them type depends on the keyboard
// layout, so read text from WM_CHAR.
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE
#define KEYEVENTF_EXTENDEDKEY 0x0001u
#define KEYEVENTF_KEYUP 0x0002u
// Bits in the wParam of the mouse messages. They differ from the virtual keys: MK_SHIFT is 4,
// while VK_SHIFT is 0x10. Alt has no bit here and is asked for with GetKeyState(VK_MENU).
#define MK_LBUTTON 0x0001u
#define MK_RBUTTON 0x0002u
#define MK_SHIFT 0x0004u
#define MK_CONTROL 0x0008u
#define MK_MBUTTON 0x0010u

// Redrawing and scrolling.
#define RDW_INVALIDATE 0x0001u
// Most of the RDW_ flags come in opposing pairs, such as INVALIDATE and VALIDATE or ERASE and
// NOERASE; with neither of a pair that aspect stays as it is.
#define RDW_INTERNALPAINT 0x0002u
#define RDW_ERASE 0x0004u
#define RDW_VALIDATE 0x0008u
#define RDW_NOINTERNALPAINT 0x0010u
#define RDW_NOERASE 0x0020u
#define RDW_NOCHILDREN 0x0040u
#define RDW_ALLCHILDREN 0x0080u
#define RDW_UPDATENOW 0x0100u
#define RDW_ERASENOW 0x0200u
#define RDW_FRAME 0x0400u
#define RDW_NOFRAME 0x0800u
// Flags for ScrollWindowEx; they share only the prefix with the ShowWindow commands above, where 1
// is SW_SHOWNORMAL.
#define SW_SCROLLCHILDREN 0x0001u
#define SW_INVALIDATE 0x0002u
#define SW_ERASE 0x0004u

// Window scroll bars: the state is kept; the bars are drawn by the controls library.
#define SB_HORZ 0
#define SB_VERT 1
// With SB_CTL the window passed is itself the scroll bar control; with SB_HORZ and SB_VERT it is
// the window that owns the bar.
#define SB_CTL 2
#define SB_BOTH 3
// Horizontal and vertical names share numbers, so one switch over them serves WM_HSCROLL and
// WM_VSCROLL; listing both SB_LINEUP and SB_LINELEFT in it would not compile.
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
// The thumb messages carry the position in 16 bits only. For ranges beyond that, read nTrackPos
// through GetScrollInfo with SIF_TRACKPOS.
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#define SIF_RANGE 0x0001u
#define SIF_PAGE 0x0002u
#define SIF_POS 0x0004u
#define SIF_DISABLENOSCROLL 0x0008u
#define SIF_TRACKPOS 0x0010u
// Comes to 0x0017. SIF_DISABLENOSCROLL is left out, since it asks for a behaviour and names no
// field.
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)
#define ESB_ENABLE_BOTH 0x0000u
#define ESB_DISABLE_BOTH 0x0003u
typedef struct tagSCROLLINFO {
  UINT cbSize;
  // Says which fields are valid, for reading as well: GetScrollInfo needs cbSize and fMask set
  // before the call.
  UINT fMask;
  int nMin;
  int nMax;
  // By the Win32 rule the last position the thumb can reach is nMax - nPage + 1: a range of 0 to
  // 99 with a page of 10 ends at 90. With a page of 0 it ends at nMax.
  UINT nPage;
  int nPos;
  int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO *LPCSCROLLINFO;

// Metrics.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CYSMCAPTION 51
#define SM_CXSMSIZE 52
#define SM_CYSMSIZE 53
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_CXDRAG 68
#define SM_CYDRAG 69
// A second name for the same metric, as are the three that follow: a fixed frame is the dialog
// frame, a sizing frame the plain frame.
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
// The left edge of the area that covers all monitors. It can be negative, as can the top edge,
// when a monitor lies left of or above the primary one.
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80
#define SPI_GETWORKAREA 0x0030u
#define SPI_SETWORKAREA 0x002Fu
#define SPI_GETNONCLIENTMETRICS 0x0029u
#define SPI_GETICONTITLELOGFONT 0x001Fu
// The handheld's platform name ("PocketPC"); param is the buffer's size in bytes.
#define SPI_GETPLATFORMTYPE 257u

// Several LOGFONT structures are embedded, whose face names are wide here and narrow in the A
// form, so the two forms differ in size. cbSize and the A or W call must belong to the same form.
typedef struct tagNONCLIENTMETRICSW {
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTW lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTW lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTW lfMenuFont;
  LOGFONTW lfStatusFont;
  LOGFONTW lfMessageFont;
} NONCLIENTMETRICSW;
typedef struct tagNONCLIENTMETRICSA {
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTA lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTA lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTA lfMenuFont;
  LOGFONTA lfStatusFont;
  LOGFONTA lfMessageFont;
} NONCLIENTMETRICSA;

// Cursors and icons: the standard ones are built in.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
// Puts a 16-bit number where a name pointer is expected. The WORD cast cuts larger values: 65537
// would become 1. The result must not be read as text.
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
// True when all bits above the low 16 are zero: 32512 >> 16 is 0. A null pointer passes as well,
// so test for null first where that matters.
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)
// MAKEINTRESOURCE is defined only in the UNICODE block further down. That works because a macro is
// expanded where it is used, and by then the whole header has been read.
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)
// Icon numbers overlap cursor numbers: IDI_APPLICATION and IDC_ARROW are both 32512. Only the
// call, LoadIcon or LoadCursor, tells them apart.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK
#define ICON_SMALL 0
#define ICON_BIG 1

// Values for GetLastError. They are not in numerical order, so look through the whole list before
// adding one.
#define ERROR_INVALID_MENU_HANDLE 1401L
#define ERROR_INVALID_HOOK_HANDLE 1404L
#define ERROR_TLW_WITH_WSCHILD 1406L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_WINDOW_OF_OTHER_THREAD 1408L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_INVALID_HOOK_FILTER 1426L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_RESOURCE_LANG_NOT_FOUND 1815L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_INVALID_DWP_HANDLE 1405L

// Classes.
ATOM RegisterClassA(const WNDCLASSA *wc);
// Which form registers the class decides whether its procedure gets text as wide or narrow
// characters, and is what IsWindowUnicode reports. The answer is 0 on failure.
ATOM RegisterClassW(const WNDCLASSW *wc);
ATOM RegisterClassExA(const WNDCLASSEXA *wc);
ATOM RegisterClassExW(const WNDCLASSEXW *wc);
BOOL UnregisterClassA(LPCSTR name, HINSTANCE inst);
BOOL UnregisterClassW(LPCWSTR name, HINSTANCE inst);
BOOL GetClassInfoA(HINSTANCE inst, LPCSTR name, WNDCLASSA *wc);
BOOL GetClassInfoW(HINSTANCE inst, LPCWSTR name, WNDCLASSW *wc);
BOOL GetClassInfoExA(HINSTANCE inst, LPCSTR name, WNDCLASSEXA *wc);
BOOL GetClassInfoExW(HINSTANCE inst, LPCWSTR name, WNDCLASSEXW *wc);
int GetClassNameA(HWND hwnd, LPSTR name, int count);
int GetClassNameW(HWND hwnd, LPWSTR name, int count);
ULONG_PTR GetClassLongPtrA(HWND hwnd, int index);
ULONG_PTR GetClassLongPtrW(HWND hwnd, int index);
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value);
ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value);
// Cuts the value to 32 bits, which suits GCL_STYLE and the byte counts. Handles and procedures
// (the GCLP_ indices) need the Ptr form on a 64-bit build.
#define GetClassLongA(h, i) ((DWORD)GetClassLongPtrA(h, i))
#define GetClassLongW(h, i) ((DWORD)GetClassLongPtrW(h, i))

// Windows.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int cx, int cy,
                     HWND parent, HMENU menu, HINSTANCE inst, LPVOID param);
// For a WS_CHILD window menu is not a menu but the control's id, cast to HMENU; GetDlgItem and
// WM_COMMAND use that number. WM_NCCREATE and WM_CREATE reach the procedure before this call
// returns, so the caller's HWND variable is not set yet while they run.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int cx, int cy,
                     HWND parent, HMENU menu, HINSTANCE inst, LPVOID param);
// Adds an extended style of 0. Being a macro with arguments, it cannot have its address taken; use
// CreateWindowExA for that.
#define CreateWindowA(c, n, s, x, y, w, h, p, m, i, l) CreateWindowExA(0, c, n, s, x, y, w, h, p, m, i, l)
#define CreateWindowW(c, n, s, x, y, w, h, p, m, i, l) CreateWindowExW(0, c, n, s, x, y, w, h, p, m, i, l)
BOOL DestroyWindow(HWND hwnd);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Use the form that matches the class: the A and W versions treat the text of messages such as
// WM_SETTEXT as different character types.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The way to reach a procedure that SetWindowLongPtr replaced. Calling the pointer directly skips
// any conversion between narrow and wide text.
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
// Answers the previous value, which may properly be 0. To tell that from a failure, clear the last
// error first and look at it afterwards.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
// Carries only a LONG: fit for styles and ids, while procedures, handles and object pointers go
// through the Ptr forms.
LONG GetWindowLongA(HWND hwnd, int index);
LONG GetWindowLongW(HWND hwnd, int index);
LONG SetWindowLongA(HWND hwnd, int index, LONG value);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);
WORD GetWindowWord(HWND hwnd, int index);
WORD SetWindowWord(HWND hwnd, int index, WORD value);
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
// count includes the terminator, so a buffer for the whole text needs GetWindowTextLength + 1
// characters.
int GetWindowTextA(HWND hwnd, LPSTR text, int count);
int GetWindowTextW(HWND hwnd, LPWSTR text, int count);
int GetWindowTextLengthA(HWND hwnd);
int GetWindowTextLengthW(HWND hwnd);
BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data);
BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data);
HANDLE GetPropA(HWND hwnd, LPCSTR name);
HANDLE GetPropW(HWND hwnd, LPCWSTR name);
HANDLE RemovePropA(HWND hwnd, LPCSTR name);
HANDLE RemovePropW(HWND hwnd, LPCWSTR name);

// The tree.
HWND GetDesktopWindow();
// Answers the owner for an owned popup, not only a parent; GetAncestor with GA_PARENT gives the
// parent alone.
HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetTopWindow(HWND hwnd);
#define GetNextWindow(h, c) GetWindow(h, c)
BOOL IsChild(HWND parent, HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL IsWindowUnicode(HWND hwnd);
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
int GetDlgCtrlID(HWND hwnd);
HWND GetDlgItem(HWND dlg, int id);
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName);
HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName);
// The callback may destroy windows or run messages, so code after it should not rely on handles
// collected earlier without IsWindow.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam);
HWND WindowFromPoint(POINT pt);
HWND ChildWindowFromPoint(HWND parent, POINT pt);
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags);
HWND RealChildWindowFromPoint(HWND parent, POINT pt);

// Placement.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// Unlike SetWindowPos it sets place and size together; to keep one of them, use SetWindowPos with
// SWP_NOMOVE or SWP_NOSIZE.
BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL BringWindowToTop(HWND hwnd);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
// The normal (restored) rectangle and the show state of a window, also while it is maximised or
// minimised; setting it while maximised or minimised changes where the window is restored to.
typedef struct tagWINDOWPLACEMENT {
  // Set to sizeof(WINDOWPLACEMENT) before either call.
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
} WINDOWPLACEMENT, *PWINDOWPLACEMENT, *LPWINDOWPLACEMENT;
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT *placement);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT *placement);
// The client rectangle starts at 0,0, so right and bottom are the width and height. ClientToScreen
// turns its corners into screen points.
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL ClientToScreen(HWND hwnd, LPPOINT pt);
BOOL ScreenToClient(HWND hwnd, LPPOINT pt);
// A RECT can be converted in one call by passing it as two points with count 2. A null window
// stands for the screen.
int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count);
// Works outwards: rect goes in as the wanted client area and comes out as the window rectangle
// around it, so left and top usually turn negative when it starts at 0,0.
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
typedef struct HDWP__ *HDWP;
HDWP BeginDeferWindowPos(int count);
// Carry on with the handle this answers, as it may differ from the one passed in; after a null
// answer the batch is lost and EndDeferWindowPos must not be called.
HDWP DeferWindowPos(HDWP info, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL EndDeferWindowPos(HDWP info);

// Focus, activation, capture, enabling.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// Activation belongs to the calling thread's windows; SetForegroundWindow is the call that brings
// another thread's window to the front.
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
// Mouse messages go to this window until ReleaseCapture or until another window takes the capture.
// WM_CAPTURECHANGED reports the loss, so a drag should be ended there too.
HWND SetCapture(HWND hwnd);
HWND GetCapture();
BOOL ReleaseCapture();
BOOL EnableWindow(HWND hwnd, BOOL enable);

// Flashing a window's caption: each step sends the window WM_NCACTIVATE with the caption's other
// look, on the layer's clock (the rate defaults to the caret's blink time). There is no task
// bar here, so FLASHW_TRAY changes nothing.
typedef struct {
  UINT cbSize;
  HWND hwnd;
  DWORD dwFlags;
  UINT uCount;
  DWORD dwTimeout;
} FLASHWINFO, *PFLASHWINFO;
#define FLASHW_STOP 0u
#define FLASHW_CAPTION 0x00000001u
#define FLASHW_TRAY 0x00000002u
#define FLASHW_ALL (FLASHW_CAPTION | FLASHW_TRAY)
#define FLASHW_TIMER 0x00000004u
// Contains the bit of FLASHW_TIMER (0x0C & 0x04 is 0x04), so compare the whole mask before testing
// for FLASHW_TIMER alone.
#define FLASHW_TIMERNOFG 0x0000000Cu
// Answers whether the caption was drawn active before the call.
BOOL FlashWindowEx(PFLASHWINFO info);
BOOL FlashWindow(HWND hwnd, BOOL invert);

// Messages.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
#define SMTO_NORMAL 0x0000u
#define SMTO_BLOCK 0x0001u
#define SMTO_ABORTIFHUNG 0x0002u
// The window's answer comes through result, while the return value only says whether the call
// succeeded; an answer of 0 is therefore distinct from a timeout.
LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            PDWORD_PTR result);
LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            PDWORD_PTR result);
BOOL SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
UINT RegisterWindowMessageA(LPCSTR name);
UINT RegisterWindowMessageW(LPCWSTR name);
// The program's own messages (registered, or WM_APP and above) that this process takes from
// the other processes of the window session; every other one of them is refused with
// ERROR_ACCESS_DENIED, since inside a program such messages may carry addresses.
#define MSGFLT_ADD 1u
#define MSGFLT_REMOVE 2u
BOOL ChangeWindowMessageFilter(UINT msg, DWORD flag);
BOOL InSendMessage();
DWORD GetMessageTime();
DWORD GetMessagePos();
BOOL WaitMessage();

// Hooks (per thread; a zero thread id means the calling thread).
HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
// Code that is done with a hook removes it with UnhookWindowsHookEx, while this passes the event
// to the hooks set earlier. Leaving it out cuts them off.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// Painting.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT *ps);
// Needed after each BeginPaint, within WM_PAINT only. BeginPaint validates the update region; a
// WM_PAINT handler that leaves it invalid keeps being sent the message.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT *ps);
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
#define DCX_WINDOW 0x00000001u
#define DCX_CACHE 0x00000002u
#define DCX_CLIPCHILDREN 0x00000008u
#define DCX_CLIPSIBLINGS 0x00000010u
#define DCX_PARENTCLIP 0x00000020u
#define DCX_EXCLUDERGN 0x00000040u
#define DCX_INTERSECTRGN 0x00000080u
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
// Pairs with GetDC, GetWindowDC and GetDCEx; a context from BeginPaint is given back by EndPaint
// instead.
int ReleaseDC(HWND hwnd, HDC hdc);
HWND WindowFromDC(HDC hdc);
BOOL InvalidateRect(HWND hwnd, const RECT *rect, BOOL erase);
// Adds to the area waiting to be painted and does not paint; WM_PAINT follows once the queue has
// nothing more urgent, or at once through UpdateWindow.
BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT *rect);
BOOL ValidateRgn(HWND hwnd, HRGN rgn);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT *rect, HRGN rgn, UINT flags);
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase);
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT *scroll, const RECT *clip, HRGN update, LPRECT updateRect,
                   UINT flags);
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT *scroll, const RECT *clip);
BOOL LockWindowUpdate(HWND hwnd);

// Window scroll bars.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
// Answers the previous position. The programme calls it itself while handling WM_HSCROLL or
// WM_VSCROLL, because the thumb does not stay moved on its own.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

// Input.
SHORT GetKeyState(int vk);
// The state now, whereas GetKeyState gives the state as of the last message taken. Down is the top
// bit, so test the SHORT for < 0.
SHORT GetAsyncKeyState(int vk);
// state must have room for 256 bytes, one for each virtual key.
BOOL GetKeyboardState(BYTE *state);
// A press and its release are two calls, the second with KEYEVENTF_KEYUP; without it the key stays
// down for whoever asks afterwards.
void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extra);
UINT GetDoubleClickTime();
BOOL GetCursorPos(LPPOINT pt);
BOOL SetCursorPos(int x, int y);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
HCURSOR LoadCursorA(HINSTANCE inst, LPCSTR name);
HCURSOR LoadCursorW(HINSTANCE inst, LPCWSTR name);
HICON LoadIconA(HINSTANCE inst, LPCSTR name);
HICON LoadIconW(HINSTANCE inst, LPCWSTR name);
BOOL MessageBeep(UINT type);

// Metrics and colours.
int GetSystemMetrics(int index);
// action decides what data points to and what param means; for SPI_GETNONCLIENTMETRICS data is a
// NONCLIENTMETRICSA here and a NONCLIENTMETRICSW in the W form.
BOOL SystemParametersInfoA(UINT action, UINT param, PVOID data, UINT winIni);
BOOL SystemParametersInfoW(UINT action, UINT param, PVOID data, UINT winIni);

// Monitors: the display's screens in virtual-screen coordinates, the primary's at the
// display's own place.
typedef struct HMONITOR__ *HMONITOR;
typedef BOOL (*MONITORENUMPROC)(HMONITOR, HDC, LPRECT, LPARAM);
// What MonitorFromPoint and its relatives answer when nothing matches: null, the primary monitor
// or the nearest one.
#define MONITOR_DEFAULTTONULL 0x0u
#define MONITOR_DEFAULTTOPRIMARY 0x1u
#define MONITOR_DEFAULTTONEAREST 0x2u
#define MONITORINFOF_PRIMARY 0x1u
#define CCHDEVICENAME 32
struct MONITORINFO {
  // Tells the plain structure from the extended one, since both are passed as LPMONITORINFO. Set
  // it to the size of the structure really declared, or the device name is not asked for.
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};
typedef MONITORINFO *LPMONITORINFO;
// Derives from MONITORINFO, so a pointer to it converts without a cast. The A and W forms differ
// in the width of szDevice and must go with the matching GetMonitorInfo.
struct MONITORINFOEXA : MONITORINFO {
  CHAR szDevice[CCHDEVICENAME];
};
struct MONITORINFOEXW : MONITORINFO {
  WCHAR szDevice[CCHDEVICENAME];
};
HMONITOR MonitorFromPoint(POINT pt, DWORD flags);
HMONITOR MonitorFromRect(const RECT *rect, DWORD flags);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info);
BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);
BOOL EnumDisplayMonitors(HDC hdc, const RECT *clip, MONITORENUMPROC proc, LPARAM data);
// Two 16-bit numbers in one: the horizontal base unit in the low word, the vertical one in the
// high word.
LONG GetDialogBaseUnits();

// Window timers use SetTimer/KillTimer of the message queues.

#ifdef UNICODE
typedef WNDCLASSW WNDCLASS;
typedef WNDCLASSEXW WNDCLASSEX;
typedef CREATESTRUCTW CREATESTRUCT;
typedef NONCLIENTMETRICSW NONCLIENTMETRICS;
// Decides the pointer type of the IDC_ and IDI_ names, so a LoadCursorA call in a UNICODE build
// needs MAKEINTRESOURCEA with the number.
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#define RegisterClass RegisterClassW
#define RegisterClassEx RegisterClassExW
#define UnregisterClass UnregisterClassW
#define GetClassInfo GetClassInfoW
#define GetClassInfoEx GetClassInfoExW
#define GetClassName GetClassNameW
#define GetClassLongPtr GetClassLongPtrW
#define SetClassLongPtr SetClassLongPtrW
// Expands twice: to GetClassLongW, which is itself a macro around GetClassLongPtrW with a cast to
// DWORD.
#define GetClassLong GetClassLongW
#define CreateWindowEx CreateWindowExW
#define CreateWindow CreateWindowW
#define DefWindowProc DefWindowProcW
#define CallWindowProc CallWindowProcW
#define GetWindowLongPtr GetWindowLongPtrW
#define SetWindowLongPtr SetWindowLongPtrW
#define GetWindowLong GetWindowLongW
#define SetWindowLong SetWindowLongW
#define SetWindowText SetWindowTextW
#define GetWindowText GetWindowTextW
#define GetWindowTextLength GetWindowTextLengthW
#define SetProp SetPropW
#define GetProp GetPropW
#define RemoveProp RemovePropW
#define FindWindow FindWindowW
#define FindWindowEx FindWindowExW
#define SendMessage SendMessageW
#define SendMessageTimeout SendMessageTimeoutW
#define SendNotifyMessage SendNotifyMessageW
#define RegisterWindowMessage RegisterWindowMessageW
#define SetWindowsHookEx SetWindowsHookExW
#define LoadCursor LoadCursorW
#define LoadIcon LoadIconW
#define SystemParametersInfo SystemParametersInfoW
#define GetMonitorInfo GetMonitorInfoW
typedef MONITORINFOEXW MONITORINFOEX;
#else
// The narrow half must list the same names as the wide one above; a name added to one only fails
// to compile in the other build.
typedef WNDCLASSA WNDCLASS;
typedef WNDCLASSEXA WNDCLASSEX;
typedef CREATESTRUCTA CREATESTRUCT;
typedef NONCLIENTMETRICSA NONCLIENTMETRICS;
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define RegisterClass RegisterClassA
#define RegisterClassEx RegisterClassExA
#define UnregisterClass UnregisterClassA
#define GetClassInfo GetClassInfoA
#define GetClassInfoEx GetClassInfoExA
#define GetClassName GetClassNameA
#define GetClassLongPtr GetClassLongPtrA
#define SetClassLongPtr SetClassLongPtrA
#define GetClassLong GetClassLongA
#define CreateWindowEx CreateWindowExA
#define CreateWindow CreateWindowA
#define DefWindowProc DefWindowProcA
#define CallWindowProc CallWindowProcA
#define GetWindowLongPtr GetWindowLongPtrA
#define SetWindowLongPtr SetWindowLongPtrA
#define GetWindowLong GetWindowLongA
#define SetWindowLong SetWindowLongA
#define SetWindowText SetWindowTextA
#define GetWindowText GetWindowTextA
#define GetWindowTextLength GetWindowTextLengthA
#define SetProp SetPropA
#define GetProp GetPropA
#define RemoveProp RemovePropA
#define FindWindow FindWindowA
#define FindWindowEx FindWindowExA
#define SendMessage SendMessageA
#define SendMessageTimeout SendMessageTimeoutA
#define SendNotifyMessage SendNotifyMessageA
#define RegisterWindowMessage RegisterWindowMessageA
#define SetWindowsHookEx SetWindowsHookExA
#define LoadCursor LoadCursorA
#define LoadIcon LoadIconA
#define SystemParametersInfo SystemParametersInfoA
#define GetMonitorInfo GetMonitorInfoA
typedef MONITORINFOEXA MONITORINFOEX;
#endif

namespace win32ui {
// Starts the window layer on the calling (main) thread: the Qt application (offscreen
// unless a display host was chosen) and the message-queue hooks. Called by the first
// window call when nobody did.
void startup();
// The clock the layer reads for message times, double clicks and window timers. Tests
// may drive it; whoever moves it calls clockAdvanced, which wakes the threads that own
// windows to look at their timers.
DWORD clockMs();
void setClockForTests(std::function<DWORD()> clock);
void clockAdvanced();
// Input at screen points, as the display would deliver it: hit testing, capture,
// activation on click and double clicks included. msg is a client mouse message
// (WM_MOUSEMOVE, WM_LBUTTONDOWN, ...).
void injectMouse(UINT msg, POINT screenPt);
// Called before every window procedure call (tests record messages with it).
using MessageObserver = std::function<void(HWND, UINT, WPARAM, LPARAM)>;
void setMessageObserver(MessageObserver observer);
// The virtual screen's size (the handheld's is 240 x 320).
void setScreenSize(int cx, int cy);
// The display's monitors, the primary first, each with its work area; none: one monitor,
// the whole screen with the work area SPI_SETWORKAREA set. The primary's work area is
// SPI_GETWORKAREA's.
struct MonitorArea {
  RECT monitor;
  RECT work;
};
void setMonitors(const MonitorArea *monitors, int count);
// The window session of this user's processes: registered names with one number for all,
// handles that never collide, and each other's top-level windows (FindWindow, EnumWindows,
// SendMessage, PostMessage, SetForegroundWindow, ShowWindow, IsWindow, GetWindowText,
// GetClassName). Start-up joins it; its folder lies under MARVANE_HOME when that is set,
// else /tmp/marvane-session-<uid>; MARVANE_WINDOW_SESSION=off keeps the process alone.
// A process whose layer started alone may join later; answers whether it is in a session.
bool joinSession();
// A display host: poll serves the display's events and shows what changed; it answers
// whether the calling thread owns the display. The layer calls it inside its message calls
// and waits (null: none).
void setDisplayPoll(bool (*poll)());
// Keys as a display delivers them: the virtual key, and for a key-down the text the
// user's layout made of it (empty for a dead key), which TranslateMessage turns into
// WM_CHAR in place of the layer's own US layout.
void injectKey(int vk, bool down, const std::u16string &text);
// The modifiers the keyboard really holds, as the display reports them: a modifier the layer
// still counts as down though it is not (its release went to another window, or to the
// window manager) is let go without a message.
void forgetModifiersNotHeld(bool shift, bool control, bool alt);
// Text that an input method composed: WM_CHAR to the focus window.
void injectText(const std::u16string &text);
// The wheel: WM_MOUSEWHEEL to the focus window with the distance in WHEEL_DELTA units.
void injectWheel(int delta, POINT screenPt);
// Whether FlashWindowEx keeps the window flashing (the display asks for attention).
bool flashing(HWND hwnd);
} // namespace win32ui

#include "win32_menu.h"
