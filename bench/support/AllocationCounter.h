// Counts every operator new of the threads that ask for it, so a benchmark can prove that a timed
// loop allocates nothing. Linking this file replaces the global operator new and delete of the
// binary; threads count only while CountAllocationsHere(true) is in force on them (the toolkit's
// own threads are not counted).
#pragma once

// Starts (true) or stops (false) counting on the calling thread.
void CountAllocationsHere(bool on);
// Allocations counted so far, on all threads that counted.
long AllocationCount();
