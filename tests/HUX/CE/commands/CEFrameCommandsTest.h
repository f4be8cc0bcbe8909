// The frame with its real settings and commands, over the recording fakes of its services:
// state probes of menu commands, the Manage menu as text, the companions' arguments as a handler
// script records them, and the autostart entry of the device.
#pragma once

#include "CEFrameEventsTest.h"

#include "CCEUIContext.h"
#include "NEB_CMessageBox.h"
#include "CEHelpers.h"
#include "aygshell.h"
#include "wince.h"

#include <fstream>
#include <sstream>
#include <thread>

namespace cetest {

// Steps that each wait for their window (a message box or dialog of that class and caption) and
// act on it once it is up, driven by a thread timer, so that they run inside whatever modal
// loop shows the window. Buttons are posted, so a step never waits inside the window it presses.
class WindowScript {
public:
  struct Step {
    const TCHAR *className; // null: any class
    const TCHAR *caption;
    std::function<void(HWND)> act;
  };
  explicit WindowScript(std::vector<Step> steps) : steps_(std::move(steps)) {
    current() = this;
    // a thread timer: it runs on the real clock, inside any modal loop, whenever the queue is idle
    timer_ = SetTimer(nullptr, 0, 5, timerProc);
  }
  ~WindowScript() {
    KillTimer(nullptr, timer_);
    current() = nullptr;
  }
  bool finished() const { return next_ == steps_.size(); }
  // Serves the queue until the steps are done or the time passed.
  bool runOut(std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!finished() && std::chrono::steady_clock::now() < end) {
      uihost::pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return finished();
  }

private:
  static WindowScript *&current() {
    static WindowScript *script = nullptr;
    return script;
  }
  static void timerProc(HWND, UINT, UINT_PTR, DWORD) {
    WindowScript *s = current();
    if (!s || s->finished() || s->acting_) return;
    const Step &step = s->steps_[s->next_];
    HWND window = FindWindow(step.className, step.caption);
    if (window == nullptr || !IsWindowVisible(window) || !IsWindowEnabled(window)) return;
    ++s->next_;
    s->acting_ = true;
    step.act(window);
    s->acting_ = false;
  }
  UINT_PTR timer_ = 0;
  bool acting_ = false;
  std::vector<Step> steps_;
  size_t next_ = 0;
};

inline void postButton(HWND window, int id) {
  PostMessage(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

// A message box of that caption: its text into shown, then the button.
inline WindowScript::Step box(const TCHAR *caption, int button, std::string *shown = nullptr) {
  return {TEXT("NEB_CMessageBox"), caption, [button, shown](HWND window) {
            if (shown != nullptr)
              if (auto *message = dynamic_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(window)))
                *shown = guitest::u8(message->text());
            postButton(window, button);
          }};
}

// What a command's state handler set.
struct CommandState {
  bool enabled = true;
  int checked = -1;
};

class CEFrameCommands : public CEFrameEvents {
protected:
  void SetUp() override {
    CEFrameEvents::SetUp();
    m_fakes->reset();
    cefake::clearLog();
    CCEUIContext::instance().m_userSelection.clear();
  }
  void TearDown() override {
    CCEUIContext &context = CCEUIContext::instance();
    context.m_userSelection.clear();
    context.m_bSecurityInstalled = false;
    context.m_bRoomsEnabled = context.m_bRemoteConnect = false;
    CCEUIContext::setProgramFolderForTests(CString());
    CEFrameEvents::TearDown();
  }

  CommandState state(UINT id) {
    struct Probe : CCmdUI {
      CommandState seen;
      void Enable(BOOL on) override {
        seen.enabled = on != FALSE;
        m_bEnableChanged = TRUE;
      }
      void SetCheck(int check) override { seen.checked = check; }
    } probe;
    probe.m_nID = id;
    probe.DoUpdate(m_frame, TRUE);
    return probe.seen;
  }
  void choose(std::initializer_list<unsigned int> users, LUM_MMS_EUserStatus status) {
    CCEUIContext::instance().m_userSelection.clear();
    for (unsigned int user : users) CCEUIContext::instance().m_userSelection.addUser(user, status);
  }
  void command(UINT id) { send(WM_COMMAND, id); }

  // The Manage menu, one line per item: its text, its id (or "popup") and "grey" when disabled.
  Lines manageMenu() {
    Lines items;
    HMENU menu = m_frame->m_hManageMenu;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      const UINT state = GetMenuState(menu, UINT(i), MF_BYPOSITION);
      if (state & MF_SEPARATOR) {
        items.push_back("---");
        continue;
      }
      TCHAR text[128] = {};
      GetMenuString(menu, UINT(i), text, 128, MF_BYPOSITION);
      std::string line = u8(CString(text));
      line += GetSubMenu(menu, i) ? " popup" : " " + std::to_string(GetMenuItemID(menu, i));
      if (state & MF_GRAYED) line += " grey";
      items.push_back(line);
    }
    return items;
  }

  // A program that writes its arguments, one a line, to "<program>.out".
  std::filesystem::path recordingProgram(const std::string &name) {
    const std::filesystem::path program = home.path() / name;
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.out.tmp\"\n"
                              "mv \"$0.out.tmp\" \"$0.out\"\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program;
  }
  // The program opens what the shell opens for the scheme or class ("file", "Folder").
  static void registerHandler(const std::string &key, const std::filesystem::path &program) {
    HKEY handle = nullptr;
    const std::u16string path = win32::toUtf16("Software\\Classes\\" + key + "\\shell\\open\\command");
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &handle, nullptr));
    const std::u16string command = win32::toUtf16("\"" + program.string() + "\" \"%1\"");
    RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(command.c_str()),
                   DWORD((command.size() + 1) * 2));
    RegCloseKey(handle);
  }
  // What the program got, once it has run (empty when it did not within the time).
  static std::string arguments(const std::filesystem::path &program, int waitMs = 10000) {
    const std::filesystem::path out = program.string() + ".out";
    for (int i = 0; i < waitMs / 10 && !std::filesystem::exists(out); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    std::filesystem::remove(out);
    return s.str();
  }

  // The help file installed as the set-up names it.
  std::filesystem::path installHelp() {
    LUM_CString company, name;
    LUM_CApp::getInstance()->getCompanyName(company);
    LUM_CApp::getInstance()->getFullAppName(name);
    const CString key = CString(TEXT("SOFTWARE\\")) + static_cast<const TCHAR *>(company) + TEXT("\\") +
                        static_cast<const TCHAR *>(name);
    HKEY handle = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                                            nullptr));
    const std::filesystem::path help = home.path() / "handheld help.htm";
    std::ofstream(help) << "<html></html>";
    const std::u16string value = win32::toUtf16(help.string());
    RegSetValueEx(handle, TEXT("Help"), 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                  DWORD((value.size() + 1) * 2));
    RegCloseKey(handle);
    return help;
  }

  static std::string autostartEntry() { return wince::autostartEntryFor(u"\\windows\\startUp\\zov.lnk"); }
  static bool autostartExists() { return std::filesystem::exists(autostartEntry()); }
};

} // namespace cetest
