// VORNA - one-dimensional thin-film device simulator
// The room of the arrays the optics write whole: a large one starts on a huge page, so that the
// part in use can be put in huge pages, and every one keeps its numbers as it moves between small
// and large room; advice on any part of the room changes no number.
#include <cstddef>
#include <cstdint>

#include <gtest/gtest.h>

#include "model/generation_record.h"
#include "platform/large_arrays.h"

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
constexpr std::size_t kLarge = kLargeArrayBytes / sizeof(double) + 1;   // the fewest doubles of a large array

void Fill(WrittenWholeArray& a)
{
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = 0.5 + static_cast<double>(i);
}

void ExpectFilled(const WrittenWholeArray& a, std::size_t n)
{
    ASSERT_GE(a.size(), n);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < n; ++i) wrong += a[i] != 0.5 + static_cast<double>(i);
    EXPECT_EQ(wrong, 0u);
}

}  // namespace

TEST(WrittenWholeArray, ItsNumbersStayAsItsRoomGrowsAndShrinksAcrossTheLargeSize)
{
    const struct {
        const char* what;
        std::size_t from, to;
    } cases[] = {
        {"small to small", 1000, 2000},
        {"small to large", kLarge - 2, 3 * kLarge},
        {"large to larger", kLarge, 4 * kLarge},
        {"large to small", 3 * kLarge, kLarge - 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WrittenWholeArray a(c.from);
        Fill(a);
        if (c.from >= kLarge) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % kHugePage, 0u);
        // Advice on the whole, on a part within one huge page and on none at all.
        AdviseHugePages(a.data(), sizeof(double) * a.size());
        AdviseHugePages(a.data() + 1, 100);
        AdviseHugePages(a.data(), 0);
        ExpectFilled(a, c.from);
        if (c.to > c.from) {
            a.reserve(c.to);
            ExpectFilled(a, c.from);
            a.resize(c.to);
            Fill(a);
        } else {
            a.resize(c.to);
            a.shrink_to_fit();
        }
        if (a.capacity() >= kLarge) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % kHugePage, 0u);
        ExpectFilled(a, c.to);
    }
}
