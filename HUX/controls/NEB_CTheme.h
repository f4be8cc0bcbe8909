// One open visual-styles theme for a window and a class list. The theme library is bound at
// run time, never linked: without it (as on Linux, where none exists) every call answers 0
// and the embedding control draws its classic look.
#pragma once

#include "afxwin.h"

typedef void *HTHEME;

class NEB_CTheme {
public:
  NEB_CTheme();
  virtual ~NEB_CTheme();
  NEB_CTheme(const NEB_CTheme &) = delete;
  NEB_CTheme &operator=(const NEB_CTheme &) = delete;

  // 0 without the library or while a theme is open; otherwise keeps both and refreshes.
  int openThemeData(HWND window, LPCTSTR classList);
  void closeThemeData();
  int isThemeActive() const;
  // Opens the theme again for the kept window and class list; 1 when the system is themed.
  int refresh();
  int getThemePartSize(HDC dc, int part, int state, const RECT *rect, int sizeKind, SIZE *size);
  int getThemeBackgroundContentRect(HDC dc, int part, int state, const RECT *bounds, RECT *content);
  int drawThemeBackground(HDC dc, int part, int state, const RECT *rect, const RECT *clip);

private:
  typedef BOOL (*BoolFn)();
  typedef DWORD (*DwordFn)();
  typedef HTHEME (*OpenFn)(HWND, const WCHAR *);
  typedef HRESULT (*CloseFn)(HTHEME);
  typedef BOOL (*PartDefinedFn)(HTHEME, int, int);
  typedef HRESULT (*PartSizeFn)(HTHEME, HDC, int, int, const RECT *, int, SIZE *);
  typedef BOOL (*TransparentFn)(HTHEME, int, int);
  typedef HRESULT (*ParentBackgroundFn)(HWND, HDC, const RECT *);
  typedef HRESULT (*BackgroundFn)(HTHEME, HDC, int, int, const RECT *, const RECT *);
  typedef HRESULT (*ContentRectFn)(HTHEME, HDC, int, int, const RECT *, RECT *);
  typedef HRESULT (*EdgeFn)(HTHEME, HDC, int, int, const RECT *, UINT, UINT, RECT *);
  typedef HRESULT (*TextFn)(HTHEME, HDC, int, int, const WCHAR *, int, DWORD, DWORD, const RECT *);
  typedef HRESULT (*TextExtentFn)(HTHEME, HDC, int, int, const WCHAR *, int, DWORD, const RECT *, RECT *);

  void bind();
  void unbind();

  HTHEME m_hTheme = nullptr;
  HMODULE m_hLibrary = nullptr;
  HWND m_hWnd = nullptr;
  CString m_strClassList;
  BoolFn m_pIsThemeActive = nullptr;
  BoolFn m_pIsAppThemed = nullptr;
  DwordFn m_pGetThemeAppProperties = nullptr;
  OpenFn m_pOpenThemeData = nullptr;
  CloseFn m_pCloseThemeData = nullptr;
  PartDefinedFn m_pIsThemePartDefined = nullptr;
  PartSizeFn m_pGetThemePartSize = nullptr;
  TransparentFn m_pIsThemeBackgroundPartiallyTransparent = nullptr;
  ParentBackgroundFn m_pDrawThemeParentBackground = nullptr;
  BackgroundFn m_pDrawThemeBackground = nullptr;
  ContentRectFn m_pGetThemeBackgroundContentRect = nullptr;
  EdgeFn m_pDrawThemeEdge = nullptr;
  TextFn m_pDrawThemeText = nullptr;
  TextExtentFn m_pGetThemeTextExtent = nullptr;
};
