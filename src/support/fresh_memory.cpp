#include "support/fresh_memory.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace tovalit {

void mapBeforeWriting(const void *begin, std::size_t size) {
    if (size == 0)
        return;
    static const auto pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    // Whole pages: those at either end are partly another allocation's, but
    // of this process and writable, and nothing in them is changed.
    const auto start = reinterpret_cast<std::uintptr_t>(begin) & ~(pageSize - 1);
    const std::uintptr_t end =
        (reinterpret_cast<std::uintptr_t>(begin) + size + pageSize - 1) & ~(pageSize - 1);
    (void)::madvise(reinterpret_cast<void *>(start), end - start, MADV_POPULATE_WRITE);
}

} // namespace tovalit
