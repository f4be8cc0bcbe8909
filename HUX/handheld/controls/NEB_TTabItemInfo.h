// What a caller reads and writes of one tab of the tab strip, and the strip's notification.
#pragma once

#include "afxwin.h"
#include "commctrl.h"

// Fields of NEB_TTabItemInfo::mask.
#define NEB_TSIF_TEXT 0x1u
#define NEB_TSIF_COLOR 0x2u
#define NEB_TSIF_IMAGE 0x4u
#define NEB_TSIF_OVERLAY 0x8u
#define NEB_TSIF_STATE 0x10u
#define NEB_TSIF_DATA 0x20u

// Tab state bits.
#define NEB_TSIS_MARKED 0x2u
#define NEB_TSIS_BOLD 0x4u
#define NEB_TSIS_ITALIC 0x8u

// A colour that stands for the strip's background colour (or the system's window colour).
#define NEB_TS_DEFAULTCOLOR COLORREF(0xFF000000)

// Hit-test flags.
#define NEB_TSHT_ONITEM 0x1u
#define NEB_TSHT_ONTEXT 0x2u
#define NEB_TSHT_ONICON 0x4u
#define NEB_TSHT_BELOW 0x8u

// WM_NOTIFY codes to the parent: before the current tab changes (an answer of 1 refuses the
// change) and after it changed.
#define NEB_TSN_SELCHANGING (-591)
#define NEB_TSN_SELCHANGE (-590)

struct NEB_TTabItemInfo {
  UINT mask = 0;
  CString text;
  COLORREF colour = NEB_TS_DEFAULTCOLOR;
  int image = -1;
  int overlay = 0;
  UINT stateMask = 0;
  UINT state = 0;
  DWORD data = 0;
};

struct NEB_NMTABSTRIP {
  NMHDR hdr;
  int oldIndex;
  int newIndex;
};
