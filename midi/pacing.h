// How a SysEx message is cut into blocks and paced on its way to the device.
//
// The device reads MIDI at 31250 baud: ten bits a byte, 3125 bytes a second,
// 0.75 s for a whole dump. The host hands bytes to a USB-MIDI interface far
// faster than that, and an interface with a small buffer drops whatever does
// not fit. Sending in blocks with a pause after each keeps the interface's
// buffer from overflowing; the pause is counted from the end of each send, so
// a block that leaves late never makes the next one catch up in a burst.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "midi/port.h"

namespace kelvorn::midi {

struct Pacing {
    std::size_t block_size;  // bytes in every block but the last
    Milliseconds pause;      // after each block
};

// A USB MIDI interface carries SysEx in packets of three bytes, and only a
// message's last packet may hold one or two: a block that is not the end and
// not a multiple of 3 leaves bytes over, which a class driver holds back or
// sends as single-byte packets that cheap interfaces drop. So every block but
// a message's last is a multiple of 3 (the dump's 2352 bytes are 784 packets).
inline constexpr std::size_t usb_midi_packet_bytes = 3;

// 30 bytes fit the buffer of the smallest interfaces; the wire needs 9.6 ms
// for them, so a pause of 19 ms lets the interface empty its buffer before
// the next block at half the wire's speed, at most 1600 bytes a second. A
// dump goes in 79 blocks in about 1.5 s, well within 3 s even when the
// system oversleeps every pause.
inline constexpr Pacing default_pacing{30, Milliseconds(19)};

// The block size a user asked for, taken down to a multiple of 3; 0 for 1
// and 2, which are too small for one packet.
constexpr std::size_t whole_packets(std::size_t block_size) {
    return block_size - block_size % usb_midi_packet_bytes;
}

// A last block of 1 to 3 bytes is lost on the way through Windows 11's MIDI
// service, which refuses such a piece when it goes as a short message (some
// libraries send it so); no block size leaves one.
constexpr bool leaves_short_last_block(std::size_t size, std::size_t block_size) {
    return block_size > 0 && block_size < size && size % block_size != 0 &&
           size % block_size <= usb_midi_packet_bytes;
}

// The block size to send a `size`-byte message in for `asked`: whole
// packets, taken down further while the last block would be 1 to 3 bytes.
constexpr std::size_t usable_block_size(std::size_t asked, std::size_t size) {
    std::size_t block = whole_packets(asked);
    while (block > usb_midi_packet_bytes && leaves_short_last_block(size, block)) {
        block -= usb_midi_packet_bytes;
    }
    return block;
}

inline constexpr std::size_t wire_bytes_per_second = 3125;

// The blocks of `message`, in order: `block_size` bytes each but the last.
std::vector<std::span<const std::uint8_t>> split_into_blocks(std::span<const std::uint8_t> message,
                                                             std::size_t block_size);

std::size_t block_count(std::size_t size, std::size_t block_size);

// The time the pauses of sending `size` bytes add up to.
Milliseconds paced_duration(std::size_t size, const Pacing& pacing);

// The time the MIDI wire needs for `size` bytes, rounded up.
Milliseconds wire_time(std::size_t size);

}  // namespace kelvorn::midi
