// The transfer status page: its list and idle text, its layout and background, and the messages
// it takes from the strip.
#include "CCETransferStatusWnd.h"

#include "CCEUIContext.h"
#include "CEEventRecords.h"
#include "CEMessages.h"
#include "CEResource.h"

namespace {

// The list takes this colour as its background in OnCreate and OnEraseBkgnd fills the page with
// it, so the margin around the list matches the list.
const COLORREF kPageColour = RGB(239, 244, 11);
const int kLingerSeconds = 10;
const int kInset = 2;
const int kIdleTextHeight = 17;

} // namespace

// The map covers creation, sizing and erasing. Notifications, static text colours and the service
// messages are picked out in WindowProc before the map is consulted.
BEGIN_MESSAGE_MAP(CCETransferStatusWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CCETransferStatusWnd::CCETransferStatusWnd() = default;

// The window goes here, while the members and this class's WindowProc still exist, because
// destroying it can still send messages to the page.
CCETransferStatusWnd::~CCETransferStatusWnd() {
  if (::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CCETransferStatusWnd::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  // The class is registered without a background brush, so the page's colour comes from
  // OnEraseBkgnd alone.
  const LPCTSTR windowClass = AfxRegisterWndClass(0);
  return CWnd::Create(windowClass, nullptr, style | WS_CHILD, rect, parent, id);
}

int CCETransferStatusWnd::OnCreate(CREATESTRUCT *createStruct) {
  if (CWnd::OnCreate(createStruct) == -1) return -1;
  CCEUIContext &context = CCEUIContext::instance();
  const RECT none{0, 0, 0, 0};
  // Without WS_VISIBLE the list starts hidden while the idle text below is created visible, which
  // is the idle state showActivity(false) restores later. Both start with an empty rectangle and
  // get their size from placeChildren.
  m_list.create(0, WS_CHILD | WS_VSCROLL, none, this, kListId);
  m_list.SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
  m_list.setAutoRefresh(kLingerSeconds);
  if (context.m_pImageList32) m_list.setImageList(context.m_pImageList32->GetSafeHandle());
  if (context.m_pImageList12) m_list.setButtonImageList(context.m_pImageList12->GetSafeHandle());
  // The current colours are read first so that setColors changes the background and leaves the
  // others as they were.
  NEB_TProgressListColors colours;
  m_list.getColors(colours);
  colours.crBackground = kPageColour;
  m_list.setColors(colours);
  CString idle;
  idle.LoadString(IDS_CE_TRANSFER_IDLE);
  m_idleText.Create(TEXT("STATIC"), idle, WS_CHILD | WS_VISIBLE | SS_CENTER, none, this, kIdleTextId);
  m_idleText.SendMessage(WM_SETFONT, WPARAM(context.m_hFontText), FALSE);
  placeChildren();
  return 0;
}

void CCETransferStatusWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  placeChildren();
}

// The list and the idle text share the same top left corner, since one is shown at a time. In a
// 200 by 100 client area the list gets (2, 2) to (198, 98) and the text (2, 2) to (198, 19). The
// handle checks allow a call before the children exist.
void CCETransferStatusWnd::placeChildren() {
  RECT area{};
  GetClientRect(&area);
  ::InflateRect(&area, -kInset, -kInset);
  if (m_list.GetSafeHwnd()) m_list.MoveWindow(&area, TRUE);
  area.bottom = area.top + kIdleTextHeight;
  if (m_idleText.GetSafeHwnd()) m_idleText.MoveWindow(&area, TRUE);
}

BOOL CCETransferStatusWnd::OnEraseBkgnd(CDC *dc) {
  RECT client{};
  GetClientRect(&client);
  const HBRUSH brush = ::CreateSolidBrush(kPageColour);
  ::FillRect(dc->GetSafeHdc(), &client, brush);
  ::DeleteObject(brush);
  // TRUE tells Windows the background is done, so it does not erase again.
  return TRUE;
}

LRESULT CCETransferStatusWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORSTATIC) {
    const HWND parent = ::GetParent(m_hWnd);
    // The parent picks the colours and brush of the idle text. Without a parent the result is 0.
    return parent ? ::SendMessage(parent, message, wParam, lParam) : 0;
  }
  if (message == WM_NOTIFY && lParam != 0) {
    onNotify(*reinterpret_cast<const NMHDR *>(lParam));
    return 0;
  }
  // 0xC000 is where the range of RegisterWindowMessage begins, so ordinary messages skip the chain
  // of comparisons. One that onServiceMessage does not know still reaches the base class.
  if (message >= 0xC000 && onServiceMessage(message, wParam, lParam)) return 0;
  return CWnd::WindowProc(message, wParam, lParam);
}

// Frees the records of the service events whatever becomes of them.
bool CCETransferStatusWnd::onServiceMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_FTS_STATUS) {
    // The record lives only until the handler returns, so a handler must copy what it wants to
    // keep.
    std::unique_ptr<CEFtsStatusRecord> record(reinterpret_cast<CEFtsStatusRecord *>(wParam));
    if (record) onFileStatus(*record);
  } else if (message == WM_FTS_QUERY) {
    delete reinterpret_cast<CEFtsQueryRecord *>(wParam);
  } else if (message == WM_FTS_SHAREDFILE_TRANS_START) {
    // onSharedTransferStart takes ownership of its record itself, so nothing is freed at this
    // point.
    onSharedTransferStart(wParam);
  } else if (message == WM_FTS_SHAREDFILE_ERROR) {
    std::unique_ptr<CEFtsSharedErrorRecord> record(reinterpret_cast<CEFtsSharedErrorRecord *>(wParam));
    if (record) onSendFailure(*record);
  } else if (message == WM_PSS_PRINTINGSTATUS) {
    std::unique_ptr<CEPssPrintingStatusRecord> record(reinterpret_cast<CEPssPrintingStatusRecord *>(wParam));
    if (record) onPrintStatus(*record);
  } else if (message == WM_NEWFILETRANSFER) {
    // The records behind WM_NEWFILETRANSFER, WM_NEWPRINTJOB and WM_FTS_FILESAVEASUPDATE are only
    // read here. They stay with the sender and must not be deleted.
    onNewFileTransfer(wParam, lParam);
  } else if (message == WM_NEWPRINTJOB) {
    onNewPrintJob(wParam, lParam);
  } else if (message == WM_FTS_FILESAVEASUPDATE) {
    onSaveAs(lParam);
  } else if (message == WM_COMPTR_NOTIFY) {
    if (wParam == 3) {
      // A null lParam clears the pointer, which is why its users test it before each call.
      m_pFTS = reinterpret_cast<LUM_FTS_IService *>(lParam);
      // the handheld exchanges files uncompressed
      if (m_pFTS) m_pFTS->setCompression(0);
    } else if (wParam == 6) {
      m_pPSS = reinterpret_cast<NEB_PSS_IService *>(lParam);
    }
  } else if (message == WM_APP_SHUTDOWN) {
    onShutdown();
  } else {
    return false;
  }
  return true;
}

void CCETransferStatusWnd::onNotify(const NMHDR &note) {
  // Both the id and the window handle must match the list, since the cast below relies on the
  // notification having come from it.
  if (note.idFrom != kListId || note.hwndFrom != m_list.m_hWnd) return;
  const int code = int(note.code);
  if (code == NEB_PLN_BUTTONCLICK) onCancelTap(reinterpret_cast<const NEB_NMPROGRESSLIST &>(note).nItem);
  else if (code == NEB_PLN_FIRSTITEM) showActivity(true);
  else if (code == NEB_PLN_EMPTY) showActivity(false);
}

void CCETransferStatusWnd::showActivity(bool active) {
  m_idleText.ShowWindow(active ? SW_HIDE : SW_SHOW);
  m_list.ShowWindow(active ? SW_SHOW : SW_HIDE);
  // SendMessage returns after the parent has handled the change, and by then the list and idle
  // text have already been switched.
  if (const HWND parent = ::GetParent(m_hWnd)) ::SendMessage(parent, active ? WM_ACTIVE_FTS : WM_INACTIVE_FTS, 0, 0);
}
