/*
 * Checks who owns a buffer's bytes. The third constructor argument chooses between copying the
 * caller's bytes (true) and adopting a heap block (false), after which the buffer frees it. Copies
 * never share storage and compare by content, and a buffer may be set from its own block.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "NEB_CBuffer.h"

namespace {

// Returns a malloc block without a terminating zero; the adopting buffer becomes its owner.
unsigned char *heapCopy(const char *text) {
  size_t length = std::strlen(text);
  unsigned char *block = (unsigned char *)std::malloc(length);
  std::memcpy(block, text, length);
  return block;
}

TEST(NEB_CBuffer, CopiesOrAdoptsTheBytes) {
  unsigned char bytes[] = {1, 2, 3};
  NEB_CBuffer copied(bytes, 3, true);
  EXPECT_NE(copied.getData(), bytes);
  EXPECT_EQ(copied.getLength(), 3u);
  // Changing the source afterwards proves the copy is separate.
  bytes[0] = 9;
  EXPECT_EQ(copied.getData()[0], 1);

  unsigned char *block = heapCopy("abcd");
  NEB_CBuffer adopted(block, 4, false);
  EXPECT_EQ(adopted.getData(), block); // freed by the buffer
}

TEST(NEB_CBuffer, EmptyCopyHoldsNoData) {
  unsigned char bytes[] = {1};
  NEB_CBuffer empty(bytes, 0, true);
  EXPECT_EQ(empty.getData(), nullptr);
  EXPECT_EQ(empty.getLength(), 0u);
  NEB_CBuffer other(bytes, 1, true);
  other = empty;
  EXPECT_EQ(other.getData(), nullptr);
  EXPECT_EQ(other.getLength(), 0u);
  EXPECT_TRUE(other == empty);
}

TEST(NEB_CBuffer, CopiesAreIndependentAndCompareByBytes) {
  unsigned char bytes[] = {1, 2, 3};
  NEB_CBuffer first(bytes, 3, true);
  NEB_CBuffer second(first);
  EXPECT_NE(second.getData(), first.getData());
  EXPECT_TRUE(second == first);
  second.getData()[2] = 4;
  EXPECT_FALSE(second == first);
  NEB_CBuffer shorter(bytes, 2, true);
  EXPECT_FALSE(shorter == first);
}

// Setting a buffer from its own bytes must not read them after freeing them.
TEST(NEB_CBuffer, SettingFromItsOwnBytesKeepsThem) {
  NEB_CBuffer buffer(heapCopy("xyz"), 3, false);
  NEB_CBuffer &alias = buffer;
  buffer = alias;
  ASSERT_EQ(buffer.getLength(), 3u);
  EXPECT_EQ(std::memcmp(buffer.getData(), "xyz", 3), 0);

  // Shortens the buffer from its own storage: the source must be copied before the old block is
  // freed.
  buffer.setData(buffer.getData(), 2, true);
  ASSERT_EQ(buffer.getLength(), 2u);
  EXPECT_EQ(std::memcmp(buffer.getData(), "xy", 2), 0);

  unsigned char *held = buffer.getData();
  // Adopting the block already held must change only the length, not free it.
  buffer.setData(held, 1, false);
  EXPECT_EQ(buffer.getData(), held);
  EXPECT_EQ(buffer.getLength(), 1u);
}

} // namespace
