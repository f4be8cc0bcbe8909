/*
 * Carries peer authentication between the user and the security service. The transaction number
 * ties the steps together: startAuthentication obtains it, pagers and dialogs are opened under it,
 * and the pager buttons send their codes to the service with it. Each status record that comes
 * back first removes the transaction's open dialog and then shows the next step or the result. A
 * hidden window receives the commands as registered messages, which DefWindowProc passes to their
 * handlers.
 */
#include "CSecurityManager.h"

#include "CAppEngine.h"
#include "CAppEngine_Internal.h"
#include "CAppPreferences.h"
#include "CGSI.h"
#include "CPagerManager.h"
#include "CfrmCertificateViewer.h"
#include "CfrmMain.h"
#include "GSI_Text.h"
#include "GUI_Utils.h"
#include "NEB_COpenCertificateDlg.h"
#include "NEB_CSecurityDialog.h"
#include "resource.h"

#include <memory>

namespace {
const char kWindowClass[] = "Quillfen_SecurityManager";
} // namespace

CSecurityManager::CSecurityManager(CUIScheme *scheme, CAppEngine *engine, CGSI *gsi, CAppPreferences *preferences,
                                   CPagerManager *pagers)
    : m_pScheme(scheme), m_pEngine(engine), m_pGSI(gsi), m_pPreferences(preferences), m_pPagers(pagers),
      m_uCertViewerCommand(RegisterWindowMessageA("WM_CERTVIEWER_COMMAND")),
      m_uSecurityPagerCommand(RegisterWindowMessageA("WM_SECURITYPAGER_COMMAND")),
      m_uSecurityDialogCommand(RegisterWindowMessageA("WM_SECURITYDLG_COMMAND")) {
  // Read once so that their defaults are stored where the user can find them.
  if (m_pPreferences != nullptr) {
    m_pPreferences->getEnforceHighSecurity();
    m_pPreferences->getCertificateLifetime();
  }
  // Without security installed no window is created, so m_hWnd stays null and no command can
  // arrive.
  if (!installed())
    return;
  WNDCLASSA windowClass{};
  // The class needs no procedure of its own: CreateEx attaches the window to this object, and
  // messages then reach the DefWindowProc override. If an earlier manager has registered the
  // class, this registration fails and CreateEx uses the existing class.
  windowClass.lpfnWndProc = ::DefWindowProcA;
  windowClass.hInstance = AfxGetInstanceHandle();
  windowClass.lpszClassName = kWindowClass;
  RegisterClassA(&windowClass);
  // A popup of zero size without WS_VISIBLE: it exists only to receive messages.
  CreateEx(0, kWindowClass, "", WS_POPUP | WS_CLIPSIBLINGS, 0, 0, 0, 0, GetDesktopWindow(), nullptr);
}

CSecurityManager::~CSecurityManager() {
  // The viewer and the dialogs go first, while the manager's window and members still exist.
  closeCertificateViewer();
  destroyAllDialogs();
  if (::IsWindow(m_hWnd))
    DestroyWindow();
}

bool CSecurityManager::installed() const { return m_pGSI != nullptr && m_pGSI->isSecurityInstalled(); }

LRESULT CSecurityManager::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Registered message numbers are known only at run time, so they cannot be case labels and are
  // compared one by one.
  if (message == m_uCertViewerCommand)
    onCertViewerCommand(UINT(wParam));
  else if (message == m_uSecurityPagerCommand)
    onSecurityPagerCommand(UINT(wParam), UINT(lParam));
  else if (message == m_uSecurityDialogCommand)
    onSecurityDialogCommand(UINT(wParam), reinterpret_cast<HWND>(lParam));
  // A handler may have destroyed the window; the default processing needs one, so the call ends
  // here.
  if (m_hWnd == nullptr)
    return 1;
  return CWnd::DefWindowProc(message, wParam, lParam);
}

// ---- starting ----

void CSecurityManager::askToAuthenticate(UINT user, CWnd *parent) {
  if (!installed())
    return;
  CString name = m_pEngine != nullptr ? m_pEngine->getUserCertificateName(int(user)) : CString();
  CString text = engineFormat(IDS_AUTH_REQUIRED_TEXT, {name});
  UINT type = MB_YESNO | MB_ICONQUESTION;
  // A system-modal box stays above the other windows, which is how the on-top preference reaches a
  // plain message box.
  if (m_pPreferences != nullptr && m_pPreferences->getDialogsOnTop())
    type |= MB_SYSTEMMODAL;
  HWND owner = parent != nullptr ? parent->GetSafeHwnd() : nullptr;
  if (::MessageBoxA(owner, text, engineString(IDS_AUTH_REQUIRED_CAPTION), type) == IDYES)
    startAuthentication(user);
}

void CSecurityManager::authenticateFirstUser(const CUserInfoList &users) {
  if (!installed() || users.IsEmpty())
    return;
  // Only the head of the list is authenticated; further users are left alone.
  startAuthentication(UINT(mutableList(users).GetHead().m_nUserId));
}

// Not a pure query: a pager or dialog already open for the user is flashed or brought to the
// front. The test for final dialogs compares a range of kinds, so it relies on the enum keeping
// them together from AUTH_SUCCESSFUL to AUTH_LOCAL_CANCEL.
bool CSecurityManager::isAuthenticationActive(UINT user) {
  if (m_pPagers != nullptr && m_pPagers->flashSecurityPager(int(user)))
    return true;
  for (int i = 0; i < m_dialogs.GetSize(); ++i) {
    NEB_CSecurityDialog *dialog = m_dialogs[i];
    if (dialog->m_hUser != user)
      continue;
    // A final dialog only reports an ended transaction: a new one may start.
    if (dialog->m_nKind >= ESecurityDialogKind_AUTH_SUCCESSFUL &&
        dialog->m_nKind <= ESecurityDialogKind_AUTH_LOCAL_CANCEL)
      return false;
    ::SetForegroundWindow(dialog->GetSafeHwnd());
    return true;
  }
  return false;
}

// S_FALSE means that nothing was started, because security is missing or the user already has an
// authentication open. FAILED does not catch it, so a caller that needs to know must compare.
HRESULT CSecurityManager::startAuthentication(UINT user) {
  if (!installed())
    return S_FALSE;
  if (isAuthenticationActive(user))
    return S_FALSE;
  unsigned int transaction = 0;
  HRESULT result = m_pGSI->startAuthentication(user, &transaction);
  engineTrace("startAuthentication", CString("user ") + engineNumber(user) + " result " + engineNumber(result));
  if (FAILED(result))
    return result;
  if (m_pPagers != nullptr) {
    CString name = m_pEngine != nullptr ? m_pEngine->getUserDisplayName(int(user)) : CString();
    // The pager is opened under the new transaction, the number by which later status records find
    // and close it.
    m_pPagers->showAuthenticationPending(transaction, int(user), name, this);
  }
  return result;
}

// ---- the service's reports ----

void CSecurityManager::onSecurityRequest(CSecurityRequestRecord *record) {
  // Takes ownership at once, so every return path deletes the record.
  std::unique_ptr<CSecurityRequestRecord> owned(record);
  if (record == nullptr || !installed())
    return;
  CString name = m_pEngine != nullptr ? m_pEngine->getUserDisplayName(int(record->m_hUser)) : CString();
  if (m_pPagers != nullptr)
    m_pPagers->showAuthenticationRequest(record->m_hTransaction, int(record->m_hUser), name,
                                         record->m_nTimeoutSeconds, this);
  if (m_pEngine != nullptr)
    m_pEngine->playNotificationSound();
}

void CSecurityManager::closeSecurityPager(UINT transaction) {
  if (m_pPagers != nullptr)
    m_pPagers->closePagersFor(EPagerKind_SECURITY, transaction);
}

void CSecurityManager::onSecurityStatus(CSecurityStatusRecord *record) {
  std::unique_ptr<CSecurityStatusRecord> owned(record);
  if (record == nullptr || !installed())
    return;
  UINT transaction = record->m_hTransaction, user = record->m_hUser;
  int previous = 0;
  // The dialog of the previous step goes before the next one opens. Its m_nBackToChoice is saved
  // first, since it is lost with the dialog and the result dialogs still need it.
  int open = findDialog(transaction);
  if (open >= 0) {
    previous = m_dialogs[open]->m_nBackToChoice;
    removeDialog(open);
  }
  CString text = GSI_narrow(record->m_userInfo.wszCertificateName);
  // Points into the record, which is deleted when this method returns.
  const LUM_MMS_TUserInfo *info = &record->m_userInfo;
  // Shows a closing dialog with the saved choice value and plays the notification sound. It
  // captures by reference and so must not outlive this call.
  auto finalDialog = [&](int kind) {
    openSecurityDialog(kind, transaction, user, text, previous, info, nullptr, CString(), CString(), 0);
    if (m_pEngine != nullptr)
      m_pEngine->playNotificationSound();
  };
  switch (record->m_eAuthStatus) {
  case LUM_MMS_EAuthStatuses_DENIED:
    if (m_pPagers != nullptr)
      m_pPagers->showSecurityDenied(transaction);
    break;
  case LUM_MMS_EAuthStatuses_TIMED_OUT:
    if (m_pPagers != nullptr)
      m_pPagers->showSecurityTimedOut(transaction);
    break;
  case LUM_MMS_EAuthStatuses_MUST_AUTH_PEER:
    closeSecurityPager(transaction);
    openSecurityDialog(ESecurityDialogKind_CHOOSE_AUTH_METHOD, transaction, user, text, 1, info, nullptr, CString(),
                       CString(), 0);
    break;
  case LUM_MMS_EAuthStatuses_MUST_AUTH_PEER_CODEWORD:
    closeSecurityPager(transaction);
    openKeywordDialog(ESecurityDialogKind_VERIFY_CODEWORD, *record);
    break;
  case LUM_MMS_EAuthStatuses_PEER_MUST_AUTH:
    closeSecurityPager(transaction);
    openSecurityDialog(ESecurityDialogKind_REMOTE_AUTH_IN_PROGRESS, transaction, user, text, 1, info, nullptr,
                       CString(), CString(), 0);
    break;
  case LUM_MMS_EAuthStatuses_PEER_MUST_AUTH_CODEWORD:
    closeSecurityPager(transaction);
    openKeywordDialog(ESecurityDialogKind_REMOTE_VERIFY_CODEWORD, *record);
    break;
  case LUM_MMS_EAuthStatuses_LOCAL_CANCEL:
    closeCertificateFileDialogs(transaction);
    // The local user cancelled from the pager: closing it is all that is left.
    if (m_pPagers == nullptr || !m_pPagers->closePagersFor(EPagerKind_SECURITY, transaction))
      finalDialog(ESecurityDialogKind_AUTH_LOCAL_CANCEL);
    break;
  case LUM_MMS_EAuthStatuses_PEER_CANCEL:
    closeCertificateFileDialogs(transaction);
    // An incoming request's pager says that the initiator cancelled; no dialog then.
    if (m_pPagers == nullptr || !m_pPagers->showSecurityPeerCancelled(transaction))
      finalDialog(ESecurityDialogKind_AUTH_PEER_CANCEL);
    break;
  case LUM_MMS_EAuthStatuses_PEER_OFFLINE:
    closeCertificateFileDialogs(transaction);
    // Unlike the cancel case above, the answer is ignored: the offline dialog is shown whether or
    // not a pager took the message.
    if (m_pPagers != nullptr)
      m_pPagers->showSecurityPeerCancelled(transaction);
    finalDialog(ESecurityDialogKind_AUTH_PEER_OFFLINE);
    break;
  case LUM_MMS_EAuthStatuses_SUCCESSFUL:
    closeCertificateFileDialogs(transaction);
    closeSecurityPager(transaction);
    finalDialog(ESecurityDialogKind_AUTH_SUCCESSFUL);
    break;
  case LUM_MMS_EAuthStatuses_MUST_AUTH_PEER_IMPORT:
    closeSecurityPager(transaction);
    openSecurityDialog(ESecurityDialogKind_IMPORT_REQUIRED, transaction, user, text, 0, nullptr, nullptr, CString(),
                       CString(), 0);
    break;
  case LUM_MMS_EAuthStatuses_PEER_MUST_AUTH_IMPORT:
    closeSecurityPager(transaction);
    openSecurityDialog(ESecurityDialogKind_REMOTE_IMPORT_IN_PROGRESS, transaction, user, text, 0, info, nullptr,
                       CString(), CString(), 0);
    break;
  // An unknown status shows nothing new, but the transaction's earlier dialog has already been
  // removed above.
  default:
    break;
  }
}

// Both sides show the two triples of key words derived from the transaction's certificates;
// words only when both use one language, since the lists are per language.
void CSecurityManager::openKeywordDialog(int kind, const CSecurityStatusRecord &record) {
  // Filled by the service for the dialog. If the certificate cannot be fetched, no dialog opens,
  // as there would be nothing to compare. The caller has already checked that m_pGSI is present.
  LUM_MMS_TCertificateInfo peer{};
  if (FAILED(m_pGSI->getInBandCertificateInfo(record.m_hTransaction, &peer)))
    return;
  unsigned char mine[3] = {0, 0, 0}, peers[3] = {0, 0, 0};
  m_pGSI->deriveDynamicFingerprints(record.m_hTransaction, mine, peers);
  LUM_MMS_ELanguage language = LUM_MMS_ELanguage(0);
  m_pGSI->getLanguage(&language);
  bool same = language == record.m_userInfo.eLanguage;
  openSecurityDialog(kind, record.m_hTransaction, record.m_hUser, GSI_narrow(record.m_userInfo.wszCertificateName),
                     0, &record.m_userInfo, &peer, formatKeywords(mine, same), formatKeywords(peers, same),
                     record.m_bRoleIsInitiator);
}

// Without a common language the values 4, 0 and 17 become "4 0 17". With one, each value is the
// zero-based position of a word in the list.
CString CSecurityManager::formatKeywords(const unsigned char values[3], bool sameLanguage) {
  if (!sameLanguage)
    return engineNumber(values[0]) + " " + engineNumber(values[1]) + " " + engineNumber(values[2]);
  CString list = engineString(IDS_SEC_KEY_WORDS), text;
  for (int i = 0; i < 3; ++i) {
    CString word;
    int at = 0, index = 0;
    // Only non-empty pieces are counted, so a double space does not shift the positions. In "ab cd
    // ef" the value 2 passes "ab" and "cd", skips the empty piece and takes "ef".
    while (at < list.GetLength() && word.IsEmpty()) {
      int end = list.Find(' ', at);
      if (end < 0)
        end = list.GetLength();
      if (end > at && index++ == values[i])
        word = list.Mid(at, end - at);
      at = end + 1;
    }
    // A value beyond the list still shows, as its number, so that both screens can compare.
    text += word.IsEmpty() ? engineNumber(values[i]) : word;
    if (i < 2)
      text += " ";
  }
  return text;
}

// ---- the pagers' buttons ----

void CSecurityManager::onSecurityPagerCommand(UINT id, UINT transaction) {
  if (!installed())
    return;
  switch (id) {
  // The pager closes before the answer is sent; whatever follows arrives as a status record and
  // opens its own window.
  case 2145: // Accept
    closeSecurityPager(transaction);
    m_pGSI->controlAuthentication(transaction, LUM_MMS_EAuthCodes_ACCEPT, 0);
    break;
  case 2146: // Decline
    closeSecurityPager(transaction);
    m_pGSI->controlAuthentication(transaction, LUM_MMS_EAuthCodes_DENY, 0);
    break;
  case 2147: // the countdown ended; the pager shows that itself
    m_pGSI->controlAuthentication(transaction, LUM_MMS_EAuthCodes_TIMEOUT, 0);
    break;
  // The code goes out while the pager is still open. A LOCAL_CANCEL status that came in during the
  // call would close that pager and be done; with no pager left, it would open a result dialog.
  case 2153: // Cancel
    m_pGSI->controlAuthentication(transaction, LUM_MMS_EAuthCodes_CANCEL, 0);
    closeSecurityPager(transaction);
    break;
  // Only the pager goes; the service is told nothing.
  case 2142: // Close
    closeSecurityPager(transaction);
    break;
  case 2154:
    showIncomingRequestHelp();
    break;
  default:
    break;
  }
}

// Only sends the code; no window is closed here. The caller must make sure that m_pGSI is present.
void CSecurityManager::cancelTransaction(UINT transaction) {
  m_pGSI->controlAuthentication(transaction, LUM_MMS_EAuthCodes_CANCEL, 0);
}

// ---- help ----

void CSecurityManager::showHelpTopic(int kind) {
  // Indexed by kind, so the order must follow the dialog kinds: 2 gives "#ChooseAuthMethod". Kind
  // 14 and values outside 0 to 15 give an empty anchor.
  static const char *const anchors[] = {
      "#AuthInProgress",          "#RemoteAuthInProgress",  "#ChooseAuthMethod",       "#ConfirmAuth",
      "#VerifyCertificate",       "#CertificateCompareFailed", "#VerifyCodeword",     "#PeerCertificateInvalid",
      "#LowStorageSpace",         "#AuthSuccessful",        "#AuthPeerCancel",         "#AuthPeerOffline",
      "#AuthLocalCancel",         "#RemoteAuthInProgress",  "",                        "#RemoteAuthInProgress"};
  const char *anchor = kind >= 0 && kind < int(sizeof anchors / sizeof anchors[0]) ? anchors[kind] : "";
  ::showHelpTopic(CString(anchor));
}

// The leading :: is needed: inside the class the plain name means the member, which takes a kind
// and not an anchor.
void CSecurityManager::showIncomingRequestHelp() { ::showHelpTopic(CString("#IncomingAuthRequest")); }
