// Values that cross between the middleware and its services: peer handles, service ids,
// user and IPsec status, file transfer codes and the security levels; the result codes.
#pragma once

#include "LUM_CString.h"
#include "LUM_VREN_Results.h"

// Handle of a peer UID, given by the connection table and kept for the life of the process.
typedef unsigned int LUM_VREN_HUid;
// The local device.
const LUM_VREN_HUid LUM_VREN_HUID_LOCAL = 0xFFFFFFFF;
// An endpoint whose peer has no handle yet.
const LUM_VREN_HUid LUM_VREN_HUID_NONE = 0xFFFFFFFE;

enum LUM_VREN_EServiceIds {
  LUM_VREN_EServiceIds_NULL = 0,
  LUM_VREN_EServiceIds_TEST_1 = 1,
  LUM_VREN_EServiceIds_TEST_2 = 2,
  LUM_VREN_EServiceIds_FTS = 3,
  LUM_VREN_EServiceIds_MMS = 4,
  LUM_VREN_EServiceIds_NORS = 5,
  LUM_VREN_EServiceIds_VREN_FTS = 6,
  LUM_VREN_EServiceIds_VREN_SVC_MGR = 7,
  LUM_VREN_EServiceIds_IMS = 8,
  LUM_VREN_EServiceIds_PSS = 9,
  LUM_VREN_EServiceIds_ICS = 10,
  LUM_VREN_EServiceIds_CHS = 11,
  LUM_VREN_EServiceIds_DBG = 12,
  LUM_VREN_EServiceIds_NIS = 13,
  LUM_VREN_EServiceIds_PDS = 14,
  LUM_VREN_EServiceIds_WBS = 15,
  LUM_VREN_EServiceIds_VREN_IPSEC = 16,
  LUM_VREN_EServiceIds_CFS = 17,
  LUM_VREN_EServiceIds_COM_API = 18,
  LUM_VREN_EServiceIds_MAX = 20
};

// Slots of the service table: ids 0 to 19.
const int LUM_VREN_SERVICE_SLOTS = 20;

// The name of a service id in traces; "not defined" outside 0 to 19.
const TCHAR *LUM_VREN_getServiceTraceName(int serviceId);

enum LUM_VREN_EUserStatus { LUM_VREN_EUserStatus_ARRIVED = 0, LUM_VREN_EUserStatus_GONE = 1 };

enum LUM_VREN_EIpsecStatus { LUM_VREN_EIpsecStatus_ACTIVE = 0, LUM_VREN_EIpsecStatus_INACTIVE = 1 };

enum LUM_VREN_EFtControlCodes {
  LUM_VREN_EFtControlCodes_CANCEL = 0,
  LUM_VREN_EFtControlCodes_CANCEL_PEER = 1,
  LUM_VREN_EFtControlCodes_PERMISSION_TIMEOUT = 2,
  LUM_VREN_EFtControlCodes_ACCEPT = 3,
  LUM_VREN_EFtControlCodes_DENY = 4,
  LUM_VREN_EFtControlCodes_ACCEPT_VIA_EMAIL = 5,
  LUM_VREN_EFtControlCodes_GET_PROGRESS = 6,
  LUM_VREN_EFtControlCodes_FILE_NOT_SAVED = 7,
  LUM_VREN_EFtControlCodes_FILE_SAVED = 8,
  // The receiving user is still deciding (choosing a folder): the sender is asked to wait on.
  LUM_VREN_EFtControlCodes_HOLD = 9
};

enum LUM_VREN_EFtStatus {
  LUM_VREN_EFtStatus_ACCEPTED = 0,
  LUM_VREN_EFtStatus_ACCEPTED_EMAIL = 1,
  LUM_VREN_EFtStatus_DENIED = 2,
  LUM_VREN_EFtStatus_STARTED = 3,
  LUM_VREN_EFtStatus_COMPRESSING = 4,
  LUM_VREN_EFtStatus_PROGRESS = 5,
  LUM_VREN_EFtStatus_DECOMPRESSING = 6,
  LUM_VREN_EFtStatus_CANCELLED = 7,
  LUM_VREN_EFtStatus_PEER_CANCELLED = 8,
  LUM_VREN_EFtStatus_TIMED_OUT = 9,
  LUM_VREN_EFtStatus_FILE_FINISHED = 10,
  LUM_VREN_EFtStatus_TRANSFER_COMPLETE = 11,
  LUM_VREN_EFtStatus_CLOSED = 12,
  LUM_VREN_EFtStatus_PEER_PAUSED = 13,
  LUM_VREN_EFtStatus_CONNECTION_ERROR = 14,
  LUM_VREN_EFtStatus_FILE_ERROR = 15,
  LUM_VREN_EFtStatus_PEER_ERROR = 16
};

enum LUM_VREN_ESecurityLevel {
  LUM_VREN_ESecurityLevel_NONE = 0,
  LUM_VREN_ESecurityLevel_STANDARD = 2,
  LUM_VREN_ESecurityLevel_HIGH = 3
};

// One service id's profile.
struct LUM_VREN_TServiceInfo {
  bool m_bRegistered = false;
  int m_iMajorVersion = 0;
  int m_iMinorVersion = 0;
};

// One offered file or folder as the receiving service sees it.
struct LUM_VREN_TFtFileInfo {
  unsigned int m_uSize = 0; // a folder: the sum of the sizes of the files below it
  LUM_CString m_cName;      // without its path
  bool m_bIsFolder = false;
};

// Trace mask bits of the middleware.
enum {
  LUM_VREN_TRACE_LIFETIME = 0x2,
  LUM_VREN_TRACE_SVC_MGR_DESTRUCTION = 0x4,
  LUM_VREN_TRACE_OPERATIONS = 0x10,
  LUM_VREN_TRACE_INFO = 0x20,
  LUM_VREN_TRACE_REGISTRATION = 0x80,
  LUM_VREN_TRACE_FILE_TRANSFER = 0x100,
  LUM_VREN_TRACE_LOOKUP = 0x200
};
