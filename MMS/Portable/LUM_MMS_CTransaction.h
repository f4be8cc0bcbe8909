// One transaction for the history: name/value attributes in the order of their first
// addition, and a read position. Made only by the transaction logger; used by one caller at
// a time, so it has no lock.
#pragma once

#include "atlcom.h"

#include "LUM_MMS_IService.h"
#include "LUM_CString.h"

#include <utility>
#include <vector>

class ATL_NO_VTABLE LUM_MMS_CTransaction : public CComObjectRootEx<CComMultiThreadModel>,
                                           public LUM_MMS_ITransaction {
public:
  BEGIN_COM_MAP(LUM_MMS_CTransaction)
  COM_INTERFACE_ENTRY(LUM_MMS_ITransaction)
  END_COM_MAP()

  STDMETHOD(addAttribute)(LPWSTR pAttrName, LPWSTR pAttrValue) override;
  STDMETHOD(getFirstAttribute)(LPWSTR *pAttrName, LPWSTR *pAttrValue) override;
  STDMETHOD(getNextAttribute)(LPWSTR *pAttrName, LPWSTR *pAttrValue) override;
  STDMETHOD(findAttribute)(LPWSTR pAttrName, LPWSTR *pAttrValue) override;

private:
  HRESULT handOut(size_t index, LPWSTR *pAttrName, LPWSTR *pAttrValue);

  std::vector<std::pair<LUM_CString, LUM_CString>> m_attributes;
  size_t m_next = 0;
};
