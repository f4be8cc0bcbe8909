// The print-files pane: opening for a host, the host's checks and the chooser, the filter from
// the printer's file types, the files with their fixed limit, Print and Close to the frame, and
// the host field's drawing.
#include "CCEPrintFilesWnd.h"
#include "CEPaneHeader.h"

#include "CCEUIContext.h"
#include "CCEUserChooserDlg.h"
#include "CEHelpers.h"
#include "CEMessages.h"
#include "CEPaneFiles.h"
#include "CEResource.h"
#include "NEB_CFileDialog.h"

#include <objbase.h>

#include <algorithm>

namespace {

// These ids name the child controls, and two of them also leave the pane: kPrintPrintId and
// kPrintCloseId are the wParam of WM_PRINTFILEDIALOGREPLY, by which the frame tells Print from
// Close.
const UINT kPrintCloseId = 1018;
const UINT kPrintFilesId = 1000;
const UINT kPrintHostId = 1040;
const UINT kPrintAddFilesId = 1021;
const UINT kPrintRemoveFileId = 1022;
const UINT kPrintPrintId = 1180;
const int kPrintHeaderBand = 20;
const int kPrintTitleIcon = 17;
const int kPrintAddFilesIcon = 12;
const int kPrintRemoveFileIcon = 13;
const COLORREF kPrintBody = RGB(239, 244, 11);
const COLORREF kPrintHeader = RGB(128, 128, 128);
const COLORREF kPrintNoHost = RGB(128, 128, 128);
// A width and height in pixels, unlike the other icon constants here, which are indexes into an
// image list.
const int kPrintHostIcon = 12;

// The service's strings and their array, freed as it allocated them.
void freeTypes(LPWSTR *types, int count) {
  // A null array returns before the count is used. Single null entries need no test, because
  // CoTaskMemFree ignores null.
  if (types == nullptr) return;
  for (int at = 0; at < count; ++at) ::CoTaskMemFree(types[at]);
  ::CoTaskMemFree(types);
}

} // namespace

// The map holds just creation, destruction, size and paint. Presses and list notices come through
// the OnCommand and OnNotify overrides, and the application's own messages are taken in WindowProc
// before this map is searched.
BEGIN_MESSAGE_MAP(CCEPrintFilesWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CCEPrintFilesWnd::CCEPrintFilesWnd() {
  // Both brushes live as long as the pane, because WindowProc hands their handles to Windows as
  // the answer to the colour messages.
  m_brBody.CreateSolidBrush(kPrintBody);
  m_brHeader.CreateSolidBrush(kPrintHeader);
  m_strTitle = LoadedString(IDS_CE_PRINT_FILES_TITLE);
}

// Destroying the window here, while the object is still a whole CCEPrintFilesWnd, lets OnDestroy
// run with its controls and lists alive; in the base destructor it would be too late.
CCEPrintFilesWnd::~CCEPrintFilesWnd() {
  if (::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CCEPrintFilesWnd::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  // Set before the window is made, because OnCreate already runs inside CWnd::Create.
  m_pFrame = parent;
  const CString windowClass = AfxRegisterWndClass(0);
  // WS_POPUP is taken out because it cannot be combined with WS_CHILD. WS_CLIPCHILDREN keeps the
  // pane's own painting off its controls.
  return CWnd::Create(windowClass, nullptr, (style & ~WS_POPUP) | WS_CHILD | WS_CLIPCHILDREN, rect, parent, id);
}

int CCEPrintFilesWnd::OnCreate(CREATESTRUCT *createStruct) {
  if (CWnd::OnCreate(createStruct) == -1) return -1;
  // The controls come first: layout asks the buttons for their preferred sizes and does nothing
  // until they exist.
  createControls();
  layout();
  return 0;
}

void CCEPrintFilesWnd::createControls() {
  CCEUIContext &context = CCEUIContext::instance();
  const RECT none{0, 0, 0, 0};
  const DWORD child = WS_CHILD | WS_VISIBLE;
  m_btnClose.Create(TEXT(""), child | 0x10, none, this, kPrintCloseId);
  m_btnClose.setIcons(16, 16, IDI_CE_CLOSE, IDI_CE_CLOSE_PRESSED);
  m_btnHost.Create(LoadedString(IDS_CE_PRINT_FILES_USER), child | WS_BORDER, none, this, kPrintHostId);
  m_btnAddFiles.Create(LoadedString(IDS_CE_PRINT_FILES_ADD_FILES), child | WS_BORDER, none, this, kPrintAddFilesId);
  m_btnAddFiles.setIcon(context.m_pImageList12.get(), kPrintAddFilesIcon, -1);
  // Starts disabled, as does Print, because the list is still empty; updateButtons enables them
  // later.
  m_btnRemoveFile.Create(TEXT(""), child | WS_BORDER | WS_DISABLED, none, this, kPrintRemoveFileId);
  m_btnRemoveFile.setIcon(context.m_pImageList12.get(), kPrintRemoveFileIcon, -1);
  m_tips.add(m_btnRemoveFile, IDS_CE_TIP_REMOVE_FILE);
  m_files.Create(0, child | WS_BORDER, none, this, kPrintFilesId);
  m_files.setImageList(context.m_pSystemImageList.get());
  m_files.setIconSize(12, 12);
  m_files.setEmptyText(LoadedString(IDS_CE_PRINT_FILES_NO_FILES));
  m_files.enableBasicNotify(TRUE);
  m_files.enableSelChangeNotify(TRUE);
  // Print is created last on purpose: layout takes its window as the sign that all the other
  // controls exist, so a control added after it could be laid out too early.
  m_btnPrint.Create(LoadedString(IDS_CE_PRINT), child | WS_BORDER | WS_DISABLED, none, this, kPrintPrintId);
  for (CWnd *control : {static_cast<CWnd *>(&m_btnHost), static_cast<CWnd *>(&m_btnAddFiles),
                        static_cast<CWnd *>(&m_btnRemoveFile), static_cast<CWnd *>(&m_files),
                        static_cast<CWnd *>(&m_btnPrint)})
    control->SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
}

void CCEPrintFilesWnd::OnDestroy() {
  m_hHost = NoHost;
  m_aFiles.RemoveAll();
  // The list is emptied while its window still exists; the loop below then destroys the controls.
  cepanefiles::removeAll(m_files);
  for (CWnd *control : {static_cast<CWnd *>(&m_btnClose), static_cast<CWnd *>(&m_btnHost),
                        static_cast<CWnd *>(&m_btnAddFiles), static_cast<CWnd *>(&m_btnRemoveFile),
                        static_cast<CWnd *>(&m_files), static_cast<CWnd *>(&m_btnPrint)})
    control->DestroyWindow();
  CWnd::OnDestroy();
}

// -- opening and the host

void CCEPrintFilesWnd::openForPrinterHost(const CDWordArray &users) {
  // The flag serves one opening: it keeps the host and the files as they were and is cleared at
  // once, so the next opening starts afresh unless it is set again.
  if (m_bKeepContents) {
    m_bKeepContents = FALSE;
  } else {
    // Only the first user counts; an empty array opens the pane without a host.
    m_hHost = users.GetSize() > 0 ? unsigned(users[0]) : NoHost;
    m_aFiles.RemoveAll();
    cepanefiles::removeAll(m_files);
  }
  // A kept host is checked too, since it may have changed meanwhile. The check must come before
  // updateButtons, which reads the record it stores.
  validateHost();
  updateButtons();
  if (::IsWindow(m_hWnd)) InvalidateRect(&m_hostField, FALSE);
}

// Takes the host's current record; an unauthenticated host is dropped without a word, one that
// stopped sharing its printer is told to the frame while the pane is seen.
void CCEPrintFilesWnd::validateHost() {
  // Without a host the name, colour and images keep their last values, so readers must test
  // m_hHost first, as hostText and paintHost do.
  if (m_hHost == NoHost) return;
  CCEUserDirectory &directory = CCEUserDirectory::instance();
  LUM_MMS_TUserInfo info{};
  // A failed lookup leaves a zeroed record. Its printer sharing is off, so one of the two tests
  // below drops the host.
  if (!directory.getUserInfo(m_hHost, &info)) info = LUM_MMS_TUserInfo{};
  m_hostInfo = info;
  _LC_ITEMINFO item;
  directory.fillListItem(m_hostInfo, item, FALSE);
  m_strHostName = item.text;
  m_hostColor = item.color == NEB_LC_DEFAULTCOLOR ? RGB(0, 0, 0) : item.color;
  m_hostImage = item.image;
  m_hostStateImage = item.stateImage;
  // This test comes first: once it has cleared the host, the sharing test below is skipped and no
  // message goes to the frame.
  if (directory.isNotAuthenticatedStatus(info.eSecurityStatus)) m_hHost = NoHost;
  if (m_hHost != NoHost && !info.bPrinterSharingEnabled) {
    // Posted before the handle is cleared, because the message carries it.
    if (IsWindowVisible()) postToFrame(WM_PSS_NOTSHARINGPRINTER, m_hHost);
    m_hHost = NoHost;
  }
}

// Judges the record from the last validateHost, not a fresh one. An offline host therefore stays
// chosen and shown, but Print is disabled until a later check finds it back.
bool CCEPrintFilesWnd::hostCanPrint() const {
  return m_hHost != NoHost && m_hostInfo.eStatus != LUM_MMS_EUserStatus_OFFLINE && m_hostInfo.bPrinterSharingEnabled;
}

CString CCEPrintFilesWnd::hostText() const {
  return m_hHost == NoHost ? LoadedString(IDS_CE_PRINT_FILES_NO_USER) : m_strHostName;
}

void CCEPrintFilesWnd::listedPaths(CStringArray &out) const { cepanefiles::listedPaths(m_files, out); }

// -- the printer's file types

// One entry of all the types the printer takes, then one per type, lower case without a leading
// dot; a failed call leaves the first entry with an empty pattern list.
void CCEPrintFilesWnd::buildFilter() {
  m_strFilter.Empty();
  CString patterns;
  int count = 0;
  LPWSTR *types = nullptr;
  // Without a service, or when the call fails, the loop is skipped and just the all-types entry is
  // built.
  if (m_pPSS != nullptr && SUCCEEDED(m_pPSS->getSupportedFileTypes(&count, &types)) && types != nullptr) {
    const CString entry = LoadedString(IDS_CE_PRINT_FILES_TYPE_FILTER);
    for (int at = 0; at < count; ++at) {
      CString type;
      if (types[at] != nullptr) type = types[at];
      type.MakeLower();
      // Takes off one leading dot. The types ".PDF" and "txt" become "pdf" and "txt", and the
      // patterns grow to "*.pdf; *.txt".
      if (type.Left(1) == TEXT(".")) type = type.Mid(1);
      CString upper = type;
      upper.MakeUpper();
      CString line;
      // The string resource must hold exactly three string slots, filled in this order: the type
      // in upper case, then twice in lower case.
      line.Format(entry, static_cast<LPCTSTR>(upper), static_cast<LPCTSTR>(type), static_cast<LPCTSTR>(type));
      m_strFilter += line;
      if (!patterns.IsEmpty()) patterns += TEXT("; ");
      patterns += TEXT("*.") + type;
    }
  }
  // Stands outside the condition so that an array is freed whatever the call returned; the texts
  // were already copied into CStrings.
  freeTypes(types, count);
  CString all;
  all.Format(LoadedString(IDS_CE_PRINT_FILES_ALL_TYPES), static_cast<LPCTSTR>(patterns));
  // The all-types entry can be made only after the loop has gathered every pattern, yet it has to
  // stand first in the filter.
  m_strFilter = all + m_strFilter + TEXT("|");
}

// -- commands

void CCEPrintFilesWnd::postToFrame(UINT message, WPARAM wParam) {
  // Posted rather than sent, so the pane's own handler returns before the frame acts on the
  // message.
  if (m_pFrame != nullptr && ::IsWindow(m_pFrame->m_hWnd)) m_pFrame->PostMessage(message, wParam, 0);
}

void CCEPrintFilesWnd::OnPrint() {
  // The message carries only the button's id, so the paths are put into m_aFiles before it is
  // posted. Close does not refresh that array.
  cepanefiles::listedPaths(m_files, m_aFiles);
  postToFrame(WM_PRINTFILEDIALOGREPLY, kPrintPrintId);
}

void CCEPrintFilesWnd::OnClose() { postToFrame(WM_PRINTFILEDIALOGREPLY, kPrintCloseId); }

void CCEPrintFilesWnd::OnChooseHost() {
  CCEUserChooserDlg chooser(GetParent());
  chooser.setPrompt(LoadedString(IDS_CE_PRINT_FILES_CHOOSE_USER));
  chooser.clearExcludedUsers();
  // The present host is left out of the choice, since picking it again would change nothing.
  if (m_hHost != NoHost) {
    CDWordArray host;
    host.Add(m_hHost);
    chooser.setExcludedUsers(host);
  }
  chooser.setNeedPrinterSharing(TRUE);
  const LUM_MMS_EUserStatus away[] = {LUM_MMS_EUserStatus_AWAY, LUM_MMS_EUserStatus_DND, LUM_MMS_EUserStatus_OFFLINE};
  chooser.setExcludedStatuses(away, 3);
  chooser.setMode(0);
  chooser.setExcludeUnauthenticated(TRUE);
  // Cancel, or an empty selection below, leaves the present host as it was.
  if (chooser.DoModal() != IDOK) return;
  CCEUserSelection chosen;
  chooser.getSelection(chosen);
  if (chosen.users().empty()) return;
  m_hHost = chosen.users().front().hUser;
  // The chosen user goes through the same check as any host, so the pane can still end up without
  // one. The listed files stay.
  validateHost();
  updateButtons();
  InvalidateRect(&m_hostField, FALSE);
}

// Chosen files join in order while fewer than five are listed; the rest are dropped without a
// notice. A path the services cannot carry is refused by name.
void CCEPrintFilesWnd::OnAddFiles() {
  if (m_files.getItemCount() >= MaxFiles) return;
  CFileDialogRequest request;
  request.m_nMode = CFileDialogRequest::modeOpen;
  request.m_bMultiple = TRUE;
  request.m_bAnywhere = TRUE;
  // The filter is the one buildFilter made when the printer service was announced.
  request.m_strFilter = m_strFilter;
  request.m_strTitle = LoadedString(IDS_CE_ADD_FILES_TITLE);
  NEB_CFileDialog dialog(request, GetParent());
  dialog.setLabels(cepanefiles::dialogLabels());
  if (dialog.DoModal() != IDOK) return;
  // The limit is tested against the list before each file, so a duplicate or refused path uses up
  // no place. With three files listed and four chosen, the first a duplicate, the next two fill
  // the list to five and the last is dropped.
  for (int at = 0; at < dialog.getFileCount() && m_files.getItemCount() < MaxFiles; ++at) {
    const CString path = dialog.getPathName(at);
    if (!cepanefiles::fits(path)) cepanefiles::refuseLongPath(this, path, IDS_CE_PRINT_FILES_PATH_TOO_LONG, IDS_CE_PRINT_FILES_TITLE);
    else if (!cepanefiles::isListed(m_files, path)) cepanefiles::addFile(m_files, path);
  }
  updateButtons();
}

void CCEPrintFilesWnd::OnRemoveFile() {
  // The count may now be below the limit or zero, so all three buttons are judged again.
  cepanefiles::removeSelected(m_files);
  updateButtons();
}

// Works out the three states afresh from the list and the host and remembers nothing, so it has to
// be called after every change to the files, the selection or the host record.
void CCEPrintFilesWnd::updateButtons() {
  m_btnAddFiles.EnableWindow(m_files.getItemCount() < MaxFiles);
  m_btnRemoveFile.EnableWindow(m_files.getSelectedCount() > 0);
  m_btnPrint.EnableWindow(m_files.getItemCount() > 0 && hostCanPrint());
}

BOOL CCEPrintFilesWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // A zero lParam means a menu or accelerator rather than a control, so an equal id from there
  // does not count as a press.
  if (lParam == 0) return CWnd::OnCommand(wParam, lParam);
  if (id == kPrintCloseId) OnClose();
  else if (id == kPrintHostId) OnChooseHost();
  else if (id == kPrintAddFilesId) OnAddFiles();
  else if (id == kPrintRemoveFileId) OnRemoveFile();
  else if (id == kPrintPrintId) OnPrint();
  else return CWnd::OnCommand(wParam, lParam);
  return TRUE;
}

BOOL CCEPrintFilesWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const auto *header = reinterpret_cast<const NMHDR *>(lParam);
  if (header->idFrom != kPrintFilesId) return CWnd::OnNotify(wParam, lParam, result);
  // A new selection matters to Remove. A click opens the file dialog only while the list is empty,
  // so clicking a listed file just selects it.
  if (header->code == NEB_LCN_SELCHANGED) updateButtons();
  else if (header->code == UINT(NM_CLICK) && m_files.getItemCount() == 0) OnAddFiles();
  *result = 0;
  return TRUE;
}

LRESULT CCEPrintFilesWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The printer service arrives by message, with its pointer in lParam. The filter depends on it
  // and is rebuilt each time.
  if (message == WM_COMPTR_NOTIFY && wParam == 6) {
    m_pPSS = reinterpret_cast<NEB_PSS_IService *>(lParam);
    buildFilter();
    return 0;
  }
  if (message == WM_USER_INFOCHANGE) {
    // A change to any other user is ignored. For the host, the record, the buttons and the drawn
    // field are renewed in that order, since each of the later steps reads the record.
    if (m_hHost != NoHost && unsigned(wParam) == m_hHost) {
      validateHost();
      updateButtons();
      InvalidateRect(&m_hostField, FALSE);
    }
    return 0;
  }
  // the host field takes a new name at the host's next check
  if (message == WM_DISPLAYNAMECHANGE) return 0;
  if (message == WM_CTLCOLORBTN || message == WM_CTLCOLORDLG || message == WM_CTLCOLORSTATIC) {
    ::SetBkMode(HDC(wParam), TRANSPARENT);
    // The close button lies on the grey header band and the other controls on the body, so each
    // gets the brush that matches what is behind it. The brushes stay the pane's own.
    const bool close = HWND(lParam) == m_btnClose.m_hWnd;
    return LRESULT((close ? m_brHeader : m_brBody).GetSafeHandle());
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// -- layout and painting

void CCEPrintFilesWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  layout();
}

void CCEPrintFilesWnd::layout() {
  // Size messages that come before the controls exist are ignored; OnCreate calls layout once they
  // do.
  if (!::IsWindow(m_btnPrint.m_hWnd)) return;
  CRect client;
  GetClientRect(&client);
  const int margin = 5;
  const int rowHeight = 18;
  m_btnClose.MoveWindow(client.right - 18, client.top + 2, 16, 16);
  const int hostWidth = int(m_btnHost.getPreferredSize().cx) + 5;
  m_btnHost.MoveWindow(margin, 25, hostWidth, rowHeight);
  // The host field is a painted rectangle, not a control. It takes the rest of the row beside the
  // button, and code that changes the host must invalidate it.
  m_hostField = CRect(margin + hostWidth + 3, 25, client.right - margin, 25 + rowHeight);
  const int bottomRow = client.bottom - margin - rowHeight;
  // The list ends 28 pixels above the bottom and the button row starts 23 above it, which leaves a
  // gap of 5. In a client area of 240 by 300 the list is 230 by 224, ends at 272, and the row
  // starts at 277. A tiny pane gives zero, never a negative size.
  m_files.MoveWindow(margin, 48, std::max(0, int(client.right) - 2 * margin), std::max(0, int(client.bottom) - 28 - 48));
  const int addWidth = int(m_btnAddFiles.getPreferredSize().cx);
  m_btnAddFiles.MoveWindow(margin, bottomRow, addWidth, rowHeight);
  m_btnRemoveFile.MoveWindow(margin + addWidth + 5, bottomRow, 18, 18);
  const int printWidth = int(m_btnPrint.getPreferredSize().cx) + 20;
  m_btnPrint.MoveWindow(client.right - margin - printWidth, bottomRow, printWidth, rowHeight);
  Invalidate(FALSE);
}

// Reports the background as erased, leaving all drawing to OnPaint and avoiding a flash in
// between.
BOOL CCEPrintFilesWnd::OnEraseBkgnd(CDC *) { return TRUE; }

void CCEPrintFilesWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // The header painting hands back the font that was selected before it. paintHost selects others
  // without restoring them, so this one is put back once, at the end.
  const HGDIOBJ oldFont =
      paintPaneHeader(dc, client, {kPrintHeaderBand, m_brHeader, m_brBody, kPrintTitleIcon, m_strTitle, 18, DT_LEFT | DT_VCENTER | DT_SINGLELINE});
  paintHost(dc);
  dc.SelectObject(oldFont);
}

// The name in the field's font, cut by whole characters to the field less both icons.
CSize CCEPrintFilesWnd::fitHostName(CDC &dc, CString &name) {
  CCEUIContext &context = CCEUIContext::instance();
  const bool italic = CCEUserDirectory::instance().isNotAuthenticatedStatus(m_hostInfo.eSecurityStatus);
  // The font stays selected on return, because the name must be drawn in the font it was measured
  // with. Callers restore the old one.
  dc.SelectObject(HGDIOBJ(italic ? context.m_hFontItalic : context.m_hFontText));
  name = m_strHostName;
  // Shortens the caller's copy; m_strHostName stays whole. A field 150 wide leaves 150 - 24 - 3 =
  // 123 pixels for the name.
  return FitTextWithEllipsis(name, &dc, m_hostField.Width() - 2 * kPrintHostIcon - 3, TRUE);
}

CString CCEPrintFilesWnd::fittedHostName() {
  CClientDC dc(this);
  // Selected mainly to learn the old font for restoring, since fitHostName selects its own.
  const HGDIOBJ oldFont = dc.SelectObject(HGDIOBJ(CCEUIContext::instance().m_hFontText));
  CString name;
  fitHostName(dc, name);
  dc.SelectObject(oldFont);
  return name;
}

// No host: the grey notice. A host: its icon, its name shortened to the field, in its colour
// (italic while unauthenticated), and its state image behind the name.
void CCEPrintFilesWnd::paintHost(CDC &dc) {
  CCEUIContext &context = CCEUIContext::instance();
  CRect field = m_hostField;
  if (m_hHost == NoHost) {
    dc.SelectObject(HGDIOBJ(context.m_hFontText));
    dc.SetTextColor(kPrintNoHost);
    const CString text = LoadedString(IDS_CE_PRINT_FILES_NO_USER);
    // DT_NOPREFIX here and for the name below shows an '&' as it stands instead of underlining the
    // next letter.
    dc.DrawText(text, &field, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    return;
  }
  const int icon = kPrintHostIcon;
  // Centres the icon: in the 18-pixel row it starts 3 pixels below the field's top.
  const int top = field.top + (field.Height() - icon) / 2;
  // A negative index means that there is no image to draw; the state image below follows the same
  // rule.
  if (context.m_pImageList12 != nullptr && m_hostImage >= 0)
    context.m_pImageList12->Draw(&dc, m_hostImage, CPoint(field.left, top), ILD_TRANSPARENT);
  dc.SetTextColor(m_hostColor);
  CString name;
  const CSize size = fitHostName(dc, name);
  // The rectangle is as wide as the measured name, so its right edge also places the state image
  // directly behind a short name.
  CRect text(field.left + icon + 1, field.top, field.left + icon + 1 + size.cx, field.bottom);
  dc.DrawText(name, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (context.m_pImageList8 != nullptr && m_hostStateImage >= 0)
    context.m_pImageList8->Draw(&dc, m_hostStateImage, CPoint(text.right + 1, field.top + (field.Height() - 8) / 2),
                                ILD_TRANSPARENT);
}
