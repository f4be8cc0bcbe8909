// Device control for the one kernel device the system opens by path: the wireless protocol
// driver's control device "\\.\nebndis". Linux has no such driver; the layer answers its I/O
// control codes over one of two drivers, chosen when the device is opened:
// - MARVANE_WIRELESS_BACKEND=nl80211: the kernel's wireless configuration interface. The
//   bindings are the wireless interfaces of the calling thread's network namespace (wired links
//   are not bound); a description is the interface's kernel driver and its radio ("mac80211_hwsim
//   (phy0)"). Modes map to the interface type (ad hoc: IBSS; infrastructure and automatic:
//   station). WEP status, WEP keys (40 and 104 bits) and the authentication mode are held for the
//   next association, which setting the SSID starts: an ad hoc adapter joins the IBSS of that SSID
//   or starts it on channel 1, an infrastructure one connects. Disassociating leaves. WPA and its
//   kin are not offered. The device cannot be opened where the kernel has no wireless support.
// - otherwise a stand-in: its bindings are links of the calling thread's network namespace,
//   listed with their 802.11 state in <machine folder>/nebndis.txt, one binding a line, fields
//   separated by tabs:
//     <interface name> <wireless 0|1> <mode> <SSID in hex> <WEP status> <auth mode> <associated 0|1> <keys>
//   <keys> is "-" or a comma-separated list of <index>:<key in hex>. A line with only the name
//   (or wireless 0) is a wired binding, which answers no 802.11 query. Listed links that the
//   namespace does not have are not bound. A binding's description is the interface name.
//   Without the state file the driver is not installed and the device cannot be opened.
// With either, the device name of a binding is "\DEVICE\{<interface name>}" and its media
// connect status the link's carrier.
#pragma once

#include "win32_types.h"

#include <functional>
#include <string>
#include <vector>

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define OPEN_EXISTING 3u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#ifndef ERROR_WRITE_FAULT
#define ERROR_WRITE_FAULT 29L
#endif

#define FILE_DEVICE_NETWORK 0x00000012u
#define METHOD_BUFFERED 0u
#define FILE_READ_ACCESS 0x0001u
#define FILE_WRITE_ACCESS 0x0002u
#define CTL_CODE(deviceType, function, method, access)                                                             \
  (((deviceType) << 16) | ((access) << 14) | ((function) << 2) | (method))

typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

// Only the wireless driver's control device opens; any other path fails with
// ERROR_FILE_NOT_FOUND. Sharing, attributes and template are accepted and not used.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
#ifdef UNICODE
#define CreateFile CreateFileW
#else
#define CreateFile CreateFileA
#endif

// Synchronous only (overlapped must be null). Fails with ERROR_INVALID_HANDLE for a handle
// that is not a device, else with the driver's error code.
BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID inBuffer, DWORD inSize, LPVOID outBuffer, DWORD outSize,
                     LPDWORD bytesReturned, LPOVERLAPPED overlapped);

namespace win32 {

// One binding of the driver stand-in, as its state file keeps it.
struct NdisBindingState {
  std::string link;
  bool wireless = false;
  DWORD mode = 1;
  std::string ssid; // raw bytes
  DWORD wepStatus = 1;
  DWORD authMode = 0;
  bool associated = false;
  std::vector<std::pair<DWORD, std::string>> keys; // index as set (transmit bit kept), raw key bytes
};

// The stand-in's state file; reading a missing file answers false.
std::string ndisStateFile();
bool readNdisState(std::vector<NdisBindingState> &bindings);
bool writeNdisState(const std::vector<NdisBindingState> &bindings);

// Sees every control call the device gets (code, input bytes, output size) before it is
// answered; null removes it. For tests of the exact buffers callers send.
using DeviceIoObserver = std::function<void(DWORD code, const std::vector<BYTE> &input, DWORD outSize)>;
void setDeviceIoObserver(DeviceIoObserver observer);
// Makes the driver's bind wait fail, as a driver that cannot bind does.
void setNdisBindWaitFailsForTests(bool fail);

} // namespace win32
