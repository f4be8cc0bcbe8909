// The Options sheet over the real frame, its real settings and commands and the real handheld
// services on the fake middleware: a sheet opened as the frame opens it (modal, driven from
// inside its loop) or on its own over the frame (modeless), the boxes its pages show, and the
// services' values read back.
#pragma once

#include "HandheldFixture.h"

#include "CCEOptionsSheet.h"
#include "CCEUIContext.h"
#include "CEResource.h"
#include "GuiTest.h"
#include "NEB_CMessageBox.h"
#include "TempDir.h"
#include "sipapi.h"

#include <dlfcn.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace cetest {

using Lines = std::vector<std::string>;

class OptionsTest : public HandheldFixture {
protected:
  // A preference of the device's service section (before the frame starts the services).
  static void setServicePreference(const TCHAR *section, const TCHAR *key, const std::string &value) {
    LUM_CString application;
    LUM_CApp::getInstance()->getAppNameAndInstance(application);
    LUM_CPreferences(application, section, TEXT(""))
        .setPreference(key, LUM_CString(reinterpret_cast<const TCHAR *>(win32::toUtf16(value).c_str())));
  }
  static std::string generalPreference(const TCHAR *key) {
    LUM_CString application;
    LUM_CApp::getInstance()->getAppNameAndInstance(application);
    return win32::toUtf8(static_cast<const TCHAR *>(
        LUM_CPreferences(application, TEXT("General"), TEXT("")).getPreference(key, LUM_CString(TEXT("?")), false)));
  }

  // The device's calendar and its PIM module registered, so that the calendar service (started
  // after this) counts as installed.
  void installCalendar() {
    const std::filesystem::path calendar = home.path() / "calendar.ics";
    std::ofstream(calendar, std::ios::binary)
        << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\nEND:VCALENDAR\r\n";
    LUM_CString application;
    LUM_CApp::getInstance()->getAppNameAndInstance(application);
    LUM_CPreferences(application, TEXT("PIM"), TEXT(""))
        .setPreference(TEXT("CalendarFile"),
                       LUM_CString(reinterpret_cast<const TCHAR *>(win32::toUtf16(calendar.string()).c_str())));
    m_pim = dlopen(PIM_MODULE_PATH, RTLD_NOW);
    ASSERT_NE(nullptr, m_pim) << dlerror();
    auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(m_pim, "DllRegisterServer"));
    ASSERT_NE(nullptr, registerServer);
    ASSERT_EQ(S_OK, registerServer());
  }
  void TearDown() override {
    HandheldFixture::TearDown();
    if (m_pim != nullptr) dlclose(m_pim);
  }

  // My Info, the first page, is left only with an e-mail address, as a user must give one: the
  // device's user has one unless a test says otherwise.
  void giveUserAnEMail() {
    if (m_frame == nullptr || m_frame->m_pMMS == nullptr) return;
    LUM_MMS_TUserInfo user{};
    if (SUCCEEDED(m_frame->m_pMMS->getUserInfo(&user)) && user.wszEmailAddr[0] != 0) return;
    std::u16string address = win32::toUtf16("me@example.org");
    EXPECT_EQ(S_OK, m_frame->m_pMMS->setUserEmailAddr(reinterpret_cast<LPWSTR>(address.data())));
  }

  // The sheet on its own over the frame, its first page shown.
  std::unique_ptr<CCEOptionsSheet> openSheet() {
    giveUserAnEMail();
    auto sheet = std::make_unique<CCEOptionsSheet>(*m_frame, optionsPageRows());
    EXPECT_TRUE(sheet->Create(m_frame));
    uihost::pump();
    return sheet;
  }
  static int indexOf(const CPropertySheet &sheet, const char *caption) {
    for (int i = 0; i < sheet.GetPageCount(); ++i)
      if (guitest::u8(sheet.GetPage(i)->GetCaption()) == caption) return i;
    return -1;
  }
  static Lines captions(const CPropertySheet &sheet) {
    Lines shown;
    for (int i = 0; i < sheet.GetPageCount(); ++i) shown.push_back(guitest::u8(sheet.GetPage(i)->GetCaption()));
    return shown;
  }
  // Shows that page (the page shown before checks its values first); the page shown after.
  static CPropertyPage *show(CPropertySheet &sheet, const char *caption) {
    const int index = indexOf(sheet, caption);
    EXPECT_LE(0, index) << caption;
    if (index >= 0) sheet.SetActivePage(index);
    uihost::pump();
    return sheet.GetActivePage();
  }
  static void setText(CWnd *page, UINT id, const std::string &text) {
    ::SetDlgItemText(page->m_hWnd, int(id), CString(reinterpret_cast<const TCHAR *>(win32::toUtf16(text).c_str())));
  }
  static void click(CWnd *page, UINT id) {
    ::SendMessage(::GetDlgItem(page->m_hWnd, int(id)), BM_CLICK, 0, 0);
    uihost::pump();
  }
  static bool checked(CWnd *page, UINT id) { return ::IsDlgButtonChecked(page->m_hWnd, int(id)) == BST_CHECKED; }

  // A step that records the box as "caption: text" and presses its OK.
  std::function<void(HWND)> answer() {
    return [this](HWND box) {
      auto *shown = dynamic_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(box));
      ASSERT_NE(nullptr, shown) << "a message box";
      boxes.push_back(guitest::u8(shown->shownCaption()) + ": " + guitest::u8(shown->text()));
      guitest::pressButton(box, IDOK);
    };
  }

  // The frame's Options command with the given rows; `act` runs on the sheet once it is up and
  // ends it (posting OK or Cancel); `after` get the windows that come up after that, in turn.
  void runSheet(const std::vector<CEOptionsPageRow> &rows, const std::function<void(CCEOptionsSheet &)> &act,
                std::vector<std::function<void(HWND)>> after = {}) {
    giveUserAnEMail();
    bool acted = false;
    after.insert(after.begin(), [&](HWND) {
      auto *sheet = dynamic_cast<CCEOptionsSheet *>(m_frame->m_pOptionsSheet);
      ASSERT_NE(nullptr, sheet);
      acted = true;
      act(*sheet);
    });
    guitest::ModalScript script(std::move(after));
    m_frame->runOptionsSheet(rows);
    EXPECT_TRUE(acted);
    EXPECT_EQ(nullptr, m_frame->m_pOptionsSheet) << "the frame forgets the sheet after it";
  }
  static void post(CPropertySheet &sheet, int button) {
    ::PostMessage(sheet.m_hWnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
  }

  static bool panelUp() {
    SIPINFO info{};
    info.cbSize = sizeof info;
    return SipGetInfo(&info) && (info.fdwFlags & SIPF_ON) != 0;
  }

  // An executable mail program for the file transfer service to find.
  std::string mailProgram() {
    const std::filesystem::path path = m_files.path() / "sendmail";
    std::ofstream(path) << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
  }

  testsupport::TempDir m_files;
  Lines boxes;
  void *m_pim = nullptr;
};

} // namespace cetest
