// The local user: profile setters, presence, what is stored, what is announced, and the
// listings.
#include "MmsTestSupport.h"

#include "LUM_CPreferences.h"

namespace {

// Calls the local user's service as a client would and checks the result in up to three places:
// the user's own record, the stored preferences, and what the fake middleware and the event sink
// recorded. A restart is played by release() followed by create(), after which just the stored
// values can come back. Many checks count messages or events, so the order of steps within a test
// matters: a peer has to arrive after activate() to be informed, and later counts build on earlier
// ones.
class LocalUser : public mmstest::ServiceTest {
protected:
  void SetUp() override {
    ServiceTest::SetUp();
    ASSERT_EQ(S_OK, create());
  }
  LUM_CString preference(const TCHAR *section, const TCHAR *key) {
    LUM_CString app;
    LUM_CApp::getInstance()->getAppNameAndInstance(app);
    return LUM_CPreferences(app, section, _T("")).getPreference(key, _T("<none>"), false);
  }
  // Uses EXPECT because an ASSERT cannot be used in a function that returns a value. On failure
  // the test goes on with whatever the record holds.
  LUM_MMS_TUserInfo local() {
    LUM_MMS_TUserInfo info;
    EXPECT_EQ(S_OK, m_service->getUserInfo(&info));
    return info;
  }
  // Takes ownership of a string the service allocated: it is copied, then freed, so the pointer
  // must not be used again. Null is allowed, as CoTaskMemFree ignores it, and shows up as "<null>"
  // in a failed comparison.
  std::string take(LPWSTR text) {
    std::string narrow = text != nullptr ? mmstest::narrow(text) : "<null>";
    CoTaskMemFree(text);
    return narrow;
  }
};

// The owner's name appears in the record while the stored name remains empty, so the service still
// counts as run for the first time. Setting a name is what stores one, and the service created
// afterwards reports 0 and reads "Anna" back.
TEST_F(LocalUser, FirstRunTakesTheOwnersNameWithoutStoringIt) {
  char first = 0;
  ASSERT_EQ(S_OK, m_service->isFirstTimeRun(&first));
  EXPECT_EQ(1, first);
  LUM_MMS_TUserInfo info = local();
  EXPECT_EQ("Anna Owner", mmstest::narrow(info.wszFriendlyName));
  EXPECT_EQ("ANNA-DEVICE", mmstest::narrow(info.wszComputerName));
  EXPECT_EQ(LUM_VREN_HUID_LOCAL, info.nId);
#ifdef MARVANE_HANDHELD
  EXPECT_EQ(LUM_MMS_EDeviceType_PPC, info.eDeviceType);
#else
  EXPECT_EQ(LUM_MMS_EDeviceType_PC, info.eDeviceType);
#endif
  EXPECT_EQ(LUM_CString(_T("")), preference(_T("MMS"), _T("Friendly Name")));

  ASSERT_EQ(S_OK, m_service->setUserFriendlyName(const_cast<LPWSTR>(u"Anna")));
  release();
  ASSERT_EQ(S_OK, create());
  ASSERT_EQ(S_OK, m_service->isFirstTimeRun(&first));
  EXPECT_EQ(0, first);
  EXPECT_EQ("Anna", mmstest::narrow(local().wszFriendlyName));
}

// One row of a sequence, not an independent case: each step starts from the status the row before
// it left. The setter is a member pointer, so one loop can run the DND, away and idle calls, which
// share a signature.
struct StatusStep {
  const char *what;
  HRESULT (LUM_MMS_IService::*setter)(char);
  char value;
  int status;
  const TCHAR *stored;
};

TEST_F(LocalUser, PresenceSettersSetTheStatusAndStoreAllButIdle) {
  // Turning a status off leads to ONLINE and not back to the one it covered: DND, then away on,
  // then away off ends ONLINE with "3" stored. Idle is the exception in storage: switched on over
  // DND it leaves the stored "1" alone, and switching it off stores "3". The last row leaves the
  // user idle on purpose, for the restart below.
  const StatusStep steps[] = {
      {"dnd on", &LUM_MMS_IService::setUserDND, 1, LUM_MMS_EUserStatus_DND, _T("1")},
      {"away on over dnd", &LUM_MMS_IService::setUserAway, 1, LUM_MMS_EUserStatus_AWAY, _T("4")},
      {"away off", &LUM_MMS_IService::setUserAway, 0, LUM_MMS_EUserStatus_ONLINE, _T("3")},
      {"dnd on again", &LUM_MMS_IService::setUserDND, 1, LUM_MMS_EUserStatus_DND, _T("1")},
      {"idle on", &LUM_MMS_IService::setUserIdle, 1, LUM_MMS_EUserStatus_IDLE, _T("1")},
      {"idle off", &LUM_MMS_IService::setUserIdle, 0, LUM_MMS_EUserStatus_ONLINE, _T("3")},
      {"idle on to stay", &LUM_MMS_IService::setUserIdle, 1, LUM_MMS_EUserStatus_IDLE, _T("3")},
  };
  for (const StatusStep &step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(S_OK, ((*m_service).*(step.setter))(step.value));
    EXPECT_EQ(step.status, local().eStatus);
    EXPECT_EQ(LUM_CString(step.stored), preference(_T("MMS"), _T("Status")));
    char dnd = 0;
    m_service->isUserDND(&dnd);
    // isUserDND must agree with the status in both directions, so it has to turn false as soon as
    // away or idle replaces DND.
    EXPECT_EQ(step.status == LUM_MMS_EUserStatus_DND, dnd != 0);
  }
  release();
  // The old service ended IDLE in memory with "3" stored, and the new one has just the stored
  // value to go by.
  ASSERT_EQ(S_OK, create());
  EXPECT_EQ(LUM_MMS_EUserStatus_ONLINE, local().eStatus) << "idle never comes back after a restart";
}

TEST_F(LocalUser, SettersStoreWhatPersistsAndRefuseNullStrings) {
  // Null is refused with the same code by all three string setters. The Notes name setter is
  // different: it answers E_NOTIMPL even for a valid string.
  EXPECT_EQ(HRESULT(0x800404B2), m_service->setUserFriendlyName(nullptr));
  EXPECT_EQ(HRESULT(0x800404B2), m_service->setUserEmailAddr(nullptr));
  EXPECT_EQ(HRESULT(0x800404B2), m_service->setUserPhoneNum(nullptr));
  EXPECT_EQ(E_NOTIMPL, m_service->setNotesUserName(const_cast<LPWSTR>(u"x")));

  // 400 characters are more than the record's field takes. Both the stored name and the one read
  // after the restart must be the first 256, so that the user sees the same name as the peers.
  std::u16string longName(400, u'L');
  ASSERT_EQ(S_OK, m_service->setUserFriendlyName(longName.data()));
  ASSERT_EQ(S_OK, m_service->setUserEmailAddr(const_cast<LPWSTR>(u"a@b.c")));
  ASSERT_EQ(S_OK, m_service->setUserPhoneNum(const_cast<LPWSTR>(u"555")));
  ASSERT_EQ(S_OK, m_service->setPublicStatus(LUM_MMS_EPublicStatus_OFFLINE));
  // The refused value comes after the valid one, so the "2" found in the preferences further down
  // also shows that a rejected call leaves the stored status untouched.
  EXPECT_EQ(E_INVALIDARG, m_service->setPublicStatus(LUM_MMS_EPublicStatus(7)));
  ASSERT_EQ(S_OK, m_service->setEnableSharedFiles(1));
  EXPECT_EQ(E_INVALIDARG, m_service->setLanguage(LUM_MMS_ELanguage(9)));
  EXPECT_EQ(LUM_CString(std::string(256, 'L').c_str()), preference(_T("MMS"), _T("Friendly Name")))
      << "cut to the record's field, as peers see it";
  EXPECT_EQ(LUM_CString(_T("a@b.c")), preference(_T("MMS"), _T("Email Address")));
  EXPECT_EQ(LUM_CString(_T("555")), preference(_T("MMS"), _T("Telephone Number")));
  EXPECT_EQ(LUM_CString(_T("2")), preference(_T("MMS"), _T("PublicStatus")));
  EXPECT_EQ(LUM_CString(_T("1")), preference(_T("MMS"), _T("Enable Shared Files")));

  release();
  ASSERT_EQ(S_OK, create());
  LUM_MMS_TUserInfo info = local();
  EXPECT_EQ(std::string(256, 'L'), mmstest::narrow(info.wszFriendlyName));
  EXPECT_EQ(LUM_MMS_EPublicStatus_OFFLINE, info.ePublicStatus);
  EXPECT_EQ(0, info.bEnableSharedFiles) << "the flag peers see starts off in every process";
  // Two values go by nearly the same name. The flag in the record is back at 0 after the restart,
  // while this call returns the persisted 1, so one cannot stand in for the other.
  char shared = 0;
  ASSERT_EQ(S_OK, m_service->getEnableSharedFiles(&shared));
  EXPECT_EQ(1, shared) << "the stored switch";
}

TEST_F(LocalUser, ChangesAreAnnouncedOnlyWhileActivated) {
  // This peer arrives while the service is not activated and stays in the test to the end: even
  // the updates sent after activation must not reach it, because it was never informed in the
  // first place.
  LUM_VREN_HUid early = arrivedPeer();
  EXPECT_TRUE(m_fake.sentTo(early).empty()) << "a peer that arrives before activation is not informed";
  ASSERT_EQ(S_OK, m_service->setUserFriendlyName(const_cast<LPWSTR>(u"Quiet")));
  EXPECT_EQ(0u, m_sink->localUpdates());
  EXPECT_TRUE(m_fake.sent().empty());

  // The exception to silence before activation: the sink is told at once. This event is the first
  // of the two counted at the end; the name change before it added none.
  ASSERT_EQ(S_OK, m_service->setEnableSharedInternet(1));
  EXPECT_EQ(1u, m_sink->localUpdates()) << "sharing the internet is always fired";

  ASSERT_EQ(S_OK, m_service->activate());
  EXPECT_EQ(1, m_fake.count("activate"));
  EXPECT_EQ(1, m_fake.count("iamhere"));
  ASSERT_EQ(S_OK, m_service->activate());
  EXPECT_EQ(1, m_fake.count("iamhere")) << "a second activate does nothing";

  LUM_VREN_HUid peer = arrivedPeer();
  ASSERT_EQ(1u, userInfoSentTo(peer).size()) << "INITIAL_INFO";
  // The peer has its initial information, so the change brings its count from 1 to 2. The sink
  // also goes from 1 to 2, the earlier event being the one for internet sharing.
  ASSERT_EQ(S_OK, m_service->setUserAway(1));
  EXPECT_EQ(2u, userInfoSentTo(peer).size()) << "UPDATE_INFO";
  EXPECT_TRUE(m_fake.sentTo(early).empty());
  EXPECT_EQ(2u, m_sink->localUpdates());

  unsigned short version[4] = {9, 9, 9, 9};
  // Setting the version sends nothing by itself, so the peer's count stays at 2. A caller who
  // needs peers to know it at once has to cause another update.
  ASSERT_EQ(S_OK, m_service->setAppVersion(version));
  EXPECT_EQ(2u, userInfoSentTo(peer).size()) << "the version goes with the next update";
}

// The desktop publishes its printer sharing switch (the printer sharing service sets it); the
// handheld has no printing side and its flag stays false.
TEST_F(LocalUser, PrinterSharingIsPublishedByTheDesktopOnly) {
  ASSERT_EQ(S_OK, m_service->activate());
  LUM_VREN_HUid peer = arrivedPeer();
  ASSERT_EQ(1u, userInfoSentTo(peer).size());
  ASSERT_EQ(S_OK, m_service->setPrinterSharingEnabled(1));
#ifdef MARVANE_HANDHELD
  // The handheld accepts the call with S_OK but neither sets the flag nor sends a message, so the
  // count stays at the one initial message.
  EXPECT_EQ(0, local().bPrinterSharingEnabled);
  EXPECT_EQ(1u, userInfoSentTo(peer).size());
#else
  // Switching on and switching off are each announced, which takes the peer from one message to
  // two and then three.
  EXPECT_EQ(1, local().bPrinterSharingEnabled);
  EXPECT_EQ(2u, userInfoSentTo(peer).size());
  ASSERT_EQ(S_OK, m_service->setPrinterSharingEnabled(0));
  EXPECT_EQ(0, local().bPrinterSharingEnabled);
  EXPECT_EQ(3u, userInfoSentTo(peer).size());
#endif
}

TEST_F(LocalUser, DeactivateThenReactivateAnnouncesAgain) {
  // Set before activation, so that the remote list is handed over when networking starts. The
  // count of 2 further down is one for activate() and one for reactivate().
  ASSERT_EQ(S_OK, m_service->setRemoteConnectEnabled(1));
  ASSERT_EQ(S_OK, m_service->activate());
  LUM_VREN_HUid peer = arrivedPeer();
  ASSERT_EQ(S_OK, m_service->deactivate());
  EXPECT_EQ(1, m_fake.count("deactivate"));
  // A second deactivate succeeds but must not reach the middleware, hence the unchanged count.
  ASSERT_EQ(S_OK, m_service->deactivate());
  EXPECT_EQ(1, m_fake.count("deactivate"));
  ASSERT_EQ(S_OK, m_service->reactivate());
  EXPECT_EQ(2, m_fake.count("activate"));
  EXPECT_EQ(2, m_fake.count("iamhere"));
  EXPECT_EQ(2, m_fake.count("remotelist"));
  // Forgets the information the peer got before the deactivation. Without this the count below
  // would be 2 and could not show that exactly one message followed the return.
  m_fake.clearSent();
  m_fake.arrive(peer);
  EXPECT_EQ(1u, userInfoSentTo(peer).size()) << "informed again after it came back";
  // Announces the user again without another activation: iamhere rises from 2 to 3.
  ASSERT_EQ(S_OK, m_service->refresh());
  EXPECT_EQ(3, m_fake.count("iamhere"));
}

// An address given before networking is up (the handheld activates at its first idle moment, and
// a user may add a device before that) or while it is down reaches the middleware once networking
// is up, in order and once; the middleware, like the real one, drops an address while it is off.
TEST_F(LocalUser, RemoteAddressesWaitForNetworking) {
  // The interface takes the address as short*, although it is UTF-16 text. Both types are 16 bits
  // wide, so the cast changes the pointer's type and not the data.
  const auto add = [this](const char16_t *address) {
    return m_service->addPeer(reinterpret_cast<short *>(const_cast<char16_t *>(address)));
  };
  ASSERT_EQ(S_OK, add(u"10.9.8.7"));
  ASSERT_EQ(S_OK, add(u"10.9.8.8"));
  EXPECT_TRUE(m_fake.remotePeersAdded().empty());
  ASSERT_EQ(S_OK, m_service->activate());
  EXPECT_EQ((std::vector<std::string>{"10.9.8.7", "10.9.8.8"}), m_fake.remotePeersAdded());
  ASSERT_EQ(S_OK, add(u"10.9.8.9"));
  EXPECT_EQ(3u, m_fake.remotePeersAdded().size()) << "at once while networking is up";

  ASSERT_EQ(S_OK, m_service->deactivate());
  ASSERT_EQ(S_OK, add(u"10.9.8.10"));
  EXPECT_EQ(3u, m_fake.remotePeersAdded().size());
  ASSERT_EQ(S_OK, m_service->reactivate());
  // The whole list is compared, not its length alone. An address that was handed over before the
  // deactivation and sent again on reactivation would appear twice and fail here.
  EXPECT_EQ((std::vector<std::string>{"10.9.8.7", "10.9.8.8", "10.9.8.9", "10.9.8.10"}), m_fake.remotePeersAdded());
  EXPECT_EQ(E_POINTER, m_service->addPeer(nullptr));
}

TEST_F(LocalUser, DetailedErrorsBeforeActivationArriveInOrderOnActivation) {
  // Raised through object(), the implementation behind the interface. The higher code is raised
  // first, so delivery sorted by code would be told apart from delivery in the order raised.
  object().raiseDetailedError(LUM_MMS_EErrorType_FATAL, 1381, {LUM_CString(_T("/first"))});
  object().raiseDetailedError(LUM_MMS_EErrorType_WARNING, 1380, {LUM_CString(_T("/second"))});
  EXPECT_TRUE(m_sink->detailedErrors.empty());
  ASSERT_EQ(S_OK, m_service->activate());
  // An ASSERT, because the lines below index the list and must not run on fewer than two entries.
  ASSERT_EQ(2u, m_sink->detailedErrors.size());
  EXPECT_EQ(1381u, m_sink->detailedErrors[0].code);
  EXPECT_EQ(std::vector<std::string>{"/first"}, m_sink->detailedErrors[0].params);
  EXPECT_EQ(1380u, m_sink->detailedErrors[1].code);
  object().raiseDetailedError(LUM_MMS_EErrorType_INFORMATION, 7, {});
  EXPECT_EQ(3u, m_sink->detailedErrors.size()) << "at once while activated";
  // The errors were delivered on the first activation, so another round of deactivating and
  // reactivating must not deliver them again: the count stays at 3.
  ASSERT_EQ(S_OK, m_service->deactivate());
  ASSERT_EQ(S_OK, m_service->reactivate());
  EXPECT_EQ(3u, m_sink->detailedErrors.size()) << "each is fired once";
}

TEST_F(LocalUser, ListingsHaveTheirExactForm) {
  LPWSTR text = nullptr;
  // The local user appears in neither listing: one reports nobody without information and the
  // other a count of 0, although the local record exists and can be listed by its own handle
  // below.
  ASSERT_EQ(S_OK, m_service->listUsersWithoutInfo(&text));
  EXPECT_EQ("No users without info\r\n", take(text));
  ASSERT_EQ(S_OK, m_service->listUserInfos(&text));
  EXPECT_EQ("MMS User Info Count = 0\r\n", take(text));

  unsigned short version[4] = {2, 1, 0, 15};
  ASSERT_EQ(S_OK, m_service->setAppVersion(version));
  ASSERT_EQ(S_OK, m_service->setUserEmailAddr(const_cast<LPWSTR>(u"anna@example.org")));
  ASSERT_EQ(S_OK, m_service->listUserInfo(LUM_VREN_HUID_LOCAL, &text));
  // The local handle is printed as an unsigned 32-bit number with all bits set, 4294967295. Empty
  // fields keep their line, and the four parts of the version are joined with dots. The device
  // type is the one line that depends on the build.
  EXPECT_EQ(std::string("HUID = 4294967295\r\n"
                        "\tStatus = ONLINE\r\n"
                        "\tFriendly Name = Anna Owner\r\n"
                        "\tLotus User Name = \r\n"
                        "\tComputer Name = ANNA-DEVICE\r\n"
                        "\tLogin Name = Anna Owner\r\n"
                        "\tEmail = anna@example.org\r\n"
                        "\tPhone = \r\n"
                        "\tDevice Type = ") +
#ifdef MARVANE_HANDHELD
                "PPC"
#else
                "PC"
#endif
                "\r\n"
                "\tSecurity Status = AUTHENTICATED\r\n"
                "\tApp Version = 2.1.0.15\r\n"
                "\tIP Address = 10.0.0.1\r\n",
            take(text));

  // The call fails but still hands out a text, which the caller has to free as after a success;
  // take() does so.
  EXPECT_EQ(HRESULT(0x800404D9), m_service->listUserInfo(77, &text));
  EXPECT_EQ("User not found\r\n", take(text));

  ASSERT_EQ(S_OK, m_service->activate());
  // A peer that has arrived but sent no information is listed by its bare handle. The second peer
  // delivers its message, so it alone makes up the count of 1 in the other listing.
  LUM_VREN_HUid silent = arrivedPeer();
  ASSERT_EQ(S_OK, m_service->listUsersWithoutInfo(&text));
  EXPECT_EQ(std::to_string(silent) + "\r\n", take(text));
  LUM_VREN_HUid talking = arrivedPeer();
  m_fake.deliver(talking, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(mmstest::PeerInfo(), 0));
  ASSERT_EQ(S_OK, m_service->listUserInfos(&text));
  std::string all = take(text);
  EXPECT_EQ(0u, all.find("MMS User Info Count = 1\r\nHUID = " + std::to_string(talking) + "\r\n")) << all;
  EXPECT_NE(std::string::npos, all.find("\tFriendly Name = Bert\r\n"));
}

TEST_F(LocalUser, PeersAndNamesAreLookedUp) {
  ASSERT_EQ(S_OK, m_service->activate());
  LUM_VREN_HUid huid = arrivedPeer();
  mmstest::PeerInfo info;
  // The peer sends no login name. This sets up the LOGIN row below, where the friendly name has to
  // step in.
  info.login = "";
  m_fake.deliver(huid, LUM_VREN_EServiceIds_MMS, mmstest::peerMessage(info, 0));

  int count = -1;
  unsigned int *handles = nullptr;
  ASSERT_EQ(S_OK, m_service->getOnlineUsers(&count, &handles));
  ASSERT_EQ(1, count);
  EXPECT_EQ(huid, handles[0]);
  CoTaskMemFree(handles);

  // Friendly and computer names come straight from the peer's information. An empty login name,
  // the certificate type and the undefined type 9 give the friendly name, and type 9 is accepted
  // by the setter without an error. The last row shows that the preference applies to the local
  // user as well.
  struct NameCase {
    LUM_MMS_ENameType type;
    unsigned int user;
    std::string name;
  } cases[] = {
      {LUM_MMS_ENameType_FRIENDLY, huid, "Bert"},  {LUM_MMS_ENameType_COMPUTER, huid, "BERT-PC"},
      {LUM_MMS_ENameType_LOGIN, huid, "Bert"},     {LUM_MMS_ENameType_CERTIFICATE, huid, "Bert"},
      {LUM_MMS_ENameType(9), huid, "Bert"},        {LUM_MMS_ENameType_COMPUTER, LUM_VREN_HUID_LOCAL, "ANNA-DEVICE"},
  };
  for (const NameCase &c : cases) {
    ASSERT_EQ(S_OK, m_service->setPreferredNameType(c.type));
    LPWSTR name = nullptr;
    ASSERT_EQ(S_OK, m_service->getPreferredUserName(c.user, &name));
    EXPECT_EQ(c.name, take(name)) << int(c.type);
  }
  LPWSTR name = nullptr;
  EXPECT_EQ(HRESULT(0x800404D9), m_service->getPreferredUserName(4242, &name));

  // Handles of UIDs are stable and exist before their peer connects.
  LPWSTR uidText = nullptr;
  ASSERT_EQ(S_OK, m_service->getUidFromHUid(huid, &uidText));
  // Copied before the service's string is freed, because the text is needed for the way back from
  // UID to handle.
  std::u16string uid = uidText;
  CoTaskMemFree(uidText);
  unsigned int back = 0;
  ASSERT_EQ(S_OK, m_service->getHUidFromUid(uid.data(), &back));
  EXPECT_EQ(huid, back);
  // The two start with different values, so their being equal afterwards must come from the calls.
  // No peer with this UID has arrived: the first call gives it a handle and the second has to
  // return the same one.
  unsigned int fresh = 0, again = 1;
  ASSERT_EQ(S_OK, m_service->getHUidFromUid(const_cast<LPWSTR>(u"0000abcd-00000002-00000003-00000004"), &fresh));
  ASSERT_EQ(S_OK, m_service->getHUidFromUid(const_cast<LPWSTR>(u"0000abcd-00000002-00000003-00000004"), &again));
  EXPECT_EQ(fresh, again);
  EXPECT_EQ(E_FAIL, m_service->getHUidFromUid(const_cast<LPWSTR>(u"no uid"), &fresh));
  EXPECT_EQ(E_FAIL, m_service->getUidFromHUid(123456, &uidText));

  // The caller supplies the buffer here, unlike the calls that allocate their text. Twenty units
  // are enough for a dotted IPv4 address, which needs at most 15 characters and the terminator.
  short address[20] = {};
  ASSERT_EQ(S_OK, m_service->getIPAddress(address));
  EXPECT_EQ("10.0.0.1", mmstest::narrow(reinterpret_cast<WCHAR *>(address)));
}

// (The real middleware ends the process on a second registration of an id, so this runs
// over the fake one.)
TEST_F(LocalUser, ATakenServiceIdFailsTheCreationAndALaterOneSucceeds) {
  // SetUp has already created a service that holds the MMS id, so it must go before another can
  // register.
  release();
  // Exists to occupy the service id, so its callbacks do nothing. It lives on the stack while the
  // fake middleware holds its address, which is why it has to be unregistered before the test
  // ends.
  struct Squatter : LUM_VREN_CService {
    void onError(LUM_VREN_HUid, LUM_VREN_EServiceIds, int) override {}
    void onUserStatus(LUM_VREN_HUid, LUM_VREN_EUserStatus) override {}
    void onServiceRegistration(LUM_VREN_EServiceIds, bool, int, int) override {}
    void onReceiveMsg(LUM_VREN_HUid, LUM_VREN_EServiceIds, LUM_CMessage &, bool) override {}
    void onFileTransferRequest(unsigned int, LUM_VREN_HUid, bool, const LUM_CString &,
                               LUM_CArray<LUM_VREN_TFtFileInfo> &, bool, int, LUM_CMessage &) override {}
    void onFileTransferStatus(unsigned int, LUM_VREN_HUid, bool, int, const LUM_CString &, const LUM_CString &, bool,
                              LUM_VREN_EFtStatus, float, int &) override {}
  } squatter;
  ASSERT_EQ(0, m_fake.registerService(&squatter, LUM_VREN_EServiceIds_MMS));
  // The failed creation leaves m_service empty. Once the id is free again the same call succeeds,
  // so the failure left nothing behind that blocks a later attempt.
  EXPECT_EQ(HRESULT(0x800404B1), create());
  EXPECT_FALSE(m_service);
  ASSERT_EQ(0, m_fake.unregisterService(&squatter));
  ASSERT_EQ(S_OK, create());
  // The middleware keeps a pointer to the service base class. It is cast down before the
  // comparison so that both sides are addresses of the same type.
  EXPECT_EQ(&object(), static_cast<LUM_MMS_CService *>(m_fake.serviceAt(LUM_VREN_EServiceIds_MMS)));
}

// The smart pointer receives a reference through its address and releases it when the test ends,
// so nothing has to be freed by hand.
TEST_F(LocalUser, HandsOutItsTransactionLogger) {
  CComPtr<LUM_MMS_ITransactionLogger> logger;
  EXPECT_EQ(S_OK, m_service->getTransactionLogger(&logger));
  EXPECT_TRUE(logger);
}

} // namespace
