// The printer sharing service's COM interface (16 methods), its event interface (2 events),
// and the records and enumerations a client sees. Method N of an interface is virtual slot
// N + 3.
#pragma once

#include "com_interfaces.h"

#include "LUM_VREN_Defs.h"

// {2B0EF7CB-063B-4709-8C84-2B9757F64EC9}: one class id for the desktop and the handheld build.
inline constexpr CLSID CLSID_NEB_PSS_CService = {
    0x2B0EF7CB, 0x063B, 0x4709, {0x8C, 0x84, 0x2B, 0x97, 0x57, 0xF6, 0x4E, 0xC9}};
// {AF37F249-4CD8-4487-939A-9B6920617274}
inline constexpr GUID LIBID_NEB_PSSLib = {0xAF37F249, 0x4CD8, 0x4487, {0x93, 0x9A, 0x9B, 0x69, 0x20, 0x61, 0x72, 0x74}};

// The ACL methods only pass pointers to this type, so it can stay incomplete here; code that reads
// or fills entries needs the full definition.
struct LUM_MMS_TACLEntry;

// Part of the binary layout of both records below, so client and service must be built with the
// same value: 512 two-byte characters take up 1024 bytes in each.
inline constexpr int NEB_PSS_NAME_CHARS = 512;

// One file of a print request (1028 bytes).
struct NEB_PSS_TFileInfo {
  // Four bytes, so the name starts at offset 4 without padding: 4 + 1024 = 1028.
  DWORD dwSize;
  WCHAR wszName[NEB_PSS_NAME_CHARS];
};

// One printer of this device (1026 bytes).
struct NEB_PSS_TPrinter {
  // One byte, followed by one of padding because two-byte characters start at an even offset: 1 +
  // 1 + 1024 = 1026.
  char bDefault;
  WCHAR wszName[NEB_PSS_NAME_CHARS];
};

// These numbers cross the interface through replyRequest, so they must stay fixed. They coincide
// with the first three printing statuses: 0 accepted, 1 denied, 2 timed out.
enum NEB_PSS_EUserReply {
  NEB_PSS_EUserReply_ACCEPT = 0,
  NEB_PSS_EUserReply_DENY = 1,
  NEB_PSS_EUserReply_TIMEOUT = 2
};

// Sent as a number through onPrintingStatus. A new status belongs at the end, since inserting one
// would shift the meaning of the later values for clients already built.
enum NEB_PSS_EPrintingStatus {
  NEB_PSS_EPrintingStatus_REQUEST_ACCEPTED = 0,
  NEB_PSS_EPrintingStatus_REQUEST_DENIED = 1,
  NEB_PSS_EPrintingStatus_REQUEST_TIMEOUT = 2,
  NEB_PSS_EPrintingStatus_ACL_RESTRICTIONS = 3,
  NEB_PSS_EPrintingStatus_FILE_TRANSFER_STARTED = 4,
  NEB_PSS_EPrintingStatus_FILE_TRANSFER_PROGRESS = 5,
  NEB_PSS_EPrintingStatus_FILE_TRANSFERRED = 6,
  NEB_PSS_EPrintingStatus_COMPRESSING_FILE = 7,
  NEB_PSS_EPrintingStatus_DECOMPRESSING_FILE = 8,
  NEB_PSS_EPrintingStatus_FILE_ERROR = 9,
  NEB_PSS_EPrintingStatus_PEER_FILE_ERROR = 10,
  NEB_PSS_EPrintingStatus_CONNECTION_ERROR = 11,
  NEB_PSS_EPrintingStatus_PRINTING = 12,
  NEB_PSS_EPrintingStatus_PRINT_COMPLETE = 13,
  NEB_PSS_EPrintingStatus_PRINT_FAIL = 14,
  NEB_PSS_EPrintingStatus_PEER_CANCELLED = 15,
  NEB_PSS_EPrintingStatus_FINISH = 16,
  NEB_PSS_EPrintingStatus_FINISH_WITH_ERRORS = 17,
  NEB_PSS_EPrintingStatus_FAIL_TO_OPEN_FILE = 18,
  NEB_PSS_EPrintingStatus_FILE_TO_PRINT = 19
};

// Callers reach a method by its slot, so reordering, removing or inserting methods, or changing a
// signature, breaks existing clients unless the interface also gets a new id.
struct NEB_PSS_IService : IUnknown {
  STDMETHOD(enableWith)(LPWSTR pwszDefaultPrinter) = 0; // 1
  STDMETHOD(disableSharing)() = 0;
  STDMETHOD(isEnabled)(char *pbEnabled) = 0;
  STDMETHOD(setDefaultPrinter)(LPWSTR pwszPrinter) = 0;
  STDMETHOD(getDefaultPrinter)(LPWSTR *ppwszPrinter) = 0; // 5
  STDMETHOD(getPrinters)(int *pSize, NEB_PSS_TPrinter **ppPrinters) = 0;
  STDMETHOD(getTimeoutValue)(int *pnValue) = 0;
  STDMETHOD(setTimeoutValue)(int nValue) = 0;
  STDMETHOD(getShareWithEveryone)(char *pbValue) = 0;
  STDMETHOD(setShareWithEveryone)(char bValue) = 0; // 10
  STDMETHOD(getACL)(int *nEntries, LUM_MMS_TACLEntry **pEntries) = 0;
  STDMETHOD(setACL)(int nEntries, LUM_MMS_TACLEntry *pEntries) = 0;
  STDMETHOD(getSupportedFileTypes)(int *pNumOfFileTypes, LPWSTR **pppwszFileTypes) = 0;
  STDMETHOD(sendRequest)(unsigned int nPeer, int nNumOfFiles, LPWSTR *ppwszFiles, unsigned int *pnTransactionId) = 0;
  STDMETHOD(replyRequest)(unsigned int nTransactionId, NEB_PSS_EUserReply eReply) = 0; // 15
  STDMETHOD(cancel)(unsigned int nTransactionId) = 0;

protected:
  // Protected, so deleting through an interface pointer does not compile; a holder gives up its
  // reference with Release.
  ~NEB_PSS_IService() = default;
};
COM_DECLARE_IID(NEB_PSS_IService, 0xD6C8BC08, 0xE290, 0x4153, 0xB8, 0x8F, 0xA7, 0x6B, 0x26, 0xDA, 0x44, 0xB8);

// The calls run the other way here: the client implements this interface and the service calls it.
// The slot rule is the same.
struct _NEB_PSS_IServiceEvents : IUnknown {
  STDMETHOD(onPrintingRequest)(unsigned int nTransaction, unsigned int nPeer, int nTimeoutValue, int nFiles,
                               NEB_PSS_TFileInfo *pFiles) = 0;
  STDMETHOD(onPrintingStatus)(unsigned int hTransaction, NEB_PSS_EPrintingStatus eStatus, LPWSTR pwszFileName,
                              int nFileIndex, unsigned int nPercentDone) = 0;

protected:
  ~_NEB_PSS_IServiceEvents() = default;
};
COM_DECLARE_IID(_NEB_PSS_IServiceEvents, 0x59766205, 0x56F9, 0x43E7, 0x8B, 0xC5, 0xD3, 0x55, 0x1A, 0xD7, 0x77, 0xA4);

// Failures of the service (code | 0x80040000).
inline constexpr HRESULT NEB_PSS_E_REGISTRATION = HRESULT(0x80040641u);     // 1601
// The low 16 bits hold the code: 1607 is 0x647, giving 0x80040647. The top bit makes FAILED true
// for it.
inline constexpr HRESULT NEB_PSS_E_NO_FILES = HRESULT(0x80040647u);         // 1607
inline constexpr HRESULT NEB_PSS_E_NO_SUCH_JOB = HRESULT(0x80040648u);      // 1608
inline constexpr HRESULT NEB_PSS_E_SEND_FAILED = HRESULT(0x80040649u);      // 1609
inline constexpr HRESULT NEB_PSS_E_UNSUPPORTED_TYPE = HRESULT(0x8004064Bu); // 1611
inline constexpr HRESULT NEB_PSS_E_NO_MEMBERSHIP = HRESULT(0x8004064Eu);    // 1614
inline constexpr HRESULT NEB_PSS_E_PEER_NOT_SHARING = HRESULT(0x8004064Fu); // 1615
