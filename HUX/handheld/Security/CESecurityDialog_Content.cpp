// NEB_CSecurityDialog: what each state shows. Every text that comes from the peer (its name, its
// certificate's names, its telephone number, the key words) enters the marked-up text cleaned of
// control characters, cut to 64 characters and with its '^' doubled, so that it can neither
// break a line nor draw styles, a fingerprint line or key words of its own.
#include "CESecurityDialog.h"

#include "CCEUIContext.h"
#include "CEHelpers.h"
#include "CEResource.h"
#include "NEB_CertificateText.h"

namespace {

// A fixed field of the user record, read no further than its end.
CString userField(const WCHAR *field) { return certificateFieldText(field); }

} // namespace

// Label and command are appended together, so the same index in both arrays describes one button.
// A Cancel button also gives the prompt its close box; a state without Cancel has none.
void NEB_CSecurityDialog::addButton(UINT label, UINT command) {
  m_buttonLabels.Add(LoadedString(label));
  m_buttonCommands.Add(command);
  if (command == kPromptCancel) m_bHasCloseBox = 1;
}

// m_strName stays as the peer gave it and is cleaned at each use: here for marked-up text, while
// the titles that carry the name pass it through peerPlainText instead.
CString NEB_CSecurityDialog::peerName() const { return peerMarkupText(m_strName); }

// The peer certificate's names, fingerprint and expiry, one line each.
CString NEB_CSecurityDialog::certificateLines() const {
  // The result is a copy, so m_peerCertificate must be filled before the content is built. Each
  // name is first read out of its fixed field and then cleaned; the line breaks are added outside
  // the cleaned parts.
  return LoadedString(IDS_CE_CERT_NAME_LABEL) + peerMarkupText(certificateFieldText(m_peerCertificate.m_szUserName)) +
         TEXT("\n") + LoadedString(IDS_CE_CERT_DEVICE_LABEL) +
         peerMarkupText(certificateFieldText(m_peerCertificate.m_szDeviceName)) + TEXT("\n") +
         LoadedString(IDS_CE_CERT_FINGERPRINT_LABEL) + FormatFingerprint(m_peerCertificate.m_aFingerprint) + TEXT("\n") +
         LoadedString(IDS_CE_CERT_EXPIRY_LABEL) + FormatDateTime(m_peerCertificate.m_tExpiryDate);
}

// The sentence, then the peer's names and telephone number and both word lists, the initiator's
// first, so that both users read them in the same order.
CString NEB_CSecurityDialog::keywordLines(UINT sentence) const {
  // On the initiator's device the own words come first; on the other device the role is 0, so the
  // peer's words come first, and those are the initiator's again. Swapping only one of these two
  // lines would show one list twice.
  const CString &first = m_nRoleIsInitiator ? m_strMyWords : m_strPeerWords;
  const CString &second = m_nRoleIsInitiator ? m_strPeerWords : m_strMyWords;
  // Only the waiting sentence is formatted with the peer's name. Any other sentence is loaded as
  // it stands, so a new one with a placeholder has to be added to this test.
  const CString head = sentence == IDS_CE_PROMPT_WAITING_APPROVAL ? FormattedString(sentence, peerName()) : LoadedString(sentence);
  // The style codes come in pairs: ^B around the first word list, ^V around the second and ^b
  // around both. Keep them paired when changing this line.
  return head + TEXT("\n\n") + LoadedString(IDS_CE_CERT_NAME_LABEL) +
         peerMarkupText(certificateFieldText(m_peerCertificate.m_szUserName)) + TEXT("\n") +
         LoadedString(IDS_CE_CERT_DEVICE_LABEL) + peerMarkupText(certificateFieldText(m_peerCertificate.m_szDeviceName)) +
         TEXT("\n") + LoadedString(IDS_CE_PROMPT_TELEPHONE_LABEL) + peerMarkupText(userField(m_userInfo.wszPhoneNum)) +
         TEXT("\n") + LoadedString(IDS_CE_PROMPT_KEYWORDS_LABEL) + TEXT("^b^B") + peerMarkupText(first) + TEXT(" ^B^V") +
         peerMarkupText(second) + TEXT("^V^b");
}

// Builds everything anew from m_nState and the fields the owner filled in, so certificates, user
// record and key words must be set before the call. The lists are emptied first because the cases
// only append; without that a second call would double the buttons and slider options.
void NEB_CSecurityDialog::buildContent() {
  m_strTitle.Empty();
  m_strText.Empty();
  m_buttonLabels.RemoveAll();
  m_buttonCommands.RemoveAll();
  m_disabledCommands.RemoveAll();
  m_sliderOptions.RemoveAll();
  m_strSliderLeft.Empty();
  m_strSliderRight.Empty();
  m_strFooter.Empty();
  m_bHasCloseBox = 0;
  // The usual icon; a case that wants another one overrides it below.
  m_nIconId = IDI_CE_SECURITY;
  bool footer = false;
  const CString name = peerName();
  // The first button's label varies, but its command is kPromptFirst for Continue, Approve, Retry
  // and Import alike. The command alone does not tell them apart; the prompt's m_nState does.
  auto helpRow = [this](UINT first) {
    addButton(first, kPromptFirst);
    addButton(IDS_CE_PROMPT_CANCEL, kPromptCancel);
    addButton(IDS_CE_PROMPT_HELP, kPromptHelp);
  };
  switch (m_nState) {
  case AwaitingResponse:
    m_strTitle = LoadedString(IDS_CE_PROMPT_REQUEST_TITLE);
    m_strText = FormattedString(IDS_CE_PROMPT_AWAITING, name);
    addButton(IDS_CE_PROMPT_CANCEL, kPromptCancel);
    break;
  case AuthenticationDenied:
  case AuthenticationTimeout:
    m_strTitle = LoadedString(IDS_CE_PROMPT_REQUEST_TITLE);
    m_strText = FormattedString(m_nState == AuthenticationDenied ? IDS_CE_PROMPT_DENIED : IDS_CE_PROMPT_TIMED_OUT, name);
    // OK is sent as kPromptFirst, not as kPromptCancel, so these closing notices get no close box.
    addButton(IDS_CE_PROMPT_OK, kPromptFirst);
    break;
  case RemoteAuthInProgress:
  case RemoteImportInProgress:
    m_strTitle = LoadedString(IDS_CE_PROMPT_IN_PROGRESS_TITLE);
    m_strText = FormattedString(IDS_CE_PROMPT_PEER_AUTHENTICATING, name);
    addButton(IDS_CE_PROMPT_CANCEL, kPromptCancel);
    // Both states share title, text and button; only RemoteAuthInProgress adds the fingerprint
    // footer.
    footer = m_nState == RemoteAuthInProgress;
    break;
  case ChooseAuthMethod:
    m_strTitle = LoadedString(IDS_CE_PROMPT_NOT_FOUND_TITLE);
    m_strText = FormattedString(IDS_CE_PROMPT_CHOOSE_METHOD, name);
    helpRow(IDS_CE_PROMPT_CONTINUE);
    // The order of the options is their slider position: 0 for now, 1 for manual, 2 for local,
    // running from the least secure label on the left to the most secure on the right.
    m_sliderOptions.Add(LoadedString(IDS_CE_PROMPT_METHOD_NOW));
    m_sliderOptions.Add(LoadedString(IDS_CE_PROMPT_METHOD_MANUAL));
    m_sliderOptions.Add(LoadedString(IDS_CE_PROMPT_METHOD_LOCAL));
    m_strSliderLeft = LoadedString(IDS_CE_PROMPT_LEAST_SECURE);
    m_strSliderRight = LoadedString(IDS_CE_PROMPT_MOST_SECURE);
    // Starts on the middle option, the manual method.
    m_nSliderPosition = 1;
    footer = true;
    break;
  case ConfirmAuth:
    m_strTitle = LoadedString(IDS_CE_PROMPT_ALERT_TITLE);
    m_strText = FormattedString(IDS_CE_PROMPT_CONFIRM, name);
    helpRow(IDS_CE_PROMPT_APPROVE);
    footer = true;
    break;
  case VerifyCertificate:
    m_strTitle = FormattedString(IDS_CE_PROMPT_CERTIFICATE_TITLE, peerPlainText(m_strName));
    m_strText = LoadedString(IDS_CE_PROMPT_VERIFY_KEY) + TEXT("\n\n") + certificateLines();
    helpRow(IDS_CE_PROMPT_APPROVE);
    footer = true;
    m_nIconId = IDI_CE_APPLICATION2;
    break;
  case CertificateCompareFailed:
    m_strTitle = LoadedString(IDS_CE_PROMPT_MATCH_FAILED_TITLE);
    m_strText = FormattedString(IDS_CE_PROMPT_MATCH_FAILED, name);
    addButton(IDS_CE_PROMPT_YES, kPromptFirst);
    // No has a command of its own instead of kPromptCancel, so this row cannot come from helpRow
    // and the prompt gets no close box.
    addButton(IDS_CE_PROMPT_NO, kPromptNo);
    addButton(IDS_CE_PROMPT_HELP, kPromptHelp);
    break;
  case VerifyCodeword:
    m_strTitle = FormattedString(IDS_CE_PROMPT_CERTIFICATE_TITLE, peerPlainText(m_strName));
    m_strText = keywordLines(IDS_CE_PROMPT_COMPARE_WORDS);
    helpRow(IDS_CE_PROMPT_APPROVE);
    m_nIconId = IDI_CE_APPLICATION2;
    break;
  case PeerCertificateInvalid:
  case LowStorageSpace:
    m_strTitle = LoadedString(IDS_CE_PROMPT_UNABLE_TITLE);
    m_strText = FormattedString(m_nState == PeerCertificateInvalid ? IDS_CE_PROMPT_NOT_VALID : IDS_CE_PROMPT_NO_STORAGE, name);
    helpRow(IDS_CE_PROMPT_RETRY);
    break;
  case AuthSuccessful:
    m_strTitle = LoadedString(IDS_CE_PROMPT_SUCCESS_TITLE);
    m_strText = FormattedString(IDS_CE_PROMPT_SUCCESS, name);
    addButton(IDS_CE_PROMPT_OK, kPromptFirst);
    break;
  case AuthPeerCancel:
  case AuthPeerOffline:
  case AuthLocalCancel:
    m_strTitle = LoadedString(IDS_CE_PROMPT_CANCELLED_TITLE);
    // The sentence for a local cancel takes no name, so it is loaded without formatting; the other
    // two name the peer.
    m_strText = m_nState == AuthLocalCancel ? LoadedString(IDS_CE_PROMPT_LOCAL_CANCELLED)
                                            : FormattedString(m_nState == AuthPeerCancel ? IDS_CE_PROMPT_PEER_CANCELLED
                                                                                : IDS_CE_PROMPT_LOST_CONTACT,
                                                     name);
    addButton(IDS_CE_PROMPT_OK, kPromptFirst);
    break;
  case AwaitingCodewordApproval:
    m_strTitle = LoadedString(IDS_CE_PROMPT_IN_PROGRESS_TITLE);
    m_strText = keywordLines(IDS_CE_PROMPT_WAITING_APPROVAL);
    helpRow(IDS_CE_PROMPT_APPROVE);
    // Approve keeps its place in the row but is disabled; Cancel stays usable while the peer's
    // approval is awaited.
    m_disabledCommands.Add(kPromptFirst);
    m_nIconId = IDI_CE_APPLICATION2;
    break;
  case ImportRequired: {
    m_strTitle = LoadedString(IDS_CE_PROMPT_REQUIRED_TITLE);
    // This sentence names the peer twice, so it is formatted directly with two arguments. The
    // casts pass plain string pointers, as a variadic call needs. A '%' in the name is argument
    // text and is not read as a format.
    m_strText.Format(LoadedString(IDS_CE_PROMPT_IMPORT_REQUIRED), static_cast<LPCTSTR>(name), static_cast<LPCTSTR>(name));
    helpRow(IDS_CE_PROMPT_IMPORT);
    m_nIconId = IDI_CE_QUESTION;
    break;
  }
  default:
    // A state outside the enumeration leaves title, text and buttons empty, without icon or close
    // box.
    m_nIconId = 0;
    break;
  }
  // Shows this device's own fingerprint; the peer's appears in certificateLines.
  if (footer) m_strFooter = FormattedString(IDS_CE_PROMPT_OWN_FINGERPRINT, FormatFingerprint(m_localCertificate.m_aFingerprint));
  // Help opens the help file's topic: without the file it cannot.
  if (!CCEUIContext::instance().isHelpFileInstalled())
    for (INT_PTR i = 0; i < m_buttonCommands.GetSize(); ++i)
      if (m_buttonCommands[i] == kPromptHelp) m_disabledCommands.Add(kPromptHelp);
}
