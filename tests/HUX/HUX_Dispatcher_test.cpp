// The engine window's dispatcher: every registered message of its table, posted as the sinks,
// the facade and the client's windows post it, reaches its row, and every record it carries is
// freed (the program runs under LeakSanitizer), also by the rows whose handlers join later and
// by the rows that need a main window before there is one.
#include "CAppEngine.h"
#include "COutOfProcCommandInfo.h"
#include "FakeGui.h"
#include "GSI_Records.h"
#include "HUX_TestDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// A fresh record of the kind the row carries, as its poster makes it: {wParam, lParam}.
std::pair<WPARAM, LPARAM> recordFor(int row) {
  auto w = [](auto *record) { return std::make_pair(reinterpret_cast<WPARAM>(record), LPARAM(0)); };
  switch (row) {
  case EEngineMessage_LAUNCH_COMMAND: {
    auto *command = new COutOfProcCommandInfo;
    command->m_nValues = 2;
    command->m_pValues = new int[2]{1, 2};
    return w(command);
  }
  case EEngineMessage_SHELLOPEN:
    return w(new CString("javascript:alert(1)"));
  case EEngineMessage_MMS_UPDATE: {
    auto *info = new LUM_MMS_TUserInfo{};
    info->nId = 7;
    info->eStatus = LUM_MMS_EUserStatus_ONLINE;
    return w(info);
  }
  case EEngineMessage_MMS_SECURITYREQUEST:
    return w(new CSecurityRequestRecord);
  case EEngineMessage_MMS_SECURITYSTATUS:
    return w(new CSecurityStatusRecord);
  case EEngineMessage_MMS_NETWORKCHANGE:
    return {0, reinterpret_cast<LPARAM>(new CString("Room"))};
  case EEngineMessage_MMS_GENERICERROR: {
    auto *error = new CGenericErrorRecord;
    error->m_eErrorType = LUM_MMS_EErrorType_WARNING;
    error->m_uErrorCode = 1380;
    error->m_parameters.Add("/a/file");
    return w(error);
  }
  case EEngineMessage_CHS_INVITE:
    return w(new CChatInviteRecord{1, 2, "subject", 30, 0});
  case EEngineMessage_CHS_USERSTATUS:
    return w(new CChatUserStatusRecord);
  case EEngineMessage_CHS_MESSAGE:
    return w(new CChatMessageRecord{1, 2, "text", 0});
  case EEngineMessage_CHS_IMAGE:
    return w(new CChatImageRecord{1, 2, "image.png", "text"});
  case EEngineMessage_CHS_TOOL_ADDED:
    return w(new CChatToolRecord);
  case EEngineMessage_CHS_SUBJECT_UPDATE:
    return w(new CChatSubjectRecord{1, 2, "subject"});
  case EEngineMessage_FTS_UPDATE:
    return w(new CFTSUpdateRecord);
  case EEngineMessage_FTS_QUERY: {
    auto *query = new CFTSQueryRecord;
    query->m_files.AddTail(NEB_CFileInfo{"file", 10, 0});
    return w(query);
  }
  case EEngineMessage_FTS_SHAREDFILES_UPDATE: {
    auto *list = new CSharedFileListRecord;
    list->m_entries.AddTail(CFileAttributes{"entry", 1, {}, "New", 0, 0});
    return w(list);
  }
  case EEngineMessage_FTS_SHAREDFILES_START:
    return w(new CSharedFileStartRecord);
  case EEngineMessage_FTS_SHAREDFILES_ERROR: {
    auto *error = new CSharedFileErrorRecord;
    error->m_fileNames.AddTail("name");
    return w(error);
  }
  case EEngineMessage_FTS_SHAREDFILES_PUT:
    return w(new CSharedFolderPutRecord);
  case EEngineMessage_PSS_REQUEST:
    return w(new CPSSRequestRecord);
  case EEngineMessage_PSS_STATUS:
    return w(new CPSSStatusRecord);
  case EEngineMessage_NORS_REQUEST:
    return w(new CNORSRequestRecord);
  case EEngineMessage_NORS_UPDATE:
    return w(new CNORSUpdateRecord);
  case EEngineMessage_ICS_HOST_DISCONNECT:
    return w(new CICSDisconnectRecord);
  case EEngineMessage_NIS_INVITE:
  case EEngineMessage_NIS_STATUS:
    return w(new CNISEventRecord);
  case EEngineMessage_PDS_QUERY_REPLY: {
    auto *reply = new CPDSQueryReplyRecord;
    reply->m_appointments.AddTail(CPDSAppInfo{});
    return w(reply);
  }
  case EEngineMessage_PDS_MEETING_REQUEST:
  case EEngineMessage_PDS_MEETING_REPLY:
    return w(new CPDSMeetingRecord);
  case EEngineMessage_PDS_VCARD_TRANSFER:
    return w(new CPDSVCardRecord);
  case EEngineMessage_WBS_EVENT: {
    auto *event = new CWBSEventRecord;
    event->uActionDataBytes = 4;
    event->pActionData = new unsigned char[5]{1, 2, 3, 4, 0};
    return w(event);
  }
  case EEngineMessage_RM_RESOURCE_CONNECT_STATUS:
    return w(new CConnectStatusRecord);
  default:
    return {WPARAM(row), 0}; // the rows without a record carry plain values
  }
}

class Dispatcher : public ::testing::Test {
protected:
  void SetUp() override {
    fakegui::setPrinter([this](const std::string &line) { m_calls.push_back(line); });
    m_engine = CAppEngine::getInstance();
    ASSERT_TRUE(m_engine->createEngineWindow());
  }
  void TearDown() override {
    m_engine->DestroyWindow();
    CAppEngine::release(m_engine);
    fakegui::setPrinter(nullptr);
  }
  // Serves the engine window's queue until nothing is left.
  static void pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
      if (message.message != WM_QUIT)
        DispatchMessageA(&message);
  }

  CAppEngine *m_engine = nullptr;
  std::vector<std::string> m_calls;
};

TEST_F(Dispatcher, EveryRowTakesItsMessageAndFreesItsRecordBeforeTheMainWindowExists) {
  for (int row = 0; row < EEngineMessage_COUNT; ++row) {
    if (row == EEngineMessage_MMS_DUPLICATE_UID)
      continue; // ends the client; its own test below
    UINT id = m_engine->getMessageId(EEngineMessage(row));
    ASSERT_NE(0u, id) << CAppEngine::messageName(row);
    ASSERT_EQ(id, RegisterWindowMessageA(CAppEngine::messageName(row))) << "registered by name";
    auto [wParam, lParam] = recordFor(row);
    ASSERT_TRUE(m_engine->PostMessage(id, wParam, lParam)) << CAppEngine::messageName(row);
  }
  // The share request's status comes as the plain WM_USER.
  ASSERT_TRUE(m_engine->PostMessage(WM_USER, reinterpret_cast<WPARAM>(new CShareRequestStatusRecord), 0));
  pump();
  EXPECT_EQ(0x10000, m_engine->SendMessage(m_engine->getMessageId(EEngineMessage_QUILLFEN_CHECK), 0, 0));
  // Rows of the main window without one: nothing reached a window.
  for (const std::string &call : m_calls)
    EXPECT_EQ(std::string::npos, call.find("CfrmMain")) << call;
}

// A duplicate user id takes the client down once; a second one while the first question is
// open does nothing.
TEST_F(Dispatcher, ASecondDuplicateUserIdIsIgnored) {
  UINT duplicate = m_engine->getMessageId(EEngineMessage_MMS_DUPLICATE_UID);
  m_engine->PostMessage(duplicate, 0, 0);
  m_engine->PostMessage(duplicate, 0, 0);
  pump();
  size_t dialogs = 0;
  for (const std::string &call : m_calls)
    dialogs += call.rfind("gui NEB_CDialog::DoModal Detected Duplicate User ID", 0) == 0 ? 1 : 0;
  EXPECT_EQ(1u, dialogs);
  EXPECT_TRUE(m_engine->isShuttingDown());
}

// A user's list icons are the positions of the scheme's status images: the device's on or off
// picture and, while online, the overlay of the status; a group entry has the group picture.
TEST_F(Dispatcher, ListIconsAreTheSchemesImagesOfTheDeviceAndStatus) {
  struct Case {
    LUM_MMS_EUserStatus status;
    LUM_MMS_EDeviceType device;
    int icon, overlay;
  };
  const Case cases[] = {
      {LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EDeviceType_PC, 0, 0},        // desktopon
      {LUM_MMS_EUserStatus_OFFLINE, LUM_MMS_EDeviceType_PC, 1, 0},       // desktopoff
      {LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EDeviceType_TABLETPC, 5, 0},  // tableton
      {LUM_MMS_EUserStatus_OFFLINE, LUM_MMS_EDeviceType_TABLETPC, 6, 0}, // tabletoff
      {LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EDeviceType_PPC, 10, 0},      // portableon
      {LUM_MMS_EUserStatus_OFFLINE, LUM_MMS_EDeviceType_PPC, 11, 0},     // portableoff
      {LUM_MMS_EUserStatus_AWAY, LUM_MMS_EDeviceType_PC, 0, 1},          // awayover
      {LUM_MMS_EUserStatus_DND, LUM_MMS_EDeviceType_TABLETPC, 5, 2},     // dndover
      {LUM_MMS_EUserStatus_IDLE, LUM_MMS_EDeviceType_PPC, 10, 3},        // idleover
  };
  for (const Case &c : cases) {
    int icon = -5, overlay = -5, third = -5, fourth = -5, flags = 0x88;
    m_engine->selectUserIcons(c.status, c.device, LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED, icon, overlay, third,
                              fourth, flags);
    SCOPED_TRACE("status " + std::to_string(c.status) + " device " + std::to_string(c.device));
    EXPECT_EQ(c.icon, icon);
    EXPECT_EQ(c.overlay, overlay);
    EXPECT_EQ(-1, third);
    EXPECT_EQ(-1, fourth);
    EXPECT_EQ(0, flags) << "no security installed: no authentication mark";
  }
  int icon = -5, overlay = -5, third = -5, fourth = -5, flags = 0;
  m_engine->getUserIcons(-2, icon, overlay, third, fourth, flags);
  EXPECT_EQ(12, icon) << "group";
  EXPECT_EQ(0, overlay);
  EXPECT_EQ(4, flags);
}

} // namespace
