// A chat of 2,000 lines on the handheld's chat page: each peer line arrives as the frame hands
// it on (converted, marked up, appended to the session's transcript) and is shown. Printed: ms
// per line around line 100 and around line 2,000 (mean of 20 lines each); target: the line at
// 2,000 under twice the cost of the line at 100.
#include "CCEChatWnd.h"
#include "CCEUIContext.h"
#include "CEEventRecords.h"
#include "CEMessages.h"
#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "ui_host.h"
#include "wince.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

const unsigned int kSession = 1, kPeer = 7;

// One peer line as the service delivers it: HTML text, every tenth with a web and a mail address.
void arrive(CCEChatWnd &chat, int i) {
  char text[160];
  if (i % 10 == 0)
    std::snprintf(text, sizeof text, "see www.example.org/%d or mail a%d@example.org", i, i);
  else
    std::snprintf(text, sizeof text, "message number %d with a few more words &amp; an entity", i);
  const std::string utf8(text);
  auto *record = new CEChsTextRecord;
  record->hSession = kSession;
  record->hUser = kPeer;
  record->text = CERecordText(std::u16string(utf8.begin(), utf8.end()).c_str());
  chat.SendMessage(WM_CHS_MESSAGEARRIVED, WPARAM(record), 0);
  chat.session(0).m_transcript.UpdateWindow();
}

} // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testsupport::DeviceHome home;
  uihost::start(240, 320);
  wince::startShell();
  LUM_CApp::getInstance()->initialize();
  RegisterAppMessages();
  CCEUIContext::instance().loadResources(nullptr, nullptr);
  // the strip's place on the screen, standing for it
  const HWND strip = CreateWindowEx(0, TEXT("STATIC"), TEXT(""), WS_POPUP | WS_VISIBLE, 0, 26, 240, 268, nullptr,
                                    nullptr, nullptr, nullptr);
  CCEChatWnd chat;
  if (!chat.Create(WS_VISIBLE, RECT{0, 0, 240, 268}, CWnd::FromHandle(strip), 1002)) {
    std::printf("the chat page could not be made\n");
    return 1;
  }
  CDWordArray users;
  users.Add(kPeer);
  chat.SendMessage(WM_NEWCHATSESSION, kSession, LPARAM(&users));
  uihost::pump();
  const int window = 20;
  double early = 0, late = 0;
  const auto start = Clock::now();
  for (int i = 1; i <= 2000; ++i) {
    const auto t = Clock::now();
    arrive(chat, i);
    const double ms = msSince(t);
    if (i > 100 - window / 2 && i <= 100 + window / 2) early += ms;
    if (i > 2000 - window) late += ms;
    if (i % 250 == 0) {
      std::printf("line %d: %.2f ms, %.0f ms so far\n", i, ms, msSince(start));
      std::fflush(stdout);
    }
  }
  early /= window;
  late /= window;
  std::printf("2000 lines in %.0f ms | per line at 100: %.2f ms | at 2000: %.2f ms (mean of %d lines) | "
              "%.1f times (target under 2)\n",
              msSince(start), early, late, window, early > 0 ? late / early : 0.0);
  chat.DestroyWindow();
  DestroyWindow(strip);
  CCEUIContext::instance().releaseResources();
  return 0;
}
