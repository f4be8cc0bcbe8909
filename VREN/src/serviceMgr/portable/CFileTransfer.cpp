/*
 * Provides what sending and receiving share: thread hand-over, the silence watch, addressing,
 * progress and buffered file access. Whoever runs the transfer holds m_cRunLock: its own thread
 * takes it in the first time slice and lets go while it waits for a message, when a borrower may
 * step in. File data passes through a read-ahead buffer or a list of held message bodies, both
 * cleared by dropFileData. finishTransfer releases the lock and deletes the object, so nothing may
 * touch it afterwards.
 */
#include "CFileTransfer.h"

#include "CFileTransferMgr.h"
#include "LUM_CMessageBodyPool.h"
#include "VREN_Report.h"

#include <windows.h>

namespace {
const VREN_CReporter kReport(_T("VREN/src/serviceMgr/portable/CFileTransfer"), _T("CFileTransfer"));
const unsigned int kProgressInterval = 500;
// Received chunks wait while more keep coming; the receiver writes them when it has
// nothing else to do and at least kWriteAtOnce bytes wait, or when this many wait.
const size_t kFileBufferCapacity = 256 * 1024;
const size_t kWriteAtOnce = kFileBufferCapacity / 2;
} // namespace

bool VREN_popFtByte(LUM_CMessage &message, unsigned char &value) {
  value = 0;
  if (message.size() == 0)
    return false;
  value = message.popByte();
  return true;
}

CFileTransfer::CFileTransfer(CFileTransferMgr *manager, unsigned int handle, LUM_VREN_HUid peer, int localServiceId,
                             int remoteServiceId, bool receiving, bool compress)
    : LUM_CStateMachine(VREN_FT_QUEUE_PLACES), m_uLastProgressReport(0), m_pManager(manager), m_iPeerVersion(0),
      m_uHandle(handle), m_uPeerHandle(0), m_uPeer(peer), m_iLocalServiceId(localServiceId),
      m_iRemoteServiceId(remoteServiceId), m_iChunkSize(VREN_FT_CHUNK_SIZE), m_uFileSize(0), m_uBytesDone(0), m_bReceiving(receiving),
      m_bCompress(compress), m_uFileBufferUsed(0), m_uFileBufferRead(0), m_iHeldCount(0), m_uHeldBytes(0), m_ullSerial(0),
      m_cLastHeard(std::chrono::steady_clock::now()), m_bSilenceCheckSlice(false) {}

CFileTransfer::~CFileTransfer() {}

void CFileTransfer::onStartedTimeSlice() {
  // Taken on the transfer's own thread, since a std::mutex must be unlocked by the thread that
  // locked it.
  m_cRunLock.lock();
  m_cOwnThreadId = std::this_thread::get_id();
  m_cThreadId = m_cOwnThreadId;
  m_cLastHeard = std::chrono::steady_clock::now();
  armSilenceCheck();
}

void CFileTransfer::onWaitStarts() {
  // Decided while the lock is still held, so no other thread can run the transfer during the
  // check.
  m_bLent = mayLendWhileWaiting() && !aborted();
  m_cRunLock.unlock();
}

// The flag is cleared before locking: a borrower that wins the lock after that fails borrow's
// second check and backs out.
void CFileTransfer::onWaitEnded() {
  // A thread that borrowed the transfer meanwhile finishes first.
  m_bLent = false;
  m_cRunLock.lock();
}

bool CFileTransfer::borrow() {
  // Uses try_lock because the caller holds the manager's lock and must not wait for a running
  // transfer.
  if (!m_bLent || !m_cRunLock.try_lock())
    return false;
  // Its thread may have woken meanwhile, for a message of its own.
  if (!m_bLent || aborted() || !qEmpty()) {
    m_cRunLock.unlock();
    return false;
  }
  m_cThreadId = std::this_thread::get_id();
  return true;
}

void CFileTransfer::giveBack(bool wakeOwnThread) {
  m_cThreadId = m_cOwnThreadId;
  if (wakeOwnThread) {
    // Keeps the transfer from being borrowed again before its own thread has woken. When that
    // thread is left asleep the flag stays set, ready for the next answer.
    m_bLent = false;
    // A full queue wakes it anyway.
    if (!qFull())
      qAddMsg(new LUM_CMessage());
  }
  m_cRunLock.unlock();
}

void CFileTransfer::onTimeSlice() {
  LUM_CStateMachine::onTimeSlice();
  // isSilentFor sets the flag during the slice above; otherwise each check would itself count as
  // word from the peer and restart the silence.
  if (!m_bSilenceCheckSlice)
    m_cLastHeard = std::chrono::steady_clock::now();
  m_bSilenceCheckSlice = false;
  m_pManager->onQueueSpace(this);
}

unsigned int CFileTransfer::getSilenceTimeout() const { return m_pManager->getSilenceTimeout(); }

// Looks a few times per time-out, at most once a second: the check costs one timer
// message.
void CFileTransfer::armSilenceCheck() {
  // The default 60000 ms gives 15000, cut to 1000; a time-out of 100 gives 25, raised to 50.
  unsigned int period = getSilenceTimeout() / 4;
  period = period < 50 ? 50 : period > 1000 ? 1000 : period;
  LUM_CMessage *check = new LUM_CMessage();
  check->pushByte(VREN_EFtEvent_SILENCE_CHECK);
  setTimer(period, check);
}

bool CFileTransfer::isSilentFor(unsigned int limitMs) {
  m_bSilenceCheckSlice = true;
  auto quiet = std::chrono::steady_clock::now() - m_cLastHeard;
  if (limitMs > 0 && quiet >= std::chrono::milliseconds(limitMs)) {
    kReport.info(LUM_VREN_TRACE_FILE_TRANSFER, _T("isSilentFor"),
                 LUM_CString(_T("no word from the peer for ")) + (int)limitMs + _T(" ms: ending"));
    return true;
  }
  // Armed with a limit of 0 too, so the watch is still running when a later state sets a limit.
  armSilenceCheck();
  return false;
}

void CFileTransfer::addressToPeer(LUM_CMessage &message) const {
  // What is pushed last is popped first: the reader meets the kind, the handle, the event code and
  // then the payload.
  message.pushUnsigned(m_uPeerHandle);
  message.pushByte(VREN_SVM_FT_TRANSFER);
}

int CFileTransfer::sendMsgToPeerFtMgr(LUM_CMessage &message) {
  // Changes the caller's message: sending the same one again would address it twice.
  addressToPeer(message);
  int result = m_pManager->sendMsg(m_uPeer, LUM_VREN_EServiceIds_VREN_FTS, LUM_VREN_EServiceIds_VREN_FTS, message);
  if (result != 0)
    kReport.info(LUM_VREN_TRACE_OPERATIONS, _T("sendMsgToPeerFtMgr"), _T("FT mgr failed to send the message"));
  return result;
}

int CFileTransfer::sendEventToPeer(unsigned char eventCode) {
  LUM_CMessage message;
  message.pushByte(eventCode);
  return sendMsgToPeerFtMgr(message);
}

void CFileTransfer::resetProgressClock() { m_uLastProgressReport = GetTickCount(); }

void CFileTransfer::reportProgress() {
  // Tick counts 0xFFFFFF00 and then 0x100 differ by 0x200, or 512 ms, which is past the 500 ms
  // interval.
  unsigned int now = GetTickCount();
  // Unsigned difference: the tick count's wrap does no harm.
  if (now - m_uLastProgressReport < kProgressInterval)
    return;
  // One read of the atomic, so the zero test and the division see the same size.
  unsigned int size = m_uFileSize;
  notify(LUM_VREN_EFtStatus_PROGRESS, size == 0 ? 1.0f : (float)m_uBytesDone / (float)size);
  m_uLastProgressReport = now;
}

void CFileTransfer::getPercentDone(int &percent) {
  unsigned int size = m_uFileSize;
  percent = size == 0 ? 0 : (int)((double)m_uBytesDone / (double)size * 100.0);
}

void CFileTransfer::notify(LUM_VREN_EFtStatus status, float fraction) {
  int answer = 0;
  notifySvcMgr(status, fraction, answer);
}

int CFileTransfer::readFileData(unsigned char *into, unsigned int wanted, unsigned int readAhead, unsigned int &count) {
  count = 0;
  while (count < wanted) {
    if (m_uFileBufferRead == m_uFileBufferUsed) {
      // Only a drained buffer is refilled, so no unread byte is lost. With 5000 wanted and 100000
      // read ahead, one full read serves twenty calls. A short count with result 0 means the end
      // of the file.
      unsigned int block = readAhead > wanted - count ? readAhead : wanted - count;
      if (m_cFileBuffer.size() < block)
        m_cFileBuffer.resize(block);
      m_uFileBufferRead = m_uFileBufferUsed = 0;
      unsigned int got = 0;
      int result = m_cFile.read(m_cFileBuffer.data(), block, &got);
      if (result != 0)
        return result;
      if (got == 0)
        return 0;
      m_uFileBufferUsed = got;
    }
    size_t available = m_uFileBufferUsed - m_uFileBufferRead;
    size_t take = wanted - count < available ? wanted - count : available;
    memcpy(into + count, m_cFileBuffer.data() + m_uFileBufferRead, take);
    m_uFileBufferRead += take;
    count += (unsigned int)take;
  }
  return 0;
}

int CFileTransfer::writeFileData(LUM_CMessage &chunk, const unsigned char *data, unsigned int length) {
  if (length == 0)
    return 0;
  // Small chunks run out of the 64 places before they reach 256 KB; chunks of 5000 bytes reach the
  // byte limit first, at the 53rd (265000 bytes).
  if (m_iHeldCount == HELD_CHUNKS) {
    int result = writeFileBlocks();
    if (result != 0)
      return result;
  }
  if (!m_pHeldChunks)
    m_pHeldChunks = std::make_unique<THeldChunk[]>(HELD_CHUNKS);
  THeldChunk &held = m_pHeldChunks[m_iHeldCount++];
  // The storage moves and stays where it is: data still points into it.
  held.m_cBody.swapStorage(chunk);
  held.m_pucData = data;
  held.m_uLength = length;
  m_uHeldBytes += length;
  return m_uHeldBytes >= kFileBufferCapacity ? writeFileBlocks() : 0;
}

bool CFileTransfer::hasFileBlocks() const { return m_uHeldBytes >= kWriteAtOnce; }

int CFileTransfer::writeFileBlocks() {
  if (m_iHeldCount == 0)
    return 0;
  const unsigned char *blocks[HELD_CHUNKS];
  unsigned int lengths[HELD_CHUNKS];
  for (int i = 0; i < m_iHeldCount; ++i) {
    blocks[i] = m_pHeldChunks[i].m_pucData;
    lengths[i] = m_pHeldChunks[i].m_uLength;
  }
  int result = m_cFile.writeBlocks(blocks, lengths, m_iHeldCount);
  // The bodies must live until writeBlocks returns. They are dropped even after a failed write, so
  // a second call would not write them again.
  dropFileData();
  return result;
}

void CFileTransfer::dropFileData() {
  m_uFileBufferUsed = m_uFileBufferRead = 0;
  // The bodies serve the socket's next frames.
  for (int i = 0; i < m_iHeldCount; ++i) {
    THeldChunk &held = m_pHeldChunks[i];
    LUM_CMessageBodyPool::instance().giveBack(held.m_cBody);
    // Swapping with an empty temporary leaves the body empty and frees whatever the pool did not
    // take.
    LUM_CArrayTpl<unsigned char>().swapStorage(held.m_cBody);
    held.m_pucData = nullptr;
    held.m_uLength = 0;
  }
  m_iHeldCount = 0;
  m_uHeldBytes = 0;
}

void CFileTransfer::finishTransfer() {
  // Held chunks are discarded here, not written: data worth keeping needs flushFileData first.
  dropFileData();
  if (m_cFile.isOpen())
    m_cFile.close();
  qDeleteAll();
  m_pManager->onTransferEnded(this);
  // Out of the table: nobody adds to the overflow any more, nor borrows the transfer.
  for (LUM_CMessage *message : m_cOverflow)
    delete message;
  m_cOverflow.clear();
  // Destroying a locked mutex is undefined behaviour, so the lock goes before the object.
  m_cRunLock.unlock();
  delete this;
}
