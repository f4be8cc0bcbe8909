// The pagers' texts as markup, a table per kind, and a peer's text that must show as it stands.
#include "CEPagerTexts.h"
#include "CETest.h"

namespace {

using cetest::EnvScope;
using guitest::u8;

// The result is cut at the first null character, since the converted string is passed on by
// c_str().
CString w(const char *utf8) { return CString(win32::toUtf16(utf8).c_str()); }

std::vector<CString> paths(std::initializer_list<const char *> list) {
  std::vector<CString> out;
  for (const char *p : list) out.push_back(w(p));
  return out;
}

// What the pager shows: its text formatted once more with the security warning (none here).
std::string shown(const CString &text) {
  // The pager text is itself the format string: its closing %s takes the empty warning and each %%
  // becomes one percent sign. A text without %s leaves the extra argument unused.
  CString display;
  display.Format(text, TEXT(""));
  return u8(display);
}

// The ull suffix keeps the product and its multiples in 64 bits; 5 * kGB does not fit in 32.
const unsigned long long kGB = 1024ull * 1024 * 1024;

// The expected texts are format strings still to be filled, so a literal percent sign is doubled
// for Format and a literal caret for the markup. An empty subject drops the whole "Re:" line, not
// just its value.
TEST(CEPagerTexts, ChatInvitations) {
  const struct {
    const char *subject;
    BOOL multi;
    const char *text;
  } cases[] = {
      {"", 0, "^b^BAnna^B^b invites you to chat. Do you accept?%s"},
      {"", 1, "^b^BAnna^B^b and others invite you to chat. Do you accept?%s"},
      {"Plans ^ 100%", 0, "Re: ^BPlans ^^ 100%%^B\n^b^BAnna^B^b invites you to chat. Do you accept?%s"},
  };
  for (const auto &c : cases) EXPECT_EQ(c.text, u8(ChatInvitationText(w(c.subject), w("Anna"), c.multi))) << c.subject;
}

// One item takes "item", two are joined by "and" without a comma, and four get commas with one
// before "and" too. A path ending in a backslash has an empty name and still takes its place in
// the list, as ^B^B.
TEST(CEPagerTexts, OffersNameTheirItemsAfterTheLastBackslash) {
  const struct {
    std::vector<CString> items;
    const char *text;
  } cases[] = {
      {paths({"\\My Documents\\a.txt"}), "^b^BBo^B^b has requested to send you the following item: ^Ba.txt^B.  Do you accept?%s"},
      {paths({"a.txt", "x\\b.txt"}),
       "^b^BBo^B^b has requested to send you the following items: ^Ba.txt^B and ^Bb.txt^B.  Do you accept?%s"},
      {paths({"a", "b", "c", "d"}),
       "^b^BBo^B^b has requested to send you the following items: ^Ba^B, ^Bb^B, ^Bc^B, and ^Bd^B.  Do you accept?%s"},
      {paths({"x\\", "5%^.txt"}),
       "^b^BBo^B^b has requested to send you the following items: ^B^B and ^B5%%^^.txt^B.  Do you accept?%s"},
  };
  for (const auto &c : cases) {
    // The empty first argument is the message, so no italic paragraph precedes the offer. 10 bytes
    // against 100 free leave the countdown of 45 as passed in.
    CEFileOfferText offer = FileOfferText(CString(), w("Bo"), c.items, 10, 100, 45);
    EXPECT_EQ(c.text, u8(offer.text));
    EXPECT_EQ(45, offer.countdownSeconds);
  }
}

TEST(CEPagerTexts, AMessageKeepsItsLinesAndLengthAndMarksLinks) {
  std::string longLine(300, 'x');
  // The message's \r\n becomes \n, the bell is dropped, and the caret and percent sign are
  // doubled, while the 300 letters stay in one unbroken line. One byte offered against one byte
  // free is no shortage, so the usual question follows.
  CEFileOfferText offer =
      FileOfferText(w(("see www.example.org\r\n^100%\x07\n" + longLine).c_str()), w("Bo"), paths({"a"}), 1, 1, 30);
  EXPECT_EQ("^isee ^hwww.example.org^h\n^^100%%\n" + longLine + "^i\n^b^BBo^B^b has requested to send you the "
            "following item: ^Ba^B.  Do you accept?%s",
            u8(offer.text));
}

// Two files against 5 GB free: 2 x 3 GB would wrap to 2 GB in a 32-bit sum and hide the warning.
TEST(CEPagerTexts, AnOfferOverTheFreeSpaceWarnsWithFiveMinutes) {
  // The sums are 6 GB, 4.5 GB and exactly 5 GB: only the first exceeds the free space, so an exact
  // fit must not warn. The warning also replaces the countdown of 20 with 300 seconds.
  const struct {
    unsigned long long eachFile;
    bool warns;
    int countdown;
  } cases[] = {{3 * kGB, true, 300}, {9 * kGB / 4, false, 20}, {5 * kGB / 2, false, 20}};
  for (const auto &c : cases) {
    std::vector<LUM_FTS_TRequestInfo> items(2, LUM_FTS_TRequestInfo{});
    // Each size is below 4 GB, so the cast to unsigned loses nothing; only the sum needs 64 bits.
    items[0].lFileSize = items[1].lFileSize = unsigned(c.eachFile);
    const unsigned long long total = OfferedBytes(items);
    ASSERT_EQ(2 * c.eachFile, total);
    CEFileOfferText offer = FileOfferText(CString(), w("Bo"), paths({"a", "b"}), total, 5 * kGB, 20);
    EXPECT_EQ(c.warns, u8(offer.text).find("not enough free space") != std::string::npos) << total;
    // The warning changes what follows the last name, so the usual ending must be absent exactly
    // when the warning is present.
    EXPECT_EQ(!c.warns, u8(offer.text).find("^B.  Do you accept?%s") != std::string::npos) << total;
    EXPECT_EQ(c.countdown, offer.countdownSeconds);
  }
}

TEST(CEPagerTexts, AlertsByCodeAndNothingForAnUnknownOne) {
  const struct {
    int code;
    const char *text;
  } cases[] = {
      {4, "You can only send files to a maximum of ^B8^B recipients."},
      {5, "You can only send a maximum of ^B12^B files."},
      {9, "Chat sessions can only have a maximum of ^B1000^B users."},
      {11, "You can only send Sticky Notes to a maximum of ^B50^B recipients."},
      {14, "Each group can only have a maximum of ^B20^B users."},
      {6, ""},
      {-1, ""},
  };
  // The 8 and 12 show up in the texts for codes 4 and 5; the limits of codes 9, 11 and 14 do not
  // come from these arguments.
  for (const auto &c : cases) EXPECT_EQ(c.text, u8(AlertText(c.code, 8, 12))) << c.code;
}

// The overwrite question has no %s slot, yet the percent sign in its file name is doubled all the
// same.
TEST(CEPagerTexts, OverwriteSharedFileErrorsAndLimits) {
  EXPECT_EQ("^Bb%%.txt^B already exists in the location that you have chosen.  Overwrite?",
            u8(OverwriteText(w("b%.txt"))));
  EXPECT_EQ("An error occured while attempting to retrieve the following file: ^Ba^B.  This file may be in use.",
            u8(SharedFileErrorText(4, paths({"a"}))));
  // The code picks the closing sentence, 4 for a file in use and 2 for one no longer available,
  // and the number of paths picks singular or plural.
  EXPECT_EQ("An error occured while attempting to retrieve the following files: ^Ba^B and ^Bb^B.  They are no "
            "longer available for download.",
            u8(SharedFileErrorText(2, paths({"a", "b"}))));
  // The flag chooses between fetching from the remote host and putting files on it. Unlike the
  // errors above, the wording stays plural for a single file.
  EXPECT_EQ("Due to the maximum limit of 5 files, the following files could not be obtained from the remote host: "
            "^Ba^B.",
            u8(MaximumFilesText(TRUE, 5, paths({"a"}))));
  EXPECT_EQ("Due to the maximum limit of 5 files, the following files could not be put on the remote host: ^Ba^B.",
            u8(MaximumFilesText(FALSE, 5, paths({"a"}))));
}

TEST(CEPagerTexts, AStickyNoteAtAPinnedLocale) {
  EnvScope zone("TZ", "CET-1");
  EnvScope locale("LC_ALL", "en_US.UTF-8");
  // The fields run year, month, day of week, day, hour, minute, second, millisecond, so 3, 0, 15
  // means 15 March. 14:05:31 appears as 2:05 PM, without its seconds.
  const SYSTEMTIME local{2027, 3, 0, 15, 14, 5, 31, 0};
  // The warning's %s stands between the time and the note's body here, not at the end.
  EXPECT_EQ("^bSticky Note from ^BCy^B:^b\n^B2:05 PM  03/15/2027^B%s\nline 1\nline ^^2",
            u8(StickyNoteText(w("Cy"), local, w("line 1\nline ^2"))));
}

TEST(CEPagerTexts, RequestsAndNotices) {
  EXPECT_EQ("^b^BDee^B^b wishes to authenticate with you.  Do you accept?", u8(AuthRequestText(w("Dee"))));
  // The meeting details arrive as finished markup: their ^b marks pass through unchanged, but
  // their percent sign is doubled, so 50% followed by the warning slot reads 50%%%s.
  EXPECT_EQ("^b^BDee^B^b has sent you the following meeting request. Do you accept? \n^bSubject:^b 50%%%s",
            u8(MeetingRequestText(w("Dee"), w("\n^bSubject:^b 50%"))));
  EXPECT_EQ("^b^BDee^B^b has declined the following meeting request: S", u8(MeetingReplyText(TRUE, w("Dee"), w("S"))));
  // With FALSE the text reports a failed save and leaves the name out.
  EXPECT_EQ("An error occurred while attempting to save the following appointment in your calendar:S",
            u8(MeetingReplyText(FALSE, w("Dee"), w("S"))));
  EXPECT_EQ("An error occurred while attempting to locally save a meeting request from ^b^BDee^B^b.",
            u8(MeetingSaveFailedText(w("Dee"))));
  EXPECT_EQ("^BDee^B is no longer sharing printer services.", u8(PrinterNotSharedText(w("Dee"))));
  EXPECT_EQ("Are you sure you want to delete the ^b^BTeam ^^1^B^b group?", u8(DeleteGroupText(w("Team ^1"))));
  EXPECT_EQ("The group ^b^BTeam^B^b already exists.  Please try another name.", u8(GroupExistsText(w("Team"))));
}

// A name made to look like format directives and markup, with a bell: every pager that names
// it shows it literally, and the bell is gone.
TEST(CEPagerTexts, APeersFormatAndMarkupShowLiterally) {
  const CString name = w("50%s%n^b\x07");
  // This is the name after Format: the doubled percent signs are single again, while the caret
  // stays doubled because the markup has not been interpreted yet.
  const std::string literal = "50%s%n^^b";
  const CString texts[] = {
      ChatInvitationText(name, name, 0),
      FileOfferText(name, name, {name}, 1, 1, 10).text,
      AuthRequestText(name),
      PrinterNotSharedText(name),
      MeetingSaveFailedText(name),
      StickyNoteText(name, SYSTEMTIME{2027, 3, 0, 15, 14, 5, 0, 0}, name),
  };
  for (const CString &text : texts) {
    std::string display = shown(text);
    EXPECT_EQ(std::string::npos, display.find('\x07')) << display;
    size_t count = 0;
    // One match is enough because the number varies by text: the chat invitation holds the name as
    // subject and as sender, the printer notice once.
    for (size_t at = display.find(literal); at != std::string::npos; at = display.find(literal, at + 1)) ++count;
    EXPECT_GE(count, 1u) << display;
  }
  EXPECT_EQ("^b^B50%s%n^^b^B^b wishes to authenticate with you.  Do you accept?", shown(AuthRequestText(name)));
}

} // namespace
