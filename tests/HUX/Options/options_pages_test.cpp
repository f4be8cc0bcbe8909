// The General, Chat, My Information, Rooms and Security pages against the real preferences and
// services: what each reads, refuses and writes, and the enabled states of their controls.
#include "OptionsTest.h"

#include "HUX_TestDevice.h"
#include "LUM_MMS_TVCardInfo.h"
#include "TempDir.h"
#include "ppChatOptions.h"
#include "ppGeneralOptions.h"
#include "ppMMSOptions.h"
#include "ppNetworksOptions.h"
#include "ppSecurityOptions.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

using optionstest::OptionsFixture;
using optionstest::click;
using optionstest::itemText;
using optionstest::setText;
namespace fs = std::filesystem;

namespace {

using G = CppGeneralOptions;
using M = CppMMSOptions;
using S = CppSecurityOptions;
using R = CppNetworksOptions;

const char kMinutes[] =
    "Problem with Timeout Value: Timeouts need to be larger than 2 minutes and less than or equal to 20 minutes.";
const char kSeconds[] =
    "Problem with Timeout Value: Timeouts need to be larger than 5 seconds and less than or equal to 300 seconds.";

class OptionsPages : public OptionsFixture {
protected:
  UINT chatTimeout() {
    UINT seconds = 0;
    m_engine->getGSI()->getChatInviteTimeout(seconds);
    return seconds;
  }
  std::pair<int, int> security() {
    char high = 0;
    int timeout = 0;
    m_engine->getGSI()->getSecurityOptions(&high, &timeout);
    return {high, timeout};
  }
  LUM_MMS_TUserInfo me() {
    LUM_MMS_TUserInfo info{};
    m_engine->getGSI()->getUserInfo(info);
    return info;
  }
};

// ---- General ----

TEST_F(OptionsPages, GeneralIdleTimeoutRange) {
  ASSERT_TRUE(startOptions());
  open();
  HWND page = show(options::Row_General);
  const struct {
    const char *typed;
    bool accepted;
  } cases[] = {{"2", true}, {"20", true}, {"1", false}, {"21", false}, {"", false}};
  for (const auto &c : cases) {
    setText(page, G::ID_IDLE, c.typed);
    EXPECT_EQ(c.accepted, apply()) << c.typed;
    if (c.accepted) {
      EXPECT_EQ(c.typed, general("IdleTimeout"));
    } else {
      EXPECT_EQ((std::vector<std::string>{kMinutes}), boxTexts()) << c.typed;
      EXPECT_EQ(::GetDlgItem(page, G::ID_IDLE), ::GetFocus()) << c.typed;
    }
  }
}

// The custom sound is checked only while sound is on and the custom sound chosen: an empty
// path, a folder and a file that cannot be read are refused with their boxes.
TEST_F(OptionsPages, GeneralCustomSoundChecks) {
  testsupport::TempDir temp;
  const fs::path wav = temp.path() / "ring.wav", locked = temp.path() / "locked.wav";
  std::ofstream(wav) << "RIFF";
  std::ofstream(locked) << "RIFF";
  fs::permissions(locked, fs::perms::none);
  ASSERT_TRUE(startOptions());
  open();
  HWND page = show(options::Row_General);
  const std::string invalid =
      "Custom Sound: The custom sound file is invalid.  Please select a different one.";
  const std::string unreadable =
      "Problem with File: The custom sound either does not exist or you do not have the correct permissions access to "
      "it. Please select a different filename or check the permissions of this file.";
  struct Case {
    bool sound;
    std::string path, box;
  };
  std::vector<Case> cases = {{false, (temp.path() / "missing.wav").string(), ""},
                             {true, "", invalid},
                             {true, temp.path().string(), unreadable},
                             {true, (temp.path() / "missing.wav").string(), unreadable},
                             {true, wav.string(), ""}};
  if (geteuid() != 0) // the superuser reads any file
    cases.push_back({true, locked.string(), unreadable});
  for (const Case &c : cases) {
    // the choice is made while sound is on (the radio buttons are out of reach without it)
    if (!checked(page, G::ID_SOUND))
      click(page, G::ID_SOUND);
    click(page, G::ID_CUSTOM_SOUND);
    if (!c.sound)
      click(page, G::ID_SOUND);
    setText(page, G::ID_SOUND_PATH, c.path);
    const bool accepted = apply();
    EXPECT_EQ(c.box.empty(), accepted) << c.path;
    if (!accepted) {
      EXPECT_EQ((std::vector<std::string>{c.box}), boxTexts()) << c.path;
      EXPECT_EQ(::GetDlgItem(page, G::ID_BROWSE), ::GetFocus()) << c.path;
    } else {
      EXPECT_EQ(c.path, general("CustomSound"));
      EXPECT_EQ("1", general("CustomSoundFlag"));
      EXPECT_EQ(c.sound ? "1" : "0", general("SoundFlag"));
    }
  }
}

// Apply writes every value and the engine applies them: Launch on makes the autostart entry.
TEST_F(OptionsPages, GeneralWritesItsValuesAndTheEngineAppliesThem) {
  ASSERT_TRUE(startOptions());
  open();
  HWND page = show(options::Row_General);
  EXPECT_EQ("Launch when I log in", itemText(page, G::ID_LAUNCH));
  click(page, G::ID_LAUNCH);
  click(page, G::ID_START_MIN);
  setText(page, G::ID_IDLE, "7");
  EXPECT_TRUE(apply());
  EXPECT_EQ("1", general("LaunchAtStartup"));
  EXPECT_EQ("1", general("StartMinFlag"));
  EXPECT_EQ("0", general("AlwaysOnTop"));
  EXPECT_EQ("1", general("SoundFlag"));
  EXPECT_EQ("0", general("CustomSoundFlag"));
  EXPECT_EQ("7", general("IdleTimeout"));
  const fs::path autostart = huxtest::device().path() / "config" / "autostart";
  bool entry = false;
  if (fs::exists(autostart))
    for (const auto &file : fs::directory_iterator(autostart))
      entry = entry || file.path().extension() == ".desktop";
  EXPECT_TRUE(entry);
  click(page, G::ID_LAUNCH);
  EXPECT_TRUE(apply());
  entry = false;
  if (fs::exists(autostart))
    for (const auto &file : fs::directory_iterator(autostart))
      entry = entry || file.path().extension() == ".desktop";
  EXPECT_FALSE(entry);
}

// Sound off disables the sound choice and Browse; "Use Default Sound" disables Browse.
TEST_F(OptionsPages, GeneralSoundAndRadioRules) {
  ASSERT_TRUE(startOptions());
  open();
  HWND page = show(options::Row_General);
  EXPECT_TRUE(checked(page, G::ID_SOUND));
  EXPECT_TRUE(checked(page, G::ID_DEFAULT_SOUND));
  EXPECT_FALSE(enabled(page, G::ID_BROWSE));
  EXPECT_FALSE(applyEnabled());
  click(page, G::ID_CUSTOM_SOUND);
  EXPECT_TRUE(enabled(page, G::ID_BROWSE));
  EXPECT_TRUE(applyEnabled());
  click(page, G::ID_SOUND);
  for (int id : {G::ID_BROWSE, G::ID_DEFAULT_SOUND, G::ID_CUSTOM_SOUND})
    EXPECT_FALSE(enabled(page, id)) << id;
  click(page, G::ID_SOUND);
  for (int id : {G::ID_BROWSE, G::ID_DEFAULT_SOUND, G::ID_CUSTOM_SOUND})
    EXPECT_TRUE(enabled(page, id)) << id;
  click(page, G::ID_DEFAULT_SOUND);
  EXPECT_FALSE(enabled(page, G::ID_BROWSE));
}

// With DUC at its default the update boxes are hidden and written "0".
TEST_F(OptionsPages, GeneralHiddenUpdateBoxesWriteZero) {
  setPreference("General", "CheckUpdateOnStartup", "1");
  setPreference("General", "PromptUpdateOnStartup", "1");
  ASSERT_TRUE(startOptions());
  open();
  HWND page = show(options::Row_General);
  EXPECT_FALSE(visible(page, G::ID_UPDATE));
  EXPECT_FALSE(visible(page, G::ID_UPDATE_ASK));
  EXPECT_TRUE(apply());
  EXPECT_EQ("0", general("CheckUpdateOnStartup"));
  EXPECT_EQ("0", general("PromptUpdateOnStartup"));
}

// DUC "0" shows them: ticking the update box ticks the ask box; unticking unticks and disables it.
TEST_F(OptionsPages, GeneralUpdateBoxesFollowEachOther) {
  preset("General", "DUC", "0");
  ASSERT_TRUE(startOptions());
  open();
  HWND page = show(options::Row_General);
  EXPECT_TRUE(visible(page, G::ID_UPDATE));
  EXPECT_FALSE(checked(page, G::ID_UPDATE));
  EXPECT_FALSE(enabled(page, G::ID_UPDATE_ASK));
  click(page, G::ID_UPDATE);
  EXPECT_TRUE(checked(page, G::ID_UPDATE_ASK));
  EXPECT_TRUE(enabled(page, G::ID_UPDATE_ASK));
  EXPECT_TRUE(apply());
  EXPECT_EQ("1", general("CheckUpdateOnStartup"));
  EXPECT_EQ("1", general("PromptUpdateOnStartup"));
  click(page, G::ID_UPDATE);
  EXPECT_FALSE(checked(page, G::ID_UPDATE_ASK));
  EXPECT_FALSE(enabled(page, G::ID_UPDATE_ASK));
  EXPECT_TRUE(apply());
  EXPECT_EQ("0", general("CheckUpdateOnStartup"));
  EXPECT_EQ("0", general("PromptUpdateOnStartup"));
}

// ---- Chat ----

// 5 and 300 pass; 4, 301 and an empty text are refused, and the subject question is stored
// all the same.
TEST_F(OptionsPages, ChatTimeoutRangeAndTheSubjectQuestion) {
  ASSERT_TRUE(startOptions());
  open();
  HWND page = show(options::Row_Chat);
  EXPECT_TRUE(checked(page, CppChatOptions::ID_PROMPT));
  const struct {
    const char *typed;
    bool accepted;
  } cases[] = {{"5", true}, {"300", true}, {"4", false}, {"301", false}, {"", false}};
  bool prompt = true;
  for (const auto &c : cases) {
    m_engine->getGSI()->setChatInviteTimeout(42);
    setText(page, CppChatOptions::ID_TIMEOUT, c.typed);
    click(page, CppChatOptions::ID_PROMPT);
    prompt = !prompt;
    EXPECT_EQ(c.accepted, apply()) << c.typed;
    EXPECT_EQ(c.accepted ? UINT(atoi(c.typed)) : 42u, chatTimeout()) << c.typed;
    EXPECT_EQ(prompt ? "1" : "0", text("CHS", "CHS_PromptForSubject")) << c.typed;
    if (!c.accepted) {
      EXPECT_EQ((std::vector<std::string>{kSeconds}), boxTexts());
      EXPECT_EQ(::GetDlgItem(page, CppChatOptions::ID_TIMEOUT), ::GetFocus());
    }
  }
}

// ---- My Information ----

// An enforced display name hides the name choice, and Apply leaves the stored choice alone.
TEST_F(OptionsPages, MyInformationEnforcedNameHidesTheChoice) {
  setPreference("General", "EnforceRemoteUserDisplayName", "notes");
  setPreference("General", "MMS_DisplaySetting", "2");
  ASSERT_TRUE(startOptions());
  open();
  HWND page = show(options::Row_MyInformation);
  for (int id = M::ID_SHOW_GROUP; id <= M::ID_SHOW_CERTIFICATE; ++id)
    EXPECT_FALSE(visible(page, id)) << id;
  EXPECT_TRUE(visible(page, M::ID_VCARD));
  EXPECT_TRUE(apply());
  EXPECT_EQ("2", general("MMS_DisplaySetting"));
}

// Groupware and security decide which name buttons are offered, where Certificate Name sits,
// how tall the group is, and which button a stored name type selects and back.
TEST_F(OptionsPages, MyInformationNameChoicesFollowWhatIsInstalled) {
  const struct {
    bool notes, security;
    std::vector<int> shown;
    bool certificateInNotesPlace, shortened;
    std::vector<std::pair<int, int>> storedToIndex; // stored type, index
  } cases[] = {
      {true, true, {M::ID_SHOW_CUSTOM, M::ID_SHOW_LOGIN, M::ID_SHOW_COMPUTER, M::ID_SHOW_NOTES, M::ID_SHOW_CERTIFICATE},
       false, false, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {9, 0}}},
      {false, true, {M::ID_SHOW_CUSTOM, M::ID_SHOW_LOGIN, M::ID_SHOW_COMPUTER, M::ID_SHOW_CERTIFICATE}, true, true,
       {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 3}}},
      {true, false, {M::ID_SHOW_CUSTOM, M::ID_SHOW_LOGIN, M::ID_SHOW_COMPUTER, M::ID_SHOW_NOTES}, false, true,
       {{3, 3}, {4, 0}}},
      {false, false, {M::ID_SHOW_CUSTOM, M::ID_SHOW_LOGIN, M::ID_SHOW_COMPUTER}, true, true,
       {{2, 2}, {3, 0}, {4, 0}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("notes ") + (c.notes ? "1" : "0") + " security " + (c.security ? "1" : "0"));
    for (const auto &pair : c.storedToIndex) {
      EXPECT_EQ(pair.second, M::choiceOfNameType(pair.first, c.notes, c.security)) << pair.first;
      if (pair.first <= 4 && pair.second != 0) {
        EXPECT_EQ(pair.first, M::nameTypeOfChoice(pair.second, c.notes)) << pair.first;
      }
    }
    s_outside->noteCreation = c.notes ? S_OK : E_FAIL;
    m_fake->provider = c.security;
    setPreference("General", "MMS_DisplaySetting", c.security ? "4" : "2");
    ASSERT_TRUE(startOptions());
    ASSERT_EQ(c.notes, m_engine->getGSI()->isNORSAvailable());
    ASSERT_EQ(c.security, m_engine->getGSI()->isSecurityInstalled());
    open();
    HWND page = show(options::Row_MyInformation);
    std::vector<int> shown;
    for (int id = M::ID_SHOW_CUSTOM; id <= M::ID_SHOW_CERTIFICATE; ++id)
      if (visible(page, id))
        shown.push_back(id);
    EXPECT_EQ(c.shown, shown);
    EXPECT_EQ(c.notes, ::GetDlgItem(page, M::ID_SHOW_NOTES) != nullptr);
    const RECT certificate = maintest::childRect(page, M::ID_SHOW_CERTIFICATE),
               computer = maintest::childRect(page, M::ID_SHOW_COMPUTER),
               group = maintest::childRect(page, M::ID_SHOW_GROUP);
    EXPECT_EQ(c.certificateInNotesPlace, certificate.top == computer.top);
    if (c.shortened)
      EXPECT_EQ(computer.bottom + 8, group.bottom);
    else
      EXPECT_GT(group.bottom, certificate.bottom);
    // the stored choice selects its button; the certificate button stores 4
    const int selected = c.security ? M::ID_SHOW_CERTIFICATE : M::ID_SHOW_COMPUTER;
    EXPECT_TRUE(checked(page, selected));
    if (c.security) {
      setPreference("General", "MMS_DisplaySetting", "0");
      EXPECT_TRUE(apply());
      EXPECT_EQ("4", general("MMS_DisplaySetting"));
    }
    click(page, M::ID_SHOW_LOGIN);
    EXPECT_TRUE(apply());
    EXPECT_EQ("1", general("MMS_DisplaySetting"));
    m_sheet.reset();
    restore();
    stop();
    renewMiddleware();
  }
}

// A blank custom name and an empty e-mail address are refused on their fields; a name of 24
// Cyrillic letters is kept whole.
TEST_F(OptionsPages, MyInformationRefusesBlanksAndKeepsWholeNames) {
  ASSERT_TRUE(startOptions());
  open();
  HWND page = show(options::Row_MyInformation);
  setText(page, M::ID_CUSTOM_NAME, "   ");
  EXPECT_FALSE(apply());
  EXPECT_EQ((std::vector<std::string>{"Custom name required: Please enter a custom name."}), boxTexts());
  EXPECT_EQ(::GetDlgItem(page, M::ID_CUSTOM_NAME), ::GetFocus());
  setText(page, M::ID_CUSTOM_NAME, "Zoë");
  setText(page, M::ID_EMAIL, " ");
  EXPECT_FALSE(apply());
  EXPECT_EQ((std::vector<std::string>{"E-mail address required: Please enter your e-mail address."}), boxTexts());
  EXPECT_EQ(::GetDlgItem(page, M::ID_EMAIL), ::GetFocus());
  std::string cyrillic;
  for (int i = 0; i < 24; ++i)
    cyrillic += "Ж";
  setText(page, M::ID_CUSTOM_NAME, cyrillic);
  setText(page, M::ID_EMAIL, "zoe@example.org");
  EXPECT_EQ(cyrillic, itemText(page, M::ID_CUSTOM_NAME));
  // a card left by an earlier test may ask whether it takes the new address: not a refusal
  m_yesNoAnswer = IDNO;
  apply();
  for (const std::string &box : boxTexts())
    EXPECT_EQ(0u, box.rfind("Update vCard: ", 0)) << box;
  EXPECT_EQ(cyrillic, dialogtest::narrow(me().wszFriendlyName));
  EXPECT_EQ("zoe@example.org", dialogtest::narrow(me().wszEmailAddr));
}

// A changed phone number asks whether the vCard takes it when the card's differs; Yes writes
// the card. A changed name alone never asks.
TEST_F(OptionsPages, MyInformationOffersTheVCardUpdate) {
  ASSERT_TRUE(startOptions());
  LUM_MMS_TVCardInfo card{};
  dialogtest::putWide(card.wszFN, LUM_MMS_VCARD_CHARS, "Tester");
  dialogtest::putWide(card.wszTelWork, LUM_MMS_VCARD_CHARS, "111");
  dialogtest::putWide(card.wszEMail, LUM_MMS_VCARD_CHARS, "tester@example.org");
  ASSERT_TRUE(m_engine->createMyVCard(card));
  ASSERT_TRUE(m_engine->isVCardPresent());
  open();
  HWND page = show(options::Row_MyInformation);
  setText(page, M::ID_CUSTOM_NAME, "Someone Else");
  EXPECT_TRUE(apply());
  setText(page, M::ID_PHONE, "222");
  m_yesNoAnswer = IDYES;
  clearBoxes();
  m_sheet->PressButton(PSBTN_APPLYNOW);
  pump();
  ASSERT_EQ((std::vector<std::string>{"Update vCard: Do you want to update your vCard's email and phone number?"}),
            boxTexts());
  EXPECT_EQ(UINT(MB_YESNO | MB_TOPMOST | MB_TASKMODAL), boxes()[0].type);
  LUM_MMS_TVCardInfo after{};
  m_engine->getMyVCardInfo(after);
  EXPECT_EQ("222", dialogtest::narrow(after.wszTelWork));
  EXPECT_EQ("222", dialogtest::narrow(me().wszPhoneNum));
  // the card now agrees: the next change of the name alone asks nothing
  setText(page, M::ID_CUSTOM_NAME, "Tester");
  EXPECT_TRUE(apply());
  LUM_MMS_TVCardInfo empty{};
  m_engine->createMyVCard(empty);
}

// Viewing My Information changes nothing, on the sheet's opening and each time the page is shown
// again after another: Apply stays disabled. A letter typed into any of its edits, or another name
// choice, enables it.
TEST_F(OptionsPages, MyInformationEnablesApplyOnlyOnAChange) {
  ASSERT_TRUE(startOptions());
  const struct {
    int id;
    bool typed; // a letter typed, else a click
  } changes[] = {{M::ID_CUSTOM_NAME, true}, {M::ID_EMAIL, true}, {M::ID_PHONE, true}, {M::ID_SHOW_LOGIN, false}};
  for (const auto &change : changes) {
    SCOPED_TRACE(change.id);
    open();
    HWND page = show(options::Row_MyInformation);
    ASSERT_NE(nullptr, page);
    EXPECT_FALSE(applyEnabled()) << "on opening";
    for (int again = 0; again < 2; ++again) {
      ASSERT_NE(nullptr, show(options::Row_Chat));
      page = show(options::Row_MyInformation);
      EXPECT_FALSE(applyEnabled()) << "shown again " << again + 1;
    }
    if (change.typed) {
      HWND edit = ::GetDlgItem(page, change.id);
      ::SetFocus(edit);
      ::SendMessage(edit, WM_CHAR, 'x', 1);
    } else {
      click(page, change.id);
    }
    pump();
    EXPECT_TRUE(applyEnabled());
    m_sheet.reset();
  }
}

// ---- Rooms ----

TEST_F(OptionsPages, RoomsWritesThePublicStatusAndSwitchesOnlyOnAChange) {
  const struct {
    int status, index;
  } statuses[] = {{0, 0}, {1, 1}, {2, 2}, {7, 0}};
  for (const auto &s : statuses)
    EXPECT_EQ(s.index, R::choiceOfStatus(s.status)) << s.status;
  ASSERT_TRUE(startOptions());
  CGSI *gsi = m_engine->getGSI();
  for (LUM_MMS_EPublicStatus status : {LUM_MMS_EPublicStatus_REAL_STATUS, LUM_MMS_EPublicStatus_DND,
                                       LUM_MMS_EPublicStatus_OFFLINE}) {
    gsi->setPublicStatus(status);
    open();
    HWND page = show(options::Row_Rooms);
    const int ids[] = {R::ID_REAL, R::ID_DND, R::ID_OFFLINE};
    EXPECT_TRUE(checked(page, ids[status])) << status;
    m_sheet.reset();
  }
  gsi->setPublicStatus(LUM_MMS_EPublicStatus_REAL_STATUS);
  open();
  HWND page = show(options::Row_Rooms);
  // rooms off: the choice is out of reach and still written
  EXPECT_FALSE(checked(page, R::ID_ENABLE));
  EXPECT_FALSE(enabled(page, R::ID_DND));
  ::CheckRadioButton(page, R::ID_REAL, R::ID_OFFLINE, R::ID_DND);
  EXPECT_TRUE(apply());
  EXPECT_EQ(LUM_MMS_EPublicStatus_DND, gsi->getPublicStatus());
  EXPECT_EQ("0", general("MMS_EnableNetworks"));
  click(page, R::ID_ENABLE);
  EXPECT_TRUE(enabled(page, R::ID_DND));
  click(page, R::ID_OFFLINE);
  EXPECT_TRUE(apply());
  EXPECT_EQ("1", general("MMS_EnableNetworks"));
  EXPECT_EQ(LUM_MMS_EPublicStatus_OFFLINE, gsi->getPublicStatus());
}

// ---- Security ----

TEST_F(OptionsPages, SecurityModeAndTimeout) {
  m_fake->provider = true;
  ASSERT_TRUE(startOptions());
  CGSI *gsi = m_engine->getGSI();
  char high = 1;
  int timeout = 30;
  gsi->setSecurityOptions(&high, &timeout);
  open();
  HWND page = show(options::Row_Security);
  EXPECT_TRUE(checked(page, S::ID_HIGH));
  EXPECT_EQ("30", itemText(page, S::ID_TIMEOUT));
  EXPECT_TRUE(enabled(page, S::ID_DYNAMIC));
  EXPECT_TRUE(enabled(page, S::ID_GENERATE));
  // a timeout change alone does not mark the page
  setText(page, S::ID_TIMEOUT, "45");
  EXPECT_FALSE(applyEnabled());
  click(page, S::ID_HIGH); // already chosen: nothing
  EXPECT_TRUE(boxes().empty());
  clearBoxes();
  click(page, S::ID_DYNAMIC);
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("Enable Security", boxes()[0].caption);
  EXPECT_NE(std::string::npos, boxes()[0].text.find("This preference will not take effect until the next time that "));
  EXPECT_EQ(UINT(MB_OK | MB_ICONINFORMATION), boxes()[0].type);
  EXPECT_TRUE(applyEnabled());
  const struct {
    const char *typed;
    bool accepted;
  } cases[] = {{"4", false}, {"301", false}, {"5", true}, {"300", true}};
  for (const auto &c : cases) {
    setText(page, S::ID_TIMEOUT, c.typed);
    EXPECT_EQ(c.accepted, apply()) << c.typed;
    if (c.accepted) {
      EXPECT_EQ(std::make_pair(0, atoi(c.typed)), security()) << c.typed;
    } else {
      EXPECT_EQ((std::vector<std::string>{kSeconds}), boxTexts());
      EXPECT_EQ(::GetDlgItem(page, S::ID_TIMEOUT), ::GetFocus());
    }
  }
  // OK stores a timeout changed alone
  setText(page, S::ID_TIMEOUT, "60");
  m_sheet->PressButton(PSBTN_OK);
  pump();
  EXPECT_EQ(std::make_pair(0, 60), security());
}

// Either stored mode shows checked, alone; clicking it asks nothing and changes nothing, the
// other mode asks once.
TEST_F(OptionsPages, SecurityShowsTheStoredModeAndOnlyAChangeAsksForARestart) {
  m_fake->provider = true;
  ASSERT_TRUE(startOptions());
  const struct {
    char high;
    int shown, other;
  } cases[] = {{1, S::ID_HIGH, S::ID_DYNAMIC}, {0, S::ID_DYNAMIC, S::ID_HIGH}};
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.high));
    char high = c.high;
    int timeout = 30;
    m_engine->getGSI()->setSecurityOptions(&high, &timeout);
    open();
    HWND page = show(options::Row_Security);
    EXPECT_TRUE(checked(page, c.shown));
    EXPECT_FALSE(checked(page, c.other));
    clearBoxes();
    click(page, c.shown);
    EXPECT_TRUE(boxes().empty()) << boxes()[0].text;
    EXPECT_FALSE(applyEnabled());
    click(page, c.other);
    EXPECT_EQ(1u, boxes().size());
    EXPECT_TRUE(applyEnabled());
    EXPECT_TRUE(apply());
    EXPECT_EQ(std::make_pair(c.high ? 0 : 1, 30), security());
    m_sheet.reset();
  }
}

// An enforced high security shows High selected, keeps Dynamic out of reach, and Apply writes
// high security whatever the service held.
TEST_F(OptionsPages, SecurityEnforcedHighSecurityCannotBeUndone) {
  setPreference("Security", "EnforceHighSecurity", "1");
  m_fake->provider = true;
  ASSERT_TRUE(startOptions());
  char high = 0;
  int timeout = 30;
  m_engine->getGSI()->setSecurityOptions(&high, &timeout);
  open();
  HWND page = show(options::Row_Security);
  EXPECT_TRUE(checked(page, S::ID_HIGH));
  EXPECT_FALSE(enabled(page, S::ID_DYNAMIC));
  EXPECT_TRUE(enabled(page, S::ID_HIGH));
  EXPECT_TRUE(apply());
  EXPECT_EQ(std::make_pair(1, 30), security());
  section("Security").deletePreference("EnforceHighSecurity");
}

} // namespace

namespace {

// "View My Certificate" is offered only while a valid local certificate is present (and so
// never without security).
TEST_F(OptionsPages, SecurityViewNeedsAValidCertificate) {
  m_fake->provider = true;
  ASSERT_TRUE(startOptions());
  open();
  EXPECT_TRUE(enabled(show(options::Row_Security), S::ID_VIEW));
  m_sheet.reset();
  m_fake->validCertificateResult = 1;
  ASSERT_FALSE(m_engine->getGSI()->isValidCertificatePresent());
  open();
  HWND page = show(options::Row_Security);
  EXPECT_FALSE(enabled(page, S::ID_VIEW));
  EXPECT_TRUE(enabled(page, S::ID_GENERATE));
  m_sheet.reset();
  m_fake->validCertificateResult = 0;
  restore();
  stop();
  renewMiddleware();
  m_fake->provider = false;
  ASSERT_TRUE(startOptions());
  CPropertySheet sheet(TEXT("Security only"));
  CppSecurityOptions alone(m_engine, m_engine->getGSI(), CAppPreferences::getInstance(), CUIScheme::getInstance());
  sheet.AddPage(&alone);
  ASSERT_TRUE(sheet.Create(m_window));
  pump();
  EXPECT_FALSE(enabled(alone.GetSafeHwnd(), S::ID_VIEW));
  sheet.DestroyWindow();
}

} // namespace
