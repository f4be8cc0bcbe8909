// The message body is a wire format shared by the narrow (desktop) and the wide
// (handheld) build: these tests pin its bytes and check that each build reads the
// other's strings and refuses malformed bodies without reading past them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "LUM_CMessage.h"
#include "LUM_ReportCapture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bodyOf(const LUM_CMessage &msg) { return Bytes(msg.data(), msg.data() + msg.size()); }

LUM_CMessage messageOf(const Bytes &bytes) {
  LUM_CMessage msg;
  msg.push(bytes.data(), (unsigned int)bytes.size());
  return msg;
}

std::string utf8(const LUM_CString &text) { return std::string((const char *)text.mb_str()); }

// "ab" as each build pushes it.
const Bytes kNarrowAb = {0x61, 0x62, 0x02, 0x00, 0x00, 0x00, 0x75, 0x01, 0x73};
const Bytes kWideAb = {0x61, 0x00, 0x62, 0x00, 0x02, 0x00, 0x00, 0x00, 0x75, 0x02, 0x73};
// "é€" (U+00E9 U+20AC): UTF-8 on the desktop, UTF-16 on the handheld. The UTF-8 form is
// longer than the character count, which a reader must not cut.
const Bytes kNarrowEuro = {0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0x05, 0x00, 0x00, 0x00, 0x75, 0x01, 0x73};
const Bytes kWideEuro = {0xE9, 0x00, 0xAC, 0x20, 0x02, 0x00, 0x00, 0x00, 0x75, 0x02, 0x73};

#ifdef UNICODE
const Bytes &kOwnAb = kWideAb;
const Bytes &kOwnEuro = kWideEuro;
#else
const Bytes &kOwnAb = kNarrowAb;
const Bytes &kOwnEuro = kNarrowEuro;
#endif

struct PushCase {
  const char *name;
  void (*push)(LUM_CMessage &);
  Bytes bytes;
};

const PushCase kPushCases[] = {
    {"byte", [](LUM_CMessage &m) { m.pushByte(0xAB); }, {0xAB}},
    {"char", [](LUM_CMessage &m) { m.pushChar('x'); }, {0x78, 0x63}},
    {"wide char", [](LUM_CMessage &m) { m.pushWChar(u'\u20AC'); }, {0xAC, 0x20, 0x77}},
    {"int 1", [](LUM_CMessage &m) { m.pushInt(1); }, {0x01, 0x00, 0x00, 0x00, 0x69}},
    {"int -2", [](LUM_CMessage &m) { m.pushInt(-2); }, {0xFE, 0xFF, 0xFF, 0xFF, 0x69}},
    {"float 1.0", [](LUM_CMessage &m) { m.pushFloat(1.0f); }, {0x00, 0x00, 0x80, 0x3F, 0x66}},
    {"long -1", [](LUM_CMessage &m) { m.pushLong(-1L); }, {0xFF, 0xFF, 0xFF, 0xFF, 0x6C}},
    // Only the low 32 bits of a 64-bit long travel.
    {"long beyond 32 bits", [](LUM_CMessage &m) { m.pushLong(0x123456789AL); }, {0x9A, 0x78, 0x56, 0x34, 0x6C}},
    {"unsigned", [](LUM_CMessage &m) { m.pushUnsigned(0x01020304u); }, {0x04, 0x03, 0x02, 0x01, 0x75}},
    {"unsigned long", [](LUM_CMessage &m) { m.pushULong(0xFFFFFFFFul); }, {0xFF, 0xFF, 0xFF, 0xFF, 0x76}},
    {"string ab", [](LUM_CMessage &m) { m.pushCString(LUM_CString(_T("ab"))); }, kOwnAb},
    {"non-ASCII string", [](LUM_CMessage &m) { m.pushCString(LUM_CString(_T("\u00e9\u20ac"))); }, kOwnEuro},
    {"empty string",
     [](LUM_CMessage &m) { m.pushCString(LUM_CString()); },
#ifdef UNICODE
     {0x00, 0x00, 0x00, 0x00, 0x75, 0x02, 0x73}},
#else
     {0x00, 0x00, 0x00, 0x00, 0x75, 0x01, 0x73}},
#endif
    {"raw block",
     [](LUM_CMessage &m) {
       unsigned char *block = m.pushDirty(3);
       block[0] = 0x0A;
       block[1] = 0x0B;
       block[2] = 0x0C;
     },
     {0x0A, 0x0B, 0x0C, 0x03, 0x00, 0x00, 0x00, 0x75, 0x64}},
};

TEST(LUM_CMessage, TypedPushesWriteTheWireBytes) {
  for (const PushCase &c : kPushCases) {
    LUM_CMessage msg;
    c.push(msg);
    EXPECT_EQ(bodyOf(msg), c.bytes) << c.name;
  }
}

TEST(LUM_CMessage, PopsReadBackInReverseOrder) {
  LUM_CMessage msg;
  msg.pushChar('q');
  msg.pushWChar(u'\u00e9');
  msg.pushInt(-123456);
  msg.pushFloat(2.5f);
  msg.pushLong(-7L);
  msg.pushUnsigned(4000000000u);
  msg.pushULong(4000000001ul);
  msg.pushCString(LUM_CString(_T("text")));
  msg.pushByte(9);

  EXPECT_EQ(msg.popByte(), 9);
  LUM_CString text;
  EXPECT_EQ(msg.popCString(text), 0);
  EXPECT_EQ(utf8(text), "text");
  EXPECT_EQ(msg.popULong(), 4000000001ul);
  EXPECT_EQ(msg.popUnsigned(), 4000000000u);
  EXPECT_EQ(msg.popLong(), -7L);
  EXPECT_EQ(msg.popFloat(), 2.5f);
  EXPECT_EQ(msg.popInt(), -123456);
  EXPECT_EQ(msg.popWChar(), u'\u00e9');
  EXPECT_EQ(msg.popChar(), 'q');
  EXPECT_EQ(msg.size(), 0u);
  EXPECT_EQ(msg.error(), 0);
}

TEST(LUM_CMessage, LongIsSignedAndUnsignedLongIsNotWhenPopped) {
  LUM_CMessage msg = messageOf({0xFE, 0xFF, 0xFF, 0xFF, 0x6C});
  EXPECT_EQ(msg.popLong(), -2L);
  msg = messageOf({0xFF, 0xFF, 0xFF, 0xFF, 0x76});
  EXPECT_EQ(msg.popULong(), 0xFFFFFFFFul);
}

TEST(LUM_CMessage, EachBuildReadsBothBuildsStrings) {
  struct Case {
    const char *name;
    Bytes bytes;
    std::string expected;
  } cases[] = {
      {"narrow ab", kNarrowAb, "ab"},
      {"wide ab", kWideAb, "ab"},
      {"narrow non-ASCII", kNarrowEuro, "\u00e9\u20ac"},
      {"wide non-ASCII", kWideEuro, "\u00e9\u20ac"},
  };
  for (const Case &c : cases) {
    // A char item in front shows that the string takes exactly its own bytes.
    Bytes withPrefix = {0x2A, 0x63};
    withPrefix.insert(withPrefix.end(), c.bytes.begin(), c.bytes.end());
    LUM_CMessage msg = messageOf(withPrefix);
    LUM_CString text;
    EXPECT_EQ(msg.popCString(text), 0) << c.name;
    EXPECT_EQ(utf8(text), c.expected) << c.name;
    EXPECT_EQ(msg.popChar(), '*') << c.name;
    EXPECT_EQ(msg.error(), 0) << c.name;
  }
}

TEST(LUM_CMessage, RawBlockPopsAsPointerAndLength) {
  LUM_CMessage msg = messageOf({0x01, 0x63, 0x0A, 0x0B, 0x0C, 0x03, 0x00, 0x00, 0x00, 0x75, 0x64});
  unsigned int length = 0;
  unsigned char *block = msg.popDirty(length);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(Bytes(block, block + 3), Bytes({0x0A, 0x0B, 0x0C}));
  EXPECT_EQ(msg.popChar(), 1);

  LUM_CMessage empty;
  empty.pushDirty(0);
  EXPECT_EQ(empty.popDirty(length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(empty.error(), 0);
}

TEST(LUM_CMessage, DirtyResizeKeepsTheBlocksFirstBytes) {
  LUM_CMessage msg;
  unsigned char *block = msg.pushDirty(3);
  std::memcpy(block, "\x0A\x0B\x0C", 3);
  EXPECT_EQ(msg.dirtyResize(2), 0);
  EXPECT_EQ(bodyOf(msg), Bytes({0x0A, 0x0B, 0x02, 0x00, 0x00, 0x00, 0x75, 0x64}));
  EXPECT_EQ(msg.dirtyResize(300), 0);
  unsigned int length = 0;
  block = msg.popDirty(length);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(length, 300u);
  EXPECT_EQ(block[0], 0x0A);
  EXPECT_EQ(block[1], 0x0B);
  EXPECT_EQ(msg.size(), 0u);
}

TEST(LUM_CMessage, PopOnEmptyMessageRecords240AndReportsIt) {
  LUM_ReportCapture capture;
  LUM_CMessage msg;
  EXPECT_EQ(msg.popInt(), 0);
  EXPECT_EQ(msg.error(), 240);
  std::string text = capture.onlyText();
  EXPECT_NE(text.find("Expecting typeid i, but the message is empty"), std::string::npos) << text;
  EXPECT_NE(text.find("LUM_CMessage::popTypeCheck"), std::string::npos) << text;
  EXPECT_NE(text.find(":478"), std::string::npos) << text;
  EXPECT_EQ(msg.popByte(), 0);
}

TEST(LUM_CMessage, WrongTagRecords244AndLeavesTheBody) {
  LUM_ReportCapture capture;
  LUM_CMessage msg = messageOf(kOwnAb);
  EXPECT_EQ(msg.popInt(), 0);
  EXPECT_EQ(msg.error(), 244);
  EXPECT_EQ(bodyOf(msg), kOwnAb);
  std::string text = capture.onlyText();
  EXPECT_NE(text.find("Expecting type-idi, but got type-id s"), std::string::npos) << text;
  EXPECT_NE(text.find(":484"), std::string::npos) << text;
}

TEST(LUM_CMessage, ErrorSurvivesClearButNotCopy) {
  LUM_ReportCapture capture;
  LUM_CMessage msg;
  msg.popInt();
  msg.pushInt(3);
  LUM_CMessage copy(msg);
  EXPECT_EQ(copy.error(), 0);
  EXPECT_EQ(bodyOf(copy), bodyOf(msg));
  LUM_CMessage fromPointer(&msg);
  EXPECT_EQ(fromPointer.error(), 0);
  LUM_CMessage target;
  target.popChar();
  target = copy;
  EXPECT_EQ(target.error(), 240); // assignment keeps the target's own error
  msg.clear();
  EXPECT_EQ(msg.size(), 0u);
  EXPECT_EQ(msg.error(), 240);
}

// Taking a body moves it whole: both messages stay usable and keep their own errors.
TEST(LUM_CMessage, TakenBodyMovesWholeAndBothMessagesStayUsable) {
  LUM_ReportCapture capture;
  LUM_CMessage source;
  source.popInt(); // the source's own error
  std::string big(1000, 'b');
  source.push(big.data(), static_cast<unsigned int>(big.size()));
  source.pushInt(7);
  Bytes body = bodyOf(source);
  LUM_CMessage target;
  target.pushInt(1);
  target.takeBody(source);
  EXPECT_EQ(bodyOf(target), body);
  EXPECT_EQ(target.error(), 0);
  EXPECT_EQ(source.size(), 0u);
  EXPECT_EQ(source.error(), 240);
  EXPECT_EQ(target.popInt(), 7);
  target.pushInt(8); // the taken storage grows as before
  EXPECT_EQ(target.popInt(), 8);
  source.pushInt(9);
  EXPECT_EQ(source.popInt(), 9);
  target.takeBody(target);
  EXPECT_EQ(target.size(), body.size() - 5);
}

TEST(LUM_CMessage, AfterAFailedPopStringsAndBlocksYieldNothing) {
  LUM_ReportCapture capture;
  LUM_CMessage msg = messageOf(kOwnAb);
  msg.pushChar('z');
  msg.popInt(); // fails: 244
  msg.popChar();
  LUM_CString text(_T("old"));
  EXPECT_EQ(msg.popCString(text), 244);
  EXPECT_TRUE(text.isEmpty());
  // Tag, width and count are gone; the characters stay.
  EXPECT_EQ(msg.size(), kOwnAb.size() - 7);
}

// Malformed bodies as a peer might send them: each is refused with 244, nothing beyond
// the body is read, and what is left of the body is exactly what the case expects.
TEST(LUM_CMessage, MalformedBodiesAreRefusedWithoutReadingPastThem) {
  struct Case {
    const char *name;
    Bytes bytes;
    int error;
    size_t leftAfter; // body bytes left after the refused pop
  } strings[] = {
      {"count larger than the body", {0x61, 0x62, 0xE8, 0x03, 0x00, 0x00, 0x75, 0x01, 0x73}, 244, 2},
      {"wide count larger than the body", {0x61, 0x00, 0x02, 0x00, 0x00, 0x00, 0x75, 0x02, 0x73}, 244, 2},
      // 0x80000001 characters of width 2 wrap to 2 bytes in 32-bit arithmetic.
      {"count whose byte size wraps", {0x61, 0x00, 0x01, 0x00, 0x00, 0x80, 0x75, 0x02, 0x73}, 244, 2},
      {"width 3", {0x61, 0x62, 0x63, 0x01, 0x00, 0x00, 0x00, 0x75, 0x03, 0x73}, 244, 3},
      {"width 0", {0x61, 0x01, 0x00, 0x00, 0x00, 0x75, 0x00, 0x73}, 244, 1},
      {"count without its tag", {0x61, 0x01, 0x00, 0x00, 0x00, 0x01, 0x73}, 244, 5},
      {"short count", {0x01, 0x00, 0x75, 0x01, 0x73}, 244, 2},
      {"tag alone", {0x73}, 240, 0}, // the count's tag check finds nothing left
  };
  for (const Case &c : strings) {
    LUM_ReportCapture capture;
    LUM_CMessage msg = messageOf(c.bytes);
    LUM_CString text(_T("old"));
    EXPECT_EQ(msg.popCString(text), c.error) << c.name;
    EXPECT_EQ(msg.error(), c.error) << c.name;
    EXPECT_TRUE(text.isEmpty()) << c.name << ": " << utf8(text);
    EXPECT_EQ(msg.size(), c.leftAfter) << c.name;
    EXPECT_EQ(capture.count(), 1u) << c.name;
  }

  Case blocks[] = {
      {"block longer than the body", {0x0A, 0x0B, 0xFF, 0xFF, 0x00, 0x00, 0x75, 0x64}, 244, 2},
      {"block length without its tag", {0x0A, 0x03, 0x00, 0x00, 0x00, 0x64}, 244, 5},
  };
  for (const Case &c : blocks) {
    LUM_ReportCapture capture;
    LUM_CMessage msg = messageOf(c.bytes);
    unsigned int length = 0;
    EXPECT_EQ(msg.popDirty(length), nullptr) << c.name;
    EXPECT_EQ(msg.error(), c.error) << c.name;
    EXPECT_EQ(msg.size(), c.leftAfter) << c.name;
    EXPECT_EQ(capture.count(), 1u) << c.name;
  }
}

TEST(LUM_CMessage, TruncatedValueIsAnErrorAndYieldsZero) {
  LUM_ReportCapture capture;
  LUM_CMessage msg = messageOf({0x01, 0x02, 0x69});
  EXPECT_EQ(msg.popInt(), 0);
  EXPECT_EQ(msg.error(), 244);
  EXPECT_EQ(msg.size(), 2u);
}

TEST(LUM_CMessage, PrintableFormShowsOtherBytesInHex) {
  LUM_CString text;
  LUM_CMessage msg = messageOf({0x41, 0x00, 0x7E, 0xE9});
  EXPECT_EQ(msg.toPrintableStr(text), &text);
  EXPECT_EQ(utf8(text), "A[0x0]~[0xe9]");
}

TEST(LUM_CMessage, RawPopAndDropRefuseWhatIsNotThere) {
  LUM_CMessage msg = messageOf({1, 2, 3});
  unsigned char out[4] = {};
  EXPECT_EQ(msg.pop(out, 4), 100);
  EXPECT_EQ(msg.pop(out, 0), 100);
  EXPECT_EQ(msg.size(), 3u);
  msg.dropN(4);
  EXPECT_EQ(msg.size(), 3u);
  EXPECT_EQ(msg.peek(), 3);
  msg.dropN(2);
  EXPECT_EQ(bodyOf(msg), Bytes({1}));
  msg.drop();
  EXPECT_EQ(msg.peek(), 0);
}

TEST(LUM_CMessage, StorageGrowsInStepsOf128AndKeepsTheBytes) {
  LUM_CMessage msg;
  EXPECT_EQ(msg.data(), nullptr);
  msg.pushByte(7);
  EXPECT_EQ(msg.getCapacity(), 128u);
  Bytes filler(200, 0x55);
  msg.push(filler.data(), 200);
  EXPECT_EQ(msg.getCapacity(), 256u);
  EXPECT_EQ(msg.data()[0], 7);
  EXPECT_EQ(msg.data()[200], 0x55);
}

TEST(LUM_CMessage, HeaderCarriesTheBodyLength) {
  LUM_CMessage msg;
  Bytes body(300, 'x');
  msg.push(body.data(), 300);
  LUM_TMessageHeader header;
  unsigned int length = 0;
  EXPECT_EQ(msg.serializeToSend(header, length), msg.data());
  EXPECT_EQ(length, 300u);
  const unsigned char *raw = reinterpret_cast<const unsigned char *>(&header);
  EXPECT_EQ(Bytes(raw, raw + 4), Bytes({0x1B, 0x01, 0x01, 0x2C}));
}

const Bytes kFramed = {'x', 'x', 0x1B, 0x01, 0x00, 0x02, 'a', 'b', 'r', 'e', 's', 't'};

TEST(LUM_CMessage, ReceiveSkipsToTheHeaderAndStopsAfterTheBody) {
  LUM_CMessage msg;
  ASSERT_EQ(msg.serializeStart(), 0);
  unsigned int consumed = 0;
  bool complete = false;
  EXPECT_EQ(msg.serializedReceive(kFramed.data(), (unsigned int)kFramed.size(), consumed, complete), 0);
  EXPECT_TRUE(complete);
  EXPECT_EQ(consumed, 8u);
  EXPECT_EQ(bodyOf(msg), Bytes({'a', 'b'}));
}

TEST(LUM_CMessage, ReceiveOneByteAtATimeCompletesOnTheEighth) {
  LUM_CMessage msg;
  msg.serializeStart();
  for (unsigned int i = 0; i < 8; ++i) {
    unsigned int consumed = 0;
    bool complete = false;
    EXPECT_EQ(msg.serializedReceive(&kFramed[i], 1, consumed, complete), 0);
    EXPECT_EQ(consumed, 1u);
    EXPECT_EQ(complete, i == 7) << i;
  }
  EXPECT_EQ(bodyOf(msg), Bytes({'a', 'b'}));
}

TEST(LUM_CMessage, ReceiveOfAnEmptyBodyCompletesWithItsHeader) {
  LUM_CMessage msg;
  msg.serializeStart();
  const Bytes header = {0x1B, 0x01, 0x00, 0x00};
  unsigned int consumed = 0;
  bool complete = false;
  EXPECT_EQ(msg.serializedReceive(header.data(), 4, consumed, complete), 0);
  EXPECT_TRUE(complete);
  EXPECT_EQ(consumed, 4u);
}

TEST(LUM_CMessage, ReceiveWithWrongVersionRestartsAtTheNextHeader) {
  LUM_ReportCapture capture;
  LUM_CMessage msg;
  msg.serializeStart();
  const Bytes stream = {0x1B, 0x02, 0x00, 0x01, 'z', 0x1B, 0x01, 0x00, 0x01, 'k'};
  unsigned int consumed = 0;
  bool complete = false;
  EXPECT_EQ(msg.serializedReceive(stream.data(), (unsigned int)stream.size(), consumed, complete), 0);
  EXPECT_FALSE(complete);
  EXPECT_EQ(consumed, 4u);
  EXPECT_NE(capture.onlyText().find("Packet error"), std::string::npos) << capture.onlyText();
  unsigned int more = 0;
  EXPECT_EQ(msg.serializedReceive(stream.data() + consumed, (unsigned int)stream.size() - consumed, more, complete), 0);
  EXPECT_TRUE(complete);
  EXPECT_EQ(more, 6u);
  EXPECT_EQ(bodyOf(msg), Bytes({'k'}));
}

TEST(LUM_CMessage, ReceiveWithoutStartIsRefused) {
  LUM_ReportCapture capture;
  LUM_CMessage msg;
  unsigned int consumed = 7;
  bool complete = true;
  EXPECT_EQ(msg.serializedReceive(kFramed.data(), (unsigned int)kFramed.size(), consumed, complete), 245);
  EXPECT_EQ(consumed, 0u);
  EXPECT_FALSE(complete);
  EXPECT_NE(capture.onlyText().find("Start wasn't called"), std::string::npos);
  msg.serializeStart();
  msg.clear();
  EXPECT_EQ(msg.serializedReceive(kFramed.data(), 1, consumed, complete), 245);
}

TEST(LUM_CMessage, StreamOperatorsUseTheTypedItems) {
  LUM_CMessage msg;
  msg << (unsigned char)1 << 'c' << (unsigned short)0x20AC << 2 << 3L << 4u << 5ul << 1.5f << LUM_CString(_T("s"));
  LUM_CString text;
  float f = 0;
  unsigned long ul = 0;
  unsigned int u = 0;
  long l = 0;
  int i = 0;
  msg >> text >> f >> ul >> u >> l >> i;
  EXPECT_EQ(utf8(text), "s");
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(ul, 5ul);
  EXPECT_EQ(u, 4u);
  EXPECT_EQ(l, 3L);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(msg.popWChar(), u'\u20AC');
  char ch = 0;
  unsigned char byte = 0;
  msg >> ch >> byte;
  EXPECT_EQ(ch, 'c');
  EXPECT_EQ(byte, 1);
  EXPECT_EQ(msg.error(), 0);
}

} // namespace
