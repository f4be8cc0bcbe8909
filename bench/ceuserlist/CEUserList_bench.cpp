// The handheld user list's speed with many peers: the real frame, handheld services, user
// directory and user list in this process, the peers played by the fake middleware. Printed:
// the time until 250, 500 and 1,000 peers are rows of the list, and one presence change with
// the list's repaint at each size (target under 16 ms and flat in the row count), in ms.
#include "CCEMainFrame.h"
#include "CCEUserListWnd.h"
#include "CEMessages.h"
#include "DeviceHome.h"
#include "FakeSecureMiddleware.h"
#include "LUM_CApp.h"
#include "MmsPeerInfo.h"
#include "atlbase.h"
#include "com_runtime.h"
#include "frame/CQuillfenApp.h" // the handheld's, not the desktop's of the same name
#include "ui_host.h"
#include "win32_system.h"
#include "wince.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

CComModule _Module;

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

template <class Test> bool pumpUntil(Test test) {
  auto deadline = Clock::now() + std::chrono::seconds(300);
  while (!test()) {
    if (Clock::now() > deadline)
      return false;
    uihost::pump();
    std::this_thread::yield();
  }
  return true;
}

bool registerServices() {
  for (const char *service : {"LUM_MMS_CE", "NEB_VREN_CE", "LUM_FTS_CE", "LUM_CHS_CE", "LUM_IMS_CE", "NEB_PSS_CE",
                              "NEB_DBG_CE", "NEB_PDS_CE"}) {
    void *library = dlopen((std::string(SERVICE_LIBRARY_DIR) + "/" + service + ".so").c_str(), RTLD_NOW);
    auto registerServer =
        library != nullptr ? reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer")) : nullptr;
    if (registerServer == nullptr || registerServer() != S_OK) {
      std::printf("%s could not be registered\n", service);
      return false;
    }
  }
  return true;
}

// The list's row of a user, or -1.
int rowOf(NEB_CListCtrl &list, unsigned hUser) {
  for (int index = 0; index < list.getItemCount(); ++index)
    if (reinterpret_cast<const LUM_MMS_TUserInfo *>(list.getItemData(index))->nId == hUser)
      return index;
  return -1;
}

void measure(CCEMainFrame &frame, testsupport::FakeSecureMiddleware &fake) {
  NEB_CListCtrl &list = frame.m_pUserList->userList();
  unsigned played = 0;
  double arrivals = 0;
  for (unsigned size : {250u, 500u, 1000u}) {
    const unsigned before = played;
    auto start = Clock::now();
    for (; played < size; ++played) {
      testsupport::FakeMiddleware::Peer peer;
      peer.uid = LUM_CUid(0xCE000000u + played, 0x5EED, 3, 4);
      LUM_VREN_HUid huid = fake.addPeer(peer);
      mmstest::PeerInfo info;
      info.friendly = "Peer " + std::to_string(played * 7919 % 1000);
      info.computer = "PEER-" + std::to_string(played);
      info.deviceType = played % 3 ? LUM_MMS_EDeviceType_PC : LUM_MMS_EDeviceType_PPC;
      fake.arrive(huid);
      fake.deliver(huid, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(info, 0));
      uihost::pump();
    }
    const bool all = pumpUntil([&] { return list.getItemCount() >= int(size); });
    UpdateWindow(list.m_hWnd);
    const double batch = ms(start);
    arrivals += batch;
    std::printf("%u peers: %s %.1f ms of arrivals in all, %.2f ms a peer for the last %u\n", size,
                all ? "every row shown after" : "not every row within the limit,", arrivals,
                batch / double(size - before), size - before);

    // One presence change as the membership service hands it to the frame, with the list's
    // repaint; a user in the middle of the list, scrolled into view so that the row is painted.
    const int middle = list.getItemCount() / 2;
    list.ensureVisible(middle);
    UpdateWindow(list.m_hWnd);
    LUM_MMS_TUserInfo record = *reinterpret_cast<const LUM_MMS_TUserInfo *>(list.getItemData(middle));
    std::vector<double> changes;
    bool shown = true;
    for (int round = 0; round < 100; ++round) {
      record.eStatus = round % 2 ? LUM_MMS_EUserStatus_ONLINE : LUM_MMS_EUserStatus_DND;
      auto begin = Clock::now();
      frame.SendMessage(WM_MMS_EVENT, reinterpret_cast<WPARAM>(new LUM_MMS_TUserInfo(record)), 0);
      UpdateWindow(list.m_hWnd);
      changes.push_back(ms(begin));
      const int row = rowOf(list, record.nId);
      shown = shown && row >= 0 &&
              reinterpret_cast<const LUM_MMS_TUserInfo *>(list.getItemData(row))->eStatus == record.eStatus;
    }
    std::printf("  one presence change with its repaint: median %.3f ms, worst %.3f ms (target under 16 ms)%s\n",
                median(changes), *std::max_element(changes.begin(), changes.end()),
                shown ? "" : "; the row did not show the change");
  }
}

void run() {
  testsupport::DeviceHome home;
  uihost::start(240, 320);
  wince::startShell();
  win32::setMessageBoxHook([](const std::string &, const std::string &, UINT) { return IDOK; });
  LUM_CApp::getInstance()->initialize();
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  RegisterAppMessages();
  // The middleware first: the services register with it as the frame creates them.
  auto fake = std::make_unique<testsupport::FakeSecureMiddleware>();
  fake->provider = false;
  if (!registerServices())
    return;
  auto *frame = new CCEMainFrame();
  if (!frame->Create(g_szMainWndClass, nullptr)) {
    std::printf("the frame did not start\n");
    return;
  }
  uihost::pump();
  frame->SendMessage(WM_APP_IDLE, 0, 0);
  uihost::pump();
  if (!frame->m_bMembershipActivated)
    std::printf("the membership service did not start\n");
  else
    measure(*frame, *fake);
  frame->DestroyWindow();
  uihost::pump();
  CoUninitialize();
  fake.reset();
}

} // namespace

int main() {
  run();
  return 0;
}
