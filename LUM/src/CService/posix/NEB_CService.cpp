/*
 * Controls one named system service: start, stop, enable, disable and query. The operations go
 * through OpenService(), which connects on first use and keeps both handles in the object until
 * destruction. Start and stop send the request and then poll in waitWhilePending() until the
 * service leaves its pending state or stops making progress. The status structure carries the last
 * known state from the wait back to the caller, which judges success by it.
 */
#include "NEB_CService.h"

#include "LUM_CError.h"
#include "LUM_CString.h"
#include "windows.h"

#include <cstring>
#include <vector>

namespace {

const TCHAR *const kFile = _T("LUM/src/CService/posix/NEB_CService");
const unsigned kTraceMask = 0x8;

void traceInfo(int line, const TCHAR *method, const LUM_CString &text) {
  LUM_CError *handler = LUM_CError::m_pcErrorHandlerGlb;
  if (!handler || !(LUM_CError::getCumulativeTraceMask() & kTraceMask))
    return;
  handler->trace(kTraceMask, LUM_ETraceDirection_INFO, kFile, line, _T("NEB_CService"), method, text);
}

} // namespace

NEB_CService::NEB_CService() : m_hSCManager(nullptr), m_hService(nullptr) { m_szServiceName[0] = '\0'; }

NEB_CService::NEB_CService(const char *serviceName) : NEB_CService() {
  // strncpy leaves the array unterminated when the name fills it, hence the terminator written
  // afterwards in every case.
  if (serviceName)
    strncpy(m_szServiceName, serviceName, sizeof(m_szServiceName));
  m_szServiceName[sizeof(m_szServiceName) - 1] = '\0';
}

NEB_CService::~NEB_CService() {
  if (m_hService)
    CloseServiceHandle(m_hService);
  if (m_hSCManager)
    CloseServiceHandle(m_hSCManager);
}

BOOL NEB_CService::OpenService() {
  // Handles are reused, so repeated calls cost nothing. If only the manager was reached earlier,
  // the next call retries just the service.
  if (m_hService)
    return TRUE;
  if (!m_hSCManager)
    m_hSCManager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!m_hSCManager)
    return FALSE;
  m_hService = OpenServiceA(m_hSCManager, m_szServiceName, SERVICE_ALL_ACCESS);
  return m_hService != nullptr;
}

BOOL NEB_CService::QueryServiceStatus(SERVICE_STATUS &status) {
  if (!OpenService())
    return FALSE;
  // The global qualifier selects the system function; without it the method would call itself.
  return ::QueryServiceStatus(m_hService, &status);
}

DWORD NEB_CService::pollInterval(DWORD waitHint) {
  if (waitHint < 1000)
    return 1000;
  if (waitHint > 2000)
    return 5000;
  return waitHint;
}

// A rising checkpoint counts as progress and restarts the time limit with the newest wait hint.
// The loop also ends if a query fails, so leaving it does not mean that the target state was
// reached.
void NEB_CService::waitWhilePending(SERVICE_STATUS &status, DWORD pendingState) {
  DWORD startTick = GetTickCount();
  DWORD oldCheckPoint = status.dwCheckPoint;
  DWORD waitHint = status.dwWaitHint;
  while (status.dwCurrentState == pendingState) {
    Sleep(pollInterval(status.dwWaitHint));
    if (!QueryServiceStatus(status))
      break;
    if (status.dwCheckPoint > oldCheckPoint) {
      startTick = GetTickCount();
      oldCheckPoint = status.dwCheckPoint;
      waitHint = status.dwWaitHint;
    } else if (GetTickCount() - startTick > waitHint) {
      break;
    }
  }
}

BOOL NEB_CService::StartService(DWORD argc, LPCSTR *argv) {
  if (!OpenService())
    return FALSE;
  // A service that is already running satisfies the request, so that error counts as success.
  if (!StartServiceA(m_hService, argc, argv))
    return GetLastError() == ERROR_SERVICE_ALREADY_RUNNING ? TRUE : FALSE;
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(status))
    return FALSE;
  waitWhilePending(status, SERVICE_START_PENDING);
  return status.dwCurrentState == SERVICE_RUNNING ? TRUE : FALSE;
}

BOOL NEB_CService::StopService() {
  if (!OpenService())
    return FALSE;
  SERVICE_STATUS status{};
  if (!::QueryServiceStatus(m_hService, &status))
    return FALSE;
  if (status.dwCurrentState == SERVICE_STOPPED)
    return TRUE;
  // ControlService fills in status, which gives the wait its first state, checkpoint and hint.
  if (!ControlService(m_hService, SERVICE_CONTROL_STOP, &status))
    return FALSE;
  waitWhilePending(status, SERVICE_STOP_PENDING);
  // A stop that the wait gave up on has not happened yet: callers must not take it as done.
  return status.dwCurrentState == SERVICE_STOPPED ? TRUE : FALSE;
}

BOOL NEB_CService::changeStartType(DWORD startType) {
  if (!OpenService())
    return FALSE;
  // SERVICE_NO_CHANGE and the null pointers keep the service's other settings, so just the start
  // type is altered.
  return ChangeServiceConfigA(m_hService, SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr);
}

BOOL NEB_CService::EnableService() { return changeStartType(SERVICE_DEMAND_START); }

BOOL NEB_CService::DisableService() { return changeStartType(SERVICE_DISABLED); }

// Success of the query and the answer are separate: FALSE means the configuration could not be
// read, and enabled is then 0 as well.
BOOL NEB_CService::IsEnabled(int &enabled) {
  enabled = 0;
  if (!OpenService())
    return FALSE;
  // The buffer is larger than the structure because the strings it points to are stored behind it.
  std::vector<BYTE> buffer;
  try {
    buffer.assign(4096, 0);
  } catch (...) {
    traceInfo(__LINE__, _T("IsEnabled"), _T("LocalAlloc() failed"));
    return FALSE;
  }
  DWORD needed = 0;
  auto *config = reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(buffer.data());
  if (!QueryServiceConfigA(m_hService, config, static_cast<DWORD>(buffer.size()), &needed)) {
    traceInfo(__LINE__, _T("IsEnabled"),
              LUM_CString(_T("QueryServiceConfig() failed: error code = ")) + static_cast<unsigned long>(GetLastError()));
    return FALSE;
  }
  if (config->dwStartType != SERVICE_DISABLED)
    enabled = 1;
  return TRUE;
}
