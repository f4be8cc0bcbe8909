// The frame's security manager over the real membership service, with the fake middleware and
// its security provider playing the peers: each authentication status the service reports for
// a peer's messages becomes its prompt, and each prompt button reaches the service and, through
// it, the peer (the messages the peer gets, the signing method the provider was asked for).
#include "HandheldFixture.h"

#include "CCESecurityManagerWnd.h"
#include "CCEUIContext.h"
#include "CEFolders.h"
#include "CESecurityDialog.h"
#include "CSecurityPromptState.h"
#include "GuiTest.h"
#include "NEB_CFileDialog.h"
#include "NEB_CMessageBox.h"
#include "NEB_CertificateText.h"

#include <filesystem>
#include <fstream>
#include <atomic>
#include <regex>
#include <thread>
#include <unistd.h>

namespace {

using testsupport::FakeSecureMiddleware;

enum { CODEWORD = 1, IMPORT = 2 };
// The MANUAL_AUTH sub-types.
enum { ACCEPTED = 0, DENIED = 1, TIMED_OUT = 2, SIGNATURE = 3, CANCELLED = 4 };

// A MANUAL_AUTH from the peer whose payload the function pushes.
LUM_CMessage manual(bool senderInitiator, unsigned int id, unsigned char subType,
                    const std::function<void(LUM_CMessage &)> &payload = nullptr) {
  LUM_CMessage m;
  if (payload) payload(m);
  m.pushByte(subType);
  m.pushUnsigned(id);
  m.pushByte(senderInitiator ? 1 : 0);
  m.pushInt(3);
  return m;
}

// The peer's acceptance of an authentication this device started; `match`: the peer already
// trusts this device's certificate.
LUM_CMessage accepted(unsigned int id, bool match) {
  return manual(false, id, ACCEPTED, [match](LUM_CMessage &m) {
    m.pushULong(1);
    m.pushByte(match ? 1 : 0);
  });
}

LUM_CMessage messageOf(const std::vector<unsigned char> &bytes) {
  LUM_CMessage message;
  if (!bytes.empty()) message.push(bytes.data(), unsigned(bytes.size()));
  return message;
}

std::string u8(const CString &text) { return win32::toUtf8(static_cast<LPCWSTR>(text)); }
CString w(const std::string &utf8) { return CString(win32::toUtf16(utf8.c_str()).c_str()); }

HWND waitFor(const TCHAR *caption) {
  for (int i = 0; i < 4000; ++i) {
    if (HWND found = FindWindow(nullptr, caption)) return found;
    uihost::pump();
  }
  return nullptr;
}

// public: the cases' tables act on the fixture
std::string boxText(HWND box) {
  auto *shown = dynamic_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(box));
  return shown ? u8(shown->text()) : std::string();
}

// A step of a modal script that answers the box of that caption with the button.
std::function<void(HWND)> answer(const TCHAR *caption, int button, std::string *text = nullptr) {
  return [caption, button, text](HWND) {
    HWND box = waitFor(caption);
    ASSERT_NE(nullptr, box) << u8(CString(caption));
    if (text) *text = boxText(box);
    guitest::pressButton(box, button);
  };
}

// Fills the Generate Certificate dialog and presses a button.
std::function<void(HWND)> details(const char *name, const char *computer, int button) {
  return [=](HWND) {
    HWND dialog = waitFor(TEXT("Generate Certificate"));
    ASSERT_NE(nullptr, dialog);
    SetWindowText(GetDlgItem(dialog, 1183), w(name));
    SetWindowText(GetDlgItem(dialog, 1184), w(computer));
    uihost::pump();
    guitest::pressButton(dialog, button);
  };
}

// Steps run one by one from inside modal loops, each only once the window it answers is the
// active one: the service generates a certificate on a thread of its own while this thread
// dispatches its messages, so a step must not run (and wait) before the generation's result
// box is up.
class PatientScript {
public:
  struct Step {
    const TCHAR *caption;
    bool box; // a message box rather than a dialog
    std::function<void(HWND)> act;
  };
  explicit PatientScript(std::vector<Step> steps) : m_steps(std::move(steps)) {
    static const bool registered = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = driverProc;
      wc.lpszClassName = TEXT("CESecurityPatientScript");
      return RegisterClass(&wc) != 0;
    }();
    (void)registered;
    current() = this;
    m_driver = CreateWindowEx(0, TEXT("CESecurityPatientScript"), TEXT(""), WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              nullptr, nullptr);
    // ticks from a thread of its own rather than posts of each tick to the next: the
    // generation's wait dispatches messages until none is left
    m_ticker = std::thread([this] {
      while (!m_stop) {
        PostMessage(m_driver, WM_APP, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~PatientScript() {
    m_stop = true;
    m_ticker.join();
    current() = nullptr;
    DestroyWindow(m_driver);
  }
  bool finished() const { return m_next == m_steps.size(); }

private:
  static PatientScript *&current() {
    static PatientScript *script = nullptr;
    return script;
  }
  bool ready(HWND window) const {
    const Step &step = m_steps[m_next];
    TCHAR caption[128] = {};
    GetWindowText(window, caption, 128);
    const bool isBox = dynamic_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(window)) != nullptr;
    return CString(caption) == step.caption && isBox == step.box;
  }
  static LRESULT driverProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    PatientScript *s = current();
    if (m != WM_APP || !s || s->finished()) return DefWindowProc(h, m, wp, lp);
    HWND active = GetActiveWindow();
    if (active && active != h && s->ready(active)) s->m_steps[s->m_next++].act(active);
    return 0;
  }
  std::vector<Step> m_steps;
  size_t m_next = 0;
  HWND m_driver = nullptr;
  std::atomic<bool> m_stop{false};
  std::thread m_ticker;
};

class CESecurityManagerOverTheService : public cetest::HandheldFixture {
public:
  void SetUp() override {
    HandheldFixture::SetUp();
    m_fake->provider = true;
  }
  // The frame started with security: the manager has its window.
  void begin() {
    ASSERT_NE(nullptr, startFrame());
    ASSERT_TRUE(CCEUIContext::instance().m_bSecurityInstalled);
    ASSERT_NE(nullptr, manager().m_hWnd);
  }
  CCESecurityManagerWnd &manager() { return *m_frame->m_pSecurityManager; }
  testsupport::FakeSecureMiddleware &fake() { return *m_fake; }

  // A secure peer of membership 1.minor whose certificate names `name`; `trustedHere`: this
  // device keeps its certificate. Returns its handle once the frame has its record.
  LUM_VREN_HUid securePeer(const std::string &name, int minor = 18, bool codeWord = true, bool trustedHere = false) {
    mmstest::PeerInfo info;
    info.friendly = name;
    info.minor = minor;
    info.codeWord = codeWord;
    const LUM_VREN_HUid huid = peer(info, [&](testsupport::FakeMiddleware::Peer &played) {
      played.secure = true;
      played.certificateUser = name;
    });
    if (trustedHere) m_fake->trust(huid, FakeSecureMiddleware::certificateOf(name));
    EXPECT_TRUE(pumpUntil([&] {
      for (const std::string &line : userRecords())
        if (line.rfind("id=" + std::to_string(huid) + " ", 0) == 0) return true;
      return false;
    })) << name;
    return huid;
  }
  // This device starts an authentication with the peer; the transaction's id as the peer read
  // it from the start message.
  unsigned int start(LUM_VREN_HUid huid) {
    m_fake->clearSent();
    manager().authenticateUser(huid);
    uihost::pump();
    for (const auto &sent : m_fake->sentTo(huid)) {
      LUM_CMessage m = messageOf(sent.bytes);
      if (m.popInt() == 2) return m.popUnsigned();
    }
    ADD_FAILURE() << "no start message";
    return 0;
  }
  void deliver(LUM_VREN_HUid huid, const LUM_CMessage &message) {
    m_fake->deliver(huid, LUM_VREN_EServiceIds_MMS, message);
  }
  // "<state>/<can choose>" of each open prompt, once they are `expected` (or the time ran out).
  std::string shown(const std::string &expected) {
    std::string states;
    pumpUntil(
        [&] {
          states = current();
          return states == expected;
        },
        std::chrono::seconds(5));
    return states;
  }
  std::string current() {
    std::string states;
    for (NEB_CSecurityDialog *p : manager().prompts())
      states += (states.empty() ? "" : " ") + std::to_string(p->m_nState) + "/" + std::to_string(p->m_nCanChooseMethod);
    return states;
  }
  NEB_CSecurityDialog *last() { return manager().prompts().empty() ? nullptr : manager().prompts().back(); }
  void press(UINT command) {
    ASSERT_NE(nullptr, last());
    SendMessage(manager().m_hWnd, WM_SEC_SECURITYDLGCOMMAND, command, LPARAM(last()->m_hWnd));
    uihost::pump();
  }
  // The MANUAL_AUTH sub-types this device sent the peer since the last call.
  std::vector<int> sentSubTypes(LUM_VREN_HUid huid) {
    std::vector<int> types;
    for (const auto &sent : m_fake->sentTo(huid)) {
      LUM_CMessage m = messageOf(sent.bytes);
      if (m.popInt() != 3) continue;
      m.popByte();
      m.popUnsigned();
      types.push_back(m.popByte());
    }
    m_fake->clearSent();
    return types;
  }
  // Cancels what is open; a cancelled transaction's notice comes from the service and is
  // closed too, so that the next case starts with no prompt.
  void closeAll() {
    while (NEB_CSecurityDialog *prompt = last()) {
      const bool final = isFinalPromptState(prompt->m_nState);
      press(kPromptCancel);
      if (!final) pumpUntil([&] { return last() != nullptr; }, std::chrono::seconds(5));
    }
  }
};

// Each status as the service reports it for what the peer does, with no prompt open; then the
// statuses that can follow the method choice on the same transaction, which keep can-choose.
TEST_F(CESecurityManagerOverTheService, EachStatusTheServiceReportsShowsItsPrompt) {
  begin();
  struct Case {
    const char *what;
    int minor;
    bool codeWord, trustedHere;
    std::function<void(CESecurityManagerOverTheService &, LUM_VREN_HUid, unsigned int)> act;
    const char *prompt;
  };
  const Case cases[] = {
      {"0 denied", 18, true, false, [](auto &t, auto huid, auto id) { t.deliver(huid, manual(false, id, DENIED)); }, "1/0"},
      {"1 timed out", 18, true, false, [](auto &t, auto huid, auto id) { t.deliver(huid, manual(false, id, TIMED_OUT)); },
       "2/0"},
      {"2 must authenticate the peer (a peer at 1.8)", 8, true, false,
       [](auto &t, auto huid, auto id) { t.deliver(huid, manual(false, id, ACCEPTED, [](LUM_CMessage &m) { m.pushByte(0); })); },
       "4/1"},
      {"3 key words", 18, true, false, [](auto &t, auto huid, auto id) { t.deliver(huid, accepted(id, false)); }, "8/0"},
      {"6 local cancel", 18, true, false, [](auto &t, auto, auto) { t.press(kPromptCancel); }, "14/0"},
      {"7 peer cancel", 18, true, false, [](auto &t, auto huid, auto id) { t.deliver(huid, manual(false, id, CANCELLED)); },
       "12/0"},
      {"8 peer offline", 18, true, false, [](auto &t, auto huid, auto) { t.fake().leave(huid); }, "13/0"},
      {"9 successful", 18, true, true, [](auto &t, auto huid, auto id) { t.deliver(huid, accepted(id, true)); }, "11/0"},
      {"10 must import the peer's certificate", 18, false, false,
       [](auto &t, auto huid, auto id) { t.deliver(huid, accepted(id, true)); }, "16/0"},
      {"11 the peer must import", 18, false, true, [](auto &t, auto huid, auto id) { t.deliver(huid, accepted(id, false)); },
       "17/0"},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const LUM_VREN_HUid huid = securePeer("Peer" + std::to_string(++n), c.minor, c.codeWord, c.trustedHere);
    const unsigned int id = start(huid);
    ASSERT_EQ("0/0", shown("0/0")) << "waiting for the answer";
    c.act(*this, huid, id);
    EXPECT_EQ(c.prompt, shown(c.prompt));
    closeAll();
  }
  // After the method choice (a peer at 1.8): the ends keep can-choose.
  const struct {
    const char *what;
    std::function<void(CESecurityManagerOverTheService &, LUM_VREN_HUid, unsigned int)> act;
    const char *prompt;
  } afterChoice[] = {
      {"7 peer cancel", [](auto &t, auto huid, auto id) { t.deliver(huid, manual(false, id, CANCELLED)); }, "12/1"},
      {"8 peer offline", [](auto &t, auto huid, auto) { t.fake().leave(huid); }, "13/1"},
      {"9 successful",
       [](auto &t, auto huid, auto id) {
         t.deliver(huid, manual(false, id, SIGNATURE, [&](LUM_CMessage &m) {
                     const std::string s = FakeSecureMiddleware::signedCopyOf("CERT:Anna", FakeSecureMiddleware::certificateOf(
                                                                                                 t.fake().peer(huid).certificateUser));
                     m.push(s.data(), unsigned(s.size()));
                     m.pushUnsigned(unsigned(s.size()));
                   }));
       },
       "11/1"},
  };
  for (const auto &c : afterChoice) {
    SCOPED_TRACE(std::string("after the choice: ") + c.what);
    const LUM_VREN_HUid huid = securePeer("Old" + std::to_string(++n), 8, true, false);
    const unsigned int id = start(huid);
    deliver(huid, manual(false, id, ACCEPTED, [](LUM_CMessage &m) { m.pushByte(0); }));
    ASSERT_EQ("4/1", shown("4/1"));
    if (std::string(c.what) == "9 successful") {
      // the peer has authenticated this device already: only this side's approval is missing
      last()->m_nChosenPosition = 1;
      press(kPromptFirst);
      ASSERT_EQ("6/1", shown("6/1"));
      press(kPromptFirst);
      ASSERT_EQ("3/1", shown("3/1")) << "waiting for the peer's approval";
    }
    c.act(*this, huid, id);
    EXPECT_EQ(c.prompt, shown(c.prompt));
    closeAll();
  }
}

// What the buttons ask of the service: the method's signing value, 25 with key words, Cancel in
// the choice cancels at the peer; Cancel in 5 and 6 keeps the transaction.
TEST_F(CESecurityManagerOverTheService, ButtonsReachThePeerThroughTheService) {
  begin();
  for (int method : {0, 1}) {
    SCOPED_TRACE(method);
    const LUM_VREN_HUid huid = securePeer("Meth" + std::to_string(method), 8);
    const unsigned int id = start(huid);
    deliver(huid, manual(false, id, ACCEPTED, [](LUM_CMessage &m) { m.pushByte(0); }));
    ASSERT_EQ("4/1", shown("4/1"));
    sentSubTypes(huid);
    last()->m_nChosenPosition = method;
    press(kPromptFirst);
    const std::string confirm = method == 0 ? "5/1" : "6/1";
    ASSERT_EQ(confirm, shown(confirm));
    press(kPromptCancel);
    EXPECT_EQ("4/1", shown("4/1")) << "Cancel in " << confirm << " returns to the choice";
    EXPECT_EQ(std::vector<int>{}, sentSubTypes(huid)) << "the transaction stays";
    last()->m_nChosenPosition = method;
    press(kPromptFirst);
    press(kPromptFirst);
    EXPECT_EQ(method == 0 ? 10 : 20, m_fake->lastSignValue());
    EXPECT_EQ(std::vector<int>{SIGNATURE}, sentSubTypes(huid));
    closeAll();
  }
  const LUM_VREN_HUid words = securePeer("Words");
  const unsigned int id = start(words);
  deliver(words, accepted(id, false));
  ASSERT_EQ("8/0", shown("8/0"));
  sentSubTypes(words);
  press(kPromptFirst);
  EXPECT_EQ(25, m_fake->lastSignValue()) << "key words sign with 25";
  EXPECT_EQ(std::vector<int>{SIGNATURE}, sentSubTypes(words));
  EXPECT_EQ("15/0", shown("15/0")) << "waiting for the peer";
  closeAll();

  const LUM_VREN_HUid cancelled = securePeer("Cancel", 8);
  const unsigned int cancelId = start(cancelled);
  deliver(cancelled, manual(false, cancelId, ACCEPTED, [](LUM_CMessage &m) { m.pushByte(0); }));
  ASSERT_EQ("4/1", shown("4/1"));
  sentSubTypes(cancelled);
  press(kPromptCancel);
  EXPECT_EQ(std::vector<int>{CANCELLED}, sentSubTypes(cancelled)) << "Cancel in the choice cancels";
  EXPECT_EQ("14/0", shown("14/0"));
}

// The service refusing an approval: a store that cannot be written gives LowStorageSpace,
// another failure PeerCertificateInvalid; Retry returns to the choice, and a second approval
// reaches the peer.
TEST_F(CESecurityManagerOverTheService, ARefusedApprovalShowsWhy) {
  begin();
  const struct {
    int importResult, signResult;
    const char *state;
  } cases[] = {{785, 0, "10/1"}, {0, 5, "9/1"}};
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.state);
    const LUM_VREN_HUid huid = securePeer("Refused" + std::to_string(++n), 8);
    const unsigned int id = start(huid);
    deliver(huid, manual(false, id, ACCEPTED, [](LUM_CMessage &m) { m.pushByte(0); }));
    ASSERT_EQ("4/1", shown("4/1"));
    last()->m_nChosenPosition = 0;
    press(kPromptFirst);
    m_fake->importResult = c.importResult;
    m_fake->signResult = c.signResult;
    sentSubTypes(huid);
    press(kPromptFirst);
    EXPECT_EQ(c.state, shown(c.state));
    EXPECT_EQ(std::vector<int>{}, sentSubTypes(huid)) << "nothing reached the peer";
    m_fake->importResult = m_fake->signResult = 0;
    press(kPromptFirst);
    EXPECT_EQ("4/1", shown("4/1")) << "Retry returns to the choice";
    last()->m_nChosenPosition = 0;
    press(kPromptFirst);
    press(kPromptFirst);
    EXPECT_EQ(std::vector<int>{SIGNATURE}, sentSubTypes(huid)) << "approved once the store takes it";
    closeAll();
  }
}

// The certificate search: the service compares the file with the certificate the peer
// presented; a match approves with 30, another file shows the mismatch.
TEST_F(CESecurityManagerOverTheService, TheCertificateSearchComparesWithThePeersCertificate) {
  begin();
  const std::filesystem::path folder = std::filesystem::path(u8(cefolders::documentsFolder())) / "certs";
  std::filesystem::create_directories(folder);
  CCEUIContext::instance().m_strLastCertificateFolder = w(folder.string());
  auto choose = [](HWND) {
    HWND dialog = waitFor(TEXT("Locate Certificate"));
    ASSERT_NE(nullptr, dialog);
    SetWindowText(GetDlgItem(dialog, 1006), TEXT("peer"));
    uihost::pump();
    guitest::pressButton(dialog, IDOK);
  };
  int n = 0;
  for (bool match : {true, false}) {
    SCOPED_TRACE(match);
    const std::string name = "Imp" + std::to_string(++n);
    std::ofstream(folder / "peer.cer", std::ios::binary | std::ios::trunc)
        << (match ? FakeSecureMiddleware::certificateOf(name) : std::string("CERT:Someone"));
    const LUM_VREN_HUid huid = securePeer(name, 18, false);
    const unsigned int id = start(huid);
    deliver(huid, accepted(id, true));
    ASSERT_EQ("16/0", shown("16/0"));
    sentSubTypes(huid);
    {
      guitest::ModalScript script({choose});
      press(kPromptFirst);
    }
    if (match) {
      EXPECT_EQ(30, m_fake->lastSignValue());
      EXPECT_EQ(std::vector<int>{SIGNATURE}, sentSubTypes(huid));
    } else {
      EXPECT_EQ("7/0", shown("7/0")) << "the file is not the peer's certificate";
      EXPECT_EQ(std::vector<int>{}, sentSubTypes(huid));
    }
    closeAll();
  }
}

// A search cancelled returns to the choice only when it came from there; a peer going offline
// while the search is open closes it and tells why.
TEST_F(CESecurityManagerOverTheService, ACancelledOrEndedSearch) {
  begin();
  const struct {
    const char *what;
    int minor;
    bool codeWord, fromChoice, peerLeaves;
    const char *after;
  } cases[] = {
      {"cancelled from the choice", 8, true, true, false, "4/1"},
      {"cancelled when the import was asked for", 18, false, false, false, "16/0"},
      {"the peer goes offline", 18, false, false, true, "13/0"},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const LUM_VREN_HUid huid = securePeer("Search" + std::to_string(++n), c.minor, c.codeWord);
    const unsigned int id = start(huid);
    if (c.fromChoice) {
      deliver(huid, manual(false, id, ACCEPTED, [](LUM_CMessage &m) { m.pushByte(0); }));
      ASSERT_EQ("4/1", shown("4/1"));
      last()->m_nChosenPosition = 2;
    } else {
      deliver(huid, accepted(id, true));
      ASSERT_EQ("16/0", shown("16/0"));
    }
    {
      guitest::ModalScript script({[&](HWND) {
        HWND dialog = waitFor(TEXT("Locate Certificate"));
        ASSERT_NE(nullptr, dialog);
        if (c.peerLeaves) fake().leave(huid);
        else guitest::pressButton(dialog, IDCANCEL);
      }});
      press(kPromptFirst);
      EXPECT_TRUE(script.finished());
    }
    EXPECT_EQ(nullptr, FindWindow(nullptr, TEXT("Locate Certificate")));
    EXPECT_EQ(c.after, shown(c.after));
    closeAll();
  }
}

// Starting: the question names the peer literally; Yes starts at the peer and shows the
// waiting prompt; asking again brings that prompt forward; Cancel there cancels at the peer.
TEST_F(CESecurityManagerOverTheService, StartingAnAuthentication) {
  begin();
  const LUM_VREN_HUid eve = securePeer("^b^BEve^B^b");
  fake().clearSent();
  std::string text;
  {
    guitest::ModalScript script({answer(TEXT("Authentication Required"), IDYES, &text)});
    manager().askToAuthenticate(eve);
  }
  EXPECT_EQ("In order to continue, you will need to authenticate with ^b^B^^b^^BEve^^B^^b^B^b.  Would you like to do "
            "that now?",
            text);
  auto starts = [&] {
    int count = 0;
    for (const auto &sent : fake().sentTo(eve)) count += messageOf(sent.bytes).popInt() == 2;
    return count;
  };
  EXPECT_EQ(1, starts());
  EXPECT_EQ("0/0", shown("0/0"));
  manager().authenticateUser(eve);
  uihost::pump();
  EXPECT_EQ(1, starts()) << "the open prompt came forward instead";
  EXPECT_EQ("0/0", current());
  sentSubTypes(eve);
  press(kPromptCancel);
  EXPECT_EQ(std::vector<int>{CANCELLED}, sentSubTypes(eve));
}

// The key words: the service's fingerprints as words when both sides use the same language,
// as numbers otherwise; this device's first.
TEST_F(CESecurityManagerOverTheService, KeyWordsOrNumbers) {
  begin();
  LUM_MMS_ELanguage local{};
  ASSERT_EQ(S_OK, m_frame->m_pMMS->getLanguage(&local));
  for (bool same : {true, false}) {
    SCOPED_TRACE(same);
    mmstest::PeerInfo info;
    info.friendly = same ? "Same" : "Other";
    info.language = same ? int(local) : (int(local) == 0 ? 1 : 0);
    const LUM_VREN_HUid huid = peer(info, [&](testsupport::FakeMiddleware::Peer &played) {
      played.secure = true;
      played.certificateUser = info.friendly;
    });
    ASSERT_TRUE(pumpUntil([&] {
      LUM_MMS_TUserInfo record{};
      return CCEUserDirectory::instance().getUserInfo(huid, &record) != FALSE;
    }));
    const unsigned int id = start(huid);
    deliver(huid, accepted(id, false));
    ASSERT_EQ("8/0", shown("8/0"));
    unsigned char mine[3], theirs[3];
    ASSERT_EQ(S_OK, m_frame->m_pMMS->deriveDynamicFingerprints(last()->m_hTransaction, mine, theirs));
    const std::string myWords = u8(last()->m_strMyWords), peerWords = u8(last()->m_strPeerWords);
    EXPECT_EQ(u8(CCESecurityManagerWnd::fingerprintToText(mine, same)), myWords);
    EXPECT_EQ(u8(CCESecurityManagerWnd::fingerprintToText(theirs, same)), peerWords);
    const std::regex numbers("[0-9]+ [0-9]+ [0-9]+");
    EXPECT_EQ(!same, std::regex_match(myWords, numbers)) << myWords;
    EXPECT_EQ(!same, std::regex_match(peerWords, numbers)) << peerWords;
    closeAll();
  }
}

// The start-up check in the frame's start: a refused generation says so and asks again;
// declining leaves the membership service inactive (the program ends); a generated
// certificate lets it start.
TEST_F(CESecurityManagerOverTheService, StartUpCertificate) {
  fake().validCertificateResult = 801;
  fake().generateResult = 5;
  const TCHAR *title = TEXT("Generate Certificate");
  std::string failure;
  {
    PatientScript script({{title, false, details("Ann\x07 Lee", "ANNPC", IDOK)},
                          {title, true, [&](HWND box) {
                             failure = boxText(box);
                             guitest::pressButton(box, IDOK);
                           }},
                          {title, false, details("Ann", "ANNPC", IDCANCEL)}});
    ASSERT_NE(nullptr, startFrame());
    EXPECT_TRUE(script.finished());
  }
  EXPECT_EQ("The certificate could not be generated.  Please check the details and try again.", failure);
  EXPECT_FALSE(m_frame->m_bMembershipActivated) << "declined: the program ends";
  destroyFrame();

  fake().generateResult = 0;
  {
    PatientScript script({{title, false, details("Ann\x07 Lee", "ANNPC", IDOK)}});
    ASSERT_NE(nullptr, startFrame());
    EXPECT_TRUE(script.finished());
  }
  EXPECT_TRUE(m_frame->m_bMembershipActivated);
  EXPECT_EQ("Ann Lee", fake().localUser) << "control characters stripped";
  destroyFrame();
  // a valid certificate: no question
  ASSERT_NE(nullptr, startFrame());
  EXPECT_TRUE(m_frame->m_bMembershipActivated);
}

// Export proposes the certificate's name; the file written is whole, and a failing export
// leaves no half file beside the earlier one.
TEST_F(CESecurityManagerOverTheService, ExportWritesTheWholeFileOrNone) {
  EXPECT_EQ("abc.cer", u8(CCESecurityManagerWnd::proposedFileName(TEXT("a/b:c"))));
  EXPECT_EQ("Ann Lee.cer", u8(CCESecurityManagerWnd::proposedFileName(TEXT("A<n>n| \"Lee\"*?\\"))));
  fake().localUser = "a/b:c";
  begin();
  for (int result : {0, 901}) {
    SCOPED_TRACE(result);
    fake().exportResult = result;
    std::string folder, text, proposed;
    guitest::ModalScript script({[&](HWND) {
                                   HWND dialog = waitFor(TEXT("Export Certificate"));
                                   ASSERT_NE(nullptr, dialog);
                                   TCHAR name[64] = {};
                                   GetWindowText(GetDlgItem(dialog, 1006), name, 64);
                                   proposed = u8(CString(name));
                                   auto *object = dynamic_cast<NEB_CFileDialog *>(CWnd::FromHandlePermanent(dialog));
                                   ASSERT_NE(nullptr, object);
                                   folder = u8(object->getFolderPath());
                                   SetWindowText(GetDlgItem(dialog, 1006), result == 0 ? TEXT("mine") : TEXT("lost"));
                                   uihost::pump();
                                   guitest::pressButton(dialog, IDOK);
                                 },
                                 answer(TEXT("Export My Certificate"), IDOK, &text)});
    manager().exportCertificate(m_frame);
    EXPECT_EQ("abc", proposed) << "the certificate's name without the characters a file name cannot hold";
    ASSERT_FALSE(folder.empty());
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path().filename());
    EXPECT_EQ((std::vector<std::string>{"mine.cer"}), files) << "no half file";
    std::ifstream in(std::filesystem::path(folder) / "mine.cer");
    EXPECT_EQ(FakeSecureMiddleware::certificateOf(fake().localUser),
              std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    EXPECT_EQ(result == 0 ? "The local security certificate was exported successfully."
                          : "An error occurred while attempting to export the local certificate.",
              text);
  }
}

// A name of 250 bytes, the file system's limit less a little, is written like any other: the copy
// the service makes beside it has a short name of its own.
TEST_F(CESecurityManagerOverTheService, ExportUnderTheLongestNames) {
  begin();
  const std::string name(246, 'c');
  std::string folder, text;
  guitest::ModalScript script({[&](HWND) {
                                 HWND dialog = waitFor(TEXT("Export Certificate"));
                                 ASSERT_NE(nullptr, dialog);
                                 auto *object = dynamic_cast<NEB_CFileDialog *>(CWnd::FromHandlePermanent(dialog));
                                 ASSERT_NE(nullptr, object);
                                 folder = u8(object->getFolderPath());
                                 SetWindowText(GetDlgItem(dialog, 1006), w(name));
                                 uihost::pump();
                                 guitest::pressButton(dialog, IDOK);
                               },
                               answer(TEXT("Export My Certificate"), IDOK, &text)});
  manager().exportCertificate(m_frame);
  EXPECT_EQ("The local security certificate was exported successfully.", text);
  std::vector<std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path().filename());
  EXPECT_EQ((std::vector<std::string>{name + ".cer"}), files) << "no copy left beside it";
  std::ifstream in(std::filesystem::path(folder) / (name + ".cer"));
  EXPECT_EQ(FakeSecureMiddleware::certificateOf(fake().localUser),
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// A folder the program may not write to: the failure box, the file there kept.
TEST_F(CESecurityManagerOverTheService, ExportToAReadOnlyFolderFails) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  begin();
  const std::filesystem::path folder = std::filesystem::path(u8(cefolders::documentsFolder())) / "locked";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "kept.cer") << "KEPT";
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  std::string text;
  guitest::ModalScript script({[&](HWND) {
                                 HWND dialog = waitFor(TEXT("Export Certificate"));
                                 ASSERT_NE(nullptr, dialog);
                                 SetWindowText(GetDlgItem(dialog, 1006), w((folder / "kept").string()));
                                 uihost::pump();
                                 guitest::pressButton(dialog, IDOK);
                               },
                               [](HWND) {
                                 if (HWND replace = GetActiveWindow()) guitest::pressButton(replace, IDYES);
                               },
                               answer(TEXT("Export My Certificate"), IDOK, &text)});
  manager().exportCertificate(m_frame);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_EQ("An error occurred while attempting to export the local certificate.", text);
  std::ifstream kept(folder / "kept.cer");
  EXPECT_EQ("KEPT", std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()));
}

// Without the provider the service runs without security: the manager has no window, starts
// nothing and shows nothing, and the start-up check passes.
TEST_F(CESecurityManagerOverTheService, WithoutSecurityNothingShows) {
  fake().provider = false;
  fake().validCertificateResult = 801;
  ASSERT_NE(nullptr, startFrame());
  EXPECT_TRUE(m_frame->m_bMembershipActivated) << "the start-up check passed";
  EXPECT_FALSE(CCEUIContext::instance().m_bSecurityInstalled);
  EXPECT_EQ(nullptr, manager().m_hWnd);
  EXPECT_FALSE(manager().isAvailable());
  const LUM_VREN_HUid huid = securePeer("Plain");
  fake().clearSent();
  manager().authenticateUser(huid);
  uihost::pump();
  EXPECT_TRUE(fake().sentTo(huid).empty()) << "nothing started";
  EXPECT_EQ("", current());
}

} // namespace
