// The chat page: the records that end here are freed.
#include "CCEChatWnd.h"

#include "CEEventRecords.h"
#include "CEMessages.h"

CCEChatWnd::CCEChatWnd() = default;

CCEChatWnd::~CCEChatWnd() {
  if (::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CCEChatWnd::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  const LPCTSTR windowClass = AfxRegisterWndClass(0);
  return CWnd::Create(windowClass, nullptr, style | WS_CHILD, rect, parent, id);
}

void CCEChatWnd::showPane(bool show) { ShowWindow(show ? SW_SHOW : SW_HIDE); }

LRESULT CCEChatWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= 0xC000 && wParam != 0) {
    if (message == WM_CHS_INVITATION) delete reinterpret_cast<CEChsInvitationRecord *>(wParam);
    else if (message == WM_CHS_USERSTATUS) delete reinterpret_cast<CEChsUserStatusRecord *>(wParam);
    else if (message == WM_CHS_MESSAGEARRIVED || message == WM_CHS_STATUSMESSAGE || message == WM_CHS_SUBJECTUPDATE)
      delete reinterpret_cast<CEChsTextRecord *>(wParam);
    else if (message == WM_CHS_IMAGEARRIVED) delete reinterpret_cast<CEChsImageRecord *>(wParam);
  }
  return CWnd::WindowProc(message, wParam, lParam);
}
