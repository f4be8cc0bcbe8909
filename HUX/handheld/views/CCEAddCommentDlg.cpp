// The comment dialog: its controls, layout, painting and answers.
#include "CCEAddCommentDlg.h"

#include "CCEUIContext.h"
#include "CEHelpers.h"
#include "CEResource.h"

#include <algorithm>

namespace {

// The edit is created in code, and OnCommand recognises its change notices by this id, which must
// stay apart from IDOK and IDCANCEL.
const UINT kCommentEdit = 1000;
// Shared by layout and paint: the close box is centred in the band and the edit starts below it,
// so both follow when the height changes.
const int kCommentBand = 20;
const int kCommentMargin = 5;
const int kCommentWidth = 180, kCommentHeight = 150;

CString commentText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

} // namespace

CCEAddCommentDlg::CCEAddCommentDlg(CWnd *parent, const CString &comment) : m_strComment(comment), m_pParent(parent) {
  m_strTitle = commentText(IDS_CE_CAL_ADD_COMMENT);
  m_brBand.CreateSolidBrush(RGB(128, 128, 128));
  // Without the bitmap no pattern brush is made, and brushFor falls back to the band's grey. The
  // bitmap is declared before the brush, so it is destroyed after it.
  if (m_bmpBody.LoadBitmap(IDB_CE_PANE_BACKGROUND)) m_brBody.CreatePatternBrush(&m_bmpBody);
}

CCEAddCommentDlg::~CCEAddCommentDlg() = default;

INT_PTR CCEAddCommentDlg::DoModal() {
  setShowSip(TRUE);
  // The template has to exist before the base class runs the dialog. When it cannot be made, the
  // answer is -1 and m_strComment is untouched.
  if (!createTemplate(0, nullptr, nullptr, 0, kCommentWidth, kCommentHeight, m_pParent)) return -1;
  return NEB_CHandheldDialog::DoModal();
}

BOOL CCEAddCommentDlg::OnInitDialog() {
  NEB_CHandheldDialog::OnInitDialog();
  // The controls must exist before layout, which asks the OK button for its preferred size and
  // moves all three.
  createControls();
  layout();
  const CString shown = FirstCharacters(m_strComment, kMaxCommentCharacters);
  // While the flag is set, keepToLimit returns at once should setting the text send a change
  // notice.
  m_bCutting = true;
  m_edit.SetWindowText(shown);
  m_bCutting = false;
  // Start and end are equal, so nothing is selected and the caret stands behind the last
  // character, ready to continue the comment.
  m_edit.SendMessage(EM_SETSEL, WPARAM(shown.GetLength()), LPARAM(shown.GetLength()));
  m_edit.SendMessage(EM_SCROLLCARET, 0, 0);
  m_edit.SetFocus();
  // FALSE because the focus was set here; TRUE would let the dialog manager move it to its own
  // default control.
  return FALSE;
}

void CCEAddCommentDlg::createControls() {
  const CCEUIContext &context = CCEUIContext::instance();
  // The controls start with no size; layout places them right after.
  const RECT none{0, 0, 0, 0};
  m_btnClose.Create(TEXT(""), WS_CHILD | WS_VISIBLE, none, this, IDCANCEL);
  m_btnClose.setIcons(16, 16, IDI_CE_CLOSE, IDI_CE_CLOSE_PRESSED);
  m_btnOk.Create(commentText(IDS_CE_OK), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, IDOK);
  const RECT margins{15, 3, 15, 3};
  m_btnOk.setMargins(&margins);
  m_edit.CreateEx(0, TEXT("EDIT"), TEXT(""), WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL,
                  none, this, kCommentEdit);
  // The limit counts characters (cut on every change); the edit's own counts UTF-16 units.
  m_edit.SendMessage(EM_LIMITTEXT, WPARAM(kMaxCommentCharacters * 2), 0);
  // Windows created in code do not take over the dialog's font, so it is sent to them. The close
  // box shows only an icon and needs none.
  for (CWnd *control : {static_cast<CWnd *>(&m_btnOk), static_cast<CWnd *>(&m_edit)})
    control->SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
}

// Works from the bottom up: the OK button takes its preferred height and the edit gets what
// remains under the band. In a client 200 high with a button of 20, okTop is 175, editTop 25 and
// the edit 145 high.
void CCEAddCommentDlg::layout() {
  RECT client{};
  GetClientRect(&client);
  const int width = client.right, height = client.bottom;
  m_btnClose.MoveWindow(width - 18, (kCommentBand - 16) / 2, 16, 16);
  const CSize ok = m_btnOk.getPreferredSize();
  const int okTop = height - kCommentMargin - int(ok.cy);
  m_btnOk.MoveWindow((width - int(ok.cx)) / 2, okTop, int(ok.cx), int(ok.cy));
  const int editTop = kCommentBand + kCommentMargin;
  // In a very low client the rest would be negative: okTop 28 gives 28 - 5 - 25 = -2, which
  // becomes 0.
  m_edit.MoveWindow(kCommentMargin, editTop, width - 2 * kCommentMargin, std::max(0, okTop - kCommentMargin - editTop));
}

// The limit counts characters: a pair of surrogates is one and is never cut in half.
void CCEAddCommentDlg::keepToLimit() {
  // SetWindowText below can send the change notice that leads here, so the flag stops a nested
  // call.
  if (m_bCutting) return;
  CString typed;
  m_edit.GetWindowText(typed);
  const CString kept = FirstCharacters(typed, kMaxCommentCharacters);
  // Equal lengths mean that nothing was cut. Leaving here keeps the caret where the user types;
  // writing the text again on every change would move it. 512 surrogate pairs are 1024 units long
  // and still pass.
  if (kept.GetLength() == typed.GetLength()) return;
  m_bCutting = true;
  m_edit.SetWindowText(kept);
  m_edit.SendMessage(EM_SETSEL, WPARAM(kept.GetLength()), LPARAM(kept.GetLength()));
  m_bCutting = false;
}

BOOL CCEAddCommentDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == kCommentEdit && code == EN_CHANGE) {
    keepToLimit();
    return TRUE;
  }
  if (id == IDOK) {
    // Read while the edit's window still exists; after DoModal it is gone. IDCANCEL skips this,
    // which keeps the old comment.
    m_edit.GetWindowText(m_strComment);
    EndDialog(IDOK);
    return TRUE;
  }
  if (id == IDCANCEL) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  return NEB_CHandheldDialog::OnCommand(wParam, lParam);
}

// The close box lies on the band and gets its brush; any other window, and paint with a null
// handle, gets the body's. The brushes stay the dialog's own, so a receiver must not delete them.
HBRUSH CCEAddCommentDlg::brushFor(HWND control) const {
  if (control == m_btnClose.m_hWnd) return HBRUSH(m_brBand.GetSafeHandle());
  return HBRUSH(m_brBody.GetSafeHandle() ? m_brBody.GetSafeHandle() : m_brBand.GetSafeHandle());
}

void CCEAddCommentDlg::paint() {
  PAINTSTRUCT ps{};
  const HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT client{};
  GetClientRect(&client);
  // Band and body together cover the whole client area, which is why WM_ERASEBKGND can answer TRUE
  // without painting.
  const RECT band{0, 0, client.right, kCommentBand};
  const RECT body{0, kCommentBand, client.right, client.bottom};
  ::FillRect(dc, &band, HBRUSH(m_brBand.GetSafeHandle()));
  ::FillRect(dc, &body, brushFor(nullptr));
  ::FrameRect(dc, &client, HBRUSH(::GetStockObject(BLACK_BRUSH)));
  ::SetBkMode(dc, TRANSPARENT);
  // The font belongs to the shared context; the old one is selected again before EndPaint releases
  // the device context.
  HGDIOBJ old = ::SelectObject(dc, CCEUIContext::instance().m_hFontBold);
  ::SetTextColor(dc, ::GetSysColor(COLOR_CAPTIONTEXT));
  ::TextOut(dc, 4, 4, m_strTitle, m_strTitle.GetLength());
  ::SelectObject(dc, old);
  ::EndPaint(m_hWnd, &ps);
}

LRESULT CCEAddCommentDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_PAINT: paint(); return 0;
  case WM_ERASEBKGND: return TRUE;
  // For these messages wParam is the device context and lParam the window that asks. The edit's
  // own colour message is not among them and goes to the base class.
  case WM_CTLCOLORDLG:
  case WM_CTLCOLORSTATIC:
  case WM_CTLCOLORBTN:
    ::SetBkMode(HDC(wParam), TRANSPARENT);
    return LRESULT(brushFor(HWND(lParam)));
  default: return NEB_CHandheldDialog::WindowProc(message, wParam, lParam);
  }
}
