// The chat page: sessions opened by the frame, participants' statuses and their lines, what the
// user sends and types, pages, peers' texts and links, and what the page asks of the service.
#include "CCEChatWnd.h"
#include "CEDirectoryTest.h"
#include "CEEventRecords.h"
#include "CeServiceStubs.h"
#include "NEB_CMessageBox.h"
#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using cetest::FakeMembership;

// Handles of their own: the user directory is the process's and outlives each test.
const unsigned int kAnn = 7107, kBo = 7108, kEve = 7109;

// The chat service as the page calls it: each call kept with its arguments.
class RecordingChat : public CeStub_LUM_CHS_IService {
public:
  std::vector<std::string> calls;
  STDMETHODIMP QueryInterface(REFIID, void **object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP sendMessage(unsigned int hSession, LPWSTR text) override {
    calls.push_back("sendMessage " + std::to_string(hSession) + " " + win32::toUtf8(text));
    return S_OK;
  }
  STDMETHODIMP exitSession(unsigned int hSession) override {
    calls.push_back("exitSession " + std::to_string(hSession));
    return S_OK;
  }
  STDMETHODIMP setPresence(unsigned int hSession, LUM_CHS_EChatPresence presence) override {
    calls.push_back("setPresence " + std::to_string(hSession) + " " + std::to_string(int(presence)));
    return S_OK;
  }
  STDMETHODIMP addUsersToSession(unsigned int hSession, short count, unsigned int *users) override {
    std::string line = "addUsersToSession " + std::to_string(hSession);
    for (short i = 0; i < count; ++i) line += " " + std::to_string(users[i]);
    calls.push_back(line);
    return S_OK;
  }
  STDMETHODIMP changeSubject(unsigned int hSession, LPWSTR subject) override {
    calls.push_back("changeSubject " + std::to_string(hSession) + " " + win32::toUtf8(subject));
    return S_OK;
  }
};

LUM_MMS_TUserInfo peer(unsigned int id, const char16_t *name,
                       LUM_MMS_ESecurityStatuses security = LUM_MMS_ESecurityStatuses_AUTHENTICATED) {
  LUM_MMS_TUserInfo info{};
  info.nId = id;
  info.eStatus = LUM_MMS_EUserStatus_ONLINE;
  info.eSecurityStatus = security;
  std::u16string(name).copy(info.wszFriendlyName, std::char_traits<char16_t>::length(name));
  return info;
}

std::string utf8(const CString &text) { return win32::toUtf8(static_cast<LPCTSTR>(text)); }

class ChatPage : public cetest::DirectoryTest {
protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    connect(CCEUserDirectory::instance());
    arrive(peer(kAnn, u"Ann"));
    arrive(peer(kBo, u"Bo^b"));
    showOwner();
    chat = std::make_unique<CCEChatWnd>();
    ASSERT_TRUE(chat->Create(WS_VISIBLE, RECT{0, 0, 240, 170}, CWnd::FromHandle(m_owner), 1002));
    chat->SendMessage(WM_COMPTR_NOTIFY, 4, LPARAM(static_cast<LUM_CHS_IService *>(&service)));
    messages();
  }
  void TearDown() override {
    ::SetFocus(nullptr); // the focus leaves with the page, not with a later test's windows
    chat.reset();
    for (unsigned int user : {kAnn, kBo, kEve}) {
      LUM_MMS_TUserInfo gone = peer(user, u"gone");
      gone.eStatus = LUM_MMS_EUserStatus_OFFLINE;
      arrive(gone);
    }
    DirectoryTest::TearDown();
  }
  void open(unsigned int session, std::vector<DWORD> users) {
    CDWordArray handles;
    for (DWORD user : users) handles.Add(user);
    chat->SendMessage(WM_NEWCHATSESSION, session, LPARAM(&handles));
  }
  void status(unsigned int session, unsigned int user, LUM_CHS_EChatUserStatuses value) {
    auto *record = new CEChsUserStatusRecord;
    record->hSession = session;
    record->hUser = user;
    record->eStatus = value;
    chat->SendMessage(WM_CHS_USERSTATUS, WPARAM(record), 0);
  }
  void text(UINT message, unsigned int session, unsigned int user, const char16_t *value) {
    auto *record = new CEChsTextRecord;
    record->hSession = session;
    record->hUser = user;
    record->text = CERecordText(value);
    chat->SendMessage(message, WPARAM(record), 0);
  }
  void picture(unsigned int session, unsigned int user, const char16_t *path, const char16_t *value) {
    auto *record = new CEChsImageRecord;
    record->hSession = session;
    record->hUser = user;
    record->pwszImageFile = CERecordText(path);
    record->pwszMessageText = CERecordText(value);
    chat->SendMessage(WM_CHS_IMAGEARRIVED, WPARAM(record), 0);
  }
  void type(const TCHAR *typed) {
    chat->input().SetFocus();
    chat->input().ReplaceSel(typed);
    uihost::pump();
  }
  // The transcript's lines of that page, without the line ends.
  std::vector<std::string> lines(int index) {
    std::vector<std::string> out;
    std::string all = utf8(chat->session(index).m_strTranscript);
    for (size_t at = 0; at < all.size();) {
      const size_t end = all.find('\n', at);
      out.push_back(all.substr(at, end - at));
      at = end == std::string::npos ? all.size() : end + 1;
    }
    return out;
  }
  std::string lastLine(int index) { return lines(index).back(); }
  std::vector<std::string> listed() {
    std::vector<std::string> out;
    // rows are slots: a deleted row leaves a hole
    for (int i = 0, found = 0; found < chat->userList().getItemCount() && i < 4096; ++i) {
      _LC_ITEMINFO item;
      item.mask = NEB_LCIF_TEXT;
      if (!chat->userList().getItem(i, item)) continue;
      out.push_back(utf8(item.text));
      ++found;
    }
    return out;
  }

  RecordingChat service;
  std::unique_ptr<CCEChatWnd> chat;
};

TEST_F(ChatPage, ANewSessionOfMoreThanAThousandUsersKeepsAThousandAndAlertsOnce) {
  std::vector<DWORD> users;
  for (DWORD i = 0; i < 1001; ++i) users.push_back(0x71000000 + i);
  open(5, users);
  ASSERT_EQ(1, chat->sessionCount());
  EXPECT_EQ(1000, chat->session(0).userCount());
  EXPECT_EQ(nullptr, chat->session(0).findUser(0x71000000 + 1000));
  EXPECT_EQ((std::vector<std::string>{"WM_ALERT_MAXIMUMCOUNT 9 0", "WM_ACTIVE_CHS 0 0"}), messages());
  EXPECT_EQ((std::vector<std::string>{"^G^i* Joining Chat... *^i^G "}), lines(0)) << "invited users write no line";
  EXPECT_FALSE(chat->inviteButton().IsWindowEnabled()) << "no room for more";
}

TEST_F(ChatPage, SendWaitsForAParticipantWhoAcceptedAndSendsTheTextAsHtml) {
  open(5, {kAnn, kBo});
  status(5, kAnn, LUM_CHS_EChatUserStatuses_PENDING);
  status(5, kBo, LUM_CHS_EChatUserStatuses_PENDING);
  type(TEXT("1 < 2 & 3"));
  EXPECT_FALSE(chat->sendButton().IsWindowEnabled()) << "everyone still pending";
  EXPECT_EQ((std::vector<std::string>{"Ann (Pending)", "Bo^b (Pending)"}), listed());
  status(5, kBo, LUM_CHS_EChatUserStatuses_ACCEPTED);
  EXPECT_TRUE(chat->sendButton().IsWindowEnabled());
  EXPECT_EQ("^G^i* Bo^^b has joined the chat. *^i^G ", lastLine(0)) << "the name escaped";
  service.calls.clear();
  chat->SendMessage(WM_COMMAND, MAKEWPARAM(1014, BN_CLICKED), 0);
  EXPECT_EQ((std::vector<std::string>{"sendMessage 5 1 &lt; 2 &amp; 3", "setPresence 5 1"}), service.calls);
  EXPECT_EQ(0, chat->input().GetWindowTextLength());
  EXPECT_FALSE(chat->sendButton().IsWindowEnabled()) << "nothing to send";
  EXPECT_NE(std::string::npos, lastLine(0).find(":^b 1 < 2 & 3")) << lastLine(0);
}

TEST_F(ChatPage, TypingMarksBusyOnceAndIdleSevenSecondsAfterTheLastChange) {
  open(5, {kAnn});
  service.calls.clear();
  type(TEXT("h"));
  type(TEXT("i"));
  EXPECT_EQ((std::vector<std::string>{"setPresence 5 0"}), service.calls);
  uitest::Clock::advance(6999);
  uihost::pump();
  type(TEXT("!"));
  uitest::Clock::advance(6999);
  uihost::pump();
  EXPECT_EQ((std::vector<std::string>{"setPresence 5 0"}), service.calls) << "typing again restarts the period";
  uitest::Clock::advance(1);
  uihost::pump();
  EXPECT_EQ((std::vector<std::string>{"setPresence 5 0", "setPresence 5 1"}), service.calls);
  uitest::Clock::advance(20000);
  uihost::pump();
  EXPECT_EQ(2u, service.calls.size()) << "one idle only";
}

TEST_F(ChatPage, PagesWrapAroundAndRemovingTheCurrentShowsTheNext) {
  open(1, {kAnn});
  open(2, {kBo});
  open(3, {kAnn, kBo});
  EXPECT_EQ(2, chat->currentIndex());
  EXPECT_EQ("Chat Session", utf8(chat->title()));
  chat->SendMessage(WM_COMMAND, MAKEWPARAM(1060, BN_CLICKED), 0);
  EXPECT_EQ(0, chat->currentIndex()) << "next from the third shows the first";
  chat->SendMessage(WM_COMMAND, MAKEWPARAM(1059, BN_CLICKED), 0);
  EXPECT_EQ(2, chat->currentIndex()) << "previous from the first shows the third";
  chat->SendMessage(WM_COMMAND, MAKEWPARAM(1059, BN_CLICKED), 0);
  type(TEXT("draft"));
  chat->SendMessage(WM_COMMAND, MAKEWPARAM(1060, BN_CLICKED), 0);
  EXPECT_EQ(0, chat->input().GetWindowTextLength());
  chat->SendMessage(WM_COMMAND, MAKEWPARAM(1059, BN_CLICKED), 0);
  CString draft;
  chat->input().GetWindowText(draft);
  EXPECT_EQ("draft", utf8(draft)) << "each page keeps its draft";
  service.calls.clear();
  chat->SendMessage(WM_COMMAND, MAKEWPARAM(1016, BN_CLICKED), 0);
  EXPECT_EQ((std::vector<std::string>{"exitSession 2"}), service.calls) << "the typing period ended with the page";
  ASSERT_EQ(2, chat->sessionCount());
  EXPECT_EQ(1, chat->currentIndex());
  EXPECT_EQ(3u, chat->session(1).m_hSession) << "the third session is shown";
}

TEST_F(ChatPage, AUserWhoDeclinesLeavesTheListWithTheDenyLine) {
  open(5, {kAnn, kBo});
  EXPECT_EQ((std::vector<std::string>{"Ann (Pending)", "Bo^b (Pending)"}), listed()) << "invited: pending";
  status(5, kAnn, LUM_CHS_EChatUserStatuses_DENIED);
  EXPECT_EQ("^G^i* Ann has denied the invite. *^i^G ", lastLine(0));
  EXPECT_EQ((std::vector<std::string>{"Bo^b (Pending)"}), listed());
  EXPECT_EQ(nullptr, chat->session(0).findUser(kAnn));
}

TEST_F(ChatPage, ASessionWhosePeersAllLeftKeepsItsLinesUntilExited) {
  open(5, {kAnn});
  status(5, kAnn, LUM_CHS_EChatUserStatuses_ACCEPTED);
  text(WM_CHS_MESSAGEARRIVED, 5, kAnn, u"hello");
  status(5, kAnn, LUM_CHS_EChatUserStatuses_EXITED);
  type(TEXT("anyone?"));
  EXPECT_FALSE(chat->sendButton().IsWindowEnabled());
  EXPECT_EQ(4u, lines(0).size());
  EXPECT_EQ("^G^i* Ann has left the chat. *^i^G ", lastLine(0));
  EXPECT_EQ((std::vector<std::string>{"WM_ACTIVE_CHS 0 0", "WM_INACTIVE_CHS 0 0"}), messages());
  EXPECT_EQ(1, chat->sessionCount());
}

TEST_F(ChatPage, TheSubjectWritesALineOnlyWhenItChangesAndShowsAsText) {
  open(5, {kAnn});
  status(5, kAnn, LUM_CHS_EChatUserStatuses_ACCEPTED);
  const size_t before = lines(0).size();
  text(WM_CHS_SUBJECTUPDATE, 5, kAnn, u"Plans ^b\n^Rred");
  EXPECT_EQ("^G^i* Ann has changed the chat subject to \"Plans ^^b ^^Rred\". *^i^G ", lastLine(0));
  EXPECT_EQ("Plans ^b\n^Rred", utf8(chat->title())) << "the title draws it plainly";
  text(WM_CHS_SUBJECTUPDATE, 5, kAnn, u"Plans ^b\n^Rred");
  EXPECT_EQ(before + 1, lines(0).size()) << "the same subject writes no line";
  text(WM_CHS_SUBJECTUPDATE, 5, kAnn, u"");
  EXPECT_EQ("^G^i* Ann has removed the chat subject. *^i^G ", lastLine(0));
  EXPECT_EQ("Chat Session", utf8(chat->title()));
}

// A long conversation: each line is added to what the page shows, on a hidden page too, and the
// page shows what its whole transcript set again shows: the same place at the end, the same
// picture.
TEST_F(ChatPage, ALongConversationShowsAsItsWholeTranscript) {
  open(5, {kAnn});
  open(6, {kBo});
  status(5, kAnn, LUM_CHS_EChatUserStatuses_ACCEPTED);
  auto talk = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      const std::u16string said = u"line " + win32::toUtf16(std::to_string(i)) + (i % 5 ? u"" : u" see www.example.org/x");
      text(WM_CHS_MESSAGEARRIVED, 5, kAnn, said.c_str());
      if (i % 10 == 9) {
        type(TEXT("my answer, long enough to take two lines of the transcript"));
        chat->SendMessage(WM_COMMAND, MAKEWPARAM(1014, BN_CLICKED), 0);
      }
    }
    uihost::pump();
  };
  talk(0, 15); // while the page is hidden
  chat->SendMessage(WM_COMMAND, MAKEWPARAM(1059, BN_CLICKED), 0);
  ASSERT_EQ(0, chat->currentIndex());
  talk(15, 40);
  NEB_CEdit &view = chat->session(0).m_transcript;
  const int place = view.getScrollPos();
  ASSERT_GT(place, 0) << "the text is longer than the view";
  const uihost::Image shown = uihost::captureWindow(view.m_hWnd);
  view.setText(chat->session(0).m_strTranscript, FALSE);
  uihost::pump();
  EXPECT_EQ(place, view.getScrollPos()) << "the end";
  EXPECT_TRUE(shown == uihost::captureWindow(view.m_hWnd)) << "the same picture";
}

TEST_F(ChatPage, APeersHtmlShowsAsTextWithItsLinksOnly) {
  open(5, {kAnn});
  const struct {
    const char16_t *sent;
    const char *shown;
  } cases[] = {
      {u"<b>x</b> &amp; ^b www.a.com", "x & ^^b ^hwww.a.com^h"},
      {u"a &lt;b&gt; ^b www.a.com", "a <b> ^^b ^hwww.a.com^h"},
      {u"one<br>two &amp;lt; &nbsp;", "one\ntwo &lt; &nbsp;"},
      {u"mail bo@b.org, see https://x.org/a?b=1 or ftp://f.org", "mail ^hbo@b.org,^h see ^hhttps://x.org/a?b=1^h or ^hftp://f.org^h"},
      {u"javascript:alert(1) file:///etc/passwd", "javascript:alert(1) file:///etc/passwd"},
  };
  for (const auto &c : cases) {
    text(WM_CHS_MESSAGEARRIVED, 5, kAnn, c.sent);
    const std::string all = utf8(chat->session(0).m_strTranscript);
    EXPECT_NE(std::string::npos, all.rfind(std::string("^bAnn:^b ") + c.shown + "\n")) << c.shown << "\n" << all;
  }
  text(WM_CHS_MESSAGEARRIVED, 5, 99, u"not in the session");
  EXPECT_EQ(std::string::npos, utf8(chat->session(0).m_strTranscript).find("not in the session"));
}

TEST_F(ChatPage, AnUnauthenticatedSendersLineIsRedItalic) {
  setSecurity(true);
  arrive(peer(kEve, u"Eve", LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED));
  open(5, {kAnn, kEve});
  text(WM_CHS_MESSAGEARRIVED, 5, kEve, u"trust me");
  EXPECT_EQ("^bEve:^b ^R^i^b[Unauthenticated Source]^b trust me^i^R", lastLine(0));
  text(WM_CHS_MESSAGEARRIVED, 5, kAnn, u"hi");
  EXPECT_EQ("^bAnn:^b hi", lastLine(0));
}

TEST_F(ChatPage, OnlyAPictureOfTheSessionAndWebOrMailAddressesAreOpened) {
  open(5, {kAnn});
  picture(5, kAnn, u"/tmp/in box/p 1%.png", u"look");
  EXPECT_EQ("^bAnn:^b look ^h[Image 1]^h", lastLine(0));
  messages();
  const struct {
    const TCHAR *link;
    const char *opened; // nullptr: nothing
  } cases[] = {
      {TEXT("http://[Image 1]"), "file:/tmp/in%20box/p%201%25.png"},
      {TEXT("http://[Image 99]"), nullptr},
      {TEXT("http://[Image 0]"), nullptr},
      {TEXT("http://[Image -1]"), nullptr},
      {TEXT("http://www.a.com"), "http://www.a.com"},
      {TEXT("http://https://x.org"), "https://x.org"},
      {TEXT("http://bo@b.org"), "mailto:bo@b.org"},
      {TEXT("ftp://f.org"), "ftp://f.org"},
      {TEXT("http://javascript:alert(1)"), nullptr},
      {TEXT("http://file:///etc/passwd"), nullptr},
  };
  for (const auto &c : cases) {
    chat->openLink(chat->session(0), c.link);
    const std::vector<std::string> got = messages();
    if (c.opened) EXPECT_EQ((std::vector<std::string>{std::string("WM_GO_TO_HYPERLINK ") + c.opened}), got);
    else EXPECT_TRUE(got.empty()) << utf8(c.link) << " opened " << got.front();
  }
}

TEST_F(ChatPage, ShutdownLeavesEverySession) {
  open(1, {kAnn});
  open(2, {kBo});
  service.calls.clear();
  chat->SendMessage(WM_APP_SHUTDOWN, 0, 0);
  EXPECT_EQ((std::vector<std::string>{"exitSession 1", "exitSession 2"}), service.calls);
}

TEST_F(ChatPage, EventsForUnknownSessionsAreDroppedAndTheirRecordsFreed) {
  status(77, kAnn, LUM_CHS_EChatUserStatuses_ACCEPTED);
  text(WM_CHS_MESSAGEARRIVED, 77, kAnn, u"x");
  text(WM_CHS_STATUSMESSAGE, 77, kAnn, u"x");
  picture(77, kAnn, u"/tmp/x.png", u"x");
  EXPECT_EQ(0, chat->sessionCount());
  EXPECT_TRUE(messages().empty());
}


// The pop-up menus the chat page opens for itself: each noted and closed once it waits.
struct PageMenus {
  static std::vector<HMENU> &shown() {
    static std::vector<HMENU> menus;
    return menus;
  }
  static WNDPROC &original() {
    static WNDPROC proc = nullptr;
    return proc;
  }
  static LRESULT proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITMENUPOPUP) shown().push_back(reinterpret_cast<HMENU>(wParam));
    if (message == WM_ENTERIDLE && wParam == MSGF_MENU) {
      ::EndMenu();
      return 0;
    }
    return ::CallWindowProc(original(), window, message, wParam, lParam);
  }
  explicit PageMenus(HWND page) : page_(page) {
    shown().clear();
    original() = reinterpret_cast<WNDPROC>(::SetWindowLongPtr(page, GWLP_WNDPROC, LONG_PTR(&proc)));
  }
  ~PageMenus() { ::SetWindowLongPtr(page_, GWLP_WNDPROC, LONG_PTR(original())); }
  HWND page_;
};

TEST_F(ChatPage, HoldingAnUnauthenticatedParticipantOffersAuthenticate) {
  setSecurity(true);
  arrive(peer(kEve, u"Eve", LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED));
  open(5, {kAnn, kEve});
  messages();
  const HMENU authenticate = ::GetSubMenu(CCEUIContext::instance().m_hAuthenticateMenu, 0);
  auto hold = [&](unsigned int user) {
    const int row = chat->userList().findItemData(-1, user);
    POINT at{10, 0};
    while (at.y < 200 && chat->userList().hitTest(at, NEB_LCHT_CELL | NEB_LCHT_TEXT | NEB_LCHT_IMAGE) != row) ++at.y;
    EXPECT_LT(at.y, 200) << "the row of " << user << " is shown";
    ::ClientToScreen(chat->userList().m_hWnd, &at);
    PageMenus menus(chat->m_hWnd);
    win32ui::injectMouse(WM_MOUSEMOVE, at);
    win32ui::injectMouse(WM_LBUTTONDOWN, at);
    uihost::pump();
    uitest::Clock::advance(500);
    uihost::pump();
    win32ui::injectMouse(WM_LBUTTONUP, at);
    uihost::pump();
    return PageMenus::shown();
  };
  EXPECT_TRUE(hold(kAnn).empty()) << "an authenticated participant";
  EXPECT_EQ(std::vector<HMENU>{authenticate}, hold(kEve));
  chat->SendMessage(WM_COMMAND, MAKEWPARAM(10055, 0), 0);
  EXPECT_EQ((std::vector<std::string>{"WM_SEC_AUTHENTICATEUSER " + std::to_string(kEve) + " 0"}), messages());
  chat->SendMessage(WM_COMMAND, MAKEWPARAM(10055, 0), 0);
  EXPECT_TRUE(messages().empty()) << "the user is forgotten once asked for";

  setSecurity(false);
  EXPECT_TRUE(hold(kEve).empty()) << "no security, no authentication";
}

// -- Save Transcript: the file dialog answered as a user would, the files read back

namespace fs = std::filesystem;

std::string fileText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void writeFile(const fs::path &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class ChatTranscript : public ChatPage {
protected:
  fs::path folder() const { return fs::path(std::getenv("MARVANE_HOME")) / "Documents" / "Marvane Chat Transcripts"; }
  // Save Transcript through its menu; the dialog's proposed name kept, and the name used (or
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
      if (boxes && object) boxes->push_back(utf8(object->text()));
      guitest::pressButton(d, ::GetDlgItem(d, IDYES) ? IDYES : IDOK);
    };
    if (boxes) steps.insert(steps.end(), {answer, answer});
    guitest::ModalScript script(steps);
    chat->SendMessage(WM_COMMAND, MAKEWPARAM(1177, 0), 0);
    EXPECT_TRUE(boxes || script.finished());
    return proposed;
  }
  testsupport::TempDir pictures;
};

TEST_F(ChatTranscript, TwoSavesProposeTranscriptThenTranscriptOne) {
  open(5, {kAnn});
  text(WM_CHS_MESSAGEARRIVED, 5, kAnn, u"a &lt;b&gt; &amp; c");
  EXPECT_EQ("transcript", save("transcript")) << "the dialog shows names without their extension";
  const std::string html = fileText(folder() / "transcript.html");
  EXPECT_EQ(0u, html.find("<html><title>Chat Session</title>")) << html;
  EXPECT_NE(std::string::npos, html.find("a &lt;b&gt; &amp; c")) << html;
  EXPECT_EQ("transcript1", save("")) << "the first name not in the folder";
  EXPECT_FALSE(fs::exists(folder() / "transcript1.html")) << "Cancel writes nothing";
}

TEST_F(ChatTranscript, APictureIsCopiedUnderAFreeNameAndLinkedEscaped) {
  open(5, {kAnn});
  const fs::path source = pictures.path() / "my 50%&.png";
  writeFile(source, "PICTURE");
  picture(5, kAnn, win32::toUtf16(source.string()).c_str(), u"look");
  picture(5, kAnn, u"/nowhere/gone.png", u"");
  fs::create_directories(folder());
  writeFile(folder() / "my 50%&.png", "MINE");
  save("withpictures");
  EXPECT_EQ("MINE", fileText(folder() / "my 50%&.png")) << "a file of the picture's name is kept";
  EXPECT_EQ("PICTURE", fileText(folder() / "my 50%& (1).png"));
  const std::string html = fileText(folder() / "withpictures.html");
  EXPECT_NE(std::string::npos, html.find("<br><img src=\"my%2050%25&amp;%20(1).png\"><br>")) << html;
  EXPECT_NE(std::string::npos, html.find("[Image 2]")) << "a picture that cannot be copied keeps its text: " << html;
  EXPECT_EQ(std::string::npos, html.find("[Image 1]")) << html;
}

TEST_F(ChatTranscript, AFailedSaveKeepsWhatWasThereAndSaysSo) {
  open(5, {kAnn});
  text(WM_CHS_MESSAGEARRIVED, 5, kAnn, u"keep me");
  // the name leads into a folder that does not exist: nothing can be written there, whoever runs
  // the test
  fs::create_directories(folder());
  fs::create_symlink(pictures.path() / "missing" / "blocked.html", folder() / "blocked.html");
  std::vector<std::string> said;
  save("blocked", &said);
  ASSERT_FALSE(said.empty());
  EXPECT_EQ("The file cannot be saved there.  Please choose another location.", said.back());
  EXPECT_TRUE(fs::is_symlink(folder() / "blocked.html"));
  EXPECT_FALSE(fs::exists(pictures.path() / "missing"));
  for (const auto &entry : fs::directory_iterator(folder()))
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find("blocked.html.")) << "no half file left";
  EXPECT_EQ("^bAnn:^b keep me", lastLine(0)) << "the lines stay";
}

} // namespace
