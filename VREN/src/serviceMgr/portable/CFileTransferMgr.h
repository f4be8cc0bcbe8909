// Entry point of the file transfer engine: one object per middleware, held by the service
// manager. Services reach it through sendFiles and sendFileControl; the peer's manager
// through service messages from service 6 to service 6. It has no thread of its own: its
// operations run on their callers' threads under one lock, and each transfer runs in a
// thread of its own (CFTSend, CFTReceive), as does each compressor of a compressed offer.
#pragma once

#include "CFileTransfer.h"
#include "LUM_CArray.h"
#include "LUM_CMessage.h"
#include "LUM_CObjectList.h"
#include "LUM_CString.h"
#include "LUM_VREN_Defs.h"
#include "NEB_CEvent.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

class VREN_CServiceMgr;
class CFTCompressor;

class CFileTransferMgr {
public:
  explicit CFileTransferMgr(VREN_CServiceMgr *serviceMgr);
#ifdef MARVANE_HANDHELD
  // Never used by the middleware: a manager without its service manager is a fault.
  CFileTransferMgr();
#endif
  virtual ~CFileTransferMgr();
  CFileTransferMgr(const CFileTransferMgr &) = delete;
  CFileTransferMgr &operator=(const CFileTransferMgr &) = delete;

  // The largest offer: a frame carries 12,000 payload bytes, of which the service ids, the
  // router's byte and the endpoint's byte that follow the offer take four.
  static const unsigned int MAX_OFFER_SIZE = 12000 - 4;

  // handle holds the offer's number from the start, also when the offer then fails. An offer
  // larger than MAX_OFFER_SIZE is refused with LUM_VREN_MESSAGE_TOO_LARGE.
  int sendFiles(LUM_VREN_EServiceIds source, LUM_VREN_EServiceIds destination, const LUM_CString &offerText,
                LUM_CArray<LUM_VREN_HUid> &peers, LUM_CArray<LUM_CString> &paths, bool compress, int tag,
                LUM_CMessage &attachedMessage, unsigned int &handle);
  // 702 when no transfer matches (never for CANCEL_PEER).
  int sendFileControl(int unused, unsigned int handle, LUM_VREN_HUid huid, LUM_VREN_EFtControlCodes code,
                      int &result);
  // An event for a transfer takes the message's body with it; the message is left empty.
  int onReceiveMessage(LUM_VREN_HUid huid, LUM_CMessage &message, bool peerAuthenticated);
  void onUserStatusUpdate(LUM_VREN_EUserStatus status, LUM_VREN_HUid huid);
  // Cancels everything and returns once every transfer and compressor thread has ended.
  void shutdown();

  virtual int sendMsg(LUM_VREN_HUid huid, int source, int destination, LUM_CMessage &message);
  virtual int notifySvcFileTransferRequest(int serviceId, unsigned int handle, LUM_VREN_HUid huid,
                                           bool peerAuthenticated, const LUM_CString &offerText,
                                           LUM_CArray<LUM_VREN_TFtFileInfo> &items, bool compress, int tag,
                                           LUM_CMessage &attachedMessage);
  virtual int notifySvcFileTransferStatus(int serviceId, unsigned int handle, LUM_VREN_HUid huid, bool receiving,
                                          int item, const LUM_CString &name, const LUM_CString &path,
                                          bool isFolder, LUM_VREN_EFtStatus status, float fraction, int &answer);

  // Called by a transfer thread as it ends, after it has emptied its queue.
  void onTransferEnded(CFileTransfer *transfer);
  void onCompressorEnded(CFTCompressor *compressor);
  void notifyCompressed(unsigned int handle, const LUM_CString &path);
  void notifyCompressionFailed(unsigned int handle);
  // The transfer has taken a message from its queue: its own overflow goes first, then
  // adders waiting for room try again.
  void onQueueSpace(CFileTransfer *transfer);
  bool isShuttingDown();
  // Senders asleep until their peer's acknowledgement, whose next run the thread that
  // brings it sends (tests).
  int lentSenders();
  // How long a transfer waits for a peer that has gone quiet (VREN_FT_SILENCE_TIMEOUT_MS
  // unless set).
  void setSilenceTimeout(unsigned int milliseconds) { m_uSilenceTimeoutMs = milliseconds; }
  unsigned int getSilenceTimeout() const { return m_uSilenceTimeoutMs; }

  // What peers may make this device hold: receiving transfers that wait for the local
  // service's answer or run, each with a thread of its own. An offer beyond either bound is
  // denied at once, and nothing is started for it.
  static const int MAX_RECEIVING_PER_PEER = 32;
  static const int MAX_RECEIVING = 512;

  // A relative entry name as a peer may send it: parts separated by '\' or '/', none
  // empty, "." or "..", no drive, no control characters, not overlong.
  static bool isSafeRelativeName(const LUM_CString &name);

private:
  enum ELookup { ELookup_CONTROL, ELookup_WIRE };
  typedef std::unique_lock<std::mutex> Guard;

  CFileTransfer *transferAt(int index) const;
  // Controls of the local service find a receiving transfer by its handle alone; a peer's
  // message acts only on a transfer of that peer.
  CFileTransfer *findTransfer(unsigned int handle, LUM_VREN_HUid huid, ELookup lookup) const;
  CFileTransfer *findBySerial(unsigned long long serial) const;
  std::vector<unsigned long long> serialsOfHandle(unsigned int handle) const;
  std::vector<unsigned long long> serialsOfPeer(LUM_VREN_HUid huid) const;
  // When a transfer asleep on its queue is woken for a message.
  enum EWake {
    EWake_NOW,
    // At the end of the delivering thread's batch (see LUM_CThread::HandOffBatch).
    EWake_END_OF_BATCH,
    // A chunk within a run: the run's last chunk, which asks for an acknowledgement, wakes
    // the transfer for all of them; so does a queue that holds a whole run.
    EWake_END_OF_RUN
  };
  // Queues message (taken over) to the transfer, waiting outside the lock while its queue
  // is full; false when the transfer has ended meanwhile (the message is then dropped).
  bool queueWhenRoom(Guard &guard, unsigned long long serial, LUM_CMessage *message, EWake wake = EWake_NOW);
  // The peer's acknowledgement of a sender's run, put off by receiveTransferMessage until the
  // worker that read it has let go of the socket: the worker borrows the sleeping transfer
  // and sends the next run itself, or else queues the acknowledgement as any other event.
  // Owner is the manager, id the transfer's serial.
  static void continueSending(void *owner, unsigned long long serial);
  // Queues the acknowledgement held for the transfer, before whatever follows it.
  bool queueHeldAck(Guard &guard, CFileTransfer *transfer);
  // A wake-up put off by queueWhenRoom; owner is the manager, id the transfer's serial.
  static void wakeTransfer(void *owner, unsigned long long serial);
  bool queueEvent(Guard &guard, unsigned long long serial, unsigned char eventCode);
  void queueToAll(Guard &guard, const std::vector<unsigned long long> &serials, const LUM_CMessage &message);
  void enterTransfer(CFileTransfer *transfer);
#ifndef MARVANE_HANDHELD
  void startCompressor(const LUM_CArray<VREN_TFtFileRecord> &records, unsigned int handle);
#endif
  void setIdleWhenEmpty();

  int addFileToFileList(const LUM_CString &path, const LUM_CString &name, LUM_CArray<VREN_TFtFileRecord> &records,
                        int item, unsigned int &size);
  int addFolderToFileList(const LUM_CString &path, const LUM_CString &name, LUM_CArray<VREN_TFtFileRecord> &records,
                          int item, unsigned int &total);
  int receiveOffer(LUM_VREN_HUid huid, LUM_CMessage &message, bool peerAuthenticated, Guard &guard);
  int receiveTransferMessage(LUM_VREN_HUid huid, LUM_CMessage &message, Guard &guard);
  void refuseOffer(LUM_VREN_HUid huid, unsigned int senderHandle);
  bool hasRoomForOffer(LUM_VREN_HUid huid) const;
  void denyOffer(LUM_VREN_HUid huid, unsigned int senderHandle, unsigned int handle);
  int applyControl(Guard &guard, CFileTransfer *transfer, LUM_VREN_EFtControlCodes code, int &result);

  VREN_CServiceMgr *m_pServiceMgr;
  LUM_CObjectList m_cTransfers;
  std::mutex m_cLock;
  std::condition_variable m_cRoom;
  // Threads inside queueWhenRoom: a transfer that takes a message wakes them only when
  // there are any, so that the common case costs the transfer no lock of the manager.
  std::atomic<int> m_iRoomWaiters;
  unsigned int m_uHandleCounter;
  NEB_CEvent m_cIdle;
  bool m_bShutdown;
  std::atomic<unsigned int> m_uSilenceTimeoutMs{VREN_FT_SILENCE_TIMEOUT_MS};
  LUM_CArray<CFTCompressor *> m_cCompressors;
  unsigned long long m_ullNextSerial;
  // Transfers out of the table whose CLOSED is still being told: shutdown waits for them.
  int m_iEndingTransfers;
};
