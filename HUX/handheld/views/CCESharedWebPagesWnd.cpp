// The shared-web-pages pane: the peer's pages from the resource manager, their change events,
// Open from a freshly read list, the peer chooser and Close.
#include "CCESharedWebPagesWnd.h"
#include "CEPaneHeader.h"

#include "CCEUIContext.h"
#include "CCEUserChooserDlg.h"
#include "CEHelpers.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "LUM_CError.h"
#include "objbase.h"
#include "shellapi.h"

#include <algorithm>

namespace {

// Lists one peer's shared web pages as links and hands a chosen address to the browser.
// openForUsers and OnChooseUser set m_hPeer, then readPeer caches what OnPaint draws and fill
// rebuilds the list. A resource event goes through onChange, which merges a fresh list into the
// shown one. Items keep just the resource handle, so openItem asks the service again for the
// address. The service pointer arrives by WM_COMPTR_NOTIFY; until then readPages returns nothing
// and the list stays empty.
const UINT kPagesCloseId = 1018;
const UINT kPagesUserId = 1040;
const UINT kPagesListId = 1001;
const UINT kPagesOpenId = 1279;
const int kPagesTitleBand = 20;
const int kPagesTitleIcon = 14;
const int kPagesPageImage = 25;
const DWORD kPagesListStyles = 0x7D;
const DWORD kPagesListExStyle = 0x20000;
const COLORREF kPagesBody = RGB(134, 248, 7);
const COLORREF kPagesBand = RGB(128, 128, 128);

bool pageAddressStartsWith(const CString &text, const TCHAR *prefix) {
  const int length = int(std::char_traits<TCHAR>::length(prefix));
  return text.GetLength() > length && text.Left(length).CompareNoCase(prefix) == 0;
}

// Does nothing when no global error handler is set. The trace carries fixed text, not the refused
// address.
void tracePageRefused() {
  if (LUM_CError::m_pcErrorHandlerGlb != nullptr)
    LUM_CError::m_pcErrorHandlerGlb->trace(0x20, LUM_ETraceDirection_INFO, TEXT(__FILE__), __LINE__, TEXT("CCESharedWebPagesWnd"),
                                           TEXT("openItem"), TEXT("a page address that is not http or https is not opened"));
}

} // namespace

BEGIN_MESSAGE_MAP(CCESharedWebPagesWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CCESharedWebPagesWnd::CCESharedWebPagesWnd() {
  // Both brushes live as long as the pane, because WindowProc returns their handles to controls,
  // which use them without owning them.
  m_brBody.CreateSolidBrush(kPagesBody);
  m_brGrey.CreateSolidBrush(kPagesBand);
}

CCESharedWebPagesWnd::~CCESharedWebPagesWnd() {
  // Destroying the window here, while the object is still this class, lets OnDestroy run. In the
  // base destructor the message map of this class would no longer be reached.
  if (::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CCESharedWebPagesWnd::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  m_pFrame = parent;
  const CString windowClass = AfxRegisterWndClass(0);
  // WS_POPUP and WS_CHILD exclude each other, so the first is removed. WS_CLIPCHILDREN keeps the
  // pane's own painting off its controls.
  return CWnd::Create(windowClass, nullptr, (style & ~WS_POPUP) | WS_CHILD | WS_CLIPCHILDREN, rect, parent, id);
}

int CCESharedWebPagesWnd::OnCreate(CREATESTRUCT *createStruct) {
  if (CWnd::OnCreate(createStruct) == -1) return -1;
  // The controls must exist before layout, which returns at once while the Open button has no
  // window.
  createControls();
  layout();
  return 0;
}

// The controls start with an empty rectangle, and layout places them. Open is created last, so its
// window tells layout that the others have been created as well.
void CCESharedWebPagesWnd::createControls() {
  CCEUIContext &context = CCEUIContext::instance();
  const RECT none{0, 0, 0, 0};
  const DWORD child = WS_CHILD | WS_VISIBLE;
  m_btnClose.Create(TEXT(""), child | 0x10, none, this, kPagesCloseId);
  m_btnClose.setIcons(16, 16, IDI_CE_CLOSE, IDI_CE_CLOSE_PRESSED);
  m_btnUser.Create(LoadedString(IDS_CE_PAGES_USER), child | WS_BORDER, none, this, kPagesUserId);
  m_list.Create(kPagesListExStyle, child | kPagesListStyles, none, this, kPagesListId);
  m_list.setImageList(context.m_pImageList16.get(), 0);
  m_list.setNotifyFlags(NEB_MCNF_PLAIN | NEB_MCNF_SELECTION);
  m_btnOpen.Create(LoadedString(IDS_CE_PAGES_OPEN), child | WS_BORDER | WS_DISABLED, none, this, kPagesOpenId);
  for (CWnd *control : {static_cast<CWnd *>(&m_btnUser), static_cast<CWnd *>(&m_list), static_cast<CWnd *>(&m_btnOpen)})
    control->SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
}

void CCESharedWebPagesWnd::OnDestroy() {
  // Destroying a control clears its m_hWnd, so a late layout call stops at its first test.
  for (CWnd *control : {static_cast<CWnd *>(&m_btnClose), static_cast<CWnd *>(&m_btnUser), static_cast<CWnd *>(&m_list),
                        static_cast<CWnd *>(&m_btnOpen)})
    control->DestroyWindow();
  CWnd::OnDestroy();
}

// -- the peer and the list

void CCESharedWebPagesWnd::openForUsers(const CDWordArray &users) {
  // The pane shows one peer: {12, 15} lists the pages of 12, and an empty array gives NoPeer, for
  // which readPages returns nothing. readPeer and fill both work from m_hPeer, so it is set first.
  m_hPeer = users.GetSize() > 0 ? unsigned(users[0]) : NoPeer;
  readPeer();
  fill();
}

void CCESharedWebPagesWnd::readPeer() {
  // Both cached records are reset first, so nothing of the previous peer is painted when there is
  // no peer or its lookup fails.
  m_peerInfo = LUM_MMS_TUserInfo{};
  m_peerItem = _LC_ITEMINFO{};
  if (m_hPeer != NoPeer) {
    CCEUserDirectory &directory = CCEUserDirectory::instance();
    if (!directory.getUserInfo(m_hPeer, &m_peerInfo)) m_peerInfo = LUM_MMS_TUserInfo{};
    // Set after the lookup, so a peer unknown to the directory still passes its handle to
    // fillListItem.
    m_peerInfo.nId = m_hPeer;
    directory.fillListItem(m_peerInfo, m_peerItem, FALSE);
  }
  Invalidate(FALSE);
}

// The peer's pages as the service lists them now; its array is freed here.
std::vector<LUM_MMS_TSharedResource> CCESharedWebPagesWnd::readPages() const {
  std::vector<LUM_MMS_TSharedResource> pages;
  if (m_pResourceMgr == nullptr || m_hPeer == NoPeer) return pages;
  int count = 0;
  LUM_MMS_TSharedResource *list = nullptr;
  const HRESULT result = m_pResourceMgr->getPeerResourceList(m_hPeer, LUM_MMS_EResourceType_WEB_PAGE, &count, &list);
  // A failed call, a null array or a count of zero leaves the vector empty; callers can't tell
  // these cases apart.
  if (SUCCEEDED(result) && list != nullptr && count > 0) pages.assign(list, list + count);
  if (list != nullptr) CoTaskMemFree(list);
  for (LUM_MMS_TSharedResource &page : pages) {
    // Ends both texts at the last element of their arrays, so that building a CString from them
    // can't read past the array.
    page.wszDisplayName[LUM_MMS_RESOURCE_NAME_MAX] = 0;
    page.wszURL[LUM_MMS_RESOURCE_URL_MAX] = 0;
  }
  return pages;
}

void CCESharedWebPagesWnd::fill() {
  m_list.lockUpdate(TRUE);
  m_list.deleteAllItems();
  // The new items have no selection yet, so Open goes off until a selection change calls
  // updateOpen.
  m_btnOpen.EnableWindow(FALSE);
  for (const LUM_MMS_TSharedResource &page : readPages()) addPage(page);
  m_list.lockUpdate(FALSE);
}

void CCESharedWebPagesWnd::addPage(const LUM_MMS_TSharedResource &page) {
  NEB_MCItemInfo item;
  item.mask = NEB_MCIF_TEXT | NEB_MCIF_IMAGE | NEB_MCIF_DATA | NEB_MCIF_STATE;
  item.text = page.wszDisplayName;
  item.image = kPagesPageImage;
  // The resource handle is the item's identity: findPage, onChange and openItem match by it, never
  // by name or position.
  item.data = page.hResource;
  item.stateMask = NEB_MCIS_LINK;
  item.state = NEB_MCIS_LINK;
  m_list.insertItem(item, NEB_MCI_ROOT, NEB_MCI_LAST);
}

int CCESharedWebPagesWnd::findPage(unsigned int hResource) const {
  // Item handle 0 means none, both as the end of the walk and as this method's result for a page
  // that isn't listed.
  for (int item = m_list.getNextItem(NEB_MCI_FIRST, 0); item != 0; item = m_list.getNextItem(0, item))
    if (m_list.getItemData(item) == hResource) return item;
  return 0;
}

// Collects the handles before they are used, so onChange can delete items without stepping on from
// one that is already gone.
std::vector<int> CCESharedWebPagesWnd::itemHandles() const {
  std::vector<int> items;
  for (int item = m_list.getNextItem(NEB_MCI_FIRST, 0); item != 0; item = m_list.getNextItem(0, item))
    items.push_back(item);
  return items;
}

// Items of withdrawn pages go, the others keep their place and take the new name; new pages
// are added at the end.
void CCESharedWebPagesWnd::onChange(unsigned int hPeer, int type) {
  // The NoPeer test comes first because an event whose peer value happened to equal NoPeer would
  // otherwise match a closed pane.
  if (m_hPeer == NoPeer || hPeer != m_hPeer || type != LUM_MMS_EResourceType_WEB_PAGE) return;
  // The event names a peer and a resource type but no page, so the whole list is read again and
  // compared.
  const std::vector<LUM_MMS_TSharedResource> pages = readPages();
  m_list.lockUpdate(TRUE);
  if (pages.empty()) {
    m_list.deleteAllItems();
  } else {
    // With 3, 5, 8 listed and 5, 9, 3 read, this loop deletes 8. The next one renames 3 and 5
    // where they stand and appends 9, giving 3, 5, 9.
    for (int item : itemHandles()) {
      const UINT handle = m_list.getItemData(item);
      const bool kept = std::any_of(pages.begin(), pages.end(),
                                    [handle](const LUM_MMS_TSharedResource &page) { return page.hResource == handle; });
      if (!kept) m_list.deleteItem(item);
    }
    for (const LUM_MMS_TSharedResource &page : pages) {
      const int item = findPage(page.hResource);
      if (item == 0) {
        addPage(page);
        continue;
      }
      NEB_MCItemInfo name;
      // The mask names the text alone, so the item's resource handle and link state are not part
      // of the change.
      name.mask = NEB_MCIF_TEXT;
      name.text = page.wszDisplayName;
      m_list.setItem(item, name);
    }
  }
  m_list.lockUpdate(FALSE);
  // The selected item may have been one of those deleted, so Open is worked out again.
  updateOpen();
}

std::vector<CString> CCESharedWebPagesWnd::pageNames() const {
  std::vector<CString> names;
  // The handles come straight from the list, so each lookup finds its item. pageHandles walks the
  // same way, so equal positions in the two results mean the same page.
  for (int item : itemHandles()) names.push_back(m_list.item(item)->text);
  return names;
}

std::vector<unsigned int> CCESharedWebPagesWnd::pageHandles() const {
  std::vector<unsigned int> handles;
  for (int item : itemHandles()) handles.push_back(m_list.getItemData(item));
  return handles;
}

// -- opening a page

bool CCESharedWebPagesWnd::isWebPageAddress(const CString &address) {
  return pageAddressStartsWith(address, TEXT("http://")) || pageAddressStartsWith(address, TEXT("https://"));
}

// The page is looked up in a fresh list, so one withdrawn meanwhile opens nothing. The address
// goes to the browser as one argument, and only when it is http or https: a peer's address of
// another kind could run a program or open a local file.
void CCESharedWebPagesWnd::openItem(int item) {
  // Open passes 0 when no item is selected.
  if (item == 0) return;
  const UINT handle = m_list.getItemData(item);
  for (const LUM_MMS_TSharedResource &page : readPages()) {
    // Matching by handle finds the page even if its name or address has changed since it was
    // listed, and the current address is used.
    if (page.hResource != handle) continue;
    const CString address(page.wszURL);
    if (!isWebPageAddress(address)) {
      tracePageRefused();
      return;
    }
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof info;
    // Keeps the shell from showing its own error box when the address can't be opened.
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = TEXT("open");
    // The structure holds a pointer into address, which must therefore live until ShellExecuteEx
    // returns.
    info.lpFile = address;
    info.nShow = SW_SHOW;
    ShellExecuteEx(&info);
    return;
  }
}

void CCESharedWebPagesWnd::updateOpen() { m_btnOpen.EnableWindow(m_list.getSelectedCount() > 0); }

void CCESharedWebPagesWnd::OnChooseUser() {
  CCEUserChooserDlg chooser(m_pResourceMgr, GetParent());
  chooser.setPrompt(LoadedString(IDS_CE_PAGES_CHOOSE_USER));
  CDWordArray present;
  // The current peer isn't offered again; NoPeer is no user and is left out of the array.
  if (m_hPeer != NoPeer) present.Add(m_hPeer);
  chooser.setExcludedUsers(present);
  const LUM_MMS_EUserStatus offline[] = {LUM_MMS_EUserStatus_OFFLINE};
  chooser.setExcludedStatuses(offline, 1);
  chooser.setMode(0);
  chooser.setExcludeUnauthenticated(TRUE);
  chooser.setNeedWebPageSharing(TRUE);
  if (chooser.DoModal() != IDOK) return;
  CCEUserSelection chosen;
  chooser.getSelection(chosen);
  // Cancelling, or confirming with no user, keeps the present peer and list.
  if (chosen.users().empty()) return;
  m_hPeer = chosen.users().front().hUser;
  readPeer();
  fill();
}

void CCESharedWebPagesWnd::OnClose() {
  // Posted rather than sent, so this handler finishes before the frame acts on the reply. The pane
  // neither hides nor destroys itself.
  if (m_pFrame != nullptr && ::IsWindow(m_pFrame->m_hWnd)) m_pFrame->PostMessage(WM_SHAREDWEBPAGEDIALOGREPLY, kPagesCloseId, 0);
  // From here onChange ignores events, and readPages returns nothing until another peer is set.
  m_hPeer = NoPeer;
}

BOOL CCESharedWebPagesWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // A control's command carries its window in lParam; menu and accelerator commands have 0 there
  // and go to the base class.
  if (lParam == 0) return CWnd::OnCommand(wParam, lParam);
  switch (LOWORD(wParam)) {
  case kPagesCloseId: OnClose(); break;
  case kPagesUserId: OnChooseUser(); break;
  case kPagesOpenId: openItem(m_list.getNextWithState(0, NEB_MCIS_SELECTED)); break;
  default: return CWnd::OnCommand(wParam, lParam);
  }
  return TRUE;
}

BOOL CCESharedWebPagesWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const auto *header = reinterpret_cast<const NMHDR *>(lParam);
  if (header->idFrom != kPagesListId) return CWnd::OnNotify(wParam, lParam, result);
  // A link click opens the clicked item whatever is selected, while a selection change just
  // updates the Open button.
  if (header->code == NEB_MCN_SELCHANGED) updateOpen();
  else if (header->code == NEB_MCN_LINKCLICK) openItem(reinterpret_cast<const NEB_NMMCITEM *>(lParam)->item);
  *result = 0;
  return TRUE;
}

LRESULT CCESharedWebPagesWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_RM_EVENT) {
    onChange(unsigned(wParam), int(lParam));
    return 0;
  }
  if (message == WM_COMPTR_NOTIFY) {
    // The pointer is stored without adding a reference and the list isn't refilled; the next fill
    // or event uses the new service.
    if (wParam == 8) m_pResourceMgr = reinterpret_cast<LUM_MMS_IResourceMgr *>(lParam);
    return 0;
  }
  if (message == WM_USER_INFOCHANGE || message == WM_PREFERENCESCHANGE || message == WM_DISPLAYNAMECHANGE) {
    // An info change counts only for the shown peer, whereas the other two messages always
    // refresh. Only the peer's name line is affected, not the pages.
    if (message != WM_USER_INFOCHANGE || unsigned(wParam) == m_hPeer) readPeer();
    return 0;
  }
  if (message == WM_CTLCOLORBTN || message == WM_CTLCOLORDLG || message == WM_CTLCOLORSTATIC) {
    ::SetBkMode(HDC(wParam), TRANSPARENT);
    // The Close button lies on the grey title band and the other controls on the body, so each
    // gets the brush of what is behind it.
    const bool close = HWND(lParam) == m_btnClose.m_hWnd;
    return LRESULT((close ? m_brGrey : m_brBody).GetSafeHandle());
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// -- layout and painting

void CCESharedWebPagesWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  layout();
}

void CCESharedWebPagesWnd::layout() {
  if (!::IsWindow(m_btnOpen.m_hWnd)) return;
  CRect client;
  GetClientRect(&client);
  // Placed before the margins are taken off: in a client 240 wide it spans 223 to 239, at the
  // right end of the title band.
  m_btnClose.MoveWindow(client.right - 17, client.top + 2, 16, 16);
  client.DeflateRect(5, 5);
  const int userTop = kPagesTitleBand;
  m_btnUser.MoveWindow(client.left, userTop, m_btnUser.getPreferredSize().cx + 10, 18);
  const int listTop = userTop + 23;
  const int listBottom = client.bottom - 23;
  // With a client height of 268 the margins leave bottom at 263, so the list runs from 43 to 240
  // and Open starts at 245. In a very short pane the difference turns negative and the height is
  // held at 0.
  m_list.MoveWindow(client.left, listTop, client.Width(), std::max(0, listBottom - listTop));
  const int openWidth = int(m_btnOpen.getPreferredSize().cx) + 10;
  m_btnOpen.MoveWindow(client.left + (client.Width() - openWidth) / 2, client.bottom - 18, openWidth, 18);
  Invalidate(FALSE);
}

// TRUE reports the background as done, which avoids a flicker before OnPaint draws.
BOOL CCESharedWebPagesWnd::OnEraseBkgnd(CDC *) { return TRUE; }

void CCESharedWebPagesWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  const HGDIOBJ oldFont =
      paintPaneHeader(dc, client, {kPagesTitleBand, m_brGrey, m_brBody, kPagesTitleIcon, LoadedString(IDS_CE_PAGES_TITLE), 17, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS});
  CCEUIContext &context = CCEUIContext::instance();
  CRect userButton;
  // The rectangle comes in screen coordinates and is mapped to the pane. The button's width
  // follows its label, so the name's position is taken from the real button.
  m_btnUser.GetWindowRect(&userButton);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&userButton), 2);
  int x = userButton.right + 5;
  const int y = userButton.top;
  const bool authenticated = !CCEUserDirectory::instance().isNotAuthenticatedStatus(m_peerInfo.eSecurityStatus);
  dc.SelectObject(HGDIOBJ(m_hPeer != NoPeer && !authenticated ? context.m_hFontItalic : context.m_hFontText));
  if (m_hPeer == NoPeer) {
    dc.SetTextColor(RGB(128, 128, 128));
    dc.TextOut(x, y + 2, LoadedString(IDS_CE_PAGES_NO_USER));
  } else {
    if (context.m_pImageList16 != nullptr && m_peerItem.image >= 0)
      context.m_pImageList16->Draw(&dc, m_peerItem.image, CPoint(x, y + 1), ILD_TRANSPARENT);
    // The step is taken even when no icon was drawn, so names start at the same place.
    x += 18;
    CRect name(x, y, client.right - 17, y + 18);
    // NEB_LC_DEFAULTCOLOR is a marker, not a colour to draw with, so black replaces it.
    dc.SetTextColor(m_peerItem.color == NEB_LC_DEFAULTCOLOR ? RGB(0, 0, 0) : m_peerItem.color);
    // DT_NOPREFIX shows an "&" in a name as it is. The rectangle ends 17 short of the right edge,
    // leaving room for the state image drawn at 15.
    dc.DrawText(m_peerItem.text, &name, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    if (context.m_pImageList8 != nullptr && m_peerItem.stateImage >= 0)
      context.m_pImageList8->Draw(&dc, m_peerItem.stateImage, CPoint(client.right - 15, y + 5), ILD_TRANSPARENT);
  }
  // Puts back the font that paintPaneHeader returned, so the shared context font isn't left
  // selected when the device context is released.
  dc.SelectObject(oldFont);
}
