// A base for in-process stand-ins of the privileged network service: every method of
// NEB_PWS_IService answers E_NOTIMPL until the stand-in overrides it.
#pragma once

#include "NEB_PWS_IService.h"

struct PwsServiceNotImplemented : NEB_PWS_IService {
  STDMETHODIMP switchIntoInstantNetwork(LPCWSTR, int, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP switchOutOfInstantNetwork(int) override { return E_NOTIMPL; }
  // Neither output is written, so the caller's variables keep their earlier values; the HRESULT
  // must be checked before they are read.
  STDMETHODIMP getRoutingSvcStateAndStartupType(char *, ULONG *) override { return E_NOTIMPL; }
  STDMETHODIMP enableRoutingSvc() override { return E_NOTIMPL; }
  STDMETHODIMP disableRoutingSvc() override { return E_NOTIMPL; }
  STDMETHODIMP setInterfaceDefaultGateway(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP clearInterfaceDefaultGateway(LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP setInterfaceDNS(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP getInterfaceDNS(LPCWSTR, LPWSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP addRoutingNatInfo(LPCWSTR, char) override { return E_NOTIMPL; }
  STDMETHODIMP deleteRoutingNatInfo(LPCWSTR, char) override { return E_NOTIMPL; }
  STDMETHODIMP setRoutingNatInfo(LPCWSTR, char) override { return E_NOTIMPL; }
  STDMETHODIMP startRoutingSvc() override { return E_NOTIMPL; }
  STDMETHODIMP stopRoutingSvc() override { return E_NOTIMPL; }
  STDMETHODIMP installNAT() override { return E_NOTIMPL; }
  STDMETHODIMP uninstallNAT() override { return E_NOTIMPL; }
  STDMETHODIMP getLastError(LPWSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP isNetshAvailable(char *) override { return E_NOTIMPL; }
  STDMETHODIMP startDNSClientSvc() override { return E_NOTIMPL; }
  STDMETHODIMP stopDNSClientSvc() override { return E_NOTIMPL; }
  STDMETHODIMP doIHaveAnyVPNConnections(char *) override { return E_NOTIMPL; }
  STDMETHODIMP disableAllVPNConnections() override { return E_NOTIMPL; }
  STDMETHODIMP setIcsPref(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP getIcsPref(LPCWSTR, LPWSTR *) override { return E_NOTIMPL; }
  // E_NOTIMPL is not a "no": the answer would travel through the pointer, which is left untouched.
  STDMETHODIMP isFirewallEnabled(char *) override { return E_NOTIMPL; }
  STDMETHODIMP setPwsPrefs(char, unsigned int, unsigned int, char) override { return E_NOTIMPL; }
  STDMETHODIMP IsInstantNetworkUsingStaticIpMethod(char *) override { return E_NOTIMPL; }
  // Both the count and the array pointer stay as the caller set them, so there is nothing to walk
  // or free after this failure.
  STDMETHODIMP getNetworkShareList(int *, NEB_PWS_NetShareInfo **) override { return E_NOTIMPL; }
  STDMETHODIMP processCardEvent(NEB_PWS_ECardEvent) override { return E_NOTIMPL; }
  STDMETHODIMP checkNeedToConfigureXPFirewall(LPCWSTR, char *) override { return E_NOTIMPL; }
  STDMETHODIMP configureXPFirewall(LPCWSTR, char *) override { return E_NOTIMPL; }
  STDMETHODIMP sharePrinter(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP shareFolder(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP removeSharedFolder(LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP removeSharedPrinter(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP createRMU() override { return E_NOTIMPL; }
  STDMETHODIMP removeRMU() override { return E_NOTIMPL; }
  STDMETHODIMP updateRMUPassword() override { return E_NOTIMPL; }
  STDMETHODIMP getRMUCredentials(LPWSTR *, LPWSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP addRMUToSharedFolderACL(LPCWSTR, LPCWSTR, NEB_PWS_EShareRights, char) override { return E_NOTIMPL; }
  STDMETHODIMP removeRMUFromSharedFolderACL(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP addRMUToSharedPrinterACL(LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP removeRMUFromSharedPrinterACL(LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP modifySharedFolderACL(LPCWSTR, LPCWSTR, NEB_PWS_EShareRights) override { return E_NOTIMPL; }
  STDMETHODIMP doesRMUExist(char *) override { return E_NOTIMPL; }
  STDMETHODIMP applySharedResourceConfig() override { return E_NOTIMPL; }
  STDMETHODIMP restoreSharedResourceConfig() override { return E_NOTIMPL; }
  STDMETHODIMP initializeIpsec(long, int) override { return E_NOTIMPL; }
  // Teardown calls fail like the others, so a test whose cleanup checks results needs an override
  // here as well.
  STDMETHODIMP shutdownIpsec() override { return E_NOTIMPL; }
  STDMETHODIMP createIpsecAssociation(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP deleteIpsecAssociation(LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP deleteAllIpsecAssociations() override { return E_NOTIMPL; }
  STDMETHODIMP isFwIcsServiceRunning(char *) override { return E_NOTIMPL; }
  STDMETHODIMP stopFwIcsService() override { return E_NOTIMPL; }
  STDMETHODIMP startFwIcsService() override { return E_NOTIMPL; }
  STDMETHODIMP setInterfaceDomain(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP getInterfaceDomain(LPCWSTR, LPWSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP isIpsecActive(char *) override { return E_NOTIMPL; }

protected:
  ~PwsServiceNotImplemented() = default;
};
