// The options sheet's access-list pages: what each stores, what it refuses and where it leaves
// the focus, and the access list they share (entries kept when they cannot be shown, a list
// that could not be read never written).
#include "OptionsTest.h"

#include "CfrmUserSelect.h"
#include "CupsServer.h"
#include "FTS_Messages.h"
#include "LUM_MMS_Types.h"
#include "NEB_CListCtrl.h"
#include "TempDir.h"
#include "ppCalendarOptions.h"
#include "ppInternetOptions.h"
#include "ppPrinterOptions.h"
#include "ppShareOptions.h"

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using maintest::listRows;
using maintest::selectRow;
using maintest::Texts;
using optionstest::click;
using optionstest::itemText;
using optionstest::OptionsFixture;
using optionstest::setText;
namespace fs = std::filesystem;

namespace {

using F = CppShareOptions;
using P = CppPrinterOptions;
using C = CppCalendarOptions;

mmstest::PeerInfo person(const char *name) {
  mmstest::PeerInfo info;
  info.friendly = name;
  return info;
}

// libcups keeps the server a thread asked first: this thread takes the one CUPS_SERVER names now.
void askTheCurrentPrintServer() {
  using SetServer = void (*)(const char *);
  // the printer service loads the library privately: take the copy already loaded
  void *cups = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD);
  if (cups == nullptr)
    return;
  if (auto set = reinterpret_cast<SetServer>(::dlsym(cups, "cupsSetServer")))
    set(nullptr);
  ::dlclose(cups);
}

// The printer sharing settings the printer page writes, put back after the test.
struct PrinterSettings {
  bool enabled = false;
  char everyone = 1;
  int timeout = 0;
  CString printer;
  CUserInfoList acl;
  void read(CGSI *gsi) {
    enabled = gsi->isPrinterSharingEnabled();
    gsi->getPrinterSharingOptions(everyone, timeout);
    printer = gsi->getDefaultPrinter();
    acl.RemoveAll();
    gsi->getPrinterACL(acl);
  }
  void write(CGSI *gsi) const {
    gsi->setPrinterRequestTimeout(timeout);
    gsi->setPrinterShareWithEveryone(everyone);
    gsi->setPrinterACL(acl);
    if (enabled)
      gsi->enablePrinterSharing(printer);
    else
      gsi->disablePrinterSharing();
  }
};

std::string comboText(HWND page, int id) {
  CComboBox *combo = static_cast<CComboBox *>(CWnd::FromHandle(::GetDlgItem(page, id)));
  CString text;
  if (combo->GetCurSel() != CB_ERR)
    combo->GetLBText(combo->GetCurSel(), text);
  return static_cast<LPCTSTR>(text);
}
Texts comboItems(HWND page, int id) {
  CComboBox *combo = static_cast<CComboBox *>(CWnd::FromHandle(::GetDlgItem(page, id)));
  Texts items;
  for (int i = 0; i < combo->GetCount(); ++i) {
    CString text;
    combo->GetLBText(i, text);
    items.push_back(static_cast<LPCTSTR>(text));
  }
  return items;
}
void selectPrinter(HWND page, int index) {
  ::SendDlgItemMessage(page, P::ID_PRINTERS, CB_SETCURSEL, WPARAM(index), 0);
}
std::string describe(const CUserInfoList &list) {
  std::string out;
  auto &l = const_cast<CUserInfoList &>(list);
  for (POSITION at = l.GetHeadPosition(); at != nullptr;) {
    const CUserInfo &u = l.GetNext(at);
    out += u.m_nUserId == -2 ? "g:" + std::string(static_cast<LPCTSTR>(u.m_strName)) + " "
                             : "u:" + std::to_string(unsigned(u.m_nUserId)) + " ";
  }
  return out;
}
CUserInfo group(const char *name) {
  CUserInfo u;
  u.m_nUserId = -2;
  u.m_strName = name;
  return u;
}
CUserInfo user(unsigned handle) {
  CUserInfo u;
  u.m_nUserId = int(handle);
  return u;
}

// The file transfer service's settings the folder page writes, put back after the test.
struct FolderSettings {
  bool enabled = false, writeable = false;
  CString folder;
  char everyone = 0;
  void read(CGSI *gsi) {
    enabled = gsi->getEnableSharedFiles();
    writeable = gsi->isSharedFolderWriteable();
    gsi->getSharedFolder(folder, everyone);
  }
  void write(CGSI *gsi) const {
    if (enabled)
      gsi->enableSharedFiles();
    else
      gsi->disableSharedFiles();
    gsi->setSharedFolder(folder, everyone);
    if (writeable)
      gsi->setSharedFolderWriteable();
    else
      gsi->setSharedFolderReadOnly();
  }
};

class OptionsAccess : public OptionsFixture {
protected:
  void TearDown() override {
    if (m_folderSaved && m_engine != nullptr)
      m_saved.write(m_engine->getGSI());
    if (m_printerSaved && m_engine != nullptr)
      m_printer.write(m_engine->getGSI());
    section("General").deletePreference("PSS_AutoAccept");
    m_sheet.reset();
    m_cups.reset();
    OptionsFixture::TearDown();
    askTheCurrentPrintServer();
  }
  // The client with a private print server whose default queue is "Capture"; false (with the
  // reason) when the server cannot run here.
  bool startPrinters(std::string &whyNot) {
    m_cups = std::make_unique<testsupport::CupsServer>();
    if (!m_cups->start(whyNot))
      return false;
    askTheCurrentPrintServer();
    if (!startOptions())
      return false;
    m_printer.read(m_engine->getGSI());
    m_printerSaved = true;
    return true;
  }
  // A member the middleware knows but who never came: the engine has no name for it.
  LUM_VREN_HUid absentMember() {
    testsupport::FakeMiddleware::Peer played;
    played.uid = LUM_CUid(0xAB000000u + ++s_peers, 0x5EED, 3, 4);
    return m_fake->addPeer(played);
  }
  PrinterSettings storedPrinter() {
    PrinterSettings now;
    now.read(m_engine->getGSI());
    return now;
  }
  bool startFolder() {
    if (!startOptions())
      return false;

    m_saved.read(m_engine->getGSI());
    m_folderSaved = true;
    return true;
  }
  std::string storedFolder() {
    FolderSettings now;
    now.read(m_engine->getGSI());
    return static_cast<LPCTSTR>(now.folder);
  }
  // Apply as OK does it: the page's values taken first.
  bool applyPage(HWND page) {
    CWnd::FromHandle(page)->UpdateData(TRUE);
    return apply();
  }
  FolderSettings m_saved;
  bool m_folderSaved = false;
  std::unique_ptr<testsupport::CupsServer> m_cups;
  PrinterSettings m_printer;
  bool m_printerSaved = false;
};

// The folder page's refusals in their order, each keeping the sheet on the page with the focus
// on the folder: no folder; a missing one (Yes makes every level and stores it, No puts back the
// service's folder); one that cannot be made; one longer than the service keeps.
TEST_F(OptionsAccess, FolderRefusalsAndTheMissingFolder) {
  ASSERT_TRUE(startFolder());
  testsupport::TempDir temp;
  CGSI *gsi = m_engine->getGSI();
  gsi->disableSharedFiles();
  gsi->setSharedFolder(CString(temp.path().string().c_str()), 1);
  open();
  HWND page = show(options::Row_FolderSharing);
  ASSERT_NE(nullptr, page);
  EXPECT_EQ(temp.path().string(), itemText(page, F::ID_FOLDER));
  click(page, F::ID_ENABLE);
  setText(page, F::ID_FOLDER, "");
  EXPECT_FALSE(applyPage(page));
  EXPECT_EQ((std::vector<std::string>{"My Shared Folder location: Please fill in a file location."}), boxTexts());
  EXPECT_EQ(::GetDlgItem(page, F::ID_FOLDER), ::GetFocus());
  EXPECT_FALSE(gsi->getEnableSharedFiles());

  const fs::path deep = temp.path() / "a" / "b" / "c";
  setText(page, F::ID_FOLDER, deep.string());
  m_yesNoAnswer = IDYES;
  applyPage(page);
  EXPECT_EQ((std::vector<std::string>{
                "Location does not exist: The file location does not exist. Would you like to create it?"}),
            boxTexts());
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_EQ(deep.string(), storedFolder());
  EXPECT_TRUE(gsi->getEnableSharedFiles());

  setText(page, F::ID_FOLDER, (temp.path() / "other").string());
  m_yesNoAnswer = IDNO;
  applyPage(page);
  EXPECT_EQ(1u, boxTexts().size());
  EXPECT_EQ(deep.string(), itemText(page, F::ID_FOLDER)); // the service's folder back
  EXPECT_EQ(::GetDlgItem(page, F::ID_FOLDER), ::GetFocus());
  EXPECT_FALSE(fs::exists(temp.path() / "other"));

  std::ofstream(temp.path() / "file") << "x";
  setText(page, F::ID_FOLDER, (temp.path() / "file" / "sub").string());
  m_yesNoAnswer = IDYES;
  applyPage(page);
  EXPECT_EQ((std::vector<std::string>{
                "Location does not exist: The file location does not exist. Would you like to create it?",
                ": Unable to create location. Please enter a different one."}),
            boxTexts());
  EXPECT_EQ(::GetDlgItem(page, F::ID_FOLDER), ::GetFocus());
  EXPECT_EQ(deep.string(), storedFolder());

  const std::string tooLong = "/" + std::string(299, 'x');
  setText(page, F::ID_FOLDER, tooLong);
  applyPage(page);
  EXPECT_EQ((std::vector<std::string>{"Folder Sharing: The folder path is too long."}), boxTexts());
  EXPECT_EQ(::GetDlgItem(page, F::ID_FOLDER), ::GetFocus());
  EXPECT_EQ(deep.string(), storedFolder());
}

// Enable drives the controls: unchecked, all but the folder field are disabled; "Allow Everyone"
// keeps the list and Add disabled. "Get and Put Files" alone does not enable Apply, OK stores it.
TEST_F(OptionsAccess, FolderEnableRulesAndThePermissionChoice) {
  ASSERT_TRUE(startFolder());
  testsupport::TempDir temp;
  CGSI *gsi = m_engine->getGSI();
  gsi->enableSharedFiles();
  gsi->setSharedFolder(CString(temp.path().string().c_str()), 1);
  gsi->setSharedFolderReadOnly();
  open();
  HWND page = show(options::Row_FolderSharing);
  ASSERT_NE(nullptr, page);
  auto *folderPage = static_cast<F *>(m_sheet->pageOfRow(options::Row_FolderSharing));
  NEB_CListCtrl *list = folderPage->accessList().list();
  ASSERT_NE(nullptr, list);
  EXPECT_TRUE(checked(page, F::ID_ENABLE));
  EXPECT_TRUE(checked(page, F::ID_EVERYONE));
  EXPECT_TRUE(checked(page, F::ID_GET));
  for (int id : {F::ID_BROWSE, F::ID_EVERYONE, F::ID_LISTED, F::ID_GET, F::ID_GET_PUT, F::ID_FOLDER})
    EXPECT_TRUE(enabled(page, id)) << id;
  for (int id : {F::ID_ADD, F::ID_REMOVE})
    EXPECT_FALSE(enabled(page, id)) << id;
  EXPECT_FALSE(list->IsWindowEnabled());
  // the list sits inside "Access Control", below the second choice and above Add
  RECT box{}, listRect{}, add{};
  ::GetWindowRect(::GetDlgItem(page, F::ID_ACCESS_BOX), &box);
  list->GetWindowRect(&listRect);
  ::GetWindowRect(::GetDlgItem(page, F::ID_ADD), &add);
  EXPECT_EQ(box.left + 10, listRect.left);
  EXPECT_EQ(box.right - 10, listRect.right);
  EXPECT_EQ(add.top - 5, listRect.bottom);

  click(page, F::ID_ENABLE);
  for (int id : {F::ID_BROWSE, F::ID_EVERYONE, F::ID_LISTED, F::ID_GET, F::ID_GET_PUT, F::ID_ADD, F::ID_REMOVE})
    EXPECT_FALSE(enabled(page, id)) << id;
  EXPECT_FALSE(list->IsWindowEnabled());
  EXPECT_TRUE(enabled(page, F::ID_FOLDER));
  click(page, F::ID_ENABLE);
  EXPECT_TRUE(enabled(page, F::ID_GET_PUT));
  EXPECT_TRUE(apply()); // stores as read
  EXPECT_FALSE(applyEnabled());

  click(page, F::ID_GET_PUT);
  EXPECT_FALSE(applyEnabled());
  clearBoxes();
  m_sheet->PressButton(PSBTN_OK);
  pump();
  EXPECT_TRUE(boxTexts().empty());
  EXPECT_TRUE(gsi->isSharedFolderWriteable());
}

// The page shows the list the file transfer service enforces: a user removed there and applied
// is refused at that peer's next request for the folder, while the users left keep their access.
TEST_F(OptionsAccess, TheFolderListOnThePageIsTheOneTheServiceEnforces) {
  ASSERT_TRUE(startFolder());
  LUM_VREN_HUid ann = peer(person("Ann")), bob = peer(person("Bob"));
  for (LUM_VREN_HUid huid : {ann, bob})
    ASSERT_NE(0, waitForRow(huid));
  testsupport::TempDir temp;
  std::ofstream(temp.path() / "a.txt") << "a";
  CGSI *gsi = m_engine->getGSI();
  // The list outlives the test in the member store: the next tests find it as it was.
  struct ListBack {
    CGSI *gsi;
    CUserInfoList before;
    ~ListBack() { gsi->setSharedFolderACL(before); }
  } back{gsi, {}};
  ASSERT_TRUE(gsi->getSharedFolderACL(back.before));
  CUserInfoList stored;
  stored.AddTail(user(unsigned(ann)));
  stored.AddTail(user(unsigned(bob)));
  gsi->setSharedFolderACL(stored);
  gsi->enableSharedFiles();
  gsi->setSharedFolder(CString(temp.path().string().c_str()), 0);
  // The answer the service gives a peer asking for the folder's top.
  auto listStatus = [&](LUM_VREN_HUid who) {
    m_fake->clearSent();
    m_fake->deliver(who, LUM_VREN_EServiceIds_FTS, FTS_writeListRequest(false, LUM_CString()));
    for (const auto &sent : m_fake->sentTo(who)) {
      if (sent.destination != LUM_VREN_EServiceIds_FTS)
        continue;
      LUM_CMessage reply;
      reply.push(sent.bytes.data(), unsigned(sent.bytes.size()));
      int type = -1;
      FTS_TListHeader header;
      if (FTS_readType(reply, type) == 0 && FTS_readListHeader(reply, type, header) == 0)
        return int(header.status);
    }
    return -1;
  };
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FOLDER_OK, listStatus(bob));

  open();
  HWND page = show(options::Row_FolderSharing);
  ASSERT_NE(nullptr, page);
  auto *folderPage = static_cast<F *>(m_sheet->pageOfRow(options::Row_FolderSharing));
  NEB_CListCtrl &list = *folderPage->accessList().list();
  EXPECT_TRUE(checked(page, F::ID_LISTED));
  EXPECT_EQ((Texts{"Ann", "Bob"}), listRows(list));
  EXPECT_TRUE(list.IsWindowEnabled());
  EXPECT_TRUE(enabled(page, F::ID_ADD));
  selectRow(list, "Bob");
  click(page, F::ID_REMOVE);
  EXPECT_EQ((Texts{"Ann"}), listRows(list));
  EXPECT_TRUE(applyPage(page)) << ::testing::PrintToString(boxTexts());

  CUserInfoList written;
  ASSERT_TRUE(gsi->getSharedFolderACL(written));
  CUserInfoList expected;
  expected.AddTail(user(unsigned(ann)));
  EXPECT_EQ(describe(expected), describe(written));
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FOLDER_NOT_FOUND, listStatus(bob)) << "refused at the next request";
  EXPECT_EQ(LUM_FTS_EFileShareStatus_FOLDER_OK, listStatus(ann));
}

// The printer page's refusals in their order: the timeout first (nothing stored), then no
// printer selected, then a printer that is not the default one (No keeps the timeout already
// stored, Yes makes it the default and stores everything), then an empty list.
TEST_F(OptionsAccess, PrinterRefusalsAndTheDefaultPrinter) {
  std::string whyNot;
  if (!startPrinters(whyNot))
    GTEST_SKIP() << whyNot;
  CGSI *gsi = m_engine->getGSI();
  gsi->disablePrinterSharing();
  gsi->setPrinterRequestTimeout(30);
  gsi->setPrinterShareWithEveryone(1);
  open();
  HWND page = show(options::Row_PrinterSharing);
  ASSERT_NE(nullptr, page);
  EXPECT_EQ((Texts{"Capture", "Capture2", "Failing"}), comboItems(page, P::ID_PRINTERS));
  EXPECT_EQ("Capture", comboText(page, P::ID_PRINTERS));
  EXPECT_EQ("30", itemText(page, P::ID_TIMEOUT));
  EXPECT_FALSE(checked(page, P::ID_ENABLE));
  EXPECT_FALSE(enabled(page, P::ID_PRINTERS));
  EXPECT_TRUE(enabled(page, P::ID_TIMEOUT));
  const std::string range = "Problem with Timeout Value: Timeouts need to be larger than 5 seconds and less than or "
                            "equal to 300 seconds.";
  for (const char *refused : {"4", "301", ""}) {
    setText(page, P::ID_TIMEOUT, refused);
    EXPECT_FALSE(applyPage(page)) << refused;
    EXPECT_EQ((Texts{range}), boxTexts()) << refused;
    EXPECT_EQ(::GetDlgItem(page, P::ID_TIMEOUT), ::GetFocus());
    EXPECT_EQ(30, storedPrinter().timeout) << refused;
  }
  for (const char *accepted : {"5", "300"}) {
    setText(page, P::ID_TIMEOUT, accepted);
    EXPECT_TRUE(applyPage(page)) << accepted;
    EXPECT_EQ(std::atoi(accepted), storedPrinter().timeout);
  }

  click(page, P::ID_ENABLE);
  EXPECT_TRUE(checked(page, P::ID_ENABLE));
  EXPECT_TRUE(enabled(page, P::ID_PRINTERS));
  selectPrinter(page, -1);
  setText(page, P::ID_TIMEOUT, "7");
  EXPECT_FALSE(applyPage(page));
  EXPECT_EQ((Texts{"Printer Sharing: No printer was selected. For printer sharing to work, a printer must be "
                   "installed on this machine and must be selected from the Printer list."}),
            boxTexts());
  EXPECT_EQ(::GetDlgItem(page, P::ID_PRINTERS), ::GetFocus());
  EXPECT_EQ(7, storedPrinter().timeout);
  EXPECT_FALSE(gsi->isPrinterSharingEnabled());

  selectPrinter(page, 1);
  setText(page, P::ID_TIMEOUT, "8");
  m_yesNoAnswer = IDNO;
  EXPECT_FALSE(applyPage(page));
  EXPECT_EQ((Texts{"Printer Sharing: The shared printer must be the default printer.  Do you want to make Capture2 "
                   "your default printer?"}),
            boxTexts());
  EXPECT_EQ(::GetDlgItem(page, P::ID_PRINTERS), ::GetFocus());
  EXPECT_EQ(8, storedPrinter().timeout);
  EXPECT_EQ("Capture", std::string(static_cast<LPCTSTR>(gsi->getDefaultPrinter())));
  EXPECT_FALSE(gsi->isPrinterSharingEnabled());

  click(page, P::ID_AUTO_ACCEPT);
  m_yesNoAnswer = IDYES;
  applyPage(page);
  EXPECT_EQ(1u, boxTexts().size());
  EXPECT_TRUE(gsi->isPrinterSharingEnabled());
  EXPECT_EQ("1", general("PSS_AutoAccept"));

  click(page, P::ID_LISTED);
  EXPECT_TRUE(enabled(page, P::ID_ADD));
  EXPECT_FALSE(applyPage(page));
  EXPECT_EQ((Texts{"Printer Sharing: You have not specified  users that have permission to use your shared printer.  "
                   "Please add users."}),
            boxTexts());
  EXPECT_EQ(::GetDlgItem(page, P::ID_ADD), ::GetFocus());
  EXPECT_EQ(1, storedPrinter().everyone);
  // with sharing off the empty list is accepted
  click(page, P::ID_ENABLE);
  EXPECT_TRUE(applyPage(page));
  EXPECT_FALSE(gsi->isPrinterSharingEnabled());
  EXPECT_EQ(0, storedPrinter().everyone);
}

// The default printer is selected by its whole name, in any case: a default that is not listed
// selects none, also beside a longer name that begins with it.
TEST_F(OptionsAccess, TheDefaultPrinterIsSelectedByItsWholeName) {
  ASSERT_TRUE(startOptions());
  HWND combo = ::CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST | CBS_SORT, 0, 0, 100, 100,
                                 m_window->GetSafeHwnd(), HMENU(1), nullptr, nullptr);
  ASSERT_NE(nullptr, combo);
  CComboBox printers;
  printers.Attach(combo);
  for (const char *name : {"Lab2", "Capture", "Lab3"})
    printers.AddString(name);
  const struct {
    const char *defaultPrinter, *selected;
  } cases[] = {{"Lab", ""}, {"lab2", "Lab2"}, {"Capture", "Capture"}, {"Captur", ""}, {"", ""}};
  for (const auto &c : cases) {
    printers.SetCurSel(0);
    P::selectPrinter(printers, c.defaultPrinter);
    CString selected;
    if (printers.GetCurSel() != CB_ERR)
      printers.GetLBText(printers.GetCurSel(), selected);
    EXPECT_EQ(std::string(c.selected), static_cast<LPCTSTR>(selected)) << c.defaultPrinter;
  }
  printers.Detach();
  ::DestroyWindow(combo);
}

// Without a default printer (no print server) sharing cannot be switched on: each click clears
// the box with its message.
TEST_F(OptionsAccess, PrinterSharingNeedsADefaultPrinter) {
  askTheCurrentPrintServer();
  ASSERT_TRUE(startOptions());
  m_printer.read(m_engine->getGSI());
  m_printerSaved = true;
  ASSERT_TRUE(m_engine->getGSI()->getDefaultPrinter().IsEmpty());
  open();
  HWND page = show(options::Row_PrinterSharing);
  ASSERT_NE(nullptr, page);
  for (int round = 0; round < 2; ++round) {
    clearBoxes();
    click(page, P::ID_ENABLE);
    EXPECT_FALSE(checked(page, P::ID_ENABLE));
    EXPECT_FALSE(enabled(page, P::ID_PRINTERS));
    EXPECT_EQ((Texts{"Printer Sharing: There are no printers installed on your machine.  For printer sharing to "
                     "work, a printer must be installed on this machine."}),
              boxTexts());
  }
}

// The access list as the printer page shows and stores it: a group, two known users and one the
// engine does not know: three shown, four written back in their order; the picker gets the
// present entries and adds a user; two selected entries go with one Remove; the selection
// drives Remove.
TEST_F(OptionsAccess, TheAccessListKeepsWhatItCannotShow) {
  std::string whyNot;
  if (!startPrinters(whyNot))
    GTEST_SKIP() << whyNot;
  LUM_VREN_HUid ann = peer(person("Ann")), bob = peer(person("Bob")), cid = peer(person("Cid"));
  for (LUM_VREN_HUid huid : {ann, bob, cid})
    ASSERT_NE(0, waitForRow(huid));
  CGSI *gsi = m_engine->getGSI();
  gsi->createGroup("Lab");
  const unsigned absent = unsigned(absentMember());
  CUserInfoList stored;
  stored.AddTail(group("Lab"));
  stored.AddTail(user(absent));
  stored.AddTail(user(unsigned(ann)));
  stored.AddTail(user(unsigned(bob)));
  gsi->setPrinterACL(stored);
  gsi->setPrinterShareWithEveryone(0);
  gsi->setDefaultPrinter("Capture");
  gsi->enablePrinterSharing("Capture");
  open();
  HWND page = show(options::Row_PrinterSharing);
  ASSERT_NE(nullptr, page);
  auto *printerPage = static_cast<P *>(m_sheet->pageOfRow(options::Row_PrinterSharing));
  NEB_CListCtrl &list = *printerPage->accessList().list();
  EXPECT_EQ("Capture", comboText(page, P::ID_PRINTERS)) << ::testing::PrintToString(comboItems(page, P::ID_PRINTERS));
  EXPECT_EQ((Texts{"Lab", "Ann", "Bob"}), listRows(list));
  EXPECT_TRUE(list.IsWindowEnabled());
  EXPECT_TRUE(enabled(page, P::ID_ADD));
  EXPECT_FALSE(enabled(page, P::ID_REMOVE));
  EXPECT_TRUE(applyPage(page)) << ::testing::PrintToString(boxTexts());
  CUserInfoList written;
  ASSERT_TRUE(gsi->getPrinterACL(written));
  EXPECT_EQ(describe(stored), describe(written));

  Texts offered;
  maintest::DialogScript script({maintest::on<CfrmUserSelect>("Add User or Group", [&](CfrmUserSelect &picker) {
    offered = listRows(*picker.list());
    selectRow(*picker.list(), "Cid");
    guitest::pressButton(picker, IDOK);
  })});
  click(page, P::ID_ADD);
  EXPECT_TRUE(script.finished());
  for (const char *present : {"Ann", "Bob", "Lab"})
    EXPECT_EQ(offered.end(), std::find(offered.begin(), offered.end(), present)) << present;
  EXPECT_NE(offered.end(), std::find(offered.begin(), offered.end(), "Cid"));
  EXPECT_EQ((Texts{"Lab", "Ann", "Bob", "Cid"}), listRows(list));
  EXPECT_TRUE(applyEnabled());

  selectRow(list, "Ann");
  EXPECT_TRUE(enabled(page, P::ID_REMOVE));
  selectRow(list, "Lab");
  click(page, P::ID_REMOVE);
  EXPECT_EQ((Texts{"Bob", "Cid"}), listRows(list));
  EXPECT_FALSE(enabled(page, P::ID_REMOVE));
  click(page, P::ID_EVERYONE);
  EXPECT_FALSE(list.IsWindowEnabled());
  EXPECT_FALSE(enabled(page, P::ID_ADD));
  click(page, P::ID_LISTED);
  EXPECT_TRUE(applyPage(page)) << ::testing::PrintToString(boxTexts());
  written.RemoveAll();
  ASSERT_TRUE(gsi->getPrinterACL(written));
  CUserInfoList expected;
  expected.AddTail(user(absent));
  expected.AddTail(user(unsigned(bob)));
  expected.AddTail(user(unsigned(cid)));
  EXPECT_EQ(describe(expected), describe(written));
}

// The sheet's relay with all four access-list pages made: a listed user's new name and icons
// reach the printer and internet lists (the calendar's keeps what it showed) without marking a
// page modified; a removal takes the user out of those two and the calendar's.
TEST_F(OptionsAccess, TheRelayRenamesAndRemovesListedUsers) {
  std::string whyNot;
  if (!startPrinters(whyNot))
    GTEST_SKIP() << whyNot;
  LUM_VREN_HUid ann = peer(person("Ann")), bob = peer(person("Bob"));
  for (LUM_VREN_HUid huid : {ann, bob})
    ASSERT_NE(0, waitForRow(huid));
  CGSI *gsi = m_engine->getGSI();
  CUserInfoList stored;
  stored.AddTail(user(unsigned(ann)));
  stored.AddTail(user(unsigned(bob)));
  gsi->setPrinterACL(stored);
  gsi->setPrinterShareWithEveryone(0);
  ASSERT_TRUE(gsi->setICSOptions(30, 2, 0, 0, stored));
  const bool calendar = m_engine->isCalendarInstalled();
  CUserInfoList calendarWas;
  if (calendar) {
    gsi->getCalendarACL(calendarWas);
    gsi->setCalendarACL(stored);
  }
  CpsOptions &sheet = open();
  for (int row : {options::Row_Calendar, options::Row_FolderSharing, options::Row_PrinterSharing,
                  options::Row_InternetSharing})
    if (row != options::Row_Calendar || calendar) {
      ASSERT_NE(nullptr, show(row)) << row;
    }
  NEB_CListCtrl &printers = *static_cast<P *>(sheet.pageOfRow(options::Row_PrinterSharing))->accessList().list();
  NEB_CListCtrl &internet =
      *static_cast<CppInternetOptions *>(sheet.pageOfRow(options::Row_InternetSharing))->accessList().list();
  NEB_CListCtrl *calendarList =
      calendar ? static_cast<C *>(sheet.pageOfRow(options::Row_Calendar))->accessList().list() : nullptr;
  ASSERT_EQ((Texts{"Ann", "Bob"}), listRows(printers));
  ASSERT_EQ((Texts{"Ann", "Bob"}), listRows(internet));
  auto icons = [](NEB_CListCtrl &list, const char *name) {
    const int row = list.findItemText(-1, name);
    return std::make_pair(list.getItemImage(row), list.getItemOverlay(row));
  };
  const auto online = icons(internet, "Ann");
  LUM_MMS_TUserInfo info{};
  info.nId = unsigned(ann);
  dialogtest::putWide(info.wszFriendlyName, LUM_MMS_NAME_CHARS, "Ćelia");
  info.eStatus = LUM_MMS_EUserStatus_DND;
  EXPECT_EQ(0, sheet.SendMessage(m_engine->getMessageId(EEngineMessage_USERUPDATE), WPARAM(&info), 0));
  EXPECT_EQ((Texts{"Ćelia", "Bob"}), listRows(printers));
  EXPECT_EQ((Texts{"Ćelia", "Bob"}), listRows(internet));
  EXPECT_NE(online, icons(internet, "Ćelia"));
  EXPECT_EQ(icons(internet, "Ćelia"), icons(printers, "Ćelia"));
  if (calendarList != nullptr) {
    EXPECT_EQ((Texts{"Ann", "Bob"}), listRows(*calendarList));
  }
  EXPECT_FALSE(applyEnabled());
  EXPECT_EQ(0, sheet.SendMessage(m_engine->getMessageId(EEngineMessage_REMOVEUSERFROMACL), WPARAM(bob), 0));
  EXPECT_EQ((Texts{"Ćelia"}), listRows(printers));
  EXPECT_EQ((Texts{"Ćelia"}), listRows(internet));
  if (calendarList != nullptr) {
    EXPECT_EQ((Texts{"Ann"}), listRows(*calendarList)) << "the removal reaches the calendar too";
  }
  EXPECT_FALSE(applyEnabled());
  m_sheet.reset();
  if (calendar)
    gsi->setCalendarACL(calendarWas);
}

// "Remove this user from the access lists" while the sheet is open: the service takes the users
// out of its lists, the relay takes them out of the pages, also where a page could not show them
// (a user absent when it opened), and no page's next OK writes them back, the calendar's either:
// each page reads its list again before it writes, keeping its own additions and removals.
TEST_F(OptionsAccess, ARemovalIsNotUndoneByTheNextOk) {
  std::string whyNot;
  if (!startPrinters(whyNot))
    GTEST_SKIP() << whyNot;
  LUM_VREN_HUid ann = peer(person("Ann")), bob = peer(person("Bob")), cid = peer(person("Cid"));
  for (LUM_VREN_HUid huid : {ann, bob, cid})
    ASSERT_NE(0, waitForRow(huid));
  CGSI *gsi = m_engine->getGSI();
  const unsigned absent = unsigned(absentMember());
  CUserInfoList stored;
  stored.AddTail(user(absent));
  stored.AddTail(user(unsigned(ann)));
  stored.AddTail(user(unsigned(bob)));
  gsi->setPrinterACL(stored);
  gsi->setPrinterShareWithEveryone(0);
  gsi->setDefaultPrinter("Capture");
  gsi->enablePrinterSharing("Capture");
  CUserInfoList icsWas;
  int icsTimeout = 0, icsUsers = 0;
  bool icsAuto = false, icsEveryone = true;
  gsi->getICSOptions(icsTimeout, icsUsers, icsAuto, icsEveryone, icsWas);
  ASSERT_TRUE(gsi->setICSOptions(30, 2, 0, 0, stored));
  const bool calendar = m_engine->isCalendarInstalled();
  CUserInfoList calendarWas;
  bool calendarWasOn = false;
  if (calendar) {
    calendarWasOn = gsi->isCalendarEnabled();
    gsi->getCalendarACL(calendarWas);
    gsi->setCalendarACL(stored);
    gsi->enableCalendarSharing();
  }
  CpsOptions &sheet = open();
  for (int row : {options::Row_Calendar, options::Row_PrinterSharing, options::Row_InternetSharing})
    if (row != options::Row_Calendar || calendar) {
      ASSERT_NE(nullptr, show(row)) << row;
    }
  HWND printerPage = show(options::Row_PrinterSharing);
  NEB_CListCtrl &printers = *static_cast<P *>(sheet.pageOfRow(options::Row_PrinterSharing))->accessList().list();
  ASSERT_EQ((Texts{"Ann", "Bob"}), listRows(printers)) << "the absent user is kept aside";

  // the page's own change: Cid added
  maintest::DialogScript script({maintest::on<CfrmUserSelect>("Add User or Group", [&](CfrmUserSelect &picker) {
    selectRow(*picker.list(), "Cid");
    guitest::pressButton(picker, IDOK);
  })});
  click(printerPage, P::ID_ADD);
  EXPECT_TRUE(script.finished());

  // No to keeping the memberships of the absent user and of Bob, as the security prompt does it
  for (unsigned gone : {absent, unsigned(bob)}) {
    gsi->removeFromGroupsAndACLs(gone);
    EXPECT_EQ(0, sheet.SendMessage(m_engine->getMessageId(EEngineMessage_REMOVEUSERFROMACL), WPARAM(gone), 0));
  }
  EXPECT_EQ((Texts{"Ann", "Cid"}), listRows(printers));
  // and what another part of the client wrote meanwhile stays: the calendar's list gets Cid
  if (calendar) {
    CUserInfoList now;
    gsi->getCalendarACL(now);
    now.AddTail(user(unsigned(cid)));
    gsi->setCalendarACL(now);
  }

  EXPECT_TRUE(applyPage(printerPage)) << ::testing::PrintToString(boxTexts());
  CUserInfoList expected;
  expected.AddTail(user(unsigned(ann)));
  expected.AddTail(user(unsigned(cid)));
  CUserInfoList written;
  ASSERT_TRUE(gsi->getPrinterACL(written));
  EXPECT_EQ(describe(expected), describe(written)) << "printer";
  written.RemoveAll();
  int timeout = 0, users = 0;
  bool autoAccept = false, everyone = true;
  ASSERT_TRUE(gsi->getICSOptions(timeout, users, autoAccept, everyone, written));
  EXPECT_EQ("u:" + std::to_string(unsigned(ann)) + " ", describe(written)) << "internet";
  if (calendar) {
    written.RemoveAll();
    ASSERT_TRUE(gsi->getCalendarACL(written));
    EXPECT_EQ(describe(expected), describe(written)) << "calendar";
  }
  m_sheet.reset();
  gsi->setICSOptions(icsTimeout, icsUsers, icsAuto ? 1 : 0, icsEveryone ? 1 : 0, icsWas);
  if (calendar) {
    gsi->setCalendarACL(calendarWas);
    if (calendarWasOn)
      gsi->enableCalendarSharing();
    else
      gsi->disableCalendarSharing();
  }
}

// The calendar page: on with the second choice and an empty list is refused with the focus on
// Add; off, the same is accepted and switches sharing off. The access list is the shared one
// (an unknown user kept in its place), and the week's first day is written back as it was read.
TEST_F(OptionsAccess, CalendarRefusalAndWhatItWrites) {
  ASSERT_TRUE(startOptions());
  CGSI *gsi = m_engine->getGSI();
  if (!m_engine->isCalendarInstalled())
    GTEST_SKIP() << "no calendar here";
  LUM_VREN_HUid ann = peer(person("Ann"));
  ASSERT_NE(0, waitForRow(ann));
  const bool wasEnabled = gsi->isCalendarEnabled();
  char wasEveryone = 0;
  NEB_PDS_EFirstDayOfWeek wasDay = NEB_PDS_EFirstDayOfWeek_SUNDAY;
  gsi->getCalendarOptions(wasEveryone, wasDay);
  CUserInfoList wasAcl;
  gsi->getCalendarACL(wasAcl);

  gsi->enableCalendarSharing();
  gsi->setCalendarOptions(0, NEB_PDS_EFirstDayOfWeek_MONDAY);
  gsi->setCalendarACL(CUserInfoList());
  open();
  HWND page = show(options::Row_Calendar);
  ASSERT_NE(nullptr, page);
  auto *calendar = static_cast<C *>(m_sheet->pageOfRow(options::Row_Calendar));
  EXPECT_TRUE(checked(page, C::ID_ENABLE));
  EXPECT_TRUE(checked(page, C::ID_LISTED));
  EXPECT_TRUE(enabled(page, C::ID_ADD));
  EXPECT_FALSE(applyPage(page));
  EXPECT_EQ((Texts{"Calendar Sharing: You have not specified  users that have permission to use your calendar.  "
                   "Please add users."}),
            boxTexts());
  EXPECT_EQ(::GetDlgItem(page, C::ID_ADD), ::GetFocus());
  EXPECT_TRUE(gsi->isCalendarEnabled());
  click(page, C::ID_ENABLE);
  EXPECT_FALSE(enabled(page, C::ID_ADD));
  EXPECT_FALSE(enabled(page, C::ID_EVERYONE));
  EXPECT_FALSE(calendar->accessList().list()->IsWindowEnabled());
  EXPECT_TRUE(applyPage(page));
  EXPECT_FALSE(gsi->isCalendarEnabled());
  char everyone = 1;
  NEB_PDS_EFirstDayOfWeek day = NEB_PDS_EFirstDayOfWeek_SUNDAY;
  gsi->getCalendarOptions(everyone, day);
  EXPECT_EQ(0, everyone);
  EXPECT_EQ(NEB_PDS_EFirstDayOfWeek_MONDAY, day);
  m_sheet.reset();

  CUserInfoList stored;
  stored.AddTail(user(unsigned(absentMember())));
  stored.AddTail(user(unsigned(ann)));
  gsi->setCalendarACL(stored);
  gsi->enableCalendarSharing();
  open();
  page = show(options::Row_Calendar);
  ASSERT_NE(nullptr, page);
  calendar = static_cast<C *>(m_sheet->pageOfRow(options::Row_Calendar));
  EXPECT_EQ((Texts{"Ann"}), listRows(*calendar->accessList().list()));
  EXPECT_TRUE(applyPage(page));
  CUserInfoList written;
  ASSERT_TRUE(gsi->getCalendarACL(written));
  EXPECT_EQ(describe(stored), describe(written));

  gsi->setCalendarACL(wasAcl);
  gsi->setCalendarOptions(wasEveryone, wasDay);
  if (wasEnabled)
    gsi->enableCalendarSharing();
  else
    gsi->disableCalendarSharing();
}

} // namespace

namespace {

// The four access-list pages, each listing a group and two users where its list can be read;
// the folder, which comes from the machine, is given a fixed text first.
TEST_F(OptionsAccess, Goldens) {
  std::string whyNot;
  if (!startPrinters(whyNot))
    GTEST_SKIP() << whyNot;
  LUM_VREN_HUid ann = peer(person("Ann")), bob = peer(person("Bob"));
  for (LUM_VREN_HUid huid : {ann, bob})
    ASSERT_NE(0, waitForRow(huid));
  CGSI *gsi = m_engine->getGSI();
  gsi->createGroup("Lab");
  CUserInfoList stored;
  stored.AddTail(group("Lab"));
  stored.AddTail(user(unsigned(ann)));
  stored.AddTail(user(unsigned(bob)));
  gsi->setPrinterACL(stored);
  gsi->setPrinterShareWithEveryone(0);
  gsi->setPrinterRequestTimeout(30);
  gsi->enablePrinterSharing("Capture");
  ASSERT_TRUE(gsi->setICSOptions(30, 2, 0, 0, stored));
  m_saved.read(gsi);
  m_folderSaved = true;
  gsi->enableSharedFiles();
  const bool calendar = m_engine->isCalendarInstalled();
  CUserInfoList calendarWas;
  char everyoneWas = 1;
  NEB_PDS_EFirstDayOfWeek dayWas = NEB_PDS_EFirstDayOfWeek_SUNDAY;
  const bool calendarEnabled = calendar && gsi->isCalendarEnabled();
  if (calendar) {
    gsi->getCalendarACL(calendarWas);
    gsi->getCalendarOptions(everyoneWas, dayWas);
    gsi->setCalendarACL(stored);
    gsi->setCalendarOptions(0, dayWas);
    gsi->enableCalendarSharing();
  }
  m_window->ShowWindow(SW_HIDE);
  CpsOptions &sheet = open();
  if (calendar) {
    show(options::Row_Calendar);
    maintest::expectClientGolden(sheet.GetSafeHwnd(), "options_calendar");
  }
  HWND folder = show(options::Row_FolderSharing);
  setText(folder, F::ID_FOLDER, "/home/tester/Shared");
  maintest::expectClientGolden(sheet.GetSafeHwnd(), "options_folder_sharing");
  show(options::Row_PrinterSharing);
  maintest::expectClientGolden(sheet.GetSafeHwnd(), "options_printer_sharing");
  show(options::Row_InternetSharing);
  maintest::expectClientGolden(sheet.GetSafeHwnd(), "options_internet_sharing");
  m_sheet.reset();
  if (calendar) {
    gsi->setCalendarACL(calendarWas);
    gsi->setCalendarOptions(everyoneWas, dayWas);
    if (calendarEnabled)
      gsi->enableCalendarSharing();
    else
      gsi->disableCalendarSharing();
  }
}

} // namespace
