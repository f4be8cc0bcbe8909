// Helper functions that both clients' windows use.
#include "GUI_Shared.h"

#include <string>
#include <vector>

CString escapeUrlText(LPCTSTR text) {
  std::basic_string<TCHAR> out;
  for (const TCHAR *p = text ? text : TEXT(""); *p; ++p) {
    switch (*p) {
    case TEXT(' '):
    case TEXT('"'): out += TEXT("%20"); break;
    case TEXT('#'): out += TEXT("%23"); break;
    // Escapes that are already in the text are escaped again: "%20" comes out as "%2520".
    case TEXT('%'): out += TEXT("%25"); break;
    case TEXT('&'): out += TEXT("%26"); break;
    default: out += *p; break;
    }
  }
  return CString(out.c_str());
}

HMENU copyMenu(HMENU menu, int textUnits, bool separateEmpty) {
  if (!menu) return nullptr;
  HMENU copy = CreatePopupMenu();
  const int count = GetMenuItemCount(menu);
  std::vector<TCHAR> text(size_t(textUnits > 0 ? textUnits : 1));
  for (int i = 0; i < count; ++i) {
    // Emptied for each item, so that one without text neither keeps the text of the item before
    // nor misses becoming a separator.
    text[0] = 0;
    GetMenuString(menu, UINT(i), text.data(), int(text.size()), MF_BYPOSITION);
    const UINT state = GetMenuState(menu, UINT(i), MF_BYPOSITION);
    // For an item with a submenu GetMenuState puts the submenu's item count in the high byte, so
    // only the low byte holds flags to pass on.
    if (HMENU sub = GetSubMenu(menu, i)) {
      AppendMenu(copy, MF_POPUP | (state & 0xFF), reinterpret_cast<UINT_PTR>(copyMenu(sub, textUnits, separateEmpty)),
                 text.data());
    } else {
      AppendMenu(copy, state | (separateEmpty && !text[0] ? UINT(MF_SEPARATOR) : 0u), GetMenuItemID(menu, i), text.data());
    }
  }
  return copy;
}

CString quotedArgument(const CString &text) {
  CString out = TEXT("\"");
  int backslashes = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    const TCHAR c = text[i];
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a quote: one backslash and a quote become three
    // backslashes and the quote, while a\b stays as it is.
    out += CString(TCHAR('\\'), c == '"' ? backslashes * 2 + 1 : backslashes);
    backslashes = 0;
    out += c;
  }
  // Doubled so that the last backslash does not escape the closing quote.
  out += CString(TCHAR('\\'), backslashes * 2);
  out += TEXT("\"");
  return out;
}
