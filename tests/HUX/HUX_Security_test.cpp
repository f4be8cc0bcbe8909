// The security manager in one process with a facade whose membership calls the test answers
// and records: each status step with and without an open dialog or pager, the dialogs'
// commands, key words, the active-authentication rule, the certificate browser, export and
// regeneration, and the memberships question. Records go in through the engine window's rows
// as the membership sink posts them; the security windows are the stand-ins, clicked as a user
// would click them.
#include "CAppEngine.h"
#include "CPagerManager.h"
#include "CSecurityManager.h"
#include "CUserAction.h"
#include "CfrmInstantMsg.h"
#include "FakeGui.h"
#include "HUX_FakeFacade.h"
#include "HUX_TestDevice.h"
#include "win32_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The peer that the status and request records name. The literal 7 in expected calls such as
// "startAuthentication 7" is this id, so the two have to change together.
const UINT kBob = 7;

// Drives the security manager through the engine window. status() and request() send in records as
// if from the peer, click() and clickPager() press buttons, and the results are read as open
// dialogs, printed window calls, message boxes and facade calls. SetUp empties these lists after
// the services have started, so a test sees its own effects alone. Clicks need the message queue
// pumped before their outcome can be checked, which the click helpers do themselves.
class Security : public ::testing::Test {
protected:
  void SetUp() override {
    fakegui::setPrinter([this](const std::string &line) { m_calls.push_back(line); });
    win32::setMessageBoxHook([this](const std::string &caption, const std::string &text, UINT type) {
      m_boxes.push_back(caption + " | " + text);
      // The low four bits of the type hold the button set, and icon flags lie above them: MB_YESNO
      // with a question icon is 0x24, and masking leaves 4. Without a queued answer, a yes/no box
      // gets Yes and other boxes OK.
      int answer = (type & 0xF) == MB_YESNO ? IDYES : IDOK;
      if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.erase(m_answers.begin());
      }
      return answer;
    });
    m_facade = huxtest::FakeFacade::install();
    // Has to be there before the first record, since status() copies Bob's user information from
    // the facade.
    m_facade->member(kBob, "Bob", LUM_MMS_EUserStatus_ONLINE, LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED);
    m_engine = CAppEngine::getInstance();
    ASSERT_TRUE(m_engine->createEngineWindow());
    m_engine->createServices(); // the facade's services are not there: their boxes come first
    // Lets messages left over from starting the services arrive before the lists are cleared;
    // afterwards they would count as the test's own.
    pump();
    m_boxes.clear();
    m_calls.clear();
    m_facade->calls.clear();
    m_security = m_engine->getSecurityManager();
    ASSERT_NE(nullptr, m_security);
    ASSERT_TRUE(::IsWindow(m_security->GetSafeHwnd()));
    m_pagers = CPagerManager::getInstance();
  }
  void TearDown() override {
    // Windows go first, then the services, then the engine window that dispatched to them. The
    // printer is unset last, while m_calls still exists to take lines printed during closing.
    m_engine->destroyOpenWindows();
    m_engine->destroyServices();
    m_engine->DestroyWindow();
    CAppEngine::release(m_engine);
    fakegui::setPrinter(nullptr);
    huxtest::quietBoxes();
  }
  static void pump() {
    MSG message;
    // The null window takes messages of all the thread's windows. Messages posted by a handler
    // during the loop are dispatched as well, so a chain of steps runs to its end.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  // Delivers one authentication status synchronously. The transaction ties it to a pager or dialog
  // already open, and the initiator value reaches the prompt as its role.
  void status(UINT transaction, int value, BYTE initiator = 1) {
    auto *record = new CSecurityStatusRecord;
    record->m_hUser = kBob;
    record->m_hTransaction = transaction;
    record->m_bRoleIsInitiator = initiator;
    record->m_eAuthStatus = LUM_MMS_EAuthStatuses(value);
    m_facade->getRemoteUserInfo(record->m_hUser, record->m_userInfo);
    m_engine->SendMessage(m_engine->getMessageId(EEngineMessage_MMS_SECURITYSTATUS), reinterpret_cast<WPARAM>(record),
                          0);
  }
  // Delivers an incoming authentication request from Bob. The seconds become the countdown that
  // its pager starts.
  void request(UINT transaction, int seconds = 30) {
    auto *record = new CSecurityRequestRecord;
    record->m_hUser = kBob;
    record->m_hTransaction = transaction;
    record->m_nTimeoutSeconds = seconds;
    m_engine->SendMessage(m_engine->getMessageId(EEngineMessage_MMS_SECURITYREQUEST), reinterpret_cast<WPARAM>(record),
                          0);
  }
  // Kind -1 is for tests that leave the dialog's kind open. The option matters for the choice
  // dialog, kind 2, where it tells which method is picked. A dialog that is not found fails here,
  // before anything is pumped.
  void click(int kind, UINT id, int option = -1) {
    ASSERT_TRUE(fakegui::clickSecurityDialog(kind, id, option)) << kind << " " << id;
    pump();
  }
  void clickPager(UINT transaction, UINT id) {
    ASSERT_TRUE(fakegui::clickSecurityPager(transaction, id)) << transaction << " " << id;
    pump();
  }
  std::vector<std::string> dialogs() { return fakegui::securityDialogs(); }
  // An id that no kind knows only removes the dialog.
  void closeDialogs() {
    // The bound of 20 rounds turns a dialog that will not close into a failed check below instead
    // of an endless loop.
    for (int left = 20; m_security->openDialogCount() > 0 && left > 0; --left)
      click(-1, 1000);
    ASSERT_EQ(0, m_security->openDialogCount());
  }
  // Builds the line that securityDialogs() gives for an open dialog: dialog(2, 103, 1) is "kind=2
  // transaction=103 user=7 flag=1". A flag of 1 means that the dialog can lead back to the choice
  // of method.
  static std::string dialog(int kind, UINT transaction, int flag) {
    return "kind=" + std::to_string(kind) + " transaction=" + std::to_string(transaction) +
           " user=" + std::to_string(kBob) + " flag=" + std::to_string(flag);
  }
  bool securityPager(UINT transaction) { return m_pagers->findPager(EPagerKind_SECURITY, transaction) != nullptr; }
  // The whole line has to match, arguments included, unlike the prefix search in prompts().
  bool called(const std::string &line) const {
    for (const std::string &call : m_calls)
      if (call == line)
        return true;
    return false;
  }
  std::vector<std::string> prompts() const {
    std::vector<std::string> found;
    for (const std::string &call : m_calls)
      if (call.rfind("gui NEB_CSecurityDialog::showPrompt", 0) == 0)
        found.push_back(call);
    return found;
  }

  huxtest::FakeFacade *m_facade = nullptr;
  CAppEngine *m_engine = nullptr;
  CSecurityManager *m_security = nullptr;
  CPagerManager *m_pagers = nullptr;
  std::vector<std::string> m_calls, m_boxes;
  // Answers for the coming message boxes, taken from the front. One that no box used up would go
  // to a later box, so a test clears it.
  std::vector<int> m_answers;
};

// Each status with what is open for its transaction beforehand: the pager (the outgoing
// pending one, or the incoming request), a dialog with its back-to-choice flag, or nothing.
TEST_F(Security, EachStepReplacesTheTransactionsWindow) {
  enum Before { NOTHING, PENDING, REQUEST, CHOICE, IMPORT, KEYWORDS };
  struct Case {
    Before before;
    int status;
    // A plain function pointer is enough because the lambdas capture nothing. They take the
    // transaction as an argument, since its number is known only inside the loop.
    std::vector<std::string> (*expected)(UINT);
    bool pagerAfter;
    const char *pagerCall; // on the pager, or null
  };
  auto none = [](UINT) { return std::vector<std::string>{}; };
  // The flag shows what came before: status 8 after the choice gives dialog 11 with flag 1, but
  // after a bare request it gives flag 0. A refusal, a timeout or a cancellation is shown on the
  // pager if one is open, and the pager then stays.
  const Case cases[] = {
      {PENDING, 0, none, true, "showDenied"},
      {PENDING, 1, none, true, "showTimedOut"},
      {PENDING, 2, [](UINT t) { return std::vector<std::string>{dialog(2, t, 1)}; }, false, nullptr},
      {PENDING, 3, [](UINT t) { return std::vector<std::string>{dialog(6, t, 0)}; }, false, nullptr},
      {REQUEST, 4, [](UINT t) { return std::vector<std::string>{dialog(1, t, 1)}; }, false, nullptr},
      {REQUEST, 5, [](UINT t) { return std::vector<std::string>{dialog(13, t, 0)}; }, false, nullptr},
      {PENDING, 6, none, false, nullptr},
      {CHOICE, 6, [](UINT t) { return std::vector<std::string>{dialog(12, t, 1)}; }, false, nullptr},
      {REQUEST, 7, none, true, "showCancelledByInitiator"},
      {IMPORT, 7, [](UINT t) { return std::vector<std::string>{dialog(10, t, 0)}; }, false, nullptr},
      {NOTHING, 7, [](UINT t) { return std::vector<std::string>{dialog(10, t, 0)}; }, false, nullptr},
      {CHOICE, 8, [](UINT t) { return std::vector<std::string>{dialog(11, t, 1)}; }, false, nullptr},
      {REQUEST, 8, [](UINT t) { return std::vector<std::string>{dialog(11, t, 0)}; }, true, "showCancelledByInitiator"},
      {KEYWORDS, 9, [](UINT t) { return std::vector<std::string>{dialog(9, t, 0)}; }, false, nullptr},
      {CHOICE, 9, [](UINT t) { return std::vector<std::string>{dialog(9, t, 1)}; }, false, nullptr},
      {PENDING, 10, [](UINT t) { return std::vector<std::string>{dialog(14, t, 0)}; }, false, nullptr},
      {REQUEST, 11, [](UINT t) { return std::vector<std::string>{dialog(15, t, 0)}; }, false, nullptr},
      {CHOICE, 12, none, false, nullptr}, // no such status: the old dialog is gone all the same
  };
  UINT transaction = 100;
  for (const Case &c : cases) {
    ++transaction;
    SCOPED_TRACE("before " + std::to_string(c.before) + " status " + std::to_string(c.status));
    // An authentication started from this side takes its number from the facade, so it has to
    // equal the one that the following status names.
    m_facade->nextTransaction = transaction;
    switch (c.before) {
    // The two pagers come from opposite sides: this one from starting an authentication here, the
    // next from the peer's request. The dialogs are reached through the status that opens them.
    case PENDING:
      m_security->startAuthentication(kBob);
      break;
    case REQUEST:
      request(transaction);
      break;
    case CHOICE:
      status(transaction, 2);
      break;
    case IMPORT:
      status(transaction, 10);
      break;
    case KEYWORDS:
      status(transaction, 3);
      break;
    case NOTHING:
      break;
    }
    // Lines printed while preparing the case must not satisfy the check for the pager's call.
    m_calls.clear();
    status(transaction, c.status);
    // The whole list is compared, so an old dialog left beside its successor fails the case too.
    EXPECT_EQ(c.expected(transaction), dialogs());
    EXPECT_EQ(c.pagerAfter, securityPager(transaction));
    if (c.pagerCall != nullptr) {
      EXPECT_TRUE(called("gui CfrmPagerSecurity(" + std::to_string(transaction) + ")::" + c.pagerCall));
    }
    // Clears both kinds of window, because the next case works with the same user and compares the
    // full list of dialogs again.
    m_pagers->closePagersFor(EPagerKind_SECURITY, transaction);
    closeDialogs();
  }
}

TEST_F(Security, TheIncomingRequestAndItsPagerButtons) {
  request(40, 25);
  EXPECT_TRUE(called("gui CfrmPagerSecurity(40)::startCountdown 25"));
  clickPager(40, 2154);
  EXPECT_TRUE(called("gui showHelpTopic #IncomingAuthRequest"));
  // This button reports the timeout to the facade but leaves the pager open; the next click closes
  // it.
  clickPager(40, 2147);
  EXPECT_TRUE(securityPager(40)) << "the pager shows that it timed out";
  clickPager(40, 2145);
  EXPECT_FALSE(securityPager(40));
  request(41);
  clickPager(41, 2146);
  request(42);
  clickPager(42, 2142);
  m_facade->nextTransaction = 43;
  m_security->startAuthentication(kBob);
  clickPager(43, 2153);
  EXPECT_FALSE(securityPager(41) || securityPager(42) || securityPager(43));
  // Transaction 42 is missing on purpose: its button closes the pager without a call to the
  // facade. The other buttons differ in the second number: 2147 sends 2, 2145 sends 0, 2146 sends
  // 1 and 2153 sends 3.
  EXPECT_EQ((std::vector<std::string>{"controlAuthentication 40 2 0", "controlAuthentication 40 0 0",
                                      "controlAuthentication 41 1 0", "startAuthentication 7",
                                      "controlAuthentication 43 3 0"}),
            m_facade->calls);
}

// The choice, the confirmations, the file dialog and the failures, by kind, button and flag.
TEST_F(Security, DialogButtonsLeadToTheNextStep) {
  struct Case {
    int start;      // status that opens the first dialog (2: choice, flag 1; 10: import, flag 0)
    // Button ids are the standard Windows ones: 1 is IDOK, 2 is IDCANCEL, 7 is IDNO and 9 is
    // IDHELP.
    std::vector<std::pair<UINT, int>> clicks; // button, option (kind 2)
    std::vector<std::string> facadeTail;      // the facade's last calls
    int kindAfter;  // -1: none open
    int flagAfter;
  };
  // Makes the comparison with the peer's certificate succeed, so that choosing a file leads
  // straight to the approval with code 30.
  m_facade->match = 1;
  fakegui::answerText("NEB_COpenCertificateDlg", "path", "/tmp/peer.cer");
  // In the expected calls, T stands for the transaction, which the loop fills in. The last number
  // of an approval depends on the way taken: 10 after the plain confirmation, 20 after reading the
  // certificate, 30 after a matching file.
  const Case cases[] = {
      {2, {{1, 0}, {1, -1}}, {"controlAuthentication T 4 10"}, -1, 0},         // confirm: code 10
      {2, {{1, 1}, {1, -1}}, {"controlAuthentication T 4 20"}, -1, 0},         // read the certificate: 20
      {2, {{1, 0}, {2, -1}}, {}, 2, 1},                                         // Cancel in 3 goes back
      {2, {{1, 1}, {2, -1}}, {"getInBandCertificateInfo T"}, 2, 1},            // and in 4
      {2, {{1, 2}}, {"compareToInBandCertificate T /tmp/peer.cer", "controlAuthentication T 4 30"}, -1, 0},
      {2, {{2, -1}}, {"controlAuthentication T 3 0"}, -1, 0},                   // Cancel the choice
      {10, {{1, -1}}, {"compareToInBandCertificate T /tmp/peer.cer", "controlAuthentication T 4 30"}, -1, 0},
      {10, {{2, -1}}, {"controlAuthentication T 3 0"}, -1, 0},
      {2, {{9, -1}}, {}, 2, 1},                                                 // Help keeps the dialog
  };
  UINT transaction = 200;
  for (const Case &c : cases) {
    ++transaction;
    SCOPED_TRACE(std::to_string(transaction));
    status(transaction, c.start);
    // The clicks name no kind, as one dialog is open at a time; the expected end state tells
    // whether the right ones came up.
    for (auto [id, option] : c.clicks)
      click(-1, id, option);
    std::vector<std::string> tail;
    for (std::string call : c.facadeTail) {
      // Replaces the first " T" with the number: "controlAuthentication T 4 10" becomes
      // "controlAuthentication 201 4 10" in the first case. A path such as /tmp/peer.cer has a
      // small t and stays as it is.
      size_t at = call.find(" T");
      if (at != std::string::npos)
        call.replace(at, 2, " " + std::to_string(transaction));
      tail.push_back(call);
    }
    // Takes as many calls from the end as the case expects. The minimum keeps the iterator from
    // going before the beginning when fewer were made. For an empty expectation both lists are
    // empty, and the dialog check alone decides.
    std::vector<std::string> last(m_facade->calls.end() - std::min(m_facade->calls.size(), tail.size()),
                                  m_facade->calls.end());
    EXPECT_EQ(tail, last);
    EXPECT_EQ(c.kindAfter < 0 ? std::vector<std::string>{}
                              : std::vector<std::string>{dialog(c.kindAfter, transaction, c.flagAfter)},
              dialogs());
    closeDialogs();
  }
  EXPECT_TRUE(called("gui showHelpTopic #ChooseAuthMethod"));
}

TEST_F(Security, FailedApprovalsAndFilesThatDoNotMatch) {
  // 1211 in the low bits: the certificate could not be stored (8), anything else 7.
  m_facade->controlResult = HRESULT(0x800404BB);
  status(300, 2);
  click(2, 1, 0);
  click(3, 1);
  EXPECT_EQ((std::vector<std::string>{dialog(8, 300, 1)}), dialogs());
  click(8, 1); // Retry with the choice: back to it
  EXPECT_EQ((std::vector<std::string>{dialog(2, 300, 1)}), dialogs());
  // The low bits of E_FAIL are 0x4005, not 1211, so the same clicks now end in dialog 7.
  m_facade->controlResult = E_FAIL;
  click(2, 1, 0);
  click(3, 1);
  EXPECT_EQ((std::vector<std::string>{dialog(7, 300, 1)}), dialogs());
  // Cancel has to leave nothing open here, because the next check compares the complete list of
  // dialogs.
  click(7, 2);
  m_facade->controlResult = S_OK;

  // Without the choice: a file that does not match gives 5; No there cancels, Retry in 7
  // opens the file dialog again.
  fakegui::answerText("NEB_COpenCertificateDlg", "path", "/tmp/other.cer");
  // From here on the chosen file differs from the peer's certificate, so the comparison leads to
  // dialog 5 instead of an approval.
  m_facade->match = 0;
  status(301, 10);
  click(14, 1);
  EXPECT_EQ((std::vector<std::string>{dialog(5, 301, 0)}), dialogs());
  // Opened from the import demand, flag 0, there is no choice to return to. No therefore cancels
  // the transaction at the facade.
  click(5, 7);
  EXPECT_EQ("controlAuthentication 301 3 0", m_facade->calls.back());
  status(302, 2);
  click(2, 1, 2);
  click(5, 7); // with the choice, No goes back to it
  EXPECT_EQ((std::vector<std::string>{dialog(2, 302, 1)}), dialogs());
  click(2, 2);

  // Cancel in the file dialog: back to the choice, or to the import demand without it.
  fakegui::answer("NEB_COpenCertificateDlg", IDCANCEL);
  status(303, 2);
  click(2, 1, 2);
  EXPECT_EQ((std::vector<std::string>{dialog(2, 303, 1)}), dialogs());
  click(2, 2);
  fakegui::answer("NEB_COpenCertificateDlg", IDCANCEL);
  status(304, 10);
  click(14, 1);
  EXPECT_EQ((std::vector<std::string>{dialog(14, 304, 0)}), dialogs());
  click(14, 2);

  // A path longer than the service takes is refused whole, never cut to another file's.
  fakegui::answerText("NEB_COpenCertificateDlg", "path", "/tmp/" + std::string(300, 'a') + ".cer");
  // Earlier steps did compare files, so their calls have to go before the loop below looks for a
  // comparison.
  m_facade->calls.clear();
  status(305, 10);
  click(14, 1);
  EXPECT_EQ((std::vector<std::string>{"Locate Certificate | The certificate file's path is too long."}), m_boxes);
  EXPECT_EQ((std::vector<std::string>{dialog(5, 305, 0)}), dialogs());
  for (const std::string &call : m_facade->calls)
    EXPECT_EQ(std::string::npos, call.find("compareToInBandCertificate"));
  click(5, 2);
}

// A status that ends the transaction while its file dialog is open ends that dialog, and
// nothing follows it.
TEST_F(Security, TheEndOfTheTransactionClosesItsFileDialog) {
  status(310, 10);
  fakegui::answer("NEB_COpenCertificateDlg", -1); // stays open until closed
  m_facade->nextTransaction = 311;
  // Built by hand because status() sends its record at once. This one has to wait in the queue
  // behind the click, so that it is handled while the file dialog is open.
  auto *record = new CSecurityStatusRecord;
  record->m_hUser = kBob;
  record->m_hTransaction = 310;
  record->m_eAuthStatus = LUM_MMS_EAuthStatuses_PEER_OFFLINE;
  // The click opens the file dialog, which takes the status that follows while it is open.
  ASSERT_TRUE(fakegui::clickSecurityDialog(14, 1));
  m_engine->PostMessage(m_engine->getMessageId(EEngineMessage_MMS_SECURITYSTATUS), reinterpret_cast<WPARAM>(record), 0);
  pump();
  // The close carries the transaction's number, which shows that the dialog was ended by its own
  // transaction.
  EXPECT_TRUE(called("gui NEB_COpenCertificateDlg::close 310"));
  EXPECT_EQ((std::vector<std::string>{dialog(11, 310, 0)}), dialogs()) << "only the offline notice";
  for (const std::string &call : m_facade->calls)
    EXPECT_EQ(std::string::npos, call.find("compareToInBandCertificate"));
}

TEST_F(Security, KeyWordsInEqualAndDifferentLanguages) {
  // The word list covers 0 to 63, so 63 is the last value with a word and 64 the first without
  // one. In the second array, 5 is the one value that has a word.
  const unsigned char first[3] = {0, 1, 63}, beyond[3] = {64, 5, 200};
  EXPECT_EQ("apple river puzzle", std::string(CSecurityManager::formatKeywords(first, true)));
  EXPECT_EQ("0 1 63", std::string(CSecurityManager::formatKeywords(first, false)));
  // A value without a word shows as its number, so that both screens still compare.
  EXPECT_EQ("64 tiger 200", std::string(CSecurityManager::formatKeywords(beyond, true)));

  // The same key is shown both ways: as words while the facade reports English, and as plain
  // numbers once it reports German.
  m_facade->language = LUM_MMS_ELanguage_ENGLISH;
  status(320, 3, 1);
  m_facade->language = LUM_MMS_ELanguage_GERMAN;
  status(321, 5, 0);
  std::vector<std::string> shown = prompts();
  ASSERT_EQ(2u, shown.size());
  // Six values are split by a bar into two groups of three: 0, 1, 2 and 61, 62, 63. The second
  // prompt shows them as these numbers, so the two expectations describe the same key.
  EXPECT_EQ("gui NEB_CSecurityDialog::showPrompt kind=6 user=7 flag=0 role=1 text=Bob Cert words=apple river stone|"
            "cotton meadow puzzle peer=Peer Cert -> 1",
            shown[0]);
  EXPECT_EQ("gui NEB_CSecurityDialog::showPrompt kind=13 user=7 flag=0 role=0 text=Bob Cert words=0 1 2|61 62 63 "
            "peer=Peer Cert -> 1",
            shown[1]);
  click(6, 1);
  // Agreeing to the key words approves with code 25, apart from the codes 10, 20 and 30 of the
  // other methods.
  EXPECT_EQ("controlAuthentication 320 4 25", m_facade->calls.back());
  // Without the peer's certificate there is nothing to compare: no dialog.
  m_facade->inBandResult = E_FAIL;
  status(322, 3);
  // Dialog 6 of transaction 320 went away with the click, and 322 added none, so the one for 321
  // is all that is left.
  EXPECT_EQ((std::vector<std::string>{dialog(13, 321, 0)}), dialogs());
}

TEST_F(Security, AnActiveAuthenticationComesForwardAndAFinishedOneLetsANewStart) {
  request(330);
  m_calls.clear();
  m_facade->calls.clear();
  // The incoming request is still waiting for an answer, so starting with the same user makes its
  // pager flash and asks nothing of the facade.
  m_security->startAuthentication(kBob);
  EXPECT_TRUE(called("gui CfrmPagerSecurity(330)::startFlashing"));
  EXPECT_TRUE(m_facade->calls.empty());
  clickPager(330, 2145);
  status(330, 4); // the peer authenticates us: dialog 1
  m_security->startAuthentication(kBob);
  // The one call comes from the pager button clicked above; a second would mean that a new
  // authentication had started.
  EXPECT_TRUE(m_facade->calls.size() == 1) << "only the accept: dialog 1 comes forward";
  // Success ends the transaction. Its final dialog is still open, yet it does not hold back the
  // new start.
  status(330, 9);
  m_facade->nextTransaction = 331;
  m_security->startAuthentication(kBob);
  EXPECT_EQ("startAuthentication 7", m_facade->calls.back());
  EXPECT_TRUE(securityPager(331));
  // A pager that ended (timed out) no longer counts.
  status(331, 1);
  m_facade->nextTransaction = 332;
  m_security->startAuthentication(kBob);
  EXPECT_TRUE(securityPager(332));
}

// After a success the memberships question names the groups and lists; No removes the user.
TEST_F(Security, TheMembershipsQuestion) {
  struct Case {
    std::vector<std::string> groups, acls;
    std::string list; // empty: no question
  };
  // Two names are joined by "and"; from three on there are commas with one before "and" as well.
  // If groups and lists both exist, "; and the following access control lists:" joins the two
  // parts.
  const Case cases[] = {
      {{"A"}, {}, "groups: A"},
      {{"A", "B"}, {}, "groups: A and B"},
      {{"A", "B", "C"}, {}, "groups: A, B, and C"},
      {{}, {"Files"}, "access control lists: Files"},
      {{"A"}, {"Files", "Printer"}, "groups: A; and the following access control lists: Files and Printer"},
      {{}, {}, ""},
  };
  UINT transaction = 340;
  for (const Case &c : cases) {
    m_facade->groups = c.groups;
    m_facade->acls = c.acls;
    m_boxes.clear();
    status(++transaction, 9);
    // Set after the status, so that No goes to the question raised by the click on the final
    // dialog.
    m_answers = {IDNO};
    click(9, 1);
    if (c.list.empty()) {
      EXPECT_TRUE(m_boxes.empty());
      // No box has taken the No. Left in place, it would answer the question after the loop, which
      // relies on the default Yes.
      m_answers.clear();
      continue;
    }
    EXPECT_EQ((std::vector<std::string>{"Bob Cert | This user is currently a member in the following " + c.list +
                                        ".  Do you wish this user to retain membership in these areas?"}),
              m_boxes);
    EXPECT_EQ("removeFromGroupsAndACLs 7", m_facade->calls.back());
  }
  // Yes keeps them; Cancel of the final dialog asks too and then cancels the ended transaction.
  m_facade->groups = {"A"};
  // With no answer queued, the hook says Yes to the membership question.
  status(++transaction, 9);
  click(9, 2);
  EXPECT_EQ("controlAuthentication " + std::to_string(transaction) + " 3 0", m_facade->calls.back());
  // The question's lookup comes directly before the cancellation. A removal would stand between
  // the two calls, so this also shows that Yes keeps the memberships.
  EXPECT_EQ("getGroupsAndACLs 7", m_facade->calls[m_facade->calls.size() - 2]);
}

TEST_F(Security, RemovingCertificatesTellsOfConnectedAuthenticatedPeersOnly) {
  m_facade->member(8, "Carol", LUM_MMS_EUserStatus_ONLINE, LUM_MMS_ESecurityStatuses_AUTHENTICATED);
  m_facade->member(9, "Dave", LUM_MMS_EUserStatus_OFFLINE, LUM_MMS_ESecurityStatuses_AUTHENTICATED);
  // The own certificate belongs to no peer, which -1 stands for. Carol is online and Dave offline,
  // so of the three removals just Carol's brings up a notice.
  m_facade->huids = {{"U-CAROL", 8}, {"U-DAVE", 9}, {"U-SELF", UINT(-1)}};
  m_facade->trusted = {"U-CAROL", "U-DAVE", "U-SELF"};
  m_security->showCertificateViewer();
  EXPECT_TRUE(called("gui CfrmCertificateViewer::RefreshCertificateList 3 U-CAROL U-DAVE U-SELF"));
  // Deliberately not in the list's order: the removals have to follow the order of the selection.
  fakegui::answerText("CfrmCertificateViewer", "selected", "U-DAVE,U-CAROL,U-SELF");
  ASSERT_TRUE(fakegui::clickCertificateViewer(2141));
  pump();
  EXPECT_EQ((std::vector<std::string>{"removePeerCertificate U-DAVE", "removePeerCertificate U-CAROL",
                                      "removePeerCertificate U-SELF"}),
            std::vector<std::string>(m_facade->calls.end() - 3, m_facade->calls.end()));
  ASSERT_EQ(1u, m_boxes.size());
  // Position 0 means that the box begins with this text. What follows "until" is not compared.
  EXPECT_EQ(0u, m_boxes[0].find("Authentication Status | Carol will remain authenticated until "));
  EXPECT_TRUE(called("gui CfrmCertificateViewer::removeCertificateItem U-DAVE"));
  ASSERT_TRUE(fakegui::clickCertificateViewer(2144));
  pump();
  // With several certificates selected, the first of the selection is the one viewed.
  EXPECT_TRUE(called("gui CfrmCertificateViewer::ViewCertificate U-DAVE"));
  ASSERT_TRUE(fakegui::clickCertificateViewer(2142));
  pump();
  EXPECT_EQ(nullptr, m_security->getCertificateViewer());
}

TEST_F(Security, ExportAndRegeneration) {
  fakegui::answerText("NEB_COpenCertificateDlg", "path", "/tmp/mine.cer");
  m_security->exportCertificate(nullptr);
  m_facade->exportResult = E_FAIL;
  m_security->exportCertificate(nullptr);
  // This path has 5 + 300 + 4 = 309 characters. It gives the error text without reaching the
  // facade, which is why three boxes face only two export calls below.
  fakegui::answerText("NEB_COpenCertificateDlg", "path", "/tmp/" + std::string(300, 'b') + ".cer");
  m_facade->exportResult = S_OK;
  m_security->exportCertificate(nullptr);
  EXPECT_EQ((std::vector<std::string>{
                "Export My Certificate | The local security certificate was exported successfully.",
                "Export My Certificate | An error occurred while attempting to export the local certificate.",
                "Export My Certificate | An error occurred while attempting to export the local certificate."}),
            m_boxes);
  EXPECT_EQ((std::vector<std::string>{"exportLocalCertificate /tmp/mine.cer", "exportLocalCertificate /tmp/mine.cer"}),
            m_facade->calls);

  // Regeneration: the service is deactivated without notice around the generation.
  m_facade->calls.clear();
  fakegui::answerText("CfrmNewCertificateDlg", "user", "Anna B");
  fakegui::answerText("CfrmNewCertificateDlg", "device", "laptop");
  // The browser is opened first so that the test can see it close. Its own reading of the trusted
  // certificates is the first call in the expected list.
  m_security->showCertificateViewer();
  m_security->generateNewCertificate(nullptr);
  // The order matters: the service is down before the new certificate is made and comes back
  // afterwards. The 0 is the part that asks for no notice.
  EXPECT_EQ((std::vector<std::string>{"getTrustedCertificateInfos", "deactivateMMS 0",
                                      "generateLocalCertificate Anna B laptop 360", "reactivateMMS"}),
            m_facade->calls);
  EXPECT_EQ(nullptr, m_security->getCertificateViewer()) << "the browser closes for the new certificate";
  // A second generation while the dialog is open is refused.
  m_facade->calls.clear();
  // Sets the mark by hand instead of holding a real dialog open; it is taken back before the next
  // step, which would otherwise be refused for the wrong reason.
  m_security->setNewCertificateDialogOpen(1);
  m_security->generateNewCertificate(nullptr);
  EXPECT_TRUE(m_facade->calls.empty());
  m_security->setNewCertificateDialogOpen(0);
  // The run above got its Yes from the hook's default. With No, nothing may reach the facade, not
  // even the deactivation.
  m_answers = {IDNO};
  m_security->generateNewCertificate(nullptr);
  EXPECT_TRUE(m_facade->calls.empty());
}

TEST_F(Security, WithoutSecurityNothingShowsAndRecordsAreFreed) {
  // Switched off after SetUp, so the security manager exists and has to turn the records and
  // commands away itself.
  m_facade->security = false;
  request(350);
  status(350, 2);
  m_security->startAuthentication(kBob);
  m_security->showCertificateViewer();
  // Neither a window call nor a facade call may come from any of the four steps.
  EXPECT_TRUE(m_calls.empty());
  EXPECT_TRUE(m_facade->calls.empty());
}

// The action gate with three users, the second and third not authenticated: only the second's
// authentication starts, and nothing runs; without security the same action runs.
TEST_F(Security, TheActionGateAuthenticatesTheFirstUnauthenticatedUserOnly) {
  m_facade->member(8, "Carol", LUM_MMS_EUserStatus_ONLINE, LUM_MMS_ESecurityStatuses_AUTHENTICATED);
  m_facade->member(9, "Dave", LUM_MMS_EUserStatus_ONLINE, LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED);
  // Makes a new action for each use, since performUserAction is handed the pointer and the test
  // does not use it again.
  auto action = [] {
    auto *made = new CUserAction;
    made->m_nType = 1;
    made->m_strSecondText = "hello";
    // The order is the point: Carol is authenticated and passed over, Bob is the first who is not,
    // and Dave comes after him and must not be asked about.
    for (int id : {8, 7, 9}) {
      CUserInfo user;
      user.m_nUserId = id;
      made->m_users.AddTail(user);
    }
    return made;
  };
  m_facade->nextTransaction = 360;
  // The question gets the default Yes, so Bob's authentication starts, but the action itself is
  // not carried out and the result is 0.
  EXPECT_EQ(0, m_engine->performUserAction(action()));
  EXPECT_EQ((std::vector<std::string>{"Authentication Required | In order to continue, you will need to authenticate "
                                      "with Bob Cert.  Would you like to do that now?"}),
            m_boxes);
  EXPECT_EQ((std::vector<std::string>{"startAuthentication 7"}), m_facade->calls);
  EXPECT_TRUE(securityPager(360));
  // Counts the message windows among the engine's open windows. A handle without a permanent
  // window object gives null, and the cast of null is null, so such entries are not counted.
  auto notes = [this] {
    int count = 0;
    for (POSITION at = m_engine->getOpenWindows().GetHeadPosition(); at != nullptr;)
      if (dynamic_cast<CfrmInstantMsg *>(
              CWnd::FromHandlePermanent(const_cast<CList<HWND, HWND> &>(m_engine->getOpenWindows()).GetNext(at))))
        ++count;
    return count;
  };
  EXPECT_EQ(0, notes());
  m_answers = {IDNO};
  EXPECT_EQ(0, m_engine->performUserAction(action()));
  // The one call is still that of the first attempt.
  EXPECT_EQ(1u, m_facade->calls.size()) << "No starts nothing";
  m_facade->security = false;
  m_calls.clear();
  // Without security the gate asks nothing: the same unauthenticated users no longer stop the
  // action, and its message window opens.
  EXPECT_NE(0, m_engine->performUserAction(action()));
  EXPECT_EQ(1, notes());
  for (POSITION at = m_engine->getOpenWindows().GetHeadPosition(); at != nullptr;)
    if (auto *note = dynamic_cast<CfrmInstantMsg *>(
            CWnd::FromHandlePermanent(const_cast<CList<HWND, HWND> &>(m_engine->getOpenWindows()).GetNext(at)))) {
      note->DestroyWindow();
      // Destroying the window may change the list being walked, so the loop ends here and does not
      // use its position again.
      break;
    }
  // One question for the Yes and one for the No; the run without security added none.
  EXPECT_EQ(2u, m_boxes.size());
}

} // namespace
