// The file transfer service's events as records posted to the engine window.
#pragma once

#include "GSI_Records.h"
#include "GSI_Sink.h"

// The reference count is interlocked, so the object may be held from several threads. Handlers
// share no changing state: each fills a record of its own and gives it away by posting.
class CFTSEvents : public CComObjectRootEx<CComMultiThreadModel>, public _LUM_FTS_IServiceEvents, public GSI_CSinkBase {
public:
  CFTSEvents();
  BEGIN_COM_MAP(CFTSEvents)
  COM_INTERFACE_ENTRY(_LUM_FTS_IServiceEvents)
  END_COM_MAP()

  STDMETHODIMP onFTSTransactionUpdate(unsigned int hTransaction, unsigned int hUser, char bRoleIsReceiver,
                                      int nRequestIndex, LPWSTR wszOrigFileName, LPWSTR wszCurrentFilePath,
                                      LUM_FTS_EStatus eStatus, unsigned int uPercentDone) override;
  // The offer's answer does not come from this call: it returns S_OK once the record is posted,
  // and the timeout travels along so that the receiver knows how long it has.
  STDMETHODIMP onFTSTransactionQuery(unsigned int hTransaction, unsigned int hSender, char bSenderAuthenticated,
                                     short nRequestItems, LUM_FTS_TRequestInfo *pRequestInfos, char bUsingCompression,
                                     int nTimeoutSeconds, LPWSTR pMessage) override;
  STDMETHODIMP onSharedFileListUpdate(unsigned int hUID, int nSize, LUM_FTS_TFileShareInfo *fileShareInfo,
                                      LUM_FTS_EFileShareStatus eFileShareStatus, LPWSTR pSharedFolderPath,
                                      char bIsWriteable) override;
  // Uses the same item list as a query but reports no sizes and no timeout; the record holds 0, 0
  // and -1 for them.
  STDMETHODIMP onSharedFileTransactionStart(unsigned int hTransaction, unsigned int hSender, short nFiles,
                                            LUM_FTS_TRequestInfo *pFileInfos) override;
  STDMETHODIMP onSharedFileTransactionError(LUM_FTS_EFileShareStatus eFileShareStatus, unsigned int hUID, short nFiles,
                                            LPWSTR *fileNames, char bIsNormalFileTransfer) override;
  // An offer with a destination added to it; the other fields are filled as for
  // onFTSTransactionQuery, except that the sender's authentication flag is not among the
  // arguments.
  STDMETHODIMP onSharedFolderPutQuery(unsigned int hTransaction, unsigned int hSender, short nRequestItems,
                                      LUM_FTS_TRequestInfo *pRequestInfos, char bUsingCompression, int nTimeoutSeconds,
                                      LPWSTR pMessage, LPWSTR destination) override;
  STDMETHODIMP onSharedFileListProgress(unsigned int hUID, int nProgress) override;

  // One file item per offered entry, with the offer's total and largest size; a compressed
  // offer (flag exactly 1) may need twice its largest file while it is unpacked.
  static void fillOffer(CFTSQueryRecord &record, short nItems, const LUM_FTS_TRequestInfo *items, char bUsingCompression);

private:
  // One id per callback, set in the constructor and not changed afterwards, so handlers can read
  // them without a lock.
  UINT m_uUpdate, m_uQuery, m_uSharedFilesUpdate, m_uSharedFilesStart, m_uSharedFilesError, m_uSharedFilesPut,
      m_uSharedFileListProgress;
};
