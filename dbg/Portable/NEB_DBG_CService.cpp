/*
 * Lists the peers and the membership data of this device, or asks a peer for them, and passes
 * trace lines to the local client and to subscribed peers. Called with the local handle, a client
 * method makes its listing here and fires it. With another handle it sends a request and counts
 * the awaited answer, which onReceiveMsg later matches, labels with its sender and fires. Requests
 * that come in from peers run the same listing helpers, but the text is sent back instead of
 * fired. Trace lines come in through onTraceMessage, selected by one client mask that joins the
 * local mask with those of the subscribers.
 */
#include "NEB_DBG_CService.h"

#include "LUM_CError.h"
#include "VREN_IMiddleware.h"

#include "com_runtime.h"

#include <algorithm>

namespace {
const TCHAR *const kFile = _T("dbg/Portable/NEB_DBG_CService");
const TCHAR *const kClass = _T("NEB_DBG_CService");
// The two trace bits of this class. The first marks entry to and exit from the creation of the
// membership service; the second covers departures and dropped or ignored messages as well as
// arrivals.
const unsigned int TRACE_ENTRY = 0x10;
const unsigned int TRACE_ARRIVALS = 0x20;

// The line number is a parameter because __LINE__ has to be expanded at the call; written in here
// it would name this helper for each trace. Without an error handler the text is dropped.
void trace(unsigned int mask, int direction, int line, const TCHAR *method, const LUM_CString &text) {
  if ((LUM_CError::getCumulativeTraceMask() & mask) != 0 && LUM_CError::m_pcErrorHandlerGlb != nullptr)
    LUM_CError::m_pcErrorHandlerGlb->trace(mask, direction, kFile, line, kClass, method, text);
}

void report(int line, const TCHAR *method, int code, const TCHAR *text) {
  if (LUM_CError::m_pcErrorHandlerGlb != nullptr)
    LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, line, kClass, method, code, 0, text, 0);
}

// Set while this thread forwards a trace line: a line written meanwhile (by the middleware
// while it sends, or by a sink) must not be forwarded again, or the forwarding would feed
// itself.
thread_local bool t_forwarding = false;

class ForwardingGuard {
public:
  ForwardingGuard() { t_forwarding = true; }
  // Clears the flag outright instead of restoring an earlier value. That is enough because
  // onTraceMessage makes a guard only when the flag is clear, so guards never nest on a thread.
  ~ForwardingGuard() { t_forwarding = false; }
  ForwardingGuard(const ForwardingGuard &) = delete;
  ForwardingGuard &operator=(const ForwardingGuard &) = delete;
};

// A task-allocated text of the membership service, taken over and freed.
LUM_CString takeText(LPWSTR text) {
  LUM_CString copy;
  if (text != nullptr)
    copy = LUM_CString(text);
  // Freed here because the text was allocated for the caller. Null is allowed by CoTaskMemFree, so
  // a call that listed nothing gives an empty string.
  CoTaskMemFree(text);
  return copy;
}
} // namespace

// The new reference belongs to the caller; membership() receives it in a CComPtr.
HRESULT NEB_DBG_CService::createMembership(LUM_MMS_IService **service) {
  return CoCreateInstance(CLSID_LUM_MMS_CService, nullptr, CLSCTX_INPROC_SERVER, IID_LUM_MMS_IService,
                          reinterpret_cast<void **>(service));
}

// Succeeds even when one of the two registrations fails. Each flag records whether its own
// registration worked, so that FinalRelease undoes just those that did.
HRESULT NEB_DBG_CService::FinalConstruct() {
  if (LUM_CError::m_pcErrorHandlerGlb != nullptr)
    m_bClientAdded = LUM_CError::m_pcErrorHandlerGlb->addClient(this, 0) == 0;
  // Registered last: peers' callbacks may come at once, and find everything in place. The
  // service goes on unregistered when the id is taken; it then only lists locally.
  m_bRegistered = VREN_IMiddleware::get()->registerService(this, LUM_VREN_EServiceIds_DBG) == 0;
  return S_OK;
}

void NEB_DBG_CService::FinalRelease() {
  // No more peers' callbacks first (unregistering waits for those in flight, which take the
  // lock: none is held), then no more trace lines: both would reach an object on its way out.
  if (m_bRegistered)
    VREN_IMiddleware::get()->unregisterService(this);
  m_bRegistered = false;
  if (m_bClientAdded && LUM_CError::m_pcErrorHandlerGlb != nullptr)
    LUM_CError::m_pcErrorHandlerGlb->removeClient(this);
  // With the flag down, recomputeClientMask no longer sets a mask for a client that has been
  // removed.
  m_bClientAdded = false;
  {
    ObjectLock lock(this);
    m_pMembership.Release();
    m_bMembershipCreated = false;
  }
  ObjectLock lock(this);
  m_present.clear();
  m_subscribers.clear();
  m_awaited.clear();
}

// ---- the client's methods ----

STDMETHODIMP NEB_DBG_CService::listMmsUserInfos(unsigned int hUser) {
  LUM_CString text;
  if (hUser != LUM_VREN_HUID_LOCAL)
    request(hUser, DBG_writeRequest(DBG_EMsgType_USER_INFOS_REQUEST), DBG_EMsgType_USER_INFOS);
  else if (listing(&LUM_MMS_IService::listUserInfos, text))
    Fire_onMessage(text);
  return S_OK;
}

STDMETHODIMP NEB_DBG_CService::listMmsUsersWithoutInfo(unsigned int hUser) {
  LUM_CString text;
  if (hUser != LUM_VREN_HUID_LOCAL)
    request(hUser, DBG_writeRequest(DBG_EMsgType_USERS_WITHOUT_INFO_REQUEST), DBG_EMsgType_USERS_WITHOUT_INFO);
  else if (listing(&LUM_MMS_IService::listUsersWithoutInfo, text))
    Fire_onMessage(text);
  return S_OK;
}

STDMETHODIMP NEB_DBG_CService::listOnlineUsers(unsigned int hUser) {
  if (hUser != LUM_VREN_HUID_LOCAL)
    request(hUser, DBG_writeRequest(DBG_EMsgType_ONLINE_USERS_REQUEST), DBG_EMsgType_ONLINE_USERS);
  else
    Fire_onMessage(onlineUsersText());
  return S_OK;
}

STDMETHODIMP NEB_DBG_CService::dumpConnectionTable(unsigned int hUid) {
  if (hUid != LUM_VREN_HUID_LOCAL) {
    request(hUid, DBG_writeRequest(DBG_EMsgType_CONNECTION_TABLE_REQUEST), DBG_EMsgType_CONNECTION_TABLE);
    return S_OK;
  }
  LUM_CString text;
  VREN_IMiddleware::get()->dumpConnectionTable(text);
  Fire_onMessage(text);
  return S_OK;
}

STDMETHODIMP NEB_DBG_CService::setTraceMask(unsigned int hUid, unsigned int uTraceMask) {
  {
    ObjectLock lock(this);
    if (hUid == LUM_VREN_HUID_LOCAL) {
      // The client mask follows from the local mask, so both change under one lock; otherwise a
      // subscription handled at the same moment could compute the union from the old value.
      m_uLocalMask = uTraceMask;
      recomputeClientMask();
      return S_OK;
    }
    // There is at most one entry for a peer, and a new mask replaces the old one. A mask of 0 is
    // kept as an entry: asked() then refuses further lines from that peer, and its next arrival
    // sends nothing. The entry is stored before the message goes out, so that the first forwarded
    // line already finds it.
    auto own = std::find_if(m_ownRequests.begin(), m_ownRequests.end(),
                            [&](const NEB_DBG_TTraceRequest &entry) { return entry.hUid == hUid; });
    if (own != m_ownRequests.end())
      own->uMask = uTraceMask;
    else
      m_ownRequests.push_back(NEB_DBG_TTraceRequest{hUid, uTraceMask});
  }
  // A peer not present now is asked again when it arrives.
  send(hUid, DBG_writeValue(DBG_EMsgType_SET_TRACE_MASK, uTraceMask));
  return S_OK;
}

// The first handle names the device that is asked, the second the user the question is about. Only
// the first decides between a local listing and a request.
STDMETHODIMP NEB_DBG_CService::listUserInfo(unsigned int hUid1, unsigned int hUid2) {
  LUM_CString text;
  if (hUid1 != LUM_VREN_HUID_LOCAL)
    request(hUid1, DBG_writeValue(DBG_EMsgType_USER_INFO_REQUEST, hUid2), DBG_EMsgType_USER_INFO);
  else if (userListing(hUid2, text))
    Fire_onMessage(text);
  return S_OK;
}

// ---- middleware callbacks ----

void NEB_DBG_CService::onUserStatus(LUM_VREN_HUid huid, LUM_VREN_EUserStatus status) {
  if (status == LUM_VREN_EUserStatus_ARRIVED) {
    unsigned int mask = 0;
    {
      ObjectLock lock(this);
      // A repeated arrival must not add the peer twice, as the list also supplies the online
      // count.
      if (std::find(m_present.begin(), m_present.end(), huid) == m_present.end())
        m_present.push_back(huid);
      for (const NEB_DBG_TTraceRequest &own : m_ownRequests)
        if (own.hUid == huid)
          mask = own.uMask;
    }
    trace(TRACE_ARRIVALS, LUM_ETraceDirection_INFO, __LINE__, _T("onUserStatus"),
          LUM_CString(_T("DBG: user ")) + huid + _T(" arrived"));
    // The mask is sent after the lock is released. A peer that left and came back has dropped out
    // of its own subscriber list in the meantime if it runs this code, so the stored request is
    // repeated at each arrival.
    if (mask != 0)
      send(huid, DBG_writeValue(DBG_EMsgType_SET_TRACE_MASK, mask));
    return;
  }
  if (status != LUM_VREN_EUserStatus_GONE)
    return;
  {
    ObjectLock lock(this);
    m_present.erase(std::remove(m_present.begin(), m_present.end(), huid), m_present.end());
    m_subscribers.erase(std::remove_if(m_subscribers.begin(), m_subscribers.end(),
                                       [&](const NEB_DBG_TTraceRequest &entry) { return entry.hUid == huid; }),
                        m_subscribers.end());
    // A departed subscriber's bits must not keep every component of the process tracing.
    recomputeClientMask();
    // Answers still awaited from a departed peer are forgotten; a count left behind would let an
    // unrequested answer through after its return. erase gives the next element, so the iterator
    // is advanced only past entries that stay.
    for (auto it = m_awaited.begin(); it != m_awaited.end();)
      it = it->first.first == huid ? m_awaited.erase(it) : std::next(it);
  }
  trace(TRACE_ARRIVALS, LUM_ETraceDirection_INFO, __LINE__, _T("onUserStatus"),
        LUM_CString(_T("DBG: user ")) + huid + _T(" gone"));
}

// Sorts a message into one of three paths. Requests are answered or change a subscription, trace
// lines need a standing request of this device, and other answers must each use up one awaited
// entry. What fits none of them is dropped without an event.
void NEB_DBG_CService::onReceiveMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds, LUM_CMessage &message,
                                    bool peerAuthenticated) {
  DBG_TMessage received;
  int result = DBG_readMessage(message, received);
  if (result == DBG_ERR_UNEXPECTED_TYPE) {
    report(__LINE__, _T("onReceiveMsg"), result, _T("unexpected message type"));
    return;
  }
  if (result != 0) {
    trace(TRACE_ARRIVALS, LUM_ETraceDirection_INFO, __LINE__, _T("onReceiveMsg"),
          LUM_CString(_T("DBG: malformed message from user ")) + huid + _T(" dropped"));
    return;
  }
  bool isRequest = DBG_isRequest(received.type) || received.type == DBG_EMsgType_SET_TRACE_MASK;
  if (isRequest) {
    // Listings and trace lines show the device's peers and inner workings: only for peers the
    // middleware counts as authenticated.
    if (!peerAuthenticated) {
      trace(TRACE_ARRIVALS, LUM_ETraceDirection_INFO, __LINE__, _T("onReceiveMsg"),
            LUM_CString(_T("DBG: request from unauthenticated user ")) + huid + _T(" ignored"));
      return;
    }
    if (received.type == DBG_EMsgType_SET_TRACE_MASK)
      subscribe(huid, received.value);
    else
      answerRequest(huid, received);
    return;
  }

  const LUM_CString sender(huid);
  // Trace lines are not counted like answers, since one SET_TRACE_MASK can bring any number of
  // them. The test is whether a nonzero mask is still stored for the sender.
  if (received.type == DBG_EMsgType_TRACE_LINE) {
    if (asked(huid))
      Fire_onMessage(LUM_CString(_T("HUID=")) + sender + _T(": ") + received.text + _T("\r\n"));
    return;
  }
  // An answer passes only when this sender still owes one of this very type. After one request for
  // the online users, the first answer of type 3 is fired and a second one ends here.
  if (!takeAwaited(huid, received.type))
    return;
  switch (received.type) {
  case DBG_EMsgType_CONNECTION_TABLE:
    Fire_onMessage(LUM_CString(_T("Connection table for user ")) + sender + _T(":\n") + received.text);
    break;
  case DBG_EMsgType_ONLINE_USERS:
    Fire_onMessage(LUM_CString(_T("Online users for user ")) + sender + _T(":\r\n") + received.text);
    break;
  case DBG_EMsgType_USER_INFOS:
    Fire_onMessage(LUM_CString(_T("MMS users for user ")) + sender + _T(":\r\n") + received.text);
    break;
  case DBG_EMsgType_USERS_WITHOUT_INFO:
    Fire_onMessage(LUM_CString(_T("MMS pending users for user ")) + sender + _T(":\r\n") + received.text);
    break;
  case DBG_EMsgType_USER_INFO:
    Fire_onMessage(LUM_CString(_T("MMS user info provided by user ")) + sender + _T(":\r\n") + received.text);
    break;
  default:
    break;
  }
}

// Builds the text on this device and sends it under the type that DBG_answerTo gives, so a
// USER_INFO_REQUEST (10) goes back as USER_INFO (11). When the membership service cannot be had,
// no answer is sent.
void NEB_DBG_CService::answerRequest(LUM_VREN_HUid huid, const DBG_TMessage &received) {
  LUM_CString text;
  switch (received.type) {
  case DBG_EMsgType_CONNECTION_TABLE_REQUEST:
    VREN_IMiddleware::get()->dumpConnectionTable(text);
    break;
  case DBG_EMsgType_ONLINE_USERS_REQUEST:
    text = onlineUsersText();
    break;
  case DBG_EMsgType_USER_INFOS_REQUEST:
    if (!listing(&LUM_MMS_IService::listUserInfos, text))
      return;
    break;
  case DBG_EMsgType_USERS_WITHOUT_INFO_REQUEST:
    if (!listing(&LUM_MMS_IService::listUsersWithoutInfo, text))
      return;
    break;
  case DBG_EMsgType_USER_INFO_REQUEST:
    if (!userListing(received.value, text))
      return;
    break;
  default:
    return;
  }
  send(huid, DBG_writeText(static_cast<DBG_EMsgType>(DBG_answerTo(received.type)), text));
}

// ---- the trace client ----

void NEB_DBG_CService::onTraceMessage(const LUM_CString &text, unsigned int mask) {
  if (t_forwarding)
    return;
  ForwardingGuard guard;
  std::vector<NEB_DBG_TTraceRequest> subscribers;
  unsigned int local = 0;
  {
    ObjectLock lock(this);
    // Works on a copy, because sending happens without the lock and a peer may subscribe or leave
    // during the loop.
    subscribers = m_subscribers;
    local = m_uLocalMask;
  }
  LUM_CMessage line;
  bool made = false;
  for (const NEB_DBG_TTraceRequest &subscriber : subscribers) {
    if ((subscriber.uMask & mask) == 0)
      continue;
    // The message is built for the first subscriber that wants the line and reused for the others,
    // so a line nobody wants costs no message.
    if (!made)
      line = DBG_writeText(DBG_EMsgType_TRACE_LINE, text);
    made = true;
    send(subscriber.hUid, line);
  }
  if ((local & mask) != 0)
    Fire_onMessage(text + _T("\r\n"));
}

// The pointer handed to the sinks points into the wide buffer, despite its name, so the buffer has
// to live until the last sink has returned. The cast is needed because the event method takes a
// non-const string.
void NEB_DBG_CService::Fire_onMessage(const LUM_CString &text) {
  LUM_CCharBuffer<WCHAR> wide = text.wc_str();
  LPWSTR copy = const_cast<LPWSTR>(static_cast<const WCHAR *>(wide));
  FireEach<_NEB_DBG_IServiceEvents>([&](_NEB_DBG_IServiceEvents *sink) { return sink->onMessage(copy); });
}

// ---- helpers ----

CComPtr<LUM_MMS_IService> NEB_DBG_CService::membership() {
  {
    ObjectLock lock(this);
    if (m_bMembershipCreated)
      return m_pMembership;
  }
  trace(TRACE_ENTRY, LUM_ETraceDirection_ENTRY, __LINE__, _T("initializeMmsPointerIfNecessary"), LUM_CString());
  // Created outside the lock: the membership service's construction traces and calls the
  // middleware, and either may come back here.
  CComPtr<LUM_MMS_IService> created;
  HRESULT hr = createMembership(&created);
  CComPtr<LUM_MMS_IService> result;
  if (FAILED(hr) || !created) {
    report(__LINE__, _T("initializeMmsPointerIfNecessary"), int(hr), _T("could not create instance of NEB_DBG_CService"));
  } else {
    ObjectLock lock(this);
    // Two threads may both get this far with an instance of their own. The first one stores its
    // instance; the other finds the flag set, returns the stored one, and its own is released when
    // the function ends, after the lock is gone. A failed creation sets no flag, so the next call
    // tries again.
    if (!m_bMembershipCreated) {
      m_pMembership = created;
      m_bMembershipCreated = true;
    }
    result = m_pMembership;
  }
  trace(TRACE_ENTRY, LUM_ETraceDirection_EXIT, __LINE__, _T("initializeMmsPointerIfNecessary"), LUM_CString());
  return result;
}

// Takes the listing as a member pointer, so both parameterless listings share one path. True means
// that the service was there, not that it listed anything: a null text becomes an empty one.
bool NEB_DBG_CService::listing(Listing method, LUM_CString &text) {
  CComPtr<LUM_MMS_IService> service = membership();
  if (!service)
    return false;
  LPWSTR listed = nullptr;
  ((*service).*method)(&listed);
  text = takeText(listed);
  return true;
}

bool NEB_DBG_CService::userListing(unsigned int huid, LUM_CString &text) {
  CComPtr<LUM_MMS_IService> service = membership();
  if (!service)
    return false;
  LPWSTR listed = nullptr;
  // An unknown handle fails with a text that says so; that text is the listing.
  service->listUserInfo(huid, &listed);
  text = takeText(listed);
  return true;
}

// The count and the handles are read under one lock, so they agree. With nobody present the text
// is the count line alone, with 0.
LUM_CString NEB_DBG_CService::onlineUsersText() {
  ObjectLock lock(this);
  LUM_CString text = LUM_CString(_T("Online user count = ")) + int(m_present.size()) + _T("\r\n");
  for (LUM_VREN_HUid huid : m_present)
    text += LUM_CString(huid) + _T("\r\n");
  return text;
}

void NEB_DBG_CService::request(LUM_VREN_HUid huid, const LUM_CMessage &message, unsigned char answer) {
  {
    ObjectLock lock(this);
    // Counted before sending, because the answer may arrive before sendMsg returns and would then
    // be dropped as not awaited. A failed send takes the count back.
    ++m_awaited[{huid, answer}];
  }
  if (VREN_IMiddleware::get()->sendMsg(this, huid, LUM_VREN_EServiceIds_DBG, message) != 0)
    takeAwaited(huid, answer);
}

bool NEB_DBG_CService::takeAwaited(LUM_VREN_HUid huid, unsigned char answer) {
  ObjectLock lock(this);
  auto found = m_awaited.find({huid, answer});
  if (found == m_awaited.end())
    return false;
  // The entry is a counter, so two equal requests allow two answers: 2 becomes 1, then 0 removes
  // the entry. Thus an entry found in the map stands for at least one answer.
  if (--found->second <= 0)
    m_awaited.erase(found);
  return true;
}

bool NEB_DBG_CService::asked(LUM_VREN_HUid huid) {
  ObjectLock lock(this);
  for (const NEB_DBG_TTraceRequest &own : m_ownRequests)
    if (own.hUid == huid)
      return own.uMask != 0;
  return false;
}

// A peer's new mask replaces its old one: 0x30 followed by 0x10 leaves 0x10. A mask of 0 ends the
// forwarding, as no line matches it, though the entry stays until the peer is gone.
void NEB_DBG_CService::subscribe(LUM_VREN_HUid huid, unsigned int mask) {
  ObjectLock lock(this);
  auto entry = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                            [&](const NEB_DBG_TTraceRequest &subscriber) { return subscriber.hUid == huid; });
  if (entry != m_subscribers.end())
    entry->uMask = mask;
  else
    m_subscribers.push_back(NEB_DBG_TTraceRequest{huid, mask});
  recomputeClientMask();
}

// Computed afresh each time, since bits cannot simply be taken out of a union: with a local mask
// of 0x10 and subscribers at 0x30 and 0x40 the result is 0x70, and when the 0x30 peer leaves, 0x10
// must survive through the local mask, giving 0x50.
void NEB_DBG_CService::recomputeClientMask() {
  unsigned int mask = m_uLocalMask;
  for (const NEB_DBG_TTraceRequest &subscriber : m_subscribers)
    mask |= subscriber.uMask;
  if (m_bClientAdded && LUM_CError::m_pcErrorHandlerGlb != nullptr)
    LUM_CError::m_pcErrorHandlerGlb->setClientMask(this, mask);
}

void NEB_DBG_CService::send(LUM_VREN_HUid huid, const LUM_CMessage &message) {
  VREN_IMiddleware::get()->sendMsg(this, huid, LUM_VREN_EServiceIds_DBG, message);
}
