// The test manager without a running test, in a device's hives: what the reporter calls
// log (once-per-address failures, event lines, a full log queue), the statistics line and
// the view's columns, reset, the sender's name, the local address text and the log file.
#include "NEB_CLocalAddresses.h"
#include "NEB_CResultLogger.h"
#include "Reach_ManagerFixture.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <thread>

namespace {

using reachtest::loggedTexts;
using reachtest::logLines;
using reachtest::ManagerDevice;
using reachtest::RecordingView;
using reachtest::TestManager;
using reachtest::utf8;
using reachtest::ViewResult;

// The base of the tests that need a device's hives. It puts chosen addresses and switched-off
// probes in place before a test body makes its manager. Most bodies keep that manager in an inner
// block, so it is destroyed, and its log finished, before the log is read.
class TestManagerUnit : public ::testing::Test {
protected:
  TestManagerUnit() {
    NEB_CLocalAddresses::setInstance(&m_addresses);
    // No probe is made: these tests call the reporter directly.
    ManagerDevice::set("udp selected", "no");
    ManagerDevice::set("tcpip selected", "no");
    ManagerDevice::set("ping selected", "no");
    ManagerDevice::set("multicast selected", "no");
  }
  // The body of a destructor runs before the members are destroyed, so the global pointer is
  // dropped while m_addresses still exists.
  ~TestManagerUnit() override { NEB_CLocalAddresses::setInstance(nullptr); }

  static LUM_CString text(const char *utf8Text) { return LUM_CString(utf8Text); }

  ManagerDevice m_device;
  reachtest::ChosenAddresses m_addresses{{"10.77.0.1", "10.77.0.5"}};
  RecordingView m_view;
};

// Fourteen errors are reported and ten are logged. The four left out repeat a failure of the same
// connector kind and address with no success between them. Kinds 0, 2 and 6 (tcpip connector, udp
// connector, pinger) are limited this way; the listeners' kinds 1 and 5 are not.
TEST_F(TestManagerUnit, FailuresOfSendsAndPingsAreLoggedOncePerAddressUntilTheySucceed) {
  {
    TestManager manager(&m_view, "ann-pc");
    auto error = [&](int kind, const char *address, const char *why) {
      manager.onProbeError(kind, 5009, text(address), 10061, text(why));
    };
    error(0, "10.0.0.7", "connect failed 10061");
    error(0, "10.0.0.7", "connect failed 10061");
    error(0, "10.0.0.8", "connect failed 10060");
    // A successful send rearms the address: the next tcpip failure is logged again.
    manager.onPacketSent(0, 5009, text("10.0.0.7"), 0, text("p"));
    error(0, "10.0.0.7", "send failed 10054");

    error(2, "10.0.0.7", "send failed 10065");
    error(2, "10.0.0.7", "send failed 10065");
    manager.onPacketSent(0, 5009, text("10.0.0.7"), 1, text("p")); // a TCP send clears only TCP
    error(2, "10.0.0.7", "send failed 10065");
    manager.onPacketSent(2, 5009, text("10.0.0.7"), 0, text("p"));
    error(2, "10.0.0.7", "send failed 10065");

    error(6, "10.0.0.7", "ping failed 11010");
    manager.onPacketSent(6, 0, text("10.0.0.7"), 0, text("")); // a sent echo clears nothing
    error(6, "10.0.0.7", "ping failed 11010");
    // For the pinger the success is the reply, not the request, so the failure after this one is
    // logged.
    manager.onPacketReceived(6, 0, text("10.0.0.7"), 0, text(""));
    error(6, "10.0.0.7", "ping failed 11010");

    // A listener has no send that could succeed later, so both of these equal failures are
    // expected in the log.
    error(1, "10.0.0.9", "recv failed 10054");
    error(1, "10.0.0.9", "recv failed 10054");
    error(5, "228.227.226.225", "join failed 10049");
  }
  // The three prefixes are compared letter for letter with the log, spelling included, so a change
  // to the logged text must be made here too.
  const std::string tcp = "SOCKET ERROR: (logged only once until successfull tcpip send to this address to avoid "
                          "filling the logfile) on tcpip connector ( ";
  const std::string udp = "SOCKET ERROR: (logged only once until successfull udp send to this address to avoid "
                          "filling the logfile) on udp connector ( ";
  const std::string ping = "SOCKET ERROR: (logged only once until successfull ping to this address to avoid "
                           "filling the logfile) on pinger ( ";
  EXPECT_EQ((std::vector<std::string>{
                tcp + "10.0.0.7 ) :connect failed 10061",
                tcp + "10.0.0.8 ) :connect failed 10060",
                tcp + "10.0.0.7 ) :send failed 10054",
                udp + "10.0.0.7 ) :send failed 10065",
                udp + "10.0.0.7 ) :send failed 10065",
                ping + "10.0.0.7 ) :ping failed 11010",
                ping + "10.0.0.7 ) :ping failed 11010",
                "SOCKET ERROR: on tcpip listener ( 10.0.0.9 ) :recv failed 10054",
                "SOCKET ERROR: on tcpip listener ( 10.0.0.9 ) :recv failed 10054",
                "SOCKET ERROR: on multicast listener ( 228.227.226.225 ) :join failed 10049",
            }),
            loggedTexts(ManagerDevice::logPath()));
}

// Each case makes its own manager, which begins a new log file, so the lines compared belong to
// that case alone. The first case shows that the data setting has no effect while events are off.
TEST_F(TestManagerUnit, EventLinesFollowTheLogSettings) {
  struct Case {
    const char *logEvents;
    const char *logData;
    std::vector<std::string> lines;
  } cases[] = {
      {"no", "yes", {}},
      {"yes",
       "no",
       {"E :udp connector sent seq # 3 to 10.0.0.7", "E :udp listener received seq # 4 from 10.0.0.7",
        "E :pinger received seq # -1 from 10.0.0.8"}},
      {"yes",
       "yes",
       // A peer's line break never reaches the log.
       {"E :udp connector sent seq # 3 to 10.0.0.7Data sent: Version 1|ann|||",
        "E :udp listener received seq # 4 from 10.0.0.7Data received: Version 1|bobX|||",
        "E :pinger received seq # -1 from 10.0.0.8Data received: "}},
  };
  for (const Case &each : cases) {
    SCOPED_TRACE(std::string(each.logEvents) + " " + each.logData);
    ManagerDevice::set("log events", each.logEvents);
    ManagerDevice::set("log data packets", each.logData);
    {
      TestManager manager(&m_view, "ann-pc");
      manager.onPacketSent(2, 5009, text("10.0.0.7"), 3, text("Version 1|ann|||"));
      // The line break inside the name is dropped and its two sides join: "bob", CR, LF, "X" is
      // logged as "bobX".
      manager.onPacketReceived(3, 5009, text("10.0.0.7"), 4, text("Version 1|bob\r\nX|||"));
      // Sequence -1 is printed as it is, and an empty payload still leaves the words "Data
      // received: " when data is logged.
      manager.onPacketReceived(6, 0, text("10.0.0.8"), -1, text(""));
    }
    EXPECT_EQ(each.lines, loggedTexts(ManagerDevice::logPath()));
  }
}

// While the log's thread is held the queue fills; a probe's event line then waits one period,
// is answered 700, and a line saying so is logged once the log goes on.
TEST_F(TestManagerUnit, EventLineThatFindsNoRoomIsReplacedByALogError) {
  ManagerDevice::set("log events", "yes");
  // This period is also how long an event line waits for room in the queue, so 50 ms keeps the
  // test short.
  ManagerDevice::set("frequency qty", "50");
  ManagerDevice::set("frequency units", "milliseconds");
  {
    TestManager manager(&m_view, "ann-pc");
    NEB_CResultLogger *logger = manager.resultLogger();
    ASSERT_NE(nullptr, logger);
    // Held before the filling starts; otherwise the log's thread would empty the queue as fast as
    // the loop fills it.
    logger->holdWriting();
    int queued = 0;
    // Only accepted lines are counted, as the first refusal ends the loop before the increment.
    // The bound of 1000 ends it if nothing is ever refused.
    while (queued < 1000 && manager.logText(LUM_CString("filler ") + queued, 50) == 0)
      ++queued;
    ASSERT_LT(queued, 1000) << "the queue never filled";
    EXPECT_GE(queued, NEB_CTestManager::kLogQueueSize - 1);
    EXPECT_EQ(700, manager.logText(text("one more"), 10));

    // The call blocks for a period while the queue is full, so it runs on its own thread and this
    // one stays free to release the log.
    std::thread probe([&] { manager.onPacketSent(2, 5009, text("10.0.0.7"), 5, text("p")); });
    // The refusal must be seen before writing is released. Released earlier, the queue could gain
    // room within the period and the event line would be logged normally.
    ASSERT_TRUE(manager.waitForLogResult("E :udp connector sent seq # 5", 700));
    logger->releaseWriting();
    // Joined inside the block, because the thread uses the manager that is destroyed at the
    // block's end.
    probe.join();
  }
  std::vector<std::string> lines = loggedTexts(ManagerDevice::logPath());
  ASSERT_FALSE(lines.empty());
  // The replacement comes after the fillers that were queued before it, hence the last line.
  EXPECT_EQ("LOG ERROR: Failed to log E :udp connector sent seq # 5 to 10.0.0.7 fast enough", lines.back());
  EXPECT_EQ(0u, reachtest::countContaining(lines, "one more"));
}

TEST_F(TestManagerUnit, StatisticsLineAndViewColumns) {
  // A label of 40 characters, nine of them outside ASCII and one outside 16 bits.
  const std::string longName = "Ängström-Åsa-Øre-𝄞-Ünal-Çağrı";
  const std::string longLabel = "10.0.0.8 (" + longName + ")";
  {
    TestManager manager(&m_view, "ann-pc");
    manager.addPeer({text("10.0.0.7"), text("Bob")});
    manager.addPeer({text("10.0.0.8"), LUM_CString(longName.c_str())});
    // The total spans the first to the last sequence heard: 1 to 10 makes 10, of which 7 arrived,
    // so the quality is 7 * 100 / 10 = 70.
    for (int sequence : {1, 2, 4, 5, 7, 9, 10}) // 3, 6 and 8 missing
      manager.onPacketReceived(5, 7550, text("10.0.0.7"), sequence, text("Version 1|Bob|"));
    std::vector<ViewResult> results = m_view.results();
    // One result for each counted packet; adding the two peers reports nothing to the view.
    ASSERT_EQ(7u, results.size());
    const ViewResult &last = results.back();
    EXPECT_EQ("10.0.0.7 (Bob)", last.label);
    EXPECT_EQ(70, last.quality);
    EXPECT_EQ(0, last.column);
    EXPECT_EQ(7, last.received);
    EXPECT_EQ(10, last.total);

    // The counters' order (multicast, tcpip, udp, ping) is not the view's (multicast, udp,
    // tcpip, ping).
    m_view.clear();
    manager.onPacketReceived(3, 5009, text("10.0.0.8"), 0, text(""));
    manager.onPacketReceived(1, 5009, text("10.0.0.8"), 1, text(""));
    manager.onPacketReceived(1, 5009, text("10.0.0.8"), 2, text(""));
    // The first sequence heard is where counting begins, so 4 gives 1 of 1 and not 1 of 5. That is
    // why the quality stays 100 in each of these columns.
    manager.onPacketReceived(6, 0, text("10.0.0.8"), 4, text(""));
    manager.onPacketReceived(0, 5009, text("10.0.0.8"), 4, text("")); // a connector's kind counts nowhere
    results = m_view.results();
    // Five packets but four results: the last one, of kind 0, reaches no column.
    ASSERT_EQ(4u, results.size());
    std::vector<int> columns;
    for (const ViewResult &result : results) {
      EXPECT_EQ(longLabel, result.label);
      EXPECT_EQ(100, result.quality);
      columns.push_back(result.column);
    }
    EXPECT_EQ((std::vector<int>{1, 2, 2, 3}), columns);
    EXPECT_EQ(2, results[2].received);
    manager.logStatistics();
  }
  std::vector<std::string> lines = loggedTexts(ManagerDevice::logPath());
  // Event logging is not switched on here, so the log holds just one statistics line for each
  // peer.
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("S Name: 10.0.0.7 (Bob)                 Quality:  70% Multicast:     7 / 10    Tcpip:     0 / 0     "
            "Udp:     0 / 0     Ping:     0 / 0    ",
            lines[0]);
  EXPECT_EQ("S Name: 10.0.0.8 (Ängström-Åsa-Øre-𝄞-Ü Quality: 100% Multicast:     0 / 0     Tcpip:     2 / 2     "
            "Udp:     1 / 1     Ping:     1 / 1    ",
            lines[1]);
}

TEST_F(TestManagerUnit, ResetShowsZerosInEveryColumn) {
  TestManager manager(&m_view, "ann-pc");
  manager.addPeer({text("10.0.0.7"), text("Bob")});
  manager.onPacketReceived(3, 5009, text("10.0.0.7"), 0, text(""));
  manager.onPacketReceived(3, 5009, text("10.0.0.7"), 5, text(""));
  // Drops the results of the two packets above, so the four checked below come from the reset
  // alone.
  m_view.clear();
  manager.resetResults();
  std::vector<ViewResult> results = m_view.results();
  ASSERT_EQ(4u, results.size());
  // A reset reports the columns in order from 0 to 3, including the three that never had a packet.
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ("10.0.0.7 (Bob)", results[column].label);
    EXPECT_EQ(column, results[column].column);
    EXPECT_EQ(0, results[column].quality);
    EXPECT_EQ(0, results[column].received);
    EXPECT_EQ(0, results[column].total);
  }
  // Counting starts again from the next packet.
  manager.onPacketReceived(3, 5009, text("10.0.0.7"), 6, text(""));
  // Sequence 6 is the first after the reset, so the total is 1. Had the old start at 0 been kept,
  // it would be 7.
  EXPECT_EQ(1, m_view.results().back().total);
}

// The function is static and works on the text alone, so no device or fixture is needed.
TEST(TestManagerName, SenderNameIsTheSecondFieldWithoutControlCharacters) {
  std::string sixtyFive, sixtyFour;
  for (int i = 0; i < 65; ++i)
    sixtyFive += "é";
  // Each "é" takes two bytes in UTF-8, so 128 bytes are 64 characters. The last case thus shows
  // that the limit counts characters and cuts none in half.
  sixtyFour = sixtyFive.substr(0, 128);
  // A colon separates the version from the name as well as a bar does. Of an escape sequence only
  // the control character goes: ESC and DEL vanish, while the printable "[2J" stays. An empty
  // field or a missing separator gives an empty name.
  struct Case {
    std::string payload;
    std::string name;
  } cases[] = {
      {"Version 4.0.0.20|ann-pc||||||||||", "ann-pc"},
      {"Version 1|Ann\r\nX|||", "AnnX"},
      {"Version 1:Ann|", "Ann"},
      {"Version 1|\x1b[2J\x7f" "Bob", "[2JBob"},
      {"Version 1||||", ""},
      {"no separator at all", ""},
      {"Version 1|" + sixtyFive + "|", sixtyFour},
  };
  for (const Case &each : cases) {
    SCOPED_TRACE(each.payload);
    EXPECT_EQ(each.name, utf8(NEB_CTestManager::senderName(LUM_CString(each.payload.c_str()))));
  }
}

// Names in packets that would forge log lines or turn the text around them: the label, the
// discovery line, the data lines and the statistics show them without those characters.
TEST_F(TestManagerUnit, NamesFromPacketsAreShownCleaned) {
  // The literals are split after the escapes because a hex escape takes in every hex digit that
  // follows: unsplit, the "12" of the clock would join \x85.
  struct Case {
    const char *what;
    std::string name;
    std::string shown;
  } cases[] = {
      {"C1 next line and CSI", "Ann\xC2\x85" "12:00:01 New device\xC2\x9B" "2J", "Ann12:00:01 New device2J"},
      {"line separator", "Bob\xE2\x80\xA8" "S Name: x", "BobS Name: x"},
      {"paragraph separator", "Carl\xE2\x80\xA9" "end", "Carlend"},
      {"right-to-left override", "Dan\xE2\x80\xAE" "gpj.exe", "Dangpj.exe"},
      {"embedding and pop", "\xE2\x80\xAB" "Eve\xE2\x80\xAC", "Eve"},
      {"isolates", "\xE2\x81\xA7" "Fay\xE2\x81\xA9", "Fay"},
  };
  ManagerDevice::set("log events", "yes");
  ManagerDevice::set("log data packets", "yes");
  auto sender = [](size_t index) { return "10.77.0." + std::to_string(20 + index); };
  {
    TestManager manager(&m_view, "ann-pc");
    // New devices join only during a test, so without this the packets would create no peer.
    manager.startTest();
    for (size_t i = 0; i < std::size(cases); ++i) {
      std::string payload = "Version 1|" + cases[i].name + "|||";
      // Over TCP: the sender completed a connection, so it is a new device at once.
      for (int sequence : {0, 1})
        manager.onPacketReceived(1, 5009, text(sender(i).c_str()), sequence, text(payload.c_str()));
    }
    // Ending the test writes the statistics, which the "S Name: " check below relies on.
    manager.stopTest();
  }
  std::vector<ViewResult> results = m_view.results();
  std::vector<std::string> lines = loggedTexts(ManagerDevice::logPath());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    std::string label = sender(i) + " (" + cases[i].shown + ")";
    // The first packet of a sender reveals it and is not counted; the second is counted and brings
    // the label to the view.
    EXPECT_FALSE(RecordingView::latest(results, label).empty()) << label;
    EXPECT_EQ(1u, reachtest::countContaining(lines, "New device discovered: address " + sender(i) + " name: " +
                                                        cases[i].shown));
    // Two, because the data of the revealing packet is logged as well as that of the counted one.
    EXPECT_EQ(2u, reachtest::countContaining(lines, "Data received: Version 1|" + cases[i].shown + "|||"));
    // Statistics lines hold at most 30 characters of a label, so only that much is searched for.
    EXPECT_EQ(1u, reachtest::countContaining(lines, "S Name: " + label.substr(0, 30)));
  }
  // Each entry is the whole UTF-8 sequence of a removed character, searched for in every log line
  // and label, wherever a name might have been shown.
  for (const char *removed : {"\xC2\x85", "\xC2\x9B", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAE", "\xE2\x80\xAB",
                              "\xE2\x80\xAC", "\xE2\x81\xA7", "\xE2\x81\xA9"}) {
    EXPECT_EQ(0u, reachtest::countContaining(lines, removed));
    for (const ViewResult &result : results)
      EXPECT_EQ(std::string::npos, result.label.find(removed)) << result.label;
  }
}

// A sender heard over UDP must answer an echo or a connection before it is a device; with
// neither probe selected nothing can ask it, and the log says so once.
TEST_F(TestManagerUnit, SenderHeardOverUdpIsNoDeviceWithoutAProbeToAnswer) {
  {
    // The fixture has deselected both tcpip and ping, which is the condition this test needs.
    TestManager manager(&m_view, "ann-pc");
    manager.startTest();
    // Six datagrams from two senders, over udp and multicast, must give a single refusal line,
    // which names the first sender.
    for (int sequence = 0; sequence < 3; ++sequence) {
      manager.onPacketReceived(3, 5009, text("10.77.0.20"), sequence, text("Version 1|x|"));
      manager.onPacketReceived(5, 7550, text("10.77.0.21"), sequence, text("Version 1|y|"));
    }
    manager.stopTest();
  }
  // A sender that is no peer is not counted, so the view hears nothing.
  EXPECT_TRUE(m_view.results().empty());
  std::vector<std::string> lines = loggedTexts(ManagerDevice::logPath());
  EXPECT_EQ(0u, reachtest::countContaining(lines, "New device discovered"));
  EXPECT_EQ((std::vector<std::string>{"New device not added: address 10.77.0.20 (neither tcpip nor ping is selected to "
                                      "hear it answer)"}),
            [&] {
              std::vector<std::string> refused;
              for (const std::string &line : lines)
                if (line.rfind("New device not added", 0) == 0)
                  refused.push_back(line);
              return refused;
            }());
}

TEST_F(TestManagerUnit, LocalAddressTextNamesEveryAddressAndTheChosenName) {
  TestManager manager(&m_view, "ann-pc", false);
  // Each address is followed by a space and the bracketed name brings its own, hence the two
  // spaces before it.
  EXPECT_EQ("10.77.0.1 10.77.0.5  (ann-pc)", utf8(manager.getLocalAddressText()));
}

// The log lies in the application data folder, is made anew for each manager and is
// readable by its owner only; without logging no file is made.
TEST_F(TestManagerUnit, LogFileIsNewPrivateAndBeginsWithItsHeader) {
  std::string path = ManagerDevice::logPath();
  // Old content and a mode open to others are planted first, so a log that was appended to, or
  // that kept the old file's mode, would fail the checks below.
  std::ofstream(path) << "an older run\r\n";
  chmod(path.c_str(), 0644);
  ManagerDevice::set("description", "Ann's test");
  {
    TestManager manager(&m_view, "ann-pc");
    manager.logText(text("first line"), -1);
  }
  struct stat status = {};
  ASSERT_EQ(0, stat(path.c_str(), &status));
  EXPECT_EQ(0600u, status.st_mode & 0777);
  std::vector<std::string> lines = logLines(path);
  // Six header lines, two of them rules of 80 dashes, and the one logged text.
  ASSERT_EQ(7u, lines.size());
  EXPECT_EQ(std::string(80, '-'), lines[0]);
  EXPECT_EQ("Description: Ann's test", lines[1]);
  LUM_CString program;
  LUM_CApp::getInstance()->getAppPath(program, true);
  EXPECT_EQ("Application: " + utf8(program), lines[2]);
  EXPECT_EQ("Version    : Version 4.0.0.20", lines[3]);
  // Month, day and year, then the time: "12-13-2026 8:05:09".
  std::string opened = lines[4].substr(std::min<size_t>(13, lines[4].size()));
  EXPECT_EQ("Opened     : ", lines[4].substr(0, 13));
  EXPECT_TRUE(std::count(opened.begin(), opened.end(), '-') == 2 && std::count(opened.begin(), opened.end(), ':') == 2 &&
              opened.find_first_not_of("0123456789-: ") == std::string::npos)
      << lines[4];
  EXPECT_EQ(std::string(80, '-'), lines[5]);
  // The clock and the space after it take nine characters, so the text starts at index 9.
  EXPECT_TRUE(reachtest::isStamped(lines[6]) && lines[6].substr(9) == "first line") << lines[6];

  // A full path as the file name is used as it stands, not placed in the application data folder.
  std::string elsewhere = (m_device.home.path() / "elsewhere.txt").string();
  ManagerDevice::set("log filename", elsewhere);
  // The file from the first half is removed, so its presence at the end would mean that one of the
  // next two managers wrote it.
  remove(path.c_str());
  { TestManager manager(&m_view, "ann-pc", false); }
  { TestManager manager(&m_view, "ann-pc"); }
  EXPECT_FALSE(std::ifstream(path).good()) << "only the named file is written";
  // The second manager logs no text, so its file holds the six header lines alone.
  EXPECT_EQ(6u, logLines(elsewhere).size());
}

} // namespace
