// The calendar service's COM interface, its event interface, its class and the codes it
// returns. Method N of an interface is virtual slot N + 3.
#pragma once

#include "NEB_PDS_Types.h"

#include "LUM_MMS_TACLEntry.h"
#include "com_interfaces.h"

// {B562D536-C0A1-457F-8E6E-FE0A98051099}: one class id for the desktop and the handheld build.
inline constexpr CLSID CLSID_NEB_PDS_CService = {
    0xB562D536, 0xC0A1, 0x457F, {0x8E, 0x6E, 0xFE, 0x0A, 0x98, 0x05, 0x10, 0x99}};
// {5F1FBCB4-88DE-4044-9122-5E644FF44E8A}
inline constexpr GUID LIBID_NEB_PDSLib = {0x5F1FBCB4, 0x88DE, 0x4044, {0x91, 0x22, 0x5E, 0x64, 0x4F, 0xF4, 0x4E, 0x8A}};

// For these two days the numbers agree with wDayOfWeek of SYSTEMTIME, where Sunday is also 0.
enum NEB_PDS_EFirstDayOfWeek { NEB_PDS_EFirstDayOfWeek_SUNDAY = 0, NEB_PDS_EFirstDayOfWeek_MONDAY = 1 };

// The local device in events and lists.
inline constexpr unsigned int NEB_PDS_LOCAL_DEVICE = 0xFFFFFFFFu;

// Codes of the service (code | 0x80040000).
inline constexpr HRESULT NEB_PDS_E_REGISTRATION_FAILED = HRESULT(0x80040709u); // 1801
// The low word is the decimal number on the right: 0x070C is 7 * 256 + 12 = 1804. The high word
// 0x8004 sets the failure bit and FACILITY_ITF, so FAILED() holds for these codes and their
// meaning is private to the interface that returns them.
inline constexpr HRESULT NEB_PDS_E_GET_ACL_FAILED = HRESULT(0x8004070Cu);      // 1804
inline constexpr HRESULT NEB_PDS_E_SET_ACL_FAILED = HRESULT(0x8004070Du);      // 1805
inline constexpr HRESULT NEB_PDS_E_NO_MEMBERSHIP = HRESULT(0x8004070Eu);       // 1806
inline constexpr HRESULT NEB_PDS_E_NO_PIM_ADAPTER = HRESULT(0x8004070Fu);      // 1807
inline constexpr HRESULT NEB_PDS_E_NOT_INSTALLED = HRESULT(0x80040710u);       // 1808
inline constexpr HRESULT NEB_PDS_E_SESSION_ACTIVE = HRESULT(0x80040711u);      // 1809
inline constexpr HRESULT NEB_PDS_E_NO_SESSION = HRESULT(0x80040712u);          // 1810

// Clients call by slot, so the order and the signatures are the binary contract: a method inserted
// in the middle would shift all that follow. IUnknown takes the first three slots, which puts
// requestFreeBusyTime, method 14, in slot 17.
struct NEB_PDS_IService : IUnknown {
  STDMETHOD(enableCalendarSharing)() = 0; // 0
  STDMETHOD(disableCalendarSharing)() = 0;
  // One byte wide, unlike BOOL (four bytes) or VARIANT_BOOL (two).
  STDMETHOD(isCalendarEnabled)(char *pbEnabled) = 0;
  STDMETHOD(isCalendarInstalled)(char *pbInstalled) = 0;
  STDMETHOD(getCalendarShareWithEveryone)(char *pbValue) = 0;
  STDMETHOD(setCalendarShareWithEveryone)(char bValue) = 0; // 5
  STDMETHOD(getCalendarACL)(int *nEntries, LUM_MMS_TACLEntry **ppEntries) = 0;
  STDMETHOD(setCalendarACL)(int nEntries, LUM_MMS_TACLEntry *pEntries) = 0;
  STDMETHOD(getCalendarFirstDayOfWeek)(NEB_PDS_EFirstDayOfWeek *peFirstDay) = 0;
  STDMETHOD(setCalendarFirstDayOfWeek)(NEB_PDS_EFirstDayOfWeek eFirstDay) = 0;
  // A short counts the users, so one call can name at most 32767 of them.
  STDMETHOD(startNewCalendarSession)(short nUsers, unsigned int *aUsers) = 0; // 10
  STDMETHOD(addUsersToCalendarSession)(short nUsers, unsigned int *aUsers) = 0;
  STDMETHOD(removeUsersFromCalendarSession)(short nUsers, unsigned int *aUsers) = 0;
  STDMETHOD(closeCalendarSession)() = 0;
  // Both times are passed by value. The call has no output for the busy periods; onQueryReply has
  // the parameters for them, along with the peer they belong to.
  STDMETHOD(requestFreeBusyTime)(SYSTEMTIME startDate, SYSTEMTIME endDate) = 0;
  STDMETHOD(sendMeetingRequest)(NEB_PDS_TMeetingRequest *pRequest, short *pnDNDUsers,
                                unsigned int **ppDNDUsers) = 0; // 15
  // hAppID ties the answer to its request: it is the value that onMeetingRequest gives the client.
  STDMETHOD(replyMeetingRequest)(unsigned int hAppID, NEB_PDS_EMeetingRequestReply eReply) = 0;
  STDMETHOD(createAndTransferVCardFromContact)(unsigned char *contactData, unsigned int dataLen,
                                               unsigned int pFileTransferStruct) = 0;

protected:
  // Protected and not virtual: deleting through the interface does not compile, so lifetime runs
  // through Release, and no destructor entry is added to the slots.
  ~NEB_PDS_IService() = default;
};
COM_DECLARE_IID(NEB_PDS_IService, 0x4E2EF674, 0x6420, 0x4948, 0xAA, 0x4E, 0xF6, 0x99, 0x78, 0xEF, 0xC8, 0xB8);

// Derives from IUnknown and not from IDispatch, so a client's sink is called by slot and has to
// implement all the methods in this order.
struct _NEB_PDS_IServiceEvents : IUnknown {
  STDMETHOD(onStartSessionResult)(NEB_PDS_EStartSessionResult eResult) = 0; // 0
  STDMETHOD(onQueryReply)(unsigned int hPeer, int nAppts, NEB_PDS_TAppInfo *pAppts) = 0;
  STDMETHOD(onRequestFailed)(unsigned int hPeer, NEB_PDS_ERequestFailedReason eReason) = 0;
  STDMETHOD(onMeetingRequest)(unsigned int hPeer, NEB_PDS_TMeetingRequest *pRequest, unsigned int hAppID) = 0;
  STDMETHOD(onMeetingRequestReply)(unsigned int hPeer, NEB_PDS_EMeetingRequestReply eReply,
                                   NEB_PDS_TMeetingRequest *pRequest) = 0;
  STDMETHOD(onTransferVCard)(NEB_PDS_ERequestFailedReason result, LPWSTR szVCardTempFname,
                             unsigned int pFileTransferStruct) = 0; // 5

protected:
  ~_NEB_PDS_IServiceEvents() = default;
};
COM_DECLARE_IID(_NEB_PDS_IServiceEvents, 0x34522435, 0xF89F, 0x4E80, 0x86, 0x74, 0xB3, 0x05, 0x50, 0xC6, 0x86, 0xE4);
