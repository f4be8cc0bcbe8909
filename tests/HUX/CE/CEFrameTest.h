// Tests of the handheld frame on the 240 x 320 test screen in a device of its own: the real
// frame, application object and sink over the stand-ins of the windows it names
// (tests/support/cefake), with no service registered unless a test registers its fakes.
#pragma once

#include "CCEMainFrame.h"
#include "CCEUIContext.h"
#include "CETest.h"
#include "CeFake.h"
#include "CEMessages.h"
#include "frame/CQuillfenApp.h" // the handheld's, not the desktop's of the same name
#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "LUM_CPreferences.h"

#include "com_runtime.h"
#include "win32_ui.h"

#include <new>

namespace cetest {

class CEFrameTest : public CETest {
protected:
  void SetUp() override {
    CETest::SetUp();
    LUM_CApp::getInstance()->shutdown();
    LUM_CApp::getInstance()->initialize();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    RegisterAppMessages();
    cefake::clearLog();
    cefake::answers() = cefake::Answers{};
    cefake::watchUserList();
    // A directory that knows no peer, as in a process of its own: the peers an earlier test
    // added would fill this frame's user list (the sanitizer build runs every test in one
    // process).
    CCEUserDirectory &directory = CCEUIContext::instance().m_userDirectory;
    directory.~CCEUserDirectory();
    new (&directory) CCEUserDirectory();
  }
  void TearDown() override {
    destroyFrame();
    win32ui::setMessageObserver(nullptr);
    CoUninitialize();
    CETest::TearDown();
  }

  // A preference of the section "General" as the options would store it.
  static void setGeneral(const TCHAR *key, const TCHAR *value) {
    LUM_CString application;
    LUM_CApp::getInstance()->getAppNameAndInstance(application);
    LUM_CPreferences(application, TEXT("General"), TEXT("")).setPreference(key, LUM_CString(value));
  }

  CCEMainFrame *createFrame() {
    m_frame = new CCEMainFrame();
    if (!m_frame->Create(g_szMainWndClass, nullptr)) {
      if (!m_frame->m_bCreated) delete m_frame;
      m_frame = nullptr;
      return nullptr;
    }
    m_hwnd = m_frame->m_hWnd;
    uihost::pump();
    return m_frame;
  }
  void destroyFrame() {
    if (m_frame != nullptr && IsWindow(m_hwnd)) m_frame->DestroyWindow();
    m_frame = nullptr;
    m_hwnd = nullptr;
    uihost::pump();
  }

  testsupport::DeviceHome home;
  CCEMainFrame *m_frame = nullptr;
  HWND m_hwnd = nullptr;
};

} // namespace cetest
