// CCEMainFrame::OnOptions: the Options sheet over the frame; on OK its writes, the frame's
// preferences saved and every view told; the input panel put back as it was.
#include "CCEMainFrame.h"
#include "CCEOptionsSheet.h"
#include "CEMessages.h"
#include "CEShellCalls.h"

void CCEMainFrame::OnOptions() { runOptionsSheet(optionsPageRows()); }

void CCEMainFrame::runOptionsSheet(const std::vector<CEOptionsPageRow> &rows) {
  CCEOptionsSheet sheet(*this, rows);
  m_pOptionsSheet = &sheet;
  const bool panelWasUp = ceshell::sipIsUp();
  const INT_PTR result = sheet.DoModal();
  m_pOptionsSheet = nullptr;
  if (result == IDOK) {
    sheet.writeBack();
    savePreferences();
    notifyViews(WM_PREFERENCESCHANGE, 0, 0);
  }
  ceshell::sipPreference(m_hWnd, panelWasUp ? SIP_UP : SIP_FORCEDOWN);
}
