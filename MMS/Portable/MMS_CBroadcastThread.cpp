/*
 * Runs one loop that waits on its message queue until the next tick is due, serving save and stop
 * messages as they arrive. Other threads only post: requestSave guards each type with a pending
 * flag, and stopThread waits for an event the thread sets on its way out. Owner and saver come
 * from outside and are read through atomics; without an owner a tick only counts.
 */
#include "MMS_CBroadcastThread.h"

#include "LUM_CError.h"
#include "LUM_CMessage.h"
#include "LUM_CSystem.h"
#include "LUM_CTimeSpan.h"

namespace {
const TCHAR kFile[] = _T("MMS/Portable/MMS_CBroadcastThread");
const TCHAR kClass[] = _T("MMS_CBroadcastThread");
// A save per transaction type and the stop request fit at once.
const int kQueueCapacity = MMS_CBroadcastThread::TRANSACTION_TYPES + 1;

void trace(const TCHAR *method, const LUM_CString &text) {
  if ((LUM_CError::getCumulativeTraceMask() & LUM_MMS_TRACE_PEERS) != 0)
    LUM_CError::m_pcErrorHandlerGlb->trace(LUM_MMS_TRACE_PEERS, 2, kFile, __LINE__, kClass, method, text);
}
} // namespace

MMS_CBroadcastThread::MMS_CBroadcastThread() : LUM_CThreadMessageQueue(kQueueCapacity), m_pClock(MMS_IClock::get()) {
  m_cStopped.initialize(false, false, nullptr);
  for (auto &pending : m_bSavePending)
    pending = false;
}

MMS_CBroadcastThread::~MMS_CBroadcastThread() {
  stopThread();
  waitForExit(INFINITE);
}

void MMS_CBroadcastThread::setOwner(MMS_IBroadcastOwner *owner, MMS_IHistorySaver *saver) {
  m_pOwner = owner;
  m_pSaver = saver;
}

int MMS_CBroadcastThread::startThread() {
  if (m_bRunning.exchange(true))
    return 0;
  // The previous run must have ended before the same thread object starts again.
  waitForExit(INFINITE);
  // A signal left from the last run would let the next stopThread return at once.
  m_cStopped.reset();
  int result = start();
  if (result != 0)
    m_bRunning = false;
  return result;
}

int MMS_CBroadcastThread::stopThread() {
  if (!m_bRunning.load())
    return 0;
  auto *message = new LUM_CMessage();
  message->pushUnsigned(CODE_STOP);
  qAddMsg(message);
  int result = m_cStopped.waitAndProcessMsgs(INFINITE);
  m_bRunning = false;
  return result;
}

void MMS_CBroadcastThread::requestSave(LUM_MMS_ETransactionType type) {
  int index = static_cast<int>(type);
  // The exchange tests and sets the flag in one step, so of two simultaneous callers one posts.
  if (index < 0 || index >= TRANSACTION_TYPES || m_bSavePending[index].exchange(true))
    return;
  // The type goes in first and the code on top, since handle pops the code before the type.
  auto *message = new LUM_CMessage();
  message->pushByte(static_cast<unsigned char>(index));
  message->pushUnsigned(CODE_SAVE);
  qAddMsg(message);
}

void MMS_CBroadcastThread::handle(LUM_CMessage &message, bool &stop) {
  unsigned int code = message.popUnsigned();
  if (code == CODE_STOP) {
    abortThread();
    stop = true;
  } else if (code == CODE_SAVE) {
    int index = message.popByte();
    if (index >= TRANSACTION_TYPES)
      return;
    // Cleared first: a transaction logged during the save asks for the next one.
    m_bSavePending[index] = false;
    if (MMS_IHistorySaver *saver = m_pSaver.load())
      saver->saveHistory(static_cast<LUM_MMS_ETransactionType>(index));
  }
}

void MMS_CBroadcastThread::tick() {
  // The first tick counts as 1, so peers are re-added from tick 2 (30 s) and members saved from
  // tick 4 (60 s).
  unsigned int ticks = ++m_uTicks;
  MMS_IBroadcastOwner *owner = m_pOwner.load();
  if (owner == nullptr)
    return;
  if ((LUM_CError::getCumulativeTraceMask() & LUM_MMS_TRACE_PEERS) != 0)
    trace(_T("onTimeSlice"), LUM_CString(_T("MMS:Start broadcasting, system memory usage=")) +
                                 LUM_CSystem::getMemoryPercentUsage() + _T("%"));
  owner->refreshIPAddress();
  owner->broadcastIAmHere();
  trace(_T("onTimeSlice"), _T("MMS:End broadcasting"));
  if (ticks % 2 == 0 && owner->isRemoteConnectEnabled())
    owner->addRemotePeersFromList();
  if (ticks % 4 == 0) {
    owner->commitMembers();
    cleanUpAuthentications();
  }
}

void MMS_CBroadcastThread::onTimeSlice() {
  // Deals with expired authentications at the start, without waiting a minute for tick 4.
  if (m_pOwner.load() != nullptr)
    cleanUpAuthentications();
  const LUM_CTimeSpan period(0, 0, 0, TICK_SECONDS, 0);
  LUM_CTime nextTick = m_pClock->now() + period;
  bool stop = false;
  while (!stop) {
    LUM_CTime now = m_pClock->now();
    if (nextTick > now) {
      LUM_CMessage *message = nullptr;
      // Intervals are 100 ns long, so dividing by 10000 gives milliseconds: a full period of
      // 150,000,000 becomes 15,000.
      DWORD wait = static_cast<DWORD>((nextTick - now).GetTotalIntervals() / 10000);
      m_pClock->waitForMessage(*this, message, wait);
      if (message != nullptr) {
        handle(*message, stop);
        delete message;
      }
      continue;
    }
    // Counted from now, not from the missed due time, so after a long save one tick runs instead
    // of a burst.
    nextTick = now + period;
    tick();
  }
}

void MMS_CBroadcastThread::onAbortedTimeSlice() {
  m_uTicks = 0;
  // Set last, because stopThread may return as soon as this is signalled.
  m_cStopped.set();
}

void MMS_CBroadcastThread::cleanUpAuthentications() {
  MMS_IBroadcastOwner *owner = m_pOwner.load();
  if (owner == nullptr)
    return;
  int expiry = owner->getAuthenticationExpiry();
  if (expiry <= 0)
    return;
  LUM_CTime now = m_pClock->now();
  LUM_CString today = now.GetDateString();
  if (owner->getLastAuthCleanupTime() == today)
    return;
  // Today counts as the first day: with an expiry of 7 on the 20th this gives the 14th, cut back
  // below to local midnight.
  LUM_CTime cutOff = now - LUM_CTimeSpan(static_cast<unsigned short>(expiry - 1), 0, 0, 0, 0);
  SYSTEMTIME local;
  cutOff.GetLocalTime(local);
  local.wHour = local.wMinute = local.wSecond = local.wMilliseconds = 0;
  cutOff.SetLocalTime(local);
  owner->removeCertsAndSignatures(cutOff);
  owner->setLastAuthCleanupTime(today);
}
