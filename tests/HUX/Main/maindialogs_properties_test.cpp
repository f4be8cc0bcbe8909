// The properties of a peer: the lines made from its record, updates while open, the window's
// growth within the work area, and the window as the engine opens it for a peer.
#include "MainDialogsTest.h"

#include "CfrmProperties.h"
#include "LUM_MMS_Types.h"

#include <cstring>

using maintest::PeersFixture;
using maintest::Texts;

namespace {

const char *const kCaption = "Properties";

void put(WCHAR *to, const std::string &text) {
  size_t i = 0;
  for (; i < text.size() && i < size_t(LUM_MMS_NAME_CHARS - 1); ++i)
    to[i] = WCHAR(static_cast<unsigned char>(text[i]));
  to[i] = 0;
}

LUM_MMS_TUserInfo record(unsigned id, const std::string &name = "Bert") {
  LUM_MMS_TUserInfo info;
  std::memset(&info, 0, sizeof info);
  info.nId = id;
  info.eStatus = LUM_MMS_EUserStatus_ONLINE;
  put(info.wszFriendlyName, name);
  put(info.wszWinLoginName, "bert");
  put(info.wszComputerName, "BERT-PC");
  put(info.wszEmailAddr, "bert@example.org");
  put(info.wszPhoneNum, "123");
  put(info.wszIPAddress, "192.0.2.7");
  const unsigned short version[4] = {3, 1, 4, 1};
  std::memcpy(info.aAppVersion, version, sizeof version);
  return info;
}

Texts linesOf(const CfrmProperties &view) {
  Texts out;
  for (INT_PTR i = 0; i < view.lines().GetSize(); ++i)
    out.push_back(std::string(view.lines()[i]));
  return out;
}

const Texts kPlain = {"Custom Name: Bert", "Login Name: bert", "Computer Name: BERT-PC",
                      "E-mail Address: bert@example.org", "Phone Number: 123"};

Texts with(Texts lines, const std::vector<std::string> &more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

class Properties : public PeersFixture {
protected:
  // The view of `info` run modally over the main window; each step sees it open.
  void run(const LUM_MMS_TUserInfo &info, std::vector<std::function<void(CfrmProperties &)>> steps) {
    maintest::DialogScript script(maintest::dialogSteps<CfrmProperties>(kCaption, std::move(steps)));
    CfrmProperties view(m_engine, CUIScheme::getInstance(), m_window, info, 1);
    view.DoModal();
    EXPECT_TRUE(script.finished());
  }
  static void sendUpdate(CfrmProperties &view, const LUM_MMS_TUserInfo *info) {
    view.SendMessage(RegisterWindowMessage(TEXT("WM_NEB_USERUPDATE")), WPARAM(info), 0);
    uihost::pump();
  }
  static RECT windowRect(HWND h) {
    RECT r{};
    ::GetWindowRect(h, &r);
    return r;
  }
};

// Without security: no certificate or security line whatever the record says; the groupware
// line only with a name; an empty address reads "Unknown"; editions 0 and above 4 show 2.0.0.0.
TEST_F(Properties, TheLinesWithoutSecurity) {
  ASSERT_TRUE(startClean());
  struct Case {
    const char *notes, *ip;
    int security, edition;
    Texts lines;
  } cases[] = {
      {"", "192.0.2.7", 2, 1, with(kPlain, {"Version: 3.1.4.1", "IP Address: 192.0.2.7"})},
      {"", "", 1, 4, with(kPlain, {"Version: 3.1.4.1", "IP Address: Unknown"})},
      {"", "192.0.2.7", 0, 0, with(kPlain, {"Version: 2.0.0.0", "IP Address: 192.0.2.7"})},
      {"", "192.0.2.7", 0, 5, with(kPlain, {"Version: 2.0.0.0", "IP Address: 192.0.2.7"})},
      {"Bert Notes", "192.0.2.7", 0, 1,
       {"Custom Name: Bert", "Login Name: bert", "Computer Name: BERT-PC", "Groupware Name: Bert Notes",
        "E-mail Address: bert@example.org", "Phone Number: 123", "Version: 3.1.4.1", "IP Address: 192.0.2.7"}},
  };
  for (const Case &c : cases) {
    LUM_MMS_TUserInfo info = record(7);
    put(info.wszLotusUserName, c.notes);
    put(info.wszIPAddress, c.ip);
    put(info.wszCertificateName, "bert-cert");
    info.eSecurityStatus = LUM_MMS_ESecurityStatuses(c.security);
    CfrmProperties view(m_engine, CUIScheme::getInstance(), m_window, info, c.edition);
    EXPECT_EQ(c.lines, linesOf(view)) << c.notes << "|" << c.ip << "|" << c.edition;
    EXPECT_EQ(std::string(m_engine->getDisplayName(info)), std::string(view.title()));
  }
}

// With security: the certificate line first when there is a name, the security text by status;
// an unknown status gives no security line.
TEST_F(Properties, TheLinesWithSecurity) {
  m_fake->provider = true;
  ASSERT_TRUE(startClean());
  ASSERT_TRUE(m_engine->isSecurityInstalled());
  const Texts tail = {"Version: 3.1.4.1", "IP Address: 192.0.2.7"};
  struct Case {
    const char *certificate;
    int security;
    Texts lines;
  } cases[] = {
      {"bert-cert", 0, with(with({"Certificate Name: bert-cert"}, kPlain), {"Security: Not Installed"})},
      {"bert-cert", 1, with(with({"Certificate Name: bert-cert"}, kPlain), {"Security: Not Authenticated"})},
      {"", 2, with(kPlain, {"Security: Authenticated"})},
      {"bert-cert", 3, with({"Certificate Name: bert-cert"}, kPlain)},
  };
  for (const Case &c : cases) {
    LUM_MMS_TUserInfo info = record(7);
    put(info.wszCertificateName, c.certificate);
    info.eSecurityStatus = LUM_MMS_ESecurityStatuses(c.security);
    CfrmProperties view(m_engine, CUIScheme::getInstance(), m_window, info, 1);
    EXPECT_EQ(with(c.lines, tail), linesOf(view)) << c.certificate << " " << c.security;
  }
}

// Updates of other users and null updates change nothing; a long name widens the window, a
// later short one does not shrink it; a 256-character name keeps it inside the work area.
TEST_F(Properties, UpdatesAndGrowth) {
  ASSERT_TRUE(startClean());
  const LUM_MMS_TUserInfo bert = record(7);
  RECT first{}, afterOther{}, wide{}, afterShort{}, huge{};
  Texts linesFirst, linesAfterOther;
  std::string titleAfterShort;
  run(bert, {[&](CfrmProperties &view) {
               uihost::pump();
               first = windowRect(view);
               linesFirst = linesOf(view);
               LUM_MMS_TUserInfo other = record(8, "Somebody with a much longer name than Bert has");
               sendUpdate(view, &other);
               sendUpdate(view, nullptr);
               afterOther = windowRect(view);
               linesAfterOther = linesOf(view);
               LUM_MMS_TUserInfo longer = record(7, "Bert with a custom name long enough to widen the window");
               sendUpdate(view, &longer);
               wide = windowRect(view);
               LUM_MMS_TUserInfo shorter = record(7, "B");
               sendUpdate(view, &shorter);
               afterShort = windowRect(view);
               titleAfterShort = std::string(view.title());
               LUM_MMS_TUserInfo longest = record(7, std::string(256, 'W'));
               sendUpdate(view, &longest);
               huge = windowRect(view);
               view.SendMessage(WM_COMMAND, IDCANCEL, 0);
             }});
  using maintest::rectText;
  EXPECT_EQ(rectText(first), rectText(afterOther));
  EXPECT_EQ(linesFirst, linesAfterOther);
  EXPECT_GT(wide.right - wide.left, first.right - first.left);
  EXPECT_EQ(rectText(wide), rectText(afterShort));
  EXPECT_EQ("B", titleAfterShort);
  RECT work{};
  ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_GE(huge.left, work.left);
  EXPECT_GE(huge.top, work.top);
  EXPECT_LE(huge.right, work.right);
  EXPECT_LE(huge.bottom, work.bottom);
  EXPECT_GT(huge.right - huge.left, wide.right - wide.left);
}

// The engine opens the view for a peer and keeps it current: a new e-mail address of the peer
// is drawn while it is open.
TEST_F(Properties, TheEngineOpensItForAPeerAndItFollowsThePeer) {
  ASSERT_TRUE(startClean());
  mmstest::PeerInfo info;
  info.friendly = "Bert";
  LUM_VREN_HUid bert = peer(info);
  ASSERT_NE(0, waitForRow(bert));
  Texts before, after;
  maintest::DialogScript script(maintest::dialogSteps<CfrmProperties>(
      kCaption, {[&](CfrmProperties &view) {
                   before = linesOf(view);
                   mmstest::PeerInfo moved = info;
                   moved.email = "bert@example.net";
                   update(bert, moved);
                   pumpUntil([&] {
                     return linesOf(view).size() > 3 && linesOf(view)[3] == "E-mail Address: bert@example.net";
                   });
                   after = linesOf(view);
                   maintest::expectClientGolden(view, "dialog_properties");
                   view.SendMessage(WM_COMMAND, IDCANCEL, 0);
                 }}));
  m_engine->showUserProperties(int(bert));
  EXPECT_TRUE(script.finished());
  ASSERT_GT(before.size(), 3u);
  EXPECT_EQ("E-mail Address: bert@example.org", before[3]);
  ASSERT_GT(after.size(), 3u);
  EXPECT_EQ("E-mail Address: bert@example.net", after[3]);
  // An unknown user shows nothing.
  m_engine->showUserProperties(987654);
}

} // namespace
