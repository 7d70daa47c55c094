// Growable scratch arrays of plain records for the colour code, one set
// per thread.  They have no destructor, so a thread_local one needs no
// exit-time registration (an allocation that could fail on first use),
// and they grow through the checked allocator, so running out of memory
// is the usual "memory exhausted" trouble.  Their blocks live as long as
// the process; the largest is bounded by the longest line compared.
#pragma once

#include <cstddef>
#include <type_traits>

#include "xalloc.h"

template <class T>
struct scratch {
  static_assert(std::is_trivially_copyable_v<T>);
  T *data = nullptr;
  size_t size = 0;
  size_t capacity = 0;

  void clear() { size = 0; }
  bool empty() const { return size == 0; }
  T &back() { return data[size - 1]; }
  const T &back() const { return data[size - 1]; }
  T &operator[](size_t i) { return data[i]; }
  const T &operator[](size_t i) const { return data[i]; }
  const T *begin() const { return data; }
  const T *end() const { return data + size; }

  void reserve(size_t n)
  {
    if (n <= capacity)
      return;
    size_t grown = capacity ? capacity : 16;
    while (grown < n)
      grown *= 2;
    data = static_cast<T *>(xnrealloc(data, grown, sizeof(T)));
    capacity = grown;
  }
  void push_back(const T &value)
  {
    reserve(size + 1);
    data[size++] = value;
  }
  // n copies of value.
  void assign(size_t n, const T &value)
  {
    reserve(n);
    for (size_t i = 0; i < n; i++)
      data[i] = value;
    size = n;
  }
};
