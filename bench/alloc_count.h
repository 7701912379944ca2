#pragma once
// Heap allocations of a benchmark program, counted by replacing the global operator new (include this header
// in exactly one file of the program: every bench/*.cpp is a program of its own). Benchmarks run on one
// thread; the count is plain.
#include <cstdint>
#include <cstdlib>
#include <new>

namespace bench {
inline uint64_t g_allocations = 0;
inline uint64_t allocations() { return g_allocations; }
}  // namespace bench

void* operator new(std::size_t size) {
    ++bench::g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++bench::g_allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
