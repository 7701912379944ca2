#pragma once
// Counts a test program's heap allocations while armed. The program replaces the global operator new by
// including support/alloc_probe_replacement.h from exactly one of its .cpp files (its alloc_probe.cpp).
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
