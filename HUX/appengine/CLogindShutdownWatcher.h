// The end of the machine's session as logind announces it: a delay inhibitor holds the
// shutdown back while the client stores its state, and PrepareForShutdown(true) reaches the
// engine window as WM_ENDSESSION with 1, as Windows sends it. Without a system bus or logind
// nothing happens (SIGTERM and SIGHUP still end the session).
#pragma once

#include <afxwin.h>

class CLogindShutdownWatcher {
public:
  // Starts watching on a thread of its own; returns at once. The inhibitor is held until the
  // process ends.
  static void start(HWND engine, const CString &who);
};
