// Sequence counters and the quality of a peer: gaps are lost packets, a lower number is a
// restarted sender, and a peer's large jump does not wrap the counts.
#include "NEB_CPeerStatistics.h"
#include "NEB_CSequenceCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>
#include <vector>

namespace {

struct CounterCase {
  const char *what;
  std::vector<int> numbers;
  int64_t total;
  int64_t lost;
  int quality;
};

TEST(NEB_CSequenceCounter, CountsSpannedAndLostNumbers) {
  const CounterCase cases[] = {
      {"0 1 2 3 in order", {0, 1, 2, 3}, 3, 0, 100},
      {"1 2 5: two missing", {1, 2, 5}, 5, 2, 60},
      {"a lower number restarts: one more, counted from it", {5, 6, 7, 2, 3}, 5, 0, 100},
      {"the same number again", {4, 4}, 2, 0, 100},
      {"a jump to the largest number after 1", {1, INT_MAX}, INT_MAX, INT_MAX - 2LL, 0},
      {"nothing", {}, 0, 0, 0},
  };
  for (const CounterCase &c : cases) {
    SCOPED_TRACE(c.what);
    NEB_CSequenceCounter counter;
    NEB_CPeerStatistics peer;
    for (int number : c.numbers) {
      counter.update(number);
      peer.update(NEB_CPeerStatistics::UDP, number);
    }
    EXPECT_EQ(c.total, counter.getTotal());
    EXPECT_EQ(c.lost, counter.getLost());
    EXPECT_EQ(c.quality, peer.getQuality());
  }
}

TEST(NEB_CSequenceCounter, RestartedSenderBecomesFirstAndLastNumber) {
  NEB_CSequenceCounter counter;
  for (int number : {10, 11, 15})
    counter.update(number);
  counter.update(3); // restarted: 3 is now the last number
  counter.update(6); // so 4 and 5 are lost
  EXPECT_EQ(7 + 3, counter.getTotal());
  EXPECT_EQ(3 + 2, counter.getLost());
  counter.reset();
  EXPECT_EQ(0, counter.getTotal());
  EXPECT_EQ(0, counter.getLost());
  counter.update(8); // a fresh start counts from the first number seen
  EXPECT_EQ(1, counter.getTotal());
}

TEST(NEB_CPeerStatistics, ColumnsCountApartAndQualitySpansAllFour) {
  NEB_CPeerStatistics peer;
  for (int n : {1, 2, 3, 4}) // multicast: 4 of 4
    peer.update(NEB_CPeerStatistics::MULTICAST, n);
  for (int n : {1, 4}) // tcpip: 2 of 4
    peer.update(NEB_CPeerStatistics::TCPIP, n);
  for (int n : {1, 2}) // udp, through an unknown column too: 2 of 2
    peer.update(n == 1 ? NEB_CPeerStatistics::UDP : 9, n);
  peer.update(NEB_CPeerStatistics::PING, 1);
  EXPECT_EQ(4, peer.getMulticastTotal());
  EXPECT_EQ(0, peer.getMulticastLost());
  EXPECT_EQ(4, peer.getTcpipTotal());
  EXPECT_EQ(2, peer.getTcpipLost());
  EXPECT_EQ(2, peer.getUdpTotal());
  EXPECT_EQ(0, peer.getUdpLost());
  EXPECT_EQ(1, peer.getPingTotal());
  EXPECT_EQ((11 - 2) * 100 / 11, peer.getQuality());

  peer.setAddress("10.0.0.7");
  peer.setLabel("10.0.0.7 (Bob)");
  NEB_CPeerStatistics copy = peer; // the manager keeps its peers by value
  peer.reset();
  EXPECT_EQ(0, peer.getQuality());
  EXPECT_EQ(4, copy.getTcpipTotal());
  EXPECT_EQ(2, copy.getTcpipLost());
  EXPECT_STREQ("10.0.0.7 (Bob)", copy.getLabel().mb_str());
}

// Four probe threads count while the user interface reads: every update is counted once
// and a reader never sees more lost than spanned.
TEST(NEB_CSequenceCounter, ThreadsUpdatingWhileAnotherReads) {
  NEB_CSequenceCounter counter;
  const int perThread = 20000;
  std::atomic<bool> done(false);
  std::atomic<bool> inconsistent(false);
  std::thread reader([&] {
    while (!done) {
      int64_t lost = counter.getLost();
      int64_t total = counter.getTotal();
      if (lost < 0 || total < 0 || lost > total)
        inconsistent = true;
    }
  });
  std::vector<std::thread> writers;
  std::atomic<int> next(1);
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&] {
      for (int i = 0; i < perThread; ++i)
        counter.update(next++);
    });
  for (std::thread &writer : writers)
    writer.join();
  done = true;
  reader.join();
  EXPECT_FALSE(inconsistent);
  // Whatever the order the numbers came in (a lower one restarts the count), every update
  // after the first adds exactly one received packet: an update lost to a race shows here.
  EXPECT_EQ(4 * perThread, counter.getTotal() - counter.getLost());
}

} // namespace
