// Dialogs: modal through the window's own modal loop (so that PreTranslateMessage sees
// the dialog's keys), modeless from resources or templates in memory, and data exchange.
#include "mfc_internal.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
ON_MESSAGE(WM_IDLEUPDATECMDUI, &CDialog::OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

INT_PTR AfxDlgProc(HWND h, UINT m, WPARAM, LPARAM) {
  if (m != WM_INITDIALOG) return FALSE;
  CWnd *w = CWnd::FromHandlePermanent(h);
  auto *d = w && w->IsKindOf(RUNTIME_CLASS(CDialog)) ? static_cast<CDialog *>(w) : nullptr;
  return d ? d->OnInitDialog() : TRUE;
}

CDialog::CDialog(UINT templateId, CWnd *parent) : m_lpszTemplateName(MAKEINTRESOURCE(templateId)), m_nIDHelp(templateId), m_pParentWnd(parent) {}
CDialog::CDialog(LPCTSTR templateName, CWnd *parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

BOOL CDialog::CreateFrom(LPCDLGTEMPLATE tmpl, LPCTSTR name, CWnd *parent) {
  HWND owner = parent ? parent->m_hWnd : nullptr;
  mfc::beginCreate(this);
  HWND h = tmpl ? ::CreateDialogIndirectParam(AfxGetResourceHandle(), tmpl, owner, AfxDlgProc, 0)
                : ::CreateDialogParam(AfxGetResourceHandle(), name, owner, AfxDlgProc, 0);
  mfc::endCreate();
  return h != nullptr;
}
BOOL CDialog::Create(UINT templateId, CWnd *parent) { return Create(MAKEINTRESOURCE(templateId), parent); }
BOOL CDialog::Create(LPCTSTR templateName, CWnd *parent) {
  m_pParentWnd = parent;
  return CreateFrom(nullptr, templateName, parent);
}
BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE tmpl, CWnd *parent) {
  m_pParentWnd = parent;
  return CreateFrom(tmpl, nullptr, parent);
}
BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE tmpl, CWnd *parent) {
  m_lpDialogTemplate = tmpl;
  m_lpszTemplateName = nullptr;
  m_pParentWnd = parent;
  return tmpl != nullptr;
}

INT_PTR CDialog::DoModal() {
  // the owner: the given parent's top-level window, else the main window
  HWND owner = m_pParentWnd ? ::GetAncestor(m_pParentWnd->m_hWnd, GA_ROOT) : nullptr;
  if (!owner && AfxGetMainWnd()) owner = AfxGetMainWnd()->m_hWnd;
  bool enabledOwner = owner && ::IsWindowEnabled(owner);
  if (enabledOwner) ::EnableWindow(owner, FALSE);
  m_nModalResult = -1;
  m_nFlags |= WF_CONTINUEMODAL; // an EndDialog from OnInitDialog ends it before the loop
  CWnd *ownerWnd = owner ? CWnd::FromHandle(owner) : nullptr;
  if (CreateFrom(m_lpDialogTemplate, m_lpszTemplateName, ownerWnd)) {
    if (m_nFlags & WF_CONTINUEMODAL) RunModalLoop(MLF_SHOWONIDLE);
    if (m_hWnd)
      ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  m_nFlags &= ~WF_CONTINUEMODAL;
  // the owner comes back before the dialog goes, so that activation returns to it
  if (enabledOwner && ::IsWindow(owner)) {
    ::EnableWindow(owner, TRUE);
    ::SetActiveWindow(owner);
  }
  if (m_hWnd) DestroyWindow();
  return m_nModalResult;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}
void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}
void CDialog::OnCancel() { EndDialog(IDCANCEL); }
void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  if (m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL)) EndModalLoop(result);
  else ::EndDialog(m_hWnd, result);
}
void CDialog::GotoDlgCtrl(CWnd *ctl) {
  if (ctl) ::SendMessage(m_hWnd, WM_NEXTDLGCTL, WPARAM(ctl->m_hWnd), 1);
}
BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void *pExtra, void *pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  // commands the dialog does not handle go on to its thread (the application)
  if (UINT(nCode) != CN_COMMAND && UINT(nCode) != CN_UPDATE_COMMAND_UI) return FALSE;
  CWinThread *t = AfxGetThread();
  return t && t->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
BOOL CDialog::PreTranslateMessage(MSG *msg) {
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && ::IsDialogMessage(m_hWnd, msg)) return TRUE;
  return FALSE;
}
LRESULT CDialog::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
  // only controls with update handlers change: a dialog's other controls keep their state
  UpdateDialogControls(this, FALSE);
  return 0;
}

// Data exchange.
HWND CDataExchange::PrepareCtrl(int id) {
  HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  m_hWndLastControl = h;
  m_bEditLastControl = FALSE;
  return h;
}
HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND h = PrepareCtrl(id);
  m_bEditLastControl = TRUE;
  return h;
}
void CDataExchange::Fail() {
  // the control whose value was refused takes the focus, its text selected
  if (!m_bSaveAndValidate) AfxThrowUserException();
  if (m_hWndLastControl) {
    ::SendMessage(m_pDlgWnd->m_hWnd, WM_NEXTDLGCTL, WPARAM(m_hWndLastControl), 1);
    if (m_bEditLastControl) ::SendMessage(m_hWndLastControl, EM_SETSEL, 0, -1);
  }
  AfxThrowUserException();
}

namespace {
CString textOf(HWND h) {
  CString s;
  if (h) CWnd::FromHandle(h)->GetWindowText(s);
  return s;
}
// A control's text put back only when it differs, so that showing the values it holds already
// (a page shown again) is no change: the edit tells of none, and the page is not modified.
void putText(HWND h, const CString &text) {
  if (textOf(h) != text) ::SetWindowText(h, text);
}

template <typename T> void numberText(CDataExchange *dx, int id, T &value, bool isSigned, LPCTSTR fmt) {
  HWND h = dx->PrepareEditCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    CString s;
    s.Format(fmt, value);
    putText(h, s);
    return;
  }
  CString s = textOf(h);
  s.Trim();
  LPCTSTR p = s;
  bool negative = false;
  if (*p == '-' && isSigned) {
    negative = true;
    ++p;
  }
  long long v = 0;
  bool digits = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    digits = true;
    if (v > 0xFFFFFFFFLL) break;
  }
  if (!digits || *p) {
    AfxMessageBox(isSigned ? TEXT("Please enter an integer.") : TEXT("Please enter a positive integer."), MB_ICONEXCLAMATION);
    dx->Fail();
  }
  value = T(negative ? -v : v);
}
} // namespace

void DDX_Text(CDataExchange *dx, int id, CString &value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) value = textOf(h);
  else putText(h, value);
}
void DDX_Text(CDataExchange *dx, int id, int &value) { numberText(dx, id, value, true, TEXT("%d")); }
void DDX_Text(CDataExchange *dx, int id, long &value) { numberText(dx, id, value, true, TEXT("%ld")); }
void DDX_Text(CDataExchange *dx, int id, UINT &value) { numberText(dx, id, value, false, TEXT("%u")); }
void DDX_Check(CDataExchange *dx, int id, int &value) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) value = int(::SendMessage(h, BM_GETCHECK, 0, 0));
  else ::SendMessage(h, BM_SETCHECK, WPARAM(value), 0);
}
// The group of radio buttons that starts at id: the index of the checked one (-1 none).
void DDX_Radio(CDataExchange *dx, int id, int &value) {
  HWND h = dx->PrepareCtrl(id);
  int index = 0;
  if (dx->m_bSaveAndValidate) value = -1;
  // only the group's radio buttons count: texts between them take no number
  for (HWND b = h; b; b = ::GetWindow(b, GW_HWNDNEXT)) {
    if (b != h && (::GetWindowLong(b, GWL_STYLE) & WS_GROUP)) break;
    if (!(::SendMessage(b, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) continue;
    if (dx->m_bSaveAndValidate) {
      if (::SendMessage(b, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      ::SendMessage(b, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    ++index;
  }
}
void DDX_Control(CDataExchange *dx, int id, CWnd &control) {
  if (!control.m_hWnd) {
    dx->PrepareCtrl(id);
    control.SubclassDlgItem(UINT(id), dx->m_pDlgWnd);
  }
}
void DDX_CBIndex(CDataExchange *dx, int id, int &index) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) index = int(::SendMessage(h, CB_GETCURSEL, 0, 0));
  else ::SendMessage(h, CB_SETCURSEL, WPARAM(index), 0);
}
void DDX_LBIndex(CDataExchange *dx, int id, int &index) {
  HWND h = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) index = int(::SendMessage(h, LB_GETCURSEL, 0, 0));
  else ::SendMessage(h, LB_SETCURSEL, WPARAM(index), 0);
}
void DDX_CBString(CDataExchange *dx, int id, CString &value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) value = textOf(h);
  else if (::SendMessage(h, CB_SELECTSTRING, WPARAM(-1), LPARAM(LPCTSTR(value))) == CB_ERR) ::SetWindowText(h, value);
}
void DDV_MaxChars(CDataExchange *dx, const CString &value, int max) {
  if (!dx->m_bSaveAndValidate) {
    // the control takes no more than that
    if (dx->m_hWndLastControl) ::SendMessage(dx->m_hWndLastControl, EM_LIMITTEXT, WPARAM(max), 0);
    return;
  }
  // characters, as the edit control's own limit counts them (not UTF-8 bytes)
  int length = 0;
  for (int i = 0; i < value.GetLength(); ++i)
    if (sizeof(TCHAR) > 1 || (static_cast<unsigned char>(value[i]) & 0xC0) != 0x80) ++length;
  if (length > max) {
    CString text;
    text.Format(TEXT("Enter no more than %d characters."), max);
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    dx->Fail();
  }
}
void DDV_MinMaxInt(CDataExchange *dx, int value, int min, int max) {
  if (!dx->m_bSaveAndValidate || (value >= min && value <= max)) return;
  CString text;
  text.Format(TEXT("Enter an integer between %d and %d."), min, max);
  AfxMessageBox(text, MB_ICONEXCLAMATION);
  dx->Fail();
}
