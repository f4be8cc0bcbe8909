// CCEOptionsSheet: the pages by their rows, the writes in their order, and the frame's messages
// passed on to the pages.
#include "CCEOptionsSheet.h"

#include "CCEMainFrame.h"
#include "CEHelpers.h"
#include "CEResource.h"
#include "CEShellCalls.h"
#include "NEB_CMessageBox.h"
#include "wince.h"

#include <algorithm>

// Builds the sheet from the rows that are present, keeps it fitted to the free part of the screen
// while it is shown, and passes values back through the rows afterwards. Each entry pairs a row
// with the page made from it; the entry owns the page, while the sheet's base gets only a raw
// pointer. The rows are held by address, so the vector passed in must outlive the sheet. The frame
// calls writeBack after DoModal has returned, so a row's write must take its values from the page
// object and not from its controls.
CCEOptionsSheet::CCEOptionsSheet(CCEMainFrame &frame, const std::vector<CEOptionsPageRow> &rows)
    : CPropertySheet(IDS_CE_OPTIONS_CAPTION, &frame), m_frame(frame) {
  for (const CEOptionsPageRow &row : rows) {
    if (!row.present(frame)) continue;
    m_entries.push_back({&row, row.make(frame)});
    AddPage(m_entries.back().page.get());
  }
}

CCEOptionsSheet::~CCEOptionsSheet() {
  // The window has to go first: m_entries, and the pages with it, is destroyed right after this
  // body and before the base class.
  if (m_hWnd != nullptr) DestroyWindow();
}

CPropertyPage *CCEOptionsSheet::pageOf(std::unique_ptr<CPropertyPage> (*make)(CCEMainFrame &)) const {
  // A row is recognised by its make function, so two rows sharing one would both find the first
  // page.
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
  // The stable sort keeps pages with the same step in the order in which they were added.
  std::stable_sort(writes.begin(), writes.end(),
                   [](const Entry *a, const Entry *b) { return a->row->writeStep < b->row->writeStep; });
  // A failure is reported and the loop goes on, so one refused page does not hold back the others.
  for (const Entry *entry : writes)
    if (FAILED(entry->row->write(m_frame, *entry->page))) reportFailedWrite(*entry->page);
}

void CCEOptionsSheet::fitToScreen(bool repaint) {
  CRect area(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
  RECT bar{};
  if (HWND taskBar = ::FindWindow(WINCE_TASKBAR_CLASS, nullptr); taskBar && ::GetWindowRect(taskBar, &bar))
    area.top = bar.bottom;
  // above the input panel while it is up, so that OK and Cancel stay in sight; above the bottom
  // row otherwise
  SIPINFO panel{};
  if (ceshell::sipIsUp(panel))
    area.bottom = panel.rcVisibleDesktop.bottom;
  else if (HWND sipButton = ::FindWindow(WINCE_SIPBUTTON_CLASS, nullptr); sipButton && ::GetWindowRect(sipButton, &bar))
    area.bottom = bar.top - 1;
  MoveWindow(area, repaint ? TRUE : FALSE);
  CRect client;
  GetClientRect(&client);
  const int margin = 3, buttonW = 60, buttonH = 21;
  for (int id : {ID_APPLY_NOW, IDHELP}) ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
  // In a client area 240 wide and 268 high the buttons start at 244, Cancel at 177 and OK at 114,
  // which leaves 3 between them and at the edges.
  const int buttonsTop = client.bottom - margin - buttonH;
  ::MoveWindow(::GetDlgItem(m_hWnd, IDCANCEL), client.right - margin - buttonW, buttonsTop, buttonW, buttonH, TRUE);
  ::MoveWindow(::GetDlgItem(m_hWnd, IDOK), client.right - 2 * (margin + buttonW), buttonsTop, buttonW, buttonH, TRUE);
  // Starts as the tab control's rectangle; TCM_ADJUSTRECT then shrinks it in place to the area
  // inside the tabs, which the pages get.
  RECT strip{margin, margin, client.right - margin, buttonsTop - margin};
  ::MoveWindow(m_hSelector, strip.left, strip.top, strip.right - strip.left, strip.bottom - strip.top, TRUE);
  ::SendMessage(m_hSelector, TCM_ADJUSTRECT, FALSE, LPARAM(&strip));
  m_rcPage = CRect(strip);
  for (const Entry &entry : m_entries)
    if (entry.page->m_hWnd != nullptr)
      ::SetWindowPos(entry.page->m_hWnd, nullptr, m_rcPage.left, m_rcPage.top, m_rcPage.Width(), m_rcPage.Height(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

// User and group news while the sheet is open: each page takes what it needs of them.
LRESULT CCEOptionsSheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Fitted before the base class handles the showing, hence without a repaint; the message still
  // goes on to it.
  if (message == WM_SHOWWINDOW && wParam != FALSE) fitToScreen(false);
  if (message == WM_SETTINGCHANGE && wParam == SPI_SETSIPINFO && IsWindowVisible()) fitToScreen(true);
  // This is the range of RegisterWindowMessage. Such messages end here, and pages whose window has
  // not been created yet are passed over.
  if (message >= 0xC000 && message <= 0xFFFF) {
    for (const Entry &entry : m_entries)
      if (entry.page->m_hWnd != nullptr) entry.page->SendMessage(message, wParam, lParam);
    return 0;
  }
  return CPropertySheet::WindowProc(message, wParam, lParam);
}
