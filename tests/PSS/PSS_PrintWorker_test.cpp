// The print worker's thread wakes only for work: a job it follows on the print server, or a
// timer of the service. Idle, it sleeps until the service queues a file or starts a timer.
#include "MmsTestSupport.h"
#include "PSS_CPrintWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A print server whose one job stays pending until the test ends it.
class PendingServer : public PSS_IPrintServer {
public:
  std::vector<PSS_TCupsPrinter> printers() override { return {}; }
  std::string defaultPrinter() override { return "queue"; }
  bool setUserDefault(const std::string &) override { return true; }
  int printFile(const std::string &, const std::string &, const std::string &) override { return 7; }
  PSS_ECupsJobState jobState(const std::string &, int) override {
    ++polls;
    return ended ? PSS_ECupsJobState::Completed : PSS_ECupsJobState::Pending;
  }
  bool cancelJob(const std::string &, int) override { return true; }

  std::atomic<int> polls{0};
  std::atomic<bool> ended{false};
};

// Counts ticks; says a timer runs while the test says so.
class TickCounter : public PSS_CPrintWorker::Listener {
public:
  void onPrintQueued(unsigned int, int, bool) override {}
  void onPrintEnded(unsigned int, int, bool) override { ++endedJobs; }
  bool onTick() override {
    ++ticks;
    return timerRuns;
  }

  std::atomic<int> ticks{0}, endedJobs{0};
  std::atomic<bool> timerRuns{false};
};

// Long enough for several of the worker's poll periods.
const auto kSeveralPolls = std::chrono::milliseconds(4 * PSS_CPrintWorker::POLL_MILLISECONDS);

TEST(PrintWorker, SleepsWithoutWorkAndTicksForTimersAndJobs) {
  PendingServer server;
  TickCounter listener;
  PSS_CPrintWorker worker;
  ASSERT_TRUE(worker.start(&server, &listener));
  ASSERT_TRUE(mmstest::eventually([&] { return listener.ticks >= 1; }));

  // No timer, no job: no tick.
  const int idle = listener.ticks;
  std::this_thread::sleep_for(kSeveralPolls);
  EXPECT_EQ(idle, listener.ticks);

  // A timer started: ticks until the service says none runs.
  listener.timerRuns = true;
  worker.startTicks();
  ASSERT_TRUE(mmstest::eventually([&] { return listener.ticks >= idle + 3; }));
  listener.timerRuns = false;
  ASSERT_TRUE(mmstest::eventually([&] {
    const int before = listener.ticks;
    std::this_thread::sleep_for(kSeveralPolls);
    return listener.ticks == before;
  }));

  // A job on the server is followed until it ends, then the worker sleeps again.
  worker.print(1, 0, "queue", std::string(), "title");
  ASSERT_TRUE(mmstest::eventually([&] { return server.polls >= 3; }));
  server.ended = true;
  ASSERT_TRUE(mmstest::eventually([&] { return listener.endedJobs == 1; }));
  const int polled = server.polls;
  std::this_thread::sleep_for(kSeveralPolls);
  EXPECT_EQ(polled, server.polls);
  worker.stop();
}

} // namespace
