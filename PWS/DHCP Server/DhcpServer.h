// The DHCP server of an instant network: answers the DHCP client of the local adapter
// with a link-local address. A server thread owns the transactions and carries out every
// request posted to its queue; while the server is enabled a receive thread reads port 67
// on the one link the caller names and passes messages from hardware addresses on the
// filter list to the server thread.
#pragma once

#include "DhcpLinkSender.h"
#include "DhcpReceiveListener.h"
#include "DhcpReceiveThread.h"
#include "DhcpTransactionTable.h"
#include "LUM_CString.h"
#include "NEB_CEvent.h"
#include "windows.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#define WM_USER_STOP_SERVER (WM_USER + 1)
#define WM_USER_DHCP_MESSAGE (WM_USER + 2)
#define WM_USER_SET_FILTER_LIST (WM_USER + 3)
#define WM_USER_ENABLE_DISABLE_SERVER (WM_USER + 4)
#define WM_USER_DELETE_CURRENT_TRANSACTIONS (WM_USER + 5)
#define WM_USER_GET_LAST_ADDRESS (WM_USER + 6)
#define WM_USER_COUNT_TRANSACTIONS (WM_USER + 7)

class CDhcpServer : public CDhcpReceiveListener {
public:
  using HardwareAddress = std::array<uint8_t, 6>;
  static const size_t kMaxFilterAddresses = 29;
  static const DWORD kLastAddressWaitMs = 15000;

  CDhcpServer();
  virtual ~CDhcpServer();
  CDhcpServer(const CDhcpServer &) = delete;
  CDhcpServer &operator=(const CDhcpServer &) = delete;

  void StartupServer();
  void ShutdownServer();
  // text: six hexadecimal byte values separated by colons.
  void SetMacFilterAddress(const TCHAR *text);
  // Serves linkName (an interface name of this network namespace) from now on.
  void EnableServer(const char *linkName);
  void DisableServer();
  void DeleteCurrentTransactions();
  // The number of addresses granted since the last enable or disable, and the latest one
  // (network byte order).
  int GetLastAddressReturned(uint32_t &address);
  // How many exchanges the server thread remembers (0 without a server thread).
  int GetTransactionCount();
  // True while the receive socket of the enabled server is bound to its link.
  bool isListening();

  void OnReceiveMessage(CDhcpMessage *message, int parameter) override;
  bool isServerEnabled() override;

private:
  struct Request;
  static DWORD threadEntry(LPVOID self);
  DWORD RealThreadProc();
  bool handle(const MSG &msg);
  void handleDhcpMessage(CDhcpMessage *message);
  void handleRequest(Request &request, UINT number);
  void deleteAllTransactions();
  // Posts the request to the server thread and waits for it; false when it was not
  // carried out within timeoutMs (or there is no server thread).
  bool call(UINT number, const std::shared_ptr<Request> &request, DWORD timeoutMs = INFINITE);
  bool onFilter(const uint8_t *hardwareAddress);
  void stopReceiving();

  std::unique_ptr<DhcpReceiveThread> m_pReceiveThread;
  std::atomic<bool> m_bRunning{false};
  std::atomic<bool> m_bEnabled{false};
  HANDLE m_hServerThread = NULL;
  DWORD m_serverThreadId = 0;
  NEB_CEvent m_ready;
  NEB_CEvent m_stopped;

  // Server thread only.
  CDhcpTransactionTable m_transactions;
  std::unique_ptr<CDhcpLinkSender> m_pSender;
  int m_grantedCount = 0;
  uint32_t m_lastGranted = 0;

  // Written by the server thread, read by the receive thread and the caller.
  std::mutex m_sharedLock;
  std::vector<HardwareAddress> m_filter;
  int m_snapshotCount = 0;
  uint32_t m_snapshotAddress = 0;
};
