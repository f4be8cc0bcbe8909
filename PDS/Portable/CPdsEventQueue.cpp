/*
 * Runs calendar and contact work on one thread, so that adapter calls follow one another and
 * callers need not wait for them. Start creates the thread and returns once its message queue
 * exists; AddEvent posts an event's pointer as a thread message; run takes the pointer back,
 * handles the event and deletes it. Handlers pass work to the listener, for some codes after a PIM
 * logon whose state the listener keeps. ShutdownBlockUntilComplete posts a last event and waits
 * for the thread to end.
 */
#include "CPdsEventQueue.h"

#include "LUM_CError.h"

namespace {

const unsigned int kTraceMask = 0x800;
const unsigned int kLocalDevice = 0xFFFFFFFFu;
// How long a shutdown waits between attempts to post while the thread's queue is full.
const DWORD kRetryMs = 10;

// A call counts as done only when both its HRESULT and the adapter's own result say so.
bool failed(HRESULT hr, EPimAdapterResult result) { return FAILED(hr) || result != EPimAdapterResult_SUCCESS; }

// Relies on the event codes being contiguous, 1034 to 1043: a code added outside that range would
// be dispatched as a window message and its event never handled.
bool isEvent(UINT message) {
  return message >= WM_USER_START_NEW_SESSION && message <= WM_USER_SAVE_APPT_IN_OUTLOOK;
}

} // namespace

CPdsEventQueue::CPdsEventQueue(CPdsEventQueueListener *listener, IPimAdapter *adapter)
    : m_listener(listener), m_adapter(adapter) {
  m_started.initialize(true, false, nullptr);
  m_stopped.initialize(true, false, nullptr);
}

CPdsEventQueue::~CPdsEventQueue() { ShutdownBlockUntilComplete(); }

void CPdsEventQueue::trace(const TCHAR *method, const LUM_CString &text) {
  if (LUM_CError::m_pcErrorHandlerGlb != nullptr && (LUM_CError::getCumulativeTraceMask() & kTraceMask))
    LUM_CError::m_pcErrorHandlerGlb->trace(kTraceMask, LUM_ETraceDirection_INFO, _T(__FILE__), __LINE__,
                                           _T("CPdsEventQueue"), method, text);
}

// Returns 0 when the thread runs, also if it was already started, otherwise the system error of
// its creation.
int CPdsEventQueue::Start() {
  if (m_thread)
    return 0;
  m_thread = CreateThread(nullptr, 0, RealThreadProc, this, 0, &m_threadId);
  if (!m_thread)
    return int(GetLastError());
  // Without this wait an early AddEvent could post to a thread that has no message queue yet, and
  // the post would fail.
  m_started.wait(INFINITE);
  return 0;
}

// Takes the event over only on success. On false the caller's pointer still holds it, which lets
// the shutdown loop offer the same event again.
bool CPdsEventQueue::AddEvent(std::unique_ptr<CPdsEvent> &event) {
  if (!event || !m_threadId)
    return false;
  // Traced before the post, because afterwards the queue thread may already have deleted the
  // event.
  LUM_CString text;
  text.sprintf(_T("adding pMsg (%p) to evt queue. eCurrEvt: %ld"), static_cast<void *>(event.get()), event->code());
  trace(_T("AddEvent"), text);
  // Makes the check of m_closed and the post one step towards dropPending: an event is either
  // queued before the closing and then drained, or refused and left with its caller.
  std::lock_guard<std::mutex> guard(m_postLock);
  if (m_closed || !PostThreadMessageW(m_threadId, UINT(event->code()), 0, reinterpret_cast<LPARAM>(event.get())))
    return false;
  event.release();
  return true;
}

// Does nothing if no thread was started or a shutdown has already begun. It must not run on the
// queue thread, which would then wait for its own end.
void CPdsEventQueue::ShutdownBlockUntilComplete() {
  if (!m_thread || m_shutDown)
    return;
  m_shutDown = true;
  // Travels through the same queue as other events, so those posted before it are still handled
  // first.
  auto shutdown = std::make_unique<CPdsEvent>(WM_USER_SHUTDOWN);
  // A full queue refuses the post for a moment; a thread that already left its loop has set
  // "stopped", so this never waits for a thread that is gone.
  while (!AddEvent(shutdown)) {
    if (m_stopped.wait(kRetryMs) == 0)
      break;
  }
  // The thread itself, not its "stopped": after setting that it still runs this library's code
  // until its procedure returns, and the library may be unloaded as soon as the service is gone.
  WaitForSingleObject(m_thread, INFINITE);
  CloseHandle(m_thread);
  m_thread = nullptr;
}

DWORD CPdsEventQueue::RealThreadProc(LPVOID parameter) {
  static_cast<CPdsEventQueue *>(parameter)->run();
  return 0;
}

void CPdsEventQueue::run() {
  MSG msg;
  // The first message call gives the thread its queue; PM_NOREMOVE takes nothing out. It has to
  // come before m_started is set, since Start lets callers post from then on.
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  m_started.set();
  while (m_running) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // 0 means WM_QUIT and -1 an error; both end the loop just as a shutdown event does.
    if (got == 0 || got == -1) {
      m_running = false;
      break;
    }
    if (isEvent(msg.message) && msg.lParam) {
      // Takes back the ownership AddEvent gave up; the event is deleted when this block ends,
      // after its handler has returned.
      std::unique_ptr<CPdsEvent> event(reinterpret_cast<CPdsEvent *>(msg.lParam));
      trace(_T("RealThreadProc"), LUM_CString(_T("in WM Event Loop, handling message: ")) + CPdsEvent::nameOf(event->code()));
      handle(*event);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  dropPending();
  trace(_T("RealThreadProc"), _T("Exiting RealThreadProc, Event queue thread will die"));
  // Whatever ended the loop, a waiting shutdown may go on.
  m_stopped.set();
}

// Frees the events still queued when the loop has ended. Their messages hold bare pointers, so the
// events would leak if the queue simply vanished with the thread.
void CPdsEventQueue::dropPending() {
  {
    std::lock_guard<std::mutex> guard(m_postLock);
    m_closed = true;
  }
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_USER_START_NEW_SESSION, WM_USER_SAVE_APPT_IN_OUTLOOK, PM_REMOVE)) {
    if (msg.lParam)
      delete reinterpret_cast<CPdsEvent *>(msg.lParam);
  }
}

// The four codes that need the calendar log on first; if that fails, the failure is reported and
// the work skipped. The other codes either check the logon state themselves or go on without a
// logon here.
void CPdsEventQueue::handle(CPdsEvent &event) {
  EPimAdapterResult lastResult = EPimAdapterResult_SUCCESS;
  switch (event.code()) {
  case WM_USER_START_NEW_SESSION:
    if (!logOnIfNeeded(lastResult))
      return reportFailedLogon(event, lastResult);
    m_listener->onStartNewCalendarSessionWork(short(event.m_peers.size()), event.m_peers.data());
    break;
  case WM_USER_REPLY_MEETING_REQUEST:
    if (!logOnIfNeeded(lastResult))
      return reportFailedLogon(event, lastResult);
    m_listener->onReplyMeetingRequestWork(event.m_appId, event.m_reply);
    break;
  case WM_USER_ON_QUERY_REQUEST:
    if (!logOnIfNeeded(lastResult))
      return reportFailedLogon(event, lastResult);
    m_listener->onQueryRequestWork(event.m_peer, event.m_message.get());
    break;
  case WM_USER_ON_MEETING_REQUEST:
    if (!logOnIfNeeded(lastResult))
      return reportFailedLogon(event, lastResult);
    m_listener->onMeetingRequestWork(event.m_peer, event.m_message.get());
    break;
  case WM_USER_SHUTDOWN:
    onShutdown();
    break;
  case WM_USER_REPLY_FREE_BUSY_TIME:
    m_listener->replyMyFreeBusyTime();
    break;
  case WM_USER_CREATE_VCARD_FOR_CONTACT_BY_FN_LN:
    break;
  case WM_USER_CREATE_VCARD_FOR_CONTACT_BY_MAGIC_BYTES:
    onCreateVCard(event);
    break;
  case WM_USER_LOGOFF:
    onLogoff();
    break;
  case WM_USER_SAVE_APPT_IN_OUTLOOK:
    if (event.m_request)
      m_listener->SaveAppointmentInOutlook(event.m_request.get());
    break;
  default:
    break;
  }
}

// Returns true at once when the listener is already logged on. Otherwise both the logon and the
// opening of the calendar database must succeed; on failure lastResult holds the result of the
// step that failed, from which reportFailedLogon picks its reason.
bool CPdsEventQueue::logOnIfNeeded(EPimAdapterResult &lastResult) {
  LUM_CString pimId;
  bool loggedIn = false;
  ICalendarDatabase *database = nullptr;
  m_listener->GetOutlookStateVariables(pimId, loggedIn, database);
  if (loggedIn)
    return true;
  BSTR id = nullptr;
  // Preset to an error, so a call that leaves the result unfilled counts as failed.
  lastResult = EPimAdapterResult_ERROR;
  HRESULT hr = m_adapter->Logon(&id, &lastResult);
  if (failed(hr, lastResult)) {
    SysFreeString(id);
    // Logoff gets a result variable of its own, so that lastResult keeps the cause of the failure.
    EPimAdapterResult ignored;
    m_adapter->Logoff(&ignored);
    return false;
  }
  CleanupPimName(m_adapter, &id);
  LUM_CString identity(id ? id : u"");
  // The identity is stored with the state still logged off. If the database cannot be opened, the
  // next event that needs the calendar tries the logon again.
  m_listener->SetOutlookStateVariables(identity, false, nullptr);
  database = nullptr;
  lastResult = EPimAdapterResult_ERROR;
  hr = m_adapter->GetCalendarDatabase(&database, &lastResult);
  if (failed(hr, lastResult)) {
    SysFreeString(id);
    EPimAdapterResult ignored;
    m_adapter->Logoff(&ignored);
    return false;
  }
  m_listener->SetOutlookStateVariables(identity, true, database);
  SysFreeString(id);
  return true;
}

// Tells whoever asked: local requests are answered through the Fire_ methods, peers' requests by a
// message to the peer. For a query from peer 7 that ended in GET_CAL_DB_FAILED, peer 7 gets
// PIM_FAILED and the local side also gets GET_CAL_DB_FAILED.
void CPdsEventQueue::reportFailedLogon(const CPdsEvent &event, EPimAdapterResult lastResult) {
  trace(_T("RealThreadProc"), LUM_CString(_T("(ABORTING keyword) PIM log-on failed for ")) + CPdsEvent::nameOf(event.code()));
  bool noCalendar = lastResult == EPimAdapterResult_GET_CAL_DB_FAILED;
  switch (event.code()) {
  case WM_USER_START_NEW_SESSION:
    m_listener->Fire_onStartSessionResult(noCalendar ? NEB_PDS_EStartSessionResult_GET_CALENDAR_FAILED
                                                     : NEB_PDS_EStartSessionResult_LOGIN_FAILED);
    break;
  case WM_USER_REPLY_MEETING_REQUEST:
    m_listener->Fire_onRequestFailed(kLocalDevice, NEB_PDS_ERequestFailedReason_PIM_FAILED);
    break;
  case WM_USER_ON_QUERY_REQUEST:
    m_listener->sendRequestFailedMessage(event.m_peer, NEB_PDS_ERequestFailedReason_PIM_FAILED);
    if (noCalendar)
      m_listener->Fire_onRequestFailed(kLocalDevice, NEB_PDS_ERequestFailedReason_GET_CAL_DB_FAILED);
    break;
  case WM_USER_ON_MEETING_REQUEST:
    m_listener->sendRequestFailedMessage(event.m_peer, NEB_PDS_ERequestFailedReason_PIM_FAILED);
    break;
  default:
    break;
  }
}

// Supplies an identity when the logon gave none: the local user's email address replaces the empty
// string and is set in the adapter too. The old string is freed here, the new one by the caller.
// Without an address nothing changes.
void CPdsEventQueue::CleanupPimName(IPimAdapter *adapter, BSTR *pimName) {
  if (!pimName || (*pimName && SysStringLen(*pimName) > 0))
    return;
  LUM_CString address;
  if (!m_listener->getLocalUserEmail(address))
    return;
  SysFreeString(*pimName);
#ifdef UNICODE
  *pimName = SysAllocString(address.c_str());
#else
  std::u16string wide = win32::toUtf16(address.c_str());
  *pimName = SysAllocString(wide.c_str());
#endif
  EPimAdapterResult ignored;
  adapter->SetMyPimId(*pimName, &ignored);
}

void CPdsEventQueue::onShutdown() {
  LUM_CString pimId;
  bool loggedIn = false;
  ICalendarDatabase *database = nullptr;
  m_listener->GetOutlookStateVariables(pimId, loggedIn, database);
  if (loggedIn) {
    EPimAdapterResult ignored;
    m_adapter->Logoff(&ignored);
    m_listener->SetOutlookStateVariables(LUM_CString(), false, nullptr);
  }
  // Ends the loop in run once this handler returns; events queued behind the shutdown are then
  // deleted unhandled.
  m_running = false;
}

void CPdsEventQueue::onLogoff() {
  LUM_CString pimId;
  bool loggedIn = false;
  ICalendarDatabase *database = nullptr;
  m_listener->GetOutlookStateVariables(pimId, loggedIn, database);
  if (!loggedIn) {
    trace(_T("RealThreadProc"), _T("in WM Event Loop, ignoring message: WM_USER_LOGOFF, (am already logged off)"));
    return;
  }
  EPimAdapterResult result = EPimAdapterResult_ERROR;
  HRESULT hr = m_adapter->Logoff(&result);
  trace(_T("RealThreadProc"), failed(hr, result) ? _T("(ABORTING keywork) Logoff failed!!") : _T("Logoff succeeded"));
  // Cleared even if the adapter's logoff failed, so the next event that needs the calendar logs on
  // afresh.
  m_listener->SetOutlookStateVariables(LUM_CString(), false, nullptr);
}

// Needs only the contacts, so a logon made here is not stored with the listener and lasts for this
// event alone. Each path reports exactly one result for the file transfer, with the file name on
// success and null otherwise.
void CPdsEventQueue::onCreateVCard(CPdsEvent &event) {
  LUM_CString pimId;
  bool loggedIn = false;
  ICalendarDatabase *database = nullptr;
  m_listener->GetOutlookStateVariables(pimId, loggedIn, database);
  bool loggedOnHere = false;
  EPimAdapterResult result = EPimAdapterResult_ERROR;
  if (!loggedIn) {
    BSTR id = nullptr;
    HRESULT hr = m_adapter->Logon(&id, &result);
    SysFreeString(id);
    if (FAILED(hr)) {
      m_adapter->Logoff(&result);
      m_listener->OnTransferVCardResult(NEB_PDS_ERequestFailedReason_LOGIN_FAILED_FOR_CONTACT, nullptr,
                                        event.m_fileTransfer);
      return;
    }
    loggedOnHere = true;
  }
  IContactsDatabase *contacts = nullptr;
  result = EPimAdapterResult_ERROR;
  HRESULT hr = m_adapter->GetContactsDatabase(&contacts, &result);
  if (failed(hr, result) || !contacts) {
    m_listener->OnTransferVCardResult(NEB_PDS_ERequestFailedReason_LOGIN_FAILED_FOR_CONTACT, nullptr,
                                      event.m_fileTransfer);
  } else {
    IContactEntry *contact = nullptr;
    EContactsDatabaseResult found = EContactsDatabaseResult_ERROR;
    hr = contacts->GetContactByMagicBytes(event.m_magicBytes, &contact, &found);
    if (FAILED(hr) || found != EContactsDatabaseResult_SUCCESS || !contact) {
      m_listener->OnTransferVCardResult(NEB_PDS_ERequestFailedReason_CONTACT_LOOKUP_FAILED, nullptr,
                                        event.m_fileTransfer);
    } else {
#ifdef UNICODE
      BSTR fileName = SysAllocString(event.m_fileName.c_str());
#else
      std::u16string wide = win32::toUtf16(event.m_fileName.c_str());
      BSTR fileName = SysAllocString(wide.c_str());
#endif
      EContactsDatabaseResult saved = EContactsDatabaseResult_ERROR;
      hr = contact->SaveAsVCard(fileName, EContactFileFormat(event.m_format), &saved);
      SysFreeString(fileName);
      contact->Release();
      if (FAILED(hr) || saved != EContactsDatabaseResult_SUCCESS)
        m_listener->OnTransferVCardResult(NEB_PDS_ERequestFailedReason_SAVE_VCARD_FAILED, nullptr,
                                          event.m_fileTransfer);
      else
        m_listener->OnTransferVCardResult(NEB_PDS_ERequestFailedReason_SUCCESS, &event.m_fileName,
                                          event.m_fileTransfer);
    }
  }
  // Undoes only the logon made above; an earlier one is still recorded with the listener and later
  // events rely on it.
  if (loggedOnHere)
    m_adapter->Logoff(&result);
}
