// The Sticky Note window as the engine opens it, over the real services and the fake middleware,
// which plays the peers: what Send hands the sticky-note service (texts and picture offers), the
// questions and refusals on the way, the preview's size, Broadcast and user updates, goldens.
#include "CfrmInstantMsg.h"
#include "CfrmJoinNetwork.h"
#include "LUM_CApp.h"
#include "MainDialogsTest.h"
#include "MainWindowPeers.h"
#include "MmsPeerInfo.h"
#include "NEB_CInkTextInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using maintest::PeersFixture;

// A .bmp file: a header and pixels of the given depth (24 or 32 bits).
std::string writeBitmap(const std::string &path, int width, int height, int depth = 24) {
  const int rowSize = ((width * depth + 31) / 32) * 4;
  const int imageSize = rowSize * height, fileSize = 54 + imageSize;
  std::vector<unsigned char> bytes(size_t(fileSize), 0);
  auto put32 = [&](size_t at, int value) {
    for (int i = 0; i < 4; ++i)
      bytes[at + size_t(i)] = static_cast<unsigned char>((unsigned(value) >> (8 * i)) & 0xFF);
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, fileSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  bytes[26] = 1;
  bytes[28] = static_cast<unsigned char>(depth);
  put32(34, imageSize);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char *pixel = &bytes[size_t(54 + y * rowSize + x * depth / 8)];
      pixel[0] = static_cast<unsigned char>(x * 7);
      pixel[1] = static_cast<unsigned char>(y * 5);
      pixel[2] = 200;
    }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), fileSize);
  return path;
}

std::string contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether the bytes hold the text, as UTF-8 or UTF-16 (little-endian).
bool carries(const std::vector<unsigned char> &bytes, const std::string &text) {
  std::string wide;
  for (char c : text) {
    wide += c;
    wide += '\0';
  }
  const std::string all(bytes.begin(), bytes.end());
  return all.find(text) != std::string::npos || all.find(wide) != std::string::npos;
}

class StickyNote : public PeersFixture {
protected:
  void SetUp() override {
    PeersFixture::SetUp();
    m_folder = std::filesystem::temp_directory_path() /
               ("marvane-note-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_folder);
    for (const char *name : {"IMWndLeft", "IMWndTop", "IMWndWidth", "IMWndHeight"})
      section("WinPos").deletePreference(name);
  }
  void TearDown() override {
    PeersFixture::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  // A peer's information: a desktop whose sticky-note service takes pictures, in this room.
  static mmstest::PeerInfo person(const std::string &name, const std::string &room = std::string()) {
    mmstest::PeerInfo info;
    info.friendly = name;
    info.deviceType = LUM_MMS_EDeviceType_PC;
    info.network = room;
    info.serviceVersions[LUM_VREN_EServiceIds_IMS] = {2, 0};
    return info;
  }
  static mmstest::PeerInfo roomPerson(const std::string &name, const std::string &room) { return person(name, room); }
  // A peer of this room on the network.
  LUM_VREN_HUid arrive(const std::string &name, const std::string &room) {
    LUM_VREN_HUid huid = peer(person(name, room));
    EXPECT_TRUE(waitForUser(huid));
    return huid;
  }
  static std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  }
  // A peer on the network: its sticky-note service at the version given (2: pictures).
  LUM_VREN_HUid arrive(const std::string &name, int imsMajor = 2, int device = LUM_MMS_EDeviceType_PC,
                       int status = LUM_MMS_EUserStatus_ONLINE) {
    mmstest::PeerInfo info;
    info.friendly = name;
    info.deviceType = device;
    info.status = status;
    info.serviceVersions[LUM_VREN_EServiceIds_IMS] = {imsMajor, 0};
    LUM_VREN_HUid huid = peer(info);
    EXPECT_TRUE(waitForUser(huid, LUM_MMS_EUserStatus(status)));
    return huid;
  }
  // The note the engine opens for these users, as a sticky-note action does.
  CfrmInstantMsg &open(const std::vector<LUM_VREN_HUid> &users, const CString &text = CString()) {
    CUserInfoList list;
    for (LUM_VREN_HUid huid : users) {
      CUserInfo user;
      user.m_nUserId = int(huid);
      user.m_strName = m_engine->getUserDisplayName(int(huid));
      list.AddTail(user);
    }
    CWnd *window = m_engine->openInstantMessageWindow(list, text, -2);
    m_note = dynamic_cast<CfrmInstantMsg *>(window);
    EXPECT_NE(m_note, nullptr);
    m_hwnd = m_note != nullptr ? m_note->GetSafeHwnd() : nullptr;
    pump();
    return *m_note;
  }
  bool open() const { return ::IsWindow(m_hwnd) != FALSE; }
  void type(const std::string &text) {
    HWND edit = m_note->pane().edit().GetSafeHwnd();
    ::SetFocus(edit);
    for (char c : text)
      ::SendMessageW(edit, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 1);
    pump();
  }
  // A click: the standard buttons click themselves, the icon buttons report it to the note.
  void click(UINT id) {
    HWND button = ::GetDlgItem(m_hwnd, int(id));
    char name[64] = {};
    ::GetClassNameA(button, name, sizeof name);
    if (std::string(name) == "Button")
      ::SendMessage(button, BM_CLICK, 0, 0);
    else
      ::SendMessage(m_hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    pump();
  }
  // Enter in the note: the dialog's OK command; Escape, its Cancel.
  void enter() {
    ::SendMessage(m_hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    pump();
  }
  void escape() {
    ::SendMessage(m_hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    pump();
  }
  bool sendEnabled() { return ::IsWindowEnabled(::GetDlgItem(m_hwnd, CfrmInstantMsg::ID_SEND)) != FALSE; }
  // Waits until the preview holds the picture (it loads and renders on its own thread).
  bool pictureShown() { return pumpUntil([&] { return m_note->preview().hasImage() && sendEnabled(); }); }
  std::vector<std::string> texts(LUM_VREN_HUid huid, const std::string &text) {
    std::vector<std::string> found;
    for (const auto &sent : m_fake->sentTo(huid))
      if (sent.destination == LUM_VREN_EServiceIds_IMS && carries(sent.bytes, text))
        found.push_back(text);
    return found;
  }
  std::vector<std::string> recipients() {
    std::vector<std::string> names;
    NEB_CListCtrl &list = m_note->recipients();
    for (int row = list.getNextItem(-1, 0); row != -1; row = list.getNextItem(row, 0))
      names.push_back(std::string(list.getItemText(row)));
    return names;
  }
  static size_t temporaryFiles() {
    LUM_CString folder;
    LUM_CApp::getInstance()->getAppTempDir(folder);
    size_t count = 0;
    std::error_code ignored;
    for (auto it = std::filesystem::directory_iterator(static_cast<const char *>(folder), ignored);
         it != std::filesystem::directory_iterator(); ++it)
      ++count;
    return count;
  }
  std::string file(const std::string &name) const { return (m_folder / name).string(); }

  std::filesystem::path m_folder;
  CfrmInstantMsg *m_note = nullptr;
  HWND m_hwnd = nullptr;
};

TEST_F(StickyNote, TextAndAPictureFileReachTheService) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  // Text alone: a message to the peer; the window closes.
  open({ann});
  EXPECT_EQ(recipients(), std::vector<std::string>{"Ann"});
  EXPECT_FALSE(sendEnabled());
  type("hello there");
  EXPECT_TRUE(sendEnabled());
  m_fake->clearSent();
  click(CfrmInstantMsg::ID_SEND);
  EXPECT_TRUE(pumpUntil([&] { return !open(); }));
  EXPECT_EQ(texts(ann, "hello there").size(), 1u);

  // A picture file: one offer with the text and a copy equal to the file.
  const std::string picture = writeBitmap(file("photo.bmp"), 40, 30);
  open({ann});
  type("see this");
  m_note->attachImageFile(picture.c_str());
  ASSERT_TRUE(pictureShown());
  const size_t before = m_fake->offers().size();
  enter();
  EXPECT_TRUE(pumpUntil([&] { return !open() && m_fake->offers().size() > before; }));
  ASSERT_GT(m_fake->offers().size(), before);
  const auto offer = m_fake->offers().back();
  EXPECT_TRUE(offer.text.find("see this") != std::string::npos || texts(ann, "see this").size() == 1u)
      << offer.text;
  ASSERT_FALSE(offer.paths.empty());
  EXPECT_EQ(contents(offer.paths[0]), contents(picture));
  EXPECT_EQ(offer.paths[0].rfind(".bmp"), offer.paths[0].size() - 4);
}

TEST_F(StickyNote, ADrawingGoesAsAnEightBitBitmap) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  open({ann});
  click(CfrmInstantMsg::ID_DRAW);
  NEB_CDrawFrame &frame = m_note->drawFrame();
  ASSERT_TRUE(frame.IsWindowVisible());
  EXPECT_FALSE(::IsWindowEnabled(m_hwnd));
  POINT from{20, 20}, to{80, 60};
  ::ClientToScreen(frame.canvas().m_hWnd, &from);
  ::ClientToScreen(frame.canvas().m_hWnd, &to);
  win32ui::injectMouse(WM_MOUSEMOVE, from);
  win32ui::injectMouse(WM_LBUTTONDOWN, from);
  win32ui::injectMouse(WM_MOUSEMOVE, to);
  win32ui::injectMouse(WM_LBUTTONUP, to);
  pump();
  frame.SendMessage(WM_COMMAND, NEB_CDrawFrame::ID_SEND);
  pump();
  EXPECT_TRUE(::IsWindowEnabled(m_hwnd));
  EXPECT_FALSE(frame.IsWindowVisible());
  EXPECT_TRUE(m_note->imageDrawn());
  ASSERT_TRUE(pictureShown());
  const size_t before = m_fake->offers().size();
  click(CfrmInstantMsg::ID_SEND);
  EXPECT_TRUE(pumpUntil([&] { return !open() && m_fake->offers().size() > before; }));
  ASSERT_GT(m_fake->offers().size(), before);
  const std::string sent = contents(m_fake->offers().back().paths.at(0));
  ASSERT_GT(sent.size(), 54u);
  EXPECT_EQ(sent.substr(0, 2), "BM");
  EXPECT_EQ(int(static_cast<unsigned char>(sent[28])), 8);
}

// The drawing emptied and sent again takes the picture out of the note: the note then goes with
// its text alone, with no box about a picture that cannot be saved.
TEST_F(StickyNote, AnEmptiedDrawingRemovesThePicture) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  open({ann});
  type("no picture after all");
  click(CfrmInstantMsg::ID_DRAW);
  NEB_CDrawFrame &frame = m_note->drawFrame();
  POINT from{20, 20}, to{80, 60};
  ::ClientToScreen(frame.canvas().m_hWnd, &from);
  ::ClientToScreen(frame.canvas().m_hWnd, &to);
  win32ui::injectMouse(WM_MOUSEMOVE, from);
  win32ui::injectMouse(WM_LBUTTONDOWN, from);
  win32ui::injectMouse(WM_MOUSEMOVE, to);
  win32ui::injectMouse(WM_LBUTTONUP, to);
  pump();
  frame.SendMessage(WM_COMMAND, NEB_CDrawFrame::ID_SEND);
  pump();
  ASSERT_TRUE(pictureShown());

  click(CfrmInstantMsg::ID_CHANGE); // the drawing again
  ASSERT_TRUE(frame.IsWindowVisible());
  frame.SendMessage(WM_COMMAND, NEB_CDrawFrame::ID_CLEAR);
  pump();
  frame.SendMessage(WM_COMMAND, NEB_CDrawFrame::ID_SEND);
  pump();
  EXPECT_FALSE(frame.IsWindowVisible());
  EXPECT_TRUE(::IsWindowEnabled(m_hwnd));
  EXPECT_FALSE(pictureShown());
  EXPECT_FALSE(m_note->imageDrawn());

  m_boxes.clear();
  m_fake->clearSent();
  click(CfrmInstantMsg::ID_SEND);
  EXPECT_TRUE(pumpUntil([&] { return !open(); }));
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_EQ(texts(ann, "no picture after all").size(), 1u);
}

// Enter, Escape and Send on notes that cannot or should not go.
TEST_F(StickyNote, EnterEscapeAndTheQuestionsKeepOrCloseTheNote) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann"), old = arrive("Olaf", 1),
                      pocket = arrive("Pia", 2, LUM_MMS_EDeviceType_PPC);
  m_fake->clearSent();

  // An empty note closes on Enter, and on Escape, and sends nothing.
  for (const bool byEscape : {false, true}) {
    open({ann});
    byEscape ? escape() : enter();
    EXPECT_TRUE(pumpUntil([&] { return !open(); })) << (byEscape ? "Escape" : "Enter");
  }
  EXPECT_TRUE(m_fake->sentTo(ann).empty());

  // Typed text with nobody left to send it to stays, on Enter and on Escape.
  open({ann});
  type("keep me");
  m_note->recipients().setItemState(0, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
  click(CfrmInstantMsg::ID_REMOVE_USERS);
  EXPECT_TRUE(recipients().empty());
  enter();
  escape();
  EXPECT_TRUE(open());
  CString kept;
  m_note->pane().getWindowText(kept);
  EXPECT_EQ(std::string(kept), "keep me");
  m_note->SendMessage(WM_CLOSE);
  pump();

  // A picture alone is content too: Escape keeps the note.
  const std::string keptPicture = writeBitmap(file("kept.bmp"), 20, 20);
  open({ann});
  m_note->attachImageFile(keptPicture.c_str());
  ASSERT_TRUE(pictureShown());
  escape();
  EXPECT_TRUE(open());
  m_note->SendMessage(WM_CLOSE);
  pump();

  // A recipient who cannot view pictures: No keeps the note and sends nothing.
  const std::string picture = writeBitmap(file("small.bmp"), 20, 20);
  open({old});
  m_note->attachImageFile(picture.c_str());
  ASSERT_TRUE(pictureShown());
  clearBoxes();
  m_yesNoAnswer = IDNO;
  click(CfrmInstantMsg::ID_SEND);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].caption, "Image Warning");
  EXPECT_TRUE(open());
  EXPECT_TRUE(m_fake->sentTo(old).empty());
  m_note->SendMessage(WM_CLOSE);
  pump();

  // A 32-bit picture to a handheld: No leaves no copy behind.
  const std::string deep = writeBitmap(file("deep.bmp"), 20, 20, 32);
  open({pocket});
  m_note->attachImageFile(deep.c_str());
  ASSERT_TRUE(pictureShown());
  const size_t temporary = temporaryFiles();
  clearBoxes();
  click(CfrmInstantMsg::ID_SEND);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_NE(m_boxes[0].text.find("color depth greater than 24-bits"), std::string::npos) << m_boxes[0].text;
  EXPECT_TRUE(open());
  EXPECT_EQ(temporaryFiles(), temporary);

  // Yes sends it.
  m_yesNoAnswer = IDYES;
  const size_t offers = m_fake->offers().size();
  click(CfrmInstantMsg::ID_SEND);
  EXPECT_TRUE(pumpUntil([&] { return !open() && m_fake->offers().size() > offers; }));
}

// The picture went missing before Send: the note stays with a message instead of leaving
// without it.
TEST_F(StickyNote, APictureThatCannotBeCopiedStopsTheSend) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  const std::string picture = writeBitmap(file("gone.bmp"), 20, 20);
  open({ann});
  type("with picture");
  m_note->attachImageFile(picture.c_str());
  ASSERT_TRUE(pictureShown());
  std::filesystem::remove(picture);
  const size_t temporary = temporaryFiles();
  m_fake->clearSent();
  clearBoxes();
  click(CfrmInstantMsg::ID_SEND);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, "Cannot save file.  Please check disk space and access permission.");
  EXPECT_TRUE(open());
  EXPECT_TRUE(m_fake->sentTo(ann).empty());
  EXPECT_EQ(temporaryFiles(), temporary);
  m_note->SendMessage(WM_CLOSE);
  pump();
}

TEST_F(StickyNote, ThePreviewScaleAndTheStoredHeight) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  struct Case {
    int width, height, scale, previewWidth, previewHeight;
  } const cases[] = {{400, 100, 3, 139, 51}, {10, 10, 1, 75, 51}, {151, 60, 1, 155, 64}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    open({ann});
    CRect before;
    m_note->GetWindowRect(&before);
    m_note->attachImageFile(writeBitmap(file("p" + std::to_string(c.width) + ".bmp"), c.width, c.height).c_str());
    EXPECT_EQ(m_note->scale(), c.scale);
    EXPECT_EQ(m_note->imageSize().cx, c.previewWidth);
    EXPECT_EQ(m_note->imageSize().cy, c.previewHeight);
    CRect after;
    m_note->GetWindowRect(&after);
    EXPECT_EQ(after.Height(), before.Height() + c.previewHeight + 20);
    m_note->SendMessage(WM_CLOSE);
    pump();
    // The next note opens at the picture-less height.
    EXPECT_EQ(std::string(static_cast<const char *>(section("WinPos").getPreference("IMWndHeight", LUM_CString(""), false))), std::to_string(before.Height()));
  }
}

// The window keeps to its size limits whatever size it is given (the stored size of a first
// note, 280 x 200, is below them), and at every size it takes every control lies inside
// the client area: the right-hand buttons never run into the frame.
TEST_F(StickyNote, EveryControlStaysInsideTheFrameAtEverySize) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  open({ann});
  struct Case {
    int width, height, shownWidth, shownHeight;
  } const cases[] = {{0, 0, 290, 200},       // as it opened, from the first note's stored size
                     {100, 80, 290, 200},    // below the limits
                     {290, 200, 290, 200},   // the smallest
                     {291, 420, 291, 420},   // narrow and tall
                     {500, 201, 500, 201},   // wide and low
                     {500, 420, 500, 420},   // the largest
                     {900, 700, 500, 420}};  // above the limits
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    if (c.width > 0)
      m_note->SetWindowPos(nullptr, 10, 10, c.width, c.height, SWP_NOZORDER | SWP_NOACTIVATE);
    pump();
    CRect frame, client;
    m_note->GetWindowRect(&frame);
    EXPECT_EQ(frame.Width(), c.shownWidth);
    EXPECT_EQ(frame.Height(), c.shownHeight);
    m_note->GetClientRect(&client);
    ::MapWindowPoints(m_hwnd, nullptr, reinterpret_cast<POINT *>(&client), 2);
    int checked = 0;
    for (HWND child = ::GetWindow(m_hwnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
      if (!::IsWindowVisible(child))
        continue;
      RECT r;
      ::GetWindowRect(child, &r);
      RECT inside;
      ::IntersectRect(&inside, &r, &client);
      EXPECT_TRUE(::EqualRect(&inside, &r) != FALSE)
          << "control " << ::GetDlgCtrlID(child) << " at (" << r.left - client.left << ", " << r.top - client.top
          << ")-(" << r.right - client.left << ", " << r.bottom - client.top << ") in a client area of "
          << client.Width() << " x " << client.Height();
      ++checked;
    }
    EXPECT_GE(checked, 6) << "the list, three user buttons, the message pane and Send at least";
  }
}

TEST_F(StickyNote, BroadcastTakesTheReachableUsersAndGivesTheSavedOnesBack) {
  setPreference("General", "ForceRoomMembership", "0");
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann"), bea = arrive("Bea"), cid = arrive("Cid", 2, LUM_MMS_EDeviceType_PC,
                                                                              LUM_MMS_EUserStatus_DND);
  const LUM_VREN_HUid dan = arrive("Dan");
  ASSERT_TRUE(waitForRow(dan) != 0);
  open({ann, dan});
  type("to all");
  click(CfrmInstantMsg::ID_BROADCAST);
  EXPECT_TRUE(m_note->broadcast());
  std::vector<std::string> all = recipients();
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"Ann", "Bea", "Dan"})) << "DND users are left out";
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(m_hwnd, CfrmInstantMsg::ID_ADD_USERS)));

  // Meanwhile Dan leaves and Ann goes do-not-disturb: Ann leaves the broadcast list.
  leave(dan);
  ASSERT_TRUE(pumpUntil([&] {
    LUM_MMS_EUserStatus status = LUM_MMS_EUserStatus_ONLINE;
    return !m_engine->getUserStatus(int(dan), status) || status == LUM_MMS_EUserStatus_OFFLINE;
  }));
  mmstest::PeerInfo annInfo;
  annInfo.friendly = "Ann";
  annInfo.deviceType = LUM_MMS_EDeviceType_PC;
  annInfo.status = LUM_MMS_EUserStatus_DND;
  annInfo.serviceVersions[LUM_VREN_EServiceIds_IMS] = {2, 0};
  update(ann, annInfo);
  ASSERT_TRUE(waitForUser(ann, LUM_MMS_EUserStatus_DND));
  EXPECT_TRUE(pumpUntil([&] {
    std::vector<std::string> now = recipients();
    return std::find(now.begin(), now.end(), "Ann") == now.end() &&
           std::find(now.begin(), now.end(), "Dan") == now.end();
  })) << "user updates while broadcasting";

  // Off: the saved recipients except the one gone offline; the do-not-disturb one comes back.
  click(CfrmInstantMsg::ID_BROADCAST);
  EXPECT_FALSE(m_note->broadcast());
  EXPECT_EQ(recipients(), std::vector<std::string>{"Ann"});
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(m_hwnd, CfrmInstantMsg::ID_ADD_USERS)));
  (void)bea;
  (void)cid;
  m_note->SendMessage(WM_CLOSE);
  pump();
}

// With security installed, users still to be authenticated are no recipients of a broadcast, nor
// come back when it ends; authenticated users and peers without security are in, and stay in
// through their updates.
TEST_F(StickyNote, BroadcastWithSecurityLeavesOutUsersStillToAuthenticate) {
  m_fake->provider = true;
  ASSERT_TRUE(startClean());
  mmstest::PeerInfo info = person("Friend");
  info.trusts = true;
  const LUM_VREN_HUid trusted = peer(info, true, true, "friend");
  const LUM_VREN_HUid stranger = peer(person("Stranger"), true, false, "Stranger");
  const LUM_VREN_HUid plain = peer(person("Plain"));
  for (LUM_VREN_HUid huid : {trusted, stranger, plain})
    ASSERT_NE(0, waitForRow(huid));
  ASSERT_TRUE(m_engine->isUserSecure(int(stranger)));
  ASSERT_FALSE(m_engine->isUserSecure(int(trusted)));
  ASSERT_FALSE(m_engine->isUserSecure(int(plain)));

  open({stranger, trusted});
  click(CfrmInstantMsg::ID_BROADCAST);
  EXPECT_EQ(sorted(recipients()), (std::vector<std::string>{"Friend", "Plain"}));
  // A peer without security that changes its name stays a recipient.
  mmstest::PeerInfo renamed = person("Plainer");
  update(plain, renamed);
  EXPECT_TRUE(pumpUntil([&] { return sorted(recipients()) == std::vector<std::string>{"Friend", "Plainer"}; }))
      << "updates while broadcasting";
  click(CfrmInstantMsg::ID_BROADCAST);
  EXPECT_EQ(recipients(), std::vector<std::string>{"Friend"}) << "the saved recipient still to authenticate stays out";
  m_note->SendMessage(WM_CLOSE);
  pump();
}

// A forced room member starts by joining a room; Broadcast then takes the room's users only,
// follows them in and out of the room, and gives back only the saved recipients in the room.
TEST_F(StickyNote, BroadcastOfAForcedRoomMemberKeepsToTheRoom) {
  setPreference("General", "ForceRoomMembership", "1");
  maintest::DialogScript join(maintest::dialogSteps<CfrmJoinNetwork>("Join Room", {[](CfrmJoinNetwork &dialog) {
    HWND selector = dialog.selector()->GetSafeHwnd();
    ::SetWindowTextA(selector, "Lab");
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(selector), CBN_EDITCHANGE), LPARAM(selector));
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }}));
  ASSERT_TRUE(startClean());
  EXPECT_TRUE(join.finished());
  ASSERT_EQ("Lab", std::string(m_engine->getCurrentNetwork()));
  const LUM_VREN_HUid pat = arrive("Pat", "Lab"), quin = arrive("Quin"), rex = arrive("Rex", "Lab");
  open({pat, quin});
  click(CfrmInstantMsg::ID_BROADCAST);
  EXPECT_EQ(sorted(recipients()), (std::vector<std::string>{"Pat", "Rex"})) << "only the room's users";

  // Rex leaves the room, Quin comes in: the list follows.
  update(rex, roomPerson("Rex", "Gym"));
  update(quin, roomPerson("Quin", "Lab"));
  EXPECT_TRUE(pumpUntil([&] { return sorted(recipients()) == std::vector<std::string>{"Pat", "Quin"}; }))
      << "updates while broadcasting";
  // Quin leaves again; off gives back the saved recipients that are in the room.
  update(quin, roomPerson("Quin", "Gym"));
  EXPECT_TRUE(pumpUntil([&] { return recipients() == std::vector<std::string>{"Pat"}; }));
  click(CfrmInstantMsg::ID_BROADCAST);
  EXPECT_EQ(recipients(), std::vector<std::string>{"Pat"});
  // A recipient who leaves the room leaves the list.
  update(pat, roomPerson("Pat", "Gym"));
  EXPECT_TRUE(pumpUntil([&] { return recipients().empty(); }));
  m_note->SendMessage(WM_CLOSE);
  pump();
  m_engine->setCurrentNetwork("");
  m_engine->removeNetwork("Lab");
  pump();
}

TEST_F(StickyNote, UserUpdatesFollowTheRecipients) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann"), bea = arrive("Bea");
  open({ann});
  mmstest::PeerInfo info;
  info.deviceType = LUM_MMS_EDeviceType_PC;
  info.serviceVersions[LUM_VREN_EServiceIds_IMS] = {2, 0};
  // A recipient's new name shows; a user who is not a recipient stays out.
  info.friendly = "Annie";
  update(ann, info);
  info.friendly = "Beatrix";
  update(bea, info);
  EXPECT_TRUE(pumpUntil([&] { return recipients() == std::vector<std::string>{"Annie"}; }));
  // A recipient who goes offline leaves the list and Send turns off.
  type("hi");
  EXPECT_TRUE(sendEnabled());
  leave(ann);
  EXPECT_TRUE(pumpUntil([&] { return recipients().empty(); }));
  EXPECT_FALSE(sendEnabled());
  m_note->SendMessage(WM_CLOSE);
  pump();
}

// A bitmap file as its pixels (0x00RRGGBB, top row first) and its bit depth; empty when it is not one.
struct BitmapPixels {
  int width = 0, height = 0, bits = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  size_t count(uint32_t colour) const { return size_t(std::count(pixels.begin(), pixels.end(), colour)); }
};
BitmapPixels readBitmap(const std::string &path) {
  const std::string bytes = contents(path);
  auto u16 = [&](size_t at) { return unsigned(uint8_t(bytes[at])) | unsigned(uint8_t(bytes[at + 1])) << 8; };
  auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
  BitmapPixels read;
  if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0 || u32(10) != 54 || u32(2) != bytes.size())
    return read;
  read.width = int(u32(18));
  read.height = int(u32(22));
  read.bits = int(u16(28));
  const size_t row = (size_t(read.width) * size_t(read.bits) / 8 + 3) / 4 * 4;
  if (bytes.size() != 54 + row * size_t(read.height) || (read.bits != 16 && read.bits != 24 && read.bits != 32))
    return BitmapPixels();
  for (int y = 0; y < read.height; ++y) {
    const size_t line = 54 + row * size_t(read.height - 1 - y);
    for (int x = 0; x < read.width; ++x) {
      if (read.bits == 16) {
        const unsigned v = u16(line + size_t(x) * 2);
        read.pixels.push_back(((v >> 10) & 31) << 19 | ((v >> 5) & 31) << 11 | (v & 31) << 3);
      } else {
        const size_t at = line + size_t(x) * size_t(read.bits / 8);
        read.pixels.push_back(uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 1])) << 8 |
                              uint8_t(bytes[at]));
      }
    }
  }
  return read;
}

class StickyNoteInk : public StickyNote {
protected:
  void SetUp() override {
    StickyNote::SetUp();
    section("General").setPreference("EnableInkServices", "1");
    for (const char *name : {"IMS_InkMode", "IMS_RecognizeInk"})
      section("General").deletePreference(name);
  }
  void TearDown() override {
    for (const char *name : {"EnableInkServices", "IMS_InkMode", "IMS_RecognizeInk"})
      section("General").deletePreference(name);
    StickyNote::TearDown();
  }
  HWND inkWindow() { return ::GetDlgItem(m_note->pane().m_hWnd, NEB_CInkTextInput::ID_INK); }
  // A stroke through the points (client pixels of the ink window), as the pointer writes it.
  void write(const std::vector<POINT> &points) {
    std::vector<POINT> screen = points;
    for (POINT &point : screen)
      ::ClientToScreen(inkWindow(), &point);
    win32ui::injectMouse(WM_MOUSEMOVE, screen.front());
    win32ui::injectMouse(WM_LBUTTONDOWN, screen.front());
    for (size_t i = 1; i < screen.size(); ++i)
      win32ui::injectMouse(WM_MOUSEMOVE, screen[i]);
    win32ui::injectMouse(WM_LBUTTONUP, screen.back());
    pump();
  }
  // Pixels of the ink window that are neither its grey nor anything but the ink's black.
  size_t inkPixels() {
    uihost::Image shown = uihost::captureWindow(inkWindow());
    return size_t(std::count(shown.pixels.begin(), shown.pixels.end(), 0x000000u));
  }
};

// Ink services turned on: the pointer writes in the handwriting area, the strokes show there,
// are saved as a bitmap holding them and are cleared; with transcription on, this machine has no
// recognizer, so the handwriting goes as the note's picture instead of being lost.
TEST_F(StickyNoteInk, StrokesShowAreSavedClearedAndSentAsThePicture) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  open({ann});
  NEB_CInkTextInput &pane = m_note->pane();
  ASSERT_EQ(1, pane.isInkAvailable());
  EXPECT_EQ(0, pane.getInkMode());
  click(CfrmInstantMsg::ID_INK);
  ASSERT_EQ(1, pane.getInkMode());
  ASSERT_TRUE(::IsWindowVisible(inkWindow()));
  EXPECT_EQ(0, pane.hasInk());
  EXPECT_EQ(0u, inkPixels());
  EXPECT_FALSE(sendEnabled());

  write({{10, 10}, {40, 30}, {70, 12}});
  write({{20, 40}, {20, 50}});
  EXPECT_EQ(1, pane.hasInk());
  EXPECT_TRUE(sendEnabled()) << "a note with handwriting can go";
  EXPECT_GT(inkPixels(), 60u);
  uitest::expectGolden(uihost::captureWindow(inkWindow()), "stickynote_ink_strokes", false);

  // Saved: the strokes' box grown by 2 pixels, on the window colour, in the depth asked for.
  struct Depth {
    int asked, written;
  } depths[] = {{24, 24}, {8, 16}, {0, 32}};
  for (const Depth &depth : depths) {
    SCOPED_TRACE(depth.asked);
    const std::string saved = file("ink" + std::to_string(depth.asked) + ".bmp");
    std::ofstream(saved) << "an older file";
    ASSERT_EQ(1, pane.saveInkAsBitmap(saved.c_str(), depth.asked, 0xFF000000u));
    BitmapPixels picture = readBitmap(saved);
    ASSERT_EQ(depth.written, picture.bits);
    // the pen covers a point's pixel and one on each side; the box ends after it
    EXPECT_EQ((70 + 2 + 2) - (10 - 1 - 2), picture.width);
    EXPECT_EQ((50 + 2 + 2) - (10 - 1 - 2), picture.height);
    EXPECT_GT(picture.count(0x000000), 60u) << "the strokes";
    const uint32_t window = ::GetSysColor(COLOR_WINDOW) & 0xF8F8F8u;
    EXPECT_EQ(window, picture.at(0, 0) & 0xF8F8F8u);
    EXPECT_EQ(window, picture.at(picture.width - 1, picture.height - 1) & 0xF8F8F8u);
    EXPECT_EQ(0x000000u, picture.at(20 - 7, 45 - 7)) << "the short stroke, at its place in the box";
  }
  EXPECT_EQ(0, pane.saveInkAsBitmap(file("missing/ink.bmp").c_str(), 24, 0xFF000000u));

  click(CfrmInstantMsg::ID_ERASE);
  EXPECT_EQ(0, pane.hasInk());
  EXPECT_EQ(0u, inkPixels()) << "cleared from the window too";
  EXPECT_FALSE(sendEnabled());
  EXPECT_EQ(0, pane.saveInkAsBitmap(file("empty.bmp").c_str(), 24, 0xFF000000u));
  EXPECT_FALSE(std::filesystem::exists(file("empty.bmp")));

  // Written again and sent with transcription on.
  type("see my writing");
  write({{10, 10}, {60, 40}});
  // the icon button takes its check as a click on it does, then reports the click
  ::SendDlgItemMessage(m_hwnd, CfrmInstantMsg::ID_TRANSCRIBE, BM_SETCHECK, BST_CHECKED, 0);
  click(CfrmInstantMsg::ID_TRANSCRIBE);
  EXPECT_EQ(1, pane.hasInk()) << "nothing recognised, nothing lost";
  const size_t before = m_fake->offers().size();
  click(CfrmInstantMsg::ID_SEND);
  EXPECT_TRUE(pumpUntil([&] { return !open() && m_fake->offers().size() > before; }));
  ASSERT_GT(m_fake->offers().size(), before);
  const auto offer = m_fake->offers().back();
  EXPECT_TRUE(offer.text.find("see my writing") != std::string::npos || texts(ann, "see my writing").size() == 1u)
      << offer.text;
  ASSERT_FALSE(offer.paths.empty());
  BitmapPixels sent = readBitmap(offer.paths[0]);
  EXPECT_EQ(24, sent.bits);
  EXPECT_GT(sent.count(0x000000), 40u) << "the handwriting is the picture";
}

TEST_F(StickyNote, Goldens) {
  ASSERT_TRUE(startClean());
  const LUM_VREN_HUid ann = arrive("Ann");
  arrive("Bea");
  open({ann});
  m_note->SetWindowPos(nullptr, 10, 10, 300, 220, SWP_NOZORDER);
  type("Lunch at noon?");
  pump();
  uitest::expectGolden(uihost::captureWindow(m_hwnd), "stickynote", true);
  m_note->attachImageFile(writeBitmap(file("golden.bmp"), 120, 60).c_str());
  ASSERT_TRUE(pictureShown());
  pump();
  uitest::expectGolden(uihost::captureWindow(m_hwnd), "stickynote_picture", true);
  click(CfrmInstantMsg::ID_REMOVE);
  click(CfrmInstantMsg::ID_BROADCAST);
  pump();
  uitest::expectGolden(uihost::captureWindow(m_hwnd), "stickynote_broadcast", true);
  m_note->SendMessage(WM_CLOSE);
  pump();
}

} // namespace
