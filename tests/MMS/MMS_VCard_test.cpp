// The own vCard: the files the store writes, what it reads back, rewriting a card that holds
// lines the store does not know, import and export, and names and writes that go wrong.
#include "MmsTestSupport.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The copy takes the terminator along, so a short value set over a longer one from an earlier step
// still ends where it should. The length comes from the text alone: the field must have room for
// it.
void setField(WCHAR *field, const std::u16string &text) {
  std::memcpy(field, text.c_str(), sizeof(char16_t) * (text.size() + 1));
}

// Tests fill m_info, pass it to the service and then look at the bytes and names on disk as well
// as at what the service reads back, so a wrong write cannot be hidden by an equally wrong read.
class VCard : public mmstest::ServiceTest {
protected:
  // The base sets up first, then the service is created. The card folder is only named here, yet
  // tests write into it and list it at once, so they rely on it existing after create().
  void SetUp() override {
    ServiceTest::SetUp();
    ASSERT_EQ(S_OK, create());
    LUM_CString dataDir;
    LUM_CApp::getInstance()->getAppDataDir(dataDir);
    m_folder = fs::path(static_cast<const char *>(dataDir.mb_str())) / "My vCard";
    std::memset(&m_info, 0, sizeof(m_info));
  }
  // Sorted because a directory is listed in no fixed order. Subfolders are listed too, and a
  // missing folder throws.
  std::vector<std::string> files() {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(m_folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Binary, so that CR LF reaches the comparison untouched. A file that cannot be opened gives an
  // empty string, not a failure.
  static std::string read(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // Replaces the whole file but creates no folders. The stream closes on return, so the service
  // then finds the complete bytes.
  static void write(const fs::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  // Ends every line, the last one too, with CR LF. The lines are C strings, so a card with a zero
  // byte has to be built another way.
  static std::string card(std::initializer_list<const char *> lines) {
    std::string text;
    for (const char *line : lines)
      text += std::string(line) + "\r\n";
    return text;
  }
  HRESULT createCard() { return m_service->createMyVCard(&m_info); }
  // Gives the full path, not the bare name. The service hands over the buffer, and the caller
  // frees it with CoTaskMemFree.
  std::string fileName() {
    LPWSTR name = nullptr;
    EXPECT_EQ(S_OK, m_service->getMyVCardFileName(&name));
    std::string text = mmstest::narrow(name);
    CoTaskMemFree(name);
    return text;
  }

  fs::path m_folder;
  // Keeps its values between calls within a test: a second createCard() sends the earlier fields
  // again unless they are changed or cleared.
  LUM_MMS_TVCardInfo m_info;
};

TEST_F(VCard, NewCardsAreWrittenExactly) {
  // The value of n never reaches the file: when it is not empty, an N line is derived from fn.
  // "Ann  Bea Cy Dee " gives N:Dee;Ann;Bea Cy, last word first, then the first word, then those
  // between with single blanks, while FN and the file name keep the blanks as typed. A single word
  // counts as the given name, hence N:;Jo.
  struct Case {
    const char *what;
    std::u16string fn, n;
    const char *file;
    std::string bytes;
  } cases[] = {
      {"formatted name only", u"Jo Bloggs", u"", "Jo Bloggs.vcf",
       card({"BEGIN:VCARD", "VERSION:2.1", "FN:Jo Bloggs", "ADR;WORK:;;;;;;;", "END:VCARD"})},
      {"with N set", u"Jo Bloggs", u"x", "Jo Bloggs.vcf",
       card({"BEGIN:VCARD", "VERSION:2.1", "N:Bloggs;Jo", "FN:Jo Bloggs", "ADR;WORK:;;;;;;;", "END:VCARD"})},
      {"four words", u"Ann  Bea Cy Dee ", u"x", "Ann  Bea Cy Dee .vcf",
       card({"BEGIN:VCARD", "VERSION:2.1", "N:Dee;Ann;Bea Cy", "FN:Ann  Bea Cy Dee ", "ADR;WORK:;;;;;;;",
             "END:VCARD"})},
      {"one word", u"Jo", u"x", "Jo.vcf",
       card({"BEGIN:VCARD", "VERSION:2.1", "N:;Jo", "FN:Jo", "ADR;WORK:;;;;;;;", "END:VCARD"})},
      {"no formatted name", u"", u"", "vCard.vcf", card({"BEGIN:VCARD", "VERSION:2.1", "ADR;WORK:;;;;;;;", "END:VCARD"})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A card left from the previous case would be rewritten instead of a new one being made, so
    // each case starts with an empty folder.
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    std::memset(&m_info, 0, sizeof(m_info));
    setField(m_info.wszFN, c.fn);
    setField(m_info.wszN, c.n);
    ASSERT_EQ(S_OK, createCard());
    ASSERT_EQ(std::vector<std::string>{c.file}, files());
    EXPECT_EQ(c.bytes, read(m_folder / c.file));
    EXPECT_EQ((m_folder / c.file).string(), fileName());
  }
}

TEST_F(VCard, EveryFieldInItsLineAndBack) {
  setField(m_info.wszN, u"x");
  setField(m_info.wszFN, u"Jo Bloggs");
  setField(m_info.wszOrg, u"ACME");
  setField(m_info.wszTitle, u"Boss");
  setField(m_info.wszAdrWorkStreet, u"Main St 1");
  setField(m_info.wszAdrWorkCity, u"Springfield");
  setField(m_info.wszAdrWorkZip, u"12345");
  setField(m_info.wszAdrWorkCountry, u"Utopia");
  setField(m_info.wszTelWork, u"1");
  setField(m_info.wszTelCell, u"2");
  setField(m_info.wszTelFax, u"3");
  setField(m_info.wszEMail, u"jo@example.org");
  setField(m_info.wszUrlWork, u"http://example.org/");
  ASSERT_EQ(S_OK, createCard());
  // Lines come in the store's order, not in the order set above: the fax number 3 stands before
  // the cell number 2. The province was not set and leaves an empty place between Springfield and
  // 12345.
  EXPECT_EQ(card({"BEGIN:VCARD", "VERSION:2.1", "N:Bloggs;Jo", "FN:Jo Bloggs", "ORG:ACME", "TITLE:Boss",
                  "TEL;WORK;VOICE:1", "TEL;WORK;FAX:3", "TEL;CELL;VOICE:2", "ADR;WORK:;;Main St 1;Springfield;;12345;Utopia",
                  "EMAIL;PREF;INTERNET:jo@example.org", "URL;WORK:http://example.org/", "END:VCARD"}),
            read(m_folder / "Jo Bloggs.vcf"));
  LUM_MMS_TVCardInfo back;
  // Filled with a pattern so that the empty province below proves that the read cleared the field,
  // not that it was empty before.
  std::memset(&back, 0x55, sizeof(back));
  ASSERT_EQ(S_OK, m_service->getMyVCardInfo(&back));
  // The derived name comes back, not the "x" that was set.
  EXPECT_EQ("Bloggs;Jo", mmstest::narrow(back.wszN));
  EXPECT_EQ("Utopia", mmstest::narrow(back.wszAdrWorkCountry));
  EXPECT_EQ("", mmstest::narrow(back.wszAdrWorkProvince));
  EXPECT_EQ("http://example.org/", mmstest::narrow(back.wszUrlWork));
  EXPECT_EQ("3", mmstest::narrow(back.wszTelFax));
}

TEST_F(VCard, ReadingACard) {
  std::string longValue(300, 'x');
  // The line without a colon and the one with nothing before its colon must be skipped without
  // ending the read, as TITLE comes after them. ORG stands twice to show that the later value
  // wins.
  write(m_folder / "friend.vcf",
        card({"junk before", "BEGIN:VCARD", "ADR;WORK:;;Main St 1;Springfield;;12345;", "ORG:first", "ORG:second",
              ":no property", "no colon", ("TITLE:" + longValue).c_str(), "NOTE:kept", "END:VCARD", "FN:after"}));
  LUM_MMS_TVCardInfo info;
  std::memset(&info, 0x55, sizeof(info));
  ASSERT_EQ(S_OK, m_service->getMyVCardInfo(&info));
  // The address is split by position: two empty places, street, city, an empty province, zip, and
  // an empty country after the last semicolon.
  EXPECT_EQ("Main St 1", mmstest::narrow(info.wszAdrWorkStreet));
  EXPECT_EQ("Springfield", mmstest::narrow(info.wszAdrWorkCity));
  EXPECT_EQ("", mmstest::narrow(info.wszAdrWorkProvince));
  EXPECT_EQ("12345", mmstest::narrow(info.wszAdrWorkZip));
  EXPECT_EQ("", mmstest::narrow(info.wszAdrWorkCountry));
  EXPECT_EQ("second", mmstest::narrow(info.wszOrg));
  // Of the 300 characters 255 are kept: a value that is too long is cut, not dropped.
  EXPECT_EQ(std::string(255, 'x'), mmstest::narrow(info.wszTitle));
  EXPECT_EQ("", mmstest::narrow(info.wszFN)) << "lines after END are not read";

  // No card, or a card without END: the caller's record stays as it was.
  for (const char *text : {"", "BEGIN:VCARD\r\nFN:Jo\r\n", "END:VCARD\r\nBEGIN:VCARD\r\nFN:Jo\r\nEND:VCARD\r\n"}) {
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    // The empty text stands for no card at all, so no file is written and the folder stays empty.
    if (*text != 0)
      write(m_folder / "x.vcf", text);
    std::memset(&info, 0x55, sizeof(info));
    ASSERT_EQ(S_OK, m_service->getMyVCardInfo(&info));
    // Two untouched 0x55 bytes make one 0x5555 character. None of these cards has an N line, and a
    // successful read would have emptied the field, so this one character tells the two outcomes
    // apart.
    EXPECT_EQ(0x5555, info.wszN[0]) << text;
  }
}

// Rewriting keeps what the store does not know in place, replaces what it knows, adds what
// was missing before END, and renames the file after the new formatted name.
TEST_F(VCard, UpdateKeepsUnknownLinesAndRenames) {
  fs::path source = m_home.path() / "friend.vcf";
  // The ADR line carries a parameter the store does not write itself, which makes it one of the
  // unknown lines.
  write(source, card({"BEGIN:VCARD", "VERSION:2.1", "FN:Old Name", "NOTE:likes tea", "ORG:Old Org",
                      "ADR;WORK;ENCODING=QUOTED-PRINTABLE:;;x;y;;;", "END:VCARD"}));
  ASSERT_EQ(S_OK, m_service->importVCard(const_cast<LPWSTR>(mmstest::wide(source.string()).c_str())));
  ASSERT_EQ(std::vector<std::string>{"friend.vcf"}, files());

  setField(m_info.wszFN, u"Sam Smith");
  setField(m_info.wszN, u"x");
  setField(m_info.wszTitle, u"Chief");
  setField(m_info.wszUrlWork, u"http://sam/");
  ASSERT_EQ(S_OK, createCard());
  ASSERT_EQ(std::vector<std::string>{"Sam Smith.vcf"}, files()) << "the old name is gone";
  // FN is replaced where it stood, and ORG stays in its place but is emptied, because m_info holds
  // no organisation. The ADR line with the encoding is kept as it was, so the store's own ADR line
  // is added beside it, after URL, N and TITLE.
  EXPECT_EQ(card({"BEGIN:VCARD", "VERSION:2.1", "FN:Sam Smith", "NOTE:likes tea", "ORG:",
                  "ADR;WORK;ENCODING=QUOTED-PRINTABLE:;;x;y;;;", "URL;WORK:http://sam/", "N:Smith;Sam", "TITLE:Chief",
                  "ADR;WORK:;;;;;;;", "END:VCARD"}),
            read(m_folder / "Sam Smith.vcf"));
}

TEST_F(VCard, ABrokenCardIsSetAsideAndReplaced) {
  // Without an END line nothing may be merged: NOTE:mine must not turn up in the new card, but its
  // bytes must survive under the other name.
  write(m_folder / "broken.vcf", "BEGIN:VCARD\r\nFN:Half\r\nNOTE:mine\r\n");
  setField(m_info.wszFN, u"Jo");
  ASSERT_EQ(S_OK, createCard());
  // Byte order puts the capital J before the small b.
  EXPECT_EQ((std::vector<std::string>{"Jo.vcf", "broken.vcf.unreadable"}), files());
  EXPECT_EQ("BEGIN:VCARD\r\nFN:Half\r\nNOTE:mine\r\n", read(m_folder / "broken.vcf.unreadable"));
  EXPECT_EQ(card({"BEGIN:VCARD", "VERSION:2.1", "FN:Jo", "ADR;WORK:;;;;;;;", "END:VCARD"}), read(m_folder / "Jo.vcf"));
}

TEST_F(VCard, AFailedRenameLeavesTheOldCard) {
  setField(m_info.wszFN, u"Jo Bloggs");
  ASSERT_EQ(S_OK, createCard());
  std::string before = read(m_folder / "Jo Bloggs.vcf");
  // A folder with the new card's name, and not an empty one, makes it impossible to move a file
  // there.
  fs::create_directories(m_folder / "Sam Smith.vcf" / "in the way");
  setField(m_info.wszFN, u"Sam Smith");
  setField(m_info.wszOrg, u"ACME");
  // The call reports S_OK although the new card could not be put in place, so only the checks on
  // the folder show the outcome.
  ASSERT_EQ(S_OK, createCard());
  EXPECT_EQ((std::vector<std::string>{"Jo Bloggs.vcf", "Sam Smith.vcf"}), files()) << "no temporary file is left";
  EXPECT_EQ(before, read(m_folder / "Jo Bloggs.vcf"));
  EXPECT_EQ((m_folder / "Jo Bloggs.vcf").string(), fileName()) << "a folder is never taken for the card";
  char present = 0;
  ASSERT_EQ(S_OK, m_service->isVCardPresent(&present));
  EXPECT_EQ(1, present);
}

TEST_F(VCard, ImportAndExport) {
  // Starts with the opposite of the expected answer, so the service must really have written the
  // 0.
  char present = 1;
  ASSERT_EQ(S_OK, m_service->isVCardPresent(&present));
  EXPECT_EQ(0, present);
  fs::path exported = m_home.path() / "out.vcf";
  // With no card to export the call still succeeds, but it must not leave an empty file behind.
  ASSERT_EQ(S_OK, m_service->exportVCard(const_cast<LPWSTR>(mmstest::wide(exported.string()).c_str())));
  EXPECT_FALSE(fs::exists(exported));
  EXPECT_EQ("", fileName());

  setField(m_info.wszFN, u"Jo Bloggs");
  ASSERT_EQ(S_OK, createCard());
  // Two dots in the name, to show that only the folder part is taken off and the rest is kept
  // whole.
  fs::path source = m_home.path() / "cards" / "friend.card.vcf";
  fs::create_directories(source.parent_path());
  // FN differs from the file name because an import keeps the source's name, whereas createMyVCard
  // derives one from FN. VERSION is left out so that any rewriting of the bytes would show.
  std::string imported = card({"BEGIN:VCARD", "FN:Not the file name", "END:VCARD"});
  write(source, imported);
  ASSERT_EQ(S_OK, m_service->importVCard(const_cast<LPWSTR>(mmstest::wide(source.string()).c_str())));
  EXPECT_EQ(std::vector<std::string>{"friend.card.vcf"}, files());
  ASSERT_EQ(S_OK, m_service->exportVCard(const_cast<LPWSTR>(mmstest::wide(exported.string()).c_str())));
  EXPECT_EQ(imported, read(exported));
  // The source is copied, not moved.
  EXPECT_EQ(imported, read(source));

  // A source that cannot be read leaves the card as it was.
  ASSERT_EQ(S_OK, m_service->importVCard(const_cast<LPWSTR>(u"/nonexistent/other.vcf")));
  EXPECT_EQ(std::vector<std::string>{"friend.card.vcf"}, files());
}

// Formatted names that would leave the folder, hide the file or overflow a file name, and
// fields that would start lines of their own.
TEST_F(VCard, UnsafeNamesAndFieldsStayInTheirPlace) {
  // Each of these characters takes two bytes in UTF-8, so the name would need 600 bytes, far more
  // than the usual limit of 255 for a file name.
  std::u16string longName(300, u'\u00E9');
  // A leading dot, slashes, backslashes and control characters each become "_", other dots stay:
  // "../../evil" turns into "_._.._evil". A file that begins with a zero byte means that no exact
  // name is expected, only the limits checked in the loop.
  struct Case {
    std::u16string fn;
    std::string file;
  } cases[] = {
      {u"../../evil", "_._.._evil.vcf"},
      {u"a/b\\c", "a_b_c.vcf"},
      {u".hidden", "_hidden.vcf"},
      {u"tab\there\x01", "tab_here_.vcf"},
      {longName, std::string(250, '\0')},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(mmstest::narrow(c.fn.c_str()));
    fs::remove_all(m_home.path() / "evil.vcf");
    std::memset(&m_info, 0, sizeof(m_info));
    setField(m_info.wszFN, c.fn);
    ASSERT_EQ(S_OK, createCard());
    std::vector<std::string> names = files();
    // The folder is not emptied between cases, so a single file also shows that the card of the
    // case before was renamed and not left behind.
    ASSERT_EQ(1u, names.size());
    if (c.file[0] != 0) {
      EXPECT_EQ(c.file, names[0]);
    } else {
      EXPECT_LE(names[0].size(), 255u);
      // The lower bound makes sure that the name is cut no more than needed.
      EXPECT_GE(names[0].size(), 250u);
      EXPECT_EQ(".vcf", names[0].substr(names[0].size() - 4));
      // Without ".vcf" the length must be even, as each character has two bytes: 250 bytes are 125
      // whole characters, while 251 would end in half of one.
      EXPECT_EQ(0u, (names[0].size() - 4) % 2) << "no character is split";
    }
    EXPECT_FALSE(fs::exists(m_home.path() / "evil.vcf"));
  }
  fs::remove_all(m_folder);
  fs::create_directories(m_folder);
  std::memset(&m_info, 0, sizeof(m_info));
  setField(m_info.wszFN, u"Jo");
  // Each CR and each LF becomes one blank, so the CR LF gives two and the single LF one. END:VCARD
  // thus stays inside the ORG value and cannot close the card early.
  setField(m_info.wszOrg, u"A\r\nEND:VCARD\nX");
  ASSERT_EQ(S_OK, createCard());
  EXPECT_EQ(card({"BEGIN:VCARD", "VERSION:2.1", "FN:Jo", "ORG:A  END:VCARD X", "ADR;WORK:;;;;;;;", "END:VCARD"}),
            read(m_folder / "Jo.vcf"));
}

// Stored cards as another program or a peer's text may have left them: bytes that are no
// UTF-8, control characters, a name of "/" only, a zero byte. Reading never ends the process
// and a good card is written afterwards.
TEST_F(VCard, HostileStoredCardsNeverStopTheCard) {
  // The literal with \x01 is split because the following b would otherwise be read as a hex digit.
  // The length 36 carries the zero byte into the string and stops right after END:VCARD, so that
  // card, like the last one, has no final line end.
  const std::string cards[] = {
      card({"BEGIN:VCARD", "FN:\xB1\xFF\xFE", "ORG:\xC3", "END:VCARD"}),
      card({"BEGIN:VCARD", "FN:a\x01" "b\x1b[0m", "NOTE:\x7f", "END:VCARD"}),
      card({"BEGIN:VCARD", "FN:/", "N:/;/;/", "END:VCARD"}),
      std::string("BEGIN:VCARD\r\nFN:zero\0byte\r\nEND:VCARD\r\n", 36),
      std::string("BEGIN:VCARD\rFN:lone CR\nEND:VCARD"),
  };
  for (const std::string &text : cards) {
    SCOPED_TRACE(text);
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    write(m_folder / "stored.vcf", text);
    LUM_MMS_TVCardInfo info;
    std::memset(&info, 0, sizeof(info));
    // Only the result counts here. What such a card yields in the fields is left open.
    EXPECT_EQ(S_OK, m_service->getMyVCardInfo(&info));
    std::memset(&m_info, 0, sizeof(m_info));
    setField(m_info.wszFN, u"Jo");
    ASSERT_EQ(S_OK, createCard());
    EXPECT_TRUE(fs::exists(m_folder / "Jo.vcf")) << "a good card follows";
    // Just the FN line is compared, as lines of the stored card may rightly be kept in the new
    // one.
    EXPECT_NE(std::string::npos, read(m_folder / "Jo.vcf").find("FN:Jo\r\n"));
  }
}

// Values ending in "=" (base64 padding in a web address, a name with "="): set, rewritten by the
// store and sent to a peer, every field reads back as set on both devices.
TEST_F(VCard, ValuesWithEqualsSignsReadBackOnBothDevices) {
  // In quoted-printable text a "=" at the end of a line joins the next line to it. A reader
  // applying that here would swallow the FN line. The value must equal what the store derives from
  // "Jo= Smith", because it is compared below.
  setField(m_info.wszN, u"Smith;Jo="); // written from the formatted name, the line before FN
  setField(m_info.wszFN, u"Jo= Smith");
  setField(m_info.wszUrlWork, u"https://example.com/?t=YWJjZA==");
  setField(m_info.wszOrg, u"A=B=");
  setField(m_info.wszAdrWorkCountry, u"X=");
  setField(m_info.wszEMail, u"jo@example.org");
  // Compares with m_info as it is at the time of the call, so fields changed between two calls are
  // covered. A failed ASSERT leaves only this lambda, and the test goes on.
  const auto expectAsSet = [this](const char *where) {
    SCOPED_TRACE(where);
    LUM_MMS_TVCardInfo read;
    std::memset(&read, 0xFF, sizeof(read));
    ASSERT_EQ(S_OK, m_service->getMyVCardInfo(&read));
    // The braced list compiles only while all these fields have the same array type, since one
    // pointer-to-member type is deduced for them.
    for (auto field : {&LUM_MMS_TVCardInfo::wszN, &LUM_MMS_TVCardInfo::wszFN, &LUM_MMS_TVCardInfo::wszUrlWork, &LUM_MMS_TVCardInfo::wszOrg,
                       &LUM_MMS_TVCardInfo::wszTitle, &LUM_MMS_TVCardInfo::wszAdrWorkCountry,
                       &LUM_MMS_TVCardInfo::wszEMail})
      EXPECT_EQ(std::u16string(m_info.*field), std::u16string(read.*field));
  };
  ASSERT_EQ(S_OK, createCard());
  expectAsSet("set");
  setField(m_info.wszTitle, u"Lead=");
  ASSERT_EQ(S_OK, createCard()); // the card present: the store rewrites it
  expectAsSet("rewritten");
  EXPECT_EQ(std::vector<std::string>{"Jo= Smith.vcf"}, files());

  // what is sent: the card's file, read by the peer's own store
  const fs::path sent = m_home.path() / "sent.vcf";
  ASSERT_EQ(S_OK, m_service->exportVCard(const_cast<LPWSTR>(mmstest::wide(sent.string()).c_str())));
  // The service goes before the application is shut down and started again for the other device.
  release();
  {
    // The restart inside this scope makes the application work in the peer's home. m_folder still
    // names the first device's folder, so files() would not show the peer's card here.
    testsupport::DeviceHome peer;
    LUM_CApp::getInstance()->shutdown();
    LUM_CApp::getInstance()->initialize();
    ASSERT_EQ(S_OK, create());
    ASSERT_EQ(S_OK, m_service->importVCard(const_cast<LPWSTR>(mmstest::wide(sent.string()).c_str())));
    expectAsSet("on the peer");
    release();
  }
  // The peer's home is gone by now, and another restart brings the application back to the first
  // one. Its card must have come through the peer's import unchanged.
  LUM_CApp::getInstance()->shutdown();
  LUM_CApp::getInstance()->initialize();
  ASSERT_EQ(S_OK, create());
  expectAsSet("on this device again");
}

} // namespace
