// CCESecurityManagerWnd: starting an authentication, the prompts it owns, and the prompt each
// status of the membership service shows.
#include "CCESecurityManagerWnd.h"
#include "CEHelpers.h"

#include "CCEUIContext.h"
#include "CCEUserDirectory.h"
#include "CEEventRecords.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "CESecurityDialog.h"
#include "NEB_CMessageBox.h"
#include "NEB_CertificateText.h"

#include <algorithm>
#include <memory>

// Opens, tracks and closes the authentication prompts and moves a transaction from one to the
// next. startAuthentication gets a transaction from the service and shows a waiting prompt; each
// later status closes the prompt of its transaction in onAuthenticationStatus, and
// showStatusPrompt picks the one that replaces it. m_prompts owns its entries through raw
// pointers: showPrompt adds them, and they must be removed through closePrompt, which also deletes
// them. User and certificate names are turned into display text before they reach a prompt.
CString CCESecurityManagerWnd::certificateName(unsigned int hUser) {
  LUM_MMS_TUserInfo info{};
  if (!CCEUserDirectory::instance().getUserInfo(hUser, &info)) return CString();
  return certificateFieldText(info.wszCertificateName);
}

// Fills in certificates, user and words before Create, because Create builds and measures the
// content from them. The returned pointer belongs to m_prompts and dies with closePrompt; it is
// null if the window could not be created.
NEB_CSecurityDialog *CCESecurityManagerWnd::showPrompt(const PromptValues &values, const LUM_MMS_TCertificateInfo *peer,
                                                       const LUM_MMS_TUserInfo *user, const CString &myWords,
                                                       const CString &peerWords) {
  auto prompt = std::make_unique<NEB_CSecurityDialog>(values.state, values.transaction, values.user, values.name, this,
                                                      values.canChoose, values.roleIsInitiator);
  // Cleared again on failure, so a partly written structure is never shown.
  if (m_pMMS == nullptr || FAILED(m_pMMS->getLocalCertificateInfo(&prompt->m_localCertificate)))
    prompt->m_localCertificate = LUM_MMS_TCertificateInfo{};
  if (peer) prompt->m_peerCertificate = *peer;
  if (user) prompt->m_userInfo = *user;
  prompt->m_strMyWords = myWords;
  prompt->m_strPeerWords = peerWords;
  if (!prompt->Create(m_pOwner)) return nullptr;
  // Ownership passes to the list only once the window exists; until then the unique_ptr deletes
  // the prompt on an early return.
  m_prompts.push_back(prompt.release());
  return m_prompts.back();
}

// The null test matters because a prompt whose window is gone has a null m_hWnd and would
// otherwise match a null handle.
NEB_CSecurityDialog *CCESecurityManagerWnd::findPrompt(HWND window) const {
  for (NEB_CSecurityDialog *prompt : m_prompts)
    if (window != nullptr && prompt->m_hWnd == window) return prompt;
  return nullptr;
}

NEB_CSecurityDialog *CCESecurityManagerWnd::findTransactionPrompt(unsigned int transaction) const {
  for (NEB_CSecurityDialog *prompt : m_prompts)
    if (prompt->m_hTransaction == transaction) return prompt;
  return nullptr;
}

// Takes the prompt off the list first, so messages handled while its window is being destroyed can
// no longer find it. The pointer is invalid afterwards, so callers copy what they need beforehand.
void CCESecurityManagerWnd::closePrompt(NEB_CSecurityDialog *prompt) {
  m_prompts.erase(std::remove(m_prompts.begin(), m_prompts.end(), prompt), m_prompts.end());
  if (prompt->m_hWnd && ::IsWindow(prompt->m_hWnd)) prompt->DestroyWindow();
  delete prompt;
}

void CCESecurityManagerWnd::closeAllPrompts() {
  while (!m_prompts.empty()) closePrompt(m_prompts.back());
}

// Prompts in a final state do not count, so a finished attempt left on screen does not block a new
// one for the same user.
bool CCESecurityManagerWnd::activatePromptForUser(unsigned int hUser) {
  for (NEB_CSecurityDialog *prompt : m_prompts)
    if (prompt->m_hUser == hUser && !isFinalPromptState(prompt->m_nState)) {
      ::SetForegroundWindow(prompt->m_hWnd);
      return true;
    }
  return false;
}

// The result tells whether the service began a transaction, not whether the prompt appeared.
bool CCESecurityManagerWnd::startAuthentication(unsigned int hUser) {
  unsigned int transaction = 0;
  if (m_pMMS == nullptr || FAILED(m_pMMS->startAuthentication(hUser, &transaction))) return false;
  // The last two values are canChoose, 0 until a status offers a choice, and roleIsInitiator, 1
  // because this side starts the exchange.
  showPrompt(PromptValues{AwaitingResponse, transaction, hUser, certificateName(hUser), 0, 1});
  return true;
}

// Brings an unfinished prompt for the user to the front instead of starting a second transaction.
void CCESecurityManagerWnd::authenticateUser(unsigned int hUser) {
  if (!m_bSecurityInstalled) return;
  if (!activatePromptForUser(hUser)) startAuthentication(hUser);
}

void CCESecurityManagerWnd::askToAuthenticate(unsigned int hUser) {
  if (!m_bSecurityInstalled) return;
  CString text;
  // The loaded string is the format and takes the name as its argument. The cast is needed because
  // a variable argument list does not convert a CString to a pointer.
  text.Format(LoadedString(IDS_CE_PROMPT_REQUIRED_QUESTION), static_cast<LPCTSTR>(peerMarkupText(certificateName(hUser))));
  if (ShowMessageBox(m_pOwner, text, LoadedString(IDS_CE_PROMPT_REQUIRED_TITLE), MB_YESNO | MB_ICONQUESTION) == IDYES)
    startAuthentication(hUser);
}

// The message hands over ownership of the record, so it is freed here even though nothing is
// shown.
void CCESecurityManagerWnd::onAuthenticationRequest(WPARAM record) {
  delete reinterpret_cast<CEAuthRequestRecord *>(record);
}

void CCESecurityManagerWnd::onAuthenticationAccepted(unsigned int, unsigned int) {}

void CCESecurityManagerWnd::onAuthenticationStatus(WPARAM wParam) {
  // Takes ownership before any test, so the record is freed on the early return too.
  std::unique_ptr<CEAuthStatusRecord> record(reinterpret_cast<CEAuthStatusRecord *>(wParam));
  if (!record || !m_bSecurityInstalled) return;
  // The record does not supply the can-choose flag, so it is carried over from the open prompt,
  // and read before closePrompt deletes that prompt. Without an open prompt it is 0.
  int kept = 0;
  if (NEB_CSecurityDialog *open = findTransactionPrompt(record->hTransaction)) {
    kept = open->m_nCanChooseMethod;
    closePrompt(open);
  }
  // The state 0 is only a placeholder; showStatusPrompt sets the real one.
  const PromptValues base{0, record->hTransaction, record->hUser,
                          certificateFieldText(record->userInfo.wszCertificateName), kept,
                          record->bRoleIsInitiator ? 1 : 0};
  showStatusPrompt(int(record->eAuthStatus), base, record->userInfo);
}

// The prompt of a status, with its can-choose flag; the ending ones close the transaction's
// certificate search first and tell the user.
void CCESecurityManagerWnd::showStatusPrompt(int status, const PromptValues &base, const LUM_MMS_TUserInfo &user) {
  auto show = [&](int state, int canChoose) {
    PromptValues values = base;
    values.state = state;
    values.canChoose = canChoose;
    showPrompt(values);
  };
  // With search set, the certificate dialog closes before the final prompt opens, and the
  // can-choose flag is kept; otherwise the flag becomes 0. The owner's notification is posted, so
  // it is handled after this method has returned.
  auto ending = [&](int state, bool search) {
    if (search) cancelCertificateSearch(base.transaction);
    show(state, search ? base.canChoose : 0);
    if (m_pOwner && m_pOwner->m_hWnd) ::PostMessage(m_pOwner->m_hWnd, WM_APP_NOTIFYUSER, 0, 0);
  };
  switch (status) {
  case LUM_MMS_EAuthStatuses_DENIED: ending(AuthenticationDenied, false); break;
  case LUM_MMS_EAuthStatuses_TIMED_OUT: ending(AuthenticationTimeout, false); break;
  case LUM_MMS_EAuthStatuses_MUST_AUTH_PEER: show(ChooseAuthMethod, 1); break;
  case LUM_MMS_EAuthStatuses_MUST_AUTH_PEER_CODEWORD: showCodewordPrompt(VerifyCodeword, base, user); break;
  case LUM_MMS_EAuthStatuses_PEER_MUST_AUTH: show(RemoteAuthInProgress, 1); break;
  case LUM_MMS_EAuthStatuses_PEER_MUST_AUTH_CODEWORD: showCodewordPrompt(AwaitingCodewordApproval, base, user); break;
  case LUM_MMS_EAuthStatuses_LOCAL_CANCEL: ending(AuthLocalCancel, true); break;
  case LUM_MMS_EAuthStatuses_PEER_CANCEL: ending(AuthPeerCancel, true); break;
  case LUM_MMS_EAuthStatuses_PEER_OFFLINE: ending(AuthPeerOffline, true); break;
  case LUM_MMS_EAuthStatuses_SUCCESSFUL: ending(AuthSuccessful, true); break;
  // The 0 has a later effect: when the user abandons the file search, locateCertificate returns to
  // ImportRequired instead of ChooseAuthMethod.
  case LUM_MMS_EAuthStatuses_MUST_AUTH_PEER_IMPORT: show(ImportRequired, 0); break;
  case LUM_MMS_EAuthStatuses_PEER_MUST_AUTH_IMPORT: show(RemoteImportInProgress, 0); break;
  default: break;
  }
}

// The certificate the peer presented and both key-word lists: words when both devices speak
// the same language, numbers otherwise.
void CCESecurityManagerWnd::showCodewordPrompt(int state, const PromptValues &base, const LUM_MMS_TUserInfo &user) {
  LUM_MMS_TCertificateInfo peer{};
  if (m_pMMS == nullptr || FAILED(m_pMMS->getInBandCertificateInfo(base.transaction, &peer))) return;
  unsigned char mine[3] = {}, theirs[3] = {};
  m_pMMS->deriveDynamicFingerprints(base.transaction, mine, theirs);
  LUM_MMS_ELanguage language{};
  // Words need both a successful language query and a match with the peer's language; if the query
  // fails, numbers are used.
  const bool words = SUCCEEDED(m_pMMS->getLanguage(&language)) && language == user.eLanguage;
  PromptValues values = base;
  values.state = state;
  values.canChoose = 0;
  showPrompt(values, &peer, &user, fingerprintToText(mine, words), fingerprintToText(theirs, words));
}

// Each number is an index into the word list. With words false, 3, 0 and 7 give "3 0 7"; with
// words true they give the fourth, first and eighth words of the list.
CString CCESecurityManagerWnd::fingerprintToText(const unsigned char numbers[3], bool words) {
  CString text;
  if (!words) {
    text.Format(TEXT("%d %d %d"), int(numbers[0]), int(numbers[1]), int(numbers[2]));
    return text;
  }
  CStringArray list;
  const CString all = LoadedString(IDS_CE_KEY_WORDS);
  // Splits the resource at spaces. The two inner loops advance the position, which is why the for
  // statement has no step.
  for (int at = 0; at < all.GetLength();) {
    while (at < all.GetLength() && all[at] == ' ') ++at;
    const int start = at;
    while (at < all.GetLength() && all[at] != ' ') ++at;
    // Trailing spaces leave the position equal to start, and this test keeps them from adding an
    // empty word.
    if (at > start) list.Add(all.Mid(start, at - start));
  }
  for (int i = 0; i < 3; ++i) {
    // A number beyond the end of the list adds no word, which keeps the index below in range.
    if (numbers[i] >= list.GetSize()) continue;
    // Tests the text rather than the index, so there is no leading space when the first number was
    // skipped.
    if (!text.IsEmpty()) text += TEXT(" ");
    text += list[numbers[i]];
  }
  return text;
}
