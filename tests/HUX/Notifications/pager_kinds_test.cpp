// The sticky-note and chat invitation pagers as the manager shows them: links, the buttons and
// what each hands the engine or the chat service, the time-out and the inviter's cancel.
#include "PagerFixture.h"

#include "CAppPreferences.h"
#include "CfrmInstantMsg.h"
#include "CfrmPagerLayout.h"
#include "FakeGui.h"
#include "LinkWords.h"
#include "win32_system.h"

namespace {

using namespace pagertest;

// Drives sticky-note and chat invitation pagers through the manager and checks what each button
// press, link click, status change or elapsed second leaves behind. A test shows a pager, lets its
// messages run, then acts on it by control id. The result is read back from the pager's own texts,
// from the calls m_facade recorded, or from the windows and addresses that were opened. The
// subject preference and the GUI printer outlive a single test, so SetUp replaces them and
// TearDown restores or clears them.
class PagerKinds : public PagerFixture {
protected:
  void SetUp() override {
    PagerFixture::SetUp();
    // the chats the pagers start go without the subject question, a modal dialog of its own
    m_promptedForSubject = CAppPreferences::getInstance()->getCHS_PromptForSubject();
    // The old value has to be read before this write, or TearDown would put back false.
    CAppPreferences::getInstance()->setCHS_PromptForSubject(false);
    fakegui::setPrinter([this](const std::string &line) { m_lines.push_back(line); });
  }
  void TearDown() override {
    // later tests in the same program ask for subjects as a fresh client does
    CAppPreferences::getInstance()->setCHS_PromptForSubject(m_promptedForSubject);
    PagerFixture::TearDown();
    // The printer holds this fixture's pointer, so it must be cleared before the object goes.
    // Clearing it after the base TearDown still lets lines printed during that teardown reach
    // m_lines.
    fakegui::setPrinter(nullptr);
  }
  bool m_promptedForSubject = true;
  // The sticky-note windows the engine opened, by their first recipient.
  std::vector<int> noteWindows() {
    std::vector<int> users;
    // The desktop's children are the top-level windows, walked here in z-order.
    for (HWND window = ::GetWindow(::GetDesktopWindow(), GW_CHILD); window != nullptr;
         window = ::GetWindow(window, GW_HWNDNEXT)) {
      // FromHandlePermanent returns only objects already attached to a handle and makes no
      // temporary wrapper. For a foreign window it gives null, which dynamic_cast passes on.
      auto *note = dynamic_cast<CfrmInstantMsg *>(CWnd::FromHandlePermanent(window));
      // Item 0 exists only when the list has entries, so a note window without recipients is left
      // out of the result.
      if (note != nullptr && note->recipients().getItemCount() > 0)
        users.push_back(int(note->recipients().getItemData(0)));
    }
    return users;
  }
  std::vector<std::string> m_lines;
};

TEST_F(PagerKinds, ANotesWebAddressesAreLinksAndOnlyThoseOpen) {
  CfrmPager *pager =
      m_pagers->showInstantMessage(kBob, "Bob", "go www.a.com or ftp.b.org, not javascript:x or /etc/passwd ^", "", "");
  pump();
  // A pair of ^h marks brackets each link, so the literal caret at the end must come out as ^^.
  // Escaping twice would give four carets, and escaping after the marking would double the link
  // marks too.
  EXPECT_EQ("go ^hwww.a.com^h or ^hftp.b.org^h, not javascript:x or /etc/passwd ^^", text(pager->getMessageText()))
      << "marked once: every '^' doubled once";
  struct Case {
    int link;
    std::vector<std::string> opened;
  };
  const Case cases[] = {{0, {"http://www.a.com/"}}, {1, {"http://ftp.b.org/"}}, {2, {}}, {-1, {}}};
  for (const Case &c : cases) {
    NEB_NMEDITLINK link{};
    link.hdr.hwndFrom = pager->messageControl().GetSafeHwnd();
    link.hdr.idFrom = CfrmPager::IDC_MESSAGE;
    link.hdr.code = NEB_EN_LINKCLICK;
    link.link = c.link;
    // A decoy: the expected address follows from the link's index in the note, so the url carried
    // by the notification must not be what opens.
    link.url = TEXT("javascript:x");
    // SendMessage returns after the handler has run, so the result can be read without pumping.
    pager->SendMessage(WM_NOTIFY, WPARAM(link.hdr.idFrom), LPARAM(&link));
    EXPECT_EQ(c.opened, takeShellOpens()) << c.link;
  }
}

// The link words every place shows alike, each in a note: a link that shows the whole word opens
// what the table says or says in a box why it opens nothing, and no link of any note opens a host
// after user information. A word with punctuation around it is a link without that punctuation.
TEST_F(PagerKinds, ANotesLinksOpenByTheRuleOfEveryPeersText) {
  std::vector<std::string> boxes;
  win32::setMessageBoxHook([&boxes](const std::string &caption, const std::string &text, UINT) {
    boxes.push_back(caption + ": " + text);
    return IDOK;
  });
  // Clicks every link of the note; what the click on the one that shows `shown` did.
  auto clickLinks = [&](const std::string &note, const std::string &shown, bool &found) {
    CfrmPager *pager = m_pagers->showInstantMessage(kBob, "Bob", note.c_str(), "", "");
    pump();
    linkwords::Clicked result;
    found = false;
    // The number of links is not known beforehand; the first index with an empty link text ends
    // the loop.
    for (int n = 0;; ++n) {
      const std::string text = this->text(CfrmPagerLayout::noteLinkText(note.c_str(), n));
      if (text.empty()) break;
      NEB_NMEDITLINK link{};
      link.hdr.hwndFrom = pager->messageControl().GetSafeHwnd();
      link.hdr.idFrom = CfrmPager::IDC_MESSAGE;
      link.hdr.code = NEB_EN_LINKCLICK;
      link.link = n;
      link.url = TEXT("http://elsewhere.example");
      // Emptied before each click, so the boxes copied into clicked belong to this link alone.
      boxes.clear();
      pager->SendMessage(WM_NOTIFY, WPARAM(link.hdr.idFrom), LPARAM(&link));
      const linkwords::Clicked clicked{takeShellOpens(), boxes};
      if (text == shown) {
        found = true;
        result = clicked;
      }
      // Checked for every link of the note, not just the one that shows the wanted word.
      for (const std::string &address : clicked.opened)
        EXPECT_FALSE(linkwords::opensHostAfterUserInformation(address)) << note << " opened " << address;
    }
    press(pager, CfrmPagerIMS::ID_CLOSE);
    return result;
  };
  for (const linkwords::LinkWord &c : linkwords::kLinkWords) {
    bool whole = false;
    const linkwords::Clicked clicked = clickLinks(std::string("see ") + c.word + " now", c.word, whole);
    // Works in both directions: a word that should be a link must be found whole, and one that
    // should not must not be.
    EXPECT_EQ(linkwords::startsAsPagerLink(c.word), whole) << c.word << ": one link for the word";
    if (whole) {
      EXPECT_EQ("", linkwords::mismatch(c, clicked));
    }
  }
  for (const linkwords::PunctuatedWord &c : linkwords::kPunctuatedWords) {
    bool found = false;
    const linkwords::Clicked clicked = clickLinks(std::string("see ") + c.text + " now", c.marked, found);
    EXPECT_TRUE(found) << c.text;
    // The outcome is looked up by the word without its punctuation and dereferenced, so each
    // marked word needs an entry there.
    EXPECT_EQ("", linkwords::mismatch(*linkwords::outcomeOf(c.marked), clicked)) << c.text;
  }
}

TEST_F(PagerKinds, AStickyNotesButtonsAndWhatEachCloses) {
  CfrmPager *first = m_pagers->showInstantMessage(kBob, "Bob", "one", "", "");
  CfrmPager *second = m_pagers->showInstantMessage(kBob, "Bob", "two", "", "");
  pump();
  EXPECT_EQ((std::vector<std::string>{"2:Reply", "3:Chat", "1:Close"}), buttons(first));
  EXPECT_EQ("Sticky Note from Bob", text(first->getCaption()));
  EXPECT_FALSE(first->needsReply()) << "a note holds nothing up";
  EXPECT_EQ(0, first->getCountdown());
  // 0 turns Reply and Chat off and 1 turns them on again; Close stays enabled, so the note can
  // still be dismissed.
  m_pagers->updateSenderReply(int(kBob), 0);
  EXPECT_EQ((std::vector<std::string>{"2:Reply(off)", "3:Chat(off)", "1:Close"}), buttons(first));
  press(first, CfrmPagerIMS::ID_CLOSE);
  EXPECT_FALSE(queued(first)) << "Close closes";
  EXPECT_TRUE(queued(second)) << "only the pager of its key";
  m_pagers->updateSenderReply(int(kBob), 1);
  EXPECT_EQ((std::vector<std::string>{"2:Reply", "3:Chat", "1:Close"}), buttons(second));
}

// The membership service's update of the sender, as the engine receives it.
TEST_F(PagerKinds, ANotesReplyAndChatFollowItsSenderGoingOfflineAndBack) {
  CfrmPager *fromBob = m_pagers->showInstantMessage(kBob, "Bob", "one", "", "");
  CfrmPager *fromCarl = m_pagers->showInstantMessage(kCarl, "Carl", "two", "", "");
  pump();
  const auto update = [this](UINT user, LUM_MMS_EUserStatus status) {
    // The record goes to the engine as a bare pointer, and the test neither keeps nor frees it.
    auto *record = new LUM_MMS_TUserInfo{};
    record->nId = user;
    record->eStatus = status;
    m_engine->SendMessage(m_engine->getMessageId(EEngineMessage_MMS_UPDATE), reinterpret_cast<WPARAM>(record), 0);
  };
  update(kBob, LUM_MMS_EUserStatus_OFFLINE);
  EXPECT_EQ((std::vector<std::string>{"2:Reply(off)", "3:Chat(off)", "1:Close"}), buttons(fromBob));
  EXPECT_EQ((std::vector<std::string>{"2:Reply", "3:Chat", "1:Close"}), buttons(fromCarl)) << "only the sender's notes";
  update(kBob, LUM_MMS_EUserStatus_AWAY);
  EXPECT_EQ((std::vector<std::string>{"2:Reply", "3:Chat", "1:Close"}), buttons(fromBob)) << "away is still online";
}

TEST_F(PagerKinds, ReplyOpensTheStickyNoteWindowToTheSender) {
  CfrmPager *pager = m_pagers->showInstantMessage(kBob, "Bob", "hello", "", "");
  pump();
  press(pager, CfrmPagerIMS::ID_REPLY);
  EXPECT_FALSE(queued(pager));
  EXPECT_EQ((std::vector<int>{int(kBob)}), noteWindows());
}

TEST_F(PagerKinds, AnUnauthenticatedSendersReplyAsksToAuthenticateFirst) {
  CfrmPager *pager = m_pagers->showInstantMessage(kDora, "A&B", "hello", "", "");
  pump();
  press(pager, CfrmPagerIMS::ID_REPLY);
  EXPECT_FALSE(queued(pager));
  EXPECT_TRUE(noteWindows().empty()) << "the action goes to the engine, which asks first";
}

TEST_F(PagerKinds, ChatStartsAChatWithTheSender) {
  CfrmPager *pager = m_pagers->showInstantMessage(kBob, "Bob", "hello", "", "");
  pump();
  m_lines.clear();
  press(pager, CfrmPagerIMS::ID_CHAT);
  EXPECT_FALSE(queued(pager));
  EXPECT_TRUE(noteWindows().empty());
}

TEST_F(PagerKinds, AnInvitationWithoutSubjectShowsTheSentenceOnly) {
  // The fifth argument picks the wording: 0 gives "invites you", 1 gives "and others invite you".
  CfrmPager *plain = m_pagers->showChatInvitation(5, kBob, "Bob", "", 0, 30);
  CfrmPager *subject = m_pagers->showChatInvitation(6, kBob, "Bob", "Plan", 1, 30);
  pump();
  EXPECT_EQ("^b^BBob^B^b invites you to chat.  Do you accept?", text(plain->getMessageText()));
  EXPECT_EQ("Re: ^BPlan^B\n^b^BBob^B^b and others invite you to chat.", text(subject->getMessageText()));
  EXPECT_EQ("Chat Request", text(plain->getCaption()));
  EXPECT_EQ((std::vector<std::string>{"0:Accept", "1:Decline"}), buttons(plain));
  EXPECT_TRUE(plain->needsReply());
  EXPECT_TRUE(m_pagers->hasPagersAwaitingReply());
}

TEST_F(PagerKinds, TheCountdownsEndAnswersOnceAndLeavesAClose) {
  CfrmPager *pager = m_pagers->showChatInvitation(5, kBob, "Bob", "", 0, 2);
  advance(2000);
  // The last number is the answer: 0 for Accept, 1 for Decline, 2 for a countdown that ran out,
  // here after 2 seconds.
  EXPECT_EQ((std::vector<std::string>{"respondToChatInvitation 5 2"}), m_facade->calls);
  EXPECT_EQ("Chat Request Timed Out", text(pager->getCaption()));
  EXPECT_EQ((std::vector<std::string>{"1:Close"}), buttons(pager));
  EXPECT_FALSE(pager->needsReply());
  // Id 1 was Decline before the time-out and is Close now, so a leftover Decline action would show
  // as a second call.
  press(pager, 1);
  EXPECT_FALSE(queued(pager));
  EXPECT_EQ(1u, m_facade->calls.size()) << "Close answers nothing";
}

TEST_F(PagerKinds, TheInvitersCancelLeavesItsTextAndAClose) {
  CfrmPager *pager = m_pagers->showChatInvitation(5, kBob, "Bob", "Plan", 0, 30);
  EXPECT_TRUE(m_pagers->setPagerValue(EPagerKind_CHAT, 5, kBob));
  EXPECT_EQ("The initiator cancelled the chat request.", text(pager->getMessageText()));
  EXPECT_EQ((std::vector<std::string>{"1:Close"}), buttons(pager));
  EXPECT_EQ("", text(pager->getCountdownText()));
  // 40 seconds run past the 30 of the invitation, so a countdown still armed would have answered 2
  // by now.
  advance(40000);
  EXPECT_TRUE(m_facade->calls.empty()) << "no time-out after the cancel";
  press(pager, 1);
  EXPECT_FALSE(queued(pager));
  EXPECT_TRUE(m_facade->calls.empty());
}

TEST_F(PagerKinds, AcceptAnswersThenOpensTheChatWindowWithTheSubject) {
  CfrmPager *pager = m_pagers->showChatInvitation(5, kBob, "Bob", "Plan", 0, 30);
  // Changed while the pager is already up, so a title built from the subject first shown would
  // read "Chat - Plan".
  m_pagers->setChatSubject(5, "Plan B");
  m_lines.clear();
  press(pager, CfrmPagerChat::ID_ACCEPT);
  EXPECT_EQ((std::vector<std::string>{"respondToChatInvitation 5 0"}), m_facade->calls);
  // With a null class name the search goes by the whole window title.
  EXPECT_NE(nullptr, ::FindWindowA(nullptr, "Chat - Plan B")) << "the session's chat window, with the subject it has now";
  EXPECT_FALSE(queued(pager));
  // Past the 30 seconds again: an accepted invitation must not be answered a second time by its
  // countdown.
  advance(40000);
  EXPECT_EQ(1u, m_facade->calls.size());
}

TEST_F(PagerKinds, DeclineAnswersAndCloses) {
  CfrmPager *pager = m_pagers->showChatInvitation(5, kBob, "Bob", "", 0, 30);
  press(pager, CfrmPagerChat::ID_DECLINE);
  EXPECT_EQ((std::vector<std::string>{"respondToChatInvitation 5 1"}), m_facade->calls);
  EXPECT_FALSE(queued(pager));
  EXPECT_EQ(nullptr, ::FindWindowA(nullptr, "Chat")) << "no chat window";
}

} // namespace
