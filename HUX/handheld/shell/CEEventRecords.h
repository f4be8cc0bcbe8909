// The records the service event sink posts to the main frame: each holds its own copies of the
// event's arguments, so that the user-interface thread can read them after the service's thread
// has moved on. The last receiver of a record deletes it with everything it owns.
#pragma once

#include "LUM_CHS_IService.h"
#include "LUM_FTS_IService.h"
#include "LUM_MMS_IService.h"
#include "NEB_PDS_IService.h"
#include "NEB_PSS_IService.h"
#include "afx.h"

#include <optional>
#include <string>
#include <vector>

// A text copied from an event argument: null stays null, so receivers see what the service sent.
class CERecordText {
public:
  CERecordText() = default;
  explicit CERecordText(LPCWSTR text) {
    if (text != nullptr) m_text = std::u16string(text);
  }
  LPCWSTR get() const { return m_text ? m_text->c_str() : nullptr; }
  bool isNull() const { return !m_text; }

private:
  std::optional<std::u16string> m_text;
};

// "WM_MMS_NETCHANGE"
struct CENetChangeRecord {
  CERecordText pNewNetwork;
};

// "WM_SEC_AUTHREQUEST"
struct CEAuthRequestRecord {
  unsigned int hUser = 0, hTransaction = 0;
  int nTimeoutSeconds = 0;
};

// "WM_SEC_AUTHSTATUS": the peer's user record as the membership service knew it at the event.
struct CEAuthStatusRecord {
  unsigned int hUser = 0, hTransaction = 0;
  char bRoleIsInitiator = 0;
  LUM_MMS_EAuthStatuses eAuthStatus{};
  LUM_MMS_TUserInfo userInfo{};
};

// "WM_FTS_STATUS"
struct CEFtsStatusRecord {
  unsigned int hTransaction = 0, hUser = 0;
  char bRoleIsReceiver = 0;
  int nRequestIndex = 0;
  CERecordText wszOrigFileName, wszCurrentFilePath;
  LUM_FTS_EStatus eStatus{};
  unsigned int uPercentDone = 0;
};

// "WM_FTS_QUERY"
struct CEFtsQueryRecord {
  unsigned int hTransaction = 0, hSender = 0;
  char bSenderAuthenticated = 0;
  short nRequestItems = 0;
  std::vector<LUM_FTS_TRequestInfo> pRequestInfos;
  char bUsingCompression = 0;
  int nTimeoutSeconds = 0;
  CERecordText pMessage;
};

// "WM_FTS_SHAREDFILE_LIST"
struct CEFtsSharedFileListRecord {
  unsigned int hUID = 0;
  int nSize = 0;
  std::vector<LUM_FTS_TFileShareInfo> fileShareInfo;
  LUM_FTS_EFileShareStatus eFileShareStatus{};
  CERecordText pSharedFolderPath;
  char bIsWriteable = 0;
};

// "WM_FTS_SHAREDFILE_TRANS_START"
struct CEFtsSharedTransStartRecord {
  unsigned int hTransaction = 0, hSender = 0;
  short nFiles = 0;
  std::vector<LUM_FTS_TRequestInfo> pFileInfos;
};

// "WM_FTS_SHAREDFILE_ERROR"
struct CEFtsSharedErrorRecord {
  LUM_FTS_EFileShareStatus eFileShareStatus{};
  unsigned int hUID = 0;
  short nFiles = 0;
  std::vector<CERecordText> fileNames;
  char bIsNormalFileTransfer = 0;
};

// "WM_CHS_INVITATION"
struct CEChsInvitationRecord {
  unsigned int hSession = 0, hSender = 0;
  CERecordText pwszSubject;
  unsigned int nSecTimeout = 0;
  char bMultiParticipants = 0;
};

// "WM_CHS_USERSTATUS"
struct CEChsUserStatusRecord {
  unsigned int hSession = 0, hUser = 0;
  LUM_CHS_EChatUserStatuses eStatus{};
};

// "WM_CHS_MESSAGEARRIVED", "WM_CHS_STATUSMESSAGE" and "WM_CHS_SUBJECTUPDATE": a session, a user
// and one text.
struct CEChsTextRecord {
  unsigned int hSession = 0, hUser = 0;
  CERecordText text;
};

// "WM_CHS_IMAGEARRIVED"
struct CEChsImageRecord {
  unsigned int hSession = 0, hUser = 0;
  CERecordText pwszImageFile, pwszMessageText;
};

// "WM_PSS_PRINTINGSTATUS"
struct CEPssPrintingStatusRecord {
  unsigned int hTransaction = 0;
  NEB_PSS_EPrintingStatus eStatus{};
  CERecordText pwszFileName;
  int nFileIndex = 0;
  unsigned int nPercentDone = 0;
};

// "WM_PDS_STARTSESSIONRESULT"
struct CEPdsStartSessionRecord {
  NEB_PDS_EStartSessionResult eResult{};
};

// "WM_PDS_QUERYREPLY": no appointments arrive as an empty array.
struct CEPdsQueryReplyRecord {
  unsigned int hPeer = 0;
  int nAppts = 0;
  std::vector<NEB_PDS_TAppInfo> pAppts;
};

// "WM_PDS_REQUESTFAILED"
struct CEPdsRequestFailedRecord {
  unsigned int hPeer = 0;
  NEB_PDS_ERequestFailedReason eReason{};
};

// "WM_PDS_MEETINGREQUEST" and "WM_PDS_MEETINGREQUESTREPLY": the request's fixed-size fields;
// its attendee list and note point into the service's memory for the event only, so the copy
// carries them as null.
struct CEPdsMeetingRequestRecord {
  unsigned int hPeer = 0;
  NEB_PDS_EMeetingRequestReply eReply{};
  NEB_PDS_TMeetingRequest request{};
  unsigned int hAppID = 0;
};

// "WM_FTS_OVERWRITEQUERY", sent by the transfer status pane: the file that already exists.
struct CEOverwriteQueryRecord {
  unsigned int hTransaction = 0, hUser = 0;
  CString folder, path;
};

// "WM_NEWFILETRANSFER" to the activity strip, for the length of the call: the users and files of
// a transfer, and whether this device sends (1) or receives (0).
struct CETransferRecord {
  const std::vector<unsigned int> *users = nullptr;
  const std::vector<CString> *files = nullptr;
  int direction = 0;
};

// "WM_FTS_FILESAVEASUPDATE" to the activity strip: a received file saved under another name.
struct CESaveAsRecord {
  unsigned int hTransaction = 0, hUser = 0;
  CString oldPath, newName;
};

// "WM_NEWPRINTJOB" to the activity strip, for the length of the call: the printing peer and the files.
struct CEPrintJobRecord {
  unsigned int hUser = 0;
  const std::vector<CString> *files = nullptr;
};

// "WM_NEWCHATUSERLINE" to the activity strip, for the length of the call: a chat's opening line.
struct CEChatLineRecord {
  unsigned int hSender = 0;
  CString line;
};
