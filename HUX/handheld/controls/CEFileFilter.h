// A file-type filter as the file dialog's callers write it: pairs of a description and a
// pattern list, each followed by '|' ("Text Files (*.txt)|*.txt;*.log|"). Blanks belong to a
// description and are skipped in a pattern list; a ';' in a description is an ordinary
// character; a pattern list that is not closed by '|' is dropped. Only the extension of a
// pattern counts, and "*" (from "*.*") matches every file.
#pragma once

#include "afx.h"

#include <vector>

class CEFileFilter {
public:
  struct Entry {
    CString description;
    std::vector<CString> extensions;
  };

  void parse(const CString &filter);
  void clear() { m_entries.clear(); }
  int count() const { return int(m_entries.size()); }
  const Entry &entry(int index) const { return m_entries[size_t(index)]; }
  // Whether a file of this name passes entry index; no entry (-1 or past the end) passes all.
  bool passes(int index, const CString &fileName) const;
  // The extension of the entry's first pattern unless it is "*"; empty otherwise.
  CString defaultExtension(int index) const;

  // The text behind the last '.', empty when there is none.
  static CString extensionOf(const CString &name);

private:
  std::vector<Entry> m_entries;
};
