/*
 * Hands out the clock that timed work reads: an installed one when the atomic pointer is set,
 * otherwise a single system clock that passes straight through to LUM_CTime and the message queue.
 */
#include "MMS_IClock.h"

#include <atomic>

namespace {
class SystemClock : public MMS_IClock {
public:
  LUM_CTime now() override { return LUM_CTime::GetCurrentTime(); }
  int waitForMessage(LUM_CThreadMessageQueue &queue, LUM_CMessage *&message, DWORD milliseconds) override {
    return queue.qGetMsg(message, milliseconds);
  }
};

std::atomic<MMS_IClock *> s_installed{nullptr};
} // namespace

MMS_IClock *MMS_IClock::system() {
  static SystemClock clock;
  return &clock;
}

// Only the pointer is kept, so the installed clock must outlive every object that fetched it.
void MMS_IClock::install(MMS_IClock *clock) { s_installed.store(clock); }

MMS_IClock *MMS_IClock::get() {
  MMS_IClock *installed = s_installed.load();
  return installed != nullptr ? installed : system();
}
