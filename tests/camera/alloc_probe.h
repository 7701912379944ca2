#pragma once
// Counts this test program's allocations while armed (the program replaces the global operator new).
namespace alloc_probe {
void arm();
// Disarms and returns the number of allocations since arm().
int disarm();
}  // namespace alloc_probe
