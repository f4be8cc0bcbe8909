// gzip files made and read one 32 KB chunk at a time, interoperating with the gzip tool.
#ifndef MARVANE_HANDHELD

#include "LUM_CCompression.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// A file that is absent or cannot be opened reads as an empty string, so a check against non-empty
// content also fails when the output was never made.
std::string readBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. Binary mode keeps the "\r\n" pairs of the sample as they are,
// and the stream's destructor has flushed and closed the file by the time this returns.
void writeBytes(const fs::path &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

LUM_CString pathText(const fs::path &path) { return LUM_CString(path.string().c_str()); }

// Text-like runs mixed with random bytes, so that both compressible and incompressible
// stretches cross the chunk borders.
std::string sample(size_t size) {
  // The fixed seed makes every run work on the same bytes, so a failure can be repeated.
  std::mt19937 random(1952);
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    if (random() % 2)
      bytes += "member=alice;device=laptop;status=online\r\n";
    else
      for (int i = 0; i < 97; ++i)
        bytes.push_back(static_cast<char>(random() & 0xFF));
  }
  // The last piece may overshoot by up to 96 bytes and is cut here, so the result has exactly the
  // size asked for. For size 0 the loop never runs and the result is empty.
  bytes.resize(size);
  return bytes;
}

// Callers compare the result with 0 only, because the meaning of other values of std::system
// depends on the platform.
int run(const std::string &command) { return std::system(command.c_str()); }

// The single quotes keep the shell from splitting the path at spaces or expanding characters in
// it.
std::string quoted(const fs::path &path) { return "'" + path.string() + "'"; }

// Drives one compression to its end and counts the calls, including the start call, which already
// handles the first chunk. Returns 0 once done is set, or the first failing result, which stops
// the loop.
int compressInChunks(const fs::path &source, const fs::path &target, int &calls) {
  LUM_CCompression compression;
  bool done = false;
  calls = 1;
  int result = compression.startCompression(pathText(source), pathText(target), done);
  while (result == 0 && !done) {
    ++calls;
    result = compression.compressNextChunk(done);
  }
  // Holds on both ways out of the loop: a finished operation and a failed one must each leave the
  // object idle. EXPECT is used because ASSERT cannot return from a function with a result.
  EXPECT_FALSE(compression.isOperationInProgress());
  return result;
}

TEST(LUM_CCompression, OutputExpandsWithTheGzipToolAndGzipOutputExpandsHere) {
  testsupport::TempDir dir;
  // 200000 bytes are six full chunks of 32768 and a seventh of 3392, so the data ends in the
  // middle of a chunk.
  const std::string content = sample(200000);
  writeBytes(dir / "source", content);

  ASSERT_EQ(0, LUM_CCompression::compress(pathText(dir / "source"), pathText(dir / "whole.gz")));
  ASSERT_EQ(0, run("gzip -dc " + quoted(dir / "whole.gz") + " > " + quoted(dir / "by-gzip")));
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing the whole content.
  EXPECT_TRUE(readBytes(dir / "by-gzip") == content);

  ASSERT_EQ(0, run("gzip -c " + quoted(dir / "source") + " > " + quoted(dir / "tool.gz")));
  ASSERT_EQ(0, LUM_CCompression::uncompress(pathText(dir / "tool.gz"), pathText(dir / "by-class")));
  EXPECT_TRUE(readBytes(dir / "by-class") == content);
}

TEST(LUM_CCompression, ChunkedAndWholeFileCompressionExpandAlike) {
  testsupport::TempDir dir;
  const std::string content = sample(3 * LUM_CCompression::CHUNK_SIZE + 1234);
  writeBytes(dir / "source", content);
  int calls = 0;
  ASSERT_EQ(0, compressInChunks(dir / "source", dir / "chunked.gz", calls));
  EXPECT_EQ(5, calls) << "four chunks with data, then one that reads nothing and finishes";
  ASSERT_EQ(0, LUM_CCompression::compress(pathText(dir / "source"), pathText(dir / "whole.gz")));

  LUM_CCompression expand;
  bool done = false;
  int chunkCalls = 1;
  // Decompression follows the same protocol as compressInChunks: start handles the first chunk,
  // then the next-chunk call is repeated until done is set or a result is not 0.
  int result = expand.startDecompression(pathText(dir / "chunked.gz"), pathText(dir / "from-chunked"), done);
  while (result == 0 && !done) {
    ++chunkCalls;
    result = expand.decompressNextChunk(done);
  }
  ASSERT_EQ(0, result);
  // The same count as for compression: four chunks of expanded data and a last call that finds the
  // end.
  EXPECT_EQ(5, chunkCalls);
  ASSERT_EQ(0, LUM_CCompression::uncompress(pathText(dir / "whole.gz"), pathText(dir / "from-whole")));
  EXPECT_TRUE(readBytes(dir / "from-chunked") == content);
  EXPECT_TRUE(readBytes(dir / "from-whole") == content);
  // gzip -t checks the stored checksum and length without writing any output.
  ASSERT_EQ(0, run("gzip -t " + quoted(dir / "chunked.gz")));
}

TEST(LUM_CCompression, ChunkBordersAtTheEnds) {
  testsupport::TempDir dir;
  // The expected count is the number of chunks holding data plus one closing call. One byte gives
  // 1 + 1 = 2, exactly one chunk also gives 2, and one byte more gives 2 + 1 = 3. An empty source
  // is finished by the start call alone.
  struct Case {
    size_t size;
    int calls;
  } cases[] = {{0, 1}, {1, 2}, {LUM_CCompression::CHUNK_SIZE, 2}, {LUM_CCompression::CHUNK_SIZE + 1, 3}};
  for (const Case &c : cases) {
    const std::string content = sample(c.size);
    // The source, out.gz and back are reused in each round, so compression also has to replace the
    // target left by the round before.
    writeBytes(dir / "source", content);
    int calls = 0;
    ASSERT_EQ(0, compressInChunks(dir / "source", dir / "out.gz", calls)) << c.size;
    EXPECT_EQ(c.calls, calls) << c.size;
    ASSERT_EQ(0, run("gzip -dc " + quoted(dir / "out.gz") + " > " + quoted(dir / "back")));
    EXPECT_TRUE(readBytes(dir / "back") == content) << c.size;
  }
}

TEST(LUM_CCompression, CancelDeletesThePartialOutputButDestructionKeepsIt) {
  testsupport::TempDir dir;
  // Five chunks are more than the start call can handle, so the operation is certain to be still
  // open when it is cancelled or destroyed.
  writeBytes(dir / "source", sample(5 * LUM_CCompression::CHUNK_SIZE));
  {
    LUM_CCompression compression;
    bool done = false;
    ASSERT_EQ(0, compression.startCompression(pathText(dir / "source"), pathText(dir / "cancelled.gz"), done));
    ASSERT_FALSE(done);
    EXPECT_TRUE(compression.isOperationInProgress());
    compression.cancel();
    EXPECT_FALSE(compression.isOperationInProgress());
    EXPECT_FALSE(fs::exists(dir / "cancelled.gz"));
    // The object can start another operation afterwards.
    ASSERT_EQ(0, compression.startCompression(pathText(dir / "source"), pathText(dir / "kept.gz"), done));
  }
  // Checked after the inner scope has ended, when the destructor has already run on the unfinished
  // operation.
  EXPECT_TRUE(fs::exists(dir / "kept.gz"));
}

TEST(LUM_CCompression, OpenReadAndFormatFailures) {
  testsupport::TempDir dir;
  const std::string content = sample(100000);
  writeBytes(dir / "source", content);
  // Starts as true so that the check after the first failure proves that a failed start clears it.
  bool done = true;
  LUM_CCompression compression;
  EXPECT_EQ(420, compression.startCompression(pathText(dir / "absent"), pathText(dir / "out.gz"), done));
  EXPECT_FALSE(done);
  // The folder "no" is never created, so the target cannot be opened. That gives 421, while 420
  // stands for a source that cannot be opened.
  EXPECT_EQ(421, compression.startCompression(pathText(dir / "source"), pathText(dir / "no" / "out.gz"), done));
  EXPECT_FALSE(compression.isOperationInProgress()) << "the source is closed again";
  EXPECT_EQ(420, LUM_CCompression::uncompress(pathText(dir / "absent.gz"), pathText(dir / "out")));
  EXPECT_EQ(421, LUM_CCompression::uncompress(pathText(dir / "source"), pathText(dir / "no" / "out")));

  // A start that failed never deletes a file of the target's name, even when cancelled.
  writeBytes(dir / "precious", "keep");
  EXPECT_EQ(420, compression.startCompression(pathText(dir / "absent"), pathText(dir / "precious"), done));
  compression.cancel();
  EXPECT_EQ(420, compression.startDecompression(pathText(dir / "absent.gz"), pathText(dir / "precious"), done));
  compression.cancel();
  EXPECT_EQ("keep", readBytes(dir / "precious"));

  // A damaged gzip file fails while reading and its partial output is removed.
  ASSERT_EQ(0, LUM_CCompression::compress(pathText(dir / "source"), pathText(dir / "good.gz")));
  std::string damaged = readBytes(dir / "good.gz");
  // Half the file still begins as valid gzip, so opening succeeds and the failure, 423, comes only
  // when the data breaks off.
  damaged.resize(damaged.size() / 2);
  writeBytes(dir / "damaged.gz", damaged);
  EXPECT_EQ(423, LUM_CCompression::uncompress(pathText(dir / "damaged.gz"), pathText(dir / "partial")));
  EXPECT_FALSE(fs::exists(dir / "partial"));

  // A file that is not gzip at all is copied unchanged.
  ASSERT_EQ(0, LUM_CCompression::uncompress(pathText(dir / "source"), pathText(dir / "copy")));
  EXPECT_TRUE(readBytes(dir / "copy") == content);
}

} // namespace

#endif
