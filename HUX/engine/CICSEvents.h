// The connection sharing service's events as messages to the engine window.
#pragma once

#include "GSI_OutsideServices.h"
#include "GSI_Records.h"
#include "GSI_Sink.h"

// COM sink handed to the service. The multi-threaded model makes the reference count interlocked,
// so AddRef and Release may come from different threads.
class CICSEvents : public CComObjectRootEx<CComMultiThreadModel>, public _NEB_ICS_IServiceEvents, public GSI_CSinkBase {
public:
  CICSEvents();
  BEGIN_COM_MAP(CICSEvents)
  COM_INTERFACE_ENTRY(_NEB_ICS_IServiceEvents)
  END_COM_MAP()

  STDMETHODIMP onRequest(unsigned int hUser, short nValue) override;
  STDMETHODIMP onRequestCancel(unsigned int nValue) override;
  STDMETHODIMP onStatus(unsigned int nStatus) override;
  STDMETHODIMP onHostDisconnect(unsigned int hHost, int nReason) override;
  STDMETHODIMP onClientDisconnect(unsigned int nValue) override;
  STDMETHODIMP onClientConnect(unsigned int nValue) override;
  STDMETHODIMP onInvokePager() override;

private:
  // Six ids serve seven events, because client connect and disconnect share m_uClientConnect. The
  // constructor sets them and the callbacks only read them.
  UINT m_uRequest, m_uRequestCancel, m_uStatus, m_uClientConnect, m_uHostDisconnect, m_uInvokePager;
};
