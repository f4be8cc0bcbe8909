// The PIM adapter: log-on to the calendar store and the calendar and contacts databases over it.
// The "application object" is the store of the preference "PIM"/"CalendarFile": creating it makes
// the file's folder, logging on loads the file, logging off drops it.
#pragma once

#include "CCalendarDatabase.h"
#include "CContactsDatabase.h"
#include "NEB_PIM_CCalendarStore.h"
#include "NEB_PIM_Support.h"

#include "atlcom.h"

#include <memory>

class ATL_NO_VTABLE COutlookPimAdapter : public CComObjectRootEx<CComMultiThreadModel>,
                                         public CComCoClass<COutlookPimAdapter, &CLSID_COutlookPimAdapter>,
                                         public IPimAdapter {
public:
  static HRESULT UpdateRegistry(BOOL bRegister);

  BEGIN_COM_MAP(COutlookPimAdapter)
  COM_INTERFACE_ENTRY(IPimAdapter)
  END_COM_MAP()

  void FinalRelease();

  STDMETHODIMP CheckForPimDatabase(EPimDatabase database, EPimDatabaseVersion *version,
                                   VARIANT_BOOL *available) override;
  STDMETHODIMP Logon(BSTR *myPimId, EPimAdapterResult *result) override;
  STDMETHODIMP Logoff(EPimAdapterResult *result) override;
  STDMETHODIMP GetCalendarDatabase(ICalendarDatabase **calendarDatabase, EPimAdapterResult *result) override;
  STDMETHODIMP GetContactsDatabase(IContactsDatabase **contactsDatabase, EPimAdapterResult *result) override;
  STDMETHODIMP SetMyPimId(BSTR myPimId, EPimAdapterResult *result) override;
  STDMETHODIMP Test(BSTR text) override;

  // The calendar file: the preference's path, below the application data folder when relative.
  static std::string calendarPath();

private:
  void dropDatabases();

  std::shared_ptr<NEB_PIM_CCalendarStore> m_store;
  CComObject<CCalendarDatabase> *m_calendarDatabase = nullptr;
  CComObject<CContactsDatabase> *m_contactsDatabase = nullptr;
  BSTR m_pimId = nullptr;
};
