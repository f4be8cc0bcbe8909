// The room dialogs over the membership service: names that are never rooms, duplicates,
// Organize Rooms' buttons and deletions, and Join Room at a forced member's start-up.
#include "MainDialogsTest.h"

#include "CfrmJoinNetwork.h"
#include "CfrmModifyNetworks.h"
#include "CfrmNetworksManager.h"
#include "NEB_CNetworksToolbar.h"

#include <set>

using maintest::listRows;
using maintest::PeersFixture;
using maintest::selectRow;
using maintest::Texts;

namespace {

// Control ids of three dialogs: kName is the edit box in both Create Room and Rename Room, the
// next three are the buttons of Organize Rooms, and kSelector is the id Join Room's selector sends
// its notifications under.
constexpr int kName = 2159, kCreate = 2160, kRename = 2161, kDelete = 2162, kSelector = 2385;

// Fixture for the room dialogs. The tests run each dialog modally with a script that acts on it
// from inside; the helpers type names, read button states and collect the message boxes shown, and
// TearDown removes the rooms again.
class RoomDialogs : public PeersFixture {
protected:
  // The engine is null when a test ends without one, and then there are no rooms to remove.
  // Otherwise the public room is entered first, so that no room is current while it is removed.
  // The loop walks a local list of names, which the removals don't disturb, and the base class
  // comes last because the clean-up still needs the engine.
  void TearDown() override {
    if (m_engine != nullptr) {
      m_engine->setCurrentNetwork("");
      CStringList rooms;
      m_engine->getNetworkList(rooms, false);
      for (POSITION at = rooms.GetHeadPosition(); at != nullptr;)
        m_engine->removeNetwork(rooms.GetNext(at));
      pump();
    }
    PeersFixture::TearDown();
  }
  // Rooms the service knows; the public room stays current.
  void makeRooms(std::initializer_list<const char *> names) {
    // Entering a room is what makes it known, and it stays listed after it is left. The order of
    // the names matters to callers: a later name is a newer room.
    for (const char *name : names)
      m_engine->setCurrentNetwork(name);
    m_engine->setCurrentNetwork("");
    pump();
  }
  // SendMessage returns only after the dialog has handled EN_CHANGE, so a test can read the state
  // of OK on the very next line.
  static void typeName(CDialog &dialog, const std::string &name) {
    HWND edit = ::GetDlgItem(dialog, kName);
    ::SetWindowTextA(edit, name.c_str());
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kName, EN_CHANGE), LPARAM(edit));
  }
  static void typeRoom(CfrmJoinNetwork &join, const std::string &name) {
    ::SetWindowTextA(join.selector()->GetSafeHwnd(), name.c_str());
    // Setting a combo box's text from code raises no CBN_EDITCHANGE, so it is sent here by hand;
    // without it the dialog would not look at the new name.
    join.SendMessage(WM_COMMAND, MAKEWPARAM(kSelector, CBN_EDITCHANGE), LPARAM(join.selector()->GetSafeHwnd()));
  }
  static bool enabled(CDialog &dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != 0; }
  // A click that opens a modal dialog goes through the queue, so that the next step runs
  // inside that dialog's loop.
  static void postClick(CDialog &dialog, int id) {
    dialog.PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(dialog, id)));
  }
  Texts boxTexts() {
    // Copies the boxes under m_lock, so callers compare a snapshot, each as "caption: text".
    std::lock_guard<std::mutex> guard(m_lock);
    Texts out;
    for (const auto &box : m_boxes)
      out.push_back(box.caption + ": " + box.text);
    return out;
  }
  std::string current() { return std::string(m_engine->getCurrentNetwork()); }
};

// Besides the plain names these vary case and surrounding blanks: "PUBLIC" must be refused like
// "public", and " Create Room... " like the entry without its blanks.
const char *const kNeverRooms[] = {"public", "PUBLIC", " Create Room... ", "organize rooms...", "", "   "};

// The public room, the selector's command entries and blanks never enable OK, in Join Room and
// in both modes of the Rooms dialog; a real name does.
TEST_F(RoomDialogs, NamesThatAreNeverRoomsKeepOkDisabled) {
  ASSERT_TRUE(startClean());
  // Mode 0 is the dialog captioned "Create Room" and mode 1 "Rename Room"; both have the same edit
  // box and follow the same rule.
  for (int mode : {0, 1}) {
    std::vector<bool> refused;
    bool accepted = false, okAtStart = true;
    // The script has to exist before DoModal, which doesn't return until the step has pressed
    // Cancel. The step writes to locals by reference, so they are declared ahead of it.
    maintest::DialogScript script(maintest::dialogSteps<CDialog>(mode == 0 ? "Create Room" : "Rename Room",
                                                               {[&](CDialog &d) {
                                                                  okAtStart = enabled(d, IDOK);
                                                                  for (const char *name : kNeverRooms) {
                                                                    typeName(d, name);
                                                                    refused.push_back(!enabled(d, IDOK));
                                                                  }
                                                                  typeName(d, "Lab");
                                                                  accepted = enabled(d, IDOK);
                                                                  guitest::pressButton(d, IDCANCEL);
                                                                }}));
    // "Old" is handed in for both modes, yet OK has to start disabled in the rename dialog too.
    CfrmModifyNetworks dialog(m_window, m_engine, CUIScheme::getInstance(), mode, "Old", 0);
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_FALSE(okAtStart) << mode;
    // Comparing whole vectors checks the count as well: six names must give six refusals, so a
    // step that never ran fails here with an empty vector.
    EXPECT_EQ(std::vector<bool>(std::size(kNeverRooms), true), refused) << mode;
    EXPECT_TRUE(accepted) << mode;
  }
  std::vector<bool> refused;
  bool accepted = false;
  maintest::DialogScript script(maintest::dialogSteps<CfrmJoinNetwork>("Join Room", {[&](CfrmJoinNetwork &join) {
                                                                       for (const char *name : kNeverRooms) {
                                                                         typeRoom(join, name);
                                                                         refused.push_back(!enabled(join, IDOK));
                                                                       }
                                                                       typeRoom(join, "Lab");
                                                                       accepted = enabled(join, IDOK);
                                                                       guitest::pressButton(join, IDCANCEL);
                                                                     }}));
  CfrmJoinNetwork join(CUIScheme::getInstance(), m_window);
  EXPECT_EQ(IDCANCEL, join.DoModal());
  EXPECT_EQ(std::vector<bool>(std::size(kNeverRooms), true), refused);
  EXPECT_TRUE(accepted);
}

// Renaming a room to another case of itself is refused with the box and the dialog stays; a
// new name renames it.
TEST_F(RoomDialogs, RenamingToAnotherCaseOfItselfIsRefused) {
  ASSERT_TRUE(startClean());
  makeRooms({"Lab"});
  bool stays = false;
  // "LAB" differs from "Lab" only in case, so OK brings up the box and leaves the dialog visible.
  // " Studio " is then accepted, and its blanks are gone from the name handed back and from the
  // room list.
  maintest::DialogScript script(maintest::dialogSteps<CDialog>("Rename Room", {[&](CDialog &d) {
                                                                typeName(d, "LAB");
                                                                guitest::pressButton(d, IDOK);
                                                                stays = ::IsWindowVisible(d) != 0;
                                                                typeName(d, " Studio ");
                                                                guitest::pressButton(d, IDOK);
                                                              }}));
  CString renamed;
  EXPECT_TRUE(m_engine->runEditNetworkDialog(m_window, "Lab", renamed));
  EXPECT_TRUE(stays);
  EXPECT_EQ((Texts{"Rename Room: The Room LAB already exists.  Please enter a different name."}), boxTexts());
  EXPECT_EQ("Studio", std::string(renamed));
  CStringList rooms;
  m_engine->getNetworkList(rooms, false);
  // One room in the list shows that the rename replaced "Lab" and did not add a second room beside
  // it.
  ASSERT_EQ(1, rooms.GetCount());
  EXPECT_EQ("Studio", std::string(rooms.GetHead()));
}

// The main window's Create Room enters an existing room; a create from Organize Rooms refuses
// the exact name but takes one differing only in case.
TEST_F(RoomDialogs, CreatingARoomThatExists) {
  ASSERT_TRUE(startClean());
  makeRooms({"Lab"});
  {
    // This script lives in a block of its own, so it is gone before the next one, which also waits
    // for a "Create Room" dialog, is set up.
    maintest::DialogScript script(maintest::dialogSteps<CDialog>("Create Room", {[&](CDialog &d) {
                                                                  typeName(d, "Lab");
                                                                  guitest::pressButton(d, IDOK);
                                                                }}));
    CString entered;
    EXPECT_TRUE(m_engine->runCreateNetworkDialog(m_window, entered, 1));
    EXPECT_EQ("Lab", std::string(entered));
    EXPECT_EQ("Lab", current());
    EXPECT_TRUE(boxTexts().empty());
  }
  // Leaves "Lab" again, so that Organize Rooms opens from the public room.
  m_engine->setCurrentNetwork("");
  pump();
  Texts listed;
  bool stays = false;
  using maintest::on;
  // The steps follow the nesting of the dialogs: the first posts the click on Create, the second
  // runs in the dialog this opens, and the third is back in Organize Rooms once that has closed.
  // The third names the concrete class because it needs list().
  maintest::DialogScript script({on<CDialog>("Organize Rooms", [&](CDialog &d) { postClick(d, kCreate); }),
                                 on<CDialog>("Create Room",
                                             [&](CDialog &create) {
                                               typeName(create, "Lab");
                                               guitest::pressButton(create, IDOK);
                                               stays = ::IsWindowVisible(create) != 0;
                                               typeName(create, "lab");
                                               guitest::pressButton(create, IDOK);
                                             }),
                                 on<CfrmNetworksManager>("Organize Rooms", [&](CfrmNetworksManager &d) {
                                   listed = listRows(*d.list());
                                   maintest::expectClientGolden(d, "dialog_organize_rooms");
                                   guitest::pressButton(d, IDOK);
                                 })});
  m_engine->showNetworksManager();
  EXPECT_TRUE(script.finished());
  EXPECT_TRUE(stays);
  // A single box for two attempts: "Lab" was refused and "lab" went through without a question.
  EXPECT_EQ((Texts{"Create Room: The Room Lab already exists.  Please enter a different name."}), boxTexts());
  EXPECT_EQ("lab", current());
  EXPECT_FALSE(listed.empty());
}

// A forced member's last room cannot be deleted; Rename wants exactly one room.
TEST_F(RoomDialogs, ButtonStatesFollowTheSelection) {
  ASSERT_TRUE(startClean());
  makeRooms({"Lab"});
  // Set only after the start, because with this preference in place start() would ask for a room
  // through Join Room first.
  setPreference("General", "ForceRoomMembership", "1");
  std::vector<bool> states;
  maintest::DialogScript script(maintest::dialogSteps<CfrmNetworksManager>(
      "Organize Rooms", {[&](CfrmNetworksManager &d) {
                          states = {enabled(d, kRename), enabled(d, kDelete)};
                          selectRow(*d.list(), "Lab");
                          states.push_back(enabled(d, kRename));
                          states.push_back(enabled(d, kDelete));
                          guitest::pressButton(d, IDOK);
                        }}));
  m_engine->showNetworksManager();
  // Before a row is selected both buttons are off. With "Lab" selected Rename comes on, while
  // Delete stays off because it is the only room left.
  EXPECT_EQ((std::vector<bool>{false, false, true, false}), states);
}

// Deleting three rooms asks once per room; No keeps that room and the next is still asked.
TEST_F(RoomDialogs, DeletingSeveralRoomsAsksForEach) {
  ASSERT_TRUE(startClean());
  makeRooms({"Alpha", "Beta", "Gamma"});
  // The box being asked is already in m_boxes when the hook runs, so the sizes 1, 2 and 3 give
  // Yes, No and Yes: the second room asked about is kept.
  m_onBox = [this] { m_yesNoAnswer = m_boxes.size() == 2 ? IDNO : IDYES; };
  Texts before, after;
  bool renameWithTwo = true;
  maintest::DialogScript script(maintest::dialogSteps<CfrmNetworksManager>(
      "Organize Rooms", {[&](CfrmNetworksManager &d) {
                          for (const char *room : {"Alpha", "Beta", "Gamma"})
                            selectRow(*d.list(), room);
                          // All three rows are selected at this point, which is more than the one
                          // Rename accepts.
                          renameWithTwo = enabled(d, kRename);
                          before = listRows(*d.list());
                          guitest::pressButton(d, kDelete);
                          after = listRows(*d.list());
                          guitest::pressButton(d, IDOK);
                        }}));
  m_engine->showNetworksManager();
  // The hook is dropped before the checks, so a box shown later, for instance during TearDown,
  // cannot change the answer through it.
  m_onBox = nullptr;
  EXPECT_FALSE(renameWithTwo);
  // The service lists the newest room first; the rooms are asked for in display order.
  EXPECT_EQ((Texts{"Gamma *", "Beta *", "Alpha *"}), before);
  // The kept room also keeps its selection, which the star after its name shows.
  EXPECT_EQ((Texts{"Beta *"}), after);
  const Texts asked = boxTexts();
  ASSERT_EQ(3u, asked.size());
  EXPECT_NE(std::string::npos, asked[0].find("delete the Room Gamma?"));
  EXPECT_NE(std::string::npos, asked[1].find("delete the Room Beta?"));
  EXPECT_NE(std::string::npos, asked[2].find("delete the Room Alpha?"));
  CStringList rooms;
  m_engine->getNetworkList(rooms, false);
  ASSERT_EQ(1, rooms.GetCount());
  EXPECT_EQ("Beta", std::string(rooms.GetHead()));
}

// Join Room takes the name limit from its parent, the main window; alone it keeps 24.
TEST_F(RoomDialogs, JoinRoomTakesItsLengthLimitFromTheMainWindow) {
  ASSERT_TRUE(startClean());
  int withWindow = 0, alone = 0, expected = 0;
  // The window writes its limit through the pointer in WPARAM before SendMessage returns. Join
  // Room is compared with that answer, not with a number fixed here.
  m_window->SendMessage(NEB_CNetworksToolbar::maxLengthMessage(), WPARAM(&expected), 0);
  // The casts give both entries the type CWnd *, without which the braced list has no common type
  // to loop over.
  for (CWnd *parent : {static_cast<CWnd *>(m_window), static_cast<CWnd *>(nullptr)}) {
    // Binds this round's result variable, so one script body fills withWindow first and alone
    // second.
    int &seen = parent != nullptr ? withWindow : alone;
    maintest::DialogScript script(maintest::dialogSteps<CfrmJoinNetwork>("Join Room", {[&](CfrmJoinNetwork &join) {
                                                                         seen = join.selector()->maxNameLength();
                                                                         // Names it cannot pass on are freed (the
                                                                         // sanitizer run finds a leak).
                                                                         join.SendMessage(
                                                                             NEB_CNetworksToolbar::networkCommandMessage(),
                                                                             0, LPARAM(new CString("Create Room...")));
                                                                         guitest::pressButton(join, IDCANCEL);
                                                                       }}));
    CfrmJoinNetwork join(CUIScheme::getInstance(), parent);
    join.DoModal();
  }
  EXPECT_EQ(expected, withWindow);
  EXPECT_EQ(24, alone);
}

// A forced member is asked for a room at start-up: Exit stops the start; a room typed and
// confirmed becomes current and the start goes on.
TEST_F(RoomDialogs, JoinRoomAtStartUp) {
  // The preference must be in place before start(), which is where the forced member is asked.
  setPreference("General", "ForceRoomMembership", "1");
  {
    maintest::DialogScript script(maintest::dialogSteps<CfrmJoinNetwork>(
        "Join Room", {[&](CfrmJoinNetwork &join) { guitest::pressButton(join, IDCANCEL); }}));
    // start() runs Join Room modally and returns false once the script has pressed Exit, which is
    // the IDCANCEL button. The check on the script below proves the dialog really appeared and the
    // start did not fail for some other reason.
    EXPECT_FALSE(start());
    EXPECT_TRUE(script.finished());
    stop();
  }
  // The second start comes only after stop() and with the middleware renewed, so that it doesn't
  // continue from the refused one.
  renewMiddleware();
  maintest::DialogScript script(maintest::dialogSteps<CfrmJoinNetwork>("Join Room", {[&](CfrmJoinNetwork &join) {
                                                                       // The name is typed before the picture is compared,
                                                                       // so the reference image shows Join Room with "Lab"
                                                                       // filled in.
                                                                       typeRoom(join, "Lab");
                                                                       maintest::expectClientGolden(join, "dialog_join_room");
                                                                       guitest::pressButton(join, IDOK);
                                                                     }}));
  EXPECT_TRUE(start());
  EXPECT_TRUE(script.finished());
  // The confirmed name has become the current room by the time start() returns, with no pumping
  // needed in between.
  EXPECT_EQ("Lab", current());
}

} // namespace
