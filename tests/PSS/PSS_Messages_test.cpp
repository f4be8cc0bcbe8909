// The printer sharing messages on the wire: golden bytes of each of the twelve types in this
// width, built here by hand from the wire's rules, read back, and the readers fed whatever a
// peer can send.
#include "PSS_Messages.h"
#include "WireBytes.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using testsupport::wireitems::Bytes;
using testsupport::wireitems::tagged;
using testsupport::wireitems::I;
using testsupport::wireitems::U;
using testsupport::wireitems::S;
using testsupport::wireitems::join;

// Takes every byte still in the message, the type included, so a comparison with join() checks the
// exact wire form and not only what the readers make of it.
Bytes bytesOf(const LUM_CMessage &message) { return Bytes(message.data(), message.data() + message.size()); }

// Puts hand-built bytes into a message as they are. They must therefore already carry their tags,
// in push order, just as S, I, U and join lay them out.
LUM_CMessage messageOf(const Bytes &bytes) {
  LUM_CMessage message;
  if (!bytes.empty())
    message.push(bytes.data(), unsigned(bytes.size()));
  return message;
}

// Reading the type takes it off the end of the message, so this must run once, before the reader
// of the body. A failed read leaves -1 or fails the expectation.
int typeOf(LUM_CMessage &message) {
  int type = -1;
  EXPECT_EQ(0, PSS_readType(message, type));
  return type;
}

// The expected bytes stand in push order and are read back from the right: type 0, transaction 7,
// time-out 30, count 2, then the names.
TEST(PssMessages, RequestGoldenBytesAndReadBack) {
  PSS_TRequest request;
  request.transaction = 7;
  request.timeout = 30;
  request.names = {LUM_CString(_T("report.pdf")), LUM_CString(_T("notes.txt"))};
  // The last file is pushed first, so the receiver pops the first file first.
  EXPECT_EQ(join({S("notes.txt"), S("report.pdf"), I(2), I(30), U(7), I(0)}), bytesOf(PSS_writeRequest(request)));

  // Written afresh because the readers consume what they read, and this copy is to be emptied.
  LUM_CMessage message = PSS_writeRequest(request);
  ASSERT_EQ(PSS_EMsgType_REQUEST, typeOf(message));
  PSS_TRequest read;
  ASSERT_EQ(0, PSS_readRequest(message, read));
  EXPECT_EQ(7u, read.transaction);
  EXPECT_EQ(30, read.timeout);
  ASSERT_EQ(2u, read.names.size());
  EXPECT_TRUE(read.names[0] == LUM_CString(_T("report.pdf")));
  EXPECT_TRUE(read.names[1] == LUM_CString(_T("notes.txt")));
  // Nothing may be left over: the reader takes exactly the values the writer pushed.
  EXPECT_EQ(0u, message.size());
}

// The two transactions differ, 7 and 42, so a writer and reader that swapped the requester's id
// with the printer's would still fail against the hand-built bytes.
TEST(PssMessages, ReplyAndFileNotSentGoldenBytesAndReadBack) {
  PSS_TReply reply;
  reply.reply = 1;
  reply.requesterTransaction = 7;
  reply.printerTransaction = 42;
  EXPECT_EQ(join({I(1), U(7), U(42), I(1)}), bytesOf(PSS_writeReply(reply)));
  LUM_CMessage message = PSS_writeReply(reply);
  ASSERT_EQ(PSS_EMsgType_REPLY, typeOf(message));
  PSS_TReply read;
  ASSERT_EQ(0, PSS_readReply(message, read));
  EXPECT_EQ(1, read.reply);
  EXPECT_EQ(7u, read.requesterTransaction);
  EXPECT_EQ(42u, read.printerTransaction);

  EXPECT_EQ(join({S("a.doc"), I(3), U(42), I(3)}), bytesOf(PSS_writeFileNotSent(_T("a.doc"), 3, 42)));
  LUM_CMessage notSent = PSS_writeFileNotSent(_T("a.doc"), 3, 42);
  ASSERT_EQ(PSS_EMsgType_FILE_NOT_SENT, typeOf(notSent));
  LUM_CString name;
  // The outputs start at values other than the expected 3 and 42, so a reader that reports success
  // without filling them is caught.
  int index = -1;
  unsigned int transaction = 0;
  ASSERT_EQ(0, PSS_readFileNotSent(notSent, name, index, transaction));
  EXPECT_TRUE(name == LUM_CString(_T("a.doc")));
  EXPECT_EQ(3, index);
  EXPECT_EQ(42u, transaction);
}

// The nine types here share two layouts: four carry a file index and a transaction, five only a
// transaction. One writer and reader pair serves each group, and the type alone tells its members
// apart.
TEST(PssMessages, StatusAndIdMessagesGoldenBytesAndReadBack) {
  for (int type : {PSS_EMsgType_FILE_TRANSFERRED, PSS_EMsgType_PRINTING, PSS_EMsgType_PRINT_COMPLETE,
                   PSS_EMsgType_PRINT_FAIL}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(join({I(2), U(9), I(type)}), bytesOf(PSS_writeFileStatus(type, 2, 9)));
    LUM_CMessage message = PSS_writeFileStatus(type, 2, 9);
    EXPECT_EQ(type, typeOf(message));
    int value = -1;
    unsigned int transaction = 0;
    ASSERT_EQ(0, PSS_readFileStatus(message, value, transaction));
    EXPECT_EQ(2, value);
    EXPECT_EQ(9u, transaction);
  }
  // The id 0xFFFFFFFE is above INT_MAX, so it shows that the full unsigned range survives the
  // trip.
  for (int type : {PSS_EMsgType_ACL_REFUSED, PSS_EMsgType_PEER_FILE_ERROR, PSS_EMsgType_CANCEL,
                   PSS_EMsgType_JOB_DONE, PSS_EMsgType_NEXT_FILE}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(join({U(0xFFFFFFFEu), I(type)}), bytesOf(PSS_writeId(type, 0xFFFFFFFEu)));
    LUM_CMessage message = PSS_writeId(type, 0xFFFFFFFEu);
    EXPECT_EQ(type, typeOf(message));
    unsigned int transaction = 0;
    ASSERT_EQ(0, PSS_readId(message, transaction));
    EXPECT_EQ(0xFFFFFFFEu, transaction);
  }
}

// A count the body cannot hold, or one beyond what a request may name, is refused before a
// single name is read.
TEST(PssMessages, RequestCountsAPeerCanSend) {
  // count is what the message claims and names is how many strings the body really holds. "beyond
  // the bytes" claims 5 with 2 present, while "one more than the most" is truthful and fails on
  // the limit alone.
  struct Case {
    const char *what;
    int count;
    int names;
    bool valid;
  } cases[] = {
      {"one", 1, 1, true},           {"the most", PSS_MAX_REQUEST_FILES, PSS_MAX_REQUEST_FILES, true},
      {"none", 0, 0, false},         {"negative", -1, 1, false},
      {"one more than the most", PSS_MAX_REQUEST_FILES + 1, PSS_MAX_REQUEST_FILES + 1, false},
      {"a million", 1000000, 2, false}, {"beyond the bytes", 5, 2, false},
      {"the largest", INT_MAX, 1, false}, {"the smallest", INT_MIN, 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes body;
    for (int i = 0; i < c.names; ++i)
      body = join({body, S("f" + std::to_string(i) + ".txt")});
    // No type is pushed, because PSS_readRequest expects it to have been taken off already.
    LUM_CMessage message = messageOf(join({body, I(c.count), I(30), U(7)}));
    PSS_TRequest request;
    EXPECT_EQ(c.valid ? 0 : PSS_ERR_MALFORMED, PSS_readRequest(message, request));
    // A refused request must leave the list of names empty, so no caller can act on part of it.
    EXPECT_EQ(c.valid ? size_t(c.count) : 0u, request.names.size());
  }
}

// Every cut of every message, a wrong tag and an empty body: an error, never a read past the
// end.
TEST(PssMessages, CutAndMistypedMessagesAreRefused) {
  PSS_TRequest request;
  request.transaction = 7;
  request.timeout = 30;
  request.names = {LUM_CString(_T("report.pdf"))};
  PSS_TReply reply;
  // The position in this list is the kind the switch below reads by. A message added here needs
  // its own case there, or it falls to the reader of ids.
  std::vector<Bytes> whole = {bytesOf(PSS_writeRequest(request)), bytesOf(PSS_writeReply(reply)),
                              bytesOf(PSS_writeFileNotSent(_T("a.doc"), 0, 1)),
                              bytesOf(PSS_writeFileStatus(PSS_EMsgType_PRINTING, 0, 1)),
                              bytesOf(PSS_writeId(PSS_EMsgType_CANCEL, 1))};
  for (size_t kind = 0; kind < whole.size(); ++kind) {
    // Cut 0 drops one byte and the last cut drops them all, so a message of n bytes is tried with
    // n-1 down to 0 bytes left.
    for (size_t cut = 0; cut < whole[kind].size(); ++cut) {
      SCOPED_TRACE(std::to_string(kind) + " cut at " + std::to_string(cut));
      // Cut from the front: the pops come from the end, so the last value read is the one cut.
      LUM_CMessage message = messageOf(Bytes(whole[kind].begin() + long(cut) + 1, whole[kind].end()));
      int type = -1;
      // Once the cut reaches into the type there is no body to read, and the failure here is
      // already the refusal wanted.
      if (PSS_readType(message, type) != 0)
        continue;
      PSS_TRequest r;
      PSS_TReply y;
      LUM_CString name;
      int value = 0;
      unsigned int id = 0;
      int result = 0;
      switch (kind) {
      case 0: result = PSS_readRequest(message, r); break;
      case 1: result = PSS_readReply(message, y); break;
      case 2: result = PSS_readFileNotSent(message, name, value, id); break;
      case 3: result = PSS_readFileStatus(message, value, id); break;
      default: result = PSS_readId(message, id); break;
      }
      // The type was still whole, so the missing bytes belong to the body and its reader has to
      // notice.
      EXPECT_EQ(PSS_ERR_MALFORMED, result);
    }
  }
  LUM_CMessage empty;
  int type = 0;
  EXPECT_EQ(PSS_ERR_MALFORMED, PSS_readType(empty, type));
  // Reading the id takes the 7 off and leaves only the string. The next reader wants a transaction
  // first and meets a value of another kind.
  LUM_CMessage mistyped = messageOf(join({S("x"), U(7)}));
  unsigned int id = 0;
  LUM_CString name;
  int index = 0;
  EXPECT_EQ(0, PSS_readId(mistyped, id));
  EXPECT_EQ(PSS_ERR_MALFORMED, PSS_readFileNotSent(mistyped, name, index, id));
  // A string whose count promises more characters than the body holds.
  LUM_CMessage overlong = messageOf(join({Bytes{'a', 'b'}, U(1000), Bytes{1, 's'}, I(1), U(3)}));
  // Transaction 3 and index 1 read well. The failure comes at the name, whose count of 1000 faces
  // two characters.
  EXPECT_EQ(PSS_ERR_MALFORMED, PSS_readFileNotSent(overlong, name, index, id));
}

} // namespace
