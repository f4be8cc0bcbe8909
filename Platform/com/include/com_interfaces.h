// The standard interfaces the system's COM objects implement and call, as abstract classes in
// their virtual-table order.
#pragma once

#include "com_types.h"

// Declares the abstract contracts through which objects are created, queried, counted and
// connected to event sinks. The other interfaces each derive singly from IUnknown, so their tables
// begin with its three methods and a holder can count or query an object without knowing its
// class. For events, a client asks a container for the connection point of an event IID, passes
// its sink to Advise and later gives the returned cookie to Unadvise. Reordering or inserting
// virtual methods shifts the slots that separately built callers use.
struct IUnknown {
  STDMETHOD(QueryInterface)(REFIID riid, void **ppvObject) = 0;
  STDMETHOD_(ULONG, AddRef)() = 0;
  STDMETHOD_(ULONG, Release)() = 0;

  template <class Q> HRESULT QueryInterface(Q **pp) { return QueryInterface(__uuidof(Q), (void **)pp); }

protected:
  // Protected, so deleting through an interface pointer does not compile and lifetime stays with
  // Release; non-virtual, so it takes no table slot.
  ~IUnknown() = default;
};
typedef IUnknown *LPUNKNOWN;
COM_DECLARE_IID(IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IClassFactory : IUnknown {
  STDMETHOD(CreateInstance)(IUnknown *pUnkOuter, REFIID riid, void **ppvObject) = 0;
  STDMETHOD(LockServer)(BOOL fLock) = 0;

protected:
  ~IClassFactory() = default;
};
COM_DECLARE_IID(IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// Needed early because IConnectionPoint and its container name each other.
struct IConnectionPointContainer;

struct CONNECTDATA {
  IUnknown *pUnk;
  DWORD dwCookie;
};
typedef CONNECTDATA *LPCONNECTDATA;

struct IEnumConnections : IUnknown {
  // CComEnumConnections accepts a null pcFetched only for at most one item; asking for 8 with 5
  // left yields 5 and S_FALSE.
  STDMETHOD(Next)(ULONG cConnections, LPCONNECTDATA rgcd, ULONG *pcFetched) = 0;
  STDMETHOD(Skip)(ULONG cConnections) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumConnections **ppEnum) = 0;

protected:
  ~IEnumConnections() = default;
};
COM_DECLARE_IID(IEnumConnections, 0xB196B287, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

struct IConnectionPoint : IUnknown {
  STDMETHOD(GetConnectionInterface)(IID *pIID) = 0;
  STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer **ppCPC) = 0;
  // IConnectionPointImpl keeps the reference from querying the sink for the event IID until
  // Unadvise or destruction; its cookies start at 1, so 0 means no connection.
  STDMETHOD(Advise)(IUnknown *pUnkSink, DWORD *pdwCookie) = 0;
  STDMETHOD(Unadvise)(DWORD dwCookie) = 0;
  STDMETHOD(EnumConnections)(IEnumConnections **ppEnum) = 0;

protected:
  ~IConnectionPoint() = default;
};
COM_DECLARE_IID(IConnectionPoint, 0xB196B286, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

struct IEnumConnectionPoints : IUnknown {
  STDMETHOD(Next)(ULONG cConnections, IConnectionPoint **ppCP, ULONG *pcFetched) = 0;
  STDMETHOD(Skip)(ULONG cConnections) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumConnectionPoints **ppEnum) = 0;

protected:
  ~IEnumConnectionPoints() = default;
};
COM_DECLARE_IID(IEnumConnectionPoints, 0xB196B285, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D,
                0x07);

struct IConnectionPointContainer : IUnknown {
  // IConnectionPointContainerImpl answers E_NOTIMPL here, so its clients must look points up by
  // IID.
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints **ppEnum) = 0;
  STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint **ppCP) = 0;

protected:
  ~IConnectionPointContainer() = default;
};
COM_DECLARE_IID(IConnectionPointContainer, 0xB196B284, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D,
                0x07);

struct ISupportErrorInfo : IUnknown {
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) = 0;

protected:
  ~ISupportErrorInfo() = default;
};
COM_DECLARE_IID(ISupportErrorInfo, 0xDF0B3D60, 0x548F, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);

// Only named: objects declare it as delegated to a free-threaded marshaler, which answers no
// marshalling here because nothing is marshalled inside a process.
inline constexpr IID IID_IMarshal = {0x00000003, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
