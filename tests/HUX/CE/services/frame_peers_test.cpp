// The handheld frame over the real handheld services and the fake middleware: what peers do
// reaches the frame's user list as the membership service reports it, with each peer's
// security and room as the service works them out; their sticky notes and invitations become
// pagers, and the pagers' answers and the user's commands reach the peers as the services send
// them.
#include "HandheldFixture.h"

#include "CCEPagerWnd.h"
#include "CCEStickyNoteWnd.h"
#include "CCEUIContext.h"
#include "CCEUserCommand.h"
#include "CCEUserDirectory.h"
#include "CCEUserListWnd.h"
#include "CHS_Messages.h"
#include "IMS_Messages.h"

#include <algorithm>

namespace {

using Lines = std::vector<std::string>;

class HandheldPeers : public cetest::HandheldFixture {
protected:
  // The frame's main pane.
  CCEUserListWnd *userList() const {
    return dynamic_cast<CCEUserListWnd *>(CWnd::FromHandlePermanent(::GetDlgItem(m_hwnd, 1001)));
  }
  // The row of the peer in the main pane's list; -1 when it is not listed.
  int rowOf(LUM_VREN_HUid huid) const {
    NEB_CListCtrl &list = userList()->userList();
    // a row's id stays with it: deleted rows leave gaps
    for (int row = list.getNextItem(-1, UINT(-1)); row >= 0; row = list.getNextItem(row, UINT(-1)))
      if (reinterpret_cast<const LUM_MMS_TUserInfo *>(list.getItemData(row))->nId == huid) return row;
    return -1;
  }
  UINT stateOf(LUM_VREN_HUid huid, UINT mask) const {
    const int row = rowOf(huid);
    return row < 0 ? 0 : userList()->userList().getItemState(row, mask);
  }
  static constexpr unsigned int kNone = 0xFFFFFFFFu;
  // A peer called `name` that speaks chat 1.2, once the frame took its record; its handles at
  // the middleware and in the frame (kNone when the record never came).
  LUM_VREN_HUid arrived(const std::string &name, unsigned int &user, bool secure = false, bool trusted = false) {
    mmstest::PeerInfo info;
    info.friendly = name;
    info.serviceVersions[LUM_VREN_EServiceIds_CHS] = {1, 2};
    info.trusts = trusted;
    const LUM_VREN_HUid huid = peer(info, secure, trusted);
    const std::string tail = " name=" + name;
    std::string line;
    pumpUntil([&] {
      for (const std::string &record : userRecords())
        if (record.size() > tail.size() && record.compare(record.size() - tail.size(), std::string::npos, tail) == 0)
          line = record;
      return !line.empty();
    });
    user = line.empty() ? kNone : unsigned(std::stoul(line.substr(3)));
    return huid;
  }
  // The first open pager of the kind, once one is up.
  static CCEPagerWnd *pagerOf(int kind) {
    CCEPagerWnd *found = nullptr;
    pumpUntil([&] {
      for (CCEPagerWnd *pager : CCEMainFrame::pagers())
        if (pager->getKind() == kind) found = pager;
      return found != nullptr;
    });
    return found;
  }
  // The chat messages the services sent to the peer or to all, as "<type> <session id>".
  std::vector<std::string> chatSentTo(LUM_VREN_HUid huid) {
    std::vector<std::string> found;
    std::vector<testsupport::FakeMiddleware::Sent> messages = m_fake->sentTo(huid);
    for (const auto &sent : m_fake->sentTo(testsupport::FakeMiddleware::BROADCAST)) messages.push_back(sent);
    for (const auto &sent : messages) {
      if (sent.destination != LUM_VREN_EServiceIds_CHS) continue;
      LUM_CMessage message;
      message.push(sent.bytes.data(), unsigned(sent.bytes.size()));
      int type = 0;
      LUM_CString id;
      CHS_readEnvelope(message, type, id);
      found.push_back(std::to_string(type) + " " + static_cast<const char *>(id.mb_str()));
    }
    return found;
  }
  bool chatSent(LUM_VREN_HUid huid, const std::string &message) {
    return pumpUntil([&] {
      const Lines sent = chatSentTo(huid);
      return std::find(sent.begin(), sent.end(), message) != sent.end();
    });
  }
  LRESULT send(UINT message, WPARAM wParam, LPARAM lParam) { return ::SendMessage(m_hwnd, message, wParam, lParam); }
  // The sticky notes the service sent to the peer, their texts in order.
  std::vector<std::string> notesSentTo(LUM_VREN_HUid huid) {
    std::vector<std::string> texts;
    for (const auto &sent : m_fake->sentTo(huid)) {
      if (sent.destination != LUM_VREN_EServiceIds_IMS) continue;
      LUM_CMessage message;
      message.push(sent.bytes.data(), unsigned(sent.bytes.size()));
      LUM_CString text;
      if (IMS_readTextMessage(message, text) == 0) texts.push_back(static_cast<const char *>(text.mb_str()));
    }
    return texts;
  }
};

// The first idle moment activates the membership service; a peer's arrival then reaches the
// user list with its name and device type intact, its departure as offline.
TEST_F(HandheldPeers, APeerArrivesAndLeavesThroughTheRealMembershipService) {
  ASSERT_NE(nullptr, startFrame());
  ASSERT_TRUE(m_frame->m_bMembershipActivated);

  mmstest::PeerInfo info;
  info.friendly = "Zoë Ångström";
  info.deviceType = LUM_MMS_EDeviceType_PC;
  const LUM_VREN_HUid huid = peer(info);
  const std::string online = " status=" + std::to_string(int(LUM_MMS_EUserStatus_ONLINE)) +
                             " device=" + std::to_string(int(LUM_MMS_EDeviceType_PC)) + " name=Zoë Ångström";
  ASSERT_TRUE(pumpUntil([&] {
    const Lines users = userRecords();
    return std::any_of(users.begin(), users.end(), [&](const std::string &line) {
      return line.size() > online.size() && line.compare(line.size() - online.size(), std::string::npos, online) == 0;
    });
  })) << ::testing::PrintToString(userRecords());

  const size_t before = userRecords().size();
  m_fake->leave(huid);
  const std::string offline = " status=" + std::to_string(int(LUM_MMS_EUserStatus_OFFLINE));
  EXPECT_TRUE(pumpUntil([&] {
    const Lines users = userRecords();
    return std::any_of(users.begin() + long(before), users.end(),
                       [&](const std::string &line) { return line.find(offline + " ") != std::string::npos; });
  })) << ::testing::PrintToString(userRecords());
}

// The directory tells the frame of a peer once when it arrives ("WM_USER_NEW" alone), then of
// each update with the fields that changed, as the real service reports them: a status change
// (0x1), a new friendly name (0x10) with the shown name's change, and the same record again
// (0x200 alone, the name unchanged).
TEST_F(HandheldPeers, TheDirectoryTellsTheFrameOfEachPeersChanges) {
  ASSERT_NE(nullptr, startFrame());
  uitest::Recorder recorder;
  recorder.watch(m_hwnd);
  recorder.only({WM_USER_NEW, WM_USER_INFOCHANGE, WM_DISPLAYNAMECHANGE});
  recorder.start();
  mmstest::PeerInfo info;
  info.friendly = "Ida";
  const LUM_VREN_HUid ida = peer(info);
  // "<message> <mask>" for each notice about Ida, each delivery once
  auto notices = [&] {
    std::vector<std::string> got;
    for (const uitest::Recorder::Entry &entry : recorder.entries()) {
      if (entry.wp != ida) continue;
      const std::string line = entry.msg == WM_USER_NEW           ? "new"
                               : entry.msg == WM_DISPLAYNAMECHANGE ? "name"
                                                                   : "change " + std::to_string(entry.lp);
      if (got.empty() || got.back() != line) got.push_back(line);
    }
    return got;
  };
  auto sendsAndTells = [&](const mmstest::PeerInfo &update, const std::vector<std::string> &expected) {
    recorder.start();
    m_fake->deliver(ida, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(update, 1));
    EXPECT_TRUE(pumpUntil([&] { return notices().size() >= expected.size(); })) << update.friendly;
    uihost::pump();
    EXPECT_EQ(expected, notices()) << update.friendly;
  };
  ASSERT_TRUE(pumpUntil([&] { return !notices().empty(); }));
  uihost::pump();
  EXPECT_EQ(std::vector<std::string>{"new"}, notices());

  info.status = LUM_MMS_EUserStatus_AWAY;
  sendsAndTells(info, {"change " + std::to_string(0x200 | 0x1)});
  info.friendly = "Ida Bell";
  sendsAndTells(info, {"name", "change " + std::to_string(0x200 | 0x10)});
  sendsAndTells(info, {"change " + std::to_string(0x200)});
}

// A peer leaving from the top of the list leaves the other rows whole: the next records of the
// peers below it change their own rows (no second row), and a filter still greys them.
TEST_F(HandheldPeers, APeerLeavingFromTheTopLeavesTheOtherRowsWhole) {
  ASSERT_NE(nullptr, startFrame());
  mmstest::PeerInfo first, second, third;
  first.friendly = "Ann";
  second.friendly = "Bob";
  third.friendly = "Cai";
  third.sharedFiles = false;
  third.deviceType = LUM_MMS_EDeviceType_PC;
  const LUM_VREN_HUid ann = peer(first), bob = peer(second), cai = peer(third);
  ASSERT_TRUE(pumpUntil([&] { return rowOf(ann) >= 0 && rowOf(bob) >= 0 && rowOf(cai) >= 0; }));
  m_fake->leave(ann);
  ASSERT_TRUE(pumpUntil([&] { return rowOf(ann) < 0; }));

  third.status = LUM_MMS_EUserStatus_DND;
  m_fake->deliver(cai, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(third, 1));
  const int dnd = 3;
  NEB_CListCtrl &list = userList()->userList();
  ASSERT_TRUE(pumpUntil([&] { return rowOf(cai) >= 0 && list.getItemImage(rowOf(cai)) == dnd; }));
  EXPECT_EQ(2, list.getItemCount());
  int rows = 0;
  for (int row = list.getNextItem(-1, UINT(-1)); row >= 0; row = list.getNextItem(row, UINT(-1))) ++rows;
  EXPECT_EQ(2, rows) << "one row each for Bob and Cai";

  CCEUserFilter folders;
  folders.kind = CCEUserFilter::FolderSharing;
  CCEUserDirectory::instance().setCurrentFilter(folders);
  EXPECT_TRUE(pumpUntil([&] { return stateOf(cai, 0x40u) != 0; })) << "Cai shares no folders";
  EXPECT_EQ(0u, stateOf(bob, 0x40u));
  CCEUserDirectory::instance().setCurrentFilter(CCEUserFilter());
}

// With the security provider the service tells a trusted peer, a peer whose certificate is not
// trusted and a peer without security apart; the list shows the second in italics and marks the
// third.
TEST_F(HandheldPeers, EachPeersSecurityAsTheServiceWorksItOut) {
  m_fake->provider = true;
  ASSERT_NE(nullptr, startFrame());
  ASSERT_TRUE(CCEUIContext::instance().m_bSecurityInstalled);
  const UINT italic = 0x08;
  const int noSecurityMarker = 1;
  const struct {
    const char *name;
    bool secure, trusted;
    bool italic;
    int stateImage;
  } cases[] = {
      {"Tru", true, true, false, -1},
      {"Sam", true, false, true, -1},
      {"Noa", false, false, false, noSecurityMarker},
  };
  for (const auto &c : cases) {
    mmstest::PeerInfo info;
    info.friendly = c.name;
    info.trusts = true;
    const LUM_VREN_HUid huid = peer(info, [&](testsupport::FakeMiddleware::Peer &played) {
      played.secure = c.secure;
      played.trusted = c.trusted;
      played.certificateUser = c.secure ? c.name : "";
    });
    ASSERT_TRUE(pumpUntil([&] { return rowOf(huid) >= 0; })) << c.name;
    EXPECT_EQ(c.italic ? italic : 0u, stateOf(huid, italic)) << c.name;
    EXPECT_EQ(c.stateImage, userList()->userList().getItemStateImage(rowOf(huid))) << c.name;
    EXPECT_EQ(0u, stateOf(huid, 0x40u)) << c.name;
  }
}

// Entering a room at the service greys the listed peers of other rooms once the service reports
// the change (the room a peer is in travels with its user information); back in the public room
// everybody is enabled again.
TEST_F(HandheldPeers, EnteringARoomGreysThePeersOfOtherRooms) {
  ASSERT_NE(nullptr, startFrame());
  mmstest::PeerInfo inLab, inPublic, inAttic;
  inLab.friendly = "Lab Lee";
  inLab.network = "lab";
  inPublic.friendly = "Pub Pia";
  inAttic.friendly = "Attic Al";
  inAttic.network = "Attic";
  const LUM_VREN_HUid lab = peer(inLab), pub = peer(inPublic), attic = peer(inAttic);
  ASSERT_TRUE(pumpUntil([&] { return rowOf(lab) >= 0 && rowOf(pub) >= 0 && rowOf(attic) >= 0; }));
  const UINT disabled = 0x40;
  EXPECT_EQ(0u, stateOf(lab, disabled) | stateOf(pub, disabled) | stateOf(attic, disabled));

  CCEUserDirectory &directory = CCEUserDirectory::instance();
  directory.selectRoom(TEXT("Lab"));
  EXPECT_TRUE(pumpUntil([&] { return stateOf(pub, disabled) != 0 && stateOf(attic, disabled) != 0; }))
      << "the peers of other rooms stay enabled";
  EXPECT_EQ(0u, stateOf(lab, disabled)) << "a room's name in other letter case is the same room";
  EXPECT_EQ("Lab", win32::toUtf8(static_cast<LPCWSTR>(directory.getCurrentRoomName())));

  directory.selectRoom(directory.getPublicRoomLabel());
  EXPECT_TRUE(pumpUntil([&] { return stateOf(pub, disabled) == 0 && stateOf(attic, disabled) == 0; }));
  EXPECT_EQ(0u, stateOf(lab, disabled));
}

// A peer's sticky note is read from the real service into a kind-10 pager with the peer's name
// and text, its replies ready; the chat reply starts a session that invites the peer.
TEST_F(HandheldPeers, APeersStickyNoteIsAPagerAndItsChatReplyInvitesThePeer) {
  ASSERT_NE(nullptr, startFrame());
  unsigned int user = 0;
  const LUM_VREN_HUid huid = arrived("Bruno", user);
  ASSERT_NE(kNone, user) << ::testing::PrintToString(userRecords());
  m_fake->deliver(huid, LUM_VREN_EServiceIds_IMS, IMS_writeTextMessage(LUM_CString(_T("50%s off"))));
  CCEPagerWnd *note = pagerOf(10);
  ASSERT_NE(nullptr, note);
  const std::string text = guitest::u8(note->getText());
  EXPECT_EQ(0u, text.find("^bSticky Note from ^BBruno^B:^b\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\n50%%s off")) << text;
  EXPECT_EQ(user, note->m_hUser);
  EXPECT_TRUE(note->isButtonEnabled(1057));
  EXPECT_TRUE(note->isButtonEnabled(1058));

  m_fake->clearSent();
  send(WM_PAGERCOMMAND, 1058, LPARAM(note->m_hWnd));
  EXPECT_TRUE(CCEMainFrame::pagers().empty());
  EXPECT_TRUE(pumpUntil([&] {
    const Lines sent = chatSentTo(huid);
    return std::any_of(sent.begin(), sent.end(),
                       [](const std::string &line) { return line.rfind(std::to_string(CHS_EMsgType_INVITE) + " ", 0) == 0; });
  })) << ::testing::PrintToString(chatSentTo(huid));
}

// A peer's invitation is a kind-8 pager counting down the peer's time-out; declining it and
// letting another run out each reach the peer as the chat service answers.
TEST_F(HandheldPeers, APeersChatInvitationsDeclinedAndRunOut) {
  ASSERT_NE(nullptr, startFrame());
  unsigned int user = 0;
  const LUM_VREN_HUid huid = arrived("Bruno", user);
  ASSERT_NE(kNone, user);
  const struct {
    const char *session;
    bool timeout;
    CHS_EMsgType answer;
  } cases[] = {{"S-decline", false, CHS_EMsgType_DENY}, {"S-timeout", true, CHS_EMsgType_TIMEOUT}};
  for (const auto &c : cases) {
    CHS_TInvite invite;
    invite.uTimeout = 42;
    invite.cSubject = LUM_CString(_T("Lunch"));
    m_fake->deliver(huid, LUM_VREN_EServiceIds_CHS, CHS_writeInvite(LUM_CString(c.session), invite));
    CCEPagerWnd *pager = pagerOf(8);
    ASSERT_NE(nullptr, pager) << c.session;
    EXPECT_EQ(42, pager->getCountdown());
    EXPECT_EQ("Re: ^BLunch^B\n^b^BBruno^B^b invites you to chat. Do you accept?%s", guitest::u8(pager->getText()));
    EXPECT_EQ(user, pager->m_hUser);
    if (c.timeout)
      send(WM_PAGERTIMEOUT, 0, LPARAM(pager->m_hWnd));
    else
      send(WM_PAGERCOMMAND, 1051, LPARAM(pager->m_hWnd));
    EXPECT_TRUE(CCEMainFrame::pagers().empty());
    EXPECT_TRUE(chatSent(huid, std::to_string(c.answer) + " " + c.session)) << ::testing::PrintToString(chatSentTo(huid));
  }
}

// The sticky note pane's Send becomes a command the real service carries out: the peer gets the
// note's text.
TEST_F(HandheldPeers, TheStickyNotePanesSendReachesThePeer) {
  ASSERT_NE(nullptr, startFrame());
  unsigned int user = 0;
  const LUM_VREN_HUid huid = arrived("Bruno", user);
  ASSERT_NE(kNone, user);
  m_fake->clearSent();
  m_frame->m_pStickyNote->m_aRecipients.Add(user);
  m_frame->m_pStickyNote->m_strMessage = CString(win32::toUtf16("Tea at 5? ^b").c_str());
  send(WM_MESSAGEDIALOGREPLY, 1023, 0);
  std::string received;
  EXPECT_TRUE(pumpUntil([&] {
    for (const auto &sent : m_fake->sentTo(huid)) {
      if (sent.destination != LUM_VREN_EServiceIds_IMS) continue;
      LUM_CMessage message;
      message.push(sent.bytes.data(), unsigned(sent.bytes.size()));
      LUM_CString text;
      if (IMS_readTextMessage(message, text) == 0)
        received = static_cast<const char *>(text.mb_str());
    }
    return !received.empty();
  }));
  EXPECT_EQ("Tea at 5? ^b", received);
}

// A played peer's offers through the real file transfer service: a kind-0 pager naming the items
// with " and ", the e-mail button (the peer offers e-mail) only without a folder, the peer's
// countdown; each answer reaches the peer as the control the service gives.
TEST_F(HandheldPeers, APeersFileOffersAndTheirAnswers) {
  ASSERT_NE(nullptr, startFrame());
  unsigned int user = 0;
  const LUM_VREN_HUid huid = arrived("Bruno", user);
  ASSERT_NE(kNone, user);
  const std::vector<UINT> withEmail{1050, 1051, 1007}, withoutEmail{1050, 1051};
  const struct {
    bool folder;
    UINT button; // 0: the countdown runs out
    LUM_VREN_EFtControlCodes control;
  } cases[] = {{false, 1050, LUM_VREN_EFtControlCodes_ACCEPT},
               {false, 1007, LUM_VREN_EFtControlCodes_ACCEPT_VIA_EMAIL},
               {false, 1051, LUM_VREN_EFtControlCodes_DENY},
               {true, 1051, LUM_VREN_EFtControlCodes_DENY},
               {false, 0, LUM_VREN_EFtControlCodes_PERMISSION_TIMEOUT}};
  unsigned int transfer = 500;
  for (const auto &c : cases) {
    ++transfer;
    LUM_CArray<LUM_VREN_TFtFileInfo> offered;
    for (const char *name : {"a.txt", "b"}) {
      LUM_VREN_TFtFileInfo info;
      info.m_cName = LUM_CString(name);
      info.m_uSize = 10;
      info.m_bIsFolder = c.folder && name[0] == 'b';
      offered.add(info);
    }
    LUM_CMessage header; // a plain transfer
    header.pushCString(LUM_CString());
    header.pushInt(0);
    LUM_VREN_CService *service = m_fake->serviceAt(LUM_VREN_EServiceIds_FTS);
    ASSERT_NE(nullptr, service);
    m_fake->onPeerThread(huid, [&] {
      service->onFileTransferRequest(transfer, huid, true, LUM_CString("take these"), offered, false, 30, header);
    });
    CCEPagerWnd *pager = pagerOf(0);
    ASSERT_NE(nullptr, pager) << transfer;
    const std::string text = guitest::u8(pager->getText());
    EXPECT_NE(std::string::npos, text.find("^b^BBruno^B^b has requested to send you the following items: ^Ba.txt^B and ^Bb^B."))
        << text;
    EXPECT_EQ(user, pager->m_hUser);
    EXPECT_EQ(30, pager->getCountdown());
    std::vector<UINT> buttons;
    for (const CPagerButton &b : pager->getButtons()) buttons.push_back(b.id);
    EXPECT_EQ(c.folder ? withoutEmail : withEmail, buttons) << transfer;
    if (c.button == 0)
      send(WM_PAGERTIMEOUT, 0, LPARAM(pager->m_hWnd));
    else
      send(WM_PAGERCOMMAND, c.button, LPARAM(pager->m_hWnd));
    EXPECT_TRUE(CCEMainFrame::pagers().empty());
    EXPECT_TRUE(pumpUntil([&] {
      for (const auto &control : m_fake->controls())
        if (control.handle == transfer && control.huid == huid && control.code == c.control) return true;
      return false;
    })) << transfer << " " << int(c.control);
  }
}

// The authentication gate on the membership service's own records: with security installed, a
// note for an authenticated and an unauthenticated peer is dropped as a whole, the question names
// the unauthenticated one and nothing leaves; the same note for the authenticated one alone goes.
TEST_F(HandheldPeers, TheAuthenticationGateReadsTheServicesRecords) {
  m_fake->provider = true;
  ASSERT_NE(nullptr, startFrame());
  struct SecurityInstalled {
    SecurityInstalled() { CCEUIContext::instance().m_bSecurityInstalled = true; }
    ~SecurityInstalled() { CCEUIContext::instance().m_bSecurityInstalled = false; }
  } security;
  unsigned int anna = 0, bruno = 0;
  const LUM_VREN_HUid annaAt = arrived("Anna", anna, true, true), brunoAt = arrived("Bruno", bruno, true, false);
  ASSERT_NE(kNone, anna);
  ASSERT_NE(kNone, bruno);
  LUM_MMS_TUserInfo info{};
  ASSERT_TRUE(CCEUserDirectory::instance().getUserInfo(anna, &info));
  EXPECT_EQ(LUM_MMS_ESecurityStatuses_AUTHENTICATED, info.eSecurityStatus);
  ASSERT_TRUE(CCEUserDirectory::instance().getUserInfo(bruno, &info));
  EXPECT_EQ(LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED, info.eSecurityStatus);

  m_fake->clearSent();
  cefake::clearLog();
  for (const std::vector<unsigned int> &users : {std::vector<unsigned int>{anna, bruno}, std::vector<unsigned int>{anna}}) {
    auto *note = new CCEUserCommand;
    note->m_nCode = CCEUserCommand::SendStickyNote;
    for (unsigned int user : users) note->m_aUsers.Add(user);
    note->m_strMessage = CString(win32::toUtf16("note for " + std::to_string(users.size())).c_str());
    m_frame->dispatchUserCommand(note);
  }
  EXPECT_TRUE(pumpUntil([&] { return !notesSentTo(annaAt).empty(); }));
  EXPECT_EQ((Lines{"note for 1"}), notesSentTo(annaAt));
  EXPECT_TRUE(notesSentTo(brunoAt).empty());
  const Lines log = cefake::log();
  EXPECT_EQ(1, std::count(log.begin(), log.end(), "security askToAuthenticate " + std::to_string(bruno)))
      << ::testing::PrintToString(log);
}

} // namespace
