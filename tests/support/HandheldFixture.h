// The handheld client's frame as it starts, in one test process: the real application frame and
// the handheld services of this tree (registered into the test's device home as the installer
// registers them) over the fake middleware, which plays the peers, with the stand-ins of the
// later windows (tests/support/cefake). What the frame hands its user list is kept as lines.
//
// The including test builds wide, derives from the frame tests' base (tests/HUX/CE/CEFrameTest.h)
// through this class, and defines SERVICE_LIBRARY_DIR (the folder of the handheld services);
// HANDHELD_SANITIZED_SERVICES names their sanitizer modules instead.
#pragma once

#include "CEFrameTest.h"
#include "FakeSecureMiddleware.h"
#include "MmsPeerInfo.h"

#include "LUM_MMS_Types.h"
#include "win32_string.h"
#include "win32_ui.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace cetest {

class HandheldFixture : public CEFrameTest {
protected:
#ifdef HANDHELD_SANITIZED_SERVICES
  // Under the sanitizer: the services these tests use, built as modules over the program's layers.
  static constexpr const char *kServices[] = {"LUM_MMS_CE_asan", "LUM_FTS_CE_asan", "NEB_PSS_CE_asan"};
#else
  static constexpr const char *kServices[] = {"LUM_MMS_CE", "NEB_VREN_CE", "LUM_FTS_CE", "LUM_CHS_CE",
                                              "LUM_IMS_CE", "NEB_PSS_CE",  "NEB_DBG_CE", "NEB_PDS_CE"};
#endif

  void SetUp() override {
    CEFrameTest::SetUp();
    // The middleware first: the services register with it as the frame creates them.
    m_fake = std::make_unique<testsupport::FakeSecureMiddleware>();
    m_fake->provider = false;
    for (const char *service : kServices)
      ASSERT_EQ("", registerLibrary(std::string(SERVICE_LIBRARY_DIR) + "/" + service + ".so")) << service;
    watchUserList();
  }
  void TearDown() override {
    destroyFrame();
    win32ui::setMessageObserver(nullptr);
    m_fake.reset();
    CEFrameTest::TearDown();
  }

  // The frame made and its first idle moment passed: the membership service is active.
  CCEMainFrame *startFrame() {
    if (createFrame() == nullptr)
      return nullptr;
    SendMessage(m_hwnd, WM_APP_IDLE, 0, 0);
    uihost::pump();
    return m_frame;
  }

  // A peer that arrived and sent its user information; its handle at the middleware. `shape`
  // sets how the peer's session looks to the middleware (security, certificate) first.
  LUM_VREN_HUid peer(const mmstest::PeerInfo &info,
                     const std::function<void(testsupport::FakeMiddleware::Peer &)> &shape = nullptr) {
    testsupport::FakeMiddleware::Peer played;
    played.uid = LUM_CUid(0xCE000000u + ++m_peers, 0x5EED, 3, 4);
    if (shape)
      shape(played);
    LUM_VREN_HUid huid = m_fake->addPeer(played);
    m_fake->arrive(huid);
    m_fake->deliver(huid, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(info, 0));
    return huid;
  }
  // A secure peer presents a certificate of its friendly name, which this device may trust.
  LUM_VREN_HUid peer(const mmstest::PeerInfo &info, bool secure, bool trusted = false) {
    return peer(info, [&](testsupport::FakeMiddleware::Peer &played) {
      played.secure = secure;
      played.trusted = trusted;
      if (secure)
        played.certificateUser = info.friendly;
    });
  }

  // Serves the windows until the test holds or the limit passed (the services post from their
  // threads).
  static bool pumpUntil(const std::function<bool()> &test, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      uihost::pump();
      if (test())
        return true;
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // "id=<n> status=<s> device=<type> name=<UTF-8>" for each user record the frame took from its
  // queue, in order.
  std::vector<std::string> userRecords() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_users;
  }
  bool userArrived(const std::string &record) {
    return pumpUntil([&] {
      for (const std::string &line : userRecords())
        if (line == record)
          return true;
      return false;
    });
  }

  std::unique_ptr<testsupport::FakeSecureMiddleware> m_fake;

private:
  // Empty when registered; otherwise why not.
  static std::string registerLibrary(const std::string &path) {
    void *library = dlopen(path.c_str(), RTLD_NOW);
    if (library == nullptr)
      return dlerror();
    auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    if (registerServer == nullptr)
      return "no DllRegisterServer";
    const HRESULT result = registerServer();
    return result == S_OK ? "" : "DllRegisterServer failed: " + std::to_string(result);
  }

  // The records as the frame takes them on this thread (the observer also sees the service's
  // post on its own thread, when the record may already be gone). The observer sees each
  // record twice on this thread: before the frame's own procedure, and again when the frame
  // passes the message on to the default one, after its user list freed the record; once more
  // first when a tip window watches the frame's input (it subclasses the frame). Only the first
  // sighting is read.
  void watchUserList() {
    const DWORD thread = GetCurrentThreadId();
    win32ui::setMessageObserver([this, thread](HWND window, UINT message, WPARAM wParam, LPARAM) {
      if (GetCurrentThreadId() != thread || message != WM_MMS_EVENT || message == 0 || wParam == 0 ||
          window != m_hwnd)
        return;
      if (auto seen = m_taken.find(wParam); seen != m_taken.end()) {
        if (--seen->second == 0)
          m_taken.erase(seen);
        return;
      }
      m_taken[wParam] = GetPropW(window, u"MarvaneTipSubclass") != nullptr ? 2 : 1;
      const auto *user = reinterpret_cast<const LUM_MMS_TUserInfo *>(wParam);
      std::lock_guard<std::mutex> guard(m_lock);
      m_users.push_back("id=" + std::to_string(user->nId) + " status=" + std::to_string(int(user->eStatus)) +
                        " device=" + std::to_string(int(user->eDeviceType)) +
                        " name=" + win32::toUtf8(user->wszFriendlyName));
    });
  }

  unsigned m_peers = 0;
  // Records read once, with their sightings still to come (this thread only).
  std::map<WPARAM, int> m_taken;
  std::mutex m_lock;
  std::vector<std::string> m_users;
};

} // namespace cetest
