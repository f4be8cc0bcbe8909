// The transfer status page fed the services' records directly: the statuses the real services'
// tests cannot bring about, a file that exists, a skipped file, a file the service could not
// open, the end of a transaction and what the strip hears, a received file's new name, and the
// page as the user sees it. The lines over the real services, the peers played, are tested in
// services/filepanes_peers_test.cpp.
#include "CCETransferStatusWnd.h"
#include "CEDirectoryTest.h"
#include "CEEventRecords.h"

#include <functional>
#include <memory>

namespace {

// Handles of their own: the user directory is the process's and outlives each test.
const unsigned int kAnn = 7207, kBo = 7208, kCy = 7209;

std::string utf8(const CString &text) { return win32::toUtf8(static_cast<LPCTSTR>(text)); }

LUM_MMS_TUserInfo peer(unsigned int id, const char16_t *name) {
  LUM_MMS_TUserInfo info{};
  info.nId = id;
  info.eStatus = LUM_MMS_EUserStatus_ONLINE;
  info.eSecurityStatus = LUM_MMS_ESecurityStatuses_AUTHENTICATED;
  std::u16string(name).copy(info.wszFriendlyName, std::char_traits<char16_t>::length(name));
  return info;
}

// A line as the list holds it: "first | second | done/total | percent | status | flags", the
// flags "S" started, "E" finished with an error colour, "C" cancel mark shown, "c" shown disabled.
std::string shown(const CProgressItemInfo &item) {
  std::string flags = std::string(item.bStarted ? "S" : "") + (item.bError ? "E" : "");
  if (item.nButtonImage == 6) flags += item.bButtonEnabled ? "C" : "c";
  return utf8(item.strText) + " | " + utf8(item.strSubText) + " | " + std::to_string(item.nDone) + "/" +
         std::to_string(item.nTotal) + " | " + std::to_string(item.nPercent) + " | " + utf8(item.strStatus) + " | " +
         flags;
}

// A parent that keeps what the page asks about a file that already exists.
std::vector<std::string> g_overwriteQueries;

LRESULT queryParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_FTS_OVERWRITEQUERY && wParam != 0) {
    const auto *query = reinterpret_cast<const CEOverwriteQueryRecord *>(wParam);
    g_overwriteQueries.push_back(std::to_string(query->hTransaction) + " " + std::to_string(query->hUser) + " " +
                                 utf8(query->folder) + " " + utf8(query->path));
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

class TransferStatus : public cetest::DirectoryTest {
protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    connect(CCEUserDirectory::instance());
    arrive(peer(kAnn, u"Ann"));
    arrive(peer(kBo, u"Bo"));
    arrive(peer(kCy, u"Cy"));
    showOwner();
    page = std::make_unique<CCETransferStatusWnd>();
    ASSERT_TRUE(page->Create(WS_VISIBLE, RECT{0, 0, 240, 170}, CWnd::FromHandle(m_owner), 1001));
    messages();
  }
  void TearDown() override {
    page.reset();
    DirectoryTest::TearDown();
  }
  void send(unsigned int transaction, std::vector<unsigned int> users, int files, int direction = 1) {
    std::vector<CString> paths(size_t(files), CString(TEXT("/docs/a.txt")));
    CETransferRecord record{&users, &paths, direction};
    page->SendMessage(WM_NEWFILETRANSFER, transaction, LPARAM(&record));
  }
  void print(unsigned int job, unsigned int host, int files) {
    std::vector<CString> paths(size_t(files), CString(TEXT("/docs/a.txt")));
    CEPrintJobRecord record{host, &paths};
    page->SendMessage(WM_NEWPRINTJOB, job, LPARAM(&record));
  }
  void fileStatus(unsigned int transaction, unsigned int user, LUM_FTS_EStatus status, int index = 0,
                  const char16_t *path = u"/docs/b.txt", unsigned int percent = 0) {
    auto *record = new CEFtsStatusRecord;
    record->hTransaction = transaction;
    record->hUser = user;
    record->nRequestIndex = index;
    record->wszOrigFileName = CERecordText(u"/received");
    record->wszCurrentFilePath = CERecordText(path);
    record->eStatus = status;
    record->uPercentDone = percent;
    page->SendMessage(WM_FTS_STATUS, WPARAM(record), 0);
  }
  void printStatus(unsigned int job, NEB_PSS_EPrintingStatus status, const char16_t *file = u"a.txt",
                   unsigned int percent = 0) {
    auto *record = new CEPssPrintingStatusRecord;
    record->hTransaction = job;
    record->eStatus = status;
    record->pwszFileName = CERecordText(file);
    record->nPercentDone = percent;
    page->SendMessage(WM_PSS_PRINTINGSTATUS, WPARAM(record), 0);
  }
  std::string line(int item) {
    CProgressItemInfo info;
    if (!page->progressList().getItem(item, info)) return "<none>";
    return shown(info);
  }
  void tick(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      uitest::Clock::advance(1000);
      uihost::pump();
    }
  }

  std::unique_ptr<CCETransferStatusWnd> page;
};

// The statuses that come of the mail program, of the question about a file that exists and of a
// put into a peer's folder, fed as the service's records. (The others run through the real
// service in services/filepanes_peers_test.cpp.)
TEST_F(TransferStatus, TheMailOverwriteAndFolderStatusesShowOnTheirLines) {
  using S = LUM_FTS_EStatus;
  const struct {
    std::vector<S> before; // with request index 2 of 3 for the statuses that start a file
    S status;
    int direction;
    std::string expected;
  } cases[] = {
      {{}, LUM_FTS_EStatus_ACCEPT_EMAIL, 1, "Queuing e-mail request... | to %s | 0/3 | 0 | Please wait... | C"},
      {{LUM_FTS_EStatus_ACCEPT_EMAIL}, LUM_FTS_EStatus_EMAIL_START, 1, "E-mailing files... | to %s | 0/3 | 0 |  | SC"},
      {{LUM_FTS_EStatus_ACCEPT_EMAIL, LUM_FTS_EStatus_EMAIL_START}, LUM_FTS_EStatus_EMAIL_FINISH, 1,
       "E-mailing files... | to %s | 0/3 | 0 | E-mail saved as a draft | S"},
      {{LUM_FTS_EStatus_START}, LUM_FTS_EStatus_FILE_EXIST, 0, "/docs/b.txt | from %s | 3/3 | 0 |  | SC"},
      {{LUM_FTS_EStatus_START}, LUM_FTS_EStatus_OVERWRITE_NO, 0, "/docs/b.txt | from %s | 3/3 | 0 | Transfer Complete | S"},
      {{LUM_FTS_EStatus_START}, LUM_FTS_EStatus_OVERWRITE_CANCEL, 0, "/docs/b.txt | from %s | 0/3 | 0 | Transfer Cancelled | SE"},
      {{}, LUM_FTS_EStatus_EMAIL_ERROR, 1, "Starting Transaction... | with %s | 0/3 | 0 | Error E-mailing Files | E"},
      {{}, LUM_FTS_EStatus_FOLDER_NO_ACCESS, 0, "Starting Transaction... | with %s | 0/3 | 0 | Access to Folder Denied | E"},
  };
  unsigned int transaction = 100;
  int item = 0;
  for (const auto &c : cases) {
    ++transaction;
    send(transaction, {kAnn}, 3, c.direction);
    for (S before : c.before) fileStatus(transaction, kAnn, before, 2);
    fileStatus(transaction, kAnn, c.status, 2, u"/docs/b.txt", 57);
    EXPECT_EQ(c.expected, line(item)) << "status " << int(c.status);
    ++item;
  }
  const std::vector<std::string> asked = messages();
  EXPECT_EQ(1, std::count_if(asked.begin(), asked.end(),
                             [](const std::string &m) { return m.rfind("WM_FTS_OVERWRITEQUERY ", 0) == 0; }))
      << "an existing file is asked about once";
}

TEST_F(TransferStatus, AFileThatExistsIsAskedAboutWithItsFolderAndPath) {
  g_overwriteQueries.clear();
  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = queryParentProc;
  windowClass.lpszClassName = TEXT("TransferStatusQueryParent");
  RegisterClass(&windowClass);
  const HWND parent = CreateWindowEx(0, TEXT("TransferStatusQueryParent"), TEXT(""), WS_POPUP, 0, 0, 240, 170, nullptr,
                                     nullptr, nullptr, nullptr);
  ::SetParent(page->m_hWnd, parent);
  send(45, {kAnn}, 1, 0);
  fileStatus(45, kAnn, LUM_FTS_EStatus_FILE_EXIST, 0, u"/received/b.txt");
  EXPECT_EQ(std::vector<std::string>{"45 " + std::to_string(kAnn) + " /received /received/b.txt"}, g_overwriteQueries);
  page.reset();
  DestroyWindow(parent);
}

TEST_F(TransferStatus, ASkippedFileShowsFileSkippedUnlessItWasTheLast) {
  send(41, {kAnn}, 3, 0);
  fileStatus(41, kAnn, LUM_FTS_EStatus_START, 0);
  fileStatus(41, kAnn, LUM_FTS_EStatus_OVERWRITE_NO);
  EXPECT_EQ("/docs/b.txt | from %s | 1/3 | 0 | File Skipped | S", line(0));
  fileStatus(41, kAnn, LUM_FTS_EStatus_START, 2);
  EXPECT_EQ("/docs/b.txt | from %s | 3/3 | 0 |  | SC", line(0)) << "the next file brings the mark back";
  fileStatus(41, kAnn, LUM_FTS_EStatus_OVERWRITE_NO);
  EXPECT_EQ("/docs/b.txt | from %s | 3/3 | 0 | Transfer Complete | S", line(0));
}

// The service leaves a file it could not open out of the offer and reports it without a
// transaction: the newest sending transaction naming that path ends on the error on every peer's
// line, never "Transfer Complete"; an older one with the same path, a receiving one and a report
// of a shared-folder get are left alone.
TEST_F(TransferStatus, AFileTheServiceCouldNotOpenEndsTheSendOnTheError) {
  const std::vector<CString> older{TEXT("/docs/gone.txt"), TEXT("/docs/old.txt")};
  const std::vector<CString> newer{TEXT("/docs/gone.txt"), TEXT("/docs/kept.txt")};
  const std::vector<unsigned int> cy{kCy}, annAndBo{kAnn, kBo};
  CETransferRecord first{&cy, &older, 1}, second{&annAndBo, &newer, 1}, incoming{&cy, &newer, 0};
  page->SendMessage(WM_NEWFILETRANSFER, 80, LPARAM(&first));
  page->SendMessage(WM_NEWFILETRANSFER, 81, LPARAM(&second));
  page->SendMessage(WM_NEWFILETRANSFER, 82, LPARAM(&incoming));
  const auto report = [&](char normal) {
    auto *record = new CEFtsSharedErrorRecord;
    record->eFileShareStatus = LUM_FTS_EFileShareStatus_FILES_IN_USE;
    record->hUID = 0xFFFFFFFF;
    record->nFiles = 1;
    record->fileNames.push_back(CERecordText(u"/docs/gone.txt"));
    record->bIsNormalFileTransfer = normal;
    page->SendMessage(WM_FTS_SHAREDFILE_ERROR, WPARAM(record), 0);
  };
  report(0);
  fileStatus(81, kAnn, LUM_FTS_EStatus_START, 0, u"/docs/kept.txt");
  fileStatus(81, kAnn, LUM_FTS_EStatus_FILE_FINISH);
  EXPECT_EQ("/docs/kept.txt | to %s | 1/2 | 0 | Transfer Complete | S", line(1)) << "a get's report names no send";
  report(1);
  for (unsigned int user : annAndBo) {
    fileStatus(81, user, LUM_FTS_EStatus_START, 0, u"/docs/kept.txt");
    fileStatus(81, user, LUM_FTS_EStatus_FILE_FINISH);
  }
  EXPECT_EQ("/docs/kept.txt | to %s | 1/2 | 0 | Error In Transfer | SE", line(1));
  EXPECT_EQ("/docs/kept.txt | to %s | 1/2 | 0 | Error In Transfer | SE", line(2));
  for (unsigned int transaction : {80u, 82u}) {
    fileStatus(transaction, kCy, LUM_FTS_EStatus_START, 1, u"/docs/old.txt");
    fileStatus(transaction, kCy, LUM_FTS_EStatus_FILE_FINISH);
  }
  EXPECT_EQ("/docs/old.txt | to %s | 2/2 | 0 | Transfer Complete | S", line(0)) << "the older send";
  EXPECT_EQ("/docs/old.txt | from %s | 2/2 | 0 | Transfer Complete | S", line(3)) << "the receiving line";
}

TEST_F(TransferStatus, ATransferToThreeUsersShowsThreeLinesThatGoTogetherAtItsEnd) {
  EXPECT_TRUE(page->idleText().IsWindowVisible());
  EXPECT_EQ("(No File or Printer Activity in Progress)", utf8([&] {
              CString text;
              page->idleText().GetWindowText(text);
              return text;
            }()));
  EXPECT_FALSE(page->progressList().IsWindowVisible());
  send(9, {kAnn, kBo, kCy}, 2);
  print(10, kBo, 1);
  EXPECT_EQ(4, page->progressList().getItemCount());
  EXPECT_EQ(std::vector<std::string>{"WM_ACTIVE_FTS 0 0"}, messages()) << "once, at the first line";
  EXPECT_TRUE(page->progressList().IsWindowVisible());
  EXPECT_FALSE(page->idleText().IsWindowVisible());
  fileStatus(9, kBo, LUM_FTS_EStatus_DENY);
  fileStatus(9, kAnn, LUM_FTS_EStatus_FINISH);
  EXPECT_EQ("Starting Transaction... | with %s | 0/2 | 0 | User Denied Request | E", line(1))
      << "a finished line lingers with its status";
  EXPECT_EQ(10, page->progressList().countdown(0));
  EXPECT_EQ(10, page->progressList().countdown(1));
  EXPECT_EQ(10, page->progressList().countdown(2));
  EXPECT_EQ(0, page->progressList().countdown(3)) << "the print job runs on";
  fileStatus(9, kAnn, LUM_FTS_EStatus_PROGRESS, 0, u"", 50);
  EXPECT_EQ(0u, [&] {
    CProgressItemInfo info;
    page->progressList().getItem(0, info);
    return info.nPercent;
  }()) << "an ended transaction's news changes nothing";
  tick(10);
  EXPECT_EQ(1, page->progressList().getItemCount()) << "all three go at once";
  printStatus(10, NEB_PSS_EPrintingStatus_FINISH);
  tick(9);
  EXPECT_TRUE(messages().empty());
  tick(1);
  EXPECT_TRUE(page->progressList().isEmpty());
  EXPECT_EQ(std::vector<std::string>{"WM_INACTIVE_FTS 0 0"}, messages()) << "once, at the last line";
  EXPECT_TRUE(page->idleText().IsWindowVisible());
  EXPECT_FALSE(page->progressList().IsWindowVisible());
}

// A received file saved under another name shows that name; the records that only end here are
// freed, and statuses of nothing this page shows change nothing.
TEST_F(TransferStatus, AReceivedFileSavedUnderAnotherNameAndStrayRecords) {
  auto *start = new CEFtsSharedTransStartRecord;
  start->hTransaction = 61;
  start->hSender = kCy;
  start->nFiles = 4;
  start->pFileInfos.resize(4);
  page->SendMessage(WM_FTS_SHAREDFILE_TRANS_START, WPARAM(start), 0);
  EXPECT_EQ("Starting Transaction... | with %s | 0/4 | 0 |  | C", line(0));
  fileStatus(61, kCy, LUM_FTS_EStatus_START, 0, u"/received/x.txt");
  EXPECT_EQ("/received/x.txt | from %s | 1/4 | 0 |  | SC", line(0)) << "a receiving line";
  CESaveAsRecord saved{61, kCy, CString(TEXT("/received/x.txt")), CString(TEXT("/received/y.txt"))};
  page->SendMessage(WM_FTS_FILESAVEASUPDATE, 0, LPARAM(&saved));
  EXPECT_EQ("/received/y.txt | from %s | 1/4 | 0 |  | SC", line(0));
  // the records that only end here, and statuses of nothing this page shows
  page->SendMessage(WM_FTS_QUERY, WPARAM(new CEFtsQueryRecord), 0);
  page->SendMessage(WM_FTS_SHAREDFILE_ERROR, WPARAM(new CEFtsSharedErrorRecord), 0);
  fileStatus(99, kCy, LUM_FTS_EStatus_DENY);
  fileStatus(61, kAnn, LUM_FTS_EStatus_DENY);
  printStatus(99, NEB_PSS_EPrintingStatus_REQUEST_DENIED);
  EXPECT_EQ("/received/y.txt | from %s | 1/4 | 0 |  | SC", line(0));
  EXPECT_EQ(1, page->progressList().getItemCount());
}

TEST_F(TransferStatus, TheStatusTabWithARunningAFinishedAndAFailedLine) {
  page->MoveWindow(0, 0, 240, 170);
  send(1, {kAnn}, 3);
  fileStatus(1, kAnn, LUM_FTS_EStatus_START, 1, u"holiday.jpg");
  fileStatus(1, kAnn, LUM_FTS_EStatus_PROGRESS, 1, u"", 40);
  send(2, {kBo}, 1);
  fileStatus(2, kBo, LUM_FTS_EStatus_START, 0, u"notes.txt");
  fileStatus(2, kBo, LUM_FTS_EStatus_FILE_FINISH);
  print(3, kCy, 1);
  printStatus(3, NEB_PSS_EPrintingStatus_FILE_TRANSFER_STARTED, u"report.doc");
  printStatus(3, NEB_PSS_EPrintingStatus_CONNECTION_ERROR);
  uihost::pump();
  uitest::expectGolden(uihost::captureWindow(page->m_hWnd), "transfer_status_lines", true);
}

} // namespace
