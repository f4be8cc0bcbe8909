// Ordered list of LUM_CObject pointers. An object stands in a list at most once; every
// removal says whether the object is destroyed. Out-of-range indices give null or do
// nothing: callers walk lists whose length other threads may change under their lock.
#pragma once

#include "LUM_CObject.h"

class LUM_CObjectList : public LUM_CObject {
public:
  LUM_CObjectList();
  LUM_CObjectList(const LUM_CObjectList &) = delete;
  LUM_CObjectList &operator=(const LUM_CObjectList &) = delete;
  // Destroys none of the objects it still holds.
  virtual ~LUM_CObjectList();

  int count() const { return m_count; }
  bool empty() const { return m_count == 0; }
  LUM_CObject *at(int index) const;
  LUM_CObject *operator[](int index) const { return at(index); }
  // First and last object (not past-the-end); null when empty.
  LUM_CObject *begin() const;
  LUM_CObject *end() const;
  // Index of object, searching from the end; -1 when absent.
  int find(const LUM_CObject *object) const;

  int add(LUM_CObject *object);
  int insertAt(int index, LUM_CObject *object);
  int insertBefore(const LUM_CObject *reference, LUM_CObject *object);
  int insertAfter(const LUM_CObject *reference, LUM_CObject *object);

  void removeAt(int index, bool destroy);
  void removeObject(LUM_CObject *object, bool destroy);
  void removeFirst(bool destroy);
  void removeLast(bool destroy);
  void removeAll(bool destroy);

  void set(int index, LUM_CObject *object);

  LUM_CObject *getNextObject(const LUM_CObject *object) const;
  LUM_CObject *getPrevObject(const LUM_CObject *object) const;

protected:
  static constexpr int kCapacityStep = 100;

  LUM_CObject **m_ppTable;
  int m_capacity;
  int m_count;

private:
  void makeRoom();
  // The list itself does not lock; users that share a list guard it with their own lock.
  void lock() {}
  void unlock() {}
};
