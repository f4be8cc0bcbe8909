// "Modify Web Page": the address as it is stored and opened, the buttons as the texts change, and
// the record written only on OK, cut inside its fields on a whole character.
#include "CfrmModifyWebPages.h"
#include "DialogFakes.h"
#include "GSI_Text.h"
#include "GuiTest.h"
#include "MainDialogsTest.h"
#include "TempDir.h"
#include "win32_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

enum { ID_NAME = 2301, ID_URL = 2310, ID_ENABLED = 2303, ID_TEST = 2304 };

std::string narrowOf(const WCHAR *text) { return static_cast<LPCTSTR>(GSI_narrow(text)); }
bool enabled(HWND dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != 0; }

LUM_MMS_TSharedResource record(const char *name, const char *url, char on) {
  LUM_MMS_TSharedResource r;
  std::memset(&r, 0x5A, sizeof r); // fields the dialog must not touch keep this pattern
  GSI_copyShown(GSI_wide(CString(name)).c_str(), r.wszDisplayName, LUM_MMS_RESOURCE_NAME_MAX + 1);
  GSI_copyShown(GSI_wide(CString(url)).c_str(), r.wszURL, LUM_MMS_RESOURCE_URL_MAX + 1);
  r.bEnabled = on;
  return r;
}

class WebPageDialog : public guitest::GuiTest {};

TEST(WebPageAddress, NormalizeUrlTable) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"", "http://"},
      {"www.example.org", "http://www.example.org"},
      {"mailto:x", "http://mailto:x"},
      {"://a", "http://a"},
      {"ftp://x", "ftp://x"},
      {"https://host/p?q=1", "https://host/p?q=1"},
      {"a:/b", "http://b"},
      {":/b", "http://b"},
      {"x:/y://z", "x:/y://z"}, // "://" after the start wins
      {"host:8080/page", "http://host:8080/page"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.out, std::string(CfrmModifyWebPages::normalizeUrl(c.in))) << c.in;
}

// Add mode: the local server's address, the box checked, OK off until a name is typed; blanks
// only keep OK off; an emptied address turns off OK and Test.
TEST_F(WebPageDialog, AddModeButtonsFollowTheTexts) {
  LUM_MMS_TSharedResource r = record("", "", 0);
  CfrmModifyWebPages dialog(nullptr, nullptr, &r, 1);
  std::string caption, url;
  bool checked = false, okAtStart = true, testAtStart = false, okWithName = false, okWithBlanks = true,
       okNoUrl = true, testNoUrl = true, okBlankUrl = true;
  guitest::ModalScript script({[&](HWND d) {
    char text[64] = {};
    ::GetWindowTextA(d, text, sizeof text);
    caption = text;
    url = dialogtest::itemText(d, ID_URL);
    checked = ::IsDlgButtonChecked(d, ID_ENABLED) == BST_CHECKED;
    okAtStart = enabled(d, IDOK);
    testAtStart = enabled(d, ID_TEST);
    dialogtest::setText(d, ID_NAME, "Team");
    okWithName = enabled(d, IDOK);
    dialogtest::setText(d, ID_NAME, "   ");
    okWithBlanks = enabled(d, IDOK);
    dialogtest::setText(d, ID_NAME, "Team");
    dialogtest::setText(d, ID_URL, "  ");
    okBlankUrl = enabled(d, IDOK);
    dialogtest::setText(d, ID_URL, "");
    okNoUrl = enabled(d, IDOK);
    testNoUrl = enabled(d, ID_TEST);
    guitest::pressButton(d, IDCANCEL);
  }});
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_EQ("Add Shared Web Page", caption);
  EXPECT_EQ("http://localhost/", url);
  EXPECT_TRUE(checked);
  EXPECT_FALSE(okAtStart);
  EXPECT_TRUE(testAtStart);
  EXPECT_TRUE(okWithName);
  EXPECT_FALSE(okWithBlanks);
  EXPECT_FALSE(okBlankUrl);
  EXPECT_FALSE(okNoUrl);
  EXPECT_FALSE(testNoUrl);
}

// Modify mode shows the record; Cancel after edits leaves every byte of it; OK writes the three
// fields only, the address normalised.
TEST_F(WebPageDialog, CancelKeepsTheRecordAndOkWritesThreeFields) {
  LUM_MMS_TSharedResource r = record("Wiki", "wiki.local/start", 1);
  const LUM_MMS_TSharedResource before = r;
  {
    CfrmModifyWebPages dialog(nullptr, nullptr, &r, 0);
    std::string caption, name, url;
    bool checked = false;
    guitest::ModalScript script({[&](HWND d) {
      char text[64] = {};
      ::GetWindowTextA(d, text, sizeof text);
      caption = text;
      name = dialogtest::itemText(d, ID_NAME);
      url = dialogtest::itemText(d, ID_URL);
      checked = ::IsDlgButtonChecked(d, ID_ENABLED) == BST_CHECKED;
      dialogtest::setText(d, ID_NAME, "Other");
      dialogtest::click(d, ID_ENABLED);
      guitest::pressButton(d, IDCANCEL);
    }});
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ("Modify Shared Web Page", caption);
    EXPECT_EQ("Wiki", name);
    EXPECT_EQ("wiki.local/start", url);
    EXPECT_TRUE(checked);
    EXPECT_EQ(0, std::memcmp(&before, &r, sizeof r));
  }
  CfrmModifyWebPages dialog(nullptr, nullptr, &r, 0);
  guitest::ModalScript script({[&](HWND d) {
    dialogtest::setText(d, ID_NAME, "ABCDEFGHIJKLMNOPQRSTUVWX");
    dialogtest::click(d, ID_ENABLED);
    guitest::pressButton(d, IDOK);
  }});
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ("ABCDEFGHIJKLMNOPQRSTUVWX", narrowOf(r.wszDisplayName));
  EXPECT_EQ("http://wiki.local/start", narrowOf(r.wszURL));
  EXPECT_EQ(0, r.bEnabled);
  EXPECT_EQ(before.hResource, r.hResource);
  EXPECT_EQ(0, std::memcmp(before.wszDefaultDrive, r.wszDefaultDrive, sizeof r.wszDefaultDrive));
  EXPECT_EQ(before.bCanBeRemoved, r.bCanBeRemoved);
}

// 24 characters outside the Basic Multilingual Plane need 48 units: the name field of 25 units
// takes the first 12 whole characters and its terminator, never half a pair.
TEST_F(WebPageDialog, ANameOutsideTheBmpIsCutOnAWholeCharacter) {
  std::string name;
  for (int i = 0; i < 24; ++i)
    name += "\xF0\x9F\x98\x80"; // U+1F600
  LUM_MMS_TSharedResource r = record("x", "http://a/", 1);
  const LUM_MMS_TSharedResource before = r;
  CfrmModifyWebPages dialog(nullptr, nullptr, &r, 0);
  guitest::ModalScript script({[&](HWND d) {
    dialogtest::setText(d, ID_NAME, name);
    guitest::pressButton(d, IDOK);
  }});
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ(name.substr(0, 12 * 4), narrowOf(r.wszDisplayName));
  EXPECT_EQ(0, r.wszDisplayName[24]);
  // Past the field's 25 units the record is as it was.
  EXPECT_EQ(0, std::memcmp(before.wszDisplayName + 25, r.wszDisplayName + 25,
                           sizeof r.wszDisplayName - 25 * sizeof(WCHAR)));
}

// Test puts the normalised address into the field and hands it to the scheme's handler as one
// argument (a recorder registered for "http" in the test's device).
TEST_F(WebPageDialog, TestOpensTheNormalisedAddressAsOneArgument) {
  testsupport::TempDir temp;
  const std::string out = (temp.path() / "argv").string();
  const std::string program = (temp.path() / "browser.sh").string();
  std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out << ".part' && mv '" << out << ".part' '"
                         << out << "'\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  const std::string handler = "\"" + program + "\" \"%1\"";
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(handler.c_str()), DWORD(handler.size() + 1));
  RegCloseKey(key);
  LUM_MMS_TSharedResource r = record("Docs", "x", 1);
  CfrmModifyWebPages dialog(nullptr, nullptr, &r, 0);
  std::string shownAfterTest;
  const std::string typed = "docs.local/a b;$(touch " + (temp.path() / "ran").string() + ")";
  guitest::ModalScript script({[&](HWND d) {
    dialogtest::setText(d, ID_URL, typed);
    guitest::pressButton(d, ID_TEST);
    shownAfterTest = dialogtest::itemText(d, ID_URL);
    guitest::pressButton(d, IDCANCEL);
  }});
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_EQ("http://" + typed, shownAfterTest);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ("1\nhttp://" + typed + "\n", text.str());
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "ran"));
  for (const char *gone : {"http\\shell\\open\\command", "http\\shell\\open", "http\\shell", "http"})
    RegDeleteKeyA(HKEY_CLASSES_ROOT, gone);
}

// The picture of a stored page in modify mode.
TEST_F(WebPageDialog, ThePicture) {
  LUM_MMS_TSharedResource r = record("Wiki", "http://wiki.local/start", 1);
  CfrmModifyWebPages dialog(nullptr, nullptr, &r, 0);
  guitest::ModalScript script({[&](HWND d) {
    maintest::expectClientGolden(d, "dialog_modify_web_page");
    guitest::pressButton(d, IDCANCEL);
  }});
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
}

} // namespace
