// The hand-written proxy of NEB_PWS_IService: each method is one bus call to the NEB_PWS
// program answering its HRESULT (the wire is NEB_PWS_IServiceWire.h). Opening the proxy announces
// this client to the server and its last release lets go of it, so the server knows when its
// last client has gone. Every client's proxy reaches the same server object. The server's
// events arrive as signals and go to the sinks advised on the proxy's connection point.
#include "NEB_PWS_CServiceProxy.h"
#include "NEB_PWS_IServiceWire.h"

#include "com_local.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <cstring>
#include <new>
#include <string.h>
#include <type_traits>
#include <vector>

namespace {

using NEB_PWS_wire::Method;

// What one argument of a method looks like on the bus.
void put(sdbus::MethodCall &call, LPCWSTR text) { call << com::narrow(text); }
// The static type of an argument picks its overload and with it the wire type, so the types here
// have to yield the letters in Method::in. A flag is converted to uint8_t and read back with
// char(), so a caller's -1 travels as 255 and returns as -1 where char is signed.
void put(sdbus::MethodCall &call, char flag) { call << uint8_t(flag); }
void put(sdbus::MethodCall &call, int number) { call << int32_t(number); }
void put(sdbus::MethodCall &call, unsigned int number) { call << uint32_t(number); }
// The width of long depends on the platform. Widening to 64 bits keeps the wire type "x" whatever
// the width is.
void put(sdbus::MethodCall &call, long number) { call << int64_t(number); }
void put(sdbus::MethodCall &call, NEB_PWS_EShareRights rights) { call << int32_t(rights); }
void put(sdbus::MethodCall &call, NEB_PWS_ECardEvent event) { call << int32_t(event); }

// Ends the recursion below, and answers for methods that have no arguments at all.
bool present() { return true; }
// Walks the arguments from the left and stops at the first null text. Only arguments whose type is
// exactly LPCWSTR are tested; numbers, flags and enums pass whatever their value, so a zero flag
// or delay is not taken for a missing argument.
template <typename T, typename... Rest> bool present(const T &first, const Rest &...rest) {
  // The branch has to be chosen at compile time, because comparing an int or an enum with nullptr
  // would not compile.
  if constexpr (std::is_same_v<T, LPCWSTR>)
    return first != nullptr && present(rest...);
  else
    return present(rest...);
}

// A task-allocated copy of a text from the bus; null when memory is short.
LPWSTR taskText(const std::string &utf8) {
  // Sizes count UTF-16 units plus the terminator: a text of three units takes (3 + 1) * 2 = 8
  // bytes. The caller owns the copy and frees it with CoTaskMemFree.
  std::u16string wide = com::widen(utf8);
  auto *copy = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(WCHAR)));
  if (copy)
    std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
  return copy;
}

// Fills a fixed array and cuts what does not fit. The capacity counts WCHARs including the
// terminator and must be at least 1, because capacity - 1 would wrap at 0. With capacity 128, a
// text of 200 units keeps its first 127 and target[127] becomes the terminator.
void copyText(WCHAR *target, size_t capacity, const std::string &utf8) {
  std::u16string wide = com::widen(utf8);
  size_t length = std::min(wide.size(), capacity - 1);
  std::memcpy(target, wide.data(), length * sizeof(WCHAR));
  target[length] = 0;
}

// One object plays three roles under a single reference count: the service, the container of
// connection points and the connection point itself. Holding any of these interfaces therefore
// keeps the bus channel and the advised sinks alive.
class NEB_PWS_CServiceProxy final : public NEB_PWS_IService, public IConnectionPointContainer, public IConnectionPoint {
public:
  // Runs once, from the factory, before a client holds the proxy. The signal handlers are set
  // between opening the channel and finishRegistration. If the channel does not open, the
  // factory's Release still runs the destructor, so m_channel.close() must cope with a channel
  // whose open failed.
  HRESULT open(REFCLSID clsid) {
    HRESULT hr = m_channel.open(clsid, IID_NEB_PWS_IService);
    if (FAILED(hr))
      return hr;
    // The handlers capture a bare this and take no reference of their own. That holds because
    // fire() takes one before it touches the sinks, and the destructor closes the channel before
    // the members go. The variable read must match the signal's signature, here int32_t for "i".
    m_channel.onSignal(IID__NEB_PWS_IServiceEvents, NEB_PWS_wire::kOnCardControlStatus.name, [this](sdbus::Signal &signal) {
      int32_t status = 0;
      signal >> status;
      fire([&](_NEB_PWS_IServiceEvents *sink) { return sink->onCardControlStatus(NEB_PWS_ECardControlStatus(status)); });
    });
    m_channel.onSignal(IID__NEB_PWS_IServiceEvents, NEB_PWS_wire::kOnCardEvent.name, [this](sdbus::Signal &signal) {
      int32_t event = 0;
      signal >> event;
      fire([&](_NEB_PWS_IServiceEvents *sink) { return sink->onCardEvent(NEB_PWS_ECardEvent(event)); });
    });
    m_channel.onSignal(IID__NEB_PWS_IServiceEvents, NEB_PWS_wire::kOnLaunchApplication.name, [this](sdbus::Signal &signal) {
      std::string path;
      signal >> path;
      // The sinks get a pointer into this local string, valid only during the call. A sink that
      // needs the path later has to copy it.
      std::u16string wide = com::widen(path);
      fire([&](_NEB_PWS_IServiceEvents *sink) { return sink->onLaunchApplication(wide.c_str()); });
    });
    m_channel.finishRegistration();
    return S_OK;
  }

  // Answers for the service and the container. The connection point is handed out by
  // FindConnectionPoint, not here; asking for it by its own id gives E_NOINTERFACE.
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv)
      return E_POINTER;
    *ppv = nullptr;
    // IUnknown is answered through the NEB_PWS_IService base whichever interface was asked. COM
    // clients compare IUnknown pointers to tell whether two interfaces belong to one object, so
    // this choice must stay the same for each request.
    if (riid == IID_IUnknown || riid == IID_NEB_PWS_IService)
      *ppv = static_cast<NEB_PWS_IService *>(this);
    else if (riid == IID_IConnectionPointContainer)
      *ppv = static_cast<IConnectionPointContainer *>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is kept in a local because m_refs no longer exists after the delete.
    ULONG left = --m_refs;
    if (left == 0)
      delete this;
    return left;
  }

  // The one connection point: _NEB_PWS_IServiceEvents, any number of sinks.
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints **ppEnum) override {
    if (ppEnum)
      *ppEnum = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint **ppCP) override {
    if (!ppCP)
      return E_POINTER;
    *ppCP = nullptr;
    if (!(riid == IID__NEB_PWS_IServiceEvents))
      return CONNECT_E_NOCONNECTION;
    *ppCP = static_cast<IConnectionPoint *>(this);
    // The connection point is the proxy itself, so this reference counts on the proxy. A client
    // that still holds the connection point keeps the proxy alive after releasing the service
    // interface.
    AddRef();
    return S_OK;
  }
  STDMETHODIMP GetConnectionInterface(IID *pIID) override {
    if (!pIID)
      return E_POINTER;
    *pIID = IID__NEB_PWS_IServiceEvents;
    return S_OK;
  }
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer **ppCPC) override {
    if (!ppCPC)
      return E_POINTER;
    *ppCPC = static_cast<IConnectionPointContainer *>(this);
    AddRef();
    return S_OK;
  }
  // Adds a sink and answers the cookie that Unadvise needs. The same sink advised twice gets two
  // entries with two cookies, and is called twice for an event until one of them is removed.
  STDMETHODIMP Advise(IUnknown *pUnkSink, DWORD *pdwCookie) override {
    if (!pdwCookie)
      return E_POINTER;
    *pdwCookie = 0;
    if (!pUnkSink)
      return E_POINTER;
    _NEB_PWS_IServiceEvents *sink = nullptr;
    // Done before the lock is taken, so that the sink's own code does not run under it. The
    // reference gained here is not released in this method: it passes to the m_sinks entry, which
    // holds it until Unadvise or the destructor.
    if (FAILED(pUnkSink->QueryInterface(IID__NEB_PWS_IServiceEvents, reinterpret_cast<void **>(&sink))) || !sink)
      return CONNECT_E_CANNOTCONNECT;
    std::lock_guard guard(m_sinksLock);
    *pdwCookie = ++m_lastCookie;
    // The counter is raised before use, so the first sink gets cookie 1 and the 0 stored above
    // marks a failed call.
    m_sinks.emplace_back(*pdwCookie, sink);
    return S_OK;
  }
  // Removes the entry under the lock but releases the sink after it. That Release may run the
  // sink's destructor, which may call this proxy again, and std::mutex must not be locked twice by
  // one thread. An event already being fired works on its own copy of the list, so the sink can
  // still be called shortly after this returns.
  STDMETHODIMP Unadvise(DWORD dwCookie) override {
    _NEB_PWS_IServiceEvents *sink = nullptr;
    {
      std::lock_guard guard(m_sinksLock);
      auto found = std::find_if(m_sinks.begin(), m_sinks.end(), [&](const auto &entry) { return entry.first == dwCookie; });
      if (found == m_sinks.end())
        return CONNECT_E_NOCONNECTION;
      sink = found->second;
      m_sinks.erase(found);
    }
    sink->Release();
    return S_OK;
  }
  STDMETHODIMP EnumConnections(IEnumConnections **ppEnum) override {
    if (ppEnum)
      *ppEnum = nullptr;
    return E_NOTIMPL;
  }

  STDMETHODIMP switchIntoInstantNetwork(LPCWSTR pszSsid, int nUseWEP, LPCWSTR pszWEPKey) override {
    // Does not go through send(), which would refuse a null SSID with E_POINTER. D-Bus strings
    // cannot be null, so the leading byte tells the server whether the SSID was given. A null WEP
    // key has no such byte and is simply replaced.
    return m_channel.call(NEB_PWS_wire::kSwitchIntoInstantNetwork.name, [&](sdbus::MethodCall &call) {
      call << uint8_t(pszSsid != nullptr) << com::narrow(pszSsid ? pszSsid : u"") << int32_t(nUseWEP)
           << com::narrow(pszWEPKey ? pszWEPKey : u"");
    });
  }
  STDMETHODIMP switchOutOfInstantNetwork(int nOnExit) override {
    return send(NEB_PWS_wire::kSwitchOutOfInstantNetwork, nOnExit);
  }
  STDMETHODIMP getRoutingSvcStateAndStartupType(char *pRunning, ULONG *pStartupType) override {
    if (!pRunning || !pStartupType)
      return E_POINTER;
    // The caller's current values go out with the call, so both must be set beforehand. The reply
    // is read completely into locals before either output is written.
    return m_channel.call(
        NEB_PWS_wire::kGetRoutingSvcStateAndStartupType.name,
        [&](sdbus::MethodCall &call) { call << uint8_t(*pRunning) << uint32_t(*pStartupType); },
        [&](sdbus::MethodReply &reply) {
          uint8_t running = 0;
          uint32_t startupType = 0;
          reply >> running >> startupType;
          *pRunning = char(running);
          *pStartupType = startupType;
        });
  }
  STDMETHODIMP enableRoutingSvc() override { return send(NEB_PWS_wire::kEnableRoutingSvc); }
  STDMETHODIMP disableRoutingSvc() override { return send(NEB_PWS_wire::kDisableRoutingSvc); }
  STDMETHODIMP setInterfaceDefaultGateway(LPCWSTR pInterfaceName, LPCWSTR pIpAddress) override {
    return send(NEB_PWS_wire::kSetInterfaceDefaultGateway, pInterfaceName, pIpAddress);
  }
  STDMETHODIMP clearInterfaceDefaultGateway(LPCWSTR pInterfaceName) override {
    return send(NEB_PWS_wire::kClearInterfaceDefaultGateway, pInterfaceName);
  }
  STDMETHODIMP setInterfaceDNS(LPCWSTR pInterfaceName, LPCWSTR pIpAddressStr) override {
    return send(NEB_PWS_wire::kSetInterfaceDNS, pInterfaceName, pIpAddressStr);
  }
  STDMETHODIMP getInterfaceDNS(LPCWSTR pInterfaceName, LPWSTR *ppIpAddressStr) override {
    if (!ppIpAddressStr)
      return E_POINTER;
    *ppIpAddressStr = nullptr;
    // The output was cleared first, so it is null after a failure, also when the interface name is
    // missing.
    return sendForText(NEB_PWS_wire::kGetInterfaceDNS, ppIpAddressStr, pInterfaceName);
  }
  STDMETHODIMP addRoutingNatInfo(LPCWSTR pInterfaceName, char privateInterface) override {
    return send(NEB_PWS_wire::kAddRoutingNatInfo, pInterfaceName, privateInterface);
  }
  STDMETHODIMP deleteRoutingNatInfo(LPCWSTR pInterfaceName, char privateInterface) override {
    return send(NEB_PWS_wire::kDeleteRoutingNatInfo, pInterfaceName, privateInterface);
  }
  STDMETHODIMP setRoutingNatInfo(LPCWSTR pInterfaceName, char privateInterface) override {
    return send(NEB_PWS_wire::kSetRoutingNatInfo, pInterfaceName, privateInterface);
  }
  STDMETHODIMP startRoutingSvc() override { return send(NEB_PWS_wire::kStartRoutingSvc); }
  STDMETHODIMP stopRoutingSvc() override { return send(NEB_PWS_wire::kStopRoutingSvc); }
  STDMETHODIMP installNAT() override { return send(NEB_PWS_wire::kInstallNAT); }
  STDMETHODIMP uninstallNAT() override { return send(NEB_PWS_wire::kUninstallNAT); }
  STDMETHODIMP getLastError(LPWSTR *pLastErrorStr) override {
    if (!pLastErrorStr)
      return E_POINTER;
    // The caller's pointer is not cleared beforehand: it changes only when a text has arrived and
    // been copied.
    return sendForText(NEB_PWS_wire::kGetLastError, pLastErrorStr);
  }
  STDMETHODIMP isNetshAvailable(char *pAvailable) override {
    return sendForFlag(NEB_PWS_wire::kIsNetshAvailable, pAvailable);
  }
  STDMETHODIMP startDNSClientSvc() override { return send(NEB_PWS_wire::kStartDNSClientSvc); }
  STDMETHODIMP stopDNSClientSvc() override { return send(NEB_PWS_wire::kStopDNSClientSvc); }
  STDMETHODIMP doIHaveAnyVPNConnections(char *pCurrentVpn) override {
    return sendForFlag(NEB_PWS_wire::kDoIHaveAnyVPNConnections, pCurrentVpn);
  }
  STDMETHODIMP disableAllVPNConnections() override { return send(NEB_PWS_wire::kDisableAllVPNConnections); }
  STDMETHODIMP setIcsPref(LPCWSTR pPrefName, LPCWSTR pPrefValue) override {
    return send(NEB_PWS_wire::kSetIcsPref, pPrefName, pPrefValue);
  }
  STDMETHODIMP getIcsPref(LPCWSTR pPrefName, LPWSTR *ppPrefValue) override {
    if (!ppPrefValue)
      return E_POINTER;
    return sendForText(NEB_PWS_wire::kGetIcsPref, ppPrefValue, pPrefName);
  }
  STDMETHODIMP isFirewallEnabled(char *pEnabled) override {
    return sendForFlag(NEB_PWS_wire::kIsFirewallEnabled, pEnabled);
  }
  STDMETHODIMP setPwsPrefs(char bEnableTracing, unsigned int nTraceMask, unsigned int nAhnChannel,
                           char bPreserveStaticIP) override {
    // The parameter types produce the signature through put(): char, unsigned int, unsigned int,
    // char become "yuuy". Changing a type or the order here changes the message, so the wire table
    // and the server have to change with it.
    return send(NEB_PWS_wire::kSetPwsPrefs, bEnableTracing, nTraceMask, nAhnChannel, bPreserveStaticIP);
  }
  STDMETHODIMP IsInstantNetworkUsingStaticIpMethod(char *pbUsingStaticIpMethod) override {
    return sendForFlag(NEB_PWS_wire::kIsInstantNetworkUsingStaticIpMethod, pbUsingStaticIpMethod);
  }
  STDMETHODIMP getNetworkShareList(int *pnNetShares, NEB_PWS_NetShareInfo **ppNetShares) override {
    if (!pnNetShares || !ppNetShares)
      return E_POINTER;
    *pnNetShares = 0;
    *ppNetShares = nullptr;
    // The reply handler returns nothing, so a failed allocation is carried out in this variable
    // and takes precedence over the call's own result at the end.
    HRESULT allocated = S_OK;
    HRESULT hr = m_channel.call(NEB_PWS_wire::kGetNetworkShareList.name, nullptr, [&](sdbus::MethodReply &reply) {
      std::vector<sdbus::Struct<std::string, std::string, std::string, int32_t>> shares;
      reply >> shares;
      // No shares is not an error: the count stays 0, the array stays null and the result of the
      // call is returned.
      if (shares.empty())
        return;
      // The records hold their texts inline, so the list is one block and the caller frees it with
      // a single CoTaskMemFree.
      auto *records = static_cast<NEB_PWS_NetShareInfo *>(CoTaskMemAlloc(shares.size() * sizeof(NEB_PWS_NetShareInfo)));
      if (!records) {
        allocated = E_OUTOFMEMORY;
        return;
      }
      // Clears the block first, so the units behind each terminator are zero and no old heap
      // content reaches the caller.
      std::memset(records, 0, shares.size() * sizeof(NEB_PWS_NetShareInfo));
      for (size_t i = 0; i < shares.size(); ++i) {
        // These capacities must not exceed the array sizes in NEB_PWS_NetShareInfo, since copyText
        // trusts them. Longer texts are cut: a name keeps at most 127 units, a path 511, a comment
        // 255.
        copyText(records[i].m_wszShareName, 128, shares[i].get<0>());
        copyText(records[i].m_wszSharePath, 512, shares[i].get<1>());
        copyText(records[i].m_wszShareComment, 256, shares[i].get<2>());
        records[i].m_eNetShareType = NEB_PWS_ENetShareType(shares[i].get<3>());
      }
      *pnNetShares = int(shares.size());
      *ppNetShares = records;
    });
    return FAILED(allocated) ? allocated : hr;
  }
  STDMETHODIMP processCardEvent(NEB_PWS_ECardEvent eEvent) override {
    return send(NEB_PWS_wire::kProcessCardEvent, eEvent);
  }
  STDMETHODIMP checkNeedToConfigureXPFirewall(LPCWSTR pAppLocation, char *pConfigure) override {
    return sendForFlag(NEB_PWS_wire::kCheckNeedToConfigureXPFirewall, pConfigure, pAppLocation);
  }
  STDMETHODIMP configureXPFirewall(LPCWSTR pAppLocation, char *pRebootRequired) override {
    return sendForFlag(NEB_PWS_wire::kConfigureXPFirewall, pRebootRequired, pAppLocation);
  }
  STDMETHODIMP sharePrinter(LPCWSTR pShareName, LPCWSTR pPrinterPath) override {
    return send(NEB_PWS_wire::kSharePrinter, pShareName, pPrinterPath);
  }
  STDMETHODIMP shareFolder(LPCWSTR pShareName, LPCWSTR pFolderPath) override {
    return send(NEB_PWS_wire::kShareFolder, pShareName, pFolderPath);
  }
  STDMETHODIMP removeSharedFolder(LPCWSTR pShareName) override {
    return send(NEB_PWS_wire::kRemoveSharedFolder, pShareName);
  }
  STDMETHODIMP removeSharedPrinter(LPCWSTR pShareName, LPCWSTR pPrinterPath) override {
    return send(NEB_PWS_wire::kRemoveSharedPrinter, pShareName, pPrinterPath);
  }
  STDMETHODIMP createRMU() override { return send(NEB_PWS_wire::kCreateRMU); }
  STDMETHODIMP removeRMU() override { return send(NEB_PWS_wire::kRemoveRMU); }
  STDMETHODIMP updateRMUPassword() override { return send(NEB_PWS_wire::kUpdateRMUPassword); }
  STDMETHODIMP getRMUCredentials(LPWSTR *pUserName, LPWSTR *pPassword) override {
    if (!pUserName || !pPassword)
      return E_POINTER;
    HRESULT allocated = S_OK;
    // Both texts are copied before either output is written, so the caller gets the pair or
    // neither. The outputs are not cleared beforehand and keep their old values on failure.
    HRESULT hr = m_channel.call(NEB_PWS_wire::kGetRMUCredentials.name, nullptr, [&](sdbus::MethodReply &reply) {
      std::string user, password;
      reply >> user >> password;
      LPWSTR userCopy = taskText(user);
      LPWSTR passwordCopy = taskText(password);
      // A memset on a string about to be destroyed could be dropped by the optimiser;
      // explicit_bzero is not. It stands before the allocation check so that the failure path
      // passes it too.
      explicit_bzero(password.data(), password.size());
      if (!userCopy || !passwordCopy) {
        // One of the two copies may have succeeded. CoTaskMemFree ignores null, so both can be
        // passed without a test.
        CoTaskMemFree(userCopy);
        CoTaskMemFree(passwordCopy);
        allocated = E_OUTOFMEMORY;
        return;
      }
      *pUserName = userCopy;
      *pPassword = passwordCopy;
    });
    return FAILED(allocated) ? allocated : hr;
  }
  STDMETHODIMP addRMUToSharedFolderACL(LPCWSTR pShareName, LPCWSTR pSharePath, NEB_PWS_EShareRights eRights,
                                       char bShareCreatedOutside) override {
    return send(NEB_PWS_wire::kAddRMUToSharedFolderACL, pShareName, pSharePath, eRights, bShareCreatedOutside);
  }
  STDMETHODIMP removeRMUFromSharedFolderACL(LPCWSTR pShareName, LPCWSTR pSharePath) override {
    return send(NEB_PWS_wire::kRemoveRMUFromSharedFolderACL, pShareName, pSharePath);
  }
  STDMETHODIMP addRMUToSharedPrinterACL(LPCWSTR pPrinterPath) override {
    return send(NEB_PWS_wire::kAddRMUToSharedPrinterACL, pPrinterPath);
  }
  STDMETHODIMP removeRMUFromSharedPrinterACL(LPCWSTR pPrinterPath) override {
    return send(NEB_PWS_wire::kRemoveRMUFromSharedPrinterACL, pPrinterPath);
  }
  STDMETHODIMP modifySharedFolderACL(LPCWSTR pShareName, LPCWSTR pSharePath, NEB_PWS_EShareRights eRights) override {
    return send(NEB_PWS_wire::kModifySharedFolderACL, pShareName, pSharePath, eRights);
  }
  STDMETHODIMP doesRMUExist(char *pExists) override { return sendForFlag(NEB_PWS_wire::kDoesRMUExist, pExists); }
  STDMETHODIMP applySharedResourceConfig() override { return send(NEB_PWS_wire::kApplySharedResourceConfig); }
  STDMETHODIMP restoreSharedResourceConfig() override { return send(NEB_PWS_wire::kRestoreSharedResourceConfig); }
  STDMETHODIMP initializeIpsec(long bRestartService, int nDelaySeconds) override {
    // The first argument is a long and takes the 64-bit overload, the second an int, which gives
    // "xi". Passing the flag as char or int would change the signature.
    return send(NEB_PWS_wire::kInitializeIpsec, bRestartService, nDelaySeconds);
  }
  STDMETHODIMP shutdownIpsec() override { return send(NEB_PWS_wire::kShutdownIpsec); }
  STDMETHODIMP createIpsecAssociation(LPCWSTR pIpAddress, LPCWSTR pSharedKey) override {
    return send(NEB_PWS_wire::kCreateIpsecAssociation, pIpAddress, pSharedKey);
  }
  STDMETHODIMP deleteIpsecAssociation(LPCWSTR pIpAddress) override {
    return send(NEB_PWS_wire::kDeleteIpsecAssociation, pIpAddress);
  }
  STDMETHODIMP deleteAllIpsecAssociations() override { return send(NEB_PWS_wire::kDeleteAllIpsecAssociations); }
  STDMETHODIMP isFwIcsServiceRunning(char *pRunning) override {
    return sendForFlag(NEB_PWS_wire::kIsFwIcsServiceRunning, pRunning);
  }
  STDMETHODIMP stopFwIcsService() override { return send(NEB_PWS_wire::kStopFwIcsService); }
  STDMETHODIMP startFwIcsService() override { return send(NEB_PWS_wire::kStartFwIcsService); }
  STDMETHODIMP setInterfaceDomain(LPCWSTR pInterface, LPCWSTR pDomain) override {
    return send(NEB_PWS_wire::kSetInterfaceDomain, pInterface, pDomain);
  }
  STDMETHODIMP getInterfaceDomain(LPCWSTR pInterface, LPWSTR *pDomain) override {
    if (!pDomain)
      return E_POINTER;
    return sendForText(NEB_PWS_wire::kGetInterfaceDomain, pDomain, pInterface);
  }
  STDMETHODIMP isIpsecActive(char *pIpsecActive) override {
    return sendForFlag(NEB_PWS_wire::kIsIpsecActive, pIpsecActive);
  }

private:
  // Only Release deletes.
  ~NEB_PWS_CServiceProxy() {
    // Must come before the sinks are released, because a signal handler may still be running.
    // Leaving it to the member's own destructor would be too late: members are destroyed in
    // reverse order, so m_sinks and m_sinksLock go before m_channel.
    m_channel.close();
    for (auto &entry : m_sinks)
      entry.second->Release();
  }

  // Calls every sink advised now, each outside the lock with a reference held; a sink may
  // release the last reference to this proxy, so one is held while firing. A proxy already on
  // its way out (its destructor waits for this handler) fires nothing.
  template <typename Call> void fire(Call &&call) {
    // Takes a reference only while the count is above zero. A plain AddRef could lift a dying
    // proxy from 0 to 1, and the Release at the end would then delete it a second time. If the
    // count read as 1 drops to 0 before the exchange, the exchange fails, reloads 0 into count,
    // and the loop returns.
    ULONG count = m_refs.load();
    do {
      if (count == 0)
        return;
    } while (!m_refs.compare_exchange_weak(count, count + 1));
    // The list is copied so that a sink can call Advise or Unadvise from its handler without
    // deadlock and without disturbing this loop. The extra reference keeps a sink valid if it is
    // unadvised meanwhile.
    std::vector<_NEB_PWS_IServiceEvents *> sinks;
    {
      std::lock_guard guard(m_sinksLock);
      for (auto &entry : m_sinks) {
        entry.second->AddRef();
        sinks.push_back(entry.second);
      }
    }
    for (_NEB_PWS_IServiceEvents *sink : sinks) {
      // The sink's HRESULT is ignored, so one failing sink does not keep the event from the next.
      call(sink);
      sink->Release();
    }
    // This may delete the proxy, so no member may be used after it.
    Release();
  }

  // A method without reply values; a missing text is refused here.
  template <typename... Args> HRESULT send(const Method &method, Args... args) {
    if (!present(args...))
      return E_POINTER;
    // The comma fold writes the arguments from left to right, in parameter order. Only the
    // method's name is used here; the signature follows from the put() overloads. For example,
    // addRoutingNatInfo sends a text and a flag, which is "sy".
    return m_channel.call(method.name, [&](sdbus::MethodCall &call) { (put(call, args), ...); });
  }

  // A method whose reply is one text, copied to *text only on success.
  template <typename... Args> HRESULT sendForText(const Method &method, LPWSTR *text, Args... args) {
    if (!present(args...))
      return E_POINTER;
    // Set inside the reply handler, which cannot return an error. Without it, a text that arrived
    // but could not be copied would look like success with nothing stored.
    HRESULT allocated = S_OK;
    HRESULT hr = m_channel.call(
        method.name, [&](sdbus::MethodCall &call) { (put(call, args), ...); },
        [&](sdbus::MethodReply &reply) {
          std::string value;
          reply >> value;
          LPWSTR copy = taskText(value);
          if (copy)
            *text = copy;
          else
            allocated = E_OUTOFMEMORY;
        });
    return FAILED(allocated) ? allocated : hr;
  }

  // A method whose reply is one flag: the caller's value travels there and back.
  template <typename... Args> HRESULT sendForFlag(const Method &method, char *flag, Args... args) {
    if (!flag || !present(args...))
      return E_POINTER;
    // The flag is written after the other arguments, which is why checkNeedToConfigureXPFirewall
    // is "sy" and not "ys". Without other arguments the fold is empty and the flag goes alone.
    // *flag is read before the call, so the caller must have initialised it.
    return m_channel.call(
        method.name, [&](sdbus::MethodCall &call) { (put(call, args), ...), put(call, *flag); },
        [&](sdbus::MethodReply &reply) {
          uint8_t value = 0;
          reply >> value;
          *flag = char(value);
        });
  }

  // Starts at 1, the creator's own reference, which the factory gives up with its Release.
  std::atomic<ULONG> m_refs{1};
  com::local::ProxyChannel m_channel;
  // Guards m_sinks and m_lastCookie. It is not held while an event is delivered or a sink is
  // released.
  std::mutex m_sinksLock;
  DWORD m_lastCookie = 0;
  // Each entry pairs a cookie with a sink and owns one reference to it. Sinks are called in the
  // order they were advised.
  std::vector<std::pair<DWORD, _NEB_PWS_IServiceEvents *>> m_sinks;
};

} // namespace

// Follows the count: construction gives 1, a successful QueryInterface makes it 2, and the Release
// below leaves 1 for the caller. If opening or QueryInterface fails, the same Release brings it to
// 0 and destroys the proxy, so there is one exit for both cases and *ppv stays null.
HRESULT NEB_PWS_createServiceProxy(REFCLSID clsid, REFIID riid, void **ppv) {
  if (!ppv)
    return E_POINTER;
  *ppv = nullptr;
  NEB_PWS_CServiceProxy *proxy = new (std::nothrow) NEB_PWS_CServiceProxy();
  if (!proxy)
    return E_OUTOFMEMORY;
  HRESULT hr = proxy->open(clsid);
  if (SUCCEEDED(hr))
    hr = proxy->QueryInterface(riid, ppv);
  proxy->Release();
  return hr;
}

void NEB_PWS_registerServiceProxy() {
  // The factory is registered by interface id, not by class; the class to connect to arrives later
  // as its clsid argument.
  com::local::registerProxy(IID_NEB_PWS_IService, &NEB_PWS_createServiceProxy);
}
