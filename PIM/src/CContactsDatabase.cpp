#include "CContactsDatabase.h"

namespace {
// No contact is ever found: the caller reads a null entry and a result that is not SUCCESS.
HRESULT nothingFound(IContactEntry **newEntry, EContactsDatabaseResult *result) {
  if (newEntry)
    *newEntry = nullptr;
  if (result)
    *result = EContactsDatabaseResult_NO_ITEM_FOUND;
  return S_OK;
}
} // namespace

STDMETHODIMP CContactsDatabase::GetContactByName(BSTR, BSTR, IContactEntry **newEntry,
                                                 EContactsDatabaseResult *result) {
  return nothingFound(newEntry, result);
}

STDMETHODIMP CContactsDatabase::GetContactByMagicBytes(unsigned long, IContactEntry **newEntry,
                                                       EContactsDatabaseResult *result) {
  pimTrace(_T("CContactsDatabase"), _T("GetContactByMagicBytes"), _T("GetContactByMagicBytes called"));
  return nothingFound(newEntry, result);
}
