// The Notes replication service's events as records posted to the engine window.
#pragma once

#include "GSI_OutsideServices.h"
#include "GSI_Records.h"
#include "GSI_Sink.h"

class CNORSEvents : public CComObjectRootEx<CComMultiThreadModel>, public _LUM_NORS_IServiceEvents, public GSI_CSinkBase {
public:
  CNORSEvents();
  BEGIN_COM_MAP(CNORSEvents)
  COM_INTERFACE_ENTRY(_LUM_NORS_IServiceEvents)
  END_COM_MAP()

  STDMETHODIMP onRequest(int nMode, unsigned int hPeer, unsigned int nDatabases, LPWSTR *ppDatabasePaths, int nValue,
                         LPWSTR pText) override;
  STDMETHODIMP onUpdate(int nCode, int nValue, int nSecondValue, LPWSTR pText, int nThirdValue, int nDatabases,
                        LUM_NORS_TDatabaseStats *pStats) override;
  STDMETHODIMP onClockSync(unsigned int nValue) override;

  // "...\mail\a.nsf" for "C:\notes\data\mail\a.nsf": the last two parts of a path.
  static CString displayForm(const CString &path);

private:
  UINT m_uRequest, m_uUpdate, m_uClockSync;
};
