// The routing, NAT, DNS and firewall settings that sharing a connection needs, carried out
// with the service's rights in the service's own network namespace. NAT lives in one
// nftables table ("ip marvane_nat"), default gateways in the main routing table (both
// through the system's tools, run by absolute path with a time limit); the routing service
// is the namespace's IPv4 forwarding with its start type kept by the service-control
// layer ("RemoteAccess"); the DNS client is the service-control layer's "Dnscache".
// One object serves the process; every operation returns 0 or a code of the table below.
#pragma once

#include "LUM_CString.h"
#include "NEB_PWS_TNatInterface.h"
#include "win32_types.h"

#include <mutex>
#include <string>

enum {
  NEB_PWS_CIPRoutingNatMgr_SERVICE_FAILED = 500,
  NEB_PWS_CIPRoutingNatMgr_UNEXPECTED_OUTPUT = 501,
  NEB_PWS_CIPRoutingNatMgr_RUNNER_FAILED = 502,
  NEB_PWS_CIPRoutingNatMgr_TOOLS_UNAVAILABLE = 503,
  NEB_PWS_CIPRoutingNatMgr_NO_SHARING_OBJECT = 504
};

class NEB_PWS_CIPRoutingNatMgr {
public:
  // A tool run or a wait for a service ends after this long, so that no call outlasts
  // the caller's own time-out.
  static const DWORD kToolTimeoutMs = 10000;
  static const DWORD kServiceWaitMs = 10000;

  static NEB_PWS_CIPRoutingNatMgr *getInstance();
  static void releaseInstance();
  // Tests run stand-ins for the tools (an empty path: the tool is missing). Takes effect
  // for the next object made.
  static void setToolPathsForTests(const std::string &nft, const std::string &ip);
  static void resetToolPathsForTests();

  int getRoutingSvcStateAndStartupType(bool &running, unsigned long &startType);
  int enableRoutingSvc();
  int disableRoutingSvc();
  int startRoutingSvc();
  int stopRoutingSvc();
  int addRoutingNatInfo(const NEB_PWS_TNatInterface &natInterface);
  int setRoutingNatInfo(const NEB_PWS_TNatInterface &natInterface);
  int deleteRoutingNatInfo(const NEB_PWS_TNatInterface &natInterface);
  int installNAT();
  int uninstallNAT();
  int setInterfaceDefaultGateway(const LUM_CString &interfaceName, const LUM_CString &gateway);
  int clearInterfaceDefaultGateway(const LUM_CString &interfaceName);
  int setInterfaceDNS(const LUM_CString &interfaceName, const LUM_CString &dnsServers);
  int getInterfaceDNS(const LUM_CString &interfaceName, LUM_CString &dnsServers);
  int startDNSClientSvc();
  int stopDNSClientSvc();
  int isFirewallEnabled(bool &enabled);
  // The text of the latest failure; taking it empties it.
  LUM_CString getLastError();
  // Whether both tools are there (the routing operations answer 503 otherwise).
  bool isNetshAvailable() const;

private:
  NEB_PWS_CIPRoutingNatMgr();
  ~NEB_PWS_CIPRoutingNatMgr() = default;

  // None: the outcome is not looked at (the runner's code comes back, nothing is recorded).
  enum class Judge { ShortOutput, EmptyOrOk, None };
  int runTool(const std::string &tool, const LUM_CString &arguments, Judge judge, const TCHAR *method);
  int runNft(const LUM_CString &commands, const TCHAR *method);
  int fail(int code, const LUM_CString &text, const TCHAR *method);
  int serviceFailure(const TCHAR *what, DWORD error, const TCHAR *method);
  int openService(const char *name, DWORD access, void *&manager, void *&service, const TCHAR *method);
  int waitWhilePending(void *service, DWORD pendingState, DWORD &state, const TCHAR *method);
  int startService(const char *name, const TCHAR *method);
  int stopService(const char *name, const TCHAR *method);
  int changeStartType(DWORD startType, const TCHAR *method);
  int setForwarding(bool on, const TCHAR *method);
  int setNatMode(const NEB_PWS_TNatInterface &natInterface, bool addOnly, const TCHAR *method);

  std::mutex m_errorLock;
  LUM_CString m_lastError;
  // One tool run at a time: the runner's pipe state is process-wide.
  std::mutex m_toolLock;
  std::string m_nftPath;
  std::string m_ipPath;
};

// Machine-wide preferences: HKEY_LOCAL_MACHINE "Software\<company>\<application>\<section>".
int setMachinePref(const LUM_CString &section, const LUM_CString &name, const LUM_CString &value);
int getMachinePref(const LUM_CString &section, const LUM_CString &name, LUM_CString &value);

// Whether the namespace forwards IPv4 (the routing service "runs").
bool isIpv4ForwardingOn();
