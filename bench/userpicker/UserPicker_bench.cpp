// The user picker's speed over 1,000 peers played by the fake middleware, with the real engine,
// services and main window in this process. Printed: the time to open the picker over every
// user, one presence update of a listed user, and a refresh of the room check box, in ms.
// Target: an update within 16 ms.
#include "CAppEngine.h"
#include "CUIScheme.h"
#include "CfrmMain.h"
#include "CfrmUserSelect.h"
#include "DeviceHome.h"
#include "FakeGui.h"
#include "FakeMiddleware.h"
#include "LUM_CApp.h"
#include "MmsPeerInfo.h"
#include "atlbase.h"
#include "com_runtime.h"
#include "ui_host.h"
#include "win32_system.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

CComModule _Module;

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// The vector is taken by value, so sorting leaves the caller's samples in the order they were
// measured. An even count yields the upper of the two middle values: 500 samples give index 250,
// the 251st smallest. An empty vector gives 0.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Returns as soon as the queue is empty rather than waiting for a message, so callers can poll
// with it.
void pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageA(&message);
}

// The test runs before the first pump, so a condition that already holds returns at once. The
// 300-second limit is checked only between pumps and does not interrupt a handler that is running.
template <class Test> bool pumpUntil(Test test) {
  auto deadline = Clock::now() + std::chrono::seconds(300);
  while (!test()) {
    if (Clock::now() > deadline)
      return false;
    pump();
    std::this_thread::yield();
  }
  return true;
}

void registerServices() {
  for (const char *service : {"LUM_MMS", "NEB_VREN", "LUM_IMS", "LUM_CHS", "LUM_FTS", "NEB_PSS", "NEB_PDS", "NEB_WBS",
                              "NEB_DBG", "NEB_PIM_OUTLOOK"}) {
    // RTLD_NOW resolves undefined functions at load time, so a library with a missing one fails
    // here and is skipped, just like an absent file.
    void *library = dlopen((std::string(SERVICE_LIBRARY_DIR) + "/" + service + ".so").c_str(), RTLD_NOW);
    if (library == nullptr)
      continue;
    if (auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer")))
      registerServer();
    dlclose(library);
  }
}

void run() {
  testsupport::DeviceHome home;
  LUM_CApp::getInstance()->initialize();
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  uihost::start(1024, 768);
  registerServices();
  // Answers each message box with IDOK, so that none waits for a user during the run.
  win32::setMessageBoxHook([](const std::string &, const std::string &, UINT) { return IDOK; });
  auto fake = std::make_unique<testsupport::FakeMiddleware>();
  CAppEngine *engine = CAppEngine::getInstance();
  engine->createEngineWindow();
  engine->createServices();
  if (!engine->runStartupFlow() || engine->getMainFrame() == nullptr) {
    std::printf("the client did not start\n");
    return;
  }
  pump();
  CfrmMain *window = engine->getMainFrame();
  std::vector<LUM_VREN_HUid> peers;
  for (unsigned i = 0; i < 1000; ++i) {
    testsupport::FakeMiddleware::Peer peer;
    peer.uid = LUM_CUid(0xC1000000u + i, 1, 2, 3);
    LUM_VREN_HUid huid = fake->addPeer(peer);
    peers.push_back(huid);
    mmstest::PeerInfo info;
    // 7919 shares no factor with 1000, so the 1000 names are distinct but arrive out of order: i =
    // 0, 1, 2 gives Peer 0, Peer 919, Peer 838.
    info.friendly = "Peer " + std::to_string(i * 7919 % 1000);
    // Odd-numbered peers, 500 of them, report the network that is made current below; the others
    // report an empty one.
    info.network = i % 2 ? "Lab" : "";
    fake->arrive(huid);
    fake->post(huid, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(info, 0));
    pump();
  }
  // Row 0 counts as not listed. Each pass stops at the first peer without a row, and messages are
  // pumped before the next pass.
  bool all = pumpUntil([&] {
    for (LUM_VREN_HUid huid : peers)
      if (window->findUserRow(int(huid)) == 0)
        return false;
    return true;
  });
  std::printf("1000 peers: %s\n", all ? "all listed" : "not all listed within the limit");
  engine->setCurrentNetwork("Lab");
  pump();

  CUserInfoList users;
  window->getSelectedUsers(users, 1, 1, -1, nullptr);
  // Registering the same string yields the same message number throughout the session, so this
  // matches any window that registers that name.
  const UINT userUpdate = RegisterWindowMessage(TEXT("WM_NEB_USERUPDATE"));
  std::vector<double> opens, updates, refreshes;
  for (int round = 0; round < 5; ++round) {
    // The timed span runs from constructing the picker to its first paint, including the handover
    // of the user list.
    auto begin = Clock::now();
    CfrmUserSelect picker(window, engine, CUIScheme::getInstance(), 0, 1, 0, 1);
    picker.setUsers(users);
    picker.setCapabilityFilter(1);
    picker.setTexts("Add Users...", "Please select users to add:");
    picker.Create(1018, window);
    picker.ShowWindow(SW_SHOW);
    // UpdateWindow paints before it returns, which brings the drawing into the measured time;
    // otherwise it would wait for a later pump.
    picker.UpdateWindow();
    opens.push_back(ms(begin));
    LUM_MMS_TUserInfo record{};
    // Index 500 of the 1000 peers, the one named Peer 500.
    UINT middle = UINT(peers[peers.size() / 2]);
    engine->getGSI()->getRemoteUserInfo(middle, record);
    for (int change = 0; change < 100; ++change) {
      // Alternates DND and ONLINE, so successive updates within a round never repeat the previous
      // status.
      record.eStatus = change % 2 ? LUM_MMS_EUserStatus_ONLINE : LUM_MMS_EUserStatus_DND;
      begin = Clock::now();
      // SendMessage returns only after the handler has run, so the pointer to the local record
      // stays valid for the whole call.
      picker.SendMessage(userUpdate, reinterpret_cast<WPARAM>(&record), 0);
      picker.UpdateWindow();
      updates.push_back(ms(begin));
    }
    for (int click = 0; click < 10; ++click) {
      begin = Clock::now();
      picker.SendMessage(WM_COMMAND, MAKEWPARAM(2169, BN_CLICKED), 0);
      picker.UpdateWindow();
      refreshes.push_back(ms(begin));
    }
    // The window goes while the picker object still exists, and the pump then handles leftover
    // messages before the next round builds another.
    picker.DestroyWindow();
    pump();
  }
  std::printf("picker over %zu users: open median %.2f ms; one presence update median %.3f ms, worst %.3f ms "
              "(target under 16 ms); check-box refresh median %.2f ms\n",
              size_t(users.GetCount()), median(opens), median(updates),
              *std::max_element(updates.begin(), updates.end()), median(refreshes));
  // Windows and services are torn down while the engine still exists, and the fake middleware
  // outlives the engine's release.
  engine->setCurrentNetwork("");
  engine->destroyOpenWindows();
  engine->deactivateMainWindow();
  engine->preShutdownCleanup();
  engine->destroyServices();
  engine->destroyMainWindow();
  pump();
  engine->DestroyWindow();
  CAppEngine::release(engine);
  fake.reset();
}

} // namespace

int main() {
  run();
  return 0;
}
