// What a caller reads and writes of one entry of the transfer progress list, the list's colours
// and its notification to the parent.
#pragma once

#include "afxwin.h"
#include "commctrl.h"

// WM_NOTIFY codes to the parent: an entry's button was tapped (NEB_NMPROGRESSLIST carries its
// id), the list became empty after a removal, the list got its first entry.
#define NEB_PLN_BUTTONCLICK (-500)
#define NEB_PLN_EMPTY (-501)
#define NEB_PLN_FIRSTITEM (-502)

struct NEB_NMPROGRESSLIST {
  NMHDR hdr;
  int nItem; // the entry's id (button taps only)
};

// The list's colours, with their defaults.
struct NEB_TProgressListColors {
  COLORREF crText = RGB(0, 0, 0);
  COLORREF crBarText = RGB(255, 255, 255);
  COLORREF crCountText = RGB(0, 100, 0);
  COLORREF crUnused = RGB(0, 0, 128);
  COLORREF crBackground = RGB(192, 192, 192);
  COLORREF crBar = RGB(0, 150, 255);
  COLORREF crBarRemainder = RGB(160, 160, 164);
  COLORREF crErrorBar = RGB(240, 0, 0);
};

// One entry as the caller sees it. The formats' "%s" stands for the text of the entry's key.
class CProgressItemInfo {
public:
  DWORD dwKey = 0;
  CString strText;    // first line, bold
  CString strSubText; // second line
  int nTotal = 0;
  int nDone = 0; // the count "(done/total)" shows only when both are non-zero
  int nIcon = -1;
  UINT nPercent = 0; // above 100 is kept as 100
  BOOL bStarted = FALSE;
  BOOL bError = FALSE; // with a status text: the bar in the error colour
  CString strStatus;   // when set: a full bar with this text in place of the percentage
  int nButtonImage = -1;
  BOOL bButtonEnabled = FALSE;
  DWORD dwData = 0;
};
