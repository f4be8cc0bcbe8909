// "Replicate Databases" over the real engine and the outside replication service's fake: files
// chosen and dropped (limit, extensions, duplicates, category answers), the stored list, closing
// with and without changes, sorting, the buttons, Replicate's request, the size limits, users
// going offline, and the window's picture.
#include "MainDialogsTest.h"

#include "CfrmDBPicker.h"
#include "CfrmEditDBPrefs.h"
#include "GSI_OutsideServices.h"
#include "GSI_Text.h"
#include "TempDir.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

using maintest::listRows;
using maintest::rectText;
using maintest::PeersFixture;
using maintest::Texts;

namespace {

namespace fs = std::filesystem;

using Dlg = CfrmDBPicker;
const int kFileName = 0x480; // the file dialog's name edit

mmstest::PeerInfo person(const char *name) {
  mmstest::PeerInfo info;
  info.friendly = name;
  return info;
}

std::string text(const CString &value) { return static_cast<LPCTSTR>(value); }

std::u16string wide(const std::string &value) { return std::u16string(value.begin(), value.end()); }

// The rows of the database list: "title|path" in display order.
Texts databaseRows(Dlg &picker) {
  Texts rows;
  NEB_CDBInfoList databases;
  picker.getDatabases(databases);
  for (POSITION at = databases.GetHeadPosition(); at != nullptr;) {
    const NEB_CDBInfo &info = databases.GetNext(at);
    rows.push_back(text(info.m_strTitle) + "|" + text(info.m_strPath));
  }
  return rows;
}

NEB_CDBInfoList listOf(const std::vector<std::pair<std::string, std::string>> &entries) {
  NEB_CDBInfoList list;
  for (const auto &entry : entries) {
    NEB_CDBInfo info;
    info.m_strPath = entry.first.c_str();
    info.m_strTitle = entry.second.c_str();
    list.AddTail(info);
  }
  return list;
}

// A click as the user gives it: a check box or radio button changes its state first.
void click(HWND dialog, int id) { ::SendMessage(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

bool enabled(HWND dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != 0; }

class DBPicker : public PeersFixture {
protected:
  void SetUp() override {
    PeersFixture::SetUp();
    recordCallsAndBoxes(); // Yes, No and Cancel answered from the queue
    int error = 0;
    m_store = CDBListStore::getInstance(error);
    m_store->saveDatabaseList(NEB_CDBInfoList());
    std::lock_guard<std::mutex> guard(s_outside->lock);
    s_outside->lookupTitle = u"Team Notes";
  }
  void TearDown() override {
    if (Dlg *picker = Dlg::current())
      if (::IsWindow(picker->m_hWnd))
        picker->DestroyWindow();
    if (m_store != nullptr)
      m_store->saveDatabaseList(NEB_CDBInfoList());
    CfrmEditDBPrefs::clock() = [] { return COleDateTime::GetCurrentTime(); };
    PeersFixture::TearDown();
  }

  // The picker as the engine opens it for these users.
  Dlg *open(const std::vector<LUM_VREN_HUid> &users = {}) {
    CUserInfoList list;
    for (LUM_VREN_HUid huid : users) {
      CUserInfo user;
      user.m_nUserId = int(huid);
      user.m_strName = m_engine->getUserDisplayName(int(huid));
      list.AddTail(user);
    }
    m_engine->openDBPicker(list);
    pump();
    Dlg *picker = Dlg::current();
    EXPECT_NE(picker, nullptr);
    if (picker != nullptr) {
      EXPECT_TRUE(::IsWindowVisible(picker->m_hWnd));
    }
    return picker;
  }
  LUM_VREN_HUid onlinePeer(const char *name) {
    LUM_VREN_HUid huid = peer(person(name));
    EXPECT_TRUE(waitForUser(huid));
    return huid;
  }

  // Files of these names in a folder of the test; their full paths.
  std::vector<std::string> files(const std::vector<std::string> &names) {
    std::vector<std::string> paths;
    for (const std::string &name : names) {
      const fs::path path = m_temp.path() / name;
      fs::create_directories(path.parent_path());
      std::ofstream(path) << "db";
      paths.push_back(path.string());
    }
    return paths;
  }
  // "Add Database" with these files chosen at once in the file dialog.
  void choose(Dlg &picker, const std::vector<std::string> &paths) {
    std::string names;
    for (const std::string &path : paths)
      names += "\"" + path + "\" ";
    maintest::DialogScript script({{"Add Databases", [&](HWND frame) {
                                      ::SetDlgItemTextA(frame, kFileName, names.c_str());
                                      guitest::pressButton(frame, IDOK);
                                    }}});
    picker.PostMessage(WM_COMMAND, MAKEWPARAM(Dlg::ID_ADD_DATABASE, BN_CLICKED),
                       LPARAM(::GetDlgItem(picker, Dlg::ID_ADD_DATABASE)));
    EXPECT_TRUE(pumpUntil([&] { return script.finished() && ::FindWindowA(nullptr, "Add Databases") == nullptr; }));
    pump();
  }
  // The shell drops these paths on the window.
  static void drop(Dlg &picker, const std::vector<std::string> &paths) {
    std::vector<std::u16string> names;
    for (const std::string &path : paths)
      names.push_back(wide(path));
    picker.SendMessage(WM_DROPFILES, WPARAM(shell::makeDrop(names, POINT{300, 100})), 0);
  }
  std::vector<std::string> boxTexts() {
    std::vector<std::string> out;
    for (const huxtest::RecordedBox &box : boxes())
      out.push_back(box.caption + ": " + box.text);
    return out;
  }
  std::vector<std::string> serviceCalls(const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &call : s_outside->takeCalls())
      if (call.rfind(prefix, 0) == 0)
        out.push_back(call);
    return out;
  }
  std::vector<std::pair<std::string, std::string>> stored() {
    NEB_CDBInfoList list;
    m_store->getDatabaseList(list);
    std::vector<std::pair<std::string, std::string>> out;
    for (POSITION at = list.GetHeadPosition(); at != nullptr;) {
      const NEB_CDBInfo &info = list.GetNext(at);
      out.emplace_back(text(info.m_strPath), text(info.m_strTitle));
    }
    return out;
  }

  testsupport::TempDir m_temp;
  CDBListStore *m_store = nullptr;
};

// Twenty files for an empty list: the first fifteen the service allows are added in the order
// chosen, the refused one does not count, and the limit is told once.
TEST_F(DBPicker, TwentyFilesStopAtTheLimit) {
  ASSERT_TRUE(startClean());
  Dlg *picker = open();
  ASSERT_NE(picker, nullptr);
  std::vector<std::string> names;
  for (int i = 1; i <= 20; ++i)
    names.push_back("set/db" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".nsf");
  const std::vector<std::string> paths = files(names);
  {
    std::lock_guard<std::mutex> guard(s_outside->lock);
    s_outside->refusedDatabases = {paths[2]};
  }
  s_outside->takeCalls();
  clearCalls();
  choose(*picker, paths);
  std::vector<std::string> checked;
  for (int i = 0; i <= 15; ++i)
    checked.push_back("NORS checkDatabase " + paths[size_t(i)]);
  EXPECT_EQ(serviceCalls("NORS checkDatabase"), checked);
  EXPECT_EQ(boxTexts(),
            (std::vector<std::string>{"Category Filtering Feature: Your current configuration does not allow you to "
                                      "replicate the database located at (" + paths[2] + "). Contact your System "
                                      "Administrator for more information on the database category filtering feature.",
                                      "Maximum Databases Reached: (15) databases limit has been reached. Some "
                                      "databases will not be added."}));
  Texts rows = databaseRows(*picker), wanted;
  for (int i : {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})
    wanted.push_back("Team Notes|" + paths[size_t(i)]);
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, wanted);
  EXPECT_FALSE(enabled(*picker, Dlg::ID_ADD_DATABASE)) << "the list is full";
  EXPECT_TRUE(picker->isChanged());
}

// Which files are taken: ".nsf" in any case and names without '.' (also in a folder with one);
// another extension is skipped without a word, as are folders; the same path again is refused, in another case it is new. A
// dropped path is taken whole, however long.
TEST_F(DBPicker, WhichFilesAreTaken) {
  ASSERT_TRUE(startClean());
  Dlg *picker = open();
  ASSERT_NE(picker, nullptr);
  std::string deep = "deep";
  for (int i = 0; i < 6; ++i)
    deep += "/" + std::string(200, char('a' + i));
  const std::vector<std::string> paths =
      files({"x.y/UPPER.NSF", "x.y/notes.txt", "x.y/nodot", "x.y/Case.nsf", "x.y/case.nsf", deep + "/long.nsf"});
  ASSERT_GT(paths[5].size(), 1024u);
  clearCalls();
  drop(*picker, {paths[0], paths[1], paths[2], (m_temp.path() / "x.y").string()});
  EXPECT_TRUE(boxes().empty());
  drop(*picker, {paths[3], paths[4], paths[3], paths[5]});
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Duplicate Database: Duplicate Database - The database located at (" +
                                                  paths[3] + ") was not added."}));
  Texts rows = databaseRows(*picker);
  std::sort(rows.begin(), rows.end());
  Texts wanted;
  for (size_t i : {0u, 2u, 3u, 4u})
    wanted.push_back("Team Notes|" + paths[i]);
  wanted.push_back("Error Looking Up Database Name|" + paths[5]); // too long for the service's lookup
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(rows, wanted);
}

// The service's category answers: a refused database and one whose check failed are each told
// and left out; the rest of the choice is still added.
TEST_F(DBPicker, CategoryAnswersAreTold) {
  ASSERT_TRUE(startClean());
  Dlg *picker = open();
  ASSERT_NE(picker, nullptr);
  const std::vector<std::string> paths = files({"c/refused.nsf", "c/busy.nsf", "c/fine.nsf"});
  {
    std::lock_guard<std::mutex> guard(s_outside->lock);
    s_outside->refusedDatabases = {paths[0]};
    s_outside->failingDatabases = {paths[1]};
  }
  clearCalls();
  choose(*picker, paths);
  const std::vector<huxtest::RecordedBox> told = boxes();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].text, "Your current configuration does not allow you to replicate the database located at (" +
                              paths[0] + "). Contact your System Administrator for more information on the database "
                                         "category filtering feature.");
  EXPECT_EQ(told[1].text, "Failed to retrieve database category for the database located at (" + paths[1] +
                              "). Please ensure that the database is not currently being used by someone else.");
  for (const huxtest::RecordedBox &box : told) {
    EXPECT_EQ(box.caption, "Category Filtering Feature");
    EXPECT_EQ(box.type & MB_ICONMASK, UINT(MB_ICONWARNING));
  }
  EXPECT_EQ(databaseRows(*picker), Texts{"Team Notes|" + paths[2]});
}

// A stored database the service now refuses: the window opens with the rest and counts as
// changed, so Close asks. Yes saves the list, No closes without saving, Cancel keeps the window.
TEST_F(DBPicker, AStoredListThatChangedAsksOnClose) {
  ASSERT_TRUE(startClean());
  const struct {
    int answer;
    bool open;
    bool saved;
  } cases[] = {{IDCANCEL, true, false}, {IDNO, false, false}, {IDYES, false, true}};
  const std::vector<std::pair<std::string, std::string>> original{
      {"/d/a.nsf", "Alpha"}, {"/d/gone.nsf", "Gone"}, {"/d/b.nsf", "Beta"}};
  for (const auto &c : cases) {
    m_store->saveDatabaseList(listOf(original));
    {
      std::lock_guard<std::mutex> guard(s_outside->lock);
      s_outside->refusedDatabases = {"/d/gone.nsf"};
    }
    clearCalls();
    Dlg *picker = open();
    ASSERT_NE(picker, nullptr);
    const HWND window = picker->m_hWnd;
    EXPECT_EQ(databaseRows(*picker), (Texts{"Alpha|/d/a.nsf", "Beta|/d/b.nsf"}));
    EXPECT_TRUE(picker->isChanged());
    answerBox(c.answer);
    clearCalls();
    guitest::pressButton(window, IDCANCEL);
    pump();
    ASSERT_EQ(boxes().size(), 1u) << c.answer;
    EXPECT_EQ(boxes()[0].caption, "Replicate Databases");
    EXPECT_EQ(boxes()[0].text, "You have made changes.  Would you like to save your changes?");
    EXPECT_EQ(boxes()[0].type & 0xF, UINT(MB_YESNOCANCEL));
    EXPECT_EQ(::IsWindow(window) != 0, c.open) << c.answer;
    const std::vector<std::pair<std::string, std::string>> kept{{"/d/a.nsf", "Alpha"}, {"/d/b.nsf", "Beta"}};
    EXPECT_EQ(stored(), c.saved ? kept : original) << c.answer;
    if (::IsWindow(window))
      ::DestroyWindow(window);
  }
}

// Compression toggled twice is no change: Close closes at once. Toggled once, Yes writes the
// service's option.
TEST_F(DBPicker, CompressionToggledTwiceIsNoChange) {
  ASSERT_TRUE(startClean());
  Dlg *picker = open();
  ASSERT_NE(picker, nullptr);
  HWND window = picker->m_hWnd;
  EXPECT_EQ(::IsDlgButtonChecked(window, Dlg::ID_COMPRESSION), UINT(BST_CHECKED)) << "the service's option";
  click(window, Dlg::ID_COMPRESSION);
  click(window, Dlg::ID_COMPRESSION);
  clearCalls();
  guitest::pressButton(window, IDCANCEL);
  pump();
  EXPECT_TRUE(boxes().empty());
  EXPECT_FALSE(::IsWindow(window));

  picker = open();
  ASSERT_NE(picker, nullptr);
  window = picker->m_hWnd;
  click(window, Dlg::ID_COMPRESSION);
  s_outside->takeCalls();
  answerBox(IDYES);
  guitest::pressButton(window, IDCANCEL);
  pump();
  EXPECT_EQ(boxes().size(), 1u);
  EXPECT_EQ(serviceCalls("NORS setCompression"), std::vector<std::string>{"NORS setCompression 0"});
  EXPECT_FALSE(::IsWindow(window));
}

// The opening sort is by title; the first click on the title header keeps it, the second
// reverses it, and the path header then sorts by path ascending, without regard to case.
TEST_F(DBPicker, HeaderClicksSort) {
  ASSERT_TRUE(startClean());
  Dlg *picker = open();
  ASSERT_NE(picker, nullptr);
  picker->setDatabases(listOf({{"/c/one.nsf", "beta"}, {"/A/two.nsf", "Alpha"}, {"/b/three.nsf", "gamma"}}));
  const Texts byTitle{"Alpha|/A/two.nsf", "beta|/c/one.nsf", "gamma|/b/three.nsf"};
  EXPECT_EQ(databaseRows(*picker), byTitle);
  HWND list = ::GetDlgItem(*picker, Dlg::ID_DATABASES);
  auto click = [&](int column) {
    NMLISTVIEW header{};
    header.hdr = NMHDR{list, UINT_PTR(Dlg::ID_DATABASES), UINT(LVN_COLUMNCLICK)};
    header.iItem = -1;
    header.iSubItem = column;
    picker->SendMessage(WM_NOTIFY, WPARAM(Dlg::ID_DATABASES), LPARAM(&header));
  };
  click(0);
  EXPECT_EQ(databaseRows(*picker), byTitle);
  click(0);
  EXPECT_EQ(databaseRows(*picker), (Texts{"gamma|/b/three.nsf", "beta|/c/one.nsf", "Alpha|/A/two.nsf"}));
  click(1);
  EXPECT_EQ(databaseRows(*picker), (Texts{"Alpha|/A/two.nsf", "gamma|/b/three.nsf", "beta|/c/one.nsf"}));
}

// Replicate waits for a user and a database; Remove buttons follow the selections.
TEST_F(DBPicker, ReplicateNeedsAUserAndADatabase) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = onlinePeer("Ann");
  Dlg *picker = open();
  ASSERT_NE(picker, nullptr);
  HWND window = picker->m_hWnd;
  EXPECT_FALSE(enabled(window, IDOK));
  EXPECT_FALSE(enabled(window, Dlg::ID_REMOVE_DATABASE));
  EXPECT_FALSE(enabled(window, Dlg::ID_REMOVE_USER));
  picker->setDatabases(listOf({{"/r/one.nsf", "One"}}));
  EXPECT_FALSE(enabled(window, IDOK)) << "no user";
  open({ann}); // a second opening adds to the open window
  EXPECT_EQ(Dlg::current(), picker);
  EXPECT_EQ(listRows(*picker->userList()), Texts{"Ann"});
  EXPECT_TRUE(enabled(window, IDOK));
  maintest::selectRow(*picker->userList(), "Ann");
  EXPECT_TRUE(enabled(window, Dlg::ID_REMOVE_USER));
  guitest::pressButton(window, Dlg::ID_REMOVE_USER);
  EXPECT_TRUE(listRows(*picker->userList()).empty());
  EXPECT_FALSE(enabled(window, IDOK)) << "no user";
  LVITEM selected{};
  selected.stateMask = LVIS_SELECTED;
  selected.state = LVIS_SELECTED;
  ::SendMessage(::GetDlgItem(window, Dlg::ID_DATABASES), LVM_SETITEMSTATE, 0, LPARAM(&selected));
  EXPECT_TRUE(enabled(window, Dlg::ID_REMOVE_DATABASE));
  guitest::pressButton(window, Dlg::ID_REMOVE_DATABASE);
  EXPECT_TRUE(databaseRows(*picker).empty());
  EXPECT_FALSE(enabled(window, Dlg::ID_REMOVE_DATABASE));
}

// Replicate saves the list, the mode and the moment, and the service receives the request built
// from them; the window closes.
TEST_F(DBPicker, ReplicateSavesAndRequests) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = onlinePeer("Ann");
  Dlg *picker = open({ann});
  ASSERT_NE(picker, nullptr);
  HWND window = picker->m_hWnd;
  picker->setDatabases(listOf({{"/r/b.nsf", "Bravo"}, {"/r/a.nsf", "Alpha"}}));
  // "Send changes only" in the settings dialog.
  maintest::DialogScript script({{"Change Replication Settings", [](HWND d) {
                                    click(d, CfrmEditDBPrefs::IDC_SEND);
                                    guitest::pressButton(d, IDOK);
                                  }}});
  picker->PostMessage(WM_COMMAND, MAKEWPARAM(Dlg::ID_CHANGE_SETTINGS, BN_CLICKED),
                      LPARAM(::GetDlgItem(window, Dlg::ID_CHANGE_SETTINGS)));
  ASSERT_TRUE(pumpUntil([&] { return script.finished() && picker->mode() == 1; }));
  CString sendOnly;
  m_engine->getNORSModeText(sendOnly, 1);
  EXPECT_EQ(text(picker->modeText()), text(sendOnly));
  const COleDateTime since = picker->since();
  s_outside->takeCalls();
  {
    std::lock_guard<std::mutex> guard(s_outside->lock);
    s_outside->replicatedRecords.clear();
  }
  guitest::pressButton(window, IDOK);
  pump();
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(stored(), (std::vector<std::pair<std::string, std::string>>{{"/r/a.nsf", "Alpha"}, {"/r/b.nsf", "Bravo"}}));
  EXPECT_EQ(serviceCalls("NORS startReplication"),
            std::vector<std::string>{"NORS startReplication users=" + std::to_string(ann) +
                                     ", databases=2 reserved=0"});
  std::vector<std::vector<uint8_t>> records;
  {
    std::lock_guard<std::mutex> guard(s_outside->lock);
    records = s_outside->replicatedRecords;
  }
  ASSERT_EQ(records.size(), 2u);
  std::vector<std::string> paths;
  for (const std::vector<uint8_t> &bytes : records) {
    LUM_NORS_TDatabase record;
    std::memcpy(&record, bytes.data(), sizeof record);
    paths.push_back(text(GSI_narrow(record.wszPath)));
    EXPECT_EQ(record.eDirection, 0) << "send only";
    EXPECT_EQ(record.since.tm_year + 1900, since.GetYear());
    EXPECT_EQ(record.since.tm_mon + 1, since.GetMonth());
    EXPECT_EQ(record.since.tm_mday, since.GetDay());
    EXPECT_EQ(record.since.tm_hour, since.GetHour());
    EXPECT_EQ(record.since.tm_min, since.GetMinute());
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"/r/a.nsf", "/r/b.nsf"}));
}

// The window is held between 612 x 300 and 640 x 480, also when it opens at a stored size out
// of those bounds; a user going offline leaves its list.
TEST_F(DBPicker, SizeLimitsAndUsersGoingOffline) {
  ASSERT_TRUE(startClean());
  const struct {
    const char *width, *height;
    int wantWidth, wantHeight;
  } sizes[] = {{"500", "200", 612, 300}, {"900", "700", 640, 480}, {"620", "400", 620, 400}};
  for (const auto &s : sizes) {
    setPreference("WinPos", "DBPickerLeft", "10");
    setPreference("WinPos", "DBPickerTop", "10");
    setPreference("WinPos", "DBPickerWidth", s.width);
    setPreference("WinPos", "DBPickerHeight", s.height);
    Dlg *picker = open();
    ASSERT_NE(picker, nullptr);
    MINMAXINFO limits{};
    picker->SendMessage(WM_GETMINMAXINFO, 0, LPARAM(&limits));
    EXPECT_EQ(rectText(RECT{limits.ptMinTrackSize.x, limits.ptMinTrackSize.y, limits.ptMaxTrackSize.x,
                            limits.ptMaxTrackSize.y}),
              "612,300-640,480");
    CRect r;
    picker->GetWindowRect(&r);
    EXPECT_EQ(r.Width(), s.wantWidth) << s.width;
    EXPECT_EQ(r.Height(), s.wantHeight) << s.height;
    picker->DestroyWindow();
  }
  const LUM_VREN_HUid ann = onlinePeer("Ann"), bob = onlinePeer("Bob");
  Dlg *picker = open({ann, bob});
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(listRows(*picker->userList()), (Texts{"Ann", "Bob"}));
  leave(ann);
  EXPECT_TRUE(pumpUntil([&] { return picker->userList()->getItemCount() == 1; }));
  EXPECT_EQ(listRows(*picker->userList()), Texts{"Bob"});
}

// The window with two users and three databases, at a fixed clock.
TEST_F(DBPicker, TheWindow) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = onlinePeer("Ann"), bob = onlinePeer("Bob");
  const COleDateTime now(2026, 3, 14, 15, 9, 26);
  CfrmEditDBPrefs::clock() = [now] { return now; };
  bool created = false;
  Dlg *picker = Dlg::getInstance(CUIScheme::getInstance(), created);
  ASSERT_TRUE(created);
  // No preferences and no service: the moment is the clock's, compression off.
  ASSERT_TRUE(picker->create(m_engine, nullptr, nullptr));
  picker->MoveWindow(0, 0, 640, 330);
  CUserInfoList users;
  for (LUM_VREN_HUid huid : {ann, bob}) {
    CUserInfo user;
    user.m_nUserId = int(huid);
    user.m_strName = m_engine->getUserDisplayName(int(huid));
    users.AddTail(user);
  }
  picker->addUsers(users);
  picker->setDatabases(listOf({{"/home/ann/notes/sales.nsf", "Sales"},
                               {"/home/ann/notes/contacts.nsf", "Contacts"},
                               {"/home/ann/notes/projects.nsf", "Projects"}}));
  picker->ShowWindow(SW_SHOW);
  pump();
  EXPECT_NE(text(picker->sinceText()).find("(0 days, 0 hours, 0 min, 0 sec)"), std::string::npos);
  maintest::expectClientGolden(*picker, "dialog_replicate_databases");
}

} // namespace
