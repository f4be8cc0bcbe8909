// Message bodies of a chunk's size go back to the pool and serve the next frame; other sizes
// and bodies beyond the pool's room go back to the heap, and a reused body never shows its
// earlier contents.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "LUM_CMessageBodyPool.h"

namespace {

const uint32_t kChunkFrame = 5020;

TEST(LUM_CMessageBodyPool, AChunkBodyGivenBackServesTheNextFrameEmpty) {
  LUM_CMessageBodyPool pool;
  LUM_CMessage first;
  pool.take(first, kChunkFrame);
  ASSERT_GE(first.getCapacity(), kChunkFrame);
  std::memset(first.appendRoom(kChunkFrame), 0xAB, kChunkFrame);
  const unsigned char *storage = first.data();
  pool.giveBack(first);
  EXPECT_EQ(0u, first.size());
  EXPECT_EQ(0u, first.getCapacity());
  EXPECT_EQ(1, pool.keptCount());

  LUM_CMessage next;
  pool.take(next, kChunkFrame - 100);
  EXPECT_EQ(storage, next.data());
  EXPECT_EQ(0u, next.size());
  EXPECT_EQ(0, pool.keptCount());
}

TEST(LUM_CMessageBodyPool, OnlyBodiesOfTheKeptSizeAreKept) {
  struct {
    uint32_t bytes;
    bool kept;
  } cases[] = {{100, false},
               {LUM_CMessageBodyPool::SMALLEST_BODY, true},
               {kChunkFrame, true},
               {LUM_CMessageBodyPool::LARGEST_BODY - 1, true},
               {LUM_CMessageBodyPool::LARGEST_BODY * 2, false}};
  for (const auto &c : cases) {
    LUM_CMessageBodyPool pool;
    LUM_CMessage message;
    message.reserve(c.bytes);
    pool.giveBack(message);
    EXPECT_EQ(c.kept ? 1 : 0, pool.keptCount()) << c.bytes;
    EXPECT_EQ(c.kept, message.getCapacity() == 0) << c.bytes;
  }
}

TEST(LUM_CMessageBodyPool, ATooSmallKeptBodyIsLeftForAFrameItFits) {
  LUM_CMessageBodyPool pool;
  LUM_CMessage small;
  small.reserve(LUM_CMessageBodyPool::SMALLEST_BODY);
  pool.giveBack(small);
  LUM_CMessage large;
  pool.take(large, LUM_CMessageBodyPool::SMALLEST_BODY * 2);
  EXPECT_GE(large.getCapacity(), LUM_CMessageBodyPool::SMALLEST_BODY * 2);
  EXPECT_EQ(1, pool.keptCount());
  // A message that has storage of its own keeps it.
  LUM_CMessage own(kChunkFrame);
  const unsigned char *storage = own.data();
  pool.take(own, 100);
  EXPECT_EQ(storage, own.data());
  EXPECT_EQ(1, pool.keptCount());
}

TEST(LUM_CMessageBodyPool, KeepsNoMoreThanItsRoomAcrossThreads) {
  LUM_CMessageBodyPool pool;
  auto giveMany = [&pool] {
    for (int i = 0; i < LUM_CMessageBodyPool::KEPT_BODIES; ++i) {
      LUM_CMessage message(kChunkFrame);
      pool.giveBack(message);
    }
  };
  std::thread other(giveMany);
  giveMany();
  other.join();
  EXPECT_EQ(LUM_CMessageBodyPool::KEPT_BODIES, pool.keptCount());
  for (int i = 0; i < LUM_CMessageBodyPool::KEPT_BODIES; ++i) {
    LUM_CMessage message;
    pool.take(message, kChunkFrame);
  }
  EXPECT_EQ(0, pool.keptCount());
}

} // namespace
