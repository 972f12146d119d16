// Tests of Deque<T>: the ring arithmetic at both ends, growth, the checked enumerator, copying
// into typed and untyped arrays, the text form and the shared lock.
#include "history/deque.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "history/command.h"

namespace pomelu {
namespace {

// Reads the deque through its range-for, so the result is head first however the ring is wrapped.
// A deque without storage gives an empty vector: the first MoveNext() ends before any slot is
// computed.
template <class T>
std::vector<T> Items(const Deque<T>& deque) {
  std::vector<T> out;
  for (const T& item : deque) out.push_back(item);
  return out;
}

// Runs action and checks that it raises exactly E with the given message and parameter name.
template <class E>
void ExpectError(const std::function<void()>& action, const std::string& message,
                 const std::string& paramName = {}) {
  // The E handler has to stand before the std::exception one: handlers are tried in order and
  // every E used here derives from std::exception.
  try {
    action();
    ADD_FAILURE() << "expected an error \"" << message << "\"";
  } catch (const E& e) {
    EXPECT_EQ(e.what(), message);
    // Only the ArgumentError family has paramName(), so for Error and InvalidOperationError this
    // branch must be dropped at compile time. Leaving paramName out of the call demands that the
    // error names no parameter.
    if constexpr (std::is_base_of_v<ArgumentError, E>) {
      EXPECT_EQ(e.paramName(), paramName);
    }
  } catch (const std::exception& e) {
    ADD_FAILURE() << "wrong kind of error: " << e.what();
  }
}

// After 100 adds tail is (99 + 1) % 100 = 0, the same as head, so only count tells a full ring
// from an empty one.
TEST(Deque, FullRingOfOneHundredWrapsTailToSlotZero) {
  Deque<int> deque(100);
  for (int i = 1; i <= 100; ++i) deque.AddTail(i);
  EXPECT_EQ(deque.Capacity(), 100);
  EXPECT_EQ(deque.Count(), 100);
  EXPECT_EQ(deque.GetHead(), 1);
  EXPECT_EQ(deque.GetTail(), 100);
  const std::string text = deque.ToString();
  EXPECT_EQ(text.substr(0, text.find('\n')), "0 : 1 (Head)");
  // The leading newline ties the match to the start of a line.
  EXPECT_NE(text.find("\n99 : 100 (Tail)\n"), std::string::npos);

  // The history's pattern when full: drop the oldest, add the newest. The new one lands in
  // slot 0 (where tail pointed) and the storage stays as it is.
  EXPECT_EQ(deque.RemoveHead(), 1);
  // RemoveHead() moved head to 1 and left 99 elements, so no growth is due. The write goes to slot
  // 0, tail becomes 1, and GetTail() reads slot (1 - 1 + 100) % 100 = 0.
  deque.AddTail(101);
  EXPECT_EQ(deque.Capacity(), 100);
  EXPECT_EQ(deque.GetTail(), 101);
  const std::string after = deque.ToString();
  EXPECT_EQ(after.substr(0, after.find('\n')), "0 : 101 (Tail)");
  EXPECT_NE(after.find("\n1 : 2 (Head)\n"), std::string::npos);
}

TEST(Deque, GrowthKeepsOrderThroughFourTenTwentyTwo) {
  Deque<int> deque;
  EXPECT_EQ(deque.Capacity(), 0);
  std::vector<int> expected;
  std::vector<int> capacities;
  // Alternate ends so that the ring is wrapped when it grows.
  for (int i = 1; i <= 11; ++i) {
    // After four adds slots 0 to 3 hold 1, 3, 4, 2 with head and tail both at 2. The fifth add
    // must unroll that to 4, 2, 1, 3 from slot 0 before it writes 5 into slot 4.
    if (i % 2 == 0) {
      deque.AddHead(i);
      expected.insert(expected.begin(), i);
    } else {
      deque.AddTail(i);
      expected.push_back(i);
    }
    capacities.push_back(deque.Capacity());
    // Checked after every add, and fatal, so a failure points at the step that broke the order.
    ASSERT_EQ(Items(deque), expected) << "after adding " << i;
  }
  // Growth happens only on an add that finds the ring full: the 1st gives the default 4, the 5th 2
  // * 5 = 10, the 11th 2 * 11 = 22.
  EXPECT_EQ(capacities, (std::vector<int>{4, 4, 4, 4, 10, 10, 10, 10, 10, 10, 22}));
  EXPECT_EQ(deque.GetHead(), 10);
  EXPECT_EQ(deque.GetTail(), 11);
}

// With head at 0 the new slot is (0 - 1 + 4) % 4 = 3. Tail stays at 0, so the following AddTail()
// fills slot 0 and the run wraps.
TEST(Deque, AddHeadOnEmptyDequeTakesTheLastSlot) {
  Deque<int> deque(4);
  deque.AddHead(7);
  EXPECT_EQ(deque.ToString(), "0 : <empty>\n1 : <empty>\n2 : <empty>\n3 : 7 (Head) (Tail)\n");
  deque.AddTail(8);
  EXPECT_EQ(deque.ToString(), "0 : 8 (Tail)\n1 : <empty>\n2 : <empty>\n3 : 7 (Head)\n");
}

// An empty deque marks slot 0 twice because head is 0 and the last slot is fixed at 0 for a count
// of 0. That shortcut also avoids a modulo by zero when there is no storage, where no line is
// written.
TEST(Deque, EmptyDequeToStringMarksHeadAndTailAtSlotZero) {
  EXPECT_EQ(Deque<int>(2).ToString(), "0 : <empty> (Head) (Tail)\n1 : <empty>\n");
  EXPECT_EQ(Deque<int>().ToString(), "");
}

TEST(Deque, RemovesFromBothEndsAndFailsWhenEmpty) {
  Deque<std::string> deque;
  deque.AddTail("a");
  deque.AddTail("b");
  EXPECT_EQ(deque.RemoveHead(), "a");
  EXPECT_EQ(deque.RemoveTail(), "b");
  // Reading an end of an empty deque gives a default-made element, whereas removing from it
  // throws.
  EXPECT_EQ(deque.GetHead(), "");
  EXPECT_EQ(deque.GetTail(), "");
  // The throw comes before any field changes, so count stays 0 and the deque remains usable.
  ExpectError<Error>([&] { deque.RemoveHead(); }, "Empty Queue");
  ExpectError<Error>([&] { deque.RemoveTail(); }, "Empty Queue");
  EXPECT_EQ(deque.Count(), 0);
  // Head and tail met at slot 1 after the removals, so this lands in slot 0 rather than wrapping.
  deque.AddHead("c");
  EXPECT_EQ(Items(deque), std::vector<std::string>{"c"});
}

// A deque of handles must not keep an element alive once it has left, or the history would
// hold on to commands (and their captured state) it has already forgotten.
TEST(Deque, ReleasesElementsThatLeave) {
  auto a = std::make_shared<int>(1);
  auto b = std::make_shared<int>(2);
  auto c = std::make_shared<int>(3);
  Deque<std::shared_ptr<int>> deque(4);
  deque.AddTail(a);
  deque.AddTail(b);
  deque.AddHead(c);
  deque.RemoveHead();
  // The returned handle was a temporary that died with its statement, and the slot was overwritten
  // with an empty one, so only the local handle is left.
  EXPECT_EQ(c.use_count(), 1);
  deque.RemoveTail();
  EXPECT_EQ(b.use_count(), 1);
  // The storage survives Clear(), so each used slot has to be overwritten for its handle to be
  // released.
  deque.Clear();
  EXPECT_EQ(a.use_count(), 1);
  EXPECT_EQ(deque.Count(), 0);
  EXPECT_EQ(deque.GetHead(), nullptr);
  EXPECT_EQ(deque.Capacity(), 4);
}

TEST(Deque, ClearOfWrappedRingEmptiesBothRuns) {
  auto keep = std::make_shared<int>(0);
  Deque<std::shared_ptr<int>> deque(4);
  deque.AddTail(keep);
  deque.AddTail(keep);
  deque.AddHead(keep);  // slot 3: the run wraps
  // The three elements sit in slots 3, 0 and 1. Clearing has to follow the ring from head; going
  // through slots 0 to 2 would leave slot 3 holding its handle.
  deque.Clear();
  EXPECT_EQ(keep.use_count(), 1);
  // Clear() put head and tail back to 0, so the next element takes slot 0. In the expected "0 : 0"
  // the first number is the slot and the second the int the handle points to.
  deque.AddTail(keep);
  EXPECT_EQ(deque.ToString(), "0 : 0 (Head) (Tail)\n1 : <empty>\n2 : <empty>\n3 : <empty>\n");
}

TEST(Deque, ConstructionFromCollection) {
  const std::vector<int> source{1, 2, 3};
  EXPECT_EQ(Items(Deque<int>(source, true)), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Items(Deque<int>(source, false)), (std::vector<int>{3, 2, 1}));
  // A collection is loaded into 4 starting slots, so three elements fit without growth, while the
  // five below grow the ring to 2 * 5 = 10.
  EXPECT_EQ(Deque<int>(source, true).Capacity(), 4);
  const std::vector<int> five{1, 2, 3, 4, 5};
  // Passing the address selects the pointer constructor, the one that can receive null.
  Deque<int> grown(&five, false);
  EXPECT_EQ(grown.Capacity(), 10);
  EXPECT_EQ(Items(grown), (std::vector<int>{5, 4, 3, 2, 1}));
  // The cast is needed because a bare nullptr gives the template no collection type to deduce.
  ExpectError<Error>([] { Deque<int>(static_cast<const std::vector<int>*>(nullptr), true); },
                     "collection is null");
}

TEST(Deque, NegativeCapacityIsRefused) {
  ExpectError<ArgumentOutOfRangeError>([] { Deque<int>(-1); },
                                       "The capacity must be greater than 0.", "capacity");
  // Zero is accepted and means no storage until the first add.
  EXPECT_EQ(Deque<int>(0).Capacity(), 0);
}

TEST(DequeEnumerator, AnyChangeBetweenStepsFails) {
  // Each row makes one kind of change; a new mutating method of the deque belongs here too.
  const std::vector<std::pair<const char*, std::function<void(Deque<int>&)>>> changes = {
      {"AddTail", [](Deque<int>& d) { d.AddTail(9); }},
      {"AddHead", [](Deque<int>& d) { d.AddHead(9); }},
      {"RemoveTail", [](Deque<int>& d) { d.RemoveTail(); }},
      {"RemoveHead", [](Deque<int>& d) { d.RemoveHead(); }},
      {"Clear", [](Deque<int>& d) { d.Clear(); }},
      {"copy assigned",
       [](Deque<int>& d) {
         // The right-hand side is a temporary, so move assignment runs. It raises the target's own
         // version instead of taking over the source's.
         d = Deque<int>(std::vector<int>{1, 2}, true);
       }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    // A fresh deque for each row keeps changes apart, and three elements leave the removals
    // something to remove. Its version is 3 here, one for each add, and the cursor remembers that
    // number.
    Deque<int> deque(std::vector<int>{1, 2, 3}, true);
    auto cursor = deque.GetEnumerator();
    ASSERT_TRUE(cursor.MoveNext());
    change(deque);
    ExpectError<InvalidOperationError>([&] { cursor.MoveNext(); },
                                       "do not change deque when enumerating");
    // Reset() checks the version too, so a stale cursor cannot be revived; a new one has to be
    // made.
    ExpectError<InvalidOperationError>([&] { cursor.Reset(); },
                                       "do not change deque when enumerating");
  }
}

TEST(DequeEnumerator, ChangeInsideRangeForFails) {
  Deque<int> deque(std::vector<int>{1, 2, 3}, true);
  ExpectError<InvalidOperationError>(
      [&] {
        // The first element is read and one item added; the loop's ++ then calls MoveNext(), which
        // sees the new version and throws, so the body runs once.
        for (int item : deque) deque.AddTail(item);
      },
      "do not change deque when enumerating");
}

TEST(DequeEnumerator, CurrentOnlyBetweenStartAndEnd) {
  Deque<int> deque(std::vector<int>{5, 6}, true);
  auto cursor = deque.GetEnumerator();
  ExpectError<InvalidOperationError>([&] { cursor.Current(); }, "enumerator not started");
  ASSERT_TRUE(cursor.MoveNext());
  EXPECT_EQ(cursor.Current(), 5);
  ASSERT_TRUE(cursor.MoveNext());
  EXPECT_EQ(cursor.Current(), 6);
  EXPECT_FALSE(cursor.MoveNext());
  ExpectError<InvalidOperationError>([&] { cursor.Current(); }, "enumerator has ended");
  EXPECT_FALSE(cursor.MoveNext());  // stays at the end

  // Reaching the end does not spoil a cursor: the deque is unchanged, so Reset() can start the
  // walk again.
  cursor.Reset();
  ExpectError<InvalidOperationError>([&] { cursor.Current(); }, "enumerator not started");
  ASSERT_TRUE(cursor.MoveNext());
  EXPECT_EQ(cursor.Current(), 5);
  // Dispose() puts the cursor in the same state as running off the end.
  cursor.Dispose();
  ExpectError<InvalidOperationError>([&] { cursor.Current(); }, "enumerator has ended");
  EXPECT_FALSE(cursor.MoveNext());
}

TEST(DequeEnumerator, WalksWrappedRingFromHead) {
  // The adds fill slots 0, 3, 2 and 1 in turn, leaving head and tail both at 2, so the walk visits
  // slots 2, 3, 0, 1.
  Deque<int> deque(4);
  deque.AddTail(3);
  deque.AddHead(2);
  deque.AddHead(1);
  deque.AddTail(4);
  EXPECT_EQ(Items(deque), (std::vector<int>{1, 2, 3, 4}));
}

// 1, 2 at the head (wrapped into slots 2 and 3), 3 at the tail (slot 0).
Deque<int> WrappedOneTwoThree() {
  Deque<int> deque(4);
  deque.AddTail(3);
  deque.AddHead(2);
  deque.AddHead(1);
  return deque;
}

TEST(DequeCopyTo, TypedArrayChecksIndexAndRoom) {
  struct Case {
    const char* name;
    int size;
    int index;
    const char* error;  // null: succeeds
    const char* param;
  };
  // The deque holds 3 elements, so size 5 from index 2 leaves exactly 3 places and size 4 from
  // index 2 only 2. An index beyond the size is reported as out of range before room is
  // considered.
  const Case cases[] = {
      {"exact room", 5, 2, nullptr, ""},
      {"room to spare", 6, 0, nullptr, ""},
      {"one slot too few", 4, 2, "no enough space to store items", ""},
      {"index past the end", 5, 6, "Specified argument was out of the range of valid values.",
       "targetIndex"},
      {"negative index", 5, -1, "Specified argument was out of the range of valid values.",
       "targetIndex"},
  };
  const Deque<int> deque = WrappedOneTwoThree();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The -1 filling shows up any write outside the three expected places.
    std::vector<int> target(static_cast<std::size_t>(c.size), -1);
    if (c.error == nullptr) {
      deque.CopyTo(target, c.index);
      std::vector<int> expected(static_cast<std::size_t>(c.size), -1);
      for (int i = 0; i < 3; ++i) expected[static_cast<std::size_t>(c.index + i)] = i + 1;
      EXPECT_EQ(target, expected);
    } else if (std::string(c.param).empty()) {
      ExpectError<ArgumentError>([&] { deque.CopyTo(target, c.index); }, c.error);
      EXPECT_EQ(target, std::vector<int>(static_cast<std::size_t>(c.size), -1));
    } else {
      ExpectError<ArgumentOutOfRangeError>([&] { deque.CopyTo(target, c.index); }, c.error,
                                           c.param);
    }
  }
  ExpectError<ArgumentNullError>([&] { deque.CopyTo(std::nullopt, 0); }, "Value cannot be null.",
                                 "targetArray");
}

// Emptied by removals, head and tail meet mid-storage: a copy must still write nothing.
TEST(DequeCopyTo, EmptyDequeCopiesNothingEvenAtTheEnd) {
  Deque<int> emptied(std::vector<int>{1, 2}, true);
  emptied.RemoveHead();
  emptied.RemoveHead();
  std::vector<int> target{7, 7};
  // An index equal to the array's length passes the check, since zero elements need zero room.
  emptied.CopyTo(target, 2);
  emptied.CopyTo(target, 0);
  Deque<int>().CopyTo(target, 2);
  EXPECT_EQ(target, (std::vector<int>{7, 7}));
}

TEST(DequeCopyTo, UntypedArrayChecks) {
  const Deque<int> deque = WrappedOneTwoThree();
  std::vector<int> ints(3, -1);
  std::vector<long> longs(3, -1);
  // Both helpers describe the real ints array and alter a single shape field, so just the check
  // under test can fail.
  auto withRank = [&](int rank) {
    UntypedArray a = UntypedArray::Of(ints);
    a.rank = rank;
    return a;
  };
  auto withLowerBound = [&](int lowerBound) {
    UntypedArray a = UntypedArray::Of(ints);
    a.lowerBound = lowerBound;
    return a;
  };
  struct Case {
    const char* name;
    UntypedArray array;
    int index;
    const char* message;
  };
  // The checks run in the order rank, lower bound, index and room, element type. The longs array
  // has enough room, so it gets as far as the type check.
  const Case argumentErrors[] = {
      {"two dimensions", withRank(2), 0, "targetArray is not an array with rank 1"},
      {"lower bound 1", withLowerBound(1), 0, "targetArray must have lower bound zero"},
      {"no room", UntypedArray::Of(ints), 1, "no enough space to store items"},
      {"wrong element type", UntypedArray::Of(longs), 0, "targetArray is not the right type"},
  };
  for (const Case& c : argumentErrors) {
    SCOPED_TRACE(c.name);
    ExpectError<ArgumentError>([&] { deque.CopyTo(c.array, c.index); }, c.message);
  }
  // A default-made view has no element type, which is tested before everything else.
  ExpectError<ArgumentNullError>([&] { deque.CopyTo(UntypedArray{}, 0); }, "Value cannot be null.",
                                 "targetArray");
  ExpectError<ArgumentOutOfRangeError>([&] { deque.CopyTo(UntypedArray::Of(ints), 4); },
                                       "Specified argument was out of the range of valid values.",
                                       "targetIndex");
  // None of the refused copies may have written anything, so both arrays still hold their filling.
  EXPECT_EQ(ints, std::vector<int>(3, -1));
  EXPECT_EQ(longs, std::vector<long>(3, -1));

  deque.CopyTo(UntypedArray::Of(ints), 0);
  EXPECT_EQ(ints, (std::vector<int>{1, 2, 3}));
}

struct Stroke {
  int id = 0;
};
// Found by argument-dependent lookup, so it must stay in Stroke's namespace. Without it
// ElementText() would stop at its static_assert, as Stroke cannot be streamed.
std::string ToString(const Stroke& s) {
  return "stroke " + std::to_string(s.id);
}

TEST(Deque, ToStringUsesTheElementsOwnText) {
  Deque<Stroke> strokes(2);
  strokes.AddTail(Stroke{4});
  EXPECT_EQ(strokes.ToString(), "0 : stroke 4 (Head) (Tail)\n1 : <empty>\n");

  // Command handles show the command; an empty handle inside the run shows "null".
  Deque<std::shared_ptr<Command>> commands(3);
  // ElementText() follows the handle and then picks the text for Command, the handle's static
  // type. Pointers are handled before streaming, which for a shared_ptr would print an address.
  commands.AddTail(std::make_shared<AddLineCommand>(nullptr, nullptr));
  commands.AddTail(nullptr);
  EXPECT_EQ(commands.ToString(), "0 : AddLineCommand (Head)\n1 : null (Tail)\n2 : <empty>\n");
}

TEST(Deque, SyncRootIsOneLockPerDeque) {
  Deque<int> deque;
  EXPECT_FALSE(deque.IsSynchronized());
  // Sized before the threads start, so each writes its own element and nothing reallocates.
  std::vector<std::mutex*> seen(8);
  {
    // The inner scope ends with the jthreads joining, so all results are written before they are
    // compared.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      threads.emplace_back([&, i] { seen[i] = &deque.SyncRoot(); });
    }
  }
  for (std::mutex* lock : seen) EXPECT_EQ(lock, seen[0]);
  EXPECT_EQ(&deque.SyncRoot(), seen[0]);
  // Copying a deque copies no lock; the copy makes its own at the first SyncRoot() call.
  const Deque<int> copy = deque;
  EXPECT_NE(&copy.SyncRoot(), seen[0]);
}

}  // namespace
}  // namespace pomelu
