// The stand-in windows: plain child windows of a class of their own that log the client's
// registered messages they receive and delete the records whose chain ends at them.
#include "CeFake.h"

#include "CCECalendarSharingWnd.h"
#include "CCEMainFrame.h"
#include "CEEventRecords.h"
#include "CEMessages.h"

#include "win32_string.h"

#include <map>

namespace {

struct Placed {
  std::string role;
  CWnd *object;
};
std::map<HWND, Placed> &placed() {
  static std::map<HWND, Placed> s_placed;
  return s_placed;
}

// The records whose last receiver is the window of that role.
void deleteRecordEndingAt(const std::string &role, UINT message, WPARAM record) {
  if (record == 0) return;
  if (role == "calendar" && message == WM_PDS_STARTSESSIONRESULT) {
    delete reinterpret_cast<CEPdsStartSessionRecord *>(record);
  } else if (role == "calendar" && message == WM_PDS_QUERYREPLY) {
    delete reinterpret_cast<CEPdsQueryReplyRecord *>(record);
  } else if (role == "calendar" && message == WM_PDS_REQUESTFAILED) {
    delete reinterpret_cast<CEPdsRequestFailedRecord *>(record);
  }
}

LRESULT placeholderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto found = placed().find(window);
  if (found != placed().end()) {
    if (message >= 0xC000) {
      cefake::record(found->second.role + " " + cefake::messageName(message));
      deleteRecordEndingAt(found->second.role, message, wParam);
    }
    if (message == WM_NCDESTROY) {
      found->second.object->Detach();
      placed().erase(found);
    }
  }
  return ::DefWindowProc(window, message, wParam, lParam);
}

BOOL createPlaceholder(CWnd *object, const std::string &role, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = placeholderProc;
  windowClass.hInstance = AfxGetInstanceHandle();
  windowClass.lpszClassName = TEXT("CeFakePlaceholder");
  AfxRegisterClass(&windowClass);
  HWND window = ::CreateWindowEx(0, TEXT("CeFakePlaceholder"), nullptr, style, rect.left, rect.top,
                                 rect.right - rect.left, rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                                 reinterpret_cast<HMENU>(uintptr_t(id)), AfxGetInstanceHandle(), nullptr);
  if (window == nullptr) return FALSE;
  placed()[window] = Placed{role, object};
  return object->Attach(window);
}

} // namespace

BOOL cefake::createPlaceholderView(CWnd *object, const std::string &role, DWORD style, const RECT &rect, CWnd *parent,
                                   UINT id) {
  return createPlaceholder(object, role, style, rect, parent, id);
}

#define CE_PLACEHOLDER_VIEW(Class, role)                                                                   \
  Class::Class() = default;                                                                                \
  Class::~Class() = default;                                                                               \
  BOOL Class::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {                               \
    return createPlaceholder(this, role, style, rect, parent, id);                                         \
  }

CE_PLACEHOLDER_VIEW(CCECalendarSharingWnd, "calendar")

namespace {
std::string handles(const CDWordArray &users) {
  std::string text;
  for (INT_PTR i = 0; i < users.GetSize(); ++i) text += (i ? "," : "") + std::to_string(users[i]);
  return text;
}
} // namespace

void CCECalendarSharingWnd::openForUsers(const CDWordArray &users, int mode) {
  cefake::record("calendar openForUsers " + handles(users) + " " + std::to_string(mode));
}

