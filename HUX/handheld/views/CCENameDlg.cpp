// The naming dialogs' shared look, layout and validation.
#include "CCENameDlg.h"

#include "CCEUIContext.h"
#include "CEHelpers.h"
#include "CEResource.h"

namespace {
const int kTitleBand = 25;
const int kPromptHeight = 12;
const int kButtonHeight = 18;
const int kMargin = 5;
const int kErrorIcon = 2;
// OnCtlColor gets its kind as an offset from WM_CTLCOLORMSGBOX, so the message numbers have to be
// turned into offsets before comparing.
const UINT kColourOfDialog = WM_CTLCOLORDLG - WM_CTLCOLORMSGBOX; // the kind OnCtlColor gets for it

// Measures in the font the controls are given, so that layout() sizes the buttons for the text
// they really show. The previous font goes back before the DC is released.
int textWidth(CWnd &window, const CString &text) {
  CClientDC dc(&window);
  HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), CCEUIContext::instance().m_hFontText);
  SIZE size{};
  ::GetTextExtentPoint32(dc.GetSafeHdc(), text, text.GetLength(), &size);
  ::SelectObject(dc.GetSafeHdc(), old);
  return size.cx;
}
} // namespace

BEGIN_MESSAGE_MAP(CCENameDlg, NEB_CHandheldDialog)
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CCENameDlg::CCENameDlg(int mode, CWnd *parent) : m_nMode(mode) {
  (void)parent;
  m_brGrey.CreateSolidBrush(RGB(128, 128, 128));
  // The pattern brush exists only if the bitmap loads; the painting code tests its handle and
  // falls back to grey.
  if (m_bmpPattern.LoadBitmap(IDB_CE_PANE_BACKGROUND)) m_brPattern.CreatePatternBrush(&m_bmpPattern);
}

CCENameDlg::~CCENameDlg() = default;

// The mode is fetched here and not in the constructor, because describe() is pure virtual and the
// subclass part does not exist yet at that point. It must come first: the template takes its size
// from the mode, and a template that cannot be made gives -1 without a dialog.
INT_PTR CCENameDlg::DoModal() {
  m_mode = describe(m_nMode);
  m_strTitle = LoadedString(m_mode.title);
  m_strPrompt = LoadedString(m_mode.prompt);
  setShowSip(m_mode.edit ? TRUE : FALSE);
  if (!createTemplate(0, nullptr, nullptr, 0, m_mode.width, m_mode.height, m_pParentWnd)) return -1;
  return NEB_CHandheldDialog::DoModal();
}

// The order matters: layout() moves controls that createControls() made, and validate() then sets
// the state of the finished buttons. FALSE tells the dialog manager that the focus has been set
// here; TRUE leaves the choice to it.
BOOL CCENameDlg::OnInitDialog() {
  NEB_CHandheldDialog::OnInitDialog();
  createControls();
  layout();
  validate();
  if (m_mode.edit) {
    m_edit.SetFocus();
    return FALSE;
  }
  return TRUE;
}

// Finds a button by command id, or null when the mode has none. The bound of 3 is the size of
// m_buttons and recurs in each loop over the mode's buttons, so a fourth entry would be ignored.
NEB_CButton *CCENameDlg::button(UINT id) {
  for (size_t index = 0; index < m_mode.buttons.size() && index < 3; ++index)
    if (m_mode.buttons[index].id == id) return &m_buttons[index];
  return nullptr;
}

void CCENameDlg::createControls() {
  CCEUIContext &context = CCEUIContext::instance();
  const RECT none{0, 0, 0, 0};
  m_btnClose.Create(TEXT(""), WS_CHILD | WS_VISIBLE, none, this, IDCANCEL);
  m_btnClose.setIcons(16, 16, IDI_CE_CLOSE, IDI_CE_CLOSE_PRESSED);
  if (m_mode.edit) {
    m_edit.CreateEx(WS_EX_CLIENTEDGE, TEXT("EDIT"), m_strInitial, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP |
                    ES_AUTOHSCROLL, none, this, editId());
    // the limit counts characters (checked on every change); the edit's own counts units
    m_edit.SendMessage(EM_LIMITTEXT, WPARAM(maxNameCharacters() * 2), 0);
    m_edit.SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
    // The initial name starts fully selected, so the first key typed replaces it.
    m_edit.SendMessage(EM_SETSEL, 0, -1);
  } else {
    m_list.Create(0, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, none, this, listId());
    if (listIcon() >= 0) m_list.setImageList(context.m_pImageList12.get());
    m_list.SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
    m_list.enableSelChangeNotify(TRUE);
    CStringList names;
    // In a list mode the reserved names are not forbidden names but the rows to show.
    for (INT_PTR index = 0; index < m_reserved.GetSize(); ++index) names.AddTail(m_reserved[index]);
    fillList(names);
  }
  for (size_t index = 0; index < m_mode.buttons.size() && index < 3; ++index) {
    m_buttons[index].Create(LoadedString(m_mode.buttons[index].text), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this,
                            m_mode.buttons[index].id);
    m_buttons[index].SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
  }
}

// Replaces all rows, keeping the order of the names, and selects the initial name if it is among
// them. The old selection goes with the old rows, so the buttons are validated again at the end.
void CCENameDlg::fillList(CStringList &names) {
  m_list.deleteAllItems();
  for (POSITION position = names.GetHeadPosition(); position != nullptr;)
    m_list.insertItemText(m_list.getItemCount(), names.GetNext(position), listIcon());
  const int initial = m_strInitial.IsEmpty() ? -1 : m_list.findItemText(-1, m_strInitial);
  if (initial >= 0) {
    m_list.setItemState(initial, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED);
    m_list.ensureVisible(initial);
  }
  validate();
}

CString CCENameDlg::selectedName() const {
  const int index = m_list.getNextItem(-1, NEB_LCIS_SELECTED);
  return index >= 0 ? m_list.getItemText(index) : CString();
}

void CCENameDlg::layout() {
  RECT client{};
  GetClientRect(&client);
  const int width = client.right, height = client.bottom;
  m_btnClose.MoveWindow(width - 18, 2, 16, 16);
  m_rcPrompt = RECT{4, kTitleBand, width - 4, kTitleBand + kPromptHeight};
  // The 23 is the button height plus a margin: in a client 200 high the body ends at 172 and the
  // buttons start at 177.
  const int bodyTop = m_rcPrompt.bottom + 2, bodyBottom = height - kMargin - 23;
  CWnd &body = m_mode.edit ? m_edit : static_cast<CWnd &>(m_list);
  body.MoveWindow(kMargin, bodyTop, width - 2 * kMargin, bodyBottom - bodyTop);
  // The row is centred as a whole, with a gap only between buttons. Texts 30 and 40 wide give
  // buttons of 50 and 60 and a total of 115; in a width of 240 the first starts at 62 and the
  // second at 117.
  int total = 0;
  std::vector<int> widths;
  for (size_t index = 0; index < m_mode.buttons.size() && index < 3; ++index) {
    widths.push_back(textWidth(*this, LoadedString(m_mode.buttons[index].text)) + 20);
    total += widths.back() + (widths.size() > 1 ? kMargin : 0);
  }
  int x = (width - total) / 2;
  size_t shown = 0;
  for (size_t index = 0; index < m_mode.buttons.size() && index < 3; ++index) {
    m_buttons[index].MoveWindow(x, height - kMargin - kButtonHeight, widths[shown], kButtonHeight);
    x += widths[shown++] + kMargin;
  }
}

// Recomputes m_bAcceptable and enables the buttons to match. Reserved names are not checked here
// but in act(), so a duplicate leaves the button enabled and is reported when it is pressed.
void CCENameDlg::validate() {
  if (m_mode.edit) {
    CString typed;
    // Before the edit exists the text counts as empty, which is not acceptable.
    if (::IsWindow(m_edit.m_hWnd)) m_edit.GetWindowText(typed);
    const CString name = StripControlChars(typed, FALSE);
    m_bAcceptable = HasVisibleChars(typed) && name.CompareNoCase(m_strInitial) != 0;
    if (NEB_CButton *action = button(m_mode.actionId)) action->EnableWindow(m_bAcceptable);
    return;
  }
  const bool one = ::IsWindow(m_list.m_hWnd) && m_list.getSelectedCount() == 1;
  m_bAcceptable = one ? TRUE : FALSE;
  for (size_t index = 0; index < m_mode.buttons.size() && index < 3; ++index)
    if (needsSelection(m_mode.buttons[index].id)) m_buttons[index].EnableWindow(one ? TRUE : FALSE);
}

void CCENameDlg::onEditChange() {
  // SetWindowText below sends EN_CHANGE again before it returns; the flag stops that nested call.
  if (m_bCutting) return;
  CString typed;
  m_edit.GetWindowText(typed);
  const CString kept = FirstCharacters(typed, maxNameCharacters());
  // Equal lengths mean nothing was cut, so the edit is left alone and the caret stays where the
  // user has it. After a cut the caret is put at the end, since setting the text moves it to the
  // start.
  if (kept.GetLength() != typed.GetLength()) {
    m_bCutting = TRUE;
    m_edit.SetWindowText(kept);
    m_edit.SendMessage(EM_SETSEL, WPARAM(kept.GetLength()), LPARAM(kept.GetLength()));
    m_bCutting = FALSE;
  }
  showError(false);
  validate();
}

void CCENameDlg::showError(bool on) {
  const int icon = on ? kErrorIcon : -1;
  // This runs on every edit change, so an unchanged state returns before loading a string or
  // repainting the prompt.
  if (icon == m_nErrorIcon) return;
  m_nErrorIcon = icon;
  m_strPrompt = LoadedString(on ? duplicateText() : m_mode.prompt);
  InvalidateRect(&m_rcPrompt, TRUE);
}

// Checks the current text again instead of relying on the button's state. The stripped name is
// both what is compared and what is returned; a duplicate leaves the dialog open with no new
// result.
void CCENameDlg::act() {
  validate();
  if (!m_bAcceptable) return;
  CString typed;
  m_edit.GetWindowText(typed);
  const CString name = StripControlChars(typed, FALSE);
  for (INT_PTR index = 0; index < m_reserved.GetSize(); ++index)
    if (m_reserved[index].CompareNoCase(name) == 0) {
      showError(true);
      ::MessageBeep(0);
      return;
    }
  m_strResult = name;
  EndDialog(IDOK);
}

BOOL CCENameDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // Tested first because the checks below look only at the id and not at the notification code.
  if (m_mode.edit && id == editId() && HIWORD(wParam) == EN_CHANGE) {
    onEditChange();
    return TRUE;
  }
  if (isCancel(id)) {
    m_strResult.Empty();
    EndDialog(IDCANCEL);
    return TRUE;
  }
  if (m_mode.edit && id == m_mode.actionId) {
    act();
    return TRUE;
  }
  // The subclass sees list buttons only after isCancel() has declined them; whatever it does not
  // handle goes to the base class.
  if (!m_mode.edit && onListButton(id)) return TRUE;
  return NEB_CHandheldDialog::OnCommand(wParam, lParam);
}

BOOL CCENameDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
  if (header->hwndFrom == m_list.m_hWnd && header->code == NEB_LCN_SELCHANGED) {
    validate();
    *result = 0;
    return TRUE;
  }
  return NEB_CHandheldDialog::OnNotify(wParam, lParam, result);
}

void CCENameDlg::OnDestroy() {
  m_btnClose.DestroyWindow();
  for (NEB_CButton &child : m_buttons) child.DestroyWindow();
  // Only one of the edit and the list was created, depending on the mode.
  if (::IsWindow(m_edit.m_hWnd)) m_edit.DestroyWindow();
  if (::IsWindow(m_list.m_hWnd)) m_list.DestroyWindow();
  NEB_CHandheldDialog::OnDestroy();
}

BOOL CCENameDlg::OnEraseBkgnd(CDC *dc) {
  RECT client{};
  GetClientRect(&client);
  FillBandedBackground(dc->GetSafeHdc(), client, kTitleBand, m_brGrey,
                       m_brPattern.GetSafeHandle() ? HBRUSH(m_brPattern) : HBRUSH(m_brGrey));
  // TRUE reports the background as erased, so the default erase does not paint over the bands.
  return TRUE;
}

void CCENameDlg::OnPaint() {
  CPaintDC dc(this);
  HDC hdc = dc.GetSafeHdc();
  CCEUIContext &context = CCEUIContext::instance();
  HGDIOBJ old = ::SelectObject(hdc, context.m_hFontText);
  ::SetBkMode(hdc, TRANSPARENT);
  ::SetTextColor(hdc, ::GetSysColor(COLOR_CAPTIONTEXT));
  ::TextOut(hdc, 4, 4, m_strTitle, m_strTitle.GetLength());
  RECT prompt = m_rcPrompt;
  if (m_nErrorIcon >= 0 && context.m_pImageList12) {
    const int top = prompt.top + (kPromptHeight - 12) / 2;
    ImageList_Draw(context.m_pImageList12->GetSafeHandle(), m_nErrorIcon, hdc, prompt.left, top, ILD_TRANSPARENT);
    // Makes room for the 12-pixel icon and a gap of 2.
    prompt.left += 14;
  }
  ::SetTextColor(hdc, ::GetSysColor(COLOR_BTNTEXT));
  ::DrawText(hdc, m_strPrompt, m_strPrompt.GetLength(), &prompt, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  ::SelectObject(hdc, old);
}

// The brushes returned here remain the dialog's own members, so whoever receives one must not
// delete it.
HBRUSH CCENameDlg::OnCtlColor(CDC *dc, CWnd *control, UINT kind) {
  const HBRUSH pattern = m_brPattern.GetSafeHandle() ? HBRUSH(m_brPattern) : HBRUSH(m_brGrey);
  // The control's top edge in client coordinates picks the band: one at 2, where the close button
  // sits, gets grey, and one at 25 or below gets the pattern, so its background matches what
  // OnEraseBkgnd painted there.
  if (kind == kColourOfDialog && control != nullptr) {
    RECT place{};
    control->GetWindowRect(&place);
    POINT topLeft{place.left, place.top};
    ScreenToClient(&topLeft);
    return topLeft.y < kTitleBand ? HBRUSH(m_brGrey) : pattern;
  }
  // The edit keeps the default colours, so typed text does not stand on the pattern.
  if (kind == WM_CTLCOLOREDIT - WM_CTLCOLORMSGBOX) return HBRUSH(Default());
  ::SetBkMode(dc->GetSafeHdc(), TRANSPARENT);
  return pattern;
}
