/*
 * Copies print requests and print progress into heap records and posts them to the engine window.
 * File names are narrowed and stored in the record, so it keeps no pointer to the service's
 * buffers. A failed allocation drops the event and still returns S_OK.
 */
#include "CPSSEvents.h"

#include "GSI_Text.h"

#include <new>

STDMETHODIMP CPSSEvents::onPrintingRequest(unsigned int nTransaction, unsigned int nPeer, int nTimeoutValue,
                                           int nFiles, NEB_PSS_TFileInfo *pFiles) {
  auto *record = new (std::nothrow) CPSSRequestRecord;
  if (record == nullptr)
    return S_OK;
  record->m_hPeer = nPeer;
  record->m_hTransaction = nTransaction;
  record->m_nFiles = static_cast<short>(nFiles);
  // Runs on the narrowed count stored in the record, so m_nFiles and the list agree whenever
  // pFiles is given. A null pFiles leaves the list empty.
  for (short i = 0; pFiles != nullptr && i < record->m_nFiles; ++i) {
    NEB_CFileInfo file;
    file.m_strName = GSI_narrow(pFiles[i].wszName);
    file.m_uSize = pFiles[i].dwSize;
    record->m_files.AddTail(file);
  }
  record->m_nTimeoutValue = nTimeoutValue;
  postRecord(m_uRequest, record);
  return S_OK;
}

STDMETHODIMP CPSSEvents::onPrintingStatus(unsigned int hTransaction, NEB_PSS_EPrintingStatus eStatus,
                                          LPWSTR pwszFileName, int nFileIndex, unsigned int nPercentDone) {
  auto *record = new (std::nothrow) CPSSStatusRecord;
  if (record == nullptr)
    return S_OK;
  record->m_hTransaction = hTransaction;
  record->m_eStatus = eStatus;
  // The name is converted here because the caller's buffer need not outlive the callback.
  record->m_strFileName = GSI_narrow(pwszFileName);
  record->m_nFileIndex = nFileIndex;
  record->m_nPercentDone = nPercentDone;
  postRecord(m_uStatus, record);
  return S_OK;
}
