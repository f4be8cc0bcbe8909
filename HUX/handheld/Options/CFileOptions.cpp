// CFileOptions: the folder and time-out checks, the e-mail check box and its notice.
#include "CFileOptions.h"

#include "CEHelpers.h"
#include "CEOptionsTimeout.h"
#include "CEResource.h"
#include "NEB_CMessageBox.h"
#include "shellapi.h"
#include "wince.h"

// Runs the File Transfer page between the fields its maker fills and the controls on screen. The
// fields are shown again at each activation and read back when the page is left, which is refused
// while the time-out or the folder does not pass. The fields are therefore sure to match the
// controls only after the page has been left successfully.
CFileOptions::CFileOptions() : CCEScrollingPage(IDD_CE_FILE_OPTIONS, IDS_CE_FILE_PAGE) {}

BOOL CFileOptions::OnInitDialog() {
  CCEScrollingPage::OnInitDialog();
  ceoptions::limitTimeout(*this, IDC_CE_FILE_TIMEOUT);
  if (CWnd *email = GetDlgItem(IDC_CE_EMAIL_OPTION)) {
    email->EnableWindow(m_bEmailLocked ? FALSE : TRUE);
    email->ShowWindow(m_bEmailAvailable ? SW_SHOW : SW_HIDE);
  }
  return TRUE;
}

BOOL CFileOptions::OnSetActive() {
  ceoptions::showTimeout(*this, IDC_CE_FILE_TIMEOUT, m_nTimeoutSeconds);
  SetDlgItemText(IDC_CE_RECEIVE_FOLDER, m_strReceiveFolder);
  ::CheckDlgButton(m_hWnd, IDC_CE_EMAIL_OPTION, m_bEmailOption ? BST_CHECKED : BST_UNCHECKED);
  ceoptions::raisePanelFor(*this);
  return CCEScrollingPage::OnSetActive();
}

// The folder must be an existing directory.
bool CFileOptions::folderAccepted() {
  // The field takes the typed text before the test, so after a refusal it holds the refused path.
  GetDlgItemText(IDC_CE_RECEIVE_FOLDER, m_strReceiveFolder);
  const DWORD attributes = ::GetFileAttributesW(m_strReceiveFolder);
  // INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone would also accept a path
  // that does not exist.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
  ceoptions::refuse(*this, IDC_CE_RECEIVE_FOLDER, LoadedString(IDS_CE_INVALID_FOLDER), IDS_CE_FILE_FOLDER_CAPTION);
  return false;
}

BOOL CFileOptions::OnKillActive() {
  // The checks come before anything else, so a refusal leaves the input panel as it is and the
  // page active.
  if (!ceoptions::acceptTimeout(*this, IDC_CE_FILE_TIMEOUT, IDS_CE_FILE_TIMEOUT_CAPTION, m_nTimeoutSeconds))
    return FALSE;
  if (!folderAccepted()) return FALSE;
  m_bEmailOption = ::IsDlgButtonChecked(m_hWnd, IDC_CE_EMAIL_OPTION) == BST_CHECKED ? 1 : 0;
  ceoptions::raisePanel(false);
  return CCEScrollingPage::OnKillActive();
}

BOOL CFileOptions::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The box is read after the click has taken effect, so the notice comes when the option is
  // switched on and not when it is switched off.
  if (LOWORD(wParam) == IDC_CE_EMAIL_OPTION && HIWORD(wParam) == BN_CLICKED &&
      ::IsDlgButtonChecked(m_hWnd, IDC_CE_EMAIL_OPTION) == BST_CHECKED)
    ShowMessageBox(GetSheet(), LoadedString(IDS_CE_EMAIL_NOTICE), LoadedString(IDS_CE_EMAIL_CAPTION), MB_ICONEXCLAMATION);
  return CCEScrollingPage::OnCommand(wParam, lParam);
}
