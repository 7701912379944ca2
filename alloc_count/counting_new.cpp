// The counting replacement of the global operator new (alloc_count.h). A replaced operator new may not be
// inline: this is its one definition. It replaces the allocator of the whole program that links it, which is
// why it is a library of its own that only the counting programs link.
#include <cstdlib>
#include <new>

#include "alloc_count/alloc_count.h"

namespace {
void* counted(std::size_t size) noexcept {
    alloc_count::detail::count.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
}  // namespace

// The replacement pair is malloc / free on purpose, which the compiler cannot see through once inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
