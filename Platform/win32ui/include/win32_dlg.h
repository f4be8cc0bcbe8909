// The dialog manager: dialogs from templates (in memory or in a module's resources),
// dialog units, the default dialog procedure, modal loops and keyboard navigation.
#pragma once

#include "win32_ui.h"

// Declares the dialog manager's interface: template layouts, styles and messages, and the calls
// that create, run and query dialogs. A dialog starts from a template, passed in memory to the
// Indirect calls or found by resource name by the others. The Create calls return a window handle,
// while the DialogBox calls return the result given to EndDialog. Calls that take text, messages
// or templates come in A and W forms, chosen by UNICODE at the end.
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#pragma pack(push, 2)
// Mirrors the binary template format, so field order and sizes are fixed. Packing to 2 bytes keeps
// it at 18 bytes; natural alignment would pad it to 20 and misplace the data that follows.
typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  // Number of control entries that follow the header.
  WORD cdit;
  // Position and size are in dialog units, not pixels; MapDialogRect does that conversion for a
  // rectangle.
  short x;
  short y;
  short cx;
  short cy;
} DLGTEMPLATE;
// Also 18 bytes because of the packing. In the standard format each entry starts on a 4-byte
// boundary, so entries cannot be walked as a plain array.
typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  short x;
  short y;
  short cx;
  short cy;
  WORD id;
} DLGITEMTEMPLATE;
#pragma pack(pop)
// Both names mean the same type, as strings inside a template are UTF-16 in either case.
typedef const DLGTEMPLATE *LPCDLGTEMPLATEA;
typedef const DLGTEMPLATE *LPCDLGTEMPLATEW;

#define DS_ABSALIGN 0x01u
#define DS_SYSMODAL 0x02u
#define DS_LOCALEDIT 0x20u
#define DS_SETFONT 0x40u
#define DS_MODALFRAME 0x80u
#define DS_NOIDLEMSG 0x100u
#define DS_SETFOREGROUND 0x200u
#define DS_3DLOOK 0x0004u
#define DS_FIXEDSYS 0x0008u
#define DS_NOFAILCREATE 0x0010u
#define DS_CONTROL 0x0400u
#define DS_CENTER 0x0800u
#define DS_CENTERMOUSE 0x1000u
#define DS_CONTEXTHELP 0x2000u
// A combination, 0x48: test for both bits, since DS_SETFONT alone matches half of it.
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// Has to cover the three slots below, which end at byte 24 when the last one holds 8 bytes.
#define DLGWINDOWEXTRA 30
#define DWLP_MSGRESULT 0
// The offsets are 8 apart so that each slot can hold a 64-bit pointer or result.
#define DWLP_DLGPROC 8
#define DWLP_USER 16
// These start at WM_USER, a range every window class may use for itself, so they have this meaning
// only when sent to a dialog.
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DM_REPOSITION (WM_USER + 2)
// Comes in the high word of the DM_GETDEFID result, with the button's id in the low word.
#define DC_HASDEFID 0x534B

#define DLGC_WANTARROWS 0x0001u
#define DLGC_WANTTAB 0x0002u
#define DLGC_WANTALLKEYS 0x0004u
// Same bit as DLGC_WANTALLKEYS, so the two cannot be told apart in a reply.
#define DLGC_WANTMESSAGE 0x0004u
#define DLGC_HASSETSEL 0x0008u
#define DLGC_DEFPUSHBUTTON 0x0010u
#define DLGC_UNDEFPUSHBUTTON 0x0020u
#define DLGC_RADIOBUTTON 0x0040u
#define DLGC_WANTCHARS 0x0080u
#define DLGC_STATIC 0x0100u
#define DLGC_BUTTON 0x2000u

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9

// What the dialog manager sends the controls it drives.
#define BN_CLICKED 0
#define BM_GETCHECK 0x00F0u
#define BM_SETCHECK 0x00F1u
#define BM_GETSTATE 0x00F2u
#define BM_SETSTATE 0x00F3u
#define BM_SETSTYLE 0x00F4u
#define BM_CLICK 0x00F5u
#define BS_PUSHBUTTON 0x00000000u
// Button types are numbers, not flags: BS_AUTOCHECKBOX is 3 and contains this bit. Mask with
// BS_TYPEMASK and compare.
#define BS_DEFPUSHBUTTON 0x00000001u
#define BST_UNCHECKED 0x0000u
#define BST_CHECKED 0x0001u
#define EM_SETSEL 0x00B1u
// The DWORD cast stops sign extension on 64-bit: a high word of 0x8000 gives 0x80000000 rather
// than a value with all upper bits set.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))

HWND CreateDialogIndirectParamA(HINSTANCE inst, LPCDLGTEMPLATEA tmpl, HWND parent, DLGPROC proc, LPARAM param);
HWND CreateDialogIndirectParamW(HINSTANCE inst, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxIndirectParamA(HINSTANCE inst, LPCDLGTEMPLATEA tmpl, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxIndirectParamW(HINSTANCE inst, LPCDLGTEMPLATEW tmpl, HWND owner, DLGPROC proc, LPARAM param);
HWND CreateDialogParamA(HINSTANCE inst, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param);
HWND CreateDialogParamW(HINSTANCE inst, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxParamA(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxParamW(HINSTANCE inst, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dlg, INT_PTR result);
LRESULT DefDlgProcA(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefDlgProcW(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL IsDialogMessageA(HWND dlg, LPMSG msg);
BOOL IsDialogMessageW(HWND dlg, LPMSG msg);
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous);
HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous);
BOOL MapDialogRect(HWND dlg, LPRECT rect);
LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessageW(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text);
BOOL SetDlgItemTextW(HWND dlg, int id, LPCWSTR text);
UINT GetDlgItemTextA(HWND dlg, int id, LPSTR text, int count);
UINT GetDlgItemTextW(HWND dlg, int id, LPWSTR text, int count);
BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned);
// A result of 0 can be a real value or a failure; ok tells them apart when it is supplied.
UINT GetDlgItemInt(HWND dlg, int id, BOOL *ok, BOOL isSigned);
BOOL CheckDlgButton(HWND dlg, int id, UINT check);
UINT IsDlgButtonChecked(HWND dlg, int id);

#ifdef UNICODE
// The choice is made by the preprocessor in each source file, so UNICODE must be defined before
// this header is included.
#define CreateDialogIndirectParam CreateDialogIndirectParamW
#define DialogBoxIndirectParam DialogBoxIndirectParamW
#define CreateDialogParam CreateDialogParamW
#define DialogBoxParam DialogBoxParamW
#define DefDlgProc DefDlgProcW
#define IsDialogMessage IsDialogMessageW
#define SendDlgItemMessage SendDlgItemMessageW
#define SetDlgItemText SetDlgItemTextW
#define GetDlgItemText GetDlgItemTextW
#else
#define CreateDialogIndirectParam CreateDialogIndirectParamA
#define DialogBoxIndirectParam DialogBoxIndirectParamA
#define CreateDialogParam CreateDialogParamA
#define DialogBoxParam DialogBoxParamA
#define DefDlgProc DefDlgProcA
#define IsDialogMessage IsDialogMessageA
#define SendDlgItemMessage SendDlgItemMessageA
#define SetDlgItemText SetDlgItemTextA
#define GetDlgItemText GetDlgItemTextA
#endif
