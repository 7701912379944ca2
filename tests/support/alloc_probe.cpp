// The counting replacement of the global operator new and the probe's state: the escape_alloc_probe
// library, linked into the test programs that include support/alloc_probe.h.
#include <atomic>
#include <cstdlib>
#include <new>

#include "support/alloc_probe.h"

namespace {
std::atomic<bool> g_armed{false};
std::atomic<int> g_allocations{0};
}  // namespace

namespace alloc_probe {
void arm() {
    g_allocations = 0;
    g_armed = true;
}
int disarm() {
    g_armed = false;
    return g_allocations.load();
}
}  // namespace alloc_probe

// The replacement pair is malloc / free on purpose, which the compiler cannot see through once inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    if (g_armed.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
