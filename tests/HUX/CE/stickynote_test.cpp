// The sticky-note pane: its limit of fifty recipients, Add Users through the chooser, Broadcast
// with the directory's changes, Enter and Send, the keep flag of the frame's commands and the
// input panel.
#include "CCEStickyNoteWnd.h"
#include "CEDirectoryTest.h"
#include "GuiTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

using cetest::peerRecord;
using Lines = std::vector<std::string>;

std::string u8(const CString &value) { return win32::toUtf8(static_cast<const TCHAR *>(value)); }

CDWordArray handles(unsigned first, unsigned count) {
  CDWordArray out;
  for (unsigned h = first; h < first + count; ++h) out.Add(h);
  return out;
}
std::vector<unsigned> listOf(const CDWordArray &array) {
  std::vector<unsigned> out;
  for (INT_PTR at = 0; at < array.GetSize(); ++at) out.push_back(unsigned(array[at]));
  return out;
}

class StickyNote : public cetest::DirectoryTest {
protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    connect(CCEUserDirectory::instance());
    showOwner();
    for (unsigned h = 500; h < 560; ++h) arrive(peerRecord(h, u"Peer"));
    m_pane = std::make_unique<CCEStickyNoteWnd>();
    ASSERT_TRUE(m_pane->Create(WS_BORDER, RECT{0, 0, 240, 268}, CWnd::FromHandle(m_owner), 1006));
    m_pane->ShowWindow(SW_SHOW);
    uihost::pump();
    messages();
  }
  void TearDown() override {
    if (m_pane) m_pane->DestroyWindow();
    m_pane.reset();
    DirectoryTest::TearDown();
  }
  // The listed users this test made (the process's directory may know others from earlier tests).
  std::vector<unsigned> listed() {
    std::vector<unsigned> ours;
    for (unsigned h : listOf(m_pane->listedHandles()))
      if (h >= 500) ours.push_back(h);
    return ours;
  }
  Lines alerts() {
    Lines found;
    for (const std::string &line : messages())
      if (line.rfind("WM_ALERT_MAXIMUMCOUNT", 0) == 0 || line.rfind("WM_MESSAGEDIALOGREPLY", 0) == 0)
        found.push_back(line);
    return found;
  }
  // A tap on the control (the input panel put down first: on the test's screen it would cover
  // the pane's bottom row, which the frame moves above it).
  static void click(CWnd &control) {
    SipShowIM(SIPF_OFF);
    uihost::pump();
    CRect r;
    control.GetWindowRect(&r);
    uitest::Clock::advance(1000);
    uitest::Input::click(r.CenterPoint().x, r.CenterPoint().y);
  }
  void type(const CString &text) {
    m_pane->messageEdit().SetWindowText(text);
    m_pane->SendMessage(WM_COMMAND, MAKEWPARAM(1002, EN_CHANGE), LPARAM(m_pane->messageEdit().m_hWnd));
    uihost::pump();
  }
  // Enter in the message line, as the keyboard hands it to the edit.
  void enter() {
    m_pane->messageEdit().SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    uihost::pump();
  }
  void change(LUM_MMS_TUserInfo info) {
    arrive(info);
    m_pane->SendMessage(WM_USER_INFOCHANGE, info.nId, 1);
  }
  // Chooses the users in the chooser Add Users opens, running first what the test asks.
  void addThroughChooser(const std::vector<unsigned> &chosen, const std::function<void()> &meanwhile = nullptr) {
    guitest::ModalScript script({[&](HWND dialog) {
      uihost::pump();
      auto &list = *static_cast<NEB_CListCtrl *>(CWnd::FromHandle(::GetDlgItem(dialog, 1000)));
      for (unsigned h : chosen) {
        for (int i = 0; i < list.getItemCount(); ++i)
          if (reinterpret_cast<const LUM_MMS_TUserInfo *>(list.getItemData(i))->nId == h)
            list.setItemState(i, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
      }
      if (meanwhile) meanwhile();
      guitest::pressButton(dialog, IDOK);
    }});
    // the button's command, as its tap sends it (a tap would let the script start before the
    // chooser is up)
    m_pane->SendMessage(WM_COMMAND, MAKEWPARAM(1019, BN_CLICKED), LPARAM(m_pane->addUsersButton().m_hWnd));
    uihost::pump();
    EXPECT_TRUE(script.finished());
  }

  std::unique_ptr<CCEStickyNoteWnd> m_pane;
};

// Opening for more than fifty lists the first fifty in order and tells the frame once.
TEST_F(StickyNote, FiftyOneUsersGiveFiftyAndOneAlert) {
  m_pane->openForUsers(handles(500, 51));
  EXPECT_EQ(listOf(handles(500, 50)), listed());
  EXPECT_EQ((Lines{"WM_ALERT_MAXIMUMCOUNT 11 0"}), alerts());
  EXPECT_FALSE(m_pane->addUsersButton().IsWindowEnabled());
  m_pane->resetForUsers(handles(500, 50));
  EXPECT_EQ(50u, listed().size());
  EXPECT_TRUE(alerts().empty());
}

// Add Users: the chosen ones not yet listed join while fewer than fifty are listed; one left out
// is told to the frame. A chosen user who is listed meanwhile is neither added again nor counted.
TEST_F(StickyNote, AddUsersStopsAtFiftyAndSkipsTheListed) {
  m_pane->openForUsers(handles(500, 48));
  messages();
  addThroughChooser({550, 551, 552, 553, 554});
  std::vector<unsigned> expected = listOf(handles(500, 48));
  expected.push_back(550);
  expected.push_back(551);
  EXPECT_EQ(expected, listed());
  EXPECT_EQ((Lines{"WM_ALERT_MAXIMUMCOUNT 11 0"}), alerts());

  m_pane->resetForUsers(handles(500, 47));
  messages();
  CDWordArray withChosen = handles(500, 47);
  withChosen.Add(550);
  addThroughChooser({550, 551, 552}, [&] { m_pane->resetForUsers(withChosen); });
  expected = listOf(withChosen);
  expected.push_back(551);
  expected.push_back(552);
  EXPECT_EQ(expected, listed());
  EXPECT_TRUE(alerts().empty()) << "the last chosen one fitted";
}

// Broadcast lists every reachable user who is not DND; off again, the chosen ones come back but
// for those gone offline or unauthenticated meanwhile; a DND one stays. While it is on, a user
// turning DND leaves and one arriving online and authenticated joins.
TEST_F(StickyNote, BroadcastPutsTheChosenAsideAndFollowsTheDirectory) {
  // users the process's directory has not seen yet (also when the test runs again)
  static unsigned s_next = 700;
  const unsigned fresh = s_next;
  s_next += 2;
  // the users of this test as the pane lists them (the directory keeps earlier tests' users)
  const auto ours = [&] {
    std::vector<unsigned> found;
    for (unsigned h : listed())
      if ((h >= 500 && h < 603) || h == fresh || h == fresh + 1) found.push_back(h);
    return found;
  };
  setSecurity(true);
  auto dnd = peerRecord(600, u"Dnd", LUM_MMS_EUserStatus_DND);
  auto offline = peerRecord(601, u"Off", LUM_MMS_EUserStatus_OFFLINE);
  auto stranger = peerRecord(602, u"Stranger");
  stranger.eSecurityStatus = LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED;
  for (const auto &user : {dnd, offline, stranger}) arrive(user);
  CDWordArray chosen;
  for (unsigned h : {500u, 501u, 502u, 600u}) chosen.Add(h);
  m_pane->openForUsers(chosen);

  click(m_pane->broadcastBox());
  EXPECT_TRUE(m_pane->m_bBroadcast);
  EXPECT_EQ(BST_CHECKED, m_pane->broadcastBox().GetCheck());
  EXPECT_EQ(listOf(handles(500, 60)), ours());
  EXPECT_FALSE(m_pane->addUsersButton().IsWindowEnabled());
  EXPECT_FALSE(m_pane->removeButton().IsWindowEnabled());

  auto gone = peerRecord(500, u"Peer", LUM_MMS_EUserStatus_OFFLINE);
  auto unauthenticated = peerRecord(501, u"Peer");
  unauthenticated.eSecurityStatus = LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED;
  auto busy = peerRecord(510, u"Peer", LUM_MMS_EUserStatus_DND);
  change(gone);
  change(unauthenticated);
  change(busy);
  auto newcomer = peerRecord(fresh, u"New");
  auto newStranger = peerRecord(fresh + 1, u"New stranger");
  newStranger.eSecurityStatus = LUM_MMS_ESecurityStatuses_NOT_AUTHENTICATED;
  for (const auto &user : {newcomer, newStranger}) {
    arrive(user);
    m_pane->SendMessage(WM_USER_NEW, user.nId, 0);
  }
  auto back = peerRecord(601, u"Off");
  change(back); // an offline user coming online joins too
  std::vector<unsigned> expected{601, fresh};
  for (unsigned h = 502; h < 560; ++h)
    if (h != 510) expected.push_back(h);
  std::sort(expected.begin(), expected.end());
  std::vector<unsigned> shown = ours();
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(expected, shown);

  click(m_pane->broadcastBox());
  EXPECT_FALSE(m_pane->m_bBroadcast);
  EXPECT_EQ((std::vector<unsigned>{502, 600}), ours());
  EXPECT_TRUE(m_pane->addUsersButton().IsWindowEnabled());
}

// Enter sends only with a recipient and a text; Send keeps the list and the text, which the next
// reset empties, and the next opening too unless the frame asked to keep them.
TEST_F(StickyNote, EnterSendAndTheKeepFlag) {
  enter();
  type(TEXT("Hello"));
  enter();
  EXPECT_FALSE(m_pane->sendButton().IsWindowEnabled()) << "no recipient";
  m_pane->openForUsers(handles(500, 2));
  type(TEXT(""));
  enter();
  EXPECT_FALSE(m_pane->sendButton().IsWindowEnabled()) << "no text";
  EXPECT_TRUE(alerts().empty());

  const CString text(win32::toUtf16("Привет \xF0\x9F\x98\x80 %s^b").c_str());
  type(text);
  EXPECT_TRUE(m_pane->sendButton().IsWindowEnabled());
  enter();
  EXPECT_EQ((Lines{"WM_MESSAGEDIALOGREPLY 1023 0"}), alerts());
  EXPECT_EQ((std::vector<unsigned>{500, 501}), listOf(m_pane->m_aRecipients));
  EXPECT_EQ(u8(text), u8(m_pane->m_strMessage));
  click(m_pane->sendButton());
  EXPECT_EQ((Lines{"WM_MESSAGEDIALOGREPLY 1023 0"}), alerts());
  EXPECT_EQ((std::vector<unsigned>{500, 501}), listed());
  CString shown;
  m_pane->messageEdit().GetWindowText(shown);
  EXPECT_EQ(u8(text), u8(shown));

  m_pane->m_bKeepContents = TRUE;
  m_pane->openForUsers(handles(520, 1));
  EXPECT_EQ((std::vector<unsigned>{500, 501}), listed());
  EXPECT_FALSE(m_pane->m_bKeepContents);
  m_pane->openForUsers(handles(520, 1));
  EXPECT_EQ((std::vector<unsigned>{520}), listed());
  EXPECT_TRUE(m_pane->m_strMessage.IsEmpty());
  type(TEXT("again"));
  m_pane->m_bKeepContents = TRUE;
  m_pane->resetForUsers(handles(530, 1));
  EXPECT_EQ((std::vector<unsigned>{530}), listed());
  EXPECT_TRUE(m_pane->m_strMessage.IsEmpty());
  EXPECT_FALSE(m_pane->m_bKeepContents);

  click(m_pane->sendButton()); // disabled: no text
  EXPECT_TRUE(alerts().empty());
}

// The input panel comes up with the pane and is forced down when it hides.
TEST_F(StickyNote, TheInputPanelFollowsThePane) {
  m_pane->ShowWindow(SW_HIDE);
  uihost::pump();
  EXPECT_FALSE(panelUp());
  m_pane->ShowWindow(SW_SHOW);
  uihost::pump();
  EXPECT_TRUE(panelUp());
  m_pane->ShowWindow(SW_HIDE);
  uihost::pump();
  EXPECT_FALSE(panelUp());
}

// Whether the picture has a dark pixel in that rectangle.
bool inkIn(const uihost::Image &picture, const RECT &area) {
  for (int y = std::max<int>(0, area.top); y < std::min<int>(picture.height, area.bottom); ++y)
    for (int x = std::max<int>(0, area.left); x < std::min<int>(picture.width, area.right); ++x) {
      const uint32_t p = picture.at(x, y);
      if (((p >> 16) & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128 && (p & 0xFF) < 128) return true;
    }
  return false;
}

// A message typed a letter at a time, as the input panel types it, wraps at its words inside the
// box: every line starts at the box's left margin and its first letter shows whole (the upright
// of each line's capital H is there). The box is made about as wide as the first two words, a
// pixel at a time around that, so that the caret comes to stand at the box's very right edge,
// where a box that scrolled sideways for it kept every later line a pixel or two to the left.
TEST_F(StickyNote, WrappedLinesOfATypedMessageKeepTheirFirstLetters) {
  m_pane->openForUsers(handles(500, 1));
  CWnd &edit = m_pane->messageEdit();
  RECT full{};
  edit.SendMessage(EM_GETRECT, 0, LPARAM(&full));
  SIZE words{};
  {
    HDC dc = ::GetDC(edit.m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, HGDIOBJ(edit.SendMessage(WM_GETFONT, 0, 0)));
    ::GetTextExtentPoint32W(dc, u"Hello Hal", 9, &words);
    ::SelectObject(dc, old);
    ::ReleaseDC(edit.m_hWnd, dc);
  }
  for (int extra = -4; extra <= 4; ++extra) {
    SCOPED_TRACE("box " + std::to_string(words.cx + extra) + " wide");
    RECT format = full;
    format.right = format.left + words.cx + extra;
    edit.SetWindowText(TEXT(""));
    edit.SendMessage(EM_SETRECT, 0, LPARAM(&format));
    edit.SetFocus();
    for (char c : std::string("Hello Hal Here Heard Hills Hum Hat Hold"))
      edit.SendMessage(WM_CHAR, WPARAM(c), 1);
    SipShowIM(SIPF_OFF);
    uihost::pump();
    const int lines = int(edit.SendMessage(EM_GETLINECOUNT, 0, 0));
    ASSERT_GE(lines, 3) << "the message does not wrap";
    const uihost::Image shown = uihost::captureWindow(edit.m_hWnd);
    const int top = short(HIWORD(edit.SendMessage(EM_POSFROMCHAR, 0, 0)));
    const int lineHeight = short(HIWORD(edit.SendMessage(
                               EM_POSFROMCHAR, WPARAM(edit.SendMessage(EM_LINEINDEX, 1, 0)), 0))) - top;
    for (int line = 0; line < lines; ++line) {
      const int first = int(edit.SendMessage(EM_LINEINDEX, WPARAM(line), 0));
      const LRESULT at = edit.SendMessage(EM_POSFROMCHAR, WPARAM(first), 0);
      const int x = short(LOWORD(at)), y = short(HIWORD(at));
      EXPECT_EQ(format.left, x) << "line " << line << " does not start at the margin";
      if (y < format.top || y + lineHeight > format.bottom) continue; // out of sight
      // the upright of the H: ink in the letter's first two columns
      EXPECT_TRUE(inkIn(shown, RECT{x, y + 2, x + 2, y + std::max(lineHeight, 4) - 2})) << "line " << line;
    }
  }
  edit.SendMessage(EM_SETRECT, 0, 0); // the box's own width again
  edit.SetWindowText(TEXT(""));
  for (char c : std::string("Hello from the handheld: these lines wrap inside the box"))
    edit.SendMessage(WM_CHAR, WPARAM(c), 1);
  uihost::pump();
  if (const char *shots = std::getenv("MARVANE_SHOTS_DIR"); shots != nullptr && *shots != 0)
    uihost::savePng(uihost::captureScreen(), std::string(shots) + "/hh3-note-box.png");
}

// The remove button shows its picture greyed while it is disabled (no recipient chosen), and
// its tip while the stylus is held on it.
TEST_F(StickyNote, TheDisabledRemoveButtonShowsItsPictureGreyedAndItsTip) {
  m_pane->openForUsers(handles(500, 2));
  ::SetFocus(nullptr);
  SipShowIM(SIPF_OFF);
  uihost::pump();
  CWnd &remove = m_pane->removeButton();
  ASSERT_FALSE(remove.IsWindowEnabled());
  const uihost::Image shown = uihost::captureWindow(remove.m_hWnd);
  const uint32_t face = shown.at(shown.width / 2, 2);
  int picture = 0, coloured = 0;
  for (int y = 2; y < shown.height - 2; ++y)
    for (int x = 2; x < shown.width - 2; ++x) {
      const uint32_t p = shown.at(x, y);
      if (p == face) continue;
      ++picture;
      if (((p >> 16) & 0xFF) != ((p >> 8) & 0xFF) || ((p >> 8) & 0xFF) != (p & 0xFF)) ++coloured;
    }
  EXPECT_GE(picture, 10) << "no picture on the disabled button";
  EXPECT_EQ(0, coloured) << "the picture is not greyed";

  RECT place{};
  remove.GetWindowRect(&place);
  const POINT p{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
  uitest::Clock::advance(1000);
  win32ui::injectMouse(WM_MOUSEMOVE, p);
  win32ui::injectMouse(WM_LBUTTONDOWN, p);
  uihost::pump();
  uitest::Clock::advance(600);
  uihost::pump();
  EXPECT_NE("", shownTip()) << "no tip on the held button";
  win32ui::injectMouse(WM_LBUTTONUP, p);
  uihost::pump();
  EXPECT_EQ("", shownTip());
  EXPECT_EQ((std::vector<unsigned>{500, 501}), listed()) << "the disabled button removed a recipient";
}

} // namespace

namespace {

// The pane as the user sees it: three recipients and a message.
TEST_F(StickyNote, Golden) {
  arrive(peerRecord(800, u"Anna"));
  arrive(peerRecord(801, u"Bo"));
  arrive(peerRecord(802, u"Cy"));
  CDWordArray three;
  for (unsigned h : {800u, 801u, 802u}) three.Add(h);
  m_pane->openForUsers(three);
  type(TEXT("See you at noon"));
  ::SetFocus(nullptr);
  SipShowIM(SIPF_OFF);
  uihost::pump();
  uitest::expectGolden(uihost::captureScreen(), "sticky_note", true);
}

} // namespace
