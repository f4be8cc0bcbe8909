// Owning character buffers: copies and adopted blocks are freed exactly once.
#include <cstring>

#include <gtest/gtest.h>

#include "LUM_CCharBuffer.h"

namespace {

// A character type that counts destructions of its non-zero characters (the buffer's own
// empty fallback is not counted), so that a double free or a leak shows.
struct CountedChar {
  static int s_destroyed;
  int value = 0;
  CountedChar() = default;
  CountedChar(int v) : value(v) {}
  CountedChar &operator=(const CountedChar &) = default;
  CountedChar(const CountedChar &) = default;
  ~CountedChar() {
    if (value != 0)
      ++s_destroyed;
  }
  bool operator!=(int other) const { return value != other; }
  bool operator==(int other) const { return value == other; }
};
int CountedChar::s_destroyed = 0;

} // namespace

TEST(LUM_CCharBuffer, AnAdoptedBlockIsFreedExactlyOnceAtDestruction) {
  CountedChar::s_destroyed = 0;
  {
    CountedChar *block = new CountedChar[3]{CountedChar('h'), CountedChar('i'), CountedChar(0)};
    CountedChar::s_destroyed = 0;
    LUM_CCharBuffer<CountedChar> buffer(block, false);
    EXPECT_EQ(static_cast<const CountedChar *>(buffer), block);
    LUM_CCharBuffer<CountedChar> moved(std::move(buffer));
    EXPECT_EQ(CountedChar::s_destroyed, 0);
  }
  EXPECT_EQ(CountedChar::s_destroyed, 2);
}

TEST(LUM_CCharBuffer, CopiesAreIndependentAndRePointingFreesTheOldCharacters) {
  char source[] = "text";
  LUM_CCharBuffer<char> copy(source, true);
  source[0] = 'n';
  EXPECT_STREQ(copy, "text");
  EXPECT_NE(static_cast<const char *>(copy), source);

  LUM_CCharBuffer<char> second(copy);
  EXPECT_STREQ(second, "text");
  EXPECT_NE(static_cast<const char *>(second), static_cast<const char *>(copy));

  CountedChar::s_destroyed = 0;
  LUM_CCharBuffer<CountedChar> counted(new CountedChar[2]{CountedChar('a'), CountedChar(0)}, false);
  CountedChar::s_destroyed = 0;
  counted.set(new CountedChar[1]{CountedChar(0)}, false);
  EXPECT_EQ(CountedChar::s_destroyed, 1);

  LUM_CCharBuffer<char> empty(nullptr, true);
  EXPECT_STREQ(empty, "");
}
