// Room for the large arrays a calculation fills in long runs (the optics' tables of a value per
// wavelength and mesh point, some megabytes each).
#pragma once

#include <cstddef>

// Arrays of at least this many bytes take room of their own (AllocateLargeArray); smaller ones
// come from the ordinary heap.
inline constexpr std::size_t kLargeArrayBytes = std::size_t(2) << 20;

// At least `bytes` of room, aligned to and advised into huge pages where the system offers them:
// filling it then takes one page fault per huge page rather than one per page, which is most of the
// cost of writing a fresh table. Throws std::bad_alloc where no room is left. Freed with
// FreeLargeArray.
void* AllocateLargeArray(std::size_t bytes);
void FreeLargeArray(void* p) noexcept;
