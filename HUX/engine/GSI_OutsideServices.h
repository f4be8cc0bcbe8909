// The three desktop services that the client reaches only through COM and that are not built
// here: Notes replication, internet connection sharing and meeting invitations. Each interface
// is declared in its virtual-table order (method N is slot N + 3); methods the client never
// calls keep their slots as placeholders. On a machine without these services their classes
// are not registered and the client runs without them.
#pragma once

#include "com_interfaces.h"

#include "LUM_MMS_TACLEntry.h"

#include <cstddef>

// ---- Notes replication ----
inline constexpr CLSID CLSID_LUM_NORS_CService = {
    0x098BA3F1, 0x11E9, 0x4853, {0x93, 0x89, 0x82, 0x43, 0x1A, 0x4A, 0xBC, 0x3D}};

// Creation results the client explains to the user.
inline constexpr HRESULT LUM_NORS_E_NOTES_DID_NOT_START = HRESULT(0x80040422);
// The top bit is set, so FAILED() is true for these codes too; a caller that wants the specific
// explanation compares the exact value first. They belong to FACILITY_ITF, where a code has
// meaning only for the interface or class that returned it.
inline constexpr HRESULT LUM_NORS_E_NOTES_CONFIGURATION = HRESULT(0x80040423);
inline constexpr HRESULT LUM_NORS_E_NEEDS_REBOOT = HRESULT(0x80040425);
// A replication that named missing or duplicate databases.
inline constexpr HRESULT LUM_NORS_E_DATABASE_LISTS = HRESULT(0x8004041C);

// Counted in WCHARs of 2 bytes, so one path field takes 1024 bytes. Changing it moves every field
// after wszPath and trips the assertions below.
inline constexpr int LUM_NORS_PATH_CHARS = 512;

// Slot 4's record: the database path in, its title out.
struct LUM_NORS_TDatabaseLookup {
  // Input and output share one record of 2048 bytes, so the caller fills this half before the call
  // and reads the other half after it.
  WCHAR wszPath[LUM_NORS_PATH_CHARS];
  WCHAR wszTitle[LUM_NORS_PATH_CHARS];
};

// The C library's broken-down time, field for field.
struct LUM_NORS_TTime {
  // By the C convention months count from 0 and years from 1900: March 2005 is tm_mon 2 and
  // tm_year 105. Nine ints make 36 bytes.
  int tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
};

// One database of a replication (slot 13), 1068 bytes.
struct LUM_NORS_TDatabase {
  WCHAR wszPath[LUM_NORS_PATH_CHARS];
  int eDirection;        // 0, 1 or 2
  unsigned char bAlways; // always 1
  // Fills 1029 to 1031 so that the ints of the time start on a 4-byte boundary. As a named member
  // it is zeroed when the record is value-initialised.
  unsigned char aPadding[3];
  LUM_NORS_TTime since;
};
static_assert(offsetof(LUM_NORS_TDatabase, eDirection) == 1024);
static_assert(offsetof(LUM_NORS_TDatabase, bAlways) == 1028);
static_assert(offsetof(LUM_NORS_TDatabase, since) == 1032);
// 1024 for the path, 4 for the direction, 4 for flag and padding and 36 for the time.
// startReplication takes an array of these, so a wrong size would misplace every element after the
// first.
static_assert(sizeof(LUM_NORS_TDatabase) == 1068, "the record's size is part of the interface");

// One group of databases that share a name (slot 13's duplicates).
struct LUM_NORS_TNameGroup {
  int nNames;
  // An array of nNames string pointers, not a single string.
  LPWSTR *ppNames;
};

// Replication statistics of one user in one database (onUpdate with code 39), 1052 bytes.
struct LUM_NORS_TUserStats {
  int nValue;
  WCHAR wszName[512];
  int aCounters[6];
};
// 4 bytes for nValue plus 512 characters of 2 bytes; the six counters then add 24 to reach 1052.
static_assert(offsetof(LUM_NORS_TUserStats, aCounters) == 1028);
static_assert(sizeof(LUM_NORS_TUserStats) == 1052);

// Statistics of one database: its name and its users. The user pointer is a full pointer of
// this process, so the entry is 1040 bytes here rather than 1036.
struct LUM_NORS_TDatabaseStats {
  // 514 characters, two more than in the user record: 1028 bytes, which puts nUsers at 1028 and
  // pUsers at 1032. As 1032 is a multiple of 8, a 64-bit pointer needs no padding before it.
  WCHAR wszName[514];
  int nUsers;
  LUM_NORS_TUserStats *pUsers;
};
static_assert(offsetof(LUM_NORS_TDatabaseStats, nUsers) == 1028);
static_assert(offsetof(LUM_NORS_TDatabaseStats, pUsers) == 1032);

// IUnknown takes slots 0 to 2, hence the count from 3. Calls go by position alone, so inserting,
// removing or reordering a method sends every later call to the wrong function.
struct LUM_NORS_IService : IUnknown {
  // Without this placeholder lookupDatabase would move from slot 4 to slot 3.
  STDMETHOD(reserved)() = 0;                                                           // 3
  STDMETHOD(lookupDatabase)(int nKind, LUM_NORS_TDatabaseLookup *pRecord) = 0;        // 4
  // Flags travel as a single char. Passing the address of a 4-byte BOOL instead would leave three
  // of its bytes unwritten.
  STDMETHOD(getCompression)(char *pbCompression) = 0;                                 // 5
  STDMETHOD(setCompression)(char bCompression) = 0;                                   // 6
  STDMETHOD(getRequestTimeout)(int *pnSeconds) = 0;                                   // 7
  STDMETHOD(setRequestTimeout)(int nSeconds) = 0;                                     // 8
  STDMETHOD(getMaxLogSize)(int *pnKiloBytes) = 0;                                     // 9
  STDMETHOD(setMaxLogSize)(int nKiloBytes) = 0;                                       // 10
  STDMETHOD(getNotesRootDir)(LPWSTR *ppDir) = 0;                                      // 11
  STDMETHOD(setNotesRootDir)(LPWSTR pDir) = 0;                                        // 12
  // Each array goes with its own count: nUsers for pUsers, nDatabases for pDatabases. On return
  // *pnMissing counts the strings in *pppMissing and *pnGroups the entries in *ppGroups, each of
  // which holds a further array of names.
  STDMETHOD(startReplication)(int nUsers, unsigned int *pUsers, int nDatabases, LUM_NORS_TDatabase *pDatabases,
                              int nReserved, char *pbMissing, int *pnMissing, LPWSTR **pppMissing,
                              char *pbDuplicates, int *pnGroups, LUM_NORS_TNameGroup **ppGroups) = 0; // 13
  STDMETHOD(cancelTransaction)() = 0;                                                 // 14
  STDMETHOD(replyRequest)(int nAnswer) = 0;                                           // 15
  STDMETHOD(checkDatabase)(LPWSTR pName, char *pbFound) = 0;                          // 16
  STDMETHOD(isTransactionRunning)(int *pnRunning) = 0;                                // 17
  STDMETHOD(proceedClockSync)() = 0;                                                  // 18

protected:
  // Protected and not virtual: delete through an interface pointer does not compile, so objects
  // end through Release, and the destructor adds no entry to the table.
  ~LUM_NORS_IService() = default;
};
// The id stands for this exact method order and these signatures. QueryInterface goes by the id
// alone and cannot notice a table that was changed here.
COM_DECLARE_IID(LUM_NORS_IService, 0x960E856F, 0x1762, 0x407A, 0xB2, 0x6D, 0x1B, 0xD5, 0x47, 0x57, 0x72, 0xC9);

// The direction is reversed here: the client implements the methods and the service calls them, at
// slots 3, 4 and 5 in the order declared.
struct _LUM_NORS_IServiceEvents : IUnknown {
  STDMETHOD(onRequest)(int nMode, unsigned int hPeer, unsigned int nDatabases, LPWSTR *ppDatabasePaths, int nValue,
                       LPWSTR pText) = 0;
  // pStats points to nDatabases entries, and each of those leads to its own nUsers user records,
  // so reading them takes two nested loops.
  STDMETHOD(onUpdate)(int nCode, int nValue, int nSecondValue, LPWSTR pText, int nThirdValue, int nDatabases,
                      LUM_NORS_TDatabaseStats *pStats) = 0;
  STDMETHOD(onClockSync)(unsigned int nValue) = 0;

protected:
  ~_LUM_NORS_IServiceEvents() = default;
};
COM_DECLARE_IID(_LUM_NORS_IServiceEvents, 0x65D2720A, 0x58E1, 0x4C73, 0xB2, 0xDD, 0x1E, 0xA4, 0x35, 0xCA, 0xFE, 0x22);

// ---- Internet connection sharing ----
inline constexpr CLSID CLSID_NEB_ICS_CService = {
    0x2CB4D45B, 0xC98F, 0x4A37, {0x8E, 0x17, 0x47, 0x11, 0x28, 0x1D, 0xD7, 0x77}};

// Four placeholders hold slots 3 to 6 and keep cancelRequest at 7.
struct NEB_ICS_IService : IUnknown {
  STDMETHOD(reserved3)() = 0;                                                          // 3
  STDMETHOD(reserved4)() = 0;                                                          // 4
  STDMETHOD(reserved5)() = 0;                                                          // 5
  STDMETHOD(reserved6)() = 0;                                                          // 6
  STDMETHOD(cancelRequest)() = 0;                                                      // 7
  // The count is a short: the caller must pass a real short, since an int would have only two of
  // its four bytes written.
  STDMETHOD(getTransactionUsers)(short *pnUsers, unsigned int **ppUsers) = 0;          // 8
  // Returns the status itself, not an HRESULT, so SUCCEEDED and FAILED say nothing about it.
  STDMETHOD_(int, getHostStatus)() = 0;                                                // 9
  STDMETHOD(isFirewallInTheWay)(char *pbInTheWay) = 0;                                 // 10
  STDMETHOD(getOptions)(short *pnTimeout, short *pnMaxUsers, char *pbAutoAccept, char *pbAclOnly, short *pnEntries,
                        LUM_MMS_TACLEntry **ppEntries) = 0;                            // 11
  // Takes all the options at once, so changing one means passing the current values of the others
  // as well, which getOptions supplies. The entry count is a short and cannot exceed 32767.
  STDMETHOD(setOptions)(short nTimeout, short nMaxUsers, char bAutoAccept, char bAclOnly, short nEntries,
                        LUM_MMS_TACLEntry *pEntries) = 0;                              // 12
  STDMETHOD(getPrivateNetworks)(short *pnNames, LPWSTR **pppNames) = 0;                // 13
  STDMETHOD(getPublicNetworks)(short *pnNames, LPWSTR **pppNames) = 0;                 // 14
  STDMETHOD(shareConnection)(LPWSTR pPublicNetwork, LPWSTR pPrivateNetwork) = 0;       // 15
  STDMETHOD(leaveHost)() = 0;                                                          // 16
  // Keeps getLastError at slot 18, two places after leaveHost.
  STDMETHOD(reserved17)() = 0;                                                         // 17
  STDMETHOD_(int, getLastError)() = 0;                                                 // 18
  STDMETHOD(requestConnection)(unsigned int hPeer, LPWSTR pPrivateNetwork) = 0;        // 19
  STDMETHOD(getHostUser)(char *pbKnown, unsigned int *phHost) = 0;                     // 20
  STDMETHOD(stopSharing)() = 0;                                                        // 21
  STDMETHOD(isSharing)(char *pbSharing) = 0;                                           // 22
  STDMETHOD(isClientConnected)(char *pbConnected) = 0;                                 // 23
  // Takes the request as well as the answer, unlike the replication service's replyRequest, which
  // takes the answer alone.
  STDMETHOD(replyRequest)(int nRequest, int nAnswer) = 0;                              // 24
  STDMETHOD(getClients)(short *pnClients, unsigned int **ppClients) = 0;               // 25
  STDMETHOD(disconnectClient)(unsigned int hUser) = 0;                                 // 26
  STDMETHOD(notifyMembershipShuttingDown)() = 0;                                       // 27

protected:
  ~NEB_ICS_IService() = default;
};
COM_DECLARE_IID(NEB_ICS_IService, 0x5E56AEEC, 0xBF4A, 0x40B3, 0xAA, 0xA3, 0xBF, 0x72, 0xB9, 0xD0, 0x22, 0x88);

// Slots 3 to 9, called by the service. An implementation has to define all seven, even those it
// ignores, because they are pure virtual.
struct _NEB_ICS_IServiceEvents : IUnknown {
  STDMETHOD(onRequest)(unsigned int hUser, short nValue) = 0;
  STDMETHOD(onRequestCancel)(unsigned int nValue) = 0;
  STDMETHOD(onStatus)(unsigned int nStatus) = 0;
  STDMETHOD(onHostDisconnect)(unsigned int hHost, int nReason) = 0;
  STDMETHOD(onClientDisconnect)(unsigned int nValue) = 0;
  STDMETHOD(onClientConnect)(unsigned int nValue) = 0;
  STDMETHOD(onInvokePager)() = 0;

protected:
  ~_NEB_ICS_IServiceEvents() = default;
};
COM_DECLARE_IID(_NEB_ICS_IServiceEvents, 0xE0F12626, 0x662B, 0x4989, 0xA2, 0xAC, 0x70, 0x8E, 0xC6, 0x14, 0x1D, 0xEF);

// ---- Meeting invitations ----
inline constexpr CLSID CLSID_NEB_NIS_CService = {
    0x49A10DC0, 0x941D, 0x4F56, {0xA8, 0xBC, 0x36, 0x67, 0xBF, 0xFD, 0x15, 0xEB}};

// Slots 3 to 11 without a placeholder, so the timeout methods sit at 3 and 4 here but at 7 and 8
// in the replication service.
struct NEB_NIS_IService : IUnknown {
  STDMETHOD(getRequestTimeout)(int *pnSeconds) = 0;                                    // 3
  STDMETHOD(setRequestTimeout)(int nSeconds) = 0;                                      // 4
  STDMETHOD(getAutoAccept)(char *pbAutoAccept) = 0;                                    // 5
  STDMETHOD(setAutoAccept)(char bAutoAccept) = 0;                                      // 6
  // nUsers is the length of pUsers. The handle written to *phInvitation is what cancelInvitation
  // and getParticipants take to name the invitation.
  STDMETHOD(invite)(short nUsers, unsigned int *pUsers, unsigned int *phInvitation) = 0; // 7
  STDMETHOD(replyInvitation)(unsigned int hInvitation, int nAnswer) = 0;              // 8
  STDMETHOD(cancelInvitation)(unsigned int hInvitation) = 0;                           // 9
  STDMETHOD(isConfigured)(char *pbConfigured) = 0;                                     // 10
  STDMETHOD(getParticipants)(unsigned int hInvitation, short *pnUsers, unsigned int **ppUsers) = 0; // 11

protected:
  ~NEB_NIS_IService() = default;
};
COM_DECLARE_IID(NEB_NIS_IService, 0xA03CA61F, 0x8E60, 0x4DFA, 0x84, 0x8D, 0xB2, 0x5B, 0xC6, 0x97, 0xF5, 0x6A);

// Both events carry three unsigned values, invitation, user and a number, which is the shape of
// CNISEventRecord.
struct _NEB_NIS_IServiceEvents : IUnknown {
  STDMETHOD(onInvitation)(unsigned int hInvitation, unsigned int hUser, unsigned int nValue) = 0;
  STDMETHOD(onStatus)(unsigned int hInvitation, unsigned int hUser, unsigned int nStatus) = 0;

protected:
  ~_NEB_NIS_IServiceEvents() = default;
};
COM_DECLARE_IID(_NEB_NIS_IServiceEvents, 0x78D5EFE8, 0xA23B, 0x4B1F, 0x85, 0x15, 0xEF, 0x99, 0x8F, 0xA1, 0x6B, 0x5C);
