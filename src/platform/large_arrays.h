// Room for the large arrays a calculation fills in long runs (the optics' tables of a value per
// wavelength and mesh point, some megabytes each).
#pragma once

#include <cstddef>

// Arrays of more than this many bytes take room of their own (AllocateLargeArray); smaller ones
// come from the ordinary heap.
inline constexpr std::size_t kLargeArrayBytes = std::size_t(2) << 20;

// At least `bytes` of room, aligned to a huge page, so that the part of it in use can be put in
// huge pages (AdviseHugePages). Throws std::bad_alloc where no room is left. Freed with
// FreeLargeArray.
void* AllocateLargeArray(std::size_t bytes);
void FreeLargeArray(void* p) noexcept;

// Asks the system to back the whole huge pages within the `bytes` from p with huge pages, where it
// offers them: writing fresh room then takes one page fault per huge page rather than one per page,
// which is most of the cost of filling a fresh table. Only the part in use is asked for, so that a
// table takes no more memory than its pages in use. Only advice: nothing else changes.
void AdviseHugePages(const void* p, std::size_t bytes) noexcept;
