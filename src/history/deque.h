// Deque<T>: a double-ended queue over a ring of slots, growing only when it is full. The page
// history keeps its undoable commands in one made with a fixed capacity, so adding and dropping
// at the ends never allocates. Also offers a checked enumerator, copying into arrays and a
// slot-by-slot text form for diagnostics.
// Not synchronised: one thread at a time. SyncRoot() hands out a lock for callers that want one.
#pragma once

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <ranges>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "history/errors.h"

namespace pomelu {

namespace deque_detail {

template <class T>
concept HasFreeToString = requires(const T& v) {
  { ToString(v) } -> std::convertible_to<std::string>;
};
template <class T>
concept HasMemberToString = requires(const T& v) {
  { v.ToString() } -> std::convertible_to<std::string>;
};
template <class T>
concept PointerLike = requires(const T& v) {
  static_cast<bool>(v);
  *v;
};
// What a deque can be filled from: anything a const range-for can walk.
template <class R>
concept Collection = std::ranges::input_range<const R&>;
template <class T>
concept Streamable = requires(std::ostream& os, const T& v) {
  os << v;
};

// The text of one element in Deque::ToString(). A type chooses its own text with a free
// ToString(const T&) found by argument-dependent lookup or a member ToString(); pointers and
// handles show what they point to, so a deque of command handles lists the commands.
template <class T>
std::string ElementText(const T& value) {
  if constexpr (HasFreeToString<T>) {
    return std::string(ToString(value));
  } else if constexpr (HasMemberToString<T>) {
    return std::string(value.ToString());
  } else if constexpr (std::convertible_to<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (PointerLike<T>) {
    return value ? ElementText(*value) : std::string("null");
  } else if constexpr (std::is_arithmetic_v<T>) {
    return std::to_string(value);
  } else {
    static_assert(Streamable<T>, "give the element type a ToString(const T&) to show it");
    std::ostringstream out;
    out << value;
    return out.str();
  }
}

// The lazily made lock behind Deque::SyncRoot(). Made once: concurrent first requests race on a
// compare-and-exchange and the losers throw their copy away, so all of them get the same lock.
// A copied deque is a different object and gets a lock of its own.
class SyncRootSlot {
 public:
  SyncRootSlot() = default;
  SyncRootSlot(const SyncRootSlot&) noexcept {}
  SyncRootSlot& operator=(const SyncRootSlot&) noexcept { return *this; }
  ~SyncRootSlot() { delete lock_.load(std::memory_order_acquire); }

  std::mutex& Get() const {
    std::mutex* current = lock_.load(std::memory_order_acquire);
    if (current != nullptr) return *current;
    auto* made = new std::mutex;
    if (lock_.compare_exchange_strong(current, made, std::memory_order_acq_rel,
                                      std::memory_order_acquire)) {
      return *made;
    }
    delete made;
    return *current;
  }

 private:
  mutable std::atomic<std::mutex*> lock_{nullptr};
};

}  // namespace deque_detail

// An array whose element type is known only at run time, for callers that hold their storage
// untyped. The shape fields say what the array is so that Deque::CopyTo can refuse what it
// cannot fill. A default-made view stands for no array at all.
struct UntypedArray {
  void* data = nullptr;
  const std::type_info* elementType = nullptr;  // null: there is no array
  int rank = 1;
  int lowerBound = 0;
  std::int64_t length = 0;  // elements over all dimensions

  template <class U>
  static UntypedArray Of(std::span<U> elements) {
    static_assert(!std::is_const_v<U>, "the deque writes into the array");
    return UntypedArray{elements.data(), &typeid(U), 1, 0,
                        static_cast<std::int64_t>(elements.size())};
  }
  template <class U>
  static UntypedArray Of(std::vector<U>& elements) {
    return Of(std::span<U>(elements));
  }
};

template <class T>
class Deque {
 public:
  static constexpr int defaultCapacity = 4;

  // A cursor over the deque that fails once the deque has changed under it, so that a walk
  // never silently skips or repeats elements. Index −1: before the first step, −2: past the end.
  class Enumerator {
   public:
    explicit Enumerator(const Deque& deque) : deque_(&deque), version_(deque.version) {}

    // Steps to the next element; false once past the last.
    bool MoveNext() {
      CheckVersion();
      if (index_ == -2) return false;
      ++index_;
      if (index_ == deque_->count) {
        index_ = -2;
        current_ = T{};
        return false;
      }
      current_ = deque_->GetItem(index_);
      return true;
    }

    const T& Current() const {
      if (index_ >= 0) return current_;
      throw InvalidOperationError(index_ == -1 ? "enumerator not started" : "enumerator has ended");
    }

    void Reset() {
      CheckVersion();
      index_ = -1;
      current_ = T{};
    }

    void Dispose() {
      index_ = -2;
      current_ = T{};
    }

   private:
    void CheckVersion() const {
      if (version_ != deque_->version) {
        throw InvalidOperationError("do not change deque when enumerating");
      }
    }

    const Deque* deque_;
    int index_ = -1;
    T current_{};
    std::uint32_t version_;
  };

  // Lets range-for walk the deque through an Enumerator, with the same change check.
  class Iterator {
   public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;

    explicit Iterator(Enumerator enumerator) : enumerator_(std::move(enumerator)) {
      more_ = enumerator_.MoveNext();
    }
    const T& operator*() const { return enumerator_.Current(); }
    Iterator& operator++() {
      more_ = enumerator_.MoveNext();
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const { return !more_; }

   private:
    Enumerator enumerator_;
    bool more_ = false;
  };

  // No storage until the first element arrives.
  Deque() = default;

  explicit Deque(int capacity) {
    if (capacity < 0) {
      throw ArgumentOutOfRangeError("capacity", "The capacity must be greater than 0.");
    }
    if (capacity > 0) items = std::vector<T>(static_cast<std::size_t>(capacity));
  }

  // The elements of collection in its order, each added at the tail, or each at the head when
  // isAddTail is false (so the deque holds them reversed). A null collection is an Error.
  template <deque_detail::Collection R>
  Deque(const R* collection, bool isAddTail) {
    if (collection == nullptr) throw Error("collection is null");
    items = std::vector<T>(defaultCapacity);
    for (const auto& item : *collection) {
      if (isAddTail) {
        AddTail(item);
      } else {
        AddHead(item);
      }
    }
  }
  template <deque_detail::Collection R>
  Deque(const R& collection, bool isAddTail) : Deque(&collection, isAddTail) {}

  Deque(const Deque&) = default;
  // Counts as a change of this deque: its enumerators fail afterwards.
  Deque& operator=(const Deque& other) {
    if (this != &other) {
      items = other.items;
      count = other.count;
      head = other.head;
      tail = other.tail;
      ++version;
    }
    return *this;
  }
  // A moved-from deque is empty and without storage; its enumerators fail.
  Deque(Deque&& other) noexcept
      : items(std::exchange(other.items, {})),
        count(std::exchange(other.count, 0)),
        head(std::exchange(other.head, 0)),
        tail(std::exchange(other.tail, 0)),
        version(other.version++) {}
  Deque& operator=(Deque&& other) noexcept {
    if (this != &other) {
      items = std::exchange(other.items, {});
      count = std::exchange(other.count, 0);
      head = std::exchange(other.head, 0);
      tail = std::exchange(other.tail, 0);
      ++version;
      ++other.version;
    }
    return *this;
  }

  int Capacity() const { return static_cast<int>(items.size()); }
  int Count() const { return count; }

  // The deque hands out a lock but never takes it itself.
  bool IsSynchronized() const { return false; }
  std::mutex& SyncRoot() const { return syncRoot.Get(); }

  void AddTail(T item) {
    if (count == Capacity()) GrowForOneMore();
    items[static_cast<std::size_t>(tail)] = std::move(item);
    ++count;
    tail = (tail + 1) % Capacity();
    ++version;
  }

  T RemoveTail() {
    if (count == 0) throw Error("Empty Queue");
    const int slot = (tail - 1 + Capacity()) % Capacity();
    T item = std::move(items[static_cast<std::size_t>(slot)]);
    items[static_cast<std::size_t>(slot)] = T{};
    --count;
    tail = slot;
    ++version;
    return item;
  }

  // The empty value of T when the deque is empty.
  T GetTail() const {
    if (count == 0) return T{};
    return items[static_cast<std::size_t>((tail - 1 + Capacity()) % Capacity())];
  }

  void AddHead(T item) {
    if (count == Capacity()) GrowForOneMore();
    const int slot = (head - 1 + Capacity()) % Capacity();
    items[static_cast<std::size_t>(slot)] = std::move(item);
    head = slot;
    ++count;
    ++version;
  }

  T RemoveHead() {
    if (count == 0) throw Error("Empty Queue");
    T item = std::move(items[static_cast<std::size_t>(head)]);
    items[static_cast<std::size_t>(head)] = T{};
    --count;
    head = (head + 1) % Capacity();
    ++version;
    return item;
  }

  // The empty value of T when the deque is empty.
  T GetHead() const {
    if (count == 0) return T{};
    return items[static_cast<std::size_t>(head)];
  }

  // The element index places after the head; the caller keeps 0 <= index < Count().
  T GetItem(int index) const {
    return items[static_cast<std::size_t>((head + index) % Capacity())];
  }

  // Keeps the storage; only the elements go.
  void Clear() {
    for (int i = 0; i < count; ++i) {
      items[static_cast<std::size_t>((head + i) % Capacity())] = T{};
    }
    count = tail = head = 0;
    ++version;
  }

  // Copies the elements, head first, into targetArray from targetIndex on. std::nullopt stands
  // for no array.
  void CopyTo(std::optional<std::span<T>> targetArray, int targetIndex) const {
    if (!targetArray) throw ArgumentNullError("targetArray");
    CheckTarget(static_cast<std::int64_t>(targetArray->size()), targetIndex);
    if (count == 0) return;
    Copy(targetArray->data() + targetIndex);
  }

  // The same for an array typed only at run time; it must be one-dimensional, zero-based and
  // hold exactly T. Nothing is written when a check fails.
  void CopyTo(const UntypedArray& targetArray, int targetIndex) const {
    if (targetArray.elementType == nullptr) throw ArgumentNullError("targetArray");
    if (targetArray.rank != 1) throw ArgumentError("targetArray is not an array with rank 1");
    if (targetArray.lowerBound != 0) {
      throw ArgumentError("targetArray must have lower bound zero");
    }
    CheckTarget(targetArray.length, targetIndex);
    if (*targetArray.elementType != typeid(T)) {
      throw ArgumentError("targetArray is not the right type");
    }
    if (count == 0) return;
    Copy(static_cast<T*>(targetArray.data) + targetIndex);
  }

  Enumerator GetEnumerator() const { return Enumerator(*this); }
  Iterator begin() const { return Iterator(GetEnumerator()); }
  std::default_sentinel_t end() const { return {}; }

  // One line per slot of the storage, slot 0 first, marking the head slot and the slot of the
  // last element (slot 0 when empty). Slots outside the run of elements show kEmptySlotText.
  std::string ToString() const {
    static constexpr std::string_view kEmptySlotText = "<empty>";
    const int capacity = Capacity();
    const int last = count == 0 ? 0 : (tail - 1 + capacity) % capacity;
    std::string text;
    for (int slot = 0; slot < capacity; ++slot) {
      text += std::to_string(slot);
      text += " : ";
      if ((slot - head + capacity) % capacity < count) {
        text += deque_detail::ElementText(items[static_cast<std::size_t>(slot)]);
      } else {
        text += kEmptySlotText;
      }
      if (slot == head) text += " (Head)";
      if (slot == last) text += " (Tail)";
      text += '\n';
    }
    return text;
  }

  void PrintToConsole() const { std::cout << ToString(); }

 private:
  // Room for one more element: 4 slots for a deque without storage, otherwise twice the count
  // needed, so a full deque of 4 grows to 10 and one of 10 to 22.
  void GrowForOneMore() {
    EnsureCapacity(count + 1);
    // Only at the size limit of int can growth fail to make room; writing on would overwrite
    // the head.
    if (count == Capacity()) throw std::length_error("deque cannot grow any further");
  }

  void EnsureCapacity(int minCapacity) {
    const std::int64_t wanted =
        Capacity() == 0 ? defaultCapacity : 2 * static_cast<std::int64_t>(minCapacity);
    const int newCapacity =
        static_cast<int>(std::min<std::int64_t>(wanted, std::numeric_limits<int>::max()));
    if (newCapacity <= Capacity()) return;
    std::vector<T> grown(static_cast<std::size_t>(newCapacity));
    for (int i = 0; i < count; ++i) {
      grown[static_cast<std::size_t>(i)] =
          std::move(items[static_cast<std::size_t>((head + i) % Capacity())]);
    }
    items = std::move(grown);
    head = 0;
    tail = count;
    ++version;
  }

  void CheckTarget(std::int64_t length, int targetIndex) const {
    if (targetIndex < 0 || targetIndex > length) throw ArgumentOutOfRangeError("targetIndex");
    if (length - targetIndex < count) throw ArgumentError("no enough space to store items");
  }

  // The elements head first into target; the caller has checked the room and that count > 0.
  // The run goes from head towards the end of the storage and, when it wraps, on from slot 0.
  void Copy(T* target) const {
    const int firstRun = std::min(count, Capacity() - head);
    for (int i = 0; i < firstRun; ++i) *target++ = items[static_cast<std::size_t>(head + i)];
    for (int i = 0; i < count - firstRun; ++i) *target++ = items[static_cast<std::size_t>(i)];
  }

  std::vector<T> items;
  int count = 0;
  int head = 0;
  int tail = 0;
  // Wraps around instead of overflowing; enumerators only compare it for equality.
  std::uint32_t version = 0;
  deque_detail::SyncRootSlot syncRoot;
};

}  // namespace pomelu
