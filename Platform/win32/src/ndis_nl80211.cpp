// The wireless protocol driver over nl80211 (ndis_nl80211.h).
#include "ndis_nl80211.h"

#include "ndis_driver.h"
#include "win32_string.h"

#include <linux/ethtool.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string.h>

namespace win32::ndis {

namespace {

// Answers and applies wireless settings through nl80211 requests. Each operation first resolves
// the link name to the kernel's current view of the interface; what the kernel does not keep is
// held in a process-wide map by wireless device, under one lock. Mode changes and disassociation
// reach the kernel at once, whereas WEP status, authentication mode and keys are only stored.
// Setting an SSID leaves the present network, brings the link up and sends the stored settings as
// one join or connect request, so they must be set before it.
const uint32_t kCipherWep40 = 0x000FAC01;
const uint32_t kCipherWep104 = 0x000FAC05;
// The key's length alone picks the cipher: 5 bytes for 40-bit WEP, 13 for 104-bit. addKey admits
// no other length.
const size_t kWep40Bytes = 5;
const size_t kWep104Bytes = 13;
const uint16_t kReasonLeaving = 3;
// Of the WEP status values, this and the one above are refused as unsupported rather than invalid.
const DWORD kEncryptionTkip = 4;
const DWORD kEncryptionAes = 6;

struct WirelessInterface {
  uint32_t ifindex = 0;
  std::string name;
  uint32_t wiphy = 0;
  uint64_t wdev = 0;
  uint32_t type = 0;
  std::string ssid;
};

bool readInterface(const nl80211::Attributes &answer, WirelessInterface &found) {
  found.name = answer.text(NL80211_ATTR_IFNAME);
  // May stay empty: an interface in no network has no SSID, so this one does not count towards the
  // result.
  found.ssid = answer.bytes(NL80211_ATTR_SSID);
  // Reading stops at the first missing attribute and leaves the later fields at their defaults, so
  // a caller must drop the record on false.
  return answer.u32(NL80211_ATTR_IFINDEX, found.ifindex) && !found.name.empty() &&
         answer.u32(NL80211_ATTR_WIPHY, found.wiphy) && answer.u64(NL80211_ATTR_WDEV, found.wdev) &&
         answer.u32(NL80211_ATTR_IFTYPE, found.type);
}

// What the driver holds for one wireless device between associations.
struct Pending {
  bool automatic = false;
  DWORD wepStatus = kWepDisabled;
  DWORD authenticationMode = kAuthenticationOpen;
  std::array<std::string, 4> keys;
  // Stays -1 until a key arrives with the transmit bit; defaultKey then chooses among the keys
  // present.
  int transmitKey = -1;
  std::string ssid; // the one asked for, until disassociated
  ~Pending() {
    for (std::string &key : keys)
      explicit_bzero(key.data(), key.size());
  }
};

// Guards the map and its entries. set holds it across its kernel requests, so an association uses
// one consistent group of settings.
std::mutex g_pendingLock;
std::map<uint64_t, Pending> g_pending; // by wireless device (unique across namespaces)

// Takes positive errno values, as the socket's request returns them; several collapse into one
// Windows code, and the rest become ERROR_GEN_FAILURE.
DWORD errorOfKernel(int error) {
  switch (error) {
  case 0:
    return ERROR_SUCCESS;
  case ENODEV:
  case ENOENT:
  case ENXIO:
    return ERROR_FILE_NOT_FOUND;
  case EOPNOTSUPP:
    return ERROR_NOT_SUPPORTED;
  case EINVAL:
  case ERANGE:
    return ERROR_INVALID_PARAMETER;
  case EBUSY:
  case EALREADY:
  case EINPROGRESS:
    return ERROR_BUSY;
  case ENETDOWN:
  case ENOLINK:
  case ENOTCONN:
    return ERROR_NOT_READY;
  case EPERM:
  case EACCES:
    return ERROR_ACCESS_DENIED;
  case ETIMEDOUT:
    return ERROR_TIMEOUT;
  default:
    return ERROR_GEN_FAILURE;
  }
}

// Runs one interface request (SIOCGIFFLAGS and the like) on a socket of this namespace.
bool interfaceControl(unsigned long request, ifreq &data) {
  // The socket carries no traffic; it only gives the ioctl a descriptor in the calling thread's
  // network namespace.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  bool ok = ::ioctl(fd, request, &data) == 0;
  ::close(fd);
  return ok;
}

bool setLinkUp(const std::string &link, bool up) {
  ifreq request{};
  strncpy(request.ifr_name, link.c_str(), IFNAMSIZ - 1);
  if (!interfaceControl(SIOCGIFFLAGS, request))
    return false;
  // Nothing is written when the link is already as wanted, so that case needs no right to change
  // it.
  if (((request.ifr_flags & IFF_UP) != 0) == up)
    return true;
  // Starts from the flags just read, so only IFF_UP changes.
  request.ifr_flags = static_cast<short>(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
  return interfaceControl(SIOCSIFFLAGS, request);
}

bool linkUp(const std::string &link) {
  ifreq request{};
  strncpy(request.ifr_name, link.c_str(), IFNAMSIZ - 1);
  return interfaceControl(SIOCGIFFLAGS, request) && (request.ifr_flags & IFF_UP) != 0;
}

std::string driverOf(const std::string &link) {
  ethtool_drvinfo info{};
  info.cmd = ETHTOOL_GDRVINFO;
  ifreq request{};
  strncpy(request.ifr_name, link.c_str(), IFNAMSIZ - 1);
  request.ifr_data = reinterpret_cast<char *>(&info);
  if (!interfaceControl(SIOCETHTOOL, request))
    return {};
  // Bounded by the array, in case the name fills it without a terminator.
  return std::string(info.driver, strnlen(info.driver, sizeof info.driver));
}

// Returns the chosen transmit key if it holds something, else the lowest index that does, else -1.
// With transmitKey 2, slot 2 empty and slot 1 filled, the answer is 1.
int defaultKey(const Association &association) {
  if (association.transmitKey >= 0 && association.transmitKey < 4 &&
      !association.keys[size_t(association.transmitKey)].empty())
    return association.transmitKey;
  for (int index = 0; index < 4; ++index)
    if (!association.keys[size_t(index)].empty())
      return index;
  return -1;
}

class Nl80211Driver : public Driver {
public:
  bool ready() const { return m_socket.ready(); }

  std::vector<Adapter> adapters() override {
    std::vector<WirelessInterface> found;
    nl80211::Message dump(m_socket.family(), NL80211_CMD_GET_INTERFACE, NLM_F_DUMP);
    m_socket.request(dump, [&](const nl80211::Attributes &answer) {
      WirelessInterface each;
      if (readInterface(answer, each))
        found.push_back(each);
    });
    std::vector<Adapter> adapters;
    // The names are looked up after the dump has ended, because wiphyName sends a request of its
    // own on the same socket.
    for (const WirelessInterface &each : found) {
      std::string driver = driverOf(each.name), phy = wiphyName(each.wiphy);
      // Driver "iwlwifi" on "phy0" reads "iwlwifi (phy0)"; without a driver name the description
      // is "phy0" alone.
      adapters.push_back({each.name, toUtf16(driver.empty() ? phy : driver + " (" + phy + ")")});
    }
    return adapters;
  }

  DWORD mediaConnected(const std::string &link, bool &connected) override {
    WirelessInterface adapter;
    DWORD error = find(link, adapter);
    connected = error == ERROR_SUCCESS && linkRunning(link);
    return error;
  }

  DWORD mode(const std::string &link, DWORD &mode) override {
    WirelessInterface adapter;
    DWORD error = find(link, adapter);
    if (error != ERROR_SUCCESS)
      return error;
    std::lock_guard<std::mutex> guard(g_pendingLock);
    if (adapter.type == NL80211_IFTYPE_ADHOC)
      mode = kModeAdHoc;
    else if (adapter.type == NL80211_IFTYPE_STATION)
      mode = g_pending[adapter.wdev].automatic ? kModeAutomatic : kModeInfrastructure;
    else
      mode = kModeAutomatic; // an access point, a monitor: neither of the two
    return ERROR_SUCCESS;
  }

  DWORD ssid(const std::string &link, std::string &ssid) override {
    WirelessInterface adapter;
    DWORD error = find(link, adapter);
    if (error != ERROR_SUCCESS)
      return error;
    std::lock_guard<std::mutex> guard(g_pendingLock);
    // The kernel's SSID wins; the one last asked for fills in when the kernel reports none.
    ssid = adapter.ssid.empty() ? g_pending[adapter.wdev].ssid : adapter.ssid;
    return ERROR_SUCCESS;
  }

  DWORD wepStatus(const std::string &link, DWORD &status) override {
    WirelessInterface adapter;
    DWORD error = find(link, adapter);
    if (error != ERROR_SUCCESS)
      return error;
    std::lock_guard<std::mutex> guard(g_pendingLock);
    status = g_pending[adapter.wdev].wepStatus;
    return ERROR_SUCCESS;
  }

  DWORD set(const std::string &link, const Setting &setting) override {
    WirelessInterface adapter;
    DWORD error = find(link, adapter);
    if (error != ERROR_SUCCESS)
      return error;
    std::lock_guard<std::mutex> guard(g_pendingLock);
    // Creates the entry with defaults on first use. The reference stays valid while other devices
    // are added, since a std::map does not move its elements.
    Pending &pending = g_pending[adapter.wdev];
    switch (setting.oid) {
    case kOidInfrastructureMode:
      return setMode(adapter, pending, setting.value);
    case kOidSsid:
      return associate(adapter, pending, setting.bytes);
    case kOidDisassociate:
      // Forgotten before leaving, so a failed request does not bring the old SSID back into
      // queries.
      pending.ssid.clear();
      return leave(adapter);
    case kOidWepStatus:
      if (setting.value == kEncryptionTkip || setting.value == kEncryptionAes)
        return ERROR_NOT_SUPPORTED;
      // A value such as 2 ends here as invalid, while 4 and 6 were turned away above as
      // unsupported.
      if (setting.value != kWepEnabled && setting.value != kWepDisabled)
        return ERROR_INVALID_PARAMETER;
      pending.wepStatus = setting.value;
      return ERROR_SUCCESS;
    case kOidAuthenticationMode:
      if (setting.value > kAuthenticationAutoSwitch)
        return ERROR_NOT_SUPPORTED; // the WPA family
      pending.authenticationMode = setting.value;
      return ERROR_SUCCESS;
    case kOidAddWep:
      return addKey(pending, setting);
    default:
      return ERROR_NOT_SUPPORTED;
    }
  }

private:
  DWORD find(const std::string &link, WirelessInterface &found) {
    unsigned index = if_nametoindex(link.c_str());
    if (index == 0)
      return ERROR_FILE_NOT_FOUND;
    nl80211::Message get(m_socket.family(), NL80211_CMD_GET_INTERFACE, NLM_F_ACK);
    get.putU32(NL80211_ATTR_IFINDEX, index);
    bool read = false;
    int error = m_socket.request(get, [&](const nl80211::Attributes &answer) { read = readInterface(answer, found); });
    // An interface that exists but gives no complete wireless answer, such as a wired one, also
    // counts as not found.
    return error == 0 && read ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  }

  std::string wiphyName(uint32_t wiphy) {
    nl80211::Message dump(m_socket.family(), NL80211_CMD_GET_WIPHY, NLM_F_DUMP);
    dump.putU32(NL80211_ATTR_WIPHY, wiphy);
    // A split dump spreads one device over several messages, hence the checks below: the index
    // must match and the first name found is kept.
    dump.putFlag(NL80211_ATTR_SPLIT_WIPHY_DUMP);
    std::string name;
    m_socket.request(dump, [&](const nl80211::Attributes &answer) {
      uint32_t index = 0;
      if (name.empty() && answer.u32(NL80211_ATTR_WIPHY, index) && index == wiphy)
        name = answer.text(NL80211_ATTR_WIPHY_NAME);
    });
    return name.empty() ? "phy" + std::to_string(wiphy) : name;
  }

  DWORD setMode(const WirelessInterface &adapter, Pending &pending, DWORD mode) {
    if (mode > kModeAutomatic)
      return ERROR_INVALID_PARAMETER;
    // Infrastructure and automatic share the station type, so switching between them sends nothing
    // and keeps the network.
    uint32_t type = mode == kModeAdHoc ? NL80211_IFTYPE_ADHOC : NL80211_IFTYPE_STATION;
    if (adapter.type != type) {
      int error = changeType(adapter, type);
      // Some drivers change the type only while the link is down.
      if (error == EBUSY && linkUp(adapter.name) && setLinkUp(adapter.name, false)) {
        error = changeType(adapter, type);
        // Brought up again whether or not the second attempt worked, since the link was up before.
        setLinkUp(adapter.name, true);
      }
      if (error != 0)
        return errorOfKernel(error);
      pending.ssid.clear(); // a new type leaves the network
    }
    // Reached only once the type is right, so a refused change leaves the old mode in place.
    pending.automatic = mode == kModeAutomatic;
    return ERROR_SUCCESS;
  }

  int changeType(const WirelessInterface &adapter, uint32_t type) {
    nl80211::Message change(m_socket.family(), NL80211_CMD_SET_INTERFACE, NLM_F_ACK);
    change.putU32(NL80211_ATTR_IFINDEX, adapter.ifindex);
    change.putU32(NL80211_ATTR_IFTYPE, type);
    return m_socket.request(change);
  }

  // Leaves the network the adapter is in; not being in one (a link that is down is in none) is
  // no error.
  DWORD leave(const WirelessInterface &adapter) {
    // The two types leave by different commands, and only the station one carries a reason code.
    // Other types, such as a monitor, have no network to leave here.
    bool adHoc = adapter.type == NL80211_IFTYPE_ADHOC;
    if (!adHoc && adapter.type != NL80211_IFTYPE_STATION)
      return ERROR_NOT_SUPPORTED;
    nl80211::Message message(m_socket.family(), adHoc ? NL80211_CMD_LEAVE_IBSS : NL80211_CMD_DISCONNECT, NLM_F_ACK);
    message.putU32(NL80211_ATTR_IFINDEX, adapter.ifindex);
    if (!adHoc)
      message.putU16(NL80211_ATTR_REASON_CODE, kReasonLeaving);
    int error = m_socket.request(message);
    // These three errors mean there was nothing to leave, which lets associate call this without
    // asking first.
    return error == ENOLINK || error == ENOTCONN || error == ENETDOWN ? ERROR_SUCCESS : errorOfKernel(error);
  }

  // Setting the SSID associates anew with the settings held; an empty SSID only leaves.
  DWORD associate(const WirelessInterface &adapter, Pending &pending, const std::string &ssid) {
    DWORD error = leave(adapter);
    if (error != ERROR_SUCCESS)
      return error;
    pending.ssid.clear();
    if (ssid.empty())
      return ERROR_SUCCESS;
    // Must come before the request: a link that is down cannot join or connect.
    if (!setLinkUp(adapter.name, true))
      return ERROR_NOT_READY;
    Association association;
    association.ifindex = adapter.ifindex;
    association.adHoc = adapter.type == NL80211_IFTYPE_ADHOC;
    association.ssid = ssid;
    association.privacy = pending.wepStatus == kWepEnabled;
    // A copy for this request, wiped below once the message is built; the stored keys stay for the
    // next association.
    association.keys = pending.keys;
    association.transmitKey = pending.transmitKey;
    association.authenticationMode = pending.authenticationMode;
    nl80211::Message message(m_socket.family(), association.adHoc ? NL80211_CMD_JOIN_IBSS : NL80211_CMD_CONNECT,
                             NLM_F_ACK);
    putAssociation(message, association);
    for (std::string &key : association.keys)
      explicit_bzero(key.data(), key.size());
    error = errorOfKernel(m_socket.request(message));
    // Success means that the kernel accepted the request; whether the link is running is for
    // mediaConnected to tell.
    if (error == ERROR_SUCCESS)
      pending.ssid = ssid;
    return error;
  }

  static DWORD addKey(Pending &pending, const Setting &setting) {
    if (setting.bytes.size() != kWep40Bytes && setting.bytes.size() != kWep104Bytes)
      return ERROR_INVALID_PARAMETER; // the kernel has 40- and 104-bit WEP only
    // setOid has already limited the index to 0 to 3, which the array access below depends on.
    size_t index = setting.value & ~kTransmitKey;
    pending.keys[index] = setting.bytes;
    // A key without the transmit bit leaves the earlier choice alone, so keys may be added in any
    // order.
    if (setting.value & kTransmitKey)
      pending.transmitKey = int(index);
    return ERROR_SUCCESS;
  }

  // Each open handle has its own driver and so its own socket; the control device's lock keeps its
  // requests from mixing.
  nl80211::Socket m_socket;
};

} // namespace

void putAssociation(nl80211::Message &message, const Association &association) {
  message.putU32(NL80211_ATTR_IFINDEX, association.ifindex);
  message.put(NL80211_ATTR_SSID, association.ssid.data(), association.ssid.size());
  if (association.adHoc) {
    // The request names a frequency for the IBSS but no authentication type; that attribute goes
    // into connect requests only.
    message.putU32(NL80211_ATTR_WIPHY_FREQ, kAdHocFrequencyMHz);
  } else if (association.authenticationMode == kAuthenticationOpen) {
    message.putU32(NL80211_ATTR_AUTH_TYPE, NL80211_AUTHTYPE_OPEN_SYSTEM);
  } else if (association.authenticationMode == kAuthenticationShared) {
    message.putU32(NL80211_ATTR_AUTH_TYPE, NL80211_AUTHTYPE_SHARED_KEY);
  }
  // Stored keys stay out of the message when WEP is off.
  if (!association.privacy)
    return;
  message.putFlag(NL80211_ATTR_PRIVACY);
  int transmit = defaultKey(association);
  // With privacy on but no key stored, the request carries the privacy flag alone.
  if (transmit < 0)
    return;
  size_t keys = message.beginNested(NL80211_ATTR_KEYS);
  for (size_t index = 0; index < 4; ++index) {
    const std::string &key = association.keys[index];
    if (key.empty())
      continue;
    // Entries are numbered from 1 while key indexes start at 0: keys 0 and 2 become entries 1 and
    // 3, with KEY_IDX 0 and 2.
    size_t entry = message.beginNested(static_cast<uint16_t>(index + 1));
    message.put(NL80211_KEY_DATA, key.data(), key.size());
    message.putU8(NL80211_KEY_IDX, static_cast<uint8_t>(index));
    message.putU32(NL80211_KEY_CIPHER, key.size() == kWep40Bytes ? kCipherWep40 : kCipherWep104);
    // Exactly one entry gets the flag, because defaultKey returned a slot that is filled.
    if (int(index) == transmit)
      message.putFlag(NL80211_KEY_DEFAULT);
    message.endNested(entry);
  }
  message.endNested(keys);
}

std::shared_ptr<Driver> openNl80211Driver() {
  auto driver = std::make_shared<Nl80211Driver>();
  // A driver whose socket did not come up is dropped here, and the open fails with
  // ERROR_FILE_NOT_FOUND.
  return driver->ready() ? driver : nullptr;
}

} // namespace win32::ndis
