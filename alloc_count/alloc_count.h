#pragma once
// Heap allocations of the process, for the checks that a warm path allocates nothing: the tests' probes, the
// benchmarks' allocs counters and escape-sim's "no-allocations" invariant. The count is kept by the
// replacement of the global operator new in counting_new.cpp (library escape_alloc_count), which only the
// programs that count link (cmake/Modules.cmake); in every other program it stays 0.
//
// The count is global and atomic: the simulated ad networks answer from threads of their own, and a window
// counts what every thread allocated in it.
#include <atomic>
#include <cstdint>

namespace alloc_count {

namespace detail {
// Here rather than beside the replacement, so that code which only reads the count (the runner's monitors)
// does not pull the replacement into every program that links it.
inline std::atomic<std::uint64_t> count{0};
}  // namespace detail

// Allocations since the program started.
inline std::uint64_t allocations() { return detail::count.load(std::memory_order_relaxed); }

// Allocations made while `f` ran.
template <class F>
std::uint64_t allocationsDuring(F&& f) {
    const std::uint64_t before = allocations();
    f();
    return allocations() - before;
}

}  // namespace alloc_count
