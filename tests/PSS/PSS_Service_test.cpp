// The printer sharing service over the fake middleware, with the membership service beside it
// in the same process: start and settings, the sending side's jobs and every report a printing
// peer can make, and (desktop build) the printing side with a recording print server in place
// of the system's, against well-behaved and hostile requesters.
#include "LUM_MMS_TACLEntry.h"
#include "MmsTestSupport.h"
#include "NEB_PSS_CService.h"
#include "PSS_Messages.h"
#include "TempDir.h"

#include "LUM_CApp.h"
#include "LUM_CPreferences.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using mmstest::narrow;
using mmstest::wide;

typedef std::vector<unsigned char> Bytes;

// Marks "no id was given". Zero cannot serve, since the first job of a service gets id 0.
const unsigned int NONE = 0xFFFFFFFF;

// A print server that keeps what it is given: each job's printer, title and bytes (read when
// the job is queued), and whatever state the test gives the job afterwards.
class RecordingPrintServer : public PSS_IPrintServer {
public:
  // The bytes are kept beside the path because the service deletes a received file once its print
  // has ended, so a test could not read them from the disk later.
  struct Job {
    std::string printer, path, title, bytes;
  };

  std::vector<PSS_TCupsPrinter> printers() override {
    std::lock_guard<std::mutex> guard(lock);
    return queues;
  }
  // Gives the first queue marked as default, or an empty string when none is, as after a test has
  // cleared the list.
  std::string defaultPrinter() override {
    std::lock_guard<std::mutex> guard(lock);
    for (const PSS_TCupsPrinter &queue : queues)
      if (queue.isDefault)
        return queue.name;
    return "";
  }
  // Takes any name, even one no queue has. A refusal seen by a test therefore comes from the
  // service, and an unchanged userDefault shows that the name never got this far.
  bool setUserDefault(const std::string &name) override {
    std::lock_guard<std::mutex> guard(lock);
    userDefault = name;
    return true;
  }
  // Returns 0 when nothing is queued, either because the test asked for a refusal or because the
  // file could not be opened. The file is read before the lock is taken, so slow disk access does
  // not hold up the test thread.
  int printFile(const std::string &printer, const std::string &path, const std::string &title) override {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::lock_guard<std::mutex> guard(lock);
    if (refuse || !in)
      return 0;
    jobs.push_back(Job{printer, path, title, bytes});
    // Ids start at 1, since 0 means failure: job n is jobs[n - 1], and the size of printed() is
    // the id of the latest job.
    int id = int(jobs.size());
    // The job stays in this state until set() or cancelJob() changes it, so a test decides when a
    // print ends.
    states[id] = PSS_ECupsJobState::Processing;
    return id;
  }
  PSS_ECupsJobState jobState(const std::string &, int jobId) override {
    std::lock_guard<std::mutex> guard(lock);
    auto found = states.find(jobId);
    return found == states.end() ? PSS_ECupsJobState::Unknown : found->second;
  }
  // Records the id and makes the job look failed to later polls. Every call is recorded, so a job
  // cancelled twice would show up twice in cancels().
  bool cancelJob(const std::string &, int jobId) override {
    std::lock_guard<std::mutex> guard(lock);
    cancelled.push_back(jobId);
    states[jobId] = PSS_ECupsJobState::Failed;
    return true;
  }
  // Nothing is signalled here: the service learns of the new state the next time it asks
  // jobState(), which is why tests wait with eventually() afterwards.
  void set(int jobId, PSS_ECupsJobState state) {
    std::lock_guard<std::mutex> guard(lock);
    states[jobId] = state;
  }
  // Returns a copy made under the lock, so the test can look through it while the service's thread
  // queues further jobs.
  std::vector<Job> printed() {
    std::lock_guard<std::mutex> guard(lock);
    return jobs;
  }
  std::vector<int> cancels() {
    std::lock_guard<std::mutex> guard(lock);
    return cancelled;
  }

  // Guards the state shared by the test thread and the thread that prints. The methods here take
  // it themselves and it is not recursive, so none of them may call another while holding it.
  std::mutex lock;
  // The default is Capture, while the printing tests enable sharing with Capture2. A job that
  // turns up on Capture2 thus shows that the chosen printer was used and not the default.
  std::vector<PSS_TCupsPrinter> queues = {{"Capture", true}, {"Capture2", false}};
  std::string userDefault;
  bool refuse = false;
  std::vector<Job> jobs;
  std::map<int, PSS_ECupsJobState> states;
  std::vector<int> cancelled;
};

// The real service with its three outside partners replaced. The replacements are asked for while
// CreateInstance is still running, before a test has an object to configure, so what they hand out
// is kept in static members that must be set beforehand.
class TestPss : public NEB_PSS_CService {
public:
  static LUM_MMS_IService *s_membership;
  // Refers to the server made by the latest call of createPrintServer and must not be used after
  // that service is released. startPss copies it into m_server again on each start.
  static RecordingPrintServer *s_server; // owned by the service once made
  static bool s_noMembership;

protected:
  HRESULT createMembership(LUM_MMS_IService **service) override {
    if (s_noMembership)
      return E_FAIL;
    *service = s_membership;
    // The caller gets a reference of its own to release, as COM asks. Without this the service's
    // release would use up the reference the fixture holds.
    s_membership->AddRef();
    return S_OK;
  }
  // Without the file transfer service, jobs go compressed.
  HRESULT createFileTransfer(LUM_FTS_IService **) override { return E_FAIL; }
  // Ownership goes to the service, and the plain pointer stays behind only so that tests can look
  // inside.
  std::unique_ptr<PSS_IPrintServer> createPrintServer() override {
    s_server = new RecordingPrintServer();
    return std::unique_ptr<PSS_IPrintServer>(s_server);
  }
};
LUM_MMS_IService *TestPss::s_membership = nullptr;
RecordingPrintServer *TestPss::s_server = nullptr;
bool TestPss::s_noMembership = false;

// One onPrintingStatus call as a value, so a test can compare a job's whole history with an
// expected list in one go.
struct Status {
  unsigned int transaction;
  int status;
  std::string name;
  int index;
  unsigned int percent;
  // All five fields count. A test that cares only for the order of events compares codesOf()
  // instead.
  bool operator==(const Status &other) const {
    return transaction == other.transaction && status == other.status && name == other.name &&
           index == other.index && percent == other.percent;
  }
};
// Lets gtest print the events in readable form when two lists differ.
std::ostream &operator<<(std::ostream &out, const Status &s) {
  return out << "{" << s.transaction << " " << s.status << " '" << s.name << "' " << s.index << " " << s.percent
             << "}";
}
// names and sizes run in parallel: entry i of both describes file i.
struct Request {
  unsigned int transaction, peer;
  int timeout;
  std::vector<std::string> names;
  std::vector<unsigned int> sizes;
};

// Receives the service's events and keeps them in order of arrival. They can come from the print
// worker's thread as well as from the test's, hence the multi-threaded reference count and the
// lock around both lists.
class Sink : public CComObjectRootEx<CComMultiThreadModel>, public _NEB_PSS_IServiceEvents {
public:
  BEGIN_COM_MAP(Sink)
  COM_INTERFACE_ENTRY(_NEB_PSS_IServiceEvents)
  END_COM_MAP()

  STDMETHODIMP onPrintingRequest(unsigned int h, unsigned int peer, int timeout, int n,
                                 NEB_PSS_TFileInfo *files) override {
    // Names and sizes are copied at once, since the array belongs to the caller and cannot be
    // relied on after the call returns.
    Request request{h, peer, timeout, {}, {}};
    for (int i = 0; i < n; ++i) {
      request.names.push_back(narrow(files[i].wszName));
      request.sizes.push_back(files[i].dwSize);
    }
    std::lock_guard<std::mutex> guard(lock);
    requests.push_back(request);
    return S_OK;
  }
  STDMETHODIMP onPrintingStatus(unsigned int h, NEB_PSS_EPrintingStatus status, LPWSTR name, int index,
                                unsigned int percent) override {
    // The event is recorded before the hook runs. When the hook causes further events, they land
    // behind this one and the list keeps its true order.
    Status event{h, status, narrow(name), index, percent};
    std::function<void(const Status &)> call;
    {
      std::lock_guard<std::mutex> guard(lock);
      statuses.push_back(event);
      // The hook is copied under the lock but called after it is released. A hook may cancel the
      // job, which raises another event and enters this method again on the same thread; with the
      // lock still held that would deadlock.
      call = hook;
    }
    if (call)
      call(event);
    return S_OK;
  }
  // Filters by transaction, so several jobs can run in one test without their events mixing.
  std::vector<Status> of(unsigned int transaction) {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<Status> found;
    for (const Status &status : statuses)
      if (status.transaction == transaction)
        found.push_back(status);
    return found;
  }
  // Goes through of(), which takes the lock itself. Locking here too would block for ever.
  std::vector<int> codesOf(unsigned int transaction) {
    std::vector<int> codes;
    for (const Status &status : of(transaction))
      codes.push_back(status.status);
    return codes;
  }
  std::vector<Request> requestsSoFar() {
    std::lock_guard<std::mutex> guard(lock);
    return requests;
  }

  std::mutex lock;
  std::vector<Status> statuses;
  std::vector<Request> requests;
  // Empty unless a test sets it. It often captures the test's locals by reference, which holds
  // because releasePss unadvises the sink before the service goes, so no event reaches it after
  // the test body ends.
  std::function<void(const Status &)> hook;
};

// Short names for the event codes. As plain enumerators they turn into the int that Status and
// codesOf() use, so the expected lists need no casts.
enum {
  ACCEPTED = NEB_PSS_EPrintingStatus_REQUEST_ACCEPTED,
  DENIED = NEB_PSS_EPrintingStatus_REQUEST_DENIED,
  TIMEOUT = NEB_PSS_EPrintingStatus_REQUEST_TIMEOUT,
  ACL = NEB_PSS_EPrintingStatus_ACL_RESTRICTIONS,
  STARTED = NEB_PSS_EPrintingStatus_FILE_TRANSFER_STARTED,
  PROGRESS = NEB_PSS_EPrintingStatus_FILE_TRANSFER_PROGRESS,
  TRANSFERRED = NEB_PSS_EPrintingStatus_FILE_TRANSFERRED,
  COMPRESSING = NEB_PSS_EPrintingStatus_COMPRESSING_FILE,
  DECOMPRESSING = NEB_PSS_EPrintingStatus_DECOMPRESSING_FILE,
  FILE_ERROR = NEB_PSS_EPrintingStatus_FILE_ERROR,
  PEER_FILE_ERROR = NEB_PSS_EPrintingStatus_PEER_FILE_ERROR,
  CONNECTION_ERROR = NEB_PSS_EPrintingStatus_CONNECTION_ERROR,
  PRINTING = NEB_PSS_EPrintingStatus_PRINTING,
  COMPLETE = NEB_PSS_EPrintingStatus_PRINT_COMPLETE,
  FAIL = NEB_PSS_EPrintingStatus_PRINT_FAIL,
  PEER_CANCELLED = NEB_PSS_EPrintingStatus_PEER_CANCELLED,
  FINISH = NEB_PSS_EPrintingStatus_FINISH,
  FINISH_ERRORS = NEB_PSS_EPrintingStatus_FINISH_WITH_ERRORS,
  FAIL_TO_OPEN = NEB_PSS_EPrintingStatus_FAIL_TO_OPEN_FILE,
  TO_PRINT = NEB_PSS_EPrintingStatus_FILE_TO_PRINT
};

// What a message of this service holds, after its type.
struct Sent {
  // Stays -1 when the type cannot be read, which matches no type a test expects.
  int type = -1;
  LUM_CMessage body;
};

// Runs the membership service of the base fixture and the printing service on one fake middleware.
// Tests act as the other devices by delivering messages and transfer statuses, then compare the
// events at the sink and the messages sent.
class Pss : public mmstest::ServiceTest {
protected:
  void SetUp() override {
    mmstest::ServiceTest::SetUp();
    ASSERT_EQ(S_OK, create());
    ASSERT_EQ(S_OK, m_service->setUserFriendlyName(const_cast<LPWSTR>(u"Anna")));
    ASSERT_EQ(S_OK, m_service->activate());
    // Must come before startPss, because the service asks for its membership partner while it is
    // being created.
    TestPss::s_membership = m_service;
    // Static members outlive a test, so an earlier test's setting has to be undone here.
    TestPss::s_noMembership = false;
    ASSERT_EQ(S_OK, startPss());
  }
  // The printing service goes first: it holds a reference to the membership service and is
  // registered with the middleware, both of which the base takes down.
  void TearDown() override {
    releasePss();
    mmstest::ServiceTest::TearDown();
  }
  HRESULT startPss() {
    // CreateInstance returns an object with a reference count of zero, so the AddRef below is what
    // makes the fixture an owner. On failure the error is returned before any sink exists.
    HRESULT result = CComObject<TestPss>::CreateInstance(&m_pss);
    if (FAILED(result))
      return result;
    m_pss->AddRef();
    m_server = TestPss::s_server;
    CComObject<Sink>::CreateInstance(&m_sink);
    m_sink->AddRef();
    CComPtr<IConnectionPoint> point;
    m_pss->FindConnectionPoint(IID__NEB_PSS_IServiceEvents, &point);
    // The cookie is what Unadvise needs later. The sink is connected only after creation, so
    // anything raised during the start is not recorded.
    return point->Advise(static_cast<_NEB_PSS_IServiceEvents *>(m_sink), &m_cookie);
  }
  void releasePss() {
    // Lets TearDown run after a test that has already released the service, or that failed to
    // start one.
    if (m_pss == nullptr)
      return;
    CComPtr<IConnectionPoint> point;
    m_pss->FindConnectionPoint(IID__NEB_PSS_IServiceEvents, &point);
    // Disconnecting comes first, so the connection point gives up its reference to the sink and no
    // event is delivered while the service shuts down.
    point->Unadvise(m_cookie);
    m_pss->Release();
    m_pss = nullptr;
    m_sink->Release();
    m_sink = nullptr;
  }
  // Reads the stored value past the service, which shows that a setting was really saved. A
  // missing key reads as "(none)", so it can be told from a key saved with an empty value.
  std::string preference(const TCHAR *key) {
    LUM_CString app;
    LUM_CApp::getInstance()->getAppNameAndInstance(app);
    return std::string(static_cast<const char *>(
        LUM_CPreferences(app, _T("PSS"), _T("")).getPreference(key, LUM_CString(_T("(none)")), false).mb_str()));
  }

  // A peer that has arrived and published whether it shares a printer.
  LUM_VREN_HUid peer(bool sharing = true) {
    // Each call makes another peer. Its sharing flag travels in a membership message, since that
    // is where sendRequest's answer about a peer that shares no printer comes from.
    LUM_VREN_HUid huid = arrivedPeer();
    mmstest::PeerInfo info;
    info.printerSharing = sharing;
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(info, 0));
    return huid;
  }
  void deliver(LUM_VREN_HUid huid, const LUM_CMessage &message, bool authenticated = true) {
    m_fake.deliver(huid, LUM_VREN_EServiceIds_PSS, message, authenticated);
  }
  // The messages this service sent to one peer, oldest first. The type has been taken off each
  // body, so it can go straight to the matching reader; reading consumes it, and a second look
  // needs a new call.
  std::vector<Sent> sentTo(LUM_VREN_HUid huid) {
    std::vector<Sent> found;
    for (const auto &sent : m_fake.sentTo(huid)) {
      // Both services send through the same fake, so the membership service's own traffic to the
      // peer is left out.
      if (sent.destination != LUM_VREN_EServiceIds_PSS)
        continue;
      Sent each;
      each.body = mmstest::messageOf(sent.bytes);
      PSS_readType(each.body, each.type);
      found.push_back(each);
    }
    return found;
  }
  std::vector<int> typesSentTo(LUM_VREN_HUid huid) {
    std::vector<int> types;
    for (const Sent &sent : sentTo(huid))
      types.push_back(sent.type);
    return types;
  }
  fs::path file(const std::string &name, const std::string &bytes = "content") {
    fs::path path = m_files.path() / name;
    // The stream is a temporary and closes at the end of the statement, so the content is on disk
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  HRESULT request(LUM_VREN_HUid huid, const std::vector<fs::path> &files, unsigned int &transaction) {
    std::vector<std::u16string> names;
    for (const fs::path &each : files)
      names.push_back(wide(each.string()));
    // The pointers are collected in a second pass, after the last name is in place. A growing
    // vector moves its strings, and pointers taken earlier would dangle.
    std::vector<LPWSTR> pointers;
    for (std::u16string &each : names)
      pointers.push_back(each.data());
    // With no files the service gets a count of 0 and a null array, the emptiest call a client can
    // make.
    return m_pss->sendRequest(huid, int(pointers.size()), pointers.empty() ? nullptr : pointers.data(), &transaction);
  }
  // The printing peer's reply, with its own id of the job.
  void reply(LUM_VREN_HUid huid, unsigned int transaction, int answer, unsigned int printerId = 500) {
    // A job has two ids, the requester's and the printer's. The default of 500 is far from the
    // small ids the service hands out, so a message that carries the wrong one of the two is
    // noticed.
    PSS_TReply r;
    r.reply = answer;
    r.requesterTransaction = transaction;
    r.printerTransaction = printerId;
    deliver(huid, PSS_writeReply(r));
  }
  // Reports of a printing peer name the job by the requester's id, the one sendRequest returned.
  void report(LUM_VREN_HUid huid, int type, unsigned int transaction, int index = 0) {
    deliver(huid, PSS_writeFileStatus(type, index, transaction));
  }
  void transferStatus(unsigned int handle, LUM_VREN_HUid huid, LUM_VREN_EFtStatus status, float fraction = 0.5f,
                      const std::string &name = "x", bool receiving = false, const std::string &path = "") {
    // Plays the middleware reporting on a transfer by calling the service directly. receiving
    // tells the printing side from the sending side, and path is where a received file lies. The
    // service's answer is kept in m_lastAnswer, -1 if it gave none.
    int answer = -1;
    m_pss->onFileTransferStatus(handle, huid, receiving, 0, LUM_CString(name.c_str()), LUM_CString(path.c_str()),
                                false, status, fraction, answer);
    m_lastAnswer = answer;
  }
  // The defaults describe an event about the job as a whole: no name, index -1 and 0 percent.
  // Events about a file give its name and index.
  Status ev(unsigned int transaction, int status, const std::string &name = "", int index = -1,
            unsigned int percent = 0) {
    return Status{transaction, status, name, index, percent};
  }
  // A job of two files accepted by the peer, its first file offered.
  unsigned int acceptedJob(LUM_VREN_HUid huid, const std::vector<fs::path> &files) {
    // A helper that returns a value cannot use ASSERT, so a failed request is only noted here and
    // NONE goes on to the caller's own checks.
    unsigned int transaction = NONE;
    EXPECT_EQ(S_OK, request(huid, files, transaction));
    reply(huid, transaction, NEB_PSS_EUserReply_ACCEPT);
    return transaction;
  }

  CComObject<TestPss> *m_pss = nullptr;
  CComObject<Sink> *m_sink = nullptr;
  // Owned by the service, so it is good only until releasePss.
  RecordingPrintServer *m_server = nullptr;
  DWORD m_cookie = 0;
  int m_lastAnswer = -1;
  testsupport::TempDir m_files;
};

// ---- start and settings ----

TEST_F(Pss, StartsAsServiceNineWithItsTimeoutAndFileTypes) {
  // The fake keeps services by their middleware base class, whose address within the object may
  // differ from that of m_pss; the cast makes the two comparable.
  EXPECT_EQ(static_cast<LUM_VREN_CService *>(m_pss), m_fake.serviceAt(LUM_VREN_EServiceIds_PSS));
  int timeout = 0;
  ASSERT_EQ(S_OK, m_pss->getTimeoutValue(&timeout));
  EXPECT_EQ(30, timeout);
  // The default of 30 is found in the store although no test code has set it.
  EXPECT_EQ("30", preference(_T("timeout")));
  ASSERT_EQ(S_OK, m_pss->setTimeoutValue(45));
  EXPECT_EQ("45", preference(_T("timeout")));
  // Starting a second service shows that the 45 comes back from the preferences and not from the
  // memory of the first.
  releasePss();
  ASSERT_EQ(S_OK, startPss());
  ASSERT_EQ(S_OK, m_pss->getTimeoutValue(&timeout));
  EXPECT_EQ(45, timeout);

  int count = 0;
  LPWSTR *types = nullptr;
  ASSERT_EQ(S_OK, m_pss->getSupportedFileTypes(&count, &types));
  std::vector<std::string> names;
  // Each string is an allocation of its own, as is the array, and the caller frees them all,
  // strings first.
  for (int i = 0; i < count; ++i) {
    names.push_back(narrow(types[i]));
    CoTaskMemFree(types[i]);
  }
  CoTaskMemFree(types);
  EXPECT_EQ((std::vector<std::string>{".doc", ".xls", ".ppt", ".pdf", ".txt", ".psw", ".html", ".htm", ".msg"}),
            names);
}

// A failed start leaves nothing registered, so a later start can register again.
TEST_F(Pss, FailedStartsLeaveNoRegistration) {
  // The service SetUp started has to go first, or its registration would hide what the failed
  // starts leave behind.
  releasePss();
  TestPss::s_noMembership = true;
  EXPECT_EQ(NEB_PSS_E_NO_MEMBERSHIP, CComObject<TestPss>::CreateInstance(&m_pss));
  EXPECT_EQ(nullptr, m_fake.serviceAt(LUM_VREN_EServiceIds_PSS));
  TestPss::s_noMembership = false;
  // Here membership is available and the middleware itself refuses, so the other error code must
  // come back.
  m_fake.refuseRegistrations(true);
  EXPECT_EQ(NEB_PSS_E_REGISTRATION, CComObject<TestPss>::CreateInstance(&m_pss));
  m_fake.refuseRegistrations(false);
  EXPECT_EQ(nullptr, m_fake.serviceAt(LUM_VREN_EServiceIds_PSS));
  // releasePss acts on any pointer that is not null, so none may be left over from a start that
  // failed.
  m_pss = nullptr;
  ASSERT_EQ(S_OK, startPss());
  EXPECT_EQ(static_cast<LUM_VREN_CService *>(m_pss), m_fake.serviceAt(LUM_VREN_EServiceIds_PSS));
}

// ---- sending ----

TEST_F(Pss, SendRequestChecksFilesAndPeerBeforeUsingAnId) {
  // Both peers are known and differ only in the flag they published, so the refusal of the second
  // rests on sharing alone.
  LUM_VREN_HUid sharing = peer(true), notSharing = peer(false);
  struct Case {
    const char *what;
    LUM_VREN_HUid huid;
    std::vector<std::string> names;
    HRESULT expected;
  } cases[] = {
      {"no files", sharing, {}, NEB_PSS_E_NO_FILES},
      {"an unsupported type", sharing, {"report.pdf", "notes.rtf"}, NEB_PSS_E_UNSUPPORTED_TYPE},
      {"no extension", sharing, {"README"}, NEB_PSS_E_UNSUPPORTED_TYPE},
      {"a peer not sharing", notSharing, {"report.pdf"}, NEB_PSS_E_PEER_NOT_SHARING},
      {"an unknown peer", 77, {"report.pdf"}, NEB_PSS_E_PEER_NOT_SHARING},
      {"upper case", sharing, {"report.DOC"}, S_OK},
      {"two supported", sharing, {"a.HTML", "b.txt"}, S_OK},
  };
  // Counts successful requests only. Five refusals come first and yet "upper case" must get id 0
  // and "two supported" id 1, so a refused request uses up no id.
  unsigned int expectedId = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Leaves only this case's messages, so sent[0] below is its own request.
    m_fake.clearSent();
    std::vector<fs::path> files;
    for (const std::string &name : c.names)
      files.push_back(file(name));
    unsigned int transaction = NONE;
    EXPECT_EQ(c.expected, request(c.huid, files, transaction));
    std::vector<Sent> sent = sentTo(c.huid);
    if (c.expected != S_OK) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    EXPECT_EQ(expectedId++, transaction);
    ASSERT_EQ(1u, sent.size());
    ASSERT_EQ(PSS_EMsgType_REQUEST, sent[0].type);
    PSS_TRequest read;
    ASSERT_EQ(0, PSS_readRequest(sent[0].body, read));
    EXPECT_EQ(transaction, read.transaction);
    EXPECT_EQ(30, read.timeout);
    ASSERT_EQ(c.names.size(), read.names.size());
    // The request was made with full paths, but the peer is told only the file names, in the order
    // given.
    for (size_t i = 0; i < c.names.size(); ++i)
      EXPECT_EQ(c.names[i], std::string(static_cast<const char *>(read.names[i].mb_str())));
  }
}

TEST_F(Pss, TwoFilesPrintedGiveTheWholeSequence) {
  LUM_VREN_HUid bert = peer();
  // Transfers get the handles 40 and 41, which the statuses below use to say which file they mean.
  m_fake.numberTransfers(40);
  fs::path a = file("a.pdf"), b = file("b.txt");
  unsigned int job = acceptedJob(bert, {a, b});
  std::vector<testsupport::FakeMiddleware::Offer> offers = m_fake.offers();
  ASSERT_EQ(1u, offers.size());
  // The offer's text is the printer's id of the job in decimal. The printing side finds its job by
  // this text.
  EXPECT_EQ("500", offers[0].text);
  EXPECT_EQ(std::vector<LUM_VREN_HUid>{bert}, offers[0].users);
  EXPECT_EQ(std::vector<std::string>{a.string()}, offers[0].paths);
  EXPECT_EQ(LUM_VREN_EServiceIds_PSS, offers[0].destination);
  EXPECT_TRUE(offers[0].compress);
  EXPECT_EQ(-1, offers[0].timeout);
  EXPECT_TRUE(offers[0].header.empty());

  // Sending fills the first 80 percent of a file: a fraction of 0.5 gives 40 and 1.0 gives 80. The
  // last 20 come with PRINT_COMPLETE.
  transferStatus(40, bert, LUM_VREN_EFtStatus_STARTED, 0.0f, "a.pdf");
  transferStatus(40, bert, LUM_VREN_EFtStatus_PROGRESS, 0.5f, "a.pdf");
  transferStatus(40, bert, LUM_VREN_EFtStatus_PROGRESS, 1.0f, "a.pdf");
  transferStatus(40, bert, LUM_VREN_EFtStatus_FILE_FINISHED, 1.0f, "a.pdf");
  report(bert, PSS_EMsgType_FILE_TRANSFERRED, job);
  report(bert, PSS_EMsgType_PRINTING, job);
  report(bert, PSS_EMsgType_PRINT_COMPLETE, job);
  // The second file is offered once the first has been printed, not when its transfer ends: in the
  // events below its FILE_TO_PRINT follows the first file's PRINT_COMPLETE.
  ASSERT_EQ(2u, m_fake.offers().size());
  EXPECT_EQ(std::vector<std::string>{b.string()}, m_fake.offers()[1].paths);
  // No progress is reported for this file, and its transferred event must still say 80 percent.
  transferStatus(41, bert, LUM_VREN_EFtStatus_STARTED, 0.0f, "b.txt");
  transferStatus(41, bert, LUM_VREN_EFtStatus_FILE_FINISHED, 1.0f, "b.txt");
  report(bert, PSS_EMsgType_FILE_TRANSFERRED, job, 1);
  report(bert, PSS_EMsgType_PRINTING, job, 1);
  report(bert, PSS_EMsgType_PRINT_COMPLETE, job, 1);

  // Events of a running transfer carry the name the middleware reported, while the others carry
  // the full path of the sender's file. The finished transfer and the peer's report of it make
  // only one FILE_TRANSFERRED event between them.
  std::string pa = a.string(), pb = b.string();
  EXPECT_EQ((std::vector<Status>{ev(job, ACCEPTED), ev(job, TO_PRINT, pa, 0), ev(job, STARTED, "a.pdf", 0),
                                 ev(job, PROGRESS, "a.pdf", 0, 40), ev(job, PROGRESS, "a.pdf", 0, 80),
                                 ev(job, TRANSFERRED, pa, 0, 80), ev(job, PRINTING, pa, 0, 80),
                                 ev(job, COMPLETE, pa, 0, 100), ev(job, TO_PRINT, pb, 1), ev(job, STARTED, "b.txt", 1),
                                 ev(job, TRANSFERRED, pb, 1, 80), ev(job, PRINTING, pb, 1, 80),
                                 ev(job, COMPLETE, pb, 1, 100), ev(job, FINISH)}),
            m_sink->of(job));
  std::vector<Sent> sent = sentTo(bert);
  // The peer gets nothing but the request and the JOB_DONE. The latter carries 500, as it names
  // the job by the printer's id.
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(PSS_EMsgType_JOB_DONE, sent[1].type);
  unsigned int id = 0;
  ASSERT_EQ(0, PSS_readId(sent[1].body, id));
  EXPECT_EQ(500u, id);
  // A finished job is forgotten, so its id can no longer be cancelled.
  EXPECT_EQ(NEB_PSS_E_NO_SUCH_JOB, m_pss->cancel(job));
}

// A failed offer is skipped in the same call: the peer hears FILE_NOT_SENT, the next file
// follows and the job ends with errors; nothing goes through the local delivery.
TEST_F(Pss, AFailedOfferSkipsToTheNextFile) {
  LUM_VREN_HUid bert = peer();
  fs::path a = file("a.pdf"), b = file("b.txt");
  m_fake.refuseOffers(true);
  // Offers are allowed again as soon as the first has failed, so just the second succeeds. The
  // hook has to be in place before the job is accepted, because the first offer is made inside
  // that call.
  m_sink->hook = [&](const Status &s) {
    if (s.status == FAIL_TO_OPEN)
      m_fake.refuseOffers(false);
  };
  unsigned int job = acceptedJob(bert, {a, b});
  // The peer reports the print as done without any earlier report on this file, and that is enough
  // to complete it.
  report(bert, PSS_EMsgType_PRINT_COMPLETE, job, 1);
  std::string pa = a.string(), pb = b.string();
  EXPECT_EQ((std::vector<Status>{ev(job, ACCEPTED), ev(job, TO_PRINT, pa, 0), ev(job, FAIL_TO_OPEN, pa, 0),
                                 ev(job, TO_PRINT, pb, 1), ev(job, COMPLETE, pb, 1, 100), ev(job, FINISH_ERRORS)}),
            m_sink->of(job));
  std::vector<Sent> sent = sentTo(bert);
  // The request, one FILE_NOT_SENT and the JOB_DONE. FILE_NOT_SENT gives the plain name and index
  // 0, so the printer can skip the same file in its own list.
  ASSERT_EQ(3u, sent.size());
  ASSERT_EQ(PSS_EMsgType_FILE_NOT_SENT, sent[1].type);
  LUM_CString name;
  int index = -1;
  unsigned int id = 0;
  ASSERT_EQ(0, PSS_readFileNotSent(sent[1].body, name, index, id));
  EXPECT_EQ("a.pdf", std::string(static_cast<const char *>(name.mb_str())));
  EXPECT_EQ(0, index);
  EXPECT_EQ(500u, id);
  EXPECT_EQ(PSS_EMsgType_JOB_DONE, sent[2].type);
  EXPECT_TRUE(m_fake.sentTo(LUM_VREN_HUID_LOCAL).empty());
}

TEST_F(Pss, EveryOfferFailingEndsTheJobWithErrors) {
  LUM_VREN_HUid bert = peer();
  std::vector<fs::path> files;
  for (int i = 0; i < 50; ++i)
    files.push_back(file("f" + std::to_string(i) + ".txt"));
  m_fake.refuseOffers(true);
  unsigned int job = acceptedJob(bert, files);
  std::vector<int> codes = m_sink->codesOf(job);
  // ACCEPTED, then FILE_TO_PRINT and FAIL_TO_OPEN_FILE for each file, then the end: 2 + 2 * 50 =
  // 102 events, all raised before the reply's delivery returns.
  ASSERT_EQ(2u + 2u * files.size(), codes.size());
  EXPECT_EQ(FINISH_ERRORS, codes.back());
  std::vector<int> types = typesSentTo(bert);
  // The request, 50 times FILE_NOT_SENT and one JOB_DONE make 52.
  EXPECT_EQ(52u, types.size());
  EXPECT_EQ(PSS_EMsgType_JOB_DONE, types.back());
  EXPECT_TRUE(m_fake.sentTo(LUM_VREN_HUID_LOCAL).empty());
}

// A sink that cancels the job inside FAIL_TO_OPEN_FILE ends it there: no further file.
TEST_F(Pss, ACancelInsideFailToOpenEndsTheJob) {
  LUM_VREN_HUid bert = peer();
  fs::path a = file("a.pdf"), b = file("b.txt");
  m_fake.refuseOffers(true);
  // Starts as a failure, so a hook that never ran would be noticed below.
  HRESULT cancelled = E_FAIL;
  m_sink->hook = [&](const Status &s) {
    if (s.status == FAIL_TO_OPEN)
      cancelled = m_pss->cancel(s.transaction);
  };
  unsigned int job = acceptedJob(bert, {a, b});
  EXPECT_EQ(S_OK, cancelled);
  std::string pa = a.string();
  // A file had already failed when the cancel came, so the job ends with errors. A cancel with no
  // failure before it ends in plain FINISH.
  EXPECT_EQ((std::vector<Status>{ev(job, ACCEPTED), ev(job, TO_PRINT, pa, 0), ev(job, FAIL_TO_OPEN, pa, 0),
                                 ev(job, FINISH_ERRORS)}),
            m_sink->of(job));
  // FILE_NOT_SENT stands before CANCEL, so the peer is told of the failed file before the sink
  // hears of it, and no JOB_DONE follows.
  EXPECT_EQ((std::vector<int>{PSS_EMsgType_REQUEST, PSS_EMsgType_FILE_NOT_SENT, PSS_EMsgType_CANCEL}),
            typesSentTo(bert));
  EXPECT_TRUE(m_fake.offers().empty());
}

TEST_F(Pss, RepliesAndRefusalsEndTheJob) {
  LUM_VREN_HUid bert = peer();
  // The answer is a function because the job's id is known only once the loop has made the
  // request. An unknown reply value such as 9 counts as a time-out, and of the four answers only a
  // denial ends with errors.
  struct Case {
    const char *what;
    std::function<void(unsigned int)> answer;
    std::vector<int> events;
  } cases[] = {
      {"deny", [&](unsigned int j) { reply(bert, j, NEB_PSS_EUserReply_DENY); }, {DENIED, FINISH_ERRORS}},
      {"time-out", [&](unsigned int j) { reply(bert, j, NEB_PSS_EUserReply_TIMEOUT); }, {TIMEOUT, FINISH}},
      {"another value", [&](unsigned int j) { reply(bert, j, 9); }, {TIMEOUT, FINISH}},
      {"access list", [&](unsigned int j) { deliver(bert, PSS_writeId(PSS_EMsgType_ACL_REFUSED, j)); },
       {ACL, FINISH}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    unsigned int job = NONE;
    ASSERT_EQ(S_OK, request(bert, {file("a.pdf")}, job));
    c.answer(job);
    EXPECT_EQ(c.events, m_sink->codesOf(job));
    EXPECT_EQ(NEB_PSS_E_NO_SUCH_JOB, m_pss->cancel(job));
  }
  EXPECT_TRUE(m_fake.offers().empty());
}

TEST_F(Pss, PrinterReportsEndTheJob) {
  LUM_VREN_HUid bert = peer();
  fs::path a = file("a.pdf");
  std::string pa = a.string();
  // The 0 in each expected event is a placeholder that the loop replaces with the job's id.
  // Failure reports name the requester's id, whereas the peer's CANCEL names its own, 500.
  struct Case {
    const char *what;
    std::function<void(unsigned int)> report;
    std::vector<Status> last;
  } cases[] = {
      {"print fail", [&](unsigned int j) { report(bert, PSS_EMsgType_PRINT_FAIL, j); }, {{0, FAIL, pa, 0, 80}}},
      {"peer file error", [&](unsigned int j) { deliver(bert, PSS_writeId(PSS_EMsgType_PEER_FILE_ERROR, j)); },
       {{0, PEER_FILE_ERROR, pa, 0, 80}}},
      {"peer cancel", [&](unsigned int) { deliver(bert, PSS_writeId(PSS_EMsgType_CANCEL, 500)); },
       {{0, PEER_CANCELLED, "", -1, 0}}},
  };
  // Each case ends its job before the next begins, so 500 stands for one live job at a time.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    unsigned int job = acceptedJob(bert, {a});
    c.report(job);
    std::vector<Status> events = m_sink->of(job);
    // Checked with ASSERT because the next lines index from the end and would run off a shorter
    // list.
    ASSERT_GE(events.size(), 2u);
    Status expected = c.last[0];
    expected.transaction = job;
    EXPECT_EQ(expected, events[events.size() - 2]);
    EXPECT_EQ(ev(job, FINISH_ERRORS), events.back());
    EXPECT_EQ(NEB_PSS_E_NO_SUCH_JOB, m_pss->cancel(job));
  }
}

TEST_F(Pss, TransferStatusesScaleToEightyPercent) {
  LUM_VREN_HUid bert = peer();
  m_fake.numberTransfers(60);
  // The percentage is the fraction times 80, rounded down: 0.25 gives 20 and 0.999 gives 79.92,
  // hence 79. STARTED says 0 even when given 0.3, and CANCELLED raises no event.
  struct Case {
    LUM_VREN_EFtStatus status;
    float fraction;
    std::vector<int> events;
    unsigned int percent;
  } cases[] = {
      {LUM_VREN_EFtStatus_STARTED, 0.3f, {STARTED}, 0},
      {LUM_VREN_EFtStatus_COMPRESSING, 0.25f, {COMPRESSING}, 20},
      {LUM_VREN_EFtStatus_PROGRESS, 0.999f, {PROGRESS}, 79},
      {LUM_VREN_EFtStatus_DECOMPRESSING, 1.0f, {DECOMPRESSING}, 80},
      {LUM_VREN_EFtStatus_CANCELLED, 0.5f, {}, 0},
      {LUM_VREN_EFtStatus_PEER_CANCELLED, 0.5f, {PEER_CANCELLED, FINISH_ERRORS}, 40},
      {LUM_VREN_EFtStatus_CONNECTION_ERROR, 0.5f, {CONNECTION_ERROR, FINISH_ERRORS}, 40},
      {LUM_VREN_EFtStatus_FILE_ERROR, 0.5f, {FILE_ERROR, FINISH_ERRORS}, 40},
      {LUM_VREN_EFtStatus_PEER_ERROR, 0.5f, {PEER_FILE_ERROR, FINISH_ERRORS}, 40},
      // The printing peer did not take the file: nothing more will come for the job.
      {LUM_VREN_EFtStatus_DENIED, 0.0f, {PEER_FILE_ERROR, FINISH_ERRORS}, 0},
      {LUM_VREN_EFtStatus_TIMED_OUT, 0.0f, {PEER_FILE_ERROR, FINISH_ERRORS}, 0},
  };
  // Follows the fake's numbering: each job has one file and so one offer, which makes the first
  // case handle 60 and the last 70.
  unsigned int handle = 60;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.status);
    unsigned int job = acceptedJob(bert, {file("a.pdf")});
    // Accepting the job has already raised events. Only those from this position on belong to the
    // status under test.
    size_t before = m_sink->of(job).size();
    transferStatus(handle, bert, c.status, c.fraction, "a.pdf");
    std::vector<Status> events = m_sink->of(job);
    std::vector<int> codes;
    for (size_t i = before; i < events.size(); ++i)
      codes.push_back(events[i].status);
    EXPECT_EQ(c.events, codes);
    if (!c.events.empty()) {
      EXPECT_EQ(c.percent, events[before].percent);
      EXPECT_EQ(0, events[before].index);
    }
    // In these two cases the printer may still think the job alive, so it is sent a CANCEL with
    // this device's own id, by which it knows the requester's job.
    if (c.status == LUM_VREN_EFtStatus_DENIED || c.status == LUM_VREN_EFtStatus_TIMED_OUT) {
      EXPECT_EQ(NEB_PSS_E_NO_SUCH_JOB, m_pss->cancel(job));
      std::vector<Sent> sent = sentTo(bert);
      ASSERT_EQ(PSS_EMsgType_CANCEL, sent.back().type);
      unsigned int id = NONE;
      ASSERT_EQ(0, PSS_readId(sent.back().body, id));
      EXPECT_EQ(job, id);
    }
    // Another handle's status changes nothing.
    transferStatus(handle + 1000, bert, LUM_VREN_EFtStatus_PEER_ERROR);
    // Jobs of the earlier cases that did not end are still open here, which makes this a check
    // that a status is matched by its handle.
    EXPECT_EQ(events.size(), m_sink->of(job).size());
    ++handle;
  }
}

TEST_F(Pss, CancelStopsTheTransferAndTellsThePeer) {
  LUM_VREN_HUid bert = peer();
  EXPECT_EQ(NEB_PSS_E_NO_SUCH_JOB, m_pss->cancel(12345));
  m_fake.numberTransfers(70);
  unsigned int job = acceptedJob(bert, {file("a.pdf"), file("b.pdf")});
  // The transfer is under way when the job is cancelled, so there is something to stop at the
  // middleware besides telling the peer.
  transferStatus(70, bert, LUM_VREN_EFtStatus_PROGRESS, 0.5f, "a.pdf");
  ASSERT_EQ(S_OK, m_pss->cancel(job));
  ASSERT_EQ(1u, m_fake.controls().size());
  EXPECT_EQ(70u, m_fake.controls()[0].handle);
  EXPECT_EQ(bert, m_fake.controls()[0].huid);
  EXPECT_EQ(LUM_VREN_EFtControlCodes_CANCEL, m_fake.controls()[0].code);
  // CANCEL carries the sender's own id of the job, not the printer's 500, unlike JOB_DONE.
  std::vector<Sent> sent = sentTo(bert);
  ASSERT_EQ(PSS_EMsgType_CANCEL, sent.back().type);
  unsigned int id = NONE;
  ASSERT_EQ(0, PSS_readId(sent.back().body, id));
  EXPECT_EQ(job, id);
  EXPECT_EQ(FINISH, m_sink->codesOf(job).back());
  EXPECT_EQ(NEB_PSS_E_NO_SUCH_JOB, m_pss->cancel(job));
  // Later reports of the peer find nothing.
  report(bert, PSS_EMsgType_PRINT_COMPLETE, job);
  // A live job would have answered PRINT_COMPLETE by offering b.pdf.
  EXPECT_EQ(1u, m_fake.offers().size());
}

// A job waiting for its reply ends with the peer; one with a transfer waits for that
// transfer's own connection error.
TEST_F(Pss, ThePeerLeaving) {
  LUM_VREN_HUid bert = peer();
  m_fake.numberTransfers(80);
  unsigned int waiting = NONE;
  ASSERT_EQ(S_OK, request(bert, {file("a.pdf")}, waiting));
  // Only this job has been accepted, so its transfer is the first and gets handle 80.
  unsigned int sending = acceptedJob(bert, {file("b.pdf")});
  m_fake.leave(bert);
  EXPECT_EQ((std::vector<Status>{ev(waiting, CONNECTION_ERROR), ev(waiting, FINISH_ERRORS)}), m_sink->of(waiting));
  EXPECT_EQ(NEB_PSS_E_NO_SUCH_JOB, m_pss->cancel(waiting));
  // The departure alone adds nothing to this job. It ends when the middleware reports the broken
  // transfer, so the user hears of one error and not two.
  EXPECT_EQ(TO_PRINT, m_sink->codesOf(sending).back());
  transferStatus(80, bert, LUM_VREN_EFtStatus_CONNECTION_ERROR, 0.0f, "b.pdf");
  EXPECT_EQ(FINISH_ERRORS, m_sink->codesOf(sending).back());
}

// Reports reach a job only from its printing peer, authenticated; NEXT_FILE only from this
// device.
TEST_F(Pss, OthersCannotDriveAJob) {
  // Carl is as well known to the service as Bert, so what stops him is only that the job is not
  // his.
  LUM_VREN_HUid bert = peer(), carl = peer();
  unsigned int waiting = NONE;
  ASSERT_EQ(S_OK, request(bert, {file("a.pdf"), file("b.pdf")}, waiting));
  reply(carl, waiting, NEB_PSS_EUserReply_ACCEPT);
  PSS_TReply r;
  r.requesterTransaction = waiting;
  deliver(bert, PSS_writeReply(r), false);
  deliver(carl, PSS_writeId(PSS_EMsgType_ACL_REFUSED, waiting));
  EXPECT_TRUE(m_sink->of(waiting).empty());

  // The first job had to stay unanswered for the replies above. The reports below need one that is
  // accepted and has another file to go to.
  unsigned int job = acceptedJob(bert, {file("c.pdf"), file("d.pdf")});
  size_t events = m_sink->of(job).size();
  for (int type : {PSS_EMsgType_FILE_TRANSFERRED, PSS_EMsgType_PRINTING, PSS_EMsgType_PRINT_COMPLETE,
                   PSS_EMsgType_PRINT_FAIL})
    report(carl, type, job);
  deliver(carl, PSS_writeId(PSS_EMsgType_PEER_FILE_ERROR, job));
  // Carl uses 500, the very id that would end the job if it came from Bert.
  deliver(carl, PSS_writeId(PSS_EMsgType_CANCEL, 500));
  deliver(carl, PSS_writeId(PSS_EMsgType_NEXT_FILE, job));
  deliver(bert, PSS_writeId(PSS_EMsgType_NEXT_FILE, job));
  // A second reply of the printing peer is not taken either.
  reply(bert, job, NEB_PSS_EUserReply_ACCEPT);
  EXPECT_EQ(events, m_sink->of(job).size());
  // Had the second reply or either NEXT_FILE been taken, there would be another offer by now.
  EXPECT_EQ(1u, m_fake.offers().size());
  // From this device, NEXT_FILE steps the job on.
  deliver(LUM_VREN_HUID_LOCAL, PSS_writeId(PSS_EMsgType_NEXT_FILE, job));
  EXPECT_EQ(2u, m_fake.offers().size());
}

#ifdef MARVANE_HANDHELD

// The handheld only sends: the printing side answers E_NOTIMPL, and requests and offers from
// peers change nothing and get no answer.
TEST_F(Pss, TheHandheldHasNoPrintingSide) {
  // Real variables stand behind every output, so the E_NOTIMPL comes from the method itself and
  // not from a check of its arguments.
  char flag = 0;
  LPWSTR text = nullptr;
  int count = 0;
  NEB_PSS_TPrinter *printers = nullptr;
  LUM_MMS_TACLEntry *entries = nullptr;
  EXPECT_EQ(E_NOTIMPL, m_pss->enableWith(const_cast<LPWSTR>(u"x")));
  EXPECT_EQ(E_NOTIMPL, m_pss->disableSharing());
  EXPECT_EQ(E_NOTIMPL, m_pss->isEnabled(&flag));
  EXPECT_EQ(E_NOTIMPL, m_pss->setDefaultPrinter(const_cast<LPWSTR>(u"x")));
  EXPECT_EQ(E_NOTIMPL, m_pss->getDefaultPrinter(&text));
  EXPECT_EQ(E_NOTIMPL, m_pss->getPrinters(&count, &printers));
  EXPECT_EQ(E_NOTIMPL, m_pss->getShareWithEveryone(&flag));
  EXPECT_EQ(E_NOTIMPL, m_pss->setShareWithEveryone(1));
  EXPECT_EQ(E_NOTIMPL, m_pss->getACL(&count, &entries));
  EXPECT_EQ(E_NOTIMPL, m_pss->setACL(0, nullptr));
  EXPECT_EQ(E_NOTIMPL, m_pss->replyRequest(0, NEB_PSS_EUserReply_ACCEPT));

  // Bert is a known peer with a well-formed, authenticated request, so the silence that follows
  // has no other cause than this build.
  LUM_VREN_HUid bert = peer();
  PSS_TRequest request;
  request.transaction = 3;
  request.timeout = 1;
  request.names = {LUM_CString(_T("a.pdf"))};
  deliver(bert, PSS_writeRequest(request));
  LUM_CArray<LUM_VREN_TFtFileInfo> items;
  LUM_VREN_TFtFileInfo item;
  item.m_cName = _T("a.pdf");
  items.add(item);
  LUM_CMessage attached;
  // The offer, too, is left without an accept or a cancel: controls() must stay empty below.
  m_pss->onFileTransferRequest(5, bert, true, _T("0"), items, false, -1, attached);
  EXPECT_TRUE(m_sink->requestsSoFar().empty());
  EXPECT_TRUE(sentTo(bert).empty());
  EXPECT_TRUE(m_fake.controls().empty());
  LUM_MMS_TUserInfo info = {};
  ASSERT_EQ(S_OK, m_service->getUserInfo(&info));
  EXPECT_EQ(0, info.bPrinterSharingEnabled);
}

#else

// ---- the printing side (desktop build) ----

class PssPrinting : public Pss {
protected:
  // The base must have started the service before sharing can be turned on. Capture2 is not the
  // default printer, so each job also tests that the choice is kept.
  void SetUp() override {
    Pss::SetUp();
    ASSERT_EQ(S_OK, m_pss->enableWith(const_cast<LPWSTR>(u"Capture2")));
    m_anna = peer();
  }
  // A request of the peer; this device's id of it (NONE when none was made).
  unsigned int requested(LUM_VREN_HUid huid, const std::vector<std::string> &names, int timeout = 600,
                         unsigned int requesterId = 7) {
    // A refused request raises no event, so the id is taken from the last one only when the list
    // has grown. Otherwise an older job's id would be returned.
    size_t before = m_sink->requestsSoFar().size();
    PSS_TRequest request;
    request.transaction = requesterId;
    request.timeout = timeout;
    for (const std::string &name : names)
      request.names.push_back(LUM_CString(name.c_str()));
    deliver(huid, PSS_writeRequest(request));
    std::vector<Request> requests = m_sink->requestsSoFar();
    return requests.size() > before ? requests.back().transaction : NONE;
  }
  // The offer of one file; true when it was accepted.
  bool offered(LUM_VREN_HUid huid, unsigned int handle, const std::string &text,
               const std::vector<std::string> &names, bool folder = false, bool authenticated = true) {
    // Calls the service as the middleware does when a peer offers files. Apart from the flags, the
    // items are as a real offer would give them, so each refusal turns on the one thing a test
    // changes.
    LUM_CArray<LUM_VREN_TFtFileInfo> items;
    for (const std::string &name : names) {
      LUM_VREN_TFtFileInfo item;
      item.m_cName = LUM_CString(name.c_str());
      item.m_uSize = 7;
      item.m_bIsFolder = folder;
      items.add(item);
    }
    LUM_CMessage attached;
    m_pss->onFileTransferRequest(handle, huid, authenticated, LUM_CString(text.c_str()), items, false, -1, attached);
    // The service's answer is the last control given for this handle. A handle must not be used
    // twice in a test, or silence on the second offer would be read as the earlier answer.
    std::vector<testsupport::FakeMiddleware::Control> controls = m_fake.controls();
    if (controls.empty() || controls.back().handle != handle)
      return false;
    return controls.back().code == LUM_VREN_EFtControlCodes_ACCEPT;
  }
  // The middleware has the whole file in its temporary place; the service's answer.
  int received(unsigned int handle, LUM_VREN_HUid huid, const std::string &bytes, std::string *where = nullptr) {
    // Keeps the paths apart, since the service may delete one received file while another is still
    // waiting.
    static int counter = 0;
    fs::path path = m_incoming.path() / ("part" + std::to_string(++counter));
    std::ofstream(path, std::ios::binary) << bytes;
    if (where != nullptr)
      *where = path.string();
    // The receiving flag and the path are what make this the printing side's case: a whole file
    // now lies at the path.
    transferStatus(handle, huid, LUM_VREN_EFtStatus_FILE_FINISHED, 1.0f, "x", true, path.string());
    // 0 means the service has taken the file over and will remove it, 2 that it leaves it to the
    // middleware.
    return m_lastAnswer;
  }
  std::vector<int> replies(LUM_VREN_HUid huid) {
    std::vector<int> found;
    // Not const, because reading a reply takes its values off the message.
    for (Sent &sent : sentTo(huid)) {
      if (sent.type != PSS_EMsgType_REPLY)
        continue;
      PSS_TReply r;
      EXPECT_EQ(0, PSS_readReply(sent.body, r));
      found.push_back(r.reply);
    }
    return found;
  }

  LUM_VREN_HUid m_anna = 0;
  testsupport::TempDir m_incoming;
};

TEST_F(PssPrinting, SettingsArePublishedAndKept) {
  char flag = 0;
  ASSERT_EQ(S_OK, m_pss->isEnabled(&flag));
  EXPECT_EQ(1, flag);
  EXPECT_EQ("1", preference(_T("enabled")));
  EXPECT_EQ("Capture2", preference(_T("printer")));
  // Sharing with everyone is on although no call has set it.
  EXPECT_EQ("1", preference(_T("shareWithEveryone")));
  LUM_MMS_TUserInfo info = {};
  ASSERT_EQ(S_OK, m_service->getUserInfo(&info));
  // The setting reaches other devices through the membership service, whose user info must follow
  // each change.
  EXPECT_EQ(1, info.bPrinterSharingEnabled);

  ASSERT_EQ(S_OK, m_pss->setShareWithEveryone(0));
  ASSERT_EQ(S_OK, m_pss->disableSharing());
  EXPECT_EQ("0", preference(_T("enabled")));
  EXPECT_EQ("0", preference(_T("shareWithEveryone")));
  ASSERT_EQ(S_OK, m_service->getUserInfo(&info));
  EXPECT_EQ(0, info.bPrinterSharingEnabled);
  // The new service has to come up with both settings off, as the old one left them.
  releasePss();
  ASSERT_EQ(S_OK, startPss());
  ASSERT_EQ(S_OK, m_pss->isEnabled(&flag));
  EXPECT_EQ(0, flag);
  ASSERT_EQ(S_OK, m_pss->getShareWithEveryone(&flag));
  EXPECT_EQ(0, flag);
  // Null turns sharing on without naming a printer, and the stored name becomes empty rather than
  // keeping Capture2.
  ASSERT_EQ(S_OK, m_pss->enableWith(nullptr));
  releasePss();
  ASSERT_EQ(S_OK, startPss());
  // Nothing has been called on the new service yet, so it publishes the stored state by itself
  // while starting.
  ASSERT_EQ(S_OK, m_service->getUserInfo(&info));
  EXPECT_EQ(1, info.bPrinterSharingEnabled);
  EXPECT_EQ("", preference(_T("printer")));
}

TEST_F(PssPrinting, PrintersAndTheDefault) {
  int count = 0;
  NEB_PSS_TPrinter *printers = nullptr;
  ASSERT_EQ(S_OK, m_pss->getPrinters(&count, &printers));
  ASSERT_EQ(2, count);
  EXPECT_EQ("Capture", narrow(printers[0].wszName));
  EXPECT_EQ(1, printers[0].bDefault);
  EXPECT_EQ("Capture2", narrow(printers[1].wszName));
  EXPECT_EQ(0, printers[1].bDefault);
  // The whole list is one allocation: one call frees it, whatever the number of printers.
  CoTaskMemFree(printers);
  LPWSTR name = nullptr;
  ASSERT_EQ(S_OK, m_pss->getDefaultPrinter(&name));
  EXPECT_EQ("Capture", narrow(name));
  CoTaskMemFree(name);
  EXPECT_EQ(S_OK, m_pss->setDefaultPrinter(const_cast<LPWSTR>(u"Capture2")));
  EXPECT_EQ("Capture2", m_server->userDefault);
  EXPECT_EQ(E_INVALIDARG, m_pss->setDefaultPrinter(const_cast<LPWSTR>(u"Nowhere")));
  EXPECT_EQ(E_INVALIDARG, m_pss->setDefaultPrinter(nullptr));
  // The fake would have taken "Nowhere", so the unchanged name shows that both refusals came
  // before the print server was asked.
  EXPECT_EQ("Capture2", m_server->userDefault);
  m_server->queues.clear();
  ASSERT_EQ(S_OK, m_pss->getPrinters(&count, &printers));
  EXPECT_EQ(0, count);
  // An empty list is a success with a null array, and there is nothing to free.
  EXPECT_EQ(nullptr, printers);
}

TEST_F(PssPrinting, TheAccessListAdmitsPeers) {
  LUM_VREN_HUid carl = peer();
  int count = -1;
  LUM_MMS_TACLEntry *entries = nullptr;
  ASSERT_EQ(S_OK, m_pss->getACL(&count, &entries));
  EXPECT_EQ(0, count);
  ASSERT_EQ(S_OK, m_pss->setShareWithEveryone(0));
  // No list yet: nobody is admitted.
  EXPECT_EQ(NONE, requested(m_anna, {"a.pdf"}));
  LUM_MMS_TACLEntry entry = {};
  entry.hUID = m_anna;
  // Only Anna is on the list. Sharing with everyone stays off, as the list would not matter
  // otherwise.
  ASSERT_EQ(S_OK, m_pss->setACL(1, &entry));
  ASSERT_EQ(S_OK, m_pss->getACL(&count, &entries));
  ASSERT_EQ(1, count);
  EXPECT_EQ(m_anna, entries[0].hUID);
  CoTaskMemFree(entries);
  EXPECT_NE(NONE, requested(m_anna, {"a.pdf"}));
  EXPECT_EQ(NONE, requested(carl, {"a.pdf"}));
  std::vector<int> refusals;
  for (const Sent &sent : sentTo(carl))
    refusals.push_back(sent.type);
  // A peer kept out by the list gets this message in place of an ordinary denial, and gets it
  // once.
  EXPECT_EQ(std::vector<int>{PSS_EMsgType_ACL_REFUSED}, refusals);
  std::vector<Sent> sent = sentTo(carl);
  unsigned int id = 0;
  ASSERT_EQ(0, PSS_readId(sent[0].body, id));
  // 7 is the requester's own id, the only one it knows: no job was made here, so there is no
  // printer's id to give.
  EXPECT_EQ(7u, id);
}

// A job printed: each file is taken from the requester, queued on the chosen printer under its
// name, reported, and removed once printed.
TEST_F(PssPrinting, AJobIsPrintedAndItsFilesRemoved) {
  unsigned int job = requested(m_anna, {"a.pdf", "b.txt"});
  ASSERT_NE(NONE, job);
  std::vector<Request> requests = m_sink->requestsSoFar();
  EXPECT_EQ(m_anna, requests.back().peer);
  // The requester's 600 s are more than this device's own 30.
  EXPECT_EQ(30, requests.back().timeout);
  EXPECT_EQ((std::vector<std::string>{"a.pdf", "b.txt"}), requests.back().names);
  // A request carries names but no sizes, so the sizes are 0.
  EXPECT_EQ((std::vector<unsigned int>{0, 0}), requests.back().sizes);
  ASSERT_EQ(S_OK, m_pss->replyRequest(job, NEB_PSS_EUserReply_ACCEPT));
  // The first answer counts. The job is no longer waiting, so a second one is refused and sends
  // nothing.
  EXPECT_EQ(NEB_PSS_E_NO_SUCH_JOB, m_pss->replyRequest(job, NEB_PSS_EUserReply_ACCEPT));
  std::vector<Sent> sent = sentTo(m_anna);
  ASSERT_EQ(1u, sent.size());
  PSS_TReply r;
  ASSERT_EQ(0, PSS_readReply(sent[0].body, r));
  EXPECT_EQ(NEB_PSS_EUserReply_ACCEPT, r.reply);
  EXPECT_EQ(7u, r.requesterTransaction);
  // The reply brings both ids together. From here on the requester names the job by this device's
  // id in its offers and in JOB_DONE.
  EXPECT_EQ(job, r.printerTransaction);

  std::string text = std::to_string(job);
  std::vector<std::string> paths(2);
  for (int index = 0; index < 2; ++index) {
    SCOPED_TRACE(index);
    unsigned int handle = 90 + unsigned(index);
    ASSERT_TRUE(offered(m_anna, handle, text, {index == 0 ? "a.pdf" : "b.txt"}));
    transferStatus(handle, m_anna, LUM_VREN_EFtStatus_PROGRESS, 0.5f, "x", true);
    EXPECT_EQ(0, received(handle, m_anna, "bytes " + std::to_string(index), &paths[size_t(index)]));
    transferStatus(handle, m_anna, LUM_VREN_EFtStatus_TRANSFER_COMPLETE, 1.0f, "x", true);
    // The file is handed over to the print worker's thread, so its effects have to be waited for.
    ASSERT_TRUE(mmstest::eventually([&] { return m_server->printed().size() == size_t(index) + 1; }));
    RecordingPrintServer::Job printed = m_server->printed()[size_t(index)];
    EXPECT_EQ("Capture2", printed.printer);
    EXPECT_EQ(index == 0 ? "a.pdf" : "b.txt", printed.title);
    EXPECT_EQ("bytes " + std::to_string(index), printed.bytes);
    ASSERT_TRUE(mmstest::eventually([&] { return m_sink->codesOf(job).back() == PRINTING; }));
    // The file must outlive the queuing: it may go only when the print server is done with it.
    EXPECT_TRUE(fs::exists(paths[size_t(index)]));
    // The recording server counts its jobs from 1, so file 0 is job 1.
    m_server->set(index + 1, PSS_ECupsJobState::Completed);
    ASSERT_TRUE(mmstest::eventually([&] { return m_sink->codesOf(job).back() == COMPLETE; }));
    // No waiting here, which sets an order: the file is deleted before the COMPLETE event is
    // raised.
    EXPECT_FALSE(fs::exists(paths[size_t(index)]));
  }
  // The end of the job is the requester's to declare. Having printed both files, the service still
  // waits for this message before it raises FINISH.
  deliver(m_anna, PSS_writeId(PSS_EMsgType_JOB_DONE, job));
  // On this side every event carries the plain name from the request, never the path of the
  // temporary file. TRANSFER_COMPLETE, reported after the file itself, adds no event.
  EXPECT_EQ((std::vector<Status>{ev(job, ACCEPTED), ev(job, TO_PRINT, "a.pdf", 0), ev(job, PROGRESS, "a.pdf", 0, 40),
                                 ev(job, TRANSFERRED, "a.pdf", 0, 80), ev(job, PRINTING, "a.pdf", 0, 80),
                                 ev(job, COMPLETE, "a.pdf", 0, 100), ev(job, TO_PRINT, "b.txt", 1),
                                 ev(job, PROGRESS, "b.txt", 1, 40), ev(job, TRANSFERRED, "b.txt", 1, 80),
                                 ev(job, PRINTING, "b.txt", 1, 80), ev(job, COMPLETE, "b.txt", 1, 100),
                                 ev(job, FINISH)}),
            m_sink->of(job));
  EXPECT_EQ((std::vector<int>{PSS_EMsgType_REPLY, PSS_EMsgType_FILE_TRANSFERRED, PSS_EMsgType_PRINTING,
                              PSS_EMsgType_PRINT_COMPLETE, PSS_EMsgType_FILE_TRANSFERRED, PSS_EMsgType_PRINTING,
                              PSS_EMsgType_PRINT_COMPLETE}),
            typesSentTo(m_anna));
  std::vector<Sent> reports = sentTo(m_anna);
  int value = 0;
  unsigned int id = 0;
  ASSERT_EQ(0, PSS_readFileStatus(reports.back().body, value, id));
  // Reports go back under the requester's id, 7.
  EXPECT_EQ(7u, id);
}

TEST_F(PssPrinting, AFailedPrintEndsTheJob) {
  // The first round fails at the printFile call, the second while the print server works on the
  // job. Both must look the same to the user and to the requester.
  for (bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "not queued" : "aborted");
    m_server->refuse = refused;
    unsigned int job = requested(m_anna, {"a.pdf"});
    ASSERT_EQ(S_OK, m_pss->replyRequest(job, NEB_PSS_EUserReply_ACCEPT));
    ASSERT_TRUE(offered(m_anna, 95 + job, std::to_string(job), {"a.pdf"}));
    std::string path;
    EXPECT_EQ(0, received(95 + job, m_anna, "bytes", &path));
    if (!refused) {
      ASSERT_TRUE(mmstest::eventually([&] { return m_sink->codesOf(job).back() == PRINTING; }));
      // The refused round recorded no job, so the number of printed jobs is the id of the one just
      // queued.
      m_server->set(int(m_server->printed().size()), PSS_ECupsJobState::Failed);
    }
    ASSERT_TRUE(mmstest::eventually([&] { return m_sink->codesOf(job).back() == FINISH_ERRORS; }));
    std::vector<int> codes = m_sink->codesOf(job);
    EXPECT_EQ(FAIL, codes[codes.size() - 2]);
    // PRINT_FAIL is the last message: the requester ends its job on it, and nothing more is sent.
    EXPECT_EQ(PSS_EMsgType_PRINT_FAIL, typesSentTo(m_anna).back());
    EXPECT_FALSE(fs::exists(path));
    m_fake.clearSent();
  }
}

TEST_F(PssPrinting, AnswersAndTheTimeOut) {
  unsigned int denied = requested(m_anna, {"a.pdf"});
  ASSERT_EQ(S_OK, m_pss->replyRequest(denied, NEB_PSS_EUserReply_DENY));
  // Denying a request ends in plain FINISH here, while the requester's side ends the same denial
  // with errors.
  EXPECT_EQ((std::vector<int>{DENIED, FINISH}), m_sink->codesOf(denied));
  // The job is already gone, yet the error is about the value: the answer is checked before the
  // job is looked up.
  EXPECT_EQ(E_INVALIDARG, m_pss->replyRequest(denied, NEB_PSS_EUserReply(7)));
  EXPECT_EQ(NEB_PSS_E_NO_SUCH_JOB, m_pss->replyRequest(denied, NEB_PSS_EUserReply_ACCEPT));
  // One second is less than this device's own 30, so the requester's value applies. The shorter of
  // the two is used.
  unsigned int unanswered = requested(m_anna, {"a.pdf"}, 1);
  ASSERT_TRUE(mmstest::eventually([&] { return m_sink->codesOf(unanswered).size() == 2; }));
  EXPECT_EQ((std::vector<int>{TIMEOUT, FINISH}), m_sink->codesOf(unanswered));
  EXPECT_EQ((std::vector<int>{NEB_PSS_EUserReply_DENY, NEB_PSS_EUserReply_TIMEOUT}), replies(m_anna));
  EXPECT_EQ(NEB_PSS_E_NO_SUCH_JOB, m_pss->replyRequest(unanswered, NEB_PSS_EUserReply_ACCEPT));
  // Sharing off: every request is refused.
  ASSERT_EQ(S_OK, m_pss->disableSharing());
  EXPECT_EQ(NONE, requested(m_anna, {"a.pdf"}));
  // With sharing off the requester still gets an answer, so it need not wait for its own time-out.
  EXPECT_EQ(NEB_PSS_EUserReply_DENY, replies(m_anna).back());
}

// Requests waiting for the user are bounded: four per peer, 32 in all, each waiting at most
// this device's own time-out whatever the requester asks.
TEST_F(PssPrinting, WaitingRequestsAreBoundedInNumberAndTime) {
  // Nine peers in all. Eight of them, with four requests each, fill the 32 places, and the ninth
  // meets a full list with none of its own waiting.
  std::vector<LUM_VREN_HUid> peers{m_anna};
  for (int i = 1; i < 9; ++i)
    peers.push_back(peer());
  std::vector<unsigned int> first;
  for (int i = 0; i < 4; ++i)
    first.push_back(requested(m_anna, {"a.pdf"}, INT_MAX, 100 + unsigned(i)));
  // INT_MAX seconds were asked for, and the sink is told 30.
  EXPECT_EQ(30, m_sink->requestsSoFar().back().timeout);
  m_fake.clearSent();
  // Anna's fifth request breaks the limit per peer, while only 4 of the 32 places are taken.
  EXPECT_EQ(NONE, requested(m_anna, {"a.pdf"}, 30, 200));
  EXPECT_EQ(std::vector<int>{NEB_PSS_EUserReply_DENY}, replies(m_anna));
  for (size_t p = 1; p < 8; ++p)
    for (unsigned int i = 0; i < 4; ++i)
      ASSERT_NE(NONE, requested(peers[p], {"a.pdf"}, 600, i)) << p << " " << i;
  EXPECT_EQ(32u, m_sink->requestsSoFar().size());
  // A hostile peer's flood changes nothing more.
  for (unsigned int i = 0; i < 1000; ++i)
    EXPECT_EQ(NONE, requested(peers[8], {"a.pdf"}, INT_MAX, i));
  EXPECT_EQ(32u, m_sink->requestsSoFar().size());
  // Each refused request gets its own denial, so the flood leaves no requester without an answer
  // and no job behind.
  EXPECT_EQ(std::vector<int>(1000, NEB_PSS_EUserReply_DENY), replies(peers[8]));
  // An answered request makes room; an accepted job no longer waits.
  ASSERT_EQ(S_OK, m_pss->replyRequest(first[0], NEB_PSS_EUserReply_ACCEPT));
  // The accepted job left 31 waiting, so this one fills the list again.
  unsigned int next = requested(peers[8], {"a.pdf"}, 600, 5000);
  ASSERT_NE(NONE, next);
  // Anna has only three waiting now, so it is the total of 32 that refuses her.
  EXPECT_EQ(NONE, requested(m_anna, {"a.pdf"}, 600, 5001));
  ASSERT_EQ(S_OK, m_pss->replyRequest(first[1], NEB_PSS_EUserReply_DENY));
  EXPECT_NE(NONE, requested(m_anna, {"a.pdf"}, 600, 5002));

  // With a time-out of one second here, a request asking for 2^31-1 seconds times out.
  ASSERT_EQ(S_OK, m_pss->setTimeoutValue(1));
  // Makes room, since the list is full again. The new time-out applies to requests that arrive
  // after it was set.
  ASSERT_EQ(S_OK, m_pss->replyRequest(first[2], NEB_PSS_EUserReply_DENY));
  unsigned int quick = requested(peers[8], {"a.pdf"}, INT_MAX, 6000);
  ASSERT_NE(NONE, quick);
  // The shorter of INT_MAX and 1.
  EXPECT_EQ(1, m_sink->requestsSoFar().back().timeout);
  ASSERT_TRUE(mmstest::eventually([&] { return m_sink->codesOf(quick).size() == 2; }));
  EXPECT_EQ((std::vector<int>{TIMEOUT, FINISH}), m_sink->codesOf(quick));
}

// Requests that name anything but plain files of the supported types, or more of them than a
// request may hold, are refused without asking the user.
TEST_F(PssPrinting, HostileRequestsAreRefused) {
  struct Case {
    const char *what;
    Bytes body;
  };
  // Builds the message by hand, because PSS_writeRequest takes the count from the list of names
  // and could not write a false one. The names go in from last to first, as the real writer puts
  // them.
  auto request = [](std::vector<std::string> names, int count) {
    LUM_CMessage m;
    // Counts down with an unsigned index: the test comes before the decrement, so the loop ends at
    // 0 and does not wrap, even with no names.
    for (size_t i = names.size(); i-- > 0;)
      m.pushCString(LUM_CString(names[i].c_str()));
    m.pushInt(count);
    m.pushInt(30);
    // The id is pushed after the count and the names and so is read before them. That is why a
    // request with unusable names can still be answered.
    m.pushUnsigned(7);
    m.pushInt(PSS_EMsgType_REQUEST);
    return Bytes(m.data(), m.data() + m.size());
  };
  Case cases[] = {
      {"a parent folder", request({"../x.pdf"}, 1)},
      {"a folder part", request({"a/b.pdf"}, 1)},
      {"a backslash folder part", request({"a\\b.pdf"}, 1)},
      {"a drive", request({"C:x.pdf"}, 1)},
      {"dot dot", request({".."}, 1)},
      {"empty", request({""}, 1)},
      {"a control character", request({"a\nb.pdf"}, 1)},
      {"an unsupported type", request({"a.pdf", "b.exe"}, 2)},
      {"no files", request({}, 0)},
      {"a million files", request({"a.pdf"}, 1000000)},
      {"more than the bytes", request({"a.pdf", "b.pdf"}, 9)},
      {"101 files", request(std::vector<std::string>(101, "a.pdf"), 101)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    m_fake.clearSent();
    deliver(m_anna, mmstest::messageOf(c.body));
    // Exactly one denial for each case, including those whose count does not fit the body.
    EXPECT_EQ(std::vector<int>{NEB_PSS_EUserReply_DENY}, replies(m_anna));
  }
  EXPECT_TRUE(m_sink->requestsSoFar().empty());
  // Without even an id there is nobody to answer.
  m_fake.clearSent();
  LUM_CMessage bare;
  // Only the type is there, so the id a reply would have to name cannot be read.
  bare.pushInt(PSS_EMsgType_REQUEST);
  deliver(m_anna, bare);
  deliver(m_anna, mmstest::messageOf(request({"a.pdf"}, 1)), false);
  EXPECT_TRUE(sentTo(m_anna).empty());
  EXPECT_TRUE(m_sink->requestsSoFar().empty());
  // The counterpart to the refusals: neither a long name nor an upper-case extension is a reason
  // to refuse.
  EXPECT_NE(NONE, requested(m_anna, {std::string(100, 'x') + ".PDF"}));
}

// Offers are taken only from the job's requester, for the job's next file; other messages
// naming the job from anyone else change nothing. Nothing reaches the printer.
TEST_F(PssPrinting, HostileOffersAndMessagesChangeNothing) {
  LUM_VREN_HUid carl = peer();
  // Two files, so b.pdf is a name the job knows but not the one whose turn it is.
  unsigned int job = requested(m_anna, {"a.pdf", "b.pdf"});
  unsigned int other = requested(carl, {"a.pdf"}, 600, 8);
  std::string text = std::to_string(job);
  EXPECT_FALSE(offered(m_anna, 100, text, {"a.pdf"})); // not accepted yet
  ASSERT_EQ(S_OK, m_pss->replyRequest(job, NEB_PSS_EUserReply_ACCEPT));
  ASSERT_EQ(S_OK, m_pss->replyRequest(other, NEB_PSS_EUserReply_ACCEPT));
  // Each offers for the other's job. Both jobs are real and accepted, so only the sender is wrong.
  EXPECT_FALSE(offered(carl, 101, text, {"a.pdf"}));
  EXPECT_FALSE(offered(m_anna, 102, std::to_string(other), {"a.pdf"}));
  // The text must be the id in plain digits and nothing else: a trailing space, a sign, or a
  // number beyond 32 bits such as 99999999999 is refused.
  EXPECT_FALSE(offered(m_anna, 103, text + " ", {"a.pdf"}));
  EXPECT_FALSE(offered(m_anna, 104, "-" + text, {"a.pdf"}));
  EXPECT_FALSE(offered(m_anna, 105, "99999999999", {"a.pdf"}));
  EXPECT_FALSE(offered(m_anna, 106, text, {"b.pdf"}));
  EXPECT_FALSE(offered(m_anna, 107, text, {"a.pdf", "b.pdf"}));
  EXPECT_FALSE(offered(m_anna, 108, text, {"a.pdf"}, true));
  EXPECT_FALSE(offered(m_anna, 109, text, {"a.pdf"}, false, false));
  EXPECT_FALSE(offered(m_anna, 110, text, {"../a.pdf"}));
  // A received file of a transfer no job took goes back to the middleware.
  EXPECT_EQ(2, received(101, carl, "stolen"));
  // The handle belongs to no job, whoever the sender claims to be.
  EXPECT_EQ(2, received(101, m_anna, "stolen"));

  deliver(carl, PSS_writeFileNotSent(_T("a.pdf"), 0, job));
  // The right sender and a real name, but file 1 while file 0 is still due, so it skips nothing.
  deliver(m_anna, PSS_writeFileNotSent(_T("b.pdf"), 1, job));
  deliver(m_anna, PSS_writeFileNotSent(_T("a.pdf"), 0, other));
  deliver(carl, PSS_writeId(PSS_EMsgType_JOB_DONE, job));
  deliver(m_anna, PSS_writeId(PSS_EMsgType_JOB_DONE, other));
  // CANCEL goes by the requester's ids, 7 for Anna and 8 for Carl. Each sends the other's here,
  // and the sender has to match as well.
  deliver(carl, PSS_writeId(PSS_EMsgType_CANCEL, 7));
  deliver(m_anna, PSS_writeId(PSS_EMsgType_CANCEL, 8));
  deliver(LUM_VREN_HUID_LOCAL, PSS_writeId(PSS_EMsgType_JOB_DONE, job));
  // ACCEPTED stands alone: on this side FILE_TO_PRINT is raised only when an offer is taken.
  EXPECT_EQ(std::vector<int>{ACCEPTED}, m_sink->codesOf(job));
  EXPECT_EQ(std::vector<int>{ACCEPTED}, m_sink->codesOf(other));
  EXPECT_TRUE(m_server->printed().empty());

  // The requester's own FILE_NOT_SENT skips its next file, and its offers go on from there.
  deliver(m_anna, PSS_writeFileNotSent(_T("a.pdf"), 0, job));
  // a.pdf has been skipped and does not come back, even if it is offered after all.
  EXPECT_FALSE(offered(m_anna, 111, text, {"a.pdf"}));
  EXPECT_TRUE(offered(m_anna, 112, text, {"b.pdf"}));
  EXPECT_FALSE(offered(m_anna, 113, text, {"b.pdf"})); // one at a time
  // The requester ends the job while transfer 112 is still running, so the service also has to
  // cancel that transfer, as the last control shows.
  deliver(m_anna, PSS_writeId(PSS_EMsgType_JOB_DONE, job));
  EXPECT_EQ((std::vector<int>{ACCEPTED, FAIL_TO_OPEN, TO_PRINT, FINISH_ERRORS}), m_sink->codesOf(job));
  EXPECT_EQ(LUM_VREN_EFtControlCodes_CANCEL, m_fake.controls().back().code);
  EXPECT_EQ(112u, m_fake.controls().back().handle);
}

// The requester cancelling, or leaving, stops the print server's job and the file goes.
TEST_F(PssPrinting, CancelAndDepartureStopThePrintJob) {
  // The departure comes second because Anna is needed for both rounds.
  for (bool leave : {false, true}) {
    SCOPED_TRACE(leave ? "departure" : "cancel");
    unsigned int job = requested(m_anna, {"a.pdf"}, 600, 20 + (leave ? 1 : 0));
    ASSERT_EQ(S_OK, m_pss->replyRequest(job, NEB_PSS_EUserReply_ACCEPT));
    ASSERT_TRUE(offered(m_anna, 120 + job, std::to_string(job), {"a.pdf"}));
    std::string path;
    EXPECT_EQ(0, received(120 + job, m_anna, "bytes", &path));
    ASSERT_TRUE(mmstest::eventually([&] { return m_sink->codesOf(job).back() == PRINTING; }));
    // The id of this round's job at the print server, for the check of the last cancel below.
    size_t printed = m_server->printed().size();
    if (leave)
      m_fake.leave(m_anna);
    else
      deliver(m_anna, PSS_writeId(PSS_EMsgType_CANCEL, 20));
    EXPECT_EQ(leave ? CONNECTION_ERROR : PEER_CANCELLED, m_sink->codesOf(job)[m_sink->codesOf(job).size() - 2]);
    EXPECT_EQ(FINISH_ERRORS, m_sink->codesOf(job).back());
    // The cancels of both rounds add up, hence 1 and then 2.
    ASSERT_TRUE(mmstest::eventually([&] { return m_server->cancels().size() == (leave ? 2u : 1u); }));
    EXPECT_EQ(int(printed), m_server->cancels().back());
    // The events are there at once, but the worker stops the print and removes the file in its own
    // time, so this is waited for.
    ASSERT_TRUE(mmstest::eventually([&] { return !fs::exists(path); }));
  }
}

// This device's user cancelling a job it prints tells the requester by this device's id.
TEST_F(PssPrinting, CancellingAPrintedJobTellsTheRequester) {
  unsigned int waiting = requested(m_anna, {"a.pdf"});
  unsigned int accepted = requested(m_anna, {"a.pdf"}, 600, 9);
  ASSERT_EQ(S_OK, m_pss->replyRequest(accepted, NEB_PSS_EUserReply_ACCEPT));
  m_fake.clearSent();
  // A request the user has not answered yet is cancelled by denying it, so the requester gets the
  // reply it is waiting for.
  ASSERT_EQ(S_OK, m_pss->cancel(waiting));
  ASSERT_EQ(S_OK, m_pss->cancel(accepted));
  std::vector<Sent> sent = sentTo(m_anna);
  ASSERT_EQ(2u, sent.size());
  PSS_TReply r;
  ASSERT_EQ(0, PSS_readReply(sent[0].body, r));
  EXPECT_EQ(NEB_PSS_EUserReply_DENY, r.reply);
  ASSERT_EQ(PSS_EMsgType_CANCEL, sent[1].type);
  unsigned int id = 0;
  ASSERT_EQ(0, PSS_readId(sent[1].body, id));
  // The requester learned this id from the reply that accepted the job, so it can find its own job
  // by it.
  EXPECT_EQ(accepted, id);
  EXPECT_EQ(FINISH, m_sink->codesOf(accepted).back());
}

#endif

} // namespace
