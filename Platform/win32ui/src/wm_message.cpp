// Sending and dispatching messages, the two string widths, hooks, and the layer's
// start-up on the message queues.
#include "wm_internal.h"
#include "win32_ctl.h"
#include "ctl_internal.h"
#include "wm_session.h"

#include "win32_error.h"
#include "win32_sync.h"
#include "win32_system.h"
#include "win32_time.h"
#include "win32_timerclock.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>

namespace wm {
namespace {
// Carries a message from a sender to a window procedure and back. A send looks up the window's
// thread: on the same thread it runs the procedure directly, on another it queues a call there and
// waits, and for a window outside this process it asks the session. Before the procedure runs,
// callProc compares its string width with the caller's and converts text both ways where they
// differ. Hooks, registered names and the clock sit beside this path, and startup ties it all to
// the message queues once. Each shared table has its own lock, made on first use and never
// destroyed.
std::mutex &procLock() {
  static auto *m = new std::mutex;
  return *m;
}
std::unordered_map<WNDPROC, bool> &procWidths() {
  static auto *m = new std::unordered_map<WNDPROC, bool>;
  return *m;
}
std::mutex &observerLock() {
  static auto *m = new std::mutex;
  return *m;
}
win32ui::MessageObserver &observer() {
  static auto *o = new win32ui::MessageObserver;
  return *o;
}
// Counts calls from other threads now being served on this one; sends within the thread leave it
// alone.
thread_local int t_inSend = 0;
// Window procedures running on this thread (nested sends and dispatches).
thread_local int t_procDepth = 0;
// Written only when a message is removed from the queue, so a peek that leaves it there does not
// change the time or position reported.
thread_local MSG t_lastMsg{};

// A string in lParam, handed on in the procedure's width.
LRESULT convertInput(WNDPROC proc, bool procUnicode, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!lp) return proc(hwnd, msg, wp, lp);
  if (procUnicode) {
    // The converted copy lives only until the procedure returns, so a procedure that wants to keep
    // the text must copy it.
    u16 w = fromA(reinterpret_cast<LPCSTR>(lp));
    return proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(w.c_str()));
  }
  std::string a = toA(fromW(reinterpret_cast<LPCWSTR>(lp)));
  return proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(a.c_str()));
}

// The text a length message measures, fetched in the procedure's width.
bool fetchText(WNDPROC proc, bool procUnicode, HWND hwnd, UINT msg, WPARAM wp, u16 &out) {
  UINT lenMsg = msg, getMsg = msg == WM_GETTEXTLENGTH ? WM_GETTEXT : msg == LB_GETTEXTLEN ? LB_GETTEXT : CB_GETLBTEXT;
  LRESULT n = proc(hwnd, lenMsg, wp, 0);
  // A negative length is the control's error answer, for instance for an index out of range; out
  // is then left untouched.
  if (n < 0) return false;
  if (procUnicode) {
    // The spare zeroed characters keep the text terminated even if the procedure writes exactly n
    // characters.
    std::vector<WCHAR> buf(size_t(n) + 2, 0);
    proc(hwnd, getMsg, getMsg == WM_GETTEXT ? WPARAM(buf.size()) : wp, reinterpret_cast<LPARAM>(buf.data()));
    out = fromW(buf.data());
  } else {
    std::vector<char> buf(size_t(n) + 2, 0);
    proc(hwnd, getMsg, getMsg == WM_GETTEXT ? WPARAM(buf.size()) : wp, reinterpret_cast<LPARAM>(buf.data()));
    out = fromA(buf.data());
  }
  return true;
}

// A length in the caller's width: bytes of UTF-8 for a narrow caller, so that a buffer
// sized by it takes the whole text.
LRESULT convertLength(WNDPROC proc, bool procUnicode, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  u16 text;
  // When there is no text to measure, the procedure is asked once more so that its own error value
  // reaches the caller.
  if (!fetchText(proc, procUnicode, hwnd, msg, wp, text)) return proc(hwnd, msg, wp, lp);
  // The widths are known to differ here, so a wide procedure means a narrow caller. A
  // one-character text "é" is answered as 2 to a narrow caller and as 1 to a wide one.
  return procUnicode ? LRESULT(toA(text).size()) : LRESULT(text.size());
}

// An item's text into a caller's buffer sized by the length message of its width.
LRESULT convertItemText(WNDPROC proc, bool procUnicode, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // -1 is the error value of both list boxes and combo boxes (LB_ERR, CB_ERR).
  if (!lp) return -1;
  u16 text;
  UINT lenMsg = msg == LB_GETTEXT ? LB_GETTEXTLEN : CB_GETLBTEXTLEN;
  if (!fetchText(proc, procUnicode, hwnd, lenMsg, wp, text)) return -1;
  if (procUnicode) {
    std::string a = toA(text);
    // The message carries no buffer size, so the caller must have room for the length in its own
    // width plus the terminator written below.
    std::copy(a.begin(), a.end(), reinterpret_cast<char *>(lp));
    reinterpret_cast<char *>(lp)[a.size()] = 0;
    return LRESULT(a.size());
  }
  std::copy(text.begin(), text.end(), reinterpret_cast<WCHAR *>(lp));
  reinterpret_cast<WCHAR *>(lp)[text.size()] = 0;
  return LRESULT(text.size());
}

// EM_GETLINE: the buffer's first word holds its size in the caller's characters.
LRESULT convertLine(WNDPROC proc, bool procUnicode, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!lp) return 0;
  // The size must be read first, since the text is later written over the same word.
  int room = *reinterpret_cast<WORD *>(lp);
  if (procUnicode) {
    std::vector<WCHAR> buf(size_t(room) + 2, 0);
    *reinterpret_cast<WORD *>(buf.data()) = WORD(room);
    LRESULT n = proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(buf.data()));
    // The line is taken by the returned count, not up to a terminator, because EM_GETLINE need not
    // write one; a negative answer counts as empty.
    std::string a = toA(u16(buf.data(), size_t(std::max<LRESULT>(n, 0))));
    if (int(a.size()) > room) { // whole characters only
      // Steps back over UTF-8 continuation bytes. With room 4, "abcé" is 5 bytes: the byte at 4 is
      // a continuation, so the cut moves to 3, where é starts, and "abc" is returned.
      size_t cut = size_t(room);
      while (cut > 0 && (uint8_t(a[cut]) & 0xC0) == 0x80) --cut;
      a.resize(cut);
    }
    std::copy(a.begin(), a.end(), reinterpret_cast<char *>(lp));
    // A terminator is added only where space is left; a line that fills the buffer is returned
    // without one, so callers must use the count.
    if (int(a.size()) < room) reinterpret_cast<char *>(lp)[a.size()] = 0;
    return LRESULT(a.size());
  }
  // One UTF-16 unit takes at most 3 bytes of UTF-8 (a surrogate pair takes 4 for two units). Room
  // 10 gives 34 bytes, of which the procedure is told 33, leaving the last zero.
  std::vector<char> buf(size_t(room) * 3 + 4, 0);
  *reinterpret_cast<WORD *>(buf.data()) = WORD(buf.size() - 1);
  LRESULT n = proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(buf.data()));
  u16 w = fromA(std::string(buf.data(), size_t(std::max<LRESULT>(n, 0))).c_str());
  if (int(w.size()) > room) w.resize(size_t(room));
  std::copy(w.begin(), w.end(), reinterpret_cast<WCHAR *>(lp));
  if (int(w.size()) < room) reinterpret_cast<WCHAR *>(lp)[w.size()] = 0;
  return LRESULT(w.size());
}

// WM_NCCREATE and WM_CREATE: the structure in the procedure's width (a subclassing procedure
// of the other width passes on what it was given). Resource ordinals stay as they are.
LRESULT convertCreate(WNDPROC proc, bool procUnicode, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!lp) return proc(hwnd, msg, wp, lp);
  if (procUnicode) {
    const auto *a = reinterpret_cast<const CREATESTRUCTA *>(lp);
    u16 name, cls;
    CREATESTRUCTW w;
    // The two structures differ only in the type of their string pointers, so a plain copy carries
    // the other fields and just the strings are replaced. The strings are declared outside the ifs
    // because they must outlive the call.
    std::memcpy(&w, a, sizeof w);
    if (a->lpszName && !IS_INTRESOURCE(a->lpszName)) {
      name = fromA(a->lpszName);
      w.lpszName = reinterpret_cast<LPCWSTR>(name.c_str());
    }
    if (a->lpszClass && !IS_INTRESOURCE(a->lpszClass)) {
      cls = fromA(a->lpszClass);
      w.lpszClass = reinterpret_cast<LPCWSTR>(cls.c_str());
    }
    return proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(&w));
  }
  const auto *w = reinterpret_cast<const CREATESTRUCTW *>(lp);
  std::string name, cls;
  CREATESTRUCTA a;
  std::memcpy(&a, w, sizeof a);
  if (w->lpszName && !IS_INTRESOURCE(w->lpszName)) {
    name = toA(fromW(w->lpszName));
    a.lpszName = name.c_str();
  }
  if (w->lpszClass && !IS_INTRESOURCE(w->lpszClass)) {
    cls = toA(fromW(w->lpszClass));
    a.lpszClass = cls.c_str();
  }
  return proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(&a));
}

// Calls a procedure of the other width with a text message converted.
LRESULT convertText(WNDPROC proc, bool procUnicode, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
  case WM_NCCREATE:
  case WM_CREATE: return convertCreate(proc, procUnicode, hwnd, msg, wp, lp);
  case WM_SETTEXT: {
    if (!lp) return proc(hwnd, msg, wp, lp);
    if (procUnicode) {
      u16 w = fromA(reinterpret_cast<LPCSTR>(lp));
      return proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(w.c_str()));
    }
    std::string a = toA(fromW(reinterpret_cast<LPCWSTR>(lp)));
    return proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(a.c_str()));
  }
  case WM_GETTEXT: {
    int count = int(wp);
    if (count <= 0 || !lp) return 0;
    if (procUnicode) {
      // Each UTF-8 byte yields at most one UTF-16 unit, so this holds at least as much text as the
      // caller can take; copyOut then cuts it to count.
      std::vector<WCHAR> buf(size_t(count) * 2 + 2, 0);
      proc(hwnd, msg, WPARAM(buf.size()), reinterpret_cast<LPARAM>(buf.data()));
      return copyOut(fromW(buf.data()), reinterpret_cast<LPSTR>(lp), count);
    }
    // Sized for up to 3 bytes for each wide character asked for: count 10 gives 34 bytes.
    std::vector<char> buf(size_t(count) * 3 + 4, 0);
    proc(hwnd, msg, WPARAM(buf.size()), reinterpret_cast<LPARAM>(buf.data()));
    return copyOut(fromA(buf.data()), reinterpret_cast<LPWSTR>(lp), count);
  }
  case WM_GETTEXTLENGTH:
  case LB_GETTEXTLEN:
  case CB_GETLBTEXTLEN: return convertLength(proc, procUnicode, hwnd, msg, wp, lp);
  case LB_GETTEXT:
  case CB_GETLBTEXT: return convertItemText(proc, procUnicode, hwnd, msg, wp, lp);
  case EM_GETLINE: return convertLine(proc, procUnicode, hwnd, msg, wp, lp);
  case EM_REPLACESEL:
  case LB_ADDSTRING:
  case LB_INSERTSTRING:
  case LB_FINDSTRING:
  case LB_FINDSTRINGEXACT:
  case LB_SELECTSTRING:
  case CB_ADDSTRING:
  case CB_INSERTSTRING:
  case CB_FINDSTRING:
  case CB_FINDSTRINGEXACT:
  case CB_SELECTSTRING: return convertInput(proc, procUnicode, hwnd, msg, wp, lp);
  // Any other message passes through unchanged, even if its lParam points to text; a new text
  // message must be given a case above to be converted.
  default:
    return proc(hwnd, msg, wp, lp);
  }
}
} // namespace

void rememberProc(WNDPROC proc, bool unicode) {
  if (!proc) return;
  std::lock_guard<std::mutex> g(procLock());
  // emplace keeps the first width recorded for a procedure; a later call with another width
  // changes nothing.
  procWidths().emplace(proc, unicode);
}

bool procIsUnicode(WNDPROC proc) {
  std::lock_guard<std::mutex> g(procLock());
  auto it = procWidths().find(proc);
  // A procedure that was never recorded counts as narrow.
  return it != procWidths().end() && it->second;
}

LRESULT callProc(WNDPROC proc, bool procUnicode, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool callerUnicode) {
  if (!proc) return 0;
  {
    // The observer runs with this lock held, and the lock is not recursive: an observer must not
    // send messages or replace itself from inside the call.
    std::lock_guard<std::mutex> g(observerLock());
    if (observer()) observer()(hwnd, msg, wp, lp);
  }
  if (procUnicode == callerUnicode) return proc(hwnd, msg, wp, lp);
  return convertText(proc, procUnicode, hwnd, msg, wp, lp);
}

namespace {
// Delivers a message to a window of the calling thread.
LRESULT deliver(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  WNDPROC proc;
  bool procUnicode;
  {
    // The procedure and its width are read together under the lock, which is released before the
    // call, so that a long-running procedure does not hold up other threads.
    Guard g(lock());
    Wnd *w = get(hwnd);
    if (!w || w->isDesktop) return 0; // nothing runs on a destroyed window
    proc = w->proc;
    procUnicode = w->procUnicode;
  }
  // Counted by a destructor so that the depth also drops when the procedure throws. Destroyed
  // windows are freed only at depth 0, so a count left too high would keep them for good.
  struct Depth {
    Depth() { ++t_procDepth; }
    ~Depth() { --t_procDepth; }
  } depth;
  return callProc(proc, procUnicode, hwnd, msg, wp, lp, unicode);
}

// Shared by the waiting sender and the queued call. Whichever lets go last closes the event, so a
// sender that gives up early does not pull the record from under the receiver.
struct SendState {
  HANDLE event = nullptr;
  std::atomic<bool> done{false};
  LRESULT result = 0;
  ~SendState() {
    if (event) CloseHandle(event);
  }
};
} // namespace

LRESULT send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  DWORD owner;
  {
    Guard g(lock());
    Wnd *w = get(hwnd);
    if (w && !w->isDesktop) owner = w->thread;
    else owner = 0;
  }
  if (!owner) {
    // Windows of other processes have no record here; the session carries the message, without the
    // caller's string width.
    if (session::isRemote(hwnd)) return session::send(hwnd, msg, wp, lp);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (owner == GetCurrentThreadId()) return deliver(hwnd, msg, wp, lp, unicode);
  // Another thread's window: the call runs inside that thread's next message call, and
  // this thread keeps serving calls sent to it while it waits.
  auto st = std::make_shared<SendState>();
  st->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool queued = win32::callOnThread(owner, [st, hwnd, msg, wp, lp, unicode] {
    ++t_inSend;
    st->result = deliver(hwnd, msg, wp, lp, unicode);
    --t_inSend;
    // Set after the result is written and before the event is signalled, so a sender that sees
    // done reads a finished result.
    st->done = true;
    SetEvent(st->event);
  });
  if (!queued) return 0;
  HANDLE ev = st->event;
  while (!st->done) {
    // Wakes for the answer, for a call sent to this thread, or after 100 ms to check that the
    // receiver still exists. Serving incoming calls here keeps two threads that send to each other
    // from waiting forever.
    DWORD rc = MsgWaitForMultipleObjectsEx(1, &ev, 100, QS_SENDMESSAGE, 0);
    if (rc == WAIT_OBJECT_0) break;
    win32::runPendingCalls();
    // done is tested again because the answer may have arrived while the pending calls ran.
    if (!st->done && (!get(hwnd) || !win32::hasMessageQueue(owner))) return 0; // the receiver went away
  }
  return st->result;
}

// Hooks.
namespace {
struct Hook {
  int id;
  HOOKPROC proc;
  DWORD thread; // 0: every thread of the process
};
std::mutex &hookLock() {
  static auto *m = new std::mutex;
  return *m;
}
std::vector<Hook *> &hooks() { // newest first
  static auto *v = new std::vector<Hook *>;
  return *v;
}

// Finds the first hook of this kind after the given one that applies to the calling thread; null
// starts at the newest. The hook is returned, not called, so its procedure runs without the lock
// and may itself add or remove hooks.
Hook *nextHook(int id, Hook *after) {
  std::lock_guard<std::mutex> g(hookLock());
  DWORD self = GetCurrentThreadId();
  bool started = after == nullptr;
  for (Hook *h : hooks()) {
    if (!started) {
      started = h == after;
      continue;
    }
    if (h->id == id && (h->thread == 0 || h->thread == self)) return h;
  }
  return nullptr;
}
} // namespace

LRESULT callHook(int idHook, int code, WPARAM wp, LPARAM lp) {
  Hook *h = nextHook(idHook, nullptr);
  // Only the newest hook is called. Older ones run only if it passes the call on through
  // CallNextHookEx, and its answer is the chain's answer.
  return h ? h->proc(code, wp, lp) : 0;
}

void installQueueHooks();

} // namespace wm

using namespace wm;

HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (!proc || (idHook != WH_GETMESSAGE && idHook != WH_CBT && idHook != WH_CALLWNDPROC && idHook != WH_KEYBOARD &&
                idHook != WH_MSGFILTER && idHook != WH_MOUSE)) {
    SetLastError(ERROR_INVALID_HOOK_FILTER);
    return nullptr;
  }
  win32ui::startup();
  auto *h = new Hook{idHook, proc, threadId};
  std::lock_guard<std::mutex> g(hookLock());
  // Goes in at the front, since the search relies on newest-first order.
  hooks().insert(hooks().begin(), h);
  return reinterpret_cast<HHOOK>(h);
}

HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId) {
  return SetWindowsHookExW(idHook, proc, module, threadId);
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  std::lock_guard<std::mutex> g(hookLock());
  auto &v = hooks();
  auto it = std::find(v.begin(), v.end(), reinterpret_cast<Hook *>(hook));
  if (it == v.end()) {
    SetLastError(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
  }
  v.erase(it); // the record stays allocated: a chain that is running may still name it
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  auto *h = reinterpret_cast<Hook *>(hook);
  int id;
  {
    std::lock_guard<std::mutex> g(hookLock());
    auto &v = hooks();
    // A hook removed while its procedure runs has no place in the list to go on from, so the chain
    // ends here.
    if (std::find(v.begin(), v.end(), h) == v.end()) return 0;
    id = h->id;
  }
  Hook *next = nextHook(id, h);
  return next ? next->proc(code, wParam, lParam) : 0;
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return send(hwnd, msg, wParam, lParam, true); }
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return send(hwnd, msg, wParam, lParam, false); }

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT, PDWORD_PTR result) {
  if (!IsWindow(hwnd)) return 0;
  LRESULT r = SendMessageW(hwnd, msg, wParam, lParam);
  if (result) *result = DWORD_PTR(r);
  return 1;
}
LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            PDWORD_PTR result) {
  return SendMessageTimeoutW(hwnd, msg, wParam, lParam, flags, timeout, result);
}

BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Wnd *w = get(hwnd);
  if (!w) return FALSE;
  if (w->thread == GetCurrentThreadId()) {
    SendMessageW(hwnd, msg, wParam, lParam);
    return TRUE;
  }
  // Queued without waiting. Once it runs on the owning thread, SendMessageW finds the window to be
  // its own and delivers directly.
  return win32::callOnThread(w->thread, [hwnd, msg, wParam, lParam] { SendMessageW(hwnd, msg, wParam, lParam); });
}
BOOL SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendNotifyMessageW(hwnd, msg, wParam, lParam);
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The width comes from the procedure, not the window, so a subclassing procedure can hand text
  // to an older one of the other width.
  return callProc(proc, procIsUnicode(proc), hwnd, msg, wParam, lParam, true);
}
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return callProc(proc, procIsUnicode(proc), hwnd, msg, wParam, lParam, false);
}

namespace {
// Registered messages and clipboard formats share one table of names, as on Windows.
struct Registered {
  std::mutex m;
  // Keyed by the folded name, so lookups ignore case.
  std::map<u16, UINT> ids;
  std::map<UINT, u16> names; // as first registered
  // The next number handed out while no session is joined; valid numbers run from 0xC000 to
  // 0xFFFF.
  UINT next = 0xC000;
  unsigned generation = 0; // the session the numbers came from
};
Registered &registered() {
  static auto *r = new Registered;
  return *r;
}
} // namespace

u16 wm::registeredName(UINT id) {
  Registered &r = registered();
  {
    std::lock_guard<std::mutex> g(r.m);
    auto it = r.names.find(id);
    if (it != r.names.end()) return it->second;
  }
  // registered by another process of the session
  return id >= 0xC000 ? session::nameOf(id) : u16();
}

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  win32ui::startup(); // joins the session, whose first process fixes each name's number
  Registered &r = registered();
  std::lock_guard<std::mutex> g(r.m);
  // Numbers belong to the session that issued them; when its generation changes, both maps are
  // dropped so that no stale number is returned.
  if (unsigned now = session::generation(); now != r.generation) {
    r.ids.clear();
    r.names.clear();
    r.generation = now;
  }
  u16 key = fold(fromW(name));
  auto it = r.ids.find(key);
  if (it != r.ids.end()) return it->second;
  UINT id = 0;
  if (session::joined()) {
    id = session::registerName(fromW(name));
  } else if (r.next <= 0xFFFF) {
    id = r.next++;
  }
  // A failure is not stored, so a later call with the same name tries again.
  if (!id) return 0;
  r.ids[key] = id;
  r.names.emplace(id, fromW(name));
  return id;
}
UINT RegisterWindowMessageA(LPCSTR name) {
  if (!name) return 0;
  u16 w = fromA(name);
  return RegisterWindowMessageW(reinterpret_cast<LPCWSTR>(w.c_str()));
}

BOOL ChangeWindowMessageFilter(UINT msg, DWORD flag) {
  // Only messages from WM_APP (0x8000) to 0xFFFF are accepted; WM_USER (0x0400), for example, is
  // refused.
  if (msg < WM_APP || msg > 0xFFFF || (flag != MSGFLT_ADD && flag != MSGFLT_REMOVE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  session::declareCrossing(msg, flag == MSGFLT_ADD);
  return TRUE;
}

BOOL InSendMessage() { return t_inSend > 0; }
DWORD GetMessageTime() { return t_lastMsg.time; }
DWORD GetMessagePos() { return DWORD(MAKELONG(t_lastMsg.pt.x, t_lastMsg.pt.y)); }
BOOL WaitMessage() {
  MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
  return TRUE;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Start-up.
namespace {
std::mutex &clockLock() {
  static auto *m = new std::mutex;
  return *m;
}
std::function<DWORD()> &clockFn() {
  static auto *f = new std::function<DWORD()>;
  return *f;
}
} // namespace

namespace wm {
bool translate(const MSG &msg);
void keyMessageTaken(const MSG &m);
HWND activeWindow();
bool generatePaint(HWND filter, UINT min, UINT max, bool remove, MSG *out);

// Null until a poll is set. Atomic because it may be set on one thread while another thread's
// message loop reads it.
std::atomic<bool (*)()> g_displayPoll{nullptr};

void installQueueHooks() {
  win32::WindowHooks h;
  h.ownerThread = [](HWND hwnd) -> DWORD {
    Wnd *w = get(hwnd);
    return w ? w->thread : 0;
  };
  h.dispatch = [](const MSG &m) -> LRESULT {
    Wnd *w = get(m.hwnd);
    // A message is dispatched only on the window's own thread; on any other the answer is 0 and no
    // procedure runs.
    if (!w || w->isDesktop || w->thread != GetCurrentThreadId()) return 0;
    // The window's own width is passed as the caller's, so a dispatched message is never
    // converted.
    bool unicode = w->procUnicode;
    return deliver(m.hwnd, m.message, m.wParam, m.lParam, unicode);
  };
  h.translate = [](const MSG &m) { return translate(m); };
  h.generate = [](HWND filter, UINT min, UINT max, bool remove, MSG *out) {
    // A loop run from inside a window procedure, as for a modal dialog, has a depth above 0 and
    // must leave destroyed windows to the outermost loop.
    if (t_procDepth == 0) sweepDeadWindows();
    return generatePaint(filter, min, max, remove, out);
  };
  h.activeWindow = [] { return activeWindow(); };
  h.displayPoll = [] {
    bool (*poll)() = g_displayPoll.load();
    return poll && poll();
  };
  // Answers -1 when the window is not another process's, 1 when it was found or the message
  // posted, and 0 when that failed.
  h.elsewhere = [](HWND hwnd, const MSG *post) -> int {
    if (!session::isRemote(hwnd)) return -1;
    if (post) return session::post(hwnd, post->message, post->wParam, post->lParam) ? 1 : 0;
    session::Remote r;
    return session::describe(hwnd, r) ? 1 : 0;
  };
  h.retrieved = [](MSG *m, bool removed) {
    // The hook runs first and gets the message by pointer, so the last message and the key state
    // below reflect any change it made.
    callHook(WH_GETMESSAGE, HC_ACTION, removed ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(m));
    if (removed) {
      t_lastMsg = *m;
      keyMessageTaken(*m);
    }
    if (t_procDepth == 0) sweepDeadWindows();
  };
  win32::setWindowHooks(h);
  ctl::installMessageBox();
  // window timers run on the layer's clock, so a test that drives it drives them too
  win32::setWindowTimerClock([](uint64_t *now) {
    std::lock_guard<std::mutex> g(clockLock());
    // False tells the timers that no clock has been set here.
    if (!clockFn()) return false;
    *now = clockFn()();
    return true;
  });
}
} // namespace wm

namespace win32ui {
// Runs its steps once, on whichever thread comes first, and that thread becomes the desktop's.
// Nothing called inside may call startup again, as call_once would then wait for itself.
void startup() {
  static std::once_flag once;
  std::call_once(once, [] {
    gdi::ensureGui();
    installQueueHooks();
    session::join();
    Guard g(lock());
    desktop()->thread = GetCurrentThreadId();
  });
}

void setDisplayPoll(bool (*poll)()) {
  startup();
  wm::g_displayPoll = poll;
}

bool joinSession() {
  startup();
  session::join();
  return session::joined();
}

// The set clock is called with its lock held, so it must not call clockMs or setClockForTests. The
// value wraps at 32 bits, so callers should compare times by unsigned subtraction.
DWORD clockMs() {
  std::lock_guard<std::mutex> g(clockLock());
  return clockFn() ? clockFn()() : GetTickCount();
}

void setClockForTests(std::function<DWORD()> clock) {
  std::lock_guard<std::mutex> g(clockLock());
  clockFn() = std::move(clock);
}

void clockAdvanced() {
  // Threads asleep in a message wait do not notice that a driven clock moved; waking those that
  // own windows lets them look at their timers again.
  for (DWORD thread : wm::windowThreads()) win32::wakeThread(thread);
}

void setMessageObserver(MessageObserver o) {
  std::lock_guard<std::mutex> g(observerLock());
  observer() = std::move(o);
}

void setScreenSize(int cx, int cy) {
  startup();
  gdi::setScreenSize(cx, cy);
  Guard g(lock());
  // The desktop's window and client rectangles are the same and start at 0,0, so top-level
  // windows' parent coordinates are screen coordinates.
  desktop()->rect = RECT{0, 0, cx, cy};
  desktop()->client = desktop()->rect;
  exposeScreen(QRegion(0, 0, cx, cy));
}
} // namespace win32ui
