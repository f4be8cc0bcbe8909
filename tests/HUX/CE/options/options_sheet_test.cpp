// The Options sheet: which pages it holds, what OK writes and in which order, what Cancel leaves,
// the request time-out's range, the received files folder, the e-mail option, the input panel,
// the Rooms page, and how the sheet looks.
#include "CEOptionsTest.h"

#include "CCECalendarSharingWnd.h"
#include "CCECertificateBrowserWnd.h"
#include "CCEPrintFilesWnd.h"
#include "CCESendFilesWnd.h"
#include "CCEServiceActivityStrip.h"
#include "CCESharedFoldersWnd.h"
#include "CCESharedWebPagesWnd.h"
#include "CCEStickyNoteWnd.h"
#include "CCEUserDirectory.h"
#include "CCEUserListWnd.h"
#include "CEOptionsTimeout.h"
#include "UiTest.h"

#include <algorithm>
#include <map>

namespace {

using cetest::Lines;
using cetest::OptionsTest;

class CEOptionsSheet : public OptionsTest {};

std::string serviceText(LPWSTR text) {
  std::string value = text != nullptr ? win32::toUtf8(text) : std::string();
  ::CoTaskMemFree(text);
  return value;
}

// -- the page table

TEST_F(CEOptionsSheet, EachPageIsThereExactlyWhenItsServiceIs) {
  m_fake->provider = true; // security installed
  ASSERT_NE(nullptr, startFrame());
  ASSERT_TRUE(CCEUIContext::instance().m_bSecurityInstalled);
  struct Case {
    const char *name;
    std::function<void()> change, undo;
    Lines pages;
  };
  CCEMainFrame &frame = *m_frame;
  NEB_PSS_IService *printing = frame.m_pPSS;
  LUM_FTS_IService *files = frame.m_pFTS;
  LUM_CHS_IService *chat = frame.m_pCHS;
  LUM_MMS_IService *membership = frame.m_pMMS;
  const Case cases[] = {
      {"every service", [] {}, [] {}, {"General", "File Transfer", "Chat", "Print", "Security", "Rooms"}},
      {"no printer sharing", [&] { frame.m_pPSS = nullptr; }, [&] { frame.m_pPSS = printing; },
       {"General", "File Transfer", "Chat", "Security", "Rooms"}},
      {"no file transfer", [&] { frame.m_pFTS = nullptr; }, [&] { frame.m_pFTS = files; },
       {"General", "Chat", "Print", "Security", "Rooms"}},
      {"no chat", [&] { frame.m_pCHS = nullptr; }, [&] { frame.m_pCHS = chat; },
       {"General", "File Transfer", "Print", "Security", "Rooms"}},
      {"no security", [] { CCEUIContext::instance().m_bSecurityInstalled = false; },
       [] { CCEUIContext::instance().m_bSecurityInstalled = true; }, {"General", "File Transfer", "Chat", "Print", "Rooms"}},
      {"no membership", [&] { frame.m_pMMS = nullptr; }, [&] { frame.m_pMMS = membership; },
       {"General", "File Transfer", "Chat", "Print"}},
  };
  for (const Case &c : cases) {
    c.change();
    CCEOptionsSheet sheet(frame, optionsPageRows());
    c.undo();
    EXPECT_EQ(c.pages, captions(sheet)) << c.name;
  }
}

// -- OK and Cancel

// Each write of the real rows, recorded by its page's caption before it runs.
struct WriteRecorder {
  static std::map<std::string, const CEOptionsPageRow *> &rows() {
    static std::map<std::string, const CEOptionsPageRow *> byCaption;
    return byCaption;
  }
  static Lines &order() {
    static Lines written;
    return written;
  }
  static HRESULT write(CCEMainFrame &frame, CPropertyPage &page) {
    const std::string caption = guitest::u8(page.GetCaption());
    order().push_back(caption);
    return rows().at(caption)->write(frame, page);
  }
  // The real rows with each write passing through the recorder.
  static std::vector<CEOptionsPageRow> wrap(CCEMainFrame &frame) {
    rows().clear();
    order().clear();
    std::vector<CEOptionsPageRow> wrapped;
    for (const CEOptionsPageRow &row : optionsPageRows()) {
      CEOptionsPageRow copy = row;
      if (row.write != nullptr && row.present(frame)) {
        rows()[guitest::u8(row.make(frame)->GetCaption())] = &row;
        copy.write = &WriteRecorder::write;
      }
      wrapped.push_back(copy);
    }
    return wrapped;
  }
};

TEST_F(CEOptionsSheet, OkWritesEveryPageInOrderThenTellsEveryView) {
  m_fake->provider = true;
  ASSERT_NE(nullptr, startFrame());
  const std::string folder = (m_files.path() / "Received here").string();
  std::filesystem::create_directories(folder);
  std::vector<HWND> told;
  win32ui::setMessageObserver([&](HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_PREFERENCESCHANGE && message != 0) told.push_back(window);
  });
  const std::vector<CEOptionsPageRow> rows = WriteRecorder::wrap(*m_frame);
  runSheet(rows, [&](CCEOptionsSheet &sheet) {
    click(show(sheet, "General"), IDC_CE_ENABLE_SOUND);
    CPropertyPage *page = show(sheet, "File Transfer");
    setText(page, IDC_CE_FILE_TIMEOUT, "45");
    setText(page, IDC_CE_RECEIVE_FOLDER, folder);
    setText(show(sheet, "Chat"), IDC_CE_CHAT_TIMEOUT, "60");
    setText(show(sheet, "Print"), IDC_CE_PRINT_TIMEOUT, "120");
    setText(show(sheet, "Security"), IDC_CE_SECURITY_TIMEOUT, "90");
    page = show(sheet, "Rooms");
    click(page, IDC_CE_ENABLE_ROOMS);
    click(page, IDC_CE_PUBLIC_DND);
    post(sheet, IDOK);
  });
  win32ui::setMessageObserver(nullptr);
  // The order of the services, whatever order the pages were added in (My Info's user data
  // comes first of all).
  EXPECT_EQ((Lines{"File Transfer", "Chat", "Print", "Security", "Rooms", "General"}), WriteRecorder::order());

  unsigned int seconds = 0;
  EXPECT_EQ(S_OK, m_frame->m_pFTS->getQueryTimeout(&seconds));
  EXPECT_EQ(45u, seconds);
  short received[512] = {};
  EXPECT_EQ(S_OK, m_frame->m_pFTS->getReceiveFolder(512, received));
  EXPECT_EQ(0u, win32::toUtf8(reinterpret_cast<LPCWSTR>(received)).find(folder)) << "the folder the user gave";
  EXPECT_EQ(S_OK, m_frame->m_pCHS->getChatInviteTimeout(&seconds));
  EXPECT_EQ(60u, seconds);
  int value = 0;
  EXPECT_EQ(S_OK, m_frame->m_pPSS->getTimeoutValue(&value));
  EXPECT_EQ(120, value);
  EXPECT_EQ(S_OK, m_frame->m_pMMS->getAuthenticationTimeout(&value));
  EXPECT_EQ(90, value);
  LUM_MMS_EPublicStatus status = LUM_MMS_EPublicStatus_REAL_STATUS;
  EXPECT_EQ(S_OK, m_frame->m_pMMS->getPublicStatus(&status));
  EXPECT_EQ(LUM_MMS_EPublicStatus_DND, status);
  EXPECT_TRUE(CCEUIContext::instance().m_bRoomsEnabled);
  EXPECT_EQ("1", generalPreference(TEXT("MMS_EnableNetworks")));
  EXPECT_EQ("0", generalPreference(TEXT("SoundFlag"))) << "the General flags saved with the frame's preferences";

  for (CWnd *view : std::vector<CWnd *>{
           m_frame->m_pUserList.get(), m_frame->m_pActivityStrip.get(), m_frame->m_pSendFiles.get(),
           m_frame->m_pPrintFiles.get(), m_frame->m_pSharedFolders.get(), m_frame->m_pStickyNote.get(),
           m_frame->m_pCalendar.get(), m_frame->m_pCertificateBrowser.get(), m_frame->m_pSharedWebPages.get()}) {
    ASSERT_NE(nullptr, view);
    EXPECT_NE(told.end(), std::find(told.begin(), told.end(), view->m_hWnd)) << "every view hears of the change";
  }
}

TEST_F(CEOptionsSheet, CancelKeepsEverythingButTheChatSubjectOfAPageLeft) {
  ASSERT_NE(nullptr, startFrame());
  const bool prompted = CCEUIContext::instance().isPromptForChatSubject();
  const std::vector<CEOptionsPageRow> rows = WriteRecorder::wrap(*m_frame);
  runSheet(rows, [&](CCEOptionsSheet &sheet) {
    click(show(sheet, "General"), IDC_CE_ENABLE_SOUND);
    setText(show(sheet, "File Transfer"), IDC_CE_FILE_TIMEOUT, "45");
    CPropertyPage *chat = show(sheet, "Chat");
    setText(chat, IDC_CE_CHAT_TIMEOUT, "60");
    click(chat, IDC_CE_CHAT_PROMPT_SUBJECT);
    CPropertyPage *rooms = show(sheet, "Rooms");
    click(rooms, IDC_CE_ENABLE_ROOMS);
    click(rooms, IDC_CE_PUBLIC_DND);
    post(sheet, IDCANCEL);
  });
  EXPECT_TRUE(WriteRecorder::order().empty());
  EXPECT_NE(prompted, CCEUIContext::instance().isPromptForChatSubject()) << "stored when the Chat page was left";
  unsigned int seconds = 0;
  EXPECT_EQ(S_OK, m_frame->m_pFTS->getQueryTimeout(&seconds));
  EXPECT_EQ(30u, seconds);
  EXPECT_EQ(S_OK, m_frame->m_pCHS->getChatInviteTimeout(&seconds));
  EXPECT_EQ(30u, seconds);
  LUM_MMS_EPublicStatus status = LUM_MMS_EPublicStatus_DND;
  EXPECT_EQ(S_OK, m_frame->m_pMMS->getPublicStatus(&status));
  EXPECT_NE(LUM_MMS_EPublicStatus_DND, status);
  EXPECT_FALSE(CCEUIContext::instance().m_bRoomsEnabled);
  EXPECT_TRUE(CCEUIContext::instance().m_bSound);
}

// A service that refuses a write is named; the writes before and after it still happen.
HRESULT refuse(CCEMainFrame &, CPropertyPage &) { return E_FAIL; }

TEST_F(CEOptionsSheet, AWriteThatFailsIsNamedAndTheOthersStayWritten) {
  ASSERT_NE(nullptr, startFrame());
  std::vector<CEOptionsPageRow> rows = optionsPageRows();
  for (CEOptionsPageRow &row : rows)
    if (row.writeStep == EOptionsWrite_Chat) row.write = refuse;
  runSheet(
      rows,
      [&](CCEOptionsSheet &sheet) {
        setText(show(sheet, "File Transfer"), IDC_CE_FILE_TIMEOUT, "45");
        setText(show(sheet, "Print"), IDC_CE_PRINT_TIMEOUT, "120");
        post(sheet, IDOK);
      },
      {answer()});
  uihost::pump();
  EXPECT_EQ((Lines{"Options: The Chat settings could not be saved."}), boxes);
  unsigned int seconds = 0;
  EXPECT_EQ(S_OK, m_frame->m_pFTS->getQueryTimeout(&seconds));
  EXPECT_EQ(45u, seconds);
  int value = 0;
  EXPECT_EQ(S_OK, m_frame->m_pPSS->getTimeoutValue(&value));
  EXPECT_EQ(120, value);
}

// -- the request time-out

TEST(CEOptionsTimeoutText, ReadAsTheCLibraryDoesWithoutWrapping) {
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

TEST_F(CEOptionsSheet, TimeoutsOutsideFiveToThreeHundredKeepThePage) {
  m_fake->provider = true;
  ASSERT_NE(nullptr, startFrame());
  const std::string folder = m_files.path().string();
  auto sheet = openSheet();
  setText(show(*sheet, "File Transfer"), IDC_CE_RECEIVE_FOLDER, folder);
  const struct {
    const char *page;
    UINT edit;
    const char *caption;
  } pages[] = {{"Chat", IDC_CE_CHAT_TIMEOUT, "Chat Request Timeout"},
               {"File Transfer", IDC_CE_FILE_TIMEOUT, "File Request Timeout"},
               {"Print", IDC_CE_PRINT_TIMEOUT, "Print Request Timeout"},
               {"Security", IDC_CE_SECURITY_TIMEOUT, "Security Request Timeout"}};
  const struct {
    std::string typed;
    bool refused;
  } cases[] = {{"4", true},   {"301", true}, {"abc", true}, {"5", false}, {"300", false},
               {"4294967301", true}, {std::string(30, '9'), true}, {"000000000000000000000000000005", true}};
  for (const auto &p : pages) {
    for (const auto &c : cases) {
      CPropertyPage *page = show(*sheet, p.page);
      ASSERT_EQ(p.page, guitest::u8(page->GetCaption()));
      boxes.clear();
      setText(page, p.edit, c.typed);
      std::unique_ptr<guitest::ModalScript> script;
      if (c.refused) script = std::make_unique<guitest::ModalScript>(std::vector<std::function<void(HWND)>>{answer()});
      show(*sheet, "General");
      const std::string what = std::string(p.page) + " " + c.typed;
      if (!c.refused) {
        EXPECT_EQ(Lines{}, boxes) << what;
        EXPECT_EQ("General", guitest::u8(sheet->GetActivePage()->GetCaption())) << what;
        continue;
      }
      EXPECT_EQ((Lines{std::string(p.caption) + ": Please enter a value between 5 and 300."}), boxes) << what;
      EXPECT_EQ(page, sheet->GetActivePage()) << what << ": the page stays";
      HWND edit = ::GetDlgItem(page->m_hWnd, int(p.edit));
      EXPECT_EQ(edit, ::GetFocus()) << what;
      DWORD from = 0, to = 0;
      ::SendMessage(edit, EM_GETSEL, WPARAM(&from), LPARAM(&to));
      EXPECT_EQ(0u, from) << what;
      EXPECT_EQ(DWORD(::GetWindowTextLength(edit)), to) << what << ": all of the text selected";
      setText(page, p.edit, "30");
    }
  }
}

// -- File Transfer

TEST_F(CEOptionsSheet, TheReceivedFilesFolderMustBeAnExistingFolder) {
  ASSERT_NE(nullptr, startFrame());
  const std::filesystem::path file = m_files.path() / "a file";
  std::ofstream(file) << "x";
  const struct {
    std::string folder;
    bool refused;
  } cases[] = {{file.string(), true}, {(m_files.path() / "missing").string(), true}, {m_files.path().string(), false}};
  auto sheet = openSheet();
  for (const auto &c : cases) {
    CPropertyPage *page = show(*sheet, "File Transfer");
    boxes.clear();
    setText(page, IDC_CE_RECEIVE_FOLDER, c.folder);
    std::unique_ptr<guitest::ModalScript> script;
    if (c.refused) script = std::make_unique<guitest::ModalScript>(std::vector<std::function<void(HWND)>>{answer()});
    show(*sheet, "General");
    if (!c.refused) {
      EXPECT_EQ(Lines{}, boxes) << c.folder;
      continue;
    }
    EXPECT_EQ((Lines{"My Received Files Location: Please enter a valid directory name."}), boxes) << c.folder;
    EXPECT_EQ(page, sheet->GetActivePage()) << c.folder;
    EXPECT_EQ(::GetDlgItem(page->m_hWnd, IDC_CE_RECEIVE_FOLDER), ::GetFocus()) << c.folder;
  }
}

TEST_F(CEOptionsSheet, TheEmailOptionFollowsTheMailProgramAndThePolicy) {
  const struct {
    bool mail;
    const TCHAR *enforcedOff;
    bool shown, enabled;
  } cases[] = {{false, TEXT("0"), false, true}, {true, TEXT("1"), true, false}, {true, TEXT("0"), true, true}};
  for (const auto &c : cases) {
    const std::string what = std::string(c.mail ? "mail" : "no mail") + ", EnforceEmailSupportOff " + guitest::u8(c.enforcedOff);
    setServicePreference(TEXT("FTS"), TEXT("MailProgram"),
                         c.mail ? mailProgram() : (m_files.path() / "no-such-program").string());
    setGeneral(TEXT("EnforceEmailSupportOff"), c.enforcedOff);
    ASSERT_NE(nullptr, startFrame()) << what;
    {
      auto sheet = openSheet();
      CPropertyPage *page = show(*sheet, "File Transfer");
      HWND email = ::GetDlgItem(page->m_hWnd, IDC_CE_EMAIL_OPTION);
      EXPECT_EQ(c.shown, ::IsWindowVisible(email) != FALSE) << what;
      EXPECT_EQ(c.enabled, ::IsWindowEnabled(email) != FALSE) << what;
      if (c.shown && c.enabled) {
        boxes.clear();
        {
          guitest::ModalScript script({answer()});
          click(page, IDC_CE_EMAIL_OPTION);
        }
        EXPECT_EQ((Lines{"Enable E-mail Support: Please ensure that the e-mail address specificed on the My Info tab "
                         "is correct.  This is the e-mail account used to send files."}),
                  boxes);
        click(page, IDC_CE_EMAIL_OPTION);
        EXPECT_EQ(1u, boxes.size()) << "unchecking shows nothing";
      }
    }
    destroyFrame();
  }
}

// -- the input panel

TEST_F(CEOptionsSheet, ThePanelIsUpOnEachPageAndAfterwardsAsItWasBefore) {
  m_fake->provider = true;
  ASSERT_NE(nullptr, startFrame());
  for (bool before : {false, true}) {
    SipShowIM(before ? SIPF_ON : SIPF_OFF);
    Lines down;
    runSheet(optionsPageRows(), [&](CCEOptionsSheet &sheet) {
      Lines pages = captions(sheet);
      if (!panelUp()) down.push_back(pages.front());
      // from the last page back to the first: each one shown anew
      std::reverse(pages.begin(), pages.end());
      for (const std::string &caption : pages) {
        SipShowIM(SIPF_OFF);
        show(sheet, caption.c_str());
        if (!panelUp()) down.push_back(caption);
      }
      post(sheet, IDOK);
    });
    EXPECT_EQ(Lines{}, down) << "pages shown with the panel down";
    EXPECT_EQ(before, panelUp()) << (before ? "up before" : "down before");
  }
}

// -- Rooms

TEST_F(CEOptionsSheet, EnableRoomsEnablesTheStatusButtonsAtOnce) {
  ASSERT_NE(nullptr, startFrame());
  auto sheet = openSheet();
  CPropertyPage *page = show(*sheet, "Rooms");
  const UINT statusControls[] = {IDC_CE_PUBLIC_REAL_STATUS, IDC_CE_PUBLIC_DND, IDC_CE_PUBLIC_OFFLINE, IDC_CE_PUBLIC_STATUS_LABEL};
  EXPECT_FALSE(checked(page, IDC_CE_ENABLE_ROOMS));
  for (UINT id : statusControls) EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page->m_hWnd, int(id)))) << id;
  click(page, IDC_CE_ENABLE_ROOMS);
  for (UINT id : statusControls) EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page->m_hWnd, int(id)))) << id;
  // leaving and coming back keeps what the user ticked
  show(*sheet, "General");
  page = show(*sheet, "Rooms");
  EXPECT_TRUE(checked(page, IDC_CE_ENABLE_ROOMS));
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page->m_hWnd, IDC_CE_PUBLIC_DND)));
}

class CEOptionsRooms : public OptionsTest {
protected:
  // The frame with rooms on, in the room "Lab".
  void enterLab() {
    setGeneral(TEXT("MMS_EnableNetworks"), TEXT("1"));
    ASSERT_NE(nullptr, startFrame());
    ASSERT_TRUE(CCEUIContext::instance().m_bRoomsEnabled);
    CCEUserDirectory::instance().selectRoom(TEXT("Lab"));
    ASSERT_TRUE(pumpUntil([&] { return title().find("Lab") != std::string::npos; })) << title();
    ASSERT_EQ("Lab", network());
  }
  std::string title() const {
    CWnd *frame = CCEUIContext::instance().m_pFrame != nullptr ? CCEUIContext::instance().m_pFrame : m_frame;
    CString text;
    frame->GetWindowText(text);
    return guitest::u8(text);
  }
  std::string network() const {
    LPWSTR name = nullptr;
    EXPECT_EQ(S_OK, m_frame->m_pMMS->getCurrentNetwork(&name));
    return serviceText(name);
  }
  void turnRoomsOff(int button) {
    runSheet(optionsPageRows(), [&](CCEOptionsSheet &sheet) {
      CPropertyPage *page = show(sheet, "Rooms");
      EXPECT_TRUE(checked(page, IDC_CE_ENABLE_ROOMS));
      click(page, IDC_CE_ENABLE_ROOMS);
      click(page, IDC_CE_PUBLIC_OFFLINE);
      post(sheet, button);
    });
  }
};

TEST_F(CEOptionsRooms, RoomsOffMovesToThePublicRoomOnOk) {
  enterLab();
  turnRoomsOff(IDOK);
  EXPECT_FALSE(CCEUIContext::instance().m_bRoomsEnabled);
  EXPECT_TRUE(pumpUntil([&] { return network().empty(); })) << network();
  EXPECT_TRUE(pumpUntil([&] { return title().find(" - ") == std::string::npos; })) << title();
  EXPECT_EQ("0", generalPreference(TEXT("MMS_EnableNetworks")));
}

TEST_F(CEOptionsRooms, CancelLeavesTheRoomTheSwitchAndTheStatus) {
  enterLab();
  LUM_MMS_EPublicStatus before = LUM_MMS_EPublicStatus_OFFLINE, after = LUM_MMS_EPublicStatus_OFFLINE;
  ASSERT_EQ(S_OK, m_frame->m_pMMS->getPublicStatus(&before));
  turnRoomsOff(IDCANCEL);
  uihost::pump();
  EXPECT_TRUE(CCEUIContext::instance().m_bRoomsEnabled);
  EXPECT_EQ("Lab", network());
  EXPECT_NE(std::string::npos, title().find("Lab"));
  ASSERT_EQ(S_OK, m_frame->m_pMMS->getPublicStatus(&after));
  EXPECT_EQ(before, after);
}

// -- how it looks

TEST_F(CEOptionsSheet, GoldenOnChatWithThePanelUp) {
  ASSERT_NE(nullptr, startFrame());
  uihost::Image shot;
  runSheet(optionsPageRows(), [&](CCEOptionsSheet &sheet) {
    show(sheet, "Chat");
    uihost::pump();
    shot = uihost::captureScreen();
    post(sheet, IDCANCEL);
  });
  uitest::expectGolden(shot, "options_chat_panel_up", true);
}

} // namespace
