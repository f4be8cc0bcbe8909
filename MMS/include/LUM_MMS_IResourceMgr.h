// The membership service's resource manager: what the local user shares with peers (web
// pages and network shares) and what each peer shares, with the records its interface
// carries. Clients register a listener to hear of peers' lists. Method N of an interface is
// virtual slot N + 3.
#pragma once

#include "com_interfaces.h"

#include "LUM_MMS_TACLEntry.h"
#include "LUM_MMS_Types.h"

// The enum values cross a binary interface as plain integers, so renumbering one changes its
// meaning for every client already built.
enum LUM_MMS_EResourceType { LUM_MMS_EResourceType_WEB_PAGE = 0, LUM_MMS_EResourceType_NETWORK_SHARE = 1 };
enum LUM_MMS_ENetworkShareType { LUM_MMS_ENetworkShareType_FOLDER = 0, LUM_MMS_ENetworkShareType_PRINTER = 1 };
enum LUM_MMS_EResourcePermissions {
  LUM_MMS_EResourcePermissions_READ_ONLY = 0,
  LUM_MMS_EResourcePermissions_READ_WRITE = 1
};
enum LUM_MMS_EResourceConnStatus {
  LUM_MMS_EResourceConnStatus_SUCCESS = 0,
  LUM_MMS_EResourceConnStatus_ACCESS_DENIED = 1,
  LUM_MMS_EResourceConnStatus_PEER_OFFLINE = 2,
  LUM_MMS_EResourceConnStatus_CREDENTIAL_CONFLICT = 3,
  LUM_MMS_EResourceConnStatus_WINDOWS_ACCESS_DENIED = 4,
  LUM_MMS_EResourceConnStatus_IPSEC_ERROR = 5,
  LUM_MMS_EResourceConnStatus_ERROR = 6
};
enum LUM_MMS_EShareRequestType {
  LUM_MMS_EShareRequestType_ADD_SHARE = 0,
  LUM_MMS_EShareRequestType_MODIFY_SHARE = 1,
  LUM_MMS_EShareRequestType_REMOVE_SHARE = 2
};
enum LUM_MMS_EShareRequestStatus {
  LUM_MMS_EShareRequestStatus_SUCCESS = 0,
  LUM_MMS_EShareRequestStatus_MARVANE_SHARE_EXISTS = 1,
  LUM_MMS_EShareRequestStatus_ALREADY_SHARED = 2,
  LUM_MMS_EShareRequestStatus_NAME_TAKEN = 3,
  LUM_MMS_EShareRequestStatus_RESOURCE_NOT_FOUND = 4,
  LUM_MMS_EShareRequestStatus_ERROR = 5
};

// These limits leave out the terminator, which is why the arrays below are declared with + 1. A
// drive such as "P:" fills its limit of 2 exactly.
const int LUM_MMS_RESOURCE_NAME_MAX = 260;
const int LUM_MMS_RESOURCE_URL_MAX = 500;
const int LUM_MMS_RESOURCE_DRIVE_MAX = 2;

// The texts are held inside the record, not pointed to, so a list of records is one block with
// nothing further to free per entry, and copying a record copies its texts.
struct LUM_MMS_TSharedResource {
  unsigned int hResource;
  LUM_MMS_EResourceType eType;
  LUM_MMS_ENetworkShareType eShareType;
  WCHAR wszDisplayName[LUM_MMS_RESOURCE_NAME_MAX + 1];
  WCHAR wszURL[LUM_MMS_RESOURCE_URL_MAX + 1];
  WCHAR wszDefaultDrive[LUM_MMS_RESOURCE_DRIVE_MAX + 1];
  WCHAR wszLocalDrive[LUM_MMS_RESOURCE_DRIVE_MAX + 1];
  char bEnabled;
  LUM_MMS_EResourcePermissions ePermissions;
  char bCanBeRemoved;
};
// With 2-byte characters: 12 bytes of handle and enums, then 522 + 1002 + 6 + 6 of text reach
// 1548. bEnabled and 3 bytes of padding reach 1552, ePermissions 1556, and bCanBeRemoved with its
// padding 1560. A new field or a changed limit moves every later record of a list.
static_assert(sizeof(LUM_MMS_TSharedResource) == 1560, "the record's stride is part of the interface");

// A peer's resource is named by the pair of hPeer and hResource, as in the methods that take both.
struct LUM_MMS_TConnectedResource {
  unsigned int hPeer;
  unsigned int hResource;
  WCHAR wszDisplayName[LUM_MMS_RESOURCE_NAME_MAX + 1];
  WCHAR wszDrive[LUM_MMS_RESOURCE_DRIVE_MAX + 1];
};
// 8 + 522 + 6 = 536, already a multiple of 4, so there is no padding.
static_assert(sizeof(LUM_MMS_TConnectedResource) == 536, "the record's stride is part of the interface");

struct LUM_MMS_TPrinterInfo {
  WCHAR wszPrinterName[LUM_MMS_RESOURCE_NAME_MAX + 1];
  char bShared;
  WCHAR wszShareName[LUM_MMS_RESOURCE_NAME_MAX + 1];
  char bSharedToMarvane;
  char bIsDefault;
};
// 522 for the first name, 1 for bShared, 1 of padding to align the next text, 522, then the two
// flags: 1048.
static_assert(sizeof(LUM_MMS_TPrinterInfo) == 1048, "the record's stride is part of the interface");

// Implemented by the client and called by the manager, so its method order is as binding as the
// manager's own.
struct LUM_MMS_IResourceMgrListener : IUnknown {
  STDMETHOD(onResourceListUpdate)(unsigned int hPeer, LUM_MMS_EResourceType eType) = 0;
  // hTransaction has its counterpart in the handle that connectToResource gives back, which lets a
  // client with several requests open tell their outcomes apart.
  STDMETHOD(onConnectStatus)(unsigned int hTransaction, unsigned int hPeer, unsigned int hResource,
                             LUM_MMS_EResourceConnStatus eStatus) = 0;
  // One callback serves adding, modifying and removing; eRequestType says which of them eStatus is
  // about.
  STDMETHOD(onShareRequestStatus)(unsigned int hTransaction, unsigned int hResource,
                                  LUM_MMS_ENetworkShareType eShareType, LUM_MMS_EShareRequestType eRequestType,
                                  LUM_MMS_EShareRequestStatus eStatus) = 0;

protected:
  // Protected, so a client cannot delete through the interface pointer and must use Release; not
  // virtual, since a virtual destructor would add entries to the table.
  ~LUM_MMS_IResourceMgrListener() = default;
};
COM_DECLARE_IID(LUM_MMS_IResourceMgrListener, 0x22CD5F99, 0x2AF2, 0x485D, 0x96, 0xC1, 0xF5, 0x02, 0xC7, 0x84, 0x40,
                0xA4);

// The numbers here count from 1: getResourceInfo, the first method after the three of IUnknown, is
// the fourth entry of the table. Inserting or reordering a method makes built clients call the
// wrong one.
struct LUM_MMS_IResourceMgr : IUnknown {
  // The caller supplies the record and the method fills it in place, unlike the list methods,
  // which hand back a block through a pointer to a pointer.
  STDMETHOD(getResourceInfo)(unsigned int hResource, LUM_MMS_TSharedResource *pResource) = 0; // 1
  STDMETHOD(getPeerResourceInfo)(unsigned int hPeer, unsigned int hResource, LUM_MMS_TSharedResource *pResource) = 0;
  STDMETHOD(getConnectedResourceInfo)(unsigned int hPeer, unsigned int hResource,
                                      LUM_MMS_TConnectedResource *pInfo) = 0;
  STDMETHOD(getResourceList)(LUM_MMS_EResourceType eType, int *pResourceCount,
                             LUM_MMS_TSharedResource **pResourceList) = 0;
  // The count and the pointer describe one array; nothing in the call lets the callee verify that
  // the count fits the block.
  STDMETHOD(updateResourceList)(LUM_MMS_EResourceType eType, int nResourceCount,
                                LUM_MMS_TSharedResource *pResourceList) = 0; // 5
  // The texts are inputs although LPWSTR is not const, so C++ callers need a writable buffer and
  // cannot pass a literal directly.
  STDMETHOD(shareFolder)(LPWSTR pShareName, LPWSTR pFolderPath, LUM_MMS_EResourcePermissions ePermissions,
                         LPWSTR pDefaultDrive, unsigned int *pTransactionHandle) = 0;
  STDMETHOD(sharePrinter)(LPWSTR pShareName, LPWSTR pPrinterPath, unsigned int *pTransactionHandle) = 0;
  // The flag comes back apart from the HRESULT, so a success code alone does not say that the
  // resource is no longer shared.
  STDMETHOD(unshareResource)(unsigned int hResource, char *pUnshared, unsigned int *pTransaction) = 0;
  STDMETHOD(modifySharedFolder)(unsigned int hResource, LUM_MMS_EResourcePermissions ePermissions,
                                LPWSTR pDefaultDrive, unsigned int *pTransaction) = 0;
  STDMETHOD(getCfsShareWithEveryone)(char *pValue) = 0; // 10
  STDMETHOD(setCfsShareWithEveryone)(char bValue) = 0;
  STDMETHOD(getCfsAcl)(int *nEntries, LUM_MMS_TACLEntry **pEntries) = 0;
  STDMETHOD(setCfsAcl)(int nEntries, LUM_MMS_TACLEntry *pEntries) = 0;
  STDMETHOD(getLocalPrinters)(int *pEntries, LUM_MMS_TPrinterInfo **pPrinters) = 0;
  STDMETHOD(getPeerResourceList)(unsigned int hPeer, LUM_MMS_EResourceType eType, int *pResourceCount,
                                 LUM_MMS_TSharedResource **pResourceList) = 0; // 15
  // eType is a share type here, not a resource type. FOLDER and WEB_PAGE are both 0, so a caller
  // that passes bare integers gets no warning when it mixes them up.
  STDMETHOD(getPeerNetShareList)(unsigned int hPeer, LUM_MMS_ENetworkShareType eType, int *pResourceCount,
                                 LUM_MMS_TSharedResource **pResourceList) = 0;
  STDMETHOD(isPeerSharingResourceType)(unsigned int hPeer, LUM_MMS_EResourceType eType, char *pSharing) = 0;
  STDMETHOD(isPeerSharingNetshareType)(unsigned int hPeer, LUM_MMS_ENetworkShareType eShareType, char *pSharing) = 0;
  STDMETHOD(addListener)(LUM_MMS_IResourceMgrListener *pListener) = 0;
  STDMETHOD(removeListener)(LUM_MMS_IResourceMgrListener *pListener) = 0; // 20
  STDMETHOD(getNewResourceHandle)(unsigned int *pResourceHandle) = 0;
  // As with unshareResource, read pConnected as well as the HRESULT.
  STDMETHOD(connectToResource)(unsigned int hPeer, unsigned int hResource, char *pConnected,
                               unsigned int *pTransactionHandle) = 0;
  STDMETHOD(notifyShuttingDown)() = 0;
  STDMETHOD(isFolderSharingEnabled)(char *pEnabled) = 0;
  STDMETHOD(isPrinterSharingEnabled)(char *pEnabled) = 0; // 25
  STDMETHOD(getDriveNames)(LPWSTR *ppDriveNames) = 0;
  STDMETHOD(getNextDriveMapping)(LPWSTR *ppMapping) = 0;
  STDMETHOD(checkNetShareNameInUse)(LPWSTR pNetShareName, LPWSTR pNetSharePath, char *pInUse) = 0; // 28

protected:
  ~LUM_MMS_IResourceMgr() = default;
};
COM_DECLARE_IID(LUM_MMS_IResourceMgr, 0x8A4804A7, 0x4AC6, 0x48BC, 0x8D, 0x53, 0x72, 0x2B, 0xC3, 0x89, 0xA2, 0xBB);

// Failure codes of the manager; its methods return code | 0x80040000.
enum {
  // The codes fit in the low 16 bits, so the OR loses nothing: 1320 is 0x528 and comes back as
  // 0x80040528. The top bit makes FAILED true, and facility 4 marks a code whose meaning belongs
  // to this interface, so the same number from another interface can mean something else.
  LUM_MMS_ERR_RESOURCE_LIST = 1300,     // a ResourceList document that cannot be read
  LUM_MMS_ERR_NO_RESOURCE = 1320,       // no such resource
  LUM_MMS_ERR_NO_LISTENER = 1321        // the listener is not registered
};
