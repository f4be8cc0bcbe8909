// The replication, conference and connection sharing pagers as the engine shows them for the
// events of the outside services' fakes: each button's answer to the service, the countdown's
// answer (on the layer's clock), and what the pager shows afterwards.
#include <afxdisp.h>
#include "CPagerManager.h"
#include "CfrmPagerKinds.h"
#include "HUX_EngineOutsideFixture.h"
#include "win32_ui.h"

#include <atomic>

namespace {

using outsidetest::EngineOutside;

// The layer's clock in the test's hands while it lives.
class TestClock {
public:
  TestClock() {
    now() = 100000;
    win32ui::setClockForTests([] { return now().load(); });
  }
  ~TestClock() { win32ui::setClockForTests(nullptr); }
  static std::atomic<DWORD> &now() {
    static std::atomic<DWORD> value{100000};
    return value;
  }
};

class OutsidePagers : public EngineOutside {
protected:
  void SetUp() override {
    // the engine starts on the test's clock: every timer it arms runs on that clock
    m_clock = std::make_unique<TestClock>();
    EngineOutside::SetUp();
  }
  void TearDown() override {
    EngineOutside::TearDown();
    m_clock.reset();
  }

  // Time on the layer's clock, the timers due served in steps of a quarter second.
  void advance(DWORD ms) {
    for (DWORD step = 0; step < ms; step += 250) {
      TestClock::now() += std::min<DWORD>(250, ms - step);
      win32ui::clockAdvanced();
      pump();
    }
  }
  CfrmPager *pagerOf(EPagerKind kind, UINT id) { return m_engine->getPagerManager()->findPager(kind, id); }
  static std::vector<std::string> buttons(CfrmPager *pager) {
    std::vector<std::string> out;
    for (int i = 0; pager != nullptr && i < pager->getButtonCount(); ++i) {
      CString label;
      pager->getButton(i)->GetWindowText(label);
      out.push_back(std::to_string(pager->getButton(i)->GetDlgCtrlID()) + ":" + static_cast<LPCTSTR>(label) +
                    (pager->getButton(i)->IsWindowEnabled() ? "" : "(off)"));
    }
    return out;
  }
  // The rows as "<id> <status>".
  static std::vector<std::string> rows(CfrmPager *pager) {
    std::vector<std::string> out;
    for (int i = 0; pager != nullptr && i < pager->getRowCount(); ++i) {
      out.push_back(std::to_string(pager->getRow(i)->id) + " " + text(pager->getRow(i)->status.getFullText()));
    }
    return out;
  }
  static std::string text(const CString &value) { return static_cast<LPCTSTR>(value); }
  // A button press as the button reports it.
  void press(CfrmPager *pager, UINT id) {
    ASSERT_NE(nullptr, pager);
    for (int i = 0; i < pager->getButtonCount(); ++i)
      if (UINT(pager->getButton(i)->GetDlgCtrlID()) == id) {
        pager->PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(pager->getButton(i)->GetSafeHwnd()));
        break;
      }
    pump();
  }
  // The calls the fakes recorded since the last look, of one service.
  std::vector<std::string> serviceCalls(const std::string &prefix) {
    std::vector<std::string> found;
    for (const std::string &call : s_outside->takeCalls())
      if (call.rfind(prefix, 0) == 0 && call.find(" get") == std::string::npos &&
          call.find(" is") == std::string::npos)
        found.push_back(call);
    return found;
  }

  void replicationRequest(UINT sender, int seconds) {
    auto *record = new CNORSRequestRecord;
    record->m_hPeer = sender;
    record->m_nMode = 1;
    NEB_CDBInfo database;
    database.m_strPath = "/notes/a.nsf";
    database.m_strTitle = "A";
    record->m_databases.AddTail(database);
    record->m_nDatabases = 1;
    record->m_nValue = seconds;
    send(EEngineMessage_NORS_REQUEST, reinterpret_cast<WPARAM>(record));
    s_outside->takeCalls();
  }
  void replicationUpdate(int code, int row) {
    auto *record = new CNORSUpdateRecord;
    record->m_nCode = code;
    record->m_nValue = row;
    send(EEngineMessage_NORS_UPDATE, reinterpret_cast<WPARAM>(record));
  }
  void invitation(EEngineMessage row, UINT id, UINT user, UINT value) {
    auto *record = new CNISEventRecord;
    record->m_hInvitation = id;
    record->m_hUser = user;
    record->m_nValue = value;
    send(row, reinterpret_cast<WPARAM>(record));
  }

  std::unique_ptr<TestClock> m_clock;
};

// ---- replication ----

// Accept answers 0 and turns the request into the peer's row; Cancel then stops the
// replication; Close closes. Declining answers 1 and closes at once.
TEST_F(OutsidePagers, ReplicationAcceptCancelCloseAndDecline) {
  UINT bert = peer("Bert");
  replicationRequest(bert, 30);
  CfrmPager *pager = pagerOf(EPagerKind_NORS, 0);
  ASSERT_NE(nullptr, pager);
  EXPECT_EQ("Replication request from Bert", text(pager->getCaption()));
  EXPECT_EQ((std::vector<std::string>{"0:Accept", "1:Decline"}), buttons(pager));
  EXPECT_EQ(30, pager->getCountdown());
  EXPECT_TRUE(pager->needsReply());

  press(pager, 0);
  EXPECT_EQ((std::vector<std::string>{"NORS replyRequest 0"}), serviceCalls("NORS"));
  EXPECT_EQ(CfrmPagerProgress::STATE_RUNNING, pager->getState());
  EXPECT_EQ("Replication Status", text(pager->getCaption()));
  EXPECT_EQ("", text(pager->getMessageText()));
  EXPECT_EQ((std::vector<std::string>{std::to_string(bert) + " Responding..."}), rows(pager));
  EXPECT_EQ((std::vector<std::string>{"1:Cancel"}), buttons(pager));
  EXPECT_EQ("", text(pager->getCountdownText())) << "the countdown stopped";

  press(pager, 1);
  EXPECT_EQ((std::vector<std::string>{"NORS cancelTransaction"}), serviceCalls("NORS"));
  EXPECT_EQ(CfrmPagerProgress::STATE_FINISHED, pager->getState());
  EXPECT_EQ("Replication Cancelled", text(pager->getMessageText()));
  EXPECT_EQ((std::vector<std::string>{std::to_string(bert) + " Transaction Cancelled"}), rows(pager));
  EXPECT_EQ((std::vector<std::string>{"1:Close"}), buttons(pager));
  EXPECT_FALSE(pager->needsReply());
  EXPECT_FALSE(m_engine->isReplicationInProgress()) << "the cutoff time was brought up to date";
  press(pager, 1);
  EXPECT_EQ(nullptr, pagerOf(EPagerKind_NORS, 0));

  replicationRequest(bert, 30);
  EXPECT_TRUE(m_engine->isReplicationInProgress());
  press(pagerOf(EPagerKind_NORS, 0), 1);
  EXPECT_EQ((std::vector<std::string>{"NORS replyRequest 1"}), serviceCalls("NORS"));
  EXPECT_EQ(nullptr, pagerOf(EPagerKind_NORS, 0));
  EXPECT_FALSE(m_engine->isReplicationInProgress());
  EXPECT_EQ(0, m_engine->getNorsCutoffUpdate());
}

// The countdown's end answers 2 once and updates the cutoff time; the pager stays, timed out.
TEST_F(OutsidePagers, ReplicationTimeOutAnswersTwoOnce) {
  UINT bert = peer("Bert");
  replicationRequest(bert, 3);
  CfrmPager *pager = pagerOf(EPagerKind_NORS, 0);
  ASSERT_NE(nullptr, pager);
  advance(2000);
  EXPECT_TRUE(serviceCalls("NORS").empty());
  advance(5000);
  EXPECT_EQ((std::vector<std::string>{"NORS replyRequest 2"}), serviceCalls("NORS"));
  EXPECT_EQ(CfrmPagerProgress::STATE_TIMED_OUT, pager->getState());
  EXPECT_EQ("Request Timed Out", text(pager->getCaption()));
  EXPECT_EQ((std::vector<std::string>{"1:Close"}), buttons(pager));
  EXPECT_FALSE(m_engine->isReplicationInProgress());
  EXPECT_EQ(0, m_engine->getNorsCutoffUpdate());
}

// The local user's replication: Cancel while waiting for the peers stops it and ends every row.
TEST_F(OutsidePagers, ReplicationCancelWhileWaitingEndsEveryRow) {
  UINT bert = peer("Bert"), carl = peer("Carl");
  saveDatabases({{"/notes/a.nsf", "A"}});
  m_engine->startReplication(users({bert, carl}));
  replicationUpdate(0, 0);
  CfrmPager *pager = pagerOf(EPagerKind_NORS, 0);
  ASSERT_NE(nullptr, pager);
  EXPECT_EQ(CfrmPagerProgress::STATE_SENDING, pager->getState());
  EXPECT_EQ((std::vector<std::string>{"1:Cancel"}), buttons(pager));
  s_outside->takeCalls();
  press(pager, 1);
  EXPECT_EQ((std::vector<std::string>{"NORS cancelTransaction"}), serviceCalls("NORS"));
  EXPECT_EQ(CfrmPagerProgress::STATE_ENDED, pager->getState());
  EXPECT_EQ("Replication Cancelled", text(pager->getMessageText()));
  EXPECT_EQ((std::vector<std::string>{std::to_string(bert) + " Transaction Cancelled",
                                      std::to_string(carl) + " Transaction Cancelled"}),
            rows(pager));
  EXPECT_EQ((std::vector<std::string>{"1:Close"}), buttons(pager));
  EXPECT_FALSE(m_engine->isReplicationInProgress());
}

// A refused permission: on a running row its status, on a request the pager's end.
TEST_F(OutsidePagers, ReplicationPermissionRefused) {
  UINT bert = peer("Bert");
  replicationRequest(bert, 30);
  CfrmPager *pager = pagerOf(EPagerKind_NORS, 0);
  ASSERT_NE(nullptr, pager);
  m_engine->getPagerManager()->setPagerState(EPagerKind_NORS, 0, int(bert));
  EXPECT_EQ(CfrmPagerProgress::STATE_FINISHED, pager->getState());
  EXPECT_EQ("Replication Permission Error", text(pager->getCaption()));
  EXPECT_EQ((std::vector<std::string>{"1:Close"}), buttons(pager));
  EXPECT_EQ("", text(pager->getCountdownText()));

  replicationRequest(bert, 30);
  pager = pagerOf(EPagerKind_NORS, 0);
  press(pager, 0);
  m_engine->getPagerManager()->setPagerState(EPagerKind_NORS, 0, int(bert));
  EXPECT_EQ((std::vector<std::string>{std::to_string(bert) + " Replication Permission Error"}), rows(pager));
  EXPECT_EQ(1, pager->getRow(0)->active) << "the row goes on";
  EXPECT_EQ(CfrmPagerProgress::STATE_RUNNING, pager->getState());
}

// ---- connection sharing ----

// The local user's attempt: the bar advances one step every two seconds; Cancel stays off
// while the attempt runs and comes back when the peer cancels.
TEST_F(OutsidePagers, SharingAttemptBarAndCancel) {
  send(EEngineMessage_ICS_INVOKE_PAGER, 0);
  auto *pager = static_cast<CfrmPagerICS *>(pagerOf(EPagerKind_ICS, CPagerManager::LOCAL_ICS));
  ASSERT_NE(nullptr, pager);
  EXPECT_EQ(CfrmPagerProgress::STATE_RUNNING, pager->getState());
  EXPECT_EQ((std::vector<std::string>{"1:Cancel(off)"}), buttons(pager));
  advance(10000);
  EXPECT_EQ(5, pager->getRow(0)->bar.GetPos());
  send(EEngineMessage_ICS_STATUS, 24); // accepted: connecting
  EXPECT_EQ((std::vector<std::string>{"1:Cancel(off)"}), buttons(pager));
  EXPECT_EQ(0, pager->getTickCount()) << "connecting starts the steps again";
  advance(4000);
  EXPECT_EQ(2, pager->getRow(0)->bar.GetPos());
  send(EEngineMessage_ICS_REQUEST_CANCEL, WPARAM(CPagerManager::LOCAL_ICS));
  EXPECT_EQ((std::vector<std::string>{"1:Cancel"}), buttons(pager));
  EXPECT_EQ((std::vector<std::string>{"-1 User Cancelled"}), rows(pager));
  s_outside->takeCalls();
  press(pager, 1);
  EXPECT_EQ(nullptr, pagerOf(EPagerKind_ICS, CPagerManager::LOCAL_ICS)) << "Cancel of a running attempt closes";
}

// A peer's request: Decline answers 2, Accept 0, the countdown's end 3 (once) for that peer.
TEST_F(OutsidePagers, SharingRequestAnswers) {
  UINT bert = peer("Bert");
  const std::string who = std::to_string(bert);
  struct Case {
    UINT button;
    std::string call;
  } cases[] = {{1, "ICS replyRequest " + who + " 2"}, {0, "ICS replyRequest " + who + " 0"}};
  for (const Case &c : cases) {
    send(EEngineMessage_ICS_REQUEST, bert, 30);
    CfrmPager *pager = pagerOf(EPagerKind_ICS, bert);
    ASSERT_NE(nullptr, pager);
    EXPECT_EQ((std::vector<std::string>{"0:Accept", "1:Decline"}), buttons(pager));
    s_outside->takeCalls();
    press(pager, c.button);
    EXPECT_EQ((std::vector<std::string>{c.call}), serviceCalls("ICS"));
    EXPECT_EQ(nullptr, pagerOf(EPagerKind_ICS, bert));
  }
  send(EEngineMessage_ICS_REQUEST, bert, 3);
  CfrmPager *pager = pagerOf(EPagerKind_ICS, bert);
  s_outside->takeCalls();
  advance(10000);
  EXPECT_EQ((std::vector<std::string>{"ICS replyRequest " + who + " 3"}), serviceCalls("ICS"));
  EXPECT_EQ("Request Timed Out", text(pager->getCaption()));
  EXPECT_EQ((std::vector<std::string>{"1:Close"}), buttons(pager));
  // The peer withdraws a request still asked: the pager says so.
  send(EEngineMessage_ICS_REQUEST, bert, 30);
  pager = pagerOf(EPagerKind_ICS, bert);
  send(EEngineMessage_ICS_REQUEST_CANCEL, bert);
  EXPECT_EQ("Remote user cancelled the request.", text(pager->getMessageText()));
  EXPECT_EQ((std::vector<std::string>{"1:Close"}), buttons(pager));
}

// The end of the attempt: the summary lists the status of every value the service reports.
TEST_F(OutsidePagers, SharingSummaryFromTheServicesList) {
  s_outside->transactionUsers = {0, 24, 46};
  send(EEngineMessage_ICS_INVOKE_PAGER, 0);
  auto *pager = static_cast<CfrmPagerICS *>(pagerOf(EPagerKind_ICS, CPagerManager::LOCAL_ICS));
  ASSERT_NE(nullptr, pager);
  advance(4000);
  send(EEngineMessage_ICS_STATUS, 46);
  EXPECT_EQ("Transaction Summary:\nEnabling Windows Firewall\nAccepted\nCompleted", text(pager->getDetailText()));
  EXPECT_EQ(CfrmPagerProgress::STATE_FINISHED, pager->getState());
  EXPECT_EQ((std::vector<std::string>{"1:Close"}), buttons(pager));
  EXPECT_EQ(0, pager->getTickCount());
  advance(4000);
  EXPECT_EQ(100, pager->getRow(0)->bar.GetPos()) << "the steps stopped";
  // A refused permission says so.
  send(EEngineMessage_ICS_INVOKE_PAGER, 0);
  pager = static_cast<CfrmPagerICS *>(pagerOf(EPagerKind_ICS, CPagerManager::LOCAL_ICS));
  send(EEngineMessage_ICS_STATUS, 30);
  EXPECT_EQ("You do not have permission to use the shared internet connection.", text(pager->getMessageText()));
}

// Cancel of the local user's request while it waits for the peer tells the service.
TEST_F(OutsidePagers, SharingCancelWhileWaiting) {
  UINT bert = peer("Bert");
  CUserInfoList one = users({bert});
  m_engine->useSharedInternet(one);
  CfrmPager *pager = pagerOf(EPagerKind_ICS, CPagerManager::LOCAL_ICS);
  ASSERT_NE(nullptr, pager);
  EXPECT_EQ(CfrmPagerProgress::STATE_SENDING, pager->getState());
  EXPECT_EQ((std::vector<std::string>{"1:Cancel"}), buttons(pager));
  s_outside->takeCalls();
  press(pager, 1);
  EXPECT_EQ((std::vector<std::string>{"ICS cancelRequest"}), serviceCalls("ICS"));
  EXPECT_EQ("Request cancelled", text(pager->getMessageText()));
  EXPECT_EQ((std::vector<std::string>{std::to_string(bert) + " Transaction Cancelled"}), rows(pager));
  EXPECT_EQ((std::vector<std::string>{"1:Close"}), buttons(pager));
}

// ---- conferences ----

// An invitation's countdown answers 2 once and keeps a timed-out pager with Close; the
// inviter's cancel afterwards changes nothing.
TEST_F(OutsidePagers, ConferenceTimeOutAnswersTwoOnce) {
  UINT bert = peer("Bert");
  invitation(EEngineMessage_NIS_INVITE, 9, bert, 3);
  CfrmPager *pager = pagerOf(EPagerKind_NIS, 9);
  ASSERT_NE(nullptr, pager);
  EXPECT_EQ("Conference Request", text(pager->getCaption()));
  EXPECT_EQ((std::vector<std::string>{"0:Accept", "1:Decline"}), buttons(pager));
  s_outside->takeCalls();
  advance(10000);
  EXPECT_EQ((std::vector<std::string>{"NIS replyInvitation 9 2"}), serviceCalls("NIS"));
  EXPECT_EQ("Conference Request Timed Out", text(pager->getCaption()));
  EXPECT_EQ((std::vector<std::string>{"1:Close"}), buttons(pager));
  EXPECT_FALSE(pager->needsReply());
  invitation(EEngineMessage_NIS_STATUS, 9, bert, 3);
  EXPECT_EQ("Conference Request Timed Out", text(pager->getCaption()));
  EXPECT_EQ(CfrmPagerProgress::STATE_TIMED_OUT, pager->getState());
  press(pager, 1);
  EXPECT_EQ(nullptr, pagerOf(EPagerKind_NIS, 9));
  EXPECT_TRUE(serviceCalls("NIS").empty());
}

// Accept and Decline answer with their ids and close; the inviter's cancel after the answer
// finds nothing; a cancel while asked names the inviter literally.
TEST_F(OutsidePagers, ConferenceAnswersAndTheInvitersCancel) {
  UINT bert = peer("B^ert");
  for (UINT button : {0u, 1u}) {
    invitation(EEngineMessage_NIS_INVITE, 9, bert, 30);
    s_outside->takeCalls();
    press(pagerOf(EPagerKind_NIS, 9), button);
    EXPECT_EQ((std::vector<std::string>{"NIS replyInvitation 9 " + std::to_string(button)}), serviceCalls("NIS"));
    EXPECT_EQ(nullptr, pagerOf(EPagerKind_NIS, 9));
    invitation(EEngineMessage_NIS_STATUS, 9, bert, 3);
    EXPECT_EQ(nullptr, pagerOf(EPagerKind_NIS, 9));
  }
  invitation(EEngineMessage_NIS_INVITE, 9, bert, 30);
  CfrmPager *pager = pagerOf(EPagerKind_NIS, 9);
  invitation(EEngineMessage_NIS_STATUS, 9, bert, 3);
  EXPECT_EQ("Conference Request Cancelled by B^^ert", text(pager->getMessageText()));
  EXPECT_EQ("", text(pager->getCountdownText()));
  EXPECT_EQ((std::vector<std::string>{"1:Close"}), buttons(pager));
  EXPECT_EQ(CfrmPagerProgress::STATE_FINISHED, pager->getState());
}

// The inviter's own pager: Cancel withdraws the invitation and ends the rows.
TEST_F(OutsidePagers, ConferenceCancelOfTheInvitersPager) {
  UINT bert = peer("Bert"), carl = peer("Carl");
  s_outside->participants = {bert, carl};
  invitation(EEngineMessage_NIS_STATUS, 12, bert, 8);
  CfrmPager *pager = pagerOf(EPagerKind_NIS, 12);
  ASSERT_NE(nullptr, pager);
  EXPECT_EQ(CfrmPagerProgress::STATE_SENDING, pager->getState());
  EXPECT_EQ((std::vector<std::string>{"2:Cancel"}), buttons(pager));
  s_outside->takeCalls();
  press(pager, 2);
  EXPECT_EQ((std::vector<std::string>{"NIS cancelInvitation 12"}), serviceCalls("NIS"));
  EXPECT_EQ("Conference Request Cancelled", text(pager->getMessageText()));
  EXPECT_EQ((std::vector<std::string>{std::to_string(bert) + " Transaction Cancelled",
                                      std::to_string(carl) + " Transaction Cancelled"}),
            rows(pager));
  EXPECT_EQ((std::vector<std::string>{"1:Close"}), buttons(pager));
  press(pager, 1);
  EXPECT_EQ(nullptr, pagerOf(EPagerKind_NIS, 12));
}

} // namespace
