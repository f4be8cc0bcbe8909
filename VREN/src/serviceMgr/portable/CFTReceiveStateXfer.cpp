/*
 * Takes the sender's entries one at a time: a start opens an entry, chunks fill its temporary
 * file, and the end event closes it and passes it on, by way of decompression when the transfer is
 * compressed. The open flag kept in CFTReceive enforces that order: no start while an entry is
 * open, no data or end without one. An event out of order, a refused name or a size beyond the
 * offer fails the whole transfer, not just the entry.
 */
#include "CFTReceiveStateXfer.h"

#include "CFTReceive.h"
#include "CFileTransferMgr.h"
#include "CFTReceiveStateWaitPermission.h"
#include "CFTReceiveStatePause.h"
#include "CFTReceiveStateDecompressing.h"
#include "VREN_Report.h"

namespace {
const VREN_CReporter kReport(_T("VREN/src/serviceMgr/portable/CFTReceiveStateXfer"), _T("CFTReceiveState"));
void reportBadName(const TCHAR *method, const LUM_CString &name, VREN_CLine line = {}) {
  kReport.report(method, 0, 0, LUM_CString(_T("refused entry name from peer: ")) + name, 0, line);
}
} // namespace

CFTReceiveStateXfer::CFTReceiveStateXfer(CFTReceive *receive) : CFTReceiveState(receive, _T("CFTReceiveStateXfer")) {}

void CFTReceiveStateXfer::onFileStart(LUM_CMessage &message) {
  // The sender's compressing is over once an entry starts, so the normal silence limit applies
  // again.
  m_bPeerCompressing = false;
  LUM_CString name;
  // Name and size come off first; the first chunk and its acknowledgement flag stay in the message
  // for writeInData below.
  message.popCString(name);
  unsigned long size = message.popULong();
  // The message's error is tested after both pops, so a message cut short in either value is
  // refused before the name is looked at.
  if (message.error() != 0 || m_pReceive->isEntryOpen() || !m_pReceive->acceptEntryName(name, false)) {
    reportBadName(_T("onFileStart"), name);
    m_pReceive->failReceive(LUM_VREN_EFtStatus_PEER_ERROR);
    return;
  }
  // The offer the user answered said how large the item is; a later start cannot say more.
  if (size > 0xFFFFFFFFul || !m_pReceive->entrySizeFits(size)) {
    kReport.report(_T("onFileStart"), 0, 0, _T("entry larger than the offered item"));
    m_pReceive->failReceive(LUM_VREN_EFtStatus_FILE_ERROR);
    return;
  }
  m_pReceive->setBytesDone(0);
  m_pReceive->setFileSize((unsigned int)size);
  m_pReceive->setEntryName(name);
  m_pReceive->setFolderEntry(false);
  m_pReceive->setEntryOpen(true);
  m_pReceive->notify(LUM_VREN_EFtStatus_STARTED);
  m_pReceive->resetProgressClock();
  if (m_pReceive->openTempFile() != 0) {
    m_pReceive->failReceive(LUM_VREN_EFtStatus_FILE_ERROR);
    return;
  }
  // The start carries data itself, so a file that fits in one chunk is followed directly by its
  // end event, with no DATA between.
  m_pReceive->writeInData(message);
}

void CFTReceiveStateXfer::onData(LUM_CMessage &message) {
  // Data belongs to a file entry that has started.
  if (!m_pReceive->isEntryOpen() || m_pReceive->isFolderEntry()) {
    m_pReceive->failReceive(LUM_VREN_EFtStatus_PEER_ERROR);
    return;
  }
  m_pReceive->writeInData(message);
}

// A folder has no temporary file and a size of 0, yet it stays open until its END_OF_ENTRY like a
// file. The folder flag is what makes onData refuse chunks for it.
void CFTReceiveStateXfer::onFolderEntry(LUM_CMessage &message) {
  m_bPeerCompressing = false;
  LUM_CString name;
  message.popCString(name);
  if (message.error() != 0 || m_pReceive->isEntryOpen() || !m_pReceive->acceptEntryName(name, true)) {
    reportBadName(_T("onFolderEntry"), name);
    m_pReceive->failReceive(LUM_VREN_EFtStatus_PEER_ERROR);
    return;
  }
  m_pReceive->setBytesDone(0);
  m_pReceive->setEntryName(name);
  m_pReceive->setFileSize(0);
  m_pReceive->setEntryOpen(true);
  m_pReceive->notify(LUM_VREN_EFtStatus_STARTED);
  m_pReceive->resetProgressClock();
  m_pReceive->setFolderEntry(true);
}

void CFTReceiveStateXfer::onCompressing(LUM_CMessage &message) {
  LUM_CString name;
  message.popCString(name);
  // No entry opens here, so only the form of the name is checked; onFileStart puts the name it
  // receives through acceptEntryName.
  if (message.error() != 0 || !CFileTransferMgr::isSafeRelativeName(name)) {
    reportBadName(_T("onCompressing"), name);
    m_pReceive->failReceive(LUM_VREN_EFtStatus_PEER_ERROR);
    return;
  }
  m_pReceive->setEntryName(name);
  m_bPeerCompressing = true;
  m_pReceive->notify(LUM_VREN_EFtStatus_COMPRESSING);
}

void CFTReceiveStateXfer::onEndOfEntry(LUM_CMessage &message) {
  // The byte is 1 when the next record belongs to another item or there is none: records of items
  // 0, 0, 1 end with 0, 1, 1.
  unsigned char last = 0;
  if (!VREN_popFtByte(message, last) || !m_pReceive->isEntryOpen()) {
    m_pReceive->failReceive(LUM_VREN_EFtStatus_PEER_ERROR);
    return;
  }
  bool lastOfItem = last != 0;
  if (m_pReceive->isFolderEntry()) {
    m_pReceive->processFileFinished(lastOfItem);
    return;
  }
  // Closing comes before anything reads the file, because the last bytes are written out only then
  // and that write can fail.
  if (m_pReceive->closeEntryFile() != 0) {
    m_pReceive->failReceive(LUM_VREN_EFtStatus_FILE_ERROR);
    return;
  }
#ifndef MARVANE_HANDHELD
  if (m_pReceive->getCompress()) {
    // Only a whole compressed file is worth decompressing.
    bool complete = false;
    // Complete means as many bytes as the start announced: 900 received of 1000 fails here, before
    // the engine sees the file.
    m_pReceive->isFileComplete(complete);
    if (!complete) {
      m_pReceive->failReceive(LUM_VREN_EFtStatus_FILE_ERROR);
      return;
    }
    m_pReceive->setEntryOpen(false);
    // processFileFinished is not called on this path; the decompressing state calls it once the
    // output has replaced the temporary file.
    m_pReceive->setNextState(new CFTReceiveStateDecompressing(m_pReceive, lastOfItem));
    return;
  }
#endif
  m_pReceive->processFileFinished(lastOfItem);
}

bool CFTReceiveStateXfer::isActionEnabled() { return m_pReceive->isTimeToWriteBlocks(); }

void CFTReceiveStateXfer::doAction() {
  if (m_pReceive->writeFileBlocks() != 0)
    m_pReceive->failReceive(LUM_VREN_EFtStatus_FILE_ERROR);
}

// Without the exception a long compression would count as a lost sender. It lasts from COMPRESSING
// to the next file or folder start.
unsigned int CFTReceiveStateXfer::silenceLimit() {
  return m_bPeerCompressing ? 0 : CFTReceiveState::silenceLimit();
}
