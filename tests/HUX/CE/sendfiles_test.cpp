// The send-files pane: the recipient and file limits, the case-blind duplicate check, the file
// dialog's choice with a path too long for the services, the directory's changes, taps on the
// empty lists, the keep flag, the own vCard and Send.
#include "CCESendFilesWnd.h"
#include "CEDirectoryTest.h"
#include "GuiTest.h"
#include "NEB_CMessageBox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;
using cetest::peerRecord;
using Lines = std::vector<std::string>;

std::string u8(const CString &value) { return win32::toUtf8(static_cast<const TCHAR *>(value)); }
CString wide(const std::string &utf8) { return CString(win32::toUtf16(utf8)); }

CDWordArray handles(unsigned first, unsigned count) {
  CDWordArray out;
  for (unsigned h = first; h < first + count; ++h) out.Add(h);
  return out;
}
std::vector<unsigned> listOf(const CDWordArray &array) {
  std::vector<unsigned> out;
  for (INT_PTR at = 0; at < array.GetSize(); ++at) out.push_back(unsigned(array[at]));
  return out;
}
Lines linesOf(const CStringArray &array) {
  Lines out;
  for (INT_PTR at = 0; at < array.GetSize(); ++at) out.push_back(u8(array[at]));
  return out;
}

// A membership service that knows the own vCard's path (empty: no card).
class CardMembership : public cetest::FakeMembership {
public:
  std::u16string card;
  STDMETHODIMP getMyVCardFileName(LPWSTR *name) override {
    calls.push_back("getMyVCardFileName");
    *name = static_cast<LPWSTR>(::CoTaskMemAlloc((card.size() + 1) * sizeof(WCHAR)));
    std::copy(card.begin(), card.end(), *name);
    (*name)[card.size()] = 0;
    return S_OK;
  }
};

class SendFiles : public cetest::DirectoryTest {
protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    connect(CCEUserDirectory::instance());
    showOwner();
    for (unsigned h = 500; h < 515; ++h) arrive(peerRecord(h, u"Peer"));
    docs = home.documentsDir();
    fs::create_directories(docs);
    for (int n = 1; n <= 12; ++n) std::ofstream(docs / ("f" + std::to_string(n) + ".txt")) << "file " << n;
    CCEUIContext::instance().m_strLastFolder = wide(docs.string());
    m_pane = std::make_unique<CCESendFilesWnd>();
    ASSERT_TRUE(m_pane->Create(WS_BORDER, RECT{0, 0, 240, 268}, CWnd::FromHandle(m_owner), 1003));
    m_pane->SendMessage(WM_COMPTR_NOTIFY, 2, reinterpret_cast<LPARAM>(&cards));
    m_pane->ShowWindow(SW_SHOW);
    uihost::pump();
    messages();
  }
  void TearDown() override {
    if (m_pane) m_pane->DestroyWindow();
    m_pane.reset();
    DirectoryTest::TearDown();
  }
  std::vector<unsigned> listed() { return listOf(m_pane->listedHandles()); }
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
      if (line.rfind("WM_ALERT_MAXIMUMCOUNT", 0) == 0 || line.rfind("WM_FILEDIALOGREPLY", 0) == 0) found.push_back(line);
    return found;
  }
  void press(CWnd &button, UINT id) {
    m_pane->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(button.m_hWnd));
    uihost::pump();
  }
  // Chooses the files by name in the dialog Add Files opens (in the last folder); a box shown
  // after it (the long path's) is read and closed.
  void addFiles(const Lines &names, std::string *box = nullptr) {
    std::string typed;
    for (const std::string &name : names) typed += "\"" + name + "\" ";
    std::vector<std::function<void(HWND)>> steps{[&](HWND dialog) {
      ::SetWindowText(::GetDlgItem(dialog, 1006), wide(typed));
      uihost::pump();
      guitest::pressButton(dialog, IDOK);
    }};
    if (box != nullptr)
      steps.push_back([box](HWND shown) {
        if (auto *messageBox = dynamic_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(shown)))
          *box = u8(messageBox->text());
        guitest::pressButton(shown, IDOK);
      });
    guitest::ModalScript script(steps);
    press(m_pane->addFilesButton(), 1021);
    EXPECT_TRUE(script.finished());
  }
  static void tap(CWnd &control) {
    CRect r;
    control.GetWindowRect(&r);
    uitest::Clock::advance(1000);
    uitest::Input::click(r.CenterPoint().x, r.CenterPoint().y);
    uihost::pump();
  }

  CardMembership cards;
  fs::path docs;
  std::unique_ptr<CCESendFilesWnd> m_pane;
};

// Opening for more users than the limit lists the first ten in order and tells the frame once;
// Add Users is then disabled.
TEST_F(SendFiles, TwelveUsersListTenAndAlertOnce) {
  m_pane->openForUsers(handles(500, 12));
  EXPECT_EQ(listOf(handles(500, 10)), listed());
  EXPECT_EQ((Lines{"WM_ALERT_MAXIMUMCOUNT 4 0"}), replies());
  EXPECT_FALSE(m_pane->addUsersButton().IsWindowEnabled());
  EXPECT_FALSE(m_pane->sendButton().IsWindowEnabled()) << "no file yet";
  m_pane->openForUsers(handles(500, 10));
  EXPECT_TRUE(replies().empty());
}

// The file limit and the duplicate check: a listed path in other letter case adds nothing and
// raises nothing; with eight listed, four chosen add two and alert once.
TEST_F(SendFiles, FilesStopAtTheLimitAndSkipTheListed) {
  m_pane->openForUsers(handles(500, 1));
  addFiles({"f1.txt", "f2.txt"});
  EXPECT_EQ((Lines{"f1.txt", "f2.txt"}), files());
  EXPECT_TRUE(m_pane->sendButton().IsWindowEnabled());
  std::ofstream(docs / "F1.TXT") << "other case";
  addFiles({"F1.TXT"});
  EXPECT_EQ((Lines{"f1.txt", "f2.txt"}), files());
  EXPECT_TRUE(replies().empty());
  addFiles({"f3.txt", "f4.txt", "f5.txt", "f6.txt", "f7.txt", "f8.txt"});
  ASSERT_EQ(8u, files().size());
  addFiles({"f9.txt", "f10.txt", "f11.txt", "f12.txt"});
  EXPECT_EQ(10u, files().size());
  EXPECT_EQ("f10.txt", files().back());
  EXPECT_EQ((Lines{"WM_ALERT_MAXIMUMCOUNT 5 0"}), replies());
  EXPECT_FALSE(m_pane->addFilesButton().IsWindowEnabled());
}

// A path the services cannot carry whole is refused when chosen, by name; the others of the
// same choice are taken.
TEST_F(SendFiles, APathTooLongIsRefusedByName) {
  ASSERT_LT(docs.string().size(), 150u);
  const fs::path deep = docs / std::string(150 - docs.string().size(), 'd');
  fs::create_directories(deep);
  const std::string base = deep.string() + "/";
  const struct {
    size_t length;
    bool taken;
  } cases[] = {{259, true}, {260, false}, {300, false}};
  for (const auto &c : cases) {
    const std::string name = std::string(c.length - base.size() - 4, 'n') + ".txt";
    std::ofstream(deep / name) << "deep";
    ASSERT_EQ(c.length, (deep / name).string().size());
  }
  std::ofstream(deep / "short.txt") << "short";
  CCEUIContext::instance().m_strLastFolder = wide(deep.string());
  m_pane->openForUsers(handles(500, 1));
  for (const auto &c : cases) {
    const std::string name = std::string(c.length - base.size() - 4, 'n') + ".txt";
    std::string box;
    addFiles({name, "short.txt"}, c.taken ? nullptr : &box);
    const Lines shown = files();
    EXPECT_EQ(c.taken, std::find(shown.begin(), shown.end(), name) != shown.end()) << c.length;
    EXPECT_NE(shown.end(), std::find(shown.begin(), shown.end(), "short.txt")) << c.length;
    if (!c.taken) {
      EXPECT_NE(std::string::npos, box.find(name)) << box;
    }
  }
  EXPECT_TRUE(replies().empty());
}

// A recipient going offline leaves the list (another change only refreshes its item); with no
// recipient left Send is disabled.
TEST_F(SendFiles, ARecipientGoingOfflineLeaves) {
  m_pane->openForUsers(handles(500, 2));
  addFiles({"f1.txt"});
  auto renamed = peerRecord(500, u"Renamed");
  arrive(renamed);
  m_pane->SendMessage(WM_USER_INFOCHANGE, 500, 2);
  EXPECT_EQ((std::vector<unsigned>{500, 501}), listed());
  for (unsigned h : {500u, 501u}) {
    arrive(peerRecord(h, u"Peer", LUM_MMS_EUserStatus_OFFLINE));
    m_pane->SendMessage(WM_USER_INFOCHANGE, h, 1);
    EXPECT_EQ(h == 500, m_pane->sendButton().IsWindowEnabled() != FALSE) << h;
  }
  EXPECT_TRUE(listed().empty());
}

// A tap on an empty list opens its dialog (the chooser or the file dialog); on a list with an
// entry it does not. The tap's notice is sent as the list sends it (a tap of the input queue
// would let the script start before the dialog is up).
TEST_F(SendFiles, ATapOnAnEmptyListOpensItsDialog) {
  const auto tapOpens = [&](NEB_CListCtrl &list) {
    bool opened = false;
    // the owner active, so that the script finds it when no dialog opens
    ::SetActiveWindow(m_owner);
    guitest::ModalScript script({[&](HWND dialog) {
      opened = dialog != m_owner;
      if (opened) guitest::pressButton(dialog, IDCANCEL);
    }});
    NMHDR tap{list.m_hWnd, UINT_PTR(list.GetDlgCtrlID()), UINT(NM_CLICK)};
    m_pane->SendMessage(WM_NOTIFY, tap.idFrom, LPARAM(&tap));
    uihost::pump();
    EXPECT_TRUE(script.finished());
    return opened;
  };
  m_pane->openForUsers(CDWordArray());
  EXPECT_TRUE(tapOpens(m_pane->recipientList()));
  EXPECT_TRUE(tapOpens(m_pane->fileList()));
  m_pane->openForUsers(handles(500, 1));
  addFiles({"f1.txt"});
  EXPECT_FALSE(tapOpens(m_pane->recipientList()));
  EXPECT_FALSE(tapOpens(m_pane->fileList()));
  EXPECT_EQ((std::vector<unsigned>{500}), listed());
  EXPECT_EQ((Lines{"f1.txt"}), files());
}

// The keep flag: the next opening keeps recipients, files and text once; Send copies them to
// the public members in list order and tells the frame; Close tells it too.
TEST_F(SendFiles, KeepFlagSendAndClose) {
  m_pane->openForUsers(handles(500, 2));
  addFiles({"f2.txt", "f1.txt"});
  m_pane->messageEdit().SetWindowText(TEXT("for you"));
  m_pane->m_bKeepContents = TRUE;
  m_pane->openForUsers(handles(510, 1));
  EXPECT_FALSE(m_pane->m_bKeepContents);
  EXPECT_EQ((std::vector<unsigned>{500, 501}), listed());
  EXPECT_EQ((Lines{"f2.txt", "f1.txt"}), files());
  press(m_pane->sendButton(), 1023);
  EXPECT_EQ((Lines{"WM_FILEDIALOGREPLY 1023 0"}), replies());
  EXPECT_EQ((std::vector<unsigned>{500, 501}), listOf(m_pane->m_aRecipients));
  EXPECT_EQ((Lines{(docs / "f2.txt").string(), (docs / "f1.txt").string()}), linesOf(m_pane->m_aFiles));
  EXPECT_EQ("for you", u8(m_pane->m_strMessage));
  press(m_pane->removeUserButton(), 1020); // nothing selected
  EXPECT_EQ(2u, listed().size());
  m_pane->openForUsers(handles(510, 1));
  EXPECT_EQ((std::vector<unsigned>{510}), listed());
  EXPECT_TRUE(files().empty());
  CString text;
  m_pane->messageEdit().GetWindowText(text);
  EXPECT_TRUE(text.IsEmpty());
  tap(m_pane->sendButton()); // disabled
  EXPECT_TRUE(replies().empty());
  press(m_pane->closeButton(), 1018);
  EXPECT_EQ((Lines{"WM_FILEDIALOGREPLY 1018 0"}), replies());
}

// The own vCard: with a card its path is the one file and the message "Here's My vCard"; without
// one nothing is listed and Send stays disabled.
TEST_F(SendFiles, SendVCardTakesTheOwnCard) {
  const fs::path card = docs / "My Card.vcf";
  std::ofstream(card) << "BEGIN:VCARD";
  cards.card = win32::toUtf16(card.string());
  m_pane->sendVCard(handles(500, 2));
  EXPECT_EQ((std::vector<unsigned>{500, 501}), listed());
  EXPECT_EQ((Lines{"My Card.vcf"}), files());
  CString text;
  m_pane->messageEdit().GetWindowText(text);
  EXPECT_EQ("Here's My vCard", u8(text));
  EXPECT_TRUE(m_pane->sendButton().IsWindowEnabled());
  press(m_pane->sendButton(), 1023);
  EXPECT_EQ((Lines{card.string()}), linesOf(m_pane->m_aFiles));
  EXPECT_EQ("Here's My vCard", u8(m_pane->m_strMessage));

  cards.card.clear();
  m_pane->sendVCard(handles(502, 1));
  EXPECT_EQ((std::vector<unsigned>{502}), listed());
  EXPECT_TRUE(files().empty());
  m_pane->messageEdit().GetWindowText(text);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_FALSE(m_pane->sendButton().IsWindowEnabled());
}

// The pane as the user sees it: two recipients, three files and a message.
TEST_F(SendFiles, Golden) {
  arrive(peerRecord(800, u"Anna"));
  arrive(peerRecord(801, u"Bo", LUM_MMS_EUserStatus_AWAY));
  CDWordArray two;
  two.Add(800);
  two.Add(801);
  m_pane->openForUsers(two);
  addFiles({"f1.txt", "f2.txt", "f3.txt"});
  m_pane->messageEdit().SetWindowText(TEXT("The plans"));
  ::SetFocus(nullptr);
  SipShowIM(SIPF_OFF);
  uihost::pump();
  uitest::expectGolden(uihost::captureScreen(), "send_files", true);
}

} // namespace
