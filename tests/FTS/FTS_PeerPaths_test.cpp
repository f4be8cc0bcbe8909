// Names peers send, turned into local paths: what is refused, and what a listing shows.
#include "FTS_PeerPaths.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The trailing flag decides whether a name may end in a separator: "\Docs\" gives the one part
// "Docs" with it and is refused without it. Either slash separates parts. An empty part in the
// middle, "." or "..", a colon and control characters refuse the whole name.
TEST(FtsPeerPaths, HostileNamesAreRefused) {
  struct Case {
    const char *name;
    bool trailing;
    bool accepted;
    std::vector<std::string> parts;
  } cases[] = {
      {"", true, true, {}},
      {"\\", true, true, {}},
      {"\\Docs", true, true, {"Docs"}},
      {"\\Docs\\", true, true, {"Docs"}},
      {"/Docs/a b.txt", false, true, {"Docs", "a b.txt"}},
      {"Docs\\Deeper\\x.bin", false, true, {"Docs", "Deeper", "x.bin"}},
      {"\\..\\..", true, false, {}},
      {"\\a\\..\\..\\x", false, false, {}},
      {"..", false, false, {}},
      {"\\.\\x", false, false, {}},
      {"\\a\\\\b", false, false, {}},
      {"\\Docs\\", false, false, {}},
      {"C:\\x", false, false, {}},
      {"\\a:b", false, false, {}},
      {"\\a\nb", false, false, {}},
      {"\\a\x7f", false, false, {}},
      {"//etc", false, false, {}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> parts;
    EXPECT_EQ(c.accepted, FTS_splitPeerName(LUM_CString(c.name), c.trailing, parts)) << c.name;
    // The parts are compared only for accepted names; what a refused name leaves in them is not
    // checked.
    if (c.accepted) {
      EXPECT_EQ(c.parts, parts) << c.name;
    }
  }
  // "/etc" is a name below the folder, not the system's folder.
  std::vector<std::string> parts;
  ASSERT_TRUE(FTS_splitPeerName(LUM_CString("/etc"), false, parts));
  std::string path;
  // The root's own trailing slash is not doubled, and the leading slash of "/etc" has already gone
  // in the split.
  ASSERT_TRUE(FTS_pathBelow("/srv/shared/", parts, path));
  EXPECT_EQ("/srv/shared/etc", path);
}

// One link is a folder in the middle of a path and the other a file at its end; both are refused.
// ".hidden" and "x.lnk" are never created, so their names alone refuse them. "new.txt" does not
// exist either, yet gets a path.
TEST(FtsPeerPaths, LinksHiddenAndShortcutsAreNotReached) {
  testsupport::TempDir root, outside;
  fs::create_directories(root / "Docs");
  std::ofstream(outside / "secret.txt") << "secret";
  fs::create_symlink(outside.path(), root / "Out");
  fs::create_symlink(outside / "secret.txt", root / "Docs" / "link.txt");
  std::string path;
  EXPECT_FALSE(FTS_pathBelow(root.str(), {"Out", "secret.txt"}, path));
  EXPECT_FALSE(FTS_pathBelow(root.str(), {"Docs", "link.txt"}, path));
  EXPECT_FALSE(FTS_pathBelow(root.str(), {".hidden"}, path));
  EXPECT_FALSE(FTS_pathBelow(root.str(), {"Docs", "x.lnk"}, path));
  EXPECT_TRUE(FTS_pathBelow(root.str(), {"Docs", "new.txt"}, path));
  EXPECT_EQ((root / "Docs" / "new.txt").string(), path);
}

TEST(FtsPeerPaths, ListingLeavesOutHiddenShortcutsAndLinksInPushOrder) {
  testsupport::TempDir root, outside;
  fs::create_directories(root / "beta" / "inner");
  fs::create_directories(root / "Alpha" / ".onlyhidden");
  fs::create_directories(root / ".hiddenfolder");
  std::ofstream(root / "b.txt") << "bb";
  std::ofstream(root / "A.txt") << "a";
  std::ofstream(root / ".secret") << "x";
  std::ofstream(root / "app.lnk") << "x";
  fs::create_symlink(outside.path(), root / "outlink");
  fs::create_symlink(root / "b.txt", root / "filelink.txt");

  // The order suits a message read from its end: pushed as listed, the entries pop as Alpha, beta,
  // A.txt, b.txt. The link to b.txt is left out although its target lies inside the root.
  std::vector<FTS_TListEntry> list = FTS_listFolder(root.str(), false);
  std::vector<std::string> names;
  for (const FTS_TListEntry &entry : list)
    names.push_back(std::string(static_cast<const char *>(entry.name.mb_str())));
  // Files last to first, then folders last to first, each sorted without regard to case.
  EXPECT_EQ((std::vector<std::string>{"b.txt", "A.txt", "beta", "Alpha"}), names);
  ASSERT_EQ(4u, list.size());
  EXPECT_EQ(2ul, list[0].size);
  EXPECT_EQ(0, list[0].isDir);
  EXPECT_EQ(1, list[2].hasSubFolder); // beta holds "inner"
  EXPECT_EQ(0, list[3].hasSubFolder); // Alpha holds only a hidden folder
  EXPECT_NE(0u, list[0].year);

  // With folders only, the files no longer come first, so beta moves from index 2 to index 0.
  std::vector<FTS_TListEntry> folders = FTS_listFolder(root.str(), true);
  ASSERT_EQ(2u, folders.size());
  EXPECT_EQ(1, folders[0].hasSubFolder);
}

} // namespace
