// The windows and handlers the frame names whose own behaviour the program does not have yet:
// the panes are empty child windows. Each
// record still ends where the frame's message table says, and is freed there.
#include "CCECalendarSharingWnd.h"
#include "CCEMainFrame.h"
#include "CEEventRecords.h"
#include "CEMessages.h"

namespace {

// The records whose chain ends at a pane of that kind.
enum class Pane { Other, Calendar };

// The WPARAM is the record's address, and the message tells its type. The cast has to match what
// was allocated, or the wrong destructor would run. Panes of kind Other free nothing.
void freeRecord(Pane pane, UINT message, WPARAM record) {
  if (record == 0) return;
  if (pane == Pane::Calendar) {
    if (message == WM_PDS_STARTSESSIONRESULT) delete reinterpret_cast<CEPdsStartSessionRecord *>(record);
    else if (message == WM_PDS_QUERYREPLY) delete reinterpret_cast<CEPdsQueryReplyRecord *>(record);
    else if (message == WM_PDS_REQUESTFAILED) delete reinterpret_cast<CEPdsRequestFailedRecord *>(record);
  }
}

// The kind is a template argument, so each kind gets its own window procedure and no data has to
// be stored with the window.
template <Pane kind> LRESULT paneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Records travel in messages from 0xC000 up, the range of registered messages. Below it WPARAM
  // is an ordinary value and must not be taken for a pointer. After this call the record is gone,
  // so the sender may not use it again.
  if (message >= 0xC000) freeRecord(kind, message, wParam);
  return ::DefWindowProc(window, message, wParam, lParam);
}

template <Pane kind> BOOL createPane(CWnd *pane, const TCHAR *className, DWORD style, const RECT &rect, CWnd *parent,
                                     UINT id) {
  // Zeroed so that the fields not set here are valid defaults.
  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = paneProc<kind>;
  windowClass.hInstance = AfxGetInstanceHandle();
  windowClass.hbrBackground = ::GetSysColorBrush(COLOR_WINDOW);
  windowClass.lpszClassName = className;
  AfxRegisterClass(&windowClass);
  // For a child window the menu parameter carries the control id, hence the cast. The size is
  // worked out from the rectangle's edges.
  HWND window = ::CreateWindowEx(0, className, nullptr, style, rect.left, rect.top, rect.right - rect.left,
                                 rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                                 reinterpret_cast<HMENU>(uintptr_t(id)), AfxGetInstanceHandle(), nullptr);
  // Attach ties the handle to the object, so that m_hWnd is set for the destructor.
  return window != nullptr && pane->Attach(window);
}

} // namespace

// Defines constructor, destructor and Create for one pane class, whose name also becomes the
// window class name. The destructor tests IsWindow because the parent may have destroyed the
// window already, then detaches the handle from the object.
#define CE_PENDING_PANE(Class, kind)                                                                       \
  Class::Class() = default;                                                                                \
  Class::~Class() {                                                                                        \
    if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);                                                       \
    Detach();                                                                                              \
  }                                                                                                        \
  BOOL Class::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {                               \
    return createPane<kind>(this, TEXT(#Class), style, rect, parent, id);                                  \
  }

CE_PENDING_PANE(CCECalendarSharingWnd, Pane::Calendar)

void CCECalendarSharingWnd::openForUsers(const CDWordArray &, int) {}

