/*
 * Answers DHCP messages from known hardware addresses, using two threads besides the caller's. The
 * receive thread calls OnReceiveMessage, which filters messages and posts them; the server thread
 * takes them from its queue and runs the transactions, which reply through m_pSender. Public calls
 * reach the server thread as Request objects on the same queue, so transactions, sender and grant
 * counters are used without a lock. m_sharedLock guards what other threads read directly: the
 * filter and the snapshot of the last grant. StartupServer must come before EnableServer, which
 * does nothing without a server thread.
 */
#include "DhcpServer.h"

#include "DhcpMessage.h"
#include "DhcpTrace.h"

#include <condition_variable>
#include <cstring>

namespace {

const TCHAR *const kFile = _T("PWS/DHCP Server/DhcpServer");
const TCHAR *const kClass = _T("CDhcpServer");
const int kReceivePort = 67;

void trace(int line, const TCHAR *method, const LUM_CString &text) {
  dhcptrace::trace(kFile, line, kClass, method, text);
}
void report(int line, const TCHAR *method, const LUM_CString &text) {
  dhcptrace::report(kFile, line, kClass, method, text);
}

int hexDigit(TCHAR c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// "0:1b:2c:3d:4e:5f": six values of one or two hexadecimal digits separated by colons.
bool parseHardwareAddress(const TCHAR *text, CDhcpServer::HardwareAddress &address) {
  if (!text)
    return false;
  for (size_t i = 0; i < address.size(); ++i) {
    int value = 0, digits = 0;
    // Takes at most two digits and leaves text on the first character not used: 1b gives 1, then 1
    // * 16 + 11 = 27.
    for (int d; digits < 2 && (d = hexDigit(*text)) >= 0; ++text, ++digits)
      value = value * 16 + d;
    // The first five values need a colon, which is stepped over, and the sixth needs the end of
    // the string. So 123: fails at the 3, and trailing text is refused.
    if (digits == 0 || (i + 1 < address.size() ? *text++ != ':' : *text != 0))
      return false;
    address[i] = static_cast<uint8_t>(value);
  }
  return true;
}

LUM_CString hardwareText(const uint8_t *address) {
  TCHAR text[32];
  _sntprintf(text, 32, _T("%02X:%02X:%02X:%02X:%02X:%02X"), address[0], address[1], address[2], address[3],
             address[4], address[5]);
  return LUM_CString(text);
}

} // namespace

// One request to the server thread with its own completion, so a caller that gave up
// waiting (GetLastAddressReturned) never sees the answer to another request.
struct CDhcpServer::Request {
  std::vector<HardwareAddress> filter;
  bool enable = false;
  std::string linkName;
  int count = 0;
  uint32_t address = 0;
  std::mutex lock;
  std::condition_variable doneChanged;
  bool done = false;

  void finish() {
    // Changing done under the lock means a caller between testing it and going to sleep cannot
    // miss the notification.
    std::lock_guard<std::mutex> guard(lock);
    done = true;
    doneChanged.notify_all();
  }
};

CDhcpServer::CDhcpServer() {
  m_ready.initialize(true, false, nullptr);
  m_stopped.initialize(true, false, nullptr);
}

CDhcpServer::~CDhcpServer() { ShutdownServer(); }

void CDhcpServer::StartupServer() {
  trace(__LINE__, _T("StartupServer"), _T("Entering function"));
  if (m_hServerThread != NULL) {
    report(__LINE__, _T("StartupServer"), _T("Error: DHCP server thread already exists "));
    return;
  }
  // Set before the thread exists, because RealThreadProc tests it on entering its loop.
  m_bRunning = true;
  trace(__LINE__, _T("StartupServer"), _T("Calling CreateThread"));
  m_hServerThread = CreateThread(nullptr, 0, &CDhcpServer::threadEntry, this, 0, &m_serverThreadId);
  if (m_hServerThread == NULL) {
    m_bRunning = false;
    report(__LINE__, _T("StartupServer"),
           LUM_CString(_T("Error: failed to created DHCP server thread. Error code: ")) +
               static_cast<unsigned long>(GetLastError()));
    return;
  }
  // PostThreadMessageA fails for a thread without a message queue, so callers are held here until
  // the queue exists.
  m_ready.wait(INFINITE);
  trace(__LINE__, _T("StartupServer"), _T("DHCP server event queue successfully created"));
}

void CDhcpServer::ShutdownServer() {
  trace(__LINE__, _T("ShutdownServer"), _T("Entered ShutdownServer()"));
  // Reception ends first, so no further DHCP messages are posted while the server thread winds
  // down.
  stopReceiving();
  DeleteCurrentTransactions();
  if (m_hServerThread == NULL)
    return;
  if (PostThreadMessageA(m_serverThreadId, WM_USER_STOP_SERVER, 0, 0))
    m_stopped.wait(INFINITE);
  WaitForSingleObject(m_hServerThread, INFINITE);
  CloseHandle(m_hServerThread);
  m_hServerThread = NULL;
  m_serverThreadId = 0;
}

void CDhcpServer::stopReceiving() {
  if (!m_pReceiveThread)
    return;
  // Returns only after the receive thread has ended, so no OnReceiveMessage call is running when
  // the object is destroyed. The receive thread must not come here, as it would wait for itself.
  m_pReceiveThread->StopListening();
  m_pReceiveThread.reset();
}

// Posts a request and sleeps until the server thread finishes it. False means no server thread, a
// failed post or a timeout. The server thread must not use it, since it would wait for a request
// only it can serve.
bool CDhcpServer::call(UINT number, const std::shared_ptr<Request> &request, DWORD timeoutMs) {
  if (m_hServerThread == NULL)
    return false;
  // The queue carries a plain pointer, so the shared_ptr itself goes on the heap. This second
  // reference keeps the Request alive when the caller times out and drops its own; the server
  // thread deletes it.
  auto *posted = new std::shared_ptr<Request>(request);
  if (!PostThreadMessageA(m_serverThreadId, number, reinterpret_cast<WPARAM>(posted), 0)) {
    delete posted;
    return false;
  }
  std::unique_lock<std::mutex> guard(request->lock);
  if (timeoutMs == INFINITE) {
    // Testing done also covers a request that was finished before the wait began.
    request->doneChanged.wait(guard, [&] { return request->done; });
    return true;
  }
  return request->doneChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return request->done; });
}

void CDhcpServer::SetMacFilterAddress(const TCHAR *text) {
  HardwareAddress address{};
  if (!parseHardwareAddress(text, address)) {
    report(__LINE__, _T("SetMacFilterAddress"),
           LUM_CString(_T("Error: not a hardware address: '")) + LUM_CString(text ? text : _T("")) + _T("'"));
    return;
  }
  if (dhcptrace::on())
    trace(__LINE__, _T("SetMacFilterAddress"),
          LUM_CString(_T("SetMacFilterAddress() entered. Storing '")) + LUM_CString(text) + _T("' as: ") +
              hardwareText(address.data()));
  auto request = std::make_shared<Request>();
  // The list holds just this address and replaces the filter as a whole, so a second call drops
  // the address set by the first.
  request->filter.push_back(address);
  call(WM_USER_SET_FILTER_LIST, request);
  trace(__LINE__, _T("SetMacFilterAddress"), _T("SetMacFilterAddress() left"));
}

void CDhcpServer::EnableServer(const char *linkName) {
  trace(__LINE__, _T("EnableServer"), _T("EnableServer() entered"));
  if (m_hServerThread == NULL || !linkName || !*linkName)
    return;
  stopReceiving();
  auto request = std::make_shared<Request>();
  request->enable = true;
  request->linkName = linkName;
  // Returns once the server thread has built its sender and set m_bEnabled. If the receive thread
  // started earlier, it would discard the first requests as arriving at a disabled server.
  call(WM_USER_ENABLE_DISABLE_SERVER, request);
  m_pReceiveThread = std::make_unique<DhcpReceiveThread>(kReceivePort, this, 0, linkName);
  trace(__LINE__, _T("EnableServer"), _T("Calling StartListening"));
  m_pReceiveThread->StartListening();
  trace(__LINE__, _T("EnableServer"), _T("EnableServer() left"));
}

void CDhcpServer::DisableServer() {
  trace(__LINE__, _T("DisableServer"), _T("DisableServer() called"));
  // Reception ends first, then a default Request, whose enable is false, turns answering off, and
  // only then are the transactions deleted. In another order a late message could open a new one.
  stopReceiving();
  call(WM_USER_ENABLE_DISABLE_SERVER, std::make_shared<Request>());
  DeleteCurrentTransactions();
  trace(__LINE__, _T("DisableServer"), _T("Leaving DisableServer()"));
}

void CDhcpServer::DeleteCurrentTransactions() {
  trace(__LINE__, _T("DeleteCurrentTransactions"), _T("DeleteCurrentTransactions() called, posting event"));
  call(WM_USER_DELETE_CURRENT_TRANSACTIONS, std::make_shared<Request>());
}

int CDhcpServer::GetLastAddressReturned(uint32_t &address) {
  trace(__LINE__, _T("GetLastAddressReturned"), _T("GetLastAddressReturned() called"));
  // A failure is only reported: the function still returns, with the snapshot left by the last
  // answered request. Without a server thread it gives that snapshot at once.
  if (m_hServerThread != NULL &&
      !call(WM_USER_GET_LAST_ADDRESS, std::make_shared<Request>(), kLastAddressWaitMs))
    report(__LINE__, _T("GetLastAddressReturned"), _T("ERROR: GetLastAddressReturned failed to return after 15s"));
  std::lock_guard<std::mutex> guard(m_sharedLock);
  address = m_snapshotAddress;
  return m_snapshotCount;
}

int CDhcpServer::GetTransactionCount() {
  auto request = std::make_shared<Request>();
  // The result travels back in the request itself, and is read only when the request was finished.
  return call(WM_USER_COUNT_TRANSACTIONS, request) ? request->count : 0;
}

bool CDhcpServer::isListening() { return m_pReceiveThread && m_pReceiveThread->isListening(); }

bool CDhcpServer::isServerEnabled() { return m_bEnabled; }

bool CDhcpServer::onFilter(const uint8_t *hardwareAddress) {
  std::lock_guard<std::mutex> guard(m_sharedLock);
  // An empty filter matches nothing, so messages are discarded until an address has been set.
  for (const auto &address : m_filter)
    if (std::memcmp(address.data(), hardwareAddress, address.size()) == 0)
      return true;
  return false;
}

// Runs on the receive thread and posts without waiting for the server thread, so stopReceiving can
// wait for the receive thread without a deadlock.
void CDhcpServer::OnReceiveMessage(CDhcpMessage *message, int parameter) {
  std::unique_ptr<CDhcpMessage> owned(message);
  if (!message)
    return;
  bool trace_on = dhcptrace::on();
  // The texts serve the trace lines alone, so they are built only while tracing is on.
  LUM_CString what = trace_on ? message->getMessageTypeName() : LUM_CString();
  LUM_CString from = trace_on ? message->getHardwareAddressText() : LUM_CString();
  LUM_CString xid = trace_on ? dhcptrace::hex(message->m_xid) : LUM_CString();
  if (!m_bEnabled) {
    trace(__LINE__, _T("OnReceiveMessage"),
          LUM_CString(_T("OnReceiveMessage() discarding ")) + what + _T(" msg: server disabled. (MAC: ") + from +
              _T(", xid = ") + xid + _T(")"));
    return;
  }
  if (!onFilter(message->m_chaddr)) {
    trace(__LINE__, _T("OnReceiveMessage"),
          LUM_CString(_T("OnReceiveMessage() called, discarding ")) + what + _T(" message from unknown MAC: ") + from +
              _T(". (xid = ") + xid + _T(")"));
    return;
  }
  trace(__LINE__, _T("OnReceiveMessage"),
        LUM_CString(_T("OnReceiveMessage() called, processing ")) + what + _T(" message from known MAC: ") + from +
            _T(". (xid = ") + xid + _T(")"));
  // After a successful post the server thread owns the message and may already have deleted it, so
  // owned lets go without touching it. If the post fails, owned frees it.
  if (PostThreadMessageA(m_serverThreadId, WM_USER_DHCP_MESSAGE, reinterpret_cast<WPARAM>(message),
                         static_cast<LPARAM>(parameter)))
    owned.release();
}

DWORD CDhcpServer::threadEntry(LPVOID self) { return static_cast<CDhcpServer *>(self)->RealThreadProc(); }

DWORD CDhcpServer::RealThreadProc() {
  // Must come before m_ready is set, which lets StartupServer return and callers post.
  win32::ensureMessageQueue();
  m_ready.set();
  while (m_bRunning) {
    MSG msg{};
    BOOL got = GetMessageA(&msg, NULL, 0, 0);
    // GetMessageA gives 0 for WM_QUIT and -1 for an error; both end the loop as a stop request
    // does.
    if (got == 0 || got == -1) {
      m_bRunning = false;
      break;
    }
    if (!handle(msg))
      m_bRunning = false;
  }
  trace(__LINE__, _T("RealThreadProc"), _T("Leaving function, event queue thread will die"));
  // Requests still queued would leave their callers waiting: answer them unfinished.
  MSG left{};
  // DHCP messages are deleted and requests finished without being handled. The range test relies
  // on request numbers lying between these two; a new one outside would leave its caller waiting
  // and its pointer unfreed.
  while (PeekMessageA(&left, NULL, 0, 0, PM_REMOVE)) {
    if (left.message == WM_USER_DHCP_MESSAGE) {
      delete reinterpret_cast<CDhcpMessage *>(left.wParam);
    } else if (left.message >= WM_USER_SET_FILTER_LIST && left.message <= WM_USER_COUNT_TRANSACTIONS) {
      std::unique_ptr<std::shared_ptr<Request>> posted(reinterpret_cast<std::shared_ptr<Request> *>(left.wParam));
      (*posted)->finish();
    }
  }
  // Runs on this thread, which is the one that works with the table, and before m_stopped, so the
  // transactions are gone when that event is seen.
  deleteAllTransactions();
  m_stopped.set();
  return 0;
}

// Returns false only for the stop request, which ends the loop in RealThreadProc.
bool CDhcpServer::handle(const MSG &msg) {
  switch (msg.message) {
  case WM_USER_STOP_SERVER:
    return false;
  case WM_USER_DHCP_MESSAGE:
    handleDhcpMessage(reinterpret_cast<CDhcpMessage *>(msg.wParam));
    return true;
  case WM_USER_SET_FILTER_LIST:
  case WM_USER_ENABLE_DISABLE_SERVER:
  case WM_USER_DELETE_CURRENT_TRANSACTIONS:
  case WM_USER_GET_LAST_ADDRESS:
  case WM_USER_COUNT_TRANSACTIONS: {
    // Takes over the heap pointer made in call. finish follows handleRequest so that results are
    // in place before the caller wakes, and it runs for a refused request too.
    std::unique_ptr<std::shared_ptr<Request>> posted(reinterpret_cast<std::shared_ptr<Request> *>(msg.wParam));
    handleRequest(**posted, msg.message);
    (*posted)->finish();
    return true;
  }
  default:
    trace(__LINE__, _T("RealThreadProc"),
          LUM_CString(_T("received unknown event, calling default handler for event id: ")) + msg.message);
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return true;
  }
}

void CDhcpServer::handleRequest(Request &request, UINT number) {
  switch (number) {
  case WM_USER_SET_FILTER_LIST: {
    trace(__LINE__, _T("RealThreadProc"), _T("received WM_USER_SET_FILTER_LIST"));
    // A list that is too long is refused as a whole and the former filter stays in force.
    if (request.filter.size() > kMaxFilterAddresses) {
      report(__LINE__, _T("RealThreadProc"),
             LUM_CString(_T("Error: list of MAC addresses to accept is too long: ")) +
                 static_cast<unsigned long>(request.filter.size()));
      return;
    }
    // onFilter may be reading the list on the receive thread at this moment.
    std::lock_guard<std::mutex> guard(m_sharedLock);
    m_filter = request.filter;
    return;
  }
  case WM_USER_ENABLE_DISABLE_SERVER:
    // The count restarts on enabling and disabling alike, while m_lastGranted keeps its value.
    m_grantedCount = 0;
    // Disabling leaves the old sender in place; m_bEnabled alone then stops the answers.
    if (request.enable)
      m_pSender = std::make_unique<CDhcpLinkSender>(request.linkName);
    m_bEnabled = request.enable;
    trace(__LINE__, _T("RealThreadProc"),
          LUM_CString(_T("received WM_USER_ENABLE_DISABLE_SERVER. Server enabled is: ")) + (request.enable ? 1 : 0));
    return;
  case WM_USER_DELETE_CURRENT_TRANSACTIONS:
    trace(__LINE__, _T("RealThreadProc"), _T("received WM_USER_DELETE_CURRENT_TRANSACTIONS"));
    deleteAllTransactions();
    return;
  case WM_USER_GET_LAST_ADDRESS: {
    // The lock is for the snapshot, which GetLastAddressReturned copies on its caller's thread.
    std::lock_guard<std::mutex> guard(m_sharedLock);
    m_snapshotCount = m_grantedCount;
    m_snapshotAddress = m_lastGranted;
    return;
  }
  case WM_USER_COUNT_TRANSACTIONS:
    request.count = static_cast<int>(m_transactions.size());
    return;
  }
}

void CDhcpServer::deleteAllTransactions() {
  m_transactions.clear([](uint32_t xid) {
    trace(__LINE__, _T("RealThreadProc"),
          LUM_CString(_T("Deleting transaction. (xid = ")) + dhcptrace::hex(xid) + _T(")"));
  });
}

void CDhcpServer::handleDhcpMessage(CDhcpMessage *message) {
  std::unique_ptr<CDhcpMessage> owned(message);
  // A message that was on its way while the server was being disabled is not answered.
  if (!message || !m_bEnabled || !m_pSender)
    return;
  // Copied now because ProcessMessage takes over the message, while the xid is still needed to
  // remove the transaction.
  uint32_t xid = message->m_xid;
  // Taken once, so that expire and find work with the same moment.
  auto now = CDhcpTransactionTable::Clock::now();
  m_transactions.expire(now);
  CDhcpTransaction &transaction = m_transactions.find(xid, now);
  trace(__LINE__, _T("RealThreadProc"),
        LUM_CString(_T("received dhcp message as an event, processing. (xid = ")) + dhcptrace::hex(xid) + _T(")"));
  bool complete = transaction.ProcessMessage(owned.release(), *m_pSender);
  // The grant is read before remove, since transaction is a reference obtained from the table.
  if (transaction.isGranted()) {
    ++m_grantedCount;
    m_lastGranted = transaction.getAddress();
  }
  if (complete) {
    trace(__LINE__, _T("RealThreadProc"),
          LUM_CString(_T("Transaction complete, deleting transaction id: ")) + dhcptrace::hex(xid));
    m_transactions.remove(xid);
  }
}
