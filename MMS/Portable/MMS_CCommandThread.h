// A worker that takes commands from its queue one at a time, in order, until a stop command
// that waits behind the earlier ones. A command is a message whose last pushed value is the
// command byte; the derived worker reads the rest.
#pragma once

#include "LUM_CThreadMessageQueue.h"
#include "NEB_CEvent.h"

#include <atomic>

class MMS_CCommandThread : public LUM_CThreadMessageQueue {
public:
  static const unsigned char STOP_COMMAND = 0;
  static const int QUEUE_CAPACITY = 100;

  int startThread();
  // Queues the stop behind earlier commands and waits until the thread has ended.
  void stopThread();

  void onTimeSlice() override;
  void onAbortedTimeSlice() override;

protected:
  MMS_CCommandThread();
  // A derived worker's destructor calls this while its own members still exist.
  void stopAndWait();
  virtual void onCommand(unsigned char command, LUM_CMessage &message) = 0;
  // On the thread, after its last command.
  virtual void onStopped() {}

private:
  NEB_CEvent m_cStopped;
  std::atomic<bool> m_bRunning{false};
};
