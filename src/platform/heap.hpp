#pragma once
// How much freed memory the process's heap keeps from the system. glibc's
// malloc keeps what a program frees for its next allocations; a run that
// builds and drops large results in stages (a growing vector or text frees
// each smaller buffer) would otherwise hold them in the heap.

namespace vornale::platform {

// Blocks of 128 KiB and more are mapped one by one and unmapped when freed,
// whatever sizes were freed before (glibc otherwise raises that bound as
// large blocks are freed, and they then stay in the heap).
void mapLargeBlocksAlone();

// Gives the system back the free memory of the heaps: what a helper thread
// that is about to end leaves free in its own heap no other thread would
// allocate from.
void releaseFreeMemory();

} // namespace vornale::platform
