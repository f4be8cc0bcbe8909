/*
 * Appends at the back and takes from the front; a refused note is destroyed with the parameter
 * that owns it.
 */
#include "IMS_CNoteQueue.h"

bool IMS_CNoteQueue::append(std::unique_ptr<LUM_IMS_CQueuedMessage> note) {
  if (m_notes.size() >= LIMIT)
    return false;
  m_notes.push_back(std::move(note));
  return true;
}

std::unique_ptr<LUM_IMS_CQueuedMessage> IMS_CNoteQueue::takeFront() {
  if (m_notes.empty())
    return nullptr;
  std::unique_ptr<LUM_IMS_CQueuedMessage> note = std::move(m_notes.front());
  m_notes.pop_front();
  return note;
}
