// "Shared Folders" and "Add Shared Folder" over the main window's engine and the fake resource
// manager: the limit, requests and their statuses (sent later, as the service's listener posts
// them to the engine), the buttons by the share's record, and the share name's checks.
#include "MainDialogsTest.h"

#include "CfrmShareFolder.h"
#include "CfrmStaticText.h"
#include "DialogFakes.h"
#include "HUX_FakeFacade.h"
#include "frmSharing.h"

using maintest::PeersFixture;
using maintest::Texts;

namespace {

using Add = CfrmAddShareDlg;
using Manager = CfrmShareFolder;
// This one string is the title by which scripts and FindWindowA find the add dialog, and also the
// caption expected on the progress window of an add.
const char *const kAdd = "Add Shared Folder";

// A test puts shares into m_resources, opens the manager, presses its buttons, and then plays the
// service's part with status(). What went out is read back from requests(), and what the user was
// told from boxTexts().
class SharedFolders : public PeersFixture {
protected:
  void SetUp() override {
    PeersFixture::SetUp();
    useSharingResourceManager(&m_resources);
    // Boxes recorded; Yes/No and OK/Cancel answered as the test sets.
    win32::setMessageBoxHook([this](const std::string &caption, const std::string &text, UINT type) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_boxes.push_back({caption, text, type});
      // The low four bits of a message box type hold its button set, so icon and default-button
      // flags do not disturb the comparison: MB_YESNO with MB_ICONQUESTION is 0x24, and 0x24 & 0xF
      // is 4, MB_YESNO again. A box of another kind is answered IDOK.
      const UINT kind = type & 0xF;
      return kind == MB_YESNO ? m_yesNoAnswer : kind == MB_OKCANCEL ? m_okCancelAnswer : IDOK;
    });
  }
  void setYesNoAnswer(int answer) { m_yesNoAnswer = answer; }
  void setOkCancelAnswer(int answer) { m_okCancelAnswer = answer; }
  // Starts as OK, so a test that sets nothing goes on past an OK/Cancel question.
  int m_okCancelAnswer = IDOK;
  // The order matters: the manager closes while the fake is still registered, and the fake is
  // unregistered before the fixture, which owns it, is destroyed.
  void TearDown() override {
    // Asked first because getInstance() is also how open() makes the manager, so calling it with
    // none open would bring one up during teardown.
    if (Manager::isOpen())
      guitest::pressButton(*Manager::getInstance(), Manager::ID_CLOSE);
    useSharingResourceManager(nullptr);
    PeersFixture::TearDown();
  }
  // The pump lets messages posted while opening run, so that the test reads a settled list.
  Manager *open() {
    Manager *manager = Manager::getInstance();
    pump();
    return manager;
  }
  // Each row: its name, " *" when selected.
  static Texts rows(Manager &manager) {
    Texts out;
    CListCtrl &list = manager.list();
    for (int row = 0; row < list.GetItemCount(); ++row)
      out.push_back(std::string(sharinglist::text(list, row, 1)) + (sharinglist::isSelected(list, row) ? " *" : ""));
    return out;
  }
  // Only adds this row to the selection. A test that moves the selection clears the old row
  // itself, as ModifyAndRemoveFollowTheRecord does.
  static void select(Manager &manager, int row) {
    sharinglist::setSelected(manager.list(), row, true);
  }
  static bool enabled(HWND window, int id) { return ::IsWindowEnabled(::GetDlgItem(window, id)) != 0; }
  // A status of the service's listener, posted to the engine window as the facade's listener does.
  void status(unsigned int transaction, unsigned int resource, LUM_MMS_EShareRequestType type,
              LUM_MMS_EShareRequestStatus result) {
    // The record lives on the heap because the message is posted, not sent, and is handled only
    // after PostMessage returns. Its pointer goes with the message and is not deleted on this
    // side.
    auto *record = new CShareRequestStatusRecord;
    record->m_hTransaction = transaction;
    record->m_hResource = resource;
    record->m_eShareType = LUM_MMS_ENetworkShareType_FOLDER;
    record->m_eRequestType = type;
    record->m_eStatus = result;
    ::PostMessage(m_engine->GetSafeHwnd(), WM_USER, WPARAM(record), 0);
    // Runs the posted message now, so a test can check the outcome right after status() returns.
    pump();
  }
  // Keeps the calls that begin with one of three words, in the order made; rfind with position 0
  // matches only at the start. "unshareResource 2" therefore needs its own test, since its "share"
  // stands at position 2. Other calls the fake records are dropped.
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    for (const std::string &call : m_resources.calls)
      if (call.rfind("share", 0) == 0 || call.rfind("unshare", 0) == 0 || call.rfind("modify", 0) == 0)
        out.push_back(call);
    return out;
  }
  // Joins caption and text with "|" so that one comparison covers both, along with the number and
  // order of the boxes.
  std::vector<std::string> boxTexts() {
    std::vector<std::string> out;
    for (const maintest::Box &box : boxes())
      out.push_back(box.caption + "|" + box.text);
    return out;
  }
  // Runs Add with the dialog's fields set so (path, name) and OK pressed.
  void add(Manager &manager, const std::string &path, const std::string &name) {
    // The script must exist before the button is pressed, because the dialog is opened and
    // finished within that press. The finished() check after it catches a dialog that never came
    // up.
    maintest::DialogScript script({maintest::on<Add>(kAdd, [&](Add &d) {
      // The folder goes first because taking one also sets the name field; the other way round,
      // the test's name would be overwritten.
      d.takeFolder(path.c_str());
      dialogtest::setText(d, Add::ID_NAME, name);
      guitest::pressButton(d, IDOK);
    })});
    guitest::pressButton(manager, Manager::ID_ADD);
    EXPECT_TRUE(script.finished());
  }
  huxtest::FakeResourceManager m_resources;
};

// Ten folders with handles 10 to 19 fill the limit, and the printer with handle 40 must not appear
// among the rows. The refusal has to come from the Add press itself, before a dialog opens or a
// request goes out.
TEST_F(SharedFolders, TenSharesAreTheLimit) {
  ASSERT_TRUE(startClean());
  for (unsigned i = 0; i < 10; ++i)
    m_resources.share(10 + i, LUM_MMS_ENetworkShareType_FOLDER, "S" + std::to_string(i), "/srv/" + std::to_string(i));
  m_resources.share(40, LUM_MMS_ENetworkShareType_PRINTER, "Laser", "Laser");
  Manager *manager = open();
  ASSERT_NE(nullptr, manager);
  EXPECT_EQ(10, manager->list().GetItemCount());
  guitest::pressButton(*manager, Manager::ID_ADD);
  EXPECT_EQ((std::vector<std::string>{"Add Shared Folder|The maximum number of shared folders has been reached.  "
                                      "You\nmust remove a shared folder before you can add another one."}),
            boxTexts());
  EXPECT_EQ(nullptr, ::FindWindowA(nullptr, kAdd));
  EXPECT_TRUE(requests().empty());
}

// Add: the request, the wait (disabled, progress window), statuses of other transactions
// ignored, and the new row inserted in name order, selected alone.
TEST_F(SharedFolders, AddWaitsForItsOwnStatus) {
  ASSERT_TRUE(startClean());
  m_resources.share(1, LUM_MMS_ENetworkShareType_FOLDER, "alpha", "/srv/a");
  m_resources.share(2, LUM_MMS_ENetworkShareType_FOLDER, "Delta", "/srv/d");
  Manager *manager = open();
  ASSERT_NE(nullptr, manager);
  // Selecting "alpha" first lets the end of the test show that the selection moves to the new row
  // instead of growing.
  select(*manager, 0);
  // Fixes the number the next request receives, so that its neighbours 699 and 701 can serve as
  // foreign transactions below.
  m_resources.nextTransaction = 700;
  add(*manager, "/srv/charlie", "  Charlie ");
  // The blanks around "  Charlie " are gone from the request, and G: is the drive sent when the
  // test picks none.
  EXPECT_EQ((std::vector<std::string>{"shareFolder Charlie|/srv/charlie|0|G:"}), requests());
  ASSERT_TRUE(manager->isWaiting());
  EXPECT_FALSE(manager->IsWindowEnabled());
  // Fatal on failure, because the lines below dereference the progress window.
  ASSERT_NE(nullptr, manager->progress());
  // Zeroed, so a read that fails compares as an empty string and not as stray bytes.
  char caption[64] = {}, text[64] = {};
  ::GetWindowTextA(*manager->progress(), caption, sizeof caption);
  ::GetDlgItemTextA(*manager->progress(), 2379, text, sizeof text);
  EXPECT_EQ(std::string(kAdd), caption);
  EXPECT_EQ("Sharing folder ...", std::string(text));
  // The fake must know the share before the status arrives: the status carries only handle 3, and
  // the row's name has to come from the share's record.
  m_resources.share(3, LUM_MMS_ENetworkShareType_FOLDER, "Charlie", "/srv/charlie");
  // Both foreign statuses report success for the same resource 3, so nothing but the transaction
  // number tells them from the awaited one. Accepting either would end the wait and add the row
  // too early.
  status(699, 3, LUM_MMS_EShareRequestType_ADD_SHARE, LUM_MMS_EShareRequestStatus_SUCCESS);
  status(701, 3, LUM_MMS_EShareRequestType_ADD_SHARE, LUM_MMS_EShareRequestStatus_SUCCESS);
  EXPECT_TRUE(manager->isWaiting());
  EXPECT_EQ((Texts{"alpha *", "Delta"}), rows(*manager));
  status(700, 3, LUM_MMS_EShareRequestType_ADD_SHARE, LUM_MMS_EShareRequestStatus_SUCCESS);
  EXPECT_FALSE(manager->isWaiting());
  EXPECT_TRUE(manager->IsWindowEnabled());
  EXPECT_EQ(nullptr, manager->progress());
  // The order ignores case: "Charlie" lands between "alpha" and "Delta", whereas a plain byte
  // order would put both capitals before "alpha".
  EXPECT_EQ((Texts{"alpha", "Charlie *", "Delta"}), rows(*manager));
  EXPECT_TRUE(boxTexts().empty());
}

// A refused request shows its box and leaves the manager idle; a status that the folder is
// already shared shows its own text; a failed status changes no row.
TEST_F(SharedFolders, RefusalsAndFailedStatuses) {
  ASSERT_TRUE(startClean());
  Manager *manager = open();
  ASSERT_NE(nullptr, manager);
  // One result for one request: the first add fails at once, so there is no wait to end and no
  // status is sent for it. The two later adds go through and do wait.
  m_resources.requestResults = {E_FAIL};
  add(*manager, "/srv/x", "X");
  EXPECT_FALSE(manager->isWaiting());
  EXPECT_TRUE(manager->IsWindowEnabled());
  EXPECT_EQ(nullptr, manager->progress());
  // The fake counts up from here, so the second add waits for 900 and the third for 901.
  m_resources.nextTransaction = 900;
  add(*manager, "/srv/x", "X");
  status(900, 5, LUM_MMS_EShareRequestType_ADD_SHARE, LUM_MMS_EShareRequestStatus_MARVANE_SHARE_EXISTS);
  add(*manager, "/srv/x", "X");
  status(901, 5, LUM_MMS_EShareRequestType_ADD_SHARE, LUM_MMS_EShareRequestStatus_ERROR);
  // The first and last texts are the same although they arise differently: one from the request
  // call failing, the other from an ERROR status after a wait. Only the status for an existing
  // share has its own wording.
  EXPECT_EQ((std::vector<std::string>{"Add Shared Folder|An error occurred while trying to share the folder.",
                                      "Add Shared Folder|The folder is already shared with authenticated Marvane users.",
                                      "Add Shared Folder|An error occurred while trying to share the folder."}),
            boxTexts());
  EXPECT_EQ(0, manager->list().GetItemCount());
  EXPECT_FALSE(manager->isWaiting());
}

// Modify and Remove need a selected share that can be removed (double click included); a new
// default drive alone waits without a progress window; Remove asks, then the status deletes.
TEST_F(SharedFolders, ModifyAndRemoveFollowTheRecord) {
  ASSERT_TRUE(startClean());
  // The last argument makes this share one that cannot be removed. It sorts before "Mine", so
  // "Fixed" is row 0 and "Mine" row 1.
  m_resources.share(1, LUM_MMS_ENetworkShareType_FOLDER, "Fixed", "/srv/f", false);
  m_resources.share(2, LUM_MMS_ENetworkShareType_FOLDER, "Mine", "/srv/m");
  Manager *manager = open();
  ASSERT_NE(nullptr, manager);
  EXPECT_FALSE(enabled(*manager, Manager::ID_MODIFY));
  select(*manager, 0);
  EXPECT_FALSE(enabled(*manager, Manager::ID_MODIFY));
  EXPECT_FALSE(enabled(*manager, Manager::ID_REMOVE));
  // Built by hand as the list would notify its parent. It names no row, so the manager has to go
  // by the selection, and the same structure serves again below once the other row is selected.
  NMHDR click{manager->list().GetSafeHwnd(), UINT_PTR(Manager::ID_LIST), UINT(NM_DBLCLK)};
  manager->SendMessage(WM_NOTIFY, Manager::ID_LIST, LPARAM(&click));
  pump();
  // The double click must respect the same rule as the disabled Modify button and open nothing.
  EXPECT_EQ(nullptr, ::FindWindowA(nullptr, "Modify Shared Folder"));
  // Row 0 is cleared first, because select() would otherwise leave both rows selected.
  sharinglist::setSelected(manager->list(), 0, false);
  select(*manager, 1);
  EXPECT_TRUE(enabled(*manager, Manager::ID_MODIFY));
  EXPECT_TRUE(enabled(*manager, Manager::ID_REMOVE));

  // The modify request takes 300 and the later removal 301.
  m_resources.nextTransaction = 300;
  // Both start as the opposite of what is expected, so a script that never ran cannot pass the
  // checks.
  bool nameLocked = false, browseOn = true;
  {
    maintest::DialogScript script({maintest::on<Add>("Modify Shared Folder", [&](Add &d) {
      nameLocked = (::GetWindowLong(::GetDlgItem(d, Add::ID_NAME), GWL_STYLE) & ES_READONLY) != 0;
      browseOn = enabled(d, Add::ID_BROWSE);
      CComboBox *drives = static_cast<CComboBox *>(d.GetDlgItem(Add::ID_DRIVES));
      drives->SetCurSel(2);
      // Setting a combo box's selection from code sends no CBN_SELCHANGE, so the notification is
      // sent by hand; without it the dialog would not hear of the new drive.
      d.SendMessage(WM_COMMAND, MAKEWPARAM(Add::ID_DRIVES, CBN_SELCHANGE), LPARAM(drives->GetSafeHwnd()));
      guitest::pressButton(d, IDOK);
    })});
    manager->SendMessage(WM_NOTIFY, Manager::ID_LIST, LPARAM(&click));
    EXPECT_TRUE(script.finished());
  }
  EXPECT_TRUE(nameLocked);
  EXPECT_FALSE(browseOn);
  EXPECT_EQ((std::vector<std::string>{"modifySharedFolder 2|0|H:"}), requests());
  EXPECT_TRUE(manager->isWaiting());
  EXPECT_FALSE(manager->IsWindowEnabled());
  EXPECT_EQ(nullptr, manager->progress());
  // Index 1 is "Mine". Its record changes before the status is sent, so that the row refreshed by
  // the status can show the new drive; the size 3 is the two characters of "H:" and the closing
  // null.
  huxtest::copyWide(m_resources.shares[1].wszDefaultDrive, 3, "H:");
  status(300, 2, LUM_MMS_EShareRequestType_MODIFY_SHARE, LUM_MMS_EShareRequestStatus_SUCCESS);
  EXPECT_TRUE(manager->IsWindowEnabled());
  EXPECT_EQ("H:", std::string(sharinglist::text(manager->list(), 1, 4)));

  // Forgets the modify request, so that requests() below speaks of the removal alone.
  m_resources.calls.clear();
  // The press is made twice, first answered No, which must send nothing, then Yes, which must send
  // the request.
  setYesNoAnswer(IDNO);
  guitest::pressButton(*manager, Manager::ID_REMOVE);
  EXPECT_TRUE(requests().empty());
  setYesNoAnswer(IDYES);
  guitest::pressButton(*manager, Manager::ID_REMOVE);
  EXPECT_EQ((std::vector<std::string>{"unshareResource 2"}), requests());
  ASSERT_NE(nullptr, manager->progress());
  status(301, 2, LUM_MMS_EShareRequestType_REMOVE_SHARE, LUM_MMS_EShareRequestStatus_SUCCESS);
  EXPECT_EQ((Texts{"Fixed"}), rows(*manager));
  EXPECT_EQ(2u, boxTexts().size()); // the two questions
}

// The add dialog's checks, in their order, with the dialog left open after each refusal.
TEST_F(SharedFolders, TheShareNameIsChecked) {
  ASSERT_TRUE(startClean());
  m_resources.namesInUse = {"Taken"};
  // Surrounding blanks are trimmed before the checks, so three blanks count as empty. The accepted
  // name shows that letters, digits, inner blanks and _ - # & . may be used, while the accented
  // letter, two bytes in UTF-8, is refused.
  const struct {
    const char *name;
    const char *box; // null: accepted
  } cases[] = {
      {"   ", "Invalid Share Name|The share name is empty."},
      {"  Team Files 2_-#&. ", nullptr},
      {"Wow!", "Invalid Share Name|The share name contains invalid characters."},
      {"a/b", "Invalid Share Name|The share name contains invalid characters."},
      {"a,b", "Invalid Share Name|The share name contains invalid characters."},
      {"caf\xC3\xA9", "Invalid Share Name|The share name contains invalid characters."},
      {"Taken", "Share Name In Use|This share name is already in use.  Please enter another share name."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Boxes of the previous case are dropped, so each comparison sees its own case only.
    clearBoxes();
    Add dialog(m_window);
    bool stayed = false;
    // The second step runs only if the dialog is still open after OK was pressed in the first.
    // That is how stayed proves a refusal kept it open, and the step's Cancel then ends DoModal().
    guitest::ModalScript script({[&](HWND d) {
                                   // FromHandlePermanent gives the object really attached to the
                                   // window, here the local dialog, so the cast to Add holds. A
                                   // temporary wrapper from FromHandle would not be an Add.
                                   static_cast<Add *>(CWnd::FromHandlePermanent(d))->takeFolder("/srv/team");
                                   dialogtest::setText(d, Add::ID_NAME, c.name);
                                   guitest::pressButton(d, IDOK);
                                 },
                                 [&](HWND d) {
                                   stayed = true;
                                   guitest::pressButton(d, IDCANCEL);
                                 }});
    const INT_PTR result = dialog.DoModal();
    if (c.box == nullptr) {
      EXPECT_EQ(IDOK, result);
      // Read after the dialog has closed: the name is kept trimmed, with its inner blank and final
      // dot intact.
      EXPECT_EQ("Team Files 2_-#&.", std::string(dialog.getShareName()));
      EXPECT_TRUE(boxTexts().empty());
    } else {
      EXPECT_EQ(IDCANCEL, result);
      EXPECT_TRUE(stayed);
      EXPECT_EQ((std::vector<std::string>{c.box}), boxTexts());
    }
  }
}

// "/" asks first (Cancel keeps the dialog), and leaves the name empty with OK disabled; a last
// part of 100 characters gives a name of 80, whole characters.
TEST_F(SharedFolders, FoldersGiveTheirLastPartAsName) {
  ASSERT_TRUE(startClean());
  EXPECT_EQ(std::string(80, 'a'), std::string(Add::shareNameOf(("/srv/" + std::string(100, 'a')).c_str())));
  // The accented letter takes two bytes, so 100 of them are 200 bytes. A cut at 80 characters
  // leaves 160 bytes; a cut at 80 bytes would leave just 40 letters.
  std::string wide;
  for (int i = 0; i < 100; ++i)
    wide += "\xC3\xA9";
  EXPECT_EQ(wide.substr(0, 160), std::string(Add::shareNameOf(("/srv/" + wide).c_str())));
  // Backslash and colon end a part just as "/" does, so the last part of a\b:c is "c".
  EXPECT_EQ("c", std::string(Add::shareNameOf("a\\b:c")));
  Add dialog(m_window);
  // Each start value is the opposite of the expected one, so a step that did not run shows up as a
  // failure.
  bool okAtStart = true, okAtRoot = true, okNamed = false, stayed = false;
  std::string rootName = "x";
  // This answers the root directory question. The name typed below is a valid one, so it is this
  // Cancel that keeps the dialog open after OK.
  setOkCancelAnswer(IDCANCEL);
  guitest::ModalScript script({[&](HWND d) {
                                 Add &add = *static_cast<Add *>(CWnd::FromHandlePermanent(d));
                                 okAtStart = enabled(d, IDOK);
                                 add.takeFolder("/");
                                 okAtRoot = enabled(d, IDOK);
                                 rootName = dialogtest::itemText(d, Add::ID_NAME);
                                 dialogtest::setText(d, Add::ID_NAME, "Everything");
                                 okNamed = enabled(d, IDOK);
                                 guitest::pressButton(d, IDOK);
                               },
                               [&](HWND d) {
                                 stayed = true;
                                 guitest::pressButton(d, IDCANCEL);
                               }});
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_FALSE(okAtStart);
  EXPECT_FALSE(okAtRoot);
  EXPECT_EQ("", rootName);
  EXPECT_TRUE(okNamed);
  EXPECT_TRUE(stayed);
  EXPECT_EQ((std::vector<std::string>{"Add Shared Folder|You have selected the root directory.  Sharing the root "
                                      "directory can\ntake some time.  Are you sure that you want to proceed?"}),
            boxTexts());
}

// The Manage menu's command opens the one manager and brings it forward.
TEST_F(SharedFolders, TheManageCommandOpensOneManager) {
  ASSERT_TRUE(startClean());
  m_window->SendMessage(WM_COMMAND, 3284, 0);
  pump();
  ASSERT_TRUE(Manager::isOpen());
  // Kept as a window handle, not as the object's pointer, so it can still be asked about with
  // IsWindow after the manager has closed.
  HWND first = *Manager::getInstance();
  EXPECT_TRUE(::IsWindowVisible(first));
  // A second command while the manager is open must lead to the same window, not to a new one.
  m_window->SendMessage(WM_COMMAND, 3284, 0);
  EXPECT_EQ(first, Manager::getInstance()->GetSafeHwnd());
  guitest::pressButton(first, Manager::ID_CLOSE);
  pump();
  EXPECT_FALSE(Manager::isOpen());
  EXPECT_FALSE(::IsWindow(first));
}

// The permission buttons show the access mode the dialog opens with, in both modes.
TEST_F(SharedFolders, ThePermissionShownIsTheAccessMode) {
  ASSERT_TRUE(startClean());
  const struct {
    int modify;
    LUM_MMS_EResourcePermissions mode;
    int checked; // the button checked
  } cases[] = {
      {0, LUM_MMS_EResourcePermissions_READ_ONLY, Add::ID_READONLY},
      {1, LUM_MMS_EResourcePermissions_READ_ONLY, Add::ID_READONLY},
      {1, LUM_MMS_EResourcePermissions_READ_WRITE, Add::ID_READWRITE},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.modify * 10 + int(c.mode));
    Add dialog(m_window);
    // All values are set before DoModal(), since the test looks at what the dialog makes of them
    // on opening.
    dialog.setModifyMode(c.modify);
    dialog.setShareName("Team");
    dialog.setFolderPath("/srv/team");
    dialog.setAccessMode(c.mode);
    UINT readOnly = 0, readWrite = 0;
    // The buttons are read inside the script because the dialog's controls are gone once DoModal()
    // returns.
    guitest::ModalScript script({[&](HWND d) {
      readOnly = ::IsDlgButtonChecked(d, Add::ID_READONLY);
      readWrite = ::IsDlgButtonChecked(d, Add::ID_READWRITE);
      guitest::pressButton(d, IDCANCEL);
    }});
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    // Both buttons are checked against the case, so a dialog with both or neither of them marked
    // fails too.
    EXPECT_EQ(c.checked == Add::ID_READONLY ? BST_CHECKED : BST_UNCHECKED, readOnly);
    EXPECT_EQ(c.checked == Add::ID_READWRITE ? BST_CHECKED : BST_UNCHECKED, readWrite);
  }
}

// The pictures: the manager with three shares (one read-write on another drive), and the add
// dialog once a folder is chosen.
TEST_F(SharedFolders, ThePictures) {
  ASSERT_TRUE(startClean());
  m_resources.share(1, LUM_MMS_ENetworkShareType_FOLDER, "Documents", "/home/ann/Documents");
  // The reference leads to the record held by the fake, so the mode and drive set through it are
  // what the manager finds when it opens below.
  LUM_MMS_TSharedResource &music = m_resources.share(2, LUM_MMS_ENetworkShareType_FOLDER, "Music", "/srv/music");
  music.ePermissions = LUM_MMS_EResourcePermissions_READ_WRITE;
  huxtest::copyWide(music.wszDefaultDrive, LUM_MMS_RESOURCE_DRIVE_MAX + 1, "H:");
  m_resources.share(3, LUM_MMS_ENetworkShareType_FOLDER, "Projects", "/srv/projects");
  m_window->SendMessage(WM_COMMAND, 3284, 0); // as the Manage menu opens it
  pump();
  ASSERT_TRUE(Manager::isOpen());
  Manager *manager = Manager::getInstance();
  maintest::expectClientGolden(*manager, "dialog_shared_folders");
  maintest::DialogScript script({maintest::on<Add>(kAdd, [&](Add &d) {
    d.takeFolder("/srv/team");
    maintest::expectClientGolden(d, "dialog_add_shared_folder");
    guitest::pressButton(d, IDCANCEL);
  })});
  guitest::pressButton(*manager, Manager::ID_ADD);
  EXPECT_TRUE(script.finished());
}

} // namespace
