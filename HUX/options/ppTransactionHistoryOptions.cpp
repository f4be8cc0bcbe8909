#include "ppTransactionHistoryOptions.h"

#include "CGSI.h"
#include "GUIUtil.h"
#include "ppOptionsCommon.h"

BEGIN_MESSAGE_MAP(CppTransactionHistoryOptions, CPropertyPage)
ON_BN_CLICKED(ID_BROWSE, &CppTransactionHistoryOptions::OnBrowse)
END_MESSAGE_MAP()

CppTransactionHistoryOptions::CppTransactionHistoryOptions(CGSI *gsi, CAppPreferences *, CUIScheme *scheme)
    : CPropertyPage(IDD), m_pGSI(gsi), m_pScheme(scheme) {}
CppTransactionHistoryOptions::~CppTransactionHistoryOptions() = default;

void CppTransactionHistoryOptions::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, ID_FOLDER, m_cFolder);
  DDX_Control(dx, ID_INTERVAL, m_cInterval);
  DDX_Control(dx, ID_BROWSE, m_cBrowse);
  DDX_Check(dx, ID_STICKY_NOTES, m_stickyNotes);
  DDX_Check(dx, ID_CHATS, m_chats);
  DDX_Check(dx, ID_FILE_TRANSFERS, m_fileTransfers);
  DDX_Text(dx, ID_FOLDER, m_strFolder);
}

// The check boxes and the interval have no handlers: the next Apply (or OK) writes them.
BOOL CppTransactionHistoryOptions::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  if (m_pGSI != nullptr) {
    for (UINT id : {IDS_DAILY, IDS_WEEKLY, IDS_MONTHLY})
      m_cInterval.AddString(options::loadText(id));
    LUM_MMS_ELogInterval interval = LUM_MMS_ELogInterval_DAILY;
    m_pGSI->getHistoryOptions(m_stickyNotes, m_chats, m_fileTransfers, m_strFolder, interval);
    m_cInterval.SetCurSel(int(interval));
  }
  UpdateData(FALSE);
  SetModified(FALSE);
  return TRUE;
}

BOOL CppTransactionHistoryOptions::OnSetActive() {
  if (!CPropertyPage::OnSetActive())
    return FALSE;
  options::sendFontToChildren(this, m_pScheme);
  return TRUE;
}

void CppTransactionHistoryOptions::OnBrowse() {
  CString chosen;
  if (!browseForFolder(GetSafeHwnd(), options::loadText(IDS_BROWSE_TITLE), m_strFolder, chosen))
    return;
  UpdateData(TRUE);
  m_strFolder = chosen;
  UpdateData(FALSE);
  SetModified(TRUE);
}

// Nothing is checked; an empty folder leaves the stored one as it is.
BOOL CppTransactionHistoryOptions::OnApply() {
  UpdateData(TRUE);
  const int interval = m_cInterval.GetCurSel();
  if (m_pGSI == nullptr)
    return FALSE;
  char flags[] = {char(m_stickyNotes), char(m_chats), char(m_fileTransfers)};
  m_pGSI->setHistoryOptions(&flags[0], &flags[1], &flags[2], m_strFolder, LUM_MMS_ELogInterval(interval));
  return TRUE;
}
