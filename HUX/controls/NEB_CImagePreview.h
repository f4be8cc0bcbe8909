// A child window that shows one picture centred on a plain background, or a status text
// while there is none. Loading a .bmp file and shrinking a picture run on rendering threads
// that report back with posted messages.
#pragma once

#include "afxwin.h"

#include <memory>
#include <vector>

#define NEB_IPS_HANDCURSOR 0x0001u

#define NEB_IPN_LOADED (0u - 510u)
#define NEB_IPN_LOADFAILED (0u - 511u)
#define NEB_IPN_RENDERED (0u - 512u)
#define NEB_IPN_RENDERFAILED (0u - 513u)
#define NEB_IPN_STATUSCHANGED (0u - 514u)

// Thread messages to a rendering thread.
#define NEB_RT_SETOWNER 0x401u
#define NEB_RT_LOAD 0x402u
#define NEB_RT_RENDER 0x403u
#define NEB_RT_CANCEL 0x404u
#define NEB_RT_STOP 0x405u
// Reports to the owner window; lParam is the thread.
#define NEB_RTR_LOADING 0x401u
#define NEB_RTR_LOADED 0x402u
#define NEB_RTR_LOADFAILED 0x403u
#define NEB_RTR_RENDERING 0x404u
#define NEB_RTR_RENDERED 0x405u
#define NEB_RTR_CANCELLED 0x406u
#define NEB_RTR_PROGRESS 0x407u
#define NEB_RTR_RENDERFAILED 0x408u

// A picture file claiming more pixels than this is not loaded.
const long long NEB_MAX_PICTURE_PIXELS = 64LL * 1024 * 1024;

// Loads or renders one picture for its owner window. The window owns the thread object
// and joins the thread when it retires or stops it.
class __CRenderingThread : public CWinThread {
public:
  __CRenderingThread() = default;
  ~__CRenderingThread() override;
  BOOL InitInstance() override;

protected:
  void onSetOwner(WPARAM wParam, LPARAM lParam);
  void onLoad(WPARAM wParam, LPARAM lParam);
  void onRender(WPARAM wParam, LPARAM lParam);
  void onCancel(WPARAM wParam, LPARAM lParam);
  void onStop(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

private:
  void report(UINT message, WPARAM wParam);
  int waitingRequest() const;
  HBITMAP render(HBITMAP source, int scale, bool *stopped);
  HWND m_owner = nullptr;
};

class NEB_CImagePreview : public CWnd {
public:
  NEB_CImagePreview();
  ~NEB_CImagePreview() override;
  virtual BOOL Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id);

  int setImageFile(LPCTSTR path);
  int loadImage(HBITMAP bitmap, BOOL borrowed);
  int startRendering(int scale);
  void clear();
  bool hasImage() const { return m_rendered != nullptr; }
  void setMode(BOOL showStatus);
  void setStatusTexts(LPCTSTR loading, LPCTSTR loaded, LPCTSTR loadFailed, LPCTSTR rendering, LPCTSTR progress,
                      LPCTSTR renderFailed);
  SIZE calcScaledSize(SIZE size, int scale, BOOL withFrame) const;
  // The scaled size of a bitmap or of a .bmp file (read from its headers); 0 x 0 when it
  // cannot be read.
  SIZE getBitmapSize(HBITMAP bitmap, int scale, BOOL withFrame) const;
  SIZE getImageFileSize(LPCTSTR path, int scale, BOOL withFrame) const;
  void setBackgroundColor(COLORREF colour) { m_background = colour; }

  // For tests: what the window holds.
  HBITMAP sourcePicture() const { return m_source; }
  HBITMAP renderedPicture() const { return m_rendered; }
  int renderedScale() const { return m_renderedScale; }
  const CString &statusText() const { return m_status; }
  size_t threadCount() const { return m_threads.size(); }

protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  DECLARE_MESSAGE_MAP()

private:
  __CRenderingThread *startThread();
  void retire(__CRenderingThread *thread);
  void stopAll();
  void dropPictures();
  void setStatus(const CString &text);
  void notify(UINT code);
  LRESULT onReport(UINT message, WPARAM wParam, LPARAM lParam);
  void paint();

  std::vector<std::unique_ptr<__CRenderingThread>> m_threads;
  __CRenderingThread *m_current = nullptr;
  HBITMAP m_source = nullptr;
  BOOL m_borrowed = FALSE;
  HBITMAP m_rendered = nullptr;
  int m_renderedScale = -1;
  HFONT m_font = nullptr;
  CString m_status;
  COLORREF m_background = 0xFF000000u;
  BOOL m_showStatus = TRUE;
  CString m_texts[6];
};

// The bits per pixel of a .bmp file, -1 when it cannot be read or is no .bmp file.
int getBmpBitCount(LPCTSTR path);
