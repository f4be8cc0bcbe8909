// Connecting to a peer's shared folder or printer with a fake resource manager in the facade:
// the connect pager's texts with the owner's name, the outcome of each status, two requests
// kept apart by their transactions, and the folder opened whole through the shell.
#include "CAppEngine.h"
#include "CPagerManager.h"
#include "CResourceConnectionManager.h"
#include "CUserAction.h"
#include "CfrmMain.h"
#include "FakeGui.h"
#include "HUX_FakeFacade.h"
#include "HUX_TestDevice.h"
#include "win32_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class ResourceConnections : public ::testing::Test {
protected:
  void SetUp() override {
    // The lambda holds this fixture's address, so TearDown has to set the printer back to null
    // before the fixture is gone.
    fakegui::setPrinter([this](const std::string &line) { m_calls.push_back(line); });
    win32::setMessageBoxHook([this](const std::string &caption, const std::string &text, UINT) {
      m_boxes.push_back(caption + " | " + text);
      // Answering at once keeps a message box from waiting for a user.
      return IDOK;
    });
    m_facade = huxtest::FakeFacade::install();
    m_facade->resources = &m_resources;
    m_facade->preferredNames = {{4, "James"}, {5, "Ann"}};
    m_engine = CAppEngine::getInstance();
    ASSERT_TRUE(m_engine->createEngineWindow());
    m_pagers = CPagerManager::getInstance();
    m_pagers->setContext(nullptr, m_facade, m_engine);
    // Registering the same string gives the same message id throughout the session, so this is the
    // id under which the tested code posts the event.
    m_rmEvent = RegisterWindowMessageA("WM_RM_EVENT");
  }
  void TearDown() override {
    CResourceConnectionManager::release();
    CPagerManager::release();
    CfrmMain::release();
    m_engine->DestroyWindow();
    CAppEngine::release(m_engine);
    CGSI::release();
    fakegui::setPrinter(nullptr);
    huxtest::quietBoxes();
  }
  // A user action of type 16 (folder, resource 1) or 17 (printer, resource 2) on one peer.
  LRESULT connect(int type, int peer) {
    // Nothing here deletes the action: the pointer goes to dispatchUserAction, and the test does
    // not touch it again.
    auto *action = new CUserAction;
    action->m_nType = type;
    CUserInfo user;
    user.m_nUserId = peer;
    action->m_users.AddTail(user);
    action->m_hResource = type == 16 ? 1 : 2;
    // For a request that started, the tests expect the number of requests now pending; for one
    // that failed, the failing HRESULT.
    return m_engine->dispatchUserAction(action);
  }
  void status(UINT transaction, UINT peer, UINT resource, int value) {
    // The record travels as a pointer in WPARAM. SendMessage returns after the handler has run, so
    // a test can check the effects right after this call.
    auto *record = new CConnectStatusRecord;
    record->m_hTransaction = transaction;
    record->m_hPeer = peer;
    record->m_hResource = resource;
    record->m_eStatus = LUM_MMS_EResourceConnStatus(value);
    m_engine->SendMessage(m_engine->getMessageId(EEngineMessage_RM_RESOURCE_CONNECT_STATUS),
                          reinterpret_cast<WPARAM>(record), 0);
  }
  // Keeps the calls that begin with the prefix and returns what follows it. With a prefix ending
  // in "setCaption ", the line for a folder leaves "Open Shared Folder". Searching backwards from
  // position 0 can match at the start alone.
  std::vector<std::string> callsOf(const std::string &prefix) const {
    std::vector<std::string> found;
    for (const std::string &call : m_calls)
      if (call.rfind(prefix, 0) == 0)
        found.push_back(call.substr(prefix.size()));
    return found;
  }
  // The "WM_RM_EVENT" posts waiting in the thread's queue, as "peer lParam".
  std::vector<std::string> takeRMEvents() {
    std::vector<std::string> events;
    MSG message;
    // Both filter bounds are the same id, so other messages stay in the queue. PM_REMOVE makes a
    // second call return just the events posted since the first.
    while (PeekMessageA(&message, m_engine->GetSafeHwnd(), m_rmEvent, m_rmEvent, PM_REMOVE))
      events.push_back(std::to_string(message.wParam) + " " + std::to_string(message.lParam));
    return events;
  }

  huxtest::FakeFacade *m_facade = nullptr;
  huxtest::FakeResourceManager m_resources;
  CAppEngine *m_engine = nullptr;
  CPagerManager *m_pagers = nullptr;
  UINT m_rmEvent = 0;
  std::vector<std::string> m_calls, m_boxes;
};

TEST_F(ResourceConnections, ThePagerNamesTheResourceAndItsOwner) {
  // A caret in a name has to come out doubled in the pager's text, as the last case checks.
  m_facade->preferredNames[6] = "^Bx";
  struct Case {
    int type, peer;
    std::string caption, message, status;
  };
  // The owner's name decides the ending: "James" takes a bare apostrophe and "Ann" takes 's. Peer
  // 9 has no preferred name, so no possessive is added and two spaces remain before "computer".
  const Case cases[] = {
      {16, 4, "Open Shared Folder", "Opening shared folder 'Documents' on James' computer.", "Opening folder ..."},
      {17, 5, "Add Shared Printer", "Adding shared printer 'Laser ^^B Printer' on Ann's computer.", "Adding printer ..."},
      {16, 9, "Open Shared Folder", "Opening shared folder 'Documents' on  computer.", "Opening folder ..."},
      {16, 6, "Open Shared Folder", "Opening shared folder 'Documents' on ^^Bx's computer.", "Opening folder ..."},
  };
  int pending = 0;
  for (const Case &c : cases) {
    m_calls.clear();
    // Read before connecting, because the request takes this number and the pager's printed name
    // contains it.
    UINT transaction = m_resources.nextTransaction;
    // No request is answered in this test, so the count grows by one with each case, from 1 to 4.
    EXPECT_EQ(++pending, connect(c.type, c.peer));
    std::string pager = "gui CfrmPagerConnectResource(" + std::to_string(transaction) + ")::";
    EXPECT_EQ((std::vector<std::string>{c.caption}), callsOf(pager + "setCaption "));
    EXPECT_EQ((std::vector<std::string>{c.message + " | -1 1"}), callsOf(pager + "setMessageText "));
    EXPECT_EQ((std::vector<std::string>{"-1 " + c.status}), callsOf(pager + "setItemStatusText "));
    EXPECT_EQ((std::vector<std::string>{"300"}), callsOf(pager + "setTransactionHandle "));
    // The request id follows the action type: 16 gives 0 for a folder and 17 gives 1 for a
    // printer.
    EXPECT_EQ((std::vector<std::string>{std::to_string(c.type - 16)}), callsOf(pager + "setRequestId "));
    EXPECT_EQ(1u, callsOf(pager + "startAnimation").size());
  }
}

TEST_F(ResourceConnections, RequestsThatCannotStartShowNothing) {
  // Three ways to fail are tried in turn: the resource's information cannot be read, the
  // connection is refused, and there is no resource manager at all. The first result is set back
  // to S_OK so that the second request gets as far as connecting.
  m_resources.infoResult = E_FAIL;
  EXPECT_EQ(LRESULT(E_FAIL), connect(16, 4));
  m_resources.infoResult = S_OK;
  m_resources.connectResult = HRESULT(0x80040528);
  // The value passes through the signed 32-bit HRESULT first, so that it is sign-extended when
  // LRESULT is wider. Converted directly, it would be a positive number there.
  EXPECT_EQ(LRESULT(HRESULT(0x80040528)), connect(17, 4));
  m_facade->resources = nullptr;
  EXPECT_EQ(0, connect(16, 4));
  EXPECT_TRUE(m_calls.empty());
  EXPECT_EQ(0, CResourceConnectionManager::getInstance()->pendingCount());
}

// Each status shows its text on the request's own pager, matched by transaction; a status
// nobody asked for is dropped, and a second status of a transaction finds nothing.
TEST_F(ResourceConnections, EachStatusShowsItsTextOnItsOwnPager) {
  struct Case {
    int status;
    std::string text;
  };
  // Status 0 has a text here because the answered request is a printer; a connected folder closes
  // its pager instead. Value 9 shows the same general text as 6.
  const Case cases[] = {
      {0, "The printer was successfully added.  You may now access this printer from File > Print in most "
          "applications."},
      {1, "You do not have access to this shared resource.  Please ensure the user has added you to the access "
          "control|list."},
      {2, "The connection to this user was lost. "},
      {3, "You are already connected to a resource on this computer outside of Marvane.  Please close all programs "
          "which may be connected to this computer and try again.  If this error occurs again, you may have to "
          "restart your computer."},
      {4, "A Windows authentication error occurred while trying to access the shared resource."},
      {5, "An IPsec error occurred while trying to connect to the shared resource."},
      {6, "An error occurred while trying to access the shared resource.  Please try again."},
      {9, "An error occurred while trying to access the shared resource.  Please try again."},
  };
  // Two requests to the same peer are open together, so the peer alone cannot tell them apart. The
  // printer is answered first, although it was asked last.
  for (const Case &c : cases) {
    UINT folder = m_resources.nextTransaction;
    connect(16, 4);
    UINT printer = m_resources.nextTransaction;
    connect(17, 4);
    // Drops the lines printed while the pagers opened, so that what is found below comes from the
    // status.
    m_calls.clear();
    status(printer, 4, 2, c.status);
    std::string pager = "gui CfrmPagerConnectResource(" + std::to_string(printer) + ")::";
    EXPECT_EQ((std::vector<std::string>{c.text + " | -1 1"}), callsOf(pager + "setMessageText ")) << c.status;
    EXPECT_EQ(1u, callsOf(pager + "finish").size());
    EXPECT_TRUE(callsOf("gui CfrmPagerConnectResource(" + std::to_string(folder) + ")").empty())
        << "the folder's request is another";
    EXPECT_NE(nullptr, m_pagers->findPager(EPagerKind_CONNECTRESOURCE, printer)) << "the pager stays";
    m_calls.clear();
    status(printer, 4, 2, 6);
    status(4242, 4, 2, 1);
    EXPECT_TRUE(m_calls.empty()) << "answered already, or never asked";
    EXPECT_EQ(1, CResourceConnectionManager::getInstance()->pendingCount());
    // Ends the folder's request too. Left pending, it would raise the count in the next round
    // above the expected 1.
    status(folder, 4, 1, 2);
  }
  EXPECT_EQ(0, CResourceConnectionManager::getInstance()->pendingCount());
  // A connected printer and the failures shown here post no resource event.
  EXPECT_TRUE(takeRMEvents().empty());
}

// A connected folder closes its pager, opens the connected path as one argument and asks for
// the peer's resources anew; a failed open shows the network error.
TEST_F(ResourceConnections, AConnectedFolderOpensWholeAndThePeersListIsAskedAgain) {
  namespace fs = std::filesystem;
  fs::path root = huxtest::device().path() / "resource-open";
  // The record's drive field holds two characters: a folder of the current one stands in.
  fs::create_directories(root / "s;");
  fs::path previous = fs::current_path();
  fs::current_path(root);
  fs::path opener = root / "opener.sh", record = root / "opened.txt";
  // The script writes its argument count and its first argument. A semicolon separates commands in
  // a shell, so a path passed on unquoted would not arrive as "1|" followed by the whole path.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << record.string() << "'\n";
  fs::permissions(opener, fs::perms::owner_all);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Classes\\Folder\\shell\\open\\command", 0,
                                           nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  // The shell puts the folder's path in place of %1, and the quotes around it keep the path one
  // argument.
  std::string command = "\"" + opener.string() + "\" \"%1\"";
  // A null value name sets the key's default value, and the size of a REG_SZ includes the
  // terminating null.
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(command.c_str()), DWORD(command.size() + 1));
  RegCloseKey(key);

  m_resources.localPath = "s;";
  UINT transaction = m_resources.nextTransaction;
  connect(16, 4);
  m_calls.clear();
  status(transaction, 4, 1, 0);
  EXPECT_EQ(nullptr, m_pagers->findPager(EPagerKind_CONNECTRESOURCE, transaction));
  EXPECT_EQ("getConnectedResourceInfo 4 1", m_resources.calls.back());
  EXPECT_EQ((std::vector<std::string>{"4 1"}), takeRMEvents());
  EXPECT_TRUE(m_boxes.empty());
  std::string opened;
  // The opener runs as a process of its own, so the file is polled every 20 ms for up to 60
  // seconds, until a first line is there.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       opened.empty() && std::chrono::steady_clock::now() < until;) {
    // Opened anew each round: while the file does not exist, the read fails and the line stays
    // empty.
    std::ifstream in(record);
    std::getline(in, opened);
    if (opened.empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ("1|" + (root / "s;").string(), opened);

  // No folder of this name was created under root, so opening it fails although the connection
  // itself succeeded. The event for the peer's list is expected all the same.
  m_resources.localPath = "z:";
  transaction = m_resources.nextTransaction;
  connect(16, 4);
  status(transaction, 4, 1, 0);
  EXPECT_EQ((std::vector<std::string>{"Network Error | A network error occurred preventing access to this shared "
                                      "resource."}),
            m_boxes);
  EXPECT_EQ((std::vector<std::string>{"4 1"}), takeRMEvents());
  fs::current_path(previous);
}

} // namespace
