// The chat page's own rules that no peer can reach through the chat service: link texts of
// pictures the session does not have, the addresses a tapped link opens, records for sessions the page never
// opened, picture names with blanks, '%' and '&' (the service names the pictures it receives
// itself), and a long transcript added line by line against the same text set whole. The page's
// work with the service and the peers is tested over the real service in
// services/chat_peers_test.cpp.
#include "CCEChatWnd.h"
#include "CEDirectoryTest.h"
#include "CCEUserChooserDlg.h"
#include "CEEventRecords.h"
#include "CeServiceStubs.h"
#include "CEChatText.h"
#include "LinkBoxes.h"
#include "LinkWords.h"
#include "NEB_CMessageBox.h"
#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

const unsigned int kAnn = 7107, kBo = 7108;

LUM_MMS_TUserInfo peer(unsigned int id, const char16_t *name) {
  LUM_MMS_TUserInfo info{};
  info.nId = id;
  info.eStatus = LUM_MMS_EUserStatus_ONLINE;
  info.eSecurityStatus = LUM_MMS_ESecurityStatuses_AUTHENTICATED;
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
    messages();
  }
  void TearDown() override {
    ::SetFocus(nullptr); // the focus leaves with the page, not with a later test's windows
    chat.reset();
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
  std::unique_ptr<CCEChatWnd> chat;
};

TEST_F(ChatPage, OnlyAPictureOfTheSessionIsOpenedByItsNumber) {
  open(5, {kAnn});
  picture(5, kAnn, u"/tmp/in box/p 1%.png", u"look");
  EXPECT_EQ("^bAnn:^b look ^h[Image 1]^h", lastLine(0));
  messages();
  const struct {
    const TCHAR *link;
    const char *opened; // nullptr: nothing
  } cases[] = {
      {TEXT("[Image 1]"), "file:/tmp/in%20box/p%201%25.png"},
      {TEXT("[Image 99]"), nullptr},
      {TEXT("[Image 0]"), nullptr},
      {TEXT("[Image -1]"), nullptr},
  };
  for (const auto &c : cases) {
    chat->openLink(chat->session(0), CString(TEXT("http://")) + c.link, c.link);
    const std::vector<std::string> got = messages();
    if (c.opened) EXPECT_EQ((std::vector<std::string>{std::string("WM_GO_TO_HYPERLINK ") + c.opened}), got);
    else EXPECT_TRUE(got.empty()) << utf8(c.link) << " opened " << got.front();
  }
}

// A tapped link opens the address it shows, whatever a peer puts in front of or into it: the
// view reports "http://" before a text without it, which is never taken for the peer's. Links are
// the marked-up text's: no mail address, none with the punctuation that ends it; an "https://"
// word is one link and opens over https.
TEST_F(ChatPage, ATappedLinkOpensTheAddressItShows) {
  open(5, {kAnn});
  const struct {
    const char16_t *sent; // the peer's HTML text
    const char *line;     // the transcript's line
    const char *shown;    // its last link, nullptr for none
    const char *opened;
    const char *box;
  } cases[] = {
      {u"http://user@host.example", "^bAnn:^b ^hhttp://user@host.example^h", "http://user@host.example", "",
       linkwords::kUserInformation},
      {u"http://https://evil.example", "^bAnn:^b ^hhttp://https://evil.example^h", "http://https://evil.example",
       "http://https//evil.example", nullptr},
      {u"user@host.example https://x.org/a", "^bAnn:^b user@host.example ^hhttps://x.org/a^h", "https://x.org/a",
       "https://x.org/a", nullptr},
      {u"www.a.com, FTP://f.org", "^bAnn:^b ^hwww.a.com^h, ^hFTP://f.org^h", "FTP://f.org", "ftp://f.org/", nullptr},
      {u"http://x.org/&quot;onclick=y", "^bAnn:^b ^hhttp://x.org/\"onclick=y^h", "http://x.org/\"onclick=y",
       "http://x.org/\"onclick=y", nullptr},
      {u"http://x.org/a%20b&amp;amp;c", "^bAnn:^b ^hhttp://x.org/a%20b&amp;c^h", "http://x.org/a%20b&amp;c",
       "http://x.org/a%20b&amp;c", nullptr},
      {u"(http://javascript:alert(1))", "^bAnn:^b (^hhttp://javascript:alert(1^h))", "http://javascript:alert(1", "",
       linkwords::kUnreadable},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(utf8(CString(reinterpret_cast<const TCHAR *>(c.sent))));
    text(WM_CHS_MESSAGEARRIVED, 5, kAnn, c.sent);
    ASSERT_EQ(c.line, lastLine(0));
    if (c.shown == nullptr) continue;
    NEB_CEdit &transcript = chat->session(0).m_transcript;
    NEB_CTextFormat &format = transcript.textFormat();
    int link = 0;
    while (!format.getLinkUrl(link + 1).IsEmpty()) ++link;
    ASSERT_EQ(c.shown, utf8(format.getLinkText(link)));
    RECT client{};
    transcript.GetClientRect(&client);
    POINT at{-1, -1};
    for (int y = client.top; y < client.bottom && at.x < 0; ++y)
      for (int x = client.left; x < client.right && at.x < 0; ++x)
        if (format.linkFromPoint(POINT{x, y}) == link) at = POINT{x, y};
    ASSERT_GE(at.x, 0) << "the link is shown";
    messages();
    linkwords::Clicked clicked;
    clicked.boxes = linkboxes::boxesOf([&] { transcript.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(at.x, at.y)); });
    for (const std::string &line : messages())
      if (line.rfind("WM_GO_TO_HYPERLINK ", 0) == 0) clicked.opened.push_back(line.substr(19));
    EXPECT_EQ("", linkwords::mismatch(c.shown, c.opened, c.box, clicked));
  }
}

// The link words every place shows alike, each in a peer's line: a link that shows the whole word
// opens what the table says or says in a box why it opens nothing, and no link opens a host after
// user information. A word with punctuation around it is a link without that punctuation.
TEST_F(ChatPage, LinkWordsOpenByTheRuleOfEveryPeersText) {
  open(5, {kAnn});
  NEB_CEdit &transcript = chat->session(0).m_transcript;
  const NEB_CTextFormat &format = transcript.textFormat();
  auto links = [&] {
    int count = 0;
    while (!format.getLinkText(count).IsEmpty()) ++count;
    return count;
  };
  // The peer's line with the word; the clicks on each of its links, and what the one that shows
  // `shown` did.
  auto clickLinks = [&](const std::string &word, const std::string &shown, bool &found) {
    const int before = links();
    const std::u16string sent = win32::toUtf16("see " + word + " now");
    text(WM_CHS_MESSAGEARRIVED, 5, kAnn, sent.c_str());
    messages();
    linkwords::Clicked result;
    found = false;
    for (int n = before; n < links(); ++n) {
      const CString url = format.getLinkUrl(n);
      NEB_NMEDITLINK link{};
      link.hdr.hwndFrom = transcript.m_hWnd;
      link.hdr.idFrom = 2000;
      link.hdr.code = NEB_EN_LINKCLICK;
      link.url = url;
      link.link = n;
      linkwords::Clicked clicked;
      clicked.boxes = linkboxes::boxesOf([&] { chat->SendMessage(WM_NOTIFY, 2000, LPARAM(&link)); });
      for (const std::string &line : messages())
        if (line.rfind("WM_GO_TO_HYPERLINK ", 0) == 0) clicked.opened.push_back(line.substr(19));
      if (utf8(format.getLinkText(n)) == shown) {
        found = true;
        result = clicked;
      }
      for (const std::string &address : clicked.opened)
        EXPECT_FALSE(linkwords::opensHostAfterUserInformation(address)) << address;
    }
    return result;
  };
  for (const linkwords::LinkWord &c : linkwords::kLinkWords) {
    SCOPED_TRACE(c.word);
    bool whole = false;
    const linkwords::Clicked clicked = clickLinks(c.word, c.word, whole);
    EXPECT_EQ(linkwords::startsAsPagerLink(c.word), whole) << "one link for the word";
    if (whole) {
      EXPECT_EQ("", linkwords::mismatch(c, clicked));
    }
  }
  for (const linkwords::PunctuatedWord &c : linkwords::kPunctuatedWords) {
    SCOPED_TRACE(c.text);
    bool found = false;
    const linkwords::Clicked clicked = clickLinks(c.text, c.marked, found);
    EXPECT_TRUE(found);
    EXPECT_EQ("", linkwords::mismatch(*linkwords::outcomeOf(c.marked), clicked));
  }
}

// The chat service as the page calls it: each call recorded, the page's session ending when the
// user leaves it.
class RecordingChat : public CeStub_LUM_CHS_IService {
public:
  STDMETHODIMP QueryInterface(REFIID, void **object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP exitSession(unsigned int hSession) override { return called("exitSession", hSession); }
  STDMETHODIMP changeSubject(unsigned int hSession, LPWSTR) override { return called("changeSubject", hSession); }
  STDMETHODIMP addUsersToSession(unsigned int hSession, short, unsigned int *) override {
    return called("addUsersToSession", hSession);
  }
  std::vector<std::string> calls;

private:
  HRESULT called(const char *method, unsigned int hSession) {
    calls.push_back(method + (" " + std::to_string(hSession)));
    return S_OK;
  }
};

// The session ends while its Set Chat Subject dialog or the Invite chooser is up (the user left
// it through the page's Exit): the dialog's answer goes nowhere, and nothing of the ended session
// is read afterwards (the sanitizer's build of this test sees any such read).
TEST_F(ChatPage, ASessionEndedWhileItsDialogIsUpTakesNoAnswer) {
  RecordingChat service;
  chat->SendMessage(WM_COMPTR_NOTIFY, 4, LPARAM(static_cast<LUM_CHS_IService *>(&service)));
  const UINT kInvite = 1015, kExit = 1016, kSetSubject = 10102;
  for (UINT command : {kSetSubject, kInvite}) {
    SCOPED_TRACE(command);
    service.calls.clear();
    open(5, {kAnn});
    ASSERT_EQ(1, chat->sessionCount());
    guitest::ModalScript script({[&](HWND dialog) {
      uihost::pump();
      if (auto *chooser = dynamic_cast<CCEUserChooserDlg *>(CWnd::FromHandlePermanent(dialog))) {
        NEB_CListCtrl &list = chooser->userList();
        for (int index = 0; index < list.getItemCount(); ++index)
          if (reinterpret_cast<const LUM_MMS_TUserInfo *>(list.getItemData(index))->nId == kBo)
            list.setItemState(index, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
        ASSERT_EQ(1, list.getSelectedCount()) << "Bo chosen";
      } else {
        ::SetWindowText(::GetDlgItem(dialog, 1213), TEXT("Lunch"));
      }
      chat->SendMessage(WM_COMMAND, MAKEWPARAM(kExit, BN_CLICKED), 0);
      ASSERT_EQ(0, chat->sessionCount()) << "the session ended";
      guitest::pressButton(dialog, IDOK);
    }});
    chat->SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ((std::vector<std::string>{"exitSession 5"}), service.calls);
    EXPECT_EQ(0, chat->sessionCount());
  }
  chat->SendMessage(WM_COMPTR_NOTIFY, 4, 0);
}

TEST_F(ChatPage, EventsForUnknownSessionsAreDroppedAndTheirRecordsFreed) {
  status(77, kAnn, LUM_CHS_EChatUserStatuses_ACCEPTED);
  text(WM_CHS_MESSAGEARRIVED, 77, kAnn, u"x");
  text(WM_CHS_STATUSMESSAGE, 77, kAnn, u"x");
  picture(77, kAnn, u"/tmp/x.png", u"x");
  EXPECT_EQ(0, chat->sessionCount());
  EXPECT_TRUE(messages().empty());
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
      if (i % 10 == 9)
        text(WM_CHS_STATUSMESSAGE, 5, kAnn, u"a status line, long enough to take two lines of the transcript");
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

// A name of 250 bytes, the file system's limit less a little, is saved like any other: the
// document is written beside it under a short name of its own first.
TEST_F(ChatTranscript, ATranscriptIsSavedUnderTheLongestNames) {
  open(5, {kAnn});
  text(WM_CHS_MESSAGEARRIVED, 5, kAnn, u"kept whole");
  const std::string name(245, 't');
  std::vector<std::string> boxes;
  save(name.c_str(), &boxes);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_NE(std::string::npos, fileText(folder() / (name + ".html")).find("kept whole"));
  for (const auto &entry : fs::directory_iterator(folder()))
    EXPECT_EQ(name + ".html", entry.path().filename().string()) << "no copy left beside it";
}

} // namespace
