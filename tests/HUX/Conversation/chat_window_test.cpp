// The chat window as the engine opens it, over the real chat service and the fake middleware,
// which plays the peers: participant rows through the statuses the engine hands the window,
// the limit of rows, Send and what reaches the service, typing presence on the test clock, the
// subject and its dialog, the transcript file and its end.
#include "CAppPreferences.h"
#include "CfrmChat.h"
#include "CfrmChatLines.h"
#include "CfrmSetChatSubject.h"
#include "CfrmUserSelect.h"
#include "GSI_Text.h"
#include "LinkWords.h"
#include "MainDialogsTest.h"
#include "MmsPeerInfo.h"
#include "NEB_CInkTextInput.h"
#include "UiTest.h"
#include "htmlview.h"
#include "win32_string.h"
#include "win32_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using maintest::DialogScript;
using maintest::PeersFixture;

std::string contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string textOf(HWND window) {
  char text[256] = {};
  ::GetWindowTextA(window, text, sizeof text - 1);
  return text;
}

bool carries(const std::vector<unsigned char> &bytes, const std::string &text) {
  std::string wide;
  for (char c : text) {
    wide += c;
    wide += '\0';
  }
  const std::string all(bytes.begin(), bytes.end());
  return all.find(text) != std::string::npos || all.find(wide) != std::string::npos;
}

// The client's clock fixed, in a zone one hour east of UTC without daylight saving, while it lives.
class FixedClock {
public:
  FixedClock() {
    TIME_ZONE_INFORMATION zone{};
    zone.Bias = -60;
    win32::setTimeZoneForTests(&zone);
    CAppPreferences::setClockForTests(&read);
  }
  ~FixedClock() {
    CAppPreferences::setClockForTests(nullptr);
    win32::setTimeZoneForTests(nullptr);
  }
  // The clock shows this UTC time of 14 December 2026 from now on.
  static void set(int hour, int minute, int second) { now() = LUM_CTime(2026, 12, 14, hour, minute, second, 0); }

private:
  static LUM_CTime &now() {
    static LUM_CTime time;
    return time;
  }
  static LUM_CTime read() { return now(); }
};

class ChatWindow : public PeersFixture {
protected:
  void SetUp() override {
    PeersFixture::SetUp();
    for (const char *name : {"ChatWndLeft", "ChatWndTop", "ChatWndWidth", "ChatWndHeight", "ChatWndMaximized",
                             "ChatWndSplitterNS"})
      section("WinPos").deletePreference(name);
    setPreference("CHS", "CHS_PromptForSubject", "0");
  }
  void TearDown() override {
    if (::IsWindow(m_hwnd))
      ::DestroyWindow(m_hwnd);
    for (const char *name : {"EnableInkServices", "CHS_InkMode", "CHS_RecognizeInk"})
      section("General").deletePreference(name);
    PeersFixture::TearDown();
  }
  LUM_VREN_HUid arrive(const std::string &name) {
    mmstest::PeerInfo info;
    info.friendly = name;
    info.serviceVersions[LUM_VREN_EServiceIds_CHS] = {1, 0};
    LUM_VREN_HUid huid = peer(info);
    EXPECT_TRUE(waitForUser(huid));
    return huid;
  }
  CUserInfo user(LUM_VREN_HUid huid, int flags = 0) {
    CUserInfo info;
    info.m_nUserId = int(huid);
    info.m_strName = m_engine->getUserDisplayName(int(huid));
    info.m_nFlags = flags;
    return info;
  }
  // The chat the local user starts with these users, as the Chat command does.
  CfrmChat &open(const std::vector<LUM_VREN_HUid> &users) {
    CUserInfoList list;
    for (LUM_VREN_HUid huid : users)
      list.AddTail(user(huid));
    m_engine->startChat(list, -2, CString(), 0, 0);
    pump();
    m_hwnd = ::FindWindowA(nullptr, "Chat");
    m_chat = dynamic_cast<CfrmChat *>(CWnd::FromHandlePermanent(m_hwnd));
    EXPECT_NE(m_chat, nullptr);
    return *m_chat;
  }
  void status(LUM_VREN_HUid huid, LUM_CHS_EChatUserStatuses value, int flags = 0) {
    m_chat->onUserStatus(user(huid, flags), value);
    pump();
  }
  struct Row {
    std::string text;
    COLORREF color;
    UINT state;
  };
  std::vector<Row> rows() {
    std::vector<Row> out;
    NEB_CListCtrl &list = m_chat->participants();
    for (int row = list.getNextItem(-1, 0); row != -1; row = list.getNextItem(row, 0))
      out.push_back({std::string(list.getItemText(row)), list.getItemColor(row), list.getItemState(row, 0xFF)});
    return out;
  }
  std::string transcript() { return contents(std::string(m_chat->transcriptPath())); }
  void type(const std::string &text) {
    HWND edit = m_chat->input().edit().GetSafeHwnd();
    ::SetFocus(edit);
    for (char c : text)
      ::SendMessageW(edit, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 1);
    pump();
  }
  bool enabled(int id) { return ::IsWindowEnabled(::GetDlgItem(m_hwnd, id)) != FALSE; }
  void command(UINT id) {
    ::SendMessage(m_hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    pump();
  }

  CfrmChat *m_chat = nullptr;
  HWND m_hwnd = nullptr;
};

TEST_F(ChatWindow, ParticipantRowsFollowTheStatusesOfTheSession) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann"), bob = arrive("Bob"), cid = arrive("Cid");
  CfrmChat &chat = open({ann});
  ASSERT_EQ(1u, rows().size());
  EXPECT_EQ("Ann (Pending)", rows()[0].text);
  EXPECT_EQ(CfrmChat::kInvitedColor, rows()[0].color);
  EXPECT_EQ(0x10u, rows()[0].state & 0x98) << "a user not flagged unauthenticated may be authenticated";
  EXPECT_EQ(0u, transcript().find("<FONT FACE=Tahoma SIZE=2><b>")) << "the first line has no break";
  EXPECT_NE(std::string::npos, transcript().find("</b><i>* Transcript started on "));

  CUserInfo flagged = user(bob, 0x88);
  flagged.m_nDeviceImage = 1; // icons given: the window asks the engine for none
  chat.onUserStatus(flagged, LUM_CHS_EChatUserStatuses_NEWINVITE);
  pump();
  EXPECT_EQ("Bob (Pending)", rows()[1].text);
  EXPECT_EQ(0x88u, rows()[1].state & 0x98) << "a row flagged unauthenticated offers no Authenticate";
  status(ann, LUM_CHS_EChatUserStatuses_ACCEPTED);
  EXPECT_EQ("Ann", rows()[0].text);
  EXPECT_EQ(CfrmChat::kDefaultColor, rows()[0].color);
  EXPECT_EQ(1, chat.joinedCount());
  status(ann, LUM_CHS_EChatUserStatuses_BUSY_TYPING);
  EXPECT_EQ("Ann (Typing)", rows()[0].text);
  EXPECT_EQ(CfrmChat::kTypingColor, rows()[0].color);
  status(ann, LUM_CHS_EChatUserStatuses_IDLE);
  EXPECT_EQ("Ann", rows()[0].text);

  status(bob, LUM_CHS_EChatUserStatuses_DENIED);
  status(cid, LUM_CHS_EChatUserStatuses_PENDING);
  status(cid, LUM_CHS_EChatUserStatuses_TIMED_OUT);
  ASSERT_EQ(1u, rows().size());
  EXPECT_EQ(1, chat.joinedCount()) << "refusals do not count as leaving";
  EXPECT_FALSE(chat.addParticipant(user(ann))) << "a user already listed";

  // A name change arrives as a member record; an offline one is ignored.
  LUM_MMS_TUserInfo record{};
  record.nId = unsigned(ann);
  record.eStatus = LUM_MMS_EUserStatus_OFFLINE;
  GSI_copyName("Ghost", record.wszFriendlyName, LUM_MMS_NAME_CHARS);
  ::SendMessage(m_hwnd, ::RegisterWindowMessage(TEXT("WM_NEB_USERUPDATE")), reinterpret_cast<WPARAM>(&record), 0);
  EXPECT_EQ("Ann", rows()[0].text);
  record.eStatus = LUM_MMS_EUserStatus_ONLINE;
  GSI_copyName("Anna", record.wszFriendlyName, LUM_MMS_NAME_CHARS);
  ::SendMessage(m_hwnd, ::RegisterWindowMessage(TEXT("WM_NEB_USERUPDATE")), reinterpret_cast<WPARAM>(&record), 0);
  EXPECT_EQ("Anna", rows()[0].text);

  status(ann, LUM_CHS_EChatUserStatuses_EXITED);
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(0, chat.joinedCount());
  const std::string lines = transcript();
  for (const char *line : {"* Bob has been invited to join the chat session. *", "* Ann has joined the chat. *",
                           "* Bob has denied the invite. *", "* Waiting for Cid's response. *",
                           "* The invite to Cid has timed out. *", "* Ann has changed name to Anna. *",
                           "* Ann has left the chat. *"})
    EXPECT_NE(std::string::npos, lines.find(line)) << line << "\n" << lines;
  EXPECT_EQ(std::string::npos, lines.find("Ghost"));
}

TEST_F(ChatWindow, AThousandRowsAtMostAndAddUsersTurnsOff) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  CfrmChat &chat = open({ann});
  for (int i = 1; i < 999; ++i) {
    CUserInfo extra;
    extra.m_nUserId = 100000 + i;
    extra.m_strName.Format(TEXT("U%d"), i);
    extra.m_nDeviceImage = 1;
    ASSERT_TRUE(chat.addParticipant(extra));
  }
  EXPECT_TRUE(enabled(CfrmChat::ID_ADD_USERS));
  CUserInfo last;
  last.m_nUserId = 200000;
  last.m_strName = "Last";
  last.m_nDeviceImage = 1;
  EXPECT_TRUE(chat.addParticipant(last));
  EXPECT_FALSE(enabled(CfrmChat::ID_ADD_USERS));
  last.m_nUserId = 200001;
  last.m_strName = "Over";
  EXPECT_FALSE(chat.addParticipant(last));
  EXPECT_EQ(1000, chat.participants().getItemCount());
  EXPECT_NE(std::string::npos,
            transcript().find("Over was not added to your chat.  The maximum number of users (1000) has been reached."));
}

// Ink services on and the pane stored as shown: the chat opens with it; the View menu's item
// hides it (the window 90 pixels shorter, but never below 370) and stores that, the pane button
// shows it again; toggled while the window is maximised, the restored window follows. A stored
// transcription switch stays off where no recognizer is.
TEST_F(ChatWindow, AStoredInkPaneIsHiddenFromTheMenuAndShownAgainByItsButton) {
  section("General").setPreference("EnableInkServices", "1");
  section("General").setPreference("CHS_InkMode", "1");
  section("General").setPreference("CHS_RecognizeInk", "1");
  setPreference("WinPos", "ChatWndHeight", "400");
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  CfrmChat &chat = open({ann});
  ASSERT_EQ(1, chat.input().isInkAvailable());
  auto height = [&] {
    CRect place;
    ::GetWindowRect(m_hwnd, &place);
    return int(place.Height());
  };
  auto menuState = [&] { return chat.menuBar().GetMenuState(CfrmChat::ID_CMD_INK_PANE, MF_BYCOMMAND); };
  auto checked = [&](int id) { return ::SendMessage(::GetDlgItem(m_hwnd, id), BM_GETCHECK, 0, 0) == BST_CHECKED; };
  HWND inkArea = ::GetDlgItem(chat.input().m_hWnd, NEB_CInkTextInput::ID_INK);
  EXPECT_EQ(1, chat.input().getInkMode());
  EXPECT_TRUE(::IsWindowVisible(inkArea));
  EXPECT_EQ(UINT(MF_CHECKED), menuState() & (MF_CHECKED | MF_GRAYED));
  EXPECT_TRUE(checked(CfrmChat::ID_INK_TOGGLE));
  EXPECT_FALSE(checked(CfrmChat::ID_TRANSCRIBE)) << "no recognizer to transcribe with";

  const int shown = height();
  command(CfrmChat::ID_CMD_INK_PANE);
  EXPECT_EQ(0, chat.input().getInkMode());
  EXPECT_FALSE(::IsWindowVisible(inkArea));
  EXPECT_EQ(std::max(shown - 90, 370), height());
  EXPECT_EQ(0u, menuState() & (MF_CHECKED | MF_GRAYED));
  EXPECT_FALSE(checked(CfrmChat::ID_INK_TOGGLE));
  EXPECT_EQ("0", std::string(section("General").getPreference(TEXT("CHS_InkMode"), "", false)));

  command(CfrmChat::ID_INK_TOGGLE);
  EXPECT_EQ(1, chat.input().getInkMode());
  EXPECT_TRUE(::IsWindowVisible(inkArea));
  EXPECT_EQ(std::max(shown - 90, 370) + 90, height());
  EXPECT_TRUE(checked(CfrmChat::ID_INK_TOGGLE));
  EXPECT_EQ("1", std::string(section("General").getPreference(TEXT("CHS_InkMode"), "", false)));

  // toggled while maximised: the window keeps filling the screen, and comes back with the
  // pane's room taken away, then given again
  const int restored = height();
  for (const int change : {-90, 90}) {
    SCOPED_TRACE(change);
    ::ShowWindow(m_hwnd, SW_MAXIMIZE);
    const int maximised = height();
    command(CfrmChat::ID_CMD_INK_PANE);
    EXPECT_TRUE(::IsZoomed(m_hwnd));
    EXPECT_EQ(maximised, height());
    ::ShowWindow(m_hwnd, SW_RESTORE);
    EXPECT_EQ(restored + (change > 0 ? 0 : change), height());
  }
  EXPECT_EQ(1, chat.input().getInkMode());
}

TEST_F(ChatWindow, SendNeedsSomeoneJoinedAndSendsEscapedText) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  CfrmChat &chat = open({ann});
  type("1 < 2 & \"3\"");
  EXPECT_FALSE(enabled(CfrmChat::ID_SEND)) << "nobody joined yet";
  status(ann, LUM_CHS_EChatUserStatuses_ACCEPTED);
  EXPECT_TRUE(enabled(CfrmChat::ID_SEND));
  m_fake->clearSent();
  command(IDCANCEL);
  EXPECT_TRUE(::IsWindow(m_hwnd)) << "Escape does not close the window";
  command(IDOK); // Enter
  const std::string escaped = "1 &lt; 2 &amp; &quot;3&quot;";
  EXPECT_NE(std::string::npos, transcript().find("</b>: " + escaped + "</FONT>\r\n\r\n")) << transcript();
  EXPECT_TRUE(pumpUntil([&] {
    for (const auto &sent : m_fake->sentTo(ann))
      if (sent.destination == LUM_VREN_EServiceIds_CHS && carries(sent.bytes, escaped))
        return true;
    return false;
  }));
  CString left;
  chat.input().getWindowText(left);
  EXPECT_TRUE(left.IsEmpty());
  EXPECT_FALSE(enabled(CfrmChat::ID_SEND)) << "no text left";
  EXPECT_FALSE(chat.typing()) << "Send ends with presence idle";
}

// The joined count follows the rows: a pending invitee who leaves (EXIT, or offline, which the
// service reports as EXITED) or refuses took no place, a joined peer's refusal gives up its place,
// and the count never falls below what the rows hold, so later joins turn Send on again.
TEST_F(ChatWindow, JoinedCountFollowsTheRowsAndSendStaysRight) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann"), bob = arrive("Bob"), cid = arrive("Cid");
  struct Step {
    LUM_VREN_HUid who;
    LUM_CHS_EChatUserStatuses status;
    int joined;
    const char *why;
  };
  const Step steps[] = {
      {ann, LUM_CHS_EChatUserStatuses_ACCEPTED, 1, "Ann joins"},
      {bob, LUM_CHS_EChatUserStatuses_NEWINVITE, 1, "Bob is invited"},
      {bob, LUM_CHS_EChatUserStatuses_EXITED, 1, "pending Bob leaves (EXIT or offline)"},
      {bob, LUM_CHS_EChatUserStatuses_EXITED, 1, "Bob's leave repeated"},
      {cid, LUM_CHS_EChatUserStatuses_PENDING, 1, "Cid is waited for"},
      {cid, LUM_CHS_EChatUserStatuses_DENIED, 1, "pending Cid refuses"},
      {ann, LUM_CHS_EChatUserStatuses_ACCEPTED, 1, "Ann's accept repeated"},
      {ann, LUM_CHS_EChatUserStatuses_DENIED, 0, "joined Ann refuses"},
      {ann, LUM_CHS_EChatUserStatuses_EXITED, 0, "Ann's leave after her refusal"},
      {cid, LUM_CHS_EChatUserStatuses_EXITED, 0, "a leave with nobody there"},
      {bob, LUM_CHS_EChatUserStatuses_ACCEPTED, 1, "Bob joins after all that"},
      {cid, LUM_CHS_EChatUserStatuses_ACCEPTED, 2, "Cid joins"},
      {bob, LUM_CHS_EChatUserStatuses_TIMED_OUT, 1, "joined Bob times out"},
      {cid, LUM_CHS_EChatUserStatuses_EXITED, 0, "Cid leaves"},
  };
  CfrmChat &chat = open({ann});
  type("hello");
  for (const Step &step : steps) {
    status(step.who, step.status);
    EXPECT_EQ(step.joined, chat.joinedCount()) << step.why;
    EXPECT_EQ(step.joined > 0, enabled(CfrmChat::ID_SEND)) << step.why;
    EXPECT_EQ(step.joined > 0, enabled(CfrmChat::ID_DRAW)) << step.why;
    EXPECT_EQ(step.joined > 0, enabled(CfrmChat::ID_IMPORT)) << step.why;
  }
}

// Add Users: the users chosen in the picker get rows and invitations; one already in the chat
// is offered no more.
TEST_F(ChatWindow, AddUsersInvitesTheUsersChosen) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann"), bob = arrive("Bob"), cid = arrive("Cid");
  for (LUM_VREN_HUid huid : {ann, bob, cid})
    ASSERT_NE(0, waitForRow(huid));
  open({ann});
  m_fake->clearSent();
  maintest::Texts offered;
  maintest::DialogScript script(maintest::dialogSteps<CfrmUserSelect>(
      "Add Users...", {[&](CfrmUserSelect &picker) {
        NEB_CListCtrl &list = *picker.list();
        offered = maintest::listRows(list);
        for (int row = list.getNextItem(-1, 0); row != -1; row = list.getNextItem(row, 0))
          if (std::string(list.getItemText(row)) == "Cid")
            list.setItemState(row, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
        ::SendMessage(picker, WM_COMMAND, IDOK, 0);
      }}));
  command(CfrmChat::ID_ADD_USERS);
  EXPECT_TRUE(script.finished());
  EXPECT_EQ((maintest::Texts{"Bob", "Cid"}), offered);
  ASSERT_EQ(2u, rows().size());
  EXPECT_EQ("Cid (Pending)", rows()[1].text);
  EXPECT_TRUE(pumpUntil([&] {
    for (const auto &sent : m_fake->sentTo(cid))
      if (sent.destination == LUM_VREN_EServiceIds_CHS)
        return true;
    return false;
  })) << "the chat service invites Cid";
  EXPECT_TRUE(m_fake->sentTo(bob).empty());
}

TEST_F(ChatWindow, TypingPresenceEndsSevenSecondsAfterTheLastChange) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  uitest::Clock::install();
  CfrmChat &chat = open({ann});
  EXPECT_FALSE(chat.typing());
  type("a");
  EXPECT_TRUE(chat.typing());
  uitest::Clock::advance(6000);
  pump();
  type("b");
  uitest::Clock::advance(6000);
  pump();
  EXPECT_TRUE(chat.typing()) << "the timer starts again with every change";
  uitest::Clock::advance(1500);
  EXPECT_TRUE(pumpUntil([&] { return !chat.typing(); }));
}

TEST_F(ChatWindow, PeersTextShowsAsTextWithLinksOnlyInText) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  CfrmChat &chat = open({ann});
  chat.onMessage("x <b>y</b> www.a.com &amp;", UINT(ann));
  chat.onMessageText("<i>status</i>", 0);
  chat.onImage("/tmp/www.x y%.png", "pic", UINT(ann));
  const std::string lines = transcript();
  EXPECT_NE(std::string::npos,
            lines.find("Ann</b>: x &lt;b&gt;y&lt;/b&gt; <a href=\"www.a.com\">www.a.com</a> &amp;</FONT>"))
      << lines;
  EXPECT_NE(std::string::npos, lines.find("<i>* &lt;i&gt;status&lt;/i&gt; *</i>"));
  EXPECT_NE(std::string::npos, lines.find("<br><img src=\"www.x%20y%25.png\">")) << lines;
}

// The link words every place shows alike, each in a peer's line of the transcript: the link the
// window wrote for the word, clicked as the view reports it (its escaped value), hands the opener
// what the table says or says in a box why it opens nothing. The transcript links a word from
// "http:", "https:", "ftp:" or "www." on up to the next white space, punctuation included, and a word with
// an "@" that no other keyword linked as a mail address ("mailto:" and the word).
TEST_F(ChatWindow, LinkWordsOpenByTheRuleOfEveryPeersText) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  CfrmChat &chat = open({ann});
  recordCallsAndBoxes();
  // The peer's line with the word; the value of the link the line shows as `shown`, empty when none.
  auto hrefOf = [&](const std::string &word, const std::string &shown) {
    chat.onMessage(("see " + word + " now").c_str(), UINT(ann));
    const std::string lines = transcript();
    const std::string line = lines.substr(lines.rfind("<br><FONT"));
    const std::string end = "\">" + std::string(CfrmChatLines::escapeHtml(shown.c_str())) + "</a>";
    const size_t close = line.find(end);
    const size_t open = close == std::string::npos ? close : line.rfind("<a href=\"", close);
    return open == std::string::npos ? std::string() : line.substr(open + 9, close - open - 9);
  };
  auto click = [&](const std::string &href) {
    clearCalls();
    const std::u16string value = win32::toUtf16(href);
    NMHTMLVIEWLINK link{};
    link.hdr.hwndFrom = chat.view().GetSafeHwnd();
    link.hdr.idFrom = CfrmChat::ID_VIEW;
    link.hdr.code = HTMLVIEW_LINKCLICK;
    link.href = value.c_str();
    ::SendMessage(m_hwnd, WM_NOTIFY, CfrmChat::ID_VIEW, LPARAM(&link));
    pump();
    linkwords::Clicked clicked;
    const std::string opener = "gui shellOpenWithErrorBox ";
    for (const std::string &line : calls())
      if (line.rfind(opener, 0) == 0) clicked.opened.push_back(line.substr(opener.size()));
    for (const huxtest::RecordedBox &box : boxes())
      clicked.boxes.push_back(box.caption + ": " + box.text);
    return clicked;
  };
  for (const linkwords::LinkWord &c : linkwords::kLinkWords) {
    SCOPED_TRACE(c.word);
    const std::string word = c.word, href = hrefOf(word, word);
    std::string lowered;
    for (char ch : word) lowered += char(std::tolower(static_cast<unsigned char>(ch)));
    const bool linked = lowered.rfind("http:", 0) == 0 || lowered.rfind("https:", 0) == 0 || lowered.rfind("ftp:", 0) == 0 ||
                        lowered.rfind("www.", 0) == 0 || word.find('@') != std::string::npos;
    EXPECT_EQ(linked, !href.empty()) << "one link for the word";
    if (href.empty()) continue;
    if (href == "mailto:" + word) {
      const bool mail = std::string(c.opened) == href;
      EXPECT_EQ("", linkwords::mismatch(href, mail ? href.c_str() : "", mail ? nullptr : linkwords::kNotAnAddress,
                                        click(href)));
    } else {
      EXPECT_EQ(word, href);
      EXPECT_EQ("", linkwords::mismatch(c, click(href)));
    }
  }
  for (const linkwords::PunctuatedWord &c : linkwords::kPunctuatedWords) {
    SCOPED_TRACE(c.text);
    const std::string href = hrefOf(c.text, c.chat);
    EXPECT_EQ(c.chat, href);
    EXPECT_EQ("", linkwords::mismatch(c.chat, c.chatOpened, c.chatBox, click(href)));
  }
}

TEST_F(ChatWindow, TheSubjectDialogAndItsLines) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  CfrmChat &chat = open({ann});
  EXPECT_EQ("Chat", textOf(m_hwnd));
  // From the window: no check box, 20 pixels shorter; OK without typing leaves no subject.
  int height = 0;
  bool boxShown = true;
  {
    DialogScript script({{"Set Chat Subject", [&](HWND dialog) {
                            RECT r{};
                            ::GetWindowRect(dialog, &r);
                            height = r.bottom - r.top;
                            boxShown = ::IsWindowVisible(::GetDlgItem(dialog, CfrmSetChatSubject::ID_DONT_PROMPT));
                            ::SendMessage(dialog, WM_COMMAND, IDOK, 0);
                          }}});
    chat.setChatSubjectCommand();
  }
  EXPECT_FALSE(boxShown);
  EXPECT_TRUE(chat.subject().IsEmpty());
  // Typed: the title and one line; 24 characters at most, Cyrillic too.
  {
    DialogScript script({{"Set Chat Subject", [&](HWND dialog) {
                            HWND edit = ::GetDlgItem(dialog, CfrmSetChatSubject::ID_SUBJECT);
                            ::SetFocus(edit);
                            const std::u16string typed = u"Планы на неделю и дальше!";
                            for (char16_t c : typed)
                              ::SendMessageW(edit, WM_CHAR, WPARAM(c), 1);
                            ::SendMessage(dialog, WM_COMMAND, IDOK, 0);
                          }}});
    chat.setChatSubjectCommand();
  }
  EXPECT_EQ("Планы на неделю и дальше", std::string(chat.subject()));
  EXPECT_EQ("Chat - Планы на неделю и дальше", textOf(m_hwnd));
  chat.onSubjectChanged(UINT(ann), chat.subject());
  chat.onSubjectChanged(UINT(ann), "<b>");
  chat.onSubjectChanged(UINT(ann), "");
  EXPECT_EQ("Chat", textOf(m_hwnd));
  const std::string lines = transcript();
  const size_t first = lines.find("changed the chat subject to \"Планы на неделю и дальше\".");
  EXPECT_NE(std::string::npos, first) << lines;
  EXPECT_EQ(first, lines.rfind("changed the chat subject to \"Планы")) << "the same subject again gives no line";
  EXPECT_NE(std::string::npos, lines.find("Ann has changed the chat subject to \"&lt;b&gt;\"."));
  EXPECT_NE(std::string::npos, lines.find("Ann has removed the chat subject."));
  (void)height;
}

// A conversation at fixed times: the transcript's bytes, as the view loads them, with the date
// and local times of the client's clock; and the window showing them. Own lines, a peer's line
// with a link, status lines.
TEST_F(ChatWindow, AConversationHasItsGoldenTranscriptAndPicture) {
  setPreference("MMS", "Friendly Name", "Me");
  setPreference("General", "ChatTimestampsEnabled", "1");
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  FixedClock clock;
  FixedClock::set(8, 30, 0);
  CfrmChat &chat = open({ann});
  chat.SetWindowPos(nullptr, 10, 10, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE);
  FixedClock::set(8, 30, 5);
  status(ann, LUM_CHS_EChatUserStatuses_ACCEPTED);
  FixedClock::set(8, 30, 12);
  type("Hello Ann, the agenda is ready");
  command(IDOK);
  FixedClock::set(8, 31, 2);
  chat.onMessage("Thanks! Notes at www.example.com/notes &amp; more", UINT(ann));
  FixedClock::set(8, 31, 40);
  type("See you at 10 < 11");
  command(IDOK);
  pump();
  const std::string expected =
      "<FONT FACE=Tahoma SIZE=2><b>[09:30:00] </b><i>* Transcript started on 2026-12-14. *</i></FONT>\r\n\r\n"
      "<br><FONT FACE=Tahoma SIZE=2><b>[09:30:05] </b><i>* Ann has joined the chat. *</i></FONT>\r\n\r\n"
      "<br><FONT FACE=Tahoma SIZE=2><b>[09:30:12] Me</b>: Hello Ann, the agenda is ready</FONT>\r\n\r\n"
      "<br><FONT FACE=Tahoma SIZE=2><b>[09:31:02] Ann</b>: Thanks! Notes at "
      "<a href=\"www.example.com/notes\">www.example.com/notes</a> &amp; more</FONT>\r\n\r\n"
      "<br><FONT FACE=Tahoma SIZE=2><b>[09:31:40] Me</b>: See you at 10 &lt; 11</FONT>\r\n\r\n";
  EXPECT_EQ(expected, transcript());
  maintest::expectClientGolden(m_hwnd, "chat_conversation");
}

// With the Paste Bitmap button shown the input is taller and the button sits above Send.
TEST_F(ChatWindow, TheLayoutWithThePasteButtonHasItsPicture) {
  setPreference("MMS", "Friendly Name", "Me");
  setPreference("General", "ChatShowPasteButton", "1");
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  FixedClock clock;
  FixedClock::set(8, 30, 0);
  CfrmChat &chat = open({ann});
  chat.SetWindowPos(nullptr, 10, 10, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE);
  pump();
  EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(m_hwnd, CfrmChat::ID_PASTE)));
  maintest::expectClientGolden(m_hwnd, "chat_paste");
}

TEST_F(ChatWindow, ThePromptBeforeANewChat) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  CAppPreferences::getInstance()->setCHS_PromptForSubject(true);
  CUserInfoList list;
  list.AddTail(user(ann));
  int promptHeight = 0;
  {
    DialogScript script({{"Set Chat Subject", [&](HWND dialog) {
                            RECT r{};
                            ::GetWindowRect(dialog, &r);
                            promptHeight = r.bottom - r.top;
                            EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(dialog, CfrmSetChatSubject::ID_DONT_PROMPT)));
                            ::SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
                          }}});
    m_engine->startChat(list, -2, CString(), 0, 0);
  }
  pump();
  EXPECT_EQ(nullptr, ::FindWindowA(nullptr, "Chat")) << "Cancel starts no chat";
  {
    DialogScript script({{"Set Chat Subject", [&](HWND dialog) {
                            ::SendMessage(::GetDlgItem(dialog, CfrmSetChatSubject::ID_DONT_PROMPT), BM_CLICK, 0, 0);
                            ::SendMessage(dialog, WM_COMMAND, IDOK, 0);
                          }}});
    m_engine->startChat(list, -2, CString(), 0, 0);
  }
  pump();
  EXPECT_FALSE(CAppPreferences::getInstance()->getCHS_PromptForSubject()) << "checked: stored as 0";
  m_hwnd = ::FindWindowA(nullptr, "Chat");
  m_chat = dynamic_cast<CfrmChat *>(CWnd::FromHandlePermanent(m_hwnd));
  ASSERT_NE(nullptr, m_chat);
  int windowHeight = 0;
  {
    DialogScript script({{"Set Chat Subject", [&](HWND dialog) {
                            RECT r{};
                            ::GetWindowRect(dialog, &r);
                            windowHeight = r.bottom - r.top;
                            ::SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
                          }}});
    m_chat->setChatSubjectCommand();
  }
  EXPECT_EQ(promptHeight - 20, windowHeight);
}

TEST_F(ChatWindow, ClosingDeletesTheTranscriptUnlessChatsAreLogged) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  for (bool logged : {false, true}) {
    LUM_MMS_ITransactionLogger *logger = m_engine->getGSI()->getTransactionLogger();
    ASSERT_NE(nullptr, logger);
    logger->enableLogging(LUM_MMS_ETransactionType_CHAT, logged ? 1 : 0);
    CfrmChat &chat = open({ann});
    const std::string path = std::string(chat.transcriptPath());
    ASSERT_TRUE(std::filesystem::exists(path));
    command(CfrmChat::ID_CMD_CLOSE);
    EXPECT_FALSE(::IsWindow(m_hwnd));
    EXPECT_EQ(logged, std::filesystem::exists(path)) << "logged " << logged;
  }
}

// The width of text in the transcript's font (Tahoma at the lines' size 2, 10 points) as the GDI
// measures it, bold for the sender's name; and the height of its line.
int transcriptWidth(const std::u16string &text, bool bold = false, int *lineHeight = nullptr) {
  LOGFONTW lf{};
  lf.lfHeight = -MulDiv(10, 96, 72);
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::copy(std::begin(u"Tahoma"), std::end(u"Tahoma"), lf.lfFaceName);
  HDC dc = ::CreateCompatibleDC(nullptr);
  HFONT font = ::CreateFontIndirectW(&lf);
  HGDIOBJ old = ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), &size);
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  if (lineHeight)
    *lineHeight = tm.tmHeight;
  ::SelectObject(dc, old);
  ::DeleteObject(font);
  ::DeleteDC(dc);
  return size.cx;
}

// Dragged across part of two of Ann's entries, the transcript's selection is what Ctrl+C puts on
// the clipboard, the sender's name and the line end between them included; a click that selects
// nothing copies nothing.
TEST_F(ChatWindow, TheTranscriptSelectedWithTheMouseIsWhatCtrlCCopies) {
  setPreference("General", "ChatTimestampsEnabled", "0");
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  CfrmChat &chat = open({ann});
  chat.SetWindowPos(nullptr, 10, 10, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE);
  chat.ShowWindow(SW_SHOW);
  chat.onMessage("first message here", UINT(ann));
  chat.onMessage("second words there", UINT(ann));
  pump();
  // the view's lines: the start line, then one an entry; a point `chars` into the word after
  // `words` of the entry's text
  int height = 0;
  transcriptWidth(u"", false, &height);
  const auto inEntry = [&](int entry, const std::vector<std::u16string> &words, const std::u16string &chars) {
    int x = 2 + transcriptWidth(u"Ann", true) + transcriptWidth(u": ");
    for (const auto &word : words)
      x += transcriptWidth(word + u" ");
    POINT at{x + transcriptWidth(chars), 2 + entry * height + height / 2};
    ::ClientToScreen(chat.view().GetSafeHwnd(), &at);
    return at;
  };
  const POINT from = inEntry(1, {u"first"}, u"mes"), to = inEntry(2, {}, u"sec");

  win32ui::setClipboardText(u"kept");
  uitest::Input::click(to.x, to.y);
  EXPECT_EQ(chat.view().GetSafeHwnd(), ::GetFocus());
  uitest::Input::withKey(VK_CONTROL, 'C');
  EXPECT_EQ(u"kept", win32ui::clipboardText()) << "an empty selection copies nothing";

  win32ui::injectMouse(WM_MOUSEMOVE, from);
  win32ui::injectMouse(WM_LBUTTONDOWN, from);
  win32ui::injectMouse(WM_MOUSEMOVE, to);
  win32ui::injectMouse(WM_LBUTTONUP, to);
  pump();
  uitest::Input::withKey(VK_CONTROL, 'C');
  EXPECT_EQ("sage here\r\nAnn: sec", win32::toUtf8(win32ui::clipboardText()));
}

TEST_F(ChatWindow, TheViewFollowsNewLinesOnlyFromItsBottomAndAttentionOnlyFromBehind) {
  setPreference("General", "SoundFlag", "1");
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  CfrmChat &chat = open({ann});
  chat.ShowWindow(SW_SHOW);
  for (int i = 0; i < 60; ++i)
    chat.onMessage("line", UINT(ann));
  pump();
  CHtmlViewWnd &view = chat.view();
  int bottom = 0;
  ASSERT_TRUE(view.scrollMaximum(bottom));
  ASSERT_GT(view.getScrollPosition(), 0) << "new lines scroll to the end";
  // Scrolled up by the user: a peer's line leaves the view where it is.
  view.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
  EXPECT_FALSE(CHtmlViewWnd::autoScroll());
  chat.onMessage("unseen", UINT(ann));
  EXPECT_EQ(0, view.getScrollPosition());
  // Within 5 of the bottom: it follows again.
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  ::GetScrollInfo(view.GetSafeHwnd(), SB_VERT, &info);
  const int limit = info.nMax - int(info.nPage) + 1;
  view.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, limit - 4), 0);
  EXPECT_TRUE(CHtmlViewWnd::autoScroll());
  chat.onMessage("seen", UINT(ann));
  ::GetScrollInfo(view.GetSafeHwnd(), SB_VERT, &info);
  EXPECT_EQ(info.nMax - int(info.nPage) + 1, view.getScrollPosition());

  // Attention: none while the window is in front, the flash and the sound behind another.
  std::vector<win32::SoundEvent> sounds;
  win32::setSoundSink([&](const win32::SoundEvent &event) { sounds.push_back(event); });
  ::SetForegroundWindow(m_hwnd);
  pump();
  chat.onMessage("in front", UINT(ann));
  EXPECT_FALSE(win32ui::flashing(m_hwnd));
  EXPECT_TRUE(sounds.empty());
  ::SetForegroundWindow(m_window->GetSafeHwnd());
  pump();
  chat.onMessage("behind", UINT(ann));
  EXPECT_TRUE(win32ui::flashing(m_hwnd) || !sounds.empty());
  EXPECT_EQ(1u, sounds.size());
  win32::setSoundSink(nullptr);
}

} // namespace
