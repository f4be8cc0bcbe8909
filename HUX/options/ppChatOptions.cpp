/*
 * Edits two values that live in different places: the invitation timeout goes through the facade,
 * the subject question through the application preferences. OnInitDialog loads both, any edit
 * marks the page modified, and OnApply checks the timeout before storing it.
 */
#include "ppChatOptions.h"

#include "CAppPreferences.h"
#include "CGSI.h"
#include "ppOptionsCommon.h"

BEGIN_MESSAGE_MAP(CppChatOptions, CPropertyPage)
ON_BN_CLICKED(ID_PROMPT, &CppChatOptions::OnChanged)
ON_EN_CHANGE(ID_TIMEOUT, &CppChatOptions::OnChanged)
END_MESSAGE_MAP()

CppChatOptions::CppChatOptions(CGSI *gsi, CUIScheme *scheme) : CPropertyPage(IDD), m_pGSI(gsi), m_pScheme(scheme) {}
CppChatOptions::~CppChatOptions() = default;

void CppChatOptions::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, ID_PROMPT, m_cPrompt);
  DDX_Control(dx, ID_TIMEOUT, m_cTimeout);
  DDX_Text(dx, ID_TIMEOUT, m_strTimeout);
  // Three characters are enough for the upper bound of 300 that OnApply checks.
  DDV_MaxChars(dx, m_strTimeout, 3);
}

BOOL CppChatOptions::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  SendMessage(WM_SETFONT, WPARAM(options::dialogFont(m_pScheme)), FALSE);
  UpdateData(TRUE);
  if (m_pGSI != nullptr) {
    UINT seconds = 0;
    m_pGSI->getChatInviteTimeout(seconds);
    m_strTimeout.Format(TEXT("%u"), seconds);
  }
  UpdateData(FALSE);
  CAppPreferences *preferences = CAppPreferences::getInstance();
  // The check box's state is not part of DoDataExchange, so it is set here and read in OnApply
  // directly on the control; without preferences it starts unchecked.
  m_cPrompt.SetCheck(preferences != nullptr && preferences->getCHS_PromptForSubject() ? BST_CHECKED : BST_UNCHECKED);
  SetModified(FALSE);
  return TRUE;
}

BOOL CppChatOptions::OnSetActive() {
  if (!CPropertyPage::OnSetActive())
    return FALSE;
  options::sendFontToChildren(this, m_pScheme);
  return TRUE;
}

void CppChatOptions::OnChanged() { SetModified(TRUE); }

// A refused timeout still stores the subject question: the two values are independent.
BOOL CppChatOptions::OnApply() {
  UpdateData(TRUE);
  const int value = options::decimalValue(m_strTimeout);
  // The FALSE of a refused timeout is held in result and returned at the end, so that the
  // preference below is still written.
  BOOL result = options::checkTimeout(this, value, 5, 300, options::IDS_UNIT_SECONDS, ID_TIMEOUT);
  if (result && m_pGSI != nullptr)
    m_pGSI->setChatInviteTimeout(value);
  if (CAppPreferences *preferences = CAppPreferences::getInstance())
    preferences->setCHS_PromptForSubject(m_cPrompt.GetCheck() == BST_CHECKED);
  return result;
}
