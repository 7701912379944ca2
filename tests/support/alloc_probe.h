#pragma once
// Counts a test program's heap allocations while armed. A test program that includes this header links the
// probe's replacement of the global operator new (tests/support/alloc_probe.cpp, see cmake/Modules.cmake).
namespace alloc_probe {
void arm();
// Disarms and returns the number of allocations since arm().
int disarm();

template <class F>
int allocationsDuring(F&& f) {
    arm();
    f();
    return disarm();
}
}  // namespace alloc_probe
