// The middleware facade: the one object of NEB_VREN, giving a client through COM the
// middleware's multicast TTL, the device's addresses, the TCP listening result and the adding
// of the configured remote peers. The instant-network, wireless-card, firewall and IPsec
// operations of its interface answer fixed results in this build, and no event is fired.
// Unlike the services it registers no service id and sends no peer messages.
#pragma once

#include "atlservice.h"

#include "NEB_VREN_IVREN.h"

class VREN_IMiddleware;

class ATL_NO_VTABLE NEB_VREN_CVREN : public CComObjectRootEx<CComMultiThreadModel>,
                                     public CComCoClass<NEB_VREN_CVREN, &CLSID_NEB_VREN_CVREN>,
                                     public IConnectionPointContainerImpl<NEB_VREN_CVREN>,
                                     public IConnectionPointImpl<NEB_VREN_CVREN, &IID__NEB_VREN_IVRENEvents>,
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

  virtual ~NEB_VREN_CVREN() = default;
  HRESULT FinalConstruct();
  void FinalRelease() {}

  // ---- NEB_VREN_IVREN ----
  STDMETHOD(getTTL)(int *nTTL) override;
  STDMETHOD(setTTL)(int nTTL) override;
  STDMETHOD(shutdown)() override { return S_OK; }
  STDMETHOD(preShutdownCleanup)() override { return S_OK; }
  STDMETHOD(getIPAddressList)(int *nEntries, NEB_VREN_IPAddressInfo **pEntries) override;
  STDMETHOD(getIPAddress)(WCHAR *aIPAddrStr) override;
  STDMETHOD(addRemotePeersFromList)() override;
  STDMETHOD(getTCPListenInfo)(char *bListenResult, int *pRequestedPort, int *pMaxPort, int *pResultingPort) override;
  STDMETHOD(checkInternetAvailability)() override { return E_NOTIMPL; }
  STDMETHOD(generateWepKeyFromPhrase)(LPWSTR, NEB_VREN_EKeyLength, WCHAR *) override { return E_FAIL; }
  STDMETHOD(getInstantNetworksState)(NEB_VREN_TInstantNetworksState *) override { return E_FAIL; }
  STDMETHOD(loadNetworksFromFile)(LPWSTR) override { return E_FAIL; }
  STDMETHOD(getNextNetwork)(NEB_VREN_ENetworkStatus, int, int *) override { return E_FAIL; }
  STDMETHOD(getNetworkInfo)(int, NEB_VREN_TNetworkInfo *, NEB_VREN_TParseResults *) override { return E_FAIL; }
  STDMETHOD(setNetworkInfo)(NEB_VREN_TNetworkInfo *, int *, NEB_VREN_TParseResults *) override { return E_FAIL; }
  STDMETHOD(deleteNetwork)(int) override { return E_FAIL; }
  STDMETHOD(switchIntoInstantNetwork)(int hNetwork) override;
  STDMETHOD(switchOutOfInstantNetwork)() override { return E_NOTIMPL; }
  STDMETHOD(IsInstantNetworkSupported)(int *pnSupported) override;
  STDMETHOD(IsInstantNetworkSupportEnabled)(int *pnEnabled) override;
  STDMETHOD(IsInstantNetworkUsingStaticIpMethod)(char *) override { return S_OK; }
  STDMETHOD(commitNetworksToStore)() override { return E_FAIL; }
  STDMETHOD(processCardEvent)(NEB_VREN_ECardEvent eCardEvent) override;
  STDMETHOD(getAutoEnterAHN)(char *, LPWSTR *) override { return E_NOTIMPL; }
  STDMETHOD(switchIntoNetworkByName)(LPWSTR) override { return E_NOTIMPL; }
  STDMETHOD(isXPFirewallEnabled)(char *) override { return E_NOTIMPL; }
  STDMETHOD(checkNeedToConfigureXPFirewall)(char *) override { return E_NOTIMPL; }
  STDMETHOD(configureXPFirewall)(char *) override { return E_NOTIMPL; }
  STDMETHOD(isIpsecActive)(char *) override { return E_NOTIMPL; }

  // The notification of the internet check: fires onInternetAvailability with 1 or 0. Nothing
  // in this build calls them.
  void internetAvailable() { Fire_onInternetAvailability(1); }
  void internetNotAvailable() { Fire_onInternetAvailability(0); }
  void Fire_onInternetAvailability(char available);

private:
  IUnknown *m_pUnkMarshaler = nullptr;
  VREN_IMiddleware *m_pMiddleware = nullptr;
};
