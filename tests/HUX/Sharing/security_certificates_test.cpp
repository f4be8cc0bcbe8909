// The certificate browser (its rows, buttons and posts, the remove question and the details),
// the generate-certificate dialog (which names it accepts and how it cleans them) and the
// certificate file dialog (listed while open, closed from outside).
#include "SecurityTest.h"

#include "CfrmCertificateViewer.h"
#include "CfrmNewCertificateDlg.h"
#include "DialogFakes.h"
#include "FakeGui.h"
#include "NEB_CDialogBase.h"
#include "NEB_COpenCertificateDlg.h"
#include "TempDir.h"

#include <commdlg.h>

#include <fstream>
#include <memory>

using maintest::DialogScript;
using maintest::PeersFixture;
using sectest::EnvScope;
using sectest::RecordingManager;

namespace {

using Viewer = CfrmCertificateViewer;

// Fixture for the browser tests: open() builds the viewer around a recording manager, fill() lists
// three certificates, select() changes the selection, and rows(), enabled() and posted() read back
// what came of it.
class CertificateBrowser : public PeersFixture {
protected:
  // The viewer was given a raw pointer to the manager, so it goes first, then the manager, and the
  // base fixture last because the viewer also uses its engine.
  void TearDown() override {
    m_viewer.reset();
    m_manager.reset();
    PeersFixture::TearDown();
  }
  // Call it once per test: a second call would replace the manager while the earlier viewer still
  // points at it. The reference returned is valid until TearDown.
  Viewer &open() {
    m_manager = std::make_unique<RecordingManager>();
    m_viewer = std::make_unique<Viewer>(CWnd::FromHandle(::GetDesktopWindow()), m_manager.get(),
                                        CUIScheme::getInstance(), m_engine);
    m_viewer->ShowWindow(SW_SHOW);
    pump();
    return *m_viewer;
  }
  // The last argument is the first of sixteen rising fingerprint bytes, so 0x20 shows as 2021-2223
  // up to 2E2F. The UIDs mix letter cases for the lookup tests, and the third name carries a line
  // break and a ^b to test how names are made plain.
  void fill(Viewer &viewer) {
    const LUM_MMS_TCertificateInfo infos[] = {sectest::certificate("Carol", "carol-pc", "U-CAROL", 0x20),
                                              sectest::certificate("Dave", "dave-pc", "U-Dave", 0x30),
                                              sectest::certificate("Erin\n^bX", "erin-pc", "u-erin", 0x40)};
    viewer.RefreshCertificateList(3, infos);
  }
  // Only the selected bit of the one row is touched, so a second call adds a row to the selection
  // instead of replacing it.
  static void select(Viewer &viewer, int row, bool selected = true) {
    LVITEM item{};
    item.stateMask = LVIS_SELECTED;
    item.state = selected ? LVIS_SELECTED : 0;
    viewer.list().SendMessage(LVM_SETITEMSTATE, WPARAM(row), LPARAM(&item));
  }
  // A button id that does not exist also reads as disabled, so an EXPECT_FALSE on this alone does
  // not prove that the button is there.
  static bool enabled(Viewer &viewer, int id) { return ::IsWindowEnabled(::GetDlgItem(viewer.GetSafeHwnd(), id)) != 0; }
  // One string per row in list order, its four columns joined by " | ", so that a whole list can
  // be compared at once.
  static std::vector<std::string> rows(Viewer &viewer) {
    std::vector<std::string> out;
    for (int row = 0; row < viewer.list().GetItemCount(); ++row) {
      std::string line;
      // Text is read from columns 1 to 4; column 0 is left out of the comparison.
      for (int column = 1; column <= 4; ++column) {
        char text[256] = {};
        LVITEMA item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof text - 1;
        viewer.list().SendMessage(LVM_GETITEMTEXTA, WPARAM(row), LPARAM(&item));
        line += (column > 1 ? " | " : "") + std::string(text);
      }
      out.push_back(line);
    }
    return out;
  }
  // Hands back the wParam of each post since the last call, in order. Pending messages are pumped
  // first so that nothing still queued is missed.
  std::vector<WPARAM> posted() {
    pump();
    std::vector<WPARAM> out;
    for (const sectest::Post &post : m_manager->posts) {
      // Each post must carry the manager's own command message and no lParam; the command id in
      // wParam is all that tells them apart.
      EXPECT_EQ(m_manager->certViewerCommand(), post.message);
      EXPECT_EQ(0, post.lParam);
      out.push_back(post.wParam);
    }
    // Cleared so that the next call reports new posts only.
    m_manager->posts.clear();
    return out;
  }

  // Declared before the viewer, so that even without TearDown the members' reverse destruction
  // would end the viewer first.
  std::unique_ptr<RecordingManager> m_manager;
  std::unique_ptr<Viewer> m_viewer;
};

// The rows as the service lists the certificates: names made plain, fingerprint and expiry in
// the shared formats, the certificate picture on each.
TEST_F(CertificateBrowser, RowsShowEachCertificate) {
  // The expected rows hold a clock time and a month-first date, so zone and locale are fixed;
  // otherwise the result would depend on the machine.
  EnvScope zone("TZ", "UTC0"), locale("LC_ALL", "en_US.UTF-8");
  ASSERT_TRUE(startClean());
  Viewer &viewer = open();
  char title[64] = {};
  ::GetWindowTextA(viewer.GetSafeHwnd(), title, sizeof title);
  EXPECT_EQ("Security Certificate Browser", std::string(title));
  fill(viewer);
  // The line break in the third name is gone while its ^b stays as plain text: "Erin\n^bX" shows
  // as "Erin^bX".
  EXPECT_EQ((std::vector<std::string>{
                "Carol | carol-pc | 2021-2223-2425-2627-2829-2A2B-2C2D-2E2F | 03/14/2027 4:05 PM",
                "Dave | dave-pc | 3031-3233-3435-3637-3839-3A3B-3C3D-3E3F | 03/14/2027 4:05 PM",
                "Erin^bX | erin-pc | 4041-4243-4445-4647-4849-4A4B-4C4D-4E4F | 03/14/2027 4:05 PM"}),
            rows(viewer));
  LVITEM item{};
  item.mask = LVIF_IMAGE;
  item.iItem = 1;
  viewer.list().SendMessage(LVM_GETITEM, 0, LPARAM(&item));
  // Compared with the scheme's own index for the picture, so the test does not depend on the order
  // of the images.
  EXPECT_EQ(CUIScheme::getInstance()->getStatusIndex(TEXT("certificate")), item.iImage);
  EXPECT_FALSE(enabled(viewer, Viewer::ID_VIEW));
  EXPECT_FALSE(enabled(viewer, Viewer::ID_REMOVE));
  EXPECT_TRUE(enabled(viewer, Viewer::ID_MY_CERTIFICATE));
  // With no row selected there is no UID to give, and the answer is null, not an empty string.
  EXPECT_EQ(nullptr, viewer.getSelectedCertificate());
}

// View needs exactly one row, Remove at least one; a refresh clears the selection.
TEST_F(CertificateBrowser, ButtonsFollowTheSelection) {
  ASSERT_TRUE(startClean());
  Viewer &viewer = open();
  fill(viewer);
  select(viewer, 1);
  EXPECT_TRUE(enabled(viewer, Viewer::ID_VIEW));
  EXPECT_TRUE(enabled(viewer, Viewer::ID_REMOVE));
  EXPECT_EQ("U-Dave", std::string(viewer.getSelectedCertificate()));
  // Row 1 stays selected, so two rows are now chosen: View goes off, Remove stays on, and the
  // single-certificate getter answers null although there is a selection.
  select(viewer, 2);
  EXPECT_FALSE(enabled(viewer, Viewer::ID_VIEW));
  EXPECT_TRUE(enabled(viewer, Viewer::ID_REMOVE));
  EXPECT_EQ(nullptr, viewer.getSelectedCertificate());
  CStringList uids;
  viewer.getSelectedCertificates(uids);
  ASSERT_EQ(2, uids.GetCount());
  // The UIDs come in row order and in the letter case they were listed with.
  EXPECT_EQ("U-Dave", std::string(uids.GetHead()));
  EXPECT_EQ("u-erin", std::string(uids.GetTail()));
  // Refilling with the same three certificates must not bring the old selection back.
  fill(viewer);
  EXPECT_FALSE(enabled(viewer, Viewer::ID_REMOVE));
  EXPECT_FALSE(enabled(viewer, Viewer::ID_VIEW));
  EXPECT_EQ(0, int(viewer.list().SendMessage(LVM_GETSELECTEDCOUNT)));
  // The buttons must still follow the selection after a refresh.
  select(viewer, 0);
  EXPECT_TRUE(enabled(viewer, Viewer::ID_REMOVE));
}

// Every button posts its id, the Delete key posts Remove and closing posts Close; the window
// itself does nothing with them.
TEST_F(CertificateBrowser, CommandsArePostedToTheManager) {
  ASSERT_TRUE(startClean());
  Viewer &viewer = open();
  fill(viewer);
  select(viewer, 0);
  select(viewer, 1);
  for (int id : {Viewer::ID_VIEW, Viewer::ID_REMOVE, Viewer::ID_MY_CERTIFICATE, Viewer::ID_REFRESH, Viewer::ID_CLOSE})
    guitest::pressButton(viewer.GetSafeHwnd(), id);
  // Posts keep the order of the presses, which ties each id to its number: View 2144, Remove 2141,
  // My Certificate 2140, Refresh 2143, Close 2142.
  EXPECT_EQ((std::vector<WPARAM>{2144, 2141, 2140, 2143, 2142}), posted());
  // The key goes to the list control, not to the viewer window.
  viewer.list().SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ((std::vector<WPARAM>{2141}), posted());
  viewer.SendMessage(WM_CLOSE);
  viewer.SendMessage(WM_COMMAND, IDCANCEL, 0);
  // WM_CLOSE is turned into the Close id 2142, while IDCANCEL is passed on under its own value, 2.
  EXPECT_EQ((std::vector<WPARAM>{2142, 2}), posted());
  EXPECT_TRUE(::IsWindowVisible(viewer.GetSafeHwnd()));
  EXPECT_EQ(3, viewer.list().GetItemCount());
}

// The remove question names the row's certificate; a UID in another letter case finds its row.
TEST_F(CertificateBrowser, RemovingAsksFirstAndFindsTheRowInAnyCase) {
  ASSERT_TRUE(startClean());
  Viewer &viewer = open();
  fill(viewer);
  // The reply to the yes/no box has to be set before the call that asks.
  m_yesNoAnswer = IDNO;
  EXPECT_FALSE(viewer.confirmRemoveCertificate("u-carol"));
  m_yesNoAnswer = IDYES;
  EXPECT_TRUE(viewer.confirmRemoveCertificate("U-DAVE"));
  // An unknown UID is refused without a question: the prepared answer is still Yes, yet only two
  // boxes are seen below.
  EXPECT_FALSE(viewer.confirmRemoveCertificate("U-NOBODY"));
  std::vector<std::string> seen;
  for (const maintest::Box &box : boxes())
    seen.push_back(box.caption + "|" + box.text);
  EXPECT_EQ((std::vector<std::string>{"Remove Certificate|Are you sure that you want to remove the certificate of Carol?",
                                      "Remove Certificate|Are you sure that you want to remove the certificate of Dave?"}),
            seen);
  // The row about to be removed is selected first, so that its removal also has to switch Remove
  // off.
  select(viewer, 1);
  EXPECT_TRUE(viewer.removeCertificateItem("u-dave"));
  // The row is already gone, so the second removal finds nothing and answers false.
  EXPECT_FALSE(viewer.removeCertificateItem("u-dave"));
  EXPECT_EQ(2, viewer.list().GetItemCount());
  EXPECT_FALSE(enabled(viewer, Viewer::ID_REMOVE));
  // Cut to the lengths of the two names, 5 and 7 characters, which shows that Dave's row went and
  // the others kept their order.
  EXPECT_EQ((std::vector<std::string>{"Carol", "Erin^bX"}),
            (std::vector<std::string>{rows(viewer)[0].substr(0, 5), rows(viewer)[1].substr(0, 7)}));
}

// The details of a row: its columns in a dialog of their own, the name shown literally.
TEST_F(CertificateBrowser, DetailsShowTheRowsColumns) {
  EnvScope zone("TZ", "UTC0"), locale("LC_ALL", "en_US.UTF-8");
  ASSERT_TRUE(startClean());
  Viewer &viewer = open();
  fill(viewer);
  // The client's dialogs answer from the script and print what they show.
  recordCallsAndBoxes();
  fakegui::answer("NEB_CDialog", 1);
  // An unknown UID opens no dialog: the calls checked below hold one text and one DoModal, both
  // for Erin.
  viewer.ViewCertificate("U-NOBODY");
  viewer.ViewCertificate("U-EriN");
  std::vector<std::string> shown;
  for (const std::string &line : calls())
    if (line.rfind("gui NEB_CDialog::", 0) == 0)
      shown.push_back(line);
  // In the text the caret of the name is doubled, Erin^^bX, so that it is not taken for the ^b
  // markup around the labels; the title takes the name as it is.
  EXPECT_EQ((std::vector<std::string>{"gui NEB_CDialog::text ^bCertificate Name:^b Erin^^bX|^bDevice Name:^b erin-pc|"
                                      "^bFingerprint:^b 4041-4243-4445-4647-4849-4A4B-4C4D-4E4F|"
                                      "^bExpiry Date:^b 03/14/2027 4:05 PM",
                                      "gui NEB_CDialog::DoModal Erin^bX [OK=1] -> 1"}),
            shown);
}

TEST_F(CertificateBrowser, Golden) {
  EnvScope zone("TZ", "UTC0"), locale("LC_ALL", "en_US.UTF-8");
  ASSERT_TRUE(startClean());
  Viewer &viewer = open();
  fill(viewer);
  // One selected row puts both View and Remove into their enabled state for the picture.
  select(viewer, 1);
  maintest::expectClientGolden(viewer.GetSafeHwnd(), "security_certificate_browser");
}

using NewCertificate = PeersFixture;

// Which names make a certificate and what the dialog hands back for them.
TEST_F(NewCertificate, NamesAreCleanedNotRefused) {
  // Blanks at the ends are trimmed but inner ones stay, and a tab is dropped without leaving a
  // blank: "  Anna\tB  Smith  " gives "AnnaB  Smith". Multi-byte letters must come back byte for
  // byte, while the pairs around the x vanish.
  const struct {
    const char *typed;
    bool visible;
    const char *cleaned;
  } cases[] = {
      {"   ", false, ""},
      {"", false, ""},
      {"\t\x7f", false, ""},
      {"  Anna\tB  Smith  ", true, "AnnaB  Smith"},
      {"Jos\xC3\xA9", true, "Jos\xC3\xA9"},
      {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2", true,
       "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2"},
      {"\xC2\x85x\xC2\x9F", true, "x"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.visible, CfrmNewCertificateDlg::hasVisibleCharacter(c.typed)) << c.typed;
    EXPECT_EQ(c.cleaned, std::string(CfrmNewCertificateDlg::cleanName(c.typed))) << c.typed;
  }
}

// The dialog as the user fills it: Generate follows both names, a 61st character cannot be
// typed, and Generate hands back the cleaned names.
TEST_F(NewCertificate, GenerateFollowsBothNamesAndReturnsThemCleaned) {
  ASSERT_TRUE(startClean());
  // The canned answer is switched off so that the script can work the real dialog; it has to be
  // switched on again after DoModal.
  fakegui::answerNewCertificate(false);
  CfrmNewCertificateDlg dialog(1, CUIScheme::getInstance(), m_window);
  dialog.m_strDeviceName = "  laptop ";
  const int user = CfrmNewCertificateDlg::ID_USER_NAME;
  auto generate = [](HWND h) { return ::IsWindowEnabled(::GetDlgItem(h, IDOK)) != 0; };
  std::vector<bool> states;
  std::string typedLong;
  DialogScript script({{"Generate Security Certificate", [&](HWND h) {
                          // The device name is already filled in, so Generate is off here only for
                          // want of a user name.
                          states.push_back(generate(h));
                          dialogtest::setText(h, user, "   ");
                          states.push_back(generate(h));
                          guitest::pressButton(h, IDOK); // disabled: nothing happens
                          ::SetFocus(::GetDlgItem(h, user));
                          // Typed as single characters because an edit control's limit holds for
                          // typing, not for text set by a program. The field already holds three
                          // blanks, so 57 fit and the last four are refused.
                          for (int i = 0; i < 61; ++i)
                            ::SendMessageW(::GetDlgItem(h, user), WM_CHAR, WPARAM(u'\u00e9'), 1);
                          typedLong = dialogtest::itemText(h, user);
                          dialogtest::setText(h, user, " \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\tJos\xC3\xA9 ");
                          states.push_back(generate(h));
                          guitest::pressButton(h, IDOK);
                        }}});
  const INT_PTR result = dialog.DoModal();
  fakegui::answerNewCertificate(true);
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(IDOK, result);
  EXPECT_EQ((std::vector<bool>{false, false, true}), states);
  // Counted in UTF-16 units: in UTF-8 the same text takes 3 + 57 * 2 = 117 bytes.
  EXPECT_EQ(60u, win32::toUtf16(typedLong).size()) << "three blanks and 57 of the 61 typed";
  EXPECT_EQ("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBDJos\xC3\xA9", std::string(dialog.m_strUserName));
  EXPECT_EQ("laptop", std::string(dialog.m_strDeviceName));
}

TEST_F(NewCertificate, Golden) {
  ASSERT_TRUE(startClean());
  fakegui::answerNewCertificate(false);
  CfrmNewCertificateDlg dialog(1, CUIScheme::getInstance(), m_window);
  dialog.m_strDeviceName = "laptop";
  DialogScript script({{"Generate Security Certificate", [&](HWND h) {
                          dialogtest::setText(h, CfrmNewCertificateDlg::ID_USER_NAME, "Anna Berg");
                          // The picture is taken inside the script, since the window exists only
                          // while DoModal runs; Cancel then ends it.
                          maintest::expectClientGolden(h, "security_new_certificate");
                          guitest::pressButton(h, IDCANCEL);
                        }}});
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  fakegui::answerNewCertificate(true);
  EXPECT_TRUE(script.finished());
}

using CertificateFile = PeersFixture;

// Compares handles without using the window, so it can also be asked about one that has already
// closed. The cast is only for walking the list; nothing in it is changed.
bool listed(CAppEngine *engine, HWND window) {
  CList<HWND, HWND> &open = const_cast<CList<HWND, HWND> &>(engine->getOpenWindows());
  for (POSITION at = open.GetHeadPosition(); at != nullptr;)
    if (open.GetNext(at) == window)
      return true;
  return false;
}

// Listed in the engine's open windows while open; close() ends it with 3 and it is gone from
// the list; close() on a dialog that is not open does nothing.
TEST_F(CertificateFile, ClosedFromOutsideItAnswersThree) {
  ASSERT_TRUE(startClean());
  NEB_COpenCertificateDlg dialog(TRUE, CString(), CString(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                                 "Certificate Files (*.cer)|*.cer||", m_window, 77, 7, m_engine);
  dialog.m_strTitle = "Locate Certificate";
  dialog.close();
  EXPECT_EQ(nullptr, dialog.getFrameWindow());
  HWND frame = nullptr;
  bool wasListed = false;
  DialogScript script({{"Locate Certificate", [&](HWND h) {
                          // Kept while the dialog is open, because getFrameWindow() answers null
                          // again once it has ended.
                          frame = dialog.getFrameWindow();
                          wasListed = listed(m_engine, h);
                          dialog.close();
                        }}});
  // 3 differs from both IDOK (1) and IDCANCEL (2), so a caller can tell a dialog closed from
  // outside from one the user cancelled.
  EXPECT_EQ(3, dialog.DoModal());
  EXPECT_TRUE(script.finished());
  EXPECT_NE(nullptr, frame);
  EXPECT_TRUE(wasListed);
  EXPECT_FALSE(listed(m_engine, frame));
  EXPECT_EQ(nullptr, dialog.getFrameWindow());
  EXPECT_EQ(77u, dialog.getTransaction());
  // Closing must do nothing after the dialog has ended, just as it did before it was opened.
  dialog.close();
}

// Cancel still answers 2, and the chosen file's path comes back with OK.
TEST_F(CertificateFile, OkAndCancelAnswerAsTheFileDialog) {
  ASSERT_TRUE(startClean());
  testsupport::TempDir folder;
  // The file is really created, in a block that closes it at once, because OFN_FILEMUSTEXIST
  // demands an existing file for OK.
  const std::string path = folder.str() + "/peer.cer";
  { std::ofstream(path) << "x"; }
  for (const char *answer : {"cancel", "ok"}) {
    NEB_COpenCertificateDlg dialog(TRUE, CString(), CString(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                                   "Certificate Files (*.cer)|*.cer||", m_window, 5, 7, m_engine);
    dialog.m_strTitle = "Locate Certificate";
    dialog.m_strInitialFolder = folder.str().c_str();
    const bool ok = std::string(answer) == "ok";
    // For "ok" the full path is typed into the file name field first; for "cancel" the field is
    // left alone.
    DialogScript script({{"Locate Certificate", [&](HWND h) {
                            if (ok)
                              dialogtest::setText(h, edt1, path);
                            guitest::pressButton(h, ok ? IDOK : IDCANCEL);
                          }}});
    EXPECT_EQ(ok ? IDOK : IDCANCEL, dialog.DoModal()) << answer;
    // The path is checked only after OK, as a cancelled dialog has no chosen file to report.
    if (ok) {
      EXPECT_EQ(path, std::string(dialog.GetPathName()));
    }
    EXPECT_EQ(nullptr, dialog.getFrameWindow());
  }
}

} // namespace
