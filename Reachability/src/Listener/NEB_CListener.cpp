#include "NEB_CListener.h"

#include <climits>
#include <cstring>
#include <string>

#include "NEB_CProbeSocket.h"
#include "NEB_EProbeKind.h"
#include "win32_error.h"

namespace {

const char kPrefix[] = "Marvane Diagnostic";
const int kPrefixLength = 18;
const int kTokenStart = 19; // the byte after the prefix is not examined
const int kBacklog = 5;

// The sequence number: the token's leading digits (none give 0); false when the value
// does not fit an int.
bool readSequence(const char *token, int length, int &sequence) {
  long long value = 0;
  for (int i = 0; i < length && token[i] >= '0' && token[i] <= '9'; ++i) {
    value = value * 10 + (token[i] - '0');
    if (value > INT_MAX)
      return false;
  }
  sequence = static_cast<int>(value);
  return true;
}

} // namespace

NEB_CListener::NEB_CListener(NEB_IProbeReporter *reporter, int kind, int port, bool stream, bool closesConnections)
    : m_bListening(false), m_socket(NEB_CProbeSocket::kNone), m_pReporter(reporter), m_port(port), m_bStream(stream),
      m_bClosesConnections(closesConnections), m_bStop(false), m_kind(kind) {}

NEB_CListener::~NEB_CListener() {
  shutdown();
  NEB_CProbeSocket::close(m_socket);
}

int NEB_CListener::setUp(int socket) {
  if (bindSocket(socket, m_port) != 0) {
    m_statusText = LUM_CString(_T("bind failed ")) + static_cast<unsigned long>(WSAGetLastError());
    return 601;
  }
  if (m_bStream && NEB_CProbeSocket::listen(socket, kBacklog) != 0) {
    m_statusText = LUM_CString(_T("listen failed ")) + static_cast<unsigned long>(WSAGetLastError());
    return 601;
  }
  return 0;
}

int NEB_CListener::StartListening() {
  if (m_bListening)
    return 602;
  if (const TCHAR *why = refusal()) {
    m_statusText = why;
    return 601;
  }
  int socket = createSocket();
  if (socket < 0) {
    m_statusText = LUM_CString(_T("createSocket failed ")) + static_cast<unsigned long>(WSAGetLastError());
    return 601;
  }
  int result = setUp(socket);
  if (result != 0) {
    NEB_CProbeSocket::close(socket);
    return result;
  }
  // The thread waits at the gate: it takes the socket when it goes through.
  m_socket = socket;
  m_bListening = true;
  resume();
  return 0;
}

int NEB_CListener::StopListening() {
  if (!m_bListening) {
    m_statusText = _T("Not currently listening");
    return 603;
  }
  m_bListening = false;
  wake();
  pause();
  // The thread waits at the gate now: neither the socket nor the connections are in use.
  clearWake();
  NEB_CProbeSocket::close(m_socket);
  if (m_bClosesConnections)
    closeConnections();
  return 0;
}

LUM_CString NEB_CListener::getStatusText() {
  LUM_CString text = LUM_CString(NEB_getProbeKindName(m_kind)) + _T(" : ") + m_statusText;
  m_statusText.clear();
  return text;
}

void NEB_CListener::shutdown() {
  m_bStop = true;
  endThread(!m_bListening);
}

void NEB_CListener::onProbeTimeSlice() {
  if (m_bListening && !m_bStop)
    receive(m_socket);
}

void NEB_CListener::onProbeEnded() { NEB_CProbeSocket::close(m_socket); }

void NEB_CListener::closeConnections() {}

int NEB_CListener::bindSocket(int socket, int port) { return NEB_CProbeSocket::bindAny(socket, port); }

void NEB_CListener::reportError(const LUM_CString &address, int code, const LUM_CString &text) {
  m_pReporter->onProbeError(m_kind, m_port, address, static_cast<DWORD>(code), text);
}

// "Marvane Diagnostic", one byte, the sequence token, "|", the payload up to a zero byte.
// Nothing past the count is read, whether or not a zero byte ends the bytes.
void NEB_CListener::parsePacket(const LUM_CString &sender, const char *bytes, int length) {
  if (length <= kTokenStart || std::memcmp(bytes, kPrefix, kPrefixLength) != 0)
    return;
  int bar = kTokenStart;
  while (bar < length && bytes[bar] != '|' && bytes[bar] != 0)
    ++bar;
  int tokenLength = bar - kTokenStart;
  if (bar >= length || bytes[bar] != '|' || tokenLength == 0 || length <= tokenLength + kTokenStart + 1)
    return;
  int sequence = 0;
  if (!readSequence(bytes + kTokenStart, tokenLength, sequence))
    return;
  const char *payload = bytes + bar + 1;
  int payloadLength = 0;
  while (bar + 1 + payloadLength < length && payload[payloadLength] != 0)
    ++payloadLength;
  std::string text(payload, static_cast<size_t>(payloadLength));
  m_pReporter->onPacketReceived(m_kind, m_port, sender, sequence, LUM_CString(text.c_str()));
}
