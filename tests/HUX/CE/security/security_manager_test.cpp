// The security manager window over the security side of a membership service: the prompt each
// status shows, what each prompt button does, the certificate search, the memberships question,
// the local certificate's start-up check, generation (with a refused one), export and display,
// and the Generate Certificate dialog.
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

// Every status with no prompt open, then with the method choice (can choose 1) open for it.
TEST_F(CESecurityManager, EachStatusShowsItsPrompt) {
  const struct {
    int status;
    const char *fresh, *afterChoice;
    bool notifies;
  } cases[] = {
      {0, "1/0", "1/0", true},   {1, "2/0", "2/0", true},   {2, "4/1", "4/1", false},  {3, "8/0", "8/0", false},
      {4, "3/1", "3/1", false},  {5, "15/0", "15/0", false}, {6, "14/0", "14/1", true}, {7, "12/0", "12/1", true},
      {8, "13/0", "13/1", true}, {9, "11/0", "11/1", true}, {10, "16/0", "16/0", false}, {11, "17/0", "17/0", false},
      {12, "", "", false},
  };
  unsigned int transaction = 100;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.status);
    messages();
    status(++transaction, c.status);
    EXPECT_EQ(c.fresh, shown());
    EXPECT_EQ(c.notifies ? 1u : 0u, ownerMessages("WM_APP_NOTIFYUSER").size());
    m_manager.reset();
    status(++transaction, LUM_MMS_EAuthStatuses_MUST_AUTH_PEER);
    status(transaction, c.status);
    EXPECT_EQ(c.afterChoice[0] ? c.afterChoice : "", shown()) << "the choice is replaced";
    m_manager.reset();
  }
  secure.presentedResult = E_FAIL;
  status(200, LUM_MMS_EAuthStatuses_MUST_AUTH_PEER_CODEWORD);
  EXPECT_EQ("", shown()) << "no certificate presented: nothing";
}

// Without security there is no window; records are dropped and the start-up check passes.
TEST_F(CESecurityManager, WithoutSecurityNothingShows) {
  setSecurity(false);
  EXPECT_EQ(nullptr, manager().m_hWnd);
  status(1, LUM_MMS_EAuthStatuses_MUST_AUTH_PEER);
  EXPECT_EQ("", shown());
  secure.validCertificate = 0;
  EXPECT_TRUE(manager().ensureLocalCertificate(&m_ownerWnd));
  EXPECT_EQ(Lines{}, calls());
  EXPECT_FALSE(manager().isAvailable());
}

// The method choice's buttons by slider position, and what Approve and Cancel do after it.
TEST_F(CESecurityManager, MethodsAndTheirApprovals) {
  status(7, LUM_MMS_EAuthStatuses_MUST_AUTH_PEER);
  last()->m_nChosenPosition = 0;
  press(kPromptFirst);
  EXPECT_EQ("5/1", shown());
  press(kPromptCancel);
  EXPECT_EQ("4/1", shown()) << "Cancel in 5 returns to the choice";
  EXPECT_EQ(Lines{}, calls()) << "the transaction stays";
  last()->m_nChosenPosition = 1;
  press(kPromptFirst);
  EXPECT_EQ("6/1", shown());
  EXPECT_EQ("Ann Lee", u8(certificateFieldText(last()->m_peerCertificate.m_szUserName)));
  press(kPromptCancel);
  EXPECT_EQ("4/1", shown()) << "Cancel in 6 returns to the choice";
  last()->m_nChosenPosition = 1;
  press(kPromptFirst);
  press(kPromptFirst);
  EXPECT_EQ("", shown());
  EXPECT_EQ((Lines{"controlAuthentication 7 4 20"}), calls());
  status(7, LUM_MMS_EAuthStatuses_MUST_AUTH_PEER);
  last()->m_nChosenPosition = 0;
  press(kPromptFirst);
  press(kPromptFirst);
  EXPECT_EQ((Lines{"controlAuthentication 7 4 10"}), calls());
  status(7, LUM_MMS_EAuthStatuses_MUST_AUTH_PEER);
  press(kPromptCancel);
  EXPECT_EQ("", shown());
  EXPECT_EQ((Lines{"controlAuthentication 7 3 0"}), calls()) << "Cancel in 4 cancels";
  status(8, LUM_MMS_EAuthStatuses_MUST_AUTH_PEER_CODEWORD);
  press(kPromptFirst);
  EXPECT_EQ((Lines{"controlAuthentication 8 4 25"}), calls());
}

TEST_F(CESecurityManager, ARefusedApprovalShowsWhy) {
  const struct {
    HRESULT result;
    const char *state;
  } cases[] = {{HRESULT(0x800404BB), "10/0"}, {HRESULT(0x800404BA), "9/0"}, {E_FAIL, "9/0"}};
  for (const auto &c : cases) {
    secure.controlResult = c.result;
    status(8, LUM_MMS_EAuthStatuses_MUST_AUTH_PEER_CODEWORD);
    press(kPromptFirst);
    EXPECT_EQ(c.state, shown()) << std::hex << c.result;
    m_manager.reset();
  }
  secure.controlResult = E_FAIL;
  status(9, LUM_MMS_EAuthStatuses_MUST_AUTH_PEER);
  last()->m_nChosenPosition = 0;
  press(kPromptFirst);
  press(kPromptFirst);
  EXPECT_EQ("9/1", shown());
  press(kPromptFirst);
  EXPECT_EQ("4/1", shown()) << "Retry with a choice goes back to it";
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

// The key words: words of string 41070 when both languages agree, numbers otherwise; the
// initiator's first on both screens.
TEST_F(CESecurityManager, KeyWordsOrNumbers) {
  status(4, LUM_MMS_EAuthStatuses_MUST_AUTH_PEER_CODEWORD);
  EXPECT_EQ("apple river stone", u8(last()->m_strMyWords));
  EXPECT_EQ("cotton meadow puzzle", u8(last()->m_strPeerWords));
  m_manager.reset();
  secure.language = LUM_MMS_ELanguage(1);
  status(4, LUM_MMS_EAuthStatuses_PEER_MUST_AUTH_CODEWORD);
  EXPECT_EQ("0 1 2", u8(last()->m_strMyWords));
  EXPECT_EQ("61 62 63", u8(last()->m_strPeerWords));
  const unsigned char outside[3] = {5, 64, 200};
  EXPECT_EQ("tiger", u8(CCESecurityManagerWnd::fingerprintToText(outside, true))) << "no word, nothing";
}

// The search: cancelled it returns to the choice only when it came from there; a matching file
// approves with 30, another shows the mismatch; a local cancel closes it.
TEST_F(CESecurityManager, TheCertificateSearch) {
  const std::filesystem::path folder = std::filesystem::path(u8(cefolders::documentsFolder())) / "certs";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "ann.cer") << "CERTIFICATE";
  auto cancelSearch = [](HWND) {
    HWND dialog = waitFor(TEXT("Locate Certificate"));
    ASSERT_NE(nullptr, dialog);
    guitest::pressButton(dialog, IDCANCEL);
  };
  {
    status(2, LUM_MMS_EAuthStatuses_MUST_AUTH_PEER);
    last()->m_nChosenPosition = 2;
    guitest::ModalScript script({cancelSearch});
    press(kPromptFirst);
    EXPECT_EQ("4/1", shown());
  }
  m_manager.reset();
  {
    status(2, LUM_MMS_EAuthStatuses_MUST_AUTH_PEER_IMPORT);
    guitest::ModalScript script({cancelSearch});
    press(kPromptFirst);
    EXPECT_EQ("16/0", shown());
  }
  m_manager.reset();
  CCEUIContext::instance().m_strLastCertificateFolder = w(folder.string().c_str());
  auto choose = [](HWND) {
    HWND dialog = waitFor(TEXT("Locate Certificate"));
    ASSERT_NE(nullptr, dialog);
    auto *object = dynamic_cast<NEB_CFileDialog *>(CWnd::FromHandlePermanent(dialog));
    ASSERT_NE(nullptr, object);
    EXPECT_EQ("certs", std::filesystem::path(u8(object->getFolderPath())).filename().string()) << "the last folder";
    SetWindowText(GetDlgItem(dialog, 1006), TEXT("ann"));
    uihost::pump();
    guitest::pressButton(dialog, IDOK);
  };
  for (char match : {char(1), char(0)}) {
    secure.match = match;
    status(2, LUM_MMS_EAuthStatuses_MUST_AUTH_PEER_IMPORT);
    calls();
    guitest::ModalScript script({choose});
    press(kPromptFirst);
    Lines expected{"compareToInBandCertificate 2 " + (folder / "ann.cer").string()};
    if (match) expected.push_back("controlAuthentication 2 4 30");
    EXPECT_EQ(expected, calls());
    EXPECT_EQ(match ? "" : "7/0", shown());
    m_manager.reset();
  }
  status(2, LUM_MMS_EAuthStatuses_MUST_AUTH_PEER_IMPORT);
  guitest::ModalScript script({[&](HWND) {
    ASSERT_NE(nullptr, waitFor(TEXT("Locate Certificate")));
    status(2, LUM_MMS_EAuthStatuses_LOCAL_CANCEL);
  }});
  press(kPromptFirst);
  EXPECT_EQ(nullptr, FindWindow(nullptr, TEXT("Locate Certificate")));
  EXPECT_EQ("14/0", shown()) << "the local cancel's notice alone";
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

// Starting: the question names the peer literally; Yes starts and shows the waiting prompt;
// asking again brings that prompt forward instead of a second one.
TEST_F(CESecurityManager, StartingAnAuthentication) {
  LUM_MMS_TUserInfo eve = cetest::peerRecord(6, u"Eve");
  cetest::setField(eve.wszCertificateName, u"^b^BEve\n^B^b");
  secure.users[6] = eve;
  CCEUserDirectory::instance().onRemoteUserUpdate(&eve, FALSE);
  std::string text;
  {
    guitest::ModalScript script({answer(TEXT("Authentication Required"), IDYES, &text)});
    manager().askToAuthenticate(6);
  }
  EXPECT_EQ("In order to continue, you will need to authenticate with ^b^B^^b^^BEve^^B^^b^B^b.  Would you like to do "
            "that now?",
            text);
  EXPECT_EQ((Lines{"startAuthentication 6"}), calls());
  EXPECT_EQ("0/0", shown());
  manager().authenticateUser(6);
  EXPECT_EQ(Lines{}, calls());
  EXPECT_EQ("0/0", shown());
  press(kPromptCancel);
  EXPECT_EQ((Lines{"controlAuthentication 1 3 0"}), calls());
}

// The start-up check: a valid certificate passes; otherwise the details, then the generation;
// a refused generation says so and asks again; declining ends the program.
TEST_F(CESecurityManager, StartUpCertificate) {
  EXPECT_TRUE(manager().ensureLocalCertificate(&m_ownerWnd));
  EXPECT_EQ((Lines{"isValidCertificatePresent"}), calls());
  secure.validCertificate = 0;
  cetest::setField(secure.local.wszWinLoginName, u"ann");
  secure.generateResult = HRESULT(0x80040321);
  std::string failure;
  messages();
  guitest::ModalScript script({details("Ann\x07 Lee", "ANNPC", IDOK),
                               answer(TEXT("Generate Certificate"), IDOK, &failure),
                               [](HWND) {
                                 HWND dialog = waitFor(TEXT("Generate Certificate"));
                                 ASSERT_NE(nullptr, dialog);
                                 TCHAR name[64] = {};
                                 GetWindowText(GetDlgItem(dialog, 1183), name, 64);
                                 EXPECT_EQ("ann", u8(CString(name))) << "the login name proposed again";
                                 guitest::pressButton(dialog, IDCANCEL);
                               }});
  EXPECT_FALSE(manager().ensureLocalCertificate(&m_ownerWnd));
  EXPECT_TRUE(script.finished());
  EXPECT_EQ("The certificate could not be generated.  Please check the details and try again.", failure);
  EXPECT_EQ((Lines{"isValidCertificatePresent", "generateLocalCertificate Ann Lee|ANNPC|360"}), calls());
  EXPECT_TRUE(ownerMessages("WM_PREFERENCESCHANGE").empty());
  secure.generateResult = S_OK;
  guitest::ModalScript again({details("Ann", "ANNPC", IDOK)});
  EXPECT_TRUE(manager().ensureLocalCertificate(&m_ownerWnd));
  EXPECT_EQ((Lines{"WM_PREFERENCESCHANGE 0 0"}), ownerMessages("WM_PREFERENCESCHANGE"));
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

// Export proposes the certificate's name as a file name; the file is whole or not there.
TEST_F(CESecurityManager, ExportWritesTheWholeFileOrNone) {
  EXPECT_EQ("abc.cer", u8(CCESecurityManagerWnd::proposedFileName(TEXT("a/b:c"))));
  EXPECT_EQ("Ann Lee.cer", u8(CCESecurityManagerWnd::proposedFileName(TEXT("A<n>n| \"Lee\"*?\\"))));
  cetest::setField(secure.local.wszCertificateName, u"a/b:c");
  for (HRESULT result : {S_OK, E_FAIL}) {
    secure.exportResult = result;
    std::string proposed, folder, text;
    guitest::ModalScript script({[&](HWND) {
                                   HWND dialog = waitFor(TEXT("Export Certificate"));
                                   ASSERT_NE(nullptr, dialog);
                                   TCHAR name[64] = {};
                                   GetWindowText(GetDlgItem(dialog, 1006), name, 64);
                                   proposed = u8(CString(name));
                                   auto *object = dynamic_cast<NEB_CFileDialog *>(CWnd::FromHandlePermanent(dialog));
                                   ASSERT_NE(nullptr, object);
                                   folder = u8(object->getFolderPath());
                                   SetWindowText(GetDlgItem(dialog, 1006), result == S_OK ? TEXT("mine") : TEXT("lost"));
                                   uihost::pump();
                                   guitest::pressButton(dialog, IDOK);
                                 },
                                 answer(TEXT("Export My Certificate"), IDOK, &text)});
    manager().exportCertificate(&m_ownerWnd);
    EXPECT_EQ("abc", proposed.substr(0, 3));
    ASSERT_FALSE(folder.empty());
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().filename());
    if (result == S_OK) {
      EXPECT_EQ("The local security certificate was exported successfully.", text);
      EXPECT_EQ((std::vector<std::string>{"mine.cer"}), files);
    } else {
      EXPECT_EQ("An error occurred while attempting to export the local certificate.", text);
      EXPECT_EQ((std::vector<std::string>{"mine.cer"}), files) << "no half file beside it";
    }
  }
}

// A folder the program may not write to: the failure box, nothing written.
TEST_F(CESecurityManager, ExportToAReadOnlyFolderFails) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  const std::filesystem::path folder = home.path() / "locked";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "kept.cer") << "KEPT";
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  std::string text;
  guitest::ModalScript script({[&](HWND) {
                                 HWND dialog = waitFor(TEXT("Export Certificate"));
                                 ASSERT_NE(nullptr, dialog);
                                 SetWindowText(GetDlgItem(dialog, 1006), w((folder / "kept").string().c_str()));
                                 uihost::pump();
                                 guitest::pressButton(dialog, IDOK);
                               },
                               [](HWND) {
                                 if (HWND replace = GetActiveWindow()) guitest::pressButton(replace, IDYES);
                               },
                               answer(TEXT("Export My Certificate"), IDOK, &text)});
  manager().exportCertificate(&m_ownerWnd);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_EQ("An error occurred while attempting to export the local certificate.", text);
  std::ifstream kept(folder / "kept.cer");
  std::string bytes((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ("KEPT", bytes);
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
