// The file transfer pager over the real file transfer service, the peer played: its buttons by
// state, what each command answers the peer (the control code its transfer gets, the folder
// its files land in) and what the pager shows next, the folder browser of Choose Destination,
// the time-out, the summary of the received items and what its links open.
#include "TransferPagerFixture.h"

#include <afxdlgs.h>
#include <shlobj.h>

#include <functional>

namespace {

using namespace pagertest;

// Adds to the transfer fixture a second folder beside the receive folder and helpers that play
// whole stretches of a transfer. Tests make a pager with offer(), accepted() or sending(), feed it
// the peer's statuses and files, then compare its state, buttons and texts and the control codes
// the peer got.
class PagerFTS : public TransferPagerFixture {
protected:
  // The base goes first: the folder is made below m_home, which belongs to the fixture.
  void SetUp() override {
    TransferPagerFixture::SetUp();
    m_elsewhere = (m_home.path() / "Elsewhere").string();
    std::filesystem::create_directories(m_elsewhere);
  }
  // Bob takes both files of the local user's sending.
  void sendingTaken(CfrmPager *pager) {
    // The acceptance comes before the item statuses, and items 0 and 1 carry the names a.txt and
    // b.txt. With both complete the sending is over and the pager is in state 2.
    transferStatus(pager, LUM_VREN_EFtStatus_ACCEPTED);
    for (int item : {0, 1})
      transferStatus(pager, LUM_VREN_EFtStatus_TRANSFER_COMPLETE, item, item == 0 ? "a.txt" : "b.txt");
  }
  // A folder of the transfer is made, then a file below it cannot be saved: the transfer ends
  // with the folder in part.
  void folderInPart(CfrmPager *pager, int item, const std::string &name) {
    // The last argument marks the item as a folder. The file that follows climbs out of it: for
    // "dir" the name is dir\..\..\outside.txt, one step back to the receive folder and one more
    // above it, so it must not be saved.
    transferStatus(pager, LUM_VREN_EFtStatus_FILE_FINISHED, item, name, "", true);
    arrive(pager, item, name + "\\..\\..\\outside.txt");
  }
  // The browser's selection moved to the folder, as the user picks it.
  static void pick(HWND browser, const std::string &folder) {
    ::SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
  }
  // A missing name and a folder of that name both give false, so the check also serves to show
  // that nothing was saved.
  bool landed(const std::string &folder, const std::string &name) {
    return std::filesystem::is_regular_file(std::filesystem::path(folder) / name);
  }
  // Never the receive folder, so a file found here can only have come by the browser's choice.
  std::string m_elsewhere;
};

TEST_F(PagerFTS, ButtonsAndTheTransactionFlagByState) {
  struct Case {
    const char *name;
    // A function, not a pager: each pager is made only when its turn comes, so the 31 seconds
    // passed in the timed-out case cannot run down another case's offer.
    std::function<CfrmPagerFTS *()> make;
    int state;
    // The number before the colon is compared too: Decline, Cancel and Close all carry 1, so a
    // button that turns into another must keep its number.
    Texts buttons;
    bool active;
  };
  const Case cases[] = {
      {"an offer, no e-mail", [&] { return offer({file("a.txt")}); }, 3,
       {"0:Accept", "1:Decline", "2:Choose Destination"}, true},
      {"an offer, e-mail", [&] { return offer({file("a.txt")}, m_carl); }, 3,
       {"0:Accept", "1:Decline", "2:Choose Destination", "3:E-mail Me"}, true},
      {"an offer with a folder: no e-mail", [&] { return offer({file("a.txt"), folder("dir")}, m_carl); }, 3,
       {"0:Accept", "1:Decline", "2:Choose Destination"}, true},
      {"sending", [&] { return sending(); }, 0, {"1:Cancel"}, true},
      {"sending ended",
       [&] {
         CfrmPagerFTS *pager = sending();
         sendingTaken(pager);
         return pager;
       },
       2, {"1:Close"}, false},
      {"receiving", [&] { return accepted({file("a.txt")}); }, 4, {"1:Cancel"}, true},
      {"timed out",
       [&] {
         CfrmPagerFTS *pager = offer({file("a.txt")});
         // The countdown starts at 30 seconds, so 31 seconds go just past its end.
         advance(31000);
         return pager;
       },
       5, {"1:Close"}, false},
      {"received",
       [&] {
         CfrmPagerFTS *pager = accepted({file("a.txt")});
         receive(pager, 0, "a.txt");
         return pager;
       },
       6, {"1:Close"}, false},
  };
  for (const Case &c : cases) {
    CfrmPagerFTS *pager = c.make();
    ASSERT_NE(nullptr, pager) << c.name;
    EXPECT_EQ(c.state, pager->getState()) << c.name;
    EXPECT_EQ(c.buttons, buttons(pager)) << c.name;
    EXPECT_EQ(c.active, pager->needsReply()) << c.name;
    // Each case leaves no pager behind, whatever state it ended in, so the next one starts without
    // it.
    m_pagers->closePagersFor(EPagerKind_FTS, pager->getKey());
  }
}

// Each of the offer's buttons: what the peer's transfer gets, and what the pager becomes. An
// accepted offer's files land in the receive folder.
TEST_F(PagerFTS, TheOffersCommands) {
  struct Case {
    UINT id;
    Texts controls;
    bool closed;
  };
  // All three commands answer the same kind of offer, one file from Carl, because only such an
  // offer has the E-mail Me button.
  const Case cases[] = {
      {CfrmPagerFTS::ID_ACCEPT, {"ACCEPT"}, false},
      {CfrmPagerFTS::ID_DECLINE, {"DENY"}, true},
      {CfrmPagerFTS::ID_EMAIL, {"ACCEPT_VIA_EMAIL"}, true},
  };
  for (const Case &c : cases) {
    CfrmPagerFTS *pager = offer({file("a.txt")}, m_carl);
    ASSERT_NE(nullptr, pager);
    // Taken before the press: afterwards the pager may be deleted, and the peer's controls are
    // then looked up by key.
    const UINT key = pager->getKey();
    press(pager, c.id); // Decline and E-mail Me delete the pager
    EXPECT_EQ(c.controls, controls(key)) << c.id;
    EXPECT_EQ(c.closed, !queued(pager)) << c.id;
    // What follows reads through the pager, which is gone after Decline and E-mail Me.
    if (c.closed)
      continue;
    EXPECT_EQ(4, pager->getState());
    EXPECT_EQ("File Transfer Status", text(pager->getCaption()));
    EXPECT_EQ("", text(pager->getMessageText()));
    EXPECT_EQ((Texts{"1:Cancel"}), buttons(pager));
    EXPECT_EQ((Texts{"Carl | Responding... | "}), rows(pager));
    // Five seconds would bring a running countdown from 30 to 25; it must still read 30, its value
    // when Accept was pressed.
    advance(5000);
    EXPECT_EQ(30, pager->getCountdown()) << "the countdown stopped";
    // 0 is the result for a file whose name is free; where a file of that name already exists, the
    // other tests get 1 and an overwrite question.
    EXPECT_EQ(0, arrive(pager, 0, "a.txt"));
    EXPECT_TRUE(landed(m_received, "a.txt")) << "into the receive folder";
    m_pagers->closePagersFor(EPagerKind_FTS, key);
  }
}

TEST_F(PagerFTS, ChooseDestinationAnswersWithTheChosenFolder) {
  CfrmPagerFTS *pager = offer({file("a.txt")});
  ASSERT_NE(nullptr, pager);
  std::string title, startedAt;
  {
    // The script must stand before the press, since the press returns only after the browser has
    // closed. The checks on the browser therefore run inside it, and the title is copied out for
    // later.
    OwnedDialogScript script(pager->GetSafeHwnd(), [&](HWND dialog) {
      char caption[256] = {};
      ::GetDlgItemTextA(dialog, 0x3742, caption, sizeof caption); // the browser's title line
      title = caption;
      EXPECT_EQ(pager->GetSafeHwnd(), ::GetWindow(dialog, GW_OWNER)) << "the pager owns its browser";
      pick(dialog, m_elsewhere);
      guitest::pressButton(dialog, IDOK);
    });
    press(pager, CfrmPagerFTS::ID_CHOOSE_DESTINATION);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_EQ("Choose Destination", title);
  // the sender heard that the user was choosing, then the answer
  EXPECT_EQ((Texts{"HOLD", "ACCEPT"}), controls(pager)) << "accepted";
  EXPECT_TRUE(pager->isInfoShown());
  EXPECT_EQ("File Destination: " + m_elsewhere, text(pager->getInfoText()));
  EXPECT_EQ(4, pager->getState());
  // The file is looked for in both folders: landing in the chosen one is not enough, the receive
  // folder must stay without it.
  EXPECT_EQ(0, arrive(pager, 0, "a.txt"));
  EXPECT_TRUE(landed(m_elsewhere, "a.txt")) << "into the chosen folder";
  EXPECT_FALSE(landed(m_received, "a.txt"));
}

TEST_F(PagerFTS, ABrowserCancelledLeavesTheOfferUnansweredAndItsCountdownStopped) {
  CfrmPagerFTS *pager = offer({file("a.txt")});
  ASSERT_NE(nullptr, pager);
  // Two seconds go by first, so that a countdown set back to 30 could be told from one that merely
  // stopped.
  advance(2000);
  const int left = pager->getCountdown();
  {
    OwnedDialogScript script(pager->GetSafeHwnd(), [&](HWND dialog) {
      // A folder is picked before Cancel, so the test would notice a selection that is kept
      // although the browser was cancelled.
      pick(dialog, m_elsewhere);
      guitest::pressButton(dialog, IDCANCEL);
    });
    press(pager, CfrmPagerFTS::ID_CHOOSE_DESTINATION);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_EQ(Texts{"HOLD"}, controls(pager)) << "no answer, only word that the user was choosing";
  EXPECT_EQ(3, pager->getState());
  EXPECT_FALSE(pager->isInfoShown());
  EXPECT_EQ("", text(pager->getInfoText()));
  EXPECT_EQ("", text(pager->getDestinationFolder()));
  // A minute is twice the whole countdown: if it still ran, the time-out would have been answered
  // by now.
  advance(60000);
  EXPECT_EQ(left, pager->getCountdown()) << "stopped";
  EXPECT_EQ(Texts{"HOLD"}, controls(pager)) << "no time-out answer either";
  press(pager, CfrmPagerFTS::ID_ACCEPT);
  EXPECT_EQ((Texts{"HOLD", "ACCEPT"}), controls(pager));
  EXPECT_EQ(0, arrive(pager, 0, "a.txt"));
  EXPECT_TRUE(landed(m_received, "a.txt")) << "the receive folder, not the folder browsed before";
  EXPECT_FALSE(landed(m_elsewhere, "a.txt"));
}

TEST_F(PagerFTS, TheTimeOutAnswersOnceAndShowsIt) {
  CfrmPagerFTS *pager = offer({file("a.txt")});
  ASSERT_NE(nullptr, pager);
  // The two steps stand on either side of the 30-second limit: at 29 seconds the peer has heard
  // nothing, at 31 it has the time-out.
  advance(29000);
  EXPECT_EQ(Texts{}, controls(pager));
  advance(2000);
  EXPECT_EQ((Texts{"PERMISSION_TIMEOUT"}), controls(pager));
  EXPECT_EQ("Request Timed Out", text(pager->getCaption()));
  EXPECT_EQ((Texts{"1:Close"}), buttons(pager));
  advance(60000);
  EXPECT_EQ(1u, controls(pager).size()) << "answered once";
  press(pager, CfrmPagerFTS::ID_CLOSE);
  EXPECT_FALSE(queued(pager));
}

// Cancel while sending (state 0) and while receiving (state 4): the peer's transfer hears of it,
// the key's overwrite question goes (another transfer's stays), and the pager shows the end with
// a Close button. A sending is never asked about a clash: its question is the manager's own.
TEST_F(PagerFTS, CancelEndsTheTransferAndClosesItsOverwriteQuestion) {
  // With this file in the receive folder, each a.txt that arrives is a clash. Its content, "mine",
  // is compared at the end to show that no cancelled transfer wrote over it.
  existing("a.txt");
  // This transfer and its question stay open through both cases, as the bystander that a cancel
  // must not touch.
  CfrmPagerFTS *other = accepted({file("a.txt")});
  ASSERT_EQ(1, arrive(other, 0, "a.txt"));
  CfrmPagerOverwrite *otherQuestion = overwriteQuestion(other);
  ASSERT_NE(nullptr, otherQuestion);
  struct Case {
    const char *name;
    std::function<CfrmPagerFTS *()> make;
    // The whole list since the transfer began, so the receiving case also holds the ACCEPT sent
    // before the cancel.
    Texts controls;
    int state;
    // The last part counts finished items out of the total: 0/2 for the two files being sent, 0/1
    // for the one being received.
    Texts rows;
  };
  const Case cases[] = {
      {"sending",
       [&] {
         CfrmPagerFTS *pager = sending();
         m_pagers->showOverwriteQuery(pager->getKey(), int(m_bob), "Bob", (m_received + "/a.txt").c_str());
         pump();
         return pager;
       },
       {"CANCEL_PEER to everyone"}, 2, {"Bob | Transaction Cancelled | 0/2"}},
      {"receiving",
       [&] {
         CfrmPagerFTS *pager = accepted({file("a.txt")});
         arrive(pager, 0, "a.txt"); // the clash: the service asks
         return pager;
       },
       {"ACCEPT", "CANCEL"}, 6, {"Bob | Transaction Cancelled | 0/1"}},
  };
  for (const Case &c : cases) {
    CfrmPagerFTS *pager = c.make();
    ASSERT_NE(nullptr, pager) << c.name;
    // Found before the cancel, as the question is expected to be gone from the queue afterwards.
    CfrmPagerOverwrite *question = overwriteQuestion(pager);
    ASSERT_NE(nullptr, question) << c.name;
    press(pager, CfrmPagerFTS::ID_CANCEL);
    EXPECT_EQ(c.controls, controls(pager)) << c.name;
    EXPECT_FALSE(queued(question)) << c.name;
    EXPECT_TRUE(queued(otherQuestion)) << c.name << ": only the key's question";
    EXPECT_EQ(c.state, pager->getState()) << c.name;
    EXPECT_EQ("File Transfer was cancelled.", text(pager->getMessageText())) << c.name;
    EXPECT_EQ(c.rows, rows(pager)) << c.name;
    EXPECT_EQ((Texts{"1:Close"}), buttons(pager)) << c.name;
    EXPECT_FALSE(pager->needsReply()) << c.name;
    press(pager, CfrmPagerFTS::ID_CLOSE);
    EXPECT_FALSE(queued(pager)) << c.name;
  }
  EXPECT_EQ("mine", contents(m_received + "/a.txt")) << "nothing of a cancelled transfer replaced it";
}

TEST_F(PagerFTS, APeersCancelAndARefusedPermission) {
  // The first half: an offer still unanswered when its sender cancels. It shows the end and offers
  // only Close.
  CfrmPagerFTS *waiting = offer({file("a.txt")});
  ASSERT_NE(nullptr, waiting);
  transferStatus(waiting, LUM_VREN_EFtStatus_PEER_CANCELLED);
  EXPECT_EQ("Transaction Cancelled", text(waiting->getCaption()));
  EXPECT_EQ((Texts{"1:Close"}), buttons(waiting));
  m_pagers->closePagersFor(EPagerKind_FTS, waiting->getKey());

  // Files put into Bob's shared folder, which Bob refuses.
  CUserInfoList users;
  CUserInfo bob;
  bob.m_strName = "Bob";
  bob.m_nUserId = int(m_bob);
  users.AddTail(bob);
  CStringArray paths;
  paths.Add(existing("put.txt").c_str());
  // The windows open so far are noted, because putFilesInSharedFolder hands back no pager here:
  // the new one is found as the window that was not there before.
  const std::set<HWND> before = windows();
  m_engine->putFilesInSharedFolder(users, paths, "Incoming");
  pump();
  auto *pager = newest<CfrmPagerFTS>(before);
  ASSERT_NE(nullptr, pager);
  LUM_CMessage refused;
  // The key comes first, then the code: the key ties the refusal to this pager's transfer.
  refused.pushUnsigned(pager->getKey());
  refused.pushInt(6); // PUT_REFUSED
  m_fake->deliver(m_bob, LUM_VREN_EServiceIds_FTS, refused);
  pump();
  EXPECT_EQ("You do not have permission to send files to this user's shared folder.", text(pager->getMessageText()));
  EXPECT_EQ(2, pager->getState());
  EXPECT_EQ((Texts{"1:Close"}), buttons(pager));
}

// ---- the summary ----

TEST_F(PagerFTS, TheSummaryOfTheReceivedItems) {
  // Makes the clash for the case saved under another name. Files stay in the receive folder from
  // case to case, so a case that saves a file needs a name no earlier case saved, or it would meet
  // an overwrite question.
  existing("b.doc");
  struct Case {
    const char *name;
    std::vector<Item> items;
    // Must bring the transfer to its end, since state 6 and the summary are checked right after
    // it.
    std::function<void(CfrmPagerFTS *)> play;
    // ^h encloses a link and ^b bold text, so a caret inside a name is doubled: a^hb.txt appears
    // as ^ha^^hb.txt^h. The wording follows the number of items offered, not saved: two offered
    // and one saved still reads "items were".
    std::string summary;
  };
  const Case cases[] = {
      {"nothing saved", {file("a.txt")},
       [&](CfrmPagerFTS *p) { transferStatus(p, LUM_VREN_EFtStatus_TRANSFER_COMPLETE, 0, "a.txt", "a.txt"); },
       "No items were received."},
      {"one", {file("one.txt")}, [&](CfrmPagerFTS *p) { receive(p, 0, "one.txt"); },
       "The following item was received: ^hone.txt^h"},
      {"three, one in part",
       {file("a.txt"), file("c.txt"), folder("dir")},
       [&](CfrmPagerFTS *p) {
         // Items 0 and 1 are saved whole; item 2, the folder, ends in part and is listed with the
         // mark (Partial).
         receive(p, 0, "a.txt");
         receive(p, 1, "c.txt");
         folderInPart(p, 2, "dir");
       },
       "The following items were received: ^ha.txt^h, ^hc.txt^h, ^hdir^h ^b(Partial)^b"},
      {"saved under another name",
       {file("a.doc"), file("b.doc")},
       [&](CfrmPagerFTS *p) {
         // Item 0 is reported complete though no file of it arrived, so the summary leaves it out.
         transferStatus(p, LUM_VREN_EFtStatus_TRANSFER_COMPLETE, 0, "a.doc", "a.doc");
         // The clash with the existing b.doc gives 1 and opens the question. The name typed there,
         // "copy", has no ending, and the file is saved as copy.doc.
         ASSERT_EQ(1, arrive(p, 1, "b.doc", "theirs"));
         CfrmPagerOverwrite *question = overwriteQuestion(p);
         ASSERT_NE(nullptr, question);
         OwnedDialogScript script(question->GetSafeHwnd(), [&](HWND dialog) {
           ::SetDlgItemTextA(dialog, edt1, "copy");
           guitest::pressButton(dialog, IDOK);
         });
         press(question, CfrmPagerOverwrite::ID_SAVE_AS);
         // Completion is reported under the offered name b.doc, yet the summary must show the name
         // the file was saved under.
         transferStatus(p, LUM_VREN_EFtStatus_TRANSFER_COMPLETE, 1, "b.doc", "b.doc");
       },
       "The following items were received: ^hcopy.doc^h"},
      {"a file placed but never complete", {file("late.txt")},
       [&](CfrmPagerFTS *p) {
         // The file is placed in the folder, but an error follows instead of completion, so it
         // does not count as received.
         arrive(p, 0, "late.txt");
         transferStatus(p, LUM_VREN_EFtStatus_FILE_ERROR, 0, "late.txt");
       },
       "No items were received."},
      {"markup in names shows as it is",
       {file("a^hb.txt"), file("x^by")},
       [&](CfrmPagerFTS *p) {
         receive(p, 0, "a^hb.txt");
         receive(p, 1, "x^by");
       },
       "The following items were received: ^ha^^hb.txt^h, ^hx^^by^h"},
  };
  for (const Case &c : cases) {
    CfrmPagerFTS *pager = accepted(c.items);
    ASSERT_NE(nullptr, pager) << c.name;
    c.play(pager);
    EXPECT_EQ(6, pager->getState()) << c.name;
    EXPECT_EQ(c.summary, text(pager->getDetailText())) << c.name;
    m_pagers->closePagersFor(EPagerKind_FTS, pager->getKey());
  }
  // Save As wrote the peer's content to the new name and left the user's own b.doc as it was.
  EXPECT_EQ("theirs", contents(m_received + "/copy.doc"));
  EXPECT_EQ("mine", contents(m_received + "/b.doc"));
}

TEST_F(PagerFTS, TheLocalUsersSendingEndsWithoutASummary) {
  CfrmPagerFTS *pager = sending();
  ASSERT_NE(nullptr, pager);
  // Both items complete, so an empty detail text cannot be put down to an unfinished transfer.
  sendingTaken(pager);
  EXPECT_EQ(2, pager->getState());
  EXPECT_EQ("", text(pager->getDetailText())) << "no summary for the local user's sending";
}

// Link n opens the n-th item received or touched; a partial one opens nothing; anything the
// desktop would run rather than show (a program, a script by its ending or its "#!", a desktop
// entry, a Java archive, an AppImage, a program image under any name) opens its folder; a file no
// longer there opens nothing.
TEST_F(PagerFTS, SummaryLinksOpenTheReceivedFiles) {
  struct Received {
    const char *name, *content;
    bool executable;
    // True if the link opens the file itself, false if it opens the folder holding it.
    bool opensItself;
  };
  // Each risky row has one telling trait where possible: tool.py only its ending, notes only its
  // "#!", picture.png only its first bytes, and setup.EXE an ending in capitals. The ELF literal
  // is split because E is a hex digit and would be read as part of \x7F.
  const Received received[] = {
      {"first.txt", "text", false, true},
      {"run.sh", "#!/bin/sh\n", true, false},
      {"x.desktop", "[Desktop Entry]\n", false, false},
      {"tool.py", "print(1)\n", false, false},
      {"notes", "#!/usr/bin/python3\n", false, false},
      {"app.jar", "PK\3\4", false, false},
      {"Tool.AppImage", "x", false, false},
      {"setup.EXE", "x", false, false},
      {"picture.png", "\x7F" "ELF", false, false},
      {"report.pdf", "%PDF-1.4", false, true},
  };
  // Item 0 never arrives and gets no link, so links and items are numbered differently: item 1,
  // first.txt, is link 0.
  std::vector<Item> files{file("skipped.txt")};
  for (const Received &item : received)
    files.push_back(file(item.name));
  files.push_back(file("gone.txt"));
  files.push_back(folder("dir"));
  CfrmPagerFTS *pager = accepted(files);
  ASSERT_NE(nullptr, pager);
  transferStatus(pager, LUM_VREN_EFtStatus_TRANSFER_COMPLETE, 0, "skipped.txt", "skipped.txt");
  // Items 1 to 10 are the table's rows, 11 is gone.txt and 12 the folder, in the order they were
  // offered.
  int index = 1;
  for (const Received &item : received)
    receive(pager, index++, item.name, item.content, item.executable);
  receive(pager, index++, "gone.txt");
  folderInPart(pager, index, "dir");
  ASSERT_EQ(6, pager->getState());
  // Removed only after the transfer ended, so its link is already in the summary when the file
  // disappears.
  std::filesystem::remove(m_received + "/gone.txt");
  std::string folderOpened = m_receiveFolder;
  folderOpened.pop_back(); // no final '/'
  int link = 0;
  for (const Received &item : received) {
    clickDetailLink(pager, link++);
    const Texts opened{item.opensItself ? m_receiveFolder + item.name : folderOpened};
    EXPECT_EQ(opened, takeShellOpens()) << item.name;
  }
  // After the loop link is 10: 10 is the removed file, 11 the partial folder, and -1 and 99 belong
  // to no item.
  for (int other : {link, link + 1, -1, 99}) {
    clickDetailLink(pager, other);
    EXPECT_EQ(Texts{}, takeShellOpens()) << other;
  }
}

// The browser is the pager's own dialog: the pager does not go from under it.
TEST_F(PagerFTS, ThePeersCancelOrTheManagerClosingWhileTheBrowserIsOpen) {
  CfrmPagerFTS *pager = offer({file("a.txt")});
  ASSERT_NE(nullptr, pager);
  {
    // The cancel comes while the browser is open, and the user still presses OK. The choice must
    // then be dropped: the peer hears no ACCEPT after the HOLD.
    OwnedDialogScript script(pager->GetSafeHwnd(), [&](HWND dialog) {
      transferStatus(pager, LUM_VREN_EFtStatus_PEER_CANCELLED); // the sender cancels meanwhile
      guitest::pressButton(dialog, IDOK);
    });
    press(pager, CfrmPagerFTS::ID_CHOOSE_DESTINATION);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_EQ(Texts{"HOLD"}, controls(pager)) << "a cancelled offer is not accepted";
  EXPECT_EQ(6, pager->getState());
  m_pagers->closePagersFor(EPagerKind_FTS, pager->getKey());

  pager = offer({file("a.txt")});
  ASSERT_NE(nullptr, pager);
  // Kept apart from the pager, which is deleted by the time the press returns.
  const UINT key = pager->getKey();
  bool closedInside = false;
  {
    OwnedDialogScript script(pager->GetSafeHwnd(), [&](HWND) {
      // Closing reports success at once, but inside the browser the pager is only hidden: its
      // window can still be asked for. It leaves the queue by the time the press returns.
      closedInside = m_pagers->closePagersFor(EPagerKind_FTS, key);
      EXPECT_FALSE(::IsWindowVisible(pager->GetSafeHwnd()));
    });
    press(pager, CfrmPagerFTS::ID_CHOOSE_DESTINATION);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_TRUE(closedInside);
  EXPECT_FALSE(queued(pager));
  EXPECT_EQ(nullptr, m_pagers->findPager(EPagerKind_FTS, key));
  m_transfers.erase(key);
  // Every control sent in the test is searched, not just this key's. The first offer was not
  // accepted either, so no ACCEPT may appear at all.
  for (const auto &control : m_fake->controls())
    EXPECT_NE(LUM_VREN_EFtControlCodes_ACCEPT, control.code) << "nothing accepted from the closed pager";
}

} // namespace
