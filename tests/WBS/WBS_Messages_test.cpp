// The whiteboard messages on the wire: golden bytes of the three kinds (built by hand here, not
// by the message class), batches that stay within a frame, and the readers fed whatever a peer
// can send.
#include "WBS_CSyncBatch.h"
#include "WBS_Messages.h"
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
  // An empty vector may return a null data pointer, so nothing is pushed and the message stays as
  // it was made.
  if (!bytes.empty())
    message.push(bytes.data(), unsigned(bytes.size()));
  return message;
}

std::string text(const LUM_CString &value) { return std::string(static_cast<const char *>(value.mb_str())); }

using testsupport::Wire;

// The data has a zero byte in the middle, so code that handled it as text would lose the 0xBB
// behind it.
WBS_TEventMsg sampleEvent() {
  WBS_TEventMsg event;
  event.eType = NEB_WBS_EEventTypes_ACTION;
  event.cSessionId = _T("S1");
  event.cAuthorUid = _T("AU");
  event.cPageId = _T("PG");
  event.uAction = 7;
  event.data = {0xAA, 0x00, 0xBB};
  return event;
}

// The middle item has a null pointer and length 0, as a page clear carries no data. The items on
// either side have different lengths, so a slip in one item's size would upset its neighbours.
LUM_CMessage sampleSync() {
  WBS_CSyncBatch batch(_T("S1"), _T("PG"), _T("AU"));
  const unsigned char one[] = {0x01}, three[] = {0x03, 0x33};
  batch.add(NEB_WBS_EEventTypes_ACTION, 1, one, 1);
  batch.add(NEB_WBS_EEventTypes_CLEAR_PAGE, 2, nullptr, 0);
  batch.add(NEB_WBS_EEventTypes_ACTION, 3, three, 2);
  return batch.close();
}

// The body comes first and the kind and protocol number last. For the event, the final fields are
// type 0, kind 0 and protocol 1; the two zero bytes are different fields, so swapping them would
// go unseen here.
TEST(WbsMessages, GoldenBytesOfTheThreeKinds) {
  EXPECT_EQ(Wire()
                .block({0xAA, 0x00, 0xBB})
                .u32(7)
                .str("PG")
                .str("AU")
                .str("S1")
                .byte(0)
                .byte(0)
                .i32(1)
                .b,
            bytesOf(WBS_writeEvent(sampleEvent())));
  EXPECT_EQ(Wire().str("S1").byte(1).i32(1).b, bytesOf(WBS_writeSyncRequest(_T("S1"))));
  // Items in ascending action number, each its data, number and type; then the count and ids.
  EXPECT_EQ(Wire()
                .block({0x01})
                .u32(1)
                .byte(0)
                .block({})
                .u32(2)
                .byte(1)
                .block({0x03, 0x33})
                .u32(3)
                .byte(0)
                .i32(3)
                .str("AU")
                .str("PG")
                .str("S1")
                .byte(2)
                .i32(1)
                .b,
            bytesOf(sampleSync()));
  // WBS_eventBytes works out the size from the ids and the data length alone, here 3. It has to
  // agree exactly with what WBS_writeEvent produces, or size limits based on it would be off.
  EXPECT_EQ(bytesOf(WBS_writeEvent(sampleEvent())).size(),
            size_t(WBS_eventBytes(_T("S1"), _T("AU"), _T("PG"), 3)));
}

TEST(WbsMessages, ReadersGiveBackWhatWasWritten) {
  LUM_CMessage event = WBS_writeEvent(sampleEvent());
  int kind = -1;
  // The kind is read first, and the reader for that kind is then given the same message object.
  // The other tests keep this order too.
  ASSERT_EQ(0, WBS_readKind(event, kind));
  EXPECT_EQ(WBS_EMsgType_EVENT, kind);
  WBS_TEventMsg read;
  ASSERT_EQ(0, WBS_readEvent(event, read));
  EXPECT_EQ("S1", text(read.cSessionId));
  EXPECT_EQ("AU", text(read.cAuthorUid));
  EXPECT_EQ("PG", text(read.cPageId));
  EXPECT_EQ(7u, read.uAction);
  EXPECT_EQ((std::vector<unsigned char>{0xAA, 0x00, 0xBB}), read.data);

  LUM_CMessage sync = sampleSync();
  ASSERT_EQ(0, WBS_readKind(sync, kind));
  EXPECT_EQ(WBS_EMsgType_SYNC_DATA, kind);
  WBS_TSyncData data;
  ASSERT_EQ(0, WBS_readSyncData(sync, data));
  EXPECT_EQ("S1", text(data.cSessionId));
  EXPECT_EQ("PG", text(data.cPageId));
  EXPECT_EQ("AU", text(data.cAuthorUid));
  ASSERT_EQ(3u, data.items.size());
  // The receiver takes them in descending action number.
  EXPECT_EQ(3u, data.items[0].uAction);
  EXPECT_EQ((std::vector<unsigned char>{0x03, 0x33}), data.items[0].data);
  EXPECT_EQ(2u, data.items[1].uAction);
  EXPECT_EQ(NEB_WBS_EEventTypes_CLEAR_PAGE, data.items[1].eType);
  // The item added with a null pointer comes back as an empty vector, not as an error.
  EXPECT_TRUE(data.items[1].data.empty());
  EXPECT_EQ(1u, data.items[2].uAction);

  // The protocol number is not checked.
  LUM_CMessage other = messageOf(Wire().str("S9").byte(1).i32(7).b);
  ASSERT_EQ(0, WBS_readKind(other, kind));
  EXPECT_EQ(WBS_EMsgType_SYNC_REQUEST, kind);
  LUM_CString sessionId;
  ASSERT_EQ(0, WBS_readSyncRequest(other, sessionId));
  EXPECT_EQ("S9", text(sessionId));
}

// Whatever is left of a message cut at any byte, from the front or from the back, is refused
// whole: no reader fills its record from part of a message.
TEST(WbsMessages, EveryCutIsRefused) {
  struct Case {
    const char *what;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"EVENT", bytesOf(WBS_writeEvent(sampleEvent()))},
      {"SYNC_REQUEST", bytesOf(WBS_writeSyncRequest(_T("S1")))},
      {"SYNC_DATA", bytesOf(sampleSync())},
  };
  // True only if both the kind and the body that belongs to it can be read. The reader is chosen
  // by the kind found, not the kind written, because a cut at the back can leave other bytes where
  // the kind is expected.
  auto readWhole = [](LUM_CMessage &message) {
    int kind = -1;
    if (WBS_readKind(message, kind) != 0)
      return false;
    WBS_TEventMsg event;
    WBS_TSyncData sync;
    LUM_CString sessionId;
    switch (kind) {
    case WBS_EMsgType_EVENT:
      return WBS_readEvent(message, event) == 0;
    case WBS_EMsgType_SYNC_REQUEST:
      return WBS_readSyncRequest(message, sessionId) == 0;
    case WBS_EMsgType_SYNC_DATA:
      return WBS_readSyncData(message, sync) == 0;
    default:
      return false;
    }
  };
  for (const Case &c : cases) {
    // Cuts run from one byte to all but one, so neither the whole message nor an empty one is
    // tried; the empty one has its own check in the next test. A cut at the front leaves kind and
    // protocol number intact, so there the body reader has to notice the loss.
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      LUM_CMessage front = messageOf(std::vector<unsigned char>(c.bytes.begin() + long(cut), c.bytes.end()));
      EXPECT_FALSE(readWhole(front)) << c.what << " without its first " << cut << " bytes";
      LUM_CMessage back = messageOf(std::vector<unsigned char>(c.bytes.begin(), c.bytes.end() - long(cut)));
      EXPECT_FALSE(readWhole(back)) << c.what << " without its last " << cut << " bytes";
    }
  }
}

TEST(WbsMessages, HostileFieldsAreRefused) {
  // Puts the count and ids behind the items in the order of a real batch, leaving kind and
  // protocol number to the loop below. The items come by value, so oneItem is unchanged from one
  // case to the next.
  auto syncWith = [](int count, Wire items) {
    return items.i32(count).str("AU").str("PG").str("S1").b;
  };
  Wire oneItem = Wire().block({0x01}).u32(1).byte(0);
  // A block is written as its bytes, then its length, then 'd'. The oversized cases spell this out
  // by hand: one byte of data followed by a claimed length of 100000 or 0x7FFFFFFF, far more than
  // the message holds.
  struct Case {
    const char *what;
    std::vector<unsigned char> bytes; // after the kind and the protocol number
    int kind;
  } cases[] = {
      {"count 2^31", syncWith(INT_MIN, oneItem), WBS_EMsgType_SYNC_DATA},
      {"count -1", syncWith(-1, oneItem), WBS_EMsgType_SYNC_DATA},
      {"count 2^31-1", syncWith(INT_MAX, oneItem), WBS_EMsgType_SYNC_DATA},
      {"count beyond the items", syncWith(2, oneItem), WBS_EMsgType_SYNC_DATA},
      {"item of an unknown type", syncWith(1, Wire().block({}).u32(1).byte(5)), WBS_EMsgType_SYNC_DATA},
      {"item block longer than the body",
       syncWith(1, Wire().byte(0x01).u32(100000).byte('d').u32(1).byte(0)), WBS_EMsgType_SYNC_DATA},
      {"event block longer than the body",
       Wire().byte(0xAA).u32(0x7FFFFFFF).byte('d').u32(1).str("PG").str("AU").str("S1").byte(0).b,
       WBS_EMsgType_EVENT},
      {"event of an unknown type", Wire().block({}).u32(1).str("PG").str("AU").str("S1").byte(200).b,
       WBS_EMsgType_EVENT},
      {"event with a number in place of the page",
       Wire().block({}).u32(1).u32(9).str("AU").str("S1").byte(0).b, WBS_EMsgType_EVENT},
      {"request with an int for the session", Wire().i32(4).b, WBS_EMsgType_SYNC_REQUEST},
  };
  for (const Case &c : cases) {
    Wire wire;
    wire.b = c.bytes;
    LUM_CMessage message = messageOf(wire.byte(static_cast<unsigned char>(c.kind)).i32(1).b);
    int kind = -1;
    // The kind must still read correctly, so that the refusal expected below comes from the body
    // reader and not from a broken ending.
    ASSERT_EQ(0, WBS_readKind(message, kind)) << c.what;
    ASSERT_EQ(c.kind, kind) << c.what;
    WBS_TEventMsg event;
    WBS_TSyncData sync;
    LUM_CString sessionId;
    int result = kind == WBS_EMsgType_EVENT       ? WBS_readEvent(message, event)
                 : kind == WBS_EMsgType_SYNC_DATA ? WBS_readSyncData(message, sync)
                                                  : WBS_readSyncRequest(message, sessionId);
    EXPECT_NE(0, result) << c.what;
    // A failed read must leave no items behind. With count 2 and one item, the first item is sound
    // and only the second is missing, so a reader that filled the record as it went would leave
    // one here.
    EXPECT_TRUE(sync.items.empty()) << c.what;
  }
  // Nothing at all, and a kind without the protocol number.
  LUM_CMessage empty;
  int kind = 0;
  EXPECT_NE(0, WBS_readKind(empty, kind));
  // One byte of 0 is a valid kind, EVENT, but without the four-byte protocol number it must not be
  // accepted.
  LUM_CMessage bare = messageOf({0});
  EXPECT_NE(0, WBS_readKind(bare, kind));
}

// A batch is closed before an item that would take it past the frame, and an action that fits
// its EVENT fits a batch of its own.
TEST(WbsMessages, BatchesStayWithinTheFrame) {
  // The three ids have 36 characters each and count towards the message size along with the data.
  const LUM_CString session = _T("0123456789abcdef0123456789abcdef0123"), page = session, author = session;
  WBS_CSyncBatch batch(session, page, author);
  std::vector<unsigned char> small(4900, 0x11), large(7000, 0x22);
  ASSERT_TRUE(batch.fits(4900));
  batch.add(0, 1, small.data(), 4900);
  EXPECT_FALSE(batch.full()) << "4900 bytes and their fields stay below the batch size";
  // fits and full ask different things: full tells whether the batch has reached its batch size,
  // fits whether one more item stays within the frame. Here 4900 + 7000 = 11900 data bytes are too
  // many for the frame although the batch is not yet full.
  EXPECT_FALSE(batch.fits(7000)) << "the next item would pass the frame";
  LUM_CMessage first = batch.close();
  EXPECT_LE(first.size(), WBS_MAX_MESSAGE_BYTES);
  // After close the same 7000 bytes are accepted, so the earlier refusal was due to the 4900
  // already held and not to the item itself.
  EXPECT_TRUE(batch.fits(7000));
  batch.add(0, 2, large.data(), 7000);
  EXPECT_TRUE(batch.full());
  LUM_CMessage second = batch.close();
  EXPECT_LE(second.size(), WBS_MAX_MESSAGE_BYTES);
  // Reading the second message back shows that close also cleared the items: action 2 is there
  // alone, without action 1 from the first batch.
  WBS_TSyncData read;
  int kind = 0;
  ASSERT_EQ(0, WBS_readKind(second, kind));
  ASSERT_EQ(0, WBS_readSyncData(second, read));
  ASSERT_EQ(1u, read.items.size()) << "a closed batch starts again empty";
  EXPECT_EQ(2u, read.items[0].uAction);

  // The largest item a batch of its own takes is exactly as large as the frame allows.
  unsigned int most = 0;
  // Each round asks a new, empty batch, so the answer is for an item on its own. The loop ends at
  // the first refused size, leaving the largest accepted one in most.
  while (WBS_CSyncBatch(session, page, author).fits(most + 1))
    ++most;
  std::vector<unsigned char> data(most + 1, 0x33);
  WBS_CSyncBatch alone(session, page, author);
  alone.add(0, 1, data.data(), most);
  // Equality checks fits from both sides: if it counted too many bytes, the message would end
  // short of the frame, and if too few, it would go past it.
  EXPECT_EQ(WBS_MAX_MESSAGE_BYTES, alone.close().size());
  // Going by the golden bytes, a batch with one item has the fields of an EVENT and the item count
  // besides, so the same data makes a smaller EVENT.
  EXPECT_LT(WBS_eventBytes(session, author, page, most), WBS_MAX_MESSAGE_BYTES);
}

} // namespace
