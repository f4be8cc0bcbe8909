// The process-wide error and trace handler. Code that detects a failure reports it once
// here; a caller that passes a failure on reports its own code linked to the first one.
// Tracing is filtered by a 32-bit mask of which each component owns some bits.
#pragma once

#include <atomic>
#include <cstdarg>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "LUM_CObject.h"
#include "LUM_CObjectList.h"
#include "win32_types.h"

class LUM_CString;
class LUM_CLogFile;
class LUM_CErrorClient;

#define LUM_SUCCEEDED(x) ((x) == 0)
#define LUM_FAILED(x) ((x) != 0)

// Trace directions; any other value is printed as '?'.
enum LUM_ETraceDirection {
  LUM_ETraceDirection_ENTRY = 0, // '>'
  LUM_ETraceDirection_EXIT = 1,  // '<'
  LUM_ETraceDirection_INFO = 2   // '!'
};

// Notification flags of reportError; any non-zero value asks for a message box.
// When several button sets are given, the later one in this list wins.
enum LUM_ENotificationFlags {
  LUM_ENotificationFlags_OK = 0x0001,
  LUM_ENotificationFlags_OKCANCEL = 0x0002,
  LUM_ENotificationFlags_RETRYCANCEL = 0x0004,
  LUM_ENotificationFlags_ABORTRETRYIGNORE = 0x0008,
  LUM_ENotificationFlags_FATAL = 0x1000
};

// Results of a notification (the button the user pressed).
enum LUM_ENotificationResult {
  LUM_ENotificationResult_NONE = 0, // no box could be shown, or none was asked for
  LUM_ENotificationResult_OK = 1,   // OK or Yes
  LUM_ENotificationResult_CANCEL = 2, // Cancel, Abort or No
  LUM_ENotificationResult_RETRY = 4,
  LUM_ENotificationResult_IGNORE = 8
};

// Result codes of the handler.
enum {
  LUM_CError_LOG_ALREADY_OPEN = 461,
  LUM_CError_NOT_TRACED = 462,
  LUM_CError_BAD_DIRECTION = 463,
  LUM_CError_NO_LOG_OPEN = 464,
  LUM_CError_CLIENT_NOT_REGISTERED = 465
};

class LUM_CError : public LUM_CObject {
public:
  LUM_CError();
  LUM_CError(const LUM_CError &) = delete;
  LUM_CError &operator=(const LUM_CError &) = delete;
  virtual ~LUM_CError();

  // Virtual hooks, in their slot order after the destructor.
  virtual int closeLogFile();
  virtual int openLogFile(const LUM_CString &path, const LUM_CString &application, unsigned long version,
                          unsigned int buildNumber, unsigned int maxSizeKB, unsigned int numberOfBackups);
  virtual void handleException();
  // May compose the message-box text of an error into text and return 0 to have it used;
  // any other result selects the standard text.
  virtual int buildNotificationMessage(int code, va_list args, LUM_CString &text);

  // Reports one error. linkedCode is 0 for a root error. Returns the notification result,
  // 0 when nothing was shown. The arguments after flags go to buildNotificationMessage.
  // With the fatal flag the process ends with exit code 1.
  int reportError(const TCHAR *file, int line, const TCHAR *className, const TCHAR *methodName, int code,
                  int linkedCode, const TCHAR *text, int flags, ...);
  int reportInfo(const TCHAR *file, int line, const TCHAR *className, const TCHAR *methodName,
                 const TCHAR *text);
  // 0 when traced, 462 when not traced, 463 when traced with a direction outside 0 to 2.
  int trace(unsigned int mask, int direction, const TCHAR *file, int line, const TCHAR *className,
            const TCHAR *methodName, const TCHAR *text);

  // The process-wide handler's trace mask OR its clients' masks (0 when there is no handler).
  // Read without locking: test your bit here before building any trace text.
  static unsigned int getCumulativeTraceMask();

  void setTraceMask(unsigned int mask);
  int addClient(LUM_CErrorClient *client, unsigned int mask);
  int removeClient(LUM_CErrorClient *client);
  int setClientMask(LUM_CErrorClient *client, unsigned int mask);
  void setConsoleDisplay(bool on);
  void setSuppressDetail(bool on);

  static void info(const TCHAR *text);
  static int notifyUser(const TCHAR *caption, int flags, const TCHAR *text);

  // Reports a failed assertion through the process-wide handler and ends the process.
  [[noreturn]] static void reportAssertion(const TCHAR *file, int line, const TCHAR *className,
                                           const TCHAR *methodName, const TCHAR *text);

  static LUM_CError *m_pcErrorHandlerGlb;
  // Bit 0x1: every reportError notifies the user as if it carried flags.
  static unsigned int m_testMask;

private:
  void recomputeCumulativeMask();
  void writeLogLine(const LUM_CString &line);
  void writeConsoleLine(const LUM_CString &line);

  std::atomic<unsigned int> m_traceMask;
  // Read without the lock by every component before it builds trace text.
  std::atomic<unsigned int> m_cumulativeTraceMask;
  LUM_CLogFile *m_pErrorLog;
  std::atomic<bool> m_bConsoleDisplay;
  std::atomic<bool> m_bSuppressDetail;
  void deliverToClients(const LUM_CString &text, unsigned int mask);

  LUM_CObjectList m_clients;
  std::recursive_mutex m_lock; // guards the masks, the client list and the calls in flight
  // Clients being called outside the lock, and on which thread: removeClient waits for them.
  std::vector<std::pair<const LUM_CErrorClient *, std::thread::id>> m_callsInFlight;
  std::condition_variable_any m_callsDone;
};

// Checks an invariant; a failure is reported as "assertion failed: " and the expression
// with code 0, linked code 0 and the fatal flag, which ends the process.
#define LUM_ASSERT_AT(expr, file, line, className, methodName)                                       \
  do {                                                                                               \
    if (!(expr))                                                                                     \
      LUM_CError::reportAssertion(file, line, className, methodName, _T("assertion failed: ") _T(#expr)); \
  } while (0)
