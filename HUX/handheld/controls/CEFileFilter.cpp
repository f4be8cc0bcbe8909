// Parsing and matching the file dialog's type filter.
#include "CEFileFilter.h"

namespace {

// The extensions of a pattern list: blanks skipped, empty patterns dropped.
std::vector<CString> extensionsOf(const CString &patterns) {
  std::vector<CString> out;
  CString pattern;
  // Runs at each ';' and once more after the loop, because the last pattern has no ';' behind it.
  // "*.txt; *.log;;" gives "txt" and "log".
  auto flush = [&] {
    if (!pattern.IsEmpty()) out.push_back(CEFileFilter::extensionOf(pattern));
    pattern.Empty();
  };
  for (int i = 0; i < patterns.GetLength(); ++i) {
    const TCHAR c = patterns.GetAt(i);
    if (c == TEXT(';')) flush();
    else if (c != TEXT(' ')) pattern += c;
  }
  flush();
  return out;
}

} // namespace

// Replaces the earlier entries. In "Text Files (*.txt)|*.txt;*.log|" the first '|' is at 18 and
// the second at 30, so the patterns are the 11 characters from 19, and the search goes on at 31,
// the end.
void CEFileFilter::parse(const CString &filter) {
  m_entries.clear();
  int at = 0;
  while (at < filter.GetLength()) {
    const int descriptionEnd = filter.Find(TEXT('|'), at);
    if (descriptionEnd < 0) break;
    const int patternsEnd = filter.Find(TEXT('|'), descriptionEnd + 1);
    if (patternsEnd < 0) break; // an unclosed pattern list counts for nothing
    const CString patterns = filter.Mid(descriptionEnd + 1, patternsEnd - descriptionEnd - 1);
    m_entries.push_back(Entry{filter.Mid(at, descriptionEnd - at), extensionsOf(patterns)});
    at = patternsEnd + 1;
  }
}

bool CEFileFilter::passes(int index, const CString &fileName) const {
  if (index < 0 || index >= count()) return true;
  const CString extension = extensionOf(fileName);
  // Case is ignored, so "A.TXT" passes "txt".
  for (const CString &wanted : m_entries[size_t(index)].extensions)
    if (wanted == TEXT("*") || wanted.CompareNoCase(extension) == 0) return true;
  return false;
}

CString CEFileFilter::defaultExtension(int index) const {
  if (index < 0 || index >= count() || m_entries[size_t(index)].extensions.empty()) return CString();
  const CString &first = m_entries[size_t(index)].extensions.front();
  // "*" is no extension that could be added to a name, so it gives an empty string.
  return first == TEXT("*") ? CString() : first;
}

// "a.tar.gz" gives "gz", and a name ending in '.' gives an empty string.
CString CEFileFilter::extensionOf(const CString &name) {
  const int dot = name.ReverseFind(TEXT('.'));
  return dot < 0 ? CString() : name.Mid(dot + 1);
}
