// A PIM adapter whose device has no calendar: the calendar service's tests and the services'
// release test hand it to the service in place of the PIM module.
#pragma once

#include "NEB_PDS_CService.h"

namespace pdstest {

class NoCalendarAdapter : public CComObjectRootEx<CComMultiThreadModel>, public IPimAdapter {
public:
  BEGIN_COM_MAP(NoCalendarAdapter)
  COM_INTERFACE_ENTRY(IPimAdapter)
  END_COM_MAP()
  STDMETHODIMP CheckForPimDatabase(EPimDatabase, EPimDatabaseVersion *, VARIANT_BOOL *available) override {
    *available = VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP Logon(BSTR *, EPimAdapterResult *result) override {
    *result = EPimAdapterResult_ERROR;
    return S_OK;
  }
  STDMETHODIMP Logoff(EPimAdapterResult *result) override {
    *result = EPimAdapterResult_SUCCESS;
    return S_OK;
  }
  STDMETHODIMP GetCalendarDatabase(ICalendarDatabase **, EPimAdapterResult *result) override {
    *result = EPimAdapterResult_ERROR;
    return S_OK;
  }
  STDMETHODIMP GetContactsDatabase(IContactsDatabase **, EPimAdapterResult *result) override {
    *result = EPimAdapterResult_ERROR;
    return S_OK;
  }
  STDMETHODIMP SetMyPimId(BSTR, EPimAdapterResult *result) override {
    *result = EPimAdapterResult_SUCCESS;
    return S_OK;
  }
  STDMETHODIMP Test(BSTR) override { return S_OK; }
};

} // namespace pdstest
