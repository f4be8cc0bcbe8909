// The File Transfer window as the engine opens it, with the real services over the fake
// middleware: the limits of its two lists, names alike from two folders, what Send hands the
// engine (seen in the outgoing transfer's notification), Escape and Enter, the own vCard, the
// security case, its stored place and its picture.
#include "CfrmFTS.h"
#include "CPagerManager.h"
#include "CUserAction.h"
#include "CfrmPager.h"
#include "MainDialogsTest.h"
#include "NEB_CInkTextInput.h"
#include "NEB_CListCtrl.h"
#include "ServicesMainWindowFixture.h"
#include "TempDir.h"

#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using maintest::Texts;

namespace {

class FileTransferWindow : public maintest::ServicesMainWindowFixture {
protected:
  void SetUp() override {
    maintest::ServicesMainWindowFixture::SetUp();
    for (const char *name : {"FTWndLeft", "FTWndTop", "FTWndWidth", "FTWndHeight"})
      section("WinPos").deletePreference(name);
  }
  void TearDown() override {
    for (const char *name : {"FTWndLeft", "FTWndTop", "FTWndWidth", "FTWndHeight"})
      section("WinPos").deletePreference(name);
    maintest::ServicesMainWindowFixture::TearDown();
  }
  bool startRecording() {
    recordCallsAndBoxes();
    if (!start())
      return false;
    m_window->ShowWindow(SW_HIDE);
    pump();
    clearCalls();
    return true;
  }
  static mmstest::PeerInfo person(const std::string &name) {
    mmstest::PeerInfo info;
    info.friendly = name;
    return info;
  }
  static CUserInfo user(const std::string &name, int id) {
    CUserInfo made;
    made.m_strName = name.c_str();
    made.m_nUserId = id;
    return made;
  }
  // The window of a send-files (2) or send-my-vCard (14) action, as the engine opens it.
  CfrmFTS *open(const std::vector<CUserInfo> &users, int type = 2) {
    auto *action = new CUserAction;
    action->m_nType = type;
    for (const CUserInfo &one : users)
      action->m_users.AddTail(one);
    auto *window = dynamic_cast<CfrmFTS *>(reinterpret_cast<CWnd *>(m_engine->performUserAction(action)));
    pump();
    return window;
  }
  // Files dropped from the shell on the window.
  static void drop(CfrmFTS *window, const std::vector<std::string> &paths) {
    std::vector<std::u16string> wide;
    for (const std::string &path : paths)
      wide.push_back(win32::toUtf16(path));
    window->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(shell::makeDrop(wide, POINT{250, 50})), 0);
    pump();
  }
  std::string file(const std::string &relative, const std::string &content = "x") {
    fs::path path = m_dir.path() / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  static Texts rows(NEB_CListCtrl *list) { return maintest::listRows(*list); }
  static bool enabled(CfrmFTS *window, int id) { return ::IsWindowEnabled(::GetDlgItem(*window, id)) != 0; }
  static std::string message(CfrmFTS *window) {
    CString text;
    window->messagePane()->getWindowText(text);
    return std::string(text);
  }
  // A key as the program's message loop gives it to the window's dialog handling.
  static void key(CfrmFTS *window, WPARAM vk) {
    HWND focus = ::GetFocus();
    MSG msg{focus != nullptr && ::IsChild(*window, focus) ? focus : window->GetSafeHwnd(), WM_KEYDOWN, vk, 0, 0, {}};
    ::IsDialogMessage(*window, &msg);
    pump();
  }
  std::vector<std::string> boxTexts() {
    std::vector<std::string> out;
    for (const huxtest::RecordedBox &box : boxes())
      out.push_back(box.caption + " | " + box.text);
    return out;
  }
  // The captions of the file transfer pagers the engine shows.
  Texts transferPagers() {
    Texts captions;
    CPagerManager *manager = m_engine->getPagerManager();
    EPagerKind kind = EPagerKind_IMS;
    UINT key = 0;
    for (int i = 0; manager != nullptr; ++i) {
      CfrmPager *pager = manager->getPagerAt(i, kind, key);
      if (pager == nullptr)
        break;
      if (kind == EPagerKind_FTS)
        captions.push_back(std::string(static_cast<LPCTSTR>(pager->getCaption())));
    }
    return captions;
  }

  testsupport::TempDir m_dir;
};

// The eleventh recipient, from the engine's users, is refused with the message, and so is every
// user after it; Add Users waits for a free place.
TEST_F(FileTransferWindow, TheEleventhUserIsRefusedWithTheLaterOnes) {
  ASSERT_TRUE(startRecording());
  std::vector<CUserInfo> users;
  for (int i = 1; i <= 12; ++i)
    users.push_back(user("User " + std::to_string(i), 900 + i));
  CfrmFTS *window = open(users);
  ASSERT_NE(nullptr, window);
  Texts listed = rows(window->usersList());
  ASSERT_EQ(10u, listed.size());
  EXPECT_EQ("User 1", listed.front());
  EXPECT_EQ("User 10", listed.back());
  EXPECT_EQ((std::vector<std::string>{"Maximum Users Reached | The maximum number of users has been reached (10). "
                                      "Some users will not be added."}),
            boxTexts());
  EXPECT_FALSE(enabled(window, CfrmFTS::ID_ADD_USERS));
  maintest::selectRow(*window->usersList(), "User 3");
  pump();
  ASSERT_TRUE(enabled(window, CfrmFTS::ID_REMOVE_USERS));
  guitest::pressButton(*window, CfrmFTS::ID_REMOVE_USERS);
  EXPECT_EQ(9u, rows(window->usersList()).size());
  EXPECT_TRUE(enabled(window, CfrmFTS::ID_ADD_USERS));
  EXPECT_FALSE(enabled(window, CfrmFTS::ID_REMOVE_USERS)) << "nothing selected after the removal";
  // a user without a name is never listed, and ends the list it came in
  window->addUsers([] {
    CUserInfoList more;
    more.AddTail(user("", 950));
    more.AddTail(user("Later", 951));
    return more;
  }());
  EXPECT_EQ(9u, rows(window->usersList()).size());
}

// Names alike from two folders: the second is refused with a message naming it, and the files
// after it in the same drop are still added; once the first is removed the name is free again.
// A path is taken whole, however long.
TEST_F(FileTransferWindow, TheSameNameFromTwoFoldersIsRefusedAndTheRestAdded) {
  ASSERT_TRUE(startRecording());
  CfrmFTS *window = open({user("Ann", 901)});
  ASSERT_NE(nullptr, window);
  const std::string first = file("one/report.txt"), second = file("two/report.txt"), later = file("two/later.txt");
  const std::string folder = file("three/photos/a.bmp");
  const std::string longPath = (m_dir.path() / std::string(1500, 'p')).string() + "/deep.dat";
  drop(window, {first, second, later, fs::path(folder).parent_path().string(), longPath});
  EXPECT_EQ((Texts{"report.txt", "later.txt", "photos", "deep.dat"}), rows(window->filesList()));
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("Duplicate Name - The item (report.txt) was not added.", boxes()[0].text);
  CStringArray paths;
  window->getFilePaths(paths);
  ASSERT_EQ(4, paths.GetSize());
  EXPECT_EQ(first, std::string(paths[0]));
  EXPECT_EQ(longPath, std::string(paths[3])) << "the long path is not cut";
  maintest::selectRow(*window->filesList(), "report.txt");
  pump();
  guitest::pressButton(*window, CfrmFTS::ID_REMOVE_FILES);
  clearCalls();
  drop(window, {second});
  EXPECT_EQ((Texts{"later.txt", "photos", "deep.dat", "report.txt"}), rows(window->filesList()));
  EXPECT_TRUE(boxes().empty());
  window->getFilePaths(paths);
  EXPECT_EQ(second, std::string(paths[3]));
}

// The list holds 65,535 items; the next one is refused with the message and ends its drop, and
// Add Files waits for a free place.
TEST_F(FileTransferWindow, Item65536IsRefused) {
  ASSERT_TRUE(startRecording());
  CfrmFTS *window = open({user("Ann", 901)});
  ASSERT_NE(nullptr, window);
  std::vector<std::string> paths;
  for (int i = 0; i < CfrmFTS::MAX_ITEMS; ++i)
    paths.push_back("/data/f" + std::to_string(i));
  drop(window, paths);
  EXPECT_EQ(CfrmFTS::MAX_ITEMS, window->filesList()->getItemCount());
  EXPECT_TRUE(boxes().empty());
  EXPECT_FALSE(enabled(window, CfrmFTS::ID_ADD_FILES));
  drop(window, {"/data/one-more", "/data/and-another"});
  EXPECT_EQ(CfrmFTS::MAX_ITEMS, window->filesList()->getItemCount());
  EXPECT_EQ((std::vector<std::string>{"Maximum Items Reached | The maximum number of items has been reached (65535). "
                                      "Some items will not be added."}),
            boxTexts());
}

// Send waits for both lists; the message may stay empty.
TEST_F(FileTransferWindow, SendNeedsUsersAndFiles) {
  ASSERT_TRUE(startRecording());
  struct Case {
    bool users, files, sendable;
  } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
  for (const Case &c : cases) {
    CfrmFTS *window = open(c.users ? std::vector<CUserInfo>{user("Ann", 901)} : std::vector<CUserInfo>{});
    ASSERT_NE(nullptr, window);
    if (c.files)
      drop(window, {file("a.txt")});
    EXPECT_EQ(c.sendable, enabled(window, CfrmFTS::ID_SEND)) << c.users << c.files;
    EXPECT_TRUE(enabled(window, CfrmFTS::ID_ADD_USERS));
    EXPECT_TRUE(enabled(window, CfrmFTS::ID_ADD_FILES));
    window->DestroyWindow();
    pump();
  }
}

// Escape leaves the window as it is; Enter is a click on Send, and does nothing while Send is
// disabled.
TEST_F(FileTransferWindow, EscapeDoesNothingAndEnterSends) {
  ASSERT_TRUE(startRecording());
  const LUM_VREN_HUid ann = peer(person("Ann"));
  ASSERT_TRUE(waitForUser(ann));
  CfrmFTS *window = open({user("Ann", int(ann))});
  ASSERT_NE(nullptr, window);
  HWND handle = window->GetSafeHwnd();
  window->messagePane()->SetFocus();
  key(window, VK_RETURN);
  ASSERT_TRUE(::IsWindow(handle)) << "Enter with Send disabled";
  drop(window, {file("a.txt")});
  window->messagePane()->SetFocus();
  key(window, VK_ESCAPE);
  ASSERT_TRUE(::IsWindow(handle)) << "Escape";
  EXPECT_EQ(Texts{}, transferPagers());
  key(window, VK_RETURN);
  EXPECT_FALSE(::IsWindow(handle)) << "Enter sends and closes";
  EXPECT_EQ(Texts{"File Transfer Status"}, transferPagers()) << "the transfer started";
}

// The own vCard: the send-my-vCard action lists the card file with its message.
TEST_F(FileTransferWindow, AddMyVCardListsTheCardWithItsMessage) {
  ASSERT_TRUE(startRecording());
  LUM_MMS_TVCardInfo own{};
  const std::u16string name = u"Anna Lee";
  name.copy(reinterpret_cast<char16_t *>(own.wszFN), name.size());
  ASSERT_TRUE(m_engine->createMyVCard(own));
  CString card;
  m_engine->getMyVCardFileName(card);
  ASSERT_FALSE(card.IsEmpty());
  CfrmFTS *window = open({user("Ann", 901)}, 14);
  ASSERT_NE(nullptr, window);
  EXPECT_EQ((Texts{fs::path(std::string(card)).filename().string()}), rows(window->filesList()));
  EXPECT_EQ("Here's my vCard", message(window));
  EXPECT_TRUE(enabled(window, CfrmFTS::ID_SEND));
}

// Send hands the engine a send-files action: the recipients, every path in list order and the
// message; the transfer's notification shows them, and the window closes and leaves its place
// in the preferences.
TEST_F(FileTransferWindow, SendHandsTheEngineThePathsInOrder) {
  ASSERT_TRUE(startRecording());
  const LUM_VREN_HUid ann = peer(person("Ann"));
  ASSERT_TRUE(waitForUser(ann));
  CfrmFTS *window = open({user("Ann", int(ann))});
  ASSERT_NE(nullptr, window);
  const std::string c = file("c.txt"), a = file("a.txt"), b = file("sub/b.txt");
  drop(window, {c, a});
  drop(window, {b});
  window->messagePane()->setWindowText("three files");
  HWND handle = window->GetSafeHwnd();
  guitest::pressButton(handle, CfrmFTS::ID_SEND);
  pump();
  EXPECT_FALSE(::IsWindow(handle));
  // what the file transfer service offers the peer: the paths in list order and the message
  ASSERT_TRUE(pumpUntil([&] { return !m_fake->offers().empty(); }));
  const auto offer = m_fake->offers().front();
  EXPECT_EQ((std::vector<LUM_VREN_HUid>{ann}), offer.users);
  EXPECT_EQ((std::vector<std::string>{c, a, b}), offer.paths);
  EXPECT_EQ("three files", offer.text);
  EXPECT_EQ(Texts{"File Transfer Status"}, transferPagers()) << "the transfer's notification";
  EXPECT_NE("", std::string(static_cast<const TCHAR *>(
                    section("WinPos").getPreference(TEXT("FTWndWidth"), LUM_CString(""), false))));
}

// With security installed and a recipient not yet authenticated, the engine drops the action
// and asks to authenticate; the window stays open to send once that is done.
TEST_F(FileTransferWindow, ARecipientToAuthenticateKeepsTheWindowOpen) {
  m_fake->provider = true;
  ASSERT_TRUE(startRecording());
  ASSERT_TRUE(m_engine->isSecurityInstalled());
  mmstest::PeerInfo info = person("Ann");
  info.trusts = false;
  const LUM_VREN_HUid ann = peer(info, true, false, "Ann");
  ASSERT_TRUE(waitForUser(ann));
  ASSERT_TRUE(m_engine->isUserSecure(int(ann)));
  // the engine opens no window for an action with her; she is added in the window, as the picker does
  EXPECT_EQ(nullptr, open({user("Ann", int(ann))}));
  CfrmFTS *window = open({});
  ASSERT_NE(nullptr, window);
  CUserInfoList chosen;
  chosen.AddTail(user("Ann", int(ann)));
  window->addUsers(chosen);
  drop(window, {file("a.txt")});
  window->messagePane()->setWindowText("kept");
  HWND handle = window->GetSafeHwnd();
  guitest::pressButton(handle, CfrmFTS::ID_SEND);
  pump();
  ASSERT_TRUE(::IsWindow(handle));
  EXPECT_EQ("kept", message(window));
  EXPECT_EQ((Texts{"a.txt"}), rows(window->filesList()));
  EXPECT_TRUE(m_fake->offers().empty()) << "no transfer started";
}

// A stored size below the window's minimum opens at the minimum; a stored place is kept.
TEST_F(FileTransferWindow, AStoredSizeBelowTheMinimumOpensAtTheMinimum) {
  setPreference("WinPos", "FTWndLeft", "20");
  setPreference("WinPos", "FTWndTop", "30");
  setPreference("WinPos", "FTWndWidth", "280");
  setPreference("WinPos", "FTWndHeight", "200");
  ASSERT_TRUE(startRecording());
  CfrmFTS *window = open({user("Ann", 901)});
  ASSERT_NE(nullptr, window);
  CRect placed;
  window->GetWindowRect(&placed);
  EXPECT_EQ(CRect(20, 30, 420, 330), placed);
  // and a size above the maximum opens at the maximum
  window->MoveWindow(10, 10, 900, 700);
  window->GetWindowRect(&placed);
  EXPECT_EQ(CRect(10, 10, 650, 490), placed);
}

TEST_F(FileTransferWindow, GoldenWithThreeFiles) {
  ASSERT_TRUE(startRecording());
  CfrmFTS *window = open({user("Ann", 901), user("Bert", 902)});
  ASSERT_NE(nullptr, window);
  window->MoveWindow(40, 40, 460, 340);
  file("folder/inner.txt");
  drop(window, {file("notes.txt"), file("picture.bmp"), (m_dir.path() / "folder").string()});
  window->messagePane()->setWindowText("The three files of Monday");
  window->ShowWindow(SW_SHOW);
  pump();
  maintest::expectClientGolden(*window, "fts_three_files");
}

} // namespace
