// Critical sections, the handle table and the kernel objects behind it, and waits.
#include "win32_internal.h"
#include "win32_msgqueue.h"
#include "win32_error.h"
#include "win32_string.h"
#include "win32_system.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

using win32::Waitable;

namespace win32::detail {

// This one mutex guards the handle table, the names, the waiter registry and the state of the
// kernel objects, so a check and the acquire after it form one step. It is not recursive:
// callbacks run under it must not call functions that take it again.
std::mutex &waitLock() {
  // Never destroyed: threads that outlive main may still wait.
  static std::mutex *lock = new std::mutex;
  return *lock;
}

namespace {

struct Waiter {
  std::condition_variable cv;
  // the thread's display, when it sleeps there instead of on cv
  win32::DisplayWait display;
  void notify() {
    // One wakeup is enough because each thread sleeps on its own condition variable.
    cv.notify_one();
    // Runs under the wait lock, so the display's wake function must not take that lock.
    if (display.wake) display.wake();
  }
};

// The threads now inside waitFor, by id and by the objects they wait on. Lock held.
struct WaiterRegistry {
  std::unordered_map<DWORD, Waiter *> byThread;
  std::unordered_multimap<const Waitable *, Waiter *> byObject;
};

WaiterRegistry &registry() {
  static auto *r = new WaiterRegistry;
  return *r;
}

// The registry holds raw pointers to this, which stay valid because WaitRegistration removes them
// before the wait returns.
thread_local Waiter t_waiter;

// Registers the calling thread's waiter for one wait and removes it again.
class WaitRegistration {
public:
  // Keeps a reference to the caller's vector, which has to outlive the registration. Both
  // constructor and destructor change the registry and need the wait lock held.
  WaitRegistration(DWORD self, const std::vector<std::shared_ptr<Waitable>> &objects)
      : m_self(self), m_objects(objects) {
    registry().byThread[self] = &t_waiter;
    for (const auto &o : m_objects) registry().byObject.emplace(o.get(), &t_waiter);
  }
  ~WaitRegistration() {
    registry().byThread.erase(m_self);
    for (const auto &o : m_objects) {
      auto range = registry().byObject.equal_range(o.get());
      for (auto it = range.first; it != range.second; ++it) {
        // Removes one entry per listed object, so an object given twice to a wait-any call loses
        // both its entries over two rounds. The loop stops after the erase because the iterator is
        // no longer valid.
        if (it->second == &t_waiter) {
          registry().byObject.erase(it);
          break;
        }
      }
    }
  }

private:
  DWORD m_self;
  const std::vector<std::shared_ptr<Waitable>> &m_objects;
};

} // namespace

// Wakes each waiter of the object but hands nothing over: a woken thread tests its objects again
// under the lock and may go back to sleep. Change the state before calling this, under the same
// lock.
void notifyObject(const Waitable *object) {
  auto range = registry().byObject.equal_range(object);
  for (auto it = range.first; it != range.second; ++it) it->second->notify();
}

// Does nothing when the thread is not inside waitFor. That loses no wakeup as long as the state
// was changed under the lock, since a wait tests its conditions before it sleeps.
void notifyThread(DWORD threadId) {
  auto it = registry().byThread.find(threadId);
  if (it != registry().byThread.end()) it->second->notify();
}

void notifyWaiters() {
  for (const auto &entry : registry().byThread) entry.second->notify();
}

namespace {

// The message waits of a thread with a display sleep in the display. Takes and gives back the
// lock; true when the caller should look again at what it waits for and, when nothing came,
// let the thread serve its display.
bool sleepInDisplay(std::unique_lock<std::mutex> &lock, std::chrono::steady_clock::time_point wakeAt) {
  using namespace std::chrono;
  DWORD milliseconds = INFINITE;
  if (wakeAt != steady_clock::time_point::max()) {
    // rounded up, so that the thread does not wake just before its timer is due
    const auto left = ceil<std::chrono::milliseconds>(wakeAt - steady_clock::now()).count();
    // Capped at INFINITE - 1 so that a very long finite wait is not taken for an endless one. With
    // 2.3 ms left the ceil gives 3, and a time already past gives 0.
    milliseconds = left <= 0 ? 0 : DWORD(std::min<long long>(left, INFINITE - 1));
  }
  // Copied so that the function stays alive while it runs, even if the thread's display is
  // replaced during the call.
  std::function<bool(DWORD)> block = t_waiter.display.block;
  // Other threads need the lock to signal anything, so it is not held during the sleep. A wake may
  // arrive between this unlock and the actual sleep, so the display has to remember one that comes
  // early.
  lock.unlock();
  const bool slept = block(milliseconds);
  lock.lock();
  // When the display could not sleep, the thread sleeps on its condition variable instead, for one
  // slice at most, so that the display is still served regularly.
  if (!slept) {
    const auto slice = steady_clock::now() + std::chrono::milliseconds(win32::kDisplaySliceMs);
    t_waiter.cv.wait_until(lock, std::min(wakeAt, slice));
  }
  return true;
}

} // namespace

// Uses the same clock and epoch as the deadlines in waitFor, which turns the milliseconds from
// nextWake straight back into a time point.
uint64_t monotonicMs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace win32::detail

using win32::detail::waitLock;

// ---- critical sections ----------------------------------------------------------------

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // A thread may enter a section it already holds, which a default pthread mutex does not promise.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&cs->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  cs->owningThread = 0;
  cs->recursionCount = 0;
}

// The spin count is ignored, and the call reports success in every case.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD) {
  InitializeCriticalSection(cs);
  return TRUE;
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_destroy(&cs->mutex); }

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutex_lock(&cs->mutex);
  // Written only once the mutex is held, so the owner and the count need no further protection.
  cs->owningThread = GetCurrentThreadId();
  ++cs->recursionCount;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (pthread_mutex_trylock(&cs->mutex) != 0) return FALSE;
  cs->owningThread = GetCurrentThreadId();
  ++cs->recursionCount;
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  // The fields are updated while the mutex is still held, because after the unlock another thread
  // may be writing them. After two enters the count is 2; the first leave makes it 1 and keeps the
  // owner, the second clears the owner.
  if (--cs->recursionCount == 0) cs->owningThread = 0;
  pthread_mutex_unlock(&cs->mutex);
}

// ---- kernel objects -----------------------------------------------------------------------

namespace {

enum class Kind { Event, Semaphore, Mutex };

// A name's presence in other processes: every process that holds an object of that
// name keeps a shared lock on a file named after it, so a creator that cannot take the
// file exclusively knows the name exists elsewhere. Only existence crosses processes;
// the objects' states do not.
class NameLock {
public:
  NameLock() = default;
  NameLock(const NameLock &) = delete;
  NameLock &operator=(const NameLock &) = delete;
  ~NameLock() {
    // Closing the descriptor gives up the shared lock. The file itself stays in the folder, since
    // it is the lock and not the file that marks a name as in use.
    if (m_fd >= 0) close(m_fd);
  }
  // Takes the name's lock; answers whether another process holds the name already.
  bool take(const std::string &name) {
    std::string dir = lockFolder();
    // Without a usable folder or file the name counts as new, so creating the object still works
    // within this process.
    if (dir.empty()) return false;
    std::string path = dir + "/" + fileNameFor(name);
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) return false;
    // The exclusive attempt fails at once if somebody holds the shared lock, and that failure is
    // the answer.
    bool elsewhere = flock(m_fd, LOCK_EX | LOCK_NB) != 0;
    // The lock is then turned into a shared one, so that several holders can coexist and later
    // creators still see the name as taken. This may block while another process briefly holds the
    // file exclusively, and a signal restarts it.
    while (flock(m_fd, LOCK_SH) != 0 && errno == EINTR) {
    }
    return elsewhere;
  }

private:
  // Per user (and per test device), never a folder somebody else could have prepared. One that
  // somebody else made in the shared place (another user's, or open to others) would leave every
  // name new: the user's own home holds the folder then.
  static std::string lockFolder() {
    std::string base;
    if (const char *home = std::getenv("MARVANE_HOME"); home && *home)
      base = std::string(home) + "/tmp";
    else if (const char *run = std::getenv("XDG_RUNTIME_DIR"); run && *run)
      base = run;
    else
      base = "/tmp";
    std::string dir = ownFolder(base);
    if (dir.empty())
      if (const char *home = std::getenv("HOME"); home && *home) dir = ownFolder(std::string(home) + "/.cache");
    return dir;
  }
  // The user's folder of names below base; empty when it is not the user's alone.
  static std::string ownFolder(const std::string &base) {
    // The result is ignored because the base usually exists already. If it cannot be made, the
    // mkdir below it fails too and the answer is empty.
    mkdir(base.c_str(), 0700);
    std::string dir = base + "/marvane-objects-" + std::to_string(geteuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    struct stat st;
    // lstat does not follow a symbolic link, so a link in place of the folder fails the directory
    // test. Any permission for group or others also rules it out: 0755 & 0077 leaves 0055, while
    // 0700 leaves 0.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 0077))
      return std::string();
    return dir;
  }
  // Any name becomes one safe file name inside the folder.
  static std::string fileNameFor(const std::string &name) {
    static const char hex[] = "0123456789abcdef";
    // The prefix keeps names such as "." and ".." from meaning a directory.
    std::string out = "n-";
    for (unsigned char c : name) {
      // Other bytes, '%' among them, become a percent sign and two hex digits, so different names
      // stay different: "Global\App" gives "n-Global%5cApp".
      if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
        out += char(c);
      } else {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
    // Keeps the result short enough for a file name. Escaping triples a byte, so 67 escaped bytes
    // already give 2 + 201 = 203 characters. The hash is taken over the original name, and the
    // "h-" prefix separates these from the escaped ones.
    if (out.size() > 200) {
      uint64_t h = 1469598103934665603ULL;
      for (unsigned char c : name) h = (h ^ c) * 1099511628211ULL;
      out = "h-" + std::to_string(h);
    }
    return out;
  }
  int m_fd = -1;
};

class KernelObject : public Waitable {
public:
  virtual Kind kind() const = 0;
  // Set only for named objects. It lives as long as the object, so other processes see the name
  // until the last reference here is gone.
  std::unique_ptr<NameLock> m_nameLock;
};

class Event : public KernelObject {
public:
  Event(bool manual, bool set) : m_manual(manual), m_set(set) {}
  Kind kind() const override { return Kind::Event; }
  bool signalled(DWORD) const override { return m_set; }
  void acquire(DWORD) override {
    // An auto-reset event is used up by the wait that it satisfies; a manual one stays set until
    // ResetEvent.
    if (!m_manual) m_set = false;
  }
  bool m_manual;
  bool m_set;
};

class Semaphore : public KernelObject {
public:
  Semaphore(LONG count, LONG max) : m_count(count), m_max(max) {}
  Kind kind() const override { return Kind::Semaphore; }
  bool signalled(DWORD) const override { return m_count > 0; }
  // Called only after signalled() was true under the same lock, which keeps the count from going
  // below zero.
  void acquire(DWORD) override { --m_count; }
  LONG m_count;
  LONG m_max;
};

class Mutex;

// Mutexes owned by the current thread; when the thread ends they become abandoned.
struct OwnedMutexes {
  // Weak, so owning a mutex does not keep it alive once its handles are closed.
  std::vector<std::weak_ptr<Mutex>> mutexes;
  ~OwnedMutexes();
};
thread_local OwnedMutexes t_owned;

class Mutex : public KernelObject, public std::enable_shared_from_this<Mutex> {
public:
  Kind kind() const override { return Kind::Mutex; }
  // The owner always passes, which lets it take the mutex again without blocking itself.
  bool signalled(DWORD threadId) const override { return m_owner == 0 || m_owner == threadId; }
  void acquire(DWORD threadId) override {
    // The abandoned mark goes to one acquire only. After an owner thread ends, the next acquire
    // moves the mark here and waitFor reports it; the acquire after that finds it false.
    m_lastAcquireAbandoned = m_abandoned;
    m_abandoned = false;
    // Listed once when ownership starts, not for each recursive acquire. weak_from_this needs the
    // mutex to be owned by a shared_ptr already, so it must not be acquired before that.
    if (m_owner != threadId) {
      m_owner = threadId;
      t_owned.mutexes.push_back(weak_from_this());
    }
    ++m_recursion;
  }
  bool abandoned() const override { return m_lastAcquireAbandoned; }
  DWORD m_owner = 0;
  LONG m_recursion = 0;
  bool m_abandoned = false;
  bool m_lastAcquireAbandoned = false;
};

OwnedMutexes::~OwnedMutexes() {
  // Runs as the thread ends, when other threads may be testing the same mutexes.
  std::lock_guard<std::mutex> lock(waitLock());
  DWORD self = GetCurrentThreadId();
  for (auto &weak : mutexes) {
    if (auto m = weak.lock()) {
      if (m->m_owner == self) {
        m->m_owner = 0;
        m->m_recursion = 0;
        m->m_abandoned = true;
        win32::detail::notifyObject(m.get());
      }
    }
  }
}

// Handles are numbers that are never reused, so a stale handle cannot reach a newer
// object.
struct HandleTable {
  std::unordered_map<uintptr_t, std::shared_ptr<Waitable>> objects;
  // Weak, so a name does not keep its object alive. An expired entry stays until the same name is
  // created again and overwrites it.
  std::map<std::string, std::weak_ptr<KernelObject>> names;
  uintptr_t next = 0x1000;
};

HandleTable &table() {
  static HandleTable *t = new HandleTable; // outlives threads that end after main
  return *t;
}

// Needs the wait lock held. Each call gives a new number, even for an object that has handles
// already: 0x1000 first, then 0x1004.
HANDLE insertLocked(std::shared_ptr<Waitable> object) {
  HandleTable &t = table();
  uintptr_t value = t.next;
  t.next += 4;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<Waitable> lookupLocked(HANDLE handle) {
  auto &objects = table().objects;
  auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == objects.end() ? nullptr : it->second;
}

template <typename T>
std::shared_ptr<T> lookupKind(HANDLE handle, Kind kind) {
  // The table can also hold objects from createHandle that are not kernel objects; the cast turns
  // those into null. The kind test then makes the static cast below valid.
  auto object = std::dynamic_pointer_cast<KernelObject>(lookupLocked(handle));
  if (!object || object->kind() != kind) return nullptr;
  return std::static_pointer_cast<T>(object);
}

// Creates or opens a named object. make() builds a new one.
HANDLE openExistingLocked(const std::string &name, Kind kind, bool *found) {
  *found = false;
  auto &names = table().names;
  auto it = names.find(name);
  if (it == names.end()) return nullptr;
  auto existing = it->second.lock();
  // The name was used before but its object is gone, so the caller may create it afresh.
  if (!existing) return nullptr;
  *found = true;
  // All kinds share one set of names. With found already true, the null result makes createNamed
  // fail rather than create a second object under the name.
  if (existing->kind() != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HANDLE h = insertLocked(existing);
  SetLastError(ERROR_ALREADY_EXISTS);
  return h;
}

HANDLE createNamed(const std::string &name, Kind kind, const std::function<std::shared_ptr<KernelObject>()> &make) {
  if (name.empty()) {
    std::lock_guard<std::mutex> lock(waitLock());
    HANDLE h = insertLocked(make());
    // Clears any earlier error, because callers read the last error after a successful create to
    // learn whether the name existed.
    SetLastError(ERROR_SUCCESS);
    return h;
  }
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(waitLock());
    HANDLE h = openExistingLocked(name, kind, &found);
    if (found) return h;
  }
  // The file lock may wait briefly for another process, so it is taken unlocked.
  auto nameLock = std::make_unique<NameLock>();
  bool elsewhere = nameLock->take(name);
  std::lock_guard<std::mutex> lock(waitLock());
  HANDLE h = openExistingLocked(name, kind, &found); // another thread may have won
  if (found) return h;
  std::shared_ptr<KernelObject> object = make();
  // The object takes over the file lock. On the early return above, the lock is dropped instead,
  // and the existing object still holds its own.
  object->m_nameLock = std::move(nameLock);
  table().names[name] = object;
  h = insertLocked(object);
  // When the name exists only in another process, the caller still gets a new local object with
  // its own initial state; just the last error tells of the other one.
  SetLastError(elsewhere ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

// A null name and an empty one both mean an unnamed object.
std::string nameOf(LPCSTR name) { return name ? std::string(name) : std::string(); }
std::string nameOf(LPCWSTR name) { return name ? win32::toUtf8(name) : std::string(); }

HANDLE createEvent(const std::string &name, BOOL manual, BOOL initial) {
  return createNamed(name, Kind::Event, [&] { return std::make_shared<Event>(manual != FALSE, initial != FALSE); });
}

HANDLE createSemaphore(const std::string &name, LONG initial, LONG maximum) {
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return createNamed(name, Kind::Semaphore, [&] { return std::make_shared<Semaphore>(initial, maximum); });
}

HANDLE createMutex(const std::string &name, BOOL initialOwner) {
  DWORD self = GetCurrentThreadId();
  HANDLE h = createNamed(name, Kind::Mutex, [&] {
    auto m = std::make_shared<Mutex>();
    // Runs inside make(), so it happens under the wait lock and only for a new mutex. Opening an
    // existing one ignores initialOwner.
    if (initialOwner) m->acquire(self);
    return m;
  });
  return h;
}

} // namespace

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  return createEvent(nameOf(name), manualReset, initialState);
}
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  return createEvent(nameOf(name), manualReset, initialState);
}

static BOOL setEventState(HANDLE handle, bool set) {
  std::lock_guard<std::mutex> lock(waitLock());
  auto event = lookupKind<Event>(handle, Kind::Event);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  event->m_set = set;
  // Only setting can end a wait, so a reset wakes nobody.
  if (set) win32::detail::notifyObject(event.get());
  return TRUE;
}

BOOL SetEvent(HANDLE event) { return setEventState(event, true); }
BOOL ResetEvent(HANDLE event) { return setEventState(event, false); }

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR name) {
  return createSemaphore(nameOf(name), initialCount, maximumCount);
}
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
  return createSemaphore(nameOf(name), initialCount, maximumCount);
}

BOOL ReleaseSemaphore(HANDLE handle, LONG releaseCount, LPLONG previousCount) {
  std::lock_guard<std::mutex> lock(waitLock());
  auto sem = lookupKind<Semaphore>(handle, Kind::Semaphore);
  if (!sem) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (releaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Compares with the room left, because adding first could overflow LONG. With a maximum of 5 and
  // a count of 3, releasing 3 exceeds the room of 2 and fails, leaving the count as it was.
  if (releaseCount > sem->m_max - sem->m_count) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  if (previousCount) *previousCount = sem->m_count;
  sem->m_count += releaseCount;
  win32::detail::notifyObject(sem.get());
  return TRUE;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  return createMutex(nameOf(name), initialOwner);
}
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  return createMutex(nameOf(name), initialOwner);
}

BOOL ReleaseMutex(HANDLE handle) {
  std::lock_guard<std::mutex> lock(waitLock());
  auto mutex = lookupKind<Mutex>(handle, Kind::Mutex);
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (mutex->m_owner != GetCurrentThreadId() || mutex->m_recursion <= 0) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  // Waiters are woken only by the last release; a mutex taken twice stays owned after the first.
  if (--mutex->m_recursion == 0) {
    mutex->m_owner = 0;
    // The releasing thread is the owner, so the list to forget it from is its own.
    auto &owned = t_owned.mutexes;
    for (auto it = owned.begin(); it != owned.end();) {
      auto m = it->lock();
      // Entries of mutexes that no longer exist are dropped along the way.
      it = (!m || m == mutex) ? owned.erase(it) : it + 1;
    }
    win32::detail::notifyObject(mutex.get());
  }
  return TRUE;
}

// ---- waits ------------------------------------------------------------------------------

namespace win32::detail {

// Resolves the handles, then loops: test the objects, the ready callback and the deadline, and
// sleep until a notify or the next due time. ready and nextWake are called with the wait lock
// held. A timeout of 0 makes one test without sleeping.
DWORD waitFor(DWORD count, const HANDLE *handles, bool waitAll, DWORD milliseconds,
              const std::function<bool()> &ready, const std::function<uint64_t()> &nextWake) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::unique_lock<std::mutex> lock(waitLock());
  std::vector<std::shared_ptr<Waitable>> objects;
  objects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    // The handles are looked up once. The shared pointers keep the objects alive even if another
    // thread closes a handle during the wait.
    auto object = lookupLocked(handles[i]);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    if (waitAll) {
      // A semaphore with count 1 listed twice would look signalled both times and then be taken
      // twice, down to -1, so wait-all refuses duplicates.
      for (const auto &seen : objects) {
        if (seen == object) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
      }
    }
    objects.push_back(std::move(object));
  }
  const DWORD self = GetCurrentThreadId();
  // Declared after the lock and the vector, so on every return it is destroyed first, while the
  // lock is held and the objects still exist.
  WaitRegistration registration(self, objects);
  const bool infinite = milliseconds == INFINITE;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(infinite ? 0 : milliseconds);
  bool displayStirred = false;
  for (;;) {
    if (waitAll && count > 0) {
      bool all = true;
      // Nothing is acquired until all objects are signalled together, so a waiting thread does not
      // hold some of them while it waits for the rest.
      for (const auto &o : objects) all = all && o->signalled(self);
      if (all) {
        bool abandoned = false;
        for (const auto &o : objects) {
          o->acquire(self);
          abandoned = abandoned || o->abandoned();
        }
        return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
      }
    } else {
      // The lowest signalled index wins and only that object is acquired. If index 2 is the first
      // one signalled, the result is WAIT_OBJECT_0 + 2.
      for (DWORD i = 0; i < count; ++i) {
        if (objects[i]->signalled(self)) {
          objects[i]->acquire(self);
          return objects[i]->abandoned() ? WAIT_ABANDONED_0 + i : WAIT_OBJECT_0 + i;
        }
      }
    }
    // Objects come before ready, whose result is the index just past the last handle.
    if (ready && ready()) return WAIT_OBJECT_0 + count;
    const auto now = std::chrono::steady_clock::now();
    if (!infinite && now >= deadline) return WAIT_TIMEOUT;
    // Reached only after another test of all conditions. So a wait with a ready callback can
    // return WAIT_TIMEOUT before its deadline, even when it is INFINITE, and its caller has to
    // allow for that.
    if (displayStirred) return WAIT_TIMEOUT; // the caller serves the display and waits again
    auto wakeAt = infinite ? std::chrono::steady_clock::time_point::max() : deadline;
    if (nextWake) {
      uint64_t at = nextWake();
      // UINT64_MAX means that nothing is due. A time already past makes the sleep return at once,
      // and ready is asked again.
      if (at != UINT64_MAX) {
        auto t = std::chrono::steady_clock::time_point(std::chrono::milliseconds(at));
        if (t < wakeAt) wakeAt = t;
      }
    }
    // Only waits with a ready callback sleep in the display; plain object waits use the condition
    // variable even on a thread that has a display.
    if (ready && t_waiter.display.block)
      displayStirred = sleepInDisplay(lock, wakeAt);
    else if (wakeAt == std::chrono::steady_clock::time_point::max())
      t_waiter.cv.wait(lock);
    else
      t_waiter.cv.wait_until(lock, wakeAt);
  }
}

} // namespace win32::detail

namespace win32 {

void setDisplayWait(const DisplayWait &wait) {
  // The display belongs to the calling thread, but other threads read it in notify(), hence the
  // lock.
  std::lock_guard<std::mutex> lock(detail::waitLock());
  detail::t_waiter.display = wait;
}

bool displayWaits() { return bool(detail::t_waiter.display.block); }

} // namespace win32

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return win32::detail::waitFor(1, &handle, false, milliseconds, nullptr);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD milliseconds) {
  // waitFor itself accepts a count of 0, which makes sense only with a ready callback; here such a
  // wait could never be satisfied.
  if (count == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return win32::detail::waitFor(count, handles, waitAll != FALSE, milliseconds, nullptr);
}

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<Waitable> doomed; // released after the lock
  {
    std::lock_guard<std::mutex> lock(waitLock());
    auto &objects = table().objects;
    auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Moved out because this may be the last reference, and a destructor run under the lock could
    // deadlock if it takes the lock itself. Waits in progress hold references of their own.
    doomed = std::move(it->second);
    objects.erase(it);
  }
  return TRUE;
}

// A fixed pseudo handle that is not in the table, so CloseHandle refuses it.
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(LONG_PTR(-1)); }

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD, BOOL,
                     DWORD options) {
  // Only duplication within this process works. The access and inheritance arguments are ignored.
  if (sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess() || !target) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Declared before the lock guard, so it is destroyed after the lock has been released.
  std::shared_ptr<Waitable> doomed;
  std::lock_guard<std::mutex> lock(waitLock());
  auto object = lookupLocked(source);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *target = insertLocked(object);
  // The new handle refers to the same object, so closing the source leaves the object and its
  // state untouched.
  if (options & DUPLICATE_CLOSE_SOURCE) {
    auto &objects = table().objects;
    auto it = objects.find(reinterpret_cast<uintptr_t>(source));
    doomed = std::move(it->second);
    objects.erase(it);
  }
  return TRUE;
}

// ---- interlocked ----------------------------------------------------------------------------

LONG InterlockedIncrement(LONG volatile *value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile *value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile *target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
// Returns the value from before the addition, unlike InterlockedIncrement and
// InterlockedDecrement, which return the new one.
LONG InterlockedExchangeAdd(LONG volatile *target, LONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(LONG volatile *target, LONG exchange, LONG comparand) {
  // On failure the builtin writes the current value into comparand, so both outcomes return the
  // old value. With comparand 5 and exchange 9, a target of 5 becomes 9 and 5 is returned; a
  // target of 7 stays and 7 is returned.
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

// ---- extension points ------------------------------------------------------------------------

namespace win32 {

HANDLE createHandle(std::shared_ptr<Waitable> object) {
  std::lock_guard<std::mutex> lock(waitLock());
  return insertLocked(std::move(object));
}

// The returned pointer keeps the object alive even if the handle is closed afterwards; it is null
// for an unknown handle.
std::shared_ptr<Waitable> objectOf(HANDLE handle) {
  std::lock_guard<std::mutex> lock(waitLock());
  return lookupLocked(handle);
}

// fn runs under the wait lock and must not call anything that takes it, such as SetEvent. Which
// object it changed is not known here, so every waiting thread is woken to test again.
void changeWaitableState(const std::function<void()> &fn) {
  std::lock_guard<std::mutex> lock(waitLock());
  fn();
  detail::notifyWaiters();
}

// Counts handles, not objects: a duplicated handle counts twice.
size_t openHandleCount() {
  std::lock_guard<std::mutex> lock(waitLock());
  return table().objects.size();
}

} // namespace win32
