// Stand-ins for the frame's handlers of settings and frame commands (those of the service events,
// pagers and user commands are in CeFakeEventHandlers.cpp): each logs its call
// ("frame loadPreferences"); loading the security state also keeps the service's answer, and
// makes the local certificate the test named, as a user would have made it in an earlier run.
#include "CeFake.h"

#include "CCEMainFrame.h"
#include "CCEUIContext.h"
#include "CEEventRecords.h"
#include "win32_string.h"

namespace {
void called(const char *name) { cefake::record(std::string("frame ") + name); }
void called(const char *name, WPARAM wParam) { cefake::record(std::string("frame ") + name + " " + std::to_string(wParam)); }
} // namespace

void CCEMainFrame::loadPreferences() { called("loadPreferences"); }
void CCEMainFrame::savePreferences() { called("savePreferences"); }
// Keeps what the user windows rely on: whether the membership service runs security.
void CCEMainFrame::loadSecurityPreferences() {
  called("loadSecurityPreferences");
  const std::string &name = cefake::answers().certificateName;
  if (!name.empty() && m_pMMS != nullptr) {
    std::u16string user = win32::toUtf16(name.c_str()), device = u"handheld";
    m_pMMS->generateLocalCertificate(reinterpret_cast<LPWSTR>(user.data()), reinterpret_cast<LPWSTR>(device.data()), 365);
  }
  char installed = 0;
  CCEUIContext::instance().m_bSecurityInstalled =
      m_pMMS != nullptr && m_pMMS->isSecurityInstalled(&installed) == S_OK && installed != 0;
}
void CCEMainFrame::openLogFile() { called("openLogFile"); }
void CCEMainFrame::closeLogFile() { called("closeLogFile"); }
void CCEMainFrame::stopNoDiscoveryTimer() { called("stopNoDiscoveryTimer"); }
void CCEMainFrame::destroyManageMenus() { called("destroyManageMenus"); }
void CCEMainFrame::onVisibleUserActivity() { called("onVisibleUserActivity"); }
void CCEMainFrame::showNoDiscoveryMessage() { called("showNoDiscoveryMessage"); }
void CCEMainFrame::notifyUser() { called("notifyUser"); }
void CCEMainFrame::updateTitle() { called("updateTitle"); }
void CCEMainFrame::onDiscoveryActive(WPARAM wParam) { called("onDiscoveryActive", wParam); }
void CCEMainFrame::onMembershipError(WPARAM wParam) { called("onMembershipError", wParam); }
void CCEMainFrame::keepManageMenu() {}
void CCEMainFrame::onFrameTimer(UINT_PTR id) { CFrameWnd::OnTimer(id); }
void CCEMainFrame::onHelpKey() { called("onHelpKey"); }
BOOL CCEMainFrame::runFrameCommand(UINT, int, void *, void *) { return FALSE; }

void CCEMainFrame::showHelpTopic(const CString &topic) {
  std::string text;
  for (int i = 0; i < topic.GetLength(); ++i) text += char(topic[i]);
  cefake::record("frame showHelpTopic " + text);
}

