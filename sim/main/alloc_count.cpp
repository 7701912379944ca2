// escape-sim counts its heap allocations, so that a run can check that steady-state frames allocate nothing
// (the "no-allocations" invariant): it links the counting replacement of operator new, escape_alloc_count
// (alloc_count/, linked in cmake/Modules.cmake). Sanitizer builds keep their own allocator, which pairs every
// allocation with its release: there the count stays 0 and the rule holds trivially.
//
// Nothing is defined here: the file only holds this note while the program's sources still list it.
