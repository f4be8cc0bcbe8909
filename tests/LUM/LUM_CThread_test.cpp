// Worker threads and their bounded message queues, run on real threads.
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "LUM_CMessage.h"
#include "LUM_CThread.h"
#include "LUM_CThreadMessageQueue.h"

namespace {

const DWORD kGenerous = 5000;

// A message that counts its own destruction.
struct CountedMessage : LUM_CMessage {
  explicit CountedMessage(std::atomic<int> *deleted) : m_deleted(deleted) {}
  ~CountedMessage() override { ++*m_deleted; }
  std::atomic<int> *m_deleted;
};

// A queue whose own thread is not used: the tests drive it from outside.
struct PlainQueue : LUM_CThreadMessageQueue {
  PlainQueue() = default;
  explicit PlainQueue(int capacity) : LUM_CThreadMessageQueue(capacity) {}
  void onTimeSlice() override {}
  void onAbortedTimeSlice() override {}
};

// Records the order of its three body steps; each time slice waits for a go-ahead.
struct StepThread : LUM_CThread {
  std::mutex lock;
  std::vector<std::string> steps;
  std::atomic<int> slices{0};
  std::atomic<bool> stopAfterFirstSlice{true};
  void record(const char *step) {
    std::lock_guard<std::mutex> guard(lock);
    steps.push_back(step);
  }
  void onStartedTimeSlice() override { record("started"); }
  void onTimeSlice() override {
    ++slices;
    record("slice");
    if (stopAfterFirstSlice)
      abortThread();
  }
  void onAbortedTimeSlice() override { record("aborted"); }
};

// Waits (generously) until the counter reaches the value.
bool reaches(const std::atomic<int> &counter, int value) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (counter < value && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  return counter >= value;
}

// Only wakes a worker up; the worker does not count it.
struct WakeUp : LUM_CMessage {};

// A queue worker that blocks in qGetMsg without limit and counts what it receives; with a
// spin it looks for messages that long before it sleeps.
struct Worker : LUM_CThreadMessageQueue {
  explicit Worker(std::chrono::microseconds spin = std::chrono::microseconds(0), int capacity = 1)
      : LUM_CThreadMessageQueue(capacity) {
    setReceiveSpin(spin);
  }
  using LUM_CThreadMessageQueue::setReceiveSpin;
  std::atomic<int> received{0};
  void onTimeSlice() override {
    LUM_CMessage *message = nullptr;
    qGetMsg(message, INFINITE);
    if (message && !dynamic_cast<WakeUp *>(message))
      ++received;
    delete message;
  }
  void onAbortedTimeSlice() override {}
};

} // namespace

TEST(LUM_CThread, NeverStartedThreadCountsAsEnded) {
  StepThread thread;
  EXPECT_TRUE(thread.waitForExit(0));
  EXPECT_FALSE(thread.aborted());
}

TEST(LUM_CThread, BodyRunsStartedSlicesAbortedInOrderAndRunsAgainAfterRestart) {
  StepThread thread;
  ASSERT_EQ(thread.start(), 0);
  ASSERT_TRUE(thread.waitForExit(kGenerous));
  EXPECT_EQ(thread.steps, (std::vector<std::string>{"started", "slice", "aborted"}));
  EXPECT_TRUE(thread.aborted());

  // start clears the stop flag, so the body runs from the beginning once more.
  ASSERT_EQ(thread.start(), 0);
  ASSERT_TRUE(thread.waitForExit(kGenerous));
  EXPECT_EQ(thread.steps, (std::vector<std::string>{"started", "slice", "aborted", "started", "slice", "aborted"}));
}

TEST(LUM_CThread, AbortIsCooperativeAndWaitForExitReportsARunningThread) {
  StepThread thread;
  thread.stopAfterFirstSlice = false;
  ASSERT_EQ(thread.start(), 0);
  while (thread.slices < 3)
    std::this_thread::yield();
  EXPECT_FALSE(thread.waitForExit(0));
  thread.abortThread();
  EXPECT_TRUE(thread.waitForExit(kGenerous));
  EXPECT_EQ(thread.steps.back(), "aborted");
}

// Blocks in its slice until released; tells when its body has ended.
struct GatedThread : LUM_CThread {
  std::promise<void> gate;
  std::shared_future<void> gateOpen = gate.get_future().share();
  std::promise<void> ended;
  void onTimeSlice() override { gateOpen.wait(); }
  void onAbortedTimeSlice() override { ended.set_value(); }
};

TEST(LUM_CThread, KillLetsGoOfTheThreadWhichEndsAtItsNextCheckOfTheStopFlag) {
  GatedThread thread;
  auto ended = thread.ended.get_future();
  ASSERT_EQ(thread.start(), 0);
  thread.kill();
  EXPECT_TRUE(thread.aborted());
  EXPECT_TRUE(thread.waitForExit(0)); // no thread is held any more
  thread.gate.set_value();
  EXPECT_EQ(ended.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(LUM_CThreadMessageQueue, MessagesComeOutInOrderAcrossTheRingWrap) {
  PlainQueue queue(3);
  std::atomic<int> deleted{0};
  std::vector<LUM_CMessage *> sent;
  for (int i = 0; i < 7; ++i)
    sent.push_back(new CountedMessage(&deleted));

  std::vector<LUM_CMessage *> received;
  auto take = [&] {
    LUM_CMessage *message = nullptr;
    queue.qGetMsg(message, 0);
    received.push_back(message);
  };
  queue.qAddMsg(sent[0]);
  queue.qAddMsg(sent[1]);
  queue.qAddMsg(sent[2]);
  EXPECT_TRUE(queue.qFull());
  take();
  queue.qAddMsg(sent[3]);
  take();
  take();
  queue.qAddMsg(sent[4]);
  queue.qAddMsg(sent[5]);
  EXPECT_EQ(queue.qCount(), 3); // across the wrap
  take();
  queue.qAddMsg(sent[6]);
  take();
  EXPECT_EQ(queue.qCount(), 2);
  take();
  take();
  EXPECT_TRUE(queue.qEmpty());
  EXPECT_EQ(received, sent);
  for (LUM_CMessage *message : received)
    delete message;
}

TEST(LUM_CThreadMessageQueue, EmptyQueueWithZeroWaitAnswersNullAtOnce) {
  PlainQueue queue;
  LUM_CMessage *message = reinterpret_cast<LUM_CMessage *>(1);
  queue.qGetMsg(message, 0);
  EXPECT_EQ(message, nullptr);
}

TEST(LUM_CThreadMessageQueue, FullQueueBlocksTheSenderUntilTheReceiverTakesOne) {
  PlainQueue queue; // holds one message
  std::atomic<int> deleted{0};
  auto *first = new CountedMessage(&deleted);
  auto *second = new CountedMessage(&deleted);
  queue.qAddMsg(first);

  std::promise<void> added;
  std::thread sender([&] {
    queue.qAddMsg(second);
    added.set_value();
  });
  auto addedFuture = added.get_future();
  // A sender that got through here would have overfilled the queue.
  EXPECT_EQ(addedFuture.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);

  LUM_CMessage *message = nullptr;
  queue.qGetMsg(message, 0);
  EXPECT_EQ(message, first);
  EXPECT_EQ(addedFuture.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  sender.join();
  delete message;

  queue.qGetMsg(message, 0);
  EXPECT_EQ(message, second);
  delete message;
}

TEST(LUM_CThreadMessageQueue, DueTimerMessageComesAfterQueuedOnesAreTakenWhenEarlier) {
  PlainQueue queue(4);
  std::atomic<int> deleted{0};
  auto *timerMessage = new CountedMessage(&deleted);

  // On an empty queue the wait ends with the timer message once it is due.
  queue.setTimer(50, timerMessage);
  LUM_CMessage *message = nullptr;
  queue.qGetMsg(message, kGenerous);
  EXPECT_EQ(message, timerMessage);
  delete message;

  // A queued message comes first; the timer message follows when due.
  auto *timerMessage2 = new CountedMessage(&deleted);
  auto *queued = new CountedMessage(&deleted);
  queue.setTimer(50, timerMessage2);
  queue.qAddMsg(queued);
  queue.qGetMsg(message, kGenerous);
  EXPECT_EQ(message, queued);
  delete message;
  queue.qGetMsg(message, kGenerous);
  EXPECT_EQ(message, timerMessage2);
  delete message;

  // Disarmed: nothing more comes.
  queue.qGetMsg(message, 0);
  EXPECT_EQ(message, nullptr);
}

TEST(LUM_CThreadMessageQueue, TimerMessageThatIsNotDueYetDoesNotCutAShortWait) {
  PlainQueue queue;
  std::atomic<int> deleted{0};
  queue.setTimer(60000, new CountedMessage(&deleted));
  LUM_CMessage *message = nullptr;
  queue.qGetMsg(message, 10);
  EXPECT_EQ(message, nullptr);
}

TEST(LUM_CThreadMessageQueue, QueueDeletesWhatItStillOwns) {
  std::atomic<int> deleted{0};
  {
    PlainQueue queue(4);
    queue.setTimer(60000, new CountedMessage(&deleted));
    // A second timer message replaces and deletes the first.
    queue.setTimer(60000, new CountedMessage(&deleted));
    EXPECT_EQ(deleted, 1);
    queue.qAddMsg(new CountedMessage(&deleted));
    queue.qAddMsg(new CountedMessage(&deleted));
  }
  EXPECT_EQ(deleted, 4);
}

TEST(LUM_CThreadMessageQueue, WorkerBlockedInTheQueueStopsOnAbortAndAWakeUpMessage) {
  Worker worker;
  ASSERT_EQ(worker.start(), 0);
  worker.qAddMsg(new LUM_CMessage());
  worker.qAddMsg(new LUM_CMessage());
  ASSERT_TRUE(reaches(worker.received, 2));
  EXPECT_FALSE(worker.waitForExit(0));

  worker.abortThread();
  worker.qAddMsg(new WakeUp());
  ASSERT_TRUE(worker.waitForExit(kGenerous));
  EXPECT_EQ(worker.received, 2);
}

class QueueSpinTest : public ::testing::TestWithParam<int> {};

TEST_P(QueueSpinTest, SeveralSendersAndOneReceiverLoseNothing) {
  Worker worker{std::chrono::microseconds(GetParam())};
  ASSERT_EQ(worker.start(), 0);
  std::vector<std::thread> senders;
  for (int s = 0; s < 4; ++s)
    senders.emplace_back([&] {
      for (int i = 0; i < 250; ++i)
        worker.qAddMsg(new LUM_CMessage());
    });
  for (auto &sender : senders)
    sender.join();
  ASSERT_TRUE(reaches(worker.received, 1000));
  worker.abortThread();
  worker.qAddMsg(new WakeUp());
  ASSERT_TRUE(worker.waitForExit(kGenerous));
  EXPECT_EQ(worker.received, 1000);
}

INSTANTIATE_TEST_SUITE_P(ReceiverSpin, QueueSpinTest, ::testing::Values(0, 200));

// A spinning receiver still sleeps once its spin is over: a timed wait ends empty-handed
// at its time, and a message that comes while it sleeps wakes it.
TEST(LUM_CThreadMessageQueue, ASpinningReceiverStillTimesOutAndWakesForALateMessage) {
  Worker queue{std::chrono::microseconds(200)};
  LUM_CMessage *message = reinterpret_cast<LUM_CMessage *>(1);
  auto start = std::chrono::steady_clock::now();
  queue.qGetMsg(message, 30);
  EXPECT_EQ(message, nullptr);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

  auto *late = new LUM_CMessage();
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.qAddMsg(late);
  });
  queue.qGetMsg(message, INFINITE);
  sender.join();
  EXPECT_EQ(message, late);
  delete message;
}

namespace {
// A wake-up put off by a hand-off batch: counts its runs and wakes the worker it names.
std::atomic<int> g_deferredWakes{0};
void wakeWorker(void *owner, unsigned long long) {
  ++g_deferredWakes;
  static_cast<Worker *>(owner)->wakeReceiver();
}
} // namespace

// Messages added quietly within a batch reach a receiver asleep on its queue once the batch
// ends: one wake-up for all of them, run by the outermost batch (or earlier on request).
TEST(LUM_CThreadMessageQueue, MessagesHandedOverInABatchWakeTheReceiverOnceAtTheBatchsEnd) {
  g_deferredWakes = 0;
  EXPECT_FALSE(LUM_CThread::deferWake(&wakeWorker, nullptr, 1)); // no batch: wake at once
  Worker worker{std::chrono::microseconds(0), 8}; // sleeps in its queue without spinning
  ASSERT_EQ(worker.start(), 0);
  {
    LUM_CThread::HandOffBatch outer;
    {
      LUM_CThread::HandOffBatch inner;
      for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(LUM_CThread::deferWake(&wakeWorker, &worker, 7));
        worker.qAddMsgQuietly(new LUM_CMessage());
      }
    }
    EXPECT_TRUE(LUM_CThread::hasDeferredWakes());
    EXPECT_EQ(g_deferredWakes, 0); // the inner batch's end is not the end
  }
  EXPECT_EQ(g_deferredWakes, 1);
  EXPECT_FALSE(LUM_CThread::hasDeferredWakes());
  EXPECT_TRUE(reaches(worker.received, 3));

  // Before the thread waits for anything it runs what it put off.
  {
    LUM_CThread::HandOffBatch batch;
    ASSERT_TRUE(LUM_CThread::deferWake(&wakeWorker, &worker, 7));
    worker.qAddMsgQuietly(new LUM_CMessage());
    LUM_CThread::wakeDeferred();
    EXPECT_EQ(g_deferredWakes, 2);
    EXPECT_TRUE(reaches(worker.received, 4));
  }
  EXPECT_EQ(g_deferredWakes, 2);
  worker.abortThread();
  worker.qAddMsg(new WakeUp());
  ASSERT_TRUE(worker.waitForExit(kGenerous));
}

// A batch larger than the queue: the receiver is woken when the queue is full, before the
// sender waits for room, and nothing is lost.
TEST(LUM_CThreadMessageQueue, ABatchLargerThanTheQueueWakesTheReceiverWhenTheQueueIsFull) {
  Worker worker{std::chrono::microseconds(0), 2};
  ASSERT_EQ(worker.start(), 0);
  {
    LUM_CThread::HandOffBatch batch;
    for (int i = 0; i < 50; ++i) {
      LUM_CThread::deferWake(&wakeWorker, &worker, 7);
      worker.qAddMsgQuietly(new LUM_CMessage());
    }
  }
  EXPECT_TRUE(reaches(worker.received, 50));
  worker.abortThread();
  worker.qAddMsg(new WakeUp());
  ASSERT_TRUE(worker.waitForExit(kGenerous));
}
