/*
 * Runs one echo per period on the probe thread and reports its outcome, while a controlling thread
 * starts and stops it through atomic flags. Each time slice first waits for the due time, then
 * resolves the address, sends the echo and reports. A failure passes its code and text through the
 * locked status fields, which the slice empties again when it reports the error.
 */
#include "NEB_CPinger.h"

#include <memory>

#include "NEB_CHostResolver.h"
#include "NEB_CIcmpEcho.h"
#include "NEB_CProbeSocket.h"
#include "NEB_EProbeKind.h"
#include "win32_error.h"

namespace {

int boundedSize(int size) {
  if (size < 0)
    return 0;
  return size > NEB_CPinger::kLargestRequest ? NEB_CPinger::kLargestRequest : size;
}

} // namespace

NEB_CPinger::NEB_CPinger(NEB_IProbeReporter *reporter, const LUM_CString &address, int periodMs, int requestSize)
    : NEB_CPinger(reporter, address, periodMs, requestSize, true) {}

NEB_CPinger::NEB_CPinger(NEB_IProbeReporter *reporter, const LUM_CString &address, int periodMs, int requestSize,
                         bool launchNow)
    : m_bPinging(false), m_pReporter(reporter), m_address(address), m_sequence(0), m_due(periodMs),
      m_requestSize(boundedSize(requestSize)), m_lastErrorCode(0), m_bStop(false) {
  if (launchNow)
    launch();
}

NEB_CPinger::~NEB_CPinger() { shutdown(); }

void NEB_CPinger::beginShutdown() {
  m_bStop = true;
  askThreadToEnd();
}

void NEB_CPinger::shutdown() {
  // The flag is set before the thread is ended, so an echo wait cut short by that reads as a stop,
  // not as a lost echo.
  m_bStop = true;
  endThread(!m_bPinging);
}

int NEB_CPinger::StartPinging() {
  if (m_bPinging)
    return 602;
  m_bPinging = true;
  resume();
  return 0;
}

int NEB_CPinger::StopPinging() {
  if (!m_bPinging)
    return 603;
  // Cleared before the wake for the same reason: the interrupted ping must find it false. The wake
  // is taken back only after the pause, so that it doesn't cut short the waits of a later start.
  m_bPinging = false;
  wake();
  pause();
  clearWake();
  return 0;
}

LUM_CString NEB_CPinger::getStatusText() {
  std::lock_guard<std::mutex> guard(m_statusLock);
  LUM_CString text = m_statusText;
  m_statusText.clear();
  return text;
}

DWORD NEB_CPinger::getLastErrorCode() {
  std::lock_guard<std::mutex> guard(m_statusLock);
  DWORD code = m_lastErrorCode;
  m_lastErrorCode = 0;
  return code;
}

NEB_IIcmpEcho *NEB_CPinger::createEcho() { return new NEB_CIcmpEcho(); }

void NEB_CPinger::fail(DWORD code, const LUM_CString &text) {
  std::lock_guard<std::mutex> guard(m_statusLock);
  m_lastErrorCode = code;
  m_statusText = text;
}

int NEB_CPinger::ping(int timeout) {
  unsigned long address = 0;
  // The name is looked up anew for each ping, so a changed address is used from the next one on.
  // Dotted text still works when the resolver fails.
  if (!NEB_CHostResolver::getInstance().resolve(m_address, address) &&
      !NEB_CProbeSocket::parseAddress(m_address, address)) {
    std::lock_guard<std::mutex> guard(m_statusLock);
    m_statusText = _T("no ipaddress supplied");
    return kNoAddress;
  }
  // Each ping owns a fresh echo handle, which is freed on every return below.
  std::unique_ptr<NEB_IIcmpEcho> echo(createEcho());
  DWORD code = echo->open();
  if (code != 0) {
    fail(code, LUM_CString(_T("Could not create ICMP handle ")) + static_cast<unsigned long>(code));
    return kEchoFailed;
  }
  code = echo->echo(address, m_requestSize, m_sequence, timeout, wakeEvent());
  // A stop that ended the wait is no lost echo.
  if (code == WSAEINTR && (m_bStop || !m_bPinging))
    return kStopped;
  if (code != 0) {
    fail(code, LUM_CString(_T("IcmpSendEcho failed ")) + static_cast<unsigned long>(code));
    return kEchoFailed;
  }
  return kPingDone;
}

void NEB_CPinger::onProbeTimeSlice() {
  if (m_bStop || !m_due.wait(m_bPinging, wakeEvent()))
    return;
  // The timeout equals the period: at 1000 ms an unanswered echo gives up just as the next one
  // falls due.
  int result = ping(m_due.period());
  // A stopped ping reports nothing and keeps its number for the next one, so stopping leaves no
  // gap; a failed ping does use up its number.
  if (result == kStopped)
    return;
  const int kind = NEB_EProbeKind_PINGER;
  m_pReporter->onPacketSent(kind, 0, m_address, m_sequence, LUM_CString());
  if (result == kPingDone) {
    m_pReporter->onPacketReceived(kind, 0, m_address, m_sequence, LUM_CString());
  } else {
    DWORD code = getLastErrorCode();
    m_pReporter->onProbeError(kind, 0, m_address, code, getStatusText());
  }
  ++m_sequence;
}
