// "Shared Printers" and "Add Shared Printer" over the main window's engine and the fake resource
// manager: which local printers are offered and in what order, the share name each gives, and
// the manager's requests and statuses.
#include "MainDialogsTest.h"

#include "CfrmSharedPrinterList.h"
#include "CfrmStaticText.h"
#include "DialogFakes.h"
#include "HUX_FakeFacade.h"
#include "frmSharing.h"

using maintest::PeersFixture;
using maintest::Texts;

namespace {

using Select = CfrmSelectPrinter;
using Manager = CfrmSharedPrinterList;

// Works like the fixture for folders, but sets no message box hook of its own and relies on the
// boxes the base fixture records.
class SharedPrinters : public PeersFixture {
protected:
  void SetUp() override {
    PeersFixture::SetUp();
    useSharingResourceManager(&m_resources);
  }
  void TearDown() override {
    // The manager is closed through its own button while the fake is still registered; the fake is
    // a member here and must be unregistered before it goes away.
    if (Manager::isOpen())
      guitest::pressButton(*Manager::getInstance(), Manager::ID_CLOSE);
    useSharingResourceManager(nullptr);
    PeersFixture::TearDown();
  }
  std::vector<std::string> boxTexts() {
    std::vector<std::string> out;
    for (const maintest::Box &box : boxes())
      out.push_back(box.caption + "|" + box.text);
    return out;
  }
  void status(unsigned int transaction, unsigned int resource, LUM_MMS_EShareRequestType type,
              LUM_MMS_EShareRequestStatus result) {
    // Allocated on the heap since the posted message is handled only later, in pump(). The pointer
    // travels with the message and is not deleted here.
    auto *record = new CShareRequestStatusRecord;
    record->m_hTransaction = transaction;
    record->m_hResource = resource;
    record->m_eShareType = LUM_MMS_ENetworkShareType_PRINTER;
    record->m_eRequestType = type;
    record->m_eStatus = result;
    ::PostMessage(m_engine->GetSafeHwnd(), WM_USER, WPARAM(record), 0);
    pump();
  }
  huxtest::FakeResourceManager m_resources;
};

// A copy of what the dialog shows at one moment, held in plain values so it can be checked after
// the dialog is gone.
struct Choice {
  std::string printer, name;
  bool locked = false, share = false;
};

Choice choice(HWND dialog) {
  Choice c;
  CComboBox *list = static_cast<CComboBox *>(CWnd::FromHandle(::GetDlgItem(dialog, Select::ID_PRINTERS)));
  CString text;
  // With nothing selected GetCurSel() gives CB_ERR, which is no index to read text from; printer
  // then stays empty, as the test with no printer left expects.
  if (list->GetCurSel() != CB_ERR)
    list->GetLBText(list->GetCurSel(), text);
  c.printer = text;
  c.name = dialogtest::itemText(dialog, Select::ID_NAME);
  c.locked = (::GetWindowLong(::GetDlgItem(dialog, Select::ID_NAME), GWL_STYLE) & ES_READONLY) != 0;
  c.share = ::IsWindowEnabled(::GetDlgItem(dialog, IDOK)) != 0;
  return c;
}

// CB_SETCURSEL alone sends no CBN_SELCHANGE, so the notification follows by hand; otherwise the
// name field would keep the previous printer's name.
void pick(HWND dialog, int index) {
  ::SendDlgItemMessage(dialog, Select::ID_PRINTERS, CB_SETCURSEL, WPARAM(index), 0);
  ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(Select::ID_PRINTERS, CBN_SELCHANGE),
                LPARAM(::GetDlgItem(dialog, Select::ID_PRINTERS)));
}

// Printers shared through the system already are left out; the rest in name order whatever
// their case and the service's order; the default chosen first; a system share name locks the
// field, another printer unlocks it and gives its first word.
TEST_F(SharedPrinters, TheDialogOffersTheLocalPrinters) {
  ASSERT_TRUE(startClean());
  const std::string longWord(100, 'w');
  // Added out of name order on purpose. The later arguments are the system share name, whether the
  // printer is shared already, and whether it is the default, so "Gamma" must be missing and "
  // beta ink jet" chosen.
  m_resources.printer("zeta Office");
  m_resources.printer("Alpha Laser", "LASER1");
  m_resources.printer("  beta ink jet", "", false, true);
  m_resources.printer("Gamma", "", true);
  m_resources.printer(longWord + " tail");
  Texts offered;
  Choice first, locked, unlocked, cut;
  Select dialog(m_window);
  guitest::ModalScript script({[&](HWND d) {
    CComboBox *list = static_cast<CComboBox *>(CWnd::FromHandle(::GetDlgItem(d, Select::ID_PRINTERS)));
    // The offered names are gathered before a pick is made; the indexes used below follow from
    // their order, 0 for beta, 1 for Alpha, 2 for the long word and 3 for zeta.
    for (int i = 0; i < list->GetCount(); ++i) {
      CString text;
      list->GetLBText(i, text);
      offered.push_back(std::string(text));
    }
    first = choice(d);
    pick(d, 1);
    locked = choice(d);
    // Goes straight from the locked printer to one without a system share name, to show that the
    // lock is lifted and "LASER1" replaced by "zeta".
    pick(d, 3);
    unlocked = choice(d);
    // Picked last so that OK closes the dialog on the long name, and its getters can be checked
    // afterwards.
    pick(d, 2);
    cut = choice(d);
    guitest::pressButton(d, IDOK);
  }});
  EXPECT_EQ(IDOK, dialog.DoModal());
    // Leading blanks count in the order, as in the name.
  EXPECT_EQ((Texts{"  beta ink jet", "Alpha Laser", longWord + " tail", "zeta Office"}), offered);
  EXPECT_EQ("  beta ink jet", first.printer);
  EXPECT_EQ("beta", first.name);
  EXPECT_FALSE(first.locked);
  EXPECT_EQ("LASER1", locked.name);
  EXPECT_TRUE(locked.locked);
  EXPECT_EQ("zeta", unlocked.name);
  EXPECT_FALSE(unlocked.locked);
  // The first word has 100 letters and is cut to 80.
  EXPECT_EQ(std::string(80, 'w'), cut.name);
  // The printer is handed on through getFolderPath() with its full name, uncut, while the share
  // name is the shortened one.
  EXPECT_EQ(longWord + " tail", std::string(dialog.getFolderPath()));
  EXPECT_EQ(std::string(80, 'w'), std::string(dialog.getShareName()));
}

// The one printer present is shared already, so the list is empty, nothing is selected, and OK
// must be disabled.
TEST_F(SharedPrinters, WithNoPrinterLeftShareStaysDisabled) {
  ASSERT_TRUE(startClean());
  m_resources.printer("Gamma", "", true);
  Choice none;
  Select dialog(m_window);
  guitest::ModalScript script({[&](HWND d) {
    none = choice(d);
    guitest::pressButton(d, IDCANCEL);
  }});
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_EQ("", none.printer);
  EXPECT_FALSE(none.share);
}

// Add through the dialog, the wait and the row; a failed removal status shows its box even with
// no row selected.
TEST_F(SharedPrinters, RequestsAndStatuses) {
  ASSERT_TRUE(startClean());
  m_resources.printer("Office Laser");
  m_resources.share(8, LUM_MMS_ENetworkShareType_PRINTER, "Zed", "Zed Printer");
  m_resources.share(9, LUM_MMS_ENetworkShareType_FOLDER, "Docs", "/srv/docs");
  Manager *manager = Manager::getInstance();
  ASSERT_NE(nullptr, manager);
  pump();
  // Only "Zed" is listed; the folder share "Docs" is held by the same fake but does not belong
  // here.
  ASSERT_EQ(1, manager->list().GetItemCount());
  m_resources.nextTransaction = 40;
  {
    maintest::DialogScript script({maintest::on<Select>("Add Shared Printer", [&](Select &d) {
      guitest::pressButton(d, IDOK);
    })});
    guitest::pressButton(*manager, Manager::ID_ADD);
    EXPECT_TRUE(script.finished());
  }
  // "Office Laser" is the only printer offered, so pressing OK at once sends it with its first
  // word as the share name.
  EXPECT_EQ("sharePrinter Office|Office Laser", m_resources.calls.back());
  ASSERT_TRUE(manager->isWaiting());
  ASSERT_NE(nullptr, manager->progress());
  EXPECT_FALSE(manager->IsWindowEnabled());
  // The fake learns of the new share before any status, since the status brings only handle 10 and
  // the row needs the name.
  m_resources.share(10, LUM_MMS_ENetworkShareType_PRINTER, "Office", "Office Laser");
  status(39, 10, LUM_MMS_EShareRequestType_ADD_SHARE, LUM_MMS_EShareRequestStatus_SUCCESS);
  EXPECT_TRUE(manager->isWaiting());
  status(40, 10, LUM_MMS_EShareRequestType_ADD_SHARE, LUM_MMS_EShareRequestStatus_SUCCESS);
  EXPECT_FALSE(manager->isWaiting());
  EXPECT_TRUE(manager->IsWindowEnabled());
  ASSERT_EQ(2, manager->list().GetItemCount());
  // "Office" goes in before "Zed" by name and is selected, which the Remove press below depends
  // on.
  EXPECT_EQ("Office", std::string(sharinglist::text(manager->list(), 0, 1)));
  EXPECT_TRUE(sharinglist::isSelected(manager->list(), 0));

  guitest::pressButton(*manager, Manager::ID_REMOVE);
  EXPECT_EQ("unshareResource 10", m_resources.calls.back());
  // The selection is taken away while the removal, transaction 41, is still pending, so the
  // failure has to be reported without a row to go by.
  sharinglist::setSelected(manager->list(), 0, false);
  clearBoxes();
  status(41, 10, LUM_MMS_EShareRequestType_REMOVE_SHARE, LUM_MMS_EShareRequestStatus_ERROR);
  EXPECT_EQ((std::vector<std::string>{
                "Remove Shared Printer|An error occurred while trying to remove the shared printer."}),
            boxTexts());
  // A failed removal ends the wait but takes no row away.
  EXPECT_EQ(2, manager->list().GetItemCount());
  EXPECT_FALSE(manager->isWaiting());
}

TEST_F(SharedPrinters, TenPrintersAreTheLimit) {
  ASSERT_TRUE(startClean());
  // Ten printers with handles 20 to 29 fill the limit, so Add must answer with the box and open no
  // dialog.
  for (unsigned i = 0; i < 10; ++i)
    m_resources.share(20 + i, LUM_MMS_ENetworkShareType_PRINTER, "P" + std::to_string(i), "P" + std::to_string(i));
  Manager *manager = Manager::getInstance();
  ASSERT_NE(nullptr, manager);
  guitest::pressButton(*manager, Manager::ID_ADD);
  EXPECT_EQ((std::vector<std::string>{"Add Shared Printer|The maximum number of shared printers has been reached.  "
                                      "You\nmust remove a shared printer before you can add another one."}),
            boxTexts());
  EXPECT_EQ(nullptr, ::FindWindowA(nullptr, "Add Shared Printer"));
}

// The picture of the add dialog: three printers, the default chosen with its first word as name.
TEST_F(SharedPrinters, TheDialogsPicture) {
  ASSERT_TRUE(startClean());
  // The default is not the first by name, as "Colour Ink Jet" sorts before it, so the picture
  // shows that the default decides the choice and not the order.
  m_resources.printer("Office Laser", "", false, true);
  m_resources.printer("Colour Ink Jet", "INK");
  m_resources.printer("Plotter");
  Select dialog(m_window);
  guitest::ModalScript script({[&](HWND d) {
    maintest::expectClientGolden(d, "dialog_add_shared_printer");
    guitest::pressButton(d, IDCANCEL);
  }});
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
}

} // namespace
