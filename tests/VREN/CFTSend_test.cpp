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

} // namespace
