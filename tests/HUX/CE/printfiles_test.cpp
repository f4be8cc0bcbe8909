// The print-files pane: the filter built from the printer's file types, the fixed limit of five
// files, the host's checks (none, offline, no longer sharing, unauthenticated), the chooser,
// the keep flag, Print and Close.
#include "CCEPrintFilesWnd.h"
#include "CEDirectoryTest.h"
#include "GuiTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using cetest::peerRecord;
using Lines = std::vector<std::string>;

std::string u8(const CString &value) { return win32::toUtf8(static_cast<const TCHAR *>(value)); }
CString wide(const std::string &utf8) { return CString(win32::toUtf16(utf8)); }

Lines linesOf(const CStringArray &array) {
  Lines out;
  for (INT_PTR at = 0; at < array.GetSize(); ++at) out.push_back(u8(array[at]));
  return out;
}

// A printer sharing service that answers its file types as the service does: each string and
// the array from the COM task allocator, or a failure.
class TypesPrinter : public CeStub_NEB_PSS_IService {
public:
  std::vector<std::u16string> types;
  bool fails = false;
  STDMETHODIMP QueryInterface(REFIID, void **object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP getSupportedFileTypes(int *count, LPWSTR **names) override {
    *count = 0;
    *names = nullptr;
    if (fails) return E_FAIL;
    *count = int(types.size());
    *names = static_cast<LPWSTR *>(::CoTaskMemAlloc(sizeof(LPWSTR) * (types.size() + 1)));
    for (size_t at = 0; at < types.size(); ++at) {
      (*names)[at] = static_cast<LPWSTR>(::CoTaskMemAlloc((types[at].size() + 1) * sizeof(WCHAR)));
      std::copy(types[at].begin(), types[at].end(), (*names)[at]);
      (*names)[at][types[at].size()] = 0;
    }
    return S_OK;
  }
};

LUM_MMS_TUserInfo printerPeer(unsigned hUser, const char16_t *name,
                              LUM_MMS_EUserStatus status = LUM_MMS_EUserStatus_ONLINE, char sharing = 1) {
  LUM_MMS_TUserInfo info = peerRecord(hUser, name, status);
  info.bPrinterSharingEnabled = sharing;
  return info;
}

class PrintFiles : public cetest::DirectoryTest {
protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    connect(CCEUserDirectory::instance());
    showOwner();
    arrive(printerPeer(600, u"Printer"));
    arrive(printerPeer(601, u"Other printer"));
    arrive(printerPeer(602, u"No printer", LUM_MMS_EUserStatus_ONLINE, 0));
    docs = home.documentsDir();
    fs::create_directories(docs);
    for (int n = 1; n <= 7; ++n) std::ofstream(docs / ("p" + std::to_string(n) + ".txt")) << "page " << n;
    printer.types = {u"txt"};
    m_pane = std::make_unique<CCEPrintFilesWnd>();
    ASSERT_TRUE(m_pane->Create(WS_BORDER, RECT{0, 0, 240, 268}, CWnd::FromHandle(m_owner), 1004));
    m_pane->SendMessage(WM_COMPTR_NOTIFY, 6, reinterpret_cast<LPARAM>(&printer));
    m_pane->ShowWindow(SW_SHOW);
    uihost::pump();
    messages();
  }
  void TearDown() override {
    if (m_pane) m_pane->DestroyWindow();
    m_pane.reset();
    DirectoryTest::TearDown();
  }
  static CDWordArray users(std::initializer_list<unsigned> handles) {
    CDWordArray out;
    for (unsigned h : handles) out.Add(h);
    return out;
  }
  Lines files() {
    CStringArray paths;
    m_pane->listedPaths(paths);
    Lines names;
    for (const std::string &path : linesOf(paths)) names.push_back(fs::path(path).filename().string());
    return names;
  }
  Lines replies() {
    Lines found;
    for (const std::string &line : messages())
      if (line.rfind("WM_PRINTFILEDIALOGREPLY", 0) == 0 || line.rfind("WM_PSS_NOTSHARINGPRINTER", 0) == 0 ||
          line.rfind("WM_ALERT_MAXIMUMCOUNT", 0) == 0)
        found.push_back(line);
    return found;
  }
  void press(CWnd &button, UINT id) {
    m_pane->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(button.m_hWnd));
    uihost::pump();
  }
  // Chooses the files by name in the dialog Add Files opens (in the documents folder).
  void addFiles(const Lines &names) {
    std::string typed;
    for (const std::string &name : names) typed += "\"" + name + "\" ";
    guitest::ModalScript script({[&](HWND dialog) {
      ::SetWindowText(::GetDlgItem(dialog, 1006), wide(typed));
      uihost::pump();
      guitest::pressButton(dialog, IDOK);
    }});
    press(m_pane->addFilesButton(), 1021);
    EXPECT_TRUE(script.finished());
  }
  void change(const LUM_MMS_TUserInfo &info) {
    arrive(info);
    m_pane->SendMessage(WM_USER_INFOCHANGE, info.nId, 1);
    uihost::pump();
  }

  TypesPrinter printer;
  fs::path docs;
  std::unique_ptr<CCEPrintFilesWnd> m_pane;
};

// The filter: all the printer's types first, then one entry per type, lower case without its
// leading dot; a failed call leaves the first entry with no pattern; before the service
// arrives there is no filter.
TEST_F(PrintFiles, TheFilterComesFromThePrintersTypes) {
  CCEPrintFilesWnd fresh;
  EXPECT_TRUE(fresh.m_strFilter.IsEmpty());
  const struct {
    std::vector<std::u16string> types;
    bool fails;
    const char *filter;
  } cases[] = {
      {{u"doc", u".TXT"}, false, "All Valid File Types|*.doc; *.txt|DOC Files (*.doc)|*.doc|TXT Files (*.txt)|*.txt||"},
      {{u".PDF"}, false, "All Valid File Types|*.pdf|PDF Files (*.pdf)|*.pdf||"},
      {{}, false, "All Valid File Types|||"},
      {{u"doc"}, true, "All Valid File Types|||"},
  };
  for (const auto &c : cases) {
    printer.types = c.types;
    printer.fails = c.fails;
    m_pane->SendMessage(WM_COMPTR_NOTIFY, 6, reinterpret_cast<LPARAM>(&printer));
    EXPECT_EQ(c.filter, u8(m_pane->m_strFilter));
  }
}

// Seven chosen files add five; Add Files is then disabled and nothing is told to the frame.
TEST_F(PrintFiles, SevenChosenAddFive) {
  m_pane->openForPrinterHost(users({600}));
  addFiles({"p1.txt", "p2.txt", "p3.txt", "p4.txt", "p5.txt", "p6.txt", "p7.txt"});
  EXPECT_EQ((Lines{"p1.txt", "p2.txt", "p3.txt", "p4.txt", "p5.txt"}), files());
  EXPECT_FALSE(m_pane->addFilesButton().IsWindowEnabled());
  EXPECT_TRUE(m_pane->printButton().IsWindowEnabled());
  EXPECT_TRUE(replies().empty());
}

// The host's checks as the directory changes: offline disables Print and keeps the host; no
// longer sharing clears it, told to the frame only while the pane is seen; unauthenticated
// (with security) clears it without a word. No host shows "(User not specified)".
TEST_F(PrintFiles, TheHostsChecks) {
  const struct {
    const char *name;
    LUM_MMS_TUserInfo change;
    bool visible;
    bool security;
    unsigned host;
    bool print;
    Lines told;
  } cases[] = {
      {"offline", printerPeer(600, u"Printer", LUM_MMS_EUserStatus_OFFLINE), true, false, 600, false, {}},
      {"away", printerPeer(600, u"Printer", LUM_MMS_EUserStatus_AWAY), true, false, 600, true, {}},
      {"sharing ends", printerPeer(600, u"Printer", LUM_MMS_EUserStatus_ONLINE, 0), true, false,
       CCEPrintFilesWnd::NoHost, false, {"WM_PSS_NOTSHARINGPRINTER 600 0"}},
      {"sharing ends unseen", printerPeer(600, u"Printer", LUM_MMS_EUserStatus_ONLINE, 0), false, false,
       CCEPrintFilesWnd::NoHost, false, {}},
      {"unauthenticated", [] {
         auto info = printerPeer(600, u"Printer");
         info.eSecurityStatus = LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED;
         return info;
       }(), true, true, CCEPrintFilesWnd::NoHost, false, {}},
  };
  for (const auto &c : cases) {
    setSecurity(false);
    arrive(printerPeer(600, u"Printer"));
    m_pane->ShowWindow(SW_SHOW);
    m_pane->openForPrinterHost(users({600}));
    if (files().empty()) addFiles({"p1.txt"});
    ASSERT_TRUE(m_pane->printButton().IsWindowEnabled()) << c.name;
    messages();
    setSecurity(c.security);
    if (!c.visible) m_pane->ShowWindow(SW_HIDE);
    change(c.change);
    EXPECT_EQ(c.host, m_pane->m_hHost) << c.name;
    EXPECT_EQ(c.print, m_pane->printButton().IsWindowEnabled() != FALSE) << c.name;
    EXPECT_EQ(c.told, replies()) << c.name;
    EXPECT_EQ(c.host == CCEPrintFilesWnd::NoHost ? "(User not specified)" : "Printer", u8(m_pane->hostText())) << c.name;
  }
  setSecurity(false);
  m_pane->ShowWindow(SW_SHOW);
  m_pane->openForPrinterHost(CDWordArray());
  EXPECT_EQ(CCEPrintFilesWnd::NoHost, m_pane->m_hHost);
  EXPECT_EQ("(User not specified)", u8(m_pane->hostText()));
  addFiles({"p2.txt"});
  EXPECT_FALSE(m_pane->printButton().IsWindowEnabled());
  m_pane->openForPrinterHost(users({602}));
  EXPECT_EQ(CCEPrintFilesWnd::NoHost, m_pane->m_hHost) << "a peer that does not share its printer";
  EXPECT_EQ((Lines{"WM_PSS_NOTSHARINGPRINTER 602 0"}), replies());
}

// The chooser names the host; Print takes the host and the files in list order; the keep flag
// keeps both once; Close is told too.
TEST_F(PrintFiles, ChooserPrintKeepAndClose) {
  m_pane->openForPrinterHost(CDWordArray());
  guitest::ModalScript script({[&](HWND dialog) {
    uihost::pump();
    auto &list = *static_cast<NEB_CListCtrl *>(CWnd::FromHandle(::GetDlgItem(dialog, 1000)));
    for (int i = 0; i < list.getItemCount(); ++i)
      if (reinterpret_cast<const LUM_MMS_TUserInfo *>(list.getItemData(i))->nId == 601)
        list.setItemState(i, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
    guitest::pressButton(dialog, IDOK);
  }});
  press(m_pane->chooseHostButton(), 1040);
  ASSERT_TRUE(script.finished());
  EXPECT_EQ(601u, m_pane->m_hHost);
  EXPECT_EQ("Other printer", u8(m_pane->hostText()));
  addFiles({"p3.txt", "p1.txt"});
  press(m_pane->printButton(), 1180);
  EXPECT_EQ((Lines{"WM_PRINTFILEDIALOGREPLY 1180 0"}), replies());
  EXPECT_EQ((Lines{(docs / "p3.txt").string(), (docs / "p1.txt").string()}), linesOf(m_pane->m_aFiles));

  m_pane->m_bKeepContents = TRUE;
  m_pane->openForPrinterHost(users({600}));
  EXPECT_FALSE(m_pane->m_bKeepContents);
  EXPECT_EQ(601u, m_pane->m_hHost);
  EXPECT_EQ((Lines{"p3.txt", "p1.txt"}), files());
  m_pane->openForPrinterHost(users({600}));
  EXPECT_EQ(600u, m_pane->m_hHost);
  EXPECT_TRUE(files().empty());
  press(m_pane->closeButton(), 1018);
  EXPECT_EQ((Lines{"WM_PRINTFILEDIALOGREPLY 1018 0"}), replies());
}

// A host's name too long for the field ends in "..." between whole characters: no half of a
// character outside the basic plane is left before the dots.
TEST_F(PrintFiles, ALongHostNameEndsBetweenCharacters) {
  std::u16string name;
  for (int i = 0; i < 30; ++i) name += u"\U0001F600";
  arrive(printerPeer(610, name.c_str()));
  m_pane->openForPrinterHost(users({610}));
  const std::u16string shown = win32::toUtf16(u8(m_pane->fittedHostName()));
  ASSERT_GT(shown.size(), 3u);
  EXPECT_EQ(u"...", shown.substr(shown.size() - 3));
  const std::u16string kept = shown.substr(0, shown.size() - 3);
  EXPECT_LT(kept.size(), name.size());
  EXPECT_EQ(name.substr(0, kept.size()), kept);
  EXPECT_EQ(0u, kept.size() % 2) << "a character cut in half";
}

// The pane as the user sees it: a host and two files.
TEST_F(PrintFiles, Golden) {
  m_pane->openForPrinterHost(users({600}));
  addFiles({"p1.txt", "p2.txt"});
  ::SetFocus(nullptr);
  uihost::pump();
  uitest::expectGolden(uihost::captureScreen(), "print_files", true);
}

} // namespace
