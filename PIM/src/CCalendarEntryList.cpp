/*
 * Keeps the entries of a query result, one reference on each, and hands out iterators that hold
 * the list in turn.
 */
#include "CCalendarEntryList.h"

#include "CCalendarEntryListIterator.h"

void CCalendarEntryList::FinalRelease() {
  for (ICalendarEntry *entry : m_entries)
    entry->Release();
  m_entries.clear();
}

STDMETHODIMP CCalendarEntryList::get_numElements(unsigned int *count) {
  if (!count)
    return E_POINTER;
  *count = static_cast<unsigned int>(m_entries.size());
  return S_OK;
}

STDMETHODIMP CCalendarEntryList::GetIterator(ICalendarEntryListIterator **iterator) {
  if (!iterator)
    return E_INVALIDARG;
  *iterator = nullptr;
  CComObject<CCalendarEntryListIterator> *made = nullptr;
  HRESULT hr = CComObject<CCalendarEntryListIterator>::CreateInstance(&made);
  if (FAILED(hr))
    return hr;
  // CreateInstance leaves the count at zero; this reference is the one the caller receives.
  made->AddRef();
  made->attach(this);
  *iterator = made;
  return S_OK;
}

bool CCalendarEntryList::AddElement(ICalendarEntry *entry) {
  try {
    m_entries.push_back(entry);
  } catch (const std::bad_alloc &) {
    return false;
  }
  // Taken after the push succeeded, so a false return leaves the entry's count as it was.
  entry->AddRef();
  return true;
}
