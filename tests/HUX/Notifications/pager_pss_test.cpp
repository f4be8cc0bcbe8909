// The printer sharing pager: the printer and file lines, the buttons by state, what each
// command answers the printer sharing service, the time-out and a refused permission.
#include "TransferPagerFixture.h"

#include <functional>

namespace {

using namespace pagertest;
using Texts = std::vector<std::string>;

class PagerPSS : public TransferPagerFixture {
protected:
  // Bob's request to print these files (a countdown of 30 seconds).
  CfrmPagerPSS *request(const std::vector<std::string> &names) {
    CFileInfoList files;
    for (const std::string &name : names)
      files.AddTail(file(name));
    auto *pager = dynamic_cast<CfrmPagerPSS *>(m_pagers->showPrintRequest(kKey, int(kBob), "Bob", files, 30));
    pump();
    return pager;
  }
  // The local user's print job on Bob's printer.
  CfrmPagerPSS *printing() {
    CUserInfo bob;
    bob.m_strName = "Bob";
    bob.m_nUserId = int(kBob);
    auto *pager = dynamic_cast<CfrmPagerPSS *>(m_pagers->showPrintProgress(kKey, bob, 2));
    pump();
    return pager;
  }
  // An event of the printer sharing service about the request, as the engine gets it.
  void printEvent(int status, const std::string &fileName = std::string()) {
    auto *record = new CPSSStatusRecord;
    record->m_hTransaction = kKey;
    record->m_eStatus = NEB_PSS_EPrintingStatus(status);
    record->m_strFileName = fileName.c_str();
    m_engine->onPSSStatus(record);
    pump();
  }
};

TEST_F(PagerPSS, TheLinesIndentAfterTheFirstAndFiveShow) {
  CfrmPagerPSS *pager = request({"a.txt"});
  pager->addFileLine("    dropped", 1);
  EXPECT_EQ("", text(pager->getLines())) << "an indented line before any other is dropped";
  pager->addFileLine("Printer: Laser", 0);
  pager->addFileLine("a.txt", 1);
  EXPECT_EQ("Printer: Laser\n    a.txt\n", text(pager->getLines()));
  EXPECT_EQ(text(pager->getLines()), text(pager->getDetailText()));
  pager->addFileLine("b.txt", 2);
  EXPECT_EQ("Printer: Laser\n    a.txt\n    b.txt\n", text(pager->getLines())) << "any other indent too";
  for (const char *name : {"c.txt", "d.txt"})
    pager->addFileLine(name, 1);
  pump();
  const int fiveLines = pager->layout().detail.bottom - pager->layout().detail.top;
  const int height = pager->layout().client.cy;
  for (const char *name : {"e.txt", "f.txt", "g.txt"})
    pager->addFileLine(name, 1);
  pump();
  EXPECT_EQ(fiveLines, pager->layout().detail.bottom - pager->layout().detail.top) << "six files scroll in five lines";
  EXPECT_EQ(height, pager->layout().client.cy);
  EXPECT_NE(0, pager->detailControl().GetExStyle() & WS_EX_STATICEDGE) << "framed";
}

TEST_F(PagerPSS, ButtonsAndTheTransactionFlagByState) {
  struct Case {
    const char *name;
    std::function<CfrmPagerPSS *()> make;
    int state;
    Texts buttons;
    bool active;
  };
  const Case cases[] = {
      {"a request", [&] { return request({"a.txt"}); }, 3, {"0:Accept", "1:Decline"}, true},
      {"printing", [&] { return printing(); }, 0, {"1:Cancel"}, true},
      {"accepted",
       [&] {
         CfrmPagerPSS *pager = request({"a.txt"});
         press(pager, CfrmPagerPSS::ID_ACCEPT);
         return pager;
       },
       4, {"1:Cancel"}, true},
      {"printed",
       [&] {
         CfrmPagerPSS *pager = printing();
         printEvent(16); // FINISH
         return pager;
       },
       2, {"1:Close"}, false},
      {"timed out",
       [&] {
         CfrmPagerPSS *pager = request({"a.txt"});
         advance(31000);
         return pager;
       },
       5, {"1:Close"}, false},
  };
  for (const Case &c : cases) {
    CfrmPagerPSS *pager = c.make();
    ASSERT_NE(nullptr, pager) << c.name;
    EXPECT_EQ(c.state, pager->getState()) << c.name;
    EXPECT_EQ(c.buttons, buttons(pager)) << c.name;
    EXPECT_EQ(c.active, pager->needsReply()) << c.name;
    m_pagers->closePagersFor(EPagerKind_PSS, kKey);
  }
}

TEST_F(PagerPSS, AcceptThenCancel) {
  CfrmPagerPSS *pager = request({"a.txt", "b.txt", "c.txt"});
  EXPECT_EQ("Print request from Bob", text(pager->getCaption()));
  pager->addFileLine("Printer: Laser", 0);
  press(pager, CfrmPagerPSS::ID_ACCEPT);
  EXPECT_EQ((Texts{"replyPrintRequest 12 0"}), answers());
  EXPECT_EQ("Shared Printer Status", text(pager->getCaption()));
  EXPECT_EQ("", text(pager->getMessageText()));
  EXPECT_EQ((Texts{"Bob | Responding... | "}), rows(pager));
  m_facade->calls.clear();
  press(pager, CfrmPagerPSS::ID_CANCEL);
  EXPECT_EQ((Texts{"cancelPrintRequest 12"}), answers());
  EXPECT_EQ(6, pager->getState());
  EXPECT_EQ("Print Transaction was cancelled", text(pager->getMessageText()));
  EXPECT_EQ("Printer: Laser\n    ^RCancelled^R\n", text(pager->getLines()));
  EXPECT_EQ((Texts{"Bob | Transaction Cancelled | 0/3"}), rows(pager));
  EXPECT_EQ((Texts{"1:Close"}), buttons(pager));
  EXPECT_FALSE(pager->needsReply());
  press(pager, CfrmPagerPSS::ID_CLOSE);
  EXPECT_FALSE(queued(pager));
}

TEST_F(PagerPSS, DeclineAndTheLocalUsersCancel) {
  CfrmPagerPSS *declined = request({"a.txt"});
  press(declined, CfrmPagerPSS::ID_DECLINE);
  EXPECT_EQ((Texts{"replyPrintRequest 12 1"}), answers());
  EXPECT_FALSE(queued(declined));

  m_facade->calls.clear();
  CfrmPagerPSS *pager = printing();
  printEvent(19, "/home/u/a.txt"); // FILE_TO_PRINT: the first line
  press(pager, CfrmPagerPSS::ID_CANCEL);
  EXPECT_EQ((Texts{"cancelPrintRequest 12"}), answers());
  EXPECT_EQ(2, pager->getState());
  EXPECT_EQ("Print Transaction was cancelled", text(pager->getMessageText()));
  EXPECT_EQ((Texts{"Bob | Transaction Cancelled | 1/2"}), rows(pager));
  const std::string lines = text(pager->getLines());
  EXPECT_EQ("    ^RCancelled^R\n", lines.substr(lines.size() - 18));
}

TEST_F(PagerPSS, TheTimeOutAnswersTwoOnceAndARefusedPermission) {
  CfrmPagerPSS *pager = request({"a.txt"});
  advance(31000);
  EXPECT_EQ((Texts{"replyPrintRequest 12 2"}), answers());
  EXPECT_EQ("Request Timed Out", text(pager->getCaption()));
  EXPECT_EQ((Texts{"1:Close"}), buttons(pager));
  advance(60000);
  EXPECT_EQ(1, int(answers().size()));
  m_pagers->closePagersFor(EPagerKind_PSS, kKey);

  CfrmPagerPSS *refused = printing();
  printEvent(3); // ACL_RESTRICTIONS
  EXPECT_EQ("You do not have permission to use the shared printer.", text(refused->getMessageText()));
  EXPECT_EQ((Texts{"Bob | Permission Error | 0/2"}), rows(refused));
}

} // namespace
