// The wireless driver over nl80211 on simulated radios (mac80211_hwsim): each device is a
// network namespace of its own holding one radio, with a card-control thread of this process
// started inside it. Device A starts an instant network with a WEP key, device B joins it, and
// traffic crosses; a wrong key gets nothing through. Only the test VM's kernel has the radios
// (scripts/vm-run.sh): elsewhere the tests skip and say so; there a skip is a failure.
#include "NEB_CCardCtrlThread.h"
#include "NEB_CNdis.h"
#include "nl80211_socket.h"

#include "KernelFeature.h"
#include "TempDir.h"
#include "win32_adaptercfg.h"
#include "win32_string.h"
#include "win32_svc.h"

#include <linux/netlink.h>
#include <net/if.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sched.h>
#include <sys/socket.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Codes = std::vector<int>;

// A slow guest (no hardware virtualisation) scans and merges networks slowly.
const auto kWaitLimit = std::chrono::seconds(180);

// The simulator's own generic netlink family.
const char kHwsimFamily[] = "MAC80211_HWSIM";
const uint8_t kHwsimNewRadio = 4;
const uint16_t kHwsimDestroyRadioOnClose = 16;
const uint16_t kHwsimRadioName = 17;
const uint16_t kHwsimNoInterface = 18;

bool run(const std::vector<std::string> &arguments, std::string *output = nullptr) {
  std::string command;
  for (const std::string &argument : arguments)
    command += "'" + argument + "' ";
  FILE *pipe = popen((command + "2>&1").c_str(), "r");
  if (!pipe)
    return false;
  std::string text;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe))
    text += buffer;
  if (output)
    *output = text;
  return pclose(pipe) == 0;
}

bool waitUntil(const std::function<bool()> &condition, std::chrono::seconds limit = kWaitLimit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(200ms);
  }
  return true;
}

// Why these tests cannot run here; empty where they can. The simulator is a kernel module, and
// only the test VM's kernel is one the tests may load modules into.
std::string whyNotHere() {
  if (!testsupport::insideTestVm())
    return "simulated radios run only inside the test VM (scripts/vm-run.sh): the tests load no module "
           "into this machine's kernel";
  if (geteuid() != 0)
    return "needs root";
  if (!run({"modprobe", "mac80211_hwsim", "radios=0"}))
    return "the kernel module mac80211_hwsim does not load";
  if (!run({"iw", "--version"}))
    return "needs iw (scripts/install-deps.sh)";
  return "";
}

// Radios of the simulator that go when this object goes: the kernel removes them when the
// socket that asked for them closes. It goes by the socket's port id alone, in whatever
// namespace a socket closes; the first netlink socket of a process in each namespace takes the
// process id as its port id, so that one is held here and the simulator's socket gets another.
class SimulatedRadios {
public:
  SimulatedRadios() : m_processIdPort(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC)) {
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    if (m_processIdPort >= 0)
      bind(m_processIdPort, reinterpret_cast<sockaddr *>(&local), sizeof local);
    m_socket = std::make_unique<win32::nl80211::Socket>(kHwsimFamily);
  }
  ~SimulatedRadios() {
    m_socket.reset();
    if (m_processIdPort >= 0)
      close(m_processIdPort);
  }
  bool ready() const { return m_socket->ready(); }
  // A radio named `name` without an interface, in the machine's own namespace.
  int add(const std::string &name) {
    win32::nl80211::Message message(m_socket->family(), kHwsimNewRadio, NLM_F_ACK);
    message.putText(kHwsimRadioName, name);
    message.putFlag(kHwsimDestroyRadioOnClose);
    message.putFlag(kHwsimNoInterface);
    return m_socket->request(message);
  }

private:
  int m_processIdPort;
  std::unique_ptr<win32::nl80211::Socket> m_socket;
};

// A thread of this process inside a network namespace, running the tasks it is given in turn.
class NamespaceThread {
public:
  explicit NamespaceThread(const std::string &netns) {
    m_thread = std::thread([this, netns] {
      int fd = open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
      bool joined = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
      if (fd >= 0)
        close(fd);
      std::unique_lock lock(m_lock);
      m_joined = joined;
      m_started = true;
      m_changed.notify_all();
      while (joined) {
        m_changed.wait(lock, [&] { return m_quit || !m_tasks.empty(); });
        if (m_tasks.empty())
          break;
        std::function<void()> task = std::move(m_tasks.front());
        lock.unlock();
        task();
        lock.lock();
        m_tasks.pop_front();
        m_changed.notify_all();
      }
    });
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [&] { return m_started; });
  }
  ~NamespaceThread() {
    {
      std::lock_guard guard(m_lock);
      m_quit = true;
      m_changed.notify_all();
    }
    m_thread.join();
  }
  bool joined() const { return m_joined; }
  void run(std::function<void()> task) {
    std::unique_lock lock(m_lock);
    if (!m_joined)
      return;
    m_tasks.push_back(std::move(task));
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_tasks.empty(); });
  }

private:
  std::thread m_thread;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<std::function<void()>> m_tasks;
  bool m_started = false, m_joined = false, m_quit = false;
};

// What a card thread reported, in order.
class Recorder : public NEB_ICardCtrlListener {
public:
  void onCardControlStatus(unsigned int nCode) override {
    std::lock_guard guard(m_lock);
    m_codes.push_back(int(nCode));
    m_changed.notify_all();
  }
  void onCardEvent(int) override {}
  void onLaunchApplication(const WCHAR *) override {}
  // Waits until a switch has ended (success, with warnings, aborted or failed); the codes since
  // the last take, which are then forgotten.
  Codes takeUntilEnd() {
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, kWaitLimit, [&] {
      return std::any_of(m_codes.begin(), m_codes.end(), [](int code) { return code >= 32 && code <= 35; });
    });
    Codes codes;
    codes.swap(m_codes);
    return codes;
  }

private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  Codes m_codes;
};

// One device: a namespace with one simulated radio whose interface is `link`, a static address
// kept in an instant network, and a card-control thread started inside.
class Device {
public:
  Device(const std::string &netns, const std::string &link, std::string address)
      : m_netns(netns), m_link(link), m_address(std::move(address)) {}
  ~Device() { stop(); }

  const std::string &netns() const { return m_netns; }
  const std::string &address() const { return m_address; }

  // Moves the radio into the namespace and gives it a station interface with the address.
  bool setUp(const std::string &radio) {
    if (!run({"iw", "phy", radio, "set", "netns", "name", m_netns}) ||
        !inside({"iw", "phy", radio, "interface", "add", m_link, "type", "managed"}))
      return false;
    m_thread = std::make_unique<NamespaceThread>(m_netns);
    if (!m_thread->joined())
      return false;
    int failed = 1;
    m_thread->run([&] {
      failed = win32::adaptercfg::enableStatic(int(if_nametoindex(m_link.c_str())), {m_address}, {"255.255.255.0"});
    });
    return failed == 0;
  }
  bool start() {
    bool started = false;
    m_thread->run([&] {
      m_card = std::make_unique<NEB_CCardCtrlThread>();
      m_card->setPreserveStaticIp(true);
      started = m_card->start(&m_events);
    });
    return started;
  }
  void stop() {
    if (m_card)
      m_thread->run([&] {
        m_card->stop();
        m_card.reset();
      });
  }

  Codes switchIn(const std::u16string &ssid, const std::u16string &key) {
    m_card->switchIntoInstantNetwork(ssid.c_str(), 1, key.c_str());
    return m_events.takeUntilEnd();
  }
  Codes switchOut() {
    m_card->switchOutOfInstantNetwork(0);
    return m_events.takeUntilEnd();
  }

  // The adapter through a driver handle of its own: 0 connected, 1 disconnected, -1 unread.
  int media() {
    int state = -1;
    withAdapter([&](NEB_CNdis &ndis) {
      DWORD code = 0;
      ndis.GetMediaConnectStatus(state, code);
    });
    return state;
  }
  int mode() {
    int mode = -1;
    withAdapter([&](NEB_CNdis &ndis) { ndis.GetNetworkMode(mode); });
    return mode;
  }
  HRESULT disassociate() {
    HRESULT result = E_FAIL;
    withAdapter([&](NEB_CNdis &ndis) { result = ndis.Disassociate(); });
    return result;
  }

  // The BSSID of the ad hoc network the interface is in, as the kernel reports it; empty for none.
  std::string joinedCell() {
    std::string text;
    inside({"iw", "dev", m_link, "link"}, &text);
    const std::string marker = "Joined IBSS ";
    size_t at = text.find(marker);
    return at == std::string::npos ? "" : text.substr(at + marker.size(), 17);
  }
  // What the kernel says of the interface's network and peers, for a failure's message.
  std::string state() {
    std::string link, peers;
    inside({"iw", "dev", m_link, "link"}, &link);
    inside({"iw", "dev", m_link, "station", "dump"}, &peers);
    return m_link + ": " + link + peers;
  }
  // Scans until the network of that SSID is seen. The simulator's radios share one clock, so two
  // cells of one SSID never merge (each finds the other's beacons no older than itself): a device
  // joins reliably only a cell its scan has seen, and the join scan of a loaded guest can miss it.
  bool sees(const std::u16string &ssid) {
    const std::string wanted = "SSID: " + win32::toUtf8(ssid) + "\n";
    inside({"ip", "link", "set", m_link, "up"});
    return waitUntil([&] {
      std::string found;
      inside({"iw", "dev", m_link, "scan"}, &found);
      return found.find(wanted) != std::string::npos;
    });
  }
  bool pings(const std::string &address) {
    return inside({"busybox", "ping", "-c", "1", "-W", "1", address});
  }
  bool inside(std::vector<std::string> command, std::string *output = nullptr) {
    command.insert(command.begin(), {"ip", "netns", "exec", m_netns});
    return run(command, output);
  }

private:
  void withAdapter(const std::function<void(NEB_CNdis &)> &use) {
    m_thread->run([&] {
      NEB_CNdis ndis;
      if (ndis.OpenNdisDevice() && SUCCEEDED(ndis.OpenAdapter((u"\\DEVICE\\{" + win32::toUtf16(m_link) + u"}").c_str())))
        use(ndis);
    });
  }

  std::string m_netns, m_link, m_address;
  std::unique_ptr<NamespaceThread> m_thread;
  std::unique_ptr<NEB_CCardCtrlThread> m_card;
  Recorder m_events;
};

class WirelessKernel : public ::testing::Test {
protected:
  void SetUp() override {
    std::string why = whyNotHere();
    if (!why.empty())
      MARVANE_KERNEL_SKIP(why);
    m_radios = std::make_unique<SimulatedRadios>();
    ASSERT_TRUE(m_radios->ready()) << "the simulator's netlink family is missing";
    setenv("MARVANE_HOME", m_home.str().c_str(), 1);
    unsetenv("MARVANE_MACHINE_DIR");
    setenv("MARVANE_WIRELESS_BACKEND", "nl80211", 1);
    setenv("MARVANE_WINDOWS_VERSION", "xp-sp2", 1);
    setenv(NEB_CCardCtrlThread::kPollSetting, "200", 1);
    std::filesystem::create_directories(win32::machineStateFolder());
    for (const char *name : {"nebndis", "wzcsvc"}) {
      win32::ServiceRecord record;
      record.name = name;
      record.state = SERVICE_RUNNING;
      ASSERT_TRUE(win32::writeServiceRecord(record));
    }
  }
  void TearDown() override {
    m_devices.clear();
    m_radios.reset(); // the radios go with the socket that made them
    for (const std::string &netns : m_namespaces)
      run({"ip", "netns", "del", netns});
    unsetenv("MARVANE_WIRELESS_BACKEND");
  }

  // A namespace of this test's own, with a name unique to this process.
  std::string makeNamespace(const std::string &tag) {
    std::string netns = "mvwl" + tag + std::to_string(getpid());
    run({"ip", "netns", "del", netns});
    EXPECT_TRUE(run({"ip", "netns", "add", netns})) << netns;
    m_namespaces.push_back(netns);
    return netns;
  }
  std::string makeRadio(const std::string &tag) {
    std::string radio = "mvr" + tag + std::to_string(getpid());
    EXPECT_EQ(0, m_radios->add(radio)) << radio;
    return radio;
  }
  Device &makeDevice(const std::string &tag, const std::string &address) {
    m_devices.push_back(std::make_unique<Device>(makeNamespace(tag), "mvw" + tag, address));
    EXPECT_TRUE(m_devices.back()->setUp(makeRadio(tag))) << "device " << tag;
    return *m_devices.back();
  }

  testsupport::TempDir m_home;
  std::unique_ptr<SimulatedRadios> m_radios;
  std::vector<std::unique_ptr<Device>> m_devices;
  std::vector<std::string> m_namespaces;
};

TEST_F(WirelessKernel, TheRadiosAreListedWithTheirDescriptionsAndAWiredLinkIsNot) {
  std::string netns = makeNamespace("L");
  std::string first = makeRadio("L1"), second = makeRadio("L2");
  for (const std::string &radio : {first, second})
    ASSERT_TRUE(run({"iw", "phy", radio, "set", "netns", "name", netns})) << radio;
  ASSERT_TRUE(run({"ip", "netns", "exec", netns, "iw", "phy", first, "interface", "add", "mvwL1", "type", "managed"}));
  ASSERT_TRUE(run({"ip", "netns", "exec", netns, "iw", "phy", second, "interface", "add", "mvwL2", "type", "ibss"}));
  ASSERT_TRUE(run({"ip", "-n", netns, "link", "add", "mvwired", "type", "veth", "peer", "name", "mvwired2"}));
  NamespaceThread inside(netns);
  ASSERT_TRUE(inside.joined());
  std::set<std::pair<std::u16string, std::u16string>> listed;
  int found = -1;
  std::u16string nic;
  inside.run([&] {
    NEB_CNdis ndis;
    ASSERT_TRUE(ndis.OpenNdisDevice());
    SNdisBinding *list = nullptr;
    int count = 0;
    EXPECT_EQ(S_OK, ndis.EnumerateDevices(list, count));
    for (int i = 0; i < count; ++i)
      listed.insert({list[i].pwszDeviceName, list[i].pwszDescription});
    NEB_CNdis::FreeDeviceList(list, count);
    SNdisAdapterInfo info;
    if (ndis.IsNicPresent(info)) {
      found = info.nBindingIndex;
      nic = info.pwszDeviceName;
      delete[] info.pwszDeviceName;
      delete[] info.pwszDescription;
    }
  });
  std::set<std::pair<std::u16string, std::u16string>> expected = {
      {u"\\DEVICE\\{mvwL1}", win32::toUtf16("mac80211_hwsim (" + first + ")")},
      {u"\\DEVICE\\{mvwL2}", win32::toUtf16("mac80211_hwsim (" + second + ")")},
  };
  EXPECT_EQ(expected, listed) << "the veth pair is not listed";
  EXPECT_EQ(0, found);
  EXPECT_TRUE(nic == u"\\DEVICE\\{mvwL1}" || nic == u"\\DEVICE\\{mvwL2}");
}

TEST_F(WirelessKernel, InstantNetworkWithWepIsJoinedAndAWrongKeyGetsNothingThrough) {
  Device &a = makeDevice("A", "10.77.0.1");
  Device &b = makeDevice("B", "10.77.0.2");
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(a.start());
  ASSERT_TRUE(b.start());
  const std::u16string ssid = u"marvane-" + win32::toUtf16(std::to_string(getpid()));
  const std::u16string key = u"0123456789", wrongKey = u"9876543210";

  // A starts the network; B joins it through the same operations.
  EXPECT_EQ((Codes{21, 30, 32}), a.switchIn(ssid, key));
  ASSERT_TRUE(b.sees(ssid));
  EXPECT_EQ((Codes{21, 30, 32}), b.switchIn(ssid, key));
  EXPECT_EQ(0, a.mode()) << "ad hoc";
  EXPECT_TRUE(waitUntil([&] { return a.media() == 0 && b.media() == 0; })) << "media connected on both";
  EXPECT_TRUE(waitUntil([&] { return b.pings(a.address()); })) << "traffic crosses\n" << a.state() << b.state();
  EXPECT_TRUE(waitUntil([&] { return a.pings(b.address()); })) << "both ways";

  // B leaves: its adapter is back in infrastructure mode and disconnected.
  EXPECT_EQ((Codes{23, 32}), b.switchOut());
  EXPECT_EQ(1, b.mode());
  EXPECT_TRUE(waitUntil([&] { return b.media() == 1; })) << "media disconnected after leaving";
  EXPECT_EQ("", b.joinedCell());

  // With the wrong key B is in the same cell, yet no packet gets through.
  ASSERT_TRUE(b.sees(ssid));
  EXPECT_EQ((Codes{21, 30, 32}), b.switchIn(ssid, wrongKey));
  EXPECT_TRUE(waitUntil([&] { return !a.joinedCell().empty() && a.joinedCell() == b.joinedCell(); }))
      << "one cell: " << a.joinedCell() << " and " << b.joinedCell();
  for (int attempt = 0; attempt < 5; ++attempt)
    EXPECT_FALSE(b.pings(a.address())) << "attempt " << attempt;

  // The right key again: traffic crosses once more, so the silence above was the key's.
  EXPECT_EQ((Codes{23, 32}), b.switchOut());
  ASSERT_TRUE(b.sees(ssid));
  EXPECT_EQ((Codes{21, 30, 32}), b.switchIn(ssid, key));
  EXPECT_TRUE(waitUntil([&] { return b.pings(a.address()); })) << "traffic crosses with the right key";

  // Disassociating leaves the network: A's medium reads disconnected and B is alone.
  EXPECT_EQ(S_OK, a.disassociate());
  EXPECT_EQ("", a.joinedCell());
  EXPECT_TRUE(waitUntil([&] { return a.media() == 1; })) << "media disconnected after disassociating";
  EXPECT_FALSE(b.pings(a.address()));
}

} // namespace
