// The Security options page in a property sheet: the mode controls locked or free with the
// restart notice once per change, the request time-out's range, and View My Certificate while a
// renewal runs.
#include "CCESecurityManagerWnd.h"
#include "CEDirectoryTest.h"
#include "CEResource.h"
#include "CESecureMembership.h"
#include "CSecurityOptions.h"
#include "NEB_CMessageBox.h"

#include <memory>

namespace {

using guitest::u8;
using Lines = std::vector<std::string>;

// Drives the options page against a real CCESecurityManagerWnd whose membership service is the
// in-process SecureMembership. A test sets the page's fields first, then calls open(), which puts
// the page in a modeless sheet so the test can go on clicking controls and pressing Apply. Clicks
// and Apply are synchronous, so a notice box runs its own loop inside them; a ModalScript holding
// answer() must exist beforehand to dismiss it. The texts gather in boxes, which the tests compare
// with what they expect.
class CESecurityOptions : public cetest::DirectoryTest {
protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    setSecurity(true);
    m_ownerWnd.Attach(m_owner);
    manager = std::make_unique<CCESecurityManagerWnd>(&secure, &m_ownerWnd);
    page.m_pSecurityManager = manager.get();
  }
  void TearDown() override {
    // The window goes before the manager because the page holds a raw pointer to it, and the
    // manager goes before the owner window it was given. A test that stopped before open() has no
    // sheet window.
    if (sheet.m_hWnd) sheet.DestroyWindow();
    manager.reset();
    m_ownerWnd.Detach();
    DirectoryTest::TearDown();
  }
  void open() {
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.Create(&m_ownerWnd));
    uihost::pump();
  }
  bool enabled(UINT id) { return ::IsWindowEnabled(::GetDlgItem(page.m_hWnd, int(id))) != FALSE; }
  void click(UINT id) {
    ::SendMessage(::GetDlgItem(page.m_hWnd, int(id)), BM_CLICK, 0, 0);
    uihost::pump();
  }
  // Records "caption: text" before pressing OK. A window that is not a NEB_CMessageBox fails the
  // assertion and is left unpressed.
  std::function<void(HWND)> answer() {
    return [this](HWND box) {
      auto *shown = dynamic_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(box));
      ASSERT_NE(nullptr, shown);
      boxes.push_back(u8(shown->shownCaption()) + ": " + u8(shown->text()));
      guitest::pressButton(box, IDOK);
    };
  }

  cetest::SecureMembership secure;
  CWnd m_ownerWnd;
  std::unique_ptr<CCESecurityManagerWnd> manager;
  CSecurityOptions page;
  CPropertySheet sheet{TEXT("Options")};
  Lines boxes;
};

TEST_F(CESecurityOptions, EnforcedHighSecurityLocksTheMode) {
  page.m_bLocked = 1;
  page.m_bHighSecurity = 1;
  open();
  for (UINT id : {IDC_CE_SECURITY_MODE_GROUP, IDC_CE_HIGH_SECURITY, IDC_CE_DYNAMIC_SECURITY, IDC_CE_SECURITY_DETAILS})
    EXPECT_FALSE(enabled(id)) << id;
  EXPECT_TRUE(enabled(IDC_CE_GENERATE_CERTIFICATE));
  EXPECT_TRUE(enabled(IDC_CE_VIEW_MY_CERTIFICATE));
  // Choice 0 is High Security, matching the m_bHighSecurity set above.
  EXPECT_EQ(0, page.m_nModeChoice);
}

TEST_F(CESecurityOptions, EachModeChangeTellsOfTheRestartOnce) {
  page.m_bLocked = 0;
  page.m_bHighSecurity = 1;
  open();
  for (UINT id : {IDC_CE_SECURITY_MODE_GROUP, IDC_CE_HIGH_SECURITY, IDC_CE_DYNAMIC_SECURITY, IDC_CE_SECURITY_DETAILS})
    EXPECT_TRUE(enabled(id)) << id;
  {
    guitest::ModalScript script({answer()});
    click(IDC_CE_DYNAMIC_SECURITY);
  }
  // No script waits here: repeating the current choice must open no box.
  click(IDC_CE_DYNAMIC_SECURITY);
  {
    guitest::ModalScript script({answer()});
    // Going back to the mode the page opened with still counts as a change, so the notice compares
    // with the previous choice, not the starting one.
    click(IDC_CE_HIGH_SECURITY);
  }
  EXPECT_EQ((Lines{"Enable Security: This preference will not take effect until the next time that Marvane Workgroup "
                   "is restarted.",
                   "Enable Security: This preference will not take effect until the next time that Marvane Workgroup "
                   "is restarted."}),
            boxes)
      << "two changes, two notices; the same choice again none";
  {
    // This third change leaves Dynamic Security selected for Apply; its notice comes after the
    // check of boxes.
    guitest::ModalScript script({answer()});
    click(IDC_CE_DYNAMIC_SECURITY);
  }
  sheet.PressButton(PSBTN_APPLYNOW);
  EXPECT_EQ(0, page.m_bHighSecurity) << "Dynamic Security chosen";
}

TEST_F(CESecurityOptions, TheRequestTimeoutsRange) {
  open();
  const struct {
    const char *typed;
    int kept;
    bool refused;
  } cases[] = {{"4", 4, true}, {"301", 301, true}, {"abc", 0, true}, {"5", 5, false}, {"300", 300, false}};
  for (const auto &c : cases) {
    boxes.clear();
    ::SetDlgItemText(page.m_hWnd, IDC_CE_SECURITY_TIMEOUT, CString(win32::toUtf16(c.typed).c_str()));
    std::unique_ptr<guitest::ModalScript> script;
    // Only a refused value opens a box, so only then is a script installed. The vector type is
    // spelled out because make_unique cannot forward a braced list.
    if (c.refused) script = std::make_unique<guitest::ModalScript>(std::vector<std::function<void(HWND)>>{answer()});
    sheet.PressButton(PSBTN_APPLYNOW);
    EXPECT_EQ(c.kept, page.m_nTimeoutSeconds) << c.typed;
    EXPECT_EQ(c.refused ? Lines{"Security Request Timeout: Please enter a value between 5 and 300."} : Lines{}, boxes)
        << c.typed;
  }
}

// While a renewal runs the page cannot offer the certificate.
TEST_F(CESecurityOptions, ViewIsDisabledDuringARenewal) {
  bool checked = false;
  guitest::ModalScript script({[&](HWND box) {
    // The page is opened from inside the renewal's own box, while the renewal is still running.
    open();
    EXPECT_FALSE(enabled(IDC_CE_VIEW_MY_CERTIFICATE));
    EXPECT_TRUE(enabled(IDC_CE_GENERATE_CERTIFICATE));
    checked = true;
    // No ends the renewal without generating a certificate.
    guitest::pressButton(box, IDNO);
  }});
  manager->renewExpiredCertificate(&m_ownerWnd);
  // Without this, a script that never ran would skip the checks inside it unnoticed.
  EXPECT_TRUE(checked);
  secure.validCertificate = 0;
  // The renewal is over, so a newly opened page shows the second reason for the disabled button:
  // no valid certificate.
  CSecurityOptions fresh;
  fresh.m_pSecurityManager = manager.get();
  CPropertySheet other(TEXT("Options"));
  other.AddPage(&fresh);
  ASSERT_TRUE(other.Create(&m_ownerWnd));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(fresh.m_hWnd, IDC_CE_VIEW_MY_CERTIFICATE))) << "no valid certificate";
  // TearDown closes only the fixture's sheet, so this one is closed here, while its page and the
  // manager still exist.
  other.DestroyWindow();
}

} // namespace
