// The debug service's COM interface and its event interface. Method N of an interface is
// virtual slot N + 3. A handle of 0xFFFFFFFF names this device: the listing is made here and
// fired at once; any other handle asks that peer, whose answer arrives later as an event.
#pragma once

#include "com_interfaces.h"

// {F03FC335-E793-4637-AEC2-B36ECB4A714F}: one class id for the desktop and the handheld build.
inline constexpr CLSID CLSID_NEB_DBG_CService = {
    0xF03FC335, 0xE793, 0x4637, {0xAE, 0xC2, 0xB3, 0x6E, 0xCB, 0x4A, 0x71, 0x4F}};
// {FFF0D22F-6661-40CF-ACA8-A08722B6F11D}
inline constexpr GUID LIBID_NEB_DBGLib = {0xFFF0D22F, 0x6661, 0x40CF, {0xAC, 0xA8, 0xA0, 0x87, 0x22, 0xB6, 0xF1, 0x1D}};

struct NEB_DBG_IService : IUnknown {
  STDMETHOD(listMmsUserInfos)(unsigned int hUser) = 0;
  STDMETHOD(listMmsUsersWithoutInfo)(unsigned int hUser) = 0;
  STDMETHOD(listOnlineUsers)(unsigned int hUser) = 0;
  STDMETHOD(dumpConnectionTable)(unsigned int hUid) = 0;
  STDMETHOD(setTraceMask)(unsigned int hUid, unsigned int uTraceMask) = 0;
  STDMETHOD(listUserInfo)(unsigned int hUid1, unsigned int hUid2) = 0;

protected:
  ~NEB_DBG_IService() = default;
};
COM_DECLARE_IID(NEB_DBG_IService, 0x7979261E, 0xAFD1, 0x4326, 0xA8, 0x8F, 0xBB, 0x5C, 0xC6, 0x18, 0x38, 0x22);

struct _NEB_DBG_IServiceEvents : IUnknown {
  // The text belongs to the service and is valid only during the call.
  STDMETHOD(onMessage)(LPWSTR pMessage) = 0;

protected:
  ~_NEB_DBG_IServiceEvents() = default;
};
COM_DECLARE_IID(_NEB_DBG_IServiceEvents, 0x7E487E40, 0x27E6, 0x4C7B, 0xA7, 0x50, 0x60, 0x4A, 0x84, 0x50, 0x1D, 0xA1);
