// The twelve service event sinks: every event of each, fired from eight threads at once into a
// recorder window on its own user-interface thread, arrives once as its message with the
// event's fields; events the client does not show post nothing; a record whose window is gone
// is freed (the sanitizer build finds it otherwise).
#include <gtest/gtest.h>

#include "CCHSEvents.h"
#include "CFTSEvents.h"
#include "CICSEvents.h"
#include "CIMSEvents.h"
#include "CMMSEvents.h"
#include "CNISEvents.h"
#include "CNORSEvents.h"
#include "CPDSEvents.h"
#include "CPSSEvents.h"
#include "CResourceMgrEvents.h"
#include "CVRENEvents.h"
#include "CWBSEvents.h"
#include "EngineRecorder.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Turns the UTF-8 literals of the tests into the UTF-16 strings that the sinks' methods take.
// Names outside ASCII are therefore written as UTF-8 byte escapes.
std::u16string w(const char *text) { return win32::toUtf16(text); }

// Builds a sink and points it at the window it has to post to. CreateInstance hands back an object
// with a reference count of zero, so the CComPtr made in the return statement takes the first
// reference, and the sink lives until the last such pointer lets go. The window is set before the
// pointer is handed out, so no event can be fired at a sink without its target.
template <class Sink> CComPtr<Sink> makeSink(HWND window) {
  CComObject<Sink> *sink = nullptr;
  EXPECT_EQ(S_OK, CComObject<Sink>::CreateInstance(&sink));
  sink->setWindow(window);
  return CComPtr<Sink>(sink);
}

// One row of the test table: a call into a sink and the line the recorder must hold for it. The
// call is run many times and from several threads at once, so it must not change the data it
// passes.
struct Event {
  std::function<void()> fire;
  std::string expected; // empty: the event posts nothing
};

// Holds one recorder window and the twelve sinks that post to it, so the messages of different
// sinks land in one common list. GoogleTest builds a new fixture for each test, so destroying the
// window in one test leaves the other test's recorder alone.
class Sinks : public ::testing::Test {
protected:
  void SetUp() override {
    chs = makeSink<CCHSEvents>(recorder.hwnd());
    fts = makeSink<CFTSEvents>(recorder.hwnd());
    ics = makeSink<CICSEvents>(recorder.hwnd());
    ims = makeSink<CIMSEvents>(recorder.hwnd());
    mms = makeSink<CMMSEvents>(recorder.hwnd());
    nis = makeSink<CNISEvents>(recorder.hwnd());
    nors = makeSink<CNORSEvents>(recorder.hwnd());
    pds = makeSink<CPDSEvents>(recorder.hwnd());
    pss = makeSink<CPSSEvents>(recorder.hwnd());
    rm = makeSink<CResourceMgrEvents>(recorder.hwnd());
    vren = makeSink<CVRENEvents>(recorder.hwnd());
    wbs = makeSink<CWBSEvents>(recorder.hwnd());
  }

  // Builds the table of calls with their expected lines. The calls capture this and reach the
  // sinks through the fixture, so they must not be run after the fixture is gone.
  std::vector<Event> events();

  // Declared ahead of the sinks because members are destroyed in reverse order: the sinks are
  // released first, and the window they post to goes last.
  testsupport::EngineRecorder recorder;
  CComPtr<CCHSEvents> chs;
  CComPtr<CFTSEvents> fts;
  CComPtr<CICSEvents> ics;
  CComPtr<CIMSEvents> ims;
  CComPtr<CMMSEvents> mms;
  CComPtr<CNISEvents> nis;
  CComPtr<CNORSEvents> nors;
  CComPtr<CPDSEvents> pds;
  CComPtr<CPSSEvents> pss;
  CComPtr<CResourceMgrEvents> rm;
  CComPtr<CVRENEvents> vren;
  CComPtr<CWBSEvents> wbs;
};

// Makes a file record for the transfer events. isDir is stored as given, which lets the table pass
// 2 as well as 0 and check how the sink reads it.
LUM_FTS_TRequestInfo item(unsigned int size, const char *name, unsigned char isDir) {
  // Zeroing the record also ends the name: the copy below brings no terminator, so the name has to
  // be shorter than the array.
  LUM_FTS_TRequestInfo info{};
  info.lFileSize = size;
  std::u16string wide = w(name);
  std::copy(wide.begin(), wide.end(), info.wszFileName);
  info.bIsDir = isDir;
  return info;
}

// Makes one row of a shared-folder listing. The size is fixed at 7, which is the 7 in the expected
// entries such as [new:7:New:0:1]; the two flags are stored raw so that values other than 0 and 1
// can be tried.
LUM_FTS_TFileShareInfo entry(const char *name, unsigned char isDir, unsigned char sub, LUM_FTS_EFileStatus status) {
  LUM_FTS_TFileShareInfo info{};
  info.isDir = isDir;
  info.hasSubFolder = sub;
  info.lFileSize = 7;
  std::u16string wide = w(name);
  std::copy(wide.begin(), wide.end(), info.wszFileName);
  info.status = status;
  return info;
}

// The arguments are static because the calls run after this method has returned. A lambda does not
// copy static variables but refers to them, so the pointers it passes stay valid for both tests.
// The assignments to them run again on each call of this method, with the same values, and must be
// finished before threads start firing.
std::vector<Event> Sinks::events() {
  static std::u16string subject = w("Plan \xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80"), text = w("hello"),
                        folder = w("/srv/share"), a = w("a.txt"), b = w("b.txt"), nsf1 = w("a.nsf"),
                        nsf2 = w("C:\\a\\b\\c.nsf"), statsName = w("mail.nsf"), user = w("Anna");
  // These arrays point into the buffers of the static strings above, so those strings must not be
  // resized or reassigned afterwards.
  static LPWSTR names[] = {a.data(), b.data()};
  static LPWSTR paths[] = {nsf1.data(), nsf2.data()};
  // Both sizes are the largest 32-bit value, 4294967295. Their sum, 8589934590, no longer fits in
  // 32 bits, so a total kept in 32 bits would give a wrong line.
  static LUM_FTS_TRequestInfo big[] = {item(0xFFFFFFFFu, "one", 0), item(0xFFFFFFFFu, "two", 2)};
  // The flags are mixed to show that in listings just the value 1 counts as set. "new" has folder
  // flag 2 and subfolder flag 1 and is expected as 0:1; "same" has 1 and 2 and is expected as 1:0.
  // In request records, by contrast, a folder flag of 2 is expected as 1.
  static LUM_FTS_TFileShareInfo listing[] = {entry("new", 2, 1, LUM_FTS_EFileStatus_NEW),
                                             entry("same", 1, 2, LUM_FTS_EFileStatus_NOCHANGE),
                                             entry("changed", 0, 0, LUM_FTS_EFileStatus_MODIFIED)};
  static NEB_PSS_TFileInfo printFiles[1] = {};
  printFiles[0].dwSize = 12;
  std::u16string printName = w("doc.pdf");
  std::copy(printName.begin(), printName.end(), printFiles[0].wszName);
  static LUM_NORS_TUserStats userStats{};
  userStats.nValue = 4;
  std::copy(user.begin(), user.end(), userStats.wszName);
  // The counters get the different values 1 to 6, so two counters that were swapped or left out
  // would change the expected text 4:Anna:1:2:3:4:5:6.
  for (int c = 0; c < 6; ++c)
    userStats.aCounters[c] = c + 1;
  // The database record points to the one user record above, which is static too, so the nested
  // pointer is still good when the event is fired.
  static LUM_NORS_TDatabaseStats dbStats{};
  std::copy(statsName.begin(), statsName.end(), dbStats.wszName);
  dbStats.nUsers = 1;
  dbStats.pUsers = &userStats;
  // The id 0xFFFFFFFF is -1 when read as a signed number. The update for that record is expected
  // to post nothing, while id 5 is reported with its name.
  static LUM_MMS_TUserInfo known{}, dropped{};
  known.nId = 5;
  std::copy(user.begin(), user.end(), known.wszFriendlyName);
  dropped.nId = 0xFFFFFFFFu;
  // The data is a string literal with its const cast away, so whoever receives the event must not
  // write through the pointer. The length 3 is passed separately and leaves out the literal's
  // terminator.
  static NEB_WBS_TEvent stroke{3, NEB_WBS_EEventTypes_ACTION, 4, 5, 6, 3, reinterpret_cast<unsigned char *>(const_cast<char *>("xyz"))};
  static NEB_WBS_TEvent empty{3, NEB_WBS_EEventTypes_CLEAR_PAGE, 4, 5, 7, 0, nullptr};
  static NEB_PDS_TMeetingRequest meeting{};
  std::copy(text.begin(), text.end(), meeting.wszSubject);
  // The entries stay zeroed, since the expected line shows just how many arrive: count=2 and
  // list=2.
  static NEB_PDS_TAppInfo appts[2] = {};
  static std::u16string vcard = w("/tmp/card.vcf");

  // The same UTF-8 bytes as in subject. The recorder's line must match them, so the text has to
  // survive the way to UTF-16 and back, including the four-byte character, which takes two UTF-16
  // units.
  const std::string subjectText = "Plan \xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80";
  // Besides plain values the rows cover the edges. A null text is expected as an empty one, and a
  // count of -1 with a null list as an empty list. A char of 0xFF must come out as 255 and not as
  // -1. For the largest size, compression 1 turns 4294967295 into 8589934590, while 2 leaves it as
  // it is. Some events share a message and differ in one field: a client's disconnect and connect
  // are told apart by 0 and 1, a chat message and a status message by status=0 and status=1.
  return {
      // chat
      {[=, this] { chs->onChatInvitation(1, 2, subject.data(), 30, 1); }, "WM_CHS_INVITE session=1 sender=2 timeout=30 multi=1 subject=" + subjectText},
      {[=, this] { chs->onChatInvitation(1, 2, nullptr, 30, char(0xFF)); }, "WM_CHS_INVITE session=1 sender=2 timeout=30 multi=255 subject="},
      {[=, this] { chs->onChatUserStatus(1, 2, LUM_CHS_EChatUserStatuses(3)); }, "WM_CHS_USERSTATUS session=1 user=2 status=3"},
      {[=, this] { chs->onMessageArrived(1, 2, text.data()); }, "WM_CHS_MESSAGE session=1 user=2 status=0 text=hello"},
      {[=, this] { chs->onStatusMsgArrived(1, 2, nullptr); }, "WM_CHS_MESSAGE session=1 user=2 status=1 text="},
      {[=, this] { chs->onImageArrived(1, 2, a.data(), text.data()); }, "WM_CHS_IMAGE session=1 user=2 file=a.txt text=hello"},
      {[=, this] { chs->onToolAdded(1, 9, _LUM_CHS_EToolIds(1)); }, "WM_CHS_TOOL_ADDED session=1 tool=1"},
      {[=, this] { chs->onSubjectUpdate(1, 2, subject.data()); }, "WM_CHS_SUBJECT_UPDATE session=1 user=2 subject=" + subjectText},
      // file transfer: totals past 32 bits, compression exactly 1 doubles, 2 does not, isDir 2 is a folder
      {[=, this] { fts->onFTSTransactionUpdate(7, 2, 1, 0, a.data(), folder.data(), LUM_FTS_EStatus(2), 50); },
       "WM_FTS_UPDATE transaction=7 status=2 user=2 index=0 percent=50 path=/srv/share name=a.txt"},
      {[=, this] { fts->onFTSTransactionQuery(7, 2, 1, 2, big, 1, 60, text.data()); },
       "WM_FTS_QUERY sender=2 transaction=7 items=2 total=8589934590 largest=8589934590 timeout=60 message=hello files=[one:4294967295:0][two:4294967295:1] authenticated=1"},
      {[=, this] { fts->onFTSTransactionQuery(8, 2, 0, 2, big, 2, 60, nullptr); },
       "WM_FTS_QUERY sender=2 transaction=8 items=2 total=8589934590 largest=4294967295 timeout=60 message= files=[one:4294967295:0][two:4294967295:1] authenticated=0"},
      {[=, this] { fts->onFTSTransactionQuery(9, 2, 0, 0, nullptr, 1, 60, nullptr); },
       "WM_FTS_QUERY sender=2 transaction=9 items=0 total=0 largest=0 timeout=60 message= files= authenticated=0"},
      {[=, this] { fts->onSharedFileListUpdate(2, 3, listing, LUM_FTS_EFileShareStatus(0), folder.data(), 2); },
       "WM_FTS_SHAREDFILES_UPDATE peer=2 entries=3 status=0 writeable=0 folder=/srv/share list=[new:7:New:0:1][same:7::1:0][changed:7:Modified:0:0]"},
      {[=, this] { fts->onSharedFileListUpdate(2, -1, nullptr, LUM_FTS_EFileShareStatus(1), nullptr, 1); },
       "WM_FTS_SHAREDFILES_UPDATE peer=2 entries=-1 status=1 writeable=1 folder= list="},
      {[=, this] { fts->onSharedFileTransactionStart(10, 2, 2, big); },
       "WM_FTS_SHAREDFILES_START sender=2 transaction=10 items=2 total=0 largest=0 timeout=-1 message= files=[one:4294967295:0][two:4294967295:1]"},
      {[=, this] { fts->onSharedFileTransactionError(LUM_FTS_EFileShareStatus(3), 2, 2, names, 2); },
       "WM_FTS_SHAREDFILES_ERROR status=3 peer=2 files=2 normal=1 names=[a.txt][b.txt]"},
      {[=, this] { fts->onSharedFolderPutQuery(11, 2, 1, big, 1, 30, text.data(), folder.data()); },
       "WM_FTS_SHAREDFILES_PUT sender=2 transaction=11 items=1 total=4294967295 largest=8589934590 timeout=30 message=hello files=[one:4294967295:0] destination=/srv/share"},
      {[=, this] { fts->onSharedFileListProgress(2, 40); }, "WM_FTS_SHAREDFILELISTPROGRESS 2 40"},
      // connection sharing: the request value is sign-extended
      {[=, this] { ics->onRequest(4, -3); }, "WM_ICS_REQUEST 4 -3"},
      {[=, this] { ics->onRequestCancel(5); }, "WM_ICS_REQUEST_CANCEL 5 0"},
      {[=, this] { ics->onStatus(6); }, "WM_ICS_STATUS 6 0"},
      {[=, this] { ics->onHostDisconnect(4, 2); }, "WM_ICS_HOST_DISCONNECT host=4 reason=2"},
      {[=, this] { ics->onClientDisconnect(8); }, "WM_ICS_CLIENT_CONNECT 8 0"},
      {[=, this] { ics->onClientConnect(8); }, "WM_ICS_CLIENT_CONNECT 8 1"},
      {[=, this] { ics->onInvokePager(); }, "WM_ICS_INVOKE_PAGER 0 0"},
      // sticky notes and the middleware facade
      {[=, this] { ims->onInstantMsgArrived(); }, "WM_IMS_UPDATE 0 0"},
      {[=, this] { vren->onCardCtrlStatus(NEB_VREN_ECardCtrlStatus(29)); }, "WM_VREN_CARD_CONTROL_STATUS 29 0"},
      {[=, this] { vren->onCardEvent(NEB_VREN_ECardEvent(1)); }, "WM_VREN_WIRELESS_CARD_AVAILABILITY 1 0"},
      {[=, this] { vren->onInternetAvailability(char(0xFF)); }, "WM_VREN_INTERNET_AVAILABILITY 255 0"},
      // membership: id -1, error code 3 and the unshown events post nothing
      {[=, this] { mms->onRemoteUserUpdate(&known, 1); }, "WM_MMS_UPDATE id=5 status=0 name=Anna"},
      {[=, this] { mms->onRemoteUserUpdate(&dropped, 1); }, ""},
      {[=, this] { mms->onUserAttributeUpdate(5, text.data(), text.data(), text.data()); }, ""},
      {[=, this] { mms->onError(LUM_MMS_EErrorCode(1)); }, "WM_MMS_LOCALCERTINVALID 0 0"},
      {[=, this] { mms->onError(LUM_MMS_EErrorCode(2)); }, "WM_REMOTE_CONNECTIONFAILED 0 0"},
      {[=, this] { mms->onError(LUM_MMS_EErrorCode(6)); }, "WM_MMS_DUPLICATE_UID 0 0"},
      {[=, this] { mms->onError(LUM_MMS_EErrorCode(3)); }, ""},
      {[=, this] { mms->onAuthenticationRequest(5, 12, 45); }, "WM_MMS_SECURITYREQUEST user=5 transaction=12 timeout=45"},
      {[=, this] { mms->onAuthenticationStatus(5, 12, 1, LUM_MMS_EAuthStatuses(2)); },
       "WM_MMS_SECURITYSTATUS user=5 transaction=12 initiator=1 status=2 info=0:"},
      {[=, this] { mms->onNetworkInvitation(5, 1, text.data(), 30); }, ""},
      {[=, this] { mms->onNetworkInvitationStatus(5, 1, 0, LUM_MMS_ENetworkStatuses(1)); }, ""},
      {[=, this] { mms->onNetworkChanged(subject.data()); }, "WM_MMS_NETWORKCHANGE name=" + subjectText},
      {[=, this] { mms->onNetworkChanged(nullptr); }, "WM_MMS_NETWORKCHANGE name="},
      {[=, this] { mms->onDetailedError(LUM_MMS_EErrorType(1), 77, 2, names); }, "WM_MMS_GENERICERROR type=1 code=77 params=[a.txt][b.txt]"},
      {[=, this] { mms->onDetailedError(LUM_MMS_EErrorType(2), 78, 0, names); }, "WM_MMS_GENERICERROR type=2 code=78 params="},
      {[=, this] { mms->onDetailedError(LUM_MMS_EErrorType(2), 79, -1, nullptr); }, "WM_MMS_GENERICERROR type=2 code=79 params="},
      // meeting invitations
      {[=, this] { nis->onInvitation(1, 2, 3); }, "WM_NIS_INVITE 1 2 3"},
      {[=, this] { nis->onStatus(1, 2, 4); }, "WM_NIS_STATUS 1 2 4"},
      // Notes replication: modes, display forms, statistics only with code 39
      {[=, this] { nors->onRequest(0, 2, 2, paths, 9, text.data()); }, "WM_NORS_REQUEST peer=2 mode=1 databases=2 value=9 noText=0 paths=[a.nsf][...\\b\\c.nsf]"},
      {[=, this] { nors->onRequest(5, 2, 0, nullptr, 9, nullptr); }, "WM_NORS_REQUEST peer=2 mode=0 databases=0 value=9 noText=1 paths="},
      {[=, this] { nors->onUpdate(39, 1, 2, nsf2.data(), 3, 1, &dbStats); },
       "WM_NORS_UPDATE code=39 value=1 second=2 third=3 text=...\\b\\c.nsf stats=[mail.nsf 4:Anna:1:2:3:4:5:6]"},
      {[=, this] { nors->onUpdate(39, 1, 2, nullptr, 3, 0, nullptr); }, "WM_NORS_UPDATE code=39 value=1 second=2 third=3 text= stats="},
      {[=, this] { nors->onUpdate(38, 1, 2, nsf1.data(), 3, 1, &dbStats); }, "WM_NORS_UPDATE code=38 value=1 second=2 third=3 text=a.nsf stats="},
      {[=, this] { nors->onClockSync(4); }, "WM_NORS_CLOCK_SYNC 4 0"},
      // calendar
      {[=, this] { pds->onStartSessionResult(NEB_PDS_EStartSessionResult(1)); }, "WM_PDS_START_RESULT 1 0"},
      {[=, this] { pds->onQueryReply(2, 2, appts); }, "WM_PDS_QUERY_REPLY peer=2 count=2 list=2"},
      {[=, this] { pds->onQueryReply(2, -1, nullptr); }, "WM_PDS_QUERY_REPLY peer=2 count=-1 list=0"},
      {[=, this] { pds->onRequestFailed(2, NEB_PDS_ERequestFailedReason(3)); }, "WM_PDS_REQUEST_FAILED 2 3"},
      {[=, this] { pds->onMeetingRequest(2, &meeting, 44); }, "WM_PDS_MEETING_REQUEST peer=2 value=44 subject=hello"},
      {[=, this] { pds->onMeetingRequestReply(2, NEB_PDS_EMeetingRequestReply(1), &meeting); }, "WM_PDS_MEETING_REPLY peer=2 value=1 subject=hello"},
      {[=, this] { pds->onTransferVCard(NEB_PDS_ERequestFailedReason(0), vcard.data(), 99); }, "WM_PDS_VCARD_TRANSFER result=0 transfer=99 name=/tmp/card.vcf"},
      {[=, this] { pds->onTransferVCard(NEB_PDS_ERequestFailedReason(3), nullptr, 98); }, "WM_PDS_VCARD_TRANSFER result=3 transfer=98 name="},
      // printer sharing
      {[=, this] { pss->onPrintingRequest(3, 2, 60, 1, printFiles); }, "WM_PSS_REQUEST peer=2 transaction=3 files=1 timeout=60 list=[doc.pdf:12:0]"},
      {[=, this] { pss->onPrintingRequest(3, 2, 60, 0, nullptr); }, "WM_PSS_REQUEST peer=2 transaction=3 files=0 timeout=60 list="},
      {[=, this] { pss->onPrintingStatus(3, NEB_PSS_EPrintingStatus(1), nullptr, 0, 100); }, "WM_PSS_STATUS transaction=3 status=1 index=0 percent=100 file="},
      // resource manager: the share request status is the plain WM_USER
      {[=, this] { rm->onResourceListUpdate(2, LUM_MMS_EResourceType(1)); }, "WM_RM_EVENT 2 1"},
      {[=, this] { rm->onConnectStatus(1, 2, 3, LUM_MMS_EResourceConnStatus(4)); }, "WM_RM_RESOURCE_CONNECT_STATUS 1 2 3 4"},
      {[=, this] { rm->onShareRequestStatus(1, 3, LUM_MMS_ENetworkShareType(1), LUM_MMS_EShareRequestType(0), LUM_MMS_EShareRequestStatus(2)); },
       "WM_USER 1 3 1 0 2"},
      // whiteboard: the record carries its own copy of the data, also of no data
      {[=, this] { wbs->onWBSEvent(&stroke); }, "WM_WBS_EVENT session=3 type=0 user=4 page=5 action=6 bytes=3 data=xyz own=1"},
      {[=, this] { wbs->onWBSEvent(&empty); }, "WM_WBS_EVENT session=3 type=1 user=4 page=5 action=7 bytes=0 data= own=1"},
  };
}

// Fires the whole table from each thread and compares the recorder's lines by number, not by
// order, because the threads' messages may interleave in a different way on each run.
TEST_F(Sinks, EveryEventFromEightThreadsArrivesOnceAsItsRecord) {
  std::vector<Event> all = events();
  constexpr int kThreads = 8;
  // Counts the rows that must post, so that the expected total is this number times 8. Rows with
  // an empty expected line are fired too and would raise the total if they posted.
  size_t posting = 0;
  for (const Event &event : all)
    posting += event.expected.empty() ? 0 : 1;
  std::vector<std::thread> threads;
  // The threads share the table by reference and just read it. They are joined before it goes out
  // of scope, which is what makes the reference valid.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&all] {
      for (const Event &event : all)
        event.fire();
    });
  // After the joins no further event is fired, but messages may still be queued for the recorder's
  // own thread, hence the wait that follows.
  for (std::thread &thread : threads)
    thread.join();
  ASSERT_TRUE(recorder.waitForCount(posting * kThreads)) << recorder.count() << " of " << posting * kThreads;
  std::vector<std::string> lines = recorder.lines();
  // Compares the exact number, so a surplus line recorded by now fails the test, for instance one
  // from an event that should post nothing. Such a line would not be noticed by the loop below,
  // which looks just for the expected texts.
  EXPECT_EQ(posting * kThreads, lines.size());
  for (const Event &event : all) {
    if (event.expected.empty())
      continue;
    // Rows may share the same expected text, so the number is summed over the table: one row with
    // the text makes 8, two rows would make 16. A fixed 8 would fail as soon as a second row with
    // the same line was added.
    size_t expectedTimes = 0;
    for (const Event &other : all)
      expectedTimes += other.expected == event.expected ? kThreads : 0;
    // Whole lines are compared, so a single wrong field makes the line count as missing, and a
    // lost or doubled message shows as a wrong number.
    EXPECT_EQ(expectedTimes, size_t(std::count(lines.begin(), lines.end(), event.expected))) << event.expected;
  }
}

// The recorder's window is gone: every post fails and the sink frees the record at once
// (LeakSanitizer checks it in the sanitizer build).
TEST_F(Sinks, RecordsPostedToADestroyedWindowAreFreed) {
  std::vector<Event> all = events();
  // The sinks still hold the handle given to them in SetUp, so the events below go through the
  // same path as before, up to a post that has no window to go to.
  recorder.destroy();
  for (const Event &event : all)
    event.fire();
  // This shows just that nothing was recorded. A record that was not freed would not change the
  // count.
  EXPECT_EQ(0u, recorder.count());
}

// A display form keeps the last two parts of a Notes path.
TEST(NotesPaths, DisplayForm) {
  // The cases fix where the path is cut: at the second backslash from the end, so C:\a\b\c.nsf
  // keeps \b\c.nsf behind the dots. With a single backslash the cut is there, and data\a.nsf loses
  // its folder name and becomes ...\a.nsf. Without a backslash the text, even an empty one, stays
  // as it is and gets no dots.
  const struct {
    const char *path, *shown;
  } cases[] = {{"a.nsf", "a.nsf"},
               {"C:\\a\\b\\c.nsf", "...\\b\\c.nsf"},
               {"C:\\notes\\data\\mail\\a.nsf", "...\\mail\\a.nsf"},
               {"data\\a.nsf", "...\\a.nsf"},
               {"", ""}};
  // EXPECT_STREQ compares the characters and not the pointers. The input path is added to the
  // message so that a failure names its case.
  for (const auto &c : cases)
    EXPECT_STREQ(c.shown, static_cast<LPCTSTR>(CNORSEvents::displayForm(c.path))) << c.path;
}

} // namespace
