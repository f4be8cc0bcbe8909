// The file transfer service over the fake middleware, with the membership service beside it
// in the same process: settings, transactions and their events, the shared folder, puts,
// e-mail through a stand-in mail program, and hostile peers.
#include "FTS_Messages.h"
#include "FTS_Text.h"
#include "FTS_PeerPaths.h"
#include "LUM_FTS_CService.h"
#include "LUM_FTS_SharedFolderCache.h"
#include "NEB_CTextStore.h"
#include "LUM_MMS_CTransactionLogger.h"
#include "LUM_MMS_TACLEntry.h"
#include "MmsTestSupport.h"
#include "TempDir.h"

#include "LUM_CApp.h"
#include "LUM_CPreferences.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using mmstest::narrow;

// Hands the service under test the membership object the fixture already runs, through the
// createMembership override, so both services of a test see the same peers, access lists and
// settings. The override dereferences the static pointer without a test, so the fixture must set
// it before it creates an object of this class.
class TestFts : public LUM_FTS_CService {
public:
  // Borrowed, not owned: SetUp assigns it and takes no reference for it. It is good only as long
  // as the fixture's membership service lives, which is why the file transfer service is released
  // first at the end of a test.
  static LUM_MMS_IService *s_membership;

protected:
  HRESULT createMembership(LUM_MMS_IService **service) override {
    *service = s_membership;
    // The caller receives a reference of its own, as COM asks of an out parameter, and may release
    // it without ending the service that the fixture still uses.
    s_membership->AddRef();
    return S_OK;
  }
};
LUM_MMS_IService *TestFts::s_membership = nullptr;

// Copies the raw bytes so that two messages can be compared whole with EXPECT_EQ: a transfer
// header in an offer must equal, byte for byte, the one the writer function builds.
std::vector<unsigned char> bytesOf(const LUM_CMessage &message) {
  return std::vector<unsigned char>(message.data(), message.data() + message.size());
}

// A null string becomes an empty one, so a missing name or message in an event can be recorded
// without a crash. The tests therefore cannot tell null from empty.
std::string text(const WCHAR *value) { return value != nullptr ? narrow(value) : std::string(); }

// One onFTSTransactionUpdate call, kept by value. The strings are narrowed copies, because the
// pointers an event passes belong to the caller and need not outlive the call. The char receiver
// flag is widened to int, so that a failed comparison prints a number rather than a character.
struct Update {
  unsigned int handle, user;
  int receiver, index;
  std::string name, path;
  int status;
  unsigned int percent;
};
// Three different events end up in this one record, and kind tells them apart. An event without
// some field gets a constant there: "start" has time-out 0 and an empty message, and both "start"
// and "put" have authenticated set to 1. Those constants prove nothing about the service.
struct Query {
  std::string kind; // "query", "start", "put"
  unsigned int handle, sender;
  int authenticated;
  std::vector<std::string> names;
  int timeout;
  std::string message, destination;
};
// One finished or failed listing as the client hears it. Of each entry just the name is kept;
// status and folder belong to the listing as a whole.
struct ListUpdate {
  unsigned int user;
  std::vector<std::string> names;
  int status;
  std::string folder;
  int writeable;
};
// One onSharedFileTransactionError call. The tests see normal as 1 for files left out of an
// ordinary send, and as 0 in the error messages that answer a fetch from the shared folder.
struct ShareError {
  int status;
  unsigned int user;
  std::vector<std::string> names;
  int normal;
};

// Keeps every event; the e-mail thread fires some of them.
class Sink : public CComObjectRootEx<CComMultiThreadModel>, public _LUM_FTS_IServiceEvents {
public:
  // Advise asks the sink for the event interface through QueryInterface, which this map answers.
  // Without the entry the connection in startFts would fail and no event would arrive.
  BEGIN_COM_MAP(Sink)
  COM_INTERFACE_ENTRY(_LUM_FTS_IServiceEvents)
  END_COM_MAP()

  STDMETHODIMP onFTSTransactionUpdate(unsigned int h, unsigned int user, char receiver, int index, LPWSTR name,
                                      LPWSTR path, LUM_FTS_EStatus status, unsigned int percent) override {
    {
      // The inner block ends the lock before react runs. A reaction may cancel or answer the
      // transaction, which can fire the next update on the same thread; std::mutex is not
      // recursive, so holding it here would hang the test.
      std::lock_guard<std::mutex> guard(lock);
      updates.push_back({h, user, receiver, index, text(name), text(path), status, percent});
    }
    // Runs after the update is stored, so a reaction that looks at the recorded updates finds the
    // one it reacts to. react is read without the lock: set or clear it only while no other thread
    // can fire an update.
    if (react)
      react(h, status);
    return S_OK;
  }
  STDMETHODIMP onFTSTransactionQuery(unsigned int h, unsigned int sender, char authenticated, short n,
                                     LUM_FTS_TRequestInfo *infos, char, int timeout, LPWSTR message) override {
    std::lock_guard<std::mutex> guard(lock);
    // The names are copied out of infos while the event is still running, since the array is the
    // caller's. Tests find the service's handle of a new offer in the last element pushed here.
    queries.push_back({"query", h, sender, authenticated, names(n, infos), timeout, text(message), ""});
    return S_OK;
  }
  STDMETHODIMP onSharedFileListUpdate(unsigned int user, int n, LUM_FTS_TFileShareInfo *infos,
                                      LUM_FTS_EFileShareStatus status, LPWSTR folder, char writeable) override {
    std::lock_guard<std::mutex> guard(lock);
    ListUpdate update{user, {}, status, text(folder), writeable};
    // Count and array come from the service together; with n of 0 the loop never touches infos, so
    // an empty listing may come with any pointer.
    for (int i = 0; i < n; ++i)
      update.names.push_back(text(infos[i].wszFileName));
    lists.push_back(update);
    return S_OK;
  }
  STDMETHODIMP onSharedFileTransactionStart(unsigned int h, unsigned int sender, short n,
                                            LUM_FTS_TRequestInfo *infos) override {
    std::lock_guard<std::mutex> guard(lock);
    // This event has no authentication flag, time-out or message of its own, so 1, 0 and an empty
    // text are filled in.
    queries.push_back({"start", h, sender, 1, names(n, infos), 0, "", ""});
    return S_OK;
  }
  STDMETHODIMP onSharedFileTransactionError(LUM_FTS_EFileShareStatus status, unsigned int user, short n,
                                            LPWSTR *files, char normal) override {
    std::lock_guard<std::mutex> guard(lock);
    ShareError error{status, user, {}, normal};
    for (short i = 0; i < n; ++i)
      error.names.push_back(text(files[i]));
    errors.push_back(error);
    return S_OK;
  }
  STDMETHODIMP onSharedFolderPutQuery(unsigned int h, unsigned int sender, short n, LUM_FTS_TRequestInfo *infos, char,
                                      int timeout, LPWSTR message, LPWSTR destination) override {
    std::lock_guard<std::mutex> guard(lock);
    queries.push_back({"put", h, sender, 1, names(n, infos), timeout, text(message), text(destination)});
    return S_OK;
  }
  STDMETHODIMP onSharedFileListProgress(unsigned int, int progress) override {
    std::lock_guard<std::mutex> guard(lock);
    progresses.push_back(progress);
    return S_OK;
  }

  // Takes no lock, because the event methods that call it already hold the lock. Locking here
  // would block them for good.
  static std::vector<std::string> names(short n, LUM_FTS_TRequestInfo *infos) {
    std::vector<std::string> list;
    for (short i = 0; i < n; ++i)
      list.push_back(text(infos[i].wszFileName));
    return list;
  }
  // Returns copies gathered under the lock, so a test can index them while the e-mail thread goes
  // on adding. Each call is a new snapshot: a later one may be longer, and the order is the order
  // in which the events came.
  std::vector<Update> updatesOf(unsigned int handle) {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<Update> found;
    for (const Update &update : updates)
      if (update.handle == handle)
        found.push_back(update);
    return found;
  }
  // Takes no lock itself, since updatesOf does and the lock is not recursive. This is the form
  // most tests compare: the whole list of statuses for one handle, so a surplus event shows up as
  // well as a missing one.
  std::vector<int> statusesOf(unsigned int handle) {
    std::vector<int> found;
    for (const Update &update : updatesOf(handle))
      found.push_back(update.status);
    return found;
  }

  // What a client does inside an update (answers or cancels the transaction).
  std::function<void(unsigned int, int)> react;
  // Guards the vectors below, not react. A method that holds it must not call updatesOf or
  // statusesOf, which take it again.
  std::mutex lock;
  std::vector<Update> updates;
  std::vector<Query> queries;
  std::vector<ListUpdate> lists;
  std::vector<ShareError> errors;
  std::vector<int> progresses;
};

// A file that is missing or cannot be opened gives an empty string, so comparing with a text that
// is not empty also proves the file exists. Binary mode keeps zero bytes and line ends as they
// are.
std::string contents(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the missing parent folders and replaces a file already there. The stream closes when the
// function returns, so the bytes are in the file before the next step of a test reads or sends it.
// Nothing reports a failed write.
void write(const fs::path &path, const std::string &bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// While it lives, this thread cannot read a file its mode forbids, even as root: the
// "unreadable file" of a test.
class NoAccessOverride {
public:
  NoAccessOverride() {
    // A process number of 0 means the calling thread. Version 3 of the interface carries 64
    // capability bits in two 32-bit halves, hence the arrays of two elements; with a single
    // element the kernel would write past the end.
    m_header = {_LINUX_CAPABILITY_VERSION_3, 0};
    syscall(SYS_capget, &m_header, m_saved);
    __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
    // Clears just the effective bits and leaves the permitted ones, so the destructor is allowed
    // to raise them again. CAP_DAC_OVERRIDE is bit 1 and CAP_DAC_READ_SEARCH is bit 2, so the mask
    // is 2 | 4 = 6 and both lie in the first half. For a user without these capabilities nothing
    // changes.
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    // The raw system call affects the calling thread alone. Work that the service does on another
    // thread keeps its rights, so the object must be created on the thread that opens the file.
    syscall(SYS_capset, &m_header, reduced);
  }
  // Must run on the thread that ran the constructor, since the saved set is put back on whichever
  // thread is calling. Use it as a local variable in a block around the one call that needs it.
  ~NoAccessOverride() { syscall(SYS_capset, &m_header, m_saved); }

private:
  __user_cap_header_struct m_header;
  __user_cap_data_struct m_saved[2] = {};
};

// Runs the membership service and the file transfer service in one process over the fake
// middleware. Helpers play the peer (peer, deliver, offer), the middleware (status, received,
// deliverLocal) and the client (send, share), while the sink records what the client is told. Two
// number ranges meet here: the service's transaction handles, returned by send and offer, and the
// middleware's transfer handles, which status and controlsOf take.
class Fts : public mmstest::ServiceTest {
protected:
  void SetUp() override {
    mmstest::ServiceTest::SetUp();
    // The order matters: the membership service is created, named and activated first, then handed
    // to TestFts, and the mail program is set before startFts, so that the file transfer service
    // finds all of it in place when it starts.
    ASSERT_EQ(S_OK, create());
    ASSERT_EQ(S_OK, m_service->setUserFriendlyName(const_cast<LPWSTR>(u"Anna")));
    ASSERT_EQ(S_OK, m_service->activate());
    TestFts::s_membership = m_service;
    m_home.set("FTS_FAKE_MAIL_DIR", m_mail.str());
    // Written before the service starts. A test that needs another mail program releases the
    // service, changes this key and starts the service again.
    setPreference(_T("MailProgram"), FTS_TEST_DIR "/fake_sendmail.sh");
    // Makes the folder but does not share it. A test that wants sharing calls share(), so the
    // state without a shared folder can be tested as well.
    fs::create_directories(m_shared.path());
    startFts();
  }
  void TearDown() override {
    // The file transfer service goes first, because it works with the membership service that the
    // base class takes down next.
    releaseFts();
    mmstest::ServiceTest::TearDown();
  }
  // Writes through the application's own preferences, under the name and instance the running
  // application reports, so the service reads the value back as one of its own settings.
  void setPreference(const TCHAR *key, const char *value) {
    LUM_CString app;
    LUM_CApp::getInstance()->getAppNameAndInstance(app);
    LUM_CPreferences(app, _T("FTS"), _T("")).setPreference(key, LUM_CString(value));
  }
  // The fallback "(none)" cannot be mistaken for a stored value such as "0" or an empty text, so a
  // default the service failed to write shows up in the comparison.
  std::string preference(const TCHAR *key) {
    LUM_CString app;
    LUM_CApp::getInstance()->getAppNameAndInstance(app);
    return std::string(static_cast<const char *>(
        LUM_CPreferences(app, _T("FTS"), _T("")).getPreference(key, LUM_CString(_T("(none)")), false).mb_str()));
  }
  // CreateInstance returns an ATL object whose reference count is 0, so the AddRef that follows is
  // what keeps it alive; the same holds for the sink. The matching Release calls are in
  // releaseFts. A test may call this again after releaseFts to get a service that starts from
  // changed preferences and a sink with no events.
  void startFts() {
    ASSERT_EQ(S_OK, CComObject<TestFts>::CreateInstance(&m_fts));
    m_fts->AddRef();
    CComObject<Sink>::CreateInstance(&m_sink);
    m_sink->AddRef();
    CComPtr<IConnectionPoint> point;
    m_fts->FindConnectionPoint(IID__LUM_FTS_IServiceEvents, &point);
    // The cookie identifies this connection and is needed to undo it. The cast picks the event
    // interface as the pointer that is handed over.
    ASSERT_EQ(S_OK, point->Advise(static_cast<_LUM_FTS_IServiceEvents *>(m_sink), &m_cookie));
  }
  // The null check lets it run twice: a test may release the service itself, and TearDown still
  // calls this. It also covers a SetUp that stopped before the service was made.
  void releaseFts() {
    if (m_fts == nullptr)
      return;
    CComPtr<IConnectionPoint> point;
    m_fts->FindConnectionPoint(IID__LUM_FTS_IServiceEvents, &point);
    // Undone while both objects still live. The connection point gives up its reference to the
    // sink here, so the sink's own Release below can be the last one.
    point->Unadvise(m_cookie);
    m_fts->Release();
    m_fts = nullptr;
    m_sink->Release();
    m_sink = nullptr;
  }

  // A peer whose file transfer service has the given version and who publishes an address.
  LUM_VREN_HUid peer(int major = 2, int minor = 0, const std::string &email = "bert@example.org") {
    // The peer's details are delivered to the membership service, not to the service under test,
    // which has to learn the peer's file transfer version and e-mail address from there. Version
    // 1.0 and version 2.0 peers get listings in different forms, so a listing test chooses its
    // peers by these arguments.
    LUM_VREN_HUid huid = arrivedPeer();
    mmstest::PeerInfo info;
    info.email = email;
    info.serviceVersions[LUM_VREN_EServiceIds_FTS] = {major, minor};
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(info, 0));
    return huid;
  }
  // Two switches in two services: the folder is a setting of the file transfer service, the
  // permission to share one of the membership service. With either of them missing, requests from
  // peers are refused.
  void share() {
    std::u16string folder = mmstest::wide(m_shared.str());
    ASSERT_EQ(S_OK, m_fts->setSharedFolder(folder.data()));
    ASSERT_EQ(S_OK, m_service->setEnableSharedFiles(1));
  }
  // Plays the middleware handing over a message from this peer. authenticated is what the
  // middleware says about the sender, not something in the message.
  void deliver(LUM_VREN_HUid huid, const LUM_CMessage &message, bool authenticated = true) {
    m_fake.deliver(huid, LUM_VREN_EServiceIds_FTS, message, authenticated);
  }
  // Messages of this service to the peer since the last clear, each with its type popped.
  std::vector<std::pair<int, LUM_CMessage>> sentTo(LUM_VREN_HUid huid) {
    std::vector<std::pair<int, LUM_CMessage>> found;
    // Both services send through the same fake, so messages for other destinations are skipped.
    // The type is popped here because the FTS_read functions for the rest of a message expect it
    // to be gone; listingMessages puts it back when a message is to be delivered again.
    for (const auto &sent : m_fake.sentTo(huid)) {
      if (sent.destination != LUM_VREN_EServiceIds_FTS)
        continue;
      LUM_CMessage message;
      message.push(sent.bytes.data(), unsigned(sent.bytes.size()));
      int type = -1;
      FTS_readType(message, type);
      found.emplace_back(type, message);
    }
    return found;
  }
  // What the local middleware would have handed back to this service at once.
  void deliverLocal() {
    // The fake merely records what the service sends to its own device. Until this is called, an
    // event that travels by such a message has not reached the sink. The messages go back with
    // their type still on them, just as they were sent.
    for (const auto &sent : m_fake.sentTo(LUM_VREN_HUID_LOCAL)) {
      LUM_CMessage message;
      message.push(sent.bytes.data(), unsigned(sent.bytes.size()));
      deliver(LUM_VREN_HUID_LOCAL, message);
    }
  }
  unsigned int send(LUM_VREN_HUid huid, const std::vector<fs::path> &files, HRESULT expected = S_OK) {
    std::vector<std::u16string> wide;
    for (const fs::path &file : files)
      wide.push_back(mmstest::wide(file.string()));
    // Built in a second loop, when no more strings are added. A growing vector moves its strings,
    // and a short string keeps its characters inside the object, so pointers taken in the first
    // loop could be left dangling.
    std::vector<LPWSTR> pointers;
    for (std::u16string &each : wide)
      pointers.push_back(each.data());
    // One receiver, and the handle starts at 0, so a call that fails without writing it makes this
    // helper return 0. The expected result is checked here, which lets a test state a refusal in
    // one line.
    unsigned int users[] = {huid};
    unsigned int handle = 0;
    EXPECT_EQ(expected, m_fts->startTransaction(1, users, short(pointers.size()), pointers.data(),
                                                const_cast<LPWSTR>(u"hello"), &handle));
    return handle;
  }
  // An offer from the peer; the service's handle of it (0 when it made none).
  unsigned int offer(LUM_VREN_HUid huid, unsigned int transferHandle, const std::vector<std::string> &names,
                     int timeout = 30, bool authenticated = true, LUM_CMessage header = FTS_writeTransferHeader()) {
    // Each name becomes one item of 3 bytes, and a name without a dot counts as a folder: "Tree"
    // is a folder, "one.txt" a file. The position in names is the item index that later status
    // calls use.
    LUM_CArray<LUM_VREN_TFtFileInfo> items;
    for (const std::string &name : names) {
      LUM_VREN_TFtFileInfo item;
      item.m_cName = LUM_CString(name.c_str());
      item.m_uSize = 3;
      item.m_bIsFolder = name.find('.') == std::string::npos;
      items.add(item);
    }
    // Counting before and after tells a new query from an old one. Without it, an offer the
    // service dropped or refused would seem to return the handle of the offer before it.
    size_t before = m_sink->queries.size();
    m_fts->onFileTransferRequest(transferHandle, huid, authenticated, LUM_CString(_T("take these")), items, false,
                                 timeout, header);
    return m_sink->queries.size() > before ? m_sink->queries.back().handle : 0;
  }
  int status(unsigned int transferHandle, LUM_VREN_HUid huid, bool receiving, int item, const std::string &name,
             const std::string &path, LUM_VREN_EFtStatus value, float fraction = 1.0f, bool folder = false) {
    // Preset to -1, a value the tests never expect, so an answer the service left unwritten does
    // not look like one. The tests expect 0 when a file has been placed, 1 when it waits for the
    // client's decision on a clash, and 2 when its name is refused.
    int answer = -1;
    m_fts->onFileTransferStatus(transferHandle, huid, receiving, item, LUM_CString(name.c_str()),
                                LUM_CString(path.c_str()), folder, value, fraction, answer);
    return answer;
  }
  // A file the middleware has just received, in its temporary place.
  std::string received(const std::string &bytes) {
    // Static, so the number goes on across calls: part1, part2 and so on. Two files waiting at the
    // same time never share a temporary name, and a test can check that one particular file is
    // gone afterwards.
    static int counter = 0;
    fs::path path = m_incoming / ("part" + std::to_string(++counter));
    write(path, bytes);
    return path.string();
  }
  // Takes the middleware's transfer handle, not the service's transaction handle. The codes come
  // in the order they were sent, so back() is the answer to the latest step.
  std::vector<LUM_VREN_EFtControlCodes> controlsOf(unsigned int transferHandle) {
    std::vector<LUM_VREN_EFtControlCodes> codes;
    for (const auto &control : m_fake.controls())
      if (control.handle == transferHandle)
        codes.push_back(control.code);
    return codes;
  }
  // The interface fills 16-bit units declared as short, so the buffer is read back as wide
  // characters. Its size is counted in units, not bytes.
  fs::path receiveFolder() {
    short buffer[1024] = {};
    m_fts->getReceiveFolder(1024, buffer);
    return fs::path(narrow(reinterpret_cast<const WCHAR *>(buffer)));
  }

  // m_outside is neither below the shared folder nor below a receive folder: links lead to it, and
  // tests check that nothing arrives in it or is read from it. m_incoming plays the middleware's
  // temporary place, m_files holds the sender's files, and m_mail is where the fake mail program
  // leaves its output.
  testsupport::TempDir m_shared, m_mail, m_incoming, m_outside, m_files;
  CComObject<TestFts> *m_fts = nullptr;
  CComObject<Sink> *m_sink = nullptr;
  DWORD m_cookie = 0;
};

// ---- the service object and its settings ----

TEST_F(Fts, FreshStartWritesEveryDefaultAndRegistersAsVersionTwo) {
  EXPECT_EQ("0", preference(_T("EnableCompression")));
  EXPECT_EQ("0", preference(_T("EmailOptionEnabled")));
  EXPECT_EQ("30", preference(_T("QueryTimeout")));
  EXPECT_EQ("1", preference(_T("ACL")));
  EXPECT_EQ("0", preference(_T("SharedFolderWriteable")));
  EXPECT_EQ("0", preference(_T("SecureFileRemoval")));
  std::string folder = preference(_T("ReceiveFolderPath"));
  // Dividing by an empty path adds the closing slash, and the + 1 takes that slash into the
  // compared part. So the folder must lie below the documents folder; a neighbour whose name
  // merely begins the same way would fail.
  EXPECT_EQ((m_home.documentsDir() / "").string(), folder.substr(0, m_home.documentsDir().string().size() + 1));
  EXPECT_NE(std::string::npos, folder.find(" Received Files"));
  EXPECT_TRUE(fs::is_directory(folder));
  fs::path shown = receiveFolder();
  EXPECT_EQ('/', shown.string().back());

  LUM_VREN_CService *registered = m_fake.serviceAt(LUM_VREN_EServiceIds_FTS);
  // The service is registered by its LUM_VREN_CService part, which need not have the same address
  // as the whole object. The cast makes the two pointers comparable.
  ASSERT_EQ(static_cast<LUM_VREN_CService *>(m_fts), registered);
  EXPECT_EQ(2, registered->getMajorVersion());
  EXPECT_EQ(0, registered->getMinorVersion());
  LUM_CString data;
  LUM_CApp::getInstance()->getAppDataDir(data);
  EXPECT_TRUE(fs::is_directory(std::string(static_cast<const char *>(data.mb_str())) + "/Shared Folder Cache"));
}

// A folder that is set is stored with a closing slash and is not created. The getters take the
// buffer size in characters including the terminator, and each setter writes its preference at
// once, without a separate save.
TEST_F(Fts, FolderCopiesAreCutAndTerminatedAndSettingsPersist) {
  std::u16string folder = u"/no/such/place";
  ASSERT_EQ(S_OK, m_fts->setReceiveFolder(folder.data()));
  EXPECT_FALSE(fs::exists("/no/such/place"));
  EXPECT_EQ("/no/such/place/", preference(_T("ReceiveFolderPath")));
  // No folder at all falls back to the default, never the root of the file system.
  std::u16string none;
  // An empty string and a null pointer are tested one after the other; both must lead to the same
  // default folder, and the default is stored as well, not just shown.
  ASSERT_EQ(S_OK, m_fts->setReceiveFolder(none.data()));
  std::string fallback = receiveFolder().string();
  EXPECT_NE("/", fallback);
  EXPECT_NE(std::string::npos, fallback.find(" Received Files/"));
  EXPECT_EQ(fallback, preference(_T("ReceiveFolderPath")));
  ASSERT_EQ(S_OK, m_fts->setReceiveFolder(nullptr));
  EXPECT_EQ(fallback, receiveFolder().string());
  ASSERT_EQ(S_OK, m_fts->setReceiveFolder(folder.data()));
  short buffer[8];
  // Fills the buffer with a pattern to show how far the getter writes. A size of 5 allows four
  // characters and the terminator, so "/no/" occupies elements 0 to 4 and element 5 must still
  // hold 0x7777.
  std::fill(std::begin(buffer), std::end(buffer), short(0x7777));
  ASSERT_EQ(S_OK, m_fts->getReceiveFolder(5, buffer));
  EXPECT_EQ("/no/", narrow(reinterpret_cast<const WCHAR *>(buffer)));
  EXPECT_EQ(0x7777, buffer[5]);
  std::u16string shared = u"/srv/share";
  m_fts->setSharedFolder(shared.data());
  // A size of 4 leaves room for three characters and the terminator: "/srv/share" is cut to "/sr".
  ASSERT_EQ(S_OK, m_fts->getSharedFolder(4, buffer));
  EXPECT_EQ("/sr", narrow(reinterpret_cast<const WCHAR *>(buffer)));

  m_fts->setCompression(1);
  m_fts->setQueryTimeout(90);
  m_fts->setFolderSharedWithEveryone(0);
  m_fts->setSharedFolderWriteable(1);
  EXPECT_EQ("1", preference(_T("EnableCompression")));
  EXPECT_EQ("90", preference(_T("QueryTimeout")));
  EXPECT_EQ("0", preference(_T("ACL")));
  EXPECT_EQ("1", preference(_T("SharedFolderWriteable")));
}

// ---- sending ----

TEST_F(Fts, SendingOffersReadableFilesAndReportsTheRestLocally) {
  LUM_VREN_HUid bert = peer();
  // With no file at all nothing is offered and no handle is used up: the next successful send
  // still gets handle 1.
  EXPECT_EQ(0u, send(bert, {}, LUM_FTS_E_SEND_FAILED));
  EXPECT_EQ(0, m_fake.count("sendfiles"));

  write(m_files / "good.txt", "good");
  write(m_files / "locked.txt", "locked");
  chmod((m_files / "locked.txt").c_str(), 0);
  fs::create_directories(m_files / "Folder");
  unsigned int handle = 0;
  {
    // Lives for the one call that opens the files. Without it a test run as root could read the
    // file with mode 0, and nothing would be left out of the offer.
    NoAccessOverride noOverride;
    handle = send(bert, {m_files / "good.txt", m_files / "locked.txt", m_files / "Folder"});
  }
  EXPECT_EQ(1u, handle);
  std::vector<testsupport::FakeMiddleware::Offer> offers = m_fake.offers();
  ASSERT_EQ(1u, offers.size());
  // The unreadable file is left out and the rest is still offered in its order, with the folder as
  // one path. A single bad file must not stop the transaction.
  EXPECT_EQ((std::vector<std::string>{(m_files / "good.txt").string(), (m_files / "Folder").string()}),
            offers[0].paths);
  EXPECT_EQ(30, offers[0].timeout);
  EXPECT_EQ("hello", offers[0].text);
  EXPECT_EQ(LUM_VREN_EServiceIds_FTS, offers[0].destination);
  EXPECT_EQ(bytesOf(FTS_writeTransferHeader()), offers[0].header);

  // The service reports the file it left out by a message to its own device, so the error event
  // appears after that message is handed back, not during the send.
  deliverLocal();
  ASSERT_EQ(1u, m_sink->errors.size());
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FILES_IN_USE, m_sink->errors[0].status);
  EXPECT_EQ(LUM_VREN_HUID_LOCAL, m_sink->errors[0].user);
  EXPECT_EQ(std::vector<std::string>{(m_files / "locked.txt").string()}, m_sink->errors[0].names);
  EXPECT_EQ(1, m_sink->errors[0].normal);

  // When the middleware refuses the offer, the client gets an error and no handle, so there is no
  // transaction it would have to cancel.
  m_fake.refuseOffers(true);
  EXPECT_EQ(0u, send(bert, {m_files / "good.txt"}, LUM_FTS_E_SEND_FAILED));
}

TEST_F(Fts, StatusReportsBecomeEventsAndFinishComesOncePerTransaction) {
  // Fixes the number of the next transfer. One offer to two peers is a single transfer, so both
  // report under 40, and the sends further down get 41, 42 and so on.
  m_fake.numberTransfers(40);
  LUM_VREN_HUid bert = peer(), carl = peer();
  write(m_files / "a.txt", "a");
  unsigned int users[] = {bert, carl};
  std::u16string path = mmstest::wide((m_files / "a.txt").string());
  LPWSTR files[] = {path.data()};
  unsigned int handle = 0;
  ASSERT_EQ(S_OK, m_fts->startTransaction(2, users, 1, files, nullptr, &handle));

  // The table gives, for each report, the events it must add. FINISH belongs to the transaction
  // and not to a peer: the first peer's TRANSFER_COMPLETE adds ITEM_COMPLETE alone, and FINISH
  // waits until the second peer has timed out. A report after that adds nothing.
  struct Step {
    LUM_VREN_HUid peer;
    LUM_VREN_EFtStatus status;
    std::vector<int> events; // what the step adds
  } steps[] = {
      {bert, LUM_VREN_EFtStatus_ACCEPTED, {LUM_FTS_EStatus_ACCEPT}},
      {bert, LUM_VREN_EFtStatus_STARTED, {LUM_FTS_EStatus_START}},
      {bert, LUM_VREN_EFtStatus_COMPRESSING, {LUM_FTS_EStatus_COMPRESSING}},
      {bert, LUM_VREN_EFtStatus_PROGRESS, {LUM_FTS_EStatus_PROGRESS}},
      {bert, LUM_VREN_EFtStatus_FILE_FINISHED, {LUM_FTS_EStatus_FILE_FINISH}},
      {bert, LUM_VREN_EFtStatus_CLOSED, {}},
      {bert, LUM_VREN_EFtStatus_TRANSFER_COMPLETE, {LUM_FTS_EStatus_ITEM_COMPLETE}},
      {carl, LUM_VREN_EFtStatus_TIMED_OUT, {LUM_FTS_EStatus_TIMEOUT, LUM_FTS_EStatus_FINISH}},
      {carl, LUM_VREN_EFtStatus_PEER_ERROR, {}},
  };
  // Grows with the steps and is compared whole each time, so an event that comes too early or
  // twice fails at the step that caused it.
  std::vector<int> expected;
  for (const Step &step : steps) {
    status(40, step.peer, false, 0, "a.txt", (m_files / "a.txt").string(), step.status, 0.5f);
    expected.insert(expected.end(), step.events.begin(), step.events.end());
    EXPECT_EQ(expected, m_sink->statusesOf(handle)) << "after status " << step.status;
  }
  std::vector<Update> updates = m_sink->updatesOf(handle);
  // Each report carries the fraction 0.5. The start event shows it as 50, while the event for a
  // finished file shows 100 whatever fraction came with it.
  EXPECT_EQ(50u, updates[1].percent);
  EXPECT_EQ(100u, updates[4].percent);
  // The closing event speaks for the whole transaction, so it names no user, no item and no file.
  // A client must not use its index of -1 to look up an item.
  const Update &finish = updates.back();
  EXPECT_EQ(LUM_VREN_HUID_NONE, finish.user);
  EXPECT_EQ(-1, finish.index);
  EXPECT_EQ("", finish.name);
  EXPECT_EQ(0u, finish.percent);
  char busy = 1;
  m_fts->checkTransferInProgress(&busy);
  EXPECT_EQ(0, busy);

  // Errors end a peer; a cancelled peer ends without an event of its own.
  struct Ending {
    // An event of -1 means that the report adds no event of its own, so that FINISH is the only
    // one.
    LUM_VREN_EFtStatus status;
    int event;
  } endings[] = {{LUM_VREN_EFtStatus_DENIED, LUM_FTS_EStatus_DENY},
                 {LUM_VREN_EFtStatus_PEER_CANCELLED, LUM_FTS_EStatus_PEER_CANCEL},
                 {LUM_VREN_EFtStatus_CONNECTION_ERROR, LUM_FTS_EStatus_CONNECTION_ERROR},
                 {LUM_VREN_EFtStatus_FILE_ERROR, LUM_FTS_EStatus_FILE_ERROR},
                 {LUM_VREN_EFtStatus_CANCELLED, -1}};
  // Counts along with the fake: each send in the loop takes the next transfer number, so a send
  // added here without its increment would make the reports go to the wrong transfer.
  unsigned int transfer = 41;
  for (const Ending &ending : endings) {
    unsigned int h = send(bert, {m_files / "a.txt"});
    status(transfer++, bert, false, 0, "a.txt", "", ending.status, 0.25f);
    std::vector<int> want;
    if (ending.event >= 0)
      want.push_back(ending.event);
    want.push_back(LUM_FTS_EStatus_FINISH);
    EXPECT_EQ(want, m_sink->statusesOf(h)) << ending.status;
  }
}

// A client may answer or cancel a transaction inside any update about it; the service then
// goes on with nothing it freed (the AddressSanitizer build of this test checks).
TEST_F(Fts, ASinkEndingTheTransactionInsideAnUpdateEndsItOnce) {
  LUM_VREN_HUid bert = peer();
  write(m_files / "a.txt", "a");
  // Each row names a report, the event it raises, and what the client does inside that event. The
  // rows that deny are receiving ones, since a reply answers an offer.
  struct Case {
    const char *label;
    bool receiving;
    LUM_VREN_EFtStatus status; // the report whose update the sink answers
    int event;
    int reaction; // 0 cancel, 1 deny, 2 cancel this peer
  } cases[] = {
      {"accepted, cancelled", false, LUM_VREN_EFtStatus_ACCEPTED, LUM_FTS_EStatus_ACCEPT, 0},
      {"item complete, cancelled", false, LUM_VREN_EFtStatus_TRANSFER_COMPLETE, LUM_FTS_EStatus_ITEM_COMPLETE, 0},
      {"item complete, peer cancelled", false, LUM_VREN_EFtStatus_TRANSFER_COMPLETE,
       LUM_FTS_EStatus_ITEM_COMPLETE, 2},
      {"progress, cancelled", false, LUM_VREN_EFtStatus_PROGRESS, LUM_FTS_EStatus_PROGRESS, 0},
      {"receiving accepted, cancelled", true, LUM_VREN_EFtStatus_ACCEPTED, LUM_FTS_EStatus_ACCEPT, 0},
      {"receiving accepted, denied", true, LUM_VREN_EFtStatus_ACCEPTED, LUM_FTS_EStatus_ACCEPT, 1},
      {"receiving started, denied", true, LUM_VREN_EFtStatus_STARTED, LUM_FTS_EStatus_START, 1},
  };
  m_fake.numberTransfers(200);
  unsigned int offered = 500;
  for (const Case &each : cases) {
    SCOPED_TRACE(each.label);
    unsigned int handle = each.receiving ? offer(bert, offered, {"x.txt"}) : send(bert, {m_files / "a.txt"});
    ASSERT_NE(0u, handle);
    // For an incoming offer the test chose the transfer number itself and moves on to the next;
    // for a send the fake chose it, so it is read from the latest offer.
    unsigned int transfer = each.receiving ? offered++ : m_fake.offers().back().handle;
    int reactions = 0;
    // The lambda holds references to variables of this loop pass, so it has to be removed before
    // the pass ends.
    m_sink->react = [&](unsigned int h, int status) {
      // Thanks to the short circuit, reactions is counted up just for updates with this handle and
      // this event. The first one is answered; a second would still be counted, and the check for
      // exactly one reaction below would then fail.
      if (h != handle || status != each.event || reactions++ > 0)
        return;
      if (each.reaction == 0)
        m_fts->cancelTransaction(handle);
      else if (each.reaction == 1)
        m_fts->replyTransaction(handle, LUM_FTS_EUserReply_DENY, nullptr);
      else
        m_fts->cancelTransactionWith(handle, bert);
    };
    status(transfer, bert, each.receiving, 0, "x.txt", "", each.status, 0.5f);
    m_sink->react = nullptr;
    EXPECT_EQ(1, reactions);
    // Whatever the middleware still reports about it changes nothing.
    status(transfer, bert, each.receiving, 0, "x.txt", "", LUM_VREN_EFtStatus_TRANSFER_COMPLETE);
    std::vector<int> statuses = m_sink->statusesOf(handle);
    // At most one rather than exactly one, because not each ending fires FINISH: an offer that is
    // denied is removed without it, while a cancelled transaction gets one.
    EXPECT_LE(std::count(statuses.begin(), statuses.end(), LUM_FTS_EStatus_FINISH), 1);
    EXPECT_LE(std::count(statuses.begin(), statuses.end(), each.event), 1);
  }
  // Nothing is left over, and the next transaction runs to its end.
  char busy = 1;
  m_fts->checkTransferInProgress(&busy);
  EXPECT_EQ(0, busy);
  unsigned int handle = send(bert, {m_files / "a.txt"});
  unsigned int transfer = m_fake.offers().back().handle;
  status(transfer, bert, false, 0, "a.txt", "", LUM_VREN_EFtStatus_ACCEPTED);
  status(transfer, bert, false, 0, "a.txt", "", LUM_VREN_EFtStatus_TRANSFER_COMPLETE);
  EXPECT_EQ((std::vector<int>{LUM_FTS_EStatus_ACCEPT, LUM_FTS_EStatus_ITEM_COMPLETE, LUM_FTS_EStatus_FINISH}),
            m_sink->statusesOf(handle));
}

// Transaction handles come from one counter for both directions, here 1, 2 and 3, whatever number
// the middleware uses: the offer has transfer handle 90 and transaction handle 2. Ending a
// transaction twice, or a late report about it, must not repeat FINISH.
TEST_F(Fts, HandlesAreSharedBySendingAndReceivingAndCancelEndsOnce) {
  LUM_VREN_HUid bert = peer();
  write(m_files / "a.txt", "a");
  EXPECT_EQ(1u, send(bert, {m_files / "a.txt"}));
  EXPECT_EQ(2u, offer(bert, 90, {"x.txt"}));
  EXPECT_EQ(3u, send(bert, {m_files / "a.txt"}));

  int count = 0;
  LUM_FTS_TActiveTransaction *records = nullptr;
  ASSERT_EQ(S_OK, m_fts->getActiveTransactions(&count, &records));
  ASSERT_EQ(3, count);
  EXPECT_EQ(0, records[0].bReceiveMode);
  EXPECT_EQ(1, records[1].bReceiveMode);
  EXPECT_EQ(LUM_FTS_ETransactionType_FILE_TRANSFER, records[1].eTType);
  EXPECT_EQ(bert, records[1].cHUID[0]);
  // The caller owns the result. Each record has a separately allocated array of users, which must
  // be freed before the array of records that points to it.
  for (int i = 0; i < count; ++i)
    CoTaskMemFree(records[i].cHUID);
  CoTaskMemFree(records);

  // Cancel from the sending side: every transfer of the handle, one FINISH, nothing after it.
  ASSERT_EQ(S_OK, m_fts->cancelTransaction(1));
  // The fake numbers its own transfers from 1, so the first send has the number 1 in both ranges.
  // A sender cancels by CANCEL_PEER and the transaction finishes at once, while a receiver uses
  // CANCEL.
  EXPECT_EQ((std::vector<LUM_VREN_EFtControlCodes>{LUM_VREN_EFtControlCodes_CANCEL_PEER}), controlsOf(1));
  status(1, bert, false, 0, "a.txt", "", LUM_VREN_EFtStatus_CANCELLED);
  m_fts->cancelTransaction(1);
  EXPECT_EQ(std::vector<int>{LUM_FTS_EStatus_FINISH}, m_sink->statusesOf(1));

  // Cancel from the receiving side, with the one peer: the middleware's report ends it.
  m_fts->cancelTransactionWith(2, bert);
  EXPECT_EQ((std::vector<LUM_VREN_EFtControlCodes>{LUM_VREN_EFtControlCodes_CANCEL}), controlsOf(90));
  // Cancelling with one peer on the receiving side merely asks the middleware to stop. FINISH
  // comes with the CANCELLED report, so the transaction must stay known until then.
  EXPECT_TRUE(m_sink->statusesOf(2).empty());
  status(90, bert, true, 0, "x.txt", "", LUM_VREN_EFtStatus_CANCELLED);
  EXPECT_EQ(std::vector<int>{LUM_FTS_EStatus_FINISH}, m_sink->statusesOf(2));
  status(90, bert, true, 0, "x.txt", "", LUM_VREN_EFtStatus_PEER_ERROR);
  EXPECT_EQ(std::vector<int>{LUM_FTS_EStatus_FINISH}, m_sink->statusesOf(2));

  int empty = -1;
  // A pointer value that is never dereferenced, used to see whether the call writes it. With no
  // active transaction the count is 0 and the pointer stays as it was, so a client has to look at
  // the count before it reads or frees the array.
  LUM_FTS_TActiveTransaction *untouched = reinterpret_cast<LUM_FTS_TActiveTransaction *>(0x1);
  m_fts->cancelTransaction(3);
  ASSERT_EQ(S_OK, m_fts->getActiveTransactions(&empty, &untouched));
  EXPECT_EQ(0, empty);
  EXPECT_EQ(reinterpret_cast<LUM_FTS_TActiveTransaction *>(0x1), untouched);
}

// An accepted transfer is one record of the history, on the sending and the receiving side.
TEST_F(Fts, AcceptedTransfersAreRecordedInTheHistory) {
  CComPtr<LUM_MMS_ITransactionLogger> logger;
  ASSERT_EQ(S_OK, m_service->getTransactionLogger(&logger));
  std::string history = m_files.str() + "/history";
  std::u16string wideHistory = mmstest::wide(history);
  ASSERT_EQ(S_OK, logger->setHistoryDir(wideHistory.data()));
  ASSERT_EQ(S_OK, logger->enableLogging(LUM_MMS_ETransactionType_FILE_TRANSFER, 1));
  LUM_VREN_HUid bert = peer();
  write(m_files / "a.txt", "a");
  write(m_files / "b.txt", "b");
  m_fake.numberTransfers(20);
  send(bert, {m_files / "a.txt", m_files / "b.txt"});
  // The ACCEPTED report names no file. The history takes the names from the transaction itself,
  // which is why one report yields one record with both files, joined as "a.txt, b.txt".
  status(20, bert, false, 0, "", "", LUM_VREN_EFtStatus_ACCEPTED, 0.0f);
  unsigned int incoming = offer(bert, 90, {"c.txt"});
  // The answer alone is not enough for the record on the receiving side in this sequence: the
  // middleware's ACCEPTED report for transfer 90 follows it, as it does for the send.
  m_fts->replyTransaction(incoming, LUM_FTS_EUserReply_ACCEPTNORMAL, nullptr);
  status(90, bert, true, 0, "", "", LUM_VREN_EFtStatus_ACCEPTED, 0.0f);

  // The cast goes to the concrete logger class to ask for saving at once, which works because the
  // object lives in this process and is of that class. Through a proxy from another process it
  // would be undefined.
  static_cast<CComObject<LUM_MMS_CTransactionLogger> *>(logger.p)->saveHistory(LUM_MMS_ETransactionType_FILE_TRANSFER);
  // The presence thread may be rewriting the file just as it is read: read until both are there.
  std::string document;
  auto readHistory = [&] {
    document.clear();
    // The overloads that take an error code end the walk quietly when a file vanishes or is
    // replaced during it. The throwing ones could abort the test, since another thread may be
    // writing in the same folder.
    std::error_code error;
    for (fs::recursive_directory_iterator it(history, error), end; !error && it != end; it.increment(error))
      if (it->path().extension() == ".xml")
        document += contents(it->path());
    return document.find("<Files>a.txt, b.txt</Files>") != std::string::npos &&
           document.find("<Files>c.txt</Files>") != std::string::npos;
  };
  // Tries again every 20 ms for up to 20 seconds. If the records never appear, the loop ends with
  // the last text read, which the expectations below then print.
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !readHistory() && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The layout is compared exactly, line ends and tabs included. For a sent transfer the own user
  // stands in From and the peer in To; for a received one they change places.
  EXPECT_NE(std::string::npos, document.find("<From>Anna</From>\r\n\t\t\t<To>Bert</To>\r\n\t\t\t<Message>hello</Message>"
                                             "\r\n\t\t\t<Files>a.txt, b.txt</Files>"))
      << document;
  EXPECT_NE(std::string::npos, document.find("<From>Bert</From>\r\n\t\t\t<To>Anna</To>\r\n\t\t\t<Message>take these"
                                             "</Message>\r\n\t\t\t<Files>c.txt</Files>"))
      << document;
}

// ---- receiving ----

TEST_F(Fts, AnswersToAnOfferReachTheMiddlewareAndEndTheTransaction) {
  LUM_VREN_HUid bert = peer();
  // stays tells whether the transaction lives on after the reply. Just an ordinary accept keeps
  // it, because the files are still to come; the other three answers remove it at once.
  struct Case {
    LUM_FTS_EUserReply reply;
    LUM_VREN_EFtControlCodes code;
    bool stays;
  } cases[] = {{LUM_FTS_EUserReply_ACCEPTNORMAL, LUM_VREN_EFtControlCodes_ACCEPT, true},
               {LUM_FTS_EUserReply_ACCEPTVIAEMAIL, LUM_VREN_EFtControlCodes_ACCEPT_VIA_EMAIL, false},
               {LUM_FTS_EUserReply_DENY, LUM_VREN_EFtControlCodes_DENY, false},
               {LUM_FTS_EUserReply_TIMEOUT, LUM_VREN_EFtControlCodes_PERMISSION_TIMEOUT, false}};
  unsigned int transfer = 200;
  for (const Case &c : cases) {
    unsigned int handle = offer(bert, ++transfer, {"x.txt"});
    ASSERT_NE(0u, handle);
    const Query &query = m_sink->queries.back();
    EXPECT_EQ("query", query.kind);
    EXPECT_EQ(bert, query.sender);
    EXPECT_EQ(1, query.authenticated);
    EXPECT_EQ("take these", query.message);
    EXPECT_EQ(30, query.timeout);
    ASSERT_EQ(S_OK, m_fts->replyTransaction(handle, c.reply, nullptr));
    EXPECT_EQ(std::vector<LUM_VREN_EFtControlCodes>{c.code}, controlsOf(transfer));
    // A removed transaction answers nothing more, and fires no FINISH when cancelled.
    m_fts->cancelTransaction(handle);
    // Shows the difference by a cancel after the reply: for the accepted offer a second control
    // code goes out and FINISH is fired, for the others the cancel finds no transaction and does
    // nothing.
    EXPECT_EQ(c.stays ? 2u : 1u, controlsOf(transfer).size());
    EXPECT_EQ(c.stays ? std::vector<int>{LUM_FTS_EStatus_FINISH} : std::vector<int>{}, m_sink->statusesOf(handle));
  }
  // An unauthenticated sender's ordinary offer is shown as such.
  ASSERT_NE(0u, offer(bert, 300, {"y.txt"}, 30, false));
  EXPECT_EQ(0, m_sink->queries.back().authenticated);
}

TEST_F(Fts, ReceivedFilesArePlacedAndClashesAskTheClient) {
  LUM_VREN_HUid bert = peer();
  fs::path into = m_files / "Into";
  // The items get the indexes 0 to 4 in this order. The transaction finishes when the last of them
  // is complete, so each needs its own TRANSFER_COMPLETE below.
  unsigned int handle = offer(bert, 7, {"Tree", "one.txt", "two.txt", "three.txt", "four.txt"});
  std::u16string folder = mmstest::wide(into.string());
  ASSERT_EQ(S_OK, m_fts->replyTransaction(handle, LUM_FTS_EUserReply_ACCEPTNORMAL, folder.data()));
  // Created after the reply, so accepting into a folder that does not exist yet is allowed. The
  // three old files are what the later items clash with.
  fs::create_directories(into);
  write(into / "two.txt", "old two");
  write(into / "three.txt", "old three");
  write(into / "four.txt", "old four");

  // A folder tree, then a plain file.
  EXPECT_EQ(0, status(7, bert, true, 0, "Tree", "", LUM_VREN_EFtStatus_FILE_FINISHED, 1.0f, true));
  // Peers separate folders with a backslash. Here each level arrives as a report of its own, the
  // parent before the child, and the file inside the tree comes last.
  EXPECT_EQ(0, status(7, bert, true, 0, "Tree\\Sub", "", LUM_VREN_EFtStatus_FILE_FINISHED, 1.0f, true));
  EXPECT_EQ(0, status(7, bert, true, 0, "Tree\\Sub\\in.txt", received("in"), LUM_VREN_EFtStatus_FILE_FINISHED));
  status(7, bert, true, 0, "Tree", "Tree", LUM_VREN_EFtStatus_TRANSFER_COMPLETE);
  EXPECT_EQ("in", contents(into / "Tree" / "Sub" / "in.txt"));
  // The client is shown the full local path of the item's top folder, not the relative name the
  // peer sent.
  EXPECT_EQ((into / "Tree").string(), m_sink->updatesOf(handle).back().path);
  EXPECT_EQ(0, status(7, bert, true, 1, "one.txt", received("one"), LUM_VREN_EFtStatus_FILE_FINISHED));
  EXPECT_EQ("one", contents(into / "one.txt"));
  status(7, bert, true, 1, "one.txt", "one.txt", LUM_VREN_EFtStatus_TRANSFER_COMPLETE);

  // A clash waits for the client: YESTOALL replaces it and every later clash.
  std::string waiting = received("new two");
  // The answer 1 leaves the received file where it is, and the old file must stay untouched until
  // the client decides. The client learns of the clash from the FILE_EXIST update, which carries
  // the local path in question.
  EXPECT_EQ(1, status(7, bert, true, 2, "two.txt", waiting, LUM_VREN_EFtStatus_FILE_FINISHED));
  Update exist = m_sink->updatesOf(handle).back();
  EXPECT_EQ(LUM_FTS_EStatus_FILE_EXIST, exist.status);
  EXPECT_EQ((into / "two.txt").string(), exist.path);
  EXPECT_EQ("old two", contents(into / "two.txt"));
  ASSERT_EQ(S_OK, m_fts->handleFileOverwrite(handle, LUM_FTS_EFileOverwriteOptions_YESTOALL));
  EXPECT_EQ("new two", contents(into / "two.txt"));
  // The service moved the waiting file into place by itself, so the middleware is told
  // FILE_NOT_SAVED and has nothing more to place. The client still gets an ordinary FILE_FINISH
  // with the item's index and name.
  EXPECT_EQ(LUM_VREN_EFtControlCodes_FILE_NOT_SAVED, controlsOf(7).back());
  Update replaced = m_sink->updatesOf(handle).back();
  EXPECT_EQ(LUM_FTS_EStatus_FILE_FINISH, replaced.status);
  EXPECT_EQ(2, replaced.index);
  EXPECT_EQ("two.txt", replaced.name);
  status(7, bert, true, 2, "two.txt", "two.txt", LUM_VREN_EFtStatus_TRANSFER_COMPLETE);
  // The YESTOALL given for two.txt is remembered for the transaction: the answer is now 0 instead
  // of 1 although three.txt exists, and the same goes for four.txt.
  EXPECT_EQ(0, status(7, bert, true, 3, "three.txt", received("new three"), LUM_VREN_EFtStatus_FILE_FINISHED));
  EXPECT_EQ("new three", contents(into / "three.txt"));
  status(7, bert, true, 3, "three.txt", "three.txt", LUM_VREN_EFtStatus_TRANSFER_COMPLETE);
  EXPECT_EQ(0, status(7, bert, true, 4, "four.txt", received("new four"), LUM_VREN_EFtStatus_FILE_FINISHED));
  status(7, bert, true, 4, "four.txt", "four.txt", LUM_VREN_EFtStatus_TRANSFER_COMPLETE);
  std::vector<int> statuses = m_sink->statusesOf(handle);
  EXPECT_EQ(LUM_FTS_EStatus_FINISH, statuses.back());
  EXPECT_EQ(1, std::count(statuses.begin(), statuses.end(), int(LUM_FTS_EStatus_FINISH)));
}

TEST_F(Fts, ClashAnswersSaveAsNoAndCancel) {
  LUM_VREN_HUid bert = peer();
  fs::path into = receiveFolder();
  // Stays the same through the whole loop. None of the answers replaces it, so each following
  // offer of the same name runs into the clash again.
  write(into / "same.txt", "mine");
  struct Case {
    const char *what;
    int expectStatus;
    std::string kept;
  } cases[] = {{"saveas", LUM_FTS_EStatus_FILE_FINISH, "mine"},
               {"no", LUM_FTS_EStatus_OVERWRITE_NO, "mine"},
               {"cancel", LUM_FTS_EStatus_OVERWRITE_CANCEL, "mine"}};
  unsigned int transfer = 500;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    unsigned int handle = offer(bert, ++transfer, {"same.txt"});
    m_fts->replyTransaction(handle, LUM_FTS_EUserReply_ACCEPTNORMAL, nullptr);
    std::string waiting = received(std::string("theirs ") + c.what);
    ASSERT_EQ(1, status(transfer, bert, true, 0, "same.txt", waiting, LUM_VREN_EFtStatus_FILE_FINISHED));
    if (std::string(c.what) == "saveas") {
      // A bare name, so the file is stored in the receive folder of this transaction. After that
      // the service reports to the middleware as it does for an overwrite.
      ASSERT_EQ(S_OK, m_fts->handleFileSaveAs(handle, const_cast<LPWSTR>(u"other.txt")));
      EXPECT_EQ("theirs saveas", contents(into / "other.txt"));
      EXPECT_EQ(LUM_VREN_EFtControlCodes_FILE_NOT_SAVED, controlsOf(transfer).back());
    } else if (std::string(c.what) == "no") {
      ASSERT_EQ(S_OK, m_fts->handleFileOverwrite(handle, LUM_FTS_EFileOverwriteOptions_NO));
      EXPECT_EQ(LUM_VREN_EFtControlCodes_FILE_NOT_SAVED, controlsOf(transfer).back());
    } else {
      ASSERT_EQ(S_OK, m_fts->handleFileOverwrite(handle, LUM_FTS_EFileOverwriteOptions_CANCEL));
      // NO skips one file and lets the transfer go on, hence FILE_NOT_SAVED above; CANCEL ends the
      // transfer as a whole, hence the different control code.
      EXPECT_EQ(LUM_VREN_EFtControlCodes_CANCEL, controlsOf(transfer).back());
    }
    EXPECT_EQ(c.expectStatus, m_sink->updatesOf(handle).back().status);
    EXPECT_EQ(c.kept, contents(into / "same.txt"));
    // Whatever the client decides, the temporary file must not be left behind: it has either been
    // moved to its new name or deleted.
    EXPECT_FALSE(fs::exists(waiting));
  }
}

TEST_F(Fts, OfferedNamesNeverLeaveTheReceiveFolder) {
  LUM_VREN_HUid bert = peer();
  fs::path into = m_files / "Into";
  fs::create_directories(into);
  // A link inside the receive folder that leads out of it. A check of the text of a name cannot
  // see this one; the path has to be looked at on disk.
  fs::create_symlink(m_outside.path(), into / "Out");
  // Parent steps with either separator, a path that first goes down and then up too far, an
  // absolute path, a drive letter, a path through the link, and a network name. Backslashes have
  // to count as separators although the local file system treats them as ordinary characters.
  const char *names[] = {"..\\evil.txt", "../evil.txt", "Sub\\..\\..\\evil.txt", "/etc/evil.txt", "C:\\evil.txt",
                         "Out\\evil.txt", "\\\\host\\evil.txt"};
  unsigned int transfer = 600;
  for (const char *name : names) {
    SCOPED_TRACE(name);
    // The offer itself shows a harmless name. The bad one comes later, in the report of the
    // finished file, so the check must be made when the file is placed and not just when the offer
    // arrives.
    unsigned int handle = offer(bert, ++transfer, {"evil.txt"});
    std::u16string folder = mmstest::wide(into.string());
    m_fts->replyTransaction(handle, LUM_FTS_EUserReply_ACCEPTNORMAL, folder.data());
    // The answer 2 refuses the file, and the whole transaction ends with FILE_ERROR and FINISH
    // rather than going on with the next item.
    EXPECT_EQ(2, status(transfer, bert, true, 0, name, received("evil"), LUM_VREN_EFtStatus_FILE_FINISHED));
    std::vector<int> statuses = m_sink->statusesOf(handle);
    EXPECT_EQ((std::vector<int>{LUM_FTS_EStatus_FILE_ERROR, LUM_FTS_EStatus_FINISH}), statuses);
  }
  EXPECT_TRUE(fs::is_empty(m_outside.path()));
  // This is where "../evil.txt" would land if the step up were followed, because the receive
  // folder lies directly below m_files.
  EXPECT_FALSE(fs::exists(m_files / "evil.txt"));
  EXPECT_FALSE(fs::exists("/etc/evil.txt"));
}

// ---- the shared folder ----

std::vector<LUM_CMessage> listingMessages(std::vector<std::pair<int, LUM_CMessage>> &sent,
                                          std::vector<int> &types) {
  // Undoes the popping done in sentTo: the type is pushed back on a copy, so the messages are
  // again as they were sent and can be delivered to the service. The types are collected in the
  // same order for comparison.
  std::vector<LUM_CMessage> messages;
  for (auto &each : sent) {
    types.push_back(each.first);
    LUM_CMessage whole(each.second);
    whole.pushInt(each.first);
    messages.push_back(whole);
  }
  return messages;
}

TEST_F(Fts, ListingsAreCutIntoPartsForNewPeersAndAssembledForTheClient) {
  share();
  // Enough long names that the listing does not fit into one message. A peer of version 2.0 gets
  // it in two parts and a closing reply, while an older one gets a single reply with as many
  // entries as fit.
  for (int i = 0; i < 200; ++i) {
    char name[64];
    std::snprintf(name, sizeof(name), "file-with-a-rather-long-name-%03d.txt", i);
    write(m_shared / "Big" / name, "x");
  }
  LUM_VREN_HUid newer = peer(2, 0), older = peer(1, 0);
  deliver(newer, FTS_writeListRequest(false, _T("\\Big")));
  deliver(older, FTS_writeListRequest(false, _T("\\Big")));

  auto toNewer = sentTo(newer);
  std::vector<int> types;
  std::vector<LUM_CMessage> messages = listingMessages(toNewer, types);
  EXPECT_EQ((std::vector<int>{FTS_EMsgType_LIST_PART, FTS_EMsgType_LIST_PART, FTS_EMsgType_LIST_REPLY}), types);
  auto toOlder = sentTo(older);
  ASSERT_EQ(1u, toOlder.size());
  EXPECT_EQ(FTS_EMsgType_LIST_REPLY, toOlder[0].first);
  FTS_TListHeader first;
  ASSERT_EQ(0, FTS_readListHeader(toOlder[0].second, FTS_EMsgType_LIST_REPLY, first));
  // The older peer's listing is cut, not refused: its count says how many entries are really in
  // the message, more than 0 and fewer than the 200 in the folder.
  EXPECT_GT(first.count, 0);
  EXPECT_LT(first.count, 200);
  EXPECT_TRUE(first.shownFolder == _T("\\Big"));

  // The parts, as the asking device receives them from this peer.
  ASSERT_EQ(S_OK, m_fts->getSharedFileList(newer, const_cast<LPWSTR>(u"\\Big"), 0));
  for (LUM_CMessage &message : messages)
    deliver(newer, message);
  // Each of the two parts gives one progress event with a rising value; the closing reply gives
  // the listing instead.
  ASSERT_EQ(2u, m_sink->progresses.size());
  EXPECT_LT(m_sink->progresses[0], m_sink->progresses[1]);
  ASSERT_EQ(1u, m_sink->lists.size());
  EXPECT_EQ(200u, m_sink->lists[0].names.size());
  EXPECT_EQ("\\Big", m_sink->lists[0].folder);
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FOLDER_OK, m_sink->lists[0].status);
  // Together with the count of 200, the absence of equal neighbours in the sorted list proves that
  // no file was lost or repeated where the listing was cut.
  std::vector<std::string> sorted = m_sink->lists[0].names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted.end(), std::adjacent_find(sorted.begin(), sorted.end()));
}

TEST_F(Fts, ListingShowsTheTopFolderFoldersOnlyAndNothingHidden) {
  share();
  // The inner folder makes hasSubFolder true for Docs, which is checked below in both rounds.
  write(m_shared / "Docs" / "Inner" / "x.txt", "x");
  write(m_shared / "a.txt", "a");
  // Three kinds of entry must not appear: a name that begins with a dot, a .lnk file, and a
  // symbolic link, whose target here lies outside the shared folder.
  write(m_shared / ".hidden", "h");
  write(m_shared / "app.lnk", "l");
  write(m_outside / "outside.txt", "o");
  fs::create_symlink(m_outside / "outside.txt", m_shared / "link.txt");
  LUM_VREN_HUid bert = peer();
  for (bool foldersOnly : {false, true}) {
    m_fake.clearSent();
    deliver(bert, FTS_writeListRequest(foldersOnly, LUM_CString()));
    auto sent = sentTo(bert);
    ASSERT_EQ(1u, sent.size());
    FTS_TListHeader header;
    ASSERT_EQ(0, FTS_readListHeader(sent[0].second, sent[0].first, header));
    // A request with an empty folder name means the top folder, and the reply shows it as a single
    // backslash.
    EXPECT_TRUE(header.shownFolder == _T("\\"));
    EXPECT_EQ(1, header.listed);
    std::vector<std::string> names;
    for (int i = 0; i < header.count; ++i) {
      FTS_TListEntry entry;
      ASSERT_EQ(0, FTS_readListEntry(sent[0].second, entry));
      names.push_back(std::string(static_cast<const char *>(entry.name.mb_str())));
      if (entry.isDir) {
        EXPECT_EQ(1, entry.hasSubFolder);
      }
    }
    std::vector<std::string> expected = {"Docs"};
    if (!foldersOnly)
      expected.push_back("a.txt");
    EXPECT_EQ(expected, names);
  }
}

TEST_F(Fts, HostileListRequestsGetFolderNotFound) {
  share();
  write(m_shared / "Docs" / "x.txt", "x");
  write(m_shared / ".private" / "p.txt", "p");
  write(m_outside / "Secret" / "s.txt", "s");
  fs::create_symlink(m_outside / "Secret", m_shared / "Out");
  LUM_VREN_HUid bert = peer();
  // Besides paths that lead out of the shared folder, the list holds a link, a hidden folder, a
  // file where a folder is expected, and a name that does not exist.
  const char *folders[] = {"\\..\\..", "/etc", "\\a\\..\\..\\x", "C:\\x", "\\Out", "\\.private", "\\Docs\\x.txt",
                           "\\Missing"};
  for (const char *folder : folders) {
    SCOPED_TRACE(folder);
    m_fake.clearSent();
    deliver(bert, FTS_writeListRequest(false, LUM_CString(folder)));
    auto sent = sentTo(bert);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(FTS_EMsgType_LIST_REPLY, sent[0].first);
    FTS_TListHeader header;
    ASSERT_EQ(0, FTS_readListHeader(sent[0].second, FTS_EMsgType_LIST_REPLY, header));
    // All of them get the same answer as a missing folder, so the reply does not tell the peer
    // whether something is there. Exactly one message is sent, and it carries no entries.
    EXPECT_EQ(LUM_FTS_EFileShareStatus_FOLDER_NOT_FOUND, header.status);
    EXPECT_EQ(0, header.listed);
    EXPECT_EQ(0, header.count);
  }
}

TEST_F(Fts, AccessCheckRefusesWithoutSharingAndOutsideTheList) {
  LUM_VREN_HUid bert = peer();
  write(m_shared / "a.txt", "a");
  // Sends one request and returns the status of the reply, or -1 when there is not exactly one
  // message or it cannot be read as a listing. A refused fetch is answered in the form of a
  // listing too, so the same reader serves both requests.
  auto askedStatus = [&](const LUM_CMessage &request) {
    m_fake.clearSent();
    deliver(bert, request);
    auto sent = sentTo(bert);
    FTS_TListHeader header;
    if (sent.size() != 1 || FTS_readListHeader(sent[0].second, sent[0].first, header) != 0)
      return -1;
    return header.status;
  };
  LUM_CMessage list = FTS_writeListRequest(false, LUM_CString());
  LUM_CMessage get = FTS_writeGetFiles({LUM_CString(_T("\\a.txt"))});
  // No folder set yet.
  m_service->setEnableSharedFiles(1);
  // The same obstacle gives two answers: a listing is told FOLDER_NOT_FOUND and a fetch is told
  // FOLDER_NO_ACCESS. This pair repeats for each reason of refusal in this test.
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FOLDER_NOT_FOUND, askedStatus(list));
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FOLDER_NO_ACCESS, askedStatus(get));
  // Sharing off.
  share();
  m_service->setEnableSharedFiles(0);
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FOLDER_NOT_FOUND, askedStatus(list));
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FOLDER_NO_ACCESS, askedStatus(get));
  EXPECT_EQ(0, m_fake.count("sendfiles"));
  // Not shared with everyone: only the peers of the folder's access list.
  m_service->setEnableSharedFiles(1);
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FOLDER_OK, askedStatus(list));
  m_fts->setFolderSharedWithEveryone(0);
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FOLDER_NOT_FOUND, askedStatus(list));
  LUM_VREN_HUid carl = peer();
  LUM_MMS_TACLEntry entry = {};
  entry.hUID = carl;
  // The list is found by its name, under the number of the file transfer service, so this text has
  // to match the one the access check uses. With another name the listed peer would stay refused.
  ASSERT_EQ(S_OK, m_service->createACL(LUM_VREN_EServiceIds_FTS, const_cast<LPWSTR>(u"Folder Sharing ACL"), 1, &entry));
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FOLDER_NOT_FOUND, askedStatus(list));
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FOLDER_NO_ACCESS, askedStatus(get));
  EXPECT_EQ(0, m_fake.count("sendfiles"));
  // A put from outside the list is refused too, even into a writeable folder.
  m_fts->setSharedFolderWriteable(1);
  m_fake.clearSent();
  // The refusal is a message to the peer, and the client is not asked: offer returns 0 because no
  // query event came.
  EXPECT_EQ(0u, offer(bert, 5, {"a.txt"}, 30, true, FTS_writePutHeader(5, _T("\\"))));
  ASSERT_EQ(1u, sentTo(bert).size());
  EXPECT_EQ(FTS_EMsgType_PUT_REFUSED, sentTo(bert)[0].first);

  m_fake.clearSent();
  deliver(carl, list);
  auto answer = sentTo(carl);
  ASSERT_EQ(1u, answer.size());
  FTS_TListHeader header;
  ASSERT_EQ(0, FTS_readListHeader(answer[0].second, answer[0].first, header));
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FOLDER_OK, header.status);
  deliver(carl, get);
  // The count of 1 is the first transfer in the whole test, so it also confirms that none of the
  // refused fetches started one.
  EXPECT_EQ(1, m_fake.count("sendfiles"));
}

// The list the options page reads and writes through this service is the one the access check
// asks: a peer taken off it is refused at its next request, and one put on it is let in.
TEST_F(Fts, TheFolderListReadAndWrittenHereIsTheOneEnforced) {
  LUM_VREN_HUid bert = peer(), carl = peer();
  write(m_shared / "a.txt", "a");
  share();
  ASSERT_EQ(S_OK, m_fts->setFolderSharedWithEveryone(0));
  auto listStatus = [&](LUM_VREN_HUid who) {
    m_fake.clearSent();
    deliver(who, FTS_writeListRequest(false, LUM_CString()));
    auto sent = sentTo(who);
    FTS_TListHeader header;
    if (sent.size() != 1 || FTS_readListHeader(sent[0].second, sent[0].first, header) != 0)
      return -1;
    return header.status;
  };
  // Reads the list the way an options page would. The service allocates the entries and the caller
  // frees them; for an empty list entries may stay null, which CoTaskMemFree accepts.
  auto listed = [&]() {
    int count = -1;
    LUM_MMS_TACLEntry *entries = nullptr;
    std::vector<unsigned int> users;
    EXPECT_EQ(S_OK, m_fts->getSharedFolderACL(&count, &entries));
    for (int i = 0; i < count; ++i)
      users.push_back(entries[i].hUID);
    CoTaskMemFree(entries);
    return users;
  };
  EXPECT_TRUE(listed().empty()) << "a list never written is empty";
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FOLDER_NOT_FOUND, listStatus(bert));

  LUM_MMS_TACLEntry both[2] = {};
  both[0].hUID = bert;
  both[1].hUID = carl;
  ASSERT_EQ(S_OK, m_fts->setSharedFolderACL(2, both));
  EXPECT_EQ((std::vector<unsigned int>{bert, carl}), listed());
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FOLDER_OK, listStatus(bert));
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FOLDER_OK, listStatus(carl));

  // Setting replaces the whole list. Here the array starts at the second element with a count of
  // 1, so the first peer is gone from it, and the change holds from the next request on, without a
  // restart.
  ASSERT_EQ(S_OK, m_fts->setSharedFolderACL(1, &both[1]));
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FOLDER_NOT_FOUND, listStatus(bert)) << "removed: refused at once";
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FOLDER_OK, listStatus(carl));
  int count = -1;
  LUM_MMS_TACLEntry *entries = nullptr;
  ASSERT_EQ(S_OK, m_service->getACL(LUM_VREN_EServiceIds_FTS, const_cast<LPWSTR>(u"Folder Sharing ACL"), &count, &entries));
  ASSERT_EQ(1, count) << "stored in the membership service's list";
  EXPECT_EQ(carl, entries[0].hUID);
  CoTaskMemFree(entries);

  // A negative count, a missing array with a count above 0, and a missing out pointer are rejected
  // before anything is stored; the list read afterwards is still the last good one.
  EXPECT_EQ(E_INVALIDARG, m_fts->setSharedFolderACL(-1, both));
  EXPECT_EQ(E_INVALIDARG, m_fts->setSharedFolderACL(1, nullptr));
  EXPECT_EQ(E_POINTER, m_fts->getSharedFolderACL(nullptr, &entries));
  EXPECT_EQ((std::vector<unsigned int>{carl}), listed()) << "bad calls change nothing";
}

TEST_F(Fts, GetFilesAnswersNotFoundThenTheTransferThenInUse) {
  share();
  write(m_shared / "good.txt", "good");
  write(m_shared / "locked.txt", "locked");
  chmod((m_shared / "locked.txt").c_str(), 0);
  LUM_VREN_HUid bert = peer();
  // Access rights are of a thread: dropped on the one the peer's message is handled on.
  m_fake.onPeerThread(bert, [&] {
    NoAccessOverride noOverride;
    deliver(bert, FTS_writeGetFiles({LUM_CString(_T("\\missing.txt")), LUM_CString(_T("\\locked.txt")),
                                     LUM_CString(_T("\\good.txt"))}));
  });
  // Collected directly from the fake instead of through sentTo, because the sequence number is
  // needed and sentTo drops it.
  std::vector<testsupport::FakeMiddleware::Sent> sent;
  for (const auto &each : m_fake.sentTo(bert))
    if (each.destination == LUM_VREN_EServiceIds_FTS)
      sent.push_back(each);
  std::vector<testsupport::FakeMiddleware::Offer> offers = m_fake.offers();
  ASSERT_EQ(2u, sent.size());
  ASSERT_EQ(1u, offers.size());
  // The fake numbers messages and offers in one sequence, which makes their order visible: first
  // the names not found, then the offer, then the file that could not be opened.
  EXPECT_LT(sent[0].sequence, offers[0].sequence);
  EXPECT_LT(offers[0].sequence, sent[1].sequence);
  // Offers that answer a fetch carry the time-out 0xFFFF instead of the 30 of an ordinary send.
  // The asking device uses it to tell the two apart, together with its own record of what it asked
  // for.
  EXPECT_EQ(0xFFFF, offers[0].timeout);
  EXPECT_EQ(std::vector<std::string>{(m_shared / "good.txt").string()}, offers[0].paths);
  EXPECT_EQ(std::vector<LUM_VREN_HUid>{bert}, offers[0].users);
  auto messages = sentTo(bert);
  int status = 0;
  unsigned char normal = 1;
  std::vector<LUM_CString> names;
  ASSERT_EQ(0, FTS_readShareError(messages[0].second, status, normal, names));
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FILES_NOT_FOUND, status);
  EXPECT_EQ(0, normal);
  // Named as the peer asked, never by the local path.
  ASSERT_EQ(1u, names.size());
  EXPECT_TRUE(names[0] == _T("\\missing.txt"));
  ASSERT_EQ(0, FTS_readShareError(messages[1].second, status, normal, names));
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FILES_IN_USE, status);
  ASSERT_EQ(1u, names.size());
  EXPECT_TRUE(names[0] == _T("\\locked.txt"));

  int count = 0;
  LUM_FTS_TActiveTransaction *records = nullptr;
  ASSERT_EQ(S_OK, m_fts->getActiveTransactions(&count, &records));
  ASSERT_EQ(1, count);
  EXPECT_EQ(LUM_FTS_ETransactionType_SHARED_FOLDER_GET, records[0].eTType);
  CoTaskMemFree(records[0].cHUID);
  CoTaskMemFree(records);
}

TEST_F(Fts, HostileGetFilesNamesAreNotFoundAndNothingIsSent) {
  share();
  write(m_shared / ".hidden.txt", "h");
  write(m_shared / "app.lnk", "l");
  write(m_shared / "Docs" / "d.txt", "d");
  write(m_outside / "secret.txt", "s");
  fs::create_symlink(m_outside / "secret.txt", m_shared / "link.txt");
  fs::create_symlink(m_outside.path(), m_shared / "Out");
  LUM_VREN_HUid bert = peer();
  // All ten names go into one request. The reply must list ten refused names, which proves that
  // none was passed over in silence, and no transfer may start for the remainder.
  std::vector<LUM_CString> names;
  for (const char *name : {"\\..\\..\\etc\\passwd", "/etc/passwd", "\\a\\..\\..\\x", "C:\\x", "\\link.txt",
                           "\\Out\\secret.txt", "\\.hidden.txt", "\\app.lnk", "\\Docs", "\\Docs\\..\\..\\x"})
    names.push_back(LUM_CString(name));
  deliver(bert, FTS_writeGetFiles(names));
  EXPECT_EQ(0, m_fake.count("sendfiles"));
  auto messages = sentTo(bert);
  ASSERT_EQ(1u, messages.size());
  int status = 0;
  unsigned char normal = 0;
  std::vector<LUM_CString> refused;
  ASSERT_EQ(0, FTS_readShareError(messages[0].second, status, normal, refused));
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FILES_NOT_FOUND, status);
  EXPECT_EQ(names.size(), refused.size());
}

TEST_F(Fts, FetchedFilesAreOnlyThoseThisDeviceAskedFor) {
  LUM_VREN_HUid bert = peer();
  // Unasked, an offer with the fetch time-out is an ordinary offer; unauthenticated, dropped.
  EXPECT_EQ(0u, offer(bert, 10, {"a.txt"}, 0xFFFF, false));
  ASSERT_NE(0u, offer(bert, 11, {"a.txt"}, 0xFFFF));
  EXPECT_EQ("query", m_sink->queries.back().kind);

  // The peer is asked for a path in its shared folder, but its offer names the bare file:
  // "\Docs\a.txt" is answered by "a.txt". The request has to be matched by the last part of the
  // path and by the peer.
  std::u16string name = u"\\Docs\\a.txt";
  short *files[] = {reinterpret_cast<short *>(name.data())};
  ASSERT_EQ(S_OK, m_fts->getSharedFiles(bert, 1, files));
  auto sent = sentTo(bert);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(FTS_EMsgType_GET_FILES, sent[0].first);
  // Another peer's offer of the same name is not the answer.
  LUM_VREN_HUid carl = peer();
  ASSERT_NE(0u, offer(carl, 12, {"a.txt"}, 0xFFFF));
  EXPECT_EQ("query", m_sink->queries.back().kind);
  // Now the peer, the name and the time-out all fit a waiting request, so the client gets the
  // start event instead of a query. It asked for the file itself and is not asked again.
  unsigned int handle = offer(bert, 13, {"a.txt"}, 0xFFFF);
  ASSERT_NE(0u, handle);
  EXPECT_EQ("start", m_sink->queries.back().kind);
  // Answered once: the same offer again is ordinary.
  ASSERT_NE(0u, offer(bert, 14, {"a.txt"}, 0xFFFF));
  EXPECT_EQ("query", m_sink->queries.back().kind);
}

TEST_F(Fts, HostileListingRepliesAreDroppedWithThePartialListing) {
  LUM_VREN_HUid bert = peer();
  // Builds a reply whose count is set apart from the number of entries, so that the two can
  // disagree. A message is read from the end pushed last, so the entries go in first and the
  // header after them.
  auto reply = [](int type, int count, std::vector<const char *> names) {
    LUM_CMessage message;
    for (const char *name : names) {
      FTS_TListEntry entry;
      entry.name = LUM_CString(name);
      FTS_pushListEntry(message, entry);
    }
    FTS_TListHeader header;
    header.type = type;
    header.count = count;
    header.listed = 1;
    header.shownFolder = _T("\\");
    FTS_pushListHeader(message, header);
    return message;
  };
  auto ask = [&] { ASSERT_EQ(S_OK, m_fts->getSharedFileList(bert, nullptr, 0)); };
  ask();
  deliver(bert, reply(FTS_EMsgType_LIST_PART, 1, {"first"}));
  ASSERT_EQ(1u, m_sink->progresses.size());
  // A count far beyond the entries present, a count one too high, and a message with its first ten
  // bytes missing. Each must be dropped as a whole, without trusting the count for an allocation
  // or a loop.
  deliver(bert, reply(FTS_EMsgType_LIST_REPLY, 0x7FFFFFFF, {"a"}));
  deliver(bert, reply(FTS_EMsgType_LIST_REPLY, 3, {"a", "b"}));
  LUM_CMessage cut = reply(FTS_EMsgType_LIST_REPLY, 1, {"a"});
  LUM_CMessage shortened;
  shortened.push(cut.data() + 10, cut.size() - 10);
  deliver(bert, shortened);
  // The bad replies do not use up the request: the next reply is accepted without asking again.
  // They do discard the part received before, so "first" is not in the listing that follows.
  EXPECT_TRUE(m_sink->lists.empty());
  // Counts 2^31 and -1 are an empty reply.
  deliver(bert, reply(FTS_EMsgType_LIST_REPLY, INT_MIN, {"a"}));
  ask();
  deliver(bert, reply(FTS_EMsgType_LIST_REPLY, -1, {}));
  ASSERT_EQ(2u, m_sink->lists.size());
  EXPECT_TRUE(m_sink->lists[0].names.empty());
  // The dropped partial listing does not come back with the next reply.
  ask();
  deliver(bert, reply(FTS_EMsgType_LIST_REPLY, 1, {"only"}));
  ASSERT_EQ(3u, m_sink->lists.size());
  EXPECT_EQ(std::vector<std::string>{"only"}, m_sink->lists[2].names);
  // A peer that leaves takes its partial listing and the request with it; the client hears
  // that the listing will not come.
  ask();
  deliver(bert, reply(FTS_EMsgType_LIST_PART, 1, {"gone"}));
  // Leaving produces one listing event with USER_OFFLINE. The reply delivered after it finds no
  // request and adds nothing, so the total is four and not five.
  m_fake.leave(bert);
  deliver(bert, reply(FTS_EMsgType_LIST_REPLY, 1, {"unasked"}));
  ASSERT_EQ(4u, m_sink->lists.size());
  EXPECT_EQ(LUM_FTS_EFileShareStatus_USER_OFFLINE, m_sink->lists[3].status);
  EXPECT_TRUE(m_sink->lists[3].names.empty());
  // Back again, the peer's next answer is whole.
  m_fake.arrive(bert);
  ask();
  deliver(bert, reply(FTS_EMsgType_LIST_REPLY, 1, {"after"}));
  EXPECT_EQ(std::vector<std::string>{"after"}, m_sink->lists.back().names);
}

// Reads the second field of statm, the pages in memory, and multiplies by the page size: 25,600
// pages of 4,096 bytes are 100 MiB. If the file cannot be read the result is 0.
size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Builds a well-formed listing message, with the count taken from the names. Entries come out in
// the reverse order of names, as the last one pushed is read first. The status argument is written
// unchecked, so a test can put in a value that no entry may have.
LUM_CMessage listingMessage(int type, const std::vector<std::string> &names, int status = LUM_FTS_EFileStatus_NEW) {
  LUM_CMessage message;
  for (const std::string &name : names) {
    FTS_TListEntry entry;
    entry.name = LUM_CString(name.c_str());
    entry.status = status;
    FTS_pushListEntry(message, entry);
  }
  FTS_TListHeader header;
  header.type = type;
  header.count = static_cast<int>(names.size());
  header.listed = 1;
  header.progress = 50;
  header.shownFolder = _T("\\");
  FTS_pushListHeader(message, header);
  return message;
}

TEST_F(Fts, ListingsAreTakenOnlyInAnswerToARequestAndHoldAtMostTenThousandEntries) {
  LUM_VREN_HUid bert = peer(), carl = peer();
  std::vector<std::string> chunk;
  for (int i = 0; i < 500; ++i)
    chunk.push_back("entry-" + std::to_string(i));
  LUM_CMessage part = listingMessage(FTS_EMsgType_LIST_PART, chunk);

  // Unasked, or asked of another peer: nothing is kept and the client hears nothing.
  size_t before = residentBytes();
  for (int i = 0; i < 100; ++i)
    deliver(bert, part);
  deliver(bert, listingMessage(FTS_EMsgType_LIST_REPLY, {"unasked"}));
  // A request to one peer does not open the door for another: the reply that follows comes from
  // the peer that was not asked.
  ASSERT_EQ(S_OK, m_fts->getSharedFileList(carl, nullptr, 0));
  deliver(bert, listingMessage(FTS_EMsgType_LIST_REPLY, {"unasked"}));
  EXPECT_TRUE(m_sink->progresses.empty());
  EXPECT_TRUE(m_sink->lists.empty());

  // Asked: 200 parts of 500 entries (about 200 MB unbounded) keep the first 10,000.
  ASSERT_EQ(S_OK, m_fts->getSharedFileList(bert, nullptr, 0));
  // 200 parts of 500 entries are 100,000 in all, and the limit of 10,000 is reached after 20
  // parts. The later parts still give a progress event each, which is why 200 are expected, but
  // their entries are not kept.
  for (int i = 0; i < 200; ++i)
    deliver(bert, part);
  deliver(bert, listingMessage(FTS_EMsgType_LIST_REPLY, {"last"}));
#ifndef __SANITIZE_ADDRESS__
  // (AddressSanitizer keeps freed memory in quarantine, so the figure means nothing there.)
  EXPECT_LT(residentBytes(), before + (100u << 20));
#else
  (void)before;
#endif
  ASSERT_EQ(200u, m_sink->progresses.size());
  ASSERT_EQ(1u, m_sink->lists.size());
  // The closing reply brings an entry named "last", which finds no room either: the final name is
  // "entry-0", from the twentieth part.
  ASSERT_EQ(10000u, m_sink->lists[0].names.size());
  // Each message's entries in the order they are popped, the last pushed first.
  EXPECT_EQ("entry-499", m_sink->lists[0].names.front());
  EXPECT_EQ("entry-0", m_sink->lists[0].names.back());
  // The reply ended the request; a second reply is unasked.
  deliver(bert, listingMessage(FTS_EMsgType_LIST_REPLY, {"again"}));
  EXPECT_EQ(1u, m_sink->lists.size());

  // Carl's request still waits for Carl: an entry whose status is no status drops the message.
  deliver(carl, listingMessage(FTS_EMsgType_LIST_REPLY, {"odd"}, 99));
  deliver(carl, listingMessage(FTS_EMsgType_LIST_REPLY, {"negative"}, -1));
  EXPECT_EQ(1u, m_sink->lists.size());
  deliver(carl, listingMessage(FTS_EMsgType_LIST_REPLY, {"good"}, LUM_FTS_EFileStatus_NOCHANGE));
  ASSERT_EQ(2u, m_sink->lists.size());
  EXPECT_EQ(std::vector<std::string>{"good"}, m_sink->lists[1].names);
}

// A refused fetch is answered with an empty LIST_REPLY; it is taken only while a fetch waits.
TEST_F(Fts, AnEmptyRefusalIsTakenAsTheAnswerToAWaitingFetch) {
  LUM_VREN_HUid bert = peer();
  // A listing header with a status and no entries is the whole message. The same bytes are
  // delivered three times: before the fetch, while it waits, and after it was answered. Only the
  // second delivery may reach the client.
  LUM_CMessage refusal;
  FTS_TListHeader header;
  header.status = LUM_FTS_EFileShareStatus_FOLDER_NO_ACCESS;
  FTS_pushListHeader(refusal, header);
  deliver(bert, refusal);
  EXPECT_TRUE(m_sink->lists.empty());
  std::u16string name = u"\\a.txt";
  short *files[] = {reinterpret_cast<short *>(name.data())};
  ASSERT_EQ(S_OK, m_fts->getSharedFiles(bert, 1, files));
  deliver(bert, refusal);
  ASSERT_EQ(1u, m_sink->lists.size());
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FOLDER_NO_ACCESS, m_sink->lists[0].status);
  deliver(bert, refusal);
  EXPECT_EQ(1u, m_sink->lists.size());
  // The fetch was answered: an offer of the file now is an ordinary offer.
  ASSERT_NE(0u, offer(bert, 20, {"a.txt"}, 0xFFFF));
  EXPECT_EQ("query", m_sink->queries.back().kind);
}

// Each listing asked of a peer that leaves before it answers, also midway through one in parts,
// and one whose request cannot be sent, is answered "user offline" with nothing listed: the
// client stops waiting. No request is kept for them: a late reply is not taken.
TEST_F(Fts, ListingsThePeerCannotAnswerEndInUserOffline) {
  LUM_VREN_HUid bert = peer(), carl = peer();
  // Counts the listings for one peer that ended as offline and empty. It takes the sink's lock
  // itself, so it must not be called where that lock is already held.
  auto offline = [&](LUM_VREN_HUid huid) {
    std::lock_guard<std::mutex> guard(m_sink->lock);
    size_t count = 0;
    for (const ListUpdate &list : m_sink->lists)
      count += list.user == huid && list.status == LUM_FTS_EFileShareStatus_USER_OFFLINE && list.names.empty();
    return count;
  };
  // Two requests to one peer and one to another. When the first peer leaves, both of its requests
  // must be answered, including the one that had already received a part, and the other peer's
  // must not be touched.
  ASSERT_EQ(S_OK, m_fts->getSharedFileList(bert, nullptr, 0));
  ASSERT_EQ(S_OK, m_fts->getSharedFileList(bert, const_cast<LPWSTR>(u"\\Big"), 0));
  ASSERT_EQ(S_OK, m_fts->getSharedFileList(carl, nullptr, 0));
  deliver(bert, listingMessage(FTS_EMsgType_LIST_PART, {"first"}));
  ASSERT_EQ(1u, m_sink->progresses.size());
  m_fake.leave(bert);
  EXPECT_EQ(2u, offline(bert));
  EXPECT_EQ(2u, m_sink->lists.size());
  // Carl's request still waits for Carl.
  deliver(carl, listingMessage(FTS_EMsgType_LIST_REPLY, {"carls"}));
  ASSERT_EQ(3u, m_sink->lists.size());
  EXPECT_EQ(std::vector<std::string>{"carls"}, m_sink->lists[2].names);
  // Back again, Bert's late answer finds no request.
  m_fake.arrive(bert);
  deliver(bert, listingMessage(FTS_EMsgType_LIST_REPLY, {"late"}));
  EXPECT_EQ(3u, m_sink->lists.size());

  // A request the middleware cannot send (a peer that has just left) is answered at once.
  m_fake.failSends(LUM_VREN_UNKNOWN_HUID);
  // The call still returns S_OK when the middleware cannot send. The client hears of the failure
  // through the same event that any other listing ends with, so it needs just one way to stop
  // waiting.
  EXPECT_EQ(S_OK, m_fts->getSharedFileList(carl, nullptr, 0));
  EXPECT_EQ(1u, offline(carl));
  m_fake.failSends(0);
  deliver(carl, listingMessage(FTS_EMsgType_LIST_REPLY, {"unasked"}));
  EXPECT_EQ(4u, m_sink->lists.size());
  m_fake.leave(carl);
  EXPECT_EQ(1u, offline(carl)) << "nothing was left waiting";
}

// ---- puts ----

TEST_F(Fts, PutsLandInAWriteableFolderAndAreRefusedElsewhere) {
  share();
  fs::create_directories(m_shared / "In");
  write(m_files / "put.txt", "put");
  LUM_VREN_HUid bert = peer();

  // The putting side.
  std::u16string path = mmstest::wide((m_files / "put.txt").string());
  LPWSTR files[] = {path.data()};
  unsigned int handle = 0;
  ASSERT_EQ(S_OK, m_fts->startSharedFolderPut(bert, 1, files, nullptr, const_cast<LPWSTR>(u"\\In"), &handle));
  auto offers = m_fake.offers();
  ASSERT_EQ(1u, offers.size());
  // The header carries the putting side's own handle and the destination folder. The other side
  // sends that handle back in a refusal, which is how the refusal finds its transaction.
  EXPECT_EQ(bytesOf(FTS_writePutHeader(handle, _T("\\In"))), offers[0].header);
  EXPECT_EQ(30, offers[0].timeout);
  // The refusal ends the transaction: first FOLDER_NO_ACCESS tells the reason, then FINISH closes
  // it.
  deliver(bert, FTS_writePutRefused(handle));
  EXPECT_EQ((std::vector<int>{LUM_FTS_EStatus_FOLDER_NO_ACCESS, LUM_FTS_EStatus_FINISH}), m_sink->statusesOf(handle));
  m_fake.refuseOffers(true);
  EXPECT_EQ(LUM_FTS_E_PUT_FAILED,
            m_fts->startSharedFolderPut(bert, 1, files, nullptr, const_cast<LPWSTR>(u"\\In"), &handle));
  m_fake.refuseOffers(false);

  // The receiving side: not writeable, then a hostile destination, then a good put.
  struct Case {
    const char *destination;
    bool writeable;
    bool refused;
  } cases[] = {{"\\In", false, true}, {"\\..", true, true}, {"\\In\\..\\..", true, true}, {"C:\\x", true, true},
               {"\\In", true, false}};
  unsigned int sender = 70;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.destination);
    m_fts->setSharedFolderWriteable(c.writeable ? 1 : 0);
    m_fake.clearSent();
    ++sender;
    unsigned int local = offer(bert, sender, {"put.txt"}, 30, true, FTS_writePutHeader(sender, c.destination));
    auto sent = sentTo(bert);
    if (c.refused) {
      EXPECT_EQ(0u, local);
      ASSERT_EQ(1u, sent.size());
      EXPECT_EQ(FTS_EMsgType_PUT_REFUSED, sent[0].first);
      unsigned int refused = 0;
      ASSERT_EQ(0, FTS_readPutRefused(sent[0].second, refused));
      // The refusal must carry the sender's number, 71 to 74 in the refused rows, and not one of
      // this device, because the sender looks up its own transaction by it.
      EXPECT_EQ(sender, refused);
      continue;
    }
    ASSERT_NE(0u, local);
    EXPECT_EQ("put", m_sink->queries.back().kind);
    EXPECT_EQ("\\In", m_sink->queries.back().destination);
    // No folder is given with the answer, so the file goes to the destination the header named,
    // inside the shared folder, and not to the ordinary receive folder.
    m_fts->replyTransaction(local, LUM_FTS_EUserReply_ACCEPTNORMAL, nullptr);
    EXPECT_EQ(0, status(sender, bert, true, 0, "put.txt", received("landed"), LUM_VREN_EFtStatus_FILE_FINISHED));
    EXPECT_EQ("landed", contents(m_shared / "In" / "put.txt"));
  }
  // An unauthenticated put gets no answer at all.
  m_fake.clearSent();
  EXPECT_EQ(0u, offer(bert, 99, {"put.txt"}, 30, false, FTS_writePutHeader(99, _T("\\In"))));
  EXPECT_TRUE(sentTo(bert).empty());
}

// ---- e-mail ----

class FtsMail : public Fts {
protected:
  void SetUp() override {
    Fts::SetUp();
    ASSERT_EQ(S_OK, m_fts->setEmailOptionEnabled(1));
  }
  // A send to the peer answered by e-mail; the transaction's handle.
  unsigned int mailed(LUM_VREN_HUid huid, const std::vector<fs::path> &files, unsigned int transfer) {
    // Fixes the transfer number first, so that the report that follows reaches exactly the
    // transaction made by this send. The ACCEPTED_EMAIL report is what turns the transaction into
    // a mail.
    m_fake.numberTransfers(transfer);
    unsigned int handle = send(huid, files);
    status(transfer, huid, false, 0, "", "", LUM_VREN_EFtStatus_ACCEPTED_EMAIL, 0.0f);
    return handle;
  }
  // The mail is sent on a thread of its own, so the end has to be waited for. FINISH must be the
  // last status, which also makes sure that the full list can be compared afterwards.
  bool ended(unsigned int handle) {
    return m_fake.waitUntil([&] {
      std::vector<int> statuses = m_sink->statusesOf(handle);
      return !statuses.empty() && statuses.back() == LUM_FTS_EStatus_FINISH;
    });
  }
  std::string readMail(int number) {
    // quoted: the checkout's path may hold a blank
    std::string command = std::string("python3 '" FTS_TEST_DIR "/read_mail.py' '") +
                          (m_mail / ("mail-" + std::to_string(number) + ".eml")).string() + "'";
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    char buffer[512];
    while (pipe != nullptr && fgets(buffer, sizeof(buffer), pipe) != nullptr)
      output += buffer;
    if (pipe != nullptr)
      pclose(pipe);
    return output;
  }
  static std::string sha256(const std::string &bytes) {
    testsupport::TempDir scratch;
    // The digest is the first 64 characters of the tool's output, 256 bits at 4 bits for each
    // hexadecimal digit; the file name that follows is cut off. The scratch folder lives until the
    // function returns, after the tool has ended.
    write(scratch / "f", bytes);
    std::string output;
    FILE *pipe = popen(("sha256sum '" + (scratch / "f").string() + "'").c_str(), "r");
    char buffer[256];
    if (pipe != nullptr && fgets(buffer, sizeof(buffer), pipe) != nullptr)
      output = std::string(buffer).substr(0, 64);
    if (pipe != nullptr)
      pclose(pipe);
    return output;
  }
};

TEST_F(FtsMail, AcceptedByMailGoesToTheMailProgramAsOneMimeMessage) {
  char available = 0;
  ASSERT_EQ(S_OK, m_fts->isEmailAvailable(&available));
  EXPECT_EQ(1, available);
  LUM_MMS_TUserInfo own = {};
  // The option set in the file transfer service must reach the own user's details in the
  // membership service, from which other peers learn that mail is possible.
  m_service->getUserInfo(&own);
  EXPECT_EQ(1, own.bEmailAvailable);

  // Since 7 and 256 have no common factor, i * 7 runs through all 256 byte values in each 256
  // steps. The attachment so holds zero bytes, line ends and bytes above 127, and the digest shows
  // whether they survive the encoding.
  std::string binary;
  for (int i = 0; i < 3000; ++i)
    binary += static_cast<char>(i * 7);
  write(m_files / "report.bin", binary);
  write(m_files / "notes ä.txt", "plain\nlines\n");
  // A document of the same name where temporary copies used to go stays as it is.
  write(m_home.documentsDir() / "report.bin", "the user's own");
  LUM_VREN_HUid bert = peer();
  unsigned int handle = mailed(bert, {m_files / "report.bin", m_files / "notes ä.txt"}, 30);
  ASSERT_TRUE(ended(handle));
  EXPECT_EQ((std::vector<int>{LUM_FTS_EStatus_ACCEPT_EMAIL, LUM_FTS_EStatus_EMAIL_START, LUM_FTS_EStatus_EMAIL_FINISH,
                              LUM_FTS_EStatus_FINISH}),
            m_sink->statusesOf(handle));
  EXPECT_EQ(1, m_sink->updatesOf(handle)[1].receiver);
  EXPECT_EQ(1, m_sink->updatesOf(handle)[2].index);
  // The program is run with the address as an argument of its own. The option -i of sendmail keeps
  // a line with a single dot from ending the message early.
  EXPECT_EQ("[\"-i\", \"bert@example.org\"]", contents(m_mail / "args-1.json"));
  std::string mail = readMail(1);
  EXPECT_NE(std::string::npos, mail.find("To: bert@example.org\n")) << mail;
  EXPECT_NE(std::string::npos, mail.find("Subject: Sent automatically by ")) << mail;
  EXPECT_NE(std::string::npos, mail.find("Date: yes\n")) << mail;
  EXPECT_NE(std::string::npos, mail.find("Attachment: report.bin " + sha256(binary))) << mail;
  EXPECT_NE(std::string::npos, mail.find("Attachment: notes ä.txt " + sha256("plain\nlines\n"))) << mail;
  EXPECT_EQ("the user's own", contents(m_home.documentsDir() / "report.bin"));
  EXPECT_EQ(binary, contents(m_files / "report.bin"));
}

TEST_F(FtsMail, FailuresGiveEmailErrorAndNoMail) {
  write(m_files / "a.txt", "a");
  // The program refuses the mail.
  write(m_mail / "exit", "75");
  LUM_VREN_HUid bert = peer();
  unsigned int handle = mailed(bert, {m_files / "a.txt"}, 40);
  ASSERT_TRUE(ended(handle));
  // EMAIL_START appears because the program was really started; the failure comes from its exit.
  // In the cases further down the start is missing, since no program is run there.
  EXPECT_EQ((std::vector<int>{LUM_FTS_EStatus_ACCEPT_EMAIL, LUM_FTS_EStatus_EMAIL_START, LUM_FTS_EStatus_EMAIL_ERROR,
                              LUM_FTS_EStatus_FINISH}),
            m_sink->statusesOf(handle));
  EXPECT_EQ(-1, m_sink->updatesOf(handle)[2].index);
  fs::remove(m_mail / "exit");

  // Addresses that are not one plain address are never handed to the program.
  int transfer = 41;
  // An empty address, one that would be read as an option, one with two at signs, one with a
  // blank, and one without a domain. Each has to be stopped before the program is started, since
  // it would become an argument on its command line.
  for (const char *address : {"", "-oQ/tmp/x@example.org", "a@b@example.org", "a b@example.org", "bert"}) {
    SCOPED_TRACE(address);
    LUM_VREN_HUid other = peer(2, 0, address);
    unsigned int h = mailed(other, {m_files / "a.txt"}, transfer++);
    // Compared at once, without waiting for the mail thread: these refusals are complete when the
    // report has been handled.
    EXPECT_EQ((std::vector<int>{LUM_FTS_EStatus_ACCEPT_EMAIL, LUM_FTS_EStatus_EMAIL_ERROR, LUM_FTS_EStatus_FINISH}),
              m_sink->statusesOf(h));
  }
  // The option off: no mail either.
  m_fts->setEmailOptionEnabled(0);
  unsigned int off = mailed(bert, {m_files / "a.txt"}, 60);
  EXPECT_EQ((std::vector<int>{LUM_FTS_EStatus_ACCEPT_EMAIL, LUM_FTS_EStatus_EMAIL_ERROR, LUM_FTS_EStatus_FINISH}),
            m_sink->statusesOf(off));
  // The first mail of this test left args-1.json. No second file means that the program was not
  // run for any of the addresses, nor with the option off.
  EXPECT_FALSE(fs::exists(m_mail / "args-2.json"));
}

TEST_F(FtsMail, WithoutTheProgramMailIsNotAvailable) {
  // The program is changed between two lives of the service, so that the new one starts without a
  // usable program. The second startFts also brings a new sink with no events.
  releaseFts();
  setPreference(_T("MailProgram"), (m_mail / "no-such-program").string().c_str());
  startFts();
  char available = 1;
  m_fts->isEmailAvailable(&available);
  EXPECT_EQ(0, available);
  // Switching the option on succeeds although no mail can be sent, so the option and the
  // availability are two different things. Other peers are told the availability, which stays 0.
  ASSERT_EQ(S_OK, m_fts->setEmailOptionEnabled(1));
  LUM_MMS_TUserInfo own = {};
  m_service->getUserInfo(&own);
  EXPECT_EQ(0, own.bEmailAvailable);
  write(m_files / "a.txt", "a");
  unsigned int handle = mailed(peer(), {m_files / "a.txt"}, 80);
  EXPECT_EQ((std::vector<int>{LUM_FTS_EStatus_ACCEPT_EMAIL, LUM_FTS_EStatus_EMAIL_ERROR, LUM_FTS_EStatus_FINISH}),
            m_sink->statusesOf(handle));
}

TEST_F(FtsMail, WaitingMailsGoOldestFirstAndACancelledOneIsSkipped) {
  for (const char *name : {"first.txt", "second.txt", "third.txt", "fourth.txt", "fifth.txt"})
    write(m_files / name, name);
  LUM_VREN_HUid bert = peer();
  // While this file exists the fake mail program does not finish, so the first mail keeps the mail
  // thread busy and the others must queue up.
  write(m_mail / "hold", "");
  unsigned int busy = mailed(bert, {m_files / "first.txt"}, 90);
  // Waits until the program has been started for the first mail. Without this the later mails
  // could be queued before the first one was taken, and the order would not be a test of the
  // queue.
  ASSERT_TRUE(m_fake.waitUntil([&] { return fs::exists(m_mail / "args-1.json"); }));
  unsigned int second = mailed(bert, {m_files / "second.txt"}, 91);
  unsigned int cancelled = mailed(bert, {m_files / "third.txt"}, 92);
  unsigned int fourth = mailed(bert, {m_files / "fourth.txt"}, 93);
  unsigned int fifth = mailed(bert, {m_files / "fifth.txt"}, 94);
  // Still waiting in the queue, so the cancel ends it at once: FINISH follows the accept without
  // any EMAIL_START.
  ASSERT_EQ(S_OK, m_fts->cancelTransaction(cancelled));
  // The mail being sent cannot be cancelled.
  EXPECT_EQ((std::vector<int>{LUM_FTS_EStatus_ACCEPT_EMAIL, LUM_FTS_EStatus_FINISH}), m_sink->statusesOf(cancelled));
  fs::remove(m_mail / "hold");
  for (unsigned int handle : {busy, second, fourth, fifth})
    ASSERT_TRUE(ended(handle));
  const char *order[] = {"first.txt", "second.txt", "fourth.txt", "fifth.txt"};
  // The numbers count the runs of the program, so four mails in this order and no fifth set of
  // arguments show that third.txt was skipped and left no gap.
  for (int i = 0; i < 4; ++i)
    EXPECT_NE(std::string::npos, readMail(i + 1).find(std::string("Attachment: ") + order[i] + " ")) << i;
  EXPECT_FALSE(fs::exists(m_mail / "args-5.json"));
}

// ---- the shared folder cache ----

LUM_FTS_TFileShareInfo cacheEntry(const std::string &name, bool folder, unsigned int size, int second,
                                  LUM_FTS_EFileStatus status = LUM_FTS_EFileStatus_NEW) {
  // The time fields are year, month, day of week, day, hour, minute, second and milliseconds, so
  // each entry is dated Wednesday, 16 December 2026, 09:30. Just the second differs between
  // entries, which makes it the one thing a test changes to show a newer file. A folder is always
  // given a sub-folder.
  LUM_FTS_TFileShareInfo entry = {};
  FTS_copyName(entry.wszFileName, LUM_CString(mmstest::wide(name).c_str()));
  entry.isDir = folder ? 1 : 0;
  entry.hasSubFolder = folder ? 1 : 0;
  entry.lFileSize = size;
  entry.sLastAccessTime = {2026, 12, 3, 16, 9, 30, WORD(second), 0};
  entry.status = status;
  return entry;
}

FTS_Listing cacheListing(const std::string &folder, std::vector<LUM_FTS_TFileShareInfo> entries) {
  FTS_Listing listing;
  listing.folder = LUM_CString(mmstest::wide(folder).c_str());
  listing.entries = std::move(entries);
  return listing;
}

std::vector<std::string> namesOf(const FTS_Listing &listing) {
  std::vector<std::string> names;
  for (const LUM_FTS_TFileShareInfo &entry : listing.entries)
    names.push_back(text(entry.wszFileName));
  return names;
}

std::vector<int> statusesOf(const FTS_Listing &listing) {
  std::vector<int> statuses;
  for (const LUM_FTS_TFileShareInfo &entry : listing.entries)
    statuses.push_back(entry.status);
  return statuses;
}

// Adds access to the cache of peers' listings on disk. These tests call the cache and the
// service's comparison directly, without messages, but still need peers that the services know,
// because the folder on disk is named after the peer's identifier.
class FtsCache : public Fts {
protected:
  LUM_FTS_SharedFolderCache &disk() { return *LUM_FTS_SharedFolderCache::instance(); }
  // The place of a peer's top folder: the cache folder, then the peer's identifier, then "Root".
  // The tests build the paths themselves instead of asking getFolderCachePath, so a change of the
  // layout is noticed.
  fs::path root(LUM_VREN_HUid huid) {
    LUM_CString uid;
    disk().getPeerUid(huid, uid);
    return fs::path(FTS_utf8(disk().folder())) / FTS_utf8(uid) / "Root";
  }
  static std::string fileText(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  LUM_CString folderText(const std::string &folder) { return LUM_CString(mmstest::wide(folder).c_str()); }
};

TEST_F(FtsCache, ListingsAreWrittenWhereTheirFolderIsAndReadBackWhole) {
  LUM_VREN_HUid bert = peer();
  LUM_CString uid;
  disk().getPeerUid(bert, uid);
  EXPECT_EQ("aa000001-00000002-00000003-00000004", FTS_utf8(uid));
  // Each folder of the peer becomes a folder on disk with one listing file in it: "\A\B" is stored
  // in A/B/FolderContents.txt. The third case has blanks, accents and a symbol to show that names
  // survive the way through the file system.
  struct Case {
    std::string folder;
    fs::path file;
  } cases[] = {
      {"\\", "FolderContents.txt"},
      {"\\A\\B", "A/B/FolderContents.txt"},
      {"\\My Documents\\Été 2026 ☀", "My Documents/Été 2026 ☀/FolderContents.txt"},
  };
  for (const Case &each : cases) {
    SCOPED_TRACE(each.folder);
    // 4,000,000,000 is larger than 2,147,483,647 and smaller than 4,294,967,296: it fits an
    // unsigned 32-bit number, and would come back wrong if it were read as a signed one.
    LUM_FTS_TFileShareInfo changed = cacheEntry("Résumé final.txt", false, 4000000000u, 59, LUM_FTS_EFileStatus_MODIFIED);
    changed.sLastAccessTime.wDayOfWeek = 4;
    changed.sLastAccessTime.wMilliseconds = 999;
    FTS_Listing written =
        cacheListing(each.folder, {cacheEntry("Sub folder", true, 0, 1), changed, cacheEntry("日本語.doc", false, 7, 2)});
    ASSERT_EQ(0, disk().writeFolderCache(bert, written));
    ASSERT_TRUE(fs::is_regular_file(root(bert) / each.file));

    // The listing that receives the result already has a folder and an entry. Reading replaces the
    // folder and adds the entries behind the old one, so a caller that wants just the cached
    // entries has to pass an empty listing.
    FTS_Listing read = cacheListing("\\elsewhere", {cacheEntry("kept", false, 1, 1)});
    ASSERT_EQ(0, disk().readFolderCache(bert, written.folder, read));
    EXPECT_EQ(each.folder, FTS_utf8(read.folder));
    EXPECT_EQ((std::vector<std::string>{"kept", "Sub folder", "Résumé final.txt", "日本語.doc"}), namesOf(read))
        << "read entries come after what the listing held";
    ASSERT_EQ(4u, read.entries.size());
    const LUM_FTS_TFileShareInfo &back = read.entries[2];
    EXPECT_EQ(0, back.isDir);
    EXPECT_EQ(0, back.hasSubFolder);
    EXPECT_EQ(4000000000u, back.lFileSize);
    EXPECT_EQ(LUM_FTS_EFileStatus_MODIFIED, back.status);
    // Written with day of week 4 and 999 milliseconds, read back with 0 in both. The comparison
    // can take the structure as a block of memory because it consists of eight 16-bit fields
    // without gaps.
    SYSTEMTIME expected = {2026, 12, 0, 16, 9, 30, 59, 0};
    EXPECT_EQ(0, std::memcmp(&expected, &back.sLastAccessTime, sizeof expected)) << "day of week and milliseconds are not kept";
    EXPECT_EQ(1, read.entries[1].isDir);
    EXPECT_EQ(1, read.entries[1].hasSubFolder);
  }

  // Written again: replaced in one step, nothing left beside it.
  ASSERT_EQ(0, disk().writeFolderCache(bert, cacheListing("\\", {})));
  FTS_Listing empty;
  ASSERT_EQ(0, disk().readFolderCache(bert, folderText("\\"), empty));
  EXPECT_TRUE(empty.entries.empty());
  std::string document = fileText(root(bert) / "FolderContents.txt");
  ASSERT_GE(document.size(), 2u);
  EXPECT_EQ("\xFF\xFE", document.substr(0, 2)) << "16-bit characters";
  // Looks at plain files alone, since the folders of the other cases lie beside this one. A
  // temporary file left over from the writing would show up here.
  EXPECT_EQ(std::vector<std::string>{"FolderContents.txt"}, [&] {
    std::vector<std::string> files;
    for (const auto &entry : fs::directory_iterator(root(bert)))
      if (entry.is_regular_file())
        files.push_back(entry.path().filename().string());
    return files;
  }());
}

TEST_F(FtsCache, MissingDamagedAndHostileCacheFilesLoseNothing) {
  LUM_VREN_HUid bert = peer();
  FTS_Listing listing = cacheListing("\\before", {cacheEntry("kept", false, 1, 1)});
  // A folder without a cache file gives 123 and leaves both the entries and the folder name of the
  // listing as they were. A damaged file, in contrast, gives 0 and an empty listing.
  EXPECT_EQ(123, disk().readFolderCache(bert, folderText("\\Never"), listing)) << "never written";
  EXPECT_EQ(std::vector<std::string>{"kept"}, namesOf(listing));
  EXPECT_EQ("\\before", FTS_utf8(listing.folder));

  // Several of these texts hold zero bytes, so they are built with an explicit length; otherwise
  // they would end at the first zero. In one of them the literal is split after \xFE, because the
  // letter F that follows is a hexadecimal digit and would be taken into the escape.
  struct Damaged {
    const char *what;
    std::string bytes;
  } damaged[] = {
      {"empty file", ""},
      {"not a document", std::string("\xFF\xFE\x01\x00\x09\x00\x09\x00", 8)},
      {"half a character", std::string("\xFF\xFE" "F\0o", 5)},
      {"random bytes", std::string("\x00\x13\x37\xFF\xFE\x00garbage\t\t\t\n", 17)},
      {"too large", std::string(size_t(LUM_FTS_SharedFolderCache::MAX_FILE_BYTES) + 2, '\t')},
  };
  for (const Damaged &each : damaged) {
    SCOPED_TRACE(each.what);
    write(root(bert) / "Damaged" / "FolderContents.txt", each.bytes);
    FTS_Listing read = cacheListing("\\x", {});
    EXPECT_EQ(0, disk().readFolderCache(bert, folderText("\\Damaged"), read));
    EXPECT_TRUE(read.entries.empty()) << "read as an empty listing";
  }

  // A file written by a newer or older program: unknown nodes are passed over, and an entry
  // without a name is left out.
  NEB_CTextStore store(true);
  auto *top = new NEB_CTextStoreNode(LUM_CString(_T("Folder Contents")));
  // Makes one node, with a value or without. The nodes are allocated here and handed to their
  // parent or to the store, and nothing in this test deletes them.
  auto valued = [](const TCHAR *name, const TCHAR *value) {
    auto *node = new NEB_CTextStoreNode(LUM_CString(name));
    if (value != nullptr)
      node->setValue(LUM_CString(value));
    return node;
  };
  // An entry is a node whose value is the file name, with the size, status and other details as
  // its children. b.txt has no children at all and still counts as an entry, while the node named
  // Stray does not.
  NEB_CTextStoreNode *first = valued(_T("File Name"), _T("a.txt"));
  first->addChild(valued(_T("Size"), _T("12")), true);
  first->addChild(valued(_T("Status"), _T("7")), true);
  first->addChild(valued(_T("Colour"), _T("blue")), true);
  top->addChild(first, true);
  top->addChild(valued(_T("Stray"), nullptr), true);
  top->addChild(valued(_T("File Name"), _T("b.txt")), true);
  store.setTopNode(top);
  fs::create_directories(root(bert) / "Odd");
  ASSERT_EQ(0, store.saveToFile(FTS_fromUtf8((root(bert) / "Odd" / "FolderContents.txt").string())));
  FTS_Listing odd;
  ASSERT_EQ(0, disk().readFolderCache(bert, folderText("\\Odd"), odd));
  EXPECT_EQ((std::vector<std::string>{"a.txt", "b.txt"}), namesOf(odd));
  EXPECT_EQ(12u, odd.entries[0].lFileSize);
  EXPECT_EQ(LUM_FTS_EFileStatus_NEW, odd.entries[0].status) << "a status outside the three reads as new";

  // Folder names that would leave the cache folder name no file at all.
  fs::path outside = fs::path(FTS_utf8(disk().folder())).parent_path();
  // Steps up out of the cache, an empty part between two backslashes, and a colon. The steps up
  // are counted over the whole path: "\a\..\..\.." goes down once and up three times.
  for (const char *hostile : {"\\..", "\\..\\..\\x", "\\a\\..\\..\\..", "\\a\\\\b", "\\c:x"}) {
    SCOPED_TRACE(hostile);
    LUM_CString path;
    EXPECT_EQ(LUM_FTS_SharedFolderCache::BAD_FOLDER, disk().getFolderCachePath(bert, folderText(hostile), path, true));
    // Writing and deleting report 0 although they do nothing, and reading answers as for a folder
    // never written. A caller therefore cannot learn from these results that the name was bad;
    // getFolderCachePath says so with BAD_FOLDER.
    EXPECT_EQ(0, disk().writeFolderCache(bert, cacheListing(hostile, {cacheEntry("x", false, 1, 1)})));
    FTS_Listing read;
    EXPECT_EQ(123, disk().readFolderCache(bert, folderText(hostile), read));
    EXPECT_EQ(0, disk().deleteFolderCache(bert, folderText(hostile)));
  }
  EXPECT_FALSE(fs::exists(outside / "FolderContents.txt"));
  EXPECT_FALSE(fs::exists(outside / "x"));
  EXPECT_TRUE(fs::exists(root(bert))) << "a hostile name removes nothing";
}

TEST_F(FtsCache, DeletingAFolderTakesItsSubfoldersAndNothingElse) {
  LUM_VREN_HUid bert = peer();
  // Chosen to catch a comparison by text: Subway begins like Sub without lying below it, and
  // Other/Sub has the same last name in another place. Both must stay.
  for (const char *folder : {"\\", "\\Sub", "\\Sub\\Deeper", "\\Subway", "\\Other\\Sub"})
    ASSERT_EQ(0, disk().writeFolderCache(bert, cacheListing(folder, {cacheEntry("f", false, 1, 1)})));
  EXPECT_EQ(0, disk().deleteFolderCache(bert, folderText("\\Missing"))) << "nothing to remove";
  // Given without the leading backslash and still meant as the folder at the top, so both
  // spellings name the same place.
  EXPECT_EQ(0, disk().deleteFolderCache(bert, folderText("Sub")));
  EXPECT_FALSE(fs::exists(root(bert) / "Sub"));
  for (const char *kept : {"FolderContents.txt", "Subway/FolderContents.txt", "Other/Sub/FolderContents.txt"})
    EXPECT_TRUE(fs::exists(root(bert) / kept)) << kept;
}

TEST_F(FtsCache, ComparingAListingMarksChangesAndDropsFoldersThatHaveGone) {
  LUM_VREN_HUid bert = peer();
  // The cached state that the incoming listing is compared with. Sub and gone.txt will be missing
  // from the new one, later.txt gets a new time, and Case.txt comes back in other case.
  FTS_Listing top = cacheListing("\\", {cacheEntry("Sub", true, 0, 1), cacheEntry("same.txt", false, 10, 5),
                                        cacheEntry("later.txt", false, 10, 5), cacheEntry("Case.txt", false, 1, 1),
                                        cacheEntry("gone.txt", false, 1, 1)});
  ASSERT_EQ(-1, m_fts->findCachedPeer(bert));
  // An index of -1 says that the peer is not in memory yet, so a node is added for it; it gets
  // index 0. With the index found afterwards, further listings go to the same node.
  m_fts->updateMemoryCache(bert, -1, top);
  int p = m_fts->findCachedPeer(bert);
  ASSERT_EQ(0, p);
  for (const char *folder : {"\\Sub", "\\Sub\\Deeper", "\\Subway", "\\Other\\Sub"}) {
    m_fts->updateMemoryCache(bert, p, cacheListing(folder, {}));
    ASSERT_EQ(0, disk().writeFolderCache(bert, cacheListing(folder, {})));
  }
  EXPECT_EQ(0, m_fts->findCachedFolder(p, folderText("\\")));
  EXPECT_EQ(-1, m_fts->findCachedFolder(p, folderText("\\sub"))) << "folders compare with case";
  EXPECT_EQ(-1, m_fts->findCachedFolder(-1, folderText("\\")));

  // The size goes from 10 to 99, and the milliseconds and the day of week change, but the time
  // down to the second stays the same. The entry therefore has to come out as unchanged.
  LUM_FTS_TFileShareInfo sameButBigger = cacheEntry("same.txt", false, 99, 5);
  sameButBigger.sLastAccessTime.wMilliseconds = 500;
  sameButBigger.sLastAccessTime.wDayOfWeek = 6;
  FTS_Listing incoming = cacheListing("\\", {sameButBigger, cacheEntry("later.txt", false, 10, 6),
                                             cacheEntry("case.txt", false, 1, 1), cacheEntry("new.txt", false, 1, 1)});
  // Writes its verdict into the incoming entries: same.txt has the same second, 5, and is
  // unchanged; later.txt goes from second 5 to 6 and is modified; case.txt and new.txt match no
  // cached name and are new.
  m_fts->compareMemoryCachewithIncomingList(p, m_fts->findCachedFolder(p, folderText("\\")), incoming);
  EXPECT_EQ((std::vector<int>{LUM_FTS_EFileStatus_NOCHANGE, LUM_FTS_EFileStatus_MODIFIED, LUM_FTS_EFileStatus_NEW,
                              LUM_FTS_EFileStatus_NEW}),
            statusesOf(incoming))
      << "size, milliseconds and day of week do not count; a name in other case is another entry";

  // Sub has gone: its listings and those of the folders below it, in memory and on disk.
  EXPECT_EQ(-1, m_fts->findCachedFolder(p, folderText("\\Sub")));
  EXPECT_EQ(-1, m_fts->findCachedFolder(p, folderText("\\Sub\\Deeper")));
  EXPECT_NE(-1, m_fts->findCachedFolder(p, folderText("\\Subway"))) << "another folder whose name begins alike";
  EXPECT_TRUE(fs::exists(root(bert) / "Subway" / "FolderContents.txt"));
  EXPECT_NE(-1, m_fts->findCachedFolder(p, folderText("\\Other\\Sub")));
  EXPECT_FALSE(fs::exists(root(bert) / "Sub"));
  EXPECT_TRUE(fs::exists(root(bert) / "Other" / "Sub" / "FolderContents.txt"));

  // The cached listing is now the incoming one; the same content again is unchanged throughout.
  int d = m_fts->findCachedFolder(p, folderText("\\"));
  ASSERT_NE(-1, d);
  FTS_Listing again = cacheListing("\\", {sameButBigger, cacheEntry("later.txt", false, 10, 6),
                                          cacheEntry("case.txt", false, 1, 1), cacheEntry("new.txt", false, 1, 1)});
  m_fts->compareMemoryCachewithIncomingList(p, d, again);
  // Had the first comparison not stored the incoming listing, later.txt would be reported as
  // modified a second time, and the two new files as new.
  EXPECT_EQ(std::vector<int>(4, LUM_FTS_EFileStatus_NOCHANGE), statusesOf(again));

  // A second node for the same peer is the one found afterwards.
  m_fts->deleteFolderAndSubfolderInMemory(peer(), folderText("Other"));
  EXPECT_NE(-1, m_fts->findCachedFolder(p, folderText("\\Other\\Sub"))) << "another peer's removal takes nothing";
  m_fts->updateMemoryCache(bert, -1, cacheListing("\\", {}));
  // Passing -1 for a peer already known adds a second node instead of reusing the first. From then
  // on the search returns the newer one, at index 1, so callers should look the peer up before
  // they update.
  EXPECT_EQ(1, m_fts->findCachedPeer(bert));
}

// A sub-folder that has gone from a deeper folder's listing is named by its whole path: \A\B
// goes with what lies below it, the top folder's B and Backup stay, in memory and on disk.
TEST_F(FtsCache, AFolderGoneFromADeeperListingTakesOnlyItsOwnPath) {
  LUM_VREN_HUid bert = peer();
  m_fts->updateMemoryCache(bert, -1, cacheListing("\\A", {cacheEntry("B", true, 0, 1), cacheEntry("f.txt", false, 1, 1)}));
  const int p = m_fts->findCachedPeer(bert);
  // Set up so that a removal by the bare name "B" would do harm: there is a B at the top as well,
  // and two folders whose names begin with B.
  for (const char *folder : {"\\A\\B", "\\A\\B\\C", "\\B", "\\Backup", "\\A\\Backup"}) {
    m_fts->updateMemoryCache(bert, p, cacheListing(folder, {}));
    ASSERT_EQ(0, disk().writeFolderCache(bert, cacheListing(folder, {cacheEntry("x", false, 1, 1)})));
  }
  // B is missing from the new listing of \A, and Backup is present. The name has to be joined to
  // the listing's folder before anything is removed: "\A" and "B" give "\A\B", which takes
  // "\A\B\C" along and leaves "\B" and "\Backup" alone.
  FTS_Listing incoming = cacheListing("\\A", {cacheEntry("f.txt", false, 1, 1), cacheEntry("Backup", true, 0, 1)});
  m_fts->compareMemoryCachewithIncomingList(p, m_fts->findCachedFolder(p, folderText("\\A")), incoming);

  for (const char *gone : {"\\A\\B", "\\A\\B\\C"})
    EXPECT_EQ(-1, m_fts->findCachedFolder(p, folderText(gone))) << gone;
  for (const char *kept : {"\\A", "\\B", "\\Backup", "\\A\\Backup"})
    EXPECT_NE(-1, m_fts->findCachedFolder(p, folderText(kept))) << kept;
  EXPECT_FALSE(fs::exists(root(bert) / "A" / "B"));
  for (const char *kept : {"B/FolderContents.txt", "Backup/FolderContents.txt", "A/Backup/FolderContents.txt"})
    EXPECT_TRUE(fs::exists(root(bert) / kept)) << kept;
}

} // namespace
