// What the session tests share: a device host on loopback with discovery switched off (no
// datagram leaves the machine), and a raw peer that speaks the wire by hand.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DeviceHost.h"
#include "LUM_CMessage.h"

namespace sessiontest {

inline std::vector<std::string> hostLibraries() { return testsupport::DeviceHost::split(DEVICE_HOST_LIBS, '|'); }

// provider: the library to install as the security provider ("" for none).
inline testsupport::DeviceHost::Options hostOptions(const std::string &provider = "", const std::string &netns = "") {
  testsupport::DeviceHost::Options options;
  options.netns = netns;
  options.withProvider = !provider.empty();
  options.program = DEVICE_HOST_PROGRAM;
  options.libraries = hostLibraries();
  options.provider = provider;
  options.providerName = DEVICE_HOST_PROVIDER_NAME;
  return options;
}

// A port that was free a moment ago.
inline int freePort(int type) {
  int fd = socket(AF_INET, type, 0);
  struct sockaddr_in local = {};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<struct sockaddr *>(&local), sizeof(local));
  socklen_t length = sizeof(local);
  getsockname(fd, reinterpret_cast<struct sockaddr *>(&local), &length);
  close(fd);
  return ntohs(local.sin_port);
}

// The session message as a peer of protocol version 10 builds it (the receiver pops from
// the end). Fields can be left out or changed to make malformed ones.
struct SessionFields {
  std::string uid;
  int version = 10;
  int timeoutsEnabled = 1;
  int timeout = 15;
  int level = 0;
  int platform = 1;
  std::string certificate;    // sent when level >= 1
  long certificateLength = -1; // -1: the real length
  int ipsec = 0;
};

inline LUM_CMessage sessionMessage(const SessionFields &f) {
  LUM_CMessage message;
  if (f.version >= 10)
    message.pushByte(static_cast<unsigned char>(f.ipsec));
  if (f.level >= 1) {
    message.push(f.certificate.data(), static_cast<unsigned int>(f.certificate.size()));
    message.pushULong(f.certificateLength >= 0 ? static_cast<unsigned long>(f.certificateLength)
                                               : f.certificate.size());
  }
  if (f.version >= 3) {
    message.pushByte(static_cast<unsigned char>(f.platform));
    message.pushByte(static_cast<unsigned char>(f.level));
  }
  if (f.version >= 4)
    message.pushInt(f.timeout);
  if (f.version >= 1)
    message.pushByte(static_cast<unsigned char>(f.timeoutsEnabled));
  message.pushByte(static_cast<unsigned char>(f.version));
  message.pushCString(LUM_CString(f.uid.c_str()));
  message.pushByte(0); // router: session
  return message;
}

// A peer on a plain TCP socket that frames messages by hand.
class RawPeer {
public:
  explicit RawPeer(int port) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(static_cast<unsigned short>(port));
    m_bConnected = ::connect(m_fd, reinterpret_cast<struct sockaddr *>(&target), sizeof(target)) == 0;
  }
  ~RawPeer() { close(m_fd); }
  bool connected() const { return m_bConnected; }

  void sendBytes(const std::string &bytes) {
    if (::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0)
      m_bConnected = false;
  }
  static std::string frame(const unsigned char *payload, unsigned int length) {
    std::string bytes = "LUM_MSG_HDR_v1_LUM";
    bytes += static_cast<char>(length >> 24);
    bytes += static_cast<char>(length >> 16);
    bytes += static_cast<char>(length >> 8);
    bytes += static_cast<char>(length);
    bytes.append(reinterpret_cast<const char *>(payload), length);
    return bytes;
  }
  // Adds the endpoint type byte and sends one frame.
  void sendMessage(LUM_CMessage message, unsigned char type) {
    message.pushByte(type);
    sendBytes(frame(message.data(), message.size()));
  }
  void sendConnectRequest() {
    LUM_CMessage request;
    request.pushByte(0);
    request.pushInt(2);
    request.pushInt(1);
    request.pushCString(LUM_CString("127.0.0.1"));
    sendMessage(request, 1);
  }
  void sendSession(const SessionFields &fields) { sendMessage(sessionMessage(fields), 3); }
  void sendServiceText(const std::string &text, unsigned char service) {
    LUM_CMessage message;
    message.pushCString(LUM_CString(text.c_str()));
    message.pushByte(service); // source
    message.pushByte(service); // destination
    message.pushByte(1);       // router: service
    sendMessage(message, 3);
  }

  // True when the device ended the connection: the stream ends within the wait (what it
  // sent before is read and dropped). Bounded: one wait of at most limitMs.
  bool closedByDevice(int limitMs = 5000) {
    char buffer[4096];
    for (int rounds = 0; rounds < 1000; ++rounds) {
      struct pollfd fds = {m_fd, POLLIN, 0};
      if (poll(&fds, 1, limitMs) <= 0)
        return false;
      ssize_t got = recv(m_fd, buffer, sizeof(buffer), 0);
      if (got <= 0)
        return true;
    }
    return false;
  }

private:
  int m_fd = -1;
  bool m_bConnected = false;
};

// A device on loopback whose discovery sends nothing: presence is "started" without
// datagrams, so it accepts connections; the test service is id 1.
class LoopbackDevice {
public:
  explicit LoopbackDevice(const std::string &provider = "", bool highSecurity = false)
      : m_host(hostOptions(provider)) {
    m_port = freePort(SOCK_STREAM);
    for (std::string pref : {"VREN/IAmHereEnabled=0", "VREN/MulticastEnabled=0", "VREN/BroadcastEnabled=0",
                             "VREN/ConnectionTimeoutsEnabled=0"})
      m_host.command("pref " + pref, "pref");
    m_host.command("pref VREN/UDPPort=" + std::to_string(freePort(SOCK_DGRAM)), "pref");
    m_host.command("pref VREN/TCPPort=" + std::to_string(m_port), "pref");
    if (highSecurity)
      m_host.command("pref Security/HighSecurityEnabled=1", "pref");
    m_started = m_host.command("start", "start");
    m_host.command("register 1", "registered");
    m_net = m_host.command("net", "net");
    m_host.command("announce", "announced");
  }
  testsupport::DeviceHost &host() { return m_host; }
  int port() const { return m_port; }
  std::string uid() const { return testsupport::DeviceHost::field(m_started, "uid"); }
  std::string level() const { return testsupport::DeviceHost::field(m_started, "level"); }
  bool listening() const { return m_net.rfind("net 0", 0) == 0; }
  int peers() {
    std::string line = m_host.command("peers", "peers");
    return line.size() > 6 ? std::stoi(line.substr(6)) : -1;
  }

private:
  testsupport::DeviceHost m_host;
  int m_port = 0;
  std::string m_started;
  std::string m_net;
};

} // namespace sessiontest
