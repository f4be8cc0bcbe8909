// Whole-character text helpers.
#include "GUI_Text.h"

#include <type_traits>

namespace gui {

size_t charLength(const tstring &s, size_t i) {
  if (i >= s.size()) return 1;
#ifdef UNICODE
  const bool pair = s[i] >= 0xD800 && s[i] < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000;
  return pair ? 2 : 1;
#else
  const unsigned char lead = static_cast<unsigned char>(s[i]);
  size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // A sequence cut short or broken counts as one unit, so callers that step by this length still
  // advance and never pass the end.
  for (size_t k = 1; k < n; ++k)
    if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
#endif
}

void popChar(tstring &s) {
  size_t start = 0, last = 0;
  // Walks from the front, because only that way are broken sequences split just as charCount
  // splits them.
  while (start < s.size()) {
    last = start;
    start += charLength(s, start);
  }
  s.erase(last);
}

size_t charCount(const tstring &s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += charLength(s, i)) ++n;
  return n;
}

Mnemonics stripMnemonics(const tstring &text) {
  Mnemonics m;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == TEXT('&')) {
      // The position is one in the plain text: "&Open && Save" gives "Open & Save" with markers 0
      // and 5, the character after a marker being taken as text even when it is '&'.
      m.markers.push_back(m.plain.size());
      ++i;
      if (i >= text.size()) break;
    }
    const size_t n = charLength(text, i);
    m.plain.append(text, i, n);
    i += n;
  }
  return m;
}

tstring restoreMnemonics(const tstring &cut, const std::vector<size_t> &markers, bool shortened) {
  tstring out;
  size_t next = 0;
  for (size_t i = 0; i <= cut.size(); ++i) {
    // A marker goes back only before a character that is still there: "Ope" with markers 0 and 5,
    // shortened, gives "&Ope...".
    while (next < markers.size() && markers[next] == i && i < cut.size()) {
      out += TEXT('&');
      ++next;
    }
    if (i < cut.size()) out += cut[i];
  }
  if (shortened) out += TEXT("...");
  return out;
}

bool isAcceptableEntryName(const CString &name) {
  if (name.IsEmpty() || name == TEXT(".") || name == TEXT(".."))
    return false;
  for (int i = 0; i < name.GetLength(); ++i) {
    // Unsigned, since in a signed char the bytes of a UTF-8 sequence are negative and would pass
    // for control characters.
    const auto c = static_cast<std::make_unsigned_t<TCHAR>>(name[i]);
    if (c == '\\' || c == '/' || c < 0x20 || c == 0x7f)
      return false;
  }
  return true;
}

} // namespace gui
