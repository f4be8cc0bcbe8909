// Service control manager calls the system makes, over a stand-in that keeps each
// service's configuration and state in a file under the machine folder:
//   <machine folder>/services/<name>.svc
// No real service of the machine is touched.
#pragma once

#include "win32_types.h"

#include <string>

typedef struct SC_HANDLE__ *SC_HANDLE;

#define SC_MANAGER_CONNECT 0x0001
#define SC_MANAGER_CREATE_SERVICE 0x0002
#define SC_MANAGER_ALL_ACCESS 0xF003F
#define SERVICE_QUERY_CONFIG 0x0001
#define SERVICE_CHANGE_CONFIG 0x0002
#define SERVICE_QUERY_STATUS 0x0004
#define SERVICE_START 0x0010
#define SERVICE_STOP 0x0020
#define SERVICE_ALL_ACCESS 0xF01FF
#ifndef DELETE
#define DELETE 0x00010000
#endif

#define SERVICE_INTERACTIVE_PROCESS 0x00000100
#define SERVICE_ERROR_NORMAL 0x00000001
#define SERVICE_CONFIG_DESCRIPTION 1

#define SERVICE_NO_CHANGE 0xFFFFFFFF
#define SERVICE_WIN32_OWN_PROCESS 0x00000010
#define SERVICE_BOOT_START 0x00000000
#define SERVICE_SYSTEM_START 0x00000001
#define SERVICE_AUTO_START 0x00000002
#define SERVICE_DEMAND_START 0x00000003
#define SERVICE_DISABLED 0x00000004

#define SERVICE_STOPPED 0x00000001
#define SERVICE_START_PENDING 0x00000002
#define SERVICE_STOP_PENDING 0x00000003
#define SERVICE_RUNNING 0x00000004

#define SERVICE_CONTROL_STOP 0x00000001
#define SERVICE_CONTROL_INTERROGATE 0x00000004

#define ERROR_SERVICE_REQUEST_TIMEOUT 1053L
#define ERROR_SERVICE_ALREADY_RUNNING 1056L
#define ERROR_SERVICE_DISABLED 1058L
#define ERROR_SERVICE_DOES_NOT_EXIST 1060L
#define ERROR_SERVICE_DATABASE_LOCKED 1055L
#define ERROR_SERVICE_CANNOT_ACCEPT_CTRL 1061L
#define ERROR_SERVICE_NOT_ACTIVE 1062L
#define ERROR_SERVICE_EXISTS 1073L

typedef struct _SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
} SERVICE_STATUS, *LPSERVICE_STATUS;

typedef struct _QUERY_SERVICE_CONFIGA {
  DWORD dwServiceType;
  DWORD dwStartType;
  DWORD dwErrorControl;
  LPSTR lpBinaryPathName;
  LPSTR lpLoadOrderGroup;
  DWORD dwTagId;
  LPSTR lpDependencies;
  LPSTR lpServiceStartName;
  LPSTR lpDisplayName;
} QUERY_SERVICE_CONFIGA, *LPQUERY_SERVICE_CONFIGA;

typedef struct _SERVICE_DESCRIPTIONA {
  LPSTR lpDescription;
} SERVICE_DESCRIPTIONA, *LPSERVICE_DESCRIPTIONA;

SC_HANDLE OpenSCManagerA(LPCSTR machineName, LPCSTR databaseName, DWORD desiredAccess);
SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR serviceName, DWORD desiredAccess);
BOOL CloseServiceHandle(SC_HANDLE handle);
BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status);
BOOL StartServiceA(SC_HANDLE service, DWORD argc, LPCSTR *argv);
BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
BOOL ChangeServiceConfigA(SC_HANDLE service, DWORD serviceType, DWORD startType, DWORD errorControl,
                          LPCSTR binaryPathName, LPCSTR loadOrderGroup, LPDWORD tagId, LPCSTR dependencies,
                          LPCSTR serviceStartName, LPCSTR password, LPCSTR displayName);
// Creates a service that runs `binaryPathName` (the stand-in keeps the settings in the service's
// record; the systemd backend writes the unit file). Dependencies, load order group, tag, account
// and password are not kept: services run as root. Names and texts holding line breaks are
// refused (ERROR_INVALID_PARAMETER), an existing service gives ERROR_SERVICE_EXISTS.
SC_HANDLE CreateServiceA(SC_HANDLE manager, LPCSTR serviceName, LPCSTR displayName, DWORD desiredAccess,
                         DWORD serviceType, DWORD startType, DWORD errorControl, LPCSTR binaryPathName,
                         LPCSTR loadOrderGroup, LPDWORD tagId, LPCSTR dependencies, LPCSTR serviceStartName,
                         LPCSTR password);
BOOL DeleteService(SC_HANDLE service);
// Only SERVICE_CONFIG_DESCRIPTION.
BOOL ChangeServiceConfig2A(SC_HANDLE service, DWORD infoLevel, LPVOID info);
// Answers ERROR_INSUFFICIENT_BUFFER with the size needed when bufSize is too small.
BOOL QueryServiceConfigA(SC_HANDLE service, LPQUERY_SERVICE_CONFIGA config, DWORD bufSize, LPDWORD bytesNeeded);

namespace win32 {

// The folder that holds the machine-wide state of the stand-ins: $MARVANE_MACHINE_DIR,
// else $MARVANE_HOME/machine, else /var/lib/marvane.
std::string machineStateFolder();

// Root's programs take turns through locks of files that no other account may open: a lock file
// of the machine folder (made mode 0600, never opened through a link; one found open to others
// is closed to them, one of another owner is refused), and no turn waits without a limit, so
// that no account can stall them by holding a lock.
// The open lock file, or -1 (errno; EPERM for a file of another owner).
int openLockFile(const std::string &path);
// Takes the file's flock (LOCK_EX or LOCK_SH) within the limit; false when another still holds
// it then (errno EWOULDBLOCK) or it cannot be taken.
bool lockWithin(int fd, int operation, int milliseconds);
// How long a turn of root's programs waits for another's: theirs take milliseconds.
constexpr int kTurnMilliseconds = 5000;

// Whether the service's unit is one a package ships (the systemd backend): the service is there
// as long as the package is, and DeleteService leaves that unit to the package.
bool servicePackaged(const std::string &name);

// One stand-in service. Tests and the stand-in tools set services up through this record.
struct ServiceRecord {
  std::string name;
  DWORD startType = SERVICE_DEMAND_START;
  DWORD state = SERVICE_STOPPED;
  DWORD checkPoint = 0;
  DWORD waitHint = 0;
  // Status queries that still see the pending state after a start or stop request.
  DWORD pendingQueries = 0;
  DWORD remainingQueries = 0; // of the transition under way
  // How the service reacts: onStart "run", "exit" (ends right after starting) or "refuse";
  // onStop "stop", "hang" (stays stop-pending) or "refuse".
  std::string onStart = "run";
  std::string onStop = "stop";
  // Set by CreateServiceA and ChangeServiceConfig2A.
  std::string displayName;
  std::string description;
  std::string binaryPath;
  DWORD serviceType = SERVICE_WIN32_OWN_PROCESS;
  DWORD errorControl = SERVICE_ERROR_NORMAL;
};

bool readServiceRecord(const std::string &name, ServiceRecord &record);
bool writeServiceRecord(const ServiceRecord &record);
bool removeServiceRecord(const std::string &name);

} // namespace win32
