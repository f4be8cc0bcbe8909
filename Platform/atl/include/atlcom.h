// Our ATL stand-in, its objects: object roots, CComObject, class factories (the ordinary one and
// the service factory that hands out the one object of its class), interface maps, connection
// points with their Fire helper, and the exports of a server library.
#pragma once

#include "atlbase.h"

#include <climits>
#include <vector>

// ---- object roots ----

class CComObjectRootBase {
public:
  HRESULT FinalConstruct() { return S_OK; }
  void FinalRelease() {}
  // Called as the object starts to be destroyed, before FinalRelease.
  static void _OnObjectDestroying(void *) {}

  // A reference for a holder that keeps no reference of its own (a cache): refused once the
  // count has reached 0, because the object is then on its way out.
  bool InternalAddRefIfAlive() {
    LONG count = m_dwRef.load();
    while (count > 0) {
      if (m_dwRef.compare_exchange_weak(count, count + 1))
        return true;
    }
    return false;
  }

  std::atomic<LONG> m_dwRef{0};
};

template <class ThreadModel> class CComObjectRootEx : public CComObjectRootBase {
public:
  typedef ThreadModel _ThreadModel;
  ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
  ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }

  // The object lock: recursive for its owner.
  void Lock() { m_critsec.Lock(); }
  void Unlock() { m_critsec.Unlock(); }

  class ObjectLock {
  public:
    explicit ObjectLock(CComObjectRootEx *owner) : m_owner(owner) { m_owner->Lock(); }
    ~ObjectLock() { m_owner->Unlock(); }
    ObjectLock(const ObjectLock &) = delete;
    ObjectLock &operator=(const ObjectLock &) = delete;

  private:
    CComObjectRootEx *m_owner;
  };

  typename ThreadModel::AutoCriticalSection m_critsec;
};

typedef CComObjectRootEx<CComMultiThreadModel> CComObjectRoot;

// ---- interface maps ----
// The first entry answers IUnknown, so every query for IUnknown gives the same pointer.

#define BEGIN_COM_MAP(x)                                                                                     \
public:                                                                                                      \
  HRESULT _InternalQueryInterface(REFIID iid, void **ppvObject) {                                            \
    if (!ppvObject)                                                                                          \
      return E_POINTER;                                                                                      \
    *ppvObject = nullptr;                                                                                    \
    IUnknown *firstEntry_ = nullptr;                                                                         \
    (void)firstEntry_;

#define COM_INTERFACE_ENTRY_IID(iidOfEntry, I)                                                               \
  {                                                                                                          \
    I *entry_ = static_cast<I *>(this);                                                                      \
    if (!firstEntry_)                                                                                        \
      firstEntry_ = entry_;                                                                                  \
    if (!*ppvObject && iid == (iidOfEntry))                                                                  \
      *ppvObject = entry_;                                                                                   \
  }
#define COM_INTERFACE_ENTRY(I) COM_INTERFACE_ENTRY_IID(__uuidof(I), I)
#define COM_INTERFACE_ENTRY2(I, Via)                                                                         \
  {                                                                                                          \
    I *entry_ = static_cast<I *>(static_cast<Via *>(this));                                                  \
    if (!firstEntry_)                                                                                        \
      firstEntry_ = entry_;                                                                                  \
    if (!*ppvObject && iid == __uuidof(I))                                                                   \
      *ppvObject = entry_;                                                                                   \
  }
// Delegates the IID to an aggregated inner object; a null inner object answers nothing.
#define COM_INTERFACE_ENTRY_AGGREGATE(iidOfEntry, punk)                                                      \
  if (!*ppvObject && iid == (iidOfEntry) && (punk))                                                          \
    return (punk)->QueryInterface(iid, ppvObject);

#define END_COM_MAP()                                                                                        \
  if (!*ppvObject && iid == IID_IUnknown)                                                                    \
    *ppvObject = firstEntry_;                                                                                \
  if (!*ppvObject)                                                                                           \
    return E_NOINTERFACE;                                                                                    \
  static_cast<IUnknown *>(*ppvObject)->AddRef();                                                             \
  return S_OK;                                                                                               \
  }                                                                                                          \
  IUnknown *GetUnknown() {                                                                                   \
    void *unknown = nullptr;                                                                                 \
    if (FAILED(_InternalQueryInterface(IID_IUnknown, &unknown)))                                             \
      return nullptr;                                                                                        \
    static_cast<IUnknown *>(unknown)->Release();                                                             \
    return static_cast<IUnknown *>(unknown);                                                                 \
  }

// ---- CComObject: the counted object of a class ----

template <class Base> class CComObject final : public Base {
public:
  CComObject(void * = nullptr) { _Module.Lock(); }
  // Destruction: the class's cache forgets it, FinalRelease, the module lock drops, then the
  // members and bases go.
  ~CComObject() {
    this->m_dwRef = -LONG(INT32_MAX / 2);
    Base::_OnObjectDestroying(this);
    this->FinalRelease();
    _Module.Unlock();
  }

  STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
  STDMETHOD_(ULONG, Release)() override {
    ULONG left = this->InternalRelease();
    if (left == 0)
      delete this;
    return left;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void **ppvObject) override {
    return this->_InternalQueryInterface(iid, ppvObject);
  }
  template <class Q> HRESULT QueryInterface(Q **pp) { return QueryInterface(__uuidof(Q), (void **)pp); }

  // A new object with a count of 0 after FinalConstruct; a failing FinalConstruct destroys it
  // again (FinalRelease runs) and its HRESULT is returned.
  static HRESULT CreateInstance(CComObject<Base> **pp) {
    if (!pp)
      return E_POINTER;
    *pp = nullptr;
    auto *object = new (std::nothrow) CComObject<Base>();
    if (!object)
      return E_OUTOFMEMORY;
    object->InternalAddRef();
    HRESULT hr = object->FinalConstruct();
    object->InternalRelease();
    if (FAILED(hr)) {
      delete object;
      return hr;
    }
    *pp = object;
    return hr;
  }
};

// The module's cached class factory: the module holds one reference, and every further
// reference keeps the module locked.
template <class Base> class CComObjectCached final : public Base {
public:
  ~CComObjectCached() {
    this->m_dwRef = -LONG(INT32_MAX / 2);
    this->FinalRelease();
  }
  STDMETHOD_(ULONG, AddRef)() override {
    ULONG count = this->InternalAddRef();
    if (count == 2)
      _Module.Lock();
    return count;
  }
  STDMETHOD_(ULONG, Release)() override {
    ULONG count = this->InternalRelease();
    if (count == 0)
      delete this;
    else if (count == 1)
      _Module.Unlock();
    return count;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void **ppvObject) override {
    return this->_InternalQueryInterface(iid, ppvObject);
  }
};

// ---- class factories ----

class CComClassFactoryBase : public CComObjectRootEx<CComMultiThreadModel>, public IClassFactory {
public:
  BEGIN_COM_MAP(CComClassFactoryBase)
  COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()

  STDMETHOD(LockServer)(BOOL fLock) override {
    if (fLock)
      _Module.Lock();
    else
      _Module.Unlock();
    return S_OK;
  }
};

template <class Factory> HRESULT createCachedFactory(IUnknown **ppFactory) {
  auto *factory = new (std::nothrow) CComObjectCached<Factory>();
  if (!factory)
    return E_OUTOFMEMORY;
  factory->AddRef();
  *ppFactory = static_cast<IClassFactory *>(factory);
  return S_OK;
}

// The ordinary factory: a new object for every CreateInstance. Aggregation is not supported.
template <class T> class CComClassFactory : public CComClassFactoryBase {
public:
  STDMETHOD(CreateInstance)(IUnknown *pUnkOuter, REFIID riid, void **ppvObject) override {
    if (!ppvObject)
      return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter)
      return CLASS_E_NOAGGREGATION;
    CComObject<T> *object = nullptr;
    HRESULT hr = CComObject<T>::CreateInstance(&object);
    if (FAILED(hr))
      return hr;
    object->AddRef();
    hr = object->QueryInterface(riid, ppvObject);
    object->Release();
    return hr;
  }
  static HRESULT CreateFactory(IUnknown **ppFactory) { return createCachedFactory<CComClassFactory<T>>(ppFactory); }
};

// The factory of a service: one object of the class per process at a time. The cache holds no
// reference: the object dies with its last client and the next creation makes a fresh one.
// Creation is serialised, so two threads creating the class at once get the same object.
template <class T> class CComClassFactoryService : public CComClassFactoryBase {
public:
  STDMETHOD(CreateInstance)(IUnknown *pUnkOuter, REFIID riid, void **ppvObject) override {
    if (!ppvObject)
      return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter)
      return CLASS_E_NOAGGREGATION;
    std::lock_guard guard(cacheLock());
    CComObject<T> *object = cached();
    if (object && object->InternalAddRefIfAlive()) {
      HRESULT hr = object->QueryInterface(riid, ppvObject);
      object->Release();
      return hr;
    }
    object = nullptr;
    HRESULT hr = CComObject<T>::CreateInstance(&object);
    if (FAILED(hr))
      return hr;
    cached() = object;
    // The caller's query gives the object its first reference; when the query fails the object
    // has no holder and goes again.
    object->AddRef();
    hr = object->QueryInterface(riid, ppvObject);
    object->Release();
    return hr;
  }

  static HRESULT CreateFactory(IUnknown **ppFactory) {
    return createCachedFactory<CComClassFactoryService<T>>(ppFactory);
  }

  // The object of the class while it lives (no reference is added), else null.
  static CComObject<T> *&cached() {
    static CComObject<T> *object = nullptr;
    return object;
  }
  static void forget(void *object) {
    std::lock_guard guard(cacheLock());
    if (cached() == object)
      cached() = nullptr;
  }

private:
  static std::recursive_mutex &cacheLock() {
    static std::recursive_mutex lock;
    return lock;
  }
};

#define DECLARE_CLASSFACTORY() typedef CComClassFactory<_CoClass> _ClassFactoryCreatorClass;
// One object of the class per process, shared by every creator while it lives.
#define DECLARE_CLASSFACTORY_SERVICE(T)                                                                      \
  typedef CComClassFactoryService<T> _ClassFactoryCreatorClass;                                              \
  static void _OnObjectDestroying(void *object) { CComClassFactoryService<T>::forget(object); }

// Registration from a registry script of ours (com_register.h).
#define DECLARE_REGISTRY_SCRIPT(script)                                                                      \
  static HRESULT UpdateRegistry(BOOL bRegister) { return _Module.UpdateRegistryFromScript(script, bRegister); }
#define DECLARE_NO_REGISTRY()                                                                                \
  static HRESULT UpdateRegistry(BOOL) { return S_OK; }

template <class T, const CLSID *pclsid> class CComCoClass {
public:
  typedef T _CoClass;
  typedef CComClassFactory<T> _ClassFactoryCreatorClass;
  static const CLSID &GetObjectCLSID() { return *pclsid; }
};

// ---- error info ----

template <const IID *piid> class ISupportErrorInfoImpl : public ISupportErrorInfo {
public:
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override { return riid == *piid ? S_OK : S_FALSE; }
};

// ---- connection points ----

// The sinks of one connection point; a cookie is the sink's index + 1. Guarded by the owner's
// object lock.
class CComDynamicUnkArray {
public:
  int GetSize() const { return int(m_sinks.size()); }
  IUnknown *GetAt(int index) const { return index >= 0 && index < GetSize() ? m_sinks[size_t(index)] : nullptr; }
  // The cookie of the added sink; 0 when memory runs out.
  DWORD Add(IUnknown *sink) {
    for (size_t i = 0; i < m_sinks.size(); ++i) {
      if (!m_sinks[i]) {
        m_sinks[i] = sink;
        return DWORD(i + 1);
      }
    }
    try {
      m_sinks.push_back(sink);
    } catch (const std::bad_alloc &) {
      return 0;
    }
    return DWORD(m_sinks.size());
  }
  // The sink of the cookie, taken out of the list; null when the cookie names none.
  IUnknown *Remove(DWORD cookie) {
    if (cookie == 0 || cookie > m_sinks.size())
      return nullptr;
    IUnknown *sink = m_sinks[cookie - 1];
    m_sinks[cookie - 1] = nullptr;
    return sink;
  }

private:
  std::vector<IUnknown *> m_sinks;
};

// A snapshot of a connection point's sinks; each pUnk handed out carries a reference.
class CComEnumConnections : public CComObjectRootEx<CComMultiThreadModel>, public IEnumConnections {
public:
  BEGIN_COM_MAP(CComEnumConnections)
  COM_INTERFACE_ENTRY(IEnumConnections)
  END_COM_MAP()

  void FinalRelease() {
    for (CONNECTDATA &data : m_items)
      data.pUnk->Release();
  }
  // Takes over the references of `items`.
  void Init(std::vector<CONNECTDATA> items) { m_items = std::move(items); }

  STDMETHOD(Next)(ULONG cConnections, LPCONNECTDATA rgcd, ULONG *pcFetched) override {
    if (!rgcd || (cConnections > 1 && !pcFetched))
      return E_POINTER;
    ULONG fetched = 0;
    for (; fetched < cConnections && m_next < m_items.size(); ++fetched, ++m_next) {
      rgcd[fetched] = m_items[m_next];
      rgcd[fetched].pUnk->AddRef();
    }
    if (pcFetched)
      *pcFetched = fetched;
    return fetched == cConnections ? S_OK : S_FALSE;
  }
  STDMETHOD(Skip)(ULONG cConnections) override {
    size_t left = m_items.size() - m_next;
    m_next += cConnections < left ? cConnections : left;
    return cConnections <= left ? S_OK : S_FALSE;
  }
  STDMETHOD(Reset)() override {
    m_next = 0;
    return S_OK;
  }
  STDMETHOD(Clone)(IEnumConnections **ppEnum) override {
    if (!ppEnum)
      return E_POINTER;
    *ppEnum = nullptr;
    CComObject<CComEnumConnections> *copy = nullptr;
    HRESULT hr = CComObject<CComEnumConnections>::CreateInstance(&copy);
    if (FAILED(hr))
      return hr;
    for (CONNECTDATA &data : m_items)
      data.pUnk->AddRef();
    copy->Init(m_items);
    copy->m_next = m_next;
    copy->AddRef();
    *ppEnum = copy;
    return S_OK;
  }

private:
  std::vector<CONNECTDATA> m_items;
  size_t m_next = 0;
};

// Finds a connection point of an object by its event IID.
template <const IID *piid> class _ICPLocator {
public:
  virtual IConnectionPoint *_LocateCP() = 0;

protected:
  ~_ICPLocator() = default;
};

// A connection point for the event interface *piid of the object T. Its sink list is guarded by
// T's object lock; sinks are called without that lock held.
template <class T, const IID *piid, class CDV = CComDynamicUnkArray>
class IConnectionPointImpl : public _ICPLocator<piid>, public IConnectionPoint {
public:
  IConnectionPoint *_LocateCP() override { return this; }

  STDMETHOD(GetConnectionInterface)(IID *pIID) override {
    if (!pIID)
      return E_POINTER;
    *pIID = *piid;
    return S_OK;
  }
  STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer **ppCPC) override {
    if (!ppCPC)
      return E_POINTER;
    *ppCPC = static_cast<IConnectionPointContainer *>(static_cast<T *>(this));
    (*ppCPC)->AddRef();
    return S_OK;
  }
  STDMETHOD(Advise)(IUnknown *pUnkSink, DWORD *pdwCookie) override {
    if (!pdwCookie)
      return E_POINTER;
    *pdwCookie = 0;
    if (!pUnkSink)
      return E_POINTER;
    IUnknown *sink = nullptr;
    if (FAILED(pUnkSink->QueryInterface(*piid, reinterpret_cast<void **>(&sink))) || !sink)
      return CONNECT_E_CANNOTCONNECT;
    T *owner = static_cast<T *>(this);
    owner->Lock();
    DWORD cookie = m_vec.Add(sink);
    owner->Unlock();
    if (cookie == 0) {
      sink->Release();
      return CONNECT_E_ADVISELIMIT;
    }
    *pdwCookie = cookie;
    return S_OK;
  }
  STDMETHOD(Unadvise)(DWORD dwCookie) override {
    T *owner = static_cast<T *>(this);
    owner->Lock();
    IUnknown *sink = m_vec.Remove(dwCookie);
    owner->Unlock();
    if (!sink)
      return CONNECT_E_NOCONNECTION;
    sink->Release();
    return S_OK;
  }
  STDMETHOD(EnumConnections)(IEnumConnections **ppEnum) override {
    if (!ppEnum)
      return E_POINTER;
    *ppEnum = nullptr;
    CComObject<CComEnumConnections> *enumerator = nullptr;
    HRESULT hr = CComObject<CComEnumConnections>::CreateInstance(&enumerator);
    if (FAILED(hr))
      return hr;
    std::vector<CONNECTDATA> items;
    T *owner = static_cast<T *>(this);
    owner->Lock();
    for (int i = 0; i < m_vec.GetSize(); ++i) {
      if (IUnknown *sink = m_vec.GetAt(i)) {
        sink->AddRef();
        items.push_back(CONNECTDATA{sink, DWORD(i + 1)});
      }
    }
    owner->Unlock();
    enumerator->Init(std::move(items));
    enumerator->AddRef();
    *ppEnum = enumerator;
    return S_OK;
  }

  // The body of a Fire_ function: reads the number of connections once, then for each index
  // takes the sink under the object lock with a reference, and calls `call(sink)` after leaving
  // the lock. A sink unadvised meanwhile is skipped. Returns the HRESULT of the last call.
  template <class Sink, class Call> HRESULT FireEach(Call &&call) {
    T *owner = static_cast<T *>(this);
    owner->Lock();
    int count = m_vec.GetSize();
    owner->Unlock();
    HRESULT hr = S_OK;
    for (int i = 0; i < count; ++i) {
      owner->Lock();
      IUnknown *sink = m_vec.GetAt(i);
      if (sink)
        sink->AddRef();
      owner->Unlock();
      if (!sink)
        continue;
      hr = call(static_cast<Sink *>(sink));
      sink->Release();
    }
    return hr;
  }

protected:
  // Drops the sinks still advised when the object goes.
  ~IConnectionPointImpl() {
    for (int i = 0; i < m_vec.GetSize(); ++i) {
      if (IUnknown *sink = m_vec.GetAt(i))
        sink->Release();
    }
  }

  CDV m_vec;
};

template <class T> class IConnectionPointContainerImpl : public IConnectionPointContainer {
public:
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints **ppEnum) override {
    if (ppEnum)
      *ppEnum = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint **ppCP) override {
    if (!ppCP)
      return E_POINTER;
    *ppCP = static_cast<T *>(this)->_FindConnectionPoint(riid);
    if (!*ppCP)
      return CONNECT_E_NOCONNECTION;
    (*ppCP)->AddRef();
    return S_OK;
  }
};

#define BEGIN_CONNECTION_POINT_MAP(x)                                                                        \
  IConnectionPoint *_FindConnectionPoint(REFIID riid) {
#define CONNECTION_POINT_ENTRY(iid)                                                                          \
  if (riid == iid)                                                                                           \
    return static_cast<_ICPLocator<&iid> *>(this)->_LocateCP();
#define END_CONNECTION_POINT_MAP()                                                                           \
  return nullptr;                                                                                            \
  }

// ---- the exports of a server library ----
// After `CComModule _Module;` and the object map, in one source file of the library:
//   MARVANE_COM_SERVER_EXPORTS(ObjectMap)
// The module is initialised when the library is loaded and terminated when it is unloaded.
#define MARVANE_COM_SERVER_EXPORTS(objectMap)                                                                \
  namespace {                                                                                                \
  struct ComModuleLifetime {                                                                                 \
    ComModuleLifetime() { _Module.Init(objectMap); }                                                         \
    ~ComModuleLifetime() { _Module.Term(); }                                                                 \
  } g_comModuleLifetime;                                                                                     \
  }                                                                                                          \
  extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid,  \
                                                                              LPVOID *ppv) {                 \
    return _Module.GetClassObject(rclsid, riid, ppv);                                                        \
  }                                                                                                          \
  extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return _Module.DllCanUnloadNow(); } \
  extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {                           \
    return _Module.RegisterServer(TRUE);                                                                     \
  }                                                                                                          \
  extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {                         \
    return _Module.UnregisterServer(TRUE);                                                                   \
  }
