#pragma once
// Counts the allocations of this test program while armed (the program replaces the global operator new).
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
