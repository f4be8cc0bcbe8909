// One Windows service, by its service name: opened through the service control manager
// on first use, then queried, started, stopped, enabled or disabled. Every operation
// answers non-zero for success and 0 for failure. Derived classes write their service
// name into m_szServiceName in their own constructors.
#pragma once

#include "win32_svc.h"
#include "win32_types.h"

class NEB_CService {
public:
  NEB_CService();
  explicit NEB_CService(const char *serviceName);
  virtual ~NEB_CService();
  NEB_CService(const NEB_CService &) = delete;
  NEB_CService &operator=(const NEB_CService &) = delete;

  virtual BOOL OpenService();
  virtual BOOL QueryServiceStatus(SERVICE_STATUS &status);
  virtual BOOL StopService();
  virtual BOOL StartService(DWORD argc, LPCSTR *argv);
  virtual BOOL EnableService();
  virtual BOOL DisableService();
  virtual BOOL IsEnabled(int &enabled);

  // How long to sleep between two status queries of a service that reports this wait hint.
  static DWORD pollInterval(DWORD waitHint);

protected:
  SC_HANDLE m_hSCManager;
  SC_HANDLE m_hService;
  char m_szServiceName[256];

private:
  // Polls while the service stays in pendingState and its check point keeps moving;
  // status holds the last state seen.
  void waitWhilePending(SERVICE_STATUS &status, DWORD pendingState);
  BOOL changeStartType(DWORD startType);
};
