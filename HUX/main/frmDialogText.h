// Text tests that the main window's dialogs share: whether a typed text shows anything, what
// kind of WEP key a text is, and the cleaning of a typed name.
#pragma once

#include <afx.h>

// True when the text holds at least one byte above the blank (bytes compared unsigned, so
// letters of any script count).
bool isPrintableText(const CString &text);

// What a typed WEP key is for the key length (1 = 40-bit, 2 = 104-bit): 1 a hexadecimal key
// (10 or 26 digits), 2 an ASCII key (5 or 13 characters), 0 neither.
int checkWepKeyText(const CString &text, int keyLength);

// The text without control characters and without blanks at either end.
CString cleanDialogText(const CString &text);
