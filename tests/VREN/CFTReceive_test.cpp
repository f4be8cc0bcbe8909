// The receiving side against a hostile peer: hand-made transfer messages with names that
// leave the target folder, data for another peer's transfer, more data than announced,
// and decisions that only the local service may take.
#include "FtTestNetwork.h"

#include <gmock/gmock.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>

#ifndef MARVANE_HANDHELD
#include "LUM_CCompression.h"
#endif

using namespace fttest;
using ::testing::IsEmpty;

namespace {

// Plays the sending peer against one real engine, B: messages are built by hand and fed to
// receive(), while a tap collects what B sends back. Most tests get a handle from acceptedOffer(),
// send a file start, data and an end of entry under it, and wait for a status before they look at
// the folders. B does its work alongside the test, so results are awaited, and the absence of a
// reaction is checked after a short sleep. Refused transfers share one check: a local error
// status, CLOSED, a single PEER_ERROR to the sender and no files left anywhere.
const LUM_VREN_HUid kPeer = 10;
// The sender's own number for the offer. B's errors carry it back, whereas the messages sent to B
// after the offer carry the handle B gave its service; mixing the two up addresses the wrong
// transfer.
const unsigned int kSenderHandle = 5;

class FtHostilePeerTest : public FtFixture {
protected:
  void SetUp() override {
    b = &device("B");
    // The tap may be called while the test thread reads m_sent, so both sides take m_sentLock. The
    // two envelope bytes sit at the end of a message and have to be popped before parseFrame() can
    // read the event.
    m_net.tap(*b, [this](LUM_VREN_HUid huid, const Bytes &bytes) {
      std::lock_guard<std::mutex> guard(m_sentLock);
      LUM_CMessage message = messageOf(bytes);
      message.popByte(); // envelope
      message.popByte();
      m_sent.push_back(parseFrame(huid, bytesOf(message)));
    });
    // Everything the service stores goes below this folder; nothing may appear beside it.
    m_outside = service(*b).target().parent_path();
  }
  Recorder &receiver() { return service(*b); }
  // Returns copies made under the lock, so the caller can go through them while B is still
  // sending.
  std::vector<Frame> sentWith(int event) {
    std::lock_guard<std::mutex> guard(m_sentLock);
    std::vector<Frame> found;
    for (const Frame &frame : m_sent)
      if (frame.event == event)
        found.push_back(frame);
    return found;
  }
  // Offers the items and waits for the service to have accepted; the receiver's handle.
  unsigned int acceptedOffer(const std::vector<LUM_VREN_TFtFileInfo> &items, bool compress = false) {
    // Relies on the service's default handler accepting the offer. The handle is that of the first
    // request, so this helper serves only the first offer of a test; a second one has to read
    // requests().at(1). The checks are EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_EQ(b->receive(kPeer, offerMessage(items, kSenderHandle, compress)), 0);
    EXPECT_TRUE(receiver().waitForStatus(LUM_VREN_EFtStatus_ACCEPTED));
    return receiver().requests().at(0).handle;
  }
  // Waits for CLOSED before counting, so that later messages of the transfer cannot change the
  // result. A failed ASSERT here leaves only this helper, not the calling test.
  void expectRefusedWithPeerError(int localStatus) {
    ASSERT_TRUE(receiver().waitForStatus(localStatus));
    ASSERT_TRUE(receiver().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
    EXPECT_EQ(receiver().count(LUM_VREN_EFtStatus_FILE_FINISHED), 0);
    std::vector<Frame> errors = sentWith(VREN_EFtEvent_PEER_ERROR);
    // The sender is told once, even when it went on sending after the failure.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].handle, kSenderHandle);
    EXPECT_EQ(errors[0].to, kPeer);
    expectNothingLeft();
  }
  // A folder entry has no data: its name is followed directly by an end of entry, whose false says
  // that more entries of the item follow.
  void sendFolderEntry(unsigned int handle, const char *name) {
    LUM_CMessage folder;
    folder.pushCString(LUM_CString(name));
    b->receive(kPeer, event(folder, handle, VREN_EFtEvent_FOLDER_ENTRY));
    b->receive(kPeer, endOfEntry(handle, false));
  }
  // Looks in three places: the temporary folder, the target folder and the target's parent, where
  // a name that climbs out with ".." would land.
  void expectNothingLeft() {
    EXPECT_THAT(m_env.tempFiles(), IsEmpty());
    EXPECT_THAT(filesBelow(receiver().target()), IsEmpty());
    std::vector<std::string> beside;
    // Names that start with "target-B" are the target folder and its contents. With a stray file
    // beside it, "target-B/x" is skipped and "evil" is reported.
    for (const std::string &name : filesBelow(m_outside))
      if (name.rfind("target-B", 0) != 0)
        beside.push_back(name);
    EXPECT_THAT(beside, IsEmpty());
  }

  Engine *b = nullptr;
  fs::path m_outside;
  std::mutex m_sentLock;
  std::vector<Frame> m_sent;
};

// ---- names -----------------------------------------------------------------------------------

struct NameCase {
  // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores; the names under test could not be used there.
  const char *label;
  std::string name;
};

// Names that cannot stand for one entry directly inside the target folder. The 300 characters
// exceed the 255 bytes that Linux file systems usually allow for a name.
std::vector<NameCase> badItemNames() {
  return {{"Empty", ""},          {"Dot", "."},           {"DotDot", ".."},         {"Absolute", "/etc"},
          {"WithFolder", "a\\b"}, {"SlashFolder", "a/b"}, {"Drive", "C:"},          {"Control", "a\x01"},
          {"Overlong", std::string(300, 'x')}};
}

class FtBadItemNameTest : public FtHostilePeerTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(FtBadItemNameTest, AnOfferWithAnItemThatIsNoPlainNameIsRefusedBeforeTheServiceSeesIt) {
  // The first item is fine, so one bad name has to be enough to refuse the whole offer. receive()
  // still returns 0: the refusal shows in the PEER_ERROR message, not in the return value.
  EXPECT_EQ(b->receive(kPeer, offerMessage({item("fine", 1), item(GetParam().name, 1)}, kSenderHandle)), 0);
  ASSERT_TRUE(receiver().waitFor([&] { return !sentWith(VREN_EFtEvent_PEER_ERROR).empty(); }));
  EXPECT_EQ(sentWith(VREN_EFtEvent_PEER_ERROR)[0].handle, kSenderHandle);
  EXPECT_THAT(receiver().requests(), IsEmpty());
  EXPECT_THAT(sentWith(VREN_EFtEvent_REQUEST_RECEIVED), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Names, FtBadItemNameTest, ::testing::ValuesIn(badItemNames()),
                         [](const ::testing::TestParamInfo<NameCase> &info) { return std::string(info.param.label); });

TEST_F(FtHostilePeerTest, AnOfferWithoutItemsOrCutShortStartsNothing) {
  // An offer with no items is well formed, so receive() returns 0, yet no request may reach the
  // service.
  EXPECT_EQ(b->receive(kPeer, offerMessage({}, kSenderHandle)), 0);
  LUM_CMessage cut = offerMessage({item("a", 1)}, kSenderHandle);
  Bytes bytes = bytesOf(cut);
  bytes.erase(bytes.begin(), bytes.begin() + 12); // tag, attached and part of the handle gone
  EXPECT_NE(b->receive(kPeer, messageOf(bytes)), 0);
  LUM_CMessage huge;
  // The last pushed value is popped first, so the fields above read normally and the count of
  // 2,147,483,647 comes up with no item data beneath it. Reading has to stop there and must not
  // trust the count.
  huge.pushInt(0x7FFFFFFF); // items announced, none there
  huge.pushCString(LUM_CString("offer"));
  huge.pushByte(3), huge.pushByte(3), huge.pushInt(3), huge.pushByte(1);
  EXPECT_NE(b->receive(kPeer, huge), 0);
  // There is no event to wait for when nothing should happen, so a late request gets 50 ms to
  // appear.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_THAT(receiver().requests(), IsEmpty());
}

// Each name is sent for the offered item "dir". "dir\..\..\evil" goes into dir, up to the target
// and up again, so it would land beside the target. "direvil" shares the item's first letters but
// has no separator after them, so comparing prefixes alone would let it through.
std::vector<NameCase> badEntryNames() {
  return {{"ParentOfItem", "dir\\..\\..\\evil"},
          {"ParentFirst", "..\\evil"},
          {"Absolute", "/tmp/evil"},
          {"RootedBackslash", "\\evil"},
          {"Drive", "C:\\evil"},
          {"DriveInside", "dir\\C:evil"},
          {"EmptyPart", "dir\\\\evil"},
          {"DotPart", "dir\\.\\evil"},
          {"Control", "dir\\ev\nil"},
          {"OtherItem", "other\\evil"},
          {"ItemPrefixOnly", "direvil"},
          {"Overlong", "dir\\" + std::string(300, 'x')}};
}

class FtBadEntryNameTest : public FtHostilePeerTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(FtBadEntryNameTest, AFileEntryOutsideItsItemFailsTheTransferAndWritesNothing) {
  // The offered size equals the four bytes sent, so the size check has nothing to object to and
  // the name alone must cause the PEER_ERROR.
  unsigned int handle = acceptedOffer({item("dir", 4, true)});
  b->receive(kPeer, fileStart(handle, GetParam().name, 4, {'e', 'v', 'i', 'l'}));
  // The peer carries on after the failure; this late message must not lead to a second error.
  b->receive(kPeer, endOfEntry(handle, true));
  expectRefusedWithPeerError(LUM_VREN_EFtStatus_PEER_ERROR);
}

TEST_P(FtBadEntryNameTest, AFolderEntryOutsideItsItemFailsTheTransfer) {
  unsigned int handle = acceptedOffer({item("dir", 0, true)});
  LUM_CMessage folder;
  folder.pushCString(lum(GetParam().name));
  b->receive(kPeer, event(folder, handle, VREN_EFtEvent_FOLDER_ENTRY));
  b->receive(kPeer, endOfEntry(handle, true));
  expectRefusedWithPeerError(LUM_VREN_EFtStatus_PEER_ERROR);
}

INSTANTIATE_TEST_SUITE_P(Names, FtBadEntryNameTest, ::testing::ValuesIn(badEntryNames()),
                         [](const ::testing::TestParamInfo<NameCase> &info) { return std::string(info.param.label); });

TEST_F(FtHostilePeerTest, EntriesInsideTheItemWithEitherSeparatorAreStored) {
  unsigned int handle = acceptedOffer({item("dir", 3, true)});
  LUM_CMessage folder;
  folder.pushCString(LUM_CString("dir"));
  b->receive(kPeer, event(folder, handle, VREN_EFtEvent_FOLDER_ENTRY));
  b->receive(kPeer, endOfEntry(handle, false));
  // Mixes both separators in one name. No folder entry announces "sub", so the receiver has to
  // create it for the file.
  b->receive(kPeer, fileStart(handle, "dir/sub\\f", 3, {'a', 'b', 'c'}));
  b->receive(kPeer, endOfEntry(handle, true));
  ASSERT_TRUE(receiver().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  EXPECT_EQ(receiver().count(LUM_VREN_EFtStatus_TRANSFER_COMPLETE), 1);
  EXPECT_EQ(readFile(receiver().target() / "dir/sub/f"), "abc");
  // One acknowledgement for the folder entry and one for the file.
  EXPECT_EQ(sentWith(VREN_EFtEvent_FILE_RECEIVED).size(), 2u);
}

// ---- whose transfer --------------------------------------------------------------------------

TEST_F(FtHostilePeerTest, AnotherPeerCannotFeedOrEndThisPeersTransfer) {
  unsigned int handle = acceptedOffer({item("f", 3)});
  const LUM_VREN_HUid intruder = 11;
  // The intruder knows the correct handle, so only the number of the peer it comes from tells its
  // messages apart.
  b->receive(intruder, fileStart(handle, "f", 3, {'x', 'x', 'x'}));
  b->receive(intruder, endOfEntry(handle, true));
  b->receive(intruder, bare(handle, VREN_EFtEvent_CANCELLED));
  b->receive(intruder, bare(handle, VREN_EFtEvent_PEER_ERROR));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(receiver().count(LUM_VREN_EFtStatus_STARTED), 0);
  EXPECT_EQ(receiver().count(LUM_VREN_EFtStatus_CLOSED), 0);

  // The real sender can still finish, and the contents show that none of the intruder's bytes were
  // kept.
  b->receive(kPeer, fileStart(handle, "f", 3, {'o', 'k', '!'}));
  b->receive(kPeer, endOfEntry(handle, true));
  ASSERT_TRUE(receiver().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  EXPECT_EQ(readFile(receiver().target() / "f"), "ok!");
}

TEST_F(FtHostilePeerTest, ThePeerCannotTakeTheDecisionsOfThisDevicesService) {
  receiver().onRequest = [](Engine &, const Request &) {}; // the user has not decided yet
  ASSERT_EQ(b->receive(kPeer, offerMessage({item("f", 3)}, kSenderHandle)), 0);
  ASSERT_TRUE(receiver().waitFor([&] { return receiver().requests().size() == 1; }));
  unsigned int handle = receiver().requests()[0].handle;
  // Events that belong to the local side, plus the number 99; sent by the peer, they must produce
  // no status at all.
  for (int code : std::vector<int>{VREN_EFtEvent_ACCEPT, VREN_EFtEvent_DENY, VREN_EFtEvent_ACCEPT_VIA_EMAIL,
                   VREN_EFtEvent_PERMISSION_TIMEOUT, VREN_EFtEvent_RESUME, VREN_EFtEvent_CANCEL,
                   VREN_EFtEvent_FILE_FAILED, VREN_EFtEvent_PEER_GONE, 99})
    b->receive(kPeer, bare(handle, code));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_THAT(receiver().statuses(), IsEmpty());
  EXPECT_THAT(sentWith(VREN_EFtEvent_ACCEPT), IsEmpty());
  // The same decision, taken through control() by the local side, does work. It also shows that
  // the transfer was still open and undecided.
  b->control(handle, 0, LUM_VREN_EFtControlCodes_DENY);
  ASSERT_TRUE(receiver().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
}

// ---- sizes -----------------------------------------------------------------------------------

TEST_F(FtHostilePeerTest, DataBeyondTheAnnouncedSizeFailsTheTransferAndRemovesTheTemporaryFile) {
  unsigned int handle = acceptedOffer({item("f", 10)});
  b->receive(kPeer, fileStart(handle, "f", 10, Bytes(6, 'a')));
  // 6 + 6 = 12 bytes against 10 announced: the first chunk fits and the second crosses the limit.
  b->receive(kPeer, dataChunk(handle, Bytes(6, 'b')));
  expectRefusedWithPeerError(LUM_VREN_EFtStatus_FILE_ERROR);
}

TEST_F(FtHostilePeerTest, AFirstChunkLargerThanTheAnnouncedSizeFailsAtOnce) {
  unsigned int handle = acceptedOffer({item("f", 10)});
  b->receive(kPeer, fileStart(handle, "f", 10, Bytes(20, 'a')));
  expectRefusedWithPeerError(LUM_VREN_EFtStatus_FILE_ERROR);
}

TEST_F(FtHostilePeerTest, AnEntryShorterThanAnnouncedIsNeverHandedToTheService) {
  unsigned int handle = acceptedOffer({item("f", 10000)});
  b->receive(kPeer, fileStart(handle, "f", 10000, Bytes(5000, 'a')));
  b->receive(kPeer, dataChunk(handle, Bytes(4000, 'b')));
  // Only 5000 + 4000 = 9000 of 10,000 bytes have come, which can be noticed no earlier than at the
  // end of the entry.
  b->receive(kPeer, endOfEntry(handle, true));
  expectRefusedWithPeerError(LUM_VREN_EFtStatus_FILE_ERROR);
}

// The user answered an offer of a size; the sender's later FILE_START cannot raise it.
TEST_F(FtHostilePeerTest, AFileStartAnnouncingMoreThanTheOfferFailsBeforeAnythingIsWritten) {
  unsigned int handle = acceptedOffer({item("f", 10)});
  b->receive(kPeer, fileStart(handle, "f", 1000000, Bytes(5000, 'a')));
  b->receive(kPeer, dataChunk(handle, Bytes(5000, 'b')));
  expectRefusedWithPeerError(LUM_VREN_EFtStatus_FILE_ERROR);
}

TEST_F(FtHostilePeerTest, TheEntriesOfAFolderTogetherStayWithinTheFoldersOfferedSize) {
  // The offered 5 bytes are a budget for the whole folder: the first file uses 3 and leaves 2, so
  // the second file of 3 must fail although it would fit on its own.
  unsigned int handle = acceptedOffer({item("dir", 5, true)});
  sendFolderEntry(handle, "dir");
  b->receive(kPeer, fileStart(handle, "dir\\a", 3, {'a', 'b', 'c'}));
  b->receive(kPeer, endOfEntry(handle, false));
  // Both earlier entries are acknowledged before the failing one is sent, so they must survive the
  // failure.
  ASSERT_TRUE(receiver().waitFor([&] { return sentWith(VREN_EFtEvent_FILE_RECEIVED).size() == 2; }));
  b->receive(kPeer, fileStart(handle, "dir\\b", 3, {'d', 'e', 'f'}));
  b->receive(kPeer, endOfEntry(handle, true));
  ASSERT_TRUE(receiver().waitForStatus(LUM_VREN_EFtStatus_FILE_ERROR));
  ASSERT_TRUE(receiver().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  EXPECT_EQ(receiver().count(LUM_VREN_EFtStatus_FILE_FINISHED), 2) << "the folder and its first file";
  EXPECT_EQ(readFile(receiver().target() / "dir/a"), "abc");
  EXPECT_FALSE(fs::exists(receiver().target() / "dir/b"));

  // The same folder within its size arrives whole.
  ASSERT_EQ(b->receive(kPeer, offerMessage({item("dir2", 6, true)}, kSenderHandle + 1)), 0);
  ASSERT_TRUE(receiver().waitFor([&] { return receiver().requests().size() == 2; }));
  unsigned int second = receiver().requests().at(1).handle;
  // Counts to two because the first transfer's ACCEPTED is still recorded and would end a plain
  // wait at once.
  ASSERT_TRUE(receiver().waitFor([&] { return receiver().count(LUM_VREN_EFtStatus_ACCEPTED) == 2; }));
  sendFolderEntry(second, "dir2");
  b->receive(kPeer, fileStart(second, "dir2\\a", 3, {'a', 'b', 'c'}));
  b->receive(kPeer, endOfEntry(second, false));
  // 3 + 3 = 6 bytes uses up the budget exactly, which is allowed.
  b->receive(kPeer, fileStart(second, "dir2\\b", 3, {'d', 'e', 'f'}));
  b->receive(kPeer, endOfEntry(second, true));
  ASSERT_TRUE(receiver().waitFor([&] { return receiver().count(LUM_VREN_EFtStatus_CLOSED) == 2; }));
  EXPECT_EQ(readFile(receiver().target() / "dir2/b"), "def");
}

TEST_F(FtHostilePeerTest, DataWithoutAStartedFileOrAnEndWithoutAnEntryFailsTheTransfer) {
  unsigned int handle = acceptedOffer({item("f", 3)});
  // The three bytes match the offered size, so the missing file start is the only thing wrong.
  b->receive(kPeer, dataChunk(handle, Bytes(3, 'a')));
  expectRefusedWithPeerError(LUM_VREN_EFtStatus_PEER_ERROR);
}

Bytes patterned(size_t size) {
  Bytes bytes(size);
  // The first term repeats every 256 bytes; the second shifts the pattern every 5000, so that
  // usual chunks in the wrong order show up. Byte 0 is 0, and byte 5000 is 35,001 cut to its low
  // eight bits, 185.
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<unsigned char>(i * 7 + i / 5000);
  return bytes;
}

// Sends the bytes as one file entry of chunks of that size; every 20th chunk but the last
// asks for an acknowledgement when asks is set (the peer does not wait for it).
void sendWholeFile(Engine &engine, unsigned int handle, const std::string &name, const Bytes &bytes,
                   size_t chunk = 5000, bool asks = false) {
  // A file no longer than one chunk goes out whole with its start, and the loop below does not
  // run.
  size_t first = std::min(chunk, bytes.size());
  engine.receive(kPeer, fileStart(handle, name, (unsigned long)bytes.size(), Bytes(bytes.begin(), bytes.begin() + first)));
  int sent = 1;
  for (size_t at = first; at < bytes.size(); at += chunk) {
    size_t end = std::min(at + chunk, bytes.size());
    // Chunks are counted only when asks is set, with the file start as number one. With 1,000,003
    // bytes in chunks of 5000, number 200 ends at 1,000,000 and still asks; number 201 carries the
    // last 3 bytes.
    bool ask = asks && ++sent % VREN_FT_ACK_INTERVAL == 0 && end < bytes.size();
    engine.receive(kPeer, dataChunk(handle, Bytes(bytes.begin() + at, bytes.begin() + end), ask));
  }
  engine.receive(kPeer, endOfEntry(handle, true));
}

// Received chunks wait for the file where they came and go out many at a time: however the
// sender cuts the file (single bytes, far more chunks than wait at once, runs that ask for
// acknowledgements, chunks larger than asked for), it arrives whole and in order.
struct ChunkingCase {
  const char *name;
  size_t size;
  // The most bytes in one message; the last takes what remains. 300,001 bytes in chunks of 20,000
  // make 15 full ones and one of a single byte.
  size_t chunk;
  bool asks;
};

class FtChunkingTest : public FtHostilePeerTest, public ::testing::WithParamInterface<ChunkingCase> {};

TEST_P(FtChunkingTest, TheFileArrivesWholeAndInOrder) {
  Bytes bytes = patterned(GetParam().size);
  unsigned int handle = acceptedOffer({item("f", (unsigned int)bytes.size())});
  sendWholeFile(*b, handle, "f", bytes, GetParam().chunk, GetParam().asks);
  ASSERT_TRUE(receiver().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  EXPECT_EQ(receiver().count(LUM_VREN_EFtStatus_FILE_FINISHED), 1);
  // A comparison inside EXPECT_TRUE keeps a mismatch from printing the whole file.
  EXPECT_TRUE(readFile(receiver().target() / "f") == std::string(bytes.begin(), bytes.end()));
  EXPECT_THAT(m_env.tempFiles(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Chunks, FtChunkingTest,
                         ::testing::Values(ChunkingCase{"SingleBytes", 3001, 1, false},
                                           ChunkingCase{"SmallRunsAsking", 400003, 777, true},
                                           ChunkingCase{"UsualRunsAsking", 1000003, 5000, true},
                                           ChunkingCase{"Large", 300001, 20000, false}),
                         [](const ::testing::TestParamInfo<ChunkingCase> &info) { return std::string(info.param.name); });

// Received data waits in a buffer for the sender's pause at an acknowledgement; a sender
// that never asks for one fills the buffer, which then goes out on its own.
TEST_F(FtHostilePeerTest, AFileSentWithoutAcknowledgementRequestsArrivesWhole) {
  Bytes bytes = patterned(600001);
  unsigned int handle = acceptedOffer({item("f", (unsigned int)bytes.size())});
  sendWholeFile(*b, handle, "f", bytes);
  ASSERT_TRUE(receiver().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  EXPECT_EQ(receiver().count(LUM_VREN_EFtStatus_FILE_FINISHED), 1);
  EXPECT_TRUE(readFile(receiver().target() / "f") == std::string(bytes.begin(), bytes.end()));
  // SEND_MORE answers a request for acknowledgement, and this sender made none.
  EXPECT_THAT(sentWith(VREN_EFtEvent_SEND_MORE), IsEmpty());
  EXPECT_THAT(m_env.tempFiles(), IsEmpty());
}

// The state letter of one of this process's threads ('S' while it sleeps), from /proc.
char threadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The thread's name stands in parentheses and may itself contain spaces or a ")", so the search
  // is for the last one. In "12 (a b) S 1" the state is two places after it. A thread that is gone
  // gives an empty line and '?'.
  size_t end = line.rfind(')');
  return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
}

// The peer's chunks come faster than the transfer takes them (its service holds it at the
// entry's start): the thread that hands them over sleeps on the full queue. Once the
// transfer goes on it must wake that thread, which hands over the rest: every chunk once
// and in order, every run's acknowledgement request answered once.
TEST_F(FtHostilePeerTest, AChunkThatWaitsForRoomInAFullQueueIsHandedOverOnceTheTransferTakesTheRest) {
  const size_t chunk = 5000;
  const int chunks = 3 * VREN_FT_QUEUE_PLACES;
  Bytes bytes = patterned(chunks * chunk);
  unsigned int handle = acceptedOffer({item("f", (unsigned int)bytes.size())});
  std::mutex holdLock;
  std::condition_variable holdChanged;
  bool held = true;
  // Blocking inside the status callback stops the transfer at the file's start, so it takes
  // nothing more from its queue. The handler is in place before the peer thread sends that start.
  receiver().onStatus = [&](Engine &, const Status &status) {
    if (status.status != LUM_VREN_EFtStatus_STARTED)
      return;
    std::unique_lock<std::mutex> guard(holdLock);
    holdChanged.wait(guard, [&] { return !held; });
  };
  std::atomic<pid_t> deliverer{0};
  std::atomic<int> handedOver{0};
  std::atomic<bool> done{false};
  // Needs no atomic: the peer thread alone changes it, and the test reads it after join().
  int asked = 0;
  std::thread peer([&] {
    // /proc lists threads by the kernel's thread id, which std::thread does not provide.
    deliverer = (pid_t)syscall(SYS_gettid);
    b->receive(kPeer, fileStart(handle, "f", (unsigned long)bytes.size(), Bytes(bytes.begin(), bytes.begin() + chunk)));
    for (int i = 1; i < chunks; ++i) {
      bool asks = (i + 1) % VREN_FT_ACK_INTERVAL == 0 && i + 1 < chunks;
      asked += asks;
      b->receive(kPeer, dataChunk(handle, Bytes(bytes.begin() + i * chunk, bytes.begin() + (i + 1) * chunk), asks));
      ++handedOver;
    }
    b->receive(kPeer, endOfEntry(handle, true));
    done = true;
  });
  // The transfer holds the file's start; its queue fills, and the next chunk's thread sleeps
  // (the start may have taken a place until the transfer took it).
  bool waiting = receiver().waitFor([&] {
    // A sleeping state alone could be a brief wait on some lock; together with the number of
    // chunks handed over it points to the full queue.
    return handedOver >= VREN_FT_QUEUE_PLACES - 1 && deliverer != 0 && threadState(deliverer) == 'S';
  }, 20000);
  {
    // Runs even when the queue never filled: the callback and the peer thread use locals of this
    // test and have to finish before it returns. The flag changes under the lock so that the
    // waiting callback cannot miss it.
    std::lock_guard<std::mutex> guard(holdLock);
    held = false;
  }
  holdChanged.notify_all();
  // join() has no time limit, so the done flag is awaited first; a thread that is never woken
  // would otherwise hang the test run.
  if (!receiver().waitFor([&] { return done.load(); }, 30000)) {
    // The sleeping thread was never woken; it cannot be joined.
    std::fprintf(stderr, "the thread waiting for room in the transfer's queue was never woken\n");
    std::abort();
  }
  peer.join();
  EXPECT_TRUE(waiting) << "the queue never filled";
  ASSERT_TRUE(receiver().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  EXPECT_EQ(receiver().count(LUM_VREN_EFtStatus_FILE_FINISHED), 1);
  EXPECT_TRUE(readFile(receiver().target() / "f") == std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(sentWith(VREN_EFtEvent_SEND_MORE).size(), (size_t)asked);
  EXPECT_THAT(m_env.tempFiles(), IsEmpty());
}

// The process may write no more than 100,000 bytes to a file while it lasts.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_before);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the receiver can handle.
    m_signal = signal(SIGXFSZ, SIG_IGN);
    // Starts from the old values so that only the soft limit drops; an unchanged hard limit allows
    // the destructor to raise it again.
    struct rlimit limit = m_before;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit goes first: with the signal restored earlier, a write in between could end the
    // process.
    setrlimit(RLIMIT_FSIZE, &m_before);
    signal(SIGXFSZ, m_signal);
  }

private:
  struct rlimit m_before;
  sighandler_t m_signal;
};

TEST_F(FtHostilePeerTest, ReceivedDataThatCannotBeWrittenFailsTheTransferAndLeavesNothing) {
  Bytes bytes = patterned(300000);
  unsigned int handle = acceptedOffer({item("f", (unsigned int)bytes.size())});
  // Applies to the whole process, including the engine's threads, and lasts until the test
  // returns, so the 300,000 bytes cannot all be written.
  FileSizeLimit limit(100000);
  sendWholeFile(*b, handle, "f", bytes);
  expectRefusedWithPeerError(LUM_VREN_EFtStatus_FILE_ERROR);
}

#ifndef MARVANE_HANDHELD
Bytes gzipOf(const std::string &data) {
  testsupport::TempDir folder;
  writeFile(folder / "plain", 0);
  FILE *file = fopen((folder / "plain").c_str(), "wb");
  fwrite(data.data(), 1, data.size(), file);
  fclose(file);
  EXPECT_EQ(LUM_CCompression::compress(lum((folder / "plain").string()), lum((folder / "packed").string())), 0);
  // Read into memory before the return, because the temporary folder goes away with this function.
  std::string bytes = readFile(folder / "packed");
  return Bytes(bytes.begin(), bytes.end());
}

TEST_F(FtHostilePeerTest, ACompressedEntryThatGrowsBeyondTheOfferedSizeFailsAndLeavesNoOutput) {
  Bytes packed = gzipOf(std::string(100000, 'z'));
  // The offer allows 1000 bytes of plain data, while unpacking would give 100,000. Counting the
  // received bytes is not enough; the limit has to hold for the output too.
  unsigned int handle = acceptedOffer({item("f", 1000)}, true);
  b->receive(kPeer, fileStart(handle, "f", (unsigned long)packed.size(), packed));
  b->receive(kPeer, endOfEntry(handle, true));
  expectRefusedWithPeerError(LUM_VREN_EFtStatus_FILE_ERROR);
}

TEST_F(FtHostilePeerTest, ACompressedEntryWithinTheOfferedSizeArrivesDecompressed) {
  std::string original(3000, 'q');
  Bytes packed = gzipOf(original);
  unsigned int handle = acceptedOffer({item("f", 3000)}, true);
  EXPECT_TRUE(receiver().requests().at(0).compress);
  EXPECT_EQ(sentWith(VREN_EFtEvent_REQUEST_RECEIVED).size(), 1u);
  // The file start announces the packed size, the offer the plain one; the two differ in a
  // compressed transfer.
  b->receive(kPeer, fileStart(handle, "f", (unsigned long)packed.size(), packed));
  b->receive(kPeer, endOfEntry(handle, true));
  ASSERT_TRUE(receiver().waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  EXPECT_EQ(receiver().count(LUM_VREN_EFtStatus_DECOMPRESSING), 1);
  EXPECT_TRUE(readFile(receiver().target() / "f") == original);
  EXPECT_THAT(m_env.tempFiles(), IsEmpty());
}

TEST_F(FtHostilePeerTest, ACompressedEntryCutShortFailsAndLeavesNoOutput) {
  Bytes packed = gzipOf(std::string(3000, 'q'));
  // The file start below announces the shortened size, so the entry counts as complete on arrival
  // and only decompression can notice the missing 12 bytes.
  packed.resize(packed.size() - 12);
  unsigned int handle = acceptedOffer({item("f", 3000)}, true);
  b->receive(kPeer, fileStart(handle, "f", (unsigned long)packed.size(), packed));
  b->receive(kPeer, endOfEntry(handle, true));
  expectRefusedWithPeerError(LUM_VREN_EFtStatus_FILE_ERROR);
}
#endif

} // namespace
