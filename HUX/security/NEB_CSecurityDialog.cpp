// NEB_CSecurityDialog: the record of each prompt kind and the buttons posted to the manager.
// Every name that comes from the peer or its certificate enters the marked-up text cleaned and
// escaped, so that it cannot draw lines, styles or code words of its own.
#include "NEB_CSecurityDialog.h"

#include "CAppPreferences.h"
#include "CSecurityManager.h"
#include "CUIScheme.h"
#include "LUM_CApp.h"
#include "NEB_CertificateText.h"
#include "frmSecurity_Text.h"

#include <commctrl.h>

#include <algorithm>

namespace {

// The values index kButtons, so both lists must keep the same order: kNo is 5 and finds "&No"
// there.
enum EButton { kContinue, kApprove, kCancel, kHelp, kYes, kNo, kRetry, kOk, kImport };

struct ButtonInfo {
  const char *caption;
  // Several captions share command 1, so the number means agreement in general; which question was
  // answered depends on the dialog's kind.
  UINT command;
};

const ButtonInfo kButtons[] = {{"&Continue", 1}, {"&Approve", 1}, {"&Cancel", 2}, {"&Help", 9}, {"&Yes", 1},
                               {"&No", 7},       {"&Retry", 1},   {"OK", 1},      {"&Import Certificate", 1}};

// Caption and id are added in pairs, as the two vectors are matched by position.
void addButtons(NEB_DialogContent &content, std::initializer_list<EButton> buttons) {
  for (EButton button : buttons) {
    content.buttonCaptions.push_back(kButtons[button].caption);
    content.buttonIds.push_back(kButtons[button].command);
  }
}

CString wideText(const WCHAR *text) { return CString(win32::toUtf8(text).c_str()); }

CString companyName() {
  // Stays empty when there is no application object, and the title is then built with an empty
  // name.
  LUM_CString name;
  if (LUM_CApp *app = LUM_CApp::getInstance())
    app->getCompanyName(name);
  return CString(static_cast<const TCHAR *>(name));
}

HICON schemeIcon(CUIScheme *scheme, LPCTSTR file) { return scheme != nullptr ? scheme->getIcon(file, 32) : nullptr; }

} // namespace

NEB_CSecurityDialog::NEB_CSecurityDialog(int kind, UINT transaction, UINT user, const CString &text,
                                         CSecurityManager *manager, CAppEngine *engine, CUIScheme *scheme,
                                         int backToChoice, int role)
    : m_nKind(kind), m_hTransaction(transaction), m_hUser(user), m_strText(text), m_nBackToChoice(backToChoice),
      m_nRole(role), m_pManager(manager), m_pEngine(engine), m_pScheme(scheme),
      m_uCommandMessage(::RegisterWindowMessageA("WM_SECURITYDLG_COMMAND")) {}

NEB_CSecurityDialog::~NEB_CSecurityDialog() = default;

// Four lines of the peer's certificate: names, fingerprint and expiry.
CString NEB_CSecurityDialog::certificateBlock() const {
  // The two names come from the peer's certificate, so they pass through certificateFieldText and
  // then peerMarkupText. The fingerprint and the date are formatted here from binary fields and
  // need no escaping.
  return "\n" + securityText(IDS_CERT_NAME_LABEL) + peerMarkupText(certificateFieldText(m_peerCertificate.m_szUserName)) +
         "\n" + securityText(IDS_CERT_DEVICE_LABEL) +
         peerMarkupText(certificateFieldText(m_peerCertificate.m_szDeviceName)) + "\n" +
         securityText(IDS_CERT_FINGERPRINT_LABEL) + formatFingerprint(m_peerCertificate.m_aFingerprint) + "\n" +
         securityText(IDS_CERT_EXPIRY_LABEL) + formatCertificateDate(m_peerCertificate.m_tExpiryDate);
}

// The peer's names and phone, then both code-word lists in two colours, in the same order on
// both screens: the initiator's words first.
CString NEB_CSecurityDialog::codeWordBlock() const {
  // Say this side has role 1 and the words A, and the peer has role 0 and the words B. Here first
  // is the local list, A; there first is the peer list, also A. Both screens show A, then B, and
  // can be compared from left to right.
  const CString &first = m_nRole != 0 ? m_strLocalKeywords : m_strPeerKeywords;
  const CString &second = m_nRole != 0 ? m_strPeerKeywords : m_strLocalKeywords;
  // The style codes around the word lists are added after peerMarkupText has run, so they take
  // effect while the same characters inside a peer's text do not.
  return "\n\n" + securityText(IDS_CERT_NAME_LABEL) +
         peerMarkupText(certificateFieldText(m_peerCertificate.m_szUserName)) + "\n" +
         securityText(IDS_CERT_DEVICE_LABEL) + peerMarkupText(certificateFieldText(m_peerCertificate.m_szDeviceName)) +
         "\n" + securityText(IDS_PROMPT_TELEPHONE_LABEL) + peerMarkupText(wideText(m_userInfo.wszPhoneNum)) + "\n" +
         securityText(IDS_PROMPT_KEYWORDS_LABEL) + "^b^B" + peerMarkupText(first) + " ^B^V" + peerMarkupText(second) +
         "^V^b";
}

// Builds the whole description from the members without creating a window. The certificates, the
// code words and the user info therefore have to be filled in before showPrompt. Defaults come
// first and each kind then overrides what differs; an unknown kind keeps the defaults, with no
// title, text or buttons.
NEB_DialogContent NEB_CSecurityDialog::makeContent() const {
  NEB_DialogContent content;
  CAppPreferences *preferences = CAppPreferences::getInstance();
  // DS_SYSMODAL gives the dialog the topmost style; it does not block other programs.
  content.style = WS_VISIBLE | (preferences != nullptr && preferences->getDialogsOnTop() ? DS_SYSMODAL : 0);
  content.fontFace = "Tahoma";
  content.fontHeight = 13;
  content.width = 300;
  content.icon = schemeIcon(m_pScheme, TEXT("lock.ico"));
  if (m_pScheme != nullptr) {
    content.bigIcon = m_pScheme->getAppIcon(false);
    content.smallIcon = m_pScheme->getAppIcon(true);
  }
  // Two forms of the same name: the marked-up one for the text, the plain one for window titles,
  // where escapes would show.
  const CString peer = peerMarkupText(m_strText), plainPeer = peerPlainText(m_strText);
  const CString footer = securityFormat(IDS_PROMPT_OWN_FINGERPRINT, {formatFingerprint(m_localCertificate.m_aFingerprint)});
  // Shared by the kinds that show certificate data; it replaces the default width and the lock
  // icon.
  auto certificateLook = [&](int width) {
    content.width = width;
    content.icon = schemeIcon(m_pScheme, TEXT("certificate.ico"));
  };
  switch (m_nKind) {
  case 0:
  case 1:
  case 15:
    content.title = securityText(IDS_PROMPT_IN_PROGRESS_TITLE);
    // Kinds 1 and 15 share this text; 15 differs only in leaving out the note with the local
    // fingerprint.
    content.text = securityFormat(m_nKind == 0 ? IDS_PROMPT_AUTHENTICATING : IDS_PROMPT_PEER_AUTHENTICATING, {peer});
    addButtons(content, {kCancel});
    if (m_nKind != 15)
      content.sideNote = footer;
    break;
  case 2:
    content.title = securityText(IDS_PROMPT_NOT_FOUND_TITLE);
    content.text = securityFormat(IDS_PROMPT_CHOOSE_METHOD, {peer});
    addButtons(content, {kContinue, kCancel, kHelp});
    content.width = 250;
    // The position chosen here is read back by postCommand when a button is pressed.
    content.sliderLabels = {securityText(IDS_PROMPT_METHOD_NOW), securityText(IDS_PROMPT_METHOD_MANUAL),
                            securityText(IDS_PROMPT_METHOD_LOCAL)};
    content.leftCaption = securityText(IDS_PROMPT_LEAST_SECURE);
    content.rightCaption = securityText(IDS_PROMPT_MOST_SECURE);
    content.sliderPosition = 1;
    content.sideNote = footer;
    break;
  case 3:
    content.title = securityFormat(IDS_PROMPT_ALERT_TITLE, {companyName()});
    content.text = securityFormat(IDS_PROMPT_CONFIRM, {peer});
    addButtons(content, {kApprove, kCancel, kHelp});
    content.defaultButton = 2;
    content.sideNote = footer;
    break;
  case 4:
    content.title = securityFormat(IDS_PROMPT_CERTIFICATE_TITLE, {plainPeer});
    content.text = securityText(IDS_PROMPT_VERIFY_KEY) + "\n\n" + certificateBlock();
    addButtons(content, {kApprove, kCancel, kHelp});
    certificateLook(450);
    content.sideNote = footer;
    break;
  case 5:
    content.title = securityText(IDS_PROMPT_MATCH_FAILED_TITLE);
    content.text = securityFormat(IDS_PROMPT_MATCH_FAILED, {peer});
    addButtons(content, {kYes, kNo, kHelp});
    break;
  case 6:
  case 13:
    // Kinds 6 and 13 both show the code words. Kind 6 asks the user to compare them, while 13
    // reports that an approval is awaited and has a button disabled.
    content.title = m_nKind == 6 ? securityFormat(IDS_PROMPT_CERTIFICATE_TITLE, {plainPeer})
                                 : securityText(IDS_PROMPT_IN_PROGRESS_TITLE);
    content.text = (m_nKind == 6 ? securityText(IDS_PROMPT_COMPARE_WORDS)
                                 : securityFormat(IDS_PROMPT_WAITING_APPROVAL, {peer})) +
                   codeWordBlock();
    addButtons(content, {kApprove, kCancel, kHelp});
    certificateLook(450);
    content.defaultButton = 2;
    if (m_nKind == 13)
      content.disabledButtons = {1};
    break;
  case 7:
  case 8:
    content.title = securityText(IDS_PROMPT_UNABLE_TITLE);
    // The two kinds differ only in this text.
    content.text = securityFormat(m_nKind == 7 ? IDS_PROMPT_NOT_VALID : IDS_PROMPT_NO_STORAGE, {peer});
    addButtons(content, {kRetry, kCancel, kHelp});
    break;
  case 9:
    content.title = securityText(IDS_PROMPT_SUCCESS_TITLE);
    content.text = securityFormat(IDS_PROMPT_SUCCESS, {peer});
    addButtons(content, {kOk});
    break;
  case 10:
  case 11:
  case 12: {
    // In the order of the case labels, since kind minus 10 is the index: kind 11 takes entry 1,
    // the lost contact text. A new kind in this group needs its entry at the matching place.
    const UINT text[] = {IDS_PROMPT_PEER_CANCELLED, IDS_PROMPT_LOST_CONTACT, IDS_PROMPT_LOCAL_CANCELLED};
    content.title = securityText(IDS_PROMPT_CANCELLED_TITLE);
    content.text = securityFormat(text[m_nKind - 10], {peer});
    addButtons(content, {kOk});
    break;
  }
  case 14:
    content.title = securityText(IDS_PROMPT_REQUIRED_TITLE);
    content.text = securityFormat(IDS_PROMPT_IMPORT_REQUIRED, {peer});
    addButtons(content, {kImport, kCancel, kHelp});
    content.width = 400;
    content.icon = schemeIcon(m_pScheme, TEXT("certificate.ico"));
    break;
  default:
    break;
  }
  return content;
}

int NEB_CSecurityDialog::showPrompt(CWnd *parent) {
  const NEB_DialogContent content = makeContent();
  // Kept so that the title shown remains available after the local content is gone.
  m_strTitle = content.title;
  // Success needs both a result of 1 from create and a window that still exists afterwards.
  return create(content, parent, 0) == 1 && ::IsWindow(m_hWnd) ? 1 : 0;
}

// The id must first be one of this kind's buttons, so that the id of another control, such as the
// slider, is not taken for a command. Then the real window is asked, which also catches a button
// that was disabled.
bool NEB_CSecurityDialog::isEnabledButton(UINT id) const {
  const std::vector<UINT> &ids = content().buttonIds;
  if (std::find(ids.begin(), ids.end(), id) == ids.end())
    return false;
  HWND button = ::GetDlgItem(m_hWnd, int(id));
  return button != nullptr && ::IsWindowEnabled(button);
}

// Reads the live control when there is one; kinds without a slider fall back to the stored
// position.
int NEB_CSecurityDialog::sliderPosition() const {
  HWND slider = ::GetDlgItem(m_hWnd, ID_SLIDER);
  return slider != nullptr ? int(::SendMessage(slider, TBM_GETPOS, 0, 0)) : getSliderPosition();
}

// The check box and the edit box work as in every dialog; the buttons are the manager's, and
// a command that is no enabled button of this kind (Escape without a Cancel button) is dropped.
BOOL NEB_CSecurityDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (id == ID_CHECK || id == ID_EDIT)
    return NEB_CDialog::OnCommand(wParam, lParam);
  if (isEnabledButton(id))
    postCommand(id);
  // Also returned for a dropped command, so the base class never gets to apply its own handling of
  // OK or Cancel. The window stays open after a click.
  return TRUE;
}

bool NEB_CSecurityDialog::postCommand(UINT id) {
  if (m_pManager == nullptr || m_hWnd == nullptr)
    return false;
  // Stored before the message is posted, so the choice is already in place when the manager
  // handles the command.
  m_nSelectedOption = sliderPosition();
  // The window handle in lParam tells the manager which dialog the command came from. The call
  // does not wait, and true means only that the message was queued.
  return ::PostMessage(m_pManager->GetSafeHwnd(), m_uCommandMessage, WPARAM(id & 0xFFFF),
                       reinterpret_cast<LPARAM>(m_hWnd)) != FALSE;
}
