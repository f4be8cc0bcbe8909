// The calendar service object: construction and release, preferences, the interface methods,
// the session and the timers. The wire is in NEB_PDS_CService_Wire.cpp, the calendar work of
// the event queue's thread in NEB_PDS_CService_Work.cpp.
#include "NEB_PDS_CService.h"

#include "PDS_Messages.h"

#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "VREN_IMiddleware.h"

#include "com_runtime.h"

#include <cstring>
#include <string>

namespace {
const unsigned int TRACE_CREATION = 0x80;
// How deep this thread holds the service mutex, and whether it is a timer's thread (which may
// not stop its own timer).
thread_local int t_serviceLockDepth = 0;
thread_local bool t_onTimerThread = false;
const DWORD MS_PER_MINUTE = 60000;

// Returned by value so that each caller keeps its own buffer alive across the membership call it
// passes the pointer to.
std::u16string aclName() { return u"Calendar Sharing ACL"; }
} // namespace

NEB_PDS_CService::NEB_PDS_CService() = default;
NEB_PDS_CService::~NEB_PDS_CService() = default;

// The line comes from the caller, since __LINE__ here would name this function instead of the
// place being traced. Nothing is written before an error handler exists or while the mask shares
// no bit with the cumulative trace mask.
void NEB_PDS_CService::trace(int line, const TCHAR *method, const LUM_CString &text, unsigned int mask) {
  if (LUM_CError::m_pcErrorHandlerGlb != nullptr && (LUM_CError::getCumulativeTraceMask() & mask) != 0)
    LUM_CError::m_pcErrorHandlerGlb->trace(mask, 2, _T("NEB_PDS_CService.cpp"), line, _T("NEB_PDS_CService"), method,
                                           text);
}

// The caller owns the reference this gives out; the service keeps it in m_pIMMS and lets it go in
// FinalRelease. FinalConstruct tests both the result and the pointer, so an override may report
// failure either way.
HRESULT NEB_PDS_CService::createMembership(LUM_MMS_IService **service) {
  return CoCreateInstance(CLSID_LUM_MMS_CService, nullptr, CLSCTX_INPROC_SERVER, IID_LUM_MMS_IService,
                          reinterpret_cast<void **>(service));
}

HRESULT NEB_PDS_CService::createPimAdapter(IPimAdapter **adapter) {
  return CoCreateInstance(CLSID_COutlookPimAdapter, nullptr, CLSCTX_INPROC_SERVER, IID_IPimAdapter,
                          reinterpret_cast<void **>(adapter));
}

void NEB_PDS_CService::readPreferences() {
  // Each read writes its default back, so every key exists after the first start.
  m_eFirstDayOfWeek = NEB_PDS_EFirstDayOfWeek(
      m_pPreferences->getPreference(_T("calendarFirstDay"), LUM_CString(_T("0")), true).getUnsigned());
  // The key says whether the access list applies, so it is the reverse of the member: a stored 0,
  // the default, means sharing with everyone.
  m_bShareWithEveryone = m_pPreferences->getPreference(_T("calendarAcl"), LUM_CString(_T("0")), true).getInt() == 0;
  m_bEnabled = m_pPreferences->getPreference(_T("calendarEnabled"), LUM_CString(_T("1")), true).getInt() != 0;
  int minutes = m_pPreferences->getPreference(_T("OutlookIdleLogoutMins"), LUM_CString(_T("15")), true).getInt();
  // Minutes become the milliseconds handed to the timer: the default of 15 gives 15 * 60000 =
  // 900000.
  m_nLogoutIdleTimeout = DWORD(minutes) * MS_PER_MINUTE;
}

// Builds the service in the order its parts depend on each other: preferences, PIM adapter,
// calendar check, membership and registration, then the event queue. A missing adapter or
// membership does not end the construction early; the code is kept in result and returned at the
// end. A missing calendar is not an error here and only switches sharing off.
HRESULT NEB_PDS_CService::FinalConstruct() {
  trace(__LINE__, _T("FinalConstruct"), _T("initializing PDS"), TRACE_CREATION);
  LUM_CString app;
  LUM_CApp::getInstance()->getAppNameAndInstance(app);
  m_pPreferences.reset(new (std::nothrow) LUM_CPreferences(app, _T("PDS"), _T("")));
  if (!m_pPreferences)
    return E_OUTOFMEMORY;
  readPreferences();

  HRESULT result = S_OK;
  if (FAILED(createPimAdapter(&m_pIPIM)) || m_pIPIM == nullptr) {
    m_pIPIM = nullptr;
    result = NEB_PDS_E_NO_PIM_ADAPTER;
  }
  EPimDatabaseVersion version = EPimDatabaseVersion(0);
  // Starts as false so that a failed check counts as no calendar. The test below compares with
  // VARIANT_FALSE because a COM true is -1, not 1.
  VARIANT_BOOL available = VARIANT_FALSE;
  if (m_pIPIM && SUCCEEDED(m_pIPIM->CheckForPimDatabase(EPimDatabase_CALENDAR, &version, &available)) &&
      available != VARIANT_FALSE) {
    m_bCalendarInstalled = true;
  } else {
    // Without a calendar sharing is off whatever the preference says; the preference stays.
    m_bEnabled = false;
    m_bCalendarInstalled = false;
  }

  // Without an adapter this whole block is skipped, so NEB_PDS_E_NO_PIM_ADAPTER cannot be
  // overwritten by a later code. With an adapter but no calendar the service still registers, and
  // tells the membership service that sharing is off.
  if (m_pIPIM) {
    if (FAILED(createMembership(&m_pIMMS)) || m_pIMMS == nullptr) {
      m_pIMMS = nullptr;
      result = NEB_PDS_E_NO_MEMBERSHIP;
    } else if (VREN_IMiddleware::get()->registerService(this, LUM_VREN_EServiceIds_PDS) != 0) {
      result = NEB_PDS_E_REGISTRATION_FAILED;
    } else {
      // Remembered so that FinalRelease unregisters only what was registered.
      m_bRegistered = true;
      trace(__LINE__, _T("FinalConstruct"), _T("registered as service 14"), TRACE_CREATION);
      std::u16string acl = aclName();
      // Zero beforehand, so a check that fails without writing leads to an attempt to create the
      // list. An existing list is left as it is, which keeps the user's entries from one start to
      // the next.
      char exists = 0;
      m_pIMMS->doesACLExist(LUM_VREN_EServiceIds_PDS, acl.data(), &exists);
      if (exists == 0)
        m_pIMMS->createACL(LUM_VREN_EServiceIds_PDS, acl.data(), 0, nullptr);
      m_pIMMS->setCalendarSharingEnabled(m_bEnabled ? 1 : 0);
    }
  }

  // The queue comes last because its thread calls back into this object and uses the adapter and
  // the membership service. If it cannot start, the pointer is emptied again: postWork then
  // returns false and replyMeetingRequest answers NEB_PDS_E_NOT_INSTALLED, although
  // m_bCalendarInstalled stays true.
  if (m_bCalendarInstalled) {
    m_pEventQueue.reset(new (std::nothrow) CPdsEventQueue(this, m_pIPIM));
    if (m_pEventQueue && m_pEventQueue->Start() != 0)
      m_pEventQueue.reset();
  }
  trace(__LINE__, _T("FinalConstruct"), _T("leaving"), TRACE_CREATION);
  return result;
}

// Takes the service down in the reverse direction of its callbacks: first the middleware, then the
// timers, then the queue, and after these the objects they work with. Changing this order could
// let a callback reach something already released.
void NEB_PDS_CService::FinalRelease() {
  // The state changes under the lock; every wait comes after it, with no lock held, so the
  // timer's and the queue's callbacks (which take these locks) can always finish.
  {
    ServiceLock lock(*this);
    m_cCalendarSession.close();
  }
  if (m_bRegistered) {
    VREN_IMiddleware::get()->unregisterService(this);
    m_bRegistered = false;
  }
  // Must come before the queue is shut down, because the idle timer posts a log-off to the queue.
  // It also makes later timer starts do nothing, so work still running on the queue's thread
  // cannot set one going again.
  stopTimersForGood();
  if (m_pEventQueue) {
    // Events posted earlier are still worked off here, so the adapter, the membership service and
    // the held requests have to exist until this returns.
    m_pEventQueue->ShutdownBlockUntilComplete();
    m_pEventQueue.reset();
  }
  {
    std::lock_guard<std::mutex> guard(m_cPendingMutex);
    m_cPendingRequests.clear();
  }
  if (m_pIMMS) {
    m_pIMMS->Release();
    m_pIMMS = nullptr;
  }
  m_pPreferences.reset();
  if (m_pIPIM) {
    m_pIPIM->Release();
    m_pIPIM = nullptr;
  }
}

// Takes the event by value while AddEvent takes it by reference. If there is no queue, or the post
// is refused, the event is still owned by this parameter and is destroyed on return, so a caller
// has nothing to free on false.
bool NEB_PDS_CService::postWork(std::unique_ptr<CPdsEvent> event) {
  return m_pEventQueue && m_pEventQueue->AddEvent(event);
}

// A null array or a count of zero or less gives an empty list, so the session methods need no
// checks of their own.
std::vector<unsigned int> NEB_PDS_CService::handlesOf(short count, const unsigned int *users) {
  if (users == nullptr || count <= 0)
    return {};
  return std::vector<unsigned int>(users, users + count);
}

void NEB_PDS_CService::addSessionUsers(const std::vector<unsigned int> &users) {
  for (unsigned int peer : users) {
    CPdsSessionUser user;
    user.hPeer = peer;
    m_cCalendarSession.addUser(user);
  }
}

// ---- sharing switches and settings ----

STDMETHODIMP NEB_PDS_CService::enableCalendarSharing() {
  ServiceLock lock(*this);
  if (!m_bCalendarInstalled)
    return NEB_PDS_E_NOT_INSTALLED;
  // The preference and the membership service are touched only on a real change; enabling twice
  // writes once.
  if (!m_bEnabled) {
    m_bEnabled = true;
    m_pPreferences->setPreference(_T("calendarEnabled"), LUM_CString(_T("1")));
    if (m_pIMMS)
      m_pIMMS->setCalendarSharingEnabled(1);
  }
  return S_OK;
}

STDMETHODIMP NEB_PDS_CService::disableCalendarSharing() {
  ServiceLock lock(*this);
  // Works without a calendar too, but then FinalConstruct has already cleared the switch, so
  // nothing is written and the stored preference keeps the user's choice for a start with a
  // calendar.
  if (m_bEnabled) {
    m_bEnabled = false;
    m_pPreferences->setPreference(_T("calendarEnabled"), LUM_CString(_T("0")));
    if (m_pIMMS)
      m_pIMMS->setCalendarSharingEnabled(0);
  }
  return S_OK;
}

STDMETHODIMP NEB_PDS_CService::isCalendarEnabled(char *pbEnabled) {
  if (pbEnabled == nullptr)
    return E_POINTER;
  ServiceLock lock(*this);
  *pbEnabled = m_bEnabled ? 1 : 0;
  return S_OK;
}

STDMETHODIMP NEB_PDS_CService::isCalendarInstalled(char *pbInstalled) {
  if (pbInstalled == nullptr)
    return E_POINTER;
  ServiceLock lock(*this);
  *pbInstalled = m_bCalendarInstalled ? 1 : 0;
  trace(__LINE__, _T("isCalendarInstalled"), m_bCalendarInstalled ? _T("installed") : _T("not installed"));
  return S_OK;
}

STDMETHODIMP NEB_PDS_CService::getCalendarShareWithEveryone(char *pbValue) {
  if (pbValue == nullptr)
    return E_POINTER;
  ServiceLock lock(*this);
  *pbValue = m_bShareWithEveryone ? 1 : 0;
  return S_OK;
}

STDMETHODIMP NEB_PDS_CService::setCalendarShareWithEveryone(char bValue) {
  ServiceLock lock(*this);
  m_bShareWithEveryone = bValue != 0;
  // The stored key says whether the access list applies: the negation of the switch.
  m_pPreferences->setPreference(_T("calendarAcl"), LUM_CString(bValue != 0 ? _T("0") : _T("1")));
  return S_OK;
}

// Hands the list over as a new CoTaskMemAlloc block that the caller must free. The count is zeroed
// first and set only once the copy exists, so a failure never reports entries that are not there.
STDMETHODIMP NEB_PDS_CService::getCalendarACL(int *nEntries, LUM_MMS_TACLEntry **ppEntries) {
  if (nEntries == nullptr || ppEntries == nullptr)
    return E_POINTER;
  ServiceLock lock(*this);
  *nEntries = 0;
  if (!m_pIMMS)
    return NEB_PDS_E_GET_ACL_FAILED;
  std::u16string acl = aclName();
  int count = 0;
  LUM_MMS_TACLEntry *entries = nullptr;
  if (FAILED(m_pIMMS->getACL(LUM_VREN_EServiceIds_PDS, acl.data(), &count, &entries)))
    return NEB_PDS_E_GET_ACL_FAILED;
  if (count > 0 && entries != nullptr) {
    auto *copy = static_cast<LUM_MMS_TACLEntry *>(CoTaskMemAlloc(sizeof(LUM_MMS_TACLEntry) * size_t(count)));
    if (copy == nullptr) {
      CoTaskMemFree(entries);
      return E_OUTOFMEMORY;
    }
    std::memcpy(copy, entries, sizeof(LUM_MMS_TACLEntry) * size_t(count));
    *ppEntries = copy;
    *nEntries = count;
  }
  // Frees the membership service's own array on the normal path, also when the count was zero;
  // CoTaskMemFree accepts null.
  CoTaskMemFree(entries);
  return S_OK;
}

STDMETHODIMP NEB_PDS_CService::setCalendarACL(int nEntries, LUM_MMS_TACLEntry *pEntries) {
  ServiceLock lock(*this);
  if (!m_pIMMS)
    return NEB_PDS_E_SET_ACL_FAILED;
  std::u16string acl = aclName();
  if (FAILED(m_pIMMS->setACLContents(LUM_VREN_EServiceIds_PDS, acl.data(), nEntries, pEntries)))
    return NEB_PDS_E_SET_ACL_FAILED;
  return S_OK;
}

STDMETHODIMP NEB_PDS_CService::getCalendarFirstDayOfWeek(NEB_PDS_EFirstDayOfWeek *peFirstDay) {
  if (peFirstDay == nullptr)
    return E_POINTER;
  ServiceLock lock(*this);
  *peFirstDay = m_eFirstDayOfWeek;
  return S_OK;
}

STDMETHODIMP NEB_PDS_CService::setCalendarFirstDayOfWeek(NEB_PDS_EFirstDayOfWeek eFirstDay) {
  ServiceLock lock(*this);
  m_eFirstDayOfWeek = eFirstDay;
  m_pPreferences->setPreference(_T("calendarFirstDay"), LUM_CString(eFirstDay != 0 ? _T("1") : _T("0")));
  return S_OK;
}

// ---- the calendar session ----

STDMETHODIMP NEB_PDS_CService::startNewCalendarSession(short nUsers, unsigned int *aUsers) {
  {
    ServiceLock lock(*this);
    if (!m_bCalendarInstalled)
      return NEB_PDS_E_NOT_INSTALLED;
    if (m_cCalendarSession.m_bSessionActive)
      return NEB_PDS_E_SESSION_ACTIVE;
    m_cCalendarSession.m_bSessionActive = true;
    std::vector<unsigned int> users = handlesOf(nUsers, aUsers);
    addSessionUsers(users);
    postWork(CPdsEvent::startNewSession(users));
  }
  // Outside the block because stopping waits for the timer's thread. If the expiry slips in before
  // this, onLogTimer sees the active session and posts no log-off.
  stopLogTimer();
  return S_OK;
}

STDMETHODIMP NEB_PDS_CService::addUsersToCalendarSession(short nUsers, unsigned int *aUsers) {
  ServiceLock lock(*this);
  if (!m_cCalendarSession.m_bSessionActive)
    return NEB_PDS_E_NO_SESSION;
  // The statuses of users already in the session are left alone here, unlike in
  // requestFreeBusyTime, which resets them before it sends the query.
  addSessionUsers(handlesOf(nUsers, aUsers));
  sendQueryToAllUsers();
  return S_OK;
}

STDMETHODIMP NEB_PDS_CService::removeUsersFromCalendarSession(short nUsers, unsigned int *aUsers) {
  ServiceLock lock(*this);
  if (!m_cCalendarSession.m_bSessionActive)
    return NEB_PDS_E_NO_SESSION;
  for (unsigned int peer : handlesOf(nUsers, aUsers))
    m_cCalendarSession.removeUser(peer);
  return S_OK;
}

STDMETHODIMP NEB_PDS_CService::closeCalendarSession() {
  {
    ServiceLock lock(*this);
    m_cCalendarSession.close();
  }
  // The idle time counts from the closing of the session. When a client calls this from inside an
  // event, the thread still holds the service mutex, and the restart is put off until it lets go.
  restartLogTimer();
  return S_OK;
}

STDMETHODIMP NEB_PDS_CService::requestFreeBusyTime(SYSTEMTIME startDate, SYSTEMTIME endDate) {
  ServiceLock lock(*this);
  if (!m_cCalendarSession.m_bSessionActive)
    return NEB_PDS_E_NO_SESSION;
  m_cCalendarSession.m_cStartDate = LUM_CTime(startDate);
  m_cCalendarSession.m_cEndDate = LUM_CTime(endDate);
  // Answers already received belong to the previous dates, so the users go back to NOT_ASKED
  // before the query goes out. The local user's own times are fetched separately, by the event
  // posted next.
  m_cCalendarSession.setStatusAll(CPdsSessionUser::NOT_ASKED);
  postWork(std::make_unique<CPdsEvent>(WM_USER_REPLY_FREE_BUSY_TIME));
  sendQueryToAllUsers();
  return S_OK;
}

// Lists the local user first, then the session's users in order, leaving out those whose record
// says they may not be disturbed. The caller must hold the service mutex, as the session is read
// here; taking the PIM state's mutex under it is the permitted order.
void NEB_PDS_CService::buildAttendees(std::vector<NEB_PDS_TAttendee> &attendees) {
  LUM_CString myPimId;
  bool loggedIn = false;
  ICalendarDatabase *database = nullptr;
  GetOutlookStateVariables(myPimId, loggedIn, database);

  auto add = [&](const LUM_CString &name, const LUM_CString &address) {
    NEB_PDS_TAttendee attendee = {};
    // The size is given in characters, not bytes, hence the division by sizeof(WCHAR).
    PDS_copyText(attendee.wsaName, sizeof(attendee.wsaName) / sizeof(WCHAR), name);
    PDS_copyText(attendee.wsaEmailAddr, sizeof(attendee.wsaEmailAddr) / sizeof(WCHAR), address);
    attendee.eType = NEB_PDS_EAttendeeType_REQUIRED;
    attendees.push_back(attendee);
  };
  const LUM_CString noName(_T("ErrorGettingName")), noAddress(_T("ErrorGettingAddr"));

  LUM_MMS_TUserInfo info = {};
  if (m_pIMMS && SUCCEEDED(m_pIMMS->getUserInfo(&info))) {
    LUM_CString address = PDS_textOf(info.wszEmailAddr, LUM_MMS_NAME_CHARS);
    // A known PIM id is used as the name; without one the e-mail address serves as both name and
    // address.
    add(myPimId.isEmpty() ? address : myPimId, address);
  } else {
    add(noName, noAddress);
  }
  for (const CPdsSessionUser &user : m_cCalendarSession.users()) {
    LUM_MMS_TUserInfo remote = {};
    bool read = m_pIMMS && SUCCEEDED(m_pIMMS->getRemoteUserInfo(user.hPeer, &remote));
    // A user whose record cannot be read is not taken as undisturbable and stays in the list.
    if (read && remote.eStatus == LUM_MMS_EUserStatus_DND)
      continue;
    LUM_CString address = read ? PDS_textOf(remote.wszEmailAddr, LUM_MMS_NAME_CHARS) : LUM_CString();
    // Four outcomes: PIM id and record give id and address; PIM id alone gives the id twice; the
    // record alone gives the address twice; neither gives the two error texts, so the user still
    // has an entry.
    if (!user.sOutlookID.isEmpty())
      add(user.sOutlookID, read ? address : user.sOutlookID);
    else if (read)
      add(address, address);
    else
      add(noName, noAddress);
  }
}

STDMETHODIMP NEB_PDS_CService::sendMeetingRequest(NEB_PDS_TMeetingRequest *pRequest, short *pnDNDUsers,
                                                  unsigned int **ppDNDUsers) {
  if (pRequest == nullptr || pnDNDUsers == nullptr || ppDNDUsers == nullptr)
    return E_POINTER;
  // Clears the seconds in the caller's own record, so 10:30:45 becomes 10:30:00 there as well as
  // in the copy that is sent.
  pRequest->stStarts.wSecond = 0;
  pRequest->stEnds.wSecond = 0;
  ServiceLock lock(*this);
  if (!m_cCalendarSession.m_bSessionActive)
    return NEB_PDS_E_NO_SESSION;

  // The caller's attendees are not read: the list is the local user and the session's users.
  PDS_TMeetingRequestData request;
  // The copied record still carries the caller's pointers, so the note and the attendees are first
  // given storage inside request. repoint runs after the attendee list is complete, because a
  // growing vector may move its elements.
  std::memcpy(&request.record, pRequest, sizeof(NEB_PDS_TMeetingRequest));
  // The last character of each fixed text is forced to zero, so a subject or location that fills
  // its array without a terminator cannot be read past its end.
  request.record.wszSubject[sizeof(request.record.wszSubject) / sizeof(WCHAR) - 1] = 0;
  request.record.wszLocation[sizeof(request.record.wszLocation) / sizeof(WCHAR) - 1] = 0;
  request.note = pRequest->wszNote != nullptr ? std::u16string(pRequest->wszNote) : std::u16string();
  buildAttendees(request.attendees);
  request.repoint();

  postWork(CPdsEvent::saveAppointment(request.record));

  // A copy, so the size used for the allocation and the loop below agree even if the session's
  // list changes during the sending. The extra element keeps the request above zero bytes for an
  // empty session, so null means that memory ran out.
  std::vector<CPdsSessionUser> users = m_cCalendarSession.users();
  *pnDNDUsers = 0;
  *ppDNDUsers = static_cast<unsigned int *>(CoTaskMemAlloc(sizeof(unsigned int) * (users.size() + 1)));
  if (*ppDNDUsers == nullptr)
    return E_OUTOFMEMORY;
  for (const CPdsSessionUser &user : users) {
    // A true result puts the peer in the returned array, and the count doubles as the next free
    // index. The caller frees the array, also when the count is 0.
    if (sendMeetingRequestToUser(user.hPeer, request.record))
      (*ppDNDUsers)[(*pnDNDUsers)++] = user.hPeer;
  }
  return S_OK;
}

STDMETHODIMP NEB_PDS_CService::replyMeetingRequest(unsigned int hAppID, NEB_PDS_EMeetingRequestReply eReply) {
  ServiceLock lock(*this);
  // Without a calendar there is no queue to do the work, and nothing was ever saved.
  if (!m_pEventQueue)
    return NEB_PDS_E_NOT_INSTALLED;
  postWork(CPdsEvent::replyMeetingRequest(hAppID, eReply));
  return S_OK;
}

STDMETHODIMP NEB_PDS_CService::createAndTransferVCardFromContact(unsigned char *, unsigned int, unsigned int) {
  return S_OK;
}

// ---- middleware: peers leaving ----

void NEB_PDS_CService::onUserStatus(LUM_VREN_HUid huid, LUM_VREN_EUserStatus status) {
  ServiceLock lock(*this);
  if (status == LUM_VREN_EUserStatus_GONE)
    m_cCalendarSession.removeUser(huid);
}

// ---- timers ----

NEB_PDS_CService::ServiceLock::ServiceLock(NEB_PDS_CService &service) : m_service(service) {
  m_service.m_cMutex.get();
  ++t_serviceLockDepth;
}

NEB_PDS_CService::ServiceLock::~ServiceLock() {
  // The depth drops before the mutex is released, and the put-off timer work runs after it. With
  // two nested holds the inner one goes from 2 to 1 and does nothing more; the outer one goes from
  // 1 to 0 and runs the work, with the mutex free.
  bool outermost = --t_serviceLockDepth == 0;
  m_service.m_cMutex.release();
  if (outermost)
    m_service.runDeferredTimerWork();
}

void NEB_PDS_CService::runDeferredTimerWork() {
  // A timer's thread would wait for itself if it stopped its own timer, so it leaves the work for
  // the next outermost release on another thread.
  if (t_onTimerThread || m_eDeferredTimerWork.load() == TIMER_NOTHING)
    return;
  // The exchange hands the work to one thread: a second one arriving at the same moment gets
  // TIMER_NOTHING. Since the depth is 0 here, the calls below act at once instead of being put off
  // again.
  int work = m_eDeferredTimerWork.exchange(TIMER_NOTHING);
  if (work == TIMER_RESTART)
    restartLogTimer();
  else if (work == TIMER_STOP)
    stopLogTimer();
}

void NEB_PDS_CService::restartLogTimer() {
  // Waiting for the timer's thread while holding the service mutex could wait for ever: that
  // thread may be waiting for the mutex in onLogTimer.
  if (t_serviceLockDepth > 0) {
    // There is one slot, and the latest wish wins: a restart followed by a stop within the same
    // hold ends as a stop.
    m_eDeferredTimerWork = TIMER_RESTART;
    return;
  }
  std::lock_guard<std::mutex> guard(m_cTimerMutex);
  // Tested under the timer mutex, so a restart that was waiting while stopTimersForGood ran cannot
  // bring the timer back.
  if (m_bTimersStopped)
    return;
  m_cLogTimer.stopTimer();
  m_cLogTimer.startTimer(m_nLogoutIdleTimeout, this, this, false);
}

void NEB_PDS_CService::stopLogTimer() {
  if (t_serviceLockDepth > 0) {
    m_eDeferredTimerWork = TIMER_STOP;
    return;
  }
  std::lock_guard<std::mutex> guard(m_cTimerMutex);
  m_cLogTimer.stopTimer();
}

void NEB_PDS_CService::startPendingTimer() {
  std::lock_guard<std::mutex> guard(m_cTimerMutex);
  // A check already running is not started anew, so requests that keep arriving do not push the
  // next check back.
  if (m_bTimersStopped || m_bPendingTimerRunning)
    return;
  m_bPendingTimerRunning = true;
  m_cPendingTimer.startTimer(m_nPendingCheckMs, this, this, true);
}

void NEB_PDS_CService::stopPendingTimer() {
  std::lock_guard<std::mutex> guard(m_cTimerMutex);
  if (!m_bPendingTimerRunning)
    return;
  m_bPendingTimerRunning = false;
  m_cPendingTimer.stopTimer();
}

void NEB_PDS_CService::stopTimersForGood() {
  std::lock_guard<std::mutex> guard(m_cTimerMutex);
  // Set before the timers are stopped and under the same mutex, so a start is either stopped below
  // or refused.
  m_bTimersStopped = true;
  m_cLogTimer.stopTimer();
  m_bPendingTimerRunning = false;
  m_cPendingTimer.stopTimer();
}

void NEB_PDS_CService::onTimerExpired(LUM_CTimer *timer, void *) {
  // Marks the thread for the length of the callback, so that the locks released within it leave
  // put-off timer work alone.
  t_onTimerThread = true;
  if (timer == &m_cLogTimer)
    onLogTimer();
  else if (timer == &m_cPendingTimer)
    checkPendingRequests(true);
  t_onTimerThread = false;
}

void NEB_PDS_CService::onLogTimer() {
  ServiceLock lock(*this);
  LUM_CString pimId;
  bool loggedIn = false;
  ICalendarDatabase *database = nullptr;
  GetOutlookStateVariables(pimId, loggedIn, database);
  // Both conditions are read afresh because a session may have begun since the timer was set. The
  // log-off is posted, not done here, as PIM work belongs to the queue's thread and keeps its
  // order there.
  if (!m_cCalendarSession.m_bSessionActive && loggedIn) {
    trace(__LINE__, _T("onLogTimer"), _T("idle: logging off the PIM"));
    postWork(std::make_unique<CPdsEvent>(WM_USER_LOGOFF));
  }
}

// ---- events ----

HRESULT NEB_PDS_CService::Fire_onStartSessionResult(NEB_PDS_EStartSessionResult result) {
  return FireEach<_NEB_PDS_IServiceEvents>(
      [&](_NEB_PDS_IServiceEvents *sink) { return sink->onStartSessionResult(result); });
}

HRESULT NEB_PDS_CService::Fire_onRequestFailed(unsigned int peer, NEB_PDS_ERequestFailedReason reason) {
  return FireEach<_NEB_PDS_IServiceEvents>(
      [&](_NEB_PDS_IServiceEvents *sink) { return sink->onRequestFailed(peer, reason); });
}

void NEB_PDS_CService::fireQueryReply(unsigned int peer, std::vector<NEB_PDS_TAppInfo> &appointments) {
  int count = int(appointments.size());
  // An empty result goes out as count 0 with a null array. Otherwise the sinks see the vector's
  // own memory, which is theirs to read only during the call.
  NEB_PDS_TAppInfo *array = appointments.empty() ? nullptr : appointments.data();
  FireEach<_NEB_PDS_IServiceEvents>(
      [&](_NEB_PDS_IServiceEvents *sink) { return sink->onQueryReply(peer, count, array); });
}

void NEB_PDS_CService::fireMeetingRequest(unsigned int peer, NEB_PDS_TMeetingRequest *request, unsigned int hAppID) {
  FireEach<_NEB_PDS_IServiceEvents>(
      [&](_NEB_PDS_IServiceEvents *sink) { return sink->onMeetingRequest(peer, request, hAppID); });
}

void NEB_PDS_CService::fireMeetingRequestReply(unsigned int peer, NEB_PDS_EMeetingRequestReply reply,
                                               NEB_PDS_TMeetingRequest *request) {
  FireEach<_NEB_PDS_IServiceEvents>(
      [&](_NEB_PDS_IServiceEvents *sink) { return sink->onMeetingRequestReply(peer, reply, request); });
}

HRESULT NEB_PDS_CService::OnTransferVCardResult(NEB_PDS_ERequestFailedReason result, const LUM_CString *fileName,
                                                unsigned int fileTransfer) {
  // Declared outside the block because the converted buffer ends with it; the copy keeps the text
  // valid until the sinks have returned. On failure, or without a file name, they get null.
  std::u16string name;
  if (result == NEB_PDS_ERequestFailedReason_SUCCESS && fileName != nullptr) {
    LUM_CCharBuffer<WCHAR> wide = fileName->wc_str();
    name = static_cast<const WCHAR *>(wide);
  }
  LPWSTR text = result == NEB_PDS_ERequestFailedReason_SUCCESS && fileName != nullptr ? name.data() : nullptr;
  return FireEach<_NEB_PDS_IServiceEvents>(
      [&](_NEB_PDS_IServiceEvents *sink) { return sink->onTransferVCard(result, text, fileTransfer); });
}
