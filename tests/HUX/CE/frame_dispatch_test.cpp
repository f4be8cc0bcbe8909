// The frame's dispatcher: every entry reaches its handler and the windows it forwards to, in
// the order the entry names them; the records travel to their last receiver, which frees them
// once (the sanitizer build checks that); a command record from any sender runs nothing.
#include "CEFrameTest.h"

#include "CCEPagerWnd.h"
#include "CCEServiceActivityStrip.h"
#include "CCEUserListWnd.h"
#include "CEEventRecords.h"

#include <functional>

namespace {

using cetest::CEFrameTest;
using Lines = std::vector<std::string>;

// EXPECT_EQ on two Lines compares element by element, so this list fixes the order as well as the
// set of windows. Only the WM_PREFERENCESCHANGE entry uses it. It differs from eightUserViews in
// the test below: it also holds "certificates", and here sharedFolders comes before stickyNote.
const Lines kNotifyOrder = {"userList", "strip", "sendFiles", "printFiles", "sharedFolders",
                            "stickyNote", "calendar", "certificates", "sharedWebPages"};

// Turns a list of window names into the log lines expected when each of them gets the same
// message, keeping the order. For example, {"strip", "calendar"} with "WM_USER_NEW" gives "strip
// WM_USER_NEW", then "calendar WM_USER_NEW". An empty list gives no lines.
Lines to(const Lines &windows, const std::string &message) {
  Lines lines;
  for (const std::string &window : windows) lines.push_back(window + " " + message);
  return lines;
}

// Lets an entry put the frame's own line in front of the lines for the windows it forwards to. The
// left side is taken by value, so appending to it leaves the caller's list as it was. At least one
// operand must already be a Lines, which is why the entries spell out Lines{...} on the left.
Lines operator+(Lines a, const Lines &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One row of the dispatch table. The message is held by address and read when it is sent, because
// the message ids are variables. wParam is a factory rather than a value, so a row that carries a
// record allocates it just before the send that hands it over. An empty expected list is a real
// check: the message must log nothing.
struct Entry {
  const char *name;
  UINT *message;
  std::function<WPARAM()> wParam;
  LPARAM lParam;
  Lines expected;
};

WPARAM none() { return 0; }
// Gives a factory that makes a new, value-initialized record at each call. The raw pointer travels
// in the WPARAM and ownership goes with it, so the test must not delete the record or use it after
// the send. The type must match what the receiver casts the WPARAM back to, since the compiler
// can't check it.
template <class Record> std::function<WPARAM()> record() {
  return [] { return reinterpret_cast<WPARAM>(new Record()); };
}
// Wraps a plain number or a borrowed pointer in the same factory form as record(). Nothing is
// allocated, so nothing changes owner.
std::function<WPARAM()> value(WPARAM v) {
  return [v] { return v; };
}

// One frame serves all the rows, so whatever an earlier message changes in it is still there for
// the later ones; keep that in mind when adding or moving a row.
TEST_F(CEFrameTest, EveryEntryReachesItsHandlerAndItsWindowsInOrder) {
  ASSERT_NE(nullptr, createFrame());
  // Here stickyNote comes before sharedFolders, while selectionViews and kNotifyOrder have them
  // the other way round. The lists can't be merged or sorted without failing the rows that use
  // them.
  const Lines eightUserViews = {"userList", "strip", "sendFiles", "printFiles", "stickyNote", "sharedFolders",
                                "calendar", "sharedWebPages"};
  // Unlike eightUserViews, this leaves out userList.
  const Lines selectionViews = {"strip", "sendFiles", "printFiles", "sharedFolders", "stickyNote", "calendar",
                                "sharedWebPages"};
  // Only the pointer goes through the WPARAM, so the text needs storage that outlives the send;
  // static gives it that.
  static const char16_t kTopic[] = u"topic";
  const Entry entries[] = {
      {"WM_APP_SHOWHELPTOPIC", &WM_APP_SHOWHELPTOPIC, value(reinterpret_cast<WPARAM>(kTopic)), 0,
       {"frame showHelpTopic topic"}},
      {"WM_APP_NOTIFYUSER", &WM_APP_NOTIFYUSER, none, 0, {"frame notifyUser"}},
      // the directory learns the user first and tells the frame, which tells the user views
      {"WM_MMS_EVENT", &WM_MMS_EVENT, record<LUM_MMS_TUserInfo>(), 0,
       Lines{"userList WM_MMS_EVENT", "frame OnUserNew"} + to(eightUserViews, "WM_USER_NEW")},
      {"WM_MMS_DISCOVERYACTIVE", &WM_MMS_DISCOVERYACTIVE, value(1), 0, {"frame onDiscoveryActive 1"}},
      {"WM_MMS_VISIBLEUSERACTIVITY", &WM_MMS_VISIBLEUSERACTIVITY, none, 0, {"frame onVisibleUserActivity"}},
      {"WM_MMS_SHOWDISCOVERYMESSAGE", &WM_MMS_SHOWDISCOVERYMESSAGE, none, 0, {"frame showNoDiscoveryMessage"}},
      {"WM_MMS_ERROR", &WM_MMS_ERROR, value(5), 0, {"frame onMembershipError 5"}},
      // the directory's room change reaches the frame (the user list then refreshes itself)
      {"WM_MMS_NETCHANGE", &WM_MMS_NETCHANGE, record<CENetChangeRecord>(), 0, {"frame updateTitle"}},
      {"WM_MMS_NETCHANGE without a record", &WM_MMS_NETCHANGE, none, 0, {"frame updateTitle"}},
      {"WM_FTS_STATUS", &WM_FTS_STATUS, record<CEFtsStatusRecord>(), 0, {"frame OnFTSStatus", "strip WM_FTS_STATUS"}},
      {"WM_FTS_QUERY", &WM_FTS_QUERY, record<CEFtsQueryRecord>(), 0, {"frame OnFTSQuery", "strip WM_FTS_QUERY"}},
      {"WM_FTS_SHAREDFILE_LIST", &WM_FTS_SHAREDFILE_LIST, record<CEFtsSharedFileListRecord>(), 0,
       {"sharedFolders WM_FTS_SHAREDFILE_LIST"}},
      // the transfer page's first line tells the strip while the strip hands the record on
      {"WM_FTS_SHAREDFILE_TRANS_START", &WM_FTS_SHAREDFILE_TRANS_START, record<CEFtsSharedTransStartRecord>(), 0,
       {"strip WM_FTS_SHAREDFILE_TRANS_START", "strip WM_ACTIVE_FTS", "strip WM_FTS_SHAREDFILE_TRANS_START"}},
      {"WM_FTS_SHAREDFILE_ERROR", &WM_FTS_SHAREDFILE_ERROR, record<CEFtsSharedErrorRecord>(), 0,
       {"frame OnFTSSharedFileError", "strip WM_FTS_SHAREDFILE_ERROR"}},
      {"WM_CHS_INVITATION", &WM_CHS_INVITATION, record<CEChsInvitationRecord>(), 0,
       {"frame OnCHSInvitation", "strip WM_CHS_INVITATION"}},
      {"WM_CHS_USERSTATUS", &WM_CHS_USERSTATUS, record<CEChsUserStatusRecord>(), 0,
       {"frame OnCHSUserStatus", "strip WM_CHS_USERSTATUS"}},
      {"WM_CHS_MESSAGEARRIVED", &WM_CHS_MESSAGEARRIVED, record<CEChsTextRecord>(), 0,
       {"strip WM_CHS_MESSAGEARRIVED"}},
      {"WM_CHS_IMAGEARRIVED", &WM_CHS_IMAGEARRIVED, record<CEChsImageRecord>(), 0, {"strip WM_CHS_IMAGEARRIVED"}},
      {"WM_CHS_STATUSMESSAGE", &WM_CHS_STATUSMESSAGE, record<CEChsTextRecord>(), 0, {"strip WM_CHS_STATUSMESSAGE"}},
      {"WM_CHS_SUBJECTUPDATE", &WM_CHS_SUBJECTUPDATE, record<CEChsTextRecord>(), 0,
       {"frame OnCHSSubjectUpdate", "strip WM_CHS_SUBJECTUPDATE"}},
      {"WM_IMS_MESSAGEARRIVED", &WM_IMS_MESSAGEARRIVED, none, 0, {"frame OnIMSMessageArrived"}},
      {"WM_FTS_OVERWRITEQUERY", &WM_FTS_OVERWRITEQUERY, none, 0, {"frame OnFTSOverwriteQuery"}},
      {"WM_FTS_GETFILESNOSPACE", &WM_FTS_GETFILESNOSPACE, none, 0, {"frame OnFTSGetFilesNoSpace"}},
      {"WM_PSS_PRINTINGSTATUS", &WM_PSS_PRINTINGSTATUS, record<CEPssPrintingStatusRecord>(), 0,
       {"strip WM_PSS_PRINTINGSTATUS"}},
      {"WM_SEC_AUTHREQUEST", &WM_SEC_AUTHREQUEST, record<CEAuthRequestRecord>(), 0,
       {"frame OnSECAuthRequest", "security onAuthenticationRequest"}},
      {"WM_SEC_AUTHSTATUS", &WM_SEC_AUTHSTATUS, record<CEAuthStatusRecord>(), 0,
       {"frame OnSECAuthStatus", "security onAuthenticationStatus"}},
      {"WM_SEC_REFRESHCURRENTGROUP", &WM_SEC_REFRESHCURRENTGROUP, none, 0, {"userList WM_SEC_REFRESHCURRENTGROUP"}},
      {"WM_PDS_STARTSESSIONRESULT", &WM_PDS_STARTSESSIONRESULT, record<CEPdsStartSessionRecord>(), 0,
       {"calendar WM_PDS_STARTSESSIONRESULT"}},
      {"WM_PDS_QUERYREPLY", &WM_PDS_QUERYREPLY, record<CEPdsQueryReplyRecord>(), 0, {"calendar WM_PDS_QUERYREPLY"}},
      {"WM_PDS_REQUESTFAILED", &WM_PDS_REQUESTFAILED, record<CEPdsRequestFailedRecord>(), 0,
       {"frame OnPDSRequestFailed", "calendar WM_PDS_REQUESTFAILED"}},
      {"WM_PDS_MEETINGREQUEST", &WM_PDS_MEETINGREQUEST, record<CEPdsMeetingRequestRecord>(), 0,
       {"frame OnPDSMeetingRequest"}},
      {"WM_PDS_MEETINGREQUESTREPLY", &WM_PDS_MEETINGREQUESTREPLY, record<CEPdsMeetingRequestRecord>(), 0,
       {"frame OnPDSMeetingRequestReply"}},
      {"WM_USER_SELCHANGE", &WM_USER_SELCHANGE, none, 0, to(selectionViews, "WM_USER_SELCHANGE")},
      {"WM_USER_NEW", &WM_USER_NEW, value(7), 0,
       Lines{"frame OnUserNew"} + to(eightUserViews, "WM_USER_NEW")},
      {"WM_USER_INFOCHANGE", &WM_USER_INFOCHANGE, value(7), 0x40,
       Lines{"frame OnUserInfoChange"} + to(eightUserViews, "WM_USER_INFOCHANGE")},
      {"WM_GROUPNAMECHANGE", &WM_GROUPNAMECHANGE, none, 0, {"frame closeGroupPagers", "strip WM_GROUPNAMECHANGE"}},
      {"WM_QUERYGROUPDELETE", &WM_QUERYGROUPDELETE, none, 0, {"frame OnQueryGroupDelete"}},
      {"WM_GROUPALREADYEXISTS", &WM_GROUPALREADYEXISTS, record<CString>(), 0, {"frame OnGroupAlreadyExists"}},
      {"WM_GROUPDELETED", &WM_GROUPDELETED, none, 0, {"frame closeGroupPagers"}},
      {"WM_TOGGLEUSERGROUPMODE", &WM_TOGGLEUSERGROUPMODE, none, 0, {"frame closeGroupPagers"}},
      {"WM_PREFERENCESCHANGE", &WM_PREFERENCESCHANGE, value(3), 0,
       to(kNotifyOrder, "WM_PREFERENCESCHANGE")},
      {"WM_CURRENTFILTERCHANGE", &WM_CURRENTFILTERCHANGE, none, 0,
       {"userList WM_CURRENTFILTERCHANGE"}},
      {"WM_CURRENTNETWORKCHANGE", &WM_CURRENTNETWORKCHANGE, none, 0, {"frame updateTitle"}},
      {"WM_DISPLAYNAMECHANGE", &WM_DISPLAYNAMECHANGE, value(7), 0,
       to({"strip", "sendFiles", "printFiles", "sharedFolders", "stickyNote", "calendar", "sharedWebPages"},
          "WM_DISPLAYNAMECHANGE")},
      {"WM_SEC_AUTHENTICATEUSER", &WM_SEC_AUTHENTICATEUSER, value(7), 0, {"security authenticateUser 7"}},
      {"WM_FTS_MAXIMUMFILES", &WM_FTS_MAXIMUMFILES, value(11), 0, {"frame OnFTSMaximumFiles"}},
      {"WM_ALERT_MAXIMUMCOUNT", &WM_ALERT_MAXIMUMCOUNT, value(4), 0, {"frame OnAlertMaximumCount"}},
      {"WM_PSS_NOTSHARINGPRINTER", &WM_PSS_NOTSHARINGPRINTER, value(7), 0, {"frame OnPSSNotSharingPrinter"}},
      {"WM_PAGERCOMMAND", &WM_PAGERCOMMAND, value(1053), 0, {"frame OnPagerCommand"}},
      {"WM_PAGERTIMEOUT", &WM_PAGERTIMEOUT, none, 0, {"frame OnPagerTimeout"}},
      {"WM_NEWFILETRANSFER", &WM_NEWFILETRANSFER, value(9), 0, {"strip WM_NEWFILETRANSFER"}},
      {"WM_FILEDIALOGREPLY", &WM_FILEDIALOGREPLY, value(1023), 0, {"frame OnFileDialogReply"}},
      {"WM_PRINTFILEDIALOGREPLY", &WM_PRINTFILEDIALOGREPLY, value(1023), 0, {"frame OnPrintFileDialogReply"}},
      {"WM_SHAREDFILEDIALOGREPLY", &WM_SHAREDFILEDIALOGREPLY, value(1018), 0, {"frame OnSharedFileDialogReply"}},
      {"WM_MESSAGEDIALOGREPLY", &WM_MESSAGEDIALOGREPLY, value(1023), 0, {"frame OnMessageDialogReply"}},
      {"WM_CALENDARDIALOGREPLY", &WM_CALENDARDIALOGREPLY, value(1018), 0, {"frame OnCalendarDialogReply"}},
      {"WM_SHAREDWEBPAGEDIALOGREPLY", &WM_SHAREDWEBPAGEDIALOGREPLY, value(1018), 0,
       {"frame OnSharedWebPageDialogReply"}},
      {"WM_RM_EVENT", &WM_RM_EVENT, value(7), 2,
       {"userList WM_RM_EVENT", "sharedWebPages WM_RM_EVENT"}},
      // no current floater: nothing to lay out
      {"WM_PAGER_SIZECHANGE", &WM_PAGER_SIZECHANGE, none, 0, {}},
      // a tap elsewhere than on the tray icon opens nothing
      {"WM_TASKBARNOTIFY", &WM_TASKBARNOTIFY, value(1028), WM_MOUSEMOVE, {}},
  };
  for (const Entry &entry : entries) {
    // Drops the lines logged while the frame was created or by the row before, so the comparison
    // sees this row alone.
    cefake::clearLog();
    // The factory runs here, once per row, and the record it makes passes to the frame with this
    // call.
    SendMessage(m_hwnd, *entry.message, entry.wParam(), entry.lParam);
    // Runs what the handlers posted instead of sending. Without it those lines would be missing
    // from this row and could turn up in the next one.
    uihost::pump();
    // The whole log must match, so an extra, missing or reordered line fails. EXPECT lets the
    // remaining rows run, and the name tells which row failed, such as the two that share
    // WM_MMS_NETCHANGE.
    EXPECT_EQ(entry.expected, cefake::log()) << entry.name;
  }
}

// The handler that declines the authentication status leaves the record to the frame.
TEST_F(CEFrameTest, AnAuthenticationStatusTheHandlerDeclinesIsFreedByTheFrame) {
  ASSERT_NE(nullptr, createFrame());
  // Makes the fake handler report that it did not take the record. It must be set before the send,
  // as the answer is needed while the message is handled.
  cefake::answers().authStatusTaken = 0;
  cefake::clearLog();
  SendMessage(m_hwnd, WM_SEC_AUTHSTATUS, reinterpret_cast<WPARAM>(new CEAuthStatusRecord()), 0);
  // The "security onAuthenticationStatus" line that the table expects for this message is absent
  // here. The log can't show who freed the record; a leak or a double free shows up only in the
  // sanitizer build.
  EXPECT_EQ(Lines{"frame OnSECAuthStatus"}, cefake::log());
}

// A user-command record runs nothing, whoever sends it: no window of the client sends one.
TEST_F(CEFrameTest, AGeneralTaskRecordRunsNothing) {
  ASSERT_NE(nullptr, createFrame());
  cefake::clearLog();
  // The record is a plain int on the stack. Freeing it would be an error the sanitizer build
  // reports, and writing a nonzero value through the pointer would show in the last check.
  int notACommand = 0;
  SendMessage(m_hwnd, WM_SEC_EXECUTEGENERALTASK, reinterpret_cast<WPARAM>(&notACommand), 0);
  uihost::pump();
  EXPECT_TRUE(cefake::log().empty());
  EXPECT_EQ(0, notACommand);
}

// Another window's floater resizing changes nothing; the current floater's is laid out again.
TEST_F(CEFrameTest, OnlyTheCurrentFloatersSizeChangeLaysOut) {
  ASSERT_NE(nullptr, createFrame());
  CCEPagerWnd *pager = m_frame->createPager(3, 42, 0);
  ASSERT_NE(nullptr, pager);
  m_frame->addPager(pager, FALSE, TRUE);
  // Measures again at each call, in screen coordinates, so the two windows can be compared
  // whatever their parents. Since y grows downwards, a floater ending at 197 above a strip
  // starting at 200 gives 3.
  const auto gapAboveStrip = [&] {
    RECT floater{}, strip{};
    GetWindowRect(pager->m_hWnd, &floater);
    GetWindowRect(m_frame->m_pActivityStrip->m_hWnd, &strip);
    return strip.top - floater.bottom;
  };
  // Fixes the starting gap. Without it, the later check that the gap is not 3 could pass merely
  // because the floater was never laid out.
  ASSERT_EQ(3, gapAboveStrip());
  // a longer text makes the pager taller at once; its notice is posted
  pager->setText(TEXT("one\ntwo\nthree"), 0);
  // The lParam names the window that changed size. Passing the frame's own handle stands for a
  // window that is not the current floater. Being sent, this is handled ahead of the pager's
  // notice, which still waits in the queue.
  SendMessage(m_hwnd, WM_PAGER_SIZECHANGE, 0, reinterpret_cast<LPARAM>(m_hwnd));
  // This has to come before the pump, while the taller pager has not yet been moved.
  EXPECT_NE(3, gapAboveStrip());
  // Delivers the pager's own posted notice, which brings the gap back to 3.
  uihost::pump();
  EXPECT_EQ(3, gapAboveStrip());
}

} // namespace
