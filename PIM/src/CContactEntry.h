// A contact wrapper: with no contact store behind it, saving a vCard writes no file.
#pragma once

#include "NEB_PIM_Support.h"

#include "atlcom.h"

class ATL_NO_VTABLE CContactEntry : public CComObjectRootEx<CComMultiThreadModel>, public IContactEntry {
public:
  BEGIN_COM_MAP(CContactEntry)
  COM_INTERFACE_ENTRY(IContactEntry)
  END_COM_MAP()

  STDMETHODIMP SaveAsVCard(BSTR filename, EContactFileFormat format, EContactsDatabaseResult *result) override;
};
