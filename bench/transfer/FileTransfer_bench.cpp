// Moves one large file from device 0 to device 1 (two network namespaces joined over veth
// pairs) through the middleware, without and (with the real security provider) with SSL,
// then copies the same file over plain TCP between the same two namespaces, and prints the
// rates and their ratios to plain TCP. The file also goes over a plain TLS connection with
// the security provider's protocol settings, so that the SSL figure can be read against what
// TLS alone costs here; for every way the processor seconds per GB of each side are printed.
// With --busy N every round runs twice: once quiet and once with N processes spinning on the
// cores this program may use (the devices and the plain copies run on the same cores), and
// the ratios of both runs are printed side by side.
// Two last copies, over plain TCP and over plain TLS, wait for an acknowledgement after every
// 20 chunks, as the transfer protocol does, without the middleware: they show what the
// protocol itself costs, without and with SSL.
//   FileTransfer_bench [--busy N] [size in MB, default 256] [rounds, default 1]
// Needs root for the namespaces; says why and ends with 0 where they cannot be made.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "NetnsBridge.h"
#include "OutsideBench.h"
#include "SessionTestSupport.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::DeviceHost;
using testsupport::NetnsBridge;
using Clock = std::chrono::steady_clock;

const int kTcpPort = 7931;
const auto kTransferLimit = std::chrono::minutes(2);

// Processor seconds this process has used so far.
double ownCpuSeconds() {
  struct rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// User and system processor seconds of another process (all its threads).
double cpuSecondsOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t end = text.rfind(')');
  if (end == std::string::npos)
    return 0;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int index = 3; fields >> field && index <= 15; ++index) {
    if (index == 14)
      user = std::stoull(field);
    if (index == 15)
      system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Thread switches (voluntary and forced) of a process's threads while it works, from /proc:
// each thread's count as last looked at, so that a thread that ends meanwhile (a transfer's)
// keeps what it had then.
class ThreadSwitches {
public:
  explicit ThreadSwitches(pid_t pid) : m_pid(pid) { look(m_before); }
  void look() { look(m_seen); }
  unsigned long long sinceStart() const {
    unsigned long long total = 0;
    for (const auto &[thread, count] : m_seen) {
      auto before = m_before.find(thread);
      total += count - (before == m_before.end() ? 0 : before->second);
    }
    return total;
  }

private:
  void look(std::map<std::string, unsigned long long> &counts) const {
    std::error_code error;
    for (const auto &task : fs::directory_iterator("/proc/" + std::to_string(m_pid) + "/task", error)) {
      std::ifstream status(task.path() / "status");
      unsigned long long count = 0;
      bool read = false;
      for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
          count += std::stoull(line.substr(line.find(':') + 1));
          read = true;
        }
      }
      if (read)
        counts[task.path().filename().string()] = count;
    }
  }

  pid_t m_pid;
  std::map<std::string, unsigned long long> m_before, m_seen;
};

// A socket listening on the port, after "ready" went to the bench; -1 when it cannot listen.
int readyListener(int port) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  struct sockaddr_in local = {};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<unsigned short>(port));
  if (bind(listener, reinterpret_cast<struct sockaddr *>(&local), sizeof(local)) != 0 || listen(listener, 1) != 0)
    return -1;
  std::printf("ready\n");
  std::fflush(stdout);
  return listener;
}

// Tells the bench the copy's connection is made (and its TLS session agreed): the copy is
// timed from the bench's go on, so that no process start is counted.
void sayAccepted() {
  std::printf("accepted\n");
  std::fflush(stdout);
}

// Waits for the bench's go (a line on standard input) once connected.
bool waitForGo() {
  char line[16];
  return std::fgets(line, sizeof(line), stdin) != nullptr;
}

// The receiver's last line: its processor time, the moment the file is written.
void sayCpu(const char *suite, double cpu) {
  if (suite != nullptr)
    std::printf("suite %s cpu %.3f\n", suite, cpu);
  else
    std::printf("cpu %.3f\n", cpu);
  std::fflush(stdout);
}

// A socket connected to the address and port, or -1.
int connectedSocket(const char *ip, int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in target = {};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<unsigned short>(port));
  inet_pton(AF_INET, ip, &target.sin_addr);
  if (connect(fd, reinterpret_cast<struct sockaddr *>(&target), sizeof(target)) != 0)
    return -1;
  return fd;
}

// --tcp-recv <port> <file>: accepts one connection and writes what it brings to the file.
int tcpReceive(int port, const char *file) {
  int listener = readyListener(port);
  if (listener < 0)
    return 1;
  int peer = accept(listener, nullptr, nullptr);
  double before = ownCpuSeconds();
  FILE *out = std::fopen(file, "wb");
  if (peer < 0 || out == nullptr)
    return 1;
  sayAccepted();
  std::vector<char> buffer(64 * 1024);
  for (ssize_t got; (got = read(peer, buffer.data(), buffer.size())) > 0;)
    std::fwrite(buffer.data(), 1, static_cast<size_t>(got), out);
  std::fclose(out);
  sayCpu(nullptr, ownCpuSeconds() - before);
  close(peer);
  close(listener);
  return 0;
}

// --tcp-send <ip> <port> <file>
int tcpSend(const char *ip, int port, const char *file) {
  FILE *in = std::fopen(file, "rb");
  int fd = in == nullptr ? -1 : connectedSocket(ip, port);
  if (fd < 0 || !waitForGo())
    return 1;
  double before = ownCpuSeconds();
  std::vector<char> buffer(64 * 1024);
  for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) {
    for (size_t done = 0; done < got;) {
      ssize_t wrote = write(fd, buffer.data() + done, got - done);
      if (wrote <= 0)
        return 1;
      done += static_cast<size_t>(wrote);
    }
  }
  std::fclose(in);
  close(fd);
  std::printf("cpu %.3f\n", ownCpuSeconds() - before);
  return 0;
}

// The security provider's protocol settings: TLS 1.2 at least, forward-secret AEAD suites.
SSL_CTX *tlsContext(bool server) {
  SSL_CTX *context = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
  SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_cipher_list(context, "ECDHE+AESGCM:ECDHE+CHACHA20");
  if (!server)
    return context;
  // A throw-away key and self-signed certificate: only the cost of the channel is measured.
  EVP_PKEY *key = EVP_RSA_gen(2048);
  X509 *certificate = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME *name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("bench"), -1, -1, 0);
  X509_set_issuer_name(certificate, name);
  X509_sign(certificate, key, EVP_sha256());
  SSL_CTX_use_certificate(context, certificate);
  SSL_CTX_use_PrivateKey(context, key);
  X509_free(certificate);
  EVP_PKEY_free(key);
  return context;
}

// --tls-recv <port> <file>: like --tcp-recv over TLS; prints the suite and its processor time.
int tlsReceive(int port, const char *file) {
  SSL_CTX *context = tlsContext(true);
  int listener = readyListener(port);
  if (listener < 0)
    return 1;
  int peer = accept(listener, nullptr, nullptr);
  double before = ownCpuSeconds();
  SSL *ssl = SSL_new(context);
  SSL_set_fd(ssl, peer);
  FILE *out = std::fopen(file, "wb");
  if (peer < 0 || out == nullptr || SSL_accept(ssl) != 1)
    return 1;
  sayAccepted();
  std::vector<char> buffer(64 * 1024);
  for (int got; (got = SSL_read(ssl, buffer.data(), static_cast<int>(buffer.size()))) > 0;)
    std::fwrite(buffer.data(), 1, static_cast<size_t>(got), out);
  std::fclose(out);
  sayCpu(SSL_get_cipher_name(ssl), ownCpuSeconds() - before);
  SSL_free(ssl);
  close(peer);
  close(listener);
  SSL_CTX_free(context);
  return 0;
}

// --tls-send <ip> <port> <file>; prints its processor time.
int tlsSend(const char *ip, int port, const char *file) {
  SSL_CTX *context = tlsContext(false);
  FILE *in = std::fopen(file, "rb");
  int fd = in == nullptr ? -1 : connectedSocket(ip, port);
  if (fd < 0)
    return 1;
  double before = ownCpuSeconds();
  SSL *ssl = SSL_new(context);
  SSL_set_fd(ssl, fd);
  if (SSL_connect(ssl) != 1 || !waitForGo())
    return 1;
  std::vector<char> buffer(64 * 1024);
  for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;)
    if (SSL_write(ssl, buffer.data(), static_cast<int>(got)) != static_cast<int>(got))
      return 1;
  SSL_shutdown(ssl);
  // Unread bytes (the server's session ticket) would make close() reset the connection
  // before the receiver has read the end: wait for the receiver to close first.
  shutdown(fd, SHUT_WR);
  while (read(fd, buffer.data(), buffer.size()) > 0) {
  }
  std::fclose(in);
  std::printf("cpu %.3f\n", ownCpuSeconds() - before);
  SSL_free(ssl);
  close(fd);
  SSL_CTX_free(context);
  return 0;
}

// The middleware's way without its threads: frames of the size its chunks take on the wire
// (5000 bytes of file, 40 bytes of frame and envelope), and after every 20th the sender
// waits for a small acknowledgement frame, as the transfer protocol asks. Plain or over TLS;
// both ends without Nagle's delay, as the middleware's peer connections. What this costs
// against the plain stream is what the protocol itself costs on this link.
const size_t kChunkBytes = 5000;
const size_t kChunkFrame = kChunkBytes + 40;
const size_t kAckFrame = 34;
const int kChunksPerAck = 20;

// One end of an acknowledged copy: the socket, with a TLS session over it or without.
struct Channel {
  int fd = -1;
  SSL *ssl = nullptr;

  bool writeAll(const char *bytes, size_t length) {
    for (size_t done = 0; done < length;) {
      long wrote = ssl != nullptr ? SSL_write(ssl, bytes + done, static_cast<int>(length - done))
                                  : write(fd, bytes + done, length - done);
      if (wrote <= 0)
        return false;
      done += static_cast<size_t>(wrote);
    }
    return true;
  }
  bool readAll(char *bytes, size_t length) {
    for (size_t done = 0; done < length;) {
      long got = ssl != nullptr ? SSL_read(ssl, bytes + done, static_cast<int>(length - done))
                                : read(fd, bytes + done, length - done);
      if (got <= 0)
        return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }
};

void noDelay(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

// --ack-recv / --acktls-recv <port> <file> <size>: reads chunk frames, acknowledges every
// 20th, writes the file.
int ackReceive(int port, const char *file, size_t size, bool tls) {
  SSL_CTX *context = tls ? tlsContext(true) : nullptr;
  int listener = readyListener(port);
  if (listener < 0)
    return 1;
  Channel peer;
  peer.fd = accept(listener, nullptr, nullptr);
  double before = ownCpuSeconds();
  FILE *out = std::fopen(file, "wb");
  if (peer.fd < 0 || out == nullptr)
    return 1;
  noDelay(peer.fd);
  if (tls) {
    peer.ssl = SSL_new(context);
    SSL_set_fd(peer.ssl, peer.fd);
    if (SSL_accept(peer.ssl) != 1)
      return 1;
  }
  sayAccepted();
  std::vector<char> frame(kChunkFrame), ack(kAckFrame, 'a');
  int chunk = 0;
  for (size_t left = size; left > 0;) {
    size_t data = left < kChunkBytes ? left : kChunkBytes;
    if (!peer.readAll(frame.data(), data + kChunkFrame - kChunkBytes))
      return 1;
    std::fwrite(frame.data(), 1, data, out);
    left -= data;
    if (++chunk % kChunksPerAck == 0 && left > 0 && !peer.writeAll(ack.data(), ack.size()))
      return 1;
  }
  std::fclose(out);
  sayCpu(nullptr, ownCpuSeconds() - before);
  if (peer.ssl != nullptr) {
    // Wait for the sender's close: unread bytes would make close() reset the connection.
    while (peer.readAll(frame.data(), 1)) {
    }
    SSL_free(peer.ssl);
    SSL_CTX_free(context);
  }
  close(peer.fd);
  close(listener);
  return 0;
}

// --ack-send / --acktls-send <ip> <port> <file>
int ackSend(const char *ip, int port, const char *file, bool tls) {
  SSL_CTX *context = tls ? tlsContext(false) : nullptr;
  Channel peer;
  FILE *in = std::fopen(file, "rb");
  peer.fd = in == nullptr ? -1 : connectedSocket(ip, port);
  if (peer.fd < 0)
    return 1;
  noDelay(peer.fd);
  double before = ownCpuSeconds();
  if (tls) {
    peer.ssl = SSL_new(context);
    SSL_set_fd(peer.ssl, peer.fd);
    if (SSL_connect(peer.ssl) != 1)
      return 1;
  }
  if (!waitForGo())
    return 1;
  // A run of chunks between two acknowledgements leaves in one write, as the middleware's does.
  std::vector<char> run(kChunksPerAck * kChunkFrame), ack(kAckFrame);
  for (;;) {
    size_t filled = 0;
    int chunks = 0;
    for (; chunks < kChunksPerAck; ++chunks) {
      size_t got = std::fread(run.data() + filled, 1, kChunkBytes, in);
      if (got == 0)
        break;
      filled += got + kChunkFrame - kChunkBytes;
      if (got < kChunkBytes)
        break;
    }
    if (filled == 0)
      break;
    if (!peer.writeAll(run.data(), filled))
      return 1;
    bool more = chunks == kChunksPerAck && std::fgetc(in) != EOF;
    if (!more)
      break;
    std::fseek(in, -1, SEEK_CUR);
    if (!peer.readAll(ack.data(), ack.size()))
      return 1;
  }
  std::fclose(in);
  if (peer.ssl != nullptr) {
    SSL_shutdown(peer.ssl);
    shutdown(peer.fd, SHUT_WR);
    while (read(peer.fd, ack.data(), ack.size()) > 0) {
    }
    SSL_free(peer.ssl);
    SSL_CTX_free(context);
  }
  std::printf("cpu %.3f\n", ownCpuSeconds() - before);
  close(peer.fd);
  return 0;
}

void writeSource(const fs::path &path, size_t megabytes) {
  std::vector<unsigned int> block(1024 * 1024 / sizeof(unsigned int));
  unsigned int state = 12345;
  for (unsigned int &word : block)
    word = state = state * 1103515245u + 12345u;
  std::ofstream out(path, std::ios::binary);
  for (size_t i = 0; i < megabytes; ++i) {
    block[0] = static_cast<unsigned int>(i); // no two megabytes alike
    out.write(reinterpret_cast<const char *>(block.data()), static_cast<std::streamsize>(block.size() * 4));
  }
}

bool sameContent(const fs::path &a, const fs::path &b) {
  if (!fs::exists(b) || fs::file_size(a) != fs::file_size(b))
    return false;
  std::ifstream left(a, std::ios::binary), right(b, std::ios::binary);
  std::vector<char> one(1 << 20), two(1 << 20);
  while (left && right) {
    left.read(one.data(), static_cast<std::streamsize>(one.size()));
    right.read(two.data(), static_cast<std::streamsize>(two.size()));
    if (left.gcount() != right.gcount() || std::memcmp(one.data(), two.data(), static_cast<size_t>(left.gcount())))
      return false;
  }
  return true;
}

bool hasStatus(DeviceHost &host, int status) {
  for (const std::string &line : host.lines())
    if (line.rfind("event 1 status ", 0) == 0 && DeviceHost::field(line, "status") == std::to_string(status))
      return true;
  return false;
}

std::string firstArrival(DeviceHost &host) {
  for (const std::string &line : host.lines())
    if (line.rfind("event 1 arrived ", 0) == 0)
      return line.substr(16);
  return "";
}

using benchsupport::loadAverage;

double seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

// How long a copy took (negative on failure) and the processor seconds each side used.
struct Run {
  double seconds = -1;
  double senderCpu = 0;
  double receiverCpu = 0;
  // The middleware's devices only: their threads' switches while the file moved.
  unsigned long long senderSwitches = 0;
  unsigned long long receiverSwitches = 0;
  std::string suite;
};

// perf recording both devices' threads while the file moves without SSL, when
// MARVANE_BENCH_PERF names a file: "<file>.sender" and "<file>.receiver", each round anew.
// A transfer takes about a second: 4,999 samples a second give each side a few thousand.
benchsupport::ToolRecording recordOne(DeviceHost &host, const std::string &file) {
  return benchsupport::ToolRecording({"perf", "record", "--buildid-mmap", "-F", "4999", "--call-graph", "dwarf,16384",
                                      "-o", file, "-p", std::to_string(host.pid())},
                                     std::chrono::seconds(0));
}

struct DeviceRecording {
  benchsupport::ToolRecording sender, receiver;
  void stop() {
    sender.stop();
    receiver.stop();
  }
};

DeviceRecording recordDevices(DeviceHost &sender, DeviceHost &receiver, bool wanted) {
  const char *file = std::getenv("MARVANE_BENCH_PERF");
  DeviceRecording recording;
  if (!wanted || file == nullptr || *file == 0)
    return recording;
  recording.sender = recordOne(sender, std::string(file) + ".sender");
  recording.receiver = recordOne(receiver, std::string(file) + ".receiver");
  std::this_thread::sleep_for(std::chrono::seconds(2)); // perf attaches to every thread
  return recording;
}

// The middleware moves the file. With a provider each device makes its own certificate
// first, and the peers talk over SSL.
Run middlewareRun(const NetnsBridge &bridge, const fs::path &source, const fs::path &target,
                     const std::string &provider) {
  DeviceHost sender(sessiontest::hostOptions(provider, bridge.device(0)));
  DeviceHost receiver(sessiontest::hostOptions(provider, bridge.device(1)));
  int index = 0;
  for (DeviceHost *host : {&sender, &receiver}) {
    host->command("start", "start");
    host->command("register 1", "registered");
    if (!provider.empty()) {
      std::string made = host->command("gencert user" + std::to_string(index) + " device" + std::to_string(index) + " 365",
                                       "gencert");
      if (made != "gencert 0") {
        std::fprintf(stderr, "no certificate: %s\n%s", made.c_str(), host->transcript().c_str());
        return Run();
      }
    }
    host->command("net", "net");
    ++index;
  }
  bool met = sender.until(
      [&] {
        sender.send("announce");
        receiver.send("announce");
        return !firstArrival(sender).empty() && !firstArrival(receiver).empty();
      },
      std::chrono::seconds(20));
  if (!met) {
    std::fprintf(stderr, "the devices did not find each other\n%s", sender.transcript().c_str());
    return Run();
  }
  receiver.command("policy 1 accept " + target.string(), "policy");
  DeviceRecording recording = recordDevices(sender, receiver, provider.empty());
  double senderBefore = cpuSecondsOf(sender.pid()), receiverBefore = cpuSecondsOf(receiver.pid());
  ThreadSwitches senderSwitches(sender.pid()), receiverSwitches(receiver.pid());
  auto start = Clock::now();
  std::string answer = sender.command("offer 1 " + firstArrival(sender) + " " + source.string(), "offered");
  if (answer.rfind("offered 0 ", 0) != 0) {
    std::fprintf(stderr, "offer failed: %s\n", answer.c_str());
    return Run();
  }
  // TRANSFER_COMPLETE (11) on the receiving side: the file is stored.
  bool done = receiver.until(
      [&] {
        senderSwitches.look();
        receiverSwitches.look();
        return hasStatus(receiver, 11) || hasStatus(receiver, 12);
      },
      kTransferLimit);
  senderSwitches.look();
  receiverSwitches.look();
  double elapsed = seconds(Clock::now() - start);
  recording.stop();
  if (!done || !hasStatus(receiver, 11)) {
    std::fprintf(stderr, "the transfer did not complete\n%s%s\nthe sender's errors:\n%s\nthe receiver's errors:\n%s\n",
                 sender.transcript().c_str(), receiver.transcript().c_str(), sender.errors().c_str(),
                 receiver.errors().c_str());
    return Run();
  }
  Run run;
  run.seconds = elapsed;
  run.senderCpu = cpuSecondsOf(sender.pid()) - senderBefore;
  run.receiverCpu = cpuSecondsOf(receiver.pid()) - receiverBefore;
  run.senderSwitches = senderSwitches.sinceStart();
  run.receiverSwitches = receiverSwitches.sinceStart();
  return run;
}

// Reads a helper's lines up to its "cpu <seconds>" line (with "suite <name>" before it on
// the same line); false at its end without one.
bool readCpu(FILE *helper, double &cpu, std::string *suite) {
  char line[256];
  while (std::fgets(line, sizeof(line), helper) != nullptr) {
    std::istringstream words(line);
    bool found = false;
    for (std::string word; words >> word;) {
      if (word == "cpu" && (words >> cpu))
        found = true;
      if (word == "suite" && suite != nullptr)
        words >> *suite;
    }
    if (found)
      return true;
  }
  return false;
}

// A plain copy ("tcp", "tls", "ack" or "acktls") between the same two namespaces, timed as
// the middleware's is, between processes already running: from the go the connected sender
// waits for until the receiver has written the file.
Run streamRun(const NetnsBridge &bridge, const std::string &self, const std::string &kind, const fs::path &source,
              const fs::path &target) {
  std::string receive = "ip netns exec " + bridge.device(1) + " " + self + " --" + kind + "-recv " +
                        std::to_string(kTcpPort) + " " + target.string();
  if (kind == "ack" || kind == "acktls")
    receive += " " + std::to_string(fs::file_size(source));
  FILE *receiver = popen(receive.c_str(), "r");
  char line[64] = {};
  if (receiver == nullptr || std::fgets(line, sizeof(line), receiver) == nullptr) {
    if (receiver != nullptr)
      pclose(receiver);
    return Run();
  }
  const fs::path senderOutput = target.parent_path() / "sender.out";
  std::string send = "ip netns exec " + bridge.device(0) + " " + self + " --" + kind + "-send " +
                     NetnsBridge::address(1) + " " + std::to_string(kTcpPort) + " " + source.string() + " > '" +
                     senderOutput.string() + "'";
  Run run;
  FILE *sender = popen(send.c_str(), "w");
  if (sender == nullptr) {
    pclose(receiver);
    return Run();
  }
  bool accepted = std::fgets(line, sizeof(line), receiver) != nullptr && std::string(line).rfind("accepted", 0) == 0;
  auto start = Clock::now();
  if (accepted) {
    std::fputs("go\n", sender);
    std::fflush(sender);
  }
  bool written = accepted && readCpu(receiver, run.receiverCpu, &run.suite);
  double elapsed = seconds(Clock::now() - start);
  int sent = pclose(sender);
  int received = pclose(receiver);
  FILE *senderLines = std::fopen(senderOutput.c_str(), "r");
  if (senderLines != nullptr) {
    readCpu(senderLines, run.senderCpu, nullptr);
    std::fclose(senderLines);
  }
  fs::remove(senderOutput);
  if (written && sent == 0 && received == 0)
    run.seconds = elapsed;
  return run;
}

// The plain TCP copy is the baseline of every ratio, and one copy's processor time per GB
// varies by half from one copy to the next on a shared machine: each round takes the median
// of several copies, figure by figure.
constexpr int kPlainTcpCopies = 5;

double middleValue(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

Run plainTcpBaseline(const NetnsBridge &bridge, const std::string &self, const fs::path &source,
                     const fs::path &target, bool &ok) {
  std::vector<double> seconds, senderCpu, receiverCpu;
  ok = true;
  for (int copy = 0; copy < kPlainTcpCopies && ok; ++copy) {
    Run run = streamRun(bridge, self, "tcp", source, target);
    ok = run.seconds > 0 && sameContent(source, target);
    seconds.push_back(run.seconds);
    senderCpu.push_back(run.senderCpu);
    receiverCpu.push_back(run.receiverCpu);
    fs::remove(target);
  }
  Run baseline;
  if (!ok)
    return baseline;
  baseline.seconds = middleValue(seconds);
  baseline.senderCpu = middleValue(senderCpu);
  baseline.receiverCpu = middleValue(receiverCpu);
  std::printf("  plain TCP, %d copies: s %.2f to %.2f, sender cpu s %.3f to %.3f, receiver %.3f to %.3f (medians taken)\n",
              kPlainTcpCopies, *std::min_element(seconds.begin(), seconds.end()),
              *std::max_element(seconds.begin(), seconds.end()),
              *std::min_element(senderCpu.begin(), senderCpu.end()),
              *std::max_element(senderCpu.begin(), senderCpu.end()),
              *std::min_element(receiverCpu.begin(), receiverCpu.end()),
              *std::max_element(receiverCpu.begin(), receiverCpu.end()));
  return baseline;
}

// Processes that do nothing but spin on the cores this program may use, until stopped.
class Spinners {
public:
  explicit Spinners(int count) {
    for (int i = 0; i < count; ++i) {
      pid_t pid = fork();
      if (pid == 0) {
        for (;;)
          __asm__ volatile("");
      }
      if (pid > 0)
        m_pids.push_back(pid);
    }
  }
  ~Spinners() {
    for (pid_t pid : m_pids)
      kill(pid, SIGKILL);
    for (pid_t pid : m_pids)
      waitpid(pid, nullptr, 0);
  }
  Spinners(const Spinners &) = delete;
  Spinners &operator=(const Spinners &) = delete;

private:
  std::vector<pid_t> m_pids;
};

// The four copies of one round, each checked against the source.
struct Round {
  Run middleware, ssl, tcp, tls, ack, ackTls;
  bool ok = false;
};

Round runRound(const NetnsBridge &bridge, const std::string &self, const fs::path &source,
               const std::string &sslProvider, const char *label) {
  testsupport::TempDir middlewareTarget, sslTarget, tcpTarget, tlsTarget;
  Round round;
  round.middleware = middlewareRun(bridge, source, middlewareTarget.path(), "");
  bool middlewareOk = round.middleware.seconds > 0 && sameContent(source, middlewareTarget.path() / "large.bin");
  bool sslOk = true;
  if (!sslProvider.empty()) {
    round.ssl = middlewareRun(bridge, source, sslTarget.path(), sslProvider);
    sslOk = round.ssl.seconds > 0 && sameContent(source, sslTarget.path() / "large.bin");
  }
  bool tcpOk = false;
  round.tcp = plainTcpBaseline(bridge, self, source, tcpTarget.path() / "large.bin", tcpOk);
  round.tls = streamRun(bridge, self, "tls", source, tlsTarget.path() / "large.bin");
  bool tlsOk = round.tls.seconds > 0 && sameContent(source, tlsTarget.path() / "large.bin");
  testsupport::TempDir ackTarget;
  round.ack = streamRun(bridge, self, "ack", source, ackTarget.path() / "large.bin");
  bool ackOk = round.ack.seconds > 0 && sameContent(source, ackTarget.path() / "large.bin");
  if (!ackOk)
    std::printf("%s: the acknowledged plain TCP copy failed\n", label);
  testsupport::TempDir ackTlsTarget;
  round.ackTls = streamRun(bridge, self, "acktls", source, ackTlsTarget.path() / "large.bin");
  bool ackTlsOk = round.ackTls.seconds > 0 && sameContent(source, ackTlsTarget.path() / "large.bin");
  if (!ackTlsOk)
    std::printf("%s: the acknowledged plain TLS copy failed\n", label);
  round.ok = middlewareOk && sslOk && tcpOk && tlsOk && ackOk && ackTlsOk;
  if (!round.ok)
    std::printf("%s failed: middleware %s, with SSL %s, plain TCP %s, plain TLS %s\n", label,
                middlewareOk ? "ok" : "failed", sslOk ? "ok" : "failed", tcpOk ? "ok" : "failed",
                tlsOk ? "ok" : "failed");
  return round;
}

void printRound(const Round &round, const char *label, double size, bool withSsl) {
  const Run &tcp = round.tcp, &middleware = round.middleware, &tls = round.tls, &ssl = round.ssl;
  double tcpRate = size / tcp.seconds, middlewareRate = size / middleware.seconds, tlsRate = size / tls.seconds;
  std::printf("%s (load average %.1f): plain TCP %.2f s = %.1f MB/s; middleware %.2f s = %.1f MB/s, ratio %.3f", label, loadAverage(),
              tcp.seconds, tcpRate, middleware.seconds, middlewareRate, middlewareRate / tcpRate);
  std::printf("; plain TLS (%s) %.2f s = %.1f MB/s", tls.suite.c_str(), tls.seconds, tlsRate);
  if (withSsl)
    std::printf("; with SSL %.2f s = %.1f MB/s, ratio to TCP %.3f, to TLS %.3f", ssl.seconds, size / ssl.seconds,
                size / ssl.seconds / tcpRate, size / ssl.seconds / tlsRate);
  std::printf("\n");
  // Processor seconds per GB moved, sender / receiver.
  double perGb = 1024.0 / size;
  double ackRate = size / round.ack.seconds;
  std::printf("  plain TCP acknowledged every 20 chunks as the protocol asks: %.2f s = %.1f MB/s, %.3f of TCP; "
              "the middleware %.3f of it; cpu s/GB %.2f/%.2f\n",
              round.ack.seconds, ackRate, ackRate / tcpRate, middlewareRate / ackRate, round.ack.senderCpu * perGb,
              round.ack.receiverCpu * perGb);
  double ackTlsRate = size / round.ackTls.seconds;
  std::printf("  plain TLS acknowledged every 20 chunks: %.2f s = %.1f MB/s, %.3f of TLS", round.ackTls.seconds,
              ackTlsRate, ackTlsRate / tlsRate);
  if (withSsl)
    std::printf("; the middleware with SSL %.3f of it", size / ssl.seconds / ackTlsRate);
  std::printf("; cpu s/GB %.2f/%.2f\n", round.ackTls.senderCpu * perGb, round.ackTls.receiverCpu * perGb);
  std::printf("  cpu s/GB sender/receiver: TCP %.2f/%.2f, middleware %.2f/%.2f, TLS %.2f/%.2f", tcp.senderCpu * perGb,
              tcp.receiverCpu * perGb, middleware.senderCpu * perGb, middleware.receiverCpu * perGb,
              tls.senderCpu * perGb, tls.receiverCpu * perGb);
  if (withSsl)
    std::printf(", middleware with SSL %.2f/%.2f", ssl.senderCpu * perGb, ssl.receiverCpu * perGb);
  std::printf("\n");
  double per256Mb = 256.0 / size;
  std::printf("  the middleware's thread switches per 256 MB, sender/receiver: %.0f/%.0f\n",
              static_cast<double>(middleware.senderSwitches) * per256Mb,
              static_cast<double>(middleware.receiverSwitches) * per256Mb);
  std::printf("  cpu per GB as a multiple of plain TCP's, sender/receiver: middleware %.2f/%.2f (goal at most 2/2), "
              "acknowledged TCP copy %.2f/%.2f\n",
              middleware.senderCpu / tcp.senderCpu, middleware.receiverCpu / tcp.receiverCpu,
              round.ack.senderCpu / tcp.senderCpu, round.ack.receiverCpu / tcp.receiverCpu);
  std::fflush(stdout);
}

// Middleware to plain TCP, and with SSL to plain TLS; then to the acknowledged copies.
std::string ratios(const Round &round, bool withSsl) {
  char text[192];
  double tcp = round.tcp.seconds / round.middleware.seconds;
  double ack = round.ack.seconds / round.middleware.seconds;
  if (withSsl)
    std::snprintf(text, sizeof(text), "%.3f of TCP, with SSL %.3f of TLS (acknowledged copies: %.3f, with SSL %.3f)",
                  tcp, round.tls.seconds / round.ssl.seconds, ack, round.ackTls.seconds / round.ssl.seconds);
  else
    std::snprintf(text, sizeof(text), "%.3f of TCP (acknowledged copy: %.3f)", tcp, ack);
  return text;
}

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The medians over all rounds, each beside its goal: rates as a share of the plain copies',
// processor time per GB as a multiple of plain TCP's (and of the acknowledged copy's, which
// is what the protocol's stop-and-wait alone costs).
void printSummary(const std::vector<Round> &quiet, const std::vector<Round> &busy, bool withSsl) {
  auto median = [](const std::vector<Round> &rounds, double (*figure)(const Round &)) {
    std::vector<double> values;
    for (const Round &round : rounds)
      values.push_back(figure(round));
    return medianOf(values);
  };
  auto toTcp = [](const Round &r) { return r.tcp.seconds / r.middleware.seconds; };
  auto toTls = [](const Round &r) { return r.tls.seconds / r.ssl.seconds; };
  auto ackToTcp = [](const Round &r) { return r.tcp.seconds / r.ack.seconds; };
  auto toAck = [](const Round &r) { return r.ack.seconds / r.middleware.seconds; };
  auto sender = [](const Round &r) { return r.middleware.senderCpu / r.tcp.senderCpu; };
  auto receiver = [](const Round &r) { return r.middleware.receiverCpu / r.tcp.receiverCpu; };
  auto ackSender = [](const Round &r) { return r.ack.senderCpu / r.tcp.senderCpu; };
  auto ackReceiver = [](const Round &r) { return r.ack.receiverCpu / r.tcp.receiverCpu; };
  std::printf("medians of %zu rounds (load average now %.1f):\n", quiet.size(), loadAverage());
  std::printf("  quiet: the middleware %.3f of the protocol's stop-and-wait copy over plain TCP (goal at least 0.8)\n",
              median(quiet, toAck));
  std::printf("  quiet: the middleware %.3f of plain TCP (goal at least 0.8; the protocol's stop-and-wait alone, the "
              "acknowledged TCP copy, reaches %.3f of plain TCP)",
              median(quiet, toTcp), median(quiet, ackToTcp));
  if (withSsl)
    std::printf(", with SSL %.3f of plain TLS (goal at least 0.8)", median(quiet, toTls));
  std::printf("\n");
  if (!busy.empty()) {
    std::printf("  busy: the middleware %.3f of plain TCP (goal at least 0.5)", median(busy, toTcp));
    if (withSsl)
      std::printf(", with SSL %.3f of plain TLS (goal at least 0.5)", median(busy, toTls));
    std::printf("\n");
  }
  std::printf("  processor per GB, quiet, sender/receiver: the middleware %.2f/%.2f times plain TCP's (goal at most "
              "2/2); the acknowledged TCP copy %.2f/%.2f times\n",
              median(quiet, sender), median(quiet, receiver), median(quiet, ackSender), median(quiet, ackReceiver));
  std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::string(argv[1]) == "--tcp-recv")
    return tcpReceive(std::atoi(argv[2]), argv[3]);
  if (argc == 5 && std::string(argv[1]) == "--tcp-send")
    return tcpSend(argv[2], std::atoi(argv[3]), argv[4]);
  if (argc == 5 && std::string(argv[1]) == "--ack-recv")
    return ackReceive(std::atoi(argv[2]), argv[3], static_cast<size_t>(std::atoll(argv[4])), false);
  if (argc == 5 && std::string(argv[1]) == "--ack-send")
    return ackSend(argv[2], std::atoi(argv[3]), argv[4], false);
  if (argc == 5 && std::string(argv[1]) == "--acktls-recv")
    return ackReceive(std::atoi(argv[2]), argv[3], static_cast<size_t>(std::atoll(argv[4])), true);
  if (argc == 5 && std::string(argv[1]) == "--acktls-send")
    return ackSend(argv[2], std::atoi(argv[3]), argv[4], true);
  if (argc == 4 && std::string(argv[1]) == "--tls-recv")
    return tlsReceive(std::atoi(argv[2]), argv[3]);
  if (argc == 5 && std::string(argv[1]) == "--tls-send")
    return tlsSend(argv[2], std::atoi(argv[3]), argv[4]);

  int busy = 0;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--busy" && i + 1 < argc)
      busy = std::atoi(argv[++i]);
    else
      positional.push_back(argv[i]);
  }
  size_t megabytes = positional.size() > 0 ? static_cast<size_t>(std::atol(positional[0].c_str())) : 256;
  int rounds = positional.size() > 1 ? std::atoi(positional[1].c_str()) : 1;
  if (megabytes == 0 || rounds <= 0 || busy < 0) {
    std::fprintf(stderr, "usage: %s [--busy N] [size in MB] [rounds]\n", argv[0]);
    return 2;
  }
  NetnsBridge bridge(2);
  if (!bridge.ok()) {
    std::printf("skipped: %s\n", bridge.why().c_str());
    return 0;
  }
  std::string self = fs::read_symlink("/proc/self/exe").string();
  testsupport::TempDir work;
  fs::path source = work.path() / "large.bin";
  writeSource(source, megabytes);

#ifdef SSL_PROVIDER
  const std::string sslProvider = SSL_PROVIDER;
#else
  const std::string sslProvider;
#endif
  std::printf("file: %zu MB, devices in two namespaces over veth pairs%s\n", megabytes,
              sslProvider.empty() ? ", no SSL provider built: without SSL only" : "");
  cpu_set_t cores;
  CPU_ZERO(&cores);
  sched_getaffinity(0, sizeof(cores), &cores);
  if (busy > 0)
    std::printf("busy runs: %d processes spinning on the %d cores this program may use\n", busy, CPU_COUNT(&cores));
  bool withSsl = !sslProvider.empty();
  double size = static_cast<double>(megabytes);
  std::vector<Round> quietRounds, busyRounds;
  for (int round = 0; round < rounds; ++round) {
    std::string label = "round " + std::to_string(round + 1);
    Round quiet = runRound(bridge, self, source, sslProvider, label.c_str());
    if (!quiet.ok)
      return 1;
    printRound(quiet, label.c_str(), size, withSsl);
    quietRounds.push_back(quiet);
    if (busy == 0)
      continue;
    std::string busyLabel = label + " busy";
    Round loaded;
    {
      Spinners spinners(busy);
      loaded = runRound(bridge, self, source, sslProvider, busyLabel.c_str());
    }
    if (!loaded.ok)
      return 1;
    printRound(loaded, busyLabel.c_str(), size, withSsl);
    busyRounds.push_back(loaded);
    std::printf("  ratios quiet: %s; busy (%d spinning): %s\n", ratios(quiet, withSsl).c_str(), busy,
                ratios(loaded, withSsl).c_str());
    std::fflush(stdout);
  }
  printSummary(quietRounds, busyRounds, withSsl);
  return 0;
}
