// The General, File Transfer, Chat, Print and Rooms pages in a property sheet of their own: the
// request time-out's range on each page with the edit focused and selected, the received files
// folder, the e-mail option's notice, the chat subject stored on leaving, and the Rooms page's
// status buttons following its check box.
#include "CChatOptions.h"
#include "CEDirectoryTest.h"
#include "CEOptionsTimeout.h"
#include "CEResource.h"
#include "CFileOptions.h"
#include "CGeneralOptions.h"
#include "CNetworksOptions.h"
#include "CPrintOptions.h"
#include "NEB_CMessageBox.h"
#include "TempDir.h"

#include <fstream>
#include <memory>

namespace {

using Lines = std::vector<std::string>;

// Fixture for the tests of the option pages. It holds five pages and the sheet as members, so a
// test can set a page's members first, call open() to create the sheet, and then work through
// show(), setText(), click() and leave(). Leaving a page is what runs its checks and writes its
// controls back, so the expectations on page members come after leave().
class CEOptionsPages : public cetest::DirectoryTest {
protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    // The sheet needs a CWnd as its parent, while the base fixture has only a window handle. The
    // handle is borrowed here and given back by Detach in TearDown, since a CWnd that still holds
    // a handle destroys that window when it is itself destroyed.
    m_ownerWnd.Attach(m_owner);
    // The File page refuses to be left unless its folder exists, so a real one is set before any
    // test opens the sheet. Without it the time-out cases on that page would meet the folder's box
    // as well.
    file.m_strReceiveFolder = CString(reinterpret_cast<const TCHAR *>(win32::toUtf16(folder.path().string()).c_str()));
  }
  void TearDown() override {
    // A test may end without a sheet, hence the check. The sheet goes before its owner is detached
    // and the base fixture is torn down.
    if (sheet.m_hWnd) sheet.DestroyWindow();
    m_ownerWnd.Detach();
    DirectoryTest::TearDown();
  }
  void open() {
    for (CPropertyPage *page : std::initializer_list<CPropertyPage *>{&general, &file, &chat, &print, &rooms})
      sheet.AddPage(page);
    // A failed assertion here returns from open() only; the test that called it runs on.
    ASSERT_TRUE(sheet.Create(&m_ownerWnd));
    uihost::pump();
  }
  // Returns the page that is active afterwards, which need not be the one asked for: a page that
  // refuses to be left stays active. Callers compare the result or ask the sheet.
  CPropertyPage *show(CPropertyPage &page) {
    sheet.SetActivePage(&page);
    uihost::pump();
    return sheet.GetActivePage();
  }
  static void setText(CWnd &page, UINT id, const std::string &text) {
    ::SetDlgItemText(page.m_hWnd, int(id), CString(reinterpret_cast<const TCHAR *>(win32::toUtf16(text).c_str())));
  }
  static void click(CWnd &page, UINT id) {
    ::SendMessage(::GetDlgItem(page.m_hWnd, int(id)), BM_CLICK, 0, 0);
    uihost::pump();
  }
  static bool enabled(CWnd &page, UINT id) { return ::IsWindowEnabled(::GetDlgItem(page.m_hWnd, int(id))) != FALSE; }
  // Makes the handler for one message box: it records "caption: text" in boxes and presses OK.
  // FromHandlePermanent gives the existing C++ object of the window, which the cast to
  // NEB_CMessageBox needs.
  std::function<void(HWND)> answer() {
    return [this](HWND box) {
      auto *shown = dynamic_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(box));
      ASSERT_NE(nullptr, shown);
      boxes.push_back(guitest::u8(shown->shownCaption()) + ": " + guitest::u8(shown->text()));
      guitest::pressButton(box, IDOK);
    };
  }
  // Leaves the page for the General page; a box it shows is answered and kept.
  void leave(bool expectBox) {
    // Declared outside the condition so that the script lives until show() returns. The box is
    // modal and opens inside that call, so its answer must be ready beforehand.
    std::unique_ptr<guitest::ModalScript> script;
    if (expectBox) script = std::make_unique<guitest::ModalScript>(std::vector<std::function<void(HWND)>>{answer()});
    show(general);
  }

  testsupport::TempDir folder;
  CWnd m_ownerWnd;
  CGeneralOptions general;
  CFileOptions file;
  CChatOptions chat;
  CPrintOptions print;
  CNetworksOptions rooms;
  // Declared after the pages, so it is destroyed before them and never holds pointers to pages
  // that are gone.
  CPropertySheet sheet{TEXT("Options")};
  Lines boxes;
};

TEST(CEOptionsTimeoutText, ReadAsTheCLibraryDoesWithoutWrapping) {
  // The long numbers are chosen for what wrapping to 32 bits would make of them: 4294967301 is
  // 2^32 + 5 and -4294967291 is 5 - 2^32, so both would turn into an acceptable 5. Expected is 0,
  // as for 2147483648, one above the largest int.
  const struct {
    const char *text;
    int value;
  } cases[] = {{"30", 30},          {"  42", 42},         {"+7", 7},       {"-5", -5},   {"12abc", 12},
               {"abc", 0},          {"", 0},              {"2147483647", 2147483647},   {"2147483648", 0},
               {"4294967301", 0},   {"-4294967291", 0},   {"123456789012345678901234567890", 0}};
  for (const auto &c : cases)
    EXPECT_EQ(c.value, ceoptions::timeoutValue(CString(reinterpret_cast<const TCHAR *>(win32::toUtf16(c.text).c_str()))))
        << c.text;
}

// Outside 5-300 (as the C library reads the text, never wrapped from beyond 32 bits) the page
// stays with the range message, its edit focused and all of its text selected.
TEST_F(CEOptionsPages, TimeoutsOutsideFiveToThreeHundredKeepThePage) {
  open();
  struct Page {
    CPropertyPage *page;
    UINT edit;
    const char *caption;
    const int *seconds;
  };
  const Page pages[] = {{&chat, IDC_CE_CHAT_TIMEOUT, "Chat Request Timeout", &chat.m_nTimeoutSeconds},
                        {&file, IDC_CE_FILE_TIMEOUT, "File Request Timeout", &file.m_nTimeoutSeconds},
                        {&print, IDC_CE_PRINT_TIMEOUT, "Print Request Timeout", &print.m_nTimeoutSeconds}};
  // 5 and 300 are themselves accepted, and 4 and 301 are the nearest refused values. The last case
  // is 29 zeros and a 5: it is refused although its digits amount to 5.
  const struct {
    std::string typed;
    bool refused;
  } cases[] = {{"4", true},          {"301", true},        {"abc", true},
               {"5", false},         {"300", false},       {" 42", false},
               {"4294967301", true}, {"-4294967291", true}, {std::string(30, '9'), true},
               {std::string(29, '0') + "5", true}};
  for (const Page &p : pages) {
    for (const auto &c : cases) {
      const std::string what = std::string(p.caption) + " \"" + c.typed + "\"";
      ASSERT_EQ(p.page, show(*p.page)) << what;
      boxes.clear();
      setText(*p.page, p.edit, c.typed);
      leave(c.refused);
      if (!c.refused) {
        EXPECT_EQ(Lines{}, boxes) << what;
        EXPECT_EQ(&general, sheet.GetActivePage()) << what;
        EXPECT_EQ(std::atoi(c.typed.c_str()), *p.seconds) << what;
        continue;
      }
      EXPECT_EQ((Lines{std::string(p.caption) + ": Please enter a value between 5 and 300."}), boxes) << what;
      EXPECT_EQ(p.page, sheet.GetActivePage()) << what << ": the page stays";
      HWND edit = ::GetDlgItem(p.page->m_hWnd, int(p.edit));
      EXPECT_EQ(edit, ::GetFocus()) << what;
      // Start values that differ from the expected answer, so the checks pass only if the edit
      // really reports its selection; for "301" that is 0 to 3.
      DWORD from = 1, to = 0;
      ::SendMessage(edit, EM_GETSEL, WPARAM(&from), LPARAM(&to));
      EXPECT_EQ(0u, from) << what;
      EXPECT_EQ(DWORD(::GetWindowTextLength(edit)), to) << what << ": all of its text selected";
      // The refused text would hold the sheet on this page. A valid value lets the next round of
      // the outer loop switch to another page.
      setText(*p.page, p.edit, "30");
    }
  }
}

TEST_F(CEOptionsPages, TheReceivedFilesFolderMustBeAnExistingFolder) {
  const std::filesystem::path aFile = folder.path() / "a file";
  std::ofstream(aFile) << "x";
  // The first path exists but is a file, so existence alone is not enough. The accepted folder
  // comes last; each refused path stays in the edit until the next turn overwrites it.
  const struct {
    std::string folder;
    bool refused;
  } cases[] = {{aFile.string(), true}, {(folder.path() / "missing").string(), true}, {folder.path().string(), false}};
  open();
  for (const auto &c : cases) {
    show(file);
    boxes.clear();
    setText(file, IDC_CE_RECEIVE_FOLDER, c.folder);
    leave(c.refused);
    if (!c.refused) {
      EXPECT_EQ(Lines{}, boxes) << c.folder;
      EXPECT_EQ(c.folder, guitest::u8(file.m_strReceiveFolder));
      continue;
    }
    EXPECT_EQ((Lines{"My Received Files Location: Please enter a valid directory name."}), boxes) << c.folder;
    EXPECT_EQ(&file, sheet.GetActivePage()) << c.folder;
    EXPECT_EQ(::GetDlgItem(file.m_hWnd, IDC_CE_RECEIVE_FOLDER), ::GetFocus()) << c.folder;
  }
}

// Hidden without e-mail, disabled when the policy turns it off; checking it (not unchecking)
// reminds of the My Info address.
TEST_F(CEOptionsPages, TheEmailOptionsStatesAndNotice) {
  const struct {
    int available, locked;
    bool shown, enabled;
  } cases[] = {{0, 0, false, true}, {1, 1, true, false}, {1, 0, true, true}};
  for (const auto &c : cases) {
    // Each case gets a page and sheet of its own, with the flags set before the page's window is
    // created.
    CFileOptions page;
    page.m_bEmailAvailable = c.available;
    page.m_bEmailLocked = c.locked;
    page.m_strReceiveFolder = file.m_strReceiveFolder;
    CPropertySheet own(TEXT("Options"));
    own.AddPage(&page);
    ASSERT_TRUE(own.Create(&m_ownerWnd));
    uihost::pump();
    HWND email = ::GetDlgItem(page.m_hWnd, IDC_CE_EMAIL_OPTION);
    EXPECT_EQ(c.shown, ::IsWindowVisible(email) != FALSE) << c.available << c.locked;
    EXPECT_EQ(c.enabled, ::IsWindowEnabled(email) != FALSE) << c.available << c.locked;
    if (c.shown && c.enabled) {
      boxes.clear();
      {
        // The script covers the first click only, the one that checks the box. The second click
        // runs without one, as no notice is expected then.
        guitest::ModalScript script({answer()});
        click(page, IDC_CE_EMAIL_OPTION);
      }
      click(page, IDC_CE_EMAIL_OPTION);
      EXPECT_EQ((Lines{"Enable E-mail Support: Please ensure that the e-mail address specificed on the My Info tab is "
                       "correct.  This is the e-mail account used to send files."}),
                boxes)
          << "one notice: unchecking shows nothing";
    }
    own.DestroyWindow();
  }
}

// Leaving the Chat page with a valid time-out stores the subject preference at once; a refused
// time-out stores nothing.
TEST_F(CEOptionsPages, TheChatSubjectIsStoredWhenThePageIsLeft) {
  CCEUIContext &context = CCEUIContext::instance();
  // The context is shared by the whole process, so the preference is set to a known value before
  // the page opens; the single click below then turns it on.
  context.setPromptForChatSubject(false);
  open();
  show(chat);
  click(chat, IDC_CE_CHAT_PROMPT_SUBJECT);
  setText(chat, IDC_CE_CHAT_TIMEOUT, "4");
  leave(true);
  EXPECT_FALSE(context.isPromptForChatSubject()) << "the page stayed";
  // Only the time-out is replaced. The check box still holds the earlier click, because the
  // refused attempt left the page as it was.
  setText(chat, IDC_CE_CHAT_TIMEOUT, "30");
  leave(false);
  EXPECT_TRUE(context.isPromptForChatSubject());
}

TEST_F(CEOptionsPages, EnableRoomsEnablesTheStatusButtonsAtOnce) {
  rooms.m_bRoomsEnabled = 0;
  rooms.m_nPublicStatus = LUM_MMS_EPublicStatus_DND;
  open();
  show(rooms);
  const UINT status[] = {IDC_CE_PUBLIC_REAL_STATUS, IDC_CE_PUBLIC_DND, IDC_CE_PUBLIC_OFFLINE, IDC_CE_PUBLIC_STATUS_LABEL};
  for (UINT id : status) EXPECT_FALSE(enabled(rooms, id)) << id;
  // The stored choice is shown even while its buttons are disabled.
  EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(rooms.m_hWnd, IDC_CE_PUBLIC_DND));
  click(rooms, IDC_CE_ENABLE_ROOMS);
  for (UINT id : status) EXPECT_TRUE(enabled(rooms, id)) << id;
  click(rooms, IDC_CE_PUBLIC_OFFLINE);
  leave(false);
  EXPECT_EQ(1, rooms.m_bRoomsEnabled);
  EXPECT_EQ(LUM_MMS_EPublicStatus_OFFLINE, rooms.m_nPublicStatus);
  // back on the page: the check box keeps what the user set
  show(rooms);
  EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(rooms.m_hWnd, IDC_CE_ENABLE_ROOMS));
  EXPECT_TRUE(enabled(rooms, IDC_CE_PUBLIC_DND));
}

// A stored status outside 0-2 shows the first button; read back from it, it is that status.
TEST_F(CEOptionsPages, AnUnknownPublicStatusShowsTheFirstButton) {
  rooms.m_bRoomsEnabled = 1;
  rooms.m_nPublicStatus = 7;
  open();
  show(rooms);
  EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(rooms.m_hWnd, IDC_CE_PUBLIC_REAL_STATUS));
  // Nothing was clicked, so merely visiting and leaving the page replaces the 7.
  leave(false);
  EXPECT_EQ(LUM_MMS_EPublicStatus_REAL_STATUS, rooms.m_nPublicStatus);
}

} // namespace
