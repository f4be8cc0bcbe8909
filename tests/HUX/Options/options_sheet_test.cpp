// The options sheet: which pages its table adds, its modal run by the engine (one at a time,
// over a disabled main window, on top when asked, ended by the client's shutdown), Help with
// each page's anchor, the relay of user updates, and a value refused on one page while another
// page's values are stored.
#include "OptionsTest.h"

#include "LUM_CApp.h"
#include "LUM_MMS_Types.h"
#include "TempDir.h"
#include "ppChatOptions.h"
#include "ppGeneralOptions.h"
#include "ppMMSOptions.h"
#include "ppSecurityOptions.h"
#include "ppNetworksOptions.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

using maintest::DialogScript;
using optionstest::OptionsFixture;
using optionstest::setText;
namespace fs = std::filesystem;

namespace {

using options::Availability;

std::vector<std::string> captionsOf(const std::vector<int> &rows) {
  std::vector<std::string> captions;
  for (int row : rows)
    captions.push_back(options::pageRow(row).caption);
  return captions;
}

Availability everything() {
  Availability a;
  a.calendar = a.oldFolderSharing = a.transactionLog = a.instantSupported = a.instantEnabled = true;
  a.internetSharing = a.notes = a.netMeeting = a.oldPrinterSharing = a.security = true;
  return a;
}

const std::vector<std::string> kAllCaptions{
    "Calendar",         "Chat",         "File Transfer", "Folder Sharing", "General",
    "History",          "Instant Networks", "Internet Sharing", "Groupware Replication", "My Information",
    "Conferencing",     "Printer Sharing", "Rooms",       "Security",       "Shared Web Pages"};

class OptionsSheet : public OptionsFixture {};

// Every service present and nothing hidden: fifteen rows in the tree's order; each Hide value
// "1" drops its page alone, "yes" drops nothing; My Information stays without any service and
// History needs the transaction logger.
TEST_F(OptionsSheet, TheTableAddsEachPageByItsConditionAndHideValue) {
  ASSERT_TRUE(startOptions());
  CAppPreferences *preferences = CAppPreferences::getInstance();
  EXPECT_EQ(kAllCaptions, captionsOf(options::wantedRows(everything(), preferences)));
  const struct {
    const char *key, *caption;
  } hides[] = {{"HideCalendar", "Calendar"},         {"HideChat", "Chat"},
               {"HideFileTransfer", "File Transfer"}, {"HideFolderSharing", "Folder Sharing"},
               {"HideGeneral", "General"},           {"HideHistory", "History"},
               {"HideInstantNetworks", "Instant Networks"}, {"HideInternetSharing", "Internet Sharing"},
               {"HideLotusNotes", "Groupware Replication"}, {"HideNetMeeting", "Conferencing"},
               {"HidePrinterSharing", "Printer Sharing"}, {"HideRooms", "Rooms"},
               {"HideSecurity", "Security"},         {"HideSharedWebPages", "Shared Web Pages"}};
  for (const auto &hide : hides) {
    setPreference("OptionPanes", hide.key, "yes");
    EXPECT_EQ(kAllCaptions, captionsOf(options::wantedRows(everything(), preferences))) << hide.key;
    setPreference("OptionPanes", hide.key, "1");
    std::vector<std::string> expected = kAllCaptions;
    expected.erase(std::find(expected.begin(), expected.end(), hide.caption));
    EXPECT_EQ(expected, captionsOf(options::wantedRows(everything(), preferences))) << hide.key;
    section("OptionPanes").deletePreference(hide.key);
  }
  EXPECT_EQ((std::vector<std::string>{"Chat", "File Transfer", "General", "My Information", "Rooms",
                                      "Shared Web Pages"}),
            captionsOf(options::wantedRows(Availability(), preferences)));
  Availability noLogger = everything();
  noLogger.transactionLog = false;
  std::vector<std::string> expected = kAllCaptions;
  expected.erase(std::find(expected.begin(), expected.end(), "History"));
  EXPECT_EQ(expected, captionsOf(options::wantedRows(noLogger, preferences)));
}

// The sheet holds the built pages of the wanted rows in the table's order and opens on My
// Information; with security installed the Security page is there and can be the start page.
TEST_F(OptionsSheet, TheSheetOpensOnMyInformationOrOnSecurity) {
  m_fake->provider = true;
  ASSERT_TRUE(startOptions());
  CpsOptions &sheet = open();
  std::vector<std::string> captions;
  for (int i = 0; i < sheet.GetPageCount(); ++i)
    captions.push_back(static_cast<LPCTSTR>(sheet.GetPage(i)->GetCaption()));
  EXPECT_EQ((std::vector<std::string>{"Calendar", "Chat", "File Transfer", "Folder Sharing", "General",
                                      "Internet Sharing", "Groupware Replication", "My Information",
                                      "Printer Sharing", "Rooms", "Security", "Shared Web Pages"}),
            captions);
  EXPECT_EQ("My Information", activeCaption());
  // the tree lists the captions in that order, the caption above the page
  HWND list = sheet.GetPageList();
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(12, int(::SendMessage(list, LB_GETCOUNT, 0, 0)));
  RECT tree{};
  ::GetWindowRect(list, &tree);
  EXPECT_EQ(150, tree.right - tree.left);
  m_sheet.reset();

  m_sheet = std::make_unique<CpsOptions>("Options", m_engine, CUIScheme::getInstance(), m_engine->getGSI(),
                                         CAppPreferences::getInstance(), m_window);
  m_sheet->selectSecurityPage();
  m_sheet->Create(m_window);
  pump();
  EXPECT_EQ("Security", activeCaption());
}

// The engine's run: the main window disabled while the sheet runs and enabled again after; a
// second Options command returns at once; DialogsOnTop keeps the sheet above other windows;
// page 1 opens it on Security.
TEST_F(OptionsSheet, TheEngineRunsOneSheetOverTheDisabledWindow) {
  preset("General", "DialogsOnTop", "1");
  m_fake->provider = true;
  ASSERT_TRUE(startOptions());
  bool ownerDisabled = false, topmost = false, single = false;
  std::string start;
  DialogScript script({{"Options", [&](HWND sheet) {
                          ownerDisabled = !::IsWindowEnabled(m_window->GetSafeHwnd());
                          topmost = (::GetWindowLong(sheet, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
                          m_engine->showOptionsDialog(0); // returns at once
                          int sheets = 0;
                          for (HWND w = ::FindWindowA(nullptr, "Options"); w != nullptr;
                               w = ::FindWindowExA(nullptr, w, nullptr, "Options"))
                            ++sheets;
                          single = sheets == 1;
                          auto *options = static_cast<CpsOptions *>(CWnd::FromHandlePermanent(sheet));
                          start = static_cast<LPCTSTR>(options->GetActivePage()->GetCaption());
                          ::PostMessage(sheet, WM_COMMAND, IDCANCEL, 0);
                        }}});
  m_engine->showOptionsDialog(1);
  EXPECT_TRUE(script.finished());
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(topmost);
  EXPECT_TRUE(single);
  EXPECT_EQ("Security", start);
  EXPECT_TRUE(::IsWindowEnabled(m_window->GetSafeHwnd()));
  EXPECT_EQ(nullptr, ::FindWindowA(nullptr, "Options"));
}

// The client's shutdown ends the sheet as Cancel does: what was typed is not stored.
TEST_F(OptionsSheet, ShutdownEndsTheSheetAsCancelled) {
  ASSERT_TRUE(startOptions());
  m_engine->getGSI()->setChatInviteTimeout(30);
  bool topmost = true;
  DialogScript script({{"Options", [&](HWND sheet) {
                          topmost = (::GetWindowLong(sheet, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
                          auto *options = static_cast<CpsOptions *>(CWnd::FromHandlePermanent(sheet));
                          options->SetActivePage(options->pageOfRow(options::Row_Chat));
                          setText(options->pageOfRow(options::Row_Chat)->GetSafeHwnd(), CppChatOptions::ID_TIMEOUT,
                                  "17");
                          m_engine->closeAllWindows();
                        }}});
  m_engine->showOptionsDialog(0);
  EXPECT_TRUE(script.finished());
  EXPECT_FALSE(topmost); // DialogsOnTop is "0" by default
  UINT timeout = 0;
  m_engine->getGSI()->getChatInviteTimeout(timeout);
  EXPECT_EQ(30u, timeout);
  EXPECT_EQ(nullptr, ::FindWindowA(nullptr, "Options"));
  EXPECT_TRUE(::IsWindowEnabled(m_window->GetSafeHwnd()));
}

// Help opens the local help page at the anchor of the page shown.
TEST_F(OptionsSheet, HelpOpensTheHelpPageAtThePagesAnchor) {
  m_fake->provider = true;
  ASSERT_TRUE(startOptions());
  testsupport::TempDir temp;
  const fs::path browser = temp.path() / "browser";
  std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0.$$.out\"\n";
  fs::permissions(browser, fs::perms::owner_all);
  auto setUserClass = [](const std::string &key, const std::string &value) {
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                             &handle, nullptr));
    RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()), DWORD(value.size() + 1));
    RegCloseKey(handle);
  };
  setUserClass("Software\\Classes\\.htm", "htmlfile");
  setUserClass("Software\\Classes\\htmlfile\\shell\\open\\command", "\"" + browser.string() + "\" \"%1\"");
  // the page beside the program, as an installation has it; written whole under a name of its
  // own first, as test programs may run side by side, and kept
  LUM_CString folder;
  LUM_CApp::getInstance()->getAppPath(folder, false);
  const fs::path help = fs::path(static_cast<const char *>(folder)) / "help.htm";
  if (!fs::exists(help)) {
    const fs::path part = help.string() + "." + std::to_string(::getpid());
    std::ofstream(part) << "<html></html>";
    fs::rename(part, help);
  }
  std::string address = "file:///" + help.string().substr(1);
  for (size_t at = address.find(' '); at != std::string::npos; at = address.find(' '))
    address.replace(at, 1, "%20");
  CpsOptions &sheet = open();
  const struct {
    int row;
    const char *anchor;
  } cases[] = {{options::Row_Chat, "#Chat_tab"},
               {options::Row_FileTransfer, "#File_transfer_tab"},
               {options::Row_General, "#General_Tab"},
               {options::Row_LotusNotes, "#Groupware_tab"},
               {options::Row_InternetSharing, "#Internet_tab"},
               {options::Row_MyInformation, "#My_information_tab"},
               {options::Row_Rooms, "#Networks_tab"},
               {options::Row_Security, "#Security_tab"},
               {options::Row_SharedWebPages, "#SharedWebPages_tab"}};
  for (const auto &c : cases) {
    for (const auto &entry : fs::directory_iterator(temp.path()))
      if (entry.path().extension() == ".out")
        fs::remove(entry.path());
    show(c.row);
    sheet.PressButton(PSBTN_HELP);
    fs::path out;
    EXPECT_TRUE(pumpUntil([&] {
      for (const auto &entry : fs::directory_iterator(temp.path()))
        if (entry.path().extension() == ".out")
          out = entry.path();
      return !out.empty();
    })) << c.anchor;
    std::ifstream in(out);
    std::string argument;
    std::getline(in, argument);
    EXPECT_EQ(address + c.anchor, argument);
    EXPECT_TRUE(boxes().empty());
  }
}

// Before an access-list page is shown (its list not made yet), the relayed messages change
// nothing and answer 0.
TEST_F(OptionsSheet, TheRelayWithoutAccessListPagesAnswersZero) {
  ASSERT_TRUE(startOptions());
  CpsOptions &sheet = open();
  LUM_MMS_TUserInfo info{};
  info.nId = 77;
  EXPECT_EQ(0, sheet.SendMessage(m_engine->getMessageId(EEngineMessage_USERUPDATE), WPARAM(&info), 0));
  EXPECT_EQ(0, sheet.SendMessage(m_engine->getMessageId(EEngineMessage_REMOVEUSERFROMACL), 77, 0));
  EXPECT_EQ(0, sheet.SendMessage(m_engine->getMessageId(EEngineMessage_USERUPDATE), 0, 0));
  EXPECT_EQ(11, sheet.GetPageCount()); // no Security page without the provider
}

// OK with a valid page and a refusing one: the sheet stays open on the refusing page with the
// focus in the named field; the valid page's values are stored; a page never shown writes
// nothing.
TEST_F(OptionsSheet, ARefusedPageKeepsTheSheetOpenOnItself) {
  ASSERT_TRUE(startOptions());
  CGSI *gsi = m_engine->getGSI();
  gsi->setChatInviteTimeout(30);
  gsi->setPublicStatus(LUM_MMS_EPublicStatus_DND);
  CpsOptions &sheet = open();
  HWND chat = show(options::Row_Chat);
  setText(chat, CppChatOptions::ID_TIMEOUT, "17");
  HWND generalPage = show(options::Row_General);
  setText(generalPage, CppGeneralOptions::ID_IDLE, "21");
  show(options::Row_MyInformation);
  clearBoxes();
  sheet.PressButton(PSBTN_OK);
  pump();
  ASSERT_NE(nullptr, sheet.GetSafeHwnd());
  EXPECT_TRUE(::IsWindow(sheet.GetSafeHwnd()));
  EXPECT_EQ("General", activeCaption());
  EXPECT_EQ(::GetDlgItem(generalPage, CppGeneralOptions::ID_IDLE), ::GetFocus());
  EXPECT_EQ((std::vector<std::string>{"Problem with Timeout Value: Timeouts need to be larger than 2 minutes and less "
                                      "than or equal to 20 minutes."}),
            boxTexts());
  UINT timeout = 0;
  gsi->getChatInviteTimeout(timeout);
  EXPECT_EQ(17u, timeout);
  EXPECT_EQ("2", general("IdleTimeout")); // the default, not the refused value
  EXPECT_EQ(LUM_MMS_EPublicStatus_DND, gsi->getPublicStatus());
  EXPECT_EQ(nullptr, sheet.pageOfRow(options::Row_Rooms)->GetSafeHwnd());
}

} // namespace

namespace {

// The sheet as it opens (My Information), and the General and Security pages; the names that
// come from the machine are given fixed texts first.
TEST_F(OptionsSheet, Goldens) {
  m_fake->provider = true;
  ASSERT_TRUE(startOptions());
  char high = 1;
  int timeout = 30;
  m_engine->getGSI()->setSecurityOptions(&high, &timeout);
  m_window->ShowWindow(SW_HIDE);
  CpsOptions &sheet = open();
  HWND mine = show(options::Row_MyInformation);
  setText(mine, CppMMSOptions::ID_LOGIN, "tester");
  setText(mine, CppMMSOptions::ID_COMPUTER, "DESK-1");
  setText(mine, CppMMSOptions::ID_PHONE, "555 0100");
  maintest::expectClientGolden(sheet.GetSafeHwnd(), "options_my_information");
  show(options::Row_General);
  maintest::expectClientGolden(sheet.GetSafeHwnd(), "options_general");
  HWND security = show(options::Row_Security);
  // the certificate's state depends on the device's history
  ::EnableWindow(::GetDlgItem(security, CppSecurityOptions::ID_VIEW), TRUE);
  maintest::expectClientGolden(sheet.GetSafeHwnd(), "options_security");
}

} // namespace
