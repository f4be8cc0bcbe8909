// The class layer's base: objects with run-time class information, the string class in
// the build's width (UTF-8 narrow, UTF-16 wide), exceptions and the collections.
#pragma once

#include "tchar.h"
#include "win32_res.h"
#include "win32_string.h"
#include "win32_types.h"

#include <cstdarg>
#include <string>

// Gives classes a run-time identity and provides the string they share. Each class that uses the
// macros owns one static CRuntimeClass record, linked to its base's record, and overrides
// GetRuntimeClass so that an object reached through a CObject pointer still answers with its own
// class. A class needs the DECLARE macro in its body and the matching IMPLEMENT macro in one
// source file. CString wraps a standard string and turns null pointers into empty text in its
// plain conversions, joins and equality tests.
class CObject;

// The IMPLEMENT macros fill this record by position, so the order of the fields must not change
// without them.
struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  CRuntimeClass *m_pBaseClass;
  // Null for classes set up with IMPLEMENT_DYNAMIC, which cannot be created from their record
  // alone.
  CObject *(*m_pfnCreateObject)();
  BOOL IsDerivedFrom(const CRuntimeClass *base) const;
  CObject *CreateObject() const;
};

class CObject {
public:
  virtual ~CObject() = default;
  virtual CRuntimeClass *GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass *cls) const;
  static CRuntimeClass classCObject;

protected:
  CObject() = default;
};

// Pastes the name onto "class": RUNTIME_CLASS(CObject) becomes &CObject::classCObject, so the
// argument must be a bare, unqualified class name.
#define RUNTIME_CLASS(c) (&c::class##c)
// Leaves the access at public, so members that follow it in the class need their own specifier to
// be private or protected.
#define DECLARE_DYNAMIC(c)                        \
public:                                           \
  static CRuntimeClass class##c;                  \
  CRuntimeClass *GetRuntimeClass() const override;
#define DECLARE_DYNCREATE(c) \
  DECLARE_DYNAMIC(c)         \
  static CObject *CreateObject();
// The record holds only constants and addresses, so it is ready before any constructor of a static
// object runs, whichever source file the base's record is in.
#define IMPLEMENT_DYNAMIC(c, base)                                                 \
  CRuntimeClass c::class##c = {#c, int(sizeof(c)), RUNTIME_CLASS(base), nullptr}; \
  CRuntimeClass *c::GetRuntimeClass() const { return RUNTIME_CLASS(c); }
// Needs a default constructor; the new object comes from the heap and belongs to whoever asked for
// it.
#define IMPLEMENT_DYNCREATE(c, base)                                                    \
  CObject *c::CreateObject() { return new c; }                                          \
  CRuntimeClass c::class##c = {#c, int(sizeof(c)), RUNTIME_CLASS(base), c::CreateObject}; \
  CRuntimeClass *c::GetRuntimeClass() const { return RUNTIME_CLASS(c); }

// Exceptions the layer throws: a refused data exchange (after its message) is one.
class CException : public CObject {
public:
  // Only for an exception made with new; the virtual destructor of CObject lets it be called
  // through a base pointer.
  void Delete() { delete this; }
};
class CUserException : public CException {};
class CMemoryException : public CException {};
[[noreturn]] void AfxThrowUserException();

// The string: TCHAR characters; narrow text is UTF-8, wide text UTF-16.
class CString {
public:
  typedef std::basic_string<TCHAR> Base;
  CString() = default;
  CString(const CString &) = default;
  CString(CString &&) = default;
  CString(LPCTSTR s) : s_(s ? s : TEXT("")) {}
  // A negative count gives an empty string; otherwise n characters are read from s, past any
  // terminator among them.
  CString(LPCTSTR s, int n) : s_(s, size_t(n < 0 ? 0 : n)) {}
  CString(TCHAR c, int n = 1) : s_(size_t(n < 0 ? 0 : n), c) {}
  CString(const Base &s) : s_(s) {}
  CString &operator=(const CString &) = default;
  CString &operator=(CString &&) = default;
  CString &operator=(LPCTSTR s) {
    s_ = s ? s : TEXT("");
    return *this;
  }
  CString &operator=(TCHAR c) {
    s_.assign(1, c);
    return *this;
  }

  // Counts TCHAR units, not letters: "é" in its one-code-point form is 2 in the narrow UTF-8 build
  // and 1 in the wide one.
  int GetLength() const { return int(s_.size()); }
  BOOL IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  // The index is not checked, here or in SetAt and operator[]; the caller keeps it from 0 to
  // GetLength() - 1.
  TCHAR GetAt(int i) const { return s_[size_t(i)]; }
  void SetAt(int i, TCHAR c) { s_[size_t(i)] = c; }
  TCHAR operator[](int i) const { return s_[size_t(i)]; }
  // The pointer belongs to this string and may go stale once the string is changed or destroyed.
  operator LPCTSTR() const { return s_.c_str(); }
  LPCTSTR GetString() const { return s_.c_str(); }
  const Base &str() const { return s_; }

  CString &operator+=(const CString &o) {
    s_ += o.s_;
    return *this;
  }
  CString &operator+=(LPCTSTR o) {
    if (o) s_ += o;
    return *this;
  }
  CString &operator+=(TCHAR c) {
    s_ += c;
    return *this;
  }
  friend CString operator+(const CString &a, const CString &b) { return CString(a.s_ + b.s_); }
  friend CString operator+(const CString &a, LPCTSTR b) { return CString(a.s_ + (b ? b : TEXT(""))); }
  friend CString operator+(LPCTSTR a, const CString &b) { return CString(Base(a ? a : TEXT("")) + b.s_); }
  friend CString operator+(const CString &a, TCHAR b) { return CString(a.s_ + b); }
  friend bool operator==(const CString &a, const CString &b) { return a.s_ == b.s_; }
  // Null equals the empty string, in line with the constructor that makes null empty.
  friend bool operator==(const CString &a, LPCTSTR b) { return a.s_ == (b ? b : TEXT("")); }
  friend bool operator!=(const CString &a, const CString &b) { return a.s_ != b.s_; }
  friend bool operator!=(const CString &a, LPCTSTR b) { return !(a == b); }
  // Orders by the values of the units, not by language or case: "Z" comes before "a".
  friend bool operator<(const CString &a, const CString &b) { return a.s_ < b.s_; }

  int Compare(LPCTSTR o) const;
  int CompareNoCase(LPCTSTR o) const;
  CString Left(int n) const;
  CString Right(int n) const;
  CString Mid(int first) const;
  CString Mid(int first, int n) const;
  int Find(TCHAR c, int start = 0) const;
  int Find(LPCTSTR sub, int start = 0) const;
  int ReverseFind(TCHAR c) const;
  int FindOneOf(LPCTSTR set) const;
  CString &MakeUpper();
  CString &MakeLower();
  CString &MakeReverse();
  CString &Trim();
  CString &TrimLeft(LPCTSTR set = nullptr);
  CString &TrimRight(LPCTSTR set = nullptr);
  int Replace(TCHAR from, TCHAR to);
  int Replace(LPCTSTR from, LPCTSTR to);
  int Remove(TCHAR c);
  int Insert(int at, TCHAR c);
  int Insert(int at, LPCTSTR s);
  int Delete(int at, int n = 1);
  CString SpanIncluding(LPCTSTR set) const;
  CString SpanExcluding(LPCTSTR set) const;
  CString Tokenize(LPCTSTR delims, int &start) const;
  void Format(LPCTSTR format, ...);
  void FormatV(LPCTSTR format, va_list args);
  void AppendFormat(LPCTSTR format, ...);
  BOOL LoadString(UINT id);
  // A buffer of at least n characters (and the terminator) to write into;
  // ReleaseBuffer(-1) takes the length up to the first terminator.
  LPTSTR GetBuffer(int n = 0);
  LPTSTR GetBufferSetLength(int n);
  void ReleaseBuffer(int n = -1);

private:
  // The only state; a copied CString has its own characters, so changing one leaves the other
  // alone.
  Base s_;
};

#include "afxcoll.h"
