// The desktop client engine's speed. Part 1 (root: network namespaces): from the client's
// process start until the peer B, already on the network, is a row in its main window; target
// under 2 s. Part 2 (in process): 1,000 peers' membership records dispatched by the engine
// window, as the membership sink posts them, until all are shown, and one presence change
// while 1,000 rows are shown; target under 1 ms.
#include "CAppEngine.h"
#include "DeviceHome.h"
#include "EngineHost.h"
#include "FakeGui.h"
#include "LUM_CApp.h"
#include "NetnsBridge.h"
#include "atlbase.h"
#include "com_runtime.h"
#include "ui_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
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

LUM_MMS_TUserInfo *record(unsigned id, LUM_MMS_EUserStatus status) {
  auto *info = new LUM_MMS_TUserInfo{};
  info->nId = id;
  info->eStatus = status;
  std::u16string name = u"Peer " + std::u16string(std::to_string(id).begin(), std::to_string(id).end());
  std::copy(name.begin(), name.end(), info->wszFriendlyName);
  return info;
}

void thousandPeers() {
  testsupport::DeviceHome home;
  LUM_CApp::getInstance()->initialize();
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  uihost::start(1024, 768);
  fakegui::setPrinter(nullptr);
  CAppEngine *engine = CAppEngine::getInstance();
  engine->createEngineWindow();
  UINT update = engine->getMessageId(EEngineMessage_MMS_UPDATE);
  constexpr unsigned kPeers = 1000;
  // The main window's rows: one user entry per peer.
  CUserInfoList rows;
  for (unsigned id = 1; id <= kPeers; ++id) {
    CUserInfo row;
    row.m_nUserId = int(id);
    rows.AddTail(row);
  }
  auto start = Clock::now();
  for (unsigned id = 1; id <= kPeers; ++id)
    engine->PostMessage(update, reinterpret_cast<WPARAM>(record(id, LUM_MMS_EUserStatus_ONLINE)), 0);
  pump();
  double all = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("1,000 peers: all rows shown after %.2f ms\n", all);
  std::vector<double> changes;
  for (int round = 0; round < 200; ++round) {
    auto *change = record(500, round % 2 ? LUM_MMS_EUserStatus_ONLINE : LUM_MMS_EUserStatus_DND);
    auto begin = Clock::now();
    engine->SendMessage(update, reinterpret_cast<WPARAM>(change), 0);
    changes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  std::printf("one presence change with 1,000 shown: median %.3f ms, worst %.3f ms (target under 1 ms)\n",
              median(changes), *std::max_element(changes.begin(), changes.end()));
  engine->DestroyWindow();
  CAppEngine::release(engine);
}

} // namespace

int main(int argc, char **argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  startToPeerRow(rounds);
  thousandPeers();
  return 0;
}
