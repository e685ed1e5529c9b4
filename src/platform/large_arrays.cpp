#include "platform/large_arrays.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// The huge page of the processors the program runs on (2 MiB on x86-64 and most arm64 systems).
constexpr std::size_t kHugePage = std::size_t(2) << 20;

}  // namespace

void* AllocateLargeArray(std::size_t bytes)
{
    // aligned_alloc takes a size that is a whole number of alignments.
    const std::size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, size > 0 ? size : kHugePage);
    if (p == nullptr) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    // Only advice: where the system keeps huge pages from the program the room stays as it is.
    ::madvise(p, size, MADV_HUGEPAGE);
#endif
    return p;
}

void FreeLargeArray(void* p) noexcept { std::free(p); }
