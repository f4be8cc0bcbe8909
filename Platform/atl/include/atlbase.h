// Our ATL stand-in, its base: critical sections, the thread model, smart pointers and the
// module object that counts the locks of one server library.
//
// Every binary that builds COM objects with this layer defines one `CComModule _Module;`. It is
// hidden per library, and server libraries are built with hidden visibility (see
// marvane_com_server in Platform/com/CMakeLists.txt), so each library counts its own locks.
#pragma once

#include "objbase.h"
#include "com_register.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#define ATL_NO_VTABLE
#define ATLASSERT(expr) ((void)0)

// A recursive critical section for the owning thread.
class CComCriticalSection {
public:
  HRESULT Init() { return S_OK; }
  HRESULT Term() { return S_OK; }
  HRESULT Lock() {
    m_mutex.lock();
    return S_OK;
  }
  HRESULT Unlock() {
    m_mutex.unlock();
    return S_OK;
  }

private:
  std::recursive_mutex m_mutex;
};
typedef CComCriticalSection CComAutoCriticalSection;

// Objects are free-threaded: counts are atomic and the object lock is a real critical section.
class CComMultiThreadModel {
public:
  static ULONG Increment(std::atomic<LONG> *p) { return ULONG(++*p); }
  static ULONG Decrement(std::atomic<LONG> *p) { return ULONG(--*p); }
  typedef CComCriticalSection AutoCriticalSection;
  typedef CComCriticalSection CriticalSection;
};
typedef CComMultiThreadModel CComObjectThreadModel;
typedef CComMultiThreadModel CComGlobalsThreadModel;

// One class of a server library: its id, its registration and its cached class factory.
struct _ATL_OBJMAP_ENTRY {
  const CLSID *pclsid;
  HRESULT (*pfnUpdateRegistry)(BOOL bRegister);
  HRESULT (*pfnCreateClassFactory)(IUnknown **ppFactory);
  IUnknown *pCF;
};

#define BEGIN_OBJECT_MAP(x) static _ATL_OBJMAP_ENTRY x[] = {
#define OBJECT_ENTRY(clsid, class) {&clsid, &class ::UpdateRegistry, &class ::_ClassFactoryCreatorClass::CreateFactory, nullptr},
#define END_OBJECT_MAP()                                                                                     \
  { nullptr, nullptr, nullptr, nullptr }                                                                     \
  }                                                                                                          \
  ;

class CComModule {
public:
  HRESULT Init(_ATL_OBJMAP_ENTRY *objectMap, HINSTANCE = nullptr) {
    m_objectMap = objectMap;
    return S_OK;
  }
  // Drops the module's own references on the class factories.
  void Term() {
    std::lock_guard guard(m_factoriesLock);
    for (_ATL_OBJMAP_ENTRY *entry = m_objectMap; entry && entry->pclsid; ++entry) {
      if (entry->pCF) {
        entry->pCF->Release();
        entry->pCF = nullptr;
      }
    }
  }

  // Raised while an object of the module lives, by LockServer and by a client holding a class factory.
  LONG Lock() { return ++m_lockCount; }
  LONG Unlock() { return --m_lockCount; }
  LONG GetLockCount() const { return m_lockCount.load(); }

  HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv) {
    if (!ppv)
      return E_POINTER;
    *ppv = nullptr;
    std::lock_guard guard(m_factoriesLock);
    for (_ATL_OBJMAP_ENTRY *entry = m_objectMap; entry && entry->pclsid; ++entry) {
      if (!(*entry->pclsid == rclsid))
        continue;
      if (!entry->pCF) {
        HRESULT hr = entry->pfnCreateClassFactory(&entry->pCF);
        if (FAILED(hr))
          return hr;
      }
      return entry->pCF->QueryInterface(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
  }

  HRESULT DllCanUnloadNow() const { return GetLockCount() == 0 ? S_OK : S_FALSE; }

  HRESULT RegisterServer(BOOL = FALSE, const CLSID * = nullptr) { return updateAll(TRUE); }
  HRESULT UnregisterServer(BOOL = FALSE, const CLSID * = nullptr) { return updateAll(FALSE); }

  // The path of the library (or program) this module object lives in: %MODULE% of the scripts.
  std::string GetModulePath() const { return com::modulePathOf(this); }

  HRESULT UpdateRegistryFromScript(const char *script, BOOL bRegister) {
    return com::runRegistryScript(script, GetModulePath(), bRegister != FALSE);
  }

private:
  HRESULT updateAll(BOOL bRegister) {
    for (_ATL_OBJMAP_ENTRY *entry = m_objectMap; entry && entry->pclsid; ++entry) {
      HRESULT hr = entry->pfnUpdateRegistry(bRegister);
      if (FAILED(hr))
        return hr;
    }
    return S_OK;
  }

  _ATL_OBJMAP_ENTRY *m_objectMap = nullptr;
  std::atomic<LONG> m_lockCount{0};
  std::mutex m_factoriesLock;
};

extern CComModule _Module __attribute__((visibility("hidden")));

// ---- smart pointers ----

template <class T> class CComPtr {
public:
  CComPtr() = default;
  CComPtr(T *lp) : p(lp) {
    if (p)
      p->AddRef();
  }
  CComPtr(const CComPtr &other) : CComPtr(other.p) {}
  CComPtr(CComPtr &&other) noexcept : p(other.p) { other.p = nullptr; }
  ~CComPtr() { Release(); }

  CComPtr &operator=(T *lp) {
    if (lp)
      lp->AddRef();
    Release();
    p = lp;
    return *this;
  }
  CComPtr &operator=(const CComPtr &other) { return *this = other.p; }
  CComPtr &operator=(CComPtr &&other) noexcept {
    if (this != std::addressof(other)) {
      Release();
      p = other.p;
      other.p = nullptr;
    }
    return *this;
  }

  operator T *() const { return p; }
  T &operator*() const { return *p; }
  T *operator->() const { return p; }
  // For out-parameters: the pointer must be empty, so nothing is leaked.
  T **operator&() { return &p; }
  bool operator!() const { return p == nullptr; }

  void Release() {
    T *old = p;
    p = nullptr;
    if (old)
      old->Release();
  }
  void Attach(T *lp) {
    Release();
    p = lp;
  }
  T *Detach() {
    T *old = p;
    p = nullptr;
    return old;
  }
  HRESULT CopyTo(T **ppT) const {
    if (!ppT)
      return E_POINTER;
    *ppT = p;
    if (p)
      p->AddRef();
    return S_OK;
  }
  template <class Q> HRESULT QueryInterface(Q **pp) const {
    if (!p)
      return E_POINTER;
    return p->QueryInterface(__uuidof(Q), reinterpret_cast<void **>(pp));
  }
  HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) {
    Release();
    return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, __uuidof(T), reinterpret_cast<void **>(&p));
  }

  T *p = nullptr;
};

// A pointer that queries what it is given for its interface.
template <class T, const IID *piid = &__uuidof(T)> class CComQIPtr : public CComPtr<T> {
public:
  CComQIPtr() = default;
  CComQIPtr(T *lp) : CComPtr<T>(lp) {}
  CComQIPtr(IUnknown *unknown) { assign(unknown); }
  CComQIPtr(const CComQIPtr &other) : CComPtr<T>(other.p) {}
  CComQIPtr &operator=(IUnknown *unknown) {
    assign(unknown);
    return *this;
  }
  CComQIPtr &operator=(const CComQIPtr &other) {
    CComPtr<T>::operator=(other.p);
    return *this;
  }

private:
  void assign(IUnknown *unknown) {
    T *queried = nullptr;
    if (unknown)
      unknown->QueryInterface(*piid, reinterpret_cast<void **>(&queried));
    CComPtr<T>::Attach(queried);
  }
};

// Connects a sink to the connection point of iid on a source object: its cookie, or the error
// of the step that failed (the source is no container, has no such point, or refused).
inline HRESULT AtlAdvise(IUnknown *source, IUnknown *sink, const IID &iid, DWORD *cookie) {
  if (source == nullptr || cookie == nullptr)
    return E_INVALIDARG;
  CComQIPtr<IConnectionPointContainer> container(source);
  if (!container)
    return E_NOINTERFACE;
  CComPtr<IConnectionPoint> point;
  HRESULT result = container->FindConnectionPoint(iid, &point.p);
  return SUCCEEDED(result) ? point->Advise(sink, cookie) : result;
}

// Disconnects the sink that AtlAdvise connected with cookie.
inline HRESULT AtlUnadvise(IUnknown *source, const IID &iid, DWORD cookie) {
  if (source == nullptr)
    return E_INVALIDARG;
  CComQIPtr<IConnectionPointContainer> container(source);
  if (!container)
    return E_NOINTERFACE;
  CComPtr<IConnectionPoint> point;
  HRESULT result = container->FindConnectionPoint(iid, &point.p);
  return SUCCEEDED(result) ? point->Unadvise(cookie) : result;
}
