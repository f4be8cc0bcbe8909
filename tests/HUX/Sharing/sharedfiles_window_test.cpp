// The peer shared-folder browser as the engine opens it: the tree and rows that listings make,
// the answers without a listing, the peer's updates, names a peer must not give, Get Files and
// Open Folder, sorting, puts by drops, and its pictures.
#include "SharedFilesTest.h"

#include "CalendarTestSupport.h"

#include "CGSI.h"

#include <commdlg.h>

#include <algorithm>

namespace {

using sharedtest::day;
using sharedtest::file;
using sharedtest::folder;
using Texts = std::vector<std::string>;
using Request = sharedtest::SharedFilesFixture::Request;

class SharedFilesWindow : public sharedtest::SharedFilesFixture {};

// The window asks for the root as it opens; the first listing names the root's folder, a folder
// with subfolders gets a placeholder child, and folders come before files.
TEST_F(SharedFilesWindow, TheTreeAndRowsFollowTheListings) {
  ASSERT_TRUE(startRecording());
  const LUM_VREN_HUid bert = sharingPeer();
  CfrmSharedFiles *window = open(bert);
  ASSERT_NE(nullptr, window);
  ASSERT_TRUE(pumpUntil([&] { return listRequests(bert).size() == 1; }));
  EXPECT_EQ((Request{"", 0}), listRequests(bert)[0]);
  list(window, "\\", {file("c.txt"), folder("a", true), folder("b")});
  EXPECT_EQ((Texts{"Shared Folder | \\ | 0", "  a | \\a\\ | 0", "     |  | 2", "  b | \\b\\ | 0"}), tree(window));
  EXPECT_EQ((Texts{"a", "b", "c.txt"}), rows(window));
  EXPECT_TRUE(window->fileList()->IsWindowEnabled());

  // Refresh asks again; b is gone from the next listing, and from the tree.
  guitest::pressButton(*window, CfrmSharedFiles::ID_REFRESH);
  ASSERT_TRUE(pumpUntil([&] { return listRequests(bert).size() == 2; }));
  EXPECT_EQ((Request{"\\", 0}), listRequests(bert)[1]);
  list(window, "\\", {folder("a", true), file("c.txt")});
  EXPECT_EQ((Texts{"Shared Folder | \\ | 0", "  a | \\a\\ | 0", "     |  | 2"}), tree(window));

  // Selecting a asks for it; its listing replaces the placeholder.
  selectNode(window, "a");
  ASSERT_TRUE(pumpUntil([&] { return listRequests(bert).size() == 3; }));
  EXPECT_EQ((Request{"\\a\\", 0}), listRequests(bert)[2]);
  list(window, "\\a\\", {folder("inner"), file("x.txt")});
  EXPECT_EQ((Texts{"Shared Folder | \\ | 0", "  a | \\a\\ | 0", "    inner | \\a\\inner\\ | 0"}), tree(window));
  EXPECT_EQ((Texts{"inner", "x.txt"}), rows(window));
}

// A folder the peer no longer shares: its node goes, the box says so and the root is asked for
// again; the root itself missing, or no permission, shows a text instead of rows.
TEST_F(SharedFilesWindow, AnswersWithoutAListing) {
  ASSERT_TRUE(startRecording());
  const LUM_VREN_HUid bert = sharingPeer();
  CfrmSharedFiles *window = open(bert);
  ASSERT_NE(nullptr, window);
  list(window, "\\", {folder("a"), folder("b")});
  selectNode(window, "a");
  clearCalls();
  const size_t asked = listRequests(bert).size();
  window->onFolderMissing("\\a\\");
  pump();
  EXPECT_EQ((Texts{"Shared Folder | \\ | 0", "  b | \\b\\ | 1"}), tree(window)) << "b waits for the root's listing";
  EXPECT_EQ((std::vector<std::string>{"Folder Sharing Error | This folder no longer exists or is no longer shared."}),
            boxTexts());
  EXPECT_EQ(window->rootNode(), window->currentNode());
  ASSERT_TRUE(pumpUntil([&] { return listRequests(bert).size() == asked + 1; }));
  EXPECT_EQ((Request{"\\", 0}), listRequests(bert).back());

  window->onFolderMissing("\\");
  pump();
  EXPECT_EQ((Texts{"* No Shared Files *"}), rows(window));
  EXPECT_FALSE(window->fileList()->IsWindowEnabled());
  EXPECT_FALSE(window->folderTree()->IsWindowEnabled());

  list(window, "\\", {file("c.txt")});
  EXPECT_TRUE(enabled(window, CfrmSharedFiles::ID_PUT_FILES));
  window->onNoPermission();
  pump();
  EXPECT_EQ((Texts{"* No Permission *"}), rows(window));
  EXPECT_FALSE(enabled(window, CfrmSharedFiles::ID_PUT_FILES));
  EXPECT_FALSE(enabled(window, CfrmSharedFiles::ID_GET_FILES));
  EXPECT_FALSE(enabled(window, CfrmSharedFiles::ID_UP));

  // An empty folder: the text, but the tree stays usable.
  list(window, "\\", {});
  EXPECT_EQ((Texts{"* No Files Available *"}), rows(window));
  EXPECT_TRUE(window->folderTree()->IsWindowEnabled());
}

// Part of a long listing shows the progress box over a disabled browser; the listing closes it.
TEST_F(SharedFilesWindow, ProgressDisablesTheBrowserUntilTheListing) {
  ASSERT_TRUE(startRecording());
  const LUM_VREN_HUid bert = sharingPeer();
  CfrmSharedFiles *window = open(bert);
  ASSERT_NE(nullptr, window);
  window->onListProgress(30);
  pump();
  ASSERT_TRUE(window->isProgressShown());
  EXPECT_TRUE(window->progressBox()->IsWindowVisible());
  EXPECT_FALSE(window->IsWindowEnabled());
  char message[128] = {};
  ::GetDlgItemTextA(*window->progressBox(), CfrmSharedFiles::ID_PROGRESS_TEXT, message, sizeof message - 1);
  EXPECT_STREQ("Retrieving folder information from Bert...", message);
  EXPECT_EQ(30, int(::SendDlgItemMessage(*window->progressBox(), CfrmSharedFiles::ID_PROGRESS_BAR, PBM_GETPOS, 0, 0)));
  list(window, "\\", {file("c.txt")});
  EXPECT_FALSE(window->isProgressShown());
  EXPECT_FALSE(window->progressBox()->IsWindowVisible());
  EXPECT_TRUE(window->IsWindowEnabled());
}

// A listing from the peer reaches the window through the file transfer service and the engine.
// The listing as a peer sends it; its dates and times, long in a 12-hour locale, are not cut.
TEST_F(SharedFilesWindow, APeersListingReachesTheWindow) {
  caltest::PinnedClock clock(caltest::kTwelveHourLocale);
  ASSERT_TRUE(startRecording());
  const LUM_VREN_HUid bert = sharingPeer();
  CfrmSharedFiles *window = open(bert);
  ASSERT_NE(nullptr, window);
  ASSERT_TRUE(pumpUntil([&] { return !listRequests(bert).empty(); }));
  LUM_CMessage reply;
  FTS_TListEntry notes;
  notes.name = LUM_CString("notes.txt");
  notes.size = 12;
  notes.year = 2026, notes.month = 3, notes.day = 4;
  FTS_TListEntry docs;
  docs.name = LUM_CString("docs");
  docs.isDir = 1;
  docs.year = 2026, docs.month = 3, docs.day = 4;
  FTS_pushListEntry(reply, notes);
  FTS_pushListEntry(reply, docs);
  FTS_TListHeader header;
  header.count = 2;
  header.listed = 1;
  header.shownFolder = LUM_CString("\\");
  header.writeable = 1;
  FTS_pushListHeader(reply, header);
  m_fake->deliver(bert, LUM_VREN_EServiceIds_FTS, reply);
  ASSERT_TRUE(pumpUntil([&] { return rows(window).size() == 2; }));
  EXPECT_EQ((Texts{"docs", "notes.txt"}), rows(window));
  EXPECT_EQ("12", cell(window->fileList(), 1, 1));
  EXPECT_EQ((Texts{"Shared Folder | \\ | 0", "  docs | \\docs\\ | 0"}), tree(window));
  const CString date(cell(window->fileList(), 1, 2).c_str());
  EXPECT_EQ("03/04/2026 12:00:00 AM", std::string(date));
  CClientDC dc(window->fileList());
  HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), HGDIOBJ(window->fileList()->SendMessage(WM_GETFONT)));
  SIZE extent{};
  ::GetTextExtentPoint32(dc.GetSafeHdc(), date, date.GetLength(), &extent);
  ::SelectObject(dc.GetSafeHdc(), old);
  EXPECT_GT(int(window->fileList()->SendMessage(LVM_GETCOLUMNWIDTH, 2)), extent.cx);
}

// Names that would make a tree path naming another folder, or a fetch outside the folder asked
// for, are left out; the rest of the listing is shown.
TEST_F(SharedFilesWindow, NamesThatAreNotOneComponentAreNotShown) {
  ASSERT_TRUE(startRecording());
  const LUM_VREN_HUid bert = sharingPeer();
  CfrmSharedFiles *window = open(bert);
  ASSERT_NE(nullptr, window);
  const std::vector<CFileAttributes> listing = {
      folder(".."), folder("a\\b"), file(""), file("x\ty"), folder("."), file("up/../x"), file("bell\x7f"),
      folder("kept"), file("kept.txt")};
  list(window, "\\", listing);
  EXPECT_EQ((Texts{"kept", "kept.txt"}), rows(window));
  EXPECT_EQ((Texts{"Shared Folder | \\ | 0", "  kept | \\kept\\ | 0"}), tree(window));
  for (const char *bad : {"..", ".", "", "a\\b", "a/b", "x\ty", "\x1b"})
    EXPECT_FALSE(CfrmSharedFiles::isAcceptableName(bad)) << bad;
  for (const char *good : {"...", "a b", "Отчёт.txt", ".hidden"})
    EXPECT_TRUE(CfrmSharedFiles::isAcceptableName(good)) << good;
}

// What the selection makes of the Get Files button and its menu item, and when Up works.
TEST_F(SharedFilesWindow, TheSelectionChoosesBetweenGetFilesAndOpenFolder) {
  ASSERT_TRUE(startRecording());
  const LUM_VREN_HUid bert = sharingPeer();
  CfrmSharedFiles *window = open(bert);
  ASSERT_NE(nullptr, window);
  list(window, "\\", {folder("a"), folder("d"), file("x.txt"), file("y b.txt")});
  EXPECT_FALSE(enabled(window, CfrmSharedFiles::ID_UP)) << "the root has no parent";
  struct Case {
    std::vector<std::string> selected;
    bool enabled;
    std::string text;
  } cases[] = {{{}, false, "Get Files"},
               {{"x.txt", "y b.txt"}, true, "Get Files"},
               {{"x.txt"}, true, "Get Files"},
               {{"a"}, true, "Open Folder"},
               {{"a", "x.txt"}, false, "Get Files"},
               {{"a", "d"}, false, "Get Files"}};
  for (const Case &c : cases) {
    selectRows(window, c.selected);
    EXPECT_EQ(c.enabled, enabled(window, CfrmSharedFiles::ID_GET_FILES)) << c.selected.size();
    EXPECT_EQ(c.text, textOf(window, CfrmSharedFiles::ID_GET_FILES)) << c.selected.size();
  }
  // Open Folder selects the child node, which asks for its listing.
  selectRows(window, {"a"});
  const size_t asked = listRequests(bert).size();
  guitest::pressButton(*window, CfrmSharedFiles::ID_GET_FILES);
  ASSERT_TRUE(pumpUntil([&] { return listRequests(bert).size() == asked + 1; }));
  EXPECT_EQ((Request{"\\a\\", 0}), listRequests(bert).back());
  EXPECT_EQ("\\a\\", std::string(window->nodePath(window->currentNode())));
  EXPECT_TRUE(enabled(window, CfrmSharedFiles::ID_UP));
}

// Get Files asks the peer for the selected files of the current folder; without room on this
// side it shows the box and asks nothing.
TEST_F(SharedFilesWindow, GetFilesAsksForThePathsWhenThereIsRoom) {
  ASSERT_TRUE(startRecording());
  const LUM_VREN_HUid bert = sharingPeer();
  CfrmSharedFiles *window = open(bert);
  ASSERT_NE(nullptr, window);
  list(window, "\\", {folder("a")});
  selectNode(window, "a");
  list(window, "\\a\\", {file("x.txt", 5), file("y b.txt", 7), file("z.txt")});
  selectRows(window, {"x.txt", "y b.txt"});
  guitest::pressButton(*window, CfrmSharedFiles::ID_GET_FILES);
  ASSERT_TRUE(pumpUntil([&] { return fetches(bert).size() == 1; }));
  std::vector<std::string> asked = fetches(bert)[0];
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ((std::vector<std::string>{"\\a\\x.txt", "\\a\\y b.txt"}), asked);
  EXPECT_TRUE(boxes().empty());

  // The receive folder cannot be made (a file stands in its way): no room there.
  CString receive;
  char compression = 0, email = 0;
  unsigned int timeout = 0;
  CGSI::getInstance()->getFileTransferOptions(receive, compression, timeout, email);
  const std::string blocker = makeFile("blocker");
  CGSI::getInstance()->setFileTransferOptions((blocker + "/inside").c_str(), -1, -1, -1);
  clearCalls();
  guitest::pressButton(*window, CfrmSharedFiles::ID_GET_FILES);
  CGSI::getInstance()->setFileTransferOptions(receive, -1, -1, -1);
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("Insufficient disk space to transfer the files.  Please cleanup some space and try again.",
            boxes()[0].text);
  pump();
  EXPECT_EQ(1u, fetches(bert).size());
}

// Size clicked twice sorts descending with files before folders; dates sort by their value,
// across months and years, not by the text shown.
TEST_F(SharedFilesWindow, SortingUsesTheEntriesValues) {
  ASSERT_TRUE(startRecording());
  const LUM_VREN_HUid bert = sharingPeer();
  CfrmSharedFiles *window = open(bert);
  ASSERT_NE(nullptr, window);
  list(window, "\\", {file("small", 9), file("large", 1000), folder("f"), file("medium", 100)});
  EXPECT_EQ((Texts{"f", "large", "medium", "small"}), rows(window));
  clickColumn(window, CfrmSharedFiles::COLUMN_SIZE);
  EXPECT_EQ((Texts{"f", "small", "medium", "large"}), rows(window));
  clickColumn(window, CfrmSharedFiles::COLUMN_SIZE);
  EXPECT_EQ((Texts{"large", "medium", "small", "f"}), rows(window));

  list(window, "\\", {file("feb", 1, day(2026, 2, 1)), file("dec", 1, day(2025, 12, 31)),
                      file("jan", 1, day(2026, 1, 2)), file("oct", 1, day(2025, 10, 9))});
  clickColumn(window, CfrmSharedFiles::COLUMN_DATE);
  EXPECT_EQ((Texts{"oct", "dec", "jan", "feb"}), rows(window));
  clickColumn(window, CfrmSharedFiles::COLUMN_DATE);
  EXPECT_EQ((Texts{"feb", "jan", "dec", "oct"}), rows(window));
}

// Files dropped on a tree node go into that node's folder; dropped on the window, into the
// current folder; to a peer that cannot take them (do-not-disturb, away, offline), nowhere.
TEST_F(SharedFilesWindow, DropsPutFilesIntoThePeersFolder) {
  ASSERT_TRUE(startRecording());
  const LUM_VREN_HUid bert = sharingPeer();
  CfrmSharedFiles *window = open(bert);
  ASSERT_NE(nullptr, window);
  window->MoveWindow(40, 40, 615, 400);
  window->ShowWindow(SW_SHOW);
  list(window, "\\", {folder("a"), folder("b")});
  const std::string one = makeFile("one.txt");
  HUX_CMultiCtrl *nodes = window->folderTree();
  const int a = window->findNode("\\a\\");
  ASSERT_NE(0, a);
  nodes->expand(window->rootNode(), 0);
  pump();
  const _MC_ITEM *item = nodes->item(a);
  const POINT scroll = nodes->getScrollPos();
  POINT at{item->rowRect.left + (item->textRect.left + item->textRect.right) / 2 - scroll.x,
           item->rowRect.top + (item->textRect.top + item->textRect.bottom) / 2 - scroll.y};
  ::ClientToScreen(*nodes, &at);
  const size_t asked = listRequests(bert).size();
  {
    IDataObject *data = shell::createDataObject(shell::DragData{{win32::toUtf16(one)}, {}});
    shell::ExternalDrag drag(data, DROPEFFECT_COPY);
    EXPECT_EQ(DROPEFFECT_COPY, drag.enter(at, 0));
    EXPECT_EQ(DROPEFFECT_COPY, drag.drop(at, 0));
    data->Release();
  }
  ASSERT_TRUE(pumpUntil([&] { return putDestinations().size() == 1; }));
  EXPECT_EQ("\\a\\", putDestinations()[0]);
  pump();
  EXPECT_EQ(asked, listRequests(bert).size()) << "the drag over the tree asked for no listing";
  EXPECT_EQ(window->rootNode(), window->currentNode());

  // On the window: the current folder.
  window->SendMessage(WM_DROPFILES,
                      reinterpret_cast<WPARAM>(shell::makeDrop({win32::toUtf16(one)}, POINT{300, 200})), 0);
  ASSERT_TRUE(pumpUntil([&] { return putDestinations().size() == 2; }));
  EXPECT_EQ("\\", putDestinations()[1]);

  for (int status : {LUM_MMS_EUserStatus_DND, LUM_MMS_EUserStatus_AWAY}) {
    mmstest::PeerInfo busy = person("Bert");
    busy.status = status;
    update(bert, busy);
    ASSERT_TRUE(waitForUser(bert, LUM_MMS_EUserStatus(status)));
    EXPECT_FALSE(enabled(window, CfrmSharedFiles::ID_PUT_FILES));
    window->SendMessage(WM_DROPFILES,
                        reinterpret_cast<WPARAM>(shell::makeDrop({win32::toUtf16(one)}, POINT{300, 200})), 0);
    pump();
    EXPECT_EQ(2u, putDestinations().size()) << status;
  }
  leave(bert);
  ASSERT_TRUE(pumpUntil([&] {
    LUM_MMS_EUserStatus status = LUM_MMS_EUserStatus_ONLINE;
    return !m_engine->getUserStatus(int(bert), status) || status == LUM_MMS_EUserStatus_OFFLINE;
  }));
  window->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(shell::makeDrop({win32::toUtf16(one)}, POINT{300, 200})),
                      0);
  pump();
  EXPECT_EQ(2u, putDestinations().size()) << "offline";
}

// Put Files opens the file chooser; the files chosen go into the folder being browsed (here a
// subfolder), and the chooser opens where it was left the next time. Cancel puts nothing.
TEST_F(SharedFilesWindow, TheChoosersFilesGoIntoTheCurrentFolder) {
  ASSERT_TRUE(startRecording());
  const LUM_VREN_HUid bert = sharingPeer();
  CfrmSharedFiles *window = open(bert);
  ASSERT_NE(nullptr, window);
  window->ShowWindow(SW_SHOW);
  list(window, "\\", {folder("a", true), folder("b")});
  selectNode(window, "a");
  ASSERT_EQ("\\a\\", std::string(window->nodePath(window->currentNode())));
  list(window, "\\a\\", {file("old.txt")});
  const std::string one = makeFile("chosen/one.txt"), two = makeFile("chosen/two b.txt");
  makeFile("chosen/other.txt");
  const std::string folderPath = (m_dir.path() / "chosen").string();
  auto listOf = [](HWND chooser) { return ::GetDlgItem(::GetDlgItem(chooser, lst2), 1); };
  guitest::ModalScript script({[&](HWND chooser) {
                                 ::SetDlgItemTextA(chooser, edt1, folderPath.c_str());
                                 guitest::pressButton(chooser, IDOK); // enters the folder typed
                               },
                               [&](HWND chooser) {
                                 for (const char *name : {"one.txt", "two b.txt"}) {
                                   LVFINDINFOA find{};
                                   find.flags = LVFI_STRING;
                                   find.psz = name;
                                   const auto row = ::SendMessageA(listOf(chooser), LVM_FINDITEMA, WPARAM(-1),
                                                                   reinterpret_cast<LPARAM>(&find));
                                   LVITEM item{};
                                   item.stateMask = item.state = LVIS_SELECTED;
                                   ::SendMessage(listOf(chooser), LVM_SETITEMSTATE, WPARAM(row),
                                                 reinterpret_cast<LPARAM>(&item));
                                 }
                                 guitest::pressButton(chooser, IDOK);
                               }});
  guitest::pressButton(*window, CfrmSharedFiles::ID_PUT_FILES);
  ASSERT_TRUE(script.finished());
  ASSERT_TRUE(pumpUntil([&] { return putDestinations().size() == 1; }));
  EXPECT_EQ("\\a\\", putDestinations()[0]);
  std::vector<std::string> offered = m_fake->offers().back().paths;
  std::sort(offered.begin(), offered.end());
  EXPECT_EQ((std::vector<std::string>{one, two}), offered);

  // The next chooser opens in the folder of the last one; cancelled, it puts nothing.
  std::string openedIn;
  guitest::ModalScript cancelled({[&](HWND chooser) {
    char where[4096] = {};
    ::SendMessageA(chooser, CDM_GETFOLDERPATH, sizeof where, reinterpret_cast<LPARAM>(where));
    openedIn = where;
    guitest::pressButton(chooser, IDCANCEL);
  }});
  guitest::pressButton(*window, CfrmSharedFiles::ID_PUT_FILES);
  ASSERT_TRUE(cancelled.finished());
  EXPECT_EQ(folderPath, openedIn.substr(0, folderPath.size()));
  pump();
  EXPECT_EQ(1u, putDestinations().size());
}

// The peer's updates: offline, back, sharing off and on again.
TEST_F(SharedFilesWindow, ThePeersUpdatesStopAndRestartTheBrowser) {
  ASSERT_TRUE(startRecording());
  const LUM_VREN_HUid bert = sharingPeer();
  CfrmSharedFiles *window = open(bert);
  ASSERT_NE(nullptr, window);
  list(window, "\\", {folder("a"), file("c.txt")});
  selectNode(window, "a");
  list(window, "\\a\\", {file("x.txt")});
  LUM_MMS_TUserInfo info{};
  info.nId = unsigned(bert);
  info.eStatus = LUM_MMS_EUserStatus_OFFLINE;
  info.bEnableSharedFiles = 1;
  const UINT userUpdate = RegisterWindowMessage(TEXT("WM_NEB_USERUPDATE"));
  window->SendMessage(userUpdate, reinterpret_cast<WPARAM>(&info), 0);
  EXPECT_EQ((Texts{"* User Offline *"}), rows(window));
  EXPECT_FALSE(window->folderTree()->IsWindowEnabled());

  // Back: the current folder is asked again.
  const size_t asked = listRequests(bert).size();
  info.eStatus = LUM_MMS_EUserStatus_ONLINE;
  window->SendMessage(userUpdate, reinterpret_cast<WPARAM>(&info), 0);
  ASSERT_TRUE(pumpUntil([&] { return listRequests(bert).size() == asked + 1; }));
  EXPECT_EQ((Request{"\\a\\", 0}), listRequests(bert).back());
  EXPECT_TRUE(window->folderTree()->IsWindowEnabled());

  // Sharing off, then on again: the root is asked for.
  info.bEnableSharedFiles = 0;
  window->SendMessage(userUpdate, reinterpret_cast<WPARAM>(&info), 0);
  EXPECT_EQ((Texts{"* User Disabled Sharing *"}), rows(window));
  info.bEnableSharedFiles = 1;
  window->SendMessage(userUpdate, reinterpret_cast<WPARAM>(&info), 0);
  ASSERT_TRUE(pumpUntil([&] { return listRequests(bert).size() == asked + 2; }));
  EXPECT_EQ((Request{"\\", 0}), listRequests(bert).back());

  // Another peer's update changes nothing.
  info.nId = unsigned(bert) + 1;
  info.eStatus = LUM_MMS_EUserStatus_OFFLINE;
  list(window, "\\", {file("c.txt")});
  window->SendMessage(userUpdate, reinterpret_cast<WPARAM>(&info), 0);
  EXPECT_EQ((Texts{"c.txt"}), rows(window));
}

// A listing that cannot reach the peer (it has just left) ends the wait as the peer going
// offline does, through the file transfer service; the peer's next update asks again.
TEST_F(SharedFilesWindow, AListingThatCannotReachThePeerShowsItOffline) {
  ASSERT_TRUE(startRecording());
  const LUM_VREN_HUid bert = sharingPeer();
  CfrmSharedFiles *window = open(bert);
  ASSERT_NE(nullptr, window);
  list(window, "\\", {folder("a"), file("c.txt")});
  m_fake->failSends(LUM_VREN_UNKNOWN_HUID);
  guitest::pressButton(*window, CfrmSharedFiles::ID_REFRESH);
  ASSERT_TRUE(pumpUntil([&] { return rows(window) == Texts{"* User Offline *"}; })) << rows(window).size();
  EXPECT_FALSE(window->folderTree()->IsWindowEnabled());
  EXPECT_FALSE(enabled(window, CfrmSharedFiles::ID_GET_FILES));

  m_fake->failSends(0);
  const size_t asked = listRequests(bert).size();
  LUM_MMS_TUserInfo info{};
  info.nId = unsigned(bert);
  info.eStatus = LUM_MMS_EUserStatus_ONLINE;
  info.bEnableSharedFiles = 1;
  window->SendMessage(RegisterWindowMessage(TEXT("WM_NEB_USERUPDATE")), reinterpret_cast<WPARAM>(&info), 0);
  ASSERT_TRUE(pumpUntil([&] { return listRequests(bert).size() == asked + 1; }));
  EXPECT_EQ((Request{"\\", 0}), listRequests(bert).back());
  EXPECT_TRUE(window->folderTree()->IsWindowEnabled());
}

// With security installed, a peer that comes back without being authenticated is not browsed.
TEST_F(SharedFilesWindow, APeerBackUnauthenticatedIsNoLongerSecure) {
  m_fake->provider = true;
  ASSERT_TRUE(startRecording());
  ASSERT_TRUE(m_engine->isSecurityInstalled());
  mmstest::PeerInfo info = person("Bert");
  info.trusts = false;
  const LUM_VREN_HUid bert = peer(info, true, false, "Bert");
  ASSERT_TRUE(waitForUser(bert));
  ASSERT_TRUE(m_engine->isUserSecure(int(bert)));
  m_engine->getFileShareManager()->openSharedFilesWindow(user("Bert", bert), 0, 0, 615, 400);
  CfrmSharedFiles *window = m_engine->getFileShareManager()->getWindow(UINT(bert));
  ASSERT_NE(nullptr, window);
  LUM_MMS_TUserInfo record{};
  record.nId = unsigned(bert);
  record.eStatus = LUM_MMS_EUserStatus_OFFLINE;
  record.bEnableSharedFiles = 1;
  const UINT userUpdate = RegisterWindowMessage(TEXT("WM_NEB_USERUPDATE"));
  window->SendMessage(userUpdate, reinterpret_cast<WPARAM>(&record), 0);
  const size_t asked = listRequests(bert).size();
  record.eStatus = LUM_MMS_EUserStatus_ONLINE;
  window->SendMessage(userUpdate, reinterpret_cast<WPARAM>(&record), 0);
  pump();
  EXPECT_EQ((Texts{"* No Longer Secure *"}), rows(window));
  EXPECT_EQ(asked, listRequests(bert).size());
}

// A window whose creation fails, before it exists or half-way through its controls, is not
// kept for the peer: the next request opens a real one rather than raising none.
int g_refuseCreation = 0; // the n-th window made from now on is refused
LRESULT refuseNthWindow(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && g_refuseCreation > 0 && --g_refuseCreation == 0)
    return 1;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(SharedFilesWindow, AWindowThatCouldNotBeMadeIsNotKeptAndTheNextRequestMakesOne) {
  ASSERT_TRUE(startRecording());
  const LUM_VREN_HUid bert = sharingPeer();
  for (const int refused : {1, 2}) { // the dialog itself; its first control
    HHOOK hook = SetWindowsHookExA(WH_CBT, refuseNthWindow, nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);
    g_refuseCreation = refused;
    EXPECT_EQ(nullptr, m_engine->getFileShareManager()->openSharedFilesWindow(user("Bert", bert), 0, 0, 615, 400))
        << refused;
    UnhookWindowsHookEx(hook);
    g_refuseCreation = 0;
    EXPECT_EQ(nullptr, m_engine->getFileShareManager()->getWindow(UINT(bert))) << refused;
  }
  CfrmSharedFiles *window = open(bert);
  ASSERT_NE(nullptr, window);
  EXPECT_TRUE(::IsWindow(window->GetSafeHwnd()));
  EXPECT_TRUE(window->IsWindowVisible());
}

// Escape leaves the window open; closing it forgets it and keeps its place.
TEST_F(SharedFilesWindow, EscapeKeepsTheWindowAndCloseForgetsIt) {
  ASSERT_TRUE(startRecording());
  const LUM_VREN_HUid bert = sharingPeer();
  CfrmSharedFiles *window = open(bert);
  ASSERT_NE(nullptr, window);
  HWND handle = window->GetSafeHwnd();
  MSG escape{handle, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
  ::IsDialogMessage(handle, &escape);
  pump();
  ASSERT_TRUE(::IsWindow(handle));
  EXPECT_EQ(window, open(bert)) << "one window per peer";
  guitest::pressButton(handle, CfrmSharedFiles::ID_CLOSE);
  pump();
  EXPECT_FALSE(::IsWindow(handle));
  EXPECT_EQ(nullptr, m_engine->getFileShareManager()->getWindow(UINT(bert)));
  EXPECT_EQ("615", std::string(static_cast<const TCHAR *>(
                       section("WinPos").getPreference(TEXT("SFWndWidth"), LUM_CString(""), false))));
}

TEST_F(SharedFilesWindow, GoldenWithAListing) {
  CfrmSharedFiles::clock() = [](SYSTEMTIME &now) { now = day(2026, 3, 5, 14); };
  ASSERT_TRUE(startRecording());
  const LUM_VREN_HUid bert = sharingPeer();
  CfrmSharedFiles *window = open(bert);
  ASSERT_NE(nullptr, window);
  window->MoveWindow(40, 40, 615, 400);
  list(window, "\\", {folder("docs", true), folder("pictures"), file("notes.txt", 1234, day(2026, 3, 4, 9)),
                      file("report.pdf", 56789, day(2025, 11, 30, 17))});
  window->ShowWindow(SW_SHOW);
  pump();
  maintest::expectClientGolden(*window, "sharedfiles_listing");
  CfrmSharedFiles::clock() = [](SYSTEMTIME &now) { GetLocalTime(&now); };
}

TEST_F(SharedFilesWindow, GoldenWithoutPermission) {
  ASSERT_TRUE(startRecording());
  const LUM_VREN_HUid bert = sharingPeer();
  CfrmSharedFiles *window = open(bert);
  ASSERT_NE(nullptr, window);
  window->MoveWindow(40, 40, 615, 400);
  window->onNoPermission();
  window->ShowWindow(SW_SHOW);
  pump();
  maintest::expectClientGolden(*window, "sharedfiles_no_permission");
}

} // namespace
