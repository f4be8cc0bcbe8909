// The database list store: the file's exact bytes, reading back (also the XML form), hand-made
// files, and a folder that cannot be made.
#include "CfrmDBPicker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Each pair is path first, title second. Entries go in at the tail, so the list keeps the order
// the tests compare against.
NEB_CDBInfoList listOf(const Entries &entries) {
  NEB_CDBInfoList list;
  for (const auto &entry : entries) {
    NEB_CDBInfo info;
    info.m_strPath = entry.first.c_str();
    info.m_strTitle = entry.second.c_str();
    list.AddTail(info);
  }
  return list;
}

Entries entriesOf(const NEB_CDBInfoList &list) {
  Entries out;
  NEB_CDBInfo info;
  // The loop header has no step of its own: getNextDBInfo moves the position on and fills the one
  // reused entry, whose strings are copied out before the next round.
  for (POSITION at = list.GetHeadPosition(); at != nullptr;) {
    getNextDBInfo(list, at, info);
    out.emplace_back(static_cast<LPCTSTR>(info.m_strPath), static_cast<LPCTSTR>(info.m_strTitle));
  }
  return out;
}

// Binary mode keeps every \r\n as written. A file that cannot be opened also gives "", so an empty
// result alone does not show that the file exists.
std::string fileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const std::string &path, const std::string &bytes) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before a caller reads it back.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class DBListStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Starts at -1 so that the 0 expected below must have been written by getInstance.
    int error = -1;
    m_store = CDBListStore::getInstance(error);
    ASSERT_NE(m_store, nullptr);
    EXPECT_EQ(error, 0);
    m_path = static_cast<LPCTSTR>(CDBListStore::filePath());
    ASSERT_NE(m_path.find("/DB List/DBList.txt"), std::string::npos) << m_path;
  }
  // Removes only the file; the store instance and its folder carry over to the next test.
  void TearDown() override { std::remove(m_path.c_str()); }

  // The list is seeded with the entries in before because reading adds to what the caller already
  // holds. By default it starts empty and the load must succeed with 0.
  Entries readBack(const Entries &before = {}, int expectResult = 0) {
    NEB_CDBInfoList list = listOf(before);
    EXPECT_EQ(m_store->getDatabaseList(list), expectResult);
    return entriesOf(list);
  }

  CDBListStore *m_store = nullptr;
  std::string m_path;
};

// One title with an apostrophe and bytes beyond ASCII, and one empty title, so each round trip
// covers both.
const Entries kTwo = {{"/home/ann/mail/ann.nsf", "Ann's Mail \xC3\xA9t\xC3\xA9"}, {"/data/projects.nsf", ""}};

TEST_F(DBListStoreTest, AnEmptyListIsAnEmptyFileAndReadsAsNoEntries) {
  m_store->saveDatabaseList(listOf(kTwo));
  m_store->saveDatabaseList(NEB_CDBInfoList());
  EXPECT_EQ(fileBytes(m_path), "");
  // readBack also expects result 0, which tells an empty file from a missing one, whose load
  // returns an error.
  EXPECT_TRUE(readBack().empty());
}

TEST_F(DBListStoreTest, TwoDatabasesAreFiveLinesAndReadBackInOrder) {
  m_store->saveDatabaseList(listOf(kTwo));
  // One header line and two lines per database: 1 + 2 * 2 = 5. Tabs give the depth, and an empty
  // title still gets its line.
  EXPECT_EQ(fileBytes(m_path), "Database List\r\n"
                               "\tPath=/home/ann/mail/ann.nsf\r\n"
                               "\t\tTitle=Ann's Mail \xC3\xA9t\xC3\xA9\r\n"
                               "\tPath=/data/projects.nsf\r\n"
                               "\t\tTitle=\r\n");
  EXPECT_EQ(readBack(), kTwo);
}

// A save writes a new file and renames it over the list (a reader or a crash never finds half a
// list); where the list is a link, the link's target is replaced with its mode and the link stays.
TEST_F(DBListStoreTest, ASaveReplacesTheFileWholeAndThroughALinkItsTarget) {
  m_store->saveDatabaseList(listOf(kTwo));
  struct stat before {};
  ASSERT_EQ(0, ::stat(m_path.c_str(), &before));
  m_store->saveDatabaseList(listOf({{"/one.nsf", "One"}}));
  struct stat after {};
  ASSERT_EQ(0, ::stat(m_path.c_str(), &after));
  // Writing in place would keep the inode number; here the old file still holds its own while the
  // new one is written, so the two must differ.
  EXPECT_NE(before.st_ino, after.st_ino) << "a new file took the list's place";
  EXPECT_EQ(readBack(), (Entries{{"/one.nsf", "One"}}));

  const std::string folder = m_path.substr(0, m_path.rfind('/'));
  const std::string real = folder + "/elsewhere.txt";
  writeFile(real, "old");
  ASSERT_EQ(0, ::chmod(real.c_str(), 0600));
  std::remove(m_path.c_str());
  // The link text is relative and resolves against the link's folder, not the working directory,
  // so a save has to find its target from there.
  ASSERT_EQ(0, ::symlink("elsewhere.txt", m_path.c_str()));
  m_store->saveDatabaseList(listOf(kTwo));
  struct stat link {};
  // lstat describes the link itself, where stat would follow it to the target.
  ASSERT_EQ(0, ::lstat(m_path.c_str(), &link));
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link stays";
  EXPECT_EQ(readBack(), kTwo);
  struct stat target {};
  ASSERT_EQ(0, ::stat(real.c_str(), &target));
  // The mask drops the file type bits and leaves the permission bits for the comparison.
  EXPECT_EQ(0600u, target.st_mode & 07777) << "the target keeps its mode";
  EXPECT_NE(std::string::npos, fileBytes(real).find("Path=/data/projects.nsf"));
  // TearDown removes only the link at m_path, so the target has to go here.
  std::remove(real.c_str());
  // nothing half-written is left beside the list
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // rfind with position 0 matches only at the start of the name. The trailing dot in the prefix
    // lets DBList.txt itself pass.
    EXPECT_NE(0u, name.rfind("DBList.txt.", 0)) << name;
    EXPECT_NE(0u, name.rfind("elsewhere.txt.", 0)) << name;
  }
}

TEST_F(DBListStoreTest, ReadingAppendsToTheCallersList) {
  m_store->saveDatabaseList(listOf(kTwo));
  Entries expected = {{"/kept.nsf", "Kept"}};
  expected.insert(expected.end(), kTwo.begin(), kTwo.end());
  EXPECT_EQ(readBack({{"/kept.nsf", "Kept"}}), expected);
}

TEST_F(DBListStoreTest, TheXmlFormReadsTheSame) {
  writeFile(m_path, "<?xml version=\"1.0\"?>\r\n"
                    "<Database_List>\r\n"
                    " <Path value=\"/home/ann/mail/ann.nsf\"><Title value=\"Ann's Mail \xC3\xA9t\xC3\xA9\"/></Path>\r\n"
                    " <Path value=\"/data/projects.nsf\"><Title value=\"\"/></Path>\r\n"
                    "</Database_List>\r\n");
  NEB_CDBInfoList list;
  m_store->getDatabaseList(list);
  EXPECT_EQ(entriesOf(list), kTwo);
}

// Each child starts from an empty entry: one without a value is skipped, one without a title
// (or with a title of another case) gets an empty title, never its neighbour's.
TEST_F(DBListStoreTest, HandMadeChildrenNeverTakeTheirNeighboursValues) {
  writeFile(m_path, "Database List\r\n"
                    "\tPath=/a.nsf\r\n"
                    "\t\tTitle=A\r\n"
                    "\tPath\r\n"
                    "\t\tTitle=Orphan\r\n"
                    "\tDatabase=/b.nsf\r\n"
                    "\tPath=/c.nsf\r\n"
                    "\t\ttitle=lower case\r\n");
  // The bare Path takes its Orphan title with it, while /b.nsf is read although its key is
  // Database: the key of a first-level line does not decide whether it counts.
  EXPECT_EQ(readBack(), (Entries{{"/a.nsf", "A"}, {"/b.nsf", ""}, {"/c.nsf", ""}}));
}

TEST_F(DBListStoreTest, AMissingOrBrokenFileReadsAsNoEntriesWithTheLoadError) {
  std::remove(m_path.c_str());
  NEB_CDBInfoList list = listOf({{"/kept.nsf", "Kept"}});
  EXPECT_NE(m_store->getDatabaseList(list), 0);
  EXPECT_EQ(entriesOf(list), (Entries{{"/kept.nsf", "Kept"}}));
  // Three tabs straight after the header skip two levels, which makes the load fail instead of
  // yielding an entry.
  writeFile(m_path, "Database List\r\n\t\t\tPath=/too/deep.nsf\r\n");
  list.RemoveAll();
  EXPECT_NE(m_store->getDatabaseList(list), 0);
  EXPECT_TRUE(entriesOf(list).empty());
}

// A file where the folder should be: the store is made all the same, tells the folder's error,
// and saving fails quietly.
TEST(DBListStoreFolder, AFolderThatCannotBeMadeIsReportedAndSavingFailsQuietly) {
  int error = -1;
  CDBListStore::getInstance(error);
  std::string path = static_cast<LPCTSTR>(CDBListStore::filePath());
  std::string folder = path.substr(0, path.rfind('/'));
  std::remove(path.c_str());
  // rmdir takes only an empty folder, hence the removal of the list file first. The store is then
  // released so that the next getInstance makes a new one and meets the blocked path.
  ASSERT_EQ(::rmdir(folder.c_str()), 0);
  CDBListStore::release();
  writeFile(folder, "not a folder");

  CDBListStore *store = CDBListStore::getInstance(error);
  ASSERT_NE(store, nullptr);
  EXPECT_NE(error, 0);
  store->saveDatabaseList(listOf(kTwo));
  NEB_CDBInfoList list;
  EXPECT_NE(store->getDatabaseList(list), 0);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(fileBytes(folder), "not a folder");

  // The folder's error is told only by the call that makes the store; a later call returns the
  // same instance with 0.
  int again = -1;
  EXPECT_EQ(CDBListStore::getInstance(again), store);
  EXPECT_EQ(again, 0);
  // With the blocking file gone, a fresh instance makes the folder again, which also restores it
  // for tests that run afterwards.
  CDBListStore::release();
  std::remove(folder.c_str());
  CDBListStore::getInstance(error);
  EXPECT_EQ(error, 0);
  struct stat info {};
  EXPECT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
}

} // namespace
