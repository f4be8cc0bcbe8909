// What the whiteboard session keeps of one shared page besides its drawing.
#pragma once

#include <afxwin.h>

struct WhiteboardPageInfo {
  int index = 0;             // the canvas page
  CString path;              // where Save Page As last saved it; empty until then
  bool clearedSinceSaved = false; // a local Clear since then: Save Page asks for a name again
};
