// The chat messages on the wire: golden bytes of every type in this build's width (the expected
// bytes are built by hand here, not by the message class), the invitation read as peers of each
// version send it, and the readers fed whatever a peer can send.
#include "CHS_Messages.h"
#include "WireBytes.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> bytesOf(const LUM_CMessage &message) {
  return std::vector<unsigned char>(message.data(), message.data() + message.size());
}

LUM_CMessage messageOf(const std::vector<unsigned char> &bytes) {
  LUM_CMessage message;
  // An empty vector may have a null data pointer, so nothing is pushed and the message stays as
  // constructed.
  if (!bytes.empty())
    message.push(bytes.data(), unsigned(bytes.size()));
  return message;
}

// Turns a string into narrow characters, so that the expectations can be plain literals whichever
// width the build uses.
std::string text(const LUM_CString &value) { return std::string(static_cast<const char *>(value.mb_str())); }

using testsupport::Wire;

const char *const kS = "S1";
// The id expected on the wire for messages that belong to no session. It is spelled out instead of
// taken from CHS_NO_SESSION, so that a change to that constant shows up as a failure.
const std::string kNone = "[Invalid Session]";

// The bytes stand in the order of pushing, the reverse of reading: the type comes last and the
// session id just before it. In INVITE the members go in from last to first, b then a, followed by
// their count 2, the subject, the flag and the time-out, so a reader meets the time-out first and
// the members last, in their original order. The caption row has neither id nor type.
TEST(ChsMessages, GoldenBytesOfEveryType) {
  CHS_TInvite invite;
  invite.uTimeout = 30;
  invite.bMultiParticipants = 1;
  invite.cSubject = _T("Hi");
  invite.members = {_T("a"), _T("b")};
  // The tool part lies deepest: tool ids 1 and 2, their count 2, the session S1 and the number of
  // such entries, 1. Above it come the sessions, each as its number and then its id, and their
  // count 2. A reader therefore has all sessions before it meets any tools.
  CHS_TSessionList list;
  list.sessions = {{_T("S1"), 3}, {_T("S2"), 0}};
  list.tools = {{_T("S1"), {1, 2}}};
  struct Case {
    const char *what;
    LUM_CMessage message;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"INVITE", CHS_writeInvite(_T("S1"), invite),
       Wire().str("b").str("a").i32(2).str("Hi").i32(1).u32(30).str(kS).byte(1).b},
      {"INVITE_PENDING", CHS_writeBare(CHS_EMsgType_INVITE_PENDING, _T("S1")), Wire().str(kS).byte(2).b},
      {"ACCEPT", CHS_writeBare(CHS_EMsgType_ACCEPT, _T("S1")), Wire().str(kS).byte(3).b},
      {"DENY", CHS_writeBare(CHS_EMsgType_DENY, _T("S1")), Wire().str(kS).byte(4).b},
      {"TIMEOUT", CHS_writeBare(CHS_EMsgType_TIMEOUT, _T("S1")), Wire().str(kS).byte(5).b},
      {"EXIT", CHS_writeBare(CHS_EMsgType_EXIT, _T("S1")), Wire().str(kS).byte(6).b},
      {"ADD_USER", CHS_writeString(CHS_EMsgType_ADD_USER, _T("S1"), _T("u-1")), Wire().str("u-1").str(kS).byte(7).b},
      {"MESSAGE", CHS_writeString(CHS_EMsgType_MESSAGE, _T("S1"), _T("hello")), Wire().str("hello").str(kS).byte(8).b},
      {"JOINED", CHS_writeJoined(_T("S1"), CHS_TToolSet{2, 0}), Wire().byte(0).byte(2).i32(2).str(kS).byte(9).b},
      {"STATUS_MESSAGE", CHS_writeString(CHS_EMsgType_STATUS_MESSAGE, _T("S1"), _T("away")),
       Wire().str("away").str(kS).byte(10).b},
      {"BUSY_TYPING", CHS_writeBare(CHS_EMsgType_BUSY_TYPING, _T("S1")), Wire().str(kS).byte(11).b},
      {"IDLE", CHS_writeBare(CHS_EMsgType_IDLE, _T("S1")), Wire().str(kS).byte(12).b},
      {"CANCEL", CHS_writeBare(CHS_EMsgType_CANCEL, _T("S1")), Wire().str(kS).byte(13).b},
      {"PROBE", CHS_writeBare(CHS_EMsgType_PROBE, CHS_NO_SESSION), Wire().str(kNone).byte(14).b},
      {"PROBE_REPLY", CHS_writeBare(CHS_EMsgType_PROBE_REPLY, CHS_NO_SESSION), Wire().str(kNone).byte(15).b},
      {"SESSION_LIST", CHS_writeSessionList(list),
       Wire().byte(1).byte(2).i32(2).str("S1").i32(1).i32(3).str("S1").i32(0).str("S2").i32(2).str(kNone).byte(16).b},
      {"TOOL_ADDED", CHS_writeToolAdded(_T("S1"), 1), Wire().byte(1).str(kS).byte(18).b},
      {"SUBJECT", CHS_writeSubject(_T("S1"), _T("New"), true), Wire().byte(1).str("New").str(kS).byte(19).b},
      {"caption", CHS_writeCaption(_T("look")), Wire().str("look").b},
  };
  // EXPECT lets the loop go on, so one run shows each type whose bytes differ, by its label.
  for (const Case &c : cases)
    EXPECT_EQ(c.bytes, bytesOf(c.message)) << c.what;
}

// A session id goes to the client as a wide string and comes back from it: one that is no text
// in its width drops the message; any text is taken, in either width.
TEST(ChsMessages, SessionIdsThatCannotReachTheClientUnchangedAreRefused) {
  // Builds the id string by hand, since the rows need characters that a normal string would not
  // hold: the characters, their count, the width byte and the letter s. The type on top is a known
  // one in each row, so a refusal comes from the id.
  auto envelope = [](unsigned char width, const std::vector<unsigned char> &characters, unsigned int count) {
    Wire wire(width);
    wire.b = characters;
    wire.u32(count);
    wire.b.push_back(width);
    wire.b.push_back('s');
    wire.byte(CHS_EMsgType_INVITE);
    return messageOf(wire.b);
  };
  // The count is in characters of the given width, not in bytes: the surrogate pair row has 6
  // bytes and a count of 3. Wide characters are little-endian, so AC 20 is U+20AC, the euro sign,
  // which in UTF-8 is E2 82 AC; the cut row lacks the last of these bytes. 00 D8 is the high
  // surrogate D800 without a partner, while D83D and DE00 form a pair. C0 AF would decode to the
  // slash 2F, which UTF-8 allows only as one byte.
  struct Case {
    const char *what;
    unsigned char width;
    std::vector<unsigned char> characters;
    unsigned int count;
    bool taken;
  } cases[] = {
      {"narrow, a byte that is no UTF-8", 1, {'S', 0xB1}, 2, false},
      {"narrow, a cut sequence", 1, {'S', 0xE2, 0x82}, 3, false},
      {"narrow, the euro sign", 1, {'S', 0xE2, 0x82, 0xAC}, 4, true},
      {"wide, a lone surrogate", 2, {'S', 0, 0x00, 0xD8}, 2, false},
      {"wide, a surrogate pair", 2, {'S', 0, 0x3D, 0xD8, 0x00, 0xDE}, 3, true},
      {"narrow, an overlong slash", 1, {'S', 0xC0, 0xAF}, 3, false},
      {"wide, the euro sign", 2, {'S', 0, 0xAC, 0x20}, 2, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LUM_CMessage message = envelope(c.width, c.characters, c.count);
    int type = 0;
    LUM_CString id;
    EXPECT_EQ(c.taken ? 0 : CHS_ERR_MALFORMED, CHS_readEnvelope(message, type, id));
    // A refused id must not be left behind in the output either.
    EXPECT_EQ(c.taken, !text(id).empty());
  }
}

// A peer of the other width writes its strings with two-byte (or one-byte) characters: they
// read the same.
TEST(ChsMessages, MessagesOfEitherWidthRead) {
  for (unsigned char width : {1, 2}) {
    SCOPED_TRACE(int(width));
    LUM_CMessage invite = messageOf(Wire(width).str("b").i32(1).str("Hi").i32(0).u32(30).str("S1").byte(1).b);
    int type = 0;
    LUM_CString id;
    // The envelope has to be read first: it takes the type and the session id off the end, and
    // only then do the fields of the message lie on top for their own reader.
    ASSERT_EQ(0, CHS_readEnvelope(invite, type, id));
    EXPECT_EQ("S1", text(id));
    CHS_TInvite read;
    ASSERT_EQ(0, CHS_readInvite(invite, 0x10002, read));
    EXPECT_EQ("Hi", text(read.cSubject));
    ASSERT_EQ(1u, read.members.size());
    EXPECT_EQ("b", text(read.members[0]));
    LUM_CMessage message = messageOf(Wire(width).str("hello").str("S1").byte(8).b);
    LUM_CString body;
    ASSERT_EQ(0, CHS_readEnvelope(message, type, id));
    ASSERT_EQ(0, CHS_readString(message, body));
    EXPECT_EQ("hello", text(body));
  }
}

// What a reader takes of a full invitation depends on the sender's version.
TEST(ChsMessages, InvitationReadBySenderVersion) {
  CHS_TInvite sent;
  sent.uTimeout = 45;
  sent.bMultiParticipants = 1;
  sent.cSubject = _T("Plan");
  sent.members = {_T("first"), _T("second")};
  struct Case {
    unsigned int version;
    const char *subject;
    bool members;
  } cases[] = {{0x10000, "", false}, {0x10001, "Plan", false}, {0x10002, "Plan", true}, {0x20000, "Plan", true}};
  // Each row reads the same full bytes, so differences come from the version alone. The subject
  // counts from 0x10001 on and the members from 0x10002 on, and a later version such as 0x20000
  // still gets both.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    LUM_CMessage message = CHS_writeInvite(_T("S1"), sent);
    int type = 0;
    LUM_CString id;
    ASSERT_EQ(0, CHS_readEnvelope(message, type, id));
    EXPECT_EQ(CHS_EMsgType_INVITE, type);
    EXPECT_EQ("S1", text(id));
    CHS_TInvite read;
    ASSERT_EQ(0, CHS_readInvite(message, c.version, read));
    EXPECT_EQ(45u, read.uTimeout);
    EXPECT_EQ(1, read.bMultiParticipants);
    EXPECT_EQ(c.subject, text(read.cSubject));
    // The flag keeps an invitation that brought no member list apart from one whose list is empty.
    EXPECT_EQ(c.members, read.bHasMembers);
    if (c.members) {
      ASSERT_EQ(2u, read.members.size());
      EXPECT_EQ("first", text(read.members[0]));
      EXPECT_EQ("second", text(read.members[1]));
    }
  }
  // What a 1.0 peer really sends: the time-out and the flag alone.
  LUM_CMessage old = messageOf(Wire().i32(0).u32(20).b);
  CHS_TInvite read;
  ASSERT_EQ(0, CHS_readInvite(old, 0x10000, read));
  EXPECT_EQ(20u, read.uTimeout);
  EXPECT_EQ(0, read.bMultiParticipants);
}

TEST(ChsMessages, ListsAndToolsReadBack) {
  std::vector<unsigned char> tools;
  LUM_CMessage joined = CHS_writeJoined(_T("S1"), CHS_TToolSet{0, 1, 2});
  int type = 0;
  LUM_CString id;
  ASSERT_EQ(0, CHS_readEnvelope(joined, type, id));
  ASSERT_EQ(0, CHS_readJoined(joined, tools));
  // The set is written in ascending order, 0, 1, 2, and read from the end.
  EXPECT_EQ((std::vector<unsigned char>{2, 1, 0}), tools) << "taken in descending order";

  CHS_TSessionList list;
  list.sessions = {{_T("A"), 3}, {_T("B"), 0}};
  list.tools = {{_T("A"), {1}}};
  LUM_CMessage message = CHS_writeSessionList(list);
  ASSERT_EQ(0, CHS_readEnvelope(message, type, id));
  EXPECT_EQ(text(CHS_NO_SESSION), text(id));
  CHS_TSessionList read;
  ASSERT_EQ(0, CHS_readSessionList(message, read));
  ASSERT_EQ(2u, read.sessions.size());
  // The sessions come back reversed for the same reason: A was pushed first and B last.
  EXPECT_EQ("B", text(read.sessions[0].first));
  EXPECT_EQ(0, read.sessions[0].second);
  EXPECT_EQ("A", text(read.sessions[1].first));
  EXPECT_EQ(3, read.sessions[1].second);
  ASSERT_EQ(1u, read.tools.size());
  EXPECT_EQ((std::vector<unsigned char>{1}), read.tools[0].second);

  // An older sender's list ends after the sessions; JOINED without tools.
  LUM_CMessage older = messageOf(Wire().i32(3).str("A").i32(1).b);
  // The record still holds two sessions and a tool entry from the read before, so these checks
  // also show that the reader replaces old content instead of adding to it.
  ASSERT_EQ(0, CHS_readSessionList(older, read));
  EXPECT_EQ(1u, read.sessions.size());
  EXPECT_TRUE(read.tools.empty());
  LUM_CMessage bare;
  // A message without any bytes is a valid JOINED here, not an error, and the three tools left
  // from above must be gone.
  EXPECT_EQ(0, CHS_readJoined(bare, tools));
  EXPECT_TRUE(tools.empty());

  LUM_CMessage subject = CHS_writeSubject(_T("S1"), _T("Topic"), false);
  ASSERT_EQ(0, CHS_readEnvelope(subject, type, id));
  LUM_CString topic;
  // Starts as true, so that the false expected below can only come from the reader.
  bool changed = true;
  ASSERT_EQ(0, CHS_readSubject(subject, topic, changed));
  EXPECT_EQ("Topic", text(topic));
  EXPECT_FALSE(changed);
}

// Every way a peer can cut a message: from the front (fields missing) and from the back
// (the type and session id damaged). Nothing may read outside the bytes; the reader answers
// with a record or an error, never a half-filled record that claims success.
TEST(ChsMessages, EveryCutOfEveryMessageIsSafe) {
  CHS_TInvite invite;
  invite.uTimeout = 30;
  invite.cSubject = _T("Hi");
  invite.members = {_T("a"), _T("b")};
  CHS_TSessionList list;
  list.sessions = {{_T("S1"), 3}};
  list.tools = {{_T("S1"), {1}}};
  const LUM_CMessage messages[] = {
      CHS_writeInvite(_T("S1"), invite),        CHS_writeJoined(_T("S1"), CHS_TToolSet{0, 1}),
      CHS_writeSessionList(list),               CHS_writeSubject(_T("S1"), _T("T"), true),
      CHS_writeToolAdded(_T("S1"), 1),          CHS_writeString(CHS_EMsgType_MESSAGE, _T("S1"), _T("text")),
  };
  for (const LUM_CMessage &whole : messages) {
    std::vector<unsigned char> bytes = bytesOf(whole);
    // The cuts run from one byte to all but one, so neither the whole message nor an empty one
    // occurs. A cut at the front removes what was pushed first and is read last, leaving the type
    // and id readable for a while; a cut at the back hits the type at once.
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
      for (bool front : {true, false}) {
        std::vector<unsigned char> part = front ? std::vector<unsigned char>(bytes.begin() + long(cut), bytes.end())
                                                : std::vector<unsigned char>(bytes.begin(), bytes.end() - long(cut));
        LUM_CMessage message = messageOf(part);
        int type = 0;
        LUM_CString id;
        // A refused envelope is a correct outcome, and there is nothing further to read.
        if (CHS_readEnvelope(message, type, id) != 0)
          continue;
        CHS_TInvite readInvite;
        if (type == CHS_EMsgType_INVITE) {
          // At this version the reader needs the members too, which lie at the very front, so an
          // invitation with any byte missing there has to fail, and without handing out the
          // members it did read.
          EXPECT_NE(0, CHS_readInvite(message, 0x10002, readInvite)) << "cut " << cut;
          EXPECT_TRUE(readInvite.members.empty());
        }
        std::vector<unsigned char> tools;
        CHS_TSessionList readList;
        LUM_CString textValue;
        bool changed = false;
        unsigned char tool = 0;
        switch (type) {
        case CHS_EMsgType_JOINED:
          CHS_readJoined(message, tools);
          // Some cuts may still read successfully, so the result code is not checked. The bound is
          // what the whole message held: two tools here, and one session for the list below.
          EXPECT_LE(tools.size(), 2u);
          break;
        case CHS_EMsgType_SESSION_LIST:
          CHS_readSessionList(message, readList);
          EXPECT_LE(readList.sessions.size(), 1u);
          break;
        case CHS_EMsgType_SUBJECT:
          CHS_readSubject(message, textValue, changed);
          break;
        case CHS_EMsgType_TOOL_ADDED:
          CHS_readToolAdded(message, tool);
          break;
        // Takes the string messages and also an INVITE, whose remaining bytes after the failed
        // read are then read as a string.
        default:
          CHS_readString(message, textValue);
          break;
        }
      }
    }
  }
}

TEST(ChsMessages, HostileCountsAndToolsAreRefused) {
  // Two negative counts, the largest int, which would overflow or exhaust memory if used as a
  // size, and 1000, a harmless number that still exceeds the single item present in each message
  // below.
  const int counts[] = {INT_MIN, -1, INT_MAX, 1000};
  for (int count : counts) {
    SCOPED_TRACE(count);
    LUM_CMessage invite = messageOf(Wire().str("only").i32(count).str("Hi").i32(1).u32(30).b);
    CHS_TInvite readInvite;
    EXPECT_NE(0, CHS_readInvite(invite, 0x10002, readInvite));
    EXPECT_TRUE(readInvite.members.empty());

    LUM_CMessage joined = messageOf(Wire().byte(1).i32(count).b);
    std::vector<unsigned char> tools;
    EXPECT_NE(0, CHS_readJoined(joined, tools));
    EXPECT_TRUE(tools.empty());

    LUM_CMessage list = messageOf(Wire().i32(3).str("A").i32(count).b);
    CHS_TSessionList readList;
    EXPECT_NE(0, CHS_readSessionList(list, readList));
    EXPECT_TRUE(readList.sessions.empty());

    // A hostile tool part leaves the sessions standing.
    LUM_CMessage tail = messageOf(Wire().byte(1).i32(count).str("A").i32(1).i32(3).str("A").i32(1).b);
    ASSERT_EQ(0, CHS_readSessionList(tail, readList));
    EXPECT_EQ(1u, readList.sessions.size());
    EXPECT_TRUE(readList.tools.empty());
  }
  // Tool ids beyond the known ones are left out; a TOOL_ADDED with one is refused.
  LUM_CMessage joined = messageOf(Wire().byte(200).byte(1).i32(2).b);
  std::vector<unsigned char> tools;
  ASSERT_EQ(0, CHS_readJoined(joined, tools));
  // The count of 2 is honest and both ids are consumed; 200 is skipped without making the read
  // fail.
  EXPECT_EQ((std::vector<unsigned char>{1}), tools);
  LUM_CMessage added = messageOf(Wire().byte(200).b);
  // Starts at 9, so the 0 expected below shows that the reader resets its output even when it
  // refuses the id.
  unsigned char tool = 9;
  EXPECT_EQ(CHS_ERR_UNKNOWN_TOOL, CHS_readToolAdded(added, tool));
  EXPECT_EQ(0, tool);
  LUM_CMessage empty;
  int type = 0;
  LUM_CString id;
  EXPECT_NE(0, CHS_readEnvelope(empty, type, id));
}

} // namespace
