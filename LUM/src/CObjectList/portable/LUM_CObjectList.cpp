#include "LUM_CObjectList.h"

#include <cstring>

LUM_CObjectList::LUM_CObjectList() : m_ppTable(nullptr), m_capacity(0), m_count(0) {}

LUM_CObjectList::~LUM_CObjectList() {
  removeAll(false);
  delete[] m_ppTable;
}

LUM_CObject *LUM_CObjectList::at(int index) const {
  if (index < 0 || index >= m_count)
    return nullptr;
  return m_ppTable[index];
}

LUM_CObject *LUM_CObjectList::begin() const { return at(0); }

LUM_CObject *LUM_CObjectList::end() const { return at(m_count - 1); }

int LUM_CObjectList::find(const LUM_CObject *object) const {
  for (int i = m_count - 1; i >= 0; --i)
    if (m_ppTable[i] == object)
      return i;
  return -1;
}

int LUM_CObjectList::add(LUM_CObject *object) { return insertAt(m_count, object); }

// The table grows in steps of 100 and never shrinks; new slots are zero-filled.
void LUM_CObjectList::makeRoom() {
  if (m_count + 1 < m_capacity)
    return;
  int capacity = ((m_count + 1) / kCapacityStep + 1) * kCapacityStep;
  LUM_CObject **table = new LUM_CObject *[capacity]();
  if (m_count > 0)
    std::memcpy(table, m_ppTable, sizeof(LUM_CObject *) * static_cast<size_t>(m_count));
  delete[] m_ppTable;
  m_ppTable = table;
  m_capacity = capacity;
}

int LUM_CObjectList::insertAt(int index, LUM_CObject *object) {
  lock();
  makeRoom();
  // An object already in the list moves instead of appearing twice; it ends up at index.
  int existing = find(object);
  if (existing >= 0) {
    if (existing == index) {
      unlock();
      return index;
    }
    removeAt(existing, false);
  }
  if (index < 0)
    index = 0;
  if (index > m_count)
    index = m_count;
  std::memmove(m_ppTable + index + 1, m_ppTable + index, sizeof(LUM_CObject *) * static_cast<size_t>(m_count - index));
  m_ppTable[index] = object;
  ++m_count;
  unlock();
  return index;
}

// Places object next to reference; an object that moves is taken out first, so that it
// lands beside the reference wherever it stood. Returns the reference's index as found.
int LUM_CObjectList::insertBefore(const LUM_CObject *reference, LUM_CObject *object) {
  int found = find(reference);
  if (found < 0 || reference == object)
    return found;
  removeObject(object, false);
  insertAt(find(reference), object);
  return found;
}

int LUM_CObjectList::insertAfter(const LUM_CObject *reference, LUM_CObject *object) {
  int found = find(reference);
  if (found < 0 || reference == object)
    return found;
  removeObject(object, false);
  insertAt(find(reference) + 1, object);
  return found;
}

void LUM_CObjectList::removeAt(int index, bool destroy) {
  if (index < 0 || index >= m_count)
    return;
  lock();
  LUM_CObject *object = m_ppTable[index];
  std::memmove(m_ppTable + index, m_ppTable + index + 1,
               sizeof(LUM_CObject *) * static_cast<size_t>(m_count - index - 1));
  --m_count;
  m_ppTable[m_count] = nullptr;
  unlock();
  // Destroyed after the list is consistent again: a destructor may look at the list.
  if (destroy)
    delete object;
}

void LUM_CObjectList::removeObject(LUM_CObject *object, bool destroy) {
  int index = find(object);
  if (index >= 0)
    removeAt(index, destroy);
}

void LUM_CObjectList::removeFirst(bool destroy) { removeAt(0, destroy); }

void LUM_CObjectList::removeLast(bool destroy) { removeAt(m_count - 1, destroy); }

void LUM_CObjectList::removeAll(bool destroy) {
  while (m_count > 0)
    removeLast(destroy);
}

void LUM_CObjectList::set(int index, LUM_CObject *object) {
  if (index < 0 || index >= m_count)
    return;
  m_ppTable[index] = object;
}

LUM_CObject *LUM_CObjectList::getNextObject(const LUM_CObject *object) const {
  int index = find(object);
  return index < 0 ? nullptr : at(index + 1);
}

LUM_CObject *LUM_CObjectList::getPrevObject(const LUM_CObject *object) const {
  int index = find(object);
  return index < 0 ? nullptr : at(index - 1);
}
