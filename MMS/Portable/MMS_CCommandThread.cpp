/*
 * Blocks on the queue, pops the command byte and hands the message to onCommand; a stop command
 * leaves the loop, after which onStopped runs and the stop event releases stopThread.
 */
#include "MMS_CCommandThread.h"

#include "LUM_CMessage.h"

#include <memory>

MMS_CCommandThread::MMS_CCommandThread() : LUM_CThreadMessageQueue(QUEUE_CAPACITY) {
  m_cStopped.initialize(false, false, nullptr);
}

int MMS_CCommandThread::startThread() {
  if (m_bRunning.exchange(true))
    return 0;
  waitForExit(INFINITE); // a previous run must have ended
  m_cStopped.reset();
  int result = start();
  if (result != 0)
    m_bRunning = false;
  return result;
}

void MMS_CCommandThread::stopThread() {
  if (!m_bRunning.load())
    return;
  auto *message = new LUM_CMessage();
  message->pushByte(STOP_COMMAND);
  qAddMsg(message);
  m_cStopped.waitAndProcessMsgs(INFINITE);
  m_bRunning = false;
}

void MMS_CCommandThread::stopAndWait() {
  stopThread();
  waitForExit(INFINITE);
}

void MMS_CCommandThread::onTimeSlice() {
  for (;;) {
    LUM_CMessage *raw = nullptr;
    if (qGetMsg(raw, INFINITE) != 0 || raw == nullptr)
      continue;
    // Owns the message from here, so it is freed on the stop path too.
    std::unique_ptr<LUM_CMessage> message(raw);
    unsigned char command = message->popByte();
    if (command == STOP_COMMAND) {
      abortThread();
      return;
    }
    onCommand(command, *message);
  }
}

void MMS_CCommandThread::onAbortedTimeSlice() {
  // Comes before the event, so this work is finished when stopThread returns.
  onStopped();
  m_cStopped.set();
}
