// CCESecurityManagerWnd: what each button of a prompt does, by the prompt's state: the next
// call to the membership service or the next prompt; the certificate search; the memberships
// question after a success; help topics.
#include "CCESecurityManagerWnd.h"
#include "CEHelpers.h"

#include "CCEUIContext.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "CESecurityDialog.h"
#include "CFileDialogRequest.h"
#include "NEB_CFileDialog.h"
#include "NEB_CMessageBox.h"
#include "NEB_CertificateText.h"

#include <algorithm>
#include <objbase.h>

namespace {

// Turns a button press on a prompt into the next step of an authentication. onPromptCommand finds
// the prompt by its window, copies what it needs, closes the prompt and hands the copy to
// actOnCommand, which branches on the state. From there a step either calls the membership service
// through m_pMMS or opens another prompt through showPrompt. A certificate search runs a modal
// file dialog, listed in m_searches so that a status arriving meanwhile can close it.
const unsigned kLowStorage = 1211;

// Copies the names into out and returns its address, so the call can sit inside another
// expression; out must outlive that use. A null entry becomes an empty string, which keeps the
// count unchanged, and a null array adds nothing.
CStringArray *namesOf(int count, LPWSTR *names, CStringArray &out) {
  for (int i = 0; i < count && names != nullptr; ++i) out.Add(names[i] ? CString(names[i]) : CString());
  return &out;
}

// Frees each string before the array that holds the pointers. CoTaskMemFree accepts null, so null
// entries and a null array need no test of their own.
void freeNames(int count, LPWSTR *names) {
  for (int i = 0; i < count && names != nullptr; ++i) CoTaskMemFree(names[i]);
  CoTaskMemFree(names);
}

} // namespace

// The position in the table is the state number, so the order must follow the numbering of the
// states: 4 gives "#ChooseAuthMethod". A number outside 0 to 17 gives an empty string.
CString CCESecurityManagerWnd::helpTopic(int state) {
  static const TCHAR *const kTopics[] = {
      TEXT("#AwaitingResponse"),       TEXT("#AuthenticationDenied"),     TEXT("#AuthenticationTimeout"),
      TEXT("#RemoteAuthInProgress"),   TEXT("#ChooseAuthMethod"),         TEXT("#ConfirmAuth"),
      TEXT("#VerifyCertificate"),      TEXT("#CertificateCompareFailed"), TEXT("#VerifyCodeword"),
      TEXT("#PeerCertificateInvalid"), TEXT("#LowStorageSpace"),          TEXT("#AuthSuccessful"),
      TEXT("#AuthPeerCancel"),         TEXT("#AuthPeerOffline"),          TEXT("#AuthLocalCancel"),
      TEXT("#RemoteAuthInProgress"),   TEXT(""),                          TEXT("#RemoteAuthInProgress")};
  return state >= 0 && state < int(sizeof kTopics / sizeof kTopics[0]) ? CString(kTopics[state]) : CString();
}

// Builds a list phrase from string resources, so wording and separators stay translatable. Three
// names use IDS_CE_JOIN_FIRST twice and then IDS_CE_JOIN_LAST; two use IDS_CE_JOIN_FIRST_OF_TWO
// and IDS_CE_JOIN_LAST. No names give an empty string.
CString CCESecurityManagerWnd::joinNames(const CStringArray &names) {
  const INT_PTR count = names.GetSize();
  if (count == 1) return FormattedString(IDS_CE_JOIN_ONE, peerMarkupText(names[0]));
  CString text;
  for (INT_PTR i = 0; i + 1 < count; ++i)
    text += FormattedString(count == 2 ? IDS_CE_JOIN_FIRST_OF_TWO : IDS_CE_JOIN_FIRST, peerMarkupText(names[i]));
  if (count > 1) text += FormattedString(IDS_CE_JOIN_LAST, peerMarkupText(names[count - 1]));
  return text;
}

// The command was posted, so its prompt may have been closed in the meantime; a window that no
// longer matches a prompt is ignored. Help is the one command that leaves the prompt open.
void CCESecurityManagerWnd::onPromptCommand(UINT command, HWND window) {
  if (!m_bSecurityInstalled) return;
  NEB_CSecurityDialog *prompt = findPrompt(window);
  if (prompt == nullptr) return;
  if (command == kPromptHelp) {
    // The topic string is local, and SendMessage returns only after the owner has handled it, so
    // the pointer stays valid. A posted message would outlive the string.
    const CString topic = helpTopic(prompt->m_nState);
    if (m_pOwner && m_pOwner->m_hWnd)
      ::SendMessage(m_pOwner->m_hWnd, WM_APP_SHOWHELPTOPIC, WPARAM(static_cast<LPCTSTR>(topic)), 0);
    return;
  }
  // Copied by value because closePrompt deletes the prompt, and the steps that follow still need
  // its transaction, user and flags.
  const PromptValues values{prompt->m_nState,  prompt->m_hTransaction,    prompt->m_hUser,
                            prompt->m_strName, prompt->m_nCanChooseMethod, prompt->m_nRoleIsInitiator};
  const int chosen = prompt->m_nChosenPosition;
  // closed before the command is carried out: one prompt per transaction at a time
  closePrompt(prompt);
  actOnCommand(values, chosen, command);
}

// Cancel does not mean the same everywhere: from ConfirmAuth and VerifyCertificate it goes back to
// the choice of method, while in other states it ends the transaction.
void CCESecurityManagerWnd::actOnCommand(const PromptValues &values, int chosen, UINT command) {
  const bool first = command == kPromptFirst, cancelling = command == kPromptCancel;
  switch (values.state) {
  case ChooseAuthMethod:
    if (first) chooseMethod(values, chosen);
    else if (cancelling) cancel(values.transaction);
    break;
  case ConfirmAuth:
  case VerifyCertificate:
    // The number is the method passed to controlAuthentication: 10 from ConfirmAuth, 20 from
    // VerifyCertificate, 25 from VerifyCodeword and 30 after a matching certificate file.
    if (first) authenticate(values, values.state == ConfirmAuth ? 10 : 20);
    else if (cancelling) showAgain(values, ChooseAuthMethod);
    break;
  case CertificateCompareFailed:
    if (first) locateCertificate(values);
    else if (command == kPromptNo && values.canChoose) showAgain(values, ChooseAuthMethod);
    else if (command == kPromptNo) cancel(values.transaction);
    break;
  case VerifyCodeword:
    if (first) authenticate(values, 25);
    else if (cancelling) cancel(values.transaction);
    break;
  case PeerCertificateInvalid:
  case LowStorageSpace:
    // canChoose decides where a retry leads: back to the choice of method, or straight to the file
    // search when no choice was offered.
    if (first && values.canChoose) showAgain(values, ChooseAuthMethod);
    else if (first) locateCertificate(values);
    else if (cancelling) cancel(values.transaction);
    break;
  case AuthSuccessful:
    if (first) reviewMemberships(values.user, values.name);
    break;
  case ImportRequired:
    if (first) locateCertificate(values);
    else if (cancelling) cancel(values.transaction);
    break;
  default:
    if (cancelling) cancel(values.transaction);
    break;
  }
}

// Only the state changes; transaction, user, name and flags carry over. The caller must already
// have closed the earlier prompt, since nothing here looks for one.
void CCESecurityManagerWnd::showAgain(const PromptValues &values, int state) {
  PromptValues next = values;
  next.state = state;
  showPrompt(next);
}

void CCESecurityManagerWnd::cancel(unsigned int transaction) {
  if (m_pMMS) m_pMMS->controlAuthentication(transaction, LUM_MMS_EAuthCodes_CANCEL, 0);
}

// chosen is the slider position: 0 confirms without a comparison, 1 shows the peer's certificate
// fetched from the service, and a higher one searches for a certificate file.
void CCESecurityManagerWnd::chooseMethod(const PromptValues &values, int chosen) {
  if (chosen == 0) {
    showAgain(values, ConfirmAuth);
  } else if (chosen == 1) {
    LUM_MMS_TCertificateInfo peer{};
    if (m_pMMS == nullptr || FAILED(m_pMMS->getInBandCertificateInfo(values.transaction, &peer))) return;
    PromptValues next = values;
    next.state = VerifyCertificate;
    showPrompt(next, &peer);
  } else {
    locateCertificate(values);
  }
}

// The service reports the outcome as a status; a refusal is shown at once.
void CCESecurityManagerWnd::authenticate(const PromptValues &values, int method) {
  if (m_pMMS == nullptr) return;
  const HRESULT result = m_pMMS->controlAuthentication(values.transaction, LUM_MMS_EAuthCodes_AUTHENTICATE, method);
  if (SUCCEEDED(result)) return;
  // Only the low 16 bits of the HRESULT are compared, so the severity and facility bits do not
  // matter: 0x800704BB has the low word 0x04BB, which is 1211, and gives LowStorageSpace. Other
  // failures give PeerCertificateInvalid.
  showAgain(values, (unsigned(result) & 0xFFFF) == kLowStorage ? LowStorageSpace : PeerCertificateInvalid);
}

// DoModal runs its own message loop, so statuses and other prompts are handled while this method
// waits. values must therefore belong to the caller and not to a prompt, which could be deleted
// meanwhile.
void CCESecurityManagerWnd::locateCertificate(const PromptValues &values) {
  CCEUIContext &context = CCEUIContext::instance();
  CFileDialogRequest request;
  request.m_strTitle = LoadedString(IDS_CE_CERT_LOCATE_TITLE);
  request.m_strFilter = LoadedString(IDS_CE_CERT_FILTER);
  request.m_strFolder = context.m_strLastCertificateFolder;
  NEB_CFileDialog dialog(request, m_pOwner);
  CFileDialogLabels labels = CFileDialogLabels::builtIn(false);
  labels.m_strFolder = LoadedString(IDS_CE_LOOK_IN);
  dialog.setLabels(labels);
  // while it is up a local cancel of the transaction can close it
  m_searches.push_back(CertificateSearch{values.transaction, &dialog});
  const INT_PTR result = dialog.DoModal();
  // The entry points to a dialog on this stack frame and must go before the method returns. It is
  // found by address, because other entries may have come or gone during DoModal.
  m_searches.erase(std::remove_if(m_searches.begin(), m_searches.end(),
                                  [&](const CertificateSearch &s) { return s.dialog == &dialog; }),
                   m_searches.end());
  // This result ends the search without a new prompt, whereas a dismissed dialog leads back to one
  // below.
  if (result == NEB_FD_CLOSED) return;
  if (result != IDOK || dialog.getFileCount() < 1) {
    showAgain(values, values.canChoose ? ChooseAuthMethod : ImportRequired);
    return;
  }
  context.m_strLastCertificateFolder = dialog.getFolderPath();
  const CString path = dialog.getPathName(0);
  // Starts as no match, so a missing service or a failed comparison ends in
  // CertificateCompareFailed; only the value 1 goes on to authenticate.
  char match = 0;
  if (m_pMMS != nullptr &&
      SUCCEEDED(m_pMMS->compareToInBandCertificate(values.transaction,
                                                    const_cast<LPWSTR>(static_cast<LPCWSTR>(path)), &match)) &&
      match == 1)
    authenticate(values, 30);
  else
    showAgain(values, CertificateCompareFailed);
}

void CCESecurityManagerWnd::cancelCertificateSearch(unsigned int transaction) {
  // Walks a copy, because closing a dialog can lead to its entry being erased from m_searches,
  // which would invalidate the loop's iterators.
  for (const CertificateSearch &search : std::vector<CertificateSearch>(m_searches))
    if (search.transaction == transaction) search.dialog->close();
}

// Asks whether the user should keep the groups and access lists they are in. Only the answer No
// removes them, and the owner is then told to refresh its current group.
void CCESecurityManagerWnd::reviewMemberships(unsigned int hUser, const CString &name) {
  if (m_pMMS == nullptr) return;
  // Zero and null to begin with, so the frees at the end are harmless if the service fails without
  // setting them.
  int groupCount = 0, listCount = 0;
  LPWSTR *groups = nullptr, *lists = nullptr;
  const HRESULT result = m_pMMS->getGroupsAndACLs(hUser, &groupCount, &groups, &listCount, &lists);
  if (SUCCEEDED(result) && (groupCount > 0 || listCount > 0)) {
    CStringArray groupNames, listNames;
    CString areas;
    // Each part appears only if it has entries: two groups and no lists give just the groups text,
    // while both kinds are joined by IDS_CE_MEMBERSHIP_AND.
    if (groupCount > 0) areas = FormattedString(IDS_CE_MEMBERSHIP_GROUPS, joinNames(*namesOf(groupCount, groups, groupNames)));
    if (groupCount > 0 && listCount > 0) areas += LoadedString(IDS_CE_MEMBERSHIP_AND);
    if (listCount > 0) areas += FormattedString(IDS_CE_MEMBERSHIP_ACLS, joinNames(*namesOf(listCount, lists, listNames)));
    if (ShowMessageBox(m_pOwner, FormattedString(IDS_CE_MEMBERSHIP_QUESTION, areas), peerPlainText(name),
                       MB_YESNO | MB_ICONQUESTION) == IDNO) {
      m_pMMS->removeFromGroupsAndACLs(hUser);
      if (m_pOwner && m_pOwner->m_hWnd) ::SendMessage(m_pOwner->m_hWnd, WM_SEC_REFRESHCURRENTGROUP, 0, 0);
    }
  }
  // Runs whether or not the question was shown; the names were copied into CStrings, so nothing
  // still refers to these buffers.
  freeNames(groupCount, groups);
  freeNames(listCount, lists);
}
