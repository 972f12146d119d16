// An allocator for large short-lived buffers of worker threads: blocks of 1 MB and more are
// mapped from the system and given back to it when freed. The general-purpose heap would keep
// such blocks in the freeing thread's pool, resident long after the thread has ended. Any thread.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>

namespace engine {

template <class T>
struct BigBlockAllocator {
  using value_type = T;
  static constexpr size_t kMapFrom = size_t(1) << 20;

  BigBlockAllocator() = default;
  template <class U>
  BigBlockAllocator(const BigBlockAllocator<U>&) {}

  T* allocate(size_t n) {
    size_t bytes = n * sizeof(T);
    if (bytes < kMapFrom) return std::allocator<T>().allocate(n);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) {
    size_t bytes = n * sizeof(T);
    if (bytes < kMapFrom)
      std::allocator<T>().deallocate(p, n);
    else
      munmap(p, bytes);
  }
  template <class U>
  bool operator==(const BigBlockAllocator<U>&) const {
    return true;
  }
};

}  // namespace engine
