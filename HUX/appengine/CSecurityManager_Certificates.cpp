// The local certificate (shown, exported, made anew) and the browser of trusted peer
// certificates.
#include "CSecurityManager.h"

#include "CAppEngine.h"
#include "CAppEngine_Internal.h"
#include "CAppPreferences.h"
#include "CGSI.h"
#include "CUIScheme.h"
#include "CfrmCertificateViewer.h"
#include "CfrmNewCertificateDlg.h"
#include "GSI_Text.h"
#include "GUI_Utils.h"
#include "NEB_CDialogBase.h"
#include "NEB_CertificateText.h"
#include "NEB_COpenCertificateDlg.h"
#include "resource.h"
#include "com_runtime.h"

#include <commdlg.h>

#include <cstdio>
#include <new>

namespace {
constexpr size_t kNameChars = 61;
constexpr int kMaxExportPath = 260;

// A name cut to the certificate's field, between characters.
std::u16string certificateName(const CString &name) {
  std::u16string text = GSI_wide(name);
  // One unit more than the field is for the terminator, so 62 units hold a name of at most 61. The
  // resize below drops the unused zeros, and the string then ends where the name does.
  std::u16string cut(kNameChars + 1, u'\0');
  GSI_copyShown(text.c_str(), cut.data(), cut.size());
  cut.resize(std::char_traits<char16_t>::length(cut.c_str()));
  return cut;
}

void securityBox(CWnd *parent, UINT text, UINT caption, UINT icon) {
  ::MessageBoxA(parent != nullptr ? parent->GetSafeHwnd() : nullptr, engineString(text), engineString(caption),
                MB_OK | icon);
}
} // namespace

// Returns false without calling the service when there is no facade or a generation is already
// running. m_bGenerating is up only during the facade call, so a call that arrives while that one
// is still running is refused instead of starting a second generation.
bool CSecurityManager::generateLocalCertificate(const CString &userName, const CString &deviceName) {
  if (m_bGenerating != 0 || m_pGSI == nullptr)
    return false;
  std::u16string user = certificateName(userName), device = certificateName(deviceName);
  // The preference counts months, and the facade gets thirty times that number. Without
  // preferences 12 becomes 12 * 30 = 360, not 365.
  int months = m_pPreferences != nullptr ? m_pPreferences->getCertificateLifetime() : 12;
  m_bGenerating = 1;
  HRESULT result = m_pGSI->generateLocalCertificate(reinterpret_cast<LPWSTR>(user.data()),
                                                    reinterpret_cast<LPWSTR>(device.data()), months * 30);
  m_bGenerating = 0;
  return SUCCEEDED(result);
}

void CSecurityManager::showMyCertificate(CWnd *parent) {
  if (!installed())
    return;
  LUM_MMS_TCertificateInfo info{};
  // On failure no dialog opens, so the zeroed record is never shown as if it were a certificate.
  if (FAILED(m_pGSI->getLocalCertificateInfo(&info)))
    return;
  NEB_DialogContent content;
  content.fontFace = "Tahoma";
  content.fontHeight = 13;
  content.width = 450;
  if (m_pScheme != nullptr)
    content.icon = m_pScheme->getAppIcon(true);
  content.title = engineString(IDS_SEC_MY_CERTIFICATE);
  content.text = engineString(IDS_SEC_CERTIFICATE_NAME) + peerMarkupText(certificateFieldText(info.m_szUserName)) +
                 "\n" + engineString(IDS_SEC_DEVICE_NAME) + peerMarkupText(certificateFieldText(info.m_szDeviceName)) +
                 "\n" + engineString(IDS_SEC_FINGERPRINT) + formatFingerprint(info.m_aFingerprint) + "\n" +
                 engineString(IDS_SEC_EXPIRY_DATE) + formatCertificateDate(info.m_tExpiryDate);
  content.buttonCaptions.push_back("OK");
  content.buttonIds.push_back(1);
  NEB_CDialog dialog(content, parent);
  dialog.DoModal();
}

void CSecurityManager::exportCertificate(CWnd *parent) {
  if (!installed())
    return;
  CString name = makeValidFileName(m_pEngine != nullptr ? m_pEngine->getMyCertificateName() : CString());
  // FALSE makes this a save dialog, and OFN_OVERWRITEPROMPT asks before an existing file is
  // replaced. The two zeros take the place of transaction and user, because an export belongs to
  // no authentication.
  NEB_COpenCertificateDlg dialog(FALSE, engineString(IDS_SEC_CERTIFICATE_EXTENSION), name,
                                 OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                                 engineString(IDS_SEC_CERTIFICATE_FILTER), parent, 0, 0, m_pEngine);
  char documents[MAX_PATH] = "";
  // The last FALSE means a missing folder is not created. If the call fails, the dialog keeps its
  // own starting folder.
  if (SHGetSpecialFolderPathA(nullptr, documents, CSIDL_PERSONAL, FALSE))
    dialog.m_strInitialFolder = documents;
  dialog.m_strTitle = engineString(IDS_SEC_EXPORT_CAPTION);
  if (dialog.DoModal() != IDOK)
    return;
  CString path = dialog.GetPathName();
  // A path cut short would write the certificate somewhere the user did not choose.
  HRESULT result = E_INVALIDARG;
  // The result starts as E_INVALIDARG, so a path of length 261 never reaches the facade and ends
  // in the failure box, while one of 260 is passed on.
  if (path.GetLength() <= kMaxExportPath) {
    std::u16string wide = GSI_wide(path);
    result = m_pGSI->exportLocalCertificate(reinterpret_cast<LPWSTR>(wide.data()));
  }
  if (SUCCEEDED(result))
    securityBox(parent, IDS_SEC_EXPORT_DONE, IDS_SEC_EXPORT_CAPTION, MB_ICONINFORMATION);
  else
    securityBox(parent, IDS_SEC_EXPORT_FAILED, IDS_SEC_EXPORT_CAPTION, MB_ICONERROR);
}

void CSecurityManager::generateNewCertificate(CWnd *parent) {
  if (!installed())
    return;
  HWND owner = parent != nullptr ? parent->GetSafeHwnd() : nullptr;
  if (::MessageBoxA(owner, engineString(IDS_SEC_NEW_CERTIFICATE_TEXT), engineString(IDS_SEC_NEW_CERTIFICATE_CAPTION),
                    MB_YESNO | MB_ICONQUESTION) == IDYES)
    runNewCertificateDialog(parent);
}

// Replaces the certificate while the service is down: deactivate, generate, reactivate, in that
// order. The open flag is set before the modal dialog and cleared at the very end, so a second
// call from inside the dialog's message loop returns at once. installed() is checked by
// generateNewCertificate and not here, so a direct caller must make sure that m_pGSI is set.
void CSecurityManager::runNewCertificateDialog(CWnd *parent) {
  if (m_bNewCertificateDialogOpen != 0)
    return;
  m_bNewCertificateDialogOpen = 1;
  CfrmNewCertificateDlg dialog(1, m_pScheme, parent);
  if (m_pEngine != nullptr)
    dialog.m_strDeviceName = m_pEngine->getMyComputerName();
  if (dialog.DoModal() == IDOK) {
    // The viewer's commands query the facade, so it is closed before the service stops.
    closeCertificateViewer();
    // The service restarts with the new certificate; the other services need no notice.
    m_pGSI->deactivateMMS(false);
    HCURSOR previous = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    generateLocalCertificate(dialog.m_strUserName, dialog.m_strDeviceName);
    ::SetCursor(previous);
    // Runs whether or not a certificate was made, so a failed generation does not leave the
    // service down.
    m_pGSI->reactivateMMS();
    if (m_pEngine != nullptr)
      m_pEngine->updateMyNameText();
  }
  m_bNewCertificateDialogOpen = 0;
}

// ---- the certificate browser ----

void CSecurityManager::showCertificateViewer() {
  if (!installed())
    return;
  // There is at most one viewer. The list is filled only when the viewer is created; a later call
  // just brings the window forward with the list it already shows.
  if (m_pViewer == nullptr) {
    m_pViewer = new (std::nothrow)
        CfrmCertificateViewer(CWnd::FromHandle(GetDesktopWindow()), this, m_pScheme, m_pEngine);
    if (m_pViewer == nullptr)
      return;
    if (m_pEngine != nullptr)
      m_pEngine->addOpenWindow(engineString(IDS_SEC_BROWSER_TITLE), m_pViewer->GetSafeHwnd());
    refreshCertificateViewer();
  }
  m_pViewer->ShowWindow(SW_RESTORE);
  ::SetForegroundWindow(m_pViewer->GetSafeHwnd());
}

void CSecurityManager::closeCertificateViewer() {
  if (m_pViewer == nullptr)
    return;
  CfrmCertificateViewer *viewer = m_pViewer;
  // The member is cleared before the window goes, so code reached from the window's own messages
  // finds no viewer and cannot close it a second time.
  m_pViewer = nullptr;
  viewer->ShowWindow(SW_HIDE);
  // The engine knows the window by its handle, which is valid only until DestroyWindow.
  if (m_pEngine != nullptr)
    m_pEngine->removeOpenWindow(viewer->GetSafeHwnd());
  if (::IsWindow(viewer->GetSafeHwnd()))
    viewer->DestroyWindow();
  delete viewer;
}

void CSecurityManager::refreshCertificateViewer() {
  if (m_pViewer == nullptr)
    return;
  int count = 0;
  LUM_MMS_TCertificateInfo *infos = nullptr;
  // A failed query empties the list instead of leaving entries that may no longer be true.
  if (FAILED(m_pGSI->getTrustedCertificateInfos(&count, &infos))) {
    m_pViewer->RefreshCertificateList(0, nullptr);
    return;
  }
  m_pViewer->RefreshCertificateList(count, infos);
  // The array belongs to this method and is freed here, so the list must not keep pointers into
  // it.
  CoTaskMemFree(infos);
}

void CSecurityManager::onCertViewerCommand(UINT id) {
  if (!installed())
    return;
  switch (id) {
  case 2:
  case 2142:
    closeCertificateViewer();
    break;
  case 2140:
    showMyCertificate(m_pViewer);
    break;
  case 2143:
    refreshCertificateViewer();
    break;
  case 2144:
    if (m_pViewer != nullptr)
      if (const char *selected = m_pViewer->getSelectedCertificate())
        m_pViewer->ViewCertificate(CString(selected));
    break;
  case 2141:
    removeSelectedCertificates();
    break;
  default:
    break;
  }
}

// A peer removed while connected stays authenticated in the running service; the user is told
// so, by name, once for the last such peer.
void CSecurityManager::removeSelectedCertificates() {
  if (m_pViewer == nullptr)
    return;
  // The selection is copied out first, because removeCertificateItem changes the list it comes
  // from while the loop is still running.
  CStringList uids;
  m_pViewer->getSelectedCertificates(uids);
  CString noted;
  for (POSITION at = uids.GetHeadPosition(); at != nullptr;) {
    CString uid = uids.GetNext(at);
    // A refused or failed removal moves on to the next certificate and leaves this one in the
    // list.
    if (!m_pViewer->confirmRemoveCertificate(uid))
      continue;
    std::u16string wide = GSI_wide(uid);
    if (FAILED(m_pGSI->removePeerCertificate(reinterpret_cast<LPWSTR>(wide.data()))))
      continue;
    unsigned int user = 0;
    if (SUCCEEDED(m_pGSI->getHUidFromUid(reinterpret_cast<LPWSTR>(wide.data()), &user)) && user != UINT(-1) &&
        user != UINT(-2) && m_pEngine != nullptr) {
      LUM_MMS_EUserStatus status = LUM_MMS_EUserStatus_OFFLINE;
      bool known = m_pEngine->getUserStatus(int(user), status);
      if (known && status != LUM_MMS_EUserStatus_OFFLINE && !m_pEngine->isUserSecure(int(user)))
        noted = m_pEngine->getUserDisplayName(int(user));
    }
    m_pViewer->removeCertificateItem(uid);
    if (!noted.IsEmpty()) {
      ::MessageBoxA(m_pViewer->GetSafeHwnd(), engineFormat(IDS_SEC_REMAINS_AUTHENTICATED, {noted, engineFullAppName()}),
                    engineString(IDS_SEC_AUTH_STATUS), MB_OK | MB_ICONINFORMATION);
      noted.Empty();
    }
  }
}
