// How the Manage menu and the address dialog with its error look.
#include "CEFrameCommandsTest.h"

#include "CEResource.h"
#include "UiTest.h"

namespace {

using cetest::CEFrameCommands;
using cetest::WindowScript;
using cetest::postButton;
using cetest::w;

// Both tests bring the frame into a state that holds the program in a modal loop, capture the
// whole screen from inside that loop and compare the picture with a stored one. The WindowScript
// must therefore exist before the menu or dialog opens, and its last step has to close what is
// open, or the call would not return.
class CEFrameCommandGoldens : public CEFrameCommands {};

TEST_F(CEFrameCommandGoldens, TheManageMenuOpen) {
  CCEUIContext::instance().m_bRoomsEnabled = true;
  CCEUIContext::instance().m_bRemoteConnect = true;
  m_frame->rebuildManageMenu();
  uihost::Image shot;
  // the first step runs as soon as the menu's own loop is idle
  WindowScript script({{nullptr, nullptr, [&](HWND) {
                          uihost::pump();
                          shot = uihost::captureScreen();
                          EndMenu();
                        }}});
  // Blocks in the menu's own loop until the script calls EndMenu, so the picture is complete when
  // this returns.
  TrackPopupMenu(m_frame->m_hManageMenu, TPM_LEFTALIGN | TPM_TOPALIGN, 60, 40, 0, m_hwnd, nullptr);
  ASSERT_TRUE(script.finished());
  uitest::expectGolden(shot, "manage_menu", true);
}

TEST_F(CEFrameCommandGoldens, AddRemoteDeviceWithItsError) {
  CCEUIContext::instance().m_bRemoteConnect = true;
  uihost::Image shot;
  WindowScript script(
      {{nullptr, TEXT("Add Remote User"),
        [](HWND dialog) {
          // An address with a port is refused, which brings up the error box over the dialog that
          // is still open.
          SetWindowText(GetDlgItem(dialog, IDC_CE_REMOTE_ADDRESS), w("192.168.100.200:12345"));
          postButton(dialog, IDOK);
        }},
       {TEXT("NEB_CMessageBox"), TEXT("Error: IP Address"),
        [&](HWND box) {
          uihost::pump();
          shot = uihost::captureScreen();
          postButton(box, IDOK);
        }},
       {nullptr, TEXT("Add Remote User"), [](HWND dialog) { postButton(dialog, IDCANCEL); }}});
  command(ID_CE_ADD_REMOTE_DEVICE);
  ASSERT_TRUE(script.finished());
  uitest::expectGolden(shot, "add_remote_device_error", true);
}

} // namespace
