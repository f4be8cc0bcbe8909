// The frame's service objects, created through COM from the recording fakes registered in the
// test device: their creation and connection order, the pointers every view receives, missing
// services, the shutdown order, and the application object's start-up around them.
#include "CCEServiceActivityStrip.h"
#include "CEFrameTest.h"
#include "CeFakeServices.h"

#include "CCEUserDirectory.h"
#include "CCEUserListWnd.h"
#include "LUM_CError.h"
#include "LUM_CErrorClient.h"
#include "LUM_CString.h"
#include "NEB_CMessageBox.h"

#include <dlfcn.h>

#include <algorithm>

namespace {

using Lines = std::vector<std::string>;

// The trace lines of the frame's start-up and shutdown (bit 0x80).
class TraceLines : public LUM_CErrorClient {
public:
  TraceLines() { LUM_CError::m_pcErrorHandlerGlb->addClient(this, 0x80); }
  ~TraceLines() { LUM_CError::m_pcErrorHandlerGlb->removeClient(this); }
  // The text without the time before it and the thread after it.
  void onTraceMessage(const LUM_CString &text, unsigned int) override {
    std::string line = win32::toUtf8(static_cast<const TCHAR *>(text));
    if (const size_t blank = line.find(' '); blank != std::string::npos) line.erase(0, blank + 1);
    if (const size_t thread = line.rfind(" (th="); thread != std::string::npos) line.erase(thread);
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.push_back(line);
  }
  Lines lines() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
  }

private:
  std::mutex m_lock;
  Lines m_lines;
};

// Lines that contain the text, in order.
Lines having(const Lines &lines, const std::string &text) {
  Lines found;
  for (const std::string &line : lines)
    if (line.find(text) != std::string::npos) found.push_back(line);
  return found;
}

class CEFrameServices : public cetest::CEFrameTest {
protected:
  void SetUp() override {
    CEFrameTest::SetUp();
    void *library = dlopen(CE_FAKE_SERVICES, RTLD_NOW);
    ASSERT_NE(nullptr, library);
    auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    ASSERT_NE(nullptr, registerServer);
    ASSERT_EQ(S_OK, registerServer());
    m_fakes = reinterpret_cast<CeFakeControlFunction>(dlsym(library, "ceFakeControl"))();
    m_fakes->reset();
  }
  Lines calls() { return m_fakes->recorded(); }
  CeFakeControl *m_fakes = nullptr;
};

TEST_F(CEFrameServices, ServicesAreCreatedAndConnectedInTheirOrder) {
  TraceLines trace;
  ASSERT_NE(nullptr, createFrame());
  const Lines all = calls();
  const Lines startUp(all.begin(), std::find(all.begin(), all.end(), "MMS setAppVersion 1.0.0.1") + (all.empty() ? 0 : 1));
  EXPECT_EQ((Lines{"creating MMS", "created MMS", "creating VREN", "created VREN", "creating FTS", "created FTS",
                   "creating CHS", "created CHS", "creating IMS", "created IMS", "creating PSS", "created PSS",
                   "creating DBG", "created DBG", "creating PDS", "created PDS", "creating RM"}),
            having(trace.lines(), "creat"));
  EXPECT_EQ((Lines{"create MMS", "create VREN", "create FTS", "create CHS", "create IMS", "create PSS", "create DBG",
                   "create PDS", "MMS getResourceMgr", "MMS isSecurityInstalled",
                   "MMS getCurrentNetwork", "FTS setCompression", "PSS getSupportedFileTypes", "advise MMS", "advise FTS", "advise CHS", "advise IMS",
                   "advise PSS", "advise PDS", "RM addListener", "MMS setEnableSharedFiles 0", "MMS setLanguage 0",
                   "MMS setAppVersion 1.0.0.1"}),
            startUp);
}

// Each view gets the eight pointers in index order; the user directory keeps the membership
// service's and the resource manager's.
TEST_F(CEFrameServices, EveryViewReceivesTheEightPointers) {
  uitest::Recorder recorder;
  recorder.only({WM_COMPTR_NOTIFY});
  recorder.start();
  ASSERT_NE(nullptr, createFrame());
  const auto entries = recorder.entries();
  const HWND list = m_frame->m_pUserList->m_hWnd;
  // the list's and the strip's tips see their windows' messages too (one delivery, seen twice)
  std::vector<std::pair<WPARAM, LPARAM>> atList;
  for (const auto &entry : entries)
    if (entry.hwnd == list && (atList.empty() || atList.back() != std::make_pair(entry.wp, entry.lp)))
      atList.emplace_back(entry.wp, entry.lp);
  const std::vector<std::pair<WPARAM, LPARAM>> expected = {
      {1, LPARAM(m_frame->m_pVREN)}, {2, LPARAM(m_frame->m_pMMS)}, {3, LPARAM(m_frame->m_pFTS)},
      {4, LPARAM(m_frame->m_pCHS)},  {5, LPARAM(m_frame->m_pIMS)}, {6, LPARAM(m_frame->m_pPSS)},
      {7, LPARAM(m_frame->m_pPDS)},  {8, LPARAM(m_frame->m_pResourceMgr)}};
  EXPECT_EQ(expected, atList);
  for (const auto &pointer : expected) EXPECT_NE(0, pointer.second);
  const HWND strip = m_frame->m_pActivityStrip->m_hWnd;
  std::vector<std::pair<WPARAM, LPARAM>> atStrip;
  for (const auto &entry : entries)
    if (entry.hwnd == strip && (atStrip.empty() || atStrip.back() != std::make_pair(entry.wp, entry.lp)))
      atStrip.emplace_back(entry.wp, entry.lp);
  EXPECT_EQ(expected, atStrip);
  const Lines notified = having(cefake::log(), "WM_COMPTR_NOTIFY");
  // the recorder takes the place of the watch on the user list, the strip and the real panes
  // (send files, print files, sticky note, shared folders, calendar, shared web pages) meanwhile:
  // the log has the one other view (the certificate browser's stand-in), eight pointers
  EXPECT_EQ(8u, notified.size());
  EXPECT_EQ(m_frame->m_pMMS, CCEUserDirectory::instance().getMembership());
}

// Without the calendar and printer services start-up goes on: their views get null, nothing is
// connected to them, and shutdown leaves them alone.
TEST_F(CEFrameServices, MissingCalendarAndPrinterAreSkipped) {
  m_fakes->creation["PSS"] = E_OUTOFMEMORY;
  m_fakes->creation["PDS"] = REGDB_E_CLASSNOTREG;
  TraceLines trace;
  uitest::Recorder recorder;
  recorder.only({WM_COMPTR_NOTIFY});
  recorder.start();
  ASSERT_NE(nullptr, createFrame());
  const Lines created = having(trace.lines(), "creat");
  EXPECT_NE(created.end(), std::find(created.begin(), created.end(), "creating PSS"));
  EXPECT_EQ(created.end(), std::find(created.begin(), created.end(), "created PSS"));
  EXPECT_EQ(created.end(), std::find(created.begin(), created.end(), "created PDS"));
  EXPECT_EQ(nullptr, m_frame->m_pPSS);
  EXPECT_EQ(nullptr, m_frame->m_pPDS);
  for (const auto &entry : recorder.entries()) {
    if (entry.hwnd == m_frame->m_pUserList->m_hWnd && (entry.wp == 6 || entry.wp == 7)) {
      EXPECT_EQ(0, entry.lp);
    }
  }
  EXPECT_EQ(0u, m_frame->m_dwCookies[4]);
  EXPECT_EQ(0u, m_frame->m_dwCookies[5]);
  destroyFrame();
  const Lines all = calls();
  for (const char *absent : {"advise PSS", "advise PDS", "unadvise PSS", "unadvise PDS", "release PSS", "release PDS"})
    EXPECT_EQ(all.end(), std::find(all.begin(), all.end(), absent)) << absent;
  EXPECT_NE(all.end(), std::find(all.begin(), all.end(), "create PSS refused"));
}

// Shutdown disconnects through each service's own interface, in reverse, removes the listener,
// and releases the services with the membership service last; the sink outlives every
// disconnection and nothing keeps it afterwards.
TEST_F(CEFrameServices, ShutdownDisconnectsThenReleasesWithMembershipLast) {
  ASSERT_NE(nullptr, createFrame());
  ASSERT_NE(nullptr, m_frame->m_pEvents);
  IUnknown *sink = m_frame->m_pEvents->GetUnknown();
  sink->AddRef();
  m_fakes->reset();
  destroyFrame();
  const Lines all = calls();
  const Lines expected = {"unadvise PDS", "unadvise PSS", "unadvise IMS", "unadvise CHS", "unadvise FTS",
                          "unadvise MMS", "RM removeListener", "release VREN", "release PDS", "release DBG",
                          "release PSS", "release IMS", "release CHS", "release FTS", "release RM", "release MMS"};
  Lines shutdown;
  for (const std::string &call : all)
    if (call.rfind("unadvise", 0) == 0 || call.rfind("release", 0) == 0 || call == "RM removeListener")
      shutdown.push_back(call);
  EXPECT_EQ(expected, shutdown);
  EXPECT_EQ(0u, sink->Release());
}

// An event the membership service fires reaches the frame's user list as a record; the user
// directory takes it first and tells the frame of the new user, which tells the user views.
TEST_F(CEFrameServices, AnAdvisedEventArrivesAtTheUserList) {
  ASSERT_NE(nullptr, createFrame());
  cefake::clearLog();
  LUM_MMS_TUserInfo user{};
  user.nId = 12;
  m_fakes->fire("MMS", [&](IUnknown *sink) {
    CComQIPtr<_LUM_MMS_IServiceEvents> events(sink);
    events->onRemoteUserUpdate(&user, 0);
  });
  uihost::pump();
  EXPECT_EQ((Lines{"userList WM_MMS_EVENT", "frame OnUserNew", "userList WM_USER_NEW", "strip WM_USER_NEW", "sendFiles WM_USER_NEW",
                   "printFiles WM_USER_NEW", "stickyNote WM_USER_NEW", "sharedFolders WM_USER_NEW",
                   "calendar WM_USER_NEW", "sharedWebPages WM_USER_NEW"}),
            cefake::log());
  LUM_MMS_TUserInfo kept{};
  EXPECT_TRUE(CCEUserDirectory::instance().getUserInfo(12, &kept));
}

// The membership service is activated at the first idle moment only, once.
TEST_F(CEFrameServices, TheFirstIdleActivatesMembershipOnce) {
  ASSERT_NE(nullptr, createFrame());
  m_fakes->reset();
  cefake::clearLog();
  SendMessage(m_hwnd, WM_APP_IDLE, 0, 0);
  SendMessage(m_hwnd, WM_APP_IDLE, 0, 0);
  uihost::pump();
  EXPECT_EQ(Lines{"MMS activate"}, calls());
  EXPECT_TRUE(m_frame->m_bMembershipActivated);
  // the frame's own "discovery active" message, once
  EXPECT_EQ(Lines{"frame onDiscoveryActive 1"}, cefake::log());
  destroyFrame();
  const Lines all = calls();
  EXPECT_EQ(1, std::count(all.begin(), all.end(), "MMS deactivate"));
}

TEST_F(CEFrameServices, AFailedActivationIsNotUndoneAtShutdown) {
  m_fakes->activateResult = E_FAIL;
  ASSERT_NE(nullptr, createFrame());
  SendMessage(m_hwnd, WM_APP_IDLE, 0, 0);
  uihost::pump();
  EXPECT_FALSE(m_frame->m_bMembershipActivated);
  destroyFrame();
  const Lines all = calls();
  EXPECT_EQ(0, std::count(all.begin(), all.end(), "MMS deactivate"));
}

// The user declining the local certificate at start-up ends the program.
TEST_F(CEFrameServices, ADeclinedCertificateQuits) {
  cefake::answers().certificateAccepted = FALSE;
  ASSERT_NE(nullptr, createFrame());
  EXPECT_FALSE(m_frame->m_bActivateAtIdle);
  MSG message{};
  bool quit = false;
  while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      quit = true;
      continue;
    }
    DispatchMessage(&message);
  }
  EXPECT_TRUE(quit);
}

// The application object: the idle message once however many idle passes follow, and with
// remote connect on the facade's remote peers before that.
TEST_F(CEFrameServices, TheApplicationPostsIdleOnceAndAddsRemotePeersBeforeIt) {
  setGeneral(TEXT("DFE"), TEXT("1"));
  {
    CQuillfenApp app;
    ASSERT_TRUE(app.InitInstance());
    m_hwnd = app.m_pMainFrame->m_hWnd;
    cefake::clearLog();
    for (LONG pass = 0; pass < 10; ++pass) {
      app.OnIdle(pass);
      uihost::pump();
    }
    // the idle message activated the membership service, whose activation the frame announced
    EXPECT_EQ(Lines{"frame onDiscoveryActive 1"}, cefake::log());
    const Lines all = calls();
    const auto peers = std::find(all.begin(), all.end(), "VREN addRemotePeersFromList");
    const auto activation = std::find(all.begin(), all.end(), "MMS activate");
    EXPECT_EQ(1, std::count(all.begin(), all.end(), "VREN addRemotePeersFromList"));
    EXPECT_EQ(1, std::count(all.begin(), all.end(), "MMS activate"));
    EXPECT_LT(peers, activation);
    app.ExitInstance();
  }
  m_hwnd = nullptr;
  EXPECT_EQ(nullptr, FindWindow(TEXT("WCE_Quillfen_MainWnd"), nullptr));
}

TEST_F(CEFrameServices, WithoutRemoteConnectNoRemotePeersAreAdded) {
  CQuillfenApp app;
  ASSERT_TRUE(app.InitInstance());
  const Lines all = calls();
  EXPECT_EQ(0, std::count(all.begin(), all.end(), "VREN addRemotePeersFromList"));
  app.ExitInstance();
}

// A device whose services cannot be created (registered from a folder that is gone): the
// application tells the user so, and starts as far as it can.
TEST_F(CEFrameServices, WithoutItsServicesTheApplicationSaysSo) {
  for (const char *service : {"MMS", "VREN", "FTS", "CHS", "IMS", "PSS", "DBG", "PDS"})
    m_fakes->creation[service] = REGDB_E_CLASSNOTREG;
  std::string shown;
  guitest::ModalScript script({[&](HWND box) {
    auto *object = dynamic_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(box));
    ASSERT_NE(nullptr, object);
    shown = guitest::u8(object->shownCaption()) + ": " + guitest::u8(object->text());
    guitest::pressButton(box, IDOK);
  }});
  CQuillfenApp app;
  ASSERT_TRUE(app.InitInstance());
  m_hwnd = app.m_pMainFrame->m_hWnd;
  EXPECT_TRUE(script.finished());
  EXPECT_EQ("Marvane: Marvane's services could not be started on this device, so it cannot reach other devices. "
            "Please install Marvane again.",
            shown);
  app.ExitInstance();
  m_hwnd = nullptr;
}

} // namespace
