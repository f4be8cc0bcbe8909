// Without its service every facade call answers neutrally and calls nothing.
#include <gtest/gtest.h>

#include "CGSI.h"
#include "LUM_CTime.h"

#include <functional>

namespace {

// Drives the client facade with no service behind it and pins what each call then gives back. A
// table pairs calls with expected numbers, one loop runs them, and the checks after it show that
// the shared arguments came through unchanged. Calls that answer through reference or pointer
// arguments follow one by one, with the variables mostly preset to something other than the
// expected answer. Both tests work on the one instance behind getInstance and end with release, so
// neither leaves its facade to the next.
TEST(FacadeWithoutServices, EveryWrapperAnswersNeutrally) {
  // No initialize call precedes the cases; that is what leaves the facade without services. The
  // reference holds only until the release at the end of the test.
  CGSI &gsi = *CGSI::getInstance();
  // Shared by several cases, which capture it by reference, and it must start empty: the check
  // after the loop takes any entry as one that a call added.
  CList<CString, LPCTSTR> texts;
  CList<UINT, UINT> handles;
  CUserInfoList acl;
  CStringArray files;
  // One entry, so the file, print and shared folder cases are not answered neutrally merely
  // because the list is empty. The test never creates this file.
  files.Add("/tmp/a");
  // Not zero, so that a call which reset the session number would show in the check after the
  // loop.
  UINT session = 3;
  LUM_MMS_TUserInfo info{};
  // Every answer is widened to long long, so that flags, counts, text lengths and result codes fit
  // one column. E_POINTER goes through the same cast on the expected side, so its sign extends
  // alike and the comparison holds.
  const struct {
    const char *name;
    // Building the table calls nothing; each lambda runs only in the loop below. The lambdas
    // capture the locals above by reference, so those must outlive the table.
    std::function<long long()> call;
    // Neutral is not always 0: getPublicStatus gives 2, getICSStatus -1, isICSClientConnected 1.
    // checkNotesDatabase answers through its flag, so its case starts the flag at 1 and expects 0.
    long long neutral;
  } cases[] = {
      {"getUserInfo", [&] { return (long long)gsi.getUserInfo(info); }, 0},
      {"getPublicStatus", [&] { return (long long)gsi.getPublicStatus(); }, 2},
      {"getHUidFromUid", [&] { unsigned h = 0; return (long long)gsi.getHUidFromUid((LPWSTR)u"x", &h); }, 1},
      {"addPeer", [&] { return (long long)gsi.addPeer("1.2.3.4"); }, 0},
      {"listGroups", [&] { return (long long)gsi.listGroups(texts); }, 0},
      {"listMembers", [&] { return (long long)gsi.listMembers("g", handles); }, 0},
      {"modifyGroupName", [&] { return (long long)gsi.modifyGroupName("a", "b"); }, 0},
      {"getNetworkList", [&] { return (long long)gsi.getNetworkList(texts, true); }, 0},
      {"getMaxNetworkNameLength", [&] { return (long long)gsi.getMaxNetworkNameLength(); }, 0},
      {"getCurrentNetwork", [&] { return (long long)gsi.getCurrentNetwork().GetLength(); }, 0},
      {"getEnableSharedFiles", [&] { return (long long)gsi.getEnableSharedFiles(); }, 0},
      {"isSecurityInstalled", [&] { return (long long)gsi.isSecurityInstalled(); }, 0},
      {"isValidCertificatePresent", [&] { return (long long)gsi.isValidCertificatePresent(); }, 0},
      {"getLanguage", [&] { LUM_MMS_ELanguage l{}; return (long long)gsi.getLanguage(&l); }, 1},
      {"isVCardPresent", [&] { return (long long)gsi.isVCardPresent(); }, 0},
      {"getResourceList", [&] { LUM_MMS_TSharedResource *r = nullptr; return (long long)gsi.getResourceList(LUM_MMS_EResourceType(0), &r); }, 0},
      {"getNewResourceHandle", [&] { return (long long)gsi.getNewResourceHandle(); }, 0},
      {"setHistoryOptions", [&] { char a = 1, b = 1, c = 1; return (long long)gsi.setHistoryOptions(&a, &b, &c, "", LUM_MMS_ELogInterval(0)); }, 0},
      {"getNextInstantMessage", [&] { UINT s = 0; bool a = true; CString t, i, th; return (long long)gsi.getNextInstantMessage(s, a, t, i, th); }, 0},
      {"userCanViewEnhancedMsgs", [&] { return (long long)gsi.userCanViewEnhancedMsgs(3); }, 0},
      {"createNewChatSession", [&] { return (long long)gsi.createNewChatSession(handles, "s", session); }, 0},
      {"exitChatSession", [&] { return (long long)gsi.exitChatSession(session); }, 0},
      {"checkInternetAvailability", [&] { return (long long)gsi.checkInternetAvailability(); }, (long long)E_POINTER},
      {"switchOutOfInstantNetwork", [&] { return (long long)gsi.switchOutOfInstantNetwork(); }, (long long)E_POINTER},
      {"processCardEvent", [&] { return (long long)gsi.processCardEvent(NEB_VREN_ECardEvent(0)); }, (long long)E_POINTER},
      {"startFileTransaction", [&] { return (long long)gsi.startFileTransaction(handles, files, "m", session); }, 0},
      {"checkTransferInProgress", [&] { return (long long)gsi.checkTransferInProgress(); }, 0},
      {"isPrinterSharingEnabled", [&] { return (long long)gsi.isPrinterSharingEnabled(); }, 0},
      {"sendPrintRequest", [&] { return (long long)gsi.sendPrintRequest(3, files, session); }, -1},
      {"isCalendarEnabled", [&] { return (long long)gsi.isCalendarEnabled(); }, 0},
      {"isNORSAvailable", [&] { return (long long)gsi.isNORSAvailable(); }, 0},
      {"startReplication", [&] { CList<NEB_CDBInfo, const NEB_CDBInfo &> d; return (long long)gsi.startReplication(handles, d, 1, LUM_CTime(), texts, texts); }, -1},
      {"isICSAvailable", [&] { return (long long)gsi.isICSAvailable(); }, 0},
      {"isICSClientConnected", [&] { return (long long)gsi.isICSClientConnected(); }, 1},
      {"getICSStatus", [&] { return (long long)gsi.getICSStatus(); }, -1},
      {"getICSError", [&] { return (long long)gsi.getICSError(); }, -1},
      {"getICSState", [&] { return (long long)gsi.getICSState(0, texts); }, 0},
      {"isNetMeetingAvailable", [&] { return (long long)gsi.isNetMeetingAvailable(); }, 0},
      {"sendNetMeetingRequest", [&] { return (long long)gsi.sendNetMeetingRequest(handles, session); }, 0},
      {"getNetMeetingOptions", [&] { char a = 0; int t = 0; return (long long)gsi.getNetMeetingOptions(a, t); }, 0},
      {"getLocalCertificateInfo", [&] { return (long long)gsi.getLocalCertificateInfo(nullptr); }, 1},
      {"removeFromGroupsAndACLs", [&] { return (long long)gsi.removeFromGroupsAndACLs(3); }, 1},
      {"startAuthentication", [&] { unsigned t = 0; return (long long)gsi.startAuthentication(3, &t); }, 1},
      {"getPeerResourceInfo", [&] { return (long long)gsi.getPeerResourceInfo(3, 4, nullptr); }, 0},
      {"isPeerSharingResourceType", [&] { return (long long)gsi.isPeerSharingResourceType(3, LUM_MMS_EResourceType(0)); }, 0},
      {"getPeerResourceList", [&] { LUM_MMS_TSharedResource *r = nullptr; return (long long)gsi.getPeerResourceList(3, LUM_MMS_EResourceType(0), &r); }, 0},
      {"getSessionImages", [&] { int n = 0; LPWSTR *i = nullptr; return (long long)gsi.getSessionImages(session, &n, &i); }, 0},
      {"switchIntoInstantNetwork", [&] { return (long long)gsi.switchIntoInstantNetwork(1); }, (long long)E_POINTER},
      {"getInstantNetworksState", [&] { return (long long)gsi.getInstantNetworksState(nullptr); }, (long long)E_POINTER},
      {"loadNetworksFromFile", [&] { return (long long)gsi.loadNetworksFromFile(nullptr); }, (long long)E_POINTER},
      {"getNextNetwork", [&] { int n = 0; return (long long)gsi.getNextNetwork(NEB_VREN_ENetworkStatus(0), 0, &n); }, (long long)E_POINTER},
      {"deleteNetwork", [&] { return (long long)gsi.deleteNetwork(1); }, (long long)E_POINTER},
      {"commitNetworksToStore", [&] { return (long long)gsi.commitNetworksToStore(); }, (long long)E_POINTER},
      {"handleFileSaveAs", [&] { return (long long)gsi.handleFileSaveAs(session, "x"); }, 0},
      {"getSharedFileList", [&] { return (long long)gsi.getSharedFileList(session, "f", 1); }, 0},
      {"isSharedFolderWriteable", [&] { return (long long)gsi.isSharedFolderWriteable(); }, 0},
      {"startSharedFolderPut", [&] { return (long long)gsi.startSharedFolderPut(acl, files, "d", session); }, 0},
      {"getDefaultPrinter", [&] { return (long long)gsi.getDefaultPrinter().GetLength(); }, 0},
      {"requestFreeBusyTime", [&] { return (long long)gsi.requestFreeBusyTime(SYSTEMTIME{}, SYSTEMTIME{}); }, 0},
      {"sendMeetingRequest", [&] { NEB_PDS_TMeetingRequest r{}; return (long long)gsi.sendMeetingRequest(r, handles); }, 0},
      {"checkNotesDatabase", [&] { char f = 1; NEB_CDBInfo d; gsi.checkNotesDatabase(d, f); return (long long)f; }, 0},
      {"isNORSTransactionRunning", [&] { return (long long)gsi.isNORSTransactionRunning(); }, 0},
      {"getICSHostUser", [&] { UINT h = 0; return (long long)gsi.getICSHostUser(h); }, 0},
      {"isICSHosting", [&] { return (long long)gsi.isICSHosting(); }, 0},
      {"getNetMeetingParticipants", [&] { return (long long)gsi.getNetMeetingParticipants(1, handles); }, 0},
  };
  // EXPECT rather than ASSERT, so one wrong answer does not hide the later ones; the name tells
  // which row failed.
  for (const auto &c : cases)
    EXPECT_EQ(c.neutral, c.call()) << c.name;
  // Covers listGroups, getNetworkList, getICSState and startReplication, which were all handed
  // this list.
  EXPECT_TRUE(texts.IsEmpty());
  EXPECT_TRUE(handles.IsEmpty());
  EXPECT_EQ(3u, session);

  // Lists the caller gave stay as they were; the connection sharing lists are emptied first.
  CList<CString, LPCTSTR> printers;
  // One entry tells both kinds of change apart: a cleared list would count 0, an appended one 2 or
  // more.
  printers.AddTail("kept");
  gsi.getPrinters(printers);
  gsi.getPrintableFileTypes(printers);
  EXPECT_EQ(1, printers.GetCount());
  CString folder = "kept";
  char sharedWithEveryone = 1;
  // The two outputs behave differently: the folder text keeps its old value, while the flag goes
  // from 1 to 0.
  gsi.getSharedFolder(folder, sharedWithEveryone);
  EXPECT_STREQ("kept", folder);
  EXPECT_EQ(0, sharedWithEveryone);

  CString title;
  gsi.getNotesDatabaseTitle("a.nsf", title);
  // Here the neutral answer is a fixed text, not an empty or untouched string.
  EXPECT_STREQ("Error Looking Up Database Name", title);
  // All four values start different from what is expected (0 against 30, 0 against 2, true against
  // false, false against true), so a call that wrote nothing would fail.
  int timeout = 0, maxUsers = 0;
  bool autoAccept = true, everyone = false;
  gsi.getICSOptions(timeout, maxUsers, autoAccept, everyone, acl);
  EXPECT_EQ(30, timeout);
  EXPECT_EQ(2, maxUsers);
  EXPECT_FALSE(autoAccept);
  EXPECT_TRUE(everyone);
  EXPECT_TRUE(acl.IsEmpty());
  // Preset to 5, so the zeros below can only come from the call.
  char high = 5;
  int seconds = 5;
  gsi.getSecurityOptions(&high, &seconds);
  EXPECT_EQ(0, high);
  EXPECT_EQ(0, seconds);
  // Ends the shared instance, so gsi must not be used after this line.
  CGSI::release();
}

// Takes an instance, releases it and asks again: getInstance must make a facade on demand, and the
// new one must hold neither of the two services asked for. The two pointers are not compared,
// since a new object may be given the address of the old one.
TEST(FacadeWithoutServices, ReleaseGivesANewEmptyFacade) {
  CGSI *first = CGSI::getInstance();
  ASSERT_NE(nullptr, first);
  CGSI::release();
  CGSI *second = CGSI::getInstance();
  // ASSERT, because the next two checks go through this pointer.
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(nullptr, second->getVRENService());
  EXPECT_EQ(nullptr, second->getResourceManager());
  CGSI::release();
}

} // namespace
