// The resource manager: the local list with its file and config.xml shares, what it
// publishes, and what it keeps of peers' lists, over the fake middleware.
#include "MmsStoreFiles.h"
#include "MmsTestSupport.h"

#include "LUM_MMS_CResourceMgr.h"
#include "LUM_MMS_IResourceMgr.h"

#include <thread>

namespace {

using mmstest::appData;
using mmstest::eventually;
using mmstest::PeerInfo;
using mmstest::peerMessage;

// The RESOURCES message of one enabled web page, as the middleware carries it (strings in
// the build's width, the published list always UTF-8).
#ifdef UNICODE
const char kGoldenResources[] =
    "570065006200030000007502733c3f786d6c2076657273696f6e3d27312e30273f3e0d0a3c5265736f757263654c6973743e"
    "0d0a093c5265736f757263652048616e646c653d27332720446973706c61794e616d653d27486f6d652720547970653d2757"
    "65622720456e61626c65643d2754727565273e0d0a09093c55524c3e687474703a2f2f6c6f63616c686f73743a383038302f"
    "783c2f55524c3e0d0a093c2f5265736f757263653e0d0a3c2f5265736f757263654c6973743e0d0ab100000075643c003f00"
    "78006d006c002000760065007200730069006f006e003d00270031002e00300027003f003e000d000a003c00520065007300"
    "6f0075007200630065004c006900730074002f003e000d000a0028000000750273000700000069";
#else
// The hex of one whole sent message, so that a change in the layout shows even where the fields
// still pop correctly one by one. A build compiles one of the two variants; a deliberate change of
// the message has to be made in both.
const char kGoldenResources[] =
    "576562030000007501733c3f786d6c2076657273696f6e3d27312e30273f3e0d0a3c5265736f757263654c6973743e0d0a09"
    "3c5265736f757263652048616e646c653d27332720446973706c61794e616d653d27486f6d652720547970653d2757656227"
    "20456e61626c65643d2754727565273e0d0a09093c55524c3e687474703a2f2f6c6f63616c686f73743a383038302f783c2f"
    "55524c3e0d0a093c2f5265736f757263653e0d0a3c2f5265736f757263654c6973743e0d0ab100000075643c3f786d6c2076"
    "657273696f6e3d27312e30273f3e0d0a3c5265736f757263654c6973742f3e0d0a28000000750173000700000069";
#endif

// The result points into the argument. With a temporary, as in w(u"x"), it is valid until the end
// of the calling statement and must not be kept.
LPWSTR w(const std::u16string &text) { return const_cast<LPWSTR>(text.c_str()); }

// Two lower-case digits per byte, high half first: 0x0A becomes "0a".
std::string hex(const std::vector<unsigned char> &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  }
  return text;
}

// Writes down each list update as text for the tests to compare. Updates come in on another thread
// than the test's, hence the multi-threaded base and the lock around calls.
class Listener : public CComObjectRootEx<CComMultiThreadModel>, public LUM_MMS_IResourceMgrListener {
public:
  BEGIN_COM_MAP(Listener)
  COM_INTERFACE_ENTRY(LUM_MMS_IResourceMgrListener)
  END_COM_MAP()

  STDMETHODIMP onResourceListUpdate(unsigned int hPeer, LUM_MMS_EResourceType eType) override {
    // Sleeps before taking the lock, so a slow listener does not hold up a test thread that asks
    // count() meanwhile.
    if (delay.count() > 0)
      std::this_thread::sleep_for(delay);
    std::lock_guard<std::mutex> guard(m_lock);
    // Gives for example "5 web" for peer 5; a type other than a web page is noted as a share.
    calls.push_back(std::to_string(hPeer) + (eType == LUM_MMS_EResourceType_WEB_PAGE ? " web" : " share"));
    return S_OK;
  }
  // This and the next method are part of the interface but are not recorded, so calls to them do
  // not show in any count.
  STDMETHODIMP onConnectStatus(unsigned int, unsigned int, unsigned int, LUM_MMS_EResourceConnStatus) override {
    return S_OK;
  }
  STDMETHODIMP onShareRequestStatus(unsigned int, unsigned int, LUM_MMS_ENetworkShareType, LUM_MMS_EShareRequestType,
                                    LUM_MMS_EShareRequestStatus) override {
    return S_OK;
  }
  // Returns a copy and leaves the record as it is; heard() clears it in a separate step.
  std::vector<std::string> taken() {
    std::lock_guard<std::mutex> guard(m_lock);
    return calls;
  }
  size_t count() {
    std::lock_guard<std::mutex> guard(m_lock);
    return calls.size();
  }
  void clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    calls.clear();
  }

  // Read without the lock, so a test has to set it before lists begin to arrive.
  std::chrono::milliseconds delay{0};
  std::mutex m_lock;
  std::vector<std::string> calls;
};

// The zeroed record supplies the terminating zeros, since std::copy brings over just the
// characters; the texts must be shorter than their fields. The handle stays 0 unless the test sets
// one.
LUM_MMS_TSharedResource webPage(const std::string &name, const std::string &url, bool enabled = true) {
  LUM_MMS_TSharedResource record = {};
  record.eType = LUM_MMS_EResourceType_WEB_PAGE;
  std::u16string wideName = com::widen(name), wideUrl = com::widen(url);
  std::copy(wideName.begin(), wideName.end(), record.wszDisplayName);
  std::copy(wideUrl.begin(), wideUrl.end(), record.wszURL);
  record.bEnabled = enabled ? 1 : 0;
  record.bCanBeRemoved = 1;
  return record;
}

// "<handle> <name> <url>" per record; the array freed.
std::vector<std::string> describe(int count, LUM_MMS_TSharedResource *records) {
  // For a count of 0 the loop does not run and the pointer may be null, which CoTaskMemFree
  // accepts.
  std::vector<std::string> result;
  for (int i = 0; i < count; ++i)
    result.push_back(std::to_string(records[i].hResource) + " " + com::narrow(records[i].wszDisplayName) + " " +
                     com::narrow(records[i].wszURL));
  CoTaskMemFree(records);
  return result;
}

// A RESOURCES message as a sender of version 1.minor builds it.
LUM_CMessage resourcesMessage(int minor, const std::string &typeName, const std::string &published,
                              unsigned char subCode = 0) {
  // Built in reverse of reading: the 7 pushed last is the message type and is popped first, then
  // the sub-code, the text list, the block and the type name. Below 1.16 the list travels as text;
  // from 1.16 it is in the block and the text field holds an empty list; from 1.17 a type name is
  // added.
  LUM_CMessage m;
  if (minor >= 17)
    m.pushCString(LUM_CString(typeName.c_str()));
  if (minor >= 16) {
    // pushDirty() hands back room for the caller to fill. With nothing to copy, memcpy is left
    // out, since its pointer must be valid even for a length of 0.
    unsigned char *room = m.pushDirty(unsigned(published.size()));
    if (!published.empty())
      std::memcpy(room, published.data(), published.size());
  }
  m.pushCString(LUM_CString(minor >= 16 ? "<ResourceList/>" : published.c_str()));
  m.pushByte(subCode);
  m.pushInt(7);
  return m;
}

// The values are put into the XML without escaping, so names and URLs passed here must not contain
// quotes or markup.
std::string page(int handle, const std::string &name, const std::string &url) {
  return "<Resource Handle='" + std::to_string(handle) + "' DisplayName='" + name +
         "' Type='Web' Enabled='True'><URL>" + url + "</URL></Resource>";
}

std::string list(const std::string &inner) { return "<ResourceList>" + inner + "</ResourceList>"; }

// Tests the resource manager from both sides. Locally, updateResourceList() and unshareResource()
// change the list, its file and what is broadcast. For peers, messages delivered through the fake
// are handled on a worker thread, which stores the pages and calls the listener. Tests therefore
// wait with heard() when they expect calls and with drain() when they expect none. start() makes
// service, manager and listener; restart() lets go of the old ones and has the file read again.
class Resources : public mmstest::ServiceTest {
protected:
  // The share source is set before start() creates the service. It copies m_configShares when it
  // is asked, so a test fills that vector before start() or restart().
  void SetUp() override {
    ServiceTest::SetUp();
    LUM_MMS_CResourceMgr::setShareSource([this](std::vector<NEB_CConfigFile::TSharedResource> &shares) {
      shares = m_configShares;
    });
  }
  // The manager is released before the service that gave it is torn down. The share source goes
  // last, when no service is left to ask it, because its lambda holds this.
  void TearDown() override {
    m_manager.Release();
    ServiceTest::TearDown();
    LUM_MMS_CResourceMgr::setShareSource(nullptr);
  }
  void start(bool activate = true) {
    ASSERT_EQ(S_OK, create());
    ASSERT_EQ(S_OK, m_service->getResourceMgr(&m_manager));
    // CreateInstance returns an object with no reference yet. Assigning it to m_listener takes the
    // first one, which must happen before the pointer is passed on, or an AddRef and Release
    // inside the call would destroy it.
    CComObject<Listener> *listener = nullptr;
    CComObject<Listener>::CreateInstance(&listener);
    m_listener = listener;
    ASSERT_EQ(S_OK, m_manager->addListener(listener));
    if (activate) {
      ASSERT_EQ(S_OK, m_service->activate());
    }
  }
  void restart() {
    // start() passes &m_manager, and a CComPtr must be empty for that, so the old pointer is
    // released first. The service goes after it.
    m_manager.Release();
    release();
    start();
  }
  std::vector<std::string> local(LUM_MMS_EResourceType type) {
    int count = -1;
    // Starts as an unusable pointer on purpose: getResourceList() has to write it even for an
    // empty list, as describe() frees whatever is in it.
    LUM_MMS_TSharedResource *records = reinterpret_cast<LUM_MMS_TSharedResource *>(1);
    EXPECT_EQ(S_OK, m_manager->getResourceList(type, &count, &records));
    return describe(count, records);
  }
  // Asks for web pages only. A peer that has left still gives S_OK, with an empty list.
  std::vector<std::string> peerPages(LUM_VREN_HUid huid) {
    int count = -1;
    LUM_MMS_TSharedResource *records = nullptr;
    EXPECT_EQ(S_OK, m_manager->getPeerResourceList(huid, LUM_MMS_EResourceType_WEB_PAGE, &count, &records));
    return describe(count, records);
  }
  std::string resourcesFile() { return appData() + "/Shared Resources/Rsc.txt"; }
  std::string fileText() {
    std::ifstream in(resourcesFile(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // A peer that arrived and told who it is, as a sender of version 1.minor.
  LUM_VREN_HUid knownPeer(int minor = 19, const std::string &address = "192.168.0.7", PeerInfo info = PeerInfo()) {
    testsupport::FakeMiddleware::Peer peer;
    peer.address = address;
    LUM_VREN_HUid huid = arrivedPeer(peer);
    // The parameter wins over a minor version already set in info, so a caller cannot give two
    // different ones.
    info.minor = minor;
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, peerMessage(info, 0));
    return huid;
  }
  // Waits until the listener has heard n calls and the worker has nothing more to say.
  std::vector<std::string> heard(size_t n) {
    EXPECT_TRUE(eventually([&] { return m_listener->count() >= n; }));
    // The extra wait lets a surplus call turn up in this result, instead of leaking into the next
    // check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto calls = m_listener->taken();
    m_listener->clear();
    return calls;
  }
  // A marker through the worker's queue: when its answer (the list sent to a peer) is out,
  // everything queued before has been handled.
  void drain() {
    LUM_VREN_HUid marker = arrivedPeer();
    EXPECT_TRUE(eventually([&] { return !sentOfType(marker, {7}).empty(); }));
  }

  std::vector<NEB_CConfigFile::TSharedResource> m_configShares;
  CComPtr<LUM_MMS_IResourceMgr> m_manager;
  CComPtr<CComObject<Listener>> m_listener;
};

// The path is made from the name, so share("beta", false) points to /srv/beta. Without a drive the
// resource leaves it empty, and the manager puts in its own default.
NEB_CConfigFile::TSharedResource share(const char *name, bool printer, const char *drive = "") {
  NEB_CConfigFile::TSharedResource resource;
  resource.isPrinter = printer ? 1 : 0;
  resource.displayName = LUM_CString(name);
  resource.path = LUM_CString((std::string("/srv/") + name).c_str());
  resource.readWrite = 1;
  resource.defaultDrive = LUM_CString(drive);
  return resource;
}

TEST_F(Resources, ConfigSharesComeFirstSortedDisabledAndNeverReachTheFile) {
  m_configShares = {share("beta", false), share("Alpha", true, "F:")};
  start();
  // Handles follow the order of the configuration and the list follows the names: beta was given
  // first and is 1, Alpha is 2 and yet stands first.
  EXPECT_EQ((std::vector<std::string>{"2 Alpha /srv/Alpha", "1 beta /srv/beta"}),
            local(LUM_MMS_EResourceType_NETWORK_SHARE));
  LUM_MMS_TSharedResource beta = {};
  ASSERT_EQ(S_OK, m_manager->getResourceInfo(1, &beta));
  // A share from the configuration starts disabled and cannot be removed. beta named no drive and
  // reads as E:.
  EXPECT_EQ(0, beta.bEnabled);
  EXPECT_EQ(0, beta.bCanBeRemoved);
  EXPECT_EQ("E:", com::narrow(beta.wszDefaultDrive));
  EXPECT_EQ(LUM_MMS_EResourcePermissions_READ_WRITE, beta.ePermissions);
  EXPECT_TRUE(local(LUM_MMS_EResourceType_WEB_PAGE).empty());
  // No resource has handle 7, and the lookup reports that with its own code.
  EXPECT_EQ(HRESULT(0x80040528), m_manager->getResourceInfo(7, &beta));

  std::vector<LUM_MMS_TSharedResource> pages = {webPage("One", "http://one/"), webPage("Two", "http://two/", false),
                                                webPage("Three", "https://three/")};
  // The copy is made before the handle is set, so 40 belongs to the first record alone.
  pages.push_back(pages[0]);
  pages.back().eType = LUM_MMS_EResourceType_NETWORK_SHARE; // not of the type: skipped
  pages[0].hResource = 40;
  // The count covers all four records, and the one of the wrong type is dropped without an error.
  // Handles are taken as given: 40 stays 40, and two pages keep 0.
  ASSERT_EQ(S_OK, m_manager->updateResourceList(LUM_MMS_EResourceType_WEB_PAGE, 4, pages.data()));
  EXPECT_EQ((std::vector<std::string>{"40 One http://one/", "0 Two http://two/", "0 Three https://three/"}),
            local(LUM_MMS_EResourceType_WEB_PAGE));
  // The file has neither handles nor the configured shares. A disabled page is saved with
  // Enabled='False'.
  EXPECT_EQ("<?xml version='1.0'?>\r\n"
            "<ResourceList>\r\n"
            "\t<Resource DisplayName='One' Type='Web' Enabled='True' CreatedOutside='False'>\r\n"
            "\t\t<URL>http://one/</URL>\r\n"
            "\t</Resource>\r\n"
            "\t<Resource DisplayName='Two' Type='Web' Enabled='False' CreatedOutside='False'>\r\n"
            "\t\t<URL>http://two/</URL>\r\n"
            "\t</Resource>\r\n"
            "\t<Resource DisplayName='Three' Type='Web' Enabled='True' CreatedOutside='False'>\r\n"
            "\t\t<URL>https://three/</URL>\r\n"
            "\t</Resource>\r\n"
            "</ResourceList>\r\n",
            fileText());

  // As handles are not stored, they are given out anew: the two shares take 1 and 2, the pages 3
  // to 5, and the next free one is 6.
  restart();
  EXPECT_EQ((std::vector<std::string>{"3 One http://one/", "4 Two http://two/", "5 Three https://three/"}),
            local(LUM_MMS_EResourceType_WEB_PAGE));
  unsigned int next = 0;
  EXPECT_EQ(S_OK, m_manager->getNewResourceHandle(&next));
  EXPECT_EQ(6u, next);

  // Replacing the shares drops the config.xml ones until the next start.
  ASSERT_EQ(S_OK, m_manager->updateResourceList(LUM_MMS_EResourceType_NETWORK_SHARE, 0, nullptr));
  EXPECT_TRUE(local(LUM_MMS_EResourceType_NETWORK_SHARE).empty());
  restart();
  EXPECT_EQ(2u, local(LUM_MMS_EResourceType_NETWORK_SHARE).size());
}

// Web pages and shares answer differently. A page is removed at once; for a share the call returns
// a transaction number and leaves the share listed.
TEST_F(Resources, UnshareRemovesPagesAndOnlyAsksForShares) {
  m_configShares = {share("Docs", false)};
  start();
  std::vector<LUM_MMS_TSharedResource> pages = {webPage("One", "http://one/"), webPage("Two", "http://two/")};
  pages[0].hResource = 10;
  pages[1].hResource = 11;
  ASSERT_EQ(S_OK, m_manager->updateResourceList(LUM_MMS_EResourceType_WEB_PAGE, 2, pages.data()));
  // The update above has already broadcast the list; clearing makes the count below belong to
  // unshareResource().
  m_fake.clearSent();

  char unshared = 7;
  // A value the manager would hardly give out, to show that removing a page leaves the transaction
  // number untouched.
  unsigned int transaction = 0xDEAD;
  ASSERT_EQ(S_OK, m_manager->unshareResource(10, &unshared, &transaction));
  EXPECT_EQ(1, unshared);
  EXPECT_EQ(0xDEADu, transaction);
  // One call changes three places: the local list, the saved file and, by a single broadcast, what
  // the peers know.
  EXPECT_EQ((std::vector<std::string>{"11 Two http://two/"}), local(LUM_MMS_EResourceType_WEB_PAGE));
  EXPECT_EQ(std::string::npos, fileText().find("One"));
  EXPECT_EQ(1u, sentOfType(testsupport::FakeMiddleware::BROADCAST, {7}).size());

  // Handle 1 is the configured share Docs. Transaction numbers count up from 0 per request, so
  // asking twice for the same share gives 0 and then 1.
  ASSERT_EQ(S_OK, m_manager->unshareResource(1, &unshared, &transaction));
  EXPECT_EQ(0, unshared);
  EXPECT_EQ(0u, transaction);
  ASSERT_EQ(S_OK, m_manager->unshareResource(1, &unshared, &transaction));
  EXPECT_EQ(1u, transaction);
  EXPECT_EQ(1u, local(LUM_MMS_EResourceType_NETWORK_SHARE).size());
  EXPECT_EQ(HRESULT(0x80040528), m_manager->unshareResource(99, &unshared, &transaction));

  // The methods this system does not do.
  unsigned int handle = 0;
  EXPECT_EQ(E_NOTIMPL, m_manager->shareFolder(w(u"x"), w(u"/x"), LUM_MMS_EResourcePermissions_READ_ONLY, w(u"E:"), &handle));
  EXPECT_EQ(E_NOTIMPL, m_manager->sharePrinter(w(u"p"), w(u"/p"), &handle));
  EXPECT_EQ(E_NOTIMPL, m_manager->modifySharedFolder(0, LUM_MMS_EResourcePermissions_READ_ONLY, w(u"E:"), &handle));
  EXPECT_EQ(E_NOTIMPL, m_manager->connectToResource(0, 0, &unshared, &handle));
  LPWSTR text = nullptr;
  EXPECT_EQ(E_NOTIMPL, m_manager->getDriveNames(&text));
  EXPECT_EQ(E_NOTIMPL, m_manager->getNextDriveMapping(&text));
  EXPECT_EQ(E_NOTIMPL, m_manager->checkNetShareNameInUse(w(u"x"), w(u"/x"), &unshared));
  int count = 0;
  LUM_MMS_TPrinterInfo *printers = nullptr;
  EXPECT_EQ(E_NOTIMPL, m_manager->getLocalPrinters(&count, &printers));
  LUM_MMS_TConnectedResource connected = {};
  // Unlike its neighbours this answers with the code for an unknown resource, since nothing is
  // ever connected.
  EXPECT_EQ(HRESULT(0x80040528), m_manager->getConnectedResourceInfo(0, 0, &connected));
  EXPECT_EQ(S_OK, m_manager->notifyShuttingDown());
  EXPECT_EQ(S_OK, m_manager->isFolderSharingEnabled(&unshared));
  EXPECT_EQ(0, unshared);
}

// A fresh manager's first handle is a real one: to the client 0 is none, and the first web page
// a user adds would be refused.
TEST_F(Resources, TheFirstHandleIsNeverNone) {
  start();
  unsigned int first = 0;
  ASSERT_EQ(S_OK, m_manager->getNewResourceHandle(&first));
  EXPECT_NE(0u, first);
}

// Stored files as the next start finds them; a broken one is reported once the user is there.
TEST_F(Resources, ReadsTheFileUpToItsFirstBrokenEntry) {
  // The pieces of the stored files. The printer entry is skipped without taking a handle, so After
  // becomes 2. The entry without Enabled ends the read, and After behind it is lost. The
  // lower-case web and true in After are accepted.
  std::string decl = "<?xml version='1.0'?>\r\n";
  std::string kept = "\t<Resource DisplayName='Kept' Type='Web' Enabled='True'><URL>http://kept/</URL></Resource>\r\n";
  std::string printer = "\t<Resource DisplayName='P' Type='Printer' Enabled='True'><URL>x</URL></Resource>\r\n";
  std::string after = "\t<Resource DisplayName='After' Type='web' Enabled='true'><URL>http://after/</URL></Resource>\r\n";
  std::string noEnabled = "\t<Resource DisplayName='Broken' Type='Web'><URL>http://broken/</URL></Resource>\r\n";
  struct Case {
    std::string name, text;
    std::vector<std::string> pages;
    bool reported;
  } cases[] = {
      {"printer skipped", decl + "<ResourceList>\r\n" + kept + printer + after + "</ResourceList>\r\n",
       {"1 Kept http://kept/", "2 After http://after/"}, false},
      {"no Enabled ends the read", decl + "<ResourceList>\r\n" + kept + noEnabled + after + "</ResourceList>\r\n",
       {"1 Kept http://kept/"}, true},
      {"other top element", decl + "<Other>\r\n" + kept + "</Other>\r\n", {}, true},
      {"not XML", "<ResourceList><Resource", {}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The text goes in before start(), because the file is read while the service and its manager
    // are made.
    std::filesystem::create_directories(appData() + "/Shared Resources");
    std::ofstream(resourcesFile(), std::ios::binary) << c.text;
    // Not activated yet, so that the list can be seen already filled while the error is still held
    // back.
    start(false);
    EXPECT_EQ(c.pages, local(LUM_MMS_EResourceType_WEB_PAGE));
    EXPECT_TRUE(m_sink->detailedErrors.empty()) << "reported only once the service is activated";
    ASSERT_EQ(S_OK, m_service->activate());
    bool reported = false;
    // Other errors may be in the list too, so one match is enough. It must be fatal and carry the
    // path of the file as its single parameter.
    for (const auto &error : m_sink->detailedErrors)
      reported |= error.type == LUM_MMS_EErrorType_FATAL && error.code == 1381 && error.params.size() == 1 &&
                  error.params[0] == resourcesFile();
    EXPECT_EQ(c.reported, reported);
    // Manager first, then service, so that the next case starts on its own file with an empty
    // m_manager.
    m_manager.Release();
    release();
  }
}

TEST_F(Resources, ListenersAndTheFolderAccessSetting) {
  start();
  CComObject<Listener> *stranger = nullptr;
  CComObject<Listener>::CreateInstance(&stranger);
  // Takes the first reference to the new object and frees it at the end of the test.
  CComPtr<LUM_MMS_IResourceMgrListener> keep(stranger);
  EXPECT_EQ(HRESULT(0x80040529), m_manager->removeListener(stranger));
  // start() has already added this listener. Adding it again counts: each list is then announced
  // twice, and two removals succeed before the third is refused like that of a stranger.
  ASSERT_EQ(S_OK, m_manager->addListener(m_listener));
  LUM_VREN_HUid peer = knownPeer(17);
  // The message names Web as its type, so both calls are for web pages and none is for shares.
  m_fake.deliver(peer, LUM_VREN_EServiceIds_MMS, resourcesMessage(17, "Web", list(page(1, "A", "http://a/"))));
  EXPECT_EQ((std::vector<std::string>{std::to_string(peer) + " web", std::to_string(peer) + " web"}), heard(2));
  EXPECT_EQ(S_OK, m_manager->removeListener(m_listener));
  EXPECT_EQ(S_OK, m_manager->removeListener(m_listener));
  EXPECT_EQ(HRESULT(0x80040529), m_manager->removeListener(m_listener));

  char everyone = 0;
  // Sharing with everyone is on until it is switched off.
  EXPECT_EQ(S_OK, m_manager->getCfsShareWithEveryone(&everyone));
  EXPECT_EQ(1, everyone);
  EXPECT_EQ(S_OK, m_manager->setCfsShareWithEveryone(0));
  EXPECT_EQ(S_OK, m_manager->getCfsShareWithEveryone(&everyone));
  EXPECT_EQ(0, everyone);

  int count = -1;
  // Set to an unusable pointer to prove that an empty access list is returned as null.
  LUM_MMS_TACLEntry *entries = reinterpret_cast<LUM_MMS_TACLEntry *>(1);
  EXPECT_EQ(S_OK, m_manager->getCfsAcl(&count, &entries));
  EXPECT_EQ(0, count);
  EXPECT_EQ(nullptr, entries);
  LUM_MMS_TACLEntry entry = {};
  entry.hUID = peer;
  // One call both writes the file and changes what getCfsAcl() returns. The returned array is a
  // copy the caller has to free.
  EXPECT_EQ(S_OK, m_manager->setCfsAcl(1, &entry));
  EXPECT_TRUE(mmstest::exists(appData() + "/ACLs/17/CFS ACL.acx"));
  EXPECT_EQ(S_OK, m_manager->getCfsAcl(&count, &entries));
  ASSERT_EQ(1, count);
  EXPECT_EQ(peer, entries[0].hUID);
  CoTaskMemFree(entries);
}

// Takes the message apart field by field and then compares the whole of it. The disabled page
// stays in the local list but must not be published.
TEST_F(Resources, PublishesEnabledResourcesInGoldenBytes) {
  start();
  std::vector<LUM_MMS_TSharedResource> pages = {webPage("Home", "http://localhost:8080/x"),
                                                webPage("Off", "http://off/", false)};
  pages[0].hResource = 3;
  ASSERT_EQ(S_OK, m_manager->updateResourceList(LUM_MMS_EResourceType_WEB_PAGE, 2, pages.data()));
  // Looked at without waiting: the broadcast has gone out by the time updateResourceList()
  // returns.
  auto sent = sentOfType(testsupport::FakeMiddleware::BROADCAST, {7});
  ASSERT_EQ(1u, sent.size());
  LUM_CMessage message;
  message.push(sent[0].bytes.data(), unsigned(sent[0].bytes.size()));
  EXPECT_EQ(7, message.popInt());
  EXPECT_EQ(0, message.popByte());
  LUM_CString legacy, typeName;
  ASSERT_EQ(0, message.popCString(legacy));
  // This field holds an empty list for receivers that read it; the real one is in the block that
  // follows.
  EXPECT_EQ("<?xml version='1.0'?>\r\n<ResourceList/>\r\n", std::string(legacy.mb_str()));
  unsigned int count = 0;
  // The block has a length and no terminating zero, so the string below is built with count.
  unsigned char *block = message.popDirty(count);
  ASSERT_NE(nullptr, block);
  EXPECT_EQ("<?xml version='1.0'?>\r\n"
            "<ResourceList>\r\n"
            "\t<Resource Handle='3' DisplayName='Home' Type='Web' Enabled='True'>\r\n"
            "\t\t<URL>http://localhost:8080/x</URL>\r\n"
            "\t</Resource>\r\n"
            "</ResourceList>\r\n",
            std::string(reinterpret_cast<char *>(block), count));
  ASSERT_EQ(0, message.popCString(typeName));
  EXPECT_EQ("Web", std::string(typeName.mb_str()));
  // Nothing may be left over after the type name.
  EXPECT_EQ(0u, message.size());
  EXPECT_EQ(kGoldenResources, hex(sent[0].bytes));

  // An arriving peer gets the whole list, without a type name.
  LUM_VREN_HUid peer = arrivedPeer();
  // The answer to an arriving peer is sent by the worker, so this one has to be waited for.
  ASSERT_TRUE(eventually([&] { return !sentOfType(peer, {7}).empty(); }));
  LUM_CMessage whole;
  auto toPeer = sentOfType(peer, {7});
  whole.push(toPeer[0].bytes.data(), unsigned(toPeer[0].bytes.size()));
  // The first four fields are popped just to get at the type name. An empty name means that the
  // list covers all types.
  whole.popInt();
  whole.popByte();
  whole.popCString(legacy);
  whole.popDirty(count);
  ASSERT_EQ(0, whole.popCString(typeName));
  EXPECT_TRUE(typeName.isEmpty());
}

const char kDecl[] = "<?xml version='1.0'?>\r\n";

// Unlike page(), this gives the type of network share, permissions and a drive, which a folder
// share carries on top of the common fields.
std::string folderShare(int handle, const std::string &name) {
  return "<Resource Handle='" + std::to_string(handle) + "' DisplayName='" + name +
         "' Type='NetworkShare' NetshareType='SharedFolder' Permissions='ReadOnly' DefaultDrive='E:' "
         "Enabled='True'><URL>/srv/" + name + "</URL></Resource>";
}

// What each sender version's messages leave behind: the stored pages and the listener calls.
TEST_F(Resources, ReceivesListsAsEachSenderVersionSendsThem) {
  start();
  // The rows fix how the version decides. Up to 1.16 the list in the first message gives one web
  // call, at 1.17 a share call as well, and at 1.19 that list is not used. A RESOURCES message
  // causes a call for the type it names, or for both types if the name is empty.
  struct Case {
    int minor;
    bool initialCarriesList;                 // the list rides in INITIAL_INFO's resource fields
    std::string typeName;                    // for a RESOURCES message that follows (minor >= 16), "-" none
    std::vector<std::string> calls;          // " web" / " share" per listener call
  } cases[] = {
      {14, true, "-", {" web"}},
      {15, true, "-", {" web"}},
      {16, true, "-", {" web"}},
      {17, true, "-", {" web", " share"}},
      {17, false, "Web", {" web"}},
      {18, false, "NetworkShare", {" share"}},
      {19, true, "-", {}},
      {19, false, "", {" web", " share"}},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE("1." + std::to_string(c.minor) + " " + c.typeName);
    ++n;
    std::string document = kDecl + list(page(n, "Page", "http://page/" + std::to_string(n)));
    PeerInfo info;
    if (c.initialCarriesList) {
      // Both fields hold the same document, so the result does not depend on which of them a
      // version is read from.
      info.resourceText = document;
      info.resourceBlock = document;
    }
    LUM_VREN_HUid peer = knownPeer(c.minor, "192.168.0.7", info);
    if (c.typeName != "-")
      m_fake.deliver(peer, LUM_VREN_EServiceIds_MMS, resourcesMessage(c.minor, c.typeName, document));
    // Needed for the case without calls: heard(0) alone would not show that the worker has got as
    // far as this message.
    drain();
    std::vector<std::string> expected;
    for (const std::string &call : c.calls)
      expected.push_back(std::to_string(peer) + call);
    EXPECT_EQ(expected, heard(expected.size()));
    std::vector<std::string> pages = peerPages(peer);
    // The type name decides which call is made, not what is stored: in the row naming NetworkShare
    // the web page is kept all the same.
    if (c.calls.empty()) {
      EXPECT_TRUE(pages.empty());
    } else {
      EXPECT_EQ((std::vector<std::string>{std::to_string(n) + " Page http://page/" + std::to_string(n)}), pages);
    }
  }
}

TEST_F(Resources, PeerPagesNameThePeerAndOnlyWebAddressesAreKept) {
  start();
  LUM_VREN_HUid peer = knownPeer(19, "192.168.0.7");
  // Page 1 shows that just the host is replaced by the peer's address, in any letter case, while
  // the port and the word localhost in the query stay. Addresses that do not begin with http or
  // https are left out, but the read goes on behind them, so page 4 and the folder are still seen.
  std::string document =
      kDecl + list(page(1, "Local", "http://LocalHost:8080/x?back=localhost") + page(2, "File", "file:///etc/passwd") +
                   page(3, "Script", "javascript:alert(1)") + page(4, "Upper", "HTTPS://example.org/") +
                   page(5, "Self", "localhost/x") + folderShare(6, "Docs"));
  m_fake.deliver(peer, LUM_VREN_EServiceIds_MMS, resourcesMessage(19, "", document));
  // The empty type name causes two calls. Taking them here also clears the record for the zero
  // counts further down.
  heard(2);
  EXPECT_EQ((std::vector<std::string>{"1 Local http://192.168.0.7:8080/x?back=localhost",
                                      "4 Upper HTTPS://example.org/"}),
            peerPages(peer));
  char sharing = 0;
  // The peer's folder is remembered as a fact even though its list comes back empty.
  EXPECT_EQ(S_OK, m_manager->isPeerSharingResourceType(peer, LUM_MMS_EResourceType_NETWORK_SHARE, &sharing));
  EXPECT_EQ(1, sharing);
  EXPECT_EQ(S_OK, m_manager->isPeerSharingNetshareType(peer, LUM_MMS_ENetworkShareType_FOLDER, &sharing));
  EXPECT_EQ(1, sharing);
  int count = -1;
  LUM_MMS_TSharedResource *records = nullptr;
  EXPECT_EQ(S_OK, m_manager->getPeerResourceList(peer, LUM_MMS_EResourceType_NETWORK_SHARE, &count, &records));
  EXPECT_EQ(0, count) << "this device cannot connect to a peer's folders";
  EXPECT_EQ(nullptr, records);
  LUM_MMS_TSharedResource one = {};
  ASSERT_EQ(S_OK, m_manager->getPeerResourceInfo(peer, 1, &one));
  EXPECT_EQ(0, one.wszLocalDrive[0]);
  // Handle 2 was the page with a file address; as it was not kept, it cannot be looked up either.
  EXPECT_EQ(HRESULT(0x80040528), m_manager->getPeerResourceInfo(peer, 2, &one));

  // A sub-code other than 0 changes nothing.
  m_fake.deliver(peer, LUM_VREN_EServiceIds_MMS, resourcesMessage(19, "Web", kDecl + list(""), 1));
  drain();
  EXPECT_EQ(0u, m_listener->count());
  EXPECT_EQ(2u, peerPages(peer).size());

  // Gone: its list goes without a word to the listeners.
  m_fake.leave(peer);
  // Forgetting the peer goes through the same queue, so its end has to be awaited before looking.
  drain();
  EXPECT_TRUE(peerPages(peer).empty());
  EXPECT_EQ(S_OK, m_manager->isPeerSharingResourceType(peer, LUM_MMS_EResourceType_WEB_PAGE, &sharing));
  EXPECT_EQ(0, sharing);
  EXPECT_EQ(0u, m_listener->count());
}

// What a hostile peer may send: nothing crashes, nothing from the bad part is kept.
TEST_F(Resources, HostileListsKeepOnlyWhatReadsWhole) {
  start();
  LUM_VREN_HUid peer = knownPeer(19);
  std::string many;
  // Many small valid entries, to show that a long list is stored in full.
  for (int i = 0; i < 3000; ++i)
    many += page(i, "P" + std::to_string(i), "http://p/" + std::to_string(i));
  std::string noName = "<Resource Handle='9' Type='Web' Enabled='True'><URL>http://x/</URL></Resource>";
  std::string noUrl = "<Resource Handle='9' DisplayName='N' Type='Web' Enabled='True'/>";
  struct Case {
    std::string name, document;
    // How many pages are left: an entry without name, URL or handle ends the read, so A before it
    // stays and B behind it is not stored. The binary document is given with its length because it
    // starts with a zero byte.
    size_t pages;
  } cases[] = {
      {"malformed XML", kDecl + std::string("<ResourceList><Resource Handle='1' DisplayName='A"), 0},
      {"not a list", kDecl + std::string("<Other/>"), 0},
      {"no name ends the read", kDecl + list(page(1, "A", "http://a/") + noName + page(2, "B", "http://b/")), 1},
      {"no URL ends the read", kDecl + list(page(1, "A", "http://a/") + noUrl + page(2, "B", "http://b/")), 1},
      {"no handle ends the read",
       kDecl + list(page(1, "A", "http://a/") + "<Resource DisplayName='N' Type='Web' Enabled='True'><URL>http://n/</URL></Resource>"),
       1},
      {"thousands", kDecl + list(many), 3000},
      {"binary", std::string("\x00\xFF\xFE<\x01", 5), 0},
  };
  // The same peer sends them all, and each document replaces the one before. The last case thus
  // also shows that an unreadable document empties a list of 3000 pages.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_fake.deliver(peer, LUM_VREN_EServiceIds_MMS, resourcesMessage(19, "Web", c.document));
    // A call is expected even for a document that cannot be read, since the stored list may have
    // changed.
    heard(1);
    EXPECT_EQ(c.pages, peerPages(peer).size());
  }
  // Cut messages: whatever is missing, nothing is stored and the worker goes on.
  LUM_CMessage cut;
  // Just the message type, with no sub-code behind it.
  cut.pushInt(7);
  m_fake.deliver(peer, LUM_VREN_EServiceIds_MMS, cut);
  LUM_CMessage noList;
  // Type and sub-code are there but no list. Neither message may cause a call, and the marker
  // answered in drain() shows that the worker is still running.
  noList.pushByte(0);
  noList.pushInt(7);
  m_fake.deliver(peer, LUM_VREN_EServiceIds_MMS, noList);
  drain();
  EXPECT_EQ(0u, m_listener->count());
}

// The worker reads the sender's record from the service while client threads use the
// service and a listener is slow; nothing waits on anything forever.
TEST_F(Resources, ManyListsWithASlowListenerAndBusyClientsAllComplete) {
  start();
  // At 1 ms per call, 1000 lists keep the listener busy for at least a second, long enough for the
  // other threads to overlap with it.
  m_listener->delay = std::chrono::milliseconds(1);
  LUM_VREN_HUid peer = knownPeer(19);
  std::atomic<bool> done{false};
  std::atomic<int> queries{0};
  std::thread client([&] {
    // Each thread that uses COM has to initialize it for itself and balance that with
    // CoUninitialize().
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    LUM_MMS_TUserInfo info;
    // Keeps asking for the record of the very peer whose lists are being handled, until the main
    // thread sets done.
    while (!done) {
      m_service->getRemoteUserInfo(peer, &info);
      ++queries;
    }
    CoUninitialize();
  });
  std::thread sender([&] {
    LUM_CMessage message = resourcesMessage(19, "Web", kDecl + list(page(1, "A", "http://a/")));
    for (int i = 0; i < 1000; ++i)
      m_fake.deliver(peer, LUM_VREN_EServiceIds_MMS, message);
  });
  sender.join();
  // EXPECT and not ASSERT: after a timeout the test must still set done and join the client, since
  // destroying a running std::thread ends the program.
  EXPECT_TRUE(eventually([&] { return m_listener->count() >= 1000; }, std::chrono::seconds(120)));
  done = true;
  client.join();
  // Exactly one call per message: lists queued behind a slow listener are neither merged nor
  // dropped.
  EXPECT_EQ(1000u, m_listener->count());
  // Proves that the client really ran during the test.
  EXPECT_GT(queries.load(), 0);
}

} // namespace
