// Files on disk: binary values, text lines, positioning, unique names.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "DeviceHome.h"
#include "LUM_CApp.h"
#include "LUM_CDir.h"
#include "LUM_CFile.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// Turns a name inside the temporary folder into the string type that the file methods take.
LUM_CString pathIn(const testsupport::TempDir &dir, const std::string &name) {
  return LUM_CString((dir / name).string().c_str());
}

// A file that cannot be opened gives an empty result instead of an error, so callers compare sizes
// or contents.
Bytes readBytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Existing content is replaced. The stream closes when the function returns, so the file is
// complete before a test opens it.
void writeBytes(const std::filesystem::path &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

} // namespace

// Pins the stored format byte by byte, then reads the same file back. Values carry no type mark,
// so a reader must ask for the same types in the same order.
TEST(LUM_CFile, TypedValuesAreStoredLittleEndianWithoutTagsAndReadBack) {
  testsupport::TempDir tmp;
  LUM_CFile file;
  ASSERT_EQ(file.openCreateNew(pathIn(tmp, "values.bin")), 0);
  EXPECT_EQ(file.writeInt(1), 0);
  EXPECT_EQ(file.writeDouble(1.0), 0);
  // A long takes four bytes on disk, whatever its size in memory: -2 is stored as FE FF FF FF.
  EXPECT_EQ(file.writeLong(-2), 0);
  EXPECT_EQ(file.writeULong(0xFFFFFFFFul), 0);
  EXPECT_EQ(file.writeUnsigned(0x01020304u), 0);
  EXPECT_EQ(file.writeBool(true), 0);
  EXPECT_EQ(file.writeByte(0xAB), 0);
  EXPECT_EQ(file.writeChar('z'), 0);
  // The stream operators store binary values just as the named methods do: four bytes for the int
  // and eight for the double, with no separator.
  file << -7 << 2.5;
  ASSERT_EQ(file.close(), 0);

  Bytes expected = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, 0xFE, 0xFF,
                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 0x01, 0xAB, 'z'};
  Bytes stored = readBytes(tmp / "values.bin");
  // The named writes take 4+8+4+4+4+1+1+1 = 27 bytes and the streamed pair 12 more, 39 in all.
  // This must be an ASSERT, as the next line would run past the end of a shorter vector.
  ASSERT_EQ(stored.size(), expected.size() + 12);
  EXPECT_EQ(Bytes(stored.begin(), stored.begin() + expected.size()), expected);

  ASSERT_EQ(file.openReadOnly(pathIn(tmp, "values.bin")), 0);
  int i = 0;
  double d = 0;
  long l = 0;
  unsigned long ul = 0;
  unsigned int u = 0;
  bool b = false;
  unsigned char byte = 0;
  char c = 0;
  int streamedInt = 0;
  double streamedDouble = 0;
  // The type of each variable decides how many bytes are taken, so one wrong type would shift all
  // values after it. Where long has eight bytes, -2 comes back only if the sign is extended from
  // the stored four.
  file >> i >> d >> l >> ul >> u >> b >> byte >> c >> streamedInt >> streamedDouble;
  EXPECT_EQ(i, 1);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(l, -2);
  EXPECT_EQ(ul, 0xFFFFFFFFul);
  EXPECT_EQ(u, 0x01020304u);
  EXPECT_TRUE(b);
  EXPECT_EQ(byte, 0xAB);
  EXPECT_EQ(c, 'z');
  EXPECT_EQ(streamedInt, -7);
  EXPECT_EQ(streamedDouble, 2.5);
  // The end is known as soon as the last byte is consumed; no failed read is needed first.
  EXPECT_TRUE(file.eof());
}

TEST(LUM_CFile, LinesEndWithCrLfAndTheStreamOperatorWritesNoLineEnd) {
  testsupport::TempDir tmp;
  LUM_CFile file;
  ASSERT_EQ(file.openCreateNew(pathIn(tmp, "lines.txt")), 0);
  EXPECT_EQ(file.writeLine(_T("x")), 0);
  // Both a literal and a string object go out bare, so "x" and "y" end up on one line until
  // writeNewLine closes it.
  file << _T("x") << LUM_CString(_T("y"));
  EXPECT_EQ(file.writeNewLine(), 0);
  ASSERT_EQ(file.close(), 0);
  EXPECT_EQ(readBytes(tmp / "lines.txt"), (Bytes{'x', '\r', '\n', 'x', 'y', '\r', '\n'}));
}

// Pins where a line ends and what a read at the end of the file gives.
TEST(LUM_CFile, ReadLineSplitsAtCrLfInChunksAndEndsWithAnEmptyLine) {
  struct Case {
    const char *name;
    std::string content;
    // Where the content ends in CR LF, the last entry is the empty line from one more read at the
    // end. That read also gives 0, so a reading loop has to stop on eof(), not on the result.
    std::vector<std::string> lines; // read in turn; each with result 0
  };
  // With chunks of 99 bytes this line needs three reads (99, 99 and 52), which have to be joined.
  std::string long250(250, 'q');
  // Here the text fills the first chunk completely, so its CR LF is found only in the next one.
  std::string exactly99(99, 'n');
  const Case cases[] = {
      {"two lines", "ab\r\ncd\r\n", {"ab", "cd", ""}},
      {"a line of 250 characters", long250 + "\r\n", {long250, ""}},
      {"exactly 99 characters", exactly99 + "\r\nnext\r\n", {exactly99, "next", ""}},
      {"line feeds alone", "ab\ncd\n", {"ab\ncd\n"}},
      {"no final line end", "ab\r\ncd", {"ab", "cd"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir tmp;
    writeBytes(tmp / "in.txt", c.content);
    LUM_CFile file;
    ASSERT_EQ(file.openReadOnly(pathIn(tmp, "in.txt")), 0);
    for (const std::string &expected : c.lines) {
      // The old text shows that readLine replaces the string, even when it reads nothing.
      LUM_CString line(_T("stale"));
      EXPECT_EQ(file.readLine(line), 0);
      EXPECT_TRUE(LUM_CString(expected.c_str()) == line);
    }
    // The listed lines must use up the whole file. For "ab\ncd\n" that means a single read, since
    // a lone line feed does not end a line.
    EXPECT_TRUE(file.eof());
  }
}

TEST(LUM_CFile, NonAsciiTextRoundTripsAsUtf8EvenAcrossChunkBoundaries) {
  testsupport::TempDir tmp;
  // 98 ASCII bytes, then a two-byte character that straddles the 99-byte chunk boundary.
  LUM_CString text = LUM_CString(std::string(98, 'a').c_str()) + LUM_CString("\xC3\xA9t\xC3\xA9");
  LUM_CFile file;
  ASSERT_EQ(file.openCreateNew(pathIn(tmp, "utf8.txt")), 0);
  ASSERT_EQ(file.writeLine(text), 0);
  ASSERT_EQ(file.close(), 0);

  Bytes stored = readBytes(tmp / "utf8.txt");
  // 98 letters, five bytes for the two accented characters and the "t" between them, and two for
  // the line end.
  ASSERT_EQ(stored.size(), 98u + 5u + 2u);
  // Confirms that the character really is split: a first chunk of bytes 0 to 98 ends with C3, and
  // A9 starts the next one.
  EXPECT_EQ(stored[98], 0xC3);
  EXPECT_EQ(stored[99], 0xA9);

  ASSERT_EQ(file.openReadOnly(pathIn(tmp, "utf8.txt")), 0);
  LUM_CString line;
  ASSERT_EQ(file.readLine(line), 0);
  // Equality holds only if the bytes of the chunks are joined before they are decoded; half a
  // character decoded by itself would be damaged.
  EXPECT_TRUE(line == text);
}

// Follows one file position through absolute, relative and end moves, then cuts the file and reads
// what is left.
TEST(LUM_CFile, PositioningMovesAndTruncates) {
  testsupport::TempDir tmp;
  LUM_CFile file;
  ASSERT_EQ(file.openCreateNew(pathIn(tmp, "pos.bin")), 0);
  ASSERT_EQ(file.write("0123456789", 10), 0);
  EXPECT_EQ(file.getSize(), 10ul);
  EXPECT_EQ(file.getPosition(), 10);

  EXPECT_EQ(file.moveToBegin(), 0);
  EXPECT_EQ(file.getPosition(), 0);
  // From here the position goes 4, then 5 after reading '4', back to 2 by the move of -3, and 3
  // after reading '2'.
  EXPECT_EQ(file.setPosition(4), 0);
  char c = 0;
  file.readChar(c);
  EXPECT_EQ(c, '4');
  EXPECT_EQ(file.moveRelative(-3), 0);
  file.readChar(c);
  EXPECT_EQ(c, '2');
  EXPECT_EQ(file.moveToEnd(), 0);
  EXPECT_EQ(file.getPosition(), 10);
  EXPECT_TRUE(file.eof());
  // From position 10 this would lead to -10. A target before the start is refused with its own
  // code.
  EXPECT_EQ(file.moveRelative(-20), 166);

  // An absolute move, so what follows does not depend on where the refused move left the position.
  EXPECT_EQ(file.setPosition(6), 0);
  // SetEndFile answers nonzero when it succeeds, the reverse of the methods around it, which
  // answer 0. It cuts the file at the current position, leaving bytes 0 to 5.
  EXPECT_NE(file.SetEndFile(), 0);
  EXPECT_EQ(file.getSize(), 6ul);

  char buffer[16] = {};
  // A start value that no read here can give, so the checks show that read() sets the count
  // itself.
  unsigned int got = 99;
  EXPECT_EQ(file.moveToBegin(), 0);
  // Sixteen bytes are asked for and six exist: a short read still succeeds, and only the count
  // tells how much of the buffer is valid.
  EXPECT_EQ(file.read(buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(got, 6u);
  EXPECT_EQ(std::string(buffer, got), "012345");
  // Reading at the end is no error either. Callers recognise it by the count of 0.
  EXPECT_EQ(file.read(buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(got, 0u);
}

TEST(LUM_CFile, OpeningModesCreateEmptyOrAppend) {
  testsupport::TempDir tmp;
  writeBytes(tmp / "f.txt", "old");
  LUM_CFile file;
  // With true the old content stays and writing starts after it, without a move to the end.
  ASSERT_EQ(file.openReadWrite(pathIn(tmp, "f.txt"), true), 0);
  ASSERT_EQ(file.writeText(_T("+new")), 0);
  file.close();
  EXPECT_EQ(readBytes(tmp / "f.txt"), (Bytes{'o', 'l', 'd', '+', 'n', 'e', 'w'}));

  // With false the same call empties the file at once, before anything is written.
  ASSERT_EQ(file.openReadWrite(pathIn(tmp, "f.txt"), false), 0);
  EXPECT_EQ(file.getSize(), 0ul);
  file.close();

  writeBytes(tmp / "g.txt", "old");
  // Despite its name, openCreateNew accepts a file that already exists and empties it.
  ASSERT_EQ(file.openCreateNew(pathIn(tmp, "g.txt")), 0);
  EXPECT_EQ(file.getSize(), 0ul);
  EXPECT_TRUE(file.getName() == pathIn(tmp, "g.txt"));
  file.close();
  // A successful close clears the name, so it has to be read before the file is closed.
  EXPECT_TRUE(file.getName().isEmpty());

  // Append mode does not need an existing file; it creates a missing one.
  ASSERT_EQ(file.openReadWrite(pathIn(tmp, "created.txt"), true), 0);
  EXPECT_TRUE(std::filesystem::exists(tmp / "created.txt"));
}

TEST(LUM_CFile, MisuseAndMissingFilesGiveTheirCodes) {
  testsupport::TempDir tmp;
  LUM_CFile file;
  // A missing file gives 123 when opened for reading, while an open for writing that cannot create
  // its file gives 162 below.
  EXPECT_EQ(file.openReadOnly(pathIn(tmp, "missing.txt")), 123);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(file.openReadOnly(LUM_CString(tmp.str().c_str())), 123); // a folder is no file
  EXPECT_EQ(file.openReadWrite(pathIn(tmp, "no/such/folder.txt"), false), 162);
  EXPECT_FALSE(file.isOpen());
  // The name of a failed open stays set.
  EXPECT_TRUE(file.getName() == pathIn(tmp, "no/such/folder.txt"));

  // The calls run while the table is built, in the order listed, and all of them need the file to
  // be closed at that point. The loop afterwards only compares the stored results.
  const struct {
    const char *operation;
    int result;
  } onClosed[] = {
      {"moveToBegin", file.moveToBegin()}, {"moveToEnd", file.moveToEnd()}, {"close", file.close()},
      {"flush", file.flush()},             {"writeInt", file.writeInt(1)},  {"writeNewLine", file.writeNewLine()},
      {"setPosition", file.setPosition(0)},
  };
  for (const auto &c : onClosed)
    EXPECT_EQ(c.result, 163) << c.operation;
  // These methods return a value instead of a code, so failure shows as a special value: all 32
  // bits set for the size and -1 for the position.
  EXPECT_EQ(file.getSize(), 0xFFFFFFFFul);
  EXPECT_EQ(file.getPosition(), -1);
  // A closed file is not at its end, so a loop that waits for eof() on one would not stop by it.
  EXPECT_FALSE(file.eof());

  // A named pipe without a writer does not hold the opener; it reads as empty.
  ASSERT_EQ(mkfifo((tmp / "pipe").c_str(), 0600), 0);
  // Opening a pipe for reading normally waits for a writer. None ever comes here, so an open that
  // waits would hang the test.
  ASSERT_EQ(file.openReadOnly(pathIn(tmp, "pipe")), 0);
  EXPECT_TRUE(file.eof());
  EXPECT_EQ(file.close(), 0);

  ASSERT_EQ(file.openCreateNew(pathIn(tmp, "first.txt")), 0);
  // The check for an open file comes before anything else is touched: the name stays that of the
  // first file and "second.txt" is never created. Even the path that is already open is refused.
  EXPECT_EQ(file.openCreateNew(pathIn(tmp, "second.txt")), 161);
  EXPECT_EQ(file.openReadWrite(pathIn(tmp, "second.txt"), true), 161);
  EXPECT_EQ(file.openReadOnly(pathIn(tmp, "first.txt")), 161);
  EXPECT_TRUE(file.getName() == pathIn(tmp, "first.txt"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "second.txt"));
}

// The call both picks a name and creates the file, which keeps the name taken until the caller
// uses it.
TEST(LUM_CFile, UniqueFileNameIsCreatedEmptyWithFourUpperCaseHexDigits) {
  testsupport::TempDir tmp;
  LUM_CString path;
  ASSERT_EQ(LUM_CFile::getUniqueFileName(LUM_CString(tmp.str().c_str()), _T("ab"), _T("txt"), path), 0);
  std::string name = std::filesystem::path(std::string(path.mb_str())).filename().string();
  // Two characters of prefix, four digits and ".txt" make ten. It must hold before the digits are
  // looked at, because a shorter name would put begin() + 6 past its end.
  ASSERT_EQ(name.size(), 2u + 4u + 4u);
  EXPECT_EQ(name.substr(0, 2), "ab");
  EXPECT_TRUE(std::all_of(name.begin() + 2, name.begin() + 6,
                          [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }))
      << name;
  EXPECT_EQ(name.substr(6), ".txt");
  EXPECT_TRUE(path == pathIn(tmp, name));
  EXPECT_EQ(std::filesystem::file_size(tmp / name), 0u);

  EXPECT_EQ(LUM_CFile::getUniqueFileName(pathIn(tmp, "missing"), _T("ab"), _T("txt"), path), 172);
  // Parts that would lead out of the folder are refused.
  fs::create_directory(tmp / "in");
  // If accepted, this would climb from "in/abXXXX.txt" up two levels and place "x" beside "in";
  // the prefix in the next call climbs out as well.
  EXPECT_EQ(LUM_CFile::getUniqueFileName(pathIn(tmp, "in"), _T("ab"), _T("txt/../../x"), path), 172);
  EXPECT_EQ(LUM_CFile::getUniqueFileName(pathIn(tmp, "in"), _T("../ab"), _T("txt"), path), 172);
  // Exactly two entries are left: the file made at the start and the folder "in". The count is
  // taken one level above "in", where a file that escaped would appear.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), {}), 2);
}

// Eight threads each ask for 40 names in the same folder, with the same prefix and extension, so
// they compete for one set of four-digit names.
TEST(LUM_CFile, UniqueNamesNeverCollideUnderConcurrentCreation) {
  testsupport::TempDir tmp;
  const int threads = 8;
  const int perThread = 40;
  // The outer vector has its full size before the threads start and each thread appends only to
  // its own list, so no lock is needed.
  std::vector<std::vector<std::string>> made(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < perThread; ++i) {
        LUM_CString path;
        // A failed call is just left out; it shows up after the join as a list shorter than 40.
        if (LUM_CFile::getUniqueFileName(LUM_CString(tmp.str().c_str()), _T("u"), _T("tmp"), path) == 0)
          made[t].push_back(std::string(path.mb_str()));
      }
    });
  // The lists may be read only once all threads have ended.
  for (auto &worker : workers)
    worker.join();
  std::set<std::string> distinct;
  for (const auto &list : made) {
    EXPECT_EQ(list.size(), static_cast<size_t>(perThread));
    distinct.insert(list.begin(), list.end());
  }
  // The set drops duplicates, so a single name given out twice would leave 319 instead of 320.
  EXPECT_EQ(distinct.size(), static_cast<size_t>(threads * perThread));
  // The folder must hold as many files as there are names, which shows that each name was really
  // created on disk.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), threads * perThread);
}

TEST(LUM_CFile, TempFilesAreNewEmptyFilesInTheApplicationsTemporaryFolder) {
  testsupport::DeviceHome device;
  LUM_CApp *app = LUM_CApp::getInstance();
  // The application is initialized before its temporary folder is asked for and before openTemp
  // puts files there.
  app->initialize();
  LUM_CString folder;
  app->getAppTempDir(folder);
  std::string folderBytes(folder.mb_str());

  LUM_CFile first;
  LUM_CFile second;
  ASSERT_EQ(first.openTemp(), 0);
  ASSERT_EQ(second.openTemp(), 0);
  // The refused call must leave the open file alone; its name is read only after this line and
  // still has to be valid.
  EXPECT_EQ(first.openTemp(), 161);
  std::string firstName(first.getName().mb_str());
  std::string secondName(second.getName().mb_str());
  EXPECT_NE(firstName, secondName);
  for (const std::string &name : {firstName, secondName}) {
    std::filesystem::path path(name);
    // The comparison is exact, so the folder is expected without a slash at its end.
    EXPECT_EQ(path.parent_path().string(), folderBytes);
    EXPECT_EQ(path.filename().string().substr(0, 3), "NEB") << name;
    EXPECT_EQ(path.extension().string(), ".tmp") << name;
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
  }
  // Open for reading and writing.
  EXPECT_EQ(first.writeText(_T("abc")), 0);
  EXPECT_EQ(first.moveToBegin(), 0);
  LUM_CString line;
  // The text has no line end, so readLine has to accept the end of the file as the end of the
  // line.
  EXPECT_EQ(first.readLine(line), 0);
  EXPECT_TRUE(line == _T("abc"));
  first.close();
  second.close();
  // The instance is shared by the process, so it is not left initialized for later tests. Both
  // files are closed before this.
  app->shutdown();
}

// Blocks go out in order, however many there are (more than one system call takes) and
// whatever their sizes, empty ones among them.
TEST(LUM_CFile, WriteBlocksStoresTheBlocksInOrder) {
  struct {
    const char *name;
    // The total ranges from no bytes at all to 150 * 777 = 116550. Zero lengths stand at the
    // start, in the middle and at the end, where skipping a block could go wrong.
    std::vector<unsigned int> lengths;
  } cases[] = {{"none", {}},
               {"one", {5000}},
               {"empty ones among them", {0, 3, 0, 4096, 1, 0}},
               {"more than one call takes", std::vector<unsigned int>(150, 777)}};
  for (const auto &c : cases) {
    testsupport::TempDir tmp;
    std::vector<Bytes> blocks;
    Bytes expected;
    for (unsigned int length : c.lengths) {
      Bytes block(length);
      // Byte i of block b is b * 31 + i, cut to eight bits. Block 0 starts with 0, block 1 with
      // 31, and no two of the 150 blocks start alike, so swapped or repeated blocks change the
      // file.
      for (unsigned int i = 0; i < length; ++i)
        block[i] = static_cast<unsigned char>(blocks.size() * 31 + i);
      expected.insert(expected.end(), block.begin(), block.end());
      blocks.push_back(block);
    }
    // The pointers refer to the copies kept in blocks, not to the loop's local vector, so blocks
    // must stay unchanged until the write is done. An empty block may give a null pointer, which
    // is passed on with length 0.
    std::vector<const unsigned char *> starts;
    for (const Bytes &block : blocks)
      starts.push_back(block.data());
    LUM_CFile file;
    ASSERT_EQ(file.openCreateNew(pathIn(tmp, "blocks.bin")), 0) << c.name;
    // With no blocks the count is 0 and both arrays may be null; the call still succeeds and
    // leaves an empty file.
    EXPECT_EQ(file.writeBlocks(starts.data(), c.lengths.data(), static_cast<int>(c.lengths.size())), 0) << c.name;
    ASSERT_EQ(file.close(), 0);
    EXPECT_EQ(readBytes(tmp / "blocks.bin"), expected) << c.name;
  }
  LUM_CFile closed;
  const unsigned char byte = 1;
  const unsigned char *start = &byte;
  unsigned int length = 1;
  // Only failure is demanded here, not a particular code.
  EXPECT_NE(closed.writeBlocks(&start, &length, 1), 0);
}
