// The string class in the build's width and the collections.
#include "afx.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Picks the literal that fits the build. Non-ASCII text is given in both forms, and the unused one
// is cast to void to avoid a warning.
CString S(const char16_t *wide, const char *narrow) {
#ifdef UNICODE
  (void)narrow;
  // The cast relies on TCHAR being 16 bits wide in this build, like char16_t.
  return CString(reinterpret_cast<LPCTSTR>(wide));
#else
  (void)wide;
  return CString(narrow);
#endif
}

TEST(Strings, EditingAndSearching) {
  CString s = S(u"  Привет, мир  ", "  Привет, мир  ");
  s.Trim();
  EXPECT_TRUE(s == S(u"Привет, мир", "Привет, мир"));
  // Compared with a measured length, not a number: the word is 6 units in UTF-16 but 12 bytes in
  // UTF-8.
  EXPECT_EQ(s.Find(TEXT(',')), S(u"Привет", "Привет").GetLength());
  EXPECT_TRUE(s.Left(s.Find(TEXT(','))) == S(u"Привет", "Привет"));
  EXPECT_EQ(s.Find(TEXT("xyz")), -1);
  EXPECT_EQ(s.Find(TEXT(','), 100), -1) << "a start past the end finds nothing";
  CString t = TEXT("a-b-c");
  // Inserted text is not searched again; otherwise replacing "-" with "--" would never finish. The
  // two replacements leave four dashes for Remove to count.
  EXPECT_EQ(t.Replace(TEXT("-"), TEXT("--")), 2);
  EXPECT_TRUE(t == TEXT("a--b--c"));
  EXPECT_EQ(t.Remove(TEXT('-')), 4);
  EXPECT_TRUE(t.Mid(1) == TEXT("bc"));
  EXPECT_TRUE(t.Mid(5, 3) == TEXT("")) << "outside the string is empty";
  EXPECT_TRUE(t.Right(10) == TEXT("abc"));
  // "abc" becomes "aXbc", and deleting index 0 leaves "Xbc".
  t.Insert(1, TEXT("X"));
  t.Delete(0);
  EXPECT_TRUE(t == TEXT("Xbc"));
  EXPECT_EQ(t.CompareNoCase(TEXT("xBC")), 0);
  EXPECT_EQ(t.ReverseFind(TEXT('c')), 2);
  CString f;
  // The argument passes through an ellipsis, so it is turned into a plain pointer explicitly. The
  // temporary string lives until the call is over.
  f.Format(TEXT("%d files, %s"), 3, LPCTSTR(S(u"готово", "готово")));
  EXPECT_TRUE(f == S(u"3 files, готово", "3 files, готово"));
  CString big;
  big.Format(TEXT("%0600d"), 7);
  EXPECT_EQ(big.GetLength(), 600) << "longer than the first buffer";
  // Tokenize keeps its place in this variable between calls. The doubled separator gives no empty
  // token, so an empty result together with -1 marks the end.
  int at = 0;
  CString list = TEXT("a;;b;c");
  EXPECT_TRUE(list.Tokenize(TEXT(";"), at) == TEXT("a"));
  EXPECT_TRUE(list.Tokenize(TEXT(";"), at) == TEXT("b"));
  EXPECT_TRUE(list.Tokenize(TEXT(";"), at) == TEXT("c"));
  EXPECT_TRUE(list.Tokenize(TEXT(";"), at).IsEmpty());
  EXPECT_EQ(at, -1);
  LPTSTR b = f.GetBuffer(40);
  b[0] = TEXT('9');
  // ReleaseBuffer without a length measures up to the terminator, so this zero is what cuts the
  // string to one character.
  b[1] = 0;
  f.ReleaseBuffer();
  EXPECT_TRUE(f == TEXT("9"));
}

TEST(Collections, ArraysListsAndMaps) {
  CStringArray a;
  a.Add(TEXT("one"));
  a.Add(TEXT("three"));
  a.InsertAt(1, TEXT("two"));
  // The array holds three entries, so writing index 4 grows it to five and leaves index 3 empty.
  a.SetAtGrow(4, TEXT("five"));
  ASSERT_EQ(a.GetSize(), 5);
  EXPECT_TRUE(a[1] == TEXT("two") && a[3].IsEmpty() && a[4] == TEXT("five"));
  a.RemoveAt(3, 2);
  EXPECT_EQ(a.GetUpperBound(), 2);

  CList<int, int> l;
  l.AddTail(2);
  l.AddTail(3);
  POSITION first = l.AddHead(1);
  l.InsertAfter(first, 10);
  std::string walk;
  // GetNext returns the current entry and moves p on, to null after the last one, so the loop
  // needs no step of its own.
  for (POSITION p = l.GetHeadPosition(); p;) walk += std::to_string(l.GetNext(p)) + " ";
  EXPECT_EQ(walk, "1 10 2 3 ");
  POSITION ten = l.Find(10);
  ASSERT_TRUE(ten);
  // ten is no longer valid after this; the later search has to start from the value.
  l.RemoveAt(ten);
  EXPECT_EQ(l.GetCount(), 3);
  EXPECT_EQ(l.Find(10), nullptr);
  EXPECT_EQ(l.RemoveTail(), 3);
  walk.clear();
  for (POSITION p = l.GetTailPosition(); p;) walk += std::to_string(l.GetPrev(p)) + " ";
  EXPECT_EQ(walk, "2 1 ");

  CMapStringToPtr m;
  int x = 1, y = 2;
  m.SetAt(TEXT("x"), &x);
  m[TEXT("y")] = &y;
  void *got = nullptr;
  EXPECT_TRUE(m.Lookup(TEXT("y"), got));
  EXPECT_EQ(got, &y);
  EXPECT_FALSE(m.Lookup(TEXT("z"), got));
  int seen = 0;
  // Counts the entries without relying on their order.
  for (POSITION p = m.GetStartPosition(); p;) {
    CString k;
    void *v;
    m.GetNextAssoc(p, k, v);
    ++seen;
  }
  EXPECT_EQ(seen, 2);
  EXPECT_TRUE(m.RemoveKey(TEXT("x")));
  EXPECT_EQ(m.GetCount(), 1);
}

// Positions lead straight to their entries: they outlive changes elsewhere in the list, and
// a copy's positions lead into the copy, not into the list it came from.
TEST(Collections, PositionsStayGoodAndCopiesHaveTheirOwn) {
  CStringList names;
  POSITION b = names.AddTail(TEXT("b"));
  names.AddHead(TEXT("a"));
  POSITION d = names.AddTail(TEXT("d"));
  names.InsertBefore(d, TEXT("c"));
  names.RemoveAt(names.Find(TEXT("a")));
  EXPECT_TRUE(names.GetAt(b) == TEXT("b"));
  // Replaces the value in place, so d still leads to the same entry.
  names.SetAt(d, TEXT("D"));
  EXPECT_EQ(names.Find(TEXT("D"), b), d);
  EXPECT_EQ(names.Find(TEXT("b"), b), nullptr) << "the search starts after the position";
  // With "a" removed the list is b, c, D, so index 2 is the entry d was obtained for.
  EXPECT_EQ(names.FindIndex(2), d);

  CStringList copy(names);
  copy.SetAt(copy.GetHeadPosition(), TEXT("B"));
  copy.AddTail(TEXT("e"));
  auto walk = [](CStringList &list) {
    CString all;
    for (POSITION p = list.GetHeadPosition(); p;) all += list.GetNext(p);
    return all;
  };
  EXPECT_TRUE(walk(names) == TEXT("bcD"));
  EXPECT_TRUE(walk(copy) == TEXT("BcDe"));
  // Assignment replaces the old entries, so b and d are not used past this point. Emptying copy
  // next shows that names has entries of its own.
  names = copy;
  copy.RemoveAll();
  EXPECT_TRUE(walk(names) == TEXT("BcDe"));
  names.RemoveAt(names.FindIndex(1));
  EXPECT_TRUE(walk(names) == TEXT("BDe"));

  CMapStringToString map;
  // Inserted out of order on purpose: the walk below expects the keys sorted, not in the order
  // they were added.
  for (const TCHAR *key : {TEXT("k3"), TEXT("k1"), TEXT("k2")})
    map[key] = CString(key) + TEXT("v");
  CString keys, values;
  for (POSITION p = map.GetStartPosition(); p;) {
    CString key, value;
    map.GetNextAssoc(p, key, value);
    keys += key;
    values += value;
  }
  EXPECT_TRUE(keys == TEXT("k1k2k3"));
  EXPECT_TRUE(values == TEXT("k1vk2vk3v"));
}

} // namespace
