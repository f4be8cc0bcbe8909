/*
 * Loads the tool's settings record from registry strings. Each setting goes through read(), which
 * supplies the stored text or stores the default, and is then converted to a number, flag or unit
 * where the record needs one. Named peers come from a second key and are filtered by address. One
 * lock guards the making and deletion of the single instance, but not the loading itself.
 */
#include "NEB_CDiagnosticSettings.h"

#include <mutex>

#include "LUM_CApp.h"
#include "NEB_CProbeSocket.h"

namespace {

const TCHAR kHive[] = _T("HKEY_CURRENT_USER");
const TCHAR kSettingsPath[] = _T("Software\\Marvane Networks\\Marvane Diagnostic");
const TCHAR kNamedPath[] = _T("Software\\Marvane Networks\\Marvane Diagnostic\\Named-IP-Addresses");

std::mutex g_instanceLock;
NEB_CDiagnosticSettings *g_pInstance = nullptr;

LUM_CString runningProgram() {
  LUM_CString path;
  LUM_CApp::getInstance()->getAppPath(path, true);
  return path;
}

} // namespace

NEB_CDiagnosticSettings::NEB_CDiagnosticSettings() : m_settingsKey(kHive, kSettingsPath), m_namedKey(kHive, kNamedPath) {}

NEB_CDiagnosticSettings *NEB_CDiagnosticSettings::getInstance() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  if (g_pInstance == nullptr)
    g_pInstance = new NEB_CDiagnosticSettings();
  return g_pInstance;
}

// Pointers handed out by getInstance() dangle after this; the next getInstance() makes a new
// store. Deleting a null instance does nothing, so a second call is harmless.
void NEB_CDiagnosticSettings::destroyInstance() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  delete g_pInstance;
  g_pInstance = nullptr;
}

// Stops at the first character that is no digit, so "12ab" gives 12, while "-5" and an empty text
// give 0.
int NEB_CDiagnosticSettings::readNumber(const LUM_CString &text) {
  long long value = 0;
  for (const TCHAR *at = text.c_str(); *at >= '0' && *at <= '9'; ++at) {
    value = value * 10 + (*at - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is:
    // "99999999999" returns 2147483647 at its tenth digit.
    if (value > 0x7FFFFFFF)
      return 0x7FFFFFFF;
  }
  return static_cast<int>(value);
}

bool NEB_CDiagnosticSettings::readFlag(const LUM_CString &text) { return text.stricmp(_T("yes")) == 0; }

int NEB_CDiagnosticSettings::unitMultiplier(const LUM_CString &text) {
  static const struct {
    const TCHAR *name;
    int milliseconds;
  } kUnits[] = {{_T("milliseconds"), 1},
                {_T("seconds"), 1000},
                {_T("minutes"), 60000},
                {_T("hours"), 3600000},
                {_T("days"), 86400000}};
  for (const auto &unit : kUnits)
    if (text.stricmp(unit.name) == 0)
      return unit.milliseconds;
  // An unknown unit makes the record's period() 0, whatever the quantity.
  return 0;
}

LUM_CString NEB_CDiagnosticSettings::read(const TCHAR *name, const LUM_CString &defaultText) {
  NEB_CRegistryData data;
  LUM_CString text;
  // A stored empty string counts as present and is returned as it is; a missing value, another
  // data type or a failed conversion leads to the default.
  if (m_settingsKey.getValueData(name, data) == 0 && data.getType() == NEB_DataType_STRING && data.getString(text) == 0)
    return text;
  NEB_CRegistryData written;
  written.setString(defaultText);
  // The result of the write is not looked at: the caller gets the default even when it could not
  // be stored.
  m_settingsKey.setValueData(name, written);
  return defaultText;
}

// Only a dotted IPv4 address names a peer: any other data would become a probe target.
void NEB_CDiagnosticSettings::readNamedPeers(NEB_TDiagnosticSettings &settings) {
  int count = 0;
  // When the count cannot be read, the lists keep what the record held before; they are emptied
  // only once it is known.
  if (m_namedKey.getNumberOfValues(count) != 0)
    return;
  settings.namedAddresses.removeAll();
  settings.namedDisplayNames.removeAll();
  for (int index = 0; index < count; ++index) {
    LUM_CString name, address;
    NEB_CRegistryData data;
    unsigned long parsed = 0;
    if (m_namedKey.getValueNameAndData(index, name, data) != 0 || data.getType() != NEB_DataType_STRING ||
        data.getString(address) != 0 || !NEB_CProbeSocket::parseAddress(address, parsed))
      continue;
    // Name and address are appended together and only after every check passed, so one index fits
    // both lists even when entries were skipped.
    settings.namedDisplayNames.insertElementAt(settings.namedDisplayNames.getNumberOfElements(), name);
    settings.namedAddresses.insertElementAt(settings.namedAddresses.getNumberOfElements(), address);
  }
}

void NEB_CDiagnosticSettings::load(NEB_TDiagnosticSettings &settings, int portDefault) {
  settings.programPath = runningProgram();
  settings.versionText = versionText(settings.programPath);
  settings.displayName = read(_T("display name"), _T("Host Name"));
  settings.description = read(_T("description"), _T("This is a reachability test logfile"));
  settings.frequencyQty = readInt(_T("frequency qty"), _T("1"));
  settings.frequencyUnitMs = unitMultiplier(read(_T("frequency units"), _T("seconds")));
  settings.logDataPackets = readBool(_T("log data packets"), _T("no"));
  settings.logEvents = readBool(_T("log events"), _T("no"));
  settings.logFileName = read(_T("log filename"), _T("MarvaneDiagnostics.txt"));
  settings.multicastGroup = read(_T("multicast group"), _T("228.227.226.225"));
  // The client's port serves only as the default: once a "multicast port" value is stored, that
  // value wins over any later portDefault.
  LUM_CString portText = portDefault != -1 ? LUM_CString() + portDefault : LUM_CString(_T("7550"));
  settings.multicastPort = readNumber(read(_T("multicast port"), portText));
  settings.multicastSelected = readBool(_T("multicast selected"), _T("yes"));
  settings.multicastTtl = readInt(_T("multicast ttl"), _T("3"));
  readNamedPeers(settings);
  settings.overheadBytes = readInt(_T("overhead bytes"), _T("10"));
  settings.anyoneInReach = readBool(_T("peer set includes anyone-in-reach"), _T("yes"));
  settings.namedAddressesIncluded = readBool(_T("peer set includes named-ip-addresses"), _T("yes"));
  settings.pingSelected = readBool(_T("ping selected"), _T("yes"));
  settings.port = readInt(_T("port"), _T("5009"));
  settings.tcpSelected = readBool(_T("tcpip selected"), _T("yes"));
  settings.udpSelected = readBool(_T("udp selected"), _T("yes"));
}
