// The chat page in the frame over the real chat service, the peers played at the fake middleware:
// their invitations, answers, lines, typing, pictures and leaving reach the page as the service
// reports them, and what the user sends, types, sets as the subject and leaves reaches the peers
// as the service puts it on the wire. Links are tapped on the transcript and opened by a handler
// the test registers; transcripts are saved through the file dialog and read back.
#include "HandheldFixture.h"

#include "CCEChatWnd.h"
#include "CCEPagerWnd.h"
#include "CCEServiceActivityStrip.h"
#include "CCEUIContext.h"
#include "CCEUserCommand.h"
#include "CCEUserDirectory.h"
#include "CCEUserListWnd.h"
#include "CEHelpers.h"
#include "CHS_Messages.h"
#include "FreshPaint.h"
#include "GuiTest.h"
#include "LinkBoxes.h"
#include "LinkWords.h"
#include "NEB_CMessageBox.h"
#include "TempDir.h"
#include "UiTest.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

std::string u8(const CString &value) { return win32::toUtf8(static_cast<const TCHAR *>(value)); }
std::string u8(const LUM_CString &value) { return static_cast<const char *>(value.mb_str()); }

std::string fileText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void writeFile(const fs::path &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A chat message as it reached a peer: its type, its session and what it carries (an invitation's
// subject, a line's text, a new subject).
struct Wire {
  int type = 0;
  std::string session;
  std::string text;
};

const unsigned int kChatVersion = 0x10002; // the peers speak chat 1.2

class ChatWithPeers : public cetest::HandheldFixture {
protected:
  void TearDown() override {
    ::SetFocus(nullptr);
    HandheldFixture::TearDown();
  }
  // The frame up, with the chat subject not asked for unless a test says so.
  void start() {
    ASSERT_NE(nullptr, startFrame());
    CCEUIContext::instance().setPromptForChatSubject(false);
  }
  // A peer called `name` that speaks chat 1.2, once the frame took its record; its handles at the
  // middleware and in the frame.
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
    user = line.empty() ? 0xFFFFFFFFu : unsigned(std::stoul(line.substr(3)));
    return huid;
  }
  CCEChatWnd &chat() { return m_frame->m_pActivityStrip->chatPane(); }

  // The user starts a chat with these users (the frame's command, as the menu and a note's reply
  // make it); the session's id as its invitation to the first user carries it.
  std::string startChat(const std::vector<unsigned int> &users, const CString &subject = CString(),
                        LUM_VREN_HUid invited = LUM_VREN_HUID_LOCAL) {
    auto *command = new CCEUserCommand;
    command->m_nCode = CCEUserCommand::Chat;
    for (unsigned int user : users) command->m_aUsers.Add(user);
    command->m_strSubject = subject;
    const int before = chat().sessionCount();
    m_frame->dispatchUserCommand(command);
    uihost::pump();
    EXPECT_EQ(before + 1, chat().sessionCount());
    if (invited == LUM_VREN_HUID_LOCAL) return std::string();
    std::string id;
    for (const Wire &message : sentTo(invited))
      if (message.type == CHS_EMsgType_INVITE) id = message.session;
    EXPECT_FALSE(id.empty()) << "no invitation reached the peer";
    return id;
  }

  // The chat messages the service sent the peer (and to all), in order.
  std::vector<Wire> sentTo(LUM_VREN_HUid huid) {
    std::vector<Wire> found;
    for (const auto &sent : m_fake->sent()) {
      if (sent.destination != LUM_VREN_EServiceIds_CHS ||
          (sent.huid != huid && sent.huid != testsupport::FakeMiddleware::BROADCAST))
        continue;
      LUM_CMessage message;
      message.push(sent.bytes.data(), unsigned(sent.bytes.size()));
      Wire wire;
      LUM_CString id, text;
      if (CHS_readEnvelope(message, wire.type, id) != 0) continue;
      wire.session = u8(id);
      bool changed = false;
      CHS_TInvite invite;
      if (wire.type == CHS_EMsgType_INVITE && CHS_readInvite(message, kChatVersion, invite) == 0) text = invite.cSubject;
      else if (wire.type == CHS_EMsgType_MESSAGE || wire.type == CHS_EMsgType_STATUS_MESSAGE) CHS_readString(message, text);
      else if (wire.type == CHS_EMsgType_SUBJECT) CHS_readSubject(message, text, changed);
      wire.text = u8(text);
      found.push_back(wire);
    }
    return found;
  }
  // The messages of those types the peer got in the session, as "<type> <text>".
  Lines wire(LUM_VREN_HUid huid, const std::string &session, std::initializer_list<int> types) {
    Lines found;
    for (const Wire &message : sentTo(huid))
      if (message.session == session && std::find(types.begin(), types.end(), message.type) != types.end())
        found.push_back(std::to_string(message.type) + (message.text.empty() ? "" : " " + message.text));
    return found;
  }
  static std::string type(CHS_EMsgType type, const std::string &text = std::string()) {
    return std::to_string(int(type)) + (text.empty() ? "" : " " + text);
  }

  // What a peer does in a session, as its service sends it.
  void from(LUM_VREN_HUid huid, const LUM_CMessage &message) { m_fake->deliver(huid, LUM_VREN_EServiceIds_CHS, message); }
  void bare(LUM_VREN_HUid huid, CHS_EMsgType what, const std::string &session) {
    from(huid, CHS_writeBare(what, LUM_CString(session.c_str())));
  }
  void say(LUM_VREN_HUid huid, const std::string &session, const std::u16string &text) {
    from(huid, CHS_writeString(CHS_EMsgType_MESSAGE, LUM_CString(session.c_str()),
                               LUM_CString(reinterpret_cast<const WCHAR *>(text.c_str()))));
  }
  // The peer's picture as its service offers it (the session's id as the offer's text, the caption
  // attached), then the file arrived where the middleware put it.
  void picture(LUM_VREN_HUid huid, const std::string &session, unsigned int transfer, const std::string &caption,
               const std::string &bytes) {
    LUM_VREN_CService *service = m_fake->serviceAt(LUM_VREN_EServiceIds_CHS);
    ASSERT_NE(nullptr, service);
    LUM_CArray<LUM_VREN_TFtFileInfo> items;
    LUM_VREN_TFtFileInfo item;
    item.m_cName = LUM_CString("photo.png");
    item.m_uSize = unsigned(bytes.size());
    items.add(item);
    LUM_CMessage attached = CHS_writeCaption(LUM_CString(caption.c_str()));
    const fs::path arrived = inbox.path() / ("photo" + std::to_string(transfer) + ".png");
    writeFile(arrived, bytes);
    m_fake->onPeerThread(huid, [&] {
      service->onFileTransferRequest(transfer, huid, true, LUM_CString(session.c_str()), items, false, 0, attached);
      int answer = 0;
      service->onFileTransferStatus(transfer, huid, true, 0, LUM_CString("photo.png"),
                                    LUM_CString(arrived.string().c_str()), false, LUM_VREN_EFtStatus_FILE_FINISHED, 1.0f,
                                    answer);
    });
  }

  // The page of the service's session.
  int pageOf(const std::string &session) {
    unsigned int handle = 0;
    const std::u16string id = win32::toUtf16(session);
    if (FAILED(m_frame->m_pCHS->getSessionHandle(const_cast<LPWSTR>(reinterpret_cast<const WCHAR *>(id.c_str())),
                                                 &handle)))
      return -1;
    for (int i = 0; i < chat().sessionCount(); ++i)
      if (chat().session(i).m_hSession == handle) return i;
    return -1;
  }
  // The transcript's lines of that page, without the line ends.
  Lines lines(int index) {
    Lines out;
    std::string all = u8(chat().session(index).m_strTranscript);
    for (size_t at = 0; at < all.size();) {
      const size_t end = all.find('\n', at);
      out.push_back(all.substr(at, end - at));
      at = end == std::string::npos ? all.size() : end + 1;
    }
    return out;
  }
  std::string lastLine(int index) {
    const Lines all = lines(index);
    return all.empty() ? std::string() : all.back();
  }
  // Waits until the page's last line is that one.
  bool lastLineIs(int index, const std::string &line) {
    return pumpUntil([&] { return lastLine(index) == line; });
  }
  Lines listed() {
    Lines out;
    NEB_CListCtrl &list = chat().userList();
    for (int row = list.getNextItem(-1, UINT(-1)); row >= 0; row = list.getNextItem(row, UINT(-1)))
      out.push_back(u8(list.getItemText(row)));
    return out;
  }
  void type(const TCHAR *typed) {
    chat().input().SetFocus();
    chat().input().ReplaceSel(typed);
    uihost::pump();
  }
  void press(UINT id) {
    chat().SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    uihost::pump();
  }
  // Taps the link of that address in the page's transcript where it is drawn.
  void tapLink(int index, const std::string &address) {
    SipShowIM(SIPF_OFF); // the panel covers the transcript's last lines
    uihost::pump();
    NEB_CEdit &transcript = chat().session(index).m_transcript;
    NEB_CTextFormat &text = transcript.textFormat();
    for (int line = 0; line < text.getLineCount(); ++line)
      for (int i = 0; i < text.getRunCount(line); ++i) {
        const _TFRun *run = text.getRun(line, i);
        if (run == nullptr || run->style.link < 0 || u8(text.getLinkUrl(run->style.link)) != address) continue;
        POINT at{(run->rect.left + run->rect.right) / 2, (run->rect.top + run->rect.bottom) / 2};
        if (text.linkFromPoint(at) != run->style.link) at.x += text.getOrigin().x, at.y += text.getOrigin().y;
        ASSERT_EQ(run->style.link, text.linkFromPoint(at)) << address;
        ::ClientToScreen(transcript.m_hWnd, &at);
        ASSERT_EQ(transcript.m_hWnd, ::WindowFromPoint(at)) << address << " is not in sight";
        uitest::Clock::advance(1000);
        uitest::Input::click(at.x, at.y);
        uihost::pump();
        return;
      }
    ADD_FAILURE() << "no link " << address;
  }
  // The kind-9 pager's text once one is up.
  std::string alertText() {
    std::string text;
    pumpUntil([&] {
      for (CCEPagerWnd *pager : CCEMainFrame::pagers())
        if (pager->getKind() == 9) text = u8(pager->getText());
      return !text.empty();
    });
    return text;
  }

  testsupport::TempDir inbox;
};

// More than a thousand users in a new session: the page keeps the first thousand, Invite has no
// room left and the frame alerts once with the limit.
TEST_F(ChatWithPeers, AThousandAndOneUsersKeepAThousandAndTheFrameAlertsOnce) {
  start();
  std::vector<unsigned int> users;
  for (unsigned int i = 0; i < 1001; ++i) users.push_back(0x71000000u + i);
  startChat(users);
  ASSERT_EQ(1, chat().sessionCount());
  EXPECT_EQ(1000, chat().session(0).userCount());
  EXPECT_EQ(nullptr, chat().session(0).findUser(0x71000000u + 1000));
  EXPECT_EQ((Lines{"^G^i* Joining Chat... *^i^G "}), lines(0)) << "invited users write no line";
  EXPECT_FALSE(chat().inviteButton().IsWindowEnabled()) << "no room for more";
  EXPECT_EQ("Chat sessions can only have a maximum of ^B1000^B users.", alertText());
  EXPECT_EQ(1, std::count_if(CCEMainFrame::pagers().begin(), CCEMainFrame::pagers().end(),
                             [](CCEPagerWnd *pager) { return pager->getKind() == 9; }));
  EXPECT_TRUE(m_frame->m_pActivityStrip->isServiceActive(CCEServiceActivityStrip::ServiceChat));
}

// The invitation carries the subject; Send waits for a peer who accepted; the line reaches the
// accepted peer with &, <, > written as entities, and the typing period ends with it.
TEST_F(ChatWithPeers, SendWaitsForAPeerWhoAcceptedAndTheLineReachesItAsHtml) {
  start();
  unsigned int ann = 0, bo = 0;
  const LUM_VREN_HUid annAt = arrived("Ann", ann), boAt = arrived("Bo^b", bo);
  const std::string session = startChat({ann, bo}, TEXT("Lunch"), annAt);
  EXPECT_EQ((Lines{type(CHS_EMsgType_INVITE, "Lunch")}), wire(annAt, session, {CHS_EMsgType_INVITE}));
  EXPECT_EQ((Lines{type(CHS_EMsgType_INVITE, "Lunch")}), wire(boAt, session, {CHS_EMsgType_INVITE}));
  EXPECT_EQ("Lunch", u8(chat().title()));
  EXPECT_EQ((Lines{"Ann (Pending)", "Bo^b (Pending)"}), listed());
  type(TEXT("1 < 2 & 3"));
  EXPECT_FALSE(chat().sendButton().IsWindowEnabled()) << "everyone still pending";

  bare(boAt, CHS_EMsgType_ACCEPT, session);
  ASSERT_TRUE(lastLineIs(0, "^G^i* Bo^^b has joined the chat. *^i^G ")) << lastLine(0);
  EXPECT_TRUE(chat().sendButton().IsWindowEnabled());
  EXPECT_EQ((Lines{"Ann (Pending)", "Bo^b"}), listed());
  m_fake->clearSent();
  press(1014);
  EXPECT_EQ((Lines{type(CHS_EMsgType_MESSAGE, "1 &lt; 2 &amp; 3"), type(CHS_EMsgType_IDLE)}),
            wire(boAt, session, {CHS_EMsgType_MESSAGE, CHS_EMsgType_BUSY_TYPING, CHS_EMsgType_IDLE}));
  EXPECT_EQ(0, chat().input().GetWindowTextLength());
  EXPECT_FALSE(chat().sendButton().IsWindowEnabled()) << "nothing to send";
  EXPECT_NE(std::string::npos, lastLine(0).find(":^b 1 < 2 & 3")) << lastLine(0);
}

// Typing tells the accepted peer once that the user types, and once that the user stopped, seven
// seconds after the last change; typing again within them starts the seven seconds again.
TEST_F(ChatWithPeers, TypingIsOneBusyThenOneIdleSevenSecondsAfterTheLastChange) {
  start();
  unsigned int ann = 0;
  const LUM_VREN_HUid annAt = arrived("Ann", ann);
  const std::string session = startChat({ann}, CString(), annAt);
  bare(annAt, CHS_EMsgType_ACCEPT, session);
  ASSERT_TRUE(lastLineIs(0, "^G^i* Ann has joined the chat. *^i^G "));
  m_fake->clearSent();
  auto presence = [&] { return wire(annAt, session, {CHS_EMsgType_BUSY_TYPING, CHS_EMsgType_IDLE}); };
  const std::string busy = type(CHS_EMsgType_BUSY_TYPING), idle = type(CHS_EMsgType_IDLE);
  type(TEXT("h"));
  type(TEXT("i"));
  EXPECT_EQ((Lines{busy}), presence());
  uitest::Clock::advance(6999);
  uihost::pump();
  type(TEXT("!"));
  uitest::Clock::advance(6999);
  uihost::pump();
  EXPECT_EQ((Lines{busy}), presence()) << "typing again restarts the period";
  uitest::Clock::advance(1);
  uihost::pump();
  EXPECT_EQ((Lines{busy, idle}), presence());
  uitest::Clock::advance(20000);
  uihost::pump();
  EXPECT_EQ((Lines{busy, idle}), presence()) << "one idle only";
}

// Three sessions: the pages wrap around, each keeps its draft, and leaving the second (its typing
// period already ended with its page) shows the third; only the second's peer hears of it.
TEST_F(ChatWithPeers, PagesWrapAroundAndExitLeavesOnlyThatSession) {
  start();
  unsigned int ann = 0, bo = 0, cy = 0;
  const LUM_VREN_HUid annAt = arrived("Ann", ann), boAt = arrived("Bo", bo), cyAt = arrived("Cy", cy);
  const std::string first = startChat({ann}, CString(), annAt), second = startChat({bo}, CString(), boAt),
                    third = startChat({cy}, CString(), cyAt);
  bare(boAt, CHS_EMsgType_ACCEPT, second);
  ASSERT_TRUE(pumpUntil([&] { return lines(1).size() == 2; }));
  EXPECT_EQ(2, chat().currentIndex());
  EXPECT_EQ("Chat Session", u8(chat().title()));
  press(1060);
  EXPECT_EQ(0, chat().currentIndex()) << "next from the third shows the first";
  press(1059);
  EXPECT_EQ(2, chat().currentIndex()) << "previous from the first shows the third";
  press(1059);
  type(TEXT("draft"));
  press(1060);
  EXPECT_EQ(0, chat().input().GetWindowTextLength());
  press(1059);
  CString draft;
  chat().input().GetWindowText(draft);
  EXPECT_EQ("draft", u8(draft)) << "each page keeps its draft";
  m_fake->clearSent();
  press(1016);
  EXPECT_EQ((Lines{type(CHS_EMsgType_EXIT)}), wire(boAt, second, {CHS_EMsgType_EXIT, CHS_EMsgType_IDLE}))
      << "the typing period ended with the page";
  EXPECT_TRUE(sentTo(annAt).empty());
  EXPECT_TRUE(sentTo(cyAt).empty());
  ASSERT_EQ(2, chat().sessionCount());
  EXPECT_EQ(1, chat().currentIndex());
  EXPECT_EQ(1, pageOf(third)) << "the third session is shown";
  EXPECT_EQ(0, pageOf(first));
}

// What a peer does shows at once, without a tap: its joining in the list and the transcript,
// then its line; the screen each time is what a fresh paint of every window draws.
TEST_F(ChatWithPeers, APeersJoiningAndLineShowAtOnce) {
  start();
  unsigned int ann = 0;
  const LUM_VREN_HUid annAt = arrived("Ann", ann);
  const std::string session = startChat({ann}, TEXT("Plans"), annAt);
  testsupport::expectScreenIsFreshPaint("chat-invited");
  bare(annAt, CHS_EMsgType_ACCEPT, session);
  ASSERT_TRUE(lastLineIs(0, "^G^i* Ann has joined the chat. *^i^G ")) << lastLine(0);
  testsupport::expectScreenIsFreshPaint("chat-joined");
  say(annAt, session, u"See you at noon");
  ASSERT_TRUE(pumpUntil([&] { return lastLine(0).find("See you at noon") != std::string::npos; })) << lastLine(0);
  testsupport::expectScreenIsFreshPaint("chat-peer-line");
}

// Opening the Chat tab leaves the input panel down and the tab strip and the user list where
// they were, so the next tap lands where the user aims; a tap on the input line raises the panel,
// and the tabs and the list still stay, the page ending above the panel with its input line and a
// line of the transcript in sight.
TEST_F(ChatWithPeers, TheChatTabOpensWithoutThePanelAndATapOnTheLineRaisesIt) {
  start();
  unsigned int ann = 0;
  const LUM_VREN_HUid annAt = arrived("Ann", ann);
  CCEServiceActivityStrip &strip = *m_frame->m_pActivityStrip;
  strip.setCurSel(CCEServiceActivityStrip::TabTransfer);
  uihost::pump();
  const RECT stripBefore = windowRect(strip.m_hWnd);
  ASSERT_TRUE(m_frame->m_pUserList->IsWindowVisible());
  // a session started, then the tab opened by a tap on it
  startChat({ann}, CString(), annAt);
  strip.setCurSel(CCEServiceActivityStrip::TabTransfer);
  uihost::pump();
  const RECT tab = strip.itemRect(CCEServiceActivityStrip::TabChat);
  POINT at{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2};
  ::ClientToScreen(strip.m_hWnd, &at);
  uitest::Clock::advance(1000);
  uitest::Input::click(at.x, at.y);
  ASSERT_EQ(CCEServiceActivityStrip::TabChat, strip.getCurSel());
  EXPECT_FALSE(panelUp());
  EXPECT_EQ(cetest::str(stripBefore), cetest::str(windowRect(strip.m_hWnd))) << "the tab strip stays";
  EXPECT_TRUE(m_frame->m_pUserList->IsWindowVisible()) << "the list stays";
  testsupport::expectScreenIsFreshPaint("chat-tab-opened");

  RECT line = windowRect(chat().input().m_hWnd);
  uitest::Clock::advance(1000);
  uitest::Input::click((line.left + line.right) / 2, (line.top + line.bottom) / 2);
  EXPECT_TRUE(panelUp()) << "a tap on the input line means to type";
  EXPECT_EQ(chat().input().m_hWnd, ::GetFocus());
  const RECT stripUp = windowRect(strip.m_hWnd);
  EXPECT_EQ(stripBefore.top, stripUp.top) << "the tab strip moved";
  EXPECT_EQ(cetest::str(strip.itemRect(CCEServiceActivityStrip::TabChat)), cetest::str(tab));
  EXPECT_TRUE(m_frame->m_pUserList->IsWindowVisible()) << "the list stays";
  SIPINFO sip{};
  sip.cbSize = sizeof sip;
  ASSERT_TRUE(SipGetInfo(&sip));
  line = windowRect(chat().input().m_hWnd);
  EXPECT_LE(line.bottom, sip.rcSipRect.top) << "the input line is under the panel";
  const RECT transcript = windowRect(chat().session(chat().currentIndex()).m_transcript.m_hWnd);
  EXPECT_GE(transcript.bottom - transcript.top, 12) << "no line of the transcript left";
  testsupport::expectScreenIsFreshPaint("chat-panel-up");
  SipShowIM(SIPF_OFF);
  uihost::pump();
  testsupport::expectScreenIsFreshPaint("chat-panel-down");
}

// Whether the view's bar stands at the end of its text (or the text fits), the view at least a
// line high.
bool showsItsEnd(NEB_CEdit &view) {
  SCROLLINFO bar{sizeof bar, SIF_ALL, 0, 0, 0, 0, 0};
  ::GetScrollInfo(view.m_hWnd, SB_VERT, &bar);
  CRect client;
  view.GetClientRect(&client);
  return client.Height() >= view.getLineHeight() &&
         (bar.nMax < int(bar.nPage) || bar.nPos + int(bar.nPage) > bar.nMax);
}

// A long transcript shows its newest line whenever the page is laid out again: the input
// panel raised by a tap on the input line squeezes it, the Chat tab comes back after another,
// the panel goes down. A reader who scrolled back keeps the place through all of it.
TEST_F(ChatWithPeers, TheTranscriptShowsItsNewestLineWhenThePageIsLaidOutAgain) {
  start();
  unsigned int ann = 0;
  const LUM_VREN_HUid annAt = arrived("Ann", ann);
  const std::string session = startChat({ann}, TEXT("Plans"), annAt);
  bare(annAt, CHS_EMsgType_ACCEPT, session);
  for (int i = 0; i < 30; ++i) say(annAt, session, u"line " + win32::toUtf16(std::to_string(i)));
  ASSERT_TRUE(pumpUntil([&] { return lastLine(0).find("line 29") != std::string::npos; })) << lastLine(0);
  CCEServiceActivityStrip &strip = *m_frame->m_pActivityStrip;
  strip.setCurSel(CCEServiceActivityStrip::TabChat);
  uihost::pump();
  NEB_CEdit &view = chat().session(0).m_transcript;
  ASSERT_GT(view.getScrollPos(), 0) << "the text is longer than the view";
  EXPECT_TRUE(showsItsEnd(view)) << "the tab opened";

  const RECT line = windowRect(chat().input().m_hWnd);
  uitest::Clock::advance(1000);
  uitest::Input::click((line.left + line.right) / 2, (line.top + line.bottom) / 2);
  ASSERT_TRUE(panelUp());
  EXPECT_TRUE(showsItsEnd(view)) << "the panel up";
  strip.setCurSel(CCEServiceActivityStrip::TabTransfer);
  uihost::pump();
  strip.setCurSel(CCEServiceActivityStrip::TabChat);
  uihost::pump();
  EXPECT_TRUE(showsItsEnd(view)) << "the tab back";
  SipShowIM(SIPF_OFF);
  uihost::pump();
  EXPECT_TRUE(showsItsEnd(view)) << "the panel down";

  view.SendMessage(WM_VSCROLL, SB_TOP, 0);
  uihost::pump();
  SipShowIM(SIPF_ON);
  uihost::pump();
  strip.setCurSel(CCEServiceActivityStrip::TabTransfer);
  uihost::pump();
  strip.setCurSel(CCEServiceActivityStrip::TabChat);
  uihost::pump();
  EXPECT_EQ(0, view.getScrollPos()) << "the reader's place";
  SipShowIM(SIPF_OFF);
  uihost::pump();
}

// The users' column is narrow: with enough users for a scroll bar, every name fits beside the
// bar, a longer one cut to end in "...".
TEST_F(ChatWithPeers, NamesInTheUsersColumnFitBesideTheScrollBar) {
  start();
  std::vector<unsigned int> users;
  for (const char *name : {"Bruno", "Al", "Bea", "Cid", "Dee", "Eve", "Fay", "Gus", "Hal", "Ivy", "Jo", "Kai", "Lu"}) {
    unsigned int user = 0;
    arrived(name, user);
    users.push_back(user);
  }
  startChat(users);
  ASSERT_EQ("Bruno (Pending)", listed().front());
  NEB_CListCtrl &list = chat().userList();
  ASSERT_TRUE(::GetWindowLong(list.m_hWnd, GWL_STYLE) & WS_VSCROLL) << "thirteen users need the bar";
  RECT client{};
  ::GetClientRect(list.m_hWnd, &client);
  const POINT scroll = list.getScrollPos();
  int cut = 0;
  for (int row = list.getNextItem(-1, UINT(-1)); row >= 0; row = list.getNextItem(row, UINT(-1))) {
    const _LC_ITEM *item = list.item(row);
    const std::string shown = u8(item->displayText);
    EXPECT_LE(item->rcText.right - scroll.x, client.right) << shown << " runs under the bar";
    if (shown != u8(item->text)) {
      ++cut;
      EXPECT_EQ("...", shown.substr(shown.size() - 3)) << shown;
    }
  }
  EXPECT_GT(cut, 0) << "\"Bruno (Pending)\" does not fit whole";
}

// A peer who declines, or lets the invitation run out, leaves the list with its line.
TEST_F(ChatWithPeers, APeerWhoDeclinesOrLetsTheInviteRunOutLeavesTheList) {
  start();
  const struct {
    CHS_EMsgType answer;
    const char *line;
  } cases[] = {{CHS_EMsgType_DENY, "^G^i* Ann has denied the invite. *^i^G "},
               {CHS_EMsgType_TIMEOUT, "^G^i* The invite to Ann has timed out. *^i^G "}};
  unsigned int ann = 0, bo = 0;
  const LUM_VREN_HUid annAt = arrived("Ann", ann);
  arrived("Bo", bo);
  for (const auto &c : cases) {
    const std::string session = startChat({ann, bo}, CString(), annAt);
    const int page = pageOf(session);
    EXPECT_EQ((Lines{"Ann (Pending)", "Bo (Pending)"}), listed()) << "invited: pending";
    bare(annAt, c.answer, session);
    EXPECT_TRUE(lastLineIs(page, c.line)) << lastLine(page);
    EXPECT_EQ((Lines{"Bo (Pending)"}), listed());
    EXPECT_EQ(nullptr, chat().session(page).findUser(ann));
    press(1016);
  }
}

// The peers all gone (one leaving the session, one going offline): the lines stay until the user
// leaves, Send stays off, and the strip's chat is no longer active.
TEST_F(ChatWithPeers, ASessionWhosePeersAllLeftKeepsItsLinesUntilExited) {
  start();
  const struct {
    const char *name;
    bool offline;
  } cases[] = {{"Ann", false}, {"Bo", true}};
  for (const auto &c : cases) {
    unsigned int user = 0;
    const LUM_VREN_HUid huid = arrived(c.name, user);
    const std::string session = startChat({user}, CString(), huid);
    const int page = pageOf(session);
    bare(huid, CHS_EMsgType_ACCEPT, session);
    say(huid, session, u"hello");
    ASSERT_TRUE(lastLineIs(page, std::string("^b") + c.name + ":^b hello"));
    EXPECT_TRUE(m_frame->m_pActivityStrip->isServiceActive(CCEServiceActivityStrip::ServiceChat));
    if (c.offline) m_fake->leave(huid);
    else bare(huid, CHS_EMsgType_EXIT, session);
    EXPECT_TRUE(lastLineIs(page, std::string("^G^i* ") + c.name + " has left the chat. *^i^G ")) << lastLine(page);
    type(TEXT("anyone?"));
    EXPECT_FALSE(chat().sendButton().IsWindowEnabled()) << c.name;
    EXPECT_EQ(4u, lines(page).size());
    EXPECT_TRUE(pumpUntil(
        [&] { return !m_frame->m_pActivityStrip->isServiceActive(CCEServiceActivityStrip::ServiceChat); }));
    EXPECT_EQ(1, chat().sessionCount());
    press(1016);
  }
}

// The subject: a peer's change writes a line of text and the title draws it plainly; the same
// subject again writes nothing, from the peer or from the user; the user's own change reaches the
// peer; a peer's empty subject removes it.
TEST_F(ChatWithPeers, TheSubjectWritesALineOnlyWhenItChanges) {
  start();
  unsigned int ann = 0;
  const LUM_VREN_HUid annAt = arrived("Ann", ann);
  const std::string session = startChat({ann}, CString(), annAt);
  bare(annAt, CHS_EMsgType_ACCEPT, session);
  ASSERT_TRUE(lastLineIs(0, "^G^i* Ann has joined the chat. *^i^G "));
  const CString local = CCEUserDirectory::instance().getDisplayName(CCEChatWnd::kLocalUser);
  auto subject = [&](const char16_t *text) {
    from(annAt, CHS_writeSubject(LUM_CString(session.c_str()), LUM_CString(reinterpret_cast<const WCHAR *>(text)), true));
  };
  // the user sets it through the subject dialog, as typed
  auto setSubject = [&](const char *typed) {
    guitest::ModalScript script({[&](HWND dialog) {
      uihost::pump();
      if (typed) ::SetWindowText(::GetDlgItem(dialog, 1213), reinterpret_cast<LPCTSTR>(win32::toUtf16(typed).c_str()));
      guitest::pressButton(dialog, IDOK);
    }});
    press(10102);
    EXPECT_TRUE(script.finished());
  };

  subject(u"Plans ^b\n^Rred");
  ASSERT_TRUE(lastLineIs(0, "^G^i* Ann has changed the chat subject to \"Plans ^^b ^^Rred\". *^i^G ")) << lastLine(0);
  EXPECT_EQ("Plans ^b\n^Rred", u8(chat().title())) << "the title draws it plainly";
  size_t count = lines(0).size();
  subject(u"Plans ^b\n^Rred");
  say(annAt, session, u"after");
  ASSERT_TRUE(lastLineIs(0, "^bAnn:^b after"));
  EXPECT_EQ(count + 1, lines(0).size()) << "the same subject from the peer writes no line";

  m_fake->clearSent();
  setSubject("Lunch");
  EXPECT_EQ("^G^i* " + u8(local) + " has changed the chat subject to \"Lunch\". *^i^G ", lastLine(0));
  EXPECT_EQ((Lines{type(CHS_EMsgType_SUBJECT, "Lunch")}), wire(annAt, session, {CHS_EMsgType_SUBJECT}));
  count = lines(0).size();
  setSubject(nullptr);
  EXPECT_EQ(count, lines(0).size()) << "the same subject from the user writes no line";
  EXPECT_EQ("Lunch", u8(chat().title()));

  subject(u"");
  ASSERT_TRUE(lastLineIs(0, "^G^i* Ann has removed the chat subject. *^i^G ")) << lastLine(0);
  EXPECT_EQ("Chat Session", u8(chat().title()));
}

// A peer's HTML shows as text: the four entities decoded, tags dropped, "<br>" a line break, '^'
// doubled, and links marked as in every peer's text (from "http://", "https://", "www.", "ftp://" or
// "ftp." on, without the punctuation that ends them); a line from outside the session shows nowhere.
TEST_F(ChatWithPeers, APeersHtmlShowsAsTextWithItsLinksOnly) {
  start();
  unsigned int ann = 0, eve = 0;
  const LUM_VREN_HUid annAt = arrived("Ann", ann), eveAt = arrived("Eve", eve);
  const std::string session = startChat({ann}, CString(), annAt);
  bare(annAt, CHS_EMsgType_ACCEPT, session);
  const struct {
    const char16_t *sent;
    const char *shown;
  } cases[] = {
      {u"<b>x</b> &amp; ^b www.a.com", "x & ^^b ^hwww.a.com^h"},
      {u"a &lt;b&gt; ^b www.a.com", "a <b> ^^b ^hwww.a.com^h"},
      {u"one<br>two &amp;lt; &nbsp;", "one\ntwo &lt; &nbsp;"},
      {u"mail bo@b.org, see https://x.org/a?b=1 or ftp://f.org, ftp.g.org; (www.p.org).",
       "mail bo@b.org, see ^hhttps://x.org/a?b=1^h or ^hftp://f.org^h, ^hftp.g.org;^h (^hwww.p.org^h)."},
      {u"javascript:alert(1) file:///etc/passwd", "javascript:alert(1) file:///etc/passwd"},
  };
  for (const auto &c : cases) {
    say(annAt, session, c.sent);
    const std::string expected = std::string("^bAnn:^b ") + c.shown + "\n";
    EXPECT_TRUE(pumpUntil([&] {
      const std::string all = u8(chat().session(0).m_strTranscript);
      return all.size() >= expected.size() && all.compare(all.size() - expected.size(), expected.size(), expected) == 0;
    })) << c.shown << "\n" << u8(chat().session(0).m_strTranscript);
  }
  say(eveAt, session, u"not in the session");
  say(annAt, session, u"last");
  ASSERT_TRUE(lastLineIs(0, "^bAnn:^b last"));
  EXPECT_EQ(std::string::npos, u8(chat().session(0).m_strTranscript).find("not in the session"));
}

// An invitation from an unauthenticated peer, accepted with security installed: its lines are red
// italics after "[Unauthenticated Source]", an authenticated member's plain; holding its row offers
// Authenticate, which asks the frame's security manager once.
TEST_F(ChatWithPeers, AnUnauthenticatedPeersLinesAndItsAuthenticateOnHold) {
  m_fake->provider = true;
  start();
  struct SecurityInstalled {
    SecurityInstalled() { CCEUIContext::instance().m_bSecurityInstalled = true; }
    ~SecurityInstalled() { CCEUIContext::instance().m_bSecurityInstalled = false; }
  } security;
  unsigned int ann = 0, eve = 0;
  const LUM_VREN_HUid annAt = arrived("Ann", ann, true, true), eveAt = arrived("Eve", eve, true, false);
  ASSERT_TRUE(CCEUserDirectory::instance().needsAuthentication(eve));
  ASSERT_FALSE(CCEUserDirectory::instance().needsAuthentication(ann));
  const std::string session = "S-from-eve";
  CHS_TInvite invite;
  invite.uTimeout = 30;
  invite.bMultiParticipants = 1;
  invite.cSubject = LUM_CString("Deal");
  invite.bHasMembers = true;
  LUM_CUid annUid;
  ASSERT_EQ(0, m_fake->getUidFromHUid(annAt, annUid));
  invite.members.push_back(static_cast<const LUM_CString &>(annUid));
  from(eveAt, CHS_writeInvite(LUM_CString(session.c_str()), invite));
  CCEPagerWnd *pager = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    for (CCEPagerWnd *each : CCEMainFrame::pagers())
      if (each->getKind() == 8) pager = each;
    return pager != nullptr;
  }));
  ::SendMessage(m_hwnd, WM_PAGERCOMMAND, 1050, LPARAM(pager->m_hWnd));
  uihost::pump();
  ASSERT_EQ(1, chat().sessionCount());
  EXPECT_EQ("Deal", u8(chat().title())) << "the invitation's subject, without a line";
  EXPECT_EQ((Lines{"^G^i* Joining Chat... *^i^G "}), lines(0));
  // the members already in the session join it as their services answer the acceptance
  bare(eveAt, CHS_EMsgType_JOINED, session);
  bare(annAt, CHS_EMsgType_JOINED, session);
  ASSERT_TRUE(lastLineIs(0, "^G^i* Ann has joined the chat. *^i^G "));
  say(eveAt, session, u"trust me");
  EXPECT_TRUE(lastLineIs(0, "^bEve:^b ^R^i^b[Unauthenticated Source]^b trust me^i^R")) << lastLine(0);
  say(annAt, session, u"hi");
  EXPECT_TRUE(lastLineIs(0, "^bAnn:^b hi")) << lastLine(0);

  // the pop-up menus the page opens, each noted and closed once it waits
  static std::vector<HMENU> shown;
  static WNDPROC original = nullptr;
  struct PageMenus {
    static LRESULT proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
      if (message == WM_INITMENUPOPUP) shown.push_back(reinterpret_cast<HMENU>(wParam));
      if (message == WM_ENTERIDLE && wParam == MSGF_MENU) {
        ::EndMenu();
        return 0;
      }
      return ::CallWindowProc(original, window, message, wParam, lParam);
    }
  };
  const HMENU authenticate = ::GetSubMenu(CCEUIContext::instance().m_hAuthenticateMenu, 0);
  auto hold = [&](unsigned int user) {
    const int row = chat().userList().findItemData(-1, user);
    POINT at{10, 0};
    while (at.y < 200 && chat().userList().hitTest(at, NEB_LCHT_CELL | NEB_LCHT_TEXT | NEB_LCHT_IMAGE) != row) ++at.y;
    EXPECT_LT(at.y, 200) << "the row of " << user << " is shown";
    ::ClientToScreen(chat().userList().m_hWnd, &at);
    shown.clear();
    original = reinterpret_cast<WNDPROC>(::SetWindowLongPtr(chat().m_hWnd, GWLP_WNDPROC, LONG_PTR(&PageMenus::proc)));
    win32ui::injectMouse(WM_MOUSEMOVE, at);
    win32ui::injectMouse(WM_LBUTTONDOWN, at);
    uihost::pump();
    uitest::Clock::advance(500);
    uihost::pump();
    win32ui::injectMouse(WM_LBUTTONUP, at);
    uihost::pump();
    ::SetWindowLongPtr(chat().m_hWnd, GWLP_WNDPROC, LONG_PTR(original));
    return shown;
  };
  cefake::clearLog();
  EXPECT_TRUE(hold(ann).empty()) << "an authenticated participant";
  EXPECT_EQ(std::vector<HMENU>{authenticate}, hold(eve));
  chat().SendMessage(WM_COMMAND, MAKEWPARAM(10055, 0), 0);
  chat().SendMessage(WM_COMMAND, MAKEWPARAM(10055, 0), 0);
  uihost::pump();
  EXPECT_EQ((Lines{"security authenticateUser " + std::to_string(eve)}), cefake::log())
      << "asked once; the user is forgotten once asked for";
  CCEUIContext::instance().m_bSecurityInstalled = false;
  EXPECT_TRUE(hold(eve).empty()) << "no security, no authentication";
}

// Tapped links: a picture of the session opens as its file's URL; web addresses open as a browser
// reads them, an "https://" one over https; a picture number the session does not have and
// addresses of other schemes open nothing.
// The opener is a handler the test registers for each scheme; it writes what it is given.
TEST_F(ChatWithPeers, TappedLinksOpenOnlyPicturesOfTheSessionAndWebAddresses) {
  const fs::path handler = home.path() / "opener.sh", log = home.path() / "opened.log";
  std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << log.string() << "\"\n";
  fs::permissions(handler, fs::perms::owner_all);
  for (const char *scheme : {"http", "https", "ftp", "mailto", "file", "javascript"}) {
    HKEY key = nullptr;
    const std::u16string path = win32::toUtf16(std::string("Software\\Classes\\") + scheme + "\\shell\\open\\command");
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    const std::u16string open = win32::toUtf16("\"" + handler.string() + "\" \"%1\"");
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(open.c_str()), DWORD((open.size() + 1) * 2));
    RegCloseKey(key);
  }
  start();
  unsigned int ann = 0;
  const LUM_VREN_HUid annAt = arrived("Ann", ann);
  const std::string session = startChat({ann}, CString(), annAt);
  bare(annAt, CHS_EMsgType_ACCEPT, session);
  picture(annAt, session, 701, "look", "PICTURE");
  ASSERT_TRUE(lastLineIs(0, "^bAnn:^b look ^h[Image 1]^h")) << lastLine(0);
  ASSERT_EQ(1, chat().session(0).m_images.GetSize());
  const std::string kept = u8(chat().session(0).m_images[0]);
  EXPECT_EQ("PICTURE", fileText(kept)) << "the service keeps the picture in the session's folder";
  // each tap that opens is waited for in the log; one that should not would show in the next
  std::string expected;
  auto opens = [&](const char *link, const std::string &opened) {
    tapLink(0, link);
    expected += opened + "\n";
    EXPECT_TRUE(pumpUntil([&] { return fileText(log).size() >= expected.size(); })) << link;
    EXPECT_EQ(expected, fileText(log));
  };
  opens("http://[Image 1]", u8(MakeFileUrl(chat().session(0).m_images[0])));
  say(annAt, session,
      u"http://javascript:alert(1) http://file:///etc/passwd www.a.com bo@b.org https://x.org/a?b=1 ftp://f.org");
  ASSERT_TRUE(pumpUntil([&] { return lastLine(0).find("ftp://f.org") != std::string::npos; }));
  // a web address opens as a browser reads it, never as another scheme; one that cannot be read
  // so opens nothing and says why; a mail address is no link of the transcript
  EXPECT_EQ(std::string::npos, lastLine(0).find("^hbo@b.org^h")) << lastLine(0);
  // (the box's own modal loop answers it: the link's notification as the tap sends it)
  NEB_CTextFormat &format = chat().session(0).m_transcript.textFormat();
  int refused = 0;
  while (u8(format.getLinkUrl(refused)) != "http://javascript:alert(1" && !format.getLinkUrl(refused).IsEmpty()) ++refused;
  const CString url = format.getLinkUrl(refused);
  NEB_NMEDITLINK link{};
  link.hdr.hwndFrom = chat().session(0).m_transcript.m_hWnd;
  link.hdr.idFrom = 2000;
  link.hdr.code = NEB_EN_LINKCLICK;
  link.url = url;
  link.link = refused;
  const std::vector<std::string> boxes = linkboxes::boxesOf([&] { chat().SendMessage(WM_NOTIFY, 2000, LPARAM(&link)); });
  ASSERT_EQ(1u, boxes.size());
  EXPECT_NE(std::string::npos, boxes[0].find(linkwords::kUnreadable)) << boxes[0];
  opens("http://file:///etc/passwd", "http://file///etc/passwd");
  opens("http://www.a.com", "http://www.a.com/");
  opens("ftp://f.org", "ftp://f.org/");
  opens("https://x.org/a?b=1", "https://x.org/a?b=1");
}

// A line that was on its way when the user left the session is dropped with its record.
TEST_F(ChatWithPeers, ALineThatArrivesAfterExitIsDropped) {
  start();
  unsigned int ann = 0;
  const LUM_VREN_HUid annAt = arrived("Ann", ann);
  const std::string session = startChat({ann}, CString(), annAt);
  bare(annAt, CHS_EMsgType_ACCEPT, session);
  ASSERT_TRUE(lastLineIs(0, "^G^i* Ann has joined the chat. *^i^G "));
  // the service posts the line to the frame; the user leaves before the frame takes it
  say(annAt, session, u"too late");
  chat().SendMessage(WM_COMMAND, MAKEWPARAM(1016, BN_CLICKED), 0);
  EXPECT_EQ(0, chat().sessionCount());
  for (int i = 0; i < 3; ++i) uihost::pump();
  EXPECT_EQ(0, chat().sessionCount());
  EXPECT_EQ((Lines{type(CHS_EMsgType_EXIT)}), wire(annAt, session, {CHS_EMsgType_EXIT}));
}

// Closing the frame leaves every session: each peer hears of it.
TEST_F(ChatWithPeers, ShutdownLeavesEverySession) {
  start();
  unsigned int ann = 0, bo = 0;
  const LUM_VREN_HUid annAt = arrived("Ann", ann), boAt = arrived("Bo", bo);
  const std::string first = startChat({ann}, CString(), annAt), second = startChat({bo}, CString(), boAt);
  bare(annAt, CHS_EMsgType_ACCEPT, first);
  ASSERT_TRUE(lastLineIs(0, "^G^i* Ann has joined the chat. *^i^G "));
  m_fake->clearSent();
  destroyFrame();
  EXPECT_EQ((Lines{type(CHS_EMsgType_EXIT)}), wire(annAt, first, {CHS_EMsgType_EXIT, CHS_EMsgType_CANCEL}));
  EXPECT_EQ((Lines{type(CHS_EMsgType_CANCEL)}), wire(boAt, second, {CHS_EMsgType_EXIT, CHS_EMsgType_CANCEL}))
      << "an invitation not yet answered is taken back";
}

// -- Save Transcript: the file dialog answered as a user would, the files read back

class ChatTranscriptWithPeers : public ChatWithPeers {
protected:
  fs::path folder() const { return fs::path(std::getenv("MARVANE_HOME")) / "Documents" / "Marvane Chat Transcripts"; }
  // Save Transcript through its command; the dialog's proposed name kept, and the name used (or
  // Cancel for an empty one); then each box's text with its answer.
  std::string save(const char *name, std::vector<std::string> *boxes = nullptr) {
    std::string proposed;
    std::vector<std::function<void(HWND)>> steps{[&proposed, name](HWND d) {
      uihost::pump();
      TCHAR typed[MAX_PATH] = {};
      ::GetWindowText(::GetDlgItem(d, 1006), typed, MAX_PATH);
      proposed = win32::toUtf8(typed);
      if (*name) ::SetWindowText(::GetDlgItem(d, 1006), reinterpret_cast<LPCTSTR>(win32::toUtf16(name).c_str()));
      guitest::pressButton(d, *name ? IDOK : IDCANCEL);
    }};
    // each box that comes up: its text kept, answered Yes (or OK), until the failure box
    auto answer = [boxes](HWND d) {
      auto *object = dynamic_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(d));
      if (boxes && object) boxes->push_back(u8(object->text()));
      guitest::pressButton(d, ::GetDlgItem(d, IDYES) ? IDYES : IDOK);
    };
    if (boxes) steps.insert(steps.end(), {answer, answer});
    guitest::ModalScript script(steps);
    chat().SendMessage(WM_COMMAND, MAKEWPARAM(1177, 0), 0);
    EXPECT_TRUE(boxes || script.finished());
    return proposed;
  }
  // A session with Ann, who accepted; its id.
  std::string withAnn(LUM_VREN_HUid &annAt) {
    unsigned int ann = 0;
    annAt = arrived("Ann", ann);
    const std::string session = startChat({ann}, CString(), annAt);
    bare(annAt, CHS_EMsgType_ACCEPT, session);
    EXPECT_TRUE(lastLineIs(0, "^G^i* Ann has joined the chat. *^i^G "));
    return session;
  }
};

TEST_F(ChatTranscriptWithPeers, TwoSavesProposeTranscriptThenTranscriptOne) {
  start();
  LUM_VREN_HUid annAt = 0;
  const std::string session = withAnn(annAt);
  say(annAt, session, u"a &lt;b&gt; &amp; c");
  ASSERT_TRUE(lastLineIs(0, "^bAnn:^b a <b> & c"));
  EXPECT_EQ("transcript", save("transcript")) << "the dialog shows names without their extension";
  const std::string html = fileText(folder() / "transcript.html");
  EXPECT_EQ(0u, html.find("<html><title>Chat Session</title>")) << html;
  EXPECT_NE(std::string::npos, html.find("a &lt;b&gt; &amp; c")) << html;
  EXPECT_EQ("transcript1", save("")) << "the first name not in the folder";
  EXPECT_FALSE(fs::exists(folder() / "transcript1.html")) << "Cancel writes nothing";
}

// The service's pictures copied beside the transcript: a file of a picture's name is kept and the
// copy takes a free name; a picture whose file is gone keeps its "[Image n]" text.
TEST_F(ChatTranscriptWithPeers, APictureBesideAFileOfItsNameKeepsThatFile) {
  start();
  LUM_VREN_HUid annAt = 0;
  const std::string session = withAnn(annAt);
  picture(annAt, session, 801, "look", "PICTURE");
  picture(annAt, session, 802, "", "GONE");
  ASSERT_TRUE(lastLineIs(0, "^bAnn:^b ^h[Image 2]^h")) << lastLine(0);
  const fs::path first = u8(chat().session(0).m_images[0]), second = u8(chat().session(0).m_images[1]);
  fs::remove(second);
  fs::create_directories(folder());
  writeFile(folder() / first.filename(), "MINE");
  save("withpictures");
  EXPECT_EQ("MINE", fileText(folder() / first.filename())) << "a file of the picture's name is kept";
  const std::string copy = first.stem().string() + " (1)" + first.extension().string();
  EXPECT_EQ("PICTURE", fileText(folder() / copy));
  const std::string html = fileText(folder() / "withpictures.html");
  EXPECT_NE(std::string::npos, html.find("<br><img src=\"" + first.stem().string() + "%20(1)" +
                                         first.extension().string() + "\"><br>"))
      << html;
  EXPECT_NE(std::string::npos, html.find("[Image 2]")) << "a picture that cannot be copied keeps its text: " << html;
  EXPECT_EQ(std::string::npos, html.find("[Image 1]")) << html;
}

TEST_F(ChatTranscriptWithPeers, AFailedSaveKeepsWhatWasThereAndSaysSo) {
  start();
  LUM_VREN_HUid annAt = 0;
  const std::string session = withAnn(annAt);
  say(annAt, session, u"keep me");
  ASSERT_TRUE(lastLineIs(0, "^bAnn:^b keep me"));
  // the name leads into a folder that does not exist: nothing can be written there, whoever runs
  // the test
  fs::create_directories(folder());
  fs::create_symlink(inbox.path() / "missing" / "blocked.html", folder() / "blocked.html");
  std::vector<std::string> said;
  save("blocked", &said);
  ASSERT_FALSE(said.empty());
  EXPECT_EQ("The file cannot be saved there.  Please choose another location.", said.back());
  EXPECT_TRUE(fs::is_symlink(folder() / "blocked.html"));
  EXPECT_FALSE(fs::exists(inbox.path() / "missing"));
  for (const auto &entry : fs::directory_iterator(folder()))
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find("blocked.html.")) << "no half file left";
  EXPECT_EQ("^bAnn:^b keep me", lastLine(0)) << "the lines stay";
}

} // namespace
