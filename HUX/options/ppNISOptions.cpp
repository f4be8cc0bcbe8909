/*
 * Loads a timeout and an auto-accept flag from the service into the members, and UpdateData(FALSE)
 * carries them to the controls. An edit or a click marks the page modified. OnApply pulls the
 * controls back, checks the timeout and hands both values over in one call; without a service a
 * valid timeout still returns TRUE.
 */
#include "ppNISOptions.h"

#include "CGSI.h"
#include "ppOptionsCommon.h"

BEGIN_MESSAGE_MAP(CppNISOptions, CPropertyPage)
ON_BN_CLICKED(ID_AUTO_ACCEPT, &CppNISOptions::OnAutoAccept)
ON_EN_CHANGE(ID_TIMEOUT, &CppNISOptions::OnChanged)
END_MESSAGE_MAP()

CppNISOptions::CppNISOptions(CGSI *gsi, CUIScheme *scheme) : CPropertyPage(IDD), m_pGSI(gsi), m_pScheme(scheme) {}
CppNISOptions::~CppNISOptions() = default;

void CppNISOptions::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Text(dx, ID_TIMEOUT, m_strTimeout);
  DDX_Check(dx, ID_AUTO_ACCEPT, m_autoAccept);
}

// Without the service both values show as 0.
BOOL CppNISOptions::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  SendMessage(WM_SETFONT, WPARAM(options::dialogFont(m_pScheme)), FALSE);
  UpdateData(TRUE);
  char autoAccept = 0;
  int timeout = 0;
  if (m_pGSI != nullptr)
    m_pGSI->getNetMeetingOptions(autoAccept, timeout);
  m_strTimeout.Format(TEXT("%d"), timeout);
  // Exactly 1 counts as on; another value shows as cleared.
  m_autoAccept = autoAccept == 1 ? 1 : 0;
  UpdateData(FALSE);
  // Comes after UpdateData(FALSE), since filling the edit field can raise EN_CHANGE, whose handler
  // marks the page modified.
  SetModified(FALSE);
  return TRUE;
}

BOOL CppNISOptions::OnSetActive() {
  if (!CPropertyPage::OnSetActive())
    return FALSE;
  options::sendFontToChildren(this, m_pScheme);
  return TRUE;
}

void CppNISOptions::OnAutoAccept() {
  UpdateData(TRUE);
  SetModified(TRUE);
}

void CppNISOptions::OnChanged() { SetModified(TRUE); }

// A timeout out of range is refused and writes neither value; the focus stays where it was.
BOOL CppNISOptions::OnApply() {
  UpdateData(TRUE);
  // Text without leading digits gives 0 and is refused below; "60s" gives 60 and passes.
  const int timeout = options::decimalValue(m_strTimeout);
  if (timeout < 5 || timeout > 300)
    return options::refuseValue(this, options::timeoutRangeText(5, 300, options::IDS_UNIT_SECONDS),
                                options::loadText(options::IDS_TIMEOUT_CAPTION), 0);
  if (m_pGSI != nullptr)
    m_pGSI->setNetMeetingOptions(timeout, m_autoAccept);
  return TRUE;
}
