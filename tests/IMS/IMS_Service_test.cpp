// The sticky-note service over the fake middleware, with the membership service beside it in
// the same process: queue, sending, receiving plain and enhanced notes, and hostile peers.
#include "IMS_Messages.h"
#include "LUM_IMS_CService.h"
#include "MmsTestSupport.h"
#include "TempDir.h"

#include "LUM_CApp.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using mmstest::narrow;

// The service with the membership service of the test instead of one from the registry.
class TestIms : public LUM_IMS_CService {
public:
  // Static because CreateInstance takes no arguments and already calls createMembership() while it
  // builds the object: both values must be set before an instance is created. The pointer holds no
  // reference of its own.
  static LUM_MMS_IService *s_membership;
  static HRESULT s_membershipResult;

protected:
  HRESULT createMembership(LUM_MMS_IService **service) override {
    if (FAILED(s_membershipResult))
      return s_membershipResult;
    *service = s_membership;
    // The caller receives a reference it will release itself, so one is added here; without it the
    // service would give up the fixture's reference to m_service.
    s_membership->AddRef();
    return S_OK;
  }
};
LUM_MMS_IService *TestIms::s_membership = nullptr;
HRESULT TestIms::s_membershipResult = S_OK;

// Counts the arrival events. The counter is atomic, so it can be read by the test while an event
// comes in on another thread.
class Sink : public CComObjectRootEx<CComMultiThreadModel>, public _LUM_IMS_IServiceEvents {
public:
  // Advise() asks the sink for the events interface through this map; without the entry the
  // connection in SetUp() would be refused.
  BEGIN_COM_MAP(Sink)
  COM_INTERFACE_ENTRY(_LUM_IMS_IServiceEvents)
  END_COM_MAP()
  STDMETHODIMP onInstantMsgArrived() override {
    ++arrived;
    return S_OK;
  }
  std::atomic<int> arrived{0};
};

// One queue entry copied into plain strings, so a test can compare it after the COM memory is
// freed. Apart from hr, the fields keep their defaults when the queue gave nothing.
struct Note {
  HRESULT hr;
  std::string text, image, thumbnail;
  unsigned int sender = 0;
  char authenticated = 0;
  char more = 0;
};

// Takes over the string and frees it, so each pointer may be passed only once. A null pointer
// becomes "(null)", which lets a test tell a missing picture from an empty path.
std::string take(LPWSTR text) {
  std::string value = text ? narrow(text) : std::string("(null)");
  CoTaskMemFree(text);
  return value;
}

// A file that cannot be opened reads as an empty string, so a comparison with the expected bytes
// also proves that the file exists.
std::string contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

class Ims : public mmstest::ServiceTest {
protected:
  // The membership service is created, named and activated first, because the sticky-note service
  // asks for it during its own construction. The name "Anna" is the one the history test later
  // finds as the local side.
  void SetUp() override {
    mmstest::ServiceTest::SetUp();
    ASSERT_EQ(S_OK, create());
    ASSERT_EQ(S_OK, m_service->setUserFriendlyName(const_cast<LPWSTR>(u"Anna")));
    ASSERT_EQ(S_OK, m_service->activate());
    TestIms::s_membership = m_service;
    TestIms::s_membershipResult = S_OK;
    ASSERT_EQ(S_OK, CComObject<TestIms>::CreateInstance(&m_ims));
    // CreateInstance hands out an object with a reference count of zero; this reference keeps it
    // alive until releaseIms().
    m_ims->AddRef();
    CComObject<Sink>::CreateInstance(&m_imsSink);
    m_imsSink->AddRef();
    CComPtr<IConnectionPoint> point;
    m_ims->FindConnectionPoint(IID__LUM_IMS_IServiceEvents, &point);
    ASSERT_EQ(S_OK, point->Advise(static_cast<_LUM_IMS_IServiceEvents *>(m_imsSink), &m_imsCookie));
    CComPtr<LUM_MMS_ITransactionLogger> logger;
    m_service->getTransactionLogger(&logger);
    m_logger = logger;
  }
  // The sticky-note service goes first, while the sink, the logger and the membership service it
  // works with still exist; the base class takes down the rest last. The null check covers a
  // SetUp() that stopped before the sink was made.
  void TearDown() override {
    releaseIms();
    if (m_imsSink)
      m_imsSink->Release();
    m_logger.Release();
    mmstest::ServiceTest::TearDown();
  }
  void releaseIms() {
    // Some tests release the service themselves and TearDown() calls this again, so a second call
    // must do nothing.
    if (m_ims == nullptr)
      return;
    CComPtr<IConnectionPoint> point;
    m_ims->FindConnectionPoint(IID__LUM_IMS_IServiceEvents, &point);
    // The sink is disconnected with the cookie from Advise() before the service is released, so
    // the connection keeps no reference to it.
    point->Unadvise(m_imsCookie);
    m_ims->Release();
    m_ims = nullptr;
  }
  void setLogging(bool on) { m_logger->enableLogging(LUM_MMS_ETransactionType_STICKY_NOTE, on ? 1 : 0); }

  // A peer with a membership record whose sticky-note service has the given version.
  LUM_VREN_HUid peerWithIms(int major, int minor, const std::string &name = "Bert") {
    // The version travels in the peer's membership message, which is delivered to the membership
    // service and not to the sticky-note service. That record is what userCanViewEnhancedMsgs()
    // and the choice between offer and plain text depend on.
    LUM_VREN_HUid huid = arrivedPeer();
    mmstest::PeerInfo info;
    info.friendly = name;
    info.serviceVersions[LUM_VREN_EServiceIds_IMS] = {major, minor};
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(info, 0));
    return huid;
  }
  void deliverNote(LUM_VREN_HUid huid, const char *text, bool authenticated = true) {
    m_fake.deliver(huid, LUM_VREN_EServiceIds_IMS, IMS_writeTextMessage(LUM_CString(text)), authenticated);
  }
  // Peeking and taking both hand out strings that the caller must free, so take() runs in either
  // case. A peek has no "more" result, and note.more stays 0 then.
  Note next(bool peek = false) {
    LUM_IMS_TMessage message = {};
    Note note;
    note.hr = peek ? m_ims->peekNextMessage(&message, &note.sender)
                   : m_ims->getNextMessage(&message, &note.sender, &note.more);
    if (note.hr == S_OK) {
      note.text = take(message.pwszText);
      note.image = take(message.pwszImage);
      note.thumbnail = take(message.pwszThumbnail);
      note.authenticated = message.bSenderAuthenticated;
    }
    return note;
  }
  // Messages for other services, such as membership traffic, are skipped. The rest must parse as
  // plain notes, so an unexpected kind of message fails the test here.
  std::vector<std::string> sentTexts(LUM_VREN_HUid huid) {
    std::vector<std::string> texts;
    for (const auto &sent : m_fake.sentTo(huid)) {
      if (sent.destination != LUM_VREN_EServiceIds_IMS)
        continue;
      LUM_CMessage message;
      message.push(sent.bytes.data(), unsigned(sent.bytes.size()));
      LUM_CString text;
      EXPECT_EQ(0, IMS_readTextMessage(message, text));
      texts.push_back(std::string(static_cast<const char *>(text.mb_str())));
    }
    return texts;
  }
  std::string tempDir() {
    LUM_CString folder;
    LUM_CApp::getInstance()->getAppTempDir(folder);
    return std::string(static_cast<const char *>(folder.mb_str()));
  }
  // An enhanced note offered by a peer, its files arriving in `dir`.
  void offer(unsigned int handle, LUM_VREN_HUid huid, bool authenticated, const char *text,
             std::vector<std::pair<std::string, bool>> items, LUM_CMessage header, unsigned int size = 3) {
    LUM_CArray<LUM_VREN_TFtFileInfo> list;
    for (const auto &item : items) {
      LUM_VREN_TFtFileInfo info;
      info.m_cName = LUM_CString(item.first.c_str());
      info.m_bIsFolder = item.second;
      info.m_uSize = size;
      list.add(info);
    }
    // The offer goes straight to the service's callback, past the fake middleware; the service's
    // answer is then found in m_fake as a "filecontrol" call. The items must stand in the order of
    // the kinds in the header, picture before thumbnail.
    m_ims->onFileTransferRequest(handle, huid, authenticated, LUM_CString(text), list, false, 0, header);
  }
  // An item of -1 with empty name and path reports on the transfer as a whole, as CLOSED and
  // PEER_CANCELLED do; 0 and 1 stand for the files in the order they were offered.
  void status(unsigned int handle, LUM_VREN_HUid huid, int item, const std::string &name, const std::string &path,
              LUM_VREN_EFtStatus what) {
    int answer = 0;
    m_ims->onFileTransferStatus(handle, huid, true, item, LUM_CString(name.c_str()), LUM_CString(path.c_str()), false,
                                what, 1.0f, answer);
  }

  CComObject<TestIms> *m_ims = nullptr;
  CComObject<Sink> *m_imsSink = nullptr;
  DWORD m_imsCookie = 0;
  CComPtr<LUM_MMS_ITransactionLogger> m_logger;
  testsupport::TempDir m_files;
};

TEST_F(Ims, RegistersAsServiceEightVersionTwo) {
  LUM_VREN_CService *registered = m_fake.serviceAt(LUM_VREN_EServiceIds_IMS);
  ASSERT_NE(nullptr, registered);
  EXPECT_EQ(2, registered->getMajorVersion());
  EXPECT_EQ(0, registered->getMinorVersion());
  releaseIms();
  EXPECT_EQ(nullptr, m_fake.serviceAt(LUM_VREN_EServiceIds_IMS));
}

// A construction that fails leaves nothing registered, so a later one can register.
TEST_F(Ims, FailingConstructionUndoesItsRegistration) {
  // The fixture's own instance has to leave first, or its registration would still be found under
  // the service id and hide what the failed construction left behind.
  releaseIms();
  TestIms::s_membershipResult = E_FAIL;
  CComObject<TestIms> *failed = nullptr;
  EXPECT_EQ(E_FAIL, CComObject<TestIms>::CreateInstance(&failed));
  EXPECT_EQ(nullptr, m_fake.serviceAt(LUM_VREN_EServiceIds_IMS));
  // The result is static and outlives the failed object, so it must be set back before the next
  // instance is built.
  TestIms::s_membershipResult = S_OK;
  CComObject<TestIms> *again = nullptr;
  ASSERT_EQ(S_OK, CComObject<TestIms>::CreateInstance(&again));
  again->AddRef();
  EXPECT_NE(nullptr, m_fake.serviceAt(LUM_VREN_EServiceIds_IMS));
  again->Release();
}

TEST_F(Ims, QueueGivesNotesOldestFirstAndPeekLeavesThem) {
  LUM_VREN_HUid bert = arrivedPeer();
  // Starts as 1 so that the 0 expected below can only come from the call.
  char inQueue = 1;
  EXPECT_EQ(S_OK, m_ims->isMessageInQueue(&inQueue));
  EXPECT_EQ(0, inQueue);
  EXPECT_EQ(LUM_IMS_E_QUEUE_EMPTY, next().hr);
  EXPECT_EQ(LUM_IMS_E_QUEUE_EMPTY, next(true).hr);

  deliverNote(bert, "one");
  deliverNote(bert, "two");
  deliverNote(bert, "three", false);
  EXPECT_EQ(3, m_imsSink->arrived.load());
  EXPECT_EQ(S_OK, m_ims->isMessageInQueue(&inQueue));
  EXPECT_EQ(1, inQueue);

  // Peeking twice gives the same note, and the first one taken below is "one" again: a peek
  // neither removes nor reorders anything.
  EXPECT_EQ("one", next(true).text);
  EXPECT_EQ("one", next(true).text);
  const char *texts[] = {"one", "two", "three"};
  // The flag tells whether notes are left after the one just taken: two remain after "one", one
  // after "two", none after "three".
  const char more[] = {1, 1, 0};
  for (int i = 0; i < 3; ++i) {
    Note note = next();
    ASSERT_EQ(S_OK, note.hr);
    EXPECT_EQ(texts[i], note.text);
    EXPECT_EQ(more[i], note.more);
    EXPECT_EQ(bert, note.sender);
    EXPECT_EQ("(null)", note.image);
    EXPECT_EQ(i == 2 ? 0 : 1, note.authenticated) << "an unauthenticated sender's note is queued, marked";
  }
  EXPECT_EQ(LUM_IMS_E_QUEUE_EMPTY, next().hr);
}

TEST_F(Ims, QueueRefusesNotesBeyondItsBound) {
  // The loop runs up to and including LIMIT, so it delivers one note too many. With a limit of
  // 1000 these are "note 0" to "note 1000"; the last is refused and "note 999" ends the queue, so
  // the newest note is dropped and not the oldest.
  LUM_VREN_HUid bert = arrivedPeer();
  for (size_t i = 0; i <= IMS_CNoteQueue::LIMIT; ++i)
    deliverNote(bert, ("note " + std::to_string(i)).c_str());
  EXPECT_EQ(int(IMS_CNoteQueue::LIMIT), m_imsSink->arrived.load()) << "no event for the refused note";
  size_t taken = 0;
  std::string last;
  for (Note note = next(); note.hr == S_OK; note = next()) {
    ++taken;
    last = note.text;
  }
  EXPECT_EQ(IMS_CNoteQueue::LIMIT, taken);
  EXPECT_EQ("note 999", last);
  // Room again: a new note is taken.
  deliverNote(bert, "after");
  EXPECT_EQ("after", next().text);
}

TEST_F(Ims, MalformedPlainNotesAreDroppedAndAValidOneStillWorks) {
  LUM_VREN_HUid bert = arrivedPeer();
  // In turn: no bytes at all, a tag without a count, a count of 2^31, a count of -1, and a
  // character width of 9. Each must vanish without an event or a queue entry, and the valid note
  // afterwards shows that the service still listens.
  const std::vector<std::vector<unsigned char>> hostile = {
      {}, {'s'}, {0, 0, 0, 0x80, 'u', 1, 's'}, {0xFF, 0xFF, 0xFF, 0xFF, 'u', 2, 's'}, {'x', 1, 0, 0, 0, 'u', 9, 's'}};
  for (const auto &bytes : hostile) {
    LUM_CMessage message;
    if (!bytes.empty())
      message.push(bytes.data(), unsigned(bytes.size()));
    m_fake.deliver(bert, LUM_VREN_EServiceIds_IMS, message);
  }
  EXPECT_EQ(0, m_imsSink->arrived.load());
  EXPECT_EQ(LUM_IMS_E_QUEUE_EMPTY, next().hr);
  deliverNote(bert, "fine");
  EXPECT_EQ("fine", next().text);
}

// The major version decides: 1.65535 is still too old and 2.0 is enough. The result starts as 9,
// so both 0 and 1 prove that the call wrote it.
TEST_F(Ims, CapabilityTestReadsTheSenderVersionOfService8) {
  struct Case {
    int major, minor;
    char enhanced;
  } cases[] = {{1, 0, 0}, {1, 0xFFFF, 0}, {2, 0, 1}, {3, 5, 1}};
  for (const Case &c : cases) {
    LUM_VREN_HUid huid = peerWithIms(c.major, c.minor);
    char enhanced = 9;
    EXPECT_EQ(S_OK, m_ims->userCanViewEnhancedMsgs(huid, &enhanced));
    EXPECT_EQ(c.enhanced, enhanced) << c.major << "." << c.minor;
  }
  char enhanced = 9;
  // No peer with this id was announced. An unknown peer is not an error: the call succeeds and
  // answers that it cannot show enhanced notes.
  EXPECT_EQ(S_OK, m_ims->userCanViewEnhancedMsgs(4711, &enhanced));
  EXPECT_EQ(0, enhanced) << "a peer without a record";
}

TEST_F(Ims, SendsTextToEveryPeerAndNothingForAnEmptyNote) {
  LUM_VREN_HUid peers[] = {peerWithIms(2, 0), peerWithIms(1, 0), peerWithIms(2, 0)};
  // Setting up the peers may already have caused traffic, which would spoil the check that an
  // empty note sends nothing.
  m_fake.clearSent();
  // A null text and an empty picture path together count as no note. The call still returns S_OK,
  // so the caller learns nothing of it from the result.
  EXPECT_EQ(S_OK, m_ims->sendInstantMsg(3, peers, nullptr, const_cast<LPWSTR>(u""), nullptr));
  EXPECT_TRUE(m_fake.sent().empty());
  EXPECT_EQ(S_OK, m_ims->sendInstantMsg(3, peers, const_cast<LPWSTR>(u"hello"), nullptr, nullptr));
  for (LUM_VREN_HUid huid : peers)
    EXPECT_EQ(std::vector<std::string>{"hello"}, sentTexts(huid));
  EXPECT_EQ(0, m_fake.count("sendfiles"));
}

// Capable peers get one offer, the others the text alone; the user's own picture is never
// deleted by the service, a copy in the application's temporary folder is.
TEST_F(Ims, EnhancedNoteGoesAsOfferToCapablePeersOnly) {
  LUM_VREN_HUid capable = peerWithIms(2, 0), old = peerWithIms(1, 0);
  std::string picture = m_files.str() + "/ink.png";
  write(picture, "PNG");
  LUM_VREN_HUid both[] = {capable, old};
  m_fake.clearSent();
  std::u16string widePicture = mmstest::wide(picture);
  EXPECT_EQ(S_OK, m_ims->sendInstantMsg(2, both, const_cast<LPWSTR>(u"look"), widePicture.data(), nullptr));
  // The offer carries the text along with the picture, so the capable peer gets no plain message
  // as well; that would show the note twice.
  EXPECT_EQ(1, m_fake.count("sendfiles"));
  EXPECT_TRUE(sentTexts(capable).empty());
  EXPECT_EQ(std::vector<std::string>{"look"}, sentTexts(old));

  // Nobody can take it: the user's file stays, a temporary copy goes.
  LUM_VREN_HUid only[] = {old};
  // The only receiver is too old for pictures, so no offer goes out: the count of "sendfiles"
  // calls stays at the 1 from before. Where the file lies then decides whether it is deleted.
  EXPECT_EQ(S_OK, m_ims->sendInstantMsg(1, only, nullptr, widePicture.data(), nullptr));
  EXPECT_TRUE(std::filesystem::exists(picture));
  EXPECT_EQ(1, m_fake.count("sendfiles"));
  // The same call with a file inside the application's temporary folder: the service owns such a
  // copy and must remove it even though no transfer ever started, or it would stay behind.
  std::string temporary = tempDir() + "/ink-copy.png";
  write(temporary, "PNG");
  std::u16string wideTemporary = mmstest::wide(temporary);
  EXPECT_EQ(S_OK, m_ims->sendInstantMsg(1, only, nullptr, wideTemporary.data(), nullptr));
  EXPECT_FALSE(std::filesystem::exists(temporary));
}

// A received enhanced note: accepted, its files renamed by the service, queued once the
// transfer ends; with logging on the picture lies in the dated history folder.
TEST_F(Ims, ReceivedEnhancedNoteIsQueuedWithItsFiles) {
  for (bool logging : {false, true}) {
    SCOPED_TRACE(logging ? "logging on" : "logging off");
    setLogging(logging);
    LUM_VREN_HUid bert = peerWithIms(2, 0);
    // The fake counts over the whole test, so the second round must compare with the number at its
    // start. The handles differ as well, which keeps the two transfers apart.
    int controls = m_fake.count("filecontrol");
    unsigned int handle = logging ? 21 : 20;
    offer(handle, bert, true, "see", {{"drawing.png", false}, {"small.bmp", false}}, IMS_writeEnhancedHeader(true, true));
    EXPECT_EQ(controls + 1, m_fake.count("filecontrol"));
    // The files arrive under temporary names that say nothing of their type. The extensions
    // checked below, .png and .bmp, can only come from the names in the offer.
    std::string first = m_files.str() + "/incoming1.tmp", second = m_files.str() + "/incoming2.tmp";
    write(first, "picture bytes");
    write(second, "thumb bytes");
    status(handle, bert, 0, "drawing.png", first, LUM_VREN_EFtStatus_FILE_FINISHED);
    status(handle, bert, 1, "small.bmp", second, LUM_VREN_EFtStatus_FILE_FINISHED);
    // Both files are complete here, yet the note may appear only with CLOSED: a reader who took it
    // earlier could get a note whose transfer is still cancelled.
    EXPECT_EQ(LUM_IMS_E_QUEUE_EMPTY, next(true).hr) << "nothing before the transfer ends";
    status(handle, bert, -1, "", "", LUM_VREN_EFtStatus_CLOSED);
    Note note = next();
    ASSERT_EQ(S_OK, note.hr);
    EXPECT_EQ("see", note.text);
    EXPECT_EQ("picture bytes", contents(note.image));
    EXPECT_EQ("thumb bytes", contents(note.thumbnail));
    EXPECT_EQ(".png", std::filesystem::path(note.image).extension());
    EXPECT_EQ(".bmp", std::filesystem::path(note.thumbnail).extension());
    if (logging) {
      EXPECT_NE(std::string::npos, note.image.find("/Sticky Notes/Images/"));
      // A search backwards from position 0 can match only at the very start, so 0 means that the
      // file name begins with "NEB".
      EXPECT_EQ(0u, std::filesystem::path(note.image).filename().string().rfind("NEB", 0));
    }
  }
}

// The middleware may give a note's second file the temporary name its first file had, once
// that one was moved away: each keeps its own bytes under a name of its own, and a file already
// lying in the folder under the name the temporary one suggests (an earlier note's picture)
// stays as it was.
TEST_F(Ims, ReceivedFilesNeverReplaceOneAnother) {
  for (bool logging : {false, true}) {
    SCOPED_TRACE(logging ? "logging on" : "logging off");
    setLogging(logging);
    LUM_VREN_HUid bert = peerWithIms(2, 0);
    unsigned int handle = logging ? 31 : 30;
    offer(handle, bert, true, "see", {{"photo.bmp", false}, {"small.bmp", false}}, IMS_writeEnhancedHeader(true, true));
    // Swapping the extension of NEB0001.tmp for the offered .bmp leads exactly to the name of the
    // earlier picture. A plain rename would overwrite it, so the service has to pick another name.
    const std::string reused = m_files.str() + "/NEB0001.tmp", earlier = m_files.str() + "/NEB0001.bmp";
    write(earlier, "an earlier picture");
    write(reused, "picture bytes");
    status(handle, bert, 0, "photo.bmp", reused, LUM_VREN_EFtStatus_FILE_FINISHED);
    // The first file was moved away while its status was handled, so the same path is free for the
    // second. If the service only remembered the path until CLOSED, both entries would end up with
    // the thumbnail's bytes.
    write(reused, "thumb bytes");
    status(handle, bert, 1, "small.bmp", reused, LUM_VREN_EFtStatus_FILE_FINISHED);
    status(handle, bert, -1, "", "", LUM_VREN_EFtStatus_CLOSED);
    Note note = next();
    ASSERT_EQ(S_OK, note.hr);
    EXPECT_NE(note.image, note.thumbnail);
    EXPECT_EQ("picture bytes", contents(note.image));
    EXPECT_EQ("thumb bytes", contents(note.thumbnail));
    EXPECT_EQ(".bmp", std::filesystem::path(note.image).extension());
    EXPECT_EQ("an earlier picture", contents(earlier));
  }
}

// Offers that do not fit the note are denied; an unauthenticated peer gets no answer.
TEST_F(Ims, HostileOffersAreDeniedOrIgnored) {
  LUM_VREN_HUid bert = peerWithIms(2, 0);
  // Every case but one expects a DENY; the unauthenticated offer gets no answer at all. The
  // default size of 3 keeps the other cases below the size limit, so that each is refused for the
  // reason it names.
  struct Case {
    const char *what;
    std::vector<std::pair<std::string, bool>> items;
    std::vector<unsigned char> header;
    bool authenticated;
    int controls; // answers sent
    unsigned int size = 3;
  } cases[] = {
      {"two files, one kind", {{"a.png", false}, {"b.png", false}}, {1, 1}, true, 1},
      {"a folder", {{"dir", true}}, {1, 1}, true, 1},
      {"count beyond the bytes", {{"a.png", false}}, {0xFF}, true, 1},
      {"empty header", {{"a.png", false}}, {}, true, 1},
      {"unauthenticated", {{"a.png", false}}, {1, 1}, false, 0},
      {"a picture past 16 MiB", {{"a.png", false}}, {1, 1}, true, 1, 16u * 1024u * 1024u + 1},
#ifndef UNICODE
      // Only a narrow build keeps a peer's bytes as they came.
      {"an extension that is no UTF-8", {{"p.\x98\x8F", false}}, {1, 1}, true, 1},
#endif
      {"an extension beyond ASCII", {{"p.p\xC3\xB1g", false}}, {1, 1}, true, 1},
      {"an extension with a blank", {{"p.pn g", false}}, {1, 1}, true, 1},
  };
  unsigned int handle = 100;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LUM_CMessage header;
    if (!c.header.empty())
      header.push(c.header.data(), unsigned(c.header.size()));
    // Counted before the offer, so that exactly one answer, or none, can be shown for this case
    // alone.
    int before = m_fake.count("filecontrol");
    offer(++handle, bert, c.authenticated, "x", c.items, header, c.size);
    EXPECT_EQ(before + c.controls, m_fake.count("filecontrol"));
    // Without an answer for this case, the last control call would belong to an earlier one, so it
    // is looked at only when one is expected.
    if (c.controls > 0) {
      EXPECT_EQ(LUM_VREN_EFtControlCodes_DENY, m_fake.controls().back().code);
    }
    // Nothing is pending for it: its statuses store nothing.
    std::string file = m_files.str() + "/stray.tmp";
    write(file, "x");
    status(handle, bert, 0, "a.png", file, LUM_VREN_EFtStatus_FILE_FINISHED);
    status(handle, bert, -1, "", "", LUM_VREN_EFtStatus_CLOSED);
    EXPECT_EQ(LUM_IMS_E_QUEUE_EMPTY, next().hr);
  }
  EXPECT_EQ(0, m_imsSink->arrived.load());
  deliverNote(bert, "still fine");
  EXPECT_EQ("still fine", next().text);
  // The largest picture is taken.
  offer(++handle, bert, true, "big", {{"a.png", false}}, IMS_writeEnhancedHeader(true, false), 16u * 1024u * 1024u);
  // The bound is inclusive: 16777216 bytes are accepted, while the case with 16777217 above was
  // denied.
  EXPECT_EQ(LUM_VREN_EFtControlCodes_ACCEPT, m_fake.controls().back().code);
}

// With the queue full, an offered note is denied before a byte of it arrives; notes still
// being received count as queued. Room again, notes are taken.
TEST_F(Ims, AFullQueueDeniesOffersBeforeAnythingArrives) {
  // The loop below queues LIMIT - 1 notes, 999 for a limit of 1000, which leaves exactly one place
  // for the offers to compete for.
  LUM_VREN_HUid bert = peerWithIms(2, 0);
  for (size_t i = 0; i + 1 < IMS_CNoteQueue::LIMIT; ++i)
    deliverNote(bert, "filler");
  // One place left: the first offer takes it while its files are on their way.
  offer(1, bert, true, "first", {{"a.png", false}}, IMS_writeEnhancedHeader(true, false));
  EXPECT_EQ(LUM_VREN_EFtControlCodes_ACCEPT, m_fake.controls().back().code);
  offer(2, bert, true, "second", {{"b.png", false}}, IMS_writeEnhancedHeader(true, false));
  EXPECT_EQ(LUM_VREN_EFtControlCodes_DENY, m_fake.controls().back().code);
  // Nothing of the denied offer is pending: its statuses store nothing.
  std::string stray = m_files.str() + "/stray.tmp";
  write(stray, "x");
  // Statuses for a denied handle must be ignored; otherwise this CLOSED would queue a note that
  // was refused and use up the place held for the first offer.
  status(2, bert, 0, "b.png", stray, LUM_VREN_EFtStatus_FILE_FINISHED);
  status(2, bert, -1, "", "", LUM_VREN_EFtStatus_CLOSED);
  deliverNote(bert, "plain, refused");
  std::string file = m_files.str() + "/first.tmp";
  write(file, "picture");
  status(1, bert, 0, "a.png", file, LUM_VREN_EFtStatus_FILE_FINISHED);
  status(1, bert, -1, "", "", LUM_VREN_EFtStatus_CLOSED);
  // The 999 fillers and the finished first offer make 1000 events. The plain note was refused
  // although only 999 notes were queued then, because the pending offer already held the last
  // place.
  EXPECT_EQ(int(IMS_CNoteQueue::LIMIT), m_imsSink->arrived.load());
  std::string last;
  for (Note note = next(); note.hr == S_OK; note = next())
    last = note.text;
  // The reserved place was really kept: the enhanced note entered the queue last, after the
  // fillers.
  EXPECT_EQ("first", last);
  offer(3, bert, true, "third", {{"c.png", false}}, IMS_writeEnhancedHeader(true, false));
  EXPECT_EQ(LUM_VREN_EFtControlCodes_ACCEPT, m_fake.controls().back().code);
}

// The cancel must also discard a file that had already arrived whole. CLOSED follows a cancelled
// transfer too, so it cannot by itself mean that the note is complete.
TEST_F(Ims, CancelledTransferQueuesNothing) {
  LUM_VREN_HUid bert = peerWithIms(2, 0);
  offer(7, bert, true, "gone", {{"a.png", false}, {"b.png", false}}, IMS_writeEnhancedHeader(true, true));
  std::string first = m_files.str() + "/part1.tmp";
  write(first, "p");
  status(7, bert, 0, "a.png", first, LUM_VREN_EFtStatus_FILE_FINISHED);
  status(7, bert, -1, "", "", LUM_VREN_EFtStatus_PEER_CANCELLED);
  status(7, bert, -1, "", "", LUM_VREN_EFtStatus_CLOSED);
  EXPECT_EQ(0, m_imsSink->arrived.load());
  EXPECT_EQ(LUM_IMS_E_QUEUE_EMPTY, next().hr);
}

} // namespace

namespace {

// Every sent and received note is one record of the history with the names of both sides, the
// text and the picture's place below the sticky-note history folder.
TEST_F(Ims, NotesAreRecordedInTheHistory) {
  std::string history = m_files.str() + "/history";
  std::u16string wideHistory = mmstest::wide(history);
  ASSERT_EQ(S_OK, m_logger->setHistoryDir(wideHistory.data()));
  setLogging(true);
  // Both peers are too old for pictures, so they are sent the text alone. The history must keep
  // the picture all the same, which shows that the record does not depend on an offer.
  LUM_VREN_HUid bert = peerWithIms(1, 0, "Bert"), carl = peerWithIms(1, 0, "Carl");
  LUM_VREN_HUid both[] = {bert, carl};
  std::string picture = m_files.str() + "/mine.jpg";
  write(picture, "JPG");
  std::u16string widePicture = mmstest::wide(picture);
  ASSERT_EQ(S_OK, m_ims->sendInstantMsg(2, both, const_cast<LPWSTR>(u"hello"), widePicture.data(), nullptr));
  EXPECT_TRUE(std::filesystem::exists(picture)) << "the user's picture stays";
  deliverNote(carl, "hi back");

  static_cast<CComObject<LUM_MMS_CTransactionLogger> *>(m_logger.p)
      ->saveHistory(LUM_MMS_ETransactionType_STICKY_NOTE);
  // The presence thread saves the history on its own as well and may be rewriting the file
  // just as it is read: read again until the whole document is there, within the wait limit.
  std::string document;
  // Joins every .xml file in the folder and reports whether both records are there: the received
  // note by its empty Image element after the message, the sent one by a path that starts with
  // Images/.
  auto readHistory = [&] {
    document.clear();
    for (const auto &entry : std::filesystem::directory_iterator(history + "/Sticky Notes"))
      if (entry.path().extension() == ".xml")
        document += contents(entry.path().string());
    return document.find("</Message>\r\n\t\t\t<Image></Image>") != std::string::npos &&
           document.find("<Image>Images/") != std::string::npos;
  };
  // A timeout does not fail here. The loop just ends, and the checks below then fail and print the
  // document as it was last read.
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !readHistory() && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // One send to two peers makes a single record, with the receivers joined in the order of the
  // array. The sender's name is the friendly name set in SetUp().
  EXPECT_NE(std::string::npos, document.find("<From>Anna</From>\r\n\t\t\t<To>Bert, Carl</To>\r\n"
                                             "\t\t\t<Message>hello</Message>\r\n\t\t\t<Image>Images/"))
      << document;
  EXPECT_NE(std::string::npos, document.find("<From>Carl</From>\r\n\t\t\t<To>Anna</To>\r\n"
                                             "\t\t\t<Message>hi back</Message>\r\n\t\t\t<Image></Image>"))
      << document;
  size_t image = document.find("<Image>Images/");
  ASSERT_NE(std::string::npos, image);
  // 7 is the length of "<Image>", so the text between the tags remains:
  // "<Image>Images/a.jpg</Image>" gives "Images/a.jpg". The path is relative to the sticky-note
  // folder, which is why the next check puts that folder in front.
  std::string relative = document.substr(image + 7, document.find("</Image>", image) - image - 7);
  EXPECT_EQ("JPG", contents(history + "/Sticky Notes/" + relative)) << "the copy kept beside the history";
  EXPECT_NE(std::string::npos, relative.find("/NEB"));
}

} // namespace
