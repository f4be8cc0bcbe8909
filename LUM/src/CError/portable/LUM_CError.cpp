/*
 * Turns failures into log lines and, when the flags or the test mask ask for it, into message
 * boxes, and sends trace messages to the log, the console and the registered clients. Reports and
 * traces share a per-thread nesting count, so one raised while another is being handled on the
 * same thread does not start over. One recursive mutex guards the log pointer, the client list and
 * the record of client calls in progress. The trace masks are atomics, so an unwanted trace is
 * rejected without the lock. A fatal report ends the process instead of returning.
 */
#include "LUM_CError.h"

#include <algorithm>
#include <cstdio>

#include "LUM_CArray.h"
#include "LUM_CErrorClient.h"
#include "LUM_CString.h"
#include "windows.h"
#include "LUM_CLogFile.h"

namespace {

const TCHAR *const kSourceFile = _T("LUM/src/CError/portable/LUM_CError");

// Reports made while the same thread is already inside a report or trace (from the log
// writer, a client or a message box) are dropped instead of recursing.
thread_local int t_nesting = 0;

// Counts up on construction and down on destruction, so each return path restores the count. The
// guard has already counted itself when outermost() is asked, hence the comparison with 1: if the
// log writer fails inside reportError and reports that, the inner guard sees 2 and the inner
// report stops.
class NestingGuard {
public:
  NestingGuard() { ++t_nesting; }
  ~NestingGuard() { --t_nesting; }
  NestingGuard(const NestingGuard &) = delete;
  NestingGuard &operator=(const NestingGuard &) = delete;
  bool outermost() const { return t_nesting == 1; }
};

// One registered receiver; the list owns the entries, never the clients.
class ClientEntry : public LUM_CObject {
public:
  ClientEntry(LUM_CErrorClient *client, unsigned int mask) : m_pClient(client), m_mask(mask) {}
  LUM_CErrorClient *m_pClient;
  // A trace reaches this client when the two masks share at least one bit.
  unsigned int m_mask;
};

// Callers may pass null for a text; the formatting and the tests of the first character below rely
// on never seeing one.
const TCHAR *orEmpty(const TCHAR *text) { return text != nullptr ? text : _T(""); }

// The file-name part of a source path: the text after its last backslash, '/' or ':'.
const TCHAR *fileNamePart(const TCHAR *file) {
  // The result points into the argument, so it lives only as long as the argument does.
  // "LUM/src/CError/portable/LUM_CError" gives "LUM_CError"; null, or a path ending in a
  // separator, gives an empty text.
  const TCHAR *part = orEmpty(file);
  for (const TCHAR *p = part; *p != 0; ++p)
    if (*p == _T('\\') || *p == _T('/') || *p == _T(':'))
      part = p + 1;
  return part;
}

// The '?' also serves as a mark: trace still writes the message with it, then returns
// LUM_CError_BAD_DIRECTION.
TCHAR directionChar(int direction) {
  switch (direction) {
  case LUM_ETraceDirection_ENTRY:
    return _T('>');
  case LUM_ETraceDirection_EXIT:
    return _T('<');
  case LUM_ETraceDirection_INFO:
    return _T('!');
  default:
    return _T('?');
  }
}

// Ends at once with exit code 1 (both builds): running static destructors under other
// threads that still use those objects could crash and hide the exit code.
[[noreturn]] void endProcess() { ExitProcess(1); }

void printLine(FILE *stream, const LUM_CString &line) {
  // The converted bytes belong to this buffer, so it has to outlive the fprintf call.
  LUM_CCharBuffer<char> text = line.mb_str();
  std::fprintf(stream, "%s\n", static_cast<const char *>(text));
  // Flushed at once, because a fatal report ends the process right after printing.
  std::fflush(stream);
}

} // namespace

// The library's handler: constructed before the library's other static objects, so
// that they may report from their constructors, and destroyed after them.
__attribute__((init_priority(101))) static LUM_CError s_libraryHandler;

// The address is a constant, so the pointer is set before any constructor runs. The handler's
// destructor sets it back to null, so code that can run late has to test it first.
LUM_CError *LUM_CError::m_pcErrorHandlerGlb = &s_libraryHandler;
// Bit 0 makes reportError show a box even for reports without flags.
unsigned int LUM_CError::m_testMask = 0;

// With both masks 0 trace rejects everything until setTraceMask or addClient brings in a bit. The
// cumulative mask is the handler's own mask joined with the masks of its clients.
LUM_CError::LUM_CError()
    : m_traceMask(0), m_cumulativeTraceMask(0), m_pErrorLog(nullptr), m_bConsoleDisplay(false),
      m_bSuppressDetail(false) {}

LUM_CError::~LUM_CError() {
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_clients.removeAll(true);
  }
  delete m_pErrorLog;
  m_pErrorLog = nullptr;
  // Only the handler that is currently global clears the pointer; destroying another instance
  // leaves the global one in place.
  if (m_pcErrorHandlerGlb == this)
    m_pcErrorHandlerGlb = nullptr;
}

// ---- log file --------------------------------------------------------------------------

int LUM_CError::openLogFile(const LUM_CString &path, const LUM_CString &application, unsigned long version,
                            unsigned int buildNumber, unsigned int maxSizeKB, unsigned int numberOfBackups) {
  std::unique_lock<std::recursive_mutex> guard(m_lock);
  if (m_pErrorLog != nullptr) {
    // Built while the lock is still held, since it reads the name from the open log.
    LUM_CString text = LUM_CString(_T("Attempt to open Error logfile ")) + path + _T(" buf a file ") +
                       m_pErrorLog->getName() + _T(" is already open");
    // Released before reporting: the report may open a message box and wait for the user, and
    // other threads need this lock to write their log lines.
    guard.unlock();
    reportError(kSourceFile, 297, _T("LUM_CError"), _T("openLogFile"), LUM_CError_LOG_ALREADY_OPEN, 0, text, 0);
    return LUM_CError_LOG_ALREADY_OPEN;
  }
  LUM_CLogFile *log = new LUM_CLogFile();
  int result = log->open(path, _T("Error logfile"), application, version, buildNumber, maxSizeKB, numberOfBackups,
                         true);
  if (result != 0) {
    delete log;
    return result;
  }
  // Published only after a successful open, so a failed one leaves the handler without a log and a
  // later call can try again.
  m_pErrorLog = log;
  return 0;
}

int LUM_CError::closeLogFile() {
  LUM_CLogFile *log = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The pointer is taken out under the lock, and the log is closed and freed after it. A writer
    // either finishes before this swap or finds null and drops its line. The log object is freed
    // even when close fails; its result goes to the caller.
    log = m_pErrorLog;
    m_pErrorLog = nullptr;
  }
  if (log == nullptr)
    return LUM_CError_NO_LOG_OPEN;
  int result = log->close();
  delete log;
  return result;
}

// Written under the lock, so that closeLogFile cannot free the log under a writer.
void LUM_CError::writeLogLine(const LUM_CString &line) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_pErrorLog != nullptr)
    m_pErrorLog->writeLine(line, true);
}

void LUM_CError::writeConsoleLine(const LUM_CString &line) { printLine(stdout, line); }

void LUM_CError::handleException() {}

// Builds nothing and returns non-zero, which makes reportError compose the message itself from the
// code, the place and the text.
int LUM_CError::buildNotificationMessage(int, va_list, LUM_CString &text) {
  text.clear();
  return 3;
}

// ---- reports ---------------------------------------------------------------------------

int LUM_CError::reportError(const TCHAR *file, int line, const TCHAR *className, const TCHAR *methodName, int code,
                            int linkedCode, const TCHAR *text, int flags, ...) {
  // The log line is written before any box opens, so the failure is on record even if the user
  // never answers. The result is the user's choice, or LUM_ENotificationResult_NONE when no box
  // was shown; a nested report that is not fatal returns 0.
  NestingGuard nesting;
  bool fatal = (flags & LUM_ENotificationFlags_FATAL) != 0;
  if (!nesting.outermost()) {
    // A fatal failure never lets the caller go on, even when it cannot be shown.
    if (fatal) {
      // Goes to stderr because this thread is already in the middle of the log, a client or a box.
      printLine(stderr, LUM_CString(_T("Internal Fatal Error: ")) + orEmpty(text));
      endProcess();
    }
    return 0;
  }
  className = orEmpty(className);
  methodName = orEmpty(methodName);
  text = orEmpty(text);
  const TCHAR *fileName = fileNamePart(file);

  LUM_CString logLine;
  // A linked code of 0 marks the place where a failure began; any other names the code it follows
  // from. When readToEndChar fails with 164, readCString reports 164 linked to 164, and the line
  // starts "LINKED_ERROR 164 LINKED TO 164." and ends " -> readToEndChar failed".
  if (linkedCode == 0)
    logLine.sprintf(_T("%s %d (th=0x%x) %s::%s in module %s:%d"), _T("ROOT_ERROR"), code, GetCurrentThreadId(),
                    className, methodName, fileName, line);
  else
    logLine.sprintf(_T("%s %d LINKED TO %d. (th=0x%x) %s::%s in module %s:%d"), _T("LINKED_ERROR"), code,
                    linkedCode, GetCurrentThreadId(), className, methodName, fileName, line);
  if (*text != 0)
    logLine = logLine + _T(" -> ") + text;
  writeLogLine(logLine);

  int result = LUM_ENotificationResult_NONE;
  // A report with flags 0 is normally only logged; any flag, or bit 0 of the test mask, adds the
  // box.
  if (flags != 0 || (m_testMask & 0x1) != 0) {
    LUM_CString message;
    va_list args;
    // The arguments after flags are handed on unread. Their number and types must match what
    // buildNotificationMessage expects for the code; the version above reads none.
    va_start(args, flags);
    int built = buildNotificationMessage(code, args, message);
    va_end(args);
    if (built != 0)
      message = LUM_CString(_T("Error (")) + code + _T(") in ") + className + _T("::") + methodName + _T(", ") +
                fileName + _T(":") + line + _T("\n") + text;
    // Fatal wins over the other flags. The linked code picks the caption only when flags is 0,
    // that is, when the test mask alone opened the box.
    const TCHAR *caption = fatal             ? _T("Internal Fatal Error")
                           : flags != 0      ? _T("Oops")
                           : linkedCode != 0 ? _T("Linked Error")
                                             : _T("Root Error");
    result = notifyUser(caption, flags, message);
  }
  // Comes after the box, so the user can read the message, but no button lets a fatal report
  // return.
  if (fatal)
    endProcess();
  return result;
}

// Logs the text and then always shows it in a box, whatever the test mask says, so the calling
// thread waits for the user.
int LUM_CError::reportInfo(const TCHAR *file, int line, const TCHAR *className, const TCHAR *methodName,
                           const TCHAR *text) {
  NestingGuard nesting;
  if (!nesting.outermost())
    return 0;
  className = orEmpty(className);
  methodName = orEmpty(methodName);
  text = orEmpty(text);
  const TCHAR *fileName = fileNamePart(file);

  LUM_CString logLine;
  logLine.sprintf(_T("%s. (th=0x%x) %s::%s in module %s:%d"), _T("USER_INFO"), GetCurrentThreadId(), className,
                  methodName, fileName, line);
  if (*text != 0)
    logLine = logLine + _T(" -> ") + text;
  writeLogLine(logLine);

  LUM_CString box;
  if (*methodName != 0)
    box.sprintf(_T("CID: %s\nfunction: %s\nin module %s:%d"), className, methodName, fileName, line);
  else
    box.sprintf(_T("CID: %s\nin module %s:%d"), className, fileName, line);
  box = box + _T("\n\nMessage: ") + text;
  info(box);
  return 0;
}

// Never returns. Once the global handler has been destroyed, the text goes to stderr instead.
void LUM_CError::reportAssertion(const TCHAR *file, int line, const TCHAR *className, const TCHAR *methodName,
                                 const TCHAR *text) {
  LUM_CError *handler = m_pcErrorHandlerGlb;
  if (handler != nullptr)
    handler->reportError(file, line, className, methodName, 0, 0, text, LUM_ENotificationFlags_FATAL);
  else
    printLine(stderr, LUM_CString(_T("Internal Fatal Error: ")) + orEmpty(text));
  // Reached when there was no handler; with one, the fatal report has already ended the process,
  // nested or not.
  endProcess();
}

// ---- tracing ---------------------------------------------------------------------------

int LUM_CError::trace(unsigned int mask, int direction, const TCHAR *file, int line, const TCHAR *className,
                      const TCHAR *methodName, const TCHAR *text) {
  NestingGuard nesting;
  if (!nesting.outermost())
    return LUM_CError_NOT_TRACED;
  // One load rejects a trace nobody wants before any text is built. Relaxed order is enough:
  // another thread may notice a changed mask slightly late, and the clients' own masks are checked
  // again under the lock.
  if ((mask & m_cumulativeTraceMask.load(std::memory_order_relaxed)) == 0)
    return LUM_CError_NOT_TRACED;
  text = orEmpty(text);
  TCHAR directionCh = directionChar(direction);
  DWORD threadId = GetCurrentThreadId();

  // The long form, with the place in the source, is for the log and the detailed console.
  LUM_CString longLine;
  longLine.sprintf(_T("TRACE %c %s::%s(th=0x%x) in module %s:%d"), directionCh, orEmpty(className),
                   orEmpty(methodName), threadId, fileNamePart(file), line);
  if (*text != 0)
    longLine = longLine + _T(" -> ") + text;

  // The short form is for clients and the brief console: "loaded" at 9:05:07 and 45 ms on thread
  // 26 becomes "09:05:07.045 loaded (th=0x1a)". Without a text it stays empty, and then clients
  // are not called.
  LUM_CString shortText;
  if (*text != 0) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    LUM_CString stamp;
    stamp.sprintf(_T("%02d:%02d:%02d.%03d "), now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    LUM_CString thread;
    thread.sprintf(_T(" (th=0x%x)"), threadId);
    shortText = stamp + text + thread;
  }

  // The handler's own mask decides about log and console. With an own mask of 0x1 and a client
  // mask of 0x10, a trace of 0x10 passes the cumulative test (0x11), skips this block and goes to
  // the client only.
  if ((mask & m_traceMask.load(std::memory_order_relaxed)) != 0) {
    writeLogLine(longLine);
    if (m_bConsoleDisplay && !m_bSuppressDetail)
      writeConsoleLine(longLine);
    else if (m_bConsoleDisplay && !shortText.isEmpty())
      writeConsoleLine(shortText);
  }

  if (!shortText.isEmpty())
    deliverToClients(shortText, mask);
  return directionCh == _T('?') ? LUM_CError_BAD_DIRECTION : 0;
}

// Clients are called outside the lock, so a client may trace or register without deadlock;
// each call is recorded so that removeClient can wait until no other thread is still in it.
void LUM_CError::deliverToClients(const LUM_CString &text, unsigned int mask) {
  // Receivers are listed and their calls recorded under one lock. A removeClient on another thread
  // therefore either comes first, and the client is not listed, or finds the record and waits.
  std::vector<LUM_CErrorClient *> receivers;
  const std::thread::id self = std::this_thread::get_id();
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (int i = 0; i < m_clients.count(); ++i) {
      ClientEntry *entry = static_cast<ClientEntry *>(m_clients.at(i));
      if ((entry->m_mask & mask) != 0) {
        receivers.push_back(entry->m_pClient);
        m_callsInFlight.emplace_back(entry->m_pClient, self);
      }
    }
  }
  for (LUM_CErrorClient *receiver : receivers) {
    receiver->onTraceMessage(text, mask);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The same client can be recorded several times, once for each running call, so exactly one
    // record of this thread is erased.
    auto call = std::find(m_callsInFlight.begin(), m_callsInFlight.end(), std::make_pair(
                              static_cast<const LUM_CErrorClient *>(receiver), self));
    if (call != m_callsInFlight.end())
      m_callsInFlight.erase(call);
    // Signalled after each client rather than after the loop, so a thread waiting to remove one
    // client need not wait for those that follow it.
    m_callsDone.notify_all();
  }
}

// Lets callers test the mask before they prepare a trace. It asks the global handler, not the
// object it is called on, and gives 0 when there is none.
unsigned int LUM_CError::getCumulativeTraceMask() {
  LUM_CError *handler = m_pcErrorHandlerGlb;
  return handler != nullptr ? handler->m_cumulativeTraceMask.load(std::memory_order_relaxed) : 0;
}

// Must run after each change to the own mask, the client list or a client's mask; the recursive
// mutex lets callers hold the lock already. The mask is rebuilt from scratch because bits may be
// shared: with masks 0x1, 0x5 and 0x10 it is 0x15, and dropping the 0x5 client must leave 0x11,
// not 0x10.
void LUM_CError::recomputeCumulativeMask() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  unsigned int mask = m_traceMask.load(std::memory_order_relaxed);
  for (int i = 0; i < m_clients.count(); ++i)
    mask |= static_cast<ClientEntry *>(m_clients.at(i))->m_mask;
  m_cumulativeTraceMask.store(mask, std::memory_order_relaxed);
}

void LUM_CError::setTraceMask(unsigned int mask) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_traceMask.store(mask, std::memory_order_relaxed);
  recomputeCumulativeMask();
}

// The client stays owned by the caller and must live until removeClient has returned. Duplicates
// are not filtered: a client added twice gets each matching trace twice and needs two removals.
int LUM_CError::addClient(LUM_CErrorClient *client, unsigned int mask) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_clients.add(new ClientEntry(client, mask));
  recomputeCumulativeMask();
  return 0;
}

namespace {
// Gives the first match, or -1 when the client is not registered. The index holds only while the
// caller keeps the lock.
int findClient(const LUM_CObjectList &clients, const LUM_CErrorClient *client) {
  for (int i = 0; i < clients.count(); ++i)
    if (static_cast<ClientEntry *>(clients.at(i))->m_pClient == client)
      return i;
  return -1;
}
} // namespace

int LUM_CError::removeClient(LUM_CErrorClient *client) {
  std::unique_lock<std::recursive_mutex> guard(m_lock);
  int index = findClient(m_clients, client);
  if (index < 0)
    return LUM_CError_CLIENT_NOT_REGISTERED;
  // Taken off the list before the wait, so no new delivery can pick the client up while the
  // running ones finish.
  m_clients.removeAt(index, true);
  recomputeCumulativeMask();
  // A client removing itself from inside its own call must not wait for that call.
  const std::thread::id self = std::this_thread::get_id();
  // Waiting lets go of one level of the lock, which the delivering thread needs to erase its
  // record. The caller must therefore not hold m_lock already, nor any lock that the client's
  // onTraceMessage needs, or the wait never ends.
  m_callsDone.wait(guard, [&] {
    return std::none_of(m_callsInFlight.begin(), m_callsInFlight.end(), [&](const auto &call) {
      return call.first == client && call.second != self;
    });
  });
  return 0;
}

// A mask of 0 keeps the client registered but silent.
int LUM_CError::setClientMask(LUM_CErrorClient *client, unsigned int mask) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  int index = findClient(m_clients, client);
  if (index < 0)
    return LUM_CError_CLIENT_NOT_REGISTERED;
  static_cast<ClientEntry *>(m_clients.at(index))->m_mask = mask;
  recomputeCumulativeMask();
  return 0;
}

void LUM_CError::setConsoleDisplay(bool on) { m_bConsoleDisplay = on; }

// Matters only while the console display is on: the console then gets the short line, and nothing
// for a trace without text, while the log keeps the long one.
void LUM_CError::setSuppressDetail(bool on) { m_bSuppressDetail = on; }

// ---- message boxes ---------------------------------------------------------------------

void LUM_CError::info(const TCHAR *text) {
  MessageBox(GetActiveWindow(), orEmpty(text), _T("Info"), MB_OK | MB_ICONINFORMATION);
}

int LUM_CError::notifyUser(const TCHAR *caption, int flags, const TCHAR *text) {
  // The tests below run in order and the last match wins, so OK together with RETRYCANCEL shows
  // Retry and Cancel. FATAL alone keeps the plain OK button.
  UINT type = MB_OK;
  if (flags & LUM_ENotificationFlags_OK)
    type = MB_OK;
  if (flags & LUM_ENotificationFlags_OKCANCEL)
    type = MB_OKCANCEL;
  if (flags & LUM_ENotificationFlags_RETRYCANCEL)
    type = MB_RETRYCANCEL;
  if (flags & LUM_ENotificationFlags_ABORTRETRYIGNORE)
    type = MB_ABORTRETRYIGNORE;
  int pressed = MessageBox(GetActiveWindow(), orEmpty(text), orEmpty(caption), type | MB_ICONSTOP | MB_TOPMOST);
  // Abort counts as CANCEL. A box that could not be shown returns 0 and ends up as NONE.
  switch (pressed) {
  case IDOK:
  case IDYES:
    return LUM_ENotificationResult_OK;
  case IDCANCEL:
  case IDABORT:
  case IDNO:
    return LUM_ENotificationResult_CANCEL;
  case IDRETRY:
    return LUM_ENotificationResult_RETRY;
  case IDIGNORE:
    return LUM_ENotificationResult_IGNORE;
  default:
    return LUM_ENotificationResult_NONE;
  }
}
