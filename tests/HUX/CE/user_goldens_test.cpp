// The user windows as the handheld's screen shows them, against golden pictures: the user list
// with peers of every status and device (one not authenticated, one without security) under a
// filter, the list in group mode, a chooser with the room box ticked, and the rooms dialog
// refusing a name. The brand library of the tests supplies the lists' band.
#include "CCERoomsDlg.h"
#include "CCEUserChooserDlg.h"
#include "CCEUserListWnd.h"
#include "CEDirectoryTest.h"
#include "CSchemeDLL.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using cetest::peerRecord;
using cetest::setField;

class UserGoldens : public cetest::DirectoryTest {
protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    CCEUIContext &context = CCEUIContext::instance();
    context.releaseResources();
    m_brand = std::make_unique<CSchemeDLL>(TEXT("MarvaneBrand.dll"));
    m_brand->load();
    context.loadResources(nullptr, m_brand.get());
    setSecurity(true);
    membership.local = peerRecord(CCEUserDirectory::kLocalUser, u"Pat Pocket");
    connect(CCEUserDirectory::instance());
    showOwner();
  }
  void TearDown() override {
    if (m_list) m_list->DestroyWindow();
    m_list.reset();
    DirectoryTest::TearDown();
    m_brand.reset();
  }
  CCEUserListWnd &openList() {
    m_list = std::make_unique<CCEUserListWnd>();
    EXPECT_TRUE(m_list->Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 240, 268}, CWnd::FromHandle(m_owner), 1001));
    m_list->SendMessage(WM_COMPTR_NOTIFY, 2, reinterpret_cast<LPARAM>(&membership));
    m_list->SendMessage(WM_MMS_SERVICEONLINE, 0, 0);
    uihost::pump();
    return *m_list;
  }
  // A peer's record as the frame takes it from its queue: the directory first, then the pane.
  void hand(const LUM_MMS_TUserInfo &info) {
    arrive(info);
    m_list->SendMessage(WM_MMS_EVENT, reinterpret_cast<WPARAM>(new LUM_MMS_TUserInfo(info)), 0);
    uihost::pump();
  }
  static LUM_MMS_TUserInfo peer(unsigned hUser, const char16_t *name, LUM_MMS_EUserStatus status,
                                LUM_MMS_EDeviceType device, bool sharesFolders = true) {
    LUM_MMS_TUserInfo info = peerRecord(hUser, name, status, device);
    info.bEnableSharedFiles = sharesFolders ? 1 : 0;
    return info;
  }
  // The screen once nothing more is waiting to be drawn.
  static uihost::Image screen() {
    uihost::pump();
    return uihost::captureScreen();
  }

  std::unique_ptr<CSchemeDLL> m_brand;
  std::unique_ptr<CCEUserListWnd> m_list;
};

// Each status on each device; "Eve" is not authenticated (italic), "Ivo" runs no security (its
// marker); the folder-sharing filter greys "Ben", "Gus" and "Lou" and names itself on the button.
TEST_F(UserGoldens, TheListWithEveryStatusAndDeviceUnderAFilter) {
  const LUM_MMS_EUserStatus statuses[] = {LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EUserStatus_IDLE,
                                          LUM_MMS_EUserStatus_AWAY, LUM_MMS_EUserStatus_DND};
  const LUM_MMS_EDeviceType devices[] = {LUM_MMS_EDeviceType_PC, LUM_MMS_EDeviceType_PPC,
                                         LUM_MMS_EDeviceType_TABLETPC};
  const char16_t *names[] = {u"Ada", u"Ben", u"Cleo", u"Dov", u"Eve", u"Fay",
                             u"Gus", u"Hal", u"Ivo", u"Jo",  u"Kit", u"Lou"};
  CCEUserListWnd &pane = openList();
  unsigned hUser = 301;
  for (LUM_MMS_EDeviceType device : devices)
    for (LUM_MMS_EUserStatus status : statuses) {
      const unsigned index = hUser - 301;
      LUM_MMS_TUserInfo info = peer(hUser++, names[index], status, device, index % 5 != 1);
      if (index == 4) info.eSecurityStatus = LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED;
      if (index == 8) info.eSecurityStatus = LUM_MMS_ESecurityStatuses_NONSECURE;
      hand(info);
    }
  ASSERT_EQ(12, pane.userList().getItemCount());
  const uihost::Image unfiltered = screen();
  CCEUserFilter folders;
  folders.kind = CCEUserFilter::FolderSharing;
  CCEUserDirectory::instance().setCurrentFilter(folders);
  pane.SendMessage(WM_CURRENTFILTERCHANGE, 0, 0);
  // the lists are laid out again: a row the filter leaves alone still shows as before
  const uihost::Image filtered = screen();
  const _LC_ITEM *ada = pane.userList().item(0);
  POINT origin{0, 0};
  ::ClientToScreen(pane.userList().m_hWnd, &origin);
  for (int y = ada->rcItem.top; y < ada->rcItem.bottom; ++y)
    for (int x = ada->rcItem.left; x < ada->rcItem.right; ++x)
      ASSERT_EQ(unfiltered.at(origin.x + x, origin.y + y), filtered.at(origin.x + x, origin.y + y)) << x << "," << y;
  uitest::expectGolden(filtered, "userlist_filtered", true);
}

// Group mode: the groups beside the members of the current one (bold), an offline member listed
// grey, the filter button gone.
TEST_F(UserGoldens, TheListInGroupMode) {
  arrive(peer(311, u"Ada", LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EDeviceType_PC));
  arrive(peer(312, u"Ben", LUM_MMS_EUserStatus_AWAY, LUM_MMS_EDeviceType_PPC));
  arrive(peer(313, u"Cleo", LUM_MMS_EUserStatus_OFFLINE, LUM_MMS_EDeviceType_TABLETPC));
  arrive(peer(314, u"Dov", LUM_MMS_EUserStatus_ONLINE, LUM_MMS_EDeviceType_PC));
  membership.groups = {{u"Lab crew", {314}}, {u"Team", {311, 312, 313}}, {u"Family", {}}};
  setPreference(TEXT("Group Mode"), TEXT("1"));
  setPreference(TEXT("Current Group"), TEXT("Team"));
  CCEUserListWnd &pane = openList();
  ASSERT_TRUE(pane.isGroupMode());
  ASSERT_EQ(3, pane.userList().getItemCount());
  uitest::expectGolden(screen(), "userlist_groups", true);
}

// A chooser in the room "Lab" with its room box ticked: the peers of other rooms are offered
// disabled, the offline one too.
TEST_F(UserGoldens, AChooserWithTheRoomBox) {
  membership.networks = {u"Lab"};
  membership.currentNetwork = u"Lab";
  const struct {
    unsigned hUser;
    const char16_t *name;
    const char16_t *room;
    LUM_MMS_EUserStatus status;
  } peers[] = {{321, u"Ada", u"Lab", LUM_MMS_EUserStatus_ONLINE},
               {322, u"Ben", u"", LUM_MMS_EUserStatus_ONLINE},
               {323, u"Cleo", u"lab", LUM_MMS_EUserStatus_AWAY},
               {324, u"Dov", u"Attic", LUM_MMS_EUserStatus_DND},
               {325, u"Eve", u"Lab", LUM_MMS_EUserStatus_OFFLINE}};
  for (const auto &p : peers) {
    LUM_MMS_TUserInfo info = peer(p.hUser, p.name, p.status, LUM_MMS_EDeviceType_PC);
    setField(info.wszNetworkName, p.room);
    arrive(info);
  }
  CCEUserChooserDlg chooser(nullptr);
  chooser.setPrompt(TEXT("Send files to:"));
  chooser.setMode(1);
  uihost::Image shot;
  guitest::ModalScript script({[&](HWND dialog) {
    shot = screen();
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(dialog, 1215))) << "the room box";
    guitest::pressButton(dialog, IDCANCEL);
  }});
  chooser.DoModal();
  ASSERT_TRUE(script.finished());
  uitest::expectGolden(shot, "userchooser_room", true);
}

// Organising rooms, a new room named like an existing one in other letter case: the nested
// dialog shows "That Room already exists!" with its icon and keeps the typed name.
TEST_F(UserGoldens, TheRoomsDialogRefusingAName) {
  membership.networks = {u"Lab", u"Attic"};
  CCERoomsDlg dialog(CCERoomsDlg::Organize, nullptr);
  dialog.addReservedName(TEXT("Lab"));
  dialog.addReservedName(TEXT("Attic"));
  uihost::Image shot;
  guitest::ModalScript script({
      [&](HWND organise) {
        uihost::pump();
        ::PostMessage(organise, WM_COMMAND, MAKEWPARAM(1216, BN_CLICKED),
                      reinterpret_cast<LPARAM>(::GetDlgItem(organise, 1216)));
      },
      [&](HWND nested) {
        uihost::pump();
        ::SetWindowText(::GetDlgItem(nested, 1213), TEXT("LAB"));
        guitest::pressButton(nested, 1216);
        shot = screen();
        guitest::pressButton(nested, 1217);
      },
      [&](HWND organise) { guitest::pressButton(organise, IDCANCEL); },
  });
  dialog.DoModal();
  ASSERT_TRUE(script.finished());
  uitest::expectGolden(shot, "roomsdialog_error", true);
}

} // namespace
