// CChatOptions: the chat invitation time-out's edit and the subject prompt check box.
#include "CChatOptions.h"

#include "CCEUIContext.h"
#include "CEOptionsTimeout.h"
#include "CEResource.h"

// Carries a time-out and a check box between their stored values and the controls each time the
// page is entered or left. OnInitDialog only prepares the edit; OnSetActive fills both controls,
// and OnKillActive takes them back.
CChatOptions::CChatOptions() : CCEScrollingPage(IDD_CE_CHAT_OPTIONS, IDS_CE_CHAT_PAGE) {}

BOOL CChatOptions::OnInitDialog() {
  CCEScrollingPage::OnInitDialog();
  ceoptions::limitTimeout(*this, IDC_CE_CHAT_TIMEOUT);
  return TRUE;
}

BOOL CChatOptions::OnSetActive() {
  // Filled on every activation, so returning to the page shows the stored values again.
  ceoptions::showTimeout(*this, IDC_CE_CHAT_TIMEOUT, m_nTimeoutSeconds);
  ::CheckDlgButton(m_hWnd, IDC_CE_CHAT_PROMPT_SUBJECT, CCEUIContext::instance().isPromptForChatSubject() ? BST_CHECKED : BST_UNCHECKED);
  ceoptions::raisePanelFor(*this);
  return CCEScrollingPage::OnSetActive();
}

BOOL CChatOptions::OnKillActive() {
  // Comes first: a refused time-out keeps the page active, with the subject preference unwritten
  // and the input panel untouched.
  if (!ceoptions::acceptTimeout(*this, IDC_CE_CHAT_TIMEOUT, IDS_CE_CHAT_TIMEOUT_CAPTION, m_nTimeoutSeconds))
    return FALSE;
  CCEUIContext::instance().setPromptForChatSubject(::IsDlgButtonChecked(m_hWnd, IDC_CE_CHAT_PROMPT_SUBJECT) == BST_CHECKED);
  ceoptions::raisePanel(false);
  return CCEScrollingPage::OnKillActive();
}

BOOL CChatOptions::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Only marks the page as changed; the box is read in OnKillActive.
  if (LOWORD(wParam) == IDC_CE_CHAT_PROMPT_SUBJECT && HIWORD(wParam) == BN_CLICKED) SetModified();
  return CCEScrollingPage::OnCommand(wParam, lParam);
}
