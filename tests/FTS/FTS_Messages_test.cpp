// The file transfer messages and transfer headers on the wire: golden bytes of each width,
// built here by hand from the wire's rules, and the readers fed whatever a peer can send.
#include "FTS_Messages.h"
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
using testsupport::wireitems::V;
using testsupport::wireitems::B;
using testsupport::wireitems::S;
using testsupport::wireitems::join;

// Copies the body in push order, oldest byte first, without popping, so the message can still be
// read after the comparison.
Bytes bytesOf(const LUM_CMessage &message) { return Bytes(message.data(), message.data() + message.size()); }

// The reverse of bytesOf: the bytes become the body as they stand, so the last byte given is the
// first a reader meets.
LUM_CMessage messageOf(const Bytes &bytes) {
  LUM_CMessage message;
  // The data pointer of an empty vector may be null, so an empty body pushes nothing.
  if (!bytes.empty())
    message.push(bytes.data(), unsigned(bytes.size()));
  return message;
}

// A fixed date and time, with only the second left to the caller as a mark that tells entries
// apart after reading. The folder flag sets both isDir and hasSubFolder. The status is not set
// here, and entryBytes expects 0 for it on the wire.
FTS_TListEntry entry(const char *name, bool folder, unsigned long size, unsigned int second) {
  FTS_TListEntry e;
  e.name = LUM_CString(name);
  e.isDir = folder ? 1 : 0;
  e.hasSubFolder = folder ? 1 : 0;
  e.size = size;
  e.year = 2026;
  e.month = 12;
  e.day = 13;
  e.hour = 2;
  e.minute = 30;
  e.second = second;
  return e;
}

// The bytes expected for entry() called with the same arguments, so the two must change together.
// The fields stand in push order, the second first and the name last; a reader pops from the end
// and gets the name first. The size is written with V, the other numbers with U.
Bytes entryBytes(const char *name, bool folder, unsigned int size, unsigned int second) {
  return join({U(second), U(30), U(2), U(13), U(12), U(2026), V(size), B(folder ? 1 : 0), I(0), B(folder ? 1 : 0),
               S(name)});
}

// An entry whose status (an int, after the has-subfolder byte) is the given value.
Bytes statusEntry(int status) {
  // The status goes in as a raw int, so values outside the enumeration can be sent as well: the
  // tests below use 3 and -1, which must fail, and 2, which must read.
  return join({U(1), U(30), U(2), U(13), U(12), U(2026), V(1), B(0), I(status), B(0), S("a")});
}

// Checks each request twice: the exact bytes its writer makes, then the values its reader gets
// back. A mistake made alike in writer and reader would pass the second check but not the first.
TEST(FtsMessages, RequestsGoldenBytesAndReadBack) {
  EXPECT_EQ(join({B(1), S("\\Docs"), I(0)}), bytesOf(FTS_writeListRequest(true, _T("\\Docs"))));
  // The names keep the order given, followed by their count 2 and the type 1. The count lies above
  // the names because the reader has to know it before it pops them.
  EXPECT_EQ(join({S("\\a.txt"), S("\\b.txt"), I(2), I(1)}),
            bytesOf(FTS_writeGetFiles({LUM_CString(_T("\\a.txt")), LUM_CString(_T("\\b.txt"))})));

  LUM_CMessage request = FTS_writeListRequest(true, _T("\\Docs"));
  int type = -1;
  LUM_CString folder;
  unsigned char foldersOnly = 0;
  // FTS_readType must come first: the type is the last value pushed, and taking it off uncovers
  // the part that FTS_readListRequest reads.
  ASSERT_EQ(0, FTS_readType(request, type));
  EXPECT_EQ(FTS_EMsgType_LIST_REQUEST, type);
  ASSERT_EQ(0, FTS_readListRequest(request, folder, foldersOnly));
  EXPECT_TRUE(folder == _T("\\Docs"));
  EXPECT_EQ(1, foldersOnly);

  LUM_CMessage get = FTS_writeGetFiles({LUM_CString(_T("\\a.txt")), LUM_CString(_T("\\b.txt"))});
  std::vector<LUM_CString> names;
  ASSERT_EQ(0, FTS_readType(get, type));
  EXPECT_EQ(FTS_EMsgType_GET_FILES, type);
  ASSERT_EQ(0, FTS_readGetFiles(get, names));
  ASSERT_EQ(2u, names.size());
  // Popped last file first.
  EXPECT_TRUE(names[0] == _T("\\b.txt"));
  EXPECT_TRUE(names[1] == _T("\\a.txt"));
}

// Both listing types share one layout apart from the progress value, so one loop checks them with
// the same header and entries.
TEST(FtsMessages, ListingsGoldenBytesAndReadBack) {
  for (int type : {FTS_EMsgType_LIST_REPLY, FTS_EMsgType_LIST_PART}) {
    SCOPED_TRACE(type);
    LUM_CMessage message;
    FTS_pushListEntry(message, entry("b.txt", false, 5, 7));
    // Entries go in before the header, so the header is on top when the peer reads. "Sub" is
    // pushed last and therefore comes back first.
    FTS_pushListEntry(message, entry("Sub", true, 0, 9));
    FTS_TListHeader header;
    header.type = type;
    header.progress = 40;
    header.count = 2;
    header.status = 0;
    header.listed = 1;
    header.foldersOnly = 0;
    header.shownFolder = _T("\\");
    header.writeable = 1;
    FTS_pushListHeader(message, header);
    Bytes expected = join({entryBytes("b.txt", false, 5, 7), entryBytes("Sub", true, 0, 9), B(1), S("\\"), B(0), B(1),
                           I(0), I(2)});
    // Only a LIST_PART carries its progress, between the count and the type. A LIST_REPLY drops
    // the 40 set above, which is why 0 is expected after reading it back.
    if (type == FTS_EMsgType_LIST_PART)
      expected = join({expected, I(40)});
    expected = join({expected, I(type)});
    EXPECT_EQ(expected, bytesOf(message));

    int read = -1;
    ASSERT_EQ(0, FTS_readType(message, read));
    EXPECT_EQ(type, read);
    FTS_TListHeader got;
    // The header has to be read before the entries that lie beneath it, and the reader needs the
    // type to know whether a progress value follows.
    ASSERT_EQ(0, FTS_readListHeader(message, read, got));
    EXPECT_EQ(2, got.count);
    EXPECT_EQ(type == FTS_EMsgType_LIST_PART ? 40 : 0, got.progress);
    EXPECT_EQ(1, got.listed);
    EXPECT_EQ(1, got.writeable);
    EXPECT_TRUE(got.shownFolder == _T("\\"));
    FTS_TListEntry first, second;
    ASSERT_EQ(0, FTS_readListEntry(message, first));
    ASSERT_EQ(0, FTS_readListEntry(message, second));
    EXPECT_TRUE(first.name == _T("Sub"));
    EXPECT_EQ(1, first.isDir);
    EXPECT_EQ(9u, first.second);
    EXPECT_TRUE(second.name == _T("b.txt"));
    EXPECT_EQ(5ul, second.size);
    EXPECT_EQ(2026u, second.year);
    // Nothing is left over: the readers took off exactly what the writers pushed.
    EXPECT_EQ(0u, message.size());
  }
}

TEST(FtsMessages, ErrorsRefusalsAndHeadersGoldenBytes) {
  // The last two values are both 3 here, first the status and then the type. The next check uses
  // status 4, which tells them apart.
  EXPECT_EQ(join({S("\\x"), S("\\y"), B(0), I(2), I(3), I(3)}),
            bytesOf(FTS_writeShareError(3, {LUM_CString(_T("\\x")), LUM_CString(_T("\\y"))}, false)));
  EXPECT_EQ(join({S("/a"), B(1), I(1), I(4), I(3)}), bytesOf(FTS_writeShareError(4, {LUM_CString(_T("/a"))}, true)));
  EXPECT_EQ(join({U(7), I(6)}), bytesOf(FTS_writePutRefused(7)));
  // A normal header is an empty string and the kind 0, with no handle. A put header is the handle,
  // the destination and the kind 1.
  EXPECT_EQ(join({S(""), I(0)}), bytesOf(FTS_writeTransferHeader()));
  EXPECT_EQ(join({U(5), S("\\In"), I(1)}), bytesOf(FTS_writePutHeader(5, _T("\\In"))));

  LUM_CMessage error = FTS_writeShareError(4, {LUM_CString(_T("/a"))}, true);
  int type = 0, status = 0;
  unsigned char normal = 0;
  std::vector<LUM_CString> names;
  ASSERT_EQ(0, FTS_readType(error, type));
  ASSERT_EQ(0, FTS_readShareError(error, status, normal, names));
  EXPECT_EQ(4, status);
  EXPECT_EQ(1, normal);
  ASSERT_EQ(1u, names.size());

  LUM_CMessage put = FTS_writePutHeader(5, _T("\\In"));
  int kind = -1;
  LUM_CString destination;
  unsigned int handle = 0;
  // A transfer header has no message type on top, so its reader is called directly and takes the
  // kind itself.
  ASSERT_EQ(0, FTS_readTransferHeader(put, kind, destination, handle));
  EXPECT_EQ(FTS_ETransferKind_PUT, kind);
  EXPECT_TRUE(destination == _T("\\In"));
  EXPECT_EQ(5u, handle);
  LUM_CMessage normalHeader = FTS_writeTransferHeader();
  ASSERT_EQ(0, FTS_readTransferHeader(normalHeader, kind, destination, handle));
  EXPECT_EQ(FTS_ETransferKind_NORMAL, kind);
}

// Reads a whole message of any type the way the service does; 0 when every part read.
int readAll(const Bytes &bytes) {
  LUM_CMessage message = messageOf(bytes);
  int type = -1;
  if (FTS_readType(message, type) != 0)
    return 1;
  switch (type) {
  case FTS_EMsgType_LIST_REQUEST: {
    LUM_CString folder;
    unsigned char only = 0;
    return FTS_readListRequest(message, folder, only);
  }
  case FTS_EMsgType_GET_FILES: {
    std::vector<LUM_CString> names;
    return FTS_readGetFiles(message, names);
  }
  case FTS_EMsgType_LIST_REPLY:
  case FTS_EMsgType_LIST_PART: {
    FTS_TListHeader header;
    // The reader's error goes straight back to the caller, so a bad header is never followed by an
    // attempt at its entries.
    if (int error = FTS_readListHeader(message, type, header))
      return error;
    // The count comes from the peer. One that is too high ends at the first entry that fails to
    // read, and one below 1 reads no entry at all.
    for (int i = 0; i < header.count; ++i) {
      FTS_TListEntry entry;
      if (int error = FTS_readListEntry(message, entry))
        return error;
    }
    return 0;
  }
  case FTS_EMsgType_SHARE_ERROR: {
    int status = 0;
    unsigned char normal = 0;
    std::vector<LUM_CString> names;
    return FTS_readShareError(message, status, normal, names);
  }
  case FTS_EMsgType_PUT_REFUSED: {
    unsigned int handle = 0;
    return FTS_readPutRefused(message, handle);
  }
  // An unknown type counts as a failure, so damaged type bytes cannot pass as a message that was
  // read.
  default:
    return 2;
  }
}

Bytes goodReply() {
  return join({entryBytes("b.txt", false, 5, 7), entryBytes("Sub", true, 0, 9), B(1), S("\\"), B(0), B(1), I(0), I(2),
               I(2)});
}

// Every cut of every message (a peer's message can end anywhere), and counts that promise
// more than the bytes hold: an error, never a read past the body.
TEST(FtsMessages, HostileBytesGiveAnErrorAndNoCrash) {
  // One valid message for each type that readAll handles. A new type needs a sample here to have
  // its cuts tried.
  const std::vector<Bytes> whole = {
      join({B(1), S("\\Docs"), I(0)}),
      join({S("\\a.txt"), S("\\b.txt"), I(2), I(1)}),
      goodReply(),
      join({entryBytes("b.txt", false, 5, 7), B(1), S("\\"), B(0), B(1), I(0), I(1), I(50), I(7)}),
      join({S("\\x"), B(0), I(1), I(3), I(3)}),
      join({U(7), I(6)}),
  };
  for (const Bytes &bytes : whole) {
    // The whole message must read first, otherwise a faulty sample would fail at every cut and
    // prove nothing. For the refusal U(7), I(6), a cut of 1 leaves the type intact but only three
    // bytes of the handle.
    ASSERT_EQ(0, readAll(bytes));
    // Cut from the front: the reader meets the end of the body partway.
    for (size_t cut = 1; cut < bytes.size(); ++cut)
      EXPECT_NE(0, readAll(Bytes(bytes.begin() + static_cast<long>(cut), bytes.end()))) << "cut " << cut;
  }
  // Each case has to fail in readAll, and its text names it in the output. With a count of 2 over
  // a single entry, the first entry reads and the second finds the body empty. A count of -1 is an
  // error for file names, unlike in a listing.
  struct Case {
    const char *what;
    Bytes bytes;
  } cases[] = {
      {"GET_FILES count 2^31-1", join({S("\\a"), I(INT_MAX), I(1)})},
      {"GET_FILES count -1", join({S("\\a"), I(-1), I(1)})},
      {"GET_FILES count 2^31", join({S("\\a"), I(INT_MIN), I(1)})},
      {"SHARE_ERROR count 2^31-1", join({S("\\x"), B(0), I(INT_MAX), I(3), I(3)})},
      {"SHARE_ERROR count -1", join({S("\\x"), B(0), I(-1), I(3), I(3)})},
      {"LIST_REPLY count 2^31-1", join({entryBytes("a", false, 1, 1), B(0), S("\\"), B(0), B(1), I(0), I(INT_MAX), I(2)})},
      {"LIST_REPLY count beyond entries", join({entryBytes("a", false, 1, 1), B(0), S("\\"), B(0), B(1), I(0), I(2), I(2)})},
      {"LIST_REPLY entry status 3", join({statusEntry(3), B(0), S("\\"), B(0), B(1), I(0), I(1), I(2)})},
      {"LIST_REPLY entry status -1", join({statusEntry(-1), B(0), S("\\"), B(0), B(1), I(0), I(1), I(2)})},
      {"LIST_REPLY share status 5", join({B(0), S("\\"), B(0), B(1), I(5), I(0), I(2)})},
      {"LIST_REPLY share status -1", join({B(0), S("\\"), B(0), B(1), I(-1), I(0), I(2)})},
      {"string width 3", join({Bytes{'a'}, U(1), B(3), Bytes{'s'}, B(0), I(0)})},
      {"string count beyond body", join({Bytes{'a'}, U(0x7FFFFFFF), B(1), Bytes{'s'}, B(0), I(0)})},
      {"wrong tag for type", join({Bytes{1, 0, 0, 0, 'u'}})},
      {"empty", Bytes{}},
  };
  for (const Case &c : cases)
    EXPECT_NE(0, readAll(c.bytes)) << c.what;
  // The last value of each enumeration reads.
  EXPECT_EQ(0, readAll(join({statusEntry(2), B(0), S("\\"), B(0), B(1), I(4), I(1), I(2)})));
  // Counts below 1 are an empty reply, which reads.
  EXPECT_EQ(0, readAll(join({B(0), S("\\"), B(0), B(1), I(0), I(-1), I(2)})));
  // The lowest int is treated like -1: no entries and no error.
  EXPECT_EQ(0, readAll(join({B(0), S("\\"), B(0), B(1), I(0), I(INT_MIN), I(2)})));

  // A transfer header from a peer.
  for (const Bytes &bytes : {Bytes{}, join({S("\\In"), I(1)}), join({U(5), Bytes{'x', 1, 's'}, I(1)})}) {
    // Reading uses a message up, so each body gets a fresh one. The three bodies are empty, a put
    // without its handle, and a put with a malformed destination string.
    LUM_CMessage header = messageOf(bytes);
    int kind = 0;
    LUM_CString destination;
    unsigned int handle = 0;
    EXPECT_NE(0, FTS_readTransferHeader(header, kind, destination, handle));
  }
}

} // namespace
