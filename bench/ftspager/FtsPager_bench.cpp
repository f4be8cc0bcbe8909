// A completed file transfer of 10,000 items: the time from the transfer's end to the pager's
// summary built, laid out and drawn, in ms (median of 5). Target: under 1 s.
#include "CAppEngine.h"
#include "CPagerManager.h"
#include "CfrmPagerKinds.h"
#include "DeviceHome.h"
#include "HUX_FakeFacade.h"
#include "LUM_CApp.h"
#include "atlbase.h"
#include "com_runtime.h"
#include "ui_host.h"
#include "win32_system.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

CComModule _Module;

namespace {

using Clock = std::chrono::steady_clock;
const int kItems = 10000;

// Drains whatever is queued and returns as soon as the queue is empty; it never waits for a
// message.
void pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageA(&message);
}

// One transfer: offered, accepted, every item saved; ms from its end to the summary drawn.
double completeOnce(CPagerManager &pagers, UINT key, int &summaryLength) {
  CFileInfoList files;
  for (int i = 0; i < kItems; ++i) {
    NEB_CFileInfo file;
    // Every third name, starting with report-0, ends in .txt and the others in .dat. The saved
    // paths below repeat the same rule, so item 4 is report-4.dat in both places.
    file.m_strName = ("report-" + std::to_string(i) + (i % 3 ? ".dat" : ".txt")).c_str();
    file.m_uSize = 1000 + uint64_t(i);
    files.AddTail(file);
  }
  auto *pager = dynamic_cast<CfrmPagerFTS *>(
      pagers.showFileOffer(key, 901, "Ann", files, "", 60, true, "", true, "", false));
  if (pager == nullptr)
    return -1;
  pump();
  // Sent, not posted: the accept handler has returned before the first item is marked saved.
  pager->SendMessage(WM_COMMAND, MAKEWPARAM(CfrmPagerFTS::ID_ACCEPT, BN_CLICKED),
                     LPARAM(pager->getButton(0)->GetSafeHwnd()));
  for (int i = 0; i < kItems; ++i)
    pagers.setFileSaved(key, i, ("/home/ann/Received/report-" + std::to_string(i) + (i % 3 ? ".dat" : ".txt")).c_str());
  // Work queued by the accept and the 10,000 saves runs here, so that it is not counted in the
  // measured time.
  pump();
  const auto begin = Clock::now();
  pagers.finishPager(EPagerKind_FTS, key);
  // Paints at once instead of waiting for a later WM_PAINT, which brings the drawing inside the
  // measured span.
  pager->UpdateWindow();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
  // Read after the clock has stopped, and before the pager is closed, while the pointer can still
  // be used.
  summaryLength = pager->getDetailText().GetLength();
  pagers.closePagersFor(EPagerKind_FTS, key);
  pump();
  return ms;
}

void run() {
  testsupport::DeviceHome home;
  LUM_CApp::getInstance()->initialize();
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  uihost::start(1024, 768);
  // Answers message boxes with OK, since nobody is there to dismiss them.
  win32::setMessageBoxHook([](const std::string &, const std::string &, UINT) { return IDOK; });
  // a facade without services: the pager's answers go nowhere
  huxtest::FakeFacade::install();
  CAppEngine *engine = CAppEngine::getInstance();
  engine->createEngineWindow();
  engine->createServices();
  CPagerManager *pagers = engine->getPagerManager();
  std::vector<double> rounds;
  int length = 0;
  // Each round takes its own key, 40 to 44, so no transfer meets the pager of an earlier one.
  for (int round = 0; round < 5; ++round)
    rounds.push_back(completeOnce(*pagers, 40 + UINT(round), length));
  std::sort(rounds.begin(), rounds.end());
  // With five sorted rounds the index is 5 / 2 = 2, the third value.
  const double ms = rounds[rounds.size() / 2];
  std::printf("%d items received: summary of %d characters built, laid out and drawn in %.1f ms (median of 5): %s\n",
              kItems, length, ms, ms < 1000 ? "under 1 s" : "ABOVE 1 s");
  engine->destroyOpenWindows();
  engine->destroyServices();
  pump();
  engine->DestroyWindow();
  CAppEngine::release(engine);
}

} // namespace

int main() {
  run();
  return 0;
}
