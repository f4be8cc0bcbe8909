// The request time-out of the Chat, File Transfer, Print and Security pages: an edit of at most
// 25 characters, accepted from 5 to 300 seconds; and the input panel that the pages raise and
// lower on the frame window.
#pragma once

#include "afxdlgs.h"

namespace ceoptions {

constexpr int kShortestTimeout = 5, kLongestTimeout = 300, kTimeoutCharacters = 25;

// The text's value as the C library's wide conversion reads it (leading blanks, a sign, then
// digits; anything else gives 0). A value beyond 32 bits gives 0: it never wraps into the range.
int timeoutValue(const CString &text);
// The edit's length limit, once when the page is made.
void limitTimeout(CWnd &page, UINT editId);
void showTimeout(CWnd &page, UINT editId, int seconds);
// Reads the edit's first 25 characters into seconds. Outside 5-300 the range message names the
// caption, the edit gets the focus with its text selected, and the answer is false.
bool acceptTimeout(CPropertyPage &page, UINT editId, UINT captionId, int &seconds);
// Refuses with a message box and puts the focus on that edit with its whole text selected.
void refuse(CPropertyPage &page, UINT editId, LPCTSTR text, UINT captionId);
// The input panel up (a page became active) or down (the user left it).
void raisePanel(bool up);
// A page that became active raises the input panel when it holds a text field to type into;
// a page without one (General) puts it down, so that it covers nothing for no use.
void raisePanelFor(CWnd &page);

} // namespace ceoptions
