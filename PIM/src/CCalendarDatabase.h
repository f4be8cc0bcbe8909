// The calendar of the store: creates entries, adds, updates and removes their appointments, and
// answers period and id queries with new bound entries.
#pragma once

#include "NEB_PIM_CCalendarStore.h"
#include "NEB_PIM_Support.h"

#include "atlcom.h"

#include <memory>

class ATL_NO_VTABLE CCalendarDatabase : public CComObjectRootEx<CComMultiThreadModel>, public ICalendarDatabase {
public:
  BEGIN_COM_MAP(CCalendarDatabase)
  COM_INTERFACE_ENTRY(ICalendarDatabase)
  END_COM_MAP()

  void FinalRelease();

  STDMETHODIMP CreateCalendarEntry(ICalendarEntry **newEntry, ECalendarDatabaseResult *result) override;
  STDMETHODIMP AddCalendarEntry(ICalendarEntry *entry, ECalendarDatabaseResult *result) override;
  STDMETHODIMP RemoveCalendarEntry(ICalendarEntry *entry, ECalendarDatabaseResult *result) override;
  STDMETHODIMP UpdateCalendarEntry(ICalendarEntry *entry, ECalendarDatabaseResult *result) override;
  STDMETHODIMP GetCalendarEntriesForPeriod(DATE start, DATE end, ICalendarEntryList **list,
                                           ECalendarDatabaseResult *result) override;
  STDMETHODIMP GetCalendarEntryById(BSTR entryId, ICalendarEntry **newEntry, ECalendarDatabaseResult *result) override;

  // Set by the adapter right after creation.
  void setStore(std::shared_ptr<NEB_PIM_CCalendarStore> store) { m_store = std::move(store); }
  void setPimId(BSTR pimId);
  BSTR pimId() const { return m_pimId; }

private:
  // A new entry object with one reference for the caller.
  CComObject<class CCalendarEntry> *newEntry();
  static ICalendarEntryAccess *accessOf(ICalendarEntry *entry);

  std::shared_ptr<NEB_PIM_CCalendarStore> m_store;
  BSTR m_pimId = nullptr;
};
