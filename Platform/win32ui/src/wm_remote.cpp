// Windows of the other processes of the session, reached through one Unix socket per
// process. A request is one connection: a fixed header, one answer, closed. Only integers
// cross: a peer's value is never taken as a pointer, and a peer running as another user
// is not served. A program's own messages (registered or WM_APP) are taken from another
// process only when the program declared them (ChangeWindowMessageFilter): the rest carry
// addresses inside the program.
#include "wm_session.h"
#include "wm_session_internal.h"

#include "win32_error.h"
#include "win32_sync.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace wm::session {
namespace {
constexpr uint32_t kMagic = 0x314D574Du; // "MWM1"
enum Op : uint32_t { kList = 1, kDescribe, kSend, kPost, kForeground, kShow };
struct Request {
  uint32_t magic, op, hwnd, msg;
  uint64_t wp, lp;
};
struct Reply {
  int64_t result;
  uint32_t length, refused;
};
constexpr uint32_t kMaxReply = 1u << 22;
constexpr size_t kMaxText = 4096; // characters of a class name or title that cross
constexpr int kLastShowCommand = 11;

// The declared numbers hold for the session they were registered in: a session joined later
// numbers the names anew, and the program declares them again as it registers them.
struct Declared {
  std::mutex m;
  std::set<UINT> messages;
  unsigned generation = 0;
  std::set<UINT> &current() {
    if (generation != session::generation()) {
      messages.clear();
      generation = session::generation();
    }
    return messages;
  }
};
Declared &declared() {
  static auto *d = new Declared;
  return *d;
}
bool isDeclared(UINT msg) {
  Declared &d = declared();
  std::lock_guard<std::mutex> g(d.m);
  return d.current().count(msg) != 0;
}
// A program's own numbers, which only the receiving program can judge.
bool programDefined(UINT msg) { return msg >= WM_APP && msg <= 0xFFFF; }

// Queries are answered by the peer's socket thread at once; a peer that does not answer
// within this time counts as gone.
constexpr int kQuerySeconds = 5;

bool readFull(int fd, void *p, size_t n) {
  auto *b = static_cast<char *>(p);
  while (n > 0) {
    ssize_t r = read(fd, b, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    b += r;
    n -= size_t(r);
  }
  return true;
}

bool writeFull(int fd, const void *p, size_t n) {
  auto *b = static_cast<const char *>(p);
  while (n > 0) {
    ssize_t r = ::send(fd, b, n, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    b += r;
    n -= size_t(r);
  }
  return true;
}

bool sameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid();
}

void setTimeout(int fd, int seconds) {
  timeval tv{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Payloads: 32-bit numbers and counted UTF-16 texts, in this machine's byte order (both
// ends are processes of one user on one machine).
void putU32(std::string &out, uint32_t v) { out.append(reinterpret_cast<const char *>(&v), sizeof v); }
void putText(std::string &out, const u16 &t) {
  size_t n = std::min(t.size(), kMaxText);
  putU32(out, uint32_t(n));
  out.append(reinterpret_cast<const char *>(t.data()), n * sizeof(char16_t));
}

class Reader {
public:
  explicit Reader(const std::string &d) : m_d(d) {}
  bool u32(uint32_t &v) {
    if (m_d.size() - m_pos < sizeof v) return false;
    memcpy(&v, m_d.data() + m_pos, sizeof v);
    m_pos += sizeof v;
    return true;
  }
  bool text(u16 &t) {
    uint32_t n;
    if (!u32(n) || n > kMaxText || (m_d.size() - m_pos) / sizeof(char16_t) < n) return false;
    t.resize(n);
    memcpy(t.data(), m_d.data() + m_pos, n * sizeof(char16_t));
    m_pos += n * sizeof(char16_t);
    return true;
  }
  bool atEnd() const { return m_pos == m_d.size(); }

private:
  const std::string &m_d;
  size_t m_pos = 0;
};

void putWindow(std::string &out, const Wnd *w) {
  putU32(out, uint32_t(reinterpret_cast<uintptr_t>(w->handle)));
  putU32(out, uint32_t(getpid()));
  putU32(out, w->thread);
  putU32(out, (w->style & WS_VISIBLE) ? 1u : 0u);
  putText(out, w->cls ? w->cls->name : u16());
  putText(out, w->text);
}

bool readWindow(Reader &r, Remote &out) {
  uint32_t visible;
  return r.u32(out.handle) && r.u32(out.process) && r.u32(out.thread) && r.u32(visible) && r.text(out.className) &&
         r.text(out.title) && ((out.visible = visible != 0), true);
}

// Server side.
HWND localWindow(uint32_t handle) {
  HWND h = reinterpret_cast<HWND>(uintptr_t(handle));
  Guard g(lock());
  Wnd *w = get(h);
  return w && !w->isDesktop ? h : nullptr;
}

// Runs fn on the thread that owns hwnd, inside its message calls, and waits for it.
LRESULT onOwner(HWND hwnd, std::function<LRESULT()> fn) {
  DWORD owner;
  {
    Guard g(lock());
    Wnd *w = get(hwnd);
    if (!w || w->isDesktop) return 0;
    owner = w->thread;
  }
  struct Done {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    LRESULT result = 0;
  };
  auto d = std::make_shared<Done>();
  if (!win32::callOnThread(owner, [d, fn] {
        LRESULT r = fn();
        std::lock_guard<std::mutex> g(d->m);
        d->result = r;
        d->done = true;
        d->cv.notify_all();
      }))
    return 0;
  std::unique_lock<std::mutex> l(d->m);
  while (!d->done) {
    if (d->cv.wait_for(l, std::chrono::milliseconds(100)) == std::cv_status::timeout && !d->done) {
      l.unlock();
      bool gone = !get(hwnd) || !win32::hasMessageQueue(owner);
      l.lock();
      if (gone && !d->done) return 0;
    }
  }
  return d->result;
}

void answer(const Request &req, Reply &rep, std::string &payload) {
  switch (req.op) {
  case kList: {
    Guard g(lock());
    for (Wnd *w : desktop()->children) {
      putWindow(payload, w);
      ++rep.result;
    }
    return;
  }
  case kDescribe: {
    Guard g(lock());
    Wnd *w = get(reinterpret_cast<HWND>(uintptr_t(req.hwnd)));
    if (w && !w->isDesktop) {
      putWindow(payload, w);
      rep.result = 1;
    }
    return;
  }
  default: break;
  }
  HWND hwnd = localWindow(req.hwnd);
  if (!hwnd) return;
  switch (req.op) {
  case kSend:
  case kPost:
    if (!acceptedFromOtherProcess(req.msg)) {
      rep.refused = 1;
      return;
    }
    rep.result = req.op == kSend ? SendMessageW(hwnd, req.msg, WPARAM(req.wp), LPARAM(req.lp))
                                 : PostMessageW(hwnd, req.msg, WPARAM(req.wp), LPARAM(req.lp));
    return;
  case kForeground: rep.result = onOwner(hwnd, [hwnd] { return LRESULT(SetForegroundWindow(hwnd)); }); return;
  case kShow:
    if (req.wp <= uint64_t(kLastShowCommand)) {
      int cmd = int(req.wp);
      rep.result = onOwner(hwnd, [hwnd, cmd] { return LRESULT(ShowWindow(hwnd, cmd)); });
    }
    return;
  default: return;
  }
}

void serveConnection(int fd) {
  Request req{};
  if (readFull(fd, &req, sizeof req) && req.magic == kMagic) {
    Reply rep{};
    std::string payload;
    answer(req, rep, payload);
    rep.length = uint32_t(payload.size());
    if (writeFull(fd, &rep, sizeof rep)) writeFull(fd, payload.data(), payload.size());
  }
  close(fd);
}

void acceptLoop(int listener) {
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // out of descriptors or threads: give the process a moment rather than spin
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    if (!sameUser(fd)) {
      close(fd);
      continue;
    }
    // a peer that connects and says nothing holds no thread for long
    setTimeout(fd, kQuerySeconds);
    try {
      std::thread(serveConnection, fd).detach();
    } catch (const std::system_error &) {
      close(fd);
    }
  }
}

// Client side.
int slotOf(HWND hwnd) { return int(reinterpret_cast<uintptr_t>(hwnd) >> kSlotShift); }

int connectSlot(int slot) {
  std::string dir = folder();
  if (dir.empty()) return -1;
  std::string path = socketPath(dir, slot);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return -1;
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  while (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    if (errno == EINTR) continue;
    close(fd);
    return -1; // nobody listens: that process has ended
  }
  if (!sameUser(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool readReply(int fd, Reply &rep, std::string &payload) {
  if (!readFull(fd, &rep, sizeof rep) || rep.length > kMaxReply) return false;
  payload.resize(rep.length);
  return readFull(fd, payload.data(), payload.size());
}

// One request to the process in slot. A request that makes the peer call into its
// windows may make it call into ours meanwhile: the calling thread keeps serving the
// calls sent to it until the answer is there.
bool exchange(int slot, Request req, Reply &rep, std::string &payload, bool serve) {
  int fd = connectSlot(slot);
  if (fd < 0) return false;
  req.magic = kMagic;
  if (!serve) setTimeout(fd, kQuerySeconds);
  bool ok = writeFull(fd, &req, sizeof req);
  if (ok && !serve) {
    ok = readReply(fd, rep, payload);
  } else if (ok) {
    HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread reader([&] {
      ok = readReply(fd, rep, payload);
      SetEvent(ev);
    });
    while (MsgWaitForMultipleObjectsEx(1, &ev, 100, QS_SENDMESSAGE, 0) != WAIT_OBJECT_0) win32::runPendingCalls();
    reader.join();
    CloseHandle(ev);
  }
  close(fd);
  return ok;
}

enum class Outcome { kGone, kRefused, kAnswered };

Outcome request(HWND hwnd, Op op, UINT msg, uint64_t wp, uint64_t lp, LRESULT &result, bool serve) {
  Request req{0, op, uint32_t(reinterpret_cast<uintptr_t>(hwnd)), msg, wp, lp};
  Reply rep{};
  std::string payload;
  if (!exchange(slotOf(hwnd), req, rep, payload, serve)) return Outcome::kGone;
  if (rep.refused != 0) return Outcome::kRefused;
  result = LRESULT(rep.result);
  return Outcome::kAnswered;
}

// The error a refused or failed request leaves; true when it was answered.
bool answered(Outcome outcome) {
  if (outcome == Outcome::kRefused) SetLastError(ERROR_ACCESS_DENIED);
  if (outcome == Outcome::kGone) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return outcome == Outcome::kAnswered;
}

std::vector<int> peerSlots() {
  std::vector<int> out;
  std::string dir = folder();
  int own = ownSlot();
  if (dir.empty()) return out;
  DIR *d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent *e = readdir(d)) {
    char *end = nullptr;
    long slot = std::strtol(e->d_name, &end, 10);
    if (end != e->d_name && std::strcmp(end, ".sock") == 0 && slot >= 1 && slot <= kMaxSlot && slot != own)
      out.push_back(int(slot));
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}
} // namespace

std::string socketPath(const std::string &dir, int slot) { return dir + "/" + std::to_string(slot) + ".sock"; }

bool startServer(const std::string &dir, int slot) {
  std::string path = socketPath(dir, slot);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  unlink(path.c_str()); // left by the slot's previous owner; we hold the slot's lock
  if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0) {
    close(fd);
    return false;
  }
  try {
    std::thread(acceptLoop, fd).detach();
  } catch (const std::system_error &) {
    close(fd);
    return false;
  }
  return true;
}

void declareCrossing(UINT msg, bool allowed) {
  Declared &d = declared();
  std::lock_guard<std::mutex> g(d.m);
  if (allowed)
    d.current().insert(msg);
  else
    d.current().erase(msg);
}

bool acceptedFromOtherProcess(UINT msg) { return programDefined(msg) ? isDeclared(msg) : crossesProcesses(msg); }

bool crossesProcesses(UINT msg) {
  constexpr UINT kQueryOpen = 0x0013, kPowerBroadcast = 0x0218, kDisplayChange = 0x007E, kHotKey = 0x0312;
  // the receiving program decides (acceptedFromOtherProcess); the programs agree on the numbers
  if (programDefined(msg)) return true;
  // a class's private range is where the controls keep their pointer-carrying messages
  if (msg >= WM_USER) return false;
  switch (msg) {
  case WM_NULL:
  case WM_MOVE:
  case WM_SIZE:
  case WM_ACTIVATE:
  case WM_ENABLE:
  case WM_SETREDRAW:
  case WM_GETTEXTLENGTH:
  case WM_CLOSE:
  case WM_QUERYENDSESSION:
  case kQueryOpen:
  case WM_QUIT:
  case WM_ENDSESSION:
  case WM_SHOWWINDOW:
  case WM_ACTIVATEAPP:
  case WM_TIMECHANGE:
  case WM_CANCELMODE:
  case kDisplayChange:
  case WM_COMMAND:
  case WM_SYSCOMMAND:
  case WM_HSCROLL:
  case WM_VSCROLL:
  case kPowerBroadcast:
  case kHotKey: return true;
  default: break;
  }
  return (msg >= WM_KEYDOWN && msg <= WM_SYSCHAR) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST);
}

std::vector<Remote> topLevels() {
  std::vector<Remote> out;
  for (int slot : peerSlots()) {
    Reply rep{};
    std::string payload;
    if (!exchange(slot, Request{0, kList, 0, 0, 0, 0}, rep, payload, false)) continue;
    Reader r(payload);
    std::vector<Remote> theirs;
    Remote w;
    while (!r.atEnd() && readWindow(r, w)) {
      // a peer answers for its own slot only
      if (slotOf(reinterpret_cast<HWND>(uintptr_t(w.handle))) == slot) theirs.push_back(w);
    }
    out.insert(out.end(), theirs.begin(), theirs.end());
  }
  return out;
}

bool describe(HWND hwnd, Remote &out) {
  if (!isRemote(hwnd)) return false;
  Reply rep{};
  std::string payload;
  Request req{0, kDescribe, uint32_t(reinterpret_cast<uintptr_t>(hwnd)), 0, 0, 0};
  if (!exchange(slotOf(hwnd), req, rep, payload, false) || rep.result != 1) return false;
  Reader r(payload);
  return readWindow(r, out) && r.atEnd() && out.handle == req.hwnd;
}

LRESULT send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!crossesProcesses(msg)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  LRESULT result = 0;
  return answered(request(hwnd, kSend, msg, wp, uint64_t(lp), result, true)) ? result : 0;
}

bool post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!crossesProcesses(msg)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  LRESULT result = 0;
  return answered(request(hwnd, kPost, msg, wp, uint64_t(lp), result, false)) && result != 0;
}

bool setForeground(HWND hwnd) {
  LRESULT result = 0;
  return request(hwnd, kForeground, 0, 0, 0, result, true) == Outcome::kAnswered && result != 0;
}

bool show(HWND hwnd, int cmd) {
  LRESULT result = 0;
  return cmd >= 0 && request(hwnd, kShow, 0, uint64_t(cmd), 0, result, true) == Outcome::kAnswered && result != 0;
}

} // namespace wm::session
