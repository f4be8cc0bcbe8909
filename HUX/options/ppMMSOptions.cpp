/*
 * Shows the local user's details on a property page and stores them through the service facade,
 * with the choice of displayed name kept in the preferences. OnInitDialog loads both and fits the
 * name buttons to what the device offers; two static functions translate between stored name types
 * and button indexes. The e-mail and phone handlers record whether the text differs from the last
 * exchanged value. OnApply trims and checks the fields, stores them, and then uses those two flags
 * to decide whether to offer the same change for the vCard.
 */
#include "ppMMSOptions.h"

#include "CAppEngine.h"
#include "CAppPreferences.h"
#include "CGSI.h"
#include "CfrmVCard.h"
#include "GSI_Text.h"
#include "LUM_MMS_TVCardInfo.h"
#include "LUM_MMS_Types.h"
#include "ppOptionsCommon.h"

namespace {
// A control's rectangle in its dialog's client coordinates.
RECT childPlace(CWnd *dialog, CWnd *control) {
  // MoveWindow on a child expects its parent's client coordinates, while GetWindowRect gives
  // screen coordinates, so the rectangle is mapped as two points.
  RECT r{};
  ::GetWindowRect(control->GetSafeHwnd(), &r);
  ::MapWindowPoints(nullptr, dialog->GetSafeHwnd(), reinterpret_cast<POINT *>(&r), 2);
  return r;
}
} // namespace

BEGIN_MESSAGE_MAP(CppMMSOptions, CPropertyPage)
ON_EN_CHANGE(ID_EMAIL, &CppMMSOptions::OnEmailChanged)
ON_EN_CHANGE(ID_PHONE, &CppMMSOptions::OnPhoneChanged)
ON_EN_CHANGE(ID_CUSTOM_NAME, &CppMMSOptions::OnChanged)
ON_BN_CLICKED(ID_SHOW_CUSTOM, &CppMMSOptions::OnChanged)
ON_BN_CLICKED(ID_SHOW_LOGIN, &CppMMSOptions::OnChanged)
ON_BN_CLICKED(ID_SHOW_COMPUTER, &CppMMSOptions::OnChanged)
ON_BN_CLICKED(ID_SHOW_NOTES, &CppMMSOptions::OnChanged)
ON_BN_CLICKED(ID_SHOW_CERTIFICATE, &CppMMSOptions::OnChanged)
ON_BN_CLICKED(ID_VCARD, &CppMMSOptions::OnMyVCard)
END_MESSAGE_MAP()

CppMMSOptions::CppMMSOptions(CAppEngine *engine, CGSI *gsi, CAppPreferences *preferences, CUIScheme *scheme)
    : CPropertyPage(IDD), m_pEngine(engine), m_pGSI(gsi), m_pPreferences(preferences), m_pScheme(scheme) {}
CppMMSOptions::~CppMMSOptions() = default;

// Gives the button's position in the group as it is after fitNameChoices. A stored certificate
// type gives 4 with Notes and 3 without; a type the device lacks falls back to 0, the custom name.
int CppMMSOptions::choiceOfNameType(int stored, bool notes, bool security) {
  switch (stored) {
  case LUM_MMS_ENameType_LOGIN: return 1;
  case LUM_MMS_ENameType_COMPUTER: return 2;
  case LUM_MMS_ENameType_NOTES: return notes ? 3 : 0;
  case LUM_MMS_ENameType_CERTIFICATE: return !security ? 0 : notes ? 4 : 3;
  default: return 0;
  }
}

// Without Notes the certificate button is the fourth of the group.
int CppMMSOptions::nameTypeOfChoice(int choice, bool notes) {
  if (choice == 3)
    return notes ? LUM_MMS_ENameType_NOTES : LUM_MMS_ENameType_CERTIFICATE;
  // Indexes 1, 2 and 4 are returned as the name type itself, so this relies on the login, computer
  // and certificate types having those numbers. Anything else, including -1 for no button, becomes
  // the friendly name.
  return choice == 1 || choice == 2 || choice == 4 ? choice : LUM_MMS_ENameType_FRIENDLY;
}

// The limits count characters, as the edits do, so a name in any script keeps its length.
void CppMMSOptions::DoDataExchange(CDataExchange *dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, ID_CUSTOM_NAME, m_cCustomName);
  DDX_Control(dx, ID_EMAIL, m_cEmail);
  DDX_Control(dx, ID_PHONE, m_cPhone);
  DDX_Control(dx, ID_VCARD_LABEL, m_cVCardLabel);
  DDX_Control(dx, ID_VCARD, m_cVCard);
  DDX_Text(dx, ID_CUSTOM_NAME, m_strCustomName);
  DDV_MaxChars(dx, m_strCustomName, 24);
  DDX_Text(dx, ID_EMAIL, m_strEmail);
  DDV_MaxChars(dx, m_strEmail, 60);
  DDX_Text(dx, ID_PHONE, m_strPhone);
  DDV_MaxChars(dx, m_strPhone, 20);
  DDX_Text(dx, ID_LOGIN, m_strLogin);
  DDX_Text(dx, ID_COMPUTER, m_strComputer);
  // When a display name is enforced the buttons are hidden, and m_nChoice stays out of the
  // exchange.
  if (m_nEnforce == 0)
    DDX_Radio(dx, ID_SHOW_CUSTOM, m_nChoice);
}

BOOL CppMMSOptions::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  SendMessage(WM_SETFONT, WPARAM(options::dialogFont(m_pScheme)), FALSE);
  // Read before the exchange below, because DoDataExchange tests m_nEnforce.
  m_nEnforce = m_pPreferences != nullptr ? m_pPreferences->getEnforceRemoteUserDisplayName() : 0;
  UpdateData(TRUE);
  bool security = false;
  if (m_pGSI != nullptr) {
    m_bNotes = m_pGSI->isNORSAvailable();
    security = m_pGSI->isSecurityInstalled();
    LUM_MMS_TUserInfo info{};
    if (m_pGSI->getUserInfo(info)) {
      m_strCustomName = GSI_narrow(info.wszFriendlyName);
      m_strLogin = GSI_narrow(info.wszWinLoginName);
      m_strComputer = GSI_narrow(info.wszComputerName);
      m_strEmail = GSI_narrow(info.wszEmailAddr);
      m_strPhone = GSI_narrow(info.wszPhoneNum);
    }
  }
  if (m_nEnforce != 0) {
    // The loop needs the group box and its five buttons to keep consecutive ids, 2438 to 2443.
    for (int id = ID_SHOW_GROUP; id <= ID_SHOW_CERTIFICATE; ++id)
      if (CWnd *control = GetDlgItem(id))
        control->ShowWindow(SW_HIDE);
    m_nChoice = -1;
  } else {
    // The buttons must be fitted before UpdateData(FALSE), since the index set next counts the
    // buttons that remain.
    fitNameChoices(m_bNotes, security);
    m_nChoice = choiceOfNameType(m_pPreferences != nullptr ? m_pPreferences->getMMS_DisplaySetting() : 0, m_bNotes,
                                 security);
  }
  UpdateData(FALSE);
  // Filling in the stored values is not an edit by the user, so the page starts with both flags
  // clear.
  m_bEmailChanged = m_bPhoneChanged = 0;
  SetModified(FALSE);
  m_cVCardLabel.ShowWindow(SW_SHOW);
  m_cVCard.ShowWindow(SW_SHOW);
  return TRUE;
}

// Only the name kinds this device has are offered; the group box closes up below the
// buttons that stay.
void CppMMSOptions::fitNameChoices(bool notes, bool security) {
  CWnd *notesButton = GetDlgItem(ID_SHOW_NOTES), *certificate = GetDlgItem(ID_SHOW_CERTIFICATE);
  CWnd *computer = GetDlgItem(ID_SHOW_COMPUTER), *group = GetDlgItem(ID_SHOW_GROUP);
  // Once the Notes button has been destroyed, a further call ends here.
  if (notesButton == nullptr || certificate == nullptr || computer == nullptr || group == nullptr)
    return;
  notesButton->ShowWindow(notes ? SW_SHOW : SW_HIDE);
  if (!notes) {
    // The certificate button takes the place of the absent Notes button, whose rectangle must be
    // read while its window still exists.
    const RECT place = childPlace(this, notesButton);
    certificate->MoveWindow(&place);
  }
  certificate->ShowWindow(security ? SW_SHOW : SW_HIDE);
  if (!(notes && security)) {
    RECT box = childPlace(this, group);
    // Only the bottom edge moves: with the computer button ending at 100, the box ends at 108.
    box.bottom = childPlace(this, computer).bottom + 8;
    group->MoveWindow(&box);
  }
  // Hiding would not be enough: DDX_Radio counts hidden buttons too, and the certificate button
  // would stay at index 4 instead of 3.
  if (!notes)
    notesButton->DestroyWindow();
}

BOOL CppMMSOptions::OnSetActive() {
  if (!CPropertyPage::OnSetActive())
    return FALSE;
  options::sendFontToChildren(this, m_pScheme);
  return TRUE;
}

void CppMMSOptions::OnEmailChanged() {
  SetModified(TRUE);
  // The text goes into a local string because UpdateData would overwrite m_strEmail, the value to
  // compare with. Typing the old address again clears the flag, though the page stays marked as
  // modified.
  CString typed;
  m_cEmail.GetWindowText(typed);
  m_bEmailChanged = typed != m_strEmail ? 1 : 0;
}

void CppMMSOptions::OnPhoneChanged() {
  SetModified(TRUE);
  CString typed;
  m_cPhone.GetWindowText(typed);
  m_bPhoneChanged = typed != m_strPhone ? 1 : 0;
}

void CppMMSOptions::OnChanged() { SetModified(TRUE); }

void CppMMSOptions::OnMyVCard() {
  CfrmVCard dialog(this, m_strEmail, m_strPhone, m_pEngine);
  // the services may have gone during the dialog
  if (dialog.DoModal() != IDOK || m_pEngine == nullptr || m_pGSI == nullptr)
    return;
  LUM_MMS_TVCardInfo card{};
  m_pEngine->getMyVCardInfo(card);
  // Setting the text of a single-line edit runs its change handler at once, which compares with
  // the old member. UpdateData(TRUE) therefore comes last, or the flags would miss what the card
  // changed.
  m_cEmail.SetWindowText(GSI_narrow(card.wszEMail));
  m_cPhone.SetWindowText(GSI_narrow(card.wszTelWork));
  UpdateData(TRUE);
}

BOOL CppMMSOptions::OnApply() {
  UpdateData(TRUE);
  if (m_pGSI != nullptr)
    m_bNotes = m_pGSI->isNORSAvailable();
  // Trimming comes before the checks, so a name or e-mail of blanks only is refused as empty. The
  // phone may be empty.
  m_strCustomName.Trim();
  m_strPhone.Trim();
  m_strEmail.Trim();
  if (m_strCustomName.IsEmpty())
    return options::refuseValue(this, options::loadText(IDS_NAME_REQUIRED),
                                options::loadText(IDS_NAME_REQUIRED_CAPTION), ID_CUSTOM_NAME);
  if (m_strEmail.IsEmpty())
    return options::refuseValue(this, options::loadText(IDS_EMAIL_REQUIRED),
                                options::loadText(IDS_EMAIL_REQUIRED_CAPTION), ID_EMAIL);
  if (m_pGSI != nullptr)
    m_pGSI->setUserDetails(m_strCustomName, m_strEmail, m_strPhone);
  // With an enforced name m_nChoice is -1, which would be stored as the friendly name and replace
  // the user's earlier choice.
  if (m_pPreferences != nullptr && m_nEnforce == 0)
    m_pPreferences->setMMS_DisplaySetting(nameTypeOfChoice(m_nChoice, m_bNotes));
  // an earlier page's box may have outlived the services: then there is nothing to update
  if (m_pEngine != nullptr && m_pGSI != nullptr) {
    m_pEngine->updateStatusDisplay();
    offerVCardUpdate();
  }
  return TRUE;
}

// The card keeps its own e-mail and phone; the user decides whether the new ones go there too.
void CppMMSOptions::offerVCardUpdate() {
  // The caller must have checked m_pEngine, which is used here without a test.
  if (!m_bPhoneChanged && !m_bEmailChanged)
    return;
  if (m_pEngine->isVCardPresent()) {
    LUM_MMS_TVCardInfo card{};
    m_pEngine->getMyVCardInfo(card);
    const std::u16string phone = GSI_wide(m_strPhone), email = GSI_wide(m_strEmail);
    // If the card already holds both values, for instance because they were just taken from it,
    // the user is not asked.
    const bool differs = std::u16string(reinterpret_cast<const char16_t *>(card.wszTelWork)) != phone ||
                         std::u16string(reinterpret_cast<const char16_t *>(card.wszEMail)) != email;
    if (differs && ::MessageBox(nullptr, options::loadText(IDS_UPDATE_VCARD), options::loadText(IDS_UPDATE_VCARD_CAPTION),
                                MB_YESNO | MB_TOPMOST | MB_TASKMODAL) == IDYES) {
      // The card was read whole and only these two fields are replaced, so its other fields go
      // back as they were.
      GSI_copyShown(reinterpret_cast<const WCHAR *>(phone.c_str()), card.wszTelWork, LUM_MMS_VCARD_CHARS);
      GSI_copyShown(reinterpret_cast<const WCHAR *>(email.c_str()), card.wszEMail, LUM_MMS_VCARD_CHARS);
      m_pEngine->createMyVCard(card);
    }
  }
  // Cleared whatever the answer, and also when there is no card, so the next Apply asks again only
  // after another edit.
  m_bPhoneChanged = m_bEmailChanged = 0;
}
