/*
 * Moves a wireless adapter into an ad hoc network and back out again, on one dedicated thread.
 * Switch requests and card removals are posted to that thread as messages, and each message owns
 * its payload until it is handled or discarded. A switch in saves the card's mode and IP state,
 * applies the ad hoc settings and then polls until the adapter's address settles or a time limit
 * passes. A failed switch in, or a later switch out, puts the saved state back. Progress reaches
 * the listener as numeric codes, in calls made on the card thread.
 */
#include "NEB_CCardCtrlThread.h"

#include "NEB_PWS_Trace.h"

#include "LUM_CError.h"
#include "LUM_CSystem.h"
#include "NEB_CRegistryKey.h"
#include "win32_adaptercfg.h"
#include "win32_msgqueue.h"
#include "win32_string.h"
#include "win32_sync.h"
#include "win32_thread.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const unsigned int kTraceSwitching = 0x10000;
const unsigned int kTraceRemoval = 0x30000;
const unsigned int kTraceStart = 0x80;
const char kPreferencesKey[] = "Software\\Marvane Networks\\Marvane\\Instant Network";

// The media, mode and WEP numbers are those NDIS uses, so they cannot be renumbered. kModeNotRead
// is a marker of this code: it lies outside the two modes and tells the restore that no mode was
// saved.
const int kMediaDisconnected = 1;
const int kAdHoc = 0;
const int kInfrastructure = 1;
const int kModeNotRead = 3;
const int kWepEnabled = 0;
const int kWepDisabled = 1;
const unsigned int kTransmitKeyIndex = 0x80000000u;

// A test setting that may only shorten a default; anything else leaves the default.
template <typename T> T shortenedBy(const char *name, T defaultValue) {
  // With a default of 30, "5" gives 5, while "30", "45", "0", "-1" and "5s" all leave 30: the
  // whole text must be a number above zero and below the default.
  const char *text = getenv(name);
  if (!text || !*text)
    return defaultValue;
  char *end = nullptr;
  long value = strtol(text, &end, 10);
  if (*end != 0 || value <= 0 || value >= long(defaultValue))
    return defaultValue;
  return T(value);
}

std::u16string wide(const WCHAR *text) { return text ? std::u16string(text) : std::u16string(); }

// The first characters of a wide text as narrow text, always terminated.
void copyNarrow(char *target, size_t capacity, const WCHAR *text) {
  // The limit counts UTF-8 bytes and keeps one for the terminator, so a capacity of 33 takes at
  // most 32 bytes. The capacity must be at least 1; a null text gives an empty string.
  std::string narrow = text ? win32::toUtf8(text) : std::string();
  size_t length = std::min(narrow.size(), capacity - 1);
  memcpy(target, narrow.data(), length);
  target[length] = 0;
}

std::string dottedOf(uint32_t networkOrder) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(&networkOrder);
  return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
         std::to_string(bytes[3]);
}

// Searching backwards from position 0 can only match at the very start, so the rest of the text is
// not scanned.
bool startsWith(const std::u16string &text, const char16_t *prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace

// The IP calls go through m_pIpConfig, which starts out pointing at the object's own helper; that
// helper in turn works on m_Wmi.
NEB_CCardCtrlThread::NEB_CCardCtrlThread() : m_ownIpConfig(m_Wmi), m_pIpConfig(&m_ownIpConfig) {
  m_arrivalEvent.initialize(true, false, nullptr);
  m_nPollMs = shortenedBy<DWORD>(kPollSetting, kEntryCheckPollMs);
  m_nLimitSeconds = shortenedBy<int>(kLimitSetting, kEntryCheckLimitSeconds);
}

// The thread must be gone before the adapter's strings are freed, because it reads them without a
// lock.
NEB_CCardCtrlThread::~NEB_CCardCtrlThread() {
  stop();
  freeAdapterInfo();
}

// ---- the thread ----

bool NEB_CCardCtrlThread::start(NEB_ICardCtrlListener *pListener) {
  // A second start succeeds without doing anything, and the listener passed to it is ignored.
  if (m_bRunning)
    return true;
  if (!pListener)
    return false;
  trace("start", _T("Entering function"), kTraceStart);
  NEB_CIcsIcf::initialize();
  if (!m_Wmi.Initialize())
    return false;
  NEB_CEvent started;
  started.initialize(false, false, nullptr);
  {
    // Posting is opened before the thread exists; drainQueue closes it again when the thread ends.
    std::lock_guard guard(m_postLock);
    m_bAcceptingPosts = true;
  }
  m_pListener = pListener;
  // Lives on this stack frame. That works because start waits for the event below, and the thread
  // copies self out before setting it and does not touch args afterwards.
  struct StartArgs {
    NEB_CCardCtrlThread *self;
    NEB_CEvent *started;
  } args{this, &started};
  m_hThread = CreateThread(
      nullptr, 0,
      [](LPVOID parameter) -> DWORD {
        auto *start = static_cast<StartArgs *>(parameter);
        NEB_CCardCtrlThread *self = start->self;
        MSG msg;
        // Makes the queue before anyone learns the thread's id.
        PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        start->started->set();
        return threadEntry(self);
      },
      &args, 0, &m_nThreadId);
  if (!m_hThread) {
    {
      std::lock_guard guard(m_postLock);
      m_bAcceptingPosts = false;
    }
    m_pListener = nullptr;
    m_Wmi.Uninitialize();
    return false;
  }
  started.wait(INFINITE);
  m_bRunning = 1;
  // Events are registered only once the thread has its queue, since onCardEvent posts to it.
  m_Wmi.registerNdisEvents(this);
  m_dhcpServer.StartupServer();
  trace("start", _T("Card-control thread running"), kTraceStart);
  return true;
}

// Call it from a thread other than the card thread, so not from a listener callback: it waits
// without limit for the card thread to end. The listener is cleared only after that wait, so
// reports made by the last switch out still arrive.
void NEB_CCardCtrlThread::stop() {
  if (!m_bRunning)
    return;
  // A switch out queued before the quit runs first; a switch in under way sees the quit in
  // its entry check and cancels itself.
  if (m_nInstantNetworkState == 1)
    switchOutOfInstantNetwork(0);
  post(WM_CARD_QUIT, 0, 0);
  WaitForSingleObject(m_hThread, INFINITE);
  CloseHandle(m_hThread);
  m_hThread = NULL;
  m_nThreadId = 0;
  m_pListener = nullptr;
  m_bRunning = 0;
  memset(m_szSsid, 0, sizeof m_szSsid);
  // No events may reach a thread that is gone.
  m_Wmi.Uninitialize();
  m_dhcpServer.ShutdownServer();
  NEB_CIcsIcf::uninitialize();
}

DWORD NEB_CCardCtrlThread::threadEntry(LPVOID self) { return static_cast<NEB_CCardCtrlThread *>(self)->threadLoop(); }

DWORD NEB_CCardCtrlThread::threadLoop() {
  MSG msg;
  for (;;) {
    // Neither WM_QUIT nor an error of GetMessage ends the loop; only WM_CARD_QUIT does, so that
    // the adapter is restored first.
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1)
      continue;
    if (msg.message == WM_CARD_QUIT) {
      // A switch in that succeeded after stop looked at the state: the adapter is not left in
      // the instant network.
      if (m_nInstantNetworkState == 1)
        onSwitchOutOfInstantNetwork();
      break;
    }
    switch (msg.message) {
    case WM_CARD_SWITCH_IN: {
      auto *request = reinterpret_cast<SwitchRequest *>(msg.lParam);
      onSwitchIntoInstantNetwork(*request);
      delete request;
      // Lowered only after the switch has finished, when the state is already 1 if it succeeded.
      // switchOutIfEngaged therefore finds either the count or the state set and cannot miss a
      // switch in between the two.
      --m_nSwitchInsPending;
      // A quit that cancelled the entry check ends the thread now, ahead of anything queued.
      if (m_bQuitSeen) {
        // The quit message itself is still queued here, since the entry check only peeked at it;
        // draining removes it. The adapter was already restored on the cancel path.
        drainQueue();
        return 0;
      }
      break;
    }
    case WM_CARD_SWITCH_OUT:
      onSwitchOutOfInstantNetwork();
      break;
    case WM_CARD_EVENT: {
      auto *name = reinterpret_cast<WCHAR *>(msg.lParam);
      handleCardEvent(int(msg.wParam), name);
      delete[] name;
      break;
    }
    default:
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  drainQueue();
  return 0;
}

bool NEB_CCardCtrlThread::post(UINT message, WPARAM wParam, LPARAM lParam) {
  // The lock covers both the check and the post. A message is therefore either queued before
  // drainQueue closes posting, and freed there, or refused here. Ownership of lParam passes to
  // this method in both cases: a caller must not free it after a false.
  std::lock_guard guard(m_postLock);
  if (!m_bAcceptingPosts || !PostThreadMessageA(m_nThreadId, message, wParam, lParam)) {
    MSG msg{};
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    discard(msg);
    return false;
  }
  return true;
}

// Frees by message type and must match how the payload was allocated: a single SwitchRequest with
// new, a name with new[]. A new message type that carries memory needs a branch here as well as in
// threadLoop.
void NEB_CCardCtrlThread::discard(const MSG &msg) {
  if (msg.message == WM_CARD_SWITCH_IN)
    delete reinterpret_cast<SwitchRequest *>(msg.lParam);
  else if (msg.message == WM_CARD_EVENT)
    delete[] reinterpret_cast<WCHAR *>(msg.lParam);
}

// After the quit: nothing more is accepted, and what is still queued is freed unhandled.
void NEB_CCardCtrlThread::drainQueue() {
  {
    std::lock_guard guard(m_postLock);
    m_bAcceptingPosts = false;
  }
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_CARD_SWITCH_IN)
      --m_nSwitchInsPending;
    discard(msg);
  }
}

// ---- requests ----

void NEB_CCardCtrlThread::switchIntoInstantNetwork(const WCHAR *pwszSsid, int nUseWep, const WCHAR *pwszWepKey) {
  auto *request = new SwitchRequest{};
  copyNarrow(request->szSsid, sizeof request->szSsid, pwszSsid);
  copyNarrow(request->szKey, sizeof request->szKey, pwszWepKey);
  request->nUseWep = nUseWep;
  // Counted before posting, because the card thread may handle the request and lower the count
  // before post returns. When the post fails, post has already freed the request and only the
  // count is taken back.
  ++m_nSwitchInsPending;
  if (!post(WM_CARD_SWITCH_IN, 0, reinterpret_cast<LPARAM>(request)))
    --m_nSwitchInsPending;
}

void NEB_CCardCtrlThread::switchOutOfInstantNetwork(int) { post(WM_CARD_SWITCH_OUT, 0, 0); }

void NEB_CCardCtrlThread::switchOutIfEngaged() {
  // A pending switch in counts as engaged. The switch out then either cancels its entry check or
  // runs right after it.
  if (m_nInstantNetworkState == 1 || m_nSwitchInsPending > 0)
    switchOutOfInstantNetwork(0);
}

// Read when a switch in configures the IP settings, so a change does not affect a network already
// entered.
void NEB_CCardCtrlThread::setPreserveStaticIp(bool bPreserve) { m_bPreserveStaticIp = bPreserve; }

// ---- reporting ----

void NEB_CCardCtrlThread::reportStatus(unsigned int nCode) {
  // Often runs with m_lock held. A listener may still request a switch from inside the callback,
  // since that only posts a message under m_postLock.
  trace("reportStatus", LUM_CString(_T("Reporting status: ")) + nCode);
  if (NEB_ICardCtrlListener *listener = m_pListener)
    listener->onCardControlStatus(nCode);
}

void NEB_CCardCtrlThread::reportError(const char *method, const LUM_CString &text) {
  if (LUM_CError::m_pcErrorHandlerGlb)
    LUM_CError::m_pcErrorHandlerGlb->reportError(_T(__FILE__), __LINE__, _T("NEB_CCardCtrlThread"),
                                                 LUM_CString(method).c_str(), 0, 0, text.c_str(), 0);
}

void NEB_CCardCtrlThread::trace(const char *method, const LUM_CString &text, unsigned int mask) {
  NEB_PWS_TRACE(mask, "NEB_CCardCtrlThread", method, text);
}

// ---- switching in ----

void NEB_CCardCtrlThread::onSwitchIntoInstantNetwork(const SwitchRequest &request) {
  // Each step that fails leaves the do block by break and reaches the shared undo code below. The
  // two flags record how far the switch came, which decides how much is undone. On success the
  // method returns with the NDIS device open and zero config still stopped, as the later switch
  // out expects.
  std::lock_guard guard(m_lock);
  readPreferences();
  bool ndisOpened = false;
  bool settingsApplied = false;
  int entryResult = 0;
  m_bQuitSeen = false;
  reportStatus(21);
  // Already in: nothing is touched, above all not the saved settings, which still describe the
  // adapter from before the first switch.
  if (m_nInstantNetworkState != 0) {
    reportStatus(32);
    return;
  }
  memcpy(m_szSsid, request.szSsid, sizeof m_szSsid);
  memcpy(m_szKey, request.szKey, sizeof m_szKey);
  m_bUseWep = request.nUseWep;
  m_bKeyIsHex = 1;
  // A flag left from an earlier switch would restart a service this switch never stopped.
  m_bWZCWasStoppedByUs = 0;
  do {
    if (m_bUseWep && (m_szKey[0] == 0 || !isWepKeyValid())) {
      reportError("onSwitchIntoInstantNetwork", _T("Error: WEP key to set is not valid"));
      reportStatus(13);
      break;
    }
    if (!stopWzcService() || !initializeNdis())
      break;
    ndisOpened = true;
    if (!initializeAdapterInfo() || checkForNetworkBridge())
      break;
    getCurrentCardSettings();
    if (!getWmiAdapterIndex() || !configureIpSettings())
      break;
    settingsApplied = true;
    if (!applyAhnCardSettings())
      break;
    entryResult = blockingAhnEntryCheck(m_Wmi.m_nAdapterIndex);
    if (processAhnEntryResult(entryResult))
      return;
  } while (false);

  reportStatus(24);
  // Once the IP settings have been changed, the full restore is needed. Before that point, only
  // the device, its service and zero config have to be put back.
  if (settingsApplied) {
    restorePreAHNAdapterSettings();
  } else {
    if (ndisOpened) {
      m_Ndis.CloseNdisDevice();
      m_ndisService.StopService();
    }
    if (m_bWZCWasStoppedByUs) {
      m_wzcService.StartService(0, nullptr);
      m_bWZCWasStoppedByUs = 0;
    }
  }
  reportStatus(entryResult == AHN_CANCELLED ? 34 : 35);
}

void NEB_CCardCtrlThread::readPreferences() {
  NEB_CRegistryKey key(LUM_CString(_T("HKEY_LOCAL_MACHINE")), LUM_CString(kPreferencesKey));
  struct {
    const char *name;
    bool &flag;
  } preferences[] = {{"DisassociateOnAhnEntry", m_bDisassociateOnAhnEntry},
                     {"ToggleAdapterOnAhnEntry", m_bToggleAdapterOnAhnEntry}};
  // A flag keeps its current value when the entry is missing or unreadable. Only the exact text
  // "0" turns it off; "1" and "00" both turn it on.
  for (auto &preference : preferences) {
    NEB_CRegistryData data;
    LUM_CString value;
    if (key.getValueData(LUM_CString(preference.name), data) == 0 && data.getString(value) == 0)
      preference.flag = !(value == "0");
  }
}

// The length decides how the key is read, and AddWEP later gets that choice through m_bKeyIsHex. 5
// or 13 characters are the raw key, so "abcde" is text although it looks like hex; 10 or 26 must
// all be hex digits, so "0123456789" stands for 5 bytes.
bool NEB_CCardCtrlThread::isWepKeyValid() {
  size_t length = strlen(m_szKey);
  if (length == 5 || length == 13) {
    m_bKeyIsHex = 0;
    return true;
  }
  m_bKeyIsHex = 1;
  if (length != 10 && length != 26)
    return false;
  return std::all_of(m_szKey, m_szKey + length, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

bool NEB_CCardCtrlThread::stopWzcService() {
  m_bWZCWasStoppedByUs = 0;
  if (!LUM_CSystem::isWinXP())
    return true;
  SERVICE_STATUS status{};
  // A service that cannot be queried is treated like one that is not running: the switch goes on,
  // and the flag stays 0 so that nobody starts it later.
  if (!m_wzcService.QueryServiceStatus(status) || status.dwCurrentState != SERVICE_RUNNING)
    return true;
  if (m_wzcService.StopService()) {
    m_bWZCWasStoppedByUs = 1;
    return true;
  }
  reportError("stopWzcService", _T("failed to stop zero config service"));
  reportStatus(4);
  return false;
}

bool NEB_CCardCtrlThread::initializeNdis() {
  // The service is restarted to begin from a fresh state. Neither result is checked, because
  // opening the device shows whether it runs.
  m_ndisService.StopService();
  m_ndisService.StartService(0, nullptr);
  if (m_Ndis.OpenNdisDevice())
    return true;
  reportStatus(6);
  m_ndisService.StopService();
  return false;
}

bool NEB_CCardCtrlThread::initializeAdapterInfo() {
  freeAdapterInfo();
  if (m_Ndis.IsNicPresent(m_adapter)) {
    // The name is kept a second time under m_nameLock because link events read it on another
    // thread, while m_adapter belongs to the card thread.
    std::lock_guard guard(m_nameLock);
    m_adapterName = wide(m_adapter.pwszDeviceName);
    return true;
  }
  trace("initializeAdapterInfo", _T("Error: No wireless NIC found!!"));
  reportStatus(7);
  return false;
}

// True means the switch must not go on: either this adapter is part of the bridge, or a bridge
// exists that is not disconnected. A failed bridge lookup counts as no bridge, and a disconnected
// one without this adapter is no obstacle.
bool NEB_CCardCtrlThread::checkForNetworkBridge() {
  int found = 0;
  int status = NEB_NETCON_DISCONNECTED;
  if (FAILED(NEB_CIcsIcf::findBridge(found, status)) || !found)
    return false;
  int bridged = 0;
  std::u16string guid = adapterGuid();
  if (SUCCEEDED(NEB_CIcsIcf::isAdapterBridged(guid.c_str(), bridged)) && bridged) {
    reportStatus(14);
    return true;
  }
  if (status == NEB_NETCON_DISCONNECTED)
    return false;
  reportStatus(15);
  return true;
}

void NEB_CCardCtrlThread::getCurrentCardSettings() {
  // Only the network mode is kept for the restore; the other values are read for the trace.
  // Setting the marker first prevents a mode from an earlier switch being restored when this read
  // fails.
  m_nSavedNetworkMode = kModeNotRead;
  int wepStatus = -1;
  m_Ndis.GetWepStatus(wepStatus);
  BYTE ssid[255] = {};
  DWORD length = sizeof ssid;
  m_Ndis.GetSsid(ssid, length);
  int mode = kModeNotRead;
  if (SUCCEEDED(m_Ndis.GetNetworkMode(mode)))
    m_nSavedNetworkMode = mode;
  int media = -1;
  DWORD code = 0;
  m_Ndis.GetMediaConnectStatus(media, code);
  trace("getCurrentCardSettings", LUM_CString(_T("Got SSID of:")) + reinterpret_cast<const char *>(ssid));
  trace("getCurrentCardSettings", LUM_CString(_T("Got WEP status of:")) + wepStatus);
  trace("getCurrentCardSettings", LUM_CString(_T("Got network mode of:")) + m_nSavedNetworkMode);
}

bool NEB_CCardCtrlThread::getWmiAdapterIndex() {
  int index = -1;
  if (m_Wmi.GetAdapterIndexFromSettingId(m_adapter.pwszDeviceName, index)) {
    // Kept in m_Wmi because the entry check and the restore address the adapter by this index
    // later on.
    m_Wmi.m_nAdapterIndex = index;
    return true;
  }
  reportError("getWmiAdapterIndex", LUM_CString(_T("failed to get adapter index from UUID: ")) + m_adapter.pwszDeviceName);
  return false;
}

bool NEB_CCardCtrlThread::configureIpSettings() {
  m_bMustEnableDhcp = false;
  int media = 0;
  DWORD code = 0;
  // Only the success of the query matters here: an adapter without a link passes, and
  // entryCheckPass deals with the link state.
  if (FAILED(m_Ndis.GetMediaConnectStatus(media, code))) {
    reportError("configureIpSettings", LUM_CString(_T("Failed to GetMediaConnectStatus, result is: ")) + code);
    return false;
  }
  if (!m_pIpConfig->GetIpAdapterState(m_Wmi.m_nAdapterIndex, m_savedState, true)) {
    reportError("configureIpSettings", _T("Failed to get static IP adapter state using WMI"));
    return false;
  }
  m_savedState.DebugTracePrintStatus();
  // A static address stays only when the caller asked for that and the adapter does not use DHCP.
  // With the preference off, a static adapter is moved to DHCP too, and the saved state brings its
  // address back later.
  m_bUsingStaticIp = m_bPreserveStaticIp && !m_savedState.m_nDhcpEnabled;
  if (m_bUsingStaticIp)
    return true;
  if (m_savedState.m_nDhcpEnabled) {
    SIpAdapterStatus current;
    if (!m_pIpConfig->GetIpAdapterState(m_Wmi.m_nAdapterIndex, current, false)) {
      reportError("configureIpSettings", _T("Failed to get dynamic IP adapter state using WMI"));
      return false;
    }
    // There is a lease to give back only when both the server and the first address are real ones.
    if (isUsableIpAddress(current.m_bstrDhcpServer) && isUsableIpAddress(current.m_bstrIpAddresses[0]))
      m_pIpConfig->releaseAdapterAddress(adapterGuid());
  }
  // The DHCP client runs in the process that enables DHCP: a DHCP adapter is handed to this
  // process's client as well, which then asks the server below.
  m_bMustEnableDhcp = true;
  LUM_CString mac(m_savedState.m_bstrMacAddress ? m_savedState.m_bstrMacAddress : u"");
  m_dhcpServer.SetMacFilterAddress(mac.c_str());
  m_dhcpServer.EnableServer(win32::toUtf8(adapterGuid()).c_str());
  return true;
}

bool NEB_CCardCtrlThread::applyAhnCardSettings() {
  if (m_bDisassociateOnAhnEntry)
    m_Ndis.Disassociate();
  if (m_bToggleAdapterOnAhnEntry)
    toggleAdapterOnAhnEntry();
  // The SSID is set last, since setting it makes the card associate, and by then mode,
  // authentication and keys must be in place. Failing to set the mode, the first key or the SSID
  // ends the switch; failing to set authentication is only reported.
  if (FAILED(m_Ndis.SetNetworkMode(kAdHoc))) {
    reportError("applyAhnCardSettings",
                LUM_CString(_T("Failed to set network mode, m_nInstantNetworkState is: ")) + int(m_nInstantNetworkState));
    reportStatus(2);
    return false;
  }
  DWORD error = 0;
  if (FAILED(m_Ndis.SetAuthenticationMode(0, error)))
    reportError("applyAhnCardSettings", LUM_CString(_T("Failed to set network auth mode, result code is: ")) + error);
  bool wepEnabled = false;
  if (m_bUseWep) {
    // Tried both before and after the keys are added. One success is enough: the later failure is
    // fatal only if this first attempt failed too.
    wepEnabled = SUCCEEDED(m_Ndis.SetWepStatus(kWepEnabled));
  } else if (FAILED(m_Ndis.SetWepStatus(kWepDisabled))) {
    reportError("applyAhnCardSettings", _T("Failed to set WEP status to disabled"));
  }
  if (m_bUseWep) {
    // Open authentication with WEP keys is what peers of an instant network expect.
    if (FAILED(m_Ndis.AddWEP(m_szKey, kTransmitKeyIndex, m_bKeyIsHex))) {
      reportStatus(12);
      reportError("applyAhnCardSettings", _T("Error: AddWEP failed"));
      return false;
    }
    // The first key, marked for transmitting, went in as index 0. The same key is copied to 1, 2
    // and 3 as an extra, so a failure here ends the copying but not the switch.
    for (unsigned int index = 1; index <= 3; ++index) {
      if (FAILED(m_Ndis.AddWEP(m_szKey, index, m_bKeyIsHex))) {
        reportError("applyAhnCardSettings", LUM_CString(_T("Error: AddWEP failed on key index: ")) + index);
        break;
      }
    }
    if (FAILED(m_Ndis.SetWepStatus(kWepEnabled)) && !wepEnabled) {
      reportError("applyAhnCardSettings", _T("Failed to set WEP status to enabled"));
      reportStatus(3);
      return false;
    }
  }
  if (FAILED(m_Ndis.SetSsid(reinterpret_cast<const BYTE *>(m_szSsid), DWORD(strlen(m_szSsid))))) {
    reportError("applyAhnCardSettings", _T("Failed to set SSID"));
    reportStatus(1);
    return false;
  }
  return true;
}

bool NEB_CCardCtrlThread::toggleAdapterOnAhnEntry() {
  // While this flag is set, onCardEvent swallows the events, so the removal caused by this very
  // toggle does not reach the listener as a lost card. The event is reset before the link goes
  // down, so an older arrival cannot end the wait early.
  m_bWaitingForArrival = true;
  m_arrivalEvent.reset();
  m_Ndis.CloseNdisDevice();
  disableAndReenableAdapter();
  int waited = m_arrivalEvent.wait(kArrivalWaitMs);
  if (waited != 0)
    trace("toggleAdapterOnAhnEntry", LUM_CString(_T("Wait failed with: ")) + waited);
  m_bWaitingForArrival = false;
  // The device was closed for the toggle, so it has to be opened and bound to the adapter again,
  // even when the wait for the arrival ran out.
  m_Ndis.OpenNdisDevice();
  return SUCCEEDED(m_Ndis.OpenAdapter(m_adapter.pwszDeviceName));
}

// ---- the entry check ----

int NEB_CCardCtrlThread::blockingAhnEntryCheck(int nAdapterIndex) {
  reportStatus(30);
  auto started = std::chrono::steady_clock::now();
  int result = 0;
  for (;;) {
    result = entryCheckPass(nAdapterIndex);
    // Relies on the order of the AHN_ values: everything from this one up is final, and lower
    // results are tried again. When the time runs out, the last pass's result is returned.
    if (result >= AHN_OTHER_AUTOCONFIG_ADDRESS)
      break;
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    // Whole seconds are compared, so with a limit of 10 the check goes on at 10.9 seconds and ends
    // from 11. At least one pass runs whatever the limit.
    if (elapsed.count() > m_nLimitSeconds)
      break;
    if (waitForCancelMessage(m_nPollMs)) {
      result = AHN_CANCELLED;
      break;
    }
  }
  return result;
}

// One look at the adapter: a result that ends the check (5, 6, 8) or that the next pass may
// change (1 to 4).
int NEB_CCardCtrlThread::entryCheckPass(int nAdapterIndex) {
  int media = 0;
  DWORD code = 0;
  if (FAILED(m_Ndis.GetMediaConnectStatus(media, code))) {
    reportError("blockingAhnEntryCheck", LUM_CString(_T("Failed to GetMediaConnectStatus, result is: ")) + code);
    return AHN_QUERY_FAILED;
  }
  if (media == kMediaDisconnected)
    return AHN_MEDIA_DISCONNECTED;
  // Left until the link is up, and repeated on each pass until it succeeds once.
  if (m_bMustEnableDhcp)
    m_bMustEnableDhcp = !m_pIpConfig->EnableDHCP(nAdapterIndex);
  SIpAdapterStatus current;
  if (!m_pIpConfig->GetIpAdapterState(nAdapterIndex, current, false)) {
    reportError("blockingAhnEntryCheck", _T("Failed to get adapter status"));
    return AHN_QUERY_FAILED;
  }
  std::u16string address = current.m_nIpAddressCount > 0 ? wide(current.m_bstrIpAddresses[0]) : std::u16string();
  if (address.empty() || startsWith(address, u"0.0.0.0"))
    return AHN_NO_ADDRESS;
  if (startsWith(address, u"169.254")) {
    uint32_t granted = 0;
    m_dhcpServer.GetLastAddressReturned(granted);
    return win32::toUtf8(address) == dottedOf(granted) ? AHN_LOCAL_DHCP_ADDRESS : AHN_OTHER_AUTOCONFIG_ADDRESS;
  }
  // Any other address is expected only on an adapter that keeps its static one. On a DHCP adapter
  // it may still be replaced, so the check goes on.
  return m_bUsingStaticIp ? AHN_STATIC_ADDRESS : AHN_UNUSABLE_ADDRESS;
}

// Waits for a switch out (consumed: the check is cancelled) or the thread's quit (left queued
// for the loop: the check is cancelled and the thread then ends). Every other message stays
// queued in its order.
bool NEB_CCardCtrlThread::waitForCancelMessage(DWORD nMilliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
  for (;;) {
    MSG msg;
    // Looked for before the quit: if both are queued, the switch out is consumed here and
    // threadLoop finds the quit afterwards in the normal way.
    if (PeekMessageA(&msg, nullptr, WM_CARD_SWITCH_OUT, WM_CARD_SWITCH_OUT, PM_REMOVE))
      return true;
    if (PeekMessageA(&msg, nullptr, WM_CARD_QUIT, WM_CARD_QUIT, PM_NOREMOVE)) {
      m_bQuitSeen = true;
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return false;
    // Wakes for newly posted messages, so the ones already looked at and left queued do not make
    // this loop spin. After a wake-up, the time left is worked out again from the fixed deadline.
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(left.count()), QS_POSTMESSAGE) == WAIT_TIMEOUT)
      return false;
  }
}

// True keeps the new settings, false sends the caller to the restore. Running out of time without
// a link or an address still counts as being in the network, reported with its own code first.
bool NEB_CCardCtrlThread::processAhnEntryResult(int nResult) {
  switch (nResult) {
  case AHN_QUERY_FAILED:
    // The failure path reports FAILED, once.
    return false;
  case AHN_MEDIA_DISCONNECTED:
  case AHN_NO_ADDRESS:
    // In before the report: whoever hears it may at once ask for the next step.
    m_nInstantNetworkState = 1;
    reportStatus(nResult == AHN_MEDIA_DISCONNECTED ? 16 : 17);
    reportStatus(33);
    return true;
  case AHN_UNUSABLE_ADDRESS:
    reportStatus(18);
    return false;
  case AHN_OTHER_AUTOCONFIG_ADDRESS:
  case AHN_LOCAL_DHCP_ADDRESS:
  case AHN_STATIC_ADDRESS:
    m_nInstantNetworkState = 1;
    reportStatus(32);
    return true;
  case AHN_CANCELLED:
    reportStatus(31);
    return false;
  default:
    reportError("processAhnEntryResult", LUM_CString(_T("Unexpected AHN entry check status:")) + nResult);
    return true;
  }
}

// ---- switching out ----

void NEB_CCardCtrlThread::onSwitchOutOfInstantNetwork() {
  std::lock_guard guard(m_lock);
  uint32_t granted = 0;
  int count = m_dhcpServer.GetLastAddressReturned(granted);
  trace("onSwitchOutOfInstantNetwork",
        LUM_CString(_T("Addresses granted: ")) + count + _T(", last: ") + dottedOf(granted).c_str());
  if (m_nInstantNetworkState != 0) {
    reportStatus(23);
    // Cleared before the restore takes the link down, so onCardEvent drops the removal this causes
    // instead of queuing it.
    m_nInstantNetworkState = 0;
    restorePreAHNAdapterSettings();
    reportStatus(32);
  } else {
    trace("onSwitchOutOfInstantNetwork", _T("just sending NULL STATUS as we aren't in a AHN"));
    reportStatus(20);
  }
}

void NEB_CCardCtrlThread::restorePreAHNAdapterSettings() {
  // With a preserved static address neither DHCP nor the local server was touched. Otherwise the
  // lease is released while the local server still runs, and the saved addresses are written back
  // only if the adapter was static before.
  if (!m_bUsingStaticIp) {
    releaseIfLeased();
    m_dhcpServer.DisableServer();
    if (!m_savedState.m_nDhcpEnabled)
      m_pIpConfig->SetIpAdapterState(m_Wmi.m_nAdapterIndex, m_savedState);
  }
  if (m_nSavedNetworkMode == kModeNotRead) {
    trace("restorePreAHNAdapterSettings", _T("WARNING: orig network state is invalid, so setting to infrastructure mode"));
    m_Ndis.SetNetworkMode(kInfrastructure);
  } else {
    m_Ndis.SetNetworkMode(m_nSavedNetworkMode);
  }
  // The mode change and this call need the open device, so closing it comes after them. Zero
  // config is started last, once the adapter is back up.
  m_Ndis.Disassociate();
  m_Ndis.CloseNdisDevice();
  m_ndisService.StopService();
  disableAndReenableAdapter();
  if (m_bWZCWasStoppedByUs) {
    if (!m_wzcService.StartService(0, nullptr))
      trace("restorePreAHNAdapterSettings", _T("Failed to start Windows Wireless Zero Config service"));
    m_bWZCWasStoppedByUs = 0;
  }
}

void NEB_CCardCtrlThread::releaseIfLeased() {
  SIpAdapterStatus current;
  // Without the current state nothing is released, but the rest of the restore still runs.
  if (!m_pIpConfig->GetIpAdapterState(m_Wmi.m_nAdapterIndex, current, false)) {
    reportError("restorePreAHNAdapterSettings", _T("Failed to get IP adapter state using WMI"));
    return;
  }
  if (isUsableIpAddress(current.m_bstrDhcpServer) && isUsableIpAddress(current.m_bstrIpAddresses[0]))
    m_pIpConfig->releaseAdapterAddress(adapterGuid());
}

// The adapter's link goes down and up again; its arrival comes back through the link events.
int NEB_CCardCtrlThread::disableAndReenableAdapter() {
  if (!m_adapter.pwszDeviceName)
    return 0;
  // The link's name is the part of the device name between the braces: "{eth1}" is looked up as
  // "eth1". It must be in the list of links before anything is taken down.
  std::string link = win32::toUtf8(adapterGuid());
  std::vector<win32::adaptercfg::LinkRecord> links;
  bool found = win32::adaptercfg::listLinks(links) &&
               std::any_of(links.begin(), links.end(), [&](const auto &record) { return record.name == link; });
  if (!found) {
    trace("disableAndReenableAdapter", _T("ERROR - Could not find device corresponding to adapter."));
    return 1;
  }
  if (!win32::adaptercfg::setLinkUp(link, false)) {
    trace("disableAndReenableAdapter", _T("ERROR - Could not disable adapter."));
    return 1;
  }
  if (!win32::adaptercfg::setLinkUp(link, true)) {
    trace("disableAndReenableAdapter", _T("ERROR - Could not reenable adapter."));
    return 1;
  }
  // A link that went down lost its routes: an enabled adapter takes its configured static
  // settings again.
  SIpAdapterStatus configured;
  if (m_pIpConfig->GetIpAdapterState(m_Wmi.m_nAdapterIndex, configured, true) && !configured.m_nDhcpEnabled &&
      configured.m_nIpAddressCount > 0)
    m_pIpConfig->SetIpAdapterState(m_Wmi.m_nAdapterIndex, configured);
  return 0;
}

// ---- card events ----

void NEB_CCardCtrlThread::onCardEvent(const WCHAR *pwszAdapterName, int nEventType) {
  // Runs on the thread that delivers link events, not on the card thread: during a toggle the card
  // thread is blocked waiting for the event set here.
  if (m_bWaitingForArrival) {
    if (nEventType == 0 && pwszAdapterName && wide(pwszAdapterName) == adapterDeviceName())
      m_arrivalEvent.set();
    return;
  }
  if (m_nInstantNetworkState != 1 || nEventType < 0 || nEventType > 2)
    return;
  // The name is used later on the card thread, so the message carries its own copy, terminator
  // included. A null name stays null.
  WCHAR *copy = nullptr;
  if (pwszAdapterName) {
    size_t length = std::char_traits<char16_t>::length(pwszAdapterName);
    copy = new WCHAR[length + 1];
    memcpy(copy, pwszAdapterName, (length + 1) * sizeof(WCHAR));
  }
  post(WM_CARD_EVENT, WPARAM(nEventType), reinterpret_cast<LPARAM>(copy));
}

// Type 0 is an arrival and is only traced, type 1 is a removal, and type 2 is accepted by
// onCardEvent but has no effect here.
void NEB_CCardCtrlThread::handleCardEvent(int nType, const WCHAR *pwszName) {
  if (nType == 0)
    trace("handleCardEvent", _T("Arrival notification"));
  else if (nType == 1)
    processCardRemoval(pwszName);
}

// Only the adapter's own whole name counts: "{eth1}" is not "{eth10}".
void NEB_CCardCtrlThread::processCardRemoval(const WCHAR *pwszName) {
  // Checked again because a switch out may have run between queuing the event and handling it. A
  // removal does not switch out by itself; the listener is told and decides.
  if (m_nInstantNetworkState != 1)
    return;
  if (pwszName && wide(pwszName) == adapterDeviceName()) {
    if (NEB_ICardCtrlListener *listener = m_pListener)
      listener->onCardEvent(1);
    return;
  }
  trace("processCardRemoval", _T("guid NOT a substring so NOT CALLING onSwitchOutOfInstantNetwork()"), kTraceRemoval);
}

// ---- helpers ----

void NEB_CCardCtrlThread::freeAdapterInfo() {
  delete[] m_adapter.pwszDeviceName;
  delete[] m_adapter.pwszDescription;
  // Cleared so that a second call deletes nothing, and so that disableAndReenableAdapter can see
  // that there is no adapter.
  m_adapter.pwszDeviceName = nullptr;
  m_adapter.pwszDescription = nullptr;
  std::lock_guard guard(m_nameLock);
  m_adapterName.clear();
}

std::u16string NEB_CCardCtrlThread::adapterDeviceName() const {
  // Returns a copy made under the lock, so the caller can use it while the card thread replaces
  // the name.
  std::lock_guard guard(m_nameLock);
  return m_adapterName;
}

std::u16string NEB_CCardCtrlThread::adapterGuid() const {
  std::u16string name = adapterDeviceName();
  // Takes the text between the first opening brace and the next closing one. A name without such a
  // pair gives an empty string, which matches no link.
  size_t open = name.find(u'{');
  if (open == std::u16string::npos)
    return std::u16string();
  size_t close = name.find(u'}', open + 1);
  if (close == std::u16string::npos)
    return std::u16string();
  return name.substr(open + 1, close - open - 1);
}

bool NEB_CCardCtrlThread::isUsableIpAddress(const WCHAR *pwszAddress) {
  std::u16string address = wide(pwszAddress);
  // Null, empty, all-zero and broadcast addresses mean that nothing was assigned. The comparison
  // is exact and does not check that the text is a well-formed address.
  return !address.empty() && address != u"0.0.0.0" && address != u"255.255.255.255";
}
