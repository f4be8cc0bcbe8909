// The whiteboard tab of the chat window as the engine opens it, over the real chat and whiteboard
// services and the fake middleware, which plays the peer: its pages, the service's events, the
// strokes that go out, the page commands, saving and copying into the transcript.
#include "CGSI.h"
#include "CHS_Messages.h"
#include "CfrmChat.h"
#include "DrawRecordTest.h"
#include "LUM_CError.h"
#include "LUM_CErrorClient.h"
#include "LUM_CSystem.h"
#include "LUM_CUid.h"
#include "MainDialogsTest.h"
#include "MmsPeerInfo.h"
#include "NEB_CWhiteboard.h"
#include "NEB_CWhiteboardSession.h"
#include "TempDir.h"
#include "ToolRegistry.h"
#include "UiTest.h"
#include "WBS_CSyncBatch.h"
#include "WBS_Messages.h"
#include "com_runtime.h"
#include <commdlg.h>
#include "win32_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using maintest::DialogScript;
using maintest::PeersFixture;
using Bytes = std::vector<unsigned char>;
using WB = NEB_CWhiteboardSession;

// Reads in binary mode so that bitmap bytes compare exactly. A file that cannot be opened gives an
// empty string, so equality with a non-empty picture also shows that the file is there.
std::string contents(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string text(const LUM_CString &value) { return std::string(static_cast<const char *>(value.mb_str())); }

LUM_CMessage messageOf(const Bytes &bytes) {
  LUM_CMessage message;
  // An empty vector may hand out a null data pointer, so nothing is pushed for it and the message
  // stays empty.
  if (!bytes.empty())
    message.push(bytes.data(), unsigned(bytes.size()));
  return message;
}

// A stroke's record as the peer's canvas writes it.
Bytes strokeRecord(int id, std::vector<POINT> points) {
  // The id goes into the record itself. The tests pass the same number as the event's action, so
  // the ids later read from the canvas can be predicted.
  const std::vector<uint8_t> bytes = drawtest::record(drawtest::action(id, std::move(points)));
  return Bytes(bytes.begin(), bytes.end());
}

// The traces of the whiteboard session, while it lives.
struct Traces : LUM_CErrorClient {
  // Lines are collected only between construction and destruction. A test therefore creates this
  // object after its setup, so that the counts cover just the events that follow.
  Traces() { LUM_CError::m_pcErrorHandlerGlb->addClient(this, 0x80); }
  ~Traces() { LUM_CError::m_pcErrorHandlerGlb->removeClient(this); }
  void onTraceMessage(const LUM_CString &line, unsigned int) override {
    // The lock lets lines arrive on another thread than the one that counts them.
    std::lock_guard<std::mutex> guard(lock);
    seen.push_back(static_cast<const TCHAR *>(line));
  }
  int count(const std::string &part) {
    std::lock_guard<std::mutex> guard(lock);
    // Counts lines, not occurrences: a line that holds the text twice still adds one.
    return int(std::count_if(seen.begin(), seen.end(),
                             [&](const std::string &line) { return line.find(part) != std::string::npos; }));
  }
  std::mutex lock;
  std::vector<std::string> seen;
};

// Fixture that drives one chat with one peer. A test calls arrive, then openBoard or joinBoard,
// which both go through chatWith and so set the members that session, sessionId and TearDown rely
// on. Peer messages are delivered through the fake middleware and outgoing ones are read back from
// its log.
class Whiteboard : public PeersFixture {
protected:
  void SetUp() override {
    PeersFixture::SetUp();
    setPreference("CHS", "CHS_PromptForSubject", "0");
  }
  void TearDown() override {
    // The handle is null when a test stopped before chatWith, and stale when the window has
    // already gone; IsWindow covers both. The window goes before the base fixture is torn down.
    if (::IsWindow(m_hwnd))
      ::DestroyWindow(m_hwnd);
    PeersFixture::TearDown();
  }

  LUM_VREN_HUid arrive(const std::string &name) {
    mmstest::PeerInfo info;
    info.friendly = name;
    info.serviceVersions[LUM_VREN_EServiceIds_CHS] = {1, 0};
    info.serviceVersions[LUM_VREN_EServiceIds_FTS] = {1, 0};
    LUM_VREN_HUid huid = peer(info);
    // chatWith asks the engine for this user's display name, so the user has to be known before
    // the chat starts.
    EXPECT_TRUE(waitForUser(huid));
    return huid;
  }
  // A chat with the peer, who accepted.
  CfrmChat &chatWith(LUM_VREN_HUid huid) {
    CUserInfoList list;
    CUserInfo user;
    user.m_nUserId = int(huid);
    user.m_strName = m_engine->getUserDisplayName(int(huid));
    list.AddTail(user);
    m_engine->startChat(list, -2, CString(), 0, 0);
    pump();
    // The window is found by its title alone, so a chat window left over from an earlier test
    // could be taken instead; TearDown destroys it for that reason too.
    m_hwnd = ::FindWindowA(nullptr, "Chat");
    // FromHandlePermanent returns only an object that is already attached to the handle, not a
    // temporary wrapper, so the cast reaches the engine's own chat window.
    m_chat = dynamic_cast<CfrmChat *>(CWnd::FromHandlePermanent(m_hwnd));
    EXPECT_NE(m_chat, nullptr);
    // A fixed size keeps the canvas points used by the strokes inside the window and the golden
    // picture comparable between runs.
    m_chat->SetWindowPos(nullptr, 10, 10, 640, 560, SWP_NOZORDER | SWP_NOACTIVATE);
    m_chat->ShowWindow(SW_SHOW);
    // The probe reply belongs to no session, but the acceptance must name this one. The id comes
    // through m_chat, so both are delivered only after the window has been found.
    m_fake->deliver(huid, LUM_VREN_EServiceIds_CHS, CHS_writeBare(CHS_EMsgType_PROBE_REPLY, CHS_NO_SESSION));
    m_fake->deliver(huid, LUM_VREN_EServiceIds_CHS, CHS_writeBare(CHS_EMsgType_ACCEPT, sessionId()));
    EXPECT_TRUE(pumpUntil([&] { return m_chat->joinedCount() == 1; }));
    return *m_chat;
  }
  LUM_CString sessionId() {
    LPWSTR id = nullptr;
    EXPECT_EQ(S_OK, m_engine->getGSI()->getCHSService()->getSessionId(m_chat->getSessionHandle(), &id));
    // The id is taken over into the string before the service's buffer is released, so the caller
    // has nothing to free.
    LUM_CString out(id);
    ::CoTaskMemFree(id);
    return out;
  }
  LUM_CString uidOf(LUM_VREN_HUid huid) {
    LUM_CUid value;
    m_fake->getUidFromHUid(huid, value);
    return static_cast<const LUM_CString &>(value);
  }
  // Looked up afresh on each call by the chat's session handle. The result is null while that chat
  // has no whiteboard, and the caller does not own it.
  WB *session() { return NEB_CWhiteboard::getInstance()->findSession(m_chat->getSessionHandle()); }

  // The local user opens the whiteboard: the session, its first page on the service.
  WB &openBoard(LUM_VREN_HUid huid) {
    chatWith(huid);
    // Forgets the messages of the chat's start, so that later counts begin with the opening of the
    // board.
    m_fake->clearSent();
    m_chat->showTools(NEB_CWhiteboard::kToolId);
    pump();
    EXPECT_NE(nullptr, session());
    // Waiting here lets the tests take the first ADD_PAGE event by index straight after this call.
    EXPECT_TRUE(pumpUntil([&] { return !eventsTo(huid).empty(); })) << "the first page goes out";
    return *session();
  }
  // The peer adds the whiteboard: this side's session starts without a page handle, and the
  // service asks the peer for its board.
  WB &joinBoard(LUM_VREN_HUid huid) {
    chatWith(huid);
    m_fake->clearSent();
    // The 1 is the tool's number, the same one under which the registry finds the whiteboard.
    m_fake->deliver(huid, LUM_VREN_EServiceIds_CHS, CHS_writeToolAdded(sessionId(), 1));
    EXPECT_TRUE(pumpUntil([&] { return m_chat->toolOpen(NEB_CWhiteboard::kToolId); }));
    // The request has to be out before a test plays the peer's answer with peerPage.
    EXPECT_TRUE(pumpUntil([&] { return syncRequests(huid) == 1; }));
    EXPECT_NE(nullptr, session());
    return *session();
  }

  // The whiteboard service's messages to the peer.
  std::vector<WBS_TEventMsg> eventsTo(LUM_VREN_HUid huid) {
    std::vector<WBS_TEventMsg> events;
    // The list is rebuilt from the fake's whole log on each call, so a test can poll it inside
    // pumpUntil and see it grow.
    for (const auto &sent : m_fake->sentTo(huid)) {
      if (sent.destination != LUM_VREN_EServiceIds_WBS)
        continue;
      LUM_CMessage message = messageOf(sent.bytes);
      int kind = -1;
      WBS_TEventMsg event;
      // The kind is read first and the event only if the kind fits. Other messages and those that
      // fail to decode are left out without a failure, so a broken event shows up as a wrong
      // count.
      if (WBS_readKind(message, kind) == 0 && kind == WBS_EMsgType_EVENT && WBS_readEvent(message, event) == 0)
        events.push_back(event);
    }
    return events;
  }
  int syncRequests(LUM_VREN_HUid huid) {
    int count = 0;
    for (const auto &sent : m_fake->sentTo(huid)) {
      LUM_CMessage message = messageOf(sent.bytes);
      int kind = -1;
      // The condition adds 1 or 0. The destination is tested first, so messages of other services
      // are not decoded as whiteboard ones.
      count += sent.destination == LUM_VREN_EServiceIds_WBS && WBS_readKind(message, kind) == 0 &&
               kind == WBS_EMsgType_SYNC_REQUEST;
    }
    return count;
  }
  std::vector<WBS_TEventMsg> eventsOfType(LUM_VREN_HUid huid, NEB_WBS_EEventTypes type) {
    std::vector<WBS_TEventMsg> events;
    for (const auto &event : eventsTo(huid))
      if (event.eType == type)
        events.push_back(event);
    return events;
  }

  // The peer's event, as its whiteboard service writes it; `done` says when this side took it.
  void peerEvent(LUM_VREN_HUid huid, NEB_WBS_EEventTypes type, const std::string &page, unsigned action = 0,
                 const Bytes &data = {}) {
    // The event carries this chat's session id but the peer's uid as author. Its effect has to be
    // awaited with pumpUntil, since delivery alone does not show that the board has taken it.
    WBS_TEventMsg event;
    event.eType = static_cast<unsigned char>(type);
    event.cSessionId = sessionId();
    event.cAuthorUid = uidOf(huid);
    event.cPageId = LUM_CString(page.c_str());
    event.uAction = action;
    event.data = data;
    m_fake->deliver(huid, LUM_VREN_EServiceIds_WBS, WBS_writeEvent(event));
  }
  // One page of the peer's board in the hand-over: its actions, or a NULL item when it has none.
  void peerPage(LUM_VREN_HUid huid, const std::string &page, const std::vector<std::pair<unsigned, Bytes>> &actions) {
    // Each call makes one batch for one page. Session, page and author are given once for the
    // batch, while the items carry only type, action number and data.
    WBS_CSyncBatch batch(sessionId(), LUM_CString(page.c_str()), uidOf(huid));
    for (const auto &action : actions)
      batch.add(NEB_WBS_EEventTypes_ACTION, action.first, action.second.data(), unsigned(action.second.size()));
    if (actions.empty())
      batch.add(NEB_WBS_EEventTypes_NULL, 0, nullptr, 0);
    m_fake->deliver(huid, LUM_VREN_EServiceIds_WBS, batch.close());
  }

  // A stroke with the left button across the canvas (client points).
  void draw(WB &board, POINT from, POINT to) {
    // The callers give canvas client points, but the injected mouse works in screen coordinates.
    // The point is passed by value, so the caller's copy stays as it was.
    auto screen = [&](POINT p) {
      ::ClientToScreen(board.canvas().m_hWnd, &p);
      return p;
    };
    win32ui::injectMouse(WM_MOUSEMOVE, screen(from));
    win32ui::injectMouse(WM_LBUTTONDOWN, screen(from));
    // The middle point lies 7 pixels below the straight line, so the stroke has a real bend. From
    // (20,20) to (80,60) it passes through (50,47).
    win32ui::injectMouse(WM_MOUSEMOVE, screen(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2 + 7}));
    win32ui::injectMouse(WM_MOUSEMOVE, screen(to));
    win32ui::injectMouse(WM_LBUTTONUP, screen(to));
    pump();
  }
  void command(WB &board, UINT id) {
    // SendMessage returns after the handler has run, modal dialogs included, and pump then deals
    // with what was posted. The command arrives even when its menu item is greyed, which lets a
    // test check the handler's own limits.
    board.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    pump();
  }
  // For an id the menu does not hold, GetMenuState returns all bits set, MF_GRAYED among them, so
  // such an id reads as not enabled.
  static bool enabled(WB &board, UINT id) { return (board.getMenu()->GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) == 0; }
  static std::string label(WB &board) {
    CString value;
    board.GetDlgItem(WB::ID_LABEL)->GetWindowText(value);
    return std::string(value);
  }
  // This is a reference into the canvas's live model and not a snapshot, so it shows later
  // changes.
  static const _DC_IMAGEINFO &page(WB &board, int index) { return board.canvas().model().page(index); }
  static std::vector<int> ids(WB &board, int index) {
    std::vector<int> out;
    // Hidden actions are listed too: a stroke taken back by undo still counts here, and a test
    // that cares has to look at its hidden flag.
    for (const _DC_ACTIONINFO &action : page(board, index).actions)
      out.push_back(action.id);
    return out;
  }
  // Save Page As answered with that name or path typed into the dialog; the name and folder it
  // proposed.
  std::pair<std::string, std::string> saveAs(WB &board, const std::string &typed, UINT command = WB::ID_SAVE_PAGE_AS) {
    std::pair<std::string, std::string> proposed;
    // The script must be in place before the command is sent, because the dialog runs inside that
    // call. It reads the proposed name and folder first, then overwrites the name and presses OK.
    // Both strings stay empty if the dialog does not appear.
    DialogScript script({{"Save As", [&](HWND dialog) {
                            char name[512] = {}, folder[512] = {};
                            ::GetDlgItemTextA(dialog, edt1, name, sizeof name - 1);
                            ::SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
                            proposed = {name, folder};
                            ::SetDlgItemTextA(dialog, edt1, typed.c_str());
                            ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                          reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
                          }}});
    // The parameter hides the method of the same name, hence the explicit this.
    this->command(board, command);
    return proposed;
  }
  // The current page as the canvas writes its bitmap file.
  std::string pagePicture(WB &board, const testsupport::TempDir &scratch) {
    // Each call overwrites the same scratch file. The bytes are returned, so a picture taken
    // earlier keeps its value.
    const fs::path reference = scratch / "reference.bmp";
    EXPECT_TRUE(board.canvas().saveAsBitmapFile(reference.c_str(), 8, DC_COLOR_NONE));
    return contents(reference);
  }

  // Both members are empty until chatWith sets them. The pointer is only borrowed from the window
  // behind m_hwnd.
  CfrmChat *m_chat = nullptr;
  HWND m_hwnd = nullptr;
};

const std::vector<POINT> kStroke = {{12, 14}, {40, 30}, {70, 22}};

// ---- the window ----

TEST_F(Whiteboard, TheInitiatorsBoardStartsWithOnePageFromTheService) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  WB &board = openBoard(ann);
  EXPECT_TRUE(board.isInitiator());
  EXPECT_EQ(NEB_CWhiteboard::getInstance(), ToolRegistry::getInstance()->findTool(1));
  EXPECT_EQ("Whiteboard", std::string(NEB_CWhiteboard::getInstance()->getName()));
  EXPECT_EQ("&Whiteboard", std::string(NEB_CWhiteboard::getInstance()->getMenuText()));

  // The service made the page and told the peer; canvas page 0 holds its handle.
  const std::vector<WBS_TEventMsg> added = eventsOfType(ann, NEB_WBS_EEventTypes_ADD_PAGE);
  ASSERT_EQ(1u, added.size());
  EXPECT_EQ(1u, board.pageTableSize());
  // The page table links a canvas page index to the service's page handle; kNoPage would mean that
  // the canvas shows a page the service does not know yet.
  EXPECT_NE(WB::kNoPage, board.pageHandleOf(0));
  EXPECT_EQ("1/1", label(board));
  EXPECT_TRUE(enabled(board, WB::ID_NEW_PAGE));
  // One empty page leaves nothing to remove, step to, clear, save or copy, so New Page is the only
  // one of these commands on offer.
  for (UINT id : {WB::ID_REMOVE_PAGE, WB::ID_NEXT_PAGE, WB::ID_PREVIOUS_PAGE, WB::ID_CLEAR, WB::ID_SAVE_PAGE,
                  WB::ID_SAVE_PAGE_AS, WB::ID_COPY_TO_TRANSCRIPT})
    EXPECT_FALSE(enabled(board, id)) << id;

  // The window and its children, inside the chat window's tab.
  char className[64] = {};
  ::GetClassNameA(board.m_hWnd, className, sizeof className);
  EXPECT_STREQ("NEB_CWhiteboardSession", className);
  // The child window's id is the base plus the tool's number, here 1.
  EXPECT_EQ(board.m_hWnd, ::GetDlgItem(m_hwnd, CfrmChat::kToolWindowBase + 1));
  EXPECT_TRUE(board.IsWindowVisible());
  // The cast succeeds only if a real NEB_CDrawCtrl object is attached to the canvas window, which
  // a mere handle check would not show.
  EXPECT_NE(nullptr, dynamic_cast<NEB_CDrawCtrl *>(CWnd::FromHandlePermanent(board.GetDlgItem(WB::ID_CANVAS)->m_hWnd)));
  EXPECT_TRUE(board.canvas().GetStyle() & DCS_CONFINEPOINTER);
  for (UINT id : {WB::ID_SPINNER, WB::ID_LABEL, WB::ID_COLOR_BAR})
    EXPECT_NE(nullptr, ::GetDlgItem(board.m_hWnd, int(id))) << id;
  CRect client, canvas, spinner;
  board.GetClientRect(&client);
  board.canvas().GetWindowRect(&canvas);
  ::MapWindowPoints(nullptr, board.m_hWnd, reinterpret_cast<POINT *>(&canvas), 2);
  // The bottom strip takes 22 pixels: a gap of 2 and a control row of 20. With a client height of
  // 400 the canvas ends at 378 and the spinner runs from 380 to 400, 40 wide at the right edge.
  EXPECT_EQ(CRect(0, 0, client.Width(), client.Height() - 22), canvas);
  ::GetWindowRect(::GetDlgItem(board.m_hWnd, WB::ID_SPINNER), &spinner);
  ::MapWindowPoints(nullptr, board.m_hWnd, reinterpret_cast<POINT *>(&spinner), 2);
  EXPECT_EQ(CRect(client.Width() - 40, canvas.bottom + 2, client.Width(), canvas.bottom + 22), spinner);
  CRect area = m_chat->toolTabs().toolArea(), placed;
  board.GetWindowRect(&placed);
  ::MapWindowPoints(nullptr, m_hwnd, reinterpret_cast<POINT *>(&placed), 2);
  EXPECT_EQ(area, placed);
  // the chat window's menu bar carries the whiteboard's popup while its tab is current
  CString last;
  m_chat->menuBar().GetMenuString(m_chat->menuBar().GetMenuItemCount() - 1, last, MF_BYPOSITION);
  EXPECT_EQ("&Whiteboard", std::string(last));

  // The colour bar: 16 buttons in one group, black pressed; a colour chosen becomes the pen's.
  HWND colours = ::GetDlgItem(board.m_hWnd, WB::ID_COLOR_BAR);
  // Button ids follow on from ID_FIRST_COLOR in palette order. TB_GETITEMRECT takes the index 10,
  // TB_ISBUTTONCHECKED the id ID_FIRST_COLOR + 10, and the pen must get palette entry 10.
  EXPECT_EQ(16, int(::SendMessage(colours, TB_BUTTONCOUNT, 0, 0)));
  EXPECT_TRUE(::SendMessage(colours, TB_ISBUTTONCHECKED, WB::ID_FIRST_COLOR, 0));
  RECT button{};
  ::SendMessage(colours, TB_GETITEMRECT, 10, reinterpret_cast<LPARAM>(&button));
  POINT click{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
  ::ClientToScreen(colours, &click);
  // A real click is needed because checking the button by message would not notify the parent, and
  // the pen would keep its colour.
  win32ui::injectMouse(WM_MOUSEMOVE, click);
  win32ui::injectMouse(WM_LBUTTONDOWN, click);
  win32ui::injectMouse(WM_LBUTTONUP, click);
  pump();
  EXPECT_TRUE(::SendMessage(colours, TB_ISBUTTONCHECKED, WB::ID_FIRST_COLOR + 10, 0));
  EXPECT_FALSE(::SendMessage(colours, TB_ISBUTTONCHECKED, WB::ID_FIRST_COLOR, 0));
  // The start values differ from the expected ones, so the checks also show that the call filled
  // in all four.
  int width = 0, style = -1, end = -1;
  COLORREF colour = 0;
  board.canvas().getPenAttributes(&width, &colour, &style, &end);
  EXPECT_EQ(3, width);
  EXPECT_EQ(kDrawPalette[10], colour);
  EXPECT_EQ(0, style);
  EXPECT_EQ(0, end);

  // Drawn after the colour was chosen, so the golden picture shows both the pressed button and a
  // stroke in the new pen colour.
  draw(board, POINT{20, 20}, POINT{160, 90});
  maintest::expectClientGolden(board.m_hWnd, "whiteboard_session");
}

// ---- events from the peer ----

TEST_F(Whiteboard, ThePeersEventsChangeThePagesTheyName) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  WB &board = openBoard(ann);
  // Peers name a page by this string id, while the local board uses a numeric handle. The first
  // page is used by both names below.
  const std::string first = text(eventsOfType(ann, NEB_WBS_EEventTypes_ADD_PAGE)[0].cPageId);
  const unsigned firstHandle = board.pageHandleOf(0);

  // The steps build on one another: each starts from the board the one before left behind, so
  // their order cannot be changed without changing the expected values.
  struct Step {
    const char *what;
    NEB_WBS_EEventTypes type;
    std::string page;
    unsigned action;
    int selectBefore;           // the page the user shows first; -1: as it is
    int pages;                  // canvas pages afterwards
    std::string label;          // the page indicator afterwards
    std::vector<std::vector<int>> actions; // ids on each canvas page afterwards
  };
  // In the removals index 1 is shown first. Of the three pages, removing p2 moves p3 into index 1,
  // giving 2/2. Removing p3 then leaves nothing at index 1, so index 0 is shown, giving 1/1.
  const Step steps[] = {
      {"ADD_PAGE adds a canvas page", NEB_WBS_EEventTypes_ADD_PAGE, "p2", 0, -1, 2, "1/2", {{}, {}}},
      {"ACTION imports into its page", NEB_WBS_EEventTypes_ACTION, "p2", 5, -1, 2, "1/2", {{}, {5}}},
      {"ACTION on the first page", NEB_WBS_EEventTypes_ACTION, first, 6, -1, 2, "1/2", {{6}, {5}}},
      {"CLEAR_PAGE clears only its page", NEB_WBS_EEventTypes_CLEAR_PAGE, "p2", 0, -1, 2, "1/2", {{6}, {}}},
      {"NULL registers an unknown page", NEB_WBS_EEventTypes_NULL, "p3", 0, -1, 3, "1/3", {{6}, {}, {}}},
      {"ACTION on a page learned from NULL", NEB_WBS_EEventTypes_ACTION, "p3", 7, -1, 3, "1/3", {{6}, {}, {7}}},
      {"REMOVE_PAGE of the current page selects the next", NEB_WBS_EEventTypes_REMOVE_PAGE, "p2", 0, 1, 2, "2/2",
       {{6}, {7}}},
      {"REMOVE_PAGE of the current last page selects the previous", NEB_WBS_EEventTypes_REMOVE_PAGE, "p3", 0, 1, 1,
       "1/1", {{6}}},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    if (step.selectBefore >= 0)
      board.canvas().selectPage(step.selectBefore);
    const Bytes data = step.type == NEB_WBS_EEventTypes_ACTION ? strokeRecord(int(step.action), kStroke) : Bytes();
    peerEvent(ann, step.type, step.page, step.action, data);
    // The count is compared first, so ids is asked only for pages that exist. Waiting for the
    // whole expected state serves all event types alike.
    EXPECT_TRUE(pumpUntil([&] {
      if (board.canvas().getPageCount() != step.pages)
        return false;
      for (int i = 0; i < step.pages; ++i)
        if (ids(board, i) != step.actions[size_t(i)])
          return false;
      return true;
    })) << board.canvas().getPageCount();
    EXPECT_EQ(step.label, label(board));
    EXPECT_EQ(size_t(step.pages), board.pageTableSize()) << "the table follows the canvas";
  }
  // The first page's handle must survive all additions and removals behind it.
  EXPECT_EQ(firstHandle, board.pageHandleOf(0));
  const _DC_ACTIONINFO &imported = page(board, 0).actions[0];
  EXPECT_EQ(UINT(ann), imported.owner) << "the peer is the owner";
  EXPECT_TRUE(imported.received);
  EXPECT_FALSE(imported.hidden);
  EXPECT_EQ(kStroke.size(), imported.points.size());

  // An event of a chat session that has no whiteboard open is dropped.
  CWBSEventRecord elsewhere;
  // The offset gives a handle with no whiteboard behind it. The record goes straight to onEvent,
  // so the result can be checked at once without pumping.
  elsewhere.hChatSession = m_chat->getSessionHandle() + 1000;
  elsewhere.eType = NEB_WBS_EEventTypes_ADD_PAGE;
  elsewhere.hPage = 77;
  NEB_CWhiteboard::getInstance()->onEvent(elsewhere);
  EXPECT_EQ(1, board.canvas().getPageCount());
  EXPECT_EQ(nullptr, NEB_CWhiteboard::getInstance()->findSession(elsewhere.hChatSession));
}

// A record the canvas cannot read changes nothing and is traced once, naming the peer.
TEST_F(Whiteboard, AHostileRecordIsRefusedAndTraced) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  WB &board = openBoard(ann);
  const std::string first = text(eventsOfType(ann, NEB_WBS_EEventTypes_ADD_PAGE)[0].cPageId);
  // One good stroke comes first, so that the board has content which a refused record could be
  // seen to disturb.
  peerEvent(ann, NEB_WBS_EEventTypes_ACTION, first, 4, strokeRecord(4, kStroke));
  ASSERT_TRUE(pumpUntil([&] { return ids(board, 0) == std::vector<int>{4}; }));
  Traces traces;
  Bytes wide = strokeRecord(5, kStroke);
  // The first half of a valid record starts correctly and then ends too early, while the three
  // bytes above are not a record from the start. Both ways of failing are covered.
  Bytes cut(wide.begin(), wide.begin() + long(wide.size() / 2));
  for (const Bytes &hostile : {Bytes{0x01, 0x02, 0xfe}, cut}) {
    peerEvent(ann, NEB_WBS_EEventTypes_ACTION, first, 5, hostile);
    peerEvent(ann, NEB_WBS_EEventTypes_NULL, first); // the mark that the one before was handled
  }
  ASSERT_TRUE(pumpUntil([&] { return traces.count("action record refused") == 2; }));
  EXPECT_EQ(std::vector<int>{4}, ids(board, 0));
  // Each of the two refusals must name the peer, so the count equals the number of bad records.
  EXPECT_EQ(2, traces.count("peer " + std::to_string(ann)));
  EXPECT_EQ(1, board.canvas().getPageCount());
}

// New Page stops at ten; the peer may add more, up to 64 pages in all: a further page is dropped.
TEST_F(Whiteboard, NewPageStopsAtTenAndAPeerStopsAtSixtyFour) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  WB &board = openBoard(ann);
  // Page 0 already exists from openBoard, so i is both the number of the pass and the index of the
  // page just made; the ninth pass makes the tenth page.
  for (int i = 1; i < 10; ++i) {
    command(board, WB::ID_NEW_PAGE);
    EXPECT_EQ(i, board.canvas().getCurrentPage()) << "the new page is shown";
  }
  EXPECT_EQ(10, board.canvas().getPageCount());
  EXPECT_EQ("10/10", label(board));
  EXPECT_FALSE(enabled(board, WB::ID_NEW_PAGE));
  EXPECT_FALSE(enabled(board, WB::ID_NEXT_PAGE));
  EXPECT_TRUE(enabled(board, WB::ID_PREVIOUS_PAGE));
  EXPECT_TRUE(enabled(board, WB::ID_REMOVE_PAGE));
  // Sent although the menu item is greyed, so the handler has to enforce the limit by itself.
  command(board, WB::ID_NEW_PAGE);
  EXPECT_EQ(10, board.canvas().getPageCount()) << "the command itself holds at ten";
  // One event comes from opening the board and nine from the loop; the refused command must add
  // none.
  EXPECT_TRUE(pumpUntil([&] { return eventsOfType(ann, NEB_WBS_EEventTypes_ADD_PAGE).size() == 10; }));

  peerEvent(ann, NEB_WBS_EEventTypes_ADD_PAGE, "eleven");
  ASSERT_TRUE(pumpUntil([&] { return board.canvas().getPageCount() == 11; })) << "a peer's eleventh page";
  // The total grows but the shown page stays the tenth: a page added by the peer does not take the
  // user away from his own.
  EXPECT_EQ("10/11", label(board));
  Traces traces;
  // Pages 12 to 64 are 53 more, which with the 11 present fill the board exactly.
  for (int i = 12; i <= 64; ++i)
    peerEvent(ann, NEB_WBS_EEventTypes_ADD_PAGE, "page" + std::to_string(i));
  ASSERT_TRUE(pumpUntil([&] { return board.canvas().getPageCount() == 64; }));
  // A stroke for an unknown page would need a new page as well, so it meets the same limit as the
  // ADD_PAGE after it. That accounts for the two traces awaited.
  peerEvent(ann, NEB_WBS_EEventTypes_ACTION, "too many", 3, strokeRecord(3, kStroke));
  peerEvent(ann, NEB_WBS_EEventTypes_ADD_PAGE, "page65");
  EXPECT_TRUE(pumpUntil([&] { return traces.count("the board is full") == 2; }));
  EXPECT_EQ(64, board.canvas().getPageCount());
  EXPECT_EQ(size_t(64), board.pageTableSize());
  EXPECT_EQ("10/64", label(board));
  // the spinner steps through the canvas's pages
  NMUPDOWN step{{::GetDlgItem(board.m_hWnd, WB::ID_SPINNER), WB::ID_SPINNER, UINT(UDN_DELTAPOS)}, 10, 1};
  // The notification goes to the board because a control reports to its parent. From page 10 one
  // step up shows 11, and the two steps down after it end at 9, with the spinner's own position
  // following.
  board.SendMessage(WM_NOTIFY, WB::ID_SPINNER, reinterpret_cast<LPARAM>(&step));
  EXPECT_EQ("11/64", label(board));
  step.iDelta = -1;
  board.SendMessage(WM_NOTIFY, WB::ID_SPINNER, reinterpret_cast<LPARAM>(&step));
  board.SendMessage(WM_NOTIFY, WB::ID_SPINNER, reinterpret_cast<LPARAM>(&step));
  EXPECT_EQ("9/64", label(board));
  EXPECT_EQ(9, int(::SendMessage(::GetDlgItem(board.m_hWnd, WB::ID_SPINNER), UDM_GETPOS32, 0, 0)));
}

// The board's hand-over: pages in the order they arrive, the first on canvas page 0.
TEST_F(Whiteboard, TheHandOverBuildsThePagesInArrivalOrder) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  WB &board = joinBoard(ann);
  EXPECT_FALSE(board.isInitiator());
  // The canvas shows a page from the start, but the table has no entry for it, so its handle reads
  // as kNoPage.
  EXPECT_EQ(0u, board.pageTableSize());
  EXPECT_TRUE(eventsTo(ann).empty()) << "a participant makes no page of its own";
  EXPECT_EQ(WB::kNoPage, board.pageHandleOf(0));

  peerPage(ann, "A", {{1, strokeRecord(1, kStroke)}, {2, strokeRecord(2, {{5, 5}, {9, 9}})}});
  peerPage(ann, "B", {});
  peerPage(ann, "C", {{7, strokeRecord(7, kStroke)}});
  // Waits for the last action of the last page, by which time the two earlier pages are expected
  // to be complete.
  ASSERT_TRUE(pumpUntil([&] { return board.canvas().getPageCount() == 3 && ids(board, 2) == std::vector<int>{7}; }));
  std::vector<int> first = ids(board, 0);
  // Sorted because this test fixes the order of the pages, not the order of the actions within
  // one.
  std::sort(first.begin(), first.end());
  EXPECT_EQ((std::vector<int>{1, 2}), first);
  EXPECT_TRUE(ids(board, 1).empty());
  EXPECT_EQ(3u, board.pageTableSize());
  EXPECT_LT(board.pageHandleOf(0), board.pageHandleOf(1));
  EXPECT_LT(board.pageHandleOf(1), board.pageHandleOf(2));
  EXPECT_EQ("1/3", label(board));
  EXPECT_EQ(UINT(ann), page(board, 0).actions[0].owner);
}

// The mend for a page without a handle: strokes wait for it and go out in order with it.
TEST_F(Whiteboard, AParticipantsStrokesBeforeTheFirstPageGoOutWithItsHandle) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  WB &board = joinBoard(ann);
  draw(board, POINT{10, 10}, POINT{50, 40});
  draw(board, POINT{60, 10}, POINT{90, 60});
  // Local strokes are numbered from 1 in the order drawn, which the checks on the outgoing events
  // below rely on.
  ASSERT_EQ((std::vector<int>{1, 2}), ids(board, 0));
  pump();
  EXPECT_TRUE(eventsOfType(ann, NEB_WBS_EEventTypes_ACTION).empty()) << "nothing goes out without a page";
  // Save Page works on it too; the page keeps its file once its handle is known.
  testsupport::TempDir folder;
  saveAs(board, (folder / "early.bmp").string());
  EXPECT_TRUE(fs::exists(folder / "early.bmp"));
  EXPECT_EQ(0u, board.pageTableSize());

  // The first page handed over takes canvas page 0, which gives the waiting strokes a page to go
  // out under. The peer's stroke 9 joins them there.
  peerPage(ann, "A", {{9, strokeRecord(9, kStroke)}});
  ASSERT_TRUE(pumpUntil([&] { return eventsOfType(ann, NEB_WBS_EEventTypes_ACTION).size() == 2; }));
  const std::vector<WBS_TEventMsg> sent = eventsOfType(ann, NEB_WBS_EEventTypes_ACTION);
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ("A", text(sent[i].cPageId));
    EXPECT_EQ(i + 1, sent[i].uAction) << "in the order drawn";
    std::vector<uint8_t> own;
    ASSERT_TRUE(board.canvas().model().exportAction(int(i + 1), &own));
    // The bytes sent must equal what the canvas exports for that stroke, so holding it back has
    // not altered it.
    EXPECT_EQ(Bytes(own.begin(), own.end()), sent[i].data);
  }
  EXPECT_EQ((std::vector<int>{1, 2, 9}), ids(board, 0));
  ASSERT_NE(nullptr, board.pageInfoAt(0));
  EXPECT_EQ((folder / "early.bmp").string(), std::string(board.pageInfoAt(0)->path));
  EXPECT_EQ(1u, board.pageTableSize());
  // With the handle known, a further stroke goes out without waiting for anything from the peer.
  draw(board, POINT{15, 70}, POINT{40, 90});
  EXPECT_TRUE(pumpUntil([&] { return eventsOfType(ann, NEB_WBS_EEventTypes_ACTION).size() == 3; }));
}

// ---- strokes and commands ----

TEST_F(Whiteboard, AStrokeGoesOutAsItsRecordAndUndoAndRedoStayHere) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  WB &board = openBoard(ann);
  const std::string first = text(eventsOfType(ann, NEB_WBS_EEventTypes_ADD_PAGE)[0].cPageId);
  draw(board, POINT{20, 20}, POINT{80, 60});
  ASSERT_TRUE(pumpUntil([&] { return eventsOfType(ann, NEB_WBS_EEventTypes_ACTION).size() == 1; }));
  const WBS_TEventMsg sent = eventsOfType(ann, NEB_WBS_EEventTypes_ACTION)[0];
  EXPECT_EQ(first, text(sent.cPageId));
  ASSERT_EQ(1u, page(board, 0).actions.size());
  const int id = page(board, 0).actions[0].id;
  EXPECT_EQ(unsigned(id), sent.uAction);
  std::vector<uint8_t> record;
  ASSERT_TRUE(board.canvas().model().exportAction(id, &record));
  EXPECT_EQ(Bytes(record.begin(), record.end()), sent.data);
  for (UINT command : {WB::ID_CLEAR, WB::ID_SAVE_PAGE, WB::ID_SAVE_PAGE_AS, WB::ID_COPY_TO_TRANSCRIPT})
    EXPECT_TRUE(enabled(board, command)) << command;

  board.canvas().undo();
  pump();
  EXPECT_TRUE(page(board, 0).actions[0].hidden);
  board.canvas().redo();
  pump();
  EXPECT_FALSE(page(board, 0).actions[0].hidden);
  board.canvas().undo();
  pump();
  // All events less the ADD_PAGE ones must leave just the stroke. Counting this way also catches
  // an undo that went out under some other event type.
  EXPECT_EQ(1u, eventsTo(ann).size() - eventsOfType(ann, NEB_WBS_EEventTypes_ADD_PAGE).size())
      << "undo and redo send nothing";
}

TEST_F(Whiteboard, ClearAndRemovePageAskFirstAndTellThePeers) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  WB &board = openBoard(ann);
  const std::string first = text(eventsOfType(ann, NEB_WBS_EEventTypes_ADD_PAGE)[0].cPageId);
  draw(board, POINT{20, 20}, POINT{80, 60});
  testsupport::TempDir folder;
  saveAs(board, (folder / "kept.bmp").string());
  ASSERT_TRUE(fs::exists(folder / "kept.bmp"));

  // The answer must be set before the command, since the question is asked and answered while the
  // command is being handled.
  m_yesNoAnswer = IDNO;
  clearBoxes();
  command(board, WB::ID_CLEAR);
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("Confirm Clear Page", boxes()[0].caption);
  // The mask keeps the button and icon bits and drops other flags of the box, such as the default
  // button.
  EXPECT_EQ(UINT(MB_YESNO | MB_ICONWARNING), boxes()[0].type & (0xF | 0xF0));
  EXPECT_EQ(1u, page(board, 0).actions.size()) << "No changes nothing";
  m_yesNoAnswer = IDYES;
  command(board, WB::ID_CLEAR);
  EXPECT_TRUE(page(board, 0).actions.empty());
  ASSERT_TRUE(pumpUntil([&] { return eventsOfType(ann, NEB_WBS_EEventTypes_CLEAR_PAGE).size() == 1; }));
  EXPECT_EQ(first, text(eventsOfType(ann, NEB_WBS_EEventTypes_CLEAR_PAGE)[0].cPageId));
  EXPECT_FALSE(enabled(board, WB::ID_SAVE_PAGE)) << "an empty page offers no saving";
  draw(board, POINT{30, 30}, POINT{90, 50});
  // The cleared page still proposes its old file name, but Save Page no longer overwrites that
  // file unasked.
  EXPECT_EQ("kept.bmp", saveAs(board, (folder / "again.bmp").string(), WB::ID_SAVE_PAGE).first)
      << "after a Clear, Save Page asks for a name again";
  EXPECT_TRUE(fs::exists(folder / "again.bmp"));

  // The last page stays; with two, Yes removes the current one everywhere.
  command(board, WB::ID_REMOVE_PAGE);
  // The prepared answer is still Yes here, so the page stays because it is the only one and not
  // because of a No.
  EXPECT_EQ(1, board.canvas().getPageCount());
  EXPECT_TRUE(eventsOfType(ann, NEB_WBS_EEventTypes_REMOVE_PAGE).empty());
  command(board, WB::ID_NEW_PAGE);
  const unsigned second = board.pageHandleOf(1);
  ASSERT_TRUE(pumpUntil([&] { return eventsOfType(ann, NEB_WBS_EEventTypes_ADD_PAGE).size() == 2; }));
  // Index 1 is the page just added; index 0 is the one from the opening of the board.
  const std::string secondId = text(eventsOfType(ann, NEB_WBS_EEventTypes_ADD_PAGE)[1].cPageId);
  m_yesNoAnswer = IDNO;
  clearBoxes();
  command(board, WB::ID_REMOVE_PAGE);
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("Confirm Remove Page", boxes()[0].caption);
  EXPECT_EQ(2, board.canvas().getPageCount());
  m_yesNoAnswer = IDYES;
  command(board, WB::ID_REMOVE_PAGE);
  EXPECT_EQ(1, board.canvas().getPageCount());
  // With one page left, index 1 is past the end of the table and reads as kNoPage. The check after
  // it shows that the handle left over is not the removed one.
  EXPECT_EQ(WB::kNoPage, board.pageHandleOf(1));
  EXPECT_NE(second, board.pageHandleOf(0));
  ASSERT_TRUE(pumpUntil([&] { return eventsOfType(ann, NEB_WBS_EEventTypes_REMOVE_PAGE).size() == 1; }));
  EXPECT_EQ(secondId, text(eventsOfType(ann, NEB_WBS_EEventTypes_REMOVE_PAGE)[0].cPageId));
  EXPECT_EQ("1/1", label(board));
}

// ---- saving and the transcript ----

TEST_F(Whiteboard, SavePageAsProposesAFreeNameInTheDocumentsFolder) {
  ASSERT_TRUE(startClean());
  const fs::path documents = std::string(static_cast<const TCHAR *>(LUM_CSystem::systemDocDir()));
  fs::create_directories(documents);
  // Run before the test as well as within it, because a file left by an aborted run would shift
  // the proposed number. Removing a file that is not there is no error.
  auto cleanDocuments = [&] {
    for (const char *name : {"Wtbrd-1.bmp", "Wtbrd-2.bmp"})
      fs::remove(documents / name);
  };
  cleanDocuments();
  const LUM_VREN_HUid ann = arrive("Ann");
  WB &board = openBoard(ann);
  testsupport::TempDir scratch;
  EXPECT_FALSE(enabled(board, WB::ID_SAVE_PAGE_AS)) << "not offered on an empty page";
  draw(board, POINT{20, 20}, POINT{80, 60});
  const std::string picture = pagePicture(board, scratch);

  std::pair<std::string, std::string> proposed = saveAs(board, "Wtbrd-1.bmp");
  EXPECT_EQ("Wtbrd-1.bmp", proposed.first);
  // Both paths are normalised, so doubled separators and dot parts make no difference.
  EXPECT_EQ(fs::path(documents).lexically_normal().string(), fs::path(proposed.second).lexically_normal().string());
  EXPECT_EQ(picture, contents(documents / "Wtbrd-1.bmp")) << "the canvas's own file of the page";
  command(board, WB::ID_NEW_PAGE);
  draw(board, POINT{30, 30}, POINT{60, 90});
  EXPECT_EQ("Wtbrd-2.bmp", saveAs(board, "Wtbrd-2.bmp").first) << "Wtbrd-1.bmp is taken";
  // With both files gone the numbering starts again at 1, which the proposals further down depend
  // on.
  cleanDocuments();

  // A name without an extension gets ".bmp"; a dot in a folder's name is none. The folder is
  // remembered for the next page, and Save Page rewrites the page's file without asking.
  const fs::path dotted = scratch / "a.b";
  fs::create_directories(dotted);
  clearBoxes();
  saveAs(board, (dotted / "page").string());
  EXPECT_TRUE(fs::exists(dotted / "page.bmp"));
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(dotted.string(), std::string(board.lastSaveFolder()));
  draw(board, POINT{70, 10}, POINT{90, 30});
  clearBoxes();
  // An empty script: Save Page is expected to write the page's known file without opening a
  // dialog.
  DialogScript none({});
  command(board, WB::ID_SAVE_PAGE);
  EXPECT_EQ(pagePicture(board, scratch), contents(dotted / "page.bmp"));
  EXPECT_TRUE(boxes().empty());
  // A page saved before proposes its own file again; a new page the last folder saved in.
  command(board, WB::ID_PREVIOUS_PAGE);
  EXPECT_EQ("1/2", label(board));
  proposed = saveAs(board, (dotted / "first.bmp").string());
  // The page proposes the file it was saved to earlier, in the documents folder, although the last
  // save went to another folder.
  EXPECT_EQ("Wtbrd-1.bmp", proposed.first);
  EXPECT_EQ(documents.lexically_normal().string(), fs::path(proposed.second).lexically_normal().string());
  command(board, WB::ID_NEW_PAGE);
  draw(board, POINT{30, 30}, POINT{60, 90});
  proposed = saveAs(board, (dotted / "third.bmp").string());
  // The number is free in the proposed folder, which holds only page.bmp and first.bmp, so the new
  // page starts at 1 again.
  EXPECT_EQ("Wtbrd-1.bmp", proposed.first);
  EXPECT_EQ(dotted.string(), proposed.second);
  // Two steps back lead to the first page, whose stored path is checked after the failed save.
  command(board, WB::ID_PREVIOUS_PAGE);
  command(board, WB::ID_PREVIOUS_PAGE);

  // A file the user may not write: the "in use" box, its bytes kept, the page's path unchanged.
  const fs::path locked = scratch / "locked.bmp";
  { std::ofstream(locked, std::ios::binary) << "old bytes"; }
  ::chmod(locked.c_str(), 0444);
  clearBoxes();
  saveAs(board, locked.string());
  ASSERT_FALSE(boxes().empty()); // the dialog asks first whether to replace it
  // The last box is the one compared, since the question about replacing the file comes before it.
  EXPECT_EQ("'" + locked.string() + "'\nCannot save file.  The file may be in use or write-protected.",
            boxes().back().text);
  EXPECT_EQ(UINT(MB_ICONEXCLAMATION), boxes().back().type & 0xF0);
  EXPECT_EQ("old bytes", contents(locked));
  EXPECT_EQ((dotted / "first.bmp").string(), std::string(board.pageInfoAt(0)->path));
  ::chmod(locked.c_str(), 0644);
}

TEST_F(Whiteboard, CopyToTranscriptSendsThePageAsAChatImage) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  WB &board = openBoard(ann);
  EXPECT_FALSE(enabled(board, WB::ID_COPY_TO_TRANSCRIPT));
  draw(board, POINT{20, 20}, POINT{80, 60});
  testsupport::TempDir scratch;
  // Taken before the command, so that the copied image is compared with the page as it was drawn.
  const std::string picture = pagePicture(board, scratch);
  command(board, WB::ID_COPY_TO_TRANSCRIPT);

  const fs::path transcriptPath = std::string(m_chat->transcriptPath());
  std::vector<fs::path> made;
  for (const auto &entry : fs::directory_iterator(transcriptPath.parent_path())) {
    const std::string name = entry.path().filename().string();
    // The length of 11 is made up of NEB, four hex digits and .bmp, as in NEB01AF.bmp. The cast
    // matters because isxdigit is undefined for negative char values.
    if (name.size() == 11 && name.compare(0, 3, "NEB") == 0 && name.compare(7, 4, ".bmp") == 0 &&
        std::all_of(name.begin() + 3, name.begin() + 7, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
      made.push_back(entry.path());
  }
  ASSERT_EQ(1u, made.size());
  EXPECT_EQ(picture, contents(made[0]));
  // The transcript names the image by its file name alone, which works because both lie in the
  // same folder.
  EXPECT_NE(std::string::npos,
            contents(transcriptPath).find("<img src=\"" + made[0].filename().string() + "\">"));
  EXPECT_TRUE(pumpUntil([&] {
    // The offer has to go to the chat service and list exactly this one file; an offer with
    // further paths would not match.
    for (const auto &offer : m_fake->offers())
      if (offer.destination == LUM_VREN_EServiceIds_CHS && offer.paths == std::vector<std::string>{made[0].string()})
        return true;
    return false;
  })) << "the image goes to the peer";
}

} // namespace
