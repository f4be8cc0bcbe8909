// The wake-up signal of one probe: stop and shutdown set it, and every wait of the probe
// thread (its sleep, its wait on a socket) ends when it is set. Closing a descriptor does
// not wake a thread blocked on it on Linux, so this is how a blocked probe is stopped.
#pragma once

class NEB_CWakeEvent {
public:
  NEB_CWakeEvent();
  ~NEB_CWakeEvent();
  NEB_CWakeEvent(const NEB_CWakeEvent &) = delete;
  NEB_CWakeEvent &operator=(const NEB_CWakeEvent &) = delete;

  void set();
  void clear();
  // The descriptor that reads as ready while the event is set (-1 when it could not be made).
  int handle() const { return m_fd; }
  // Sleeps the time unless the event is or becomes set; true when woken.
  bool sleep(int milliseconds) const;

private:
  int m_fd;
};
