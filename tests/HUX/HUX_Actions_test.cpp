// The user actions without the services behind the facade: the table's windows open with the
// action's users and texts, and the types that are not run (unknown, joining later, a web page
// that is not a web address or not one user's, a service that is not there) free their record
// and touch nothing.
#include "CAppEngine.h"
#include "CUserAction.h"
#include "CfrmFTS.h"
#include "CfrmInstantMsg.h"
#include "NEB_CInkTextInput.h"
#include "NEB_CListCtrl.h"
#include "FakeGui.h"
#include "GSI_Records.h"
#include "HUX_TestDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Actions : public ::testing::Test {
protected:
  void SetUp() override {
    fakegui::setPrinter([this](const std::string &line) { m_calls.push_back(line); });
    m_engine = CAppEngine::getInstance();
    ASSERT_TRUE(m_engine->createEngineWindow());
  }
  void TearDown() override {
    m_engine->destroyOpenWindows();
    m_engine->DestroyWindow();
    CAppEngine::release(m_engine);
    fakegui::setPrinter(nullptr);
  }
  static CUserAction *action(int type, std::vector<int> users, const char *second = "") {
    auto *made = new CUserAction;
    made->m_nType = type;
    for (int id : users) {
      CUserInfo user;
      user.m_nUserId = id;
      user.m_strName = ("User " + std::to_string(id)).c_str();
      made->m_users.AddTail(user);
    }
    made->m_strSecondText = second;
    return made;
  }

  CAppEngine *m_engine = nullptr;
  std::vector<std::string> m_calls;
};

TEST_F(Actions, TypesThatAreNotRunFreeTheirRecordAndTouchNothing) {
  struct Case {
    int type;
    std::vector<int> users;
    const char *second;
  };
  const Case cases[] = {
      {16, {1, 2}, ""},                        // a peer's shared folder needs exactly one user
      {17, {1}, ""},                           // no resource manager: nothing to connect with
      {11, {1}, ""},                           // connection sharing without its service
      {12, {1}, ""},                           // meetings without their service
      {99, {1}, ""},                           // no such type
      {0, {1}, ""},                            // no such type
      {15, {1}, "javascript:alert(1)"},        // not a web address
      {15, {1}, "file:///etc/passwd"},         // not a web address
      {15, {1}, "http://example.org/a b.html"}, // would be two arguments
      {15, {1}, "http://"},                    // no address
      {15, {1, 2}, "http://example.org/"},     // two users
      {15, {}, "http://example.org/"},         // nobody
  };
  for (const Case &c : cases) {
    m_calls.clear();
    EXPECT_EQ(0, m_engine->performUserAction(action(c.type, c.users, c.second))) << c.type << " " << c.second;
    EXPECT_TRUE(m_calls.empty()) << c.type << " " << c.second << ": " << (m_calls.empty() ? "" : m_calls[0]);
  }
  EXPECT_EQ(0, m_engine->performUserAction(nullptr));
}

TEST_F(Actions, TheWindowsOfTheTableOpenWithTheActionsUsersAndTexts) {
  CUserAction *note = action(1, {4, 5}, "Hello ^Bthere");
  note->m_nNumber = 4;
  EXPECT_NE(0, m_engine->performUserAction(note));
  // The real note: the action's users as recipients, its text in the message.
  CfrmInstantMsg *opened = nullptr;
  for (POSITION at = m_engine->getOpenWindows().GetHeadPosition(); at != nullptr;)
    if (auto *window = dynamic_cast<CfrmInstantMsg *>(
            CWnd::FromHandlePermanent(const_cast<CList<HWND, HWND> &>(m_engine->getOpenWindows()).GetNext(at))))
      opened = window;
  ASSERT_NE(nullptr, opened);
  EXPECT_TRUE(opened->IsWindowVisible());
  std::vector<std::string> recipients;
  for (int row = opened->recipients().getNextItem(-1, 0); row != -1; row = opened->recipients().getNextItem(row, 0))
    recipients.push_back(std::string(opened->recipients().getItemText(row)) + " " +
                         std::to_string(opened->recipients().getItemData(row)));
  EXPECT_EQ((std::vector<std::string>{"User 4 4", "User 5 5"}), recipients);
  CString text;
  opened->pane().getWindowText(text);
  EXPECT_EQ("Hello ^Bthere", std::string(text));
  // the File Transfer window itself: the action's users listed, the vCard's message for 14
  auto *card = dynamic_cast<CfrmFTS *>(reinterpret_cast<CWnd *>(m_engine->performUserAction(action(14, {4}))));
  ASSERT_NE(nullptr, card);
  ASSERT_EQ(1, card->usersList()->getItemCount());
  EXPECT_EQ("User 4", std::string(card->usersList()->getItemText(0)));
  card->messagePane()->getWindowText(text);
  EXPECT_EQ("Here's my vCard", std::string(text));
  EXPECT_TRUE(::IsWindowVisible(*card));
  auto *plain = dynamic_cast<CfrmFTS *>(reinterpret_cast<CWnd *>(m_engine->performUserAction(action(2, {4, 5}))));
  ASSERT_NE(nullptr, plain);
  EXPECT_EQ(2, plain->usersList()->getItemCount());
  plain->messagePane()->getWindowText(text);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(3, m_engine->getOpenWindows().GetCount());
  // The note holds the drawing frame's bars and their thread hooks: closed, as the user would.
  opened->DestroyWindow();
  EXPECT_EQ(2, m_engine->getOpenWindows().GetCount());
}

// A contact dropped on users travels through the calendar service as a number of the engine's
// table: the answer to a number the engine gave is acted on once; any other value is ignored
// and its record freed.
TEST_F(Actions, AVCardAnswerActsOnlyOnANumberTheEngineGaveAndOnlyOnce) {
  static std::vector<std::string> boxes;
  boxes.clear();
  win32::setMessageBoxHook([](const std::string &caption, const std::string &text, UINT) {
    boxes.push_back(caption + " | " + text);
    return IDOK;
  });
  m_engine->createServices(); // no services registered: their boxes come first
  boxes.clear();
  CUIntArray users;
  users.Add(7);
  unsigned char contact[] = "BEGIN:VCARD";
  m_engine->transferVCardFromContact(contact, sizeof contact, users);
  auto answer = [&](UINT number, int result) {
    auto *record = new CPDSVCardRecord;
    record->m_hFileTransfer = number;
    record->m_eResult = NEB_PDS_ERequestFailedReason(result);
    m_engine->SendMessage(m_engine->getMessageId(EEngineMessage_PDS_VCARD_TRANSFER), reinterpret_cast<WPARAM>(record),
                          0);
  };
  answer(0x6000a0, 10); // not a number the engine gave
  EXPECT_TRUE(boxes.empty());
  answer(1, 10); // MULTIPLE_MATCHING_CONTACTS_FOUND
  EXPECT_EQ((std::vector<std::string>{"Error | vCard transfer failed."}), boxes);
  answer(1, 7); // the same number again: already answered
  EXPECT_EQ(1u, boxes.size());
  m_engine->transferVCardFromContact(contact, sizeof contact, users);
  answer(2, 7); // CONTACT_LOOKUP_FAILED names no program
  ASSERT_EQ(2u, boxes.size());
  EXPECT_EQ("Error | Unable to find a matching contact in your contacts program. Only contacts from the default "
            "contacts folder can be transferred.",
            boxes[1]);
  m_engine->transferVCardFromContact(contact, sizeof contact, users); // left unanswered: freed with the services
  m_engine->destroyServices();
  huxtest::quietBoxes();
}

} // namespace

