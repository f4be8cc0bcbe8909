// Text helpers of the control library that work on whole characters: a UTF-8 sequence in the
// narrow build, a surrogate pair in the wide one.
#pragma once

#include "afx.h"

#include <string>
#include <vector>

namespace gui {

using tstring = std::basic_string<TCHAR>;

// Code units of the character that starts at i (1 at the end or on a broken sequence).
size_t charLength(const tstring &s, size_t i);
// Takes the last whole character off; nothing for an empty text.
void popChar(tstring &s);
// Whole characters in the text.
size_t charCount(const tstring &s);

// The text without its '&' markers, and where each stood in that text (a doubled '&' keeps
// one '&' as text).
struct Mnemonics {
  tstring plain;
  std::vector<size_t> markers;
};
Mnemonics stripMnemonics(const tstring &text);
// The markers put back into a text that may have been cut; "..." is added after a cut text,
// and markers that stood in the cut part are dropped.
tstring restoreMnemonics(const tstring &cut, const std::vector<size_t> &markers, bool shortened);

// An entry name a peer may give in a folder listing: one path component, never a way to name
// another folder (not empty, ".", "..", nor holding '\\', '/' or a control character).
bool isAcceptableEntryName(const CString &name);

} // namespace gui
