// The Printer Sharing window as the engine opens it, with the real printer sharing service over
// the fake middleware: its filter, what drops add and what they refuse, what Print hands the
// engine (seen in the request the service sends the owner), Enter and Escape, and its picture.
#include "SharedFilesTest.h"

#include "CfrmSharedPrinter.h"
#include "NEB_CListCtrl.h"
#include "PSS_Messages.h"

#include "LUM_CApp.h"

namespace {

using Texts = std::vector<std::string>;

class SharedPrinterWindow : public sharedtest::SharedFilesFixture {
protected:
  // The window of a print action with the owner, as the engine opens it.
  CfrmSharedPrinter *open(LUM_VREN_HUid owner, const std::string &name = "Bert") {
    auto *action = new CUserAction;
    action->m_nType = 4;
    action->m_users.AddTail(user(name, owner));
    m_engine->performUserAction(action);
    pump();
    HWND found = ::FindWindowA(nullptr, "Printer Sharing");
    return found != nullptr ? dynamic_cast<CfrmSharedPrinter *>(CWnd::FromHandlePermanent(found)) : nullptr;
  }
  static void drop(CfrmSharedPrinter *window, const std::vector<std::string> &paths) {
    std::vector<std::u16string> wide;
    for (const std::string &path : paths)
      wide.push_back(win32::toUtf16(path));
    window->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(shell::makeDrop(wide, POINT{50, 50})), 0);
    pump();
  }
  static Texts rows(CfrmSharedPrinter *window) { return maintest::listRows(*window->filesList()); }
  // The names of the print requests the service sent the owner, request by request.
  std::vector<Texts> printRequests(LUM_VREN_HUid owner) {
    std::vector<Texts> found;
    for (const auto &sent : m_fake->sentTo(owner)) {
      if (sent.destination != LUM_VREN_EServiceIds_PSS)
        continue;
      LUM_CMessage message = sharedtest::messageOf(sent.bytes);
      int type = -1;
      PSS_TRequest request;
      if (PSS_readType(message, type) == 0 && type == PSS_EMsgType_REQUEST && PSS_readRequest(message, request) == 0) {
        found.emplace_back();
        for (const LUM_CString &name : request.names)
          found.back().push_back(sharedtest::utf8(name));
      }
    }
    return found;
  }
  static std::string application() {
    LUM_CString name;
    LUM_CApp::getInstance()->getAppName(name);
    return sharedtest::utf8(name);
  }
};

TEST_F(SharedPrinterWindow, TheFilterIsMadeOfThePrintableTypes) {
  CList<CString, LPCTSTR> types;
  types.AddTail(".txt");
  types.AddTail(".pdf");
  EXPECT_EQ("Marvane Printable (*.txt;*.pdf;)|*.txt;*.pdf;|*.txt(*.txt)|*.txt|*.pdf(*.pdf)|*.pdf||",
            std::string(CfrmSharedPrinter::fileFilter(types, "Marvane")));
  types.RemoveAll();
  EXPECT_EQ("All Files (*.*)|*.*||", std::string(CfrmSharedPrinter::fileFilter(types, "Marvane")));
}

// A folder adds nothing and says nothing; a file the owner cannot print is refused with its
// message and the files around it are added; the sixth file is refused with the limit message
// and ends its drop.
TEST_F(SharedPrinterWindow, DropsAddPrintableFilesUpToFive) {
  ASSERT_TRUE(startRecording());
  CfrmSharedPrinter *window = open(901);
  ASSERT_NE(nullptr, window);
  makeFile("folder/inner.txt");
  drop(window, {(m_dir.path() / "folder").string()});
  EXPECT_TRUE(rows(window).empty());
  EXPECT_TRUE(boxTexts().empty());
  EXPECT_FALSE(enabled(window, CfrmSharedPrinter::ID_PRINT));

  drop(window, {makeFile("a.txt"), makeFile("b.xyz"), makeFile("c.pdf")});
  EXPECT_EQ((Texts{"a.txt", "c.pdf"}), rows(window));
  EXPECT_EQ((std::vector<std::string>{"Printer Sharing | The file (b.xyz) is not a file that " + application() +
                                      " can print."}),
            boxTexts());
  clearCalls();
  drop(window, {makeFile("d.txt"), makeFile("e.txt"), makeFile("f.doc"), makeFile("g.txt"), makeFile("h.xyz")});
  EXPECT_EQ((Texts{"a.txt", "c.pdf", "d.txt", "e.txt", "f.doc"}), rows(window));
  EXPECT_EQ((std::vector<std::string>{"Maximum Items Reached | The maximum number of items has been reached (5). "
                                      "Some items will not be added."}),
            boxTexts())
      << "h.xyz after the refusal is not tried";
  EXPECT_FALSE(enabled(window, CfrmSharedPrinter::ID_ADD_FILES));
  EXPECT_TRUE(enabled(window, CfrmSharedPrinter::ID_PRINT));
}

// A name listed already: the printable check runs first (it passes), then the duplicate message;
// the files after it are still added.
TEST_F(SharedPrinterWindow, ANameTwiceIsRefusedAfterThePrintableCheck) {
  ASSERT_TRUE(startRecording());
  CfrmSharedPrinter *window = open(901);
  ASSERT_NE(nullptr, window);
  drop(window, {makeFile("one/r.txt"), makeFile("two/r.txt"), makeFile("two/s.txt")});
  EXPECT_EQ((Texts{"r.txt", "s.txt"}), rows(window));
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("Duplicate Name - The item (r.txt) was not added.", boxes()[0].text);
}

// Print hands the engine a print action with the owner and the paths in list order; the
// service asks the owner for those files and the window closes. Escape does nothing and Enter
// prints.
TEST_F(SharedPrinterWindow, EnterPrintsThePathsInOrderAndEscapeDoesNothing) {
  ASSERT_TRUE(startRecording());
  mmstest::PeerInfo info = person("Bert");
  info.printerSharing = true;
  const LUM_VREN_HUid bert = peer(info);
  ASSERT_TRUE(waitForUser(bert));
  CfrmSharedPrinter *window = open(bert);
  ASSERT_NE(nullptr, window);
  drop(window, {makeFile("c.txt"), makeFile("a.pdf")});
  drop(window, {makeFile("sub/b.txt")});
  HWND handle = window->GetSafeHwnd();
  auto key = [&](WPARAM vk) {
    MSG msg{handle, WM_KEYDOWN, vk, 0, 0, {}};
    ::IsDialogMessage(handle, &msg);
    pump();
  };
  key(VK_ESCAPE);
  ASSERT_TRUE(::IsWindow(handle));
  EXPECT_TRUE(printRequests(bert).empty());
  key(VK_RETURN);
  EXPECT_FALSE(::IsWindow(handle));
  ASSERT_TRUE(pumpUntil([&] { return printRequests(bert).size() == 1; }));
  EXPECT_EQ((Texts{"c.txt", "a.pdf", "b.txt"}), printRequests(bert)[0]);
  EXPECT_NE("", std::string(static_cast<const TCHAR *>(
                    section("WinPos").getPreference(TEXT("PSWndWidth"), LUM_CString(""), false))));
}

// With security installed and the owner not authenticated, the engine drops the request and asks
// to authenticate; the window stays open with its files to print once that is done.
TEST_F(SharedPrinterWindow, AnOwnerToAuthenticateKeepsTheWindowOpen) {
  m_fake->provider = true;
  ASSERT_TRUE(startRecording());
  mmstest::PeerInfo info = person("Bert");
  info.trusts = false;
  const LUM_VREN_HUid bert = peer(info, true, false, "Bert");
  ASSERT_TRUE(waitForUser(bert));
  ASSERT_TRUE(m_engine->isUserSecure(int(bert)));
  auto *window = new CfrmSharedPrinter(m_engine, CUIScheme::getInstance(), nullptr);
  ASSERT_TRUE(window->create(user("Bert", bert)));
  drop(window, {makeFile("a.txt")});
  HWND handle = window->GetSafeHwnd();
  guitest::pressButton(handle, CfrmSharedPrinter::ID_PRINT);
  pump();
  ASSERT_TRUE(::IsWindow(handle));
  EXPECT_EQ((Texts{"a.txt"}), rows(window));
  EXPECT_TRUE(printRequests(bert).empty());
  window->DestroyWindow();
  pump();
}

TEST_F(SharedPrinterWindow, GoldenWithThreeFiles) {
  ASSERT_TRUE(startRecording());
  CfrmSharedPrinter *window = open(901, "Bert & Co");
  ASSERT_NE(nullptr, window);
  window->MoveWindow(40, 40, 420, 320);
  drop(window, {makeFile("notes.txt"), makeFile("report.pdf"), makeFile("letter.doc")});
  window->ShowWindow(SW_SHOW);
  pump();
  maintest::expectClientGolden(*window, "sharedprinter_three_files");
}

} // namespace
