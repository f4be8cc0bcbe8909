#include "NEB_INST_Firewall.h"

#include "LUM_CString.h"
#include "NEB_CRegistryData.h"
#include "NEB_CRegistryKey.h"
#include "NEB_CService.h"
#include "win32_firewall.h"
#include "windows.h"

#include <atomic>
#include <memory>

namespace {

std::atomic<int> g_lastError{0};

const TCHAR *const kIpNatKey = _T("System\\CurrentControlSet\\Services\\IpNat\\Parameters");
const TCHAR *const kAllowValue = _T("AllowInboundNonUnicastTraffic");
const TCHAR *const kGeneralKey = _T("SOFTWARE\\Marvane Networks\\Marvane\\General");

int failed(int step) {
  g_lastError = step;
  return 0;
}

// The current profile, or the step that failed.
int currentProfile(std::unique_ptr<win32::NetFwProfile> &profile) {
  std::unique_ptr<win32::NetFwMgr> manager;
  if (FAILED(win32::NetFwMgr::create(manager)))
    return 1;
  std::unique_ptr<win32::NetFwPolicy> policy;
  if (FAILED(manager->get_LocalPolicy(policy)))
    return 2;
  if (FAILED(policy->get_CurrentProfile(profile)))
    return 3;
  return 0;
}

// A stopped firewall service stays stopped; a running one is restarted to take the change.
void restartSharedAccess() {
  NEB_CService service("SharedAccess");
  SERVICE_STATUS status{};
  if (!service.QueryServiceStatus(status) || status.dwCurrentState == SERVICE_STOPPED)
    return;
  if (service.StopService())
    service.StartService(0, nullptr);
}

} // namespace

int getLastError() { return g_lastError; }

bool isWinXpSp2OrLater() {
  OSVERSIONINFOEXA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&info)))
    return false;
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion == 5 && info.dwMinorVersion == 1 &&
         _strnicmp(info.szCSDVersion, "service pack 2", 14) >= 0;
}

bool getXpSp2FirewallState(bool &firewallOn, const char *appPath, bool &authorised) {
  std::unique_ptr<win32::NetFwProfile> profile;
  if (int step = currentProfile(profile)) {
    g_lastError = step;
    return false;
  }
  bool on = false;
  if (FAILED(profile->get_FirewallEnabled(on)))
    return false;
  firewallOn = on;
  if (!appPath || !*appPath)
    return true;
  std::unique_ptr<win32::NetFwAuthorizedApplications> applications;
  if (FAILED(profile->get_AuthorizedApplications(applications)))
    return false;
  std::unique_ptr<win32::NetFwAuthorizedApplication> application;
  bool enabled = false;
  authorised = SUCCEEDED(applications->Item(appPath, application)) && SUCCEEDED(application->get_Enabled(enabled)) &&
               enabled;
  return true;
}

int configureXpSp2Firewall(const char *appName, const char *appPath) {
  if (!isWinXpSp2OrLater())
    return 1;
  std::unique_ptr<win32::NetFwProfile> profile;
  if (int step = currentProfile(profile))
    return failed(step);
  std::unique_ptr<win32::NetFwAuthorizedApplications> applications;
  if (FAILED(profile->get_AuthorizedApplications(applications)))
    return failed(1);
  std::unique_ptr<win32::NetFwAuthorizedApplication> application;
  if (SUCCEEDED(applications->Item(appPath ? appPath : "", application))) {
    bool enabled = false;
    if (FAILED(application->get_Enabled(enabled)))
      return failed(3);
    if (enabled)
      return 2;
    return SUCCEEDED(application->put_Enabled(true)) ? 3 : failed(4);
  }
  if (FAILED(applications->Add(appName ? appName : "", appPath ? appPath : "")))
    return failed(11);
  return 4;
}

int allowInboundBroadcastTraffic() {
  if (!isWinXpSp2OrLater())
    return 1;
  bool on = false, authorised = false;
  if (!getXpSp2FirewallState(on, nullptr, authorised) || !on)
    return 1;
  NEB_CRegistryKey ipNat(_T("HKEY_LOCAL_MACHINE"), kIpNatKey);
  NEB_CRegistryData value;
  int current = 0;
  int readResult = ipNat.getValueData(kAllowValue, value);
  if (readResult == 0 && value.getType() == NEB_DataType_INTEGER && value.getInt(current) == 0 && current == 1)
    return 7;
  NEB_CRegistryData allow;
  allow.setInt(1);
  if (ipNat.setValueData(kAllowValue, allow) != 0)
    return failed(2);
  NEB_CRegistryKey general(_T("HKEY_LOCAL_MACHINE"), kGeneralKey);
  NEB_CRegistryData remembered;
  remembered.setString(_T("1"));
  general.setValueData(_T("BroadcastTrafficAllowed"), remembered);
  restartSharedAccess();
  return 8;
}
