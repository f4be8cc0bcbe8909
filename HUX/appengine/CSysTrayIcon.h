// The client's icon in the notification area: a hidden window of its own through which the
// icon is added, changed and removed; mouse actions arrive at the owner's chosen window as its
// chosen message. It can also step the icon through a table of frames on each WM_TIMER.
#pragma once

#include <afxwin.h>
#include <shellapi.h>

class CSysTrayIcon : public CWnd {
public:
  CSysTrayIcon();
  ~CSysTrayIcon() override;

  void setIcons(const DWORD *table, int count);
  void setNotifyWindow(HWND window, const UINT &message);
  void notifyIcon(DWORD operation, int frame, const CString &tooltip);
  void setIcon(const CString &tooltip);

protected:
  afx_msg void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

private:
  HICON loadFrame(int frame);

  NOTIFYICONDATAA m_data{};
  const DWORD *m_pIcons = nullptr;
  int m_nFrames = -1;
  HWND m_hNotifyWindow = nullptr;
  UINT m_uCallbackMessage = UINT(-1);

  static int s_nFrame;
};
