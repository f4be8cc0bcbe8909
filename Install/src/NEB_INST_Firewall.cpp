// The installer helper's firewall functions over the platform's firewall objects and the
// machine's registry, shared with the privileged network service.
#include "NEB_INST_Firewall.h"

#include "NEB_CService.h"
#include "win32_firewall.h"
#include "win32_registry.h"
#include "windows.h"

#include <atomic>
#include <cstring>
#include <memory>

namespace {

// One value for the whole process, shared by its threads and overwritten by each failure that
// records a step. Success leaves it alone, so it means something only right after a function has
// answered 0.
std::atomic<int> g_lastError{0};

const char kIpNatKey[] = "System\\CurrentControlSet\\Services\\IpNat\\Parameters";
const char kAllowValue[] = "AllowInboundNonUnicastTraffic";
const char kGeneralKey[] = "SOFTWARE\\Marvane Networks\\Marvane\\General";
const char kRememberedValue[] = "BroadcastTrafficAllowed";

// Answers 0 so that an exported function can record its step and fail in one return statement. The
// numbers are local to each function: 3 from configureXpSp2Firewall and 3 from
// disallowInboundBroadcastTraffic are different steps.
int failed(int step) {
  g_lastError = step;
  return 0;
}

bool given(const char *text) { return text && *text; }

// Closes a registry key when it goes out of scope.
class OpenKey {
public:
  OpenKey() = default;
  ~OpenKey() {
    if (m_key)
      RegCloseKey(m_key);
  }
  // Not copyable, because two owners would close the same handle twice.
  OpenKey(const OpenKey &) = delete;
  OpenKey &operator=(const OpenKey &) = delete;
  // For the registry call that opens the key. Use it once per object: a second open would
  // overwrite the first handle without closing it.
  PHKEY out() { return &m_key; }
  operator HKEY() const { return m_key; }

private:
  HKEY m_key = nullptr;
};

// The current profile, or the step that failed.
int currentProfile(std::unique_ptr<win32::NetFwProfile> &profile) {
  // Manager and policy are destroyed on return, so callers go on with the profile alone. The
  // answer is 0 or the step, 1 to 3, and recording it is left to the caller because some callers
  // treat a missing firewall as no failure.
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
  // A service that cannot be queried is treated like a stopped one and left alone.
  if (!service.QueryServiceStatus(status) || status.dwCurrentState == SERVICE_STOPPED)
    return;
  if (service.StopService())
    service.StartService(0, nullptr);
}

bool setDword(HKEY key, const char *name, DWORD value) {
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof(value)) ==
         ERROR_SUCCESS;
}

bool isDwordOne(HKEY key, const char *name) {
  // size goes in as the room available and comes back as the bytes stored. A missing value,
  // another type or another length therefore counts as not one.
  DWORD type = 0, value = 0, size = sizeof(value);
  return RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(&value), &size) == ERROR_SUCCESS &&
         type == REG_DWORD && size == sizeof(value) && value == 1;
}

// Writes the note of whether this library turned the broadcast traffic on; a failure only
// loses the note.
void rememberBroadcast(const char *allowed) {
  OpenKey general;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kGeneralKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                      general.out(), nullptr) == ERROR_SUCCESS)
    RegSetValueExA(general, kRememberedValue, 0, REG_SZ, reinterpret_cast<const BYTE *>(allowed),
                   DWORD(strlen(allowed) + 1));
}

bool turnedOnHere() {
  OpenKey general;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kGeneralKey, 0, KEY_QUERY_VALUE, general.out()) != ERROR_SUCCESS)
    return false;
  char text[8] = {};
  // Offers 7 of the 8 zeroed bytes, so the text stays terminated for strcmp even if the value was
  // stored without its null.
  DWORD type = 0, size = sizeof(text) - 1;
  return RegQueryValueExA(general, kRememberedValue, nullptr, &type, reinterpret_cast<BYTE *>(text), &size) ==
             ERROR_SUCCESS &&
         type == REG_SZ && strcmp(text, "1") == 0;
}

// Tells the firewall of the switch, which the stand-in reads from the registry value alone.
bool applyBroadcast(bool allowed) {
  std::unique_ptr<win32::NetFwProfile> profile;
  return currentProfile(profile) == 0 && SUCCEEDED(profile->put_InboundBroadcastAllowed(allowed));
}

} // namespace

int getLastError() { return g_lastError; }

bool isWinXpSp2OrLater() {
  OSVERSIONINFOEXA info{};
  // GetVersionExA recognises which structure it was given by this size, so it must be set before
  // the call.
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&info)))
    return false;
  // The service pack is compared as text over 14 characters, ignoring case: "Service Pack 3" sorts
  // after "service pack 2" and passes, while an empty text or "Service Pack 1" sorts before it and
  // fails.
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion == 5 && info.dwMinorVersion == 1 &&
         _strnicmp(info.szCSDVersion, "service pack 2", 14) >= 0;
}

// firewallOn is written once the profile has answered, authorised only when a path is given and
// the application list was obtained. Callers should initialise both. A program that is not listed
// is a successful answer with authorised false.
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
  if (!given(appName) || !given(appPath))
    return 0;
  if (!isWinXpSp2OrLater())
    return 1;
  std::unique_ptr<win32::NetFwProfile> profile;
  if (int step = currentProfile(profile))
    return failed(step);
  std::unique_ptr<win32::NetFwAuthorizedApplications> applications;
  if (FAILED(profile->get_AuthorizedApplications(applications)))
    return failed(1);
  std::unique_ptr<win32::NetFwAuthorizedApplication> application;
  // An entry that exists is enabled in place rather than added again. A listed but disabled
  // program gives 3, and the next call finds it enabled and gives 2.
  if (SUCCEEDED(applications->Item(appPath, application))) {
    bool enabled = false;
    if (FAILED(application->get_Enabled(enabled)))
      return failed(3);
    if (enabled)
      return 2;
    return SUCCEEDED(application->put_Enabled(true)) ? 3 : failed(4);
  }
  if (FAILED(applications->Add(appName, appPath)))
    return failed(11);
  return 4;
}

int unconfigureXpSp2Firewall(const char *appPath) {
  if (!given(appPath))
    return 0;
  if (!isWinXpSp2OrLater())
    return 1;
  std::unique_ptr<win32::NetFwProfile> profile;
  if (int step = currentProfile(profile))
    return failed(step);
  std::unique_ptr<win32::NetFwAuthorizedApplications> applications;
  if (FAILED(profile->get_AuthorizedApplications(applications)))
    return failed(4);
  std::unique_ptr<win32::NetFwAuthorizedApplication> application;
  // Any failed lookup counts as not listed, and the step code stays as it was.
  if (FAILED(applications->Item(appPath, application)))
    return 5;
  return SUCCEEDED(applications->Remove(appPath)) ? 6 : failed(5);
}

int allowInboundBroadcastTraffic() {
  if (!isWinXpSp2OrLater())
    return 1;
  bool on = false, authorised = false;
  // The null path asks for the on/off state alone; authorised is there only to fill the parameter.
  if (!getXpSp2FirewallState(on, nullptr, authorised) || !on)
    return 1;
  OpenKey ipNat;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kIpNatKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, ipNat.out(), nullptr) != ERROR_SUCCESS)
    return failed(1);
  // Returns before the note is written. Traffic that was already allowed is thus not recorded as
  // this library's doing, and a later disallowInboundBroadcastTraffic leaves it on.
  if (isDwordOne(ipNat, kAllowValue))
    return 7;
  if (!setDword(ipNat, kAllowValue, 1))
    return failed(2);
  rememberBroadcast("1");
  // If the value stayed 1 after a failure here, the next call would stop at the check above and
  // answer 7 without the firewall having been told.
  if (!applyBroadcast(true)) { // as before, so that a second try does it again
    setDword(ipNat, kAllowValue, 0);
    rememberBroadcast("0");
    return failed(2);
  }
  restartSharedAccess();
  return 8;
}

int disallowInboundBroadcastTraffic() {
  if (!isWinXpSp2OrLater())
    return 1;
  // The note decides, not the current registry value. After an allow that answered 8, the first
  // undo gives 10 and sets the note to "0", so a second one gives 9.
  if (!turnedOnHere())
    return 9;
  OpenKey ipNat;
  // Opened rather than created, so that undoing never makes the key; a missing key means there is
  // no value to reset.
  LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kIpNatKey, 0, KEY_SET_VALUE, ipNat.out());
  if (opened == ERROR_FILE_NOT_FOUND)
    return 9;
  // A key that is there but refuses the change is a failure, not "nothing to undo".
  if (opened != ERROR_SUCCESS || !setDword(ipNat, kAllowValue, 0))
    return failed(3);
  rememberBroadcast("0");
  // Without a firewall now there is nothing left to close.
  std::unique_ptr<win32::NetFwProfile> profile;
  // The step from currentProfile is dropped here, since a profile that cannot be reached is not a
  // failure of the undoing.
  if (currentProfile(profile) == 0 && FAILED(profile->put_InboundBroadcastAllowed(false)))
    return failed(3);
  restartSharedAccess();
  return 10;
}
