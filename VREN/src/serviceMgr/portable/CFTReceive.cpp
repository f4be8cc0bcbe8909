/*
 * Receives the entries of one offered transfer, driven by state objects that begin with waiting
 * for permission. Each file entry is written to a temporary file, its chunks counted against the
 * announced size, and processFileFinished then offers it to the service, whose answer decides
 * whether the transfer goes on, pauses or fails. m_bTempOwned tells whether the temporary file is
 * still this transfer's to delete. Failures go through failReceive, which tells both sides before
 * abortReceive cleans up and ends.
 */
#include "CFTReceive.h"

#include "CFTReceiveStatePause.h"
#include "CFTReceiveStateWaitPermission.h"
#include "CFTReceiveStateXfer.h"
#include "CFileTransferMgr.h"
#include "LUM_CDir.h"
#include "LUM_CMessageBodyPool.h"
#include "VREN_Report.h"

#include <sys/stat.h>

namespace {
const VREN_CReporter kReport(_T("VREN/src/serviceMgr/portable/CFTReceive"), _T("CFTReceive"));
const int kBlockMissing = 7;
} // namespace

// Removes regular files only. lstat does not follow links, so a symbolic link, a folder or a
// missing path is left alone and returns 0, as there is nothing to remove.
int VREN_removeOwnFile(const LUM_CString &path) {
  if (path.isEmpty())
    return 0;
  struct stat info;
  if (lstat(path.mb_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return 0;
  return LUM_CDir::wipeFile(path);
}

CFTReceive::CFTReceive(int version, int sourceServiceId, int destinationServiceId, unsigned int senderHandle,
                       unsigned int ownHandle, LUM_VREN_HUid peer, bool peerAuthenticated,
                       const LUM_CString &offerText, const LUM_CArray<LUM_VREN_TFtFileInfo> &items, bool compress,
                       int tag, const LUM_CMessage &attached, CFileTransferMgr *manager)
    : CFileTransfer(manager, ownHandle, peer, destinationServiceId, sourceServiceId, true, false), m_iItemIndex(0),
      m_cItems(items), m_iTag(tag), m_bFolderEntry(false), m_bPeerAuthenticated(peerAuthenticated),
      m_bTempOwned(false), m_bEntryOpen(false), m_ullItemBytes(0), m_bSenderWaits(false) {
#ifndef MARVANE_HANDHELD
  m_bCompress = compress;
#else
  (void)compress;
#endif
  m_iPeerVersion = version;
  m_uPeerHandle = senderHandle;
  m_cOfferText = offerText;
  m_cAttached.push(attached.data(), attached.size());
  setNextState(new CFTReceiveStateWaitPermission(this));
}

CFTReceive::~CFTReceive() {}

void CFTReceive::setItemIndex(int index) {
  m_iItemIndex = index;
  // What the previous item used up must not shrink the allowance entrySizeFits gives the new one.
  m_ullItemBytes = 0;
}

int CFTReceive::notifySvcFTReq() {
  kReport.info(LUM_VREN_TRACE_FILE_TRANSFER, _T("notifySvcFTReq"), _T("notifying FT mgr of FT request"));
  // The service gets a copy, so popping from it leaves m_cAttached whole.
  LUM_CMessage attached(m_cAttached);
  int result = m_pManager->notifySvcFileTransferRequest(m_iLocalServiceId, m_uHandle, m_uPeer, m_bPeerAuthenticated,
                                                        m_cOfferText, m_cItems, m_bCompress, m_iTag, attached);
  if (result != 0)
    kReport.report(_T("notifySvcFTReq"), result, result, _T("onFileTransferRequest failed"));
  return result;
}

int CFTReceive::notifySvcMgr(LUM_VREN_EFtStatus status, float fraction, int &answer) {
  // A completed item is reported under the item's name, other states under the entry's: for a
  // folder item docs, the entry may be docs/a.txt while the completion names docs. A finished
  // file's path is the temporary one, where its bytes are.
  LUM_CString name = status == LUM_VREN_EFtStatus_TRANSFER_COMPLETE ? m_cItems[m_iItemIndex].m_cName : m_cEntryName;
  LUM_CString path = status == LUM_VREN_EFtStatus_FILE_FINISHED ? m_cTempPath : name;
  int result = m_pManager->notifySvcFileTransferStatus(m_iLocalServiceId, m_uHandle, m_uPeer, true, m_iItemIndex, name,
                                                       path, m_bFolderEntry, status, fraction, answer);
  if (result != 0)
    kReport.report(_T("notifySvcMgr"), result, result, _T("onFileTransferStatus failed"));
  return result;
}

void CFTReceive::onAbortedTimeSlice() { finishTransfer(); }

int CFTReceive::sendPeerTransferRequestAccepted() {
  LUM_CMessage message;
  // Pushed in reverse of reading: the peer pops the event code first, then the handle, then the
  // chunk size.
  message.pushInt(m_iChunkSize);
  message.pushUnsigned(m_uHandle);
  message.pushByte(VREN_EFtEvent_ACCEPT);
  return sendMsgToPeerFtMgr(message);
}

// The temporary file is made new and exclusively in the user's own temporary folder.
int CFTReceive::openTempFile() {
  dropFileData();
  int result = m_cFile.openTemp();
  if (result != 0) {
    kReport.info(LUM_VREN_TRACE_OPERATIONS, _T("openTempFile"), _T("failed to open temp file"));
    return result;
  }
  m_cTempPath = m_cFile.getName();
  // Set only once the open has succeeded, so deleteTempFile never removes a path this transfer did
  // not make.
  m_bTempOwned = true;
  return 0;
}

int CFTReceive::writeDataFromMessageIntoFile(LUM_CMessage &message) {
  unsigned int length = 0;
  unsigned char *data = message.popDirty(length);
  // A null pointer is accepted with length 0, which is an empty chunk.
  if ((length > 0 && data == nullptr) || message.error() != 0)
    return kReport.report(_T("writeDataFromMessageIntoFile"), kBlockMissing, 0, _T("popDirty returned NULL"));
  m_bSenderWaits = false;
  bool acknowledgement = false;
  // The flag follows the chunk in popping order and is read only from peers of the current
  // protocol version or later.
  if (m_iPeerVersion >= VREN_FT_PROTOCOL_VERSION) {
    unsigned char flag = 0;
    VREN_popFtByte(message, flag);
    acknowledgement = flag != 0;
  }
  if (length == 0)
    return 0;
  // The announced size is all the sender may send: more is refused before it is written.
  if ((unsigned long long)m_uBytesDone + length > m_uFileSize)
    return kReport.report(_T("writeDataFromMessageIntoFile"), kBlockMissing, 0,
                          _T("more data than the announced size"));
  // Written for this transfer once buffered: a block that fails later fails the transfer
  // all the same, before the entry is handed to the service.
  int result = writeFileData(message, data, length);
  if (result != 0)
    return result;
  m_uBytesDone = m_uBytesDone + length;
  if (acknowledgement) {
    LUM_CMessage sendMore;
    sendMore.pushByte(VREN_EFtEvent_SEND_MORE);
    result = sendMsgToPeerFtMgr(sendMore);
    // Until the next chunk clears it, this lets isTimeToWriteBlocks have the buffered blocks
    // written.
    m_bSenderWaits = true;
  }
  reportProgress();
  return result;
}

// Returns a pointer to the acknowledgement byte inside the event's own buffer, so it is valid only
// as long as that body is. Null means an older peer, another kind of event or a malformed chunk.
unsigned char *CFTReceive::acknowledgementFlag(LUM_CMessage &event) const {
  if (m_iPeerVersion < VREN_FT_PROTOCOL_VERSION || event.size() == 0 ||
      event.data()[event.size() - 1] != VREN_EFtEvent_DATA)
    return nullptr;
  // Read in place as writeDataFromMessageIntoFile reads it, and the event's end put back:
  // pops only move the end, so the event goes on as it came, and the chunk is not copied.
  // A malformed event fails the same way when the transfer reads it.
  unsigned int whole = event.size();
  event.popByte();
  unsigned int length = 0;
  bool chunk = event.popDirty(length) != nullptr && event.error() == 0 && event.size() > 0;
  // With the event code and the chunk popped, the flag is the last byte left.
  unsigned char *flag = chunk ? &event.data()[event.size() - 1] : nullptr;
  event.appendRoom(whole - event.size()); // the bytes behind the end were left as they were
  return flag;
}

int CFTReceive::writeInData(LUM_CMessage &message) {
  int result = writeDataFromMessageIntoFile(message);
  // A chunk that was not kept for the file: its body serves the socket's next frame.
  LUM_CMessageBodyPool::instance().giveBack(message);
  if (result != 0)
    failReceive(LUM_VREN_EFtStatus_FILE_ERROR);
  return result;
}

// The peer and the service are told first, since abortReceive ends the transfer.
void CFTReceive::failReceive(LUM_VREN_EFtStatus status) {
  sendEventToPeer(VREN_EFtEvent_PEER_ERROR);
  notify(status);
  abortReceive();
}

bool CFTReceive::entrySizeFits(unsigned long long size) const {
  unsigned long long offered = getCurrentItem().m_uSize;
  // Unsigned subtraction would wrap to a huge allowance if more had been counted than offered,
  // hence the 0.
  unsigned long long left = offered > m_ullItemBytes ? offered - m_ullItemBytes : 0;
  // For a compressed offer of 6400 bytes with nothing received yet, the limit is 6400 + 100 + 1024
  // = 7524.
  if (getCompress())
    left += left / 64 + 1024; // the packing's own headers and stored blocks
  return size <= left;
}

bool CFTReceive::acceptEntryName(const LUM_CString &name, bool isFolder) {
  if (!CFileTransferMgr::isSafeRelativeName(name))
    return false;
  const LUM_VREN_TFtFileInfo &item = getCurrentItem();
  if (!item.m_bIsFolder)
    return !isFolder && name == item.m_cName;
  int length = item.m_cName.strlen();
  if (name.strncmp(item.m_cName, length) != 0)
    return false;
  // The prefix matched, so name has at least length characters and this index is at most its
  // terminator. For the item docs, docs and docs/a.txt pass, while docs2/a.txt is refused.
  TCHAR next = name[length];
  return next == 0 || next == _T('\\') || next == _T('/');
}

void CFTReceive::processFileFinished(bool lastOfItem) {
  m_bEntryOpen = false;
  // More than announced was refused chunk by chunk, so this catches an entry that ended short.
  if (!m_bFolderEntry && m_uBytesDone != m_uFileSize) {
    failReceive(LUM_VREN_EFtStatus_FILE_ERROR);
    return;
  }
  // A decompressed entry has counted its output already.
  if (!m_bFolderEntry && !getCompress())
    addItemBytes(m_uBytesDone);
  int answer = 0;
  notifySvcMgr(LUM_VREN_EFtStatus_FILE_FINISHED, 1.0f, answer);
  switch (answer) {
  case 0:
    // The entry is the service's now, wherever it put it.
    m_bTempOwned = false;
    sendPeerFTSuccessful();
    continueAfterEntry(lastOfItem);
    return;
  case 1:
    // The temporary file stays owned during the pause, so an abort still deletes it. The pause
    // state is given lastOfItem, which continueAfterEntry needs.
    sendEventToPeer(VREN_EFtEvent_PAUSED);
    setNextState(new CFTReceiveStatePause(this, lastOfItem));
    return;
  case 2:
    failReceive(LUM_VREN_EFtStatus_FILE_ERROR);
    return;
  default:
    kReport.report(_T("processFileFinished"), 0, 0, _T("unknown FT status response"), LUM_ENotificationFlags_FATAL);
    failReceive(LUM_VREN_EFtStatus_FILE_ERROR);
    return;
  }
}

void CFTReceive::continueAfterEntry(bool lastOfItem) {
  if (lastOfItem) {
    // Reported before the index moves on, because notifySvcMgr takes the item's name from
    // m_iItemIndex.
    notify(LUM_VREN_EFtStatus_TRANSFER_COMPLETE, 1.0f);
    if (isLastItem()) {
      end();
      return;
    }
    setItemIndex(m_iItemIndex + 1);
  }
  // Reached both for the next entry of the same item and for the first entry of the next one.
  setNextState(new CFTReceiveStateXfer(this));
}

int CFTReceive::deleteTempFile() {
  if (!m_bTempOwned)
    return 0;
  // Cleared before the removal, so a second call does nothing even if this one fails.
  m_bTempOwned = false;
  int result = VREN_removeOwnFile(m_cTempPath);
  if (result != 0)
    kReport.report(_T("deleteTempFile"), result, result, _T("failed to delete temp file"));
  return result;
}

bool CFTReceive::isTimeToWriteBlocks() const {
  if (!hasFileBlocks())
    return false;
  // Older peers send no acknowledgement flag, so m_bSenderWaits is never set for them and their
  // blocks may be written whenever there are some.
  return m_bSenderWaits || m_iPeerVersion < VREN_FT_PROTOCOL_VERSION;
}

int CFTReceive::closeEntryFile() {
  // The file is closed even when the flush fails; the caller learns of the failure from the
  // result.
  int result = flushFileData();
  if (m_cFile.isOpen())
    m_cFile.close();
  return result;
}

void CFTReceive::abortReceive() {
  // Buffered data is dropped, not flushed, as the file goes anyway. It is closed before it is
  // deleted, and end comes last. A file the service has already taken is no longer owned and
  // stays.
  dropFileData();
  if (m_cFile.isOpen())
    m_cFile.close();
  deleteTempFile();
  end();
}
