// The stand-ins of the security windows (the programs that do not link the real ones): the
// certificate browser view as a placeholder, and a security manager whose start-up check gives
// the answer the test set and which logs and frees the authentication records it is handed.
#include "CeFake.h"

#include "CCECertificateBrowserWnd.h"
#include "CCESecurityManagerWnd.h"
#include "CEEventRecords.h"

// Lets a program link the frame without the real security windows. The certificate view becomes a
// placeholder child window, and the security manager turns requests into "security ..." log lines
// without showing a dialog. Its yes-or-no results are read from cefake::answers() at the moment of
// the call, so a test can change them while the frame runs. The two authentication handlers own
// the record they receive and delete it after logging.
CCECertificateBrowserWnd::CCECertificateBrowserWnd() = default;
CCECertificateBrowserWnd::~CCECertificateBrowserWnd() = default;
BOOL CCECertificateBrowserWnd::Create(DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  return cefake::createPlaceholderView(this, "certificates", style, rect, parent, id);
}
// Passes straight to CWnd, as WindowProc of the manager below does; the class declares the
// override, so it needs a body here.
LRESULT CCECertificateBrowserWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CWnd::DefWindowProc(message, wParam, lParam);
}
// FALSE means not handled, so the framework goes on looking for a handler. OnNotify answers the
// same and leaves its result untouched.
BOOL CCECertificateBrowserWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }
BOOL CCECertificateBrowserWnd::OnNotify(WPARAM, LPARAM, LRESULT *) { return FALSE; }

// Neither the service nor the parent is kept or used, and no window is created here.
CCESecurityManagerWnd::CCESecurityManagerWnd(LUM_MMS_IService *, CWnd *) {}
CCESecurityManagerWnd::~CCESecurityManagerWnd() = default;
LRESULT CCESecurityManagerWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CWnd::WindowProc(message, wParam, lParam);
}
BOOL CCESecurityManagerWnd::ensureLocalCertificate(CWnd *) {
  cefake::record("security ensureLocalCertificate");
  return cefake::answers().certificateAccepted;
}
// wParam carries a CEAuthRequestRecord made with new. Ownership passes to this call, so the caller
// must not touch the record afterwards.
void CCESecurityManagerWnd::onAuthenticationRequest(WPARAM record) {
  cefake::record("security onAuthenticationRequest");
  delete reinterpret_cast<CEAuthRequestRecord *>(record);
}
// Same ownership as the request, but the type differs: deleting through the other record type
// would be undefined behaviour.
void CCESecurityManagerWnd::onAuthenticationStatus(WPARAM record) {
  cefake::record("security onAuthenticationStatus");
  delete reinterpret_cast<CEAuthStatusRecord *>(record);
}
// The handle is part of the line, so user 12 gives "security authenticateUser 12" and a test can
// tell which user was meant.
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
// This query and the next are not logged, so however often the frame asks, the log keeps its
// lines.
BOOL CCESecurityManagerWnd::isAvailable() const { return cefake::answers().securityAvailable; }
BOOL CCESecurityManagerWnd::hasValidCertificate() { return cefake::answers().validCertificate; }
void CCECertificateBrowserWnd::refresh() { cefake::record("certificates refresh"); }
