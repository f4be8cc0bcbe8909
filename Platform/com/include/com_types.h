// The COM basics the system's interfaces are written in: GUIDs and their text form, HRESULT
// codes, class contexts, the text and time types of the interfaces. Every object is
// free-threaded; there are no apartments and no marshalling inside a process.
#pragma once

#include "win32_types.h"

#include <string>
#include <string_view>

typedef const GUID &REFGUID;
typedef const IID &REFIID;
typedef const CLSID &REFCLSID;
typedef GUID *LPGUID;
typedef IID *LPIID;
typedef CLSID *LPCLSID;

inline bool operator==(const GUID &a, const GUID &b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
    return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i])
      return false;
  }
  return true;
}
inline BOOL IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

// Interface ids: COM_DECLARE_IID(IFoo, 0x..., ...) after the interface declares IID_IFoo and
// lets __uuidof(IFoo) name it, as templates such as the smart pointers need.
template <class I> struct ComInterfaceId;
#define COM_DECLARE_IID(I, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)                           \
  inline constexpr IID IID_##I = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}};                  \
  template <> struct ComInterfaceId<I> {                                                         \
    static constexpr const IID &value = IID_##I;                                                 \
  }
#define __uuidof(I) (ComInterfaceId<I>::value)

// Text types of the interfaces: wide text is UTF-16 on every build.
typedef WCHAR OLECHAR;
typedef OLECHAR *LPOLESTR;
typedef const OLECHAR *LPCOLESTR;
#define OLESTR(s) u##s

// BSTR: length-prefixed wide text from SysAllocString; the length word sits before the text.
typedef OLECHAR *BSTR;
typedef short VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)
// Days since 30 December 1899, the fraction being the time of day.
typedef double DATE;

typedef LONG SCODE;

// HRESULT construction
#define SEVERITY_SUCCESS 0
#define SEVERITY_ERROR 1
#define FACILITY_NULL 0
#define FACILITY_RPC 1
#define FACILITY_ITF 4
#define FACILITY_WIN32 7
#define MAKE_HRESULT(sev, fac, code) \
  ((HRESULT)(((unsigned long)(sev) << 31) | ((unsigned long)(fac) << 16) | ((unsigned long)(code))))
#define HRESULT_CODE(hr) ((hr) & 0xFFFF)
#define SCODE_CODE(sc) ((sc) & 0xFFFF)
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1fff)
#define HRESULT_SEVERITY(hr) (((hr) >> 31) & 0x1)
inline HRESULT HRESULT_FROM_WIN32(unsigned long code) {
  return (HRESULT)code <= 0 ? (HRESULT)code : (HRESULT)((code & 0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000);
}
#define NOERROR 0

// A service's own failure code as an HRESULT: the code combined with 0x80040000.
inline HRESULT comServiceFailure(int code) { return (HRESULT)(0x80040000u | (unsigned)code); }

#ifndef REGDB_E_CLASSNOTREG
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#endif
#define REGDB_E_READREGDB ((HRESULT)0x80040150)
#define REGDB_E_WRITEREGDB ((HRESULT)0x80040151)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111)
#define CONNECT_E_NOCONNECTION ((HRESULT)0x80040200)
#define CONNECT_E_ADVISELIMIT ((HRESULT)0x80040201)
#define CONNECT_E_CANNOTCONNECT ((HRESULT)0x80040202)
#define SELFREG_E_TYPELIB ((HRESULT)0x80040200)
#define SELFREG_E_CLASS ((HRESULT)0x80040201)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3)
#define CO_E_DLLNOTFOUND ((HRESULT)0x800401F8)
#define CO_E_ERRORINDLL ((HRESULT)0x800401F9)
#define CO_E_SERVER_EXEC_FAILURE ((HRESULT)0x80080005)
#define RPC_E_DISCONNECTED ((HRESULT)0x80010108)
#define RPC_E_SERVER_UNAVAILABLE ((HRESULT)0x800706BA)

// Class contexts of CoCreateInstance
typedef DWORD CLSCTX;
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// Flags of CoInitializeEx; both give free-threaded objects here.
#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2

#define STDMETHODCALLTYPE
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define STDAPI extern "C" HRESULT
#define PURE = 0

namespace com {

// "{0704EE79-E2C2-43E8-A66D-756408114D11}": upper-case hex with braces, the registry's form.
std::string guidToString(const GUID &guid);
// Accepts the braced form in either case; anything else is refused.
bool guidFromString(std::string_view text, GUID &guid);

// UTF-16 <-> UTF-8 for texts that cross into the registry or onto the bus.
std::string narrow(LPCOLESTR text);
std::u16string widen(std::string_view text);

} // namespace com
