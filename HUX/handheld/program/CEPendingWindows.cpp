// The windows and handlers the frame names whose own behaviour the program does not have yet:
// the panes are empty child windows, the security manager asks for nothing, the pager shows
// nothing of what it is given, and the security manager's commands are unavailable. Each
// record still ends where the frame's message table says, and is freed there.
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

namespace {

// The records whose chain ends at a pane of that kind.
enum class Pane { Other, Strip, SharedFolders, Calendar };

void freeRecord(Pane pane, UINT message, WPARAM record) {
  if (record == 0) return;
  if (pane == Pane::SharedFolders && message == WM_FTS_SHAREDFILE_LIST)
    delete reinterpret_cast<CEFtsSharedFileListRecord *>(record);
  if (pane == Pane::Calendar) {
    if (message == WM_PDS_STARTSESSIONRESULT) delete reinterpret_cast<CEPdsStartSessionRecord *>(record);
    else if (message == WM_PDS_QUERYREPLY) delete reinterpret_cast<CEPdsQueryReplyRecord *>(record);
    else if (message == WM_PDS_REQUESTFAILED) delete reinterpret_cast<CEPdsRequestFailedRecord *>(record);
  }
  if (pane != Pane::Strip) return;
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

template <Pane kind> LRESULT paneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= 0xC000) freeRecord(kind, message, wParam);
  return ::DefWindowProc(window, message, wParam, lParam);
}

template <Pane kind> BOOL createPane(CWnd *pane, const TCHAR *className, DWORD style, const RECT &rect, CWnd *parent,
                                     UINT id) {
  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = paneProc<kind>;
  windowClass.hInstance = AfxGetInstanceHandle();
  windowClass.hbrBackground = ::GetSysColorBrush(COLOR_WINDOW);
  windowClass.lpszClassName = className;
  AfxRegisterClass(&windowClass);
  HWND window = ::CreateWindowEx(0, className, nullptr, style, rect.left, rect.top, rect.right - rect.left,
                                 rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                                 reinterpret_cast<HMENU>(uintptr_t(id)), AfxGetInstanceHandle(), nullptr);
  return window != nullptr && pane->Attach(window);
}

} // namespace

#define CE_PENDING_PANE(Class, kind)                                                                       \
  Class::Class() = default;                                                                                \
  Class::~Class() {                                                                                        \
    if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);                                                       \
    Detach();                                                                                              \
  }                                                                                                        \
  BOOL Class::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {                               \
    return createPane<kind>(this, TEXT(#Class), style, rect, parent, id);                                  \
  }

CE_PENDING_PANE(CCEServiceActivityStrip, Pane::Strip)
CE_PENDING_PANE(CCESendFilesWnd, Pane::Other)
CE_PENDING_PANE(CCEPrintFilesWnd, Pane::Other)
CE_PENDING_PANE(CCESharedFoldersWnd, Pane::SharedFolders)
CE_PENDING_PANE(CCEStickyNoteWnd, Pane::Other)
CE_PENDING_PANE(CCECalendarSharingWnd, Pane::Calendar)
CE_PENDING_PANE(CCECertificateBrowserWnd, Pane::Other)
CE_PENDING_PANE(CCESharedWebPagesWnd, Pane::Other)

void CCEServiceActivityStrip::selectTab(int) {}
BOOL CCEServiceActivityStrip::isServiceActive(int) const { return FALSE; }
void CCEStickyNoteWnd::openForUsers(const CDWordArray &) {}
void CCEStickyNoteWnd::resetForUsers(const CDWordArray &) {}
void CCESendFilesWnd::openForUsers(const CDWordArray &) {}
void CCESendFilesWnd::sendVCard(const CDWordArray &) {}
void CCEPrintFilesWnd::openForUsers(const CDWordArray &) {}
void CCESharedFoldersWnd::openForUsers(const CDWordArray &) {}
void CCECalendarSharingWnd::openForUsers(const CDWordArray &, int) {}
void CCESharedWebPagesWnd::openForUsers(const CDWordArray &) {}

// Until the subject dialog exists a chat starts without a subject.
CCESetChatSubjectDlg::CCESetChatSubjectDlg(CWnd *parent) : m_pParent(parent) {}
INT_PTR CCESetChatSubjectDlg::DoModal() { return IDOK; }

CCESecurityManagerWnd::CCESecurityManagerWnd(LUM_MMS_IService *, CCEMainFrame *) {}
CCESecurityManagerWnd::~CCESecurityManagerWnd() = default;
BOOL CCESecurityManagerWnd::ensureLocalCertificate(CWnd *) { return TRUE; }
void CCESecurityManagerWnd::onAuthenticationRequest(WPARAM record) {
  delete reinterpret_cast<CEAuthRequestRecord *>(record);
}
void CCESecurityManagerWnd::onAuthenticationStatus(WPARAM record) {
  delete reinterpret_cast<CEAuthStatusRecord *>(record);
}
void CCESecurityManagerWnd::authenticateUser(unsigned int) {}
void CCESecurityManagerWnd::askToAuthenticate(unsigned int) {}
void CCESecurityManagerWnd::renewExpiredCertificate(CWnd *) {}
void CCESecurityManagerWnd::generateNewCertificate(CWnd *) {}
int CCESecurityManagerWnd::exportCertificate(CWnd *) { return 0; }
HRESULT CCESecurityManagerWnd::showMyCertificate(CWnd *) { return S_OK; }
BOOL CCESecurityManagerWnd::isAvailable() const { return FALSE; }
BOOL CCESecurityManagerWnd::hasValidCertificate() { return FALSE; }
void CCECertificateBrowserWnd::refresh() {}

// The pager keeps what the frame gives it and shows nothing of it yet.
CCEPagerWnd::CCEPagerWnd(int kind, DWORD request, DWORD user, UINT_PTR)
    : m_hRequest(request), m_hUser(user), m_nKind(kind) {}
CCEPagerWnd::~CCEPagerWnd() {
  if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  Detach();
}
BOOL CCEPagerWnd::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  return createPane<Pane::Other>(this, TEXT("CCEPagerWnd"), style, rect, parent, id);
}
int CCEPagerWnd::getKind() const { return m_nKind; }
DWORD CCEPagerWnd::getKey() const { return m_hRequest; }
void CCEPagerWnd::hidePager() { ShowWindow(SW_HIDE); }
void CCEPagerWnd::showFloatingCopy() {}
void CCEPagerWnd::hideFloatingCopy() {}
void CCEPagerWnd::countdownStep(UINT_PTR) {}
