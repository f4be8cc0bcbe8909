// The middleware facade: the one object of NEB_VREN, giving a client through COM the
// middleware's multicast TTL, the device's addresses, the TCP listening result and the adding
// of the configured remote peers. Unlike the services it registers no service id and sends no
// peer messages.
// The instant-network, wireless-card, firewall and IPsec operations are the platform's: the
// handheld build answers them with fixed results and fires no event; the desktop build keeps
// the user's instant networks and switches the adapter through the privileged network service
// (NEB_VREN_CVREN_Desktop.cpp).
#pragma once

#include "atlservice.h"

#include "NEB_VREN_IVREN.h"

#ifndef MARVANE_HANDHELD
#include "NEB_VREN_CServiceLink.h"

#include <memory>

class NEB_VREN_CNetworkStore;
#endif

class VREN_IMiddleware;

class ATL_NO_VTABLE NEB_VREN_CVREN : public CComObjectRootEx<CComMultiThreadModel>,
                                     public CComCoClass<NEB_VREN_CVREN, &CLSID_NEB_VREN_CVREN>,
                                     public IConnectionPointContainerImpl<NEB_VREN_CVREN>,
                                     public IConnectionPointImpl<NEB_VREN_CVREN, &IID__NEB_VREN_IVRENEvents>,
#ifndef MARVANE_HANDHELD
                                     public NEB_VREN_IServiceListener,
#endif
                                     public NEB_VREN_IVREN {
public:
  DECLARE_CLASSFACTORY_SERVICE(NEB_VREN_CVREN)
  DECLARE_SERVICE_REGISTRY("NEB_VREN", "NEB_VREN_CVREN", CLSID_NEB_VREN_CVREN, LIBID_NEB_VRENLib)

  BEGIN_COM_MAP(NEB_VREN_CVREN)
  COM_INTERFACE_ENTRY(NEB_VREN_IVREN)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(NEB_VREN_CVREN)
  CONNECTION_POINT_ENTRY(IID__NEB_VREN_IVRENEvents)
  END_CONNECTION_POINT_MAP()

  NEB_VREN_CVREN();
  virtual ~NEB_VREN_CVREN();
  HRESULT FinalConstruct();
  void FinalRelease();

  // ---- NEB_VREN_IVREN ----
  STDMETHOD(getTTL)(int *nTTL) override;
  STDMETHOD(setTTL)(int nTTL) override;
  STDMETHOD(shutdown)() override { return S_OK; }
  STDMETHOD(preShutdownCleanup)() override;
  STDMETHOD(getIPAddressList)(int *nEntries, NEB_VREN_IPAddressInfo **pEntries) override;
  STDMETHOD(getIPAddress)(WCHAR *aIPAddrStr) override;
  STDMETHOD(addRemotePeersFromList)() override;
  STDMETHOD(getTCPListenInfo)(char *bListenResult, int *pRequestedPort, int *pMaxPort, int *pResultingPort) override;
  STDMETHOD(checkInternetAvailability)() override;
  STDMETHOD(generateWepKeyFromPhrase)(LPWSTR pwszPassPhrase, NEB_VREN_EKeyLength eKeyLength, WCHAR *key) override;
  STDMETHOD(getInstantNetworksState)(NEB_VREN_TInstantNetworksState *pNetworkInfo) override;
  STDMETHOD(loadNetworksFromFile)(LPWSTR pwszFilename) override;
  STDMETHOD(getNextNetwork)(NEB_VREN_ENetworkStatus status, int hCurrNetwork, int *phNextNetwork) override;
  STDMETHOD(getNetworkInfo)(int hNetwork, NEB_VREN_TNetworkInfo *pNetworkInfo,
                            NEB_VREN_TParseResults *pParseResults) override;
  STDMETHOD(setNetworkInfo)(NEB_VREN_TNetworkInfo *pNetworkInfo, int *phNetwork,
                            NEB_VREN_TParseResults *pParseResults) override;
  STDMETHOD(deleteNetwork)(int hNetwork) override;
  STDMETHOD(switchIntoInstantNetwork)(int hNetwork) override;
  STDMETHOD(switchOutOfInstantNetwork)() override;
  STDMETHOD(IsInstantNetworkSupported)(int *pnSupported) override;
  STDMETHOD(IsInstantNetworkSupportEnabled)(int *pnEnabled) override;
  STDMETHOD(IsInstantNetworkUsingStaticIpMethod)(char *pbUsingStaticIpMethod) override;
  STDMETHOD(commitNetworksToStore)() override;
  STDMETHOD(processCardEvent)(NEB_VREN_ECardEvent eCardEvent) override;
  STDMETHOD(getAutoEnterAHN)(char *pIsAutoEnter, LPWSTR *pAutoEnterAHN) override;
  STDMETHOD(switchIntoNetworkByName)(LPWSTR pNetworkName) override;
  STDMETHOD(isXPFirewallEnabled)(char *pEnabled) override;
  STDMETHOD(checkNeedToConfigureXPFirewall)(char *pConfigure) override;
  STDMETHOD(configureXPFirewall)(char *pRebootRequired) override;
  STDMETHOD(isIpsecActive)(char *pIpsecActive) override;

  // The notification of the internet check: fires onInternetAvailability with 1 or 0.
  void internetAvailable() { Fire_onInternetAvailability(1); }
  void internetNotAvailable() { Fire_onInternetAvailability(0); }
  void Fire_onInternetAvailability(char available);
  void Fire_onCardCtrlStatus(NEB_VREN_ECardCtrlStatus status);
  void Fire_onCardEvent(NEB_VREN_ECardEvent event);

private:
  // Traces a card event under its trace bit.
  void traceCardEvent(NEB_VREN_ECardEvent eCardEvent);

  IUnknown *m_pUnkMarshaler = nullptr;
  VREN_IMiddleware *m_pMiddleware = nullptr;

#ifndef MARVANE_HANDHELD
  // ---- NEB_VREN_IServiceListener ----
  void onServiceCardControlStatus(int status) override;
  void onServiceCardEvent(int event) override;

  NEB_VREN_CNetworkStore &store();
  HRESULT switchInto(int hNetwork);
  // Calls `call` on the privileged service's interface; its open failure when it cannot be reached.
  template <typename Call> HRESULT withService(Call &&call);

  std::unique_ptr<NEB_VREN_CNetworkStore> m_pStore; // made at the first use (the data folder's path)
  std::unique_ptr<NEB_VREN_CServiceLink> m_pService;
  std::mutex m_stateLock; // guards the switch state below; never held while calling the service
  int m_hCurrent = -1;    // the network the adapter is in
  int m_hEntering = -1;   // the network a switch in goes to
  enum class ESwitch { NONE, IN, OUT } m_eSwitch = ESwitch::NONE;
  bool m_bRenewalFailed = false;
  bool m_bSwitchedIn = false; // this client asked to enter and has not left since
#endif
};
