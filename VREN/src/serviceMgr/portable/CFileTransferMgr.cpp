#include "CFileTransferMgr.h"

#include "CFTReceive.h"
#include "CFTSend.h"
#include "LUM_CDir.h"
#include "LUM_CFile.h"
#include "LUM_CThread.h"
#include "VREN_CServiceMgr.h"
#include "VREN_Report.h"

#ifndef MARVANE_HANDHELD
#include "CFTCompressor.h"
#endif

#include <chrono>
#include <thread>
#include <type_traits>

namespace {
const VREN_CReporter kReport(_T("VREN/src/serviceMgr/portable/CFileTransferMgr"), _T("CFileTransferMgr"));

// Longest relative name and longest part a peer may send; longer ones cannot be a path
// on either platform.
const int kMaxRelativeName = 259;
const int kMaxNamePart = 255;
// How long an adder looks for room in a full queue before it sleeps.
const std::chrono::microseconds kRoomSpin(200);
// Adders asleep on a full queue are woken once it holds no more than this.
const int kWakeAddersAt = VREN_FT_ACK_INTERVAL;

bool isSeparator(TCHAR ch) { return ch == _T('\\') || ch == _T('/'); }

bool isSafePart(const LUM_CString &name, int start, int end) {
  int length = end - start;
  if (length <= 0 || length > kMaxNamePart)
    return false;
  if (length == 1 && name[start] == _T('.'))
    return false;
  if (length == 2 && name[start] == _T('.') && name[start + 1] == _T('.'))
    return false;
  for (int i = start; i < end; ++i) {
    TCHAR ch = name[i];
    unsigned int code = (unsigned int)(std::make_unsigned<TCHAR>::type)ch;
    // A drive ("C:") or a stream name; control characters never belong in a name.
    if (ch == _T(':') || code < 0x20 || code == 0x7F)
      return false;
  }
  return true;
}

// Guards for the few fields a hostile offer could make absurd.
bool popItem(LUM_CMessage &message, LUM_VREN_TFtFileInfo &item) {
  message.popCString(item.m_cName);
  item.m_uSize = message.popUnsigned();
  unsigned char isFolder = 0;
  if (message.error() != 0 || !VREN_popFtByte(message, isFolder))
    return false;
  item.m_bIsFolder = isFolder == 1;
  return true;
}
// What a peer may tell each side. Accepting, refusing, resuming and the like are the
// local service's decisions: the same codes from the wire are not taken.
bool isPeerEvent(bool toReceiver, const LUM_CMessage &message) {
  if (message.size() == 0)
    return false;
  switch (message.data()[message.size() - 1]) {
  case VREN_EFtEvent_PEER_ERROR:
  case VREN_EFtEvent_CANCELLED:
    return true;
  case VREN_EFtEvent_FOLDER_ENTRY:
  case VREN_EFtEvent_DATA:
  case VREN_EFtEvent_FILE_START:
  case VREN_EFtEvent_END_OF_ENTRY:
  case VREN_EFtEvent_COMPRESSING:
    return toReceiver;
  case VREN_EFtEvent_FILE_RECEIVED:
  case VREN_EFtEvent_ACCEPT:
  case VREN_EFtEvent_SEND_MORE:
  case VREN_EFtEvent_DENY:
  case VREN_EFtEvent_REQUEST_RECEIVED:
  case VREN_EFtEvent_PERMISSION_TIMEOUT:
  case VREN_EFtEvent_ACCEPT_VIA_EMAIL:
  case VREN_EFtEvent_PAUSED:
    return !toReceiver;
  default:
    return false;
  }
}
} // namespace

CFileTransferMgr::CFileTransferMgr(VREN_CServiceMgr *serviceMgr)
    : m_pServiceMgr(serviceMgr), m_iRoomWaiters(0), m_uHandleCounter(0), m_bShutdown(false), m_ullNextSerial(1),
      m_iEndingTransfers(0) {
  m_cIdle.initialize(true, true, nullptr);
}

#ifdef MARVANE_HANDHELD
CFileTransferMgr::CFileTransferMgr()
    : m_pServiceMgr(nullptr), m_iRoomWaiters(0), m_uHandleCounter(0), m_bShutdown(false), m_ullNextSerial(1),
      m_iEndingTransfers(0) {
  m_cIdle.initialize(true, true, nullptr);
  kReport.report(_T("default constructor"), LUM_VREN_NO_SERVICE_MANAGER, 0,
                 _T("default constructor should not be called"), LUM_ENotificationFlags_FATAL);
}
#endif

CFileTransferMgr::~CFileTransferMgr() { m_cCompressors.removeAll(); }

// ---- table ---------------------------------------------------------------------------------

CFileTransfer *CFileTransferMgr::transferAt(int index) const {
  return static_cast<CFileTransfer *>(m_cTransfers.at(index));
}

CFileTransfer *CFileTransferMgr::findTransfer(unsigned int handle, LUM_VREN_HUid huid, ELookup lookup) const {
  for (int i = 0; i < m_cTransfers.count(); ++i) {
    CFileTransfer *transfer = transferAt(i);
    if (transfer->getHandle() != handle)
      continue;
    if (transfer->getPeer() == huid || (lookup == ELookup_CONTROL && transfer->isReceiving()))
      return transfer;
  }
  return nullptr;
}

CFileTransfer *CFileTransferMgr::findBySerial(unsigned long long serial) const {
  for (int i = 0; i < m_cTransfers.count(); ++i) {
    if (transferAt(i)->getSerial() == serial)
      return transferAt(i);
  }
  return nullptr;
}

std::vector<unsigned long long> CFileTransferMgr::serialsOfHandle(unsigned int handle) const {
  std::vector<unsigned long long> serials;
  for (int i = 0; i < m_cTransfers.count(); ++i) {
    if (transferAt(i)->getHandle() == handle)
      serials.push_back(transferAt(i)->getSerial());
  }
  return serials;
}

std::vector<unsigned long long> CFileTransferMgr::serialsOfPeer(LUM_VREN_HUid huid) const {
  std::vector<unsigned long long> serials;
  for (int i = 0; i < m_cTransfers.count(); ++i) {
    if (transferAt(i)->getPeer() == huid)
      serials.push_back(transferAt(i)->getSerial());
  }
  return serials;
}

// The queue's places (a run of chunks and a few more) are the back-pressure on a peer's
// chunks: the delivering thread waits here while the transfer lags behind. It waits without the lock, so that the
// transfer (and everything else) can still reach the manager, and it looks the transfer
// up again after each wait, because the transfer may have ended meanwhile.
bool CFileTransferMgr::queueWhenRoom(Guard &guard, unsigned long long serial, LUM_CMessage *message,
                                     EWake wake) {
  struct Waiting {
    std::atomic<int> &count;
    explicit Waiting(std::atomic<int> &waiters) : count(waiters) { ++count; }
    ~Waiting() { --count; }
  } waiting(m_iRoomWaiters);
  auto spinEnd = std::chrono::steady_clock::now() + kRoomSpin;
  for (;;) {
    CFileTransfer *transfer = findBySerial(serial);
    if (transfer == nullptr) {
      delete message;
      return false;
    }
    // The peer's events keep their order: an acknowledgement held back goes first. The
    // transfer is looked up again after it (the lock may have been let go).
    if (transfer->hasHeldAck()) {
      queueHeldAck(guard, transfer);
      continue;
    }
    if (transfer->getOverflow().empty() && !transfer->qFull()) {
      // Every add to a transfer's queue happens under this lock, so there is room.
      if (wake == EWake_END_OF_RUN && transfer->qCount() < VREN_FT_ACK_INTERVAL)
        transfer->qAddMsgQuietly(message);
      else if (wake != EWake_NOW && LUM_CThread::deferWake(&CFileTransferMgr::wakeTransfer, this, serial))
        transfer->qAddMsgQuietly(message);
      else
        transfer->qAddMsg(message);
      return true;
    }
    if (transfer->isOwnThread()) {
      // The transfer itself (through a service callback) cannot wait for itself.
      transfer->getOverflow().push_back(message);
      return true;
    }
    // A busy transfer (writing out its file, say) usually has room again within moments:
    // look again for a while before sleeping, unless the processors are busy. The lock is
    // let go in between.
    // A transfer not yet woken for what this thread handed it would never make room.
    if (LUM_CThread::hasDeferredWakes()) {
      guard.unlock();
      LUM_CThread::wakeDeferred();
      guard.lock();
      continue;
    }
    if (std::chrono::steady_clock::now() < spinEnd && LUM_CThread::isSpinningWorthwhile()) {
      guard.unlock();
      if (!LUM_CThread::yieldWhileSpinning())
        spinEnd = std::chrono::steady_clock::now();
      guard.lock();
      continue;
    }
    // Messages handed over quietly wait for the end of their run; a full queue cannot wait.
    transfer->wakeReceiver();
    // The transfer's thread wakes this one when it has taken a message (onQueueSpace) or
    // as it ends (onTransferEnded).
    m_cRoom.wait(guard);
  }
}

bool CFileTransferMgr::queueHeldAck(Guard &guard, CFileTransfer *transfer) {
  transfer->setHeldAck(false);
  LUM_CMessage *sendMore = new LUM_CMessage();
  sendMore->pushByte(VREN_EFtEvent_SEND_MORE);
  return queueWhenRoom(guard, transfer->getSerial(), sendMore);
}

void CFileTransferMgr::continueSending(void *owner, unsigned long long serial) {
  CFileTransferMgr *manager = static_cast<CFileTransferMgr *>(owner);
  Guard guard(manager->m_cLock);
  CFileTransfer *transfer = manager->findBySerial(serial);
  // Queued meanwhile, with an event that followed it, or the transfer has ended.
  if (transfer == nullptr || !transfer->hasHeldAck())
    return;
  if (!transfer->borrow()) {
    // Its thread is awake: the acknowledgement waits in its queue as any event does.
    manager->queueHeldAck(guard, transfer);
    return;
  }
  transfer->setHeldAck(false);
  // The transfer cannot end while it is borrowed: its thread waits to take it back first.
  guard.unlock();
  bool wakeOwnThread = static_cast<CFTSend *>(transfer)->sendNextRun();
  guard.lock();
  transfer->giveBack(wakeOwnThread);
}

void CFileTransferMgr::wakeTransfer(void *owner, unsigned long long serial) {
  CFileTransferMgr *manager = static_cast<CFileTransferMgr *>(owner);
  // Under the lock: a transfer in the table is not deleted meanwhile.
  Guard guard(manager->m_cLock);
  CFileTransfer *transfer = manager->findBySerial(serial);
  if (transfer != nullptr)
    transfer->wakeReceiver();
}

bool CFileTransferMgr::queueEvent(Guard &guard, unsigned long long serial, unsigned char eventCode) {
  LUM_CMessage *message = new LUM_CMessage();
  message->pushByte(eventCode);
  return queueWhenRoom(guard, serial, message);
}

void CFileTransferMgr::queueToAll(Guard &guard, const std::vector<unsigned long long> &serials,
                                  const LUM_CMessage &message) {
  for (unsigned long long serial : serials)
    queueWhenRoom(guard, serial, new LUM_CMessage(message));
}

void CFileTransferMgr::onQueueSpace(CFileTransfer *transfer) {
  // Only the transfer's own thread fills its overflow, so it may look without the lock.
  // An adder counts itself before it looks at the queue: one that found it full is seen.
  // Adders that wait are woken once a run of chunks fits again, not for every message
  // taken: the transfer takes messages until its queue is empty before it sleeps, so it
  // comes to that point.
  if (transfer->getOverflow().empty() &&
      (m_iRoomWaiters.load() == 0 || transfer->qCount() > kWakeAddersAt))
    return;
  {
    // Taking the lock also orders this wake-up after a waiter's check of the queue.
    Guard guard(m_cLock);
    std::deque<LUM_CMessage *> &overflow = transfer->getOverflow();
    while (!overflow.empty() && !transfer->qFull()) {
      transfer->qAddMsg(overflow.front());
      overflow.pop_front();
    }
  }
  m_cRoom.notify_all();
}

void CFileTransferMgr::enterTransfer(CFileTransfer *transfer) {
  transfer->setSerial(m_ullNextSerial++);
  m_cTransfers.add(transfer);
  m_cIdle.reset();
  if (transfer->start() != 0) {
    m_cTransfers.removeObject(transfer, false);
    kReport.report(_T("enterTransfer"), 1, 1, _T("failed to start transfer thread"));
    delete transfer;
    setIdleWhenEmpty();
  }
}

void CFileTransferMgr::setIdleWhenEmpty() {
  if (m_cTransfers.empty() && m_cCompressors.getNumberOfElements() == 0 && m_iEndingTransfers == 0)
    m_cIdle.set();
}

int CFileTransferMgr::lentSenders() {
  Guard guard(m_cLock);
  int count = 0;
  for (int i = 0; i < m_cTransfers.count(); ++i)
    count += transferAt(i)->isLent() ? 1 : 0;
  return count;
}

bool CFileTransferMgr::isShuttingDown() {
  Guard guard(m_cLock);
  return m_bShutdown;
}

// ---- names ---------------------------------------------------------------------------------

bool CFileTransferMgr::isSafeRelativeName(const LUM_CString &name) {
  int length = name.strlen();
  if (length == 0 || length > kMaxRelativeName)
    return false;
  int start = 0;
  for (int i = 0; i <= length; ++i) {
    if (i < length && !isSeparator(name[i]))
      continue;
    if (!isSafePart(name, start, i))
      return false;
    start = i + 1;
  }
  return true;
}

// ---- offering ------------------------------------------------------------------------------

int CFileTransferMgr::sendFiles(LUM_VREN_EServiceIds source, LUM_VREN_EServiceIds destination,
                                const LUM_CString &offerText, LUM_CArray<LUM_VREN_HUid> &peers,
                                LUM_CArray<LUM_CString> &paths, bool compress, int tag, LUM_CMessage &attachedMessage,
                                unsigned int &handle) {
  {
    Guard guard(m_cLock);
    handle = m_uHandleCounter++;
  }
#ifdef MARVANE_HANDHELD
  compress = false;
#endif
  LUM_CMessage offer;
  offer.push(attachedMessage.data(), attachedMessage.size());
  offer.pushInt(tag);
  offer.pushByte(compress ? 1 : 0);
  offer.pushUnsigned(handle);

  LUM_CArray<VREN_TFtFileRecord> records;
  LUM_CArray<LUM_VREN_TFtFileInfo> items;
  for (int i = 0; i < paths.getNumberOfElements(); ++i) {
    LUM_VREN_TFtFileInfo item;
    item.m_cName = paths[i].getFileName();
    item.m_bIsFolder = LUM_CDir::testPathExists(paths[i]) == 0;
    int result = item.m_bIsFolder ? addFolderToFileList(paths[i], item.m_cName, records, i, item.m_uSize)
                                  : addFileToFileList(paths[i], item.m_cName, records, i, item.m_uSize);
    if (result != 0)
      return result;
    items.add(item);
  }
  for (int i = items.getNumberOfElements() - 1; i >= 0; --i) {
    offer.pushByte(items[i].m_bIsFolder ? 1 : 0);
    offer.pushUnsigned(items[i].m_uSize);
    offer.pushCString(items[i].m_cName);
  }
  offer.pushInt(items.getNumberOfElements());
  offer.pushCString(offerText);
  offer.pushByte((unsigned char)destination);
  offer.pushByte((unsigned char)source);
  offer.pushInt(VREN_FT_PROTOCOL_VERSION);
  offer.pushByte(VREN_SVM_FT_REQ);
  if (offer.error() != 0)
    return kReport.report(_T("sendFiles"), offer.error(), offer.error(), _T("Failed to push SVM_FT_REQ onto the msg"));
  // The offer travels as one message: one that no frame can carry would never reach the peer,
  // whose sender would wait for an answer that cannot come. Refused before anything starts.
  if (offer.size() > MAX_OFFER_SIZE)
    return kReport.report(_T("sendFiles"), LUM_VREN_MESSAGE_TOO_LARGE, 0,
                          LUM_CString(_T("offer too large for one frame: ")) + offer.size() + _T(" bytes, at most ") +
                              MAX_OFFER_SIZE);

  // Every transfer of the offer, and its compressor, is in place before any peer hears of
  // the offer: a transfer that ends at once (a quick refusal) then cannot leave a
  // compressor behind that nobody cancels, nor cancel one that others still need.
  std::vector<unsigned long long> serials;
  {
    Guard guard(m_cLock);
    for (int i = 0; i < peers.getNumberOfElements(); ++i) {
      CFTSend *send = new CFTSend(source, destination, handle, peers[i], records, compress, this);
      send->setPermissionTimeout(tag);
      serials.push_back(m_ullNextSerial); // the number enterTransfer gives it
      enterTransfer(send);
    }
#ifndef MARVANE_HANDHELD
    if (compress && !serialsOfHandle(handle).empty())
      startCompressor(records, handle);
#endif
  }
  for (int i = 0; i < peers.getNumberOfElements(); ++i) {
    LUM_CMessage copy(offer);
    const int sent = sendMsg(peers[i], LUM_VREN_EServiceIds_VREN_FTS, LUM_VREN_EServiceIds_VREN_FTS, copy);
    if (sent == 0)
      continue;
    // The peer never hears of the offer: its transfer ends as for a lost connection rather than
    // waiting for an answer.
    kReport.info(LUM_VREN_TRACE_OPERATIONS, _T("sendFiles"),
                 LUM_CString(_T("the offer could not be sent to the peer: ")) + sent);
    Guard guard(m_cLock);
    queueEvent(guard, serials[size_t(i)], VREN_EFtEvent_PEER_GONE);
  }
  return 0;
}

#ifndef MARVANE_HANDHELD
void CFileTransferMgr::startCompressor(const LUM_CArray<VREN_TFtFileRecord> &records, unsigned int handle) {
  CFTCompressor *compressor = new CFTCompressor(this, records, handle);
  m_cCompressors.add(compressor);
  m_cIdle.reset();
  if (compressor->start() != 0) {
    m_cCompressors.removeElementAt(m_cCompressors.getNumberOfElements() - 1);
    delete compressor;
    setIdleWhenEmpty();
    kReport.report(_T("sendFiles"), 1, 1, _T("failed to start compressor thread"));
  }
}
#endif

int CFileTransferMgr::addFileToFileList(const LUM_CString &path, const LUM_CString &name,
                                        LUM_CArray<VREN_TFtFileRecord> &records, int item, unsigned int &size) {
  LUM_CFile file;
  int result = file.openReadOnly(path);
  if (result != 0)
    return kReport.report(_T("addFileToFileList"), result, result, LUM_CString(_T("failed to open file: ")) + path);
  size = (unsigned int)file.getSize();
  file.close();
  VREN_TFtFileRecord record;
  record.m_cPath = path;
  record.m_cName = name;
  record.m_uSize = size;
  record.m_iItem = item;
  record.m_bIsFolder = false;
  records.add(record);
  return 0;
}

int CFileTransferMgr::addFolderToFileList(const LUM_CString &path, const LUM_CString &name,
                                          LUM_CArray<VREN_TFtFileRecord> &records, int item, unsigned int &total) {
  VREN_TFtFileRecord record;
  record.m_cPath = path;
  record.m_cName = name;
  record.m_iItem = item;
  record.m_bIsFolder = true;
  records.add(record);
  total = 0;
  LUM_CDir listing;
  LUM_SDirFileAttributes entry;
  bool found = false;
  int result = listing.findFirst(path + _T("/*"), entry, found);
  while (result == 0 && found) {
    if (entry.m_name != _T(".") && entry.m_name != _T("..")) {
      LUM_CString childPath = path + _T("/") + entry.m_name;
      LUM_CString childName = name + _T("\\") + entry.m_name;
      unsigned int size = 0;
      int childResult = entry.m_bDirectory ? addFolderToFileList(childPath, childName, records, item, size)
                                           : addFileToFileList(childPath, childName, records, item, size);
      if (childResult != 0) {
        listing.findClose();
        return childResult;
      }
      total += size;
    }
    result = listing.findNext(entry, found);
  }
  listing.findClose();
  return result;
}

// ---- controls ------------------------------------------------------------------------------

int CFileTransferMgr::sendFileControl(int, unsigned int handle, LUM_VREN_HUid huid, LUM_VREN_EFtControlCodes code,
                                      int &result) {
  result = 0;
  Guard guard(m_cLock);
  if (code == LUM_VREN_EFtControlCodes_CANCEL_PEER) {
    LUM_CMessage cancel;
    cancel.pushByte(VREN_EFtEvent_CANCEL);
    queueToAll(guard, serialsOfHandle(handle), cancel);
    return 0;
  }
  CFileTransfer *transfer = findTransfer(handle, huid, ELookup_CONTROL);
  if (transfer == nullptr) {
    kReport.info(LUM_VREN_TRACE_OPERATIONS, _T("sendFileControl"),
                 _T("the file transfer object referred to is not currently in use"));
    return LUM_VREN_NO_SUCH_TRANSFER;
  }
  return applyControl(guard, transfer, code, result);
}

int CFileTransferMgr::applyControl(Guard &guard, CFileTransfer *transfer, LUM_VREN_EFtControlCodes code,
                                   int &result) {
  bool receiving = transfer->isReceiving();
  unsigned long long serial = transfer->getSerial();
  switch (code) {
  case LUM_VREN_EFtControlCodes_CANCEL:
    queueEvent(guard, serial, VREN_EFtEvent_CANCEL);
    break;
  case LUM_VREN_EFtControlCodes_PERMISSION_TIMEOUT:
    if (receiving)
      queueEvent(guard, serial, VREN_EFtEvent_PERMISSION_TIMEOUT);
    break;
  case LUM_VREN_EFtControlCodes_ACCEPT:
    queueEvent(guard, serial, VREN_EFtEvent_ACCEPT);
    break;
  case LUM_VREN_EFtControlCodes_DENY:
    queueEvent(guard, serial, VREN_EFtEvent_DENY);
    break;
  case LUM_VREN_EFtControlCodes_ACCEPT_VIA_EMAIL:
    if (receiving)
      queueEvent(guard, serial, VREN_EFtEvent_ACCEPT_VIA_EMAIL);
    break;
  case LUM_VREN_EFtControlCodes_GET_PROGRESS:
    transfer->getPercentDone(result);
    break;
  case LUM_VREN_EFtControlCodes_HOLD:
    if (receiving)
      queueEvent(guard, serial, VREN_EFtEvent_HOLD);
    break;
  case LUM_VREN_EFtControlCodes_FILE_NOT_SAVED:
    // The service has dealt with the paused entry: the transfer goes on.
    if (receiving)
      queueEvent(guard, serial, VREN_EFtEvent_RESUME);
    break;
  case LUM_VREN_EFtControlCodes_FILE_SAVED:
    // The service could not store the paused entry: the transfer fails.
    if (receiving)
      queueEvent(guard, serial, VREN_EFtEvent_FILE_FAILED);
    break;
  default:
    break;
  }
  return 0;
}

void CFileTransferMgr::onUserStatusUpdate(LUM_VREN_EUserStatus status, LUM_VREN_HUid huid) {
  if (status != LUM_VREN_EUserStatus_GONE)
    return;
  Guard guard(m_cLock);
  for (unsigned long long serial : serialsOfPeer(huid)) {
    kReport.info(LUM_VREN_TRACE_OPERATIONS, _T("onUserStatusUpdate"),
                 _T("onUserStatusUpdate: user gone, aborting FT in progress"));
    queueEvent(guard, serial, VREN_EFtEvent_PEER_GONE);
  }
}

void CFileTransferMgr::shutdown() {
  {
    Guard guard(m_cLock);
    m_bShutdown = true;
    LUM_CMessage cancel;
    cancel.pushByte(VREN_EFtEvent_CANCEL);
    std::vector<unsigned long long> serials;
    for (int i = 0; i < m_cTransfers.count(); ++i)
      serials.push_back(transferAt(i)->getSerial());
    queueToAll(guard, serials, cancel);
  }
  m_cIdle.waitAndProcessMsgs(INFINITE);
}

// ---- peer messages -------------------------------------------------------------------------

int CFileTransferMgr::onReceiveMessage(LUM_VREN_HUid huid, LUM_CMessage &message, bool peerAuthenticated) {
  Guard guard(m_cLock);
  if (m_bShutdown)
    return 0;
  unsigned char kind = 0;
  if (!VREN_popFtByte(message, kind))
    return 0;
  if (kind == VREN_SVM_FT_REQ)
    return receiveOffer(huid, message, peerAuthenticated, guard);
  if (kind == VREN_SVM_FT_TRANSFER)
    return receiveTransferMessage(huid, message, guard);
  return 0;
}

int CFileTransferMgr::receiveOffer(LUM_VREN_HUid huid, LUM_CMessage &message, bool peerAuthenticated, Guard &guard) {
  unsigned int handle = m_uHandleCounter++;
  kReport.info(LUM_VREN_TRACE_FILE_TRANSFER, _T("onReceiveMessage"), _T("processing file transfer request"));
  int version = message.popInt();
  unsigned char source = 0, destination = 0;
  VREN_popFtByte(message, source);
  VREN_popFtByte(message, destination);
  LUM_CString text;
  message.popCString(text);
  int count = message.popInt();
  LUM_CArray<LUM_VREN_TFtFileInfo> items;
  bool itemsOk = message.error() == 0;
  for (int i = 0; itemsOk && i < count; ++i) {
    LUM_VREN_TFtFileInfo item;
    itemsOk = popItem(message, item);
    if (itemsOk)
      items.add(item);
  }
  unsigned int senderHandle = message.popUnsigned();
  unsigned char compress = 0;
  bool compressOk = VREN_popFtByte(message, compress);
  int tag = message.popInt();
  if (message.error() != 0 || !itemsOk || !compressOk) {
    int code = message.error() != 0 ? message.error() : 240;
    return kReport.report(_T("onReceiveMessage"), code, code, _T("failed to pop off of pcMsg"));
  }
  // An offer names what the service will store: every item is one plain name.
  bool namesOk = count > 0;
  for (int i = 0; namesOk && i < items.getNumberOfElements(); ++i) {
    const LUM_CString &name = items[i].m_cName;
    namesOk = isSafeRelativeName(name) && name.strpbrk(_T("\\/")) < 0;
  }
  if (!namesOk) {
    kReport.report(_T("onReceiveMessage"), 0, 0,
                   _T("refused file transfer request: no items or an item name that is not a plain name"));
    guard.unlock();
    refuseOffer(huid, senderHandle);
    guard.lock();
    return 0;
  }
  if (!hasRoomForOffer(huid)) {
    kReport.info(LUM_VREN_TRACE_OPERATIONS, _T("onReceiveMessage"),
                 _T("denied file transfer request: too many incoming transfers"));
    guard.unlock();
    denyOffer(huid, senderHandle, handle);
    guard.lock();
    return 0;
  }
  enterTransfer(new CFTReceive(version, source, destination, senderHandle, handle, huid, peerAuthenticated, text,
                               items, compress == 1, tag, message, this));
  return 0;
}

void CFileTransferMgr::refuseOffer(LUM_VREN_HUid huid, unsigned int senderHandle) {
  LUM_CMessage reply;
  reply.pushByte(VREN_EFtEvent_PEER_ERROR);
  reply.pushUnsigned(senderHandle);
  reply.pushByte(VREN_SVM_FT_TRANSFER);
  sendMsg(huid, LUM_VREN_EServiceIds_VREN_FTS, LUM_VREN_EServiceIds_VREN_FTS, reply);
}

bool CFileTransferMgr::hasRoomForOffer(LUM_VREN_HUid huid) const {
  int ofPeer = 0, all = 0;
  for (int i = 0; i < m_cTransfers.count(); ++i) {
    const CFileTransfer *transfer = transferAt(i);
    if (!transfer->isReceiving())
      continue;
    ++all;
    if (transfer->getPeer() == huid)
      ++ofPeer;
  }
  return ofPeer < MAX_RECEIVING_PER_PEER && all < MAX_RECEIVING;
}

// The sender's transfer hears what a receiving transfer says when its service denies: the
// offer arrived (under a handle no transfer holds), then DENY. Its service hears DENIED.
void CFileTransferMgr::denyOffer(LUM_VREN_HUid huid, unsigned int senderHandle, unsigned int handle) {
  LUM_CMessage arrived;
  arrived.pushInt(VREN_FT_PROTOCOL_VERSION);
  arrived.pushUnsigned(handle);
  arrived.pushByte(0);
  arrived.pushByte(VREN_EFtEvent_REQUEST_RECEIVED);
  arrived.pushUnsigned(senderHandle);
  arrived.pushByte(VREN_SVM_FT_TRANSFER);
  sendMsg(huid, LUM_VREN_EServiceIds_VREN_FTS, LUM_VREN_EServiceIds_VREN_FTS, arrived);
  LUM_CMessage deny;
  deny.pushByte(VREN_EFtEvent_DENY);
  deny.pushUnsigned(senderHandle);
  deny.pushByte(VREN_SVM_FT_TRANSFER);
  sendMsg(huid, LUM_VREN_EServiceIds_VREN_FTS, LUM_VREN_EServiceIds_VREN_FTS, deny);
}

int CFileTransferMgr::receiveTransferMessage(LUM_VREN_HUid huid, LUM_CMessage &message, Guard &guard) {
  unsigned int handle = message.popUnsigned();
  if (message.error() != 0)
    return kReport.report(_T("onReceiveMessage"), message.error(), message.error(),
                          _T("failed to pop off the ftHandle"));
  CFileTransfer *transfer = findTransfer(handle, huid, ELookup_WIRE);
  if (transfer != nullptr && !isPeerEvent(transfer->isReceiving(), message)) {
    kReport.report(_T("onReceiveMessage"), 0, 0, _T("dropped an FT event that only this device may give"));
    return 0;
  }
  if (transfer == nullptr) {
    if (VREN_CReporter::tracing(LUM_VREN_TRACE_OPERATIONS))
      kReport.info(LUM_VREN_TRACE_OPERATIONS, _T("onReceiveMessage"),
                   LUM_CString(_T("ignoring FT message because incoming FT handle (")) + handle + _T(") was invalid"));
    return 0;
  }
  // A sender asleep until this acknowledgement is borrowed by this thread once it has let go
  // of the socket, and sends its next run from there: its own thread sleeps on.
  if (!transfer->isReceiving() && transfer->isLent() && !transfer->hasHeldAck() &&
      message.data()[message.size() - 1] == VREN_EFtEvent_SEND_MORE && transfer->getOverflow().empty() &&
      LUM_CThread::deferWork(&CFileTransferMgr::continueSending, this, transfer->getSerial())) {
    transfer->setHeldAck(true);
    return 0;
  }
  // The body moves to the queue: a chunk is not copied on its way to the transfer.
  LUM_CMessage *event = new LUM_CMessage();
  event->takeBody(message);
  // The sender sends nothing more until the chunk that asks for it is acknowledged. While
  // the transfer keeps up (the chunk enters its queue at once), the acknowledgement goes
  // out as the chunk is handed over, rather than after the transfer's thread has woken and
  // taken it: the next run of chunks is on its way while this one is written. A transfer
  // that lags (a full queue) answers itself once it has taken the chunk, as always, so what
  // it has not taken stays within one run of chunks and its queue.
  unsigned char *flag =
      transfer->isReceiving() ? static_cast<CFTReceive *>(transfer)->acknowledgementFlag(*event) : nullptr;
  // A set flag ends the sender's run of chunks.
  bool endsRun = flag != nullptr && *flag != 0;
  bool answerNow = endsRun && !transfer->qFull() && transfer->getOverflow().empty();
  LUM_CMessage sendMore;
  if (answerNow) {
    *flag = 0;
    sendMore.pushByte(VREN_EFtEvent_SEND_MORE);
    transfer->addressToPeer(sendMore);
  }
  // A run's chunks wake the transfer once, with its last chunk (at a file's end, whose last
  // chunk does not ask, the end of the entry that follows wakes it). A chunk of a peer whose
  // chunks never ask wakes it once for all the chunks of the same read from the socket.
  bool chunk = event->size() > 0 && event->data()[event->size() - 1] == VREN_EFtEvent_DATA;
  EWake wake = !chunk ? EWake_NOW : flag != nullptr && !endsRun ? EWake_END_OF_RUN : EWake_END_OF_BATCH;
  queueWhenRoom(guard, transfer->getSerial(), event, wake);
  if (answerNow) {
    guard.unlock();
    sendMsg(huid, LUM_VREN_EServiceIds_VREN_FTS, LUM_VREN_EServiceIds_VREN_FTS, sendMore);
    guard.lock();
  }
  return 0;
}

// ---- ends ----------------------------------------------------------------------------------

void CFileTransferMgr::onTransferEnded(CFileTransfer *transfer) {
  bool last = false;
  {
    Guard guard(m_cLock);
    if (m_cTransfers.find(transfer) < 0)
      return;
    m_cTransfers.removeObject(transfer, false);
    ++m_iEndingTransfers;
    last = serialsOfHandle(transfer->getHandle()).empty();
#ifndef MARVANE_HANDHELD
    for (int i = 0; last && i < m_cCompressors.getNumberOfElements(); ++i) {
      CFTCompressor *compressor = m_cCompressors[i];
      if (compressor->getHandle() != transfer->getHandle())
        continue;
      // Its queue has one place: a full one already holds the CANCEL.
      if (!compressor->qFull()) {
        LUM_CMessage *cancel = new LUM_CMessage();
        cancel->pushByte(VREN_EFtEvent_CANCEL);
        compressor->qAddMsg(cancel);
      }
      break;
    }
#endif
  }
  // The service hears CLOSED without the manager's lock, so that it may call back freely;
  // the idle event is set only afterwards, so shutdown cannot finish under this call.
  if (last) {
    int answer = 0;
    notifySvcFileTransferStatus(transfer->getLocalServiceId(), transfer->getHandle(), transfer->getPeer(),
                                transfer->isReceiving(), -1, LUM_CString(), LUM_CString(), false,
                                LUM_VREN_EFtStatus_CLOSED, 1.0f, answer);
  }
  Guard guard(m_cLock);
  --m_iEndingTransfers;
  setIdleWhenEmpty();
  m_cRoom.notify_all();
}

void CFileTransferMgr::onCompressorEnded(CFTCompressor *compressor) {
  Guard guard(m_cLock);
  for (int i = 0; i < m_cCompressors.getNumberOfElements(); ++i) {
    if (m_cCompressors[i] == compressor) {
      m_cCompressors.removeElementAt(i);
      break;
    }
  }
  setIdleWhenEmpty();
}

void CFileTransferMgr::notifyCompressed(unsigned int handle, const LUM_CString &path) {
  LUM_CMessage message;
  message.pushCString(path);
  message.pushByte(VREN_EFtEvent_COMPRESSED);
  Guard guard(m_cLock);
  queueToAll(guard, serialsOfHandle(handle), message);
}

void CFileTransferMgr::notifyCompressionFailed(unsigned int handle) {
  LUM_CMessage message;
  message.pushByte(VREN_EFtEvent_FILE_FAILED);
  Guard guard(m_cLock);
  queueToAll(guard, serialsOfHandle(handle), message);
}

// ---- the service manager -------------------------------------------------------------------

int CFileTransferMgr::sendMsg(LUM_VREN_HUid huid, int source, int destination, LUM_CMessage &message) {
  return m_pServiceMgr->sendMsg(huid, (LUM_VREN_EServiceIds)destination, (LUM_VREN_EServiceIds)source, message);
}

int CFileTransferMgr::notifySvcFileTransferRequest(int serviceId, unsigned int handle, LUM_VREN_HUid huid,
                                                   bool peerAuthenticated, const LUM_CString &offerText,
                                                   LUM_CArray<LUM_VREN_TFtFileInfo> &items, bool compress, int tag,
                                                   LUM_CMessage &attachedMessage) {
  m_pServiceMgr->onFileTransferRequest(serviceId, handle, huid, peerAuthenticated, offerText, items, compress, tag,
                                       attachedMessage);
  return 0;
}

int CFileTransferMgr::notifySvcFileTransferStatus(int serviceId, unsigned int handle, LUM_VREN_HUid huid,
                                                  bool receiving, int item, const LUM_CString &name,
                                                  const LUM_CString &path, bool isFolder, LUM_VREN_EFtStatus status,
                                                  float fraction, int &answer) {
  answer = 0;
  m_pServiceMgr->onFileTransferStatus(serviceId, handle, huid, receiving, item, name, path, isFolder, status, fraction,
                                      answer);
  return 0;
}
