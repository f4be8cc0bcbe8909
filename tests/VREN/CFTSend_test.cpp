// The sending side against a hand-played receiver: the chunks it sends for the chunk size
// the receiver asks for, the acknowledgement window, old receivers, and sources that can
// no longer be read.
#include "FtTestNetwork.h"

#include <gmock/gmock.h>

using namespace fttest;
using ::testing::IsEmpty;

namespace {

const LUM_VREN_HUid kPeer = 1;
const unsigned int kReceiverHandle = 77;

class FtSenderTest : public FtFixture {
protected:
  void SetUp() override {
    a = &device("A");
    m_net.tap(*a, [](LUM_VREN_HUid, const Bytes &) {});
  }
  Recorder &sender() { return service(*a); }
  // The receiver's answers up to the acceptance.
  void accept(unsigned int handle, int chunkSize, int version = 3) {
    LUM_CMessage received;
    received.pushInt(version);
    received.pushUnsigned(kReceiverHandle);
    received.pushByte(0);
    a->receive(kPeer, event(received, handle, VREN_EFtEvent_REQUEST_RECEIVED));
    LUM_CMessage accepted;
    accepted.pushInt(chunkSize);
    accepted.pushUnsigned(kReceiverHandle);
    a->receive(kPeer, event(accepted, handle, VREN_EFtEvent_ACCEPT));
  }
  bool waitForFrames(int event, size_t count) {
    return sender().waitFor([&] { return a->framesWithEvent(event).size() >= count; });
  }
  std::vector<unsigned int> blocksOf(int event) {
    std::vector<unsigned int> sizes;
    for (const Frame &frame : a->framesWithEvent(event)) {
      if (event == VREN_EFtEvent_FILE_START) {
        sizes.push_back(fileStartBlock(frame));
        continue;
      }
      LUM_CMessage message = messageOf(frame.payload);
      unsigned int length = 0;
      message.popDirty(length);
      sizes.push_back(length);
    }
    return sizes;
  }

  // The acknowledgement as a socket's worker brings it: the worker hands the message on,
  // lets go of the socket and then does what the message handed it.
  void acknowledgeAsWorker(unsigned int handle, int after = 0) {
    LUM_CThread::WorkAfterTurn turn;
    a->receive(kPeer, bare(handle, VREN_EFtEvent_SEND_MORE));
    if (after != 0)
      a->receive(kPeer, bare(handle, after));
  }
  // The sender has sent its run and sleeps until the acknowledgement.
  bool waitUntilAsleep() {
    return sender().waitFor([&] { return a->lentSenders() == 1; });
  }
  size_t dataFrames() { return a->framesWithEvent(VREN_EFtEvent_DATA).size(); }
  // Offers a file of that size, which the receiver accepts: its first run of 20 chunks is
  // out and the sender sleeps until the acknowledgement.
  unsigned int sendTheFirstRun(size_t bytes) {
    writeFile(source("f"), bytes);
    unsigned int handle = a->offer({kPeer}, {source("f")});
    accept(handle, 5000);
    EXPECT_TRUE(waitForFrames(VREN_EFtEvent_DATA, 19));
    EXPECT_TRUE(waitUntilAsleep());
    return handle;
  }

  Engine *a = nullptr;
};

struct ChunkCase {
  const char *name;
  int asked;
  unsigned int used;
};

class FtChunkSizeTest : public FtSenderTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(FtChunkSizeTest, TheChunkSizeAReceiverAsksForIsKeptWithin1And5000) {
  writeFile(source("f"), 12000);
  unsigned int handle = a->offer({kPeer}, {source("f")});
  accept(handle, GetParam().asked);
  ASSERT_TRUE(waitForFrames(VREN_EFtEvent_FILE_START, 1));
  EXPECT_EQ(blocksOf(VREN_EFtEvent_FILE_START)[0], GetParam().used);
  ASSERT_TRUE(waitForFrames(VREN_EFtEvent_DATA, 1));
  EXPECT_EQ(blocksOf(VREN_EFtEvent_DATA)[0], GetParam().used);
  for (const Frame &frame : a->frames()) {
    if (frame.kind == 2) {
      EXPECT_EQ(frame.handle, kReceiverHandle);
    }
  }
  a->control(handle, kPeer, LUM_VREN_EFtControlCodes_CANCEL);
  ASSERT_TRUE(sender().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FtChunkSizeTest,
                         ::testing::Values(ChunkCase{"Zero", 0, 1}, ChunkCase{"Negative", -5, 1},
                                           ChunkCase{"Small", 1000, 1000}, ChunkCase{"Usual", 5000, 5000},
                                           ChunkCase{"Million", 1000000, 5000}),
                         [](const ::testing::TestParamInfo<ChunkCase> &info) { return std::string(info.param.name); });

TEST_F(FtSenderTest, AtMost20ChunksGoOutBeforeTheReceiverAcknowledges) {
  writeFile(source("f"), 250000);
  unsigned int handle = a->offer({kPeer}, {source("f")});
  accept(handle, 5000);
  ASSERT_TRUE(waitForFrames(VREN_EFtEvent_DATA, 19));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(a->framesWithEvent(VREN_EFtEvent_DATA).size(), 19u); // chunk 1 travelled in FILE_START
  EXPECT_EQ(a->framesWithEvent(VREN_EFtEvent_DATA).back().payload.front(), 1); // chunk 20 asks

  a->receive(kPeer, bare(handle, VREN_EFtEvent_SEND_MORE));
  ASSERT_TRUE(waitForFrames(VREN_EFtEvent_DATA, 39));
  a->receive(kPeer, bare(handle, VREN_EFtEvent_SEND_MORE));
  ASSERT_TRUE(waitForFrames(VREN_EFtEvent_END_OF_ENTRY, 1));
  EXPECT_EQ(a->framesWithEvent(VREN_EFtEvent_DATA).size(), 49u);
  EXPECT_EQ(a->framesWithEvent(VREN_EFtEvent_DATA).back().payload.front(), 0); // the last never asks
  a->receive(kPeer, bare(handle, VREN_EFtEvent_FILE_RECEIVED));
  ASSERT_TRUE(sender().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  EXPECT_EQ(sender().count(LUM_VREN_EFtStatus_TRANSFER_COMPLETE), 1);
}

TEST_F(FtSenderTest, AReceiverBelowVersion3IsNeverWaitedFor) {
  writeFile(source("f"), 250000);
  unsigned int handle = a->offer({kPeer}, {source("f")});
  accept(handle, 5000, 2);
  ASSERT_TRUE(waitForFrames(VREN_EFtEvent_END_OF_ENTRY, 1));
  EXPECT_EQ(a->framesWithEvent(VREN_EFtEvent_DATA).size(), 49u);
  a->control(handle, kPeer, LUM_VREN_EFtControlCodes_CANCEL);
}

TEST_F(FtSenderTest, AFileOfExactlyOneChunkAndAnEmptyFileTravelInFileStartAlone) {
  writeFile(source("exact"), 5000);
  writeFile(source("empty"), 0);
  unsigned int handle = a->offer({kPeer}, {source("exact"), source("empty")});
  accept(handle, 5000);
  ASSERT_TRUE(waitForFrames(VREN_EFtEvent_END_OF_ENTRY, 1));
  a->receive(kPeer, bare(handle, VREN_EFtEvent_FILE_RECEIVED));
  ASSERT_TRUE(waitForFrames(VREN_EFtEvent_END_OF_ENTRY, 2));
  a->receive(kPeer, bare(handle, VREN_EFtEvent_FILE_RECEIVED));
  ASSERT_TRUE(sender().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  EXPECT_THAT(blocksOf(VREN_EFtEvent_FILE_START), ::testing::ElementsAre(5000u, 0u));
  EXPECT_THAT(a->framesWithEvent(VREN_EFtEvent_DATA), IsEmpty());
  EXPECT_EQ(sender().count(LUM_VREN_EFtStatus_TRANSFER_COMPLETE), 2);
}

TEST_F(FtSenderTest, ASourceThatCanNoLongerBeReadFailsTheTransferInsteadOfSendingEmptyChunks) {
  writeFile(source("f"), 250000);
  unsigned int handle = a->offer({kPeer}, {source("f")});
  accept(handle, 5000);
  // 100,000 bytes are out and the sender waits for the acknowledgement; the file shrinks.
  ASSERT_TRUE(waitForFrames(VREN_EFtEvent_DATA, 19));
  fs::resize_file(source("f"), 50000);
  a->receive(kPeer, bare(handle, VREN_EFtEvent_SEND_MORE));
  ASSERT_TRUE(sender().waitForStatus(LUM_VREN_EFtStatus_FILE_ERROR));
  ASSERT_TRUE(sender().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  EXPECT_EQ(a->framesWithEvent(VREN_EFtEvent_DATA).size(), 19u);
  EXPECT_THAT(a->framesWithEvent(VREN_EFtEvent_END_OF_ENTRY), IsEmpty());
  std::vector<Frame> errors = a->framesWithEvent(VREN_EFtEvent_PEER_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].handle, kReceiverHandle);
}

TEST_F(FtSenderTest, ASourceThatIsGoneWhenItsTurnComesFailsTheTransfer) {
  writeFile(source("f"), 10);
  unsigned int handle = a->offer({kPeer}, {source("f")});
  fs::remove(source("f"));
  accept(handle, 5000);
  ASSERT_TRUE(sender().waitForStatus(LUM_VREN_EFtStatus_FILE_ERROR));
  EXPECT_EQ(a->framesWithEvent(VREN_EFtEvent_PEER_ERROR).size(), 1u);
  EXPECT_THAT(a->framesWithEvent(VREN_EFtEvent_FILE_START), IsEmpty());
}

TEST_F(FtSenderTest, APausedReceiverIsReportedAndWaitedFor) {
  writeFile(source("f"), 10);
  unsigned int handle = a->offer({kPeer}, {source("f")});
  accept(handle, 5000);
  ASSERT_TRUE(waitForFrames(VREN_EFtEvent_END_OF_ENTRY, 1));
  a->receive(kPeer, bare(handle, VREN_EFtEvent_PAUSED));
  ASSERT_TRUE(sender().waitForStatus(LUM_VREN_EFtStatus_PEER_PAUSED));
  EXPECT_EQ(sender().count(LUM_VREN_EFtStatus_CLOSED), 0);
  a->receive(kPeer, bare(handle, VREN_EFtEvent_FILE_RECEIVED));
  ASSERT_TRUE(sender().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  EXPECT_EQ(sender().count(LUM_VREN_EFtStatus_FILE_FINISHED), 1);
}

// The worker that reads the acknowledgement sends the next run itself, once it has let go
// of the socket: the run is out when it is done, and the sender's thread sleeps on. A run
// that ends the file hands the transfer back to its thread, which hears the receiver's
// answer even when it comes (on another connection's thread) before the run is over.
TEST_F(FtSenderTest, TheThreadThatReadsTheAcknowledgementSendsTheNextRun) {
  unsigned int handle = 0;
  std::atomic<bool> answered{false};
  m_net.tap(*a, [&](LUM_VREN_HUid, const Bytes &) {
    if (a->framesWithEvent(VREN_EFtEvent_END_OF_ENTRY).size() == 1 && !answered.exchange(true))
      std::thread([&] { a->receive(kPeer, bare(handle, VREN_EFtEvent_FILE_RECEIVED)); }).join();
  });
  handle = sendTheFirstRun(250000);
  ASSERT_FALSE(HasFailure());
  acknowledgeAsWorker(handle);
  std::vector<Frame> data = a->framesWithEvent(VREN_EFtEvent_DATA);
  ASSERT_EQ(data.size(), 39u);
  for (size_t i = 19; i < data.size(); ++i)
    EXPECT_EQ(data[i].thread, std::this_thread::get_id()) << "chunk " << i + 2;
  EXPECT_NE(data[18].thread, std::this_thread::get_id());
  EXPECT_EQ(data.back().payload.front(), 1); // chunk 40 asks again

  ASSERT_TRUE(waitUntilAsleep());
  acknowledgeAsWorker(handle);
  EXPECT_EQ(dataFrames(), 49u);
  ASSERT_EQ(a->framesWithEvent(VREN_EFtEvent_END_OF_ENTRY).size(), 1u);
  ASSERT_TRUE(sender().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  EXPECT_EQ(sender().count(LUM_VREN_EFtStatus_TRANSFER_COMPLETE), 1);
  EXPECT_EQ(sender().count(LUM_VREN_EFtStatus_FILE_FINISHED), 1);
}

// What the peer sends after its acknowledgement in the same read comes after it: the
// transfer ends without another run.
struct AfterAckCase {
  const char *name;
  int event;
  int status;
};

class FtAfterAckTest : public FtSenderTest, public ::testing::WithParamInterface<AfterAckCase> {};

TEST_P(FtAfterAckTest, AnEndThatFollowsTheAcknowledgementStopsTheSending) {
  unsigned int handle = sendTheFirstRun(250000);
  ASSERT_FALSE(HasFailure());
  acknowledgeAsWorker(handle, GetParam().event);
  ASSERT_TRUE(sender().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  EXPECT_EQ(sender().count(GetParam().status), 1);
  EXPECT_EQ(dataFrames(), 19u);
  // A late acknowledgement finds nothing to send.
  acknowledgeAsWorker(handle);
  EXPECT_EQ(dataFrames(), 19u);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, FtAfterAckTest,
    ::testing::Values(AfterAckCase{"Cancelled", VREN_EFtEvent_CANCELLED, LUM_VREN_EFtStatus_PEER_CANCELLED},
                      AfterAckCase{"PeerError", VREN_EFtEvent_PEER_ERROR, LUM_VREN_EFtStatus_PEER_ERROR}),
    [](const ::testing::TestParamInfo<AfterAckCase> &info) { return std::string(info.param.name); });

TEST_F(FtSenderTest, ACancelWhileTheSenderSleepsUntilTheAcknowledgementEndsItAtOnce) {
  unsigned int handle = sendTheFirstRun(250000);
  ASSERT_FALSE(HasFailure());
  a->control(handle, kPeer, LUM_VREN_EFtControlCodes_CANCEL);
  ASSERT_TRUE(sender().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  EXPECT_EQ(sender().count(LUM_VREN_EFtStatus_CANCELLED), 1);
  EXPECT_EQ(a->framesWithEvent(VREN_EFtEvent_CANCELLED).size(), 1u);
  acknowledgeAsWorker(handle);
  EXPECT_EQ(dataFrames(), 19u);
}

TEST_F(FtSenderTest, ASourceCutShortBeforeARunSentByTheAcknowledgementsReaderFailsTheTransfer) {
  unsigned int handle = sendTheFirstRun(250000);
  ASSERT_FALSE(HasFailure());
  fs::resize_file(source("f"), 50000);
  acknowledgeAsWorker(handle);
  ASSERT_TRUE(sender().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  EXPECT_EQ(sender().count(LUM_VREN_EFtStatus_FILE_ERROR), 1);
  EXPECT_EQ(dataFrames(), 19u);
  EXPECT_EQ(a->framesWithEvent(VREN_EFtEvent_PEER_ERROR).size(), 1u);
  EXPECT_THAT(a->framesWithEvent(VREN_EFtEvent_END_OF_ENTRY), IsEmpty());
}

// The peer leaves while the worker's run waits in a send: the transfer's thread, woken for
// the news, takes the transfer back once the send is done, and ends it once.
TEST_F(FtSenderTest, APeerThatLeavesDuringARunSentByTheAcknowledgementsReaderEndsTheTransferOnce) {
  std::mutex lock;
  std::condition_variable changed;
  int sent = 0;
  bool released = false;
  m_net.tap(*a, [&](LUM_VREN_HUid, const Bytes &) {
    std::unique_lock<std::mutex> guard(lock);
    // A chunk of the second run (after the offer, FILE_START and 19 chunks) waits until the
    // peer has gone.
    if (++sent == 25)
      changed.wait(guard, [&] { return released; });
    changed.notify_all();
  });
  unsigned int handle = sendTheFirstRun(500000);
  ASSERT_FALSE(HasFailure());
  std::thread worker([&] { acknowledgeAsWorker(handle); });
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(5), [&] { return sent >= 25; }));
  }
  a->onUserStatusUpdate(LUM_VREN_EUserStatus_GONE, kPeer);
  {
    std::lock_guard<std::mutex> guard(lock);
    released = true;
    changed.notify_all();
  }
  worker.join();
  ASSERT_TRUE(sender().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  EXPECT_EQ(sender().count(LUM_VREN_EFtStatus_CONNECTION_ERROR), 1);
  EXPECT_LE(dataFrames(), 39u);
  std::vector<Frame> frames = a->frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().event, VREN_EFtEvent_PEER_ERROR);
  EXPECT_EQ(a->framesWithEvent(VREN_EFtEvent_PEER_ERROR).size(), 1u);
}

} // namespace
