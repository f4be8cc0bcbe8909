// The pager manager on a 1024 x 768 virtual screen: where the stack stands (with and without
// a taskbar, per copy of the client, in columns), what closing and undocking do, which kinds
// allow one pager at a time, and the texts of the offers with their sizes.
#include "CAppEngine.h"
#include "CPagerManager.h"
#include "CfrmPagerKinds.h"
#include "FakeGui.h"
#include "GSI_Records.h"
#include "LUM_CApp.h"
#include "LUM_CError.h"
#include "LUM_CErrorClient.h"
#include "win32_ui.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// Every test gets its own pager manager, tied to a real engine window on a screen of known size.
// Screen size, work area, copy number and the fakegui settings belong to the whole process, so
// SetUp sets what the tests measure against and TearDown takes back the copy number and the
// printer. Two distances recur in the expected numbers: 10 pixels from the screen edge or taskbar
// to the stack, and 3 pixels between pagers.
class Pagers : public ::testing::Test {
protected:
  void SetUp() override {
    win32ui::setScreenSize(1024, 768);
    // An empty work area counts as not known, and the manager then uses the whole screen. Setting
    // it here also wipes the 1000 x 700 area that one of the tests leaves behind.
    RECT none{0, 0, 0, 0};
    SystemParametersInfoA(SPI_SETWORKAREA, 0, &none, 0);
    fakegui::setPrinter([this](const std::string &line) { m_calls.push_back(line); });
    fakegui::setPagerSize(200, 100);
    m_engine = CAppEngine::getInstance();
    ASSERT_TRUE(m_engine->createEngineWindow());
    m_pagers = CPagerManager::getInstance();
    m_pagers->setContext(nullptr, nullptr, m_engine);
    // A window of an ordinary class fills m_taskbar without being taken for a taskbar;
    // addTaskbar() swaps it for one that is.
    m_taskbar = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // The manager goes before the engine, because setContext() gave it the engine's pointer.
    CPagerManager::release();
    if (m_taskbar != nullptr)
      DestroyWindow(m_taskbar);
    m_engine->DestroyWindow();
    CAppEngine::release(m_engine);
    LUM_CApp::getInstance()->setAppInstance(0);
    // The printer holds this fixture's address and gtest makes a new fixture for each test, so a
    // printer left in place would write into a destroyed m_calls.
    fakegui::setPrinter(nullptr);
  }
  // A 30-pixel taskbar along the bottom, as the desktop has one.
  void addTaskbar() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    // The desktop's taskbar is known by this window class name, so the window's class matters here
    // and not its title. Its top is at 768 - 30 = 738.
    windowClass.lpszClassName = "Shell_TrayWnd";
    // The result is not checked: once a test in this process has registered the class, registering
    // it again fails and the window is made from the existing class.
    RegisterClassA(&windowClass);
    DestroyWindow(m_taskbar);
    m_taskbar = CreateWindowExA(0, "Shell_TrayWnd", "", WS_POPUP, 0, 738, 1024, 30, nullptr, nullptr, nullptr,
                                nullptr);
  }
  // Screen coordinates, with right and bottom just outside the window: a bottom of 728 above a
  // taskbar that starts at 738 leaves exactly 10 free pixels.
  static RECT rectOf(CfrmPager *pager) {
    RECT rect{};
    GetWindowRect(pager->GetSafeHwnd(), &rect);
    return rect;
  }
  // An error pager of the size given (its own layout replaced), the stack placed again.
  CfrmPager *error(int height, int width = 200) {
    // A derived class may form pointers to the protected members it inherits. Their type is that
    // of a member of CfrmPager, so they also work on a pager that is not a Box, and no cast is
    // needed.
    struct Box : CfrmPager {
      static void size(CfrmPager &pager, int w, int h) {
        pager.*(&Box::m_nWidth) = w;
        pager.*(&Box::m_nHeight) = h;
      }
    };
    CfrmPager *pager = m_pagers->showError("Caption", "Text");
    // Fatal gtest assertions need a function returning void, so a failure is handed to the caller
    // as nullptr.
    if (pager == nullptr)
      return nullptr;
    Box::size(*pager, width, height);
    // The window gets the same size as the two fields, so the manager's placing and the rectangles
    // the tests measure agree. The zero position is ignored because of SWP_NOMOVE.
    pager->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_pagers->stackPagers();
    return pager;
  }
  bool called(const std::string &line) const {
    for (const std::string &call : m_calls)
      if (call == line)
        return true;
    return false;
  }

  CAppEngine *m_engine = nullptr;
  CPagerManager *m_pagers = nullptr;
  HWND m_taskbar = nullptr;
  std::vector<std::string> m_calls;
};

TEST_F(Pagers, OnePagerStandsAboveTheTaskbarAndASecondCopyTwoHundredPixelsHigher) {
  addTaskbar();
  CfrmPager *pager = error(100);
  ASSERT_NE(nullptr, pager);
  // 1024 - 10 across and, below, 738 - 10 = 728 down.
  EXPECT_EQ(1014, rectOf(pager).right);
  EXPECT_EQ(728, rectOf(pager).bottom);
  EXPECT_TRUE(IsWindowVisible(pager->GetSafeHwnd()));
  EXPECT_EQ(1, pager->isDocked()) << "docked from creation";
  LUM_CApp::getInstance()->setAppInstance(1);
  // The new copy number moves nothing by itself; the pager goes to 728 - 200 = 528 when the stack
  // is placed again.
  m_pagers->stackPagers();
  EXPECT_EQ(1014, rectOf(pager).right);
  EXPECT_EQ(528, rectOf(pager).bottom);
}

TEST_F(Pagers, WithoutATaskbarTheWorkAreaDecides) {
  CfrmPager *pager = error(100);
  EXPECT_EQ(1014, rectOf(pager).right) << "the whole screen while the work area is not known";
  EXPECT_EQ(758, rectOf(pager).bottom);
  RECT work{0, 0, 1000, 700};
  SystemParametersInfoA(SPI_SETWORKAREA, 0, &work, 0);
  // The call above passes no flag to broadcast the change, so the manager has to be told. The
  // pager then ends 10 pixels inside the new area, at 1000 - 10 and 700 - 10.
  m_pagers->onWorkAreaChanged();
  EXPECT_EQ(990, rectOf(pager).right);
  EXPECT_EQ(690, rectOf(pager).bottom);
}

TEST_F(Pagers, PagersThatNoLongerFitStartANewColumnLeftOfTheWidestPlacedSoFar) {
  addTaskbar();
  // 728 pixels of height: three of 238, 3 apart, fit; a fourth would come within 3 of the top.
  CfrmPager *first = error(238, 200);
  // The widest pager stands in the middle of the column, so neither the first nor the last width
  // would give the right place for the next column.
  CfrmPager *wide = error(238, 260);
  CfrmPager *third = error(238, 150);
  // Above the third pager, whose top is at 8, only 5 pixels are left after the gap, so this one
  // opens the second column with its right edge at 1014 - 263 = 751.
  CfrmPager *fourth = error(238, 100);
  // At a height of 100 it goes above the fourth pager in the current column, at 728 - 241 = 487;
  // the first column is not tried again.
  CfrmPager *fifth = error(100, 100);
  EXPECT_EQ(728, rectOf(first).bottom);
  EXPECT_EQ(728 - 241, rectOf(wide).bottom);
  EXPECT_EQ(728 - 482, rectOf(third).bottom);
  EXPECT_EQ(8, rectOf(third).top) << "3 pixels from the top would be too close; 8 is not";
  EXPECT_EQ(1014, rectOf(third).right);
  EXPECT_EQ(1014 - 263, rectOf(fourth).right) << "left by the widest pager (260) plus 3";
  EXPECT_EQ(728, rectOf(fourth).bottom) << "at the column base";
  EXPECT_EQ(728 - 241, rectOf(fifth).bottom);
  EXPECT_EQ(1014 - 263, rectOf(fifth).right);
}

TEST_F(Pagers, ClosingTheLowestMovesTheDockedOnesDownAndAnUndockedOneStays) {
  addTaskbar();
  CfrmPager *lowest = error(100);
  // The id is read while the pager is sure to exist; after the close the test uses the pointer
  // only to ask whether it is still queued.
  UINT lowestId = lowest->getKey();
  CfrmPager *middle = error(80);
  CfrmPager *moved = error(60);
  CfrmPager *top = error(50);
  // the user drags it a little: it leaves the stack
  RECT before = rectOf(moved);
  OffsetRect(&before, -5, 0);
  // WM_MOVING carries the proposed rectangle, as during a drag with the mouse, and is what undocks
  // the pager. The message does not move the window here, so SetWindowPos does that afterwards.
  moved->SendMessage(WM_MOVING, 0, reinterpret_cast<LPARAM>(&before));
  moved->SetWindowPos(nullptr, before.left, before.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_EQ(0, moved->isDocked());
  EXPECT_EQ(728 - 103, rectOf(middle).bottom);
  // The undocked pager still counts in this position, 728 - 249 = 479, because the stack has not
  // been placed again since the drag.
  EXPECT_EQ(728 - 103 - 83 - 63, rectOf(top).bottom);
  EXPECT_TRUE(m_pagers->closePagersFor(EPagerKind_ERROR, lowestId));
  EXPECT_FALSE(m_pagers->isQueued(lowest));
  EXPECT_EQ(728, rectOf(middle).bottom) << "down by the closed pager's height plus 3";
  // Only the middle pager is below it now, 80 high plus 3. The dragged pager spans 482 to 542 and
  // this one 595 to 645, so they do not meet and nothing has to be stepped over.
  EXPECT_EQ(728 - 83, rectOf(top).bottom) << "the undocked pager leaves no gap";
  EXPECT_EQ(before.top, rectOf(moved).top);
  EXPECT_EQ(before.left, rectOf(moved).left);
  EXPECT_FALSE(m_pagers->closePagersFor(EPagerKind_ERROR, lowestId)) << "nothing left to close";
}

// Pagers the user dragged away that still lie where the stack goes: the pagers that come (or
// move down) step over them, in the column or into the next one, and never come over them.
TEST_F(Pagers, NoPagerComesOverOneTheUserLeftOnTheStacksWay) {
  addTaskbar();
  // Imitates a drag by dx and dy and returns the rectangle where the pager was left. The message
  // alone undocks it, even when both distances are 0.
  auto undock = [](CfrmPager *pager, int dx, int dy) {
    RECT to{};
    GetWindowRect(pager->GetSafeHwnd(), &to);
    OffsetRect(&to, dx, dy);
    pager->SendMessage(WM_MOVING, 0, reinterpret_cast<LPARAM>(&to));
    pager->SetWindowPos(nullptr, to.left, to.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return to;
  };
  // left exactly where it stood: the next pager goes above it, 3 pixels apart
  CfrmPager *first = error(100);
  // The pager spans 628 to 728, so the next one has to end at 625 although no docked pager stands
  // below it.
  const RECT kept = undock(first, 0, 0);
  ASSERT_EQ(0, first->isDocked());
  CfrmPager *second = error(120);
  EXPECT_EQ(kept.top - 3, rectOf(second).bottom);
  EXPECT_EQ(1014, rectOf(second).right);
  // one moved a little up and left: the third steps over both
  const RECT high = undock(second, -20, -10);
  CfrmPager *third = error(150);
  // Measured from the dragged pager's new top: 495 - 3 = 492.
  EXPECT_EQ(high.top - 3, rectOf(third).bottom);
  // no room left above: the next column; the dragged pager reaches into that one too, so the
  // one after it
  CfrmPager *tall = error(500);
  EXPECT_EQ(728, rectOf(tall).bottom);
  // Above the third pager a height of 500 would end off the screen. In the second column the pager
  // would cover 794 to 811 of the dragged one, and above that one only 492 pixels are left. The
  // third column, with its right edge at 608, is free.
  EXPECT_EQ(1014 - 2 * 203, rectOf(tall).right);
  RECT common{};
  for (CfrmPager *pager : {first, second})
    for (CfrmPager *other : {third, tall}) {
      // Edges that merely touch do not count as an intersection, so this checks for overlap only;
      // the 3-pixel gaps are checked above.
      const RECT a = rectOf(pager), b = rectOf(other);
      EXPECT_FALSE(IntersectRect(&common, &a, &b)) << a.left << "," << a.top << " under " << b.left << "," << b.top;
    }
}

TEST_F(Pagers, KindsThatAllowOnePagerAtATimeCloseTheirPredecessor) {
  CList<NEB_CDBInfo, const NEB_CDBInfo &> databases;
  databases.AddTail(NEB_CDBInfo{"a.nsf", "Mail"});
  CUserInfoList users;
  CfrmPager *request = m_pagers->showReplicationRequest(0, 7, "Bert", 1, databases, 30);
  ASSERT_NE(nullptr, request);
  // A status pager replaces a request pager, so the limit covers the replication pagers together
  // and not each type of pager by itself.
  CfrmPager *status = m_pagers->showReplicationStatus(0, users, databases);
  EXPECT_FALSE(m_pagers->isQueued(request)) << "replication";
  EXPECT_TRUE(m_pagers->isQueued(status));

  CfrmPager *local = m_pagers->showInternetSharingStatus();
  CUserInfo peer;
  peer.m_nUserId = 9;
  CfrmPager *user = m_pagers->showInternetSharingUser(peer);
  EXPECT_FALSE(m_pagers->isQueued(local)) << "local connection sharing";
  EXPECT_TRUE(m_pagers->isQueued(user));

  CfrmPager *entering = m_pagers->showEnteringInstantNetwork();
  CfrmPager *leaving = m_pagers->showLeavingInstantNetwork();
  EXPECT_FALSE(m_pagers->isQueued(entering)) << "card control";
  EXPECT_TRUE(m_pagers->isQueued(leaving));

  // Requests are told apart by the peer's id: the second one from 7 closes the first from 7 but
  // not the one from 8.
  CfrmPager *fromSeven = m_pagers->showInternetSharingRequest(7, "Bert", 30);
  CfrmPager *fromEight = m_pagers->showInternetSharingRequest(8, "Carl", 30);
  CfrmPager *sevenAgain = m_pagers->showInternetSharingRequest(7, "Bert", 30);
  EXPECT_FALSE(m_pagers->isQueued(fromSeven)) << "a peer's sharing request replaces its previous one";
  EXPECT_TRUE(m_pagers->isQueued(fromEight)) << "another peer's request stays";
  EXPECT_TRUE(m_pagers->isQueued(sevenAgain));
  EXPECT_TRUE(m_pagers->isQueued(user)) << "a peer's request leaves the local pager";
  // Left are the replication status, the local sharing user, the leaving notice and the requests
  // from 8 and 7.
  EXPECT_EQ(5, m_pagers->getPagerCount());
}

TEST_F(Pagers, UpdatesReachTheOldestPagerOfAKindAndIdAndNothingWithoutOne) {
  // Both invitations carry the same id and peer, so only their age can decide which of them an
  // update reaches.
  CfrmPager *older = m_pagers->showChatInvitation(5, 7, "Bert", "", 0, 30);
  CfrmPager *newer = m_pagers->showChatInvitation(5, 7, "Bert", "", 0, 30);
  EXPECT_TRUE(m_pagers->setPagerValue(EPagerKind_CHAT, 5, 7));
  EXPECT_EQ(int(CfrmPagerChat::CANCELLED), older->getState()) << "the inviter's cancel reached the oldest";
  EXPECT_EQ(int(CfrmPagerChat::WAITING), newer->getState());
  // Closing also takes just the oldest match; a second call would be needed for the newer pager.
  EXPECT_TRUE(m_pagers->closePagersFor(EPagerKind_CHAT, 5));
  EXPECT_FALSE(m_pagers->isQueued(older));
  EXPECT_TRUE(m_pagers->isQueued(newer));
  EXPECT_FALSE(m_pagers->setPagerValue(EPagerKind_CHAT, 6, 7));
  // No file transfer pager exists here. Completing an item reports that, while advancing one
  // answers true all the same, so its result does not tell whether a pager was found.
  EXPECT_FALSE(m_pagers->completeItem(EPagerKind_FTS, 1, 0));
  EXPECT_TRUE(m_pagers->advanceItem(EPagerKind_FTS, 1, "x")) << "the item-progress updates answer true";
  // The newer invitation gives this answer, since the cancelled one has been closed.
  EXPECT_TRUE(m_pagers->hasPagersAwaitingReply()) << "a chat invitation waits for an answer";
  m_pagers->destroyAllPagers();
  EXPECT_EQ(0, m_pagers->getPagerCount());
  EXPECT_FALSE(m_pagers->hasPagersAwaitingReply());
}

TEST_F(Pagers, SizesInTexts) {
  struct Case {
    uint64_t bytes;
    const char *text;
  };
  // The unit follows from the exact byte count and not from the rounded number: 1048575 is one
  // byte short of a megabyte, so it stays in KB and rounds up to 1024.00. Above GB there is no
  // larger unit, so 5120 times 1073741824 bytes shows as 5120.00 GB.
  const Case cases[] = {{0, "(0 bytes)"},         {1023, "(1023 bytes)"},        {1024, "(1.00 KB)"},
                        {1536, "(1.50 KB)"},      {1048575, "(1024.00 KB)"},     {1048576, "(1.00 MB)"},
                        {1073741824, "(1.00 GB)"}, {5497558138880ull, "(5120.00 GB)"}};
  for (const Case &c : cases)
    EXPECT_EQ(std::string(c.text), static_cast<LPCTSTR>(CPagerManager::formatSize(c.bytes))) << c.bytes;
}

TEST_F(Pagers, FileOfferTexts) {
  CFileInfoList one, two, folder;
  one.AddTail(NEB_CFileInfo{"report.doc", 1023, 0});
  two.AddTail(NEB_CFileInfo{"a.txt", 1024, 0});
  two.AddTail(NEB_CFileInfo{"b.bin", 1048576, 0});
  // The last field marks a folder. It leaves the wording alone but turns the email result to 0.
  folder.AddTail(NEB_CFileInfo{"photos", 4096, 1});
  struct Case {
    const CFileInfoList *files;
    const char *message;
    const char *text;
    int email;
  };
  // One file follows the sentence directly, while two are numbered on lines of their own. A
  // message comes first, with its caret doubled so that ^R shows as text instead of switching the
  // colour.
  const Case cases[] = {
      {&one, "", "Bert has requested to send you the following item: ^Breport.doc ^B(1023 bytes)", 1},
      {&two, "",
       "Bert has requested to send you the following items:\n1. ^Ba.txt ^B(1.00 KB)\n2. ^Bb.bin ^B(1.00 MB)", 1},
      {&one, "see ^Rthis",
       "^bMessage: ^b^isee ^^Rthis^i\nBert has requested to send you the following item: ^Breport.doc ^B(1023 bytes)",
       1},
      {&folder, "", "Bert has requested to send you the following item: ^Bphotos ^B(4.00 KB)", 0},
  };
  for (const Case &c : cases) {
    // Starts at a value no case expects, so a call that leaves it unset fails.
    int email = -1;
    EXPECT_EQ(std::string(c.text),
              static_cast<LPCTSTR>(CPagerManager::fileOfferText("Bert", *c.files, c.message, email)));
    EXPECT_EQ(c.email, email) << c.text;
  }
  struct Space {
    bool temp, destination;
    const char *text;
  };
  // The flags tell whether there is enough space, so true for both gives no warning. The texts
  // name the root of each path and not the folder, and with both short the destination comes
  // first.
  const Space spaces[] = {
      {true, true, ""},
      {true, false, "WARNING: Not enough disk space on destination drive (/)."},
      {false, true, "WARNING: Not enough disk space on drive containing the temporary folder (C:\\)."},
      {false, false,
       "WARNING: Not enough disk space on destination drive (/) and drive containing the temporary folder (C:\\)."},
  };
  for (const Space &s : spaces)
    EXPECT_EQ(std::string(s.text), static_cast<LPCTSTR>(CPagerManager::diskSpaceWarning(
                                       s.temp, "C:\\Temp\\x", s.destination, "/home/anna/Received")));
}

// Names and file names a peer chose show as they are: the markup they carry is doubled, so it
// cannot turn the rest of the text red or bold.
TEST_F(Pagers, APeersTextNeverChangesTheMarkup) {
  CFileInfoList files;
  files.AddTail(NEB_CFileInfo{"a^Bb.txt", 10, 0});
  CfrmPager *offer = m_pagers->showFileOffer(12, 7, "^R^hx^h", files, "", 30, true, "", true, "", false);
  ASSERT_NE(nullptr, offer);
  // The caption keeps single carets, while the message text doubles them.
  EXPECT_EQ(std::string("File transfer request from ^R^hx^h"), static_cast<LPCTSTR>(offer->getCaption()));
  EXPECT_EQ(std::string("^^R^^hx^^h has requested to send you the following item: ^Ba^^Bb.txt ^B(10 bytes)"),
            static_cast<LPCTSTR>(offer->getMessageText()));
  CfrmPager *chat = m_pagers->showChatInvitation(3, 7, "^R^hx^h", "^Bbold", 0, 30);
  // The subject and the name are doubled, but the carets the manager adds around them stay single
  // and keep working as markup.
  EXPECT_EQ(std::string("Re: ^B^^Bbold^B\n^b^B^^R^^hx^^h^B^b invites you to chat.  Do you accept?"),
            static_cast<LPCTSTR>(chat->getMessageText()));
  CfrmPager *question = m_pagers->showOverwriteQuery(12, 7, "^R^hx^h", "/home/b/a^Bb.txt");
  ASSERT_NE(nullptr, question);
  EXPECT_EQ(std::string("a^^Bb.txt already exists on your machine.  Would you like to overwrite it? "
                        "(/home/b/a^^Bb.txt)"),
            static_cast<LPCTSTR>(question->getMessageText()));
}

// The engine's traces, kept.
class TraceLines : public LUM_CErrorClient {
public:
  void onTraceMessage(const LUM_CString &text, unsigned int) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.push_back(static_cast<const TCHAR *>(text));
  }
  bool any(const std::string &part) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const std::string &line : m_lines)
      if (line.find(part) != std::string::npos)
        return true;
    return false;
  }

private:
  std::mutex m_lock;
  std::vector<std::string> m_lines;
};

// With the managers made but no membership service behind the facade, no sender has a name:
// its note, invitation, offers and print request show no pager and play no sound, and every
// record is freed.
TEST_F(Pagers, SendersWithoutADisplayNameGetNoPagerAndNoSound) {
  TraceLines traces;
  ASSERT_NE(nullptr, LUM_CError::m_pcErrorHandlerGlb);
  LUM_CError::m_pcErrorHandlerGlb->addClient(&traces, 0x80);
  m_engine->createServices();
  ASSERT_NE(nullptr, m_engine->getPagerManager());
  // The message is sent and not queued, so its handler has finished when the call returns and the
  // checks below see the final state. Records are made with new because the receiving side frees
  // them.
  auto post = [&](EEngineMessage row, auto *record) {
    m_engine->SendMessage(m_engine->getMessageId(row), reinterpret_cast<WPARAM>(record), 0);
  };
  post(EEngineMessage_CHS_INVITE, new CChatInviteRecord{4, 77, "subject", 30, 0});
  auto *offer = new CFTSQueryRecord;
  offer->m_hSender = 77;
  offer->m_files.AddTail(NEB_CFileInfo{"a.txt", 1, 0});
  post(EEngineMessage_FTS_QUERY, offer);
  auto *put = new CSharedFolderPutRecord;
  put->m_hSender = 77;
  post(EEngineMessage_FTS_SHAREDFILES_PUT, put);
  auto *start = new CSharedFileStartRecord;
  start->m_hSender = 77;
  post(EEngineMessage_FTS_SHAREDFILES_START, start);
  auto *print = new CPSSRequestRecord;
  print->m_hPeer = 77;
  post(EEngineMessage_PSS_REQUEST, print);
  // This update comes without a record, so the handler also has to cope with a null pointer.
  m_engine->SendMessage(m_engine->getMessageId(EEngineMessage_IMS_UPDATE), 0, 0);
  EXPECT_EQ(0, m_engine->getPagerManager()->getPagerCount());
  EXPECT_TRUE(fakegui::pagers().empty());
  EXPECT_FALSE(traces.any("notification sound"));
  m_engine->destroyServices();
  m_pagers = CPagerManager::getInstance(); // the engine released its manager; TearDown releases this one
  // The handler keeps a pointer to this local object, so it must be taken out before the test
  // returns.
  LUM_CError::m_pcErrorHandlerGlb->removeClient(&traces);
}

} // namespace

