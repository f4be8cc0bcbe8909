// Moves one large file from device 0 to device 1 (two network namespaces joined over veth
// pairs) through the middleware, without and (with the real security provider) with SSL,
// then copies the same file over plain TCP between the same two namespaces, and prints the
// rates and their ratios to plain TCP.
//   FileTransfer_bench [size in MB, default 256] [rounds, default 1]
// Needs root for the namespaces; says why and ends with 0 where they cannot be made.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NetnsBridge.h"
#include "SessionTestSupport.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::DeviceHost;
using testsupport::NetnsBridge;
using Clock = std::chrono::steady_clock;

const int kTcpPort = 7931;
const auto kTransferLimit = std::chrono::minutes(2);

// --tcp-recv <port> <file>: accepts one connection and writes what it brings to the file.
int tcpReceive(int port, const char *file) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  struct sockaddr_in local = {};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<unsigned short>(port));
  if (bind(listener, reinterpret_cast<struct sockaddr *>(&local), sizeof(local)) != 0 || listen(listener, 1) != 0)
    return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  int peer = accept(listener, nullptr, nullptr);
  FILE *out = std::fopen(file, "wb");
  if (peer < 0 || out == nullptr)
    return 1;
  std::vector<char> buffer(64 * 1024);
  for (ssize_t got; (got = read(peer, buffer.data(), buffer.size())) > 0;)
    std::fwrite(buffer.data(), 1, static_cast<size_t>(got), out);
  std::fclose(out);
  close(peer);
  close(listener);
  return 0;
}

// --tcp-send <ip> <port> <file>
int tcpSend(const char *ip, int port, const char *file) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in target = {};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<unsigned short>(port));
  inet_pton(AF_INET, ip, &target.sin_addr);
  FILE *in = std::fopen(file, "rb");
  if (in == nullptr || connect(fd, reinterpret_cast<struct sockaddr *>(&target), sizeof(target)) != 0)
    return 1;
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

double seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

// Seconds for the middleware to move the file, or a negative value on failure. With a
// provider each device makes its own certificate first, and the peers talk over SSL.
double middlewareRun(const NetnsBridge &bridge, const fs::path &source, const fs::path &target,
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
        return -1;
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
    return -1;
  }
  receiver.command("policy 1 accept " + target.string(), "policy");
  auto start = Clock::now();
  std::string answer = sender.command("offer 1 " + firstArrival(sender) + " " + source.string(), "offered");
  if (answer.rfind("offered 0 ", 0) != 0) {
    std::fprintf(stderr, "offer failed: %s\n", answer.c_str());
    return -1;
  }
  // TRANSFER_COMPLETE (11) on the receiving side: the file is stored.
  bool done = receiver.until([&] { return hasStatus(receiver, 11) || hasStatus(receiver, 12); }, kTransferLimit);
  double elapsed = seconds(Clock::now() - start);
  if (!done || !hasStatus(receiver, 11)) {
    std::fprintf(stderr, "the transfer did not complete\n%s%s", sender.transcript().c_str(),
                 receiver.transcript().c_str());
    return -1;
  }
  return elapsed;
}

// Seconds for a plain TCP copy between the same two namespaces, or a negative value.
double tcpRun(const NetnsBridge &bridge, const std::string &self, const fs::path &source, const fs::path &target) {
  std::string receive =
      "ip netns exec " + bridge.device(1) + " " + self + " --tcp-recv " + std::to_string(kTcpPort) + " " +
      target.string();
  FILE *receiver = popen(receive.c_str(), "r");
  char line[64] = {};
  if (receiver == nullptr || std::fgets(line, sizeof(line), receiver) == nullptr) {
    if (receiver != nullptr)
      pclose(receiver);
    return -1;
  }
  std::string send = "ip netns exec " + bridge.device(0) + " " + self + " --tcp-send " + NetnsBridge::address(1) +
                     " " + std::to_string(kTcpPort) + " " + source.string();
  auto start = Clock::now();
  int sent = std::system(send.c_str());
  int received = pclose(receiver);
  double elapsed = seconds(Clock::now() - start);
  return sent == 0 && received == 0 ? elapsed : -1;
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::string(argv[1]) == "--tcp-recv")
    return tcpReceive(std::atoi(argv[2]), argv[3]);
  if (argc == 5 && std::string(argv[1]) == "--tcp-send")
    return tcpSend(argv[2], std::atoi(argv[3]), argv[4]);

  size_t megabytes = argc > 1 ? static_cast<size_t>(std::atol(argv[1])) : 256;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 1;
  if (megabytes == 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: %s [size in MB] [rounds]\n", argv[0]);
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
  for (int round = 0; round < rounds; ++round) {
    testsupport::TempDir middlewareTarget, sslTarget, tcpTarget;
    double middleware = middlewareRun(bridge, source, middlewareTarget.path(), "");
    bool middlewareOk = middleware > 0 && sameContent(source, middlewareTarget.path() / "large.bin");
    double ssl = 0;
    bool sslOk = true;
    if (!sslProvider.empty()) {
      ssl = middlewareRun(bridge, source, sslTarget.path(), sslProvider);
      sslOk = ssl > 0 && sameContent(source, sslTarget.path() / "large.bin");
    }
    double tcp = tcpRun(bridge, self, source, tcpTarget.path() / "large.bin");
    bool tcpOk = tcp > 0 && sameContent(source, tcpTarget.path() / "large.bin");
    if (!middlewareOk || !sslOk || !tcpOk) {
      std::printf("round %d failed: middleware %s, with SSL %s, plain TCP %s\n", round + 1,
                  middlewareOk ? "ok" : "failed", sslOk ? "ok" : "failed", tcpOk ? "ok" : "failed");
      return 1;
    }
    double size = static_cast<double>(megabytes);
    double tcpRate = size / tcp, middlewareRate = size / middleware;
    std::printf("round %d: plain TCP %.2f s = %.1f MB/s; middleware %.2f s = %.1f MB/s, ratio %.3f", round + 1, tcp,
                tcpRate, middleware, middlewareRate, middlewareRate / tcpRate);
    if (!sslProvider.empty())
      std::printf("; with SSL %.2f s = %.1f MB/s, ratio %.3f", ssl, size / ssl, size / ssl / tcpRate);
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}
