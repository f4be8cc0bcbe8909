// The desktop build's instant-network, wireless-card, firewall and IPsec operations. The
// user's instant networks live in a file of the application data folder; switching the
// adapter, the card events and the firewall and IPsec questions go to the privileged network
// service, whose card-control reports are passed on as this object's events.
#include "NEB_VREN_CVREN.h"

#include "NEB_VREN_CNetworkStore.h"
#include "NEB_VREN_CWepKey.h"

#include "LUM_CApp.h"
#include "LUM_CPreferences.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {
// The internet check's answer: started, its outcome follows as the event.
const HRESULT CHECK_STARTED = HRESULT(0x80040BC5);
const TCHAR *const kProfileFile = _T("/InstantNetworks.xml");

// Returns an owning copy, because the buffer from wc_str() ends with this function.
std::u16string programPath() {
  LUM_CString path;
  LUM_CApp::getInstance()->getAppPath(path, true);
  LUM_CCharBuffer<WCHAR> wide = path.wc_str();
  return std::u16string(static_cast<const WCHAR *>(wide));
}

// Whether the network namespace has a default route that is up and not a reject route, for
// IPv4 or IPv6 (the kernel's route tables: destination and mask or prefix all zero).
bool hasDefaultRoute() {
  const unsigned up = 0x0001, reject = 0x0200;
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line); // the column names
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string link, destination, gateway, mask, skip;
    unsigned flags = 0;
    // The flags are printed in hexadecimal without a prefix, so the base changes for that one
    // field; three columns are then skipped to reach the mask. A row with destination and mask
    // 00000000 and flags 0003 has up set and reject clear and answers true; flags 0201 would be
    // passed over.
    fields >> link >> destination >> gateway >> std::hex >> flags >> std::dec >> skip >> skip >> skip >> mask;
    if (destination == "00000000" && mask == "00000000" && (flags & up) != 0 && (flags & reject) == 0)
      return true;
  }
  // This table has no line of column names, so its first line is already a route. A table that
  // cannot be opened gives no lines and so counts as having no default route.
  std::ifstream routes6("/proc/net/ipv6_route");
  while (std::getline(routes6, line)) {
    std::istringstream fields(line);
    std::string destination, prefix, skip;
    unsigned flags = 0;
    // The six skipped fields are the source, its prefix, the next hop, the metric and two
    // counters. Flags 00200200 hold the reject bit and not the up bit, so such a route does not
    // count.
    fields >> destination >> prefix >> skip >> skip >> skip >> skip >> skip >> skip >> std::hex >> flags;
    if (destination == std::string(32, '0') && prefix == "00" && (flags & up) != 0 && (flags & reject) == 0)
      return true;
  }
  return false;
}
} // namespace

// The link only stores the listener here and opens nothing, so no event can reach a half-built
// object.
NEB_VREN_CVREN::NEB_VREN_CVREN() : m_pService(std::make_unique<NEB_VREN_CServiceLink>(this)) {}
NEB_VREN_CVREN::~NEB_VREN_CVREN() = default;

// Closing here stops events while the object is still whole; the link's destructor closes again
// and then finds nothing left to release.
void NEB_VREN_CVREN::FinalRelease() { m_pService->close(); }

// Creates the store at the first need. It takes m_stateLock itself, so callers fetch the store
// before they take that lock.
NEB_VREN_CNetworkStore &NEB_VREN_CVREN::store() {
  std::lock_guard guard(m_stateLock);
  if (!m_pStore) {
    LUM_CString folder;
    LUM_CApp::getInstance()->getAppDataDir(folder);
    m_pStore = std::make_unique<NEB_VREN_CNetworkStore>(folder + kProfileFile);
  }
  return *m_pStore;
}

// Borrows the service's interface for one call and releases it whatever the call answers. If the
// service cannot be reached, the callable does not run and that error is returned. Callers must
// not hold m_stateLock, because a report that arrives during the call takes it.
template <typename Call> HRESULT NEB_VREN_CVREN::withService(Call &&call) {
  NEB_PWS_IService *service = nullptr;
  HRESULT result = m_pService->service(&service);
  if (FAILED(result))
    return result;
  result = call(service);
  service->Release();
  return result;
}

// ---- the saved networks ----

STDMETHODIMP NEB_VREN_CVREN::generateWepKeyFromPhrase(LPWSTR pwszPassPhrase, NEB_VREN_EKeyLength eKeyLength,
                                                      WCHAR *key) {
  return NEB_VREN_CWepKey::fromPhrase(pwszPassPhrase, eKeyLength, key);
}

STDMETHODIMP NEB_VREN_CVREN::getInstantNetworksState(NEB_VREN_TInstantNetworksState *pNetworkInfo) {
  if (pNetworkInfo == nullptr)
    return E_POINTER;
  NEB_VREN_TInstantNetworksState state{};
  // Counted before the lock below, since store() takes the same one.
  store().count(state);
  std::lock_guard guard(m_stateLock);
  state.hCurrentAdhocNetwork = m_hCurrent;
  *pNetworkInfo = state;
  return S_OK;
}

STDMETHODIMP NEB_VREN_CVREN::loadNetworksFromFile(LPWSTR pwszFilename) {
  if (pwszFilename == nullptr)
    return E_POINTER;
  return store().importFile(LUM_CString(pwszFilename));
}

STDMETHODIMP NEB_VREN_CVREN::getNextNetwork(NEB_VREN_ENetworkStatus status, int hCurrNetwork, int *phNextNetwork) {
  return store().getNext(status, hCurrNetwork, phNextNetwork);
}

STDMETHODIMP NEB_VREN_CVREN::getNetworkInfo(int hNetwork, NEB_VREN_TNetworkInfo *pNetworkInfo,
                                            NEB_VREN_TParseResults *pParseResults) {
  return store().get(hNetwork, pNetworkInfo, pParseResults);
}

STDMETHODIMP NEB_VREN_CVREN::setNetworkInfo(NEB_VREN_TNetworkInfo *pNetworkInfo, int *phNetwork,
                                            NEB_VREN_TParseResults *pParseResults) {
  return store().set(pNetworkInfo, phNetwork, pParseResults);
}

STDMETHODIMP NEB_VREN_CVREN::deleteNetwork(int hNetwork) { return store().remove(hNetwork); }

STDMETHODIMP NEB_VREN_CVREN::commitNetworksToStore() { return store().commit(); }

STDMETHODIMP NEB_VREN_CVREN::getAutoEnterAHN(char *pIsAutoEnter, LPWSTR *pAutoEnterAHN) {
  if (pIsAutoEnter == nullptr || pAutoEnterAHN == nullptr)
    return E_POINTER;
  LUM_CString application;
  LUM_CApp::getInstance()->getAppNameAndInstance(application);
  LUM_CPreferences preferences(application, _T("VREN"), _T(""));
  LUM_CString enter = preferences.getPreference(_T("AutoEnterInstantNetwork"), LUM_CString(_T("0")), false);
  LUM_CString name = preferences.getPreference(_T("AutoEnterInstantNetworkName"), LUM_CString(_T("")), false);
  LUM_CCharBuffer<WCHAR> wide = name.wc_str();
  // The length includes the terminator: "Home" needs (4 + 1) * 2 = 10 bytes. The caller owns the
  // copy and frees it with CoTaskMemFree; an empty name still gives an allocated empty string.
  // Both outputs are written only after the allocation succeeded, and the flag is 1 only for a
  // preference of "1" with a name.
  size_t bytes = (std::char_traits<WCHAR>::length(wide) + 1) * sizeof(WCHAR);
  auto *copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy == nullptr)
    return E_OUTOFMEMORY;
  std::memcpy(copy, static_cast<const WCHAR *>(wide), bytes);
  *pIsAutoEnter = enter == _T("1") && !name.isEmpty() ? 1 : 0;
  *pAutoEnterAHN = copy;
  return S_OK;
}

// ---- switching ----

HRESULT NEB_VREN_CVREN::switchInto(int hNetwork) {
  // Only starts the switch: the handle waits in m_hEntering until the service's final report moves
  // it to m_hCurrent. An unknown handle is refused before any state changes.
  NEB_VREN_TNetworkInfo network{};
  if (FAILED(store().get(hNetwork, &network, nullptr)))
    return E_INVALIDARG;
  {
    std::lock_guard guard(m_stateLock);
    // A handle of -1 means no instant network is current; otherwise the caller has to switch out
    // first.
    if (m_hCurrent != -1)
      return E_UNEXPECTED;
    // Before the call: the service may report before it answers.
    m_hEntering = hNetwork;
    m_eSwitch = ESwitch::IN;
    m_bSwitchedIn = true;
  }
  bool wep = network.eKeyLength != NEB_VREN_EKeyLength_NOWEP;
  HRESULT result = withService([&](NEB_PWS_IService *service) {
    return service->switchIntoInstantNetwork(network.wcszSSID, wep ? 1 : 0, wep ? network.wcszWEPKey : u"");
  });
  std::memset(network.wcszWEPKey, 0, sizeof network.wcszWEPKey);
  // A failed request takes back the state set above. If m_bSwitchedIn stayed true,
  // preShutdownCleanup would ask the service to leave a network this object never entered.
  if (FAILED(result)) {
    std::lock_guard guard(m_stateLock);
    m_hEntering = -1;
    m_eSwitch = ESwitch::NONE;
    m_bSwitchedIn = false;
  }
  return result;
}

STDMETHODIMP NEB_VREN_CVREN::switchIntoInstantNetwork(int hNetwork) { return switchInto(hNetwork); }

STDMETHODIMP NEB_VREN_CVREN::switchIntoNetworkByName(LPWSTR pNetworkName) {
  if (pNetworkName == nullptr)
    return E_POINTER;
  // Searches permanent networks only, so a name that just a pending network bears gives
  // E_INVALIDARG.
  int handle = store().findPermanent(pNetworkName);
  return handle == -1 ? E_INVALIDARG : switchInto(handle);
}

STDMETHODIMP NEB_VREN_CVREN::switchOutOfInstantNetwork() {
  // Changes no state itself; m_hCurrent and m_bSwitchedIn are cleared when the service reports the
  // outcome.
  return withService([](NEB_PWS_IService *service) { return service->switchOutOfInstantNetwork(0); });
}

// A client that ends while the adapter is in its instant network leaves it first; a network
// another copy entered stays.
STDMETHODIMP NEB_VREN_CVREN::preShutdownCleanup() {
  bool mine = false;
  {
    std::lock_guard guard(m_stateLock);
    mine = m_bSwitchedIn;
  }
  // The flag was copied so that m_stateLock is free during this call. The isOpen() test keeps a
  // shutdown from starting the service just to leave a network, and a failure to leave does not
  // change the S_OK below.
  if (mine && m_pService->isOpen())
    withService([](NEB_PWS_IService *service) { return service->switchOutOfInstantNetwork(1); });
  return S_OK;
}

void NEB_VREN_CVREN::onServiceCardControlStatus(int status) {
  {
    std::lock_guard guard(m_stateLock);
    // Follows a switch through its reports. With handle 3, switchInto sets m_hEntering to 3,
    // CONNECTING confirms the direction IN, and SUCCEEDED copies 3 to m_hCurrent and resets
    // m_hEntering to -1. For a CONNECTING this object did not ask for, m_hEntering is still -1, so
    // success records no current network.
    switch (status) {
    case NEB_VREN_ECardCtrlStatus_CONNECTING:
      m_eSwitch = ESwitch::IN;
      m_bRenewalFailed = false;
      break;
    case NEB_VREN_ECardCtrlStatus_DISCONNECTING:
      m_eSwitch = ESwitch::OUT;
      m_bRenewalFailed = false;
      break;
    // Remembered until the final report: DISCONNECTING, this status and then FAILED still clears
    // m_hCurrent, whereas DISCONNECTING and FAILED alone leave it as it was.
    case NEB_VREN_ECardCtrlStatus_FAIL_TO_RENEW_IP_OUT:
      m_bRenewalFailed = true;
      break;
    case NEB_VREN_ECardCtrlStatus_NULL_EVENT:
      // A switch out that found no network to leave.
      m_hCurrent = -1;
      m_bSwitchedIn = false;
      m_eSwitch = ESwitch::NONE;
      break;
    // The comparison below relies on the order of the enum: both successes must be numbered no
    // higher than SUCCEEDED_WITH_WARNINGS, and the abort and the failure above it.
    case NEB_VREN_ECardCtrlStatus_SUCCEEDED:
    case NEB_VREN_ECardCtrlStatus_SUCCEEDED_WITH_WARNINGS:
    case NEB_VREN_ECardCtrlStatus_OPERATION_ABORTED:
    case NEB_VREN_ECardCtrlStatus_FAILED: {
      // As the client counts it: a failure after the renewal failed still completed the switch.
      bool completed = status <= NEB_VREN_ECardCtrlStatus_SUCCEEDED_WITH_WARNINGS || m_bRenewalFailed;
      // A failed switch in clears the current network just as a completed switch out does. A
      // failed switch out matches neither branch, so the network stays current and m_bSwitchedIn
      // stays set for preShutdownCleanup.
      if (m_eSwitch == ESwitch::IN && completed)
        m_hCurrent = m_hEntering;
      else if (m_eSwitch == ESwitch::IN || (m_eSwitch == ESwitch::OUT && completed)) {
        m_hCurrent = -1;
        m_bSwitchedIn = false;
      }
      m_eSwitch = ESwitch::NONE;
      m_hEntering = -1;
      m_bRenewalFailed = false;
      break;
    }
    default:
      break;
    }
  }
  // Fired after the lock is released, so a handler can call getInstantNetworksState and read the
  // state already updated. Statuses the switch above ignores are passed on too.
  Fire_onCardCtrlStatus(NEB_VREN_ECardCtrlStatus(status));
}

void NEB_VREN_CVREN::onServiceCardEvent(int event) { Fire_onCardEvent(NEB_VREN_ECardEvent(event)); }

// ---- the adapter, the firewall and IPsec ----

STDMETHODIMP NEB_VREN_CVREN::IsInstantNetworkSupported(int *pnSupported) {
  if (pnSupported == nullptr)
    return E_POINTER;
  // Instant networks need the privileged service; without it this installation cannot switch.
  *pnSupported = SUCCEEDED(withService([](NEB_PWS_IService *) { return S_OK; })) ? 1 : 0;
  // A missing service is the answer 0, not an error. Asking opens the service if it was not open
  // yet.
  return S_OK;
}

STDMETHODIMP NEB_VREN_CVREN::IsInstantNetworkSupportEnabled(int *pnEnabled) {
  if (pnEnabled == nullptr)
    return E_POINTER;
  *pnEnabled = 1;
  return S_OK;
}

STDMETHODIMP NEB_VREN_CVREN::IsInstantNetworkUsingStaticIpMethod(char *pbUsingStaticIpMethod) {
  if (pbUsingStaticIpMethod == nullptr)
    return E_POINTER;
  *pbUsingStaticIpMethod = 0;
  // The output is zeroed before the service is asked, so it has a defined value even when the
  // service cannot be reached; the firewall and IPsec questions below do the same.
  return withService(
      [&](NEB_PWS_IService *service) { return service->IsInstantNetworkUsingStaticIpMethod(pbUsingStaticIpMethod); });
}

// Only the computer's resume is the service's business; arrival and removal it sees itself.
STDMETHODIMP NEB_VREN_CVREN::processCardEvent(NEB_VREN_ECardEvent eCardEvent) {
  // Traced before the test, so refused events show in the trace as well.
  traceCardEvent(eCardEvent);
  if (eCardEvent != NEB_VREN_ECardEvent_POWER_RESUMED)
    return E_INVALIDARG;
  return withService(
      [](NEB_PWS_IService *service) { return service->processCardEvent(NEB_PWS_ECardEvent_POWER_RESUMED); });
}

STDMETHODIMP NEB_VREN_CVREN::checkInternetAvailability() {
  // The event is fired within this call, before the result is returned, and tells only whether a
  // default route exists; no host is contacted. CHECK_STARTED has the failure bit set, so FAILED()
  // is true for it and callers must compare the value itself.
  Fire_onInternetAvailability(hasDefaultRoute() ? 1 : 0);
  return CHECK_STARTED;
}

STDMETHODIMP NEB_VREN_CVREN::isXPFirewallEnabled(char *pEnabled) {
  if (pEnabled == nullptr)
    return E_POINTER;
  *pEnabled = 0;
  return withService([&](NEB_PWS_IService *service) { return service->isFirewallEnabled(pEnabled); });
}

STDMETHODIMP NEB_VREN_CVREN::checkNeedToConfigureXPFirewall(char *pConfigure) {
  if (pConfigure == nullptr)
    return E_POINTER;
  *pConfigure = 0;
  // Held in a local so that the pointer from c_str() stays valid for the whole service call.
  std::u16string program = programPath();
  return withService(
      [&](NEB_PWS_IService *service) { return service->checkNeedToConfigureXPFirewall(program.c_str(), pConfigure); });
}

STDMETHODIMP NEB_VREN_CVREN::configureXPFirewall(char *pRebootRequired) {
  if (pRebootRequired == nullptr)
    return E_POINTER;
  *pRebootRequired = 0;
  std::u16string program = programPath();
  return withService(
      [&](NEB_PWS_IService *service) { return service->configureXPFirewall(program.c_str(), pRebootRequired); });
}

STDMETHODIMP NEB_VREN_CVREN::isIpsecActive(char *pIpsecActive) {
  if (pIpsecActive == nullptr)
    return E_POINTER;
  *pIpsecActive = 0;
  return withService([&](NEB_PWS_IService *service) { return service->isIpsecActive(pIpsecActive); });
}
