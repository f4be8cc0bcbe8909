// What the main window's commands, list notifications, renames, keys, tips and user drags do,
// seen at the engine's window stand-ins, the fakes and the actions the window hands over.
#include "MainWindowCommands.h"

#include "CfrmUserSelect.h"
#include "MainDialogsTest.h"

#include "CLUMToolTips.h"
#include "LUM_CMessage.h"

#include "TempDir.h"
#include "win32_registry.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using maintest::CommandsFixture;
using maintest::Lines;

namespace {

// Pushes the fields in the order in which they are to be read. pushDirty hands out room for the
// raw bytes, without an ending null, and they are copied in before the next push, so the pointer
// is not used once the message may have grown.
LUM_CMessage resourcesMessage(const std::string &published) {
  LUM_CMessage m;
  m.pushCString(LUM_CString(""));
  unsigned char *room = m.pushDirty(unsigned(published.size()));
  std::memcpy(room, published.data(), published.size());
  m.pushCString(LUM_CString("<ResourceList/>"));
  m.pushByte(0);
  m.pushInt(7);
  return m;
}

// Builds a list with one web page. The name is used as the display name and again as the last part
// of the address, which the click test expects back. It goes in unescaped, so it must not hold
// quotes, "&" or "<".
std::string page(int handle, const std::string &name) {
  return "<?xml version='1.0'?>\r\n<ResourceList><Resource Handle='" + std::to_string(handle) + "' DisplayName='" +
         name + "' Type='Web' Enabled='True'><URL>http://example.org/" + name + "</URL></Resource></ResourceList>";
}

using Actions = CommandsFixture;

// A file that does not exist gives an empty text and no error, so a test may poll with this until
// another process has written the file.
std::string readFileText(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- commands ----

// Runs a command that opens the user picker with this caption; the step answers it.
void withPicker(const char *caption, const std::function<void(CfrmUserSelect &)> &step,
                const std::function<void()> &command) {
  // The script is set up before the command because the command does not return while the modal
  // picker is open. If no picker with this caption comes up, the step stays undone and finished()
  // reports it.
  maintest::DialogScript picker(maintest::dialogSteps<CfrmUserSelect>(caption, {step}));
  command();
  EXPECT_TRUE(picker.finished()) << caption;
}

// The step for tests that only need to see the picker open.
void cancel(CfrmUserSelect &picker) { guitest::pressButton(picker, IDCANCEL); }

// A recorded action reads as its number followed by the users it goes to. Ann and Dan are both
// selected, but Dan is on Do Not Disturb, so the note's line names Ann alone.
TEST_F(Actions, AStickyNoteReachesOnlyWhoCanTakeIt) {
  ASSERT_TRUE(startClean());
  const int ann = addPeer("Ann", LUM_MMS_EUserStatus_ONLINE);
  const int dan = addPeer("Dan", LUM_MMS_EUserStatus_DND);
  // A command takes its users from the list that has the focus, so the focus is set before the
  // command is given.
  tree().SetFocus();
  quietly([&] {
    selectInTree(m_window->findUserRow(ann));
    selectInTree(m_window->findUserRow(dan));
  });
  command(3112);
  EXPECT_EQ((Lines{"1 users=Ann"}), takeActions());
  // From the context menu's id the same (the note's window took the focus).
  tree().SetFocus();
  command(3128);
  EXPECT_EQ((Lines{"1 users=Ann"}), takeActions());
  // "&View Shared Folders" with the focus on the group list goes without users.
  m_window->createGroup("Team", false);
  m_engine->addMember("Team", UINT(ann));
  m_window->selectGroup("Team");
  m_window->groupList()->SetFocus();
  withPicker("Folder Sharing", cancel, [&] { command(3121); });
  // The picker was cancelled, yet action 3 is still recorded, with nothing after "users=".
  EXPECT_EQ((Lines{"3 users="}), takeActions());
  // The picker gone, the focus is back on the group list, so the next command goes to its group.
  EXPECT_EQ(m_window->groupList()->GetSafeHwnd(), ::GetFocus());
  // Chat from the group list: the current group's members.
  command(3114);
  // Ann is the group's one member. She comes from the group this time, not from the selection in
  // the tree.
  EXPECT_EQ((Lines{"5 users=Ann"}), takeActions());
}

// A chat (and a whiteboard) takes the away and do-not-disturb users along: the engine leaves
// them out of the invitation and the chat window says why. Offline users stay behind.
TEST_F(Actions, AChatTakesAwayAndDoNotDisturbUsersAlong) {
  ASSERT_TRUE(startClean());
  const int ann = addPeer("Ann", LUM_MMS_EUserStatus_ONLINE);
  const int bob = addPeer("Bob", LUM_MMS_EUserStatus_AWAY);
  const int dan = addPeer("Dan", LUM_MMS_EUserStatus_DND);
  tree().SetFocus();
  quietly([&] {
    selectInTree(m_window->findUserRow(ann));
    selectInTree(m_window->findUserRow(bob));
    selectInTree(m_window->findUserRow(dan));
  });
  // Drops whatever has been recorded up to here, so the next line holds the chat command's action
  // alone.
  takeActions();
  tree().SetFocus();
  command(3114);
  EXPECT_EQ((Lines{"5 users=Ann,Bob,Dan"}), takeActions());
  // The window opened by the chat command may have taken the focus, and without it the tree's
  // selection would not be used.
  tree().SetFocus();
  command(3204);
  EXPECT_EQ((Lines{"6 users=Ann,Bob,Dan"}), takeActions());
}

TEST_F(Actions, WithSecurityAnAwayUserMustBeAuthenticated) {
  // Set before startClean, so the program already finds security in place when it starts.
  m_fake->provider = true;
  ASSERT_TRUE(startClean());
  // The two flags after the status say whether the peer is authenticated and whether it has
  // security. Bob and Vic differ in the first one only, so that alone decides who gets the note.
  const int bob = addPeer("Bob", LUM_MMS_EUserStatus_AWAY, true, true);
  const int vic = addPeer("Vic", LUM_MMS_EUserStatus_AWAY, false, true);
  tree().SetFocus();
  quietly([&] {
    selectInTree(m_window->findUserRow(bob));
    selectInTree(m_window->findUserRow(vic));
  });
  command(3112);
  EXPECT_EQ((Lines{"1 users=Bob"}), takeActions());
}

// The group takes 20 members and 22 are chosen, so two are left out. That is told in one box, not
// in one for each user.
TEST_F(Actions, AddUsersAsksThePickerAndTakesTwentyMembers) {
  ASSERT_TRUE(startClean());
  recordCallsAndBoxes();
  for (int i = 0; i < 22; ++i)
    addPeer(("U" + std::to_string(i)).c_str(), LUM_MMS_EUserStatus_ONLINE);
  m_window->createGroup("Crowd", false);
  m_window->selectGroup("Crowd");
  m_window->groupList()->setItemState(m_window->findGroupRow("Crowd"), NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
  int offered = 0;
  withPicker(
      "Add Users...",
      [&](CfrmUserSelect &picker) {
        NEB_CListCtrl &list = *picker.list();
        // Starting at -1 with no state asked for, getNextItem walks through every row until it
        // returns -1. The loop counts the rows as it selects them, so "offered" ends at 22.
        for (int row = list.getNextItem(-1, 0); row != -1; row = list.getNextItem(row, 0), ++offered)
          list.setItemState(row, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
        guitest::pressButton(picker, IDOK);
      },
      [&] { command(3102); });
  EXPECT_EQ(22, offered);
  // The limit is checked in the window's list and again in the engine's group, so that neither can
  // hold more than the other.
  EXPECT_EQ(20, m_window->memberList()->getItemCount());
  CUserInfoList members;
  m_engine->getGroupMembers("Crowd", members, 1);
  EXPECT_EQ(20, members.GetCount());
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("The maximum number of users has been reached (20). Some users will not be added.", boxes()[0].text);
}

TEST_F(Actions, AuthenticateUserWithoutATargetAsksThePicker) {
  m_fake->provider = true;
  ASSERT_TRUE(startClean());
  recordCallsAndBoxes();
  tree().SetFocus();
  // Clears what the start and the change of focus have recorded, so the final check speaks for the
  // command alone.
  clearCalls();
  // There is no peer at all here; the picker still opens, and cancelling it must lead to no call.
  withPicker("Authenticate User", cancel, [&] { command(3176); });
  EXPECT_TRUE(calls().empty());
}

// The picker offers exactly the peers that may be authenticated: online, with security, not yet
// authenticated. The chosen one's authentication starts.
TEST_F(Actions, AuthenticateUserOffersThePeersThatStillNeedIt) {
  m_fake->provider = true;
  ASSERT_TRUE(startClean());
  // The flags are authenticated and with security, so Uma, online with (false, true), meets all
  // three conditions. Each of the other three fails exactly one of them.
  const int uma = addPeer("Uma", LUM_MMS_EUserStatus_ONLINE, false, true);
  addPeer("Ann", LUM_MMS_EUserStatus_ONLINE, true, true);  // authenticated already
  addPeer("Vic", LUM_MMS_EUserStatus_AWAY, false, true);   // away
  addPeer("Nat", LUM_MMS_EUserStatus_ONLINE, false, false); // without security
  recordCallsAndBoxes();
  tree().SetFocus();
  // Messages already sent while the peers were set up would satisfy the wait at the end, so they
  // are cleared before the command.
  m_fake->clearSent();
  Lines offered;
  withPicker(
      "Authenticate User",
      [&](CfrmUserSelect &picker) {
        NEB_CListCtrl &list = *picker.list();
        for (int row = list.getNextItem(-1, 0); row != -1; row = list.getNextItem(row, 0)) {
          // Each offered row is noted and also chosen, so a peer that should not be there shows up
          // in the list of names.
          offered.push_back(std::string(list.getItemText(row)));
          list.setItemState(row, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
        }
        guitest::pressButton(picker, IDOK);
      },
      [&] { command(3176); });
  EXPECT_EQ(Lines{"Uma"}, offered);
  // The request may go out only while messages are pumped, so the test waits for it and does not
  // look just once.
  EXPECT_TRUE(pumpUntil([&] { return !m_fake->sentTo(LUM_VREN_HUid(uma)).empty(); }))
      << "the authentication request goes to Uma";
}

TEST_F(Actions, SendMyVCardWithoutOneExplains) {
  ASSERT_TRUE(startClean());
  recordCallsAndBoxes();
  // The test means nothing if a card is present, so this is asserted before the command.
  ASSERT_FALSE(m_engine->isVCardPresent());
  command(3201);
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("vCard File", boxes()[0].caption);
  // The mask cuts away the bits for the buttons and the default button and leaves the icon.
  EXPECT_EQ(UINT(MB_ICONINFORMATION), boxes()[0].type & MB_ICONMASK);
  EXPECT_NE(std::string::npos, boxes()[0].text.find("'My vCard' button"));
  // The explanation takes the place of the action: nothing is handed over.
  EXPECT_TRUE(takeActions().empty());
}

TEST_F(Actions, DisconnectingFromTheSharedConnectionAsksFirst) {
  ASSERT_TRUE(startClean());
  const int host = addPeer("Hal", LUM_MMS_EUserStatus_ONLINE);
  recordCallsAndBoxes();
  {
    // The two fields are set together under the fake's lock, so no other thread can see a known
    // host with the wrong user.
    std::lock_guard<std::mutex> guard(s_outside->lock);
    s_outside->hostKnown = 1;
    s_outside->hostUser = unsigned(host);
  }
  // Empties the record, so the calls taken after the answer belong to this command.
  s_outside->takeCalls();
  // The answer is laid ready first, because the box opens and closes inside the command.
  answerBox(IDNO);
  command(3186);
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("You are currently using Hal's Shared Internet Connection. Are you sure you want to disconnect it?",
            boxes()[0].text);
  EXPECT_EQ("Shared Internet", boxes()[0].caption);
  Lines after = s_outside->takeCalls();
  EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](const std::string &c) { return c.find("stop") != c.npos; }));
  command(3186);
  after = s_outside->takeCalls();
  EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const std::string &c) { return c.find("ICS") == 0; }));
}

// "E&xit" while a modal window of the main window is open: that window comes forward, beeps and
// flashes its caption three times; the program goes on.
TEST_F(Actions, ExitWhileADialogIsOpenFlashesTheDialog) {
  ASSERT_TRUE(startClean());
  // "#32770" is the system's dialog class. Passing the main window as parent of a popup makes it
  // the owner, which is how a dialog of that window is recognised.
  HWND dialog = ::CreateWindowExA(0, "#32770", "Question", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 200, 100,
                                  m_window->GetSafeHwnd(), nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, dialog);
  ::EnableWindow(m_window->GetSafeHwnd(), FALSE);
  // An owned dialog with its owner disabled is the state a modal dialog creates. It is built by
  // hand because DoModal would hold up the test.
  std::vector<UINT> beeps;
  win32::setSoundSink([&](const win32::SoundEvent &e) {
    if (e.kind == win32::SoundEvent::Kind::Beep)
      beeps.push_back(e.beepType);
  });
  uitest::Recorder recorder;
  recorder.watch(dialog);
  // A caption that changes between its active and inactive look gets WM_NCACTIVATE, so counting
  // this one message counts the looks.
  recorder.only({WM_NCACTIVATE});
  recorder.start();
  command(3101);
  // The sink writes to a local vector by reference, so it is taken out before the test can return.
  win32::setSoundSink(nullptr);
  EXPECT_EQ((std::vector<UINT>{UINT(MB_ICONEXCLAMATION)}), beeps);
  EXPECT_EQ(dialog, ::GetActiveWindow());
  EXPECT_TRUE(win32ui::flashing(dialog));
  // The flashing runs on while messages are pumped; stopping the recorder earlier would cut the
  // count short.
  ASSERT_TRUE(pumpUntil([&] { return !win32ui::flashing(dialog); }));
  recorder.stop();
  // Activation, then three flashes of two looks each.
  EXPECT_GE(recorder.entries().size(), 6u);
  // The command was "Exit", so the engine and the main window still being there shows that it was
  // turned down.
  EXPECT_NE(nullptr, CAppEngine::getInstance());
  EXPECT_TRUE(::IsWindow(m_window->GetSafeHwnd()));
  ::EnableWindow(m_window->GetSafeHwnd(), TRUE);
  ::DestroyWindow(dialog);
}

// The File menu opens a folder only when it exists here, and as one argument to the folder's
// handler (a recorder script registered for folders in the test's device).
TEST_F(Actions, FoldersOpenOnlyWhenTheyExistAsOneArgument) {
  ASSERT_TRUE(startClean());
  testsupport::TempDir temp;
  // The shell is handed the folder at once; the handler's process writes what it was given.
  const std::string out = (temp.path() / "argv").string();
  const std::string script = (temp.path() / "open.sh").string();
  // The script writes the number of its arguments and then each one on a line of its own. The
  // stream is a temporary that closes at the end of this statement, so the script is complete
  // before anything runs it.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out << "'\n";
  // Without the right to execute, the handler could not be started.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, "Folder\\shell\\open\\command", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  // The quotes around %1 keep a path with a space together. Unquoted, "My Files;x" would arrive as
  // at least two arguments.
  const std::string handler = "\"" + script + "\" \"%1\"";
  // The size given for a REG_SZ value counts the ending null, hence the + 1.
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(handler.c_str()), DWORD(handler.size() + 1));
  RegCloseKey(key);
  CGSI *gsi = m_engine->getGSI();
  CString before;
  char everyone = 0;
  // The old folder and its flag are kept, so both can be put back at the end.
  gsi->getSharedFolder(before, everyone);
  // The space and the semicolon are there to be awkward: a path that is split or cut at either of
  // them fails the comparison with the script's output.
  const std::string folder = (temp.path() / "My Files;x").string();
  gsi->setSharedFolder(CString(folder.c_str()), everyone);
  CString now;
  gsi->getSharedFolder(now, everyone);
  // Reads the setting back; had it not been taken, the rest would test some other folder.
  ASSERT_EQ(folder, std::string(now));
  recordCallsAndBoxes();
  command(3139);
  // The handler would be a process of its own, so a folder opened wrongly would leave its file a
  // little later. The pause gives it time to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pump();
  EXPECT_FALSE(std::filesystem::exists(out)); // nothing was handed to the shell
  std::filesystem::create_directory(folder);
  command(3139);
  // The folder now exists. The handler writes on its own time, so the test waits for a first
  // finished line; until the file is there readFileText gives an empty text.
  ASSERT_TRUE(pumpUntil([&] { return readFileText(out).find('\n') != std::string::npos; }));
  // "1" is the argument count and the next line is the whole path, space and semicolon included.
  EXPECT_EQ("1\n" + folder + "\n", readFileText(out));
  // a handler that ends at once having opened the folder: no box, the arrow again
  ASSERT_TRUE(pumpUntil([] { return ::GetCursor() == ::LoadCursor(nullptr, IDC_ARROW); }));
  EXPECT_TRUE(boxes().empty());
  gsi->setSharedFolder(before, everyone);
  // RegDeleteKey refuses a key that still has subkeys, so the list runs from the deepest key up to
  // "Folder".
  for (const char *gone : {"Folder\\shell\\open\\command", "Folder\\shell\\open", "Folder\\shell", "Folder"})
    RegDeleteKeyA(HKEY_CLASSES_ROOT, gone);
}

// A folder's handler that takes a while and then refuses it (as the desktop's opener does where no
// program opens folders): the wait cursor shows while it decides, the command given again
// meanwhile starts nothing more, and the refusal comes in one box named after the folder. Once
// that opener has ended, the command starts the handler again.
TEST_F(Actions, AFolderWhoseOpenerDecidesStartsOnceUnderTheWaitCursorAndOneBoxNamesIt) {
  ASSERT_TRUE(startClean());
  testsupport::TempDir temp;
  const std::string runs = (temp.path() / "runs").string();
  const std::string script = (temp.path() / "open.sh").string();
  // Each run appends one line, so the file counts the starts. The second of sleep is the time in
  // which the opener "decides", and the exit code 3 is its refusal.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << runs << "'\nsleep 1\nexit 3\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, "Folder\\shell\\open\\command", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  const std::string handler = "\"" + script + "\" \"%1\"";
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(handler.c_str()), DWORD(handler.size() + 1));
  RegCloseKey(key);
  CGSI *gsi = m_engine->getGSI();
  CString before;
  char everyone = 0;
  gsi->getSharedFolder(before, everyone);
  const std::string folder = (temp.path() / "Shared").string();
  // The folder has to exist, since the command opens nothing otherwise.
  std::filesystem::create_directory(folder);
  gsi->setSharedFolder(CString(folder.c_str()), everyone);
  recordCallsAndBoxes();

  // The three commands are given while the first script is still asleep. Only the first may start
  // it, and no box may come before it has ended.
  for (int given = 0; given < 3; ++given) {
    command(3139);
    EXPECT_EQ(::LoadCursor(nullptr, IDC_WAIT), ::GetCursor()) << given;
    EXPECT_TRUE(boxes().empty()) << given;
  }
  // over the window the cursor asks for while the opener decides
  EXPECT_TRUE(::SendMessage(m_window->GetSafeHwnd(), WM_SETCURSOR, WPARAM(m_window->GetSafeHwnd()),
                            MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  // TRUE as the answer to WM_SETCURSOR means that the window has chosen the cursor itself. A plain
  // mouse move over the client area must therefore not bring back the arrow yet.
  EXPECT_EQ(::LoadCursor(nullptr, IDC_WAIT), ::GetCursor());
  ASSERT_TRUE(pumpUntil([&] { return !boxes().empty(); }));
  // Pumps once more after the first box, so that a second one on its way would be counted as well.
  pump();
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ(folder, boxes()[0].caption);
  EXPECT_FALSE(boxes()[0].text.empty());
  // Three commands, but one line: the handler ran once.
  EXPECT_EQ(folder + "\n", readFileText(runs));
  EXPECT_EQ(::LoadCursor(nullptr, IDC_ARROW), ::GetCursor());

  // The first opener has ended, so this command starts a second run. It is refused too, which
  // makes two boxes and two lines in all.
  command(3139);
  ASSERT_TRUE(pumpUntil([&] { return boxes().size() == 2; }));
  EXPECT_EQ(folder + "\n" + folder + "\n", readFileText(runs));
  gsi->setSharedFolder(before, everyone);
  for (const char *gone : {"Folder\\shell\\open\\command", "Folder\\shell\\open", "Folder\\shell", "Folder"})
    RegDeleteKeyA(HKEY_CLASSES_ROOT, gone);
}

// ---- renaming a group ----

TEST_F(Actions, RenamingAGroupKeepsNamesUnique) {
  ASSERT_TRUE(startClean());
  recordCallsAndBoxes();
  // Both long names have 24 characters, but the Cyrillic one takes 48 bytes, as each letter is two
  // bytes in UTF-8. They show that the length of a name is counted in characters.
  const std::string latin24 = "ABCDEFGHIJKLMNOPQRSTUVWX";
  std::string cyrillic24;
  for (int i = 0; i < 24; ++i)
    cyrillic24 += "Ж";
  // With "Team" and "Team1" taken, the first free number for "Team" is 2.
  for (const std::string &name : {std::string("Team"), std::string("Team1"), latin24, cyrillic24})
    m_window->createGroup(CString(name.c_str()), false);
  m_engine->createGroup("Ghost"); // known to the engine only: it refuses the name
  // Each case gives the text typed, the answer to the box, the box's text (empty when none may
  // come) and the name the group ends up with. "  team" loses its blanks and clashes with "Team"
  // whatever the case, so "team2" is offered in the typed spelling. A 24-character name has no
  // room for a digit, so its last letter gives way: 23 characters and "1", which is 24 bytes in
  // Latin and 47 in Cyrillic.
  struct Case {
    std::string typed;
    int answer;
    std::string box, result;
  } cases[] = {
      {"", IDYES, "You must specify a group name.", "Alpha"},
      {"   ", IDYES, "You must specify a group name.", "Alpha"},
      {"Team", IDNO, "Group names have to be unique.  Would you like to use Team2 instead?", "Alpha"},
      {"  team", IDYES, "Group names have to be unique.  Would you like to use team2 instead?", "team2"},
      {latin24, IDYES, "Group names have to be unique.  Would you like to use " + latin24.substr(0, 23) + "1 instead?",
       latin24.substr(0, 23) + "1"},
      {cyrillic24, IDYES,
       "Group names have to be unique.  Would you like to use " + cyrillic24.substr(0, 46) + "1 instead?",
       cyrillic24.substr(0, 46) + "1"},
      {"Ghost", IDYES, "", "Alpha"},
      {"Beta", IDYES, "", "Beta"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("typed '" + c.typed + "'");
    // Removes what earlier rounds left behind, so that each case starts from the same taken names.
    // A "team2" still standing, for instance, would change the number offered next time.
    for (const std::string &gone :
         {std::string("Alpha"), std::string("team2"), latin24.substr(0, 23) + "1", cyrillic24.substr(0, 46) + "1",
          std::string("Beta")}) {
      const int at = m_window->findGroupRow(CString(gone.c_str()));
      if (at != -1) {
        // The engine and the list each keep the group, so it is deleted in both. The engine comes
        // first because its name is read from the row.
        m_engine->deleteGroup(m_window->groupList()->getItemText(at));
        m_window->groupList()->deleteItem(at);
      }
    }
    m_window->createGroup("Alpha", false);
    m_window->selectGroup("Alpha");
    m_window->renameCurrentGroup();
    // While the label is being edited the window remembers the old name; it needs that to know
    // which group to rename.
    ASSERT_EQ("Alpha", std::string(m_window->editedGroup()));
    HUX_CListCtrl *groups = m_window->groupList();
    // The number of boxes is checked anew in each round, so the record has to start empty.
    clearCalls();
    // The box opens inside commitLabelEdit, so the answer must be ready before that call.
    answerBox(c.answer);
    groups->getEditor()->SetWindowText(CString(c.typed.c_str()));
    groups->commitLabelEdit();
    pump();
    if (c.box.empty()) {
      EXPECT_TRUE(boxes().empty());
    } else {
      ASSERT_EQ(1u, boxes().size());
      EXPECT_EQ(c.box, boxes()[0].text);
      EXPECT_EQ("Group name", boxes()[0].caption);
    }
    // When the name is refused, the result is "Alpha" again: the group keeps its old name and does
    // not vanish.
    EXPECT_NE(-1, m_window->findGroupRow(CString(c.result.c_str())));
    // The edit is over in every case, refused or not, and no old name may stay behind for the next
    // one.
    EXPECT_TRUE(m_window->editedGroup().IsEmpty());
  }
}

// ---- keys and context menus ----

TEST_F(Actions, DeleteRemovesMembersOrAsksForTheGroup) {
  ASSERT_TRUE(startClean());
  recordCallsAndBoxes();
  m_window->setListOptions(true, true);
  const int ann = addPeer("Ann", LUM_MMS_EUserStatus_ONLINE);
  const int bob = addPeer("Bob", LUM_MMS_EUserStatus_ONLINE);
  m_window->createGroup("Team", false);
  for (int id : {ann, bob})
    m_engine->addMember("Team", UINT(id));
  m_window->selectGroup("Team");
  HUX_CListCtrl *members = m_window->memberList();
  // The focus decides what Delete acts on: members here, the group further down.
  members->SetFocus();
  // No row has the index -1, so this clears the whole selection and leaves Ann as the one row
  // chosen next.
  members->deselectAllExcept(-1);
  members->setItemState(memberRow(ann), NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
  win32ui::injectKey(VK_DELETE, true, u"");
  win32ui::injectKey(VK_DELETE, false, u"");
  pump();
  EXPECT_EQ((Lines{"Bob"}), rowTexts(members));
  // The engine is asked as well, since a row missing from the list alone would not prove that the
  // member has left the group.
  CUserInfoList left;
  m_engine->getGroupMembers("Team", left, 1);
  EXPECT_EQ(1, left.GetCount());
  // In the group list Delete asks, and Yes deletes the group.
  m_window->groupList()->SetFocus();
  answerBox(IDYES);
  win32ui::injectKey(VK_DELETE, true, u"");
  win32ui::injectKey(VK_DELETE, false, u"");
  pump();
  // One box in all: removing Ann from the group did not ask, deleting the group did.
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("Are you sure that you want to delete the group Team?", boxes()[0].text);
  EXPECT_EQ(-1, m_window->findGroupRow("Team"));
}

TEST_F(Actions, ARightClickShowsAMenuOnlyWhereOneApplies) {
  ASSERT_TRUE(startClean());
  m_window->setListOptions(true, true);
  // Fixed positions give each pane enough room for the rows that are clicked, as the clicks go to
  // points worked out from those rows.
  m_window->setSplitterPositions(10, 10, 300, 560, 200, 200, 120);
  const int ann = addPeer("Ann", LUM_MMS_EUserStatus_ONLINE);
  // The published page gives Ann's row a child row, which is needed to show that a row without a
  // menu exists.
  m_fake->deliver(LUM_VREN_HUid(ann), LUM_VREN_EServiceIds_MMS, resourcesMessage(page(1, "Home")));
  const int row = m_window->findUserRow(ann);
  // With 2 as its first argument getNextItem returns the first child of a row, or 0 while there is
  // none.
  ASSERT_TRUE(pumpUntil([&] { return tree().getNextItem(2, row) != 0; }));
  tree().expand(row, 2);
  // Rows move while the tree unfolds, so points worked out before the animation ends could miss
  // their row.
  ASSERT_TRUE(pumpUntil([&] { return tree().getAnimatingItem() == 0; }));
  m_window->createGroup("Team", false);
  m_engine->addMember("Team", UINT(ann));
  m_window->selectGroup("Team");
  pump();
  uitest::Recorder recorder;
  recorder.watch(m_window->GetSafeHwnd());
  recorder.only({WM_INITMENUPOPUP});
  // Right-clicks at the point and returns the menu that opened, or null for none. Windows sends
  // WM_INITMENUPOPUP with the menu's handle in wParam, so the first one recorded names it. Escape
  // closes the menu before the next click.
  auto menuAt = [&](POINT p) {
    recorder.start();
    click(p, WM_RBUTTONDOWN, WM_RBUTTONUP);
    win32ui::injectKey(VK_ESCAPE, true, u"");
    win32ui::injectKey(VK_ESCAPE, false, u"");
    pump();
    recorder.stop();
    auto seen = recorder.entries();
    return seen.empty() ? HMENU(nullptr) : reinterpret_cast<HMENU>(seen[0].wp);
  };
  // A point just inside the lower right corner, below the few rows there are, so the click hits
  // the list but no row.
  auto corner = [](CWnd *list) {
    RECT r;
    list->GetWindowRect(&r);
    return POINT{r.right - 12, r.bottom - 8};
  };
  EXPECT_EQ(::GetSubMenu(m_window->userMenu(), 0), menuAt(treeRowPoint(row)));
  // The page's row below Ann has no menu, though Ann's own row has one.
  EXPECT_EQ(nullptr, menuAt(treeRowPoint(tree().getNextItem(2, row))));
  EXPECT_EQ(::GetSubMenu(m_window->memberMenu(), 0), menuAt(listRowPoint(m_window->memberList(), memberRow(ann))));
  EXPECT_EQ(nullptr, menuAt(corner(m_window->memberList())));
  // The empty part of the group list does have a menu, unlike that of the member list. This first
  // one is left open without menuAt, so that its place can be measured.
  const POINT empty = corner(m_window->groupList());
  click(empty, WM_RBUTTONDOWN, WM_RBUTTONUP);
  HWND popup = maintest::openPopupOf(m_window->GetSafeHwnd());
  ASSERT_NE(nullptr, popup);
  // At the mouse, unless the screen's edge turned it.
  const RECT at = maintest::screenRectOf(popup);
  EXPECT_TRUE(at.left == empty.x || at.right == empty.x) << at.left << " " << empty.x;
  EXPECT_TRUE(at.top == empty.y || at.bottom == empty.y) << at.top << " " << empty.y;
  win32ui::injectKey(VK_ESCAPE, true, u"");
  win32ui::injectKey(VK_ESCAPE, false, u"");
  pump();
  // Once the popup is closed, the same point is clicked again, this time to see which menu it is.
  EXPECT_EQ(::GetSubMenu(m_window->groupMenu(), 0), menuAt(empty));
}

// ---- list notifications ----

TEST_F(Actions, OneListCarriesTheSelection) {
  ASSERT_TRUE(startClean());
  m_window->setListOptions(true, true);
  m_window->setSplitterPositions(10, 10, 300, 560, 200, 200, 120);
  const int ann = addPeer("Ann", LUM_MMS_EUserStatus_ONLINE);
  const int bob = addPeer("Bob", LUM_MMS_EUserStatus_AWAY);
  m_window->createGroup("Team", false);
  m_window->createGroup("Zoo", false);
  for (int id : {ann, bob})
    m_engine->addMember("Team", UINT(id));
  m_window->selectGroup("Team");
  HUX_CListCtrl *members = m_window->memberList();
  HUX_CListCtrl *groups = m_window->groupList();
  // Clicking a tree row leaves only the tree's selection.
  click(treeRowPoint(m_window->findUserRow(ann)));
  // One row is selected in the tree and none in the group list, although "Team" stays the current
  // group.
  EXPECT_EQ(1, tree().getSelectedCount());
  EXPECT_EQ(0, groups->getSelectedCount());
  // Clicking a member row clears the tree's and the group list's; the member row stays.
  click(listRowPoint(members, memberRow(bob)));
  EXPECT_EQ(0, tree().getSelectedCount());
  EXPECT_EQ(0, groups->getSelectedCount());
  EXPECT_EQ(1, members->getSelectedCount());
  // The profile follows the click: it now holds the one member, Bob, and knows that he comes from
  // the member list.
  EXPECT_TRUE(m_window->profile().isFromMemberList());
  EXPECT_EQ(1, m_window->profile().getUserCount());
  // A click on another group makes it current and shows its (no) members.
  click(listRowPoint(groups, m_window->findGroupRow("Zoo")));
  // The click makes the group current as well as selected, so the member list changes from two
  // rows to none.
  EXPECT_EQ(m_window->findGroupRow("Zoo"), m_window->currentGroup());
  EXPECT_EQ(0, members->getItemCount());
  EXPECT_EQ(0, tree().getSelectedCount());
  EXPECT_EQ("Zoo", std::string(groups->getItemText(groups->getNextItem(-1, NEB_LCIS_SELECTED))));
  // Focus back to the tree with a group in the profile clears the group list's selection.
  tree().SetFocus();
  // The change of focus is acted on while messages are pumped, so the checks come after this.
  pump();
  EXPECT_EQ(0, groups->getSelectedCount());
  EXPECT_TRUE(m_window->profile().isEmpty());
}

TEST_F(Actions, DoubleClicksOpenWhatTheRowOffers) {
  ASSERT_TRUE(startClean());
  m_window->setListOptions(true, true);
  m_window->setSplitterPositions(10, 10, 300, 560, 200, 200, 120);
  // Adds a peer that shares files, a printer and its connection, and unfolds its row. The rows for
  // what is shared come later than the user's own, so the test waits for the internet row, and
  // then for the animation, before any point is taken from the tree.
  auto sharer = [&](const char *name, int status) {
    mmstest::PeerInfo info;
    info.friendly = name;
    info.status = status;
    info.sharedFiles = info.printerSharing = info.internetShared = true;
    info.deviceType = LUM_MMS_EDeviceType_PC;
    const int id = int(peer(info));
    const int row = waitForRow(LUM_VREN_HUid(id));
    EXPECT_TRUE(pumpUntil([&] { return m_window->findSharedInternetRow(row) != 0; }));
    tree().expand(row, 2);
    EXPECT_TRUE(pumpUntil([&] { return tree().getAnimatingItem() == 0; }));
    return id;
  };
  const int bob = sharer("Bob", LUM_MMS_EUserStatus_AWAY);
  const int ann = sharer("Ann", LUM_MMS_EUserStatus_ONLINE);
  const int dan = addPeer("Dan", LUM_MMS_EUserStatus_DND);
  // Drops what the setup has recorded, so that each double click is judged by its own action.
  takeActions();
  doubleClick(treeRowPoint(m_window->findUserRow(bob)));
  EXPECT_EQ((Lines{"1 users=Bob"}), takeActions());
  doubleClick(treeRowPoint(m_window->findUserRow(dan)));
  // Dan is on Do Not Disturb, so the double click that writes a note to Bob does nothing for him.
  EXPECT_TRUE(takeActions().empty());
  // The flag rows: a folder opens also for an away user; a printer or the internet connection
  // only while the user is online or idle. (The double click on Bob's row folded his rows.)
  tree().expand(m_window->findUserRow(bob), 2);
  ASSERT_TRUE(pumpUntil([&] { return tree().getAnimatingItem() == 0; }));
  // The middle field picks the function that finds the row, and a null action means that nothing
  // may happen. Bob is away, so his folder opens but his printer and connection do not; Ann is
  // online, so all three of hers answer, with actions 3, 4 and 11.
  const struct {
    int user;
    int (CfrmMain::*row)(int) const;
    const char *action;
  } flags[] = {
      {bob, &CfrmMain::findSharedFolderRow, "3 users=Bob"},
      {bob, &CfrmMain::findSharedPrinterRow, nullptr},
      {bob, &CfrmMain::findSharedInternetRow, nullptr},
      {ann, &CfrmMain::findSharedFolderRow, "3 users=Ann"},
      {ann, &CfrmMain::findSharedPrinterRow, "4 users=Ann"},
      {ann, &CfrmMain::findSharedInternetRow, "11 users=Ann"},
  };
  for (const auto &f : flags) {
    // The row is looked up just before its click, starting from the user's row as it is then. The
    // find functions return 0 when there is no such row.
    const int row = (m_window->*f.row)(m_window->findUserRow(f.user));
    ASSERT_NE(0, row);
    doubleClick(treeRowPoint(row));
    EXPECT_EQ(f.action != nullptr ? Lines{f.action} : Lines{}, takeActions()) << tree().item(row)->text;
  }
  // A member double click: sticky note, not for Do Not Disturb.
  m_window->createGroup("Team", false);
  for (int id : {bob, dan})
    m_engine->addMember("Team", UINT(id));
  m_window->selectGroup("Team");
  doubleClick(listRowPoint(m_window->memberList(), memberRow(bob)));
  EXPECT_EQ((Lines{"1 users=Bob"}), takeActions());
  doubleClick(listRowPoint(m_window->memberList(), memberRow(dan)));
  EXPECT_TRUE(takeActions().empty());
  // A group double click: chat with its members.
  doubleClick(listRowPoint(m_window->groupList(), m_window->findGroupRow("Team")));
  // Dan is in this line although his own row gave nothing: a chat takes Do Not Disturb members
  // along, a note does not.
  EXPECT_EQ((Lines{"5 users=Bob,Dan"}), takeActions());
}

TEST_F(Actions, AClickOnAWebPageOpensItsAddress) {
  ASSERT_TRUE(startClean());
  const int ann = addPeer("Ann", LUM_MMS_EUserStatus_ONLINE);
  const int row = m_window->findUserRow(ann);
  m_fake->deliver(LUM_VREN_HUid(ann), LUM_VREN_EServiceIds_MMS, resourcesMessage(page(7, "Home")));
  // 0 stands for "not found yet"; the tree uses it for no row.
  int link = 0;
  // The page's row appears some time after the message is delivered, so each try walks Ann's
  // children again and compares their texts.
  ASSERT_TRUE(pumpUntil([&] {
    for (int child = tree().getNextItem(2, row); child != 0; child = tree().getNextItem(0, child))
      if (tree().item(child)->text == "Home")
        link = child;
    return link != 0;
  }));
  tree().expand(row, 2);
  ASSERT_TRUE(pumpUntil([&] { return tree().getAnimatingItem() == 0; }));
  click(treeRowPoint(link));
  // The address is the one that page() built from the name "Home"; a single click is enough to
  // open it.
  EXPECT_EQ((Lines{"15 users=Ann text=http://example.org/Home"}), takeActions());
  // Once the owner is offline a click on what is left of the row reaches nothing.
  leave(LUM_VREN_HUid(ann));
  // Either outcome counts as offline: the engine no longer knows the user, or it reports the
  // offline status.
  ASSERT_TRUE(pumpUntil([&] {
    LUM_MMS_EUserStatus status;
    return !m_engine->getUserStatus(ann, status) || status == LUM_MMS_EUserStatus_OFFLINE;
  }));
  // The notification is built by hand because the row may no longer be there to click. "link"
  // still holds the old row, so the window has to cope with a row whose owner has gone.
  NEB_NMMCITEM n{{tree().GetSafeHwnd(), UINT_PTR(CfrmMain::ID_USER_TREE), NEB_MCN_LINKCLICK}, link};
  m_window->SendMessage(WM_NOTIFY, CfrmMain::ID_USER_TREE, reinterpret_cast<LPARAM>(&n));
  EXPECT_TRUE(takeActions().empty());
}

// ---- tips ----

TEST_F(Actions, HoverTipsShowTheGroupOrTheUser) {
  ASSERT_TRUE(startClean());
  mmstest::PeerInfo info;
  info.friendly = "Ann";
  info.email = "ann@example.org";
  info.phone = "555-0100";
  const int ann = int(peer(info));
  waitForRow(LUM_VREN_HUid(ann));
  m_window->createGroup("Team", false);
  CLUMToolTips *tips = m_window->listTips();
  ASSERT_NE(nullptr, tips);
  // The titles as the window sets them: "<icon> <text>".
  Lines titles;
  // The observer below sees the messages of other windows too; this handle picks out the ones for
  // the tips.
  HWND tipWindow = tips->GetSafeHwnd();
  Lines texts;
  // The layer reports a sent message more than once on its way: each text is kept once.
  auto keep = [](Lines &lines, const std::string &line) {
    if (lines.empty() || lines.back() != line)
      lines.push_back(line);
  };
  // The title message carries the icon in wParam and the text in lParam. The text message points
  // to a tool description whose uId is the handle of the list it belongs to, and that is turned
  // into a readable name here.
  win32ui::setMessageObserver([&](HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (h == tipWindow && m == TTM_SETTITLEA)
      keep(titles, std::to_string(wp) + " " + reinterpret_cast<const char *>(lp));
    if (h == tipWindow && m == TTM_UPDATETIPTEXTA) {
      const auto *tool = reinterpret_cast<const TOOLINFOA *>(lp);
      const char *list = tool->uId == UINT_PTR(m_window->groupList()->GetSafeHwnd()) ? "groups"
                         : tool->uId == UINT_PTR(tree().GetSafeHwnd())                 ? "tree"
                                                                                       : "members";
      keep(texts, std::string(list) + ": " + tool->lpszText);
    }
  });
  // Sends the notification a list gives on hovering, so no mouse and no delay is needed. The last
  // field is 1 when the hover begins and 0 when it ends.
  auto hover = [&](HUX_CListCtrl *list, UINT id, int item, int shown) {
    NEB_NMLCHOVER n{{list->GetSafeHwnd(), id, NEB_LCN_HOVER}, item, POINT{0, 0}, shown};
    m_window->SendMessage(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&n));
  };
  hover(m_window->groupList(), CfrmMain::ID_GROUP_LIST, m_window->findGroupRow("Team"), 1);
  hover(m_window->groupList(), CfrmMain::ID_GROUP_LIST, m_window->findGroupRow("Team"), 0);
  NEB_NMMCHOVER n{{tree().GetSafeHwnd(), UINT_PTR(CfrmMain::ID_USER_TREE), NEB_MCN_HOVER}, m_window->findUserRow(ann),
                  POINT{0, 0}, 1};
  m_window->SendMessage(WM_NOTIFY, CfrmMain::ID_USER_TREE, reinterpret_cast<LPARAM>(&n));
  // The observer holds references to local variables, so it is removed before they go.
  win32ui::setMessageObserver(nullptr);
  // The first hover writes "Team" for the group list. Its end empties the texts of the tree, the
  // group list and the member list in that order, and the hover over Ann then writes her mail
  // address and phone number on two lines.
  EXPECT_EQ((Lines{"groups: Team", "tree: ", "groups: ", "members: ", "tree: ann@example.org\n555-0100"}), texts);
  // Group title with the information icon, cleared at the hover's end, then the user's name.
  EXPECT_EQ((Lines{"1 Group", "0 ", "1 Ann"}), titles);
}

TEST_F(Actions, ToolTipTextsByTool) {
  ASSERT_TRUE(startClean());
  // Asks the way a tooltip control does. The structure starts zeroed, so a text pointer that is
  // still null means that the window had nothing to say, which becomes "(none)".
  auto ask = [&](UINT_PTR id, UINT flags = 0) {
    NMTTDISPINFOA info{};
    info.hdr = NMHDR{m_window->toolTip().GetSafeHwnd(), id, TTN_NEEDTEXTA};
    info.uFlags = flags;
    m_window->SendMessage(WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&info));
    return info.lpszText != nullptr ? std::string(info.lpszText) : std::string("(none)");
  };
  // The last id has no text, which shows that an unknown tool is left unanswered. The "&" in one
  // of the texts is handed on as it stands.
  const struct {
    UINT_PTR id;
    const char *text;
  } cases[] = {{2004, "Select User Status"}, {2075, "Select the Current Filter"}, {2136, "&Replicate Databases"},
               {2137, "Select Databases..."}, {3167, "Replicate Notes"}, {2999, "(none)"}};
  for (const auto &c : cases)
    EXPECT_EQ(c.text, ask(c.id)) << c.id;
  // The header bars are tools by window; their texts follow the sections.
  const UINT_PTR users = reinterpret_cast<UINT_PTR>(m_window->userHeader().GetSafeHwnd());
  const UINT_PTR groups = reinterpret_cast<UINT_PTR>(m_window->groupHeader().GetSafeHwnd());
  // The first option is the user pane and the second the group pane. A pane that is shown offers
  // "Hide" and one that is hidden offers "Show"; the second round swaps the two.
  m_window->setListOptions(true, false);
  EXPECT_EQ("Hide the Online Users pane", ask(users, TTF_IDISHWND));
  EXPECT_EQ("Show the Group Membership pane", ask(groups, TTF_IDISHWND));
  m_window->setListOptions(false, true);
  EXPECT_EQ("Show the Online Users pane", ask(users, TTF_IDISHWND));
  EXPECT_EQ("Hide the Group Membership pane", ask(groups, TTF_IDISHWND));
}

// ---- dragging users into a group ----

class Drags : public CommandsFixture {
protected:
  // Every drag test starts with both users selected in the tree, "Team" current and "Zoo" as the
  // other group. Ann is authenticated and Uma is not, so a drag of the two has one user who may
  // move and one who may not.
  void SetUp() override {
    CommandsFixture::SetUp();
    m_fake->provider = true;
    ASSERT_TRUE(startClean());
    m_window->setListOptions(true, true);
    m_window->setSplitterPositions(10, 10, 300, 560, 200, 200, 120);
    m_ann = addPeer("Ann", LUM_MMS_EUserStatus_ONLINE, true, true);
    m_uma = addPeer("Uma", LUM_MMS_EUserStatus_ONLINE, false, true);
    m_window->createGroup("Team", false);
    m_window->createGroup("Zoo", false);
    m_window->selectGroup("Team");
    tree().SetFocus();
    quietly([&] {
      selectInTree(m_window->findUserRow(m_ann));
      selectInTree(m_window->findUserRow(m_uma));
    });
  }
  // Starts the drag at Ann's row directly, without a pressed button or a drag distance; the
  // selection decides who is taken along.
  void begin() { m_window->beginUserDrag(tree().GetSafeHwnd(), treeRowPoint(m_window->findUserRow(m_ann))); }
  // The move comes before the release, so the window has seen the pointer over the target when the
  // button goes up.
  static void moveAndRelease(POINT p) {
    win32ui::injectMouse(WM_MOUSEMOVE, p);
    win32ui::injectMouse(WM_LBUTTONUP, p);
    pump();
  }
  // Asks the engine and not the member list, so groups that are not on show can be checked too.
  CUserInfoList members(const char *group) {
    CUserInfoList list;
    m_engine->getGroupMembers(group, list, 1);
    return list;
  }
  int m_ann = 0, m_uma = 0;
};

TEST_F(Drags, OnlyAuthenticatedUsersMoveAndTheMemberListShowsThemAfresh) {
  begin();
  EXPECT_TRUE(m_window->draggingUsers());
  // Two users are selected but one is dragged: Uma is not authenticated and was left out at the
  // start.
  EXPECT_EQ(1, m_window->draggedUserCount());
  // The main window holds the mouse during a drag, so it also hears of moves and of a release
  // outside itself.
  EXPECT_EQ(m_window->GetSafeHwnd(), ::GetCapture());
  RECT list;
  m_window->memberList()->GetWindowRect(&list);
  // This point lies near the bottom of the member list, below any row; a drop there adds to the
  // current group.
  moveAndRelease(POINT{list.left + 20, list.bottom - 10});
  EXPECT_FALSE(m_window->draggingUsers());
  EXPECT_EQ(nullptr, ::GetCapture());
  EXPECT_EQ((Lines{"Ann"}), rowTexts(m_window->memberList()));
  EXPECT_EQ(1, members("Team").GetCount());
  // After the drop the selection in the tree is gone and the focus has moved to the list that
  // received the user.
  EXPECT_EQ(0, tree().getSelectedCount());
  EXPECT_EQ(m_window->memberList()->GetSafeHwnd(), ::GetFocus());
}

TEST_F(Drags, ADropOnAnotherGroupAddsThereWithoutMakingItCurrent) {
  begin();
  HUX_CListCtrl *groups = m_window->groupList();
  const int zoo = m_window->findGroupRow("Zoo");
  const POINT over = listRowPoint(groups, zoo);
  win32ui::injectMouse(WM_MOUSEMOVE, over);
  pump();
  // The row under the pointer is highlighted while the drag is over it, and the drop must take the
  // highlight away again.
  EXPECT_NE(0u, groups->getItemState(zoo, NEB_LCIS_HIGHLIGHTED));
  moveAndRelease(over);
  EXPECT_EQ(1, members("Zoo").GetCount());
  EXPECT_EQ(0, members("Team").GetCount());
  // The drop leaves "Zoo" selected and focused in the list, but the current group, whose members
  // are shown, is still "Team".
  EXPECT_EQ(m_window->findGroupRow("Team"), m_window->currentGroup());
  EXPECT_EQ(NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED, groups->getItemState(zoo, NEB_LCIS_SELECTED | NEB_LCIS_FOCUSED));
  EXPECT_EQ(0u, groups->getItemState(zoo, NEB_LCIS_HIGHLIGHTED));
}

TEST_F(Drags, NothingIsAddedOverTheTreeOrOutside) {
  begin();
  RECT window;
  m_window->GetWindowRect(&window);
  // Outside the lists the drop is refused.
  win32ui::injectMouse(WM_MOUSEMOVE, POINT{window.right + 30, window.top + 30});
  pump();
  // The cursor tells the user about the refusal before the button is released.
  EXPECT_EQ(::LoadCursor(nullptr, IDC_NO), ::GetCursor());
  moveAndRelease(POINT{window.right + 30, window.top + 30});
  // The first drag ended with its release, so a second one is needed for the drop over the tree,
  // where the users came from.
  begin();
  moveAndRelease(treeRowPoint(m_window->findUserRow(m_uma)));
  EXPECT_EQ(0, members("Team").GetCount());
  EXPECT_EQ(0, members("Zoo").GetCount());
  EXPECT_EQ(0, m_window->memberList()->getItemCount());
  // The refusing cursor must not stay behind once the drag is over.
  EXPECT_EQ(::LoadCursor(nullptr, IDC_ARROW), ::GetCursor());
}

// The capture taken away mid-drag ends the drag as a release outside the lists.
TEST_F(Drags, ACaptureTakenAwayEndsTheDragCleanly) {
  begin();
  const int zoo = m_window->findGroupRow("Zoo");
  // The pointer rests on "Zoo" first, so there is a highlight to clean up when the capture is
  // lost.
  win32ui::injectMouse(WM_MOUSEMOVE, listRowPoint(m_window->groupList(), zoo));
  pump();
  HWND other = ::CreateWindowExA(0, "#32770", "Other", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ::SetCapture(other);
  // The window that loses the capture is told so by WM_CAPTURECHANGED. No button was released, so
  // this has to end the drag by itself.
  pump();
  EXPECT_FALSE(m_window->draggingUsers());
  EXPECT_EQ(0, m_window->draggedUserCount());
  EXPECT_EQ(0u, m_window->groupList()->getItemState(zoo, NEB_LCIS_HIGHLIGHTED));
  EXPECT_EQ(0, members("Zoo").GetCount());
  ::ReleaseCapture();
  ::DestroyWindow(other);
  // A release afterwards adds nobody.
  moveAndRelease(listRowPoint(m_window->groupList(), zoo));
  EXPECT_EQ(0, members("Zoo").GetCount());
}

// The drag begins as the lists report it: a press on a selected user's row and a move past the
// lists' drag threshold; from the member list into another group likewise.
TEST_F(Drags, ARealDragFromTheTreeAndFromTheMemberList) {
  // This test goes through the lists' own handling of the mouse and does not call begin().
  const POINT press = treeRowPoint(m_window->findUserRow(m_ann));
  RECT list;
  m_window->memberList()->GetWindowRect(&list);
  const POINT drop{list.left + 20, list.bottom - 10};
  win32ui::injectMouse(WM_MOUSEMOVE, press);
  win32ui::injectMouse(WM_LBUTTONDOWN, press);
  // Four moves of 3 across and 4 down end 12 and 16 away from the press, a distance of 20, covered
  // in small steps as a hand would do it.
  for (int step = 1; step <= 4; ++step)
    win32ui::injectMouse(WM_MOUSEMOVE, POINT{press.x + 3 * step, press.y + 4 * step});
  pump();
  ASSERT_TRUE(m_window->draggingUsers());
  moveAndRelease(drop);
  EXPECT_EQ((Lines{"Ann"}), rowTexts(m_window->memberList()));
  // Ann's member row dragged onto "Zoo".
  const int row = memberRow(m_ann);
  // A drag starts from a selected row, so Ann's new member row is selected before the press.
  m_window->memberList()->setItemState(row, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
  const POINT from = listRowPoint(m_window->memberList(), row);
  win32ui::injectMouse(WM_MOUSEMOVE, from);
  win32ui::injectMouse(WM_LBUTTONDOWN, from);
  for (int step = 1; step <= 4; ++step)
    win32ui::injectMouse(WM_MOUSEMOVE, POINT{from.x + 3 * step, from.y + 4 * step});
  pump();
  ASSERT_TRUE(m_window->draggingUsers());
  moveAndRelease(listRowPoint(m_window->groupList(), m_window->findGroupRow("Zoo")));
  // The first drop went to the member list and the second to another group, so both ways of
  // joining a group are taken with a real mouse drag.
  EXPECT_EQ(1, members("Zoo").GetCount());
}

// An untrusted user dropped on a group is skipped.
TEST_F(Drags, AnUntrustedUserIsSkipped) {
  // Nat counts as authenticated but has no security, so she passes the check that keeps Uma out of
  // a drag and is still not trusted.
  const int nat = addPeer("Nat", LUM_MMS_EUserStatus_ONLINE, true, false);
  ASSERT_FALSE(m_engine->isUserTrusted(nat));
  tree().SetFocus();
  quietly([&] {
    // SetUp has left Ann and Uma selected; without clearing that, Uma would be part of the
    // selection as well.
    tree().clearSelection();
    selectInTree(m_window->findUserRow(m_ann));
    selectInTree(m_window->findUserRow(nat));
  });
  begin();
  // Both are dragged, so trust is not looked at when the drag begins; it is the drop that leaves
  // Nat out.
  EXPECT_EQ(2, m_window->draggedUserCount());
  RECT list;
  m_window->memberList()->GetWindowRect(&list);
  moveAndRelease(POINT{list.left + 20, list.bottom - 10});
  EXPECT_EQ((Lines{"Ann"}), rowTexts(m_window->memberList()));
}

} // namespace

namespace {

// Goldens: the group tip's balloon over a group row.
TEST_F(Actions, GoldenGroupTip) {
  setPreference("MMS", "Friendly Name", "Me");
  ASSERT_TRUE(startClean());
  m_window->setListOptions(true, true);
  m_window->setSplitterPositions(10, 10, 300, 560, 200, 200, 120);
  m_window->createGroup("Team", false);
  pump();
  const POINT over = listRowPoint(m_window->groupList(), m_window->findGroupRow("Team"));
  // Here the tip comes from real mouse moves, not from a notification sent by hand, so the list's
  // own hovering is part of the test.
  win32ui::injectMouse(WM_MOUSEMOVE, over);
  win32ui::injectMouse(WM_MOUSEMOVE, POINT{over.x + 1, over.y});
  HWND tips = m_window->listTips()->GetSafeHwnd();
  // The tip appears only after the hover delay, so the picture has to wait until its window is
  // visible.
  ASSERT_TRUE(pumpUntil([&] { return ::IsWindowVisible(tips) != FALSE; }));
  pump();
  uitest::expectGolden(uihost::captureRect(maintest::screenRectOf(tips)), "main_group_tip", true);
}

// The drag image over a group row, with the row highlighted.
TEST_F(Drags, GoldenDragImageOverAGroup) {
  begin();
  const POINT over = listRowPoint(m_window->groupList(), m_window->findGroupRow("Zoo"));
  win32ui::injectMouse(WM_MOUSEMOVE, over);
  pump();
  // The picture covers the group list's part of the screen, so it shows the highlighted row
  // together with the drag image lying over it.
  RECT groups = maintest::screenRectOf(m_window->groupList()->GetSafeHwnd());
  uitest::expectGolden(uihost::captureRect(groups), "main_drag_over_group", true);
  // Ends the drag once the picture is taken, so the mouse is not still captured when the window is
  // torn down.
  moveAndRelease(over);
}

} // namespace
