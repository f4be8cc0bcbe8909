// The options sheet over the client as it starts (engine, services over the fake middleware,
// the real main window): the sheet made as the engine makes it, shown modeless so a test can
// reach its pages, or run modally by the engine and driven from inside its loop.
#pragma once

#include "DialogFakes.h"
#include "MainDialogsTest.h"

#include "CAppPreferences.h"
#include "CGSI.h"
#include "CUIScheme.h"
#include "GSI_Text.h"
#include "psOptions.h"
#include "psOptionsPages.h"

#include <memory>
#include <string>
#include <vector>

namespace optionstest {

using dialogtest::click;
using dialogtest::itemText;
using dialogtest::setText;

class OptionsFixture : public maintest::PeersFixture {
protected:
  void TearDown() override {
    m_sheet.reset();
    restore();
    maintest::PeersFixture::TearDown();
    // what the pages wrote is not left to the next test of the process
    for (const char *name : {"LaunchAtStartup", "StartMinFlag", "AlwaysOnTop", "IdleTimeout", "SoundFlag",
                             "CustomSoundFlag", "CustomSound", "CheckUpdateOnStartup", "PromptUpdateOnStartup",
                             "MMS_DisplaySetting", "MMS_EnableNetworks"})
      section("General").deletePreference(name);
    section("CHS").deletePreference("CHS_PromptForSubject");
    CAppPreferences::release();
  }
  // The client's start, with the services' values noted to be put back at the end.
  bool startOptions() {
    // the History page is there only while the transaction log is on (a stored setting)
    setPreference("MMS", "TLE", m_transactionLog);
    if (!startClean())
      return false;
    CGSI *gsi = m_engine->getGSI();
    gsi->getChatInviteTimeout(m_chatTimeout);
    m_publicStatus = gsi->getPublicStatus();
    gsi->getUserInfo(m_user);
    gsi->getSecurityOptions(&m_highSecurity, &m_authTimeout);
    m_started = true;
    // My Information is always made (the sheet opens on it) and needs a name and an address
    gsi->setUserDetails("Tester", "tester@example.org", "");
    return true;
  }
  void restore() {
    if (!m_started || m_engine == nullptr)
      return;
    CGSI *gsi = m_engine->getGSI();
    gsi->setChatInviteTimeout(int(m_chatTimeout));
    gsi->setPublicStatus(m_publicStatus);
    gsi->setUserDetails(GSI_narrow(m_user.wszFriendlyName), GSI_narrow(m_user.wszEmailAddr),
                        GSI_narrow(m_user.wszPhoneNum));
    gsi->setSecurityOptions(&m_highSecurity, &m_authTimeout);
    m_engine->setLaunchAtStartup(0);
    m_started = false;
  }
  // A preference set before the client starts (some are read once, when the preferences are made).
  void preset(const char *section, const char *name, const std::string &value) {
    setPreference(section, name, value);
    CAppPreferences::release();
  }
  CpsOptions &open() {
    m_sheet = std::make_unique<CpsOptions>("Options", m_engine, CUIScheme::getInstance(), m_engine->getGSI(),
                                           CAppPreferences::getInstance(), m_window);
    m_sheet->SetTreeViewMode(TRUE, TRUE, FALSE);
    m_sheet->Create(m_window);
    pump();
    return *m_sheet;
  }
  // The page of a row, shown (made when first shown).
  HWND show(int row) {
    CPropertyPage *page = m_sheet->pageOfRow(row);
    if (page == nullptr)
      return nullptr;
    m_sheet->SetActivePage(page);
    pump();
    return page->GetSafeHwnd();
  }
  bool apply() {
    clearBoxes();
    const BOOL applied = m_sheet->PressButton(PSBTN_APPLYNOW);
    pump();
    (void)applied;
    return boxes().empty();
  }
  bool applyEnabled() { return ::IsWindowEnabled(::GetDlgItem(m_sheet->GetSafeHwnd(), ID_APPLY_NOW)) != FALSE; }
  std::vector<std::string> boxTexts() {
    std::vector<std::string> texts;
    for (const auto &box : boxes())
      texts.push_back(box.caption + ": " + box.text);
    return texts;
  }
  std::string activeCaption() {
    CPropertyPage *active = m_sheet->GetActivePage();
    return active != nullptr ? std::string(static_cast<LPCTSTR>(active->GetCaption())) : std::string();
  }
  std::string general(const char *name) { return text("General", name); }
  std::string text(const char *sectionName, const char *name) {
    return static_cast<const char *>(section(sectionName).getPreference(name, LUM_CString("<none>"), false));
  }
  static bool checked(HWND page, int id) { return ::IsDlgButtonChecked(page, id) == BST_CHECKED; }
  static bool enabled(HWND page, int id) { return ::IsWindowEnabled(::GetDlgItem(page, id)) != FALSE; }
  static bool visible(HWND page, int id) {
    HWND control = ::GetDlgItem(page, id);
    return control != nullptr && (::GetWindowLong(control, GWL_STYLE) & WS_VISIBLE) != 0;
  }

  std::unique_ptr<CpsOptions> m_sheet;
  std::string m_transactionLog = "0";
  bool m_started = false;
  UINT m_chatTimeout = 0;
  LUM_MMS_EPublicStatus m_publicStatus = LUM_MMS_EPublicStatus_REAL_STATUS;
  LUM_MMS_TUserInfo m_user{};
  char m_highSecurity = 0;
  int m_authTimeout = 0;
};

} // namespace optionstest
