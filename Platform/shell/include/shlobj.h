// Shell folders: the folder browser, item lists (a folder's path in one block) and the shell's
// allocator. The file-information call is in shellapi.h.
#pragma once

#include "com_interfaces.h"
#include "com_runtime.h"
#include "shellapi.h"

#pragma pack(push, 1)
typedef struct _SHITEMID {
  USHORT cb;
  BYTE abID[1];
} SHITEMID;
typedef struct _ITEMIDLIST {
  SHITEMID mkid;
} ITEMIDLIST;
#pragma pack(pop)
typedef ITEMIDLIST *LPITEMIDLIST;
typedef const ITEMIDLIST *LPCITEMIDLIST;
typedef ITEMIDLIST *PIDLIST_ABSOLUTE;

// Item lists here are one path (UTF-8) in one block from CoTaskMemAlloc.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR path);
BOOL SHGetPathFromIDListW(LPCITEMIDLIST pidl, LPWSTR path);
void ILFree(LPITEMIDLIST pidl);

struct IMalloc : IUnknown {
  STDMETHOD_(void *, Alloc)(SIZE_T cb) = 0;
  STDMETHOD_(void *, Realloc)(void *pv, SIZE_T cb) = 0;
  STDMETHOD_(void, Free)(void *pv) = 0;
  STDMETHOD_(SIZE_T, GetSize)(void *pv) = 0;
  STDMETHOD_(int, DidAlloc)(void *pv) = 0;
  STDMETHOD_(void, HeapMinimize)() = 0;

protected:
  ~IMalloc() = default;
};
typedef IMalloc *LPMALLOC;
COM_DECLARE_IID(IMalloc, 0x00000002, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
// The task allocator (CoTaskMemAlloc / CoTaskMemFree).
HRESULT SHGetMalloc(LPMALLOC *malloc);

#define BIF_RETURNONLYFSDIRS 0x00000001u
#define BIF_DONTGOBELOWDOMAIN 0x00000002u
#define BIF_STATUSTEXT 0x00000004u
#define BIF_RETURNFSANCESTORS 0x00000008u
#define BIF_EDITBOX 0x00000010u
#define BIF_VALIDATE 0x00000020u
#define BIF_NEWDIALOGSTYLE 0x00000040u
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)
#define BIF_NONEWFOLDERBUTTON 0x00000200u

#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_VALIDATEFAILEDA 3
#define BFFM_VALIDATEFAILEDW 4
#define BFFM_SETSTATUSTEXTA (WM_USER + 100)
#define BFFM_ENABLEOK (WM_USER + 101)
#define BFFM_SETSELECTIONA (WM_USER + 102)
#define BFFM_SETSELECTIONW (WM_USER + 103)
#define BFFM_SETSTATUSTEXTW (WM_USER + 104)
#define BFFM_SETOKTEXT (WM_USER + 105)

typedef int (*BFFCALLBACK)(HWND hwnd, UINT msg, LPARAM lParam, LPARAM lpData);

typedef struct _browseinfoA {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;
  LPSTR pszDisplayName;
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
} BROWSEINFOA, *LPBROWSEINFOA;
typedef struct _browseinfoW {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;
  LPWSTR pszDisplayName;
  LPCWSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
} BROWSEINFOW, *LPBROWSEINFOW;

// Our folder browser: the folders of one folder in a list; a double click or Enter goes into
// a folder, "Up" to its parent. The selection is the item selected, else the folder shown.
// Answers the chosen folder's item list (free it with ILFree or the shell's allocator), or
// null for Cancel. The callback hears BFFM_INITIALIZED and BFFM_SELCHANGED (lParam: the item
// list, alive during the call) and may send BFFM_SETSELECTION and BFFM_ENABLEOK.
LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA bi);
LPITEMIDLIST SHBrowseForFolderW(LPBROWSEINFOW bi);

#ifdef UNICODE
#define BROWSEINFO BROWSEINFOW
#define LPBROWSEINFO LPBROWSEINFOW
#define SHBrowseForFolder SHBrowseForFolderW
#define SHGetPathFromIDList SHGetPathFromIDListW
#define BFFM_SETSELECTION BFFM_SETSELECTIONW
#define BFFM_SETSTATUSTEXT BFFM_SETSTATUSTEXTW
#else
#define BROWSEINFO BROWSEINFOA
#define LPBROWSEINFO LPBROWSEINFOA
#define SHBrowseForFolder SHBrowseForFolderA
#define SHGetPathFromIDList SHGetPathFromIDListA
#define BFFM_SETSELECTION BFFM_SETSELECTIONA
#define BFFM_SETSTATUSTEXT BFFM_SETSTATUSTEXTA
#endif
