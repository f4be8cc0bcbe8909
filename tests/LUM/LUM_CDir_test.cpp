// Folder operations on a real temporary tree.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LUM_CDir.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

LUM_CString native(const fs::path &path) { return LUM_CString(path.string().c_str()); }

void writeBytes(const fs::path &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// A missing file gives an empty string, just like an empty file, so tests that care about the
// difference also ask fs::exists.
std::string readBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Turns wiping on for one test and off again afterwards.
struct WipingOn {
  WipingOn() { LUM_CDir::setWipeFileEnabled(true); }
  // The switch is static and shared by all tests, so it has to be reset even when an ASSERT leaves
  // the test early. The destructor does not restore an earlier state but turns wiping off, which
  // is what the tests without this guard rely on.
  ~WipingOn() { LUM_CDir::setWipeFileEnabled(false); }
};

// Walks a whole listing in the order the class needs: findFirst, findNext while found is set, then
// findClose. The end of the listing is told by found and not by the result, which stays 0. A
// pattern without any match still opens a listing, so findClose must answer 0 there too. The set
// makes the comparison independent of the order the file system uses.
std::set<std::string> listNames(const LUM_CString &pattern) {
  std::set<std::string> names;
  LUM_CDir dir;
  LUM_SDirFileAttributes entry;
  bool found = false;
  EXPECT_EQ(dir.findFirst(pattern, entry, found), 0);
  while (found) {
    names.insert(std::string(entry.m_name.mb_str()));
    EXPECT_EQ(dir.findNext(entry, found), 0);
  }
  EXPECT_EQ(dir.findClose(), 0);
  return names;
}

} // namespace

// Each test answers 0 only for its own kind. The wrong kind gets the same code as a missing name:
// 123 from the file test, 128 from the folder test.
TEST(LUM_CDir, ExistenceTestsTellFilesFromFolders) {
  testsupport::TempDir tmp;
  writeBytes(tmp / "file.txt", "x");
  EXPECT_EQ(LUM_CDir::testFileExists(native(tmp / "file.txt")), 0);
  EXPECT_EQ(LUM_CDir::testFileExists(native(tmp.path())), 123);
  EXPECT_EQ(LUM_CDir::testFileExists(native(tmp / "missing")), 123);
  EXPECT_EQ(LUM_CDir::testPathExists(native(tmp.path())), 0);
  EXPECT_EQ(LUM_CDir::testPathExists(native(tmp / "file.txt")), 128);
  EXPECT_EQ(LUM_CDir::testPathExists(native(tmp / "missing")), 128);
}

TEST(LUM_CDir, MakeDirCreatesEveryMissingParent) {
  testsupport::TempDir tmp;
  EXPECT_EQ(LUM_CDir::makeDir(native(tmp / "a/b/c")), 0);
  EXPECT_TRUE(fs::is_directory(tmp / "a/b/c"));
  // A folder that already exists counts as success, so callers need not test for it first.
  EXPECT_EQ(LUM_CDir::makeDir(native(tmp / "a/b/c")), 0);
  // Two missing levels and a trailing slash in one path.
  EXPECT_EQ(LUM_CDir::makeDir(native(tmp.path()) + _T("/d/e/")), 0);
  EXPECT_TRUE(fs::is_directory(tmp / "d/e"));

  // Below a file nothing can be created, and nothing is.
  writeBytes(tmp / "file", "x");
  EXPECT_EQ(LUM_CDir::makeDir(native(tmp / "file/x/y")), 135);
  EXPECT_TRUE(fs::is_regular_file(tmp / "file"));
}

TEST(LUM_CDir, RemoveDirRemovesATreeOnlyWhenAskedTo) {
  testsupport::TempDir tmp;
  fs::create_directories(tmp / "tree/sub/deeper");
  writeBytes(tmp / "tree/a.txt", "a");
  writeBytes(tmp / "tree/sub/b.txt", "b");
  writeBytes(tmp / "tree/sub/deeper/c.txt", "c");
  fs::permissions(tmp / "tree/sub/b.txt", fs::perms::owner_read); // read-only files go too

  // Without the second argument set, a folder with content is refused with 136 and its content
  // stays.
  EXPECT_EQ(LUM_CDir::removeDir(native(tmp / "tree"), false), 136);
  EXPECT_TRUE(fs::exists(tmp / "tree/a.txt"));
  EXPECT_EQ(LUM_CDir::removeDir(native(tmp / "tree"), true), 0);
  EXPECT_FALSE(fs::exists(tmp / "tree"));

  // The tree is gone by now, so this answers 128, the code testPathExists gives for a missing
  // folder.
  EXPECT_EQ(LUM_CDir::removeDir(native(tmp / "tree"), true), 128);
  // A path ending in "/." and an empty path are both refused with 6, even with recursion asked
  // for. The temporary folder must survive this, as the next lines create a folder in it.
  EXPECT_EQ(LUM_CDir::removeDir(native(tmp.path()) + _T("/."), true), 6);
  EXPECT_EQ(LUM_CDir::removeDir(_T(""), true), 6);
  fs::create_directory(tmp / "empty");
  // An empty folder needs no recursion, and the trailing slash is accepted here, unlike "/.".
  EXPECT_EQ(LUM_CDir::removeDir(native(tmp / "empty") + _T("/"), false), 0);
  EXPECT_FALSE(fs::exists(tmp / "empty"));
}

TEST(LUM_CDir, LinksInsideATreeAreRemovedAsLinksAndWhatTheyPointAtSurvives) {
  testsupport::TempDir tmp;
  fs::create_directories(tmp / "outside/inner");
  writeBytes(tmp / "outside/keep.txt", "precious");
  writeBytes(tmp / "outside/inner/deep.txt", "deep");
  writeBytes(tmp / "outside-file.txt", "also precious");
  fs::create_directories(tmp / "tree/sub");
  // Placed one level down, so that the recursion of removeDir meets a link to a folder while it is
  // inside the tree.
  fs::create_directory_symlink(tmp / "outside", tmp / "tree/sub/to-folder");
  fs::create_symlink(tmp / "outside-file.txt", tmp / "tree/to-file");
  // Alone in its folder, so that no folder entry listed before it stops the wipe.
  fs::create_directories(tmp / "flat");
  fs::create_symlink(tmp / "outside-file.txt", tmp / "flat/to-file");

  {
    // The inner scope turns wiping off again before removeDir runs below. With wiping on, a link
    // that was followed would have its target overwritten with zeros.
    WipingOn wiping;
    EXPECT_EQ(LUM_CDir::wipeDir(native(tmp / "flat")), 0);
  }
  // symlink_status asks about the link itself, while a plain exists would follow it and answer for
  // the target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "flat/to-file")));
  EXPECT_EQ(readBytes(tmp / "outside-file.txt"), "also precious");

  // The recursive removal must take to-folder away as an entry and not descend into it, or
  // keep.txt and deep.txt would be lost.
  EXPECT_EQ(LUM_CDir::removeDir(native(tmp / "tree"), true), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "tree")));
  EXPECT_EQ(readBytes(tmp / "outside/keep.txt"), "precious");
  EXPECT_EQ(readBytes(tmp / "outside/inner/deep.txt"), "deep");
  EXPECT_EQ(readBytes(tmp / "outside-file.txt"), "also precious");
}

// The two calls answer differently for a link to a folder: wipeDir reports success without
// touching the content, while removeDir fails. Only the failure is checked, not its code.
TEST(LUM_CDir, FolderGivenAsALinkIsNotEmptiedThroughIt) {
  testsupport::TempDir tmp;
  fs::create_directory(tmp / "real");
  writeBytes(tmp / "real/keep.txt", "precious");
  fs::create_directory_symlink(tmp / "real", tmp / "link");
  WipingOn wiping;
  EXPECT_EQ(LUM_CDir::wipeDir(native(tmp / "link")), 0);
  EXPECT_NE(LUM_CDir::removeDir(native(tmp / "link"), true), 0);
  EXPECT_EQ(readBytes(tmp / "real/keep.txt"), "precious");
}

TEST(LUM_CDir, WipeOverwritesWithWholeBlocksOfZerosBeforeRemoving) {
  // The number of 500-byte blocks written is size / 500 + 1, rounded down before the addition.
  // 1200 gives 2 + 1 = 3 blocks or 1500 bytes, and 499 gives one block. An exact multiple still
  // gets an extra block, so 1000 also becomes 1500, and an empty file becomes 500.
  const struct {
    size_t size;
    size_t overwritten;
  } cases[] = {{1200, 1500}, {1000, 1500}, {0, 500}, {499, 500}};
  WipingOn wiping;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    // A new folder for each round, so that the names secret and witness are free again.
    testsupport::TempDir tmp;
    writeBytes(tmp / "secret", std::string(c.size, 'S'));
    // A second name for the same file shows what the wipe wrote.
    fs::create_hard_link(tmp / "secret", tmp / "witness");
    EXPECT_EQ(LUM_CDir::wipeFile(native(tmp / "secret")), 0);
    EXPECT_FALSE(fs::exists(tmp / "secret"));
    // This works because the wipe writes into the existing file and then removes one of its two
    // names, which leaves the overwritten data reachable through the other.
    EXPECT_EQ(readBytes(tmp / "witness"), std::string(c.overwritten, '\0'));
  }
}

TEST(LUM_CDir, WipeWithWipingOffOnlyRemoves) {
  testsupport::TempDir tmp;
  writeBytes(tmp / "secret", "data");
  fs::create_hard_link(tmp / "secret", tmp / "witness");
  EXPECT_EQ(LUM_CDir::wipeFile(native(tmp / "secret")), 0);
  EXPECT_FALSE(fs::exists(tmp / "secret"));
  // The second name still shows the original data, so nothing was written before the removal.
  EXPECT_EQ(readBytes(tmp / "witness"), "data");
  // The name is already gone, and a missing file answers 123 whether wiping is on or off.
  EXPECT_EQ(LUM_CDir::wipeFile(native(tmp / "secret")), 123);
}

TEST(LUM_CDir, WipeDirWipesTheFilesDirectlyInsideAndKeepsFolders) {
  testsupport::TempDir tmp;
  fs::create_directories(tmp / "tmpdir/sub");
  writeBytes(tmp / "tmpdir/a", "a");
  writeBytes(tmp / "tmpdir/b", "b");
  writeBytes(tmp / "tmpdir/sub/c", "c");
  // A subfolder fails like a missing file, and a failure of the first entry listed ends
  // the visit: what is wiped depends on where the file system lists the subfolder.
  std::vector<std::string> order;
  for (const auto &entry : fs::directory_iterator(tmp / "tmpdir"))
    order.push_back(entry.path().filename().string());
  // With exactly three entries the subfolder is first, in the middle or last, which are the cases
  // told apart below.
  ASSERT_EQ(order.size(), 3u);
  bool subfolderFirst = order.front() == "sub";
  WipingOn wiping;
  // The result is that of the last entry visited. Listed first, sub ends the visit with 123.
  // Listed last, it leaves its 123 as the final result. In the middle, its failure is replaced by
  // the success of the file after it, which gives 0.
  EXPECT_EQ(LUM_CDir::wipeDir(native(tmp / "tmpdir")), subfolderFirst || order.back() == "sub" ? 123 : 0);
  // Both files survive only if sub came first. In the other two orders the visit reaches a and b.
  EXPECT_EQ(fs::exists(tmp / "tmpdir/a"), subfolderFirst);
  EXPECT_EQ(fs::exists(tmp / "tmpdir/b"), subfolderFirst);
  EXPECT_TRUE(fs::exists(tmp / "tmpdir/sub/c"));
  // Unlike removeDir, which answers 128, a missing folder is no failure here.
  EXPECT_EQ(LUM_CDir::wipeDir(native(tmp / "missing")), 0);
}

TEST(LUM_CDir, ListingMatchesWildcardsAndIncludesDotEntries) {
  testsupport::TempDir tmp;
  writeBytes(tmp / "one.txt", "1");
  writeBytes(tmp / "two.TXT", "22");
  writeBytes(tmp / "three.log", "333");
  writeBytes(tmp / "[x].txt", "4");
  fs::create_directory(tmp / "sub");
  LUM_CString folder = native(tmp.path());

  EXPECT_EQ(listNames(folder + _T("/*")),
            (std::set<std::string>{".", "..", "one.txt", "two.TXT", "three.log", "[x].txt", "sub"}));
  // The match ignores case, since two.TXT is found by "*.txt", and square brackets are ordinary
  // characters in a name.
  EXPECT_EQ(listNames(folder + _T("/*.txt")), (std::set<std::string>{"one.txt", "two.TXT", "[x].txt"}));
  EXPECT_EQ(listNames(folder + _T("/t??.*")), (std::set<std::string>{"two.TXT"}));
  EXPECT_EQ(listNames(folder + _T("/*.none")), std::set<std::string>{});
  // A missing folder gives an empty listing and not an error, so the result alone does not tell it
  // from a folder without matches.
  EXPECT_EQ(listNames(folder + _T("/missing/*")), std::set<std::string>{});

  LUM_CDir dir;
  LUM_SDirFileAttributes entry;
  bool found = false;
  // A pattern without wildcards looks up a single entry and fills in its attributes.
  ASSERT_EQ(dir.findFirst(folder + _T("/three.log"), entry, found), 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(entry.m_size, 3u);
  EXPECT_TRUE(entry.m_bIsFile);
  EXPECT_FALSE(entry.m_bDirectory);
  ASSERT_EQ(dir.findFirst(folder + _T("/sub"), entry, found), 0); // an open listing is replaced
  ASSERT_TRUE(found);
  EXPECT_TRUE(entry.m_bDirectory);
  EXPECT_FALSE(entry.m_bIsFile);
}

TEST(LUM_CDir, ListingCallsWithoutAnOpenListingAnswer125) {
  LUM_CDir dir;
  LUM_SDirFileAttributes entry;
  // Starts as true to prove that the failing call clears it, which a loop on found depends on to
  // end.
  bool found = true;
  EXPECT_EQ(dir.findNext(entry, found), 125);
  EXPECT_FALSE(found);
  EXPECT_EQ(dir.findClose(), 125);
}

TEST(LUM_CDir, RenameRefusesMissingSourcesAndTakenNames) {
  testsupport::TempDir tmp;
  writeBytes(tmp / "a", "a");
  writeBytes(tmp / "b", "b");
  fs::create_directory(tmp / "folder");
  EXPECT_EQ(LUM_CDir::rename(native(tmp / "missing"), native(tmp / "c")), 120);
  EXPECT_EQ(LUM_CDir::rename(native(tmp / "a"), native(tmp / "b")), 121);
  // A folder as target counts as a taken name. The file is not moved into it; for that the full
  // new name has to be given, as two calls below.
  EXPECT_EQ(LUM_CDir::rename(native(tmp / "a"), native(tmp / "folder")), 121);
  EXPECT_EQ(readBytes(tmp / "b"), "b");
  EXPECT_EQ(LUM_CDir::rename(native(tmp / "a"), native(tmp / "folder/a")), 0);
  EXPECT_EQ(readBytes(tmp / "folder/a"), "a");
  // Renaming a folder takes its content along.
  EXPECT_EQ(LUM_CDir::rename(native(tmp / "folder"), native(tmp / "renamed")), 0);
  EXPECT_TRUE(fs::exists(tmp / "renamed/a"));
}

TEST(LUM_CDir, CopyHonoursFailIfExistsAndNeverCopiesAFileOntoItself) {
  testsupport::TempDir tmp;
  writeBytes(tmp / "src", "source");
  writeBytes(tmp / "dst", "target");
  // Without a third argument an existing target is refused. Passing 0 allows it to be replaced.
  EXPECT_EQ(LUM_CDir::copy(native(tmp / "src"), native(tmp / "dst")), 129);
  EXPECT_EQ(readBytes(tmp / "dst"), "target");
  EXPECT_EQ(LUM_CDir::copy(native(tmp / "src"), native(tmp / "dst"), 0), 0);
  EXPECT_EQ(readBytes(tmp / "dst"), "source");
  EXPECT_EQ(LUM_CDir::copy(native(tmp / "src"), native(tmp / "new")), 0);
  EXPECT_EQ(readBytes(tmp / "new"), "source");
  // Must fail even though overwriting is allowed: a copy that emptied its target first would
  // destroy the source.
  EXPECT_EQ(LUM_CDir::copy(native(tmp / "src"), native(tmp / "src"), 0), 129);
  EXPECT_EQ(readBytes(tmp / "src"), "source");
  // 129 stands for every copy failure tested here, so it does not tell a missing source from an
  // existing target.
  EXPECT_EQ(LUM_CDir::copy(native(tmp / "missing"), native(tmp / "x")), 129);
}

TEST(LUM_CDir, MoveFileCopiesRemovesAndCreatesTheTargetFolder) {
  testsupport::TempDir tmp;
  writeBytes(tmp / "src", "source");
  writeBytes(tmp / "dst", "target");
  // With the third argument false an existing target gives 121, and both files keep their content.
  EXPECT_EQ(LUM_CDir::moveFile(native(tmp / "src"), native(tmp / "dst"), false, false), 121);
  EXPECT_EQ(readBytes(tmp / "src"), "source");
  EXPECT_EQ(readBytes(tmp / "dst"), "target");

  EXPECT_EQ(LUM_CDir::moveFile(native(tmp / "src"), native(tmp / "dst"), true, false), 0);
  EXPECT_FALSE(fs::exists(tmp / "src"));
  EXPECT_EQ(readBytes(tmp / "dst"), "source");

  // Wiping stays on for the rest of the test. That the moved file still reads "source" shows that
  // no overwriting reached the new copy.
  WipingOn wiping;
  EXPECT_EQ(LUM_CDir::moveFile(native(tmp / "dst"), native(tmp / "new/folder/moved"), false, true), 0);
  EXPECT_FALSE(fs::exists(tmp / "dst"));
  EXPECT_EQ(readBytes(tmp / "new/folder/moved"), "source");
  // A missing source gives 123 here, while rename answers 120 for it.
  EXPECT_EQ(LUM_CDir::moveFile(native(tmp / "missing"), native(tmp / "x"), true, false), 123);
}

TEST(LUM_CDir, RemoveFileRemovesFilesAndLinksButNotFolders) {
  testsupport::TempDir tmp;
  writeBytes(tmp / "file", "x");
  fs::create_directory(tmp / "folder");
  fs::create_symlink(tmp / "folder", tmp / "link");
  EXPECT_EQ(LUM_CDir::removeFile(native(tmp / "file")), 0);
  EXPECT_EQ(LUM_CDir::removeFile(native(tmp / "file")), 123);
  EXPECT_EQ(LUM_CDir::removeFile(native(tmp / "folder")), 123);
  // A link to a folder is removed like a file, although the folder itself is refused with 123, and
  // the folder behind the link stays.
  EXPECT_EQ(LUM_CDir::removeFile(native(tmp / "link")), 0);
  EXPECT_TRUE(fs::is_directory(tmp / "folder"));
}

TEST(LUM_CDir, AttributesCarryReadOnlyAndTimes) {
  testsupport::TempDir tmp;
  writeBytes(tmp / "f", "x");
  LUM_SDirFileAttributes attributes;
  ASSERT_EQ(LUM_CDir::getAttributes(native(tmp / "f"), attributes), 0);
  EXPECT_FALSE(attributes.m_bReadOnly);
  EXPECT_TRUE(attributes.m_bIsFile);

  attributes.m_bReadOnly = true;
  // The fields are year, month, day of week, day, hour, minute, second and milliseconds. The date
  // is 29 February 2004, a leap day, so a conversion that mishandles leap years would show.
  attributes.m_lastWriteTime = SYSTEMTIME{2004, 2, 0, 29, 13, 14, 15, 0};
  attributes.m_lastAccessTime = SYSTEMTIME{2005, 1, 0, 2, 3, 4, 5, 0};
  // One call sets the read-only flag and both times, so neither change may prevent the other.
  ASSERT_EQ(LUM_CDir::setFileAttributes(native(tmp / "f"), attributes), 0);

  // A fresh structure, so that the values compared below come from the file and not from what was
  // set above.
  LUM_SDirFileAttributes again;
  ASSERT_EQ(LUM_CDir::getAttributes(native(tmp / "f"), again), 0);
  EXPECT_TRUE(again.m_bReadOnly);
  EXPECT_EQ(again.m_lastWriteTime.wYear, 2004);
  EXPECT_EQ(again.m_lastWriteTime.wMonth, 2);
  EXPECT_EQ(again.m_lastWriteTime.wDay, 29);
  EXPECT_EQ(again.m_lastWriteTime.wDayOfWeek, 0); // a Sunday
  EXPECT_EQ(again.m_lastWriteTime.wHour, 13);
  EXPECT_EQ(again.m_lastWriteTime.wSecond, 15);
  EXPECT_EQ(again.m_lastAccessTime.wYear, 2005);

  EXPECT_EQ(LUM_CDir::getAttributes(native(tmp / "missing"), again), 123);
  // Setting attributes of a missing file gives 142, while reading them gives 123.
  EXPECT_EQ(LUM_CDir::setFileAttributes(native(tmp / "missing"), attributes), 142);
}
