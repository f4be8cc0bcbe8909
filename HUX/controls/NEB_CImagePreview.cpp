// NEB_CImagePreview and its rendering threads.
#include "NEB_CImagePreview.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

// These handlers run on the worker thread, in the order in which the window posted the requests.
BEGIN_MESSAGE_MAP(__CRenderingThread, CWinThread)
ON_THREAD_MESSAGE(NEB_RT_SETOWNER, &__CRenderingThread::onSetOwner)
ON_THREAD_MESSAGE(NEB_RT_LOAD, &__CRenderingThread::onLoad)
ON_THREAD_MESSAGE(NEB_RT_RENDER, &__CRenderingThread::onRender)
ON_THREAD_MESSAGE(NEB_RT_CANCEL, &__CRenderingThread::onCancel)
ON_THREAD_MESSAGE(NEB_RT_STOP, &__CRenderingThread::onStop)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(NEB_CImagePreview, CWnd)
END_MESSAGE_MAP()

namespace {

const TCHAR kPreviewClass[] = TEXT("NEB_CImagePreview");

std::string utf8Path(LPCTSTR path) {
#ifdef UNICODE
  // The count includes the terminating null, which the resize below cuts off: "a.bmp" gives 6,
  // then 5.
  const int n = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path, -1, &out[0], n, nullptr, nullptr);
  out.resize(size_t(n - 1));
  return out;
#else
  return path;
#endif
}

// The height keeps its sign, since a .bmp file stored top row first has a negative one.
struct BmpHeader {
  int32_t width = 0, height = 0;
  uint16_t bitCount = 0;
};

// Built byte by byte, so neither alignment nor the machine's byte order matters. The casts come
// before the shifts, so the top byte is not shifted into an int's sign bit.
uint32_t le32(const unsigned char *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The 14-byte file header with "BM", then the 40-byte information header.
bool readBmpHeader(LPCTSTR path, BmpHeader *out) {
  // A file shorter than 54 bytes or with another header size fails and leaves *out untouched. The
  // values are passed on as the file states them, so callers must check the ranges.
  if (!path) return false;
  std::ifstream f(utf8Path(path), std::ios::binary);
  unsigned char h[54];
  if (!f.read(reinterpret_cast<char *>(h), sizeof h)) return false;
  if (h[0] != 'B' || h[1] != 'M' || le32(h + 14) != 40) return false;
  out->width = int32_t(le32(h + 18));
  out->height = int32_t(le32(h + 22));
  out->bitCount = uint16_t(h[28] | h[29] << 8);
  return true;
}

// The pixels a .bmp file claims, in either header form; 0 when it is no .bmp file.
long long claimedPixels(LPCTSTR path) {
  std::ifstream f(utf8Path(path), std::ios::binary);
  unsigned char h[26];
  if (!f.read(reinterpret_cast<char *>(h), sizeof h) || h[0] != 'B' || h[1] != 'M') return 0;
  const uint32_t size = le32(h + 14);
  if (size == 12) return (long long)(h[18] | h[19] << 8) * (long long)(h[20] | h[21] << 8);
  if (size < 40) return 0;
  // Both sides are widened before abs and the product, so even the smallest 32-bit value stays in
  // range: 2^31 * 2^31 = 2^62 fits.
  return std::abs((long long)int32_t(le32(h + 18))) * std::abs((long long)int32_t(le32(h + 22)));
}

bool readable(LPCTSTR path) {
  std::ifstream f(utf8Path(path), std::ios::binary);
  return f.good();
}

} // namespace

// ---- the rendering thread --------------------------------------------------------------------

__CRenderingThread::~__CRenderingThread() = default;

// Returning TRUE makes MFC run the thread's message loop. Until onSetOwner has run, report() drops
// its messages.
BOOL __CRenderingThread::InitInstance() {
  m_owner = nullptr;
  return TRUE;
}

// Posts instead of sending: the window may be waiting for this very thread to end, and a sent
// message would then block both. The thread's own address goes along so that the window can tell
// current reports from stale ones.
void __CRenderingThread::report(UINT message, WPARAM wParam) {
  if (m_owner) ::PostMessage(m_owner, message, wParam, LPARAM(this));
}

void __CRenderingThread::onSetOwner(WPARAM wParam, LPARAM) { m_owner = HWND(wParam); }

// Takes ownership of the path array, and unique_ptr frees it on each way out.
void __CRenderingThread::onLoad(WPARAM, LPARAM lParam) {
  std::unique_ptr<TCHAR[]> path(reinterpret_cast<TCHAR *>(lParam));
  if (!path || !readable(path.get())) {
    report(NEB_RTR_LOADFAILED, 0);
    return;
  }
  report(NEB_RTR_LOADING, 0);
  // a picture from a peer claiming a huge size must not exhaust memory; everything else the
  // checked .bmp reader decides
  if (claimedPixels(path.get()) > NEB_MAX_PICTURE_PIXELS) {
    report(NEB_RTR_LOADFAILED, 0);
    return;
  }
  HBITMAP bitmap = HBITMAP(LoadImage(nullptr, path.get(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
  if (!bitmap) {
    report(NEB_RTR_LOADFAILED, 0);
    return;
  }
  // A posted bitmap belongs to the window from then on. Without an owner nobody would receive it,
  // so it is deleted here.
  if (m_owner) report(NEB_RTR_LOADED, WPARAM(bitmap));
  else DeleteObject(bitmap);
}

// Nothing to do: render() only peeks at a cancel request, and this handler lets the message loop
// take it out of the queue afterwards.
void __CRenderingThread::onCancel(WPARAM, LPARAM) {}

// A stop request seen by render() stays queued too, and ends the thread once the loop gets here.
void __CRenderingThread::onStop(WPARAM, LPARAM) { ::PostQuitMessage(0); }

// Looks at the message at the head of the queue without removing it, so the request still reaches
// its handler later.
int __CRenderingThread::waitingRequest() const {
  MSG msg;
  if (!::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) return 0;
  return msg.message == NEB_RT_CANCEL || msg.message == NEB_RT_STOP ? int(msg.message) : 0;
}

// The box filter: each output pixel is the average of the source pixels it covers.
HBITMAP __CRenderingThread::render(HBITMAP source, int scale, bool *stopped) {
  *stopped = false;
  BITMAP bm{};
  if (!GetObject(source, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) {
    report(NEB_RTR_RENDERFAILED, 0);
    return nullptr;
  }
  // Rounds up, so a partly filled edge still gets a pixel: width 100 at scale 3 gives 34, and the
  // last column covers source column 99 alone.
  const int W = bm.bmWidth, H = bm.bmHeight, w = (W + scale - 1) / scale, h = (H + scale - 1) / scale;
  HDC screen = ::GetDC(nullptr);
  HDC src = CreateCompatibleDC(screen), dst = CreateCompatibleDC(screen);
  // Made from the screen DC, because a new memory DC holds a monochrome bitmap and would yield
  // another one.
  HBITMAP out = CreateCompatibleBitmap(screen, w, h);
  ::ReleaseDC(nullptr, screen);
  if (!src || !dst || !out) {
    if (src) DeleteDC(src);
    if (dst) DeleteDC(dst);
    if (out) DeleteObject(out);
    report(NEB_RTR_RENDERFAILED, 0);
    return nullptr;
  }
  HGDIOBJ oldSrc = SelectObject(src, source), oldDst = SelectObject(dst, out);
  report(NEB_RTR_RENDERING, 0);
  bool cancelled = false;
  if (scale == 1) {
    BitBlt(dst, 0, 0, w, h, src, 0, 0, SRCCOPY);
  } else {
    // the source's pixels, read once, top row first
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = W;
    // A negative height asks for the top row first, so that y * W + x addresses a pixel directly.
    info.bmiHeader.biHeight = -H;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(size_t(W) * size_t(H));
    // GetDIBits requires that the bitmap is not selected into a DC, so it is taken out for the
    // call.
    SelectObject(src, oldSrc);
    GetDIBits(src, source, 0, UINT(H), pixels.data(), &info, DIB_RGB_COLORS);
    SelectObject(src, source);
    const long long total = (long long)w * h;
    long long done = 0;
    int lastPercent = -1;
    for (int x = 0; x < w && !cancelled && !*stopped; ++x)
      for (int y = 0; y < h; ++y) {
        ++done;
        const int percent = int(done * 100 / total);
        // Posted only when the whole percentage changes, so a large picture sends at most 101 of
        // these and does not flood the window's queue.
        if (percent != lastPercent) {
          lastPercent = percent;
          report(NEB_RTR_PROGRESS, WPARAM(percent));
        }
        const int waiting = waitingRequest();
        if (waiting == int(NEB_RT_CANCEL)) cancelled = true;
        if (waiting == int(NEB_RT_STOP)) *stopped = true;
        // Leaves the inner loop; the flags tested in the outer condition end the other one.
        if (cancelled || *stopped) break;
        unsigned long long r = 0, g = 0, b = 0, n = 0;
        // The limits cut the box at the right and bottom edges. Because the output size was
        // rounded up from the source size, a box holds at least one pixel, so n is not zero below.
        for (int sy = y * scale; sy < std::min(H, y * scale + scale); ++sy)
          for (int sx = x * scale; sx < std::min(W, x * scale + scale); ++sx) {
            const uint32_t p = pixels[size_t(sy) * size_t(W) + size_t(sx)];
            r += (p >> 16) & 0xFF;
            g += (p >> 8) & 0xFF;
            b += p & 0xFF;
            ++n;
          }
        // The source words hold red in bits 16 to 23 while a COLORREF holds it in the lowest byte,
        // hence the separate sums. Averages are cut off: 10 and 11 give 10.
        SetPixel(dst, x, y, RGB(BYTE(r / n), BYTE(g / n), BYTE(b / n)));
      }
  }
  SelectObject(src, oldSrc);
  SelectObject(dst, oldDst);
  DeleteDC(src);
  DeleteDC(dst);
  if (cancelled || *stopped) {
    DeleteObject(out);
    // A stop is not reported, as the window that asked for it has already given up on this result.
    if (cancelled) report(NEB_RTR_CANCELLED, 0);
    return nullptr;
  }
  return out;
}

void __CRenderingThread::onRender(WPARAM wParam, LPARAM lParam) {
  const int scale = std::max(1, int(wParam));
  bool stopped = false;
  HBITMAP out = render(HBITMAP(lParam), scale, &stopped);
  // render() has already reported a failure or a cancellation, and a stop needs no report.
  if (!out) return;
  if (m_owner) report(NEB_RTR_RENDERED, WPARAM(out));
  else DeleteObject(out);
}

// ---- the window ------------------------------------------------------------------------------

NEB_CImagePreview::NEB_CImagePreview() = default;

// The window goes first, while this class still receives WM_DESTROY. That handler does the same
// cleanup, and repeating it finds nothing left; it matters for an object without a window.
NEB_CImagePreview::~NEB_CImagePreview() {
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  stopAll();
  dropPictures();
}

BOOL NEB_CImagePreview::Create(DWORD exStyle, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  WNDCLASS wc{};
  // double clicks are reported to the parent, so the class asks for them
  wc.style = CS_PARENTDC | CS_DBLCLKS;
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hCursor = ::LoadCursor(nullptr, (style & NEB_IPS_HANDCURSOR) ? IDC_HAND : IDC_ARROW);
  // the cursor is part of the class: one class name per cursor
  wc.lpszClassName = (style & NEB_IPS_HANDCURSOR) ? TEXT("NEB_CImagePreview_Hand") : kPreviewClass;
  if (!AfxRegisterClass(&wc)) return FALSE;
  return CreateEx(exStyle, wc.lpszClassName, TEXT(""), style, rect, parent, id);
}

// Sent, not posted: nm lives on the stack and is valid only until the parent's handler returns.
void NEB_CImagePreview::notify(UINT code) {
  HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
  if (!parent) return;
  NMHDR nm{m_hWnd, UINT_PTR(GetDlgCtrlID()), code};
  ::SendMessage(parent, WM_NOTIFY, WPARAM(nm.idFrom), LPARAM(&nm));
}

void NEB_CImagePreview::setStatus(const CString &text) {
  // An unchanged text neither notifies nor repaints, so repeated reports cost nothing.
  if (text == m_status) return;
  m_status = text;
  notify(NEB_IPN_STATUSCHANGED);
  if (!m_rendered && m_hWnd) Invalidate(FALSE);
}

__CRenderingThread *NEB_CImagePreview::startThread() {
  auto thread = std::make_unique<__CRenderingThread>();
  // The unique_ptr owns the object. With auto-delete MFC would free it when the thread ends, and
  // the handle needed for waiting would go with it.
  thread->m_bAutoDelete = FALSE;
  if (!thread->CreateThread()) return nullptr;
  // Posted before any work, so the queue order makes sure the thread knows its owner when it loads
  // or renders.
  thread->PostThreadMessage(NEB_RT_SETOWNER, WPARAM(m_hWnd), 0);
  m_threads.push_back(std::move(thread));
  m_current = m_threads.back().get();
  return m_current;
}

// Ends one thread after its final report. The object is moved out of the list but lives until the
// wait is over, since the thread still uses it while stopping.
void NEB_CImagePreview::retire(__CRenderingThread *thread) {
  auto it = std::find_if(m_threads.begin(), m_threads.end(), [thread](const auto &t) { return t.get() == thread; });
  if (it == m_threads.end()) return;
  std::unique_ptr<__CRenderingThread> owned = std::move(*it);
  m_threads.erase(it);
  owned->PostThreadMessage(NEB_RT_STOP, 0, 0);
  ::WaitForSingleObject(owned->m_hThread, INFINITE);
}

// Must run before the pictures are dropped, because a rendering thread may still be reading
// m_source. It blocks until the threads have ended.
void NEB_CImagePreview::stopAll() {
  m_current = nullptr;
  // Every thread is asked to stop before the first wait, so they wind down side by side and not
  // one after the other.
  for (auto &t : m_threads) t->PostThreadMessage(NEB_RT_STOP, 0, 0);
  for (auto &t : m_threads) ::WaitForSingleObject(t->m_hThread, INFINITE);
  m_threads.clear();
  // reports the stopped threads left in the queue name threads that are gone; the pictures
  // they carry are this window's to delete
  MSG msg;
  while (m_hWnd && ::PeekMessage(&msg, m_hWnd, NEB_RTR_LOADING, NEB_RTR_RENDERFAILED, PM_REMOVE))
    if ((msg.message == NEB_RTR_LOADED || msg.message == NEB_RTR_RENDERED) && msg.wParam)
      DeleteObject(HBITMAP(msg.wParam));
}

void NEB_CImagePreview::dropPictures() {
  // A borrowed bitmap stays the caller's; only one handed over or loaded from a file is deleted.
  if (m_source && !m_borrowed) DeleteObject(m_source);
  m_source = nullptr;
  m_borrowed = FALSE;
  if (m_rendered) DeleteObject(m_rendered);
  m_rendered = nullptr;
  m_renderedScale = -1;
}

int NEB_CImagePreview::setImageFile(LPCTSTR path) {
  // Checked before anything is thrown away, so a bad path leaves the present picture standing.
  if (!m_hWnd || !path || !readable(path)) return 0;
  stopAll();
  setStatus(CString());
  dropPictures();
  const size_t n = size_t(lstrlen(path)) + 1;
  // The load runs later on another thread, when the caller's string may be gone.
  auto *copy = new TCHAR[n]; // the thread takes it over
  std::copy(path, path + n, copy);
  __CRenderingThread *thread = startThread();
  if (!thread) {
    delete[] copy;
    return 0;
  }
  // If the post fails, no thread will ever free the copy. A return of 1 means only that the
  // request was made; the outcome comes as NEB_IPN_LOADED or NEB_IPN_LOADFAILED.
  if (!thread->PostThreadMessage(NEB_RT_LOAD, 0, LPARAM(copy))) delete[] copy;
  Invalidate(FALSE);
  return 1;
}

// Takes effect at once, without a thread or a NEB_IPN_LOADED. Unless borrowed is set, the control
// now owns the bitmap and deletes it.
int NEB_CImagePreview::loadImage(HBITMAP bitmap, BOOL borrowed) {
  if (!m_hWnd || !bitmap) return 0;
  stopAll();
  setStatus(CString());
  dropPictures();
  m_source = bitmap;
  m_borrowed = borrowed;
  Invalidate(FALSE);
  return 1;
}

int NEB_CImagePreview::startRendering(int scale) {
  if (!m_source) return 0;
  stopAll();
  setStatus(CString());
  if (scale < 1) scale = 1;
  // The scale is recorded when rendering starts, so it counts only together with a finished
  // picture; a failed or cancelled run leaves m_rendered null and can be repeated.
  if (m_rendered && m_renderedScale == scale) return 1;
  if (m_rendered) DeleteObject(m_rendered);
  m_rendered = nullptr;
  m_renderedScale = scale;
  __CRenderingThread *thread = startThread();
  if (!thread) return 0;
  thread->PostThreadMessage(NEB_RT_RENDER, WPARAM(scale), LPARAM(m_source));
  Invalidate(FALSE);
  return 1;
}

void NEB_CImagePreview::clear() {
  stopAll();
  dropPictures();
  setStatus(CString());
  if (m_hWnd) Invalidate(FALSE);
}

void NEB_CImagePreview::setMode(BOOL showStatus) {
  m_showStatus = showStatus;
  if (m_hWnd) {
    Invalidate(FALSE);
    UpdateWindow();
  }
}

// The order must match the indexes onReport uses, 0 for loading up to 5 for a failed rendering.
// The progress text is a format that receives one unsigned percentage: "%u%%" with 40 shows "40%".
// Null becomes an empty text.
void NEB_CImagePreview::setStatusTexts(LPCTSTR loading, LPCTSTR loaded, LPCTSTR loadFailed, LPCTSTR rendering,
                                       LPCTSTR progress, LPCTSTR renderFailed) {
  LPCTSTR texts[6] = {loading, loaded, loadFailed, rendering, progress, renderFailed};
  for (int i = 0; i < 6; ++i) m_texts[i] = texts[i] ? texts[i] : TEXT("");
}

SIZE NEB_CImagePreview::calcScaledSize(SIZE size, int scale, BOOL withFrame) const {
  if (scale < 1) scale = 1;
  // Rounds up as render() does, so the size fits the picture to come: 101 x 50 at scale 2 gives 51
  // x 25. The frame is added only when the window exists, as it depends on the styles.
  RECT r{0, 0, LONG((size.cx + scale - 1) / scale), LONG((size.cy + scale - 1) / scale)};
  if (withFrame && m_hWnd) AdjustWindowRectEx(&r, GetStyle(), FALSE, GetExStyle());
  return SIZE{r.right - r.left, r.bottom - r.top};
}

SIZE NEB_CImagePreview::getBitmapSize(HBITMAP bitmap, int scale, BOOL withFrame) const {
  BITMAP bm{};
  if (!bitmap || !GetObject(bitmap, sizeof bm, &bm)) return SIZE{0, 0};
  return calcScaledSize(SIZE{bm.bmWidth, bm.bmHeight}, std::max(scale, 1), withFrame);
}

SIZE NEB_CImagePreview::getImageFileSize(LPCTSTR path, int scale, BOOL withFrame) const {
  BmpHeader h;
  // Reads the header alone, without loading the picture. INT32_MIN is turned away because abs
  // cannot represent its positive value.
  if (!readBmpHeader(path, &h) || h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return SIZE{0, 0};
  return calcScaledSize(SIZE{h.width, std::abs(h.height)}, std::max(scale, 1), withFrame);
}

int getBmpBitCount(LPCTSTR path) {
  BmpHeader h;
  return readBmpHeader(path, &h) ? int(h.bitCount) : -1;
}

// Runs on the window's thread. The sender is only compared by address, because a stale report may
// name a thread object that has been deleted.
LRESULT NEB_CImagePreview::onReport(UINT message, WPARAM wParam, LPARAM lParam) {
  auto *thread = reinterpret_cast<__CRenderingThread *>(lParam);
  if (!thread || thread != m_current) {
    // a result nobody waits for any more
    if ((message == NEB_RTR_LOADED || message == NEB_RTR_RENDERED) && wParam) DeleteObject(HBITMAP(wParam));
    return 0;
  }
  switch (message) {
  case NEB_RTR_LOADING: setStatus(m_texts[0]); break;
  case NEB_RTR_LOADED:
    // The result is the thread's last word, so it is ended here. Each startThread() call thus
    // serves a single load or rendering.
    retire(thread);
    m_current = nullptr;
    if (m_source && !m_borrowed) DeleteObject(m_source);
    m_source = HBITMAP(wParam);
    m_borrowed = FALSE;
    notify(NEB_IPN_LOADED);
    setStatus(m_texts[1]);
    break;
  case NEB_RTR_LOADFAILED:
    retire(thread);
    m_current = nullptr;
    notify(NEB_IPN_LOADFAILED);
    setStatus(m_texts[2]);
    break;
  case NEB_RTR_RENDERING: setStatus(m_texts[3]); break;
  case NEB_RTR_RENDERED:
    retire(thread);
    m_current = nullptr;
    if (m_rendered) DeleteObject(m_rendered);
    m_rendered = HBITMAP(wParam);
    notify(NEB_IPN_RENDERED);
    Invalidate(FALSE);
    break;
  case NEB_RTR_CANCELLED:
    retire(thread);
    m_current = nullptr;
    break;
  case NEB_RTR_PROGRESS: {
    CString s;
    s.Format(m_texts[4], unsigned(wParam));
    setStatus(s);
    break;
  }
  case NEB_RTR_RENDERFAILED:
    retire(thread);
    m_current = nullptr;
    setStatus(m_texts[5]);
    notify(NEB_IPN_RENDERFAILED);
    break;
  default: break;
  }
  return 0;
}

void NEB_CImagePreview::paint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  // Both values mean that no background was chosen, and the system's window colour is used.
  const COLORREF back =
      (m_background == 0xFF000000u || m_background == COLORREF(-1)) ? GetSysColor(COLOR_WINDOW) : m_background;
  if (m_rendered) {
    BITMAP bm{};
    GetObject(m_rendered, sizeof bm, &bm);
    // Centres the picture; one larger than the window is pinned to the top left corner, so the
    // right and bottom parts are cut off.
    const int x = std::max(0, int(client.right - bm.bmWidth) / 2), y = std::max(0, int(client.bottom - bm.bmHeight) / 2);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, m_rendered);
    BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    // Taking the picture out of the clip region lets the background fill below go around it, which
    // avoids flicker.
    ExcludeClipRect(dc, x, y, x + bm.bmWidth, y + bm.bmHeight);
  } else if (m_status.GetLength() && m_showStatus) {
    HGDIOBJ old = m_font ? SelectObject(dc, m_font) : nullptr;
    SIZE sz{0, 0};
    GetTextExtentPoint32(dc, m_status, m_status.GetLength(), &sz);
    const int x = (client.right - sz.cx) / 2, y = (client.bottom - sz.cy) / 2;
    RECT r{x, y, x + sz.cx, y + sz.cy};
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, back);
    ExtTextOut(dc, x, y, ETO_OPAQUE, &r, m_status, UINT(m_status.GetLength()), nullptr);
    if (old) SelectObject(dc, old);
    ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
  }
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  ::EndPaint(m_hWnd, &ps);
}

LRESULT NEB_CImagePreview::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Relies on the report numbers being contiguous between these two, as does the queue cleanup in
  // stopAll().
  if (message >= NEB_RTR_LOADING && message <= NEB_RTR_RENDERFAILED) return onReport(message, wParam, lParam);
  switch (message) {
  case WM_SETFONT:
    m_font = HFONT(wParam);
    break;
  case WM_GETFONT:
    return LRESULT(m_font);
  case WM_DESTROY:
    // Done while the window handle is still valid, so stopAll() can also collect the reports
    // waiting in its queue and delete their bitmaps.
    stopAll();
    dropPictures();
    break;
  case WM_ERASEBKGND:
    return TRUE;
  case WM_PAINT:
    paint();
    return 0;
  case WM_LBUTTONDOWN: notify(NM_CLICK); break;
  case WM_LBUTTONDBLCLK: notify(NM_DBLCLK); break;
#ifndef MARVANE_HANDHELD
  case WM_RBUTTONDOWN: notify(NM_RCLICK); break;
  case WM_RBUTTONDBLCLK: notify(NM_RDBLCLK); break;
#endif
  default: break;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}
