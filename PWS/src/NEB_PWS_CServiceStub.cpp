/*
 * Binds a COM service object to a message bus in both directions. Registration gives the host one
 * closure per wire method; a closure reads its arguments from the message, calls the object,
 * leaves in outs a second closure that writes the reply values, and returns the object's HRESULT.
 * In the other direction a reference-counted sink, advised on the object's connection point, turns
 * its callbacks into signals. The method closures hold a plain pointer to the object, whose
 * reference is kept by the stub's m_service, and the sink refers to the host, so both must outlive
 * their use here.
 */
#include "NEB_PWS_CServiceStub.h"
#include "NEB_PWS_IServiceWire.h"

#include <atomic>
#include <string>
#include <vector>

namespace {

using Outs = com::local::LocalServerHost::OutValues;
using NEB_PWS_wire::Method;

// Like the three readers below, this consumes the next argument of the message, so the order of
// the calls in a handler must match the order of the method's wire signature.
std::u16string text(sdbus::MethodCall &call) {
  std::string value;
  call >> value;
  return com::widen(value);
}

// Flags travel as a byte and keep their full value, not just true or false: 255 arrives as char -1
// where char is signed, and replyFlag casts it back to 255.
char flag(sdbus::MethodCall &call) {
  uint8_t value = 0;
  call >> value;
  return char(value);
}

int32_t number(sdbus::MethodCall &call) {
  int32_t value = 0;
  call >> value;
  return value;
}

// Separate from number() because the bus tells signed and unsigned integers apart; the C++ type
// read here has to match the type in the signature.
uint32_t unsignedNumber(sdbus::MethodCall &call) {
  uint32_t value = 0;
  call >> value;
  return value;
}

// Takes a task-allocated text the object answered; the reply carries it in UTF-8.
std::string takeText(LPWSTR value) {
  // A null text becomes an empty one, so the client cannot tell the two apart. The text is copied
  // before the free, and CoTaskMemFree accepts null.
  std::string utf8 = value ? com::narrow(value) : std::string();
  CoTaskMemFree(value);
  return utf8;
}

// Captures by value because the closure is stored in outs and the handler's locals are gone once
// the handler returns.
Outs replyFlag(char value) {
  return [value](sdbus::MethodReply &reply) { reply << uint8_t(value); };
}

// Conversion and freeing happen when this is called, not when the reply is written. The closure
// owns only the UTF-8 copy, so the COM text is released even if the closure is never run.
Outs replyText(LPWSTR value) {
  return [utf8 = takeText(value)](sdbus::MethodReply &reply) { reply << utf8; };
}

} // namespace

// The sink the stub advises on the object: each event becomes one signal on the bus. Events
// come on the card-control thread; emitting a signal is safe from any thread.
class NEB_PWS_CServiceStub::EventSignals final : public _NEB_PWS_IServiceEvents {
public:
  explicit EventSignals(com::local::LocalServerHost &host) : m_host(host) {}

  // Answers for IUnknown and the event interface only. The out-pointer is cleared first, so a
  // refused interface leaves null behind and not a stale pointer.
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv)
      return E_POINTER;
    *ppv = nullptr;
    if (!(riid == IID_IUnknown) && !(riid == IID__NEB_PWS_IServiceEvents))
      return E_NOINTERFACE;
    *ppv = static_cast<_NEB_PWS_IServiceEvents *>(this);
    // The pointer handed out carries its own reference, which the receiver has to release.
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    // The result of the atomic decrement is kept in a local: when two threads release at once only
    // one of them sees 0, and the count itself cannot be read after the delete.
    ULONG left = --m_refs;
    if (left == 0)
      delete this;
    return left;
  }

  // Enums go out as int32, the width the clients read. The lambda may capture by reference because
  // emit runs it before returning.
  STDMETHODIMP onCardControlStatus(NEB_PWS_ECardControlStatus eStatus) override {
    return emit(NEB_PWS_wire::kOnCardControlStatus.name, [&](sdbus::Signal &signal) { signal << int32_t(eStatus); });
  }
  STDMETHODIMP onCardEvent(NEB_PWS_ECardEvent eEvent) override {
    return emit(NEB_PWS_wire::kOnCardEvent.name, [&](sdbus::Signal &signal) { signal << int32_t(eEvent); });
  }
  STDMETHODIMP onLaunchApplication(LPCWSTR wcsAppNameWithPath) override {
    // A null path is sent as an empty text, since a bus string has no null.
    std::string path = wcsAppNameWithPath ? com::narrow(wcsAppNameWithPath) : std::string();
    return emit(NEB_PWS_wire::kOnLaunchApplication.name, [&](sdbus::Signal &signal) { signal << path; });
  }

private:
  // Builds the signal, lets fill append the arguments, then sends it. An sdbus::Error from any of
  // these steps ends here as E_FAIL, so it does not unwind into the object that raised the event.
  template <typename Fill> HRESULT emit(const char *name, Fill &&fill) {
    try {
      sdbus::Signal signal = m_host.createSignal(IID__NEB_PWS_IServiceEvents, name);
      fill(signal);
      m_host.emitSignal(signal);
      // Success means the signal was handed to the bus; signals get no answer, so it says nothing
      // about a client having received it.
      return S_OK;
    } catch (const sdbus::Error &) {
      return E_FAIL; // the bus is gone; nobody is left to hear the event
    }
  }

  com::local::LocalServerHost &m_host;
  // Starts at 1 for the creator, so the sink survives until registerEvents drops that reference
  // after Advise.
  std::atomic<ULONG> m_refs{1};
};

// Takes a reference on the service, which must not be null since registerEvents calls it
// unchecked. Nothing is registered until registerMethods runs.
NEB_PWS_CServiceStub::NEB_PWS_CServiceStub(com::local::LocalServerHost &host, NEB_PWS_IService *service)
    : m_host(host), m_service(service) {}

NEB_PWS_CServiceStub::~NEB_PWS_CServiceStub() {
  // A cookie of 0 stands for "not advised", either because the object offers no such connection
  // point or because Advise failed; then there is nothing to disconnect.
  if (m_events && m_cookie)
    m_events->Unadvise(m_cookie);
}

// Call this once per stub. A second run would add the same methods again and overwrite m_cookie,
// and the first sink could then no longer be disconnected.
void NEB_PWS_CServiceStub::registerMethods() {
  registerNetworkMethods();
  registerSharingMethods();
  registerIpsecAndServiceMethods();
  registerEvents();
}

void NEB_PWS_CServiceStub::registerEvents() {
  // The signals are declared before the sink is advised, so an event that fires right after Advise
  // already finds its signal registered.
  for (const NEB_PWS_wire::Signal &event :
       {NEB_PWS_wire::kOnCardControlStatus, NEB_PWS_wire::kOnCardEvent, NEB_PWS_wire::kOnLaunchApplication})
    m_host.addSignal(IID__NEB_PWS_IServiceEvents, event.name, event.signature);
  CComPtr<IConnectionPointContainer> container;
  // An object without this connection point is no error: the stub then serves the methods alone,
  // and m_cookie stays 0.
  if (FAILED(m_service->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container))) ||
      FAILED(container->FindConnectionPoint(IID__NEB_PWS_IServiceEvents, &m_events)))
    return;
  EventSignals *sink = new EventSignals(m_host);
  // Resets whatever a failed Advise may have left in the cookie, because the destructor takes a
  // non-zero value for a live connection.
  if (FAILED(m_events->Advise(sink, &m_cookie)))
    m_cookie = 0;
  // Gives up the creator's reference. After a successful Advise the connection point's own
  // reference keeps the sink alive; after a failed one this release deletes it.
  sink->Release();
}

// The handler body is the variadic part because braces do not shield commas from the preprocessor:
// a body such as { f(a), g(b); } would otherwise split into two arguments. The lambda captures a
// local named service, so a function using the macro must declare one; call and outs are the names
// the bodies work with.
#define NEB_PWS_STUB(method, ...)                                                                                     \
  m_host.addMethod(IID_NEB_PWS_IService, NEB_PWS_wire::method.name, NEB_PWS_wire::method.in,                         \
                   NEB_PWS_wire::method.out, [service]([[maybe_unused]] sdbus::MethodCall &call, [[maybe_unused]] Outs &outs) -> HRESULT __VA_ARGS__)

void NEB_PWS_CServiceStub::registerNetworkMethods() {
  // A local copy, since a lambda cannot capture a data member by name. It adds no reference;
  // m_service holds the one that keeps the object alive.
  NEB_PWS_IService *service = m_service;
  // The leading flag tells a null ssid from an empty one. The ssid is read even when the flag is
  // 0, as it still occupies its place in the message and number() would otherwise meet a string.
  // Arguments go into locals first because C++ does not fix the order in which function arguments
  // are evaluated; two reads inside one call could swap.
  NEB_PWS_STUB(kSwitchIntoInstantNetwork, {
    char present = flag(call);
    std::u16string ssid = text(call);
    int32_t useWep = number(call);
    std::u16string key = text(call);
    return service->switchIntoInstantNetwork(present ? ssid.c_str() : nullptr, useWep, key.c_str());
  });
  NEB_PWS_STUB(kSwitchOutOfInstantNetwork, { return service->switchOutOfInstantNetwork(number(call)); });
  // Both values are in-out: the client's values are the starting point, so whatever the object
  // leaves untouched goes back unchanged. The reply values are set whatever hr is, and the casts
  // fix their width on the wire.
  NEB_PWS_STUB(kGetRoutingSvcStateAndStartupType, {
    char running = flag(call);
    ULONG startupType = unsignedNumber(call);
    HRESULT hr = service->getRoutingSvcStateAndStartupType(&running, &startupType);
    outs = [running, startupType](sdbus::MethodReply &reply) { reply << uint8_t(running) << uint32_t(startupType); };
    return hr;
  });
  // Without reply values outs stays untouched and the HRESULT is the whole answer.
  NEB_PWS_STUB(kEnableRoutingSvc, { return service->enableRoutingSvc(); });
  NEB_PWS_STUB(kDisableRoutingSvc, { return service->disableRoutingSvc(); });
  NEB_PWS_STUB(kSetInterfaceDefaultGateway, {
    std::u16string name = text(call);
    std::u16string address = text(call);
    return service->setInterfaceDefaultGateway(name.c_str(), address.c_str());
  });
  // The temporary string lives until the end of the full expression, so the pointer from c_str()
  // stays valid throughout the call, but not beyond it.
  NEB_PWS_STUB(kClearInterfaceDefaultGateway, { return service->clearInterfaceDefaultGateway(text(call).c_str()); });
  NEB_PWS_STUB(kSetInterfaceDNS, {
    std::u16string name = text(call);
    std::u16string addresses = text(call);
    return service->setInterfaceDNS(name.c_str(), addresses.c_str());
  });
  // Starting from null matters: if the object fails without setting the pointer, replyText sends
  // an empty text instead of freeing garbage.
  NEB_PWS_STUB(kGetInterfaceDNS, {
    LPWSTR addresses = nullptr;
    HRESULT hr = service->getInterfaceDNS(text(call).c_str(), &addresses);
    outs = replyText(addresses);
    return hr;
  });
  // The name has to be read before the flag. With a single read left inside the call the order is
  // settled.
  NEB_PWS_STUB(kAddRoutingNatInfo, {
    std::u16string name = text(call);
    return service->addRoutingNatInfo(name.c_str(), flag(call));
  });
  NEB_PWS_STUB(kDeleteRoutingNatInfo, {
    std::u16string name = text(call);
    return service->deleteRoutingNatInfo(name.c_str(), flag(call));
  });
  NEB_PWS_STUB(kSetRoutingNatInfo, {
    std::u16string name = text(call);
    return service->setRoutingNatInfo(name.c_str(), flag(call));
  });
  NEB_PWS_STUB(kStartRoutingSvc, { return service->startRoutingSvc(); });
  NEB_PWS_STUB(kStopRoutingSvc, { return service->stopRoutingSvc(); });
  NEB_PWS_STUB(kInstallNAT, { return service->installNAT(); });
  NEB_PWS_STUB(kUninstallNAT, { return service->uninstallNAT(); });
  NEB_PWS_STUB(kGetLastError, {
    LPWSTR message = nullptr;
    HRESULT hr = service->getLastError(&message);
    outs = replyText(message);
    return hr;
  });
  // The flag is read from the client and passed in as the initial value, the same in-out pattern
  // as kGetRoutingSvcStateAndStartupType; the other flag queries follow it too.
  NEB_PWS_STUB(kIsNetshAvailable, {
    char available = flag(call);
    HRESULT hr = service->isNetshAvailable(&available);
    outs = replyFlag(available);
    return hr;
  });
  NEB_PWS_STUB(kStartDNSClientSvc, { return service->startDNSClientSvc(); });
  NEB_PWS_STUB(kStopDNSClientSvc, { return service->stopDNSClientSvc(); });
  NEB_PWS_STUB(kDoIHaveAnyVPNConnections, {
    char vpn = flag(call);
    HRESULT hr = service->doIHaveAnyVPNConnections(&vpn);
    outs = replyFlag(vpn);
    return hr;
  });
  NEB_PWS_STUB(kDisableAllVPNConnections, { return service->disableAllVPNConnections(); });
  NEB_PWS_STUB(kSetIcsPref, {
    std::u16string name = text(call);
    std::u16string value = text(call);
    return service->setIcsPref(name.c_str(), value.c_str());
  });
  NEB_PWS_STUB(kGetIcsPref, {
    LPWSTR value = nullptr;
    HRESULT hr = service->getIcsPref(text(call).c_str(), &value);
    outs = replyText(value);
    return hr;
  });
  NEB_PWS_STUB(kIsFirewallEnabled, {
    char enabled = flag(call);
    HRESULT hr = service->isFirewallEnabled(&enabled);
    outs = replyFlag(enabled);
    return hr;
  });
  // Wire order is tracing, mask, channel, then the last flag, which is read inside the call once
  // the three locals are filled.
  NEB_PWS_STUB(kSetPwsPrefs, {
    char tracing = flag(call);
    unsigned int mask = unsignedNumber(call);
    unsigned int channel = unsignedNumber(call);
    return service->setPwsPrefs(tracing, mask, channel, flag(call));
  });
  NEB_PWS_STUB(kIsInstantNetworkUsingStaticIpMethod, {
    char usingStatic = flag(call);
    HRESULT hr = service->IsInstantNetworkUsingStaticIpMethod(&usingStatic);
    outs = replyFlag(usingStatic);
    return hr;
  });
  NEB_PWS_STUB(kProcessCardEvent, { return service->processCardEvent(NEB_PWS_ECardEvent(number(call))); });
  // The location comes first on the wire, then the in-out flag; only the flag is sent back.
  NEB_PWS_STUB(kCheckNeedToConfigureXPFirewall, {
    std::u16string location = text(call);
    char configure = flag(call);
    HRESULT hr = service->checkNeedToConfigureXPFirewall(location.c_str(), &configure);
    outs = replyFlag(configure);
    return hr;
  });
  NEB_PWS_STUB(kConfigureXPFirewall, {
    std::u16string location = text(call);
    char reboot = flag(call);
    HRESULT hr = service->configureXPFirewall(location.c_str(), &reboot);
    outs = replyFlag(reboot);
    return hr;
  });
  NEB_PWS_STUB(kIsFwIcsServiceRunning, {
    char running = flag(call);
    HRESULT hr = service->isFwIcsServiceRunning(&running);
    outs = replyFlag(running);
    return hr;
  });
  NEB_PWS_STUB(kStopFwIcsService, { return service->stopFwIcsService(); });
  NEB_PWS_STUB(kStartFwIcsService, { return service->startFwIcsService(); });
  NEB_PWS_STUB(kSetInterfaceDomain, {
    std::u16string name = text(call);
    std::u16string domain = text(call);
    return service->setInterfaceDomain(name.c_str(), domain.c_str());
  });
  NEB_PWS_STUB(kGetInterfaceDomain, {
    LPWSTR domain = nullptr;
    HRESULT hr = service->getInterfaceDomain(text(call).c_str(), &domain);
    outs = replyText(domain);
    return hr;
  });
}

void NEB_PWS_CServiceStub::registerSharingMethods() {
  NEB_PWS_IService *service = m_service;
  // The object answers a single task-allocated array, freed here after copying. A null array gives
  // an empty list whatever count says: with count 3 and records null the loop does not start.
  NEB_PWS_STUB(kGetNetworkShareList, {
    int count = 0;
    NEB_PWS_NetShareInfo *records = nullptr;
    HRESULT hr = service->getNetworkShareList(&count, &records);
    std::vector<sdbus::Struct<std::string, std::string, std::string, int32_t>> shares;
    for (int i = 0; records && i < count; ++i) {
      // Narrowing makes independent copies, which is what allows the array to be freed before the
      // reply is written. The field order, three texts and then the type, must match the Struct
      // above.
      shares.emplace_back(com::narrow(records[i].m_wszShareName), com::narrow(records[i].m_wszSharePath),
                          com::narrow(records[i].m_wszShareComment), int32_t(records[i].m_eNetShareType));
    }
    CoTaskMemFree(records);
    outs = [shares](sdbus::MethodReply &reply) { reply << shares; };
    return hr;
  });
  NEB_PWS_STUB(kSharePrinter, {
    std::u16string name = text(call);
    std::u16string printer = text(call);
    return service->sharePrinter(name.c_str(), printer.c_str());
  });
  NEB_PWS_STUB(kShareFolder, {
    std::u16string name = text(call);
    std::u16string path = text(call);
    return service->shareFolder(name.c_str(), path.c_str());
  });
  NEB_PWS_STUB(kRemoveSharedFolder, { return service->removeSharedFolder(text(call).c_str()); });
  NEB_PWS_STUB(kRemoveSharedPrinter, {
    std::u16string name = text(call);
    std::u16string printer = text(call);
    return service->removeSharedPrinter(name.c_str(), printer.c_str());
  });
  NEB_PWS_STUB(kCreateRMU, { return service->createRMU(); });
  NEB_PWS_STUB(kRemoveRMU, { return service->removeRMU(); });
  NEB_PWS_STUB(kUpdateRMUPassword, { return service->updateRMUPassword(); });
  // The password does not go through takeText like the user name, because its buffer is
  // overwritten before it is freed.
  NEB_PWS_STUB(kGetRMUCredentials, {
    LPWSTR user = nullptr;
    LPWSTR password = nullptr;
    HRESULT hr = service->getRMUCredentials(&user, &password);
    std::string userText = takeText(user);
    std::string passwordText = password ? com::narrow(password) : std::string();
    if (password) {
      // Clears up to the terminator: for "ab" it zeroes two characters and stops at the 0 that was
      // already there. This has to come before CoTaskMemFree, after which the buffer may no longer
      // be touched.
      for (LPWSTR at = password; *at; ++at)
        *at = 0;
      CoTaskMemFree(password);
    }
    outs = [userText, passwordText](sdbus::MethodReply &reply) { reply << userText << passwordText; };
    return hr;
  });
  // Name, path and rights are read into locals in wire order, leaving the flag as the one read
  // inside the call.
  NEB_PWS_STUB(kAddRMUToSharedFolderACL, {
    std::u16string name = text(call);
    std::u16string path = text(call);
    NEB_PWS_EShareRights rights = NEB_PWS_EShareRights(number(call));
    return service->addRMUToSharedFolderACL(name.c_str(), path.c_str(), rights, flag(call));
  });
  NEB_PWS_STUB(kRemoveRMUFromSharedFolderACL, {
    std::u16string name = text(call);
    std::u16string path = text(call);
    return service->removeRMUFromSharedFolderACL(name.c_str(), path.c_str());
  });
  NEB_PWS_STUB(kAddRMUToSharedPrinterACL, { return service->addRMUToSharedPrinterACL(text(call).c_str()); });
  NEB_PWS_STUB(kRemoveRMUFromSharedPrinterACL,
               { return service->removeRMUFromSharedPrinterACL(text(call).c_str()); });
  // The rights travel as an int32 and are read last, after both texts.
  NEB_PWS_STUB(kModifySharedFolderACL, {
    std::u16string name = text(call);
    std::u16string path = text(call);
    return service->modifySharedFolderACL(name.c_str(), path.c_str(), NEB_PWS_EShareRights(number(call)));
  });
  NEB_PWS_STUB(kDoesRMUExist, {
    char exists = flag(call);
    HRESULT hr = service->doesRMUExist(&exists);
    outs = replyFlag(exists);
    return hr;
  });
  NEB_PWS_STUB(kApplySharedResourceConfig, { return service->applySharedResourceConfig(); });
  NEB_PWS_STUB(kRestoreSharedResourceConfig,
               { return service->restoreSharedResourceConfig(); });
}

void NEB_PWS_CServiceStub::registerIpsecAndServiceMethods() {
  NEB_PWS_IService *service = m_service;
  // None of the readers above takes a 64-bit value, so the message is read directly. The chained
  // extraction runs left to right: the int64 first, then the int32 delay. The cast to long keeps
  // the full value where long has 64 bits, as on 64-bit Linux.
  NEB_PWS_STUB(kInitializeIpsec, {
    int64_t restart = 0;
    int32_t delay = 0;
    call >> restart >> delay;
    return service->initializeIpsec(long(restart), delay);
  });
  NEB_PWS_STUB(kShutdownIpsec, { return service->shutdownIpsec(); });
  // Address and key are both strings, so the bus could not notice a swap; only the order of these
  // two reads keeps them apart.
  NEB_PWS_STUB(kCreateIpsecAssociation, {
    std::u16string address = text(call);
    std::u16string key = text(call);
    return service->createIpsecAssociation(address.c_str(), key.c_str());
  });
  NEB_PWS_STUB(kDeleteIpsecAssociation, { return service->deleteIpsecAssociation(text(call).c_str()); });
  NEB_PWS_STUB(kDeleteAllIpsecAssociations, { return service->deleteAllIpsecAssociations(); });
  NEB_PWS_STUB(kIsIpsecActive, {
    char active = flag(call);
    HRESULT hr = service->isIpsecActive(&active);
    outs = replyFlag(active);
    return hr;
  });
}
