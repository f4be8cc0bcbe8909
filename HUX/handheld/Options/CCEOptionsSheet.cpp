// CCEOptionsSheet: the pages by their rows, the writes in their order, and the frame's messages
// passed on to the pages.
#include "CCEOptionsSheet.h"

#include "CCEMainFrame.h"
#include "CEHelpers.h"
#include "CEResource.h"
#include "NEB_CMessageBox.h"

#include <algorithm>

CCEOptionsSheet::CCEOptionsSheet(CCEMainFrame &frame, const std::vector<CEOptionsPageRow> &rows)
    : CPropertySheet(IDS_CE_OPTIONS_CAPTION, &frame), m_frame(frame) {
  for (const CEOptionsPageRow &row : rows) {
    if (!row.present(frame)) continue;
    m_entries.push_back({&row, row.make(frame)});
    AddPage(m_entries.back().page.get());
  }
}

CCEOptionsSheet::~CCEOptionsSheet() {
  if (m_hWnd != nullptr) DestroyWindow();
}

CPropertyPage *CCEOptionsSheet::pageOf(std::unique_ptr<CPropertyPage> (*make)(CCEMainFrame &)) const {
  for (const Entry &entry : m_entries)
    if (entry.row->make == make) return entry.page.get();
  return nullptr;
}

void CCEOptionsSheet::reportFailedWrite(const CPropertyPage &page) {
  CString message;
  message.Format(LoadedString(IDS_CE_OPTIONS_WRITE_FAILED), static_cast<LPCTSTR>(page.GetCaption()));
  ShowMessageBox(&m_frame, message, LoadedString(IDS_CE_OPTIONS_CAPTION), MB_ICONEXCLAMATION);
}

void CCEOptionsSheet::writeBack() {
  std::vector<const Entry *> writes;
  for (const Entry &entry : m_entries)
    if (entry.row->write != nullptr) writes.push_back(&entry);
  std::stable_sort(writes.begin(), writes.end(),
                   [](const Entry *a, const Entry *b) { return a->row->writeStep < b->row->writeStep; });
  for (const Entry *entry : writes)
    if (FAILED(entry->row->write(m_frame, *entry->page))) reportFailedWrite(*entry->page);
}

// User and group news while the sheet is open: each page takes what it needs of them.
LRESULT CCEOptionsSheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= 0xC000 && message <= 0xFFFF) {
    for (const Entry &entry : m_entries)
      if (entry.page->m_hWnd != nullptr) entry.page->SendMessage(message, wParam, lParam);
    return 0;
  }
  return CPropertySheet::WindowProc(message, wParam, lParam);
}
