// The certificate browser over the trusted store of a membership service: the buttons by
// selection, removal with a question per certificate and the notice for a peer that stays
// authenticated, an empty store, and its golden.
#include "CCECertificateBrowserWnd.h"
#include "CEDirectoryTest.h"
#include "CESecureMembership.h"
#include "NEB_CMessageBox.h"

#include <memory>

namespace {

using guitest::u8;
using Lines = std::vector<std::string>;

// Drives the browser window by the messages its frame and controls would send, with
// SecureMembership behind it. The fixture passes the same service to the user directory and to the
// browser, fills the store with two certificates and lists them; a test then changes the
// selection, sends a button's WM_COMMAND and compares the rows, the boxes and the service's call
// log. A ModalScript must be set up before the command is sent, because the boxes come up while
// SendMessage is still running.
void setCertificateField(WCHAR *field, const char16_t *text) {
  // The copy checks no length, so the text must be shorter than the field; the zeros written first
  // then end it.
  std::fill(field, field + LUM_MMS_CERTIFICATE_CHARS, 0);
  std::u16string value(text);
  std::copy(value.begin(), value.end(), field);
}

LUM_MMS_TCertificateInfo certificate(const char16_t *name, const char16_t *uid) {
  LUM_MMS_TCertificateInfo info{};
  setCertificateField(info.m_szUserName, name);
  setCertificateField(info.m_szDeviceName, u"DEVICE");
  setCertificateField(info.m_szUID, uid);
  // Gives the bytes 00, 11, 22 up to FF (15 * 17 = 255, the largest a BYTE holds), which are easy
  // to follow through the grouping of the shown fingerprint.
  for (int i = 0; i < 16; ++i) info.m_aFingerprint[i] = BYTE(i * 17);
  // SYSTEMTIME goes year, month, weekday, day: this is 1 June 2031, 12:00, with the weekday left
  // at 0.
  info.m_tExpiryDate = SYSTEMTIME{2031, 6, 0, 1, 12, 0, 0, 0};
  return info;
}

class CECertificateBrowser : public cetest::DirectoryTest {
protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    setSecurity(true);
    m_ownerWnd.Attach(m_owner);
    CCEUserDirectory::instance().setOwnerWindow(&m_ownerWnd);
    CCEUserDirectory::instance().handleMessage(WM_COMPTR_NOTIFY, 2, reinterpret_cast<LPARAM>(&secure));
    // The caret in the second name is the markup's own mark, so the tests see that it is doubled
    // in box texts and left single in the list and the caption.
    secure.trusted = {certificate(u"Ann Lee", u"uid-ann"), certificate(u"Bo^b", u"uid-bob")};
    showOwner();
    RECT client{};
    ::GetClientRect(m_owner, &client);
    ASSERT_TRUE(browser.Create(WS_VISIBLE, client, &m_ownerWnd, 1007));
    browser.SendMessage(WM_COMPTR_NOTIFY, 2, reinterpret_cast<LPARAM>(&secure));
    // Comes after the service has been handed over, since the rows are read from it.
    browser.refresh();
    uihost::pump();
  }
  void TearDown() override {
    browser.DestroyWindow();
    // The wrapper borrowed the handle in SetUp and lets go of it before the base class tears down.
    m_ownerWnd.Detach();
    DirectoryTest::TearDown();
  }
  void selectAll() {
    for (int i = browser.list().getNextItem(-1, UINT(-1)); i >= 0; i = browser.list().getNextItem(i, UINT(-1)))
      browser.list().setItemState(i, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
    // The selection notification is sent by hand and synchronously, so the browser has handled it
    // when the call returns.
    NMHDR header{browser.list().m_hWnd, 1001, NEB_LCN_SELCHANGED};
    browser.SendMessage(WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&header));
  }
  Lines items() {
    Lines names;
    for (int i = browser.list().getNextItem(-1, UINT(-1)); i >= 0; i = browser.list().getNextItem(i, UINT(-1)))
      names.push_back(u8(browser.list().getItemText(i)));
    return names;
  }
  // Makes the peer known in three places: the service's user records, its uid lookup and the
  // directory. The uid must equal the certificate's, as that ties a certificate to a user and his
  // status.
  void connect(unsigned int hUser, const char16_t *uid, LUM_MMS_EUserStatus status) {
    LUM_MMS_TUserInfo info = cetest::peerRecord(hUser, hUser == 5 ? u"Ann" : u"Bob", status);
    secure.users[hUser] = info;
    secure.connected[uid] = hUser;
    CCEUserDirectory::instance().onRemoteUserUpdate(&info, FALSE);
  }
  // Answers each box that comes up with the button, keeping its caption and text.
  std::function<void(HWND)> answer(int button) {
    // Caption and text are stored before the press, since the button ends the box. The lambda
    // holds this, so it must be used within the fixture's life.
    return [this, button](HWND box) {
      auto *shown = dynamic_cast<NEB_CMessageBox *>(CWnd::FromHandlePermanent(box));
      ASSERT_NE(nullptr, shown);
      boxes.push_back(u8(shown->shownCaption()) + ": " + u8(shown->text()));
      guitest::pressButton(box, button);
    };
  }

  cetest::SecureMembership secure;
  CWnd m_ownerWnd;
  CCECertificateBrowserWnd browser;
  Lines boxes;
};

TEST_F(CECertificateBrowser, TwoSelectedAskTwiceAndTellOfTheConnectedOne) {
  EXPECT_EQ((Lines{"Ann Lee", "Bo^b"}), items());
  EXPECT_FALSE(browser.viewButton().IsWindowEnabled());
  EXPECT_FALSE(browser.removeButton().IsWindowEnabled());
  selectAll();
  EXPECT_FALSE(browser.viewButton().IsWindowEnabled()) << "two selected";
  EXPECT_TRUE(browser.removeButton().IsWindowEnabled());
  connect(5, u"uid-ann", LUM_MMS_EUserStatus_ONLINE);
  connect(6, u"uid-bob", LUM_MMS_EUserStatus_OFFLINE);
  // Three answers for two certificates: the question and the notice for Ann, who is online, then
  // the question for Bob.
  guitest::ModalScript script({answer(IDYES), answer(IDOK), answer(IDYES)});
  browser.SendMessage(WM_COMMAND, MAKEWPARAM(1193, BN_CLICKED), 0);
  EXPECT_EQ((Lines{"Remove Certificate: Are you sure that you want to remove the certificate of Ann Lee?",
                   "Authentication Status: ^b^BAnn^B^b will remain authenticated until Marvane Workgroup is restarted.",
                   "Remove Certificate: Are you sure that you want to remove the certificate of Bo^^b?"}),
            boxes)
      << "the offline peer's removal tells nothing";
  EXPECT_EQ((Lines{"removePeerCertificate uid-ann", "removePeerCertificate uid-bob"}), secure.calls);
  // The fake's trusted list still holds both certificates, so the empty rows show that the browser
  // drops a removed row itself and does not read the store again.
  EXPECT_EQ(Lines{}, items());
  EXPECT_FALSE(browser.removeButton().IsWindowEnabled());
}

TEST_F(CECertificateBrowser, NoAndARefusalKeepTheCertificate) {
  selectAll();
  secure.removeResult = E_FAIL;
  guitest::ModalScript script({answer(IDNO), answer(IDYES)});
  browser.SendMessage(WM_COMMAND, MAKEWPARAM(1193, BN_CLICKED), 0);
  EXPECT_EQ(2u, boxes.size());
  // No for Ann keeps the call from being made at all; for Bob the call is made and fails, and the
  // row stays.
  EXPECT_EQ((Lines{"removePeerCertificate uid-bob"}), secure.calls);
  EXPECT_EQ((Lines{"Ann Lee", "Bo^b"}), items());
}

TEST_F(CECertificateBrowser, AnEmptyStoreDisablesBoth) {
  secure.trusted.clear();
  // Command 1191 makes the browser read the store again; the rows from SetUp would otherwise still
  // be listed.
  browser.SendMessage(WM_COMMAND, MAKEWPARAM(1191, BN_CLICKED), 0);
  EXPECT_EQ(Lines{}, items());
  EXPECT_FALSE(browser.viewButton().IsWindowEnabled());
  EXPECT_FALSE(browser.removeButton().IsWindowEnabled());
}

TEST_F(CECertificateBrowser, ViewShowsTheCertificateAndCloseAsksTheFrame) {
  // Row 1 is "Bo^b"; selected alone it enables View, which two selected rows do not.
  browser.list().setItemState(1, NEB_LCIS_SELECTED, NEB_LCIS_SELECTED);
  NMHDR header{browser.list().m_hWnd, 1001, NEB_LCN_SELCHANGED};
  browser.SendMessage(WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&header));
  EXPECT_TRUE(browser.viewButton().IsWindowEnabled());
  guitest::ModalScript script({answer(IDOK)});
  browser.SendMessage(WM_COMMAND, MAKEWPARAM(1192, BN_CLICKED), 0);
  ASSERT_EQ(1u, boxes.size());
  // A find result of 0 means the box begins with this text; the date after it is left open. The
  // caption has the single caret, the text the doubled one.
  EXPECT_EQ(0u, boxes[0].find("Bo^b: ^bCertificate Name:^b Bo^^b\n^bDevice Name:^b DEVICE\n^bFingerprint:^b "
                              "0011-2233-4455-6677-\n8899-AABB-CCDD-EEFF\n^bExpiry Date:^b "));
  // Takes out the messages kept so far, so that the next read shows just what Close sends.
  messages();
  browser.SendMessage(WM_COMMAND, MAKEWPARAM(1018, BN_CLICKED), 0);
  EXPECT_EQ((Lines{"WM_SHAREDFILEDIALOGREPLY 1018 0"}), messages());
}

TEST_F(CECertificateBrowser, Golden) {
  uihost::Image shot = uihost::captureScreen();
  uitest::expectGolden(shot, "certificate_browser", true);
}

} // namespace
