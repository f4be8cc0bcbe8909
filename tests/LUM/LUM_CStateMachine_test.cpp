// State machines driven by queued messages on their own thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LUM_CMessage.h"
#include "LUM_CState.h"
#include "LUM_CStateMachine.h"

namespace {

// What happened, in order, shared by the states and the test.
struct Journal {
  // Guards events, which the machine's thread and the test thread both use.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> events;

  // Notifies with the lock held, after the push, so a woken waiter finds the new event in the
  // list.
  void add(const std::string &event) {
    std::lock_guard<std::mutex> guard(lock);
    events.push_back(event);
    changed.notify_all();
  }
  // Waits (generously) until the event has been recorded.
  bool waitFor(const std::string &event) {
    std::unique_lock<std::mutex> guard(lock);
    // The predicate searches the whole list, so an event recorded before the call counts at once
    // and no wake-up can be missed. After five seconds without a match the result is false. A
    // repeated event matches its first occurrence, so tests wait for texts that are unique within
    // them.
    return changed.wait_for(guard, std::chrono::seconds(5), [&] {
      for (const auto &e : events)
        if (e == event)
          return true;
      return false;
    });
  }
  // Returns a copy, which the caller can compare while the machine's thread goes on adding.
  std::vector<std::string> snapshot() {
    std::lock_guard<std::mutex> guard(lock);
    return events;
  }
};

// Records its own destruction, which makes visible when the machine deletes a queued message. It
// holds the journal by reference, so the journal must outlive the machine; the tests declare it
// first for that reason.
struct NamedMessage : LUM_CMessage {
  NamedMessage(Journal &journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
  ~NamedMessage() override { m_journal.add("deleted " + m_name); }
  Journal &m_journal;
  std::string m_name;
};

class Machine;

// Writes each callback and its own deletion to the journal under its label. Without a machine the
// state treats "next" like any other message and starts no change.
struct RecordingState : LUM_CState {
  RecordingState(Journal &journal, std::string name, Machine *machine = nullptr)
      : m_journal(journal), m_label(std::move(name)), m_machine(machine) {}
  ~RecordingState() override { m_journal.add(m_label + " deleted"); }
  void onEntry() override { m_journal.add(m_label + " entry"); }
  void onExit() override { m_journal.add(m_label + " exit"); }
  // Defined below Machine, because it calls a member of that class and needs its full definition.
  void processMessage(LUM_CMessage *message) override;
  Journal &m_journal;
  std::string m_label;
  Machine *m_machine;
};

class Machine : public LUM_CStateMachine {
public:
  explicit Machine(Journal &journal) : m_journal(journal) {}
  void onAbortedTimeSlice() override { m_journal.add("machine ended"); }
  // Sets the abort before queueing the plain message, so a thread waiting on an empty queue wakes
  // up and finds the abort already set. It then waits up to 5000 ms for the thread to end.
  void stop() {
    abortThread();
    qAddMsg(new LUM_CMessage());
    waitForExit(5000);
  }
  Journal &m_journal;
};

void RecordingState::processMessage(LUM_CMessage *message) {
  // The plain message from stop() is no NamedMessage, so the cast gives null and it is logged as
  // "wake-up". The message is not deleted here; that follows after the call returns.
  auto *named = dynamic_cast<NamedMessage *>(message);
  std::string name = named ? named->m_name : "wake-up";
  m_journal.add(m_label + " got " + name);
  // "next" moves the machine on to a state called B.
  if (name == "next" && m_machine)
    m_machine->setNextState(new RecordingState(m_journal, "B", m_machine));
}

// Works in the background while no message waits.
struct BusyState : RecordingState {
  using RecordingState::RecordingState;
  std::atomic<int> actions{0};
  bool isActionEnabled() override { return true; }
  void doAction() override {
    // Equality, not >=, so the event is recorded once however long the work goes on.
    if (++actions == 3)
      m_journal.add("three actions");
    std::this_thread::yield();
  }
};

} // namespace

TEST(LUM_CStateMachine, FirstStateIsEnteredAndGetsEachQueuedMessageInOrderThenItIsDeleted) {
  Journal journal;
  Machine machine(journal);
  machine.setNextState(new RecordingState(journal, "A", &machine));
  // State and messages are in place before start(), so the expected order does not depend on
  // thread timing.
  machine.qAddMsg(new NamedMessage(journal, "m1"));
  machine.qAddMsg(new NamedMessage(journal, "m2"));
  ASSERT_EQ(machine.start(), 0);
  ASSERT_TRUE(journal.waitFor("deleted m2"));
  machine.stop();

  auto events = journal.snapshot();
  std::vector<std::string> expected = {"A entry", "A got m1", "deleted m1", "A got m2", "deleted m2"};
  // Only the beginning is compared, since the wake-up message and the end of the machine may add
  // events. The size check keeps the range below inside the vector.
  ASSERT_GE(events.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + expected.size()), expected);
}

TEST(LUM_CStateMachine, QueuedMessageMovesTheMachineToTheNextState) {
  Journal journal;
  Machine machine(journal);
  machine.setNextState(new RecordingState(journal, "A", &machine));
  ASSERT_EQ(machine.start(), 0);
  machine.qAddMsg(new NamedMessage(journal, "next"));
  ASSERT_TRUE(journal.waitFor("deleted next"));
  // B is entered at the next step and then waits for a message of its own.
  machine.qAddMsg(new NamedMessage(journal, "m3"));
  ASSERT_TRUE(journal.waitFor("B got m3"));
  machine.stop();

  auto events = journal.snapshot();
  // The successor is set while A still handles "next", yet A finishes first: the message is
  // deleted, then A exits and is deleted, and only then is B entered.
  std::vector<std::string> expected = {"A entry", "A got next", "deleted next", "A exit",
                                       "A deleted", "B entry", "B got m3", "deleted m3"};
  ASSERT_GE(events.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + expected.size()), expected);
}

TEST(LUM_CStateMachine, StateWithBackgroundWorkRunsItUntilAMessageArrives) {
  Journal journal;
  Machine machine(journal);
  auto *busy = new BusyState(journal, "busy", &machine);
  machine.setNextState(busy);
  ASSERT_EQ(machine.start(), 0);
  ASSERT_TRUE(journal.waitFor("three actions"));
  machine.qAddMsg(new NamedMessage(journal, "m1"));
  ASSERT_TRUE(journal.waitFor("busy got m1"));
  // No wake-up message is needed as in stop(), because this state always has an action enabled and
  // so does not sit waiting for one. The machine may delete the state from here on, so busy must
  // not be used.
  machine.abortThread();
  ASSERT_TRUE(machine.waitForExit(5000));
}

TEST(LUM_CStateMachine, AbortWithASuccessorWaitingExitsTheCurrentStateAndNeverEntersTheSuccessor) {
  Journal journal;
  {
    Machine machine(journal);
    // Driven step by step on this thread: no timing involved.
    machine.setNextState(new RecordingState(journal, "A"));
    machine.qAddMsg(new NamedMessage(journal, "m1"));
    // One step enters A and also handles and deletes the waiting message.
    machine.onTimeSlice();
    machine.setNextState(new RecordingState(journal, "B"));
    machine.abortThread();
    // With the abort set, this step exits and deletes A but leaves B alone. The thread was never
    // started, so the whole journal can be compared exactly.
    machine.onTimeSlice();
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"A entry", "A got m1", "deleted m1", "A exit",
                                                            "A deleted"}));
  }
  // The waiting state goes with the machine, never entered.
  EXPECT_EQ(journal.snapshot().back(), "B deleted");
}
