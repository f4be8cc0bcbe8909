// Run-time class information and the string class.
#include "afxwin.h"

#include <algorithm>
#include <cctype>
#include <vector>

// Implements run-time class checks and CString, whose text lives in the standard string s_.
// IsKindOf follows the base pointers from an object's class up to this root, whose base is null.
// Cutting, searching and inserting clamp or reject positions before they reach the standard
// string, which throws on a bad one, and failed searches return -1. Format and AppendFormat share
// FormatV, while the buffer methods lend out s_ itself, so a caller that writes there must settle
// the length with ReleaseBuffer.
CRuntimeClass CObject::classCObject = {"CObject", int(sizeof(CObject)), nullptr, nullptr};
CRuntimeClass *CObject::GetRuntimeClass() const { return &classCObject; }

// A class counts as derived from itself, since the walk starts at this.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass *base) const {
  for (const CRuntimeClass *c = this; c; c = c->m_pBaseClass)
    if (c == base) return TRUE;
  return FALSE;
}
CObject *CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

BOOL CObject::IsKindOf(const CRuntimeClass *cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

// The static type decides which handler matches: catch CException *, as a handler for
// CUserException * would not see this throw.
void AfxThrowUserException() { throw static_cast<CException *>(new CUserException); }

namespace {
typedef CString::Base Str;

bool inSet(TCHAR c, LPCTSTR set) {
  // A null set means white space. The Span methods and Tokenize test for null themselves, so there
  // it matches nothing.
  if (!set) return c == ' ' || c == '\t' || c == '\r' || c == '\n';
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}
// Only ASCII changes case. A negative char turns into a large unsigned value and is left alone,
// which keeps the bytes of multibyte characters intact and out of toupper.
TCHAR up(TCHAR c) { return unsigned(c) < 128 ? TCHAR(toupper(int(c))) : c; }
TCHAR low(TCHAR c) { return unsigned(c) < 128 ? TCHAR(tolower(int(c))) : c; }
} // namespace

int CString::Compare(LPCTSTR o) const { return s_.compare(o ? o : TEXT("")); }
int CString::CompareNoCase(LPCTSTR o) const { return lstrcmpi(s_.c_str(), o ? o : TEXT("")); }
CString CString::Left(int n) const { return CString(s_.substr(0, size_t(std::clamp(n, 0, GetLength())))); }
CString CString::Right(int n) const {
  n = std::clamp(n, 0, GetLength());
  return CString(s_.substr(s_.size() - size_t(n)));
}
CString CString::Mid(int first) const { return Mid(first, GetLength()); }
CString CString::Mid(int first, int n) const {
  // For "report.txt", Mid(7, 10) clamps the count to 3 and gives "txt"; Mid(20, 5) clamps the
  // start to 10 and gives an empty string.
  first = std::clamp(first, 0, GetLength());
  n = std::clamp(n, 0, GetLength() - first);
  return CString(s_.substr(size_t(first), size_t(n)));
}
int CString::Find(TCHAR c, int start) const {
  if (start < 0 || start > GetLength()) return -1;
  size_t p = s_.find(c, size_t(start));
  return p == Str::npos ? -1 : int(p);
}
int CString::Find(LPCTSTR sub, int start) const {
  if (!sub || start < 0 || start > GetLength()) return -1;
  size_t p = s_.find(sub, size_t(start));
  return p == Str::npos ? -1 : int(p);
}
int CString::ReverseFind(TCHAR c) const {
  size_t p = s_.rfind(c);
  return p == Str::npos ? -1 : int(p);
}
int CString::FindOneOf(LPCTSTR set) const {
  size_t p = s_.find_first_of(set ? set : TEXT(""));
  return p == Str::npos ? -1 : int(p);
}
CString &CString::MakeUpper() {
  for (TCHAR &c : s_) c = up(c);
  return *this;
}
CString &CString::MakeLower() {
  for (TCHAR &c : s_) c = low(c);
  return *this;
}
CString &CString::MakeReverse() {
  std::reverse(s_.begin(), s_.end());
  return *this;
}
CString &CString::Trim() { return TrimLeft().TrimRight(); }
CString &CString::TrimLeft(LPCTSTR set) {
  size_t i = 0;
  while (i < s_.size() && inSet(s_[i], set)) ++i;
  s_.erase(0, i);
  return *this;
}
CString &CString::TrimRight(LPCTSTR set) {
  while (!s_.empty() && inSet(s_.back(), set)) s_.pop_back();
  return *this;
}
int CString::Replace(TCHAR from, TCHAR to) {
  int n = 0;
  for (TCHAR &c : s_)
    if (c == from) {
      c = to;
      ++n;
    }
  return n;
}
int CString::Replace(LPCTSTR from, LPCTSTR to) {
  // An empty pattern would match at every position and the loop would not end.
  if (!from || !*from) return 0;
  // Copied first, because either argument may point into s_, which the loop rewrites.
  Str f(from), t(to ? to : TEXT(""));
  int n = 0;
  // The search resumes after the inserted text, so replacing "a" with "aa" in "aba" stops at
  // "aabaa" with a count of 2.
  for (size_t p = s_.find(f); p != Str::npos; p = s_.find(f, p + t.size())) {
    s_.replace(p, f.size(), t);
    ++n;
  }
  return n;
}
int CString::Remove(TCHAR c) {
  size_t before = s_.size();
  s_.erase(std::remove(s_.begin(), s_.end(), c), s_.end());
  return int(before - s_.size());
}
int CString::Insert(int at, TCHAR c) {
  s_.insert(size_t(std::clamp(at, 0, GetLength())), 1, c);
  return GetLength();
}
int CString::Insert(int at, LPCTSTR s) {
  if (s) s_.insert(size_t(std::clamp(at, 0, GetLength())), s);
  return GetLength();
}
int CString::Delete(int at, int n) {
  if (at >= 0 && at < GetLength() && n > 0) s_.erase(size_t(at), size_t(n));
  return GetLength();
}
CString CString::SpanIncluding(LPCTSTR set) const {
  size_t i = 0;
  while (i < s_.size() && set && inSet(s_[i], set)) ++i;
  return CString(s_.substr(0, i));
}
CString CString::SpanExcluding(LPCTSTR set) const {
  size_t i = 0;
  while (i < s_.size() && !(set && inSet(s_[i], set))) ++i;
  return CString(s_.substr(0, i));
}
CString CString::Tokenize(LPCTSTR delims, int &start) const {
  // With "a,,b" and ",", the calls return "a" (start 2), then "b" (start 5), then an empty string
  // with start -1. Runs of delimiters yield no empty tokens, and -1 marks the end only on the call
  // after the last token.
  if (start < 0) return CString();
  size_t i = size_t(start);
  while (i < s_.size() && delims && inSet(s_[i], delims)) ++i;
  if (i >= s_.size()) {
    start = -1;
    return CString();
  }
  size_t j = i;
  while (j < s_.size() && !(delims && inSet(s_[j], delims))) ++j;
  start = int(j + 1);
  return CString(s_.substr(i, j - i));
}
void CString::FormatV(LPCTSTR format, va_list args) {
  // grows until the text fits
  std::vector<TCHAR> buf(256);
  for (;;) {
    va_list copy;
    // Each attempt consumes its argument list, so every retry needs a fresh copy.
    va_copy(copy, args);
    int n = _vsntprintf(buf.data(), buf.size() - 1, format, copy);
    va_end(copy);
    if (n >= 0 && size_t(n) < buf.size() - 1) {
      s_.assign(buf.data(), size_t(n));
      return;
    }
    // Sizes grow fourfold from 256, so the last attempt has 2^26 characters; if that fails too, or
    // the formatter keeps returning an error, the text ends up empty.
    if (buf.size() > (1u << 24)) {
      s_.clear();
      return;
    }
    buf.resize(buf.size() * 4);
  }
}
void CString::Format(LPCTSTR format, ...) {
  va_list a;
  va_start(a, format);
  FormatV(format, a);
  va_end(a);
}
void CString::AppendFormat(LPCTSTR format, ...) {
  CString more;
  va_list a;
  va_start(a, format);
  more.FormatV(format, a);
  va_end(a);
  s_ += more.s_;
}
BOOL CString::LoadString(UINT id) {
  TCHAR buf[4096];
  // A missing id empties the string and returns FALSE; text beyond 4095 characters is cut.
  int n = ::LoadString(AfxGetResourceHandle(), id, buf, 4096);
  s_.assign(buf, size_t(n > 0 ? n : 0));
  return n > 0;
}
LPTSTR CString::GetBuffer(int n) {
  // Never shrinks, so GetBuffer(0) exposes the present text for editing in place. Growth adds
  // zeros that count in the length until ReleaseBuffer cuts them.
  if (n > GetLength()) s_.resize(size_t(n));
  return s_.data();
}
LPTSTR CString::GetBufferSetLength(int n) {
  s_.resize(size_t(n < 0 ? 0 : n));
  return s_.data();
}
void CString::ReleaseBuffer(int n) {
  // A negative count ends the text at its first zero; otherwise n is the exact length, without the
  // terminator.
  if (n < 0) {
    size_t end = s_.find(TCHAR(0));
    if (end != Str::npos) s_.resize(end);
  } else {
    s_.resize(size_t(n));
  }
}
