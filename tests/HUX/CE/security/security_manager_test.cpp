// The security manager window over an in-process stand-in of the membership service's security
// side, for what the real service cannot play (security_service_test.cpp drives the manager
// over the real service): a status the service never reports and a peer certificate it cannot
// read; help topics; the memberships question after a success (the stand-in holds the peer's
// groups and lists); the details dialog; a renewal's order of calls around the generation;
// the local certificate shown with a fixed fingerprint and expiry date.
#include "CCESecurityManagerWnd.h"
#include "CEDirectoryTest.h"
#include "CEEventRecords.h"
#include "CEFolders.h"
#include "CEHelpers.h"
#include "NEB_CertificateText.h"
#include "CEResource.h"
#include "CESecureMembership.h"
#include "CESecurityDialog.h"
#include "NEB_CFileDialog.h"
#include "NEB_CMessageBox.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

using guitest::u8;
using Lines = std::vector<std::string>;

CString w(const char *utf8) { return CString(win32::toUtf16(utf8).c_str()); }

void setCertificateField(WCHAR *field, const char *utf8) {
  const std::u16string text = win32::toUtf16(utf8);
  std::fill(field, field + LUM_MMS_CERTIFICATE_CHARS, 0);
  std::copy(text.begin(), text.begin() + std::min<size_t>(text.size(), LUM_MMS_CERTIFICATE_CHARS - 1), field);
}

// The window of that caption once it is up.
HWND waitFor(const TCHAR *caption) {
  for (int i = 0; i < 4000; ++i) {
    if (HWND found = FindWindow(nullptr, caption)) return found;
    uihost::pump();
  }
  return nullptr;
}

std::string boxText(HWND box) {
  auto *shown = dynamic_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(box));
  return shown ? u8(shown->text()) : std::string();
}

class CESecurityManager : public cetest::DirectoryTest {
protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    setSecurity(true);
    m_ownerWnd.Attach(m_owner);
    CCEUserDirectory::instance().setOwnerWindow(&m_ownerWnd);
    CCEUserDirectory::instance().handleMessage(WM_COMPTR_NOTIFY, 2, reinterpret_cast<LPARAM>(&secure));
    LUM_MMS_TUserInfo ann = cetest::peerRecord(5, u"Ann");
    cetest::setField(ann.wszCertificateName, u"Ann Lee");
    secure.users[5] = ann;
    CCEUserDirectory::instance().onRemoteUserUpdate(&ann, FALSE);
    setCertificateField(secure.presented.m_szUserName, "Ann Lee");
    setCertificateField(secure.presented.m_szDeviceName, "ANNPC");
  }
  void TearDown() override {
    m_manager.reset();
    m_ownerWnd.Detach();
    DirectoryTest::TearDown();
  }
  CCESecurityManagerWnd &manager() {
    if (!m_manager) m_manager = std::make_unique<CCESecurityManagerWnd>(&secure, &m_ownerWnd);
    return *m_manager;
  }
  void status(unsigned int transaction, int value, char initiator = 1) {
    auto *record = new CEAuthStatusRecord;
    record->hUser = 5;
    record->hTransaction = transaction;
    record->bRoleIsInitiator = initiator;
    record->eAuthStatus = LUM_MMS_EAuthStatuses(value);
    record->userInfo = secure.users[5];
    manager().onAuthenticationStatus(WPARAM(record));
    uihost::pump();
  }
  NEB_CSecurityDialog *last() { return manager().prompts().empty() ? nullptr : manager().prompts().back(); }
  std::string shown() {
    std::string states;
    for (NEB_CSecurityDialog *p : manager().prompts())
      states += (states.empty() ? "" : " ") + std::to_string(p->m_nState) + "/" + std::to_string(p->m_nCanChooseMethod);
    return states;
  }
  void press(UINT command, NEB_CSecurityDialog *prompt = nullptr) {
    if (prompt == nullptr) prompt = last();
    ASSERT_NE(nullptr, prompt);
    SendMessage(manager().m_hWnd, WM_SEC_SECURITYDLGCOMMAND, command, LPARAM(prompt->m_hWnd));
    uihost::pump();
  }
  Lines calls() {
    Lines got;
    got.swap(secure.calls);
    return got;
  }
  Lines ownerMessages(const std::string &prefix) {
    Lines kept;
    for (const std::string &line : messages())
      if (line.rfind(prefix, 0) == 0) kept.push_back(line);
    return kept;
  }
  // A step of a modal script that answers the box of that caption with the button.
  static std::function<void(HWND)> answer(const TCHAR *caption, int button, std::string *text = nullptr) {
    return [caption, button, text](HWND) {
      HWND box = waitFor(caption);
      ASSERT_NE(nullptr, box) << u8(CString(caption));
      if (text) *text = boxText(box);
      guitest::pressButton(box, button);
    };
  }
  // Fills the Generate Certificate dialog and presses a button.
  static std::function<void(HWND)> details(const char *name, const char *computer, int button) {
    return [=](HWND) {
      HWND dialog = waitFor(TEXT("Generate Certificate"));
      ASSERT_NE(nullptr, dialog);
      SetWindowText(GetDlgItem(dialog, 1183), w(name));
      SetWindowText(GetDlgItem(dialog, 1184), w(computer));
      uihost::pump();
      guitest::pressButton(dialog, button);
    };
  }

  cetest::SecureMembership secure;
  CWnd m_ownerWnd;
  std::unique_ptr<CCESecurityManagerWnd> m_manager;
};

// What the service never reports: an unknown status, with and without the method choice open;
// a status whose peer certificate cannot be read.
TEST_F(CESecurityManager, AnUnknownStatusOrNoCertificateShowsNothing) {
  status(101, 12);
  EXPECT_EQ("", shown());
  status(102, LUM_MMS_EAuthStatuses_MUST_AUTH_PEER);
  status(102, 12);
  EXPECT_EQ("", shown()) << "the choice closes too";
  m_manager.reset();
  secure.presentedResult = E_FAIL;
  status(200, LUM_MMS_EAuthStatuses_MUST_AUTH_PEER_CODEWORD);
  EXPECT_EQ("", shown()) << "no certificate presented: nothing";
}

// Help sends the state's topic and leaves the prompt; every state has its topic.
TEST_F(CESecurityManager, HelpSendsTheTopic) {
  status(3, LUM_MMS_EAuthStatuses_MUST_AUTH_PEER);
  messages();
  press(kPromptHelp);
  EXPECT_EQ((Lines{"WM_APP_SHOWHELPTOPIC #ChooseAuthMethod"}), ownerMessages("WM_APP_SHOWHELPTOPIC"));
  EXPECT_EQ("4/1", shown());
  const char *topics[] = {"#AwaitingResponse",       "#AuthenticationDenied",     "#AuthenticationTimeout",
                          "#RemoteAuthInProgress",   "#ChooseAuthMethod",         "#ConfirmAuth",
                          "#VerifyCertificate",      "#CertificateCompareFailed", "#VerifyCodeword",
                          "#PeerCertificateInvalid", "#LowStorageSpace",          "#AuthSuccessful",
                          "#AuthPeerCancel",         "#AuthPeerOffline",          "#AuthLocalCancel",
                          "#RemoteAuthInProgress",   "",                          "#RemoteAuthInProgress",
                          ""};
  for (int state = 0; state < 19; ++state) EXPECT_EQ(topics[state], u8(CCESecurityManagerWnd::helpTopic(state)));
}

// A fingerprint number beyond the key words' list has no word.
TEST_F(CESecurityManager, ANumberBeyondTheKeyWordsHasNoWord) {
  const unsigned char outside[3] = {5, 64, 200};
  EXPECT_EQ("tiger", u8(CCESecurityManagerWnd::fingerprintToText(outside, true)));
}

// After a success: the groups and lists the peer is in; No removes them.
TEST_F(CESecurityManager, MembershipsAfterASuccess) {
  secure.memberGroups = {u"Team", u"Lab^s"};
  secure.memberLists = {u"Printers"};
  status(6, LUM_MMS_EAuthStatuses_SUCCESSFUL);
  std::string text;
  messages();
  guitest::ModalScript script({answer(TEXT("Ann Lee"), IDNO, &text)});
  press(kPromptFirst);
  EXPECT_EQ("This user is currently a member in the following groups: ^BTeam^B and ^BLab^^s^B; and the following "
            "ACL's: ^BPrinters^B.  Do you wish this user to retain membership in these areas?",
            text);
  EXPECT_EQ((Lines{"removeFromGroupsAndACLs 5"}), calls());
  EXPECT_EQ((Lines{"WM_SEC_REFRESHCURRENTGROUP 0 0"}), ownerMessages("WM_SEC_REFRESHCURRENTGROUP"));
  CStringArray three;
  three.Add(TEXT("A"));
  three.Add(TEXT("B"));
  three.Add(TEXT("C"));
  EXPECT_EQ("^BA^B, ^BB^B, and ^BC^B", u8(CCESecurityManagerWnd::joinNames(three)));
}

TEXTMETRIC metricsOf(HWND edit) {
  HDC dc = GetDC(edit);
  HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessage(edit, WM_GETFONT, 0, 0)));
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(edit, dc);
  return metrics;
}

// Whether the screen shows the edit's text colour in the rows of its line below the baseline.
bool inkBelowBaseline(HWND edit) {
  const TEXTMETRIC metrics = metricsOf(edit);
  RECT client{};
  GetClientRect(edit, &client);
  POINT origin{0, 0};
  ClientToScreen(edit, &origin);
  const uihost::Image screen = uihost::captureScreen();
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  const uint32_t ink = uint32_t(GetRValue(text)) << 16 | uint32_t(GetGValue(text)) << 8 | GetBValue(text);
  for (int y = 0; y < client.bottom; ++y)
    for (int x = 0; x < client.right; ++x) {
      // the line sits at the top, a pixel down when there is room: its baseline below the ascent
      const int top = client.bottom >= metrics.tmHeight + 2 ? 1 : 0;
      if (y <= top + metrics.tmAscent - 1) continue;
      if (screen.at(origin.x + x, origin.y + y) == ink) return true;
    }
  return false;
}

// Generate stays disabled while either name is blank; both edits keep 60 characters.
TEST_F(CESecurityManager, TheDetailsDialog) {
  secure.validCertificate = 0;
  bool checked = false;
  guitest::ModalScript script({[&](HWND) {
    HWND dialog = waitFor(TEXT("Generate Certificate"));
    ASSERT_NE(nullptr, dialog);
    HWND generate = GetDlgItem(dialog, IDOK);
    const struct {
      const char *name, *computer;
      bool enabled;
    } cases[] = {{"", "PC", false}, {"  ", "PC", false}, {"Ann", " \t", false}, {"Ann", "PC", true}};
    for (const auto &c : cases) {
      SetWindowText(GetDlgItem(dialog, 1183), w(c.name));
      SetWindowText(GetDlgItem(dialog, 1184), w(c.computer));
      uihost::pump();
      EXPECT_EQ(c.enabled, IsWindowEnabled(generate) != FALSE) << c.name << "|" << c.computer;
    }
    // a line of each edit's font shows whole: the descenders of "åberg" and "pocket" too
    SetWindowText(GetDlgItem(dialog, 1183), w("åberg"));
    SetWindowText(GetDlgItem(dialog, 1184), w("pocket"));
    uihost::pump();
    for (int id : {1183, 1184}) {
      HWND edit = GetDlgItem(dialog, id);
      const TEXTMETRIC metrics = metricsOf(edit);
      RECT client{};
      GetClientRect(edit, &client);
      EXPECT_GE(client.bottom, metrics.tmHeight) << id << ": ascent and descent fit the edit";
      EXPECT_TRUE(inkBelowBaseline(edit)) << id << ": the descenders show";
    }
    SetWindowText(GetDlgItem(dialog, 1184), TEXT(""));
    uihost::pump();
    guitest::pressButton(dialog, IDOK);
    uihost::pump();
    EXPECT_NE(nullptr, FindWindow(nullptr, TEXT("Generate Certificate"))) << "OK does nothing while disabled";
    SetWindowText(GetDlgItem(dialog, 1184), w(std::string(70, 'x').c_str()));
    uihost::pump();
    TCHAR text[128] = {};
    GetWindowText(GetDlgItem(dialog, 1184), text, 128);
    EXPECT_EQ(60u, u8(CString(text)).size());
    checked = true;
    guitest::pressButton(dialog, IDCANCEL);
  }});
  EXPECT_FALSE(manager().ensureLocalCertificate(&m_ownerWnd));
  EXPECT_TRUE(checked);
}

// A new certificate while a renewal runs does nothing; the renewal stops networking around it.
TEST_F(CESecurityManager, RenewalAndNewCertificate) {
  bool quiet = false;
  messages();
  guitest::ModalScript script({[&](HWND) {
                                 HWND box = waitFor(TEXT("Certificate Expired"));
                                 ASSERT_NE(nullptr, box);
                                 EXPECT_FALSE(manager().isAvailable());
                                 manager().generateNewCertificate(&m_ownerWnd);
                                 quiet = FindWindow(nullptr, TEXT("Generate New Certificate")) == nullptr;
                                 guitest::pressButton(box, IDYES);
                               },
                               details("Ann", "PC", IDOK)});
  manager().renewExpiredCertificate(&m_ownerWnd);
  EXPECT_TRUE(quiet);
  EXPECT_TRUE(manager().isAvailable());
  EXPECT_EQ((Lines{"deactivate", "generateLocalCertificate Ann|PC|360", "reactivate"}), calls());
  EXPECT_EQ((Lines{"WM_MMS_DISCOVERYACTIVE 0 0", "WM_MMS_DISCOVERYACTIVE 1 0"}), ownerMessages("WM_MMS_DISCOVERY"));
}

TEST_F(CESecurityManager, ViewMyCertificate) {
  cetest::EnvScope zone("TZ", "UTC0");
  cetest::EnvScope locale("LC_ALL", "en_US.UTF-8");
  tzset();
  setCertificateField(secure.localCertificate.m_szUserName, "Bo^b");
  setCertificateField(secure.localCertificate.m_szDeviceName, "BOPC");
  for (int i = 0; i < 16; ++i) secure.localCertificate.m_aFingerprint[i] = BYTE(i);
  secure.localCertificate.m_tExpiryDate = SYSTEMTIME{2030, 1, 0, 2, 3, 4, 0, 0};
  std::string text;
  guitest::ModalScript script({answer(TEXT("My Security Certificate"), IDOK, &text)});
  EXPECT_EQ(S_OK, manager().showMyCertificate(&m_ownerWnd));
  EXPECT_EQ("^bCertificate Name:^b Bo^^b\n^bDevice Name:^b BOPC\n^bFingerprint:^b 0001-0203-0405-0607-\n"
            "0809-0A0B-0C0D-0E0F\n^bExpiry Date:^b " +
                u8(FormatDateTime(secure.localCertificate.m_tExpiryDate)),
            text);
}

} // namespace
