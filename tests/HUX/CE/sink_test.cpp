// The service event sink: each event becomes one record posted to its window, with its own
// copies of the arguments; events arrive from many threads at once; nothing is posted for the
// local user or before the window is known, and a record nobody can receive is freed at once.
#include "CCOMEvents.h"
#include "CEEventRecords.h"
#include "CEMessages.h"
#include "CeServiceStubs.h"
#include "UiTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

namespace {

// What the receiving window saw: per message, the keys of the records (their first handle),
// each kept once; a second arrival of the same key counts as a duplicate.
struct Received {
  std::map<UINT, std::multiset<unsigned>> keys;
  int total = 0;
  std::function<void(UINT, WPARAM, LPARAM)> inspect;
};
Received *g_received = nullptr;

template <class Record> unsigned keyAndFree(WPARAM wParam, unsigned Record::*field) {
  auto *record = reinterpret_cast<Record *>(wParam);
  const unsigned key = record->*field;
  delete record;
  return key;
}

unsigned takeRecord(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MMS_EVENT) return keyAndFree(wParam, &LUM_MMS_TUserInfo::nId);
  if (message == WM_MMS_ERROR || message == WM_IMS_MESSAGEARRIVED) return unsigned(wParam);
  if (message == WM_RM_EVENT) return unsigned(wParam) * 1000 + unsigned(lParam);
  if (message == WM_MMS_NETCHANGE) {
    delete reinterpret_cast<CENetChangeRecord *>(wParam);
    return 0;
  }
  if (message == WM_SEC_AUTHREQUEST) return keyAndFree(wParam, &CEAuthRequestRecord::hUser);
  if (message == WM_SEC_AUTHSTATUS) return keyAndFree(wParam, &CEAuthStatusRecord::hUser);
  if (message == WM_FTS_STATUS) return keyAndFree(wParam, &CEFtsStatusRecord::hTransaction);
  if (message == WM_FTS_QUERY) return keyAndFree(wParam, &CEFtsQueryRecord::hTransaction);
  if (message == WM_FTS_SHAREDFILE_LIST) return keyAndFree(wParam, &CEFtsSharedFileListRecord::hUID);
  if (message == WM_FTS_SHAREDFILE_TRANS_START) return keyAndFree(wParam, &CEFtsSharedTransStartRecord::hTransaction);
  if (message == WM_FTS_SHAREDFILE_ERROR) return keyAndFree(wParam, &CEFtsSharedErrorRecord::hUID);
  if (message == WM_CHS_INVITATION) return keyAndFree(wParam, &CEChsInvitationRecord::hSession);
  if (message == WM_CHS_USERSTATUS) return keyAndFree(wParam, &CEChsUserStatusRecord::hSession);
  if (message == WM_CHS_MESSAGEARRIVED || message == WM_CHS_STATUSMESSAGE || message == WM_CHS_SUBJECTUPDATE)
    return keyAndFree(wParam, &CEChsTextRecord::hSession);
  if (message == WM_CHS_IMAGEARRIVED) return keyAndFree(wParam, &CEChsImageRecord::hSession);
  if (message == WM_PSS_PRINTINGSTATUS) return keyAndFree(wParam, &CEPssPrintingStatusRecord::hTransaction);
  if (message == WM_PDS_STARTSESSIONRESULT) {
    delete reinterpret_cast<CEPdsStartSessionRecord *>(wParam);
    return 0;
  }
  if (message == WM_PDS_QUERYREPLY) return keyAndFree(wParam, &CEPdsQueryReplyRecord::hPeer);
  if (message == WM_PDS_REQUESTFAILED) return keyAndFree(wParam, &CEPdsRequestFailedRecord::hPeer);
  if (message == WM_PDS_MEETINGREQUEST || message == WM_PDS_MEETINGREQUESTREPLY)
    return keyAndFree(wParam, &CEPdsMeetingRequestRecord::hPeer);
  ADD_FAILURE() << "unexpected message " << message;
  return 0;
}

LRESULT receiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= 0xC000 && g_received != nullptr) {
    if (g_received->inspect) g_received->inspect(message, wParam, lParam);
    g_received->keys[message].insert(takeRecord(message, wParam, lParam));
    ++g_received->total;
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

// A membership service that knows one peer's record; the sink asks it on the event's thread.
class KnownPeer : public CeStub_LUM_MMS_IService {
public:
  STDMETHODIMP QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP getRemoteUserInfo(unsigned int user, LUM_MMS_TUserInfo *info) override {
    *info = LUM_MMS_TUserInfo{};
    info->nId = user;
    info->wszFriendlyName[0] = u'P';
    ++calls;
    return S_OK;
  }
  std::atomic<int> calls{0};
};

class CESink : public uitest::UiTest {
protected:
  void SetUp() override {
    RegisterAppMessages();
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = receiverProc;
    windowClass.lpszClassName = TEXT("CESinkReceiver");
    RegisterClass(&windowClass);
    m_window = CreateWindowEx(0, TEXT("CESinkReceiver"), TEXT(""), WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                              nullptr);
    ASSERT_EQ(S_OK, CComObject<CCOMEvents>::CreateInstance(&m_sink));
    m_sink->AddRef();
    g_received = &m_received;
  }
  void TearDown() override {
    uihost::pump();
    g_received = nullptr;
    m_sink->Release();
    DestroyWindow(m_window);
    uitest::UiTest::TearDown();
  }
  // Serves the window until it has seen that many records (or a generous limit passed).
  void receive(int expected) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (m_received.total < expected && std::chrono::steady_clock::now() < limit) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      uihost::pump();
    }
  }

  // Every event that posts, with its key in the first handle; 22 messages.
  void fireAll(unsigned key) {
    LUM_MMS_TUserInfo user{};
    user.nId = key;
    LUM_FTS_TRequestInfo files[2] = {};
    LUM_FTS_TFileShareInfo shares[1] = {};
    LPWSTR names[1] = {const_cast<LPWSTR>(u"a.txt")};
    NEB_PDS_TAppInfo appointments[1] = {};
    NEB_PDS_TMeetingRequest request{};
    char16_t text[] = u"text";
    _LUM_MMS_IServiceEvents *mms = m_sink;
    _LUM_FTS_IServiceEvents *fts = m_sink;
    _LUM_CHS_IServiceEvents *chs = m_sink;
    _LUM_IMS_IServiceEvents *ims = m_sink;
    _NEB_PSS_IServiceEvents *pss = m_sink;
    _NEB_PDS_IServiceEvents *pds = m_sink;
    LUM_MMS_IResourceMgrListener *rm = m_sink;
    mms->onRemoteUserUpdate(&user, 1);
    mms->onError(LUM_MMS_EErrorCode(key));
    mms->onAuthenticationRequest(key, 1, 30);
    mms->onAuthenticationStatus(key, 1, 1, LUM_MMS_EAuthStatuses(0));
    mms->onNetworkChanged(text);
    fts->onFTSTransactionUpdate(key, 2, 1, 0, text, nullptr, LUM_FTS_EStatus(0), 50);
    fts->onFTSTransactionQuery(key, 2, 1, 2, files, 0, 30, text);
    fts->onSharedFileListUpdate(key, 1, shares, LUM_FTS_EFileShareStatus(0), text, 1);
    fts->onSharedFileTransactionStart(key, 2, 2, files);
    fts->onSharedFileTransactionError(LUM_FTS_EFileShareStatus(0), key, 1, names, 1);
    chs->onChatInvitation(key, 2, text, 30, 0);
    chs->onChatUserStatus(key, 2, LUM_CHS_EChatUserStatuses(0));
    chs->onMessageArrived(key, 2, text);
    chs->onStatusMsgArrived(key, 2, nullptr);
    chs->onImageArrived(key, 2, text, text);
    chs->onSubjectUpdate(key, 2, text);
    ims->onInstantMsgArrived();
    pss->onPrintingStatus(key, NEB_PSS_EPrintingStatus(0), text, 0, 10);
    pds->onQueryReply(key, 1, appointments);
    pds->onRequestFailed(key, NEB_PDS_ERequestFailedReason(0));
    pds->onMeetingRequest(key, &request, 3);
    rm->onResourceListUpdate(key, LUM_MMS_EResourceType(1));
  }

  HWND m_window = nullptr;
  CComObject<CCOMEvents> *m_sink = nullptr;
  Received m_received;
};

constexpr int kPostedPerRound = 22;

// Eight threads fire every posting event of the seven interfaces at once; each record arrives
// once, whole, and is freed by its receiver.
TEST_F(CESink, EventsFromEightThreadsArriveOnceEach) {
  KnownPeer peer;
  m_sink->setTargetWindow(m_window);
  m_sink->setMembershipService(&peer);
  constexpr unsigned kThreads = 8, kRounds = 25;
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t)
    threads.emplace_back([this, t] {
      for (unsigned round = 0; round < kRounds; ++round) fireAll(1 + t * kRounds + round);
    });
  for (std::thread &thread : threads) thread.join();
  receive(int(kThreads * kRounds) * kPostedPerRound);
  EXPECT_EQ(int(kThreads * kRounds) * kPostedPerRound, m_received.total);
  EXPECT_EQ(int(kThreads * kRounds), peer.calls.load());
  for (UINT message : {WM_MMS_EVENT, WM_SEC_AUTHSTATUS, WM_FTS_STATUS, WM_CHS_IMAGEARRIVED, WM_PDS_MEETINGREQUEST}) {
    const std::multiset<unsigned> &keys = m_received.keys[message];
    EXPECT_EQ(kThreads * kRounds, keys.size()) << message;
    EXPECT_EQ(keys.size(), std::set<unsigned>(keys.begin(), keys.end()).size()) << "duplicates of " << message;
  }
}

// The records carry copies of what was passed, nulls as nulls, an empty reply as no array,
// and a peer's record for an authentication status.
TEST_F(CESink, RecordsCopyTheirArguments) {
  KnownPeer peer;
  m_sink->setTargetWindow(m_window);
  m_sink->setMembershipService(&peer);
  std::map<UINT, std::string> seen;
  m_received.inspect = [&](UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_FTS_STATUS) {
      auto *r = reinterpret_cast<CEFtsStatusRecord *>(wParam);
      seen[message] = std::string(r->wszOrigFileName.isNull() ? "null" : "name") + "/" +
                      (r->wszCurrentFilePath.isNull() ? "null" : "path");
    } else if (message == WM_CHS_STATUSMESSAGE) {
      seen[message] = reinterpret_cast<CEChsTextRecord *>(wParam)->text.isNull() ? "null" : "text";
    } else if (message == WM_PDS_QUERYREPLY) {
      seen[message] = std::to_string(reinterpret_cast<CEPdsQueryReplyRecord *>(wParam)->pAppts.size());
    } else if (message == WM_SEC_AUTHSTATUS) {
      auto *r = reinterpret_cast<CEAuthStatusRecord *>(wParam);
      seen[message] = std::to_string(r->userInfo.nId) + char(r->userInfo.wszFriendlyName[0]);
    } else if (message == WM_FTS_SHAREDFILE_ERROR) {
      auto *r = reinterpret_cast<CEFtsSharedErrorRecord *>(wParam);
      seen[message] = std::to_string(r->fileNames.size()) + (r->fileNames.empty() ? "" : "a");
    }
  };
  char16_t name[] = u"report.txt";
  m_sink->onFTSTransactionUpdate(1, 2, 1, 0, name, nullptr, LUM_FTS_EStatus(0), 0);
  name[0] = u'X'; // the record keeps its own copy
  m_sink->onStatusMsgArrived(1, 2, nullptr);
  m_sink->onQueryReply(7, 0, nullptr);
  m_sink->onAuthenticationStatus(9, 1, 0, LUM_MMS_EAuthStatuses(0));
  LPWSTR names[1] = {name};
  m_sink->onSharedFileTransactionError(LUM_FTS_EFileShareStatus(0), 3, 1, names, 0);
  receive(5);
  EXPECT_EQ("name/null", seen[WM_FTS_STATUS]);
  EXPECT_EQ("null", seen[WM_CHS_STATUSMESSAGE]);
  EXPECT_EQ("0", seen[WM_PDS_QUERYREPLY]);
  EXPECT_EQ("9P", seen[WM_SEC_AUTHSTATUS]);
  EXPECT_EQ("1a", seen[WM_FTS_SHAREDFILE_ERROR]);
}

// Without a membership service the peer's record is all zero.
TEST_F(CESink, AnAuthenticationStatusWithoutMembershipCarriesAnEmptyRecord) {
  m_sink->setTargetWindow(m_window);
  unsigned id = 1;
  m_received.inspect = [&](UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_SEC_AUTHSTATUS) id = reinterpret_cast<CEAuthStatusRecord *>(wParam)->userInfo.nId;
  };
  m_sink->onAuthenticationStatus(9, 1, 0, LUM_MMS_EAuthStatuses(0));
  receive(1);
  EXPECT_EQ(0u, id);
}

// The local user's own update, and everything before the window is known, post nothing.
TEST_F(CESink, NothingForTheLocalUserOrBeforeTheWindow) {
  fireAll(5);
  m_sink->setTargetWindow(m_window);
  LUM_MMS_TUserInfo self{};
  self.nId = 0xFFFFFFFFu;
  m_sink->onRemoteUserUpdate(&self, 0);
  m_sink->onError(LUM_MMS_EErrorCode(1));
  receive(1);
  uihost::pump();
  EXPECT_EQ(1, m_received.total);
  EXPECT_EQ(1u, m_received.keys[WM_MMS_ERROR].size());
}

// A window that is gone takes nothing: the records are freed at once (the sanitizer build
// counts them).
TEST_F(CESink, RecordsForAWindowThatIsGoneAreFreed) {
  HWND gone = CreateWindowEx(0, TEXT("CESinkReceiver"), TEXT(""), WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                             nullptr);
  DestroyWindow(gone);
  m_sink->setTargetWindow(gone);
  fireAll(3);
  uihost::pump();
  EXPECT_EQ(0, m_received.total);
}

} // namespace
