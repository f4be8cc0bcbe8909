// The IPsec policy manager with the kernel backend of the IPsec tools, between two devices in
// network namespaces on a bridge: the sharing traffic crosses as ESP both ways, a protected
// peer takes nothing in the clear, a restart agrees fresh keys and the earlier run's packets are
// dropped, a counter at its 32-bit end runs on, IPv6 sharing traffic never crosses in the clear,
// a removed peer and a crashed run leave nothing in the kernel, what others installed stays,
// and the key is written nowhere. The ESP cases need a kernel with ESP and AES-GCM and skip,
// saying so, without (inside the test VM that is a failure).
#include "KernelFeature.h"
#include "NEB_CIpsecManager.h"
#include "NetcfgMachine.h"
#include "NetnsBridge.h"
#include "TempDir.h"
#include "win32_registry.h"
#include "xfrm/EspKeys.h"
#include "xfrm/XfrmSocket.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/netlink.h>
#include <linux/xfrm.h>
#include <netinet/ip6.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace {

const char *const kKey = "5f1e0c2d9a8b7c6d5e4f30211203f4e5d6c7b8a99a8b7c6d5e4f302112039999";
const char *const kNextKey = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";
const char kMarker[] = "SHARED-FOLDER-CONTENT-";

// Fresh keys apart from the others: kKey with its last eight digits the number's.
std::string keyFor(unsigned number) {
  char digits[9];
  snprintf(digits, sizeof(digits), "%08x", number);
  return std::string(kKey).substr(0, 56) + digits;
}

in_addr address(const std::string &text) {
  in_addr result{};
  inet_pton(AF_INET, text.c_str(), &result);
  return result;
}

// Everything that crosses the bridge to and from device A while it runs, read from a packet
// socket on A's bridge port in the hub.
class BridgeCapture {
public:
  explicit BridgeCapture(const std::string &hub) {
    int ns = open(("/run/netns/" + hub).c_str(), O_RDONLY | O_CLOEXEC);
    std::thread opener([&] {
      if (ns >= 0 && setns(ns, CLONE_NEWNET) == 0) {
        // Every protocol: a bridge port's frames reach no protocol's own taps.
        m_fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
        sockaddr_ll link{};
        link.sll_family = AF_PACKET;
        link.sll_protocol = htons(ETH_P_ALL);
        link.sll_ifindex = static_cast<int>(if_nametoindex("p0")); // device A's port: each frame once
        if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr *>(&link), sizeof(link)) != 0) {
          close(m_fd);
          m_fd = -1;
        }
      }
    });
    opener.join();
    if (ns >= 0)
      close(ns);
    timeval wait{0, 100000};
    if (m_fd >= 0)
      setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    m_reader = std::thread([this] { read(); });
  }
  ~BridgeCapture() { stop(); }
  bool ok() const { return m_fd >= 0; }
  void stop() {
    m_stop = true;
    if (m_reader.joinable())
      m_reader.join();
    if (m_fd >= 0)
      close(m_fd);
    m_fd = -1;
  }
  std::atomic<int> esp{0};
  std::atomic<int> clearSharingSegments{0}; // TCP 139 or 445 with payload, in the clear
  std::atomic<int> ipv6SharingSegments{0};  // TCP 139 or 445 over IPv6, any
  std::atomic<bool> markerSeen{false};
  std::string firstEspFrameFromA; // the whole Ethernet frame; read after stop()

private:
  void read() {
    unsigned char frame[65536];
    while (!m_stop && m_fd >= 0) {
      sockaddr_ll from{};
      socklen_t size = sizeof(from);
      ssize_t got = recvfrom(m_fd, frame, sizeof(frame), 0, reinterpret_cast<sockaddr *>(&from), &size);
      if (got <= ETH_HLEN)
        continue;
      std::string bytes(reinterpret_cast<const char *>(frame), static_cast<size_t>(got));
      markerSeen = markerSeen || bytes.find(kMarker) != std::string::npos;
      if (from.sll_protocol == htons(ETH_P_IP))
        inspect(frame + ETH_HLEN, static_cast<size_t>(got) - ETH_HLEN, bytes);
      else if (from.sll_protocol == htons(ETH_P_IPV6))
        inspectIpv6(frame + ETH_HLEN, static_cast<size_t>(got) - ETH_HLEN);
    }
  }
  void countSharing(const tcphdr *tcp, size_t payload, bool ipv6) {
    for (uint16_t port : {uint16_t(139), uint16_t(445)}) {
      if (ntohs(tcp->source) != port && ntohs(tcp->dest) != port)
        continue;
      if (payload > 0)
        ++clearSharingSegments;
      if (ipv6)
        ++ipv6SharingSegments;
    }
  }
  void inspect(const unsigned char *packet, size_t size, const std::string &frame) {
    if (size < 20)
      return;
    const auto *ip = reinterpret_cast<const iphdr *>(packet);
    size_t header = ip->ihl * 4u;
    if (ip->protocol == IPPROTO_ESP) {
      ++esp;
      if (firstEspFrameFromA.empty() && ip->saddr == address(testsupport::NetnsBridge::address(0)).s_addr)
        firstEspFrameFromA = frame;
    }
    if (ip->protocol != IPPROTO_TCP || size < header + sizeof(tcphdr))
      return;
    const auto *tcp = reinterpret_cast<const tcphdr *>(packet + header);
    countSharing(tcp, ntohs(ip->tot_len) - header - tcp->doff * 4u, false);
  }
  void inspectIpv6(const unsigned char *packet, size_t size) {
    if (size < sizeof(ip6_hdr) + sizeof(tcphdr))
      return;
    const auto *ip = reinterpret_cast<const ip6_hdr *>(packet);
    if (ip->ip6_nxt == IPPROTO_ESP)
      ++esp;
    if (ip->ip6_nxt != IPPROTO_TCP)
      return;
    const auto *tcp = reinterpret_cast<const tcphdr *>(packet + sizeof(ip6_hdr));
    countSharing(tcp, ntohs(ip->ip6_plen) - tcp->doff * 4u, true);
  }
  int m_fd = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_reader;
};

class IpsecXfrmTest : public netcfgtest::NetcfgMachine {
protected:
  void SetUp() override {
    if (!m_bridge.ok())
      MARVANE_KERNEL_SKIP(m_bridge.why());
    setenv("MARVANE_IPSEC_BACKEND", "xfrm", 1);
    LUM_CError::m_pcErrorHandlerGlb->setTraceMask(0x00200000);
    installAgent(SERVICE_DEMAND_START, SERVICE_RUNNING);
    useWindows("xp-sp2");
  }
  void TearDown() override {
    if (m_manager)
      inA([&] { m_manager->shutdown(); });
    unsetenv("MARVANE_IPSEC_BACKEND");
    NetcfgMachine::TearDown();
  }

  void inA(const std::function<void()> &work) { ASSERT_TRUE(m_bridge.runInside(0, work)); }
  std::string ipOf(int device) const { return testsupport::NetnsBridge::address(device); }

  // What the kernel of a device holds ("state" or "policy"), as the ip tool lists it.
  std::string xfrm(int device, const char *what) {
    return testsupport::NetnsBridge::output({"ip", "-n", m_bridge.device(device), "xfrm", what});
  }

  // Whether this kernel has ESP with AES-GCM: a state is made and removed again in device B.
  bool kernelHasEsp() {
    int result = 0;
    m_bridge.runInside(1, [&] {
      xfrm::XfrmSocket socket;
      xfrm::EspKeys keys;
      keys.spi = 0x4242;
      result = socket.addState(address(ipOf(0)), address(ipOf(1)), keys);
      if (result == 0)
        socket.deleteState(address(ipOf(1)), keys.spi);
    });
    return result == 0;
  }

  // Device B protects its side with the tool itself: its own machine folder, the key on standard input.
  bool protectB(const std::string &key = kKey) {
    std::string output;
    return runToolOnB(key, output) == 0;
  }

  // The tool's run of protectB: its exit code (-1 when it did not end), what it printed in `output`.
  int runToolOnB(const std::string &key, std::string &output) {
    std::string home = m_peerHome.path().string();
    std::string tool = win32::installFolder() + "/ipseccmdsp2";
    std::string a = ipOf(0);
    std::vector<std::string> argv = {"/usr/bin/env", "MARVANE_HOME=" + home, "MARVANE_IPSEC_BACKEND=xfrm", tool,
                                     "-f", "0+" + a + ":139:TCP", "0:139+" + a + "::TCP", "0+" + a + ":445:TCP",
                                     "0:445+" + a + "::TCP", "-n", "esp[3des,sha]100000K/900S", "-a", "PRESHARE:-",
                                     "-w", "REG", "-p", "Peer IPsec Policy - 1", "-r", "Marvane Rule - " + a, "-x"};
    int input[2], printed[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0)
      return -1;
    if (pipe2(printed, O_CLOEXEC) != 0) {
      close(input[0]);
      close(input[1]);
      return -1;
    }
    win32::SpawnOptions options;
    options.inputFd = input[0];
    options.outputFd = printed[1];
    int exitCode = -1;
    m_bridge.runInside(1, [&] {
      pid_t pid = -1;
      const bool started = win32::spawnProcess(argv, options, pid) == ERROR_SUCCESS;
      close(printed[1]);
      printed[1] = -1;
      // A VM without acceleration on a busy machine runs the tool slowly; one that still has not
      // ended is stopped, so that nothing it does later changes what the test reads.
      if (started &&
          win32::waitForProcess(pid, 120000, printed[0], &output, input[1], key + "\n", &exitCode) !=
              win32::WaitOutcome::Ended) {
        win32::terminateProcess(pid);
        exitCode = -1;
      }
    });
    for (int fd : {input[0], input[1], printed[0], printed[1]})
      if (fd >= 0)
        close(fd);
    return exitCode;
  }

  // Device A's tool protecting B with the key for the manager's first policy, as the manager runs
  // it, stopped by SIGKILL once the kernel answered its killAfter-th request: true when it was
  // stopped so, false when it ended before.
  bool protectBStoppedAfter(int killAfter, const std::string &key) {
    const std::string b = ipOf(1);
    const std::vector<std::string> argv = {
        "/usr/bin/env", "LD_PRELOAD=" + killAfterRequestsLibrary(),
        "MARVANE_TEST_KILL_AFTER_REQUEST=" + std::to_string(killAfter), win32::installFolder() + "/ipseccmdsp2",
        "-f", "0+" + b + ":139:TCP", "0:139+" + b + "::TCP", "0+" + b + ":445:TCP", "0:445+" + b + "::TCP", "-n",
        "esp[3des,sha]100000K/900S", "-a", "PRESHARE:-", "-w", "REG", "-p", "Test IPsec Policy - 1", "-r",
        "Marvane Rule - " + b, "-x"};
    int input[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0)
      return false;
    win32::SpawnOptions options;
    options.inputFd = input[0];
    int exitCode = -1;
    m_bridge.runInside(0, [&] {
      pid_t pid = -1;
      if (win32::spawnProcess(argv, options, pid) == ERROR_SUCCESS)
        win32::waitForProcess(pid, 60000, -1, nullptr, input[1], key + "\n", &exitCode);
    });
    close(input[0]);
    close(input[1]);
    return exitCode == 128 + SIGKILL;
  }

  // The stopping library by a name the loader takes whole: LD_PRELOAD splits its list at blanks
  // and colons, which a checkout's path may hold.
  std::string killAfterRequestsLibrary() {
    const std::filesystem::path link = m_preloadFolder / "kill_after_requests.so";
    std::error_code ignored;
    if (!std::filesystem::is_symlink(link, ignored))
      std::filesystem::create_symlink(KILL_AFTER_REQUESTS_LIBRARY, link, ignored);
    return link.string();
  }

  // A with the manager and B with the tool protect their traffic with the key.
  void protectBoth(const char *key = kKey) {
    m_manager = NEB_CIpsecManager::getInstance();
    int result = -1;
    inA([&] { result = m_manager->initialize(_T("Test"), false, 0); });
    ASSERT_EQ(result, 0);
    inA([&] { result = m_manager->createIpsecAssociation(address(ipOf(1)), key); });
    ASSERT_EQ(result, 0);
    ASSERT_TRUE(protectB(key));
  }

  // Sends size bytes from one device to a port of the other (at the address given, IPv4 by
  // default) and answers what arrived: "whole", or "got <n> of <size>" and which way stalled
  // where. Each side gives up once nothing moved for waitSeconds (a transfer that is expected to
  // be refused waits only a few seconds), and the whole transfer once six times that passed.
  std::string transfer(int from, int to, uint16_t port, size_t size, std::string toAddress = "", int waitSeconds = 20) {
    if (toAddress.empty())
      toAddress = ipOf(to);
    sockaddr_storage target{};
    socklen_t targetSize = 0;
    if (toAddress.find(':') == std::string::npos) {
      auto *v4 = reinterpret_cast<sockaddr_in *>(&target);
      v4->sin_family = AF_INET;
      v4->sin_port = htons(port);
      v4->sin_addr = address(toAddress);
      targetSize = sizeof(sockaddr_in);
    } else {
      auto *v6 = reinterpret_cast<sockaddr_in6 *>(&target);
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(port);
      inet_pton(AF_INET6, toAddress.c_str(), &v6->sin6_addr);
      targetSize = sizeof(sockaddr_in6);
    }
    int listener = -1;
    m_bridge.runInside(to, [&] {
      listener = socket(target.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
      int on = 1;
      setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
      if (bind(listener, reinterpret_cast<sockaddr *>(&target), targetSize) != 0 || listen(listener, 1) != 0) {
        close(listener);
        listener = -1;
      }
    });
    if (listener < 0)
      return "no listener";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6 * waitSeconds);
    // Milliseconds to wait for the next progress: waitSeconds, or what is left of the whole.
    auto nextWait = [&] {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      return static_cast<int>(std::max<long long>(0, std::min<long long>(left.count(), waitSeconds * 1000LL)));
    };
    std::string received, receiverStall;
    std::thread server([&] {
      pollfd waiting{listener, POLLIN, 0};
      int peer = poll(&waiting, 1, nextWait()) == 1 ? accept(listener, nullptr, nullptr) : -1;
      if (peer < 0)
        receiverStall = "no connection arrived";
      char buffer[8192];
      while (peer >= 0) {
        pollfd reading{peer, POLLIN, 0};
        if (poll(&reading, 1, nextWait()) != 1) {
          receiverStall = "nothing more arrived";
          break;
        }
        ssize_t got = recv(peer, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (got > 0)
          received.append(buffer, static_cast<size_t>(got));
        else if (got == 0 || (errno != EAGAIN && errno != EINTR))
          break;
      }
      if (peer >= 0)
        close(peer);
    });
    std::string payload;
    while (payload.size() < size)
      payload += kMarker + std::to_string(payload.size()) + "\n";
    size_t handed = 0;
    std::string senderStall;
    m_bridge.runInside(from, [&] {
      int client = socket(target.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
      timeval wait{waitSeconds, 0};
      setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
      if (connect(client, reinterpret_cast<sockaddr *>(&target), targetSize) != 0)
        senderStall = std::string("could not connect (") + strerror(errno) + ")";
      while (senderStall.empty() && handed < payload.size()) {
        pollfd writing{client, POLLOUT, 0};
        ssize_t sent = poll(&writing, 1, nextWait()) == 1
                           ? send(client, payload.data() + handed, payload.size() - handed, MSG_NOSIGNAL | MSG_DONTWAIT)
                           : 0;
        if (sent > 0)
          handed += static_cast<size_t>(sent);
        else if (sent == 0 || (errno != EAGAIN && errno != EINTR))
          senderStall = "could send no more after " + std::to_string(handed) + " bytes";
      }
      close(client);
    });
    server.join();
    close(listener);
    if (received == payload)
      return "whole";
    const std::string way = std::string(1, char('A' + from)) + " to " + std::string(1, char('A' + to)) + " (port " +
                            std::to_string(port) + ")";
    std::string stalled = "got " + std::to_string(received.size()) + " of " + std::to_string(payload.size()) + ": " +
                          way + " stalled";
    if (!senderStall.empty())
      stalled += "; the sender " + senderStall;
    if (!receiverStall.empty())
      stalled += "; at the receiver " + receiverStall;
    return stalled + " within " + std::to_string(waitSeconds) + " s";
  }

  // The SPIs of the ESP states a device holds, in the order the ip tool lists them.
  std::vector<std::string> spis(int device) {
    std::vector<std::string> found;
    std::string text = xfrm(device, "state");
    std::regex spi("spi (0x[0-9a-f]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), spi); it != std::sregex_iterator(); ++it)
      found.push_back((*it)[1]);
    return found;
  }

  // The outbound counter of device A's state towards B (its lower 32 bits), -1 when not found.
  long counterTowardsB() {
    std::string details = testsupport::NetnsBridge::output({"ip", "-s", "-n", m_bridge.device(0), "xfrm", "state"});
    size_t start = details.find("src " + ipOf(0) + " dst " + ipOf(1));
    if (start == std::string::npos)
      return -1;
    size_t end = details.find("\nsrc ", start);
    std::string block = details.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::smatch found;
    if (!std::regex_search(block, found, std::regex("oseq (0x[0-9a-f]+)")))
      return -1;
    return std::stol(found[1], nullptr, 16);
  }

  // One counter of a device's IPsec statistics (/proc/net/xfrm_stat).
  long xfrmStat(int device, const std::string &name) {
    std::istringstream lines(
        testsupport::NetnsBridge::output({"ip", "netns", "exec", m_bridge.device(device), "cat", "/proc/net/xfrm_stat"}));
    std::string key;
    long value = 0;
    while (lines >> key >> value)
      if (key == name)
        return value;
    return -1;
  }

  // Sends a frame recorded on A's bridge port to device B again, through B's port of the hub.
  bool replayToB(const std::string &frame) {
    bool sent = false;
    int ns = open(("/run/netns/" + m_bridge.hub()).c_str(), O_RDONLY | O_CLOEXEC);
    std::thread sender([&] {
      if (ns < 0 || setns(ns, CLONE_NEWNET) != 0)
        return;
      int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
      sockaddr_ll link{};
      link.sll_family = AF_PACKET;
      link.sll_ifindex = static_cast<int>(if_nametoindex("p1"));
      link.sll_halen = ETH_ALEN;
      memcpy(link.sll_addr, frame.data(), ETH_ALEN);
      sent = fd >= 0 && link.sll_ifindex > 0 &&
             sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr *>(&link), sizeof(link)) ==
                 ssize_t(frame.size());
      if (fd >= 0)
        close(fd);
    });
    sender.join();
    if (ns >= 0)
      close(ns);
    return sent;
  }

  // Moves the outbound counter of one of device A's states (found by its SPI) to a value, as if
  // that many packets had gone: the kernel's replay state is replaced (XFRM_MSG_NEWAE).
  bool setOutboundCounter(const std::string &spiText, uint32_t counter) {
    int error = -1;
    inA([&] {
      int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_XFRM);
      if (fd < 0)
        return;
      // The header, the association's identity, then the replay state with its 128-bit window.
      const size_t replaySize = sizeof(xfrm_replay_state_esn) + 4 * sizeof(uint32_t);
      alignas(nlmsghdr) unsigned char request[NLMSG_SPACE(sizeof(xfrm_aevent_id)) + NLA_HDRLEN + replaySize] = {};
      auto *header = reinterpret_cast<nlmsghdr *>(request);
      header->nlmsg_len = sizeof(request);
      header->nlmsg_type = XFRM_MSG_NEWAE;
      header->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | NLM_F_REPLACE;
      auto *id = static_cast<xfrm_aevent_id *>(NLMSG_DATA(header));
      id->sa_id.daddr.a4 = address(ipOf(1)).s_addr;
      id->sa_id.spi = htonl(static_cast<uint32_t>(std::stoul(spiText, nullptr, 16)));
      id->sa_id.family = AF_INET;
      id->sa_id.proto = IPPROTO_ESP;
      id->saddr.a4 = address(ipOf(0)).s_addr;
      auto *attribute = reinterpret_cast<nlattr *>(request + NLMSG_SPACE(sizeof(xfrm_aevent_id)));
      attribute->nla_type = XFRMA_REPLAY_ESN_VAL;
      attribute->nla_len = static_cast<uint16_t>(NLA_HDRLEN + replaySize);
      auto *replay = reinterpret_cast<xfrm_replay_state_esn *>(reinterpret_cast<unsigned char *>(attribute) + NLA_HDRLEN);
      replay->bmp_len = 4;
      replay->replay_window = 128;
      replay->oseq = counter;
      sockaddr_nl kernel{};
      kernel.nl_family = AF_NETLINK;
      if (sendto(fd, request, sizeof(request), 0, reinterpret_cast<sockaddr *>(&kernel), sizeof(kernel)) > 0) {
        alignas(nlmsghdr) char answer[1024];
        if (recv(fd, answer, sizeof(answer), 0) > 0 && reinterpret_cast<nlmsghdr *>(answer)->nlmsg_type == NLMSG_ERROR)
          error = reinterpret_cast<nlmsgerr *>(NLMSG_DATA(reinterpret_cast<nlmsghdr *>(answer)))->error;
      }
      close(fd);
    });
    return error == 0;
  }

  // Whether any file of a machine folder holds the key (as text, in either case, or its bytes).
  static bool keyInFiles(const std::filesystem::path &folder) {
    std::string upper = kKey;
    for (char &c : upper)
      c = static_cast<char>(toupper(c));
    std::string bytes, wide; // the registry keeps its strings as UTF-16
    for (size_t i = 0; i < 64; i += 2)
      bytes += static_cast<char>(std::stoi(std::string(kKey).substr(i, 2), nullptr, 16));
    for (char c : std::string(kKey))
      wide += std::string(1, c) + '\0';
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file())
        continue;
      std::ifstream file(entry.path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      if (text.find(kKey) != std::string::npos || text.find(upper) != std::string::npos ||
          text.find(bytes) != std::string::npos || text.find(wide) != std::string::npos)
        return true;
    }
    return false;
  }

  testsupport::NetnsBridge m_bridge{2};
  testsupport::TempDir m_peerHome; // device B's MARVANE_HOME (the process's own stays A's)
  testsupport::TempDir m_preloadFolder;
  NEB_CIpsecManager *m_manager = nullptr;
};

TEST_F(IpsecXfrmTest, SharingTrafficCrossesAsEspAndARemovedPeerOrACrashedRunLeavesNothing) {
  if (!kernelHasEsp())
    MARVANE_KERNEL_SKIP("this kernel has no ESP with AES-GCM (CONFIG_INET_ESP, CONFIG_CRYPTO_GCM)");
  netcfgtest::TraceCollector traces(0x00200000);
  m_manager = NEB_CIpsecManager::getInstance();
  int result = -1;
  inA([&] { result = m_manager->initialize(_T("Test"), false, 0); });
  ASSERT_EQ(result, 0);
  inA([&] { result = m_manager->createIpsecAssociation(address(ipOf(1)), kKey); });
  ASSERT_EQ(result, 0);
  ASSERT_TRUE(protectB());

  {
    BridgeCapture capture(m_bridge.hub());
    ASSERT_TRUE(capture.ok());
    EXPECT_EQ(transfer(0, 1, 445, 256 * 1024), "whole");
    capture.stop();
    EXPECT_GT(capture.esp, 0) << "the sharing traffic crossed as ESP";
    EXPECT_EQ(capture.clearSharingSegments, 0) << "no TCP 139/445 payload in the clear";
    EXPECT_FALSE(capture.markerSeen);
  }
  EXPECT_FALSE(keyInFiles(machine())) << "device A's machine folder";
  EXPECT_FALSE(keyInFiles(m_peerHome.path() / "machine")) << "device B's machine folder";
  EXPECT_EQ(traces.all().find(kKey), std::string::npos);

  inA([&] { result = m_manager->deleteAssociation(address(ipOf(1))); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(xfrm(0, "state"), "") << "the removed peer's states are gone";
  EXPECT_EQ(xfrm(0, "policy"), "") << "and its policies";

  // A run that crashes with the peer protected; the next start takes its kernel objects out.
  inA([&] { m_manager->shutdown(); });
  m_manager = nullptr;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int ns = open(("/run/netns/" + m_bridge.device(0)).c_str(), O_RDONLY | O_CLOEXEC);
    NEB_CIpsecManager *crashing = NEB_CIpsecManager::getInstance();
    bool ok = setns(ns, CLONE_NEWNET) == 0 && crashing->initialize(_T("Test"), false, 0) == 0 &&
              crashing->createIpsecAssociation(address(ipOf(1)), kNextKey) == 0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_NE(xfrm(0, "state"), "") << "the crashed run left its states";
  m_manager = NEB_CIpsecManager::getInstance();
  inA([&] { result = m_manager->initialize(_T("Test"), false, 0); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(xfrm(0, "state"), "") << "the start after the crash restored the kernel";
  EXPECT_EQ(xfrm(0, "policy"), "");
}

// The tests' transfer itself: over a path that takes the connection but drops its data, it ends
// within its time limit and says which way stalled; a path beside it carries its transfer whole.
TEST_F(IpsecXfrmTest, ATransferOverAStalledPathEndsWithinItsLimitNamingTheWay) {
  const uint16_t dropped[] = {139, 445}; // at device A, at device B: segments with data
  for (int device : {0, 1}) {
    const std::string netns = m_bridge.device(device);
    if (!testsupport::NetnsBridge::run({"ip", "netns", "exec", netns, "nft", "add table ip stall"}) ||
        !testsupport::NetnsBridge::run({"ip", "netns", "exec", netns, "nft",
                                        "add chain ip stall in { type filter hook input priority 0 ; }"}) ||
        !testsupport::NetnsBridge::run({"ip", "netns", "exec", netns, "nft",
                                        "add rule ip stall in tcp dport " + std::to_string(dropped[device]) +
                                            " meta length gt 100 drop"}))
      MARVANE_KERNEL_SKIP("nftables cannot filter inside a network namespace here");
  }
  struct Case {
    int from, to;
    uint16_t port;
    const char *way; // empty: not stalled
  } const cases[] = {{0, 1, 445, "A to B (port 445)"}, {1, 0, 139, "B to A (port 139)"}, {0, 1, 139, ""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + " port " + std::to_string(c.port));
    const auto started = std::chrono::steady_clock::now();
    const std::string result = transfer(c.from, c.to, c.port, 256 * 1024, "", 3);
    const auto took = std::chrono::steady_clock::now() - started;
    if (*c.way == '\0') {
      EXPECT_EQ(result, "whole");
      continue;
    }
    EXPECT_EQ(result.rfind("got 0 of ", 0), 0u) << result;
    EXPECT_NE(result.find(std::string(c.way) + " stalled"), std::string::npos) << result;
    EXPECT_LT(took, std::chrono::seconds(60)) << "a limit of 3 s without progress, 18 s in all";
  }
}

TEST_F(IpsecXfrmTest, SharingTrafficCrossesAsEspOnlyBothWaysOnBothPorts) {
  if (!kernelHasEsp())
    MARVANE_KERNEL_SKIP("this kernel has no ESP with AES-GCM (CONFIG_INET_ESP, CONFIG_CRYPTO_GCM)");
  ASSERT_NO_FATAL_FAILURE(protectBoth());
  struct Case {
    int from, to;
    uint16_t port;
  };
  for (const Case &c : {Case{0, 1, 139}, Case{0, 1, 445}, Case{1, 0, 139}, Case{1, 0, 445}}) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + " port " + std::to_string(c.port));
    BridgeCapture capture(m_bridge.hub());
    ASSERT_TRUE(capture.ok());
    EXPECT_EQ(transfer(c.from, c.to, c.port, 64 * 1024), "whole");
    capture.stop();
    EXPECT_GT(capture.esp, 0);
    EXPECT_EQ(capture.clearSharingSegments, 0) << "no TCP 139/445 payload in the clear";
    EXPECT_FALSE(capture.markerSeen);
  }
}

TEST_F(IpsecXfrmTest, AProtectedPeerTakesNoSharingTrafficInTheClear) {
  if (!kernelHasEsp())
    MARVANE_KERNEL_SKIP("this kernel has no ESP with AES-GCM (CONFIG_INET_ESP, CONFIG_CRYPTO_GCM)");
  EXPECT_EQ(transfer(0, 1, 445, 4096), "whole") << "in the clear before B protects anything";
  ASSERT_TRUE(protectB());
  for (uint16_t port : {uint16_t(139), uint16_t(445)})
    EXPECT_EQ(transfer(0, 1, port, 4096, "", 3).rfind("got 0 of ", 0), 0u) << "port " << port;
}

TEST_F(IpsecXfrmTest, ARestartAgreesAFreshKeyAndTheEarlierRunsPacketsAreDropped) {
  if (!kernelHasEsp())
    MARVANE_KERNEL_SKIP("this kernel has no ESP with AES-GCM (CONFIG_INET_ESP, CONFIG_CRYPTO_GCM)");
  ASSERT_NO_FATAL_FAILURE(protectBoth());
  std::string recorded;
  {
    BridgeCapture capture(m_bridge.hub());
    ASSERT_TRUE(capture.ok());
    ASSERT_EQ(transfer(0, 1, 445, 16 * 1024), "whole");
    capture.stop();
    recorded = capture.firstEspFrameFromA;
  }
  ASSERT_FALSE(recorded.empty()) << "an ESP packet from A was recorded";
  const std::vector<std::string> before = spis(0);
  ASSERT_EQ(before.size(), 2u);

  // Replayed within the same run: the replay window drops it.
  long replays = xfrmStat(1, "XfrmInStateSeqError");
  ASSERT_TRUE(replayToB(recorded));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (xfrmStat(1, "XfrmInStateSeqError") == replays && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GT(xfrmStat(1, "XfrmInStateSeqError"), replays);

  // A restarts: the earlier key is not installed again; a fresh one is.
  netcfgtest::TraceCollector traces(0x00200000);
  inA([&] { m_manager->shutdown(); });
  m_manager = NEB_CIpsecManager::getInstance();
  int result = -1;
  inA([&] { result = m_manager->initialize(_T("Test"), false, 0); });
  ASSERT_EQ(result, 0);
  EXPECT_EQ(xfrm(0, "state"), "");
  inA([&] { result = m_manager->createIpsecAssociation(address(ipOf(1)), kKey); });
  EXPECT_EQ(result, NEB_CIpsecManager_TOOL_FAILED);
  EXPECT_NE(traces.all().find("installed before"), std::string::npos) << traces.all();
  EXPECT_EQ(xfrm(0, "state"), "");
  inA([&] { result = m_manager->createIpsecAssociation(address(ipOf(1)), kNextKey); });
  ASSERT_EQ(result, 0);
  ASSERT_TRUE(protectB(kNextKey));
  const std::vector<std::string> after = spis(0);
  ASSERT_EQ(after.size(), 2u);
  for (const auto &spi : after)
    EXPECT_EQ(std::count(before.begin(), before.end(), spi), 0) << spi << " of the earlier run";

  // The earlier run's packet finds no state to open it.
  long unknown = xfrmStat(1, "XfrmInNoStates");
  ASSERT_TRUE(replayToB(recorded));
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (xfrmStat(1, "XfrmInNoStates") == unknown && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GT(xfrmStat(1, "XfrmInNoStates"), unknown);
  EXPECT_EQ(transfer(0, 1, 445, 16 * 1024), "whole");
}

TEST_F(IpsecXfrmTest, ACounterAtTheEndOfItsLowerHalfRunsOn) {
  if (!kernelHasEsp())
    MARVANE_KERNEL_SKIP("this kernel has no ESP with AES-GCM (CONFIG_INET_ESP, CONFIG_CRYPTO_GCM)");
  ASSERT_NO_FATAL_FAILURE(protectBoth());
  std::smatch found;
  std::string states = xfrm(0, "state");
  ASSERT_TRUE(std::regex_search(states, found, std::regex("src " + ipOf(0) + " dst " + ipOf(1) + "\\s+proto esp spi (0x[0-9a-f]+)")))
      << states;
  // 200 packets before the 32-bit counter ends; half a megabyte takes over 300.
  ASSERT_TRUE(setOutboundCounter(found[1], 0xFFFFFFFFu - 200));
  EXPECT_EQ(transfer(0, 1, 445, 512 * 1024), "whole");
  EXPECT_EQ(xfrmStat(0, "XfrmOutStateSeqError"), 0);
  std::string details = testsupport::NetnsBridge::output({"ip", "-s", "-n", m_bridge.device(0), "xfrm", "state"});
  EXPECT_NE(details.find("oseq-hi 0x1"), std::string::npos) << "the counter went on past 2^32:\n" << details;
}

TEST_F(IpsecXfrmTest, SharingTrafficBetweenProtectedPeersNeverCrossesIpv6InTheClear) {
  if (!kernelHasEsp())
    MARVANE_KERNEL_SKIP("this kernel has no ESP with AES-GCM (CONFIG_INET_ESP, CONFIG_CRYPTO_GCM)");
  const std::string a6 = "fd77::1", b6 = "fd77::2";
  for (int device : {0, 1})
    ASSERT_TRUE(testsupport::NetnsBridge::run({"ip", "-n", m_bridge.device(device), "addr", "add",
                                              (device == 0 ? a6 : b6) + "/64", "dev", "eth0", "nodad"}));
  EXPECT_EQ(transfer(0, 1, 445, 4096, b6), "whole") << "IPv6 reaches B before anything is protected";
  ASSERT_NO_FATAL_FAILURE(protectBoth());
  BridgeCapture capture(m_bridge.hub());
  ASSERT_TRUE(capture.ok());
  EXPECT_NE(transfer(0, 1, 445, 4096, b6, 3), "whole");
  EXPECT_NE(transfer(1, 0, 139, 4096, a6, 3), "whole");
  EXPECT_EQ(transfer(0, 1, 445, 4096), "whole") << "over IPv4, protected";
  capture.stop();
  EXPECT_EQ(capture.ipv6SharingSegments, 0) << "no sharing segment over IPv6";
  EXPECT_FALSE(capture.markerSeen);
  // With the last peer gone, IPv6 carries the sharing ports again.
  int result = -1;
  inA([&] { result = m_manager->deleteAssociation(address(ipOf(1))); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(xfrm(0, "policy"), "");
}

// The manager removes a peer by moving the others into a new policy rule by rule; their states
// stay as they are, counters running on, since a key is never installed twice.
TEST_F(IpsecXfrmTest, RemovingOnePeerLeavesTheOthersStatesRunningOn) {
  if (!kernelHasEsp())
    MARVANE_KERNEL_SKIP("this kernel has no ESP with AES-GCM (CONFIG_INET_ESP, CONFIG_CRYPTO_GCM)");
  const std::string others[] = {"10.77.0.5", "10.77.0.6"}; // peers that need not answer
  int round = 0;
  for (const char *windows : {"xp-sp2", "2000"}) {
    SCOPED_TRACE(windows);
    useWindows(windows);
    auto key = [&](int peer) {
      char suffix[8];
      snprintf(suffix, sizeof(suffix), "%02x%02x", round, peer);
      return std::string(60, 'c') + suffix;
    };
    m_manager = NEB_CIpsecManager::getInstance();
    int result = -1;
    inA([&] { result = m_manager->initialize(_T("Test"), false, 0); });
    ASSERT_EQ(result, 0);
    inA([&] { result = m_manager->createIpsecAssociation(address(ipOf(1)), key(0).c_str()); });
    ASSERT_EQ(result, 0);
    ASSERT_TRUE(protectB(key(0)));
    for (int i : {0, 1}) {
      inA([&] { result = m_manager->createIpsecAssociation(address(others[i]), key(i + 1).c_str()); });
      ASSERT_EQ(result, 0) << others[i];
    }
    ASSERT_EQ(transfer(0, 1, 445, 16 * 1024), "whole");
    const std::vector<std::string> before = spis(0);
    ASSERT_EQ(before.size(), 6u);
    const long counter = counterTowardsB();
    ASSERT_GT(counter, 0);

    inA([&] { result = m_manager->deleteAssociation(address(others[0])); });
    EXPECT_EQ(result, 0);
    const std::vector<std::string> after = spis(0);
    EXPECT_EQ(after.size(), 4u);
    for (const auto &spi : after)
      EXPECT_EQ(std::count(before.begin(), before.end(), spi), 1) << spi;
    EXPECT_EQ(counterTowardsB(), counter) << "the state towards B was not made again";
    EXPECT_EQ(transfer(0, 1, 445, 16 * 1024), "whole");

    inA([&] { m_manager->shutdown(); });
    m_manager = nullptr;
    EXPECT_EQ(xfrm(0, "state"), "");
    ++round;
  }
}

TEST_F(IpsecXfrmTest, AnInstallThatCannotCompleteLeavesNothingAndOthersObjectsStay) {
  // Someone else's policies: one on a selector the rule needs, one apart.
  for (const char *port : {"445", "22"})
    ASSERT_TRUE(testsupport::NetnsBridge::run({"ip", "-n", m_bridge.device(0), "xfrm", "policy", "add", "src",
                                              ipOf(0) + "/32", "dst", ipOf(1) + "/32", "proto", "tcp", "dport", port,
                                              "dir", "out", "priority", "5", "tmpl", "proto", "esp", "mode",
                                              "transport"}));
  const std::string before = xfrm(0, "policy");
  netcfgtest::TraceCollector traces(0x00200000);
  m_manager = NEB_CIpsecManager::getInstance();
  int result = -1;
  inA([&] { result = m_manager->initialize(_T("Test"), false, 0); });
  ASSERT_EQ(result, 0);
  inA([&] { result = m_manager->createIpsecAssociation(address(ipOf(1)), kKey); });
  EXPECT_EQ(result, NEB_CIpsecManager_TOOL_FAILED);
  EXPECT_NE(traces.all().find("not ours"), std::string::npos) << "refused for the policy of someone else:\n"
                                                               << traces.all();
  EXPECT_EQ(xfrm(0, "policy"), before) << "only the others' policies, unchanged";
  EXPECT_EQ(xfrm(0, "state"), "");
  inA([&] { result = m_manager->deleteAllAssociations(); });
  EXPECT_EQ(xfrm(0, "policy"), before);
  EXPECT_FALSE(keyInFiles(machine())) << "the machine folder (policy store, tool log)";
  EXPECT_EQ(traces.all().find(kKey), std::string::npos);
}

// The record of used keys as the tool keeps it in device A's policy store: a value's type and
// bytes written as they are (type 0: no such value), and read back.
const char kPolicyStore[] = "SOFTWARE\\Policies\\Microsoft\\Windows\\IPSec\\Policy\\Local";

bool writeStoreValue(const char *name, DWORD type, const std::string &bytes) {
  HKEY store = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kPolicyStore, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &store, nullptr) !=
      ERROR_SUCCESS)
    return false;
  LONG result = type == 0 ? (RegDeleteValueA(store, name), ERROR_SUCCESS)
                          : RegSetValueExA(store, name, 0, type, reinterpret_cast<const BYTE *>(bytes.data()),
                                           static_cast<DWORD>(bytes.size()));
  RegCloseKey(store);
  return result == ERROR_SUCCESS;
}

// "<type>:<bytes>", or "none".
std::string readStoreValue(const char *name) {
  HKEY store = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPolicyStore, 0, KEY_READ, &store) != ERROR_SUCCESS)
    return "no store";
  DWORD type = 0, size = 0;
  std::string bytes;
  LONG result = RegQueryValueExA(store, name, nullptr, &type, nullptr, &size);
  if (result == ERROR_SUCCESS) {
    bytes.resize(size);
    result = RegQueryValueExA(store, name, nullptr, &type, reinterpret_cast<BYTE *>(bytes.data()), &size);
    bytes.resize(size);
  }
  RegCloseKey(store);
  return result == ERROR_SUCCESS ? std::to_string(type) + ":" + bytes : "none";
}

// A record of used keys that is anything but a well-formed list refuses every install, naming
// the record and what an administrator can do; nothing reaches the kernel and the record is left
// as it was. The records of associations beside it are there once a key was installed, also as an
// empty list after the last peer left: beside them (as beside records that are no list of the
// tool's own) an empty or missing record of used keys is damage, and the next run, after those
// records were taken out, refuses as well. A well-formed list lets a fresh key in and gains its
// fingerprints.
TEST_F(IpsecXfrmTest, ADamagedRecordOfUsedKeysRefusesEveryInstallAndNothingReachesTheKernel) {
  const bool esp = kernelHasEsp();
  const std::string first(32, 'a'), second = "0123456789abcdef0123456789abcdef", z(1, '\0');
  // What a run that installed another peer recorded, and one that was stopped before it was done.
  const std::string other = "10.77.0.9 " + ipOf(0) + " 4096 4097 0+10.77.0.9:445:TCP 0:445+10.77.0.9::TCP";
  const std::string association = other + z + z, intent = "intent " + other + z + z;
  struct Case {
    const char *what;
    DWORD type; // 0: no value
    std::string bytes;
    bool damaged;
    std::string records = std::string(2, '\0'); // KernelAssociations beside it
    DWORD recordsType = REG_MULTI_SZ;           // 0: no such value
  } const cases[] = {
      {"retyped as a plain string", REG_SZ, first + z, true},
      {"retyped as bytes", REG_BINARY, first + z + second + z + z, true},
      {"an empty item before the list", REG_MULTI_SZ, z + first + z + second + z + z, true},
      {"an empty item inside the list", REG_MULTI_SZ, first + z + z + second + z + z, true},
      {"a stray item", REG_MULTI_SZ, first + z + "not a fingerprint" + z + z, true},
      {"cut inside its first item", REG_MULTI_SZ, first.substr(0, 11), true},
      {"cut inside its second item", REG_MULTI_SZ, first + z + second.substr(0, 5), true},
      {"cut before the list's end", REG_MULTI_SZ, first + z, true},
      {"empty", REG_MULTI_SZ, "", true},
      {"missing beside the records of associations", 0, "", true},
      {"emptied beside the record of an association", REG_MULTI_SZ, z + z, true, association},
      {"emptied to one zero beside the intent of a stopped run", REG_MULTI_SZ, z, true, intent},
      {"an empty list beside records that name nothing", REG_MULTI_SZ, z + z, true},
      {"missing beside records that name nothing", 0, "", true},
      {"an empty list without records beside it", REG_MULTI_SZ, z + z, true, "", 0},
      {"emptied beside records retyped as a plain string", REG_MULTI_SZ, z + z, true, other + z, REG_SZ},
      {"emptied beside records that start with an empty item", REG_MULTI_SZ, z + z, true, z + association},
      {"well-formed beside records that start with an empty item", REG_MULTI_SZ, first + z + z, true,
       z + association},
      {"well-formed beside records of another tool", REG_MULTI_SZ, first + z + z, true,
       "used-keys-emptied" + z + z},
      {"well-formed", REG_MULTI_SZ, first + z + second + z + z, false},
      {"well-formed beside records that name nothing", REG_MULTI_SZ, first + z + z, false},
      {"well-formed without records beside it", REG_MULTI_SZ, first + z + z, false, "", 0},
      {"well-formed beside the record of an association", REG_MULTI_SZ, first + z + z, false, association},
  };
  unsigned number = 3000;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(writeStoreValue("KernelAssociations", c.recordsType, c.records));
    ASSERT_TRUE(writeStoreValue("KernelKeysUsed", c.type, c.bytes));
    const std::string before = readStoreValue("KernelKeysUsed");
    netcfgtest::TraceCollector traces(0x00200000);
    m_manager = NEB_CIpsecManager::getInstance();
    int result = -1;
    inA([&] { result = m_manager->initialize(_T("Test"), false, 0); });
    ASSERT_EQ(result, 0);
    inA([&] { result = m_manager->createIpsecAssociation(address(ipOf(1)), keyFor(++number).c_str()); });
    const bool refused = traces.all().find("record of used keys") != std::string::npos;
    if (c.damaged) {
      EXPECT_EQ(result, NEB_CIpsecManager_TOOL_FAILED);
      EXPECT_TRUE(refused && traces.all().find("KernelKeysUsed") != std::string::npos &&
                  traces.all().find("an administrator") != std::string::npos)
          << traces.all();
      EXPECT_EQ(xfrm(0, "state"), "") << "no state reached the kernel";
      EXPECT_EQ(xfrm(0, "policy"), "");
    } else {
      EXPECT_FALSE(refused) << traces.all();
      if (esp) {
        EXPECT_EQ(result, 0);
        EXPECT_NE(xfrm(0, "state"), "");
      }
    }
    inA([&] { m_manager->shutdown(); });
    m_manager = nullptr;
    EXPECT_EQ(xfrm(0, "state"), "");
    const std::string after = readStoreValue("KernelKeysUsed");
    if (c.damaged) {
      EXPECT_EQ(after, before) << "the damaged record is left for the administrator";
      if (c.records.size() > 2) {
        // The records beside the emptied list taken out meanwhile, the next run still finds it damaged.
        netcfgtest::TraceCollector again(0x00200000);
        m_manager = NEB_CIpsecManager::getInstance();
        inA([&] { result = m_manager->initialize(_T("Test"), false, 0); });
        inA([&] { result = m_manager->createIpsecAssociation(address(ipOf(1)), keyFor(++number).c_str()); });
        EXPECT_EQ(result, NEB_CIpsecManager_TOOL_FAILED);
        EXPECT_NE(again.all().find("record of used keys"), std::string::npos) << again.all();
        EXPECT_EQ(xfrm(0, "state"), "") << "no state reached the kernel the next time either";
        inA([&] { m_manager->shutdown(); });
        m_manager = nullptr;
        EXPECT_EQ(readStoreValue("KernelKeysUsed"), before);
      }
    } else if (esp && before.size() > 4) {
      EXPECT_EQ(after.rfind(before.substr(0, before.size() - 1), 0), 0u) << "the fingerprints kept, the new ones after";
    } else if (esp) {
      EXPECT_GT(after.size(), before.size()) << "the new fingerprints";
    }
  }
  if (!esp)
    MARVANE_KERNEL_SKIP("the well-formed record's install needs a kernel with ESP and AES-GCM (CONFIG_INET_ESP, "
                        "CONFIG_CRYPTO_GCM); the damaged records were refused");
}

// The machine's registry file cut (a copy broken off, a disk that lost its end: in half, inside
// its last page, its last page gone) or with pages overwritten: the tool refuses the command with
// a message that names the file and tells an administrator what to do, and leaves the kernel as
// it is; it never reads the store as a fresh one.
TEST_F(IpsecXfrmTest, ARegistryFileCutInHalfIsNamedWithWhatAnAdministratorDoes) {
  std::string output;
  // B's store made (its install needs ESP; the store does not)
  ASSERT_NE(runToolOnB(keyFor(4000), output), -1) << "the first run did not end: " << output;
  const std::filesystem::path hive = m_peerHome.path() / "machine" / "registry.db";
  const std::filesystem::path whole = m_peerHome.path() / "whole.db";
  std::error_code error;
  const auto size = std::filesystem::file_size(hive, error);
  ASSERT_FALSE(error) << hive;
  std::filesystem::copy_file(hive, whole, error);
  ASSERT_FALSE(error) << whole;
  const std::uintmax_t page = 4096; // SQLite's page unless a file says otherwise
  ASSERT_EQ(size % page, 0u) << "pages of another size";
  const auto overwrite = [&](std::uintmax_t at) {
    std::fstream file(hive, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(std::streamoff(at));
    const std::string garbage(page, '\xa5');
    file.write(garbage.data(), std::streamsize(garbage.size()));
  };
  struct Case {
    const char *what;
    std::function<void()> damage;
  } const cases[] = {
      {"cut in half", [&] { std::filesystem::resize_file(hive, size / 2); }},
      {"cut inside its last page", [&] { std::filesystem::resize_file(hive, size - 100); }},
      {"its last page cut away", [&] { std::filesystem::resize_file(hive, size - page); }},
      {"a page in the middle overwritten", [&] { overwrite(size / page / 2 * page); }},
      {"its last page overwritten", [&] { overwrite(size - page); }},
  };
  const std::string states = xfrm(1, "state"), policies = xfrm(1, "policy");
  unsigned number = 4001;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::copy_file(whole, hive, std::filesystem::copy_options::overwrite_existing);
    c.damage();
    output.clear();
    EXPECT_NE(runToolOnB(keyFor(number++), output), 0);
    EXPECT_NE(output.find("registry file " + hive.string() + " cannot be read"), std::string::npos) << output;
    EXPECT_NE(output.find("an administrator stops the Marvane Admin service"), std::string::npos) << output;
    EXPECT_EQ(xfrm(1, "state"), states) << "the kernel as it was";
    EXPECT_EQ(xfrm(1, "policy"), policies);
  }
}

// After the last peer left, the records of associations name nothing and the record of used keys
// holds the keys installed: that record emptied or taken away (beside the records, or beside
// records that are no list of the tool's own) is damage, and a key installed before, offered
// again, is refused; nothing reaches the kernel. Deleting both values (the administrator's repair)
// lets fresh keys in again.
TEST_F(IpsecXfrmTest, AKeyUsedBeforeIsRefusedOnceTheLastPeerLeftAndItsRecordWasEmptied) {
  if (!kernelHasEsp())
    MARVANE_KERNEL_SKIP("installing a key needs a kernel with ESP and AES-GCM (CONFIG_INET_ESP, CONFIG_CRYPTO_GCM)");
  const std::string z(1, '\0');
  struct Case {
    const char *what;
    std::function<bool()> damage;
  } const cases[] = {
      {"emptied", [&] { return writeStoreValue("KernelKeysUsed", REG_MULTI_SZ, z + z); }},
      {"emptied to one zero", [&] { return writeStoreValue("KernelKeysUsed", REG_MULTI_SZ, z); }},
      {"deleted", [&] { return writeStoreValue("KernelKeysUsed", 0, ""); }},
      {"emptied beside records retyped",
       [&] {
         return writeStoreValue("KernelKeysUsed", REG_MULTI_SZ, z + z) &&
                writeStoreValue("KernelAssociations", REG_SZ, z);
       }},
      {"emptied beside records that start with an empty item",
       [&] {
         return writeStoreValue("KernelKeysUsed", REG_MULTI_SZ, z + z) &&
                writeStoreValue("KernelAssociations", REG_MULTI_SZ, z + "ipv6-sharing-refused" + z + z);
       }},
  };
  unsigned number = 5000;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // the administrator's repair: a fresh store
    ASSERT_TRUE(writeStoreValue("KernelAssociations", 0, ""));
    ASSERT_TRUE(writeStoreValue("KernelKeysUsed", 0, ""));
    const std::string key = keyFor(++number);
    m_manager = NEB_CIpsecManager::getInstance();
    int result = -1;
    inA([&] { result = m_manager->initialize(_T("Test"), false, 0); });
    ASSERT_EQ(result, 0);
    inA([&] { result = m_manager->createIpsecAssociation(address(ipOf(1)), key.c_str()); });
    ASSERT_EQ(result, 0) << "the key's first install";
    inA([&] { m_manager->shutdown(); });
    m_manager = nullptr;
    ASSERT_EQ(xfrm(0, "state"), "") << "the last peer left";
    const std::string records = readStoreValue("KernelAssociations"), used = readStoreValue("KernelKeysUsed");
    ASSERT_EQ(records, std::to_string(REG_MULTI_SZ) + ":" + z + z) << "the records name nothing";
    ASSERT_GT(used.size(), 40u) << "the used keys hold the key's fingerprints";

    ASSERT_TRUE(c.damage());
    netcfgtest::TraceCollector traces(0x00200000);
    m_manager = NEB_CIpsecManager::getInstance();
    inA([&] { result = m_manager->initialize(_T("Test"), false, 0); });
    inA([&] { result = m_manager->createIpsecAssociation(address(ipOf(1)), key.c_str()); });
    EXPECT_EQ(result, NEB_CIpsecManager_TOOL_FAILED);
    EXPECT_NE(traces.all().find("record of used keys"), std::string::npos) << traces.all();
    EXPECT_NE(traces.all().find("an administrator"), std::string::npos) << traces.all();
    EXPECT_EQ(xfrm(0, "state"), "") << "the key used before never reached the kernel again";
    EXPECT_EQ(xfrm(0, "policy"), "");
    inA([&] { m_manager->shutdown(); });
    m_manager = nullptr;
  }
  // after the repair a fresh key goes in
  ASSERT_TRUE(writeStoreValue("KernelAssociations", 0, ""));
  ASSERT_TRUE(writeStoreValue("KernelKeysUsed", 0, ""));
  m_manager = NEB_CIpsecManager::getInstance();
  int result = -1;
  inA([&] { result = m_manager->initialize(_T("Test"), false, 0); });
  inA([&] { result = m_manager->createIpsecAssociation(address(ipOf(1)), keyFor(++number).c_str()); });
  EXPECT_EQ(result, 0);
  EXPECT_NE(xfrm(0, "state"), "");
  inA([&] { m_manager->shutdown(); });
  m_manager = nullptr;
}

// The tool stopped after each of its kernel requests in turn (its listings of the kernel, each
// policy and state it adds, and each it takes out again where the kernel refuses a state): the
// next start leaves no policy or state of the product's, and protecting the peer again succeeds
// and is undone by the manager's end. Someone else's policy apart from the rule stays throughout.
TEST_F(IpsecXfrmTest, TheToolStoppedAfterAnyKernelRequestLeavesNothingOfOursAfterTheNextStart) {
  const bool esp = kernelHasEsp();
  ASSERT_TRUE(testsupport::NetnsBridge::run({"ip", "-n", m_bridge.device(0), "xfrm", "policy", "add", "src",
                                            ipOf(0) + "/32", "dst", ipOf(1) + "/32", "proto", "tcp", "dport", "22",
                                            "dir", "out", "priority", "5", "tmpl", "proto", "esp", "mode",
                                            "transport"}));
  const std::string others = xfrm(0, "policy");
  int stopped = 0;
  for (int killAfter = 1; killAfter < 64; ++killAfter) {
    SCOPED_TRACE("stopped after kernel request " + std::to_string(killAfter));
    // a key is installed once: each protection has a fresh one
    if (!protectBStoppedAfter(killAfter, keyFor(2 * killAfter))) {
      // the tool's run has no request this late; every run makes a first one
      ASSERT_GT(killAfter, 1) << "the tool was not stopped at its first kernel request: "
                              << killAfterRequestsLibrary() << " was not loaded";
      break;
    }
    ++stopped;
    m_manager = NEB_CIpsecManager::getInstance();
    int result = -1;
    inA([&] { result = m_manager->initialize(_T("Test"), false, 0); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(xfrm(0, "policy"), others) << "no policy of ours after the next start";
    EXPECT_EQ(xfrm(0, "state"), "") << "no state of ours after the next start";
    if (esp) {
      inA([&] { result = m_manager->createIpsecAssociation(address(ipOf(1)), keyFor(2 * killAfter + 1).c_str()); });
      EXPECT_EQ(result, 0) << "protecting the peer again";
      EXPECT_NE(xfrm(0, "state"), "");
    }
    inA([&] { m_manager->shutdown(); });
    m_manager = nullptr;
    EXPECT_EQ(xfrm(0, "policy"), others);
    EXPECT_EQ(xfrm(0, "state"), "");
  }
  // at least two listings, eight policies and two states (with ESP also the refusals over
  // IPv6), or without ESP the eight policies taken out again after the refused state
  EXPECT_GE(stopped, esp ? 12 : 19);
  // the run that was not stopped (it protected B, or failed without ESP): the manager's start
  // and end take out what it installed
  m_manager = NEB_CIpsecManager::getInstance();
  inA([&] { m_manager->initialize(_T("Test"), false, 0); });
  inA([&] { m_manager->shutdown(); });
  m_manager = nullptr;
  EXPECT_EQ(xfrm(0, "policy"), others);
  EXPECT_EQ(xfrm(0, "state"), "");

  // Stopped with its eight policies in and its record lost as well: they carry the product's
  // mark, and the next start takes them out all the same.
  ASSERT_TRUE(protectBStoppedAfter(10, keyFor(1000)));
  HKEY store = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Policies\\Microsoft\\Windows\\IPSec\\Policy\\Local", 0,
                          KEY_ALL_ACCESS, &store),
            ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(store, "KernelAssociations"), ERROR_SUCCESS);
  RegCloseKey(store);
  ASSERT_NE(xfrm(0, "policy"), others);
  m_manager = NEB_CIpsecManager::getInstance();
  int result = -1;
  inA([&] { result = m_manager->initialize(_T("Test"), false, 0); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(xfrm(0, "policy"), others) << "the marked policies without a record are gone";
  if (!esp)
    MARVANE_KERNEL_SKIP("the stops after the ESP states and protecting the peer again need a kernel with ESP "
                        "and AES-GCM (CONFIG_INET_ESP, CONFIG_CRYPTO_GCM); the stops before them passed");
}

} // namespace
