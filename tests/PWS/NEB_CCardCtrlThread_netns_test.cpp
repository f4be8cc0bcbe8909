// The card-control thread in a namespace of the test's own: one end of a veth pair is the
// driver stand-in's wireless adapter, the other end lies in a second namespace. The adapter's
// IP configuration is a scripted stand-in, so each outcome of the entry check can be had; the
// driver, the service records, the link events and the DHCP server are the real ones. The entry
// check runs with the shortened test setting (a 200 ms poll, a 2 s limit).
#include "NEB_CCardCtrlThread.h"

#include "TempDir.h"
#include "win32_adaptercfg.h"
#include "win32_device.h"
#include "win32_registry.h"
#include "win32_svc.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <sched.h>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Drives a real NEB_CCardCtrlThread through switches into and out of an instant network and
// compares the ordered codes it reports, the adapter state and the service records with what is
// expected. SetUp builds two namespaces and the stored state, withThread() runs a test body beside
// the started thread inside the first namespace, and the Recorder and ScriptedIpConfig connect the
// two sides. The thread reports and queries from its own side while the test reads and scripts, so
// both helpers lock on every access. Tests wait for a code before they look at state, since
// switches run asynchronously.
const auto kWaitLimit = std::chrono::seconds(60);
const char kLink[] = "mvw0";
// The device name that stands for the link mvw0 in card events. The match is on the whole name, as
// the removal test shows with names that are shorter or longer.
const char16_t kDeviceName[] = u"\\DEVICE\\{mvw0}";

// Every argument is put in single quotes for the shell, so an argument must not contain one
// itself. The command's output is dropped and only exit status 0 counts as success.
bool run(const std::vector<std::string> &arguments) {
  std::string command;
  for (const std::string &argument : arguments)
    command += "'" + argument + "' ";
  return system((command + ">/dev/null 2>&1").c_str()) == 0;
}

// What the thread reported: status codes and card events, in order.
class Recorder : public NEB_ICardCtrlListener {
public:
  void onCardControlStatus(unsigned int nCode) override { add(int(nCode)); }
  // Card events are shifted by 1000 to keep them apart from status codes in the one list: event 1
  // is recorded as 1001.
  void onCardEvent(int nEvent) override { add(1000 + nEvent); }
  void onLaunchApplication(const WCHAR *) override {}

  // Waits until `code` has been reported `times` times; the codes so far.
  std::vector<int> waitFor(int code, int times = 1) {
    // Counts from the last clear(), so a second success without a clear in between needs times =
    // 2. After the wait limit it returns what has arrived so far, and the caller's comparison then
    // fails and prints the codes instead of hanging.
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, kWaitLimit, [&] { return std::count(m_codes.begin(), m_codes.end(), code) >= times; });
    return m_codes;
  }
  std::vector<int> codes() {
    std::lock_guard guard(m_lock);
    return m_codes;
  }
  // Called between switches, once the final code of the last one has been seen, so that the next
  // expected sequence starts from nothing.
  void clear() {
    std::lock_guard guard(m_lock);
    m_codes.clear();
  }

private:
  void add(int code) {
    std::lock_guard guard(m_lock);
    m_codes.push_back(code);
    m_changed.notify_all();
  }
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<int> m_codes;
};

// The adapter's IP configuration as the test scripts it.
class ScriptedIpConfig : public NEB_ICardIpConfig {
public:
  // By default a DHCP adapter without addresses, which is what tests that never call configure()
  // get.
  struct State {
    bool dhcp = true;
    std::vector<std::u16string> addresses, masks, gateways;
    std::u16string dhcpServer;
  };

  // Sets what a read from the registry returns, and the DHCP flag for both kinds of read.
  void configure(State configured) {
    std::lock_guard guard(m_lock);
    m_configured = std::move(configured);
  }
  // Sets the address in effect. While it is empty, such a read succeeds but shows no address,
  // which keeps an entry check going until its limit.
  void setCurrentAddress(std::u16string address) {
    std::lock_guard guard(m_lock);
    m_current = std::move(address);
  }
  // The settings in effect cannot be read from the given read on (1 = the first).
  void failCurrentFrom(int read) {
    std::lock_guard guard(m_lock);
    m_failCurrentFrom = read;
  }
  int enableDhcpCalls() {
    std::lock_guard guard(m_lock);
    return m_enableDhcpCalls;
  }
  std::vector<State> restored() {
    std::lock_guard guard(m_lock);
    return m_restored;
  }

  // The two kinds of read have separate sources: registry reads give the configured lists, the
  // others just the current address. The state is cleared first, so nothing from the caller's
  // earlier read remains.
  bool GetIpAdapterState(int, SIpAdapterStatus &state, bool fromRegistry) override {
    std::lock_guard guard(m_lock);
    state.clear();
    state.m_nDhcpEnabled = m_configured.dhcp;
    state.setMacAddress(u"02:00:0a:d5:07:02");
    if (fromRegistry) {
      fill(state, m_configured);
    } else {
      // Reads are counted from the moment a failure is scripted, since the count is skipped while
      // m_failCurrentFrom is 0. With 2, the first read gives 1 and succeeds; the second and all
      // later ones fail.
      if (m_failCurrentFrom > 0 && ++m_currentReads >= m_failCurrentFrom)
        return false;
      if (!m_current.empty())
        state.addIpAddress(m_current.c_str());
    }
    return true;
  }
  // Counts the call and leaves the scripted state alone, so later reads still show the DHCP flag
  // the test configured.
  bool EnableDHCP(int) override {
    std::lock_guard guard(m_lock);
    ++m_enableDhcpCalls;
    return true;
  }
  // Records what is applied to the adapter without feeding it back into later reads. The strings
  // are copied, so the record does not depend on the caller's state object.
  bool SetIpAdapterState(int, const SIpAdapterStatus &state) override {
    std::lock_guard guard(m_lock);
    State copy;
    copy.dhcp = state.m_nDhcpEnabled != 0;
    for (ULONG i = 0; i < state.m_nIpAddressCount; ++i)
      copy.addresses.push_back(state.m_bstrIpAddresses[i]);
    for (ULONG i = 0; i < state.m_nSubnetCount; ++i)
      copy.masks.push_back(state.m_bstrSubnets[i]);
    for (ULONG i = 0; i < state.m_nGatewayCount; ++i)
      copy.gateways.push_back(state.m_bstrGateways[i]);
    m_restored.push_back(copy);
    return true;
  }
  DWORD releaseAdapterAddress(const std::u16string &) override { return 0; }

private:
  static void fill(SIpAdapterStatus &state, const State &from) {
    for (const auto &address : from.addresses)
      state.addIpAddress(address.c_str());
    for (const auto &mask : from.masks)
      state.addSubnet(mask.c_str());
    for (const auto &gateway : from.gateways)
      state.addGateway(gateway.c_str(), 1);
  }

  std::mutex m_lock;
  State m_configured;
  std::u16string m_current;
  int m_enableDhcpCalls = 0;
  int m_failCurrentFrom = 0;
  int m_currentReads = 0;
  std::vector<State> m_restored;
};

class CardThread : public ::testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0 || !run({"ip", "-V"}))
      GTEST_SKIP() << "needs root and the ip tool";
    // The process id keeps test processes that run at the same time apart. Namespaces left under
    // the same names are deleted first, and it does not matter if there are none.
    m_a = "mvcA" + std::to_string(getpid());
    m_b = "mvcB" + std::to_string(getpid());
    run({"ip", "netns", "del", m_a});
    run({"ip", "netns", "del", m_b});
    if (!run({"ip", "netns", "add", m_a}) || !run({"ip", "netns", "add", m_b})) {
      GTEST_SKIP() << "network namespaces cannot be made here";
      return;
    }
    m_made = true;
    // The pair is created with its far end already in the second namespace. Both ends have to be
    // up for the adapter to have a carrier, so a test can take the medium away by setting the peer
    // down.
    ASSERT_TRUE(run({"ip", "-n", m_a, "link", "add", kLink, "type", "veth", "peer", "name", "mvw0p", "netns", m_b}));
    ASSERT_TRUE(ip({"link", "set", kLink, "up"}));
    ASSERT_TRUE(peer({"link", "set", "mvw0p", "up"}));
    // The environment is set before the state folder is looked up and before withThread() creates
    // the thread object. The poll is in milliseconds, the limit in seconds.
    setenv("MARVANE_HOME", m_home.str().c_str(), 1);
    unsetenv("MARVANE_MACHINE_DIR");
    setenv("MARVANE_WINDOWS_VERSION", "xp-sp2", 1);
    setenv(NEB_CCardCtrlThread::kPollSetting, "200", 1);
    setenv(NEB_CCardCtrlThread::kLimitSetting, "2", 1);
    std::filesystem::create_directories(win32::machineStateFolder());
    win32::NdisBindingState binding;
    binding.link = kLink;
    binding.wireless = true;
    // The starting values differ from those of an instant network, where mode becomes 0 and the
    // SSID changes, so both the switch and the return to mode 2 can be seen.
    binding.mode = 2;
    binding.ssid = "home";
    binding.wepStatus = 1;
    binding.authMode = 1;
    ASSERT_TRUE(win32::writeNdisState({binding}));
    // Both services start out as running; the tests follow wzcsvc to see whether a switch stops it
    // and starts it again.
    for (const char *name : {"nebndis", "wzcsvc"}) {
      win32::ServiceRecord record;
      record.name = name;
      record.state = SERVICE_RUNNING;
      ASSERT_TRUE(win32::writeServiceRecord(record));
    }
  }
  void TearDown() override {
    // gtest calls TearDown after a skipped or failed SetUp too, so m_made guards the deletion. The
    // veth pair goes with the namespaces.
    if (m_made) {
      run({"ip", "netns", "del", m_a});
      run({"ip", "netns", "del", m_b});
    }
  }

  // Runs an ip command on the adapter's namespace from outside, so it works from the test body as
  // well as from SetUp.
  bool ip(std::vector<std::string> args) {
    args.insert(args.begin(), {"ip", "-n", m_a});
    return run(args);
  }
  bool peer(std::vector<std::string> args) {
    args.insert(args.begin(), {"ip", "-n", m_b});
    return run(args);
  }

  // Runs the test body with a started thread in namespace A; the thread is stopped afterwards.
  void withThread(const std::function<void(NEB_CCardCtrlThread &)> &body, bool scripted = true) {
    int fd = open(("/run/netns/" + m_a).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    bool joined = false;
    // setns moves just the calling thread, so a thread of its own enters the namespace and the
    // rest of the test process stays where it was. Threads started from here inherit the
    // namespace, which is how the card thread comes to see mvw0.
    std::thread inside([&] {
      joined = setns(fd, CLONE_NEWNET) == 0;
      if (!joined)
        return;
      NEB_CCardCtrlThread thread;
      // Must precede start(), so that the thread never queries the real configuration in a
      // scripted test. One test passes false to use the real layer.
      if (scripted)
        thread.setIpConfig(&m_ip);
      // A failed ASSERT leaves this lambda alone: the body is skipped, and the join and close
      // below still happen.
      ASSERT_TRUE(thread.start(&m_events));
      body(thread);
      // Tests that stop the thread in their body come here a second time, so stop() must tolerate
      // being repeated.
      thread.stop();
    });
    inside.join();
    close(fd);
    ASSERT_TRUE(joined);
  }

  // An empty or unreadable state gives a default binding rather than a crash on front(); the
  // comparisons with expected values then have to catch it.
  win32::NdisBindingState adapter() {
    std::vector<win32::NdisBindingState> bindings;
    win32::readNdisState(bindings);
    return bindings.empty() ? win32::NdisBindingState{} : bindings.front();
  }
  // The raw text, so that a test can show that not a single byte of the stored state was changed.
  std::string standInFile() {
    std::ifstream in(win32::ndisStateFile());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // 0 for a record that cannot be read, which equals neither SERVICE_RUNNING nor SERVICE_STOPPED.
  DWORD serviceState(const char *name) {
    win32::ServiceRecord record;
    return win32::readServiceRecord(name, record) ? record.state : 0;
  }
  // Two addresses with different masks and gateways, so a restore that drops the second entry or
  // changes the order is noticed.
  static ScriptedIpConfig::State staticAdapter() {
    ScriptedIpConfig::State state;
    state.dhcp = false;
    state.addresses = {u"10.5.0.2", u"10.6.0.2"};
    state.masks = {u"255.255.255.0", u"255.255.0.0"};
    state.gateways = {u"10.5.0.1", u"10.6.0.1"};
    return state;
  }

  testsupport::TempDir m_home;
  std::string m_a, m_b;
  bool m_made = false;
  // The recorder and the scripted configuration belong to the fixture and so outlive the thread
  // object, which holds pointers to them and is local to withThread().
  Recorder m_events;
  ScriptedIpConfig m_ip;
};

using Codes = std::vector<int>;

TEST_F(CardThread, TheShortenedEntryCheckIsATestSettingOnly) {
  withThread([](NEB_CCardCtrlThread &thread) {
    EXPECT_EQ(200u, thread.entryCheckPollMs());
    EXPECT_EQ(2, thread.entryCheckLimitSeconds());
  });
  // 9000 is above the normal poll of 4000 ms and "x" is not a number, so both are ignored and the
  // defaults apply. The next SetUp overwrites the two settings.
  setenv(NEB_CCardCtrlThread::kPollSetting, "9000", 1);
  setenv(NEB_CCardCtrlThread::kLimitSetting, "x", 1);
  NEB_CCardCtrlThread defaults;
  EXPECT_EQ(4000u, defaults.entryCheckPollMs()) << "a setting never lengthens the poll";
  EXPECT_EQ(120, defaults.entryCheckLimitSeconds());
}

// The adapter configuration layer itself: the adapter's DHCP client, handed to this process at
// the entry check, takes the address the thread's own server grants.
TEST_F(CardThread, DhcpAdapterTakesTheAddressItsOwnServerGranted) {
  HKEY key = nullptr;
  DWORD on = 1;
  // Marks the adapter as a DHCP client in the registry, where the real configuration layer, used
  // by this test instead of the script, looks for it. It has to be there before the thread starts.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, win32::adaptercfg::interfaceKeyPath(kLink).c_str(), 0,
                                           nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegSetValueExW(key, u"EnableDHCP", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&on), sizeof on);
  RegCloseKey(key);
  withThread(
      [&](NEB_CCardCtrlThread &thread) {
        thread.switchIntoInstantNetwork(u"marvane", 0, nullptr);
        EXPECT_EQ((Codes{21, 30, 32}), m_events.waitFor(32));
        uint32_t granted = 0;
        EXPECT_GE(thread.dhcpServer().GetLastAddressReturned(granted), 1);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &granted, text, sizeof text);
        EXPECT_EQ(0, strncmp(text, "169.254.", 8)) << text;
        win32::adaptercfg::AdapterState state;
        ASSERT_TRUE(win32::adaptercfg::readAdapter(int(if_nametoindex(kLink)), state));
        ASSERT_EQ(1u, state.addresses.size());
        EXPECT_EQ(text, state.addresses.front()) << "the check saw the granted address: result 6";
        thread.switchOutOfInstantNetwork(0);
        // The list was not cleared after the switch in, so the wait is for the second 32 and the
        // sequence holds both switches.
        EXPECT_EQ((Codes{21, 30, 32, 23, 32}), m_events.waitFor(32, 2));
      },
      false);
}

// The sequence lacks 30, the code other tests wait for to know that the check has begun: a bad key
// ends the switch before that. Twelve characters fit neither the 5 nor the 13 of a text key, and
// "012345678g" has the length of a hex key but a last character that is no hex digit.
TEST_F(CardThread, InvalidWepKeysFailBeforeAnythingIsTouched) {
  std::string before = standInFile();
  withThread([&](NEB_CCardCtrlThread &thread) {
    for (const char16_t *key : {u"abcdefghijkl", u"012345678g", u""}) {
      m_events.clear();
      thread.switchIntoInstantNetwork(u"marvane", 1, key);
      EXPECT_EQ((Codes{21, 13, 24, 35}), m_events.waitFor(35)) << com::narrow(key);
    }
    EXPECT_EQ(SERVICE_RUNNING, serviceState("wzcsvc"));
  });
  // Compared after withThread() has stopped the thread, so changes made while stopping would show
  // as well.
  EXPECT_EQ(before, standInFile());
}

TEST_F(CardThread, ValidWepKeysAreSetAtTheFourIndexesWithOpenAuthentication) {
  m_ip.configure(staticAdapter());
  m_ip.setCurrentAddress(u"10.5.0.2");
  struct Case {
    const char16_t *key;
    // The key as it must reach the adapter. Keys of 5 or 13 characters are taken as they are; 10
    // or 26 hex digits of either case become 5 or 13 bytes. The hex results are built with an
    // explicit length because one begins with a zero byte, which would otherwise end the string at
    // once.
    std::string bytes;
  } cases[] = {
      {u"abcde", "abcde"},
      {u"abcdefghijklm", "abcdefghijklm"},
      {u"0123456789", std::string("\x01\x23\x45\x67\x89", 5)},
      {u"00112233445566778899AaBbCc", std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc", 13)},
  };
  withThread([&](NEB_CCardCtrlThread &thread) {
    // With the static address kept and already in effect, the check can succeed without DHCP, and
    // the test is about the keys alone.
    thread.setPreserveStaticIp(true);
    for (const Case &c : cases) {
      const std::string &expected = c.bytes;
      m_events.clear();
      thread.switchIntoInstantNetwork(u"marvane", 1, c.key);
      EXPECT_EQ((Codes{21, 30, 32}), m_events.waitFor(32)) << com::narrow(c.key);
      win32::NdisBindingState state = adapter();
      EXPECT_EQ(0u, state.mode);
      EXPECT_EQ("marvane", state.ssid);
      EXPECT_EQ(0u, state.authMode);
      EXPECT_EQ(0u, state.wepStatus);
      ASSERT_EQ(4u, state.keys.size()) << com::narrow(c.key);
      // The same key goes to all four indexes; the first entry is index 0 with the top bit set.
      DWORD indexes[] = {0x80000000u, 1, 2, 3};
      for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(indexes[i], state.keys[i].first);
        EXPECT_EQ(expected, state.keys[i].second) << com::narrow(c.key) << " index " << i;
      }
      m_events.clear();
      thread.switchOutOfInstantNetwork(0);
      EXPECT_EQ((Codes{23, 32}), m_events.waitFor(32));
      // The keys are removed from the stored state before the next round, so the four found then
      // can come from that round's key alone.
      win32::NdisBindingState restored = adapter();
      restored.keys.clear();
      win32::writeNdisState({restored});
    }
  });
}

TEST_F(CardThread, DhcpAdapterIsServedByTheOwnServerAndSecondSwitchInReportsOnlySuccess) {
  // A link-local address the server did not hand out: the check accepts it on a DHCP adapter.
  m_ip.setCurrentAddress(u"169.254.7.7");
  withThread([&](NEB_CCardCtrlThread &thread) {
    thread.switchIntoInstantNetwork(u"marvane", 0, nullptr);
    EXPECT_EQ((Codes{21, 30, 32}), m_events.waitFor(32)) << "an address of autoconfiguration, not granted here";
    EXPECT_EQ(1, thread.instantNetworkState());
    EXPECT_TRUE(thread.dhcpServer().isServerEnabled());
    EXPECT_EQ(0u, adapter().mode);
    EXPECT_EQ(1u, adapter().wepStatus) << "WEP disabled without a key";
    EXPECT_GE(m_ip.enableDhcpCalls(), 1) << "handed to the service's own DHCP client";

    m_events.clear();
    // Already in an instant network, so the switch skips the check (no 30) and keeps the first
    // SSID even though another is asked for.
    thread.switchIntoInstantNetwork(u"other", 0, nullptr);
    EXPECT_EQ((Codes{21, 32}), m_events.waitFor(32));
    EXPECT_EQ("marvane", adapter().ssid);

    m_events.clear();
    thread.switchOutOfInstantNetwork(0);
    EXPECT_EQ((Codes{23, 32}), m_events.waitFor(32));
    EXPECT_EQ(0, thread.instantNetworkState());
    EXPECT_FALSE(thread.dhcpServer().isServerEnabled());
    EXPECT_EQ(2u, adapter().mode) << "the mode read before the switch";
    EXPECT_TRUE(m_ip.restored().empty()) << "a DHCP adapter keeps DHCP";

    m_events.clear();
    // Outside an instant network a switch out has nothing to undo and reports 20 alone.
    thread.switchOutOfInstantNetwork(0);
    EXPECT_EQ((Codes{20}), m_events.waitFor(20));
  });
}

TEST_F(CardThread, MediumDisconnectedForTheWholeCheckStillEntersTheNetwork) {
  ASSERT_TRUE(peer({"link", "set", "mvw0p", "down"}));
  withThread([&](NEB_CCardCtrlThread &thread) {
    thread.switchIntoInstantNetwork(u"marvane", 0, nullptr);
    // With the peer down the check runs to its 2-second limit and ends in 33 instead of 32. The
    // state is nevertheless 1, so a later switch out runs normally.
    EXPECT_EQ((Codes{21, 30, 16, 33}), m_events.waitFor(33));
    EXPECT_EQ(1, thread.instantNetworkState());
    m_events.clear();
    thread.switchOutOfInstantNetwork(0);
    EXPECT_EQ((Codes{23, 32}), m_events.waitFor(32));
    EXPECT_EQ(2u, adapter().mode);
  });
}

TEST_F(CardThread, SwitchOutDuringTheCheckCancelsAndRestoresTheStaticSettings) {
  m_ip.configure(staticAdapter());
  withThread([&](NEB_CCardCtrlThread &thread) {
    thread.switchIntoInstantNetwork(u"marvane", 0, nullptr);
    // No current address is scripted, so the check stays open until its limit and the switch out
    // below arrives while it is running.
    m_events.waitFor(30);
    EXPECT_TRUE(thread.dhcpServer().isServerEnabled());
    EXPECT_EQ(SERVICE_STOPPED, serviceState("wzcsvc")) << "stopped on XP for the switch";
    thread.switchOutOfInstantNetwork(0);
    // The switch out is used up by the cancellation: 31, 24 and 34 follow, but not the 23 and 32
    // of an ordinary switch out.
    EXPECT_EQ((Codes{21, 30, 31, 24, 34}), m_events.waitFor(34));
    EXPECT_GE(m_ip.enableDhcpCalls(), 1) << "a static adapter is switched to DHCP during the check";
    // Put back, and applied again once the link is up after its disable and enable.
    ASSERT_EQ(2u, m_ip.restored().size());
    ScriptedIpConfig::State restored = m_ip.restored().front();
    EXPECT_FALSE(restored.dhcp);
    EXPECT_EQ(staticAdapter().addresses, restored.addresses);
    EXPECT_EQ(staticAdapter().masks, restored.masks);
    EXPECT_EQ(staticAdapter().gateways, restored.gateways);
    EXPECT_EQ(2u, adapter().mode);
    EXPECT_FALSE(thread.dhcpServer().isServerEnabled());
    EXPECT_EQ(SERVICE_RUNNING, serviceState("wzcsvc"));
    EXPECT_EQ(0, thread.instantNetworkState());
  });
}

TEST_F(CardThread, MessagesBehindTheCheckStayQueuedInOrder) {
  withThread([&](NEB_CCardCtrlThread &thread) {
    thread.switchIntoInstantNetwork(u"first", 0, nullptr);
    m_events.waitFor(30);
    // All three messages arrive while the first check runs. The switch out takes effect ahead of
    // the two queued before it, yet does not remove them, and the card event without a name adds
    // no code.
    thread.switchIntoInstantNetwork(u"second", 0, nullptr);
    thread.onCardEvent(nullptr, 2);
    thread.switchOutOfInstantNetwork(0);
    // The switch out cancels the first; the second then runs its own check to its end.
    EXPECT_EQ((Codes{21, 30, 31, 24, 34, 21, 30, 17, 33}), m_events.waitFor(33));
    EXPECT_EQ("second", adapter().ssid);
  });
}

TEST_F(CardThread, StopDuringTheCheckCancelsRestoresAndEnds) {
  m_ip.configure(staticAdapter());
  withThread([&](NEB_CCardCtrlThread &thread) {
    thread.switchIntoInstantNetwork(u"marvane", 0, nullptr);
    // Queued behind the running check, to show that stop() discards it: the expected list has a
    // single 21.
    thread.switchIntoInstantNetwork(u"queued", 0, nullptr);
    m_events.waitFor(30);
    auto started = std::chrono::steady_clock::now();
    thread.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, kWaitLimit);
    // Read without waiting, because the thread has ended when stop() returns and no more codes can
    // come.
    EXPECT_EQ((Codes{21, 30, 31, 24, 34}), m_events.codes()) << "the queued switch in never runs";
    EXPECT_EQ(2u, m_ip.restored().size());
    EXPECT_EQ(2u, adapter().mode);
    EXPECT_FALSE(thread.isRunning());
  });
}

TEST_F(CardThread, StopRightAfterASwitchInNeverLeavesTheAdapterInTheNetwork) {
  m_ip.configure(staticAdapter());
  m_ip.setCurrentAddress(u"10.5.0.2");
  withThread([&](NEB_CCardCtrlThread &thread) {
    thread.setPreserveStaticIp(true);
    thread.switchIntoInstantNetwork(u"marvane", 0, nullptr);
    thread.stop(); // whether or not the switch in has finished when stop looks
    // The address in effect is one of the preserved static ones, so the switch in reaches 32 and
    // is not cancelled. stop() must then do a full switch out, seen as 23 and 32, before it ends
    // the thread.
    EXPECT_EQ((Codes{21, 30, 32, 23, 32}), m_events.codes());
    EXPECT_EQ(2u, adapter().mode);
    EXPECT_EQ(0, thread.instantNetworkState());
  });
}

// The counterpart of the cancelled static switch: with the setting on, the adapter is not turned
// to DHCP and the server stays off.
TEST_F(CardThread, PreservedStaticAddressNeverEnablesTheServer) {
  m_ip.configure(staticAdapter());
  m_ip.setCurrentAddress(u"10.5.0.2");
  withThread([&](NEB_CCardCtrlThread &thread) {
    thread.setPreserveStaticIp(true);
    thread.switchIntoInstantNetwork(u"marvane", 0, nullptr);
    EXPECT_EQ((Codes{21, 30, 32}), m_events.waitFor(32));
    EXPECT_FALSE(thread.dhcpServer().isServerEnabled());
    EXPECT_EQ(0, m_ip.enableDhcpCalls());
    thread.switchOutOfInstantNetwork(0);
    // Waits for the second 32, that of the switch out, so the restored list is complete when the
    // loop reads it.
    m_events.waitFor(32, 2);
    for (const ScriptedIpConfig::State &applied : m_ip.restored())
      EXPECT_EQ(staticAdapter().addresses, applied.addresses) << "only the configured settings, again";
  });
}

TEST_F(CardThread, UnusableAddressFailsTheSwitch) {
  // Neither link-local nor granted by the server, on an adapter that uses DHCP: the check reports
  // 18, and the switch is undone and ends in 35 with the state back at 0.
  m_ip.setCurrentAddress(u"10.9.9.9");
  withThread([&](NEB_CCardCtrlThread &thread) {
    thread.switchIntoInstantNetwork(u"marvane", 0, nullptr);
    EXPECT_EQ((Codes{21, 30, 18, 24, 35}), m_events.waitFor(35));
    EXPECT_EQ(0, thread.instantNetworkState());
  });
}

TEST_F(CardThread, AFailedQueryDuringTheCheckReportsFailedOnce) {
  m_ip.failCurrentFrom(2); // the first read is that of the DHCP adapter before the switch
  withThread([&](NEB_CCardCtrlThread &thread) {
    thread.switchIntoInstantNetwork(u"marvane", 0, nullptr);
    m_events.waitFor(35);
    // Longer than one 200 ms poll, so a check that went on after the failure would have time to
    // report again and spoil the sequence.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ((Codes{21, 30, 24, 35}), m_events.codes());
    EXPECT_FALSE(thread.dhcpServer().isServerEnabled()) << "restored";
  });
}

TEST_F(CardThread, OnlyTheRemovalOfTheAdapterItselfIsReported) {
  // The name begins with that of the adapter, so removing this link shows that names are not
  // matched by their beginning.
  ASSERT_TRUE(ip({"link", "add", "mvw0x", "type", "veth", "peer", "name", "mvw0y"}));
  withThread([&](NEB_CCardCtrlThread &thread) {
    // Outside an instant network nothing is reported.
    ASSERT_TRUE(ip({"link", "del", "mvw0x"}));
    m_ip.setCurrentAddress(u"169.254.7.7");
    thread.switchIntoInstantNetwork(u"marvane", 0, nullptr);
    m_events.waitFor(32);
    m_events.clear();
    // No name, a shortened name and a name with an addition; none of them may be taken for the
    // adapter.
    thread.onCardEvent(nullptr, 2);
    thread.onCardEvent(u"\\DEVICE\\{mvw}", 1);
    thread.onCardEvent(u"\\DEVICE\\{mvw0}x", 1);
    // Going down and up again is not a removal and must add no code. The wait after the deletion
    // returns the whole list, so a wrong report from any of the steps since the clear would stand
    // before the 1001.
    ASSERT_TRUE(ip({"link", "set", kLink, "down"}));
    ASSERT_TRUE(ip({"link", "set", kLink, "up"}));
    ASSERT_TRUE(ip({"link", "del", kLink}));
    EXPECT_EQ((Codes{1001}), m_events.waitFor(1001));
    // The same event given directly with the exact name is reported as well, which shows that the
    // three calls above were ignored because of their names.
    thread.onCardEvent(kDeviceName, 1);
    EXPECT_EQ((Codes{1001, 1001}), m_events.waitFor(1001, 2));
  });
}

TEST_F(CardThread, WirelessConfigurationServiceIsLeftAloneOn2000) {
  // Replaces the version from SetUp before withThread() creates the thread. On XP the same switch
  // stops wzcsvc, as the cancellation test checks.
  setenv("MARVANE_WINDOWS_VERSION", "2000", 1);
  withThread([&](NEB_CCardCtrlThread &thread) {
    thread.switchIntoInstantNetwork(u"marvane", 0, nullptr);
    m_events.waitFor(30);
    EXPECT_EQ(SERVICE_RUNNING, serviceState("wzcsvc")) << "not stopped for the switch";
    thread.switchOutOfInstantNetwork(0);
    EXPECT_EQ((Codes{21, 30, 31, 24, 34}), m_events.waitFor(34));
  });
  EXPECT_EQ(SERVICE_RUNNING, serviceState("wzcsvc"));
  setenv("MARVANE_WINDOWS_VERSION", "xp-sp2", 1);
}

} // namespace
