// What every page of the options sheet shares: the scheme's dialog font, the refusal of a value
// (box, page made current, focus on the control) and the timeouts' range message.
#pragma once

#include <afxdlgs.h>

class CUIScheme;

namespace options {

enum : UINT {
  IDS_TIMEOUT_RANGE = 6120, IDS_TIMEOUT_CAPTION = 6121, IDS_UNIT_SECONDS = 6122, IDS_UNIT_MINUTES = 6123
};

CString loadText(UINT id);
HFONT dialogFont(CUIScheme *scheme);
// The dialog font without redraw to every child window of the window.
void sendFontToChildren(CWnd *window, CUIScheme *scheme);

// The sheet's refusal of a value: a box with the page as owner, the page made the sheet's
// active page, the focus on the control. Returns FALSE for OnApply to return.
BOOL refuseValue(CPropertyPage *page, const CString &text, const CString &caption, int control,
                 UINT icon = MB_ICONEXCLAMATION);
// "Timeouts need to be larger than ..." with its bounds and unit.
CString timeoutRangeText(int low, int high, UINT unit);
// A value passes when low <= value <= high; otherwise the range message refuses it.
BOOL checkTimeout(CPropertyPage *page, int value, int low, int high, UINT unit, int control);
// A decimal text as the C library reads it: leading blanks, a sign, the leading digits; 0 else.
int decimalValue(const CString &text);

} // namespace options
