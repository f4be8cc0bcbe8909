// The presence thread on a stepped clock: what each tick does, the daily clean-up, and saves
// between ticks.
#include "MmsTestSupport.h"

#include "MMS_CBroadcastThread.h"

#include <atomic>

namespace {

// Drives the presence thread with a clock the tests advance and records what the thread asks of
// its owner. One recorder serves as both owner and history saver. The thread calls it while the
// test reads it, so the counters are atomic and the date and cut-off list sit behind a mutex.
// Tests call start(), then tick() or step the clock by hand, and compare the counts.
class RecordingOwner : public MMS_IBroadcastOwner, public MMS_IHistorySaver {
public:
  void refreshIPAddress() override { ++refreshes; }
  void broadcastIAmHere() override { ++announcements; }
  bool isRemoteConnectEnabled() override { return remoteConnect; }
  void addRemotePeersFromList() override { ++remoteAdds; }
  void commitMembers() override { ++commits; }
  int getAuthenticationExpiry() override { return expiry; }
  LUM_CString getLastAuthCleanupTime() override {
    std::lock_guard<std::mutex> guard(lock);
    return lastCleanup;
  }
  void setLastAuthCleanupTime(const LUM_CString &date) override {
    std::lock_guard<std::mutex> guard(lock);
    lastCleanup = date;
  }
  void removeCertsAndSignatures(const LUM_CTime &cutOff) override {
    std::lock_guard<std::mutex> guard(lock);
    cutOffs.push_back(cutOff);
  }
  void saveHistory(LUM_MMS_ETransactionType type) override { saves[type]++; }
  size_t cleanUps() {
    std::lock_guard<std::mutex> guard(lock);
    return cutOffs.size();
  }

  std::atomic<int> refreshes{0}, announcements{0}, remoteAdds{0}, commits{0};
  std::atomic<int> saves[3] = {0, 0, 0};
  std::atomic<bool> remoteConnect{true};
  // With 0 no clean-up runs; the clean-up test sets 7.
  std::atomic<int> expiry{0};
  std::mutex lock;
  LUM_CString lastCleanup;
  std::vector<LUM_CTime> cutOffs;
};

class PresenceThread : public ::testing::Test {
protected:
  void SetUp() override {
    m_thread.setClock(&m_clock);
    m_thread.setOwner(&m_owner, &m_owner);
  }
  void TearDown() override { m_thread.stopThread(); }
  // Starts the thread and waits until it has taken the time of its first tick.
  void start() {
    int before = m_clock.waits.load();
    ASSERT_EQ(0, m_thread.startThread());
    ASSERT_TRUE(mmstest::eventually([&] { return m_clock.waits.load() > before; }));
  }
  // One period of the clock, then the wait until the thread has done that tick's work: it
  // counts a tick before the work and waits on the clock again only after it.
  bool tick() {
    unsigned int before = m_thread.getTickCount();
    m_clock.advance(LUM_CTimeSpan(0, 0, 0, 15, 0));
    // gtest's ASSERT macros need a void function, so a timeout is handed back as false for the
    // test to assert on.
    if (!mmstest::eventually([&] { return m_thread.getTickCount() > before; }))
      return false;
    const int waits = m_clock.waits.load();
    return mmstest::eventually([&] { return m_clock.waits.load() > waits; });
  }

  // One minute before midnight, so four ticks of 15 seconds land exactly on the new day. Declared
  // before the thread, the clock and the owner are destroyed after it.
  mmstest::SteppedClock m_clock{mmstest::localTime(2006, 4, 5, 23, 59, 0)};
  RecordingOwner m_owner;
  MMS_CBroadcastThread m_thread;
};

TEST_F(PresenceThread, AnnouncesEachTickAddsPeersEverySecondAndCommitsEveryFourth) {
  start();
  for (int n = 1; n <= 8; ++n) {
    ASSERT_TRUE(tick()) << n;
    EXPECT_EQ(n, m_owner.announcements.load());
    EXPECT_EQ(n, m_owner.refreshes.load());
    // Integer division gives the expected steps: at n = 3 one add and no commit, at n = 8 four
    // adds and two commits.
    EXPECT_EQ(n / 2, m_owner.remoteAdds.load());
    EXPECT_EQ(n / 4, m_owner.commits.load());
  }
  m_owner.remoteConnect = false;
  // Two ticks are needed because only every second one adds peers; the tenth would have made it
  // five.
  ASSERT_TRUE(tick());
  ASSERT_TRUE(tick());
  EXPECT_EQ(4, m_owner.remoteAdds.load()) << "only while remote connect is on";
}

TEST_F(PresenceThread, NothingHappensBetweenTicks) {
  start();
  m_clock.advance(LUM_CTimeSpan(0, 0, 0, 14, 0));
  // The clock stands at 14 of 15 seconds; this pause in real time gives the thread a chance to
  // tick too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(0, m_owner.announcements.load());
  ASSERT_TRUE(mmstest::eventually([&] {
    m_clock.advance(LUM_CTimeSpan(0, 0, 0, 1, 0));
    return m_owner.announcements.load() == 1;
  }));
}

TEST_F(PresenceThread, ASaveBetweenTicksIsWrittenAtOnceAndTheTickStaysOnTime) {
  start();
  m_clock.advance(LUM_CTimeSpan(0, 0, 0, 5, 0));
  m_thread.requestSave(LUM_MMS_ETransactionType_CHAT);
  ASSERT_TRUE(mmstest::eventually([&] { return m_owner.saves[LUM_MMS_ETransactionType_CHAT] == 1; }));
  EXPECT_EQ(0, m_owner.announcements.load());
  // 5 + 10 seconds complete the original period. Had the save restarted it, the tick would fall
  // due at 20 seconds and the wait below would time out, as nothing advances the clock further.
  m_clock.advance(LUM_CTimeSpan(0, 0, 0, 10, 0));
  ASSERT_TRUE(mmstest::eventually([&] { return m_owner.announcements.load() == 1; }));
}

TEST_F(PresenceThread, SavesPostedWhileStoppedNeverBlockAndRunAfterStart) {
  // 34 requests of type 0 and 33 each of types 1 and 2 collapse into one pending save per type.
  for (int i = 0; i < 100; ++i)
    m_thread.requestSave(LUM_MMS_ETransactionType(i % 3));
  EXPECT_EQ(0, m_thread.stopThread()) << "stopping a thread that does not run returns at once";
  ASSERT_EQ(0, m_thread.startThread());
  ASSERT_TRUE(mmstest::eventually([&] {
    return m_owner.saves[0] == 1 && m_owner.saves[1] == 1 && m_owner.saves[2] == 1;
  })) << "one pending save per type";
  ASSERT_EQ(0, m_thread.stopThread());
  EXPECT_EQ(0u, m_thread.getTickCount());
}

TEST_F(PresenceThread, CleansUpAuthenticationsOnceALocalDay) {
  m_owner.expiry = 7;
  start();
  ASSERT_TRUE(mmstest::eventually([&] { return m_owner.cleanUps() == 1; })) << "at start";
  {
    // cleanUps() takes this same non-recursive mutex, so calling it inside this block would
    // deadlock.
    std::lock_guard<std::mutex> guard(m_owner.lock);
    EXPECT_EQ(LUM_CString(_T("4-5-2006")), m_owner.lastCleanup);
    SYSTEMTIME cut;
    m_owner.cutOffs[0].GetLocalTime(cut);
    // An expiry of 7 counts today as one of the days: April 5 less six days is March 30.
    EXPECT_EQ(30, cut.wDay) << "midnight six days before";
    EXPECT_EQ(3, cut.wMonth);
    EXPECT_EQ(0, cut.wHour);
    EXPECT_EQ(0, cut.wMinute);
  }
  for (int n = 0; n < 4; ++n)
    ASSERT_TRUE(tick()); // the 4th tick comes at midnight
  EXPECT_EQ(2u, m_owner.cleanUps()) << "the first fourth tick of the new day";
  for (int n = 0; n < 8; ++n)
    ASSERT_TRUE(tick());
  EXPECT_EQ(2u, m_owner.cleanUps()) << "not again that day";

  m_thread.stopThread();
  // The date of the last clean-up lives in the owner, so it outlasts the stopped thread and holds
  // back a second run.
  start();
  EXPECT_EQ(2u, m_owner.cleanUps()) << "a restart on the same day";
}

TEST_F(PresenceThread, NoCleanUpWithoutAnExpiry) {
  start();
  // The fourth tick also crosses midnight, so a clean-up would have been due here had there been
  // an expiry.
  for (int n = 0; n < 4; ++n)
    ASSERT_TRUE(tick());
  EXPECT_EQ(0u, m_owner.cleanUps());
  EXPECT_TRUE(m_owner.getLastAuthCleanupTime().isEmpty());
}

TEST_F(PresenceThread, WithoutOwnerLinksTicksDoNothing) {
  m_thread.setOwner(nullptr, nullptr);
  start();
  ASSERT_TRUE(tick());
  EXPECT_EQ(0, m_owner.announcements.load());
}

} // namespace
