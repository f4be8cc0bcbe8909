// Walks an entry list: before its first entry at the start and after Reset.
#pragma once

#include "NEB_PIM_Support.h"

#include "atlcom.h"

class CCalendarEntryList;

class ATL_NO_VTABLE CCalendarEntryListIterator : public CComObjectRootEx<CComMultiThreadModel>,
                                                 public ICalendarEntryListIterator {
public:
  BEGIN_COM_MAP(CCalendarEntryListIterator)
  COM_INTERFACE_ENTRY(ICalendarEntryListIterator)
  END_COM_MAP()

  void FinalRelease();

  STDMETHODIMP get_current(ICalendarEntry **current) override;
  STDMETHODIMP Next(VARIANT_BOOL *more) override;
  STDMETHODIMP Reset() override;

  // Holds a reference on the list.
  void attach(CCalendarEntryList *list);

private:
  void setCurrent(ICalendarEntry *entry);

  CCalendarEntryList *m_list = nullptr;
  size_t m_position = 0;
  ICalendarEntry *m_current = nullptr;
  bool m_atStart = true;
};
