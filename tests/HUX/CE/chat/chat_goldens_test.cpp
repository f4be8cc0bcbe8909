// The activity strip's Chat and Info tabs and the chat subject dialog as the handheld's screen
// shows them, against golden pictures: two sessions with pending and typing participants, status
// lines and a picture link; one user's details; the subject dialog with the input panel up.
#include "CCEChatWnd.h"
#include "CCEServiceActivityStrip.h"
#include "CCESetChatSubjectDlg.h"
#include "CCEUserInfoWnd.h"
#include "CEDirectoryTest.h"
#include "CEEventRecords.h"
#include "CSchemeDLL.h"

#include <memory>

namespace {

using cetest::peerRecord;

const unsigned int kAnn = 7307, kBo = 7308, kEve = 7309;

class ChatGoldens : public cetest::DirectoryTest {
protected:
  // The brand is loaded and handed to the shared context before the strip is created, so the strip
  // is drawn with the brand's resources. The local user's record is also in place before the
  // directory connects.
  void SetUp() override {
    DirectoryTest::SetUp();
    CCEUIContext &context = CCEUIContext::instance();
    context.releaseResources();
    m_brand = std::make_unique<CSchemeDLL>(TEXT("MarvaneBrand.dll"));
    m_brand->load();
    context.loadResources(nullptr, m_brand.get());
    setSecurity(true);
    membership.local = peerRecord(CCEUserDirectory::kLocalUser, u"Pat Pocket");
    connect(CCEUserDirectory::instance());
    LUM_MMS_TUserInfo ann = peerRecord(kAnn, u"Ann Archer", LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EDeviceType_PPC);
    // The copy writes no terminator, so the rest of the field must already be zero; each count is
    // the length of its text.
    std::u16string(u"ann@example.org").copy(ann.wszEmailAddr, 15);
    std::u16string(u"555 0100").copy(ann.wszPhoneNum, 8);
    std::u16string(u"annie").copy(ann.wszWinLoginName, 5);
    std::u16string(u"Ann Archer").copy(ann.wszCertificateName, 10);
    ann.aAppVersion[0] = 4;
    ann.aAppVersion[1] = 2;
    arrive(ann);
    arrive(peerRecord(kBo, u"Bo Brown"));
    LUM_MMS_TUserInfo eve = peerRecord(kEve, u"Eve Evans");
    // Eve alone is not authenticated, so the picture also covers a participant with that status.
    eve.eSecurityStatus = LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED;
    arrive(eve);
    showOwner();
    strip = std::make_unique<CCEServiceActivityStrip>();
    ASSERT_TRUE(strip->Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 240, 268}, CWnd::FromHandle(m_owner),
                              CWnd::FromHandle(m_owner), 1002));
    messages();
  }
  // The focus and the strip go first, while the directory and the brand still exist. The brand
  // goes last because the context was loaded from it.
  void TearDown() override {
    ::SetFocus(nullptr);
    strip.reset();
    // The directory is a single shared instance, so the three users are reported offline here and
    // do not stay online for later tests.
    for (unsigned int user : {kAnn, kBo, kEve}) {
      LUM_MMS_TUserInfo gone = peerRecord(user, u"gone");
      gone.eStatus = LUM_MMS_EUserStatus_OFFLINE;
      arrive(gone);
    }
    DirectoryTest::TearDown();
    m_brand.reset();
  }
  CCEChatWnd &chat() { return strip->chatPane(); }
  void open(unsigned int session, std::vector<DWORD> users) {
    CDWordArray handles;
    for (DWORD user : users) handles.Add(user);
    // The array lives on this stack frame. That is enough because SendMessage returns only after
    // the page has handled it.
    chat().SendMessage(WM_NEWCHATSESSION, session, LPARAM(&handles));
  }
  // The page takes over the record and frees it, so each call allocates a new one and does not
  // touch it after sending.
  void status(unsigned int session, unsigned int user, LUM_CHS_EChatUserStatuses value) {
    auto *record = new CEChsUserStatusRecord;
    record->hSession = session;
    record->hUser = user;
    record->eStatus = value;
    chat().SendMessage(WM_CHS_USERSTATUS, WPARAM(record), 0);
  }
  void say(unsigned int session, unsigned int user, const char16_t *value) {
    auto *record = new CEChsTextRecord;
    record->hSession = session;
    record->hUser = user;
    record->text = CERecordText(value);
    chat().SendMessage(WM_CHS_MESSAGEARRIVED, WPARAM(record), 0);
  }
  static uihost::Image screen() {
    // Handling one message can post another, so several rounds let the windows finish drawing
    // before the picture is taken.
    for (int i = 0; i < 3; ++i) uihost::pump();
    return uihost::captureScreen();
  }

  // Declared before the strip so that it is destroyed after it, should the members go without
  // TearDown having reset them.
  std::unique_ptr<CSchemeDLL> m_brand;
  std::unique_ptr<CCEServiceActivityStrip> strip;
};

TEST_F(ChatGoldens, TheChatTabWithTwoSessions) {
  open(1, {kBo});
  open(2, {kAnn, kBo, kEve});
  status(2, kAnn, LUM_CHS_EChatUserStatuses_ACCEPTED);
  status(2, kBo, LUM_CHS_EChatUserStatuses_PENDING);
  status(2, kEve, LUM_CHS_EChatUserStatuses_ACCEPTED);
  // Message text arrives as HTML, so the angle brackets are sent as entities and show as plain
  // characters around the word noon.
  say(2, kAnn, u"Lunch at &lt;noon&gt;? see www.example.org");
  // Eve is set typing and then sends a line, so the picture records how the page shows her once
  // the message has followed that status.
  status(2, kEve, LUM_CHS_EChatUserStatuses_BUSY_TYPING);
  say(2, kEve, u"maybe");
  auto *image = new CEChsImageRecord;
  image->hSession = 2;
  image->hUser = kAnn;
  image->pwszImageFile = CERecordText(u"/tmp/menu.png");
  image->pwszMessageText = CERecordText(u"the menu");
  chat().SendMessage(WM_CHS_IMAGEARRIVED, WPARAM(image), 0);
  strip->showService(CCEServiceActivityStrip::ServiceChat);
  ::SetFocus(nullptr); // no caret in the picture
  SipShowIM(SIPF_OFF);  // the whole page, as the frame shows it once the panel is put down
  uitest::expectGolden(screen(), "chat_tab", true);
}

TEST_F(ChatGoldens, TheInfoTabWithOneUser) {
  // The selection lives in the shared context and the message carries no user, so the selection is
  // changed before the pane is told.
  CCEUIContext::instance().m_userSelection.addUser(kAnn, LUM_MMS_EUserStatus_ONLINE);
  strip->infoPane().SendMessage(WM_USER_SELCHANGE, 0, 0);
  strip->showService(CCEServiceActivityStrip::ServiceInfo);
  uitest::expectGolden(screen(), "info_tab", true);
}

TEST_F(ChatGoldens, TheSubjectDialogWithThePanelUp) {
  CCESetChatSubjectDlg dialog(CCESetChatSubjectDlg::ModeNewChat, CWnd::FromHandle(m_owner));
  guitest::ModalScript script({[&](HWND d) {
    ::SendMessage(::GetDlgItem(d, 1213), EM_SETSEL, WPARAM(-1), 0); // no highlight in the picture
    ::HideCaret(nullptr);
    // The picture is taken inside the script because the dialog is on the screen only while
    // DoModal runs; pressing Cancel afterwards lets it return.
    uitest::expectGolden(screen(), "chat_subject_dialog", true);
    guitest::pressButton(d, IDCANCEL);
  }});
  dialog.DoModal();
  EXPECT_TRUE(script.finished());
}

} // namespace
