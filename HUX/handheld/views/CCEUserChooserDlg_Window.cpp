// The user chooser's window: its controls, layout, painting and the taps on them.
#include "CCEUserChooserDlg.h"

#include "CCEUIContext.h"
#include "CEHelpers.h"
#include "CEResource.h"
#include "NEB_CMessageBox.h"

namespace {

// Builds and runs the chooser's window on top of the records and rules kept by the class.
// OnInitDialog creates the controls with empty rectangles, makes one row per record, applies the
// rules and then lets layout place everything. Selection changes drive the OK button, a tap on a
// greyed row comes back as a posted command that explains it, and OK saves the selected indices
// before the base class handles the command. The colour and erase handlers share the two
// background brushes, split at the height kBand.
const int kBand = 25;
const UINT kRoomBox = 1215;
const UINT kFilterButton = 1063;
const UINT kUserList = 1000;
// The command's lParam carries the row index.
const UINT kExplainRow = 1216; // posted to itself after a tap on a greyed row
const DWORD kControlStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// MFC numbers the kinds from WM_CTLCOLORMSGBOX: 0x0136 - 0x0132 = 4, which equals CTLCOLOR_DLG.
const UINT kDialogColour = WM_CTLCOLORDLG - WM_CTLCOLORMSGBOX; // the kind OnCtlColor gets for it

int captionWidth(CWnd &window, const CString &text) {
  CClientDC dc(&window);
  // The text must be measured in the font the button draws with; a fresh device context has
  // another one selected. The old font goes back before the context is released.
  HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), CCEUIContext::instance().m_hFontText);
  SIZE size{};
  ::GetTextExtentPoint32(dc.GetSafeHdc(), text, text.GetLength(), &size);
  ::SelectObject(dc.GetSafeHdc(), old);
  return size.cx;
}

} // namespace

BOOL CCEUserChooserDlg::OnInitDialog() {
  NEB_CHandheldDialog::OnInitDialog();
  createControls();
  // Rows go in at the index of their record, because refreshItem, whyNotChoosable and m_chosen all
  // use one index for both.
  for (size_t index = 0; index < m_items.size(); ++index) {
    _LC_ITEMINFO info;
    CCEUserDirectory::instance().fillListItem(m_items[index]->info, info, TRUE);
    m_list.insertItem(int(index), info);
  }
  // The rows above carry only the directory's state; this pass adds the chooser's own exclusions.
  refresh();
  layout();
  if (m_list.getItemCount() > 0) {
    m_list.setItemState(0, NEB_LCIS_FOCUSED, NEB_LCIS_FOCUSED);
    m_list.ensureVisible(0);
  }
  updateOk();
  return TRUE;
}

void CCEUserChooserDlg::createControls() {
  CCEUIContext &context = CCEUIContext::instance();
  const RECT none{0, 0, 0, 0};
  // OK starts disabled and is enabled by updateOk once something is selected.
  m_btnOk.Create(m_strOk, kControlStyle | WS_DISABLED, none, this, IDOK);
  m_btnClose.Create(TEXT(""), WS_CHILD | WS_VISIBLE, none, this, IDCANCEL);
  m_btnClose.setIcons(16, 16, IDI_CE_CLOSE, IDI_CE_CLOSE_PRESSED);
  m_btnFilter.Create(WS_CHILD, none, this, kFilterButton);
  const DWORD listStyle = kControlStyle | WS_BORDER | (m_bMultiple ? NEB_LCS_MULTISELECT : 0);
  m_list.Create(0, listStyle, none, this, kUserList);
  m_list.setImageList(context.m_pImageList16.get());
  m_list.setStateImageList(context.m_pImageList8.get());
  m_list.setTextColumnWidth(135);
  // OnNotify relies on these notifications to keep the OK button in step with the selection.
  m_list.enableSelChangeNotify(TRUE);
  CString roomText;
  roomText.LoadString(IDS_CE_ONLY_ROOM_USERS);
  // Created without WS_VISIBLE; layout decides whether it is shown.
  m_roomBox.Create(TEXT("BUTTON"), roomText, WS_CHILD | BS_AUTOCHECKBOX | WS_TABSTOP, none, this, kRoomBox);
  m_roomBox.SetCheck(m_bRoomBoxChecked ? BST_CHECKED : BST_UNCHECKED);
  for (CWnd *control : {static_cast<CWnd *>(&m_btnOk), static_cast<CWnd *>(&m_list), static_cast<CWnd *>(&m_roomBox)})
    control->SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), TRUE);
}

// Places the controls from the bottom up. With a client area 240 wide and 268 high and a caption
// 14 wide, OK is 44 wide at (98, 245). With the room box at 224, the list runs from 25 to 219;
// without it, to 240.
void CCEUserChooserDlg::layout() {
  // Setters and notifications can call this before the window exists; OnInitDialog calls it again
  // once the controls are there.
  if (!::IsWindow(m_hWnd) || !::IsWindow(m_list.m_hWnd)) return;
  RECT client{};
  GetClientRect(&client);
  const int width = client.right, height = client.bottom;
  m_btnClose.MoveWindow(width - 18, 2, 16, 16);
  const int okWidth = captionWidth(*this, m_strOk) + 30;
  m_btnOk.MoveWindow((width - okWidth) / 2, height - 5 - 18, okWidth, 18);
  const bool roomBox =
      m_strGroup.IsEmpty() && !m_bHideRoomBox && !CCEUserDirectory::instance().isPublicRoomCurrent();
  if (roomBox) m_roomBox.MoveWindow(5, height - 44, width - 10, 16);
  m_roomBox.ShowWindow(roomBox ? SW_SHOW : SW_HIDE);
  const int listBottom = height - (roomBox ? 49 : 28);
  m_list.MoveWindow(5, kBand, width - 10, listBottom - kBand);
}

void CCEUserChooserDlg::updateOk() {
  // The test comes first because refreshes can arrive while there is no button.
  if (::IsWindow(m_btnOk.m_hWnd)) m_btnOk.EnableWindow(m_list.getSelectedCount() > 0 ? TRUE : FALSE);
}

BOOL CCEUserChooserDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
  if (header->hwndFrom == m_list.m_hWnd && header->code == NEB_LCN_SELCHANGED) {
    updateOk();
    *result = 0;
    return TRUE;
  }
  if (header->hwndFrom == m_list.m_hWnd && header->code == NEB_LCN_CLICKDISABLED) {
    // said once the tap is over, not inside the list's button-down
    PostMessage(WM_COMMAND, kExplainRow, LPARAM(reinterpret_cast<const NEB_NMLCITEM *>(lParam)->item));
    *result = 0;
    return TRUE;
  }
  return NEB_CHandheldDialog::OnNotify(wParam, lParam, result);
}

BOOL CCEUserChooserDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (id == kRoomBox && HIWORD(wParam) == BN_CLICKED) {
    // An auto check box has already toggled itself when BN_CLICKED arrives, so GetCheck gives the
    // new state.
    m_bRoomBoxChecked = m_roomBox.GetCheck() == BST_CHECKED ? TRUE : FALSE;
    refresh();
    return TRUE;
  }
  if (id == kFilterButton) {
    RECT button{};
    m_btnFilter.GetWindowRect(&button);
    // The menu's owner receives the chosen command, so it goes to the frame if there is one and
    // otherwise to this dialog. The menu's top right corner meets the button's bottom right.
    CWnd *frame = CCEUIContext::instance().m_pFrame;
    ::TrackPopupMenu(CCEUIContext::instance().m_hFilterButtonMenu, TPM_RIGHTALIGN | TPM_TOPALIGN, button.right,
                     button.bottom, 0, frame != nullptr ? frame->GetSafeHwnd() : m_hWnd, nullptr);
    return TRUE;
  }
  if (id == kExplainRow && HIWORD(wParam) == 0) {
    const CString why = whyNotChoosable(int(lParam));
    if (!why.IsEmpty()) ShowMessageBox(this, why, LoadedString(IDS_CE_WHY_CAPTION), MB_OK | MB_ICONINFORMATION);
    return TRUE;
  }
  if (id == IDOK) {
    // only an enabled, selected item can be chosen
    if (m_list.getSelectedCount() < 1) return TRUE;
    // The selection is copied before the base class gets IDOK, since the list cannot be asked
    // after the dialog closes.
    m_chosen.clear();
    CUIntArray selected;
    m_list.getSelectedItems(selected);
    for (INT_PTR index = 0; index < selected.GetSize(); ++index) m_chosen.push_back(selected[index]);
  }
  return NEB_CHandheldDialog::OnCommand(wParam, lParam);
}

// WM_DESTROY reaches a parent before its children, so the controls are taken down here while the
// records in m_items still exist.
void CCEUserChooserDlg::OnDestroy() {
  m_btnOk.DestroyWindow();
  m_btnClose.DestroyWindow();
  m_btnFilter.DestroyWindow();
  m_list.DestroyWindow();
  m_roomBox.DestroyWindow();
  NEB_CHandheldDialog::OnDestroy();
}

BOOL CCEUserChooserDlg::OnEraseBkgnd(CDC *dc) {
  RECT client{};
  GetClientRect(&client);
  FillBandedBackground(dc->GetSafeHdc(), client, kBand, m_brGrey,
                       m_brPattern.GetSafeHandle() ? HBRUSH(m_brPattern) : HBRUSH(m_brGrey));
  // TRUE tells Windows the background is done, so the default erase does not paint over it.
  return TRUE;
}

void CCEUserChooserDlg::OnPaint() {
  CPaintDC dc(this);
  HDC hdc = dc.GetSafeHdc();
  HGDIOBJ old = ::SelectObject(hdc, CCEUIContext::instance().m_hFontText);
  ::SetBkMode(hdc, TRANSPARENT);
  ::SetTextColor(hdc, ::GetSysColor(COLOR_CAPTIONTEXT));
  ::TextOut(hdc, 4, 4, m_strPrompt, m_strPrompt.GetLength());
  ::SelectObject(hdc, old);
}

// The buttons in the prompt band ask for the grey; the rest sits on the pattern, the check box
// with a transparent background.
HBRUSH CCEUserChooserDlg::OnCtlColor(CDC *dc, CWnd *control, UINT kind) {
  const HBRUSH pattern = m_brPattern.GetSafeHandle() ? HBRUSH(m_brPattern) : HBRUSH(m_brGrey);
  if (control != nullptr && control->GetSafeHwnd() == m_roomBox.m_hWnd) {
    ::SetBkMode(dc->GetSafeHdc(), TRANSPARENT);
    return pattern;
  }
  if (kind == kDialogColour && control != nullptr) {
    RECT place{};
    control->GetWindowRect(&place);
    // The window rectangle is in screen coordinates and has to be converted before comparing with
    // the band. A control at y = 2 gets the grey, the list at y = 25 the pattern.
    POINT topLeft{place.left, place.top};
    ScreenToClient(&topLeft);
    return topLeft.y < kBand ? HBRUSH(m_brGrey) : pattern;
  }
  return pattern;
}
