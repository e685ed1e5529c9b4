#include "platform/large_arrays.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// The huge page of the processors the program runs on (2 MiB on x86-64 and most arm64 systems).
constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;

}  // namespace

void* AllocateLargeArray(std::size_t bytes)
{
    // aligned_alloc takes a size that is a whole number of alignments.
    const std::size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, size > 0 ? size : kHugePage);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void FreeLargeArray(void* p) noexcept { std::free(p); }

void AdviseHugePages(const void* p, std::size_t bytes) noexcept
{
#if defined(MADV_HUGEPAGE)
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHugePage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}
