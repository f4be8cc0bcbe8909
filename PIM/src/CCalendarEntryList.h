// The entries a query found, in the order it found them.
#pragma once

#include "NEB_PIM_Support.h"

#include "atlcom.h"

#include <vector>

class ATL_NO_VTABLE CCalendarEntryList : public CComObjectRootEx<CComMultiThreadModel>, public ICalendarEntryList {
public:
  BEGIN_COM_MAP(CCalendarEntryList)
  COM_INTERFACE_ENTRY(ICalendarEntryList)
  END_COM_MAP()

  void FinalRelease();

  STDMETHODIMP get_numElements(unsigned int *count) override;
  STDMETHODIMP GetIterator(ICalendarEntryListIterator **iterator) override;

  // The list takes a reference of its own; false when memory runs out.
  bool AddElement(ICalendarEntry *entry);
  size_t size() const { return m_entries.size(); }
  ICalendarEntry *at(size_t index) const { return m_entries[index]; }

private:
  std::vector<ICalendarEntry *> m_entries;
};
