#pragma once

#include <cstddef>

namespace tovalit {

// Maps the pages of [begin, begin+size) before they are written, in one
// call, rather than in a fault for each 4 KB page as it is first written:
// a long history's start fills tens of megabytes of fresh memory, and the
// faults cost more than the filling (most of all in a virtual machine).
// Only for memory that is about to be written whole; the contents are not
// changed. Where the kernel cannot (before Linux 5.14), nothing is done.
void mapBeforeWriting(const void *begin, std::size_t size);

} // namespace tovalit
