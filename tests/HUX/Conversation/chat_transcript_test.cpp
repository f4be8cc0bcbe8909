// The chat transcript without a window: its plain text, the proposed file names, the document
// written in one step beside its target; and the process's tool registry.
#include "CfrmChatTranscript.h"
#include "TempDir.h"
#include "TestChatTool.h"
#include "ToolRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps every CR and LF as stored, which the byte comparisons below rely on. A file
// that cannot be opened reads as an empty string.
std::string contents(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the bytes are flushed before the
// next call looks at the file. An existing file is truncated.
void put(const fs::path &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Tags go before entities are decoded, so "&lt;b&gt;" survives as a literal "<b>". Decoding is a
// single pass: "&amp;lt;" yields "&lt;" and is not decoded again to "<". A tag counts as an image
// when it starts with "<img" in either case, so "<imgx>" shows as "<Image>" while "<image-like>"
// vanishes. An unclosed "<" swallows the rest of the text.
TEST(ChatTranscript, PlainTextDropsTagsShowsImagesAndDecodesEntitiesOnce) {
  const struct {
    const char *html;
    const char *text;
  } cases[] = {
      {"<FONT FACE=Tahoma><b>Ann</b>: hi</FONT>", "Ann: hi"},
      {"<b>Ann</b>: <br><img src=\"NEB0A1F.bmp\">", "Ann: <Image>"},
      {"<IMG SRC=x.png><Img>", "<Image><Image>"},
      {"<image-like>x<imgx>", "x<Image>"},
      {"1 &lt; 2 &amp;&amp; &quot;3&quot; &gt; 0", "1 < 2 && \"3\" > 0"},
      {"&amp;lt;", "&lt;"},
      {"&amp;amp;gt;", "&amp;gt;"},
      {"a <b unclosed", "a "},
      {"&lt;b&gt;not a tag&lt;/b&gt;", "<b>not a tag</b>"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.text, std::string(CfrmChatTranscript::htmlToText(c.html))) << c.html;
}

TEST(ChatTranscript, LineEndsBecomeCrLfWithoutDoubling) {
  // Existing CR LF pairs pass unchanged, while the lone LF after b and the lone CR after c each
  // become a full pair.
  EXPECT_EQ("a\r\n\r\nb\r\nc\r\n", std::string(CfrmChatTranscript::crlfLines("a\r\n\r\nb\nc\r")));
}

TEST(ChatTranscript, EachEntryIsOneLineOfTheCopy) {
  // The blank line that closes an entry collapses to one line end; text without such a blank line
  // is left alone.
  EXPECT_EQ("a\r\nb\r\n", std::string(CfrmChatTranscript::oneLinePerEntry("a\r\n\r\nb\r\n\r\n")));
  EXPECT_EQ("a\r\nb", std::string(CfrmChatTranscript::oneLinePerEntry("a\r\nb")));
  EXPECT_EQ("", std::string(CfrmChatTranscript::oneLinePerEntry("")));
}

TEST(ChatTranscript, TheProposedNameIsTheFirstFreeNumberOrOneWhenAllAreTaken) {
  testsupport::TempDir folder;
  EXPECT_EQ("Transcript-1.html", std::string(CfrmChatTranscript::proposedName(folder.str().c_str())));
  put(folder / "Transcript-1.html", "");
  put(folder / "Transcript-2.html", "");
  // The folder is accepted with or without its trailing slash.
  EXPECT_EQ("Transcript-3.html", std::string(CfrmChatTranscript::proposedName((folder.str() + "/").c_str())));
  // With 1 and 2 already there, this takes all numbers up to 99. The name then proposed belongs to
  // an existing file, so a caller cannot assume that it is free.
  for (int n = 3; n <= 99; ++n)
    put(folder / ("Transcript-" + std::to_string(n) + ".html"), "");
  EXPECT_EQ("Transcript-1.html", std::string(CfrmChatTranscript::proposedName(folder.str().c_str())));
}

// Only the last path component is searched for a dot: the one in "a.b" does not count, but the
// leading one of ".hidden" does.
TEST(ChatTranscript, HtmlIsAddedOnlyWhenTheFileNameHasNoDot) {
  const struct {
    const char *chosen;
    const char *saved;
  } cases[] = {{"/tmp/name", "/tmp/name.html"},
               {"/tmp/a.b/name", "/tmp/a.b/name.html"},
               {"/tmp/name.htm", "/tmp/name.htm"},
               {"/tmp/.hidden", "/tmp/.hidden"}};
  for (const auto &c : cases)
    EXPECT_EQ(c.saved, std::string(CfrmChatTranscript::withHtmlExtension(c.chosen))) << c.chosen;
}

TEST(ChatTranscript, TheDocumentReplacesItsTargetWholeWithTheLiveFilesTimesAndMode) {
  testsupport::TempDir folder;
  const fs::path live = folder / "Transcript.html", target = folder / "saved.html";
  std::string lines;
  // The entries total 7,090 bytes: six full blocks and a last one of 946, so a partial final block
  // is covered too.
  for (int i = 0; i < 300; ++i)
    lines += "<b>Ann</b>: line " + std::to_string(i) + "\r\n\r\n"; // several 1,024-byte blocks
  put(live, lines);
  ::chmod(live.c_str(), 0640);
  // A fixed time in the past, so a target merely stamped with the time of writing would fail the
  // check below.
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, live.c_str(), times, 0);
  put(target, "old");
  ASSERT_EQ(CfrmChatTranscript::SAVED, CfrmChatTranscript::write(live.c_str(), target.c_str()));
  EXPECT_EQ("<html>" + lines + "</html>", contents(target));
  struct stat status {};
  ASSERT_EQ(0, ::stat(target.c_str(), &status));
  // The mask drops the file type bits and keeps the permissions.
  EXPECT_EQ(0640u, status.st_mode & 07777);
  EXPECT_EQ(1000000000, status.st_mtim.tv_sec);
  // The two entries are the live file and the target.
  EXPECT_EQ(2, std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator{}))
      << "no temporary file is left";
}

TEST(ChatTranscript, FailuresLeaveTheTargetAsItWasAndNothingBehind) {
  testsupport::TempDir folder;
  const fs::path live = folder / "Transcript.html";
  put(live, "line");
  // A read-only target: protected by its user.
  const fs::path protectedTarget = folder / "kept.html";
  put(protectedTarget, "old bytes");
  ::chmod(protectedTarget.c_str(), 0444);
  // Renaming over a read-only file needs write permission only on its folder, so the refusal has
  // to come from a check of the target itself.
  EXPECT_EQ(CfrmChatTranscript::IN_USE, CfrmChatTranscript::write(live.c_str(), protectedTarget.c_str()));
  EXPECT_EQ("old bytes", contents(protectedTarget));
  // A folder that cannot hold files (here a file in the way of the folder).
  put(folder / "notafolder", "");
  EXPECT_EQ(CfrmChatTranscript::CANNOT_WRITE,
            CfrmChatTranscript::write(live.c_str(), (folder / "notafolder" / "t.html").c_str()));
  // No live transcript.
  EXPECT_EQ(CfrmChatTranscript::CANNOT_WRITE,
            CfrmChatTranscript::write((folder / "missing.html").c_str(), (folder / "new.html").c_str()));
  EXPECT_FALSE(fs::exists(folder / "new.html"));
  // The three are the live transcript, the protected target and "notafolder".
  EXPECT_EQ(3, std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator{}))
      << "no temporary file is left";
}

TEST(ToolRegistry, ToolsByIdReplacedAndReleasedOnce) {
  chattest::ToolLog first, second, other;
  ToolRegistry *registry = ToolRegistry::getInstance();
  EXPECT_EQ(registry, ToolRegistry::getInstance());
  EXPECT_EQ(nullptr, registry->findTool(1)) << "without the whiteboard service no tool is there";
  auto *a = new chattest::TestTool(1, "A", "&A", 50700, first);
  auto *b = new chattest::TestTool(1, "B", "&B", 50700, second);
  registry->registerTool(a);
  // The same id again: the registry lets go of the first tool here, so a must not be used from now
  // on.
  registry->registerTool(b);
  registry->registerTool(new chattest::TestTool(0, "T", "&T", 50710, other));
  EXPECT_EQ(b, registry->findTool(1));
  EXPECT_EQ(1, first.released) << "the tool replaced is let go";
  // The stale entry under 7 must be gone after the copy, which leaves just ids 0 and 1, in that
  // order.
  ToolRegistry::ToolMap copy{{7, nullptr}};
  registry->copyTools(copy);
  ASSERT_EQ(2u, copy.size());
  EXPECT_EQ(0, copy.begin()->first);
  EXPECT_EQ(b, copy.rbegin()->second);
  registry->release();
  // Still one: the replaced tool is not released a second time with the registry.
  EXPECT_EQ(1, first.released);
  EXPECT_EQ(1, second.released);
  EXPECT_EQ(1, other.released);
  ToolRegistry *again = ToolRegistry::getInstance();
  EXPECT_EQ(nullptr, again->findTool(1)) << "a new registry starts as at start-up";
  EXPECT_EQ(nullptr, again->findTool(0));
  // Leaves no registry filled by this test to later tests in the same process.
  again->release();
}

} // namespace
