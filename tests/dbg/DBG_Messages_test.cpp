// The debug messages on the wire: golden bytes of all twelve types in this build's width (the
// expected bytes are built by hand here, not by the message class), messages of either width
// read the same, and the reader fed whatever a peer can send.
#include "DBG_Messages.h"
#include "WireBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned char> bytesOf(const LUM_CMessage &message) {
  return std::vector<unsigned char>(message.data(), message.data() + message.size());
}

LUM_CMessage messageOf(const std::vector<unsigned char> &bytes) {
  LUM_CMessage message;
  if (!bytes.empty())
    message.push(bytes.data(), unsigned(bytes.size()));
  return message;
}

std::string text(const LUM_CString &value) { return std::string(static_cast<const char *>(value.mb_str())); }

using testsupport::Wire;

struct Golden {
  const char *what;
  LUM_CMessage message;
  std::vector<unsigned char> bytes;
};

std::vector<Golden> goldenMessages(unsigned char width) {
  return {
      {"CONNECTION_TABLE_REQUEST", DBG_writeRequest(DBG_EMsgType_CONNECTION_TABLE_REQUEST), Wire(width).byte(0).b},
      {"CONNECTION_TABLE", DBG_writeText(DBG_EMsgType_CONNECTION_TABLE, _T("Connection table entries = 0")),
       Wire(width).str("Connection table entries = 0").byte(1).b},
      {"ONLINE_USERS_REQUEST", DBG_writeRequest(DBG_EMsgType_ONLINE_USERS_REQUEST), Wire(width).byte(2).b},
      {"ONLINE_USERS", DBG_writeText(DBG_EMsgType_ONLINE_USERS, _T("Online user count = 1\r\n0\r\n")),
       Wire(width).str("Online user count = 1\r\n0\r\n").byte(3).b},
      {"USER_INFOS_REQUEST", DBG_writeRequest(DBG_EMsgType_USER_INFOS_REQUEST), Wire(width).byte(4).b},
      {"USER_INFOS", DBG_writeText(DBG_EMsgType_USER_INFOS, _T("MMS User Info Count = 0\r\n")),
       Wire(width).str("MMS User Info Count = 0\r\n").byte(5).b},
      {"USERS_WITHOUT_INFO_REQUEST", DBG_writeRequest(DBG_EMsgType_USERS_WITHOUT_INFO_REQUEST), Wire(width).byte(6).b},
      {"USERS_WITHOUT_INFO", DBG_writeText(DBG_EMsgType_USERS_WITHOUT_INFO, _T("3\r\n")),
       Wire(width).str("3\r\n").byte(7).b},
      {"SET_TRACE_MASK", DBG_writeValue(DBG_EMsgType_SET_TRACE_MASK, 0x10020u), Wire(width).u32(0x10020u).byte(8).b},
      {"TRACE_LINE", DBG_writeText(DBG_EMsgType_TRACE_LINE, _T("12:00:00.000 hello (th=0x1)")),
       Wire(width).str("12:00:00.000 hello (th=0x1)").byte(9).b},
      {"USER_INFO_REQUEST", DBG_writeValue(DBG_EMsgType_USER_INFO_REQUEST, 0xFFFFFFFFu),
       Wire(width).u32(0xFFFFFFFFu).byte(10).b},
      {"USER_INFO", DBG_writeText(DBG_EMsgType_USER_INFO, _T("User not found\r\n")),
       Wire(width).str("User not found\r\n").byte(11).b},
  };
}

TEST(DbgMessages, GoldenBytesOfEveryType) {
  for (const Golden &golden : goldenMessages(Wire::OWN))
    EXPECT_EQ(golden.bytes, bytesOf(golden.message)) << golden.what;
}

// What the other width writes is read as the same message: a handheld peer's answer reaches a
// desktop client as the same text, and the other way round.
TEST(DbgMessages, EitherWidthReadsTheSame) {
  for (unsigned char width : {1, 2}) {
    std::vector<Golden> golden = goldenMessages(width);
    for (Golden &each : golden) {
      DBG_TMessage written, read;
      LUM_CMessage own(each.message);
      ASSERT_EQ(0, DBG_readMessage(own, written)) << each.what;
      LUM_CMessage wire = messageOf(each.bytes);
      ASSERT_EQ(0, DBG_readMessage(wire, read)) << each.what << " width " << int(width);
      EXPECT_EQ(written.type, read.type) << each.what;
      EXPECT_EQ(text(written.text), text(read.text)) << each.what;
      EXPECT_EQ(written.value, read.value) << each.what;
    }
  }
}

// Every message cut from its back (its values lose their head, the type stays) is refused; cut
// from its front (the type is lost first) it is whatever the last byte says, and a refused
// message leaves the record empty.
TEST(DbgMessages, EveryCutIsRefused) {
  for (const Golden &golden : goldenMessages(Wire::OWN)) {
    const std::vector<unsigned char> &bytes = golden.bytes;
    for (size_t keep = 0; keep < bytes.size(); ++keep) {
      LUM_CMessage tail = messageOf(std::vector<unsigned char>(bytes.end() - long(keep), bytes.end()));
      DBG_TMessage read;
      EXPECT_EQ(DBG_ERR_MALFORMED, DBG_readMessage(tail, read)) << golden.what << " last " << keep << " bytes";
      EXPECT_TRUE(read.text.isEmpty());
      EXPECT_EQ(0u, read.value);
      LUM_CMessage head = messageOf(std::vector<unsigned char>(bytes.begin(), bytes.begin() + long(keep)));
      if (DBG_readMessage(head, read) != 0) {
        EXPECT_TRUE(read.text.isEmpty()) << golden.what << " first " << keep << " bytes";
        EXPECT_EQ(0u, read.value);
      }
    }
  }
}

TEST(DbgMessages, HostileBodiesAreRefused) {
  struct Case {
    const char *what;
    std::vector<unsigned char> bytes;
    int result;
  } cases[] = {
      {"empty", {}, DBG_ERR_MALFORMED},
      {"type 12", Wire().byte(12).b, DBG_ERR_UNEXPECTED_TYPE},
      {"type 255", Wire().byte(255).b, DBG_ERR_UNEXPECTED_TYPE},
      {"count 2^31", Wire().str("abc", 0x80000000LL).byte(1).b, DBG_ERR_MALFORMED},
      {"count -1", Wire().str("abc", 0xFFFFFFFFLL).byte(9).b, DBG_ERR_MALFORMED},
      {"count beyond the bytes", Wire().str("abc", 4).byte(3).b, DBG_ERR_MALFORMED},
      {"raw block for a string", Wire().raw({1, 2, 3}, 3).byte(5).b, DBG_ERR_MALFORMED},
      {"raw block longer than the body", Wire().raw({1, 2, 3}, 300).byte(11).b, DBG_ERR_MALFORMED},
      {"string for a mask", Wire().str("x").byte(8).b, DBG_ERR_MALFORMED},
      {"int tag for a handle", Wire().le(5, 'i').byte(10).b, DBG_ERR_MALFORMED},
      {"width 3", {'a', 'b', 'c', 3, 0, 0, 0, 'u', 3, 's', 1}, DBG_ERR_MALFORMED},
  };
  for (const Case &each : cases) {
    LUM_CMessage message = messageOf(each.bytes);
    DBG_TMessage read;
    EXPECT_EQ(each.result, DBG_readMessage(message, read)) << each.what;
    EXPECT_TRUE(read.text.isEmpty()) << each.what;
    EXPECT_EQ(0u, read.value) << each.what;
  }
}

} // namespace
