// Transfers never wait for ever on a peer that has stopped answering: each waiting state
// ends after the silence time-out (or the offer's permission time-out) with a status the
// service hears, and nothing partial is left; states that wait for a service or for local
// work are not timed. Engines connected in this process, with a short time-out.
#include "FtTestNetwork.h"

#include <gmock/gmock.h>

using namespace fttest;
using ::testing::IsEmpty;

namespace {

constexpr unsigned int kSilenceMs = 300;
// Only a fault waits this long.
constexpr int kWaitLimitMs = 20000;

class FtSilenceTest : public FtFixture {
protected:
  void SetUp() override {
    a = &device("A");
    b = &device("B");
    m_net.connect(*a, kB, *b, kA);
    a->setSilenceTimeout(kSilenceMs);
    b->setSilenceTimeout(kSilenceMs);
  }
  Recorder &sender() { return service(*a); }
  Recorder &receiver() { return service(*b); }
  // From now on nothing gets through, either way: both peers look dead to each other.
  void cutTheLine() {
    m_net.tap(*a, [](LUM_VREN_HUid, const Bytes &) {});
    m_net.tap(*b, [](LUM_VREN_HUid, const Bytes &) {});
  }
  bool heard(Recorder &service, int status) { return service.waitForStatus(status, 1, kWaitLimitMs); }
  static bool started(Recorder &service) { return service.count(LUM_VREN_EFtStatus_STARTED) > 0; }

  static const LUM_VREN_HUid kA = 10, kB = 1;
  Engine *a = nullptr;
  Engine *b = nullptr;
};

TEST_F(FtSilenceTest, APeerThatStopsAnsweringMidTransferFailsBothSidesAndLeavesNoPartialFile) {
  writeFile(source("big"), 400000);
  // Cut once the receiver has asked for more: the sender then waits for the next
  // acknowledgement and the receiver for the next chunk, and neither comes.
  receiver().onStatus = [&](Engine &, const Status &status) {
    if (status.status == LUM_VREN_EFtStatus_STARTED)
      cutTheLine();
  };
  a->offer({kB}, {source("big")});
  ASSERT_TRUE(heard(sender(), LUM_VREN_EFtStatus_CONNECTION_ERROR));
  ASSERT_TRUE(heard(receiver(), LUM_VREN_EFtStatus_CONNECTION_ERROR));
  ASSERT_TRUE(heard(sender(), LUM_VREN_EFtStatus_CLOSED));
  ASSERT_TRUE(heard(receiver(), LUM_VREN_EFtStatus_CLOSED));
  EXPECT_EQ(receiver().count(LUM_VREN_EFtStatus_FILE_FINISHED), 0);
  EXPECT_THAT(filesBelow(receiver().target()), IsEmpty());
  EXPECT_THAT(m_env.tempFiles(), IsEmpty()) << "the partial temporary file is removed";
}

struct UnansweredOffer {
  const char *name;
  bool cancelFirst; // the sender's service cancels while the peer has not answered yet
  int status;       // what the sender's service hears
};
const UnansweredOffer kUnansweredOffers[] = {
    {"NoAnswerIsAConnectionError", false, LUM_VREN_EFtStatus_CONNECTION_ERROR},
    {"AHeldCancelEndsAsCancelled", true, LUM_VREN_EFtStatus_CANCELLED},
};

class FtUnansweredOffer : public FtSilenceTest, public ::testing::WithParamInterface<UnansweredOffer> {};

TEST_P(FtUnansweredOffer, AnOfferThePeerNeverAcknowledgesEndsAfterTheTimeOut) {
  writeFile(source("f"), 10);
  cutTheLine();
  unsigned int handle = a->offer({kB}, {source("f")});
  if (GetParam().cancelFirst) {
    EXPECT_EQ(a->control(handle, kB, LUM_VREN_EFtControlCodes_CANCEL), 0);
  }
  ASSERT_TRUE(heard(sender(), GetParam().status));
  ASSERT_TRUE(heard(sender(), LUM_VREN_EFtStatus_CLOSED));
  EXPECT_EQ(sender().statuses().size(), 2u) << "one ending, then CLOSED";
}

INSTANTIATE_TEST_SUITE_P(Table, FtUnansweredOffer, ::testing::ValuesIn(kUnansweredOffers),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FtSilenceTest, APermissionThatNeverComesEndsAfterThePermissionTimeOutOnBothSides) {
  writeFile(source("f"), 10);
  receiver().onRequest = [](Engine &, const Request &) {}; // its user never answers
  a->offer({kB}, {source("f")}, false, nullptr, 1);
  ASSERT_TRUE(heard(sender(), LUM_VREN_EFtStatus_TIMED_OUT));
  ASSERT_TRUE(heard(receiver(), LUM_VREN_EFtStatus_PEER_CANCELLED)) << "the receiver's offer goes too";
  ASSERT_TRUE(heard(receiver(), LUM_VREN_EFtStatus_CLOSED));
}

// Waits for a service or a user are the services' business: a quiet peer is not a fault
// there.
TEST_F(FtSilenceTest, WaitsForAServiceAreNotTimed) {
  writeFile(source("f"), 10);
  writeFile(source("g"), 10);
  receiver().onRequest = [](Engine &, const Request &) {}; // no permission time-out given
  unsigned int noLimit = a->offer({kB}, {source("f")}, false, nullptr, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(4 * kSilenceMs));
  EXPECT_EQ(sender().statuses().size(), 0u) << "the offer without a permission time-out still waits";
  EXPECT_EQ(receiver().statuses().size(), 0u);
  EXPECT_EQ(a->control(noLimit, kB, LUM_VREN_EFtControlCodes_CANCEL), 0);
  ASSERT_TRUE(heard(receiver(), LUM_VREN_EFtStatus_CLOSED));

  // A finished file the receiving service has not dealt with yet.
  receiver().onRequest = nullptr;
  receiver().finishedAnswer = [](const Status &) { return 1; };
  a->offer({kB}, {source("g")});
  ASSERT_TRUE(heard(sender(), LUM_VREN_EFtStatus_PEER_PAUSED));
  std::this_thread::sleep_for(std::chrono::milliseconds(4 * kSilenceMs));
  EXPECT_EQ(sender().count(LUM_VREN_EFtStatus_CONNECTION_ERROR), 0);
  EXPECT_EQ(receiver().count(LUM_VREN_EFtStatus_CONNECTION_ERROR), 0);
  unsigned int received = receiver().requests().back().handle;
  EXPECT_EQ(b->control(received, 0, LUM_VREN_EFtControlCodes_FILE_NOT_SAVED), 0);
  ASSERT_TRUE(heard(sender(), LUM_VREN_EFtStatus_TRANSFER_COMPLETE));
}

} // namespace
