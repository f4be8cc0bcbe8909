// The privileged network service's COM object. It runs the machine's IPsec policy manager on
// behalf of the middleware, which reaches it across processes through the service's proxy;
// failures of the manager come back as its code OR 0x80040000.
#pragma once

#include "NEB_PWS_IService.h"

#include "atlcom.h"

#include <mutex>
#include <netinet/in.h>

class NEB_CIpsecManager;

class ATL_NO_VTABLE NEB_PWS_CService : public CComObjectRootEx<CComMultiThreadModel>, public NEB_PWS_IService {
public:
  BEGIN_COM_MAP(NEB_PWS_CService)
  COM_INTERFACE_ENTRY(NEB_PWS_IService)
  END_COM_MAP()

  STDMETHOD(initializeIpsec)(long restart, int delaySeconds) override;
  STDMETHOD(shutdownIpsec)() override;
  STDMETHOD(createIpsecAssociation)(LPCWSTR address, LPCWSTR key) override;
  STDMETHOD(deleteIpsecAssociation)(LPCWSTR address) override;
  STDMETHOD(deleteAllIpsecAssociations)() override;

private:
  // Dotted decimal only; anything else (names, short forms, trailing text) is refused.
  static bool parseAddress(LPCWSTR text, in_addr &address);
  HRESULT startedManager(NEB_CIpsecManager *&manager);

  // The policy manager takes one call at a time.
  std::mutex m_lock;
  // Set by a successful initializeIpsec, cleared by shutdownIpsec: the manager must not build
  // policies before it knows their name.
  bool m_bIpsecStarted = false;
};
