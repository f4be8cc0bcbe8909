// The connection-sharing windows over the outside services' fake: the Connected Users window
// with its clients, connects, disconnects and presence, its size limits, closing and stored
// place; and the two modal network choices.
#include "MainDialogsTest.h"

#include "CfrmICSViewer.h"
#include "LUM_MMS_Types.h"

#include <algorithm>

using maintest::listRows;
using maintest::PeersFixture;
using maintest::selectRow;
using maintest::Texts;

namespace {

// Ids of the viewer's two buttons; the tests use them to find the buttons and to press them.
constexpr int kClose = 2190, kDisconnect = 2188;

// Sets the friendly name and leaves the other fields at PeerInfo's defaults, so the same helper
// serves for a new peer and for a later rename.
mmstest::PeerInfo person(const char *name) {
  mmstest::PeerInfo info;
  info.friendly = name;
  return info;
}

class Sharing : public PeersFixture {
protected:
  // A test that stops at a failed ASSERT leaves the viewer open, so it is destroyed here while the
  // fixture still stands. The preferences go after that, so a place stored during the closing is
  // deleted too.
  void TearDown() override {
    if (HWND viewer = viewerWindow())
      ::DestroyWindow(viewer);
    // The place the viewer stored is not the next test's (nor the next repetition's) start.
    for (const char *name : {"ICSViewerLeft", "ICSViewerTop", "ICSViewerWidth", "ICSViewerHeight"})
      section("WinPos").deletePreference(name);
    PeersFixture::TearDown();
  }
  // The default "(none)" makes a preference that was never written differ from any number a test
  // compares it with.
  static std::string stored(const char *name) {
    return static_cast<const TCHAR *>(section("WinPos").getPreference(name, LUM_CString("(none)"), false));
  }
  // Finds the window by its caption among the top-level windows; null means that no viewer is
  // open, which the closing checks rely on.
  static HWND viewerWindow() { return ::FindWindowA(nullptr, "Connected Users"); }
  // The permanent map holds only windows with a lasting CWnd object, so the cast never meets a
  // temporary wrapper. Null comes back when the window or its object is gone.
  static CfrmICSViewer *viewer() {
    HWND h = viewerWindow();
    return h != nullptr ? static_cast<CfrmICSViewer *>(CWnd::FromHandlePermanent(h)) : nullptr;
  }
  // The viewer as the engine opens it, with these clients of this host.
  CfrmICSViewer *open(std::vector<unsigned> clients) {
    {
      // The guard ends with this block, before showICSViewer runs: a std::mutex cannot be taken
      // twice by one thread, and the engine may ask the fake for these very values.
      std::lock_guard<std::mutex> guard(s_outside->lock);
      s_outside->sharing = 1;
      s_outside->clients = std::move(clients);
    }
    m_engine->showICSViewer();
    pump();
    return viewer();
  }
  // RegisterWindowMessage gives the same number for the same text, so the test reaches the window
  // without a shared constant. The last argument is 1 for a connect and 0 for a disconnect.
  // SendMessage returns once the message is handled, so the list can be checked right after.
  static void connect(CfrmICSViewer &view, unsigned user, LPARAM connected) {
    view.SendMessage(RegisterWindowMessage(TEXT("WM_ICS_CLIENT_CONNECT")), WPARAM(user), connected);
  }
  // Takes the recorded calls and keeps those that begin with the disconnect text; rfind at
  // position 0 matches at the start only. The other calls taken along are dropped.
  std::vector<std::string> disconnects() {
    std::vector<std::string> out;
    for (const std::string &call : s_outside->takeCalls())
      if (call.rfind("ICS disconnectClient", 0) == 0)
        out.push_back(call);
    return out;
  }
};

// The clients at opening (an unknown one is left out), connects and disconnects, presence of a
// client and of a stranger, and three chosen clients disconnected at once.
TEST_F(Sharing, TheConnectedUsersFollowTheHost) {
  ASSERT_TRUE(startClean());
  LUM_VREN_HUid ann = peer(person("Ann")), bob = peer(person("Bob")), cid = peer(person("Cid")),
                dan = peer(person("Dan"));
  for (LUM_VREN_HUid huid : {ann, bob, cid, dan})
    ASSERT_NE(0, waitForRow(huid));
  CfrmICSViewer *view = open({unsigned(ann), 4242u, unsigned(bob)});
  ASSERT_NE(nullptr, view);
  EXPECT_EQ((Texts{"Ann", "Bob"}), listRows(*view->list()));
  // No row is selected yet, so there is nobody to disconnect.
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(*view, kDisconnect)));

  connect(*view, unsigned(cid), 1);
  connect(*view, 4243u, 1);
  EXPECT_EQ((Texts{"Ann", "Bob", "Cid"}), listRows(*view->list()));
  connect(*view, unsigned(bob), 0);
  EXPECT_EQ((Texts{"Ann", "Cid"}), listRows(*view->list()));
  // Bob is put back so that three clients can be chosen further down.
  connect(*view, unsigned(bob), 1);

  mmstest::PeerInfo renamed = person("Anna");
  update(ann, renamed);
  ASSERT_TRUE(pumpUntil([&] { return view->list()->findItemText(-1, "Anna") != -1; }));
  update(dan, person("Daniel"));
  // Dan is no client. Waiting until the engine knows his new name proves that the update has
  // arrived; without the wait the next check could pass simply because it came too early.
  ASSERT_TRUE(pumpUntil([&] { return m_engine->getUserDisplayName(int(dan)) == "Daniel"; }));
  pump();
  // Bob returned after Cid had connected and still stands before him: the expected order goes by
  // name, not by time.
  EXPECT_EQ((Texts{"Anna", "Bob", "Cid"}), listRows(*view->list()));

  // Throws away the calls recorded so far, so that the later count holds just what the button
  // causes.
  disconnects();
  for (const char *name : {"Anna", "Bob", "Cid"})
    selectRow(*view->list(), name);
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(*view, kDisconnect)));
  maintest::expectClientGolden(*view, "dialog_connected_users");
  guitest::pressButton(*view, kDisconnect);
  EXPECT_TRUE(listRows(*view->list()).empty());
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(*view, kDisconnect)));
  std::vector<std::string> calls = disconnects();
  // Both sides are sorted as text because the order of the three disconnects is not part of the
  // expectation.
  std::sort(calls.begin(), calls.end());
  std::vector<std::string> wanted;
  for (LUM_VREN_HUid huid : {ann, bob, cid})
    wanted.push_back("ICS disconnectClient " + std::to_string(huid));
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(wanted, calls);

  // A client going offline leaves.
  connect(*view, unsigned(bob), 1);
  mmstest::PeerInfo gone = person("Bob");
  gone.status = LUM_MMS_EUserStatus_OFFLINE;
  leave(bob);
  // Bob was the one client left in the list, so an empty list means that he has gone.
  EXPECT_TRUE(pumpUntil([&] { return view->list()->getItemCount() == 0; }));
}

// Size limits, Close, and the place kept between openings; the window deletes itself.
TEST_F(Sharing, LimitsCloseAndPlace) {
  ASSERT_TRUE(startClean());
  CfrmICSViewer *view = open({});
  ASSERT_NE(nullptr, view);
  // Zeroed first, so the numbers checked below can only have been filled in by the window: 200 to
  // 300 wide and 130 to 390 high.
  MINMAXINFO limits{};
  view->SendMessage(WM_GETMINMAXINFO, 0, LPARAM(&limits));
  EXPECT_EQ(200, limits.ptMinTrackSize.x);
  EXPECT_EQ(130, limits.ptMinTrackSize.y);
  EXPECT_EQ(300, limits.ptMaxTrackSize.x);
  EXPECT_EQ(390, limits.ptMaxTrackSize.y);
  // Enter does not close it.
  view->SendMessage(WM_COMMAND, IDOK, 0);
  EXPECT_NE(nullptr, viewerWindow());

  ::SetWindowPos(*view, nullptr, 40, 50, 260, 300, SWP_NOZORDER);
  // The size just set, 260 by 300, lies inside those limits, so the window is not forced to
  // another one.
  pump();
  RECT client{};
  ::GetClientRect(*view, &client);
  using maintest::rectText;
  // Both buttons are 75 wide (92 - 17) and 23 high (28 - 5). Close keeps to the left edge and
  // Disconnect to the right, each 17 away from it.
  EXPECT_EQ(rectText({client.left + 17, client.bottom - 28, client.left + 92, client.bottom - 5}),
            rectText(maintest::childRect(*view, kClose)));
  EXPECT_EQ(rectText({client.right - 92, client.bottom - 28, client.right - 17, client.bottom - 5}),
            rectText(maintest::childRect(*view, kDisconnect)));
  // The list ends 33 above the bottom and the buttons begin at 28, which leaves a gap of 5.
  EXPECT_EQ(rectText({5, 20, client.right - 5, client.bottom - 33}), rectText(maintest::childRect(*view, 2191)));
  // Measured before Close, since there is no window to ask afterwards.
  RECT placed{};
  ::GetWindowRect(*view, &placed);
  EXPECT_EQ(1, m_engine->getOpenWindows().GetCount());
  guitest::pressButton(*view, kClose);
  pump();
  EXPECT_EQ(nullptr, viewerWindow());
  EXPECT_EQ(0, m_engine->getOpenWindows().GetCount());
  EXPECT_EQ(std::to_string(placed.right - placed.left), stored("ICSViewerWidth"));
  EXPECT_EQ(std::to_string(placed.left), stored("ICSViewerLeft"));

  // The old pointer is dead once the window has deleted itself; it may be used again only after
  // this assignment.
  view = open({});
  ASSERT_NE(nullptr, view);
  RECT again{};
  ::GetWindowRect(*view, &again);
  EXPECT_EQ(rectText(placed), rectText(again));
  view->SendMessage(WM_COMMAND, IDCANCEL, 0); // Escape
  pump();
  EXPECT_EQ(nullptr, viewerWindow());
}

// The two choices list their names sorted with the first selected; empty lists give empty names.
TEST_F(Sharing, TheNetworkChoices) {
  ASSERT_TRUE(startClean());
  // Both lists are filled out of order, so the first name added is not the first one shown: "dsl"
  // and "lan" have to come out on top.
  CStringList publicNames, privateNames;
  for (const char *name : {"wan", "dsl", "modem"})
    publicNames.AddTail(name);
  for (const char *name : {"wlan", "lan"})
    privateNames.AddTail(name);
  Texts shown;
  {
    // The script has to stand before DoModal, which does not return until a step has closed the
    // dialog.
    maintest::DialogScript script(maintest::dialogSteps<CfrmSelectNetworks>(
        "Share Internet Connection", {[&](CfrmSelectNetworks &d) {
                                        for (int id : {2269, 2268}) {
                                          HWND list = ::GetDlgItem(d, id);
                                          const int n = int(::SendMessageA(list, CB_GETCOUNT, 0, 0));
                                          for (int i = 0; i < n; ++i) {
                                            // CB_GETLBTEXT takes no length, so the buffer must
                                            // hold the longest name with its end; "modem" needs 6
                                            // of the 32.
                                            char text[32] = {};
                                            ::SendMessageA(list, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
                                            shown.push_back(text);
                                          }
                                        }
                                        maintest::expectClientGolden(d, "dialog_share_internet");
                                        guitest::pressButton(d, IDOK);
                                      }}));
    CfrmSelectNetworks choice(m_window, publicNames, privateNames);
    EXPECT_EQ(IDOK, choice.DoModal());
    CString chosenPrivate, chosenPublic;
    // Read after the dialog has closed, so the choice must be kept in the object and not in the
    // combo boxes.
    choice.getPrivateNetwork(chosenPrivate);
    choice.getPublicNetwork(chosenPublic);
    EXPECT_EQ("lan", std::string(chosenPrivate));
    EXPECT_EQ("dsl", std::string(chosenPublic));
    // Control 2269 is read first and gives the three public names, then 2268 gives the two private
    // ones.
    EXPECT_EQ((Texts{"dsl", "modem", "wan", "lan", "wlan"}), shown);
  }
  {
    maintest::DialogScript script(maintest::dialogSteps<CfrmSelectNetworks>(
        "Share Internet Connection", {[&](CfrmSelectNetworks &d) { guitest::pressButton(d, IDOK); }}));
    CStringList none;
    CfrmSelectNetworks choice(m_window, none, none);
    EXPECT_EQ(IDOK, choice.DoModal());
    EXPECT_TRUE(choice.m_strPrivateNetwork.IsEmpty());
    EXPECT_TRUE(choice.m_strPublicNetwork.IsEmpty());
  }
  {
    maintest::DialogScript script(maintest::dialogSteps<CfrmSelectPrivateNetwork>(
        "Select Private Network", {[&](CfrmSelectPrivateNetwork &d) { guitest::pressButton(d, IDOK); }}));
    CfrmSelectPrivateNetwork choice(m_window, privateNames);
    EXPECT_EQ(IDOK, choice.DoModal());
    EXPECT_EQ("lan", std::string(choice.getSelectedNetwork()));
  }
  // This script and its dialog live to the end of the test, so they need no block of their own.
  maintest::DialogScript script(maintest::dialogSteps<CfrmSelectPrivateNetwork>(
      "Select Private Network", {[&](CfrmSelectPrivateNetwork &d) { guitest::pressButton(d, IDOK); }}));
  CStringList none;
  CfrmSelectPrivateNetwork choice(m_window, none);
  EXPECT_EQ(IDOK, choice.DoModal());
  EXPECT_TRUE(choice.getSelectedNetwork().IsEmpty());
}

} // namespace
