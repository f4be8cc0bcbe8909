// The printer sharing service's events as records posted to the engine window.
#pragma once

#include "GSI_Records.h"
#include "GSI_Sink.h"

// CComMultiThreadModel makes the reference count interlocked, so the object can be held and
// released from several threads at once.
class CPSSEvents : public CComObjectRootEx<CComMultiThreadModel>, public _NEB_PSS_IServiceEvents, public GSI_CSinkBase {
public:
  // The engine window must register the same two strings: RegisterWindowMessage gives one id per
  // string for the whole session, at 0xC000 or above.
  CPSSEvents() : m_uRequest(registered("WM_PSS_REQUEST")), m_uStatus(registered("WM_PSS_STATUS")) {}
  BEGIN_COM_MAP(CPSSEvents)
  COM_INTERFACE_ENTRY(_NEB_PSS_IServiceEvents)
  END_COM_MAP()

  STDMETHODIMP onPrintingRequest(unsigned int nTransaction, unsigned int nPeer, int nTimeoutValue, int nFiles,
                                 NEB_PSS_TFileInfo *pFiles) override;
  STDMETHODIMP onPrintingStatus(unsigned int hTransaction, NEB_PSS_EPrintingStatus eStatus, LPWSTR pwszFileName,
                                int nFileIndex, unsigned int nPercentDone) override;

private:
  UINT m_uRequest, m_uStatus;
};
