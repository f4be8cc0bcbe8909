// Folders opened from the File menu. The desktop's opener (the shell's program for folders) may
// take seconds to find that nothing here opens folders, so it is watched on a thread of its own
// while the window goes on: the wait cursor shows over the window meanwhile, a folder whose
// opener still decides is not handed over again (however often the command comes), and a
// refusal, however late, is said in one box that names the folder.
#include "CfrmMain.h"

#include "shellapi.h"

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

using tstring = std::basic_string<TCHAR>;

// How long an opener that is still running counts as deciding: one that keeps running (a file
// manager started in the foreground) has opened the folder.
constexpr DWORD kOpenerDecidesMs = 15000;
// The opener's exit code for a target that is not there.
constexpr DWORD kOpenerNotFound = 2;
constexpr DWORD kErrorNoAssociation = 1155;

struct Openers {
  std::mutex lock;
  std::map<tstring, std::chrono::steady_clock::time_point> deciding; // target -> when it started
  std::map<UINT, std::pair<tstring, DWORD>> refused; // ended refusing: id -> target, error
  UINT nextId = 1;
};

// Never destroyed: a watcher is a detached thread that may still end while the program ends.
Openers &openers() {
  static Openers *all = new Openers;
  return *all;
}

bool claim(const tstring &target) {
  Openers &o = openers();
  const std::lock_guard<std::mutex> hold(o.lock);
  const auto now = std::chrono::steady_clock::now();
  const auto found = o.deciding.find(target);
  if (found != o.deciding.end() && now - found->second < std::chrono::milliseconds(kOpenerDecidesMs))
    return false;
  o.deciding[target] = now;
  return true;
}

// The target no longer decides; with an error, it is kept for the box under the id returned.
UINT endDeciding(const tstring &target, DWORD error) {
  Openers &o = openers();
  const std::lock_guard<std::mutex> hold(o.lock);
  o.deciding.erase(target);
  if (error == 0)
    return 0;
  const UINT id = o.nextId++;
  o.refused[id] = {target, error};
  return id;
}

// The refused target and its error kept under the id; false when there is none.
bool take(UINT id, tstring *target = nullptr, DWORD *error = nullptr) {
  Openers &o = openers();
  const std::lock_guard<std::mutex> hold(o.lock);
  const auto found = o.refused.find(id);
  if (found == o.refused.end())
    return false;
  if (target != nullptr)
    *target = found->second.first;
  if (error != nullptr)
    *error = found->second.second;
  o.refused.erase(found);
  return true;
}

bool anyDeciding() {
  Openers &o = openers();
  const std::lock_guard<std::mutex> hold(o.lock);
  const auto now = std::chrono::steady_clock::now();
  for (const auto &opener : o.deciding)
    if (now - opener.second < std::chrono::milliseconds(kOpenerDecidesMs))
      return true;
  return false;
}

bool isFolder(const CString &path) {
  struct stat info{};
  return !path.IsEmpty() && ::stat(static_cast<LPCTSTR>(path), &info) == 0 && S_ISDIR(info.st_mode);
}

void showWaitCursor(bool wait) { ::SetCursor(::LoadCursor(nullptr, wait ? IDC_WAIT : IDC_ARROW)); }

} // namespace

UINT CfrmMain::openerEndedMessage() {
  static const UINT number = RegisterWindowMessage(TEXT("WM_NEB_FOLDEROPENERENDED"));
  return number;
}

bool CfrmMain::openersDeciding() { return anyDeciding(); }

// Only a folder that exists on this machine is opened, and only as one argument.
void CfrmMain::openLocalFolder(const CString &folder) {
  if (!isFolder(folder))
    return;
  const tstring target = static_cast<LPCTSTR>(folder);
  if (!claim(target)) {
    // the command given again while the first opener decides: it is still under way
    showWaitCursor(true);
    return;
  }
  SHELLEXECUTEINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = TEXT("open");
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteEx(&info)) {
    const DWORD error = GetLastError();
    endDeciding(target, 0);
    showOpenerRefused(folder, error != 0 ? error : kErrorNoAssociation);
    return;
  }
  if (info.hProcess == nullptr) {
    endDeciding(target, 0);
    return;
  }
  showWaitCursor(true);
  const HWND window = m_hWnd;
  const UINT ended = openerEndedMessage();
  std::thread([process = info.hProcess, window, ended, target] {
    DWORD error = 0, code = 0;
    // still running when the time is up: it shows the folder
    if (::WaitForSingleObject(process, kOpenerDecidesMs) == WAIT_OBJECT_0 && ::GetExitCodeProcess(process, &code) &&
        code != 0)
      error = code == kOpenerNotFound ? ERROR_FILE_NOT_FOUND : kErrorNoAssociation;
    ::CloseHandle(process);
    const UINT id = endDeciding(target, error);
    if (!::IsWindow(window) || !::PostMessage(window, ended, 0, LPARAM(id)))
      take(id); // the window is gone: nobody is told
  }).detach();
}

void CfrmMain::onOpenerEnded(UINT id) {
  if (!openersDeciding())
    showWaitCursor(false);
  tstring target;
  DWORD error = 0;
  if (id == 0 || !take(id, &target, &error))
    return;
  showOpenerRefused(CString(target.c_str()), error);
}

// The system's word for the failure, in a box whose caption is the folder (without a closing
// separator).
void CfrmMain::showOpenerRefused(const CString &folder, DWORD error) {
  TCHAR *text = nullptr;
  FormatMessage(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                error, 0x0400, reinterpret_cast<LPTSTR>(&text), 0, nullptr);
  CString caption = folder;
  if (caption.GetLength() > 1 && caption[caption.GetLength() - 1] == TEXT('/'))
    caption = caption.Left(caption.GetLength() - 1);
  ::MessageBox(m_hWnd, text != nullptr ? text : TEXT(""), caption, MB_OK | MB_ICONINFORMATION);
  if (text != nullptr)
    LocalFree(text);
}
