// The chat subject dialog: its controls, layout, painting and answers.
#include "CCESetChatSubjectDlg.h"

#include "CCEUIContext.h"
#include "CEHelpers.h"
#include "CEResource.h"

namespace {

// Runs a small modal dialog whose controls are made by hand: DoModal builds the template,
// OnInitDialog creates, fills and places the controls, and OnCommand takes the answers. The edit
// is either in placeholder mode, where its text counts as no subject, or holds a real subject that
// keepToLimit cuts after each change. m_bCutting marks the dialog's own writes to the edit, so
// that they are not taken for typing.
const UINT kSubjectEdit = 1213, kNoPromptBox = 1281;
const int kSubjectBand = 20;
const int kSubjectMargin = 5;
const int kSubjectButtonHeight = 18;
const int kCheckRow = 15;

CString subjectText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

} // namespace

CCESetChatSubjectDlg::CCESetChatSubjectDlg(int mode, CWnd *parent) : m_nMode(mode), m_pParent(parent) {
  m_strTitle = subjectText(IDS_CE_CHAT_SUBJECT_TITLE);
  m_strPrompt = subjectText(IDS_CE_CHAT_SUBJECT_PROMPT);
  m_brBand.CreateSolidBrush(RGB(128, 128, 128));
  // If the bitmap does not load, m_brBody stays without a handle and brushFor falls back to the
  // band brush.
  if (m_bmpBody.LoadBitmap(IDB_CE_PANE_BACKGROUND)) m_brBody.CreatePatternBrush(&m_bmpBody);
}

CCESetChatSubjectDlg::~CCESetChatSubjectDlg() = default;

INT_PTR CCESetChatSubjectDlg::DoModal() {
  setShowSip(TRUE);
  // The new-chat form is 20 higher, for the checkbox row that layout takes off the bottom.
  const int height = m_nMode == ModeNewChat ? 104 : 84;
  if (!createTemplate(0, nullptr, nullptr, 0, 190, height, m_pParent)) return -1;
  return NEB_CHandheldDialog::DoModal();
}

BOOL CCESetChatSubjectDlg::OnInitDialog() {
  NEB_CHandheldDialog::OnInitDialog();
  createControls();
  if (m_strSubject.IsEmpty()) {
    m_edit.SetWindowText(subjectText(IDS_CE_CHAT_NO_SUBJECT));
    m_edit.setPlaceholderMode(TRUE);
  } else {
    // SetWindowText sends EN_CHANGE back to OnCommand before it returns; the flag keeps
    // keepToLimit out meanwhile.
    m_bCutting = true;
    m_edit.SetWindowText(FirstCharacters(m_strSubject, kMaxSubjectCharacters));
    m_bCutting = false;
  }
  // With everything selected, the first key typed replaces the old text.
  m_edit.SendMessage(EM_SETSEL, 0, -1);
  m_edit.SendMessage(EM_SCROLLCARET, 0, 0);
  m_edit.SetFocus();
  layout();
  // FALSE because the focus was set above; TRUE would let the dialog manager move it to its own
  // choice.
  return FALSE;
}

void CCESetChatSubjectDlg::createControls() {
  const CCEUIContext &context = CCEUIContext::instance();
  const RECT none{0, 0, 0, 0};
  // Shares IDCANCEL with the Cancel button, so both end in the same branch of OnCommand.
  m_btnClose.Create(TEXT(""), WS_CHILD | WS_VISIBLE, none, this, IDCANCEL);
  m_btnClose.setIcons(16, 16, IDI_CE_CLOSE, IDI_CE_CLOSE_PRESSED);
  m_btnOk.Create(subjectText(IDS_CE_OK), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, IDOK);
  m_btnCancel.Create(subjectText(IDS_CE_CANCEL), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, IDCANCEL);
  m_edit.CreateEx(0, TEXT("EDIT"), TEXT(""), WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, none,
                  this, kSubjectEdit);
  // The limit counts characters (cut on every change); the edit's own counts UTF-16 units.
  m_edit.SendMessage(EM_LIMITTEXT, WPARAM(kMaxSubjectCharacters * 2), 0);
  // Made in both modes, so that the font loop and layout need no special case; only the new-chat
  // form shows it.
  m_checkNoPrompt.Create(TEXT("BUTTON"), subjectText(IDS_CE_CHAT_DONT_PROMPT),
                         WS_CHILD | BS_AUTOCHECKBOX | (m_nMode == ModeNewChat ? WS_VISIBLE : 0), none, this,
                         kNoPromptBox);
  for (CWnd *control : {static_cast<CWnd *>(&m_btnOk), static_cast<CWnd *>(&m_btnCancel),
                        static_cast<CWnd *>(&m_edit), static_cast<CWnd *>(&m_checkNoPrompt)})
    control->SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
}

void CCESetChatSubjectDlg::layout() {
  RECT client{};
  GetClientRect(&client);
  const int width = client.right, height = client.bottom;
  m_btnClose.MoveWindow(width - 18, (kSubjectBand - 16) / 2, 16, 16);
  // Both buttons take the width of the wider label: labels of 20 and 35 give two buttons of 50.
  const int buttonWidth =
      int(std::max(m_btnOk.getPreferredSize().cx, m_btnCancel.getPreferredSize().cx)) + 15;
  const int checkTop = height - kSubjectMargin - kCheckRow;
  // In a new-chat client 104 high, checkTop is 84, the buttons start at 61 and the edit is 61 - 5
  // - 39 = 17 high. A running chat at 84 high gets the same 61, as it has no checkbox row.
  const int buttonsTop = (m_nMode == ModeNewChat ? checkTop : height) - 23;
  const int left = (width - 2 * buttonWidth - kSubjectMargin) / 2;
  m_btnOk.MoveWindow(left, buttonsTop, buttonWidth, kSubjectButtonHeight);
  m_btnCancel.MoveWindow(left + buttonWidth + kSubjectMargin, buttonsTop, buttonWidth, kSubjectButtonHeight);
  m_checkNoPrompt.MoveWindow(kSubjectMargin, checkTop, width - 2 * kSubjectMargin, kCheckRow);
  m_edit.MoveWindow(kSubjectMargin, 39, width - 2 * kSubjectMargin, buttonsTop - kSubjectMargin - 39);
}

// The 24 characters are counted as characters: a pair of surrogates is one.
void CCESetChatSubjectDlg::keepToLimit() {
  if (m_bCutting || m_edit.getPlaceholderMode()) return;
  CString typed;
  m_edit.GetWindowText(typed);
  const CString kept = FirstCharacters(typed, kMaxSubjectCharacters);
  // The edit itself lets 48 units in, so 24 surrogate pairs pass whole while 30 plain letters are
  // cut to 24 here. Equal lengths mean nothing was cut, and the text and caret are left alone.
  if (kept.GetLength() == typed.GetLength()) return;
  m_bCutting = true;
  m_edit.SetWindowText(kept);
  // SetWindowText puts the caret at the start; typing has to go on at the end.
  m_edit.SendMessage(EM_SETSEL, WPARAM(kept.GetLength()), LPARAM(kept.GetLength()));
  m_bCutting = false;
}

BOOL CCESetChatSubjectDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == kSubjectEdit && code == EN_CHANGE) {
    keepToLimit();
    return TRUE;
  }
  if (id == kNoPromptBox && code == BN_CLICKED) {
    // checked: the question is not asked again
    CCEUIContext::instance().setPromptForChatSubject(m_checkNoPrompt.SendMessage(BM_GETCHECK, 0, 0) != BST_CHECKED);
    return TRUE;
  }
  if (id == IDOK) {
    // The placeholder is only shown text and must not be returned as a subject. On Cancel
    // m_strSubject stays as the caller set it.
    if (m_edit.getPlaceholderMode()) m_strSubject.Empty();
    else m_edit.GetWindowText(m_strSubject);
    EndDialog(IDOK);
    return TRUE;
  }
  if (id == IDCANCEL) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  return NEB_CHandheldDialog::OnCommand(wParam, lParam);
}

HBRUSH CCESetChatSubjectDlg::brushFor(HWND control) const {
  if (control == m_btnClose.m_hWnd) return HBRUSH(m_brBand.GetSafeHandle());
  return HBRUSH(m_brBody.GetSafeHandle() ? m_brBody.GetSafeHandle() : m_brBand.GetSafeHandle());
}

void CCESetChatSubjectDlg::paint() {
  PAINTSTRUCT ps{};
  const HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT client{};
  GetClientRect(&client);
  const RECT band{0, 0, client.right, kSubjectBand};
  RECT body{0, kSubjectBand, client.right, client.bottom};
  ::FillRect(dc, &band, HBRUSH(m_brBand.GetSafeHandle()));
  ::FillRect(dc, &body, brushFor(nullptr));
  ::FrameRect(dc, &client, HBRUSH(::GetStockObject(BLACK_BRUSH)));
  const CCEUIContext &context = CCEUIContext::instance();
  ::SetBkMode(dc, TRANSPARENT);
  // The font found in the device context is kept and selected again before EndPaint.
  HGDIOBJ old = ::SelectObject(dc, context.m_hFontBold);
  ::SetTextColor(dc, ::GetSysColor(COLOR_CAPTIONTEXT));
  ::TextOut(dc, 4, 4, m_strTitle, m_strTitle.GetLength());
  ::SelectObject(dc, context.m_hFontText);
  ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
  RECT prompt{5, 25, client.right - 5, 37};
  ::DrawText(dc, m_strPrompt, m_strPrompt.GetLength(), &prompt, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  ::SelectObject(dc, old);
  ::EndPaint(m_hWnd, &ps);
}

LRESULT CCESetChatSubjectDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_PAINT: paint(); return 0;
  // paint fills the whole client area, so erasing first would only flicker.
  case WM_ERASEBKGND: return TRUE;
  case WM_CTLCOLORDLG:
  case WM_CTLCOLORSTATIC:
    ::SetBkMode(HDC(wParam), TRANSPARENT);
    return LRESULT(brushFor(HWND(lParam)));
  // From here on keepToLimit cuts the text and OK returns it.
  case NEB_WM_PLACEHOLDER_GONE:
    m_edit.setPlaceholderMode(FALSE);
    return 0;
  default: return NEB_CHandheldDialog::WindowProc(message, wParam, lParam);
  }
}
