// What the class layer's sources share.
#pragma once

#include "afxwin.h"

namespace mfc {
void subclass(CWnd *w, HWND h);  // attaches and puts AfxWndProc in front of the window's procedure
void beginCreate(CWnd *w);       // the next window made on this thread is w's
void endCreate();
BOOL walkPreTranslateTree(HWND stopAt, MSG *msg);
BOOL pumpMessage();              // FALSE after WM_QUIT (posted again for the outer loop)
bool isIdleMessage(const MSG &m);
} // namespace mfc

INT_PTR AfxDlgProc(HWND h, UINT m, WPARAM wp, LPARAM lp); // the dialog procedure of the layer's dialogs
