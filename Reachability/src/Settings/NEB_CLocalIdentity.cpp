/*
 * Gathers this device's names and addresses from the system and the registry and keeps them for
 * the accessors. The client port is read by its own call, apart from read(), because settings
 * loading needs it first. read() then collects the rest and picks the display name from what it
 * found. Values that cannot be read end up as empty text.
 */
#include "NEB_CLocalIdentity.h"

#include <unistd.h>

#include "NEB_CLocalAddresses.h"
#include "NEB_CProbeSocket.h"
#include "NEB_CRegistryReader.h"

namespace {

const int kHostNameSize = 500;
const TCHAR kClientPath[] = _T("Software\\Marvane Networks\\Marvane\\VREN");
const TCHAR kMembershipPath[] = _T("Software\\Marvane Networks\\Marvane\\MMS");
// Linux keeps no owner record: the value is there only when someone wrote it.
const TCHAR kOwnerPath[] = _T("ControlPanel\\Owner");
const TCHAR kIdentPath[] = _T("Ident");

LUM_CString userValue(const TCHAR *path, const TCHAR *name) {
  LUM_CString text;
  // The result can be ignored: a failed readString() leaves the text untouched, hence empty.
  NEB_CRegistryReader(HKEY_CURRENT_USER, path).readString(name, text);
  return text;
}

} // namespace

NEB_CLocalIdentity::NEB_CLocalIdentity() : m_clientPort(-1) {}

NEB_CLocalIdentity::~NEB_CLocalIdentity() = default;

LUM_CString NEB_CLocalIdentity::readHostName() const {
  // Zero-filled and one longer than the size passed on, so the name stays terminated even if the
  // system cuts it without adding a zero.
  char name[kHostNameSize + 1] = {};
  if (gethostname(name, kHostNameSize) != 0)
    return LUM_CString();
  return LUM_CString(name);
}

LUM_CString NEB_CLocalIdentity::readComputerName() const {
  LUM_CString name;
  // An "Ident" name that exists but is empty also falls through to the system's computer name.
  if (NEB_CRegistryReader(HKEY_LOCAL_MACHINE, kIdentPath).readString(_T("Name"), name) && !name.isEmpty())
    return name;
  TCHAR system[kHostNameSize + 1] = {};
  DWORD size = kHostNameSize;
  return GetComputerName(system, &size) ? LUM_CString(system) : LUM_CString();
}

int NEB_CLocalIdentity::readClientPort() {
  LUM_CString text;
  bool found = NEB_CRegistryReader(HKEY_CURRENT_USER, kClientPath).readString(_T("UDPPort"), text);
  // Every call overwrites the stored port, so a value that has disappeared since brings back -1.
  m_clientPort = found ? text.getInt() : -1;
  return m_clientPort;
}

void NEB_CLocalIdentity::read(const NEB_TDiagnosticSettings &settings) {
  m_hostName = readHostName();
  m_computerName = readComputerName();
  // Cleared because read() runs again at each test; the loop below then rebuilds the texts in the
  // same order as m_localNetworks.
  m_localAddresses.clear();
  m_localNetworks = NEB_CLocalAddresses::getInstance().list();
  for (const NEB_TLocalAddress &entry : m_localNetworks)
    m_localAddresses.push_back(NEB_CProbeSocket::addressText(entry.address));
  m_ownerName = userValue(kOwnerPath, _T("Owner"));
  m_clientDisplayName = userValue(kMembershipPath, _T("Friendly Name"));
  // Must come last, as it chooses among the names read above.
  m_chosenDisplayName = chooseDisplayName(settings.displayName, m_hostName, m_clientDisplayName, m_ownerName);
}

LUM_CString NEB_CLocalIdentity::chooseDisplayName(const LUM_CString &setting, const LUM_CString &hostName,
                                                  const LUM_CString &clientDisplayName, const LUM_CString &ownerName) {
  LUM_CString chosen;
  if (setting.stricmp(_T("Host Name")) == 0)
    chosen = hostName;
  else if (setting.stricmp(_T("Quillfen Name")) == 0)
    chosen = clientDisplayName;
  else if (setting.stricmp(_T("Login Name")) == 0 || setting.stricmp(_T("Owner Name")) == 0)
    chosen = ownerName;
  // Also covers a setting that matches no known choice: "Quillfen Name" with an empty client name
  // gives the host name, and so does "abc".
  return chosen.isEmpty() ? hostName : chosen;
}
