// File transfers between devices in network namespaces: one device host per namespace, each
// with its own home, offering and receiving through its test service over real connections.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "NetnsBridge.h"
#include "SessionTestSupport.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::DeviceHost;
using testsupport::NetnsBridge;
using testsupport::TempDir;

// Status values as the service sees them.
enum {
  kDenied = 2,
  kStarted = 3,
  kCancelled = 7,
  kPeerCancelled = 8,
  kTimedOut = 9,
  kComplete = 11,
  kClosed = 12,
  kPeerPaused = 13,
};
const int kCancel = 0;
const int kPermissionTimeout = 2;
const int kFileNotSaved = 7; // the service has dealt with the paused entry: go on

struct StatusLine {
  unsigned int handle = 0;
  std::string huid;
  bool receiving = false;
  int status = -1;
  std::string name;
};

std::vector<StatusLine> statuses(DeviceHost &host) {
  std::vector<StatusLine> found;
  for (const std::string &line : host.lines()) {
    std::istringstream in(line);
    std::string event, id, kind;
    StatusLine status;
    in >> event >> id >> kind;
    if (event != "event" || kind != "status")
      continue;
    in >> status.handle >> status.huid;
    status.receiving = DeviceHost::field(line, "recv") == "1";
    status.status = std::stoi(DeviceHost::field(line, "status"));
    size_t at = line.find(" name=");
    status.name = at == std::string::npos ? "" : line.substr(at + 6);
    found.push_back(status);
  }
  return found;
}

size_t countStatus(DeviceHost &host, int status) {
  size_t n = 0;
  for (const StatusLine &line : statuses(host))
    n += line.status == status ? 1 : 0;
  return n;
}

bool hasStatus(DeviceHost &host, int status) { return countStatus(host, status) > 0; }

bool heardOf(DeviceHost &host, const std::string &name) {
  for (const StatusLine &line : statuses(host))
    if (line.name == name)
      return true;
  return false;
}

// Compressed files left anywhere below a device's home.
std::vector<fs::path> compressedFiles(const fs::path &home) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(home, error), end; !error && it != end; it.increment(error))
    if (it->path().extension() == ".ccc")
      found.push_back(it->path());
  return found;
}

void writeFile(const fs::path &path, size_t size, unsigned seed) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  std::mt19937 random(seed);
  for (size_t i = 0; i < size; ++i)
    out.put(static_cast<char>(random() & 0xFF));
}

std::string contentOf(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Relative path -> content ("/" for folders) of everything below root.
std::map<std::string, std::string> treeOf(const fs::path &root) {
  std::map<std::string, std::string> tree;
  for (const auto &entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).string();
    tree[relative] = entry.is_directory() ? "/" : contentOf(entry.path());
  }
  return tree;
}

class Transfers : public ::testing::Test {
protected:
  void make(int count) {
    m_bridge = std::make_unique<NetnsBridge>(count);
    if (!m_bridge->ok())
      GTEST_SKIP() << m_bridge->why();
  }
  DeviceHost &add(int index, const std::vector<std::string> &prefs = {}) {
    auto host = std::make_unique<DeviceHost>(sessiontest::hostOptions("", m_bridge->device(index)));
    for (const std::string &pref : prefs)
      host->command("pref " + pref, "pref");
    host->command("start", "start");
    host->command("register 1", "registered");
    host->command("net", "net");
    m_hosts[index] = std::move(host);
    return *m_hosts[index];
  }
  DeviceHost &host(int index) { return *m_hosts[index]; }

  std::vector<std::string> arrivals(int index) {
    std::vector<std::string> huids;
    for (const std::string &line : host(index).lines())
      if (line.rfind("event 1 arrived ", 0) == 0)
        huids.push_back(line.substr(16));
    return huids;
  }
  // Announces until every listed device has heard `count` peers; bounded.
  bool connect(const std::vector<int> &devices, size_t count) {
    for (int round = 0; round < 40; ++round) {
      for (int index : devices)
        host(index).send("announce");
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
      while (std::chrono::steady_clock::now() < until) {
        bool all = true;
        for (int index : devices)
          all = all && arrivals(index).size() >= count;
        if (all)
          return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    return false;
  }
  // Two devices that know each other: huid(i) is the other device as device i sees it.
  void pair(const std::vector<std::string> &prefs = {}) {
    make(2);
    if (IsSkipped())
      return;
    add(0, prefs);
    add(1, prefs);
    ASSERT_TRUE(connect({0, 1}, 1)) << host(0).transcript() << host(1).transcript();
  }
  std::string peerOf(int index, size_t which = 0) { return arrivals(index).at(which); }

  unsigned int offer(int from, const std::string &huids, const std::vector<fs::path> &paths) {
    std::string line = "offer 1 " + huids;
    for (const fs::path &path : paths)
      line += " " + path.string();
    std::string answer = host(from).command(line, "offered");
    EXPECT_EQ(answer.rfind("offered 0 ", 0), 0u) << answer;
    return static_cast<unsigned int>(std::stoul("0" + DeviceHost::field(answer, "handle")));
  }
  unsigned int requestHandle(int index) {
    for (const std::string &line : host(index).lines())
      if (line.rfind("event 1 request ", 0) == 0)
        return static_cast<unsigned int>(std::stoul(line.substr(16)));
    return 0;
  }
  bool closed(int index) {
    return host(index).until([&] { return hasStatus(host(index), kClosed); });
  }
  std::string transcripts() {
    std::string text;
    for (auto &entry : m_hosts)
      text += "--- device " + std::to_string(entry.first) + "\n" + entry.second->transcript();
    return text;
  }

  std::unique_ptr<NetnsBridge> m_bridge;
  std::map<int, std::unique_ptr<DeviceHost>> m_hosts;
  TempDir m_source;
  TempDir m_target;
};

TEST_F(Transfers, FolderTreeEmptyAndLargeFilesArriveByteIdentical) {
  pair();
  if (IsSkipped())
    return;
  fs::path tree = m_source.path() / "tree";
  writeFile(tree / "empty.txt", 0, 1);
  writeFile(tree / "sub" / "empty2.txt", 0, 2);
  writeFile(tree / "sub" / "deeper" / "small.bin", 7001, 3);
  fs::create_directories(tree / "sub" / "hollow");
  writeFile(m_source.path() / "zero.bin", 0, 4);
  writeFile(m_source.path() / "big.bin", 250000, 5);
  ASSERT_EQ(host(1).command("policy 1 accept " + m_target.str(), "policy"), "policy ok");

  offer(0, peerOf(0), {tree, m_source.path() / "zero.bin", m_source.path() / "big.bin"});
  ASSERT_TRUE(closed(0) && closed(1)) << transcripts();

  EXPECT_EQ(treeOf(m_target.path()), treeOf(m_source.path()));
  EXPECT_TRUE(hasStatus(host(0), kComplete)) << transcripts();
  EXPECT_TRUE(hasStatus(host(1), kComplete)) << transcripts();
  // A little longer: nothing reports the end twice.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(countStatus(host(0), kClosed), 1u) << transcripts();
  EXPECT_EQ(countStatus(host(1), kClosed), 1u) << transcripts();
}

// Every hand-off to a waiting thread of the receiving device comes late (as on a processor
// busy elsewhere), so that its socket thread runs ahead of its transfer thread: the files
// still arrive whole, one of exactly one acknowledged run of chunks (the last chunk asks
// for no acknowledgement), and each side ends once.
TEST_F(Transfers, FilesArriveWholeWhenTheReceiversThreadsAreSlowed) {
  pair();
  if (IsSkipped())
    return;
  ASSERT_EQ(host(1).command("slow 2000", "slow"), "slow ok");
  writeFile(m_source.path() / "large.bin", 1500003, 6);
  writeFile(m_source.path() / "one-run.bin", 100000, 7);
  ASSERT_EQ(host(1).command("policy 1 accept " + m_target.str(), "policy"), "policy ok");

  offer(0, peerOf(0), {m_source.path() / "large.bin", m_source.path() / "one-run.bin"});
  // Every chunk comes late on purpose: the limit is a multiple of the usual one.
  const auto limit = std::chrono::seconds(120);
  ASSERT_TRUE(host(0).until([&] { return hasStatus(host(0), kClosed); }, limit) &&
              host(1).until([&] { return hasStatus(host(1), kClosed); }, limit))
      << transcripts();

  EXPECT_EQ(treeOf(m_target.path()), treeOf(m_source.path()));
  EXPECT_EQ(countStatus(host(0), kComplete), 2u) << transcripts();
  EXPECT_EQ(countStatus(host(1), kComplete), 2u) << transcripts();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(countStatus(host(0), kClosed), 1u) << transcripts();
  EXPECT_EQ(countStatus(host(1), kClosed), 1u) << transcripts();
}

// Cancel from the sending side (device 0) and from the receiving side (device 1), once the
// large file has started: the canceller sees CANCELLED, the other side PEER_CANCELLED, both
// end exactly once and the unfinished file never appears in the target folder.
class CancelMidFile : public Transfers, public ::testing::WithParamInterface<int> {};

TEST_P(CancelMidFile, BothSidesEndOnceAndNothingPartialIsStored) {
  pair();
  if (IsSkipped())
    return;
  int canceller = GetParam(), other = 1 - canceller;
  fs::path big = m_source.path() / "big.bin";
  {
    std::ofstream create(big, std::ios::binary);
  }
  fs::resize_file(big, 512u * 1024 * 1024); // sparse: quick to make, long to send
  ASSERT_EQ(host(1).command("policy 1 accept " + m_target.str(), "policy"), "policy ok");
  unsigned int sent = offer(0, peerOf(0), {big});
  ASSERT_TRUE(host(canceller).until([&] { return hasStatus(host(canceller), kStarted); })) << transcripts();
  unsigned int handle = canceller == 0 ? sent : requestHandle(1);
  std::string answer = host(canceller).command(
      "control 1 " + std::to_string(handle) + " " + peerOf(canceller) + " " + std::to_string(kCancel), "control");
  EXPECT_EQ(answer.rfind("control 0 ", 0), 0u) << answer;

  ASSERT_TRUE(closed(0) && closed(1)) << transcripts();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(hasStatus(host(canceller), kCancelled)) << transcripts();
  EXPECT_TRUE(hasStatus(host(other), kPeerCancelled)) << transcripts();
  EXPECT_FALSE(hasStatus(host(0), kComplete));
  EXPECT_EQ(countStatus(host(0), kClosed), 1u) << transcripts();
  EXPECT_EQ(countStatus(host(1), kClosed), 1u) << transcripts();
  EXPECT_FALSE(fs::exists(m_target.path() / "big.bin"));
}

INSTANTIATE_TEST_SUITE_P(FromEachSide, CancelMidFile, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return info.param == 0 ? std::string("Sender") : std::string("Receiver");
                         });

// Regular files below a folder.
std::set<std::string> filesBelow(const fs::path &root) {
  std::set<std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file())
      files.insert(it->path().string());
  return files;
}

// The receiving device drops off the network mid-file without closing anything (its link
// goes down, its connection stays open): both services hear a connection error within the
// transfers' time-out, and no partial file is left on the receiving device.
TEST_F(Transfers, APeerThatStopsAnsweringMidTransferFailsBothSidesAndLeavesNoPartialFile) {
  // Connection time-outs off: only the transfers' own time-out can notice the silence.
  pair({"VREN/FileTransferTimeout=2", "VREN/ConnectionTimeoutsEnabled=0"});
  if (IsSkipped())
    return;
  const int kConnectionError = 14;
  fs::path big = m_source.path() / "big.bin";
  {
    std::ofstream create(big, std::ios::binary);
  }
  fs::resize_file(big, 512u * 1024 * 1024);
  ASSERT_EQ(host(1).command("policy 1 accept " + m_target.str(), "policy"), "policy ok");
  std::set<std::string> before = filesBelow(host(1).home());
  offer(0, peerOf(0), {big});
  ASSERT_TRUE(host(1).until([&] { return hasStatus(host(1), kStarted); })) << transcripts();
  ASSERT_TRUE(NetnsBridge::run({"ip", "-n", m_bridge->device(1), "link", "set", "eth0", "down"}));

  EXPECT_TRUE(host(0).until([&] { return hasStatus(host(0), kConnectionError); })) << transcripts();
  EXPECT_TRUE(host(1).until([&] { return hasStatus(host(1), kConnectionError); })) << transcripts();
  ASSERT_TRUE(closed(0) && closed(1)) << transcripts();
  EXPECT_FALSE(hasStatus(host(1), kComplete));
  EXPECT_FALSE(fs::exists(m_target.path() / "big.bin"));
  std::set<std::string> left;
  for (const std::string &file : filesBelow(host(1).home()))
    if (before.count(file) == 0 && file.find("stderr") == std::string::npos)
      left.insert(file);
  EXPECT_TRUE(left.empty()) << *left.begin();
}

// The receiving service answers 1 to the first finished file: the sender hears PEER_PAUSED
// and nothing more moves until the service says FILE_NOT_SAVED, then the rest arrives.
TEST_F(Transfers, ReceiverPausesAfterAFileAndResumes) {
  pair();
  if (IsSkipped())
    return;
  writeFile(m_source.path() / "first.bin", 30000, 8);
  writeFile(m_source.path() / "second.bin", 40000, 9);
  ASSERT_EQ(host(1).command("policy 1 accept " + m_target.str(), "policy"), "policy ok");
  ASSERT_EQ(host(1).command("fileanswer 1 1", "fileanswer"), "fileanswer ok");
  offer(0, peerOf(0), {m_source.path() / "first.bin", m_source.path() / "second.bin"});

  ASSERT_TRUE(host(0).until([&] { return hasStatus(host(0), kPeerPaused); })) << transcripts();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(heardOf(host(1), "second.bin")) << "a paused transfer sends nothing\n" << transcripts();
  EXPECT_FALSE(hasStatus(host(0), kClosed));

  ASSERT_EQ(host(1).command("fileanswer 1 0", "fileanswer"), "fileanswer ok");
  std::string answer = host(1).command("control 1 " + std::to_string(requestHandle(1)) + " " + peerOf(1) + " " +
                                           std::to_string(kFileNotSaved),
                                       "control");
  EXPECT_EQ(answer.rfind("control 0 ", 0), 0u) << answer;
  ASSERT_TRUE(closed(0) && closed(1)) << transcripts();
  EXPECT_TRUE(hasStatus(host(0), kComplete)) << transcripts();
  EXPECT_EQ(treeOf(m_target.path()), treeOf(m_source.path()));
  EXPECT_EQ(countStatus(host(0), kClosed), 1u) << transcripts();
  EXPECT_EQ(countStatus(host(1), kClosed), 1u) << transcripts();
}

// The receiving service refuses the offer: by denying it at once, or by letting it time out
// (the service decides when permission has waited too long). The sender hears why, both
// sides end exactly once and nothing is stored.
struct Refusal {
  const char *name;
  const char *policy;
  int control; // sent by the receiver once the request is there; -1 for none
  int senderStatus;
};

class RefusedOffer : public Transfers, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedOffer, EndsOnBothSidesWithoutData) {
  pair();
  if (IsSkipped())
    return;
  const Refusal &refusal = GetParam();
  writeFile(m_source.path() / "note.txt", 1000, 6);
  ASSERT_EQ(host(1).command(std::string("policy 1 ") + refusal.policy + " " + m_target.str(), "policy"), "policy ok");
  offer(0, peerOf(0), {m_source.path() / "note.txt"});
  if (refusal.control >= 0) {
    ASSERT_TRUE(host(1).until([&] { return host(1).count("event 1 request ") > 0; }))
        << transcripts();
    std::string answer = host(1).command("control 1 " + std::to_string(requestHandle(1)) + " " + peerOf(1) + " " +
                                             std::to_string(refusal.control),
                                         "control");
    EXPECT_EQ(answer.rfind("control 0 ", 0), 0u) << answer;
  }
  ASSERT_TRUE(closed(0) && closed(1)) << transcripts();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(hasStatus(host(0), refusal.senderStatus)) << transcripts();
  EXPECT_EQ(countStatus(host(0), kClosed), 1u) << transcripts();
  EXPECT_EQ(countStatus(host(1), kClosed), 1u) << transcripts();
  EXPECT_FALSE(hasStatus(host(0), kStarted)) << transcripts();
  EXPECT_TRUE(fs::is_empty(m_target.path()));
}

INSTANTIATE_TEST_SUITE_P(Receiver, RefusedOffer,
                         ::testing::Values(Refusal{"Deny", "deny", -1, kDenied},
                                           Refusal{"PermissionTimeout", "none", kPermissionTimeout, kTimedOut}),
                         [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

TEST_F(Transfers, OneOfferToTwoPeersWhereOneAcceptsAndOneDenies) {
  make(3);
  if (IsSkipped())
    return;
  add(0);
  add(1);
  ASSERT_TRUE(connect({0, 1}, 1)) << transcripts();
  std::string toAccepter = peerOf(0, 0);
  add(2);
  ASSERT_TRUE(connect({0, 1, 2}, 2)) << transcripts();
  std::string toDenier = peerOf(0, 1);
  TempDir denierTarget;
  writeFile(m_source.path() / "shared.bin", 60000, 7);
  ASSERT_EQ(host(1).command("policy 1 accept " + m_target.str(), "policy"), "policy ok");
  ASSERT_EQ(host(2).command("policy 1 accept " + denierTarget.str(), "policy"), "policy ok");
  ASSERT_EQ(host(2).command("policy 1 deny", "policy"), "policy ok");

  offer(0, toAccepter + "," + toDenier, {m_source.path() / "shared.bin"});
  ASSERT_TRUE(closed(0) && closed(1) && closed(2)) << transcripts();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  std::map<std::string, std::set<int>> byPeer;
  for (const StatusLine &line : statuses(host(0)))
    byPeer[line.huid].insert(line.status);
  EXPECT_TRUE(byPeer[toDenier].count(kDenied)) << transcripts();
  EXPECT_FALSE(byPeer[toDenier].count(kComplete)) << transcripts();
  EXPECT_TRUE(byPeer[toAccepter].count(kComplete)) << transcripts();
  EXPECT_FALSE(byPeer[toAccepter].count(kDenied)) << transcripts();
  // The handle ends once, after its last peer's transfer; each receiver ends its own once.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(countStatus(host(i), kClosed), 1u) << "device " << i << "\n" << transcripts();
  EXPECT_EQ(contentOf(m_target.path() / "shared.bin"), contentOf(m_source.path() / "shared.bin"));
  EXPECT_TRUE(fs::is_empty(denierTarget.path()));
}

// A compressed offer to two peers: both receive the original bytes, and the sender's
// compressed files are gone once the handle has ended.
TEST_F(Transfers, CompressedOfferToTwoPeersLeavesNoCompressedFiles) {
  make(3);
  if (IsSkipped())
    return;
  add(0);
  add(1);
  add(2);
  ASSERT_TRUE(connect({0, 1, 2}, 2)) << transcripts();
  TempDir secondTarget;
  fs::path folder = m_source.path() / "docs";
  writeFile(folder / "random.bin", 120000, 10);
  {
    std::ofstream text(folder / "text.txt");
    for (int i = 0; i < 5000; ++i)
      text << "line " << i << " of a text that compresses well\n";
  }
  writeFile(m_source.path() / "empty.bin", 0, 11);
  ASSERT_EQ(host(1).command("policy 1 accept " + m_target.str(), "policy"), "policy ok");
  ASSERT_EQ(host(2).command("policy 1 accept " + secondTarget.str(), "policy"), "policy ok");

  std::string line = "offer 1 " + peerOf(0, 0) + "," + peerOf(0, 1) + " compress " + folder.string() + " " +
                     (m_source.path() / "empty.bin").string();
  ASSERT_EQ(host(0).command(line, "offered").rfind("offered 0 ", 0), 0u);
  ASSERT_TRUE(closed(0) && closed(1) && closed(2)) << transcripts();
  for (int i : {1, 2})
    EXPECT_TRUE(host(i).waitFor([](const std::string &line) {
      return line.rfind("event 1 request ", 0) == 0 && DeviceHost::field(line, "compress") == "1";
    })) << "the offer came compressed\n" << transcripts();
  for (int i : {1, 2})
    EXPECT_EQ(countStatus(host(i), kComplete), 2u) << "device " << i << "\n" << transcripts();
  EXPECT_EQ(treeOf(m_target.path()), treeOf(m_source.path()));
  EXPECT_EQ(treeOf(secondTarget.path()), treeOf(m_source.path()));
  // The compressor removes its files on its own thread once the handle's last transfer has
  // ended, so just after CLOSED they may still be there for a moment.
  EXPECT_TRUE(host(0).until([&] { return compressedFiles(host(0).home()).empty(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(compressedFiles(host(1).home()).empty());
}

// Handles of the hostile device's flood whose answers its engine dropped for want of a
// transfer, as its trace (on its output) tells them: how often each handle was answered.
std::map<unsigned long, int> answeredFloodHandles(DeviceHost &host, unsigned long first) {
  std::map<unsigned long, int> answers;
  const std::string marker = "incoming FT handle (";
  for (const std::string &line : host.lines()) {
    size_t at = line.find(marker);
    if (at == std::string::npos)
      continue;
    unsigned long handle = std::stoul(line.substr(at + marker.size()));
    if (handle >= first)
      ++answers[handle];
  }
  return answers;
}

// A hostile device floods a victim with offers that nobody will ever send. The victim holds
// only what one peer may make it hold: each offer beyond that is denied at once (the offer
// arrived, then DENY), its service hears nothing of those, a well-behaved third device's
// transfer still completes, and the threads of the hostile's offers end when it leaves.
TEST_F(Transfers, AHostileFloodOfOffersIsBoundedAndDeniedWhileOthersStillTransfer) {
  const int kOffers = 5000, kPerPeer = 32;
  const unsigned long kFirstHandle = 1000000;
  make(3);
  if (IsSkipped())
    return;
  DeviceHost &victim = add(0);
  DeviceHost &hostile = add(1);
  ASSERT_TRUE(connect({0, 1}, 1)) << transcripts();
  DeviceHost &third = add(2);
  ASSERT_TRUE(connect({0, 1, 2}, 2)) << transcripts();
  const std::string hostileSeen = peerOf(0, 0), victimSeen = peerOf(1, 0);
  std::string victimUid = DeviceHost::field(victim.command("info", "info"), "uid");
  std::string victimOfThird = DeviceHost::split(third.command("huid " + victimUid, "huid"), ' ').back();
  for (DeviceHost *device : {&victim, &third})
    ASSERT_EQ(device->command("register 2", "registered"), "registered 2 0");
  ASSERT_EQ(victim.command("policy 2 accept " + m_target.str(), "policy"), "policy ok");
  writeFile(m_source.path() / "wanted.bin", 30000, 21);
  writeFile(m_source.path() / "late.bin", 10, 22);

  auto threads = [&] { return std::stoi(DeviceHost::split(victim.command("threads", "threads"), ' ').back()); };
  const int baseline = threads();
  ASSERT_GT(baseline, 0);
  ASSERT_EQ(hostile.command("trace 10", "trace"), "trace ok");

  hostile.send("flood 1 " + victimSeen + " " + std::to_string(kOffers) + " " + std::to_string(kFirstHandle));
  int most = baseline;
  auto requestsFromHostile = [&] {
    size_t n = 0;
    for (const std::string &line : victim.lines())
      n += line.rfind("event 1 request ", 0) == 0 && DeviceHost::split(line, ' ')[4] == hostileSeen ? 1 : 0;
    return n;
  };
  // Every offer is answered: the ones held once (the offer arrived), the rest twice.
  auto allAnswered = [&] {
    most = std::max(most, threads());
    std::map<unsigned long, int> answers = answeredFloodHandles(hostile, kFirstHandle);
    return answers.size() == (size_t)kOffers && hostile.count("flooded 0 ") == 1;
  };
  ASSERT_TRUE(victim.until(allAnswered, std::chrono::seconds(120))) << transcripts();
  ASSERT_TRUE(victim.until([&] { return requestsFromHostile() == (size_t)kPerPeer; })) << transcripts();
  most = std::max(most, threads());
  EXPECT_LE(most, baseline + kPerPeer) << "threads of the victim during the flood";

  std::map<unsigned long, int> answers = answeredFloodHandles(hostile, kFirstHandle);
  size_t denied = 0;
  for (const auto &entry : answers)
    denied += entry.second == 2 ? 1 : 0;
  EXPECT_EQ(denied, (size_t)(kOffers - kPerPeer));

  // A real offer of the hostile device beyond the bound: its service hears DENIED.
  offer(1, victimSeen, {m_source.path() / "late.bin"});
  EXPECT_TRUE(hostile.until([&] { return hasStatus(hostile, kDenied) && hasStatus(hostile, kClosed); }))
      << transcripts();

  // The third device's transfer goes through while the hostile offers are held.
  std::string answer = third.command("offer 2 " + victimOfThird + " " + (m_source.path() / "wanted.bin").string(),
                                     "offered");
  ASSERT_EQ(answer.rfind("offered 0 ", 0), 0u) << answer;
  ASSERT_TRUE(closed(2)) << transcripts();
  EXPECT_TRUE(hasStatus(third, kComplete)) << transcripts();
  EXPECT_EQ(contentOf(m_target.path() / "wanted.bin"), contentOf(m_source.path() / "wanted.bin"));
  EXPECT_EQ(requestsFromHostile(), (size_t)kPerPeer) << "the victim's service heard only the offers it holds";
  // The third device's receiving thread ends just after its CLOSED.
  EXPECT_TRUE(victim.until([&] { return threads() <= baseline + kPerPeer; })) << "threads " << threads();

  // The hostile device leaves: every thread its offers made ends.
  hostile.stop();
  EXPECT_EQ(hostile.exitCode(), 0) << hostile.errors();
  EXPECT_TRUE(victim.until([&] { return threads() <= baseline; })) << "threads " << threads() << " baseline "
                                                                    << baseline;
  victim.stop();
  EXPECT_EQ(victim.exitCode(), 0) << victim.errors();
}

} // namespace
