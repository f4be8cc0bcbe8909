// The stand-in windows: plain child windows of a class of their own that log the client's
// registered messages they receive and delete the records whose chain ends at them.
#include "CeFake.h"

#include "CCECalendarSharingWnd.h"
#include "CCECertificateBrowserWnd.h"
#include "CCEMainFrame.h"
#include "CCEPagerWnd.h"
#include "CCEPrintFilesWnd.h"
#include "CCESecurityManagerWnd.h"
#include "CCESetChatSubjectDlg.h"
#include "CCESendFilesWnd.h"
#include "CCEServiceActivityStrip.h"
#include "CCESharedFoldersWnd.h"
#include "CCESharedWebPagesWnd.h"
#include "CCEStickyNoteWnd.h"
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
  if (role == "sharedFolders" && message == WM_FTS_SHAREDFILE_LIST) {
    delete reinterpret_cast<CEFtsSharedFileListRecord *>(record);
  } else if (role == "calendar" && message == WM_PDS_STARTSESSIONRESULT) {
    delete reinterpret_cast<CEPdsStartSessionRecord *>(record);
  } else if (role == "calendar" && message == WM_PDS_QUERYREPLY) {
    delete reinterpret_cast<CEPdsQueryReplyRecord *>(record);
  } else if (role == "calendar" && message == WM_PDS_REQUESTFAILED) {
    delete reinterpret_cast<CEPdsRequestFailedRecord *>(record);
  } else if (role == "strip") {
    if (message == WM_FTS_STATUS) delete reinterpret_cast<CEFtsStatusRecord *>(record);
    else if (message == WM_FTS_QUERY) delete reinterpret_cast<CEFtsQueryRecord *>(record);
    else if (message == WM_FTS_SHAREDFILE_TRANS_START) delete reinterpret_cast<CEFtsSharedTransStartRecord *>(record);
    else if (message == WM_FTS_SHAREDFILE_ERROR) delete reinterpret_cast<CEFtsSharedErrorRecord *>(record);
    else if (message == WM_CHS_INVITATION) delete reinterpret_cast<CEChsInvitationRecord *>(record);
    else if (message == WM_CHS_USERSTATUS) delete reinterpret_cast<CEChsUserStatusRecord *>(record);
    else if (message == WM_CHS_MESSAGEARRIVED || message == WM_CHS_STATUSMESSAGE || message == WM_CHS_SUBJECTUPDATE)
      delete reinterpret_cast<CEChsTextRecord *>(record);
    else if (message == WM_CHS_IMAGEARRIVED) delete reinterpret_cast<CEChsImageRecord *>(record);
    else if (message == WM_PSS_PRINTINGSTATUS) delete reinterpret_cast<CEPssPrintingStatusRecord *>(record);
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

#define CE_PLACEHOLDER_VIEW(Class, role)                                                                   \
  Class::Class() = default;                                                                                \
  Class::~Class() = default;                                                                               \
  BOOL Class::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {                               \
    return createPlaceholder(this, role, style, rect, parent, id);                                         \
  }

CE_PLACEHOLDER_VIEW(CCEServiceActivityStrip, "strip")
CE_PLACEHOLDER_VIEW(CCESendFilesWnd, "sendFiles")
CE_PLACEHOLDER_VIEW(CCEPrintFilesWnd, "printFiles")
CE_PLACEHOLDER_VIEW(CCESharedFoldersWnd, "sharedFolders")
CE_PLACEHOLDER_VIEW(CCEStickyNoteWnd, "stickyNote")
CE_PLACEHOLDER_VIEW(CCECalendarSharingWnd, "calendar")
CE_PLACEHOLDER_VIEW(CCECertificateBrowserWnd, "certificates")
CE_PLACEHOLDER_VIEW(CCESharedWebPagesWnd, "sharedWebPages")

void CCEServiceActivityStrip::selectTab(int tab) { cefake::record("strip selectTab " + std::to_string(tab)); }
BOOL CCEServiceActivityStrip::isServiceActive(int kind) const { return kind == 1 && cefake::answers().transfersRunning; }

namespace {
std::string handles(const CDWordArray &users) {
  std::string text;
  for (INT_PTR i = 0; i < users.GetSize(); ++i) text += (i ? "," : "") + std::to_string(users[i]);
  return text;
}
} // namespace

void CCEStickyNoteWnd::openForUsers(const CDWordArray &users) { cefake::record("stickyNote openForUsers " + handles(users)); }
void CCEStickyNoteWnd::resetForUsers(const CDWordArray &users) { cefake::record("stickyNote resetForUsers " + handles(users)); }
void CCESendFilesWnd::openForUsers(const CDWordArray &users) { cefake::record("sendFiles openForUsers " + handles(users)); }
void CCESendFilesWnd::sendVCard(const CDWordArray &users) { cefake::record("sendFiles sendVCard " + handles(users)); }
void CCEPrintFilesWnd::openForUsers(const CDWordArray &users) { cefake::record("printFiles openForUsers " + handles(users)); }
void CCESharedFoldersWnd::openForUsers(const CDWordArray &users) {
  cefake::record("sharedFolders openForUsers " + handles(users));
}
void CCECalendarSharingWnd::openForUsers(const CDWordArray &users, int mode) {
  cefake::record("calendar openForUsers " + handles(users) + " " + std::to_string(mode));
}
void CCESharedWebPagesWnd::openForUsers(const CDWordArray &users) {
  cefake::record("sharedWebPages openForUsers " + handles(users));
}

CCESetChatSubjectDlg::CCESetChatSubjectDlg(CWnd *parent) : m_pParent(parent) {}
INT_PTR CCESetChatSubjectDlg::DoModal() {
  cefake::record("chatSubject DoModal");
  m_strSubject = CString(win32::toUtf16(cefake::answers().chatSubject).c_str());
  return cefake::answers().chatSubjectResult;
}

// -- the security manager window

CCESecurityManagerWnd::CCESecurityManagerWnd(LUM_MMS_IService *, CCEMainFrame *) {}
CCESecurityManagerWnd::~CCESecurityManagerWnd() = default;
BOOL CCESecurityManagerWnd::ensureLocalCertificate(CWnd *) {
  cefake::record("security ensureLocalCertificate");
  return cefake::answers().certificateAccepted;
}
void CCESecurityManagerWnd::onAuthenticationRequest(WPARAM record) {
  cefake::record("security onAuthenticationRequest");
  delete reinterpret_cast<CEAuthRequestRecord *>(record);
}
void CCESecurityManagerWnd::onAuthenticationStatus(WPARAM record) {
  cefake::record("security onAuthenticationStatus");
  delete reinterpret_cast<CEAuthStatusRecord *>(record);
}
void CCESecurityManagerWnd::authenticateUser(unsigned int hUser) {
  cefake::record("security authenticateUser " + std::to_string(hUser));
}
void CCESecurityManagerWnd::askToAuthenticate(unsigned int hUser) {
  cefake::record("security askToAuthenticate " + std::to_string(hUser));
}
void CCESecurityManagerWnd::renewExpiredCertificate(CWnd *) { cefake::record("security renewExpiredCertificate"); }
void CCESecurityManagerWnd::generateNewCertificate(CWnd *) { cefake::record("security generateNewCertificate"); }
int CCESecurityManagerWnd::exportCertificate(CWnd *) {
  cefake::record("security exportCertificate");
  return 0;
}
HRESULT CCESecurityManagerWnd::showMyCertificate(CWnd *) {
  cefake::record("security showMyCertificate");
  return S_OK;
}
BOOL CCESecurityManagerWnd::isAvailable() const { return cefake::answers().securityAvailable; }
BOOL CCESecurityManagerWnd::hasValidCertificate() { return cefake::answers().validCertificate; }
void CCECertificateBrowserWnd::refresh() { cefake::record("certificates refresh"); }

// -- pager floaters

namespace {
struct PagerValues {
  int kind;
  DWORD key;
};
std::map<const CCEPagerWnd *, PagerValues> &pagerValues() {
  static std::map<const CCEPagerWnd *, PagerValues> s_values;
  return s_values;
}
std::string pagerName(const CCEPagerWnd *pager) {
  return "pager " + std::to_string(pagerValues()[pager].kind) + ":" + std::to_string(pagerValues()[pager].key);
}
} // namespace

CCEPagerWnd::CCEPagerWnd(int kind, DWORD request, DWORD user, UINT_PTR)
    : m_hRequest(request), m_hUser(user), m_nKind(kind) {
  pagerValues()[this] = PagerValues{kind, request};
}
CCEPagerWnd::~CCEPagerWnd() {
  cefake::record(pagerName(this) + " deleted");
  pagerValues().erase(this);
}
BOOL CCEPagerWnd::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  RECT sized = rect;
  sized.bottom = sized.top + cefake::answers().pagerHeight;
  return createPlaceholder(this, pagerName(this), style, sized, parent, id);
}
int CCEPagerWnd::getKind() const { return pagerValues()[this].kind; }
DWORD CCEPagerWnd::getKey() const { return pagerValues()[this].key; }
void CCEPagerWnd::hidePager() {
  cefake::record(pagerName(this) + " hidden");
  ShowWindow(SW_HIDE);
}
void CCEPagerWnd::showFloatingCopy() { cefake::record(pagerName(this) + " floating shown"); }
void CCEPagerWnd::hideFloatingCopy() { cefake::record(pagerName(this) + " floating hidden"); }
void CCEPagerWnd::countdownStep(UINT_PTR) { cefake::record(pagerName(this) + " countdown"); }
