// CfrmModifyWebPages: the texts stay narrow while the dialog runs; the record gets wide copies
// cut on a whole character inside its fields, so a name of characters outside the BMP never
// leaves half a surrogate pair or an unterminated field.
#include "CfrmModifyWebPages.h"

#include "CUIScheme.h"
#include "GSI_Text.h"
#include "GUIUtil.h"
#include "frmSharing.h"

#include <shellapi.h>

namespace {
enum { ID_NAME = 2301, ID_URL = 2310, ID_ENABLED = 2303, ID_TEST = 2304, ID_HELP = 2305 };

bool blankOrEmpty(const CString &text) {
  for (int i = 0; i < text.GetLength(); ++i)
    if (text[i] != ' ')
      return false;
  return true;
}
} // namespace

BEGIN_MESSAGE_MAP(CfrmModifyWebPages, CDialog)
  ON_EN_CHANGE(ID_NAME, &CfrmModifyWebPages::OnChangeDisplayName)
  ON_EN_CHANGE(ID_URL, &CfrmModifyWebPages::OnChangeUrl)
  ON_BN_CLICKED(ID_HELP, &CfrmModifyWebPages::OnHelp)
  ON_BN_CLICKED(ID_TEST, &CfrmModifyWebPages::OnTest)
END_MESSAGE_MAP()

CfrmModifyWebPages::CfrmModifyWebPages(CWnd *parent, CUIScheme *scheme, LUM_MMS_TSharedResource *record, int addMode)
    : CDialog(IDD, parent), m_pScheme(scheme), m_pRecord(record), m_nAddMode(addMode) {}

CString CfrmModifyWebPages::normalizeUrl(const CString &url) {
  const CString http = TEXT("http://");
  const int full = url.Find(TEXT("://"));
  if (full > 0)
    return url;
  if (full == 0)
    return http + url.Mid(3);
  const int half = url.Find(TEXT(":/"));
  if (half >= 0)
    return http + url.Mid(half + 2);
  return http + url;
}

void CfrmModifyWebPages::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, ID_TEST, m_btnTest);
  DDX_Control(dx, ID_HELP, m_btnHelp);
  DDX_Control(dx, IDOK, m_btnOK);
  DDX_Control(dx, ID_ENABLED, m_chkEnabled);
  exchangeText(dx, *this, ID_NAME, m_strDisplayName);
  exchangeText(dx, *this, ID_URL, m_strUrl);
}

BOOL CfrmModifyWebPages::OnInitDialog() {
  const BOOL result = CDialog::OnInitDialog();
  SendDlgItemMessage(ID_NAME, EM_LIMITTEXT, 24);
  SendDlgItemMessage(ID_URL, EM_LIMITTEXT, 500);
  if (m_pScheme != nullptr) {
    SendMessage(WM_SETICON, ICON_BIG, LPARAM(m_pScheme->getAppIcon(false)));
    SendMessage(WM_SETICON, ICON_SMALL, LPARAM(m_pScheme->getAppIcon(true)));
    SendMessage(WM_SETFONT, WPARAM(m_pScheme->getFont(CUIScheme::FontNormal)), FALSE);
  }
  SetWindowText(m_nAddMode != 0 ? TEXT("Add Shared Web Page") : TEXT("Modify Shared Web Page"));
  if (m_nAddMode != 0 || m_pRecord == nullptr) {
    m_chkEnabled.SetCheck(BST_CHECKED);
    m_strUrl = TEXT("http://localhost/");
    m_strDisplayName.Empty();
  } else {
    m_strDisplayName = GSI_narrow(m_pRecord->wszDisplayName);
    m_strUrl = GSI_narrow(m_pRecord->wszURL);
    m_chkEnabled.SetCheck(m_pRecord->bEnabled == 1 ? BST_CHECKED : BST_UNCHECKED);
  }
  showData();
  m_bNameBlank = m_strDisplayName.IsEmpty();
  m_bUrlBlank = m_strUrl.IsEmpty();
  updateButtons();
  return result;
}

void CfrmModifyWebPages::updateButtons() {
  m_btnOK.EnableWindow(!m_bNameBlank && !m_bUrlBlank);
  m_btnTest.EnableWindow(!m_bUrlBlank);
}

void CfrmModifyWebPages::OnChangeDisplayName() {
  if (m_bShowing)
    return;
  UpdateData(TRUE);
  m_bNameBlank = blankOrEmpty(m_strDisplayName);
  updateButtons();
}

void CfrmModifyWebPages::OnChangeUrl() {
  if (m_bShowing)
    return;
  UpdateData(TRUE);
  m_bUrlBlank = blankOrEmpty(m_strUrl);
  updateButtons();
}

void CfrmModifyWebPages::OnHelp() {
  showHelpTopic(m_nAddMode != 0 ? TEXT("#SharedWebPages_tab_add_page") : TEXT("#SharedWebPages_tab_modify_page"));
}

void CfrmModifyWebPages::OnTest() {
  UpdateData(TRUE);
  m_strUrl = normalizeUrl(m_strUrl);
  showData();
  // The address is one argument to the scheme's handler; nothing is run through a shell.
  ::ShellExecute(m_hWnd, TEXT("open"), m_strUrl, nullptr, nullptr, SW_SHOW);
}

void CfrmModifyWebPages::OnOK() {
  if (!UpdateData(TRUE))
    return;
  const bool enabled = m_chkEnabled.GetCheck() == BST_CHECKED;
  CDialog::OnOK();
  if (m_pRecord == nullptr)
    return;
  GSI_copyShown(GSI_wide(m_strDisplayName).c_str(), m_pRecord->wszDisplayName, 25);
  GSI_copyShown(GSI_wide(normalizeUrl(m_strUrl)).c_str(), m_pRecord->wszURL, LUM_MMS_RESOURCE_URL_MAX + 1);
  m_pRecord->bEnabled = enabled ? 1 : 0;
}

// Showing one field changes it, and its change handler would read the others back before they
// are shown: the handlers wait until every field is shown.
void CfrmModifyWebPages::showData() {
  m_bShowing = true;
  UpdateData(FALSE);
  m_bShowing = false;
}
