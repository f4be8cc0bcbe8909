// The client's colours, fonts and icons: one object per process.
#pragma once

#include <afxwin.h>

enum EUISchemeDevice { EUISchemeDevice_PC = 0, EUISchemeDevice_HANDHELD = 1, EUISchemeDevice_TABLET = 2 };

class CUIScheme {
public:
  static CUIScheme *getInstance();
  static void release();

  HICON getLargeAppIcon();
  HICON getSmallAppIcon();
  // Unlike the two application icons above, these icons and overlays come back as int, so a caller
  // cannot hand one directly to a function that expects an HICON.
  int getGroupIcon();
  int getOnlineIcon(EUISchemeDevice device);
  int getOfflineIcon(EUISchemeDevice device);
  int getIdleOverlay();
  int getDNDOverlay();
  int getAwayOverlay();
  int getNonSecureIcon(bool offline);
  COLORREF getBackgroundColour();
  COLORREF getTextColour();
};
