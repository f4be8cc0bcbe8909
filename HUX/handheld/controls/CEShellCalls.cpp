// The shell's calls by ordinal.
#include "CEShellCalls.h"

#include "win32_res.h"

namespace ceshell {

namespace {

// Reaches shell functions by looking up their ordinal at each call; when the library or the
// ordinal is missing, the wrapper returns without doing anything. The input panel's state comes
// from SipGetInfo instead.
template <typename Proc> Proc shellOrdinal(int ordinal) {
  HMODULE shell = LoadLibrary(TEXT("aygshell.dll"));
  FARPROC proc = shell ? GetProcAddress(shell, reinterpret_cast<LPCSTR>(MAKEINTRESOURCE(ordinal))) : nullptr;
  return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(proc));
}

} // namespace

void sipPreference(HWND window, SIPSTATE state) {
  if (auto call = shellOrdinal<SHSIPPREFERENCEPROC>(AYGSHELL_SIP_PREFERENCE)) call(window, state);
}

void initDialog(HWND dialog, DWORD flags) {
  SHINITDLGINFO info{SHIDIM_FLAGS, dialog, flags};
  if (auto call = shellOrdinal<SHINITDIALOGPROC>(AYGSHELL_INIT_DIALOG)) call(&info);
}

void windowSetup(HWND window) {
  if (auto call = shellOrdinal<SHWINDOWSETUPPROC>(AYGSHELL_WINDOW_SETUP)) call(window, 2);
}

bool sipIsUp(SIPINFO &info) {
  info = SIPINFO{};
  // SipGetInfo needs the structure's size filled in beforehand. A failed query counts as the panel
  // being down.
  info.cbSize = sizeof info;
  return SipGetInfo(&info) && (info.fdwFlags & SIPF_ON);
}

bool sipIsUp() {
  SIPINFO info;
  return sipIsUp(info);
}

} // namespace ceshell
