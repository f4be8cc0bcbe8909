// The File Transfer and History pages against the real services: what each reads, refuses and
// writes.
#include "OptionsTest.h"

#include "GuiTest.h"
#include "TempDir.h"
#include "ppFTSOptions.h"
#include "ppTransactionHistoryOptions.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using optionstest::OptionsFixture;
using optionstest::click;
using optionstest::itemText;
using optionstest::setText;
namespace fs = std::filesystem;

using guitest::ModalScript;
using guitest::pressButton;

namespace {

using F = CppFTSOptions;
using H = CppTransactionHistoryOptions;

// The service keeps folders with a closing separator.
std::string folderText(const CString &folder) {
  std::string text = static_cast<LPCTSTR>(folder);
  while (text.size() > 1 && text.back() == '/')
    text.pop_back();
  return text;
}

struct TransferValues {
  CString folder;
  char compression = 0;
  unsigned timeout = 0;
  char email = 0;
};

struct HistoryValues {
  int stickyNotes = 0, chats = 0, fileTransfers = 0;
  CString folder;
  LUM_MMS_ELogInterval interval = LUM_MMS_ELogInterval_DAILY;
};

class OptionsTransferPages : public OptionsFixture {
protected:
  void TearDown() override {
    if (m_saved && m_engine != nullptr) {
      m_engine->getGSI()->setFileTransferOptions(m_transfer.folder, m_transfer.compression, int(m_transfer.timeout),
                                                 m_transfer.email);
      char flags[] = {char(m_history.stickyNotes), char(m_history.chats), char(m_history.fileTransfers)};
      m_engine->getGSI()->setHistoryOptions(&flags[0], &flags[1], &flags[2], m_history.folder, m_history.interval);
    }
    section("General").deletePreference("EnforceEmailSupportOff");
    OptionsFixture::TearDown();
  }
  bool startPages() {
    if (!startOptions())
      return false;
    m_transfer = transfer();
    m_history = history();
    m_saved = true;
    return true;
  }
  TransferValues transfer() {
    TransferValues v;
    m_engine->getGSI()->getFileTransferOptions(v.folder, v.compression, v.timeout, v.email);
    return v;
  }
  void storeTransfer(const std::string &folder, char compression, int timeout, char email) {
    m_engine->getGSI()->setFileTransferOptions(folder.c_str(), compression, timeout, email);
  }
  HistoryValues history() {
    HistoryValues v;
    m_engine->getGSI()->getHistoryOptions(v.stickyNotes, v.chats, v.fileTransfers, v.folder, v.interval);
    return v;
  }
  void storeHistory(char sticky, char chats, char transfers, const std::string &folder,
                    LUM_MMS_ELogInterval interval) {
    char flags[] = {sticky, chats, transfers};
    m_engine->getGSI()->setHistoryOptions(&flags[0], &flags[1], &flags[2], folder.c_str(), interval);
  }

  testsupport::TempDir m_temp;
  bool m_saved = false;
  TransferValues m_transfer;
  HistoryValues m_history;
};

const char kMissing[] = "Location does not exist: The file location does not exist. Would you like to create it?";

// ---- File Transfer ----

// A missing folder: Yes makes every level and stores it; No puts the stored folder back and
// keeps the sheet on the page; a folder that cannot be made, an empty one and one longer than
// the service takes are refused, and a refusal writes nothing.
TEST_F(OptionsTransferPages, FileTransferFolderChecks) {
  ASSERT_TRUE(startPages());
  const fs::path stored = m_temp.path() / "received";
  fs::create_directories(stored);
  storeTransfer(stored.string(), 0, 60, 0);
  open();
  HWND page = show(options::Row_FileTransfer);
  ASSERT_NE(nullptr, page);
  EXPECT_EQ(stored.string(), folderText(itemText(page, F::ID_FOLDER).c_str()));
  EXPECT_EQ("60", itemText(page, F::ID_TIMEOUT));
  EXPECT_FALSE(applyEnabled());

  // No: the stored folder is back, nothing made, nothing written
  const fs::path deep = m_temp.path() / "a" / "b" / "c";
  setText(page, F::ID_FOLDER, deep.string());
  click(page, F::ID_COMPRESSION);
  m_yesNoAnswer = IDNO;
  EXPECT_FALSE(apply());
  EXPECT_EQ((std::vector<std::string>{kMissing}), boxTexts());
  EXPECT_EQ(stored.string(), folderText(itemText(page, F::ID_FOLDER).c_str()));
  EXPECT_FALSE(fs::exists(m_temp.path() / "a"));
  EXPECT_EQ(0, transfer().compression);
  EXPECT_EQ("File Transfer", activeCaption());

  // refusals that write nothing
  std::ofstream(m_temp.path() / "plain") << "x";
  const struct {
    std::string folder;
    std::vector<std::string> boxes;
  } refused[] = {
      {"", {"My Received files location: Please fill in a file location."}},
      {(m_temp.path() / std::string(260, 'x')).string().substr(0, 260),
       {"My Received files location: The file location is too long. Please choose one of at most 259 characters."}},
      {(m_temp.path() / "plain" / "sub").string(),
       {kMissing, "Marvane: Unable to create location. Please enter a different one."}},
  };
  m_yesNoAnswer = IDYES;
  for (const auto &r : refused) {
    setText(page, F::ID_FOLDER, r.folder);
    EXPECT_FALSE(apply()) << r.folder;
    EXPECT_EQ(r.boxes, boxTexts()) << r.folder;
    EXPECT_EQ(stored.string(), folderText(transfer().folder)) << r.folder;
    EXPECT_EQ(0, transfer().compression);
  }

  // Yes: every level is made and the folder stored with the compression
  setText(page, F::ID_FOLDER, deep.string());
  EXPECT_FALSE(apply());
  EXPECT_EQ((std::vector<std::string>{kMissing}), boxTexts());
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_EQ(deep.string(), folderText(transfer().folder));
  EXPECT_EQ(1, transfer().compression);

  // the limit of 259 counts characters: a folder of 259 two-byte characters passes, one more is
  // refused
  const auto characters = [](const std::string &text) {
    return std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  };
  std::string part;
  for (int i = 0; i < 100; ++i)
    part += "\xC3\xA9"; // e acute: one character, two bytes
  std::string wide = m_temp.path().string();
  while (characters(wide) + 101 <= 259)
    wide += "/" + part;
  while (characters(wide) < 259)
    wide += "\xC3\xA9";
  ASSERT_GT(wide.size(), 259u);
  setText(page, F::ID_FOLDER, wide + "\xC3\xA9");
  EXPECT_FALSE(apply());
  EXPECT_EQ((std::vector<std::string>{"My Received files location: The file location is too long. Please choose one of "
                                      "at most 259 characters."}),
            boxTexts());
  setText(page, F::ID_FOLDER, wide);
  EXPECT_FALSE(apply()); // the question only
  EXPECT_EQ((std::vector<std::string>{kMissing}), boxTexts());
  EXPECT_TRUE(fs::is_directory(wide));
  EXPECT_EQ(wide, folderText(transfer().folder));
}

// The client shuts down while the page's box is open (the session ends): the facade is freed
// inside the box's loop, and the page's Apply goes on after it without touching the freed
// facade (under AddressSanitizer a use of it ends the run); nothing is stored.
TEST_F(OptionsTransferPages, ShutdownInsideThePagesBoxLeavesTheFacadeAlone) {
  ASSERT_TRUE(startPages());
  open();
  HWND page = show(options::Row_FileTransfer);
  ASSERT_NE(nullptr, page);
  const fs::path missing = m_temp.path() / "new" / "folder";
  setText(page, F::ID_FOLDER, missing.string());
  bool shutDown = false;
  m_onBox = [&] {
    if (shutDown)
      return;
    shutDown = true;
    // what the test changed goes back while the services still live; then they go
    restore();
    m_saved = false;
    m_engine->destroyServices();
  };
  m_yesNoAnswer = IDYES;
  apply();
  EXPECT_TRUE(shutDown);
  EXPECT_EQ(nullptr, CGSI::existing());
  EXPECT_EQ((std::vector<std::string>{kMissing}), boxTexts());
  m_onBox = nullptr;
}

// 5 and 300 pass; 4, 301 and a non-number are refused and write nothing, the folder included.
TEST_F(OptionsTransferPages, FileTransferTimeoutRange) {
  ASSERT_TRUE(startPages());
  const fs::path stored = m_temp.path() / "in";
  const fs::path other = m_temp.path() / "other";
  fs::create_directories(stored);
  fs::create_directories(other);
  storeTransfer(stored.string(), 1, 60, 0);
  open();
  HWND page = show(options::Row_FileTransfer);
  ASSERT_NE(nullptr, page);
  const struct {
    const char *typed;
    bool accepted;
  } cases[] = {{"5", true}, {"300", true}, {"4", false}, {"301", false}, {"", false}};
  for (const auto &c : cases) {
    setText(page, F::ID_FOLDER, other.string());
    setText(page, F::ID_TIMEOUT, c.typed);
    EXPECT_EQ(c.accepted, apply()) << c.typed;
    if (c.accepted) {
      EXPECT_EQ(unsigned(std::atoi(c.typed)), transfer().timeout);
      EXPECT_EQ(other.string(), folderText(transfer().folder));
      storeTransfer(stored.string(), 1, 60, 0);
    } else {
      EXPECT_EQ((std::vector<std::string>{"Problem with Timeout Value: Timeouts need to be larger than 5 seconds "
                                          "and less than or equal to 300 seconds."}),
                boxTexts())
          << c.typed;
      EXPECT_EQ(60u, transfer().timeout) << c.typed;
      EXPECT_EQ(stored.string(), folderText(transfer().folder)) << c.typed;
    }
  }
}

// Ticking the e-mail box shows the reminder, clearing it does not; the value is stored.
TEST_F(OptionsTransferPages, FileTransferEmailReminder) {
  ASSERT_TRUE(startPages());
  fs::create_directories(m_temp.path() / "in");
  storeTransfer((m_temp.path() / "in").string(), 1, 60, 0);
  open();
  HWND page = show(options::Row_FileTransfer);
  ASSERT_NE(nullptr, page);
  EXPECT_TRUE(enabled(page, F::ID_EMAIL));
  clearBoxes();
  click(page, F::ID_EMAIL);
  EXPECT_EQ((std::vector<std::string>{"Enable E-mail Support: Please ensure that the e-mail address specified on "
                                      "the My Information tab is correct.  This is the e-mail account used to send "
                                      "files."}),
            boxTexts());
  EXPECT_TRUE(applyEnabled());
  EXPECT_TRUE(apply());
  EXPECT_EQ(1, transfer().email);
  click(page, F::ID_EMAIL);
  EXPECT_TRUE(boxTexts().empty());
  EXPECT_TRUE(apply());
  EXPECT_EQ(0, transfer().email);
}

// EnforceEmailSupportOff "1": the box is shown disabled and its stored value written back.
TEST_F(OptionsTransferPages, FileTransferEnforcedEmailOffKeepsTheStoredValue) {
  setPreference("General", "EnforceEmailSupportOff", "1");
  ASSERT_TRUE(startPages());
  const fs::path stored = m_temp.path() / "in";
  fs::create_directories(stored);
  storeTransfer(stored.string(), 1, 60, 1);
  open();
  HWND page = show(options::Row_FileTransfer);
  ASSERT_NE(nullptr, page);
  EXPECT_TRUE(visible(page, F::ID_EMAIL));
  EXPECT_FALSE(enabled(page, F::ID_EMAIL));
  EXPECT_TRUE(checked(page, F::ID_EMAIL));
  setText(page, F::ID_TIMEOUT, "90");
  EXPECT_TRUE(apply());
  EXPECT_EQ(90u, transfer().timeout);
  EXPECT_EQ(1, transfer().email);
}

// The page as drawn, with a fixed folder text (the test's folder differs between runs).
TEST_F(OptionsTransferPages, FileTransferGolden) {
  ASSERT_TRUE(startPages());
  fs::create_directories(m_temp.path() / "in");
  storeTransfer((m_temp.path() / "in").string(), 1, 120, 0);
  m_window->ShowWindow(SW_HIDE);
  CpsOptions &sheet = open();
  HWND page = show(options::Row_FileTransfer);
  ASSERT_NE(nullptr, page);
  setText(page, F::ID_FOLDER, "/home/tester/Received Files");
  maintest::expectClientGolden(sheet.GetSafeHwnd(), "options_file_transfer");
}

// ---- History ----

// The three flags show independently; the check boxes and the interval leave Apply disabled,
// and OK stores them; a browsed folder marks the page modified and is stored.
TEST_F(OptionsTransferPages, HistoryShowsAndStoresItsValues) {
  m_transactionLog = "1";
  ASSERT_TRUE(startPages());
  const fs::path base = m_temp.path() / "history";
  const fs::path inner = base / "inner";
  fs::create_directories(inner);
  storeHistory(0, 1, 0, inner.string(), LUM_MMS_ELogInterval_MONTHLY);
  open();
  HWND page = show(options::Row_History);
  ASSERT_NE(nullptr, page);
  EXPECT_FALSE(checked(page, H::ID_STICKY_NOTES));
  EXPECT_TRUE(checked(page, H::ID_CHATS));
  EXPECT_FALSE(checked(page, H::ID_FILE_TRANSFERS));
  EXPECT_EQ(inner.string(), folderText(itemText(page, H::ID_FOLDER).c_str()));
  EXPECT_EQ(2, int(::SendDlgItemMessage(page, H::ID_INTERVAL, CB_GETCURSEL, 0, 0)));

  click(page, H::ID_STICKY_NOTES);
  click(page, H::ID_CHATS);
  dialogtest::choose(page, H::ID_INTERVAL, 1);
  EXPECT_FALSE(applyEnabled());

  // the browser opens on the stored folder inside its parent; Up shows the parent's parent
  {
    ModalScript script({[](HWND dialog) { pressButton(dialog, 0x3744); }, // Up
                        [](HWND dialog) { pressButton(dialog, IDOK); }});
    ::SendMessage(page, WM_COMMAND, MAKEWPARAM(H::ID_BROWSE, BN_CLICKED), LPARAM(::GetDlgItem(page, H::ID_BROWSE)));
    EXPECT_TRUE(script.finished());
  }
  EXPECT_EQ(m_temp.path().string(), folderText(itemText(page, H::ID_FOLDER).c_str()));
  EXPECT_TRUE(applyEnabled());

  HistoryValues before = history();
  EXPECT_EQ(0, before.stickyNotes);
  m_sheet->PressButton(PSBTN_OK);
  pump();
  const HistoryValues after = history();
  EXPECT_EQ(1, after.stickyNotes);
  EXPECT_EQ(0, after.chats);
  EXPECT_EQ(0, after.fileTransfers);
  EXPECT_EQ(LUM_MMS_ELogInterval_WEEKLY, after.interval);
  EXPECT_EQ(m_temp.path().string(), folderText(after.folder));
}

} // namespace
