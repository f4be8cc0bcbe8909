// Text between the service's strings (LUM_CString, narrow or wide by build) and the wide
// fixed arrays of its records and the task-allocated strings of its interfaces.
#pragma once

#include "LUM_CString.h"
#include "com_types.h"

namespace mms {

// Copies at most chars - 1 characters and always terminates; a character pair is never split.
void copyToField(WCHAR *field, int chars, const LUM_CString &text);
// At most maxChars characters of the text, a character pair never split.
LUM_CString cut(const LUM_CString &text, int maxChars);
LUM_CString fromWide(const WCHAR *text);
// A copy from the COM task allocator, or null when it cannot be allocated.
LPWSTR taskString(const LUM_CString &text);
// The text with each control character (line ends, tabs and the like) made a blank: what a
// peer or user gives can always be written to a line of a stored file.
LUM_CString storable(const LUM_CString &text);
// The length of the text in UTF-8.
int utf8Bytes(const LUM_CString &text);
// Whether a name can be a node of a stored tree: not empty, no control character, no "=".
bool isStorableName(const LUM_CString &name);

} // namespace mms
