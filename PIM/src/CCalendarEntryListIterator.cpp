/*
 * Walks a list by index while holding a reference on the list and on the current entry; attach has
 * to come before the first Next, which reads the list.
 */
#include "CCalendarEntryListIterator.h"

#include "CCalendarEntryList.h"

void CCalendarEntryListIterator::FinalRelease() {
  setCurrent(nullptr);
  if (m_list)
    m_list->Release();
  m_list = nullptr;
}

void CCalendarEntryListIterator::attach(CCalendarEntryList *list) {
  list->AddRef();
  m_list = list;
}

void CCalendarEntryListIterator::setCurrent(ICalendarEntry *entry) {
  // Referencing the new entry before releasing the old one keeps an entry alive when it is set
  // again.
  if (entry)
    entry->AddRef();
  if (m_current)
    m_current->Release();
  m_current = entry;
}

STDMETHODIMP CCalendarEntryListIterator::get_current(ICalendarEntry **current) {
  if (!current)
    return E_POINTER;
  *current = m_current;
  if (m_current)
    m_current->AddRef();
  return S_OK;
}

STDMETHODIMP CCalendarEntryListIterator::Next(VARIANT_BOOL *more) {
  if (!more)
    return E_POINTER;
  // The first step lands on index 0 instead of moving past it; with an empty list it already
  // answers false.
  if (m_atStart) {
    m_atStart = false;
    m_position = 0;
  } else if (m_position < m_list->size()) {
    ++m_position;
  }
  // Past the end it stays past the end.
  setCurrent(m_position < m_list->size() ? m_list->at(m_position) : nullptr);
  *more = m_current ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CCalendarEntryListIterator::Reset() {
  setCurrent(nullptr);
  m_atStart = true;
  m_position = 0;
  return S_OK;
}
