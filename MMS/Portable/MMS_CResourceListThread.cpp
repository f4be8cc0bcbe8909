#include "MMS_CResourceListThread.h"

#include "LUM_MMS_CResourceMgr.h"

#include "LUM_CMessage.h"

#include <memory>

MMS_CResourceListThread::MMS_CResourceListThread(LUM_MMS_CResourceMgr *manager)
    : LUM_CThreadMessageQueue(QUEUE_CAPACITY), m_pManager(manager) {
  m_cStopped.initialize(false, false, nullptr);
}

MMS_CResourceListThread::~MMS_CResourceListThread() {
  stopThread();
  waitForExit(INFINITE);
}

int MMS_CResourceListThread::startThread() {
  if (m_bRunning.exchange(true))
    return 0;
  waitForExit(INFINITE); // a previous run must have ended
  m_cStopped.reset();
  int result = start();
  if (result != 0)
    m_bRunning = false;
  return result;
}

void MMS_CResourceListThread::stopThread() {
  if (!m_bRunning.load())
    return;
  auto *message = new LUM_CMessage();
  message->pushByte(STOP);
  qAddMsg(message);
  m_cStopped.waitAndProcessMsgs(INFINITE);
  m_bRunning = false;
}

void MMS_CResourceListThread::onTimeSlice() {
  for (;;) {
    LUM_CMessage *raw = nullptr;
    if (qGetMsg(raw, INFINITE) != 0 || raw == nullptr)
      continue;
    std::unique_ptr<LUM_CMessage> message(raw);
    unsigned char command = message->popByte();
    if (command == STOP) {
      abortThread();
      return;
    }
    LUM_VREN_HUid huid = message->popUnsigned();
    switch (command) {
    case RESOURCES:
      m_pManager->onResourceMessage(huid, *message);
      break;
    case PEER_GONE:
      m_pManager->onPeerGone(huid);
      break;
    case PEER_ARRIVED:
      m_pManager->sendResourceList(huid);
      break;
    default: // IPsec status: nothing waits for it here
      break;
    }
  }
}

void MMS_CResourceListThread::onAbortedTimeSlice() { m_cStopped.set(); }
