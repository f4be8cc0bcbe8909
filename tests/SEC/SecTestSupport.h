// Shared pieces of the provider tests: a device (provider with its own key folder and UID),
// a transport over one end of a socket pair that keeps what it sent, and file and command
// helpers for checking results with the openssl command-line tool.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "NEB_SEC_CProvider.h"
#include "TempDir.h"

namespace sectest {

inline std::vector<unsigned char> bytesOf(const NEB_CBuffer &buffer) {
  return std::vector<unsigned char>(buffer.getData(), buffer.getData() + buffer.getLength());
}

inline NEB_CBuffer bufferOf(const std::vector<unsigned char> &bytes) {
  return NEB_CBuffer(const_cast<unsigned char *>(bytes.data()), static_cast<unsigned int>(bytes.size()), true);
}

inline std::vector<unsigned char> readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string &path, const std::vector<unsigned char> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline bool contains(const std::vector<unsigned char> &haystack, const std::vector<unsigned char> &needle) {
  return !needle.empty() &&
         std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

inline bool contains(const std::vector<unsigned char> &haystack, const std::string &needle) {
  return contains(haystack, std::vector<unsigned char>(needle.begin(), needle.end()));
}

// Runs a shell command; its standard output and error, and whether it exited with 0.
inline std::string run(const std::string &command, bool *succeeded = nullptr) {
  std::string output;
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr)
    return output;
  std::array<char, 512> chunk;
  while (fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr)
    output += chunk.data();
  int status = pclose(pipe);
  if (succeeded)
    *succeeded = status == 0;
  return output;
}

inline std::string utf8(const LUM_CString &text) { return NEB_SEC_toUtf8(text); }

// One device: a provider over its own key folder, and its UID.
struct Device {
  explicit Device(const std::string &name) : keyFolder((home / name).string()) {
    provider = std::make_unique<NEB_SEC_CProvider>([this] { return keyFolder; });
    uid.generate();
  }
  int generate(const LUM_CString &user, const LUM_CString &device, int days = 360) {
    return provider->generateLocalCertificate(uid, user, LUM_CString(), device, LUM_CString(), days);
  }
  std::vector<unsigned char> certificate() {
    NEB_CBuffer bytes;
    EXPECT_EQ(0, provider->getHandshakeCertificate(bytes));
    return bytesOf(bytes);
  }

  testsupport::TempDir home;
  std::string keyFolder;
  std::unique_ptr<NEB_SEC_CProvider> provider;
  LUM_CUid uid;
};

// One end of a connected socket pair, as an endpoint's raw send and receive.
class SocketTransport : public NEB_SEC_ITransport {
public:
  SocketTransport(int socket, bool initiator) : m_socket(socket), m_bInitiator(initiator) {}
  // Sends and receives at most this many bytes per call, as a busy socket may.
  void limitChunks(int bytes) { m_maxChunk = bytes; }
  bool isInitiator() override { return m_bInitiator; }
  bool isPeerSecurityFlagSet() override { return false; }
  int rawSend(const unsigned char *bytes, int length) override {
    if (m_maxChunk > 0 && length > m_maxChunk)
      length = m_maxChunk;
    ssize_t sent = ::send(m_socket, bytes, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (sent < 0)
      return -1;
    std::lock_guard<std::mutex> guard(m_lock);
    m_sent.insert(m_sent.end(), bytes, bytes + sent);
    return static_cast<int>(sent);
  }
  // Like the endpoint's socket: waits a bounded time for data, 0 when none came or the
  // peer closed.
  int rawReceive(unsigned char *bytes, int length) override {
    pollfd ready{m_socket, POLLIN, 0};
    if (::poll(&ready, 1, 1000) <= 0)
      return 0;
    if (m_maxChunk > 0 && length > m_maxChunk)
      length = m_maxChunk;
    ssize_t got = ::recv(m_socket, bytes, static_cast<size_t>(length), 0);
    return got < 0 ? -1 : static_cast<int>(got);
  }
  std::vector<unsigned char> sent() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sent;
  }

private:
  int m_socket;
  bool m_bInitiator;
  int m_maxChunk = 0;
  std::mutex m_lock;
  std::vector<unsigned char> m_sent;
};

// A connected socket pair, closed when the test ends.
struct SocketPair {
  SocketPair() { EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds)); }
  ~SocketPair() {
    closeEnd(0);
    closeEnd(1);
  }
  void closeEnd(int end) {
    if (fds[end] >= 0)
      ::close(fds[end]);
    fds[end] = -1;
  }
  int fds[2] = {-1, -1};
};

} // namespace sectest
