// The overwrite question pager over the real file transfer service, the peer played: the
// existing file's folder and name, the five buttons and what the peer's transfer and the files
// get from each, Save As on the save dialog, and a question withdrawn or closed while that
// dialog is open.
#include "TransferPagerFixture.h"

#include <afxdlgs.h>

#include <functional>

namespace {

using namespace pagertest;

class PagerOverwrite : public TransferPagerFixture {
protected:
  // Bob's report.doc, accepted, arrives while the receive folder holds one: the service asks.
  CfrmPagerOverwrite *clash(CfrmPagerFTS *&transfer, const std::string &name = "report.doc") {
    existing(name);
    transfer = accepted({file(name)});
    if (transfer == nullptr || arrive(transfer, 0, name, "theirs") != 1)
      return nullptr;
    return overwriteQuestion(transfer);
  }
  // The save dialog's name box and folder, as the user sees them.
  static std::string nameBox(HWND dialog) {
    char name[1024] = {};
    ::GetDlgItemTextA(dialog, edt1, name, sizeof name);
    return name;
  }
  static std::string folderShown(HWND dialog) {
    char folder[1024] = {};
    ::SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof folder - 1, reinterpret_cast<LPARAM>(folder));
    return folder;
  }
  // Types a name into the save dialog and presses Save.
  static void saveUnder(HWND dialog, const std::string &name) {
    ::SetDlgItemTextA(dialog, edt1, name.c_str());
    guitest::pressButton(dialog, IDOK);
  }
  std::string received(const std::string &name) const { return m_received + "/" + name; }
};

// The service's question names the file in the receive folder; the split itself, at the last
// '/', is shown for paths the service never names through the manager's own call.
TEST_F(PagerOverwrite, TheExistingFilesFolderAndName) {
  CfrmPagerFTS *transfer = nullptr;
  CfrmPagerOverwrite *asked = clash(transfer);
  ASSERT_NE(nullptr, asked);
  EXPECT_EQ(m_receiveFolder, text(asked->getFolder()));
  EXPECT_EQ("report.doc", text(asked->getFileName()));
  EXPECT_EQ(transfer->getKey(), asked->getTransaction());

  struct Case {
    std::string path, folder, name;
  };
  const Case cases[] = {
      {"/home/u/Received/report.doc", "/home/u/Received/", "report.doc"},
      {"report.doc", "", "report.doc"},
      {"/a.b/copy", "/a.b/", "copy"},
      {"/top", "/", "top"},
  };
  const UINT key = 4000;
  for (const Case &c : cases) {
    auto *pager =
        dynamic_cast<CfrmPagerOverwrite *>(m_pagers->showOverwriteQuery(key, int(m_bob), "Bob", c.path.c_str()));
    ASSERT_NE(nullptr, pager);
    EXPECT_EQ(c.folder, text(pager->getFolder())) << c.path;
    EXPECT_EQ(c.name, text(pager->getFileName())) << c.path;
    m_pagers->closePagersFor(EPagerKind_OVERWRITE, key);
  }
}

TEST_F(PagerOverwrite, TheSavedPathTakesTheExtensionOnlyWhenTheNameHasNone) {
  struct Case {
    std::string chosen, existing, answered;
  };
  const Case cases[] = {
      {"/home/u/Received/copy", "report.doc", "/home/u/Received/copy.doc"},
      {"/home/a.b/copy", "report.doc", "/home/a.b/copy.doc"},
      {"/home/u/copy.txt", "report.doc", "/home/u/copy.txt"},
      {"/home/u/copy", "README", "/home/u/copy"},
      {"/home/u/copy", "archive.tar.gz", "/home/u/copy.gz"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.answered, text(CfrmPagerOverwrite::savePath(c.chosen.c_str(), c.existing.c_str()))) << c.chosen;
}

// Yes and Yes To All replace the file, No keeps it and goes on, Cancel ends the transfer; the
// question closes, another transfer's stays.
TEST_F(PagerOverwrite, EachButtonAnswersItsCodeAndCloses) {
  CfrmPagerFTS *transfer = nullptr;
  CfrmPagerOverwrite *first = clash(transfer);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ((Texts{"0:Yes", "1:Yes To All", "4:No", "2:Save As", "3:Cancel"}), buttons(first));
  EXPECT_EQ("File Transfer with: Bob", text(first->getCaption()));
  EXPECT_EQ(0, first->getCountdown()) << "no countdown";
  EXPECT_TRUE(first->needsReply());
  m_pagers->closePagersFor(EPagerKind_OVERWRITE, transfer->getKey());
  CfrmPagerFTS *otherTransfer = nullptr;
  CfrmPagerOverwrite *other = clash(otherTransfer, "other.doc");
  ASSERT_NE(nullptr, other);
  struct Case {
    UINT id;
    std::string control, kept;
  };
  const Case cases[] = {{CfrmPagerOverwrite::ID_YES, "FILE_NOT_SAVED", "theirs"},
                        {CfrmPagerOverwrite::ID_YES_TO_ALL, "FILE_NOT_SAVED", "theirs"},
                        {CfrmPagerOverwrite::ID_NO, "FILE_NOT_SAVED", "mine"},
                        {CfrmPagerOverwrite::ID_CANCEL, "CANCEL", "mine"}};
  for (const Case &c : cases) {
    CfrmPagerOverwrite *pager = clash(transfer);
    ASSERT_NE(nullptr, pager) << c.id;
    press(pager, c.id);
    EXPECT_EQ((Texts{"ACCEPT", c.control}), controls(transfer)) << c.id;
    EXPECT_EQ(c.kept, contents(received("report.doc"))) << c.id;
    EXPECT_FALSE(queued(pager)) << c.id;
    EXPECT_TRUE(queued(other)) << c.id;
    m_pagers->closePagersFor(EPagerKind_FTS, transfer->getKey());
  }
}

// Yes To All: a later clash of the same transfer is not asked about.
TEST_F(PagerOverwrite, YesToAllReplacesTheLaterClashesWithoutAsking) {
  existing("one.txt");
  existing("two.txt");
  CfrmPagerFTS *transfer = accepted({file("one.txt"), file("two.txt")});
  ASSERT_NE(nullptr, transfer);
  ASSERT_EQ(1, arrive(transfer, 0, "one.txt", "theirs"));
  press(overwriteQuestion(transfer), CfrmPagerOverwrite::ID_YES_TO_ALL);
  transferStatus(transfer, LUM_VREN_EFtStatus_TRANSFER_COMPLETE, 0, "one.txt", "one.txt");
  EXPECT_EQ(0, arrive(transfer, 1, "two.txt", "theirs too"));
  EXPECT_EQ(nullptr, overwriteQuestion(transfer));
  EXPECT_EQ("theirs", contents(received("one.txt")));
  EXPECT_EQ("theirs too", contents(received("two.txt")));
}

TEST_F(PagerOverwrite, SaveAsAnswersTheNewPathWithTheOldExtension) {
  CfrmPagerFTS *transfer = nullptr;
  CfrmPagerOverwrite *pager = clash(transfer);
  ASSERT_NE(nullptr, pager);
  std::string name, folder;
  HWND owner = nullptr;
  const HWND window = pager->GetSafeHwnd();
  {
    OwnedDialogScript script(pager->GetSafeHwnd(), [&](HWND dialog) {
      name = nameBox(dialog);
      folder = folderShown(dialog);
      owner = ::GetWindow(dialog, GW_OWNER);
      EXPECT_TRUE(pager->isSaveAsOpen());
      saveUnder(dialog, "copy");
    });
    press(pager, CfrmPagerOverwrite::ID_SAVE_AS);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_EQ("report.doc", name);
  EXPECT_EQ(m_received, folder);
  EXPECT_EQ(window, owner) << "the pager owns its dialog";
  EXPECT_EQ((Texts{"ACCEPT", "FILE_NOT_SAVED"}), controls(transfer));
  EXPECT_EQ("theirs", contents(received("copy.doc"))) << "saved under the new name, with the old extension";
  EXPECT_EQ("mine", contents(received("report.doc")));
  EXPECT_FALSE(queued(pager));
}

TEST_F(PagerOverwrite, ASaveAsCancelledByTheUserLeavesTheQuestion) {
  CfrmPagerFTS *transfer = nullptr;
  CfrmPagerOverwrite *pager = clash(transfer);
  ASSERT_NE(nullptr, pager);
  {
    OwnedDialogScript script(pager->GetSafeHwnd(), [&](HWND dialog) { guitest::pressButton(dialog, IDCANCEL); });
    press(pager, CfrmPagerOverwrite::ID_SAVE_AS);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_EQ(Texts{"ACCEPT"}, controls(transfer));
  EXPECT_TRUE(queued(pager));
  EXPECT_FALSE(pager->isSaveAsOpen());
  EXPECT_TRUE(pager->needsReply()) << "still waiting for its answer";
  press(pager, CfrmPagerOverwrite::ID_NO);
  EXPECT_EQ((Texts{"ACCEPT", "FILE_NOT_SAVED"}), controls(transfer));
  EXPECT_EQ("mine", contents(received("report.doc")));
}

// The sender's cancel withdraws the question: the pager closes, nothing is answered.
TEST_F(PagerOverwrite, AWithdrawalWithoutADialogClosesThePager) {
  CfrmPagerFTS *transfer = nullptr;
  CfrmPagerOverwrite *pager = clash(transfer);
  ASSERT_NE(nullptr, pager);
  transferStatus(transfer, LUM_VREN_EFtStatus_PEER_CANCELLED);
  EXPECT_FALSE(queued(pager));
  EXPECT_EQ(Texts{"ACCEPT"}, controls(transfer));
  EXPECT_EQ("mine", contents(received("report.doc")));
}

// The question withdrawn (as the engine does on the sender's cancel), the sender's cancel of the
// transfer, and the local user's Cancel of the transfer, each while Save As is open: the dialog
// ends, nothing is answered from it, and the pager goes once the dialog's loop has returned.
TEST_F(PagerOverwrite, TheDialogEndsWithoutAnswerWhenTheQuestionGoesMeanwhile) {
  struct Case {
    const char *name;
    std::function<void(CfrmPagerFTS *)> meanwhile;
    Texts controls;
    bool closedAtOnce; // by the manager, or by the pager itself once the dialog has ended
  };
  const Case cases[] = {
      {"withdrawn", [&](CfrmPagerFTS *transfer) { m_pagers->cancelOverwriteQuery(transfer->getKey()); },
       {"ACCEPT"}, false},
      {"the sender cancels",
       [&](CfrmPagerFTS *transfer) { transferStatus(transfer, LUM_VREN_EFtStatus_PEER_CANCELLED); }, {"ACCEPT"},
       false},
      {"the local user cancels the transfer",
       [&](CfrmPagerFTS *transfer) {
         transfer->SendMessage(WM_COMMAND, MAKEWPARAM(CfrmPagerFTS::ID_CANCEL, BN_CLICKED),
                               LPARAM(transfer->getButton(0)->GetSafeHwnd()));
       },
       {"ACCEPT", "CANCEL"}, true},
      {"the engine closes every pager", [&](CfrmPagerFTS *) { m_pagers->destroyAllPagers(); }, {"ACCEPT"}, true},
  };
  for (const Case &c : cases) {
    CfrmPagerFTS *transfer = nullptr;
    CfrmPagerOverwrite *pager = clash(transfer);
    ASSERT_NE(nullptr, pager) << c.name;
    const UINT key = transfer->getKey();
    bool closedInside = false, visibleInside = true;
    {
      OwnedDialogScript script(pager->GetSafeHwnd(), [&](HWND dialog) {
        c.meanwhile(transfer);
        closedInside = !queued(pager);
        visibleInside = ::IsWindowVisible(pager->GetSafeHwnd()) != 0;
        // should the dialog stay up, the user saves: an answer the test sees
        ::SetDlgItemTextA(dialog, edt1, "copy");
        ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(::GetDlgItem(dialog, IDOK)));
      });
      press(pager, CfrmPagerOverwrite::ID_SAVE_AS);
    }
    pump();
    EXPECT_EQ(c.closedAtOnce, closedInside) << c.name;
    EXPECT_EQ(!c.closedAtOnce, visibleInside) << c.name << ": a closed pager is hidden at once";
    EXPECT_EQ(c.controls, controls(key)) << c.name;
    EXPECT_FALSE(std::filesystem::exists(received("copy.doc"))) << c.name;
    EXPECT_FALSE(queued(pager)) << c.name;
    EXPECT_EQ(nullptr, m_pagers->findPager(EPagerKind_OVERWRITE, key)) << c.name;
    m_pagers->closePagersFor(EPagerKind_FTS, key);
  }
}

} // namespace
