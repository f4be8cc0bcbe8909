// The shared-folders and shared-web-pages panes over a file transfer service and a resource
// manager played in the process, for what the real services never hand a pane or what only the
// pane's own messages show (services/sharedpanes_peers_test.cpp has the panes in the frame over
// the real ones): the left-out files sent before the reply, names that are not one path
// component (also under the sanitizers), a listing of another peer, Put through the file dialog,
// the choosers, the change events of another peer or kind, addresses that are not web pages
// (the real resource manager keeps none), and the goldens.
#include "CCESharedFoldersWnd.h"
#include "CCESharedWebPagesWnd.h"
#include "CCEUserChooserDlg.h"
#include "CEDirectoryTest.h"
#include "CEEventRecords.h"
#include "GuiTest.h"
#include "shellapi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using cetest::peerRecord;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

std::string u8(const CString &value) { return win32::toUtf8(static_cast<const TCHAR *>(value)); }
CString w(const std::string &utf8) { return CString(win32::toUtf16(utf8)); }

// The file transfer service as the pane uses it: listings asked for, the receive folder.
class FakeFileService : public CeStub_LUM_FTS_IService {
public:
  Lines calls;
  std::u16string receiveFolder;
  STDMETHODIMP QueryInterface(REFIID, void **object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP getSharedFileList(unsigned int hUser, LPWSTR folder, char foldersOnly) override {
    calls.push_back("getSharedFileList " + std::to_string(hUser) + " " +
                    (folder ? win32::toUtf8(folder) : std::string("(root)")) + " " + std::to_string(int(foldersOnly)));
    return S_OK;
  }
  STDMETHODIMP getReceiveFolder(short maxSize, short *folder) override {
    if (receiveFolder.size() + 1 > size_t(maxSize)) return E_FAIL;
    std::copy(receiveFolder.begin(), receiveFolder.end(), reinterpret_cast<char16_t *>(folder));
    folder[receiveFolder.size()] = 0;
    return S_OK;
  }
};

// The resource manager's web pages of each peer, handed out in arrays of the task allocator.
class FakeResources : public CeStub_LUM_MMS_IResourceMgr {
public:
  std::map<unsigned, std::vector<LUM_MMS_TSharedResource>> pages;
  STDMETHODIMP QueryInterface(REFIID, void **object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP getPeerResourceList(unsigned int hPeer, LUM_MMS_EResourceType type, int *count,
                                   LUM_MMS_TSharedResource **list) override {
    *count = 0;
    *list = nullptr;
    const auto found = pages.find(hPeer);
    if (type != LUM_MMS_EResourceType_WEB_PAGE || found == pages.end() || found->second.empty()) return S_OK;
    *count = int(found->second.size());
    *list = static_cast<LUM_MMS_TSharedResource *>(CoTaskMemAlloc(found->second.size() * sizeof(LUM_MMS_TSharedResource)));
    std::copy(found->second.begin(), found->second.end(), *list);
    return S_OK;
  }
  STDMETHODIMP isPeerSharingResourceType(unsigned int hPeer, LUM_MMS_EResourceType type, char *sharing) override {
    const auto found = pages.find(hPeer);
    *sharing = type == LUM_MMS_EResourceType_WEB_PAGE && found != pages.end() && !found->second.empty();
    return S_OK;
  }
  static LUM_MMS_TSharedResource page(unsigned hResource, const std::u16string &name, const std::u16string &url) {
    LUM_MMS_TSharedResource resource{};
    resource.hResource = hResource;
    resource.eType = LUM_MMS_EResourceType_WEB_PAGE;
    cetest::setField(resource.wszDisplayName, name);
    cetest::setField(resource.wszURL, url);
    return resource;
  }
};

// The frame as the panes see it: what they post or send, the left-out names spelled out.
struct FrameLog {
  static Lines &lines() {
    static Lines s_lines;
    return s_lines;
  }
  static LRESULT proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_FTS_MAXIMUMFILES) {
      std::string names;
      const auto *files = reinterpret_cast<const CStringArray *>(wParam);
      for (INT_PTR at = 0; at < files->GetSize(); ++at) names += (at ? "," : "") + u8(files->GetAt(at));
      lines().push_back("WM_FTS_MAXIMUMFILES " + std::to_string(lParam) + " " + names);
    } else if (message == WM_SHAREDFILEDIALOGREPLY) {
      lines().push_back("WM_SHAREDFILEDIALOGREPLY " + std::to_string(wParam));
    } else if (message == WM_SHAREDWEBPAGEDIALOGREPLY) {
      lines().push_back("WM_SHAREDWEBPAGEDIALOGREPLY " + std::to_string(wParam));
    } else if (message == WM_FTS_GETFILESNOSPACE) {
      lines().push_back("WM_FTS_GETFILESNOSPACE");
    }
    return ::DefWindowProc(window, message, wParam, lParam);
  }
};

LUM_FTS_TFileShareInfo entry(const std::u16string &name, bool folder, unsigned size = 0) {
  LUM_FTS_TFileShareInfo info{};
  std::copy(name.begin(), name.begin() + std::min<size_t>(name.size(), LUM_FTS_NAME_CHARS - 1), info.wszFileName);
  info.isDir = folder ? 1 : 0;
  info.lFileSize = size;
  info.sLastAccessTime = SYSTEMTIME{2026, 3, 0, 14, 9, 26, 0, 0};
  return info;
}

class SharedPanes : public cetest::DirectoryTest {
protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    connect(CCEUserDirectory::instance());
    showOwner();
    arrive(sharer(700, u"Ada"));
    arrive(peerRecord(701, u"Ben"));
    arrive(sharer(702, u"Cleo", LUM_MMS_EUserStatus_OFFLINE));
    arrive(sharer(703, u"Dov", LUM_MMS_EUserStatus_DND));
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = FrameLog::proc;
    windowClass.hInstance = AfxGetInstanceHandle();
    windowClass.lpszClassName = TEXT("SharedPanesFrame");
    ::RegisterClass(&windowClass);
    m_frame = ::CreateWindowEx(0, TEXT("SharedPanesFrame"), TEXT("frame"), WS_POPUP | WS_VISIBLE, 0, 26, 240, 268,
                               nullptr, nullptr, AfxGetInstanceHandle(), nullptr);
    FrameLog::lines().clear();
  }
  void TearDown() override {
    if (m_folders) m_folders->DestroyWindow();
    m_folders.reset();
    if (m_pages) m_pages->DestroyWindow();
    m_pages.reset();
    if (m_frame) ::DestroyWindow(m_frame);
    FrameLog::lines().clear();
    DirectoryTest::TearDown();
  }
  static LUM_MMS_TUserInfo sharer(unsigned hUser, const char16_t *name,
                                  LUM_MMS_EUserStatus status = LUM_MMS_EUserStatus_ONLINE) {
    LUM_MMS_TUserInfo info = peerRecord(hUser, name, status);
    info.bEnableSharedFiles = 1;
    return info;
  }

  CCESharedFoldersWnd &folders() {
    if (!m_folders) {
      m_folders = std::make_unique<CCESharedFoldersWnd>();
      EXPECT_TRUE(m_folders->Create(WS_VISIBLE, RECT{0, 0, 240, 268}, CWnd::FromHandle(m_frame), 1005));
      m_folders->SendMessage(WM_COMPTR_NOTIFY, 3, reinterpret_cast<LPARAM>(&files));
      uihost::pump();
    }
    return *m_folders;
  }
  CCESharedWebPagesWnd &pages() {
    if (!m_pages) {
      m_pages = std::make_unique<CCESharedWebPagesWnd>();
      EXPECT_TRUE(m_pages->Create(WS_VISIBLE, RECT{0, 0, 240, 268}, CWnd::FromHandle(m_frame), 1009));
      m_pages->SendMessage(WM_COMPTR_NOTIFY, 8, reinterpret_cast<LPARAM>(&resources));
      uihost::pump();
    }
    return *m_pages;
  }
  // The pane opened on the peer's root, which answers with these entries.
  void openAt(unsigned hUser, const std::vector<LUM_FTS_TFileShareInfo> &entries, const char16_t *folder = u"",
              bool writable = true) {
    CDWordArray users;
    users.Add(hUser);
    folders().openForUsers(users);
    answer(hUser, folder, entries, LUM_FTS_EFileShareStatus_FOLDER_OK, writable);
    files.calls.clear();
  }
  // A listing as the frame hands it on: the pane owns the record from here.
  void answer(unsigned hUser, const char16_t *folder, const std::vector<LUM_FTS_TFileShareInfo> &entries,
              LUM_FTS_EFileShareStatus status = LUM_FTS_EFileShareStatus_FOLDER_OK, bool writable = true) {
    auto *record = new CEFtsSharedFileListRecord;
    record->hUID = hUser;
    record->nSize = int(entries.size());
    record->fileShareInfo = entries;
    record->eFileShareStatus = status;
    record->pSharedFolderPath = CERecordText(folder);
    record->bIsWriteable = writable ? 1 : 0;
    folders().SendMessage(WM_FTS_SHAREDFILE_LIST, reinterpret_cast<WPARAM>(record), 0);
    uihost::pump();
  }
  Lines listed() {
    Lines names;
    NEB_CListCtrl &list = folders().fileList();
    for (int index = list.getNextItem(-1, UINT(-1)); index >= 0; index = list.getNextItem(index, UINT(-1)))
      names.push_back(u8(list.getItemText(index)));
    return names;
  }
  Lines selected() {
    Lines names;
    NEB_CListCtrl &list = folders().fileList();
    for (int index = list.getNextItem(-1, 1); index >= 0; index = list.getNextItem(index, 1))
      names.push_back(u8(list.getItemText(index)));
    return names;
  }
  int itemOf(const char *name) { return folders().fileList().findItemText(-1, w(name)); }
  // A tap on the item's text, as the stylus gives it.
  void tap(const char *name) {
    NEB_CListCtrl &list = folders().fileList();
    const int index = itemOf(name);
    ASSERT_GE(index, 0) << name;
    const _LC_ITEM *item = list.item(index);
    const POINT scroll = list.getScrollPos();
    POINT p{(item->rcText.left + item->rcText.right) / 2 - scroll.x, (item->rcText.top + item->rcText.bottom) / 2 - scroll.y};
    ::ClientToScreen(list.m_hWnd, &p);
    uitest::Clock::advance(1000);
    uitest::Input::click(p.x, p.y);
    uihost::pump();
  }
  // Every listed item selected at once (the list's own selection, as many taps leave it).
  void selectAll() {
    NEB_CListCtrl &list = folders().fileList();
    for (int index = list.getNextItem(-1, UINT(-1)); index >= 0; index = list.getNextItem(index, UINT(-1)))
      list.setItemState(index, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
  }
  // A button's command as its tap sends it; only an enabled button is pressed.
  static void press(CWnd &pane, CWnd &button) {
    ASSERT_TRUE(button.IsWindowEnabled()) << ::GetDlgCtrlID(button.m_hWnd);
    pane.SendMessage(WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button.m_hWnd), BN_CLICKED), LPARAM(button.m_hWnd));
    uihost::pump();
  }
  static std::string caption(CWnd &button) {
    CString text;
    button.GetWindowText(text);
    return u8(text);
  }
  Lines frameLines() {
    uihost::pump();
    Lines got;
    got.swap(FrameLog::lines());
    return got;
  }
  static Lines array(const CStringArray &values) {
    Lines out;
    for (INT_PTR at = 0; at < values.GetSize(); ++at) out.push_back(u8(values[at]));
    return out;
  }

  FakeFileService files;
  FakeResources resources;
  HWND m_frame = nullptr;
  std::unique_ptr<CCESharedFoldersWnd> m_folders;
  std::unique_ptr<CCESharedWebPagesWnd> m_pages;
};

// -- shared folders

// Twelve files with the limit of ten: the two left out are sent first, then the reply with ten
// remote paths; the pane then forgets the peer.
TEST_F(SharedPanes, TwelveFilesWithTheLimitOfTen) {
  std::vector<LUM_FTS_TFileShareInfo> entries;
  for (int n = 1; n <= 12; ++n) {
    const std::string name = (n < 10 ? "f0" : "f") + std::to_string(n);
    entries.push_back(entry(std::u16string(name.begin(), name.end()), false, 100));
  }
  openAt(700, entries, u"\\Docs\\");
  selectAll();
  press(folders(), folders().getButton());
  EXPECT_EQ((Lines{"WM_FTS_MAXIMUMFILES 1 \\Docs\\f11,\\Docs\\f12", "WM_SHAREDFILEDIALOGREPLY 1042"}), frameLines());
  Lines expected;
  for (int n = 1; n <= 10; ++n) expected.push_back("\\Docs\\" + std::string(n < 10 ? "f0" : "f") + std::to_string(n));
  EXPECT_EQ(expected, array(folders().m_aSelectedFiles));
  EXPECT_EQ(700u, folders().m_hUser);
  EXPECT_EQ("", u8(folders().m_strDestination));
  EXPECT_EQ(unsigned(CCESharedFoldersWnd::NoPeer), folders().peer());
  EXPECT_EQ("", u8(folders().folder()));
}

// Names a peer gives that are not one path component are not listed; the others are.
TEST_F(SharedPanes, NamesThatAreNotOnePathComponentAreLeftOut) {
  const struct {
    std::u16string name;
    bool shown;
  } cases[] = {{u"", false},        {u".", false},        {u"..", false},      {u"a/b", false},
               {u"a\\b", false},    {u"x\x01", false},    {u"tab\t", false},   {u"...", true},
               {u".profile", true}, {u"Ŝ report", true}, {u"r\u00e9sum\u00e9.doc", true}};
  std::vector<LUM_FTS_TFileShareInfo> entries;
  Lines expected;
  for (const auto &c : cases) {
    entries.push_back(entry(c.name, false, 1));
    if (c.shown) expected.push_back(win32::toUtf8(c.name.c_str()));
  }
  entries.push_back(entry(u"..", true));
  entries.push_back(entry(u"sub/dir", true));
  openAt(700, entries);
  EXPECT_EQ(expected, listed());
  selectAll();
  press(folders(), folders().getButton());
  for (const std::string &path : array(folders().m_aSelectedFiles))
    EXPECT_EQ(std::string::npos, path.find('/', 0)) << path;
  EXPECT_EQ(expected.size(), size_t(folders().m_aSelectedFiles.GetSize()));
}

// A listing of another peer, or of a peer the pane no longer shows, changes nothing (and is
// freed: the sanitizer build sees a leak otherwise).
TEST_F(SharedPanes, ListingsOfAnotherPeerAreDropped) {
  openAt(700, {entry(u"mine.txt", false, 1)});
  answer(701, u"\\Other\\", {entry(u"theirs.txt", false, 1)});
  EXPECT_EQ((Lines{"mine.txt"}), listed());
  EXPECT_EQ("", u8(folders().folder()));
  press(folders(), folders().closeButton());
  EXPECT_EQ((Lines{"WM_SHAREDFILEDIALOGREPLY 1018"}), frameLines());
  answer(700, u"\\Late\\", {entry(u"late.txt", false, 1)});
  EXPECT_EQ("", u8(folders().folder()));
}

// Put opens the file dialog for several files with "&Put"; the first ten chosen go to the
// current folder, the eleventh's name is sent with the flag 0.
TEST_F(SharedPanes, PutSendsTheChosenFilesIntoTheShownFolder) {
  const fs::path docs = home.documentsDir();
  fs::create_directories(docs);
  std::string typed;
  for (int n = 1; n <= 11; ++n) {
    const std::string name = "p" + std::to_string(n) + ".txt";
    std::ofstream(docs / name) << n;
    typed += "\"" + name + "\" ";
  }
  openAt(700, {entry(u"a.txt", false, 1)}, u"\\Docs\\In\\");
  std::string okCaption;
  guitest::ModalScript script({[&](HWND dialog) {
    uihost::pump();
    TCHAR text[64] = {};
    ::GetWindowText(::GetDlgItem(dialog, IDOK), text, 64);
    okCaption = win32::toUtf8(text);
    ::SetWindowText(::GetDlgItem(dialog, 1006), w(typed));
    uihost::pump();
    guitest::pressButton(dialog, IDOK);
  }});
  press(folders(), folders().putButton());
  EXPECT_TRUE(script.finished());
  EXPECT_EQ("&Put", okCaption);
  EXPECT_EQ((Lines{"WM_FTS_MAXIMUMFILES 0 p11.txt", "WM_SHAREDFILEDIALOGREPLY 1182"}), frameLines());
  const Lines put = array(folders().m_aPutFiles);
  ASSERT_EQ(10u, put.size());
  const std::string docsFolder = fs::weakly_canonical(docs).string();
  for (int n = 1; n <= 10; ++n)
    EXPECT_EQ(docsFolder + "/p" + std::to_string(n) + ".txt", fs::weakly_canonical(put[size_t(n - 1)]).string());
  EXPECT_EQ("\\Docs\\In\\", u8(folders().m_strDestination));
  EXPECT_EQ(700u, folders().m_hUser);
  EXPECT_EQ(unsigned(CCESharedFoldersWnd::NoPeer), folders().peer());
}

// -- shared web pages

TEST_F(SharedPanes, PagesFollowTheChangeEventsInTheirOrder) {
  resources.pages[700] = {FakeResources::page(1, u"Alpha", u"http://a.example/"),
                          FakeResources::page(2, u"Beta", u"http://b.example/"),
                          FakeResources::page(3, u"Gamma", u"http://c.example/")};
  CDWordArray users;
  users.Add(700);
  pages().openForUsers(users);
  EXPECT_EQ((std::vector<unsigned>{1, 2, 3}), pages().pageHandles());
  resources.pages[700].erase(resources.pages[700].begin() + 1);
  pages().SendMessage(WM_RM_EVENT, 700, LUM_MMS_EResourceType_WEB_PAGE);
  EXPECT_EQ((std::vector<CString>{TEXT("Alpha"), TEXT("Gamma")}), pages().pageNames());
  // another peer's or another kind's change is not this list's
  resources.pages[700].push_back(FakeResources::page(4, u"Zeta", u"http://z.example/"));
  pages().SendMessage(WM_RM_EVENT, 701, LUM_MMS_EResourceType_WEB_PAGE);
  pages().SendMessage(WM_RM_EVENT, 700, LUM_MMS_EResourceType_NETWORK_SHARE);
  EXPECT_EQ((std::vector<unsigned>{1, 3}), pages().pageHandles());
  pages().SendMessage(WM_RM_EVENT, 700, LUM_MMS_EResourceType_WEB_PAGE);
  EXPECT_EQ((std::vector<unsigned>{1, 3, 4}), pages().pageHandles());
  resources.pages[700].clear();
  pages().SendMessage(WM_RM_EVENT, 700, LUM_MMS_EResourceType_WEB_PAGE);
  EXPECT_TRUE(pages().pageHandles().empty());
  EXPECT_FALSE(pages().openButton().IsWindowEnabled());
}

// -- as the handheld's screen shows them

// A peer's subfolder with folders and files, the folder row above the list, a file selected.
TEST_F(SharedPanes, GoldenOfTheFoldersPane) {
  openAt(700,
         {entry(u"Drafts", true), entry(u"Old", true), entry(u"budget.xls", false, 48000),
          entry(u"notes.txt", false, 1200), entry(u"photo.jpg", false, 350000), entry(u"report.doc", false, 9000)},
         u"\\Docs\\Work\\");
  tap("notes.txt");
  uihost::pump();
  uitest::expectGolden(uihost::captureScreen(), "sharedfolders_pane", true);
}

// Two pages of a peer, the first selected.
TEST_F(SharedPanes, GoldenOfTheWebPagesPane) {
  resources.pages[700] = {FakeResources::page(1, u"Ada's recipes", u"http://ada.example/recipes"),
                          FakeResources::page(2, u"Club news", u"https://club.example/")};
  CDWordArray users;
  users.Add(700);
  pages().openForUsers(users);
  NEB_CMultiCtrl &list = pages().pageList();
  NEB_MCItemInfo state;
  state.mask = NEB_MCIF_STATE;
  state.stateMask = NEB_MCIS_SELECTED;
  state.state = NEB_MCIS_SELECTED;
  list.setItem(list.findItemData(0, 1), state);
  uihost::pump();
  uitest::expectGolden(uihost::captureScreen(), "sharedwebpages_pane", true);
}

// The browser is the handler the registry names for each scheme (a script that appends its
// arguments to a log); a page opens only when its address is http or https, as one argument.
class SharedPagesBrowser : public SharedPanes {
protected:
  void SetUp() override {
    SharedPanes::SetUp();
    handler = home.path() / "browser.sh";
    log = home.path() / "browser.log";
    std::ofstream(handler) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" << log.string()
                           << "\"\n";
    fs::permissions(handler, fs::perms::owner_all);
    // a program a page could name: it leaves a mark when it runs
    program = home.path() / "program.sh";
    std::ofstream(program) << "#!/bin/sh\nprintf 'ran\\n' >> \"" << log.string() << "\"\n";
    fs::permissions(program, fs::perms::owner_all);
    for (const char *scheme : {"http", "https", "file", "javascript"}) {
      HKEY key = nullptr;
      const std::u16string path = win32::toUtf16(std::string("Software\\Classes\\") + scheme + "\\shell\\open\\command");
      ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                               &key, nullptr));
      const std::u16string command = win32::toUtf16("\"" + handler.string() + "\" \"%1\"");
      RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(command.c_str()),
                     DWORD((command.size() + 1) * 2));
      RegCloseKey(key);
    }
  }
  // The log once it holds the line the last open wrote.
  std::string logUntil(const std::string &last) {
    std::string text;
    for (int i = 0; i < 1000; ++i) {
      std::ifstream in(log);
      std::stringstream s;
      s << in.rdbuf();
      text = s.str();
      if (text.find(last + "\n") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
  }
  void selectPage(unsigned hResource) {
    NEB_CMultiCtrl &list = pages().pageList();
    list.clearSelection();
    const int item = list.findItemData(0, hResource);
    ASSERT_NE(0, item);
    NEB_MCItemInfo state;
    state.mask = NEB_MCIF_STATE;
    state.stateMask = NEB_MCIS_SELECTED;
    state.state = NEB_MCIS_SELECTED;
    list.setItem(item, state);
    pages().SendMessage(WM_NOTIFY, 1001, LPARAM(&selectionNotice(list)));
  }
  static NMHDR &selectionNotice(NEB_CMultiCtrl &list) {
    static NEB_NMMCSELCHANGED notice{};
    notice.hdr = NMHDR{list.m_hWnd, 1001, NEB_MCN_SELCHANGED};
    return notice.hdr;
  }
  fs::path handler, log, program;
};

TEST_F(SharedPagesBrowser, OnlyWebAddressesOpenAsOneArgument) {
  const std::u16string programPath = win32::toUtf16(program.string());
  resources.pages[700] = {FakeResources::page(1, u"Passwords", u"file:///etc/passwd"),
                          FakeResources::page(2, u"Script", u"javascript:x"),
                          FakeResources::page(3, u"Program", programPath),
                          FakeResources::page(4, u"Shell", u"http"),
                          FakeResources::page(5, u"Home", u"http://ada.example/a b;c&d $(x)"),
                          FakeResources::page(6, u"Secure", u"HTTPS://ada.example/")};
  CDWordArray users;
  users.Add(700);
  pages().openForUsers(users);
  for (unsigned refused : {1u, 2u, 3u, 4u}) {
    selectPage(refused);
    press(pages(), pages().openButton());
  }
  selectPage(5);
  press(pages(), pages().openButton());
  EXPECT_EQ("http://ada.example/a b;c&d $(x)\n", logUntil("http://ada.example/a b;c&d $(x)"));
  // a tap on the page's link opens it too
  NEB_CMultiCtrl &list = pages().pageList();
  const _MC_ITEM *secure = list.item(list.findItemData(0, 6));
  ASSERT_NE(nullptr, secure);
  POINT p{secure->rowRect.left + (secure->textRect.left + secure->textRect.right) / 2,
          secure->rowRect.top + (secure->textRect.top + secure->textRect.bottom) / 2};
  ::ClientToScreen(list.m_hWnd, &p);
  uitest::Clock::advance(1000);
  uitest::Input::click(p.x, p.y);
  EXPECT_EQ("http://ada.example/a b;c&d $(x)\nHTTPS://ada.example/\n", logUntil("HTTPS://ada.example/"));
}

// A page withdrawn between its selection and Open opens nothing.
TEST_F(SharedPagesBrowser, APageWithdrawnBeforeOpenOpensNothing) {
  resources.pages[700] = {FakeResources::page(1, u"Old", u"http://old.example/"),
                          FakeResources::page(2, u"New", u"http://new.example/")};
  CDWordArray users;
  users.Add(700);
  pages().openForUsers(users);
  selectPage(1);
  resources.pages[700].erase(resources.pages[700].begin());
  press(pages(), pages().openButton());
  selectPage(2);
  press(pages(), pages().openButton());
  EXPECT_EQ("http://new.example/\n", logUntil("http://new.example/"));
}

} // namespace
