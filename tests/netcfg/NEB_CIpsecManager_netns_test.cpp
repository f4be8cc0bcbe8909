// The IPsec policy manager with the kernel backend of the IPsec tools, between two devices in
// network namespaces on a bridge: the sharing traffic crosses as ESP, a removed peer and a
// crashed run leave nothing in the kernel, what others installed stays, and the key is written
// nowhere. The ESP cases need a kernel with ESP and AES-GCM and skip, saying so, without.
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
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

const char *const kKey = "5f1e0c2d9a8b7c6d5e4f30211203f4e5d6c7b8a99a8b7c6d5e4f302112039999";
const char kMarker[] = "SHARED-FOLDER-CONTENT-";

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
        m_fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ALL));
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
  int esp = 0;
  int clearSharingSegments = 0; // TCP 139 or 445 with payload, in the clear
  bool markerSeen = false;

private:
  void read() {
    unsigned char frame[65536];
    while (!m_stop && m_fd >= 0) {
      sockaddr_ll from{};
      socklen_t size = sizeof(from);
      ssize_t got = recvfrom(m_fd, frame, sizeof(frame), 0, reinterpret_cast<sockaddr *>(&from), &size);
      if (got <= 0 || from.sll_protocol != htons(ETH_P_IP))
        continue;
      inspect(frame, static_cast<size_t>(got));
    }
  }
  void inspect(const unsigned char *frame, size_t size) {
    std::string bytes(reinterpret_cast<const char *>(frame), size);
    markerSeen = markerSeen || bytes.find(kMarker) != std::string::npos;
    if (size < 20)
      return;
    const auto *ip = reinterpret_cast<const iphdr *>(frame);
    size_t header = ip->ihl * 4u;
    if (ip->protocol == IPPROTO_ESP)
      ++esp;
    if (ip->protocol != IPPROTO_TCP || size < header + sizeof(tcphdr))
      return;
    const auto *tcp = reinterpret_cast<const tcphdr *>(frame + header);
    size_t payload = ntohs(ip->tot_len) - header - tcp->doff * 4u;
    for (uint16_t port : {uint16_t(139), uint16_t(445)})
      if ((ntohs(tcp->source) == port || ntohs(tcp->dest) == port) && payload > 0)
        ++clearSharingSegments;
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
  bool protectB() {
    std::string home = m_peerHome.path().string();
    std::string tool = win32::installFolder() + "/ipseccmdsp2";
    std::string a = ipOf(0);
    std::vector<std::string> argv = {"/usr/bin/env", "MARVANE_HOME=" + home, "MARVANE_IPSEC_BACKEND=xfrm", tool,
                                     "-f", "0+" + a + ":139:TCP", "0:139+" + a + "::TCP", "0+" + a + ":445:TCP",
                                     "0:445+" + a + "::TCP", "-n", "esp[3des,sha]100000K/900S", "-a", "PRESHARE:-",
                                     "-w", "REG", "-p", "Peer IPsec Policy - 1", "-r", "Marvane Rule - " + a, "-x"};
    int input[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0)
      return false;
    win32::SpawnOptions options;
    options.inputFd = input[0];
    bool ok = false;
    m_bridge.runInside(1, [&] {
      pid_t pid = -1;
      int exitCode = -1;
      ok = win32::spawnProcess(argv, options, pid) == ERROR_SUCCESS &&
           win32::waitForProcess(pid, 20000, -1, nullptr, input[1], std::string(kKey) + "\n", &exitCode) ==
               win32::WaitOutcome::Ended &&
           exitCode == 0;
    });
    close(input[0]);
    close(input[1]);
    return ok;
  }

  // Device A's tool protecting B for the manager's first policy, as the manager runs it, stopped
  // by SIGKILL once the kernel answered its killAfter-th request: true when it was stopped so,
  // false when it ended before.
  bool protectBStoppedAfter(int killAfter) {
    const std::string b = ipOf(1);
    const std::vector<std::string> argv = {
        "/usr/bin/env", "LD_PRELOAD=" KILL_AFTER_REQUESTS_LIBRARY,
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
        win32::waitForProcess(pid, 60000, -1, nullptr, input[1], std::string(kKey) + "\n", &exitCode);
    });
    close(input[0]);
    close(input[1]);
    return exitCode == 128 + SIGKILL;
  }

  // Sends size bytes from A to B's port 445 and answers what B received.
  std::string sendToSharingPort(size_t size) {
    std::string received;
    int listener = -1;
    m_bridge.runInside(1, [&] {
      listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      int on = 1;
      setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
      sockaddr_in self{};
      self.sin_family = AF_INET;
      self.sin_port = htons(445);
      self.sin_addr = address(ipOf(1));
      if (bind(listener, reinterpret_cast<sockaddr *>(&self), sizeof(self)) != 0 || listen(listener, 1) != 0) {
        close(listener);
        listener = -1;
      }
    });
    if (listener < 0)
      return received;
    std::thread server([&] {
      pollfd waiting{listener, POLLIN, 0};
      int peer = poll(&waiting, 1, 20000) == 1 ? accept(listener, nullptr, nullptr) : -1;
      char buffer[8192];
      ssize_t got;
      while (peer >= 0 && (got = recv(peer, buffer, sizeof(buffer), 0)) > 0)
        received.append(buffer, static_cast<size_t>(got));
      if (peer >= 0)
        close(peer);
    });
    std::string payload;
    while (payload.size() < size)
      payload += kMarker + std::to_string(payload.size()) + "\n";
    m_bridge.runInside(0, [&] {
      int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      timeval wait{20, 0};
      setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
      sockaddr_in remote{};
      remote.sin_family = AF_INET;
      remote.sin_port = htons(445);
      remote.sin_addr = address(ipOf(1));
      if (connect(client, reinterpret_cast<sockaddr *>(&remote), sizeof(remote)) == 0)
        send(client, payload.data(), payload.size(), MSG_NOSIGNAL);
      close(client);
    });
    server.join();
    close(listener);
    return received == payload ? "whole" : "got " + std::to_string(received.size()) + " of " + std::to_string(payload.size());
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
    EXPECT_EQ(sendToSharingPort(256 * 1024), "whole");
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
              crashing->createIpsecAssociation(address(ipOf(1)), kKey) == 0;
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
    if (!protectBStoppedAfter(killAfter))
      break; // the tool's run has no request this late
    ++stopped;
    m_manager = NEB_CIpsecManager::getInstance();
    int result = -1;
    inA([&] { result = m_manager->initialize(_T("Test"), false, 0); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(xfrm(0, "policy"), others) << "no policy of ours after the next start";
    EXPECT_EQ(xfrm(0, "state"), "") << "no state of ours after the next start";
    if (esp) {
      inA([&] { result = m_manager->createIpsecAssociation(address(ipOf(1)), kKey); });
      EXPECT_EQ(result, 0) << "protecting the peer again";
      EXPECT_NE(xfrm(0, "state"), "");
    }
    inA([&] { m_manager->shutdown(); });
    m_manager = nullptr;
    EXPECT_EQ(xfrm(0, "policy"), others);
    EXPECT_EQ(xfrm(0, "state"), "");
  }
  // two listings, eight policies and two states, or without ESP the eight policies taken out
  // again after the refused state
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
  ASSERT_TRUE(protectBStoppedAfter(10));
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
