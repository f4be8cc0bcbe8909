// The user commands over the recording fakes: the authentication gate, the chat's checks and
// subject prompt, the menu commands with their presence states and filters, the panes that open
// only when none is open, the compose panes' replies, and what failed service calls leave.
#include "GuiTest.h"
#include "CCEServiceActivityStrip.h"
#include "CEFrameEventsTest.h"

#include "CCECalendarSharingWnd.h"
#include "CCESharedFoldersWnd.h"
#include "CCESharedWebPagesWnd.h"
#include "CCEUIContext.h"
#include "CCEUserCommand.h"
#include "CEResource.h"
#include "NEB_CMessageBox.h"

namespace {

using cetest::CEFrameEvents;
using cetest::Lines;
using guitest::u8;

// Fixture for commands that start at the frame window. It adds four users whose presence states
// differ, so that one chosen set can show which states a command accepts: 9 away, 10 do not
// disturb, 11 idle, 12 offline. Commands come in two ways: menu() sends a menu id that works on
// the selection filled by choose(), and command() builds the object that a test hands to
// dispatchUserCommand itself.
class CEUserCommands : public CEFrameEvents {
protected:
  // The recordings are emptied last, so whatever the base set-up and the added users left in them
  // is not taken for the work of a test.
  void SetUp() override {
    CEFrameEvents::SetUp();
    addUser(9, "Cy", LUM_MMS_EUserStatus_AWAY);
    addUser(10, "Dee", LUM_MMS_EUserStatus_DND);
    addUser(11, "Eve", LUM_MMS_EUserStatus_IDLE);
    addUser(12, "Fay", LUM_MMS_EUserStatus_OFFLINE);
    context().m_userSelection.clear();
    m_fakes->reset();
    cefake::clearLog();
  }
  // The context is a singleton that outlives the fixture. Without these resets a test that
  // switched on security or the subject prompt would change how the chats and notes of the next
  // test run.
  void TearDown() override {
    context().m_bSecurityInstalled = false;
    context().setPromptForChatSubject(false);
    context().m_userSelection.clear();
    CEFrameEvents::TearDown();
  }
  static CCEUIContext &context() { return CCEUIContext::instance(); }
  // Replaces the selection. Each user is stored with the status the directory reports at this
  // moment, so addUser must come before choose; a later change of status does not reach the
  // selection here.
  void choose(std::initializer_list<unsigned int> users) {
    context().m_userSelection.clear();
    for (unsigned int user : users) {
      // Zero-initialised because the result of getUserInfo is not looked at: if it fills nothing
      // in, the status is still a defined value.
      LUM_MMS_TUserInfo info{};
      CCEUserDirectory::instance().getUserInfo(user, &info);
      context().m_userSelection.addUser(user, info.eStatus);
    }
  }
  // The bare id leaves the high word of wParam at 0, which is what a choice from a menu carries.
  void menu(UINT id) { send(WM_COMMAND, id); }
  // Builds the command on the heap with just its code and users; a test adds the message or files
  // before dispatching. No test deletes the command or touches it after dispatchUserCommand, and
  // new tests should keep to that.
  CCEUserCommand *command(int code, std::initializer_list<unsigned int> users) {
    auto *c = new CCEUserCommand;
    c->m_nCode = code;
    for (unsigned int user : users) c->m_aUsers.Add(user);
    return c;
  }
  // The log's lines that begin so; a window's messages only when asked for.
  Lines logged(const std::string &start) {
    Lines found;
    // Window messages count if the prefix itself names one or is exactly "strip". So
    // logged("strip") returns both "strip WM_NEWCHATSESSION" and "strip tab 1", while
    // logged("strip tab") returns just the tab line.
    const bool messages = start.find(" WM_") != std::string::npos || start == "strip";
    for (const std::string &line : cefake::log())
      if (line.rfind(start, 0) == 0 && (messages || line.find(" WM_") == std::string::npos)) found.push_back(line);
    return found;
  }
};

// Sends one sticky note per row and checks either that it reached the service or that the user was
// asked to authenticate.
TEST_F(CEUserCommands, TheAuthenticationGate) {
  const struct {
    bool security;
    std::initializer_list<unsigned int> users;
    // Passed to addUser as the state of user 8: with security on, 2 passes the gate and 1 does
    // not. User 7 is 2 in each row.
    int authenticated8;
    const char *asked; // nullptr: processed
  } cases[] = {
      {false, {7, 8}, 1, nullptr},                       // security off: nobody is asked
      {true, {7, 8}, 2, nullptr},                        // everyone authenticated
      {true, {7, 8}, 1, "security askToAuthenticate 8"}, // the second is not: dropped, named
      {true, {0xFFFFFFFFu, 8}, 2, nullptr},              // the own device never needs it
  };
  for (const auto &c : cases) {
    context().m_bSecurityInstalled = c.security;
    addUser(7, "Anna", 3, 0, 2);
    addUser(8, "Bo", 3, 0, c.authenticated8);
    // Emptied after the users are added, so the counts below belong to this row's dispatch.
    m_fakes->reset();
    cefake::clearLog();
    CCEUserCommand *note = command(CCEUserCommand::SendStickyNote, c.users);
    note->m_strMessage = TEXT("hi");
    m_frame->dispatchUserCommand(note);
    if (c.asked == nullptr) {
      // One call carries the note to both recipients, hence 1 and not 2.
      EXPECT_EQ(1u, answers().size()) << c.users.size();
      EXPECT_TRUE(logged("security askToAuthenticate").empty());
    } else {
      // One unauthenticated recipient holds back the whole note: user 7 would pass the gate, yet
      // gets nothing either.
      EXPECT_TRUE(answers().empty()) << c.asked;
      EXPECT_EQ((Lines{c.asked}), logged("security askToAuthenticate"));
    }
  }
}

// 1001 online users: the first 1000 are invited, the last is reported with the away, busy,
// offline and unknown ones.
TEST_F(CEUserCommands, AChatOfMoreThanAThousandOnlineUsers) {
  auto *chat = command(CCEUserCommand::CheckedChat, {});
  // 1000 up to and including 2000 makes 1001 users, one more than a session takes.
  for (unsigned int user = 1000; user < 2001; ++user) {
    addUser(user, "P", LUM_MMS_EUserStatus_ONLINE);
    chat->m_aUsers.Add(user);
  }
  // Away, do not disturb, offline, and 4242, which no addUser call here supplies. The idle user 11
  // is left out, since idle users are accepted for a chat.
  for (unsigned int user : {9u, 10u, 12u, 4242u}) chat->m_aUsers.Add(user);
  cefake::clearLog();
  m_fakes->reset();
  m_frame->dispatchUserCommand(chat);
  const Lines calls = answers();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(0u, calls[0].find("CHS createNewSession 1000,1001,"));
  // 999 commas separate 1000 ids. With the first id 1000 and the last 1999, user 2000 is the one
  // cut off.
  EXPECT_EQ(999, std::count(calls[0].begin(), calls[0].end(), ','));
  EXPECT_NE(std::string::npos, calls[0].find(",1999 "));
  // Five invalid-user messages: one for 2000, which was over the limit, and one each for 9, 10, 12
  // and 4242. The tab comes after them.
  EXPECT_EQ((Lines{"strip WM_NEWCHATSESSION", "strip WM_NEWCHATSUBJECT", "strip WM_NEWCHATINVALIDUSERS",
                   "strip WM_NEWCHATINVALIDUSERS", "strip WM_NEWCHATINVALIDUSERS", "strip WM_NEWCHATINVALIDUSERS",
                   "strip WM_NEWCHATINVALIDUSERS", "strip tab 1"}),
            logged("strip"));
}

// A user the directory cannot supply is refused and reported like an offline one, and with
// security on it needs authentication.
TEST_F(CEUserCommands, AUserWithoutARecord) {
  m_fakes->remoteUserKnown = false;
  m_frame->dispatchUserCommand(command(CCEUserCommand::CheckedChat, {7, 4242}));
  // The user without a record does not stop the chat: 7 is still invited, and 4242 accounts for
  // the single invalid-user message below.
  EXPECT_EQ((Lines{"CHS createNewSession 7 "}), answers());
  EXPECT_EQ((Lines{"strip WM_NEWCHATSESSION", "strip WM_NEWCHATSUBJECT", "strip WM_NEWCHATINVALIDUSERS",
                   "strip tab 1"}),
            logged("strip"));
  context().m_bSecurityInstalled = true;
  // Makes 7 authenticated, so that 4242 is the one user left to be asked about.
  addUser(7, "Anna", 3, 0, 2);
  m_fakes->remoteUserKnown = false;
  m_frame->dispatchUserCommand(command(CCEUserCommand::SendStickyNote, {7, 4242}));
  // The session call checked above no longer shows here, so an empty list means that the note was
  // not sent.
  EXPECT_TRUE(answers().empty());
  EXPECT_EQ((Lines{"security askToAuthenticate 4242"}), logged("security askToAuthenticate"));
}

TEST_F(CEUserCommands, TheSubjectPromptCancelledStartsNothing) {
  context().setPromptForChatSubject(true);
  // The script has to exist before the dispatch, because dispatchUserCommand does not return while
  // the prompt is open; the step runs inside the prompt's modal loop.
  guitest::ModalScript cancel({[](HWND dialog) { guitest::pressButton(dialog, IDCANCEL); }});
  m_frame->dispatchUserCommand(command(CCEUserCommand::CheckedChat, {7}));
  // Shows that the prompt really appeared. Without this check, a command that did nothing at all
  // would satisfy the two lines after it.
  EXPECT_TRUE(cancel.finished());
  EXPECT_TRUE(answers().empty());
  EXPECT_TRUE(logged("strip").empty());
  guitest::ModalScript typed({[](HWND dialog) {
    const HWND edit = ::GetDlgItem(dialog, 1213);
    // The subject goes in character by character, as typing would deliver it. Its percent sign has
    // to arrive in the session call unchanged.
    for (const char16_t c : std::u16string(u"Plans 100%")) ::SendMessage(edit, WM_CHAR, WPARAM(c), 0);
    guitest::pressButton(dialog, IDOK);
  }});
  m_frame->dispatchUserCommand(command(CCEUserCommand::CheckedChat, {7}));
  EXPECT_TRUE(typed.finished());
  EXPECT_EQ((Lines{"CHS createNewSession 7 Plans 100%"}), answers());
}

// Which chosen users each menu command takes.
TEST_F(CEUserCommands, MenuCommandsTakeTheirPresenceStates) {
  // Each row is tried with the same five users: 7, 9 away, 10 do not disturb, 11 idle and 12
  // offline. Notes also go to the away user, files to 7 and the idle one, the calendar to
  // everybody but the offline one. The print and sharing panes hold a single peer, the first user
  // left.
  const struct {
    UINT id;
    const char *line;
  } cases[] = {
      {ID_CE_SEND_STICKY_NOTE, "stickyNote lists 7,9,11"},
      {ID_CE_SEND_FILES, "sendFiles lists 7,11"},
      {ID_CE_PRINT_FILES, "printFiles host 7"},
      {ID_CE_VIEW_SHARED_FOLDERS, "sharedFolders peer 7"},
      {ID_CE_VIEW_WEB_PAGES, "sharedWebPages peer 7"},
      {ID_CE_SEND_VCARD, "sendFiles lists 7,11"},
      {ID_CE_SEND_MY_VCARD, "sendFiles lists 7,11"},
      {ID_CE_SHARE_CALENDAR, "calendar lists 7,9,10,11 mode 1"},
  };
  // The sixth argument keeps Anna in the calendar row; FiltersAAndB passes 0 there and loses her.
  addUser(7, "Anna", 3, 0, 0, 1, 1);
  for (const auto &c : cases) {
    choose({7, 9, 10, 11, 12});
    cefake::clearLog();
    // Three rows expect the same "sendFiles lists 7,11". Emptying the panes first keeps a row from
    // passing on what an earlier one left behind.
    m_frame->m_pSendFiles->openForUsers(CDWordArray());
    m_frame->m_pPrintFiles->openForPrinterHost(CDWordArray());
    menu(c.id);
    const std::string pane = std::string(c.line).substr(0, std::string(c.line).find(' '));
    // the real panes show what they took: the note and send-files their recipients, the print pane its
    // host, the sharing panes their one peer
    const Lines shown = pane == "stickyNote"       ? Lines{"stickyNote lists " + stickyNoteRecipients()}
                        : pane == "sendFiles"      ? Lines{"sendFiles lists " + sendFilesRecipients()}
                        : pane == "printFiles"     ? Lines{"printFiles host " + std::to_string(int(m_frame->m_pPrintFiles->m_hHost))}
                        : pane == "sharedFolders"  ? Lines{"sharedFolders peer " + std::to_string(m_frame->m_pSharedFolders->peer())}
                        : pane == "sharedWebPages" ? Lines{"sharedWebPages peer " + std::to_string(m_frame->m_pSharedWebPages->peer())}
                        : pane == "calendar"       ? Lines{calendarShown()}
                                                   : logged(pane + " ");
    EXPECT_EQ((Lines{c.line}), shown) << c.id;
    // Leaves the pane just opened, since the next command would open nothing while another pane is
    // up.
    m_frame->showView(7);
  }
  // Chat is checked apart from the table because it opens no pane: its result is a service call
  // with 7 and the idle 11.
  choose({7, 9, 10, 11, 12});
  m_fakes->reset();
  menu(ID_CE_CHAT);
  EXPECT_EQ((Lines{"CHS createNewSession 7,11 "}), answers());
}

// With security on, filter A drops known users who must authenticate and are not online or idle;
// the calendar share drops those who do not share a calendar, authenticated or not.
TEST_F(CEUserCommands, FiltersAAndB) {
  context().m_bSecurityInstalled = true;
  // Authenticated but without a shared calendar: Anna passes filter A and is dropped by the
  // calendar share alone.
  addUser(7, "Anna", LUM_MMS_EUserStatus_ONLINE, 0, 2, 0);
  addUser(9, "Cy", LUM_MMS_EUserStatus_AWAY, 0, 1);
  addUser(10, "Dee", LUM_MMS_EUserStatus_DND, 0, 2);
  addUser(11, "Eve", LUM_MMS_EUserStatus_IDLE, 0, 2);
  // the pane shows the first user the filter leaves: Cy (away, must authenticate) is dropped
  choose({9, 10, 11});
  menu(ID_CE_VIEW_SHARED_FOLDERS);
  EXPECT_EQ(10u, m_frame->m_pSharedFolders->peer());
  m_frame->showView(7);
  choose({7, 9, 10, 11});
  menu(ID_CE_SHARE_CALENDAR);
  // 7 is missing for want of a calendar, 9 because of being away and unauthenticated. User 10
  // stays although busy, being authenticated.
  EXPECT_EQ("calendar lists 10,11 mode 1", calendarShown());
}

TEST_F(CEUserCommands, PanesOpenOnlyWhileNoneIsOpenButChatStarts) {
  // Puts a view up first, so each pane command below finds one already open.
  m_frame->showView(1);
  choose({7});
  for (UINT id : {ID_CE_SEND_STICKY_NOTE, ID_CE_SEND_FILES, ID_CE_PRINT_FILES, ID_CE_VIEW_WEB_PAGES, ID_CE_SEND_VCARD})
    menu(id);
  // The dispatched form of the command obeys the same rule as the menu.
  m_frame->dispatchUserCommand(command(CCEUserCommand::OpenSendFiles, {7}));
  EXPECT_EQ("", sendFilesRecipients());
  EXPECT_EQ("", stickyNoteRecipients());
  // Chat needs no pane, so it starts its session and brings up its tab in spite of the open view.
  menu(ID_CE_CHAT);
  EXPECT_EQ((Lines{"CHS createNewSession 7 "}), answers());
  EXPECT_EQ((Lines{"strip tab 1"}), logged("strip tab"));
}

TEST_F(CEUserCommands, FailedServiceCallsShowNoTab) {
  // One failing call for each of the four commands dispatched below.
  m_fakes->failing = {"CHS createNewSession", "FTS startTransaction", "FTS startSharedFolderPut", "PSS sendRequest"};
  m_frame->dispatchUserCommand(command(CCEUserCommand::Chat, {7}));
  auto *files = command(CCEUserCommand::SendFiles, {7});
  files->m_aFiles.Add(TEXT("/tmp/a"));
  m_frame->dispatchUserCommand(files);
  auto *put = command(CCEUserCommand::PutSharedFiles, {7});
  put->m_aFiles.Add(TEXT("/tmp/a"));
  m_frame->dispatchUserCommand(put);
  auto *print = command(CCEUserCommand::PrintFiles, {7});
  print->m_aFiles.Add(TEXT("/tmp/a"));
  m_frame->dispatchUserCommand(print);
  // Failed calls are recorded too: four answers show that each command got as far as its service,
  // so the untouched strip is due to the failures.
  EXPECT_EQ(4u, answers().size());
  EXPECT_TRUE(logged("strip").empty());
}

TEST_F(CEUserCommands, TheComposePanesReplies) {
  // The panes are filled through their fields, as if the user had done it. Each reply below then
  // takes its data from the pane it belongs to.
  m_frame->m_pSendFiles->m_aRecipients.Add(7);
  m_frame->m_pSendFiles->m_aFiles.Add(TEXT("/tmp/a b"));
  m_frame->m_pSendFiles->m_strMessage = TEXT("take");
  m_frame->m_pPrintFiles->m_hHost = 8;
  m_frame->m_pPrintFiles->m_aFiles.Add(TEXT("/tmp/p"));
  m_frame->m_pSharedFolders->m_hUser = 8;
  m_frame->m_pSharedFolders->m_aSelectedFiles.Add(TEXT("\\\\share\\g"));
  m_frame->m_pSharedFolders->m_aPutFiles.Add(TEXT("/tmp/u"));
  m_frame->m_pSharedFolders->m_strDestination = TEXT("\\\\share\\in");
  m_frame->m_pStickyNote->m_aRecipients.Add(7);
  m_frame->m_pStickyNote->m_aRecipients.Add(8);
  m_frame->m_pStickyNote->m_strMessage = TEXT("note");
  const struct {
    // A pointer because these message numbers are variables, not constants; the number is read
    // when the row is sent.
    UINT *message;
    WPARAM button;
    const char *call; // nullptr: none
    bool transferShown;
  } cases[] = {
      {&WM_FILEDIALOGREPLY, 1023, "FTS startTransaction 7 /tmp/a b take", true},
      {&WM_FILEDIALOGREPLY, 1018, nullptr, false},
      {&WM_PRINTFILEDIALOGREPLY, 1180, "PSS sendRequest 8 /tmp/p", true},
      {&WM_SHAREDFILEDIALOGREPLY, 1042, "FTS getSharedFiles 8 \\\\share\\g", true},
      {&WM_SHAREDFILEDIALOGREPLY, 1182, "FTS startSharedFolderPut 8 /tmp/u [] \\\\share\\in", true},
      {&WM_MESSAGEDIALOGREPLY, 1023, "IMS sendInstantMsg 7,8 note null null", false},
      {&WM_MESSAGEDIALOGREPLY, 1018, nullptr, false},
      {&WM_CALENDARDIALOGREPLY, 1023, nullptr, false},
      {&WM_SHAREDWEBPAGEDIALOGREPLY, 1023, nullptr, false},
  };
  for (const auto &c : cases) {
    // Each row starts with a view up and no tab selected, so a selected tab 0 or a hidden view
    // afterwards is the doing of this one reply.
    m_frame->showView(0);
    m_frame->m_pActivityStrip->setCurSel(-1); // no tab shown
    cefake::clearLog();
    m_fakes->reset();
    send(*c.message, c.button);
    EXPECT_EQ(c.call ? Lines{c.call} : Lines{}, answers()) << c.button;
    EXPECT_EQ(c.transferShown, m_frame->m_pActivityStrip->getCurSel() == 0) << c.button;
    // Holds for each row, also for 1018 and for the calendar and web page replies, which make no
    // call.
    EXPECT_EQ(FALSE, m_frame->m_bViewShown) << "back to the activity strip";
  }
}

// The pager's reply buttons: a new sticky note for the sender, or a chat opened by the note.
TEST_F(CEUserCommands, RepliesToAStickyNote) {
  m_fakes->notes = {{u"let's talk", u"", 7}};
  send(WM_IMS_MESSAGEARRIVED, 0);
  press(only(), 1057);
  EXPECT_TRUE(pagers().empty());
  // The sender of the arrived note, 7, has become the recipient of the new one.
  EXPECT_EQ("7", stickyNoteRecipients());
  // Leaves the note pane before the second half, which sets up and delivers the note afresh.
  m_frame->showView(7);
  m_fakes->notes = {{u"let's talk", u"", 7}};
  send(WM_IMS_MESSAGEARRIVED, 0);
  cefake::clearLog();
  m_fakes->reset();
  press(only(), 1058);
  EXPECT_TRUE(pagers().empty());
  EXPECT_EQ((Lines{"CHS createNewSession 7 "}), answers());
  // Compared with a chat started from the menu, there is one more message, WM_NEWCHATUSERLINE,
  // which brings the note into the chat after the subject.
  EXPECT_EQ((Lines{"strip WM_NEWCHATSESSION", "strip WM_NEWCHATSUBJECT", "strip WM_NEWCHATUSERLINE",
                   "strip tab 1"}),
            logged("strip"));
}

TEST_F(CEUserCommands, SendMyVCardWithoutAVCardExplainsAndSendsNothing) {
  m_fakes->vCardPresent = 0;
  choose({7});
  std::string text;
  guitest::ModalScript script({[&](HWND) {
    HWND box = nullptr;
    // The box is looked up by its title while messages are pumped. The limit of 2000 turns a box
    // that does not appear into a failure instead of an endless wait.
    for (int i = 0; i < 2000 && box == nullptr; ++i) {
      box = FindWindow(nullptr, TEXT("vCard File"));
      if (box == nullptr) uihost::pump();
    }
    ASSERT_NE(nullptr, box);
    // A window of another class leaves text empty, and the check of its beginning then fails.
    if (auto *shown = dynamic_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(box))) text = u8(shown->text());
    guitest::pressButton(box, IDOK);
  }});
  menu(ID_CE_SEND_MY_VCARD);
  EXPECT_EQ(0u, text.find("The information in your vCard is incomplete."));
  EXPECT_EQ("", sendFilesRecipients());
  // The question whether a vCard exists is the sole call made; no transfer follows it.
  EXPECT_EQ((Lines{"MMS isVCardPresent"}), answers());
}

} // namespace
