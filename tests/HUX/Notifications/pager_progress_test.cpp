// The transfer pagers' rows and default reactions: what each reaction does in each state,
// which row an id reaches, and the counters.
#include "PagerFixture.h"

namespace {

using namespace pagertest;

// A transfer kind that counts its button updates.
class Probe : public CfrmPagerProgress {
public:
  // The helpers take a row's position, not its id, and read the text of the row's own windows, so
  // the tests check what is displayed. In make's default pager, row 0 is the one with id 7.
  Probe() : CfrmPagerProgress(nullptr) {}
  void updateButtons() override { ++updates; }
  // Puts the pager straight into a state, so a case can start in 5 or 6 without running the
  // reactions that lead there.
  void enter(int state) { setState(state); }
  std::string status(int index) const { return textOf(getRow(index)->status); }
  std::string counter(int index) const { return textOf(getRow(index)->counter); }
  static std::string textOf(const CWnd &window) {
    CString value;
    window.GetWindowText(value);
    return static_cast<LPCTSTR>(value);
  }
  int updates = 0;
};

// Owns every probe a test makes and keeps it until TearDown, so a test can hold several pagers at
// once, one per case or per row layout.
class PagerProgress : public PagerFixture {
protected:
  // Starts each pager in state 0, because request kind 2 gives that state, with every row showing
  // "Responding...". A total of 0 means the rows have no item count.
  Probe *make(int total = 2, std::vector<int> ids = {7}) {
    auto *probe = new Probe;
    // Recorded before Create, so TearDown frees the probe even if creating its window fails.
    m_made.push_back(probe);
    EXPECT_TRUE(probe->Create(-2, m_engine, 1, CUIScheme::getInstance()));
    probe->setTransaction(2, "", -1, total);
    probe->setCaption("Status");
    probe->setMessageText("Text", -1, TRUE);
    for (int id : ids) {
      probe->addItem("Row", id);
      probe->markItemResponding(id);
    }
    return probe;
  }
  // The window is destroyed while the object is still a whole Probe, then the object is deleted;
  // this relies on DestroyWindow not deleting it. The probes were created with m_engine, so they
  // go before the base fixture is torn down.
  void TearDown() override {
    for (Probe *probe : m_made) {
      probe->DestroyWindow();
      delete probe;
    }
    PagerFixture::TearDown();
  }
  std::vector<Probe *> m_made;
};

TEST_F(PagerProgress, TheRequestKindGivesTheState) {
  Probe *probe = make();
  // Pairs of request kind and expected state. Kind 7 shows that a kind other than 0 and 1 gives 0,
  // just as 2 does. One probe takes them all, so each call must replace the state left by the one
  // before.
  const int kinds[][2] = {{0, 3}, {1, 4}, {2, 0}, {7, 0}};
  for (const auto &k : kinds) {
    probe->setTransaction(k[0], "Bob", 7, 2);
    EXPECT_EQ(k[1], probe->getState()) << k[0];
  }
  EXPECT_TRUE(probe->needsReply()) << "a transfer stands for a transaction from its start";
}

TEST_F(PagerProgress, EachReactionInEachState) {
  struct Case {
    const char *reaction;
    int state;
    const char *status; // of the row afterwards
    int stateAfter;
    const char *caption;
    const char *message;
    int updates;
  };
  // In state 0 a failure ends the row and leaves the pager's state alone; in state 3 most failures
  // change the pager and leave the row. For example, "lost" in 0 sets the row to "Connection
  // Lost", but in 3 it moves the pager to 6 and puts those words in the message. "denied" acts
  // only in 0 and "cancelled" only in 4, while "completed" updates the buttons even in 5, where
  // the state stays.
  const Case cases[] = {
      {"peer", 0, "User Cancelled", 0, "Status", "Text", 0},
      {"peer", 4, "User Cancelled", 4, "Status", "Text", 0},
      {"peer", 3, "Responding...", 6, "Transaction Cancelled", "", 1},
      {"peer", 5, "Responding...", 5, "Status", "Text", 0},
      {"completed", 0, "Responding...", 2, "Status", "Text", 1},
      {"completed", 3, "Responding...", 6, "Status", "Text", 1},
      {"completed", 4, "Responding...", 6, "Status", "Text", 1},
      {"completed", 5, "Responding...", 5, "Status", "Text", 1},
      {"permission", 0, "Permission Error", 0, "Status", "Text", 0},
      {"permission", 4, "Permission Error", 4, "Status", "Text", 0},
      {"permission", 3, "Responding...", 6, "Permission Error", "", 1},
      {"permission", 5, "Responding...", 5, "Status", "Text", 0},
      {"lost", 0, "Connection Lost", 0, "Status", "Text", 0},
      {"lost", 4, "Connection Lost", 4, "Status", "Text", 0},
      {"lost", 3, "Responding...", 6, "Status", "Connection Lost", 1},
      {"lost", 5, "Responding...", 5, "Status", "Text", 0},
      {"denied", 0, "Denied", 0, "Status", "Text", 0},
      {"denied", 3, "Responding...", 3, "Status", "Text", 0},
      {"denied", 4, "Responding...", 4, "Status", "Text", 0},
      {"cancelled", 4, "Transaction Cancelled", 4, "Status", "Text", 0},
      {"cancelled", 0, "Responding...", 0, "Status", "Text", 0},
      {"cancelled", 3, "Responding...", 3, "Status", "Text", 0},
      {"timedout", 0, "Timed Out", 0, "Status", "Text", 0},
      {"timedout", 3, "Responding...", 5, "Request Timed Out", "Text", 1},
      {"timedout", 4, "Responding...", 5, "Request Timed Out", "Text", 1},
      {"timedout", 6, "Responding...", 6, "Status", "Text", 0},
  };
  for (const Case &c : cases) {
    // A fresh probe per case starts the update count at 0. The expected counts therefore also
    // require that building the pager, entering a state and starting the countdown do not update
    // the buttons.
    Probe *probe = make();
    probe->enter(c.state);
    // Gives the countdown check below something to stop; without it the text could be empty
    // anyway.
    probe->startCountdown(30);
    const std::string r = c.reaction;
    // Any name not listed runs as "timedout", so a new reaction in the table needs its own branch
    // here. The id -2 reaches row 7 because it is the only row.
    if (r == "peer")
      probe->peerCancelled(-2);
    else if (r == "completed")
      probe->completed();
    else if (r == "permission")
      probe->permissionRefused(-2);
    else if (r == "lost")
      probe->showConnectionLost(-2);
    else if (r == "denied")
      probe->showDenied(-2);
    else if (r == "cancelled")
      probe->showCancelled(-2);
    else
      probe->showTimedOut(-2);
    const std::string label = r + " in state " + std::to_string(c.state);
    EXPECT_EQ(c.status, probe->status(0)) << label;
    EXPECT_EQ(c.stateAfter, probe->getState()) << label;
    EXPECT_EQ(c.caption, text(probe->getCaption())) << label;
    EXPECT_EQ(c.message, text(probe->getMessageText())) << label;
    EXPECT_EQ(c.updates, probe->updates) << label;
    if (c.stateAfter == 6 && c.state == 3) {
      EXPECT_EQ("", text(probe->getCountdownText())) << label << ": the countdown stopped";
    }
    // Progress goes to 100 in every state tried, including 5, although the row's text stays
    // "Responding...".
    if (r == "completed") {
      EXPECT_EQ(100, probe->getItemProgressPos(-2)) << label;
    }
    // Only cases that ended the row are checked here: "timedout" in 0 leaves it inactive at
    // position 0, while "timedout" in 3 keeps it responding and is skipped.
    if (std::string(c.status) != "Responding..." && r != "completed") {
      EXPECT_EQ(0, probe->getRow(0)->active) << label;
      EXPECT_EQ(0, probe->getItemProgressPos(-2)) << label;
    }
  }
}

// An exact id match comes first: with rows 7 and -2, the second row is changed. Without a match,
// -2 means the sole row, and with rows 7 and 8 it reaches neither.
TEST_F(PagerProgress, MinusTwoReachesTheOnlyRowOrARowOfThatId) {
  Probe *one = make(2, {7});
  one->setItemStatusText(-2, "only");
  EXPECT_EQ("only", one->status(0));
  Probe *two = make(2, {7, 8});
  two->setItemStatusText(-2, "none");
  EXPECT_EQ("Responding...", two->status(0));
  EXPECT_EQ("Responding...", two->status(1));
  Probe *named = make(2, {7, -2});
  named->setItemStatusText(-2, "mine");
  EXPECT_EQ("Responding...", named->status(0));
  EXPECT_EQ("mine", named->status(1));
  // The -1 for a missing row differs from the 0 that an ended row reports.
  EXPECT_EQ(-1, two->getItemProgressPos(-2)) << "no row";
  EXPECT_TRUE(two->setItemProgress(99, 1)) << "a missing row still reports success";
  EXPECT_TRUE(two->advanceItemProgress(99));
}

TEST_F(PagerProgress, MinusOneReachesEveryActiveRow) {
  Probe *probe = make(2, {7, 8, 9});
  // Ending row 8 makes it inactive, so the two calls with -1 must pass over it while changing the
  // rows on both sides.
  probe->endItem(8, "Denied");
  probe->setItemProgressPos(-1, 40);
  probe->setItemStatusText(-1, "Sending");
  EXPECT_EQ(40, probe->getItemProgressPos(7));
  EXPECT_EQ(0, probe->getItemProgressPos(8)) << "an ended row stays";
  EXPECT_EQ(40, probe->getItemProgressPos(9));
  EXPECT_EQ("Sending", probe->status(0));
  EXPECT_EQ("Denied", probe->status(1));
  EXPECT_EQ("Sending", probe->status(2));
}

// With a total of 2, the row goes from 1/2 to 2/2 and a third advance is refused. Completion is
// ignored at 1/2 and accepted at 2/2.
TEST_F(PagerProgress, CountersStopAtTheTotal) {
  Probe *probe = make(2, {7});
  EXPECT_TRUE(probe->advanceItemProgress(7));
  EXPECT_EQ("1/2", probe->counter(0));
  probe->completeItem(7);
  EXPECT_EQ("Responding...", probe->status(0)) << "not complete before the total";
  EXPECT_TRUE(probe->advanceItemProgress(7));
  EXPECT_EQ("2/2", probe->counter(0));
  EXPECT_FALSE(probe->advanceItemProgress(7)) << "at the total";
  EXPECT_EQ("2/2", probe->counter(0));
  probe->completeItem(7);
  EXPECT_EQ("Transaction Complete", probe->status(0));
  // The position counts from zero, so 0 shows as 1/2. The counter can still be rewritten on a
  // completed row, but its status text cannot.
  probe->setItemProgress(7, 0);
  EXPECT_EQ("1/2", probe->counter(0)) << "the n-th item in progress counts n + 1";
  probe->completeItemWithErrors(7);
  EXPECT_EQ("Transaction Complete", probe->status(0)) << "an ended row keeps its end";
}

TEST_F(PagerProgress, WithoutATotalTheCounterIsEmptyAndARowCompletesAtOnce) {
  // Two rows, because an ended row keeps its first result: one is completed plainly, the other
  // with errors.
  Probe *probe = make(0, {7, 8});
  EXPECT_EQ("", probe->counter(0));
  probe->setItemProgress(7, 3);
  EXPECT_EQ("", probe->counter(0));
  probe->completeItem(7);
  EXPECT_EQ("Transaction Complete", probe->status(0));
  probe->completeItemWithErrors(8);
  EXPECT_EQ("Completed with Errors", probe->status(1));
  EXPECT_FALSE(probe->layout().rows[0].counterShown);
}

TEST_F(PagerProgress, APagerWithRowsIsNeverNarrowerThanThreeHundred) {
  Probe *probe = make(2, {7});
  RECT client{};
  probe->GetClientRect(&client);
  EXPECT_EQ(300, client.right);
  // Asks for less than the minimum, then changes the caption; the width must still be 300 after
  // both. A client rectangle starts at 0, so its right edge is the width.
  probe->setWidth(100);
  probe->setCaption("again");
  probe->GetClientRect(&client);
  EXPECT_EQ(300, client.right);
}

} // namespace
