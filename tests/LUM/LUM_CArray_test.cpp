// Arrays of owned element copies, and the fatal end of a bad index.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "LUM_CArray.h"
#include "LUM_CString.h"
#include "LUM_TestText.h"

using lumtest::utf8;

namespace {

// Reads the protected capacity; this-> is needed because the base class depends on T.
template <class T> class ArrayProbe : public LUM_CArray<T> {
public:
  int capacity() const { return this->m_capacity; }
};

// Counts live copies, so that leaks and double deletions show.
struct Tracked {
  static int s_alive;
  int value;
  explicit Tracked(int v) : value(v) { ++s_alive; }
  // Declaring this suppresses the implicit move constructor, so every new Tracked passes through
  // one of the two counting constructors.
  Tracked(const Tracked &other) : value(other.value) { ++s_alive; }
  ~Tracked() { --s_alive; }
};
int Tracked::s_alive = 0;

} // namespace

TEST(LUM_CArray, GrowsFrom8SlotsByDoublingAndKeepsElementsInPlace) {
  ArrayProbe<int> a;
  EXPECT_EQ(a.capacity(), 8);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(a.add(i * 10), i);
  EXPECT_EQ(a.capacity(), 8);
  const int *first = &a[0];

  // The ninth element finds all 8 slots taken and doubles the table to 16.
  EXPECT_EQ(a.add(80), 8);
  EXPECT_EQ(a.capacity(), 16);
  EXPECT_EQ(a.getNumberOfElements(), 9);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(a[i], i * 10);
  EXPECT_EQ(&a[0], first); // the copies never move, only the pointer table

  // Elements 9 to 16 bring the count to 17, one more than 16 slots hold, so the table doubles
  // again; the last value is 16 * 10.
  for (int i = 9; i < 17; ++i)
    a.add(i * 10);
  EXPECT_EQ(a.capacity(), 32);
  EXPECT_EQ(a.getLastElement(), 160);
}

TEST(LUM_CArray, InsertAndRemoveShiftTheLaterElements) {
  LUM_CArray<LUM_CString> a;
  a.add(_T("b"));
  // The contents go from b to ab, then abd, and the last insert at 2 pushes d along to give abcd.
  a.insertElementAt(0, _T("a"));
  a.insertElementAt(2, _T("d")); // at the count: appends
  a.insertElementAt(2, _T("c"));
  std::string joined;
  for (int i = 0; i < a.getNumberOfElements(); ++i)
    joined += utf8(a[i]);
  EXPECT_EQ(joined, "abcd");
  EXPECT_EQ(utf8(a.getFirstElement()), "a");
  EXPECT_EQ(utf8(a.getLastElement()), "d");

  a.removeElementAt(1);
  // The first removal left a, c, d, so index 2 now means d.
  a.removeElementAt(2);
  ASSERT_EQ(a.getNumberOfElements(), 2);
  EXPECT_EQ(utf8(a[0]), "a");
  EXPECT_EQ(utf8(a[1]), "c");

  // Inserting an element of the array itself copies it before the table moves.
  LUM_CArray<LUM_CString> self;
  for (int i = 0; i < 8; ++i)
    self.add(LUM_CString(i));
  // The 8 elements fill the first table, so this insert has to grow it while its argument still
  // refers to an element inside.
  self.insertElementAt(0, self[7]);
  EXPECT_EQ(utf8(self[0]), "7");
  EXPECT_EQ(self.getNumberOfElements(), 9);
}

TEST(LUM_CArray, ElementsAreOwnedCopies) {
  Tracked::s_alive = 0;
  {
    LUM_CArray<Tracked> a;
    Tracked original(1);
    a.add(original);
    // The temporary dies at the end of the statement, so just the array's copy stays in the count.
    a.add(Tracked(2));
    a[0].value = 5;
    EXPECT_EQ(original.value, 1);
    EXPECT_EQ(Tracked::s_alive, 3); // original + two copies
    a.removeElementAt(0);
    EXPECT_EQ(Tracked::s_alive, 2);
    a.add(Tracked(3));
    a.removeAll();
    EXPECT_EQ(a.getNumberOfElements(), 0);
    // What remains is original, which the array does not own.
    EXPECT_EQ(Tracked::s_alive, 1);
    // Left in the array on purpose, so that the destructor has an element to free.
    a.add(Tracked(4));
  }
  EXPECT_EQ(Tracked::s_alive, 0); // the destructor frees what is left
}

TEST(LUM_CArray, AssignmentMakesEqualIndependentCopies) {
  Tracked::s_alive = 0;
  LUM_CArray<Tracked> target;
  target.add(Tracked(99));
  {
    LUM_CArray<Tracked> source;
    for (int i = 0; i < 10; ++i)
      source.add(Tracked(i));
    target = source;
    source[0].value = -1;
    // Ten in each array. A count of 21 would mean that the assignment had leaked the old element
    // 99.
    EXPECT_EQ(Tracked::s_alive, 20);
  }
  // The source is gone by now, so elements shared with it would show up here, as would the -1
  // written after the assignment.
  ASSERT_EQ(target.getNumberOfElements(), 10);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(target[i].value, i);
  EXPECT_EQ(Tracked::s_alive, 10);

  LUM_CArray<Tracked> copy(target);
  target.removeAll();
  EXPECT_EQ(copy.getNumberOfElements(), 10);
  EXPECT_EQ(copy[9].value, 9);

  // Freeing the old elements before copying would leave nothing to copy from.
  copy = copy; // self-assignment keeps the elements
  EXPECT_EQ(copy.getNumberOfElements(), 10);
}

// A bad index is a fault of the caller: the process ends after the fatal notice.
TEST(LUM_CArrayDeathTest, BadIndicesEndTheProcessWithExitCode1) {
  // This style starts the test program afresh for each child instead of only forking it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char *name;
    std::function<void()> operation;
    const char *assertion;
  } cases[] = {
      {"insert beyond the count",
       [] {
         LUM_CArray<int> a;
         // Inserting allows index == count, which is 0 here, so 1 is the first bad index.
         a.insertElementAt(1, 5);
       },
       "index >= 0 && index <= m_numberOfElements"},
      {"remove at the count",
       [] {
         LUM_CArray<int> a;
         a.add(1);
         // Removing needs an existing element, so index 1 already fails with one element, though
         // an insert there would append.
         a.removeElementAt(1);
       },
       "index >= 0 && index < m_numberOfElements"},
      {"index -1",
       [] {
         LUM_CArray<int> a;
         a.add(1);
         (void)a[-1];
       },
       "index >= 0 && index < m_numberOfElements"},
      {"first element of an empty array",
       [] {
         LUM_CArray<int> a;
         (void)a.getFirstElement();
       },
       "m_numberOfElements > 0"},
      {"last element of an empty array",
       [] {
         // Const, so that the check is also exercised through a const array.
         const LUM_CArray<int> a;
         (void)a.getLastElement();
       },
       "m_numberOfElements > 0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // (.|\n)* lets the match run across line breaks between the notice and the assertion text. The
    // assertion is used as a pattern too, and it holds no characters that need escaping.
    EXPECT_EXIT(c.operation(), testing::ExitedWithCode(1),
                std::string("Internal Fatal Error(.|\n)*assertion failed: ") + c.assertion);
  }
}
