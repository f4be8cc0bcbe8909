// The hand-written proxy of NEB_IApplication: each method is one bus call to the client (the
// wire is NEB_APP_Wire.h). A registered listener is exported as an object on this process's
// session-bus connection; the client calls it there without waiting, so the listener runs on the
// connection's loop thread and may call the proxy from inside its callback. The event interface
// takes Advise and never fires.
#include "NEB_APP_CApplicationProxy.h"
#include "NEB_APP_Wire.h"

#include "com_local.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <unistd.h>
#include <vector>

namespace {

using NEB_APP_wire::Method;

// Gives the listener a writable pointer into the string itself, without a copy. It is valid only
// while that string lives and is not changed. For an empty string it points at the terminator, so
// the listener still gets a proper empty text.
LPWSTR callText(std::u16string &text) { return reinterpret_cast<LPWSTR>(&text[0]); }

// One registered tool's listener, exported until the tool unregisters or the proxy goes.
class ListenerExport {
public:
  ListenerExport(NEB_IApplicationListener *listener, const std::string &path) : m_listener(listener) {
    m_listener->AddRef();
    std::shared_ptr<sdbus::IConnection> connection = com::local::clientConnection(com::local::Bus::Session);
    // Turned into an sdbus error so that registerTool's one catch covers a missing bus as well as
    // a failed export.
    if (!connection)
      throw sdbus::Error("org.freedesktop.DBus.Error.NoServer", "no session bus");
    m_connection = connection;
    m_object = sdbus::createObject(*connection, path);
    std::string iface = com::local::interfaceNameOf(IID_NEB_IApplicationListener);
    add(iface, NEB_APP_wire::kOnMemberUpdate, [this](sdbus::MethodCall &call) {
      std::vector<uint8_t> record;
      call >> record;
      // Only a whole record is a record.
      if (record.size() != NEB_APP_wire::kMemberRecordBytes)
        return;
      LUM_MMS_TUserInfo member;
      // The check above uses kMemberRecordBytes and the copy uses sizeof member, so the two must
      // stay equal.
      std::memcpy(static_cast<void *>(&member), record.data(), sizeof member);
      m_listener->onMemberUpdate(&member);
    });
    add(iface, NEB_APP_wire::kOnMessage, [this](sdbus::MethodCall &call) {
      uint32_t peer = 0;
      uint8_t local = 0;
      std::string source, target;
      std::vector<uint8_t> data;
      // The values must be read in the order the method's signature lists them; a mismatch throws
      // an sdbus error, which add() catches.
      call >> peer >> local >> source >> target >> data;
      // These strings live until the callback returns, so a listener that wants the texts later
      // has to copy them.
      std::u16string from = com::widen(source), to = com::widen(target);
      m_listener->onMessage(peer, char(local), callText(from), callText(to), int(data.size()),
                            data.empty() ? nullptr : data.data());
    });
    add(iface, NEB_APP_wire::kOnFiles, [this](sdbus::MethodCall &call) {
      uint32_t peer = 0, transfer = 0, fileSize = 0;
      uint8_t flag = 0;
      int32_t reserved = 0;
      std::string source, target, fileName;
      std::vector<uint8_t> data;
      // Here too the order of extraction is the wire order. The flag travels as a byte and becomes
      // a char only for the listener.
      call >> peer >> flag >> source >> target >> transfer >> fileName >> fileSize >> reserved >> data;
      std::u16string from = com::widen(source), to = com::widen(target), name = com::widen(fileName);
      m_listener->onFiles(peer, char(flag), callText(from), callText(to), transfer, callText(name), fileSize, reserved,
                          int(data.size()), data.empty() ? nullptr : data.data());
    });
    add(iface, NEB_APP_wire::kOnFileControl, [this](sdbus::MethodCall &call) {
      uint32_t transfer = 0, peer = 0;
      uint8_t flag = 0;
      std::string first, second;
      int32_t status = 0;
      // D-Bus has no single-precision type, so the value travels as a double and is narrowed for
      // the listener.
      double done = 0;
      call >> transfer >> peer >> flag >> first >> second >> status >> done;
      std::u16string a = com::widen(first), b = com::widen(second);
      m_listener->onFileControl(transfer, peer, char(flag), callText(a), callText(b), LUM_VREN_EFtStatus(status),
                                float(done));
    });
    // The object's methods can be called only from here on, so all four have to be added before
    // this line.
    m_object->finishRegistration();
  }
  // The object goes first, because its handlers use m_listener; the reference is given up only
  // after the object has left the bus.
  ~ListenerExport() {
    m_object.reset();
    m_listener->Release();
  }
  ListenerExport(const ListenerExport &) = delete;
  ListenerExport &operator=(const ListenerExport &) = delete;

private:
  // The handler keeps its own copy of the body, since it runs long after add has returned.
  void add(const std::string &iface, const Method &method, std::function<void(sdbus::MethodCall &)> body) {
    m_object->registerMethod(iface, method.name, method.in, method.out, [body](sdbus::MethodCall call) {
      // Only this user's processes (the client) may call a tool's listener.
      try {
        if (call.getCredsUid() != getuid())
          return;
        body(call);
      } catch (const sdbus::Error &) {
        // a malformed call is dropped
      }
    });
  }

  NEB_IApplicationListener *m_listener;
  // Declared before m_object so that it is destroyed after it: the object needs its connection
  // until it is gone.
  std::shared_ptr<sdbus::IConnection> m_connection;
  std::unique_ptr<sdbus::IObject> m_object;
};

// Shared by all proxies of the process, so that two of them cannot export listeners under the same
// path.
std::atomic<unsigned> g_nextListener{0};

// One object serves as the application, the connection point container and the connection point,
// all under a single reference count. It is created with a count of 1 and deletes itself in
// Release. Bus calls go through call(); registered listeners and event sinks are kept in maps
// until they are removed or the proxy goes.
class NEB_CApplicationProxy final : public NEB_IApplication, public IConnectionPointContainer, public IConnectionPoint {
public:
  HRESULT open(REFCLSID clsid) { return m_channel.open(clsid, IID_NEB_IApplication); }

  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    if (ppv == nullptr)
      return E_POINTER;
    *ppv = nullptr;
    // IUnknown is answered with the same pointer as NEB_IApplication. COM compares IUnknown
    // pointers to tell whether two interfaces belong to one object, and this class inherits
    // IUnknown more than once.
    if (riid == IID_IUnknown || riid == IID_NEB_IApplication)
      *ppv = static_cast<NEB_IApplication *>(this);
    else if (riid == IID_IConnectionPointContainer)
      *ppv = static_cast<IConnectionPointContainer *>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is copied first, as m_refs no longer exists once the object has been deleted.
    ULONG left = --m_refs;
    if (left == 0)
      delete this;
    return left;
  }

  STDMETHODIMP getVersion(int *pMajor, int *pMinor) override {
    int32_t major = 0, minor = 0;
    HRESULT hr = call(NEB_APP_wire::kGetVersion, nullptr, [&](sdbus::MethodReply &reply) { reply >> major >> minor; });
    // The outputs are written only on success, and a caller that wants just one of the numbers may
    // pass null for the other.
    if (SUCCEEDED(hr)) {
      if (pMajor != nullptr)
        *pMajor = major;
      if (pMinor != nullptr)
        *pMinor = minor;
    }
    return hr;
  }
  STDMETHODIMP postCommand(int nCommand, int nValues, int *pValues) override {
    std::vector<int32_t> values;
    if (nValues > 0 && pValues != nullptr)
      values.assign(pValues, pValues + nValues);
    // Keeps the count in line with the list: a count of 5 with a null pointer is sent as 0 with an
    // empty list. A zero or negative count goes out unchanged, also with an empty list.
    const int32_t number = nValues > 0 && pValues == nullptr ? 0 : int32_t(nValues);
    return call(NEB_APP_wire::kPostCommand,
                [&](sdbus::MethodCall &c) { c << int32_t(nCommand) << number << values; });
  }
  STDMETHODIMP getMembers(int *pCount, LUM_MMS_TUserInfo **ppMembers) override {
    if (pCount == nullptr || ppMembers == nullptr)
      return E_POINTER;
    *pCount = 0;
    *ppMembers = nullptr;
    std::vector<std::vector<uint8_t>> records;
    HRESULT hr = call(NEB_APP_wire::kGetMembers, nullptr, [&](sdbus::MethodReply &reply) { reply >> records; });
    if (FAILED(hr))
      return hr;
    // All records are checked before the block is allocated, so one bad record fails the whole
    // call with nothing to free and the outputs still 0 and null.
    for (const auto &record : records) {
      if (record.size() != NEB_APP_wire::kMemberRecordBytes)
        return E_UNEXPECTED; // not a member record
    }
    // The extra element keeps the size above zero when there are no members, so success always
    // returns a real block. Three members get room for four, with the last left unfilled. The
    // caller owns the block and frees it with CoTaskMemFree.
    auto *block = static_cast<LUM_MMS_TUserInfo *>(CoTaskMemAlloc(sizeof(LUM_MMS_TUserInfo) * (records.size() + 1)));
    if (block == nullptr)
      return E_OUTOFMEMORY;
    for (size_t i = 0; i < records.size(); ++i)
      std::memcpy(static_cast<void *>(&block[i]), records[i].data(), sizeof(LUM_MMS_TUserInfo));
    *pCount = int(records.size());
    *ppMembers = block;
    return S_OK;
  }
  STDMETHODIMP registerTool(LPWSTR pName, NEB_IApplicationListener *pListener, int nFirst, int nSecond,
                            int *pToolId) override {
    if (pName == nullptr || pListener == nullptr || pToolId == nullptr)
      return E_POINTER;
    // In process 4242 the first listener gets /org/marvane/Listener/4242_1 and the next one
    // 4242_2.
    std::string path = "/org/marvane/Listener/" + std::to_string(getpid()) + "_" + std::to_string(++g_nextListener);
    std::unique_ptr<ListenerExport> exported;
    try {
      // The export comes before the registration call, because the client may call the listener as
      // soon as it knows the path.
      exported = std::make_unique<ListenerExport>(pListener, path);
    } catch (const sdbus::Error &) {
      return RPC_E_DISCONNECTED;
    }
    int32_t id = -1;
    std::string name = com::narrow(reinterpret_cast<LPCOLESTR>(pName));
    HRESULT hr = call(
        NEB_APP_wire::kRegisterTool,
        [&](sdbus::MethodCall &c) { c << name << sdbus::ObjectPath(path) << int32_t(nFirst) << int32_t(nSecond); },
        [&](sdbus::MethodReply &reply) { reply >> id; });
    // On failure the local export is destroyed on return, which takes the object off the bus
    // again, and *pToolId is left alone.
    if (FAILED(hr))
      return hr;
    *pToolId = id;
    // The lock is taken only after the bus call, so a callback that uses the proxy meanwhile does
    // not block on it.
    std::lock_guard guard(m_lock);
    m_listeners[id] = std::move(exported);
    return S_OK;
  }
  STDMETHODIMP unregisterTool(int nToolId) override {
    // The result is only passed on: the local entry is retired below even when the call fails.
    HRESULT hr = call(NEB_APP_wire::kUnregisterTool, [&](sdbus::MethodCall &c) { c << int32_t(nToolId); });
    // A listener may unregister from inside its own call: its export stays until the proxy goes.
    std::lock_guard guard(m_lock);
    auto found = m_listeners.find(nToolId);
    if (found != m_listeners.end()) {
      // Moved rather than destroyed, since destroying it here could remove the very object whose
      // handler is still running.
      m_retired.push_back(std::move(found->second));
      m_listeners.erase(found);
    }
    return hr;
  }
  STDMETHODIMP sendMessage(int nToolId, unsigned int hPeer, LPWSTR pTargetTool, int nSize,
                           unsigned char *pData) override {
    if (pData == nullptr || pTargetTool == nullptr)
      return E_POINTER;
    // Accepts 0 to 10000 bytes; 10001 is refused here without a bus call. Null data is refused
    // above even for size 0.
    if (nSize < 0 || nSize > int(NEB_TOOL_DATA_MAX_WIRE))
      return HRESULT(0x80040001u);
    std::vector<uint8_t> data(pData, pData + nSize);
    std::string target = com::narrow(reinterpret_cast<LPCOLESTR>(pTargetTool));
    return call(NEB_APP_wire::kSendMessage,
                [&](sdbus::MethodCall &c) { c << int32_t(nToolId) << uint32_t(hPeer) << target << data; });
  }
  STDMETHODIMP sendFiles(int nToolId, unsigned int hPeer, LPWSTR pTargetTool, LPWSTR pFilePath, int nSize,
                         unsigned char *pData, unsigned int *phTransfer) override {
    if (pTargetTool == nullptr || pFilePath == nullptr || phTransfer == nullptr)
      return E_POINTER;
    // Unlike sendMessage, this accepts null data when the size is 0 and then sends an empty block.
    if (nSize < 0 || nSize > int(NEB_TOOL_DATA_MAX_WIRE) || (nSize > 0 && pData == nullptr))
      return HRESULT(0x80040001u);
    std::vector<uint8_t> data;
    if (nSize > 0)
      data.assign(pData, pData + nSize);
    std::string target = com::narrow(reinterpret_cast<LPCOLESTR>(pTargetTool));
    std::string path = com::narrow(reinterpret_cast<LPCOLESTR>(pFilePath));
    uint32_t transfer = 0;
    HRESULT hr = call(
        NEB_APP_wire::kSendFiles,
        [&](sdbus::MethodCall &c) { c << int32_t(nToolId) << uint32_t(hPeer) << target << path << data; },
        [&](sdbus::MethodReply &reply) { reply >> transfer; });
    // A failed call leaves *phTransfer untouched.
    if (SUCCEEDED(hr))
      *phTransfer = transfer;
    return hr;
  }
  STDMETHODIMP fileControl(int nToolId, unsigned int hTransfer, unsigned int hSecond, LUM_VREN_EFtControlCodes eCode,
                           int *pResult) override {
    if (pResult == nullptr)
      return E_POINTER;
    // *pResult is input as well as output: its value goes out with the request, so the caller must
    // set it first. It is replaced only on success.
    int32_t result = *pResult;
    HRESULT hr = call(
        NEB_APP_wire::kFileControl,
        [&](sdbus::MethodCall &c) { c << int32_t(nToolId) << uint32_t(hTransfer) << uint32_t(hSecond) << int32_t(eCode) << result; },
        [&](sdbus::MethodReply &reply) { reply >> result; });
    if (SUCCEEDED(hr))
      *pResult = result;
    return hr;
  }

  // The one connection point: _NEB_IApplicationEvents. It keeps its sinks and never calls them.
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints **ppEnum) override {
    if (ppEnum != nullptr)
      *ppEnum = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint **ppCP) override {
    if (ppCP == nullptr)
      return E_POINTER;
    *ppCP = nullptr;
    if (!(riid == IID__NEB_IApplicationEvents))
      return CONNECT_E_NOCONNECTION;
    *ppCP = static_cast<IConnectionPoint *>(this);
    // The connection point is the proxy itself, so holding it keeps the whole proxy alive.
    AddRef();
    return S_OK;
  }
  STDMETHODIMP GetConnectionInterface(IID *pIID) override {
    if (pIID == nullptr)
      return E_POINTER;
    *pIID = IID__NEB_IApplicationEvents;
    return S_OK;
  }
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer **ppCPC) override {
    if (ppCPC == nullptr)
      return E_POINTER;
    *ppCPC = static_cast<IConnectionPointContainer *>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP Advise(IUnknown *pUnkSink, DWORD *pdwCookie) override {
    if (pdwCookie == nullptr)
      return E_POINTER;
    *pdwCookie = 0;
    if (pUnkSink == nullptr)
      return E_POINTER;
    IUnknown *sink = nullptr;
    // The reference this returns belongs to m_sinks and is released by Unadvise or by the
    // destructor.
    if (FAILED(pUnkSink->QueryInterface(IID__NEB_IApplicationEvents, reinterpret_cast<void **>(&sink))))
      return CONNECT_E_CANNOTCONNECT;
    std::lock_guard guard(m_lock);
    // Incremented before use, so the first cookie is 1; the 0 written above stands for no
    // connection.
    DWORD cookie = ++m_nextCookie;
    m_sinks[cookie] = sink;
    *pdwCookie = cookie;
    return S_OK;
  }
  STDMETHODIMP Unadvise(DWORD dwCookie) override {
    IUnknown *sink = nullptr;
    {
      std::lock_guard guard(m_lock);
      auto found = m_sinks.find(dwCookie);
      if (found == m_sinks.end())
        return CONNECT_E_NOCONNECTION;
      sink = found->second;
      m_sinks.erase(found);
    }
    // Released outside the lock: a last Release can run the sink's own code, and if that called
    // Advise or Unadvise it would deadlock on m_lock.
    sink->Release();
    return S_OK;
  }
  STDMETHODIMP EnumConnections(IEnumConnections **ppEnum) override {
    if (ppEnum != nullptr)
      *ppEnum = nullptr;
    return E_NOTIMPL;
  }

private:
  // The client checks sizes too; a block above its limit is not worth sending.
  static constexpr unsigned NEB_TOOL_DATA_MAX_WIRE = 10000;

  // Private, so that the object can end only through Release.
  ~NEB_CApplicationProxy() {
    // The channel's release lets the client forget this tool's registrations.
    m_channel.close();
    for (auto &entry : m_sinks)
      entry.second->Release();
    m_listeners.clear();
    m_retired.clear();
  }

  // A null fill sends the call without arguments, and without a read function the reply's content
  // is ignored. The result is the channel's own.
  HRESULT call(const Method &method, const std::function<void(sdbus::MethodCall &)> &fill,
               const std::function<void(sdbus::MethodReply &)> &read = nullptr) {
    return m_channel.call(method.name, fill, read);
  }

  std::atomic<ULONG> m_refs{1};
  com::local::ProxyChannel m_channel;
  // Guards the listener and sink containers and m_nextCookie. It is not recursive and is not held
  // during a bus call.
  std::mutex m_lock;
  std::map<int, std::unique_ptr<ListenerExport>> m_listeners;
  // Exports of unregistered tools, kept alive until the destructor runs.
  std::vector<std::unique_ptr<ListenerExport>> m_retired;
  std::map<DWORD, IUnknown *> m_sinks;
  DWORD m_nextCookie = 0;
};

} // namespace

HRESULT NEB_APP_createApplicationProxy(REFCLSID clsid, REFIID riid, void **ppv) {
  if (ppv == nullptr)
    return E_POINTER;
  *ppv = nullptr;
  auto *proxy = new (std::nothrow) NEB_CApplicationProxy;
  if (proxy == nullptr)
    return E_OUTOFMEMORY;
  // The new proxy starts with one reference, held by this function. On success QueryInterface adds
  // the caller's and the Release below drops ours: 1, 2, 1. If open or QueryInterface fails, the
  // same Release takes the count to 0 and deletes the proxy, and *ppv stays null.
  HRESULT hr = proxy->open(clsid);
  if (SUCCEEDED(hr))
    hr = proxy->QueryInterface(riid, ppv);
  proxy->Release();
  return hr;
}

void NEB_APP_registerApplicationProxy() {
  com::local::registerProxy(IID_NEB_IApplication, NEB_APP_createApplicationProxy);
}
