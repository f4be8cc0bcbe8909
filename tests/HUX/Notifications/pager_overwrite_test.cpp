// The overwrite question pager: the existing file's folder and name, the five buttons and the
// codes the file transfer service gets, Save As on the save dialog, and a question withdrawn or
// closed while that dialog is open.
#include "TransferPagerFixture.h"

#include <afxdlgs.h>

#include <functional>

namespace {

using namespace pagertest;
using Texts = std::vector<std::string>;

class PagerOverwrite : public TransferPagerFixture {
protected:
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
};

TEST_F(PagerOverwrite, TheExistingFilesFolderAndName) {
  struct Case {
    std::string path, folder, name;
  };
  const Case cases[] = {
      {"/home/u/Received/report.doc", "/home/u/Received/", "report.doc"},
      {"report.doc", "", "report.doc"},
      {"/a.b/copy", "/a.b/", "copy"},
      {"/top", "/", "top"},
  };
  for (const Case &c : cases) {
    CfrmPagerOverwrite *pager = question(c.path);
    ASSERT_NE(nullptr, pager);
    EXPECT_EQ(c.folder, text(pager->getFolder())) << c.path;
    EXPECT_EQ(c.name, text(pager->getFileName())) << c.path;
    EXPECT_EQ(kKey, pager->getTransaction());
    m_pagers->closePagersFor(EPagerKind_OVERWRITE, kKey);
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

TEST_F(PagerOverwrite, EachButtonAnswersItsCodeAndCloses) {
  CfrmPagerOverwrite *first = question("/home/u/Received/report.doc");
  EXPECT_EQ((Texts{"0:Yes", "1:Yes To All", "4:No", "2:Save As", "3:Cancel"}), buttons(first));
  EXPECT_EQ("File Transfer with: Bob", text(first->getCaption()));
  EXPECT_EQ(0, first->getCountdown()) << "no countdown";
  EXPECT_TRUE(first->needsReply());
  m_pagers->closePagersFor(EPagerKind_OVERWRITE, kKey);
  struct Case {
    UINT id;
    std::string answer;
  };
  // No is answered as 2, not as its button's id.
  const Case cases[] = {{CfrmPagerOverwrite::ID_YES, "handleFileOverwrite 12 0"},
                        {CfrmPagerOverwrite::ID_YES_TO_ALL, "handleFileOverwrite 12 1"},
                        {CfrmPagerOverwrite::ID_NO, "handleFileOverwrite 12 2"},
                        {CfrmPagerOverwrite::ID_CANCEL, "handleFileOverwrite 12 3"}};
  for (const Case &c : cases) {
    CfrmPagerOverwrite *pager = question("/home/u/Received/report.doc");
    CfrmPagerOverwrite *other = question("/home/u/Received/report.doc", kKey + 1);
    m_facade->calls.clear();
    press(pager, c.id);
    EXPECT_EQ(Texts{c.answer}, answers()) << c.id;
    EXPECT_FALSE(queued(pager)) << c.id;
    EXPECT_TRUE(queued(other)) << c.id;
    m_pagers->closePagersFor(EPagerKind_OVERWRITE, kKey + 1);
  }
}

TEST_F(PagerOverwrite, SaveAsAnswersTheNewPathWithTheOldExtension) {
  const std::string existing = writeFile("report.doc");
  CfrmPagerOverwrite *pager = question(existing);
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
  EXPECT_EQ((Texts{"handleFileSaveAs 12 " + m_received + "/copy.doc"}), answers());
  EXPECT_FALSE(queued(pager));
}

TEST_F(PagerOverwrite, ASaveAsCancelledByTheUserLeavesTheQuestion) {
  CfrmPagerOverwrite *pager = question(writeFile("report.doc"));
  {
    OwnedDialogScript script(pager->GetSafeHwnd(), [&](HWND dialog) { guitest::pressButton(dialog, IDCANCEL); });
    press(pager, CfrmPagerOverwrite::ID_SAVE_AS);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_EQ(Texts{}, answers());
  EXPECT_TRUE(queued(pager));
  EXPECT_FALSE(pager->isSaveAsOpen());
  EXPECT_TRUE(pager->needsReply()) << "still waiting for its answer";
  press(pager, CfrmPagerOverwrite::ID_NO);
  EXPECT_EQ((Texts{"handleFileOverwrite 12 2"}), answers());
}

TEST_F(PagerOverwrite, AWithdrawalWithoutADialogClosesThePager) {
  CfrmPagerOverwrite *pager = question("/home/u/Received/report.doc");
  EXPECT_TRUE(m_pagers->cancelOverwriteQuery(kKey));
  pump();
  EXPECT_FALSE(queued(pager));
  EXPECT_EQ(Texts{}, answers());
}

// The question withdrawn by the service, the sender's cancel of the transfer, and the local
// user's Cancel of the transfer, each while Save As is open: the dialog ends, nothing is
// answered from it, and the pager goes once the dialog's loop has returned.
TEST_F(PagerOverwrite, TheDialogEndsWithoutAnswerWhenTheQuestionGoesMeanwhile) {
  struct Case {
    const char *name;
    std::function<void()> meanwhile;
    Texts answers;
    bool closedAtOnce; // by the manager, or by the pager itself once the dialog has ended
  };
  const Case cases[] = {
      {"withdrawn", [&] { m_pagers->cancelOverwriteQuery(kKey); }, {}, false},
      {"the sender cancels", [&] { transferEvent(19, 0, "", kBob); }, {}, false},
      {"the local user cancels the transfer",
       [&] {
         CfrmPagerFTS *transfer = dynamic_cast<CfrmPagerFTS *>(m_pagers->findPager(EPagerKind_FTS, kKey));
         ASSERT_NE(nullptr, transfer);
         transfer->SendMessage(WM_COMMAND, MAKEWPARAM(CfrmPagerFTS::ID_CANCEL, BN_CLICKED),
                               LPARAM(transfer->getButton(0)->GetSafeHwnd()));
       },
       {"cancelFileTransactionWith 12 7"}, true},
      {"the engine closes every pager", [&] { m_pagers->destroyAllPagers(); }, {}, true},
  };
  const std::string existing = writeFile("report.doc");
  for (const Case &c : cases) {
    CfrmPagerFTS *transfer = offer({file("report.doc")});
    press(transfer, CfrmPagerFTS::ID_ACCEPT);
    CfrmPagerOverwrite *pager = question(existing);
    m_facade->calls.clear();
    bool closedInside = false, visibleInside = true;
    {
      OwnedDialogScript script(pager->GetSafeHwnd(), [&](HWND dialog) {
        c.meanwhile();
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
    EXPECT_EQ(c.answers, answers()) << c.name;
    EXPECT_FALSE(queued(pager)) << c.name;
    EXPECT_EQ(nullptr, m_pagers->findPager(EPagerKind_OVERWRITE, kKey)) << c.name;
    m_pagers->closePagersFor(EPagerKind_FTS, kKey);
  }
}

} // namespace
