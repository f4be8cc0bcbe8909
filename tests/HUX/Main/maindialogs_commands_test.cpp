// The About box and the remote-connect dialogs as the main window's commands open them through
// the engine: over the main window, and only a confirmed address reaches the membership service.
#include "MainDialogsTest.h"

#include "CAppPreferences.h"
#include "frmRemoteAddUser.h"

using maintest::DialogScript;
using maintest::PeersFixture;

namespace {

class EngineDialogs : public PeersFixture {
protected:
  void command(UINT id) {
    m_window->SendMessage(WM_COMMAND, id, 0);
    pump();
  }
  // A step that notes whether the dialog is owned by the main window, then presses a button.
  DialogScript::Step closeOwned(const char *caption, int button, bool &owned) {
    return {caption, [this, button, &owned](HWND dialog) {
              owned = ::GetWindow(dialog, GW_OWNER) == m_window->GetSafeHwnd();
              ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            }};
  }
};

TEST_F(EngineDialogs, AboutAndLocalAddressesOpenOverTheWindow) {
  setPreference("General", "RemoteConnect", "1");
  CAppPreferences::release();
  ASSERT_TRUE(startClean());
  bool aboutOwned = false, addressesOwned = false;
  {
    DialogScript script({closeOwned("About", IDCANCEL, aboutOwned)});
    command(3117);
    EXPECT_TRUE(script.finished());
  }
  {
    DialogScript script({closeOwned("Local IP Addresses", IDOK, addressesOwned)});
    command(3209);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_TRUE(aboutOwned);
  EXPECT_TRUE(addressesOwned);
  EXPECT_EQ(nullptr, ::FindWindowA(nullptr, "About"));
}

// Cancel adds nothing; OK hands the address typed to the membership service as it stands.
TEST_F(EngineDialogs, AddRemoteDeviceHandsTheConfirmedAddressOn) {
  setPreference("General", "RemoteConnect", "1");
  CAppPreferences::release();
  ASSERT_TRUE(startClean());
  const auto type = [](const char *address, int button) {
    return maintest::on<frmRemoteAddUser>("Add Remote Device", [address, button](frmRemoteAddUser &dialog) {
      ::SetDlgItemTextA(dialog.m_hWnd, 2159, address);
      ::SendMessage(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    });
  };
  {
    DialogScript script({type("10.1.2.3", IDCANCEL)});
    command(3207);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_TRUE(m_fake->remotePeersAdded().empty());
  {
    DialogScript script({type("192.168.7.9", IDOK)});
    command(3207);
    EXPECT_TRUE(script.finished());
  }
  EXPECT_TRUE(pumpUntil([&] { return !m_fake->remotePeersAdded().empty(); }));
  EXPECT_EQ(std::vector<std::string>{"192.168.7.9"}, m_fake->remotePeersAdded());
}

} // namespace
