// The loopback test: with a MIDI interface's OUT cabled to its own IN, a
// message as long as a dump goes out at a series of settings, from the whole
// message at once to slower than the default, and what comes back tells
// whether the interface carries it whole. Interfaces that fail with a dump
// drop it some way in when it comes faster than their buffer empties.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dump/format.h"
#include "dump/loopback_message.h"
#include "midi/pacing.h"
#include "midi/port.h"
#include "midi/transfer.h"

namespace kelvorn::midi {

// The settings tried, fastest first: the whole message at once, then blocks
// that about halve, each a multiple of 3 bytes (whole USB MIDI packets) with
// a pause that keeps it no faster than 2.56 bytes a millisecond for the large
// ones and 2.13 for the small, 1.2 to 1.5 times the wire's time for the block
// (a buffer of the block's size is empty again before the next one, even
// when a block leaves a few milliseconds late), the default, and one slower
// than the default.
inline constexpr std::array<Pacing, 7> loopback_settings = {{
    {2352, Milliseconds(0)},
    {510, Milliseconds(200)},
    {255, Milliseconds(100)},
    {129, Milliseconds(61)},
    {63, Milliseconds(30)},
    default_pacing,
    {15, Milliseconds(19)},
}};
static_assert(loopback_settings[0].block_size % usb_midi_packet_bytes == 0);
static_assert(std::none_of(loopback_settings.begin(), loopback_settings.end(),
                           [](const Pacing& pacing) {
                               return leaves_short_last_block(dump::dump_size, pacing.block_size);
                           }));

// Nothing back this long after a send: nothing is coming.
inline constexpr Milliseconds loopback_first_byte_wait{2000};
// Once bytes come back, the message is over when none follow for this long.
inline constexpr Milliseconds loopback_quiet{500};

using dump::loopback_message;

// What came back of one setting.
struct LoopbackResult {
    Pacing pacing;
    dump::Echo echo;

    bool whole() const { return echo.whole(); }
    bool nothing() const { return echo.nothing(); }
};

// Compares what came back with what was sent; real-time bytes are dropped first.
LoopbackResult judge_loopback(const Pacing& pacing, std::span<const std::uint8_t> sent,
                              std::span<const std::uint8_t> received);

// "--chunk 30 --delay 19"
std::string setting_name(const Pacing& pacing);

// "--chunk 2352 --delay 0    broke at offset 0x040: 2288 of 2352 bytes lost"
std::string result_line(const LoopbackResult& result);

struct LoopbackReport {
    std::vector<LoopbackResult> results;  // in the order tried
    bool interrupted = false;
    std::string failure;  // the MIDI system's reason when a port failed
};

// What the loopback test tells its caller while it runs. Every member may be
// empty.
struct LoopbackWatch {
    Watch transfer;                                       // each send, and the stop request
    std::function<void(const Pacing&)> trying;            // a setting's send begins
    std::function<void(const LoopbackResult&)> finished;  // a setting's result is known
};

// Sends the message through `out` at each of `settings` and gathers what
// comes back on `in`; stops early when nothing came back at any setting up
// to the default (no cable), on a stop request, or on a port failure.
LoopbackReport run_loopback(Port& out, Port& in, Clock& clock, std::span<const Pacing> settings,
                            const LoopbackWatch& watch = {});

// The setting to send with: one step slower than the fastest setting from
// which on every setting came back whole, for a margin, or that setting
// itself when it is the last; none when the last did not come back whole.
std::optional<Pacing> recommended_setting(const std::vector<LoopbackResult>& results);

// Whether `pacing` came back whole among `results`.
bool came_back_whole(const std::vector<LoopbackResult>& results, const Pacing& pacing);

// Why a loopback test ended when nothing came back on the input `in` at all,
// without its line end and beginning in lower case.
std::string nothing_came_back_line(const std::string& in);

// The line that ends a loopback test in which the default came back whole:
// "The default works with this interface; --chunk 510 --delay 200 is faster
// and came back whole." when `recommended` sends a dump sooner than the
// default, else that the default works.
std::string default_works_line(const Pacing& recommended);

}  // namespace kelvorn::midi
