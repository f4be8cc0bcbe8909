// The library of the handheld client's service fakes (CeFakeServices.h).
#include "CeFakeServices.h"
#include "CeServiceStubs.h"

#include "atlcom.h"
#include "atlservice.h"
#include "com_register.h"
#include "com_runtime.h"
#include "win32_string.h"

#include <algorithm>

// An in-process COM server whose ATL classes stand in for the client's services. One shared
// control object holds the answers a test has set and receives the record of the calls. Two macros
// build each fake around a generated stub, and the methods written between them override what the
// tests need. When a client advises a sink, it is also filed under the service's short name, where
// the control's fire function finds it to deliver events. The exported ceFakeControl hands the
// test that same control object.
CComModule _Module;

namespace {

// Built on first use, so the static g_controlSetUp can reach it while the library is still being
// initialised.
CeFakeControl &control() {
  static CeFakeControl s_control;
  return s_control;
}

// The sinks advised on one service, by the name the control fires with (the connection point
// holds their references).
struct Advised {
  // One lock for the sinks of all services, and also for the m_cookies of each connection point.
  std::mutex lock;
  // A multimap, because one service name may have several sinks, or the same sink more than once.
  // The pointers are not counted: an entry must go before the connection point gives up its
  // reference.
  std::multimap<std::string, IUnknown *> sinks;
};
Advised &advised() {
  static Advised s_advised;
  return s_advised;
}

// A connection point that records its connections and keeps them where fire finds them.
template <class T, const IID *piid> class RecordingPoint : public IConnectionPointImpl<T, piid> {
public:
  // The attempt is recorded even if it then fails, but the sink is filed only on success. What is
  // kept is the IUnknown the client passed, not the event interface, so a callback given to fire
  // must query for the interface it wants to call.
  STDMETHOD(Advise)(IUnknown *sink, DWORD *cookie) override {
    control().record(std::string("advise ") + T::kName);
    const HRESULT result = IConnectionPointImpl<T, piid>::Advise(sink, cookie);
    if (SUCCEEDED(result)) {
      std::lock_guard<std::mutex> guard(advised().lock);
      advised().sinks.emplace(T::kName, sink);
      m_cookies.emplace(*cookie, sink);
    }
    return result;
  }
  // Takes the sink out of the shared map first and only then lets the base class release it, so
  // fire cannot pick up a pointer that has already been released. The inner block ends the lock
  // before that release, because a sink that is destroyed there may call back into this code and
  // the mutex is not recursive.
  STDMETHOD(Unadvise)(DWORD cookie) override {
    control().record(std::string("unadvise ") + T::kName);
    {
      std::lock_guard<std::mutex> guard(advised().lock);
      const auto found = m_cookies.find(cookie);
      // An unknown cookie changes nothing in the maps; the base class decides the result.
      if (found != m_cookies.end()) {
        auto range = advised().sinks.equal_range(T::kName);
        for (auto it = range.first; it != range.second; ++it)
          if (it->second == found->second) {
            // One entry goes for each cookie. If a sink was advised twice, the multimap holds it
            // twice and the other entry must stay. The loop has to stop here, since erasing
            // invalidates the iterator.
            advised().sinks.erase(it);
            break;
          }
        m_cookies.erase(found);
      }
    }
    return IConnectionPointImpl<T, piid>::Unadvise(cookie);
  }

private:
  // Maps each cookie to its sink, because Unadvise is given only the cookie while the shared map
  // is searched by pointer.
  std::map<DWORD, IUnknown *> m_cookies;
};

// What every fake shares: its creation answer and the record of its life.
template <class T> HRESULT constructed() {
  HRESULT answer = S_OK;
  {
    std::lock_guard<std::mutex> guard(control().lock);
    const auto found = control().creation.find(T::kName);
    if (found != control().creation.end()) answer = found->second;
  }
  control().record(std::string("create ") + T::kName + (FAILED(answer) ? " refused" : ""));
  return answer;
}

// Not one of the registered services: it has no class id and is made by getResourceMgr alone, so
// its life is recorded as "release RM" without a matching create line.
class ATL_NO_VTABLE FakeResourceMgr : public CComObjectRootEx<CComMultiThreadModel>,
                                      public CeStub_LUM_MMS_IResourceMgr {
public:
  BEGIN_COM_MAP(FakeResourceMgr)
  COM_INTERFACE_ENTRY(LUM_MMS_IResourceMgr)
  END_COM_MAP()
  void FinalRelease() { control().record("release RM"); }

  // As the membership service's manager: it holds a reference to each listener.
  STDMETHODIMP addListener(LUM_MMS_IResourceMgrListener *listener) override {
    control().record("RM addListener");
    // Null is refused here, so the list never holds an empty pointer.
    if (listener == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_lock);
    m_listeners.emplace_back(listener);
    return S_OK;
  }
  STDMETHODIMP removeListener(LUM_MMS_IResourceMgrListener *listener) override {
    control().record("RM removeListener");
    // Declared before the guard so that it is destroyed after it: the listener's reference is
    // dropped once the mutex is free. A listener whose last reference goes here could otherwise
    // call back into the manager while it is locked.
    CComPtr<LUM_MMS_IResourceMgrListener> removed;
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it)
      if (it->p == listener) {
        removed = *it;
        m_listeners.erase(it);
        return S_OK;
      }
    // The listener was not in the list. One that was added twice needs two removals, as the loop
    // returns after the first match.
    return E_FAIL;
  }

private:
  std::mutex m_lock;
  std::vector<CComPtr<LUM_MMS_IResourceMgrListener>> m_listeners;
};

// Null is written as "null", which keeps it apart from an empty text in the record.
std::string utf8(LPCWSTR text) { return text ? win32::toUtf8(std::u16string(text)) : std::string("null"); }

// Users 3 and 5 give "3,5". An empty list gives "-", so the fields after it keep their place in
// the line.
std::string handleList(short count, const unsigned int *users) {
  std::string text;
  for (short i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(users[i]);
  return text.empty() ? "-" : text;
}

// Joins names as handleList joins handles. A null name shows as "null"; a single empty name also
// ends up as "-", because the joined text is empty.
std::string fileList(short count, LPWSTR *files) {
  std::string text;
  for (short i = 0; i < count; ++i) text += (i ? "," : "") + utf8(files[i]);
  return text.empty() ? "-" : text;
}

// Opens a fake's class and leaves its body open in the public section, so the methods that follow
// become members overriding the stub. kName is the key used everywhere: for the creation answer,
// the record lines and the sinks. ATL also runs FinalRelease for an object whose FinalConstruct
// failed, so m_bConstructed keeps a refused creation from being recorded as released.
#define CE_FAKE_SERVICE_BEGIN(Fake, Name, Clsid, Interface, Events)                                        \
  class ATL_NO_VTABLE Fake : public CComObjectRootEx<CComMultiThreadModel>,                                \
                             public CComCoClass<Fake, &Clsid>,                                             \
                             public IConnectionPointContainerImpl<Fake>,                                   \
                             public RecordingPoint<Fake, &__uuidof(Events)>,                               \
                             public CeStub_##Interface {                                                   \
  public:                                                                                                  \
    static constexpr const char *kName = Name;                                                             \
    DECLARE_REGISTRY_SCRIPT(com::inprocServerScript("CeFake", #Fake, Clsid, GUID_NULL, "Fake").c_str())    \
    BEGIN_COM_MAP(Fake)                                                                                    \
    COM_INTERFACE_ENTRY(Interface)                                                                         \
    COM_INTERFACE_ENTRY(IConnectionPointContainer)                                                         \
    END_COM_MAP()                                                                                          \
    BEGIN_CONNECTION_POINT_MAP(Fake)                                                                       \
    CONNECTION_POINT_ENTRY(__uuidof(Events))                                                               \
    END_CONNECTION_POINT_MAP()                                                                             \
    HRESULT FinalConstruct() {                                                                             \
      const HRESULT answer = constructed<Fake>();                                                          \
      m_bConstructed = SUCCEEDED(answer);                                                                  \
      return answer;                                                                                       \
    }                                                                                                      \
    void FinalRelease() {                                                                                  \
      if (m_bConstructed) control().record(std::string("release ") + kName);                               \
    }                                                                                                      \
    bool m_bConstructed = false;

// Closes the class body that CE_FAKE_SERVICE_BEGIN left open; the two must be used in pairs.
#define CE_FAKE_SERVICE_END()                                                                              \
  }                                                                                                        \
  ;

CE_FAKE_SERVICE_BEGIN(FakeMMS, "MMS", CLSID_LUM_MMS_CService, LUM_MMS_IService, _LUM_MMS_IServiceEvents)
STDMETHODIMP getResourceMgr(LUM_MMS_IResourceMgr **manager) override {
  control().record("MMS getResourceMgr");
  if (manager == nullptr) return E_POINTER;
  CComObject<FakeResourceMgr> *created = nullptr;
  if (FAILED(CComObject<FakeResourceMgr>::CreateInstance(&created))) return E_OUTOFMEMORY;
  // CreateInstance returns an object with a count of zero, so this reference is the caller's. Each
  // call makes a new manager with its own empty list of listeners.
  created->AddRef();
  *manager = created;
  return S_OK;
}
STDMETHODIMP activate() override {
  control().record("MMS activate");
  // The call is recorded whatever the result; the lock covers only the reading of the answer.
  std::lock_guard<std::mutex> guard(control().lock);
  return control().activateResult;
}
STDMETHODIMP deactivate() override {
  control().record("MMS deactivate");
  return S_OK;
}
STDMETHODIMP setEnableSharedFiles(char enabled) override {
  control().record("MMS setEnableSharedFiles " + std::to_string(int(enabled)));
  return S_OK;
}
STDMETHODIMP setLanguage(LUM_MMS_ELanguage language) override {
  control().record("MMS setLanguage " + std::to_string(int(language)));
  return S_OK;
}
STDMETHODIMP setAppVersion(unsigned short version[4]) override {
  control().record("MMS setAppVersion " + std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
                   std::to_string(version[2]) + "." + std::to_string(version[3]));
  return S_OK;
}
STDMETHODIMP getRemoteUserInfo(unsigned int user, LUM_MMS_TUserInfo *info) override {
  if (info == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> guard(control().lock);
  if (!control().remoteUserKnown) return E_FAIL;
  *info = control().remoteUser;
  // The test sets one remote user for all handles. The id is overwritten with the one asked for,
  // so a query for user 7 returns that user with nId 7. This call leaves no line in the record.
  info->nId = user;
  return S_OK;
}
STDMETHODIMP isVCardPresent(char *present) override {
  control().record("MMS isVCardPresent");
  if (present == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> guard(control().lock);
  *present = control().vCardPresent;
  return S_OK;
}
STDMETHODIMP controlAuthentication(unsigned int transaction, LUM_MMS_EAuthCodes code, int param) override {
  control().record("MMS controlAuthentication " + std::to_string(transaction) + " " + std::to_string(int(code)) + " " +
                   std::to_string(param));
  return S_OK;
}
STDMETHODIMP getCurrentNetwork(LPWSTR *name) override {
  control().record("MMS getCurrentNetwork");
  std::lock_guard<std::mutex> guard(control().lock);
  const std::u16string &room = control().currentRoom;
  // An empty room means the test set no network, and the caller is told the call is not
  // implemented. Otherwise the name is allocated with CoTaskMemAlloc, with one unit more for the
  // terminator, and the caller frees it with CoTaskMemFree: "lab" takes 4 units, 8 bytes.
  if (room.empty() || name == nullptr) return E_NOTIMPL;
  *name = static_cast<LPWSTR>(CoTaskMemAlloc((room.size() + 1) * sizeof(char16_t)));
  std::copy(room.begin(), room.end(), *name);
  (*name)[room.size()] = 0;
  return S_OK;
}
STDMETHODIMP addPeer(short *address) override {
  std::u16string text;
  // The address comes as 16-bit shorts ended by a zero. A null pointer ends the loop at once and
  // is recorded as an empty address.
  for (const short *at = address; at != nullptr && *at != 0; ++at) text += char16_t(*at);
  control().record("MMS addPeer " + win32::toUtf8(text));
  return S_OK;
}
CE_FAKE_SERVICE_END()

CE_FAKE_SERVICE_BEGIN(FakeFTS, "FTS", CLSID_LUM_FTS_CService, LUM_FTS_IService, _LUM_FTS_IServiceEvents)
STDMETHODIMP getReceiveFolder(short maxSize, short *path) override {
  std::lock_guard<std::mutex> guard(control().lock);
  const std::u16string &folder = control().receiveFolder;
  // The terminator needs room too: a folder of 10 characters fits a buffer of 11 but not of 10. A
  // path that does not fit is refused, never cut.
  if (folder.empty() || path == nullptr || folder.size() >= size_t(maxSize)) return E_FAIL;
  std::copy(folder.begin(), folder.end(), path);
  path[folder.size()] = 0;
  return S_OK;
}
STDMETHODIMP startTransaction(short nUsers, unsigned int *users, short nFiles, LPWSTR *files, LPWSTR message,
                              unsigned int *transaction) override {
  *transaction = 700;
  // The transaction number is written before this line, so it is set whatever result comes back.
  // It is the same at each call, and 700, 701 and 702 tell the three kinds of transfer apart.
  // Users 3 and 5, file a.txt and no message are passed on as "3,5 a.txt null".
  return control().answer("FTS startTransaction",
                          handleList(nUsers, users) + " " + fileList(nFiles, files) + " " + utf8(message));
}
STDMETHODIMP startSharedFolderPut(unsigned int user, short nFiles, LPWSTR *files, LPWSTR message, LPWSTR destination,
                                  unsigned int *transaction) override {
  *transaction = 701;
  // The brackets make an empty message visible: user 3, file a.txt, an empty message and folder
  // Docs give "3 a.txt [] Docs".
  return control().answer("FTS startSharedFolderPut", std::to_string(user) + " " + fileList(nFiles, files) + " [" +
                                                          utf8(message) + "] " + utf8(destination));
}
STDMETHODIMP getSharedFiles(unsigned int user, short nFiles, short **files) override {
  // The interface declares these names as shorts while fileList takes LPWSTR; both point to 16-bit
  // units, so the cast changes only the type.
  return control().answer("FTS getSharedFiles",
                          std::to_string(user) + " " + fileList(nFiles, reinterpret_cast<LPWSTR *>(files)));
}
STDMETHODIMP replyTransaction(unsigned int transaction, LUM_FTS_EUserReply reply, LPWSTR folder) override {
  // Only the presence of a folder is recorded, as " null" or " folder", so a test can compare the
  // line without knowing the path.
  control().record("FTS replyTransaction " + std::to_string(transaction) + " " + std::to_string(int(reply)) +
                   (folder == nullptr ? " null" : " folder"));
  return S_OK;
}
STDMETHODIMP handleFileOverwrite(unsigned int transaction, LUM_FTS_EFileOverwriteOptions option) override {
  control().record("FTS handleFileOverwrite " + std::to_string(transaction) + " " + std::to_string(int(option)));
  return S_OK;
}
STDMETHODIMP handleFileSaveAs(unsigned int transaction, LPWSTR path) override {
  // A null path is recorded as empty text here, not as "null" as the utf8 helper would write it.
  control().record("FTS handleFileSaveAs " + std::to_string(transaction) + " " +
                   win32::toUtf8(std::u16string(path ? path : u"")));
  return S_OK;
}
CE_FAKE_SERVICE_END()
CE_FAKE_SERVICE_BEGIN(FakeCHS, "CHS", CLSID_LUM_CHS_CService, LUM_CHS_IService, _LUM_CHS_IServiceEvents)
STDMETHODIMP createNewSession(short nUsers, unsigned int *users, LPWSTR subject, unsigned int *session) override {
  *session = 500;
  // The session number is always 500, so a test can fire events for the new session without asking
  // for its number.
  return control().answer("CHS createNewSession", handleList(nUsers, users) + " " + utf8(subject));
}
STDMETHODIMP respondToInvitation(unsigned int session, LUM_CHS_EChatResponses response) override {
  control().record("CHS respondToInvitation " + std::to_string(session) + " " + std::to_string(int(response)));
  return S_OK;
}
CE_FAKE_SERVICE_END()
CE_FAKE_SERVICE_BEGIN(FakeIMS, "IMS", CLSID_LUM_IMS_CService, LUM_IMS_IService, _LUM_IMS_IServiceEvents)
STDMETHODIMP sendInstantMsg(short nUsers, unsigned int *users, LPWSTR text, LPWSTR image, LPWSTR thumbnail) override {
  return control().answer("IMS sendInstantMsg", handleList(nUsers, users) + " " + utf8(text) + " " + utf8(image) +
                                                    " " + utf8(thumbnail));
}
// Hands out the test's notes in order, one for each call. With two notes waiting, the first call
// sets more to 1, the second to 0, and a third fails. A null argument fails before a note is
// taken, so nothing is lost from the queue.
STDMETHODIMP getNextMessage(LUM_IMS_TMessage *message, unsigned int *sender, char *more) override {
  std::lock_guard<std::mutex> guard(control().lock);
  std::vector<CeFakeControl::Note> &notes = control().notes;
  if (notes.empty() || message == nullptr || sender == nullptr || more == nullptr) return E_FAIL;
  // Must be a copy: the erase on the next line would leave a reference to the front element
  // pointing at something else.
  const CeFakeControl::Note note = notes.front();
  notes.erase(notes.begin());
  message->pwszText = copied(note.text);
  // A note without an image gives a null pointer rather than an empty string.
  message->pwszImage = note.image.empty() ? nullptr : copied(note.image);
  message->pwszThumbnail = nullptr;
  message->bSenderAuthenticated = 0;
  *sender = note.sender;
  *more = notes.empty() ? 0 : 1;
  return S_OK;
}
// The copy is allocated with CoTaskMemAlloc and ended by a zero, and belongs to the caller of
// getNextMessage.
static LPWSTR copied(const std::u16string &text) {
  auto *copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = 0;
  return copy;
}
CE_FAKE_SERVICE_END()
CE_FAKE_SERVICE_BEGIN(FakePSS, "PSS", CLSID_NEB_PSS_CService, NEB_PSS_IService, _NEB_PSS_IServiceEvents)
STDMETHODIMP sendRequest(unsigned int peer, int nFiles, LPWSTR *files, unsigned int *transaction) override {
  *transaction = 702;
  // This interface counts files in an int while fileList takes a short, hence the cast; it keeps
  // the number up to 32767.
  return control().answer("PSS sendRequest", std::to_string(peer) + " " + fileList(short(nFiles), files));
}
CE_FAKE_SERVICE_END()
CE_FAKE_SERVICE_BEGIN(FakePDS, "PDS", CLSID_NEB_PDS_CService, NEB_PDS_IService, _NEB_PDS_IServiceEvents)
STDMETHODIMP replyMeetingRequest(unsigned int appId, NEB_PDS_EMeetingRequestReply reply) override {
  control().record("PDS replyMeetingRequest " + std::to_string(appId) + " " + std::to_string(int(reply)));
  return S_OK;
}
CE_FAKE_SERVICE_END()
// The facade's and the debug service's events are not connected by the client.
CE_FAKE_SERVICE_BEGIN(FakeVREN, "VREN", CLSID_NEB_VREN_CVREN, NEB_VREN_IVREN, _NEB_VREN_IVRENEvents)
STDMETHODIMP addRemotePeersFromList() override {
  control().record("VREN addRemotePeersFromList");
  return S_OK;
}
STDMETHODIMP getIPAddressList(int *count, NEB_VREN_IPAddressInfo **entries) override {
  control().record("VREN getIPAddressList");
  std::lock_guard<std::mutex> guard(control().lock);
  const std::vector<std::u16string> &addresses = control().localAddresses;
  *count = int(addresses.size());
  *entries = nullptr;
  // No addresses is a success with a count of 0 and a null array, so there is nothing for the
  // caller to free.
  if (addresses.empty()) return S_OK;
  *entries = static_cast<NEB_VREN_IPAddressInfo *>(CoTaskMemAlloc(addresses.size() * sizeof(NEB_VREN_IPAddressInfo)));
  for (size_t i = 0; i < addresses.size(); ++i) {
    // At most 128 characters are copied, so the terminator written below lands at index 128 at the
    // latest.
    const std::u16string text = addresses[i].substr(0, 128);
    std::copy(text.begin(), text.end(), (*entries)[i].wszIPAddress);
    (*entries)[i].wszIPAddress[text.size()] = 0;
  }
  return S_OK;
}
CE_FAKE_SERVICE_END()
CE_FAKE_SERVICE_BEGIN(FakeDBG, "DBG", CLSID_NEB_DBG_CService, NEB_DBG_IService, _NEB_DBG_IServiceEvents)
CE_FAKE_SERVICE_END()

void fire(const std::string &service, const std::function<void(IUnknown *)> &call) {
  // The sinks are copied, each with its own reference, while the lock is held, and called after it
  // is released. A sink may therefore advise or unadvise during the event without a deadlock, and
  // stays alive until its call returns. One unadvised meanwhile by an earlier call still gets this
  // event.
  std::vector<CComPtr<IUnknown>> sinks;
  {
    std::lock_guard<std::mutex> guard(advised().lock);
    auto range = advised().sinks.equal_range(service);
    for (auto it = range.first; it != range.second; ++it)
      sinks.emplace_back(it->second);
  }
  for (const CComPtr<IUnknown> &sink : sinks)
    call(sink.p);
}

// Its static instance puts fire into the control while the library loads, before a test can obtain
// the control.
struct ControlSetUp {
  ControlSetUp() { control().fire = fire; }
} g_controlSetUp;

} // namespace

// CeFakeLog.cpp defines the same function for tests that use the stubs in their own process, so a
// program must not link both.
void ceFakeRecord(const std::string &call) { control().record(call); }

// Ties each service's class id to its fake for the class factories. A new fake needs a line here
// besides its macro block, or clients cannot create it.
BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_LUM_MMS_CService, FakeMMS)
OBJECT_ENTRY(CLSID_NEB_VREN_CVREN, FakeVREN)
OBJECT_ENTRY(CLSID_LUM_FTS_CService, FakeFTS)
OBJECT_ENTRY(CLSID_LUM_CHS_CService, FakeCHS)
OBJECT_ENTRY(CLSID_LUM_IMS_CService, FakeIMS)
OBJECT_ENTRY(CLSID_NEB_PSS_CService, FakePSS)
OBJECT_ENTRY(CLSID_NEB_DBG_CService, FakeDBG)
OBJECT_ENTRY(CLSID_NEB_PDS_CService, FakePDS)
END_OBJECT_MAP()

MARVANE_COM_SERVER_EXPORTS(ObjectMap)

extern "C" __attribute__((visibility("default"))) CeFakeControl *ceFakeControl() { return &control(); }
