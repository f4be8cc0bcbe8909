// Loads the brand library, checks that it carries the running client's brand and takes one
// picture from it. The desktop loads the library for each request and unloads it again; the
// handheld keeps it loaded from load to unload.
#pragma once

#include "afxwin.h"

// The desktop's brand library in the program's folder ("MarvaneBrand.so").
#define NEB_BRAND_LIBRARY TEXT("MarvaneBrand.dll")

class CSchemeDLL {
public:
  // The library's name as LoadLibrary takes it; tests name a library of their own.
  explicit CSchemeDLL(LPCTSTR libraryName = NEB_BRAND_LIBRARY);
  virtual ~CSchemeDLL();

  int load();
  void unload();
  int isPresent();
  int loadSplashScreen(CBitmap &bitmap);
  int loadAboutScreen(CBitmap &bitmap);
  int loadListBand(CBitmap &bitmap);
#ifdef UNICODE
  int loadInfoDlgBkdrop(CBitmap &bitmap);
#endif

private:
  int loadPicture(const char *exportName, CBitmap &bitmap);

  HMODULE m_hModule = nullptr;
  CString m_strLibrary;
};
