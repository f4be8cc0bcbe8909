/*
 * Keeps a copy of each session's whiteboard and passes changes between the local client and the
 * session's members. A client call goes through local(), which stores the event and sends it out.
 * A peer message enters at onReceiveMsg(), is checked against the chat service's member list, and
 * is then stored and fired to the client's sinks, or answered from the stored board. Chat events
 * send the synchronisation requests that bring in the other members' boards. These paths share
 * m_boards, so what they need from the chat service is fetched into a ChatView before the object
 * lock is taken.
 */
#include "NEB_WBS_CService.h"

#include "LUM_CUid.h"
#include "VREN_IMiddleware.h"
#include "WBS_CSyncBatch.h"

#include "com_runtime.h"

namespace {
// User handles have meaning on this device only: a message to a peer names the author by uid,
// which uidOf() gets from the handle.
const unsigned int LOCAL_USER = LUM_VREN_HUID_LOCAL;
} // namespace

// Called from FinalConstruct() and not from a constructor, so an override in a derived class is
// the one that runs.
HRESULT NEB_WBS_CService::createChat(LUM_CHS_IService **chat) {
  return CoCreateInstance(CLSID_LUM_CHS_CService, nullptr, CLSCTX_INPROC_SERVER, IID_LUM_CHS_IService,
                          reinterpret_cast<void **>(chat));
}

// Each step runs only while hr is still a success, so the first failure skips the rest and reaches
// the clean-up at the end. Registration with the middleware is apart from this: its failure leaves
// hr alone and only clears m_bRegistered.
HRESULT NEB_WBS_CService::FinalConstruct() {
  m_bRegistered = VREN_IMiddleware::get()->registerService(this, LUM_VREN_EServiceIds_WBS) == 0;
  CComPtr<LUM_CHS_IService> chat;
  HRESULT hr = createChat(&chat);
  if (SUCCEEDED(hr) && !chat)
    hr = E_NOINTERFACE;
  if (SUCCEEDED(hr)) {
    // GetUnknown() hands out the pointer without a reference, so one is added here; release()
    // gives it back.
    IUnknown *own = GetUnknown();
    own->AddRef();
    std::lock_guard<std::mutex> guard(m_chatLock);
    m_pChat = chat;
    m_pOwnUnknown = own;
  }
  CComPtr<IConnectionPoint> point;
  if (SUCCEEDED(hr)) {
    CComQIPtr<IConnectionPointContainer> container(chat.p);
    hr = container ? container->FindConnectionPoint(IID__LUM_CHS_IServiceEvents, &point) : E_NOINTERFACE;
  }
  DWORD cookie = 0;
  if (SUCCEEDED(hr))
    hr = point->Advise(m_pOwnUnknown, &cookie);
  // The lock is taken only after Advise() has returned. An event needs m_chatLock in chat(), so
  // holding it across the call could leave this thread and the chat service waiting for each
  // other.
  if (SUCCEEDED(hr)) {
    std::lock_guard<std::mutex> guard(m_chatLock);
    m_dwCookie = cookie;
    m_bAdvised = true;
  }
  // The free-threaded marshaler lets other apartments of this process use the object's pointers
  // directly. It is aggregated, with this object as its outer unknown, and the COM map forwards
  // IMarshal to it.
  if (SUCCEEDED(hr))
    hr = CoCreateFreeThreadedMarshaler(GetUnknown(), &m_pUnkMarshaler);
  if (FAILED(hr)) {
    // Nothing of a failed construction stays behind: not the advise, nor the registration.
    release();
    if (m_bRegistered)
      VREN_IMiddleware::get()->unregisterService(this);
    m_bRegistered = false;
  }
  return hr;
}

// The registration outlasts shutdown(), so peer messages can still arrive until this point. With
// the chat pointer gone viewById() knows no session, and they are dropped.
void NEB_WBS_CService::FinalRelease() {
  if (m_bRegistered)
    VREN_IMiddleware::get()->unregisterService(this);
  m_bRegistered = false;
}

STDMETHODIMP NEB_WBS_CService::shutdown() {
  release();
  return S_OK;
}

// The advise and the own reference keep the object alive until this runs; the caller still
// holds its own reference, so the object outlives the releases below.
void NEB_WBS_CService::release() {
  {
    ObjectLock lock(this);
    m_boards.clear();
  }
  {
    std::lock_guard<std::mutex> guard(m_askedLock);
    m_asked.clear();
  }
  CComPtr<LUM_CHS_IService> chat;
  IUnknown *own = nullptr;
  IUnknown *marshaler = nullptr;
  DWORD cookie = 0;
  bool advised = false;
  {
    // The members are moved into locals under the lock and released after it. A second call finds
    // null pointers and a false flag and does nothing more, so shutdown() may follow an earlier
    // release. Attach() with Detach() hands the chat reference over without changing its count.
    std::lock_guard<std::mutex> guard(m_chatLock);
    chat.Attach(m_pChat.Detach());
    std::swap(own, m_pOwnUnknown);
    std::swap(marshaler, m_pUnkMarshaler);
    std::swap(cookie, m_dwCookie);
    std::swap(advised, m_bAdvised);
  }
  if (advised && chat) {
    CComQIPtr<IConnectionPointContainer> container(chat.p);
    CComPtr<IConnectionPoint> point;
    if (container && SUCCEEDED(container->FindConnectionPoint(IID__LUM_CHS_IServiceEvents, &point)))
      point->Unadvise(cookie);
  }
  chat.Release();
  if (marshaler != nullptr)
    marshaler->Release();
  // This comes last, since no member may be touched once the object's own reference is gone.
  if (own != nullptr)
    own->Release();
}

// ---- the chat service ----

CComPtr<LUM_CHS_IService> NEB_WBS_CService::chat() {
  // The caller gets its own reference, so the chat service stays alive through the caller's work
  // even if release() clears m_pChat meanwhile.
  std::lock_guard<std::mutex> guard(m_chatLock);
  return m_pChat;
}

// When the chat service is gone or does not know the session, only uHandle is filled in: bKnown
// stays false, and the id and the members stay empty.
NEB_WBS_CService::ChatView NEB_WBS_CService::viewByHandle(unsigned int session) {
  ChatView view;
  view.uHandle = session;
  CComPtr<LUM_CHS_IService> service = chat();
  if (!service)
    return view;
  LPWSTR id = nullptr;
  if (SUCCEEDED(service->getSessionId(session, &id)) && id != nullptr) {
    view.bKnown = true;
    view.cSessionId = LUM_CString(id);
  }
  // The id was allocated by the chat service and has been copied into the view by now;
  // CoTaskMemFree() accepts null, so the failure path needs no branch.
  CoTaskMemFree(id);
  if (view.bKnown)
    readMembers(*service, view);
  return view;
}

NEB_WBS_CService::ChatView NEB_WBS_CService::viewById(const LUM_CString &sessionId) {
  ChatView view;
  CComPtr<LUM_CHS_IService> service = chat();
  if (!service)
    return view;
  // wide must outlive the call, as the pointer passed is into its buffer. The cast is there
  // because the interface takes a non-const string.
  LUM_CCharBuffer<WCHAR> wide = sessionId.wc_str();
  unsigned int handle = 0xFFFFFFFF;
  if (FAILED(service->getSessionHandle(const_cast<WCHAR *>(static_cast<const WCHAR *>(wide)), &handle)))
    return view;
  view.bKnown = true;
  view.uHandle = handle;
  view.cSessionId = sessionId;
  readMembers(*service, view);
  return view;
}

// Users still pending are left out, so they are sent no events and isMember() refuses their
// messages. If the list cannot be read the view simply has no members.
void NEB_WBS_CService::readMembers(LUM_CHS_IService &service, ChatView &view) {
  int count = 0;
  LUM_CHS_TPublicUserInfo *users = nullptr;
  if (SUCCEEDED(service.getUserList(view.uHandle, &count, &users)) && users != nullptr) {
    for (int i = 0; i < count; ++i)
      if (users[i].bPending == 0)
        view.members.push_back(users[i].hUser);
  }
  CoTaskMemFree(users);
}

bool NEB_WBS_CService::isMember(const ChatView &view, unsigned int user) {
  if (!view.bKnown)
    return false;
  for (unsigned int member : view.members)
    if (member == user)
      return true;
  return false;
}

STDMETHODIMP NEB_WBS_CService::onToolAdded(unsigned int hSession, unsigned int hPeer, _LUM_CHS_EToolIds eToolId) {
  if (eToolId != LUM_CHS_EToolIds_WHITEBOARD)
    return S_OK;
  // Each member hands on only its own actions, so every member is asked, not only the one
  // that brought the whiteboard.
  CComPtr<LUM_CHS_IService> service = chat();
  if (!service)
    return S_OK;
  // The view is filled by hand because only the members are needed here; askForBoards() fetches
  // the session id itself.
  ChatView view;
  view.bKnown = true;
  view.uHandle = hSession;
  readMembers(*service, view);
  // The peer that added the whiteboard is put in whether or not the list has it, and the loop
  // skips it to avoid asking twice. With hPeer 7 and accepted members local, 7 and 9, the requests
  // go to 7 and 9.
  std::vector<unsigned int> members{hPeer};
  for (unsigned int member : view.members)
    if (member != hPeer && member != LOCAL_USER)
      members.push_back(member);
  askForBoards(hSession, members);
  return S_OK;
}

// A device that has just joined learns of the members one by one: a member whose acceptance
// comes after the whiteboard was not on the list above and is asked now.
STDMETHODIMP NEB_WBS_CService::onChatUserStatus(unsigned int hSession, unsigned int hUser,
                                                LUM_CHS_EChatUserStatuses eStatus) {
  if (eStatus != LUM_CHS_EChatUserStatuses_ACCEPTED || hUser == LOCAL_USER)
    return S_OK;
  {
    // An entry in m_asked shows that this session's whiteboard was already asked for. The block
    // ends before askForBoards(), which takes the same non-recursive mutex again.
    std::lock_guard<std::mutex> guard(m_askedLock);
    if (m_asked.find(hSession) == m_asked.end())
      return S_OK;
  }
  askForBoards(hSession, {hUser});
  return S_OK;
}

// Called under the chat service's lock, so without the service lock. The members are noted
// before the requests go, so that the first answer finds its entry.
void NEB_WBS_CService::askForBoards(unsigned int session, const std::vector<unsigned int> &members) {
  CComPtr<LUM_CHS_IService> service = chat();
  if (!service)
    return;
  // Without a session id no request can be written, so then nobody is noted as asked either.
  LPWSTR id = nullptr;
  if (SUCCEEDED(service->getSessionId(session, &id)) && id != nullptr) {
    {
      std::lock_guard<std::mutex> guard(m_askedLock);
      m_asked[session].insert(members.begin(), members.end());
    }
    LUM_CMessage request = WBS_writeSyncRequest(LUM_CString(id));
    for (unsigned int member : members)
      send(member, request);
  }
  CoTaskMemFree(id);
}

// An answer does not remove the entry, because one board may come as several SYNC_DATA messages:
// at least one for each page, and more when a page fills several batches.
bool NEB_WBS_CService::wasAsked(unsigned int session, unsigned int member) {
  std::lock_guard<std::mutex> guard(m_askedLock);
  auto found = m_asked.find(session);
  return found != m_asked.end() && found->second.count(member) != 0;
}

// ---- local events ----

STDMETHODIMP NEB_WBS_CService::sendAction(unsigned int hChatSession, unsigned int hPage, unsigned int hAction,
                                          unsigned int uBytes, unsigned char *pBytes) {
  return local(hChatSession, NEB_WBS_EEventTypes_ACTION, hPage, hAction, uBytes, pBytes, nullptr);
}

STDMETHODIMP NEB_WBS_CService::clearPage(unsigned int hChatSession, unsigned int hPage) {
  return local(hChatSession, NEB_WBS_EEventTypes_CLEAR_PAGE, hPage, 0, 0, nullptr, nullptr);
}

STDMETHODIMP NEB_WBS_CService::removePage(unsigned int hChatSession, unsigned int hPage) {
  return local(hChatSession, NEB_WBS_EEventTypes_REMOVE_PAGE, hPage, 0, 0, nullptr, nullptr);
}

STDMETHODIMP NEB_WBS_CService::createPage(unsigned int hChatSession, unsigned int *phPage) {
  // Checked here because local() writes through createdPage without a test of its own.
  if (phPage == nullptr)
    return E_POINTER;
  return local(hChatSession, NEB_WBS_EEventTypes_ADD_PAGE, 0, 0, 0, nullptr, phPage);
}

// The view and the uid are fetched before the object lock. The lock is then held through the
// sends, so two threads' events go to the middleware in the order in which they were stored.
HRESULT NEB_WBS_CService::local(unsigned int session, NEB_WBS_EEventTypes type, unsigned int page,
                                unsigned int action, unsigned int bytes, const unsigned char *data,
                                unsigned int *createdPage) {
  if (bytes != 0 && data == nullptr)
    return E_POINTER;
  ChatView view = viewByHandle(session);
  LUM_CString localUid = uidOf(LOCAL_USER);
  ObjectLock lock(this);
  NEB_WBS_CSessionBoard &board = m_boards[session];
  if (type == NEB_WBS_EEventTypes_ADD_PAGE) {
    // The new page is named by a generated uid, so that pages made on different devices do not
    // share a name. The handle given to the client is only this board's number for it; messages
    // carry the id.
    LUM_CUid uid;
    uid.generate();
    page = board.pageHandle(static_cast<const LUM_CString &>(uid));
    *createdPage = page;
  }
  WBS_TEventMsg sent;
  sent.eType = static_cast<unsigned char>(type);
  sent.cSessionId = view.cSessionId;
  sent.cAuthorUid = localUid;
  sent.cPageId = board.pageId(page);
  sent.uAction = action;
  // An action must fit one frame, both as an EVENT and alone in a SYNC_DATA (five bytes more),
  // so that every stored action can also be synchronised.
  if (!WBS_CSyncBatch(sent.cSessionId, sent.cPageId, localUid).fits(bytes))
    return E_INVALIDARG;
  sent.data.assign(data, data + bytes);
  // The event borrows the caller's bytes, and storeAction() copies them, so the caller may reuse
  // its buffer after the call. No event is fired for a local change.
  NEB_WBS_TEvent event = {session, type, LOCAL_USER, page, action, bytes, const_cast<unsigned char *>(data)};
  board.store(event);
  LUM_CMessage message = WBS_writeEvent(sent);
  for (unsigned int member : view.members)
    send(member, message);
  // Success means stored and passed to the middleware, not that a member has received it.
  return S_OK;
}

// ---- peer messages ----

void NEB_WBS_CService::onReceiveMsg(LUM_VREN_HUid huid, LUM_VREN_EServiceIds sourceServiceId, LUM_CMessage &message,
                                    bool) {
  if (sourceServiceId != LUM_VREN_EServiceIds_WBS)
    return;
  // A message whose kind cannot be read, or is not one of the three below, is dropped without an
  // answer.
  int kind = 0;
  if (WBS_readKind(message, kind) != 0)
    return;
  switch (kind) {
  case WBS_EMsgType_EVENT:
    receivedEvent(huid, message);
    break;
  case WBS_EMsgType_SYNC_REQUEST:
    receivedSyncRequest(huid, message);
    break;
  case WBS_EMsgType_SYNC_DATA:
    receivedSyncData(huid, message);
    break;
  default:
    break;
  }
}

void NEB_WBS_CService::receivedEvent(unsigned int sender, LUM_CMessage &message) {
  WBS_TEventMsg received;
  if (WBS_readEvent(message, received) != 0)
    return;
  // The session id comes from the peer. One the chat service does not know gives a view without
  // members, so the next test drops the message before a board is created for it.
  ChatView view = viewById(received.cSessionId);
  if (!isMember(view, sender))
    return;
  // A member draws only in its own name.
  LUM_CUid claimed, actual;
  if (claimed.assignFrom(received.cAuthorUid) != 0 ||
      VREN_IMiddleware::get()->getUidFromHUid(sender, actual) != 0 || !(claimed == actual))
    return;
  ObjectLock lock(this);
  NEB_WBS_CSessionBoard &board = m_boards[view.uHandle];
  // pageHandle() gives a page id not seen before a new number. The data pointer leads into
  // received and is valid only until this method returns; empty data goes as null with a length of
  // 0.
  NEB_WBS_TEvent event = {view.uHandle,
                          static_cast<NEB_WBS_EEventTypes>(received.eType),
                          sender,
                          board.pageHandle(received.cPageId),
                          received.uAction,
                          static_cast<unsigned int>(received.data.size()),
                          received.data.empty() ? nullptr : received.data.data()};
  if (event.eType != NEB_WBS_EEventTypes_NULL)
    board.store(event);
  fire(event);
}

void NEB_WBS_CService::receivedSyncRequest(unsigned int sender, LUM_CMessage &message) {
  LUM_CString sessionId;
  if (WBS_readSyncRequest(message, sessionId) != 0)
    return;
  ChatView view = viewById(sessionId);
  if (!isMember(view, sender))
    return;
  // Held while the whole board is sent, so no event can change the pages between two batches.
  ObjectLock lock(this);
  sendBoard(sender, view.cSessionId, view.uHandle);
}

void NEB_WBS_CService::receivedSyncData(unsigned int sender, LUM_CMessage &message) {
  WBS_TSyncData sync;
  if (WBS_readSyncData(message, sync) != 0)
    return;
  ChatView view = viewById(sync.cSessionId);
  if (!isMember(view, sender) || !wasAsked(view.uHandle, sender))
    return;
  // As with EVENT, a member hands on only its own actions: the other members send theirs.
  LUM_CUid claimed, actual;
  if (claimed.assignFrom(sync.cAuthorUid) != 0 || VREN_IMiddleware::get()->getUidFromHUid(sender, actual) != 0 ||
      !(claimed == actual))
    return;
  unsigned int author = sender;
  ObjectLock lock(this);
  NEB_WBS_CSessionBoard &board = m_boards[view.uHandle];
  // One message covers a single page and a single author, so the checks above and this lookup
  // serve all its items.
  unsigned int page = board.pageHandle(sync.cPageId);
  for (WBS_TSyncItem &item : sync.items) {
    NEB_WBS_TEvent event = {view.uHandle,
                            static_cast<NEB_WBS_EEventTypes>(item.eType),
                            author,
                            page,
                            item.uAction,
                            static_cast<unsigned int>(item.data.size()),
                            item.data.empty() ? nullptr : item.data.data()};
    // A NULL item stands for a page without actions. It is not stored, but its page already has a
    // handle from pageHandle(), and the event below tells the client of it.
    if (event.eType != NEB_WBS_EEventTypes_NULL)
      board.store(event);
    fire(event);
  }
}

// Under the service lock.
void NEB_WBS_CService::sendBoard(unsigned int peer, const LUM_CString &sessionId, unsigned int session) {
  // find() and not operator[], so that a request does not create an empty board for a session that
  // has none here.
  auto found = m_boards.find(session);
  if (found == m_boards.end())
    return;
  NEB_WBS_CSessionBoard &board = found->second;
  for (const auto &page : board.pages())
    sendPage(peer, sessionId, board.pageId(page.first), page.second);
}

// Each author's actions in batches; a page without any goes as one NULL item, so that the
// peer learns of it.
void NEB_WBS_CService::sendPage(unsigned int peer, const LUM_CString &sessionId, const LUM_CString &pageId,
                                const NEB_WBS_CPageBoard &page) {
  bool sent = false;
  for (const auto &author : page.authors()) {
    // A batch carries one author's uid, so each author starts a new one. After close() the same
    // batch is filled again, which relies on close() leaving it empty. If actions 1 and 2 fit but
    // 3 does not, 1 and 2 are sent, and 3 is tested again and opens the next message.
    WBS_CSyncBatch batch(sessionId, pageId, uidOf(author.first));
    for (const auto &action : author.second) {
      unsigned int bytes = static_cast<unsigned int>(action.second.data.size());
      // A batch is closed early rather than grow past the frame.
      if (!batch.fits(bytes) && batch.count() > 0) {
        send(peer, batch.close());
        sent = true;
      }
      // Only a peer's action with longer ids than ours can fail to fit alone; it cannot travel.
      if (!batch.fits(bytes))
        continue;
      batch.add(static_cast<unsigned char>(action.second.eType), action.first, action.second.data.data(), bytes);
      if (batch.full()) {
        send(peer, batch.close());
        sent = true;
      }
    }
    // Sends what is left over; when the last action filled the batch it has already gone, and the
    // count of 0 prevents an empty message.
    if (batch.count() > 0) {
      send(peer, batch.close());
      sent = true;
    }
  }
  // Also reached when the page has actions but none of them could fit a frame.
  if (!sent) {
    WBS_CSyncBatch empty(sessionId, pageId, uidOf(LOCAL_USER));
    empty.add(NEB_WBS_EEventTypes_NULL, 0, nullptr, 0);
    send(peer, empty.close());
  }
}

// ---- helpers ----

LUM_CString NEB_WBS_CService::uidOf(unsigned int user) {
  // An unknown user gives an empty string, not an error.
  LUM_CUid uid;
  if (VREN_IMiddleware::get()->getUidFromHUid(user, uid) != 0)
    return LUM_CString();
  return static_cast<const LUM_CString &>(uid);
}

void NEB_WBS_CService::send(unsigned int user, const LUM_CMessage &message) {
  VREN_IMiddleware::get()->sendMsg(this, user, LUM_VREN_EServiceIds_WBS, message);
}

// Sinks get a pointer to the caller's event, whose data belongs to the message being handled, so a
// sink that wants to keep the bytes must copy them during the call.
void NEB_WBS_CService::fire(NEB_WBS_TEvent &event) {
  FireEach<_NEB_WBS_IServiceEvents>([&](_NEB_WBS_IServiceEvents *sink) { return sink->onWBSEvent(&event); });
}
