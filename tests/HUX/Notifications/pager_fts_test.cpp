// The file transfer pager: its buttons by state, what each command answers the file transfer
// service and what the pager shows next, the folder browser of Choose Destination, the
// time-out, the summary of the received items and what its links open.
#include "TransferPagerFixture.h"

#include <functional>

namespace {

using namespace pagertest;
using Texts = std::vector<std::string>;

class PagerFTS : public TransferPagerFixture {
protected:
  // Bob's offer of one file, accepted: the transfer runs.
  CfrmPagerFTS *accepted(const std::vector<NEB_CFileInfo> &files) {
    CfrmPagerFTS *pager = offer(files);
    press(pager, CfrmPagerFTS::ID_ACCEPT);
    return pager;
  }
  void finish() { transferEvent(10); }
};

TEST_F(PagerFTS, ButtonsAndTheTransactionFlagByState) {
  struct Case {
    const char *name;
    std::function<CfrmPagerFTS *()> make;
    int state;
    Texts buttons;
    bool active;
  };
  const Case cases[] = {
      {"an offer, no e-mail", [&] { return offer({file("a.txt")}); }, 3,
       {"0:Accept", "1:Decline", "2:Choose Destination"}, true},
      {"an offer, e-mail",
       [&] {
         m_facade->members[kBob].bEmailAvailable = 1;
         return offer({file("a.txt")});
       },
       3, {"0:Accept", "1:Decline", "2:Choose Destination", "3:E-mail Me"}, true},
      {"an offer with a folder: no e-mail",
       [&] {
         m_facade->members[kBob].bEmailAvailable = 1;
         return offer({file("a.txt"), file("dir", 0, 1)});
       },
       3, {"0:Accept", "1:Decline", "2:Choose Destination"}, true},
      {"sending", [&] { return sending(); }, 0, {"1:Cancel"}, true},
      {"sending ended",
       [&] {
         CfrmPagerFTS *pager = sending();
         finish();
         return pager;
       },
       2, {"1:Close"}, false},
      {"receiving", [&] { return accepted({file("a.txt")}); }, 4, {"1:Cancel"}, true},
      {"timed out",
       [&] {
         CfrmPagerFTS *pager = offer({file("a.txt")});
         advance(31000);
         return pager;
       },
       5, {"1:Close"}, false},
      {"received",
       [&] {
         CfrmPagerFTS *pager = accepted({file("a.txt")});
         finish();
         return pager;
       },
       6, {"1:Close"}, false},
  };
  for (const Case &c : cases) {
    m_facade->members[kBob].bEmailAvailable = 0;
    CfrmPagerFTS *pager = c.make();
    ASSERT_NE(nullptr, pager) << c.name;
    EXPECT_EQ(c.state, pager->getState()) << c.name;
    EXPECT_EQ(c.buttons, buttons(pager)) << c.name;
    EXPECT_EQ(c.active, pager->needsReply()) << c.name;
    m_pagers->closePagersFor(EPagerKind_FTS, kKey);
  }
}

// Each of the offer's buttons: the answer the service gets, and what the pager becomes.
TEST_F(PagerFTS, TheOffersCommands) {
  struct Case {
    UINT id;
    Texts answers;
    bool closed;
  };
  m_facade->members[kBob].bEmailAvailable = 1;
  const Case cases[] = {
      {CfrmPagerFTS::ID_ACCEPT, {"replyFileTransaction 12 0 "}, false},
      {CfrmPagerFTS::ID_DECLINE, {"replyFileTransaction 12 2 "}, true},
      {CfrmPagerFTS::ID_EMAIL, {"replyFileTransaction 12 1 "}, true},
  };
  for (const Case &c : cases) {
    CfrmPagerFTS *pager = offer({file("a.txt")});
    m_facade->calls.clear();
    press(pager, c.id);
    EXPECT_EQ(c.answers, answers()) << c.id;
    EXPECT_EQ(c.closed, !queued(pager)) << c.id;
    if (c.closed)
      continue;
    EXPECT_EQ(4, pager->getState());
    EXPECT_EQ("File Transfer Status", text(pager->getCaption()));
    EXPECT_EQ("", text(pager->getMessageText()));
    EXPECT_EQ((Texts{"1:Cancel"}), buttons(pager));
    EXPECT_EQ((Texts{"Bob | Responding... | "}), rows(pager));
    advance(5000);
    EXPECT_EQ(30, pager->getCountdown()) << "the countdown stopped";
    m_pagers->closePagersFor(EPagerKind_FTS, kKey);
  }
}

TEST_F(PagerFTS, ChooseDestinationAnswersWithTheChosenFolder) {
  CfrmPagerFTS *pager = offer({file("a.txt")});
  std::string title;
  {
    OwnedDialogScript script(pager->GetSafeHwnd(), [&](HWND dialog) {
      char caption[256] = {};
      ::GetDlgItemTextA(dialog, 0x3742, caption, sizeof caption); // the browser's title line
      title = caption;
      EXPECT_EQ(pager->GetSafeHwnd(), ::GetWindow(dialog, GW_OWNER)) << "the pager owns its browser";
      guitest::pressButton(dialog, IDOK);
    });
    press(pager, CfrmPagerFTS::ID_CHOOSE_DESTINATION);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_EQ("Choose Destination", title);
  EXPECT_EQ((Texts{"replyFileTransaction 12 0 " + m_received}), answers()) << "accepted into the folder";
  EXPECT_TRUE(pager->isInfoShown());
  EXPECT_EQ("File Destination: " + m_received, text(pager->getInfoText()));
  EXPECT_EQ(4, pager->getState());
}

TEST_F(PagerFTS, ABrowserCancelledLeavesTheOfferUnansweredAndItsCountdownStopped) {
  CfrmPagerFTS *pager = offer({file("a.txt")});
  advance(2000);
  const int left = pager->getCountdown();
  {
    OwnedDialogScript script(pager->GetSafeHwnd(), [&](HWND dialog) { guitest::pressButton(dialog, IDCANCEL); });
    press(pager, CfrmPagerFTS::ID_CHOOSE_DESTINATION);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_EQ(Texts{}, answers());
  EXPECT_EQ(3, pager->getState());
  EXPECT_FALSE(pager->isInfoShown());
  EXPECT_EQ("", text(pager->getInfoText()));
  EXPECT_EQ("", text(pager->getDestinationFolder()));
  advance(60000);
  EXPECT_EQ(left, pager->getCountdown()) << "stopped";
  EXPECT_EQ(Texts{}, answers()) << "no time-out answer either";
  press(pager, CfrmPagerFTS::ID_ACCEPT);
  EXPECT_EQ((Texts{"replyFileTransaction 12 0 "}), answers()) << "the receive folder, not a folder browsed before";
}

TEST_F(PagerFTS, TheTimeOutAnswersOnceAndShowsIt) {
  CfrmPagerFTS *pager = offer({file("a.txt")});
  advance(29000);
  EXPECT_EQ(Texts{}, answers());
  advance(2000);
  EXPECT_EQ((Texts{"replyFileTransaction 12 3 "}), answers());
  EXPECT_EQ("Request Timed Out", text(pager->getCaption()));
  EXPECT_EQ((Texts{"1:Close"}), buttons(pager));
  advance(60000);
  EXPECT_EQ(1, int(answers().size())) << "answered once";
  press(pager, CfrmPagerFTS::ID_CLOSE);
  EXPECT_FALSE(queued(pager));
}

// Cancel while sending (state 0) and while receiving (state 4): the service hears of it, the
// key's overwrite question goes, and the pager shows the end with a Close button.
TEST_F(PagerFTS, CancelEndsTheTransferAndClosesItsOverwriteQuestion) {
  struct Case {
    const char *name;
    std::function<CfrmPagerFTS *()> make;
    Texts answers;
    int state;
    Texts rows;
  };
  const Case cases[] = {
      {"sending", [&] { return sending(); }, {"cancelFileTransaction 12"}, 2,
       {"Bob | Transaction Cancelled | 0/2"}},
      {"receiving", [&] { return accepted({file("a.txt")}); }, {"cancelFileTransactionWith 12 7"}, 6,
       {"Bob | Transaction Cancelled | 0/1"}},
  };
  for (const Case &c : cases) {
    CfrmPagerFTS *pager = c.make();
    CfrmPagerOverwrite *overwrite = question(m_received + "/a.txt");
    CfrmPagerOverwrite *other = question(m_received + "/a.txt", kKey + 1);
    m_facade->calls.clear();
    press(pager, CfrmPagerFTS::ID_CANCEL);
    EXPECT_EQ(c.answers, answers()) << c.name;
    EXPECT_FALSE(queued(overwrite)) << c.name;
    EXPECT_TRUE(queued(other)) << c.name << ": only the key's question";
    EXPECT_EQ(c.state, pager->getState()) << c.name;
    EXPECT_EQ("File Transfer was cancelled.", text(pager->getMessageText())) << c.name;
    EXPECT_EQ(c.rows, rows(pager)) << c.name;
    EXPECT_EQ((Texts{"1:Close"}), buttons(pager)) << c.name;
    EXPECT_FALSE(pager->needsReply()) << c.name;
    press(pager, CfrmPagerFTS::ID_CLOSE);
    EXPECT_FALSE(queued(pager)) << c.name;
    m_pagers->closePagersFor(EPagerKind_OVERWRITE, kKey + 1);
  }
}

TEST_F(PagerFTS, APeersCancelAndARefusedPermission) {
  CfrmPagerFTS *waiting = offer({file("a.txt")});
  transferEvent(19, 0, "", kBob); // PEER_CANCEL
  EXPECT_EQ("Transaction Cancelled", text(waiting->getCaption()));
  EXPECT_EQ((Texts{"1:Close"}), buttons(waiting));
  m_pagers->closePagersFor(EPagerKind_FTS, kKey);

  CfrmPagerFTS *pager = sending();
  transferEvent(21); // FOLDER_NO_ACCESS
  EXPECT_EQ("You do not have permission to send files to this user's shared folder.", text(pager->getMessageText()));
  EXPECT_EQ(2, pager->getState());
  EXPECT_EQ((Texts{"1:Close"}), buttons(pager));
}

// ---- the summary ----

TEST_F(PagerFTS, TheSummaryOfTheReceivedItems) {
  struct Saved {
    int index;
    bool full; // saved, or only a status
    std::string path;
  };
  struct Case {
    const char *name;
    std::vector<NEB_CFileInfo> files;
    std::vector<Saved> saved;
    std::string summary;
  };
  const Case cases[] = {
      {"nothing", {file("a.txt")}, {}, "No items were received."},
      {"one", {file("one.txt")}, {{0, true, "/r/one.txt"}}, "The following item was received: ^hone.txt^h"},
      {"three, one in part",
       {file("a.txt"), file("dir", 0, 1), file("c.txt")},
       {{0, true, "/r/a.txt"}, {1, false, "In use"}, {2, true, "/r/c.txt"}},
       "The following items were received: ^ha.txt^h, ^hdir^h ^b(Partial)^b, ^hc.txt^h"},
      {"saved under another name", {file("a.doc"), file("b.doc")}, {{1, true, "/r/copy.doc"}},
       "The following items were received: ^hcopy.doc^h"},
      {"a status only for folders", {file("a.txt")}, {{0, false, "In use"}}, "No items were received."},
      {"markup in names shows as it is",
       {file("a^hb.txt"), file("x^by")},
       {{0, true, "/r/a^hb.txt"}, {1, true, "/r/x^by"}},
       "The following items were received: ^ha^^hb.txt^h, ^hx^^by^h"},
  };
  for (const Case &c : cases) {
    CfrmPagerFTS *pager = accepted(c.files);
    for (const Saved &s : c.saved)
      transferEvent(s.full ? 9 : 8, s.index, s.path); // ITEM_COMPLETE or FILE_FINISH
    finish();
    EXPECT_EQ(6, pager->getState()) << c.name;
    EXPECT_EQ(c.summary, text(pager->getDetailText())) << c.name;
    m_pagers->closePagersFor(EPagerKind_FTS, kKey);
  }
}

TEST_F(PagerFTS, TheLocalUsersSendingEndsWithoutASummary) {
  CfrmPagerFTS *pager = sending();
  finish();
  EXPECT_EQ("", text(pager->getDetailText())) << "no summary for the local user's sending";
}

// Link n opens the n-th item received or touched; a partial one opens nothing; a program or a
// desktop entry opens its folder; a file no longer there opens nothing.
TEST_F(PagerFTS, SummaryLinksOpenTheReceivedFiles) {
  const std::string first = writeFile("first.txt");
  const std::string program = writeFile("run.sh", "#!/bin/sh\n", true);
  const std::string entry = writeFile("x.desktop", "[Desktop Entry]\n");
  const std::string gone = m_received + "/gone.txt";
  CfrmPagerFTS *pager = accepted({file("skipped.txt"), file("first.txt"), file("dir", 0, 1), file("run.sh"),
                                  file("x.desktop"), file("gone.txt")});
  transferEvent(9, 1, first);
  transferEvent(8, 2, "In use");
  transferEvent(9, 3, program);
  transferEvent(9, 4, entry);
  transferEvent(9, 5, gone);
  finish();
  struct Case {
    int link;
    Texts opened;
  };
  const Case cases[] = {{0, {first}}, {1, {}}, {2, {m_received}}, {3, {m_received}}, {4, {}}, {5, {}}, {-1, {}},
                        {99, {}}};
  for (const Case &c : cases) {
    clickDetailLink(pager, c.link);
    EXPECT_EQ(c.opened, takeShellOpens()) << c.link;
  }
}

// The browser is the pager's own dialog: the pager does not go from under it.
TEST_F(PagerFTS, ThePeersCancelOrTheManagerClosingWhileTheBrowserIsOpen) {
  CfrmPagerFTS *pager = offer({file("a.txt")});
  {
    OwnedDialogScript script(pager->GetSafeHwnd(), [&](HWND dialog) {
      transferEvent(19, 0, "", kBob); // the sender cancels meanwhile
      guitest::pressButton(dialog, IDOK);
    });
    press(pager, CfrmPagerFTS::ID_CHOOSE_DESTINATION);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_EQ(Texts{}, answers()) << "a cancelled offer is not accepted";
  EXPECT_EQ(6, pager->getState());
  m_pagers->closePagersFor(EPagerKind_FTS, kKey);

  pager = offer({file("a.txt")});
  bool closedInside = false;
  {
    OwnedDialogScript script(pager->GetSafeHwnd(), [&](HWND) {
      closedInside = m_pagers->closePagersFor(EPagerKind_FTS, kKey);
      EXPECT_FALSE(::IsWindowVisible(pager->GetSafeHwnd()));
    });
    press(pager, CfrmPagerFTS::ID_CHOOSE_DESTINATION);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_TRUE(closedInside);
  EXPECT_FALSE(queued(pager));
  EXPECT_EQ(Texts{}, answers());
  EXPECT_EQ(nullptr, m_pagers->findPager(EPagerKind_FTS, kKey));
}

} // namespace
