/*
 * Turns the file transfer service's callbacks into records for the engine window, copying strings
 * and item arrays before the call returns. Offers, shared-file starts and folder puts fill their
 * item list through fillOffer; file lists and errors walk their own arrays. A progress report
 * carries two numbers and is posted without a record. If a record cannot be allocated, its event
 * is dropped and the service still gets S_OK.
 */
#include "CFTSEvents.h"

#include "GSI_Text.h"
#include "resource.h"

#include <new>

CFTSEvents::CFTSEvents()
    : m_uUpdate(registered("WM_FTS_UPDATE")), m_uQuery(registered("WM_FTS_QUERY")),
      m_uSharedFilesUpdate(registered("WM_FTS_SHAREDFILES_UPDATE")),
      m_uSharedFilesStart(registered("WM_FTS_SHAREDFILES_START")),
      m_uSharedFilesError(registered("WM_FTS_SHAREDFILES_ERROR")),
      m_uSharedFilesPut(registered("WM_FTS_SHAREDFILES_PUT")),
      m_uSharedFileListProgress(registered("WM_FTS_SHAREDFILELISTPROGRESS")) {}

// The unnamed char is the receiver-role flag, which is not passed on in the record.
STDMETHODIMP CFTSEvents::onFTSTransactionUpdate(unsigned int hTransaction, unsigned int hUser, char, int nRequestIndex,
                                                LPWSTR wszOrigFileName, LPWSTR wszCurrentFilePath,
                                                LUM_FTS_EStatus eStatus, unsigned int uPercentDone) {
  auto *record = new (std::nothrow) CFTSUpdateRecord;
  if (record == nullptr)
    return S_OK;
  record->m_hTransaction = hTransaction;
  record->m_eStatus = eStatus;
  record->m_hUser = hUser;
  record->m_strCurrentFilePath = GSI_narrow(wszCurrentFilePath);
  record->m_strOrigFileName = GSI_narrow(wszOrigFileName);
  record->m_nRequestIndex = nRequestIndex;
  record->m_uPercentDone = uPercentDone;
  postRecord(m_uUpdate, record);
  return S_OK;
}

// Adds to the totals already in the record, so it expects a fresh one with both sizes at zero.
// Files of 10 and 30 give a total of 40 and a largest size of 30; with compression the largest
// becomes 60 and the total stays 40.
void CFTSEvents::fillOffer(CFTSQueryRecord &record, short nItems, const LUM_FTS_TRequestInfo *items,
                           char bUsingCompression) {
  record.m_nItems = nItems;
  // A null array or a count of zero or less adds no items and leaves the sizes alone; m_nItems
  // still holds the count as given.
  for (short i = 0; items != nullptr && i < nItems; ++i) {
    NEB_CFileInfo file;
    file.m_strName = GSI_narrow(items[i].wszFileName);
    file.m_uSize = items[i].lFileSize;
    // Any non-zero byte counts as a directory here, whereas the shared file list below accepts
    // exactly 1.
    file.m_bIsDir = items[i].bIsDir != 0 ? 1 : 0;
    record.m_uTotalSize += file.m_uSize;
    if (file.m_uSize > record.m_uLargestSize)
      record.m_uLargestSize = file.m_uSize;
    record.m_files.AddTail(file);
  }
  // Doubled after the loop, once the largest file is known. Doubling inside it would let an early
  // file outweigh a bigger later one: 20 would become 40 and hide a 30.
  if (bUsingCompression == 1)
    record.m_uLargestSize *= 2;
}

STDMETHODIMP CFTSEvents::onFTSTransactionQuery(unsigned int hTransaction, unsigned int hSender,
                                               char bSenderAuthenticated, short nRequestItems,
                                               LUM_FTS_TRequestInfo *pRequestInfos, char bUsingCompression,
                                               int nTimeoutSeconds, LPWSTR pMessage) {
  auto *record = new (std::nothrow) CFTSQueryRecord;
  if (record == nullptr)
    return S_OK;
  record->m_hSender = hSender;
  record->m_hTransaction = hTransaction;
  record->m_bSenderAuthenticated = static_cast<BYTE>(bSenderAuthenticated);
  fillOffer(*record, nRequestItems, pRequestInfos, bUsingCompression);
  record->m_nTimeoutSeconds = nTimeoutSeconds;
  record->m_strMessage = GSI_narrow(pMessage);
  postRecord(m_uQuery, record);
  return S_OK;
}

namespace {
// Only new and modified files get a label; for any other status the text stays empty.
CString statusText(LUM_FTS_EFileStatus status) {
  CString text;
  if (status == LUM_FTS_EFileStatus_NEW)
    text.LoadString(IDS_FILE_STATUS_NEW);
  else if (status == LUM_FTS_EFileStatus_MODIFIED)
    text.LoadString(IDS_FILE_STATUS_MODIFIED);
  return text;
}
} // namespace

STDMETHODIMP CFTSEvents::onSharedFileListUpdate(unsigned int hUID, int nSize, LUM_FTS_TFileShareInfo *fileShareInfo,
                                                LUM_FTS_EFileShareStatus eFileShareStatus, LPWSTR pSharedFolderPath,
                                                char bIsWriteable) {
  auto *record = new (std::nothrow) CSharedFileListRecord;
  if (record == nullptr)
    return S_OK;
  record->m_hPeer = hUID;
  record->m_strSharedFolderPath = GSI_narrow(pSharedFolderPath);
  record->m_nEntries = static_cast<short>(nSize);
  // The list is copied entry by entry, since the service's array need not outlive the call. A null
  // array gives an empty list, and the event is still posted with its folder and status.
  for (int i = 0; fileShareInfo != nullptr && i < nSize; ++i) {
    const LUM_FTS_TFileShareInfo &entry = fileShareInfo[i];
    CFileAttributes attributes;
    attributes.m_strName = GSI_narrow(entry.wszFileName);
    attributes.m_uSize = entry.lFileSize;
    attributes.m_lastAccess = entry.sLastAccessTime;
    attributes.m_strStatus = statusText(entry.status);
    // Normalised to 0 or 1, with exactly 1 as true: a value of 2 would be stored as 0.
    attributes.m_bIsDir = entry.isDir == 1 ? 1 : 0;
    attributes.m_bHasSubFolder = entry.hasSubFolder == 1 ? 1 : 0;
    record->m_entries.AddTail(attributes);
  }
  record->m_eFileShareStatus = eFileShareStatus;
  record->m_bIsWriteable = bIsWriteable == 1 ? 1 : 0;
  postRecord(m_uSharedFilesUpdate, record);
  return S_OK;
}

STDMETHODIMP CFTSEvents::onSharedFileTransactionStart(unsigned int hTransaction, unsigned int hSender, short nFiles,
                                                      LUM_FTS_TRequestInfo *pFileInfos) {
  auto *record = new (std::nothrow) CSharedFileStartRecord;
  if (record == nullptr)
    return S_OK;
  record->m_hSender = hSender;
  record->m_hTransaction = hTransaction;
  fillOffer(*record, nFiles, pFileInfos, 0);
  // fillOffer has just summed the sizes, and this event reports none, so both are cleared. The two
  // lines must stay after that call or the sums would remain.
  record->m_uTotalSize = 0;
  record->m_uLargestSize = 0;
  // This callback has no timeout argument, so -1 fills the field in place of a number of seconds.
  record->m_nTimeoutSeconds = -1;
  postRecord(m_uSharedFilesStart, record);
  return S_OK;
}

STDMETHODIMP CFTSEvents::onSharedFileTransactionError(LUM_FTS_EFileShareStatus eFileShareStatus, unsigned int hUID,
                                                      short nFiles, LPWSTR *fileNames, char bIsNormalFileTransfer) {
  auto *record = new (std::nothrow) CSharedFileErrorRecord;
  if (record == nullptr)
    return S_OK;
  record->m_eFileShareStatus = eFileShareStatus;
  record->m_hPeer = hUID;
  record->m_nFiles = nFiles;
  // Copies each name into the record; a null array leaves the name list empty while m_nFiles keeps
  // the given count.
  for (short i = 0; fileNames != nullptr && i < nFiles; ++i)
    record->m_fileNames.AddTail(GSI_narrow(fileNames[i]));
  record->m_bIsNormalFileTransfer = bIsNormalFileTransfer != 0 ? 1 : 0;
  postRecord(m_uSharedFilesError, record);
  return S_OK;
}

STDMETHODIMP CFTSEvents::onSharedFolderPutQuery(unsigned int hTransaction, unsigned int hSender, short nRequestItems,
                                                LUM_FTS_TRequestInfo *pRequestInfos, char bUsingCompression,
                                                int nTimeoutSeconds, LPWSTR pMessage, LPWSTR destination) {
  auto *record = new (std::nothrow) CSharedFolderPutRecord;
  if (record == nullptr)
    return S_OK;
  record->m_hSender = hSender;
  record->m_hTransaction = hTransaction;
  // Passing this record to fillOffer relies on its being a kind of CFTSQueryRecord, so a put gets
  // the same items, total and doubling rule as an ordinary offer.
  fillOffer(*record, nRequestItems, pRequestInfos, bUsingCompression);
  record->m_nTimeoutSeconds = nTimeoutSeconds;
  record->m_strMessage = GSI_narrow(pMessage);
  record->m_strDestination = GSI_narrow(destination);
  postRecord(m_uSharedFilesPut, record);
  return S_OK;
}

STDMETHODIMP CFTSEvents::onSharedFileListProgress(unsigned int hUID, int nProgress) {
  // Peer and progress fit into the two message parameters, so there is no allocation that could
  // fail and nothing for the receiver to free.
  post(m_uSharedFileListProgress, hUID, LPARAM(nProgress));
  return S_OK;
}
