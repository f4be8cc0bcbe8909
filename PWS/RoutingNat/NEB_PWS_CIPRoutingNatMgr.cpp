/*
 * Controls NAT, default routes, services, DNS settings and machine preferences, mostly through one
 * shared, use-counted object. NAT lives in a single nft table with two interface sets: installNAT
 * builds it, and the later NAT calls only move interface names in and out of the sets, so it has
 * to run first. NAT and route commands go through runTool, which runs one command at a time and
 * judges its result and output. Errors handed to fail are kept for getLastError and reported. The
 * routing service's running state is the kernel's IPv4 forwarding flag, not a state held by the
 * service control manager.
 */
#include "NEB_PWS_CIPRoutingNatMgr.h"

#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "NEB_CExecute.h"
#include "NEB_CRegistryData.h"
#include "NEB_CRegistryKey.h"
#include "win32_netsharing.h"
#include "win32_svc.h"
#include "windows.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

const TCHAR *const kFile = _T("PWS/RoutingNat/NEB_PWS_CIPRoutingNatMgr");
const TCHAR *const kClass = _T("NEB_PWS_CIPRoutingNatMgr");
const char *const kRoutingService = "RemoteAccess";
const char *const kDnsClientService = "Dnscache";
const char *const kForwardingFile = "/proc/sys/net/ipv4/ip_forward";
const TCHAR *const kInterfacesKey = _T("System\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\");
// The leading space lets the table name be appended directly to a command such as "add set".
const TCHAR *const kTable = _T(" ip marvane_nat");
const DWORD kPollMs = 500;

NEB_PWS_CIPRoutingNatMgr *g_instance = nullptr;
unsigned short g_useCount = 0;
// Guards both g_instance and g_useCount, so that creation, counting and deletion cannot
// interleave.
std::mutex g_instanceLock;
std::optional<std::pair<std::string, std::string>> g_toolPathsForTests;

// Returns the first executable match, or an empty string, which isNetshAvailable takes as a
// missing tool.
std::string toolPath(const char *name) {
  for (const char *folder : {"/usr/sbin/", "/sbin/"}) {
    std::string path = std::string(folder) + name;
    if (access(path.c_str(), X_OK) == 0)
      return path;
  }
  return std::string();
}

// Up to two characters are let through, so a bare line end still counts as no output.
bool shortOutput(const LUM_CString &output) { return output.strlen() <= 2; }

bool emptyOrOk(const LUM_CString &output) { return output.strlen() == 0 || output.strnicmp(_T("ok."), 3) == 0; }

// An nft set element: the interface name in quotes, escaped for the command line.
LUM_CString element(const LUM_CString &interfaceName) { return LUM_CString(_T("{ \\\"")) + interfaceName + _T("\\\" }"); }

// Mode 1 selects full_ifs, whose outgoing traffic is masqueraded; any other mode selects
// private_ifs.
LUM_CString setName(int mode) { return LUM_CString(mode == 1 ? _T("full_ifs") : _T("private_ifs")); }

// Adding first makes the removal succeed whether or not the interface was in the set.
LUM_CString removeFromSet(const LUM_CString &set, const LUM_CString &interfaceName) {
  // For eth0 in full_ifs this gives an add element and a delete element command for the same set,
  // joined by a semicolon so that a single nft run carries out both in that order.
  return LUM_CString(_T("add element")) + kTable + _T(" ") + set + _T(" ") + element(interfaceName) +
         _T("; delete element") + kTable + _T(" ") + set + _T(" ") + element(interfaceName);
}

// Closes whichever handles were opened when the scope ends, the service before its manager. Null
// handles are skipped, so it also serves calls that failed halfway.
struct ServiceHandles {
  SC_HANDLE manager = nullptr;
  SC_HANDLE service = nullptr;
  ~ServiceHandles() {
    if (service)
      CloseServiceHandle(service);
    if (manager)
      CloseServiceHandle(manager);
  }
};

} // namespace

// Reads the first character of the kernel's flag. False means either that forwarding is off or
// that the flag could not be read.
bool isIpv4ForwardingOn() {
  int fd = open(kForwardingFile, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  char value = '0';
  bool read_ok = read(fd, &value, 1) == 1;
  close(fd);
  return read_ok && value == '1';
}

// Each call adds one use and must be matched by one releaseInstance; the first call creates the
// object.
NEB_PWS_CIPRoutingNatMgr *NEB_PWS_CIPRoutingNatMgr::getInstance() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  if (!g_instance)
    g_instance = new NEB_PWS_CIPRoutingNatMgr;
  ++g_useCount;
  return g_instance;
}

void NEB_PWS_CIPRoutingNatMgr::releaseInstance() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  // The null test comes first, so a surplus release does not take the count below 0.
  if (!g_instance || --g_useCount > 0)
    return;
  delete g_instance;
  g_instance = nullptr;
}

// The constructor alone reads these paths, so they have to be set before the getInstance call that
// creates the object; an existing instance keeps its own.
void NEB_PWS_CIPRoutingNatMgr::setToolPathsForTests(const std::string &nft, const std::string &ip) {
  g_toolPathsForTests = std::make_pair(nft, ip);
}

void NEB_PWS_CIPRoutingNatMgr::resetToolPathsForTests() { g_toolPathsForTests.reset(); }

NEB_PWS_CIPRoutingNatMgr::NEB_PWS_CIPRoutingNatMgr() {
  if (g_toolPathsForTests) {
    m_nftPath = g_toolPathsForTests->first;
    m_ipPath = g_toolPathsForTests->second;
  } else {
    m_nftPath = toolPath("nft");
    m_ipPath = toolPath("ip");
  }
}

// Both tools are required, so a missing ip also stops the nft commands, and the other way round.
bool NEB_PWS_CIPRoutingNatMgr::isNetshAvailable() const { return !m_nftPath.empty() && !m_ipPath.empty(); }

// Reading takes the text away: a second call without a new failure in between returns an empty
// string.
LUM_CString NEB_PWS_CIPRoutingNatMgr::getLastError() {
  std::lock_guard<std::mutex> guard(m_errorLock);
  LUM_CString text = m_lastError;
  m_lastError.clear();
  return text;
}

// Stores the text, reports it if a handler is installed, and hands the code back so that callers
// can return it in one statement.
int NEB_PWS_CIPRoutingNatMgr::fail(int code, const LUM_CString &text, const TCHAR *method) {
  {
    // The lock covers just the assignment and is released before the handler runs, so a handler
    // that calls getLastError does not deadlock.
    std::lock_guard<std::mutex> guard(m_errorLock);
    m_lastError = text;
  }
  if (LUM_CError::m_pcErrorHandlerGlb)
    LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, __LINE__, kClass, method, 0, 0, text, 0);
  return code;
}

// Runs one tool with ready-made arguments, which must begin with a space because they are appended
// right after the quoted path. Judge decides what counts as success: None passes the runner's
// result back unreported, ShortOutput accepts up to two characters, and EmptyOrOk accepts nothing
// or a text starting with "ok.". The last two also need a result of 0.
int NEB_PWS_CIPRoutingNatMgr::runTool(const std::string &tool, const LUM_CString &arguments, Judge judge,
                                      const TCHAR *method) {
  if (!isNetshAvailable())
    return fail(NEB_PWS_CIPRoutingNatMgr_TOOLS_UNAVAILABLE, _T("Netsh is unavailable"), method);
  LUM_CString commandLine = LUM_CString(_T("\"")) + LUM_CString(tool.c_str()) + _T("\"") + arguments;
  LUM_CString output;
  int result;
  {
    // Held only while the tool runs, so commands from several threads do not overlap and judging
    // and reporting happen outside the lock.
    std::lock_guard<std::mutex> guard(m_toolLock);
    result = NEB_CExecute::Execute(commandLine, output, kToolTimeoutMs, nullptr, 1);
  }
  if (judge == Judge::None)
    return result;
  if (result != 0)
    return fail(NEB_PWS_CIPRoutingNatMgr_RUNNER_FAILED, LUM_CString(_T("NEB_CExecute::Execute returned ")) + result,
                method);
  if (judge == Judge::ShortOutput ? shortOutput(output) : emptyOrOk(output))
    return 0;
  return fail(NEB_PWS_CIPRoutingNatMgr_UNEXPECTED_OUTPUT,
              LUM_CString(_T("Unexpected string:\" ")) + output + _T("\" while executing ") + commandLine, method);
}

// Wraps the whole script in one pair of quotes, so that it reaches nft as a single argument.
// Quotes inside it therefore have to be escaped, as element does.
int NEB_PWS_CIPRoutingNatMgr::runNft(const LUM_CString &commands, const TCHAR *method) {
  return runTool(m_nftPath, LUM_CString(_T(" \"")) + commands + _T("\""), Judge::ShortOutput, method);
}

int NEB_PWS_CIPRoutingNatMgr::installNAT() {
  // A table left from an earlier run goes first; its absence is no failure.
  if (isNetshAvailable())
    runTool(m_nftPath, LUM_CString(_T(" \"delete table")) + kTable + _T("\""), Judge::None, _T("installNAT"));
  // The order matters: the table precedes its sets and chains, and each set and chain precedes the
  // rule that names it.
  LUM_CString script = LUM_CString(_T("add table")) + kTable;
  script += LUM_CString(_T("; add set")) + kTable + _T(" full_ifs { type ifname; }");
  script += LUM_CString(_T("; add set")) + kTable + _T(" private_ifs { type ifname; }");
  script += LUM_CString(_T("; add chain")) + kTable +
            _T(" postrouting { type nat hook postrouting priority srcnat; policy accept; }");
  // Packets leaving through an interface in full_ifs get that interface's address as their source.
  // The rule refers to the set, so changing the set's members is enough to switch NAT for an
  // interface.
  script += LUM_CString(_T("; add rule")) + kTable + _T(" postrouting oifname @full_ifs masquerade");
  script += LUM_CString(_T("; add chain")) + kTable + _T(" forward { type filter hook forward priority filter; policy accept; }");
  script += LUM_CString(_T("; add rule")) + kTable + _T(" forward iifname @private_ifs accept");
  return runNft(script, _T("installNAT"));
}

// Here the outcome is judged, whereas installNAT ignores the result of the same command.
int NEB_PWS_CIPRoutingNatMgr::uninstallNAT() { return runNft(LUM_CString(_T("delete table")) + kTable, _T("uninstallNAT")); }

// Puts an interface into the set of its mode. Unless addOnly is given, it is first taken out of
// the opposite set, so that it ends up in just one. For eth0 in mode 1 the script adds and deletes
// eth0 in private_ifs, then adds it to full_ifs.
int NEB_PWS_CIPRoutingNatMgr::setNatMode(const NEB_PWS_TNatInterface &natInterface, bool addOnly, const TCHAR *method) {
  LUM_CString script;
  if (!addOnly)
    script = removeFromSet(setName(natInterface.m_mode == 1 ? 0 : 1), natInterface.m_interfaceName) + _T("; ");
  script += LUM_CString(_T("add element")) + kTable + _T(" ") + setName(natInterface.m_mode) + _T(" ") +
            element(natInterface.m_interfaceName);
  return runNft(script, method);
}

// Leaves the opposite set alone, so it suits an interface that is in neither set;
// setRoutingNatInfo is the call for changing a mode.
int NEB_PWS_CIPRoutingNatMgr::addRoutingNatInfo(const NEB_PWS_TNatInterface &natInterface) {
  return setNatMode(natInterface, true, _T("addRoutingNatInfo"));
}

int NEB_PWS_CIPRoutingNatMgr::setRoutingNatInfo(const NEB_PWS_TNatInterface &natInterface) {
  return setNatMode(natInterface, false, _T("setRoutingNatInfo"));
}

// Clears the name from both sets and ignores m_mode, so the caller need not know the interface's
// current mode.
int NEB_PWS_CIPRoutingNatMgr::deleteRoutingNatInfo(const NEB_PWS_TNatInterface &natInterface) {
  return runNft(removeFromSet(setName(1), natInterface.m_interfaceName) + _T("; ") +
                    removeFromSet(setName(0), natInterface.m_interfaceName),
                _T("deleteRoutingNatInfo"));
}

int NEB_PWS_CIPRoutingNatMgr::setInterfaceDefaultGateway(const LUM_CString &interfaceName, const LUM_CString &gateway) {
  return runTool(m_ipPath,
                 LUM_CString(_T(" route replace default via ")) + gateway + _T(" dev \"") + interfaceName +
                     _T("\" metric 1"),
                 Judge::EmptyOrOk, _T("setInterfaceDefaultGateway"));
}

int NEB_PWS_CIPRoutingNatMgr::clearInterfaceDefaultGateway(const LUM_CString &interfaceName) {
  // The metric must stay equal to the one in setInterfaceDefaultGateway, as it picks out the route
  // made there and spares default routes with other metrics.
  return runTool(m_ipPath, LUM_CString(_T(" route del default dev \"")) + interfaceName + _T("\" metric 1"),
                 Judge::EmptyOrOk, _T("clearInterfaceDefaultGateway"));
}

// Service control.

int NEB_PWS_CIPRoutingNatMgr::serviceFailure(const TCHAR *what, DWORD error, const TCHAR *method) {
  return fail(NEB_PWS_CIPRoutingNatMgr_SERVICE_FAILED, LUM_CString(what) + static_cast<unsigned long>(error), method);
}

// On failure manager may already be open while service is null. Callers therefore move both into a
// ServiceHandles before they look at the result; returning earlier would leak the manager handle.
int NEB_PWS_CIPRoutingNatMgr::openService(const char *name, DWORD access, void *&manager, void *&service,
                                          const TCHAR *method) {
  manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager)
    return serviceFailure(_T("OpenSCManager failed: "), GetLastError(), method);
  service = OpenServiceA(static_cast<SC_HANDLE>(manager), name, access);
  if (!service)
    return serviceFailure(_T("OpenService failed: "), GetLastError(), method);
  return 0;
}

// Polls until the service leaves pendingState and returns 0 for whatever state follows, which is
// passed out in state. A failed query or an expired deadline is a failure.
int NEB_PWS_CIPRoutingNatMgr::waitWhilePending(void *service, DWORD pendingState, DWORD &state, const TCHAR *method) {
  // The steady clock keeps the limit independent of changes to the system time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServiceWaitMs);
  for (;;) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(static_cast<SC_HANDLE>(service), &status))
      return serviceFailure(_T("QueryServiceStatus failed: "), GetLastError(), method);
    state = status.dwCurrentState;
    if (state != pendingState)
      return 0;
    // Tested after the query, so the state is read at least once and a change seen in the last
    // round still counts.
    if (std::chrono::steady_clock::now() >= deadline)
      return fail(NEB_PWS_CIPRoutingNatMgr_SERVICE_FAILED,
                  LUM_CString(_T("QueryServiceStatus failed: still pending after 10 s, state ")) +
                      static_cast<unsigned long>(state),
                  method);
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

// Asks for the start and waits for the pending phase to end. A refusal by StartServiceA is
// reported with its error code and nothing is waited for.
int NEB_PWS_CIPRoutingNatMgr::startService(const char *name, const TCHAR *method) {
  ServiceHandles handles;
  void *manager = nullptr, *service = nullptr;
  int result = openService(name, SERVICE_START | SERVICE_QUERY_STATUS, manager, service, method);
  handles.manager = static_cast<SC_HANDLE>(manager);
  handles.service = static_cast<SC_HANDLE>(service);
  if (result)
    return result;
  if (!StartServiceA(handles.service, 0, nullptr))
    return serviceFailure(_T("StartService failed: "), GetLastError(), method);
  DWORD state = 0;
  return waitWhilePending(handles.service, SERVICE_START_PENDING, state, method);
}

// Mirrors startService with the stop control; the status ControlService fills in is not used,
// since waitWhilePending queries afresh.
int NEB_PWS_CIPRoutingNatMgr::stopService(const char *name, const TCHAR *method) {
  ServiceHandles handles;
  void *manager = nullptr, *service = nullptr;
  int result = openService(name, SERVICE_STOP | SERVICE_QUERY_STATUS, manager, service, method);
  handles.manager = static_cast<SC_HANDLE>(manager);
  handles.service = static_cast<SC_HANDLE>(service);
  if (result)
    return result;
  SERVICE_STATUS status{};
  if (!ControlService(handles.service, SERVICE_CONTROL_STOP, &status))
    return serviceFailure(_T("ControlService failed: "), GetLastError(), method);
  DWORD state = 0;
  return waitWhilePending(handles.service, SERVICE_STOP_PENDING, state, method);
}

int NEB_PWS_CIPRoutingNatMgr::startDNSClientSvc() { return startService(kDnsClientService, _T("startDNSClientSvc")); }

int NEB_PWS_CIPRoutingNatMgr::stopDNSClientSvc() { return stopService(kDnsClientService, _T("stopDNSClientSvc")); }

// Changes the start type of the routing service alone and does not touch forwarding, so disabling
// the service leaves a running one running.
int NEB_PWS_CIPRoutingNatMgr::changeStartType(DWORD startType, const TCHAR *method) {
  ServiceHandles handles;
  void *manager = nullptr, *service = nullptr;
  int result = openService(kRoutingService, SERVICE_CHANGE_CONFIG, manager, service, method);
  handles.manager = static_cast<SC_HANDLE>(manager);
  handles.service = static_cast<SC_HANDLE>(service);
  if (result)
    return result;
  // SERVICE_NO_CHANGE and the null pointers keep the remaining settings as they are.
  if (!ChangeServiceConfigA(handles.service, SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr))
    return serviceFailure(_T("ChangeServiceConfig failed: "), GetLastError(), method);
  return 0;
}

int NEB_PWS_CIPRoutingNatMgr::enableRoutingSvc() { return changeStartType(SERVICE_DEMAND_START, _T("enableRoutingSvc")); }

int NEB_PWS_CIPRoutingNatMgr::disableRoutingSvc() { return changeStartType(SERVICE_DISABLED, _T("disableRoutingSvc")); }

// Combines two sources: the start type comes from the service's configuration, running from the
// forwarding flag. Neither output is written on failure.
int NEB_PWS_CIPRoutingNatMgr::getRoutingSvcStateAndStartupType(bool &running, unsigned long &startType) {
  const TCHAR *method = _T("getRoutingSvcStateAndStartupType");
  ServiceHandles handles;
  void *manager = nullptr, *service = nullptr;
  int result = openService(kRoutingService, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS, manager, service, method);
  handles.manager = static_cast<SC_HANDLE>(manager);
  handles.service = static_cast<SC_HANDLE>(service);
  if (result)
    return result;
  // The configuration's strings are stored behind the structure in the same buffer, hence the
  // extra room; alignas makes the cast to the structure valid.
  alignas(QUERY_SERVICE_CONFIGA) char buffer[4096];
  DWORD needed = 0;
  auto *config = reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(buffer);
  if (!QueryServiceConfigA(handles.service, config, sizeof(buffer), &needed))
    return serviceFailure(_T("QueryServiceConfig failed: "), GetLastError(), method);
  startType = config->dwStartType;
  running = isIpv4ForwardingOn();
  return 0;
}

// Writes the flag and its line end in one call, and anything but two bytes written is a failure.
// The error texts are worded as service failures because forwarding stands in for the service.
int NEB_PWS_CIPRoutingNatMgr::setForwarding(bool on, const TCHAR *method) {
  int fd = open(kForwardingFile, O_WRONLY | O_CLOEXEC);
  bool written = fd >= 0 && write(fd, on ? "1\n" : "0\n", 2) == 2;
  // Saved before close, which may overwrite errno.
  int error = errno;
  if (fd >= 0)
    close(fd);
  if (!written)
    return serviceFailure(on ? _T("StartService failed: ") : _T("ControlService failed: "),
                          static_cast<DWORD>(error), method);
  return 0;
}

// The routing service is the namespace's forwarding; its record keeps only whether it
// may be started.
int NEB_PWS_CIPRoutingNatMgr::startRoutingSvc() {
  const TCHAR *method = _T("startRoutingSvc");
  bool running = false;
  unsigned long startType = 0;
  int result = getRoutingSvcStateAndStartupType(running, startType);
  if (result)
    return result;
  // Forwarding itself knows no disabled state, so the start type has to be checked here, before
  // the flag is touched.
  if (startType == SERVICE_DISABLED)
    return serviceFailure(_T("StartService failed: "), ERROR_SERVICE_DISABLED, method);
  if ((result = setForwarding(true, method)) != 0)
    return result;
  // Reads the flag back, so that success means forwarding is on and not merely that the write was
  // accepted.
  if (!isIpv4ForwardingOn())
    return fail(NEB_PWS_CIPRoutingNatMgr_SERVICE_FAILED,
                LUM_CString(_T("StartService failed: wrong state: ")) + static_cast<unsigned long>(SERVICE_STOPPED),
                method);
  return 0;
}

int NEB_PWS_CIPRoutingNatMgr::stopRoutingSvc() {
  const TCHAR *method = _T("stopRoutingSvc");
  ServiceHandles handles;
  void *manager = nullptr, *service = nullptr;
  // Opened only to make sure the service exists and can be accessed; the handle is not used
  // further. The start type is not checked, so a disabled service can still be stopped.
  int result = openService(kRoutingService, SERVICE_QUERY_STATUS, manager, service, method);
  handles.manager = static_cast<SC_HANDLE>(manager);
  handles.service = static_cast<SC_HANDLE>(service);
  if (result)
    return result;
  return setForwarding(false, method);
}

// DNS servers of an interface, kept where the system keeps them.

int NEB_PWS_CIPRoutingNatMgr::setInterfaceDNS(const LUM_CString &interfaceName, const LUM_CString &dnsServers) {
  NEB_CRegistryKey key(_T("HKEY_LOCAL_MACHINE"), LUM_CString(kInterfacesKey) + interfaceName);
  NEB_CRegistryData data;
  data.setString(dnsServers);
  int result = key.setValueData(_T("NameServer"), data);
  if (result)
    return fail(result,
                LUM_CString(_T("NEB_PWS_CIPRoutingNatMgr::setInterfaceDNS failed to set the dns internal err")) + result,
                _T("setInterfaceDNS"));
  return 0;
}

// dnsServers is assigned only after both the read and the conversion to text succeed, so it keeps
// its old value on failure.
int NEB_PWS_CIPRoutingNatMgr::getInterfaceDNS(const LUM_CString &interfaceName, LUM_CString &dnsServers) {
  NEB_CRegistryKey key(_T("HKEY_LOCAL_MACHINE"), LUM_CString(kInterfacesKey) + interfaceName);
  NEB_CRegistryData data;
  LUM_CString text;
  int result = key.getValueData(_T("NameServer"), data);
  if (result == 0)
    result = data.getString(text);
  if (result)
    return fail(result,
                LUM_CString(_T("NEB_PWS_CIPRoutingNatMgr::getInterfaceDNS failed to get the dns internal err")) + result,
                _T("getInterfaceDNS"));
  dnsServers = text;
  return 0;
}

// Looks for the first connection in the media range that has the firewall flag. Failures go
// straight to the error handler and not through fail, so getLastError does not show them, and
// enabled is written only when 0 is returned.
int NEB_PWS_CIPRoutingNatMgr::isFirewallEnabled(bool &enabled) {
  auto report = [](const TCHAR *method, const TCHAR *text) {
    if (LUM_CError::m_pcErrorHandlerGlb)
      LUM_CError::m_pcErrorHandlerGlb->reportError(kFile, __LINE__, kClass, method, 0, 0, text, 0);
  };
  std::unique_ptr<win32::NetSharingManager> sharing;
  if (FAILED(win32::NetSharingManager::create(sharing))) {
    report(_T("IPRoutingNatMgr::isFirewallEnabled"), _T("CoCreateInstance failed TODO- remove this as expected on 98/2k"));
    return NEB_PWS_CIPRoutingNatMgr_NO_SHARING_OBJECT;
  }
  std::vector<win32::NetConnectionInfo> connections;
  if (FAILED(sharing->EnumEveryConnection(connections))) {
    report(_T("NEB_CICSAPIManager::isFirewallEnabled"), _T("failed to get EveryConnectionCollection!"));
    return NEB_PWS_CIPRoutingNatMgr_SERVICE_FAILED;
  }
  bool guarded = false;
  for (const auto &connection : connections) {
    win32::NetConnectionInfo props;
    if (FAILED(sharing->get_NetConnectionProps(connection.name, props))) {
      report(_T("NEB_CICSAPIManager::isFirewallEnabled"), _T("failed to get NetConnectionProps"));
      // One unreadable connection does not end the search; if none can be read, the answer is
      // false with result 0.
      continue;
    }
    // The range runs from direct to PPPoE connections, which leaves out entries without a media
    // type and bridges.
    if (props.mediaType >= NCM_DIRECT && props.mediaType <= NCM_PPPOE && (props.characteristics & NCCF_FIREWALLED)) {
      guarded = true;
      break;
    }
  }
  enabled = guarded;
  return 0;
}

// Machine-wide preferences.

static LUM_CString machinePrefKey(const LUM_CString &section) {
  // Builds Software\company\application\section from the running application's names, so reader
  // and writer meet at the same key.
  LUM_CString company, application;
  LUM_CApp::getInstance()->getCompanyName(company);
  LUM_CApp::getInstance()->getAppName(application);
  return LUM_CString(_T("Software\\")) + company + _T("\\") + application + _T("\\") + section;
}

// Returns the registry layer's code as it is, 0 for success, and reports nothing; the caller has
// to check it.
int setMachinePref(const LUM_CString &section, const LUM_CString &name, const LUM_CString &value) {
  NEB_CRegistryKey key(_T("HKEY_LOCAL_MACHINE"), machinePrefKey(section));
  NEB_CRegistryData data;
  data.setString(value);
  return key.setValueData(name, data);
}

// value changes only on success, so a caller can put a default in it beforehand.
int getMachinePref(const LUM_CString &section, const LUM_CString &name, LUM_CString &value) {
  NEB_CRegistryKey key(_T("HKEY_LOCAL_MACHINE"), machinePrefKey(section));
  NEB_CRegistryData data;
  int result = key.getValueData(name, data);
  LUM_CString text;
  if (result == 0 && (result = data.getString(text)) == 0)
    value = text;
  return result;
}
