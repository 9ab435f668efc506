// The loopback test's message and the judging of what came back of it, with
// a MIDI interface's OUT cabled to its own IN. Free of any MIDI system, so
// that kelvorn-midi and the browser page send the same message and judge it
// in the same words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelvorn::dump {

// The ID for non-commercial use, which no device acts on.
inline constexpr std::uint8_t loopback_id = 0x7D;

// A SysEx message of a dump's length (2352 bytes) with ID 0x7D; its data
// bytes count up, so a gap shows where it is.
std::vector<std::uint8_t> loopback_message();

// What came back of a message that was sent.
struct Echo {
    std::size_t sent = 0;
    std::size_t received = 0;  // real-time bytes left out
    // The first offset at which what came back is not what was sent; none
    // when it came back whole.
    std::optional<std::size_t> first_wrong;

    bool whole() const { return !first_wrong; }
    bool nothing() const { return received == 0; }
};

// Compares what came back with what was sent; real-time bytes (clock,
// active sensing), which an interface may put among it, are dropped first.
Echo judge_echo(std::span<const std::uint8_t> sent, std::span<const std::uint8_t> received);

// What came back, in words: "came back whole", "nothing came back", "broke
// at offset 0x040: 2288 of 2352 bytes lost", "came back changed from offset
// 0x123: 2352 bytes for 2352".
std::string echo_words(const Echo& echo);

}  // namespace kelvorn::dump
