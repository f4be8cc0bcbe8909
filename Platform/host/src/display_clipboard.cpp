// The clipboard bridge (bitmaps as image/png). Both directions run on the display's thread: the process's changes
// are published at the next poll, and a read of the clipboard first takes in what another
// program copied since (the display asks that program for it).
#include "display_clipboard.h"

#include "win32_msgqueue.h"
#include "win32_system.h"

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include <cstring>

namespace uihost {
namespace {
// The name after the prefix identifies a registered format, not its number: toMime appends the
// name, and fromMime strips the prefix and registers the name again to get this process's own id.
const QString kPrivatePrefix = QStringLiteral("application/x-marvane-");

// A file list's block: a 20-byte header (offset of the names, drop point, non-client and
// wide flags), then the names, each ended by a zero, and a final zero.
constexpr size_t kDropHeader = 20;

// Gives the names up to the first empty one. A block too short for its header, or whose offset
// points into the header or past the end, gives no files; one unterminated name discards those
// already read too.
std::vector<QString> filesOf(const std::vector<BYTE> &block) {
  std::vector<QString> out;
  if (block.size() < kDropHeader) return out;
  uint32_t offset, wide;
  std::memcpy(&offset, block.data(), 4);
  std::memcpy(&wide, block.data() + 16, 4);
  if (offset < kDropHeader || offset > block.size()) return out;
  if (wide) {
    // Halving drops an odd last byte, and copying into a string of its own lets the names start at
    // an odd offset.
    size_t n = (block.size() - offset) / 2;
    std::u16string all(n, u'\0');
    std::memcpy(all.data(), block.data() + offset, n * 2);
    for (size_t at = 0; at < all.size() && all[at];) {
      size_t end = all.find(u'\0', at);
      if (end == std::u16string::npos) return {}; // a name without its end: not a list
      out.push_back(QString::fromUtf16(all.data() + at, qsizetype(end - at)));
      at = end + 1;
    }
  } else {
    // Names of a block without the wide flag are read as UTF-8.
    std::string all(reinterpret_cast<const char *>(block.data() + offset), block.size() - offset);
    for (size_t at = 0; at < all.size() && all[at];) {
      size_t end = all.find('\0', at);
      if (end == std::string::npos) return {};
      out.push_back(QString::fromUtf8(all.data() + at, qsizetype(end - at)));
      at = end + 1;
    }
  }
  return out;
}

// The reverse of filesOf, with wide names. Links that are not local files are skipped. The single
// path "/a" makes 2 + 1 + 1 = 4 units, so a block of 20 + 8 = 28 bytes.
std::vector<BYTE> blockOf(const QList<QUrl> &urls) {
  std::u16string names;
  for (const QUrl &u : urls) {
    if (!u.isLocalFile()) continue;
    QString path = u.toLocalFile();
    names.append(reinterpret_cast<const char16_t *>(path.utf16()), size_t(path.size()));
    names.push_back(u'\0');
  }
  // With no local file the result is empty rather than a list of nothing, and fromMime then offers
  // no CF_HDROP.
  if (names.empty()) return {};
  names.push_back(u'\0');
  std::vector<BYTE> block(kDropHeader + names.size() * 2, 0);
  uint32_t offset = kDropHeader, wide = 1;
  std::memcpy(block.data(), &offset, 4);
  std::memcpy(block.data() + 16, &wide, 4);
  std::memcpy(block.data() + kDropHeader, names.data(), names.size() * 2);
  return block;
}

constexpr size_t kDibHeader = 40;
constexpr int kLargestSide = 32768;            // a picture larger than this is not taken in,
constexpr long long kLargestArea = 1LL << 26; // nor one of more pixels (256 MB as a bitmap)

// Both limits hold at once: 32768 x 2048 is exactly 1 << 26 pixels and passes, 32768 x 4096 does
// not. The area limit also keeps w * h * 4 in dibOf within an int.
bool takenIn(int w, int h) {
  return w > 0 && h > 0 && w <= kLargestSide && h <= kLargestSide && (long long)w * h <= kLargestArea;
}

uint32_t read32(const BYTE *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The layer's packed 32-bit bitmap (rows bottom up) as PNG bytes.
QByteArray pngOf(const std::vector<BYTE> &dib) {
  if (dib.size() < kDibHeader) return {};
  int w = int(read32(dib.data() + 4)), h = int(read32(dib.data() + 8));
  // The sides are checked first, so the size computed after them comes from positive, bounded
  // numbers. A negative height, which marks rows stored top down, is refused here.
  if (!takenIn(w, h) || dib.size() < kDibHeader + size_t(w) * size_t(h) * 4)
    return {};
  QImage image(w, h, QImage::Format_RGB32);
  // Turns the rows over: with h = 3, image row 0 comes from stored row 2.
  for (int y = 0; y < h; ++y)
    std::memcpy(image.scanLine(y), dib.data() + kDibHeader + size_t(h - 1 - y) * size_t(w) * 4, size_t(w) * 4);
  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  return image.save(&out, "PNG") ? png : QByteArray();
}

std::vector<BYTE> dibOf(QImage image) {
  if (image.isNull() || !takenIn(image.width(), image.height())) return {};
  // what shows through a transparent part is white, as on a page
  if (image.hasAlphaChannel()) {
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so drawing is finished before the
    // picture is handed on.
    QPainter(&opaque).drawImage(0, 0, image);
    image = opaque;
  }
  // The row copies below count on four bytes a pixel, whatever format the picture came in.
  image = image.convertToFormat(QImage::Format_RGB32);
  int w = image.width(), h = image.height();
  std::vector<BYTE> dib(kDibHeader + size_t(w) * size_t(h) * 4, 0);
  // Six words fill the first 24 bytes: header size, width, height, one plane with 32 bits a pixel
  // packed into a word, no compression, and the size of the pixels. The other 16 bytes stay zero.
  const uint32_t header[] = {uint32_t(kDibHeader), uint32_t(w), uint32_t(h), 1u | (32u << 16), 0,
                             uint32_t(w * h * 4)};
  std::memcpy(dib.data(), header, sizeof header);
  for (int y = 0; y < h; ++y)
    std::memcpy(dib.data() + kDibHeader + size_t(h - 1 - y) * size_t(w) * 4, image.constScanLine(y), size_t(w) * 4);
  return dib;
}

QString formatName(UINT format) {
  char16_t name[256] = {};
  int n = GetClipboardFormatNameW(format, reinterpret_cast<LPWSTR>(name), 256);
  return n > 0 ? QString::fromUtf16(name, n) : QString();
}
} // namespace

// Both notices only set flags; the copying waits for serve and opening. The bridge keeps this
// object's address, so the object must live as long as the bridge is set.
DisplayClipboard::DisplayClipboard(DWORD displayThread) : m_thread(displayThread) {
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { m_othersChanged = true; });
  win32ui::ClipboardBridge b;
  b.changed = [this] {
    m_publish = true;
    // Wakes a sleeping display thread so that its poll reaches serve.
    win32::wakeThread(m_thread);
  };
  b.opening = [this] { opening(); };
  win32ui::setClipboardBridge(b);
}

void DisplayClipboard::serve() {
  if (!m_publish) return;
  // Cleared before the contents are read, so a change arriving meanwhile is published at the next
  // poll.
  m_publish = false;
  QGuiApplication::clipboard()->setMimeData(toMime(win32ui::clipboardContents()));
  // Publishing makes the clipboard signal a change of our own; clearing the flag afterwards keeps
  // that from counting as another program's copy.
  m_othersChanged = false;
}

void DisplayClipboard::opening() {
  // On other threads the layer's clipboard is opened as it stands, since Qt's clipboard belongs to
  // the display's thread.
  if (GetCurrentThreadId() != m_thread) return;
  QCoreApplication::processEvents(); // hears of new owners; input is only queued for the next poll
  QClipboard *cb = QGuiApplication::clipboard();
  // A copy of our own still waiting to be published is newer than the display's data and must not
  // be overwritten by it.
  if (!m_othersChanged || m_publish || cb->ownsClipboard()) return;
  const QMimeData *mime = cb->mimeData();
  if (!mime) return;
  // If the layer does not take the contents, the flag stays set and the next opening tries again.
  if (win32ui::takeClipboard(fromMime(*mime))) m_othersChanged = false;
}

// The caller owns the result; serve passes it on to the clipboard, which takes ownership.
QMimeData *DisplayClipboard::toMime(const win32ui::ClipboardContents &c) {
  auto *mime = new QMimeData;
  if (c.hasText) mime->setText(QString::fromUtf16(c.text.data(), qsizetype(c.text.size())));
  if (!c.bitmap.empty()) {
    QByteArray png = pngOf(c.bitmap);
    if (!png.isEmpty()) mime->setData(QStringLiteral("image/png"), png);
  }
  for (const auto &f : c.formats) {
    if (f.first == CF_HDROP) {
      QList<QUrl> urls;
      for (const QString &file : filesOf(f.second)) urls.push_back(QUrl::fromLocalFile(file));
      if (!urls.isEmpty()) mime->setUrls(urls);
      continue;
    }
    // Registered formats have ids from 0xC000 up. Others in this list, apart from CF_HDROP, have
    // no name to travel under and are left out.
    QString name = f.first >= 0xC000 ? formatName(f.first) : QString();
    if (!name.isEmpty())
      mime->setData(kPrivatePrefix + name,
                    QByteArray(reinterpret_cast<const char *>(f.second.data()), qsizetype(f.second.size())));
  }
  return mime;
}

// Also reads the data of drags for DisplayDrop, so it must depend on nothing but its argument.
win32ui::ClipboardContents DisplayClipboard::fromMime(const QMimeData &mime) {
  win32ui::ClipboardContents c;
  if (mime.hasText()) {
    QString text = mime.text();
    c.hasText = true;
    c.text.assign(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
  }
  // PNG bytes win over the toolkit's image; when they are present but do not decode, the bitmap
  // stays empty and the other is not tried.
  if (mime.hasFormat(QStringLiteral("image/png"))) c.bitmap = dibOf(QImage::fromData(mime.data(QStringLiteral("image/png")), "PNG"));
  else if (mime.hasImage()) c.bitmap = dibOf(qvariant_cast<QImage>(mime.imageData()));
  if (mime.hasUrls()) {
    std::vector<BYTE> block = blockOf(mime.urls());
    if (!block.empty()) c.formats[CF_HDROP] = std::move(block);
  }
  for (const QString &type : mime.formats()) {
    if (!type.startsWith(kPrivatePrefix)) continue;
    QString name = type.mid(kPrivatePrefix.size());
    // 255 units is also the longest name formatName can read back, its buffer of 256 including the
    // final zero. An id of 0 leaves the format out.
    UINT id = name.isEmpty() || name.size() > 255
                  ? 0
                  : RegisterClipboardFormatW(reinterpret_cast<LPCWSTR>(name.utf16()));
    QByteArray bytes = mime.data(type);
    if (id) c.formats[id] = std::vector<BYTE>(bytes.begin(), bytes.end());
  }
  return c;
}

} // namespace uihost
