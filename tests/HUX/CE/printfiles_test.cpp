// The print-files pane over a stand-in of the printer sharing service: the filter built from
// file types the real service does not answer (it has its fixed list) and from a failing call,
// an unauthenticated host, a long host name and the pane as the user sees it. Its behaviour with
// the real services, the peers played, is tested in services/filepanes_peers_test.cpp.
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
// arrives there is no filter. (The real service's own nine types are checked with it.)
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

// An unauthenticated host (with security installed) is cleared without a word. (The other host
// checks run with the real services in services/filepanes_peers_test.cpp.)
TEST_F(PrintFiles, AnUnauthenticatedHostIsClearedSilently) {
  m_pane->openForPrinterHost(users({600}));
  addFiles({"p1.txt"});
  ASSERT_TRUE(m_pane->printButton().IsWindowEnabled());
  messages();
  setSecurity(true);
  auto info = printerPeer(600, u"Printer");
  info.eSecurityStatus = LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED;
  change(info);
  setSecurity(false);
  EXPECT_EQ(unsigned(CCEPrintFilesWnd::NoHost), m_pane->m_hHost);
  EXPECT_FALSE(m_pane->printButton().IsWindowEnabled());
  EXPECT_TRUE(replies().empty());
  EXPECT_EQ("(User not specified)", u8(m_pane->hostText()));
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
