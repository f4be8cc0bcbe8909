// The security prompt of each authentication step: the record of every kind, the buttons it
// posts to the security manager, the slider's method, DialogsOnTop, names from the peer that
// try to draw their own lines, and the formats of certificate values.
#include "SecurityTest.h"

#include "CAppPreferences.h"
#include "LUM_CApp.h"
#include "NEB_CSecurityDialog.h"
#include "NEB_CertificateText.h"

#include <commctrl.h>

#include <memory>

using maintest::PeersFixture;
using sectest::EnvScope;
using sectest::RecordingManager;

namespace {

const char kFooter[] = "^B^bYour certificate fingerprint:^b^B 0001-0203-0405-0607-0809-0A0B-0C0D-0E0F";
const char kCertificateLines[] = "\n^bCertificate Name:^b Bob Cert\n^bDevice Name:^b bob-pc\n"
                                 "^bFingerprint:^b 1011-1213-1415-1617-1819-1A1B-1C1D-1E1F\n"
                                 "^bExpiry Date:^b 03/14/2027 4:05 PM";
const char kCodeWordLines[] = "\n\n^bCertificate Name:^b Bob Cert\n^bDevice Name:^b bob-pc\n^bTelephone: ^b555-0100\n"
                              "^bKeywords: ^b^b^Bapple river stone ^B^Vfog hill lake^V^b";

class SecurityPrompt : public PeersFixture {
protected:
  void TearDown() override {
    m_dialogs.clear();
    m_manager.reset();
    PeersFixture::TearDown();
  }
  bool startWithManager() {
    if (!startClean())
      return false;
    m_manager = std::make_unique<RecordingManager>();
    return m_manager->GetSafeHwnd() != nullptr;
  }
  // A prompt for "Bob" as the manager fills it: own fingerprint 00..0F, the peer's certificate,
  // its phone, the code words (the local ones first: this side started).
  NEB_CSecurityDialog &prompt(int kind, const CString &peer = "Bob") {
    auto dialog = std::make_unique<NEB_CSecurityDialog>(kind, 300 + kind, 7, peer, m_manager.get(), m_engine,
                                                        CUIScheme::getInstance(), 0, 1);
    dialog->m_localCertificate = sectest::certificate("Me", "my-pc", "u-me", 0x00);
    dialog->m_peerCertificate = sectest::certificate("Bob Cert", "bob-pc", "u-bob", 0x10);
    const std::u16string phone = u"555-0100";
    std::copy(phone.begin(), phone.end(), dialog->m_userInfo.wszPhoneNum);
    dialog->m_strLocalKeywords = "apple river stone";
    dialog->m_strPeerKeywords = "fog hill lake";
    m_dialogs.push_back(std::move(dialog));
    return *m_dialogs.back();
  }
  NEB_CSecurityDialog &shown(int kind, const CString &peer = "Bob") {
    NEB_CSecurityDialog &dialog = prompt(kind, peer);
    EXPECT_EQ(1, dialog.showPrompt(CWnd::FromHandle(::GetDesktopWindow())));
    pump();
    return dialog;
  }
  std::vector<sectest::Post> takePosts() {
    pump();
    std::vector<sectest::Post> posts;
    posts.swap(m_manager->posts);
    return posts;
  }
  static std::string companyName() {
    LUM_CString name;
    LUM_CApp::getInstance()->getCompanyName(name);
    return static_cast<const TCHAR *>(name);
  }

  std::unique_ptr<RecordingManager> m_manager;
  std::vector<std::unique_ptr<NEB_CSecurityDialog>> m_dialogs;
};

std::string buttons(const NEB_DialogContent &content) {
  std::string out;
  for (size_t i = 0; i < content.buttonCaptions.size() && i < content.buttonIds.size(); ++i)
    out += (i ? " " : "") + std::string(content.buttonCaptions[i]) + "=" + std::to_string(content.buttonIds[i]);
  return out;
}

std::string joined(const std::vector<CString> &texts) {
  std::string out;
  for (const CString &text : texts)
    out += (out.empty() ? "" : "|") + std::string(text);
  return out;
}

TEST(CertificateFormats, FingerprintGroupsTwoBytesBigEndian) {
  unsigned char counting[16], zero[16] = {}, high[16];
  for (int i = 0; i < 16; ++i) {
    counting[i] = static_cast<unsigned char>(i);
    high[i] = static_cast<unsigned char>(0xF0 + i);
  }
  EXPECT_EQ("0001-0203-0405-0607-0809-0A0B-0C0D-0E0F", std::string(formatFingerprint(counting)));
  EXPECT_EQ("0000-0000-0000-0000-0000-0000-0000-0000", std::string(formatFingerprint(zero)));
  EXPECT_EQ("F0F1-F2F3-F4F5-F6F7-F8F9-FAFB-FCFD-FEFF", std::string(formatFingerprint(high)));
}

// The expiry in local time (a pinned zone an hour east of UTC) in each test locale's formats;
// a record that names no time shows nothing.
TEST(CertificateFormats, ExpiryIsALocalShortDateAndTimeWithoutSeconds) {
  EnvScope zone("TZ", "CET-1");
  const SYSTEMTIME expiry{2027, 3, 0, 14, 23, 30, 59, 0};
  const struct {
    const char *locale;
    const char *shown;
  } cases[] = {{"en_US.UTF-8", "03/15/2027 12:30 AM"}, {"de_DE.UTF-8", "15.03.2027 00:30"}};
  for (const auto &c : cases) {
    EnvScope locale("LC_ALL", c.locale);
    EXPECT_EQ(c.shown, std::string(formatCertificateDate(expiry))) << c.locale;
    EXPECT_EQ("", std::string(formatCertificateDate(SYSTEMTIME{}))) << c.locale;
  }
}

// A field of 61 units without its terminator reads all 61; a pair of units cut by the field's
// end is dropped whole.
TEST(CertificateFormats, NameFieldsAreReadWithoutCuttingACharacter) {
  WCHAR field[LUM_MMS_CERTIFICATE_CHARS];
  for (WCHAR &unit : field)
    unit = 'a';
  EXPECT_EQ(std::string(61, 'a'), std::string(certificateFieldText(field)));
  field[59] = 0xD83D; // the first half of a pair whose second half would be unit 61
  field[60] = 0xDE00;
  EXPECT_EQ(std::string(59, 'a') + "\xF0\x9F\x98\x80", std::string(certificateFieldText(field)));
  field[59] = 'a';
  field[60] = 0xD83D;
  EXPECT_EQ(std::string(60, 'a'), std::string(certificateFieldText(field)));
  sectest::putField(field, u"Jos\u00e9");
  EXPECT_EQ("Jos\xC3\xA9", std::string(certificateFieldText(field)));
}

// Every kind's record for the peer "Bob": title, text, buttons and commands, greyed and default
// buttons, text width, icon, footer and the slider; a kind outside the table has empty texts.
TEST_F(SecurityPrompt, EveryKindsContent) {
  EnvScope zone("TZ", "UTC0"), locale("LC_ALL", "en_US.UTF-8");
  ASSERT_TRUE(startWithManager());
  CUIScheme *scheme = CUIScheme::getInstance();
  HICON lock = scheme->getIcon(TEXT("lock.ico"), 32), certificate = scheme->getIcon(TEXT("certificate.ico"), 32);
  ASSERT_NE(nullptr, lock);
  ASSERT_NE(nullptr, certificate);
  const std::string company = companyName();
  const char *const kApprove = "&Approve=1 &Cancel=2 &Help=9";
  const struct {
    int kind;
    std::string title, text, buttons;
    std::vector<UINT> disabled;
    UINT defaultCommand;
    int width;
    HICON icon;
    bool footer;
  } cases[] = {
      {0, "Authentication in Progress", "Authenticating with ^b^BBob^B^b.  One moment please...", "&Cancel=2", {}, 0,
       300, lock, true},
      {1, "Authentication in Progress", "^b^BBob^B^b is authenticating with you.  One moment please...", "&Cancel=2",
       {}, 0, 300, lock, true},
      {2, "Certificate Not Found", "Choose a method that will be used to authenticate with ^b^BBob^B^b:",
       "&Continue=1 &Cancel=2 &Help=9", {}, 0, 250, lock, true},
      {3, company + " Security Alert", "Only proceed if you are assured of ^b^BBob^B^b's identity!", kApprove, {}, 2,
       300, lock, true},
      {4, "Bob Certificate",
       "Proceed only when you have verified the key below with one provided by this user through another means "
       "(written, received verbally etc).\n\n" +
           std::string(kCertificateLines),
       kApprove, {}, 0, 450, certificate, true},
      {5, "Certificate Match Failed",
       "The certificate just selected did not match the one being presented by ^b^BBob^B^b.  Do you want to try "
       "another local certificate?",
       "&Yes=1 &No=7 &Help=9", {}, 0, 300, lock, false},
      {6, "Bob Certificate",
       "Contact your partner now, and ensure the keywords below match those displayed on your partner's screen.  If "
       "they match, then click Approve." +
           std::string(kCodeWordLines),
       kApprove, {}, 2, 450, certificate, false},
      {7, "Unable to Authenticate",
       "The certificate being presented by ^b^BBob^B^b is ^inot^i valid.  Ensure date and time are set correctly on "
       "devices.",
       "&Retry=1 &Cancel=2 &Help=9", {}, 0, 300, lock, false},
      {8, "Unable to Authenticate",
       "There is insufficient storage space on the local device to perform an authentication with ^b^BBob^B^b.",
       "&Retry=1 &Cancel=2 &Help=9", {}, 0, 300, lock, false},
      {9, "Authentication Successful", "You have successfully authenticated with ^b^BBob^B^b.", "OK=1", {}, 0, 300,
       lock, false},
      {10, "Authentication Cancelled", "The authentication was cancelled by ^b^BBob^B^b.", "OK=1", {}, 0, 300, lock,
       false},
      {11, "Authentication Cancelled", "Lost contact with ^b^BBob^B^b.", "OK=1", {}, 0, 300, lock, false},
      {12, "Authentication Cancelled", "The authentication was cancelled locally.", "OK=1", {}, 0, 300, lock, false},
      {13, "Authentication in Progress",
       "Waiting for ^b^BBob^B^b to approve your certificate.  One moment please..." + std::string(kCodeWordLines),
       kApprove, {1}, 2, 450, certificate, false},
      {14, "Authentication Required",
       "User ^B^bBob^b^B is not authenticated. Please manually import ^B^bBob^b^B's certificate via the import "
       "certificate function, or contact your system administrator to proceed.",
       "&Import Certificate=1 &Cancel=2 &Help=9", {}, 0, 400, certificate, false},
      {15, "Authentication in Progress", "^b^BBob^B^b is authenticating with you.  One moment please...", "&Cancel=2",
       {}, 0, 300, lock, false},
      {16, "", "", "", {}, 0, 300, lock, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    const NEB_DialogContent content = prompt(c.kind).makeContent();
    EXPECT_EQ(c.title, std::string(content.title));
    EXPECT_EQ(c.text, std::string(content.text));
    EXPECT_EQ(c.buttons, buttons(content));
    EXPECT_EQ(c.disabled, content.disabledButtons);
    EXPECT_EQ(c.defaultCommand, content.defaultButton);
    EXPECT_EQ(c.width, content.width);
    EXPECT_EQ(c.icon, content.icon);
    EXPECT_EQ(c.footer ? kFooter : "", std::string(content.sideNote));
    EXPECT_EQ("Tahoma", std::string(content.fontFace));
    EXPECT_EQ(13, content.fontHeight);
    EXPECT_EQ(scheme->getAppIcon(true), content.smallIcon);
    EXPECT_EQ(scheme->getAppIcon(false), content.bigIcon);
    EXPECT_EQ(DWORD(WS_VISIBLE), content.style);
    EXPECT_TRUE(content.prompt.IsEmpty());
    EXPECT_TRUE(content.checkText.IsEmpty());
    if (c.kind == 2) {
      EXPECT_EQ("Authenticate Now|Manually validate this user's key|Search for local key", joined(content.sliderLabels));
      EXPECT_EQ("Least Secure", std::string(content.leftCaption));
      EXPECT_EQ("Most Secure", std::string(content.rightCaption));
      EXPECT_EQ(1, content.sliderPosition);
    } else {
      EXPECT_TRUE(content.sliderLabels.empty());
    }
  }
  // The peer's words come first on the side that did not start: both screens read alike.
  NEB_CSecurityDialog &answering = prompt(6);
  answering.m_nRole = 0;
  EXPECT_NE(std::string::npos,
            std::string(answering.makeContent().text).find("^b^Bfog hill lake ^B^Vapple river stone^V^b"));
  // Missing peer data: empty names and a fingerprint of zeros.
  NEB_CSecurityDialog &empty = prompt(4);
  empty.m_peerCertificate = LUM_MMS_TCertificateInfo{};
  EXPECT_NE(std::string::npos, std::string(empty.makeContent().text)
                                   .find("\n^bCertificate Name:^b \n^bDevice Name:^b \n^bFingerprint:^b "
                                         "0000-0000-0000-0000-0000-0000-0000-0000\n^bExpiry Date:^b "));
}

// Each enabled button posts the command once with the dialog's window; the greyed Approve of
// kind 13, the check box, the edit box and an Escape without a Cancel button post nothing.
TEST_F(SecurityPrompt, ButtonsPostTheirCommandsToTheManager) {
  ASSERT_TRUE(startWithManager());
  const UINT message = m_manager->securityDialogCommand();
  for (int kind = 0; kind <= 15; ++kind) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    NEB_CSecurityDialog &dialog = shown(kind);
    ASSERT_TRUE(::IsWindow(dialog.GetSafeHwnd()));
    const NEB_DialogContent content = dialog.makeContent();
    for (UINT id : content.buttonIds) {
      guitest::pressButton(dialog.GetSafeHwnd(), int(id));
      std::vector<sectest::Post> posts = takePosts();
      if (kind == 13 && id == 1) {
        EXPECT_TRUE(posts.empty());
        continue;
      }
      ASSERT_EQ(1u, posts.size()) << id;
      EXPECT_EQ(message, posts[0].message);
      EXPECT_EQ(WPARAM(id), posts[0].wParam);
      EXPECT_EQ(reinterpret_cast<LPARAM>(dialog.GetSafeHwnd()), posts[0].lParam);
      EXPECT_TRUE(::IsWindow(dialog.GetSafeHwnd())) << "the manager closes it, not the button";
    }
    for (int id : {NEB_CDialog::ID_CHECK, NEB_CDialog::ID_EDIT})
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    EXPECT_TRUE(takePosts().empty());
    if (kind == 5 || (kind >= 9 && kind <= 12)) {
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      EXPECT_TRUE(takePosts().empty()) << "no Cancel button";
    }
    EXPECT_EQ((kind >= 0 && kind <= 4) || (kind >= 6 && kind <= 8) || kind >= 13,
              (dialog.GetStyle() & WS_SYSMENU) != 0)
        << "a close box comes with Cancel";
  }
}

// Enter chooses Cancel where Cancel is the default button: the prompt, once active, has the focus
// where the dialog manager puts it (a focused Approve would take over the default).
TEST_F(SecurityPrompt, EnterInKindsThreeSixAndThirteenPostsCancel) {
  ASSERT_TRUE(startWithManager());
  for (int kind : {3, 6, 13}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    NEB_CSecurityDialog &dialog = shown(kind);
    ::SetForegroundWindow(dialog.GetSafeHwnd());
    pump();
    const HWND focus = ::GetFocus();
    ASSERT_TRUE(focus == dialog.GetSafeHwnd() || ::IsChild(dialog.GetSafeHwnd(), focus));
    // The key as the client's message loop hands it to the modeless dialog.
    MSG key{focus, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    EXPECT_TRUE(::IsDialogMessage(dialog.GetSafeHwnd(), &key));
    std::vector<sectest::Post> posts = takePosts();
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ(WPARAM(2), posts[0].wParam);
    dialog.DestroyWindow();
  }
}

// The method chosen on the slider travels with Continue.
TEST_F(SecurityPrompt, TheSlidersMethodIsReadWhenAButtonIsPressed) {
  ASSERT_TRUE(startWithManager());
  NEB_CSecurityDialog &dialog = shown(2);
  HWND slider = ::GetDlgItem(dialog.GetSafeHwnd(), NEB_CDialog::ID_SLIDER);
  ASSERT_NE(nullptr, slider);
  EXPECT_EQ(1, int(::SendMessage(slider, TBM_GETPOS, 0, 0)));
  for (int position : {2, 0}) {
    ::SendMessage(slider, TBM_SETPOS, TRUE, position);
    guitest::pressButton(dialog.GetSafeHwnd(), 1);
    ASSERT_EQ(1u, takePosts().size());
    EXPECT_EQ(position, dialog.m_nSelectedOption);
  }
  EXPECT_TRUE(dialog.getEditText().IsEmpty());
}

// With DialogsOnTop every prompt stays above other windows (without it the style has no
// system-modal bit: see the content table).
TEST_F(SecurityPrompt, DialogsOnTopKeepsEveryPromptAboveOtherWindows) {
  setPreference("General", "DialogsOnTop", "1");
  CAppPreferences::release();
  ASSERT_TRUE(startWithManager());
  for (int kind = 0; kind <= 15; ++kind) {
    NEB_CSecurityDialog &dialog = shown(kind);
    EXPECT_NE(0u, DWORD(::GetWindowLong(dialog.GetSafeHwnd(), GWL_EXSTYLE)) & WS_EX_TOPMOST) << kind;
    EXPECT_NE(0u, DWORD(dialog.makeContent().style) & DS_SYSMODAL) << kind;
    dialog.DestroyWindow();
  }
}

// A peer's name (also its certificate's names and phone) shows as it is, on the line it belongs
// to: it can draw no fingerprint line of its own, no style and no second line; a long one is cut
// at 64 characters.
TEST_F(SecurityPrompt, NamesFromThePeerShowLiterallyOnTheirLine) {
  ASSERT_TRUE(startWithManager());
  const std::string forged = "^b^BYour certificate fingerprint:^b^B 0000-0000-0000-0000";
  NEB_CSecurityDialog &styled = shown(9, forged.c_str());
  EXPECT_EQ("You have successfully authenticated with " + forged + ".", sectest::shownText(styled.mainText()));
  NEB_CSecurityDialog &broken = shown(9, "Eve\n^bKeywords: ^b apple\r\x1b");
  EXPECT_EQ("You have successfully authenticated with Eve^bKeywords: ^b apple.", sectest::shownText(broken.mainText()));
  EXPECT_EQ("Authentication Successful", std::string(broken.getTitle()));
  NEB_CSecurityDialog &title = prompt(4, "Eve\nBob");
  EXPECT_EQ("EveBob Certificate", std::string(title.makeContent().title));
  const std::string longName(200, 'x');
  NEB_CSecurityDialog &cut = shown(11, (longName + "\xC3\xA9").c_str());
  EXPECT_EQ("Lost contact with " + std::string(64, 'x') + ".", sectest::shownText(cut.mainText()));
  NEB_CSecurityDialog &accented = shown(11, (std::string(63, 'x') + "\xC3\xA9\xC3\xA9").c_str());
  EXPECT_EQ("Lost contact with " + std::string(63, 'x') + "\xC3\xA9.", sectest::shownText(accented.mainText()));

  // The certificate's names and the phone in the code-word block.
  NEB_CSecurityDialog &words = prompt(6);
  words.m_peerCertificate = sectest::certificate("Bob\n^bKeywords: ^b^b^Bx y z", "pc^Vlaptop", "u-bob");
  const std::u16string phone = u"555\n^bKeywords:";
  std::copy(phone.begin(), phone.end(), words.m_userInfo.wszPhoneNum);
  ASSERT_EQ(1, words.showPrompt(CWnd::FromHandle(::GetDesktopWindow())));
  const std::string text = sectest::shownText(words.mainText());
  EXPECT_NE(std::string::npos, text.find("\nCertificate Name: Bob^bKeywords: ^b^b^Bx y z\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\nDevice Name: pc^Vlaptop\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\nTelephone: 555^bKeywords:\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\nKeywords: apple river stone fog hill lake")) << text;
}

// The slider prompt, the certificate block, the code words and the import demand as the user
// sees them.
TEST_F(SecurityPrompt, GoldensOfTheSliderCertificateCodeWordAndImportPrompts) {
  EnvScope zone("TZ", "UTC0"), locale("LC_ALL", "en_US.UTF-8");
  ASSERT_TRUE(startWithManager());
  for (int kind : {2, 4, 6, 14}) {
    NEB_CSecurityDialog &dialog = shown(kind);
    maintest::expectClientGolden(dialog.GetSafeHwnd(), "security_prompt_kind" + std::to_string(kind));
    dialog.DestroyWindow();
    pump();
  }
}

} // namespace
