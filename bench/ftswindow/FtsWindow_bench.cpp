// Paths dropped on the File Transfer window: the time from the drop to the list drawn, for drops
// of 4,096 to 65,535 paths (the list's limit), in ms. Target: the time grows no faster than
// n log n; printed beside each size is the time per n log2 n, and at the end the growth from the
// smallest drop to the largest against the growth n log n allows.
#include "CAppEngine.h"
#include "CUserAction.h"
#include "CfrmFTS.h"
#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "NEB_CListCtrl.h"
#include "atlbase.h"
#include "com_runtime.h"
#include "ui_host.h"
#include "win32_string.h"
#include "win32_system.h"

#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

CComModule _Module;

namespace {

using Clock = std::chrono::steady_clock;

void pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageA(&message);
}

// Paths as a user's folders hold them: a few hundred folders, names of every length.
std::vector<std::u16string> paths(int count) {
  std::vector<std::u16string> out;
  out.reserve(size_t(count));
  for (int i = 0; i < count; ++i)
    out.push_back(win32::toUtf16("/home/ann/Documents/transfer/folder-" + std::to_string(i % 300) + "/file-" +
                                 std::to_string(i) + (i % 3 ? ".dat" : ".txt")));
  return out;
}

// One drop on a new, shown window: ms from the drop to the list drawn.
double dropOnce(CAppEngine *engine, const std::vector<std::u16string> &dropped, int &listed) {
  auto *action = new CUserAction;
  action->m_nType = 2;
  CUserInfo ann;
  ann.m_strName = "Ann";
  ann.m_nUserId = 901;
  action->m_users.AddTail(ann);
  auto *window = dynamic_cast<CfrmFTS *>(reinterpret_cast<CWnd *>(engine->performUserAction(action)));
  if (window == nullptr)
    return -1;
  pump();
  HDROP drop = shell::makeDrop(dropped, POINT{250, 50});
  const auto begin = Clock::now();
  window->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  window->UpdateWindow();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
  listed = window->filesList()->getItemCount();
  window->DestroyWindow();
  pump();
  return ms;
}

void run() {
  testsupport::DeviceHome home;
  LUM_CApp::getInstance()->initialize();
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  uihost::start(1024, 768);
  win32::setMessageBoxHook([](const std::string &, const std::string &, UINT) { return IDOK; });
  CAppEngine *engine = CAppEngine::getInstance();
  engine->createEngineWindow();
  const int sizes[] = {4096, 8192, 16384, 32768, 65535};
  std::vector<double> times;
  for (int n : sizes) {
    const std::vector<std::u16string> dropped = paths(n);
    std::vector<double> rounds;
    int listed = 0;
    for (int round = 0; round < 3; ++round)
      rounds.push_back(dropOnce(engine, dropped, listed));
    std::sort(rounds.begin(), rounds.end());
    const double ms = rounds[1];
    times.push_back(ms);
    std::printf("%6d paths dropped: %8.1f ms (median of 3), %d listed, %.1f ns per n log2 n\n", n, ms, listed,
                ms * 1e6 / (n * std::log2(double(n))));
  }
  const double n0 = sizes[0], n1 = sizes[4];
  const double allowed = (n1 * std::log2(n1)) / (n0 * std::log2(n0));
  const double grew = times.back() / times.front();
  std::printf("from %d to %d paths the time grew %.1f times; n log n allows %.1f (n^2 would be %.0f): %s\n", sizes[0],
              sizes[4], grew, allowed, (n1 / n0) * (n1 / n0), grew <= allowed * 1.25 ? "within n log n" : "ABOVE n log n");
  engine->destroyOpenWindows();
  pump();
  engine->DestroyWindow();
  CAppEngine::release(engine);
}

} // namespace

int main() {
  run();
  return 0;
}
