// The handheld shared-folders pane with a listing of 10,000 entries (1,000 folders, 9,000 files
// of twelve kinds) handed to it as the frame hands a listing on: ms until the list is filled and
// drawn, median of 5, offscreen at 240 x 320. Target under 1 s.
#include "CCESharedFoldersWnd.h"
#include "CCEUIContext.h"
#include "CEEventRecords.h"
#include "CEMessages.h"
#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "ui_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The copy brings no terminator: the zeroed record supplies it, so a name must be shorter than
// wszFileName. Each char becomes one wide character, which holds for the ASCII names used here.
LUM_FTS_TFileShareInfo entry(const std::string &name, bool folder, unsigned size) {
  LUM_FTS_TFileShareInfo info{};
  std::copy(name.begin(), name.end(), info.wszFileName);
  info.isDir = folder ? 1 : 0;
  info.lFileSize = size;
  info.sLastAccessTime = SYSTEMTIME{2026, 3, 0, 14, 9, 26, 0, 0};
  return info;
}

// Folders come first, then files whose kind and size follow from their number: file 13 gets
// kinds[1], doc, and a size of 13,000. Each of the twelve kinds occurs 9000 / 12 = 750 times.
CEFtsSharedFileListRecord *listing(unsigned hUser) {
  static const char *const kinds[] = {"txt", "doc", "xls", "pdf", "jpg", "png", "mp3", "zip", "htm", "c", "h", "exe"};
  auto *record = new CEFtsSharedFileListRecord;
  record->hUID = hUser;
  for (int n = 0; n < 1000; ++n) record->fileShareInfo.push_back(entry("Folder " + std::to_string(n), true, 0));
  for (int n = 0; n < 9000; ++n)
    record->fileShareInfo.push_back(entry("file " + std::to_string(n) + "." + kinds[n % 12], false, unsigned(n) * 1000));
  record->nSize = int(record->fileShareInfo.size());
  record->eFileShareStatus = LUM_FTS_EFileShareStatus_FOLDER_OK;
  record->pSharedFolderPath = CERecordText(u"\\Big\\");
  record->bIsWriteable = 1;
  return record;
}

} // namespace

int main() {
  // Qt reads the platform when its application object is made, so this is set before the host
  // starts.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testsupport::DeviceHome home;
  uihost::start(240, 320);
  LUM_CApp::getInstance()->initialize();
  RegisterAppMessages();
  CCEUIContext::instance().loadResources(nullptr, nullptr);
  CWnd frame;
  frame.CreateEx(0, AfxRegisterWndClass(0), TEXT("frame"), WS_POPUP | WS_VISIBLE, CRect(0, 26, 240, 294), nullptr, 0);
  std::vector<double> times;
  bool complete = true;
  for (int round = 0; round < 5; ++round) {
    // A new pane in each round, so that every listing fills a list of its own.
    CCESharedFoldersWnd pane;
    pane.Create(WS_VISIBLE, CRect(0, 0, 240, 268), &frame, 1005);
    CDWordArray users;
    users.Add(700);
    pane.openForUsers(users);
    uihost::pump();
    // Built before the clock starts, so making the 10,000 entries is not timed; its user is the
    // one the pane was opened for.
    CEFtsSharedFileListRecord *record = listing(700);
    const auto start = Clock::now();
    pane.SendMessage(WM_FTS_SHAREDFILE_LIST, reinterpret_cast<WPARAM>(record), 0);
    // UpdateWindow paints what is pending at once, so the drawing falls inside the measured time.
    pane.UpdateWindow();
    pane.fileList().UpdateWindow();
    times.push_back(msSince(start));
    // One short round is enough to leave this false to the end.
    complete = complete && pane.fileList().getItemCount() == 10000;
    pane.DestroyWindow();
  }
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  std::printf("10,000 entries (1,000 folders) listed and drawn: median %.0f ms of 5 (%.0f .. %.0f ms)%s; target under 1 s\n",
              sorted[2], sorted.front(), sorted.back(), complete ? "" : ", NOT every entry listed");
  frame.DestroyWindow();
  CCEUIContext::instance().releaseResources();
  // The exit code depends on the entry count alone; a median over the target is just printed.
  return complete ? 0 : 1;
}
