// Compressed offers: one set of compressed files in the user's temporary folder for all
// peers of an offer, removed when the last transfer of the offer has ended.
#ifndef MARVANE_HANDHELD

#include "FtTestNetwork.h"

#include <gmock/gmock.h>

using namespace fttest;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

// Sends compressed offers between engines joined by the fixture's test network and watches the
// .ccc files that the sender keeps in the temporary folder. A test lays out source files, calls
// offer() with compression on, waits for CLOSED and then checks the recorded statuses, the stored
// files and the temporary folder. The work runs alongside the test, so the disappearance of the
// files is polled through compressedFiles() and not checked once. Holds, taps and request handlers
// have to be in place before offer(), because the peers may react as soon as it is called.
class FtCompressedOfferTest : public FtFixture {
protected:
  std::vector<std::string> compressedFiles() {
    std::vector<std::string> names;
    // Only the suffix counts, so other temporary files do not disturb the tests; a name that is
    // nothing but ".ccc" is left out by the length check.
    for (const std::string &name : m_env.tempFiles())
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ccc") == 0)
        names.push_back(name);
    return names;
  }
};

TEST_F(FtCompressedOfferTest, TwoPeersShareTheCompressedFilesWhichAreGoneAfterBothEnd) {
  Engine &a = device("A");
  Engine &b = device("B");
  Engine &c = device("C");
  m_net.connect(a, 1, b, 10);
  m_net.connect(a, 2, c, 10);
  writeFile(source("one.txt"), 0);
  // Ten lines of 7 bytes and forty of 8 make 390 bytes per round of 50, and 400 rounds make
  // 156,000 bytes.
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += "line " + std::to_string(i % 50) + "\n";
  {
    FILE *file = fopen(source("big.txt").c_str(), "wb");
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
  }
  writeFile(source("dir/inner.bin"), 7000);
  // Neither receiver hears anything until the compressor has done its work.
  m_net.hold(b, true);
  m_net.hold(c, true);

  unsigned int handle = a.offer({1, 2}, {source("one.txt"), source("big.txt"), source("dir")}, true);
  std::string h = std::to_string(handle);
  ASSERT_TRUE(service(a).waitFor([&] { return compressedFiles().size() == 3; }));
  // The wait ends as soon as three files exist. The pause gives a wrong fourth one, such as _2.ccc
  // for the folder, time to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Records: one.txt, big.txt, dir (its own path, nothing compressed), dir\inner.bin.
  EXPECT_THAT(compressedFiles(), UnorderedElementsAre(h + "_0.ccc", h + "_1.ccc", h + "_3.ccc"));
  // The repeating text has to shrink below 156,000 / 4 = 39,000 bytes.
  EXPECT_LT(fs::file_size(m_env.appTemp() / (h + "_1.ccc")), text.size() / 4);

  m_net.hold(b, false);
  m_net.hold(c, false);
  ASSERT_TRUE(service(a).waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  ASSERT_TRUE(service(a).waitFor([&] { return compressedFiles().empty(); }));
  for (Engine *receiver : {&b, &c}) {
    // The local name hides the fixture's method, hence the explicit this.
    Recorder &service = this->service(*receiver);
    ASSERT_TRUE(service.waitForStatus(LUM_VREN_EFtStatus_CLOSED));
    EXPECT_TRUE(service.requests().at(0).compress);
    // Three files are unpacked; the folder record has no data to decompress.
    EXPECT_EQ(service.count(LUM_VREN_EFtStatus_DECOMPRESSING), 3);
    EXPECT_EQ(filesBelow(service.target()), filesBelow(m_work / "source"));
    for (const char *name : {"one.txt", "big.txt", "dir/inner.bin"})
      EXPECT_TRUE(readFile(service.target() / name) == readFile(source(name))) << name;
  }
  // Three offered items for each of two peers; the folder counts once although it has two records.
  EXPECT_EQ(service(a).count(LUM_VREN_EFtStatus_TRANSFER_COMPLETE), 6);
  EXPECT_THAT(m_env.tempFiles(), IsEmpty());
}

TEST_F(FtCompressedOfferTest, AReceiverThatDeclinesCompressionGetsThePlainFiles) {
  Engine &a = device("A");
  Engine &b = device("B");
  m_net.connect(a, 1, b, 10);
  writeFile(source("f.bin"), 12345);
  // The peer answers REQUEST_RECEIVED with compression 0, as a handheld does.
  m_net.tap(b, [&](LUM_VREN_HUid huid, const Bytes &bytes) {
    // The last two bytes are the envelope. A changed message is rebuilt without them, so they are
    // pushed again before it goes on.
    LUM_CMessage message = messageOf(bytes);
    Frame frame = parseFrame(huid, Bytes(bytes.begin(), bytes.end() - 2));
    if (frame.event == VREN_EFtEvent_REQUEST_RECEIVED) {
      LUM_CMessage payload = messageOf(frame.payload);
      payload.popByte();
      payload.pushByte(0);
      message = event(payload, frame.handle, VREN_EFtEvent_REQUEST_RECEIVED);
      message.pushByte(6), message.pushByte(6);
    }
    // Changed or not, each message of B is handed to A here, under the number 1 by which A knows
    // B.
    m_net.deliver(a, 1, bytesOf(message));
  });
  a.offer({1}, {source("f.bin")}, true);
  ASSERT_TRUE(service(a).waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  ASSERT_TRUE(service(a).waitFor([&] { return compressedFiles().empty(); }));
  EXPECT_EQ(service(a).count(LUM_VREN_EFtStatus_TRANSFER_COMPLETE), 1);
  std::vector<Frame> starts = a.framesWithEvent(VREN_EFtEvent_FILE_START);
  ASSERT_EQ(starts.size(), 1u);
  LUM_CMessage start = messageOf(starts[0].payload);
  LUM_CString name;
  // Values pop in reverse order of pushing, so the name has to come off before the size can be
  // read.
  start.popCString(name);
  EXPECT_EQ(start.popULong(), 12345u); // the plain size
  EXPECT_EQ(service(b).count(LUM_VREN_EFtStatus_FILE_FINISHED), 1);
}

TEST_F(FtCompressedOfferTest, ALeftoverWithTheTargetsNameIsReplacedAndALinkIsNeverFollowed) {
  Engine &a = device("A");
  Engine &b = device("B");
  m_net.connect(a, 1, b, 10);
  writeFile(source("f.bin"), 5000);
  testsupport::TempDir elsewhere;
  writeFile(elsewhere / "precious", 10, 4);
  std::string precious = readFile(elsewhere / "precious");
  // Handle 0 is the first offer's: its first record would be 0_0.ccc.
  fs::create_symlink(elsewhere / "precious", m_env.appTemp() / "0_0.ccc");

  unsigned int handle = a.offer({1}, {source("f.bin")}, true);
  // With another handle the planted link would not be in the way and the test would prove nothing.
  ASSERT_EQ(handle, 0u);
  ASSERT_TRUE(service(a).waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  EXPECT_EQ(service(a).count(LUM_VREN_EFtStatus_TRANSFER_COMPLETE), 1);
  EXPECT_TRUE(readFile(service(b).target() / "f.bin") == readFile(source("f.bin")));
  // Writing through the link would have replaced these bytes with compressed data.
  EXPECT_TRUE(readFile(elsewhere / "precious") == precious);
  ASSERT_TRUE(service(a).waitFor([&] { return compressedFiles().empty(); }));
}

TEST_F(FtCompressedOfferTest, ARefusedCompressedOfferLeavesNoCompressedFiles) {
  Engine &a = device("A");
  Engine &b = device("B");
  m_net.connect(a, 1, b, 10);
  service(b).onRequest = [](Engine &engine, const Request &request) {
    engine.control(request.handle, request.huid, LUM_VREN_EFtControlCodes_DENY);
  };
  writeFile(source("f.bin"), 300000);
  a.offer({1}, {source("f.bin")}, true);
  ASSERT_TRUE(service(a).waitForStatus(LUM_VREN_EFtStatus_CLOSED));
  EXPECT_EQ(service(a).count(LUM_VREN_EFtStatus_DENIED), 1);
  ASSERT_TRUE(service(a).waitFor([&] { return compressedFiles().empty(); }));
  a.shutdown(); // returns: the compressor has ended too
}

} // namespace

#endif
