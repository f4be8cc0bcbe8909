// The facade's link to the privileged network service, which switches the wireless adapter
// into and out of instant networks and answers the firewall and IPsec questions. The service
// runs in a process of its own; its interface is opened at the first need and kept until the
// link closes. Its events go to the listener on the thread that delivers them.
#pragma once

#include "NEB_PWS_IService.h"

#include <mutex>

class NEB_VREN_IServiceListener {
public:
  virtual void onServiceCardControlStatus(int status) = 0;
  virtual void onServiceCardEvent(int event) = 0;

protected:
  ~NEB_VREN_IServiceListener() = default;
};

class NEB_VREN_CServiceLink {
public:
  // Answered when the service cannot be reached: to the user, a partial installation.
  static constexpr HRESULT E_SERVICE_MISSING = HRESULT(0x80040BC4);

  explicit NEB_VREN_CServiceLink(NEB_VREN_IServiceListener *listener);
  ~NEB_VREN_CServiceLink();
  NEB_VREN_CServiceLink(const NEB_VREN_CServiceLink &) = delete;
  NEB_VREN_CServiceLink &operator=(const NEB_VREN_CServiceLink &) = delete;

  // The service's interface with a reference for the caller; E_SERVICE_MISSING when it cannot
  // be reached (the next call tries again).
  HRESULT service(NEB_PWS_IService **service);
  // Whether the interface is open now (without trying to open it).
  bool isOpen();
  // Lets go of the service; no listener call begins after it returns.
  void close();

private:
  class Sink;

  NEB_VREN_IServiceListener *m_pListener;
  std::mutex m_lock; // guards the members below
  NEB_PWS_IService *m_pService = nullptr;
  IConnectionPoint *m_pPoint = nullptr;
  DWORD m_dwCookie = 0;
  Sink *m_pSink = nullptr;
};
