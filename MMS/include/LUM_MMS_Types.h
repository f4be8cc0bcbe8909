// The records and enumerations of the membership service's interfaces, as its type library
// lays them out: peers and clients copy these records whole, so field order, widths and the
// natural alignment are part of the interface. Strings are wide (UTF-16) on both builds and
// always end with a 0 inside their array.
#pragma once

#include "com_types.h"

#include "LUM_VREN_Defs.h"

enum LUM_MMS_EUserStatus {
  LUM_MMS_EUserStatus_IDLE = 0,
  LUM_MMS_EUserStatus_DND = 1,
  LUM_MMS_EUserStatus_OFFLINE = 2,
  LUM_MMS_EUserStatus_ONLINE = 3,
  LUM_MMS_EUserStatus_AWAY = 4
};

enum LUM_MMS_EPublicStatus {
  LUM_MMS_EPublicStatus_REAL_STATUS = 0,
  LUM_MMS_EPublicStatus_DND = 1,
  LUM_MMS_EPublicStatus_OFFLINE = 2
};

enum LUM_MMS_EDeviceType { LUM_MMS_EDeviceType_PC = 0, LUM_MMS_EDeviceType_PPC = 1, LUM_MMS_EDeviceType_TABLETPC = 2 };

enum LUM_MMS_ESecurityStatuses {
  LUM_MMS_ESecurityStatuses_NONSECURE = 0,
  LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED = 1,
  LUM_MMS_ESecurityStatuses_AUTHENTICATED = 2
};

enum LUM_MMS_ELanguage {
  LUM_MMS_ELanguage_ENGLISH = 0,
  LUM_MMS_ELanguage_FRENCH = 1,
  LUM_MMS_ELanguage_ITALIAN = 2,
  LUM_MMS_ELanguage_GERMAN = 3,
  LUM_MMS_ELanguage_SPANISH = 4
};

enum LUM_MMS_EErrorCode {
  LUM_MMS_EErrorCode_LOCAL_CERTIFICATE_INVALID = 1,
  LUM_MMS_EErrorCode_ADD_REMOTE_USER_FAIL = 2,
  LUM_MMS_EErrorCode_DUPLICATE_UID = 6
};

enum LUM_MMS_EErrorType { LUM_MMS_EErrorType_INFORMATION = 0, LUM_MMS_EErrorType_WARNING = 1, LUM_MMS_EErrorType_FATAL = 2 };

enum LUM_MMS_ENameType {
  LUM_MMS_ENameType_FRIENDLY = 0,
  LUM_MMS_ENameType_LOGIN = 1,
  LUM_MMS_ENameType_COMPUTER = 2,
  LUM_MMS_ENameType_NOTES = 3,
  LUM_MMS_ENameType_CERTIFICATE = 4
};

enum LUM_MMS_EAuthCodes {
  LUM_MMS_EAuthCodes_ACCEPT = 0,
  LUM_MMS_EAuthCodes_DENY = 1,
  LUM_MMS_EAuthCodes_TIMEOUT = 2,
  LUM_MMS_EAuthCodes_CANCEL = 3,
  LUM_MMS_EAuthCodes_AUTHENTICATE = 4
};

enum LUM_MMS_EAuthStatuses {
  LUM_MMS_EAuthStatuses_DENIED = 0,
  LUM_MMS_EAuthStatuses_TIMED_OUT = 1,
  LUM_MMS_EAuthStatuses_MUST_AUTH_PEER = 2,
  LUM_MMS_EAuthStatuses_MUST_AUTH_PEER_CODEWORD = 3,
  LUM_MMS_EAuthStatuses_PEER_MUST_AUTH = 4,
  LUM_MMS_EAuthStatuses_PEER_MUST_AUTH_CODEWORD = 5,
  LUM_MMS_EAuthStatuses_LOCAL_CANCEL = 6,
  LUM_MMS_EAuthStatuses_PEER_CANCEL = 7,
  LUM_MMS_EAuthStatuses_PEER_OFFLINE = 8,
  LUM_MMS_EAuthStatuses_SUCCESSFUL = 9,
  LUM_MMS_EAuthStatuses_MUST_AUTH_PEER_IMPORT = 10,
  LUM_MMS_EAuthStatuses_PEER_MUST_AUTH_IMPORT = 11
};

enum LUM_MMS_ENetworkCodes {
  LUM_MMS_ENetworkCodes_ACCEPT = 0,
  LUM_MMS_ENetworkCodes_DENY = 1,
  LUM_MMS_ENetworkCodes_TIMEOUT = 2,
  LUM_MMS_ENetworkCodes_CANCEL = 3
};

enum LUM_MMS_ENetworkStatuses {
  LUM_MMS_ENetworkStatuses_ACCEPTED = 0,
  LUM_MMS_ENetworkStatuses_DENIED = 1,
  LUM_MMS_ENetworkStatuses_TIMED_OUT = 2,
  LUM_MMS_ENetworkStatuses_LOCAL_CANCEL = 3,
  LUM_MMS_ENetworkStatuses_PEER_CANCEL = 4,
  LUM_MMS_ENetworkStatuses_PEER_OFFLINE = 5
};

enum LUM_MMS_ETransactionType {
  LUM_MMS_ETransactionType_STICKY_NOTE = 0,
  LUM_MMS_ETransactionType_CHAT = 1,
  LUM_MMS_ETransactionType_FILE_TRANSFER = 2
};

enum LUM_MMS_ELogInterval { LUM_MMS_ELogInterval_DAILY = 0, LUM_MMS_ELogInterval_WEEKLY = 1, LUM_MMS_ELogInterval_MONTHLY = 2 };

// Characters of the record's strings, the terminating 0 included.
const int LUM_MMS_NAME_CHARS = 257;
const int LUM_MMS_IP_CHARS = 20;
// A peer's certificate name is cut to this many characters.
const int LUM_MMS_CERTIFICATE_NAME_MAX = 60;

// One service of a user's device: which runs and at which protocol version.
struct LUM_MMS_TServiceInfo {
  char bServiceAvailable;
  int nMajorVersion;
  int nMinorVersion;
};

// One user's record.
struct LUM_MMS_TUserInfo {
  unsigned int nId;
  LUM_MMS_EUserStatus eStatus;
  LUM_MMS_EUserStatus eRealStatus;
  LUM_MMS_EPublicStatus ePublicStatus;
  WCHAR wszFriendlyName[LUM_MMS_NAME_CHARS];
  WCHAR wszLotusUserName[LUM_MMS_NAME_CHARS];
  WCHAR wszComputerName[LUM_MMS_NAME_CHARS];
  WCHAR wszWinLoginName[LUM_MMS_NAME_CHARS];
  WCHAR wszEmailAddr[LUM_MMS_NAME_CHARS];
  WCHAR wszPhoneNum[LUM_MMS_NAME_CHARS];
  char bEmailAvailable;
  LUM_MMS_EDeviceType eDeviceType;
  LUM_MMS_TServiceInfo serviceProfile[LUM_VREN_SERVICE_SLOTS];
  char bEnableSharedFiles;
  char bInternetShared;
  WCHAR wszNetworkName[LUM_MMS_NAME_CHARS];
  char bPrinterSharingEnabled;
  LUM_MMS_ESecurityStatuses eSecurityStatus;
  WCHAR wszCertificateName[LUM_MMS_NAME_CHARS];
  char bUseCodeWord;
  LUM_MMS_ELanguage eLanguage;
  WCHAR wszIPAddress[LUM_MMS_IP_CHARS];
  unsigned short aAppVersion[4];
  char bNetMeetingInstalled;
  char bCalendarSharingEnabled;
};

// Records of the other method groups (certificates, access lists, vCards) are defined with
// their stores; the interface only passes them by pointer.
struct LUM_MMS_TCertificateInfo;
struct LUM_MMS_TACLEntry;
struct LUM_MMS_TVCardInfo;

// Failure codes of the membership service; an interface method returns code | 0x80040000.
enum {
  LUM_MMS_ERR_REGISTRATION = 1201,     // the middleware refused the service's registration
  LUM_MMS_ERR_NULL_ARGUMENT = 1202,    // a null string given to a setter
  LUM_MMS_ERR_USER_UNKNOWN = 1204,     // the user is not in the member store
  LUM_MMS_ERR_NO_SUCH_ATTRIBUTE = 1205, // no such service or attribute
  LUM_MMS_ERR_NO_MEMBER = 1241,        // no member with that handle
  LUM_MMS_ERR_MEMBER_NO_VALUE = 1242,  // a stored member without its UID
  LUM_MMS_ERR_NO_ATTRIBUTE = 1243,     // the member has no such attribute
  LUM_MMS_ERR_NO_ATTRIBUTES = 1244,    // the member has no attribute tree
  LUM_MMS_ERR_MEMBER_STORE_SAVE = 1380, // detailed error: the member store cannot be written
  LUM_MMS_ERR_RESOURCE_FILE = 1381,    // detailed error: the shared resources file cannot be read
  LUM_MMS_ERR_NO_ATTRIBUTE_ENTRY = 1340, // a transaction has no first or next attribute
  LUM_MMS_ERR_ATTRIBUTE_NOT_FOUND = 1341 // a transaction has no attribute of that name
};

// Trace bits of the membership service.
enum { LUM_MMS_TRACE_PEERS = 0x20, LUM_MMS_TRACE_CREATION = 0x80 };
