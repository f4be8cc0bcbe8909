// CCEGenerateCertificateDlg: controls, the Generate rule and painting.
#include "CCEGenerateCertificateDlg.h"

#include "CCEUIContext.h"
#include "CEHelpers.h"
#include "CEResource.h"
#include "sipapi.h"

namespace {

const int kWidth = 222;
const int kHeight = 140;
const int kTitleBand = 21;
const int kMaxCharacters = 60;
enum { kPromptId = 1196, kNameLabelId = 1185, kComputerLabelId = 1186, kNameEditId = 1183, kComputerEditId = 1184 };

// A control not yet created counts as empty, so bothFilled() can be asked at any time.
CString editText(const CWnd &edit) {
  CString text;
  if (edit.m_hWnd) edit.GetWindowText(text);
  return text;
}

} // namespace

BEGIN_MESSAGE_MAP(CCEGenerateCertificateDlg, NEB_CHandheldDialog)
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CCEGenerateCertificateDlg::CCEGenerateCertificateDlg(CWnd *parent) : m_pParent(parent) {
  m_brTitle.CreateSolidBrush(RGB(128, 128, 128));
  // If the bitmap does not load, the pattern brush has no handle; the painting code tests for that
  // and takes another brush.
  if (m_bmpBody.LoadBitmap(IDB_CE_BACKGROUND)) m_brBody.CreatePatternBrush(&m_bmpBody);
}

CCEGenerateCertificateDlg::~CCEGenerateCertificateDlg() = default;

INT_PTR CCEGenerateCertificateDlg::DoModal() {
  // Set before the dialog is built and run; OnDestroy() switches the input panel off again.
  setShowSip(TRUE);
  if (!createTemplate(0, nullptr, nullptr, 0, kWidth, kHeight, m_pParent)) return -1;
  return NEB_CHandheldDialog::DoModal();
}

BOOL CCEGenerateCertificateDlg::OnInitDialog() {
  NEB_CHandheldDialog::OnInitDialog();
  SetWindowText(m_strTitle);
  createControls();
  // Comes after createControls() because it reads both edits: texts proposed by the caller can
  // enable Generate at once.
  updateGenerate();
  m_nameEdit.SetFocus();
  // FALSE tells the dialog manager that the focus has been set here; TRUE would move it to the
  // first control.
  return FALSE;
}

void CCEGenerateCertificateDlg::createLabel(CWnd &label, UINT text, UINT id, const RECT &rect, HFONT font) {
  label.CreateEx(0, TEXT("STATIC"), LoadedString(text), WS_CHILD | WS_VISIBLE, rect, this, id);
  label.SendMessage(WM_SETFONT, WPARAM(font), FALSE);
}

// The proposed text is cut to the limit before the edit gets it, because EM_LIMITTEXT restrains
// typing and not text set by the program.
void CCEGenerateCertificateDlg::createEdit(CWnd &edit, UINT id, const CString &text, const RECT &rect) {
  // the sunken edge alone: a flat border inside it would leave the line too little room
  edit.CreateEx(WS_EX_CLIENTEDGE, TEXT("EDIT"), FirstCharacters(text, kMaxCharacters),
                WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, rect, this, id);
  // the limit counts characters (cut on every change); the edit's own counts units
  edit.SendMessage(EM_LIMITTEXT, WPARAM(kMaxCharacters * 2), 0);
  edit.SendMessage(WM_SETFONT, WPARAM(CCEUIContext::instance().m_hFontText), FALSE);
  // never shorter than a line of its font: descenders and accents stay whole
  const int height = EditHeightForFont(edit.m_hWnd);
  if (height > rect.bottom - rect.top) edit.MoveWindow(rect.left, rect.top, rect.right - rect.left, height);
}

void CCEGenerateCertificateDlg::createControls() {
  CCEUIContext &context = CCEUIContext::instance();
  createLabel(m_prompt, IDS_CE_CERT_DETAILS_PROMPT, kPromptId, RECT{5, 25, kWidth - 5, 38}, context.m_hFontText);
  createLabel(m_nameLabel, IDS_CE_CERT_FULL_NAME, kNameLabelId, RECT{5, 42, kWidth - 5, 55}, context.m_hFontBold);
  createEdit(m_nameEdit, kNameEditId, m_strFullName, RECT{5, 56, kWidth - 5, 73});
  createLabel(m_computerLabel, IDS_CE_CERT_COMPUTER_NAME, kComputerLabelId, RECT{5, 77, kWidth - 5, 90},
              context.m_hFontBold);
  createEdit(m_computerEdit, kComputerEditId, m_strComputerName, RECT{5, 91, kWidth - 5, 108});
  // Two buttons of 60 with a gap of 5 make 125, centred in the width: left is (222 - 125) / 2 =
  // 48, so Generate spans 48 to 108 and Cancel 113 to 173.
  const int left = (kWidth - 125) / 2;
  m_generate.Create(LoadedString(IDS_CE_CERT_GENERATE), WS_CHILD | WS_VISIBLE | WS_TABSTOP | NEB_BS_FRAMED | NEB_BS_ROUNDED,
                    RECT{left, 116, left + 60, 134}, this, IDOK);
  m_cancel.Create(LoadedString(IDS_CE_PROMPT_CANCEL), WS_CHILD | WS_VISIBLE | WS_TABSTOP | NEB_BS_FRAMED | NEB_BS_ROUNDED,
                  RECT{left + 65, 116, left + 125, 134}, this, IDCANCEL);
  m_generate.SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
  m_cancel.SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
  // Shares IDCANCEL with the Cancel button, so both close the dialog the same way.
  m_closeBox.Create(TEXT(""), WS_CHILD | WS_VISIBLE | NEB_BS_TRANSPARENT, RECT{0, 0, 16, 16}, this, IDCANCEL);
  m_closeBox.setIcons(16, 16, IDI_CE_CLOSE, IDI_CE_CLOSE_PRESSED);
  m_closeBox.MoveWindow(kWidth - 2 - 16, (20 - 16) / 2, 16, 16);
}

bool CCEGenerateCertificateDlg::bothFilled() const {
  return HasVisibleChars(editText(m_nameEdit)) && HasVisibleChars(editText(m_computerEdit));
}

void CCEGenerateCertificateDlg::updateGenerate() {
  // The edits are created before this button, so a change notice from them may come while it has
  // no window yet.
  if (m_generate.m_hWnd) m_generate.EnableWindow(bothFilled() ? TRUE : FALSE);
}

BOOL CCEGenerateCertificateDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (HIWORD(wParam) == EN_CHANGE && (id == kNameEditId || id == kComputerEditId)) {
    CWnd &edit = id == kNameEditId ? m_nameEdit : m_computerEdit;
    const CString typed = editText(edit), kept = FirstCharacters(typed, kMaxCharacters);
    // Setting the text raises EN_CHANGE again; that nested call finds equal lengths and stops
    // there. The caret is put at the end because SetWindowText moves it to the start. Pasting 70
    // characters thus leaves the first 60, with the caret behind them.
    if (kept.GetLength() != typed.GetLength()) {
      edit.SetWindowText(kept);
      edit.SendMessage(EM_SETSEL, WPARAM(kept.GetLength()), LPARAM(kept.GetLength()));
    }
    updateGenerate();
    return TRUE;
  }
  return NEB_CHandheldDialog::OnCommand(wParam, lParam);
}

// Generate or Enter: only with both names given; they leave without control characters.
void CCEGenerateCertificateDlg::OnOK() {
  // Tested here as well as through the button's state, since OnOK can be reached without a click
  // on Generate.
  if (!bothFilled()) return;
  // The members change only on this path, so after a cancel they still hold the caller's
  // proposals.
  m_strFullName = StripControlChars(editText(m_nameEdit), FALSE);
  m_strComputerName = StripControlChars(editText(m_computerEdit), FALSE);
  EndDialog(IDOK);
}

void CCEGenerateCertificateDlg::OnDestroy() {
  NEB_CHandheldDialog::OnDestroy();
  // Done on destruction, so the panel goes away whether the dialog ended by Generate or by Cancel.
  SipShowIM(SIPF_OFF);
}

BOOL CCEGenerateCertificateDlg::OnEraseBkgnd(CDC *dc) {
  RECT client{};
  GetClientRect(&client);
  FillBandedBackground(dc->GetSafeHdc(), client, kTitleBand, HBRUSH(m_brTitle.GetSafeHandle()),
                       m_brBody.GetSafeHandle() ? HBRUSH(m_brBody.GetSafeHandle()) : ::GetSysColorBrush(COLOR_WINDOW));
  // The whole client area has been filled, so no default erasing may follow; OnPaint() adds just
  // the icon and the title.
  return TRUE;
}

void CCEGenerateCertificateDlg::OnPaint() {
  CPaintDC dc(this);
  CCEUIContext &context = CCEUIContext::instance();
  if (context.m_pImageList16) context.m_pImageList16->Draw(&dc, 18, CPoint(3, 2), ILD_TRANSPARENT);
  HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), context.m_hFontBold);
  ::SetBkMode(dc.GetSafeHdc(), TRANSPARENT);
  ::SetTextColor(dc.GetSafeHdc(), GetSysColor(COLOR_CAPTIONTEXT));
  ::ExtTextOut(dc.GetSafeHdc(), 21, 4, 0, nullptr, m_strTitle, UINT(m_strTitle.GetLength()), nullptr);
  ::SelectObject(dc.GetSafeHdc(), old);
}

// The labels lie on the body's pattern; the controls in the title band (the close box) on it.
HBRUSH CCEGenerateCertificateDlg::OnCtlColor(CDC *dc, CWnd *control, UINT kind) {
  const HBRUSH body = m_brBody.GetSafeHandle() ? HBRUSH(m_brBody.GetSafeHandle()) : HBRUSH(m_brTitle.GetSafeHandle());
  // The kind is the message's distance from WM_CTLCOLORMSGBOX, which gives 4 for WM_CTLCOLORDLG
  // and 1 for WM_CTLCOLOREDIT.
  if (kind == WM_CTLCOLORDLG - WM_CTLCOLORMSGBOX && control != nullptr) {
    RECT place{};
    control->GetWindowRect(&place);
    POINT topLeft{place.left, place.top};
    // GetWindowRect gives screen coordinates, while the band is measured in the client area. The
    // close box at y = 2 lies above 21 and gets the title brush; the buttons at 116 get the
    // body's.
    ScreenToClient(&topLeft);
    return topLeft.y < kTitleBand ? HBRUSH(m_brTitle.GetSafeHandle()) : body;
  }
  // The edits keep their standard background, so typed text does not stand on the pattern.
  if (kind == WM_CTLCOLOREDIT - WM_CTLCOLORMSGBOX) return HBRUSH(Default());
  ::SetBkMode(dc->GetSafeHdc(), TRANSPARENT);
  return body;
}
