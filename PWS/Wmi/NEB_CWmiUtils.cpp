#include "NEB_CWmiUtils.h"

#include "NEB_PWS_Trace.h"
#include "win32_registry.h"

#include <vector>

namespace {

const unsigned int kTraceWmi = 0x10000;
const char16_t kInterfacesKey[] = u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\";

void trace(const char *method, const LUM_CString &text) { NEB_PWS_TRACE(kTraceWmi, "NEB_CWmiUtils", method, text); }

std::u16string settingIdOf(const std::string &link) { return u"{" + win32::toUtf16(link) + u"}"; }

// The link whose setting id is settingId, whole and case-sensitively.
bool findLink(const std::u16string &settingId, win32::adaptercfg::LinkRecord &found) {
  std::vector<win32::adaptercfg::LinkRecord> links;
  if (!win32::adaptercfg::listLinks(links))
    return false;
  for (const auto &link : links) {
    if (settingIdOf(link.name) == settingId) {
      found = link;
      return true;
    }
  }
  return false;
}

} // namespace

NEB_CWmiUtils::NEB_CWmiUtils() : m_nAdapterIndex(-1), m_pSink(nullptr), m_bInitialized(0) {}

NEB_CWmiUtils::~NEB_CWmiUtils() { Uninitialize(); }

bool NEB_CWmiUtils::Initialize() {
  // Adapter configuration is reached through sockets of the calling thread's namespace:
  // there is nothing to connect to first.
  m_nAdapterIndex = -1;
  m_bInitialized = 1;
  return true;
}

void NEB_CWmiUtils::Uninitialize() {
  if (!m_bInitialized)
    return;
  unregisterEvents();
  m_nAdapterIndex = -1;
  m_bInitialized = 0;
}

void NEB_CWmiUtils::unregisterEvents() {
  // The watch's thread has ended when it is gone: no batch reaches the sink after this.
  m_pWatch.reset();
  if (m_pSink) {
    m_pSink->Release();
    m_pSink = nullptr;
  }
}

bool NEB_CWmiUtils::registerNdisEvents(NEB_ICardEventListener *pListener) {
  if (!m_bInitialized || m_pSink)
    return false;
  m_pSink = new NEB_CWMISink();
  if (!pListener)
    return false;
  m_pSink->setListener(pListener);
  NEB_CWMISink *sink = m_pSink;
  m_pWatch = win32::adaptercfg::LinkEventWatch::start(
      [sink](const win32::adaptercfg::LinkEvent &event) { sink->Indicate({event}); });
  if (!m_pWatch) {
    unregisterEvents();
    return false;
  }
  return true;
}

bool NEB_CWmiUtils::GetAdapterIndexFromSettingId(LPCWSTR pwszDeviceName, int &nIndex) {
  bool found = false;
  if (pwszDeviceName) {
    std::u16string name(pwszDeviceName);
    size_t brace = name.find(u'{');
    win32::adaptercfg::LinkRecord link;
    if (brace != std::u16string::npos && findLink(name.substr(brace), link)) {
      nIndex = link.index;
      found = true;
    }
  }
  if (found)
    trace("GetAdapterIndexFromSettingId", _T("Returning TRUE as bSuccess and bFoundMatch are both TRUE"));
  else
    trace("GetAdapterIndexFromSettingId", LUM_CString(_T("Returning FALSE as bSuccess is: ")) + int(pwszDeviceName != nullptr) +
                                              _T(" and bFoundMatch is: ") + 0);
  return found;
}

bool NEB_CWmiUtils::GetDomain(LPCWSTR pwszSettingId, LUM_CString &domain) {
  win32::adaptercfg::LinkRecord link;
  if (!pwszSettingId || !findLink(pwszSettingId, link)) {
    trace("GetDomain", _T("pEnum->Next failed"));
    return false;
  }
  HKEY key = nullptr;
  std::u16string path = kInterfacesKey + win32::toUtf16(link.name);
  std::vector<BYTE> data(1024);
  DWORD type = 0, size = static_cast<DWORD>(data.size() - sizeof(WCHAR));
  bool read = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS &&
              RegQueryValueExW(key, u"Domain", nullptr, &type, data.data(), &size) == ERROR_SUCCESS && type == REG_SZ;
  if (key)
    RegCloseKey(key);
  if (!read) {
    trace("GetDomain", _T("Failed to get domain property"));
    return false;
  }
  domain = LUM_CString(reinterpret_cast<const WCHAR *>(data.data()));
  return true;
}

bool NEB_CWmiUtils::SetDomain(LPCWSTR pwszSettingId, LPCWSTR pwszDomain) {
  int index = -1;
  if (!pwszSettingId || !GetAdapterIndexFromSettingId(pwszSettingId, index)) {
    trace("SetDomain", _T("GetAdapterIndexFromSettingId failed"));
    return false;
  }
  if (!pwszDomain) {
    trace("SetDomain", _T("Failed to initialize arg 1"));
    return false;
  }
  std::u16string settingId(pwszSettingId);
  std::u16string name = settingId.substr(settingId.find(u'{') + 1);
  name.pop_back(); // the closing brace
  HKEY key = nullptr;
  std::u16string path = kInterfacesKey + name;
  std::u16string value(pwszDomain);
  bool written = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) ==
                     ERROR_SUCCESS &&
                 RegSetValueExW(key, u"Domain", 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                                static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
  if (key)
    RegCloseKey(key);
  if (!written)
    trace("SetDomain", _T("ExecMethod failed"));
  return written;
}
