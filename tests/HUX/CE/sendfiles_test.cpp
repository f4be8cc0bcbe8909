// The send-files pane as the user sees it. Its behaviour with the real services, the peers played,
// is tested in services/filepanes_peers_test.cpp.
#include "CCESendFilesWnd.h"
#include "CEDirectoryTest.h"
#include "GuiTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using cetest::peerRecord;

CString wide(const std::string &utf8) { return CString(win32::toUtf16(utf8)); }

class SendFiles : public cetest::DirectoryTest {
protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    connect(CCEUserDirectory::instance());
    showOwner();
    docs = home.documentsDir();
    fs::create_directories(docs);
    for (int n = 1; n <= 3; ++n) std::ofstream(docs / ("f" + std::to_string(n) + ".txt")) << "file " << n;
    CCEUIContext::instance().m_strLastFolder = wide(docs.string());
    m_pane = std::make_unique<CCESendFilesWnd>();
    ASSERT_TRUE(m_pane->Create(WS_BORDER, RECT{0, 0, 240, 268}, CWnd::FromHandle(m_owner), 1003));
    m_pane->ShowWindow(SW_SHOW);
    uihost::pump();
  }
  void TearDown() override {
    if (m_pane) m_pane->DestroyWindow();
    m_pane.reset();
    DirectoryTest::TearDown();
  }
  // Chooses the files by name in the dialog Add Files opens (in the last folder).
  void addFiles(const std::vector<std::string> &names) {
    std::string typed;
    for (const std::string &name : names) typed += "\"" + name + "\" ";
    guitest::ModalScript script({[&](HWND dialog) {
      ::SetWindowText(::GetDlgItem(dialog, 1006), wide(typed));
      uihost::pump();
      guitest::pressButton(dialog, IDOK);
    }});
    m_pane->SendMessage(WM_COMMAND, MAKEWPARAM(1021, BN_CLICKED), LPARAM(m_pane->addFilesButton().m_hWnd));
    uihost::pump();
    EXPECT_TRUE(script.finished());
  }

  fs::path docs;
  std::unique_ptr<CCESendFilesWnd> m_pane;
};

// The pane as the user sees it: two recipients, three files and a message.
TEST_F(SendFiles, Golden) {
  arrive(peerRecord(800, u"Anna"));
  arrive(peerRecord(801, u"Bo", LUM_MMS_EUserStatus_AWAY));
  CDWordArray two;
  two.Add(800);
  two.Add(801);
  m_pane->openForUsers(two);
  addFiles({"f1.txt", "f2.txt", "f3.txt"});
  m_pane->messageEdit().SetWindowText(TEXT("The plans"));
  ::SetFocus(nullptr);
  SipShowIM(SIPF_OFF);
  uihost::pump();
  uitest::expectGolden(uihost::captureScreen(), "send_files", true);
}

} // namespace
