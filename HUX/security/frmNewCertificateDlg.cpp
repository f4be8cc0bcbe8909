// CfrmNewCertificateDlg: names in any script are kept whole; only control characters and the
// blanks around a name go.
#include "CfrmNewCertificateDlg.h"

#include "CUIScheme.h"
#include "GUI_Text.h"

#include <string>

namespace {

// Covers 0x00 to 0x1F and 0x7F to 0x9F. The blank 0x20 and the no-break space 0xA0 are not
// controls and stay in a name.
bool isControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// The name's first kMaxChars characters, none cut in two.
CString firstCharacters(const CString &name, size_t count) {
  gui::tstring text = static_cast<LPCTSTR>(name);
  size_t at = 0;
  // Each step moves past one whole character, however many units it takes: lengths of 1 and 3
  // bring the cut to 4. A shorter name ends the loop early.
  for (size_t n = 0; n < count && at < text.size(); ++n)
    at += gui::charLength(text, at);
  return CString(text.substr(0, at).c_str());
}

// One answer is shared by all dialogs of this class, created empty on first use.
CfrmNewCertificateDlg::ModalAnswer &modalAnswer() {
  static CfrmNewCertificateDlg::ModalAnswer answer;
  return answer;
}

} // namespace

BEGIN_MESSAGE_MAP(CfrmNewCertificateDlg, CDialog)
ON_EN_CHANGE(CfrmNewCertificateDlg::ID_USER_NAME, &CfrmNewCertificateDlg::OnNameChanged)
ON_EN_CHANGE(CfrmNewCertificateDlg::ID_COMPUTER_NAME, &CfrmNewCertificateDlg::OnNameChanged)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CfrmNewCertificateDlg::CfrmNewCertificateDlg(int mode, CUIScheme *scheme, CWnd *parent)
    : CDialog(IDD, parent), m_nMode(mode), m_pScheme(scheme) {}

CfrmNewCertificateDlg::~CfrmNewCertificateDlg() {
  // Frees a font that OnDestroy has not already released and cleared.
  if (m_hBoldFont != nullptr)
    ::DeleteObject(m_hBoldFont);
}

// The answer stays in force for every later DoModal until another is set; an empty one brings the
// real dialog back.
void CfrmNewCertificateDlg::setModalAnswer(ModalAnswer answer) { modalAnswer() = std::move(answer); }

INT_PTR CfrmNewCertificateDlg::DoModal() {
  INT_PTR result = 0;
  // The answer may fill the dialog's names and the result. If it returns false, the real dialog is
  // shown instead.
  if (modalAnswer() && modalAnswer()(*this, result))
    return result;
  return CDialog::DoModal();
}

// Leaves out the same characters that cleanName removes or trims, so a name accepted here never
// comes out of cleanName empty.
bool CfrmNewCertificateDlg::hasVisibleCharacter(const CString &name) {
  for (char16_t c : win32::toUtf16(static_cast<LPCTSTR>(name)))
    if (c != ' ' && !isControl(c))
      return true;
  return false;
}

// Controls go before the trimming, so blanks hidden behind a tab are trimmed too: blank, tab,
// blank, "Ann" becomes two blanks and "Ann", then first is 2, last is 4 and 3 characters are kept.
// Blanks inside the name stay.
CString CfrmNewCertificateDlg::cleanName(const CString &name) {
  std::u16string kept;
  for (char16_t c : win32::toUtf16(static_cast<LPCTSTR>(name)))
    if (!isControl(c))
      kept.push_back(c);
  const size_t first = kept.find_first_not_of(u' ');
  if (first == std::u16string::npos)
    return CString();
  kept = kept.substr(first, kept.find_last_not_of(u' ') - first + 1);
  return CString(win32::toUtf8(kept).c_str());
}

BOOL CfrmNewCertificateDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_pScheme != nullptr) {
    SendMessage(WM_SETICON, ICON_BIG, LPARAM(m_pScheme->getIcon(TEXT("certificate.ico"), 32)));
    SendMessage(WM_SETICON, ICON_SMALL, LPARAM(m_pScheme->getIcon(TEXT("certificate.ico"), 16)));
  }
  LOGFONT font{};
  HFONT labelFont = reinterpret_cast<HFONT>(SendDlgItemMessage(ID_USER_LABEL, WM_GETFONT));
  ::GetObject(labelFont != nullptr ? labelFont : ::GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
  // Only the weight differs from the labels' own font, so face and size follow the dialog.
  font.lfWeight = FW_BOLD;
  m_hBoldFont = ::CreateFontIndirect(&font);
  for (int label : {ID_USER_LABEL, ID_COMPUTER_LABEL})
    SendDlgItemMessage(label, WM_SETFONT, WPARAM(m_hBoldFont), TRUE);
  for (int edit : {ID_USER_NAME, ID_COMPUTER_NAME})
    SendDlgItemMessage(edit, EM_LIMITTEXT, kMaxChars);
  // EM_LIMITTEXT holds back typing but not text set by the program, so the initial names are
  // shortened here.
  SetDlgItemText(ID_USER_NAME, firstCharacters(m_strUserName, kMaxChars));
  SetDlgItemText(ID_COMPUTER_NAME, firstCharacters(m_strDeviceName, kMaxChars));
  validate();
  return TRUE;
}

void CfrmNewCertificateDlg::validate() {
  CString user, computer;
  GetDlgItemText(ID_USER_NAME, user);
  GetDlgItemText(ID_COMPUTER_NAME, computer);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), hasVisibleCharacter(user) && hasVisibleCharacter(computer));
}

void CfrmNewCertificateDlg::OnNameChanged() { validate(); }

void CfrmNewCertificateDlg::OnOK() {
  // OnOK can be called without a click on the button, so its state is checked again.
  if (!::IsWindowEnabled(::GetDlgItem(m_hWnd, IDOK)))
    return;
  CString user, computer;
  GetDlgItemText(ID_USER_NAME, user);
  GetDlgItemText(ID_COMPUTER_NAME, computer);
  // The members change only here; after Cancel they still hold the names given before.
  m_strUserName = cleanName(user);
  m_strDeviceName = cleanName(computer);
  EndDialog(IDOK);
}

void CfrmNewCertificateDlg::OnDestroy() {
  CDialog::OnDestroy();
  if (m_hBoldFont != nullptr)
    ::DeleteObject(m_hBoldFont);
  // Cleared so that the destructor does not delete the font a second time.
  m_hBoldFont = nullptr;
}
