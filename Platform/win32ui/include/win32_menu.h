// Menus: menu handles made at run time or from MENU resources, read and edited by
// position and by command, attached to windows (no menu bar is drawn: the clients draw
// their own), and the popup menu with its own loop (TrackPopupMenu). Narrow (A) and
// wide (W) forms side by side; narrow text is UTF-8.
#pragma once

#include "win32_ui.h"

// Tells a good menu without the wanted item apart from a bad menu, which is
// ERROR_INVALID_MENU_HANDLE in win32_ui.h.
#define ERROR_MENU_ITEM_NOT_FOUND 1456L

// The MF_ bits are reused, so a value has a meaning only together with the call it is passed to.
// 0x80 is MF_CHANGE, MF_HILITE and MF_END; 0x100 is MF_APPEND and MF_OWNERDRAW; 0x1000 is
// MF_REMOVE and MF_DEFAULT.
#define MF_INSERT 0x00000000u
#define MF_CHANGE 0x00000080u
#define MF_APPEND 0x00000100u
#define MF_DELETE 0x00000200u
#define MF_REMOVE 0x00001000u
// Zero, so it cannot be tested with a mask: an item is addressed by command whenever MF_BYPOSITION
// is absent.
#define MF_BYCOMMAND 0x00000000u
#define MF_BYPOSITION 0x00000400u
#define MF_SEPARATOR 0x00000800u
#define MF_ENABLED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_UNCHECKED 0x00000000u
#define MF_CHECKED 0x00000008u
#define MF_USECHECKBITMAPS 0x00000200u
#define MF_STRING 0x00000000u
#define MF_BITMAP 0x00000004u
#define MF_OWNERDRAW 0x00000100u
#define MF_POPUP 0x00000010u
#define MF_MENUBARBREAK 0x00000020u
#define MF_MENUBREAK 0x00000040u
#define MF_UNHILITE 0x00000000u
#define MF_HILITE 0x00000080u
#define MF_DEFAULT 0x00001000u
#define MF_SYSMENU 0x00002000u
#define MF_HELP 0x00004000u
#define MF_RIGHTJUSTIFY 0x00004000u
#define MF_MOUSESELECT 0x00008000u
// Marks the last item of a level in a menu template. It equals MF_HILITE, so it must be stripped
// from template flags before they are kept as an item's state.
#define MF_END 0x00000080u

#define MFT_STRING MF_STRING
#define MFT_BITMAP MF_BITMAP
#define MFT_MENUBARBREAK MF_MENUBARBREAK
#define MFT_MENUBREAK MF_MENUBREAK
#define MFT_OWNERDRAW MF_OWNERDRAW
// Changes the look of a checked item only; the check itself is MFS_CHECKED in the state. The bit
// equals MF_USECHECKBITMAPS.
#define MFT_RADIOCHECK 0x00000200u
#define MFT_SEPARATOR MF_SEPARATOR
#define MFT_RIGHTORDER 0x00002000u
#define MFT_RIGHTJUSTIFY MF_RIGHTJUSTIFY

// Both MF_GRAYED and MF_DISABLED (1 | 2 = 3). An item that carries just one of them passes a test
// for non-zero but fails a comparison with MFS_GRAYED.
#define MFS_GRAYED 0x00000003u
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_HILITE MF_HILITE
#define MFS_ENABLED MF_ENABLED
#define MFS_UNCHECKED MF_UNCHECKED
#define MFS_UNHILITE MF_UNHILITE
#define MFS_DEFAULT MF_DEFAULT

// Bits for fMask, which say which fields of MENUITEMINFO a call reads or fills; the other fields
// are not part of the exchange.
#define MIIM_STATE 0x00000001u
#define MIIM_ID 0x00000002u
#define MIIM_SUBMENU 0x00000004u
#define MIIM_CHECKMARKS 0x00000008u
#define MIIM_TYPE 0x00000010u
#define MIIM_DATA 0x00000020u
#define MIIM_STRING 0x00000040u
#define MIIM_BITMAP 0x00000080u
#define MIIM_FTYPE 0x00000100u

// The zero values are the defaults and only document intent. Right and bottom alignment together
// are 0x0008 | 0x0020 = 0x0028.
#define TPM_LEFTBUTTON 0x0000u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_LEFTALIGN 0x0000u
#define TPM_CENTERALIGN 0x0004u
#define TPM_RIGHTALIGN 0x0008u
#define TPM_TOPALIGN 0x0000u
#define TPM_VCENTERALIGN 0x0010u
#define TPM_BOTTOMALIGN 0x0020u
#define TPM_HORIZONTAL 0x0000u
#define TPM_VERTICAL 0x0040u
#define TPM_NONOTIFY 0x0080u
#define TPM_RETURNCMD 0x0100u
#define TPM_RECURSE 0x0001u
#define TPM_NOANIMATION 0x4000u

#define MSGF_DIALOGBOX 0
#define MSGF_MENU 2

// What a window answers to WM_MENUCHAR, in the high word of the result; for MNC_EXECUTE and
// MNC_SELECT the low word holds the item's position.
#define MNC_IGNORE 0
#define MNC_CLOSE 1
#define MNC_EXECUTE 2
#define MNC_SELECT 3

#define WM_CONTEXTMENU 0x007Bu
#define WM_MENUCHAR 0x0120u
#define WM_MENURBUTTONUP 0x0122u

#define SPI_GETMENUSHOWDELAY 0x006Au
#define SPI_SETMENUSHOWDELAY 0x006Bu
#define SM_CXMENUCHECK 71
#define SM_CYMENUCHECK 72

// The caller sets cbSize and fMask before a call. The layout matches MENUITEMINFOW except for the
// type of dwTypeData, so a field added to one belongs in the other at the same place.
typedef struct tagMENUITEMINFOA {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPSTR dwTypeData;
  // Counted in characters, not bytes. When text is read it holds the buffer's size going in and
  // the text's length coming out.
  UINT cch;
  HBITMAP hbmpItem;
} MENUITEMINFOA, *LPMENUITEMINFOA;
typedef const MENUITEMINFOA *LPCMENUITEMINFOA;

typedef struct tagMENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPWSTR dwTypeData;
  UINT cch;
  HBITMAP hbmpItem;
} MENUITEMINFOW, *LPMENUITEMINFOW;
typedef const MENUITEMINFOW *LPCMENUITEMINFOW;

typedef struct tagTPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
} TPMPARAMS, *LPTPMPARAMS;

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
HMENU LoadMenuA(HINSTANCE inst, LPCSTR name);
HMENU LoadMenuW(HINSTANCE inst, LPCWSTR name);
HMENU LoadMenuIndirectA(const void *tmpl);
HMENU LoadMenuIndirectW(const void *tmpl);

// idNew is pointer-wide because with MF_POPUP it carries the submenu's HMENU instead of a command
// number; a UINT would cut the handle on a 64-bit build.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNew, LPCSTR item);
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNew, LPCWSTR item);
// flags decides how position is read: with MF_BYPOSITION it is a zero-based index, otherwise the
// command of the item to insert before.
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNew, LPCSTR item);
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNew, LPCWSTR item);
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNew, LPCSTR item);
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNew, LPCWSTR item);
// DeleteMenu destroys a submenu it takes out; RemoveMenu leaves it to the caller.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);

int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int pos);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int max, UINT flags);
int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int max, UINT flags);
HMENU GetSubMenu(HMENU menu, int pos);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
// first, last and check are all read the same way, as commands or as positions, according to
// flags.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT hilite);
// byPos is a plain truth value here, not an MF_ flag: 0 means item is a command, non-zero a
// position.
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPos);
UINT GetMenuDefaultItem(HMENU menu, UINT byPos, UINT flags);
BOOL SetMenuItemBitmaps(HMENU menu, UINT position, UINT flags, HBITMAP unchecked, HBITMAP checked);
LONG GetMenuCheckMarkDimensions();

// The MENUITEMINFO calls also take a truth value for the addressing, so MF_BYCOMMAND (0) and
// MF_BYPOSITION (non-zero) happen to work as well.
BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info);
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info);
BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);
BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info);
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);

HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);
BOOL DrawMenuBar(HWND hwnd);

// The popup runs its own loop until a choice, Escape out of the first level, a click
// outside or EndMenu. With TPM_RETURNCMD the chosen command is answered and nothing is
// posted; otherwise WM_COMMAND is posted to the owner and the answer is non-zero.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT *rect);
// Takes no reserved argument; params can name a screen rectangle the popup should keep clear of.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params);
BOOL EndMenu();

// Works on the buttons of a dialog by control id and not on a menu; the menu counterpart is
// CheckMenuRadioItem.
BOOL CheckRadioButton(HWND dlg, int first, int last, int check);

#ifdef UNICODE
// Types are switched by typedef and functions by macro. A macro replaces the bare word wherever it
// stands, so a class method named AppendMenu is renamed too, and files that share such a class
// must agree on UNICODE.
typedef MENUITEMINFOW MENUITEMINFO;
typedef LPMENUITEMINFOW LPMENUITEMINFO;
typedef LPCMENUITEMINFOW LPCMENUITEMINFO;
#define LoadMenu LoadMenuW
#define LoadMenuIndirect LoadMenuIndirectW
#define AppendMenu AppendMenuW
#define InsertMenu InsertMenuW
#define ModifyMenu ModifyMenuW
#define GetMenuString GetMenuStringW
#define GetMenuItemInfo GetMenuItemInfoW
#define SetMenuItemInfo SetMenuItemInfoW
#define InsertMenuItem InsertMenuItemW
#else
typedef MENUITEMINFOA MENUITEMINFO;
typedef LPMENUITEMINFOA LPMENUITEMINFO;
typedef LPCMENUITEMINFOA LPCMENUITEMINFO;
#define LoadMenu LoadMenuA
#define LoadMenuIndirect LoadMenuIndirectA
#define AppendMenu AppendMenuA
#define InsertMenu InsertMenuA
#define ModifyMenu ModifyMenuA
#define GetMenuString GetMenuStringA
#define GetMenuItemInfo GetMenuItemInfoA
#define SetMenuItemInfo SetMenuItemInfoA
#define InsertMenuItem InsertMenuItemA
#endif
