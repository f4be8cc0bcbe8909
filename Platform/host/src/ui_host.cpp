// The offscreen host.
#include "ui_host.h"
#include "display_host.h"
#include "session_events.h"

#include "../../gdi/src/gdi_internal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cstdlib>

namespace uihost {

// Brings the window layer up, drains its messages and moves pixels between the shared screen
// image, plain Image buffers and PNG files. Startup here prefers the real display and falls back
// to a platform without one, while startOnDisplay refuses with a reason instead; in both, the
// session's events are watched only if the process joins the session. Captures read the screen
// under the drawing lock, which other drawing code may share.
void start(int cx, int cy) {
  if (!display::wanted() || !display::start(cx, cy)) {
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    win32ui::startup();
    win32ui::setScreenSize(cx, cy);
  }
  // a process of the user's session hears the session's shutdown, sleep and clock changes
  if (win32ui::joinSession()) session::watch();
}

// Has no fallback: on false, reason tells which check failed; on true it is left as it was.
bool startOnDisplay(int cx, int cy, std::string &reason) {
  const char *name = getenv("DISPLAY");
  if (name == nullptr || *name == 0) {
    reason = "no display: DISPLAY is not set";
    return false;
  }
  if (!display::wanted()) {
    reason = std::string("QT_QPA_PLATFORM=") + getenv("QT_QPA_PLATFORM") + " asks for another platform than the X display";
    return false;
  }
  if (!display::start(cx, cy)) {
    reason = std::string("cannot open the display ") + name;
    return false;
  }
  if (win32ui::joinSession()) session::watch();
  return true;
}

void pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // PeekMessageW has already taken the quit off the queue, so it is posted again with its exit
    // code for an outer loop to find.
    if (msg.message == WM_QUIT) {
      PostQuitMessage(int(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

namespace {
Image fromQImage(const QImage &img) {
  Image out;
  out.width = img.width();
  out.height = img.height();
  out.pixels.resize(size_t(out.width) * size_t(out.height));
  for (int y = 0; y < img.height(); ++y) {
    const auto *line = reinterpret_cast<const uint32_t *>(img.constScanLine(y));
    // The image must hold 32-bit pixels; the top byte is dropped, so 0xFF102030 is stored as
    // 0x102030.
    for (int x = 0; x < img.width(); ++x) out.pixels[size_t(y) * size_t(out.width) + size_t(x)] = line[x] & 0xFFFFFF;
  }
  return out;
}
QImage toQImage(const Image &img) {
  QImage q(img.width, img.height, QImage::Format_RGB32);
  for (int y = 0; y < img.height; ++y) {
    auto *line = reinterpret_cast<uint32_t *>(q.scanLine(y));
    for (int x = 0; x < img.width; ++x) line[x] = img.at(x, y) | 0xFF000000u;
  }
  return q;
}
} // namespace

Image captureRect(const RECT &r) {
  std::lock_guard<std::recursive_mutex> g(gdi::lock());
  QImage &s = gdi::screen();
  return fromQImage(s.copy(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top)));
}

Image captureScreen() {
  std::lock_guard<std::recursive_mutex> g(gdi::lock());
  return fromQImage(gdi::screen());
}

// The pixels come from the screen at the window's rectangle, so whatever is drawn over the window
// there is captured too.
Image captureWindow(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return captureRect(r);
}

bool savePng(const Image &image, const std::string &path) {
  // Missing folders are made first, since saving does not create them.
  QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
  return toQImage(image).save(QString::fromStdString(path), "PNG");
}

bool loadPng(const std::string &path, Image &out) {
  QImage q;
  if (!q.load(QString::fromStdString(path), "PNG")) return false;
  // A PNG may load in a palette or grey format, while fromQImage reads 32-bit pixels; out stays
  // untouched when loading fails.
  out = fromQImage(q.convertToFormat(QImage::Format_RGB32));
  return true;
}

std::string fontChecksums() {
  const char *files[] = {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf",
                         "/usr/share/wine/fonts/ms_sans_serif.ttf", "/usr/share/wine/fonts/system.ttf",
                         "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
  std::string out;
  for (const char *f : files) {
    QFile file(QString::fromLatin1(f));
    // A font that cannot be opened still gets its line, as in "system.ttf missing", so the list
    // keeps its order and length.
    QByteArray sum = file.open(QIODevice::ReadOnly)
                         ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()
                         : QByteArray("missing");
    out += QFileInfo(file).fileName().toStdString() + " " + sum.toStdString() + "\n";
  }
  return out;
}

} // namespace uihost
