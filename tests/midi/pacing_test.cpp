/*
 * Splits messages into blocks, joins them again, and checks the default pacing against the speed
 * of the MIDI wire.
 */
#include "midi/pacing.h"

#include <gtest/gtest.h>

#include <numeric>

namespace kelvorn::midi {
namespace {

// The bytes count up and wrap after 255, so a lost, repeated or swapped block shows up when the
// blocks are joined.
Bytes message_of(std::size_t size) {
    Bytes bytes(size);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

struct SplitCase {
    std::size_t size;
    std::size_t block_size;
    std::size_t blocks;
    std::size_t last;
};

// 2352 bytes in blocks of 32 make 73 full blocks and one of 16. A block larger than the message
// gives one block, and an empty message gives none.
const SplitCase split_cases[] = {
    {2352, 32, 74, 16},    {2352, 16, 147, 16},   {2352, 1, 2352, 1},
    {2352, 2352, 1, 2352}, {2352, 5000, 1, 2352}, {0, 32, 0, 0},
};

TEST(Pacing, SplitsIntoBlocksThatMakeTheMessageAgain) {
    for (const SplitCase& c : split_cases) {
        const Bytes message = message_of(c.size);
        const auto blocks = split_into_blocks(message, c.block_size);
        // Stops here on a wrong count, before the sizes are compared.
        ASSERT_EQ(blocks.size(), c.blocks) << c.size << "/" << c.block_size;
        EXPECT_EQ(block_count(c.size, c.block_size), c.blocks);
        Bytes joined;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].size(), i + 1 == blocks.size() ? c.last : c.block_size);
            joined.insert(joined.end(), blocks[i].begin(), blocks[i].end());
        }
        EXPECT_EQ(joined, message);
    }
}

TEST(Pacing, TheDefaultsKeepBelowTheWireAndWithinThreeSeconds) {
    const Pacing pacing = default_pacing;
    // Whole USB MIDI packets, at most 1600 bytes a second.
    EXPECT_EQ(pacing.block_size % 3, 0u);
    EXPECT_LE(pacing.block_size * 1000, 1600 * static_cast<std::size_t>(pacing.pause.count()));
    // The interface empties each block before the next one comes.
    EXPECT_GE(pacing.pause, wire_time(pacing.block_size));
    EXPECT_GE(paced_duration(2352, pacing), wire_time(2352));
    EXPECT_LE(paced_duration(2352, pacing), Milliseconds(2000));
    // At 31250 baud and 10 bits a byte, 2352 bytes take 752.64 ms.
    EXPECT_EQ(wire_time(2352), Milliseconds(753));
    // 147 blocks with 5 ms each make 735 ms.
    EXPECT_EQ(paced_duration(2352, Pacing{16, Milliseconds(5)}), Milliseconds(735));
}

}  // namespace
}  // namespace kelvorn::midi
