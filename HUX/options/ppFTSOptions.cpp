/*
 * Edits the file transfer settings, which are read from and written to the facade as one group.
 * OnApply checks the folder first, offering to create a missing one, then the timeout, and hands
 * the settings over only when both pass. Handlers that change one field by code first copy the
 * controls into the members, because the copy back rewrites every exchanged field.
 */
#include "ppFTSOptions.h"

#include "CAppPreferences.h"
#include "CGSI.h"
#include "GUIUtil.h"
#include "GSI_Text.h"
#include "LUM_CApp.h"
#include "ppOptionsCommon.h"

#include <sys/stat.h>

BEGIN_MESSAGE_MAP(CppFTSOptions, CPropertyPage)
ON_BN_CLICKED(ID_BROWSE, &CppFTSOptions::OnBrowse)
ON_BN_CLICKED(ID_EMAIL, &CppFTSOptions::OnEmail)
ON_BN_CLICKED(ID_COMPRESSION, &CppFTSOptions::OnChanged)
ON_EN_CHANGE(ID_TIMEOUT, &CppFTSOptions::OnChanged)
END_MESSAGE_MAP()

namespace {
// stat follows symbolic links, so a link to a folder counts as one; a missing path or a plain file
// gives false.
bool isFolder(const CString &path) {
  struct stat info {};
  return ::stat(static_cast<LPCTSTR>(path), &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

CppFTSOptions::CppFTSOptions(CGSI *gsi, CAppPreferences *preferences, CUIScheme *scheme)
    : CPropertyPage(IDD), m_pGSI(gsi), m_pPreferences(preferences), m_pScheme(scheme) {}
CppFTSOptions::~CppFTSOptions() = default;

void CppFTSOptions::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, ID_FOLDER, m_cFolder);
  DDX_Control(dx, ID_TIMEOUT, m_cTimeout);
  DDX_Text(dx, ID_FOLDER, m_strFolder);
  DDX_Text(dx, ID_TIMEOUT, m_strTimeout);
  DDV_MaxChars(dx, m_strTimeout, 3);
  DDX_Check(dx, ID_COMPRESSION, m_compression);
  DDX_Check(dx, ID_EMAIL, m_email);
}

BOOL CppFTSOptions::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  SendMessage(WM_SETFONT, WPARAM(options::dialogFont(m_pScheme)), FALSE);
  UpdateData(TRUE);
  if (m_pGSI != nullptr) {
    char compression = 0, email = 0;
    unsigned int timeout = 0;
    m_pGSI->getFileTransferOptions(m_strFolder, compression, timeout, email);
    // The facade delivers flags as char; they become 0 or 1 here because the check boxes are
    // exchanged as int.
    m_compression = compression != 0;
    m_email = email != 0;
    m_strTimeout.Format(TEXT("%u"), timeout);
  }
  if (CWnd *email = GetDlgItem(ID_EMAIL)) {
    email->ShowWindow(SW_SHOW);
    // The box is greyed only when the preferences enforce e-mail support off; without preferences
    // it stays usable.
    email->EnableWindow(m_pPreferences == nullptr || m_pPreferences->getEnforceEmailSupportOff() == 0);
  }
  UpdateData(FALSE);
  SetModified(FALSE);
  return TRUE;
}

BOOL CppFTSOptions::OnSetActive() {
  if (!CPropertyPage::OnSetActive())
    return FALSE;
  options::sendFontToChildren(this, m_pScheme);
  return TRUE;
}

void CppFTSOptions::OnChanged() { SetModified(TRUE); }

void CppFTSOptions::OnBrowse() {
  CString chosen;
  if (!browseForFolder(GetSafeHwnd(), options::loadText(IDS_BROWSE_TITLE), m_strFolder, chosen))
    return;
  // Picks up what was typed since the last exchange. Without it, UpdateData(FALSE) below would put
  // an old timeout back over the user's edit.
  UpdateData(TRUE);
  m_strFolder = chosen;
  UpdateData(FALSE);
  SetModified(TRUE);
}

void CppFTSOptions::OnEmail() {
  UpdateData(TRUE);
  // The reminder appears when the box has just been ticked, not when it is cleared.
  if (m_email != 0)
    MessageBox(options::loadText(IDS_EMAIL_REMINDER), options::loadText(IDS_EMAIL_REMINDER_CAPTION), MB_OK);
  SetModified(TRUE);
}

BOOL CppFTSOptions::refuseFolder(const CString &text, const CString &caption, UINT icon) {
  return options::refuseValue(this, text, caption, ID_FOLDER, icon);
}

// The refusal without a box: the page made current, the focus on the folder.
BOOL CppFTSOptions::focusFolder() {
  CWnd *parent = GetParent();
  // The cast is valid only for a property sheet, so the parent's class is tested first.
  if (parent != nullptr && parent->IsKindOf(RUNTIME_CLASS(CPropertySheet)))
    static_cast<CPropertySheet *>(parent)->SetActivePage(this);
  SendMessage(WM_NEXTDLGCTL, WPARAM(m_cFolder.GetSafeHwnd()), TRUE);
  return FALSE;
}

// "No" to creating the folder puts the stored folder back.
void CppFTSOptions::restoreStoredFolder() {
  if (m_pGSI == nullptr)
    return;
  // The other edits are taken in first so that they survive; the stored compression, timeout and
  // e-mail values go into locals and are dropped, and only the folder is replaced.
  UpdateData(TRUE);
  char compression = 0, email = 0;
  unsigned int timeout = 0;
  m_pGSI->getFileTransferOptions(m_strFolder, compression, timeout, email);
  UpdateData(FALSE);
}

BOOL CppFTSOptions::OnApply() {
  UpdateData(TRUE);
  const int timeout = options::decimalValue(m_strTimeout);
  if (m_strFolder.IsEmpty())
    return refuseFolder(options::loadText(IDS_FOLDER_EMPTY), options::loadText(IDS_FOLDER_EMPTY_CAPTION));
  // the service would cut a longer folder to another one
  // the limit counts characters (as the service stores them), not the bytes of their UTF-8
  if (GSI_wide(m_strFolder).size() > size_t(kMaxFolderChars))
    return refuseFolder(options::loadText(IDS_FOLDER_TOO_LONG), options::loadText(IDS_FOLDER_EMPTY_CAPTION));
  // Reached with a folder that is neither empty nor too long. Answering No restores the stored
  // folder and ends the Apply, Yes tries to create it, and a failed creation refuses the page.
  if (!isFolder(m_strFolder)) {
    if (MessageBox(options::loadText(IDS_FOLDER_MISSING), options::loadText(IDS_FOLDER_MISSING_CAPTION),
                   MB_YESNO | MB_ICONQUESTION) != IDYES) {
      restoreStoredFolder();
      return focusFolder();
    }
    if (!ensureFolderExists(m_strFolder)) {
      LUM_CString application;
      // The application's name serves as the caption of this box, which is shown without an icon.
      LUM_CApp::getInstance()->getAppName(application);
      return refuseFolder(options::loadText(IDS_FOLDER_UNCREATABLE), static_cast<const TCHAR *>(application), 0);
    }
  }
  if (!options::checkTimeout(this, timeout, 5, 300, options::IDS_UNIT_SECONDS, ID_TIMEOUT))
    return FALSE;
  if (m_pGSI != nullptr)
    m_pGSI->setFileTransferOptions(m_strFolder, m_compression, timeout, m_email);
  return TRUE;
}
