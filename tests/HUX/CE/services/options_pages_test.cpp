// The Calendar, My Info and My vCard pages of the Options sheet over the real handheld services
// and the fake middleware: what a page leaves behind is read back at the calendar and
// membership services, with the device's calendar and the vCard files as real files.
#include "HandheldFixture.h"

#include "CCEUIContext.h"
#include "CCalendarOptions.h"
#include "CCEUserChooserDlg.h"
#include "CEResource.h"
#include "CUserOptions.h"
#include "CVCardUserInfo.h"
#include "LUM_MMS_TVCardInfo.h"
#include "NEB_CFileDialog.h"
#include "NEB_CMessageBox.h"

#include <objbase.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using guitest::u8;
using Lines = std::vector<std::string>;

CString wide(const std::string &utf8) { return CString(win32::toUtf16(utf8)); }
std::string textOf(HWND window) {
  CString text;
  CWnd::FromHandle(window)->GetWindowText(text);
  return u8(text);
}
std::string fileText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class OptionsPages : public cetest::HandheldFixture {
protected:
  void SetUp() override {
    HandheldFixture::SetUp();
    // the device's calendar, so that the calendar service counts as installed
    std::ofstream(home.path() / "calendar.ics", std::ios::binary)
        << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Test//EN\r\nEND:VCALENDAR\r\n";
    LUM_CString application;
    LUM_CApp::getInstance()->getAppNameAndInstance(application);
    LUM_CPreferences(application, TEXT("PIM"), TEXT(""))
        .setPreference(TEXT("CalendarFile"), LUM_CString(wide((home.path() / "calendar.ics").string())));
    m_pim = dlopen(PIM_MODULE_PATH, RTLD_NOW);
    ASSERT_NE(nullptr, m_pim) << dlerror();
    registerModule(m_pim);
#ifdef HANDHELD_SANITIZED_SERVICES
    // the calendar service, which the fixture's list of sanitizer modules leaves out
    m_pds = dlopen(SERVICE_LIBRARY_DIR "/NEB_PDS_CE_asan.so", RTLD_NOW);
    ASSERT_NE(nullptr, m_pds) << dlerror();
    registerModule(m_pds);
#endif
    ASSERT_NE(nullptr, startFrame());
    ASSERT_NE(nullptr, mms());
  }
  void TearDown() override {
    close();
    HandheldFixture::TearDown();
    // the frame's pictures and fonts, before the process's own statics go
    CCEUIContext::instance().releaseResources();
    if (m_pds) dlclose(m_pds);
    if (m_pim) dlclose(m_pim);
  }
  static void registerModule(void *module) {
    auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
    ASSERT_NE(nullptr, registerServer);
    ASSERT_EQ(S_OK, registerServer());
  }
  LUM_MMS_IService *mms() const { return m_frame->m_pMMS; }
  NEB_PDS_IService *pds() const { return m_frame->m_pPDS; }

  // A new sheet of the pages, each run of the sheet in a sheet of its own.
  void open(std::initializer_list<CPropertyPage *> pages) {
    close();
    m_sheet = std::make_unique<CPropertySheet>(TEXT("Options"));
    for (CPropertyPage *page : pages) m_sheet->AddPage(page);
    // over the frame itself, which keeps taking its messages (the user directory the chooser
    // offers is fed by them)
    ASSERT_TRUE(m_sheet->Create(m_frame));
    uihost::pump();
  }
  void close() {
    if (m_sheet && m_sheet->m_hWnd) m_sheet->DestroyWindow();
    m_sheet.reset();
    uihost::pump();
  }
  CPropertySheet &sheet() { return *m_sheet; }
  static HWND item(CPropertyPage &page, UINT id) { return ::GetDlgItem(page.m_hWnd, int(id)); }
  static bool enabled(CPropertyPage &page, UINT id) { return ::IsWindowEnabled(item(page, id)) != FALSE; }
  static void click(CPropertyPage &page, UINT id) {
    ::SendMessage(item(page, id), BM_CLICK, 0, 0);
    uihost::pump();
  }
  static void setText(CPropertyPage &page, UINT id, const std::string &text) {
    ::SetWindowText(item(page, id), wide(text));
    uihost::pump();
  }
  // A message box's caption and text kept, ended with the button.
  std::function<void(HWND)> answer(int button = IDOK) {
    return [this, button](HWND box) {
      auto *shown = dynamic_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(box));
      ASSERT_NE(nullptr, shown);
      boxes.push_back(u8(shown->shownCaption()) + ": " + u8(shown->text()));
      guitest::pressButton(box, button);
    };
  }
  // Apply: the active page is left as for OK, with the boxes it shows answered by the steps.
  void leave(std::vector<std::function<void(HWND)>> steps = {}) {
    std::unique_ptr<guitest::ModalScript> script;
    if (!steps.empty()) script = std::make_unique<guitest::ModalScript>(std::move(steps));
    sheet().PressButton(PSBTN_APPLYNOW);
    uihost::pump();
  }
  // A tap on the list's item, as the user gives it.
  static void tap(NEB_CListCtrl &list, int index, bool add = false) {
    list.ensureVisible(index);
    uihost::pump();
    const _LC_ITEM *shown = list.item(index);
    const POINT scroll = list.getScrollPos();
    POINT p{(shown->rcText.left + shown->rcText.right) / 2 - scroll.x,
            (shown->rcText.top + shown->rcText.bottom) / 2 - scroll.y};
    ::ClientToScreen(list.m_hWnd, &p);
    uitest::Clock::advance(1000);
    if (add) keybd_event(VK_CONTROL, 0, 0, 0); // added to the selection
    uitest::Input::click(p.x, p.y);
    if (add) keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
    uihost::pump();
  }

  // A peer known to the frame by `name`; its handle at the membership service.
  unsigned int arrived(const std::string &name) {
    mmstest::PeerInfo info;
    info.friendly = name;
    peer(info);
    const std::string tail = " name=" + name;
    std::string line;
    pumpUntil([&] {
      for (const std::string &record : userRecords())
        if (record.size() > tail.size() && record.compare(record.size() - tail.size(), std::string::npos, tail) == 0)
          line = record;
      return !line.empty();
    });
    EXPECT_FALSE(line.empty()) << name;
    return line.empty() ? 0 : unsigned(std::stoul(line.substr(3)));
  }

  // The calendar's access list at the service: "user <handle>" or "group <name>" per entry.
  Lines storedAcl() {
    int count = 0;
    LUM_MMS_TACLEntry *entries = nullptr;
    EXPECT_EQ(S_OK, pds()->getCalendarACL(&count, &entries));
    Lines out;
    for (int i = 0; i < count; ++i)
      out.push_back(entries[i].bIsGroup ? "group " + win32::toUtf8(entries[i].szGroupName)
                                        : "user " + std::to_string(entries[i].hUID));
    CoTaskMemFree(entries);
    return out;
  }
  void storeAcl(const Lines &listed) {
    std::vector<LUM_MMS_TACLEntry> entries(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
      LUM_MMS_TACLEntry &entry = entries[i];
      entry = LUM_MMS_TACLEntry{};
      if (listed[i].rfind("group ", 0) == 0) {
        entry.bIsGroup = 1;
        const std::u16string name = win32::toUtf16(listed[i].substr(6));
        std::copy(name.begin(), name.end(), entry.szGroupName);
      } else {
        entry.hUID = unsigned(std::stoul(listed[i].substr(5)));
      }
    }
    ASSERT_EQ(S_OK, pds()->setCalendarACL(int(entries.size()), entries.data()));
  }
  static Lines listed(CCalendarOptions &page) {
    Lines out;
    for (int i = page.m_list.getNextItem(-1, UINT(-1)); i >= 0; i = page.m_list.getNextItem(i, UINT(-1)))
      out.push_back(u8(page.m_list.getItemText(i)) + " " + std::to_string(page.m_list.getItemData(i)));
    return out;
  }
  bool calendarEnabled() {
    char on = 0;
    pds()->isCalendarEnabled(&on);
    return on != 0;
  }
  bool sharedWithEveryone() {
    char everyone = 0;
    pds()->getCalendarShareWithEveryone(&everyone);
    return everyone != 0;
  }

  LUM_MMS_TVCardInfo storedCard() {
    LUM_MMS_TVCardInfo card{};
    EXPECT_EQ(S_OK, mms()->getMyVCardInfo(&card));
    return card;
  }
  void storeCard(const char16_t *name, const char16_t *email, const char16_t *phone) {
    LUM_MMS_TVCardInfo card{};
    std::char_traits<char16_t>::copy(card.wszFN, name, std::char_traits<char16_t>::length(name));
    std::char_traits<char16_t>::copy(card.wszN, name, std::char_traits<char16_t>::length(name));
    std::char_traits<char16_t>::copy(card.wszEMail, email, std::char_traits<char16_t>::length(email));
    std::char_traits<char16_t>::copy(card.wszTelWork, phone, std::char_traits<char16_t>::length(phone));
    ASSERT_EQ(S_OK, mms()->createMyVCard(&card));
  }

  void *m_pim = nullptr;
  void *m_pds = nullptr;
  std::unique_ptr<CPropertySheet> m_sheet;
  Lines boxes;
};

// -- Calendar

TEST_F(OptionsPages, CalendarIsInstalledWithTheDevicesCalendar) {
  char installed = 0;
  ASSERT_NE(nullptr, pds());
  EXPECT_EQ(S_OK, pds()->isCalendarInstalled(&installed));
  EXPECT_EQ(1, installed);
}

// Group entries are not listed, but leaving the page keeps them where they were.
TEST_F(OptionsPages, CalendarKeepsTheStoredGroupInItsPlace) {
  const unsigned ann = arrived("Ann"), bob = arrived("Bob");
  ASSERT_EQ(S_OK, pds()->enableCalendarSharing());
  ASSERT_EQ(S_OK, pds()->setCalendarShareWithEveryone(0));
  storeAcl({"user " + std::to_string(ann), "group Lab", "user " + std::to_string(bob)});
  CCalendarOptions page;
  page.m_pCalendar = pds();
  open({&page});
  EXPECT_EQ((Lines{"Ann " + std::to_string(ann), "Bob " + std::to_string(bob)}), listed(page));
  EXPECT_TRUE(enabled(page, IDC_CE_CALENDAR_ADD));
  leave();
  EXPECT_EQ(Lines{}, boxes);
  EXPECT_EQ((Lines{"user " + std::to_string(ann), "group Lab", "user " + std::to_string(bob)}), storedAcl());
  EXPECT_TRUE(calendarEnabled());
  EXPECT_FALSE(sharedWithEveryone());
}

TEST_F(OptionsPages, CalendarWithoutUsersIsRefusedUntilEveryoneMaySee) {
  ASSERT_EQ(S_OK, pds()->disableCalendarSharing());
  ASSERT_EQ(S_OK, pds()->setCalendarShareWithEveryone(0));
  storeAcl({});
  CCalendarOptions page;
  page.m_pCalendar = pds();
  open({&page});
  EXPECT_FALSE(enabled(page, IDC_CE_CALENDAR_LISTED)) << "sharing off";
  click(page, IDC_CE_CALENDAR_ENABLE);
  EXPECT_TRUE(enabled(page, IDC_CE_CALENDAR_LISTED));
  leave({answer()});
  EXPECT_EQ(Lines{"Calendar: You have not specified any users to share Calendar information with."}, boxes);
  EXPECT_FALSE(calendarEnabled()) << "nothing written";
  boxes.clear();
  click(page, IDC_CE_CALENDAR_EVERYONE);
  EXPECT_FALSE(enabled(page, IDC_CE_CALENDAR_ADD));
  leave();
  EXPECT_EQ(Lines{}, boxes);
  EXPECT_TRUE(calendarEnabled());
  EXPECT_TRUE(sharedWithEveryone());
}

TEST_F(OptionsPages, CalendarSharingOffDisablesTheControlsAndKeepsTheUsers) {
  const unsigned ann = arrived("Ann"), bob = arrived("Bob");
  ASSERT_EQ(S_OK, pds()->enableCalendarSharing());
  ASSERT_EQ(S_OK, pds()->setCalendarShareWithEveryone(0));
  storeAcl({"user " + std::to_string(ann), "user " + std::to_string(bob)});
  CCalendarOptions page;
  page.m_pCalendar = pds();
  open({&page});
  tap(page.m_list, page.m_list.getNextItem(-1, UINT(-1)));
  EXPECT_TRUE(enabled(page, IDC_CE_CALENDAR_REMOVE)) << "a user selected";
  click(page, IDC_CE_CALENDAR_ENABLE);
  for (UINT id : {IDC_CE_CALENDAR_EVERYONE, IDC_CE_CALENDAR_LISTED, IDC_CE_CALENDAR_ADD, IDC_CE_CALENDAR_REMOVE,
                  IDC_CE_CALENDAR_USERS})
    EXPECT_FALSE(enabled(page, id)) << id;
  EXPECT_EQ(2u, listed(page).size());
  leave();
  EXPECT_FALSE(calendarEnabled());
  EXPECT_EQ((Lines{"user " + std::to_string(ann), "user " + std::to_string(bob)}), storedAcl())
      << "the list is stored for later";
}

// Add offers the users already listed greyed: tapping one of them with another user adds only the
// other, and the listed one stays listed once.
TEST_F(OptionsPages, CalendarAddsNothingForAUserAlreadyListed) {
  const unsigned ann = arrived("Ann"), bob = arrived("Bob");
  ASSERT_EQ(S_OK, pds()->enableCalendarSharing());
  ASSERT_EQ(S_OK, pds()->setCalendarShareWithEveryone(0));
  storeAcl({"user " + std::to_string(ann)});
  CCalendarOptions page;
  page.m_pCalendar = pds();
  open({&page});
  Lines offered;
  {
    guitest::ModalScript script({[&](HWND dialog) {
      auto *chooser = dynamic_cast<CCEUserChooserDlg *>(CWnd::FromHandlePermanent(dialog));
      ASSERT_NE(nullptr, chooser);
      uihost::pump();
      NEB_CListCtrl &users = chooser->userList();
      auto indexOf = [&](unsigned hUser) {
        for (int i = 0; i < users.getItemCount(); ++i)
          if (reinterpret_cast<const LUM_MMS_TUserInfo *>(users.getItemData(i))->nId == hUser) return i;
        return -1;
      };
      for (unsigned hUser : {ann, bob}) {
        const int i = indexOf(hUser);
        if (i < 0) { // not offered: the chooser is closed, so that the test goes on
          ADD_FAILURE() << "user " << hUser << " not offered";
          guitest::pressButton(dialog, IDCANCEL);
          return;
        }
        offered.push_back(u8(users.getItemText(i)) + (users.getItemState(i, 0x40u) ? " greyed" : ""));
      }
      // greyed Ann is not tapped: a tap on her answers with a box (the chooser's own tests)
      tap(users, indexOf(bob), true);
      guitest::pressButton(dialog, IDOK);
    }});
    click(page, IDC_CE_CALENDAR_ADD);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_EQ((Lines{"Ann greyed", "Bob"}), offered);
  Lines shown = listed(page);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ((Lines{"Ann " + std::to_string(ann), "Bob " + std::to_string(bob)}), shown);
  leave();
  Lines stored = storedAcl();
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ((Lines{"user " + std::to_string(ann), "user " + std::to_string(bob)}), stored);
}

// The page writes when it is left for another tab, so Cancel afterwards keeps what it wrote.
TEST_F(OptionsPages, CalendarLeftForAnotherTabStaysWrittenAfterCancel) {
  ASSERT_EQ(S_OK, pds()->disableCalendarSharing());
  ASSERT_EQ(S_OK, pds()->setCalendarShareWithEveryone(1));
  CCalendarOptions page;
  page.m_pCalendar = pds();
  CVCardUserInfo other;
  open({&page, &other});
  click(page, IDC_CE_CALENDAR_ENABLE);
  sheet().SetActivePage(1);
  uihost::pump();
  sheet().PressButton(PSBTN_CANCEL);
  uihost::pump();
  EXPECT_TRUE(calendarEnabled());
  EXPECT_TRUE(sharedWithEveryone());
}

// -- My Info

TEST_F(OptionsPages, MyInfoChecksTheNameAndEmail) {
  const struct {
    const char *name, *email, *phone, *box;
    UINT focus;
  } cases[] = {
      {"   ", "ann@example.org", "1", "Custom Name: Please enter a valid name.", IDC_CE_MYINFO_NAME},
      {"Ann", " ", "1", "E-mail Address: Please enter a valid e-mail address.", IDC_CE_MYINFO_EMAIL},
      {"Ann", "ann@example.org", "", nullptr, 0},
  };
  for (const auto &c : cases) {
    CUserOptions page;
    page.m_strCustomName = TEXT("Old");
    page.m_strEMail = TEXT("old@example.org");
    page.m_nDisplaySetting = 0;
    page.m_bSecurityInstalled = 1;
    open({&page});
    setText(page, IDC_CE_MYINFO_NAME, c.name);
    setText(page, IDC_CE_MYINFO_EMAIL, c.email);
    setText(page, IDC_CE_MYINFO_PHONE, c.phone);
    boxes.clear();
    if (c.box != nullptr) {
      leave({answer()});
      EXPECT_EQ(Lines{c.box}, boxes) << c.name;
      EXPECT_EQ(item(page, c.focus), ::GetFocus()) << c.name;
      DWORD start = 1, end = 0;
      ::SendMessage(item(page, c.focus), EM_GETSEL, WPARAM(&start), LPARAM(&end));
      EXPECT_EQ(0u, start) << c.name;
      EXPECT_EQ(DWORD(strlen(c.focus == IDC_CE_MYINFO_NAME ? c.name : c.email)), end) << c.name;
    } else {
      leave();
      EXPECT_EQ(Lines{}, boxes);
      EXPECT_EQ("Ann", u8(page.m_strCustomName));
      EXPECT_EQ("", u8(page.m_strPhone)) << "an empty phone passes";
    }
    close();
  }
}

// Each text is cut between characters at its limit.
TEST_F(OptionsPages, MyInfoCutsTextsAtTheirLimits) {
  CUserOptions page;
  // a character is a code point: one outside the basic plane counts once, and is never split
  page.m_strCustomName = CString(TEXT('n'), 22) + CString(u"\U0001F600\U0001F600\U0001F600");
  page.m_strEMail = CString(TEXT('e'), 70);
  page.m_strPhone = CString(TEXT('1'), 30);
  page.m_bSecurityInstalled = 1;
  open({&page});
  leave();
  EXPECT_EQ(CString(TEXT('n'), 22) + CString(u"\U0001F600\U0001F600"), page.m_strCustomName);
  EXPECT_EQ(60, page.m_strEMail.GetLength());
  EXPECT_EQ(20, page.m_strPhone.GetLength());
}

TEST_F(OptionsPages, MyInfoWithoutSecurityCentresComputerName) {
  for (int security : {1, 0}) {
    CUserOptions page;
    page.m_strCustomName = TEXT("Ann");
    page.m_strEMail = TEXT("ann@example.org");
    page.m_bSecurityInstalled = security;
    open({&page});
    EXPECT_EQ(security != 0, item(page, IDC_CE_SHOW_CERTIFICATE_NAME) != nullptr) << security;
    if (!security) {
      RECT client{}, button{};
      ::GetClientRect(page.m_hWnd, &client);
      ::GetWindowRect(item(page, IDC_CE_SHOW_COMPUTER_NAME), &button);
      ::MapWindowPoints(nullptr, page.m_hWnd, reinterpret_cast<POINT *>(&button), 2);
      EXPECT_LE(std::abs((button.left - client.left) - (client.right - button.right)), 1) << "centred";
    }
    close();
  }
}

// A case change of the e-mail address is a change: the vCard question comes; No keeps the card,
// Yes writes it at once.
TEST_F(OptionsPages, MyInfoOffersTheChangedEmailToTheVCard) {
  storeCard(u"Ann Smith", u"ann@example.org", u"555");
  for (int button : {IDNO, IDYES}) {
    CUserOptions page;
    page.m_strCustomName = TEXT("Ann");
    page.m_strEMail = TEXT("ann@example.org");
    page.m_strPhone = TEXT("555");
    page.m_bSecurityInstalled = 1;
    page.m_pMMS = mms();
    open({&page});
    setText(page, IDC_CE_MYINFO_EMAIL, "Ann@example.org");
    boxes.clear();
    leave({answer(button)});
    EXPECT_EQ(Lines{"vCard File: Do you want to update your vCard's email and phone number?"}, boxes);
    EXPECT_EQ(button == IDYES ? "Ann@example.org" : "ann@example.org", win32::toUtf8(storedCard().wszEMail));
    EXPECT_EQ("Ann@example.org", u8(page.m_strEMail)) << "My Info keeps its value either way";
    close();
  }
}

// -- My vCard

TEST_F(OptionsPages, VCardNameOfControlCharactersIsRefused) {
  storeCard(u"Ann Smith", u"ann@example.org", u"555");
  CVCardUserInfo page;
  page.m_pMMS = mms();
  open({&page});
  EXPECT_EQ("Ann Smith", textOf(item(page, IDC_CE_VCARD_NAME)));
  setText(page, IDC_CE_VCARD_NAME, "\x01\x02\x1f");
  leave({answer()});
  EXPECT_EQ(Lines{"Required Entry: Please enter your name."}, boxes);
  EXPECT_EQ("Ann Smith", win32::toUtf8(storedCard().wszFN));
}

TEST_F(OptionsPages, VCardStreetIsStoredWithoutSeparatorOrEncodedBreak) {
  storeCard(u"Ann Smith", u"ann@example.org", u"555");
  CVCardUserInfo page;
  page.m_pMMS = mms();
  open({&page});
  {
    guitest::ModalScript script({[&](HWND dialog) {
      ::SetWindowText(::GetDlgItem(dialog, IDC_CE_VCARD_STREET), TEXT("1;2=0D=0A3 Main St"));
      ::SetWindowText(::GetDlgItem(dialog, IDC_CE_VCARD_CITY), TEXT("Bern"));
      uihost::pump();
      guitest::pressButton(dialog, IDOK);
    }});
    click(page, IDC_CE_VCARD_ADDRESS);
  }
  {
    guitest::ModalScript script({[&](HWND dialog) {
      ::SetWindowText(::GetDlgItem(dialog, IDC_CE_VCARD_COMPANY), TEXT("Lost"));
      uihost::pump();
      guitest::pressButton(dialog, IDC_CE_VCARD_DIALOG_CANCEL);
    }});
    click(page, IDC_CE_VCARD_DETAILS);
  }
  leave();
  const LUM_MMS_TVCardInfo card = storedCard();
  EXPECT_EQ("123 Main St", win32::toUtf8(card.wszAdrWorkStreet));
  EXPECT_EQ("Bern", win32::toUtf8(card.wszAdrWorkCity));
  EXPECT_EQ("", win32::toUtf8(card.wszOrg)) << "the details dialog was cancelled";
}

// Changing only the e-mail, then another tab, then Cancel: the card has the new e-mail.
TEST_F(OptionsPages, VCardLeftForAnotherTabStaysWrittenAfterCancel) {
  storeCard(u"Ann Smith", u"ann@example.org", u"555");
  CVCardUserInfo page;
  page.m_pMMS = mms();
  CUserOptions other;
  other.m_strCustomName = TEXT("Ann");
  other.m_strEMail = TEXT("ann@example.org");
  other.m_bSecurityInstalled = 1;
  open({&page, &other});
  setText(page, IDC_CE_VCARD_EMAIL, "ann@example.net");
  sheet().SetActivePage(1);
  uihost::pump();
  sheet().PressButton(PSBTN_CANCEL);
  uihost::pump();
  EXPECT_EQ("ann@example.net", win32::toUtf8(storedCard().wszEMail));
  EXPECT_EQ("Ann Smith", win32::toUtf8(storedCard().wszFN));
}

// Import takes only a ".vcf" file the store can read; anything else leaves the card as it was.
TEST_F(OptionsPages, VCardImportRefusesOtherFiles) {
  storeCard(u"Ann Smith", u"ann@example.org", u"555");
  const fs::path docs = home.documentsDir();
  fs::create_directories(docs);
  const std::string card = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Bea Jones\r\nN:Bea Jones\r\nEMAIL;INTERNET:bea@example.org\r\n";
  std::ofstream(docs / "upper.VCF", std::ios::binary) << card << "END:VCARD\r\n";
  std::ofstream(docs / "broken.vcf", std::ios::binary) << card;
  std::ofstream(docs / "good.vcf", std::ios::binary) << card << "END:VCARD\r\n";
  CVCardUserInfo page;
  page.m_pMMS = mms();
  open({&page});
  const struct {
    const char *shown;
    bool taken;
  } cases[] = {{"upper", false}, {"broken", false}, {"good", true}};
  for (const auto &c : cases) {
    boxes.clear();
    std::vector<std::function<void(HWND)>> steps{[&](HWND dialog) {
      auto *files = dynamic_cast<NEB_CFileDialog *>(CWnd::FromHandlePermanent(dialog));
      ASSERT_NE(nullptr, files);
      const int index = files->list().findItemText(-1, wide(c.shown));
      ASSERT_GE(index, 0) << c.shown;
      tap(files->list(), index);
      guitest::pressButton(dialog, IDOK);
    }};
    if (!c.taken) steps.push_back(answer());
    guitest::ModalScript script(steps);
    click(page, IDC_CE_VCARD_IMPORT);
    EXPECT_EQ(c.taken ? Lines{} : Lines{"vCard File: Invalid vCard file"}, boxes) << c.shown;
    EXPECT_EQ(c.taken ? "Bea Jones" : "Ann Smith", win32::toUtf8(storedCard().wszFN)) << c.shown;
    EXPECT_EQ(c.taken ? "Bea Jones" : "Ann Smith", textOf(item(page, IDC_CE_VCARD_NAME))) << c.shown;
  }
}

// Export writes the stored card under the chosen name plus ".vcf"; a failed export keeps the file
// it would have replaced and says which.
TEST_F(OptionsPages, VCardExportWritesAVcfFileOrKeepsTheOldOne) {
  const fs::path docs = home.documentsDir();
  fs::create_directories(docs);
  std::ofstream(docs / "old.vcf", std::ios::binary) << "keep";
  CVCardUserInfo page;
  page.m_pMMS = mms();
  open({&page});
  auto exportAs = [&](const char *typed, std::vector<std::function<void(HWND)>> after) {
    std::vector<std::function<void(HWND)>> steps{[&, typed](HWND dialog) {
      ::SetWindowText(::GetDlgItem(dialog, 1006), wide(typed));
      uihost::pump();
      // left to the dialog's own loop, so that its question runs the next step
      ::PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(::GetDlgItem(dialog, IDOK)));
    }};
    for (auto &step : after) steps.push_back(step);
    guitest::ModalScript script(steps);
    click(page, IDC_CE_VCARD_EXPORT);
  };
  char present = 1;
  ASSERT_EQ(S_OK, mms()->isVCardPresent(&present));
  ASSERT_EQ(0, present) << "a new device has no card";
  exportAs("old", {answer(IDYES), answer()});
  EXPECT_EQ("keep", fileText(docs / "old.vcf"));
  ASSERT_EQ(2u, boxes.size());
  EXPECT_EQ("vCard File: Your vCard could not be written to " + (docs / "old.vcf").string() + ".", boxes[1]);
  EXPECT_FALSE(fs::exists(docs / "old.vcf.partial"));

  boxes.clear();
  storeCard(u"Ann Smith", u"ann@example.org", u"555");
  std::ofstream(docs / "x.vcf", std::ios::binary) << "other";
  exportAs("x.txt", {});
  EXPECT_EQ(Lines{}, boxes);
  EXPECT_FALSE(fs::exists(docs / "x.txt"));
  EXPECT_EQ("other", fileText(docs / "x.vcf")) << "the dialog chose x.txt.vcf";
  EXPECT_NE(std::string::npos, fileText(docs / "x.txt.vcf").find("Ann Smith"));
}

// The file written is the name chosen, without the one extension the dialog added, plus ".vcf":
// a name with dots of its own keeps them, and the replace question is about that very file. The
// copy is made under a name of its own beside it, so the longest valid name works and a file of
// the user's called like the target plus ".partial" stays.
TEST_F(OptionsPages, VCardExportWritesTheChosenNameAndAsksAboutIt) {
  const fs::path docs = home.documentsDir();
  fs::create_directories(docs);
  storeCard(u"J. R. Smith", u"jr@example.org", u"555");
  std::ofstream(docs / "J. R.vcf", std::ios::binary) << "other";
  std::ofstream(docs / "J. R. Smith.vcf", std::ios::binary) << "old";
  std::ofstream(docs / "J. R. Smith.vcf.partial", std::ios::binary) << "mine";
  std::ofstream(docs / "q.vcf", std::ios::binary) << "other";
  CVCardUserInfo page;
  page.m_pMMS = mms();
  open({&page});
  auto exportAs = [&](const char *typed, std::vector<std::function<void(HWND)>> after) {
    boxes.clear();
    std::vector<std::function<void(HWND)>> steps{[&, typed](HWND dialog) {
      if (typed) ::SetWindowText(::GetDlgItem(dialog, 1006), wide(typed));
      uihost::pump();
      ::PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(::GetDlgItem(dialog, IDOK)));
    }};
    for (auto &step : after) steps.push_back(step);
    guitest::ModalScript script(steps);
    click(page, IDC_CE_VCARD_EXPORT);
    EXPECT_TRUE(script.finished());
  };

  // the card's name, its file there: asked about, replaced; the shorter name untouched
  exportAs("J. R. Smith", {answer(IDYES)});
  EXPECT_EQ(Lines{"J. R. Smith.vcf: This file already exists.  Replace?"}, boxes);
  EXPECT_NE(std::string::npos, fileText(docs / "J. R. Smith.vcf").find("J. R. Smith"));
  EXPECT_EQ("other", fileText(docs / "J. R.vcf"));
  EXPECT_EQ("mine", fileText(docs / "J. R. Smith.vcf.partial"));

  // a name typed with an extension of its own keeps it before ".vcf": nothing to ask about, and
  // the card of the shorter name untouched
  exportAs("q.txt", {});
  EXPECT_EQ(Lines{}, boxes);
  EXPECT_NE(std::string::npos, fileText(docs / "q.txt.vcf").find("J. R. Smith"));
  EXPECT_EQ("other", fileText(docs / "q.vcf"));

  // No to the question keeps the file, and the dialog stays for another name: cancelled
  exportAs("q", {answer(IDNO), [](HWND dialog) { guitest::pressButton(dialog, IDCANCEL); }});
  EXPECT_EQ(Lines{"q.vcf: This file already exists.  Replace?"}, boxes);
  EXPECT_EQ("other", fileText(docs / "q.vcf"));

  // a name of 250 bytes, the file system's limit less a little
  const std::string longest(246, 'n');
  exportAs(longest.c_str(), {});
  EXPECT_EQ(Lines{}, boxes);
  EXPECT_NE(std::string::npos, fileText(docs / (longest + ".vcf")).find("J. R. Smith"));
  for (const auto &entry : fs::directory_iterator(docs))
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find("marvane")) << "no copy left behind";
}

} // namespace
