// The main window's speed with many peers: the real engine, services and main window in this
// process, the peers played by the fake middleware, each sharing two web pages. Printed: the
// time until 250, 500 and 1,000 peers are rows with their pages (arrivals should grow no
// faster than n log n), one presence change with its repaint at each size (target under 16 ms
// and flat in the row count), a room filter over all rows and a refresh of every name, in ms.
#include "CAppEngine.h"
#include "CfrmMain.h"
#include "DeviceHome.h"
#include "FakeGui.h"
#include "FakeMiddleware.h"
#include "HUX_CMultiCtrl.h"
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

// ATL code refers to the module object by this very name, so it stays outside the unnamed
// namespace.
CComModule _Module;

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// Works on its own copy, so the caller's order is kept. An even count gives the upper of the two
// middle values: of 100 times, the 51st smallest.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageA(&message);
}

// The test runs on this thread between rounds of messages and before the time limit is looked at,
// so a condition that already holds returns true at once. The 300 s limit is checked only between
// rounds and cannot interrupt a handler.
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
    // RTLD_NOW resolves every symbol while loading, so a library with an unresolved one gives null
    // here and is passed over, as is one that is absent.
    void *library = dlopen((std::string(SERVICE_LIBRARY_DIR) + "/" + service + ".so").c_str(), RTLD_NOW);
    if (library == nullptr)
      continue;
    if (auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer")))
      registerServer();
    dlclose(library);
  }
}

// A current peer's RESOURCES message with two web pages.
LUM_CMessage twoPages(unsigned peer) {
  std::string list = "<?xml version='1.0'?>\r\n<ResourceList>";
  for (int page = 1; page <= 2; ++page)
    list += "<Resource Handle='" + std::to_string(page) + "' DisplayName='Page " + std::to_string(page) +
            "' Type='Web' Enabled='True'><URL>http://example.org/" + std::to_string(peer) + "/" +
            std::to_string(page) + "</URL></Resource>";
  list += "</ResourceList>";
  LUM_CMessage m;
  m.pushCString(LUM_CString(""));
  // The list goes in as exactly size() raw bytes with no terminating zero, unlike the strings
  // pushed before and after it.
  unsigned char *room = m.pushDirty(unsigned(list.size()));
  std::memcpy(room, list.data(), list.size());
  m.pushCString(LUM_CString("<ResourceList/>"));
  m.pushByte(0);
  m.pushInt(7);
  return m;
}

// Walks from the row to its first child and on from child to child until 0 comes back, so a row
// without children counts 0.
int childCount(HUX_CMultiCtrl *tree, int row) {
  int count = 0;
  for (int child = tree->getNextItem(2, row); child != 0; child = tree->getNextItem(0, child))
    ++count;
  return count;
}

void run() {
  // Declared first and therefore destroyed last, after everything else in this function.
  testsupport::DeviceHome home;
  LUM_CApp::getInstance()->initialize();
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  uihost::start(1024, 768);
  registerServices();
  // Answers every message box with IDOK, so that none waits for a user in the middle of a run.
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
  HUX_CMultiCtrl *tree = window->userTree();
  // The same text gives the same message number wherever it is registered, so this matches a
  // window that registered the same name.
  const UINT userUpdate = RegisterWindowMessage(TEXT("WM_NEB_USERUPDATE"));
  std::vector<LUM_VREN_HUid> peers;
  double arrivals = 0;
  // Peers stay between sizes, so the batches add 250, 250 and 500 to the same window.
  for (unsigned size : {250u, 500u, 1000u}) {
    const size_t before = peers.size();
    auto start = Clock::now();
    for (unsigned i = unsigned(peers.size()); i < size; ++i) {
      testsupport::FakeMiddleware::Peer peer;
      peer.uid = LUM_CUid(0xC0000000u + i, 1, 2, 3);
      LUM_VREN_HUid huid = fake->addPeer(peer);
      peers.push_back(huid);
      mmstest::PeerInfo info;
      // 7919 shares no factor with 1,000, so all 1,000 names differ but arrive out of order: peers
      // 1, 2 and 3 are called 919, 838 and 757.
      info.friendly = "Peer " + std::to_string(i * 7919 % 1000);
      info.deviceType = LUM_MMS_EDeviceType_PC;
      info.sharedFiles = info.printerSharing = info.internetShared = false;
      fake->arrive(huid);
      fake->post(huid, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(info, 0));
      fake->post(huid, LUM_VREN_EServiceIds_MMS, twoPages(i));
      // Handles messages after each peer, so arrivals are worked off as they come and do not pile
      // up until the batch ends.
      pump();
    }
    // The test stops at the first peer whose row or pages are missing, which keeps the repeated
    // checks short while many are still to come.
    bool all = pumpUntil([&] {
      for (LUM_VREN_HUid huid : peers) {
        int row = window->findUserRow(int(huid));
        if (row == 0 || childCount(tree, row) != 2)
          return false;
      }
      return true;
    });
    const double batch = ms(start);
    // Sums the batches alone, leaving out the presence, filter and name measurements made between
    // them. The time per peer printed below covers only the last batch: at 500 peers it divides by
    // 500 - 250.
    arrivals += batch;
    std::printf("%u peers with two pages each: %s %.1f ms of arrivals in all, %.2f ms a peer for the last %zu\n",
                size, all ? "all rows shown after" : "not all rows within the limit,", arrivals,
                batch / double(size - before), size - before);

    // One presence change as the engine sends it, with the row's repaint.
    std::vector<double> changes;
    LUM_MMS_TUserInfo record{};
    UINT id = UINT(peers[peers.size() / 2]);
    // Starts from what the engine holds for the middle peer (index 125 of 250), so the messages
    // below change only the status.
    engine->getGSI()->getRemoteUserInfo(id, record);
    for (int round = 0; round < 100; ++round) {
      // Alternates the status, so from the second round on each message brings a real change;
      // round 99 leaves the peer online.
      record.eStatus = round % 2 ? LUM_MMS_EUserStatus_ONLINE : LUM_MMS_EUserStatus_DND;
      auto begin = Clock::now();
      // SendMessage returns only once the window has handled the message, so the time covers the
      // whole handler and record may stay a local.
      window->SendMessage(userUpdate, reinterpret_cast<WPARAM>(&record), 0);
      changes.push_back(ms(begin));
    }
    std::printf("  one presence change with its repaint: median %.3f ms, worst %.3f ms (target under 16 ms)\n",
                median(changes), *std::max_element(changes.begin(), changes.end()));
    std::vector<double> filters, names;
    for (int round = 0; round < 10; ++round) {
      auto begin = Clock::now();
      // Switching between two rooms keeps a call from repeating the filter just set. The median is
      // taken over both directions together.
      window->applyRoomFilter(round % 2 ? "Public" : "Lab");
      filters.push_back(ms(begin));
      begin = Clock::now();
      window->refreshUserNames();
      names.push_back(ms(begin));
    }
    // Round 9 already ends on this filter; setting it here keeps the next batch, which looks for
    // every peer's row, independent of the number of rounds.
    window->applyRoomFilter("Public");
    std::printf("  room filter over all rows: median %.2f ms; every name refreshed: median %.2f ms\n",
                median(filters), median(names));
  }
  // Takes things down in order: open windows, then services, then the main window. The messages
  // they leave are pumped while the engine's own window still exists, and the fake middleware goes
  // last because the services and the engine were started on top of it.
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
