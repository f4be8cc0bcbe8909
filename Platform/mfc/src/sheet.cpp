// Property sheets: the sheet is a dialog of its own holding the page selector (tabs, or
// the list of captions in tree mode), the pages (child dialogs made from their templates
// when first shown) and the OK, Cancel, Apply and Help buttons.
#include "afxdlgs.h"
#include "mfc_internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Runs a property sheet as a window built from an in-memory dialog template. Create makes the
// selector and buttons, Layout sizes the sheet to its largest page, and SetActivePage creates a
// page's window on first use and switches pages. The user's choice arrives through OnCommand in
// tree mode or OnNotify with tabs; both end in SetActivePage, and the page being left can refuse
// through OnKillActive. m_nActive is the shared index of the page shown, -1 for none. OK and
// Cancel finish in EndDialog, which ends the modal loop or destroys a modeless sheet.
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)
IMPLEMENT_DYNAMIC(CTreePropSheet, CPropertySheet)

BEGIN_MESSAGE_MAP(CPropertyPage, CDialog)
END_MESSAGE_MAP()

namespace {
const int kMargin = 7, kGap = 6, kButtonW = 75, kButtonH = 23, kCaptionH = 20;

// What the sheet reads of a page's template: its size in dialog units, its title, and
// where its styles are (to make it a child).
struct TemplateInfo {
  // Becomes true when the title has been read to its terminator; CreatePage patches the styles
  // only then.
  bool ok = false;
  size_t styleAt = 0, exStyleAt = 0;
  short cx = 0, cy = 0;
  CString title;
};
// Little-endian, and zero past the end, so a cut-off template reads as terminators instead of
// running out of the buffer.
WORD word(const std::vector<uint8_t> &b, size_t at) { return at + 1 < b.size() ? WORD(b[at] | b[at + 1] << 8) : 0; }
// A menu or class field is 0xFFFF with an ordinal, four bytes, or a string closed by a zero word;
// an absent one is just the zero word.
size_t skipNameOrOrdinal(const std::vector<uint8_t> &b, size_t at) {
  if (word(b, at) == 0xFFFF) return at + 4;
  while (at + 1 < b.size() && word(b, at)) at += 2;
  return at + 2;
}
TemplateInfo readTemplate(const std::vector<uint8_t> &b) {
  TemplateInfo t;
  if (b.size() < 18) return t;
  // An extended template starts with the words 1 and 0xFFFF and stores the extended style before
  // the style; the classic one has them the other way round. The size then sits at 16 + 2 + 4 = 22
  // or 8 + 2 + 4 = 14.
  bool ex = word(b, 0) == 1 && word(b, 2) == 0xFFFF;
  t.styleAt = ex ? 12 : 0;
  t.exStyleAt = ex ? 8 : 4;
  size_t at = ex ? 16 : 8;
  at += 2; // item count
  at += 4; // x, y
  t.cx = short(word(b, at));
  t.cy = short(word(b, at + 2));
  at += 4;
  at = skipNameOrOrdinal(b, at); // menu
  at = skipNameOrOrdinal(b, at); // class
  std::u16string title;
  while (at + 1 < b.size() && word(b, at)) {
    title.push_back(char16_t(word(b, at)));
    at += 2;
  }
  if (at + 1 >= b.size()) return t;
#ifdef UNICODE
  t.title = CString(reinterpret_cast<LPCTSTR>(title.c_str()));
#else
  t.title = CString(win32::toUtf8(title).c_str());
#endif
  t.ok = true;
  return t;
}
// Works on a copy because resource memory is read-only and CreatePage rewrites the styles; a
// missing resource gives an empty vector, which readTemplate rejects.
std::vector<uint8_t> templateOf(LPCTSTR name) {
  HINSTANCE inst = AfxGetResourceHandle();
  HRSRC r = ::FindResource(inst, name, RT_DIALOG);
  if (!r) return {};
  auto *p = static_cast<const uint8_t *>(::LockResource(::LoadResource(inst, r)));
  DWORD n = ::SizeofResource(inst, r);
  return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}
void put32(std::vector<uint8_t> &b, size_t at, DWORD v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
DWORD get32(const std::vector<uint8_t> &b, size_t at) { return DWORD(word(b, at)) | DWORD(word(b, at + 2)) << 16; }

// The sheet's own template: an empty dialog in the classic layout, sized later.
std::vector<uint32_t> sheetTemplate(const CString &caption) {
  std::vector<uint8_t> b;
  auto w = [&](WORD v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  };
  auto d = [&](DWORD v) {
    w(WORD(v));
    w(WORD(v >> 16));
  };
  auto text = [&](const std::u16string &s) {
    for (char16_t c : s) w(WORD(c));
    w(0);
  };
  d(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK);
  d(WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME);
  w(0);
  w(0), w(0), w(10), w(10);
  w(0), w(0);
#ifdef UNICODE
  text(std::u16string(reinterpret_cast<const char16_t *>(LPCTSTR(caption))));
#else
  text(win32::toUtf16(LPCTSTR(caption)));
#endif
  w(8);
  text(u"MS Shell Dlg");
  // Rounded up to whole 32-bit words, since the dialog functions need a DWORD-aligned template,
  // which a byte vector does not promise.
  std::vector<uint32_t> out((b.size() + 3) / 4, 0);
  memcpy(out.data(), b.data(), b.size());
  return out;
}
} // namespace

// Pages.
CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId) {
  if (captionId) m_strCaption.LoadString(captionId);
}
CPropertyPage::CPropertyPage(LPCTSTR templateName, UINT captionId) : CDialog(templateName) {
  if (captionId) m_strCaption.LoadString(captionId);
}
BOOL CPropertyPage::OnSetActive() {
  // the first time, OnInitDialog has just loaded the values
  if (m_bFirstSetActive) m_bFirstSetActive = FALSE;
  else UpdateData(FALSE);
  return TRUE;
}
// UpdateData gives FALSE when the exchange throws, so a field that fails validation keeps the user
// on the page.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}
void CPropertyPage::OnReset() { OnCancel(); }
BOOL CPropertyPage::OnQueryCancel() { return TRUE; }
void CPropertyPage::SetModified(BOOL changed) {
  m_bModified = changed;
  if (m_pSheet) m_pSheet->PageModified();
}

// Sheets.
CPropertySheet::CPropertySheet(UINT captionId, CWnd *parent, UINT selectPage)
    : m_pParentWnd(parent), m_nStartPage(selectPage) {
  m_strCaption.LoadString(captionId);
}
CPropertySheet::CPropertySheet(LPCTSTR caption, CWnd *parent, UINT selectPage)
    : m_strCaption(caption), m_pParentWnd(parent), m_nStartPage(selectPage) {}
CPropertySheet::~CPropertySheet() {
  if (m_hWnd) DestroyWindow();
}
void CPropertySheet::AddPage(CPropertyPage *page) {
  // The sheet keeps a plain pointer; neither RemovePage nor the destructor deletes the object, so
  // it must outlive its place in the sheet.
  page->m_pSheet = this;
  // An explicit caption wins; the template's title fills in for an empty one.
  if (page->m_strCaption.IsEmpty() && page->m_lpszTemplateName) {
    TemplateInfo t = readTemplate(templateOf(page->m_lpszTemplateName));
    if (t.ok) page->m_strCaption = t.title;
  }
  m_pages.Add(page);
  if (m_hSelector) Layout();
}
void CPropertySheet::RemovePage(int index) {
  if (index < 0 || index >= GetPageCount()) return;
  CPropertyPage *p = m_pages[index];
  if (p->m_hWnd) p->DestroyWindow();
  m_pages.RemoveAt(index);
  // Keeps m_nActive on the same page: removing page 1 while 3 is shown makes it 2, and removing
  // the shown page leaves none active.
  if (m_nActive == index) m_nActive = -1;
  else if (m_nActive > index) --m_nActive;
}
int CPropertySheet::GetPageIndex(CPropertyPage *page) const {
  for (int i = 0; i < GetPageCount(); ++i)
    if (m_pages[i] == page) return i;
  return -1;
}
void CPropertySheet::SetTitle(LPCTSTR title) {
  m_strCaption = title;
  if (m_hWnd) SetWindowText(title);
}

// Needs the sheet's window, whose font turns dialog units into pixels; a page without a template
// counts as 0 by 0.
CSize CPropertySheet::PageSize(CPropertyPage *page) const {
  TemplateInfo t = readTemplate(templateOf(page->m_lpszTemplateName));
  RECT r{0, 0, t.cx, t.cy};
  ::MapDialogRect(m_hWnd, &r);
  return CSize(r.right, r.bottom);
}

BOOL CPropertySheet::CreatePage(CPropertyPage *page) {
  std::vector<uint8_t> b = templateOf(page->m_lpszTemplateName);
  TemplateInfo t = readTemplate(b);
  if (!t.ok) return FALSE;
  // the page is a child of the sheet, its controls part of the sheet's tab order
  DWORD style = get32(b, t.styleAt);
  // Frame and popup styles go because the page sits inside the sheet; WS_VISIBLE goes so that
  // SetActivePage can show it after OnSetActive has run.
  style &= ~DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME | WS_THICKFRAME | WS_BORDER);
  put32(b, t.styleAt, style | WS_CHILD | DS_CONTROL | DS_3DLOOK);
  put32(b, t.exStyleAt, get32(b, t.exStyleAt) | WS_EX_CONTROLPARENT);
  std::vector<uint32_t> aligned((b.size() + 3) / 4, 0);
  memcpy(aligned.data(), b.data(), b.size());
  page->m_pParentWnd = this;
  // From here the next window created on this thread is bound to the page, so nothing else may
  // create one before the dialog call.
  mfc::beginCreate(page);
  HWND h = ::CreateDialogIndirectParam(AfxGetResourceHandle(), reinterpret_cast<LPCDLGTEMPLATE>(aligned.data()), m_hWnd,
                                       AfxDlgProc, 0);
  // Runs before the failure test; otherwise a failed creation could leave the page waiting to be
  // bound to some later window.
  mfc::endCreate();
  if (!h) return FALSE;
  ::SetWindowPos(h, HWND_TOP, m_rcPage.left, m_rcPage.top, m_rcPage.Width(), m_rcPage.Height(), SWP_NOACTIVATE);
  return TRUE;
}

// Puts the selector back on m_nActive, for instance after a page refused to leave. Neither message
// makes the control send its selection notification, so this does not lead back into
// SetActivePage.
void CPropertySheet::ShowSelection() {
  if (!m_hSelector) return;
  if (IsTreeMode()) ::SendMessage(m_hSelector, LB_SETCURSEL, WPARAM(m_nActive), 0);
  else ::SendMessage(m_hSelector, TCM_SETCURSEL, WPARAM(m_nActive), 0);
}

BOOL CPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= GetPageCount()) return FALSE;
  if (!m_hWnd) {
    m_nStartPage = UINT(index);
    return TRUE;
  }
  if (index == m_nActive) return TRUE;
  if (CPropertyPage *cur = GetActivePage()) {
    // A refusal leaves the old page shown; the selector may already have moved, so it is set back.
    if (!cur->OnKillActive()) {
      ShowSelection();
      return FALSE;
    }
    cur->ShowWindow(SW_HIDE);
  }
  CPropertyPage *page = m_pages[index];
  // The old page is hidden by now, so a failed creation leaves no page active.
  if (!page->m_hWnd && !CreatePage(page)) {
    m_nActive = -1;
    return FALSE;
  }
  m_nActive = index;
  // Called before the page is shown so that its controls already hold current values when they
  // appear.
  page->OnSetActive();
  if (m_hCaption) ::SetWindowText(m_hCaption, page->m_strCaption);
  page->ShowWindow(SW_SHOW);
  ShowSelection();
  return TRUE;
}

void CPropertySheet::Layout() {
  CSize page(0, 0);
  for (int i = 0; i < GetPageCount(); ++i) {
    CSize s = PageSize(m_pages[i]);
    page.cx = std::max(page.cx, s.cx);
    page.cy = std::max(page.cy, s.cy);
  }
  CRect area;
  if (IsTreeMode()) {
    auto *tree = static_cast<CTreePropSheet *>(this);
    int captionH = tree->m_bPageCaption ? kCaptionH : 0;
    int x = kMargin + tree->m_nTreeWidth + kGap;
    ::MoveWindow(m_hSelector, kMargin, kMargin, tree->m_nTreeWidth, captionH + page.cy, TRUE);
    if (m_hCaption) ::MoveWindow(m_hCaption, x, kMargin, page.cx, captionH, TRUE);
    m_rcPage = CRect(x, kMargin + captionH, x + page.cx, kMargin + captionH + page.cy);
    area = CRect(kMargin, kMargin, m_rcPage.right, m_rcPage.bottom);
  } else {
    // TCM_ADJUSTRECT with TRUE grows the page area to the whole tab control, which can move its
    // corner left of and above the margin; after shifting it back, FALSE gives the area inside for
    // m_rcPage.
    RECT tab{kMargin, kMargin, kMargin + page.cx, kMargin + page.cy};
    ::SendMessage(m_hSelector, TCM_ADJUSTRECT, TRUE, LPARAM(&tab));
    OffsetRect(&tab, kMargin - tab.left, kMargin - tab.top);
    ::MoveWindow(m_hSelector, tab.left, tab.top, tab.right - tab.left, tab.bottom - tab.top, TRUE);
    RECT display = tab;
    ::SendMessage(m_hSelector, TCM_ADJUSTRECT, FALSE, LPARAM(&display));
    m_rcPage = CRect(display);
    area = CRect(tab);
  }
  // the buttons: OK, Cancel, Apply, Help from the right edge inwards
  static const int ids[] = {IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP};
  // Narrow pages still leave room for four buttons: 7 + 4 * 75 + 3 * 6 = 325. OK then starts at
  // 325 - 300 - 18 = 7 and Help at 325 - 75 = 250.
  int right = std::max<int>(area.right, kMargin + 4 * kButtonW + 3 * kGap), y = area.bottom + kGap;
  for (int i = 0; i < 4; ++i) {
    int x = right - (4 - i) * kButtonW - (3 - i) * kGap;
    ::MoveWindow(::GetDlgItem(m_hWnd, ids[i]), x, y, kButtonW, kButtonH, TRUE);
  }
  RECT client{0, 0, right + kMargin, y + kButtonH + kMargin};
  ::AdjustWindowRectEx(&client, GetStyle(), FALSE, GetExStyle());
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (int i = 0; i < GetPageCount(); ++i)
    if (m_pages[i]->m_hWnd)
      ::SetWindowPos(m_pages[i]->m_hWnd, nullptr, m_rcPage.left, m_rcPage.top, m_rcPage.Width(), m_rcPage.Height(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CPropertySheet::Create(CWnd *parent, DWORD style, DWORD exStyle) {
  InitCommonControls(); // the tab control
  std::vector<uint32_t> t = sheetTemplate(m_strCaption);
  if (parent) m_pParentWnd = parent;
  mfc::beginCreate(this);
  HWND h = ::CreateDialogIndirectParam(AfxGetResourceHandle(), reinterpret_cast<LPCDLGTEMPLATE>(t.data()),
                                       m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, AfxDlgProc, 0);
  mfc::endCreate();
  if (!h) return FALSE;
  // A wish for WS_VISIBLE is held back until the end so that the sheet does not appear half built;
  // -1 means no extra styles and a visible sheet.
  if (style != DWORD(-1)) ModifyStyle(0, style & ~WS_VISIBLE);
  if (exStyle) ModifyStyleEx(0, exStyle);
  m_font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  // The position given here is a placeholder. Layout finds the buttons by id and sets the real
  // one, so the controls must exist before it runs.
  auto make = [&](DWORD ex, LPCTSTR cls, LPCTSTR text, DWORD st, int id) {
    HWND c = ::CreateWindowEx(ex, cls, text, WS_CHILD | WS_VISIBLE | st, 0, 0, 10, 10, m_hWnd,
                              reinterpret_cast<HMENU>(intptr_t(id)), nullptr, nullptr);
    ::SendMessage(c, WM_SETFONT, WPARAM(m_font), 0);
    return c;
  };
  if (IsTreeMode()) {
    m_hSelector = make(WS_EX_CLIENTEDGE, TEXT("ListBox"), TEXT(""),
                       WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0x3030);
    // Entries go in page order, because the list index is later used directly as the page index.
    for (int i = 0; i < GetPageCount(); ++i)
      ::SendMessage(m_hSelector, LB_ADDSTRING, 0, LPARAM(LPCTSTR(m_pages[i]->m_strCaption)));
    if (static_cast<CTreePropSheet *>(this)->m_bPageCaption)
      m_hCaption = make(0, TEXT("Static"), TEXT(""), SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0x3031);
  } else {
    m_hSelector = make(0, WC_TABCONTROL, TEXT(""), WS_TABSTOP | WS_CLIPSIBLINGS, 0x3020);
    for (int i = 0; i < GetPageCount(); ++i) {
      TCITEM item{};
      item.mask = TCIF_TEXT;
      item.pszText = const_cast<LPTSTR>(LPCTSTR(m_pages[i]->m_strCaption));
      ::SendMessage(m_hSelector, TCM_INSERTITEM, WPARAM(i), LPARAM(&item));
    }
  }
  make(0, TEXT("Button"), TEXT("OK"), WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
  make(0, TEXT("Button"), TEXT("Cancel"), WS_TABSTOP, IDCANCEL);
  make(0, TEXT("Button"), TEXT("&Apply"), WS_TABSTOP | WS_DISABLED, ID_APPLY_NOW);
  make(0, TEXT("Button"), TEXT("Help"), WS_TABSTOP, IDHELP);
  Layout();
  CenterWindow(m_pParentWnd);
  // Clamped to the pages there are: start 5 with 3 pages opens 2; with no pages it becomes 0,
  // which SetActivePage refuses.
  int start = std::min<int>(int(m_nStartPage), GetPageCount() - 1);
  SetActivePage(std::max(start, 0));
  if (m_modal || style == DWORD(-1) || (style & WS_VISIBLE)) {
    // shown with the page selector focused, as the keyboard expects
    ShowWindow(SW_SHOW);
    ::SetFocus(m_hSelector);
  }
  return TRUE;
}

INT_PTR CPropertySheet::DoModal() {
  HWND owner = m_pParentWnd ? ::GetAncestor(m_pParentWnd->m_hWnd, GA_ROOT) : nullptr;
  if (!owner && AfxGetMainWnd()) owner = AfxGetMainWnd()->m_hWnd;
  // An owner that was already disabled stays so afterwards, because another modal window may
  // depend on it.
  bool enabledOwner = owner && ::IsWindowEnabled(owner);
  if (enabledOwner) ::EnableWindow(owner, FALSE);
  m_modal = true;
  m_nModalResult = -1;
  // Set before Create because a page may end the sheet while it is being set up; the loop is then
  // skipped.
  m_nFlags |= WF_CONTINUEMODAL;
  if (Create(owner ? CWnd::FromHandle(owner) : nullptr, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME)) {
    if (m_nFlags & WF_CONTINUEMODAL) RunModalLoop(MLF_SHOWONIDLE);
    if (m_hWnd) ShowWindow(SW_HIDE);
  }
  m_nFlags &= ~WF_CONTINUEMODAL;
  // The owner is enabled before the sheet is destroyed; otherwise the system would find it
  // disabled and could activate another program's window.
  if (enabledOwner && ::IsWindow(owner)) {
    ::EnableWindow(owner, TRUE);
    ::SetActiveWindow(owner);
  }
  if (m_hWnd) DestroyWindow();
  m_modal = false;
  return m_nModalResult;
}

void CPropertySheet::EndDialog(int result) {
  m_nModalResult = result;
  if (m_modal) EndModalLoop(result);
  else DestroyWindow();
}

void CPropertySheet::PageModified() {
  // Asks all pages, since one page going clean must not disable Apply while another is still
  // changed.
  bool any = false;
  for (int i = 0; i < GetPageCount(); ++i) any = any || m_pages[i]->m_bModified;
  if (m_hWnd) ::EnableWindow(::GetDlgItem(m_hWnd, ID_APPLY_NOW), any);
}

// OK and Apply: the page shown gives up its values first, then every page that was shown
// applies them, in order; the first that refuses is shown and the sheet stays.
BOOL CPropertySheet::Apply(bool) {
  if (CPropertyPage *cur = GetActivePage())
    if (!cur->OnKillActive()) return FALSE;
  for (int i = 0; i < GetPageCount(); ++i) {
    CPropertyPage *p = m_pages[i];
    if (!p->m_hWnd) continue;
    if (!p->OnApply()) {
      // A refusing page may have put the focus on the field at fault; switching pages can take it
      // away, so it is noted first and given back.
      HWND focus = ::GetFocus();
      if (i != m_nActive) SetActivePage(i);
      if (focus && ::IsChild(p->m_hWnd, focus)) ::SetFocus(focus);
      return FALSE;
    }
  }
  for (int i = 0; i < GetPageCount(); ++i) m_pages[i]->m_bModified = FALSE;
  PageModified();
  return TRUE;
}

void CPropertySheet::Cancel() {
  // The page shown is the one asked, but each page that has a window is then reset.
  if (CPropertyPage *cur = GetActivePage())
    if (!cur->OnQueryCancel()) return;
  for (int i = 0; i < GetPageCount(); ++i)
    if (m_pages[i]->m_hWnd) m_pages[i]->OnReset();
  EndDialog(IDCANCEL);
}

// Sends the sheet the command a click would send, without the button, so a disabled Apply does not
// stop it.
BOOL CPropertySheet::PressButton(int button) {
  switch (button) {
  case PSBTN_OK: return BOOL(SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0));
  case PSBTN_CANCEL: return BOOL(SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0));
  case PSBTN_APPLYNOW: return BOOL(SendMessage(WM_COMMAND, MAKEWPARAM(ID_APPLY_NOW, BN_CLICKED), 0));
  case PSBTN_HELP: return BOOL(SendMessage(WM_COMMAND, MAKEWPARAM(IDHELP, BN_CLICKED), 0));
  default: return FALSE;
  }
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (code == BN_CLICKED || !lParam) {
    switch (id) {
    case IDOK:
      if (Apply(true)) EndDialog(IDOK);
      return TRUE;
    case IDCANCEL:
      Cancel();
      return TRUE;
    case ID_APPLY_NOW:
      Apply(false);
      return TRUE;
    default: break;
    }
  }
  if (reinterpret_cast<HWND>(lParam) == m_hSelector && code == LBN_SELCHANGE) {
    int sel = int(::SendMessage(m_hSelector, LB_GETCURSEL, 0, 0));
    if (!SetActivePage(sel)) ShowSelection();
    return TRUE;
  }
  return CWnd::OnCommand(wParam, lParam);
}

BOOL CPropertySheet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  auto *hdr = reinterpret_cast<NMHDR *>(lParam);
  if (hdr && hdr->hwndFrom == m_hSelector && m_hSelector) {
    if (hdr->code == UINT(TCN_SELCHANGING)) {
      // the page shown must let go of its values first
      CPropertyPage *cur = GetActivePage();
      *result = cur && !cur->OnKillActive();
      return TRUE;
    }
    if (hdr->code == UINT(TCN_SELCHANGE)) {
      int sel = int(::SendMessage(m_hSelector, TCM_GETCURSEL, 0, 0));
      if (CPropertyPage *cur = GetActivePage()) cur->ShowWindow(SW_HIDE);
      int was = m_nActive;
      // OnKillActive already ran for TCN_SELCHANGING; with -1 SetActivePage does not ask the page
      // a second time.
      m_nActive = -1; // already let go
      // A page that can't be made sends the sheet back to the one shown before, and SetActivePage
      // moves the tab back as well.
      if (!SetActivePage(sel)) {
        m_nActive = -1;
        SetActivePage(was);
      }
      *result = 0;
      return TRUE;
    }
  }
  return CWnd::OnNotify(wParam, lParam, result);
}

BOOL CPropertySheet::PreTranslateMessage(MSG *msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && ::GetKeyState(VK_CONTROL) < 0 && GetPageCount() > 0) {
    // Ctrl+Tab and Ctrl+Shift+Tab go round the pages
    int n = GetPageCount();
    // Going back is n - 1 steps forward: with 4 pages, from 0 it is (0 + 3) % 4 = 3, and no
    // negative remainder arises.
    int step = ::GetKeyState(VK_SHIFT) < 0 ? n - 1 : 1;
    SetActivePage((std::max(m_nActive, 0) + step) % n);
    return TRUE;
  }
  // Limited to keyboard messages, which gives Tab, Enter, Escape and mnemonics their dialog
  // meaning.
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && ::IsDialogMessage(m_hWnd, msg)) return TRUE;
  return FALSE;
}

BOOL CTreePropSheet::SetTreeViewMode(BOOL treeMode, BOOL pageCaption, BOOL) {
  if (m_hWnd) return FALSE; // chosen before the sheet is made
  m_bTreeMode = treeMode;
  m_bPageCaption = pageCaption;
  return TRUE;
}
BOOL CTreePropSheet::SetTreeWidth(int width) {
  // The width has to be positive and set before the window exists, since no new layout follows
  // from here.
  if (m_hWnd || width <= 0) return FALSE;
  m_nTreeWidth = width;
  return TRUE;
}
