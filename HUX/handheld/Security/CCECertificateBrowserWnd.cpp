// CCECertificateBrowserWnd: the trusted certificates as a list, one shown in a box, the selected
// ones removed after a question each. Names from the certificates are shown as plain text and
// enter the boxes' marked-up texts escaped.
#include "CCECertificateBrowserWnd.h"

#include "CCEUIContext.h"
#include "CCEUserDirectory.h"
#include "CEHelpers.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "LUM_CApp.h"
#include "NEB_CMessageBox.h"
#include "NEB_CertificateText.h"

#include <objbase.h>

namespace {

// kListId is what OnNotify compares with idFrom, and kCloseId is also the wParam of the message
// the owner gets, so changing that value means changing the owner's handler too.
const UINT kCloseId = 1018, kListId = 1001, kRefreshId = 1191, kViewId = 1192, kRemoveId = 1193, kTipId = 1045;
const TCHAR kClassName[] = TEXT("CCECertificateBrowserWnd");

// The item data is a pointer to a heap copy made by refresh(). The item owns it: whoever takes an
// item out of the list must delete its record as well, as clearList() and removeOne() do.
const LUM_MMS_TCertificateInfo *recordOf(const NEB_CListCtrl &list, int index) {
  return reinterpret_cast<const LUM_MMS_TCertificateInfo *>(list.getItemData(index));
}

CString nameOf(const LUM_MMS_TCertificateInfo &info) { return peerPlainText(certificateFieldText(info.m_szUserName)); }

// Stays empty while there is no application object.
CString appName() {
  LUM_CString name;
  if (LUM_CApp *app = LUM_CApp::getInstance()) app->getFullAppName(name);
  return CString(static_cast<const TCHAR *>(name));
}

} // namespace

// Both brushes are kept for the window's life: paint() fills with them and WM_CTLCOLORDLG hands
// them to the child controls, so they are freed in the destructor and not after a use.
CCECertificateBrowserWnd::CCECertificateBrowserWnd()
    : m_strTitle(LoadedString(IDS_CE_CERT_BROWSER_TITLE)), m_hTitleBrush(CreateSolidBrush(RGB(128, 128, 128))),
      m_hBodyBrush(CreateSolidBrush(RGB(192, 192, 192))) {}

CCECertificateBrowserWnd::~CCECertificateBrowserWnd() {
  // The window must go here, while the object is still a whole CCECertificateBrowserWnd:
  // WM_DESTROY then reaches this class's DefWindowProc, which frees the list's records. The
  // brushes follow, since no message can ask for them any more.
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  DeleteObject(m_hTitleBrush);
  DeleteObject(m_hBodyBrush);
}

BOOL CCECertificateBrowserWnd::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  WNDCLASS wc{};
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.lpszClassName = kClassName;
  // AfxRegisterClass also succeeds when the class is already registered, so opening a second
  // browser needs no test here.
  AfxRegisterClass(&wc);
  m_pOwner = parent;
  // WS_POPUP is masked out because it excludes WS_CHILD. WS_CLIPCHILDREN keeps paint(), which
  // fills the whole client area, from drawing over the controls.
  if (!CreateEx(0, kClassName, nullptr, (style | WS_CHILD | WS_CLIPCHILDREN) & ~WS_POPUP, rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr, reinterpret_cast<HMENU>(uintptr_t(id))))
    return FALSE;
  createControls();
  // A WM_SIZE sent during CreateEx finds no list yet and layout() returns at once, so the first
  // placing has to be done here, after the controls exist.
  layout(rect.right - rect.left, rect.bottom - rect.top);
  return TRUE;
}

void CCECertificateBrowserWnd::createControls() {
  CCEUIContext &context = CCEUIContext::instance();
  m_closeBox.Create(TEXT(""), WS_CHILD | WS_VISIBLE | NEB_BS_TRANSPARENT, RECT{0, 0, 16, 16}, this, kCloseId);
  m_closeBox.setIcons(16, 16, IDI_CE_CLOSE, IDI_CE_CLOSE_PRESSED);
  m_list.Create(0, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | NEB_LCS_MULTISELECT, RECT{0, 0, 0, 0}, this,
                kListId);
  m_list.setImageList(context.m_pImageList16.get());
  m_list.SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
  // Without this notification OnNotify would not hear of a new selection, and View and Remove
  // would keep their old state.
  m_list.enableSelChangeNotify(TRUE);
  // The table holds references, so the loop creates the member buttons themselves and not copies.
  const struct {
    NEB_CButton &button;
    UINT text, id, icon;
  } buttons[] = {{m_refresh, IDS_CE_BROWSER_REFRESH, kRefreshId, IDI_CE_REFRESH},
                 {m_view, IDS_CE_BROWSER_VIEW, kViewId, IDI_CE_VIEW},
                 {m_remove, IDS_CE_BROWSER_REMOVE, kRemoveId, IDI_CE_REMOVE}};
  for (const auto &b : buttons) {
    b.button.Create(LoadedString(b.text), WS_CHILD | WS_VISIBLE | WS_TABSTOP | NEB_BS_FRAMED | NEB_BS_ROUNDED,
                    RECT{0, 0, 0, 0}, this, b.id);
    b.button.SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
    b.button.setIcons(12, 12, b.icon, 0);
    b.button.layoutContents();
  }
  m_tip.Create(0, 0, this, kTipId);
  m_tip.setFont(context.m_hFontText);
  updateButtons();
}

// The close box in the title band's right end; the list above a bottom row of buttons.
void CCECertificateBrowserWnd::layout(int width, int height) {
  if (!m_list.m_hWnd) return;
  RECT inner{5, 5, width - 5, height - 5};
  const CSize box = m_closeBox.getPreferredSize();
  // Centres the box in the title band of 20 pixels and uses the same margin at the right. A box of
  // 16 by 16 gets margin 2, so in a window 200 wide it starts at x = 182.
  const int margin = (20 - int(box.cy)) / 2;
  m_closeBox.MoveWindow(width - margin - int(box.cx), margin, int(box.cx), int(box.cy));
  // The list leaves 23 pixels at the bottom, 18 for the buttons and 5 as a gap. At height 200 the
  // inner area ends at 195, the list runs from 25 to 172 and the buttons from 177 to 195.
  m_list.MoveWindow(inner.left, inner.top + 20, inner.right - inner.left, inner.bottom - 23 - (inner.top + 20));
  const int top = inner.bottom - 18;
  const int refresh = int(m_refresh.getPreferredSize().cx), view = int(m_view.getPreferredSize().cx),
            remove = int(m_remove.getPreferredSize().cx);
  m_refresh.MoveWindow(inner.left, top, refresh, 18);
  m_remove.MoveWindow(inner.right - remove, top, remove, 18);
  m_view.MoveWindow(inner.right - remove - 5 - view, top, view, 18);
}

// The list keeps its items' indices when one goes: they are walked, not counted.
void CCECertificateBrowserWnd::clearList() {
  // The records are deleted before the items, because the item data is the one place that still
  // points to them.
  for (int i = m_list.getNextItem(-1, UINT(-1)); i >= 0; i = m_list.getNextItem(i, UINT(-1))) delete recordOf(m_list, i);
  m_list.deleteAllItems();
}

void CCECertificateBrowserWnd::refresh() {
  // Emptied before the service is asked, so without a service or after a failed call the list is
  // empty and does not show old entries.
  clearList();
  int count = 0;
  LUM_MMS_TCertificateInfo *records = nullptr;
  if (m_pMMS != nullptr && SUCCEEDED(m_pMMS->getTrustedCertificateInfos(&count, &records)) && records != nullptr) {
    for (int i = 0; i < count; ++i) {
      const int index = m_list.insertItemText(m_list.getItemCount(), nameOf(records[i]), 18);
      // The item gets its own copy, since the array from the service is freed below.
      m_list.setItemData(index, DWORD_PTR(new LUM_MMS_TCertificateInfo(records[i])));
    }
  }
  // Reached on success and failure alike; CoTaskMemFree accepts a null pointer.
  CoTaskMemFree(records);
  updateButtons();
}

// View needs exactly one selected certificate, Remove at least one: with three selected, View is
// grey and Remove is enabled.
void CCECertificateBrowserWnd::updateButtons() {
  const int selected = m_list.m_hWnd ? m_list.getSelectedCount() : 0;
  if (m_view.m_hWnd) m_view.EnableWindow(selected == 1 ? TRUE : FALSE);
  if (m_remove.m_hWnd) m_remove.EnableWindow(selected >= 1 ? TRUE : FALSE);
}

void CCECertificateBrowserWnd::viewCertificate() {
  const int index = m_list.getNextItem(-1, NEB_LCIS_SELECTED);
  if (index < 0) return;
  const LUM_MMS_TCertificateInfo &info = *recordOf(m_list, index);
  const CString text = LoadedString(IDS_CE_CERT_NAME_LABEL) + peerMarkupText(certificateFieldText(info.m_szUserName)) +
                       TEXT("\n") + LoadedString(IDS_CE_CERT_DEVICE_LABEL) +
                       peerMarkupText(certificateFieldText(info.m_szDeviceName)) + TEXT("\n") +
                       LoadedString(IDS_CE_CERT_FINGERPRINT_LABEL) + FormatFingerprint(info.m_aFingerprint) + TEXT("\n") +
                       LoadedString(IDS_CE_CERT_EXPIRY_LABEL) + FormatDateTime(info.m_tExpiryDate);
  // Text and caption are complete before the box opens, so the record is not read while the box
  // runs its own message loop.
  NEB_CMessageBox box(m_pOwner, text, nameOf(info), 0);
  box.m_nIconId = IDI_CE_APPLICATION2;
  box.doModal();
}

// One selected certificate: asked, removed at the service, then the list item; the name of a
// peer that is connected and authenticated now is kept for the notice.
bool CCECertificateBrowserWnd::removeOne(int index, CString &stillAuthenticated) {
  const LUM_MMS_TCertificateInfo *info = recordOf(m_list, index);
  CString question;
  question.Format(LoadedString(IDS_CE_CERT_REMOVE_QUESTION), static_cast<LPCTSTR>(peerMarkupText(m_list.getItemText(index))));
  if (ShowMessageBox(m_pOwner, question, LoadedString(IDS_CE_CERT_REMOVE_CAPTION), MB_YESNO) != IDYES) return false;
  // The record is deleted further down, but the id is needed for two service calls, so it is
  // copied out first.
  const CString uid = certificateFieldText(info->m_szUID);
  // A refused removal leaves item and record in place, so the list still shows what the service
  // holds.
  if (FAILED(m_pMMS->removePeerCertificate(const_cast<LPWSTR>(static_cast<LPCWSTR>(uid))))) return false;
  unsigned int user = 0;
  LUM_MMS_TUserInfo record{};
  // The name is filled in only if the whole chain holds: the service finds a user for the id, the
  // number is neither of the two excluded values, the directory knows the user, and that user is
  // both online and authenticated. Otherwise it stays empty and no notice follows.
  if (SUCCEEDED(m_pMMS->getHUidFromUid(const_cast<LPWSTR>(static_cast<LPCWSTR>(uid)), &user)) &&
      user != 0xFFFFFFFFu && user != 0xFFFFFFFEu && CCEUserDirectory::instance().getUserInfo(user, &record) &&
      record.eStatus != LUM_MMS_EUserStatus_OFFLINE && record.eSecurityStatus == LUM_MMS_ESecurityStatuses_AUTHENTICATED)
    stillAuthenticated = CCEUserDirectory::instance().getDisplayName(user);
  delete info;
  m_list.deleteItem(index);
  return true;
}

void CCECertificateBrowserWnd::removeCertificates() {
  if (m_pMMS == nullptr) return;
  // The indices are collected before the first removal and stay good, because the list does not
  // renumber: with items 1 and 3 selected, removing 1 leaves the other at 3.
  CUIntArray selected;
  m_list.getSelectedItems(selected);
  for (INT_PTR i = 0; i < selected.GetSize(); ++i) {
    CString name;
    // A No or a failure skips just this certificate; the next one is still asked about.
    if (!removeOne(int(selected[i]), name) || name.IsEmpty()) continue;
    CString notice;
    notice.Format(LoadedString(IDS_CE_CERT_REMAINS_AUTHENTICATED), static_cast<LPCTSTR>(peerMarkupText(name)),
                  static_cast<LPCTSTR>(appName()));
    ShowMessageBox(m_pOwner, notice, LoadedString(IDS_CE_CERT_STATUS_CAPTION), MB_ICONASTERISK);
  }
  updateButtons();
}

BOOL CCECertificateBrowserWnd::OnCommand(WPARAM wParam, LPARAM) {
  switch (LOWORD(wParam)) {
  case kRefreshId: refresh(); break;
  case kViewId: viewCertificate(); break;
  case kRemoveId: removeCertificates(); break;
  case kCloseId:
    // Posted and not sent, so this handler has returned before the owner acts on it, even if the
    // owner then destroys this window.
    if (m_pOwner && m_pOwner->m_hWnd) ::PostMessage(m_pOwner->m_hWnd, WM_SHAREDFILEDIALOGREPLY, kCloseId, 0);
    break;
  default: return FALSE;
  }
  return TRUE;
}

BOOL CCECertificateBrowserWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT *) {
  const auto *header = reinterpret_cast<const NMHDR *>(lParam);
  if (header != nullptr && header->idFrom == kListId && header->code == NEB_LCN_SELCHANGED) updateButtons();
  return FALSE;
}

void CCECertificateBrowserWnd::paint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT client{};
  GetClientRect(&client);
  FillBandedBackground(dc, client, 20, m_hTitleBrush, m_hBodyBrush);
  CCEUIContext &context = CCEUIContext::instance();
  if (context.m_pImageList16) ImageList_Draw(context.m_pImageList16->GetSafeHandle(), 18, dc, 2, 2, ILD_TRANSPARENT);
  HGDIOBJ old = ::SelectObject(dc, context.m_hFontBold);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
  // The title is centred on the 16 pixel icon, which starts at y = 2: text 12 high is drawn at (16
  // - 12) / 2 + 2 = 4.
  SIZE size{};
  ::GetTextExtentPoint32(dc, m_strTitle, m_strTitle.GetLength(), &size);
  ::ExtTextOut(dc, 20, (16 - int(size.cy)) / 2 + 2, 0, nullptr, m_strTitle, UINT(m_strTitle.GetLength()), nullptr);
  ::SelectObject(dc, old);
  ::EndPaint(m_hWnd, &ps);
}

LRESULT CCECertificateBrowserWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The test for 0 keeps WM_NULL from matching should the message's id be 0. Storing the pointer
  // does not fill the list; that takes a call of refresh().
  if (message == WM_COMPTR_NOTIFY && message != 0) {
    if (wParam == 2) m_pMMS = reinterpret_cast<LUM_MMS_IService *>(lParam);
    return 0;
  }
  if (message == WM_APP_CANCELALLFLOATERS && message != 0) {
    if (m_tip.m_hWnd && m_tip.isShown()) m_tip.showAt(FALSE, POINT{0, 0});
    return 0;
  }
  switch (message) {
  case WM_PAINT: paint(); return 0;
  // Reports the background as erased, since paint() fills the whole client area; erasing first
  // would flicker.
  case WM_ERASEBKGND: return 1;
  case WM_SIZE: layout(LOWORD(lParam), HIWORD(lParam)); break;
  case WM_CTLCOLORDLG:
    // lParam is the asking control. The close box lies in the title band and gets its brush, the
    // others get the body's.
    return LRESULT(m_closeBox.m_hWnd && HWND(lParam) == m_closeBox.m_hWnd ? m_hTitleBrush : m_hBodyBrush);
  case WM_DESTROY:
    // Must run before the list window is destroyed below: after that the records could no longer
    // be reached.
    clearList();
    for (CWnd *child : {static_cast<CWnd *>(&m_closeBox), static_cast<CWnd *>(&m_list), static_cast<CWnd *>(&m_refresh),
                        static_cast<CWnd *>(&m_view), static_cast<CWnd *>(&m_remove), static_cast<CWnd *>(&m_tip)})
      if (child->m_hWnd) child->DestroyWindow();
    break;
  default: break;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}
