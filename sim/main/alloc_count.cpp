// escape-sim counts its heap allocations, so that a run can check that steady-state frames allocate nothing
// (the "no-allocations" invariant). A replaced operator new may not be inline; this is its one definition.
// Sanitizer builds keep their own allocator (it pairs every allocation with its release): there the count
// stays 0 and the allocation rule holds trivially.
#include <cstdlib>
#include <new>

#include "sim/monitors.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

// The replacement pair is malloc / free on purpose, which the compiler cannot see through once inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    sim::allocationCounter().fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif
