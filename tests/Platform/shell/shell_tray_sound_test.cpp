// The notification-area icon (its records, the changes the display is told of, clicks back to
// the owner) and sounds through the recording sink.
#include "ShellTest.h"
#include "TempDir.h"
#include "mmsystem.h"
#include "shellapi.h"

#include <filesystem>
#include <fstream>

namespace {

// Each entry is the message number paired with its wParam and lParam, kept in order of arrival.
struct Heard {
  std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> messages;
};
// The window procedure is a plain function with no fixture to reach, so the record is one static
// object. It outlives each test, which is why SetUp replaces it with an empty one.
Heard &heard() {
  static Heard h;
  return h;
}

// Only messages from WM_APP up are noted, so creation and activation traffic cannot disturb the
// message count a test checks. Noted messages still go on to DefWindowProc.
LRESULT trayOwnerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m >= WM_APP) heard().messages.push_back({m, {wp, lp}});
  return DefWindowProc(h, m, wp, lp);
}

HWND trayOwner() {
  // The static initialiser registers the class once per process, since a second registration under
  // the same name would fail. Later calls only create another window, which the caller must
  // destroy.
  static bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = trayOwnerProc;
    wc.lpszClassName = TEXT("ShellTrayOwner");
    return RegisterClass(&wc) != 0;
  }();
  (void)registered;
  // hidden, as the tray's window is
  return CreateWindowEx(0, TEXT("ShellTrayOwner"), TEXT(""), WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                        nullptr);
}

class TrayTest : public uitest::UiTest {
protected:
  void SetUp() override {
    heard() = Heard();
    shell::setTrayObserver([this](DWORD op, const shell::TrayIcon &icon) {
      // An entry reads as operation, id, tip and, if the record holds an icon, the word icon:
      // adding id 1 gives "0 1 Marvane - online icon".
      changes.push_back(std::to_string(op) + " " + std::to_string(icon.id) + " " + win32::toUtf8(icon.tip) +
                        (icon.icon ? " icon" : ""));
    });
  }
  void TearDown() override {
    // The observer captures this fixture, so it must be gone before the fixture is. Removing it
    // first also keeps the base class's tear-down out of the list.
    shell::setTrayObserver(nullptr);
    uitest::UiTest::TearDown();
  }
  std::vector<std::string> changes;
};

TEST_F(TrayTest, AddModifyDeleteAreRecordedAndAClickReachesTheCallback) {
  HWND owner = trayOwner();
  const UINT callback = WM_APP + 5;
  HICON icon = static_cast<HICON>(LoadImage(GetModuleHandle(nullptr), MAKEINTRESOURCE(5), IMAGE_ICON, 16, 16, 0));
  ASSERT_NE(nullptr, icon);
  NOTIFYICONDATA nid{};
  nid.cbSize = NOTIFYICONDATA_V2_SIZE;
  nid.hWnd = owner;
  nid.uID = 1;
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  nid.uCallbackMessage = callback;
  nid.hIcon = icon;
  lstrcpyn(nid.szTip, TEXT("Marvane - online"), 128);
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &nid)); // one icon per window and id
  DestroyIcon(icon);                             // the tray keeps its own copy

  // With only NIF_TIP set, the other fields are not to be taken, although hIcon still holds the
  // destroyed handle. The checks below show that the icon and callback message from the add
  // remain.
  nid.uFlags = NIF_TIP;
  lstrcpyn(nid.szTip, TEXT("Marvane - away"), 128);
  ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &nid));
  ASSERT_EQ(1u, shell::trayIcons().size());
  EXPECT_NE(nullptr, shell::trayIcons()[0].icon);
  EXPECT_EQ(callback, shell::trayIcons()[0].callbackMessage);

  EXPECT_TRUE(shell::trayMouse(owner, 1, WM_LBUTTONDOWN));
  // Window and id must both match. The single message counted after the pump shows that this
  // refused click posted nothing.
  EXPECT_FALSE(shell::trayMouse(owner, 2, WM_LBUTTONDOWN));
  uihost::pump();
  ASSERT_EQ(1u, heard().messages.size());
  EXPECT_EQ(callback, heard().messages[0].first);
  EXPECT_EQ(WPARAM(1), heard().messages[0].second.first);
  EXPECT_EQ(LPARAM(WM_LBUTTONDOWN), heard().messages[0].second.second);

  nid.uFlags = 0;
  ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &nid));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &nid));
  EXPECT_TRUE(shell::trayIcons().empty());
  // NIM_ADD, NIM_MODIFY and NIM_DELETE are 0, 1 and 2. The second add and the late modify were
  // refused and so leave no entry, while the delete reports the record as it last stood.
  EXPECT_EQ((std::vector<std::string>{"0 1 Marvane - online icon", "1 1 Marvane - away icon",
                                      "2 1 Marvane - away icon"}),
            changes);
  DestroyWindow(owner);
}

TEST_F(TrayTest, TheShortRecordCarriesASixtyFourCharacterTip) {
  HWND owner = trayOwner();
  NOTIFYICONDATA nid{};
  nid.cbSize = NOTIFYICONDATA_V1_SIZE; // the handheld's record
  nid.hWnd = owner;
  nid.uID = 1028;
  nid.uFlags = NIF_MESSAGE | NIF_TIP;
  nid.uCallbackMessage = WM_APP + 1;
  // The 127 letters leave the last of the 128 places as the terminating zero. The short record
  // keeps the first 64, so the tip ends with the letter at index 63, an l.
  for (int i = 0; i < 127; ++i) nid.szTip[i] = TCHAR('a' + i % 26);
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));
  ASSERT_EQ(1u, shell::trayIcons().size());
  EXPECT_EQ(64u, shell::trayIcons()[0].tip.size());
  nid.cbSize = 77; // no record of ours has this size
  EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &nid));
  // The size is set back to an accepted one for the delete, whose success also shows that the
  // refused modify left the icon in place.
  nid.cbSize = NOTIFYICONDATA_V1_SIZE;
  ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &nid));
  DestroyWindow(owner);
}

// ---- sounds ----------------------------------------------------------------------------------

class SoundTest : public ::testing::Test {
protected:
  void SetUp() override {
    win32::setSoundSink([this](const win32::SoundEvent &e) {
      std::string kind = e.kind == win32::SoundEvent::Kind::Beep       ? "beep"
                         : e.kind == win32::SoundEvent::Kind::File     ? "file"
                         : e.kind == win32::SoundEvent::Kind::Resource ? "resource"
                                                                       : "default";
      // A beep is named by its number, other sounds by their name. The byte count appears only
      // when it is not zero, so a resource gives "resource #114 12 async" while a file gives no
      // count.
      played.push_back(kind + " " + (e.kind == win32::SoundEvent::Kind::Beep ? std::to_string(e.beepType) : e.name) +
                       (e.bytes ? " " + std::to_string(e.bytes) : "") + (e.async ? " async" : ""));
    });
  }
  void TearDown() override { win32::setSoundSink(nullptr); }
  std::vector<std::string> played;
  testsupport::TempDir dir;
};

TEST_F(SoundTest, FilesResourcesDefaultsAndBeepsReachTheSink) {
  const std::string wav = (dir / "ding dong.wav").string();
  std::ofstream(wav) << "RIFF";
  const std::string missing = (dir / "absent.wav").string();
  tstring wavT = tstr(wav), missingT = tstr(missing);

  EXPECT_TRUE(PlaySound(wavT.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT));
  EXPECT_TRUE(PlaySound(MAKEINTRESOURCE(114), GetModuleHandle(nullptr), SND_RESOURCE | SND_ASYNC));
  EXPECT_FALSE(PlaySound(MAKEINTRESOURCE(999), GetModuleHandle(nullptr), SND_RESOURCE | SND_NODEFAULT));
  EXPECT_FALSE(PlaySound(missingT.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT));
  // Without SND_NODEFAULT the missing file falls back to the default sound, so the sink hears one
  // although the call still returns false.
  EXPECT_FALSE(PlaySound(missingT.c_str(), nullptr, SND_FILENAME));
  EXPECT_TRUE(PlaySound(TEXT("SystemExclamation"), nullptr, SND_ALIAS | SND_ASYNC));
  // A null name starts no sound: the call succeeds and the sink gets nothing.
  EXPECT_TRUE(PlaySound(nullptr, nullptr, 0));
  MessageBeep(MB_ICONEXCLAMATION);
  MessageBeep(MB_ICONQUESTION);
  MessageBeep(0xFFFFFFFF);
  // Ten calls leave seven entries. The missing resource, the missing file with SND_NODEFAULT and
  // the null name are silent.
  EXPECT_EQ((std::vector<std::string>{"file " + wav + " async", "resource #114 12 async", "default SystemDefault",
                                      "default SystemExclamation async", "beep 48 async", "beep 32 async",
                                      "beep 4294967295 async"}),
            played);
}

} // namespace

// ---- flashing for attention ------------------------------------------------------------------

namespace {

class FlashTest : public uitest::UiTest {};

TEST_F(FlashTest, ThreeFlashesStepTheCaptionOnTheLayersClockAndEndAsTheyBegan) {
  DestroyWindow(trayOwner()); // registers the class
  HWND chat = CreateWindowEx(0, TEXT("ShellTrayOwner"), TEXT("Chat"), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                             100, nullptr, nullptr, nullptr, nullptr);
  HWND other = CreateWindowEx(0, TEXT("ShellTrayOwner"), TEXT("Other"), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200,
                              100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(chat && other);
  // With the other window active, the chat's real look is inactive, so the first flash step has to
  // draw it active.
  SetActiveWindow(other);
  uihost::pump();
  uitest::Recorder rec;
  rec.watch(chat);
  // WM_TIMER is let through the filter only so that the loop below would catch one reaching the
  // window.
  rec.only({WM_NCACTIVATE, WM_TIMER});
  rec.start();
  // A timeout of 0 means the caret blink time, which is why the clock advances by that amount.
  FLASHWINFO fi{sizeof fi, chat, FLASHW_ALL, 3, 0};
  EXPECT_FALSE(FlashWindowEx(&fi)); // the caption was drawn inactive
  // Three flashes need six changes of look. Ten intervals leave some over, which would reveal a
  // flash that failed to end.
  for (int i = 0; i < 10; ++i) {
    uitest::Clock::advance(GetCaretBlinkTime());
    uihost::pump();
  }
  rec.stop();
  std::vector<WPARAM> looks;
  for (auto &e : rec.entries()) {
    EXPECT_EQ(UINT(WM_NCACTIVATE), e.msg); // the flash's timer never reaches the window
    looks.push_back(e.wp);
  }
  EXPECT_EQ((std::vector<WPARAM>{1, 0, 1, 0, 1, 0}), looks);

  // FLASHW_TIMER goes on until stopped, and stopping shows the real look
  rec.start();
  fi.dwFlags = FLASHW_CAPTION | FLASHW_TIMER;
  fi.uCount = 0;
  FlashWindowEx(&fi);
  uitest::Clock::advance(GetCaretBlinkTime());
  uihost::pump();
  fi.dwFlags = FLASHW_STOP;
  EXPECT_FALSE(FlashWindowEx(&fi)); // drawn inactive again after two steps
  for (int i = 0; i < 4; ++i) {
    uitest::Clock::advance(GetCaretBlinkTime());
    uihost::pump();
  }
  rec.stop();
  // One step came with the call and one with the single interval. Stopping adds none because the
  // caption already had its real look, and the four further intervals show that the timer is gone.
  EXPECT_EQ(2u, rec.entries().size());
  DestroyWindow(other);
  DestroyWindow(chat);
}

} // namespace
