// The file transfer manager: the offer on the wire, handles, controls, departures and
// shutdown; and whole transfers between engines connected in this process.
#include "FtTestNetwork.h"

#include <gmock/gmock.h>

#include "LUM_VREN_CService.h"
#include "LUM_VREN_CVREN.h"

using namespace fttest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Plain fixture for tests that make their own engines. Most of them tap the engine, so its
// messages go to the test and no real peer answers; the replies are then played by hand through
// receive.
class FtManagerTest : public FtFixture {};

// ---- the offer -------------------------------------------------------------------------------

TEST_F(FtManagerTest, TheOfferListsItemsLastToFirstWithFolderSizesAndEndsWithTheEngineFields) {
  Engine &a = device("A");
  // Keeps the peer and the raw bytes of what goes out, since the comparison below is on the
  // undecoded message.
  std::vector<std::pair<LUM_VREN_HUid, Bytes>> sent;
  m_net.tap(a, [&](LUM_VREN_HUid huid, const Bytes &bytes) { sent.push_back({huid, bytes}); });
  writeFile(source("f.bin"), 10);
  writeFile(source("d/x"), 10);
  writeFile(source("d/y"), 20);
  fs::create_directories(source("e"));

  // The 99 is the permission time-out and must appear as the second integer on the wire.
  unsigned int handle = a.offer({5}, {source("f.bin"), source("d"), source("e")}, false, nullptr, 99);

  ASSERT_EQ(sent.size(), 1u);
  // Messages are read from the end, so the items are pushed in reverse: a reader pops f.bin first,
  // then d, then e, which is the order they were offered in. A folder carries the type byte 1 and
  // the sum of its files, here 10 + 20 = 30 for d and 0 for the empty e; a file carries 0 and its
  // own size.
  LUM_CMessage expected;
  expected.pushInt(4242);
  expected.pushInt(99);
  expected.pushByte(0);
  expected.pushUnsigned(handle);
  expected.pushByte(1), expected.pushUnsigned(0), expected.pushCString(LUM_CString("e"));
  expected.pushByte(1), expected.pushUnsigned(30), expected.pushCString(LUM_CString("d"));
  expected.pushByte(0), expected.pushUnsigned(10), expected.pushCString(LUM_CString("f.bin"));
  expected.pushInt(3);
  expected.pushCString(LUM_CString("offer"));
  expected.pushByte(3); // destination
  expected.pushByte(3); // source
  expected.pushInt(3);
  expected.pushByte(1);
  expected.pushByte(6); // envelope: from 6 to 6
  expected.pushByte(6);
  EXPECT_EQ(sent[0].first, 5u);
  // The whole message is compared byte for byte, so a field that moves, changes width or is added
  // fails here even if both ends of the engine would still agree with each other.
  EXPECT_EQ(sent[0].second, bytesOf(expected));
}

TEST_F(FtManagerTest, AFailedOfferSendsNothingYetUsesUpItsHandle) {
  Engine &a = device("A");
  writeFile(source("there"), 3);
  int code = 0;
  // One readable source does not save the offer: the missing one fails it as a whole, and no frame
  // goes out for the readable one.
  unsigned int first = a.offer({5}, {source("there"), source("missing")}, false, &code);
  EXPECT_EQ(code, 123);
  EXPECT_THAT(a.frames(), IsEmpty());
  unsigned int second = a.offer({5}, {source("there")}, false, &code);
  EXPECT_EQ(code, 0);
  // The caller gets a handle even from the failed offer, and that number is not given out again:
  // the next offer takes the one after it.
  EXPECT_EQ(second, first + 1);
}

// The offer is one message in one 12,000-byte frame. Items with 40-character names: 100 fit (in
// either width of text) and go out in one frame; 300 do not, and the offer is refused before any
// transfer starts.
TEST_F(FtManagerTest, AnOfferThatNoFrameCanCarryIsRefusedBeforeAnythingStarts) {
  Engine &a = device("A");
  Recorder &service = this->service(a);
  m_net.tap(a, [](LUM_VREN_HUid, const Bytes &) {});
  // 36 letters and ".txt" make the 40 characters. 100 such names are 4,000 characters, or 8,000
  // bytes at two bytes each, which leaves room for the other fields; 300 names are 12,000
  // characters, which fill the frame even at one byte each before any type or size is added.
  const fs::path item = source(std::string(36, 'n') + ".txt");
  writeFile(item, 3);
  struct {
    size_t items;
    int code;
  } table[] = {{100, 0}, {300, LUM_VREN_MESSAGE_TOO_LARGE}};
  for (const auto &c : table) {
    // Both rows use the same engine, whose frame list keeps growing, so only the difference
    // counts.
    const size_t before = a.frames().size();
    // Starts at a value neither row expects, so an offer that leaves the code unset cannot pass
    // for a success.
    int code = -1;
    a.offer({5}, std::vector<fs::path>(c.items, item), false, &code);
    EXPECT_EQ(c.code, code) << c.items;
    const std::vector<Frame> frames = a.frames();
    EXPECT_EQ(c.code == 0 ? 1u : 0u, frames.size() - before) << c.items;
  }
  // the refused offer left no transfer behind: only the first one's peer has one to cancel
  EXPECT_EQ(0, a.control(0, 5, LUM_VREN_EFtControlCodes_CANCEL));
  // The two offers took handles 0 and 1. Handle 0 is found, while 702 says that no transfer exists
  // for handle 1.
  EXPECT_EQ(702, a.control(1, 5, LUM_VREN_EFtControlCodes_CANCEL));
  // The refusal was told through the code alone. The cancel of handle 0 is accepted but held,
  // because peer 5 has not yet named its own handle, so it reports nothing here either.
  EXPECT_THAT(service.statuses(), IsEmpty());
}

// A peer that the offer cannot reach (its connection went as the offer left) does not leave its
// sender waiting for an answer: that transfer ends as with a lost connection, the other goes on.
TEST_F(FtManagerTest, AnOfferThatCannotBeSentToAPeerEndsThatPeersTransfer) {
  Engine &a = device("A");
  Recorder &service = this->service(a);
  m_net.tap(a, [](LUM_VREN_HUid, const Bytes &) {});
  // Sends to peer 2 fail from now on; peer 1 is still reached by the same offer.
  m_net.refuse(a, 2);
  writeFile(source("f"), 100);
  unsigned int handle = a.offer({1, 2}, {source("f")});
  ASSERT_TRUE(service.waitForStatus(LUM_VREN_EFtStatus_CONNECTION_ERROR));
  std::vector<Status> statuses = service.statuses();
  // One status and no CLOSED: the handle is closed only when the transfers of all its peers have
  // ended, and peer 1's is still open.
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].huid, 2u);
  EXPECT_EQ(statuses[0].handle, handle);
  EXPECT_EQ(0, a.control(handle, 1, LUM_VREN_EFtControlCodes_CANCEL)) << "the reached peer's transfer waits on";
}

// ---- controls --------------------------------------------------------------------------------

LUM_CMessage requestReceived(unsigned int senderHandle, unsigned int receiverHandle, bool compress = false,
                             int version = 3) {
  // The receiver's first answer, addressed to the sender's handle. It tells the sender the
  // receiver's own handle, to which the sender's later frames must be addressed. The fields are
  // read from the end, so the compression byte comes off first and the version last.
  LUM_CMessage message;
  message.pushInt(version);
  message.pushUnsigned(receiverHandle);
  message.pushByte(compress ? 1 : 0);
  return event(message, senderHandle, VREN_EFtEvent_REQUEST_RECEIVED);
}

TEST_F(FtManagerTest, OneOfferToThreePeersIsCancelledPerPeerOrAllAtOnceAndClosesOnce) {
  Engine &a = device("A");
  Recorder &service = this->service(a);
  m_net.tap(a, [](LUM_VREN_HUid, const Bytes &) {});
  writeFile(source("f"), 100);
  unsigned int handle = a.offer({1, 2, 3}, {source("f")});
  // One frame goes to each of the three peers, all under the one handle that offer returned.
  ASSERT_EQ(a.frames().size(), 3u);
  for (const Frame &frame : a.frames())
    EXPECT_EQ(frame.kind, 1);

  // Before a peer has answered, its handle is unknown: the cancel waits for it.
  EXPECT_EQ(a.control(handle, 2, LUM_VREN_EFtControlCodes_CANCEL), 0);
  // Peer 2 now names its handle, 77, which releases the held cancel: CANCELLED goes to that peer
  // alone and carries 77, not the sender's handle.
  a.receive(2, requestReceived(handle, 77));
  ASSERT_TRUE(service.waitForStatus(LUM_VREN_EFtStatus_CANCELLED));
  std::vector<Frame> cancelled = a.framesWithEvent(VREN_EFtEvent_CANCELLED);
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_EQ(cancelled[0].to, 2u);
  EXPECT_EQ(cancelled[0].handle, 77u);
  // Peers 1 and 3 still have transfers under this handle, so it may not close yet.
  EXPECT_EQ(service.count(LUM_VREN_EFtStatus_CLOSED), 0);

  // CANCEL_PEER reaches the others without a look-up.
  EXPECT_EQ(a.control(handle, 12345, LUM_VREN_EFtControlCodes_CANCEL_PEER), 0);
  // The peer given above, 12345, was never offered anything, yet the control succeeds and covers
  // the two remaining transfers. Both cancels are held, as peer 2's was, until these answers bring
  // the receivers' handles.
  a.receive(1, requestReceived(handle, 81));
  a.receive(3, requestReceived(handle, 83));
  ASSERT_TRUE(service.waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  EXPECT_EQ(service.count(LUM_VREN_EFtStatus_CANCELLED), 3);
  EXPECT_EQ(a.framesWithEvent(VREN_EFtEvent_CANCELLED).size(), 3u);
  // Leaves time for a second CLOSED to arrive, which the count would then show.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(service.count(LUM_VREN_EFtStatus_CLOSED), 1);
  // After CLOSED the handle is forgotten, so even a peer that once belonged to it gives 702.
  EXPECT_EQ(a.control(handle, 2, LUM_VREN_EFtControlCodes_CANCEL), 702);
}

TEST_F(FtManagerTest, ControlsOnlyForReceivingTransfersDoNothingOnASendingOne) {
  Engine &a = device("A");
  Recorder &service = this->service(a);
  m_net.tap(a, [](LUM_VREN_HUid, const Bytes &) {});
  writeFile(source("f"), 100);
  unsigned int handle = a.offer({1}, {source("f")});
  // The peer's handle is known from here on, so a control that did act would act at once and not
  // be held like an early cancel.
  a.receive(1, requestReceived(handle, 50));

  // Runs through codes that have no meaning for a sender, and a bare 9 cast to the type. They must
  // be accepted with 0 and leave the transfer as it was.
  for (LUM_VREN_EFtControlCodes code :
       {LUM_VREN_EFtControlCodes_PERMISSION_TIMEOUT, LUM_VREN_EFtControlCodes_ACCEPT_VIA_EMAIL,
        LUM_VREN_EFtControlCodes_FILE_NOT_SAVED, LUM_VREN_EFtControlCodes_FILE_SAVED, (LUM_VREN_EFtControlCodes)9}) {
    // The call has to overwrite this with 0, so the check also proves that the result is set when
    // nothing is done.
    int result = -1;
    EXPECT_EQ(a.sendFileControl(0, handle, 1, code, result), 0) << code;
    EXPECT_EQ(result, 0) << code;
  }
  int percent = -1;
  EXPECT_EQ(a.sendFileControl(0, handle, 1, LUM_VREN_EFtControlCodes_GET_PROGRESS, percent), 0);
  EXPECT_EQ(percent, 0); // nothing started: size 0
  // A sending transfer is looked up by handle and peer together: an unknown handle gives 702, and
  // so does a known handle with peer 2, which got no offer.
  EXPECT_EQ(a.sendFileControl(0, handle + 100, 1, LUM_VREN_EFtControlCodes_CANCEL, percent), 702);
  EXPECT_EQ(a.sendFileControl(0, handle, 2, LUM_VREN_EFtControlCodes_CANCEL, percent), 702);

  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_THAT(service.statuses(), IsEmpty());
  // A real cancel still finds the transfer and ends it, so none of the ignored codes had quietly
  // ended it before.
  EXPECT_EQ(a.control(handle, 1, LUM_VREN_EFtControlCodes_CANCEL), 0);
  ASSERT_TRUE(service.waitForStatus(LUM_VREN_EFtStatus_CLOSED));
}

TEST_F(FtManagerTest, APeerThatGoesEndsOnlyItsOwnTransfers) {
  Engine &a = device("A");
  Recorder &service = this->service(a);
  m_net.tap(a, [](LUM_VREN_HUid, const Bytes &) {});
  writeFile(source("f"), 100);
  unsigned int handle = a.offer({1, 2}, {source("f")});

  // Two updates that must change nothing: the departure of a peer without transfers, and the
  // arrival of one that has a transfer. Only the third, peer 2 leaving, ends something.
  a.onUserStatusUpdate(LUM_VREN_EUserStatus_GONE, 9);
  a.onUserStatusUpdate(LUM_VREN_EUserStatus_ARRIVED, 2);
  a.onUserStatusUpdate(LUM_VREN_EUserStatus_GONE, 2);
  ASSERT_TRUE(service.waitForStatus(LUM_VREN_EFtStatus_CONNECTION_ERROR));
  // Gives a wrong ending for peer 1, or an early CLOSED, time to show up before the statuses are
  // counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::vector<Status> statuses = service.statuses();
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].huid, 2u);
  EXPECT_EQ(a.framesWithEvent(VREN_EFtEvent_PEER_ERROR).size(), 1u);
  int result = 0;
  // The look-up still succeeds for peer 1, so its transfer outlived the departure of peer 2.
  EXPECT_EQ(a.sendFileControl(0, handle, 1, LUM_VREN_EFtControlCodes_GET_PROGRESS, result), 0);
}

TEST_F(FtManagerTest, ShutdownEndsEveryTransferAndLaterOffersStartNothing) {
  Engine &a = device("A");
  Recorder &service = this->service(a);
  m_net.tap(a, [](LUM_VREN_HUid, const Bytes &) {});
  writeFile(source("f"), 100);
  unsigned int sent = a.offer({1}, {source("f")});
  // The second transfer is a receiving one, offered by peer 2 under its handle 9, so that shutdown
  // has one of each direction to end.
  ASSERT_EQ(a.receive(2, offerMessage({item("x", 1)}, 9)), 0);
  ASSERT_TRUE(service.waitFor([&] { return service.requests().size() == 1; }));

  // The receiving service never answers and the peer of the offer never does either.
  service.onRequest = [](Engine &, const Request &) {};
  // The counts are read straight after this call without waiting, so shutdown has to deliver the
  // last reports before it returns. The two transfers have separate handles, hence two CANCELLED
  // and two CLOSED.
  a.shutdown();
  EXPECT_EQ(service.count(LUM_VREN_EFtStatus_CANCELLED), 2);
  EXPECT_EQ(service.count(LUM_VREN_EFtStatus_CLOSED), 2);
  EXPECT_EQ(a.control(sent, 1, LUM_VREN_EFtControlCodes_CANCEL), 702);

  // An offer that comes after shutdown is still taken without an error code, but the service must
  // not hear of it: the request count stays at 1.
  EXPECT_EQ(a.receive(2, offerMessage({item("y", 1)}, 10)), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(service.requests().size(), 1u);
}

// ---- what peers may make a device hold ---------------------------------------------------------

// The receiver handles each refused offer got: REQUEST_RECEIVED, then DENY, to the sender's
// handle. Keyed by the sender's handle.
std::map<unsigned int, unsigned int> deniedOffers(Engine &engine, LUM_VREN_HUid peer) {
  // Walks the frames in the order they were sent. REQUEST_RECEIVED files the receiver's handle
  // under the sender's, and a later DENY copies that pair into the result. A DENY without the
  // earlier frame fails the test and is listed with receiver handle 0. Denials by the service are
  // included as well as those by the engine.
  std::map<unsigned int, unsigned int> arrived, denied;
  for (const Frame &frame : engine.frames()) {
    if (frame.to != peer || frame.kind != 2)
      continue;
    if (frame.event == VREN_EFtEvent_REQUEST_RECEIVED) {
      LUM_CMessage payload = messageOf(frame.payload);
      payload.popByte(); // compression accepted
      arrived[frame.handle] = payload.popUnsigned();
    } else if (frame.event == VREN_EFtEvent_DENY) {
      EXPECT_EQ(arrived.count(frame.handle), 1u) << "DENY before REQUEST_RECEIVED for " << frame.handle;
      denied[frame.handle] = arrived[frame.handle];
    }
  }
  return denied;
}

TEST_F(FtManagerTest, OffersBeyondWhatOnePeerOrAllPeersMayHoldAreDeniedAtOnceAndStartNothing) {
  Engine &a = device("A");
  Recorder &service = this->service(a);
  m_net.tap(a, [](LUM_VREN_HUid, const Bytes &) {});
  service.onRequest = [](Engine &, const Request &) {}; // the service never answers
  const int perPeer = CFileTransferMgr::MAX_RECEIVING_PER_PEER;
  const LUM_VREN_HUid hostile = 7, other = 8;

  // The sender handles count up from 1000. With a bound of 10, for example, 1000 to 1009 would be
  // held and 1010 to 1014 denied. A denied offer also returns 0 from receive; the refusal shows
  // only in the frames sent back.
  for (int i = 0; i < perPeer + 5; ++i)
    ASSERT_EQ(a.receive(hostile, offerMessage({item("x", 1)}, 1000 + i)), 0);
  ASSERT_TRUE(service.waitFor([&] { return service.requests().size() == (size_t)perPeer; }));
  std::map<unsigned int, unsigned int> denied = deniedOffers(a, hostile);
  ASSERT_EQ(denied.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(denied.count(1000 + perPeer + i), 1u) << "the offers past the bound, no others";
    // The peer was told a receiver handle even for a denied offer. It must not match one of a held
    // offer, or the peer could address a transfer that is not the one it was denied.
    for (const Request &request : service.requests())
      EXPECT_NE(request.handle, denied[1000 + perPeer + i]) << "a denied offer's handle names no transfer";
  }

  // Another peer still gets through; the hostile one again once one of its offers has ended.
  ASSERT_EQ(a.receive(other, offerMessage({item("y", 1)}, 50)), 0);
  ASSERT_TRUE(service.waitFor([&] { return service.requests().size() == (size_t)perPeer + 1; }));
  EXPECT_EQ(a.control(service.requests()[0].handle, hostile, LUM_VREN_EFtControlCodes_DENY), 0);
  // The wait matters: until the denied transfer has closed it may still count against the peer,
  // and the next offer could be refused.
  ASSERT_TRUE(service.waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  ASSERT_EQ(a.receive(hostile, offerMessage({item("z", 1)}, 2000)), 0);
  // The bound's worth of first requests, one from the other peer and this new one: ended requests
  // stay in the recorder's list.
  ASSERT_TRUE(service.waitFor([&] { return service.requests().size() == (size_t)perPeer + 2; }));
  EXPECT_EQ(deniedOffers(a, hostile).size(), 6u) << "the five beyond the bound and the one its service denied";
  // The service heard only the offers it holds and the one it denied.
  EXPECT_EQ(service.statuses().size(), 2u); // DENIED and CLOSED of the denied offer

  // Many peers together fill the device's bound; beyond it even a new peer is denied.
  int held = perPeer + 1;
  // Each run of perPeer offers comes from a new peer, 100, then 101 and so on, so the bound per
  // peer is never passed and only the device's own bound can fill up. The count starts from what
  // is held already: the first peer is back at its full bound and the other peer has one.
  for (int i = 0; held < CFileTransferMgr::MAX_RECEIVING; ++i, ++held)
    ASSERT_EQ(a.receive(100 + i / perPeer, offerMessage({item("w", 1)}, 3000 + i)), 0);
  // One more than the device holds, because the request the service denied earlier is still in the
  // list.
  ASSERT_TRUE(service.waitFor([&] { return service.requests().size() == (size_t)CFileTransferMgr::MAX_RECEIVING + 1; },
                              60000));
  // Peer 99 holds nothing, so only the bound for the whole device can be the reason for its
  // denial.
  ASSERT_EQ(a.receive(99, offerMessage({item("v", 1)}, 4000)), 0);
  EXPECT_EQ(deniedOffers(a, 99).size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(service.requests().size(), (size_t)CFileTransferMgr::MAX_RECEIVING + 1);
}

// ---- whole transfers between two engines -------------------------------------------------------

class FtTwoDevicesTest : public FtFixture {
protected:
  // A knows B as peer 1 and B knows A as peer 10. The numbers differ, so an engine that used its
  // peer's view of a number would address nobody.
  void SetUp() override {
    a = &device("A");
    b = &device("B");
    m_net.connect(*a, kB, *b, kA);
  }
  Recorder &sender() { return service(*a); }
  Recorder &receiver() { return service(*b); }
  // Both sides have reported CLOSED, and no second CLOSED follows.
  void expectClosedOnceOnBothSides() {
    // A failed ASSERT leaves only this helper; the calling test runs on and its later checks may
    // fail as a consequence.
    ASSERT_TRUE(sender().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
    ASSERT_TRUE(receiver().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(sender().count(LUM_VREN_EFtStatus_CLOSED), 1);
    EXPECT_EQ(receiver().count(LUM_VREN_EFtStatus_CLOSED), 1);
  }
  std::vector<std::string> leftoverTemporaryFiles() {
    std::vector<std::string> left;
    for (const std::string &name : m_env.tempFiles())
      left.push_back(name);
    return left;
  }

  static const LUM_VREN_HUid kA = 10, kB = 1;
  Engine *a = nullptr;
  Engine *b = nullptr;
};

TEST_F(FtTwoDevicesTest, AFolderTreeAndSingleFilesArriveByteIdenticalWithAnAcknowledgementEvery20Chunks) {
  writeFile(source("tree/empty1"), 0);
  writeFile(source("tree/sub/empty2"), 0);
  writeFile(source("tree/sub/big.bin"), 250000, 3);
  fs::create_directories(source("tree/emptydir"));
  writeFile(source("zero.txt"), 0);
  writeFile(source("big.bin"), 250000, 5);

  a->offer({kB}, {source("tree"), source("zero.txt"), source("big.bin")});
  expectClosedOnceOnBothSides();

  EXPECT_EQ(filesBelow(receiver().target()), filesBelow(m_work / "source"));
  for (const char *name : {"tree/empty1", "tree/sub/empty2", "tree/sub/big.bin", "zero.txt", "big.bin"})
    EXPECT_TRUE(readFile(receiver().target() / name) == readFile(source(name))) << name;
  // Completion is reported once for each offered item, not for each file: the folder with its
  // three files counts as one, and the two single files make three.
  EXPECT_EQ(sender().count(LUM_VREN_EFtStatus_TRANSFER_COMPLETE), 3);
  EXPECT_EQ(receiver().count(LUM_VREN_EFtStatus_TRANSFER_COMPLETE), 3);

  // 250,000 bytes are 50 chunks: chunks 20 and 40 of each big file ask, the last does not,
  // and the sender sends nothing more until the receiver's SEND_MORE.
  std::vector<Frame> asked;
  // The first payload byte of a DATA frame is 1 when the sender wants an acknowledgement before it
  // goes on.
  for (const Frame &frame : a->framesWithEvent(VREN_EFtEvent_DATA))
    if (!frame.payload.empty() && frame.payload.front() == 1)
      asked.push_back(frame);
  std::vector<Frame> sendMore = b->framesWithEvent(VREN_EFtEvent_SEND_MORE);
  // Two requests from each of the two big files; the empty files cause none.
  ASSERT_EQ(asked.size(), 4u);
  ASSERT_EQ(sendMore.size(), 4u);
  // The first chunk of a file travels in FILE_START, so each big file leaves 49 of its 50 chunks
  // for DATA, and the empty files add nothing.
  EXPECT_EQ(a->framesWithEvent(VREN_EFtEvent_DATA).size(), 98u);
  std::vector<Frame> data = a->framesWithEvent(VREN_EFtEvent_DATA);
  // The sender stops at each request, so the n-th request and the n-th SEND_MORE belong together.
  // The sequence numbers of both engines are compared with each other, so a chunk numbered between
  // the two left too early.
  for (size_t i = 0; i < asked.size(); ++i) {
    EXPECT_GT(sendMore[i].seq, asked[i].seq);
    for (const Frame &frame : data)
      if (frame.seq > asked[i].seq && frame.seq < sendMore[i].seq)
        ADD_FAILURE() << "a chunk went out before the acknowledgement";
  }
  EXPECT_THAT(leftoverTemporaryFiles(), IsEmpty());
}

TEST_F(FtTwoDevicesTest, AServiceMayCallTheEngineFromItsCallbacksWhileChunksWaitForRoom) {
  writeFile(source("big"), 400000);
  // The receiving service is slow and asks for progress from inside every report: chunks
  // pile up behind the full queue meanwhile, and the delivering thread must not keep the
  // engine to itself while it waits.
  std::atomic<int> asked{0};
  // Runs on the engine's side while the test thread waits, hence the atomic counter. The captured
  // locals stay valid because the test does not go on until both sides have closed.
  receiver().onStatus = [&](Engine &engine, const Status &status) {
    if (status.status != LUM_VREN_EFtStatus_STARTED && status.status != LUM_VREN_EFtStatus_PROGRESS)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int percent = -1;
    // Peer 0 will do here: a receiving transfer is found by its handle. The -1 shows whether the
    // engine answered at all.
    engine.sendFileControl(0, status.handle, 0, LUM_VREN_EFtControlCodes_GET_PROGRESS, percent);
    if (percent >= 0 && percent <= 100)
      ++asked;
  };
  a->offer({kB}, {source("big")});
  expectClosedOnceOnBothSides();
  EXPECT_GE(asked.load(), 1);
  // The slow service may delay the chunks but must not lose or reorder them.
  EXPECT_TRUE(readFile(receiver().target() / "big") == readFile(source("big")));
}

TEST_F(FtTwoDevicesTest, AServiceThatCancelsFromInsideItsCallbackWhileTheQueueIsFullIsHeard) {
  writeFile(source("big"), 400000);
  std::atomic<bool> cancelled{false};
  receiver().onStatus = [&](Engine &engine, const Status &status) {
    // Acts on the first STARTED only, so the cancel is sent once.
    if (status.status != LUM_VREN_EFtStatus_STARTED || cancelled)
      return;
    // Chunks fill the queue meanwhile; the cancel cannot wait for room on this thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancelled = true;
    engine.control(status.handle, 0, LUM_VREN_EFtControlCodes_CANCEL);
  };
  a->offer({kB}, {source("big")});
  ASSERT_TRUE(receiver().waitForStatus(LUM_VREN_EFtStatus_CANCELLED));
  ASSERT_TRUE(sender().waitForStatus(LUM_VREN_EFtStatus_PEER_CANCELLED));
  expectClosedOnceOnBothSides();
  EXPECT_EQ(receiver().count(LUM_VREN_EFtStatus_FILE_FINISHED), 0);
  EXPECT_THAT(leftoverTemporaryFiles(), IsEmpty());
}

// One decision about a paused entry and the status that each side must then report.
struct PauseCase {
  const char *name;
  // Go by the effect in the table: FILE_NOT_SAVED lets the entry count as dealt with and the
  // transfer completes on both sides, while FILE_SAVED ends it with FILE_ERROR at the receiver and
  // PEER_ERROR at the sender.
  LUM_VREN_EFtControlCodes decision;
  int receiverEnd;
  int senderEnd;
};

class FtPauseTest : public FtTwoDevicesTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(FtPauseTest, AnEntryPausedByTheReceivingServiceGoesOnOrFailsAsItsServiceDecides) {
  writeFile(source("one"), 7000);
  writeFile(source("two"), 10);
  // Answering 1 to the finished report pauses the entry until a control decides; 0 lets the
  // transfer go straight on. Only the first of the two files is held.
  receiver().finishedAnswer = [](const Status &status) { return status.name == "one" ? 1 : 0; };
  a->offer({kB}, {source("one"), source("two")});
  ASSERT_TRUE(sender().waitForStatus(LUM_VREN_EFtStatus_PEER_PAUSED));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // While the receiver is undecided the sender may not report the file as finished, although all
  // its bytes have been sent.
  EXPECT_EQ(sender().count(LUM_VREN_EFtStatus_FILE_FINISHED), 0);

  unsigned int handle = receiver().requests().at(0).handle;
  // 424242 is no peer of this device. The control still works, since the handle alone picks out a
  // receiving transfer.
  EXPECT_EQ(b->control(handle, 424242, GetParam().decision), 0);
  ASSERT_TRUE(receiver().waitForStatus(GetParam().receiverEnd));
  ASSERT_TRUE(sender().waitForStatus(GetParam().senderEnd));
  expectClosedOnceOnBothSides();
}

INSTANTIATE_TEST_SUITE_P(
    Decisions, FtPauseTest,
    ::testing::Values(PauseCase{"DealtWith", LUM_VREN_EFtControlCodes_FILE_NOT_SAVED,
                                LUM_VREN_EFtStatus_TRANSFER_COMPLETE, LUM_VREN_EFtStatus_TRANSFER_COMPLETE},
                      PauseCase{"NotStored", LUM_VREN_EFtControlCodes_FILE_SAVED, LUM_VREN_EFtStatus_FILE_ERROR,
                                LUM_VREN_EFtStatus_PEER_ERROR}),
    [](const ::testing::TestParamInfo<PauseCase> &info) { return std::string(info.param.name); });

TEST_F(FtTwoDevicesTest, AfterResumeTheNextEntryFollowsAndBothItemsComplete) {
  writeFile(source("one"), 7000);
  writeFile(source("two"), 10, 9);
  receiver().finishedAnswer = [](const Status &status) { return status.name == "one" ? 1 : 0; };
  // Written in the callback and read by the test only after PEER_PAUSED was heard. The finished
  // report that sets it is also what leads to the pause, so that wait must stay ahead of the
  // control call.
  unsigned int handle = 0;
  receiver().onStatus = [&](Engine &engine, const Status &status) {
    if (status.status == LUM_VREN_EFtStatus_FILE_FINISHED && status.name == "one")
      handle = status.handle;
    (void)engine;
  };
  a->offer({kB}, {source("one"), source("two")});
  ASSERT_TRUE(sender().waitForStatus(LUM_VREN_EFtStatus_PEER_PAUSED));
  b->control(handle, 0, LUM_VREN_EFtControlCodes_FILE_NOT_SAVED);
  expectClosedOnceOnBothSides();
  EXPECT_TRUE(readFile(receiver().target() / "two") == readFile(source("two")));
  // Both files were offered as items of their own, so the pause on the first must not cost either
  // its completion.
  EXPECT_EQ(sender().count(LUM_VREN_EFtStatus_TRANSFER_COMPLETE), 2);
}

// An answer other than plain acceptance, and the status it leads to.
struct AnswerCase {
  const char *name;
  LUM_VREN_EFtControlCodes answer;
  int status; // at both sides
};

class FtAnswerTest : public FtTwoDevicesTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(FtAnswerTest, AnOfferThatIsNotAcceptedEndsBothSidesWithTheSameStatus) {
  writeFile(source("f"), 100);
  // Answers from inside the request callback, so the engine must accept a control while it is
  // still delivering the request.
  receiver().onRequest = [](Engine &engine, const Request &request) {
    engine.control(request.handle, request.huid, GetParam().answer);
  };
  a->offer({kB}, {source("f")});
  ASSERT_TRUE(receiver().waitForStatus(GetParam().status));
  ASSERT_TRUE(sender().waitForStatus(GetParam().status));
  expectClosedOnceOnBothSides();
  EXPECT_THAT(filesBelow(receiver().target()), IsEmpty());
  // The sender hears no STARTED or PROGRESS: nothing was transferred before the answer ended it.
  EXPECT_EQ(sender().statuses().size(), 2u); // the answer and CLOSED
}

INSTANTIATE_TEST_SUITE_P(Answers, FtAnswerTest,
                         ::testing::Values(AnswerCase{"Deny", LUM_VREN_EFtControlCodes_DENY, LUM_VREN_EFtStatus_DENIED},
                                           AnswerCase{"PermissionTimeout", LUM_VREN_EFtControlCodes_PERMISSION_TIMEOUT,
                                                      LUM_VREN_EFtStatus_TIMED_OUT},
                                           AnswerCase{"ViaEmail", LUM_VREN_EFtControlCodes_ACCEPT_VIA_EMAIL,
                                                      LUM_VREN_EFtStatus_ACCEPTED_EMAIL}),
                         [](const ::testing::TestParamInfo<AnswerCase> &info) { return std::string(info.param.name); });

// The sender of an offer beyond the receiver's bound hears DENIED, as for a denying service.
TEST_F(FtTwoDevicesTest, AnOfferBeyondThePeersBoundIsDeniedToItsSender) {
  writeFile(source("f"), 100);
  receiver().onRequest = [](Engine &, const Request &) {};
  std::vector<unsigned int> handles;
  // The loop includes the bound itself, so it makes one offer more than the receiver holds, and
  // the last is the one denied.
  for (int i = 0; i <= CFileTransferMgr::MAX_RECEIVING_PER_PEER; ++i)
    handles.push_back(a->offer({kB}, {source("f")}));
  // Only the denied offer can close: the held ones wait for a service that never answers. That is
  // why exactly two statuses are expected, both about the last handle.
  ASSERT_TRUE(sender().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  std::vector<Status> heard = sender().statuses();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].status, LUM_VREN_EFtStatus_DENIED);
  EXPECT_EQ(heard[0].handle, handles.back());
  EXPECT_EQ(heard[1].status, LUM_VREN_EFtStatus_CLOSED);
  const size_t held = CFileTransferMgr::MAX_RECEIVING_PER_PEER;
  // Waits for at least the bound and then, after a pause, checks for exactly the bound, so one
  // request too many would be noticed.
  EXPECT_TRUE(receiver().waitFor([&] { return receiver().requests().size() >= held; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(receiver().requests().size(), held);
}

// Which side cancels; the other side must then report PEER_CANCELLED.
struct CancelCase {
  const char *name;
  bool receiverCancels;
};

class FtCancelTest : public FtTwoDevicesTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(FtCancelTest, ACancelMidFileEndsBothSidesAndLeavesNoPartialFile) {
  // 80 chunks of 5,000 bytes, far more than the 20 that go out before the first acknowledgement.
  writeFile(source("big"), 400000);
  // The sender's inbox is held once the file has started: its first acknowledgement
  // request then waits, so the file is surely half sent when the cancel comes.
  sender().onStatus = [&](Engine &, const Status &status) {
    if (status.status == LUM_VREN_EFtStatus_STARTED)
      m_net.hold(*a, true);
  };
  unsigned int sent = a->offer({kB}, {source("big")});
  ASSERT_TRUE(receiver().waitFor([&] {
    for (const Status &status : receiver().statuses())
      if (status.status == LUM_VREN_EFtStatus_STARTED)
        return true;
    return false;
  }));
  // The receiver has taken 20 chunks, 100,000 of the 400,000 bytes, and asked for more. Its
  // SEND_MORE is stuck in the held inbox, so the sender cannot run on to the end of the file
  // before the cancel.
  ASSERT_TRUE(receiver().waitFor([&] { return b->framesWithEvent(VREN_EFtEvent_SEND_MORE).size() == 1; }));
  if (GetParam().receiverCancels)
    EXPECT_EQ(b->control(receiver().requests().at(0).handle, 0, LUM_VREN_EFtControlCodes_CANCEL), 0);
  else
    EXPECT_EQ(a->control(sent, kB, LUM_VREN_EFtControlCodes_CANCEL), 0);
  // Must come before the waits below: when the receiver cancels, the sender can learn of it only
  // once its inbox is open again.
  m_net.hold(*a, false);

  Recorder &cancelling = GetParam().receiverCancels ? receiver() : sender();
  Recorder &other = GetParam().receiverCancels ? sender() : receiver();
  ASSERT_TRUE(cancelling.waitForStatus(LUM_VREN_EFtStatus_CANCELLED));
  ASSERT_TRUE(other.waitForStatus(LUM_VREN_EFtStatus_PEER_CANCELLED));
  expectClosedOnceOnBothSides();
  EXPECT_EQ(receiver().count(LUM_VREN_EFtStatus_FILE_FINISHED), 0);
  EXPECT_THAT(filesBelow(receiver().target()), IsEmpty());
  // The receiver had written part of the file, so both the target folder and the temporary folder
  // have to be empty.
  EXPECT_THAT(leftoverTemporaryFiles(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Sides, FtCancelTest,
                         ::testing::Values(CancelCase{"Receiver", true}, CancelCase{"Sender", false}),
                         [](const ::testing::TestParamInfo<CancelCase> &info) { return std::string(info.param.name); });

TEST_F(FtManagerTest, OneOfferToTwoPeersWhereOneAcceptsAndOneDenies) {
  Engine &a = device("A");
  Engine &b = device("B");
  Engine &c = device("C");
  // Both receivers know the sender as peer 10, while the sender tells them apart as 1 and 2. Only
  // C gets its own request handler; B keeps the recorder's usual one, and the file arrives there.
  m_net.connect(a, 1, b, 10);
  m_net.connect(a, 2, c, 10);
  service(c).onRequest = [](Engine &engine, const Request &request) {
    engine.control(request.handle, request.huid, LUM_VREN_EFtControlCodes_DENY);
  };
  writeFile(source("f"), 12345);
  unsigned int handle = a.offer({1, 2}, {source("f")});

  Recorder &sender = service(a);
  ASSERT_TRUE(sender.waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  // The two peers answer independently and their endings may come in either order, so the pairs
  // are sorted by peer before they are compared.
  std::vector<std::pair<LUM_VREN_HUid, int>> ends;
  for (const Status &status : sender.statuses()) {
    EXPECT_EQ(status.handle, handle);
    if (status.status == LUM_VREN_EFtStatus_DENIED || status.status == LUM_VREN_EFtStatus_TRANSFER_COMPLETE)
      ends.push_back({status.huid, status.status});
  }
  std::sort(ends.begin(), ends.end());
  EXPECT_THAT(ends, ElementsAre(std::make_pair(1u, (int)LUM_VREN_EFtStatus_TRANSFER_COMPLETE),
                                std::make_pair(2u, (int)LUM_VREN_EFtStatus_DENIED)));
  // One peer denying and the other completing still make one CLOSED, after the later of the two.
  EXPECT_EQ(sender.count(LUM_VREN_EFtStatus_CLOSED), 1);
  EXPECT_TRUE(readFile(service(b).target() / "f") == readFile(source("f")));
  EXPECT_THAT(filesBelow(service(c).target()), IsEmpty());
}

} // namespace

// ---- through the middleware ------------------------------------------------------------------

// A service of this device that offers files to the device itself (HUID 0xFFFFFFFF): both
// sides of the transfer run in this process, through the service manager and the router.
class LoopbackService : public LUM_VREN_CService {
public:
  // Plays both roles in the test below: it sends the file and also receives it. The folder given
  // here is where finished files are copied, and it must exist already because the service does
  // not create it.
  explicit LoopbackService(fs::path target) : m_target(std::move(target)) {}
  void onError(LUM_VREN_HUid, LUM_VREN_EServiceIds, int) override {}
  void onUserStatus(LUM_VREN_HUid, LUM_VREN_EUserStatus) override {}
  void onServiceRegistration(LUM_VREN_EServiceIds, bool, int, int) override {}
  void onReceiveMsg(LUM_VREN_HUid, LUM_VREN_EServiceIds, LUM_CMessage &, bool) override {}
  void onFileTransferRequest(unsigned int handle, LUM_VREN_HUid huid, bool authenticated, const LUM_CString &,
                             LUM_CArray<LUM_VREN_TFtFileInfo> &items, bool, int tag, LUM_CMessage &) override {
    // The flag gathers what the request must look like: it comes from the local device, counts as
    // authenticated, lists one item and brings back the tag 5 given to sendFiles. The offer is
    // accepted either way, so a mismatch shows only in the exit code.
    requestOk = huid == LUM_VREN_HUID_LOCAL && authenticated && items.getNumberOfElements() == 1 && tag == 5;
    int result = 0;
    sendFileControl(handle, huid, LUM_VREN_EFtControlCodes_ACCEPT, result);
  }
  void onFileTransferStatus(unsigned int, LUM_VREN_HUid, bool receiving, int, const LUM_CString &name,
                            const LUM_CString &path, bool, LUM_VREN_EFtStatus status, float, int &answer) override {
    // Zero for every report, so no finished file is held back for a later decision.
    answer = 0;
    // The sending side reports to this same object, so the receiving flag is needed to copy only
    // what has arrived.
    if (receiving && status == LUM_VREN_EFtStatus_FILE_FINISHED) {
      // With an error code the copy does not throw out of the engine's callback. A failed copy is
      // still noticed, since the test compares the two files at the end.
      std::error_code ignored;
      fs::copy_file(text(path), m_target / text(name), ignored);
    }
    // Counted for either direction: the sending and the receiving transfer each close once, so 2
    // means that both are over.
    if (status == LUM_VREN_EFtStatus_CLOSED)
      ++closed;
  }
  // Atomic because the test polls these while callbacks may set them from other threads.
  std::atomic<int> closed{0};
  std::atomic<bool> requestOk{false};

private:
  fs::path m_target;
};

// GoogleTest runs suites whose names end in DeathTest ahead of the others. The body runs in a
// child process, so the application and middleware singletons it starts never reach the other
// tests.
TEST(FtThroughTheMiddlewareDeathTest, AServiceSendsAFileToItsOwnDeviceThroughTheServiceManager) {
  // The exit code tells where it failed: 2 is the registration, 3 the call to sendFiles, and 4 a
  // missing CLOSED, an unexpected request, a file that differs or an unknown handle not refused
  // with 702. The loop polls 500 times at 10 ms, so it gives up after about five seconds. The
  // service is unregistered before the exit, while the object still exists.
  EXPECT_EXIT(
      {
        testsupport::DeviceHome home;
        LUM_CApp::getInstance()->initialize();
        testsupport::TempDir work;
        fs::create_directories(work / "in");
        writeFile(work / "in" / "f.bin", 123456);
        LUM_VREN_CVREN *vren = LUM_VREN_CVREN::getInstance();
        fs::create_directories(work / "out");
        LoopbackService receiver(work / "out");
        if (vren == nullptr || vren->registerService(&receiver, LUM_VREN_EServiceIds_FTS) != 0)
          exit(2);
        LUM_CArray<LUM_VREN_HUid> peers;
        peers.add(LUM_VREN_HUID_LOCAL);
        LUM_CArray<LUM_CString> paths;
        paths.add(lum((work / "in" / "f.bin").string()));
        LUM_CMessage attached;
        unsigned int handle = 0;
        if (receiver.sendFiles(LUM_CString("offer"), peers, paths, LUM_VREN_EServiceIds_FTS, false, 5, attached,
                               handle) != 0)
          exit(3);
        for (int i = 0; i < 500 && receiver.closed < 2; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int result = 0;
        bool unknownRefused = receiver.sendFileControl(handle + 50, 1, LUM_VREN_EFtControlCodes_CANCEL, result) == 702;
        bool same = readFile(work / "out" / "f.bin") == readFile(work / "in" / "f.bin");
        vren->unregisterService(&receiver);
        exit(receiver.closed == 2 && receiver.requestOk && same && unknownRefused ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}
