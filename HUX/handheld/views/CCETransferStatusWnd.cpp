// The transfer status page: the records that end here are freed.
#include "CCETransferStatusWnd.h"

#include "CEEventRecords.h"
#include "CEMessages.h"

CCETransferStatusWnd::CCETransferStatusWnd() = default;

CCETransferStatusWnd::~CCETransferStatusWnd() {
  if (::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CCETransferStatusWnd::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  const LPCTSTR windowClass = AfxRegisterWndClass(0);
  return CWnd::Create(windowClass, nullptr, style | WS_CHILD, rect, parent, id);
}

LRESULT CCETransferStatusWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) {
    RECT client{};
    GetClientRect(&client);
    const HWND parent = ::GetParent(m_hWnd);
    const HBRUSH brush = parent ? HBRUSH(::SendMessage(parent, WM_CTLCOLORDLG, wParam, LPARAM(m_hWnd))) : nullptr;
    ::FillRect(HDC(wParam), &client, brush ? brush : ::GetSysColorBrush(COLOR_WINDOW));
    return TRUE;
  }
  if (message >= 0xC000 && wParam != 0) {
    if (message == WM_FTS_STATUS) delete reinterpret_cast<CEFtsStatusRecord *>(wParam);
    else if (message == WM_FTS_QUERY) delete reinterpret_cast<CEFtsQueryRecord *>(wParam);
    else if (message == WM_FTS_SHAREDFILE_TRANS_START) delete reinterpret_cast<CEFtsSharedTransStartRecord *>(wParam);
    else if (message == WM_FTS_SHAREDFILE_ERROR) delete reinterpret_cast<CEFtsSharedErrorRecord *>(wParam);
    else if (message == WM_PSS_PRINTINGSTATUS) delete reinterpret_cast<CEPssPrintingStatusRecord *>(wParam);
  }
  return CWnd::WindowProc(message, wParam, lParam);
}
