// The records that the service event sinks post to the engine window. A record belongs to the
// handler that receives it, which deletes it with everything it holds; texts and lists are
// members by value (the whiteboard record's data block excepted: the handler frees it first).
#pragma once

#include <afx.h>
#include <afxcoll.h>

#include "LUM_CHS_IService.h"
#include "LUM_FTS_IService.h"
#include "LUM_MMS_IResourceMgr.h"
#include "LUM_MMS_IService.h"
#include "NEB_PDS_IService.h"
#include "NEB_PSS_IService.h"
#include "NEB_WBS_IService.h"

#include "CNORSDatabaseStats.h"
#include "NEB_CDBInfo.h"

#include <cstdint>

// ---- list elements ----
struct NEB_CFileInfo {
  CString m_strName;
  uint64_t m_uSize = 0;
  BYTE m_bIsDir = 0;
};

struct CFileAttributes {
  CString m_strName;
  ULONG m_uSize = 0;
  SYSTEMTIME m_lastAccess{};
  CString m_strStatus;
  BYTE m_bIsDir = 0;
  BYTE m_bHasSubFolder = 0;
};

struct CPDSAppInfo {
  SYSTEMTIME m_starts{};
  SYSTEMTIME m_ends{};
  NEB_PDS_EAppointmentStatus m_eStatus{};
};

// ---- chat ----
struct CChatInviteRecord {
  UINT m_hSession = 0;
  UINT m_hSender = 0;
  CString m_strSubject;
  UINT m_nSecTimeout = 0;
  int m_bMultiParticipants = 0;
};

struct CChatUserStatusRecord {
  UINT m_hSession = 0;
  UINT m_hUser = 0;
  LUM_CHS_EChatUserStatuses m_eStatus{};
};

struct CChatMessageRecord {
  UINT m_hSession = 0;
  UINT m_hUser = 0;
  CString m_strText;
  BYTE m_isStatusMessage = 0;
};

struct CChatImageRecord {
  UINT m_hSession = 0;
  UINT m_hUser = 0;
  CString m_strImageFile;
  CString m_strText;
};

struct CChatToolRecord {
  UINT m_hSession = 0;
  _LUM_CHS_EToolIds m_eToolId{};
};

struct CChatSubjectRecord {
  UINT m_hSession = 0;
  UINT m_hUser = 0;
  CString m_strSubject;
};

// ---- file transfer ----
struct CFTSUpdateRecord {
  UINT m_hTransaction = 0;
  LUM_FTS_EStatus m_eStatus{};
  UINT m_hUser = 0;
  CString m_strCurrentFilePath;
  CString m_strOrigFileName;
  int m_nRequestIndex = 0;
  UINT m_uPercentDone = 0;
};

struct CFTSQueryRecord {
  UINT m_hSender = 0;
  UINT m_hTransaction = 0;
  BYTE m_bSenderAuthenticated = 0;
  short m_nItems = 0;
  CList<NEB_CFileInfo, const NEB_CFileInfo &> m_files;
  uint64_t m_uTotalSize = 0;
  uint64_t m_uLargestSize = 0;
  int m_nTimeoutSeconds = 0;
  CString m_strMessage;
};

struct CSharedFileStartRecord : CFTSQueryRecord {};

struct CSharedFolderPutRecord : CFTSQueryRecord {
  CString m_strDestination;
};

struct CSharedFileListRecord {
  UINT m_hPeer = 0;
  CString m_strSharedFolderPath;
  short m_nEntries = 0;
  CList<CFileAttributes, const CFileAttributes &> m_entries;
  LUM_FTS_EFileShareStatus m_eFileShareStatus{};
  BYTE m_bIsWriteable = 0;
};

struct CSharedFileErrorRecord {
  LUM_FTS_EFileShareStatus m_eFileShareStatus{};
  UINT m_hPeer = 0;
  short m_nFiles = 0;
  CList<CString, LPCTSTR> m_fileNames;
  BYTE m_bIsNormalFileTransfer = 0;
};

// ---- connection sharing ----
struct CICSDisconnectRecord {
  UINT m_hHost = 0;
  int m_nReason = 0; // 0 host disconnected us, 1 host stopped sharing, 2 and others connection lost
};

// ---- membership ----
struct CSecurityRequestRecord {
  UINT m_hUser = 0;
  UINT m_hTransaction = 0;
  int m_nTimeoutSeconds = 0;
};

struct CSecurityStatusRecord {
  UINT m_hUser = 0;
  UINT m_hTransaction = 0;
  BYTE m_bRoleIsInitiator = 0;
  LUM_MMS_EAuthStatuses m_eAuthStatus{};
  LUM_MMS_TUserInfo m_userInfo{};
};

struct CGenericErrorRecord {
  LUM_MMS_EErrorType m_eErrorType{};
  ULONG m_uErrorCode = 0;
  CArray<CString, LPCTSTR> m_parameters;
};

// ---- meeting invitations ----
struct CNISEventRecord {
  UINT m_hInvitation = 0;
  UINT m_hUser = 0;
  UINT m_nValue = 0;
};

// ---- Notes replication ----
struct CNORSRequestRecord {
  UINT m_hPeer = 0;
  WORD m_wReserved = 0;
  int m_nMode = 0; // 1, 2, or 0 for any other mode of the event
  UINT m_nDatabases = 0;
  CList<NEB_CDBInfo, const NEB_CDBInfo &> m_databases;
  int m_nValue = 0;
  int m_noText = 0;
};

struct CNORSUpdateRecord {
  UINT m_hPeer = 0;
  int m_nCode = 0;
  int m_nValue = 0;
  CString m_strText;
  int m_nSecondValue = 0;
  int m_nThirdValue = 0;
  CList<CNORSDatabaseStats, const CNORSDatabaseStats &> m_statistics;
};

// ---- calendar ----
struct CPDSQueryReplyRecord {
  UINT m_hPeer = 0;
  int m_nAppts = 0;
  CList<CPDSAppInfo, const CPDSAppInfo &> m_appointments;
};

struct CPDSMeetingRecord {
  UINT m_hPeer = 0;
  UINT m_hAppIDOrReply = 0; // the appointment of a request, the NEB_PDS_EMeetingRequestReply of a reply
  // Attendee and note pointers are the service's and valid only during the event: unused.
  NEB_PDS_TMeetingRequest m_request{};
};

inline constexpr int CPDSVCardRecord_NAME_CHARS = 260;
struct CPDSVCardRecord {
  NEB_PDS_ERequestFailedReason m_eResult{};
  WCHAR m_wszFileName[CPDSVCardRecord_NAME_CHARS] = {};
  UINT m_hFileTransfer = 0;
};

// ---- printer sharing ----
struct CPSSRequestRecord {
  UINT m_hPeer = 0;
  UINT m_hTransaction = 0;
  short m_nFiles = 0;
  CList<NEB_CFileInfo, const NEB_CFileInfo &> m_files;
  int m_nTimeoutValue = 0;
};

struct CPSSStatusRecord {
  UINT m_hTransaction = 0;
  NEB_PSS_EPrintingStatus m_eStatus{};
  CString m_strFileName;
  int m_nFileIndex = 0;
  UINT m_nPercentDone = 0;
};

// ---- resource manager ----
struct CConnectStatusRecord {
  UINT m_hTransaction = 0;
  UINT m_hPeer = 0;
  UINT m_hResource = 0;
  LUM_MMS_EResourceConnStatus m_eStatus{};
};

struct CShareRequestStatusRecord {
  UINT m_hTransaction = 0;
  UINT m_hResource = 0;
  LUM_MMS_ENetworkShareType m_eShareType{};
  LUM_MMS_EShareRequestType m_eRequestType{};
  LUM_MMS_EShareRequestStatus m_eStatus{};
};

// ---- whiteboard ----
struct CWBSEventRecord {
  unsigned int hChatSession = 0;
  NEB_WBS_EEventTypes eType{};
  unsigned int hUser = 0;
  unsigned int hPage = 0;
  unsigned int hAction = 0;
  unsigned int uActionDataBytes = 0;
  unsigned char *pActionData = nullptr; // the sink's own copy; the handler frees it (delete[])
};
