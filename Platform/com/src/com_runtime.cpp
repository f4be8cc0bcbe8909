// The COM run time: initialisation counts, creation of in-process servers from the registry,
// the loaded server libraries, the task allocator and BSTRs.
#include "com_runtime.h"
#include "com_internal.h"

#include "win32_registry.h"
#include "win32_string.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>

namespace {

// Nesting depth of this thread's initialisations. It decides between S_OK and S_FALSE and keeps
// surplus CoUninitialize calls from lowering the total below.
thread_local int t_initCount = 0;
// Sum over all threads. Object creation checks this one, so one initialised thread is enough for
// the whole process.
std::atomic<int> g_initTotal{0};

struct ServerLibrary {
  void *handle = nullptr;
  LPFNCANUNLOADNOW canUnloadNow = nullptr;
};

// Loaded server libraries by path; guarded by g_librariesLock.
std::mutex g_librariesLock;
std::map<std::string, ServerLibrary> g_libraries;

// Returns the cached handle or loads the library. The lock spans lookup and dlopen, so two threads
// asking for one path load it once. A failed load isn't cached, and the next call tries again.
void *loadServerLibrary(const std::string &path) {
  std::lock_guard guard(g_librariesLock);
  auto found = g_libraries.find(path);
  if (found != g_libraries.end())
    return found->second.handle;
  // RTLD_NOW makes unresolved symbols fail here instead of at a later call. RTLD_LOCAL keeps the
  // servers' equally named exports apart; they are looked up through each handle.
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle)
    return nullptr;
  ServerLibrary library;
  library.handle = handle;
  // May be null when the server doesn't export it; such a library is never unloaded by
  // CoFreeUnusedLibraries.
  library.canUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(handle, "DllCanUnloadNow"));
  g_libraries.emplace(path, library);
  return handle;
}

// Goes from class id to library path to handle to DllGetClassObject, with a separate error code
// for each step that fails, then returns the server's own result.
HRESULT inprocClassObject(REFCLSID clsid, REFIID riid, void **ppv) {
  std::optional<std::string> path = com::detail::classesRootString(com::detail::classKey(clsid) + "\\InprocServer32");
  if (!path || path->empty())
    return REGDB_E_CLASSNOTREG;
  void *handle = loadServerLibrary(*path);
  if (!handle)
    return CO_E_DLLNOTFOUND;
  auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(handle, "DllGetClassObject"));
  if (!getClassObject)
    return CO_E_ERRORINDLL;
  return getClassObject(clsid, riid, ppv);
}

bool isRegisteredInproc(REFCLSID clsid) {
  return com::detail::classesRootString(com::detail::classKey(clsid) + "\\InprocServer32").has_value();
}

} // namespace

namespace com::detail {

// Gives nullopt when the key or value is missing or isn't a string type. REG_EXPAND_SZ text is
// returned as stored, with its variables unexpanded.
std::optional<std::string> classesRootString(const std::string &subkey, const char *valueName) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, &key) != 0)
    return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  std::optional<std::string> result;
  // The first query has no buffer and only fetches type and size; the second one reads the data.
  if (RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size) == 0 && (type == REG_SZ || type == REG_EXPAND_SZ)) {
    std::string value(size, '\0');
    if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(value.data()), &size) == 0) {
      // The registry size normally includes the terminating zero, so the text is cut there: "abc"
      // is read as 4 bytes and trimmed to 3. strnlen also copes with data stored without a zero.
      value.resize(strnlen(value.c_str(), size));
      result = value;
    }
  }
  RegCloseKey(key);
  return result;
}

std::string classKey(REFCLSID clsid) { return "CLSID\\" + com::guidToString(clsid); }

} // namespace com::detail

HRESULT CoInitializeEx(LPVOID, DWORD) {
  ++g_initTotal;
  return t_initCount++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  // An unmatched call on this thread is ignored, so it can't use up another thread's
  // initialisation.
  if (t_initCount == 0)
    return;
  --t_initCount;
  // The last uninitialisation in the process, on whichever thread, triggers the unloading of idle
  // servers.
  if (--g_initTotal == 0)
    CoFreeUnusedLibraries();
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID *ppv) {
  if (!ppv)
    return E_POINTER;
  *ppv = nullptr;
  if (g_initTotal.load() == 0)
    return CO_E_NOTINITIALIZED;
  if (!(dwClsContext & CLSCTX_INPROC))
    return REGDB_E_CLASSNOTREG;
  return inprocClassObject(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID *ppv) {
  if (!ppv)
    return E_POINTER;
  *ppv = nullptr;
  if (g_initTotal.load() == 0)
    return CO_E_NOTINITIALIZED;
  // A registered in-process server wins over a local one when the caller allows both. If it then
  // fails, its error is returned and the local server isn't tried.
  if ((dwClsContext & CLSCTX_INPROC) && isRegisteredInproc(rclsid)) {
    IClassFactory *factory = nullptr;
    HRESULT hr = inprocClassObject(rclsid, IID_IClassFactory, reinterpret_cast<void **>(&factory));
    if (FAILED(hr))
      return hr;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    // Drops only the factory reference taken above; the created object holds its own.
    factory->Release();
    return hr;
  }
  if (dwClsContext & CLSCTX_LOCAL_SERVER) {
    // Aggregation is refused for a local server, as the outer object would have to share its
    // identity across processes.
    if (pUnkOuter)
      return CLASS_E_NOAGGREGATION;
    return com::detail::createLocalServerObject(rclsid, riid, ppv);
  }
  return REGDB_E_CLASSNOTREG;
}

// Unloads each server that answers S_OK to DllCanUnloadNow. That call runs with g_librariesLock
// held, and the mutex isn't recursive, so a server must not load or free libraries from inside it.
void CoFreeUnusedLibraries() {
  std::lock_guard guard(g_librariesLock);
  for (auto it = g_libraries.begin(); it != g_libraries.end();) {
    ServerLibrary &library = it->second;
    if (library.canUnloadNow && library.canUnloadNow() == S_OK) {
      dlclose(library.handle);
      // erase returns the next entry, so the loop advances by itself only when nothing was
      // removed.
      it = g_libraries.erase(it);
    } else {
      ++it;
    }
  }
}

// A size of 0 becomes 1, so a null result always means failure, not an empty block.
LPVOID CoTaskMemAlloc(SIZE_T cb) { return malloc(cb ? cb : 1); }
// Asking for 1 byte instead of 0 keeps realloc from freeing the block.
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) { return realloc(pv, cb ? cb : 1); }
void CoTaskMemFree(LPVOID pv) { free(pv); }

namespace {

// The inner object of an aggregated free-threaded marshaler: it has nothing to marshal.
class InnerUnknown final : public IUnknown {
public:
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv)
      return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown)
      return E_NOINTERFACE;
    *ppv = static_cast<IUnknown *>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    // The decremented count is kept in a local because the object may be gone by the return.
    ULONG left = --m_refs;
    if (left == 0)
      delete this;
    return left;
  }

private:
  // Starts at 1, the reference handed to the caller of CoCreateFreeThreadedMarshaler.
  std::atomic<ULONG> m_refs{1};
};

} // namespace

HRESULT CoCreateFreeThreadedMarshaler(LPUNKNOWN, LPUNKNOWN *ppunkMarshal) {
  if (!ppunkMarshal)
    return E_POINTER;
  *ppunkMarshal = new (std::nothrow) InnerUnknown;
  return *ppunkMarshal ? S_OK : E_OUTOFMEMORY;
}

// ---- BSTR: a 32-bit byte count, the text, a terminating 0 ----

BSTR SysAllocStringLen(const OLECHAR *strIn, UINT ui) {
  // Keeps the byte count within 32 bits: with a 4-byte OLECHAR, 0x3FFFFFF0 characters make
  // 0xFFFFFFC0 bytes.
  if (ui > 0x3FFFFFF0u)
    return nullptr;
  // With a 4-byte OLECHAR, "abc" takes 4 + 4 * 4 = 20 bytes, and the stored count is 12, without
  // the terminator. The returned pointer lies 4 bytes into the block, so it must be released with
  // SysFreeString, not free.
  auto *block = static_cast<unsigned char *>(malloc(sizeof(uint32_t) + (size_t(ui) + 1) * sizeof(OLECHAR)));
  if (!block)
    return nullptr;
  uint32_t bytes = ui * sizeof(OLECHAR);
  memcpy(block, &bytes, sizeof bytes);
  auto *text = reinterpret_cast<OLECHAR *>(block + sizeof(uint32_t));
  if (strIn)
    memcpy(text, strIn, bytes);
  else
    memset(text, 0, bytes);
  text[ui] = 0;
  return text;
}

BSTR SysAllocString(const OLECHAR *psz) { return psz ? SysAllocStringLen(psz, UINT(wcslen(psz))) : nullptr; }

void SysFreeString(BSTR bstrString) {
  if (bstrString)
    free(reinterpret_cast<unsigned char *>(bstrString) - sizeof(uint32_t));
}

INT SysReAllocString(BSTR *pbstr, const OLECHAR *psz) {
  if (!pbstr)
    return FALSE;
  // The copy is made before the old string is freed, so psz may point into *pbstr, and a failed
  // allocation leaves the old string in place. A null psz frees it, stores null and succeeds.
  BSTR fresh = SysAllocString(psz);
  if (psz && !fresh)
    return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

UINT SysStringByteLen(BSTR bstr) {
  if (!bstr)
    return 0;
  uint32_t bytes = 0;
  // Reads the stored count, so embedded zeros don't shorten the length. The pointer must come from
  // the allocators above, which put the count in front of the text.
  memcpy(&bytes, reinterpret_cast<unsigned char *>(bstr) - sizeof(uint32_t), sizeof bytes);
  return bytes;
}

UINT SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / sizeof(OLECHAR); }
