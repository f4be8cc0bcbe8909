#include "CFTSend.h"

#include "CFTSendStateInit.h"
#include "LUM_CState.h"
#include "CFileTransferMgr.h"
#include "VREN_Report.h"
#include "nia_CEndpoint.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/serviceMgr/portable/CFTSend"), _T("CFTSend"));
const int kReadFailed = 164;
// A chunk and what goes with it (tags, sizes, the entry's name on the first, the address),
// so that the message is made once at its size.
const unsigned int kChunkMessageBytes = VREN_FT_CHUNK_SIZE + 1024;
} // namespace

CFTSend::CFTSend(int sourceServiceId, int destinationServiceId, unsigned int handle, LUM_VREN_HUid peer,
                 const LUM_CArray<VREN_TFtFileRecord> &records, bool compress, CFileTransferMgr *manager)
    : CFileTransfer(manager, handle, peer, sourceServiceId, destinationServiceId, false, compress),
      m_cRecords(records), m_iCurrentRecord(0), m_iChunkCounter(0) {
  setNextState(new CFTSendStateInit(this));
}

CFTSend::~CFTSend() {}

int CFTSend::notifySvcMgr(LUM_VREN_EFtStatus status, float fraction, int &answer) {
  const VREN_TFtFileRecord &record = m_cRecords[m_iCurrentRecord];
  int result = m_pManager->notifySvcFileTransferStatus(m_iLocalServiceId, m_uHandle, m_uPeer, false, record.m_iItem,
                                                       record.m_cName, record.m_cName, record.m_bIsFolder, status,
                                                       fraction, answer);
  if (result != 0)
    kReport.report(_T("notifySvcMgr"), result, result, _T("onFileTransferStatus failed"));
  return result;
}

void CFTSend::onAbortedTimeSlice() { finishTransfer(); }

bool CFTSend::sendNextRun() {
  heardFromPeer();
  LUM_CMessage sendMore;
  sendMore.pushByte(VREN_EFtEvent_SEND_MORE);
  processNow(&sendMore);
  for (;;) {
    if (aborted())
      return true;
    if (LUM_CState *next = getNextState()) {
      // The sending states only; any other is its own thread's to enter.
      if (!static_cast<CFTSendState *>(next)->runsInPlaceOfOwnThread())
        return true;
      enterNextState();
      continue;
    }
    if (m_bAwaitingAck)
      return false;
    LUM_CState *state = getCurrentState();
    if (state == nullptr || !qEmpty() || !state->isActionEnabled())
      return true;
    state->doAction();
  }
}

bool CFTSend::isLastOfItem() const {
  return isLastRecord() || m_cRecords[m_iCurrentRecord + 1].m_iItem != m_cRecords[m_iCurrentRecord].m_iItem;
}

void CFTSend::failWithFileError() {
  sendEventToPeer(VREN_EFtEvent_PEER_ERROR);
  notify(LUM_VREN_EFtStatus_FILE_ERROR);
  end();
}

int CFTSend::openSource(const LUM_CString &path) {
  dropFileData();
  return m_cFile.openReadOnly(path);
}

// The announced size is what the peer expects: reading stops there, and a source that
// gives less (a failed read, a file cut short meanwhile) fails the transfer instead of
// sending empty chunks. The chunk is read straight into the message.
int CFTSend::readDataFromFileIntoMessage(LUM_CMessage &message, bool &acknowledgement, bool &readFailed) {
  readFailed = false;
  unsigned int size = m_uFileSize;
  unsigned int done = m_uBytesDone;
  unsigned int wanted = size - done;
  if (wanted > (unsigned int)m_iChunkSize)
    wanted = (unsigned int)m_iChunkSize;
  // Every 20th chunk asks for an answer, unless it ends the file. The flag goes first (the
  // receiver takes it last), before the read.
  acknowledgement = done + wanted < size && (m_iChunkCounter + 1) % VREN_FT_ACK_INTERVAL == 0;
  message.pushByte(acknowledgement ? 1 : 0);
  unsigned char *block = message.pushDirty(wanted);
  unsigned int count = 0;
  if (wanted > 0) {
    // One read per acknowledged run of chunks: what is sent after a wait for the peer is
    // read after that wait, so a file that changed meanwhile is seen as it is now.
    unsigned int chunksLeft = VREN_FT_ACK_INTERVAL - m_iChunkCounter % VREN_FT_ACK_INTERVAL;
    unsigned long long ahead = (unsigned long long)chunksLeft * (unsigned int)m_iChunkSize;
    unsigned int readAhead = ahead < size - done ? (unsigned int)ahead : size - done;
    int result = readFileData(block, wanted, readAhead, count);
    if (result != 0 || count == 0) {
      readFailed = true;
      return kReport.report(_T("readDataFromFileIntoMessage"), kReadFailed, result,
                            LUM_CString(_T("failed to read ")) + m_cFile.getName());
    }
    // A source cut short meanwhile: the chunk holds what there was, and the next read fails.
    if (count < wanted)
      message.dirtyResize(count);
  }
  m_uBytesDone = done + count;
  ++m_iChunkCounter;
  if (m_uBytesDone < size)
    return 0;
  dropFileData();
  return m_cFile.close();
}

int CFTSend::sendEndOfEntry() {
  LUM_CMessage message;
  message.pushByte(isLastOfItem() ? 1 : 0);
  message.pushByte(VREN_EFtEvent_END_OF_ENTRY);
  return sendMsgToPeerFtMgr(message);
}

int CFTSend::sendPeerFirstChunkOfData(bool &readFailed) {
  LUM_CMessage message(kChunkMessageBytes);
  bool acknowledgement = false;
  int result = readDataFromFileIntoMessage(message, acknowledgement, readFailed);
  if (readFailed)
    return result;
  if (result != 0)
    kReport.report(_T("sendPeerFirstChunkOfData"), result, result, _T("sendPeerFirstChunkOfData failed"));
  message.pushULong(m_uFileSize);
  message.pushCString(m_cRecords[m_iCurrentRecord].m_cName);
  message.pushByte(VREN_EFtEvent_FILE_START);
  int sent = sendMsgToPeerFtMgr(message);
  if (sent != 0) {
    kReport.info(LUM_VREN_TRACE_OPERATIONS, _T("sendPeerFirstChunkOfData"), _T("sendMsgToPeerFtMgr failed"));
    return sent;
  }
  reportChunkSent();
  return 0;
}

int CFTSend::sendPeerAnotherChunkOfData(bool &acknowledgement, bool &readFailed, bool runGoesOn) {
  LUM_CMessage message(kChunkMessageBytes);
  int result = readDataFromFileIntoMessage(message, acknowledgement, readFailed);
  if (readFailed)
    return result;
  if (result != 0)
    kReport.report(_T("sendPeerAnotherChunkOfData"), result, result, _T("sendPeerAnotherChunkOfData failed"));
  message.pushByte(VREN_EFtEvent_DATA);
  bool waitsForPeer = acknowledgement && m_iPeerVersion >= VREN_FT_PROTOCOL_VERSION;
  nia_CEndpoint::setMoreFollows(runGoesOn && m_cFile.isOpen() && !waitsForPeer);
  int sent = sendMsgToPeerFtMgr(message);
  nia_CEndpoint::setMoreFollows(false);
  if (sent != 0) {
    kReport.info(LUM_VREN_TRACE_OPERATIONS, _T("sendPeerAnotherChunkOfData"), _T("sendMsgToPeerFtMgr failed"));
    return sent;
  }
  reportChunkSent();
  return 0;
}

// After a chunk: the entry's end when the file is read to its end, else progress.
void CFTSend::reportChunkSent() {
  if (!m_cFile.isOpen()) {
    sendEndOfEntry();
    notify(m_bCompress ? LUM_VREN_EFtStatus_DECOMPRESSING : LUM_VREN_EFtStatus_PROGRESS, 1.0f);
  } else {
    reportProgress();
  }
}

int CFTSend::sendFolderEntry(const LUM_CString &name) {
  LUM_CMessage message;
  message.pushCString(name);
  message.pushByte(VREN_EFtEvent_FOLDER_ENTRY);
  sendMsgToPeerFtMgr(message);
  sendEndOfEntry();
  notify(LUM_VREN_EFtStatus_PROGRESS, 1.0f);
  return 0;
}
