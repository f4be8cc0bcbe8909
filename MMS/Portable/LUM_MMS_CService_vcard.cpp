// The own vCard through the service's interface. The store's own codes are not passed on: a
// client learns whether a card exists from isVCardPresent or getMyVCardFileName.
#include "LUM_MMS_CService.h"

#include "MMS_CVCardStore.h"
#include "MMS_Text.h"

// S_OK does not mean that the record was filled: without a store it stays as the caller passed it.
STDMETHODIMP LUM_MMS_CService::getMyVCardInfo(LUM_MMS_TVCardInfo *pMyInfo) {
  if (pMyInfo == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  if (m_pVCardStore != nullptr)
    m_pVCardStore->getVCardInfo(*pMyInfo);
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::createMyVCard(LUM_MMS_TVCardInfo *pMyInfo) {
  if (pMyInfo == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  if (m_pVCardStore == nullptr)
    return S_OK;
  // The record comes from a client: every field ends inside its array.
  LUM_MMS_TVCardInfo info = *pMyInfo;
  // The copy is seen as rows of LUM_MMS_VCARD_CHARS characters, one row for each field. This holds
  // only while the record consists of nothing but such arrays: a field of another size would shift
  // the rows, and the closing zeros would land inside other data. The client's own record is not
  // changed.
  WCHAR(*fields)[LUM_MMS_VCARD_CHARS] = reinterpret_cast<WCHAR(*)[LUM_MMS_VCARD_CHARS]>(&info);
  for (size_t i = 0; i < sizeof(info) / sizeof(fields[0]); ++i)
    fields[i][LUM_MMS_VCARD_CHARS - 1] = 0;
  m_pVCardStore->createVCard(info);
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::isVCardPresent(char *pVCardPresent) {
  if (pVCardPresent == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  // The path is needed only for the call; the answer is whether a file was found.
  LUM_CString path;
  *pVCardPresent = m_pVCardStore != nullptr && m_pVCardStore->findVCardFile(path) ? 1 : 0;
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::importVCard(LPWSTR pSource) {
  if (pSource == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  if (m_pVCardStore != nullptr)
    m_pVCardStore->importVCard(mms::fromWide(pSource));
  return S_OK;
}

STDMETHODIMP LUM_MMS_CService::exportVCard(LPWSTR pDestination) {
  if (pDestination == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  if (m_pVCardStore != nullptr)
    m_pVCardStore->exportVCard(mms::fromWide(pDestination));
  return S_OK;
}

// Without a store the path stays empty and still goes through taskString, because a null result is
// read as a failed allocation. The caller owns the string.
STDMETHODIMP LUM_MMS_CService::getMyVCardFileName(LPWSTR *ppwszFileName) {
  if (ppwszFileName == nullptr)
    return E_POINTER;
  ObjectLock lock(this);
  *ppwszFileName = nullptr;
  LUM_CString path;
  if (m_pVCardStore != nullptr)
    m_pVCardStore->findVCardFile(path);
  *ppwszFileName = mms::taskString(path);
  return *ppwszFileName != nullptr ? S_OK : E_OUTOFMEMORY;
}
