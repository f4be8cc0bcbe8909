// The whiteboard relay's COM interface, its event interface and its record. Method N of an
// interface is virtual slot N + 3. Desktop build only.
#pragma once

#include "com_interfaces.h"

// {53C395D2-CC38-4063-8BB3-158571F3FE8C}
inline constexpr CLSID CLSID_NEB_WBS_CService = {
    0x53C395D2, 0xCC38, 0x4063, {0x8B, 0xB3, 0x15, 0x85, 0x71, 0xF3, 0xFE, 0x8C}};
// {B230BB8F-7FF0-4C98-844D-F0ADCC133F84}
inline constexpr GUID LIBID_NEB_WBSLib = {0xB230BB8F, 0x7FF0, 0x4C98, {0x84, 0x4D, 0xF0, 0xAD, 0xCC, 0x13, 0x3F, 0x84}};

enum NEB_WBS_EEventTypes {
  NEB_WBS_EEventTypes_ACTION = 0,
  NEB_WBS_EEventTypes_CLEAR_PAGE = 1,
  NEB_WBS_EEventTypes_ADD_PAGE = 2,
  NEB_WBS_EEventTypes_REMOVE_PAGE = 3,
  NEB_WBS_EEventTypes_NULL = 4 // an empty page in a synchronisation
};

// The unit of every call, message and event.
struct NEB_WBS_TEvent {
  unsigned int hChatSession;  // this device's chat session handle
  NEB_WBS_EEventTypes eType;
  unsigned int hUser;         // the author; 0xFFFFFFFF for the local user
  unsigned int hPage;         // this device's page handle within the session
  unsigned int hAction;       // the author's number of the action, passed unchanged
  unsigned int uActionDataBytes;
  unsigned char *pActionData; // null when empty
};

struct NEB_WBS_IService : IUnknown {
  STDMETHOD(sendAction)(unsigned int hChatSession, unsigned int hPage, unsigned int hAction, unsigned int uBytes,
                        unsigned char *pBytes) = 0; // 0
  STDMETHOD(clearPage)(unsigned int hChatSession, unsigned int hPage) = 0;
  STDMETHOD(removePage)(unsigned int hChatSession, unsigned int hPage) = 0;
  STDMETHOD(createPage)(unsigned int hChatSession, unsigned int *phPage) = 0;
  STDMETHOD(shutdown)() = 0;

protected:
  ~NEB_WBS_IService() = default;
};
COM_DECLARE_IID(NEB_WBS_IService, 0x7C7A1115, 0x10E9, 0x4E07, 0x96, 0xA1, 0x56, 0x4D, 0xA2, 0x97, 0xD3, 0x41);

struct _NEB_WBS_IServiceEvents : IUnknown {
  // The record and its data belong to the service and live only for the call.
  STDMETHOD(onWBSEvent)(NEB_WBS_TEvent *pEvent) = 0; // 0

protected:
  ~_NEB_WBS_IServiceEvents() = default;
};
COM_DECLARE_IID(_NEB_WBS_IServiceEvents, 0x36A13532, 0x59D2, 0x4CAE, 0x85, 0xFD, 0xAB, 0xFC, 0xA4, 0xE3, 0x10, 0x43);
