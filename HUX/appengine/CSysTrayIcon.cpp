/*
 * Shows an icon in the notification area and animates it, one frame of a resource table per timer
 * tick. The table and the notify window with its message must be set first, since notifyIcon does
 * nothing without a table, frame count and message. One record, m_data, is reused by each call, so
 * setIcon relies on the window, id and flags that an earlier notifyIcon left there.
 */
#include "CSysTrayIcon.h"

#include <algorithm>
#include <cstring>

int CSysTrayIcon::s_nFrame = 0;

namespace {
// The tip as much of the text as the record holds, cut between UTF-8 characters: half a
// character would show as a stray sign, or end the tip short.
template <size_t N> void copyTip(char (&tip)[N], const CString &text) {
  const char *bytes = text;
  size_t length = std::min(size_t(text.GetLength()), N - 1);
  // Suppose N is 128 and a three-byte character starts at byte 126: byte 127 is a continuation
  // byte, so length drops to 126 and the whole character is left out.
  if (length < size_t(text.GetLength()))
    while (length > 0 && (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80)
      --length;
  std::memcpy(tip, bytes, length);
  tip[length] = 0;
}
} // namespace

BEGIN_MESSAGE_MAP(CSysTrayIcon, CWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()

CSysTrayIcon::CSysTrayIcon() { CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr); }

CSysTrayIcon::~CSysTrayIcon() {
  if (::IsWindow(m_hWnd))
    DestroyWindow();
}

void CSysTrayIcon::setIcons(const DWORD *table, int count) {
  // The table is not copied, so it must outlive this object.
  m_pIcons = table;
  m_nFrames = count;
}

void CSysTrayIcon::setNotifyWindow(HWND window, const UINT &message) {
  m_hNotifyWindow = window;
  m_uCallbackMessage = message;
}

// The frame is not checked here, and the caller must destroy the icon.
HICON CSysTrayIcon::loadFrame(int frame) {
  WORD id = LOWORD(m_pIcons[frame]);
  return static_cast<HICON>(LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
}

void CSysTrayIcon::notifyIcon(DWORD operation, int frame, const CString &tooltip) {
  if (m_pIcons == nullptr || m_nFrames == -1 || m_uCallbackMessage == UINT(-1) || frame < 0 || frame >= m_nFrames)
    return;
  HICON icon = loadFrame(frame);
  m_data.cbSize = NOTIFYICONDATAA_V2_SIZE;
  m_data.hWnd = m_hNotifyWindow;
  m_data.uID = 1;
  m_data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  m_data.uCallbackMessage = m_uCallbackMessage;
  m_data.hIcon = icon;
  // An empty tooltip keeps the previous tip, which lets OnTimer change only the picture.
  if (!tooltip.IsEmpty())
    copyTip(m_data.szTip, tooltip);
  Shell_NotifyIconA(operation, &m_data);
  if (icon != nullptr)
    DestroyIcon(icon);
}

void CSysTrayIcon::setIcon(const CString &tooltip) {
  if (m_pIcons == nullptr || m_nFrames <= 0)
    return;
  HICON icon = loadFrame(0);
  m_data.hIcon = icon;
  copyTip(m_data.szTip, tooltip);
  Shell_NotifyIconA(NIM_MODIFY, &m_data);
  if (icon != nullptr)
    DestroyIcon(icon);
}

void CSysTrayIcon::OnTimer(UINT_PTR id) {
  notifyIcon(NIM_MODIFY, s_nFrame, CString());
  // The check avoids a modulo by zero; with 4 frames, 3 is followed by 0.
  if (m_nFrames > 0)
    s_nFrame = (s_nFrame + 1) % m_nFrames;
  CWnd::OnTimer(id);
}
