// The frame's commands: their states by selection and service, exit with and without running
// transfers, the title with the room, the address dialogs, and the support file written by the
// diagnostic stand-in in a process of its own.
#include "CEFrameCommandsTest.h"

#include "CCEAddRemoteDeviceDlg.h"
#include "CCEServiceActivityStrip.h"
#include "CEResource.h"

namespace {

using cetest::CEFrameCommands;
using cetest::CommandState;
using cetest::WindowScript;
using cetest::box;
using cetest::postButton;
using cetest::Lines;
using cetest::w;
using guitest::u8;

CCEUIContext &context() { return CCEUIContext::instance(); }

// Serves the window's queue; true when a quit came by.
bool quitPosted() {
  // The queue is emptied completely: a WM_QUIT is noted and not dispatched, and the messages
  // behind it are still served. Because it is removed, the next call reports only a quit posted
  // since.
  MSG message{};
  bool quit = false;
  while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      quit = true;
      continue;
    }
    DispatchMessage(&message);
  }
  return quit;
}

class CEFrameCommandStates : public CEFrameCommands {};

TEST_F(CEFrameCommandStates, StickyNotesAndSharedFoldersBySelection) {
  // Users 100 to 150 are 51 peers, one more than a sticky note may go to. 999 stays outside this
  // range for the unknown user row.
  for (unsigned int user = 100; user < 151; ++user) addUser(user, "Peer", LUM_MMS_EUserStatus_ONLINE);
  // An empty selection leaves both commands enabled, while a selection without a usable recipient
  // disables them.
  const struct {
    std::vector<unsigned int> users;
    LUM_MMS_EUserStatus status;
    UINT id;
    bool enabled;
  } cases[] = {
      {{}, LUM_MMS_EUserStatus_ONLINE, ID_CE_SEND_STICKY_NOTE, true},
      {{100}, LUM_MMS_EUserStatus_ONLINE, ID_CE_SEND_STICKY_NOTE, true},
      {{100}, LUM_MMS_EUserStatus_DND, ID_CE_SEND_STICKY_NOTE, false}, // nobody it may go to, and not empty
      {{999}, LUM_MMS_EUserStatus_ONLINE, ID_CE_VIEW_SHARED_FOLDERS, false}, // unknown user
      {{}, LUM_MMS_EUserStatus_ONLINE, ID_CE_VIEW_SHARED_FOLDERS, true},    // none selected
  };
  m_fakes->remoteUserKnown = false;
  for (const auto &c : cases) {
    // The selection belongs to the shared context, so what one row added would otherwise count in
    // the next.
    context().m_userSelection.clear();
    for (unsigned int user : c.users) context().m_userSelection.addUser(user, c.status);
    EXPECT_EQ(c.enabled, state(c.id).enabled) << c.id << " with " << c.users.size();
  }
  // The limit of 50 is inclusive and holds for each of the three statuses: 100 to 150 makes 51
  // users and is refused, 100 to 149 makes 50 and is allowed.
  for (LUM_MMS_EUserStatus status : {LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EUserStatus_IDLE, LUM_MMS_EUserStatus_AWAY}) {
    context().m_userSelection.clear();
    for (unsigned int user = 100; user < 151; ++user) context().m_userSelection.addUser(user, status);
    EXPECT_FALSE(state(ID_CE_SEND_STICKY_NOTE).enabled) << "51 users of status " << int(status);
    context().m_userSelection.clear();
    for (unsigned int user = 100; user < 150; ++user) context().m_userSelection.addUser(user, status);
    EXPECT_TRUE(state(ID_CE_SEND_STICKY_NOTE).enabled) << "50 users of status " << int(status);
  }
}

TEST_F(CEFrameCommandStates, StatusItemsAndMissingServices) {
  EXPECT_EQ(1, state(ID_CE_STATUS_AVAILABLE).checked);
  // The probe starts at -1, so 0 shows that the handler explicitly unchecked the item instead of
  // leaving it alone.
  EXPECT_EQ(0, state(ID_CE_STATUS_AWAY).checked);
  EXPECT_EQ(0, state(ID_CE_STATUS_DND).checked);
  command(ID_CE_STATUS_AWAY);
  EXPECT_EQ(0, state(ID_CE_STATUS_AVAILABLE).checked);
  EXPECT_EQ(1, state(ID_CE_STATUS_AWAY).checked);

  // without the membership and file transfer services
  LUM_MMS_IService *membership = m_frame->m_pMMS;
  LUM_FTS_IService *transfer = m_frame->m_pFTS;
  // The pointers are only parked in locals and go back below, as the later checks need the
  // services. The checks in between are EXPECTs, so a failing one doesn't skip the restoring.
  m_frame->m_pMMS = nullptr;
  m_frame->m_pFTS = nullptr;
  for (UINT id : {UINT(ID_CE_STATUS_AVAILABLE), UINT(ID_CE_STATUS_AWAY), UINT(ID_CE_CREATE_ROOM),
                  UINT(ID_CE_ORGANIZE_ROOMS), UINT(ID_CE_NO_FILTER), UINT(ID_CE_FILTER_FOLDERS),
                  UINT(ID_CE_OPEN_RECEIVED_FILES), UINT(ID_CE_SEND_FILES), UINT(ID_CE_CREATE_FILTER), 10004u}) {
    EXPECT_FALSE(state(id).enabled) << id;
  }
  EXPECT_EQ(0, state(ID_CE_STATUS_AVAILABLE).checked) << "and unchecked";
  EXPECT_EQ(0, state(ID_CE_STATUS_AWAY).checked);
  // There is no result to compare; the command just has to return with both service pointers null.
  command(10004); // refresh: nothing to call
  m_frame->m_pMMS = membership;
  m_frame->m_pFTS = transfer;
  EXPECT_TRUE(state(ID_CE_CREATE_ROOM).enabled);
  EXPECT_TRUE(state(ID_CE_OPEN_RECEIVED_FILES).enabled);
  // companions that are not there
  EXPECT_FALSE(state(10046).enabled) << "no help file";
  EXPECT_FALSE(state(ID_CE_QUICK_REFERENCE).enabled);
  EXPECT_FALSE(state(ID_CE_CREATE_SUPPORT_FILE).enabled) << "no diagnostic tool";
  // a filter is checked by its kind
  command(ID_CE_FILTER_PRINTERS);
  EXPECT_EQ(1, state(ID_CE_FILTER_PRINTERS).checked);
  EXPECT_EQ(0, state(ID_CE_NO_FILTER).checked);
  // The printer filter is still active here, so a check on "no filter" shows that the refused
  // filter replaced it instead of leaving it in place.
  command(ID_CE_FILTER_AUTHENTICATED); // without security: no filter
  EXPECT_EQ(1, state(ID_CE_NO_FILTER).checked);
}

TEST_F(CEFrameCommandStates, PanesOpenDisableTheCommandsThatOpenPanes) {
  EXPECT_TRUE(state(ID_CE_SEND_FILES).enabled);
  EXPECT_TRUE(state(ID_CE_CERTIFICATE_BROWSER).enabled);
  m_frame->showView(CCEMainFrame::EView_SendFiles);
  EXPECT_FALSE(state(ID_CE_SEND_FILES).enabled);
  EXPECT_FALSE(state(ID_CE_CERTIFICATE_BROWSER).enabled);
  // Going back to the activity strip removes the open pane as a reason, which leaves the missing
  // security to disable these commands.
  cefake::answers().securityAvailable = FALSE;
  m_frame->showView(CCEMainFrame::EView_ActivityStrip);
  for (UINT id : {UINT(ID_CE_CERTIFICATE_BROWSER), UINT(ID_CE_NEW_CERTIFICATE), UINT(ID_CE_AUTHENTICATE_USER)})
    EXPECT_FALSE(state(id).enabled) << id;
}

// -- exit

class CEFrameExit : public CEFrameCommands {};

TEST_F(CEFrameExit, DuringATransferOnlyTheYesOfItsQuestionQuits) {
  // Drains the queue first, so that a quit left over from the set-up isn't taken for the answer to
  // this exit.
  quitPosted();
  m_frame->m_pActivityStrip->setTransferActive(1);
  command(ID_CE_EXIT);
  CCEPagerWnd *question = only();
  // This has to be an ASSERT, since the lines below dereference the question.
  ASSERT_NE(nullptr, question);
  EXPECT_EQ(1, question->getKind());
  // The vectors compare in order, so 1053, the button that quits, must come before 1018, which
  // only closes the question.
  EXPECT_EQ((std::vector<UINT>{1053, 1018}), cetest::buttonIds(question));
  EXPECT_EQ("Currently, there are file transfers in progress.  Are you sure you want to exit?",
            u8(question->getText()));
  EXPECT_FALSE(quitPosted());
  press(question, 1018);
  EXPECT_TRUE(pagers().empty());
  EXPECT_FALSE(quitPosted()) << "1018 only closes it";

  // The transfer is still active, so a second exit has to raise a new question after the first was
  // dismissed.
  command(ID_CE_EXIT);
  press(only(), 1053);
  EXPECT_TRUE(quitPosted());
}

TEST_F(CEFrameExit, WithTheNoDiscoveryQuestionOpenItClosesAndQuits) {
  installHelp();
  quitPosted();
  bool closed = false;
  // The step runs inside the loop of the open message box and presses none of its buttons. Closing
  // the box is therefore left to the exit command itself.
  WindowScript script({{TEXT("NEB_CMessageBox"), TEXT("No Users Discovered"), [&](HWND) {
                          command(ID_CE_EXIT);
                          closed = true;
                        }}});
  send(WM_MMS_SHOWDISCOVERYMESSAGE, 0);
  // The flag is checked straight after send returns, so the step must have run while the message
  // was being handled.
  EXPECT_TRUE(closed);
  // The frame must also have dropped its pointer to the closed box.
  EXPECT_EQ(nullptr, m_frame->m_pNoDiscoveryBox);
  EXPECT_TRUE(quitPosted());
}

// -- title

TEST_F(CEFrameCommands, TheTitleCarriesTheRoomCutToTenWs) {
  context().m_bRoomsEnabled = false;
  m_frame->updateTitle();
  CString title;
  m_frame->GetWindowText(title);
  EXPECT_EQ("Marvane", u8(title));

  context().m_bRoomsEnabled = true;
  // The fake's room has to be set before updateTitle, which puts it into the caption.
  m_fakes->currentRoom = u"A";
  m_frame->updateTitle();
  m_frame->GetWindowText(title);
  EXPECT_EQ("Marvane - A", u8(title)) << "a short title stays whole";
  m_fakes->currentRoom = u"The Very Long Room Name Of The Third Floor";
  m_frame->updateTitle();
  m_frame->GetWindowText(title);
  HDC dc = GetDC(m_hwnd);
  SIZE limit{}, shown{};
  // The limit is a width in pixels, not a count: ten of the letter W, measured in the same device
  // context as the title. Narrow letters therefore allow more than ten characters.
  GetTextExtentPoint32(dc, TEXT("WWWWWWWWWW"), 10, &limit);
  GetTextExtentPoint32(dc, title, title.GetLength(), &shown);
  ReleaseDC(m_hwnd, dc);
  EXPECT_LE(shown.cx, limit.cx);
  EXPECT_EQ("...", u8(title.Right(3)));
  EXPECT_EQ(0u, u8(title).find("Marvane"));
  // one character more would not fit
  const CString full = CString(TEXT("Marvane - The Very Long Room Name Of The Third Floor"));
  // Without its three dots the title must be a plain prefix of the full text, found at position 0.
  // The next step builds on that, hence the ASSERT.
  ASSERT_EQ(0, full.Find(title.Left(title.GetLength() - 3)));
  // Of a title of length n, n - 3 characters are room text, so n - 2 takes one more. For example,
  // a title of 20 keeps 17 characters, and this one takes 18 before the dots. If that is too wide,
  // the cut was as late as possible.
  const CString oneMore = full.Left(title.GetLength() - 2) + TEXT("...");
  dc = GetDC(m_hwnd);
  SIZE wider{};
  GetTextExtentPoint32(dc, oneMore, oneMore.GetLength(), &wider);
  ReleaseDC(m_hwnd, dc);
  EXPECT_GT(wider.cx, limit.cx);
}

// -- address dialogs

class CEAddressDialogs : public CEFrameCommands {
protected:
  void SetUp() override {
    CEFrameCommands::SetUp();
    // Set after the base set-up; the base TearDown switches it off again.
    context().m_bRemoteConnect = true;
  }
  // Types the address into the dialog and presses the button.
  static WindowScript::Step type(const char *address, int button = IDOK) {
    // The window is found by caption alone, as the class is null. The step keeps only the address
    // pointer, so the string behind it must outlive the script.
    return {nullptr, TEXT("Add Remote User"), [address, button](HWND dialog) {
              SetWindowText(GetDlgItem(dialog, IDC_CE_REMOTE_ADDRESS), w(address));
              postButton(dialog, button);
            }};
  }
  // Keeps only the calls that start with "MMS addPeer", so that other recorded service calls don't
  // disturb the comparison.
  Lines addPeerCalls() {
    Lines found;
    for (const std::string &call : m_fakes->recorded())
      if (call.rfind("MMS addPeer", 0) == 0) found.push_back(call);
    return found;
  }
};

TEST_F(CEAddressDialogs, CancelCallsNothingAndThePanelGoesDown) {
  // A valid address is typed before cancelling, so the absence of a call is due to the button and
  // not to the input.
  WindowScript script({type("10.0.0.1", IDCANCEL)});
  command(ID_CE_ADD_REMOTE_DEVICE);
  EXPECT_TRUE(script.finished());
  EXPECT_TRUE(addPeerCalls().empty());
  EXPECT_FALSE(panelUp());
}

TEST_F(CEAddressDialogs, NineteenCharactersGoWholeLongerOnesAreRefused) {
  const std::string nineteen = "host-name-19-chars.";
  ASSERT_EQ(19u, nineteen.size());
  std::string tooLong, empty;
  // The lengths are 19 + 1 = 20, just over the limit, and 19 + 6 = 25, well over it. Both are
  // named strings because the steps hold raw pointers into them.
  const std::string twenty = nineteen + "x", twentyFive = nineteen + "xxxxxx";
  std::string kept;
  WindowScript script({type(twenty.c_str()), box(TEXT("Error: IP Address"), IDOK, &tooLong),
                       {nullptr, TEXT("Add Remote User"),
                        [&kept](HWND dialog) {
                          TCHAR text[64] = {};
                          // This step only reads and presses nothing, so the dialog stays up for
                          // the next address.
                          GetDlgItemText(dialog, IDC_CE_REMOTE_ADDRESS, text, 64);
                          kept = u8(CString(text));
                        }},
                       type(twentyFive.c_str()), box(TEXT("Error: IP Address"), IDOK), type(""),
                       box(TEXT("Error: IP Address"), IDOK, &empty), type("10.0.0.1 2"),
                       box(TEXT("Error: IP Address"), IDOK), type(nineteen.c_str())});
  command(ID_CE_ADD_REMOTE_DEVICE);
  EXPECT_TRUE(script.finished());
  EXPECT_EQ("The address is too long: at most 19 characters.", tooLong);
  EXPECT_EQ(twenty, kept) << "the dialog stays open with the text";
  EXPECT_EQ("Please enter an IP address.", empty);
  // Comparing the whole list shows two things at once: the refused addresses never reached the
  // service, and the accepted one arrived uncut.
  EXPECT_EQ((Lines{"MMS addPeer " + nineteen}), addPeerCalls());
  EXPECT_FALSE(panelUp());
}

TEST_F(CEAddressDialogs, TheFailureOfAnAddedDeviceIsShownOnlyWithRemoteConnect) {
  std::string shown;
  {
    // The inner scope ends the script and its timer before the second half, where no box is
    // expected and nothing should press a button.
    WindowScript script({box(TEXT("Marvane"), IDOK, &shown)});
    send(WM_MMS_ERROR, LUM_MMS_EErrorCode_ADD_REMOTE_USER_FAIL);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_EQ("Can not connect to remote IP Address.", shown);
  context().m_bRemoteConnect = false;
  send(WM_MMS_ERROR, LUM_MMS_EErrorCode_ADD_REMOTE_USER_FAIL);
  // A null caption matches a message box with any title, so an error under another caption would
  // be noticed too.
  EXPECT_EQ(nullptr, FindWindow(TEXT("NEB_CMessageBox"), nullptr)) << "no box";
}

} // namespace
