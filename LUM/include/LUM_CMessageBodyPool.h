// Keeps the storage of a few message bodies of one size for reuse. A socket's worker makes a
// body for every frame it reads and another thread releases it once it has taken the
// contents (a file's chunks, thousands a second): given back here, a body is used again for
// the next frame instead of going back to the heap, where a release in another thread than
// the allocation meets the heap's locks and gives its memory back to the system, which the
// next frame then takes again page by page.
#pragma once

#include "LUM_CMessage.h"

#include <mutex>

class LUM_CMessageBodyPool {
public:
  // Bodies whose storage holds between these many bytes are kept, up to KEPT_BODIES of
  // them: a file transfer's chunks with their frames, for the runs in its queue and those
  // waiting to be written.
  static constexpr uint32_t SMALLEST_BODY = 4096;
  static constexpr uint32_t LARGEST_BODY = 16384;
  static constexpr int KEPT_BODIES = 128;

  static LUM_CMessageBodyPool &instance();

  // Gives the empty message a kept body with room for bytes, or new storage for them.
  void take(LUM_CMessage &message, uint32_t bytes);
  // Keeps the body's storage when it is of the size kept and there is room; the body (a
  // message's, or one taken from a message) is left empty then.
  void giveBack(LUM_CArrayTpl<unsigned char> &body);

  // Bodies kept now (tests).
  int keptCount();

  LUM_CMessageBodyPool() = default;
  LUM_CMessageBodyPool(const LUM_CMessageBodyPool &) = delete;
  LUM_CMessageBodyPool &operator=(const LUM_CMessageBodyPool &) = delete;

private:
  static bool isKeptSize(uint32_t capacity) { return capacity >= SMALLEST_BODY && capacity <= LARGEST_BODY; }

  // Guards the kept bodies.
  std::mutex m_cLock;
  LUM_CArrayTpl<unsigned char> m_cKept[KEPT_BODIES];
  int m_iKeptCount = 0;
};
