// The drawn part of the current page as a bitmap handle, on the clipboard and in a .bmp file.
#include "NEB_CDrawBitmapFile.h"
#include "NEB_CDrawCtrl.h"
#include "NEB_CDrawRenderer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool tooLarge(const RECT &box) {
  const int64_t w = int64_t(box.right) - box.left, h = int64_t(box.bottom) - box.top;
  return w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) > NEB_CDrawBitmapFile::kMaxPixels;
}

// Pixels per metre from the screen's logical inch, rounded.
int pixelsPerMetre(HDC screen, int index) { return (GetDeviceCaps(screen, index) * 10000 + 127) / 254; }

// The file the path finally names: a link is replaced at its target, not cut.
std::string finalTarget(const std::string &path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Writes the bytes beside the target and renames them over it, so that a failed save leaves
// the old file as it was.
bool replaceFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  const std::string target = finalTarget(path);
  struct stat st {};
  const bool existed = stat(target.c_str(), &st) == 0;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existed ? (st.st_mode & 07777) : 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  if (existed) fchmod(fd, st.st_mode & 07777);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  const bool written = done == bytes.size() && fsync(fd) == 0;
  const bool closed = close(fd) == 0;
  if (!written || !closed || rename(temporary.c_str(), target.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

} // namespace

HBITMAP NEB_CDrawCtrl::makePicture(COLORREF background) const {
  const _DC_IMAGEINFO &page = m_model.current();
  const RECT box = page.boundingBox;
  if (tooLarge(box)) return nullptr;
  const int w = box.right - box.left, h = box.bottom - box.top;
  HDC windowDc = ::GetDC(m_hWnd);
  HDC dc = CreateCompatibleDC(windowDc);
  HBITMAP picture = CreateCompatibleBitmap(windowDc, w, h);
  ::ReleaseDC(m_hWnd, windowDc);
  if (dc && picture) {
    HGDIOBJ old = SelectObject(dc, picture);
    NEB_CDrawRenderer::renderPage(dc, RECT{0, 0, w, h}, POINT{-box.left, -box.top}, background, page,
                                  m_model.stroke());
    SelectObject(dc, old);
  }
  if (dc) DeleteDC(dc);
  return picture;
}

HBITMAP NEB_CDrawCtrl::createBitmap(COLORREF background) const { return makePicture(background); }

bool NEB_CDrawCtrl::copyToClipboard() {
  if (!m_hWnd) return false;
  if (!m_model.hasActions()) {
    drawBeep();
    return false;
  }
  HBITMAP picture = makePicture(DC_COLOR_NONE);
  bool placed = false;
  if (picture && ::OpenClipboard(m_hWnd)) {
    // once placed, the clipboard owns the bitmap
    placed = ::EmptyClipboard() && ::SetClipboardData(CF_BITMAP, picture) != nullptr;
    ::CloseClipboard();
  }
  if (!placed) {
    if (picture) DeleteObject(picture);
    drawBeep();
  }
  return placed;
}

bool NEB_CDrawCtrl::saveAsBitmapFile(LPCTSTR path, int bitsPerPixel, COLORREF background) const {
  if (!path || m_model.isEmpty()) return false;
  const _DC_IMAGEINFO &page = m_model.current();
  const RECT box = page.boundingBox;
  if (tooLarge(box)) return false;
  const COLORREF chosen = background != DC_COLOR_NONE ? background : page.background;
  HDC screen = ::GetDC(nullptr);
  const int bits = NEB_CDrawBitmapFile::normalizeBits(bitsPerPixel, GetDeviceCaps(screen, BITSPIXEL));
  const int xPerMetre = pixelsPerMetre(screen, LOGPIXELSX), yPerMetre = pixelsPerMetre(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);

  // drawn in 32 bits, then reduced to the file's depth against its colour table; the pixels
  // are read once at the end, so that the drawing itself runs at the bitmap's full speed
  const int w = box.right - box.left, h = box.bottom - box.top;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP picture = CreateBitmap(w, h, 1, 32, nullptr);
  if (!dc || !picture) {
    if (picture) DeleteObject(picture);
    if (dc) DeleteDC(dc);
    return false;
  }
  HGDIOBJ old = SelectObject(dc, picture);
  NEB_CDrawRenderer::renderPage(dc, RECT{0, 0, w, h}, POINT{-box.left, -box.top}, chosen, page, m_model.stroke());
  SelectObject(dc, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  const bool read = GetDIBits(dc, picture, 0, UINT(h), pixels.data(), &info, DIB_RGB_COLORS) == h;
  DeleteObject(picture);
  DeleteDC(dc);
  if (!read) return false;
  std::vector<uint8_t> file;
  return NEB_CDrawBitmapFile::encode(w, h, bits, chosen, xPerMetre, yPerMetre, pixels.data(), &file) &&
         replaceFile(path, file);
}
