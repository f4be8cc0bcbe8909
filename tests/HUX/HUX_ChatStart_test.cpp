// Starting a chat with many users: the client's engine with its membership and chat services
// over the fake middleware, which plays 1,001 online peers (and a few away, do-not-disturb and
// offline ones). The first 1,000 are invited; the one over the limit, and those away or not to
// be disturbed, are listed in the chat window instead; with the flag set everyone is invited.
#include "CAppEngine.h"
#include "CChatManager.h"
#include "CUserAction.h"
#include "CHS_Messages.h"
#include "CfrmChat.h"
#include "FakeGui.h"
#include "FakeMiddleware.h"
#include "HUX_TestDevice.h"
#include "LUM_CApp.h"
#include "TestChatTool.h"
#include "ToolRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// A peer's user information as a peer of membership version 1.19 sends it: online or in the
// status given, with the chat service in its profile.
LUM_CMessage userInformation(const std::string &name, int status) {
  LUM_CMessage m;
  m.pushDirty(0);
  m.pushCString(LUM_CString("<ResourceList/>"));
  m.pushDirty(0);
  m.pushByte(1);
  m.pushByte(1);
  m.pushInt(1);
  m.pushCString(LUM_CString("192.0.2.99"));
  for (int element : {1, 4, 1, 3})
    m.pushInt(element);
  m.pushByte(static_cast<unsigned char>(LUM_MMS_ELanguage_ENGLISH));
  m.pushByte(1);
  m.pushByte(static_cast<unsigned char>(LUM_MMS_EPublicStatus_REAL_STATUS));
  m.pushByte(0);
  m.pushByte(0);
  m.pushInt(0);
  m.pushCString(LUM_CString(""));
  m.pushInt(1);
  m.pushInt(1);
  for (int id = 0; id < LUM_VREN_SERVICE_SLOTS; ++id) {
    bool membership = id == LUM_VREN_EServiceIds_MMS, chat = id == LUM_VREN_EServiceIds_CHS;
    m.pushInt(membership ? 19 : chat ? 0 : 0);
    m.pushInt(membership || chat ? 1 : 0);
    m.pushByte(membership || chat || id == LUM_VREN_EServiceIds_IMS ? 1 : 0);
    m.pushInt(id);
  }
  m.pushInt(status);
  m.pushInt(LUM_MMS_EDeviceType_PC);
  for (const std::string &text : {std::string("123"), std::string("x@example.org"), std::string(), name + "-PC",
                                  name, name})
    m.pushCString(LUM_CString(text.c_str()));
  m.pushInt(0);
  return m;
}


// The chat windows open on this thread.
std::set<CfrmChat *> chatWindows() {
  std::set<CfrmChat *> found;
  ::EnumWindows(
      [](HWND window, LPARAM out) -> BOOL {
        if (auto *chat = dynamic_cast<CfrmChat *>(CWnd::FromHandlePermanent(window)))
          reinterpret_cast<std::set<CfrmChat *> *>(out)->insert(chat);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The one chat window opened since `before`.
CfrmChat *newChat(const std::set<CfrmChat *> &before) {
  CfrmChat *made = nullptr;
  for (CfrmChat *chat : chatWindows())
    if (before.count(chat) == 0)
      made = chat;
  return made;
}

std::string transcriptOf(CfrmChat *chat) {
  std::ifstream in(static_cast<LPCTSTR>(chat->transcriptPath()), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t occurrences(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// Cancels the subject question from inside its modal loop.
class SubjectCanceller {
public:
  SubjectCanceller() {
    static const bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = proc;
      wc.lpszClassName = "ChatStartCanceller";
      return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    m_window = CreateWindowExA(0, "ChatStartCanceller", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    PostMessage(m_window, WM_APP, 0, 0);
  }
  ~SubjectCanceller() { DestroyWindow(m_window); }
  static bool &asked() {
    static bool seen = false;
    return seen;
  }

private:
  static LRESULT proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m != WM_APP)
      return DefWindowProcA(h, m, wp, lp);
    HWND dialog = ::FindWindowA(nullptr, "Set Chat Subject");
    if (dialog == nullptr) {
      PostMessage(h, WM_APP, 0, 0);
      return 0;
    }
    asked() = true;
    ::PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    return 0;
  }
  HWND m_window = nullptr;
};

// Refuses, while it lives, every child window made with this control id on this thread, as a
// window layer short of resources would: a dialog whose control cannot be made fails.
class RefusedControl {
public:
  explicit RefusedControl(int id) {
    refusedId() = id;
    refusals() = 0;
    m_hook = ::SetWindowsHookEx(WH_CBT, refuse, nullptr, ::GetCurrentThreadId());
  }
  ~RefusedControl() { ::UnhookWindowsHookEx(m_hook); }
  static int &refusals() {
    static int count = 0;
    return count;
  }

private:
  static int &refusedId() {
    static int id = 0;
    return id;
  }
  static LRESULT refuse(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_CREATEWND) {
      const CREATESTRUCTW *created = reinterpret_cast<CBT_CREATEWNDW *>(lp)->lpcs;
      if ((created->style & WS_CHILD) != 0 && created->hMenu == reinterpret_cast<HMENU>(INT_PTR(refusedId()))) {
        ++refusals();
        return 1;
      }
    }
    return ::CallNextHookEx(nullptr, code, wp, lp);
  }
  HHOOK m_hook = nullptr;
};

class ChatStart : public ::testing::Test {
protected:
  void SetUp() override {
    VREN_IMiddleware::install(&m_fake);
    for (const char *service : {"LUM_MMS", "LUM_CHS"})
      ASSERT_EQ(S_OK, huxtest::registerLibrary(std::string(SERVICE_LIBRARY_DIR) + "/" + service + ".so")) << service;
    fakegui::setPrinter([this](const std::string &line) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_calls.push_back(line);
    });
    m_engine = CAppEngine::getInstance();
    ASSERT_TRUE(m_engine->createEngineWindow());
    m_engine->createServices();
    ASSERT_NE(nullptr, m_engine->getGSI());
    m_engine->getGSI()->activateMMS();
    // A tool under the whiteboard's id, which a chat started as a whiteboard session opens.
    ToolRegistry::getInstance()->registerTool(new chattest::TestTool(1, "Board", "&Board", 50700, m_tools));
  }
  void TearDown() override {
    m_engine->destroyOpenWindows();
    m_engine->destroyServices();
    m_engine->DestroyWindow();
    CAppEngine::release(m_engine);
    ToolRegistry::getInstance()->release();
    fakegui::setPrinter(nullptr);
    VREN_IMiddleware::install(nullptr);
  }

  // A peer known to the membership service with that status; its handle.
  LUM_VREN_HUid peer(const std::string &name, int status) {
    testsupport::FakeMiddleware::Peer made;
    made.uid = LUM_CUid(0xBB000000u + ++m_peers, 2, 3, 4);
    LUM_VREN_HUid huid = m_fake.addPeer(made);
    m_fake.arrive(huid);
    m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, userInformation(name, status));
    return huid;
  }
  bool known(LUM_VREN_HUid huid) {
    LUM_MMS_EUserStatus status{};
    for (int i = 0; i < 2000; ++i) {
      if (m_engine->getUserStatus(int(huid), status))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  CUserAction *chatWith(std::vector<LUM_VREN_HUid> users, int type, BYTE flag) {
    auto *action = new CUserAction;
    action->m_nType = type;
    action->m_bFlag = flag;
    action->m_strSecondText = "no question";
    for (LUM_VREN_HUid huid : users) {
      CUserInfo user;
      user.m_nUserId = int(huid);
      user.m_strName = m_engine->getUserDisplayName(int(huid));
      action->m_users.AddTail(user);
    }
    return action;
  }
  // The types of the chat messages sent to a peer, in order.
  std::vector<int> chatTypesSentTo(LUM_VREN_HUid huid) {
    std::vector<int> types;
    for (const auto &sent : m_fake.sentTo(huid)) {
      if (sent.destination != LUM_VREN_EServiceIds_CHS)
        continue;
      LUM_CMessage message;
      message.push(sent.bytes.data(), unsigned(sent.bytes.size()));
      int type = 0;
      LUM_CString id;
      if (CHS_readEnvelope(message, type, id) == 0)
        types.push_back(type);
    }
    return types;
  }
  size_t count(const std::string &part) {
    std::lock_guard<std::mutex> guard(m_lock);
    size_t n = 0;
    for (const std::string &call : m_calls)
      n += call.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
  }

  testsupport::FakeMiddleware m_fake;
  CAppEngine *m_engine = nullptr;
  std::mutex m_lock;
  std::vector<std::string> m_calls;
  unsigned m_peers = 0;
  chattest::ToolLog m_tools;
};

TEST_F(ChatStart, ThousandAndOneOnlineUsersInviteTheFirstThousandAndListTheLast) {
  std::vector<LUM_VREN_HUid> users;
  for (int i = 0; i < 1001; ++i)
    users.push_back(peer("User" + std::to_string(i), LUM_MMS_EUserStatus_ONLINE));
  ASSERT_TRUE(known(users.back()));
  const std::set<CfrmChat *> before = chatWindows();
  m_engine->performUserAction(chatWith(users, 5, 0));
  CfrmChat *chat = newChat(before);
  ASSERT_NE(nullptr, chat) << "a second text: no subject question, the chat starts";
  EXPECT_EQ(1000, chat->participants().getItemCount());
  const std::string lines = transcriptOf(chat);
  EXPECT_EQ(1u, occurrences(lines, "was not added to your chat.")) << lines;
  EXPECT_FALSE(chat->toolOpen(1)) << "a plain chat opens no tool";
  EXPECT_EQ(0, m_tools.created);
  EXPECT_EQ(1u, occurrences(lines, "User1000 was not added to your chat.  The maximum number of users (1000) has "
                                   "been reached."));
}

TEST_F(ChatStart, AwayAndDoNotDisturbAreListedOfflineDroppedAndTheFlagInvitesEveryone) {
  LUM_VREN_HUid online = peer("On", LUM_MMS_EUserStatus_ONLINE), away = peer("Away", LUM_MMS_EUserStatus_AWAY),
                dnd = peer("Busy", LUM_MMS_EUserStatus_DND), idle = peer("Idle", LUM_MMS_EUserStatus_IDLE);
  ASSERT_TRUE(known(idle));
  const LUM_VREN_HUid offline = 4000; // nobody the membership service knows
  std::vector<LUM_VREN_HUid> everyone = {online, away, dnd, idle, offline};
  std::set<CfrmChat *> before = chatWindows();
  m_engine->performUserAction(chatWith(everyone, 5, 0));
  CfrmChat *first = newChat(before);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(2, first->participants().getItemCount());
  std::string lines = transcriptOf(first);
  EXPECT_EQ(1u, occurrences(lines, "Away was not invited.  User is set to Away.")) << lines;
  EXPECT_EQ(1u, occurrences(lines, "Busy was not invited.  User is set to Do Not Disturb.")) << lines;
  before = chatWindows();
  m_engine->performUserAction(chatWith(everyone, 6, 1));
  CfrmChat *second = newChat(before);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(5, second->participants().getItemCount()) << "with the flag everyone counts as online";
  EXPECT_EQ(0u, occurrences(transcriptOf(second), "was not invited"));
  EXPECT_TRUE(second->toolOpen(1)) << "type 6 opens the whiteboard's tab";
  EXPECT_EQ(1, second->currentTool());
  EXPECT_EQ(std::vector<bool>{true}, m_tools.initiators) << "opened by the local user";
  // Without a second text the subject is asked for; Cancel starts no chat.
  before = chatWindows();
  CUserAction *unnamed = chatWith({online}, 5, 0);
  unnamed->m_strSecondText.Empty();
  {
    SubjectCanceller canceller;
    m_engine->performUserAction(unnamed);
  }
  EXPECT_TRUE(SubjectCanceller::asked());
  EXPECT_EQ(nullptr, newChat(before));
  // A chat with nobody but an away user opens without participants and says why.
  before = chatWindows();
  m_engine->performUserAction(chatWith({away}, 5, 0));
  CfrmChat *alone = newChat(before);
  ASSERT_NE(nullptr, alone);
  EXPECT_EQ(0, alone->participants().getItemCount());
  EXPECT_EQ(1u, occurrences(transcriptOf(alone), "Away was not invited.  User is set to Away."));
}

// A chat window that cannot be made is gone with its object: the engine files nothing for the
// session, so neither placing it nor later events reach a deleted window.
TEST_F(ChatStart, AChatWindowThatCannotBeMadeLeavesNothingFiled) {
  const LUM_VREN_HUid online = peer("On", LUM_MMS_EUserStatus_ONLINE);
  ASSERT_TRUE(known(online));
  const std::set<CfrmChat *> before = chatWindows();
  const UINT accepted = 77;
  {
    RefusedControl refused(CfrmChat::ID_TABS);
    m_fake.clearSent();
    m_engine->performUserAction(chatWith({online}, 5, 0));
    EXPECT_EQ((std::vector<int>{CHS_EMsgType_INVITE, CHS_EMsgType_CANCEL}), chatTypesSentTo(online))
        << "the invitation is withdrawn: no window, no chat";
    EXPECT_EQ(nullptr, m_engine->openChatWindow(accepted, "Accepted"));
    EXPECT_EQ(2, RefusedControl::refusals()) << "both windows were refused";
  }
  EXPECT_EQ(nullptr, newChat(before));
  EXPECT_EQ(nullptr, m_engine->getChatManager()->getWindow(accepted));
  m_engine->getChatManager()->forEachWindow(); // a user update for every filed window
  EXPECT_EQ(0, m_engine->getChatManager()->onChatMessage(accepted, 1, "late", 0));
  // Once windows can be made again, the next chat opens as usual.
  m_engine->performUserAction(chatWith({online}, 5, 0));
  CfrmChat *chat = newChat(before);
  ASSERT_NE(nullptr, chat);
  EXPECT_EQ(chat, m_engine->getChatManager()->getWindow(chat->getSessionHandle()));
}

} // namespace
