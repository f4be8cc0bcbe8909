// Collections: arrays, lists and maps by template, and the named ones of strings,
// pointers and numbers. POSITION walks lists and maps.
#pragma once

#include <algorithm>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <vector>

struct __POSITION {};
typedef __POSITION *POSITION;

template <class TYPE, class ARG_TYPE = const TYPE &> class CArray : public CObject {
public:
  INT_PTR GetSize() const { return INT_PTR(v_.size()); }
  INT_PTR GetCount() const { return INT_PTR(v_.size()); }
  INT_PTR GetUpperBound() const { return INT_PTR(v_.size()) - 1; }
  BOOL IsEmpty() const { return v_.empty(); }
  void SetSize(INT_PTR n, INT_PTR = -1) { v_.resize(size_t(n)); }
  void RemoveAll() { v_.clear(); }
  TYPE GetAt(INT_PTR i) const { return v_[size_t(i)]; }
  void SetAt(INT_PTR i, ARG_TYPE e) { v_[size_t(i)] = e; }
  TYPE &ElementAt(INT_PTR i) { return v_[size_t(i)]; }
  TYPE &operator[](INT_PTR i) { return v_[size_t(i)]; }
  const TYPE &operator[](INT_PTR i) const { return v_[size_t(i)]; }
  TYPE *GetData() { return v_.data(); }
  void SetAtGrow(INT_PTR i, ARG_TYPE e) {
    if (size_t(i) >= v_.size()) v_.resize(size_t(i) + 1);
    v_[size_t(i)] = e;
  }
  INT_PTR Add(ARG_TYPE e) {
    v_.push_back(e);
    return INT_PTR(v_.size()) - 1;
  }
  INT_PTR Append(const CArray &o) {
    INT_PTR at = GetSize();
    v_.insert(v_.end(), o.v_.begin(), o.v_.end());
    return at;
  }
  void Copy(const CArray &o) { v_ = o.v_; }
  void InsertAt(INT_PTR i, ARG_TYPE e, INT_PTR n = 1) {
    if (size_t(i) > v_.size()) v_.resize(size_t(i));
    v_.insert(v_.begin() + i, size_t(n), e);
  }
  void RemoveAt(INT_PTR i, INT_PTR n = 1) { v_.erase(v_.begin() + i, v_.begin() + i + n); }

private:
  std::vector<TYPE> v_;
};

template <class TYPE, class ARG_TYPE = const TYPE &> class CList : public CObject {
public:
  INT_PTR GetCount() const { return INT_PTR(l_.size()); }
  INT_PTR GetSize() const { return INT_PTR(l_.size()); }
  BOOL IsEmpty() const { return l_.empty(); }
  TYPE &GetHead() { return l_.front(); }
  TYPE &GetTail() { return l_.back(); }
  POSITION AddHead(ARG_TYPE e) {
    l_.push_front(e);
    return pos(l_.begin());
  }
  POSITION AddTail(ARG_TYPE e) {
    l_.push_back(e);
    return pos(std::prev(l_.end()));
  }
  TYPE RemoveHead() {
    TYPE e = l_.front();
    l_.pop_front();
    return e;
  }
  TYPE RemoveTail() {
    TYPE e = l_.back();
    l_.pop_back();
    return e;
  }
  void RemoveAll() { l_.clear(); }
  POSITION GetHeadPosition() const { return l_.empty() ? nullptr : pos(l_.begin()); }
  POSITION GetTailPosition() const { return l_.empty() ? nullptr : pos(std::prev(l_.end())); }
  TYPE &GetNext(POSITION &p) {
    auto it = iter(p);
    TYPE &e = *it;
    ++it;
    p = it == l_.end() ? nullptr : pos(it);
    return e;
  }
  TYPE &GetPrev(POSITION &p) {
    auto it = iter(p);
    TYPE &e = *it;
    p = it == l_.begin() ? nullptr : pos(std::prev(it));
    return e;
  }
  TYPE &GetAt(POSITION p) { return *iter(p); }
  void SetAt(POSITION p, ARG_TYPE e) { *iter(p) = e; }
  void RemoveAt(POSITION p) { l_.erase(iter(p)); }
  POSITION InsertBefore(POSITION p, ARG_TYPE e) { return pos(l_.insert(p ? iter(p) : l_.begin(), e)); }
  POSITION InsertAfter(POSITION p, ARG_TYPE e) { return pos(l_.insert(p ? std::next(iter(p)) : l_.end(), e)); }
  POSITION Find(ARG_TYPE e, POSITION after = nullptr) const {
    auto it = after ? std::next(citer(after)) : l_.begin();
    for (; it != l_.end(); ++it)
      if (*it == e) return pos(it);
    return nullptr;
  }
  POSITION FindIndex(INT_PTR i) const {
    if (i < 0 || size_t(i) >= l_.size()) return nullptr;
    return pos(std::next(l_.begin(), i));
  }

private:
  // a position is the address of a node's element: list nodes never move
  typedef typename std::list<TYPE>::const_iterator CIt;
  typedef typename std::list<TYPE>::iterator It;
  POSITION pos(CIt it) const { return reinterpret_cast<POSITION>(const_cast<TYPE *>(&*it)); }
  CIt citer(POSITION p) const {
    for (auto it = l_.begin(); it != l_.end(); ++it)
      if (&*it == reinterpret_cast<const TYPE *>(p)) return it;
    return l_.end();
  }
  It iter(POSITION p) {
    for (auto it = l_.begin(); it != l_.end(); ++it)
      if (&*it == reinterpret_cast<TYPE *>(p)) return it;
    return l_.end();
  }
  std::list<TYPE> l_;
};

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE> class CMap : public CObject {
public:
  INT_PTR GetCount() const { return INT_PTR(m_.size()); }
  INT_PTR GetSize() const { return INT_PTR(m_.size()); }
  BOOL IsEmpty() const { return m_.empty(); }
  BOOL Lookup(ARG_KEY k, VALUE &v) const {
    auto it = m_.find(k);
    if (it == m_.end()) return FALSE;
    v = it->second;
    return TRUE;
  }
  VALUE &operator[](ARG_KEY k) { return m_[k]; }
  void SetAt(ARG_KEY k, ARG_VALUE v) { m_[k] = v; }
  BOOL RemoveKey(ARG_KEY k) { return m_.erase(k) != 0; }
  void RemoveAll() { m_.clear(); }
  POSITION GetStartPosition() const { return m_.empty() ? nullptr : pos(0); }
  void GetNextAssoc(POSITION &p, KEY &k, VALUE &v) const {
    size_t i = size_t(reinterpret_cast<uintptr_t>(p)) - 1;
    auto it = std::next(m_.begin(), long(i));
    k = it->first;
    v = it->second;
    p = i + 1 < m_.size() ? pos(i + 1) : nullptr;
  }

private:
  static POSITION pos(size_t i) { return reinterpret_cast<POSITION>(uintptr_t(i + 1)); }
  std::map<KEY, VALUE> m_;
};

class CStringArray : public CArray<CString, LPCTSTR> {};
class CPtrArray : public CArray<void *, void *> {};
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
