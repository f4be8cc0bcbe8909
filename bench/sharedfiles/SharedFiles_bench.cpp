// A listing of 10,000 entries (1,000 folders with subfolders, 9,000 files) handed to the peer
// shared-folder browser: the time from the listing to the window drawn (rows made and sorted,
// the tree updated), a second listing of the same folder over the first, and a re-sort by size,
// in ms (median of 5). Target: the listing shown in under 1 s.
#include "CAppEngine.h"
#include "CUIScheme.h"
#include "CfrmSharedFiles.h"
#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "atlbase.h"
#include "com_runtime.h"
#include "ui_host.h"
#include "win32_system.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// Times the shared-folder window on one generated listing. For each of five rounds run creates a
// new window, hands it the listing twice and then sends it a column click, painting inside each
// timed stretch; the samples go into three vectors whose medians are printed at the end. The
// application, the UI host and the engine window are set up once before the rounds, and the engine
// is released after them.
CComModule _Module;

namespace {

using Clock = std::chrono::steady_clock;

void pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageA(&message);
}

// Filled on the first call and reused afterwards, so both listings of a round and all rounds get
// the same entries.
CList<CFileAttributes, const CFileAttributes &> &listing() {
  static CList<CFileAttributes, const CFileAttributes &> entries;
  if (!entries.IsEmpty())
    return entries;
  for (int i = 0; i < 10000; ++i) {
    CFileAttributes entry;
    const bool folder = i % 10 == 0;
    // 10007 is prime and larger than any i, so the numbers are distinct but scattered: 1 gives
    // 7919, 2 gives 5831. Sorting by name therefore has real work to do.
    entry.m_strName = ((folder ? "folder-" : "file-") + std::to_string(i * 7919 % 10007) + (folder ? "" : ".dat")).c_str();
    entry.m_bIsDir = folder ? 1 : 0;
    entry.m_bHasSubFolder = folder ? 1 : 0;
    // The unsigned product wraps at 32 bits, and the remainder keeps sizes below 100,000,000: 1
    // gives 54435761, 2 gives 13904226.
    entry.m_uSize = ULONG(i * 2654435761u % 100000000u);
    entry.m_lastAccess.wYear = WORD(2020 + i % 7);
    entry.m_lastAccess.wMonth = WORD(1 + i % 12);
    entry.m_lastAccess.wDay = WORD(1 + i % 28);
    entries.AddTail(entry);
  }
  return entries;
}

double elapsed(Clock::time_point begin) { return std::chrono::duration<double, std::milli>(Clock::now() - begin).count(); }

// Takes a copy, so the caller's order is kept. Five values give index 2, the middle one; an empty
// vector is not allowed.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void run() {
  testsupport::DeviceHome home;
  LUM_CApp::getInstance()->initialize();
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  uihost::start(1024, 768);
  win32::setMessageBoxHook([](const std::string &, const std::string &, UINT) { return IDOK; });
  CAppEngine *engine = CAppEngine::getInstance();
  engine->createEngineWindow();
  CString lastFolder;
  std::vector<double> first, again, resort;
  int rows = 0;
  for (int round = 0; round < 5; ++round) {
    auto *window = new CfrmSharedFiles(CUIScheme::getInstance(), &lastFolder);
    CUserInfo bert;
    bert.m_strName = "Bert";
    bert.m_nUserId = 902;
    window->create(engine, bert);
    window->MoveWindow(20, 20, 615, 400);
    window->ShowWindow(SW_SHOW);
    // Handles the messages left from creating and showing the window before the clock starts.
    pump();
    auto begin = Clock::now();
    window->onFolderContents("\\", listing(), 1);
    // Paints now rather than at some later message, so that drawing falls inside the measured
    // time.
    window->UpdateWindow();
    first.push_back(elapsed(begin));
    begin = Clock::now();
    window->onFolderContents("\\", listing(), 1);
    window->UpdateWindow();
    again.push_back(elapsed(begin));
    // Builds the notification a list control sends its parent when a column header is clicked, so
    // the window's own handler does the sort.
    NMLISTVIEW note{};
    note.hdr = NMHDR{window->fileList()->GetSafeHwnd(), CfrmSharedFiles::ID_FILES, LVN_COLUMNCLICK};
    note.iSubItem = CfrmSharedFiles::COLUMN_SIZE;
    begin = Clock::now();
    window->SendMessage(WM_NOTIFY, CfrmSharedFiles::ID_FILES, reinterpret_cast<LPARAM>(&note));
    window->UpdateWindow();
    resort.push_back(elapsed(begin));
    rows = window->fileList()->GetItemCount();
    window->DestroyWindow();
    pump();
  }
  std::printf("listing of 10000 entries shown: %8.1f ms (median of 5), %d rows: %s\n", median(first), rows,
              median(first) < 1000 ? "under 1 s" : "ABOVE 1 s");
  std::printf("the same listing again:        %8.1f ms\n", median(again));
  std::printf("re-sorted by size:             %8.1f ms\n", median(resort));
  engine->DestroyWindow();
  CAppEngine::release(engine);
}

} // namespace

int main() {
  run();
  return 0;
}
