/*
 * Cuts a message into blocks for paced sending and works out the number of blocks, the pauses and
 * the wire time.
 */
#include "midi/pacing.h"

#include <algorithm>

namespace kelvorn::midi {

std::vector<std::span<const std::uint8_t>> split_into_blocks(std::span<const std::uint8_t> message,
                                                             std::size_t block_size) {
    std::vector<std::span<const std::uint8_t>> blocks;
    // A block size of 0 counts as 1; a step of 0 would never end the loop.
    const std::size_t step = std::max<std::size_t>(block_size, 1);
    for (std::size_t begin = 0; begin < message.size(); begin += step) {
        blocks.push_back(message.subspan(begin, std::min(step, message.size() - begin)));
    }
    return blocks;
}

std::size_t block_count(std::size_t size, std::size_t block_size) {
    const std::size_t step = std::max<std::size_t>(block_size, 1);
    return (size + step - 1) / step;
}

Milliseconds paced_duration(std::size_t size, const Pacing& pacing) {
    // 2352 bytes in blocks of 30 are 79 blocks, so 79 pauses of 19 ms: 1501 ms.
    return pacing.pause * static_cast<long>(block_count(size, pacing.block_size));
}

Milliseconds wire_time(std::size_t size) {
    return Milliseconds((size * 1000 + wire_bytes_per_second - 1) / wire_bytes_per_second);
}

}  // namespace kelvorn::midi
