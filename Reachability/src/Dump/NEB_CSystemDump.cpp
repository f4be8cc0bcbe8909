/*
 * Builds a text dump of the machine and the tool's settings as a list of lines. The section
 * methods append to one Lines vector that getSystemInfoText and logAllSettings each create, so the
 * order of the calls is the order of the output. The small helpers turn a getter's result code and
 * value into lines, with 0 meaning that the value may be used. getSystemInfoText joins the system
 * and IP sections into one string; logAllSettings adds adapters, application settings and registry
 * keys and passes the lines to a sink.
 */
#include "NEB_CSystemDump.h"

#include <sys/utsname.h>

#include <fstream>
#include <string>

#include "NEB_CAdapterInfo.h"
#include "NEB_CIPHelper.h"
#include "NEB_CRegistryReader.h"
#include "NEB_CSystemIPInfo.h"
#include "win32_system.h"

namespace {

typedef LUM_CArray<NEB_CIPAddress> AddressList;

const TCHAR kNotSet[] = _T("Not Set");
const TCHAR kProductKeyPath[] = _T("Software\\Marvane Networks"); // dumped in both hives

LUM_CString yesNo(bool value) { return LUM_CString(value ? _T("yes") : _T("no")); }

// One line per entry: the label, the address, " subnet mask: " and the mask; the label and
// "Not Set" when the list cannot be read; nothing for an empty list.
void addressLines(std::vector<LUM_CString> &lines, const TCHAR *label, int result, const AddressList &list) {
  if (result != 0) {
    lines.push_back(LUM_CString(label) + kNotSet);
    return;
  }
  for (int i = 0; i < list.getNumberOfElements(); ++i) {
    LUM_CString address, mask;
    // Address and mask are asked for separately, so an entry still gives its line when one of them
    // fails, with "Not Set" in that place only.
    if (list[i].getIpAddress(address) != 0)
      address = kNotSet;
    if (list[i].getSubNetMask(mask) != 0)
      mask = kNotSet;
    lines.push_back(LUM_CString(label) + address + _T(" subnet mask: ") + mask);
  }
}

// The text is used only when result is 0, so callers can reuse one variable: what an earlier
// getter left in it does not show up under the label of a failed one.
void textLine(std::vector<LUM_CString> &lines, const TCHAR *label, int result, const LUM_CString &text) {
  lines.push_back(LUM_CString(label) + (result == 0 ? text : LUM_CString(kNotSet)));
}

// On a failure notSetLine, when given, replaces the whole line, label included; without it the
// label and "Not Set" are joined.
void flagLine(std::vector<LUM_CString> &lines, const TCHAR *label, int result, bool value,
              const TCHAR *notSetLine = nullptr) {
  if (result == 0)
    lines.push_back(LUM_CString(label) + yesNo(value));
  else
    lines.push_back(notSetLine != nullptr ? LUM_CString(notSetLine) : LUM_CString(label) + kNotSet);
}

// The first PRETTY_NAME= line found wins, even with an empty value. The second path is tried only
// when the first file cannot be read or has no such line; an empty result means that no name was
// found.
std::string prettyName() {
  for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
      // The key with its equals sign is 12 characters long. compare stops at the end of a shorter
      // line, which is then merely unequal, so substr(12) is reached only when the line has those
      // characters.
      if (line.compare(0, 12, "PRETTY_NAME=") != 0)
        continue;
      std::string value = line.substr(12);
      // Strips one matching pair of quotes: "Debian" in quotes has 8 characters, and 6 are kept
      // from index 1. The size test comes first because front and back need a non-empty string and
      // a lone quote would match itself.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      return value;
    }
  }
  return std::string();
}

} // namespace

// Keeps references, not copies: settings, identity and helper must outlive the dump, and each dump
// shows what they hold when it is made.
NEB_CSystemDump::NEB_CSystemDump(const NEB_TDiagnosticSettings &settings, const NEB_CLocalIdentity &identity,
                                 NEB_IIPHelper &ipHelper)
    : m_settings(settings), m_identity(identity), m_ipHelper(ipHelper) {}

NEB_CSystemDump::~NEB_CSystemDump() = default;

// A failed uname leaves out release and version, and an empty prettyName leaves out the
// parentheses, so at the least the label remains.
LUM_CString NEB_CSystemDump::linuxLine() const {
  utsname names = {};
  std::string text = "   Linux: ";
  if (uname(&names) == 0)
    text += std::string(names.release) + " " + names.version;
  std::string pretty = prettyName();
  if (!pretty.empty())
    text += " (" + pretty + ")";
  return LUM_CString(text.c_str());
}

void NEB_CSystemDump::systemSettings(Lines &lines) const {
  lines.push_back(_T("**System Settings**"));
  // A virtual call: a derived class can put its own line here.
  lines.push_back(linuxLine());
  lines.push_back(LUM_CString(_T("Owner: ")) + m_identity.ownerName());
  lines.push_back(_T("**End of System Settings**"));
}

// Opens the IP section without closing it. The public methods write its end line themselves, after
// the further IP sections that belong inside.
void NEB_CSystemDump::hostAndAddresses(Lines &lines) const {
  lines.push_back(_T("**IP Settings**"));
  lines.push_back(LUM_CString(_T("   Computer Name: ")) + m_identity.computerName());
  lines.push_back(LUM_CString(_T("   Local Host Name: ")) + m_identity.hostName());
  for (const LUM_CString &address : m_identity.localAddresses())
    lines.push_back(LUM_CString(_T("   Local IP Address: ")) + address);
}

// forLog changes only the wording of the two failure lines. The section's end line is written on
// every path, failures included.
void NEB_CSystemDump::otherSystemIpSettings(Lines &lines, bool forLog) {
  lines.push_back(_T("**Other System IP Settings**"));
  NEB_CSystemIPInfo info;
  int result = m_ipHelper.GetSystemIP(info);
  if (result == NEB_CIPHelper_NOT_SUPPORTED) {
    lines.push_back(forLog ? _T("   OTHER SYSTEM IP SETTINGS NOT SUPPORTED ON THIS OS")
                           : _T("   OTHER IP SETTINGS NOT SUPPORTED ON THIS OS"));
  } else if (result != 0) {
    lines.push_back(LUM_CString(forLog ? _T("   FAILED to get any other system ip info ErrorCode: ")
                                       : _T("   FAILED to get any system IP info ErrorCode: ")) +
                    result);
  } else {
    bool flag = false;
    LUM_CString text;
    AddressList list;
    // The getter runs in a statement of its own because C++ leaves the order of evaluating
    // arguments open: inside the flagLine call, flag could be copied before the getter had set it.
    int got = info.getActingAsProxy(flag);
    flagLine(lines, _T("   Acting As Proxy: "), got, flag);
    got = info.getCurrentDNS(list);
    addressLines(lines, _T("   Current DNS: "), got, list);
    got = info.getDHCPScopeName(text);
    textLine(lines, _T("   DHCP Scope Name: "), got, text);
    got = info.getDNSEnabled(flag);
    // The joined form would have one blank after the colon; this line has two, so it is passed
    // whole.
    flagLine(lines, _T("   DNS Enabled: "), got, flag, _T("   DNS Enabled:  Not Set"));
    // Emptied so that no Current DNS address can appear again under the next label.
    list.removeAll();
    got = info.getDNSServerList(list);
    addressLines(lines, _T("   DNS Server List: "), got, list);
    got = info.getDomainName(text);
    textLine(lines, _T("   Domain Name: "), got, text);
    got = info.getRoutingEnabled(flag);
    flagLine(lines, _T("   Routing Enabled: "), got, flag);
    got = info.getUsingDHCP(flag);
    flagLine(lines, _T("   Using Dhcp: "), got, flag);
  }
  lines.push_back(_T("**End of Other System IP Settings**"));
}

// Writes one adapter's block. A getter that fails costs only its own value, and an empty address
// list gives no line, so blocks can differ in length.
void NEB_CSystemDump::adapter(Lines &lines, const NEB_CAdapterInfo &info) const {
  LUM_CString text;
  bool flag = false;
  AddressList list;
  int got = info.getName(text);
  textLine(lines, _T("   Name: "), got, text);
  got = info.getDescription(text);
  textLine(lines, _T("   Description: "), got, text);
  got = info.getDefaultGateway(list);
  addressLines(lines, _T("   Default Gateway: "), got, list);
  got = info.getDHCPEnabled(flag);
  flagLine(lines, _T("   DHCP Enabled: "), got, flag);
  list.removeAll();
  got = info.getDHCPServer(list);
  addressLines(lines, _T("   DHCP Server: "), got, list);
  list.removeAll();
  got = info.getIpAddress(list);
  addressLines(lines, _T("   IP Address: "), got, list);
  got = info.getLeaseExpires(text);
  textLine(lines, _T("   Lease Expires: "), got, text);
  got = info.getLeaseObtained(text);
  textLine(lines, _T("   Lease Obtained: "), got, text);
  got = info.getMacAddress(text);
  textLine(lines, _T("   Mac Address: "), got, text);
  got = info.getUsesWINS(flag);
  flagLine(lines, _T("   Uses Wins: "), got, flag);
  list.removeAll();
  got = info.getPrimaryWINS(list);
  addressLines(lines, _T("   Primary Wins: "), got, list);
  list.removeAll();
  got = info.getSecondaryWINS(list);
  addressLines(lines, _T("   Secondary Wins: "), got, list);
  // The type is written as its enum number, not as a name.
  NEB_CAdapterType type = NEB_CAdapterType_OTHER;
  if (info.getType(type) == 0)
    lines.push_back(LUM_CString(_T("   Type: ")) + static_cast<int>(type));
  else
    lines.push_back(LUM_CString(_T("   Type: ")) + kNotSet);
}

void NEB_CSystemDump::adapterSettings(Lines &lines) {
  lines.push_back(_T("**Adapter IP Settings**"));
  NEB_CAdapterInfo info;
  int result = m_ipHelper.GetFirstAdapter(info);
  if (result == NEB_CIPHelper_NOT_SUPPORTED) {
    lines.push_back(_T("   ADAPTER IP SETTINGS NOT SUPPORTED ON THIS OS"));
  } else if (result != 0) {
    lines.push_back(LUM_CString(_T("   FAILED to get any adapter ip info ErrorCode: ")) + result);
  } else {
    // One info object serves all adapters, so each is written before the next query refills it.
    // The blank line is added only once another adapter has been found: two adapters give block,
    // blank, block, with no blank before the end line.
    for (;;) {
      adapter(lines, info);
      // The list ends with 614; any other failure ends it as well.
      if (m_ipHelper.GetNextAdapter(info) != 0)
        break;
      lines.push_back(_T(" "));
    }
  }
  lines.push_back(_T("**End of Adapter IP Settings**"));
}

void NEB_CSystemDump::applicationSettings(Lines &lines) const {
  const NEB_TDiagnosticSettings &s = m_settings;
  lines.push_back(_T("**Application Settings**"));
  lines.push_back(LUM_CString(_T("   ")) + s.versionText);
  lines.push_back(LUM_CString(_T("   Anyone In Reach selected: ")) + yesNo(s.anyoneInReach));
  lines.push_back(LUM_CString(_T("   Application Name: ")) + s.programPath);
  lines.push_back(LUM_CString(_T("   Description: ")) + s.description);
  lines.push_back(LUM_CString(_T("   Display Name: ")) + s.displayName);
  lines.push_back(LUM_CString(_T("   Frequency Qty: ")) + s.frequencyQty);
  lines.push_back(LUM_CString(_T("   Frequency Units: ")) + s.frequencyUnitMs + _T(" milliseconds"));
  lines.push_back(LUM_CString(_T("   Log Data Packets: ")) + yesNo(s.logDataPackets));
  lines.push_back(LUM_CString(_T("   Log Events: ")) + yesNo(s.logEvents));
  lines.push_back(LUM_CString(_T("   Logfile Name: ")) + s.logFileName);
  lines.push_back(LUM_CString(_T("   Multicast Group: ")) + s.multicastGroup);
  lines.push_back(LUM_CString(_T("   Multicast Port: ")) + s.multicastPort);
  lines.push_back(LUM_CString(_T("   Multicast Selected: ")) + yesNo(s.multicastSelected));
  lines.push_back(LUM_CString(_T("   Multicast Ttl: ")) + s.multicastTtl);
  // An empty list gives no line here; the Selected line after the loop is written either way.
  for (int i = 0; i < s.namedAddresses.getNumberOfElements(); ++i)
    lines.push_back(LUM_CString(_T("   Named Ip Address: ")) + s.namedPeerLabel(i));
  lines.push_back(LUM_CString(_T("   Named Ip Address Selected: ")) + yesNo(s.namedAddressesIncluded));
  lines.push_back(LUM_CString(_T("   Overhead Packet Size: ")) + s.overheadBytes);
  lines.push_back(LUM_CString(_T("   Ping Selected: ")) + yesNo(s.pingSelected));
  lines.push_back(LUM_CString(_T("   Port: ")) + s.port);
  lines.push_back(LUM_CString(_T("   Tcpip Selected: ")) + yesNo(s.tcpSelected));
  lines.push_back(LUM_CString(_T("   Udp Selected: ")) + yesNo(s.udpSelected));
  lines.push_back(_T("**End of Application Settings**"));
}

// Values first, then each sub-key's line and its dump one blank further in. The keys are
// opened for reading only: a dump never creates a key.
void NEB_CSystemDump::dumpKey(Lines &lines, HKEY root, const LUM_CString &hive, int depth,
                              const LUM_CString &path) const {
  // root opens the key while hive is only printed, so callers must pass a matching pair. The
  // reader lives through the recursion below, so up to 32 of them exist at once on one branch.
  NEB_CRegistryReader key(root, path);
  // The caller has already written the line that names this key, so a key that cannot be opened
  // shows as that line with nothing below it.
  if (!key.isOpen())
    return;
  LUM_CString indent;
  for (int i = 0; i < depth; ++i)
    indent += _T(" ");
  int values = key.valueCount();
  for (int i = 0; i < values; ++i) {
    LUM_CString name, text;
    DWORD type = 0;
    if (!key.value(i, name, type, text))
      continue;
    // Only REG_SZ contents are written; a value of another type appears by name alone.
    if (type == REG_SZ)
      lines.push_back(indent + name + _T(" = ") + text);
    else
      lines.push_back(indent + _T("type of ") + name + _T(" not suported"));
  }
  // Depth counts from 0 at the dumped key. With a limit of 32, depth 30 still descends to 31; at
  // 31 the values are written but the sub-keys are not even named. This also bounds the recursion.
  if (depth + 1 >= kDeepestLevel)
    return;
  int subKeys = key.subKeyCount();
  for (int i = 0; i < subKeys; ++i) {
    LUM_CString name;
    if (!key.subKey(i, name))
      continue;
    // The sub-key's line has this key's indent and its values one blank more: below the dumped key
    // the line starts in the first column, its values in the second.
    lines.push_back(indent + hive + _T("\\") + path + _T("\\") + name);
    dumpKey(lines, root, hive, depth + 1, path + _T("\\") + name);
  }
}

void NEB_CSystemDump::registrySettings(Lines &lines) const {
  const LUM_CString path(kProductKeyPath);
  lines.push_back(_T("**Marvane Registry Settings**"));
  lines.push_back(LUM_CString(_T("recursivly logging HKEY_CURRENT_USER\\")) + path);
  dumpKey(lines, HKEY_CURRENT_USER, _T("HKEY_CURRENT_USER"), 0, path);
  lines.push_back(LUM_CString(_T("recursivly logging HKEY_LOCAL_MACHINE\\")) + path);
  dumpKey(lines, HKEY_LOCAL_MACHINE, _T("HKEY_LOCAL_MACHINE"), 0, path);
  lines.push_back(_T("**End of Marvane Registry Settings**"));
}

LUM_CString NEB_CSystemDump::getSystemInfoText() {
  Lines lines;
  systemSettings(lines);
  hostAndAddresses(lines);
  otherSystemIpSettings(lines, false);
  lines.push_back(_T("**End of IP Settings**"));
  LUM_CString text;
  for (const LUM_CString &line : lines)
    text += line + _T("\r\n");
  return text;
}

void NEB_CSystemDump::logAllSettings(NEB_ILineSink &sink) {
  Lines lines;
  systemSettings(lines);
  hostAndAddresses(lines);
  otherSystemIpSettings(lines, true);
  // Comes before the end line so that the adapters lie inside the IP section.
  adapterSettings(lines);
  lines.push_back(_T("**End of IP Settings**"));
  applicationSettings(lines);
  registrySettings(lines);
  // The sink gets its first line only after every section has been gathered, so an exception on
  // the way there leaves the log without a partial dump.
  for (const LUM_CString &line : lines)
    sink.addLine(line);
}
