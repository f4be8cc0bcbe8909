// The transaction history on a stepped clock: its files, their names by period, and writes
// that never block the services that log.
#include "MmsTestSupport.h"

#include "LUM_CDir.h"
#include "LUM_MMS_CTransactionLogger.h"
#include "MMS_CBroadcastThread.h"
#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Drives a transaction logger on a clock that stands still unless a test advances it, then reads
// back the XML files it leaves in a temporary folder. A test queues entries with log(), which
// builds a transaction through the logger's interface, and has them written with save(), which
// calls the logger directly instead of waiting for the presence thread. One test starts that
// thread to show that entries queued beforehand still reach the disk. Since date, folder and
// interval are fixed, file names and contents can be checked exactly.
class History : public ::testing::Test {
protected:
  // The application object is shut down and initialized again so that a test does not run on what
  // an earlier one left in the singleton. CreateInstance hands back an object without a counted
  // reference, so m_logger must take it before anything else uses it. Logger and thread get the
  // same clock, and the folder is set last.
  void SetUp() override {
    LUM_CApp::getInstance()->shutdown();
    LUM_CApp::getInstance()->initialize();
    CComObject<LUM_MMS_CTransactionLogger> *logger = nullptr;
    ASSERT_EQ(S_OK, CComObject<LUM_MMS_CTransactionLogger>::CreateInstance(&logger));
    m_logger = logger;
    logger->setClock(&m_clock);
    logger->setBroadcastThread(&m_thread);
    m_thread.setClock(&m_clock);
    m_thread.setOwner(nullptr, logger);
    ASSERT_EQ(S_OK, m_logger->setHistoryDir(folderText(m_folder.str()).data()));
  }
  // The thread holds a plain pointer to the logger, and m_logger is destroyed before m_thread
  // because it is declared after it. Stopping the thread here, before the members go, keeps it
  // from running on a released logger. Most tests never start it, so the call must also do for an
  // idle thread.
  void TearDown() override { m_thread.stopThread(); }

  static std::u16string folderText(const std::string &path) { return com::widen(path); }
  // The downcast holds because SetUp creates the object as exactly this CComObject class. It gives
  // access to saveHistory and getStyleSheet, which the tests call on the class and not through the
  // interface pointer.
  LUM_MMS_CTransactionLogger &logger() { return *static_cast<CComObject<LUM_MMS_CTransactionLogger> *>(m_logger.p); }

  // The attributes are taken by value so that data() yields the writable pointers addAttribute is
  // given. An empty list is valid and logs a transaction without attributes. A failed ASSERT here
  // leaves this helper but not the calling test, which goes on to its own checks.
  void log(LUM_MMS_ETransactionType type, std::vector<std::pair<std::u16string, std::u16string>> attributes) {
    CComPtr<LUM_MMS_ITransaction> transaction;
    ASSERT_EQ(S_OK, m_logger->getNewTransaction(&transaction));
    for (auto &attribute : attributes)
      ASSERT_EQ(S_OK, transaction->addAttribute(attribute.first.data(), attribute.second.data()));
    ASSERT_EQ(S_OK, m_logger->logTransaction(type, transaction));
  }
  // Saves now, as the presence thread does when it takes the request.
  void save(LUM_MMS_ETransactionType type) { logger().saveHistory(type); }

  // A missing file gives an empty string, not an error, so a search for expected text simply fails
  // and a polling loop can call this before the file exists. For the same reason a check that text
  // is absent means little unless another check shows that the file is there. Binary mode keeps
  // the carriage returns.
  std::string read(const std::string &relative) {
    std::ifstream in(m_folder / relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // The names are sorted because a directory iterator promises no order. A folder that does not
  // exist makes the iterator throw, which fails the test.
  std::vector<std::string> files(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(m_folder / folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::DeviceHome m_home;
  testsupport::TempDir m_folder;
  // Wednesday 5 April 2006, in the afternoon.
  mmstest::SteppedClock m_clock{mmstest::localTime(2006, 4, 5, 14, 3, 9)};
  MMS_CBroadcastThread m_thread;
  CComPtr<LUM_MMS_ITransactionLogger> m_logger;
};

// No interval is set, so this also pins the default: Wednesday 5 April is filed under Sunday 2
// April, the start of its week. The second transaction has no attributes and must still appear
// with its date and time.
TEST_F(History, WritesTheGoldenDocument) {
  log(LUM_MMS_ETransactionType_STICKY_NOTE, {{u"From", u"Bert"}, {u"Text", u"a < b & c"}});
  log(LUM_MMS_ETransactionType_STICKY_NOTE, {});
  save(LUM_MMS_ETransactionType_STICKY_NOTE);
  const std::string &sheet = std::string(static_cast<const char *>(logger().getStyleSheet().mb_str()));
  EXPECT_EQ(0u, sheet.find("file:///")) << sheet;
  // The expected ending has 23 characters, slash included, hence the 23 taken off the size.
  EXPECT_EQ("/TransactionHistory.xsl", sheet.substr(sheet.size() - 23));
  // The document is compared byte for byte, including tabs, CRLF line ends and the escaped < and
  // &. A change to the layout, however small, has to be made here too.
  EXPECT_EQ("<?xml version='1.0'?>\r\n"
            "<?xml-stylesheet type=\"text/xsl\" href=\"" + sheet + "\"?>\r\n"
            "<StickyNoteTransactionHistory>\r\n"
            "\t<StartDate>2006-04-02</StartDate>\r\n"
            "\t<TransactionList>\r\n"
            "\t\t<Transaction>\r\n"
            "\t\t\t<Date>2006-04-05</Date>\r\n"
            "\t\t\t<Time>14:03:09</Time>\r\n"
            "\t\t\t<From>Bert</From>\r\n"
            "\t\t\t<Text>a &lt; b &amp; c</Text>\r\n"
            "\t\t</Transaction>\r\n"
            "\t\t<Transaction>\r\n"
            "\t\t\t<Date>2006-04-05</Date>\r\n"
            "\t\t\t<Time>14:03:09</Time>\r\n"
            "\t\t</Transaction>\r\n"
            "\t</TransactionList>\r\n"
            "</StickyNoteTransactionHistory>\r\n",
            read("Sticky Notes/2006-04-02.xml"));
}

TEST_F(History, NamesFilesByThePeriodOfTheInterval) {
  // One date, 5 April 2006, falls into three periods: the day itself, the week from Sunday the 2nd
  // and the month from the 1st. Each row uses another transaction type, and so another folder,
  // which lets the same logger change its interval without one row's file turning up in the next
  // row's listing.
  struct Case {
    LUM_MMS_ELogInterval interval;
    LUM_MMS_ETransactionType type;
    std::string folder, file;
  } cases[] = {
      {LUM_MMS_ELogInterval_DAILY, LUM_MMS_ETransactionType_STICKY_NOTE, "Sticky Notes", "2006-04-05.xml"},
      {LUM_MMS_ELogInterval_WEEKLY, LUM_MMS_ETransactionType_CHAT, "Chats", "2006-04-02.xml"},
      {LUM_MMS_ELogInterval_MONTHLY, LUM_MMS_ETransactionType_FILE_TRANSFER, "File Transfers", "2006-04-01.xml"},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(S_OK, m_logger->setLogInterval(c.interval));
    log(c.type, {{u"Peer", u"Bert"}});
    save(c.type);
    EXPECT_EQ(std::vector<std::string>{c.file}, files(c.folder)) << c.folder;
  }
}

TEST_F(History, ALaterFileIsContinuedAndOddNamesAreIgnored) {
  // A directory named like a history file of a later date. If the search for a later file went by
  // name alone it would pick this one and could not write to it.
  fs::create_directories(m_folder / "Chats" / "2007-01-01.xml");
  // These miss the pattern in four ways: no date, no zero padding, an extra suffix, and a letter
  // where a digit belongs. The temporary stream closes at the end of its statement, so the content
  // is on disk before the logger looks.
  for (const char *odd : {"notes.xml", "2006-4-5.xml", "2006-04-05.xml.bak", "2006-04-0x.xml"})
    std::ofstream(m_folder / "Chats" / odd) << "odd";
  ASSERT_EQ(S_OK, m_logger->setLogInterval(LUM_MMS_ELogInterval_DAILY));
  log(LUM_MMS_ETransactionType_CHAT, {{u"Peer", u"first"}});
  save(LUM_MMS_ETransactionType_CHAT);
  EXPECT_NE(std::string::npos, read("Chats/2006-04-05.xml").find("first"));

  // The clock was set back: a file of a later day exists and is continued.
  std::string later = read("Chats/2006-04-05.xml");
  std::ofstream(m_folder / "Chats" / "2006-04-09.xml", std::ios::binary) << later;
  // A second logger begins with no history in memory, so it has to pick its file from what the
  // folder holds. It gets the same clock, still at 5 April, which makes the file of the 9th lie in
  // its future.
  CComObject<LUM_MMS_CTransactionLogger> *fresh = nullptr;
  ASSERT_EQ(S_OK, CComObject<LUM_MMS_CTransactionLogger>::CreateInstance(&fresh));
  CComPtr<LUM_MMS_ITransactionLogger> keep(fresh);
  fresh->setClock(&m_clock);
  ASSERT_EQ(S_OK, fresh->setLogInterval(LUM_MMS_ELogInterval_DAILY));
  ASSERT_EQ(S_OK, fresh->setHistoryDir(folderText(m_folder.str()).data()));
  CComPtr<LUM_MMS_ITransaction> transaction;
  ASSERT_EQ(S_OK, fresh->getNewTransaction(&transaction));
  transaction->addAttribute(const_cast<LPWSTR>(u"Peer"), const_cast<LPWSTR>(u"second"));
  ASSERT_EQ(S_OK, fresh->logTransaction(LUM_MMS_ETransactionType_CHAT, transaction));
  fresh->saveHistory(LUM_MMS_ETransactionType_CHAT);
  std::string continued = read("Chats/2006-04-09.xml");
  EXPECT_NE(std::string::npos, continued.find("first"));
  EXPECT_NE(std::string::npos, continued.find("second"));
  // The start date stays that of the continued document, 5 April, although its file is named for
  // the 9th. It is kept from the content and not derived again from the name.
  EXPECT_NE(std::string::npos, continued.find("<StartDate>2006-04-05</StartDate>"));
}

TEST_F(History, AChangeOfPeriodOrFolderKeepsEveryFile) {
  ASSERT_EQ(S_OK, m_logger->setLogInterval(LUM_MMS_ELogInterval_DAILY));
  log(LUM_MMS_ETransactionType_STICKY_NOTE, {{u"Text", u"before midnight"}});
  // No save before the day ends: the old day's tree is written when the new day begins.
  m_clock.advance(LUM_CTimeSpan(0, 10, 0, 0, 0));
  // Ten hours after 14:03:09 it is 00:03:09 on 6 April, so this entry belongs to a new daily file.
  // The single save below is for the new day; the old day's file must be there without one of its
  // own.
  log(LUM_MMS_ETransactionType_STICKY_NOTE, {{u"Text", u"after midnight"}});
  save(LUM_MMS_ETransactionType_STICKY_NOTE);
  EXPECT_NE(std::string::npos, read("Sticky Notes/2006-04-05.xml").find("before midnight"));
  std::string next = read("Sticky Notes/2006-04-06.xml");
  EXPECT_NE(std::string::npos, next.find("after midnight"));
  EXPECT_NE(std::string::npos, next.find("<StartDate>2006-04-06</StartDate>"));
  EXPECT_EQ(std::string::npos, next.find("before midnight"));

  // A new folder whose file of this period exists: the tree so far is written to the old
  // folder first, and the new folder's file is continued.
  log(LUM_MMS_ETransactionType_STICKY_NOTE, {{u"Text", u"old folder"}});
  testsupport::TempDir other;
  fs::create_directories(other / "Sticky Notes");
  // Taken before "old folder" is saved, so this copy holds "after midnight" but not the newer
  // entry. Finding "after midnight" in the new folder later therefore proves that the existing
  // file was continued and not replaced.
  std::string kept = read("Sticky Notes/2006-04-06.xml");
  std::ofstream(other / "Sticky Notes" / "2006-04-06.xml", std::ios::binary) << kept;
  ASSERT_EQ(S_OK, m_logger->setHistoryDir(folderText(other.str()).data()));
  log(LUM_MMS_ETransactionType_STICKY_NOTE, {{u"Text", u"new folder"}});
  save(LUM_MMS_ETransactionType_STICKY_NOTE);
  // No save was asked for between logging "old folder" and changing the folder, so finding it here
  // shows that the change itself did not lose the pending entry.
  EXPECT_NE(std::string::npos, read("Sticky Notes/2006-04-06.xml").find("old folder"));
  std::ifstream in(other / "Sticky Notes" / "2006-04-06.xml", std::ios::binary);
  std::string moved((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(std::string::npos, moved.find("after midnight"));
  EXPECT_NE(std::string::npos, moved.find("new folder"));
}

TEST_F(History, AnUnreadableFileIsMovedAsideNotOverwritten) {
  ASSERT_EQ(S_OK, m_logger->setLogInterval(LUM_MMS_ELogInterval_DAILY));
  fs::create_directories(m_folder / "Chats");
  // The b element is closed by the end tag of a, so the text is not well-formed XML and cannot be
  // loaded as a history to continue.
  std::ofstream(m_folder / "Chats" / "2006-04-05.xml") << "<?xml version='1.0'?><a><b></a>";
  log(LUM_MMS_ETransactionType_CHAT, {{u"Peer", u"Bert"}});
  save(LUM_MMS_ETransactionType_CHAT);
  // The old bytes survive unchanged under the name with .unreadable added, while the usual name
  // holds a new document with the new entry.
  EXPECT_EQ("<?xml version='1.0'?><a><b></a>", read("Chats/2006-04-05.xml.unreadable"));
  EXPECT_NE(std::string::npos, read("Chats/2006-04-05.xml").find("Bert"));
}

TEST_F(History, LoggingWhileThePresenceThreadIsStoppedNeverBlocksAndIsWrittenLater) {
  // The thread has not been started and save() is not called, so a hundred entries pile up in
  // memory and each call must still return S_OK. The check after the loop confirms that nothing
  // was written meanwhile.
  for (int i = 0; i < 100; ++i)
    log(LUM_MMS_ETransactionType_FILE_TRANSFER, {{u"N", com::widen(std::to_string(i))}});
  EXPECT_FALSE(fs::exists(m_folder / "File Transfers" / "2006-04-02.xml"));
  ASSERT_EQ(0, m_thread.startThread());
  // Polls because the write happens on the other thread at a time the test does not control. Entry
  // 99 was logged last, so waiting for it and then finding entry 0 shows that the backlog was kept
  // from its start to its end.
  ASSERT_TRUE(mmstest::eventually([&] {
    return read("File Transfers/2006-04-02.xml").find("<N>99</N>") != std::string::npos;
  }));
  EXPECT_NE(std::string::npos, read("File Transfers/2006-04-02.xml").find("<N>0</N>"));
}

TEST_F(History, TransactionsKeepTheirAttributesInOrder) {
  CComPtr<LUM_MMS_ITransaction> transaction;
  ASSERT_EQ(S_OK, m_logger->getNewTransaction(&transaction));
  LPWSTR name = nullptr, value = nullptr;
  EXPECT_EQ(HRESULT(0x8004053C), transaction->getFirstAttribute(&name, &value));
  transaction->addAttribute(const_cast<LPWSTR>(u"From"), const_cast<LPWSTR>(u"one"));
  transaction->addAttribute(const_cast<LPWSTR>(u"To"), const_cast<LPWSTR>(u"two"));
  // Adding a name again replaces its value but keeps its place: From stays first and now holds
  // "three". The comparison on adding is case-sensitive, so "from" becomes an attribute of its
  // own.
  transaction->addAttribute(const_cast<LPWSTR>(u"From"), const_cast<LPWSTR>(u"three"));
  transaction->addAttribute(const_cast<LPWSTR>(u"from"), const_cast<LPWSTR>(u"four"));
  std::vector<std::string> seen;
  // The strings handed out belong to the caller, who frees both in each round. The loop ends on
  // the first failing result, which is the same code an empty transaction gives from
  // getFirstAttribute.
  for (HRESULT hr = transaction->getFirstAttribute(&name, &value); SUCCEEDED(hr);
       hr = transaction->getNextAttribute(&name, &value)) {
    seen.push_back(mmstest::narrow(name) + "=" + mmstest::narrow(value));
    CoTaskMemFree(name);
    CoTaskMemFree(value);
  }
  EXPECT_EQ((std::vector<std::string>{"From=three", "To=two", "from=four"}), seen);
  EXPECT_EQ(HRESULT(0x8004053C), transaction->getNextAttribute(&name, &value));
  // Unlike adding, looking up ignores case. "FROM" matches both From and from, and the earlier
  // one, with "three", is returned.
  ASSERT_EQ(S_OK, transaction->findAttribute(const_cast<LPWSTR>(u"FROM"), &value));
  EXPECT_EQ("three", mmstest::narrow(value));
  CoTaskMemFree(value);
  EXPECT_EQ(HRESULT(0x8004053D), transaction->findAttribute(const_cast<LPWSTR>(u"Cc"), &value));

  // Starts at 1 so that the 0 expected below must have been written by the call. Chat logging is
  // off by default, yet other tests here log and save chats without enabling it: the logger
  // reports this switch but does not apply it in logTransaction, so a caller has to ask first.
  char enabled = 1;
  ASSERT_EQ(S_OK, m_logger->isLoggingEnabled(LUM_MMS_ETransactionType_CHAT, &enabled));
  EXPECT_EQ(0, enabled);
  ASSERT_EQ(S_OK, m_logger->enableLogging(LUM_MMS_ETransactionType_CHAT, 1));
  ASSERT_EQ(S_OK, m_logger->isLoggingEnabled(LUM_MMS_ETransactionType_CHAT, &enabled));
  EXPECT_EQ(1, enabled);
  EXPECT_EQ(E_INVALIDARG, m_logger->logTransaction(LUM_MMS_ETransactionType(3), transaction));
}

// Text a peer or the user gave, whatever it holds, reaches the file (what XML cannot hold made
// a blank) and never stops it: the transaction after it is written too. An attribute name that
// cannot be an element is left out, the rest of its transaction kept.
TEST_F(History, HostileTextNeverStopsTheFile) {
  // The first value is split into two literals because a hex escape takes in every hex digit after
  // it: \x01b would be one character, not a control character followed by b. For line ends just
  // the part before them is compared, so their written form is left open.
  struct Case {
    const char *what;
    std::u16string name;
    std::u16string value;
    const char *written; // what the file holds of it; empty: the attribute is left out
  } cases[] = {
      {"a control character", u"Text", u"a\x01" u"b", "<Text>a b</Text>"},
      {"escape and bell", u"Text", u"\x1b[31m\x07", "<Text> [31m </Text>"},
      {"a non-character", u"Text", u"x\xFFFEy", "<Text>x y</Text>"},
      {"tab and line ends", u"Text", u"a\tb\r\nc", "<Text>a\tb"},
      {"markup", u"Text", u"</Text><Evil/>", "<Text>&lt;/Text&gt;&lt;Evil/&gt;</Text>"},
      {"a name with a blank", u"Te xt", u"lost", ""},
      {"a name starting with a digit", u"1Text", u"lost", ""},
      {"a name of slashes", u"/", u"lost", ""},
      {"a name with a control character", u"Te\x01xt", u"lost", ""},
  };
  ASSERT_EQ(S_OK, m_logger->setLogInterval(LUM_MMS_ELogInterval_DAILY));
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The rounds share one daily file that keeps growing, so a marker with its own number, mark1
    // to mark9, shows that this round's transaction was written. It travels in the same
    // transaction as the odd attribute and so also proves that the rest was kept.
    std::u16string marker = com::widen("mark" + std::to_string(++n));
    log(LUM_MMS_ETransactionType_STICKY_NOTE, {{c.name, c.value}, {u"Marker", marker}});
    save(LUM_MMS_ETransactionType_STICKY_NOTE);
    std::string text = read("Sticky Notes/2006-04-05.xml");
    EXPECT_NE(std::string::npos, text.find("<Marker>" + com::narrow(marker.c_str()) + "</Marker>")) << text;
    if (*c.written != 0) {
      EXPECT_NE(std::string::npos, text.find(c.written)) << text;
    }
    // "lost" is the value given with the names that cannot be elements. It must not turn up under
    // any other name either, and since the file accumulates, later rounds check the earlier ones
    // again.
    EXPECT_EQ(std::string::npos, text.find("lost"));
  }
  EXPECT_EQ(std::vector<std::string>{"2006-04-05.xml"}, files("Sticky Notes")) << "nothing left beside it";
}

// The file is written beside and put in place in one step: a reader that opened the old file
// reads all of it, and the name always holds a whole document.
TEST_F(History, ASaveReplacesTheFileInOneStep) {
  ASSERT_EQ(S_OK, m_logger->setLogInterval(LUM_MMS_ELogInterval_DAILY));
  log(LUM_MMS_ETransactionType_CHAT, {{u"Peer", u"first"}});
  save(LUM_MMS_ETransactionType_CHAT);
  std::string before = read("Chats/2006-04-05.xml");
  // Opened before the second save but read after it. Had the save rewritten the file in place,
  // this stream would see the new content; with a replacement it still reads the old document to
  // its end.
  std::ifstream reader(m_folder / "Chats" / "2006-04-05.xml", std::ios::binary);
  log(LUM_MMS_ETransactionType_CHAT, {{u"Peer", u"second"}});
  save(LUM_MMS_ETransactionType_CHAT);
  EXPECT_EQ(before, std::string((std::istreambuf_iterator<char>(reader)), {}));
  std::string after = read("Chats/2006-04-05.xml");
  EXPECT_NE(std::string::npos, after.find("second"));
  EXPECT_NE(std::string::npos, after.find("</ChatTransactionHistory>"));
  // An exact listing, so a working file left behind by a save would fail here.
  EXPECT_EQ(std::vector<std::string>{"2006-04-05.xml"}, files("Chats"));
}

} // namespace
