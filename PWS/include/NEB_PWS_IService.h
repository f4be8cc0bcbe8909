// The privileged network service's COM interface, as the middleware and other clients call it.
// The service runs as a local server (program NEB_PWS); clients reach it through CoCreateInstance
// and the interface's proxy. Methods stand in their virtual-table order; a failure of the service
// itself comes back as its code OR 0x80040000.
#pragma once

#include "objbase.h"

struct NEB_PWS_IService : IUnknown {
  // Starts the IPsec policy manager (restart: restart the IPsec service when non-zero).
  STDMETHOD(initializeIpsec)(long restart, int delaySeconds) = 0;
  // Puts back the machine's earlier IPsec state and ends the policy manager.
  STDMETHOD(shutdownIpsec)() = 0;
  // Requires encryption with `key` for file and printer sharing with `address` (dotted decimal).
  STDMETHOD(createIpsecAssociation)(LPCWSTR address, LPCWSTR key) = 0;
  STDMETHOD(deleteIpsecAssociation)(LPCWSTR address) = 0;
  STDMETHOD(deleteAllIpsecAssociations)() = 0;

protected:
  ~NEB_PWS_IService() = default;
};
COM_DECLARE_IID(NEB_PWS_IService, 0x1455E597, 0xD977, 0x4E3D, 0x9D, 0xD9, 0x34, 0x8C, 0x8F, 0x65, 0xA1, 0xB2);

inline constexpr CLSID CLSID_NEB_PWS_CService = {0x13781347, 0xD763, 0x459F, {0x9D, 0x18, 0x34, 0xEE, 0xD7, 0x72, 0x19, 0x39}};
