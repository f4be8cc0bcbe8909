// The base of the user directory's and the user windows' tests: a fresh device with its
// preferences, the client's messages registered, the UI context's resources loaded with the
// fake membership service's flags, and an owner window (standing for the frame) that keeps
// every registered message it is sent or posted as "<name> <wParam> <lParam>".
#pragma once

#include "CCEUIContext.h"
#include "CEFakeMembership.h"
#include "CETest.h"
#include "CEMessages.h"
#include "DeviceHome.h"
#include "LUM_CApp.h"

#include <new>
#include <string>
#include <vector>

namespace cetest {

class DirectoryTest : public CETest {
protected:
  void SetUp() override {
    CETest::SetUp();
    LUM_CApp::getInstance()->shutdown();
    LUM_CApp::getInstance()->initialize();
    RegisterAppMessages();
    CCEUIContext &context = CCEUIContext::instance();
    // A directory that knows no peer and no filter, as in a process of its own (the sanitizer
    // build runs every test in one process).
    context.m_userDirectory.~CCEUserDirectory();
    new (&context.m_userDirectory) CCEUserDirectory();
    context.loadResources(nullptr, nullptr);
    context.m_bSecurityInstalled = false;
    context.m_nDisplayNameSetting = 0;
    createOwner();
  }
  void TearDown() override {
    // the process's directory outlives this test's service and owner
    CCEUserDirectory::instance().setOwnerWindow(nullptr);
    CCEUserDirectory::instance().releaseServices();
    CCEUIContext::instance().m_userSelection.clear();
    if (m_owner) ::DestroyWindow(m_owner);
    CCEUIContext &context = CCEUIContext::instance();
    context.m_bSecurityInstalled = false;
    context.m_nDisplayNameSetting = 0;
    context.releaseResources();
    s_messages.clear();
    CETest::TearDown();
  }

  // The directory wired to the fake service, as the frame hands it the pointer.
  void connect(CCEUserDirectory &directory) {
    directory.setOwnerWindow(CWnd::FromHandle(m_owner));
    directory.handleMessage(WM_COMPTR_NOTIFY, 2, reinterpret_cast<LPARAM>(&membership));
  }
  // A peer the process's directory learns of (as the frame hands it a record).
  void arrive(const LUM_MMS_TUserInfo &info) {
    membership.users[info.nId] = info;
    CCEUserDirectory::instance().onRemoteUserUpdate(&info, FALSE);
  }
  void setSecurity(bool installed) {
    CCEUIContext::instance().m_bSecurityInstalled = installed;
    membership.securityInstalled = installed;
  }
  // The messages the owner got since the last call.
  std::vector<std::string> messages() {
    uihost::pump();
    std::vector<std::string> got;
    got.swap(s_messages);
    return got;
  }
  // The owner as the frame's client area would be, shown.
  void showOwner() {
    ::SetWindowPos(m_owner, nullptr, 0, 26, 240, 268, SWP_NOZORDER | SWP_SHOWWINDOW);
    uihost::pump();
  }
  std::string preference(const TCHAR *name) {
    return win32::toUtf8(static_cast<const TCHAR *>(CCEUIContext::instance().m_pPrefGeneral->getPreference(
        name, LUM_CString(TEXT("<none>")), false)));
  }
  void setPreference(const TCHAR *name, const TCHAR *value) {
    CCEUIContext::instance().m_pPrefGeneral->setPreference(name, LUM_CString(value));
  }

  testsupport::DeviceHome home;
  FakeMembership membership;
  HWND m_owner = nullptr;

private:
  static std::string messageName(UINT message) {
    for (const CEAppMessage &entry : g_ceAppMessages)
      if (*entry.number == message) return win32::toUtf8(entry.name);
    return std::to_string(message);
  }
  // A popup menu the owner is told of is noted as "menu <position in menu 145>" and closed
  // once it waits for input.
  static LRESULT ownerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITMENUPOPUP) {
      HMENU popups = CCEUIContext::instance().m_hPopupMenus;
      for (int position = 0; popups != nullptr && position < ::GetMenuItemCount(popups); ++position)
        if (::GetSubMenu(popups, position) == reinterpret_cast<HMENU>(wParam))
          s_messages.push_back("menu " + std::to_string(position));
      if (reinterpret_cast<HMENU>(wParam) == CCEUIContext::instance().m_hFilterButtonMenu)
        s_messages.push_back("menu filter");
      return 0;
    }
    if (message == WM_ENTERIDLE && wParam == MSGF_MENU) {
      ::EndMenu();
      return 0;
    }
    if (message >= 0xC000) {
      // the frame frees the refused name it is handed
      if (message == WM_GROUPALREADYEXISTS) {
        s_messages.push_back("WM_GROUPALREADYEXISTS " + win32::toUtf8(static_cast<const TCHAR *>(
                                                            *reinterpret_cast<const CString *>(wParam))));
        delete reinterpret_cast<CString *>(wParam);
        return 0;
      }
      // the security manager's help topic is sent as text
      if (message == WM_APP_SHOWHELPTOPIC) {
        s_messages.push_back("WM_APP_SHOWHELPTOPIC " + win32::toUtf8(reinterpret_cast<const TCHAR *>(wParam)));
        return 0;
      }
      // the address of a link to open (a pager's, a chat line's) lives for the call
      if (message == WM_GO_TO_HYPERLINK && wParam != 0) {
        s_messages.push_back("WM_GO_TO_HYPERLINK " + win32::toUtf8(static_cast<const TCHAR *>(
                                                         *reinterpret_cast<const CString *>(wParam))));
        return 0;
      }
      std::string line = messageName(message) + " " + std::to_string(wParam);
      if (message == WM_DISPLAYNAMECHANGE && lParam != 0)
        line += " " + win32::toUtf8(static_cast<const TCHAR *>(*reinterpret_cast<const CString *>(lParam)));
      else
        line += " " + std::to_string(lParam);
      s_messages.push_back(line);
      return 0;
    }
    return ::DefWindowProc(window, message, wParam, lParam);
  }
  void createOwner() {
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = ownerProc;
    windowClass.hInstance = AfxGetInstanceHandle();
    windowClass.lpszClassName = TEXT("CEDirectoryOwner");
    ::RegisterClass(&windowClass);
    m_owner = ::CreateWindowEx(0, TEXT("CEDirectoryOwner"), TEXT("owner"), WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               AfxGetInstanceHandle(), nullptr);
  }
  static inline std::vector<std::string> s_messages;

protected:
  // The text of the tip window shown now, "" when none is.
  static std::string shownTip() {
    for (HWND tip = ::FindWindowExW(nullptr, nullptr, u"tooltips_class32", nullptr); tip != nullptr;
         tip = ::FindWindowExW(nullptr, tip, u"tooltips_class32", nullptr))
      if (::IsWindowVisible(tip)) {
        WCHAR said[64] = {};
        ::GetWindowTextW(tip, said, 63);
        return win32::toUtf8(said);
      }
    return std::string();
  }
};

} // namespace cetest
