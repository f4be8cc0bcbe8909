// Collections: arrays, lists and maps by template, and the named ones of strings,
// pointers and numbers. POSITION walks lists and maps.
#pragma once

#include "afx.h"

#include <algorithm>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <vector>

// Keeps arrays in a std::vector, lists in a std::list and maps in a std::map behind the class
// layer's collection interface. POSITION is an opaque pointer that really holds the address of a
// list entry or map association, with null for the end; a walk starts at a head, tail or start
// position and each step moves the caller's position on before returning. Indexes and positions
// are mostly used unchecked, so callers keep them valid. The named classes at the end only fix the
// template arguments.
struct __POSITION {};
typedef __POSITION *POSITION;

template <class TYPE, class ARG_TYPE = const TYPE &> class CArray : public CObject {
public:
  INT_PTR GetSize() const { return INT_PTR(v_.size()); }
  INT_PTR GetCount() const { return INT_PTR(v_.size()); }
  INT_PTR GetUpperBound() const { return INT_PTR(v_.size()) - 1; }
  BOOL IsEmpty() const { return v_.empty(); }
  // n must not be negative, since it is cast to size_t. Growing adds value-initialized elements
  // (zero for numbers and pointers), shrinking drops the tail; the second argument has no effect.
  void SetSize(INT_PTR n, INT_PTR = -1) { v_.resize(size_t(n)); }
  void RemoveAll() { v_.clear(); }
  // Returns a copy, unlike ElementAt and operator[], whose references stop being valid once the
  // array reallocates.
  TYPE GetAt(INT_PTR i) const { return v_[size_t(i)]; }
  void SetAt(INT_PTR i, ARG_TYPE e) { v_[size_t(i)] = e; }
  TYPE &ElementAt(INT_PTR i) { return v_[size_t(i)]; }
  TYPE &operator[](INT_PTR i) { return v_[size_t(i)]; }
  const TYPE &operator[](INT_PTR i) const { return v_[size_t(i)]; }
  TYPE *GetData() { return v_.data(); }
  void SetAtGrow(INT_PTR i, ARG_TYPE e) {
    // Storing at index 5 in an array of 2 makes the size 6, with elements 2 to 4
    // value-initialized.
    if (size_t(i) >= v_.size()) v_.resize(size_t(i) + 1);
    v_[size_t(i)] = e;
  }
  INT_PTR Add(ARG_TYPE e) {
    v_.push_back(e);
    return INT_PTR(v_.size()) - 1;
  }
  INT_PTR Append(const CArray &o) {
    // The old size is also the index of the first appended element, which is the result.
    INT_PTR at = GetSize();
    v_.insert(v_.end(), o.v_.begin(), o.v_.end());
    return at;
  }
  void Copy(const CArray &o) { v_ = o.v_; }
  void InsertAt(INT_PTR i, ARG_TYPE e, INT_PTR n = 1) {
    // A place past the end is padded first: inserting one element at 5 in an array of 2 pads to 5
    // and ends with 6.
    if (size_t(i) > v_.size()) v_.resize(size_t(i));
    v_.insert(v_.begin() + i, size_t(n), e);
  }
  // The whole range i to i + n - 1 must exist: i = 1, n = 2 on five elements leaves three.
  void RemoveAt(INT_PTR i, INT_PTR n = 1) { v_.erase(v_.begin() + i, v_.begin() + i + n); }

private:
  std::vector<TYPE> v_;
};

template <class TYPE, class ARG_TYPE = const TYPE &> class CList : public CObject {
public:
  CList() = default;
  // Copying goes entry by entry because a plain copy of l_ would leave each self iterator pointing
  // into the other list.
  CList(const CList &other) : CObject() { copyFrom(other); }
  CList &operator=(const CList &other) {
    if (this != &other) {
      // Every position taken from this list before the assignment is invalid from here on.
      l_.clear();
      copyFrom(other);
    }
    return *this;
  }
  INT_PTR GetCount() const { return INT_PTR(l_.size()); }
  INT_PTR GetSize() const { return INT_PTR(l_.size()); }
  BOOL IsEmpty() const { return l_.empty(); }
  // The list must not be empty here, nor for GetTail, RemoveHead and RemoveTail; test IsEmpty
  // first.
  TYPE &GetHead() { return l_.front().value; }
  TYPE &GetTail() { return l_.back().value; }
  POSITION AddHead(ARG_TYPE e) { return place(l_.insert(l_.begin(), Entry{TYPE(e), It()})); }
  POSITION AddTail(ARG_TYPE e) { return place(l_.insert(l_.end(), Entry{TYPE(e), It()})); }
  TYPE RemoveHead() {
    TYPE e = l_.front().value;
    l_.pop_front();
    return e;
  }
  TYPE RemoveTail() {
    TYPE e = l_.back().value;
    l_.pop_back();
    return e;
  }
  void RemoveAll() { l_.clear(); }
  POSITION GetHeadPosition() const { return l_.empty() ? nullptr : pos(l_.front()); }
  POSITION GetTailPosition() const { return l_.empty() ? nullptr : pos(l_.back()); }
  // p must not be null. It already names the following entry on return, so the entry just read can
  // be removed through a saved copy of the old position.
  TYPE &GetNext(POSITION &p) {
    It it = iter(p);
    TYPE &e = it->value;
    ++it;
    p = it == l_.end() ? nullptr : pos(*it);
    return e;
  }
  TYPE &GetPrev(POSITION &p) {
    It it = iter(p);
    TYPE &e = it->value;
    p = it == l_.begin() ? nullptr : pos(*std::prev(it));
    return e;
  }
  TYPE &GetAt(POSITION p) { return iter(p)->value; }
  void SetAt(POSITION p, ARG_TYPE e) { iter(p)->value = e; }
  void RemoveAt(POSITION p) { l_.erase(iter(p)); }
  // A null position inserts at the head; for InsertAfter it means the tail.
  POSITION InsertBefore(POSITION p, ARG_TYPE e) {
    return place(l_.insert(p ? iter(p) : l_.begin(), Entry{TYPE(e), It()}));
  }
  POSITION InsertAfter(POSITION p, ARG_TYPE e) {
    return place(l_.insert(p ? std::next(iter(p)) : l_.end(), Entry{TYPE(e), It()}));
  }
  POSITION Find(ARG_TYPE e, POSITION after = nullptr) const {
    // The search starts behind after, so passing the last hit finds the next one: in A B A the
    // second call reaches the third entry.
    CIt it = after ? std::next(CIt(iter(after))) : l_.begin();
    for (; it != l_.end(); ++it)
      if (it->value == e) return pos(*it);
    return nullptr;
  }
  POSITION FindIndex(INT_PTR i) const {
    if (i < 0 || size_t(i) >= l_.size()) return nullptr;
    // Walks from the head, so the cost grows with i.
    return pos(*std::next(l_.begin(), i));
  }

private:
  // Each entry holds its own place in the list, so a position leads to it at once and a
  // walk by positions stays linear; list nodes never move, so a position stays good until
  // its entry is removed.
  struct Entry {
    TYPE value;
    typename std::list<Entry>::iterator self;
  };
  typedef typename std::list<Entry>::const_iterator CIt;
  typedef typename std::list<Entry>::iterator It;
  static POSITION pos(const Entry &e) { return reinterpret_cast<POSITION>(const_cast<Entry *>(&e)); }
  static It iter(POSITION p) { return reinterpret_cast<Entry *>(p)->self; }
  static POSITION place(It it) {
    // self can only be set once the entry is in the list; until then pos would give a position
    // that iter cannot follow.
    it->self = it;
    return pos(*it);
  }
  void copyFrom(const CList &other) {
    for (const Entry &e : other.l_)
      place(l_.insert(l_.end(), Entry{e.value, It()}));
  }
  std::list<Entry> l_;
};

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE> class CMap : public CObject {
public:
  INT_PTR GetCount() const { return INT_PTR(m_.size()); }
  INT_PTR GetSize() const { return INT_PTR(m_.size()); }
  BOOL IsEmpty() const { return m_.empty(); }
  BOOL Lookup(ARG_KEY k, VALUE &v) const {
    auto it = m_.find(k);
    if (it == m_.end()) return FALSE;
    // v is written only on a hit, so a default put there by the caller survives a miss.
    v = it->second;
    return TRUE;
  }
  // A missing key is added with a value-initialized value, so use Lookup to test for a key without
  // changing the map.
  VALUE &operator[](ARG_KEY k) { return m_[k]; }
  void SetAt(ARG_KEY k, ARG_VALUE v) { m_[k] = v; }
  BOOL RemoveKey(ARG_KEY k) { return m_.erase(k) != 0; }
  void RemoveAll() { m_.clear(); }
  POSITION GetStartPosition() const { return m_.empty() ? nullptr : pos(*m_.begin()); }
  void GetNextAssoc(POSITION &p, KEY &k, VALUE &v) const {
    // The search by key costs logarithmic time, and the walk runs in key order, not in order of
    // insertion. p is moved on before returning, so the caller may remove k during the walk.
    auto it = m_.find(reinterpret_cast<const Pair *>(p)->first);
    k = it->first;
    v = it->second;
    ++it;
    p = it == m_.end() ? nullptr : pos(*it);
  }

private:
  // A position is the address of an association: map nodes never move, and its key finds
  // the next one without walking from the start.
  typedef typename std::map<KEY, VALUE>::value_type Pair;
  static POSITION pos(const Pair &pair) { return reinterpret_cast<POSITION>(const_cast<Pair *>(&pair)); }
  std::map<KEY, VALUE> m_;
};

// Elements are passed as LPCTSTR but stored as CString, so the array keeps its own text.
class CStringArray : public CArray<CString, LPCTSTR> {};
class CPtrArray : public CArray<void *, void *> {};
// Holds bare pointers: RemoveAll and the destructor drop them without deleting the objects.
class CObArray : public CArray<CObject *, CObject *> {};
class CDWordArray : public CArray<DWORD, DWORD> {};
class CUIntArray : public CArray<UINT, UINT> {};
class CWordArray : public CArray<WORD, WORD> {};
class CByteArray : public CArray<BYTE, BYTE> {};
class CStringList : public CList<CString, LPCTSTR> {};
class CPtrList : public CList<void *, void *> {};
class CObList : public CList<CObject *, CObject *> {};
class CMapStringToPtr : public CMap<CString, LPCTSTR, void *, void *> {};
class CMapStringToString : public CMap<CString, LPCTSTR, CString, LPCTSTR> {};
class CMapPtrToPtr : public CMap<void *, void *, void *, void *> {};
class CMapWordToPtr : public CMap<WORD, WORD, void *, void *> {};
