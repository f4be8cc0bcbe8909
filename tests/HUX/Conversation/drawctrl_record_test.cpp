// The whiteboard action record: its bytes, export and import between two canvases' pages, and
// hostile records from peers, which are refused without reading past them or changing a page.
#include "DrawRecordTest.h"

using namespace drawtest;

namespace {

// Every font field that reaches the record is fixed here, the rest being zero, because the golden
// bytes spell them out: -11 becomes F5 FF FF FF and 400 becomes 90 01 00 00.
_DC_ACTIONINFO tahomaStroke() {
  _DC_ACTIONINFO a = action(5, {{10, 20}, {30, 40}});
  LOGFONT f{};
  f.lfHeight = -11;
  f.lfWeight = 400;
  f.lfCharSet = DEFAULT_CHARSET;
  strcpy(f.lfFaceName, "Tahoma");
  a.attributes.font = f;
  return a;
}

// A model with one own action of each kind the tests send.
class DrawRecord : public ::testing::Test {
protected:
  void SetUp() override {
    sender.setClientSize(300, 200);
    receiver.setClientSize(300, 200);
    // Only the receiver has a sink, so every recorded notification comes from an import and none
    // from preparing the sender.
    receiver.setSink(&sink);
  }
  // The action stays on the sender's page and is looked up by its id. A test that sends a changed
  // action under an id already used must clear the page first, or two actions would answer to that
  // id.
  std::vector<uint8_t> ownRecord(const _DC_ACTIONINFO &a) {
    sender.current().actions.push_back(a);
    std::vector<uint8_t> bytes;
    // A function that returns a value cannot use ASSERT_TRUE, so a failed export is reported here
    // and the bytes are still returned.
    EXPECT_TRUE(sender.exportAction(a.id, &bytes));
    return bytes;
  }
  // The id travels beside the bytes as well as in them, and importAction refuses a record when the
  // two differ.
  bool import(const std::vector<uint8_t> &bytes, int id, UINT owner = 77, int page = 0, bool hidden = false) {
    return receiver.importAction(page, bytes.data(), bytes.size(), owner, id, hidden);
  }

  NEB_CDrawModel sender, receiver;
  RecordingSink sink;
};

TEST_F(DrawRecord, ATwoPointStrokeHasItsGoldenBytes) {
  // Numbers go lowest byte first. A string is a flag byte, a four-byte count that includes the
  // closing zero, and the characters: "Tahoma" counts 7 and the empty text counts 1. The points
  // are written from last to first, so (30, 40) precedes (10, 20).
  const std::vector<uint8_t> expected = {
    0x00, 0x00, 0x01, 0x00,                         // version
    0x05, 0x00, 0x00, 0x00,                         // id
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // kind, filled
    0x03, 0x00, 0x00, 0x00,                         // pen width
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // pen style, end cap
    0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, // pen colour, fill colour
    0x00, 0x00, 0x00, 0x00,                         // text colour
    0xF5, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, // font height, width
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // escapement, orientation
    0x90, 0x01, 0x00, 0x00,                         // weight
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, // italic .. pitch and family
    0x00, 0x07, 0x00, 0x00, 0x00, 'T', 'a', 'h', 'o', 'm', 'a', 0x00, // face name
    0x00, 0x00, 0x00, 0x00,                                          // alignment
    0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                              // text
    0x02, 0x00, 0x00, 0x00,                                          // point count
    30, 0, 0, 0, 40, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0};             // last point first
  const std::vector<uint8_t> bytes = record(tahomaStroke());
  // 88 bytes hold everything but the text field and the points, the face name with its zero
  // included. The empty text adds flag, count and zero, 6 bytes, and two points of 8 bytes add 16,
  // which gives 110.
  EXPECT_EQ(bytes.size(), 88u + 6u + 16u);
  EXPECT_EQ(bytes, expected);
}

TEST_F(DrawRecord, ADotTravelsWithOnePoint) {
  const std::vector<uint8_t> bytes = ownRecord(action(3, {{7, 8}}));
  // The record ends with a four-byte count and one point of 8 bytes, so the count starts 12 bytes
  // before the end.
  EXPECT_EQ(int32At(bytes, bytes.size() - 12), 1);
  ASSERT_TRUE(import(bytes, 3));
  EXPECT_EQ(receiver.current().actions.at(0).points.size(), 1u);
}

TEST_F(DrawRecord, AnImportedActionKeepsIdAttributesAndTextWithItsPointsReversed) {
  // Three points with different x values make the order visible: the record carries them last
  // first and the import keeps them in that order, so 5, 120, 7 arrives as 7, 120, 5.
  _DC_ACTIONINFO box = action(9, {{5, 6}, {120, 60}, {7, 7}}, DC_KIND_TEXTBOX);
  box.text = "Grüße";
  box.attributes.filled = 1;
  box.attributes.penWidth = 5;
  box.attributes.penStyle = 3;
  box.attributes.endCap = 1;
  box.attributes.penColor = RGB(1, 2, 3);
  box.attributes.fillColor = RGB(4, 5, 6);
  box.attributes.textColor = RGB(7, 8, 9);
  box.attributes.alignment = 2;
  box.attributes.font.lfItalic = 1;
  ASSERT_TRUE(import(ownRecord(box), 9));

  ASSERT_EQ(receiver.current().actions.size(), 1u);
  const _DC_ACTIONINFO &got = receiver.current().actions[0];
  EXPECT_EQ(got.id, 9);
  EXPECT_TRUE(got.received);
  // The record has no field for the owner; it comes from the argument of importAction, as the
  // received mark comes from the import itself.
  EXPECT_EQ(got.owner, 77u);
  EXPECT_FALSE(got.hidden);
  EXPECT_EQ(got.text, "Grüße");
  // The comparison covers the whole LOGFONT, also the characters behind the face name's zero, so
  // an import that left stray bytes there would fail.
  EXPECT_EQ(memcmp(&got.attributes.font, &box.attributes.font, sizeof(LOGFONT)), 0);
  EXPECT_EQ(got.attributes.kind, DC_KIND_TEXTBOX);
  EXPECT_EQ(got.attributes.filled, 1);
  EXPECT_EQ(got.attributes.penWidth, 5);
  EXPECT_EQ(got.attributes.penStyle, 3);
  EXPECT_EQ(got.attributes.endCap, 1);
  EXPECT_EQ(got.attributes.penColor, RGB(1, 2, 3));
  EXPECT_EQ(got.attributes.fillColor, RGB(4, 5, 6));
  EXPECT_EQ(got.attributes.textColor, RGB(7, 8, 9));
  EXPECT_EQ(got.attributes.alignment, 2);
  ASSERT_EQ(got.points.size(), 3u);
  EXPECT_EQ(got.points[0].x, 7);
  EXPECT_EQ(got.points[1].x, 120);
  EXPECT_EQ(got.points[2].x, 5);
  EXPECT_EQ(got.points[2].y, 6);
}

TEST_F(DrawRecord, ExportFindsOnlyOwnActionsOfTheCurrentPage) {
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(sender.exportAction(1, &bytes));
  _DC_ACTIONINFO theirs = action(4, {{1, 1}});
  // The id exists on the page, so the received mark alone makes the export below fail.
  theirs.received = true;
  sender.current().actions.push_back(theirs);
  EXPECT_FALSE(sender.exportAction(4, &bytes));
}

TEST_F(DrawRecord, OneRecordTwiceFromOneOwnerIsOneActionFromTwoOwnersTwo) {
  const std::vector<uint8_t> bytes = ownRecord(action(2, {{10, 10}, {20, 20}}));
  ASSERT_TRUE(import(bytes, 2, 77));
  // Owner and id together name an action on a page. Repeating (77, 2) replaces the action, while
  // (78, 2) is another one and is added.
  ASSERT_TRUE(import(bytes, 2, 77));
  EXPECT_EQ(receiver.current().actions.size(), 1u);
  ASSERT_TRUE(import(bytes, 2, 78));
  EXPECT_EQ(receiver.current().actions.size(), 2u);
}

TEST_F(DrawRecord, AReplacedRecordKeepsItsPlaceAmongThePagesActions) {
  ASSERT_TRUE(import(ownRecord(action(1, {{10, 10}})), 1));
  ASSERT_TRUE(import(ownRecord(action(2, {{20, 20}})), 2));
  // Removes the first action with id 1, so that the export below finds the one moved to (500,
  // 400).
  sender.current().actions.clear();
  ASSERT_TRUE(import(ownRecord(action(1, {{500, 400}})), 1));
  const auto &actions = receiver.current().actions;
  ASSERT_EQ(actions.size(), 2u);
  // The replacement takes index 0 again instead of going to the end, so the order of painting does
  // not change when a peer sends an action anew.
  EXPECT_EQ(actions[0].id, 1);
  EXPECT_EQ(actions[0].points[0].x, 500);
  // the page grows to the drawing that moved beyond it
  EXPECT_EQ(receiver.current().boundingBox.right, 503);
  // The pen width of 3 is added to the point: 500 + 3 and 400 + 3. The extent had been the 300 by
  // 200 client area until the drawing passed it.
  EXPECT_EQ(receiver.current().extent.right, 503);
  EXPECT_EQ(receiver.current().extent.bottom, 403);
}

TEST_F(DrawRecord, TheFirstRecordOnTheCurrentPageNotifiesAPageNotCurrentNothing) {
  const std::vector<uint8_t> bytes = ownRecord(action(6, {{400, 300}}));
  receiver.addPage();
  sink.clear();
  // Page 1 exists but is not current: it takes the action and grows to 400 + 3 = 403, while the
  // sink hears nothing.
  ASSERT_TRUE(import(bytes, 6, 77, 1));
  EXPECT_TRUE(sink.notes.empty());
  EXPECT_EQ(sink.repaints, 0);
  EXPECT_EQ(sink.scrollUpdates, 0);
  EXPECT_EQ(receiver.page(1).actions.size(), 1u);
  EXPECT_EQ(receiver.page(1).extent.right, 403);

  // The same owner and id on page 0 does not count as a repetition of the action on page 1; it
  // makes page 0 not empty.
  ASSERT_TRUE(import(bytes, 6, 77, 0));
  EXPECT_EQ(sink.notes, std::vector<int>{DCN_PAGENOTEMPTY});
  EXPECT_EQ(sink.repaints, 1);
  EXPECT_EQ(sink.scrollUpdates, 1); // the extent grew
}

TEST_F(DrawRecord, AHiddenRecordOnAnEmptyPageLeavesItVisiblyEmpty) {
  ASSERT_TRUE(import(ownRecord(action(6, {{40, 30}})), 6, 77, 0, true));
  // Emptiness goes by visible actions. DCN_PAGEEMPTY is expected here although the page was empty
  // before the import too.
  EXPECT_EQ(sink.notes, std::vector<int>{DCN_PAGEEMPTY});
  EXPECT_TRUE(receiver.isEmpty());
}

TEST_F(DrawRecord, ASixteenBitStringReadsAsUtf8WithBadUnitsReplaced) {
  std::vector<uint8_t> bytes = record(action(1, {{1, 1}}, DC_KIND_TEXTBOX));
  // the text field (flag, count 1, zero) replaced by a UTF-16 one: "Ä€", a pair, a lone
  // surrogate, zero
  const size_t faceLength = size_t(int32At(bytes, kFaceField + 1));
  // The text field has no fixed offset because the face name before it varies: skip the face's
  // flag and count, 5 bytes, its characters, and the alignment, 4 bytes.
  const size_t textField = kFaceField + 5 + faceLength + 4;
  // Flag 1 marks 16-bit units and the count of 6 counts units, not bytes: C4 00, AC 20, the pair
  // 3D D8 00 DE, the lone 00 D8, and the zero.
  std::vector<uint8_t> wide = {1,    6,    0,    0,    0,    0xC4, 0x00, 0xAC, 0x20, 0x3D,
                               0xD8, 0x00, 0xDE, 0x00, 0xD8, 0x00, 0x00};
  bytes.erase(bytes.begin() + long(textField), bytes.begin() + long(textField) + 6);
  bytes.insert(bytes.begin() + long(textField), wide.begin(), wide.end());
  ASSERT_TRUE(import(bytes, 1));
  // The pair becomes one four-byte character, F0 9F 98 80, and the lone surrogate becomes EF BF
  // BD, the replacement character U+FFFD.
  EXPECT_EQ(receiver.current().actions.at(0).text, "Ä€\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

TEST_F(DrawRecord, AFaceNameTooLongForTheFontIsCutOnAWholeCharacter) {
  // 30 bytes, then a two-byte character across the 31-byte limit, then more
  const std::string longFace("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                             "é"
                             "BBBBBBBB");
  ASSERT_EQ(longFace.size(), 40u);
  // lfFaceName has room for 31 bytes and a zero. The two-byte character would take bytes 30 and
  // 31, counted from 0, and lose its second half, so it is dropped whole and 30 bytes remain.
  // Single-byte letters fill all 31.
  EXPECT_EQ(NEB_CDrawRecord::fitFaceName(longFace), std::string(30, 'A'));
  EXPECT_EQ(NEB_CDrawRecord::fitFaceName(std::string(40, 'C')), std::string(31, 'C'));
  EXPECT_EQ(NEB_CDrawRecord::fitFaceName("Tahoma"), "Tahoma");

  std::vector<uint8_t> bytes = record(tahomaStroke());
  // The count of 41 is the 40 bytes of the name and its zero.
  std::vector<uint8_t> face = {0, 41, 0, 0, 0};
  face.insert(face.end(), longFace.begin(), longFace.end());
  face.push_back(0);
  // The old field takes 12 bytes: flag 1, count 4, and "Tahoma" with its zero 7. The new one is
  // longer, so the fields behind it move, and the import finds them only by following the count.
  bytes.erase(bytes.begin() + long(kFaceField), bytes.begin() + long(kFaceField) + 12);
  bytes.insert(bytes.begin() + long(kFaceField), face.begin(), face.end());
  ASSERT_TRUE(import(bytes, 5));
  EXPECT_STREQ(receiver.current().actions.at(0).attributes.font.lfFaceName, std::string(30, 'A').c_str());
}

TEST_F(DrawRecord, AStringWithoutItsZeroReadsToItsCount) {
  std::vector<uint8_t> bytes = record(tahomaStroke());
  // "Tahoma" with count 4 and no zero: the field ends after "Taho"
  std::vector<uint8_t> face = {0, 4, 0, 0, 0, 'T', 'a', 'h', 'o'};
  bytes.erase(bytes.begin() + long(kFaceField), bytes.begin() + long(kFaceField) + 12);
  bytes.insert(bytes.begin() + long(kFaceField), face.begin(), face.end());
  // The reader has to stop after four characters and close the string itself. Treating the last
  // counted byte as the zero would give "Tah", and reading on to a zero would run into the
  // alignment.
  ASSERT_TRUE(import(bytes, 5));
  EXPECT_STREQ(receiver.current().actions.at(0).attributes.font.lfFaceName, "Taho");
}

// A received record that would break the page is refused whole, and the page stays as it was.
class HostileRecord : public DrawRecord {
protected:
  // The page starts with one action of owner 5, while the refused records come from owner 77, so
  // none of them could pass for a replacement of it. The sink is cleared and the copy taken after
  // that import, so any later difference stems from a refused record.
  void SetUp() override {
    DrawRecord::SetUp();
    ASSERT_TRUE(import(ownRecord(action(50, {{10, 10}, {20, 20}})), 50, 5));
    sink.clear();
    before = receiver.current();
  }
  // Refusal means more than the return value: the actions, both rectangles and the sink must be as
  // they were. A failed ASSERT leaves just this helper, so the caller's loop goes on with its next
  // case.
  void expectRefused(const std::vector<uint8_t> &bytes, int id, const std::string &what) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(import(bytes, id)) << what;
    const _DC_IMAGEINFO &now = receiver.current();
    // Fatal, because the next check reads actions[0].
    ASSERT_EQ(now.actions.size(), before.actions.size());
    EXPECT_EQ(now.actions[0].points.size(), before.actions[0].points.size());
    EXPECT_TRUE(EqualRect(&now.boundingBox, &before.boundingBox));
    EXPECT_TRUE(EqualRect(&now.extent, &before.extent));
    EXPECT_TRUE(sink.notes.empty());
    EXPECT_EQ(sink.repaints, 0);
  }
  _DC_IMAGEINFO before;
};

TEST_F(HostileRecord, AValidRecordCutAtEveryLengthIsRefused) {
  _DC_ACTIONINFO box = action(7, {{1, 2}, {3, 4}, {5, 6}}, DC_KIND_TEXTBOX);
  box.text = "cut";
  const std::vector<uint8_t> whole = record(box);
  // Runs through every shorter length, 0 included, so the cut falls inside each number, string and
  // point once.
  for (size_t length = 0; length < whole.size(); ++length) {
    // a copy of exactly that length, so that the sanitizer sees any read past it
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(length));
    expectRefused(cut, 7, "cut at " + std::to_string(length));
  }
  // The complete record is accepted, which shows that the missing bytes alone caused the refusals
  // above.
  EXPECT_TRUE(import(whole, 7));
}

TEST_F(HostileRecord, BadFieldsAreRefused) {
  const std::vector<uint8_t> good = record(action(7, {{1, 2}, {3, 4}}));
  const size_t faceCount = kFaceField + 1;
  const size_t faceLength = size_t(int32At(good, faceCount));
  // From the start of the face field: flag and count 5, the characters, alignment 4, then the
  // text's own flag 1. The empty text leaves its count and one zero before the point count.
  const size_t textCount = kFaceField + 5 + faceLength + 4 + 1;
  const size_t pointCount = textCount + 4 + 1;
  const size_t firstX = pointCount + 4;
  // Each row overwrites one 32-bit field, and id is what the import is called with. The foreign id
  // is 8 in the bytes against 7 in the call. The row with 3 points asks for 24 bytes where 16
  // follow.
  struct Case {
    const char *what;
    size_t offset;
    int32_t value;
    int id;
  } cases[] = {
    {"version 0x10001", 0, 0x10001, 7},
    {"a foreign id", 4, 8, 7},
    {"pen width 1,000,000", 16, 1000000, 7},
    {"pen width 0", 16, 0, 7},
    {"pen width -3", 16, -3, 7},
    {"pen width 65", 16, 65, 7},
    {"font height 1,000,000", 40, 1000000, 7},
    {"font height -2^31", 40, INT32_MIN, 7},
    {"font width -1025", 44, -1025, 7},
    {"a negative face count", faceCount, -1, 7},
    {"a huge face count", faceCount, 0x7FFFFFFF, 7},
    {"a negative text count", textCount, -5, 7},
    {"a huge text count", textCount, 1 << 30, 7},
    {"a negative point count", pointCount, -1, 7},
    {"a huge point count", pointCount, 0x10000000, 7},
    {"one point more than the bytes hold", pointCount, 3, 7},
    {"x 2^31 - 1", firstX, 0x7FFFFFFF, 7},
    {"x -32768", firstX, -32768, 7},
    {"y 32768", firstX + 4, 32768, 7},
  };
  for (const Case &c : cases) {
    // Every row starts from a fresh copy of the valid record, so a refusal is due to its one
    // changed field.
    std::vector<uint8_t> bad = good;
    putInt32(bad, c.offset, c.value);
    expectRefused(bad, c.id, c.what);
  }
  // the record as sent, with the id it came with, does fit
  EXPECT_TRUE(import(good, 7));
}

TEST_F(HostileRecord, AHugeSixteenBitCountIsRefused) {
  std::vector<uint8_t> bad = record(action(7, {{1, 2}}));
  // Flag 1 turns the count into 16-bit units, so the byte length is twice the number.
  bad[kFaceField] = 1;
  putInt32(bad, kFaceField + 1, 0x40000000); // twice that would wrap in 32 bits
  expectRefused(bad, 7, "UTF-16 count");
}

TEST_F(HostileRecord, TheLargestCoordinatesWidthAndFontAreKept) {
  // The accepted ends of the ranges whose next values BadFieldsAreRefused tries: 32767 against
  // 32768, a width of 64 against 65.
  _DC_ACTIONINFO edge = action(8, {{32767, -32767}, {-32767, 32767}});
  edge.attributes.penWidth = 64;
  edge.attributes.font.lfHeight = -1024;
  edge.attributes.font.lfWidth = 1024;
  ASSERT_TRUE(import(record(edge), 8));
  // The rectangle goes past the coordinate limit by the pen width, to 32831, which no longer fits
  // in 16 bits.
  EXPECT_EQ(receiver.current().boundingBox.right, 32767 + 64);
  EXPECT_EQ(receiver.current().boundingBox.top, -32767 - 64);
}

TEST_F(HostileRecord, NoBytesAtAllAreRefused) {
  // The null pointer comes with a length of 100, so the import must refuse before it reads
  // anything.
  EXPECT_FALSE(receiver.importAction(0, nullptr, 100, 77, 1, false));
  EXPECT_FALSE(receiver.importAction(5, nullptr, 0, 77, 1, false)); // a page that does not exist
  // The one action is the one SetUp imported.
  EXPECT_EQ(receiver.current().actions.size(), 1u);
}

} // namespace
