/*
 * Keeps the attributes in a vector, searched from the front, and gives them back as task-allocated
 * strings that the caller must free. getFirstAttribute and getNextAttribute set the read position
 * and share handOut for the copying, while findAttribute leaves the position alone. The end of the
 * walk is a failure code, so a caller loops for as long as the calls succeed.
 */
#include "LUM_MMS_CTransaction.h"

#include "MMS_Text.h"

#include "com_runtime.h"

STDMETHODIMP LUM_MMS_CTransaction::addAttribute(LPWSTR pAttrName, LPWSTR pAttrValue) {
  if (pAttrName == nullptr || pAttrValue == nullptr)
    return E_POINTER;
  LUM_CString name = mms::fromWide(pAttrName);
  LUM_CString value = mms::fromWide(pAttrValue);
  for (auto &attribute : m_attributes) {
    if (attribute.first == name) {
      // The value is replaced in place: adding A=1, B=2, A=3 leaves A=3, B=2.
      attribute.second = value;
      return S_OK;
    }
  }
  m_attributes.emplace_back(name, value);
  return S_OK;
}

HRESULT LUM_MMS_CTransaction::handOut(size_t index, LPWSTR *pAttrName, LPWSTR *pAttrValue) {
  if (pAttrName == nullptr || pAttrValue == nullptr)
    return E_POINTER;
  if (index >= m_attributes.size())
    return comServiceFailure(LUM_MMS_ERR_NO_ATTRIBUTE_ENTRY);
  LPWSTR name = mms::taskString(m_attributes[index].first);
  LPWSTR value = mms::taskString(m_attributes[index].second);
  if (name == nullptr || value == nullptr) {
    // CoTaskMemFree accepts null, so it does not matter which copy failed. The caller's pointers
    // are written only when both succeeded.
    CoTaskMemFree(name);
    CoTaskMemFree(value);
    return E_OUTOFMEMORY;
  }
  *pAttrName = name;
  *pAttrValue = value;
  return S_OK;
}

STDMETHODIMP LUM_MMS_CTransaction::getFirstAttribute(LPWSTR *pAttrName, LPWSTR *pAttrValue) {
  m_next = 0;
  return handOut(m_next, pAttrName, pAttrValue);
}

STDMETHODIMP LUM_MMS_CTransaction::getNextAttribute(LPWSTR *pAttrName, LPWSTR *pAttrValue) {
  if (m_next >= m_attributes.size())
    return comServiceFailure(LUM_MMS_ERR_NO_ATTRIBUTE_ENTRY);
  // With two attributes the position goes from 0 to 1 and gives the second, then to 2, where
  // handOut reports the end. Further calls stop at the test above, so the position never passes
  // the size.
  ++m_next;
  return handOut(m_next, pAttrName, pAttrValue);
}

STDMETHODIMP LUM_MMS_CTransaction::findAttribute(LPWSTR pAttrName, LPWSTR *pAttrValue) {
  if (pAttrName == nullptr || pAttrValue == nullptr)
    return E_POINTER;
  LUM_CString name = mms::fromWide(pAttrName);
  for (const auto &attribute : m_attributes) {
    // Case is ignored here, and the first match in order of addition wins.
    if (attribute.first.stricmp(name) == 0) {
      *pAttrValue = mms::taskString(attribute.second);
      return *pAttrValue != nullptr ? S_OK : E_OUTOFMEMORY;
    }
  }
  return comServiceFailure(LUM_MMS_ERR_ATTRIBUTE_NOT_FOUND);
}
