// CUserOptions: the controls, the name and e-mail checks, and the vCard question.
#include "CUserOptions.h"

#include "CCEUIContext.h"
#include "CEHelpers.h"
#include "CEResource.h"
#include "LUM_MMS_IService.h"
#include "LUM_MMS_TVCardInfo.h"
#include "NEB_CMessageBox.h"
#include "sipapi.h"

namespace {

// Carries the user's name, e-mail address, phone number and display choice between the public
// fields and the controls, and checks them before the page may be left. The fields must be filled
// before the dialog is created, because OnInitDialog already acts on the flags and remembers the
// e-mail address and phone number for later comparison. OnSetActive shows the fields; OnKillActive
// reads and cleans them through checked() and then, if an edit raised a changed flag, offers to
// update the vCard.
const int kNameCharacters = 24, kEMailCharacters = 60, kPhoneCharacters = 20;
// A button's position here is the value of m_nDisplaySetting, so index 2 is the computer name;
// reordering the array would change what a stored setting means.
const UINT kDisplayButtons[] = {IDC_CE_SHOW_CUSTOM_NAME, IDC_CE_SHOW_LOGIN_NAME, IDC_CE_SHOW_COMPUTER_NAME,
                                IDC_CE_SHOW_CERTIFICATE_NAME};

void copyField(WCHAR (&target)[LUM_MMS_VCARD_CHARS], const CString &value) {
  const CString cut = FirstCharacters(value, LUM_MMS_VCARD_CHARS - 1);
  // wcsncpy writes no terminator when the text fills the whole count, so the last unit is set
  // separately. For shorter text it pads with zeros, which clears the rest of a longer old value.
  wcsncpy(target, static_cast<LPCWSTR>(cut), LUM_MMS_VCARD_CHARS - 1);
  target[LUM_MMS_VCARD_CHARS - 1] = 0;
}

} // namespace

CUserOptions::CUserOptions() : CCEScrollingPage(IDD_CE_USER_OPTIONS, IDS_CE_MYINFO_PAGE) {}

CUserOptions::~CUserOptions() = default;

// Without security there is no certificate name: its button goes and the computer name's
// button takes the middle of the page.
void CUserOptions::centreComputerName() {
  if (CWnd *certificate = GetDlgItem(IDC_CE_SHOW_CERTIFICATE_NAME)) certificate->DestroyWindow();
  CWnd *computer = GetDlgItem(IDC_CE_SHOW_COMPUTER_NAME);
  if (computer == nullptr) return;
  CRect page, button;
  GetClientRect(&page);
  // GetWindowRect answers in screen coordinates, while MoveWindow on a child expects the parent's
  // client coordinates, so both corners are mapped before the move.
  computer->GetWindowRect(&button);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(static_cast<LPRECT>(&button)), 2);
  // Only the left edge changes: a page 240 wide and a button 100 wide give (240 - 100) / 2 = 70.
  computer->MoveWindow((page.Width() - button.Width()) / 2, button.top, button.Width(), button.Height());
}

BOOL CUserOptions::OnInitDialog() {
  CCEScrollingPage::OnInitDialog();
  // EM_LIMITTEXT restrains typing but not text set by the program, so OnSetActive cuts the values
  // to the same lengths itself.
  SendDlgItemMessage(IDC_CE_MYINFO_NAME, EM_LIMITTEXT, kNameCharacters, 0);
  SendDlgItemMessage(IDC_CE_MYINFO_EMAIL, EM_LIMITTEXT, kEMailCharacters, 0);
  SendDlgItemMessage(IDC_CE_MYINFO_PHONE, EM_LIMITTEXT, kPhoneCharacters, 0);
  const HFONT bold = CCEUIContext::instance().m_hFontBold;
  for (UINT label : {IDC_CE_LOCAL_IDENTITY_LABEL, IDC_CE_SHOW_OTHERS_LABEL})
    if (bold != nullptr) SendDlgItemMessage(label, WM_SETFONT, WPARAM(bold), FALSE);
  if (m_bDisplayEnforced) {
    GetDlgItem(IDC_CE_SHOW_OTHERS_LABEL)->ShowWindow(SW_HIDE);
    for (UINT id : kDisplayButtons) GetDlgItem(id)->ShowWindow(SW_HIDE);
  }
  // Has to come after the hiding loop: that loop dereferences the certificate button, which
  // centreComputerName() destroys.
  if (!m_bSecurityInstalled) centreComputerName();
  // These baselines are taken once per dialog and are not renewed when the page is left.
  m_strFilledEMail = m_strEMail;
  m_strFilledPhone = m_strPhone;
  m_bPhoneChanged = m_bEMailChanged = 0;
  return TRUE;
}

BOOL CUserOptions::OnSetActive() {
  // The range test keeps the unfilled value -1 from indexing the array; no button is marked then.
  if (m_nDisplaySetting >= 0 && m_nDisplaySetting < 4)
    ::CheckRadioButton(m_hWnd, IDC_CE_SHOW_CUSTOM_NAME, IDC_CE_SHOW_CERTIFICATE_NAME, kDisplayButtons[m_nDisplaySetting]);
  SetDlgItemText(IDC_CE_MYINFO_NAME, FirstCharacters(m_strCustomName, kNameCharacters));
  SetDlgItemText(IDC_CE_MYINFO_EMAIL, FirstCharacters(m_strEMail, kEMailCharacters));
  SetDlgItemText(IDC_CE_MYINFO_PHONE, FirstCharacters(m_strPhone, kPhoneCharacters));
  SipShowIM(SIPF_ON);
  return CCEScrollingPage::OnSetActive();
}

void CUserOptions::readControls() {
  // A destroyed button reads as not checked, and if none is checked the setting keeps its value.
  for (int i = 0; i < 4; ++i)
    if (::IsDlgButtonChecked(m_hWnd, kDisplayButtons[i]) == BST_CHECKED) m_nDisplaySetting = i;
  CString text;
  GetDlgItemText(IDC_CE_MYINFO_NAME, text);
  m_strCustomName = FirstCharacters(text, kNameCharacters);
  GetDlgItemText(IDC_CE_MYINFO_EMAIL, text);
  m_strEMail = FirstCharacters(text, kEMailCharacters);
  GetDlgItemText(IDC_CE_MYINFO_PHONE, text);
  m_strPhone = FirstCharacters(text, kPhoneCharacters);
}

// Returns false in every case, so that checked() can show the message and fail in one statement.
// The whole text is selected, so the user's next typing replaces it.
bool CUserOptions::refuse(UINT editId, UINT textId, UINT captionId) {
  ShowMessageBox(GetSheet(), LoadedString(textId), LoadedString(captionId), MB_ICONEXCLAMATION);
  if (CWnd *edit = GetDlgItem(editId)) {
    edit->SetFocus();
    edit->SendMessage(EM_SETSEL, 0, -1);
    edit->SendMessage(EM_SCROLLCARET, 0, 0);
  }
  return false;
}

bool CUserOptions::checked() {
  readControls();
  // The name is tested first, so when both entries are blank only its message appears. The phone
  // number may stay empty.
  if (!HasVisibleChars(m_strCustomName)) return refuse(IDC_CE_MYINFO_NAME, IDS_CE_INVALID_NAME, IDS_CE_CUSTOM_NAME_CAPTION);
  if (!HasVisibleChars(m_strEMail)) return refuse(IDC_CE_MYINFO_EMAIL, IDS_CE_INVALID_EMAIL, IDS_CE_EMAIL_ADDRESS_CAPTION);
  m_strCustomName = StripControlChars(m_strCustomName, FALSE);
  m_strEMail = StripControlChars(m_strEMail, FALSE);
  m_strPhone = StripControlChars(m_strPhone, FALSE);
  return true;
}

// Written at once on Yes: the card is the user's own file, apart from the sheet's OK.
void CUserOptions::offerVCardUpdate() {
  char present = 0;
  if (FAILED(m_pMMS->isVCardPresent(&present)) || present == 0) return;
  LUM_MMS_TVCardInfo card{};
  // The whole card is read first because createMyVCard() is handed a complete one; only two
  // members are replaced below and the others go back as they came.
  if (FAILED(m_pMMS->getMyVCardInfo(&card))) return;
  // An edit that only brings the page in line with the card needs no question.
  if (CString(card.wszEMail) == m_strEMail && CString(card.wszTelWork) == m_strPhone) return;
  if (ShowMessageBox(GetSheet(), LoadedString(IDS_CE_VCARD_UPDATE_QUESTION), LoadedString(IDS_CE_VCARD_CAPTION),
                     MB_YESNO) != IDYES)
    return;
  copyField(card.wszEMail, m_strEMail);
  copyField(card.wszTelWork, m_strPhone);
  m_pMMS->createMyVCard(&card);
}

BOOL CUserOptions::OnKillActive() {
  if (!checked()) return FALSE;
  // Runs after checked(), so the card gets the cleaned texts. Neither a No nor a failure to write
  // the card keeps the page from being left.
  if (m_pMMS != nullptr && (m_bEMailChanged || m_bPhoneChanged)) offerVCardUpdate();
  m_bPhoneChanged = m_bEMailChanged = 0;
  SipShowIM(SIPF_OFF);
  return CCEScrollingPage::OnKillActive();
}

BOOL CUserOptions::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (HIWORD(wParam) == EN_CHANGE && (id == IDC_CE_MYINFO_EMAIL || id == IDC_CE_MYINFO_PHONE)) {
    CString text;
    GetDlgItemText(id, text);
    // Compared with the baseline and not just raised, so a character typed and deleted again
    // brings the flag back to 0.
    if (id == IDC_CE_MYINFO_EMAIL) m_bEMailChanged = text != m_strFilledEMail ? 1 : 0;
    else m_bPhoneChanged = text != m_strFilledPhone ? 1 : 0;
    return TRUE;
  }
  return CCEScrollingPage::OnCommand(wParam, lParam);
}
