// A window's own scroll bars decided in one step: the area the window has without them, and
// which bars an extent needs there. Deciding them from the client area that a bar has just
// narrowed lets the bar hide again, which widens the area, which shows the bar...
#pragma once

#include "afxwin.h"

struct NEB_TScrollBars {
  bool horizontal = false;
  bool vertical = false;
};

// The client size the window would have with neither of its own bars.
SIZE NEB_clientWithoutBars(HWND window);

// Whether a bar shows for a page of this size over a content of this extent (as the window
// system shows one: when the page is not larger than the content).
bool NEB_barNeeded(int page, int extent);

// The bars an extent needs in an area without bars; each bar takes its room from the other axis.
NEB_TScrollBars NEB_barsFor(SIZE area, SIZE extent);
