// The chat service over the fake middleware, with the membership service beside it in the same
// process: the session state machine, the methods, images and transcripts, and peers outside a
// session that try to act in it.
#include "CHS_Messages.h"
#include "LUM_CHS_CService.h"
#include "MmsTestSupport.h"
#include "TempDir.h"
#include "WireBytes.h"

#include "LUM_CApp.h"
#include "LUM_CUid.h"

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>

namespace {

using mmstest::narrow;

// The membership service normally comes from createMembership; this override hands out the
// fixture's own instance, so both services run over one fake and see the same peers.
class TestChs : public LUM_CHS_CService {
public:
  // CreateInstance takes no arguments for the constructor, so the pointer reaches the object
  // through a static. It holds no reference of its own: SetUp sets it before makeChs, and the
  // fixture's m_service keeps the object alive.
  static LUM_MMS_IService *s_membership;

protected:
  HRESULT createMembership(LUM_MMS_IService **service) override {
    if (s_membership == nullptr)
      return E_FAIL;
    *service = s_membership;
    // An interface returned through an out parameter carries a reference that the caller releases.
    // Without this AddRef, that release would take away the fixture's own reference.
    s_membership->AddRef();
    return S_OK;
  }
};
LUM_MMS_IService *TestChs::s_membership = nullptr;

std::string text(const LUM_CString &value) { return std::string(static_cast<const char *>(value.mb_str())); }
// Takes over a string the service allocated: it is copied into a narrow string first and freed
// afterwards. A null pointer becomes "(null)", and CoTaskMemFree accepts null, so getters that
// found nothing can be passed through.
std::string take(LPWSTR value) {
  std::string result = value ? narrow(value) : std::string("(null)");
  CoTaskMemFree(value);
  return result;
}
// Read in binary mode, so the bytes compare exactly with what was written. A file that cannot be
// opened gives an empty string, not an error.
std::string contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// The stream closes as the function returns, so the bytes are on file before the next call hands
// the path to the service. An existing file is replaced.
void write(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Every event as one line: "<event> <session> <user> <more>".
class Sink : public CComObjectRootEx<CComMultiThreadModel>, public _LUM_CHS_IServiceEvents {
public:
  // Advise queries the sink for the events interface, so without this map entry the connection
  // made in makeChs would fail.
  BEGIN_COM_MAP(Sink)
  COM_INTERFACE_ENTRY(_LUM_CHS_IServiceEvents)
  END_COM_MAP()
  STDMETHODIMP onChatInvitation(unsigned int h, unsigned int sender, LPWSTR subject, unsigned int timeout,
                                char multi) override {
    // Subject, timeout and flag follow the two handles: "invitation 1 5 Topic 30 0" is session 1,
    // sender 5, a timeout of 30 and flag 0.
    return add("invitation " + std::to_string(h) + " " + std::to_string(sender) + " " + narrow(subject) + " " +
               std::to_string(timeout) + " " + std::to_string(int(multi)));
  }
  STDMETHODIMP onChatUserStatus(unsigned int h, unsigned int user, LUM_CHS_EChatUserStatuses status) override {
    return add("status " + std::to_string(h) + " " + std::to_string(user) + " " + std::to_string(int(status)));
  }
  STDMETHODIMP onMessageArrived(unsigned int h, unsigned int user, LPWSTR message) override {
    return add("message " + std::to_string(h) + " " + std::to_string(user) + " " + narrow(message));
  }
  STDMETHODIMP onStatusMsgArrived(unsigned int h, unsigned int user, LPWSTR message) override {
    return add("statusmsg " + std::to_string(h) + " " + std::to_string(user) + " " + narrow(message));
  }
  STDMETHODIMP onImageArrived(unsigned int h, unsigned int user, LPWSTR file, LPWSTR caption) override {
    // The service picks the file name itself, so a test cannot predict it. The path is kept apart
    // from the event line, which then stays comparable as a whole.
    lastImage = narrow(file);
    return add("image " + std::to_string(h) + " " + std::to_string(user) + " " + narrow(caption));
  }
  STDMETHODIMP onToolAdded(unsigned int h, unsigned int user, _LUM_CHS_EToolIds tool) override {
    return add("tool " + std::to_string(h) + " " + std::to_string(user) + " " + std::to_string(int(tool)));
  }
  STDMETHODIMP onSubjectUpdate(unsigned int h, unsigned int user, LPWSTR subject) override {
    return add("subject " + std::to_string(h) + " " + std::to_string(user) + " " + narrow(subject));
  }
  // The line is stored before the hook runs, so an event is on record even when the hook ends the
  // session. The hook runs inside the service's own call to the sink, which is what makes re-entry
  // testable.
  HRESULT add(const std::string &line) {
    events.push_back(line);
    if (hook)
      hook(line);
    return S_OK;
  }
  std::function<void(const std::string &)> hook; // a client calling back from an event
  std::vector<std::string> events;
  std::string lastImage;
};

// The user value in events that name nobody, such as a cancelled session or a forwarded subject.
// It differs from 0xFFFFFFFF, which getSessionHandle stores for an unknown session.
const unsigned int NO_USER = 0xFFFFFFFE;

// Runs one chat service with a listening sink beside the membership service of the base fixture.
// Tests act as peers by delivering messages through m_fake, then compare the sink's event lines
// and the messages the fake recorded as sent.
class Chs : public mmstest::ServiceTest {
protected:
  // The order matters: the membership service is created, named and activated first, the history
  // goes to the temporary directory before a session can make a folder, and the static is set
  // before the chat service is made. The name Anna turns up again in the transcript record.
  void SetUp() override {
    mmstest::ServiceTest::SetUp();
    ASSERT_EQ(S_OK, create());
    ASSERT_EQ(S_OK, m_service->setUserFriendlyName(const_cast<LPWSTR>(u"Anna")));
    ASSERT_EQ(S_OK, m_service->activate());
    CComPtr<LUM_MMS_ITransactionLogger> logger;
    m_service->getTransactionLogger(&logger);
    m_logger = logger;
    std::u16string history = mmstest::wide(m_files.str() + "/history");
    m_logger->setHistoryDir(history.data());
    // With logging off, ending a session deletes its folder and the images received into it. The
    // transcript test turns logging on for itself.
    setLogging(false);
    TestChs::s_membership = m_service;
    makeChs();
  }
  // The chat service goes first, while the membership service and the fake it works with still
  // exist. The logger reference is dropped before the base fixture takes its service down.
  void TearDown() override {
    releaseChs();
    m_logger.Release();
    mmstest::ServiceTest::TearDown();
  }
  // CreateInstance returns an object with a reference count of zero, so the AddRef takes the first
  // reference. Kept apart from SetUp so that a test can replace the chat service while the
  // membership service and the fake live on.
  void makeChs() {
    ASSERT_EQ(S_OK, CComObject<TestChs>::CreateInstance(&m_chs));
    m_chs->AddRef();
    CComObject<Sink>::CreateInstance(&m_sink);
    m_sink->AddRef();
    CComPtr<IConnectionPoint> point;
    m_chs->FindConnectionPoint(IID__LUM_CHS_IServiceEvents, &point);
    ASSERT_EQ(S_OK, point->Advise(static_cast<_LUM_CHS_IServiceEvents *>(m_sink), &m_cookie));
  }
  // Undoes makeChs: the sink is disconnected with its cookie while the service still exists, then
  // both references go. The null check covers a TearDown after a SetUp that failed before the chat
  // service was made. Setting the pointers to null lets makeChs follow again.
  void releaseChs() {
    if (m_chs == nullptr)
      return;
    CComPtr<IConnectionPoint> point;
    m_chs->FindConnectionPoint(IID__LUM_CHS_IServiceEvents, &point);
    point->Unadvise(m_cookie);
    m_chs->Release();
    m_chs = nullptr;
    m_sink->Release();
    m_sink = nullptr;
  }
  void setLogging(bool on) { m_logger->enableLogging(LUM_MMS_ETransactionType_CHAT, on ? 1 : 0); }

  // A peer with a membership record announcing chat version 1.minor.
  LUM_VREN_HUid peer(int minor = 2, const std::string &name = "Bert") {
    // The arrival yields the handle, and the membership record is then delivered to the membership
    // service from it. The chat service chooses what to read from a peer, and what to send it, by
    // the version in that record, so the arrival alone would not do.
    LUM_VREN_HUid huid = arrivedPeer();
    mmstest::PeerInfo info;
    info.friendly = name;
    info.serviceVersions[LUM_VREN_EServiceIds_CHS] = {1, minor};
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(info, 0));
    return huid;
  }
  // Messages name users by this text, not by handle, since handles are numbers local to this
  // device. Passing LUM_VREN_HUID_LOCAL gives the text for this device itself.
  std::string uid(LUM_VREN_HUid huid) {
    LUM_CUid value;
    m_fake.getUidFromHUid(huid, value);
    return text(static_cast<const LUM_CString &>(value));
  }
  // The fake hands the message to the service before it returns, so a test can look at events and
  // sent messages on the next line.
  void deliver(LUM_VREN_HUid huid, const LUM_CMessage &message) {
    m_fake.deliver(huid, LUM_VREN_EServiceIds_CHS, message);
  }
  void deliverBare(LUM_VREN_HUid huid, CHS_EMsgType type, const std::string &sessionId) {
    deliver(huid, CHS_writeBare(type, LUM_CString(sessionId.c_str())));
  }
  // An invitation from `sender` (as a peer of version 1.minor writes it, listing `members`).
  unsigned int invited(LUM_VREN_HUid sender, const std::string &sessionId, std::vector<std::string> members,
                       const char *subject = "Topic") {
    CHS_TInvite invite;
    // This is the 30 in the expected "invitation" lines. It comes from the message and has nothing
    // to do with this device's own invite timeout, which happens to start at 30 too.
    invite.uTimeout = 30;
    invite.cSubject = LUM_CString(subject);
    for (const std::string &member : members)
      invite.members.push_back(LUM_CString(member.c_str()));
    deliver(sender, CHS_writeInvite(LUM_CString(sessionId.c_str()), invite));
    std::u16string id = mmstest::wide(sessionId);
    // Delivery returns nothing, so the handle is looked up by session id afterwards. If the
    // invitation was refused, the lookup leaves 0xFFFFFFFF here.
    unsigned int handle = 0;
    m_chs->getSessionHandle(id.data(), &handle);
    return handle;
  }
  // The chat messages sent to huid (BROADCAST for broadcasts) as "<type> <session id>".
  std::vector<std::string> sentTo(LUM_VREN_HUid huid) {
    std::vector<std::string> found;
    for (const auto &sent : m_fake.sentTo(huid)) {
      // The fake also records what the membership service sends to the same peer, which would not
      // parse as a chat message.
      if (sent.destination != LUM_VREN_EServiceIds_CHS)
        continue;
      LUM_CMessage message;
      message.push(sent.bytes.data(), unsigned(sent.bytes.size()));
      int type = 0;
      LUM_CString id;
      CHS_readEnvelope(message, type, id);
      found.push_back(std::to_string(type) + " " + text(id));
    }
    return found;
  }
  // Asks through the client method, so it works for sessions made here as well as for those joined
  // by invitation. An unknown handle gives "(null)".
  std::string sessionId(unsigned int handle) {
    LPWSTR id = nullptr;
    m_chs->getSessionId(handle, &id);
    return take(id);
  }
  std::string folder(unsigned int handle) {
    LPWSTR dir = nullptr;
    m_chs->getSessionDir(handle, &dir);
    return take(dir);
  }
  // Maps each listed user to its pending flag: 1 for invited without an answer yet, 0 for present.
  // An unknown session gives an empty map. The list is one block, freed by a single call.
  std::map<unsigned int, int> users(unsigned int handle) {
    int count = 0;
    LUM_CHS_TPublicUserInfo *infos = nullptr;
    m_chs->getUserList(handle, &count, &infos);
    std::map<unsigned int, int> listed;
    for (int i = 0; i < count; ++i)
      listed[infos[i].hUser] = infos[i].bPending;
    CoTaskMemFree(infos);
    return listed;
  }
  // A copy, so a result taken before clear() keeps its lines.
  std::vector<std::string> events() { return m_sink->events; }
  // Empties both records, so the next expectation sees just what the following step caused. Tests
  // call it after building their scene, as invitations and answers leave traces of their own.
  void clear() {
    m_sink->events.clear();
    m_fake.clearSent();
  }
  // Builds an expected line in the layout Sink::add receives. Both places must change together,
  // because tests compare whole strings.
  static std::string ev(const std::string &kind, unsigned int h, unsigned int user, const std::string &more) {
    return kind + " " + std::to_string(h) + " " + std::to_string(user) + " " + more;
  }
  // Plays the middleware announcing an incoming file transfer. The session is named by its id text
  // and the caption travels in the attached message; each item gets the same size, so one argument
  // is enough to go over the limit.
  void offer(unsigned int handle, LUM_VREN_HUid huid, const std::string &sessionId,
             std::vector<std::pair<std::string, bool>> items, const char *caption, unsigned int size = 10) {
    LUM_CArray<LUM_VREN_TFtFileInfo> list;
    for (const auto &item : items) {
      LUM_VREN_TFtFileInfo info;
      info.m_cName = LUM_CString(item.first.c_str());
      info.m_bIsFolder = item.second;
      info.m_uSize = size;
      list.add(info);
    }
    LUM_CMessage attached = CHS_writeCaption(LUM_CString(caption));
    m_chs->onFileTransferRequest(handle, huid, true, LUM_CString(sessionId.c_str()), list, true, 0, attached);
  }
  // Plays the middleware reporting on one item of a transfer. The path is where the middleware has
  // the file at that moment: a temporary file when receiving, the user's original when sending.
  // What the service writes to the answer is not looked at.
  void status(unsigned int handle, LUM_VREN_HUid huid, bool receiving, int item, const std::string &name,
              const std::string &path, LUM_VREN_EFtStatus what) {
    int answer = 0;
    m_chs->onFileTransferStatus(handle, huid, receiving, item, LUM_CString(name.c_str()), LUM_CString(path.c_str()),
                                false, what, 1.0f, answer);
  }

  // Plain pointers with references counted by hand: makeChs takes one on each object and
  // releaseChs gives it back.
  CComObject<TestChs> *m_chs = nullptr;
  CComObject<Sink> *m_sink = nullptr;
  DWORD m_cookie = 0;
  CComPtr<LUM_MMS_ITransactionLogger> m_logger;
  // Holds the history folder and every image a test writes. As a member it outlives TearDown, so
  // the services are gone before the directory is.
  testsupport::TempDir m_files;
};

TEST_F(Chs, RegistersAsServiceElevenAndKeepsTheInviteTimeout) {
  LUM_VREN_CService *registered = m_fake.serviceAt(LUM_VREN_EServiceIds_CHS);
  ASSERT_NE(nullptr, registered);
  EXPECT_EQ(1, registered->getMajorVersion());
  EXPECT_EQ(2, registered->getMinorVersion());
  unsigned int seconds = 0;
  // The value before anything was set. The 75 set below has to differ from it, or the check after
  // the restart would pass without anything having been stored.
  EXPECT_EQ(S_OK, m_chs->getChatInviteTimeout(&seconds));
  EXPECT_EQ(30u, seconds);
  EXPECT_EQ(S_OK, m_chs->setChatInviteTimeout(75));
  // Releasing and making the service again stands for a restart: the first object must be gone,
  // and its registration with it, before the second one registers and reads the stored value.
  releaseChs();
  EXPECT_EQ(nullptr, m_fake.serviceAt(LUM_VREN_EServiceIds_CHS));
  makeChs();
  EXPECT_EQ(S_OK, m_chs->getChatInviteTimeout(&seconds));
  EXPECT_EQ(75u, seconds) << "written back when the object goes";
}

TEST_F(Chs, NewSessionInvitesEveryPeerWithTheListOfAll) {
  LUM_VREN_HUid bert = peer(), carl = peer();
  m_fake.clearSent();
  // The invitation lists the peers in this order, each one including the receiver itself. This
  // device is not in the list, which is why exactly two members are expected.
  unsigned int both[] = {bert, carl};
  unsigned int handle = 0;
  ASSERT_EQ(S_OK, m_chs->createNewSession(2, both, const_cast<LPWSTR>(u"Plans"), &handle));
  EXPECT_EQ(1u, handle);
  for (LUM_VREN_HUid huid : {bert, carl}) {
    auto sent = m_fake.sentTo(huid);
    ASSERT_EQ(1u, sent.size());
    LUM_CMessage message;
    message.push(sent[0].bytes.data(), unsigned(sent[0].bytes.size()));
    int type = 0;
    LUM_CString id;
    // The message is used up from its end: reading the envelope takes off the type and the session
    // id, and what is left is the body that CHS_readInvite expects. The two calls cannot be
    // swapped.
    ASSERT_EQ(0, CHS_readEnvelope(message, type, id));
    EXPECT_EQ(CHS_EMsgType_INVITE, type);
    EXPECT_EQ(sessionId(handle), text(id));
    CHS_TInvite invite;
    ASSERT_EQ(0, CHS_readInvite(message, 0x10002, invite));
    EXPECT_EQ(1, invite.bMultiParticipants);
    EXPECT_EQ("Plans", text(invite.cSubject));
    ASSERT_EQ(2u, invite.members.size());
    EXPECT_EQ(uid(bert), text(invite.members[0]));
    EXPECT_EQ(uid(carl), text(invite.members[1]));
  }
  // Both are pending, since neither has answered. The starter is not in its own list.
  EXPECT_EQ((std::map<unsigned int, int>{{bert, 1}, {carl, 1}}), users(handle));

  // One peer: flag 0. A session made by an invitation takes the next handle.
  m_fake.clearSent();
  // Handles count up from 1 whichever way a session comes about: 1 and 2 are created here, 3 comes
  // from Carl's invitation.
  unsigned int second = 0;
  ASSERT_EQ(S_OK, m_chs->createNewSession(1, &bert, nullptr, &second));
  EXPECT_EQ(2u, second);
  LUM_CMessage message;
  auto sent = m_fake.sentTo(bert);
  ASSERT_EQ(1u, sent.size());
  message.push(sent[0].bytes.data(), unsigned(sent[0].bytes.size()));
  int type = 0;
  LUM_CString id;
  CHS_readEnvelope(message, type, id);
  CHS_TInvite invite;
  CHS_readInvite(message, 0x10002, invite);
  EXPECT_EQ(0, invite.bMultiParticipants);
  EXPECT_EQ(3u, invited(carl, "third-session", {}));
}

// `invited` writes the same message for each sender, so the difference comes from the version in
// the peer's record. For a 1.0 sender the subject is not taken, and the expected line has two
// spaces in a row where it would stand.
TEST_F(Chs, InvitationBySenderVersion) {
  struct Case {
    int minor;
    const char *subject;
  } cases[] = {{0, ""}, {1, "Topic"}, {2, "Topic"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.minor);
    LUM_VREN_HUid sender = peer(c.minor);
    clear();
    std::string id = "session-" + std::to_string(c.minor);
    unsigned int handle = invited(sender, id, {uid(sender)});
    ASSERT_NE(0xFFFFFFFFu, handle);
    EXPECT_EQ(std::vector<std::string>{ev("invitation", handle, sender, std::string(c.subject) + " 30 0")}, events());
    // The repeat carries no member list and still changes nothing: the event count stays at 1.
    invited(sender, id, {});
    EXPECT_EQ(1u, events().size()) << "a second invitation to the same session is ignored";
  }
}

// The message table: each row starts from a fresh scene and sends one message.
//   started:  this device made the session and invited P (still INVITED); M and O are others.
//   accepted: I invited this device (listing this device and M) and this device accepted.
//   invited:  as accepted, but not answered yet.
//   old:      I is a 1.1 peer whose invitation names no members; accepted.
TEST_F(Chs, MessageTable) {
  enum Scene { STARTED, ACCEPTED, INVITED, OLD };
  enum Role { P, M, O, I };
  // The rows share one pattern: a sender that is neither a participant nor on the invitation's
  // list causes no event and gets no answer, PROBE excepted. In the old scene there is no list to
  // check against, so even an outsider's ACCEPT and CANCEL count.
  struct Row {
    const char *what;
    Scene scene;
    CHS_EMsgType type;
    Role sender;
    // The dash stands for NO_USER. Order matters too: the tools written as {0, 2} are expected as
    // 2 and then 0, since the lists are compared as vectors.
    std::vector<std::string> events;  // "<event> <role> <more>", role of the user
    std::vector<int> sentToSender;    // chat message types
    // False just in the two CANCEL rows that are obeyed; the refused ones must leave the session
    // in place.
    bool sessionRemains = true;
  } rows[] = {
      {"accept from the invitee", STARTED, CHS_EMsgType_ACCEPT, P, {"status P 2"}, {9, 12}},
      {"accept from an outsider", STARTED, CHS_EMsgType_ACCEPT, O, {}, {}},
      {"accept from a listed member", ACCEPTED, CHS_EMsgType_ACCEPT, M, {"status M 2"}, {9, 12}},
      {"accept while only invited", INVITED, CHS_EMsgType_ACCEPT, M, {}, {2}},
      {"pending from a member", ACCEPTED, CHS_EMsgType_INVITE_PENDING, M, {"status M 1"}, {}},
      {"pending while only invited", INVITED, CHS_EMsgType_INVITE_PENDING, M, {"status M 1"}, {}},
      {"pending from an outsider", ACCEPTED, CHS_EMsgType_INVITE_PENDING, O, {}, {}},
      {"deny from the invitee", STARTED, CHS_EMsgType_DENY, P, {"status P 3"}, {}},
      {"deny from an outsider", STARTED, CHS_EMsgType_DENY, O, {}, {}},
      {"time-out from the invitee", STARTED, CHS_EMsgType_TIMEOUT, P, {"status P 4"}, {}},
      {"exit from the invitee", STARTED, CHS_EMsgType_EXIT, P, {"status P 5"}, {}},
      {"exit from a member not in the session", ACCEPTED, CHS_EMsgType_EXIT, M, {}, {}},
      {"joined from the inviter", ACCEPTED, CHS_EMsgType_JOINED, I, {"status I 2", "tool I 2", "tool I 0"}, {}},
      {"joined from an outsider", ACCEPTED, CHS_EMsgType_JOINED, O, {}, {}},
      {"joined while only invited", INVITED, CHS_EMsgType_JOINED, I, {}, {}},
      {"message from the invitee", STARTED, CHS_EMsgType_MESSAGE, P, {"message P hello"}, {}},
      {"message from an outsider", STARTED, CHS_EMsgType_MESSAGE, O, {}, {}},
      {"status text from the invitee", STARTED, CHS_EMsgType_STATUS_MESSAGE, P, {"statusmsg P hello"}, {}},
      {"typing from the invitee", STARTED, CHS_EMsgType_BUSY_TYPING, P, {"status P 6"}, {}},
      {"idle from the invitee", STARTED, CHS_EMsgType_IDLE, P, {"status P 7"}, {}},
      {"cancel from the inviter", INVITED, CHS_EMsgType_CANCEL, I, {"status - 8"}, {}, false},
      {"cancel from a member", INVITED, CHS_EMsgType_CANCEL, M, {}, {}},
      {"cancel from an outsider", INVITED, CHS_EMsgType_CANCEL, O, {}, {}},
      {"cancel in an old session", OLD, CHS_EMsgType_CANCEL, O, {"status - 8"}, {}, false},
      {"accept in an old session", OLD, CHS_EMsgType_ACCEPT, O, {"status O 2"}, {9, 12}},
      {"tool from the invitee", STARTED, CHS_EMsgType_TOOL_ADDED, P, {"tool P 1"}, {}},
      {"tool from an outsider", STARTED, CHS_EMsgType_TOOL_ADDED, O, {}, {}},
      {"subject from the invitee", STARTED, CHS_EMsgType_SUBJECT, P, {"subject P New"}, {}},
      {"subject from an outsider", STARTED, CHS_EMsgType_SUBJECT, O, {}, {}},
      {"probe from anyone", STARTED, CHS_EMsgType_PROBE, O, {}, {15}},
  };
  int round = 0;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // New peers for each row, so that participants of sessions left over from earlier rows cannot
    // influence this one.
    LUM_VREN_HUid roles[4] = {peer(), peer(), peer(), peer(row.scene == OLD ? 1 : 2)};
    // Earlier sessions mostly still exist, and a second invitation to a known id is ignored. A
    // repeated id would therefore test the old session instead of a new one.
    std::string id = "table-" + std::to_string(++round);
    unsigned int handle = 0;
    if (row.scene == STARTED) {
      ASSERT_EQ(S_OK, m_chs->createNewSession(1, &roles[P], const_cast<LPWSTR>(u"Old"), &handle));
      id = sessionId(handle);
    } else {
      // The list is passed for the old scene as well. There it is the inviter's version 1.1 that
      // makes the service treat the invitation as naming no members.
      handle = invited(roles[I], id, {uid(LUM_VREN_HUID_LOCAL), uid(roles[M])});
      if (row.scene != INVITED) {
        ASSERT_EQ(S_OK, m_chs->respondToInvitation(handle, LUM_CHS_EChatResponses_ACCEPTED));
      }
    }
    clear();
    LUM_CString sid(id.c_str());
    // A bare envelope suits the types without a body. The others are replaced below by a message
    // with the content their row expects to see again, such as "hello" or tool 1.
    LUM_CMessage message = CHS_writeBare(row.type, sid);
    if (row.type == CHS_EMsgType_JOINED)
      message = CHS_writeJoined(sid, CHS_TToolSet{0, 2});
    else if (row.type == CHS_EMsgType_MESSAGE || row.type == CHS_EMsgType_STATUS_MESSAGE)
      message = CHS_writeString(row.type, sid, _T("hello"));
    else if (row.type == CHS_EMsgType_TOOL_ADDED)
      message = CHS_writeToolAdded(sid, 1);
    else if (row.type == CHS_EMsgType_SUBJECT)
      message = CHS_writeSubject(sid, _T("New"), true);
    else if (row.type == CHS_EMsgType_PROBE)
      message = CHS_writeBare(row.type, CHS_NO_SESSION);
    deliver(roles[row.sender], message);

    std::vector<std::string> expected;
    const char *names = "PMOI";
    for (const std::string &line : row.events) {
      // Turns "status P 2" into the real line: the space is at 6, the role letter at 7 and the
      // rest starts at 9, which gives "status", the handle of P and "2". A role must therefore be
      // a single letter.
      size_t space = line.find(' ');
      char role = line[space + 1];
      unsigned int user = role == '-' ? NO_USER : roles[std::string(names).find(role)];
      expected.push_back(ev(line.substr(0, space), handle, user, line.substr(space + 3)));
    }
    EXPECT_EQ(expected, events());
    std::vector<std::string> sent;
    // Keeps the type and drops the session id, so "9 table-1" becomes "9". Only what goes back to
    // the sender is compared here, not what other peers receive.
    for (const std::string &each : sentTo(roles[row.sender]))
      sent.push_back(each.substr(0, each.find(' ')));
    std::vector<std::string> want;
    for (int type : row.sentToSender)
      want.push_back(std::to_string(type));
    EXPECT_EQ(want, sent);
    unsigned int found = 0;
    std::u16string wideId = mmstest::wide(id);
    // Asked by id, because a handle variable would keep its value after the session is gone.
    EXPECT_EQ(row.sessionRemains, m_chs->getSessionHandle(wideId.data(), &found) == S_OK);
  }
}

TEST_F(Chs, StateEdgeCases) {
  LUM_VREN_HUid inviter = peer(), member = peer();
  unsigned int handle = invited(inviter, "edge", {uid(LUM_VREN_HUID_LOCAL), uid(member)});
  ASSERT_EQ(S_OK, m_chs->respondToInvitation(handle, LUM_CHS_EChatResponses_ACCEPTED));
  // The acceptance goes out as one broadcast of type 3 and is not addressed to the inviter, so
  // other invited devices can hear it too.
  EXPECT_EQ(std::vector<std::string>{"3 edge"}, sentTo(testsupport::FakeMiddleware::BROADCAST));
  // A repeated JOINED is ignored, tools included.
  deliver(inviter, CHS_writeJoined(_T("edge"), CHS_TToolSet{1}));
  clear();
  deliver(inviter, CHS_writeJoined(_T("edge"), CHS_TToolSet{1, 2}));
  EXPECT_TRUE(events().empty());
  // SESSION_LIST adds the sender by the status it gives; a listed participant is not added again.
  deliver(member, CHS_writeSessionList(CHS_TSessionList{{{_T("edge"), 0}}, {{_T("edge"), {0, 1}}}}));
  // The list offers tools 0 and 1, but 1 is known from the first JOINED, so just 0 is announced.
  // The status 0 in the list makes the member pending: event status 1, and a 1 in the user list.
  EXPECT_EQ((std::vector<std::string>{ev("status", handle, member, "1"), ev("tool", handle, member, "0")}), events());
  EXPECT_EQ((std::map<unsigned int, int>{{inviter, 0}, {member, 1}}), users(handle));
  // An outsider that learned the session id cannot list itself into it.
  LUM_VREN_HUid outsider = peer();
  clear();
  deliver(outsider, CHS_writeSessionList(CHS_TSessionList{{{_T("edge"), 3}}, {{_T("edge"), {2}}}}));
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(0u, users(handle).count(outsider));
  // A SUBJECT equal to the current one fires nothing; a forwarded one names no user.
  clear();
  // "Topic" is the subject that `invited` sent by default, so the first message changes nothing.
  // The second differs, and its false flag says the sender merely passes the subject on, hence
  // NO_USER.
  deliver(member, CHS_writeSubject(_T("edge"), _T("Topic"), true));
  deliver(member, CHS_writeSubject(_T("edge"), _T("Other"), false));
  EXPECT_EQ(std::vector<std::string>{ev("subject", handle, NO_USER, "Other")}, events());
  // Presence answers: the service's presence goes with every JOINED.
  ASSERT_EQ(S_OK, m_chs->setPresence(handle, LUM_CHS_EChatPresence_BUSY_TYPING));
  // The numbers are shared with the status events, but not each of them is a presence a client may
  // set. 2 is what is reported when someone accepts, and it is refused here.
  EXPECT_EQ(E_INVALIDARG, m_chs->setPresence(handle, LUM_CHS_EChatPresence(2)));
  // A departure is EXITED in every session the peer was in.
  clear();
  // The client hears 5, the same number as for an EXIT message, so it need not tell the two ways
  // of leaving apart.
  m_fake.leave(inviter);
  EXPECT_EQ(std::vector<std::string>{ev("status", handle, inviter, "5")}, events());
  // Messages of another service are dropped.
  clear();
  // Type, session and sender would all be valid for chat; the service id of the delivery is the
  // one thing that differs.
  m_fake.deliver(member, LUM_VREN_EServiceIds_IMS, CHS_writeString(CHS_EMsgType_MESSAGE, _T("edge"), _T("x")));
  EXPECT_TRUE(events().empty());
}

// A 1.0 member adds a user: every present member forwards the subject to the new user, marked as
// not changed by the sender; ADD_USER from a member makes the added user a member.
TEST_F(Chs, AddUserFromAnOldMemberForwardsTheSubject) {
  LUM_VREN_HUid old = peer(0), added = peer(2, "Dora");
  unsigned int handle = 0;
  ASSERT_EQ(S_OK, m_chs->createNewSession(1, &old, const_cast<LPWSTR>(u"Plans"), &handle));
  std::string id = sessionId(handle);
  // The old peer becomes a present member before it adds somebody.
  deliverBare(old, CHS_EMsgType_ACCEPT, id);
  clear();
  deliver(old, CHS_writeString(CHS_EMsgType_ADD_USER, LUM_CString(id.c_str()), LUM_CString(uid(added).c_str())));
  EXPECT_EQ(std::vector<std::string>{ev("status", handle, added, "1")}, events());
  auto sent = m_fake.sentTo(added);
  // Exactly one message: the old member has invited the new user itself, so this device sends no
  // second invitation, just the subject that a 1.0 invitation cannot convey.
  ASSERT_EQ(1u, sent.size());
  LUM_CMessage message;
  message.push(sent[0].bytes.data(), unsigned(sent[0].bytes.size()));
  int type = 0;
  LUM_CString sid;
  CHS_readEnvelope(message, type, sid);
  EXPECT_EQ(CHS_EMsgType_SUBJECT, type);
  LUM_CString subject;
  // Starts as true so that the false expected below must have been read from the message.
  bool changed = true;
  ASSERT_EQ(0, CHS_readSubject(message, subject, changed));
  EXPECT_EQ("Plans", text(subject));
  EXPECT_FALSE(changed);
  // The added user now speaks for the session.
  clear();
  deliverBare(added, CHS_EMsgType_ACCEPT, id);
  EXPECT_EQ(std::vector<std::string>{ev("status", handle, added, "2")}, events());

  // changeSubject reaches only members above 1.0.
  m_fake.clearSent();
  ASSERT_EQ(S_OK, m_chs->changeSubject(handle, const_cast<LPWSTR>(u"Next")));
  // Both peers are present at this point, so the version is what separates them: the 1.0 peer is
  // left out and the 1.2 peer gets type 19.
  EXPECT_TRUE(sentTo(old).empty());
  EXPECT_EQ(std::vector<std::string>{"19 " + id}, sentTo(added));
}

TEST_F(Chs, AddUsersInvitesTheNewAndTellsTheOthers) {
  LUM_VREN_HUid bert = peer(), carl = peer();
  unsigned int handle = 0;
  ASSERT_EQ(S_OK, m_chs->createNewSession(1, &bert, nullptr, &handle));
  std::string id = sessionId(handle);
  m_fake.clearSent();
  ASSERT_EQ(S_OK, m_chs->addUsersToSession(handle, 1, &carl));
  // The member already there is told about the addition with type 7, while the new one gets an
  // ordinary invitation, type 1.
  EXPECT_EQ(std::vector<std::string>{"7 " + id}, sentTo(bert));
  EXPECT_EQ(std::vector<std::string>{"1 " + id}, sentTo(carl));
  // A handle the middleware does not know is neither invited nor announced.
  m_fake.clearSent();
  // A number no arrived peer has. The call still returns S_OK, so a caller learns from the user
  // list, not from the result, whether somebody was added.
  unsigned int unknown = 4711;
  ASSERT_EQ(S_OK, m_chs->addUsersToSession(handle, 1, &unknown));
  EXPECT_TRUE(m_fake.sent().empty());
  EXPECT_EQ(0u, users(handle).count(unknown));
  // S_FALSE counts as success for the SUCCEEDED macro, so a client has to compare the value to
  // notice an unknown session. changeSubject reports nothing at all and returns S_OK.
  EXPECT_EQ(S_FALSE, m_chs->addUsersToSession(99, 1, &carl));
  EXPECT_EQ(S_FALSE, m_chs->respondToInvitation(99, LUM_CHS_EChatResponses_ACCEPTED));
  EXPECT_EQ(S_FALSE, m_chs->exitSession(99));
  EXPECT_EQ(S_OK, m_chs->changeSubject(99, const_cast<LPWSTR>(u"x")));
}

// The starter leaves before anyone answered: the invitees are sent CANCEL; once someone is
// present, EXIT.
TEST_F(Chs, ExitSendsCancelUntilSomeoneAccepted) {
  LUM_VREN_HUid bert = peer(), carl = peer();
  unsigned int both[] = {bert, carl};
  // Two sessions with the same invitees that differ in one point: Bert accepts the second. Any
  // difference in what Carl is sent must come from that.
  unsigned int first = 0, second = 0;
  ASSERT_EQ(S_OK, m_chs->createNewSession(2, both, nullptr, &first));
  ASSERT_EQ(S_OK, m_chs->createNewSession(2, both, nullptr, &second));
  std::string firstId = sessionId(first), secondId = sessionId(second);
  deliverBare(bert, CHS_EMsgType_ACCEPT, secondId);
  m_fake.clearSent();
  ASSERT_EQ(S_OK, m_chs->exitSession(first));
  ASSERT_EQ(S_OK, m_chs->exitSession(second));
  // Carl answered neither invitation, yet gets 13 for the first session and 6 for the second. The
  // choice depends on the session having a present member, not on the state of the receiver.
  EXPECT_EQ((std::vector<std::string>{"13 " + firstId, "6 " + secondId}), sentTo(carl));
  EXPECT_TRUE(users(first).empty());
  EXPECT_EQ(S_FALSE, m_chs->exitSession(first)) << "the session is gone";
}

TEST_F(Chs, ArrivalSendsSessionListAndProbe) {
  LUM_VREN_HUid bert = peer();
  unsigned int handle = 0;
  ASSERT_EQ(S_OK, m_chs->createNewSession(1, &bert, nullptr, &handle));
  m_chs->addTool(handle, LUM_CHS_EToolIds_WHITEBOARD);
  // Cleared before Carl arrives, because the arrival itself triggers the two messages checked
  // next.
  m_fake.clearSent();
  LUM_VREN_HUid carl = peer();
  auto sent = sentTo(carl);
  ASSERT_EQ(2u, sent.size());
  // Neither message belongs to a single session, so the envelope carries the placeholder id. The
  // session list, 16, goes out before the probe, 14.
  EXPECT_EQ("16 [Invalid Session]", sent[0]);
  EXPECT_EQ("14 [Invalid Session]", sent[1]);
  // Carl answers no probe and so gets the caption as text; Bert answered and gets the file.
  ASSERT_EQ(S_OK, m_chs->addUsersToSession(handle, 1, &carl));
  // Both accept, so both are present and the answer to the probe is the one difference between
  // them when the image is sent.
  deliverBare(bert, CHS_EMsgType_ACCEPT, sessionId(handle));
  deliverBare(carl, CHS_EMsgType_ACCEPT, sessionId(handle));
  deliverBare(bert, CHS_EMsgType_PROBE_REPLY, "[Invalid Session]");
  ASSERT_EQ(S_OK, m_chs->setNonImagePostfix(const_cast<LPWSTR>(u"(image)")));
  m_fake.clearSent();
  std::u16string image = mmstest::wide(m_files.str() + "/pic.png");
  write(m_files.str() + "/pic.png", "PNG");
  // The fake's count is compared with its value just before the call. One more means a single
  // offer, the one to Bert.
  int offers = m_fake.count("sendfiles");
  ASSERT_EQ(S_OK, m_chs->sendImage(handle, image.data(), const_cast<LPWSTR>(u"look")));
  EXPECT_EQ(offers + 1, m_fake.count("sendfiles"));
  EXPECT_TRUE(sentTo(bert).empty());
  auto texts = m_fake.sentTo(carl);
  ASSERT_EQ(1u, texts.size());
  LUM_CMessage message;
  message.push(texts[0].bytes.data(), unsigned(texts[0].bytes.size()));
  int type = 0;
  LUM_CString id, body;
  CHS_readEnvelope(message, type, id);
  CHS_readString(message, body);
  EXPECT_EQ(CHS_EMsgType_MESSAGE, type);
  // The caption, a space and the postfix set above. Peers without image support thus learn that a
  // picture was meant.
  EXPECT_EQ("look (image)", text(body));
  int count = 0;
  LPWSTR *files = nullptr;
  ASSERT_EQ(S_OK, m_chs->getSessionImages(handle, &count, &files));
  ASSERT_EQ(1, count);
  // An image sent from here is listed under the user's own path, not as a copy. Each string and
  // the array holding them are separate allocations: take() frees the string, the line below the
  // array.
  EXPECT_EQ(m_files.str() + "/pic.png", take(files[0]));
  CoTaskMemFree(files);
}

TEST_F(Chs, MethodErrors) {
  EXPECT_EQ(E_INVALIDARG, m_chs->sendMessage(5, const_cast<LPWSTR>(u"x")));
  EXPECT_EQ(E_INVALIDARG, m_chs->sendStatusMsg(5, const_cast<LPWSTR>(u"x")));
  EXPECT_EQ(E_INVALIDARG, m_chs->sendImage(5, const_cast<LPWSTR>(u"a.png"), nullptr));
  EXPECT_EQ(E_INVALIDARG, m_chs->setNonImagePostfix(nullptr));
  // Out parameters in this test start with values that cannot pass for a result, here 7, then a
  // pointer of 1 and a count of 3. The checks thus prove that the service overwrites them even
  // when it fails.
  unsigned int handle = 7;
  EXPECT_EQ(LUM_CHS_E_UNKNOWN_SESSION, m_chs->getSessionHandle(const_cast<LPWSTR>(u"nope"), &handle));
  EXPECT_EQ(0xFFFFFFFFu, handle);
  LPWSTR id = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(LUM_CHS_E_UNKNOWN_SESSION, m_chs->getSessionId(5, &id));
  EXPECT_EQ(nullptr, id);
  int count = 3;
  LUM_CHS_TPublicUserInfo *infos = nullptr;
  // An unknown session is an empty list and S_OK here, whereas getSessionImages answers S_FALSE
  // for it.
  EXPECT_EQ(S_OK, m_chs->getUserList(5, &count, &infos));
  EXPECT_EQ(0, count);
  LPWSTR *files = nullptr;
  EXPECT_EQ(S_FALSE, m_chs->getSessionImages(5, &count, &files));
  unsigned int made = 0;
  // A session without users is allowed. It is needed because the two calls below must fail for
  // their arguments, a null message and an empty path, and not for an unknown handle.
  ASSERT_EQ(S_OK, m_chs->createNewSession(0, nullptr, nullptr, &made));
  EXPECT_EQ(E_INVALIDARG, m_chs->sendMessage(made, nullptr));
  EXPECT_EQ(E_INVALIDARG, m_chs->sendImage(made, const_cast<LPWSTR>(u""), nullptr));
}

// Session folders count the day's sessions; the eleventh follows the tenth.
TEST_F(Chs, SessionFoldersCountTheDay) {
  std::string first;
  // Eleven is the smallest count that shows an ordering by text: "-9" sorts after "-10", so a
  // service taking the last name in order would arrive at 10 a second time. The sessions stay
  // open, so their folders remain to be counted.
  for (int i = 1; i <= 11; ++i) {
    unsigned int handle = 0;
    ASSERT_EQ(S_OK, m_chs->createNewSession(0, nullptr, nullptr, &handle));
    std::string dir = folder(handle);
    EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
    // The dash is part of the comparison: for the first session the last two characters must be
    // "-1", which a folder ending in "-11" would not match.
    std::string suffix = "-" + std::to_string(i);
    EXPECT_EQ(suffix, dir.substr(dir.size() - suffix.size())) << dir;
    EXPECT_NE(std::string::npos, dir.find("/history/Chats/Transcripts/"));
  }
}

// Images: taken only from a present participant of the named session, as one image file of a
// bounded size, stored under the service's own name; the sender's file is never deleted.
TEST_F(Chs, ImagesFromParticipantsOnly) {
  LUM_VREN_HUid bert = peer(), outsider = peer();
  unsigned int handle = 0;
  ASSERT_EQ(S_OK, m_chs->createNewSession(1, &bert, nullptr, &handle));
  std::string id = sessionId(handle);
  struct Case {
    const char *what;
    LUM_VREN_HUid sender;
    std::string session;
    std::vector<std::pair<std::string, bool>> items;
    unsigned int size;
    bool accepted;
  } cases[] = {
      {"invited, not present", bert, id, {{"a.png", false}}, 10, false},
  };
  // The denial shows as one more file control call on the fake. Bert has been invited but has not
  // accepted, and that is not enough to send an image.
  int controls = m_fake.count("filecontrol");
  offer(50, cases[0].sender, cases[0].session, cases[0].items, "x", cases[0].size);
  EXPECT_EQ(controls + 1, m_fake.count("filecontrol")) << "denied at once";
  deliverBare(bert, CHS_EMsgType_ACCEPT, id);
  // Bert is present from here on, so each row fails for the one thing it names. The size row is a
  // single byte above the limit.
  Case hostile[] = {
      {"outsider", outsider, id, {{"a.png", false}}, 10, false},
      {"unknown session", bert, "other", {{"a.png", false}}, 10, false},
      {"two files", bert, id, {{"a.png", false}, {"b.png", false}}, 10, false},
      {"not an image", bert, id, {{"run.sh", false}}, 10, false},
      {"too large", bert, id, {{"a.png", false}}, LUM_CHS_CService::MAX_IMAGE_BYTES + 1, false},
      {"a folder", bert, id, {{"dir", true}}, 10, false},
  };
  // Raised before each use, so the rows run as transfers 61 to 66 and a leftover entry of one
  // cannot answer for the next.
  unsigned int transfer = 60;
  for (const Case &c : hostile) {
    SCOPED_TRACE(c.what);
    clear();
    int before = m_fake.count("filecontrol");
    offer(++transfer, c.sender, c.session, c.items, "", c.size);
    EXPECT_EQ(before + 1, m_fake.count("filecontrol"));
    // A finished file is reported although the transfer was denied. The service has no place for
    // it and must delete it, without an event; the empty caption leaves nothing to show either.
    std::string stray = m_files.str() + "/stray.tmp";
    write(stray, "x");
    status(transfer, c.sender, true, 0, "a.png", stray, LUM_VREN_EFtStatus_FILE_FINISHED);
    EXPECT_FALSE(std::filesystem::exists(stray)) << "an unplaced file is the middleware's, removed";
    EXPECT_TRUE(events().empty());
  }
  // Only folders from a participant: denied, the caption shown.
  clear();
  // The same offer as the last row above, but with a caption. The words reach the client as a
  // plain message although the folder is denied.
  offer(80, bert, id, {{"dir", true}}, "words");
  EXPECT_EQ(std::vector<std::string>{ev("message", handle, bert, "words")}, events());

  // A good image lands in the session folder under a NEB name, byte for byte.
  clear();
  // The upper-case extension is on purpose: it must be recognised as an image and kept as written
  // in the stored name.
  offer(81, bert, id, {{"Photo.JPG", false}}, "cap");
  std::string arrived = m_files.str() + "/incoming.tmp";
  write(arrived, "jpeg bytes");
  status(81, bert, true, 0, "Photo.JPG", arrived, LUM_VREN_EFtStatus_FILE_FINISHED);
  ASSERT_EQ(std::vector<std::string>{ev("image", handle, bert, "cap")}, events());
  std::filesystem::path placed(m_sink->lastImage);
  EXPECT_EQ(folder(handle), placed.parent_path().string());
  // A search that starts at 0 and may not go further: the result is 0 exactly when the name begins
  // with NEB.
  EXPECT_EQ(0u, placed.filename().string().rfind("NEB", 0));
  EXPECT_EQ(".JPG", placed.extension().string());
  EXPECT_EQ("jpeg bytes", contents(placed.string()));
  // A failed one shows its caption.
  clear();
  offer(82, bert, id, {{"b.gif", false}}, "lost");
  // No path is given, since no file arrived. The caption comes from the offer, which the service
  // must keep until the transfer ends one way or the other.
  status(82, bert, true, 0, "b.gif", "", LUM_VREN_EFtStatus_FILE_ERROR);
  EXPECT_EQ(std::vector<std::string>{ev("message", handle, bert, "lost")}, events());

  // A sent image: the finished status on the sending side leaves the user's file alone, and so
  // does removing the session with logging off; received images and the folder go.
  std::string mine = m_files.str() + "/mine.png";
  write(mine, "mine");
  std::u16string wideMine = mmstest::wide(mine);
  ASSERT_EQ(S_OK, m_chs->sendImage(handle, wideMine.data(), nullptr));
  // The receiving flag is false here. The same status on a receiving transfer would have the file
  // moved or deleted, and this path is the user's original.
  status(1, bert, false, 0, "mine.png", mine, LUM_VREN_EFtStatus_FILE_FINISHED);
  EXPECT_TRUE(std::filesystem::exists(mine));
  // Asked before the session ends, because the handle leads to no folder afterwards.
  std::string dir = folder(handle);
  ASSERT_EQ(S_OK, m_chs->exitSession(handle));
  EXPECT_TRUE(std::filesystem::exists(mine));
  EXPECT_FALSE(std::filesystem::exists(placed));
  EXPECT_FALSE(std::filesystem::exists(dir));
}

// Every cut of every message a member can send reaches the service: nothing happens that a
// whole message would not have caused, and a whole message afterwards still works.
TEST_F(Chs, CutMessagesChangeNothing) {
  LUM_VREN_HUid inviter = peer(), member = peer();
  unsigned int handle = invited(inviter, "cut", {uid(LUM_VREN_HUID_LOCAL), uid(member)});
  ASSERT_EQ(S_OK, m_chs->respondToInvitation(handle, LUM_CHS_EChatResponses_ACCEPTED));
  // Makes the inviter present before the cuts start, so that the whole message at the end comes
  // from a participant.
  deliverBare(inviter, CHS_EMsgType_ACCEPT, "cut");
  CHS_TInvite invite;
  invite.members = {_T("a")};
  const LUM_CMessage messages[] = {
      CHS_writeInvite(_T("new"), invite),
      CHS_writeString(CHS_EMsgType_ADD_USER, _T("cut"), LUM_CString(uid(member).c_str())),
      CHS_writeString(CHS_EMsgType_MESSAGE, _T("cut"), _T("hello")),
      CHS_writeSessionList(CHS_TSessionList{{{_T("cut"), 3}}, {{_T("cut"), {1}}}}),
      CHS_writeJoined(_T("cut"), CHS_TToolSet{1}),
      CHS_writeToolAdded(_T("cut"), 1),
      CHS_writeSubject(_T("cut"), _T("Changed"), true),
  };
  clear();
  for (const LUM_CMessage &whole : messages) {
    std::vector<unsigned char> bytes(whole.data(), whole.data() + whole.size());
    // From 1 to one less than the length, so neither the whole message nor an empty one is sent.
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
      LUM_CMessage front, back;
      // `front` has lost its first bytes and `back` its last: of 10 bytes with a cut of 3, they
      // hold bytes 3 to 9 and 0 to 6. The envelope sits at the end, so `front` often keeps a valid
      // type and session over a damaged body, while `back` loses the type at once.
      front.push(bytes.data() + cut, unsigned(bytes.size() - cut));
      back.push(bytes.data(), unsigned(bytes.size() - cut));
      deliver(member, front);
      deliver(member, back);
    }
  }
  // Cuts that still hold a whole envelope may act as the shorter message they are: only
  // events a member's whole message could cause, in this session.
  for (const std::string &line : events())
    EXPECT_EQ(0u, line.rfind("status " + std::to_string(handle) + " " + std::to_string(member), 0)) << line;
  // None of the cut invitations may have created the session they name.
  unsigned int other = 0;
  EXPECT_EQ(LUM_CHS_E_UNKNOWN_SESSION, m_chs->getSessionHandle(const_cast<LPWSTR>(u"new"), &other));
  clear();
  deliver(inviter, CHS_writeString(CHS_EMsgType_MESSAGE, _T("cut"), _T("still fine")));
  EXPECT_EQ(std::vector<std::string>{ev("message", handle, inviter, "still fine")}, events());
}

// An invitation whose session id is no text (bytes that are no UTF-8, as a one-byte peer
// sends them) is refused; an id beyond ASCII that is text is found again by what the client
// was told, in either build.
TEST_F(Chs, SessionIdsThatAreNoTextAreRefused) {
  LUM_VREN_HUid inviter = peer();
  auto invite = [&](const std::string &idBytes) {
    CHS_TInvite content;
    content.uTimeout = 30;
    content.cSubject = _T("Topic");
    content.members.push_back(LUM_CString(uid(LUM_VREN_HUID_LOCAL).c_str()));
    // The id "X" is a single character, so its text takes sizeof(TCHAR) bytes and the number of
    // bytes to drop follows the build. A longer id here would need a different count.
    LUM_CMessage message = CHS_writeInvite(_T("X"), content);
    // The envelope's type and id go, and the id comes back as a one-byte peer writes it.
    message.dropN(1 + unsigned(sizeof(TCHAR)) + 7);
    // The id goes in before the type because a message is read from its end: the type byte pushed
    // last is the first thing the service takes off.
    testsupport::Wire id(1);
    id.str(idBytes).byte(CHS_EMsgType_INVITE);
    message.push(id.b.data(), unsigned(id.b.size()));
    deliver(inviter, message);
  };
  clear();
  // 0xB1 alone is a UTF-8 continuation byte without a lead byte. The next id breaks off a
  // three-byte sequence after two bytes, and the one accepted below completes it with 0xAC to
  // U+20AC, the euro sign.
  invite("S\xB1");
  invite("S\xE2\x82");
  EXPECT_TRUE(events().empty());
  // The refusal is silent: the inviter gets no answer and the client hears nothing.
  EXPECT_TRUE(m_fake.sentTo(inviter).empty());
  invite("S\xE2\x82\xAC");
  ASSERT_EQ(1u, events().size());
  unsigned int handle = 0xFFFFFFFF;
  ASSERT_EQ(S_OK, m_chs->getSessionHandle(const_cast<LPWSTR>(u"S\u20AC"), &handle));
  LPWSTR id = nullptr;
  ASSERT_EQ(S_OK, m_chs->getSessionId(handle, &id));
  EXPECT_EQ(u"S\u20AC", std::u16string(id));
  CoTaskMemFree(id);
}

// A client may end a session from any event it hears; the service finishes the message it
// was handling without touching the ended session.
TEST_F(Chs, SinkMayEndTheSessionFromAnEvent) {
  LUM_VREN_HUid inviter = peer(), member = peer();
  for (CHS_EMsgType ending : {CHS_EMsgType_JOINED, CHS_EMsgType_CANCEL, CHS_EMsgType_EXIT}) {
    SCOPED_TRACE(int(ending));
    std::string id = "reentry-" + std::to_string(int(ending));
    unsigned int handle = invited(inviter, id, {uid(LUM_VREN_HUID_LOCAL), uid(member)});
    // CANCEL is meant for an invitation not yet answered, so that round stays in the invited
    // state.
    if (ending != CHS_EMsgType_CANCEL) {
      ASSERT_EQ(S_OK, m_chs->respondToInvitation(handle, LUM_CHS_EChatResponses_ACCEPTED));
    }
    // An EXIT from somebody who is not in the session causes no event, so the inviter has to join
    // first or the hook would never run.
    if (ending == CHS_EMsgType_EXIT)
      deliver(inviter, CHS_writeJoined(LUM_CString(id.c_str()), CHS_TToolSet{}));
    clear();
    // The hook ends the session while the service is still inside the handling of the message. It
    // is removed right after the delivery, as it refers to variables of this loop round.
    m_sink->hook = [&](const std::string &) { m_chs->exitSession(handle); };
    LUM_CString sid(id.c_str());
    deliver(inviter, ending == CHS_EMsgType_JOINED ? CHS_writeJoined(sid, CHS_TToolSet{1, 2}) : CHS_writeBare(ending, sid));
    m_sink->hook = nullptr;
    // An undisturbed JOINED with two tools would give three events, one status and two tools. The
    // session ends during the first, so the count stops at 1.
    EXPECT_EQ(1u, events().size()) << "no tool events for the ended session";
    unsigned int found = 0;
    std::u16string wideId = mmstest::wide(id);
    EXPECT_EQ(LUM_CHS_E_UNKNOWN_SESSION, m_chs->getSessionHandle(wideId.data(), &found));
  }
  // The id is the one from the EXIT round, whose type is 6. The events were not cleared since, so
  // the count of 1 is that round's event and the late message added none.
  deliver(inviter, CHS_writeString(CHS_EMsgType_MESSAGE, _T("reentry-6"), _T("late")));
  EXPECT_EQ(1u, events().size());
}

// With logging on the session folder stays, and a transcript record names the participants.
TEST_F(Chs, TranscriptRecordWithLoggingOn) {
  // Turned on before the session is made, so that it is in force for the session's whole life.
  setLogging(true);
  LUM_VREN_HUid bert = peer(2, "Bert");
  unsigned int handle = 0;
  ASSERT_EQ(S_OK, m_chs->createNewSession(1, &bert, const_cast<LPWSTR>(u"Plans"), &handle));
  // Read while the session exists; after exitSession the handle is unknown.
  std::string dir = folder(handle);
  ASSERT_EQ(S_OK, m_chs->exitSession(handle));
  EXPECT_TRUE(std::filesystem::exists(dir));
  // saveHistory is called on the implementing class. The cast holds because the logger is an
  // object of this very process and no proxy.
  static_cast<CComObject<LUM_MMS_CTransactionLogger> *>(m_logger.p)->saveHistory(LUM_MMS_ETransactionType_CHAT);
  std::string document;
  std::string history = m_files.str() + "/history/Chats";
  std::string name = std::filesystem::path(dir).filename().string();
  // Joins all history files into one text and starts afresh on each try, so a half-written file
  // from an earlier look does not stay in `document`.
  auto readHistory = [&] {
    document.clear();
    for (const auto &entry : std::filesystem::directory_iterator(history))
      if (entry.path().extension() == ".xml")
        document += contents(entry.path().string());
    return document.find("Transcript.html") != std::string::npos;
  };
  // Polled, because the record need not be on file when saveHistory returns.
  EXPECT_TRUE(mmstest::eventually(readHistory));
  EXPECT_NE(std::string::npos, document.find("<Subject>Plans</Subject>")) << document;
  // Anna is the name SetUp gave this device, and Bert comes from the peer's membership record. He
  // is listed although he never accepted.
  EXPECT_NE(std::string::npos, document.find("<Participants>Anna, Bert</Participants>")) << document;
  // The path is relative to the Chats folder and uses the last part of the session folder's name,
  // so the history can be moved as a whole.
  EXPECT_NE(std::string::npos, document.find("<Transcript>Transcripts/" + name + "/Transcript.html</Transcript>"))
      << document;
}

} // namespace
