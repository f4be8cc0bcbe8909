// Parts the client's dialogs share: the background erased around their controls, the labels
// they draw above a control, and tips on their icon buttons.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

#include <initializer_list>

// Leaves every visible child of `window` out of the clip region of `dc`, so that erasing the
// background never paints over a control.
void excludeVisibleChildren(HWND window, HDC dc);
// Fills the client area of `window` around its visible children with the button face colour;
// the clip region of `dc` is as it was afterwards.
void fillAroundChildren(HWND window, HDC dc);
// Draws `label` in the font selected into `dc`, ending 2 pixels above `control`, and `above`,
// when given, 5 pixels above that. Nothing for a control without a window.
void drawLabelAbove(HWND window, HDC dc, const CWnd *control, const CString &label,
                    const CString &above = CString());

struct TButtonTip {
  CWnd *button;
  UINT text; // a string-table text
};
// Adds a tip for each button of `window`, shown while the mouse rests on the button.
void addButtonTips(CToolTipCtrl &tips, HWND window, std::initializer_list<TButtonTip> buttons);
