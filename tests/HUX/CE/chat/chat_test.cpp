// The chat page's own rules that no peer can reach through the chat service: link texts of
// pictures the session does not have and of other schemes, records for sessions the page never
// opened, picture names with blanks, '%' and '&' (the service names the pictures it receives
// itself), and a long transcript added line by line against the same text set whole. The page's
// work with the service and the peers is tested over the real service in
// services/chat_peers_test.cpp.
#include "CCEChatWnd.h"
#include "CEDirectoryTest.h"
#include "CEEventRecords.h"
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

} // namespace
