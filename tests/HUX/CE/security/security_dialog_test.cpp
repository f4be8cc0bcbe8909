// The handheld's authentication prompt: the content of every state, its layout on the 240 x 320
// screen (buttons, wrapping, slider, centring with the footer above the input panel), the
// commands it posts, peer names that must show as they stand, and the goldens.
#include "CCEUIContext.h"
#include "CEHelpers.h"
#include "CEMessages.h"
#include "CEResource.h"
#include "CESecurityDialog.h"
#include "CETest.h"
#include "DeviceHome.h"
#include "LUM_CApp.h"

#include <cstring>
#include <fstream>
#include <memory>

namespace {

using cetest::EnvScope;
using guitest::u8;

// Checks the prompt at two levels. The fixture's make builds a prompt with fixed names, key words
// and certificates, and a test that calls buildContent on it reads texts and buttons without a
// window; show goes on to create the window and pump messages, for tests of layout, input and
// pictures. The fixture holds one prompt at a time, so a reference from make or show is good until
// the next call to either. Commands travel from the prompt as posted messages to Owner, which
// records them for the test.
CString w(const char *utf8) { return CString(win32::toUtf16(utf8).c_str()); }

// Fills a fixed-width field, cutting the text so that a closing zero stays: a field of 61 units
// takes at most 60. The whole field is cleared first, so nothing of a longer earlier value is left
// behind a shorter one.
void setField(WCHAR *field, size_t units, const char *utf8) {
  const std::u16string text = win32::toUtf16(utf8);
  std::memset(field, 0, units * sizeof(WCHAR));
  for (size_t i = 0; i < text.size() && i + 1 < units; ++i) field[i] = WCHAR(text[i]);
}

// The owner: keeps every command the prompt posts.
class Owner : public CWnd {
public:
  // A 1 x 1 popup without WS_VISIBLE: it exists to receive messages and does not show in the
  // captured screens.
  Owner() { CreateEx(0, TEXT("STATIC"), nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr); }
  // Destroyed here, while this class's WindowProc is still in force; from the base destructor the
  // override would no longer be reached.
  ~Owner() override { DestroyWindow(); }
  std::vector<std::pair<WPARAM, LPARAM>> commands;

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Both parameters are kept as sent: the command and the handle of the prompt it came from.
    if (message == WM_SEC_SECURITYDLGCOMMAND) commands.emplace_back(wParam, lParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

class CESecurityPrompt : public cetest::CETest {
protected:
  void SetUp() override {
    cetest::CETest::SetUp();
    RegisterAppMessages();
    // Shut down first, so that the application starts afresh whatever the test before left behind.
    LUM_CApp::getInstance()->shutdown();
    LUM_CApp::getInstance()->initialize();
  }
  void TearDown() override {
    // The prompt goes before the base class tears down and before m_owner, whose address it was
    // given.
    m_prompt.reset();
    cetest::CETest::TearDown();
  }

  // A prompt of the state for the peer "Ann" with a fixed peer and local certificate.
  NEB_CSecurityDialog &make(int state, const char *name = "Ann", int canChoose = 0, int initiator = 1) {
    // The new prompt is complete before the assignment destroys the old one, so for a moment both
    // exist and share the owner.
    m_prompt = std::make_unique<NEB_CSecurityDialog>(state, 77, 5, w(name), &m_owner, canChoose, initiator);
    setField(m_prompt->m_peerCertificate.m_szUserName, 61, "Ann Lee");
    setField(m_prompt->m_peerCertificate.m_szDeviceName, 61, "ANNPC");
    // The peer's bytes run from 10 to 1F and the local ones from A0 to AF, so a text tells at once
    // whose fingerprint it shows.
    for (int i = 0; i < 16; ++i) m_prompt->m_peerCertificate.m_aFingerprint[i] = BYTE(0x10 + i);
    for (int i = 0; i < 16; ++i) m_prompt->m_localCertificate.m_aFingerprint[i] = BYTE(0xA0 + i);
    m_prompt->m_peerCertificate.m_tExpiryDate = SYSTEMTIME{2031, 3, 0, 14, 9, 30, 0, 0};
    setField(m_prompt->m_userInfo.wszPhoneNum, LUM_MMS_NAME_CHARS, "555-0100");
    m_prompt->m_strMyWords = TEXT("apple river stone");
    m_prompt->m_strPeerWords = TEXT("cloud maple tiger");
    return *m_prompt;
  }
  NEB_CSecurityDialog &show(int state, const char *name = "Ann") {
    NEB_CSecurityDialog &prompt = make(state, name);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return the prompt.
    EXPECT_TRUE(prompt.Create(nullptr));
    uihost::pump();
    return prompt;
  }
  static std::string plainBody(const NEB_CSecurityDialog &prompt) {
    CString text;
    // Exports the whole body without its markup, so a ^b that is still in the result was shown as
    // text.
    prompt.body().getFormattedText(0, -1, text, NEB_ETFExport_PLAIN);
    return u8(text);
  }
  // Joins the labels and commands in row order, as in "&Yes:1 &No:7 &Help:9", so one comparison
  // covers labels, commands and order. The two arrays run in parallel.
  static std::string buttons(const NEB_CSecurityDialog &prompt) {
    std::string row;
    for (INT_PTR i = 0; i < prompt.m_buttonLabels.GetSize(); ++i)
      row += (i ? " " : "") + u8(prompt.m_buttonLabels[i]) + ":" + std::to_string(prompt.m_buttonCommands[i]);
    return row;
  }
  static std::string disabled(const NEB_CSecurityDialog &prompt) {
    std::string list;
    for (INT_PTR i = 0; i < prompt.m_disabledCommands.GetSize(); ++i)
      list += (i ? "," : "") + std::to_string(prompt.m_disabledCommands[i]);
    return list;
  }
  // Makes a help file known through the registry: the Help value under the company's and
  // application's key holds its path, and the file itself is written too. The tests call it before
  // they make the prompt. An ASSERT that fails here ends this helper but not the calling test.
  void installHelpFile() {
    LUM_CString company, name;
    LUM_CApp::getInstance()->getCompanyName(company);
    LUM_CApp::getInstance()->getFullAppName(name);
    const CString key = CString(TEXT("SOFTWARE\\")) + static_cast<const TCHAR *>(company) + TEXT("\\") +
                        static_cast<const TCHAR *>(name);
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr));
    const std::string help = (home.path() / "help.htm").string();
    const std::u16string value = win32::toUtf16(help);
    // REG_SZ data is counted in bytes with the closing zero, hence (length + 1) * 2.
    RegSetValueEx(handle, TEXT("Help"), 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                  DWORD((value.size() + 1) * 2));
    RegCloseKey(handle);
    std::ofstream(help) << "<html></html>";
  }

  testsupport::DeviceHome home;
  Owner m_owner;
  std::unique_ptr<NEB_CSecurityDialog> m_prompt;
};

const char kHelp[] = "&Help:9";

TEST_F(CESecurityPrompt, ContentOfEveryState) {
  // With a help file in place Help is enabled, so the disabled column holds what a state itself
  // switches off: command 1, Approve, in state 15.
  installHelpFile();
  // A null text is not compared; states 6, 8 and 15 have longer texts built from the certificates
  // and key words, checked in the next test. The slider count is 3 for state 4 and 0 for the
  // others.
  const struct {
    int state;
    const char *title, *text, *buttons;
    const char *disabled;
    int sliderOptions;
    bool footer;
    UINT icon;
  } cases[] = {
      {0, "Authentication Request", "Awaiting response from ^b^BAnn^B^b...", "&Cancel:2", "", 0, false, 209},
      {1, "Authentication Request", "^b^BAnn^B^b has denied your request to authenticate.", "OK:1", "", 0, false, 209},
      {2, "Authentication Request", "The request to ^b^BAnn^B^b has timed-out.", "OK:1", "", 0, false, 209},
      {3, "Authentication in Progress", "^b^BAnn^B^b is authenticating with you.  One moment please...", "&Cancel:2", "",
       0, true, 209},
      {4, "Certificate Not Found", "Choose a method that will be used to authenticate with ^b^BAnn^B^b:",
       "&Continue:1 &Cancel:2 &Help:9", "", 3, true, 209},
      {5, "Marvane Security Alert", "Only proceed if you are assured of ^b^BAnn^B^b's identity!",
       "&Approve:1 &Cancel:2 &Help:9", "", 0, true, 209},
      {6, "Ann Certificate", nullptr, "&Approve:1 &Cancel:2 &Help:9", "", 0, true, 202},
      {7, "Certificate Match Failed",
       "The certificate just selected did not match the one being presented by ^b^BAnn^B^b.  Do you want to try "
       "another local certificate?",
       "&Yes:1 &No:7 &Help:9", "", 0, false, 209},
      {8, "Ann Certificate", nullptr, "&Approve:1 &Cancel:2 &Help:9", "", 0, false, 202},
      {9, "Unable to Authenticate",
       "The certificate being presented by ^b^BAnn^B^b is ^inot^i valid.  Ensure date and time are set correctly on "
       "devices.",
       "&Retry:1 &Cancel:2 &Help:9", "", 0, false, 209},
      {10, "Unable to Authenticate",
       "There is not enough storage space on the local device to perform an authentication with ^b^BAnn^B^b.",
       "&Retry:1 &Cancel:2 &Help:9", "", 0, false, 209},
      {11, "Authentication Successful", "You have successfully authenticated with ^b^BAnn^B^b.", "OK:1", "", 0, false,
       209},
      {12, "Authentication Cancelled", "The authentication was cancelled by ^b^BAnn^B^b.", "OK:1", "", 0, false, 209},
      {13, "Authentication Cancelled", "Lost contact with ^b^BAnn^B^b.", "OK:1", "", 0, false, 209},
      {14, "Authentication Cancelled", "The authentication was cancelled locally.", "OK:1", "", 0, false, 209},
      {15, "Authentication in Progress", nullptr, "&Approve:1 &Cancel:2 &Help:9", "1", 0, false, 202},
      {16, "Authentication Required",
       "User ^B^bAnn^b^B is not authenticated. Please manually import ^B^bAnn^b^B's certificate via "
       "the import certificate function, or contact your system administrator to proceed.",
       "&Import:1 &Cancel:2 &Help:9", "", 0, false, 204},
      {17, "Authentication in Progress", "^b^BAnn^B^b is authenticating with you.  One moment please...", "&Cancel:2",
       "", 0, false, 209},
  };
  for (const auto &c : cases) {
    NEB_CSecurityDialog &prompt = make(c.state);
    // No window is created here: buildContent alone fills the members that are read below.
    prompt.buildContent();
    SCOPED_TRACE(c.state);
    EXPECT_EQ(c.title, u8(prompt.m_strTitle));
    if (c.text) {
      EXPECT_EQ(c.text, u8(prompt.m_strText));
    }
    EXPECT_EQ(c.buttons, buttons(prompt));
    EXPECT_EQ(c.disabled, disabled(prompt));
    EXPECT_EQ(c.sliderOptions, int(prompt.m_sliderOptions.GetSize()));
    EXPECT_EQ(c.footer, !prompt.m_strFooter.IsEmpty());
    EXPECT_EQ(c.icon, prompt.m_nIconId);
    // The close box goes with Cancel: state 7 offers Yes, No and Help, so it must not have one,
    // while state 0 with its single Cancel must.
    EXPECT_EQ(std::string(c.buttons).find("&Cancel:2") != std::string::npos, prompt.m_bHasCloseBox != 0);
  }
  // 18 is the first number past the table; such a state must leave title, text and buttons empty.
  NEB_CSecurityDialog &unknown = make(18);
  unknown.buildContent();
  EXPECT_EQ("", u8(unknown.m_strTitle) + u8(unknown.m_strText) + buttons(unknown));
}

// The certificate and key-word texts, with the initiator's words first on both screens.
TEST_F(CESecurityPrompt, CertificateAndKeywordTexts) {
  EnvScope zone("TZ", "UTC0");
  EnvScope locale("LC_ALL", "en_US.UTF-8");
  // The C library takes up a changed TZ at tzset; without it the zone in force before could still
  // apply.
  tzset();
  NEB_CSecurityDialog &six = make(6);
  six.buildContent();
  // The expected date comes from FormatDateTime too, so this pins where the date stands and which
  // field it is taken from, not how it is written. The fingerprint's 16 bytes make eight groups of
  // two, broken after the fourth.
  EXPECT_EQ("Proceed only when you have verified the key below with one provided by this user through another means "
            "(written, received verbally etc).\n\n^bCertificate Name:^b Ann Lee\n^bDevice Name:^b ANNPC\n"
            "^bFingerprint:^b 1011-1213-1415-1617-\n1819-1A1B-1C1D-1E1F\n^bExpiry Date:^b " +
                u8(FormatDateTime(six.m_peerCertificate.m_tExpiryDate)),
            u8(six.m_strText));
  EXPECT_EQ("^B^bYour certificate fingerprint:^b^B A0A1-A2A3-A4A5-A6A7-\nA8A9-AAAB-ACAD-AEAF", u8(six.m_strFooter));
  // States 8 and 15 share these lines; the key words that follow differ in order.
  const std::string tail = "^bCertificate Name:^b Ann Lee\n^bDevice Name:^b ANNPC\n^bTelephone: ^b555-0100\n"
                           "^bKeywords: ^b^b^B";
  NEB_CSecurityDialog &initiator = make(8, "Ann", 0, 1);
  initiator.buildContent();
  EXPECT_EQ("Proceed only when you have verified the keywords below with ones provided by this user through another "
            "means (verbally, telephone, email, etc).\n\n" +
                tail + "apple river stone ^B^Vcloud maple tiger^V^b",
            u8(initiator.m_strText));
  // With initiator 0 the peer began, so the peer's words lead and the local ones follow. The ^V
  // marks stay with the second place and do not move with the words.
  NEB_CSecurityDialog &responder = make(15, "Ann", 0, 0);
  responder.buildContent();
  EXPECT_EQ("Waiting for ^b^BAnn^B^b to approve your certificate.  One moment please...\n\n" + tail +
                "cloud maple tiger ^B^Vapple river stone^V^b",
            u8(responder.m_strText));
}

// A crafted peer name can draw neither a false fingerprint line nor a second line.
TEST_F(CESecurityPrompt, PeerNamesShowLiterallyOnOneLine) {
  // The name imitates the footer's bold line; the plain text must contain its carets as typed,
  // which shows that they were not taken as markup.
  const char *fake = "^b^BYour certificate fingerprint:^b^B 0000-0000-0000-0000";
  NEB_CSecurityDialog &crafted = show(11, fake);
  EXPECT_EQ(std::string("You have successfully authenticated with ") + fake + ".", plainBody(crafted));
  EXPECT_EQ(std::string::npos, plainBody(crafted).find('\n')) << "no line of its own";
  // Line feed, carriage return and control character 7 are dropped, not replaced by blanks, so the
  // name joins up as "EveBob".
  NEB_CSecurityDialog &fed = show(0, "Eve\nBob\r\x07");
  EXPECT_EQ("Awaiting response from EveBob...", plainBody(fed));
  EXPECT_EQ(1, fed.body().getLineCount());
  // the certificate's own fields and the telephone number too
  NEB_CSecurityDialog &codeword = make(8);
  // The fields are overwritten after make and before buildContent, which reads them. The line feed
  // goes and each caret is doubled, so the name comes out as X^^V^^bapple^^V.
  setField(codeword.m_peerCertificate.m_szUserName, 61, "X\n^V^bapple^V");
  setField(codeword.m_userInfo.wszPhoneNum, LUM_MMS_NAME_CHARS, "1\n^bKeywords: ^b");
  codeword.buildContent();
  // The line feed at the end of the searched text is the prompt's own, so the field must end right
  // there.
  EXPECT_NE(std::string::npos, u8(codeword.m_strText).find("^bCertificate Name:^b X^^V^^bapple^^V\n"));
  EXPECT_NE(std::string::npos, u8(codeword.m_strText).find("^bTelephone: ^b1^^bKeywords: ^^b\n"));
}

// Buttons share the widest label's width plus 12, at least 60, 5 apart and centred; the body
// wraps at 198 pixels and is centred; the title is cut with "..." to its band.
TEST_F(CESecurityPrompt, ButtonsBodyAndTitleLayout) {
  // State 7 has short labels: the widest plus 12 stays within 60, so the minimum applies and the
  // row is 3 * 60 + 2 * 5 = 190 wide.
  NEB_CSecurityDialog &yesNo = show(7);
  EXPECT_EQ(60, yesNo.buttonWidth()) << "labels narrower than 48 pixels";
  EXPECT_EQ(190, yesNo.buttonRow().right - yesNo.buttonRow().left) << "three buttons";
  const SIZE size = yesNo.dialogSize();
  EXPECT_EQ((size.cx - 190) / 2, yesNo.buttonRow().left);
  EXPECT_EQ(size.cy, yesNo.buttonRow().bottom + 5);
  EXPECT_EQ(18, yesNo.buttonRow().bottom - yesNo.buttonRow().top);
  EXPECT_EQ(198, yesNo.body().getWidth());
  EXPECT_LE(yesNo.bodySize().cx, 198);
  EXPECT_GT(yesNo.body().getLineCount(), 1);
  EXPECT_EQ((size.cx - yesNo.bodySize().cx) / 2, yesNo.bodyOrigin().x);
  // The height adds up from the top: 28 above the body, the body, a gap of 10, buttons of 18 and 5
  // below them. A body 40 high would give 101.
  EXPECT_EQ(28, yesNo.bodyOrigin().y);
  EXPECT_EQ(yesNo.bodyOrigin().y + yesNo.bodySize().cy + 10, yesNo.buttonRow().top);
  RECT client{};
  ::GetClientRect(yesNo.m_hWnd, &client);
  // A client area starts at 0, 0, so its right and bottom are its size: dialogSize leaves out the
  // window's border.
  EXPECT_EQ(size.cx, client.right);
  EXPECT_EQ(size.cy, client.bottom);

  NEB_CSecurityDialog &longName = show(6, "Bartholomew Featherstonehaugh-Cholmondeley");
  const std::string title = u8(longName.shownTitle());
  ASSERT_GE(title.size(), 3u);
  EXPECT_EQ("...", title.substr(title.size() - 3));
  // What stands before the dots must be a prefix of the full title; its length is left open
  // because it depends on the font.
  EXPECT_EQ(0u, std::string("Bartholomew Featherstonehaugh-Cholmondeley Certificate").find(title.substr(0, title.size() - 3)));
}

TEST_F(CESecurityPrompt, TheMethodSliderStartsInTheMiddle) {
  NEB_CSecurityDialog &choose = show(ChooseAuthMethod);
  // Three methods give the positions 0 to 2, so the middle is 1; the member must hold it already
  // before the slider has been moved.
  EXPECT_EQ(1, choose.sliderPosition());
  EXPECT_EQ(1, choose.m_nChosenPosition);
  EXPECT_EQ(218, choose.sliderRect().right - choose.sliderRect().left);
  EXPECT_EQ(30, choose.sliderRect().bottom - choose.sliderRect().top);
  EXPECT_EQ(218, choose.dialogSize().cx);
  EXPECT_GT(choose.buttonRow().top, choose.sliderRect().bottom);
  HWND slider = GetDlgItem(choose.m_hWnd, 2000);
  ASSERT_NE(nullptr, slider);
  // TBM_SETPOS moves the thumb without telling the parent, so the WM_HSCROLL that a drag would
  // bring is sent by hand.
  SendMessage(slider, TBM_SETPOS, TRUE, 2);
  SendMessage(choose.m_hWnd, WM_HSCROLL, 0, LPARAM(slider));
  uihost::pump();
  EXPECT_EQ(2, choose.m_nChosenPosition);
  EXPECT_TRUE(m_owner.commands.empty()) << "moving the slider decides nothing";
}

// Every button, the close box included, goes to the owner with the prompt's window; Help is
// disabled while no help file is installed.
TEST_F(CESecurityPrompt, ButtonsPostTheirCommandsToTheOwner) {
  NEB_CSecurityDialog &prompt = show(VerifyCertificate);
  ASSERT_NE(nullptr, prompt.button(kPromptHelp));
  EXPECT_FALSE(prompt.button(kPromptHelp)->IsWindowEnabled()) << "no help file";
  // The prompt posts its commands, so they are not counted until the pump after the click has
  // delivered them.
  for (UINT command : {UINT(kPromptFirst), UINT(kPromptCancel)}) {
    SendMessage(prompt.m_hWnd, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
  }
  HWND closeBox = nullptr;
  // The close box has the same id as Cancel, so the id alone could find either; the missing
  // WS_TABSTOP tells it apart.
  for (HWND child = GetWindow(prompt.m_hWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (GetDlgCtrlID(child) == kPromptCancel && !(GetWindowLong(child, GWL_STYLE) & WS_TABSTOP)) closeBox = child;
  ASSERT_NE(nullptr, closeBox);
  RECT box{};
  GetWindowRect(closeBox, &box);
  RECT band{};
  GetWindowRect(prompt.m_hWnd, &band);
  // One pixel is the window's border, which GetWindowRect includes, and one is the margin.
  EXPECT_EQ(band.right - 1 - 1, box.right) << "inset by the band's margin";
  uitest::Input::click((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  uihost::pump();
  ASSERT_EQ(3u, m_owner.commands.size());
  EXPECT_EQ(WPARAM(1), m_owner.commands[0].first);
  EXPECT_EQ(WPARAM(2), m_owner.commands[1].first);
  EXPECT_EQ(WPARAM(2), m_owner.commands[2].first) << "the close box";
  // The handle in lParam lets an owner tell which prompt is answering.
  for (const auto &c : m_owner.commands) EXPECT_EQ(LPARAM(prompt.m_hWnd), c.second);

  installHelpFile();
  // A new prompt is made for this check, because the one before was built while no help file
  // existed.
  NEB_CSecurityDialog &helped = show(VerifyCertificate);
  EXPECT_TRUE(helped.button(kPromptHelp)->IsWindowEnabled());
  NEB_CSecurityDialog &waiting = show(AwaitingCodewordApproval);
  EXPECT_FALSE(waiting.button(kPromptFirst)->IsWindowEnabled()) << "Approve waits for the peer";
}

// The prompt and its footer are centred together, above the input panel when it is up, and
// move together when the work area changes.
TEST_F(CESecurityPrompt, CentredWithItsFooterAboveThePanel) {
  NEB_CSecurityDialog &prompt = show(ChooseAuthMethod);
  ASSERT_NE(nullptr, prompt.footerWindow());
  // Window rectangles include a border of 1 on each side, hence the - 2 and the + 1. With a dialog
  // window 202 high and a footer of 46 the pair is 200 + 4 + 46 = 250, so on 320 lines the
  // dialog's inside starts at 35 and its window at 34. Across, a dialog 218 wide on 240 starts at
  // 11, its window at 10.
  auto check = [&](const RECT &area) {
    const RECT dialog = windowRect(prompt.m_hWnd), footer = windowRect(prompt.footerWindow());
    EXPECT_EQ(dialog.bottom + 4, footer.top) << "4 below the dialog";
    EXPECT_EQ(dialog.left, footer.left);
    EXPECT_EQ(dialog.right, footer.right);
    const int height = (dialog.bottom - dialog.top - 2) + 4 + (footer.bottom - footer.top);
    EXPECT_EQ(area.top + (area.bottom - area.top - height) / 2, dialog.top + 1);
    EXPECT_EQ(area.left + (area.right - area.left - prompt.dialogSize().cx) / 2, dialog.left + 1);
  };
  check(RECT{0, 0, 240, 320});
  SipShowIM(SIPF_ON);
  SIPINFO sip{};
  sip.cbSize = sizeof sip;
  // SipGetInfo needs cbSize set beforehand. It is asked after the panel has been shown, so
  // rcVisibleDesktop is the area the panel leaves free.
  ASSERT_TRUE(SipGetInfo(&sip));
  // The change is sent straight to the prompt, so the test does not depend on a broadcast reaching
  // it.
  SendMessage(prompt.m_hWnd, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
  uihost::pump();
  check(sip.rcVisibleDesktop);
}

class CESecurityPromptGolden : public CESecurityPrompt,
                               public ::testing::WithParamInterface<int> {};

// Zone and locale are fixed before the prompt is made, because state 6 draws the certificate's
// expiry date and the picture must not vary with the machine's settings.
TEST_P(CESecurityPromptGolden, Shows) {
  EnvScope zone("TZ", "UTC0");
  EnvScope locale("LC_ALL", "en_US.UTF-8");
  tzset();
  show(GetParam());
  uihost::Image shot = uihost::captureScreen();
  uitest::expectGolden(shot, "security_prompt_" + std::to_string(GetParam()), true);
}

// Four states that differ in build: the slider with a footer, the certificate with a footer, the
// key words, and the key words with Approve disabled. The picture's name carries the number, as in
// security_prompt_4, so a value added here needs a golden of its own.
INSTANTIATE_TEST_SUITE_P(States, CESecurityPromptGolden, ::testing::Values(4, 6, 8, 15));

} // namespace
