// The frame's own window commands: its command bar with the menu bar, bringing it to the front,
// and the choice of the pane its lower area shows.
#include "CCEMainFrame.h"

#include "CCECalendarSharingWnd.h"
#include "CCECertificateBrowserWnd.h"
#include "CCEPrintFilesWnd.h"
#include "CCESendFilesWnd.h"
#include "CCEServiceActivityStrip.h"
#include "CCESharedFoldersWnd.h"
#include "CCESharedWebPagesWnd.h"
#include "CCEStickyNoteWnd.h"
#include "CEResource.h"
#include "aygshell.h"

namespace {

constexpr DWORD kCommandBarStyle = 0x50002800u;
constexpr UINT kCommandBarId = 59392;
constexpr DWORD kCommandBarAddedStyle = 0x22u;

// The function is looked up at run time by ordinal, not by name. Where the library or the entry is
// missing, the input panel is left as it is.
void forcePanelDown(HWND window) {
  HMODULE shell = ::LoadLibrary(TEXT("aygshell.dll"));
  FARPROC call = shell ? ::GetProcAddress(shell, reinterpret_cast<LPCSTR>(MAKEINTRESOURCE(AYGSHELL_SIP_PREFERENCE)))
                       : nullptr;
  if (call != nullptr) reinterpret_cast<SHSIPPREFERENCEPROC>(reinterpret_cast<void (*)()>(call))(window, SIP_FORCEDOWN);
}

} // namespace

void CCEMainFrame::createCommandBar() {
  // An existing bar is kept, so repeated calls don't insert a second menu bar.
  if (m_wndCommandBar.GetSafeHwnd() != nullptr) return;
  if (!m_wndCommandBar.Create(this, kCommandBarStyle, kCommandBarId)) return;
  m_wndCommandBar.InsertMenuBar(IDR_CE_MENUBAR);
  m_wndCommandBar.SetBarStyle(m_wndCommandBar.GetBarStyle() | kCommandBarAddedStyle);
  keepManageMenu();
}

void CCEMainFrame::bringToFront() {
  // A bar that is missing, for example because an earlier creation failed, is built now.
  if (m_wndCommandBar.GetSafeHwnd() != nullptr)
    m_wndCommandBar.Show(TRUE);
  else
    createCommandBar();
  const CRect area = getWorkArea();
  MoveWindow(&area);
  if (!IsWindowVisible()) ShowWindow(SW_SHOW);
  ::SetForegroundWindow(m_hWnd);
}

void CCEMainFrame::showView(int index) {
  m_bViewShown = TRUE;
  m_nCurrentView = index;
  // The array is indexed by view number: its order must match the EView_ constants, with
  // EView_SharedWebPages as the last index. A new pane needs its place in both.
  CWnd *const panes[] = {m_pSendFiles.get(),          m_pSharedFolders.get(), m_pPrintFiles.get(),
                         m_pStickyNote.get(),         m_pCertificateBrowser.get(), m_pCalendar.get(),
                         m_pSharedWebPages.get()};
  // An index outside this range matches no pane, so the loop hides them all and the activity strip
  // takes the lower area.
  const bool feature = index >= EView_SendFiles && index <= EView_SharedWebPages;
  // Panes whose window does not exist yet are skipped.
  for (int pane = 0; pane <= EView_SharedWebPages; ++pane)
    if (panes[pane]->GetSafeHwnd() != nullptr) panes[pane]->ShowWindow(pane == index ? SW_SHOW : SW_HIDE);
  if (m_pActivityStrip->GetSafeHwnd() != nullptr) m_pActivityStrip->ShowWindow(feature ? SW_HIDE : SW_SHOW);
  // Without a feature pane the flag set at the top is taken back, while m_nCurrentView keeps the
  // index passed in. The input panel is lowered too.
  if (!feature) {
    m_bViewShown = FALSE;
    forcePanelDown(m_hWnd);
  }
  // The layout comes last, once the flag, the view number and the visible windows agree.
  layoutPanes();
}
