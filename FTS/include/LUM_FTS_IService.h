// The file transfer service's COM interface (30 methods), its event interface (7 events), and
// the records and enumerations a client sees. Method N of an interface is virtual slot N + 3.
#pragma once

#include "com_interfaces.h"

#include "LUM_VREN_Defs.h"

// {BEAC41BC-CF54-4440-A7B0-04DD23344265}: one class id for the desktop and the handheld build.
inline constexpr CLSID CLSID_LUM_FTS_CService = {
    0xBEAC41BC, 0xCF54, 0x4440, {0xA7, 0xB0, 0x04, 0xDD, 0x23, 0x34, 0x42, 0x65}};
// {2C97194F-4178-4E10-9811-59277DD14528}
inline constexpr GUID LIBID_LUM_FTSLib = {0x2C97194F, 0x4178, 0x4E10, {0x98, 0x11, 0x59, 0x27, 0x7D, 0xD1, 0x45, 0x28}};

// Declared only, which is enough for the pointers in the access list methods; code that reads the
// entries needs the full definition.
struct LUM_MMS_TACLEntry;

// Reported through onFTSTransactionUpdate. The numbers are part of the interface that clients are
// built against, so add new ones at the end and leave the existing ones alone.
enum LUM_FTS_EStatus {
  LUM_FTS_EStatus_ACCEPT = 0,
  LUM_FTS_EStatus_ACCEPT_EMAIL = 1,
  LUM_FTS_EStatus_DENY = 2,
  LUM_FTS_EStatus_TIMEOUT = 3,
  LUM_FTS_EStatus_START = 4,
  LUM_FTS_EStatus_COMPRESSING = 5,
  LUM_FTS_EStatus_PROGRESS = 6,
  LUM_FTS_EStatus_DECOMPRESSING = 7,
  LUM_FTS_EStatus_FILE_FINISH = 8,
  LUM_FTS_EStatus_ITEM_COMPLETE = 9,
  LUM_FTS_EStatus_FINISH = 10,
  LUM_FTS_EStatus_EMAIL_START = 11,
  LUM_FTS_EStatus_EMAIL_FINISH = 12,
  LUM_FTS_EStatus_FILE_EXIST = 13,
  LUM_FTS_EStatus_OVERWRITE_NO = 14,
  LUM_FTS_EStatus_OVERWRITE_CANCEL = 15,
  LUM_FTS_EStatus_EMAIL_ERROR = 16,
  LUM_FTS_EStatus_CONNECTION_ERROR = 17,
  LUM_FTS_EStatus_FILE_ERROR = 18,
  LUM_FTS_EStatus_PEER_CANCEL = 19,
  LUM_FTS_EStatus_PEER_ERROR = 20,
  LUM_FTS_EStatus_FOLDER_NO_ACCESS = 21
};

// The values 0 to 3 have the same numbers as the first four of LUM_FTS_EStatus, but WAIT is 4,
// which is START there. A reply must therefore not be cast to a status without ruling out WAIT.
enum LUM_FTS_EUserReply {
  LUM_FTS_EUserReply_ACCEPTNORMAL = 0,
  LUM_FTS_EUserReply_ACCEPTVIAEMAIL = 1,
  LUM_FTS_EUserReply_DENY = 2,
  LUM_FTS_EUserReply_TIMEOUT = 3,
  // Not an answer yet: the user is choosing where the files go; the offer waits on.
  LUM_FTS_EUserReply_WAIT = 4
};

// NO and CANCEL are 2 and 3 here, while the statuses OVERWRITE_NO and OVERWRITE_CANCEL are 14 and
// 15, so going from one to the other needs a mapping and not a cast.
enum LUM_FTS_EFileOverwriteOptions {
  LUM_FTS_EFileOverwriteOptions_YES = 0,
  LUM_FTS_EFileOverwriteOptions_YESTOALL = 1,
  LUM_FTS_EFileOverwriteOptions_NO = 2,
  LUM_FTS_EFileOverwriteOptions_CANCEL = 3
};

// FILE_TRANSFER is zero and is also the default in LUM_FTS_TTransaction, so a transaction counts
// as a plain transfer until its type is set.
enum LUM_FTS_ETransactionType {
  LUM_FTS_ETransactionType_FILE_TRANSFER = 0,
  LUM_FTS_ETransactionType_SHARED_FOLDER_PUT = 1,
  LUM_FTS_ETransactionType_SHARED_FOLDER_GET = 2
};

// Shared by two events: onSharedFileListUpdate gives the outcome of a listing with it, and
// onSharedFileTransactionError the reason files could not be transferred.
enum LUM_FTS_EFileShareStatus {
  LUM_FTS_EFileShareStatus_FOLDER_OK = 0,
  LUM_FTS_EFileShareStatus_FOLDER_NOT_FOUND = 1,
  LUM_FTS_EFileShareStatus_FOLDER_NO_ACCESS = 2,
  LUM_FTS_EFileShareStatus_FILES_NOT_FOUND = 3,
  LUM_FTS_EFileShareStatus_FILES_IN_USE = 4,
  // Of this device alone, never sent: the listing asked for will not come, since the peer left
  // before it answered or the request could not be sent.
  LUM_FTS_EFileShareStatus_USER_OFFLINE = 5
};

// The folder cache writes these numbers to disk and accepts the range NEW to NOCHANGE when
// reading. Renumbering would change the meaning of stored listings, and a value above 2 would read
// back as NEW until that range is widened.
enum LUM_FTS_EFileStatus {
  LUM_FTS_EFileStatus_NEW = 0,
  LUM_FTS_EFileStatus_MODIFIED = 1,
  LUM_FTS_EFileStatus_NOCHANGE = 2
};

// Counted in WCHAR units with the terminator, which leaves 1024 for the name. The arrays lie
// inside the records, so another length changes the layout of both and needs every client rebuilt.
inline constexpr int LUM_FTS_NAME_CHARS = 1025;

// One offered file.
struct LUM_FTS_TRequestInfo {
  // With 32 bits the largest size that fits is 4,294,967,295 bytes.
  unsigned int lFileSize;
  WCHAR wszFileName[LUM_FTS_NAME_CHARS];
  unsigned char bIsDir;
};

// One transaction for getActiveTransactions; cHUID is the caller's (CoTaskMemFree).
struct LUM_FTS_TActiveTransaction {
  int nSize;
  unsigned int *cHUID;
  unsigned char bReceiveMode;
  LUM_FTS_ETransactionType eTType;
};

// One entry of a shared folder listing.
struct LUM_FTS_TFileShareInfo {
  unsigned char isDir;
  unsigned char hasSubFolder;
  unsigned int lFileSize;
  WCHAR wszFileName[LUM_FTS_NAME_CHARS];
  // A listing that has been through the folder cache keeps this to the second only, with weekday
  // and milliseconds zero.
  SYSTEMTIME sLastAccessTime;
  // The cache saves the record field by field, so a new member is lost there unless entryNode and
  // readEntry both learn it.
  LUM_FTS_EFileStatus status;
};

// IUnknown takes slots 0 to 2, so startTransaction is slot 3 and isEmailAvailable, method 29, is
// slot 32. Inserting, removing or reordering a method shifts those after it, and existing clients
// would then call the wrong one.
struct LUM_FTS_IService : IUnknown {
  // Both counts are short, so one call can name at most 32,767 users and as many files.
  STDMETHOD(startTransaction)(short nUsers, unsigned int *pUsers, short nFiles, LPWSTR *ppFiles, LPWSTR pMessage,
                              unsigned int *hTransaction) = 0; // 0
  STDMETHOD(cancelTransaction)(unsigned int hTransaction) = 0;
  STDMETHOD(cancelTransactionWith)(unsigned int hTransaction, unsigned int hUser) = 0;
  // The buffer is passed as short while setReceiveFolder takes LPWSTR, so a caller with a WCHAR
  // buffer has to cast; getSharedFolder has the same form.
  STDMETHOD(getReceiveFolder)(short nMaxSize, short *pFolderPath) = 0;
  STDMETHOD(setReceiveFolder)(LPWSTR pFolderPath) = 0;
  STDMETHOD(getCompression)(char *pbActive) = 0; // 5
  STDMETHOD(setCompression)(char bActive) = 0;
  STDMETHOD(getQueryTimeout)(unsigned int *pnSeconds) = 0;
  STDMETHOD(setQueryTimeout)(unsigned int nSeconds) = 0;
  STDMETHOD(replyTransaction)(unsigned int hTransaction, LUM_FTS_EUserReply eReply, LPWSTR pwszReceiveFolder) = 0;
  STDMETHOD(handleFileOverwrite)(unsigned int hTransaction, LUM_FTS_EFileOverwriteOptions eOption) = 0; // 10
  STDMETHOD(handleFileSaveAs)(unsigned int hTransaction, LPWSTR pwszNewFileName) = 0;
  STDMETHOD(getSharedFolder)(short nMaxSize, short *pFolderPath) = 0;
  STDMETHOD(setSharedFolder)(LPWSTR pFolderPath) = 0;
  // Has no output parameter: the listing arrives later through onSharedFileListUpdate.
  STDMETHOD(getSharedFileList)(unsigned int hUser, LPWSTR pSharedFolderName, char bFolderOnly) = 0;
  // Unlike startSharedFolderPut this returns no transaction handle to the caller.
  STDMETHOD(getSharedFiles)(unsigned int nMemberId, short nFiles, short **ppFiles) = 0; // 15
  STDMETHOD(isFolderSharingEnabled)(char *pFolderSharingEnabled) = 0;
  STDMETHOD(setFolderSharingEnabled)(char bFolderSharingEnabled) = 0;
  STDMETHOD(isFolderSharedWithEveryone)(char *pbValue) = 0;
  STDMETHOD(setFolderSharedWithEveryone)(char bValue) = 0;
  STDMETHOD(isSharedFolderWriteable)(char *pbValue) = 0; // 20
  STDMETHOD(setSharedFolderWriteable)(char bValue) = 0;
  STDMETHOD(getSharedFolderACL)(int *nEntries, LUM_MMS_TACLEntry **pEntries) = 0;
  STDMETHOD(setSharedFolderACL)(int nEntries, LUM_MMS_TACLEntry *pEntries) = 0;
  STDMETHOD(checkTransferInProgress)(char *pbValue) = 0;
  STDMETHOD(startSharedFolderPut)(unsigned int hUID, short nFiles, LPWSTR *ppFiles, LPWSTR pMessage,
                                  LPWSTR destination, unsigned int *hTransaction) = 0; // 25
  // Each record has its own cHUID allocation, so free those before the array that holds the
  // pointers to them.
  STDMETHOD(getActiveTransactions)(int *nEntries, LUM_FTS_TActiveTransaction **pEntries) = 0;
  STDMETHOD(getEmailOptionEnabled)(char *pbEmailOptionEnabled) = 0;
  STDMETHOD(setEmailOptionEnabled)(char bValue) = 0;
  STDMETHOD(isEmailAvailable)(char *bAvailable) = 0;

protected:
  // Protected, so that deleting through an interface pointer does not compile and lifetime stays
  // with Release. Not virtual, because a virtual destructor would add entries to the method table
  // and upset the slot numbers.
  ~LUM_FTS_IService() = default;
};
COM_DECLARE_IID(LUM_FTS_IService, 0xAF6679F4, 0x7B3D, 0x4E9E, 0xBC, 0xB7, 0xCC, 0xE2, 0xCF, 0xAD, 0xAB, 0x23);

// Implemented by the client and called by the service. The slot rule holds here too: the seven
// events take slots 3 to 9.
struct _LUM_FTS_IServiceEvents : IUnknown {
  STDMETHOD(onFTSTransactionUpdate)(unsigned int hTransaction, unsigned int hUser, char bRoleIsReceiver,
                                    int nRequestIndex, LPWSTR wszOrigFileName, LPWSTR wszCurrentFilePath,
                                    LUM_FTS_EStatus eStatus, unsigned int uPercentDone) = 0; // 0
  // Has no parameter for an answer; the client gives it through replyTransaction with the same
  // transaction handle.
  STDMETHOD(onFTSTransactionQuery)(unsigned int hTransaction, unsigned int hSender, char bSenderAuthenticated,
                                   short nRequestItems, LUM_FTS_TRequestInfo *pRequestInfos, char bUsingCompression,
                                   int nTimeoutSeconds, LPWSTR pMessage) = 0;
  STDMETHOD(onSharedFileListUpdate)(unsigned int hUID, int nSize, LUM_FTS_TFileShareInfo *fileShareInfo,
                                    LUM_FTS_EFileShareStatus eFileShareStatus, LPWSTR pSharedFolderPath,
                                    char bIsWriteable) = 0;
  STDMETHOD(onSharedFileTransactionStart)(unsigned int hTransaction, unsigned int hSender, short nFiles,
                                          LUM_FTS_TRequestInfo *pFileInfos) = 0;
  STDMETHOD(onSharedFileTransactionError)(LUM_FTS_EFileShareStatus eFileShareStatus, unsigned int hUID,
                                          short nFiles, LPWSTR *fileNames, char bIsNormalFileTransfer) = 0;
  // Differs from onFTSTransactionQuery in carrying the destination folder and in not saying
  // whether the sender was authenticated.
  STDMETHOD(onSharedFolderPutQuery)(unsigned int hTransaction, unsigned int hSender, short nRequestItems,
                                    LUM_FTS_TRequestInfo *pRequestInfos, char bUsingCompression, int nTimeoutSeconds,
                                    LPWSTR pMessage, LPWSTR destination) = 0; // 5
  STDMETHOD(onSharedFileListProgress)(unsigned int hUID, int nProgress) = 0;

protected:
  ~_LUM_FTS_IServiceEvents() = default;
};
COM_DECLARE_IID(_LUM_FTS_IServiceEvents, 0xD9C10DEE, 0x22B2, 0x46FA, 0x9C, 0xEA, 0x03, 0x88, 0xC9, 0xF2, 0x5D, 0x52);

// Failures of the service (code | 0x80040000): nothing could be offered, or the middleware
// refused the offer (1101); the middleware refused a put (1105); the list of the offered items
// is too long for the one message that carries an offer, nothing was sent (1107).
inline constexpr HRESULT LUM_FTS_E_SEND_FAILED = HRESULT(0x8004044Du);
// 1105 is 0x451, which with 0x80040000 gives 0x80040451. The top bit makes the HRESULT negative,
// so FAILED() is true for it.
inline constexpr HRESULT LUM_FTS_E_PUT_FAILED = HRESULT(0x80040451u);
inline constexpr HRESULT LUM_FTS_E_OFFER_TOO_LARGE = HRESULT(0x80040453u);
