// Helper functions that both clients' windows use: web-address escaping, deep menu copies and
// command-line arguments.
#pragma once

#include "afxwin.h"

// Blanks and double quotes as "%20", '#' as "%23", '%' as "%25" and '&' as "%26".
CString escapeUrlText(LPCTSTR text);
// A new popup menu with a copy of every item in order, submenus copied the same way; each
// text is read through a buffer of the given units (cut between characters); with
// separateEmpty an item without text becomes a separator. Null for null.
HMENU copyMenu(HMENU menu, int textUnits = 513, bool separateEmpty = false);
// One argument as a Windows command line carries it, so that the program gets exactly this text
// back whatever it holds: quotes escaped, and the backslashes before a quote (or the closing one)
// doubled.
CString quotedArgument(const CString &text);
