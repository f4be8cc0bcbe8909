// The chat service's COM interface, its event interface, records and enumerations. Method N
// of an interface is virtual slot N + 3.
#pragma once

#include "com_interfaces.h"

// {744AD052-78F0-49EB-A210-04A3608C432F}: one class id for the desktop and the handheld build.
inline constexpr CLSID CLSID_LUM_CHS_CService = {
    0x744AD052, 0x78F0, 0x49EB, {0xA2, 0x10, 0x04, 0xA3, 0x60, 0x8C, 0x43, 0x2F}};
// {BAA39185-D989-4D77-A84C-DA8E5446E357}
inline constexpr GUID LIBID_LUM_CHSLib = {0xBAA39185, 0xD989, 0x4D77, {0xA8, 0x4C, 0xDA, 0x8E, 0x54, 0x46, 0xE3, 0x57}};

// Answers passed to respondToInvitation. The numbers are not those of LUM_CHS_EChatUserStatuses:
// the same outcome there is 2 higher (ACCEPTED 0 and 2, DENIED 1 and 3, TIMED_OUT 2 and 4), so a
// cast from one to the other gives a wrong status.
enum LUM_CHS_EChatResponses {
  LUM_CHS_EChatResponses_ACCEPTED = 0,
  LUM_CHS_EChatResponses_DENIED = 1,
  LUM_CHS_EChatResponses_TIMED_OUT = 2
};

// What a client is told of a participant. NEWINVITE is never reported.
enum LUM_CHS_EChatUserStatuses {
  LUM_CHS_EChatUserStatuses_NEWINVITE = 0,
  LUM_CHS_EChatUserStatuses_PENDING = 1,
  LUM_CHS_EChatUserStatuses_ACCEPTED = 2,
  LUM_CHS_EChatUserStatuses_DENIED = 3,
  LUM_CHS_EChatUserStatuses_TIMED_OUT = 4,
  LUM_CHS_EChatUserStatuses_EXITED = 5,
  LUM_CHS_EChatUserStatuses_BUSY_TYPING = 6,
  LUM_CHS_EChatUserStatuses_IDLE = 7,
  LUM_CHS_EChatUserStatuses_REQUEST_CANCELLED = 8
};

// Valid tools are 0 to 2; MAX is one past the last and moves up when a tool is added before it.
enum _LUM_CHS_EToolIds {
  LUM_CHS_EToolIds_TEST = 0,
  LUM_CHS_EToolIds_WHITEBOARD = 1,
  LUM_CHS_EToolIds_PRESENTATION = 2,
  LUM_CHS_EToolIds_MAX = 3
};

// Numbered apart from the user statuses: BUSY_TYPING is 0 here and 6 there, IDLE 1 and 7, so a
// presence needs 6 added to become a status.
enum LUM_CHS_EChatPresence { LUM_CHS_EChatPresence_BUSY_TYPING = 0, LUM_CHS_EChatPresence_IDLE = 1 };

// Element of the array that getUserList hands out. Client and service must agree on its layout, so
// a field added or reordered breaks clients already built.
struct LUM_CHS_TPublicUserInfo {
  unsigned int hUser;
  char bPending; // 1 while the participant has not accepted
};

// The user of an event that no single peer caused (a cancelled request, a forwarded subject).
inline constexpr unsigned int LUM_CHS_NO_USER = 0xFFFFFFFE;

// The order of the methods is the binary contract: IUnknown fills slots 0 to 2, createNewSession
// is slot 3 and getSessionDir, method 17, is slot 20. Inserting or moving a method shifts every
// later slot, and existing clients would then call the wrong one.
struct LUM_CHS_IService : IUnknown {
  STDMETHOD(createNewSession)(short nUsers, unsigned int *aUsers, LPWSTR pwszSubject, unsigned int *hSession) = 0; // 0
  STDMETHOD(respondToInvitation)(unsigned int hSession, LUM_CHS_EChatResponses eResponse) = 0;
  STDMETHOD(addUsersToSession)(unsigned int hSession, short nUsers, unsigned int *aUsers) = 0;
  STDMETHOD(sendMessage)(unsigned int hSession, LPWSTR pwszMessage) = 0;
  STDMETHOD(sendStatusMsg)(unsigned int hSession, LPWSTR pwszStatusMsg) = 0;
  STDMETHOD(sendImage)(unsigned int hSession, LPWSTR pwszImageFile, LPWSTR pwszTextMessage) = 0; // 5
  STDMETHOD(setChatInviteTimeout)(unsigned int nSeconds) = 0;
  STDMETHOD(getChatInviteTimeout)(unsigned int *pnSeconds) = 0;
  STDMETHOD(exitSession)(unsigned int hSession) = 0;
  STDMETHOD(setPresence)(unsigned int hSession, LUM_CHS_EChatPresence ePresence) = 0;
  STDMETHOD(setNonImagePostfix)(LPWSTR pwszNonImagePostfix) = 0; // 10
  // Two results come back: the number of images and, through the triple pointer, an array of that
  // many strings.
  STDMETHOD(getSessionImages)(unsigned int hSession, int *nImageFiles, LPWSTR **pppImageFiles) = 0;
  STDMETHOD(getUserList)(unsigned int hSession, int *pUserCount, LUM_CHS_TPublicUserInfo **pUserInfos) = 0;
  STDMETHOD(addTool)(unsigned int hSession, _LUM_CHS_EToolIds eToolId) = 0;
  STDMETHOD(getSessionHandle)(LPWSTR pSessionId, unsigned int *pHandle) = 0;
  STDMETHOD(getSessionId)(unsigned int hSession, LPWSTR *pSessionId) = 0; // 15
  STDMETHOD(changeSubject)(unsigned int hSession, LPWSTR pwszSubject) = 0;
  STDMETHOD(getSessionDir)(unsigned int hSession, LPWSTR *pSessionDir) = 0;

protected:
  // Protected and not virtual: nobody can delete the object through an interface pointer, lifetime
  // goes through Release, and the destructor takes no slot in the virtual table.
  ~LUM_CHS_IService() = default;
};
COM_DECLARE_IID(LUM_CHS_IService, 0xE516597B, 0x0FE5, 0x454D, 0x88, 0xA8, 0x5E, 0xC0, 0x72, 0xA8, 0xCC, 0x22);

// Implemented by the client and called by the service, so the same rule on method order holds
// here. A handler must compare hUser with LUM_CHS_NO_USER before it looks the user up.
struct _LUM_CHS_IServiceEvents : IUnknown {
  STDMETHOD(onChatInvitation)(unsigned int hSession, unsigned int hSender, LPWSTR pwszSubject, unsigned int nSecTimeout,
                              char bMultiParticipants) = 0; // 0
  STDMETHOD(onChatUserStatus)(unsigned int hSession, unsigned int hUser, LUM_CHS_EChatUserStatuses eStatus) = 0;
  STDMETHOD(onMessageArrived)(unsigned int hSession, unsigned int hUser, LPWSTR pwszMessageText) = 0;
  STDMETHOD(onStatusMsgArrived)(unsigned int hSession, unsigned int hUser, LPWSTR pwszStatusMsg) = 0;
  STDMETHOD(onImageArrived)(unsigned int hSession, unsigned int hUser, LPWSTR pwszImageFile,
                            LPWSTR pwszMessageText) = 0;
  STDMETHOD(onToolAdded)(unsigned int hSession, unsigned int hPeer, _LUM_CHS_EToolIds eToolId) = 0; // 5
  STDMETHOD(onSubjectUpdate)(unsigned int hSession, unsigned int hUser, LPWSTR pwszSubject) = 0;

protected:
  ~_LUM_CHS_IServiceEvents() = default;
};
COM_DECLARE_IID(_LUM_CHS_IServiceEvents, 0x9D946837, 0x62F5, 0x457D, 0xB6, 0xB5, 0x64, 0x46, 0xFC, 0xC7, 0xAC, 0xCB);

// An unknown session id or handle in getSessionHandle and getSessionId.
inline constexpr HRESULT LUM_CHS_E_UNKNOWN_SESSION = HRESULT(0x80040000u);
