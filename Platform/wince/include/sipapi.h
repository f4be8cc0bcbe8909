// The handheld's input panel (the soft keyboard at the bottom of the screen): its state and
// the part of the screen it leaves visible.
#pragma once

#include "win32_ui.h"

#define SIPF_OFF 0x00000000u
#define SIPF_ON 0x00000001u
#define SIPF_DOCKED 0x00000002u
#define SIPF_LOCKED 0x00000004u

// WM_SETTINGCHANGE's wParam when the panel went up or down.
#define SPI_SETSIPINFO 224u

// 48 bytes, as the handheld's callers give in cbSize. No input method of another maker runs
// here, so the record carries no pointer to an input method's data.
typedef struct tagSIPINFO {
  DWORD cbSize;
  DWORD fdwFlags;         // SIPF_ON while the panel is up
  RECT rcVisibleDesktop;  // the screen between the task bar and the panel (or the bottom row)
  RECT rcSipRect;         // where the panel is, or would be
  DWORD dwImDataSize;     // always 0
  DWORD dwImDataReserved; // always 0
} SIPINFO, *PSIPINFO;
static_assert(sizeof(SIPINFO) == 48, "the handheld's callers give 48");

// Fails (FALSE, nothing written) unless cbSize is 48.
BOOL SipGetInfo(SIPINFO *info);
// SIPF_ON raises the panel, SIPF_OFF lowers it; every change first sets the new visible area,
// then sends WM_SETTINGCHANGE (SPI_SETSIPINFO) to every top-level window.
BOOL SipShowIM(DWORD flags);
