// The sticky-note messages on the wire: golden bytes of each width, and the readers fed
// whatever a peer can send.
#include "IMS_Messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned char> bytesOf(const LUM_CMessage &message) {
  return std::vector<unsigned char>(message.data(), message.data() + message.size());
}

// The guard keeps push() from being called with a null pointer and a length of zero, so an empty
// vector becomes a message with no bytes in it.
LUM_CMessage messageOf(const std::vector<unsigned char> &bytes) {
  LUM_CMessage message;
  if (!bytes.empty())
    message.push(bytes.data(), unsigned(bytes.size()));
  return message;
}

#ifdef UNICODE
// Readers take the bytes from the back: 's' says string, 2 is the width of a character, 'u' tags
// the count, then come the count 2 in little-endian order and the characters themselves. A narrow
// build writes the same layout with width 1 and one byte per character.
const std::vector<unsigned char> kPlainHi = {'H', 0, 'i', 0, 2, 0, 0, 0, 'u', 2, 's'};
#else
const std::vector<unsigned char> kPlainHi = {'H', 'i', 2, 0, 0, 0, 'u', 1, 's'};
#endif

// Writing and reading are each held against the fixed bytes, not against each other, so a change
// made to both sides alike still fails here.
TEST(ImsMessages, PlainNoteIsOneStringWithoutType) {
  EXPECT_EQ(kPlainHi, bytesOf(IMS_writeTextMessage(_T("Hi"))));
  LUM_CMessage message = messageOf(kPlainHi);
  LUM_CString text;
  ASSERT_EQ(0, IMS_readTextMessage(message, text));
  EXPECT_TRUE(text == LUM_CString(_T("Hi")));
}

// A note written by the other width reads the same.
TEST(ImsMessages, PlainNoteOfTheOtherWidthReads) {
  const std::vector<unsigned char> narrow = {'H', 'i', 2, 0, 0, 0, 'u', 1, 's'};
  const std::vector<unsigned char> wide = {'H', 0, 'i', 0, 2, 0, 0, 0, 'u', 2, 's'};
  for (const auto &bytes : {narrow, wide}) {
    LUM_CMessage message = messageOf(bytes);
    LUM_CString text;
    ASSERT_EQ(0, IMS_readTextMessage(message, text));
    EXPECT_TRUE(text == LUM_CString(_T("Hi")));
  }
}

// The count is the last byte and the kinds lie before it in reverse, so popping gives them in the
// order of the files. For {3, 1, 2} the reader takes the count 2, then 1 for the picture, then 3
// for the thumbnail.
TEST(ImsMessages, EnhancedHeaderGoldenBytesAndPopOrder) {
  struct Case {
    bool picture, thumbnail;
    std::vector<unsigned char> bytes;
    std::vector<unsigned char> kinds;
  } cases[] = {
      {true, true, {3, 1, 2}, {1, 3}},
      {true, false, {1, 1}, {1}},
      {false, true, {3, 1}, {3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.picture) + std::to_string(c.thumbnail));
    LUM_CMessage header = IMS_writeEnhancedHeader(c.picture, c.thumbnail);
    EXPECT_EQ(c.bytes, bytesOf(header));
    std::vector<unsigned char> kinds;
    ASSERT_EQ(0, IMS_readEnhancedHeader(header, kinds));
    EXPECT_EQ(c.kinds, kinds);
  }
}

// Every way a peer can cut or bend the two messages: an error, an empty record, no crash.
TEST(ImsMessages, HostileBytesGiveAnErrorAndNothingElse) {
  std::vector<std::vector<unsigned char>> plains = {
      {},
      {'s'},
      {1, 's'},
      {'u', 1, 's'},
      {0xFF, 0xFF, 0xFF, 0x7F, 'u', 1, 's'},        // 2^31 - 1 characters announced
      {0, 0, 0, 0x80, 'u', 2, 's'},                 // 2^31 wide characters
      {0xFF, 0xFF, 0xFF, 0xFF, 'u', 2, 's'},        // -1
      {'H', 'i', 2, 0, 0, 0, 'u', 3, 's'},          // unknown width
      {'H', 'i', 2, 0, 0, 0, 'i', 1, 's'},          // wrong tag of the count
      {'H', 'i', 2, 0, 0, 0, 'u', 1, 'i'},          // not a string
  };
  // Every cut of a good note too.
  for (size_t cut = 1; cut < kPlainHi.size(); ++cut)
    plains.emplace_back(kPlainHi.begin() + long(cut), kPlainHi.end());
  // The cuts take bytes off the front, so the count can stay intact while its characters are gone:
  // after a cut of 1 the narrow note still announces 2 characters but holds only 'i'.
  for (const auto &bytes : plains) {
    LUM_CMessage message = messageOf(bytes);
    // The text starts filled, so the check for empty proves that a failing read clears what the
    // caller had.
    LUM_CString text(_T("stale"));
    EXPECT_NE(0, IMS_readTextMessage(message, text)) << bytes.size() << " bytes";
    EXPECT_TRUE(text.isEmpty());
  }

  // A count of zero is malformed too, as is one larger than the bytes left: {1, 2} announces two
  // kinds and holds one, {3, 0x80} announces 128.
  const std::vector<std::vector<unsigned char>> headers = {
      {}, {0}, {1}, {2}, {1, 2}, {0xFF}, {3, 1, 0xFF}, {3, 0x80},
  };
  for (const auto &bytes : headers) {
    LUM_CMessage message = messageOf(bytes);
    std::vector<unsigned char> kinds = {9};
    EXPECT_EQ(IMS_ERR_MALFORMED_HEADER, IMS_readEnhancedHeader(message, kinds)) << bytes.size() << " bytes";
    EXPECT_TRUE(kinds.empty());
  }
}

TEST(ImsMessages, OfferMustMatchItsHeader) {
  auto items = [](std::vector<bool> folders) {
    LUM_CArray<LUM_VREN_TFtFileInfo> list;
    for (bool folder : folders) {
      LUM_VREN_TFtFileInfo info;
      info.m_cName = _T("a.png");
      info.m_bIsFolder = folder;
      list.add(info);
    }
    return list;
  };
  struct Case {
    std::vector<unsigned char> kinds;
    std::vector<bool> folders;
    bool accepted;
  } cases[] = {
      {{1, 3}, {false, false}, true},
      {{1}, {false}, true},
      {{1}, {false, false}, false}, // two files, one kind
      {{1, 3}, {false}, false},
      {{1}, {true}, false},         // a folder
      {{1, 3}, {false, true}, false},
  };
  // An offer is accepted when it has exactly one file for each kind and no folder among them; {1,
  // 3} with a single file fails on the number alone.
  for (const Case &c : cases) {
    auto list = items(c.folders);
    EXPECT_EQ(c.accepted, IMS_offerMatchesHeader(c.kinds, list));
  }
}

} // namespace
