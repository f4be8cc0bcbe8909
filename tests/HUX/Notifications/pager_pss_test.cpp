// The printer sharing pager over the real printer sharing service, the peer played: the printer
// and file lines, the buttons by state, what each command answers the peer (the service's
// reply and cancel messages), the time-out and a refused permission.
#include "TransferPagerFixture.h"

#include <functional>

namespace {

using namespace pagertest;

// Plays a whole print job between the local user and Bob, and checks the pager against the
// messages that reach him. A request from Bob is answered by a button or by the time-out; a job
// sent to Bob goes the other way and ends by completion, cancel or refusal. After a step the tests
// compare the peer's message list with the state, rows, lines and buttons shown. A file of an
// accepted job arrives as an ordinary transfer tied to the job by its key.
class PagerPSS : public TransferPagerFixture {
protected:
  // Bob offers the file the accepted job expects next, as his side sends it for printing.
  void offerToPrint(CfrmPager *job, const std::string &name) {
    LUM_CArray<LUM_VREN_TFtFileInfo> items;
    LUM_VREN_TFtFileInfo item;
    item.m_cName = LUM_CString(name.c_str());
    item.m_uSize = 3;
    items.add(item);
    LUM_CMessage none;
    const unsigned int transfer = ++m_nextTransfer;
    // The job's key travels as the request's text, which ties the file to the accepted job. The
    // lambda takes the locals by reference, so it has to have run before this function returns.
    LUM_VREN_CService *service = m_fake->serviceAt(LUM_VREN_EServiceIds_PSS);
    m_fake->onPeerThread(m_bob, [&] {
      service->onFileTransferRequest(transfer, m_bob, true, LUM_CString(std::to_string(job->getKey()).c_str()), items,
                                     false, -1, none);
    });
    m_transfers[job->getKey()] = {transfer, m_bob};
    pump();
  }
};

TEST_F(PagerPSS, TheLinesIndentAfterTheFirstAndFiveShow) {
  CfrmPagerPSS *pager = printRequest({"a.txt"});
  ASSERT_NE(nullptr, pager);
  pager->addFileLine("    dropped", 1);
  // An indented line belongs under a heading, so with an empty list it is dropped, spaces and all.
  // Indent 0 adds no prefix; indents 1 and 2 both give four spaces.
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
  // The heading and a to d make five lines, the most the box grows to. Three more give eight
  // lines, and neither the box nor the window may change after that.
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
    // The pager is made inside the loop rather than in the table, so a case starts after the one
    // before it has been closed.
    std::function<CfrmPagerPSS *()> make;
    int state;
    Texts buttons;
    bool active;
  };
  const Case cases[] = {
      {"a request", [&] { return printRequest({"a.txt"}); }, 3, {"0:Accept", "1:Decline"}, true},
      {"printing", [&] { return printing(); }, 0, {"1:Cancel"}, true},
      {"accepted",
       [&] {
         CfrmPagerPSS *pager = printRequest({"a.txt"});
         press(pager, CfrmPagerPSS::ID_ACCEPT);
         return pager;
       },
       4, {"1:Cancel"}, true},
      {"printed",
       [&] {
         CfrmPagerPSS *pager = printing();
         // The job has two files, so two completions are needed: the first moves on to b.txt, the
         // second ends the job in state 2.
         printerReply(pager, 0);
         for (int file = 0; file < 2; ++file)
           printerMessage(pager, 6, true); // PRINT_COMPLETE: the next file, then the end
         return pager;
       },
       2, {"1:Close"}, false},
      {"timed out",
       [&] {
         CfrmPagerPSS *pager = printRequest({"a.txt"});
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
    // The flag holds for the open states 3, 0 and 4 and drops for the ended ones, 2 and 5, where
    // the sole button is Close.
    EXPECT_EQ(c.active, pager->needsReply()) << c.name;
    m_pagers->closePagersFor(EPagerKind_PSS, pager->getKey());
  }
}

// Accepted, the first file comes and gets its line; Cancel tells Bob and stops the file's
// transfer.
TEST_F(PagerPSS, AcceptThenCancel) {
  CfrmPagerPSS *pager = printRequest({"a.txt", "b.txt", "c.txt"});
  ASSERT_NE(nullptr, pager);
  EXPECT_EQ("Print request from Bob", text(pager->getCaption()));
  press(pager, CfrmPagerPSS::ID_ACCEPT);
  EXPECT_EQ((Texts{"REPLY 0"}), printerMessages());
  EXPECT_EQ("Shared Printer Status", text(pager->getCaption()));
  EXPECT_EQ("", text(pager->getMessageText()));
  // The count stays empty until a file arrives; the cancelled row below then reads 1/3, the first
  // of the three requested files.
  EXPECT_EQ((Texts{"Bob | Accepted | "}), rows(pager));
  offerToPrint(pager, "a.txt");
  EXPECT_EQ((Texts{"ACCEPT"}), controls(pager)) << "the file is taken";
  const std::string fileLine = text(pager->getLines());
  EXPECT_NE(std::string::npos, fileLine.find("a.txt")) << fileLine;
  press(pager, CfrmPagerPSS::ID_CANCEL);
  EXPECT_EQ((Texts{"REPLY 0", "CANCEL"}), printerMessages());
  EXPECT_EQ((Texts{"ACCEPT", "CANCEL"}), controls(pager)) << "the file's transfer stops";
  EXPECT_EQ(6, pager->getState());
  EXPECT_EQ("Print Transaction was cancelled", text(pager->getMessageText()));
  // The cancel mark is added under the file's line with the usual four-space indent, so the
  // earlier text has to survive unchanged in front of it.
  EXPECT_EQ(fileLine + "    ^RCancelled^R\n", text(pager->getLines()));
  EXPECT_EQ((Texts{"Bob | Transaction Cancelled | 1/3"}), rows(pager));
  EXPECT_EQ((Texts{"1:Close"}), buttons(pager));
  EXPECT_FALSE(pager->needsReply());
  press(pager, CfrmPagerPSS::ID_CLOSE);
  EXPECT_FALSE(queued(pager));
}

TEST_F(PagerPSS, DeclineAndTheLocalUsersCancel) {
  CfrmPagerPSS *declined = printRequest({"a.txt"});
  ASSERT_NE(nullptr, declined);
  press(declined, CfrmPagerPSS::ID_DECLINE);
  EXPECT_EQ((Texts{"REPLY 1"}), printerMessages());
  EXPECT_FALSE(queued(declined));

  CfrmPagerPSS *pager = printing();
  ASSERT_NE(nullptr, pager);
  // The list starts anew with this job: the REPLY 1 of the declined request is not in it, while
  // the CANCEL below is added after REQUEST.
  EXPECT_EQ((Texts{"REQUEST a.txt b.txt"}), printerMessages());
  printerReply(pager, 0); // Bob accepts: the first file goes
  press(pager, CfrmPagerPSS::ID_CANCEL);
  EXPECT_EQ((Texts{"REQUEST a.txt b.txt", "CANCEL"}), printerMessages());
  // Cancelling a job the local user sent ends in state 2, whereas cancelling an accepted request
  // ends in state 6.
  EXPECT_EQ(2, pager->getState());
  EXPECT_EQ("Print Transaction was cancelled", text(pager->getMessageText()));
  EXPECT_EQ((Texts{"Bob | Transaction Cancelled | 1/2"}), rows(pager));
  const std::string lines = text(pager->getLines());
  // The mark is 18 characters: 4 spaces, ^R, 9 letters, ^R and the line end. A shorter text would
  // make size() - 18 wrap round, so this check has to stop the test first.
  ASSERT_GE(lines.size(), 18u);
  EXPECT_EQ("    ^RCancelled^R\n", lines.substr(lines.size() - 18));
}

TEST_F(PagerPSS, TheTimeOutAnswersTwoOnceAndARefusedPermission) {
  CfrmPagerPSS *pager = printRequest({"a.txt"});
  ASSERT_NE(nullptr, pager);
  advance(31000);
  EXPECT_EQ((Texts{"REPLY 2"}), printerMessages());
  EXPECT_EQ("Request Timed Out", text(pager->getCaption()));
  EXPECT_EQ((Texts{"1:Close"}), buttons(pager));
  // Another minute on the clock shows that the expired countdown does not answer Bob again.
  advance(60000);
  EXPECT_EQ(1u, printerMessages().size());
  m_pagers->closePagersFor(EPagerKind_PSS, pager->getKey());

  CfrmPagerPSS *refused = printing();
  ASSERT_NE(nullptr, refused);
  printerMessage(refused, 2); // ACL_REFUSED
  EXPECT_EQ("You do not have permission to use the shared printer.", text(refused->getMessageText()));
  // The refusal comes before any file has gone, hence 0/2 where a cancel after Bob's acceptance
  // gives 1/2.
  EXPECT_EQ((Texts{"Bob | Permission Error | 0/2"}), rows(refused));
}

} // namespace
