// Text that a peer chose (a display name, a device name, a packet's payload), made safe to
// show in a window or write to a log: nothing in it can break a line, move the text around
// it, or pass for more than it is.
#pragma once

#include "LUM_CString.h"

class LUM_CPeerText {
public:
  // Characters of a peer's name kept for showing.
  static const int kNameCharacters = 64;

  // The text without control characters (C0, DEL, C1), line and paragraph separators
  // (U+2028, U+2029) and direction embeddings, overrides and isolates (U+202A to U+202E,
  // U+2066 to U+2069); a unit that is no character (a lone surrogate half) is dropped. At
  // most maxCharacters characters are kept (-1: all), never half a character.
  static LUM_CString plainText(const LUM_CString &text, int maxCharacters = kNameCharacters);
};
