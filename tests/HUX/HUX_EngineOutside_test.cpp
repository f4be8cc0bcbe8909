// Database replication, connection sharing and meeting invitations from the engine's side.
#include <afxdisp.h>
#include "HUX_EngineOutsideFixture.h"
#include "CPagerManager.h"
#include "CfrmPagerKinds.h"

#include <fstream>
#include <iterator>

namespace {

using outsidetest::EngineOutside;

std::string text(const CString &value) { return static_cast<LPCTSTR>(value); }

// A pager's state, caption and buttons ("<id>:<label>", "(off)" when disabled) as one line.
std::string pagerState(CfrmPager *pager) {
  if (pager == nullptr)
    return "(no pager)";
  std::string line = std::to_string(pager->getState()) + " " + text(pager->getCaption());
  for (int i = 0; i < pager->getButtonCount(); ++i) {
    CString label;
    pager->getButton(i)->GetWindowText(label);
    line += " " + std::to_string(pager->getButton(i)->GetDlgCtrlID()) + ":" + text(label) +
            (pager->getButton(i)->IsWindowEnabled() ? "" : "(off)");
  }
  return line;
}

// A row of a pager as "<active> <bar> <status>"; the only row for -2.
std::string rowState(CfrmPager *pager, int id) {
  auto *progress = dynamic_cast<CfrmPagerProgress *>(pager);
  USER_PROGRESS *row = progress != nullptr ? progress->findRow(id) : nullptr;
  if (row == nullptr)
    return "(no row)";
  // the whole text: a long one shows cut with "..."
  return std::to_string(row->active) + " " + std::to_string(row->bar.GetPos()) + " " + text(row->status.getFullText());
}

// ---- database replication ----

// A start that the service refuses shows the refusal's text; the missing and duplicate lists
// are named, joined by ", ".
TEST_F(EngineOutside, ReplicationStartFailuresShowTheirTexts) {
  UINT bert = peer("Bert");
  saveDatabases({{"/notes/a.nsf", "A"}, {"/notes/b.nsf", "B"}});
  struct Case {
    unsigned result;
    std::vector<std::u16string> missing;
    std::vector<std::vector<std::u16string>> duplicates;
    std::string text;
  } cases[] = {
      {0x8004041Au, {u"a.nsf", u"b.nsf"}, {},
       "The following databases are missing on your machine: a.nsf, b.nsf  Please change your selected databases and "
       "then attempt to replicate again."},
      {0x8004041Cu, {}, {{u"c.nsf"}, {u"d.nsf"}},
       "The following databases are duplicates: c.nsf, d.nsf.  Please remove one, then attempt to replicate again."},
      {0x8004041Au, {u"a.nsf"}, {{u"c.nsf"}},
       "The following database are missing from you machine: a.nsf.  Also, the following databases are duplicates: "
       "c.nsf.  Please make changes then attempt to replicate again."},
      {0x8004041Cu, {}, {}, "The service failed to start.  Please restart " + fullAppName() + "."},
      {0x8004041Bu, {}, {},
       "There is already a replication in progress.  Please try again after the replication completes."},
      {0x80040421u, {}, {}, "Invalid time settings.  Please change your replication preferences and try again."},
      {0x80004005u, {}, {}, "An error occurred with the Database Replication request."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    s_outside->replicationResult = HRESULT(c.result);
    s_outside->missing = c.missing;
    s_outside->duplicates = c.duplicates;
    clear();
    m_engine->startReplication(users({bert}));
    EXPECT_TRUE(hasLine("gui CfrmPagerError(", "::setMessageText " + c.text + " |")) << lastLine();
    EXPECT_TRUE(hasLine("gui CfrmPagerError(", "::setCaption Database Replication Error")) << lastLine();
    EXPECT_FALSE(m_engine->isReplicationInProgress());
  }
}

// A start needs users and saved databases; a successful one marks the replication as running,
// and no second one starts meanwhile.
TEST_F(EngineOutside, ReplicationStartsOnlyWithUsersAndSavedDatabasesAndOneAtATime) {
  UINT bert = peer("Bert");
  m_engine->startReplication(users({bert})); // nothing was ever saved in the picker
  takeServiceCalls();
  EXPECT_FALSE(serviceCalled("NORS startReplication"));
  EXPECT_TRUE(linesOf("gui CfrmPager").empty()) << "nothing is reported";
  saveDatabases({{"/notes/a.nsf", "A"}});
  m_engine->startReplication(CUserInfoList()); // nobody
  takeServiceCalls();
  EXPECT_FALSE(serviceCalled("NORS startReplication"));
  clear();
  m_engine->startReplication(users({bert}));
  takeServiceCalls();
  EXPECT_TRUE(serviceCalled("NORS startReplication users=" + std::to_string(bert) + ", databases=1"));
  EXPECT_TRUE(m_engine->isReplicationInProgress());
  EXPECT_TRUE(called("gui CfrmMain::updateReplicationButton"));
  clear();
  m_engine->startReplication(users({bert}));
  takeServiceCalls();
  EXPECT_FALSE(serviceCalled("NORS startReplication")) << "one replication at a time";
}

// The picker of user action 10: created once with the saved databases, raised with more users
// later; its place is kept when it closes.
TEST_F(EngineOutside, TheDatabasePickerOpensOnceWithTheSavedDatabases) {
  UINT bert = peer("Bert"), carl = peer("Carl");
  saveDatabases({{"/notes/a.nsf", "A"}, {"/notes/b.nsf", "B"}});
  clear();
  auto *action = new CUserAction;
  action->m_nType = 10;
  action->m_users.AddTail(users({bert}).GetHead());
  m_engine->performUserAction(action);
  EXPECT_EQ((std::vector<std::string>{"gui CfrmDBPicker::create with facade",
                                      "gui CfrmDBPicker::addUsers " + std::to_string(bert) + " Bert",
                                      "gui CfrmDBPicker::setDatabases /notes/a.nsf=A, /notes/b.nsf=B"}),
            linesOf("gui CfrmDBPicker"));
  EXPECT_EQ(1, m_engine->getOpenWindows().GetCount());
  clear();
  action = new CUserAction;
  action->m_nType = 10;
  action->m_users.AddTail(users({carl}).GetHead());
  m_engine->performUserAction(action);
  EXPECT_EQ((std::vector<std::string>{"gui CfrmDBPicker::addUsers " + std::to_string(carl) + " Carl"}),
            linesOf("gui CfrmDBPicker"));
  HWND picker = const_cast<CList<HWND, HWND> &>(m_engine->getOpenWindows()).GetHead();
  m_engine->closeDBPicker(picker, 11, 12, 600, 300);
  EXPECT_EQ(0, m_engine->getOpenWindows().GetCount());
  EXPECT_EQ("11", preference("WinPos", "DBPickerLeft"));
  EXPECT_EQ("300", preference("WinPos", "DBPickerHeight"));
  ::DestroyWindow(picker);
}

// A peer's request: shown only for a sender with a display name, and only then does it mark a
// replication as running; the sender's name and the database titles show literally.
TEST_F(EngineOutside, AReplicationRequestFromANamelessPeerShowsNothingAndBlocksNothing) {
  auto request = [&](UINT sender) {
    auto *record = new CNORSRequestRecord;
    record->m_hPeer = sender;
    record->m_nMode = 1;
    NEB_CDBInfo database;
    database.m_strPath = "/notes/x.nsf";
    database.m_strTitle = "X^Bbold";
    record->m_databases.AddTail(database);
    record->m_nDatabases = 1;
    record->m_nValue = 30;
    record->m_noText = 1;
    send(EEngineMessage_NORS_REQUEST, reinterpret_cast<WPARAM>(record));
  };
  request(4242); // nobody the membership service knows
  EXPECT_EQ(nullptr, m_engine->getPagerManager()->findPager(EPagerKind_NORS, 0));
  EXPECT_FALSE(m_engine->isReplicationInProgress());
  EXPECT_EQ(0, m_engine->getNorsCutoffUpdate());
  UINT bert = peer("B^Rert");
  clear();
  request(bert);
  EXPECT_TRUE(m_engine->isReplicationInProgress());
  EXPECT_EQ(1, m_engine->getNorsCutoffUpdate());
  CfrmPager *pager = m_engine->getPagerManager()->findPager(EPagerKind_NORS, 0);
  ASSERT_NE(nullptr, pager);
  const std::string message = text(pager->getMessageText());
  EXPECT_NE(std::string::npos, message.find("B^^Rert")) << message;
  EXPECT_NE(std::string::npos, message.find("X^^Bbold")) << message;
  EXPECT_EQ(std::string::npos, message.find("X^Bbold")) << message;
}

// The replication summary: the first value's date and the second's time, the rest of each left
// out; "Since: " around it on request.
TEST_F(EngineOutside, TheReplicationSummaryTakesTheDateOfOneValueAndTheTimeOfTheOther) {
  double date = COleDateTime(2026, 3, 5, 23, 59, 0);   // its time is left out
  double time = COleDateTime(2001, 12, 24, 14, 7, 30); // its date is left out
  CString text;
  m_engine->formatReplicationSummary(text, date, time, FALSE);
  EXPECT_EQ(std::string(COleDateTime(2026, 3, 5, 0, 0, 0).Format(VAR_DATEVALUEONLY)) + " " +
                std::string(COleDateTime(1899, 12, 30, 14, 7, 30).Format(VAR_TIMEVALUEONLY)),
            std::string(text));
  EXPECT_EQ(std::string::npos, std::string(text).find("23")) << std::string(text);
  EXPECT_EQ(std::string::npos, std::string(text).find("2001")) << std::string(text);
  CString since;
  m_engine->formatReplicationSummary(since, date, time, TRUE);
  EXPECT_EQ("Since: " + std::string(text), std::string(since));
}

// Progress codes 0 to 39 on the replication pager; code 2 disarms the cutoff update, so the end
// keeps the old cutoff time; without it the end stores a new one.
TEST_F(EngineOutside, ReplicationProgressCodesAndTheCutoffTime) {
  UINT bert = peer("Bert");
  saveDatabases({{"/notes/a.nsf", "A"}});
  setPreference("NORS", "AutoUpdateCutoffTime", "1");
  auto update = [&](int code, int third = 0) {
    auto *record = new CNORSUpdateRecord;
    record->m_nCode = code;
    record->m_nValue = int(bert);
    record->m_nThirdValue = third;
    CNORSDatabaseStats stats;
    stats.m_strName = "A";
    record->m_statistics.AddTail(stats);
    send(EEngineMessage_NORS_UPDATE, reinterpret_cast<WPARAM>(record));
  };
  m_engine->startReplication(users({bert}));
  ASSERT_TRUE(m_engine->isReplicationInProgress());
  update(0);
  EXPECT_EQ(1, m_engine->getNorsCutoffUpdate());
  auto pager = [&] { return m_engine->getPagerManager()->findPager(EPagerKind_NORS, 0); };
  ASSERT_NE(nullptr, pager());
  EXPECT_NE(std::string::npos, text(pager()->getInfoText()).find("Waiting for replies")) << text(pager()->getInfoText());
  // Bert's row after the code ("<active> <bar> <status>"), on a fresh pager each time.
  struct Case {
    int code;
    std::string row;
    bool disarms;
  } cases[] = {
      {1, "1 0 Accepted", false},
      {2, "0 0 Denied", true},
      {3, "0 0 Timed Out", true},
      {4, "0 0 No Replica Found", true},
      {5, "0 0 Busy with another Replication", true},
      {6, "1 0 Missing Replica", true},
      {7, "0 0 Time Misalignment", true},
      {8, "1 0 Sending Changes", false},
      {9, "1 0 Receiving Changes", false},
      {10, "1 0 Extracting Changes", false},
      {11, "1 0 Compressing", false},
      {12, "1 0 Decompressing", false},
      {13, "1 0 Replicating Changes", false},
      {14, "1 0 Changes Sent", false},
      {15, "1 0 Changes Sent", true},
      {16, "1 0 Changes Received", false},
      {17, "1 0 Extraction Complete", false},
      {18, "1 0 Compression Complete", false},
      {19, "1 0 Decompression Complete", false},
      {20, "1 0 Replication Complete", false},
      {21, "1 0 Responding...", true}, // a refused permission names no row of this pager
      {22, "1 100 No changes to send", false},
      {23, "1 100 No changes to receive", false},
      {24, "1 42 Responding...", false},
      {25, "1 100 File Transfer Complete", false},
      {26, "1 0 Extraction Error", true},
      {27, "1 0 Compression Error", true},
      {28, "1 0 Decompression Error", true},
      {29, "1 0 Replication Error", true},
      {30, "1 0 ACL Error", true},
      {31, "1 0 File In Use/No Disk Space", true},
      {32, "1 0 File In Use/No Disk Space", true},
      {33, "0 0 Connection Lost", true},
      {34, "1 0 Peer Error", true},
      {35, "0 0 User Cancelled", true},
      {37, "1 0 Responding...", false}, // no database counted yet: not complete
      {38, "0 0 Completed with Errors", false},
      {40, "1 0 Responding...", false}, // beyond the table: nothing
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    update(0); // armed again each time, on a new pager
    update(c.code, 42);
    EXPECT_EQ(c.row, rowState(pager(), int(bert)));
    EXPECT_EQ(CfrmPagerProgress::STATE_SENDING, pager()->getState());
    EXPECT_EQ(c.disarms ? 0 : 1, m_engine->getNorsCutoffUpdate());
  }
  // Denied, then the end: the old cutoff time stays; the pager ends with the log of the
  // statistics and its link.
  setPreference("General", "NorsCutoffTime", "old");
  update(2);
  clear();
  update(39);
  ASSERT_NE(nullptr, pager());
  EXPECT_EQ(CfrmPagerProgress::STATE_ENDED, pager()->getState());
  EXPECT_EQ("Click ^hhere^h for a detailed log of the transaction.", text(pager()->getDetailText()));
  std::ifstream log(text(static_cast<CfrmPagerNORS *>(pager())->getLogPath()), std::ios::binary);
  EXPECT_EQ(std::string("A\r\n\r\n", 5) + '\0',
            std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()));
  EXPECT_TRUE(called("gui CfrmMain::updateReplicationButton"));
  EXPECT_FALSE(m_engine->isReplicationInProgress());
  EXPECT_EQ("old", preference("General", "NorsCutoffTime"));
  // A replication that ends well stores its start as the new cutoff time.
  m_engine->startReplication(users({bert}));
  ASSERT_TRUE(m_engine->isReplicationInProgress());
  setPreference("General", "NorsCutoffTime", "old");
  update(0);
  update(39);
  EXPECT_FALSE(m_engine->isReplicationInProgress());
  std::string stored = preference("General", "NorsCutoffTime");
  EXPECT_NE("old", stored);
  LUM_CTime cutoff;
  EXPECT_TRUE(cutoff.Deserialize(LUM_CString(stored.c_str()))) << stored;
}

// The clock question of a running replication: the progress pagers give way to the countdown;
// cancelling ends the replication, going on tells the service.
TEST_F(EngineOutside, TheClockQuestionCancelsOrProceeds) {
  UINT bert = peer("Bert");
  saveDatabases({{"/notes/a.nsf", "A"}});
  m_engine->startReplication(users({bert}));
  auto *record = new CNORSUpdateRecord;
  send(EEngineMessage_NORS_UPDATE, reinterpret_cast<WPARAM>(record)); // code 0: the progress pager
  ASSERT_FALSE(fakegui::pagers().empty());
  clear();
  send(EEngineMessage_NORS_CLOCK_SYNC, 30);
  EXPECT_TRUE(called("gui NEB_CClockSyncDlg::Create 645 30")) << lastLine();
  EXPECT_TRUE(fakegui::pagers().empty()) << "the replication pagers closed";
  ASSERT_TRUE(fakegui::answerClockSync(true));
  pump();
  takeServiceCalls();
  EXPECT_TRUE(serviceCalled("NORS proceedClockSync"));
  EXPECT_FALSE(serviceCalled("NORS cancelTransaction"));
  EXPECT_TRUE(m_engine->isReplicationInProgress());
  send(EEngineMessage_NORS_CLOCK_SYNC, 10);
  clear();
  ASSERT_TRUE(fakegui::answerClockSync(false));
  pump();
  takeServiceCalls();
  EXPECT_TRUE(serviceCalled("NORS cancelTransaction"));
  EXPECT_FALSE(m_engine->isReplicationInProgress());
  EXPECT_EQ(0, m_engine->getNorsCutoffUpdate());
  EXPECT_TRUE(called("gui CfrmMain::updateReplicationButton"));
  // A question still open when the client ends goes with it.
  send(EEngineMessage_NORS_CLOCK_SYNC, 10);
}

// ---- connection sharing ----

// The firewall question before sharing: off by preference, answered No with the check box ticked
// (stored, nothing shared), and skipped once switched off.
TEST_F(EngineOutside, TheFirewallQuestionAndItsCheckBox) {
  s_outside->firewallInTheWay = 1;
  s_outside->publicNetworks = {u"wan"};
  setPreference("General", "PromptFwIcsService", "0");
  stop();
  ASSERT_TRUE(start()); // the option is read when the client starts
  m_engine->connectToICSHost();
  takeServiceCalls();
  EXPECT_TRUE(linesOf("gui NEB_CDialog").empty()) << "the question is off";
  EXPECT_TRUE(serviceCalled("ICS shareConnection wan private"));
  setPreference("General", "PromptFwIcsService", "1");
  stop();
  ASSERT_TRUE(start());
  fakegui::answer("NEB_CDialog", 2);
  fakegui::answerText("NEB_CDialog", "checked", "1");
  m_engine->connectToICSHost();
  fakegui::answerText("NEB_CDialog", "checked", "0");
  takeServiceCalls();
  EXPECT_EQ((std::vector<std::string>{"gui NEB_CDialog::DoModal Disable Windows Firewall? [Yes=1] [No=2] [Help=50] -> 2"}),
            linesOf("gui NEB_CDialog"));
  EXPECT_FALSE(serviceCalled("ICS shareConnection"));
  EXPECT_EQ("0", preference("General", "PromptFwIcsService"));
  clear();
  m_engine->connectToICSHost();
  takeServiceCalls();
  EXPECT_TRUE(linesOf("gui NEB_CDialog").empty());
  EXPECT_TRUE(serviceCalled("ICS shareConnection wan private"));
}

// The host's readiness: each refusal is its box over the main window and ends the flow; a
// running routing service has its dialog, whose Help opens its topic.
TEST_F(EngineOutside, HostReadinessRefusalsShowTheirBoxes) {
  struct Case {
    int readiness;
    std::string text;
  } cases[] = {
      {18, "Problem using Routing and Remote Access Service, please try again.  "},
      {20, "Marvane has detected that the required component NetSh is unavailable. "},
      {21, "You have no private network, so no one can reach you who may need to share your Internet connection.  "
           "If you have a wireless adapter, you may use the Marvane Instant Network button to create a private "
           "network."},
      {22, "You have no Internet connection to share."},
      {24, "Marvane has detected a partial uninstall. Reinstall Marvane in order to use the 'Internet Connection "
           "Sharing' feature."},
      {25, "Marvane cannot share an Internet connection while Windows XP Internet Connection Firewall is enabled.\n"
           "Please disable your firewall on all network connections before trying to share."},
      {23, "Unknown"},
      {-1, "Unknown"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.readiness);
    s_outside->hostStatus = c.readiness;
    clear();
    m_engine->connectToICSHost();
    takeServiceCalls();
    ASSERT_EQ(1u, boxes().size());
    EXPECT_EQ("Internet Sharing", boxes()[0].caption);
    EXPECT_EQ(c.text, boxes()[0].text);
    EXPECT_EQ(UINT(MB_OK | MB_ICONWARNING), boxes()[0].type);
    EXPECT_FALSE(serviceCalled("ICS shareConnection"));
  }
  s_outside->hostStatus = 19;
  clear();
  fakegui::answer("NEB_CDialog", 9);
  m_engine->connectToICSHost();
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ((std::vector<std::string>{"gui NEB_CDialog::DoModal Internet Sharing [OK=2] [Help=9] -> 9"}),
            linesOf("gui NEB_CDialog"));
  EXPECT_TRUE(called("gui showHelpTopic #RRASRunning"));
  clear();
  m_engine->connectToICSHost(); // OK: no topic
  EXPECT_FALSE(called("gui showHelpTopic #RRASRunning"));
}

// The networks to share between: one of each is taken as it is; two public ones are offered in
// the network dialog (Cancel ends the flow); missing ones have their boxes.
TEST_F(EngineOutside, NetworksAreChosenOnlyWhenThereIsAChoice) {
  s_outside->publicNetworks = {u"wan"};
  m_engine->connectToICSHost();
  takeServiceCalls();
  EXPECT_TRUE(linesOf("gui CfrmSelectNetworks").empty());
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("Shared Internet", boxes()[0].caption);
  EXPECT_EQ("You have requested to share out your internet connection.\nCommunications with other users will be "
            "temporarily interrupted.\nAre you sure you want to proceed?\"",
            boxes()[0].text);
  EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), boxes()[0].type);
  EXPECT_TRUE(serviceCalled("ICS shareConnection wan private"));
  EXPECT_NE(nullptr, m_engine->getPagerManager()->findPager(EPagerKind_ICS, CPagerManager::LOCAL_ICS))
      << "the sharing pager opens first";

  s_outside->publicNetworks = {u"wan", u"dsl"};
  clear();
  fakegui::answerText("CfrmSelectNetworks", "public", "dsl");
  m_engine->connectToICSHost();
  fakegui::answerText("CfrmSelectNetworks", "public", "wan");
  takeServiceCalls();
  EXPECT_EQ((std::vector<std::string>{"gui CfrmSelectNetworks::lists wan,dsl | private",
                                      "gui CfrmSelectNetworks::DoModal 2 1 -> 1"}),
            linesOf("gui CfrmSelectNetworks"));
  EXPECT_TRUE(serviceCalled("ICS shareConnection dsl private"));
  clear();
  fakegui::answer("CfrmSelectNetworks", IDCANCEL);
  m_engine->connectToICSHost();
  takeServiceCalls();
  EXPECT_TRUE(boxes().empty()) << "cancelled before the question";
  EXPECT_FALSE(serviceCalled("ICS shareConnection"));
  clear();
  answerBox(IDNO);
  s_outside->publicNetworks = {u"wan"};
  m_engine->connectToICSHost();
  takeServiceCalls();
  EXPECT_FALSE(serviceCalled("ICS shareConnection")) << "No to the question";

  struct Case {
    std::vector<std::u16string> privates, publics;
    std::string text;
  } missing[] = {
      {{}, {u"wan"}, "You have no private network, so no one can reach you"},
      {{}, {}, "You have no public or private networks to share."},
      {{u"lan"}, {}, "You have no Internet connection to share."},
  };
  for (const Case &c : missing) {
    s_outside->privateNetworks = c.privates;
    s_outside->publicNetworks = c.publics;
    clear();
    m_engine->connectToICSHost();
    takeServiceCalls();
    ASSERT_EQ(1u, boxes().size());
    EXPECT_EQ(0u, boxes()[0].text.rfind(c.text, 0)) << boxes()[0].text;
    EXPECT_FALSE(serviceCalled("ICS shareConnection"));
  }
}

// Becoming a client of a peer's shared connection: two users are not one, so the picker opens
// for users who share their connection; the chosen host is asked about, and the request goes
// out over the one private network.
TEST_F(EngineOutside, UsingASharedConnectionAsksForOneHost) {
  UINT bert = peer("Bert"), carl = peer("Carl");
  CUserInfoList two = users({bert, carl});
  fakegui::answer("CfrmUserSelect", IDCANCEL);
  m_engine->useSharedInternet(two);
  takeServiceCalls();
  EXPECT_EQ((std::vector<std::string>{"gui CfrmUserSelect::DoModal Shared Internet | Select a user's shared internet: "
                                      "filter=142 options=1,1,0 -> 2"}),
            linesOf("gui CfrmUserSelect"));
  EXPECT_TRUE(two.IsEmpty());
  EXPECT_FALSE(serviceCalled("ICS requestConnection"));
  EXPECT_TRUE(boxes().empty());

  clear();
  fakegui::answerText("CfrmUserSelect", "users", std::to_string(carl));
  two = users({bert, carl});
  m_engine->useSharedInternet(two);
  fakegui::answerText("CfrmUserSelect", "users", "");
  takeServiceCalls();
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("You have requested to configure your machine to use Carl's Shared Internet Connection.  Are you sure?",
            boxes()[0].text);
  EXPECT_TRUE(serviceCalled("ICS requestConnection " + std::to_string(carl) + " private"));
  CfrmPager *pager = m_engine->getPagerManager()->findPager(EPagerKind_ICS, CPagerManager::LOCAL_ICS);
  ASSERT_NE(nullptr, pager);
  ASSERT_EQ(1, pager->getRowCount());
  EXPECT_EQ(int(carl), pager->getRow(0)->id);
  EXPECT_EQ("Carl", text(pager->getRow(0)->label.getFullText()));

  // Two private networks: chosen in their dialog; none: its box.
  s_outside->privateNetworks = {u"lan", u"wlan"};
  clear();
  fakegui::answerText("CfrmSelectPrivateNetwork", "private", "wlan");
  CUserInfoList one = users({bert});
  m_engine->useSharedInternet(one);
  takeServiceCalls();
  EXPECT_TRUE(called("gui CfrmSelectPrivateNetwork::DoModal 2 -> 1"));
  EXPECT_TRUE(serviceCalled("ICS requestConnection " + std::to_string(bert) + " wlan"));
  s_outside->privateNetworks = {};
  clear();
  one = users({bert});
  m_engine->useSharedInternet(one);
  takeServiceCalls();
  ASSERT_EQ(2u, boxes().size());
  EXPECT_EQ("You have no private network to anyone that might be sharing a public network.", boxes()[1].text);
  EXPECT_EQ(UINT(MB_OK | MB_ICONERROR), boxes()[1].type);
  EXPECT_FALSE(serviceCalled("ICS requestConnection"));

  // The client's own readiness first.
  struct Case {
    int readiness;
    std::string text;
  } refusals[] = {{23, "Internet is already available."},
                  {20, "Marvane has detected that the required component NetSh is unavailable. "},
                  {24, "Marvane has detected a partial uninstall. Reinstall Marvane in order to use the 'Internet "
                       "Connection Sharing' feature."},
                  {7, "Unknown"}};
  for (const Case &c : refusals) {
    s_outside->lastError = c.readiness;
    clear();
    one = users({bert});
    m_engine->useSharedInternet(one);
    ASSERT_EQ(1u, boxes().size());
    EXPECT_EQ("Shared Internet", boxes()[0].caption);
    EXPECT_EQ(c.text, boxes()[0].text);
  }
}

// The service's progress codes 0 to 49 on the sharing pager.
TEST_F(EngineOutside, SharingProgressCodesOnThePager) {
  auto pager = [&] { return m_engine->getPagerManager()->findPager(EPagerKind_ICS, CPagerManager::LOCAL_ICS); };
  const char *texts[] = {"Enabling Windows Firewall", "Failed to enable Windows Firewall", "Disabling Windows Firewall",
                         "Failed to disable Windows Firewall", "Enabling Routing Service",
                         "Failed to enable Routing Service", "Disabling Routing Service",
                         "Failed to disable Routing Service", "Starting Routing Service",
                         "Failed to start Routing Service", "Stopping Routing Service", "Failed to stop Routing Service",
                         "Installing NAT Server", "Failed to install NAT Server", "Uninstalling NAT Server",
                         "Failed to uninstall NAT Server", "Unable to find Private Interface",
                         "Unable to find Public Interface", "Adding Private Interface", "Failed to add Private Interface",
                         "Adding Public Interface", "Failed to add Public Interface", "DNS Lookup failed", "Requesting",
                         "Accepted", "Accepted", "Declined", "Declined - Too many connections",
                         "Declined - Host shutting down", "Timed Out",
                         "You do not have permission to use the connection", "Declined - Not sharing",
                         "Adding Private DNS", "Failed to add Private DNS", "Removing Private DNS",
                         "Failed to remove Private DNS", "Adding Private Default Gateway",
                         "Failed to add Private Default Gateway", "Removing Private Default Gateway",
                         "Failed to remove Private Default Gateway", "Stopping DNS Service", "Failed to stop DNS Service",
                         "Starting DNS Service", "Failed to start DNS Service", "Disconnecting VPN connections",
                         "Failed to disconnect VPN connections", "Completed", "Cancelled", "Completed with errors",
                         "Failed"};
  for (int code = 0; code <= 50; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(code <= 49 ? texts[code] : "Unknown", std::string(m_engine->getICSStatusText(code)));
    send(EEngineMessage_ICS_INVOKE_PAGER, 0); // a fresh pager each time
    clear();
    send(EEngineMessage_ICS_STATUS, WPARAM(code));
    // the pager's state, caption and buttons, its only row and its texts after the code
    std::string state = "4 Shared Internet Status 1:Cancel(off)", row = "1 0 Responding...";
    std::string message, detail;
    std::string text = code <= 49 ? texts[code] : "";
    switch (code) {
    case 26: case 27: case 28: case 31:
    case 50: // beyond the table: nothing on the pager
      break; // a refusal ends only a request still waiting
    case 29:
      state = "5 Request Timed Out 1:Close";
      break;
    case 30:
      message = "You do not have permission to use the shared internet connection.";
      break;
    case 46: case 48: case 49:
      state = "6 Shared Internet Status 1:Close";
      row = "1 100 " + text;
      detail = "Transaction Summary:";
      break;
    case 47:
      state = "6 Shared Internet Status 1:Close";
      row = "0 100 User Cancelled";
      detail = "Transaction Summary:";
      break;
    default:
      row = "1 0 " + text;
    }
    EXPECT_EQ(state, pagerState(pager()));
    EXPECT_EQ(row, rowState(pager(), -2));
    EXPECT_EQ(message, ::text(pager()->getMessageText()));
    EXPECT_EQ(detail, ::text(pager()->getDetailText()));
    EXPECT_TRUE(called("gui CfrmMain::OnICSStatus " + std::to_string(code))) << "the main window follows";
  }
}

// A host's disconnect: the reason's text with the host's name, or a stand-in when the host has
// no name; no record at all is a lost connection.
TEST_F(EngineOutside, HostDisconnectReasonsWithAndWithoutAName) {
  UINT bert = peer("B^ert");
  struct Case {
    UINT host;
    int reason;
    std::string text;
  } cases[] = {
      {777, 0, "The host has disconnected your connection to the Shared Internet."},
      {777, 1, "Host's shared internet is shutting down. You have been automatically disconnected."},
      {777, 2, "Your connection to Host's Shared Internet has been lost."},
      {777, 9, "Your Shared Internet connection has been lost."},
      {bert, 1, "B^^ert's shared internet is shutting down. You have been automatically disconnected."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    clear();
    auto *record = new CICSDisconnectRecord;
    record->m_hHost = c.host;
    record->m_nReason = c.reason;
    send(EEngineMessage_ICS_HOST_DISCONNECT, reinterpret_cast<WPARAM>(record));
    CfrmPager *pager = m_engine->getPagerManager()->findPager(EPagerKind_ICS, CPagerManager::LOCAL_ICS);
    ASSERT_NE(nullptr, pager);
    EXPECT_EQ(c.text, text(pager->getMessageText()));
    EXPECT_EQ("0 Shared Internet Status 1:Cancel(off)", pagerState(pager)) << "connecting again";
    EXPECT_TRUE(called("gui CfrmMain::OnICSHostDisconnect"));
  }
  clear();
  send(EEngineMessage_ICS_HOST_DISCONNECT, 0);
  EXPECT_TRUE(hasLine("gui CfrmPagerError(", "::setMessageText Your Shared Internet connection has been lost. |"))
      << lastLine();
  EXPECT_TRUE(hasLine("gui CfrmPagerError(", "::setCaption Shared Internet"));
}

// A peer's request to use this connection: a pager for a named peer only; its withdrawal
// reaches that pager. The connected-users window is made once and tells the engine it closed.
TEST_F(EngineOutside, SharingRequestsAndTheConnectedUsersWindow) {
  send(EEngineMessage_ICS_REQUEST, 4242, 7);
  EXPECT_EQ(0, m_engine->getPagerManager()->getPagerCount());
  UINT bert = peer("Bert");
  clear();
  send(EEngineMessage_ICS_REQUEST, bert, 7);
  CfrmPager *request = m_engine->getPagerManager()->findPager(EPagerKind_ICS, bert);
  ASSERT_NE(nullptr, request);
  EXPECT_EQ("3 Shared Internet request from Bert 0:Accept 1:Decline", pagerState(request));
  m_engine->showICSViewer();
  m_engine->showICSViewer();
  EXPECT_EQ((std::vector<std::string>{"gui CfrmICSViewer::create"}), linesOf("gui CfrmICSViewer"));
  send(EEngineMessage_ICS_CLIENT_CONNECT, bert, 1);
  EXPECT_TRUE(called("gui CfrmICSViewer::clientConnect " + std::to_string(bert) + " 1"));
  EXPECT_EQ(1, m_engine->getOpenWindows().GetCount());
  m_engine->destroyOpenWindows();
  EXPECT_EQ(0, m_engine->getOpenWindows().GetCount());
  EXPECT_EQ("200", preference("WinPos", "ICSViewerWidth"));
  clear();
  send(EEngineMessage_ICS_CLIENT_CONNECT, bert, 0); // no window: nothing
  EXPECT_TRUE(linesOf("gui CfrmICSViewer").empty());
}

// ---- meeting invitations ----

// Inviting nobody opens the picker for users who take meetings; cancelling it sends nothing.
// An unconfigured conferencing program is asked about first: Cancel sends nothing, OK sends.
TEST_F(EngineOutside, MeetingInvitationsAskForUsersAndForTheMissingSetUp) {
  UINT bert = peer("Bert"), carl = peer("Carl");
  auto invite = [&](std::vector<UINT> ids) {
    auto *action = new CUserAction;
    action->m_nType = 12;
    for (UINT id : ids)
      action->m_users.AddTail(users({id}).GetHead());
    m_engine->performUserAction(action);
    takeServiceCalls();
  };
  fakegui::answer("CfrmUserSelect", IDCANCEL);
  invite({});
  EXPECT_EQ((std::vector<std::string>{"gui CfrmUserSelect::DoModal Conference Integration | Select users for a "
                                      "conference session filter=2062 options=0,1,1 -> 2"}),
            linesOf("gui CfrmUserSelect"));
  EXPECT_FALSE(serviceCalled("NIS invite"));
  clear();
  fakegui::answerText("CfrmUserSelect", "users", std::to_string(bert) + "," + std::to_string(carl));
  invite({});
  fakegui::answerText("CfrmUserSelect", "users", "");
  EXPECT_TRUE(serviceCalled("NIS invite " + std::to_string(bert) + " " + std::to_string(carl)));
  EXPECT_TRUE(boxes().empty()) << "configured: no question";

  s_outside->configured = 0;
  clear();
  answerBox(IDCANCEL);
  invite({bert});
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("Conferencing Not Configured", boxes()[0].caption);
  EXPECT_EQ("To proceed, you will have to configure the conferencing program.  Would you like to proceed with this "
            "action?",
            boxes()[0].text);
  EXPECT_EQ(UINT(MB_OKCANCEL), boxes()[0].type);
  EXPECT_FALSE(serviceCalled("NIS invite"));
  clear();
  answerBox(IDOK);
  invite({bert});
  EXPECT_TRUE(serviceCalled("NIS invite " + std::to_string(bert)));
}

// An invitation from a named peer shows its pager; the statuses 0 to 10 act on the inviter's
// pager of the invitation, and 5, 9 and values above 10 do nothing.
TEST_F(EngineOutside, MeetingInvitationAndItsStatuses) {
  auto event = [&](EEngineMessage row, UINT invitation, UINT user, UINT value) {
    auto *record = new CNISEventRecord;
    record->m_hInvitation = invitation;
    record->m_hUser = user;
    record->m_nValue = value;
    send(row, reinterpret_cast<WPARAM>(record));
  };
  event(EEngineMessage_NIS_INVITE, 9, 4242, 30); // a sender nobody knows
  EXPECT_EQ(0, m_engine->getPagerManager()->getPagerCount());
  UINT bert = peer("Bert");
  event(EEngineMessage_NIS_INVITE, 9, bert, 30);
  CfrmPager *invited = m_engine->getPagerManager()->findPager(EPagerKind_NIS, 9);
  ASSERT_NE(nullptr, invited);
  EXPECT_EQ("3 Conference Request 0:Accept 1:Decline", pagerState(invited));
  EXPECT_NE(std::string::npos, text(invited->getMessageText()).find("Bert")) << text(invited->getMessageText());
  m_engine->getPagerManager()->closePagersFor(EPagerKind_NIS, 9);
  // The statuses on the inviter's pager of invitation 12, a fresh one each time: Bert's row
  // ("<active> <bar> <status>") and the pager's state.
  s_outside->participants = {bert};
  const std::string waiting = "0 Conference Request Status 2:Cancel";
  struct Case {
    UINT status;
    std::string row, state;
  } cases[] = {
      {0, "1 50 Accepted, launching the conferencing program...", waiting},
      {1, "0 0 Denied", waiting},
      {2, "0 0 Timed Out", waiting},
      {3, "1 0 Responding...", waiting}, // only an invitation still asked is withdrawn
      {4, "1 100 Responding...", "2 Conference Request Status 1:Close"},
      {5, "1 0 Responding...", waiting},
      {6, "1 100 The conferencing program is not setup ", waiting},
      {7, "1 100 Conferencing program launched", waiting},
      {9, "1 0 Responding...", waiting},
      {10, "1 100 User cancelled", waiting},
      {11, "1 0 Responding...", waiting},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.status);
    event(EEngineMessage_NIS_STATUS, 12, bert, 8);
    takeServiceCalls();
    EXPECT_TRUE(serviceCalled("NIS getParticipants 12"));
    CfrmPager *pager = m_engine->getPagerManager()->findPager(EPagerKind_NIS, 12);
    ASSERT_NE(nullptr, pager);
    event(EEngineMessage_NIS_STATUS, 12, bert, c.status);
    EXPECT_EQ(c.row, rowState(pager, int(bert)));
    EXPECT_EQ(c.state, pagerState(pager));
    m_engine->getPagerManager()->closePagersFor(EPagerKind_NIS, 12);
  }
}

// ---- sticky notes ----

// A note from a peer whose user information has not arrived (the membership service knows no
// name for it) is shown as from "Unknown": once out of the service's queue, it is the only copy.
TEST_F(EngineOutside, ANoteFromASenderWithoutANameIsShownNotLost) {
  testsupport::FakeMiddleware::Peer played;
  played.uid = LUM_CUid(0xBE300001u, 0x5EED, 3, 4);
  const LUM_VREN_HUid stranger = m_fake->addPeer(played);
  m_fake->arrive(stranger);
  LUM_CMessage note;
  note.pushCString(LUM_CString("Are you there?"));
  m_fake->deliver(stranger, LUM_VREN_EServiceIds_IMS, note);
  CPagerManager *pagers = m_engine->getPagerManager();
  ASSERT_TRUE(pumpUntil([&] { return pagers->getPagerCount() == 1; })) << lastLine();
  EPagerKind kind{};
  UINT id = 0;
  CfrmPager *pager = pagers->getPagerAt(0, kind, id);
  ASSERT_NE(nullptr, pager);
  EXPECT_EQ(EPagerKind_IMS, kind);
  EXPECT_EQ("Sticky Note from Unknown", text(pager->getCaption()));
  auto *sticky = dynamic_cast<CfrmPagerIMS *>(pager);
  ASSERT_NE(nullptr, sticky);
  EXPECT_EQ("Are you there?", text(sticky->getNoteText()));
}

} // namespace
