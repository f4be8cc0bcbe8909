/*
 * An eventfd that interrupts waits. set() makes it readable, and it stays so for every poll on it
 * until clear() reads the counter back to zero.
 */
#include "NEB_CWakeEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

NEB_CWakeEvent::NEB_CWakeEvent() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

NEB_CWakeEvent::~NEB_CWakeEvent() {
  if (m_fd >= 0)
    close(m_fd);
}

void NEB_CWakeEvent::set() {
  if (m_fd >= 0)
    (void)eventfd_write(m_fd, 1);
}

void NEB_CWakeEvent::clear() {
  eventfd_t value;
  if (m_fd >= 0)
    (void)eventfd_read(m_fd, &value);
}

// Returns true if the event was set, false once the time is over. It doesn't clear the event, so
// later sleeps return at once.
bool NEB_CWakeEvent::sleep(int milliseconds) const {
  if (m_fd < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return false;
  }
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd wake = {m_fd, POLLIN, 0};
    // Polls even with no time left, so an event already set is still noticed.
    int ready = poll(&wake, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (ready > 0)
      return true;
    if (ready == 0 || (ready < 0 && errno != EINTR))
      return false;
  }
}
