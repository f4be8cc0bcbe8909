/*
 * Runs the privileged COM class as a server process on the bus, and registers or removes it in the
 * registry, the service manager and the bus folders. Registration stores a LocalService value
 * under the application id, which Start() later reads, together with INVOCATION_ID, to decide how
 * the process lives. Run() connects to the bus, brings shares and firewall rules back, wires
 * client events and stop signals to the host and then blocks in host.run(). The trace log state is
 * guarded by its own mutex, and the stop pipe links the signal handler to a thread that Run()
 * starts.
 */
#include "CServiceModule.h"

#include "CPrinterSharing.h"
#include "CSambaShares.h"
#include "NEB_PWS_CService.h"
#include "NEB_PWS_CServiceStub.h"
#include "NEB_PWS_Trace.h"

#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "LUM_CPreferences.h"
#include "LUM_CString.h"

#include "com_local.h"
#include "com_register.h"
#include "win32_firewall.h"
#include "win32_registry.h"
#include "win32_share.h"
#include "win32_svc.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

const char *const CServiceModule::kServiceName = "ZIVEve";

namespace {

const char kAppId[] = "{B5A4CFB2-01BF-4574-B2C9-ED5D7924DFC3}";
const char kLibId[] = "{E289DC88-656E-43B7-B328-8A322C94858F}";
const char kDescription[] = "NEB_PWS_CService Class";
const char kPreferencesKey[] = "Software\\Marvane Networks\\Marvane\\PWS";

std::mutex g_traceLock;
bool g_traceOpen = false;

// The application id's keys; "replace" so that unregistering removes them whole.
std::string appIdScript() {
  // The same text is run with true to register and with false to unregister, so a key added here
  // is covered by both.
  std::string script = "replace \"AppID\\" + std::string(kAppId) + "\" = \"ZIVEve\"\n";
  script += "replace \"AppID\\ZIVEve.EXE\"\n";
  script += "value \"AppID\\ZIVEve.EXE\" \"AppID\" = \"" + std::string(kAppId) + "\"\n";
  return script;
}

std::string classScript() {
  const std::string clsid = com::guidToString(CLSID_NEB_PWS_CService);
  const std::string classKey = "CLSID\\" + clsid;
  const std::string progId = "NEB_PWS.NEB_PWS_CService";
  const std::string versioned = progId + ".1";
  std::string script;
  script += "key \"" + versioned + "\" = \"" + kDescription + "\"\n";
  script += "key \"" + versioned + "\\CLSID\" = \"" + clsid + "\"\n";
  script += "key \"" + progId + "\" = \"" + kDescription + "\"\n";
  script += "key \"" + progId + "\\CLSID\" = \"" + clsid + "\"\n";
  script += "key \"" + progId + "\\CurVer\" = \"" + versioned + "\"\n";
  script += "replace \"" + classKey + "\" = \"" + kDescription + "\"\n";
  script += "key \"" + classKey + "\\ProgID\" = \"" + versioned + "\"\n";
  script += "key \"" + classKey + "\\VersionIndependentProgID\" = \"" + progId + "\"\n";
  // As in ATL registrar scripts, %MODULE% stands for the path of the server program, so the text
  // does not depend on where it is installed.
  script += "key \"" + classKey + "\\LocalServer32\" = \"%MODULE%\"\n";
  script += "value \"" + classKey + "\" \"AppID\" = \"" + kAppId + "\"\n";
  script += "key \"" + classKey + "\\TypeLib\" = \"" + kLibId + "\"\n";
  return script;
}

// Read at registration for the bus policy and again in Run() for the host. After a change of the
// preference the service must be registered again, or the policy still names the former group.
std::string allowedGroup() {
  LUM_CString app;
  LUM_CApp::getInstance()->getAppNameAndInstance(app);
  LUM_CPreferences preferences(app, _T("PWS"), _T(""));
  return preferences.getPreference(_T("AllowedGroup"), LUM_CString(_T("marvane")), false).c_str();
}

// The service's bus files. A device of the test suite (MARVANE_HOME) has its own folders under its
// home. Otherwise the package ships the activation file and the policy for the default group in
// the bus's own folder ($MARVANE_PACKAGE_BUS_DIR, else /usr/share/dbus-1); registering then leaves
// those to the package and writes only a policy for another group, into the administrator's
// folder. Registered without the package, the service writes both into the local folders.
struct BusFolders {
  std::string services; // empty: the package's activation file
  std::string policies; // empty: the package's policy
};

// (the group of the package's policy, the default of "AllowedGroup")
const char kDefaultGroup[] = "marvane";

std::string busName() { return com::local::busNameOf(CLSID_NEB_PWS_CService); }

bool busFilesPackaged() {
  const char *configured = getenv("MARVANE_PACKAGE_BUS_DIR");
  const std::string folder = configured && *configured ? configured : "/usr/share/dbus-1";
  std::error_code ignored;
  // The activation file alone decides whether the package is present. An error while looking
  // counts as absent, and the service then writes its own files.
  return std::filesystem::exists(folder + "/system-services/" + busName() + ".service", ignored);
}

std::string ownBusFolder() {
  const char *home = getenv("MARVANE_HOME");
  return home && *home ? std::string(home) + "/dbus" : std::string();
}

std::string ownPolicyFolder() {
  return ownBusFolder().empty() ? "/etc/dbus-1/system.d" : ownBusFolder() + "/system.d";
}

// The folders the registration writes into; `forGroup` is the group a policy is written for
// (empty when unregistering: every file of the registration's own goes).
BusFolders busFolders(const std::string &forGroup) {
  // With the package, group "marvane" gives two empty folders and group "staff" gives an empty one
  // and /etc/dbus-1/system.d. Without it both are filled, and MARVANE_HOME=/tmp/a makes them
  // /tmp/a/dbus/system-services and /tmp/a/dbus/system.d. The empty group of unregistering differs
  // from the default, so the policy folder is then filled in each case.
  if (busFilesPackaged())
    return {std::string(), forGroup == kDefaultGroup ? std::string() : ownPolicyFolder()};
  const std::string own = ownBusFolder();
  return {own.empty() ? "/usr/local/share/dbus-1/system-services" : own + "/system-services", ownPolicyFolder()};
}

// A policy of ours for another group, from an earlier registration, where the package's now serves.
void removeOwnPolicy() {
  std::error_code ignored;
  std::filesystem::remove(ownPolicyFolder() + "/" + busName() + ".conf", ignored);
}

std::string userName() {
  struct passwd *entry = getpwuid(geteuid());
  // An effective user without a passwd entry is given by number, so the result is not empty for
  // want of an account name.
  return entry ? entry->pw_name : std::to_string(geteuid());
}

bool readString(HKEY key, const char *name, std::string &value) {
  char buffer[1024] = {};
  // One byte is held back, so the zeroed buffer ends the text even when the stored value has no
  // terminator. A value over 1023 bytes fails the query, and `value` then stays untouched.
  DWORD size = sizeof buffer - 1;
  DWORD type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  value = buffer;
  return true;
}

bool writeString(HKEY key, const char *name, const char *value) {
  // The length of a REG_SZ value includes its terminator, hence the added one.
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value), DWORD(strlen(value) + 1)) ==
         ERROR_SUCCESS;
}

// Stop requests (SIGTERM, SIGINT) reach the loop through this pipe: the handler only writes.
int g_stopPipe[2] = {-1, -1};

void onStopSignal(int) {
  // write() may set errno, and the code that the signal interrupted may be about to read its own;
  // the value is put back before returning.
  int saved = errno;
  char stop = 's';
  if (write(g_stopPipe[1], &stop, 1) < 0) {
  }
  errno = saved;
}

} // namespace

CServiceModule::Switch CServiceModule::commandLineSwitch(const std::string &commandLine) {
  // Each '-' or '/' is tried as the start of a switch that must fill the rest of the line.
  // "--Service" fails at 0 with "-Service" and matches at 1 with "Service"; "-Service -x" gives
  // None, because neither "Service -x" nor "x" is a switch.
  size_t at = commandLine.find_first_of("-/");
  while (at != std::string::npos) {
    std::string rest = commandLine.substr(at + 1);
    if (strcasecmp(rest.c_str(), "UnregServer") == 0)
      return Switch::UnregServer;
    if (strcasecmp(rest.c_str(), "RegServer") == 0)
      return Switch::RegServer;
    if (strcasecmp(rest.c_str(), "Service") == 0)
      return Switch::Service;
    at = commandLine.find_first_of("-/", at + 1);
  }
  return Switch::None;
}

std::string CServiceModule::commandLineOf(int argc, char **argv) {
  std::string line;
  // Starts after argv[0], so slashes in the program's own path are not tried as switches.
  for (int i = 1; i < argc; ++i) {
    if (i > 1)
      line += ' ';
    line += argv[i];
  }
  return line;
}

std::string CServiceModule::traceLogPath() { return win32::machineStateFolder() + "/ZIVEVE.log"; }

void CServiceModule::readTracePreferences() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPreferencesKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return;
  std::string enabled, mask;
  // Both values must be there: an absent, empty or "0" LogFileEnabled turns tracing off, and the
  // mask is then not even read.
  bool wanted = readString(key, "LogFileEnabled", enabled) && !enabled.empty() && enabled != "0" &&
                readString(key, "LogFileTraceMask", mask);
  RegCloseKey(key);
  if (wanted)
    openTraceLog(unsigned(LUM_CString(mask.c_str()).getUnsignedLong(16)));
}

void CServiceModule::openTraceLog(unsigned int mask) {
  std::lock_guard guard(g_traceLock);
  LUM_CError *handler = LUM_CError::m_pcErrorHandlerGlb;
  if (g_traceOpen || !handler)
    return;
  // The log is the service's own: made before the handler opens it, readable by root alone.
  std::error_code ignored;
  std::filesystem::create_directories(win32::machineStateFolder(), ignored);
  std::string path = traceLogPath();
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return;
  // The mode given to open() applies only when the file is created; this narrows a log that
  // already existed with wider permissions.
  fchmod(fd, 0600);
  close(fd);
  // The mask is in place before the log opens, and goes back to 0 if opening fails, so no trace
  // classes stay switched on without a log.
  handler->setTraceMask(mask);
  if (handler->openLogFile(LUM_CString(path.c_str()), _T("ZIVEVE"), 0, 0, 1000, 1) == 0)
    g_traceOpen = true;
  else
    handler->setTraceMask(0);
}

void CServiceModule::closeTraceLog() {
  std::lock_guard guard(g_traceLock);
  LUM_CError *handler = LUM_CError::m_pcErrorHandlerGlb;
  // Closes only a log that openTraceLog() opened; clearing the flag afterwards lets it be opened
  // again, with a new mask.
  if (!g_traceOpen || !handler)
    return;
  handler->closeLogFile();
  handler->setTraceMask(0);
  g_traceOpen = false;
}

std::string CServiceModule::program() const {
  LUM_CString path;
  LUM_CApp::getInstance()->getAppPath(path, true);
  return path.c_str();
}

void CServiceModule::messageBox(const char *text) { fprintf(stderr, "%s: %s\n", kServiceName, text); }

// Samba and the print server serve what the share store records, and nothing of what it does not.
void CServiceModule::bringSharesInLine() {
  // Handed to both sharing classes, so each event they report reaches the service's output as well
  // as the trace log.
  auto report = [this](const std::string &text) {
    LogEvent(text.c_str());
    NEB_PWS_TRACE(NEB_PWS_TRACE_SHARING, "CServiceModule", "bringSharesInLine", LUM_CString(text.c_str()));
  };
  CSambaShares::bringInLine(report);
  CPrinterSharing::bringInLine(report);
}

// The kernel forgets the firewall rules the system opened when the machine restarts.
void CServiceModule::reopenFirewallRules() {
  std::vector<std::string> failed;
  // One call can bring both results: a count of the rule sets opened and the purposes of those
  // that failed. Each failure gets its own log line and does not keep the service from starting.
  const int opened = win32::reopenFirewallRules(failed);
  if (opened > 0)
    LogEvent(("firewall: opened again " + std::to_string(opened) + " rule set(s) of the system's table").c_str());
  for (const auto &purpose : failed)
    LogEvent(("firewall: cannot open again \"" + purpose + "\"").c_str());
}

bool CServiceModule::withdrawShares() {
  auto report = [this](const std::string &text) { LogEvent(text.c_str()); };
  const bool folders = CSambaShares::withdraw(report);
  // The printer call stands left of && so that it runs even when the folder shares failed;
  // swapped, the short circuit would skip it.
  return CPrinterSharing::withdraw(report) && folders;
}

void CServiceModule::LogEvent(const char *text) {
  printf("%s\n", text);
  // Standard output is buffered in blocks when it is not a terminal, so without the flush a line
  // could sit unseen until much later.
  fflush(stdout);
}

HRESULT CServiceModule::RegisterServer(bool asService) {
  NEB_PWS_TRACE(NEB_PWS_TRACE_PROCESS, "CServiceModule", "RegisterServer", "Entering function");
  // A service left from an earlier registration may run another file.
  Uninstall();
  HRESULT hr = com::runRegistryScript(appIdScript(), program(), true);
  if (FAILED(hr))
    return hr;
  HKEY appId = nullptr;
  LONG opened = RegOpenKeyExA(HKEY_CLASSES_ROOT, (std::string("AppID\\") + kAppId).c_str(), 0, KEY_WRITE, &appId);
  if (opened != ERROR_SUCCESS)
    return HRESULT(opened);
  // registeredAsService() goes by the presence of this value, so it must be gone when the class is
  // registered as a plain local server.
  RegDeleteValueA(appId, "LocalService");
  bool installed = true;
  if (asService) {
    writeString(appId, "LocalService", kServiceName);
    writeString(appId, "ServiceParameters", "-Service");
    installed = Install();
  }
  RegCloseKey(appId);
  if (!installed)
    return E_FAIL;
  const std::string group = allowedGroup();
  const BusFolders folders = busFolders(group);
  // An empty folder means the package's policy serves. The bus reads the administrator's folder
  // too, so an older policy left there would still apply beside it.
  if (folders.policies.empty())
    removeOwnPolicy();
  // The last argument names the systemd unit, ZIVEve.service, for a registration as a service, and
  // is empty for a local server.
  hr = com::local::registerLocalServer(CLSID_NEB_PWS_CService, kDescription, program(), folders.services,
                                       folders.policies, userName(), group, classScript(),
                                       asService ? std::string(kServiceName) + ".service" : std::string());
  // Shares kept in the store since an earlier registration (the package upgraded or installed
  // again) are served again now, not only once the service first starts.
  std::vector<win32::shares::ShareRecord> shares;
  if (SUCCEEDED(hr) && win32::shares::enumShares(shares) == ERROR_SUCCESS && !shares.empty())
    bringSharesInLine();
  NEB_PWS_TRACE(NEB_PWS_TRACE_PROCESS, "CServiceModule", "RegisterServer", "Leaving function");
  return hr;
}

// Unregistered, the service no longer answers for what it published: its shares are withdrawn.
HRESULT CServiceModule::UnregisterServer() {
  // The outcome is kept for the end and the steps below run regardless, so shares that could not
  // be withdrawn do not leave the class registered.
  const bool withdrawn = withdrawShares();
  com::runRegistryScript(appIdScript(), program(), false);
  const bool uninstalled = Uninstall();
  // (a policy for another group than the package's goes too)
  const BusFolders folders = busFolders(std::string());
  com::local::unregisterLocalServer(CLSID_NEB_PWS_CService, folders.services, folders.policies, classScript());
  return withdrawn && uninstalled ? S_OK : E_FAIL;
}

BOOL CServiceModule::IsInstalled() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager)
    return FALSE;
  SC_HANDLE service = OpenServiceA(manager, kServiceName, SERVICE_QUERY_CONFIG);
  BOOL installed = service != nullptr;
  if (service)
    CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return installed;
}

BOOL CServiceModule::Install() {
  // An existing service keeps its configuration, program path included. That is why
  // RegisterServer() uninstalls first.
  if (IsInstalled())
    return TRUE;
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) {
    messageBox("Couldn't open service manager");
    return FALSE;
  }
  // Started on demand, with no account named, which means the local system account. The dependency
  // list needs two zero bytes at its end: the written \0 and the literal's own.
  SC_HANDLE service = CreateServiceA(manager, kServiceName, "Marvane Admin", SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS, SERVICE_DEMAND_START,
                                     SERVICE_ERROR_NORMAL, program().c_str(), nullptr, nullptr, "RPCSS\0", nullptr,
                                     nullptr);
  if (!service) {
    CloseServiceHandle(manager);
    messageBox("Couldn't create service");
    return FALSE;
  }
  // SERVICE_DESCRIPTIONA takes a pointer to non-const characters, so the text sits in a local
  // array, which must live until the call below.
  char description[] = "Performs administrative functions on behalf of the Marvane application.";
  SERVICE_DESCRIPTIONA info{description};
  ChangeServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, &info);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return TRUE;
}

BOOL CServiceModule::Uninstall() {
  // Nothing to remove is a success, so RegisterServer() can call this before a first registration.
  if (!IsInstalled())
    return TRUE;
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) {
    messageBox("Couldn't open service manager");
    return FALSE;
  }
  SC_HANDLE service = OpenServiceA(manager, kServiceName, SERVICE_STOP | DELETE);
  if (!service) {
    CloseServiceHandle(manager);
    messageBox("Couldn't open service");
    return FALSE;
  }
  SERVICE_STATUS status{};
  // The result is ignored because a service that is not running refuses the stop; deletion goes
  // ahead either way.
  ControlService(service, SERVICE_CONTROL_STOP, &status);
  BOOL deleted = DeleteService(service);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  if (!deleted) {
    messageBox("Service could not be deleted");
    return FALSE;
  }
  return TRUE;
}

HRESULT CServiceModule::registeredAsService(bool &asService) {
  HKEY appIds = nullptr;
  LONG result = RegOpenKeyExA(HKEY_CLASSES_ROOT, "AppID", 0, KEY_READ, &appIds);
  if (result != ERROR_SUCCESS)
    return HRESULT(result);
  HKEY appId = nullptr;
  result = RegOpenKeyExA(appIds, kAppId, 0, KEY_READ, &appId);
  RegCloseKey(appIds);
  if (result != ERROR_SUCCESS)
    return HRESULT(result);
  std::string value;
  // The value's content does not matter here, only that it can be read as a string.
  asService = readString(appId, "LocalService", value);
  RegCloseKey(appId);
  return S_OK;
}

int CServiceModule::Start() {
  HRESULT hr = registeredAsService(m_bRunAsService);
  // Registry errors come back as their plain numbers, such as 2 for a missing key. Those are
  // positive and would pass FAILED(), so anything but S_OK ends the process with that number as
  // its exit code.
  if (hr != S_OK)
    return int(hr);
  // Only the service manager's start makes a service run; systemd marks its processes.
  const char *invocation = getenv("INVOCATION_ID");
  if (!invocation || !*invocation)
    m_bRunAsService = false;
  return Run();
}

int CServiceModule::Run() {
  NEB_PWS_TRACE(NEB_PWS_TRACE_PROCESS, "CServiceModule", "Run", "Entering function");
  com::local::LocalServerHost host(CLSID_NEB_PWS_CService, allowedGroup());
  // Connecting comes before everything else, so a process that cannot serve on the bus leaves
  // shares and firewall rules alone.
  HRESULT hr = host.connect();
  if (FAILED(hr)) {
    NEB_PWS_TRACE(NEB_PWS_TRACE_PROCESS, "CServiceModule", "Run",
                  LUM_CString(_T("RegisterClassObjects failed with: ")) + int(hr));
    fprintf(stderr, "NEB_PWS: cannot serve on the bus: 0x%08X\n", unsigned(hr));
    return 1;
  }
  CComObject<NEB_PWS_CService> *service = nullptr;
  if (FAILED(CComObject<NEB_PWS_CService>::CreateInstance(&service)))
    return 1;
  // Done before host.run() starts to serve, so clients meet shares and firewall rules that already
  // match what is recorded.
  bringSharesInLine();
  reopenFirewallRules();
  // CreateInstance() hands out an object with a reference count of zero; this reference keeps it
  // alive until the Release() after the loop.
  service->AddRef();
  {
    // The stub holds the plain pointer, so the enclosing block ends it while the object still
    // exists.
    NEB_PWS_CServiceStub stub(host, service);
    stub.registerMethods();
    bool runAsService = m_bRunAsService;
    host.onClientGone([service](const std::string &connection) { service->clientGone(connection); });
    // The last client's state is released in both kinds of run, but only a local server retires;
    // the service stays for the next client.
    host.onLastClient([&host, service, runAsService] {
      service->releaseClientState();
      if (!runAsService)
        host.retire();
    });
    if (pipe2(g_stopPipe, O_CLOEXEC) != 0)
      return 1;
    // A signal handler may do very little, so the actual stop happens on this thread. SIGTERM
    // writes 's', the read returns, host.stop() lets host.run() come back, and the 'q' written
    // below ends the loop. A second signal just asks for the stop again.
    std::thread stopper([&host] {
      char request = 0;
      while (read(g_stopPipe[0], &request, 1) == 1 && request == 's')
        host.stop();
    });
    // The handlers are installed only once the pipe and its reader exist, so the first signal
    // already has somewhere to write.
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    LogEvent("Service started");
    host.run();
    // The default handling returns before the pipe is closed, so onStopSignal() cannot write to a
    // descriptor that is closed or used anew.
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    char quit = 'q';
    // Joined only when the quit byte went out; without it the thread could stay blocked in read()
    // and the join would hang.
    if (write(g_stopPipe[1], &quit, 1) == 1)
      stopper.join();
    else
      stopper.detach();
    close(g_stopPipe[0]);
    close(g_stopPipe[1]);
  }
  service->Release();
  if (m_bRunAsService)
    LogEvent("Service stopped");
  NEB_PWS_TRACE(NEB_PWS_TRACE_PROCESS, "CServiceModule", "Run", "Leaving function");
  return 0;
}
