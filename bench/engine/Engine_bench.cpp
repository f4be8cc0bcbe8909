// The desktop client engine's speed. First (root: network namespaces): from the client's
// process start until the peer B, already on the network, is a row in its main window; target
// under 2 s. Second (in process): 1,000 peers' membership records dispatched by the engine
// window, played by the fake middleware over the real services, until all are shown in the
// main window's stand-in, and one presence change while 1,000 rows are shown; target under
// 1 ms.
#include "CAppEngine.h"
#include "DeviceHome.h"
#include "EngineHost.h"
#include "FakeGui.h"
#include "FakeMiddleware.h"
#include "MmsPeerInfo.h"
#include "LUM_CApp.h"
#include "NetnsBridge.h"
#include "atlbase.h"
#include "com_runtime.h"
#include "ui_host.h"
#include "win32_system.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <thread>
#include <string>
#include <vector>

CComModule _Module;

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::DeviceHost;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void startToPeerRow(int rounds) {
  testsupport::NetnsBridge bridge(2);
  if (!bridge.ok()) {
    std::printf("start to peer row: skipped (%s)\n", bridge.why().c_str());
    return;
  }
  DeviceHost::Options peer;
  peer.netns = bridge.device(1);
  peer.program = DEVICE_HOST_PROGRAM;
  peer.libraries = DeviceHost::split(DEVICE_HOST_LIBS, '|');
  DeviceHost b(peer);
  b.command("pref MMS/Friendly Name=Bert", "pref");
  b.command("start", "start");
  b.command("register 1", "registered");
  b.command("mms create", "mms create");
  b.command("mms activate", "mms activate");
  std::vector<double> seconds;
  for (int round = 0; round < rounds; ++round) {
    testsupport::EngineHostOptions options;
    options.netns = bridge.device(0);
    auto start = Clock::now();
    DeviceHost a(testsupport::engineHostOptions(options));
    bool shown = a.waitFor([](const std::string &line) {
      return line.rfind("gui CfrmMain row ", 0) == 0 && line.find(" name=Bert") != std::string::npos;
    });
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("  round %d: %s %.3f s\n", round + 1, shown ? "row after" : "no row within the limit,", elapsed);
    if (shown)
      seconds.push_back(elapsed);
  }
  std::printf("start to peer row: median %.3f s over %zu rounds (target under 2 s)\n", median(seconds),
              seconds.size());
}

void pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageA(&message);
}

// The service libraries beside the engine host, registered into this device's hive.
void registerServices() {
  static const char *const services[] = {"LUM_MMS", "NEB_VREN", "LUM_IMS", "LUM_CHS", "LUM_FTS",
                                         "NEB_PSS", "NEB_PDS",  "NEB_WBS", "NEB_DBG", "NEB_PIM_OUTLOOK"};
  for (const char *service : services) {
    void *library = dlopen((std::string(ENGINE_HOST_LIBRARY_DIR) + "/" + service + ".so").c_str(), RTLD_NOW);
    if (library == nullptr)
      continue;
    auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    if (registerServer != nullptr)
      registerServer();
    dlclose(library);
  }
}

// The main window's stand-in prints a line per row it is sent: "gui CfrmMain row id=N status=S".
struct Rows {
  std::set<unsigned> shown;
  unsigned lastId = 0;
  int lastStatus = -1;
  void take(const std::string &line) {
    if (line.rfind("gui CfrmMain row id=", 0) != 0)
      return;
    lastId = unsigned(std::strtoul(line.c_str() + 20, nullptr, 10));
    size_t status = line.find(" status=");
    lastStatus = status == std::string::npos ? -1 : std::atoi(line.c_str() + status + 8);
    shown.insert(lastId);
  }
};

// Serves the windows until the test holds; false after a generous limit.
template <class Test> bool pumpUntil(Test test) {
  auto deadline = Clock::now() + std::chrono::seconds(120);
  while (!test()) {
    if (Clock::now() > deadline)
      return false;
    pump();
    std::this_thread::yield();
  }
  return true;
}

// The 1,000 peers are played by the fake middleware: each arrives and sends its user
// information as a peer's membership service does; the engine, the facade and every service
// are the real ones of this process, the windows the stand-ins.
void thousandPeers() {
  testsupport::DeviceHome home;
  LUM_CApp::getInstance()->initialize();
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  uihost::start(1024, 768);
  registerServices();
  win32::setMessageBoxHook([](const std::string &, const std::string &, UINT) { return IDOK; });
  Rows rows;
  fakegui::setPrinter([&rows](const std::string &line) { rows.take(line); });
  auto fake = std::make_unique<testsupport::FakeMiddleware>();
  CAppEngine *engine = CAppEngine::getInstance();
  engine->createEngineWindow();
  engine->createServices();
  if (!engine->runStartupFlow()) {
    std::printf("1,000 peers: the client did not start\n");
    return;
  }
  pump();
  constexpr unsigned kPeers = 1000;
  std::vector<LUM_VREN_HUid> peers;
  mmstest::PeerInfo info;
  info.deviceType = LUM_MMS_EDeviceType_PC;
  for (unsigned i = 0; i < kPeers; ++i) {
    testsupport::FakeMiddleware::Peer peer;
    peer.uid = LUM_CUid(0xB0000000u + i, 1, 2, 3);
    peers.push_back(fake->addPeer(peer));
  }
  // The main window's list entries, one per peer, which every update refreshes.
  CUserInfoList entries;
  for (LUM_VREN_HUid peer : peers) {
    CUserInfo entry;
    entry.m_nUserId = int(peer);
    entries.AddTail(entry);
  }
  auto start = Clock::now();
  for (unsigned i = 0; i < kPeers; ++i) {
    fake->arrive(peers[i]);
    info.friendly = "Peer " + std::to_string(i);
    fake->post(peers[i], LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(info, 0));
    pump();
  }
  bool all = pumpUntil([&] {
    size_t found = 0;
    for (LUM_VREN_HUid peer : peers)
      found += rows.shown.count(peer);
    return found == kPeers;
  });
  double allMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("1,000 peers (fake middleware): %s %.1f ms\n", all ? "all rows shown after" : "not all rows within",
              allMs);

  // One presence change of one peer while 1,000 rows are shown: from the peer's message to
  // its row (the membership service's thread, the sink's post and the engine), and the
  // engine's own handling of the update.
  std::vector<double> endToEnd, engineOnly;
  UINT update = engine->getMessageId(EEngineMessage_MMS_UPDATE);
  LUM_VREN_HUid changing = peers[kPeers / 2];
  for (int round = 0; round < 200; ++round) {
    int status = round % 2 ? LUM_MMS_EUserStatus_ONLINE : LUM_MMS_EUserStatus_DND;
    info.friendly = "Peer " + std::to_string(kPeers / 2);
    info.status = status;
    rows.lastId = 0;
    auto begin = Clock::now();
    fake->post(changing, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(info, 1));
    double handled = -1;
    bool seen = false;
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!seen && Clock::now() < deadline) {
      MSG message;
      if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        std::this_thread::yield();
        continue;
      }
      auto dispatched = Clock::now();
      DispatchMessageA(&message);
      if (message.message == update && rows.lastId == changing && rows.lastStatus == status) {
        handled = std::chrono::duration<double, std::milli>(Clock::now() - dispatched).count();
        seen = true;
      }
    }
    if (!seen)
      continue;
    endToEnd.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    engineOnly.push_back(handled);
  }
  std::printf("one presence change with 1,000 shown, over %zu changes: peer message to row median %.3f ms, worst "
              "%.3f ms; the engine's handling median %.3f ms, worst %.3f ms (target under 1 ms)\n",
              endToEnd.size(), median(endToEnd),
              endToEnd.empty() ? 0.0 : *std::max_element(endToEnd.begin(), endToEnd.end()), median(engineOnly),
              engineOnly.empty() ? 0.0 : *std::max_element(engineOnly.begin(), engineOnly.end()));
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

int main(int argc, char **argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  startToPeerRow(rounds);
  thousandPeers();
  return 0;
}
