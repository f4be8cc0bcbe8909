// The received notes, oldest first. A peer could otherwise fill the device's memory with notes
// the user never reads, so the queue holds at most LIMIT notes and refuses the rest.
#pragma once

#include "LUM_IMS_CQueuedMessage.h"

#include <deque>
#include <memory>

class IMS_CNoteQueue {
public:
  static constexpr size_t LIMIT = 1000;

  // False (and the note dropped) when the queue is full.
  bool append(std::unique_ptr<LUM_IMS_CQueuedMessage> note);
  bool isEmpty() const { return m_notes.empty(); }
  size_t size() const { return m_notes.size(); }
  // Null when empty.
  const LUM_IMS_CQueuedMessage *front() const { return m_notes.empty() ? nullptr : m_notes.front().get(); }
  std::unique_ptr<LUM_IMS_CQueuedMessage> takeFront();
  void clear() { m_notes.clear(); }

private:
  std::deque<std::unique_ptr<LUM_IMS_CQueuedMessage>> m_notes;
};
