// The chat window's tools, transcript saving and copying, images and file sending, as the engine
// opens the window over the real chat and file transfer services and the fake middleware, which
// plays the peers (a peer joins by sending the chat service its acceptance).
#include "CGSI.h"
#include "CHS_Messages.h"
#include "CfrmChat.h"
#include "CfrmChatTranscript.h"
#include "GSI_Text.h"
#include "LUM_CSystem.h"
#include "MainDialogsTest.h"
#include "MmsPeerInfo.h"
#include "TempDir.h"
#include "TestChatTool.h"
#include "ToolRegistry.h"
#include "UiTest.h"
#include "com_runtime.h"
#include <commdlg.h>
#include <shellapi.h>
#include "win32_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using maintest::DialogScript;
using maintest::PeersFixture;

std::string contents(const fs::path &path) {
  // Binary mode keeps line ends as they are on disk, which the byte comparisons below need. A file
  // that cannot be opened reads as an empty string, so a missing file shows up as a mismatch and
  // not as an error here.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A session image's name: "NEB", four upper-case hex digits, then one of the extensions.
bool isSessionImageName(const std::string &name, const std::vector<std::string> &extensions) {
  // The length test comes first so that name[7] exists. In "NEB00A1.bmp" the digits are at 3 to 6,
  // the dot at 7 and the extension starts at 8; a name of exactly eight characters leaves an empty
  // extension.
  if (name.size() < 8 || name.compare(0, 3, "NEB") != 0 || name[7] != '.')
    return false;
  // isxdigit also accepts 'a' to 'f', so the lower-case test rejects those. Both calls need the
  // cast, because a negative char is not a valid argument for them.
  for (size_t i = 3; i < 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::islower(static_cast<unsigned char>(name[i])))
      return false;
  // The comparison is case-sensitive: "JPG" in the list does not match a file ending in "jpg".
  return std::find(extensions.begin(), extensions.end(), name.substr(8)) != extensions.end();
}

// The temporary stream is closed at the end of the statement, so the bytes are on disk when the
// caller goes on. An existing file is truncated; a missing folder is not created.
void put(const fs::path &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Looks for the message as one unbroken run of bytes, so whatever the service puts before or after
// it in the same packet does not matter.
bool contains(const std::vector<unsigned char> &bytes, const LUM_CMessage &message) {
  const std::vector<unsigned char> wanted(message.data(), message.data() + message.size());
  return std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end()) != bytes.end();
}

// A test starts the engine with startClean(), brings peers in with arrive(), opens the window with
// open() and lets peers accept with join(). It then acts through command(), drop() or the window's
// own methods and reads the outcome from the transcript file, the session folder, the recorded
// boxes and the fake's offers. open() sets m_hwnd and m_chat, which the helpers below it use, so
// it has to run before them.
class ChatTools : public PeersFixture {
protected:
  void SetUp() override {
    PeersFixture::SetUp();
    setPreference("CHS", "CHS_PromptForSubject", "0");
  }
  void TearDown() override {
    // A test may have destroyed its window already, or never opened one, so the handle is checked
    // first. The order matters: the window goes while its tools are still registered, and the
    // registry, which the whole program shares, is emptied so that the next test does not inherit
    // this one's tools.
    if (::IsWindow(m_hwnd))
      ::DestroyWindow(m_hwnd);
    ToolRegistry::getInstance()->release();
    PeersFixture::TearDown();
  }
  // The peer announces both the chat and the file transfer service, since the tests send it images
  // and files. Waiting for the engine to know it lets user() look up its display name afterwards.
  LUM_VREN_HUid arrive(const std::string &name) {
    mmstest::PeerInfo info;
    info.friendly = name;
    info.serviceVersions[LUM_VREN_EServiceIds_CHS] = {1, 0};
    info.serviceVersions[LUM_VREN_EServiceIds_FTS] = {1, 0};
    LUM_VREN_HUid huid = peer(info);
    EXPECT_TRUE(waitForUser(huid));
    return huid;
  }
  // The name is the one the engine holds, not the one given to arrive(), so the peer has to be
  // known to the engine by now.
  CUserInfo user(LUM_VREN_HUid huid) {
    CUserInfo info;
    info.m_nUserId = int(huid);
    info.m_strName = m_engine->getUserDisplayName(int(huid));
    return info;
  }
  // The window is found by its title once the queue has been pumped, so the tests work with one
  // chat window at a time. The cast confirms that the handle belongs to a CfrmChat, and the two
  // members are kept for the other helpers and for TearDown().
  CfrmChat &open(const std::vector<LUM_VREN_HUid> &users) {
    CUserInfoList list;
    for (LUM_VREN_HUid huid : users)
      list.AddTail(user(huid));
    m_engine->startChat(list, -2, CString(), 0, 0);
    pump();
    m_hwnd = ::FindWindowA(nullptr, "Chat");
    m_chat = dynamic_cast<CfrmChat *>(CWnd::FromHandlePermanent(m_hwnd));
    EXPECT_NE(m_chat, nullptr);
    return *m_chat;
  }
  // Asks the real chat service for the id behind the window's session handle, so that messages a
  // test builds name the same session. The service allocates the string and the caller has to free
  // it.
  LUM_CString sessionId() {
    LPWSTR id = nullptr;
    EXPECT_EQ(S_OK, m_engine->getGSI()->getCHSService()->getSessionId(m_chat->getSessionHandle(), &id));
    LUM_CString out(id);
    ::CoTaskMemFree(id);
    return out;
  }
  // The peer accepts the invitation: the chat service and the window count it as joined.
  void join(LUM_VREN_HUid huid) {
    // Comparing with the count from before lets several peers join in turn: with Ann in, the count
    // is 1 and Cid's acceptance has to make it 2.
    const int before = m_chat->joinedCount();
    // A peer of this version answers the service's probe: images go to it as files.
    m_fake->deliver(huid, LUM_VREN_EServiceIds_CHS, CHS_writeBare(CHS_EMsgType_PROBE_REPLY, CHS_NO_SESSION));
    // The acceptance has to carry this chat's session id, whereas the probe reply before it
    // belongs to no session.
    m_fake->deliver(huid, LUM_VREN_EServiceIds_CHS, CHS_writeBare(CHS_EMsgType_ACCEPT, sessionId()));
    EXPECT_TRUE(pumpUntil([&] { return m_chat->joinedCount() == before + 1; }));
  }
  void command(UINT id) {
    ::SendMessage(m_hwnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    // SendMessage returns after the handler has run; pumping then deals with what the handler
    // posted, so a test can check the result at once.
    pump();
  }
  // Positions count from zero, and the text keeps its '&' mnemonic, which is why the tests compare
  // with "&Tools".
  std::string menuText(int position) {
    CString text;
    m_chat->menuBar().GetMenuString(UINT(position), text, MF_BYPOSITION);
    return std::string(text);
  }
  std::string lastMenu() { return menuText(int(m_chat->menuBar().GetMenuItemCount()) - 1); }
  bool checked(UINT id) { return (m_chat->menuBar().GetMenuState(id, MF_BYCOMMAND) & MF_CHECKED) != 0; }
  // A tool's window has the base plus the tool's id as its control id, so tool 2 is found at
  // kToolWindowBase + 2 whatever its tab position. The result is null while the tool has no
  // window.
  HWND toolWindow(int tool) { return ::GetDlgItem(m_hwnd, CfrmChat::kToolWindowBase + tool); }
  // Reads the file again on each call, so a result kept from before an action does not show what
  // the action added.
  std::string transcript() { return contents(std::string(m_chat->transcriptPath())); }
  std::string folder() { return std::string(CfrmChatTranscript::folderOf(m_chat->transcriptPath())); }
  std::vector<std::string> boxTexts() {
    std::vector<std::string> texts;
    for (const auto &box : boxes())
      texts.push_back(box.text);
    return texts;
  }
  void drop(const std::vector<std::string> &paths) {
    std::vector<std::u16string> wide;
    for (const std::string &path : paths)
      wide.push_back(win32::toUtf16(path));
    ::SendMessage(m_hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(shell::makeDrop(wide, POINT{50, 50})), 0);
    pump();
  }
  // Save As answered with that path typed into the dialog; the name it proposed.
  std::string saveAs(const std::string &path) {
    std::string proposed;
    // The dialog is modal, so its answer has to be in place before the command below opens it: the
    // callback runs while command() is still waiting. If no dialog comes up, the returned name
    // stays empty.
    DialogScript script({{"Save As", [&](HWND dialog) {
                            char name[512] = {};
                            ::GetDlgItemTextA(dialog, edt1, name, sizeof name - 1);
                            // The proposal is read before the path is typed over it.
                            proposed = name;
                            ::SetDlgItemTextA(dialog, edt1, path.c_str());
                            ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                          reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
                          }}});
    command(CfrmChat::ID_CMD_SAVE_AS);
    return proposed;
  }

  CfrmChat *m_chat = nullptr;
  HWND m_hwnd = nullptr;
  // The test tools write their counts here. As members of the fixture, the logs are still alive
  // when TearDown() releases the registry.
  chattest::ToolLog m_first, m_second;
};

// ---- tools ----

TEST_F(ChatTools, WithoutToolsThereIsNoToolsMenuAndNoTab) {
  // made before the facade exists, the registry finds no whiteboard service and holds no tool
  ToolRegistry::getInstance();
  // From here on the facade exists; the registry made above stays as it was, without tools.
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  CfrmChat &chat = open({ann});
  for (int i = 0; i < int(chat.menuBar().GetMenuItemCount()); ++i)
    EXPECT_NE("&Tools", menuText(i));
  // Neither way of opening a tool, from this side or from a peer, may make a tab for an id that is
  // not registered.
  chat.showTools(1);
  chat.onToolAdded(1);
  EXPECT_EQ(0, chat.toolTabs().GetItemCount());
  EXPECT_FALSE(::IsWindowVisible(chat.toolTabs().GetSafeHwnd()));
}

TEST_F(ChatTools, AToolOpenedHereIsCurrentAnnouncedAndChecked) {
  // The tools are registered before the engine starts and the window opens, since the window's
  // Tools menu is built from the registry. Ids 0 and 2 leave a gap on purpose of the checks below:
  // an id and a position cannot be mistaken for each other.
  ToolRegistry::getInstance()->registerTool(new chattest::TestTool(0, "Test", "&Test Tool", 50700, m_first));
  ToolRegistry::getInstance()->registerTool(new chattest::TestTool(2, "Second", "&Second", 50710, m_second));
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  CfrmChat &chat = open({ann});
  ASSERT_EQ("&Tools", lastMenu());
  CMenu *tools = chat.menuBar().GetSubMenu(int(chat.menuBar().GetMenuItemCount()) - 1);
  ASSERT_NE(nullptr, tools);
  ASSERT_EQ(2u, tools->GetMenuItemCount());
  // A menu item's command is 50500 plus the tool's id and not its position: the second item
  // belongs to tool 2 and is 50502, not 50501.
  EXPECT_EQ(50500u, tools->GetMenuItemID(0));
  EXPECT_EQ(50502u, tools->GetMenuItemID(1));
  join(ann);
  // Forgets what the joining sent, so that the announcement found below must come from
  // showTools().
  m_fake->clearSent();

  chat.showTools(0);
  pump();
  EXPECT_EQ(1, chat.toolTabs().GetItemCount());
  EXPECT_TRUE(::IsWindowVisible(chat.toolTabs().GetSafeHwnd()));
  EXPECT_EQ(0, chat.currentTool());
  EXPECT_EQ("&Test Tool", lastMenu()) << "the tool's menu comes last";
  EXPECT_TRUE(checked(50500));
  EXPECT_TRUE(::IsWindowVisible(toolWindow(0)));
  // The log gets one entry for each time the tool is created: true when it was opened on this
  // side, false when a peer opened it, as for the second tool below.
  EXPECT_EQ(std::vector<bool>{true}, m_first.initiators);
  const LUM_CMessage announced = CHS_writeToolAdded(sessionId(), 0);
  // The sent packets are searched again after each round of messages, because the announcement may
  // leave later than showTools() returns. Both the destination service and the bytes have to fit.
  EXPECT_TRUE(pumpUntil([&] {
    for (const auto &sent : m_fake->sentTo(ann))
      if (sent.destination == LUM_VREN_EServiceIds_CHS && contains(sent.bytes, announced))
        return true;
    return false;
  })) << "the joined peer hears of the tool";

  // A peer opening it again changes nothing; a second tool from a peer gets a tab behind.
  chat.onToolAdded(0);
  chat.showTools(0);
  EXPECT_EQ(1, m_first.created);
  chat.onToolAdded(2);
  EXPECT_EQ(2, chat.toolTabs().GetItemCount());
  // A tool opened by a peer must not take the page from the one in use, so the current tool, the
  // visible window and the last menu all stay with tool 0.
  EXPECT_EQ(0, chat.currentTool());
  EXPECT_EQ(std::vector<bool>{false}, m_second.initiators);
  EXPECT_FALSE(::IsWindowVisible(toolWindow(2)));
  EXPECT_TRUE(checked(50502));
  EXPECT_EQ("&Test Tool", lastMenu());

  ::DestroyWindow(m_hwnd);
  // The counts are read right after the window is destroyed and before TearDown() releases the
  // registry, so they show that the window itself lets its tools go.
  EXPECT_EQ(1, m_first.removed);
  EXPECT_EQ(1, m_first.deleted);
  EXPECT_EQ(1, m_second.deleted);
}

TEST_F(ChatTools, TheToolsMenuAndTheTabsSwitchToolsAndCommandsGoToTheCurrentOne) {
  ToolRegistry::getInstance()->registerTool(new chattest::TestTool(0, "Test", "&Test Tool", 50700, m_first));
  ToolRegistry::getInstance()->registerTool(new chattest::TestTool(2, "Second", "&Second", 50710, m_second));
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  CfrmChat &chat = open({ann});
  command(50500); // the Tools item of a tool not open yet opens it
  ASSERT_TRUE(chat.toolOpen(0));
  chat.onToolAdded(2);
  // Taken with both tools open and one tool menu showing. Switching has to replace that menu, so
  // the count must stay the same.
  const UINT items = chat.menuBar().GetMenuItemCount();

  command(50502);
  EXPECT_EQ(2, chat.currentTool());
  EXPECT_EQ("&Second", lastMenu());
  EXPECT_EQ(items, chat.menuBar().GetMenuItemCount()) << "one tool menu at a time";
  EXPECT_TRUE(::IsWindowVisible(toolWindow(2)));
  EXPECT_FALSE(::IsWindowVisible(toolWindow(0)));
  // Choosing the tool that is already current must not add its menu a second time.
  command(50502);
  EXPECT_EQ(2, chat.currentTool());
  EXPECT_EQ(items, chat.menuBar().GetMenuItemCount());

  // A click on the first tab.
  RECT tab{};
  HWND tabs = chat.toolTabs().GetSafeHwnd();
  // The rectangle comes in the tab control's client coordinates, which mouse messages use as well,
  // so its middle can go into the message unconverted.
  ASSERT_TRUE(::SendMessage(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab)));
  const LPARAM at = MAKELPARAM((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
  ::SendMessage(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::SendMessage(tabs, WM_LBUTTONUP, 0, at);
  pump();
  EXPECT_EQ(0, chat.currentTool());
  EXPECT_EQ("&Test Tool", lastMenu());
  EXPECT_TRUE(::IsWindowVisible(toolWindow(0)));
  EXPECT_FALSE(::IsWindowVisible(toolWindow(2)));

  // A command of the tool's own menu reaches its window; the window's own commands do not.
  command(50700);
  command(CfrmChat::ID_CMD_COPY_TRANSCRIPT);
  // The exact list also proves that the Tools menu's items, 50500 and 50502, were handled by the
  // window and not passed on to a tool.
  EXPECT_EQ(std::vector<UINT>{50700}, m_first.commands);
  EXPECT_TRUE(m_second.commands.empty());
  // The current tool's window fills the tab control's page.
  RECT page{}, placed{};
  ::GetWindowRect(tabs, &page);
  ::GetWindowRect(toolWindow(0), &placed);
  // Both rectangles are in screen coordinates. The strict comparisons leave room for the row of
  // tabs above the tool's window and the border below it.
  EXPECT_GT(placed.top, page.top);
  EXPECT_LT(placed.bottom, page.bottom);
}

// ---- saving and copying ----

TEST_F(ChatTools, SaveAsWritesTheDocumentWithTheSessionsImagesBesideItAndSaveRewritesIt) {
  ASSERT_TRUE(startClean());
  // Two folders, so that the one saved into holds nothing but what saving put there; the count of
  // three below depends on it.
  testsupport::TempDir pictures, saved;
  const LUM_VREN_HUid ann = arrive("Ann");
  CfrmChat &chat = open({ann});
  join(ann);
  // The session gives its copies names of its own, so the different contents are what tells the
  // two pictures apart later.
  put(pictures / "one.png", "first picture");
  put(pictures / "two.gif", "second picture");
  chat.sendImageCopy((pictures / "one.png").c_str());
  chat.sendImageCopy((pictures / "two.gif").c_str());
  const std::string transcriptsFolder =
      std::string(static_cast<LPCTSTR>(LUM_CSystem::systemDocDir())) + "/Marvane Chat Transcripts";
  // The folder lies outside the test's own directories and may hold files from an earlier run.
  // Clearing the numbers first and then taking 1 and 2 makes 3 the first free one.
  for (int n = 1; n <= 99; ++n)
    fs::remove(fs::path(transcriptsFolder) / ("Transcript-" + std::to_string(n) + ".html"));
  put(fs::path(transcriptsFolder) / "Transcript-1.html", "");
  put(fs::path(transcriptsFolder) / "Transcript-2.html", "");

  // First Save asks where, proposing the first free name; "name" gets ".html".
  std::string proposed;
  {
    DialogScript script({{"Save As", [&](HWND dialog) {
                            char name[512] = {};
                            ::GetDlgItemTextA(dialog, edt1, name, sizeof name - 1);
                            proposed = name;
                            ::SetDlgItemTextA(dialog, edt1, (saved.str() + "/name").c_str());
                            ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                          reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
                          }}});
    command(CfrmChat::ID_CMD_SAVE);
  }
  EXPECT_EQ("Transcript-3.html", proposed);
  const fs::path document = saved / "name.html";
  // The saved document is the live transcript wrapped in one html element. Its image references
  // are bare file names, so they work only with the images copied into the same folder.
  EXPECT_EQ("<html>" + transcript() + "</html>", contents(document));
  std::vector<std::string> beside;
  for (const auto &entry : fs::directory_iterator(saved.path()))
    beside.push_back(entry.path().filename().string());
  // Upper case sorts before lower case, so the two "NEB" names come first and "name.html" last;
  // the checks on beside[0] and beside[1] rely on that.
  std::sort(beside.begin(), beside.end());
  ASSERT_EQ(3u, beside.size()) << "the document and the two images";
  EXPECT_TRUE(isSessionImageName(beside[0], {"png", "gif"}));
  std::vector<std::string> copied = {contents(saved / beside[0]), contents(saved / beside[1])};
  // Which picture got the lower name is not fixed, so the contents are sorted before they are
  // compared.
  std::sort(copied.begin(), copied.end());
  EXPECT_EQ((std::vector<std::string>{"first picture", "second picture"}), copied);

  // Save now rewrites the same file without asking; Save As proposes it again.
  m_chat->onMessage("later", UINT(ann));
  command(CfrmChat::ID_CMD_SAVE);
  // The message added since the first save makes the transcript longer, so an unchanged old file
  // would fail here.
  EXPECT_EQ("<html>" + transcript() + "</html>", contents(document));
  EXPECT_EQ("name.html", saveAs(document.string()));
  for (const std::string &text : boxTexts())
    EXPECT_EQ(std::string::npos, text.find("Cannot save")) << text;

  // A folder gone from under the saved file: the disk-space box, nothing left behind.
  fs::remove_all(saved.path());
  // With a plain file in the folder's place the path cannot be opened or created whatever rights
  // the test runs with, which removing the folder alone would not ensure.
  put(saved.path(), "a file where the folder was");
  clearBoxes();
  command(CfrmChat::ID_CMD_SAVE);
  ASSERT_EQ(1u, boxes().size());
  EXPECT_EQ("'" + document.string() + "'\nCannot save file.  Please check disk space and access permission.",
            boxes()[0].text);
  // The mask keeps the icon bits of the box's type and drops its buttons and other flags.
  EXPECT_EQ(UINT(MB_ICONEXCLAMATION), boxes()[0].type & 0xF0u);
  // Puts a folder back under the path, so that the TempDir again finds a directory there when it
  // goes out of scope.
  fs::remove(saved.path());
  fs::create_directories(saved.path());
}

TEST_F(ChatTools, SaveAsOverAReadOnlyFileShowsTheInUseBoxAndKeepsItsBytes) {
  ASSERT_TRUE(startClean());
  testsupport::TempDir saved;
  const LUM_VREN_HUid ann = arrive("Ann");
  open({ann});
  const fs::path target = saved / "kept.html";
  put(target, "old bytes");
  // The call replaces the permissions, so the owner's write bit goes too.
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  saveAs(target.string()); // the dialog's replace question is answered yes
  const std::vector<std::string> texts = boxTexts();
  // back() on an empty vector is undefined, so the test stops here if no box came up. Only the
  // last text is compared, as the replace question may come before it.
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ("'" + target.string() + "'\nCannot save file.  The file may be in use or write-protected.", texts.back());
  EXPECT_EQ("old bytes", contents(target));
  std::vector<fs::path> left;
  for (const auto &entry : fs::directory_iterator(saved.path()))
    left.push_back(entry.path());
  // A list with the target alone also shows that no temporary file stays behind after the failed
  // save.
  EXPECT_EQ(std::vector<fs::path>{target}, left);
}

TEST_F(ChatTools, CopyTranscriptPutsItsPlainTextOnTheClipboard) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  CfrmChat &chat = open({ann});
  // The text arrives escaped, as on the wire; the copy has to hold the decoded "1 < 2". The "]" in
  // the checks below is the end of the time stamp before the name.
  chat.onMessage("1 &lt; 2", UINT(ann));
  chat.onImage("/tmp/NEB0001.png", "", UINT(ann));
  command(CfrmChat::ID_CMD_COPY_TRANSCRIPT);
  const std::string copied = win32::toUtf8(win32ui::clipboardText());
  // one line an entry, without the empty line the live file keeps after each
  std::vector<std::string> lines;
  size_t at = 0;
  // Each step moves past one line end: in "a\r\nb\r\n" the ends are found at 1 and 4, and the
  // position goes from 0 to 3 to 6, the full size. Text after the last line end would leave the
  // position short of the size.
  for (size_t end; (end = copied.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(copied.substr(at, end - at));
  EXPECT_EQ(copied.size(), at) << "the copy ends with its last entry's line end: " << copied;
  ASSERT_EQ(3u, lines.size()) << copied;
  EXPECT_NE(std::string::npos, lines[0].find("Transcript started")) << copied;
  EXPECT_NE(std::string::npos, lines[1].find("] Ann: 1 < 2")) << copied;
  EXPECT_NE(std::string::npos, lines[2].find("] Ann: <Image>")) << copied;
  EXPECT_TRUE(boxTexts().empty());

  // Without the live transcript: the one clipboard box.
  fs::remove(std::string(chat.transcriptPath()));
  command(CfrmChat::ID_CMD_COPY_TRANSCRIPT);
  EXPECT_EQ(std::vector<std::string>{"An error has occurred while trying to copy the Transcript to the Clipboard.  "
                                     "Please try again."},
            boxTexts());
}

// ---- images and files ----

TEST_F(ChatTools, OneDroppedImageGoesAsAChatImageAndMoreAsOneTransfer) {
  ASSERT_TRUE(startClean());
  testsupport::TempDir source;
  const LUM_VREN_HUid ann = arrive("Ann");
  open({ann});
  join(ann);
  put(source / "PHOTO.JPG", "jpeg bytes");
  put(source / "b.png", "png bytes");
  fs::create_directories(source / "folder");
  drop({(source / "PHOTO.JPG").string()});
  // The session's copy keeps the extension as it was dropped, in upper case, so the case-sensitive
  // check finds it under "JPG".
  std::vector<std::string> made;
  for (const auto &entry : fs::directory_iterator(folder()))
    if (isSessionImageName(entry.path().filename().string(), {"JPG"}))
      made.push_back(entry.path().string());
  ASSERT_EQ(1u, made.size());
  EXPECT_EQ("jpeg bytes", contents(made[0]));
  EXPECT_NE(std::string::npos, transcript().find("<img src=\"" + fs::path(made[0]).filename().string() + "\">"))
      << transcript();
  // The fake keeps the offers of all services in one list; the destination tells a chat image from
  // a file transfer. The list is filtered anew on each call, so waiting on it sees offers that
  // arrive later.
  auto imageOffers = [&] {
    std::vector<testsupport::FakeMiddleware::Offer> found;
    for (const auto &offer : m_fake->offers())
      if (offer.destination == LUM_VREN_EServiceIds_CHS)
        found.push_back(offer);
    return found;
  };
  ASSERT_TRUE(pumpUntil([&] { return imageOffers().size() == 1; }));
  // The offer names the session's own copy and not the dropped file.
  EXPECT_EQ(std::vector<std::string>{made[0]}, imageOffers()[0].paths);
  EXPECT_EQ(std::vector<LUM_VREN_HUid>{ann}, imageOffers()[0].users);

  // The same picture is dropped again, now with company: an image among several items has to go
  // with them in the one transfer, and the folder is named like a file in the transcript.
  drop({(source / "PHOTO.JPG").string(), (source / "b.png").string(), (source / "folder").string()});
  auto transfers = [&] {
    std::vector<testsupport::FakeMiddleware::Offer> found;
    for (const auto &offer : m_fake->offers())
      if (offer.destination == LUM_VREN_EServiceIds_FTS)
        found.push_back(offer);
    return found;
  };
  ASSERT_TRUE(pumpUntil([&] { return transfers().size() == 1; }));
  EXPECT_EQ(std::vector<LUM_VREN_HUid>{ann}, transfers()[0].users);
  EXPECT_NE(std::string::npos, transcript().find("requests to send PHOTO.JPG, b.png and folder.")) << transcript();
  EXPECT_EQ(1u, imageOffers().size()) << "several images go as files";
}

TEST_F(ChatTools, FilesGoToTheJoinedTypingOrNotAndTheLimitCutsTheRest) {
  ASSERT_TRUE(startClean());
  testsupport::TempDir source;
  const LUM_VREN_HUid ann = arrive("Ann"), bob = arrive("Bob"), cid = arrive("Cid");
  CfrmChat &chat = open({ann, bob, cid});
  join(ann);
  join(cid);
  // A joined user who is typing has a different status from one who is idle, and must still count
  // as a recipient.
  chat.onUserStatus(user(cid), LUM_CHS_EChatUserStatuses_BUSY_TYPING);
  CStringArray paths;
  for (const char *name : {"a", "b", "c", "d"}) {
    put(source / name, name);
    paths.Add((source / name).c_str());
  }
  // The limit is static and outlives this window, so it is set back right after the call for the
  // tests that follow. With four paths and a limit of 3, a, b and c go and d is reported.
  CfrmChat::setMaxFilesPerRequest(3);
  chat.sendFiles(paths, false);
  CfrmChat::setMaxFilesPerRequest(65535);
  ASSERT_TRUE(pumpUntil([&] { return !m_fake->offers().empty(); }));
  std::vector<LUM_VREN_HUid> to = m_fake->offers()[0].users;
  // The order of the recipients is not part of the check, so both lists are sorted.
  std::sort(to.begin(), to.end());
  std::vector<LUM_VREN_HUid> joined = {ann, cid};
  std::sort(joined.begin(), joined.end());
  EXPECT_EQ(joined, to) << "Bob is still pending; Cid types but has joined";
  EXPECT_EQ(3u, m_fake->offers()[0].paths.size());
  const std::string lines = transcript();
  EXPECT_NE(std::string::npos,
            lines.find("*** Only 3 can be sent at one time. *** Unable to send the following files: d"))
      << lines;
  EXPECT_NE(std::string::npos, lines.find("requests to send a, b and c.")) << lines;
}

TEST_F(ChatTools, PasteSendsTheClipboardsBitmapAndAnEmptyDrawingSendsNothing) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  CfrmChat &chat = open({ann});
  join(ann);
  // The clipboard is not empty but has nothing to paste as a picture, which has to end in the
  // message and not in a file.
  win32ui::setClipboardText(u"only text");
  command(CfrmChat::ID_CMD_PASTE);
  EXPECT_EQ(std::vector<std::string>{"No bitmap was found in the clipboard."}, boxTexts());

  // A bitmap: a file in the session's folder with the header for its size and depth, sent as an image.
  std::vector<unsigned char> rows(2 * 10, 0); // device rows padded to 16 bits
  // Three pixels of three bytes make 9 bytes, padded to 10 a row. The last pixel, x = 2 in row 1,
  // starts at 10 + 6 = 16, and byte 19 stays zero as padding.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      rows[size_t(y * 10 + x * 3)] = 3;
      rows[size_t(y * 10 + x * 3 + 1)] = 2;
      rows[size_t(y * 10 + x * 3 + 2)] = 1;
    }
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::EmptyClipboard();
  ::SetClipboardData(CF_BITMAP, ::CreateBitmap(3, 2, 1, 24, rows.data()));
  ::CloseClipboard();
  command(CfrmChat::ID_CMD_PASTE);
  std::string pasted;
  for (const auto &entry : fs::directory_iterator(folder()))
    if (isSessionImageName(entry.path().filename().string(), {"bmp"}))
      pasted = contents(entry.path());
  // This platform keeps device bitmaps at 32 bits a pixel: 12-byte rows, no colour table.
  const unsigned char header[54] = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0, 2, 0,
                                    0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0};
  // The 54 header bytes plus two rows of three 4-byte pixels: 54 + 2 * 12 = 78. This also has to
  // hold before the substr calls below.
  ASSERT_EQ(78u, pasted.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(header), 54), pasted.substr(0, 54));
  // The first pixel's three colour bytes as set above, with a fourth added by the change to 32
  // bits. The length is given because the text contains a zero byte, where a plain conversion
  // would stop.
  EXPECT_EQ(std::string("\x03\x02\x01\x00", 4), pasted.substr(54, 4));
  EXPECT_NE(std::string::npos, transcript().find("<img src=\"NEB")) << transcript();
  clearBoxes();
  // Counted after the paste, so that a file left over from the empty drawing would show as a
  // difference.
  const auto before = std::distance(fs::directory_iterator(folder()), fs::directory_iterator{});
  command(CfrmChat::ID_DRAW);
  EXPECT_FALSE(chat.IsWindowEnabled()) << "the chat waits for the drawing";
  ::SendMessage(m_hwnd, ::RegisterWindowMessage(TEXT("WM_DRAWFRM_SEND")), 0, 0);
  pump();
  // The message reports a finished drawing although nothing was drawn; the chat has to become
  // usable again even so.
  EXPECT_TRUE(chat.IsWindowEnabled());
  EXPECT_EQ(before, std::distance(fs::directory_iterator(folder()), fs::directory_iterator{}))
      << "no reserved name is left";
  // Counts the image tags in the transcript, moving one character past each hit so that the same
  // tag is not found twice.
  EXPECT_EQ(1u, [&] {
    size_t n = 0;
    for (size_t at = transcript().find("<img"); at != std::string::npos; at = transcript().find("<img", at + 1))
      ++n;
    return n;
  }()) << "only the pasted bitmap";
}

TEST_F(ChatTools, ADrawingFromTheFrameGoesAsAnEightBitBitmap) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  CfrmChat &chat = open({ann});
  join(ann);
  chat.ShowWindow(SW_SHOW);
  command(CfrmChat::ID_DRAW);
  // The frame is a top-level window of its own, so it is found by its title and not as a child of
  // the chat.
  auto *frame = dynamic_cast<NEB_CDrawFrame *>(CWnd::FromHandlePermanent(::FindWindowA(nullptr, "Send Chat Image")));
  ASSERT_NE(nullptr, frame);
  ASSERT_TRUE(frame->IsWindowVisible());
  // The injected mouse works in screen coordinates, while the stroke is given in the canvas's own.
  auto screen = [&](int x, int y) {
    POINT p{x, y};
    ::ClientToScreen(frame->canvas().m_hWnd, &p);
    return p;
  };
  win32ui::injectMouse(WM_MOUSEMOVE, screen(20, 20));
  win32ui::injectMouse(WM_LBUTTONDOWN, screen(20, 20));
  win32ui::injectMouse(WM_MOUSEMOVE, screen(60, 50));
  win32ui::injectMouse(WM_LBUTTONUP, screen(60, 50));
  pump();
  // An empty drawing would send nothing, so the test first makes sure that the stroke from (20,
  // 20) to (60, 50) has reached the canvas.
  ASSERT_FALSE(frame->isEmpty());
  // The Send command goes to the drawing frame itself; the command() helper would address the chat
  // window.
  frame->SendMessage(WM_COMMAND, NEB_CDrawFrame::ID_SEND, 0);
  ASSERT_TRUE(pumpUntil([&] { return transcript().find("<img src=\"NEB") != std::string::npos; })) << transcript();
  EXPECT_TRUE(chat.IsWindowEnabled());
  EXPECT_FALSE(frame->IsWindowVisible());
  std::string drawn;
  for (const auto &entry : fs::directory_iterator(folder()))
    if (isSessionImageName(entry.path().filename().string(), {"bmp"}))
      drawn = contents(entry.path());
  // There has to be something after the 54 header bytes, and the substr and index below need the
  // length.
  ASSERT_GT(drawn.size(), 54u);
  EXPECT_EQ("BM", drawn.substr(0, 2));
  // In a BMP file the bits a pixel follow at offset 28: 14 bytes of file header and 14 into the
  // info header. The low byte is enough for the value 8.
  EXPECT_EQ(8, int(static_cast<unsigned char>(drawn[28]))) << "bits a pixel";
}

TEST_F(ChatTools, AnUnauthenticatedRecipientStopsTheTransferAndAuthenticationIsAsked) {
  // Set before the engine starts, so that it comes up with security present.
  m_fake->provider = true; // security installed
  ASSERT_TRUE(startClean());
  testsupport::TempDir source;
  mmstest::PeerInfo info;
  info.friendly = "Vic";
  info.serviceVersions[LUM_VREN_EServiceIds_CHS] = {1, 0};
  info.serviceVersions[LUM_VREN_EServiceIds_FTS] = {1, 0};
  // arrive() cannot pass these further arguments, so the peer is made here directly and the wait
  // for it follows as a separate step.
  const LUM_VREN_HUid vic = peer(info, true, false, "Vic");
  ASSERT_TRUE(waitForUser(vic));
  ASSERT_TRUE(m_engine->isUserSecure(int(vic))) << "the peer is not authenticated";
  CfrmChat &chat = open({vic});
  join(vic);
  put(source / "a", "a");
  CStringArray paths;
  paths.Add((source / "a").c_str());
  // The question is answered while sendFiles() runs, so the answer has to be chosen first.
  // Clearing the boxes makes the count below cover this call alone.
  m_yesNoAnswer = IDNO;
  clearBoxes();
  chat.sendFiles(paths, false);
  pump();
  const std::vector<huxtest::RecordedBox> asked = boxes();
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ("Authentication Required", asked[0].caption);
  EXPECT_TRUE(m_fake->offers().empty()) << "nothing starts";
  // The refusal has to come before the transcript line is written, or the chat would show a
  // request that was never made.
  EXPECT_EQ(std::string::npos, transcript().find("requests to send")) << transcript();
}

} // namespace
