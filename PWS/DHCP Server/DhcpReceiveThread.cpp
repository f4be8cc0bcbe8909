/*
 * Runs a thread that receives datagrams on one link's socket and passes the parsed messages to the
 * listener. StartListening creates the stop eventfd and the thread, then waits on m_listening
 * until openSocket has succeeded or failed. receiveLoop polls the socket and the eventfd together,
 * so StopListening can wake it by writing to the eventfd. The listener is called on the receive
 * thread and must outlive it.
 */
#include "DhcpReceiveThread.h"

#include "DhcpMessage.h"
#include "DhcpTrace.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const TCHAR *const kFile = _T("PWS/DHCP Server/DhcpReceiveThread");
const TCHAR *const kClass = _T("DhcpReceiveThread");
const size_t kReceiveBufferSize = 4096;

void trace(int line, const TCHAR *method, const LUM_CString &text) {
  dhcptrace::trace(kFile, line, kClass, method, text);
}
void report(int line, const TCHAR *method, const LUM_CString &text) {
  dhcptrace::report(kFile, line, kClass, method, text);
}

} // namespace

DhcpReceiveThread::DhcpReceiveThread(int port, CDhcpReceiveListener *listener, int parameter,
                                     const std::string &linkName)
    : m_port(port), m_pListener(listener), m_parameter(parameter), m_linkName(linkName) {
  m_listening.initialize(true, false, nullptr);
}

DhcpReceiveThread::~DhcpReceiveThread() { StopListening(); }

void DhcpReceiveThread::StartListening() {
  trace(__LINE__, _T("StartListening"), _T("Entering function"));
  if (m_hThread != NULL)
    return;
  // Made before the thread, because receiveLoop polls it. If this fails, m_hThread stays NULL and
  // the branch below handles both failures.
  m_stopFd = eventfd(0, EFD_CLOEXEC);
  if (m_stopFd >= 0)
    m_hThread = CreateThread(nullptr, 0, &DhcpReceiveThread::threadEntry, this, 0, &m_threadId);
  if (m_hThread == NULL) {
    report(__LINE__, _T("StartListening"),
           LUM_CString(_T("!!! Error failed to create DHCP receive thread: Error code:")) +
               static_cast<unsigned long>(GetLastError()));
    if (m_stopFd >= 0)
      close(m_stopFd);
    m_stopFd = -1;
    return;
  }
  trace(__LINE__, _T("StartListening"),
        LUM_CString(_T("Dhcp Receive Thread successfully created. Thread id: ")) +
            static_cast<unsigned long>(m_threadId));
  // m_bListening is set before this event, so isListening gives a settled answer once
  // StartListening returns. After a failed bind the thread ends by itself, but m_hThread stays set
  // until StopListening.
  m_listening.wait(INFINITE);
  trace(__LINE__, _T("StartListening"), _T("Leaving function"));
}

void DhcpReceiveThread::StopListening() {
  if (m_hThread == NULL)
    return;
  uint64_t one = 1;
  if (write(m_stopFd, &one, sizeof(one)) != sizeof(one))
    report(__LINE__, _T("StopListening"), _T("Error: cannot wake the receive thread"));
  // The descriptors are closed only after the thread has ended; closed earlier, their numbers
  // could be reused while it still polls them.
  WaitForSingleObject(m_hThread, INFINITE);
  CloseHandle(m_hThread);
  m_hThread = NULL;
  close(m_stopFd);
  m_stopFd = -1;
  if (m_socket >= 0)
    close(m_socket);
  m_socket = -1;
  m_bListening = false;
}

DWORD DhcpReceiveThread::threadEntry(LPVOID self) { return static_cast<DhcpReceiveThread *>(self)->RealThreadProc(); }

bool DhcpReceiveThread::openSocket() {
  m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (m_socket < 0) {
    report(__LINE__, _T("RealThreadProc"), LUM_CString(_T("socket() failed, error code: ")) + errno);
    return false;
  }
  int on = 1;
  setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<uint16_t>(m_port));
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  // INADDR_ANY accepts every local address, so binding to the device is what limits reception to
  // the link. If that fails, bind is skipped and the same branch cleans up.
  if (setsockopt(m_socket, SOL_SOCKET, SO_BINDTODEVICE, m_linkName.c_str(),
                 static_cast<socklen_t>(m_linkName.size())) != 0 ||
      bind(m_socket, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0) {
    report(__LINE__, _T("RealThreadProc"), LUM_CString(_T("bind() failed, error code: ")) + errno);
    close(m_socket);
    // Back to -1 so that StopListening does not close it a second time.
    m_socket = -1;
    return false;
  }
  return true;
}

DWORD DhcpReceiveThread::RealThreadProc() {
  trace(__LINE__, _T("RealThreadProc"), _T("Entering function, listening for messages"));
  m_bListening = openSocket();
  // Set on failure too, otherwise StartListening would wait forever.
  m_listening.set();
  if (m_bListening)
    receiveLoop();
  return 0;
}

void DhcpReceiveThread::receiveLoop() {
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReceiveBufferSize]);
  for (;;) {
    pollfd waits[2] = {{m_socket, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    // Checked before the socket, so a stop wins even while datagrams keep arriving.
    if (waits[1].revents)
      return;
    std::memset(buffer.get(), 0, kReceiveBufferSize);
    // poll can report a datagram that the kernel then discards, for example for a bad checksum.
    // MSG_DONTWAIT keeps recvfrom from blocking there, where a stop would go unnoticed.
    ssize_t got = recvfrom(m_socket, buffer.get(), kReceiveBufferSize, MSG_DONTWAIT, nullptr, nullptr);
    if (got < 0) {
      if (errno == EAGAIN || errno == EINTR)
        continue;
      break;
    }
    // The datagram has already been read, so requests that arrive while the server is disabled are
    // dropped, not kept for later.
    if (!m_pListener->isServerEnabled())
      continue;
    auto message = std::make_unique<CDhcpMessage>();
    if (!message->ParseRawDhcpMessage(buffer.get(), static_cast<size_t>(got))) {
      trace(__LINE__, _T("RealThreadProc"), _T("!! Error: Failed to parse received DHCP message !!"));
      continue;
    }
    trace(__LINE__, _T("RealThreadProc"), _T("Calling OnReceiveMessage"));
    m_pListener->OnReceiveMessage(message.release(), m_parameter);
  }
  // Reached only through a failed poll or recvfrom; a stop returns from inside the loop.
  report(__LINE__, _T("RealThreadProc"), LUM_CString(_T("Error: recvfrom failed: last error: ")) + errno);
}
