// The security dialogs of a transaction: opening, the buttons' commands, approving, locating a
// certificate file, and the memberships question after a success.
#include "CSecurityManager.h"

#include "CAppEngine.h"
#include "CAppEngine_Internal.h"
#include "CGSI.h"
#include "CfrmMain.h"
#include "GSI_Text.h"
#include "NEB_COpenCertificateDlg.h"
#include "NEB_CSecurityDialog.h"
#include "resource.h"
#include "com_runtime.h"

#include <commdlg.h>

#include <new>

namespace {
// Longest path the service takes; a longer one is refused whole rather than cut.
constexpr int kMaxCertificatePath = 260;
} // namespace

// Fills a dialog, shows it and puts it in m_dialogs, which owns it from then on until removeDialog
// deletes it. The two record pointers may be null; otherwise the records are copied, so callers
// can pass locals, as onSecurityDialogCommand does with the peer certificate.
void CSecurityManager::openSecurityDialog(int kind, UINT transaction, UINT user, const CString &text,
                                          int backToChoice, const LUM_MMS_TUserInfo *userInfo,
                                          const LUM_MMS_TCertificateInfo *peerCertificate,
                                          const CString &localKeywords, const CString &peerKeywords, int role) {
  auto *dialog = new (std::nothrow)
      NEB_CSecurityDialog(kind, transaction, user, text, this, m_pEngine, m_pScheme, backToChoice, role);
  if (dialog == nullptr)
    return;
  LUM_MMS_TCertificateInfo local{};
  // If the local certificate cannot be read, the dialog still opens and keeps the value it was
  // constructed with.
  if (SUCCEEDED(m_pGSI->getLocalCertificateInfo(&local)))
    dialog->m_localCertificate = local;
  if (peerCertificate != nullptr)
    dialog->m_peerCertificate = *peerCertificate;
  if (userInfo != nullptr)
    dialog->m_userInfo = *userInfo;
  dialog->m_strLocalKeywords = localKeywords;
  dialog->m_strPeerKeywords = peerKeywords;
  // Any result but 1 means the dialog is not kept. It is in no list yet, so it is deleted directly
  // and not through removeDialog.
  if (dialog->showPrompt(CWnd::FromHandle(GetDesktopWindow())) != 1) {
    delete dialog;
    return;
  }
  m_dialogs.Add(dialog);
  if (m_pEngine != nullptr)
    m_pEngine->addOpenWindow(dialog->getTitle(), dialog->GetSafeHwnd());
}

void CSecurityManager::openPlainDialog(int kind, UINT transaction, UINT user, const CString &text, int backToChoice) {
  openSecurityDialog(kind, transaction, user, text, backToChoice, nullptr, nullptr, CString(), CString(), 0);
}

int CSecurityManager::findDialog(UINT transaction) const {
  for (int i = 0; i < m_dialogs.GetSize(); ++i)
    if (m_dialogs[i]->m_hTransaction == transaction)
      return i;
  return -1;
}

int CSecurityManager::findDialogWindow(HWND window) const {
  // A dialog without a window has a null handle, so a null argument would match it if it were not
  // refused here.
  if (window == nullptr || !::IsWindow(window))
    return -1;
  for (int i = 0; i < m_dialogs.GetSize(); ++i)
    if (m_dialogs[i]->GetSafeHwnd() == window)
      return i;
  return -1;
}

// The index must be valid, and afterwards the dialog pointer is dead and higher indexes have moved
// down by one. The entry leaves the list first, so messages sent during DestroyWindow cannot find
// the dialog again through findDialogWindow. The engine is told while the handle still exists.
void CSecurityManager::removeDialog(int index) {
  NEB_CSecurityDialog *dialog = m_dialogs[index];
  m_dialogs.RemoveAt(index);
  if (m_pEngine != nullptr)
    m_pEngine->removeOpenWindow(dialog->GetSafeHwnd());
  if (::IsWindow(dialog->GetSafeHwnd()))
    dialog->DestroyWindow();
  delete dialog;
}

void CSecurityManager::destroyAllDialogs() {
  // Each removal shifts the rest down, so index 0 is the next dialog until none is left.
  while (m_dialogs.GetSize() > 0)
    removeDialog(0);
}

// Moves a transaction from one dialog to the next: except for help, a button closes its dialog,
// and then its kind and the id decide whether another opens, the service is answered or nothing
// follows. Transaction, user, text and flag are handed on each time. For example, id 1 with option
// 0 in the method choice opens CONFIRM_AUTH; there id 1 approves with code 10, and id 2 returns to
// the choice.
void CSecurityManager::onSecurityDialogCommand(UINT id, HWND window) {
  if (!installed())
    return;
  int index = findDialogWindow(window);
  if (index < 0)
    return;
  NEB_CSecurityDialog *dialog = m_dialogs[index];
  // removeDialog deletes the dialog, so everything the switch needs is copied out beforehand.
  int kind = dialog->m_nKind, flag = dialog->m_nBackToChoice, option = dialog->m_nSelectedOption;
  UINT transaction = dialog->m_hTransaction, user = dialog->m_hUser;
  CString text = dialog->m_strText;
  // Help is handled before the removal, because its dialog must stay open.
  if (id == 9) {
    showHelpTopic(kind);
    return;
  }
  removeDialog(index);
  CWnd *main = CfrmMain::getInstance();
  switch (kind) {
  case ESecurityDialogKind_CHOOSE_AUTH_METHOD:
    if (id == 1 && option == 0) {
      openPlainDialog(ESecurityDialogKind_CONFIRM_AUTH, transaction, user, text, flag);
    } else if (id == 1 && option == 1) {
      LUM_MMS_TCertificateInfo peer{};
      if (SUCCEEDED(m_pGSI->getInBandCertificateInfo(transaction, &peer)))
        openSecurityDialog(ESecurityDialogKind_VERIFY_CERTIFICATE, transaction, user, text, flag, nullptr, &peer,
                           CString(), CString(), 0);
    } else if (id == 1 && option == 2) {
      locatePeerCertificate(transaction, user, text, flag);
    } else if (id == 2) {
      cancelTransaction(transaction);
    }
    break;
  case ESecurityDialogKind_CONFIRM_AUTH:
  case ESecurityDialogKind_VERIFY_CERTIFICATE:
    if (id == 1)
      approveAuthentication(transaction, user, text, kind == ESecurityDialogKind_CONFIRM_AUTH ? 10 : 20, flag);
    else if (id == 2)
      openPlainDialog(ESecurityDialogKind_CHOOSE_AUTH_METHOD, transaction, user, text, flag);
    break;
  case ESecurityDialogKind_CERTIFICATE_COMPARE_FAILED:
    // The flag tells whether there is a method choice to go back to: with 0, id 7 cancels like id
    // 2; with another value it reopens the choice.
    if (id == 1)
      locatePeerCertificate(transaction, user, text, flag);
    else if (id == 2 || (id == 7 && flag == 0))
      cancelTransaction(transaction);
    else if (id == 7)
      openPlainDialog(ESecurityDialogKind_CHOOSE_AUTH_METHOD, transaction, user, text, flag);
    break;
  case ESecurityDialogKind_VERIFY_CODEWORD:
    if (id == 1)
      approveAuthentication(transaction, user, text, 25, flag);
    else if (id == 2)
      cancelTransaction(transaction);
    break;
  case ESecurityDialogKind_PEER_CERTIFICATE_INVALID:
  case ESecurityDialogKind_LOW_STORAGE_SPACE:
    // With flag 1 the user picks a method again; with another value the file dialog opens
    // directly.
    if (id == 1 && flag == 1)
      openPlainDialog(ESecurityDialogKind_CHOOSE_AUTH_METHOD, transaction, user, text, flag);
    else if (id == 1)
      locatePeerCertificate(transaction, user, text, flag);
    else if (id == 2)
      cancelTransaction(transaction);
    break;
  case ESecurityDialogKind_AUTH_SUCCESSFUL:
    askToKeepMemberships(user, text, main);
    // The transaction has ended; the service ignores the late cancel.
    if (id == 2)
      cancelTransaction(transaction);
    break;
  case ESecurityDialogKind_IMPORT_REQUIRED:
    if (id == 1)
      locatePeerCertificate(transaction, user, text, flag);
    else if (id == 2)
      cancelTransaction(transaction);
    break;
  default: // waiting and final kinds: only Cancel means something
    if (id == 2)
      cancelTransaction(transaction);
    break;
  }
}

// The code tells the service which check the user made: 10 for a plain confirmation, 20 for the
// certificate shown, 25 for the codeword, 30 for a matching file. Success opens nothing here. On
// failure the low 16 bits of the result pick the dialog: 0x800704BB & 0xFFFF is 0x04BB, which is
// 1211 and gives LOW_STORAGE_SPACE.
void CSecurityManager::approveAuthentication(UINT transaction, UINT user, const CString &text, int code,
                                             int backToChoice) {
  HRESULT result = m_pGSI->controlAuthentication(transaction, LUM_MMS_EAuthCodes_AUTHENTICATE, code);
  if (!FAILED(result))
    return;
  // 1211: the peer's certificate could not be stored.
  int kind = (result & 0xFFFF) == 1211 ? ESecurityDialogKind_LOW_STORAGE_SPACE
                                        : ESecurityDialogKind_PEER_CERTIFICATE_INVALID;
  openPlainDialog(kind, transaction, user, text, backToChoice);
}

void CSecurityManager::locatePeerCertificate(UINT transaction, UINT user, const CString &text, int backToChoice) {
  NEB_COpenCertificateDlg dialog(TRUE, CString(), CString(), OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST,
                                 engineString(IDS_SEC_CERTIFICATE_FILTER), this, transaction, user, m_pEngine);
  dialog.m_strTitle = engineString(IDS_SEC_LOCATE_CERTIFICATE);
  // The dialog lives on the stack and is listed only while DoModal runs, so that
  // closeCertificateFileDialogs can reach it from a message handled in the meantime.
  m_fileDialogs.Add(&dialog);
  INT_PTR result = dialog.DoModal();
  // Found by address, because the list may have changed during the modal loop and a remembered
  // index could name another dialog. The entry must go before this method returns, or it would
  // point at a dead object.
  for (int i = 0; i < m_fileDialogs.GetSize(); ++i)
    if (m_fileDialogs[i] == &dialog) {
      m_fileDialogs.RemoveAt(i);
      break;
    }
  if (result == IDOK) {
    CString path = dialog.GetPathName();
    if (path.GetLength() > kMaxCertificatePath) {
      // Cutting would compare another file's certificate: the path is refused whole.
      ::MessageBoxA(GetSafeHwnd(), engineString(IDS_SEC_PATH_TOO_LONG), engineString(IDS_SEC_LOCATE_CERTIFICATE),
                    MB_OK | MB_ICONERROR);
      openPlainDialog(ESecurityDialogKind_CERTIFICATE_COMPARE_FAILED, transaction, user, text, backToChoice);
      return;
    }
    std::u16string wide = GSI_wide(path);
    // The result of the comparison is not read. If the call fails without writing, match stays 0
    // and counts as a mismatch, since only 1 approves.
    char match = 0;
    m_pGSI->compareToInBandCertificate(transaction, reinterpret_cast<LPWSTR>(wide.data()), &match);
    if (match == 1)
      approveAuthentication(transaction, user, text, 30, backToChoice);
    else
      openPlainDialog(ESecurityDialogKind_CERTIFICATE_COMPARE_FAILED, transaction, user, text, backToChoice);
  } else if (result == IDCANCEL) {
    // Cancelling the file dialog does not cancel the transaction: it leads back to the method
    // choice, or to IMPORT_REQUIRED when there was none.
    openPlainDialog(backToChoice == 1 ? ESecurityDialogKind_CHOOSE_AUTH_METHOD : ESecurityDialogKind_IMPORT_REQUIRED,
                    transaction, user, text, backToChoice);
  }
  // 3: the transaction ended while the dialog was open; nothing follows.
}

// Entries are not removed here; locatePeerCertificate takes each one out after its DoModal has
// returned.
void CSecurityManager::closeCertificateFileDialogs(UINT transaction) {
  for (int i = 0; i < m_fileDialogs.GetSize(); ++i)
    if (m_fileDialogs[i]->getTransaction() == transaction)
      m_fileDialogs[i]->close();
}

CString CSecurityManager::joinNames(int count, const LPWSTR *names) {
  if (count <= 0 || names == nullptr)
    return CString();
  if (count == 1)
    return engineFormat(IDS_SEC_NAME_ONE, {GSI_narrow(names[0])});
  CString text;
  for (int i = 0; i < count; ++i) {
    // Two names use PAIR then LAST; three use COMMA, COMMA, LAST. The last name is tested first,
    // so it gets LAST whatever the count.
    UINT pattern = i == count - 1 ? IDS_SEC_NAME_LAST : count == 2 ? IDS_SEC_NAME_PAIR : IDS_SEC_NAME_COMMA;
    text += engineFormat(pattern, {GSI_narrow(names[i])});
  }
  return text;
}

namespace {
// The strings go before the array, because the array holds the only pointers to them.
void freeNames(int count, LPWSTR *names) {
  if (names == nullptr)
    return;
  for (int i = 0; i < count; ++i)
    CoTaskMemFree(names[i]);
  CoTaskMemFree(names);
}
} // namespace

// Asks nothing when the user is in no group and no ACL. With two groups and one ACL, the question
// lists the joined groups, the linking text and then the ACL.
void CSecurityManager::askToKeepMemberships(UINT user, const CString &text, CWnd *parent) {
  int groupCount = 0, aclCount = 0;
  LPWSTR *groups = nullptr, *acls = nullptr;
  if (FAILED(m_pGSI->getGroupsAndACLs(user, &groupCount, &groups, &aclCount, &acls)))
    return;
  if (groupCount > 0 || aclCount > 0) {
    CString list;
    if (groupCount > 0)
      list = engineFormat(IDS_SEC_GROUPS, {joinNames(groupCount, groups)});
    if (groupCount > 0 && aclCount > 0)
      list += engineString(IDS_SEC_AND_FOLLOWING);
    if (aclCount > 0)
      list += engineFormat(IDS_SEC_ACLS, {joinNames(aclCount, acls)});
    CString question = engineFormat(IDS_SEC_KEEP_MEMBERSHIPS, {list});
    HWND owner = parent != nullptr ? parent->GetSafeHwnd() : nullptr;
    // Only an explicit No removes the memberships; if the box cannot be shown it returns 0, and
    // they are kept.
    if (::MessageBoxA(owner, question, text, MB_YESNO | MB_ICONQUESTION) == IDNO) {
      m_pGSI->removeFromGroupsAndACLs(user);
      if (m_pEngine != nullptr)
        m_pEngine->onUserRemovedFromGroups(int(user));
    }
  }
  freeNames(groupCount, groups);
  freeNames(aclCount, acls);
}
