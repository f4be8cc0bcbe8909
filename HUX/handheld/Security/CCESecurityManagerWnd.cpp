// CCESecurityManagerWnd: the hidden window, and the local certificate: the start-up check,
// renewal, generation with its details dialog, export and display.
#include "CCESecurityManagerWnd.h"

#include "CCEGenerateCertificateDlg.h"
#include "CCEUIContext.h"
#include "CEHelpers.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "CESecurityDialog.h"
#include "CFileDialogRequest.h"
#include "GUI_FileBeside.h"
#include "NEB_CFileDialog.h"
#include "NEB_CMessageBox.h"
#include "NEB_CertificateText.h"
#include "win32_string.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

const TCHAR kClassName[] = TEXT("Quillfen_SecurityManager");

// The certificate's validity in days: "CertificateLifetime" months of 30 days (12 unless set).
int validityDays() {
  int months = 12;
  if (LUM_CPreferences *security = CCEUIContext::instance().m_pPrefSecurity.get()) {
    const LUM_CString value = security->getPreference(TEXT("CertificateLifetime"), LUM_CString(TEXT("12")), false);
    // _wtol gives 0 for text that is no number, and the next line ignores 0 and negative values.
    // So "6" means 180 days, while an empty value, "0" or "abc" leaves 12 months, 360 days.
    const int read = CString(static_cast<const TCHAR *>(value)).IsEmpty() ? 12 : _wtol(static_cast<const TCHAR *>(value));
    if (read > 0) months = read;
  }
  return months * 30;
}

// The file dialog's texts from the string table.
CFileDialogLabels tableLabels(bool save) {
  // The two modes differ in the folder label alone; the other texts are the same for opening and
  // saving.
  CFileDialogLabels labels;
  labels.m_strFolder = LoadedString(save ? IDS_CE_SAVE_IN : IDS_CE_LOOK_IN);
  labels.m_strName = LoadedString(IDS_CE_FILE_NAME);
  labels.m_strType = LoadedString(IDS_CE_FILE_TYPE);
  labels.m_strOpen = LoadedString(IDS_CE_FILE_OPEN);
  labels.m_strOpenFolder = LoadedString(IDS_CE_FOLDER_OPEN);
  labels.m_strSave = LoadedString(IDS_CE_FILE_SAVE);
  labels.m_strCancel = LoadedString(IDS_CE_FILE_CANCEL);
  labels.m_strReplace = LoadedString(IDS_CE_FILE_REPLACE);
  labels.m_strNotFound = LoadedString(IDS_CE_FILE_NOT_FOUND);
  labels.m_strInvalidCaption = LoadedString(IDS_CE_INVALID_CHARACTERS_CAPTION);
  labels.m_strInvalidText = LoadedString(IDS_CE_INVALID_CHARACTERS);
  return labels;
}

} // namespace

CCESecurityManagerWnd::CCESecurityManagerWnd(LUM_MMS_IService *membership, CWnd *owner)
    : m_pMMS(membership), m_pOwner(owner), m_bSecurityInstalled(CCEUIContext::instance().m_bSecurityInstalled) {
  // Without security there is no window at all, so m_hWnd stays null; the methods that need
  // security test the flag themselves.
  if (!m_bSecurityInstalled) return;
  WNDCLASS wc{};
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.lpszClassName = kClassName;
  AfxRegisterClass(&wc);
  // Has no size and no WS_VISIBLE: the window exists to receive messages, such as the prompts'
  // commands in WindowProc().
  CreateEx(0, kClassName, kClassName, WS_POPUP | WS_CLIPSIBLINGS | WS_CAPTION, 0, 0, 0, 0,
           owner ? owner->m_hWnd : nullptr, nullptr);
}

CCESecurityManagerWnd::~CCESecurityManagerWnd() {
  // The prompts are closed first, while this window and the object's members still exist.
  closeAllPrompts();
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

LRESULT CCESecurityManagerWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The test for 0 keeps WM_NULL out should the message's id be 0. wParam carries the command and
  // lParam the window of the prompt it concerns.
  if (message == WM_SEC_SECURITYDLGCOMMAND && message != 0) {
    onPromptCommand(UINT(wParam), HWND(lParam));
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// False while the details dialog or a replacement is running, because their modal loops still
// dispatch messages and other code may ask in the meantime.
BOOL CCESecurityManagerWnd::isAvailable() const {
  return m_bSecurityInstalled && !m_bDetailsOpen && !m_bRenewalRunning ? TRUE : FALSE;
}

BOOL CCESecurityManagerWnd::hasValidCertificate() {
  char valid = 0;
  // The call must succeed and the answer be exactly 1; a missing service or a failed call counts
  // as no certificate.
  return m_pMMS != nullptr && SUCCEEDED(m_pMMS->isValidCertificatePresent(&valid)) && valid == 1 ? TRUE : FALSE;
}

bool CCESecurityManagerWnd::askCertificateDetails(CWnd *parent, CString &name, CString &computer) {
  // DoModal() below runs a message loop, so a second request can arrive while the dialog is open;
  // it is refused here as if the user had cancelled.
  if (m_bDetailsOpen || m_pMMS == nullptr) return false;
  LUM_MMS_TUserInfo local{};
  m_pMMS->getUserInfo(&local);
  CCEGenerateCertificateDlg dialog(parent);
  dialog.m_strTitle = LoadedString(IDS_CE_CERT_GENERATE_TITLE);
  dialog.m_strFullName = certificateFieldText(local.wszWinLoginName);
  dialog.m_strComputerName = certificateFieldText(local.wszComputerName);
  m_bDetailsOpen = 1;
  const INT_PTR result = dialog.DoModal();
  // Lowered before the result is looked at, so a cancel frees the flag too.
  m_bDetailsOpen = 0;
  if (result != IDOK) return false;
  // The caller's strings are written only after OK; on false they keep what they held.
  name = dialog.m_strFullName;
  computer = dialog.m_strComputerName;
  return true;
}

// The caller must have made sure that m_pMMS is set. The old cursor comes back before the result
// is tested, so a failure does not leave the wait cursor.
bool CCESecurityManagerWnd::generateCertificate(const CString &name, const CString &computer, CWnd *) {
  HCURSOR previous = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
  const HRESULT result = m_pMMS->generateLocalCertificate(const_cast<LPWSTR>(static_cast<LPCWSTR>(name)),
                                                          const_cast<LPWSTR>(static_cast<LPCWSTR>(computer)),
                                                          validityDays());
  ::SetCursor(previous);
  if (FAILED(result)) return false;
  // Sent and not posted: the owner has dealt with the change before the caller goes on.
  if (m_pOwner && m_pOwner->m_hWnd) ::SendMessage(m_pOwner->m_hWnd, WM_PREFERENCESCHANGE, 0, 0);
  return true;
}

// The details, then the generation; a refused generation says so and asks again, until the user
// cancels (false). On the device's first start the full name typed is also the name peers see,
// until My Info changes it.
bool CCESecurityManagerWnd::detailsAndGeneration(CWnd *parent) {
  char firstStart = 0;
  // A failed or unclear answer counts as a later start, so the name that peers see is not
  // overwritten by mistake.
  if (m_pMMS->isFirstTimeRun(&firstStart) != S_OK) firstStart = 0;
  for (;;) {
    CString name, computer;
    if (!askCertificateDetails(parent, name, computer)) return false;
    // Set before the generation, so each new attempt also passes on the name as typed last.
    if (firstStart == 1) m_pMMS->setUserFriendlyName(const_cast<LPWSTR>(static_cast<LPCWSTR>(name)));
    if (generateCertificate(name, computer, parent)) return true;
    ShowMessageBox(parent, LoadedString(IDS_CE_GENERATE_FAILED), LoadedString(IDS_CE_CERT_GENERATE_TITLE), MB_ICONHAND);
  }
}

BOOL CCESecurityManagerWnd::ensureLocalCertificate(CWnd *parent) {
  // TRUE means that nothing stands in the way, which includes a device without security; FALSE
  // means that the user cancelled the details.
  if (!m_bSecurityInstalled || hasValidCertificate()) return TRUE;
  return detailsAndGeneration(parent) ? TRUE : FALSE;
}

// Networking stops while the certificate changes and starts again afterwards.
void CCESecurityManagerWnd::replaceCertificate(CWnd *parent, UINT question, UINT caption) {
  if (ShowMessageBox(parent, LoadedString(question), LoadedString(caption), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  CString name, computer;
  // Question and details come before deactivate(), so a No or a cancel up to here leaves
  // networking untouched.
  if (!askCertificateDetails(parent, name, computer)) return;
  const HWND owner = m_pOwner ? m_pOwner->m_hWnd : nullptr;
  m_pMMS->deactivate();
  // Tells the owner that discovery is off; the same message with 1 follows at the end. Both are
  // posted to one window, so they arrive in this order.
  if (owner) ::PostMessage(owner, WM_MMS_DISCOVERYACTIVE, 0, 0);
  while (!generateCertificate(name, computer, parent)) {
    ShowMessageBox(parent, LoadedString(IDS_CE_GENERATE_FAILED), LoadedString(IDS_CE_CERT_GENERATE_TITLE), MB_ICONHAND);
    // Leaves the loop and not the method: networking has been stopped by now and must be started
    // again below, also when the user gives up after a failure.
    if (!askCertificateDetails(parent, name, computer)) break;
  }
  m_pMMS->reactivate();
  if (owner) ::PostMessage(owner, WM_MMS_DISCOVERYACTIVE, 1, 0);
}

void CCESecurityManagerWnd::renewExpiredCertificate(CWnd *parent) {
  if (!m_bSecurityInstalled || m_pMMS == nullptr) return;
  // Raised around the whole exchange with its modal boxes: meanwhile isAvailable() says no and
  // generateNewCertificate() returns at once.
  m_bRenewalRunning = 1;
  replaceCertificate(parent, IDS_CE_CERT_EXPIRED_QUESTION, IDS_CE_CERT_EXPIRED_CAPTION);
  m_bRenewalRunning = 0;
}

void CCESecurityManagerWnd::generateNewCertificate(CWnd *parent) {
  if (!m_bSecurityInstalled || m_pMMS == nullptr || m_bRenewalRunning) return;
  m_bRenewalRunning = 1;
  replaceCertificate(parent, IDS_CE_CERT_NEW_QUESTION, IDS_CE_CERT_NEW_CAPTION);
  m_bRenewalRunning = 0;
}

// Drops the characters that may not stand in a file name and keeps the rest in order: "Lab/Unit:2"
// becomes "LabUnit2" plus the extension.
CString CCESecurityManagerWnd::proposedFileName(const CString &certificateName) {
  CString name;
  for (int i = 0; i < certificateName.GetLength(); ++i)
    if (_tcschr(TEXT("/\\:*?<>|\""), certificateName[i]) == nullptr) name += certificateName[i];
  return name + LoadedString(IDS_CE_CERT_EXTENSION);
}

// The service writes the certificate to a new file beside the target, which then replaces the
// target in one step: a failure leaves no half file and the old one as it was. A file the user
// may not change stays as it is.
bool CCESecurityManagerWnd::writeCertificateFile(const CString &path) {
  const std::string target = win32::toUtf8(path.str());
  // Needed because rename() asks for write permission on the directory, not on the file it
  // replaces, and so would overwrite a read-only file. A target that does not exist yet passes.
  if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) return false;
  std::string temporary;
  // The temporary file lies in the target's directory, hence on the same file system, where
  // rename() can swap the files in one step. Its descriptor is closed at once, since the service
  // is given the path.
  const int fd = gui::makeFileBeside(target, temporary);
  if (fd < 0) return false;
  ::close(fd);
  const CString written(win32::toUtf16(temporary).c_str());
  // The rename is tried only after a successful export; if either step fails, the temporary file
  // is deleted.
  if (FAILED(m_pMMS->exportLocalCertificate(const_cast<LPWSTR>(static_cast<LPCWSTR>(written)))) ||
      ::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Returns 0 on every path, so the result tells the caller nothing; the user learns success or
// failure from the message box.
int CCESecurityManagerWnd::exportCertificate(CWnd *parent) {
  if (m_pMMS == nullptr) return 0;
  LUM_MMS_TUserInfo local{};
  m_pMMS->getUserInfo(&local);
  CFileDialogRequest request;
  request.m_nMode = CFileDialogRequest::modeSave;
  request.m_strTitle = LoadedString(IDS_CE_CERT_EXPORT_TITLE);
  request.m_strFilter = LoadedString(IDS_CE_CERT_FILTER);
  request.m_strFileName = proposedFileName(certificateFieldText(local.wszCertificateName));
  NEB_CFileDialog dialog(request, parent);
  dialog.setLabels(tableLabels(true));
  // A cancelled dialog ends without a message.
  if (dialog.DoModal() != IDOK || dialog.getFileCount() < 1) return 0;
  const bool written = writeCertificateFile(dialog.getPathName(0));
  ShowMessageBox(parent, LoadedString(written ? IDS_CE_CERT_EXPORTED : IDS_CE_CERT_EXPORT_FAILED),
                 LoadedString(IDS_CE_CERT_EXPORT_CAPTION), written ? MB_ICONASTERISK : MB_ICONHAND);
  return 0;
}

HRESULT CCESecurityManagerWnd::showMyCertificate(CWnd *parent) {
  LUM_MMS_TCertificateInfo info{};
  // Without a service, or when it has no certificate to give, the error goes back to the caller
  // and no box is shown. S_OK comes after the user has closed the box.
  const HRESULT result = m_pMMS ? m_pMMS->getLocalCertificateInfo(&info) : E_POINTER;
  if (FAILED(result)) return result;
  // The user's own names are escaped as well, because they were typed freely and the box reads its
  // text as markup.
  const CString text = LoadedString(IDS_CE_CERT_NAME_LABEL) + peerMarkupText(certificateFieldText(info.m_szUserName)) +
                       TEXT("\n") + LoadedString(IDS_CE_CERT_DEVICE_LABEL) +
                       peerMarkupText(certificateFieldText(info.m_szDeviceName)) + TEXT("\n") +
                       LoadedString(IDS_CE_CERT_FINGERPRINT_LABEL) + FormatFingerprint(info.m_aFingerprint) + TEXT("\n") +
                       LoadedString(IDS_CE_CERT_EXPIRY_LABEL) + FormatDateTime(info.m_tExpiryDate);
  NEB_CMessageBox box(parent, text, LoadedString(IDS_CE_CERT_MINE_CAPTION), 0);
  box.m_nIconId = IDI_CE_APPLICATION2;
  box.doModal();
  return S_OK;
}
