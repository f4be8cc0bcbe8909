// The library of the three outside-service fakes (FakeOutsideServices.h).
#include "FakeOutsideServices.h"

#include "atlcom.h"
#include "atlservice.h"
#include "com_register.h"
#include "com_runtime.h"
#include "win32_string.h"

#include <algorithm>
#include <cstring>
#include <thread>

// Serves three COM objects whose interface methods answer from one shared control state and log
// the calls they receive there as text, prefixed NORS, ICS or NIS. The exported function at the
// end hands out the address of that same state, so whoever loads the library can set answers and
// read back calls. A successfully constructed object also places a callback in the control state,
// through which events reach its connected sinks from a separate thread. Creation results must be
// set before an object is created, because they are read only during its construction.
CComModule _Module;

namespace {

// The state is a function-local static, built on first use and shared by all three classes. It
// therefore outlives single objects: answers and recorded calls carry over when one is released
// and another created.
FakeOutsideControl &control() {
  static FakeOutsideControl s_control;
  return s_control;
}

// A null string becomes the text "(null)", so a recorded call shows a null argument instead of the
// conversion being handed a null pointer.
std::string narrow(const WCHAR *text) { return text != nullptr ? win32::toUtf8(text) : std::string("(null)"); }

// Copies the text together with its terminator into a block from CoTaskMemAlloc, since COM strings
// returned through out parameters are freed by the caller with CoTaskMemFree. The size is in
// bytes: "ab" takes 3 * sizeof(WCHAR).
LPWSTR allocated(const std::u16string &text) {
  auto *copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
  std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return copy;
}

// Each string is a block of its own, and so is the array holding them, so the receiver has to free
// the strings first and then the array. The extra slot means an empty list still asks for a block
// of one pointer. That slot is never filled in, so readers must go by the count and not look for a
// null at the end.
LPWSTR *allocatedList(const std::vector<std::u16string> &texts) {
  auto *list = static_cast<LPWSTR *>(CoTaskMemAlloc(sizeof(LPWSTR) * (texts.size() + 1)));
  for (size_t i = 0; i < texts.size(); ++i)
    list[i] = allocated(texts[i]);
  return list;
}

// Fires on a thread of its own, as a service fires from its socket or worker threads.
// A list of user handles as the services hand it out: allocated for the caller, none when empty.
void handles(const std::vector<unsigned int> &listed, short *count, unsigned int **list) {
  std::vector<unsigned int> users;
  {
    // The list is a member of the control state passed by reference, so it is copied under the
    // lock. The count and the array are then both taken from the private copy and cannot disagree
    // if the member changes meanwhile.
    std::lock_guard<std::mutex> guard(control().lock);
    users = listed;
  }
  *count = short(users.size());
  *list = nullptr;
  if (users.empty())
    return;
  *list = static_cast<unsigned int *>(CoTaskMemAlloc(users.size() * sizeof(unsigned int)));
  std::copy(users.begin(), users.end(), *list);
}

// Runs the call once for each connected sink of the given events interface. The sink's own outcome
// is not looked at, as S_OK is handed back to FireEach every time.
template <class Owner, class Events> void fireFrom(Owner *owner, std::function<void(Events *)> call) {
  std::thread firing([owner, call] {
    owner->template FireEach<Events>([&call](Events *sink) {
      call(sink);
      return S_OK;
    });
  });
  // Joining makes firing synchronous: when this returns, the sinks have been called. It also keeps
  // the captured owner pointer in use only while the caller waits. A sink must not wait for the
  // thread that fired, for example on a lock it holds, or neither would go on.
  firing.join();
}

// One slot per class for the most recently constructed object. It is a plain pointer that holds no
// reference, so it must be cleared when that object goes away.
template <class T> struct Live {
  static T *&object() {
    static T *s_object = nullptr;
    return s_object;
  }
};

class ATL_NO_VTABLE FakeNotes : public CComObjectRootEx<CComMultiThreadModel>,
                                public CComCoClass<FakeNotes, &CLSID_LUM_NORS_CService>,
                                public IConnectionPointContainerImpl<FakeNotes>,
                                public IConnectionPointImpl<FakeNotes, &IID__LUM_NORS_IServiceEvents>,
                                public LUM_NORS_IService {
public:
  DECLARE_REGISTRY_SCRIPT(com::inprocServerScript("FakeOutside", "FakeNotes", CLSID_LUM_NORS_CService, GUID_NULL, "Fake").c_str())
  BEGIN_COM_MAP(FakeNotes)
  COM_INTERFACE_ENTRY(LUM_NORS_IService)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(FakeNotes)
  CONNECTION_POINT_ENTRY(IID__LUM_NORS_IServiceEvents)
  END_CONNECTION_POINT_MAP()

  HRESULT FinalConstruct() {
    // A failing creation result is returned before anything is published, so the control state
    // never gets a callback into an object that could not be created. Success codes other than
    // S_OK pass this test, and construction then returns S_OK.
    if (FAILED(control().noteCreation))
      return control().noteCreation;
    Live<FakeNotes>::object() = this;
    // The callback captures the bare object pointer without adding a reference. It is usable only
    // while this object lives, which is why FinalRelease empties it.
    control().fireNotes = [this](std::function<void(_LUM_NORS_IServiceEvents *)> call) { fireFrom(this, call); };
    return S_OK;
  }
  void FinalRelease() {
    // Only the newest object may clear the slot and the callback. If A is created and then B,
    // releasing A finds B in the slot and leaves it alone; releasing B clears both. Without the
    // test, releasing A would cut off events for the living B.
    if (Live<FakeNotes>::object() == this) {
      Live<FakeNotes>::object() = nullptr;
      control().fireNotes = nullptr;
    }
  }

  STDMETHODIMP reserved() override { return record("reserved"); }
  STDMETHODIMP lookupDatabase(int nKind, LUM_NORS_TDatabaseLookup *pRecord) override {
    // Recorded first, because the path the caller passed in may be overwritten just below.
    control().record("NORS lookupDatabase " + std::to_string(nKind) + " " + narrow(pRecord->wszPath));
    // An empty answer leaves the caller's path as it was. The title is replaced in either case,
    // and both are written even when the result returned is a failure.
    if (!control().lookupPathAnswer.empty())
      std::memcpy(pRecord->wszPath, control().lookupPathAnswer.c_str(),
                  (control().lookupPathAnswer.size() + 1) * sizeof(WCHAR));
    std::memcpy(pRecord->wszTitle, control().lookupTitle.c_str(), (control().lookupTitle.size() + 1) * sizeof(WCHAR));
    return control().lookupResult;
  }
  // The getters for compression, timeout, log size and root directory give fixed answers, and
  // their setters only record. A value that was set is thus seen in the call log but not in a
  // later get.
  STDMETHODIMP getCompression(char *p) override { *p = 1; return record("getCompression"); }
  STDMETHODIMP setCompression(char b) override { return record("setCompression " + std::to_string(int(b))); }
  STDMETHODIMP getRequestTimeout(int *p) override { *p = 30; return record("getRequestTimeout"); }
  STDMETHODIMP setRequestTimeout(int n) override { return record("setRequestTimeout " + std::to_string(n)); }
  STDMETHODIMP getMaxLogSize(int *p) override { *p = 100; return record("getMaxLogSize"); }
  STDMETHODIMP setMaxLogSize(int n) override { return record("setMaxLogSize " + std::to_string(n)); }
  STDMETHODIMP getNotesRootDir(LPWSTR *pp) override { *pp = allocated(u"/notes"); return record("getNotesRootDir"); }
  STDMETHODIMP setNotesRootDir(LPWSTR p) override { return record("setNotesRootDir " + narrow(p)); }
  STDMETHODIMP startReplication(int nUsers, unsigned int *pUsers, int nDatabases, LUM_NORS_TDatabase *pDatabases,
                                int nReserved, char *pbMissing, int *pnMissing, LPWSTR **pppMissing, char *pbDuplicates,
                                int *pnGroups, LUM_NORS_TNameGroup **ppGroups) override {
    // Users 7 and 9 with three databases and a reserved value of 0 give "NORS startReplication
    // users=7,9, databases=3 reserved=0". The comma after the last user is part of the recorded
    // text.
    std::string call = "NORS startReplication users=";
    for (int i = 0; i < nUsers; ++i)
      call += std::to_string(pUsers[i]) + ",";
    call += " databases=" + std::to_string(nDatabases) + " reserved=" + std::to_string(nReserved);
    {
      // Each database record is kept as its raw bytes, so it can be compared field by field or as
      // a whole after the caller's array is gone. Records are appended, so those of earlier calls
      // stay in front. The scope ends before the call is recorded, which keeps the lock from being
      // held across record.
      std::lock_guard<std::mutex> guard(control().lock);
      for (int d = 0; d < nDatabases; ++d) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(&pDatabases[d]);
        control().replicatedRecords.emplace_back(bytes, bytes + sizeof(LUM_NORS_TDatabase));
      }
    }
    control().record(call);
    *pbMissing = control().missing.empty() ? 0 : 1;
    *pnMissing = int(control().missing.size());
    *pppMissing = control().missing.empty() ? nullptr : allocatedList(control().missing);
    *pbDuplicates = control().duplicates.empty() ? 0 : 1;
    *pnGroups = int(control().duplicates.size());
    *ppGroups = nullptr;
    // With no duplicates the group pointer stays null and the count 0. Otherwise the group array,
    // each group's name array and each name are separate allocations handed to the caller. They
    // are filled in whatever replication result is returned.
    if (!control().duplicates.empty()) {
      auto *groups = static_cast<LUM_NORS_TNameGroup *>(CoTaskMemAlloc(sizeof(LUM_NORS_TNameGroup) * control().duplicates.size()));
      for (size_t g = 0; g < control().duplicates.size(); ++g) {
        groups[g].nNames = int(control().duplicates[g].size());
        groups[g].ppNames = allocatedList(control().duplicates[g]);
      }
      *ppGroups = groups;
    }
    return control().replicationResult;
  }
  STDMETHODIMP cancelTransaction() override { return record("cancelTransaction"); }
  STDMETHODIMP replyRequest(int n) override { return record("replyRequest " + std::to_string(n)); }
  STDMETHODIMP checkDatabase(LPWSTR p, char *pb) override {
    const std::string path = narrow(p);
    record("checkDatabase " + path);
    std::lock_guard<std::mutex> guard(control().lock);
    // Paths are compared as exact UTF-8 text, including case. The two lists are independent: a
    // refused path answers 0 with S_OK, while a failing path returns E_FAIL with its answer still
    // written.
    const auto listed = [&](const std::vector<std::string> &paths) {
      return std::find(paths.begin(), paths.end(), path) != paths.end();
    };
    *pb = listed(control().refusedDatabases) ? 0 : 1;
    return listed(control().failingDatabases) ? E_FAIL : S_OK;
  }
  STDMETHODIMP isTransactionRunning(int *p) override { *p = 0; return record("isTransactionRunning"); }
  STDMETHODIMP proceedClockSync() override { return record("proceedClockSync"); }

private:
  // Returns S_OK so that a method with nothing else to report can log and return in one statement.
  // Methods with a configurable result call it, or the control state directly, and return that
  // result themselves.
  static HRESULT record(const std::string &call) {
    control().record("NORS " + call);
    return S_OK;
  }
};

// Unlike the fixed settings of FakeNotes, the options here are held in the control state: what
// setOptions stores is what getOptions hands out next, even to another object.
class ATL_NO_VTABLE FakeSharing : public CComObjectRootEx<CComMultiThreadModel>,
                                  public CComCoClass<FakeSharing, &CLSID_NEB_ICS_CService>,
                                  public IConnectionPointContainerImpl<FakeSharing>,
                                  public IConnectionPointImpl<FakeSharing, &IID__NEB_ICS_IServiceEvents>,
                                  public NEB_ICS_IService {
public:
  DECLARE_REGISTRY_SCRIPT(com::inprocServerScript("FakeOutside", "FakeSharing", CLSID_NEB_ICS_CService, GUID_NULL, "Fake").c_str())
  BEGIN_COM_MAP(FakeSharing)
  COM_INTERFACE_ENTRY(NEB_ICS_IService)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(FakeSharing)
  CONNECTION_POINT_ENTRY(IID__NEB_ICS_IServiceEvents)
  END_CONNECTION_POINT_MAP()

  HRESULT FinalConstruct() {
    if (FAILED(control().sharingCreation))
      return control().sharingCreation;
    control().fireSharing = [this](std::function<void(_NEB_ICS_IServiceEvents *)> call) { fireFrom(this, call); };
    Live<FakeSharing>::object() = this;
    return S_OK;
  }
  // Follows the same newest-object rule as FakeNotes, with a slot and callback of its own, so
  // releasing one kind of service does not disturb the events of another.
  void FinalRelease() {
    if (Live<FakeSharing>::object() == this) {
      Live<FakeSharing>::object() = nullptr;
      control().fireSharing = nullptr;
    }
  }

  STDMETHODIMP reserved3() override { return record("reserved3"); }
  STDMETHODIMP reserved4() override { return record("reserved4"); }
  STDMETHODIMP reserved5() override { return record("reserved5"); }
  STDMETHODIMP reserved6() override { return record("reserved6"); }
  STDMETHODIMP cancelRequest() override { return record("cancelRequest"); }
  STDMETHODIMP getTransactionUsers(short *pn, unsigned int **pp) override {
    handles(control().transactionUsers, pn, pp);
    return record("getTransactionUsers");
  }
  // The return value is the status itself and not an HRESULT, so the S_OK from record is dropped
  // here, as in getLastError.
  STDMETHODIMP_(int) getHostStatus() override {
    record("getHostStatus");
    return control().hostStatus;
  }
  STDMETHODIMP isFirewallInTheWay(char *p) override {
    *p = control().firewallInTheWay;
    return record("isFirewallInTheWay");
  }
  STDMETHODIMP getOptions(short *pnTimeout, short *pnMaxUsers, char *pbAutoAccept, char *pbAclOnly, short *pnEntries,
                          LUM_MMS_TACLEntry **ppEntries) override {
    record("getOptions");
    std::lock_guard<std::mutex> guard(control().lock);
    *pnEntries = 0;
    *ppEntries = nullptr;
    // Any result other than S_OK ends the call here, success codes included. The entry count and
    // list have already been set to empty by then, while the other four outputs are left
    // untouched.
    if (control().optionsResult != S_OK)
      return control().optionsResult;
    *pnTimeout = control().timeout;
    *pnMaxUsers = control().maxUsers;
    *pbAutoAccept = control().autoAccept;
    *pbAclOnly = control().aclOnly;
    const auto &acl = control().acl;
    if (acl.empty())
      return S_OK;
    auto *entries = static_cast<LUM_MMS_TACLEntry *>(CoTaskMemAlloc(sizeof(LUM_MMS_TACLEntry) * acl.size()));
    // Zeroing clears the fields that are not set below and leaves zeros behind a group name
    // shorter than its array, which end the text because the copy brings no terminator.
    std::memset(static_cast<void *>(entries), 0, sizeof(LUM_MMS_TACLEntry) * acl.size());
    for (size_t i = 0; i < acl.size(); ++i) {
      entries[i].hUID = acl[i].user;
      // A non-empty group name is what makes an entry a group. User 7 with no name gives hUID 7
      // and bIsGroup 0; the name "Team" gives bIsGroup 1 and four copied characters. Names longer
      // than LUM_MMS_ACL_GROUP_NAME_MAX are cut to that length.
      entries[i].bIsGroup = acl[i].group.empty() ? 0 : 1;
      const size_t chars = std::min(acl[i].group.size(), size_t(LUM_MMS_ACL_GROUP_NAME_MAX));
      std::memcpy(entries[i].szGroupName, acl[i].group.data(), chars * sizeof(WCHAR));
    }
    *pnEntries = short(acl.size());
    *ppEntries = entries;
    return S_OK;
  }
  STDMETHODIMP setOptions(short nTimeout, short nMaxUsers, char bAutoAccept, char bAclOnly, short nEntries,
                          LUM_MMS_TACLEntry *pEntries) override {
    std::string call = "setOptions " + std::to_string(nTimeout) + " " + std::to_string(nMaxUsers) + " " +
                       std::to_string(int(bAutoAccept)) + " " + std::to_string(int(bAclOnly)) + " ";
    std::vector<FakeOutsideControl::AclEntry> acl;
    for (short i = 0; i < nEntries; ++i) {
      // Timeout 10, at most 5 users, flags 1 and 0, then user 7 and group Team are recorded as
      // "ICS setOptions 10 5 1 0 [user 7][group Team]".
      call += pEntries[i].bIsGroup ? "[group " + narrow(pEntries[i].szGroupName) + "]"
                                   : "[user " + std::to_string(pEntries[i].hUID) + "]";
      // A group is stored with user 0 and a user with an empty name, matching the way getOptions
      // tells the two apart.
      acl.push_back({pEntries[i].bIsGroup ? 0u : pEntries[i].hUID,
                     pEntries[i].bIsGroup ? std::u16string(reinterpret_cast<const char16_t *>(pEntries[i].szGroupName))
                                           : std::u16string()});
    }
    {
      // The new list is complete before the lock is taken, and all five values change under one
      // hold, so getOptions cannot see a mix of old and new options.
      std::lock_guard<std::mutex> guard(control().lock);
      control().timeout = nTimeout;
      control().maxUsers = nMaxUsers;
      control().autoAccept = bAutoAccept;
      control().aclOnly = bAclOnly;
      control().acl = std::move(acl);
    }
    return record(call);
  }
  // With no networks the count is 0 but the array is still allocated, so the caller has a block to
  // free. The user lists, in contrast, come back as null when empty.
  STDMETHODIMP getPrivateNetworks(short *pn, LPWSTR **ppp) override {
    *pn = short(control().privateNetworks.size());
    *ppp = allocatedList(control().privateNetworks);
    return record("getPrivateNetworks");
  }
  STDMETHODIMP getPublicNetworks(short *pn, LPWSTR **ppp) override {
    *pn = short(control().publicNetworks.size());
    *ppp = allocatedList(control().publicNetworks);
    return record("getPublicNetworks");
  }
  STDMETHODIMP shareConnection(LPWSTR a, LPWSTR b) override { return record("shareConnection " + narrow(a) + " " + narrow(b)); }
  STDMETHODIMP leaveHost() override { return record("leaveHost"); }
  STDMETHODIMP reserved17() override { return record("reserved17"); }
  STDMETHODIMP_(int) getLastError() override {
    record("getLastError");
    return control().lastError;
  }
  STDMETHODIMP requestConnection(unsigned int h, LPWSTR p) override {
    return record("requestConnection " + std::to_string(h) + " " + narrow(p));
  }
  STDMETHODIMP getHostUser(char *pb, unsigned int *ph) override {
    *pb = control().hostKnown;
    *ph = control().hostUser;
    return record("getHostUser");
  }
  STDMETHODIMP stopSharing() override { return record("stopSharing"); }
  STDMETHODIMP isSharing(char *p) override { *p = control().sharing; return record("isSharing"); }
  // The flag and the result are set separately, so a failure can be returned with either flag
  // value written.
  STDMETHODIMP isClientConnected(char *p) override {
    *p = control().clientConnected;
    record("isClientConnected");
    return control().clientConnectedResult;
  }
  STDMETHODIMP replyRequest(int r, int a) override { return record("replyRequest " + std::to_string(r) + " " + std::to_string(a)); }
  STDMETHODIMP getClients(short *pn, unsigned int **pp) override {
    *pn = 0;
    *pp = nullptr;
    std::vector<unsigned int> clients;
    {
      std::lock_guard<std::mutex> guard(control().lock);
      // Copied under the lock so that allocation, copying and count all work from one unchanging
      // list.
      clients = control().clients;
    }
    if (!clients.empty()) {
      *pp = static_cast<unsigned int *>(CoTaskMemAlloc(clients.size() * sizeof(unsigned int)));
      std::copy(clients.begin(), clients.end(), *pp);
      *pn = short(clients.size());
    }
    return record("getClients");
  }
  STDMETHODIMP disconnectClient(unsigned int h) override { return record("disconnectClient " + std::to_string(h)); }
  STDMETHODIMP notifyMembershipShuttingDown() override { return record("notifyMembershipShuttingDown"); }

private:
  static HRESULT record(const std::string &call) {
    control().record("ICS " + call);
    return S_OK;
  }
};

// Its events, creation result and answers are separate from those of the other two services,
// though they live in the same control state.
class ATL_NO_VTABLE FakeMeetings : public CComObjectRootEx<CComMultiThreadModel>,
                                   public CComCoClass<FakeMeetings, &CLSID_NEB_NIS_CService>,
                                   public IConnectionPointContainerImpl<FakeMeetings>,
                                   public IConnectionPointImpl<FakeMeetings, &IID__NEB_NIS_IServiceEvents>,
                                   public NEB_NIS_IService {
public:
  DECLARE_REGISTRY_SCRIPT(com::inprocServerScript("FakeOutside", "FakeMeetings", CLSID_NEB_NIS_CService, GUID_NULL, "Fake").c_str())
  BEGIN_COM_MAP(FakeMeetings)
  COM_INTERFACE_ENTRY(NEB_NIS_IService)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(FakeMeetings)
  CONNECTION_POINT_ENTRY(IID__NEB_NIS_IServiceEvents)
  END_CONNECTION_POINT_MAP()

  HRESULT FinalConstruct() {
    if (FAILED(control().meetingCreation))
      return control().meetingCreation;
    control().fireMeeting = [this](std::function<void(_NEB_NIS_IServiceEvents *)> call) { fireFrom(this, call); };
    Live<FakeMeetings>::object() = this;
    return S_OK;
  }
  void FinalRelease() {
    if (Live<FakeMeetings>::object() == this) {
      Live<FakeMeetings>::object() = nullptr;
      control().fireMeeting = nullptr;
    }
  }

  STDMETHODIMP getRequestTimeout(int *p) override { *p = 60; return record("getRequestTimeout"); }
  STDMETHODIMP setRequestTimeout(int n) override { return record("setRequestTimeout " + std::to_string(n)); }
  STDMETHODIMP getAutoAccept(char *p) override { *p = 0; return record("getAutoAccept"); }
  STDMETHODIMP setAutoAccept(char b) override { return record("setAutoAccept " + std::to_string(int(b))); }
  // Inviting users 7 and 9 is recorded as "NIS invite 7 9". The value written to the last
  // parameter is the same on each call and is set even when the configured result is a failure.
  STDMETHODIMP invite(short n, unsigned int *p, unsigned int *ph) override {
    std::string call = "invite";
    for (short i = 0; i < n; ++i)
      call += " " + std::to_string(p[i]);
    *ph = 5;
    record(call);
    return control().inviteResult;
  }
  STDMETHODIMP replyInvitation(unsigned int h, int a) override { return record("replyInvitation " + std::to_string(h) + " " + std::to_string(a)); }
  STDMETHODIMP cancelInvitation(unsigned int h) override { return record("cancelInvitation " + std::to_string(h)); }
  STDMETHODIMP isConfigured(char *p) override {
    *p = control().configured;
    return record("isConfigured");
  }
  // The passed number is only recorded. The same participant list is returned whichever value is
  // asked for.
  STDMETHODIMP getParticipants(unsigned int h, short *pn, unsigned int **pp) override {
    handles(control().participants, pn, pp);
    return record("getParticipants " + std::to_string(h));
  }

private:
  static HRESULT record(const std::string &call) {
    control().record("NIS " + call);
    return S_OK;
  }
};

} // namespace

// Ties each class identifier to the class that is created for it. The identifier must match the
// one in that class's CComCoClass base and registry script.
BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_LUM_NORS_CService, FakeNotes)
OBJECT_ENTRY(CLSID_NEB_ICS_CService, FakeSharing)
OBJECT_ENTRY(CLSID_NEB_NIS_CService, FakeMeetings)
END_OBJECT_MAP()

MARVANE_COM_SERVER_EXPORTS(ObjectMap)

extern "C" __attribute__((visibility("default"))) FakeOutsideControl *fakeOutsideControl() { return &control(); }
