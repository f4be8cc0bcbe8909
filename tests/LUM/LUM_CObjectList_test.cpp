// Object lists: unique entries, moves instead of duplicates, removal with or without destruction.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LUM_CObjectList.h"

namespace {

// Builds small lists of named objects and reads their order back as one string, so a misplaced
// entry shows as a wrong word. The probe subclass reads the capacity for the growth test. A named
// object adds its name to an optional log when it is destroyed, which shows both whether a removal
// deletes and in what order. The list holds plain pointers and deletes only when a removal call is
// passed true, so most tests can fill it with locals.
class ListProbe : public LUM_CObjectList {
public:
  int capacity() const { return m_capacity; }
};

// Named objects that log their destruction, so the order and count of deletions show.
class Named : public LUM_CObject {
public:
  Named(std::string name, std::vector<std::string> *log = nullptr) : m_name(std::move(name)), m_pLog(log) {}
  ~Named() override {
    if (m_pLog != nullptr)
      m_pLog->push_back(m_name);
  }
  std::string m_name;
  std::vector<std::string> *m_pLog;
};

// Casts each entry without a check and reads through it, so the list may hold only non-null Named
// objects.
std::string names(const LUM_CObjectList &list) {
  std::string out;
  for (int i = 0; i < list.count(); ++i)
    out += static_cast<Named *>(list.at(i))->m_name;
  return out;
}

} // namespace

TEST(LUM_CObjectList, CapacityGrowsInStepsOf100) {
  ListProbe list;
  EXPECT_EQ(list.capacity(), 0);
  std::vector<Named> objects;
  objects.reserve(250);
  // All objects exist before the first address is taken: a vector that grew later would move them
  // and leave the list with stale pointers.
  for (int i = 0; i < 250; ++i)
    objects.emplace_back("o");
  list.add(&objects[0]);
  EXPECT_EQ(list.capacity(), 100);
  for (int i = 1; i < 99; ++i)
    list.add(&objects[i]);
  EXPECT_EQ(list.count(), 99);
  EXPECT_EQ(list.capacity(), 100);
  // Growth comes when the count reaches the capacity, not when it passes it: the 100th object
  // fills 100 slots and the capacity is already 200. The 200th likewise brings 300, which still
  // holds at 250.
  list.add(&objects[99]); // the 100th object
  EXPECT_EQ(list.capacity(), 200);
  for (int i = 100; i < 250; ++i)
    EXPECT_EQ(list.add(&objects[i]), i);
  EXPECT_EQ(list.capacity(), 300);
  list.removeAll(false);
  EXPECT_EQ(list.capacity(), 300); // never shrinks
  EXPECT_TRUE(list.empty());
}

TEST(LUM_CObjectList, AnObjectThatIsAddedAgainMovesInsteadOfAppearingTwice) {
  Named x("x"), a("a"), b("b");
  LUM_CObjectList list;
  list.add(&x);
  list.add(&a);
  list.add(&b);
  EXPECT_EQ(list.add(&x), 2);
  EXPECT_EQ(names(list), "abx");
  EXPECT_EQ(list.count(), 3);

  LUM_CObjectList second;
  second.add(&x);
  second.add(&a);
  second.add(&b);
  EXPECT_EQ(second.insertAt(1, &x), 1);
  EXPECT_EQ(names(second), "axb");
  EXPECT_EQ(second.insertAt(1, &x), 1); // already there: nothing changes
  EXPECT_EQ(names(second), "axb");
  EXPECT_EQ(second.insertAt(0, &b), 0);
  EXPECT_EQ(names(second), "bax");
  // The object leaves its old place first, so only two entries remain and the end is index 2, not
  // 3.
  EXPECT_EQ(second.insertAt(99, &b), 2); // beyond the count: the end
  EXPECT_EQ(names(second), "axb");
}

TEST(LUM_CObjectList, InsertBeforeAndAfterAReference) {
  Named first("f"), obj("o"), other("z"), absent("?");
  LUM_CObjectList list;
  list.add(&first);
  list.add(&other);
  EXPECT_EQ(list.insertBefore(&first, &obj), 0);
  EXPECT_EQ(names(list), "ofz");
  EXPECT_EQ(list.insertBefore(&absent, &obj), -1);
  EXPECT_EQ(list.insertAfter(&absent, &obj), -1);
  EXPECT_EQ(names(list), "ofz");

  // Moving an object that stands before the reference puts it right beside the reference.
  EXPECT_EQ(list.insertAfter(&first, &obj), 1);
  EXPECT_EQ(names(list), "foz");
  EXPECT_EQ(list.insertBefore(&other, &first), 2);
  EXPECT_EQ(names(list), "ofz");
  EXPECT_EQ(list.insertAfter(&other, &first), 2);
  EXPECT_EQ(names(list), "ozf");
}

TEST(LUM_CObjectList, NeighboursAndOutOfRangeIndices) {
  Named a("a"), b("b"), c("c");
  LUM_CObjectList list;
  EXPECT_EQ(list.begin(), nullptr);
  EXPECT_EQ(list.end(), nullptr);
  list.add(&a);
  list.add(&b);
  EXPECT_EQ(list.begin(), &a);
  EXPECT_EQ(list.end(), &b);
  EXPECT_EQ(list.getNextObject(&a), &b);
  EXPECT_EQ(list.getNextObject(&b), nullptr);
  EXPECT_EQ(list.getPrevObject(&a), nullptr);
  EXPECT_EQ(list.getPrevObject(&b), &a);
  // An absent object has index -1, and one more would be 0; the result must still be null, not the
  // first entry.
  EXPECT_EQ(list.getNextObject(&c), nullptr);
  EXPECT_EQ(list.at(-1), nullptr);
  EXPECT_EQ(list[2], nullptr);
  EXPECT_EQ(list.find(&b), 1);
  EXPECT_EQ(list.find(&c), -1);

  list.removeAt(5, true); // does nothing
  list.set(7, &c);        // does nothing
  EXPECT_EQ(names(list), "ab");
  list.set(1, &c);
  EXPECT_EQ(names(list), "ac");
}

TEST(LUM_CObjectList, RemovalDestroysOnlyWhenAsked) {
  std::vector<std::string> log;
  {
    LUM_CObjectList list;
    list.add(new Named("1", &log));
    list.add(new Named("2", &log));
    list.add(new Named("3", &log));
    list.add(new Named("4", &log));
    list.add(new Named("5", &log));
    list.add(nullptr); // a null entry is skipped when destroying

    // Takes out the null entry, so nothing is logged until removeFirst deletes "1".
    list.removeLast(true);
    list.removeFirst(true);
    EXPECT_EQ(log, (std::vector<std::string>{"1"}));
    Named *keep = static_cast<Named *>(list.at(0));
    list.removeObject(keep, false);
    EXPECT_EQ(log.size(), 1u);
    // The kept object returns at the end, so the list is 3, 4, 5, 2 and deletion from the back
    // logs 2, 5, 4, 3.
    list.add(keep);

    list.removeAll(true);
    EXPECT_EQ(log, (std::vector<std::string>{"1", "2", "5", "4", "3"})); // last first
    EXPECT_TRUE(list.empty());
  }

  log.clear();
  Named *survivor = new Named("s", &log);
  {
    LUM_CObjectList list;
    list.add(survivor);
  }
  EXPECT_TRUE(log.empty()); // the list's destructor destroys nothing
  delete survivor;
}
