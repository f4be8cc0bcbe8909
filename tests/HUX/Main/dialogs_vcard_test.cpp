// The own vCard form, the first-run dialog and the About box, with the engine and its real
// membership service over the fake middleware, so the form's record really reaches the card
// file; the file dialogs are driven as a user would, with full paths.
#include "CfrmAbout.h"
#include "CfrmFirstTime.h"
#include "CfrmVCard.h"
#include "CSchemeDLL.h"
#include "CUIScheme.h"
#include "DialogFakes.h"
#include "FakeGui.h"
#include "LUM_CApp.h"
#include "ServicesMainWindowFixture.h"
#include "TempDir.h"
#include "frmDisplayIPAddresses.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace dialogtest;
namespace fs = std::filesystem;

namespace {

enum {
  ID_FULL_NAME = 2159, ID_TITLE = 2245, ID_STREET = 2247, ID_CITY = 2258, ID_PHONE = 2248, ID_EMAIL = 2036,
  ID_IMPORT = 2253, ID_EXPORT = 2254
};
const int kFileName = 0x480; // the file dialog's name edit

class VCardDialogs : public maintest::ServicesMainWindowFixture {
protected:
  void SetUp() override {
    maintest::ServicesMainWindowFixture::SetUp();
    ASSERT_TRUE(start());
    // the scripts act on the active window: the dialog, once the main window is out of the way
    m_window->ShowWindow(SW_HIDE);
    pump();
    fakegui::answerFirstRun(false);
    // every test starts from an empty own card, whatever an earlier test of the process saved
    LUM_MMS_TVCardInfo empty{};
    m_engine->createMyVCard(empty);
  }
  void TearDown() override {
    fakegui::answerFirstRun(true);
    maintest::ServicesMainWindowFixture::TearDown();
  }
  LUM_MMS_TVCardInfo card() {
    LUM_MMS_TVCardInfo info{};
    m_engine->getMyVCardInfo(info);
    return info;
  }
  // A step that presses a button whose handler runs a nested modal loop: posted, so that the
  // script goes on inside the nested loop.
  static void post(HWND dlg, int id) {
    ::PostMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(dlg, id)));
  }
  static void chooseFile(HWND frame, const std::string &path) {
    setText(frame, kFileName, path);
    guitest::pressButton(frame, IDOK);
  }
  static void writeCard(const fs::path &path, const std::string &fn, const std::string &street) {
    std::ofstream out(path, std::ios::binary);
    out << "BEGIN:VCARD\r\nVERSION:2.1\r\nN:" << fn << "\r\nFN:" << fn << "\r\nTEL;WORK;VOICE:\r\n"
        << "ADR;WORK:;;" << street << ";Springfield;;;\r\nEMAIL;PREF;INTERNET:\r\nEND:VCARD\r\n";
  }
  static std::string readAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// Empty e-mail and phone in the card keep the caller's presets; what is saved loses the ';' of
// the address, and the form ends with OK.
TEST_F(VCardDialogs, PresetsStayAndTheAddressLosesItsSemicolons) {
  std::string email, phone;
  {
    CfrmVCard dialog(nullptr, "ann@example.org", "555-0100", m_engine);
    guitest::ModalScript script({[&](HWND dlg) {
      email = itemText(dlg, ID_EMAIL);
      phone = itemText(dlg, ID_PHONE);
      setText(dlg, ID_FULL_NAME, "Ann Lee");
      setText(dlg, ID_STREET, "Main St; Suite 2");
      setText(dlg, ID_CITY, "Spring;field");
      guitest::pressButton(dlg, IDOK);
    }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
  }
  EXPECT_EQ(email, "ann@example.org");
  EXPECT_EQ(phone, "555-0100");
  LUM_MMS_TVCardInfo saved = card();
  EXPECT_EQ(narrow(saved.wszFN), "Ann Lee");
  EXPECT_EQ(narrow(saved.wszAdrWorkStreet), "Main St Suite 2");
  EXPECT_EQ(narrow(saved.wszAdrWorkCity), "Springfield");
  EXPECT_EQ(narrow(saved.wszEMail), "ann@example.org");
  EXPECT_EQ(narrow(saved.wszTelWork), "555-0100");
}

// Save and Export wait for a full name that shows something; the default export name is the
// name without blanks around it, accents kept, no character that names a folder.
TEST_F(VCardDialogs, TheFullNameEnablesSavingAndNamesTheExport) {
  std::vector<int> enabled;
  std::vector<std::string> names;
  CfrmVCard dialog(nullptr, "", "", m_engine);
  auto state = [&](HWND dlg) {
    enabled.push_back(::IsWindowEnabled(::GetDlgItem(dlg, IDOK)) * 10 + ::IsWindowEnabled(::GetDlgItem(dlg, ID_EXPORT)));
  };
  guitest::ModalScript script({[&](HWND dlg) {
                                 setText(dlg, ID_FULL_NAME, " \t \t");
                                 state(dlg);
                                 setText(dlg, ID_FULL_NAME, "  Zoë Ångström ");
                                 state(dlg);
                                 names.push_back(std::string(dialog.fullName()));
                                 setText(dlg, ID_FULL_NAME, "AC/DC");
                                 post(dlg, ID_EXPORT);
                               },
                               [&](HWND frame) {
                                 names.push_back(itemText(frame, kFileName));
                                 guitest::pressButton(frame, IDCANCEL);
                               },
                               [&](HWND dlg) { guitest::pressButton(dlg, IDCANCEL); }});
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(enabled, (std::vector<int>{0, 11}));
  EXPECT_EQ(names, (std::vector<std::string>{"Zoë Ångström", "ACDC.vcf"}));
}

// An export chosen as "x.txt" writes "x.vcf" in the chosen folder; an import from a folder with
// blanks takes the full path and loads the card, dropping the address's line breaks.
TEST_F(VCardDialogs, ExportAndImportTakeTheFullPath) {
  testsupport::TempDir temp;
  const fs::path folder = temp.path() / "my cards";
  fs::create_directories(folder);
  writeCard(folder / "bob.vcf", "Bob Stone", "Elm Rd=0D=0AUnit 4");
  std::string street, name;
  CfrmVCard dialog(nullptr, "", "", m_engine);
  guitest::ModalScript script({[&](HWND dlg) {
                                 setText(dlg, ID_FULL_NAME, "Ann Lee");
                                 post(dlg, ID_EXPORT);
                               },
                               [&](HWND frame) { chooseFile(frame, (folder / "x.txt").string()); },
                               [&](HWND dlg) { post(dlg, ID_IMPORT); },
                               [&](HWND frame) { chooseFile(frame, (folder / "bob.vcf").string()); },
                               [&](HWND dlg) {
                                 street = itemText(dlg, ID_STREET);
                                 name = itemText(dlg, ID_FULL_NAME);
                                 guitest::pressButton(dlg, IDCANCEL);
                               }});
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(fs::exists(folder / "x.vcf"));
  EXPECT_FALSE(fs::exists(folder / "x.txt"));
  EXPECT_NE(readAll(folder / "x.vcf").find("Ann Lee"), std::string::npos);
  EXPECT_EQ(name, "Bob Stone");
  EXPECT_EQ(street, "Elm RdUnit 4");
}

// An import that the engine does not confirm (here: no engine to take it) leaves the form as it was.
TEST_F(VCardDialogs, AFailedImportKeepsTheForm) {
  testsupport::TempDir temp;
  std::ofstream(temp.path() / "broken.vcf") << "not a card";
  std::string name, title;
  CfrmVCard dialog(nullptr, "", "", nullptr);
  guitest::ModalScript script({[&](HWND dlg) {
                                 setText(dlg, ID_FULL_NAME, "Ann Lee");
                                 setText(dlg, ID_TITLE, "Engineer");
                                 post(dlg, ID_IMPORT);
                               },
                               [&](HWND frame) { chooseFile(frame, (temp.path() / "broken.vcf").string()); },
                               [&](HWND dlg) {
                                 name = itemText(dlg, ID_FULL_NAME);
                                 title = itemText(dlg, ID_TITLE);
                                 guitest::pressButton(dlg, IDCANCEL);
                               }});
  dialog.DoModal();
  EXPECT_EQ(name, "Ann Lee");
  EXPECT_EQ(title, "Engineer");
}

TEST_F(VCardDialogs, VCardGolden) {
  CfrmVCard dialog(nullptr, "ann@example.org", "555-0100", m_engine);
  uihost::Image shot;
  guitest::ModalScript script({[&](HWND dlg) {
    setText(dlg, ID_FULL_NAME, "Ann Lee");
    uihost::pump();
    shot = uihost::captureWindow(dlg);
    guitest::pressButton(dlg, IDCANCEL);
  }});
  dialog.DoModal();
  uitest::expectGolden(shot, "dialog_vcard", true);
}

// ---- addresses through the real facade ----

// The middleware's addresses reach the list through the client's facade, sorted as text.
TEST_F(VCardDialogs, TheMiddlewaresAddressesAreListedSorted) {
  m_fake->setLocalAddresses({"192.168.7.20", "10.1.2.3", "172.16.0.9"});
  std::vector<std::string> items;
  frmDisplayIPAddresses dialog(nullptr);
  guitest::ModalScript script({[&](HWND dlg) {
    HWND list = ::GetDlgItem(dlg, 2284);
    for (int i = 0; i < int(::SendMessage(list, LB_GETCOUNT, 0, 0)); ++i) {
      char text[160] = {};
      ::SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
      items.push_back(text);
    }
    guitest::pressButton(dlg, IDOK);
  }});
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(items, (std::vector<std::string>{"10.1.2.3", "172.16.0.9", "192.168.7.20"}));
}

// ---- first run ----

enum { ID_NAME = 2035, ID_FT_EMAIL = 2036, ID_FT_PHONE = 2037, ID_CREATE_VCARD = 2243, ID_PRIVACY = 2298 };

// OK needs a custom name and an e-mail address that show something, in any script; the phone
// may be empty.
TEST_F(VCardDialogs, FirstRunOkFollowsNameAndEmail) {
  std::vector<int> ok;
  std::string caption, welcome;
  CfrmFirstTime dialog(nullptr, "Marvane Workgroup", "", "ann@example.org", "555", m_engine);
  guitest::ModalScript script({[&](HWND dlg) {
    char text[128] = {};
    ::GetWindowTextA(dlg, text, sizeof text);
    caption = text;
    welcome = itemText(dlg, 2159);
    auto okNow = [&] { ok.push_back(::IsWindowEnabled(::GetDlgItem(dlg, IDOK))); };
    okNow();                           // no name yet
    setText(dlg, ID_NAME, "Иван");
    okNow();
    setText(dlg, ID_FT_PHONE, "");
    okNow();
    setText(dlg, ID_FT_EMAIL, "");
    okNow();
    setText(dlg, ID_FT_EMAIL, "ivan@example.org");
    guitest::pressButton(dlg, IDOK);
  }});
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(ok, (std::vector<int>{0, 1, 1, 0}));
  EXPECT_EQ(caption, "Marvane Workgroup");
  EXPECT_EQ(welcome.rfind("Welcome to ", 0), 0u) << welcome;
  EXPECT_NE(welcome.find("Please fill in the appropriate information and click OK."), std::string::npos);
  EXPECT_EQ(std::string(dialog.m_strFriendlyName), "Иван");
  EXPECT_EQ(std::string(dialog.m_strEmail), "ivan@example.org");
  EXPECT_EQ(std::string(dialog.m_strPhone), "");
}

// Create My vCard: cancelled, both edits stay; saved, e-mail and phone come back from the card.
TEST_F(VCardDialogs, FirstRunCreatesTheVCard) {
  std::vector<std::string> seen;
  CfrmFirstTime dialog(nullptr, "Marvane Workgroup", "Ann", "ann@example.org", "555", m_engine);
  auto edits = [&](HWND dlg) { seen.push_back(itemText(dlg, ID_FT_EMAIL) + "|" + itemText(dlg, ID_FT_PHONE)); };
  guitest::ModalScript script({[&](HWND dlg) { post(dlg, ID_CREATE_VCARD); },
                               [&](HWND card) {
                                 setText(card, ID_EMAIL, "other@example.org");
                                 guitest::pressButton(card, IDCANCEL);
                               },
                               [&](HWND dlg) {
                                 edits(dlg);
                                 post(dlg, ID_CREATE_VCARD);
                               },
                               [&](HWND card) {
                                 seen.push_back(itemText(card, ID_EMAIL) + "|" + itemText(card, ID_PHONE));
                                 setText(card, ID_FULL_NAME, "Ann Lee");
                                 setText(card, ID_EMAIL, "ann.lee@example.org");
                                 setText(card, ID_PHONE, "555-0199");
                                 guitest::pressButton(card, IDOK);
                               },
                               [&](HWND dlg) {
                                 edits(dlg);
                                 guitest::pressButton(dlg, IDOK);
                               }});
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(seen, (std::vector<std::string>{"ann@example.org|555", "ann@example.org|555",
                                            "ann.lee@example.org|555-0199"}));
  EXPECT_EQ(std::string(dialog.m_strEmail), "ann.lee@example.org");
  EXPECT_EQ(std::string(dialog.m_strPhone), "555-0199");
}

// The link opens the privacy page in the browser the system names.
TEST_F(VCardDialogs, ThePrivacyLinkOpensThePage) {
  LUM_CString folder;
  LUM_CApp::getInstance()->getAppPath(folder, false);
  // The page beside the program, as an installation has it; written whole under a name of its
  // own first, so that test programs running side by side never see half a page, and kept.
  const fs::path page = fs::path(static_cast<const char *>(folder)) / "PrivacyPolicy.htm";
  if (!fs::exists(page)) {
    const fs::path part = page.string() + "." + std::to_string(::getpid());
    std::ofstream(part) << "<html></html>";
    fs::rename(part, page);
  }
  testsupport::TempDir temp;
  const fs::path browser = temp.path() / "browser", out = temp.path() / "argv.txt";
  std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << out.string() << ".part' && mv '" << out.string()
                         << ".part' '" << out.string() << "'\n";
  fs::permissions(browser, fs::perms::owner_all);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Classes\\.htm", 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>("htmlfile"), 9);
  RegCloseKey(key);
  const std::string command = "\"" + browser.string() + "\" \"%1\"";
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Classes\\htmlfile\\shell\\open\\command", 0,
                                           nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(command.c_str()), DWORD(command.size() + 1));
  RegCloseKey(key);
  std::string linkClass;
  CfrmFirstTime dialog(nullptr, "Marvane Workgroup", "Ann", "ann@example.org", "", m_engine);
  guitest::ModalScript script({[&](HWND dlg) {
    HWND link = ::GetDlgItem(dlg, ID_PRIVACY);
    char cls[64] = {};
    ::GetClassNameA(link, cls, sizeof cls);
    linkClass = cls;
    NMHDR header{link, UINT_PTR(ID_PRIVACY), NEB_EN_LINKCLICK};
    ::SendMessage(dlg, WM_NOTIFY, ID_PRIVACY, LPARAM(&header));
    guitest::pressButton(dlg, IDCANCEL);
  }});
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_NE(linkClass, "Static");
  bool opened = pumpUntil([&] { return fs::exists(out); }, std::chrono::seconds(60));
  EXPECT_TRUE(opened);
  std::ifstream in(out);
  std::string argument;
  std::getline(in, argument);
  // a blank in the checkout's path goes into the address as %20
  std::string address = "file:///";
  for (char c : page.string().substr(1))
    address += c == ' ' ? std::string("%20") : std::string(1, c);
  EXPECT_EQ(argument, address);
}

TEST_F(VCardDialogs, FirstRunGolden) {
  CfrmFirstTime dialog(nullptr, "Marvane Workgroup", "Ann", "ann@example.org", "555-0100", m_engine);
  uihost::Image shot;
  guitest::ModalScript script({[&](HWND dlg) {
    uihost::pump();
    shot = uihost::captureWindow(dlg);
    guitest::pressButton(dlg, IDCANCEL);
  }});
  dialog.DoModal();
  uitest::expectGolden(shot, "dialog_first_run", true);
}

// ---- About ----

// The same box with a resizable frame: the size still follows the picture.
class ThickFramedAbout : public CfrmAbout {
public:
  using CfrmAbout::CfrmAbout;

protected:
  BOOL OnInitDialog() override {
    ::SetWindowLong(m_hWnd, GWL_STYLE, ::GetWindowLong(m_hWnd, GWL_STYLE) | WS_THICKFRAME);
    ::SetWindowLong(m_hWnd, GWL_EXSTYLE, ::GetWindowLong(m_hWnd, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
    return CfrmAbout::OnInitDialog();
  }
};

// The client area is the picture whatever the frame; the version is drawn over it in the lower
// left corner.
class AboutBox : public guitest::GuiTest {
protected:
  void TearDown() override {
    CUIScheme::release();
    guitest::GuiTest::TearDown();
  }
};

TEST_F(AboutBox, TheClientAreaIsThePicture) {
  CBitmap picture;
  CSchemeDLL brand;
  ASSERT_TRUE(brand.loadAboutScreen(picture));
  BITMAP bm{};
  ::GetObject(picture.GetSafeHandle(), sizeof bm, &bm);
  ASSERT_GT(bm.bmWidth, 0);
  uihost::Image shot;
  for (bool thick : {false, true}) {
    CfrmAbout plain(nullptr, CUIScheme::getInstance());
    ThickFramedAbout framed(nullptr, CUIScheme::getInstance());
    CfrmAbout &dialog = thick ? framed : plain;
    // made as DoModal makes it, without the modal loop
    ASSERT_TRUE(dialog.Create(CfrmAbout::IDD, nullptr));
    dialog.ShowWindow(SW_SHOW);
    uihost::pump();
    RECT client{}, window{};
    ::GetClientRect(dialog.m_hWnd, &client);
    ::GetWindowRect(dialog.m_hWnd, &window);
    EXPECT_EQ(client.right, bm.bmWidth) << thick;
    EXPECT_EQ(client.bottom, bm.bmHeight) << thick;
    EXPECT_GT(window.right - window.left, bm.bmWidth) << "the frame is outside the picture";
    const std::string version(dialog.versionText());
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3) << version;
    if (!thick)
      shot = uihost::captureWindow(dialog.m_hWnd);
    dialog.DestroyWindow();
  }
  uitest::expectGolden(shot, "dialog_about", true);
}

// The version is drawn over the picture 4 pixels in from the left and 2 above the bottom, in the
// scheme's normal font (the test brand's picture is small: the box is widened to show the text).
TEST_F(AboutBox, TheVersionSitsInTheLowerLeftCorner) {
  CfrmAbout dialog(nullptr, CUIScheme::getInstance());
  ASSERT_TRUE(dialog.Create(CfrmAbout::IDD, nullptr));
  ::SetWindowPos(dialog.m_hWnd, nullptr, 0, 0, 240, 120, SWP_NOMOVE | SWP_NOZORDER);
  dialog.ShowWindow(SW_SHOW);
  ::InvalidateRect(dialog.m_hWnd, nullptr, TRUE);
  uihost::pump();
  RECT client{};
  ::GetClientRect(dialog.m_hWnd, &client);
  HDC dc = ::GetDC(dialog.m_hWnd);
  HGDIOBJ old = ::SelectObject(dc, CUIScheme::getInstance()->getFont(CUIScheme::FontNormal));
  SIZE text{};
  const CString version = dialog.versionText();
  ::GetTextExtentPoint32(dc, version, version.GetLength(), &text);
  ::SelectObject(dc, old);
  ::ReleaseDC(dialog.m_hWnd, dc);
  ::MapWindowPoints(dialog.m_hWnd, nullptr, reinterpret_cast<POINT *>(&client), 2);
  const uihost::Image image = uihost::captureRect(client);
  const uint32_t picture = image.at(image.width - 1, 0); // the picture's colour, where no text is
  int left = image.width, top = image.height, bottom = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.at(x, y) != picture) {
        left = std::min(left, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  dialog.DestroyWindow();
  ASSERT_GE(bottom, 0) << "no version drawn";
  EXPECT_GE(left, 4);
  EXPECT_LE(left, 6);
  EXPECT_GE(top, image.height - text.cy - 2);
  EXPECT_LE(bottom, image.height - 3);
}

} // namespace
