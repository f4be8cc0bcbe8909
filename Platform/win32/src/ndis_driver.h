// What stands behind the wireless protocol driver's control device (ndis_device.cpp decodes
// its I/O control codes and buffer layouts): a driver that lists the adapters it binds to and
// answers and applies their 802.11 settings. Two drivers: the stand-in over the machine
// folder's file, and nl80211, the kernel's own wireless configuration.
#pragma once

#include "win32_types.h"

#include <memory>
#include <string>
#include <vector>

namespace win32::ndis {

// The object identifiers the callers pass through, and their values.
const DWORD kOidInfrastructureMode = 0x0D010108;
const DWORD kOidSsid = 0x0D010102;
const DWORD kOidDisassociate = 0x0D010115;
const DWORD kOidWepStatus = 0x0D01011B;
const DWORD kOidAddWep = 0x0D010113;
const DWORD kOidAuthenticationMode = 0x0D010118;
const DWORD kOidMediaConnectStatus = 0x00010114;

const DWORD kModeAdHoc = 0;
const DWORD kModeInfrastructure = 1;
const DWORD kModeAutomatic = 2;
const DWORD kWepEnabled = 0;
const DWORD kWepDisabled = 1;
const DWORD kAuthenticationOpen = 0;
const DWORD kAuthenticationShared = 1;
const DWORD kAuthenticationAutoSwitch = 2;
const DWORD kTransmitKey = 0x80000000u;
const size_t kMaxSsid = 32;
const size_t kMaxKey = 32;

struct Adapter {
  std::string link;
  std::u16string description;
};

// One set request, decoded: the OID with its value (mode, WEP status, authentication mode,
// or the key index of a WEP key) and its bytes (the SSID or the key material).
struct Setting {
  DWORD oid = 0;
  DWORD value = 0;
  std::string bytes;
};

// Every operation answers a Windows error code: ERROR_FILE_NOT_FOUND for an adapter that is
// gone, ERROR_NOT_SUPPORTED for what the adapter cannot do.
class Driver {
public:
  virtual ~Driver() = default;
  // The adapters in the driver's binding order, of the calling thread's network namespace.
  virtual std::vector<Adapter> adapters() = 0;
  virtual DWORD mediaConnected(const std::string &link, bool &connected) = 0;
  virtual DWORD mode(const std::string &link, DWORD &mode) = 0;
  virtual DWORD ssid(const std::string &link, std::string &ssid) = 0;
  virtual DWORD wepStatus(const std::string &link, DWORD &status) = 0;
  virtual DWORD set(const std::string &link, const Setting &setting) = 0;
};

// Null when the driver is not there: the stand-in's file is missing, or the kernel has no
// wireless configuration interface.
std::shared_ptr<Driver> openStandInDriver();
std::shared_ptr<Driver> openNl80211Driver();

// A link's carrier: up and running.
bool linkRunning(const std::string &link);

} // namespace win32::ndis
