// Stand-ins for the frame's handlers of settings and frame commands (those of the service events,
// pagers and user commands are in CeFakeEventHandlers.cpp): each logs its call
// ("frame loadPreferences").
#include "CeFake.h"

#include "CCEMainFrame.h"
#include "CEEventRecords.h"

namespace {
void called(const char *name) { cefake::record(std::string("frame ") + name); }
void called(const char *name, WPARAM wParam) { cefake::record(std::string("frame ") + name + " " + std::to_string(wParam)); }
} // namespace

void CCEMainFrame::loadPreferences() { called("loadPreferences"); }
void CCEMainFrame::savePreferences() { called("savePreferences"); }
void CCEMainFrame::loadSecurityPreferences() { called("loadSecurityPreferences"); }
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

