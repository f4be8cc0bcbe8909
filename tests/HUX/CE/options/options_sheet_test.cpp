// The Options sheet as the frame opens it: which pages it holds, what OK writes and in which
// order, what Cancel leaves, the time-out text's reading, the e-mail option as the file transfer
// service and the policy have it, the input panel, rooms turned off in a room, and how the sheet
// looks, and its tab row reached by taps. The pages' own checks: options_pages_test.cpp.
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
#include "FreshPaint.h"
#include "UiTest.h"

#include <algorithm>
#include <cstdlib>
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
  installCalendar();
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
  NEB_PDS_IService *calendar = frame.m_pPDS;
  const Case cases[] = {
      {"every service", [] {}, [] {},
       {"My Info", "My vCard", "General", "File Transfer", "Chat", "Print", "Security", "Rooms", "Calendar"}},
      {"no printer sharing", [&] { frame.m_pPSS = nullptr; }, [&] { frame.m_pPSS = printing; },
       {"My Info", "My vCard", "General", "File Transfer", "Chat", "Security", "Rooms", "Calendar"}},
      {"no file transfer", [&] { frame.m_pFTS = nullptr; }, [&] { frame.m_pFTS = files; },
       {"My Info", "My vCard", "General", "Chat", "Print", "Security", "Rooms", "Calendar"}},
      {"no chat", [&] { frame.m_pCHS = nullptr; }, [&] { frame.m_pCHS = chat; },
       {"My Info", "My vCard", "General", "File Transfer", "Print", "Security", "Rooms", "Calendar"}},
      {"no security", [] { CCEUIContext::instance().m_bSecurityInstalled = false; },
       [] { CCEUIContext::instance().m_bSecurityInstalled = true; },
       {"My Info", "My vCard", "General", "File Transfer", "Chat", "Print", "Rooms", "Calendar"}},
      {"no membership", [&] { frame.m_pMMS = nullptr; }, [&] { frame.m_pMMS = membership; },
       {"My vCard", "General", "File Transfer", "Chat", "Print", "Calendar"}},
      {"no calendar", [&] { frame.m_pPDS = nullptr; }, [&] { frame.m_pPDS = calendar; },
       {"My Info", "My vCard", "General", "File Transfer", "Chat", "Print", "Security", "Rooms"}},
  };
  for (const Case &c : cases) {
    c.change();
    CCEOptionsSheet sheet(frame, optionsPageRows());
    c.undo();
    EXPECT_EQ(c.pages, captions(sheet)) << c.name;
  }
}

// -- the tab row

// Nine tabs do not fit the screen's width: the row's arrows bring the others in, and a tap on a
// tab shows its page, from the first to the last and back.
TEST_F(CEOptionsSheet, EveryPageIsReachedByTapsOnItsTab) {
  m_fake->provider = true;
  installCalendar();
  ASSERT_NE(nullptr, startFrame());
  Lines pages, reached;
  runSheet(optionsPageRows(), [&](CCEOptionsSheet &sheet) {
    pages = captions(sheet);
    HWND tabs = ::FindWindowEx(sheet.m_hWnd, nullptr, WC_TABCONTROL, nullptr);
    ASSERT_NE(nullptr, tabs);
    HWND arrows = ::FindWindowEx(tabs, nullptr, UPDOWN_CLASS, nullptr);
    ASSERT_TRUE(arrows != nullptr && ::IsWindowVisible(arrows)) << "the row is wider than the screen";
    RECT row{}, arrowsAt{};
    ::GetWindowRect(tabs, &row);
    ::GetWindowRect(arrows, &arrowsAt);
    auto tabAt = [&](int i) {
      RECT r{};
      ::SendMessage(tabs, TCM_GETITEMRECT, WPARAM(i), LPARAM(&r));
      ::MapWindowPoints(tabs, nullptr, reinterpret_cast<POINT *>(&r), 2);
      return r;
    };
    auto tap = [](int x, int y) {
      uitest::Clock::advance(1000);
      uitest::Input::click(x, y);
    };
    std::vector<int> order;
    for (int i = 0; i < int(pages.size()); ++i) order.push_back(i);
    for (int i = int(pages.size()) - 2; i >= 0; --i) order.push_back(i);
    for (int i : order) {
      for (int taps = 0; taps < 9; ++taps) {
        const RECT r = tabAt(i);
        if (r.left >= row.left && r.right <= arrowsAt.left) break;
        const bool right = r.right > arrowsAt.left;
        tap(right ? arrowsAt.right - 3 : arrowsAt.left + 3, (arrowsAt.top + arrowsAt.bottom) / 2);
      }
      const RECT r = tabAt(i);
      tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      reached.push_back(guitest::u8(sheet.GetActivePage()->GetCaption()));
    }
    post(sheet, IDCANCEL);
  });
  ASSERT_EQ(9u, pages.size());
  Lines expected = pages;
  expected.insert(expected.end(), pages.rbegin() + 1, pages.rend());
  EXPECT_EQ(expected, reached);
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
  EXPECT_EQ((Lines{"My Info", "File Transfer", "Chat", "Print", "Security", "Rooms", "General"}), WriteRecorder::order());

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

// -- File Transfer: the e-mail option as the service (its mail program) and the policy have it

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
    }
    destroyFrame();
  }
}

// -- the input panel

// The page's text fields that take typing.
std::vector<HWND> textFields(HWND page) {
  std::vector<HWND> fields;
  for (HWND child = ::GetWindow(page, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    TCHAR name[16] = {};
    ::GetClassName(child, name, 16);
    if (_wcsicmp(name, TEXT("Edit")) == 0 && ::IsWindowVisible(child) && ::IsWindowEnabled(child)) fields.push_back(child);
  }
  return fields;
}

bool hasTextField(HWND page) { return !textFields(page).empty(); }

// Whether a tap on the middle of the button reaches it: nothing (the input panel) lies over it.
bool tappable(HWND button) {
  RECT r{};
  ::GetWindowRect(button, &r);
  return ::IsWindowVisible(button) && ::WindowFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}) == button;
}

// A page with a text field raises the panel and one without (General) leaves it down; OK and
// Cancel stay where a tap reaches them on every page, and so does each text field once it has
// the focus (a page taller than the room above the panel scrolls it there, Security's time-out
// among them); afterwards the panel is as it was before.
TEST_F(CEOptionsSheet, ThePanelIsUpOnPagesToTypeOnWithOkAndCancelInSight) {
  m_fake->provider = true;
  ASSERT_NE(nullptr, startFrame());
  for (bool before : {false, true}) {
    SipShowIM(before ? SIPF_ON : SIPF_OFF);
    Lines wrong, covered, typing;
    runSheet(optionsPageRows(), [&](CCEOptionsSheet &sheet) {
      Lines pages = captions(sheet);
      // from the last page back to the first: each one shown anew
      std::reverse(pages.begin(), pages.end());
      for (const std::string &caption : pages) {
        SipShowIM(SIPF_OFF);
        uihost::pump();
        CPropertyPage *page = show(sheet, caption.c_str());
        const bool text = hasTextField(page->m_hWnd);
        if (text) typing.push_back(caption);
        if (panelUp() != text) wrong.push_back(caption);
        // each text field, given the focus, is scrolled where a tap reaches it
        for (HWND field : textFields(page->m_hWnd)) {
          ::SetFocus(field);
          uihost::pump();
          if (!panelUp() || !tappable(field)) covered.push_back(caption + " " + std::to_string(::GetDlgCtrlID(field)));
        }
        if (!tappable(::GetDlgItem(sheet.m_hWnd, IDOK)) || !tappable(::GetDlgItem(sheet.m_hWnd, IDCANCEL)))
          covered.push_back(caption);
      }
      post(sheet, IDOK);
    });
    EXPECT_EQ(Lines{}, wrong) << "pages whose panel does not follow their text fields";
    EXPECT_EQ(Lines{}, covered) << "pages whose OK or Cancel a tap does not reach";
    EXPECT_EQ(typing.end(), std::find(typing.begin(), typing.end(), "General")) << "General has no text field";
    EXPECT_NE(typing.end(), std::find(typing.begin(), typing.end(), "Chat"));
    EXPECT_EQ(before, panelUp()) << (before ? "up before" : "down before");
  }
}

// The frame shows its user list at once after the sheet closes, and after the switch to groups
// and back: the screen each time is what a fresh paint of every window draws.
TEST_F(CEOptionsSheet, TheUserListShowsItsPeersAtOnceAfterTheSheetAndTheGroupSwitch) {
  ASSERT_NE(nullptr, startFrame());
  mmstest::PeerInfo info;
  info.friendly = "Bruno";
  const LUM_VREN_HUid bruno = peer(info);
  ASSERT_TRUE(userArrived("id=" + std::to_string(bruno) + " status=" + std::to_string(int(LUM_MMS_EUserStatus_ONLINE)) +
                          " device=" + std::to_string(int(LUM_MMS_EDeviceType_PPC)) + " name=Bruno"));
  uihost::pump();
  testsupport::expectScreenIsFreshPaint("userlist-before-sheet");
  for (int button : {IDOK, IDCANCEL}) {
    runSheet(optionsPageRows(), [&](CCEOptionsSheet &sheet) {
      show(sheet, "Chat"); // a page that raised the panel
      post(sheet, button);
    });
    testsupport::expectScreenIsFreshPaint(button == IDOK ? "userlist-after-ok" : "userlist-after-cancel");
  }
  for (const char *mode : {"groups", "users"}) {
    m_frame->m_pUserList->SendMessage(WM_COMMAND, MAKEWPARAM(1039, BN_CLICKED), 0);
    uihost::pump();
    testsupport::expectScreenIsFreshPaint(std::string("userlist-switched-to-") + mode);
  }
}

// A box over the frame takes the user's tap and Enter after the input panel moved, and the screen
// under it is what a fresh paint draws.
TEST_F(CEOptionsSheet, ABoxAnswersAfterThePanelMovedAndTheFrameRepaints) {
  ASSERT_NE(nullptr, startFrame());
  for (const char *how : {"tap", "Enter"}) {
    bool shown = false;
    guitest::ModalScript script({[&](HWND box) {
      shown = true;
      SipShowIM(SIPF_ON);
      uihost::pump();
      testsupport::expectScreenIsFreshPaint(std::string("box-panel-up-") + how);
      SipShowIM(SIPF_OFF);
      uihost::pump();
      testsupport::expectScreenIsFreshPaint(std::string("box-panel-down-") + how);
      if (std::string(how) == "tap") {
        RECT ok{};
        ::GetWindowRect(::GetDlgItem(box, IDOK), &ok);
        uitest::Clock::advance(1000);
        uitest::Input::click((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2, false);
      } else {
        uitest::Input::key(VK_RETURN, false);
      }
    }});
    const int answer = ShowMessageBox(m_frame, CString(TEXT("Authenticated.")), CString(TEXT("Marvane")), MB_OK);
    EXPECT_TRUE(shown) << how;
    EXPECT_EQ(IDOK, answer) << how;
    uihost::pump();
    testsupport::expectScreenIsFreshPaint(std::string("box-gone-") + how);
  }
}

// -- Rooms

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

// Options > Security with the panel up: every control of the page lies inside the page and the
// screen, right edges included, and the Security Mode frame's right side is drawn.
TEST_F(CEOptionsSheet, TheSecurityPageFitsTheScreenWidthWithThePanelUp) {
  m_fake->provider = true;
  ASSERT_NE(nullptr, startFrame());
  Lines outside;
  uihost::Image shot;
  RECT box{};
  runSheet(optionsPageRows(), [&](CCEOptionsSheet &sheet) {
    CPropertyPage *page = show(sheet, "Security");
    SipShowIM(SIPF_ON);
    uihost::pump();
    RECT area{};
    page->GetClientRect(&area);
    ::MapWindowPoints(page->m_hWnd, nullptr, reinterpret_cast<POINT *>(&area), 2);
    area.right = std::min<LONG>(area.right, 240);
    for (HWND child = ::GetWindow(page->m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
      RECT r{};
      ::GetWindowRect(child, &r);
      if (::IsWindowVisible(child) && (r.left < area.left || r.right > area.right))
        outside.push_back(std::to_string(::GetDlgCtrlID(child)));
    }
    ::GetWindowRect(::GetDlgItem(page->m_hWnd, IDC_CE_SECURITY_MODE_GROUP), &box);
    shot = uihost::captureScreen();
    if (const char *shots = std::getenv("MARVANE_SHOTS_DIR"); shots != nullptr && *shots != 0)
      uihost::savePng(shot, std::string(shots) + "/hh3-options-security.png");
    post(sheet, IDCANCEL);
    SipShowIM(SIPF_OFF);
  });
  EXPECT_EQ(Lines{}, outside) << "controls past the page's or the screen's right edge";
  // the frame's right side: its last columns differ from the page inside it on most rows
  int drawn = 0, rows = 0;
  for (int y = box.top + 8; y < box.bottom - 2 && y < shot.height; ++y, ++rows) {
    const uint32_t inside = shot.at(int(box.right) - 5, y);
    if (shot.at(int(box.right) - 1, y) != inside || shot.at(int(box.right) - 2, y) != inside) ++drawn;
  }
  EXPECT_GT(rows, 0);
  EXPECT_GE(drawn * 2, rows) << "no right side to the Security Mode frame";
}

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

// The first page, as the sheet opens on it (the panel lowered): the user's name, e-mail and
// phone, the four name buttons with security installed.
TEST_F(CEOptionsSheet, GoldenOnMyInfo) {
  m_fake->provider = true;
  ASSERT_NE(nullptr, startFrame());
  std::u16string name = win32::toUtf16("Ann Lee"), phone = win32::toUtf16("555 0100");
  ASSERT_EQ(S_OK, m_frame->m_pMMS->setUserFriendlyName(reinterpret_cast<LPWSTR>(name.data())));
  ASSERT_EQ(S_OK, m_frame->m_pMMS->setUserPhoneNum(reinterpret_cast<LPWSTR>(phone.data())));
  uihost::Image shot;
  runSheet(optionsPageRows(), [&](CCEOptionsSheet &sheet) {
    EXPECT_EQ("My Info", guitest::u8(sheet.GetActivePage()->GetCaption()));
    SipShowIM(SIPF_OFF); // the whole page, down to the name buttons
    uihost::pump();
    shot = uihost::captureScreen();
    post(sheet, IDCANCEL);
  });
  uitest::expectGolden(shot, "options_my_info", true);
}

// The last page with sharing on for two listed users (the panel lowered to show the list).
TEST_F(CEOptionsSheet, GoldenOnCalendarWithTwoUsers) {
  installCalendar();
  ASSERT_NE(nullptr, startFrame());
  // a peer known to the frame by its name; its handle at the membership service
  auto arrived = [&](const std::string &name) {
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
    return line.empty() ? 0u : unsigned(std::stoul(line.substr(3)));
  };
  NEB_PDS_IService *calendar = m_frame->m_pPDS;
  ASSERT_NE(nullptr, calendar);
  LUM_MMS_TACLEntry entries[2] = {};
  entries[0].hUID = arrived("Ann");
  entries[1].hUID = arrived("Bob");
  ASSERT_EQ(S_OK, calendar->enableCalendarSharing());
  ASSERT_EQ(S_OK, calendar->setCalendarShareWithEveryone(0));
  ASSERT_EQ(S_OK, calendar->setCalendarACL(2, entries));
  uihost::Image shot;
  runSheet(optionsPageRows(), [&](CCEOptionsSheet &sheet) {
    show(sheet, "Calendar");
    SipShowIM(SIPF_OFF);
    uihost::pump();
    shot = uihost::captureScreen();
    post(sheet, IDCANCEL);
  });
  uitest::expectGolden(shot, "options_calendar_two_users", true);
}

} // namespace
