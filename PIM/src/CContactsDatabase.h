// The contacts side of the adapter: there is no contact store, so every look-up finds nothing.
#pragma once

#include "NEB_PIM_Support.h"

#include "atlcom.h"

class ATL_NO_VTABLE CContactsDatabase : public CComObjectRootEx<CComMultiThreadModel>, public IContactsDatabase {
public:
  BEGIN_COM_MAP(CContactsDatabase)
  COM_INTERFACE_ENTRY(IContactsDatabase)
  END_COM_MAP()

  STDMETHODIMP GetContactByName(BSTR firstName, BSTR lastName, IContactEntry **newEntry,
                                EContactsDatabaseResult *result) override;
  STDMETHODIMP GetContactByMagicBytes(unsigned long magicBytes, IContactEntry **newEntry,
                                      EContactsDatabaseResult *result) override;
};
