// The sticky-note service's COM interface, its event interface and the note record a client
// receives. Method N of an interface is virtual slot N + 3.
#pragma once

#include "com_interfaces.h"

// {3A723CB4-9877-4A8D-9EC3-B20ADA883EDC}: one class id for the desktop and the handheld build.
inline constexpr CLSID CLSID_LUM_IMS_CService = {
    0x3A723CB4, 0x9877, 0x4A8D, {0x9E, 0xC3, 0xB2, 0x0A, 0xDA, 0x88, 0x3E, 0xDC}};
// {D822EE35-17A0-406E-BE8E-75750F21A36E}
inline constexpr GUID LIBID_LUM_IMSLib = {0xD822EE35, 0x17A0, 0x406E, {0xBE, 0x8E, 0x75, 0x75, 0x0F, 0x21, 0xA3, 0x6E}};

// A received note. The strings are the caller's, allocated with CoTaskMemAlloc; null when empty.
struct LUM_IMS_TMessage {
  LPWSTR pwszText;
  LPWSTR pwszImage;
  LPWSTR pwszThumbnail;
  char bSenderAuthenticated;
};

struct LUM_IMS_IService : IUnknown {
  STDMETHOD(isMessageInQueue)(char *bMessageInQueue) = 0; // 0
  STDMETHOD(getNextMessage)(LUM_IMS_TMessage *pMessage, unsigned int *hSender, char *bMoreMessages) = 0;
  STDMETHOD(peekNextMessage)(LUM_IMS_TMessage *pMessage, unsigned int *hSender) = 0;
  STDMETHOD(sendInstantMsg)(short nUsers, unsigned int *pUsers, LPWSTR pwszText, LPWSTR pwszImage,
                            LPWSTR pwszThumbnail) = 0;
  STDMETHOD(userCanViewEnhancedMsgs)(unsigned int hRemoteUser, char *pbEnhancedMsgs) = 0;

protected:
  ~LUM_IMS_IService() = default;
};
COM_DECLARE_IID(LUM_IMS_IService, 0x8E582174, 0xF3C0, 0x4E91, 0xAE, 0xFA, 0x2D, 0x68, 0xB3, 0xD3, 0x06, 0x20);

struct _LUM_IMS_IServiceEvents : IUnknown {
  STDMETHOD(onInstantMsgArrived)() = 0;

protected:
  ~_LUM_IMS_IServiceEvents() = default;
};
COM_DECLARE_IID(_LUM_IMS_IServiceEvents, 0x7F61C1FD, 0xA10A, 0x4990, 0x9B, 0xB0, 0xCF, 0x21, 0x56, 0x0C, 0x26, 0x4F);

// The queue is empty (code 1501).
inline constexpr HRESULT LUM_IMS_E_QUEUE_EMPTY = HRESULT(0x800405DDu);
