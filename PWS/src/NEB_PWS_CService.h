// The privileged network service's COM object: one per process, shared by every client of the
// service. It runs the machine's IPsec policy manager for the middleware, keeps the peer
// account, its access-list entries and the folder and printer shares for the desktop client, and
// answers the rest of NEB_PWS_IService for the instant-network and connection-sharing parts.
//
// The methods are spread over files by area: NEB_PWS_CService.cpp (IPsec, preferences, the
// object's life), NEB_PWS_CServiceSharing.cpp (account, access lists, shares, guest log-on),
// NEB_PWS_CServiceCard.cpp (instant networks: the card-control thread and the events).
#pragma once

#include "NEB_CCardCtrlThread.h"
#include "NEB_ICardCtrlListener.h"
#include "NEB_PWS_IService.h"

#include "atlcom.h"

#include <mutex>
#include <string>
#include <netinet/in.h>
#include <sys/types.h>

class NEB_CIpsecManager;
class NEB_PWS_CIPRoutingNatMgr;

class ATL_NO_VTABLE NEB_PWS_CService : public CComObjectRootEx<CComMultiThreadModel>,
                                       public IConnectionPointContainerImpl<NEB_PWS_CService>,
                                       public IConnectionPointImpl<NEB_PWS_CService, &IID__NEB_PWS_IServiceEvents>,
                                       public NEB_PWS_IService,
                                       public NEB_ICardCtrlListener {
public:
  BEGIN_COM_MAP(NEB_PWS_CService)
  COM_INTERFACE_ENTRY(NEB_PWS_IService)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(NEB_PWS_CService)
  CONNECTION_POINT_ENTRY(IID__NEB_PWS_IServiceEvents)
  END_CONNECTION_POINT_MAP()

  // Starts the card-control thread, which lives as long as the object, and takes a use of the
  // shared routing manager, which FinalRelease gives back.
  HRESULT FinalConstruct();
  void FinalRelease();
  // A client connection has let go of the service (closed its proxies or left the bus): when it
  // is the one that asked for the instant network, the service switches out as its own release
  // would.
  void clientGone(const std::string &connection);

  // The card-control thread's listener: its status codes become onCardControlStatus events,
  // a removal of its adapter onCardEvent(REMOVAL).
  void onCardControlStatus(unsigned int nCode) override;
  void onCardEvent(int nEvent) override;
  void onLaunchApplication(const WCHAR *pwszApplication) override;
  // The event status of a card-control status code; -1 for a code that fires nothing.
  static int eventStatusOf(unsigned int nCode);
  // What the going of the last client ends: the trace log, the peer account object with the
  // password it holds, and the access-list object.
  void releaseClientState();

  STDMETHOD(switchIntoInstantNetwork)(LPCWSTR pszSsid, int nUseWEP, LPCWSTR pszWEPKey) override;
  STDMETHOD(switchOutOfInstantNetwork)(int nOnExit) override;
  STDMETHOD(getRoutingSvcStateAndStartupType)(char *pRunning, ULONG *pStartupType) override;
  STDMETHOD(enableRoutingSvc)() override;
  STDMETHOD(disableRoutingSvc)() override;
  STDMETHOD(setInterfaceDefaultGateway)(LPCWSTR pInterfaceName, LPCWSTR pIpAddress) override;
  STDMETHOD(clearInterfaceDefaultGateway)(LPCWSTR pInterfaceName) override;
  STDMETHOD(setInterfaceDNS)(LPCWSTR pInterfaceName, LPCWSTR pIpAddressStr) override;
  STDMETHOD(getInterfaceDNS)(LPCWSTR pInterfaceName, LPWSTR *ppIpAddressStr) override;
  STDMETHOD(addRoutingNatInfo)(LPCWSTR pInterfaceName, char privateInterface) override;
  STDMETHOD(deleteRoutingNatInfo)(LPCWSTR pInterfaceName, char privateInterface) override;
  STDMETHOD(setRoutingNatInfo)(LPCWSTR pInterfaceName, char privateInterface) override;
  STDMETHOD(startRoutingSvc)() override;
  STDMETHOD(stopRoutingSvc)() override;
  STDMETHOD(installNAT)() override;
  STDMETHOD(uninstallNAT)() override;
  STDMETHOD(getLastError)(LPWSTR *pLastErrorStr) override;
  STDMETHOD(isNetshAvailable)(char *pAvailable) override;
  STDMETHOD(startDNSClientSvc)() override;
  STDMETHOD(stopDNSClientSvc)() override;
  STDMETHOD(doIHaveAnyVPNConnections)(char *pCurrentVpn) override;
  STDMETHOD(disableAllVPNConnections)() override;
  STDMETHOD(setIcsPref)(LPCWSTR pPrefName, LPCWSTR pPrefValue) override;
  STDMETHOD(getIcsPref)(LPCWSTR pPrefName, LPWSTR *ppPrefValue) override;
  STDMETHOD(isFirewallEnabled)(char *pEnabled) override;
  STDMETHOD(setPwsPrefs)(char bEnableTracing, unsigned int nTraceMask, unsigned int nAhnChannel,
                         char bPreserveStaticIP) override;
  STDMETHOD(IsInstantNetworkUsingStaticIpMethod)(char *pbUsingStaticIpMethod) override;
  STDMETHOD(getNetworkShareList)(int *pnNetShares, NEB_PWS_NetShareInfo **ppNetShares) override;
  STDMETHOD(processCardEvent)(NEB_PWS_ECardEvent eEvent) override;
  STDMETHOD(checkNeedToConfigureXPFirewall)(LPCWSTR pAppLocation, char *pConfigure) override;
  STDMETHOD(configureXPFirewall)(LPCWSTR pAppLocation, char *pRebootRequired) override;
  STDMETHOD(sharePrinter)(LPCWSTR pShareName, LPCWSTR pPrinterPath) override;
  STDMETHOD(shareFolder)(LPCWSTR pShareName, LPCWSTR pFolderPath) override;
  STDMETHOD(removeSharedFolder)(LPCWSTR pShareName) override;
  STDMETHOD(removeSharedPrinter)(LPCWSTR pShareName, LPCWSTR pPrinterPath) override;
  STDMETHOD(createRMU)() override;
  STDMETHOD(removeRMU)() override;
  STDMETHOD(updateRMUPassword)() override;
  STDMETHOD(getRMUCredentials)(LPWSTR *pUserName, LPWSTR *pPassword) override;
  STDMETHOD(addRMUToSharedFolderACL)(LPCWSTR pShareName, LPCWSTR pSharePath, NEB_PWS_EShareRights eRights,
                                     char bShareCreatedOutside) override;
  STDMETHOD(removeRMUFromSharedFolderACL)(LPCWSTR pShareName, LPCWSTR pSharePath) override;
  STDMETHOD(addRMUToSharedPrinterACL)(LPCWSTR pPrinterPath) override;
  STDMETHOD(removeRMUFromSharedPrinterACL)(LPCWSTR pPrinterPath) override;
  STDMETHOD(modifySharedFolderACL)(LPCWSTR pShareName, LPCWSTR pSharePath, NEB_PWS_EShareRights eRights) override;
  STDMETHOD(doesRMUExist)(char *pExists) override;
  STDMETHOD(applySharedResourceConfig)() override;
  STDMETHOD(restoreSharedResourceConfig)() override;
  STDMETHOD(initializeIpsec)(long bRestartService, int nDelaySeconds) override;
  STDMETHOD(shutdownIpsec)() override;
  STDMETHOD(createIpsecAssociation)(LPCWSTR pIpAddress, LPCWSTR pSharedKey) override;
  STDMETHOD(deleteIpsecAssociation)(LPCWSTR pIpAddress) override;
  STDMETHOD(deleteAllIpsecAssociations)() override;
  STDMETHOD(isFwIcsServiceRunning)(char *pRunning) override;
  STDMETHOD(stopFwIcsService)() override;
  STDMETHOD(startFwIcsService)() override;
  STDMETHOD(setInterfaceDomain)(LPCWSTR pInterface, LPCWSTR pDomain) override;
  STDMETHOD(getInterfaceDomain)(LPCWSTR pInterface, LPWSTR *pDomain) override;
  STDMETHOD(isIpsecActive)(char *pIpsecActive) override;

  // Maps a result code of the service's classes: 0 S_OK, 500 to 503 the routing manager's
  // failures, anything else NEB_PWS_E_FAILED.
  static HRESULT mappedResult(int code);

private:
  // Dotted decimal only; anything else (names, short forms, trailing text) is refused.
  static bool parseAddress(LPCWSTR text, in_addr &address);
  HRESULT startedManager(NEB_CIpsecManager *&manager);
  NEB_PWS_CIPRoutingNatMgr &routing() { return *m_pRoutingMgr; }

  NEB_PWS_CIPRoutingNatMgr *m_pRoutingMgr = nullptr;

  NEB_CCardCtrlThread m_CardCtrlThread;
  bool m_bCardCtrlThreadRunning = false;
  // The bus connection of the client that asked for the last switch in.
  std::mutex m_switchLock;
  std::string m_switchClient;

  // The policy manager takes one call at a time.
  std::mutex m_lock;
  // Set by a successful initializeIpsec, cleared by shutdownIpsec: the manager must not build
  // policies before it knows their name.
  bool m_bIpsecStarted = false;
};
