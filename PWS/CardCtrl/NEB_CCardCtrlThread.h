// The card-control thread: switches the wireless adapter into an instant network (ad hoc,
// open authentication, optional WEP keys, the SSID, its address from the service's own DHCP
// server or a kept static one) and back out of it, restoring what it changed. All switching
// runs on the thread, one request at a time, from its message queue; callers only post. The
// thread reports status codes 1 to 35 and removals of its adapter to its listener.
//
// On Linux the adapter is a link of the service's namespace listed by the driver stand-in,
// "wzcsvc" and "nebndis" are records of the service-control layer, and disabling and enabling
// the adapter sets its link down and up.
#pragma once

#include "DhcpServer.h"
#include "NEB_CCardIpConfig.h"
#include "NEB_CIcsIcf.h"
#include "NEB_CNdis.h"
#include "NEB_CNdisDriverService.h"
#include "NEB_CWmiUtils.h"
#include "NEB_CWzcService.h"
#include "NEB_ICardCtrlListener.h"
#include "NEB_ICardEventListener.h"
#include "SIpAdapterStatus.h"

#include "LUM_CString.h"
#include "NEB_CEvent.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class NEB_CCardCtrlThread : public NEB_ICardEventListener {
public:
  enum : UINT {
    WM_CARD_SWITCH_IN = 10000,
    WM_CARD_SWITCH_OUT = 10001,
    WM_CARD_QUIT = 10002,
    WM_CARD_EVENT = 10003,
  };
  // Results of the entry check.
  enum : int {
    AHN_QUERY_FAILED = 1,
    AHN_MEDIA_DISCONNECTED = 2,
    AHN_NO_ADDRESS = 3,
    AHN_UNUSABLE_ADDRESS = 4,
    AHN_OTHER_AUTOCONFIG_ADDRESS = 5,
    AHN_LOCAL_DHCP_ADDRESS = 6,
    AHN_CANCELLED = 7,
    AHN_STATIC_ADDRESS = 8,
  };
  static const DWORD kEntryCheckPollMs = 4000;
  static const int kEntryCheckLimitSeconds = 120;
  static const DWORD kArrivalWaitMs = 5000;
  // Test settings that can only shorten the entry check: the poll in milliseconds and the
  // limit in seconds. Read once, at construction.
  static constexpr const char *kPollSetting = "MARVANE_AHN_CHECK_POLL_MS";
  static constexpr const char *kLimitSetting = "MARVANE_AHN_CHECK_LIMIT_S";

  NEB_CCardCtrlThread();
  ~NEB_CCardCtrlThread() override;
  NEB_CCardCtrlThread(const NEB_CCardCtrlThread &) = delete;
  NEB_CCardCtrlThread &operator=(const NEB_CCardCtrlThread &) = delete;

  // The thread's adapters, bridges, driver and DHCP server are those of the calling thread's
  // network namespace.
  bool start(NEB_ICardCtrlListener *pListener);
  // Switches out first when in an instant network; a switch in under way is cancelled. Never
  // waits for anything but the thread's own work.
  void stop();
  void switchIntoInstantNetwork(const WCHAR *pwszSsid, int nUseWep, const WCHAR *pwszWepKey);
  void switchOutOfInstantNetwork(int nOnExit);
  // Posts a switch out when one is due: in an instant network, or a switch in is queued or
  // under way. What the last release of the switching client asks for.
  void switchOutIfEngaged();
  void setPreserveStaticIp(bool bPreserve);
  // Called on the event layer's thread (or by processCardEvent for power events).
  void onCardEvent(const WCHAR *pwszAdapterName, int nEventType) override;

  bool isRunning() const { return m_bRunning != 0; }
  int instantNetworkState() const { return m_nInstantNetworkState; }
  // Tests only, before start: the IP configuration the thread uses (not owned).
  void setIpConfig(NEB_ICardIpConfig *pConfig) { m_pIpConfig = pConfig; }
  CDhcpServer &dhcpServer() { return m_dhcpServer; }
  DWORD entryCheckPollMs() const { return m_nPollMs; }
  int entryCheckLimitSeconds() const { return m_nLimitSeconds; }

private:
  // One switch-in request: what the caller asked for travels with the message.
  struct SwitchRequest {
    char szSsid[33];
    char szKey[27];
    int nUseWep;
  };

  static DWORD threadEntry(LPVOID self);
  DWORD threadLoop();
  bool post(UINT message, WPARAM wParam, LPARAM lParam);
  // Frees what a message still owns (a request, a name copy) when it is not handled.
  static void discard(const MSG &msg);
  void drainQueue();
  void reportStatus(unsigned int nCode);
  void reportError(const char *method, const LUM_CString &text);
  void trace(const char *method, const LUM_CString &text, unsigned int mask = 0x10000);

  void onSwitchIntoInstantNetwork(const SwitchRequest &request);
  void onSwitchOutOfInstantNetwork();
  void readPreferences();
  bool isWepKeyValid();
  bool stopWzcService();
  bool initializeNdis();
  bool initializeAdapterInfo();
  bool checkForNetworkBridge();
  void getCurrentCardSettings();
  bool getWmiAdapterIndex();
  bool configureIpSettings();
  bool applyAhnCardSettings();
  bool toggleAdapterOnAhnEntry();
  int blockingAhnEntryCheck(int nAdapterIndex);
  int entryCheckPass(int nAdapterIndex);
  bool waitForCancelMessage(DWORD nMilliseconds);
  bool processAhnEntryResult(int nResult);
  void restorePreAHNAdapterSettings();
  void releaseIfLeased();
  int disableAndReenableAdapter();
  void handleCardEvent(int nType, const WCHAR *pwszName);
  void processCardRemoval(const WCHAR *pwszName);
  void freeAdapterInfo();
  std::u16string adapterGuid() const;
  std::u16string adapterDeviceName() const;

  static bool isUsableIpAddress(const WCHAR *pwszAddress);

  // Preferences of the running switch in; the waiting-for-arrival flag is read by the event
  // layer's thread.
  bool m_bDisassociateOnAhnEntry = false;
  bool m_bToggleAdapterOnAhnEntry = false;
  std::atomic<bool> m_bWaitingForArrival{false};

  std::atomic<NEB_ICardCtrlListener *> m_pListener{nullptr};
  HANDLE m_hThread = NULL;
  DWORD m_nThreadId = 0;
  std::atomic<int> m_bRunning{0};

  // Held for the whole of each switch in and out.
  std::mutex m_lock;
  // Posting stops once the thread has taken its quit: nothing is then left in a queue nobody
  // reads.
  std::mutex m_postLock;
  bool m_bAcceptingPosts = false;

  char m_szSsid[33] = {};
  std::atomic<int> m_nInstantNetworkState{0};
  char m_szKey[27] = {};
  int m_bKeyIsHex = 1;
  int m_nSavedNetworkMode = 1;
  bool m_bMustEnableDhcp = false;
  NEB_CEvent m_arrivalEvent;
  int m_bUseWep = 0;
  NEB_CWmiUtils m_Wmi;
  SIpAdapterStatus m_savedState;
  NEB_CNdis m_Ndis;
  NEB_CWzcService m_wzcService;
  NEB_CNdisDriverService m_ndisService;
  SNdisAdapterInfo m_adapter;
  // A copy of the adapter's device name for the event layer's thread.
  mutable std::mutex m_nameLock;
  std::u16string m_adapterName;
  int m_bWZCWasStoppedByUs = 0;
  std::atomic<bool> m_bPreserveStaticIp{false};
  bool m_bUsingStaticIp = false;
  CDhcpServer m_dhcpServer;

  NEB_CCardIpConfig m_ownIpConfig;
  NEB_ICardIpConfig *m_pIpConfig;
  // Switch-in requests posted and not yet finished.
  std::atomic<int> m_nSwitchInsPending{0};
  DWORD m_nPollMs = kEntryCheckPollMs;
  int m_nLimitSeconds = kEntryCheckLimitSeconds;
  // Set when the entry check saw the thread's quit request: the check ends as if cancelled.
  bool m_bQuitSeen = false;
};
