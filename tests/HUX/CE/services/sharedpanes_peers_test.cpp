// The shared-folders and shared-web-pages panes in the frame over the real file transfer service
// and resource manager, the peers played at the fake middleware: the listings a peer is asked
// for and the ones it answers, the files a get asks of it (with the file limit and the free
// space pinned), names that are not one path component, a peer leaving, and a peer's web pages
// following what it publishes.
#include "HandheldFixture.h"

#include "CCEPagerWnd.h"
#include "CCESharedFoldersWnd.h"
#include "CCESharedWebPagesWnd.h"
#include "CCEUIContext.h"
#include "CCEUserCommand.h"
#include "FTS_Messages.h"
#include "FreshPaint.h"
#include "GuiTest.h"
#include "UiTest.h"
#include "shellapi.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

std::string u8(const CString &value) { return win32::toUtf8(static_cast<const TCHAR *>(value)); }
std::string u8(const LUM_CString &value) { return static_cast<const char *>(value.mb_str()); }

// One entry of a peer's listing as it travels.
FTS_TListEntry entry(const std::u16string &name, bool folder, unsigned long size = 0) {
  FTS_TListEntry e;
  e.name = LUM_CString(reinterpret_cast<const WCHAR *>(name.c_str()));
  e.isDir = folder ? 1 : 0;
  e.size = size;
  e.year = 2026, e.month = 3, e.day = 14, e.hour = 9, e.minute = 26;
  return e;
}

// A peer's published web page, as its resource list carries it.
std::string page(int handle, const std::string &name, const std::string &url) {
  return "<Resource Handle='" + std::to_string(handle) + "' DisplayName='" + name + "' Type='Web' Enabled='True'><URL>" +
         url + "</URL></Resource>";
}

class SharedPanesWithPeers : public cetest::HandheldFixture {
protected:
  void TearDown() override {
    shell::setFreeSpaceForTests(std::nullopt);
    HandheldFixture::TearDown();
  }
  // A peer called `name` sharing folders (or not), in that state, once the frame took its
  // record; its handle at the middleware and its user id.
  LUM_VREN_HUid sharer(const std::string &name, unsigned int &user, int status = LUM_MMS_EUserStatus_ONLINE,
                       bool sharing = true) {
    mmstest::PeerInfo info;
    info.friendly = name;
    info.sharedFiles = sharing;
    info.status = status;
    const LUM_VREN_HUid huid = peer(info);
    const std::string tail = " name=" + name;
    std::string line;
    pumpUntil([&] {
      for (const std::string &record : userRecords())
        if (record.size() > tail.size() && record.compare(record.size() - tail.size(), std::string::npos, tail) == 0 &&
            record.find(" status=" + std::to_string(status) + " ") != std::string::npos)
          line = record;
      return !line.empty();
    });
    user = line.empty() ? 0xFFFFFFFFu : unsigned(std::stoul(line.substr(3)));
    return huid;
  }
  // The peer's web pages (a resource list's inner text) as its membership service publishes them.
  void publish(LUM_VREN_HUid huid, const std::string &inner) {
    const std::string document = "<?xml version='1.0'?>\r\n<ResourceList>" + inner + "</ResourceList>";
    LUM_CMessage message; // RESOURCES of the web pages, as a 1.19 sender builds it
    message.pushCString(LUM_CString("Web"));
    unsigned char *room = message.pushDirty(unsigned(document.size()));
    std::memcpy(room, document.data(), document.size());
    message.pushCString(LUM_CString("<ResourceList/>"));
    message.pushByte(0);
    message.pushInt(7);
    m_fake->deliver(huid, LUM_VREN_EServiceIds_MMS, message);
  }
  void command(CCEUserCommand::ECode code, unsigned int user) {
    auto *open = new CCEUserCommand;
    open->m_nCode = code;
    open->m_aUsers.Add(user);
    m_frame->dispatchUserCommand(open);
    uihost::pump();
  }
  CCESharedFoldersWnd &folders() { return *m_frame->m_pSharedFolders; }
  CCESharedWebPagesWnd &pages() { return *m_frame->m_pSharedWebPages; }

  // What the service sent the peer, read back: listings asked for ("(root)" for none), and
  // the files of each get.
  Lines listRequests(LUM_VREN_HUid huid) {
    Lines found;
    for (const auto &sent : m_fake->sentTo(huid)) {
      if (sent.destination != LUM_VREN_EServiceIds_FTS) continue;
      LUM_CMessage message;
      message.push(sent.bytes.data(), unsigned(sent.bytes.size()));
      int type = -1;
      LUM_CString folder;
      unsigned char foldersOnly = 0;
      if (FTS_readType(message, type) == 0 && type == FTS_EMsgType_LIST_REQUEST &&
          FTS_readListRequest(message, folder, foldersOnly) == 0)
        found.push_back(folder.isEmpty() ? "(root)" : u8(folder));
    }
    return found;
  }
  std::vector<Lines> gets(LUM_VREN_HUid huid) {
    std::vector<Lines> found;
    for (const auto &sent : m_fake->sentTo(huid)) {
      if (sent.destination != LUM_VREN_EServiceIds_FTS) continue;
      LUM_CMessage message;
      message.push(sent.bytes.data(), unsigned(sent.bytes.size()));
      int type = -1;
      std::vector<LUM_CString> names;
      if (FTS_readType(message, type) == 0 && type == FTS_EMsgType_GET_FILES && FTS_readGetFiles(message, names) == 0) {
        Lines one; // the wire carries the names last first
        for (auto name = names.rbegin(); name != names.rend(); ++name) one.push_back(u8(*name));
        found.push_back(one);
      }
    }
    return found;
  }
  // Waits for the next listing request to reach the peer.
  bool asked(LUM_VREN_HUid huid, size_t before) {
    return pumpUntil([&] { return listRequests(huid).size() > before; });
  }
  // The peer's answer to its listing request, as its service sends it; waits until the pane
  // took it (its list or its empty text changed).
  void answer(LUM_VREN_HUid huid, const std::u16string &shown, const std::vector<FTS_TListEntry> &entries,
              LUM_FTS_EFileShareStatus status = LUM_FTS_EFileShareStatus_FOLDER_OK, bool writable = true) {
    LUM_CMessage reply;
    // the wire carries a listing's entries last first
    for (auto each = entries.rbegin(); each != entries.rend(); ++each) FTS_pushListEntry(reply, *each);
    FTS_TListHeader header;
    header.count = int(entries.size());
    header.status = status;
    header.listed = status == LUM_FTS_EFileShareStatus_FOLDER_OK;
    header.shownFolder = LUM_CString(reinterpret_cast<const WCHAR *>(shown.c_str()));
    header.writeable = writable ? 1 : 0;
    FTS_pushListHeader(reply, header);
    const CString before = folders().emptyText();
    m_fake->deliver(huid, LUM_VREN_EServiceIds_FTS, reply);
    EXPECT_TRUE(pumpUntil([&] { return folders().emptyText() != before; })) << u8(before);
  }
  // The pane's listing asked for again (Refresh), and the peer's answer with these entries.
  void relist(LUM_VREN_HUid huid, const std::vector<FTS_TListEntry> &entries, const std::u16string &shown = u"\\") {
    const size_t before = listRequests(huid).size();
    press(folders(), folders().refreshButton());
    ASSERT_TRUE(asked(huid, before));
    answer(huid, shown, entries);
  }
  // The pane opened on the peer's root, which answers with these entries.
  void openAt(LUM_VREN_HUid huid, unsigned int user, const std::vector<FTS_TListEntry> &entries,
              const std::u16string &shown = u"\\", bool writable = true) {
    const size_t before = listRequests(huid).size();
    command(CCEUserCommand::OpenSharedFolders, user);
    ASSERT_TRUE(asked(huid, before));
    answer(huid, shown, entries, LUM_FTS_EFileShareStatus_FOLDER_OK, writable);
  }
  Lines listed() {
    Lines names;
    NEB_CListCtrl &list = folders().fileList();
    for (int index = list.getNextItem(-1, UINT(-1)); index >= 0; index = list.getNextItem(index, UINT(-1)))
      names.push_back(u8(list.getItemText(index)));
    return names;
  }
  void tap(const char *name) {
    NEB_CListCtrl &list = folders().fileList();
    const int index = list.findItemText(-1, CString(win32::toUtf16(name).c_str()));
    ASSERT_GE(index, 0) << name;
    const _LC_ITEM *item = list.item(index);
    const POINT scroll = list.getScrollPos();
    POINT p{(item->rcText.left + item->rcText.right) / 2 - scroll.x, (item->rcText.top + item->rcText.bottom) / 2 - scroll.y};
    ::ClientToScreen(list.m_hWnd, &p);
    uitest::Clock::advance(1000);
    uitest::Input::click(p.x, p.y);
    uihost::pump();
  }
  Lines selected() {
    Lines names;
    NEB_CListCtrl &list = folders().fileList();
    for (int index = list.getNextItem(-1, 1); index >= 0; index = list.getNextItem(index, 1))
      names.push_back(u8(list.getItemText(index)));
    return names;
  }
  void selectAll() {
    NEB_CListCtrl &list = folders().fileList();
    for (int index = list.getNextItem(-1, UINT(-1)); index >= 0; index = list.getNextItem(index, UINT(-1)))
      list.setItemState(index, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
  }
  static void press(CWnd &pane, CWnd &button) {
    ASSERT_TRUE(button.IsWindowEnabled()) << ::GetDlgCtrlID(button.m_hWnd);
    pane.SendMessage(WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button.m_hWnd), BN_CLICKED), LPARAM(button.m_hWnd));
    uihost::pump();
  }
  static std::string caption(CWnd &button) {
    CString text;
    button.GetWindowText(text);
    return u8(text);
  }
  // The text of the open pager of the kind; empty when none is up.
  static std::string pagerText(int kind) {
    for (CCEPagerWnd *pager : CCEMainFrame::pagers())
      if (pager->getKind() == kind) return guitest::u8(pager->getText());
    return "";
  }
  // The receive folder of the real service, made.
  fs::path receiveFolder() {
    short folder[MAX_PATH] = {};
    EXPECT_EQ(S_OK, m_frame->m_pFTS->getReceiveFolder(MAX_PATH, folder));
    const fs::path path = win32::toUtf8(reinterpret_cast<const char16_t *>(folder));
    fs::create_directories(path);
    return path;
  }
};

// Opening Docs from the root asks the peer for "\Docs\"; Up from there asks for "\", and at
// "\" Up is disabled.
TEST_F(SharedPanesWithPeers, OpenAndUpWalkThePeersFolders) {
  ASSERT_NE(nullptr, startFrame());
  unsigned int user = 0;
  const LUM_VREN_HUid ada = sharer("Ada", user);
  command(CCEUserCommand::OpenSharedFolders, user);
  ASSERT_TRUE(asked(ada, 0));
  EXPECT_EQ((Lines{"(root)"}), listRequests(ada));
  EXPECT_EQ("Awaiting Response...", u8(folders().emptyText()));
  answer(ada, u"\\", {entry(u"Docs", true), entry(u"notes.txt", false, 10)});
  EXPECT_EQ((Lines{"Docs", "notes.txt"}), listed());
  EXPECT_FALSE(folders().upButton().IsWindowEnabled());
  tap("Docs");
  EXPECT_EQ("&Open", caption(folders().getButton()));
  press(folders(), folders().getButton());
  ASSERT_TRUE(asked(ada, 1));
  EXPECT_EQ("\\Docs\\", listRequests(ada).back());
  answer(ada, u"\\Docs\\", {entry(u"a.txt", false, 5)});
  EXPECT_EQ((Lines{"a.txt"}), listed());
  EXPECT_EQ("\\Docs\\", u8(folders().folder()));
  EXPECT_TRUE(folders().upButton().IsWindowEnabled());
  press(folders(), folders().upButton());
  ASSERT_TRUE(asked(ada, 2));
  EXPECT_EQ("\\", listRequests(ada).back());
  answer(ada, u"\\", {entry(u"Docs", true)});
  EXPECT_FALSE(folders().upButton().IsWindowEnabled());
}

// The pane shows its waiting text, then the peer's listing, as each arrives, without a tap: the
// screen each time is what a fresh paint of every window draws.
TEST_F(SharedPanesWithPeers, TheListingShowsAsItArrives) {
  ASSERT_NE(nullptr, startFrame());
  unsigned int user = 0;
  const LUM_VREN_HUid ada = sharer("Ada", user);
  command(CCEUserCommand::OpenSharedFolders, user);
  ASSERT_TRUE(asked(ada, 0));
  testsupport::expectScreenIsFreshPaint("folders-awaiting");
  answer(ada, u"\\", {entry(u"Docs", true), entry(u"notes.txt", false, 10)});
  ASSERT_EQ((Lines{"Docs", "notes.txt"}), listed());
  testsupport::expectScreenIsFreshPaint("folders-listed");
}

// Twelve files with the limit of ten: the two left out are named in the alert (flag 1: files
// to get), and the peer is asked for the first ten by their paths in its folder.
TEST_F(SharedPanesWithPeers, TwelveFilesWithTheLimitOfTen) {
  ASSERT_NE(nullptr, startFrame());
  ASSERT_EQ(10, CCEUIContext::instance().m_nMaxFiles);
  unsigned int user = 0;
  const LUM_VREN_HUid ada = sharer("Ada", user);
  std::vector<FTS_TListEntry> entries;
  for (int n = 1; n <= 12; ++n) {
    const std::string name = (n < 10 ? "f0" : "f") + std::to_string(n);
    entries.push_back(entry(std::u16string(name.begin(), name.end()), false, 100));
  }
  openAt(ada, user, entries, u"\\Docs\\");
  selectAll();
  press(folders(), folders().getButton());
  ASSERT_TRUE(pumpUntil([&] { return !gets(ada).empty(); }));
  Lines expected;
  for (int n = 1; n <= 10; ++n) expected.push_back("\\Docs\\" + std::string(n < 10 ? "f0" : "f") + std::to_string(n));
  EXPECT_EQ((std::vector<Lines>{expected}), gets(ada));
  const std::string alert = pagerText(6);
  EXPECT_NE(std::string::npos, alert.find("Due to the maximum limit of 10 files, the following files could not be obtained "
                                          "from the remote host:"))
      << alert;
  const size_t f11 = alert.find("f11"), f12 = alert.find("f12");
  EXPECT_NE(std::string::npos, f11) << alert;
  EXPECT_LT(f11, f12) << alert;
  EXPECT_EQ(std::string::npos, alert.find("f10")) << alert;
}

// The free space pinned at 5 GB: three files of 2 GB (6 GB, which a 32-bit sum makes 2 GB) give
// the no-space alert and ask the peer for nothing; three of 1.5 GB (4.5 GB) are asked for.
TEST_F(SharedPanesWithPeers, GetChecksTheFreeSpaceInSixtyFourBits) {
  ASSERT_NE(nullptr, startFrame());
  receiveFolder();
  shell::setFreeSpaceForTests(5ull << 30);
  unsigned int user = 0;
  const LUM_VREN_HUid ada = sharer("Ada", user);
  const unsigned long twoGB = 2ul << 30, oneAndAHalfGB = 3ul << 29;
  openAt(ada, user, {entry(u"a.iso", false, twoGB), entry(u"b.iso", false, twoGB), entry(u"c.iso", false, twoGB)});
  selectAll();
  press(folders(), folders().getButton());
  EXPECT_FALSE(pagerText(7).empty());
  EXPECT_TRUE(pagerText(6).empty());
  EXPECT_EQ(user, folders().peer()) << "the pane stays with the peer";
  relist(ada,
         {entry(u"a.iso", false, oneAndAHalfGB), entry(u"b.iso", false, oneAndAHalfGB), entry(u"c.iso", false, oneAndAHalfGB)});
  selectAll();
  press(folders(), folders().getButton());
  ASSERT_TRUE(pumpUntil([&] { return !gets(ada).empty(); }));
  EXPECT_EQ((std::vector<Lines>{{"\\a.iso", "\\b.iso", "\\c.iso"}}), gets(ada)) << "nothing asked for before";
}

// Names a peer's listing gives that are not one path component are not listed, and a get never
// names them; the others are.
TEST_F(SharedPanesWithPeers, NamesThatAreNotOnePathComponentAreLeftOut) {
  ASSERT_NE(nullptr, startFrame());
  unsigned int user = 0;
  const LUM_VREN_HUid ada = sharer("Ada", user);
  const struct {
    std::u16string name;
    bool shown;
  } cases[] = {{u"", false},    {u".", false},        {u"..", false},     {u"a/b", false},
               {u"a\\b", false}, {u"x\x01", false},    {u"...", true},     {u".profile", true},
               {u"Ŝ report", true}};
  std::vector<FTS_TListEntry> entries;
  Lines expected, expectedPaths;
  for (const auto &c : cases) {
    entries.push_back(entry(c.name, false, 1));
    if (c.shown) {
      expected.push_back(win32::toUtf8(c.name.c_str()));
      expectedPaths.push_back("\\" + expected.back());
    }
  }
  openAt(ada, user, entries);
  EXPECT_EQ(expected, listed());
  selectAll();
  press(folders(), folders().getButton());
  ASSERT_TRUE(pumpUntil([&] { return !gets(ada).empty(); }));
  EXPECT_EQ((std::vector<Lines>{expectedPaths}), gets(ada));
}

// A listing that failed at the peer shows why, and the pane goes back to the root.
TEST_F(SharedPanesWithPeers, FailedListingsShowWhyAndReturnToTheRoot) {
  ASSERT_NE(nullptr, startFrame());
  unsigned int user = 0;
  const LUM_VREN_HUid ada = sharer("Ada", user);
  const struct {
    LUM_FTS_EFileShareStatus status;
    const char *shown;
  } cases[] = {{LUM_FTS_EFileShareStatus_FOLDER_NOT_FOUND, "(This folder no longer exists)"},
               {LUM_FTS_EFileShareStatus_FOLDER_NO_ACCESS, "(No Permission)"}};
  openAt(ada, user, {entry(u"Docs", true)});
  for (const auto &c : cases) {
    if (listed().empty()) relist(ada, {entry(u"Docs", true)});
    tap("Docs");
    const size_t before = listRequests(ada).size();
    press(folders(), folders().getButton());
    ASSERT_TRUE(asked(ada, before));
    ASSERT_EQ("\\Docs\\", u8(folders().folder()));
    answer(ada, u"", {}, c.status);
    EXPECT_EQ(c.shown, u8(folders().emptyText()));
    EXPECT_EQ("", u8(folders().folder()));
    EXPECT_TRUE(listed().empty());
    EXPECT_FALSE(folders().upButton().IsWindowEnabled());
  }
}

// A listing the peer cannot answer (the request could not reach it: it has just left) says so
// and keeps the folder, which Refresh asks for again.
TEST_F(SharedPanesWithPeers, AListingThatCannotReachThePeerSaysItIsOffline) {
  ASSERT_NE(nullptr, startFrame());
  unsigned int user = 0;
  const LUM_VREN_HUid ada = sharer("Ada", user);
  openAt(ada, user, {entry(u"Docs", true)});
  tap("Docs");
  m_fake->failSends(LUM_VREN_UNKNOWN_HUID);
  press(folders(), folders().getButton());
  EXPECT_TRUE(pumpUntil([&] { return u8(folders().emptyText()) == "(User is Offline)"; }))
      << u8(folders().emptyText());
  EXPECT_TRUE(listed().empty());
  EXPECT_EQ("\\Docs\\", u8(folders().folder()));
  m_fake->failSends(0);
  const size_t before = listRequests(ada).size();
  press(folders(), folders().refreshButton());
  ASSERT_TRUE(asked(ada, before));
  EXPECT_EQ("\\Docs\\", listRequests(ada).back());
  answer(ada, u"\\Docs\\", {entry(u"a.txt", false, 5)});
  EXPECT_EQ((Lines{"a.txt"}), listed());
}

// The peer leaving empties and disables the list, Refresh and Put.
TEST_F(SharedPanesWithPeers, APeerGoingOfflineEmptiesAndDisablesTheList) {
  ASSERT_NE(nullptr, startFrame());
  unsigned int user = 0;
  const LUM_VREN_HUid ada = sharer("Ada", user);
  openAt(ada, user, {entry(u"a.txt", false, 1)});
  EXPECT_TRUE(folders().putButton().IsWindowEnabled());
  m_fake->leave(ada);
  EXPECT_TRUE(pumpUntil([&] { return !folders().fileList().IsWindowEnabled(); }));
  EXPECT_TRUE(listed().empty());
  for (CWnd *control : {static_cast<CWnd *>(&folders().refreshButton()), static_cast<CWnd *>(&folders().putButton()),
                        static_cast<CWnd *>(&folders().getButton())})
    EXPECT_FALSE(control->IsWindowEnabled()) << ::GetDlgCtrlID(control->m_hWnd);
  // back online, the pane asks again
  const size_t before = listRequests(ada).size();
  mmstest::PeerInfo info;
  info.friendly = "Ada";
  m_fake->arrive(ada);
  m_fake->deliver(ada, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(info, 0));
  EXPECT_TRUE(asked(ada, before));
  EXPECT_EQ("\\", listRequests(ada).back()) << "the folder it showed";
  EXPECT_TRUE(folders().fileList().IsWindowEnabled());
}

// A tapped folder stands alone; a tapped file lets go of the folders; Details only for one file;
// one folder selected turns Get into "&Open".
TEST_F(SharedPanesWithPeers, TheSelectionRules) {
  ASSERT_NE(nullptr, startFrame());
  unsigned int user = 0;
  const LUM_VREN_HUid ada = sharer("Ada", user);
  openAt(ada, user, {entry(u"Apps", true), entry(u"Docs", true), entry(u"x.txt", false, 1), entry(u"y.txt", false, 1)});
  tap("Apps");
  tap("x.txt");
  EXPECT_EQ((Lines{"x.txt"}), selected());
  EXPECT_TRUE(folders().detailsButton().IsWindowEnabled());
  tap("y.txt");
  EXPECT_EQ((Lines{"x.txt", "y.txt"}), selected());
  EXPECT_FALSE(folders().detailsButton().IsWindowEnabled());
  EXPECT_EQ("&Get Files", caption(folders().getButton()));
  tap("Docs");
  EXPECT_EQ((Lines{"Docs"}), selected());
  EXPECT_EQ("&Open", caption(folders().getButton()));
  EXPECT_TRUE(folders().getButton().IsWindowEnabled());
  tap("x.txt");
  EXPECT_EQ((Lines{"x.txt"}), selected());
  EXPECT_EQ("&Get Files", caption(folders().getButton()));
}

// The details of one file at a pinned locale and time zone: the name bold with its '^' doubled,
// the size in KB, the local date and time of its last change.
TEST_F(SharedPanesWithPeers, TheDetailsTip) {
  cetest::EnvScope zone("TZ", "UTC");
  tzset();
  cetest::EnvScope language("LANG", "en_US.UTF-8");
  ASSERT_NE(nullptr, startFrame());
  unsigned int user = 0;
  const LUM_VREN_HUid ada = sharer("Ada", user);
  openAt(ada, user, {entry(u"Q^1 report.txt", false, 12345), entry(u"Docs", true)});
  tap("Q^1 report.txt");
  press(folders(), folders().detailsButton());
  const SYSTEMTIME changed{2026, 3, 0, 14, 9, 26, 0, 0};
  TCHAR date[64] = {}, time[64] = {};
  GetDateFormat(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &changed, nullptr, date, 64);
  GetTimeFormat(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &changed, nullptr, time, 64);
  EXPECT_EQ("^bQ^^1 report.txt^b\nSize: 12 KB\nLast Modified: " + win32::toUtf8(date) + " " + win32::toUtf8(time),
            u8(folders().detailsText()));
  EXPECT_TRUE(folders().detailsTip().isShown());
  folders().SendMessage(WM_APP_CANCELALLFLOATERS, 0, 0);
  EXPECT_FALSE(folders().detailsTip().isShown());
}

// Put is offered only in a writable folder of a peer online or idle; a new listing asked for
// disables it until its answer.
TEST_F(SharedPanesWithPeers, PutOnlyIntoAWritableFolderOfAReachablePeer) {
  ASSERT_NE(nullptr, startFrame());
  const struct {
    int status;
    bool writable;
    bool put;
  } cases[] = {{LUM_MMS_EUserStatus_ONLINE, true, true},
               {LUM_MMS_EUserStatus_ONLINE, false, false},
               {LUM_MMS_EUserStatus_IDLE, true, true},
               {LUM_MMS_EUserStatus_DND, true, false},
               {LUM_MMS_EUserStatus_AWAY, true, false}};
  int n = 0;
  for (const auto &c : cases) {
    unsigned int user = 0;
    const LUM_VREN_HUid huid = sharer("Peer" + std::to_string(++n), user, c.status);
    openAt(huid, user, {entry(u"a.txt", false, 1)}, u"\\", c.writable);
    EXPECT_EQ(c.put, bool(folders().putButton().IsWindowEnabled())) << c.status << " " << c.writable;
    press(folders(), folders().refreshButton());
    EXPECT_FALSE(folders().putButton().IsWindowEnabled());
    // closed, so that the frame opens it for the next peer
    press(folders(), folders().closeButton());
    ASSERT_TRUE(pumpUntil([&] { return !m_frame->m_bViewShown; }));
  }
}

// The chooser offers (enabled) only peers who share folders and are not offline, never the
// present one; the one chosen is asked for its root.
TEST_F(SharedPanesWithPeers, TheChooserOffersOnlyFolderSharersOnline) {
  ASSERT_NE(nullptr, startFrame());
  unsigned int ada = 0, ben = 0, cleo = 0, dov = 0, eve = 0;
  const LUM_VREN_HUid adaAt = sharer("Ada", ada);
  sharer("Ben", ben, LUM_MMS_EUserStatus_ONLINE, false);
  const LUM_VREN_HUid cleoAt = sharer("Cleo", cleo);
  m_fake->leave(cleoAt);
  ASSERT_TRUE(userArrived("id=" + std::to_string(cleo) + " status=" + std::to_string(int(LUM_MMS_EUserStatus_OFFLINE)) +
                          " device=" + std::to_string(int(LUM_MMS_EDeviceType_PPC)) + " name=Cleo"));
  sharer("Dov", dov, LUM_MMS_EUserStatus_DND);
  const LUM_VREN_HUid eveAt = sharer("Eve", eve);
  openAt(adaAt, ada, {});
  std::vector<unsigned> offered;
  guitest::ModalScript script({[&](HWND dialog) {
    uihost::pump();
    auto &list = *static_cast<NEB_CListCtrl *>(CWnd::FromHandle(::GetDlgItem(dialog, 1000)));
    int chosen = -1;
    for (int i = 0; i < list.getItemCount(); ++i) {
      const unsigned hUser = reinterpret_cast<const LUM_MMS_TUserInfo *>(list.getItemData(i))->nId;
      if (list.getItemState(i, NEB_LCIS_DISABLED) == 0) offered.push_back(hUser);
      if (hUser == eve) chosen = i;
    }
    list.setItemState(chosen, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
    guitest::pressButton(dialog, IDOK);
  }});
  press(folders(), folders().userButton());
  EXPECT_TRUE(script.finished());
  std::sort(offered.begin(), offered.end());
  std::vector<unsigned> expected{dov, eve};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, offered);
  EXPECT_EQ(eve, folders().peer());
  EXPECT_TRUE(asked(eveAt, 0));
  EXPECT_EQ((Lines{"(root)"}), listRequests(eveAt));
}

// -- shared web pages

// The peer's pages as it publishes them: one of three withdrawn leaves the other two in their
// order; a new one is added at the end; none leaves the list empty and Open disabled.
TEST_F(SharedPanesWithPeers, PagesFollowWhatThePeerPublishes) {
  ASSERT_NE(nullptr, startFrame());
  unsigned int user = 0;
  const LUM_VREN_HUid ada = sharer("Ada", user);
  publish(ada, page(1, "Alpha", "http://a.example/") + page(2, "Beta", "http://b.example/") +
                   page(3, "Gamma", "http://c.example/"));
  command(CCEUserCommand::OpenSharedWebPages, user);
  ASSERT_TRUE(pumpUntil([&] { return pages().pageHandles().size() == 3; }));
  EXPECT_EQ((std::vector<unsigned>{1, 2, 3}), pages().pageHandles());
  publish(ada, page(1, "Alpha", "http://a.example/") + page(3, "Gamma", "http://c.example/"));
  ASSERT_TRUE(pumpUntil([&] { return pages().pageHandles().size() == 2; }));
  EXPECT_EQ((std::vector<CString>{TEXT("Alpha"), TEXT("Gamma")}), pages().pageNames());
  publish(ada, page(1, "Alpha", "http://a.example/") + page(3, "Gamma", "http://c.example/") +
          page(4, "Zeta", "http://z.example/"));
  ASSERT_TRUE(pumpUntil([&] { return pages().pageHandles().size() == 3; }));
  EXPECT_EQ((std::vector<unsigned>{1, 3, 4}), pages().pageHandles());
  publish(ada, "");
  ASSERT_TRUE(pumpUntil([&] { return pages().pageHandles().empty(); }));
  EXPECT_FALSE(pages().openButton().IsWindowEnabled());
}

// A peer without pages: an empty list, Open disabled; Close lets the peer go.
TEST_F(SharedPanesWithPeers, APeerWithoutPagesListsNothing) {
  ASSERT_NE(nullptr, startFrame());
  unsigned int user = 0;
  sharer("Ada", user);
  command(CCEUserCommand::OpenSharedWebPages, user);
  EXPECT_EQ(user, pages().peer());
  EXPECT_TRUE(pages().pageHandles().empty());
  EXPECT_FALSE(pages().openButton().IsWindowEnabled());
  press(pages(), pages().closeButton());
  EXPECT_TRUE(pumpUntil([&] { return pages().peer() == unsigned(CCESharedWebPagesWnd::NoPeer); }));
}

// The chooser offers only peers who publish pages; the one chosen fills the list.
TEST_F(SharedPanesWithPeers, ThePagesChooserOffersOnlyPageSharers) {
  ASSERT_NE(nullptr, startFrame());
  unsigned int ada = 0, ben = 0, dov = 0;
  sharer("Ada", ada);
  const LUM_VREN_HUid benAt = sharer("Ben", ben), dovAt = sharer("Dov", dov, LUM_MMS_EUserStatus_DND);
  publish(benAt, page(1, "Home", "http://ben.example/"));
  publish(dovAt, page(3, "Desk", "http://dov.example/"));
  command(CCEUserCommand::OpenSharedWebPages, ada);
  // the pages of both reached the resource manager
  ASSERT_TRUE(pumpUntil([&] {
    char benShares = 0, dovShares = 0;
    return SUCCEEDED(m_frame->m_pResourceMgr->isPeerSharingResourceType(ben, LUM_MMS_EResourceType_WEB_PAGE, &benShares)) &&
           SUCCEEDED(m_frame->m_pResourceMgr->isPeerSharingResourceType(dov, LUM_MMS_EResourceType_WEB_PAGE, &dovShares)) &&
           benShares && dovShares;
  }));
  std::vector<unsigned> offered;
  guitest::ModalScript script({[&](HWND dialog) {
    uihost::pump();
    auto &list = *static_cast<NEB_CListCtrl *>(CWnd::FromHandle(::GetDlgItem(dialog, 1000)));
    int chosen = -1;
    for (int i = 0; i < list.getItemCount(); ++i) {
      const unsigned hUser = reinterpret_cast<const LUM_MMS_TUserInfo *>(list.getItemData(i))->nId;
      if (list.getItemState(i, NEB_LCIS_DISABLED) == 0) offered.push_back(hUser);
      if (hUser == ben) chosen = i;
    }
    list.setItemState(chosen, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
    guitest::pressButton(dialog, IDOK);
  }});
  press(pages(), pages().userButton());
  EXPECT_TRUE(script.finished());
  std::sort(offered.begin(), offered.end());
  std::vector<unsigned> expected{ben, dov};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, offered);
  EXPECT_EQ(ben, pages().peer());
  EXPECT_EQ((std::vector<CString>{TEXT("Home")}), pages().pageNames());
}

// A page the peer publishes opens in the browser the registry names for its scheme (a script
// that writes each argument on a line): its address as one argument, whatever it holds.
TEST_F(SharedPanesWithPeers, AWebPageOpensAsOneArgument) {
  const fs::path handler = home.path() / "browser.sh", log = home.path() / "browser.log";
  std::ofstream(handler) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" << log.string() << "\"\n";
  fs::permissions(handler, fs::perms::owner_all);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Classes\\http\\shell\\open\\command", 0, nullptr,
                                           0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  const std::u16string open = win32::toUtf16("\"" + handler.string() + "\" \"%1\"");
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(open.c_str()), DWORD((open.size() + 1) * 2));
  RegCloseKey(key);
  ASSERT_NE(nullptr, startFrame());
  unsigned int user = 0;
  const LUM_VREN_HUid ada = sharer("Ada", user);
  publish(ada, page(5, "Home", "http://ada.example/a b;c&amp;d $(x)"));
  command(CCEUserCommand::OpenSharedWebPages, user);
  ASSERT_TRUE(pumpUntil([&] { return pages().pageHandles().size() == 1; }));
  NEB_CMultiCtrl &list = pages().pageList();
  NEB_MCItemInfo state;
  state.mask = NEB_MCIF_STATE;
  state.stateMask = NEB_MCIS_SELECTED;
  state.state = NEB_MCIS_SELECTED;
  list.setItem(list.findItemData(0, 5), state);
  static NEB_NMMCSELCHANGED notice{};
  notice.hdr = NMHDR{list.m_hWnd, 1001, NEB_MCN_SELCHANGED};
  pages().SendMessage(WM_NOTIFY, 1001, LPARAM(&notice.hdr));
  press(pages(), pages().openButton());
  const std::string expected = "http://ada.example/a b;c&d $(x)\n";
  std::string text;
  EXPECT_TRUE(pumpUntil([&] {
    std::ifstream in(log);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return text == expected;
  })) << text;
}

} // namespace
