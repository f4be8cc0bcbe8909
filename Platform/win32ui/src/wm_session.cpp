// The session's folder, the process's slot and handle numbers, and the shared table of
// registered names. The folder is made per user and checked before use: nobody else may
// have prepared it, and nothing in it is followed through a link.
#include "wm_session.h"
#include "wm_session_internal.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wm::session {
namespace {
constexpr uintptr_t kFirstLow = 0x10010;
constexpr uintptr_t kLastLow = 0xFFFFFE;
constexpr uintptr_t kBlock = 0x2000; // handles reserved in the slot file at a time (even ones: half)
constexpr UINT kFirstName = 0xC000, kLastName = 0xFFFF;
constexpr size_t kMaxName = 255;

struct State {
  std::mutex m;
  bool joined = false;
  std::string folder;
  int slot = 0;
  int slotFd = -1;
  unsigned generation = 0;
  uintptr_t next = kFirstLow, blockEnd = kFirstLow;
};
State &state() {
  static auto *s = new State;
  return *s;
}

std::string makeFolder() {
  const char *mode = std::getenv("MARVANE_WINDOW_SESSION");
  if (mode && std::strcmp(mode, "off") == 0) return std::string();
  std::string base;
  if (const char *home = std::getenv("MARVANE_HOME"); home && *home) {
    base = std::string(home) + "/tmp";
    mkdir(home, 0700);
    mkdir(base.c_str(), 0700);
  } else {
    base = "/tmp";
  }
  std::string dir = base + "/marvane-session-" + std::to_string(geteuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 0077))
    return std::string();
  return dir;
}

int openInFolder(const std::string &dir, const std::string &name) {
  return open((dir + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

std::string readAll(int fd) {
  std::string out;
  char buf[4096];
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, size_t(n));
    at += n;
    if (out.size() > (1u << 22)) break; // far beyond a full table: stop reading garbage
  }
  return out;
}

bool writeAll(int fd, const std::string &text, off_t at) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = pwrite(fd, text.data() + done, text.size() - done, at + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// The slot file holds the first handle number its next owner may use. A process that joined
// another session before goes on from its own numbers: a window of that session may still
// live, or be freed later under its number, and a new window must not take it over.
void reserveBlockLocked(State &s) {
  uintptr_t from = std::max(uintptr_t(std::strtoul(readAll(s.slotFd).c_str(), nullptr, 16)), s.next);
  if (from < kFirstLow || from > kLastLow - kBlock) from = kFirstLow;
  from &= ~uintptr_t(1);
  std::string text = QByteArray::number(qulonglong(from + kBlock), 16).toStdString() + "\n";
  if (ftruncate(s.slotFd, 0) != 0 || !writeAll(s.slotFd, text, 0)) {
    // an unwritable slot file still gives unique handles while this process runs
  }
  s.next = from;
  s.blockEnd = from + kBlock;
}

bool takeSlotLocked(State &s) {
  for (int slot = 1; slot <= kMaxSlot; ++slot) {
    int fd = openInFolder(s.folder, "slot-" + std::to_string(slot));
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      s.slot = slot;
      s.slotFd = fd;
      reserveBlockLocked(s);
      return true;
    }
    close(fd);
  }
  return false;
}

// Names are stored as "<number> <UTF-8 name in hex>" lines, so that no name can break a line.
struct NameEntry {
  UINT id;
  u16 name;
};
std::vector<NameEntry> parseNames(const std::string &text) {
  std::vector<NameEntry> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) break; // a line cut short by a crash is ignored
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    size_t space = line.find(' ');
    if (space == std::string::npos || space == 0 || space > 4) continue;
    bool ok = false;
    UINT id = QByteArray::fromStdString(line.substr(0, space)).toUInt(&ok, 16);
    QByteArray hex = QByteArray::fromStdString(line.substr(space + 1));
    if (!ok || id < kFirstName || id > kLastName || hex.isEmpty() || hex.size() % 2) continue;
    QByteArray utf8 = QByteArray::fromHex(hex);
    if (utf8.toHex() != hex.toLower()) continue;
    QString name = QString::fromUtf8(utf8);
    if (name.isEmpty() || size_t(name.size()) > kMaxName) continue;
    out.push_back({id, u16(reinterpret_cast<const char16_t *>(name.utf16()), size_t(name.size()))});
  }
  return out;
}

class NameFile {
public:
  explicit NameFile(const std::string &dir) : m_fd(openInFolder(dir, "names")) {
    if (m_fd >= 0)
      while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~NameFile() {
    if (m_fd >= 0) close(m_fd); // also releases the lock
  }
  NameFile(const NameFile &) = delete;
  NameFile &operator=(const NameFile &) = delete;
  bool ok() const { return m_fd >= 0; }
  std::vector<NameEntry> entries() { return parseNames(readAll(m_fd)); }
  bool append(UINT id, const u16 &name) {
    std::string line = QByteArray::number(id, 16).toStdString() + " " +
                       QByteArray::fromStdString(toA(name)).toHex().toStdString() + "\n";
    struct stat st;
    if (fstat(m_fd, &st) != 0) return false;
    // a file that ended in a cut line gets its own line end first
    std::string text = readAll(m_fd);
    if (!text.empty() && text.back() != '\n') line = "\n" + line;
    return writeAll(m_fd, line, st.st_size);
  }

private:
  int m_fd;
};
} // namespace

void join() {
  State &s = state();
  std::lock_guard<std::mutex> g(s.m);
  std::string dir = makeFolder();
  if (dir.empty() || (s.joined && dir == s.folder)) return;
  // a process that joins another session (a test that moved MARVANE_HOME) leaves the old one
  if (s.slotFd >= 0) close(s.slotFd);
  s.joined = false;
  s.slotFd = -1;
  s.folder = dir;
  if (!takeSlotLocked(s)) return;
  // without a server the others cannot reach us: then we stay alone
  s.joined = startServer(s.folder, s.slot);
  ++s.generation;
}

unsigned generation() {
  State &s = state();
  std::lock_guard<std::mutex> g(s.m);
  return s.generation;
}

bool joined() {
  State &s = state();
  std::lock_guard<std::mutex> g(s.m);
  return s.joined;
}

std::string folder() {
  State &s = state();
  std::lock_guard<std::mutex> g(s.m);
  return s.joined ? s.folder : std::string();
}

int ownSlot() {
  State &s = state();
  std::lock_guard<std::mutex> g(s.m);
  return s.joined ? s.slot : 0;
}

uintptr_t nextHandle() {
  State &s = state();
  std::lock_guard<std::mutex> g(s.m);
  if (s.next >= s.blockEnd) reserveBlockLocked(s);
  uintptr_t h = (uintptr_t(s.slot) << kSlotShift) | s.next;
  s.next += 2;
  return h;
}

UINT registerName(const u16 &name) {
  std::string dir = folder();
  if (dir.empty() || name.empty() || name.size() > kMaxName) return 0;
  NameFile file(dir);
  if (!file.ok()) return 0;
  UINT next = kFirstName;
  u16 key = fold(name);
  for (const NameEntry &e : file.entries()) {
    if (fold(e.name) == key) return e.id;
    next = std::max(next, e.id + 1);
  }
  if (next > kLastName || !file.append(next, name)) return 0;
  return next;
}

u16 nameOf(UINT id) {
  std::string dir = folder();
  if (dir.empty()) return u16();
  NameFile file(dir);
  if (!file.ok()) return u16();
  for (const NameEntry &e : file.entries())
    if (e.id == id) return e.name;
  return u16();
}

bool isRemote(HWND hwnd) {
  uintptr_t v = reinterpret_cast<uintptr_t>(hwnd);
  if (v > 0xFFFFFFFFu) return false;
  int slot = int(v >> kSlotShift);
  int own = ownSlot();
  return own != 0 && slot >= 1 && slot <= kMaxSlot && slot != own;
}

} // namespace wm::session
