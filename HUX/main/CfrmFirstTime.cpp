// CfrmFirstTime: OK only with a name and an e-mail address that show something; the vCard
// dialog fills e-mail and phone back in.
#include "CfrmFirstTime.h"

#include "CAppEngine.h"
#include "CfrmVCard.h"
#include "GSI_Text.h"
#include "GUIUtil.h"
#include "LUM_CApp.h"
#include "frmDialogText.h"

namespace {
// Collects name, e-mail and phone through UpdateData into public members that the caller reads
// after DoModal. A change in one of the edits runs checkInput, which rereads the controls and
// enables or disables OK. m_bFilling suspends this while OnInitDialog writes the controls. The
// vCard step writes its results into the edits, so they pass through the same check. An installed
// modal answer can take the place of the whole window.
enum : UINT {
  ID_WELCOME = 2159, ID_NAME = 2035, ID_EMAIL = 2036, ID_PHONE = 2037, ID_PRIVACY = 2298, ID_VCARD_TEXT = 2277,
  ID_CREATE_VCARD = 2243
};
enum : UINT { IDS_WELCOME = 535, IDS_PRIVACY_LINK = 3238 };

// A function's own static is made on first use, so an answer can be installed even while other
// static objects are still being set up.
CfrmFirstTime::ModalAnswer &modalAnswer() {
  static CfrmFirstTime::ModalAnswer answer;
  return answer;
}
} // namespace

BEGIN_MESSAGE_MAP(CfrmFirstTime, CDialog)
ON_EN_CHANGE(ID_NAME, &CfrmFirstTime::OnInputChanged)
ON_EN_CHANGE(ID_EMAIL, &CfrmFirstTime::OnInputChanged)
ON_EN_CHANGE(ID_PHONE, &CfrmFirstTime::OnInputChanged)
ON_BN_CLICKED(ID_CREATE_VCARD, &CfrmFirstTime::OnCreateVCard)
ON_NOTIFY(NEB_EN_LINKCLICK, ID_PRIVACY, &CfrmFirstTime::OnPrivacyLink)
END_MESSAGE_MAP()

CfrmFirstTime::CfrmFirstTime(CWnd *parent, const CString &title, const CString &friendlyName, const CString &email,
                             const CString &phone, CAppEngine *engine)
    : CDialog(IDD, parent), m_strEmail(email), m_strFriendlyName(friendlyName), m_strPhone(phone), m_strTitle(title),
      m_pEngine(engine) {}

void CfrmFirstTime::setModalAnswer(ModalAnswer answer) { modalAnswer() = std::move(answer); }

// `result` counts only when the answer returns true; otherwise the normal dialog runs.
INT_PTR CfrmFirstTime::DoModal() {
  INT_PTR result = 0;
  if (modalAnswer() && modalAnswer()(*this, result))
    return result;
  return CDialog::DoModal();
}

void CfrmFirstTime::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, ID_VCARD_TEXT, m_cVCardText);
  DDX_Control(dx, ID_CREATE_VCARD, m_cCreateVCard);
  DDX_Control(dx, IDOK, m_cOK);
  DDX_Control(dx, IDCANCEL, m_cCancel);
  // Each DDV_MaxChars must directly follow the DDX_Text of its edit: while the controls are filled
  // it sets the typing limit on the edit exchanged last, so typing a name stops at 24 characters.
  DDX_Text(dx, ID_EMAIL, m_strEmail);
  DDV_MaxChars(dx, m_strEmail, 60);
  DDX_Text(dx, ID_NAME, m_strFriendlyName);
  DDV_MaxChars(dx, m_strFriendlyName, 24);
  DDX_Text(dx, ID_PHONE, m_strPhone);
  DDV_MaxChars(dx, m_strPhone, 20);
  DDX_Text(dx, ID_WELCOME, m_strWelcome);
}

// Writing one edit reports a change while the others are not written yet: reading the controls
// then would lose their texts.
BOOL CfrmFirstTime::OnInitDialog() {
  m_bFilling = true;
  CDialog::OnInitDialog();
  m_bFilling = false;
  SetWindowText(m_strTitle);
  // The changes reported during the filling were ignored, so OK gets its first state here.
  checkInput();
  CString format, appName;
  format.LoadString(IDS_WELCOME);
  if (LUM_CApp *app = LUM_CApp::getInstance()) {
    LUM_CString name;
    app->getAppName(name);
    appName = CString(static_cast<LPCTSTR>(name));
  }
  m_strWelcome = fillInserts(format, {appName});
  m_bFilling = true;
  SetDlgItemText(ID_WELCOME, m_strWelcome);
  m_bFilling = false;
  makePrivacyLink();
  return TRUE;
}

// The static keeps the place and the font; the link control takes over its id.
void CfrmFirstTime::makePrivacyLink() {
  CWnd *placeholder = GetDlgItem(ID_PRIVACY);
  if (placeholder == nullptr)
    return;
  // GetWindowRect gives screen coordinates, while a child window is placed in the dialog's client
  // coordinates. Rectangle and font must be taken before the static is destroyed.
  CRect old;
  placeholder->GetWindowRect(&old);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&old), 2);
  HFONT font = HFONT(placeholder->SendMessage(WM_GETFONT));
  placeholder->DestroyWindow();
  if (!m_cPrivacy.Create(0, WS_CHILD | 0x0005, old, this, ID_PRIVACY))
    return;
  m_cPrivacy.SendMessage(WM_SETFONT, WPARAM(font), TRUE);
  CString link;
  link.LoadString(IDS_PRIVACY_LINK);
  m_cPrivacy.setText(link, FALSE);
  const CSize ideal = m_cPrivacy.getIdealSize();
  // Centres the ideal width in the old rectangle: with left 10, width 200 and an ideal width of
  // 100 the link starts at 60. It becomes 120 wide, the extra 20 lying on the right.
  m_cPrivacy.SetWindowPos(nullptr, old.left + (old.Width() - ideal.cx) / 2, old.top, ideal.cx + 20, ideal.cy + 3,
                          SWP_NOZORDER);
  m_cPrivacy.ShowWindow(SW_SHOW);
}

// The phone number may stay empty.
void CfrmFirstTime::checkInput() {
  UpdateData(TRUE);
  m_cOK.EnableWindow(isPrintableText(m_strFriendlyName) && isPrintableText(m_strEmail) ? TRUE : FALSE);
}

void CfrmFirstTime::OnInputChanged() {
  if (!m_bFilling)
    checkInput();
}

// An unreadable card leaves the record zeroed: both edits are emptied.
void CfrmFirstTime::OnCreateVCard() {
  CfrmVCard dialog(this, m_strEmail, m_strPhone, m_pEngine);
  if (dialog.DoModal() != IDOK || m_pEngine == nullptr)
    return;
  LUM_MMS_TVCardInfo card{};
  m_pEngine->getMyVCardInfo(card);
  // These writes raise the edits' change notification too, so OK follows the new e-mail address.
  SetDlgItemText(ID_EMAIL, GSI_narrow(card.wszEMail));
  SetDlgItemText(ID_PHONE, GSI_narrow(card.wszTelWork));
  UpdateData(TRUE);
}

void CfrmFirstTime::OnPrivacyLink(NMHDR *, LRESULT *) { showPrivacyPolicy(nullptr); }
