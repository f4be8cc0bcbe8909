#include "LUM_CMessageBodyPool.h"

LUM_CMessageBodyPool &LUM_CMessageBodyPool::instance() {
  // Never destroyed: workers may still read frames while the process ends.
  static LUM_CMessageBodyPool *pool = new LUM_CMessageBodyPool();
  return *pool;
}

void LUM_CMessageBodyPool::take(LUM_CMessage &message, uint32_t bytes) {
  if (message.getCapacity() == 0 && isKeptSize(bytes)) {
    std::lock_guard<std::mutex> guard(m_cLock);
    // The last body given back is the likeliest still in the processor's cache.
    if (m_iKeptCount > 0 && m_cKept[m_iKeptCount - 1].getCapacity() >= bytes)
      message.swapStorage(m_cKept[--m_iKeptCount]);
  }
  message.clear();
  message.reserve(bytes);
}

void LUM_CMessageBodyPool::giveBack(LUM_CArrayTpl<unsigned char> &body) {
  if (!isKeptSize(body.getCapacity()))
    return;
  std::lock_guard<std::mutex> guard(m_cLock);
  if (m_iKeptCount == KEPT_BODIES)
    return;
  LUM_CArrayTpl<unsigned char> &kept = m_cKept[m_iKeptCount++];
  kept.swapStorage(body);
  kept.clear();
}

int LUM_CMessageBodyPool::keptCount() {
  std::lock_guard<std::mutex> guard(m_cLock);
  return m_iKeptCount;
}
