// One offer between this device and one peer, run as a state machine in a thread of its
// own: the base of the sending and the receiving side. It owns the file being read or
// written and the queue of events (a run of chunks and a few events), sends events to the peer's file transfer
// manager and reports progress to the local service.
#pragma once

#include "LUM_CFile.h"
#include "LUM_CMessage.h"
#include "LUM_CStateMachine.h"
#include "LUM_CString.h"
#include "LUM_VREN_Defs.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CFileTransferMgr;

// Kinds of the engine's service messages.
enum { VREN_SVM_FT_REQ = 1, VREN_SVM_FT_TRANSFER = 2 };

const int VREN_FT_PROTOCOL_VERSION = 3;
// Chunk size this system asks for and the size of the read buffer.
const int VREN_FT_CHUNK_SIZE = 5000;
// A chunk with this number (and its multiples) asks for an acknowledgement.
const int VREN_FT_ACK_INTERVAL = 20;
// The places of a transfer's queue: two whole runs of chunks and the events around them. A
// receiver acknowledges a run as its last chunk enters the queue, so the next run may
// arrive before the transfer has taken the last; the thread that delivers them never waits
// for room while the transfer keeps up.
const int VREN_FT_QUEUE_PLACES = 2 * VREN_FT_ACK_INTERVAL + 12;

// One code space for the wire events and the events queued locally to a transfer.
enum VREN_EFtEvent {
  VREN_EFtEvent_PEER_ERROR = 1,
  VREN_EFtEvent_FILE_RECEIVED = 3,
  VREN_EFtEvent_ACCEPT = 4,
  VREN_EFtEvent_FOLDER_ENTRY = 5,
  VREN_EFtEvent_DATA = 6,
  VREN_EFtEvent_FILE_START = 7,
  VREN_EFtEvent_SEND_MORE = 8,
  VREN_EFtEvent_CANCELLED = 9,
  VREN_EFtEvent_END_OF_ENTRY = 10,
  VREN_EFtEvent_DENY = 12,
  VREN_EFtEvent_COMPRESSING = 13,
  VREN_EFtEvent_CANCEL = 15,
  VREN_EFtEvent_REQUEST_RECEIVED = 16,
  VREN_EFtEvent_PERMISSION_TIMEOUT = 18,
  VREN_EFtEvent_ACCEPT_VIA_EMAIL = 20,
  VREN_EFtEvent_COMPRESSED = 21,
  VREN_EFtEvent_FILE_FAILED = 22,
  VREN_EFtEvent_PEER_GONE = 23,
  VREN_EFtEvent_PAUSED = 24,
  VREN_EFtEvent_RESUME = 25,
  // Local only: the transfer's watch on its peer's silence is due.
  VREN_EFtEvent_SILENCE_CHECK = 40,
  // Local only: the receiving user is still deciding.
  VREN_EFtEvent_HOLD = 41
};

// How long a transfer waits for its peer while it expects to hear from it, unless the
// middleware's settings say otherwise.
const unsigned int VREN_FT_SILENCE_TIMEOUT_MS = 60000;

// One entry to send, in sending order.
struct VREN_TFtFileRecord {
  LUM_CString m_cPath;      // full local path
  LUM_CString m_cName;      // relative name as the receiver sees it, parts joined by '\'
  unsigned int m_uSize = 0; // 0 for a folder
  int m_iItem = 0;          // index of the offered path this entry belongs to
  bool m_bIsFolder = false;
};

class CFileTransfer : public LUM_CStateMachine {
public:
  CFileTransfer(CFileTransferMgr *manager, unsigned int handle, LUM_VREN_HUid peer, int localServiceId,
                int remoteServiceId, bool receiving, bool compress);
  virtual ~CFileTransfer();

  virtual void onStartedTimeSlice() override;
  virtual void onTimeSlice() override;
  virtual void onAbortedTimeSlice() override = 0;
  virtual int notifySvcMgr(LUM_VREN_EFtStatus status, float fraction, int &answer) = 0;

  // Pushes the peer's handle and the kind behind the caller's payload and event code.
  int sendMsgToPeerFtMgr(LUM_CMessage &message);
  void addressToPeer(LUM_CMessage &message) const;
  int sendEventToPeer(unsigned char eventCode);
  void reportProgress();
  void getPercentDone(int &percent);
  // A status whose answer nobody reads.
  void notify(LUM_VREN_EFtStatus status, float fraction = 0.0f);

  // The silence watch: every time slice but the watch's own counts as hearing from the
  // peer (a message, or work of the transfer's own). True when nothing came for limit
  // milliseconds (0: no limit); otherwise the watch looks again later.
  bool isSilentFor(unsigned int limitMs);
  unsigned int getSilenceTimeout() const;

  unsigned int getHandle() const { return m_uHandle; }
  unsigned int getPeerHandle() const { return m_uPeerHandle; }
  void setPeerHandle(unsigned int handle) { m_uPeerHandle = handle; }
  LUM_VREN_HUid getPeer() const { return m_uPeer; }
  int getLocalServiceId() const { return m_iLocalServiceId; }
  int getRemoteServiceId() const { return m_iRemoteServiceId; }
  int getPeerVersion() const { return m_iPeerVersion; }
  void setPeerVersion(int version) { m_iPeerVersion = version; }
  int getChunkSize() const { return m_iChunkSize; }
  void setChunkSize(int size) { m_iChunkSize = size; }
  unsigned int getFileSize() const { return m_uFileSize; }
  void setFileSize(unsigned int size) { m_uFileSize = size; }
  unsigned int getBytesDone() const { return m_uBytesDone; }
  void setBytesDone(unsigned int done) { m_uBytesDone = done; }
  bool isReceiving() const { return m_bReceiving; }
  bool getCompress() const { return m_bCompress; }
  void setCompress(bool compress) { m_bCompress = compress; }
  LUM_CFile &getFile() { return m_cFile; }
  CFileTransferMgr *getManager() const { return m_pManager; }
  void resetProgressClock();

  // Set by the manager when it enters the transfer in its table: tells this transfer
  // from a later one that happens to get the same address.
  unsigned long long getSerial() const { return m_ullSerial; }
  void setSerial(unsigned long long serial) { m_ullSerial = serial; }
  // The calling thread runs the transfer now: its own, or the one it is lent to.
  bool isOwnThread() const { return m_cThreadId == std::this_thread::get_id(); }

  // While its thread sleeps until its next message, a transfer that expects only the
  // peer's answer (a sender waiting for the acknowledgement of its run of chunks) may be
  // run by the thread that receives the answer: the sender's own thread then sleeps on
  // instead of being woken for each run. Under the manager's lock: true when the calling
  // thread now runs the transfer (its own thread waits for it as it wakes); nothing is
  // queued then.
  bool borrow();
  // Under the manager's lock, by the thread that borrowed: the transfer goes back to its
  // own thread, which is woken with an empty message when wakeOwnThread (the transfer has
  // more to do than wait for the peer's next answer, or has ended).
  void giveBack(bool wakeOwnThread);
  // The peer's acknowledgement kept for a thread that is to borrow the transfer once it has
  // let go of the peer's socket. Guarded by the manager's lock.
  bool hasHeldAck() const { return m_bAckHeld; }
  void setHeldAck(bool held) { m_bAckHeld = held; }
  // The transfer's thread sleeps and the transfer may be borrowed.
  bool isLent() const { return m_bLent; }
  // Events this transfer gave itself (through a service callback) while its queue was
  // full; they enter the queue as soon as it has room. Guarded by the manager's lock.
  std::deque<LUM_CMessage *> &getOverflow() { return m_cOverflow; }

protected:
  // The last step of every ending: the queue is emptied, the manager told, the object gone.
  void finishTransfer();
  // Whether the transfer may be lent while its thread waits for a message (see borrow).
  virtual bool mayLendWhileWaiting() const { return false; }
  virtual void onWaitStarts() override;
  virtual void onWaitEnded() override;
  // The peer was heard from (for the silence watch).
  void heardFromPeer() { m_cLastHeard = std::chrono::steady_clock::now(); }

  // The file moves in blocks much larger than a chunk: a system call per 5000-byte chunk
  // costs more than the network.
  // Takes up to wanted bytes of the open file (fewer only at its end), reading up to
  // readAhead bytes at once when the buffer is empty.
  int readFileData(unsigned char *into, unsigned int wanted, unsigned int readAhead, unsigned int &count);
  // Keeps the chunk's bytes for the file where they are: the message's body stays with the
  // transfer (the message is left empty) until the bytes are written, many chunks in one
  // write, when enough wait or through writeFileBlocks.
  int writeFileData(LUM_CMessage &chunk, const unsigned char *data, unsigned int length);
  // Enough bytes wait to be worth a write.
  bool hasFileBlocks() const;
  // Writes what writeFileData holds and lets the bodies go.
  int writeFileBlocks();
  int flushFileData() { return writeFileBlocks(); }
  // Forgets held bytes: the file is closed, replaced or given up.
  void dropFileData();

  unsigned int m_uLastProgressReport;
  CFileTransferMgr *m_pManager;
  int m_iPeerVersion;
  unsigned int m_uHandle;
  unsigned int m_uPeerHandle;
  LUM_VREN_HUid m_uPeer;
  int m_iLocalServiceId;
  int m_iRemoteServiceId;
  int m_iChunkSize;
  // Read by the manager for GET_PROGRESS on the service's thread.
  std::atomic<unsigned int> m_uFileSize;
  LUM_CFile m_cFile;
  std::atomic<unsigned int> m_uBytesDone;
  bool m_bReceiving;
  bool m_bCompress;
  LUM_CString m_cOfferText;

private:
  // A received chunk's bytes, in the body of the message that brought them.
  struct THeldChunk {
    LUM_CArrayTpl<unsigned char> m_cBody;
    const unsigned char *m_pucData = nullptr;
    unsigned int m_uLength = 0;
  };
  // Chunks held at most before they are written: whatever their size.
  static const int HELD_CHUNKS = 64;

  // What the sending side read ahead of its chunks.
  std::vector<unsigned char> m_cFileBuffer;
  size_t m_uFileBufferUsed;
  size_t m_uFileBufferRead;
  // Made with the first chunk received.
  std::unique_ptr<THeldChunk[]> m_pHeldChunks;
  int m_iHeldCount;
  size_t m_uHeldBytes;
  unsigned long long m_ullSerial;
  std::atomic<std::thread::id> m_cThreadId;
  std::thread::id m_cOwnThreadId;
  // Held by the thread that runs the transfer: its own, but for its sleeps.
  std::mutex m_cRunLock;
  std::atomic<bool> m_bLent{false};
  bool m_bAckHeld = false;
  std::deque<LUM_CMessage *> m_cOverflow;
  std::chrono::steady_clock::time_point m_cLastHeard;
  bool m_bSilenceCheckSlice;

  void armSilenceCheck();
};

// Pops one bare byte; false (and the message left as it was) when none is left.
bool VREN_popFtByte(LUM_CMessage &message, unsigned char &value);
