// The frame's answers to the services' events over the recording fakes of its services: which
// pager each event shows (kind, request, text, icon, buttons, blink, countdown), how later events
// keep open pagers in step, and what each button and countdown answers the service.
#include "CCEServiceActivityStrip.h"
#include "CEFrameEventsTest.h"
#include "CEHelpers.h"
#include "LinkBoxes.h"
#include "UiTest.h"
#include "shellapi.h"

#include <chrono>
#include <functional>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using cetest::CEFrameEvents;
using cetest::Lines;
using cetest::buttonIds;
using cetest::w;
using guitest::u8;

TEST_F(CEFrameEvents, AChatInvitationIsAKindEightPagerWithTheInvitersCountdown) {
  invite(31, 7, u"Lunch", 45);
  CCEPagerWnd *pager = only();
  ASSERT_NE(nullptr, pager);
  EXPECT_EQ(8, pager->getKind());
  EXPECT_EQ(31u, pager->m_hRequest);
  EXPECT_EQ(7u, pager->m_hUser);
  EXPECT_EQ("Re: ^BLunch^B\n^b^BAnna^B^b invites you to chat. Do you accept?%s", u8(pager->getText()));
  EXPECT_EQ(0, pager->getIcon());
  EXPECT_EQ((std::vector<UINT>{1050, 1051}), buttonIds(pager));
  EXPECT_EQ(1, pager->isFlashing());
  EXPECT_EQ(45, pager->getCountdown());
  EXPECT_EQ((std::vector<unsigned>{7}), pager->m_aUsers);

  // A new subject replaces the kept one; the text stays.
  auto *update = new CEChsTextRecord;
  update->hSession = 31;
  update->text = CERecordText(u"Dinner");
  send(WM_CHS_SUBJECTUPDATE, WPARAM(update));
  ASSERT_EQ(1u, pager->m_aStrings.size());
  EXPECT_EQ("Dinner", u8(pager->m_aStrings[0]));

  // Accepting: the strip hears of the session and its subject, shows the chat tab, and the
  // service gets ACCEPTED.
  m_fakes->reset();
  cefake::clearLog();
  press(pager, 1050);
  EXPECT_TRUE(pagers().empty());
  EXPECT_TRUE(logHas("strip WM_NEWCHATSESSION"));
  EXPECT_TRUE(logHas("strip WM_NEWCHATSUBJECT"));
  EXPECT_TRUE(logHas("strip tab 1"));
  EXPECT_EQ((Lines{"CHS respondToInvitation 31 0"}), answers());
}

TEST_F(CEFrameEvents, AcceptingAChatMarksTheOpenComposePaneToKeepItsContents) {
  const struct {
    int view;
    bool kept;
  } cases[] = {{0, true}, {2, true}, {3, true}, {1, false}, {5, false}};
  for (const auto &c : cases) {
    m_frame->m_pSendFiles->m_bKeepContents = m_frame->m_pPrintFiles->m_bKeepContents =
        m_frame->m_pStickyNote->m_bKeepContents = FALSE;
    m_frame->showView(c.view);
    invite(40, 7, u"", 30);
    press(only(), 1050);
    const BOOL kept = c.view == 0   ? m_frame->m_pSendFiles->m_bKeepContents
                      : c.view == 2 ? m_frame->m_pPrintFiles->m_bKeepContents
                                    : m_frame->m_pStickyNote->m_bKeepContents;
    EXPECT_EQ(c.kept, kept != FALSE) << c.view;
  }
}

TEST_F(CEFrameEvents, AnInvitationCancelledByTheInviterClosesWithoutAnswer) {
  invite(32, 7, u"", 30);
  auto *status = new CEChsUserStatusRecord;
  status->hSession = 32;
  status->hUser = 7;
  status->eStatus = LUM_CHS_EChatUserStatuses(8);
  send(WM_CHS_USERSTATUS, WPARAM(status));
  EXPECT_TRUE(pagers().empty());
  EXPECT_TRUE(answers().empty());
}

// Time-outs answer for kinds 8, 0 and 18 only; every pager closes.
TEST_F(CEFrameEvents, TimeOutsAnswerTheirServices) {
  invite(50, 7, u"", 30);
  timeOut(only());
  offer(51, 8, {{"a.txt", 10}});
  timeOut(only());
  authRequest(52, 7);
  timeOut(only());
  send(WM_ALERT_MAXIMUMCOUNT, 9);
  timeOut(only());
  EXPECT_TRUE(pagers().empty());
  EXPECT_EQ((Lines{"CHS respondToInvitation 50 2", "FTS replyTransaction 51 3 null", "MMS controlAuthentication 52 2 0"}),
            answers());
}

TEST_F(CEFrameEvents, OffersByButton) {
  const struct {
    UINT button;
    const char *answer;
    bool transferShown;
  } cases[] = {{1050, "FTS replyTransaction 60 0 null", true},
               {1007, "FTS replyTransaction 60 1 null", false},
               {1051, "FTS replyTransaction 60 2 null", false}};
  for (const auto &c : cases) {
    m_frame->m_pActivityStrip->setCurSel(-1); // no tab shown
    offer(60, 8, {{"\\My Documents\\a.txt", 10}, {"b.txt", 20}});
    cefake::clearLog();
    m_fakes->reset();
    press(only(), c.button);
    EXPECT_TRUE(pagers().empty());
    EXPECT_EQ((Lines{c.answer}), answers());
    EXPECT_EQ(c.transferShown, logHas("strip WM_NEWFILETRANSFER")) << c.button;
    EXPECT_EQ(c.transferShown, m_frame->m_pActivityStrip->getCurSel() == 0) << c.button;
  }
}

TEST_F(CEFrameEvents, AnOfferNamesItsItemsAndOffersEmailOnlyWithoutFolders) {
  addUser(9, "Cy", 3, 1);
  offer(61, 9, {{"x\\a.txt", 10}});
  CCEPagerWnd *pager = only();
  ASSERT_NE(nullptr, pager);
  EXPECT_EQ(0, pager->getKind());
  EXPECT_EQ(9u, pager->m_hUser);
  EXPECT_EQ((std::vector<UINT>{1050, 1051, 1007}), buttonIds(pager));
  EXPECT_EQ(95, pager->getMaxHeight());
  EXPECT_EQ(40, pager->getCountdown());
  EXPECT_EQ("x\\a.txt", u8(pager->m_aStrings.at(0)));
  press(pager, 1051);
  offer(62, 9, {{"folder", 0}}, true);
  EXPECT_EQ((std::vector<UINT>{1050, 1051}), buttonIds(only()));
  press(only(), 1051);
  offer(63, 8, {{"a", 1}});
  EXPECT_EQ((std::vector<UINT>{1050, 1051}), buttonIds(only()));
}

// The receive folder's free space against the sum of an offer's sizes, which passes 4 GB: two
// files of the largest size fill the space the folder's disk reports to the byte, a third is
// more than it holds. The disk's figure is the test's own, whatever the machine has free.
TEST_F(CEFrameEvents, AnOfferOverTheReceiveFoldersFreeSpaceWarns) {
  const std::filesystem::path folder = home.path() / "received";
  std::filesystem::create_directories(folder);
  m_fakes->receiveFolder = win32::toUtf16(folder.string().c_str());
  const unsigned long long largest = 0xFFFFFFFFull;
  struct FreeSpace {
    explicit FreeSpace(unsigned long long bytes) { shell::setFreeSpaceForTests(bytes); }
    ~FreeSpace() { shell::setFreeSpaceForTests(std::nullopt); }
  } free(2 * largest);
  const struct {
    size_t files;
    bool warns;
  } cases[] = {{3, true}, {2, false}};
  for (const auto &c : cases) {
    offer(70, 8, std::vector<std::pair<const char *, unsigned>>(c.files, {"f", unsigned(largest)}));
    EXPECT_EQ(c.warns, u8(only()->getText()).find("not enough free space") != std::string::npos) << c.files;
    EXPECT_EQ(c.warns ? 300 : 40, only()->getCountdown());
    press(only(), 1051);
  }
}

TEST_F(CEFrameEvents, OverwriteQuestionsByButtonAndTheFinishThatClosesThem) {
  const struct {
    UINT button;
    const char *answer;
  } cases[] = {{1053, "FTS handleFileOverwrite 80 0"}, {7, "FTS handleFileOverwrite 80 2"},
               {1018, "FTS handleFileOverwrite 80 3"}};
  for (const auto &c : cases) {
    auto *query = new CEOverwriteQueryRecord;
    query->hTransaction = 80;
    query->hUser = 8;
    query->folder = w("/tmp/in");
    query->path = w("/tmp/in/b%.txt");
    send(WM_FTS_OVERWRITEQUERY, WPARAM(query));
    delete query;
    CCEPagerWnd *pager = only();
    ASSERT_NE(nullptr, pager);
    EXPECT_EQ(2, pager->getKind());
    EXPECT_EQ(DWORD(-2), pager->m_hUser);
    EXPECT_EQ("^Bb%%.txt^B already exists in the location that you have chosen.  Overwrite?", u8(pager->getText()));
    std::vector<std::string> captions;
    for (const CPagerButton &b : pager->getButtons()) captions.push_back(u8(b.caption));
    EXPECT_EQ((std::vector<std::string>{"&Yes", "Save As", "&No", "&Cancel"}), captions);
    EXPECT_EQ((std::vector<UINT>{1053, 1054, 7, 1018}), buttonIds(pager));
    ASSERT_EQ(4u, pager->m_aStrings.size());
    EXPECT_EQ("b%.txt", u8(pager->m_aStrings[1]));
    EXPECT_EQ("/tmp/in\\", u8(pager->m_aStrings[3]));
    m_fakes->reset();
    press(pager, c.button);
    EXPECT_TRUE(pagers().empty());
    EXPECT_EQ((Lines{c.answer}), answers());
  }
  // A finished transfer closes its offer and its overwrite question.
  offer(81, 8, {{"a", 1}});
  auto *query = new CEOverwriteQueryRecord;
  query->hTransaction = 81;
  query->path = w("/tmp/in/a");
  send(WM_FTS_OVERWRITEQUERY, WPARAM(query));
  delete query;
  offer(82, 8, {{"c", 1}});
  EXPECT_EQ(3u, pagers().size());
  auto *finish = new CEFtsStatusRecord;
  finish->hTransaction = 81;
  finish->eStatus = LUM_FTS_EStatus(10);
  send(WM_FTS_STATUS, WPARAM(finish));
  ASSERT_EQ(1u, pagers().size());
  EXPECT_EQ(82u, pagers()[0]->m_hRequest);
}

// A tap reaches the frame behind the events queued before it. When they close the tapped pager
// and open another (often where the closed one lived), the tap answers nothing and the new pager
// stays up: an offer or a request the user never saw is never accepted.
TEST_F(CEFrameEvents, ATapOnAPagerClosedMeanwhileAnswersNoNewerPager) {
  const struct {
    const char *opened;
    int kind;
    std::function<void()> open;
  } cases[] = {
      {"a file offer", 0, [this] { offer(90, 8, {{"a.txt", 10}}); }},
      {"an authentication request", 18, [this] { authRequest(90, 8); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.opened);
    invite(110, 7, u"", 30);
    CCEPagerWnd *tapped = only();
    ASSERT_NE(nullptr, tapped);
    answers();
    // the inviter's cancel and the new event wait in the frame's queue when the user taps Accept
    // on the pager still shown: its command comes third
    auto *cancelled = new CEChsUserStatusRecord;
    cancelled->hSession = 110;
    cancelled->hUser = 7;
    cancelled->eStatus = LUM_CHS_EChatUserStatuses(8);
    ::PostMessage(m_hwnd, WM_CHS_USERSTATUS, WPARAM(cancelled), 0);
    queued = true;
    c.open();
    queued = false;
    tapped->SendMessage(WM_COMMAND, MAKEWPARAM(1050, BN_CLICKED), LPARAM(tapped->button(1050)->m_hWnd));
    uihost::pump();
    EXPECT_EQ(Lines{}, answers());
    ASSERT_EQ(1u, pagers().size());
    EXPECT_EQ(c.kind, pagers()[0]->getKind());
    EXPECT_EQ(90u, pagers()[0]->m_hRequest);
    EXPECT_TRUE(pagers()[0]->IsWindowVisible());
    timeOut(pagers()[0]);
    answers();
  }
}

TEST_F(CEFrameEvents, AuthenticationRequestsAndTheStatusesThatWithdrawThem) {
  authRequest(90, 7);
  CCEPagerWnd *pager = only();
  ASSERT_NE(nullptr, pager);
  EXPECT_EQ(18, pager->getKind());
  EXPECT_EQ("^b^BAnna^B^b wishes to authenticate with you.  Do you accept?", u8(pager->getText()));
  EXPECT_EQ(25, pager->getCountdown());
  EXPECT_TRUE(logHas("security onAuthenticationRequest"));
  press(pager, 1051);
  EXPECT_EQ((Lines{"MMS controlAuthentication 90 1 0"}), answers());
  authRequest(91, 7);
  press(only(), 1050);
  EXPECT_EQ((Lines{"MMS controlAuthentication 91 0 0"}), answers());

  // Cancelled on either side or the peer gone: the waiting pager closes, the manager never sees it.
  for (int status : {6, 7, 8, 3}) {
    authRequest(92, 7);
    cefake::clearLog();
    auto *record = new CEAuthStatusRecord;
    record->hTransaction = 92;
    record->eAuthStatus = LUM_MMS_EAuthStatuses(status);
    send(WM_SEC_AUTHSTATUS, WPARAM(record));
    const bool withdrawn = status != 3;
    EXPECT_EQ(withdrawn, pagers().empty()) << status;
    EXPECT_EQ(!withdrawn, logHas("security onAuthenticationStatus")) << status;
    while (!pagers().empty()) press(pagers().back(), 1051);
  }
}

TEST_F(CEFrameEvents, AlertsShowTheirLimitAndAnUnknownCodeNothing) {
  m_frame->OnAlertMaximumCount(3, 0);
  EXPECT_TRUE(pagers().empty());
  for (int code : {4, 5, 9, 11, 14}) {
    send(WM_ALERT_MAXIMUMCOUNT, WPARAM(code));
    CCEPagerWnd *pager = only();
    ASSERT_NE(nullptr, pager);
    EXPECT_EQ(code, pager->getKind());
    EXPECT_EQ(2, pager->getIcon());
    EXPECT_EQ((std::vector<UINT>{1056}), buttonIds(pager));
    EXPECT_EQ(0, pager->getCountdown());
    press(pager, 1056);
  }
  EXPECT_TRUE(answers().empty());
}

// Sticky notes are read until the service has no more; each is a kind-10 pager whose reply
// buttons follow the sender's presence.
TEST_F(CEFrameEvents, StickyNotesAndTheirSendersPresence) {
  m_fakes->notes = {{u"see 50%s", u"", 7}, {u"second", u"", 8}};
  send(WM_IMS_MESSAGEARRIVED, 0);
  ASSERT_EQ(2u, pagers().size());
  CCEPagerWnd *note = pagers()[0];
  EXPECT_EQ(10, note->getKind());
  EXPECT_EQ(7u, note->m_hUser);
  EXPECT_EQ(110, note->getMaxHeight());
  EXPECT_EQ("see 50%s", u8(note->m_aStrings.at(0)));
  const std::string text = u8(note->getText());
  EXPECT_EQ(0u, text.find("^bSticky Note from ^BAnna^B:^b\n^B"));
  EXPECT_NE(std::string::npos, text.find("^B%s\nsee 50%%s"));
  EXPECT_EQ((std::vector<UINT>{1057, 1058, 1056}), buttonIds(note));

  addUser(7, "Anna", 2);
  send(WM_USER_INFOCHANGE, 7, 1);
  EXPECT_FALSE(note->isButtonEnabled(1057));
  EXPECT_FALSE(note->isButtonEnabled(1058));
  EXPECT_TRUE(pagers()[1]->isButtonEnabled(1057));
  addUser(7, "Anna", 3);
  send(WM_USER_INFOCHANGE, 7, 1);
  EXPECT_TRUE(note->isButtonEnabled(1057));
  EXPECT_TRUE(note->isButtonEnabled(1058));
}

// Each answer of a file offer and of a sticky note reads as its word beside its picture, so a
// user cannot take Decline for Accept; the bands as the frame shows them.
TEST_F(CEFrameEvents, AnswersReadAsWordsBesideTheirPictures) {
  auto words = [](CCEPagerWnd *pager) {
    std::vector<std::string> out;
    for (UINT id : buttonIds(pager)) {
      CString text;
      pager->button(id)->GetWindowText(text);
      out.push_back(u8(text));
    }
    return out;
  };
  addUser(9, "Cy", 3, 1);
  offer(64, 9, {{"report.txt", 10}});
  CCEPagerWnd *offered = only();
  ASSERT_NE(nullptr, offered);
  EXPECT_EQ((std::vector<std::string>{"Accept", "Decline", "E-mail"}), words(offered));
  offered->hideFloatingCopy();
  uihost::pump();
  uitest::expectGolden(uihost::captureScreen(), "frame_offer_band", true);
  press(offered, 1051);

  m_fakes->notes = {{u"see you at noon", u"", 7}};
  send(WM_IMS_MESSAGEARRIVED, 0);
  CCEPagerWnd *note = only();
  ASSERT_NE(nullptr, note);
  EXPECT_EQ((std::vector<std::string>{"Reply", "Chat", "Close"}), words(note));
  // the note's time of arrival, fixed for the picture
  note->setText(w("^bSticky Note from ^BAnna^B:^b\n^B12:30  3/14/27^B\nsee you at noon"), 4);
  note->hideFloatingCopy();
  uihost::pump();
  uitest::expectGolden(uihost::captureScreen(), "frame_note_band", true);
}

// A note from a user whose record has not reached the directory yet names the sender as the
// membership service knows it; its replies wait for the record, and then follow its presence.
TEST_F(CEFrameEvents, ANoteFromAUserTheDirectoryDoesNotKnowYetWaitsForTheRecordToReply) {
  const struct {
    int status;
    bool replies;
  } cases[] = {{3, true}, {0, true}, {2, false}};
  // The directory lives as long as the process: each sender is new to it.
  static unsigned int s_lastSender = 200;
  for (const auto &c : cases) {
    const unsigned int sender = ++s_lastSender;
    cetest::copyName(m_fakes->remoteUser.wszFriendlyName, "Cy");
    m_fakes->notes = {{u"hello", u"", sender}, {u"from Anna", u"", 7}};
    send(WM_IMS_MESSAGEARRIVED, 0);
    ASSERT_EQ(2u, pagers().size());
    CCEPagerWnd *note = pagers()[0];
    CCEPagerWnd *known = pagers()[1];
    EXPECT_EQ(0u, u8(note->getText()).find("^bSticky Note from ^BCy^B:^b")) << u8(note->getText());
    EXPECT_FALSE(note->isButtonEnabled(1057));
    EXPECT_FALSE(note->isButtonEnabled(1058));
    EXPECT_TRUE(note->isButtonEnabled(1056));
    EXPECT_TRUE(known->isButtonEnabled(1057));

    // Another user's record changes nothing; the sender's own enables the replies unless offline.
    addUser(sender + 1000, "Dee", 3);
    uihost::pump();
    EXPECT_FALSE(note->isButtonEnabled(1057));
    addUser(sender, "Cy", c.status);
    uihost::pump();
    EXPECT_EQ(c.replies, note->isButtonEnabled(1057) != FALSE) << c.status;
    EXPECT_EQ(c.replies, note->isButtonEnabled(1058) != FALSE) << c.status;
    EXPECT_TRUE(known->isButtonEnabled(1058));
    while (!pagers().empty()) press(pagers().back(), 1056);
  }
}

// Replying while the send files, shared folders or sticky note pane is open shows why not, in a
// kind-12 pager; the note stays.
TEST_F(CEFrameEvents, ReplyingToANoteWhileAComposePaneIsOpen) {
  const struct {
    int view;
    const char *notice;
  } cases[] = {{0, "Currently, you are in the middle of a Send Files request."},
               {1, "Currently, you are in the middle of viewing shared files."},
               {3, "Currently, you are in the middle of an Sticky Note request."},
               {5, nullptr}};
  for (const auto &c : cases) {
    m_fakes->notes = {{u"hi", u"", 7}};
    send(WM_IMS_MESSAGEARRIVED, 0);
    CCEPagerWnd *note = only();
    m_frame->showView(c.view);
    press(note, 1057);
    if (c.notice == nullptr) {
      EXPECT_EQ(1u, pagers().size());
    } else {
      ASSERT_EQ(2u, pagers().size());
      EXPECT_EQ(note, pagers()[0]);
      EXPECT_EQ(12, pagers()[1]->getKind());
      EXPECT_EQ(0u, u8(pagers()[1]->getText()).find(c.notice));
    }
    while (!pagers().empty()) press(pagers().back(), 1056);
    m_frame->showView(7);
  }
}

TEST_F(CEFrameEvents, GroupQuestionsClosePagersOfTheirKindFirst) {
  CString name = w("Team ^1");
  send(WM_QUERYGROUPDELETE, WPARAM(&name));
  send(WM_GROUPALREADYEXISTS, WPARAM(new CString(w("Team"))));
  ASSERT_EQ(1u, pagers().size());
  EXPECT_EQ(16, pagers()[0]->getKind());
  send(WM_QUERYGROUPDELETE, WPARAM(&name));
  ASSERT_EQ(1u, pagers().size());
  CCEPagerWnd *question = pagers()[0];
  EXPECT_EQ("Are you sure you want to delete the ^b^BTeam ^^1^B^b group?", u8(question->getText()));
  cefake::clearLog();
  press(question, 1053);
  EXPECT_TRUE(pagers().empty());
  EXPECT_TRUE(logHas("userList WM_DELETEGROUP"));
}

TEST_F(CEFrameEvents, MeetingRequestsAndTheirAnswers) {
  for (UINT button : {1050u, 1051u}) {
    auto *request = new CEPdsMeetingRequestRecord;
    request->hPeer = 8;
    request->hAppID = 100;
    send(WM_PDS_MEETINGREQUEST, WPARAM(request));
    CCEPagerWnd *pager = only();
    ASSERT_NE(nullptr, pager);
    EXPECT_EQ(19, pager->getKind());
    EXPECT_EQ(0u, u8(pager->getText()).find("^b^BBo^B^b has sent you the following meeting request. Do you accept?"));
    press(pager, button);
    EXPECT_EQ((Lines{"PDS replyMeetingRequest 100 " + std::string(button == 1050 ? "0" : "1")}), answers());
  }
  auto *reply = new CEPdsMeetingRequestRecord;
  reply->hPeer = 8;
  reply->eReply = NEB_PDS_EMeetingRequestReply(1);
  send(WM_PDS_MEETINGREQUESTREPLY, WPARAM(reply));
  EXPECT_EQ(20, only()->getKind());
  EXPECT_EQ(0u, u8(only()->getText()).find("^b^BBo^B^b has declined the following meeting request: "));
  press(only(), 1051);
  auto *failed = new CEPdsRequestFailedRecord;
  failed->hPeer = 8;
  failed->eReason = NEB_PDS_ERequestFailedReason(4);
  send(WM_PDS_REQUESTFAILED, WPARAM(failed));
  uihost::pump(); // the calendar pane is posted the record, and frees it
  EXPECT_EQ(21, only()->getKind());
  EXPECT_EQ("An error occurred while attempting to locally save a meeting request from ^b^BBo^B^b.",
            u8(only()->getText()));
}

// The Save As dialog of an overwrite question, driven as the user would.
class CEFrameSaveAs : public CEFrameEvents {
protected:
  void SetUp() override {
    CEFrameEvents::SetUp();
    folder = home.documentsDir() / "in";
    std::filesystem::create_directories(folder);
    auto *query = new CEOverwriteQueryRecord;
    query->hTransaction = 83;
    query->hUser = 8;
    query->folder = w(folder.string().c_str());
    query->path = w((folder / "b.txt").string().c_str());
    send(WM_FTS_OVERWRITEQUERY, WPARAM(query));
    delete query;
    m_fakes->reset();
    cefake::clearLog();
  }
  // The window of that caption once it is up.
  static HWND waitFor(const TCHAR *caption) {
    for (int i = 0; i < 2000; ++i) {
      if (HWND found = FindWindow(nullptr, caption)) return found;
      uihost::pump();
    }
    return nullptr;
  }
  // The name as typed: the dialog adds the extension of the file's type.
  static std::function<void(HWND)> saveUnder(const char *name) {
    return [name](HWND) {
      HWND dialog = waitFor(TEXT("Save As A Different Name"));
      ASSERT_NE(nullptr, dialog);
      SetWindowText(GetDlgItem(dialog, 1006), w(name));
      uihost::pump();
      guitest::pressButton(dialog, IDOK);
    };
  }
  static void cancelDialog(HWND) {
    HWND dialog = waitFor(TEXT("Save As A Different Name"));
    ASSERT_NE(nullptr, dialog);
    guitest::pressButton(dialog, IDCANCEL);
  }
  std::filesystem::path folder;
};

TEST_F(CEFrameSaveAs, TheSamePathInAnotherCaseAnswersYes) {
  guitest::ModalScript script({saveUnder("B")});
  press(only(), 1054);
  EXPECT_TRUE(pagers().empty());
  EXPECT_EQ((Lines{"FTS handleFileOverwrite 83 0"}), answers());
}

TEST_F(CEFrameSaveAs, AnotherNameTellsTheStripThenTheService) {
  guitest::ModalScript script({saveUnder("c")});
  press(only(), 1054);
  EXPECT_TRUE(pagers().empty());
  EXPECT_TRUE(logHas("strip WM_FTS_FILESAVEASUPDATE"));
  EXPECT_EQ((Lines{"FTS handleFileSaveAs 83 " + (folder / "c.txt").string()}), answers());
}

TEST_F(CEFrameSaveAs, CancelLeavesTheQuestionOpen) {
  guitest::ModalScript script({cancelDialog});
  press(only(), 1054);
  ASSERT_EQ(1u, pagers().size());
  EXPECT_EQ(2, pagers()[0]->getKind());
  EXPECT_TRUE(answers().empty());
}

// A transfer that finishes while the dialog is open ends the dialog and takes both pagers.
TEST_F(CEFrameSaveAs, AFinishWhileTheDialogIsOpenClosesItAndBothPagers) {
  offer(83, 8, {{"b.txt", 1}});
  ASSERT_EQ(2u, pagers().size());
  m_fakes->reset();
  CCEPagerWnd *question = pagers()[0];
  auto *finish = new CEFtsStatusRecord;
  finish->hTransaction = 83;
  finish->eStatus = LUM_FTS_EStatus(10);
  ::PostMessage(m_hwnd, WM_FTS_STATUS, WPARAM(finish), 0);
  press(question, 1054);
  EXPECT_TRUE(pagers().empty());
  EXPECT_EQ(nullptr, FindWindow(nullptr, TEXT("Save As A Different Name")));
  EXPECT_TRUE(answers().empty());
}

// A folder the program cannot write to: the error box, the question stays, the peer hears nothing.
TEST_F(CEFrameSaveAs, AFolderThatCannotBeWrittenKeepsTheQuestion) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  bool boxShown = false;
  guitest::ModalScript script({saveUnder("c"), [&](HWND) {
                                 HWND box = waitFor(TEXT("Save As A Different Name"));
                                 ASSERT_NE(nullptr, box);
                                 boxShown = true;
                                 guitest::pressButton(box, IDOK);
                               }});
  press(only(), 1054);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_TRUE(boxShown);
  ASSERT_EQ(1u, pagers().size());
  EXPECT_EQ(2, pagers()[0]->getKind());
  EXPECT_TRUE(answers().empty());
}

// A window that is not one of the frame's pagers is ignored, the pager's object address too.
TEST_F(CEFrameEvents, ACommandForAnUnknownPagerDoesNothing) {
  invite(110, 7, u"", 30);
  CCEPagerWnd *pager = only();
  send(WM_PAGERCOMMAND, 1050, LPARAM(pager));
  send(WM_PAGERCOMMAND, 1050, LPARAM(m_frame->m_hWnd));
  send(WM_PAGERTIMEOUT, 0, 12345);
  EXPECT_EQ(1u, pagers().size());
  EXPECT_TRUE(answers().empty());
}

} // namespace

namespace {

// A pager's links reach the browser through the frame, each as the address its text stands for:
// the picture's link and a web link open, "javascript:x" opens nothing and says so in a box. The
// browser is the handler our registry names for the scheme, a script that notes each address it
// is given.
TEST_F(CEFrameEvents, APagersLinksOpenOnlyAllowedAddresses) {
  const std::filesystem::path handler = home.path() / "browser.sh";
  const std::filesystem::path opened = home.path() / "opened.txt";
  std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
  std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
  for (const char *scheme : {"http", "file", "javascript"}) {
    HKEY key = nullptr;
    const std::u16string path = win32::toUtf16(std::string("Software\\Classes\\") + scheme + "\\shell\\open\\command");
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    const std::u16string command = win32::toUtf16("\"" + handler.string() + "\" \"%1\"");
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(command.c_str()),
                   DWORD((command.size() + 1) * 2));
    RegCloseKey(key);
  }
  // a received picture, kept in the application's data folder
  LUM_CString data;
  LUM_CApp::getInstance()->getAppDataDir(data);
  const std::filesystem::path picture = std::filesystem::path(win32::toUtf8(static_cast<const TCHAR *>(data))) / "note 1.bmp";
  {
    unsigned char h[54] = {'B', 'M'};
    h[10] = 54;
    h[14] = 40;
    h[18] = 4;
    h[22] = 4;
    h[26] = 1;
    h[28] = 24;
    std::ofstream out(picture, std::ios::binary);
    out.write(reinterpret_cast<const char *>(h), sizeof h);
    out << std::string(48, '\x60');
  }
  CCEPagerWnd *pager = m_frame->createPager(10, 0, 7);
  ASSERT_NE(nullptr, pager);
  pager->setText(TEXT("A note ^h[Click to view Image]^h ^hjavascript:x^h ^hhttp://www.example.org/a;b&c^h"), 0);
  pager->setImage(w(picture.string().c_str()));
  m_frame->addPager(pager, FALSE, TRUE);
  for (int link = 0; link < 3; ++link) {
    const CString url = pager->textControl().textFormat().getLinkUrl(link);
    NEB_NMEDITLINK notice{};
    notice.hdr.hwndFrom = pager->textControl().m_hWnd;
    notice.hdr.idFrom = 1000;
    notice.hdr.code = NEB_EN_LINKCLICK;
    notice.url = url;
    notice.link = link;
    const std::vector<std::string> boxes = linkboxes::boxesOf([&] { pager->SendMessage(WM_NOTIFY, 1000, LPARAM(&notice)); });
    // the one that opens nothing says so
    EXPECT_EQ(link == 1 ? 1u : 0u, boxes.size()) << link;
  }
  // each address opens in a process of its own: in either order
  Lines expected{u8(MakeFileUrl(w(picture.string().c_str()))), "http://www.example.org/a;b&c"};
  std::sort(expected.begin(), expected.end());
  Lines got;
  for (int i = 0; i < 500 && got.size() < expected.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    got.clear();
    std::ifstream in(opened);
    for (std::string line; std::getline(in, line);) got.push_back(line);
  }
  std::sort(got.begin(), got.end());
  EXPECT_EQ(expected, got);
}

} // namespace
